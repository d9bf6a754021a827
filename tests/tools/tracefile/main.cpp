// tracefilegen OUT-DIR: writes trace data files: words as a dump writes them (plain, with its include
// file, and with source annotations; the page shapes of the trace window with theirs), and files a reader must survive (lines without numbers, over-long lines, carriage
// returns, signs, doubled prefixes, numbers wider than a word, no final line end, nothing at all).
#include "debugger/target/tracestore.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Jump addresses as a program produces them: pairs of from and to addresses in a code region.
std::vector<std::uint32_t> Jumps(std::size_t count, std::uint32_t seed) {
    std::vector<std::uint32_t> words;
    std::uint32_t state = seed;
    for (std::size_t i = 0; i < count; ++i) {
        state = state * 1664525u + 1013904223u;
        words.push_back(0x80000000u | ((state >> 8) & 0xfffcu));
    }
    return words;
}

std::string Line(std::uint32_t word, const std::string &annotation = "") {
    char hex[kTraceWordLength];
    FormatTraceWord(word, hex);
    return std::string(hex, sizeof hex) + annotation + "\n";
}

bool Write(const std::string &path, const std::string &text) {
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    return std::fclose(f) == 0 && ok;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fputs("usage: tracefilegen OUT-DIR\n", stderr);
        return 2;
    }
    const std::string dir = argv[1];
    bool ok = true;
    auto write = [&](const char *name, const std::string &text) { ok = Write(dir + "/" + name, text) && ok; };

    std::string plain;
    for (std::uint32_t w : Jumps(512, 1))
        plain += Line(w);
    write("plain.trc", plain);
    // Its include file, so that traceload takes it: the buffer the words came from.
    write("plain.in", "tracebuffer -size 1024 -location -2147418112 -f -t -nowrap -nostall\n");

    std::string annotated;
    const char *annotations[] = {" <loop.c 12, 0> in main()", " <loop.c 3 7, 1> in step()", " ", " <loop.o>"};
    std::size_t n = 0;
    for (std::uint32_t w : Jumps(64, 2))
        annotated += Line(w, annotations[n++ % 4]);
    write("annotated.trc", annotated);

    std::string damaged = Line(1) + "no number here\n\n" + Line(2, std::string(300, '-') + "0x77") +
                          std::string(254, 'x') + "0x9\n" + "0x3\r\n" + "0x  4\n" + "0x-5\n" + "0x0x6\n" +
                          "0x123456789\n" + "0X7\n" + " 0x8\n" + "0x\n" + "0xzz\n" + "0x0000000a";
    write("damaged.trc", damaged);
    write("empty.trc", "");

    // The page shapes of the trace window: both kinds over two pages with an odd word at the end,
    // two exact pages of jump-from words, a few jump-to words, and a trace of one word.
    struct Shape {
        const char *name;
        std::size_t words;
        const char *record;
    } shapes[] = {{"pages", 2003, "-f -t"}, {"froms", 2000, "-f"}, {"tos", 10, "-t"}, {"one", 1, "-f"}};
    std::uint32_t seed = 3;
    for (const Shape &shape : shapes) {
        std::string words;
        for (std::uint32_t w : Jumps(shape.words, seed++))
            words += Line(w);
        write((std::string(shape.name) + ".trc").c_str(), words);
        write((std::string(shape.name) + ".in").c_str(),
              std::string("tracebuffer -size 1024 -location -2147418112 ") + shape.record + " -nowrap -nostall\n");
    }
    return ok ? 0 : 1;
}

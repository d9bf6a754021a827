// tmclient: loads a target module through the debugger's loader, connects it, and runs one request
// per line of standard input, printing each result, the module's error text on failure and every
// debug-unit message its sink receives.
#include "debugger/target/tmload/tmload.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char kUsage[] =
    "usage: tmclient KIND DEVICE [PARAMETERS...] < requests\n"
    "  connects the module of KIND to DEVICE, then one request per line:\n"
    "    peek ADDR LEN               read LEN bytes (shown as hex)\n"
    "    poke ADDR BYTE...           write the bytes\n"
    "    pokefill ADDR LEN SEED      write LEN bytes of the pattern SEED in blocks of the module's size\n"
    "    peekcheck ADDR LEN SEED     read them back in blocks and say \"equal\" or where they differ\n"
    "    read ADDR                   one immediate word read\n"
    "    write ADDR VALUE            one queued word write\n"
    "    wordio ADDR CLEAR SET ...   word I/O, three numbers per operation\n"
    "    memset ADDR VALUE COUNT     fill COUNT bytes with VALUE\n"
    "    memfill ADDR COUNT BYTE...  fill COUNT bytes with the repeated pattern\n"
    "    deviceid | privateid | reset | disconnect\n"
    "    jtag A B | setcore A B C\n"
    "    profilesend LEN | profileget\n"
    "    wait SECONDS                wait for debug-unit messages\n"
    "    exit                        end the process at once, the module still connected\n"
    "  numbers are decimal or 0x hexadecimal; blank lines and lines starting with # are skipped\n";

class PrintingSink : public DcuMessageSink {
  public:
    // Prints one line per message; a message of length 0 still gets its heading.
    int OnDcuMessage(DcuMessage *message) override {
        std::printf("dcu message:");
        for (std::uint32_t i = 0; i < message->length; ++i)
            std::printf(" %02x", message->data[i]);
        std::printf("\n");
        return 1;
    }
};

// Base 0 lets strtoul choose by prefix: "16" and "0x10" both give 16, and a leading 0 means octal.
// A word that does not start with a number gives 0.
std::uint32_t Number(const std::string &word) {
    return static_cast<std::uint32_t>(std::strtoul(word.c_str(), nullptr, 0));
}

// Byte i of the test pattern, computed from the seed and the offset alone, so pokefill and
// peekcheck agree without storing anything. The i >> 8 term makes successive 256-byte stretches
// differ: with seed 1, offsets 0, 1 and 256 give 1, 4 and 2, where without it offset 256 would
// repeat the 1 of offset 0.
unsigned char PatternByte(std::uint32_t seed, std::uint32_t i) {
    return static_cast<unsigned char>((i * (2 * seed + 1)) + (i >> 8) + seed);
}

// The callers' module call has finished by the time this runs, so the error text read here is the
// one that call left.
void Report(TapMonitor &tm, bool ok, const std::string &what) {
    if (ok)
        std::printf("%s\n", what.c_str());
    else
        std::printf("failed: %s\n", tm.GetErrorText());
}

// Carries out one request, already split into words. The list must not be empty, since w[0] is the
// operation. Failures are printed and do not stop later requests.
bool Run(TapMonitor &tm, std::vector<std::string> &w) {
    const std::string &op = w[0];
    // A missing argument counts as 0, so "peek 0x100" asks for zero bytes.
    auto arg = [&w](std::size_t i) { return i < w.size() ? Number(w[i]) : 0u; };
    char text[128];
    if (op == "peek") {
        std::vector<unsigned char> bytes(arg(2));
        bool ok = tm.PeekBytes(arg(1), bytes.data(), static_cast<int>(bytes.size()), 0);
        std::string out = "bytes";
        for (unsigned char b : bytes) {
            std::snprintf(text, sizeof text, " %02x", b);
            out += text;
        }
        Report(tm, ok, out);
    } else if (op == "poke") {
        std::vector<unsigned char> bytes;
        for (std::size_t i = 2; i < w.size(); ++i)
            bytes.push_back(static_cast<unsigned char>(Number(w[i])));
        Report(tm, tm.PokeBytes(arg(1), bytes.data(), static_cast<int>(bytes.size()), 0), "ok");
    } else if (op == "pokefill" || op == "peekcheck") {
        std::uint32_t address = arg(1), length = arg(2), seed = arg(3);
        std::uint32_t block = static_cast<std::uint32_t>(tm.GetMaxBlockSize());
        std::vector<unsigned char> bytes(block);
        // The last block may be short: 10 bytes in blocks of 4 go as 4, 4 and 2. A length of 0
        // transfers nothing and reports success.
        for (std::uint32_t done = 0; done < length; done += block) {
            std::uint32_t n = std::min(block, length - done);
            if (op == "pokefill") {
                // The pattern runs on the offset from the start address, not from the block, so
                // the contents do not depend on the block size and a later peekcheck may use
                // another one.
                for (std::uint32_t i = 0; i < n; ++i)
                    bytes[i] = PatternByte(seed, done + i);
                // The comma expression prints the module's error and leaves Run at once, so the
                // closing "ok" is not printed after a failed block.
                if (!tm.PokeBytes(address + done, bytes.data(), static_cast<int>(n), 0))
                    return Report(tm, false, ""), true;
                continue;
            }
            if (!tm.PeekBytes(address + done, bytes.data(), static_cast<int>(n), 0))
                return Report(tm, false, ""), true;
            // Stops at the first byte that differs and prints its address in the target.
            for (std::uint32_t i = 0; i < n; ++i) {
                if (bytes[i] != PatternByte(seed, done + i)) {
                    std::printf("differs at 0x%08x\n", address + done + i);
                    return true;
                }
            }
        }
        std::printf("%s\n", op == "pokefill" ? "ok" : "equal");
    } else if (op == "read") {
        std::uint32_t word = 0;
        // With both the clear and the set mask 0, no bit is changed and the call only fetches the
        // word.
        bool ok = tm.SingleWordIO(arg(1), 0, 0, 0, &word);
        std::snprintf(text, sizeof text, "word 0x%08x", word);
        Report(tm, ok, text);
    } else if (op == "write") {
        // Clearing all 32 bits and then setting those of VALUE replaces the whole word. No result
        // pointer is passed, and "queued" says only that the module took the request.
        Report(tm, tm.SingleWordIO(arg(1), 0xFFFFFFFF, arg(2), 0, nullptr), "queued");
    } else if (op == "wordio") {
        std::vector<WordIOOperation> ops;
        // Takes whole triples only: "wordio 0x100 0 1 0x104" makes one operation and drops the
        // lone last number.
        for (std::size_t i = 1; i + 2 < w.size(); i += 3)
            ops.push_back(WordIOOperation{arg(i), arg(i + 1), arg(i + 2), 0, 0});
        bool ok = tm.WordIO(static_cast<int>(ops.size()), ops.data());
        std::string out = "words";
        // The results are read from the same array that was passed in, in the order of the
        // request.
        for (const WordIOOperation &o : ops) {
            std::snprintf(text, sizeof text, " 0x%08x", o.result);
            out += text;
        }
        Report(tm, ok, out);
    } else if (op == "memset") {
        Report(tm, tm.MemSet(arg(1), static_cast<int>(arg(2)), arg(3), 0), "ok");
    } else if (op == "memfill") {
        std::vector<unsigned char> pattern;
        for (std::size_t i = 3; i < w.size(); ++i)
            pattern.push_back(static_cast<unsigned char>(Number(w[i])));
        Report(tm, tm.MemFill(arg(1), arg(2), pattern.data(), static_cast<int>(pattern.size()), 0), "ok");
    } else if (op == "deviceid") {
        std::uint32_t id = 0;
        bool ok = tm.GetDeviceId(&id);
        std::snprintf(text, sizeof text, "device id 0x%08x", id);
        Report(tm, ok, text);
    } else if (op == "privateid") {
        std::uint32_t a = 0, b = 0, c = 0;
        bool ok = tm.GetPrivateID(&a, &b, &c);
        std::snprintf(text, sizeof text, "private ids 0x%08x 0x%08x 0x%08x", a, b, c);
        Report(tm, ok, text);
    } else if (op == "reset") {
        Report(tm, tm.Reset(), "ok");
    } else if (op == "jtag") {
        // The returned value is itself the result, so it is printed as it comes, without the
        // success test that Report makes.
        std::snprintf(text, sizeof text, "result 0x%08x", tm.JtagCtrk(arg(1), arg(2)));
        std::printf("%s\n", text);
    } else if (op == "setcore") {
        Report(tm, tm.SetCore(arg(1), arg(2), arg(3)), "ok");
    } else if (op == "profilesend") {
        // The tree is LEN bytes of the pattern with the fixed seed 7, starting 7, 22, 37, so
        // repeated runs send the same data.
        std::vector<unsigned char> tree(arg(1));
        for (std::size_t i = 0; i < tree.size(); ++i)
            tree[i] = PatternByte(7, static_cast<std::uint32_t>(i));
        Report(tm, tm.ProfileSendTree(tree.data(), static_cast<int>(tree.size())), "ok");
    } else if (op == "profileget") {
        void *tree = nullptr;
        int length = 0;
        bool ok = tm.ProfileGetTree(&tree, &length);
        std::snprintf(text, sizeof text, "profile tree of %d bytes", length);
        Report(tm, ok, text);
    } else if (op == "exit") {
        // std::exit does not unwind main, so the unique_ptr there never destroys the module and no
        // Disconnect is made from here.
        std::fflush(stdout);
        std::exit(0); // the module libraries' detach hooks run, its objects stay as they are
    } else if (op == "disconnect") {
        Report(tm, tm.Disconnect(), "disconnected");
    } else if (op == "wait") {
        // Messages that the sink prints before this returns stand ahead of "waited" in the output.
        tm.WaitForEvents(static_cast<int>(arg(1)));
        std::printf("waited\n");
    } else {
        // Printed directly and not through text, because the word comes from the input and may be
        // longer than that buffer.
        std::printf("unknown request %s\n", op.c_str());
    }
    return true;
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 3) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    std::string text;
    // Joins the arguments with single spaces into the one connect text that the loader splits
    // again: "KIND DEVICE PARAMETERS".
    for (int i = 1; i < argc; ++i)
        text += (i > 1 ? " " : "") + std::string(argv[i]);
    // Declared before the module so that it is destroyed after it; the module holds the sink's
    // address.
    PrintingSink sink;
    // The three buffers share the one size passed below, so they must stay equally long.
    char kind[256], name[256], parameters[256];
    std::unique_ptr<TapMonitor> tm(
        CreateTargetModule(text.c_str(), &sink, kind, name, parameters, sizeof kind));
    if (!tm) {
        std::printf("no module\n");
        return 1;
    }
    if (!tm->Connect(name, parameters)) {
        std::printf("connect failed: %s\n", tm->GetErrorText());
        return 1;
    }
    std::printf("connected %s\n", kind);
    // Standard output is usually fully buffered when it is a pipe; flushing here and after each
    // request lets a waiting test see the answer before it sends more.
    std::fflush(stdout);
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        std::vector<std::string> words;
        for (std::string word; in >> word;)
            words.push_back(word);
        // Extraction with >> never yields an empty word, so words[0][0] exists. Leading blanks are
        // gone by now, so an indented # also marks a comment.
        if (words.empty() || words[0][0] == '#')
            continue;
        Run(*tm, words);
        std::fflush(stdout);
    }
    // End of input gives status 0 even when requests failed; those failures show only in the
    // printed lines.
    return 0;
}

// jumptracegen OUT-DIR: writes trace buffers as the decoder's fuzz target takes them (the status
// word, the partial word, then the buffer's words, all little-endian), each a stream of encoded jumps
// over a mix of field sets, short and long differences, extensions and cut records.
#include "tests/tools/jumptrace/jumptraceencoder.h"

#include <cstdio>
#include <string>

using namespace jumptrace;

namespace {

void Put(std::FILE *f, std::uint32_t word) {
    for (int b = 0; b < 4; ++b)
        std::fputc(static_cast<int>((word >> (8 * b)) & 0xFF), f);
}

bool Write(const std::string &path, std::uint32_t status, std::uint32_t partial,
           const std::vector<std::uint32_t> &words) {
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    Put(f, status);
    Put(f, partial);
    for (std::uint32_t w : words)
        Put(f, w);
    return std::fclose(f) == 0;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: jumptracegen OUT-DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    struct Set {
        const char *name;
        std::uint32_t status;
        int records;
    } sets[] = {
        {"to", kStoreTo, 20},
        {"from-to", kStoreFrom | kStoreTo, 40},
        {"all-fields", kStoreFrom | kStoreTo | kThirdField | kExtraField | kExtraFlag, 30},
        {"long", kStoreFrom | kStoreTo, 2000},
        {"empty", kStoreFrom | kStoreTo, 0},
    };
    bool ok = true;
    for (const Set &set : sets) {
        JumpTraceEncoder encoder(set.status);
        std::uint32_t address = 0x10000;
        for (int i = 0; i < set.records; ++i) {
            JumpTraceRecord record;
            record.from = address + 4u * static_cast<std::uint32_t>(i % 7);
            // Near jumps, far jumps and jumps across the top half of the address space.
            record.to =
                i % 5 == 0 ? 0xF0000000u + 0x1000u * static_cast<std::uint32_t>(i) : record.from - 0x40u;
            record.third = static_cast<std::uint32_t>(i * 300);
            record.extra = static_cast<std::uint32_t>(i) << 25;
            record.extension = i % 8;
            record.flag = i & 1;
            encoder.Add(record);
            address = record.to;
        }
        ok &= Write(dir + "/" + set.name + ".jtr", encoder.Status(), encoder.PartialWord(), encoder.Words());
        // The same stream cut inside its last word and read as wrapped.
        std::vector<std::uint32_t> words = encoder.Words();
        if (!words.empty()) {
            words.erase(words.begin());
            ok &= Write(dir + "/" + set.name + "-cut.jtr", encoder.Status() | (1u << 18),
                        encoder.PartialWord(), words);
        }
    }
    return ok ? 0 : 1;
}

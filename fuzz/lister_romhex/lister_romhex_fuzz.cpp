// ROM hex detection and listing over any text: detected as the lister's file-kind rows do, then
// listed with the bootstrap disassembly as the kind it was taken for.
#include "toolchain/lister/lister.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace {

void Ignore(int, const char *, void *) {}

std::FILE *Sink() {
    static std::FILE *sink = std::fopen("/dev/null", "w");
    return sink;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    std::string text(reinterpret_cast<const char *>(data), size);
    std::FILE *file = fmemopen(text.empty() ? nullptr : text.data(), text.size(), "rb");
    if (file == nullptr)
        return 0;
    AioBoundedSeek bounded;
    bounded.seek = aioboundedseekhook;
    AioHandle *in = nullptr;
    AioHandle *out = nullptr;
    aioopenfile(&in, file, nullptr, nullptr, Ignore, nullptr, &bounded);
    aioopenfile(&out, Sink(), nullptr, nullptr, Ignore, nullptr, nullptr);
    int kind = listromhex(in, nullptr, 0, 0, nullptr);
    if (kind > 0) {
        aioseek(in, 0, SEEK_SET);
        RomHexResult result;
        listromhex(in, out, kind, 1, &result);
    }
    aioclose(out);
    aioclose(in);
    std::fclose(file);
    return 0;
}

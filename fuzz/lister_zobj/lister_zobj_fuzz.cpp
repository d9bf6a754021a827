// The ZOBJ record listings over any bytes: the first two bytes pick the listing modes and their
// switches (C, ZC, ZW, ZDDM, ZX "QP66", R with a name); the rest is the file.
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
    if (size < 2)
        return 0;
    unsigned modes = data[0], switches = data[1];
    std::string bytes(reinterpret_cast<const char *>(data + 2), size - 2);
    std::FILE *file = fmemopen(bytes.empty() ? nullptr : bytes.data(), bytes.size(), "rb");
    if (file == nullptr)
        return 0;
    AioBoundedSeek bounded;
    bounded.seek = aioboundedseekhook;
    AioHandle *in = nullptr;
    AioHandle *out = nullptr;
    aioopenfile(&in, file, nullptr, nullptr, Ignore, nullptr, &bounded);
    aioopenfile(&out, Sink(), nullptr, nullptr, Ignore, nullptr, nullptr);
    ListerOptions options;
    options.fulldecode = modes & 1;
    options.allsymbols = modes & 2;
    options.moduleinfo = modes & 4;
    options.externalnames = modes & 8;
    options.externalrefs = modes & 16;
    options.sectionnames = modes & 32;
    options.libraryindex = modes & 64;
    if (modes & 128)
        options.reference = "main";
    options.hexcode = switches & 1;
    options.disassemblecode = switches & 2;
    options.wide = switches & 4;
    options.nodemangle = switches & 8;
    if (switches & 16)
        options.extra = "QP66";
    listzobj(in, out, &options);
    aioclose(out);
    aioclose(in);
    std::fclose(file);
    return 0;
}

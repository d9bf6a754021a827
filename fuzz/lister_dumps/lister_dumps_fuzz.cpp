// The lister's instruction decoder and dumps over any bytes: the first byte picks the decoder
// variant and the range of the file dump; the rest is the file.
#include "toolchain/lister/dumps.h"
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
    if (size == 0)
        return 0;
    std::string bytes(reinterpret_cast<const char *>(data + 1), size - 1);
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
    options.decodervariant = data[0] % 3;
    options.disassemblefile = (data[0] & 4) != 0;
    if (data[0] & 8)
        options.start = std::to_string(data[0] >> 4);
    if (data[0] & 16)
        options.end = std::to_string(bytes.size() / 2);
    dumpfile(in, out, &options);
    aioclose(out);
    aioclose(in);
    std::fclose(file);
    return 0;
}

// The lister's instruction decoder and dumps over any bytes: the first byte picks the decoder
// variant and the range of the file dump; the rest is the file.
#include "fuzz/listerfiles.h"
#include "toolchain/lister/dumps.h"
#include "toolchain/lister/lister.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size == 0)
        return 0;
    fuzzlister::ListerFiles files(data + 1, size - 1);
    if (!files.Open())
        return 0;
    ListerOptions options;
    options.decodervariant = data[0] % 3;
    options.disassemblefile = (data[0] & 4) != 0;
    if (data[0] & 8)
        options.start = std::to_string(data[0] >> 4);
    if (data[0] & 16)
        options.end = std::to_string((size - 1) / 2);
    dumpfile(files.in, files.out, &options);
    return 0;
}

// ROM hex detection and listing over any text: detected as the lister's file-kind rows do, then
// listed with the bootstrap disassembly as the kind it was taken for.
#include "fuzz/listerfiles.h"
#include "toolchain/lister/lister.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    fuzzlister::ListerFiles files(data, size);
    if (!files.Open())
        return 0;
    int kind = listromhex(files.in, nullptr, 0, 0, nullptr);
    if (kind > 0) {
        aioseek(files.in, 0, SEEK_SET);
        RomHexResult result;
        listromhex(files.in, files.out, kind, 1, &result);
    }
    return 0;
}

// The ZOBJ record listings over any bytes: the first two bytes pick the listing modes and their
// switches (C, ZC, ZW, ZDDM, ZX "QP66", R with a name); the rest is the file.
#include "fuzz/listerfiles.h"
#include "toolchain/lister/lister.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size < 2)
        return 0;
    unsigned modes = data[0], switches = data[1];
    fuzzlister::ListerFiles files(data + 2, size - 2);
    if (!files.Open())
        return 0;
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
    listzobj(files.in, files.out, &options);
    return 0;
}

// The lister's readers through the abstract i/o on a memory buffer: the file-kind detection, then the
// lister of the kind found (the ZOBJ record listings, the text lister) and the hex and code dumps.
// The first byte chooses the listing options; the listing goes to /dev/null.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "fuzz/listerfiles.h"
#include "toolchain/lister/lister.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size == 0)
        return 0;
    unsigned choice = data[0];
    std::vector<unsigned char> bytes(data + 1, data + size);

    BufDescriptor buffer;
    buffer.block = bytes.data();
    buffer.size = bytes.size();
    AioBoundedSeek bounded;
    bounded.seek = aioboundedseekhook;
    AioHandle *in = nullptr, *out = fuzzlister::OpenSink();
    if (!out ||
        aioopenbuffer(&in, &buffer, nullptr, nullptr, fuzzlister::Ignore, nullptr, &bounded) != AIO_SUCCESS)
        std::abort();

    ListerOptions options;
    options.hexcode = choice & 1;
    options.allsymbols = choice & 2;
    options.moduleinfo = choice & 4;
    options.externalnames = options.externalrefs = choice & 8;
    options.fulldecode = choice & 16;
    options.sectionnames = options.wide = choice & 32;
    options.decodervariant = (choice >> 6) % 3;
    int row = detectfilekind(in);
    if (row >= 0 && kFileKinds[row].lister) {
        buffer.position = 0;
        kFileKinds[row].lister(in, out, &options);
    }
    // The dumps of the whole file, plain and as code.
    buffer.position = 0;
    bounded.filesize = -1;
    options.disassemblefile = choice & 128;
    dumpfile(in, out, &options);
    aioclose(in);
    aioclose(out);
    return 0;
}

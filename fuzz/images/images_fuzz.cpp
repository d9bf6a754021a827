// The debugger's image files: hex records, S-records and raw binary, as `fill` reads them. The first
// byte chooses the kind; the rest is the file, read from memory. Every record must hold at most
// kImageRecordSize bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "memory/imagefiles.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size == 0)
        return 0;
    int kind = data[0] % 3;
    // fmemopen refuses an empty buffer: an empty file is an empty temporary file.
    std::FILE *file = size > 1 ? fmemopen(const_cast<std::uint8_t *>(data + 1), size - 1, "rb") : std::tmpfile();
    if (!file)
        std::abort();
    {
        ImageReader reader(file, kind);
        ImageRecord record;
        ImageReader::Result result;
        std::size_t records = 0;
        while ((result = reader.Next(record)) == ImageReader::kRecord) {
            if (record.count > kImageRecordSize)
                std::abort();
            if (++records > size + 1) // every record takes at least one byte of the file
                std::abort();
        }
    }
    std::fclose(file);
    return 0;
}

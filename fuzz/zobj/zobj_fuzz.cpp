// The ZOBJ record readers. The first byte chooses the reader:
//  even: the debugger's reader over the file module (the input in a private temporary file):
//        record headers and bodies, then every field of each body (numbers and counted strings);
//  odd:  the toolchain's reader over the abstract i/o on a memory buffer: a tag, then a counted body,
//        up to the end of the input.
// A length taken from the input must be checked against what is there before anything is allocated.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "support/base/exceptions.h"
#include "support/base/file.h"
#include "support/zobj/zobj.h"
#include "toolchain/aio/aio.h"
#include "toolchain/zobj/zobj.h"

namespace {

std::string TempFile() {
    char name[] = "/tmp/qp44-zobj-fuzz.XXXXXX";
    int fd = mkstemp(name);
    if (fd < 0)
        std::abort();
    close(fd);
    return name;
}

void Quiet(int, const char *, void *) {}

void FileModuleRecords(const std::uint8_t *data, std::size_t size) {
    static const std::string file = TempFile();
    std::FILE *f = std::fopen(file.c_str(), "wb");
    if (!f)
        std::abort();
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    if (!FileOpen(file.c_str()))
        std::abort();
    GuardedRegion([] {
        for (int records = 0; records < 10000; ++records) {
            RecordBuffer record;
            FileReadRecordHeader(record);
            FileReadRecordBody(record);
            int printFlag = 0;
            if (RecordIsComment(record, printFlag))
                continue;
            while (record.position < record.length) {
                if (record.position % 2) {
                    RecordReadNumber(record);
                } else {
                    const char *text = nullptr;
                    std::int32_t length = 0;
                    RecordReadString(record, text, length);
                    if (length < 0 || text < reinterpret_cast<const char *>(record.data.get()) ||
                        text + length > reinterpret_cast<const char *>(record.data.get()) + record.length)
                        std::abort();
                    record.position += length;
                }
            }
        }
    });
    FileClose();
}

void AioRecords(const std::uint8_t *data, std::size_t size) {
    std::vector<unsigned char> bytes(data, data + size);
    BufDescriptor buffer;
    buffer.block = bytes.data();
    buffer.size = bytes.size();
    AioHandle *in = nullptr;
    if (aioopenbuffer(&in, &buffer, nullptr, nullptr, Quiet, nullptr, nullptr) != AIO_SUCCESS)
        std::abort();
    for (;;) {
        std::int32_t tag = 0, length = 0;
        if (zobjreadint(in, &tag, 0) != AIO_SUCCESS)
            break;
        char *text = nullptr;
        if (zobjreadstring(in, &length, &text, 1) != AIO_SUCCESS)
            break;
        aiofree(in, text, static_cast<std::size_t>(length) + 1);
    }
    aioclose(in);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size == 0)
        return 0;
    if (data[0] % 2 == 0)
        FileModuleRecords(data + 1, size - 1);
    else
        AioRecords(data + 1, size - 1);
    return 0;
}

#include "support/zobj/zobj.h"

#include "support/base/allocate.h"
#include "support/base/error.h"
#include "support/base/file.h"
#include "support/zobj/zobjint.h"

#include <algorithm>
#include <cstring>

namespace {
// Error code of every record-reading failure.
constexpr int kRecordError = 4;

// The longest text a pooled string keeps.
constexpr std::int32_t kPoolStringMax = 1023;

// Decodes one ZOBJ number from bytes handed out one at a time by nextByte (0 to 255; a source that
// runs dry raises its own error). A second complement prefix (255 255) is refused.
template <class NextByte> std::int32_t DecodeZobjNumber(NextByte &&nextByte) {
    std::int32_t value = 0;
    switch (ZobjDecodeInt(nextByte, &value, ZobjComplementRun::Reject)) {
    case ZobjDecodeStatus::Ok:
        return value;
    case ZobjDecodeStatus::ComplementRun:
        ErrorFatal(kRecordError, "%s: Invalid number", FileCurrentName());
    case ZobjDecodeStatus::EightByte:
        ErrorFatal(kRecordError, "%s: Can't handle 64 bit numbers", FileCurrentName());
    case ZobjDecodeStatus::End:
    case ZobjDecodeStatus::Incomplete:
        break;
    }
    // The byte sources raise their own errors before they run dry.
    ErrorFatal(kRecordError, "%s: Buffer overflow", FileCurrentName());
}
} // namespace

std::int32_t FileReadNumber() {
    return DecodeZobjNumber([] { return FileGetc(); });
}

void FileReadRecordHeader(RecordBuffer &record) {
    record.data.reset();
    record.position = 0;
    record.tag = FileReadNumber();
    record.length = FileReadNumber();
}

void FileReadRecordBody(RecordBuffer &record) {
    record.data.reset();
    record.position = 0;
    if (record.length <= 0)
        return;
    // A damaged length must fail as a short file, not as an allocation of gigabytes.
    FileCheckRemaining(record.length);
    record.data.reset(static_cast<unsigned char *>(AllocMemory(static_cast<std::size_t>(record.length))));
    FileRead(record.data.get(), static_cast<std::size_t>(record.length));
}

int RecordReadByte(RecordBuffer &record) {
    if (!record.data || record.position < 0 || record.position >= record.length)
        ErrorFatal(kRecordError, "%s: Buffer overflow", FileCurrentName());
    return record.data[record.position++];
}

std::int32_t RecordReadNumber(RecordBuffer &record) {
    return DecodeZobjNumber([&record] { return RecordReadByte(record); });
}

void RecordReadString(RecordBuffer &record, const char *&text, std::int32_t &length) {
    std::int32_t count = RecordReadNumber(record);
    std::int32_t left = record.length - record.position;
    if (count < 0 || count > left)
        ErrorFatal(kRecordError, "%s: Buffer overflow in string", FileCurrentName());
    text = record.data ? reinterpret_cast<const char *>(record.data.get() + record.position) : "";
    length = count;
}

const char *RecordReadPoolString(RecordBuffer &record) {
    const char *text;
    std::int32_t length;
    RecordReadString(record, text, length);
    record.position += length;
    char kept[kPoolStringMax + 1];
    std::int32_t size = std::min(length, kPoolStringMax);
    std::memcpy(kept, text, static_cast<std::size_t>(size));
    kept[size] = '\0';
    return AllocPoolString(kept);
}

int RecordIsComment(RecordBuffer &record, int &printFlag) {
    if (record.tag != kCommentTag)
        return 0;
    RecordReadNumber(record); // the copy flag
    printFlag = RecordReadNumber(record) == 1 ? 1 : 0;
    return 1;
}

// Reading ZOBJ records: numbers and record headers and bodies from the file module's current input
// file, and the fields of a body from an in-memory record buffer.
//
// A ZOBJ number is one byte 0 to 250 (the value itself); 251, 252 or 253 followed by 1, 2 or 4 bytes
// of an unsigned little-endian value; or 255 followed by a number whose bitwise complement is the
// value. The 8-byte form (254) is refused. A counted string is a number n and n bytes, no NUL.
//
// Every failure is ErrorFatal with error code 4 and a message that starts with the current file's
// name, so the reader of a damaged file catches exception code 1.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>

// Frees a record body allocated with AllocMemory.
struct RecordBodyDeleter {
    void operator()(unsigned char *body) const { std::free(body); }
};

// One record: its tag, the length of its body, the body (none until it is read) and the offset of
// the next field to read. The record owns its body.
struct RecordBuffer {
    std::int32_t tag = 0;
    std::int32_t length = 0;
    std::unique_ptr<unsigned char[], RecordBodyDeleter> data;
    std::int32_t position = 0;
};

// The tag of a COMMENT record.
inline constexpr std::int32_t kCommentTag = 20;

// The next ZOBJ number of the current file.
std::int32_t FileReadNumber();
// Reads the tag and the length; the body becomes none and the read position 0.
void FileReadRecordHeader(RecordBuffer &record);
// Reads a body of length bytes (nothing for a length of 0 or less); the read position becomes 0.
// A length beyond the end of the file fails with "<file>: Read past end of file" before anything
// is allocated.
void FileReadRecordBody(RecordBuffer &record);

// The byte at the read position, which advances by one.
int RecordReadByte(RecordBuffer &record);
// The next ZOBJ number of the body.
std::int32_t RecordReadNumber(RecordBuffer &record);
// Reads a count n and hands out the n bytes that follow inside the body (no NUL). The read position
// is left at the first byte of the text: the caller advances it by n.
void RecordReadString(RecordBuffer &record, const char *&text, std::int32_t &length);
// A counted string, pooled: its first 1,023 bytes at most. The read position moves past all of it.
const char *RecordReadPoolString(RecordBuffer &record);
// 1 for a COMMENT record, whose copy flag and print flag are then read; printFlag becomes 1 when the
// print flag is 1, else 0. 0 for any other record, which is left untouched.
int RecordIsComment(RecordBuffer &record, int &printFlag);

/*
 * Loads hex, S-record and raw image files into memory, writes memory ranges back out in the same
 * forms, and copies or compares two memories segment by segment. FillImage drives the reader: each
 * Next call picks the parser for the kind, the parser draws on one shared buffer, and a finished
 * record goes to PokeBytes. DumpImage runs the other way, from PeekBytes to the stream, through a
 * formatter for the text kinds. The reader keeps its buffer position, S0 flag and binary offset
 * between calls, so one reader serves one pass over one file.
 */
#include "memory/imagefiles.h"

#include "support/base/numbers.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr std::size_t kInputBufferSize = 64 * 1024;
// Written lines carry 32 bytes, which keeps an S3 line at 4 + 2 * 37 = 78 characters, inside the
// 79 that ReadLine accepts; 33 bytes would make 80 and be refused.
constexpr std::uint32_t kBytesPerLine = 32;
constexpr const char kHexLower[] = "0123456789abcdef";
constexpr const char kHexUpper[] = "0123456789ABCDEF";

// White space that does not end a line.
bool IsBlank(int c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }
bool IsSpace(int c) { return IsBlank(c) || c == '\n' || c == '\r'; }

// The value of the two hexadecimal digits at text, or -1.
int HexByte(const char *text) {
    int high = HexDigitValue(static_cast<unsigned char>(text[0]));
    int low = HexDigitValue(static_cast<unsigned char>(text[1]));
    return high < 0 || low < 0 ? -1 : high << 4 | low;
}

// Appends "%x" of the value: lower-case digits, no prefix, no padding.
void AppendHexAddress(std::string &out, std::uint32_t value) {
    // Eight digits hold any 32-bit value. They come out lowest first, so 0x1A0 is stored as '0',
    // 'a', '1' and appended backwards as "1a0"; the do loop still yields one digit for 0.
    char digits[8];
    int n = 0;
    do {
        digits[n++] = kHexLower[value & 0xF];
        value >>= 4;
    } while (value != 0);
    while (n > 0)
        out.push_back(digits[--n]);
}

void AppendUpperByte(std::string &out, unsigned value) {
    out.push_back(kHexUpper[(value >> 4) & 0xF]);
    out.push_back(kHexUpper[value & 0xF]);
}

bool WriteAll(std::FILE *file, const void *data, std::size_t length) {
    return length == 0 || std::fwrite(data, 1, length, file) == length;
}

} // namespace

// A kind outside the enumeration counts as hex here, the same fallback that Next and DumpImage
// take.
const char *ImageKindText(int kind) {
    switch (kind) {
    case kImageSRecord:
        return "an srecord";
    case kImageBinary:
        return "a binary";
    default:
        return "a hex";
    }
}

// ---- Reading ----

ImageReader::ImageReader(std::FILE *file, int kind)
    : file_(file), kind_(kind), buffer_(new unsigned char[kInputBufferSize]) {}

ImageReader::~ImageReader() = default;

// Replaces the buffer's contents, so call it only once position_ has reached filled_. End of file
// and a failed read both give false; EndOrError tells them apart through ferror.
bool ImageReader::Refill() {
    position_ = 0;
    filled_ = std::fread(buffer_.get(), 1, kInputBufferSize, file_);
    return filled_ != 0;
}

int ImageReader::Get() {
    if (position_ == filled_ && !Refill())
        return EOF;
    return buffer_[position_++];
}

int ImageReader::Peek() {
    if (position_ == filled_ && !Refill())
        return EOF;
    return buffer_[position_];
}

ImageReader::Result ImageReader::Next(ImageRecord &record) {
    switch (kind_) {
    case kImageSRecord:
        return NextSRecord(record);
    case kImageBinary:
        return NextBinary(record);
    default:
        return NextHex(record);
    }
}

// An address, then values each after one separator character; a line end or the end of the file
// ends the record, and so does a separator followed only by blanks up to the line end.
ImageReader::Result ImageReader::NextHex(ImageRecord &record) {
    int c = Get();
    while (IsSpace(c))
        c = Get();
    if (c == EOF)
        return EndOrError();

    std::uint32_t address = 0;
    int digit = HexDigitValue(c);
    if (digit < 0)
        return kRefused;
    do {
        // One more digit would push the top four bits out. The test is on the value, not the
        // number of digits, so leading zeros are accepted.
        if (address > 0x0FFFFFFFu)
            return kRefused; // more than 32 bits
        address = address << 4 | static_cast<std::uint32_t>(digit);
        c = Get();
        digit = HexDigitValue(c);
    } while (digit >= 0);

    record.address = address;
    record.count = 0;
    for (;;) {
        // c is the character after the address or the last value.
        if (c == EOF || c == '\n')
            break;
        // A '\r' ends the line only with '\n' after it; Peek leaves that character unread, so a
        // lone '\r' can pass as an ordinary separator.
        if (c == '\r' && Peek() == '\n') {
            Get();
            break;
        }
        // Drops the separator, whatever character it is, and moves on to the value: "1a0 0F,3"
        // gives address 0x1A0 and the bytes 0x0F and 0x03.
        c = Get();
        while (IsBlank(c))
            c = Get();
        if (c == EOF || c == '\n')
            break;
        if (c == '\r' && Peek() == '\n') {
            Get();
            break;
        }
        digit = HexDigitValue(c);
        if (digit < 0)
            return kRefused;
        unsigned value = 0;
        do {
            value = value << 4 | static_cast<unsigned>(digit);
            // Checked after each digit, so value never exceeds 0xFFF and cannot overflow; "00012"
            // is still 0x12.
            if (value > 0xFF)
                return kRefused;
            c = Get();
            digit = HexDigitValue(c);
        } while (digit >= 0);
        if (record.count == kImageRecordSize)
            return kRefused;
        record.data[record.count++] = static_cast<unsigned char>(value);
    }
    // EOF may be a failed read that cut the line short, so the record is not handed out when the
    // stream is in error.
    if (c == EOF && std::ferror(file_))
        return kReadError;
    return kRecord;
}

// One line without its line end ("\n" or "\r\n"); a line longer than the limit is refused.
ImageReader::Result ImageReader::ReadLine(std::string &line) {
    line.clear();
    int c = Get();
    if (c == EOF)
        return EndOrError();
    while (c != EOF && c != '\n') {
        line.push_back(static_cast<char>(c));
        // One character beyond the limit is let through for a possible '\r'; the second length
        // test refuses the line if it was something else.
        if (line.size() > kSRecordLineLimit + 1)
            return kRefused; // too long even with a '\r' before the line end
        c = Get();
    }
    if (c == EOF && std::ferror(file_))
        return kReadError;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    if (line.size() > kSRecordLineLimit)
        return kRefused;
    return kRecord;
}

ImageReader::Result ImageReader::NextSRecord(ImageRecord &record) {
    std::string line;
    // Loops until it has an S3 record; S0 and S9 are consumed here. Since S9 does not stop the
    // loop, a file of several S0 to S9 pieces, as DumpImage writes for more than kDumpPieceSize
    // bytes, loads as a whole.
    for (;;) {
        Result result = ReadLine(line);
        if (result != kRecord)
            return result;
        // The record is the line's one word; empty lines are skipped.
        std::size_t first = 0;
        while (first < line.size() && IsBlank(static_cast<unsigned char>(line[first])))
            ++first;
        std::size_t last = line.size();
        while (last > first && IsBlank(static_cast<unsigned char>(line[last - 1])))
            --last;
        if (first == last)
            continue;
        const char *text = line.data() + first;
        std::size_t length = last - first;

        if (length < 10 || text[0] != 'S')
            return kRefused;
        char type = text[1];
        if (type != '0' && type != '9' && type != '3')
            return kRefused;
        int count = HexByte(text + 2);
        // The count covers address, data and checksum, so count 37 needs 4 + 74 = 78 characters.
        // The exact match keeps every later HexByte inside the text.
        if (count < 0 || length != 4 + 2 * static_cast<std::size_t>(count))
            return kRefused;

        unsigned sum = static_cast<unsigned>(count);
        if (type != '3') {
            // S0 and S9: address 0 and the checksum directly after it.
            if (count != 3)
                return kRefused;
            int a1 = HexByte(text + 4);
            int a0 = HexByte(text + 6);
            int checksum = HexByte(text + 8);
            // With both address bytes 0 the sum is just the count: ~3 & 0xFF is 0xFC, as in
            // "S0030000FC".
            if (a1 != 0 || a0 != 0 || checksum < 0 || static_cast<unsigned>(checksum) != (~sum & 0xFF))
                return kRefused;
            if (type == '0')
                seenHeader_ = true;
            continue;
        }

        // Four address bytes and the checksum make 5; a smaller count would wrap dataCount below.
        // Exactly 5 is a record without data.
        if (count < 5)
            return kRefused;
        std::uint32_t address = 0;
        for (int i = 0; i < 4; ++i) {
            int byte = HexByte(text + 4 + 2 * i);
            if (byte < 0)
                return kRefused;
            sum += static_cast<unsigned>(byte);
            address = address << 8 | static_cast<std::uint32_t>(byte);
        }
        std::uint32_t dataCount = static_cast<std::uint32_t>(count - 5);
        if (dataCount > kImageRecordSize)
            return kRefused;
        const char *data = text + 12;
        for (std::uint32_t i = 0; i < dataCount; ++i) {
            int byte = HexByte(data + 2 * i);
            if (byte < 0)
                return kRefused;
            sum += static_cast<unsigned>(byte);
            // The data is stored before the checksum is known, so the record is meaningful only
            // when the result is kRecord.
            record.data[i] = static_cast<unsigned char>(byte);
        }
        int checksum = HexByte(data + 2 * dataCount);
        if (checksum < 0 || static_cast<unsigned>(checksum) != (~sum & 0xFF))
            return kRefused;
        if (!seenHeader_)
            return kRefused; // data before any S0 record
        record.address = address;
        record.count = dataCount;
        return kRecord;
    }
}

ImageReader::Result ImageReader::NextBinary(ImageRecord &record) {
    std::uint32_t count = 0;
    while (count < kImageRecordSize) {
        if (position_ == filled_ && !Refill())
            break;
        std::size_t take = std::min<std::size_t>(kImageRecordSize - count, filled_ - position_);
        std::memcpy(record.data + count, buffer_.get() + position_, take);
        position_ += take;
        count += static_cast<std::uint32_t>(take);
    }
    if (count == 0)
        return EndOrError();
    // Bytes gathered before a failed read are dropped; a short record is accepted only at the end
    // of the file.
    if (count < kImageRecordSize && std::ferror(file_))
        return kReadError;
    // Raw files carry no addresses, so records count up from 0, 64, 128 and so on, and FillImage's
    // offset places them.
    record.address = binaryOffset_;
    record.count = count;
    binaryOffset_ += count;
    return kRecord;
}

ImageReader::Result FillImage(MemoryInterface &memory, std::FILE *file, int kind, std::uint32_t offset,
                              int device) {
    ImageReader reader(file, kind);
    ImageRecord record;
    for (;;) {
        ImageReader::Result result = reader.Next(record);
        if (result != ImageReader::kRecord)
            return result;
        if (record.count != 0)
            memory.PokeBytes(record.address + offset, record.count, record.data, device);
    }
}

// ---- Writing ----

void FormatHexRecords(std::string &out, std::uint32_t address, const unsigned char *data,
                      std::size_t length) {
    // Each byte takes two digits plus a blank or the line end, 3 characters; the address and its
    // blank add at most 9 per line, so the text does not regrow.
    out.reserve(out.size() + length * 3 + (length / kBytesPerLine + 1) * 10);
    while (length > 0) {
        std::size_t n = std::min<std::size_t>(length, kBytesPerLine);
        AppendHexAddress(out, address);
        out.push_back(' ');
        for (std::size_t i = 0; i < n; ++i) {
            if (i != 0)
                out.push_back(' ');
            out.push_back(kHexLower[data[i] >> 4]);
            out.push_back(kHexLower[data[i] & 0xF]);
        }
        out.push_back('\n');
        address += static_cast<std::uint32_t>(n);
        data += n;
        length -= n;
    }
}

void FormatSRecords(std::string &out, std::uint32_t address, const unsigned char *data, std::size_t length) {
    out.reserve(out.size() + length * 2 + (length / kBytesPerLine + 1) * 16 + 22);
    out += "S0030000FC\n";
    while (length > 0) {
        std::size_t n = std::min<std::size_t>(length, kBytesPerLine);
        unsigned count = static_cast<unsigned>(n) + 5;
        unsigned sum = count;
        out += "S3";
        AppendUpperByte(out, count);
        for (int shift = 24; shift >= 0; shift -= 8) {
            unsigned byte = (address >> shift) & 0xFF;
            sum += byte;
            AppendUpperByte(out, byte);
        }
        for (std::size_t i = 0; i < n; ++i) {
            sum += data[i];
            AppendUpperByte(out, data[i]);
        }
        AppendUpperByte(out, 255 - (sum & 0xFF));
        out.push_back('\n');
        address += static_cast<std::uint32_t>(n);
        data += n;
        length -= n;
    }
    out += "S9030000FC\n";
}

bool DumpImage(MemoryInterface &memory, std::FILE *file, int kind, std::uint32_t address,
               std::uint32_t length, int device) {
    // The first piece is the largest, so this fits them all. A length of 0 skips the loop and
    // writes nothing, not even S0 and S9.
    std::vector<unsigned char> piece(std::min(length, kDumpPieceSize));
    std::string text;
    while (length > 0) {
        std::uint32_t n = std::min(length, kDumpPieceSize);
        memory.PeekBytes(address, n, piece.data(), device);
        bool written;
        if (kind == kImageBinary) {
            written = WriteAll(file, piece.data(), n);
        } else {
            text.clear();
            if (kind == kImageSRecord)
                FormatSRecords(text, address, piece.data(), n);
            else
                FormatHexRecords(text, address, piece.data(), n);
            written = WriteAll(file, text.data(), text.size());
        }
        if (!written)
            return false;
        address += n;
        length -= n;
    }
    return true;
}

// ---- Segments ----

bool IsDumpedSegment(const MemorySegment &segment) {
    // An attribute not listed is left out, so a new one must be added here before CopySegments and
    // CompareSegments will visit it.
    switch (segment.attribute) {
    case MemorySegment::kRom:
    case MemorySegment::kRam:
    case MemorySegment::kDebug:
    case MemorySegment::kReserved:
    case MemorySegment::kData:
    case MemorySegment::kConst:
        return true;
    default:
        return false;
    }
}

CoreDumpNames MakeCoreDumpNames(const std::string &name) {
    std::size_t slash = name.find_last_of('/');
    std::size_t start = slash == std::string::npos ? 0 : slash + 1;
    // The search starts after the last slash, so a dot in a directory is ignored: "run.d/core"
    // gives "run.d/core.in" and "run.d/core.hex". For "out/core.v1.in" the image is
    // "out/core.hex".
    std::size_t dot = name.find('.', start);
    if (dot == std::string::npos)
        return {name + ".in", name + ".hex"};
    return {name, name.substr(0, dot) + ".hex"};
}

namespace {

// Calls visit(address, length) for the pieces, in order, that cover every dumped segment.
template <class Visit> void ForEachDumpedPiece(const MemorySegmentList &segments, Visit &&visit) {
    for (const MemorySegment *segment = segments.First(); segment; segment = segment->next) {
        if (!IsDumpedSegment(*segment))
            continue;
        std::uint32_t address = segment->lowestAddress;
        // Counting down left, not comparing addresses, lets a segment end at the top of the
        // address space, where address wraps to 0. A size of 20000 gives pieces of 8096, 8096 and
        // 3808.
        for (std::uint32_t left = segment->size; left > 0;) {
            std::uint32_t n = std::min(left, kTransferPieceSize);
            visit(address, n);
            address += n;
            left -= n;
        }
    }
}

} // namespace

void CopySegments(const MemorySegmentList &segments, MemoryInterface &source, MemoryInterface &destination) {
    // Each piece is written before the next is read, so one buffer of the walker's largest piece
    // is enough.
    std::vector<unsigned char> piece(kTransferPieceSize);
    ForEachDumpedPiece(segments, [&](std::uint32_t address, std::uint32_t n) {
        source.PeekBytes(address, n, piece.data(), 0);
        destination.PokeBytes(address, n, piece.data(), 0);
    });
}

bool CompareSegments(const MemorySegmentList &segments, MemoryInterface &source, MemoryInterface &destination,
                     const std::function<void(std::uint32_t address)> &report) {
    bool differed = false;
    std::vector<unsigned char> mine(kTransferPieceSize);
    std::vector<unsigned char> theirs(kTransferPieceSize);
    ForEachDumpedPiece(segments, [&](std::uint32_t address, std::uint32_t n) {
        source.PeekBytes(address, n, mine.data(), 0);
        destination.PeekBytes(address, n, theirs.data(), 0);
        // Equal pieces are settled by one memcmp; the byte scan runs just to locate differences,
        // and report is called while the walk is still under way.
        if (std::memcmp(mine.data(), theirs.data(), n) == 0)
            return;
        for (std::uint32_t i = 0; i < n; ++i) {
            if (mine[i] != theirs[i]) {
                differed = true;
                report(address + i);
            }
        }
    });
    return differed;
}

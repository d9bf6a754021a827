// Memory image files: reading hex-record, S-record and raw binary files into target memory, and
// writing memory ranges as hex records, S-records or raw bytes. Also the segment walks behind core
// dumps and the copy and compare of two spaces. Everything goes through a MemoryInterface.
//
// Hex records: one per line, an address in hexadecimal, then up to 64 byte values in hexadecimal,
// each after one separator character (written as "%x " and "%02x" values separated by blanks, 32
// per line).
// S-records: "S0030000FC", S3 records of up to 32 data bytes, "S9030000FC"; the checksum is the
// ones' complement of the low byte of the sum of the count, the address bytes and the data bytes.
// Raw binary: the bytes themselves, read back in 64-byte pieces at a running offset.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "memory/memoryinterface.h"
#include "memory/memorysegment.h"

// File kinds, by their index.
enum ImageKind : int { kImageHex = 0, kImageSRecord = 1, kImageBinary = 2 };

// "a hex", "an srecord", "a binary".
const char *ImageKindText(int kind);

// The most data bytes one record carries when it is read.
inline constexpr std::uint32_t kImageRecordSize = 64;
// The longest S-record line accepted, without its line end.
inline constexpr std::size_t kSRecordLineLimit = 79;
// Pieces in which dumps read memory (and in which an S-record file is framed by S0 and S9).
inline constexpr std::uint32_t kDumpPieceSize = 16384;
// Pieces in which copy and compare move memory between two spaces.
inline constexpr std::uint32_t kTransferPieceSize = 8096;

struct ImageRecord {
    std::uint32_t address = 0;
    std::uint32_t count = 0;
    unsigned char data[kImageRecordSize];
};

// Reads the data records of an image file one at a time. The reader buffers the stream itself:
// nothing else may read from it while the reader is in use.
class ImageReader {
  public:
    enum Result {
        kRecord,    // a data record was read
        kEnd,       // the end of the file
        kRefused,   // the file does not hold a record of its kind here
        kReadError, // the stream failed
    };

    ImageReader(std::FILE *file, int kind);
    ~ImageReader();
    ImageReader(const ImageReader &) = delete;
    ImageReader &operator=(const ImageReader &) = delete;

    Result Next(ImageRecord &record);

  private:
    int Get();
    int Peek();
    bool Refill();
    Result NextHex(ImageRecord &record);
    Result NextSRecord(ImageRecord &record);
    Result NextBinary(ImageRecord &record);
    Result ReadLine(std::string &line);
    Result EndOrError() const { return std::ferror(file_) ? kReadError : kEnd; }

    std::FILE *file_;
    int kind_;
    std::unique_ptr<unsigned char[]> buffer_;
    std::size_t position_ = 0;
    std::size_t filled_ = 0;
    bool seenHeader_ = false;        // an S0 record was read
    std::uint32_t binaryOffset_ = 0; // the address of the next binary record
};

// Writes every data record of the file with PokeBytes at its address plus offset (modulo 2^32),
// with the device flag; records of 0 bytes write nothing. Stops at the first record the reader
// refuses (what was written before stays written) and gives the reader's last result: kEnd when
// the whole file was loaded.
ImageReader::Result FillImage(MemoryInterface &memory, std::FILE *file, int kind, std::uint32_t offset,
                              int device);

// Appends hex record lines for the bytes, the first at address, 32 bytes per line.
void FormatHexRecords(std::string &out, std::uint32_t address, const unsigned char *data, std::size_t length);
// Appends one S-record piece for the bytes (at most kDumpPieceSize of them): "S0030000FC\n", S3
// records of up to 32 bytes, "S9030000FC\n".
void FormatSRecords(std::string &out, std::uint32_t address, const unsigned char *data, std::size_t length);

// Reads length bytes from address on with PeekBytes (device flag) in pieces of kDumpPieceSize and
// writes each piece to the file in the kind's form. Memory errors pass through. Returns false when
// a write to the file failed.
bool DumpImage(MemoryInterface &memory, std::FILE *file, int kind, std::uint32_t address,
               std::uint32_t length, int device);

// ---- Segments of a space ----

// Whether a segment's contents belong to a dump, a copy and a compare: ROM, RAM, DEBUG, RESERVED,
// DATA and CONST do; DEVICE, PERIPHERAL and CODE never.
bool IsDumpedSegment(const MemorySegment &segment);

// The two files of a core dump saved under a name. The rule looks at the name's last path
// component only: without a '.' there, "<name>.in" and "<name>.hex"; otherwise the script is the
// name itself and the image is the name with its last component cut at its first '.', plus ".hex".
struct CoreDumpNames {
    std::string script;
    std::string image;
};
CoreDumpNames MakeCoreDumpNames(const std::string &name);

// Copies the contents of every dumped segment of the list from one memory to the other, at the
// same addresses, in pieces of kTransferPieceSize (normal access).
void CopySegments(const MemorySegmentList &segments, MemoryInterface &source, MemoryInterface &destination);
// Compares the same ranges; reports every differing address in order. Returns true when any differed.
bool CompareSegments(const MemorySegmentList &segments, MemoryInterface &source, MemoryInterface &destination,
                     const std::function<void(std::uint32_t address)> &report);

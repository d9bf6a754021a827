// The text the `display` command shows for target memory: rows of elements in a format, lines of
// disassembled instructions, or the runs of printable bytes. The memory and register windows parse
// these texts, so every row is produced exactly.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CpuCore;
class MemoryInterface;
class MemorySegmentList;

// Element formats.
enum DisplayFormat : int {
    kFormatHex = 0,
    kFormatSigned = 1,
    kFormatUnsigned = 2,
    kFormatOctal = 3,
    kFormatChar = 4,
    kFormatBinary = 5,
    kFormatFloat = 6,
    kFormatStatement = 7,
};

// Finds the program location of a target address: its text and, when known, its function's name
// ("" when none). False when no program of the space holds the address.
using LocateFunction =
    std::function<bool(std::uint32_t address, std::string *location, std::string *function)>;

struct DisplayRequest {
    enum Kind { kElements, kInstructions, kString };

    std::uint32_t address = 0;
    std::int32_t num = 1;    // elements (bytes for instructions and strings) after the address
    std::int32_t prenum = 0; // elements (bytes) before it
    int size = 4;            // element size: 1, 2, 4 or 8
    int format = kFormatHex;
    Kind kind = kElements;
    int columns = 1;
    bool noAddress = false;
    bool hide = false; // no location annotation on instruction lines
    int wordSize = 4;  // the core's word size: 2 prints 16-bit row addresses
    int device = 0;
};

// The bytes a display reads: from the contiguous non-device memory around the address, cut to
// that memory. False when the address lies in no such memory.
bool DisplayRegion(const MemorySegmentList &segments, const DisplayRequest &request, std::uint32_t *start,
                   std::uint32_t *length);

struct DisplayResult {
    std::string text;
    bool hasValue = false;   // a numeric element was shown
    std::uint32_t value = 0; // the last numeric element shown
};

// Formats the bytes read at start. core disassembles instructions; locate may be empty.
DisplayResult FormatDisplay(const DisplayRequest &request, std::uint32_t start,
                            const std::vector<unsigned char> &bytes, const CpuCore *core,
                            const LocateFunction &locate);

// Reads the region with one PeekBytes and formats it. False when the address lies in no memory.
bool DisplayMemory(MemoryInterface &memory, const MemorySegmentList &segments, const DisplayRequest &request,
                   const CpuCore *core, const LocateFunction &locate, DisplayResult *result);

// One value as `display` prints it for a register: FormatNumber of the size's code and the format, padded.
std::string FormatRegisterValue(std::uint32_t value, int size, int format);

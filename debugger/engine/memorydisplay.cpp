/*
 * Shows target memory in two stages: DisplayRegion settles which bytes can be read, and
 * FormatDisplay turns a buffer of bytes into element rows, disassembly or quoted strings.
 * DisplayMemory joins them with one read in between, so the row formatters work from the buffer
 * and an offset into it. They append to a single DisplayResult, whose value is set by numeric
 * elements alone.
 */
#include "debugger/engine/memorydisplay.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "debugger/engine/cpucore.h"
#include "memory/memoryinterface.h"
#include "memory/memorysegment.h"
#include "support/base/byteorder.h"
#include "support/base/numbers.h"

namespace {

// Memory is ordered by signed address, from 0x80000000 up to 0x7FFFFFFF. Widening to 64 bits lets
// the region arithmetic run past either end without wrapping.
std::int64_t Signed(std::uint32_t address) { return static_cast<std::int32_t>(address); }

// A fixed ASCII range, independent of the locale: tabs, newlines and bytes from 0x7F up do not
// count.
bool Printable(unsigned char c) { return c >= 0x20 && c <= 0x7E; }

// A core with 2-byte words shows only the low 16 bits, so 0xFFFF8000 becomes "0x8000 ". The blank
// at the end separates the address from what follows.
std::string RowAddress(std::uint32_t address, int wordSize) {
    char buffer[16];
    if (wordSize == 2) {
        std::snprintf(buffer, sizeof buffer, "0x%04lx ", static_cast<unsigned long>(address & 0xFFFFu));
        return buffer;
    }
    return FormatHex32(address) + " ";
}

// Sizes other than 1 and 2, 8 included, take the code of a 4-byte value.
int SizeCode(int size) { return size == 1 ? 0 : size == 2 ? 1 : 2; }

std::uint32_t ElementValue(const unsigned char *p, int size) {
    switch (size) {
    case 1:
        return p[0];
    case 2:
        return GetU16LE(p);
    default:
        return GetU32LE(p);
    }
}

// Widens from the element's own sign bit: 0x80 of size 1 becomes 0xFFFFFF80, while 0x7F stays as
// it is.
std::uint32_t SignExtend(std::uint32_t value, int size) {
    if (size == 1) {
        return static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int8_t>(value)));
    }
    if (size == 2) {
        return static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int16_t>(value)));
    }
    return value;
}

// request.size and request.columns must be at least 1, as the loops advance only by whole
// elements. Bytes too few for an element are dropped: 10 bytes of size 4 in 2 columns give one
// row, and the last 2 bytes are not shown.
void AppendElements(const DisplayRequest &request, std::uint32_t start,
                    const std::vector<unsigned char> &bytes, const LocateFunction &locate,
                    DisplayResult *result) {
    const std::size_t size = static_cast<std::size_t>(request.size);
    std::string &out = result->text;
    std::size_t offset = 0;
    // offset grows only when a whole element is left, so this unsigned subtraction cannot wrap.
    while (bytes.size() - offset >= size) {
        if (!request.noAddress) {
            out += RowAddress(start + static_cast<std::uint32_t>(offset), request.wordSize);
        }
        for (int column = 0; column < request.columns && bytes.size() - offset >= size; ++column) {
            const unsigned char *p = bytes.data() + offset;
            offset += size;
            // Characters come out in memory order with no blank between elements, and a dot stands
            // for each unprintable byte.
            if (request.format == kFormatChar) {
                for (std::size_t i = 0; i < size; ++i) {
                    out += Printable(p[i]) ? static_cast<char>(p[i]) : '.';
                }
                continue;
            }
            if (request.format == kFormatFloat) {
                char buffer[64];
                double v = size == 8 ? BytesToDouble(0, p) : BytesToFloat(0, p);
                // The blank flag keeps a place for the sign and the width lines up the columns:
                // 1.5 is printed as twelve blanks and "1.5".
                std::snprintf(buffer, sizeof buffer, "% 15g", v);
                out += buffer;
                out += ' ';
                continue;
            }
            std::uint32_t value = ElementValue(p, request.size);
            // The element is taken as a program address and followed by its location when one is
            // found. It leaves hasValue and value alone.
            if (request.format == kFormatStatement) {
                out += FormatRegisterValue(value, request.size, kFormatHex);
                std::string location;
                std::string function;
                // Calling an empty std::function throws, so locate is tested first.
                if (locate && locate(value, &location, &function)) {
                    out += ' ';
                    out += location;
                    if (!function.empty()) {
                        out += " in " + function + "()";
                    }
                }
                out += ' ';
                continue;
            }
            if (request.format == kFormatSigned) {
                value = SignExtend(value, request.size);
            }
            out += FormatRegisterValue(value, request.size, request.format);
            out += ' ';
            // Each numeric element overwrites the one before, which leaves the last one shown,
            // already sign-extended in the signed format.
            result->hasValue = true;
            result->value = value;
        }
        out += '\n';
    }
}

// The jump or call target written in an instruction's text, if it has one.
bool TargetOf(const std::string &text, std::uint32_t *target) {
    // The blank in "j " and "cj " keeps longer mnemonics that begin with the same letters from
    // matching.
    bool jumps = text.rfind("call", 0) == 0 || text.rfind("j ", 0) == 0 || text.rfind("cj ", 0) == 0 ||
                 text.rfind("fcall", 0) == 0;
    // The first '0' in the text is taken as the start of the address. In "call 0x60001000" strtoul
    // begins there, and base 0 makes it honour the 0x prefix.
    std::size_t zero = text.find('0');
    if (!jumps || zero == std::string::npos) {
        return false;
    }
    *target = static_cast<std::uint32_t>(std::strtoul(text.c_str() + zero, nullptr, 0));
    return true;
}

// Walks the buffer one instruction at a time, giving Disassemble the bytes that are left and
// taking the length of each instruction from the next address it reports.
void AppendInstructions(const DisplayRequest &request, std::uint32_t start,
                        const std::vector<unsigned char> &bytes, const CpuCore &core,
                        const LocateFunction &locate, DisplayResult *result) {
    std::string &out = result->text;
    std::uint32_t offset = 0;
    const auto length = static_cast<std::uint32_t>(bytes.size());
    while (offset < length) {
        std::uint32_t address = start + offset;
        std::uint32_t next = address;
        std::string text = core.Disassemble(address, &next, bytes.data() + offset, length - offset, 1);
        if (request.noAddress) {
            out += " ";
        } else {
            out += RowAddress(address, request.wordSize);
        }
        out += text;
        std::uint32_t target = 0;
        std::string location;
        std::string function;
        // The tests run from left to right: locate is called only when annotations are wanted, it
        // is not empty and the text holds a target.
        if (!request.hide && locate && TargetOf(text, &target) && locate(target, &location, &function)) {
            out += "    ## " + location;
            if (!function.empty()) {
                out += " in " + function;
            }
        }
        out += '\n';
        // next has to lie beyond address, or the same instruction would be repeated without end.
        offset = next - start;
    }
}

// Each run of printable bytes, even a single one, gets its own quoted line, and the bytes between
// runs are skipped. The bytes 'a', 'b', 0, 'c' give "ab" and then "c".
void AppendStrings(const DisplayRequest &request, std::uint32_t start,
                   const std::vector<unsigned char> &bytes, DisplayResult *result) {
    // The byte after the last one asked for is read but not shown; where the region ends earlier,
    // every byte read was asked for.
    const std::int64_t askedEnd = Signed(request.address) + std::max<std::int64_t>(request.num, 0);
    const std::int64_t readEnd = Signed(start) + static_cast<std::int64_t>(bytes.size());
    // With address 0x100 and num 4, five bytes are read but askedEnd is 0x104, so four are shown.
    // The outer max keeps a negative difference from becoming a huge size.
    const std::size_t shown =
        static_cast<std::size_t>(std::max<std::int64_t>(0, std::min(askedEnd, readEnd) - Signed(start)));
    std::size_t i = 0;
    while (i < shown) {
        if (!Printable(bytes[i])) {
            ++i;
            continue;
        }
        std::size_t runStart = i;
        while (i < shown && Printable(bytes[i])) {
            ++i;
        }
        if (!request.noAddress) {
            result->text += RowAddress(start + static_cast<std::uint32_t>(runStart), request.wordSize);
        }
        result->text += '"';
        result->text.append(reinterpret_cast<const char *>(bytes.data() + runStart), i - runStart);
        result->text += "\"\n";
    }
}

} // namespace

// The DisplayFormat number is handed to FormatNumber as it is, so both must keep the same
// numbering.
std::string FormatRegisterValue(std::uint32_t value, int size, int format) {
    char buffer[72];
    FormatNumber(value, SizeCode(size), format, buffer, 1);
    return buffer;
}

bool DisplayRegion(const MemorySegmentList &segments, const DisplayRequest &request, std::uint32_t *start,
                   std::uint32_t *length) {
    std::uint32_t low = 0;
    std::uint32_t high = 0;
    if (!segments.LowestContiguous(request.address, &low) ||
        !segments.HighestContiguous(request.address, &high)) {
        return false;
    }
    // Instructions and strings count bytes; elements are aligned to their size.
    std::int64_t unit = request.kind == DisplayRequest::kElements ? request.size : 1;
    std::int64_t after = request.num;
    if (request.kind == DisplayRequest::kString) {
        after += 1;
    }
    // The address is rounded down, and 8-byte elements are rounded only to a multiple of 4: 0x1007
    // becomes 0x1006 for size 2 and 0x1004 for sizes 4 and 8.
    std::uint32_t aligned = request.address;
    if (unit == 2) {
        aligned &= ~1u;
    } else if (unit >= 4) {
        aligned &= ~3u;
    }
    // In 64 bits, so that no count wraps the 32-bit address space.
    std::int64_t first =
        std::max(Signed(low), Signed(aligned) - std::max<std::int64_t>(request.prenum, 0) * unit);
    // high is the last address of the memory, hence the + 1. Address 0x1002 with size 4, num 2 and
    // prenum 1 aligns to 0x1000 and gives 0xFFC up to 0x1008, 12 bytes, if the memory reaches that
    // far.
    std::int64_t end = std::min(Signed(high) + 1, Signed(aligned) + std::max<std::int64_t>(after, 0) * unit);
    *start = static_cast<std::uint32_t>(first);
    *length = end > first ? static_cast<std::uint32_t>(end - first) : 0;
    // A length of 0 still counts as success: the address is in memory, but no bytes were asked
    // for.
    return true;
}

DisplayResult FormatDisplay(const DisplayRequest &request, std::uint32_t start,
                            const std::vector<unsigned char> &bytes, const CpuCore *core,
                            const LocateFunction &locate) {
    DisplayResult result;
    switch (request.kind) {
    case DisplayRequest::kInstructions:
        // Without a core the instruction display is empty text, not an error.
        if (core) {
            AppendInstructions(request, start, bytes, *core, locate, &result);
        }
        break;
    case DisplayRequest::kString:
        AppendStrings(request, start, bytes, &result);
        break;
    default:
        AppendElements(request, start, bytes, locate, &result);
        break;
    }
    return result;
}

// When the region is not found, *result keeps what it held before.
bool DisplayMemory(MemoryInterface &memory, const MemorySegmentList &segments, const DisplayRequest &request,
                   const CpuCore *core, const LocateFunction &locate, DisplayResult *result) {
    std::uint32_t start = 0;
    std::uint32_t length = 0;
    if (!DisplayRegion(segments, request, &start, &length)) {
        return false;
    }
    std::vector<unsigned char> bytes(length);
    if (length) {
        memory.PeekBytes(start, length, bytes.data(), request.device);
    }
    *result = FormatDisplay(request, start, bytes, core, locate);
    return true;
}

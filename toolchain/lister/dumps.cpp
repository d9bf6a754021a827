// Hex and code dumps of a file range.
#include "toolchain/lister/dumps.h"

#include "toolchain/lister/decoder.h"
#include "toolchain/lister/lister.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// A fixed ASCII range, so a dump does not depend on the user's locale. Control bytes such as a
// newline become a dot in PutCharacters, which keeps a dump line on one line.
bool Printable(unsigned char c) { return c >= 32 && c <= 126; }

// Lines are formatted into a block and written through the output handle a block at a time.
class LineBlock {
  public:
    explicit LineBlock(AioHandle *out) : out_(out) {}
    // Room for one line of at most kLine characters.
    char *Line() {
        // Flushes as soon as fewer than 128 bytes are left, so a formatter can write a line
        // without checking bounds. The pointer stands for the current end of the block: nothing is
        // kept until Commit, and a second call without one returns the same place.
        if (used_ + kLine > sizeof block_ && !Flush())
            return nullptr;
        return block_ + used_;
    }
    void Commit(std::size_t length) { used_ += length; }
    bool Flush() {
        // The block is emptied before the write, so a failed write drops its lines and is not
        // retried. There is no flush on destruction; a dump has to end with its own Flush, whose
        // result tells whether the last lines got out.
        std::size_t n = used_;
        used_ = 0;
        return n == 0 || aiowriteblock(out_, block_, 1, n, nullptr) == AIO_SUCCESS;
    }
    static constexpr std::size_t kLine = 128;

  private:
    AioHandle *out_;
    std::size_t used_ = 0;
    char block_[1 << 16];
};

char *PutWord(char *p, std::uint32_t value) {
    // From the top four bits down, giving eight digits with leading zeros: 0x1A2B becomes
    // 00001A2B.
    for (int shift = 28; shift >= 0; shift -= 4)
        *p++ = kHexDigits[(value >> shift) & 0xF];
    return p;
}

char *PutByte(char *p, unsigned char value) {
    *p++ = kHexDigits[value >> 4];
    *p++ = kHexDigits[value & 0xF];
    return p;
}

char *PadTo(char *line, char *p, std::ptrdiff_t column) {
    // Text that has already reached the column is left whole, which also keeps the subtraction
    // below from turning negative before its cast to size_t.
    if (p - line >= column)
        return p;
    std::memset(p, ' ', static_cast<std::size_t>(column - (p - line)));
    return line + column;
}

char *PutCharacters(char *p, const unsigned char *bytes, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        *p++ = Printable(bytes[i]) ? static_cast<char>(bytes[i]) : '.';
    return p;
}

// One hex dump line of up to 16 bytes.
std::size_t HexLine(char *line, std::uint32_t address, const unsigned char *bytes, std::size_t n) {
    // Columns of a full line: 8 for the address, 1 space, 32 hex digits and 3 gaps make 44, then
    // blanks up to the characters at 50. With the newline that is 67 bytes, well inside
    // LineBlock::kLine.
    char *p = PutWord(line, address);
    *p++ = ' ';
    for (std::size_t i = 0; i < n; ++i) {
        p = PutByte(p, bytes[i]);
        // A gap follows a group of four only when more bytes come after it: four bytes have no
        // gap, five have one.
        if (i % 4 == 3 && i + 1 < n)
            *p++ = ' ';
    }
    p = PadTo(line, p, 44);
    p = PadTo(line, p, 50);
    p = PutCharacters(p, bytes, n);
    *p++ = '\n';
    return static_cast<std::size_t>(p - line);
}

// Needs a non-null name; an empty one is no jump. CodeLine turns a missing mnemonic into an empty
// string before it calls this.
bool IsJump(const char *mnemonic) {
    return (mnemonic[0] == 'j' && mnemonic[1] == '\0') ||
           (mnemonic[0] == 'c' && std::strcmp(mnemonic, "cj") == 0) || std::strcmp(mnemonic, "call") == 0;
}

// The text left-justified in a field of width characters (longer text stays whole).
char *PutField(char *p, const char *text, std::size_t width) {
    std::size_t n = std::strlen(text);
    std::memcpy(p, text, n);
    p += n;
    for (; n < width; ++n)
        *p++ = ' ';
    return p;
}

// "%-12ld" of a 32-bit value.
char *PutDecimal(char *p, std::int32_t value) {
    // The longest magnitude, 2147483648, has ten digits. The negation is done in unsigned
    // arithmetic because negating the smallest int32_t as a signed value would overflow.
    char digits[12];
    int n = 0;
    std::uint32_t magnitude =
        value < 0 ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
    // The test comes last so that zero still yields one digit. Digits come out lowest first and
    // are copied back in reverse.
    do {
        digits[n++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    char *start = p;
    if (value < 0)
        *p++ = '-';
    while (n > 0)
        *p++ = digits[--n];
    // The longest value, -2147483648, takes 11 characters, so at least one blank follows the
    // number.
    while (p - start < 12)
        *p++ = ' ';
    return p;
}

// One code dump line of up to 8 bytes; the mnemonic column only on the instruction's last line.
std::size_t CodeLine(char *line, std::uint32_t address, const unsigned char *bytes, std::size_t n,
                     const DecodedInstruction *last, std::uint32_t next, bool showtargets) {
    // Eight bytes fill the line up to column 32: 8 for the address, 1 space, 16 digits and 7 gaps.
    // The three layouts below are all built to reach column 66, so that the characters line up; a
    // mnemonic longer than its field pushes them to the right.
    char *p = PutWord(line, address);
    *p++ = ' ';
    for (std::size_t i = 0; i < n; ++i) {
        p = PutByte(p, bytes[i]);
        if (i + 1 < n)
            *p++ = ' ';
    }
    p = PadTo(line, p, 32);
    // A null instruction means that more of its bytes follow on the next line, so the mnemonic
    // column stays blank.
    if (last == nullptr) {
        p = PadTo(line, p, 66);
    } else {
        const char *name = last->mnemonic != nullptr ? last->mnemonic : "";
        *p++ = ' ';
        if (last->direct) {
            p = PutField(p, name, 9);
            p = PutDecimal(p, last->operand);
            if (showtargets && IsJump(name)) {
                // The operand is relative to the address after the instruction, and the unsigned
                // sum wraps at 32 bits: next 0x1000 with operand -16 gives 00000FF0.
                std::uint32_t target = next + static_cast<std::uint32_t>(last->operand);
                *p++ = ' ';
                *p++ = '(';
                p = PutWord(p, target);
                *p++ = ')';
                *p++ = ' ';
            } else {
                // As wide as the target text it replaces: a space, two parentheses around eight
                // digits, and a space.
                std::memset(p, ' ', 12);
                p += 12;
            }
        } else {
            p = PutField(p, name, 32);
            *p++ = ' ';
        }
    }
    p = PutCharacters(p, bytes, n);
    *p++ = '\n';
    return static_cast<std::size_t>(p - line);
}

} // namespace

int hexdump(AioHandle *in, AioHandle *out, std::uint64_t count, std::uint32_t address) {
    LineBlock lines(out);
    // A multiple of 16, so a completely filled chunk ends on a line boundary and short lines come
    // only from short reads.
    unsigned char chunk[16 * 256];
    while (count > 0) {
        // The minimum is taken in 64 bits, before the narrowing, so a large count is not cut
        // first.
        std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(count, sizeof chunk));
        std::size_t got = 0;
        void *place = chunk;
        int status = aioreadblock(in, &place, 1, want, &got, 0, 0);
        if (status == AIO_FAILURE)
            return AIO_FAILURE;
        // Bytes that arrive together with AIO_END are still dumped; the status is looked at again
        // after this loop.
        for (std::size_t at = 0; at < got; at += 16) {
            char *line = lines.Line();
            if (line == nullptr)
                return AIO_FAILURE;
            std::size_t n = std::min<std::size_t>(16, got - at);
            lines.Commit(HexLine(line, address, chunk + at, n));
            address += static_cast<std::uint32_t>(n);
        }
        count -= got;
        if (status == AIO_END)
            break;
    }
    return lines.Flush() ? AIO_SUCCESS : AIO_FAILURE;
}

int codedump(AioHandle *in, AioHandle *out, std::uint64_t count, std::uint32_t address, int showtargets,
             int variant) {
    // Must come before the first decodeinstruction, and starts from the input's current position.
    if (decoderopen(in, variant) != AIO_SUCCESS)
        return AIO_FAILURE;
    LineBlock lines(out);
    while (count > 0) {
        DecodedInstruction instruction;
        int status = decodeinstruction(in, &instruction, 0);
        if (status == AIO_END)
            break;
        if (status != AIO_SUCCESS)
            return AIO_FAILURE;
        // Taken before the loop below moves address on, since the jump target on the last line is
        // counted from here.
        std::uint32_t next = address + static_cast<std::uint32_t>(instruction.length);
        long readahead = instruction.readahead > 0 ? instruction.readahead : 0;
        bool reread = instruction.recorded != instruction.length;
        if (reread) {
            // Too long to have been kept: back to its first byte, and on over the bytes read ahead
            // afterwards.
            long end = 0;
            // The stream stands past the instruction and the bytes read ahead. With end 1000, 4
            // bytes read ahead and length 40, it goes back to 956; rereading leaves it at 996, and
            // the seek after the loop returns it to 1000.
            if (aiotell(in, &end) != AIO_SUCCESS ||
                aioseek(in, end - readahead - instruction.length, SEEK_SET) != AIO_SUCCESS)
                return AIO_FAILURE;
        }
        // The instruction's bytes, eight to a line.
        for (long done = 0; done < instruction.length;) {
            unsigned char piece[8];
            const unsigned char *bytes = piece;
            // An instruction of 20 bytes gives lines of 8, 8 and 4.
            std::size_t n = static_cast<std::size_t>(std::min<long>(8, instruction.length - done));
            if (reread) {
                void *place = piece;
                if (aioreadblock(in, &place, 1, n, nullptr, 0, 1) != AIO_SUCCESS)
                    return AIO_FAILURE;
            } else {
                bytes = instruction.bytes + done;
            }
            done += static_cast<long>(n);
            char *line = lines.Line();
            if (line == nullptr)
                return AIO_FAILURE;
            // done already includes this piece, so the mnemonic goes on the line that completes
            // the instruction.
            bool last = done == instruction.length;
            lines.Commit(
                CodeLine(line, address, bytes, n, last ? &instruction : nullptr, next, showtargets != 0));
            address += static_cast<std::uint32_t>(n);
        }
        if (reread && readahead > 0 && aioseek(in, readahead, SEEK_CUR) != AIO_SUCCESS)
            return AIO_FAILURE;
        // The last instruction may be longer than what is left of the range; the minimum stops the
        // unsigned count at 0 instead of letting it wrap.
        count -= std::min<std::uint64_t>(count, static_cast<std::uint64_t>(instruction.length));
    }
    return lines.Flush() ? AIO_SUCCESS : AIO_FAILURE;
}

bool parseposition(const std::string &text, long *value) {
    // strtol would skip leading white space, so it is refused here.
    if (text.empty() || std::isspace(static_cast<unsigned char>(text[0])))
        return false;
    // strtol reports overflow through errno but does not clear it on success, so an old value
    // would look like a failure.
    errno = 0;
    char *end = nullptr;
    long number = std::strtol(text.c_str(), &end, 0);
    // Refuses text without digits and text with a tail, such as 12x. The caller's value is left
    // untouched on failure.
    if (errno != 0 || end == text.c_str() || *end != '\0')
        return false;
    *value = number;
    return true;
}

int dumpfile(AioHandle *in, AioHandle *out, ListerOptions *options) {
    long start = 0, end = 0, origin = 0;
    for (auto [text, place] : {std::pair{&options->start, &start}, std::pair{&options->end, &end},
                               std::pair{&options->origin, &origin}}) {
        // An option that was not given keeps the 0 set above, until the defaults for end and
        // origin below replace it.
        if (*text && !parseposition(**text, place)) {
            std::string message = "Parsing command line " + **text;
            aioerror(in, AIO_SERIOUS, message.c_str(), 0, 0);
            return AIO_FAILURE;
        }
    }
    if (aioseekbounded(in, start, SEEK_SET, nullptr) != AIO_SUCCESS)
        return AIO_FAILURE;
    // Read after the bounded seek has succeeded; ListFile resets this field to -1 for a new file.
    if (!options->end)
        end = static_cast<AioBoundedSeek *>(in->extension)->filesize;
    // Without an origin the addresses shown are file offsets.
    if (!options->origin)
        origin = start;
    // An end at or before the start gives an empty dump, not a huge unsigned count. Start 0x100
    // and end 0x180 give 128 bytes.
    std::uint64_t count =
        end > start ? static_cast<std::uint64_t>(end) - static_cast<std::uint64_t>(start) : 0;
    auto address = static_cast<std::uint32_t>(origin);
    // Disassembly wins when a hex dump was asked for as well.
    if (options->disassemblefile)
        return codedump(in, out, count, address, 1, options->decodervariant);
    return hexdump(in, out, count, address);
}

/*
 * Converts text to 32-bit integers and back, and takes bit fields and floating-point values out of
 * little-endian byte buffers. The functions share no state: a number being read builds up in a
 * 64-bit accumulator, and one being written passes through an array of reversed digits. The byte
 * readers get no buffer length, so the caller must have enough bytes behind the pointer.
 */
#include "support/base/numbers.h"

#include "support/base/byteorder.h"
#include "support/base/stringops.h"

#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

// White space of the C locale.
bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

const char *SkipSpace(const char *p) {
    while (IsSpace(*p))
        ++p;
    return p;
}

// The worth of a digit character: 0-9, then 10-35 for the letters of either case; 36 for anything else.
unsigned DigitWorth(char c) {
    if (IsDigit(c))
        return static_cast<unsigned>(c - '0');
    if (c >= 'a' && c <= 'z')
        return static_cast<unsigned>(c - 'a' + 10);
    if (c >= 'A' && c <= 'Z')
        return static_cast<unsigned>(c - 'A' + 10);
    return 36;
}

// Field widths by format (0..5) and size code (1, 2, 4 and 8 bytes).
constexpr int kFieldWidth[6][4] = {
    {2, 4, 8, 16}, {4, 6, 11, 20}, {3, 5, 10, 20}, {3, 6, 11, 22}, {1, 1, 1, 1}, {8, 16, 32, 64},
};

} // namespace

int ParseNumber(const char *text, std::int32_t *value, const char **end) {
    if (!text)
        return 0;
    // The common case at once: a plain decimal number of at most nine digits, the whole text (an
    // event's or element's number given as a word). Anything else takes the general path.
    if (text[0] >= '1' && text[0] <= '9') {
        // Nine digits come to at most 999999999, which fits a signed 32-bit value, so no overflow
        // check is needed here. A tenth digit or trailing text leaves *p short of the NUL, and the
        // general path starts again from text.
        std::uint32_t number = static_cast<std::uint32_t>(text[0] - '0');
        const char *p = text + 1;
        while (IsDigit(*p) && p - text < 9)
            number = number * 10 + static_cast<std::uint32_t>(*p++ - '0');
        if (!*p) {
            if (value)
                *value = static_cast<std::int32_t>(number);
            if (end)
                *end = p;
            return 1;
        }
    }
    // Text that ends before any digit is a success reading as 0; *end at the start of the text
    // tells it from a real zero.
    auto zero = [&] {
        if (value)
            *value = 0;
        if (end)
            *end = text;
        return 1;
    };
    const char *p = SkipSpace(text);
    bool negative = false;
    if (*p == '-' || *p == '+') {
        negative = *p == '-';
        ++p;
        if (!*p)
            return zero();
        p = SkipSpace(p);
    }
    if (!*p)
        return zero();

    unsigned radix = 10;
    bool topBit = false;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        radix = 16;
        p += 2;
    } else if (p[0] == '0' && (p[1] == 'b' || p[1] == 'B')) {
        radix = 2;
        p += 2;
    } else if (p[0] == '0' && (p[1] == 'm' || p[1] == 'M')) {
        radix = 16;
        topBit = true;
        p += 2;
    } else if (p[0] == '0') {
        // The leading 0 stays in place as the first octal digit, so "0" counts as a digit read,
        // and "08" stops at the 8.
        radix = 8;
    } else if (p[0] == '#') {
        radix = 16;
        ++p;
    }

    const char *digits = p;
    std::uint64_t magnitude = 0;
    bool overflow = false;
    for (unsigned worth; (worth = DigitWorth(*p)) < radix; ++p) {
        magnitude = magnitude * radix + worth;
        // The magnitude fitted 32 bits before this step, so one more digit of radix 16 or less
        // cannot overflow the 64 bits ahead of the test.
        if (magnitude > 0xFFFFFFFFu) {
            overflow = true;
            // Without end, p stays on the digit that overflowed, so the test for trailing text
            // below returns 0 and *value is left alone.
            if (!end)
                break;
            // Past an overflow the rest of the number is passed over unchecked.
            while (DigitWorth(*p) < 36)
                ++p;
            break;
        }
    }

    std::uint32_t result = 0xFFFFFFFFu;
    if (!overflow) {
        result = static_cast<std::uint32_t>(magnitude);
        // Unsigned negation wraps modulo 2^32: "-1" gives 0xFFFFFFFF and "-4294967295" gives 1.
        if (negative)
            result = 0u - result;
        if (topBit)
            result |= 0x80000000u;
    }

    if (end) {
        if (value)
            *value = static_cast<std::int32_t>(result);
        *end = p == digits ? text : p;
        return overflow ? 0 : 1;
    }
    if (*SkipSpace(p))
        return 0;
    if (value)
        *value = static_cast<std::int32_t>(result);
    return 1;
}

int FormatNumber(std::uint32_t value, int sizeCode, int format, char *buffer, int pad) {
    if (!buffer)
        return 0;
    buffer[0] = '\0';
    if (sizeCode < 0 || sizeCode > 3 || format < 0 || format > 5)
        return 0;

    // The digits, least significant first; the sign of a negative decimal counts as one more.
    char digits[66];
    int count = 0;
    if (format == 4) {
        unsigned char c = static_cast<unsigned char>(value);
        digits[count++] = c >= 0x20 && c <= 0x7E ? static_cast<char>(c) : '.';
    } else {
        static constexpr unsigned kRadix[6] = {16, 10, 10, 8, 0, 2};
        std::uint32_t magnitude = value;
        // The sign is bit 31 whatever the size code: 0xFF with size code 0 formats as 255, not -1.
        bool negative = format == 1 && static_cast<std::int32_t>(value) < 0;
        if (negative)
            magnitude = 0u - value;
        do {
            digits[count++] = "0123456789abcdef"[magnitude % kRadix[format]];
            magnitude /= kRadix[format];
        } while (magnitude);
        if (negative)
            digits[count++] = '-';
    }

    int written = 0;
    if (format == 0) {
        buffer[written++] = '0';
        buffer[written++] = 'x';
    } else if (format == 3) {
        buffer[written++] = '0';
    }
    char padding = format == 1 || format == 2 ? ' ' : '0';
    // Counting down from the leftmost column drops the digits above the width: 0x1234 in
    // hexadecimal with size code 0 gives "0x34", and -1000 in signed decimal loses its sign in a
    // width of 4. With size code 1 and pad 1, 5 gives "0x0005"; the prefix is not part of the
    // width.
    for (int position = kFieldWidth[format][sizeCode]; position >= 1; --position) {
        if (position <= count)
            buffer[written++] = digits[position - 1];
        else if (pad == 1)
            buffer[written++] = padding;
    }
    buffer[written] = '\0';
    return written;
}

int ParseDecimal(const char *text) {
    if (!text)
        return -1;
    char buffer[64];
    const char *word = FirstWord(text, sizeof buffer, buffer);
    if (!word || !IsDigit(word[0]))
        return -1;
    // The word starts with a digit, so the result is never negative and -1 stays free to mean no
    // number. strtol saturates on a huge number, which the clamp then catches.
    long number = std::strtol(word, nullptr, 10);
    return number > INT_MAX ? INT_MAX : static_cast<int>(number);
}

int IsHexPrefix(const char *text) {
    if (!text)
        return 0;
    return text[0] == '#' || (text[0] == '0' && text[1] == 'x');
}

std::uint32_t ExtractBitField(const unsigned char *bytes, int firstBit, int width, int isSigned) {
    if (!bytes || firstBit < 0 || firstBit > 31 || width < 1 || width > 32)
        return 0;
    int span = firstBit + width;
    std::uint64_t raw;
    if (span <= 8)
        raw = bytes[0];
    else if (span <= 16)
        raw = GetU16LE(bytes);
    else if (span <= 32)
        raw = GetU32LE(bytes);
    else
        raw = GetU32LE(bytes) | (static_cast<std::uint64_t>(GetU32LE(bytes + 4)) << 32);
    // For the byte 0xB0, firstBit 4 and width 4 give the mask 0xF and the field 0xB. When signed,
    // its top bit is set, so the bits above are filled in: 0xFFFFFFFB, or -5. The mask is made in
    // 64 bits because a 32-bit 1 cannot be shifted by 32.
    std::uint64_t mask = (std::uint64_t{1} << width) - 1;
    auto field = static_cast<std::uint32_t>((raw >> firstBit) & mask);
    if (isSigned && width < 32 && (field >> (width - 1)) & 1u)
        field |= ~static_cast<std::uint32_t>(mask);
    return field;
}

double BytesToDouble(int offset, const unsigned char *bytes) {
    std::uint64_t bits =
        GetU32LE(bytes + offset) | (static_cast<std::uint64_t>(GetU32LE(bytes + offset + 4)) << 32);
    double result;
    // Copies the bit pattern; a plain cast would convert the integer's value instead.
    std::memcpy(&result, &bits, sizeof result);
    return result;
}

double BytesToFloat(int offset, const unsigned char *bytes) {
    std::uint32_t bits = GetU32LE(bytes + offset);
    float result;
    std::memcpy(&result, &bits, sizeof result);
    return result;
}

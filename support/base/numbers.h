// Reading and formatting the integers of the command language and of every command, and reading
// bit fields and floating-point values out of target byte buffers.
#pragma once

#include <cstdint>

// Reads a 32-bit integer: leading white space, an optional sign ('-' or '+', white space may
// follow it), then a radix prefix ("0x"/"0X" and '#' hexadecimal, "0b"/"0B" binary, "0m"/"0M"
// hexadecimal with bit 31 set, a leading '0' octal, else decimal) and digits. The magnitude is
// unsigned 32-bit; a larger number has overflowed and reads as -1.
//
// With end given: *value receives the number, *end where scanning stopped (the start of the text
// when no digit was read, so "", "-", "0x" and "abc" read as 0 with *end == text); the return is 0
// after an overflow, else 1. Without end: only white space may follow the number, else the return
// is 0 and *value is not written; the return is 0 after an overflow.
int ParseNumber(const char *text, std::int32_t *value, const char **end = nullptr);

// Formats a 32-bit value into buffer and returns the number of characters written (without the
// NUL). sizeCode 0..3 stands for 1, 2, 4 and 8 bytes; format 0 hexadecimal ("0x" prefix), 1 signed
// decimal, 2 unsigned decimal, 3 octal ("0" prefix), 4 character, 5 binary. The field width comes
// from the size and format; a value never takes more than the width (only its lowest digits are
// written), and with pad 1 it is padded to the width ('0', or a blank for formats 1 and 2). The
// buffer holds 65 bytes for any request. An unknown size code or format writes the empty text.
int FormatNumber(std::uint32_t value, int sizeCode, int format, char *buffer, int pad);

// The decimal number at the start of the text's first word ("12ab" gives 12); -1 for no text, no
// word, or a word that does not start with a decimal digit. Numbers beyond the int range give its
// largest value.
int ParseDecimal(const char *text);

// The value of a hexadecimal digit of either case, or -1 for any other character.
constexpr int HexDigitValue(int c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// 1 when the text starts with '#' or "0x" (lower-case x), else 0 (also for no text).
int IsHexPrefix(const char *text);

// The width bits that start at bit firstBit (bit 0 is the least significant bit of bytes[0]) of
// the bytes taken as a little-endian number, shifted down to bit 0, and sign-extended when isSigned
// is non-zero and the field's top bit is set. firstBit is 0..31 and width 1..32 (other values give
// 0). Reads 1, 2 or 4 bytes as firstBit + width needs, and 8 bytes when that is above 32.
std::uint32_t ExtractBitField(const unsigned char *bytes, int firstBit, int width, int isSigned);

// The 8 bytes at bytes + offset as a little-endian IEEE double.
double BytesToDouble(int offset, const unsigned char *bytes);
// The 4 bytes at bytes + offset as a little-endian IEEE float.
double BytesToFloat(int offset, const unsigned char *bytes);

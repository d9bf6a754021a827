/*
 * Checks the conversions between numbers and text and the extraction of values from raw bytes.
 * Tables of examples pin down the edge cases, while two generators with fixed seeds compare
 * ParseNumber with strtoull and FormatNumber with snprintf, so a failure can be repeated.
 * ParseNumber is tested in two forms: with an end pointer it reports where the number stopped, and
 * without one the text after the number matters.
 */
#include "support/base/numbers.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

namespace {
// No case in the table expects this value, so finding it afterwards shows that nothing was
// written.
constexpr std::int32_t kUnwritten = 0x5a5a5a5a;
}

TEST(ParseNumberTest, EdgeCases) {
    // With an end pointer the value is written even on failure: -1 on overflow, 0 without digits.
    // The plain form leaves it alone on failure and accepts nothing but blanks after the number,
    // so "12ab" fails there. A value of -1 does not prove an overflow, since "4294967295" gives it
    // with result 1. In "-0m1" the sign is applied before the top bit is set: -1 keeps all its
    // bits, whereas negating 0x80000001 would give 0x7fffffff.
    struct Case {
        const char *text;
        int withEndResult;
        std::int32_t withEndValue;
        int endOffset; // where *end points, from the start of the text
        int plainResult;
        std::int32_t plainValue; // kUnwritten when the value must not be written
    } cases[] = {
        {"  -0x10", 1, -16, 7, 1, -16},
        {"+ 7", 1, 7, 3, 1, 7},
        {"010", 1, 8, 3, 1, 8},
        {"#ff", 1, 255, 3, 1, 255},
        {"0b101", 1, 5, 5, 1, 5},
        {"0m10", 1, static_cast<std::int32_t>(0x80000010u), 4, 1, static_cast<std::int32_t>(0x80000010u)},
        {"4294967295", 1, -1, 10, 1, -1},
        {"4294967296", 0, -1, 10, 0, kUnwritten},
        {"99999999999zz rest", 0, -1, 13, 0,
         kUnwritten}, // letters and digits after an overflow are passed over
        {"12ab", 1, 12, 2, 0, kUnwritten},
        {"", 1, 0, 0, 1, 0},
        {"-", 1, 0, 0, 1, 0},
        {"   ", 1, 0, 0, 1, 0},
        {"0x", 1, 0, 0, 1, 0},
        {"abc", 1, 0, 0, 0, kUnwritten},
        {" 42 \t\n", 1, 42, 3, 1, 42},
        {"0XaB", 1, 0xab, 4, 1, 0xab},
        {"019", 1, 1, 2, 0, kUnwritten}, // 9 is no octal digit
        {"-0m1", 1, static_cast<std::int32_t>(0xffffffffu), 4, 1, -1},
        {"0", 1, 0, 1, 1, 0},
        // plain decimals around the nine digits read at once, and past them
        {"3", 1, 3, 1, 1, 3},
        {"999999999", 1, 999999999, 9, 1, 999999999},
        {"999999999 ", 1, 999999999, 9, 1, 999999999},
        {"1234567890", 1, 1234567890, 10, 1, 1234567890},
        {"4294967297", 0, -1, 10, 0, kUnwritten},
        {"12345678901", 0, -1, 11, 0, kUnwritten},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        std::int32_t value = kUnwritten;
        const char *end = nullptr;
        EXPECT_EQ(ParseNumber(c.text, &value, &end), c.withEndResult);
        EXPECT_EQ(value, c.withEndValue);
        EXPECT_EQ(end - c.text, c.endOffset);

        // Reset, or the value written by the first form would hide whether the second wrote one.
        value = kUnwritten;
        EXPECT_EQ(ParseNumber(c.text, &value), c.plainResult);
        EXPECT_EQ(value, c.plainValue);
    }
    std::int32_t value = kUnwritten;
    EXPECT_EQ(ParseNumber(nullptr, &value), 0);
    EXPECT_EQ(value, kUnwritten);
}

TEST(ParseNumberTest, AgreesWithStrtoulOnGeneratedNumbers) {
    std::mt19937 random(1234);
    struct Radix {
        const char *prefix;
        const char *alphabet;
        int base;
    } radixes[] = {{"0", "01234567", 8}, {"", "0123456789", 10}, {"0x", "0123456789abcdefABCDEF", 16}};
    for (const Radix &radix : radixes) {
        std::string alphabet = radix.alphabet;
        for (int i = 0; i < 2000; ++i) {
            std::string digits;
            // Up to 13 digits reach both sides of the 32-bit limit, yet even 13 hexadecimal digits
            // are only 52 bits, so strtoull itself does not overflow.
            int length = 1 + static_cast<int>(random() % 13);
            for (int k = 0; k < length; ++k)
                digits += alphabet[random() % alphabet.size()];
            if (radix.base == 10 && digits[0] == '0')
                digits[0] = '1'; // a leading 0 would make it octal
            bool negative = random() % 4 == 0;
            std::string text = (negative ? "-" : "") + std::string(radix.prefix) + digits;
            SCOPED_TRACE(text);

            // Gets the bare digits and an explicit base; prefix and sign are left to ParseNumber.
            unsigned long long expected = std::strtoull(digits.c_str(), nullptr, radix.base);
            std::int32_t value = kUnwritten;
            const char *end = nullptr;
            int result = ParseNumber(text.c_str(), &value, &end);
            EXPECT_EQ(end, text.c_str() + text.size());
            // The limit applies to the digits before the sign, so "-4294967295" still succeeds and
            // gives 1.
            if (expected > 0xFFFFFFFFull) {
                EXPECT_EQ(result, 0);
                EXPECT_EQ(value, -1);
            } else {
                auto magnitude = static_cast<std::uint32_t>(expected);
                EXPECT_EQ(result, 1);
                // Negated as unsigned, where wrapping is defined: "-5" is expected as 0xFFFFFFFB.
                EXPECT_EQ(static_cast<std::uint32_t>(value), negative ? 0u - magnitude : magnitude);
            }
        }
    }
}

TEST(FormatNumberTest, Examples) {
    // Size codes 0 to 3 stand for 1, 2, 4 and 8 bytes. Formats 0 to 5 are hexadecimal, signed,
    // unsigned, octal, character and binary. Digits beyond the field are cut from the left, so
    // 0x1234 as one byte gives "0x34", and -1000 in a field of four loses its sign. An unknown
    // size or format gives an empty text and length 0.
    struct Case {
        std::uint32_t value;
        int sizeCode, format, pad;
        const char *expected;
    } cases[] = {
        {255, 0, 0, 1, "0xff"},
        {0x1234, 0, 0, 0, "0x34"},
        {static_cast<std::uint32_t>(-5), 0, 1, 1, "  -5"},
        {static_cast<std::uint32_t>(-5), 0, 1, 0, "-5"},
        {0, 2, 3, 0, "00"},
        {5, 0, 5, 1, "00000101"},
        {65, 0, 4, 0, "A"},
        {7, 0, 4, 0, "."},
        {0x80000000u, 3, 5, 1, "0000000000000000000000000000000010000000000000000000000000000000"},
        {0xdeadbeefu, 3, 0, 1, "0x00000000deadbeef"},
        {static_cast<std::uint32_t>(-1000), 0, 1, 1, "1000"}, // the sign is a digit beyond the width
        {0x7f, 2, 4, 1, "."},
        {1, 9, 0, 1, ""}, // no such size
        {1, 0, 6, 1, ""}, // no such format
    };
    for (const Case &c : cases) {
        // The longest result is 64 binary digits, plus the terminating zero.
        char buffer[65];
        int length = FormatNumber(c.value, c.sizeCode, c.format, buffer, c.pad);
        EXPECT_STREQ(buffer, c.expected) << c.value << " " << c.sizeCode << " " << c.format << " " << c.pad;
        EXPECT_EQ(length, static_cast<int>(std::string(c.expected).size()));
    }
}

TEST(FormatNumberTest, AgreesWithPrintfForValuesThatFitTheField) {
    // One row per format, one column per size, each wide enough for the longest value: "-128"
    // needs 4 places, "-32768" needs 6. The prefixes "0x" and "0" are not counted.
    constexpr int kWidth[4][4] = {{2, 4, 8, 16}, {4, 6, 11, 20}, {3, 5, 10, 20}, {3, 6, 11, 22}};
    std::mt19937 random(99);
    for (int i = 0; i < 3000; ++i) {
        auto word = static_cast<std::uint32_t>(random());
        for (int sizeCode = 0; sizeCode < 4; ++sizeCode) {
            for (int format = 0; format < 4; ++format) {
                for (int pad = 0; pad < 2; ++pad) {
                    // Keep the value within the field's size, as a value of that size would be.
                    std::uint32_t value = word;
                    // FormatNumber cuts what exceeds the field but snprintf does not, so larger
                    // values would differ. The signed format needs sign extension: the byte 0xFB
                    // must arrive as -5, not 251.
                    if (sizeCode == 0)
                        value = format == 1 ? static_cast<std::uint32_t>(static_cast<std::int8_t>(word))
                                            : word & 0xFF;
                    if (sizeCode == 1)
                        value = format == 1 ? static_cast<std::uint32_t>(static_cast<std::int16_t>(word))
                                            : word & 0xFFFF;
                    // Width 0 makes snprintf print without padding.
                    int w = pad ? kWidth[format][sizeCode] : 0;
                    char expected[80];
                    switch (format) {
                    case 0:
                        std::snprintf(expected, sizeof expected, "0x%0*x", w, value);
                        break;
                    case 1:
                        std::snprintf(expected, sizeof expected, "%*d", w, static_cast<std::int32_t>(value));
                        break;
                    case 2:
                        std::snprintf(expected, sizeof expected, "%*u", w, value);
                        break;
                    default:
                        std::snprintf(expected, sizeof expected, "0%0*o", w, value);
                        break;
                    }
                    char buffer[65];
                    FormatNumber(value, sizeCode, format, buffer, pad);
                    // ASSERT ends the test at the first difference instead of reporting thousands.
                    ASSERT_STREQ(buffer, expected) << value << " " << sizeCode << " " << format << " " << pad;
                }
            }
        }
    }
}

TEST(ParseDecimalTest, LeadingDigitsOfTheFirstWord) {
    // A leading zero does not mean octal here, and a sign is not accepted, so "-3" gives -1 like
    // any text without a leading digit. Too large a number stops at INT_MAX.
    struct Case {
        const char *text;
        int expected;
    } cases[] = {
        {"12ab", 12}, {"  42 x", 42}, {"\t7", 7}, {"007", 7},    {"x1", -1},
        {"", -1},     {"   ", -1},    {"-3", -1}, {nullptr, -1}, {"99999999999", INT_MAX},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ParseDecimal(c.text), c.expected) << (c.text ? c.text : "(none)");
}

TEST(IsHexPrefixTest, HashOrLowerCaseZeroX) {
    // Stricter than ParseNumber, which also takes "0X". No digit has to follow the prefix.
    struct Case {
        const char *text;
        int expected;
    } cases[] = {{"#1", 1}, {"0x1", 1}, {"0x", 1}, {"0X1", 0}, {"1", 0}, {"0", 0}, {"", 0}, {nullptr, 0}};
    for (const Case &c : cases)
        EXPECT_EQ(IsHexPrefix(c.text), c.expected) << (c.text ? c.text : "(none)");
}

TEST(ExtractBitFieldTest, FieldsOfLittleEndianBytes) {
    // Read as little-endian words these are 0x123401F0 and 0x9ABC5678. Bits 4 to 8 are 0x1F, which
    // is 31 unsigned; as a signed field its top bit is set, so it extends to 0xFFFFFFFF. Starting
    // at bit 31 with width 32, a field ends at bit 62, still within the eight bytes.
    const unsigned char bytes[8] = {0xF0, 0x01, 0x34, 0x12, 0x78, 0x56, 0xBC, 0x9A};
    struct Case {
        int firstBit, width, isSigned;
        std::uint32_t expected;
    } cases[] = {
        {4, 5, 0, 31},
        {4, 5, 1, 0xFFFFFFFFu},
        {0, 8, 0, 0xF0},
        {0, 8, 1, 0xFFFFFFF0u},
        {0, 16, 0, 0x01F0},
        {8, 16, 0, 0x3401},
        {0, 32, 1, 0x123401F0},
        {31, 1, 1, 0},    // bit 31 of 0x123401F0
        {28, 8, 0, 0x81}, // reaches into the fifth byte: 0x78 << 4 | 0x1
        {28, 32, 0, 0xABC56781u},
        {0, 0, 0, 0}, // bad widths and first bits give 0
        {0, 33, 0, 0},
        {32, 1, 0, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ExtractBitField(bytes, c.firstBit, c.width, c.isSigned), c.expected)
            << c.firstBit << " " << c.width << " " << c.isSigned;
}

TEST(BytesToFloatingTest, LittleEndianAtAnOffset) {
    // 1.5 as a double is 0x3FF8000000000000, as a float 0x3FC00000.
    const unsigned char bytes[] = {0xEE, 0, 0, 0, 0, 0, 0, 0xF8, 0x3F, 0, 0, 0xC0, 0xBF};
    // The leading 0xEE puts the double at offset 1, so it is not aligned and a wrong offset would
    // show. Both values are exact in binary, so plain equality works.
    EXPECT_EQ(BytesToDouble(1, bytes), 1.5);
    EXPECT_EQ(BytesToFloat(9, bytes), -1.5);
}

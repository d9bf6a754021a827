/*
 * Checks the assembler by giving short sources to Assemble and comparing bytes, symbols and exact
 * error texts, then the hex and binary renderings. The sources are strings in the tests, so no
 * file is read, and each one is assembled on its own with nothing carried over.
 */
#include "qasm.h"

#include <gtest/gtest.h>

namespace {

// Gives the bytes in address order and drops the addresses, so a gap between two origins does not
// show.
std::vector<std::uint8_t> Bytes(const qasm::Result &r) {
    std::vector<std::uint8_t> out;
    for (const auto &[address, byte] : r.image.bytes)
        out.push_back(byte);
    return out;
}

TEST(Qasm, MinimalEncodings) {
    struct Case {
        const char *source;
        std::vector<std::uint8_t> bytes;
    };
    // The small numbers sit at the borders of a nibble: 15 fits in one byte and 16 needs a pfix,
    // while -16 takes nfix 0 and -17 takes nfix 1. In the last case k depends on labels behind the
    // ldc that uses it, so it starts as 0 and grows the ldc to two bytes once it becomes 17.
    const Case cases[] = {
        {"ldc 16", {0x21, 0x40}},
        {"ldc -1", {0x60, 0x4F}},
        {"ldc 15", {0x4F}},
        {"ldc -16", {0x60, 0x40}},
        {"ldc -17", {0x61, 0x4F}},
        {"ldc 0x12345678", {0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x48}},
        {"ldc 0x80000000", {0x27, 0x2F, 0x2F, 0x2F, 0x2F, 0x2F, 0x6F, 0x40}},
        {"opr -132", {0x68, 0xFC}},
        {"ldprodid", {0x68, 0xFC}},
        {"ajw -3", {0x60, 0xBD}},
        {"add", {0xF5}},
        {"tret", {0x60, 0xFB}},
        {"opr 5012", {0x21, 0x23, 0x29, 0xF4}},
        {"pfix 1\npfix 2\nldc 3", {0x21, 0x22, 0x43}},
        {"l: j l", {0x60, 0x0E}},
        {"j n\nn:", {0x00}},
        {".byte 1, 2\n.word 0x11223344\n.ascii \"a;b\" ; comment\n.asciz \"\\n\"",
         {1, 2, 0x44, 0x33, 0x22, 0x11, 'a', ';', 'b', '\n', 0}},
        {".equ k, e - s\nldc k\ns: .space 17\ne:", {0x21, 0x41, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.source);
        qasm::Result r = qasm::Assemble(c.source);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(Bytes(r), c.bytes);
    }
}

TEST(Qasm, ForwardTargetsGrowUntilStable) {
    // The jump over 300 bytes needs a prefix; the label behind it moves with it.
    qasm::Result r = qasm::Assemble("start: cj over\n.space 300\nover: ldc over - start");
    ASSERT_TRUE(r.ok) << r.error;
    // The cj grows from one byte to three, so over is 3 + 300 = 303. Its operand counts from
    // behind the cj and stays 303 - 3 = 300, or 0x12C.
    EXPECT_EQ(r.image.symbols["over"], 303u);
    EXPECT_EQ(r.image.bytes[0], 0x21); // pfix 1
    EXPECT_EQ(r.image.bytes[1], 0x22); // pfix 2
    EXPECT_EQ(r.image.bytes[2], 0xAC); // cj 0x12C
}

TEST(Qasm, Errors) {
    struct Case {
        const char *source;
        const char *error;
    };
    // Two labels at the same address are refused too: the name counts, not the value. The missing
    // name is reported by the emitting walk, after the layout has settled.
    const Case cases[] = {
        {"ldc", "line 1: 'ldc' takes 1 operand"},
        {"\nfoo 1", "line 2: unknown mnemonic 'foo'"},
        {"add 1", "line 1: 'add' takes no operand"},
        {"ldc missing", "line 1: undefined name 'missing'"},
        {".ascii abc", "line 1: a quoted text is expected"},
        {"pfix 16", "line 1: a prefix byte takes a nibble (0 to 15)"},
        {".bogus", "line 1: unknown directive '.bogus'"},
        {"x: add\nx: add", "line 2: 'x' is defined twice"},
        {"x:\nx:", "line 2: 'x' is defined twice"},
        {".equ a, 1\n.equ a, 2\nldc a", "line 2: 'a' is defined twice"},
        {"a: add\n.equ a, 1", "line 2: 'a' is defined twice"},
    };
    for (const Case &c : cases) {
        qasm::Result r = qasm::Assemble(c.source);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, c.error);
    }
}

TEST(Qasm, BootJumpsAndHexText) {
    qasm::Result r = qasm::Assemble(".org 0x7FFFF000\nstart: ldc 1\n.boot start");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.image.bytes.at(0x7FFFFFFEu), 0x65);
    EXPECT_EQ(r.image.bytes.at(0x7FFFFFFFu), 0x04);
    // The newline right behind the single byte shows that the gap before the boot jumps ends the
    // line.
    EXPECT_EQ(qasm::HexText(r.image).substr(0, 12), "7FFFF000 41\n");
}

TEST(Qasm, BinaryImageIsPlacedWhereTheLoaderPutsIt) {
    qasm::Options options;
    options.binary = true;
    qasm::Result r = qasm::Assemble(".org 0x7FFF0000\nstart: ldc start\n.boot start", options);
    ASSERT_TRUE(r.ok) << r.error;
    std::uint32_t n = static_cast<std::uint32_t>(r.image.bytes.size());
    // The .org address and .boot add nothing here, so n is the eight bytes of the ldc and the load
    // address is 0x7FFFFF74 + 40 = 0x7FFFFF9C.
    EXPECT_EQ(r.image.loadAddress, ((0x7FFFFFFFu - 92 - 40 - n + 1) & ~3u) + 40);
    EXPECT_EQ(r.image.symbols["start"], r.image.loadAddress);
    std::string image = qasm::BinaryImage(r.image);
    EXPECT_EQ(image[0], '\0');
    EXPECT_EQ(image.size(), n + 1);
}

} // namespace

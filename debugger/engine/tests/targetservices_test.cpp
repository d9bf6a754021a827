/*
 * Exercises the TargetServices calls against a CoreDumpSpace that the fixture fills by hand with
 * one segment, a few bytes and a register. Tests read back those bytes or poke more, and check
 * both the 1 or 0 answer and the value delivered.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "debugger/engine/coredump.h"
#include "debugger/engine/tests/testfrontend.h"

namespace {

class TargetServicesTest : public testing::Test {
  protected:
    void SetUp() override {
        space.DefineMemorySegment("ram", 0x80000000, 0x400, "RAM");
        // Little-endian words 1, 0x12345678 and 0x7FFFFFFF; the middle one lies at 0x80000014.
        const unsigned char bytes[12] = {1, 0, 0, 0, 0x78, 0x56, 0x34, 0x12, 0xFF, 0xFF, 0xFF, 0x7F};
        space.PokeBytes(0x80000010, sizeof bytes, bytes, 0);
        const char text[] = "hello world";
        // sizeof counts the terminating zero, which ReadString needs to find the end.
        space.PokeBytes(0x80000040, sizeof text, reinterpret_cast<const unsigned char *>(text), 0);
        space.DefineRegister("areg", 0, 4, RegisterDef::kCpu, nullptr, nullptr);
    }
    TargetServices &services() { return space.services->targetServices; }

    // Declared before the space so that it is constructed first and destroyed last.
    TestFrontEnd frontEnd;
    CoreDumpSpace space;
};

TEST_F(TargetServicesTest, WordsComeBackInHostOrder) {
    std::uint32_t words[3] = {};
    EXPECT_EQ(services().ReadWords(0x80000010, 3, words), 1);
    EXPECT_EQ(words[0], 1u);
    EXPECT_EQ(words[1], 0x12345678u);
    EXPECT_EQ(words[2], 0x7FFFFFFFu);
    std::uint32_t one = 0;
    EXPECT_EQ(services().ReadWord(0x80000014, &one, 0), 1);
    EXPECT_EQ(one, 0x12345678u);
    EXPECT_EQ(services().WriteWord(0x80000014, 0xDEADBEEF, 0), 1);
    // Peeks at the space directly, so the write is not confirmed by the services' own read.
    EXPECT_EQ(space.PeekWord(0x80000014, 0), 0xDEADBEEFu);
}

TEST_F(TargetServicesTest, StringsEndAtTheirZeroAndAreCutAt255) {
    std::string text;
    EXPECT_EQ(services().ReadString(0x80000040, &text), 1);
    EXPECT_EQ(text, "hello world");
    std::string longer(300, 'y');
    // The extra byte stores the terminator; the cut to 255 still answers 1.
    space.PokeBytes(0x80000100, static_cast<std::uint32_t>(longer.size() + 1),
                    reinterpret_cast<const unsigned char *>(longer.c_str()), 0);
    EXPECT_EQ(services().ReadString(0x80000100, &text), 1);
    EXPECT_EQ(text, std::string(255, 'y'));
}

TEST_F(TargetServicesTest, PeripheralBytesAreSignExtended) {
    const unsigned char byte = 0x80;
    space.PokeBytes(0x80000080, 1, &byte, 0);
    std::uint32_t value = 0;
    EXPECT_EQ(services().ReadPeripheral(0x80000080, 1, &value), 1);
    EXPECT_EQ(value, 0xFFFFFF80u);
    // The neighbouring byte was never written and reads as zero, so the halfword is 0x0080 with
    // its sign bit clear.
    EXPECT_EQ(services().ReadPeripheral(0x80000080, 2, &value), 1);
    EXPECT_EQ(value, 0x80u);
}

TEST_F(TargetServicesTest, FailuresAnswerZeroWithoutRaising) {
    std::uint32_t value = 0;
    std::uint32_t words[2];
    EXPECT_EQ(services().ReadWord(0x90000000, &value, 0), 0);
    EXPECT_EQ(services().WriteWord(0x90000000, 1, 0), 0);
    EXPECT_EQ(services().ReadPeripheral(0x90000000, 1, &value), 0);
    // The segment ends at 0x80000400: the first word fits, the second does not, and the whole read
    // fails.
    EXPECT_EQ(services().ReadWords(0x800003FC, 2, words), 0);
    std::string text;
    EXPECT_EQ(services().ReadString(0x90000000, &text), 0);
    EXPECT_EQ(services().SetRegister("nothere", 1), 0);
    EXPECT_EQ(services().GetRegister("nothere", &value), 0);
    EXPECT_EQ(services().LookupSymbol("main", &value), 0);
    EXPECT_EQ(services().DescribeTask(nullptr), "");

    // A defined register succeeds, so the zeros above come from the unknown name.
    EXPECT_EQ(services().SetRegister("areg", 5), 1);
    EXPECT_EQ(services().GetRegister("areg", &value), 1);
    EXPECT_EQ(value, 5u);
}

TEST_F(TargetServicesTest, PrintfHasNoFixedBuffer) {
    // 3000 characters plus "-42" and the newline must all arrive.
    std::string wide(3000, 'x');
    services().Printf("%s-%d\n", wide.c_str(), 42);
    EXPECT_EQ(frontEnd.written, wide + "-42\n");
}

} // namespace

/*
 * Evaluates C expressions over the globals of a small program and checks the object or value that
 * comes out. SetUp loads the program into a fresh core dump and plants known words in its memory.
 * Denotes turns the result of parsing and evaluating into a line of text, which lets one table
 * cover objects, computed values and errors. The other tests call EvaluateAddress and
 * EvaluateInteger directly, or assign through an expression and read memory back with peek.
 */
#include "debugger/values/evaluate.h"

#include <gtest/gtest.h>

#include <string>

#include "debugger/engine/addressspace.h"
#include "debugger/engine/output.h"
#include "debugger/engine/spacetable.h"
#include "debugger/engine/tests/testfrontend.h"
#include "debugger/symbols/program.h"
#include "debugger/symbols/symbols.h"
#include "debugger/values/task.h"
#include "support/base/byteorder.h"
#include "support/base/exceptions.h"
#include "support/base/searchpath.h"

namespace {

// values.dbg on a C2 core dump: globals of each kind of type in .data from 0x80000100.
class EvaluateTest : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        InstallSymbols();
        InstallValues();
    }
    void SetUp() override {
        // The directory list outlives a test, so it is emptied before the fixture directory is
        // added; otherwise it would grow with each test.
        ClearSearchDirectories();
        AddSearchDirectoryPath(VALUES_FIXTURES);
        frontEnd.Ok("include " QP44_RUN_CFG);
        // The words give pr the members a = 1 and b = 2, point pp (at 0x800001a0) to pr, fill the
        // bit fields of bf with 0xabed and set obj.m to 7. The expected results below depend on
        // them.
        frontEnd.Ok("core\nprocessor qp44c2\nmemory ram 0x80000000 0x10000 RAM\nprogram -new values.dbg\n"
                    "modify 0x80000110 1\nmodify 0x80000114 2\nmodify 0x800001a0 0x80000110\n"
                    "modify 0x80000160 0xabed\nmodify 0x80000168 7\nmodify 0x8000016c 8");
        scope.program = Programs().Find(0);
    }
    // Tasks and programs sit in tables outside the fixture, and SetUp looks up program 0, so
    // entries must not survive into the next test.
    void TearDown() override {
        Tasks().DeleteAll();
        Programs().DeleteAll();
    }

    // What the expression denotes: "object <type kind> <address> <bit offset>" or
    // "value <kind> <value>", or "error <code> <text>".
    std::string Denotes(const char *text) {
        std::string out;
        int failed = GuardedRegion([&] {
            ExpressionNode node;
            ParseExpression(scope, text, &node);
            ValueReader reader = ScopeReader(scope);
            NodeValue result;
            // A nonzero return means the result is an object with a type and a place; zero means a
            // computed value. Values are printed as signed, so the address 0x80000110 appears as
            // -2147483376.
            if (EvaluateNode(reader, node, &result))
                out = "object " + std::to_string(result.type.kind) + " " + FormatHex32(result.address) + " " +
                      std::to_string(result.bitOffset);
            else
                out = "value " + std::to_string(result.value.kind) + " " +
                      std::to_string(static_cast<std::int32_t>(result.value.value));
        });
        return failed ? "error " + std::to_string(DebugErrorCode()) + " " + DebugErrorText() : out;
    }

    TestFrontEnd frontEnd;
    ExpressionScope scope;
};

TEST_F(EvaluateTest, NodesDenoteObjectsOrComputedValues) {
    // Offsets follow the element size: arr starts at 0x80000118, so arr[2] lies 2 * 4 bytes on at
    // 0x80000120, while pp[1] steps over one 8-byte struct from 0x80000110. Subtracting pointers
    // divides again, so 8 bytes between &arr[2] and &arr[0] give 2. A slice denotes an array
    // object that begins at its lower bound.
    const struct {
        const char *text;
        const char *expected;
    } cases[] = {
        {"i", "object 10 0x80000100 0"}, // int is an alias, resolved only where a rule asks
        {"pr.b", "object 10 0x80000114 0"},
        {"bf.mid", "object 0 0x80000160 3"}, // a bit field: the int sized to 5 bits
        {"bf.hi", "object 1 0x80000161 0"},
        {"obj.m", "object 10 0x80000168 0"},     // a member of the base class
        {"obj.count", "object 10 0x800001f4 0"}, // a static member through the symbols
        {"arr[2]", "object 10 0x80000120 0"},
        {"arr[1..2]", "object 4 0x8000011c 0"},
        {"pp[1]", "object 5 0x80000118 0"},
        {"*pp", "object 5 0x80000110 0"},
        {"pp->b", "object 10 0x80000114 0"},
        {"main", "object 6 0x80000000 0"},
        {"&pr", "value 7 -2147483376"},
        {"pp + 1", "value 7 -2147483368"},
        {"&arr[2] - &arr[0]", "value 0 2"},
        {"3 * 4", "value 0 12"},
        {"&(1)", "error 7 not a variable  can't takes its address"},
        {"pr.zz", "error 10 invalid type expression not a struct field"},
        {"i.a", "error 10 invalid type expression not an struct/union/class"},
        {"*i", "error 10 invalid type expression not a pointer type"},
        {"i[0]", "error 10 invalid type expression not an array/pointer type"},
        {"pp * 2", "error 10 invalid type expression not supported on pointer/array types"},
        {"self.self.v", "object 10 0x8000017c 0"}, // finding members never reads the loop
    };
    for (const auto &c : cases)
        EXPECT_EQ(Denotes(c.text), c.expected) << c.text;
}

TEST_F(EvaluateTest, EvaluateAddressGivesAddressSizeAndDefinition) {
    std::uint32_t address = 0, size = 0;
    DebugType type;
    ScopePath position;
    bool hasPosition = false;
    ASSERT_EQ(GuardedRegion(
                  [&] { EvaluateAddress(scope, "prs", &address, &type, &size, &position, &hasPosition); }),
              0);
    EXPECT_EQ(address, 0x8000014cu);
    EXPECT_EQ(size, 16u);
    EXPECT_TRUE(hasPosition);
    EXPECT_EQ(position.Format(), "<values.c 10 0>");
    ASSERT_EQ(GuardedRegion(
                  [&] { EvaluateAddress(scope, "bf.lo", &address, &type, &size, &position, &hasPosition); }),
              0);
    EXPECT_EQ(size, 1u); // 3 bits
    // An object without a size still evaluates without error and reports 0.
    ASSERT_EQ(GuardedRegion([&] {
                  EvaluateAddress(scope, "nothing", &address, &type, &size, &position, &hasPosition);
              }),
              0);
    EXPECT_EQ(size, 0u);
    // A computed pointer supplies its value as the address. It has no definition, so hasPosition
    // must come back false although the first call set it to true.
    ASSERT_EQ(GuardedRegion(
                  [&] { EvaluateAddress(scope, "&pr.b", &address, &type, &size, &position, &hasPosition); }),
              0);
    EXPECT_EQ(address, 0x80000114u);
    EXPECT_EQ(size, 4u);
    EXPECT_FALSE(hasPosition);
}

TEST_F(EvaluateTest, EvaluateIntegerReadsObjects) {
    std::int32_t value = 0;
    ASSERT_EQ(GuardedRegion([&] { value = EvaluateInteger(scope, "pr.a + pr.b * 10"); }), 0);
    EXPECT_EQ(value, 21);
    // The low byte of 0xabed is 0xed, binary 11101101. Bits 3 to 7 are 11101, which is 29 unsigned
    // and -3 once the sign of the 5-bit field is extended.
    ASSERT_EQ(GuardedRegion([&] { value = EvaluateInteger(scope, "bf.mid"); }), 0);
    EXPECT_EQ(value, -3);
    ASSERT_EQ(GuardedRegion([&] { value = EvaluateInteger(scope, "pp"); }), 0);
    EXPECT_EQ(static_cast<std::uint32_t>(value), 0x80000110u);
    // A pointer is accepted as an integer above, but a whole struct is refused.
    EXPECT_NE(GuardedRegion([&] { EvaluateInteger(scope, "pr"); }), 0);
    EXPECT_EQ(DebugErrorText(), "invalid type expression not an integer type");
}

TEST_F(EvaluateTest, AssignmentWritesLeastSignificantByteFirst) {
    // us is the upper half of the word at 0x80000104, so its bytes 34 12 read back as 0x12340000.
    // Writing c then changes the lowest byte alone and must leave that half intact.
    EXPECT_EQ(Denotes("us = 0x1234"), "object 10 0x80000106 0");
    EXPECT_EQ(frontEnd.Ok("peek 0x80000104"), "0x12340000\n");
    EXPECT_EQ(Denotes("c = 0x41"), "object 10 0x80000104 0");
    EXPECT_EQ(frontEnd.Ok("peek 0x80000104"), "0x12340041\n");
    // The print below relies on i being -2 here: the left operand gives -2, the assignment gives
    // 9, and the sum is 7. A stale copy of i on the right would give -4.
    EXPECT_EQ(Denotes("i = -2"), "object 10 0x80000100 0");
    EXPECT_EQ(frontEnd.Ok("peek 0x80000100"), "0xfffffffe\n");
    EXPECT_EQ(Denotes("pp = 0x80000118"), "object 7 0x800001a0 0");
    // A read after a write in one expression sees the new value, not the reader's copy.
    EXPECT_EQ(frontEnd.Ok("print \"(i + 0) + (i = 9)\""), "7\n");
    // A bit field is refused for its width and d for its kind of type, hence two different
    // messages.
    EXPECT_EQ(Denotes("bf.lo = 1"),
              "error 10 invalid type expression assignment only supported on 1,2 and 4 byte integer types");
    EXPECT_EQ(
        Denotes("d = 1"),
        "error 10 invalid type expression assignment only supported on integer, enum and pointer types");
}

} // namespace

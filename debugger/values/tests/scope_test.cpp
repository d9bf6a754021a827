#include <gtest/gtest.h>

#include <string>

#include "debugger/engine/addressspace.h"
#include "debugger/engine/debugcontext.h"
#include "debugger/engine/spacetable.h"
#include "debugger/engine/tests/testfrontend.h"
#include "debugger/symbols/program.h"
#include "debugger/symbols/symbols.h"
#include "debugger/values/expression.h"
#include "debugger/values/task.h"
#include "debugger/values/tests/fakes.h"
#include "debugger/values/tests/programfixture.h"
#include "support/base/byteorder.h"
#include "support/base/searchpath.h"

namespace {

// Lookups in the scope of a task stopped in a function of scopes.dbg.
class ScopeTest : public ProgramFixture {
  protected:
    // Makes the context task stopped at iptr with wptr.
    DebugTask *StopAt(std::uint32_t iptr, std::uint32_t wptr = 0x80001000) {
        Tasks().DeleteAll();
        DebugTask *task = Tasks().Append(std::make_unique<DebugTask>(space, new PairTask(iptr, wptr)));
        task->Backtrace();
        frontEnd.spaceTable->context->SetTask(task->taskid);
        return task;
    }

    // The text of a parse in the context's scope: "ident <address>", "number <value>",
    // "type <kind>", "this-member <name>", or the error text.
    std::string Look(const char *text) {
        std::string result;
        ExpressionNode node;
        if (GuardedRegion([&] {
                ExpressionScope scope = ExpressionScope::FromContext();
                ParseExpression(scope, text, &node);
            }) != 0)
            return DebugErrorText();
        switch (node.kind) {
        case ExpressionNode::kIdentifier:
            return FormatHex32(node.address);
        case ExpressionNode::kConstant:
            return std::to_string(node.value);
        case ExpressionNode::kMember:
            return "this->" + node.name + " at " + FormatHex32(node.a->a->address);
        case ExpressionNode::kCast:
            return "cast to kind " + std::to_string(node.type.kind) + (node.scuId < 0 ? " of no unit" : "");
        default:
            return "kind " + std::to_string(node.kind);
        }
    }
};

TEST_F(ScopeTest, AnInnerBlockHidesAnOuterOneAndTheLaterDefinitionWins) {
    StopAt(0x80000014); // the innermost block of main
    EXPECT_EQ(Look("x"), "0x80001010");
    EXPECT_EQ(Look("argc"), "0x80001004");
    StopAt(0x80000010); // the outer block
    EXPECT_EQ(Look("x"), "0x8000100c");
    StopAt(0x80000060); // Stack::push
    EXPECT_EQ(Look("twice"), "0x80001010");
}

TEST_F(ScopeTest, ModuleLevelNamesEnumerationsTypesAndSymbols) {
    StopAt(0x80000014);
    EXPECT_EQ(Look("counter"), "0x80000104");
    EXPECT_EQ(Look("helper"), "0x80000020");
    EXPECT_EQ(Look("::counter"), "0x80000104");
    EXPECT_EQ(Look("red"), "0");
    EXPECT_EQ(Look("green"), "1");
    EXPECT_EQ(Look("(point_t *) 0"), "cast to kind 7");
    EXPECT_EQ(Look("(point_t [2]) 0"), "cast to kind 4");
    EXPECT_EQ(Look("print_b"), "0x80000090"); // a linker symbol of another unit
    EXPECT_EQ(Look("nosuch + 1"), "not a symbol nosuch + 1 in symbol table");
    EXPECT_EQ(Look("::nosuch"), "not a symbol nosuch in symbol table");
}

TEST_F(ScopeTest, TypeNamesWithoutAUnitOfFullInformationInScope) {
    // No position and no task; then a task stopped in util.c, whose minimal information gives it
    // no frame.
    for (std::uint32_t iptr : {0u, 0x80000080u}) {
        if (iptr)
            StopAt(iptr);
        EXPECT_EQ(Look("(int) counter"), "cast to kind 0") << iptr;
        EXPECT_EQ(Look("(unsigned char) 0"), "cast to kind 1") << iptr;
        EXPECT_EQ(Look("(point_t *) 0"), "cast to kind 7") << iptr;
        EXPECT_EQ(Look("(struct point) 0"), "cast to kind 5") << iptr;
        EXPECT_EQ(Look("(enum color) 0"), "cast to kind 3") << iptr;
        EXPECT_EQ(Look("(union u) 0"), "cast to kind 5") << iptr;
        EXPECT_EQ(Look("(struct u) 0"), "not a symbol struct u) 0 in symbol table") << iptr;
        EXPECT_EQ(Look("(nosuch) 0"), "not a symbol nosuch) 0 in symbol table") << iptr;
    }
}

TEST_F(ScopeTest, AMemberOfTheClassReadsThroughThis) {
    StopAt(0x80000060);
    EXPECT_EQ(Look("top"), "this->top at 0x80001004");
    EXPECT_EQ(Look("this"), "0x80001004");
}

TEST_F(ScopeTest, FrameVariablesOutOfScopeOrOptimisedAway) {
    StopAt(0x80000060);
    EXPECT_EQ(Look("gone"), "variable optimised away gone");
    // A position in main while the task runs Stack::push: main's x is on no frame of the task.
    frontEnd.spaceTable->context->SetLocation(
        ScopePath("hello.c", std::vector<std::int32_t>{13}.data(), 1, 0));
    EXPECT_EQ(Look("x"), "variable not in scope x");
}

} // namespace

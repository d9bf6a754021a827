/*
 * Drives the alter command, and one modify command, through a test front end and checks what
 * becomes of a stopped task. SetUp stops a PairTask whose pointers are its saved registers, so a
 * changed register moves the task. The tests then compare those registers, the text of where, the
 * task's location and the number of times the awareness object was handed registers.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "debugger/engine/addressspace.h"
#include "debugger/engine/debugcontext.h"
#include "debugger/engine/spacetable.h"
#include "debugger/engine/tests/testfrontend.h"
#include "debugger/symbols/program.h"
#include "debugger/symbols/symbols.h"
#include "debugger/values/task.h"
#include "debugger/values/tests/fakes.h"
#include "debugger/values/tests/programfixture.h"
#include "support/base/searchpath.h"

namespace {

// A C2 core dump with scopes.dbg and a stopped context task in print_a, called from helper (its
// saved iptr at the workspace, the caller's workspace 16 bytes above), called from main.
class AlterTest : public ProgramFixture {
  protected:
    void SetUp() override {
        ProgramFixture::SetUp();
        // The words are the saved iptrs of the call chain: 0x80000029 at print_a's workspace leads
        // into helper, and 0x80000011 sixteen bytes higher leads into main.
        frontEnd.Ok("modify 0x80001000 0x80000029\nmodify 0x80001010 0x80000011");
        auto *awareness = new RecordingAwareness;
        awareness->updates = &updates;
        space->SetKernelAwareness("recording", awareness);
        task = Tasks().Append(std::make_unique<DebugTask>(space, new PairTask(0x80000044, 0x80001000)));
        task->Backtrace();
        task->SetStopped("test");
        space->stoppingTask = task;
    }
    // The name must be one that the task's register list holds, since the result of FindRegister
    // is read directly.
    std::uint32_t Saved(const char *name) { return task->kernelTask->FindRegister(name)->value; }

    DebugTask *task = nullptr;
    int updates = 0;
};

TEST_F(AlterTest, ARegisterTakesTheValue) {
    frontEnd.Ok("alter 5 -r areg");
    EXPECT_EQ(Saved("areg"), 5u);
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(frontEnd.Fails("alter 5"),
              "alter error-argument error : value only required for register update");
    EXPECT_EQ(frontEnd.Fails("alter 5 -r nosuch"), "alter error-unknown register nosuch");
    // Both refused commands end before any registers are handed over, so the count stays at one.
    EXPECT_EQ(updates, 1);
}

TEST_F(AlterTest, AFrameGivesIptrAndWptrAndTheTaskIsBacktracedAgain) {
    EXPECT_EQ(frontEnd.Ok("where"), "   2 print_a at <hello.c 31 0> scopes.dbg\n"
                                    "   1 helper at <hello.c 22, 7 0> scopes.dbg\n"
                                    "   0 main at <hello.c 13 0> scopes.dbg\n");
    // Frames are numbered from main as 0, so 1 is helper: iptr becomes the word saved at
    // 0x80001000, wptr becomes 0x80001000 + 16, and both go over in a single update.
    frontEnd.Ok("alter -f 1");
    EXPECT_EQ(Saved("iptr"), 0x80000029u);
    EXPECT_EQ(Saved("wptr"), 0x80001010u);
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(frontEnd.Ok("where"), "   1 helper at <hello.c 22, 7 0> scopes.dbg\n"
                                    "   0 main at <hello.c 13 0> scopes.dbg\n");
    EXPECT_EQ(frontEnd.Fails("alter -f 9"), "alter error-unknown frame 9");
}

TEST_F(AlterTest, AStatementGivesItsFirstAddress) {
    frontEnd.Ok("alter -s <hello.c 12 0>");
    EXPECT_EQ(Saved("iptr"), 0x80000008u);
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(task->LocationText(), "<hello.c 12 0>");
}

TEST_F(AlterTest, MissingPointersAndRunningTasksAreRefused) {
    task->kernelTask->registers = {{"areg", 0}};
    // With both pointers missing the error names iptr; once iptr is present it names wptr.
    EXPECT_EQ(frontEnd.Fails("alter -f 0"), "alter error-unknown register iptr");
    task->kernelTask->registers = {{"iptr", 0x80000044}};
    EXPECT_EQ(frontEnd.Fails("alter -f 0"), "alter error-unknown register wptr");
    task->SetExecuting(0);
    EXPECT_EQ(frontEnd.Fails("alter 1 -r areg"), "alter error-task not stopped can only alter stopped tasks");
    EXPECT_EQ(updates, 0);
}

TEST_F(AlterTest, ModifyingAPointerOfTheStoppedTaskMovesIt) {
    frontEnd.Ok("modify -register iptr 0x80000014");
    EXPECT_EQ(Saved("iptr"), 0x80000014u);
    EXPECT_EQ(task->LocationText(), "<hello.c 14 0>");
}

} // namespace

// Stepping and breakpoints over real code: the generated loop.c fixture loaded into the test target.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "debugger/engine/awareness.h"
#include "debugger/engine/debugcontext.h"
#include "debugger/engine/spacetable.h"
#include "debugger/engine/tests/testfrontend.h"
#include "debugger/exec/events.h"
#include "debugger/exec/exec.h"
#include "debugger/exec/stepping.h"
#include "debugger/exec/tests/testtarget.h"
#include "debugger/symbols/program.h"
#include "debugger/symbols/symbols.h"
#include "debugger/values/task.h"
#include "osaware/rtos.h"
#include "support/base/searchpath.h"
#include "tests/tools/loopprog/loopprog.h"
#include "tests/tools/qasm/qasm.h"

namespace {

class LoopTest : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        InstallSymbols();
        InstallExec();
        SetAwarenessPlugin({CreateRTOSIF, DeleteRTOSIF, ListRTOS});
        labels = new std::map<std::string, std::uint32_t>(loopprog::Build().labels);
    }
    static void TearDownTestSuite() { delete labels; }
    void SetUp() override {
        ClearSearchDirectories();
        AddSearchDirectoryPath(EXEC_FIXTURES);
        frontEnd.Ok("include " QP44_RUN_CFG);
        target = new TestTarget;
        frontEnd.spaceTable->Add(target);
        frontEnd.spaceTable->context->SetSpace(target->spaceid);
        frontEnd.Ok("processor qp44c2\nmemory ram 0x80000000 0x10000 RAM\nload loop.lku\nruntime c2rtl");
        std::uint32_t iptr = 0;
        target->GetRegister("iptr", &iptr);
        target->GetRegister("wptr", &start);
        EXPECT_EQ(iptr, At("main"));
        StopAt(At("main"), start);
    }
    void TearDown() override {
        Tasks().DeleteAll();
        Programs().DeleteAll();
        frontEnd.spaceTable->DeleteAll();
        EXPECT_EQ(Events().First(), nullptr);
    }

    static std::uint32_t At(const char *label) { return labels->at(label); }
    // Puts the processor there and reports the stop; the task afterwards.
    DebugTask *StopAt(std::uint32_t iptr, std::uint32_t wptr) {
        target->MoveTo({iptr, wptr});
        target->Halt("test");
        task = target->stoppingTask;
        EXPECT_NE(task, nullptr);
        return task;
    }
    // The address a step command armed.
    std::uint32_t Armed(const std::string &command) {
        StopAt(task->kernelTask->Iptr(), task->kernelTask->Wptr());
        int id = frontEnd.Result(command);
        std::uint32_t low = Events().Find(id)->low;
        Events().Remove(id);
        return low;
    }
    // Runs a command that starts the target along the script; the notifications it gave.
    std::string Run(const std::string &command, std::vector<TestTarget::Point> points,
                    int *result = nullptr) {
        target->Script(std::move(points));
        frontEnd.notified.clear();
        int id = frontEnd.Result(command);
        if (result)
            *result = id;
        return frontEnd.notified;
    }

    static std::map<std::string, std::uint32_t> *labels;
    TestFrontEnd frontEnd;
    TestTarget *target = nullptr;
    DebugTask *task = nullptr;
    std::uint32_t start = 0; // main's call workspace
};

std::map<std::string, std::uint32_t> *LoopTest::labels = nullptr;

TEST_F(LoopTest, StepsArmWhereTheCodeGoes) {
    const std::uint32_t body = start - 8; // behind main's ajw -2
    StopAt(At("m7"), body);
    EXPECT_EQ(Armed("step"), At("f"));        // into the call
    EXPECT_EQ(Armed("step -o"), At("m8"));    // over it
    EXPECT_EQ(Armed("step -i"), At("f"));     // one instruction into
    EXPECT_EQ(Armed("step -i -o"), At("m8")); // one instruction over
    StopAt(At("m9"), body);
    EXPECT_EQ(Armed("step"), At("m9cj")); // the cj inside the statement: decided there
    StopAt(At("main"), start);
    EXPECT_EQ(Armed("step -i"), At("m5")); // ajw -2 is two bytes
}

TEST_F(LoopTest, AStepIntoFAndAStepOutBackIntoMain) {
    const std::uint32_t body = start - 8;
    StopAt(At("m7"), body);
    // The call saves the return address at the new workspace.
    const std::uint32_t callee = body - 16;
    target->PokeWord(callee, At("m8"), 0);
    EXPECT_EQ(Run("step", {{At("f"), callee}}),
              "task 0 \"unknown\" stopped at <loop.c 13 0> by step completion\n");

    int out = -1;
    EXPECT_EQ(Run("stepout", {{At("f15"), callee - 4}, {At("m8"), body}}, &out),
              "task 0 \"unknown\" stopped at <loop.c 8 0> by step completion\n");
    EXPECT_EQ(target->next, 2u);
    EXPECT_EQ(Events().Find(out), nullptr); // one-shot
    frontEnd.Ok("events -all -remove");
}

TEST_F(LoopTest, StepOverTheLoopStopsOnTheNextStatement) {
    const std::uint32_t body = start - 8;
    StopAt(At("m5"), body);
    std::vector<TestTarget::Point> run = {{At("m5") + 3, body}, {At("spin"), body}};
    for (std::uint32_t k = 100; k > 0; --k) {
        run.push_back({At("spin") + 1, body, 0, k}); // cj with areg = k
        run.push_back({At("spin"), body});
    }
    run.push_back({At("spin") + 1, body, 0, 0});
    run.push_back({At("m6"), body});
    target->setCalls = 0;
    EXPECT_EQ(Run("step -o", run), "task 0 \"unknown\" stopped at <loop.c 6 0> by step completion\n");
    // The decoding follows the jump back through the loop: one re-arm per iteration, at its cj.
    EXPECT_EQ(target->setCalls, 1 + 100 + 1);
    frontEnd.Ok("events -all -remove");
}

TEST_F(LoopTest, BreakpointsAndWatchpointsOnThePrograms) {
    EXPECT_EQ(frontEnd.Ok("break main"), "code breakpoint 0 at <loop.c 3 0> in main address 0x80004000\n");
    EXPECT_EQ(frontEnd.Ok("watch g"), "data write breakpoint 1 on g <loop.c 1 0> address 0x80004800\n");
    const std::uint32_t body = start - 8, callee = body - 16;
    StopAt(At("m5"), body);
    EXPECT_EQ(Run("go", {{At("m7"), body}, {At("m8") + 5, body, loopprog::kDataBase}}),
              "task 0 \"unknown\" stopped at <loop.c 8 0> by breakpoint 1\n");
    frontEnd.Ok("events -all -remove");

    // break f -c 3 stops at the third call.
    frontEnd.Ok("break f -c 3");
    std::vector<TestTarget::Point> run;
    for (int call = 0; call < 4; ++call) {
        run.push_back({At("m7"), body});
        run.push_back({At("f"), callee});
        run.push_back({At("m8"), body});
    }
    EXPECT_EQ(Run("go", run), "task 0 \"unknown\" stopped at <loop.c 13 0> by breakpoint 0\n");
    EXPECT_EQ(target->next, 8u);
    frontEnd.Ok("events -all -remove");
}

TEST_F(LoopTest, ALoopInsideTheStatementIsFollowedOnlyWhereNoRegisterDecides) {
    struct Case {
        const char *source;
        const char *from;
        const char *armed;
    } cases[] = {
        // The jump back leads to a plain instruction: decoding goes on to the conditional jump.
        {"head: ldl 1\ncheck: cj out\nback: j head\nout:", "back", "check"},
        // The loop head itself is a conditional jump: its way is known only when it is reached.
        {"head: cj out\n ldl 1\nback: j head\nout:", "back", "head"},
    };
    for (const Case &c : cases) {
        qasm::Result assembled = qasm::Assemble(std::string(".org 0x80006000\n") + c.source + "\n");
        ASSERT_TRUE(assembled.ok) << assembled.error;
        for (const auto &[address, byte] : assembled.image.bytes)
            target->PokeBytes(address, 1, &byte, 0);
        StepRangeEvent event;
        event.space = target;
        event.mode = StepRangeEvent::kOver;
        event.rangeLow = 0x80006000;
        event.rangeHigh = assembled.image.symbols.at("out") - 1;
        event.Arm(task, assembled.image.symbols.at(c.from));
        EXPECT_EQ(event.low, assembled.image.symbols.at(c.armed)) << c.source;
    }
}

} // namespace

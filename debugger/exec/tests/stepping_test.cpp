// Stepping and breakpoints over real code: the generated loop.c fixture loaded into the test target.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include "debugger/engine/awareness.h"
#include "debugger/engine/debugcontext.h"
#include "debugger/engine/spacetable.h"
#include "debugger/engine/tests/testfrontend.h"
#include "debugger/engine/textformat.h"
#include "debugger/exec/breakpoints.h"
#include "debugger/exec/events.h"
#include "debugger/exec/exec.h"
#include "debugger/exec/stepping.h"
#include "debugger/exec/tests/testtarget.h"
#include "debugger/symbols/program.h"
#include "debugger/symbols/symbols.h"
#include "debugger/values/task.h"
#include "osaware/rtos.h"
#include "support/base/byteorder.h"
#include "support/base/searchpath.h"
#include "tests/tools/loopprog/loopprog.h"
#include "tests/tools/qasm/qasm.h"
#include "tests/tools/zobjgen/zobjgen.h"

namespace {

// Loads the loop program into a fresh TestTarget for each test and leaves it stopped at main. The
// helpers then move the processor by hand or let a command run along a scripted path, so the tests
// check where events are armed and which stop is reported without executing any instruction.
class LoopTest : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        InstallSymbols();
        InstallExec();
        SetAwarenessPlugin({CreateRTOSIF, DeleteRTOSIF, ListRTOS});
        // Built once for the suite and shared by its tests; TearDownTestSuite frees it.
        labels = new std::map<std::string, std::uint32_t>(loopprog::Build().labels);
    }
    static void TearDownTestSuite() { delete labels; }
    void SetUp() override {
        // Starts from an empty search path, so a directory added by an earlier test cannot supply
        // a different file.
        ClearSearchDirectories();
        AddSearchDirectoryPath(EXEC_FIXTURES);
        frontEnd.Ok("include " QP44_RUN_CFG);
        target = new TestTarget;
        frontEnd.spaceTable->Add(target);
        frontEnd.spaceTable->context->SetSpace(target->spaceid);
        frontEnd.Ok("processor qp44c2\nmemory ram 0x80000000 0x10000 RAM\nload loop.lku\nruntime c2rtl");
        std::uint32_t iptr = 0;
        target->GetRegister("iptr", &iptr);
        // Loading has set the registers, so wptr is read here, before any test moves it; the
        // workspaces used in the tests are offsets from this value.
        target->GetRegister("wptr", &start);
        EXPECT_EQ(iptr, At("main"));
        StopAt(At("main"), start);
    }
    void TearDown() override {
        Tasks().DeleteAll();
        Programs().DeleteAll();
        frontEnd.spaceTable->DeleteAll();
        // An event that outlives its test would keep its id and disturb the ids expected by the
        // next one, so the table has to be empty by now.
        EXPECT_EQ(Events().First(), nullptr);
    }

    static std::uint32_t At(const char *label) { return labels->at(label); }
    // Puts the processor there and reports the stop; the task afterwards.
    DebugTask *StopAt(std::uint32_t iptr, std::uint32_t wptr) {
        // The registers must be set before Halt, which identifies the stopped task and builds its
        // backtrace from them.
        target->MoveTo({iptr, wptr});
        target->Halt("test");
        task = target->stoppingTask;
        EXPECT_NE(task, nullptr);
        return task;
    }
    // The address a step command armed.
    std::uint32_t Armed(const std::string &command) {
        // A step command starts the target, so the task is stopped again at its own position
        // first. That lets a test call Armed several times in a row from one place.
        StopAt(task->kernelTask->Iptr(), task->kernelTask->Wptr());
        int id = frontEnd.Result(command);
        std::uint32_t low = Events().Find(id)->low;
        // low is read before this, since the event is gone afterwards; removing it also keeps it
        // from influencing the next command.
        Events().Remove(id);
        return low;
    }
    // Runs a command that starts the target along the script; the notifications it gave.
    std::string Run(const std::string &command, std::vector<TestTarget::Point> points,
                    int *result = nullptr) {
        // Script and notifications are replaced before the command because Go runs the whole
        // script within it. The text returned thus belongs to this run alone.
        target->Script(std::move(points));
        frontEnd.notified.clear();
        int id = frontEnd.Result(command);
        if (result)
            *result = id;
        return frontEnd.notified;
    }

    std::string Describe(int id) { return frontEnd.Ok(FormatText("events %d", id)); }

    static std::map<std::string, std::uint32_t> *labels;
    TestFrontEnd frontEnd;
    TestTarget *target = nullptr;
    DebugTask *task = nullptr;
    std::uint32_t start = 0; // main's call workspace
};

std::map<std::string, std::uint32_t> *LoopTest::labels = nullptr;

TEST_F(LoopTest, StepsArmWhereTheCodeGoes) {
    // Two words of four bytes each make the 8.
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
    // Steps out of f find their target in this word, so it has to hold m8 before stepout is tried.
    target->PokeWord(callee, At("m8"), 0);
    EXPECT_EQ(Run("step", {{At("f"), callee}}),
              "task 0 \"unknown\" stopped at <loop.c 13 0> by step completion\n");

    int out = -1;
    // The first point is still inside f, with its workspace one word lower, and must be passed;
    // the second is the return address with main's workspace restored.
    EXPECT_EQ(Run("stepout", {{At("f15"), callee - 4}, {At("m8"), body}}, &out),
              "task 0 \"unknown\" stopped at <loop.c 8 0> by step completion\n");
    // Both points were used, so the run did not stop early at f15.
    EXPECT_EQ(target->next, 2u);
    EXPECT_EQ(Events().Find(out), nullptr); // one-shot
    frontEnd.Ok("events -all -remove");
}

TEST_F(LoopTest, StepOverTheLoopStopsOnTheNextStatement) {
    const std::uint32_t body = start - 8;
    StopAt(At("m5"), body);
    // The path enters the loop from m5 and reaches spin. Each turn then visits the cj one byte
    // further on with a nonzero areg, which stays in the loop, and returns to spin.
    std::vector<TestTarget::Point> run = {{At("m5") + 3, body}, {At("spin"), body}};
    for (std::uint32_t k = 100; k > 0; --k) {
        run.push_back({At("spin") + 1, body, 0, k}); // cj with areg = k
        run.push_back({At("spin"), body});
    }
    // With areg 0 the cj leaves the loop, so the next point is m6.
    run.push_back({At("spin") + 1, body, 0, 0});
    run.push_back({At("m6"), body});
    // Counts from here, so that Set calls made earlier do not enter the sum below.
    target->setCalls = 0;
    EXPECT_EQ(Run("step -o", run), "task 0 \"unknown\" stopped at <loop.c 6 0> by step completion\n");
    // The decoding follows the jump back through the loop: one re-arm per iteration, at its cj.
    EXPECT_EQ(target->setCalls, 1 + 100 + 1);
    frontEnd.Ok("events -all -remove");
}

TEST_F(LoopTest, BreakpointsAndWatchpointsOnThePrograms) {
    // Ids start at 0 in an empty table, and the texts below rely on that. The same holds for the
    // breakpoint on f, which is 0 again after the removal.
    EXPECT_EQ(frontEnd.Ok("break main"), "code breakpoint 0 at <loop.c 3 0> in main address 0x80004000\n");
    EXPECT_EQ(frontEnd.Ok("watch g"), "data write breakpoint 1 on g <loop.c 1 0> address 0x80004800\n");
    const std::uint32_t body = start - 8, callee = body - 16;
    StopAt(At("m5"), body);
    // The second point writes to the address of g, which sets off breakpoint 1. The path does not
    // pass main's first instruction, so breakpoint 0 stays quiet.
    EXPECT_EQ(Run("go", {{At("m7"), body}, {At("m8") + 5, body, loopprog::kDataBase}}),
              "task 0 \"unknown\" stopped at <loop.c 8 0> by breakpoint 1\n");
    frontEnd.Ok("events -all -remove");

    // break f -c 3 stops at the third call.
    frontEnd.Ok("break f -c 3");
    std::vector<TestTarget::Point> run;
    // Four calls are scripted although the third should stop, so a breakpoint that counted wrongly
    // would run on and be noticed.
    for (int call = 0; call < 4; ++call) {
        run.push_back({At("m7"), body});
        run.push_back({At("f"), callee});
        run.push_back({At("m8"), body});
    }
    EXPECT_EQ(Run("go", run), "task 0 \"unknown\" stopped at <loop.c 13 0> by breakpoint 0\n");
    // Each call takes three points and f is the second of them: 2 * 3 + 2 = 8 points used at the
    // third call.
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
        // Placed at 0x80006000, clear of the loaded program at 0x80004000.
        qasm::Result assembled = qasm::Assemble(std::string(".org 0x80006000\n") + c.source + "\n");
        ASSERT_TRUE(assembled.ok) << assembled.error;
        for (const auto &[address, byte] : assembled.image.bytes)
            target->PokeBytes(address, 1, &byte, 0);
        StepRangeEvent event;
        event.space = target;
        event.mode = StepRangeEvent::kOver;
        event.rangeLow = 0x80006000;
        // The range is inclusive, so it ends one byte before out, the first address beyond the
        // statement.
        event.rangeHigh = assembled.image.symbols.at("out") - 1;
        // Arm is called directly instead of through a command, so low shows at once where decoding
        // from the given label ended.
        event.Arm(task, assembled.image.symbols.at(c.from));
        EXPECT_EQ(event.low, assembled.image.symbols.at(c.armed)) << c.source;
    }
}

TEST_F(LoopTest, AfterAReloadABreakpointFollowsItsFunction) {
    // The program from a directory of its own, whose debug file is then rebuilt with the code moved.
    loopprog::Program program = loopprog::Build();
    std::filesystem::path directory =
        std::filesystem::temp_directory_path() / ("qp44-reload-" + std::to_string(getpid()));
    std::filesystem::create_directories(directory);
    // The stream is a temporary that closes when the statement ends, so the file is complete
    // before a command reads it. Binary mode keeps the bytes unchanged.
    auto write = [&](const char *name, const std::vector<unsigned char> &bytes) {
        std::ofstream(directory / name, std::ios::binary)
            .write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    };
    write("loop.dbg", program.debugFile);
    // The program loaded by SetUp is deleted first, so f can be found only in the copy that is
    // rebuilt below.
    frontEnd.Ok("program -delete -all\nprogram -new " + (directory / "loop.dbg").string());
    int id = frontEnd.Result("break f");
    EXPECT_EQ(Events().Find(id)->low, At("f"));

    std::string moved = program.debugDescription;
    // Both strings have seven characters, so the rest of the description stays in place. The
    // search can resume at the same position because the new text no longer matches. An address
    // such as 0x80004800 becomes 0x80005800, a move of 0x1000.
    for (std::size_t at = moved.find("0x80004"); at != std::string::npos; at = moved.find("0x80004", at))
        moved.replace(at, 7, "0x80005");
    write("loop.dbg", zobjgen::Generator().Render(moved));
    frontEnd.written.clear();
    EXPECT_EQ(frontEnd.Ok("program -update"), "");
    // The event keeps its id and takes the new address of f: it is tied to the function, not to
    // the old number.
    EXPECT_EQ(Events().Find(id)->low, At("f") + 0x1000);
    EXPECT_EQ(Describe(id), FormatText("code breakpoint %d at <loop.c 13 0> in f address ", id) +
                                FormatHex32(At("f") + 0x1000) + "\n");
    frontEnd.Ok("events -all -remove");
    std::filesystem::remove_all(directory);
}

TEST_F(LoopTest, BreakOptionsSetWhatTheySay) {
    // Each check looks at the fields its options should have set. A bare address covers four
    // bytes, hence the high end 0x80004003 in the first case.
    struct Case {
        const char *command;
        std::function<void(const BreakpointEvent &)> check;
    } cases[] = {
        {"break 0x80004000", [](const BreakpointEvent &e) { EXPECT_EQ(e.high, 0x80004003u); }},
        {"break main -suspend", [](const BreakpointEvent &e) { EXPECT_EQ(e.suspend, 1); }},
        {"break main -repeatableon", [](const BreakpointEvent &e) { EXPECT_EQ(e.repeatableOn, 1); }},
        {"break main -repeatableoff -profileon -profileoff",
         [](const BreakpointEvent &e) { EXPECT_EQ(e.repeatableOff, 1); }},
        {"break main -stop", [](const BreakpointEvent &e) { EXPECT_EQ(e.continueAfter, 0); }},
        {"break main -s 0 -p 0",
         [this](const BreakpointEvent &e) {
             EXPECT_EQ(e.space, target);
             EXPECT_EQ(e.program, Programs().Get(0));
         }},
        {"watch g -scope <loop.c 8>",
         [](const BreakpointEvent &e) {
             // ASSERT returns from the lambda alone; it guards the two lines below against a null
             // scope, and the loop goes on.
             ASSERT_NE(e.scope, nullptr);
             EXPECT_EQ(e.scope->scopeDefined, 1);
             EXPECT_EQ(e.scope->path.Format(), "<loop.c 8 0>");
         }},
    };
    for (const Case &c : cases) {
        // Stopping at m8 again gives each command the same current position, whatever the case
        // before it did.
        StopAt(At("m8"), start - 8);
        int id = frontEnd.Result(c.command);
        auto *event = dynamic_cast<BreakpointEvent *>(Events().Find(id));
        ASSERT_NE(event, nullptr) << c.command;
        c.check(*event);
        Events().Remove(id);
    }

    // Links: the verbose lines name them; removing the named event clears the link.
    int first = frontEnd.Result("break main");
    int other = frontEnd.Result("break 0x80004002 -disabled");
    // No event has id 9, so the command fails as a whole although the enable id is valid.
    EXPECT_NE(frontEnd.Fails(FormatText("break f -enable %d -disable 9", first)).find("invalid disable id"),
              std::string::npos);
    int linked = frontEnd.Result(FormatText("break f -enable %d -disable %d", other, first));
    EXPECT_EQ(Describe(linked), FormatText("code breakpoint %d at <loop.c 13 0> in f address 0x%08x\n"
                                           "enable event %d\ndisable event %d\n",
                                           linked, At("f"), other, first));
    Events().Remove(first);
    // -1 means no link. Clearing it matters because ids are given out again, and a stale link
    // could act on an unrelated event.
    EXPECT_EQ(Events().Find(linked)->disableId, -1);
    frontEnd.Ok("events -all -remove");
}

// A breakpoint in the ROM or CODE segment needs hardware, while DATA and RAM do not by themselves.
// The later cases stay in RAM, so there it is the option alone that turns hardware on.
TEST_F(LoopTest, TheHardwareRuleOfABreakpointFollowsItsSegment) {
    frontEnd.Ok("memory rom 0x70000000 0x100 ROM\nmemory code 0x70000100 0x100 CODE\nmemory data 0x70000200 "
                "0x100 DATA");
    struct Case {
        const char *command;
        int hardware;
    } cases[] = {
        {"break 0x70000010", 1},
        {"break 0x70000110", 1},
        {"break 0x70000210", 0},
        {"break 0x80004000", 0},
        {"break 0x80004000 -l 4", 1},
        {"break 0x80004000 -i", 1},
        {"break 0x80004000 -triggeroutlevel", 1},
        {"break 0x80004000 -h", 1},
        {"watch g", 0},
        {"watch g -traceon", 1},
    };
    for (const Case &c : cases) {
        int id = frontEnd.Result(c.command);
        // The command text is printed on failure, since the loop would not otherwise show which
        // case went wrong.
        EXPECT_EQ(Events().Find(id)->hardware, c.hardware) << c.command;
        Events().Remove(id);
    }
}

} // namespace

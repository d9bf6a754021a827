/*
 * Runs the execution commands as a user types them, against a scripted target that holds a small
 * program stopped three calls deep. A command arms an event and may start the target; the script
 * then moves it from point to point, and each point is offered to the events until one stops it.
 * Tests compare the event's fields, the listing, the notification text and the target's log of
 * calls. A command that starts the space leaves it running, so the next command needs the task and
 * the space stopped again. Step tests also call Hit directly, without a script, to reach its
 * branches one at a time.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "debugger/engine/awareness.h"
#include "debugger/engine/debugcontext.h"
#include "debugger/engine/spacehooks.h"
#include "debugger/engine/spacetable.h"
#include "debugger/engine/tests/testfrontend.h"
#include "debugger/exec/breakpoints.h"
#include "debugger/exec/events.h"
#include "debugger/exec/exec.h"
#include "debugger/exec/stepping.h"
#include "debugger/exec/tests/testtarget.h"
#include "debugger/symbols/program.h"
#include "debugger/symbols/programhooks.h"
#include "debugger/symbols/symbols.h"
#include "debugger/values/task.h"
#include "support/base/byteorder.h"
#include "support/base/exceptions.h"
#include "support/base/searchpath.h"

namespace {

// The program scopes.dbg (main at 0x80000000, helper at 0x80000020, print_a at 0x80000040, the global
// counter at 0x80000104) on the test target, stopped in print_a, called from helper, called from main.
constexpr std::uint32_t kPrintA = 0x80000044, kPrintAWptr = 0x80001000;
// Both are addresses in the middle of a function: helper starts at 0x80000020 and main at
// 0x80000000. SetUp plants them on the stack as the places where print_a and helper return.
constexpr std::uint32_t kHelperReturn = 0x80000029, kMainReturn = 0x80000011;

// Every test starts from the same stop, with three frames numbered from the outside: 0 is main, 1
// is helper and 2 is print_a. Tasks, programs, spaces and events are shared with the debugger's
// code, so TearDown removes them.
class ExecutionTest : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        InstallSymbols();
        InstallExec();
        SetAwarenessPlugin({CreateRTOSIF, DeleteRTOSIF, ListRTOS});
    }
    void SetUp() override {
        // The list of directories is global; one left by another test could supply a different
        // scopes.dbg.
        ClearSearchDirectories();
        AddSearchDirectoryPath(VALUES_FIXTURES);
        frontEnd.Ok("include " QP44_RUN_CFG);
        target = new TestTarget;
        frontEnd.spaceTable->Add(target);
        frontEnd.spaceTable->context->SetSpace(target->spaceid);
        // The memory is declared as RAM, so events set here are not forced into the debug unit.
        // Rows that need hardware ask for it, or get it from the kind of event.
        frontEnd.Ok(
            "processor qp44c2\nmemory ram 0x80000000 0x10000 RAM\nprogram -new scopes.dbg\nruntime c2rtl");
        // Builds the call chain by hand: the word at print_a's wptr 0x80001000 leads back into
        // helper, and the word 0x10 higher leads back into main. The backtrace, stepout and the
        // events bound to a frame all rest on these two words.
        target->PokeWord(kPrintAWptr, kHelperReturn, 0);
        target->PokeWord(kPrintAWptr + 0x10, kMainReturn, 0);
        target->MoveTo({kPrintA, kPrintAWptr});
        // Only a reported stop makes the task, so the registers are set by MoveTo before and
        // stoppingTask is read after.
        target->Halt("test");
        task = target->stoppingTask;
        // Ends the set-up here, since the tests use the task without checking it.
        ASSERT_NE(task, nullptr);
        // Drops the calls made by the set-up, so that a test can compare the whole log.
        target->log.clear();
    }
    void TearDown() override {
        Tasks().DeleteAll();
        Programs().DeleteAll();
        frontEnd.spaceTable->DeleteAll();
        EXPECT_EQ(Events().First(), nullptr);
    }

    // The wptr of a frame of the stopped task's full backtrace.
    std::uint32_t FrameWptr(int frameid) {
        // The stop may have recorded only part of the stack; the full backtrace makes the outer
        // frames available to Find.
        task->FullBacktrace();
        return task->backtrace->Find(frameid)->wptr;
    }
    std::vector<int> Ids() {
        std::vector<int> ids;
        for (DebugEvent *e = Events().First(); e; e = Events().Next())
            ids.push_back(e->eventid);
        return ids;
    }
    std::string Describe(int id, int verbose = 0) {
        CommandOutput out;
        frontEnd.written.clear();
        std::string text = frontEnd.Ok(FormatText("events %d", id));
        (void)verbose;
        return text;
    }

    TestFrontEnd frontEnd;
    TestTarget *target = nullptr;
    DebugTask *task = nullptr;
};

// ---- go and stop ----

TEST_F(ExecutionTest, GoAndStopFollowTheSpaceState) {
    // The fixture has already halted the target, so a plain `stop` is refused. With -all a stopped
    // space is passed over in silence, and the empty log shows that the target was not asked.
    EXPECT_NE(frontEnd.Fails("stop").find("address space already stopped"), std::string::npos);
    frontEnd.Ok("stop -all");
    EXPECT_TRUE(target->log.empty());

    // Set directly on the target, so that the commands meet a running space without any earlier
    // command having started it.
    target->running = true;
    EXPECT_NE(frontEnd.Fails("go").find("address space not stopped"), std::string::npos);
    frontEnd.Ok("stop");
    EXPECT_EQ(target->log, std::vector<std::string>{"Stop"});
    EXPECT_EQ(task->stopReason, "stop command");

    // go -all starts only the stopped spaces and marks their stopped tasks executing.
    target->log.clear();
    frontEnd.Ok("go -a");
    EXPECT_EQ(target->log, std::vector<std::string>{"Go"});
    EXPECT_FALSE(task->stopped);
    // After `go` the mark is off, while after `step` it is on, as StepArmsTheTaskAndRunsTheSpace
    // checks.
    EXPECT_FALSE(task->reuse);
    target->log.clear();
    target->running = true;
    frontEnd.Ok("go -all");
    EXPECT_TRUE(target->log.empty());
}

TEST_F(ExecutionTest, ACoreDumpIsAlwaysStoppedAndCannotRun) {
    frontEnd.Ok("core");
    EXPECT_NE(frontEnd.Fails("stop").find("address space already stopped"), std::string::npos);
    // Finding the text at position 0 is a test for a prefix: the message must begin with the name
    // of the command.
    EXPECT_EQ(frontEnd.Fails("go").rfind("go error-", 0), 0u);
    EXPECT_EQ(frontEnd.Fails("break 0x80000000").rfind("break error-", 0), 0u);
    // The refused `break` must not leave an event that could not be armed.
    EXPECT_TRUE(Ids().empty());
}

// ---- step ----

TEST_F(ExecutionTest, StepFlagCombinations) {
    // The rows show the rule: no option steps into, at most one of -o, -l, -t and -m may be given,
    // and -i goes with -o but not with -t or -m. A mode of -1 stands for the refused combinations.
    struct Case {
        const char *options;
        int mode; // -1: error 34
        bool instruction;
    } cases[] = {
        {"", StepRangeEvent::kInto, false},
        {"-o", StepRangeEvent::kOver, false},
        {"-over", StepRangeEvent::kOver, false},
        {"-l", StepRangeEvent::kOver, false},
        {"-t", StepRangeEvent::kThruMinimal, false},
        {"-m", StepRangeEvent::kMinimal, false},
        {"-i", StepRangeEvent::kInstructionInto, true},
        {"-i -o", StepRangeEvent::kInstructionOver, true},
        {"-instruction -over", StepRangeEvent::kInstructionOver, true},
        {"-o -m", -1, false},
        {"-o -l", -1, false},
        {"-t -m", -1, false},
        {"-i -m", -1, true},
        {"-i -t", -1, true},
    };
    for (const Case &c : cases) {
        // The step of the previous row has let the space run, and a step is accepted only for a
        // stopped task. Both the space and the task are therefore put back.
        target->running = false;
        task->SetStopped("test");
        std::string command = std::string("step ") + c.options;
        if (c.mode < 0) {
            EXPECT_NE(frontEnd.Fails(command).find("illegal flag combination"), std::string::npos) << command;
            continue;
        }
        // The result of the command is the id of its event, the only way to get hold of it here.
        int id = frontEnd.Result(command);
        auto *event = dynamic_cast<StepRangeEvent *>(Events().Find(id));
        ASSERT_NE(event, nullptr) << command;
        EXPECT_EQ(event->mode, c.mode) << command;
        // An instruction step starts its range at the iptr, 0x80000044; a source step starts it at
        // the beginning of the statement, 0x80000040.
        if (c.instruction)
            EXPECT_EQ(event->rangeLow, kPrintA) << command;
        else
            EXPECT_EQ(event->rangeLow, 0x80000040u) << command; // print_a's statement
        Events().Remove(id);
    }
    EXPECT_TRUE(Ids().empty());
}

TEST_F(ExecutionTest, StepWithoutStopFramesIsAnInstructionStep) {
    // Without frames no statement can be found, so a plain `step` turns into an instruction step.
    // That also makes -m illegal, just as `-i -m` is.
    task->stopFrames.reset();
    EXPECT_NE(frontEnd.Fails("step -m").find("illegal flag combination"), std::string::npos);
    int id = frontEnd.Result("step");
    EXPECT_EQ(static_cast<StepRangeEvent *>(Events().Find(id))->mode, StepRangeEvent::kInstructionInto);
    Events().Remove(id);
}

TEST_F(ExecutionTest, StepArmsTheTaskAndRunsTheSpace) {
    // Takes the task out of its stopped state without touching the space, so that the refusal
    // comes from the task.
    task->SetExecuting(0);
    EXPECT_NE(frontEnd.Fails("step").find("can only step stopped tasks"), std::string::npos);
    task->SetStopped("test");

    target->codeReads = target->setCalls = target->goCalls = 0;
    int id = frontEnd.Result("step -i");
    auto *event = static_cast<StepRangeEvent *>(Events().Find(id));
    EXPECT_EQ(event->task, task);
    // The step is limited to the task by its stack: a hit counts only while wptr lies between
    // stackLow and stackHigh. Both are held as signed numbers, hence the casts.
    EXPECT_EQ(event->wptrLow, static_cast<std::int32_t>(task->stackLow));
    EXPECT_EQ(event->wptrHigh, static_cast<std::int32_t>(task->stackHigh));
    EXPECT_EQ(event->low, kPrintA + 1); // zero bytes: "j 0" continues at the next byte
    EXPECT_EQ(event->hardware, 0);      // RAM
    // One read, one arming and one start. An extra Set or Go would leave the target armed twice or
    // started twice while the result still looked right.
    EXPECT_EQ(target->codeReads, 1);
    EXPECT_EQ(target->setCalls, 1);
    EXPECT_EQ(target->goCalls, 1);
    EXPECT_FALSE(task->stopped);
    EXPECT_TRUE(task->reuse);
    Events().Remove(id);

    // -hardware: the inverted range of the stepped code, no task limits.
    task->SetStopped("test");
    // An inverted range stops at the first address outside rangeLow..rangeHigh, so nothing has to
    // be worked out about where the code goes next.
    id = frontEnd.Result("step -h");
    event = static_cast<StepRangeEvent *>(Events().Find(id));
    EXPECT_EQ(event->range, 1);
    EXPECT_EQ(event->inverted, 1);
    EXPECT_EQ(event->hardware, 1);
    EXPECT_EQ(event->task, nullptr);
    EXPECT_EQ(event->low, event->rangeLow);
    EXPECT_EQ(event->high, event->rangeHigh);
    // The lowest signed 32-bit value, so this bound excludes no wptr.
    EXPECT_EQ(event->wptrLow, static_cast<std::int32_t>(0x80000000u));
    Events().Remove(id);
}

TEST_F(ExecutionTest, TheHardwareRuleFollowsTheSegmentOfTheNextAddress) {
    struct Case {
        const char *attribute;
        int hardware;
    } cases[] = {{"ROM", 1},  {"CODE", 1},  {"CONST", 1},   {"RAM", 0},
                 {"DATA", 0}, {"DEBUG", 0}, {"RESERVED", 0}};
    for (const Case &c : cases) {
        // Changes the attribute of the segment that already holds the program, so that the same
        // address gets a different answer in each row.
        target->coreSegments.FindByAddress(kPrintA)->SetAttribute(c.attribute);
        EXPECT_EQ(HardwareForAddress(target, kPrintA + 1), c.hardware) << c.attribute;
    }
    // The other branch that answers 0: an address in no segment gets a software event.
    EXPECT_EQ(HardwareForAddress(target, 0x7000000), 0); // no segment
}

TEST_F(ExecutionTest, ADamagedStatementRangeArmsASingleInstruction) {
    // Lives on the stack and is not added to the table, so only Arm is tested and no command or Go
    // is involved.
    StepRangeEvent event;
    event.space = target;
    event.mode = StepRangeEvent::kInto;
    event.rangeLow = 0x80000000;
    event.rangeHigh = 0x7ff00000; // hundreds of megabytes, most of them unmapped
    event.Arm(task, kPrintA);
    // The range cannot be read as a whole, so Arm falls back to a single instruction at the iptr
    // and keeps 8 bytes of it instead of the stepped range.
    EXPECT_EQ(event.code.size(), 8u);
    // The range now ends at 0x80000040 while the iptr is 0x80000044. The fallback is the same:
    // next is armed the address after the one-byte instruction, 0x80000045.
    event.rangeHigh = 0x80000040; // iptr outside the range
    event.Arm(task, kPrintA);
    EXPECT_EQ(event.code.size(), 8u);
    EXPECT_EQ(event.low, kPrintA + 1);
}

TEST_F(ExecutionTest, ASourceStepCompletesOnTheNextStatement) {
    int id = frontEnd.Result("step");
    auto *event = static_cast<StepRangeEvent *>(Events().Find(id));
    EXPECT_EQ(Describe(id), FormatText("steprange %d 0x80000040-0x8000005f\n", id));
    // Execution reaches the armed address in helper: outside the range, on a line: done.
    target->Script({{event->low, kPrintAWptr}, {kHelperReturn, kPrintAWptr + 4}});
    frontEnd.notified.clear();
    // The step command has already started the space, and `go` would refuse a running one.
    target->running = false;
    task->SetStopped("test");
    frontEnd.Ok("go");
    EXPECT_EQ(frontEnd.notified.find("by step completion\n") != std::string::npos, true) << frontEnd.notified;
    EXPECT_EQ(Ids(), std::vector<int>{}); // gone once its stop was told, disarmed
    // The event is destroyed by now; the old pointer serves only as a key to look up and must not
    // be followed.
    EXPECT_EQ(target->armed.count(event), 0u);
}

TEST_F(ExecutionTest, StepRangeHitBranches) {
    struct Case {
        const char *what;
        int mode;
        std::function<void()> setUp;
        // What Hit returns: 1 lets the stop stand, 0 asks for the target to run on.
        int answer; // 1 done, 0 runs on
        // A finished step is removed and not armed again, and a step that goes on is armed again
        // and kept. Mode 0 in a minimal frame differs from both: it runs on, yet the step is
        // dropped.
        bool rearmed, removed;
    } cases[] = {
        {"instruction into", StepRangeEvent::kInstructionInto, [] {}, 1, false, true},
        {"instruction over", StepRangeEvent::kInstructionOver, [] {}, 1, false, true},
        {"no stop frames", StepRangeEvent::kInto, [this] { task->stopFrames.reset(); }, 0, true, false},
        {"minimal, mode 5", StepRangeEvent::kMinimal, [this] { task->LastStopFrame()->minimal = 1; }, 1,
         false, true},
        {"minimal, mode 1 with a caller", StepRangeEvent::kInto,
         [this] { task->LastStopFrame()->minimal = 1; }, 0, true, false},
        {"minimal, mode 1 outermost", StepRangeEvent::kInto,
         [this] {
             task->LastStopFrame()->minimal = 1;
             // Frame 0 has no caller, so there is nowhere to run on to and the step ends in the
             // minimal frame.
             task->LastStopFrame()->frameid = 0;
         },
         1, false, true},
        {"minimal, mode 4", StepRangeEvent::kThruMinimal, [this] { task->LastStopFrame()->minimal = 1; }, 0,
         true, false},
        {"minimal, mode 0", StepRangeEvent::kOver, [this] { task->LastStopFrame()->minimal = 1; }, 0, false,
         true},
        {"inside the range", StepRangeEvent::kInto, [] {}, 0, true, false},
        {"outside on lines", StepRangeEvent::kInto, [] {}, 1, false, true},
        {"outside without lines", StepRangeEvent::kInto,
         [this] { task->LastStopFrame()->position = ScopePath(); }, 0, true, false},
    };
    for (const Case &c : cases) {
        // The rows change the stop frames, by resetting them, marking one minimal or clearing its
        // position. Each row needs fresh ones, taken before its own setUp runs.
        task->Backtrace();
        auto *event = new StepRangeEvent;
        event->space = target;
        event->mode = c.mode;
        bool inside = std::string(c.what) == "inside the range";
        // The task stands at 0x80000044. The range 0x80000040-0x80000047 holds it and
        // 0x80000000-0x80000007 does not; that alone separates the inside row from the others.
        event->rangeLow = inside ? 0x80000040 : 0x80000000;
        event->rangeHigh = inside ? 0x80000047 : 0x80000007;
        event->low = 0x80000050;
        Events().Add(event);
        int id = event->eventid;
        c.setUp();
        // Adding has already logged a Set, which is not what the row asks about.
        target->log.clear();
        EXPECT_EQ(event->Hit(task), c.answer) << c.what;
        // The first arming was logged as \"Set -1\", before the event had an id. A line with the
        // real id can therefore only come from arming it again.
        bool rearmed =
            std::find(target->log.begin(), target->log.end(), FormatText("Set %d", id)) != target->log.end();
        EXPECT_EQ(rearmed, c.rearmed) << c.what;
        EXPECT_EQ(Events().Find(id) == nullptr, c.removed) << c.what;
        if (c.what == std::string("minimal, mode 1 with a caller")) {
            // From a minimal frame that has a caller, the step runs to where that frame returns,
            // 0x80000029 in helper, instead of following the code of the frame.
            EXPECT_EQ(event->low, kHelperReturn) << c.what;
        }
        // A removed event is already destroyed; the rest are taken out so that the next row starts
        // with an empty table.
        if (!c.removed)
            Events().Remove(id);
    }
    // A hit without a task cannot be judged by any frame, so it raises instead of returning an
    // answer.
    StepRangeEvent orphan;
    EXPECT_NE(GuardedRegion([&] { orphan.Hit(nullptr); }), 0);
    EXPECT_NE(DebugErrorText().find(": invalid task specifier\n"), std::string::npos);
}

// A step over bound to its frame: a hit in a frame whose base lies further below the bound base
// than a scope's adjustment (a deeper activation of the same code) is passed over, armed where it
// was; in the frame itself, or in its caller, the step goes by the usual rules.
TEST_F(ExecutionTest, AStepOverPassesOverDeeperActivations) {
    // The stack grows down, so a deeper activation has a lower base. Bound 64 above the hit frame
    // with slack 4, the hit lies 64 below, more than 4, and is passed over. Bound 4 above with
    // slack 4, it is still the frame's own. Bound at -16, the hit frame lies above the bound base,
    // which means that the activation has returned.
    struct Case {
        const char *what;
        int mode;
        std::int64_t boundAbove; // the bound base, above the stop frame's base by this many bytes
        std::int64_t slack;
        int answer;
        bool passedOver;
    } cases[] = {
        {"over, a deeper activation", StepRangeEvent::kOver, 64, 0, 0, true},
        {"instruction over, a deeper activation", StepRangeEvent::kInstructionOver, 64, 4, 0, true},
        {"over, its own frame", StepRangeEvent::kOver, 0, 0, 1, false},
        {"over, its frame at a scope's edge", StepRangeEvent::kOver, 4, 4, 1, false},
        {"over, returned into the caller", StepRangeEvent::kOver, -16, 0, 1, false},
        {"instruction over, its own frame", StepRangeEvent::kInstructionOver, 0, 0, 1, false},
    };
    for (const Case &c : cases) {
        task->Backtrace();
        auto *event = new StepRangeEvent;
        event->space = target;
        event->mode = c.mode;
        event->rangeLow = 0x80000000;
        event->rangeHigh = 0x80000007;
        event->low = 0x80000050;
        event->boundToFrame = true;
        // For -16 the cast wraps around, and the unsigned addition wraps back to the base minus
        // 16.
        event->frameBase = task->LastStopFrame()->frameBase + static_cast<std::uint32_t>(c.boundAbove);
        event->slack = c.slack;
        Events().Add(event);
        const int id = event->eventid;
        target->log.clear();
        EXPECT_EQ(event->Hit(task), c.answer) << c.what;
        // The step stays in the table only when the hit is passed over; in the rows with answer 1
        // it is finished and removed.
        EXPECT_EQ(Events().Find(id) == nullptr, !c.passedOver) << c.what;
        if (c.passedOver) {
            EXPECT_NE(std::find(target->log.begin(), target->log.end(), FormatText("Set %d", id)), target->log.end())
                << c.what;
            // Armed where it was, not at an address worked out from the present iptr: the step
            // still waits for its own activation to get there.
            EXPECT_EQ(event->low, 0x80000050u) << c.what;
            Events().Remove(id);
        }
    }
}

TEST_F(ExecutionTest, ACompletedHardwareStepTakesNoPartInLaterStops) {
    frontEnd.notified.clear();
    int id = frontEnd.Result("step -h");
    // Inside the stepped statement nothing stops; the first address outside it does.
    target->Script({{0x80000048, kPrintAWptr}, {0x80000060, kPrintAWptr}});
    // Runs the target directly, because the step command has already started the space and `go`
    // would be refused.
    target->Go();
    // The first point, 0x80000048, lies inside the statement 0x80000040-0x8000005f and causes no
    // stop. The second, 0x80000060, is the first address after it.
    EXPECT_EQ(frontEnd.notified, "task 0 \"unknown\" stopped at <hello.c 41 0> by step completion\n");
    // A breakpoint elsewhere, outside the old range too: exactly one notification.
    int breakpoint = frontEnd.Result("break 0x80000010");
    target->Script({{0x80000010, kPrintAWptr}});
    frontEnd.notified.clear();
    frontEnd.Ok("go");
    // The whole text is compared, not searched: 0x80000010 is outside the old range too, so a step
    // that still took hits would add a second notification.
    EXPECT_EQ(frontEnd.notified,
              FormatText("task 0 \"unknown\" stopped at <hello.c 13 0> by breakpoint %d\n", breakpoint));
    EXPECT_NE(Events().Find(id), nullptr);
    frontEnd.Ok("events -all -remove");
}

// ---- stepout ----

TEST_F(ExecutionTest, StepOutReturnsIntoTheChosenFrame) {
    // The place of return is taken from the stop frames, so without them the command has nothing
    // to aim at.
    task->stopFrames.reset();
    EXPECT_NE(frontEnd.Fails("stepout").find("Can't step out without backtrace"), std::string::npos);
    task->Backtrace();

    int id = frontEnd.Result("stepout");
    DebugEvent *event = Events().Find(id);
    EXPECT_EQ(event->low, kHelperReturn);
    // The window is a single wptr value. The same return address is reached at other depths in a
    // recursion, and only the chosen frame has this wptr.
    EXPECT_EQ(event->wptrLow, event->wptrHigh);
    EXPECT_EQ(static_cast<std::uint32_t>(event->wptrLow), FrameWptr(1));
    EXPECT_EQ(Describe(id), FormatText("oneshot stepout %d 0x80000029\n", id));
    // A return at another depth does not stop; the right one does, and the event is gone.
    target->Script({{kHelperReturn, FrameWptr(1) + 0x40}, {kHelperReturn, FrameWptr(1)}});
    frontEnd.notified.clear();
    frontEnd.Ok("go");
    EXPECT_EQ(frontEnd.notified, "task 0 \"unknown\" stopped at <hello.c 22, 7 0> by step completion\n");
    // The event is one-shot, so its own stop removes it.
    EXPECT_TRUE(Ids().empty());

    // -frame n returns into that frame; in the outermost function there is no caller.
    target->MoveTo({kPrintA, kPrintAWptr});
    // The return addresses planted by SetUp are still on the stack, so going back to print_a is
    // enough to restore all three frames.
    target->Halt("test");
    id = frontEnd.Result("stepout -f 0");
    // Returning into frame 0 passes over helper: the event waits at the return into main,
    // 0x80000011, and not at 0x80000029.
    EXPECT_EQ(Events().Find(id)->low, kMainReturn);
    Events().Remove(id);
    // The stepout has let the task run, and the next check is about the frame number, not about
    // the state of the task.
    task->SetStopped("test");
    EXPECT_NE(frontEnd.Fails("stepout -frame 7").find("unknown frame 7"), std::string::npos);
    // FrameWptr is evaluated before the move, so it still reads main's frame from the stop in
    // print_a.
    target->MoveTo({0x80000010, FrameWptr(0)});
    target->Halt("test");
    EXPECT_NE(frontEnd.Fails("stepout").find("unknown frame 0"), std::string::npos);
}

// ---- break and watch ----

TEST_F(ExecutionTest, BreakArgumentChecks) {
    struct Case {
        const char *command;
        const char *error;
    } cases[] = {
        {"break", "argument error : invalid expression"},
        {"break 0x80000000 -c 0", "argument error : minimum counter value is 1"},
        {"break 0x80000000 -stop -continue", "argument error : can't specify stop and continue flags"},
        {"break 0x80000000 -repeatableon -repeatableoff",
         "argument error : can't specify repeatable on and off flags"},
        {"break 0x80000000 -traceon -stop",
         "argument error : can't specify stop or continue flags with trace-on and trace-off events"},
        {"break 0x80000000 -traceoff -continue",
         "argument error : can't specify stop or continue flags with trace-on and trace-off events"},
        {"break 0x80000000 -enable 3 -disable 3", "argument error : can't enable and disable the same event"},
        {"break 0x80000000 -r -w", "argument error : can't specify multiple conditions"},
        {"break 0x80000000 -b -ti", "argument error : can't specify multiple conditions"},
        {"watch 0x80000000 -a -d 5", "argument error : can't specify multiple conditions"},
        {"break -m 9", "non existant event"},
        {"break 0x80000000 -f 1 -t 9", "unknown task"},
    };
    // The text is searched within the message, so a row fixes the reason for the refusal and not
    // the words around it.
    for (const Case &c : cases)
        EXPECT_NE(frontEnd.Fails(c.command).find(c.error), std::string::npos) << c.command;
    // Every check has to come before the event is added; a refused command must not leave a
    // half-made event armed.
    EXPECT_TRUE(Ids().empty());

    int step = frontEnd.Result("step -i");
    task->SetStopped("test");
    // Step events are in the same table and have ids like any other, but -m accepts user
    // breakpoints only.
    EXPECT_NE(frontEnd.Fails(FormatText("break -m %d", step))
                  .find("argument error event not a user breakpoint; can't update"),
              std::string::npos);
    Events().Remove(step);

    frontEnd.spaceTable->context->Clear();
    // Only the space is put back. With no current task, the frame number 1 has nothing to refer
    // to.
    frontEnd.spaceTable->context->SetSpace(target->spaceid);
    EXPECT_NE(frontEnd.Fails("break 0x80000000 -f 1").find("task must be set for frame specific events"),
              std::string::npos);
    // A name needs a program to be looked up in, so `break main` fails while the space is still
    // set.
    frontEnd.spaceTable->context->ClearCurrentProgram();
    EXPECT_NE(frontEnd.Fails("break main").find("program must be set"), std::string::npos);
    EXPECT_TRUE(Ids().empty());
}

TEST_F(ExecutionTest, BreakpointDescriptionsAndSettings) {
    // A length is shown by its last address: -l 8 from 0x80000000 ends at 0x80000007. Ranged code
    // breakpoints, and those with a trigger output and a trace action, are hardware without -h
    // being given. Options such as -repeatableon and -suspend leave no mark in this listing.
    struct Case {
        const char *command;
        const char *description; // %d: the eventid
    } cases[] = {
        {"break 0x80000000", "code breakpoint %d at <hello.c 11 0> in main address 0x80000000"},
        {"break main", "code breakpoint %d at <hello.c 11 0> in main address 0x80000000"},
        {"break \"<hello.c 13>\"", "code breakpoint %d at <hello.c 13 0> in main address 0x80000010"},
        {"break 0x80000000 -l 8",
         "code breakpoint %d at <hello.c 11 0> in main range 0x80000000 - 0x80000007\n"
         "hardware implemented"},
        {"break 0x80000000 -i -l 8",
         "code breakpoint %d at <hello.c 11 0> in main inverted 0x80000000 - 0x80000007\n"
         "hardware implemented\ninverted range"},
        {"break 0x80000000 -disabled -o -continue -c 3",
         "disabled oneshot continue code breakpoint %d at <hello.c 11 0> in main address 0x80000000\n"
         "counter value 3"},
        {"watch counter", "data write breakpoint %d on counter <hello.c 10 0> address 0x80000104"},
        {"watch counter -r",
         "data read breakpoint %d on counter <hello.c 10 0> range 0x80000104 - 0x80000107"},
        {"watch counter -a",
         "data access breakpoint %d on counter <hello.c 10 0> range 0x80000104 - 0x80000107"},
        {"watch 0x80000104 -d 7", "data breakpoint %d address 0x80000104 for value 7"},
        {"break -ti", "trigger in %d"},
        {"break 0x80000000 -triggeroutpulse -traceon",
         "code breakpoint %d at <hello.c 11 0> in main address 0x80000000\nhardware implemented\n"
         "trigger-out pulse\nstart tracing"},
        {"break 0x80000000 -triggeroutlevel -traceoff -t 0",
         "code breakpoint %d at <hello.c 11 0> in main address 0x80000000\nhardware implemented\n"
         "specific to task 0\ntrigger-out level\nstop tracing"},
        {"break 0x80000000 -h -repeatableon -suspend", "code breakpoint %d at <hello.c 11 0> in main address "
                                                       "0x80000000\nhardware implemented"},
    };
    for (const Case &c : cases) {
        // Run gives both the printed lines and the result; the lines hold the description and the
        // result is the id to put into the expected text.
        CommandOutput out = frontEnd.Run(std::string(c.command) + "\n");
        // After a failure the result is no id, so the test must not go on to remove it.
        ASSERT_FALSE(frontEnd.failed) << c.command << ": " << frontEnd.error;
        std::string printed;
        for (const std::string &line : out.lines)
            printed += line + "\n";
        EXPECT_EQ(printed, FormatText(c.description, out.result) + "\n") << c.command;
        Events().Remove(out.result);
    }
}

TEST_F(ExecutionTest, CountersContinueAndWatchpointsStopTheScript) {
    int counted = frontEnd.Result("break 0x80000010 -c 3");
    target->Script({{0x80000010, kPrintAWptr}, {0x80000010, kPrintAWptr}, {0x80000010, kPrintAWptr}});
    frontEnd.notified.clear();
    frontEnd.Ok("go");
    EXPECT_EQ(frontEnd.notified,
              FormatText("task 0 \"unknown\" stopped at <hello.c 13 0> by breakpoint %d\n", counted));
    // Counts the script points used. All 3 were needed: the first two visits only used up the
    // count, and the third one stopped.
    EXPECT_EQ(target->next, 3u);
    Events().Remove(counted);

    int going = frontEnd.Result("break 0x80000014 -continue");
    target->Script({{0x80000014, kPrintAWptr}, {0x80000018, kPrintAWptr}});
    frontEnd.notified.clear();
    frontEnd.Ok("go");
    EXPECT_EQ(
        frontEnd.notified,
        FormatText("Notification: task 0 \"unknown\" hit event at <hello.c 14 0> by breakpoint %d\n", going));
    // A notification alone would also fit a stop. Reaching the second point, where no event is
    // set, proves that the target went on.
    EXPECT_EQ(target->next, 2u); // it went on
    Events().Remove(going);

    // A watch on a global: a write data breakpoint up to the variable's last byte.
    int watch = frontEnd.Result("watch counter");
    DebugEvent *event = Events().Find(watch);
    EXPECT_EQ(event->type, static_cast<std::uint32_t>(kEventWrite));
    // The four bytes of counter start at 0x80000104, so the last one is 0x80000107. The range flag
    // stays 0 although high is set.
    EXPECT_EQ(event->high, 0x80000107u);
    EXPECT_EQ(event->range, 0);
    // The third value of a point is the data address it writes. 0x80000106 is not the start of
    // counter, so the watch must cover its inner bytes as well; the stop is told at the iptr,
    // 0x80000014.
    target->Script({{0x80000010, kPrintAWptr}, {0x80000014, kPrintAWptr, 0x80000106}});
    frontEnd.notified.clear();
    frontEnd.Ok("go");
    EXPECT_EQ(frontEnd.notified,
              FormatText("task 0 \"unknown\" stopped at <hello.c 14 0> by breakpoint %d\n", watch));
    Events().Remove(watch);
}

TEST_F(ExecutionTest, AWatchOnALocalGoesWhenItsFrameReturns) {
    // Makes helper the current frame, so that c is found as its local and the watch belongs to
    // that activation.
    frontEnd.spaceTable->context->SetFrame(1); // helper
    int watch = frontEnd.Result("watch c");
    auto *breakpoint = static_cast<BreakpointEvent *>(Events().Find(watch));
    ASSERT_NE(breakpoint->completion, nullptr);
    FrameCompletionEvent *companion = breakpoint->completion;
    // The companion waits where helper returns into main, at main's own wptr. When it is hit, the
    // local no longer exists and its stack bytes may be used for something else.
    EXPECT_EQ(companion->low, kMainReturn);
    EXPECT_EQ(static_cast<std::uint32_t>(companion->wptrLow), FrameWptr(0));
    EXPECT_EQ(Describe(companion->eventid),
              FormatText("oneshot frame completion breakpoint %d 0x80000011 for event %d wsrange ",
                         companion->eventid, watch) +
                  FormatHex32(FrameWptr(0)) + "-" + FormatHex32(FrameWptr(0)) + "\n");
    char name[64];
    // Names are formatted for telling a stop. A completion event makes the target run on, so
    // asking for its name is an error.
    EXPECT_NE(GuardedRegion([&] { companion->FormatName(name, sizeof name); }), 0);
    EXPECT_NE(DebugErrorText().find("shouldn't stop at a frame completion event"), std::string::npos);

    // The write stops; the return into main deletes both and the target runs on.
    std::uint32_t at = breakpoint->low;
    // Three points: a write to the local in helper, the return into main, and one place further on
    // that shows the target still running.
    target->Script({{0x80000029, FrameWptr(1), at}, {kMainReturn, FrameWptr(0)}, {0x80000014, FrameWptr(0)}});
    frontEnd.notified.clear();
    frontEnd.Ok("go");
    EXPECT_NE(frontEnd.notified.find(FormatText("by breakpoint %d\n", watch)), std::string::npos);
    frontEnd.notified.clear();
    frontEnd.Ok("go");
    // The return was handled silently: no stop and no notification, only the third point reached.
    EXPECT_EQ(frontEnd.notified, "");
    EXPECT_EQ(target->next, 3u);
    EXPECT_TRUE(Ids().empty());
    // Gone from the table is not enough; an event still armed on the target would stop it with
    // nothing to match.
    EXPECT_TRUE(target->armed.empty());
}

TEST_F(ExecutionTest, FrameBoundBreakpointsAndEveryDeletionOrder) {
    // The breakpoint and its companion refer to each other. Whichever goes first, the other must
    // not keep a dead pointer: the ways are the breakpoint removed, the companion removed, a
    // one-shot hit, and all events of the space removed.
    for (int way = 0; way < 4; ++way) {
        int id = frontEnd.Result("break 0x80000014 -f 1");
        auto *breakpoint = static_cast<BreakpointEvent *>(Events().Find(id));
        ASSERT_NE(breakpoint->completion, nullptr);
        // Saved now, because some of the ways destroy both events before the check.
        int companion = breakpoint->completion->eventid;
        EXPECT_EQ(breakpoint->wptrLow, static_cast<std::int32_t>(FrameWptr(1)));
        // The bound is helper's exact wptr, so the breakpoint ignores the same address in any
        // other activation.
        EXPECT_EQ(breakpoint->wptrHigh, breakpoint->wptrLow);
        EXPECT_NE(Describe(id).find("\non frame 1"), std::string::npos);
        switch (way) {
        case 0:
            frontEnd.Ok(FormatText("events %d -remove", id));
            break;
        case 1:
            frontEnd.Ok(FormatText("events %d -remove", companion));
            // Removing the companion leaves the breakpoint alive with its pointer cleared, so that
            // it has to be removed on its own.
            EXPECT_EQ(breakpoint->completion, nullptr);
            Events().Remove(id);
            break;
        case 2:
            breakpoint->oneShot = 1;
            target->Script({{0x80000014, FrameWptr(1)}});
            frontEnd.Ok("go");
            break;
        default:
            Events().RemoveSpaceEvents(target);
            break;
        }
        EXPECT_TRUE(Ids().empty()) << way;
        // The one-shot way has run the target on to 0x80000014. The next turn needs the stop in
        // print_a again, with helper as frame 1.
        target->MoveTo({kPrintA, kPrintAWptr});
        target->Halt("test");
    }
    EXPECT_NE(frontEnd.Fails("break 0x80000014 -f 9").find("unknown frame 9"), std::string::npos);
    // A refused frame must leave neither the breakpoint nor a companion.
    EXPECT_TRUE(Ids().empty());
}

TEST_F(ExecutionTest, ModifyKeepsTheEventAndAFailureLeavesItAsItWas) {
    int id = frontEnd.Result("break 0x80000010");
    // The id stays the same, so links and `when` statements that name it go on working.
    EXPECT_EQ(frontEnd.Result(FormatText("break 0x80000020 -m %d -c 2", id)), id);
    DebugEvent *event = Events().Find(id);
    EXPECT_EQ(event->low, 0x80000010u); // the address does not move
    EXPECT_EQ(event->count, 2);

    // One failure hits the new settings only; arming the old settings again then succeeds, and the
    // event must look as it did before.
    target->failNextSets = 1;
    EXPECT_NE(frontEnd.Fails(FormatText("break -m %d -o", id)).find("can't arm"), std::string::npos);
    EXPECT_EQ(
        Describe(id),
        FormatText("code breakpoint %d at <hello.c 13 0> in main address 0x80000010\ncounter value 2\n", id));
    EXPECT_EQ(event->count, 2);
    // Checked on the target as well: the old settings have to be armed again, not merely restored
    // in the fields.
    EXPECT_EQ(target->armed.count(event), 1u);

    // Not even the old settings can be armed again: the event goes, and the user is told.
    target->failNextSets = 2;
    frontEnd.written.clear();
    CommandOutput out = frontEnd.Run(FormatText("break -m %d -o\n", id));
    // The command fails as a whole, and the lost event is told in a line of its own, since the
    // user would otherwise rely on a breakpoint that no longer exists.
    EXPECT_TRUE(frontEnd.failed);
    ASSERT_EQ(out.lines.size(), 1u);
    EXPECT_EQ(out.lines[0], FormatText("warning: event %d deleted", id));
    EXPECT_TRUE(Ids().empty());
}

TEST_F(ExecutionTest, SessionLines) {
    // Fills ids 0 to 3, so that each command below gets the lowest free id, 4, and the expected
    // lines can name event_4.
    for (int i = 0; i < 4; ++i)
        frontEnd.Result(FormatText("break 0x%x", 0x80000010 + i));
    struct Case {
        const char *command;
        // An event given by a name or a statement is written with the program it belongs to; one
        // given by a plain address is written without. A write watch given by -write keeps that
        // word, and each line ends with a blank before the newline.
        const char *line;
    } cases[] = {
        {"watch counter -read -oneshot", "event_4 = break counter -read -oneshot -program (prog_0) \n"},
        {"break 0x80000010 -c 2", "event_4 = break 0x80000010 -counter 2 \n"},
        {"break \"<hello.c 13>\"", "event_4 = break <hello.c 13 0> -program (prog_0) \n"},
        {"watch 0x80000104 -d -3 -a", "event_4 = break 0x80000104 -datavalue -3 -access \n"},
        {"break -ti", "event_4 = break -triggerin \n"},
        {"watch 0x80000104 -w", "event_4 = break 0x80000104 -write \n"},
    };
    for (const Case &c : cases) {
        // The options of this row exclude each other, so the command has to fail and there is no
        // event to write; its expected line is not compared.
        if (std::string(c.command).find("-d -3 -a") != std::string::npos) {
            EXPECT_NE(frontEnd.Fails(c.command).find("multiple conditions"), std::string::npos);
            continue;
        }
        int id = frontEnd.Result(c.command);
        ASSERT_EQ(id, 4) << c.command;
        char *text = nullptr;
        std::size_t size = 0;
        // A stream into memory: text and size are filled in by fclose and the buffer is freed
        // below.
        std::FILE *file = open_memstream(&text, &size);
        Events().Find(id)->WriteSession("event_4", file);
        std::fclose(file);
        EXPECT_EQ(std::string(text, size), c.line) << c.command;
        std::free(text);
        Events().Remove(id);
    }
}

// A session read back into an empty event table makes every event as it was: the same id, the same
// settings (the listing of each, verbose, is the oracle), the links naming the same events whichever
// way they point.
TEST_F(ExecutionTest, ASessionBringsEveryEventBackAsItWas) {
    // The position in the list is the id that the command gets, so the numbers after -enable and
    // -disable can be read as positions: `-enable 7` names the watch with -d 7.
    const char *const commands[] = {
        "break print_a -disabled",
        "watch counter -continue",
        "break 0x80000010 -o -c 3",
        "watch counter -r -l 2",
        "watch 0x80000104 -a -l 8 -disabled -continue",
        "break 0x80000020 -l 16 -i",
        "break 0x80000024",
        "watch 0x80000108 -d 7 -suspend",
        "break helper -traceon -triggeroutpulse",
        "break 0x80000030 -h -repeatableoff -disable 1",
        "break \"<hello.c 13>\" -enable 7",
    };
    std::vector<std::string> before;
    for (std::size_t id = 0; id < std::size(commands); ++id)
        ASSERT_EQ(frontEnd.Result(commands[id]), static_cast<int>(id)) << commands[id];
    // Links to a later event and to an earlier one.
    frontEnd.Ok("break -modify 6 -enable 0 -disable 10");
    for (std::size_t id = 0; id < std::size(commands); ++id)
        before.push_back(frontEnd.Ok(FormatText("events %d", static_cast<int>(id))));

    char *text = nullptr;
    std::size_t size = 0;
    std::FILE *file = open_memstream(&text, &size);
    spaceHooks.writeSessionEvents(file, false);
    std::fclose(file);
    const std::string lines(text, size);
    std::free(text);
    // The old events must be gone first: they would hold their ids, and leftovers could pass for
    // restored ones.
    frontEnd.Ok("events -all -remove");
    // The program's line of a session sets the variable its events name.
    frontEnd.Ok(FormatText("prog_0 = %d", Programs().Get(0)->programid));
    // A session is a list of ordinary commands, so it is read back by running it.
    frontEnd.Ok(lines);
    // Each event is found again by the variable its line set; the ids in the listing are those the
    // restored events got.
    std::map<int, int> restored;
    for (std::size_t id = 0; id < before.size(); ++id)
        restored[static_cast<int>(id)] =
            std::stoi(frontEnd.Ok(FormatText("write (event_%d)", static_cast<int>(id))));
    // Rewrites the numbers that follow the words breakpoint or event in an old listing, which
    // covers both the event's own id and the events it links to. If old id 6 came back as 4,
    // \"code breakpoint 6\" turns into \"code breakpoint 4\". Addresses and counts do not follow
    // those words and stay as they are.
    auto renumbered = [&](const std::string &listing) {
        static const std::regex id("(breakpoint|event) ([0-9]+)");
        std::string out;
        std::sregex_iterator at(listing.begin(), listing.end(), id), end;
        std::size_t from = 0;
        for (; at != end; ++at) {
            out += listing.substr(from, static_cast<std::size_t>(at->position()) - from);
            // at() throws for an id that was not restored, so a link to an unknown event cannot
            // pass unnoticed.
            out += (*at)[1].str() + " " + std::to_string(restored.at(std::stoi((*at)[2].str())));
            from = static_cast<std::size_t>(at->position() + at->length());
        }
        // Adds what follows the last number; without any match this is the whole listing.
        return out + listing.substr(from);
    };
    for (std::size_t id = 0; id < before.size(); ++id)
        EXPECT_EQ(frontEnd.Ok(FormatText("events %d", restored[static_cast<int>(id)])),
                  renumbered(before[id]))
            << id << "\n"
            << lines;
    // Guards against extra events, which the comparison one by one would not show.
    EXPECT_EQ(Ids().size(), before.size()) << lines;
    frontEnd.Ok("events -all -remove");

    // A session of today's form, without the later options, still reads.
    frontEnd.Ok("event_0 = break print_a \nevent_1 = break counter -read -oneshot \n");
    EXPECT_EQ(frontEnd.Ok("events 1"),
              "oneshot data read breakpoint 1 on counter <hello.c 10 0> range 0x80000104 - "
              "0x80000107\n");
    frontEnd.Ok("events -all -remove");
}

TEST_F(ExecutionTest, AnExpressionIsWrittenAsOneWordAndReadBack) {
    // The quotes make the expression one word for the command language and are not part of it. The
    // session line has to put them back, or it would not read as one argument.
    int id = frontEnd.Result("watch \"(&counter)[0]\"");
    char *text = nullptr;
    std::size_t size = 0;
    std::FILE *file = open_memstream(&text, &size);
    Events().Find(id)->WriteSession("event_0", file);
    std::fclose(file);
    std::string line(text, size);
    std::free(text);
    // A watch that `watch` made by itself: no condition, so that it comes back without a range.
    EXPECT_EQ(line, "event_0 = break \"(&counter)[0]\" -program (prog_0) \n");
    Events().Remove(id);
    // The line names its program by the variable prog_0, which has to be set before the line is
    // run.
    frontEnd.Ok(FormatText("prog_0 = %d", Programs().Get(0)->programid));
    frontEnd.Ok(line);
    auto *again = static_cast<BreakpointEvent *>(Events().First());
    // Only the first event is wanted, so the walk is closed by hand; left open, it would turn the
    // removal below into a mere mark.
    Events().End();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->exprText, "(&counter)[0]");
    EXPECT_EQ(again->low, 0x80000104u);
    EXPECT_EQ(again->high, 0x80000107u);
    EXPECT_EQ(Describe(again->eventid),
              FormatText("data write breakpoint %d on (&counter)[0] <hello.c 10 0> address 0x80000104\n",
                         again->eventid));
    Events().Remove(again->eventid);
}

TEST_F(ExecutionTest, UpdateFollowsTheProgram) {
    int id = frontEnd.Result("break print_a");
    DebugEvent *event = Events().Find(id);
    ProgramSection *text = Programs().Get(0)->FindSectionByName(".text");
    // Moves the code section. print_a lies 0x40 into it, so the breakpoint has to follow to
    // 0x80000200 + 0x40 = 0x80000240.
    text->Relocate(0x80000200);
    target->log.clear();
    EXPECT_EQ(event->Update(), 1);
    EXPECT_EQ(event->low, 0x80000240u);
    // The update arms the event again under its id, once; moving the address in the field alone
    // would leave the target stopping at the old place.
    EXPECT_EQ(target->log, std::vector<std::string>{FormatText("Set %d", id)});

    // A watch keeps the condition and the length it was given: updated, a read watch of two bytes
    // of a global stays one.
    int watch = frontEnd.Result("watch counter -r -l 2");
    EXPECT_EQ(Events().Find(watch)->Update(), 1);
    EXPECT_EQ(Events().Find(watch)->type, kEventRead);
    EXPECT_EQ(Events().Find(watch)->low, 0x80000104u);
    // Two bytes from 0x80000104 end at 0x80000105. An update that took the size of the variable
    // again would give 0x80000107.
    EXPECT_EQ(Events().Find(watch)->high, 0x80000105u);
    Events().Remove(watch);

    // A statement that is no longer there cannot be updated.
    int gone = frontEnd.Result("break \"<hello.c 13>\"");
    // Puts a statement that hello.c does not have into the event, as if the program had been
    // rebuilt without the line.
    static_cast<BreakpointEvent *>(Events().Find(gone))->location =
        ScopePath("hello.c", std::vector<std::int32_t>{99}.data(), 1, 0);
    EXPECT_EQ(Events().Find(gone)->Update(), 0);
    // The hook reports only the event it could not update and disables it, since its old address
    // may now hold other code.
    EXPECT_EQ(programHooks.updateProgramEvents(Programs().Get(0)), std::vector<int>{gone});
    EXPECT_EQ(Events().Find(gone)->enabled, 0);
    frontEnd.Ok("events -all -remove");
}

TEST_F(ExecutionTest, LineStepsWidenToEveryStatementOfTheLine) {
    // Line 12 of main has two statements, at 0x08 and at 0x18.
    target->MoveTo({0x80000008, kPrintAWptr});
    target->Halt("test");
    // A plain step takes the one statement at the iptr, 0x80000008-0x8000000f.
    int id = frontEnd.Result("step");
    auto *event = static_cast<StepRangeEvent *>(Events().Find(id));
    EXPECT_EQ(event->rangeLow, 0x80000008u);
    EXPECT_EQ(event->rangeHigh, 0x8000000fu);
    Events().Remove(id);
    task->SetStopped("test");
    id = frontEnd.Result("step -l");
    event = static_cast<StepRangeEvent *>(Events().Find(id));
    EXPECT_EQ(event->mode, StepRangeEvent::kOver);
    EXPECT_EQ(event->rangeLow, 0x80000008u);
    EXPECT_EQ(event->rangeHigh, 0x8000001fu);
    Events().Remove(id);
}

} // namespace

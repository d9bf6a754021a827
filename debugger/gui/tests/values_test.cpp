/*
 * Checks the value classes for spaces, programs and tasks: how they parse the engine's lines, how
 * they format labels and list lines, and how they refresh themselves by asking the engine. The
 * list readers build on the same parsing and keep the entries of one space, while the context
 * functions read and change the engine's current selection. Tests that need the engine script its
 * replies with Answer first and then compare testCommands.requests with the commands expected, so
 * the order of those commands is checked too.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "debugger/gui/guiexceptions.h"
#include "debugger/gui/guivalues.h"
#include "debugger/gui/tests/guifixture.h"
#include "support/base/exceptions.h"

namespace {

class ValuesTest : public ScriptedTest {};

TEST_F(ValuesTest, SpaceLines) {
    struct Case {
        const char *line;
        int ok, id;
        const char *name;
        int state;
        const char *status, *target;
        int taskId;
        const char *label;
    };
    // The state is 1 for stopped, 4 for not connected and 2 for executing, which is also assumed
    // when the line names no state, as in "space 4". The target is the single word after
    // "connected to", so "core dump" gives "core". In "stopped by task 3" the task number goes to
    // taskId and the status text ends at "stopped by". A line that does not start with "space" and
    // a number is refused.
    const Case cases[] = {
        {"space 2 sim0 stopped", 1, 2, "sim0", 1, "stopped", "", -1, "2 sim0"},
        {"space 1 hw not connected  ", 1, 1, "hw", 4, "not connected", "", -1, "1 hw(no connect)"},
        {"space 0 qp44c2 connected to core dump", 1, 0, "qp44c2", 2, "executing", "core", -1, "0 qp44c2 => core"},
        {"space 3 sim1 stopped by task 3 at breakpoint connected to sim0 x", 1, 3, "sim1", 1, "stopped by",
         "sim0", 3, "3 sim1 => sim0"},
        {"space 4", 1, 4, "", 2, "executing", "", -1, "4 "},
        {"target sim0 connected to sim0", 0, -1, "", 0, "", "", -1, "(No Space)"},
        {"space", 0, -1, "", 0, "", "", -1, "(No Space)"},
        {"", 0, -1, "", 0, "", "", -1, "(No Space)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        GuiSpace space;
        // The old name must be gone after Parse, even when the line is refused: a failed parse
        // leaves an empty record, not the former one.
        space.name = "old";
        EXPECT_EQ(space.Parse(c.line), c.ok);
        EXPECT_EQ(space.id, c.id);
        EXPECT_EQ(space.name, c.name);
        EXPECT_EQ(space.state, c.state);
        EXPECT_EQ(space.statusText, c.status);
        EXPECT_EQ(space.targetText, c.target);
        EXPECT_EQ(space.taskId, c.taskId);
        EXPECT_EQ(space.GetLabel(1), c.label);
    }
    GuiSpace space;
    space.Parse("space 2 sim0 stopped connected to sim0");
    // An argument of 0 leaves the id out of the label; the cases above pass 1 and get it.
    EXPECT_EQ(space.GetLabel(0), "sim0 => sim0");
    // The id is right-aligned in three columns and the name padded to twelve, so the lines of a
    // list line up.
    EXPECT_EQ(space.FormatLine(), "  2 sim0         stopped connected to sim0");
    // The lines of the Targets window name the state the engine printed: the task that stopped the
    // space, and no run state for a core dump.
    struct Listed {
        const char *line, *shown;
    } listed[] = {
        {"space 0 qp44c2 stopped by task 0 connected to sim", "  0 qp44c2       stopped by task 0 connected to sim"},
        {"space 1 qp44c2 connected to core dump", "  1 qp44c2       connected to core"},
        {"space 3 sim1 not connected", "  3 sim1         not connected"},
        {"space 4", "  4              executing"},
    };
    // One object parses all four lines, so a target or task number left over from the line before
    // would show up in the formatted text.
    for (const Listed &l : listed) {
        ASSERT_EQ(space.Parse(l.line), 1) << l.line;
        EXPECT_EQ(space.FormatLine(), l.shown) << l.line;
    }
}

TEST_F(ValuesTest, ProgramLines) {
    struct Case {
        const char *line;
        int ok, id;
        const char *name;
        int spaceId;
    };
    // Both the word "program" and the "in space" part may be missing; without the latter the space
    // is -1. A number without a name, as in "program 3", is refused and the id goes back to -1.
    const Case cases[] = {
        {"3 fir in space 1", 1, 3, "fir", 1},
        {"program 3 fir", 1, 3, "fir", -1},
        {"  program 12 /src/a.lku in space 20\n", 1, 12, "/src/a.lku", 20},
        {"program 3", 0, -1, "", -1},
        {"", 0, -1, "", -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        GuiProgram program;
        EXPECT_EQ(program.Parse(c.line), c.ok);
        EXPECT_EQ(program.id, c.id);
        EXPECT_EQ(program.name, c.name);
        EXPECT_EQ(program.spaceId, c.spaceId);
    }
    GuiProgram program;
    program.Parse("program 3 fir");
    EXPECT_EQ(program.GetLabel(), "3 fir");
}

TEST_F(ValuesTest, TaskLines) {
    struct Case {
        const char *line;
        int ok, id, spaceId;
        const char *name, *state, *detail, *label;
    };
    // A task line needs a number, a closed quoted name, and a state followed by "at" and a
    // position. The first word after the name is the state and the rest before "at" the detail:
    // "scheduled last stopped at" gives "scheduled" and "last stopped". "stopped by breakpoint"
    // has no position, so the whole line is refused and the fields are reset.
    const Case cases[] = {
        {"task 2 \"unknown\" scheduled last stopped at 0x80000044 in space 0 ", 1, 2, 0, "unknown", "scheduled",
         "last stopped", "0x80000044"},
        {"task 1 \"main task\" stopped at <fir.c 27, 5 1>", 1, 1, -1, "main task", "stopped", "", "<fir.c 27, 5 1>"},
        {"task 1 \"main\" stopped by breakpoint", 0, -1, -1, "", "", "", "(No scope data)"},
        {"task 1 \"main\" ", 0, -1, -1, "", "", "", "(No scope data)"},
        {"task 1 \"main", 0, -1, -1, "", "", "", "(No scope data)"},
        {"task x \"main\" stopped at 0x1", 0, -1, -1, "", "", "", "(No scope data)"},
        {"process 1", 0, -1, -1, "", "", "", "(No scope data)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        GuiTask task;
        EXPECT_EQ(task.Parse(c.line, 0), c.ok);
        EXPECT_EQ(task.id, c.id);
        EXPECT_EQ(task.spaceId, c.spaceId);
        EXPECT_EQ(task.name, c.name);
        EXPECT_EQ(task.stateText, c.state);
        EXPECT_EQ(task.detailText, c.detail);
        EXPECT_EQ(task.location.GetLabel(), c.label);
        // A task line does not name the program, so the id stays unset until the task reads itself
        // from the engine.
        EXPECT_EQ(task.programId, -1);
    }
    // All these lines are decided from their text alone; none of them may cause a request.
    EXPECT_TRUE(testCommands.requests.empty());

    GuiTask task;
    task.Parse("task 1 \"main\" stopped at <fir.c 27 0>", 0);
    // "stopped" is written in capitals so that it stands out, while other states keep their
    // spelling.
    EXPECT_EQ(task.FormatLine(), "  1 main      STOPPED  <fir.c 27 0>");
    task.stateText = "executing";
    EXPECT_EQ(task.FormatLine(), "  1 main      executing  <fir.c 27 0>");
    EXPECT_EQ(task.GetLabel(), "1 main");
}

TEST_F(ValuesTest, ABareNumberMakesTheTaskReadItself) {
    Answer("task 3", {"task 3 \"t3\" stopped at 0x80000010 in space 1", "iptr = 0x80000010", "wptr = 0x80000700",
                      "program 2 fir", "other line"});
    GuiTask task;
    // A text that starts with a number instead of "task" makes Parse send "task 3" and read the
    // whole reply. The first line supplies id, space and position, the wptr line the location's
    // second address, and the program line programId; the other line is ignored.
    EXPECT_EQ(task.Parse("3", 0), 1);
    EXPECT_EQ(testCommands.requests, (std::vector<std::string>{"task 3"}));
    EXPECT_EQ(task.id, 3);
    EXPECT_EQ(task.spaceId, 1);
    EXPECT_EQ(task.programId, 2);
    EXPECT_EQ(task.location.addressText, "0x80000010");
    EXPECT_EQ(task.location.wptrText, "0x80000700");

    // An unknown task is no task, silently; another failure is shown.
    Answer("task 4", {}, "task error-unknown task 4");
    EXPECT_EQ(task.Parse("4", 0), 0);
    EXPECT_EQ(task.id, -1);
    EXPECT_TRUE(TakeBoxes().empty());
    Answer("task 5", {}, "task error-something broke");
    ExpectBoxes(1);
    // The word after the number does not matter: the engine is still asked for task 5, and its
    // failure is shown because it is not about an unknown task.
    EXPECT_EQ(task.Parse("5 tail", 0), 0);
    EXPECT_EQ(TakeBoxes().size(), 1u);
}

TEST_F(ValuesTest, ListsKeepTheLinesOfTheirSpace) {
    Answer("program -all", {"1 fir in space 1", "garbage", "2 iir in space 2", "program 3 main in space 1"});
    auto programs = ReadProgramList(1);
    ASSERT_TRUE(programs);
    // Of the four lines, "garbage" does not parse and iir lies in space 2, so fir and main remain
    // in the order the engine listed them.
    ASSERT_EQ(programs->count, 2);
    EXPECT_EQ(static_cast<GuiProgram *>(programs->At(0))->name, "fir");
    EXPECT_EQ(static_cast<GuiProgram *>(programs->At(1))->name, "main");
    // A space of -1 means no filter, so iir is kept too and just the unreadable line is dropped.
    EXPECT_EQ(ReadProgramList(-1)->count, 3);

    Answer("task -all -update", {"task 1 \"a\" stopped at 0x1 in space 0", "task 2 \"b\" stopped at 0x2 in space 1"});
    auto tasks = ReadTaskList(1, 1, 0);
    ASSERT_TRUE(tasks);
    ASSERT_EQ(tasks->count, 1);
    EXPECT_EQ(static_cast<GuiTask *>(tasks->At(0))->id, 2);

    Answer("space -all", {"space 0 a stopped", "space 1 b connected to sim0", "other"});
    auto spaces = ReadSpaceList();
    ASSERT_TRUE(spaces);
    EXPECT_EQ(spaces->count, 2);

    Answer("space -all", {}, "space error-broken");
    ExpectBoxes(1);
    // A null list means the command failed, which callers must be able to tell from a list that is
    // empty.
    EXPECT_FALSE(ReadSpaceList()) << "a failing list command gives no list";
    TakeBoxes();
}

TEST_F(ValuesTest, AListedTaskIsItsOwnLineWhateverLinesWereSkippedBeforeIt) {
    // A line of another space or no task at all leaves its place to the next: no field of it may
    // stay behind in the task listed after it.
    const std::vector<std::string> lines = {
        "task 1 \"a\" stopped at <m.c 5, 6, 7 2> in space 0",
        "task 2 \"second task\" scheduled last stopped at <include/deep.h 9, 1, 2, 3 4> in space 1",
        "garbage",
        "task 3 \"c\" stopped at 0x30 in space 0",
        "task 4 \"d\" waiting for semaphore 2 at <n.c 8 0> in space 0",
    };
    // Filtering for space 0 skips task 2 and the garbage line. Task 2 has a longer name, a detail
    // text and four line numbers, so anything it left behind would be visible in task 3.
    auto list = TaskListFromLines(lines, 0, 0);
    ASSERT_TRUE(list);
    std::vector<int> ids;
    for (GwListIterator it(*list); GwObject *object = it.Next();) {
        auto *listed = static_cast<GuiTask *>(object);
        ids.push_back(listed->id);
        GuiTask alone;
        ASSERT_TRUE(alone.Parse(lines[listed->id == 1 ? 0 : listed->id == 3 ? 3 : 4], 0));
        SCOPED_TRACE(alone.FormatLine());
        EXPECT_EQ(listed->FormatLine(), alone.FormatLine());
        EXPECT_EQ(listed->spaceId, 0);
        EXPECT_EQ(listed->location.count, alone.location.count);
        EXPECT_EQ(listed->location.addressForm, alone.location.addressForm);
        EXPECT_FALSE(listed->location.Differs(alone.location));
    }
    EXPECT_EQ(ids, (std::vector<int>{1, 3, 4}));
    EXPECT_EQ(TaskListFromLines(lines, -1, 0)->count, 4);
    // No lines give an empty list, not a null one.
    EXPECT_EQ(TaskListFromLines({}, -1, 0)->count, 0);
}

TEST_F(ValuesTest, TheContextSettersReportWhatTheCallerDoesNotHandle) {
    // An id of -1 means there is nothing to select: the call succeeds without sending a request.
    EXPECT_EQ(SelectContextSpace(-1), 1);
    EXPECT_TRUE(testCommands.requests.empty());

    // The answer scripted for "context" also serves "context -p 4" and "context -t 4". An unknown
    // program is left to the caller of SetContextProgram, without a box, but the same message is
    // shown when it comes from SetContextTask.
    Answer("context", {}, "context error-unknown program 4");
    EXPECT_EQ(SetContextProgram(4), 0);
    EXPECT_TRUE(TakeBoxes().empty());
    ExpectBoxes(1);
    EXPECT_EQ(SetContextTask(4), 0);
    EXPECT_EQ(TakeBoxes().size(), 1u);
    Answer("context", {}, "context error-unknown task 4");
    // SetContextTask shows an unknown task as well, so its callers need not report the failure
    // themselves.
    ExpectBoxes(1);
    EXPECT_EQ(SetContextTask(4), 0);
    EXPECT_EQ(TakeBoxes().size(), 1u);
    EXPECT_EQ(testCommands.requests,
              (std::vector<std::string>{"context -p 4", "context -t 4", "context -t 4"}));

    Answer("context", {"spaceid = 3", "programid = undefined", "current programid = 7"});
    EXPECT_EQ(ReadContextSpaceId(), 3);
    // "undefined" is read as -1, and the 7 in the line that begins with "current" must not be
    // taken in its place.
    EXPECT_EQ(ReadContextProgramId(), -1);
}

TEST_F(ValuesTest, ASpaceDescribesItselfWithItsRunTimeSystem) {
    Answer("context", {"spaceid = 0"});
    Answer("space", {"space 2 qp44c2", "connected to core dump"});
    Answer("runtime", {"c2rtl", "more"});
    GuiSpace space;
    space.id = 2;
    // The space command and the runtime command describe the current space, so Describe notes the
    // current one, 0, switches to 2, asks both and switches back. Leaving out the last step would
    // change the user's selection. Of the runtime reply the first line is used, and it is the one
    // text without a newline.
    EXPECT_EQ(space.Describe(), (std::vector<std::string>{"space 2 qp44c2\n", "connected to core dump\n",
                                                          "Runtime: c2rtl"}));
    EXPECT_EQ(testCommands.requests,
              (std::vector<std::string>{"context", "context -s 2", "space", "runtime", "context -s 0"}));
}

TEST_F(ValuesTest, RefreshesRaiseWhenTheEngineCannotDescribe) {
    GuiSpace space;
    // This space has not been read from anything yet, so there is nothing the engine could
    // describe and Refresh raises.
    EXPECT_EQ(GuardedRegion([&] { space.Refresh(); }), kGuiNoEngineData);
    Answer("space 1", {"space 1 sim0", "connected to sim0"});
    space.id = 1;
    EXPECT_EQ(GuardedRegion([&] { space.Refresh(); }), 0);
    // The target comes from the second line of the reply, so Refresh has to look at more than the
    // first.
    EXPECT_EQ(space.targetText, "sim0");
    Answer("space 1", {"bogus"});
    EXPECT_EQ(GuardedRegion([&] { space.Refresh(); }), kGuiNoEngineData);
    // After an unreadable reply the space no longer claims to be space 1.
    EXPECT_EQ(space.id, -1);

    GuiProgram program;
    // A program without an id counts as refreshed and returns 1, where a space in the same
    // condition raises.
    EXPECT_EQ(program.Refresh(), 1);
    Answer("program 2", {"program 2 fir in space 1"});
    program.id = 2;
    EXPECT_EQ(program.Refresh(), 1);
    EXPECT_EQ(program.spaceId, 1);
}

// TestBacktrace replies with whatever these two variables hold, so each case sets them before it
// calls ReadWhere.
int backtraceAnswer = 0;
std::vector<std::string> backtraceLines;
int TestBacktrace(int, std::vector<std::string> &lines, int, int) {
    lines = backtraceLines;
    return backtraceAnswer;
}

TEST_F(ValuesTest, TheFrameNumberComesFromTheFirstBacktraceLine) {
    struct Case {
        QueryBacktraceHook hook;
        int answer;
        std::vector<std::string> lines;
        int where;
    };
    // The number at the start of the first line is the result, 2 in the first case. A first line
    // without a number, an empty reply, a nonzero return value such as 10, and a missing hook all
    // give -1.
    const Case cases[] = {
        {TestBacktrace, 0, {"2 print_a() at <fir.c 27 0>", "1 main()"}, 2},
        {TestBacktrace, 0, {"print_a() at <fir.c 27 0>"}, -1},
        {TestBacktrace, 0, {}, -1},
        {TestBacktrace, 10, {"2 x"}, -1},
        {nullptr, 0, {"2 x"}, -1},
    };
    for (const Case &c : cases) {
        SetQueryBacktraceHook(c.hook);
        backtraceAnswer = c.answer;
        backtraceLines = c.lines;
        GuiTask task;
        task.id = 1;
        EXPECT_EQ(task.ReadWhere(), c.where);
        // Without a task id the result is -1, even in the case where the hook has a good reply
        // ready.
        task.id = -1;
        EXPECT_EQ(task.ReadWhere(), -1);
    }
    // The hook is global and would otherwise still be in place for later tests.
    SetQueryBacktraceHook(nullptr);
}

} // namespace

// The request channel, the values and the context bracket against the real engine: its error texts,
// its listings and its data contexts. A change of wording in the engine fails here.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "debugger/engine/awareness.h"
#include "debugger/engine/debugcontext.h"
#include "debugger/engine/spacetable.h"
#include "debugger/exec/events.h"
#include "debugger/exec/exec.h"
#include "debugger/exec/tests/testtarget.h"
#include "debugger/gui/guiexceptions.h"
#include "debugger/gui/guivalues.h"
#include "debugger/gui/tests/engine/targetfixture.h"
#include "debugger/gui/tests/guifixture.h"
#include "debugger/symbols/program.h"
#include "debugger/symbols/symbols.h"
#include "debugger/values/task.h"
#include "osaware/rtos.h"
#include "support/base/exceptions.h"
#include "support/base/searchpath.h"

namespace {

// The program scopes.dbg on the in-process test target, stopped in print_a, with the bare C2
// run-time system.
class EngineTest : public GuiTest {
  protected:
    // The base set-up comes first, then the symbol and execution parts are put in once for the
    // whole suite; the single tests only load and unload a target.
    static void SetUpTestSuite() {
        GuiTest::SetUpTestSuite();
        InstallSymbols();
        InstallExec();
    }
    // A failed ASSERT here makes gtest skip the test body, so no test runs without a stopped task;
    // TearDown is still called.
    void SetUp() override {
        GuiTest::SetUp();
        target = LoadTestTarget(frontEnd);
        target->Halt("test");
        ASSERT_NE(target->stoppingTask, nullptr);
    }
    // Undoes SetUp in reverse, so the target leaves the front end before the base fixture takes
    // its own part down.
    void TearDown() override {
        UnloadTestTarget(frontEnd);
        GuiTest::TearDown();
    }
    // The number of records on the engine's data context stack.
    int ContextDepth() {
        int depth = 0;
        // Follows the below links down from the top record, borrowing plain pointers without
        // taking ownership. An empty stack gives 0.
        for (const DebugContextRecord *r = frontEnd.spaceTable->context->Top(); r; r = r->below.get())
            ++depth;
        return depth;
    }
    // The id of the stopped task as the engine lists it.
    int TaskId() {
        auto tasks = ReadTaskList(-1, 1, 0);
        // EXPECT is used because a fatal ASSERT cannot stand in a function that returns a value.
        // An absent or empty list is recorded as a failure and answered with -1.
        EXPECT_TRUE(tasks && tasks->count > 0);
        return tasks && tasks->count > 0 ? static_cast<GuiTask *>(tasks->At(0))->id : -1;
    }

    TestTarget *target = nullptr;
};

TEST_F(EngineTest, TheEngineErrorTextsAreClassified) {
    // code is the number left in lastErrorCode; raised is what GuardedRegion returns, 0 when
    // nothing was raised. In this table only the unknown space raises; the other errors just leave
    // their number.
    struct Case {
        const char *command;
        int code;
        int raised;
    };
    const Case cases[] = {
        {"context -s 99", 9, kGuiUnknownSpace},
        {"context 5", 21, 0},
        {"program 99", 8, 0},
        {"task 99", 10, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command);
        CommandOutput output;
        // Taken before the request, so that the comparison below shows a failed command leaving no
        // record on the context stack.
        int depth = ContextDepth();
        EXPECT_EQ(GuardedRegion([&] { cmdManager.Request(0, c.command, output, 0); }), c.raised);
        EXPECT_EQ(cmdManager.lastErrorCode, c.code) << cmdManager.lastErrorText.value_or("");
        EXPECT_EQ(ContextDepth(), depth);
    }
    int task = TaskId();
    CommandOutput output;
    // The frame error is provoked under a context that names an existing task, so 15 is about
    // frame 99 and not about the task.
    ASSERT_EQ(cmdManager.Request(0, FormatText("context -n -t %d", task), output, 0), 1);
    EXPECT_EQ(cmdManager.Request(0, "context -f 99", output, 0), 0);
    EXPECT_EQ(cmdManager.lastErrorCode, 15) << cmdManager.lastErrorText.value_or("");
    cmdManager.Request(0, "context -d", output, 0);
    EXPECT_TRUE(TakeBoxes().empty());
}

TEST_F(EngineTest, TheTaskOfTheTargetReadsItselfWithItsRegistersAndProgram) {
    auto tasks = ReadTaskList(target->spaceid, 1, 0);
    ASSERT_TRUE(tasks);
    ASSERT_EQ(tasks->count, 1);
    auto *listed = static_cast<GuiTask *>(tasks->At(0));
    EXPECT_EQ(listed->spaceId, target->spaceid);
    EXPECT_EQ(listed->location.GetLabel(), "<hello.c 31 0>");
    EXPECT_EQ(listed->stateText, "stopped");
    // A space without tasks gives a list with count 0, not a null one; the arrow relies on that.
    EXPECT_EQ(ReadTaskList(target->spaceid + 1, 0, 0)->count, 0);

    GuiTask task;
    // Only the id is filled in; Refresh has to fetch the values checked below from the engine.
    task.id = listed->id;
    ASSERT_EQ(task.Refresh(0), 1);
    EXPECT_EQ(task.location.addressText, "0x80000044");
    EXPECT_EQ(task.location.wptrText, "0x80001000");
    EXPECT_EQ(task.programId, 0);
    EXPECT_EQ(task.name, listed->name);
    EXPECT_TRUE(TakeBoxes().empty());
}

TEST_F(EngineTest, PushContextRepairsWhatTheEngineNoLongerKnowsAndLeavesTheDepthAsItWas) {
    GwTest::MakeWindow(); // the owner of boxes
    TestWindow *window = NewWindow();
    int depth = ContextDepth();

    // An unknown task drops the task and the frame.
    window->space.id = target->spaceid;
    window->task.id = 77;
    window->frameId = 1;
    // 0 means that a context was pushed, here after the repair, so a PopContext has to follow.
    EXPECT_EQ(window->PushContext(1), 0);
    EXPECT_EQ(window->task.id, -1);
    EXPECT_EQ(window->frameId, -1);
    window->PopContext();
    EXPECT_EQ(ContextDepth(), depth);

    // An unknown frame of a known task drops the frame.
    window->task.id = TaskId();
    window->frameId = 99;
    EXPECT_EQ(window->PushContext(1), 0);
    EXPECT_EQ(window->frameId, -1);
    EXPECT_NE(window->task.id, -1);
    window->PopContext();
    EXPECT_EQ(ContextDepth(), depth);

    // A failure the push cannot repair is reported once.
    window->location.Parse("<nosuch.c 3 0>", 0);
    ExpectBoxes(1);
    int answer = window->PushContext(1);
    // Either outcome is accepted. After 0 a record lies on the stack and must be popped; after
    // another answer nothing was pushed, but exactly one box must have been shown. The depth check
    // holds for both.
    if (answer == 0)
        window->PopContext();
    else
        EXPECT_EQ(TakeBoxes().size(), 1u);
    EXPECT_EQ(ContextDepth(), depth);
    // The bad location and its boxes are cleared, so that the next part fails through its space
    // alone and the final check sees only new boxes.
    window->location.Clear();
    TakeBoxes();

    // A space deleted meanwhile drops the whole context.
    CommandOutput output;
    ASSERT_EQ(cmdManager.Request(0, "core", output, 0), 1);
    int second = output.result;
    window->space.id = second;
    window->program.id = 0;
    ASSERT_EQ(cmdManager.Request(0, FormatText("space %d -delete", second), output, 0), 1);
    // Here PushContext raises instead of answering and leaves nothing pushed: no PopContext
    // follows, yet the depth is unchanged.
    EXPECT_EQ(GuardedRegion([&] { window->PushContext(1); }), kGuiSpaceVanished);
    EXPECT_EQ(window->space.id, -1);
    EXPECT_EQ(window->task.id, -1);
    EXPECT_EQ(window->program.id, -1);
    EXPECT_EQ(ContextDepth(), depth);
    EXPECT_TRUE(TakeBoxes().empty());
}

TEST_F(EngineTest, ApplyContextReadsTheSpaceProgramAndTask) {
    TestWindow *window = NewWindow();
    WindowOptions settings;
    settings.space = target->spaceid;
    settings.program = 0;
    settings.task = TaskId();
    window->ApplyContext(settings);
    EXPECT_EQ(window->space.id, target->spaceid);
    EXPECT_EQ(window->program.name, "scopes.dbg");
    EXPECT_EQ(window->program.spaceId, target->spaceid);
    EXPECT_EQ(window->task.location.addressText, "0x80000044");
}

// The demo core dump as `make run` loads it.
class DemoTest : public GuiTest {
  protected:
    static void SetUpTestSuite() {
        GuiTest::SetUpTestSuite();
        InstallSymbols();
        InstallExec();
        SetAwarenessPlugin({CreateRTOSIF, DeleteRTOSIF, ListRTOS});
    }
    void SetUp() override {
        GuiTest::SetUp();
        // The list is emptied first so that the demo directory stands alone in it before demo.in
        // is included.
        ClearSearchDirectories();
        AddSearchDirectoryPath(DEMO_DIR);
        frontEnd.Ok("include " QP44_RUN_CFG);
        frontEnd.Ok("core\ninclude demo.in");
    }
    void TearDown() override {
        frontEnd.spaceTable->DeleteAll();
        GuiTest::TearDown();
    }
};

TEST_F(DemoTest, TheDemoDumpIsOneCoreDumpSpace) {
    auto spaces = ReadSpaceList();
    ASSERT_TRUE(spaces);
    ASSERT_EQ(spaces->count, 1);
    auto *space = static_cast<GuiSpace *>(spaces->At(0));
    // Refresh can raise, so it runs guarded; 0 says that it came through.
    ASSERT_EQ(GuardedRegion([&] { space->Refresh(); }), 0);
    EXPECT_EQ(space->targetText, "core");
    EXPECT_EQ(space->state, GuiSpace::kCoreDump);
    EXPECT_EQ(space->GetLabel(1), FormatText("%d qp44c2 => core", space->id));

    CommandOutput direct;
    ASSERT_EQ(cmdManager.Request(0, "space", direct, 0), 1);
    std::vector<std::string> expected;
    // The engine's lines come without a newline while Describe adds one, so the expected text is
    // built to match.
    for (const std::string &line : direct.lines)
        expected.push_back(line + "\n");
    std::vector<std::string> described = space->Describe();
    EXPECT_EQ(described, expected);

    // This must come after the comparison above: once a run-time system is set, Describe gives one
    // line more, the last, which has no newline.
    ASSERT_EQ(cmdManager.Request(0, "runtime c2rtl", direct, 0), 1);
    described = space->Describe();
    ASSERT_EQ(described.size(), expected.size() + 1);
    EXPECT_EQ(described.back(), "Runtime: c2rtl");
    EXPECT_EQ(ReadContextSpaceId(), space->id);
    EXPECT_TRUE(TakeBoxes().empty());
}

} // namespace

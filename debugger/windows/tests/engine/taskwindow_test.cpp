// The task window on the real engine: the windows' program on a core dump with its two processes
// (runtime c2rtlmulti), and on a served simulator for Go and Stop. Requests are read in the log.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "debugger/engine/textformat.h"
#include "debugger/target/targetspace.h"
#include "debugger/windows/codewindow.h"
#include "debugger/windows/taskwindow.h"
#include "debugger/windows/tests/windowsfixture.h"

namespace {

// Opens task windows through the task manager and compares list, details, popup and title with the
// tasks and requests of the engine. Loading is left to each test, because one of them needs a
// session with no space at all. The core dump tests follow a chosen task into the details and the
// code window. The derived fixture installs a target for its suite, and its tests run the program
// to a stop before they check that run commands change the listed states.
class TaskWindowTest : public WindowsTest {
  protected:
    RequestLog log;
    void SetUp() override {
        WindowsTest::SetUp();
        // Titles carry this static number; starting each test at 0 keeps the expected "Tasks[0]"
        // independent of test order.
        TaskWindow::nextNumber = 0;
    }
    TaskWindow *Open(int space = 0) {
        WindowOptions settings;
        settings.space = space;
        TheTaskManager()->OpenWindow(settings);
        // OpenWindow leaves the window's id in the settings, whether the window is new, raised or
        // reused, and the lookup turns that id into the pointer.
        TaskWindow *window = TheTaskManager()->Lookup(settings.id, 0);
        EXPECT_NE(window, nullptr);
        return window;
    }
    // This name hides the base fixture's Items, so the call has to be qualified to reach the
    // version that takes a list.
    static std::vector<std::string> Items(TaskWindow *window) { return WindowsTest::Items(window->m_List); }
    static std::string Details(TaskWindow *window) { return window->m_Details->GetText().value_or(""); }
    static int Selected(TaskWindow *window) {
        GwListSelection *selection = window->m_List->GetSelection();
        // No selection object and an empty selection both give -1; otherwise the first selected
        // row counts.
        return selection && selection->count > 0 ? selection->indices[0] : -1;
    }
};

TEST_F(TaskWindowTest, TheListShowsEveryTaskAndKeepsTheSelectionOverAnUpdate) {
    LoadWindowsDump(true);
    TaskWindow *window = Open();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(wsys::GetText(window->window->handle), "Tasks[0]: 0 qp44c2 => core") << "a core dump's label";
    std::vector<std::string> items = Items(window);
    ASSERT_EQ(items.size(), 3u) << testing::PrintToString(items);
    // One line per task, as the task formats itself.
    std::unique_ptr<GwObjectList> tasks = ReadTaskList(0, 0, 1);
    ASSERT_TRUE(tasks);
    // The engine's tasks and the rows are walked in step, so the order must agree as well as the
    // text.
    GwListIterator it(*tasks);
    for (const std::string &item : items)
        EXPECT_EQ(item, static_cast<GuiTask *>(it.Next())->FormatLine());
    EXPECT_EQ(Selected(window), -1);

    // Takes the second row, so that a list falling back to its first row on Refresh would be
    // noticed.
    driver->ClickRow(window->m_List->handle, 1);
    int chosen = window->task.id;
    EXPECT_NE(chosen, -1);
    EXPECT_EQ(Details(window).rfind("task " + std::to_string(chosen), 0), 0u) << Details(window);
    EXPECT_EQ(Popup(window), (std::vector<std::string>{"Refresh", "---", "Code..."})) << "a core dump neither goes nor stops";

    // Without this, requests made while the window opened could pass for those of Refresh.
    log.texts.clear();
    ASSERT_TRUE(driver->ChooseMenu(window->window->handle, kTaskRefresh));
    EXPECT_TRUE(log.Sent("task -all -update")) << testing::PrintToString(log.texts);
    // Task id, selected row and details are checked separately, since an update could keep one and
    // lose another.
    EXPECT_EQ(window->task.id, chosen);
    EXPECT_EQ(Selected(window), 1);
    EXPECT_EQ(Details(window).rfind("task " + std::to_string(chosen), 0), 0u);

    // An item whose first word is no number clears the details and chooses no task.
    window->m_List->AppendItem("  none of these");
    // The three tasks take rows 0 to 2, so the appended item is row 3.
    driver->ClickRow(window->m_List->handle, 3);
    EXPECT_EQ(window->task.id, -1);
    EXPECT_EQ(Details(window), "");
    // Code... needs a chosen task and is gone from the popup; Refresh does not and stays.
    EXPECT_EQ(Popup(window), (std::vector<std::string>{"Refresh", "---"}));
}

TEST_F(TaskWindowTest, ChoosingATaskRaisesItsCodeWindowAndCodeOpensOne) {
    LoadWindowsDump(true);
    CodeWindow *code = TheCodeManager()->OpenOnSpace(0);
    ASSERT_NE(code, nullptr);
    // Has to be set before the click, which is what moves the code window to the chosen task.
    code->m_FollowMode = kFollowTaskWindow;
    TaskWindow *window = Open();
    ASSERT_NE(window, nullptr);
    driver->ClickRow(window->m_List->handle, 2);
    EXPECT_EQ(code->task.id, window->task.id) << "a code window following the task window moves";
    // With no code window shown, Code... opens one on the task.
    code->Hide();
    // If a code window were still shown, the single visible window found below would not prove
    // that Code... had opened one.
    ASSERT_TRUE(TheCodeManager()->Visible().empty());
    ASSERT_TRUE(driver->ChooseMenu(window->window->handle, kTaskCode));
    for (const std::string &box : TakeBoxes())
        ADD_FAILURE() << box;
    std::vector<CodeWindow *> shown = TheCodeManager()->Visible();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown.front()->task.id, window->task.id);
}

TEST_F(TaskWindowTest, OneWindowPerSpaceIsShownAndAHiddenOneIsReused) {
    LoadWindowsDump(true);
    TaskWindow *window = Open();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(Open(), window) << "the space's window is raised";
    EXPECT_EQ(TheTaskManager()->CountVisible(), 1);
    window->Hide();
    // Space -1 differs from the window's space 0, so getting the same pointer back shows that a
    // hidden window is reused whatever its old space was.
    TaskWindow *other = Open(-1);
    EXPECT_EQ(other, window) << "the hidden window serves another space";
    EXPECT_EQ(TheTaskManager()->CloseWindow(987654), 0);
}

// Before any space exists the window says so, lists nothing and offers only Refresh.
TEST_F(TaskWindowTest, AWindowWithoutSpaceIsTitledNoAddressSpace) {
    // Nothing was loaded in this test, so no space exists that the window could show.
    TaskWindow *window = Open(-1);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(wsys::GetText(window->window->handle), "Tasks[0]: No Address space");
    EXPECT_TRUE(Items(window).empty()) << testing::PrintToString(Items(window));
    EXPECT_EQ(Popup(window), (std::vector<std::string>{"Refresh", "---"}));
}

class TaskServedTest : public TaskWindowTest {
  protected:
    // This static function hides the base fixture's, and gtest calls only this one, so the base
    // setup must be called by hand. It runs once, before the first test of the suite.
    static void SetUpTestSuite() {
        TaskWindowTest::SetUpTestSuite();
        InstallTarget();
    }
};

// On the simulator Go marks every stopped task as executing at once, and Stop stops the target.
TEST_F(TaskServedTest, GoMarksTheTasksExecutingAndStopStopsTheTarget) {
    ::setenv("QP44ROOT", QP44_BUILD_ROOT, 1);
    // The closing "go", "wait" and "task -update" leave the program stopped with its task states
    // read, which the STOPPED title and the Go item below depend on.
    Run("target sim qp44sim \"qp44sim -c2 -q " WINDOWS_FIXTURES "/windows.hex\" \"simulatorconfig qp44c2\"\n"
        "connect sim\nload windows.lku\nruntime c2rtl\nbreak f -o\ngo\nwait\ntask -update");
    TaskWindow *window = Open(ReadContextSpaceId());
    ASSERT_NE(window, nullptr);
    // With an empty list the loop after Go would pass without checking a single row.
    ASSERT_FALSE(Items(window).empty());
    EXPECT_EQ(wsys::GetText(window->window->handle), "Tasks[0]: Address space STOPPED");
    EXPECT_EQ(Popup(window), (std::vector<std::string>{"Go", "---", "Refresh", "---"}));
    // The script above has a "go" of its own; only one sent by the window may count.
    log.texts.clear();
    window->Go();
    EXPECT_TRUE(log.Sent("go")) << testing::PrintToString(log.texts);
    // Nothing waits between Go and this loop, so the rows must have changed within the command
    // itself.
    for (const std::string &item : Items(window))
        EXPECT_EQ(item.find("STOPPED"), std::string::npos) << item;
    window->Stop();
    EXPECT_TRUE(log.Sent("stop")) << testing::PrintToString(log.texts);
}

// The code window's run commands show the task window's stopped tasks as executing at once,
// without asking the engine for the task list.
TEST_F(TaskServedTest, TheCodeWindowsRunCommandsMarkTheTasksExecuting) {
    ::setenv("QP44ROOT", QP44_BUILD_ROOT, 1);
    Run("target sim qp44sim \"qp44sim -c2 -q " WINDOWS_FIXTURES "/windows.hex\" \"simulatorconfig qp44c2\"\n"
        "connect sim\nload windows.lku\nruntime c2rtl\nbreak h -o\nbreak f\ngo\nwait\ntask -update");
    // The space number is asked for, not assumed, and both windows must share it for the run
    // commands to reach the task window's rows.
    const int space = ReadContextSpaceId();
    CodeWindow *code = TheCodeManager()->OpenOnSpace(space);
    ASSERT_NE(code, nullptr);
    TaskWindow *window = Open(space);
    ASSERT_NE(window, nullptr);
    const struct {
        const char *name;
        const char *sent;
        std::function<void()> command;
    } cases[] = {
        {"Step", "step -l", [&] { code->Step(kCodeElemStepLine); }},
        {"Go", "go", [&] { code->Go(); }},
        {"StepOut", "stepout", [&] { code->StepOut(); }},
    };
    // The cases share one target: each command starts from where the one before it stopped.
    for (const auto &entry : cases) {
        SCOPED_TRACE(entry.name);
        // Brings the rows back to STOPPED after the previous case marked them as executing;
        // otherwise the check below would fail from the second case on.
        window->Update(1);
        std::vector<std::string> before = Items(window);
        ASSERT_TRUE(std::any_of(before.begin(), before.end(),
                                [](const std::string &item) { return item.find("STOPPED") != std::string::npos; }))
            << testing::PrintToString(before);
        // Cleared after the update, whose own requests would otherwise count against the check
        // that no "task -all" was sent.
        log.texts.clear();
        entry.command();
        EXPECT_TRUE(log.Sent(entry.sent)) << testing::PrintToString(log.texts);
        EXPECT_FALSE(log.Sent("task -all")) << "marked without asking the engine";
        for (const std::string &item : Items(window))
            EXPECT_EQ(item.find("STOPPED"), std::string::npos) << item;
        // Lets the target stop again, since the next command needs stopped tasks to begin with.
        Run("wait");
    }
    for (const std::string &box : TakeBoxes())
        ADD_FAILURE() << box;
}

} // namespace

/*
 * Drives a window manager and its test windows against a scripted debugger engine. A test queues
 * an engine answer with Answer, calls one window or manager method, and then compares the window's
 * fields and the exact list of requests in testCommands. Because whole request lists are compared,
 * an extra or reordered request fails a test just as a wrong one does. Tests that make the engine
 * fail also check how many message boxes came up, and GuardedRegion turns an exception that leaves
 * a call into a code to compare.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "debugger/gui/debuggerwindow.h"
#include "debugger/gui/guiexceptions.h"
#include "debugger/gui/tests/guifixture.h"
#include "support/base/exceptions.h"

namespace {

// GoogleTest builds a new fixture object for each test, so the manager starts without windows and
// its counts and defaults carry nothing over from another test.
class WindowsTest : public ScriptedTest {
  protected:
    DebuggerWindowManager manager{kKindMemory};
};

// A window partly off the screen's left edge is read as at the edge; one at the edge (0) stays
// there, so that a session puts it back where it was.
TEST_F(WindowsTest, GeometryIsReadHeldToTheScreenAndSetOnlyWhenGiven) {
    TestWindow *window = NewWindow(manager);
    window->window->SetGeometry(-4, 0, 300, 200);
    WindowOptions settings;
    window->GetSettings(settings);
    EXPECT_EQ(settings.x, 0);
    EXPECT_EQ(settings.y, 0);
    EXPECT_EQ(settings.width, 300);
    EXPECT_EQ(settings.height, 200);
    EXPECT_EQ(settings.id, window->id);

    WindowOptions move;
    move.x = 100;
    move.y = 100;
    window->SetGeometry(move);
    WindowOptions after;
    window->GetSettings(after);
    EXPECT_EQ(std::vector<int>({after.x, after.y, after.width, after.height}), std::vector<int>({100, 100, 300, 200}));
    // A default WindowOptions has no place or size set, so the second read must give the same four
    // numbers as the first.
    window->SetGeometry(WindowOptions());
    window->GetSettings(after);
    EXPECT_EQ(std::vector<int>({after.x, after.y, after.width, after.height}), std::vector<int>({100, 100, 300, 200}));
}

TEST_F(WindowsTest, TheManagerClosesUpdatesAndCountsItsWindows) {
    TestWindow *four = NewWindow(manager);
    TestWindow *nine = NewWindow(manager);
    four->id = 4;
    nine->id = 9;
    nine->space.id = 2;
    // The result tells whether the id was handled, not how many windows were. Id 9 gives 1, the
    // unknown 5 gives 0, and -1 reaches both windows yet still gives 1, which leaves the counts at
    // 1 and 2.
    EXPECT_EQ(manager.Update(9), 1);
    EXPECT_EQ(nine->updates, 1);
    EXPECT_EQ(four->updates, 0);
    EXPECT_EQ(manager.Update(5), 0);
    EXPECT_EQ(manager.Update(-1), 1);
    EXPECT_EQ(std::vector<int>({four->updates, nine->updates}), std::vector<int>({1, 2}));

    GuiSpace space;
    space.id = 2;
    EXPECT_EQ(manager.CountOnSpace(space), 1);
    EXPECT_EQ(manager.CountVisible(), 2);
    // Closing hides a window but keeps it in the manager: id 4 is still found by GetWindow below,
    // and Show brings it back. An id that no window has gives 0.
    EXPECT_EQ(manager.CloseWindow(5), 0);
    EXPECT_EQ(manager.CloseWindow(4), 1);
    EXPECT_EQ(four->visible, 0);
    EXPECT_EQ(manager.Update(4), 1) << "a hidden window is handled, not updated";
    EXPECT_EQ(four->updates, 1);
    EXPECT_EQ(manager.GetWindow(4), four);
    manager.CloseOnSpace(2);
    EXPECT_EQ(nine->visible, 0);
    four->Show();
    nine->Show();
    EXPECT_EQ(manager.CloseWindow(-1), 1);
    EXPECT_EQ(manager.CountVisible(), 0);
    EXPECT_FALSE(manager.GetWindowLine(0));
    WindowOptions none;
    EXPECT_EQ(manager.GetVisibleSettings(none), 0);
}

TEST_F(WindowsTest, DefaultsFillOnlyWhatIsUnset) {
    EXPECT_EQ(manager.defaults.width, 520);
    EXPECT_EQ(manager.defaults.height, 290);
    // Three sources meet here: x 5 and height 44 come from the new defaults, width 70 is the
    // caller's own and beats the default, and y stays -1 because neither side gave one.
    WindowOptions taken;
    taken.x = 5;
    taken.height = 44;
    manager.SetDefaults(taken);
    WindowOptions settings;
    settings.width = 70;
    manager.GetDefaults(settings);
    EXPECT_EQ(std::vector<int>({settings.x, settings.y, settings.width, settings.height}),
              std::vector<int>({5, -1, 70, 44}));
}

TEST_F(WindowsTest, PushContextSendsTheWindowsContext) {
    // An id of -1 leaves its option out of the request, so the last row sends a bare push. A
    // location in angle brackets goes out whole after -l, while one that starts with an address
    // sends just that address after -a.
    struct Case {
        int space, program, task, frame;
        const char *location;
        const char *text;
    };
    const Case cases[] = {
        {1, -1, 3, 2, "<main.c 20 0>", "context -new -s 1 -t 3 -f 2 -l <main.c 20 0>"},
        {1, 2, -1, -1, "0x80000010 x", "context -new -s 1 -p 2 -a 0x80000010"},
        {-1, -1, -1, -1, "", "context -new"},
    };
    TestWindow *window = NewWindow(manager);
    for (const Case &c : cases) {
        testCommands.requests.clear();
        window->space.id = c.space;
        window->program.id = c.program;
        window->task.id = c.task;
        window->frameId = c.frame;
        window->location.Parse(c.location, 0);
        EXPECT_EQ(window->PushContext(1), 0);
        window->PopContext();
        EXPECT_EQ(testCommands.requests, (std::vector<std::string>{c.text, "context -delete"}));
    }
}

TEST_F(WindowsTest, PushContextDropsWhatTheEngineNoLongerKnows) {
    TestWindow *window = NewWindow(manager);
    window->space.id = 1;
    window->task.id = 3;
    window->frameId = 2;
    // The engine refuses task 3, so the window must forget the task and the frame that belongs to
    // it, undo the push with a delete, and try again with the space alone.
    Answer("context -new -s 1 -t 3 -f 2", {}, "context error-unknown task 3");
    Answer("task", {}, "task error-unknown task");
    EXPECT_EQ(window->PushContext(1), 0);
    EXPECT_EQ(testCommands.requests,
              (std::vector<std::string>{"context -new -s 1 -t 3 -f 2", "context -delete", "context -new -s 1"}));
    EXPECT_EQ(window->task.id, -1);
    EXPECT_EQ(window->frameId, -1);

    // An engine that names a part the window no longer has ends the push after one report.
    testCommands.requests.clear();
    Answer("context -new -s 1", {}, "context error-unknown program 2");
    ExpectBoxes(1);
    EXPECT_EQ(window->PushContext(1), 1);
    EXPECT_EQ(testCommands.requests, (std::vector<std::string>{"context -new -s 1", "context -delete"}));
    EXPECT_EQ(TakeBoxes().size(), 1u);
    EXPECT_EQ(cmdManager.lastErrorCode, 8) << "the failure, not the pop, is the last error";
    // With 0 as the argument the push fails in the same way but shows no box, where 1 showed one.
    EXPECT_EQ(window->PushContext(0), 1);
    EXPECT_TRUE(TakeBoxes().empty());
}

TEST_F(WindowsTest, AVanishedSpaceDropsTheWholeContext) {
    TestWindow *window = NewWindow(manager);
    window->space.id = 4;
    window->program.id = 2;
    window->location.Parse("<m.c 3 0>", 0);
    window->frameId = 1;
    Answer("context", {}, "context error-unknown address space 4");
    // The exception leaves PushContext itself. Program, frame and location mean nothing without
    // their space, so they are cleared along with it, and the user sees no box.
    EXPECT_EQ(GuardedRegion([&] { window->PushContext(1); }), kGuiSpaceVanished);
    EXPECT_EQ(window->space.id, -1);
    EXPECT_EQ(window->program.id, -1);
    EXPECT_EQ(window->frameId, -1);
    EXPECT_EQ(window->location.valid, 0);
    EXPECT_TRUE(TakeBoxes().empty());
}

TEST_F(WindowsTest, ApplyContextKeepsTheIdsItReached) {
    TestWindow *window = NewWindow(manager);
    Answer("space 1", {"space 1 sim0 stopped"});
    Answer("program 2", {}, "program error-not connected");
    WindowOptions settings;
    settings.space = 1;
    settings.program = 2;
    settings.task = 3;
    settings.x = 50;
    // The ids are applied in the order space, program, task. The program fails, so task 3 is never
    // asked for, but the space already reached is kept and the window still opens, with its id
    // written back to the settings.
    window->Initialise(settings);
    EXPECT_EQ(window->space.name, "sim0");
    EXPECT_EQ(window->space.id, 1);
    EXPECT_EQ(window->program.id, -1);
    EXPECT_EQ(window->task.id, -1) << "the failing program refresh ended it";
    EXPECT_EQ(testCommands.requests, (std::vector<std::string>{"space 1", "program 2"}));
    EXPECT_EQ(settings.id, window->id);
    EXPECT_EQ(window->visible, 1);
    EXPECT_TRUE(TakeBoxes().empty());
}

TEST_F(WindowsTest, OnlyShownWindowsWriteSessionLines) {
    std::string path = (configDir / "w.ses").string();
    TestWindow *window = NewWindow(manager);
    // The manager still holds the window, so the empty file shows that being hidden is what keeps
    // it out of the session.
    window->Hide();
    ASSERT_EQ(GuardedRegion([&] {
                  SessionFile file(path, "w");
                  manager.WriteSession(file);
                  file.Close();
              }),
              0);
    EXPECT_EQ(std::filesystem::file_size(path), 0u);

    // Saving goes through the command line with the window's id in front, the form that the window
    // command reads as a positional id.
    window->SaveAsDefault();
    ASSERT_EQ(testCommands.calls.size(), 1u);
    EXPECT_EQ(testCommands.calls[0], (std::vector<std::string>{std::to_string(window->id), "-savedefault"}));
}

} // namespace

// A command typed in the console that runs until it is interrupted (`while (1) { x = 1 }`): while it
// runs the code window's Stop button is enabled; Escape or Ctrl+C in the console, or a click on Stop,
// interrupts it as the console says, and the keys stay in the console's entry for the next line. The
// interrupting input arrives while the command runs, as the windows are served between its steps, or
// is typed ahead with the line's Enter, read while the console's own requests round the line run.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "debugger/windows/commandlayout.h"
#include "debugger/windows/tests/code/codefixture.h"
#include "support/cl/cl.h"

namespace {

using namespace wsys;

class RunawayCommandTest : public ServedCodeTest {
  protected:
    void TearDown() override {
        current = nullptr;
        ServedCodeTest::TearDown();
    }
    static CommandWindowUI &ConsoleUI() {
        return *static_cast<CommandWindowUI *>(cmdManager.commandWindow->layout.keep.get());
    }
    Handle StopButton() const { return window->m_UI->stopButton->handle; }
    // The surface (the window system's own window) of a top-level window, as the X server knows it:
    // the one that has the X focus once the window was given it.
    SurfaceId SurfaceOf(Handle top) {
        driver->XFocus(top);
        return backend->Focused();
    }
    // Input the X server delivers while the command runs: taken by the windows' service between the
    // command's steps, not by a pass of the main loop.
    void KeyLater(SurfaceId surface, int key, int modifiers) {
        for (InputEvent::Type type : {InputEvent::kKeyDown, InputEvent::kKeyUp}) {
            InputEvent e;
            e.type = type;
            e.surface = surface;
            e.key = key;
            e.modifiers = modifiers;
            backend->Feed(e);
        }
    }
    void ClickLater(SurfaceId surface, Handle top, Handle control) {
        const Rect client = GetClientRect(control);
        const Point screen = ClientToScreen(control, {client.Width() / 2, client.Height() / 2});
        const Rect frame = GetWindowRect(top);
        for (InputEvent::Type type : {InputEvent::kMove, InputEvent::kPress, InputEvent::kRelease}) {
            InputEvent e;
            e.type = type;
            e.surface = surface;
            e.at = {screen.x - frame.left, screen.y - frame.top};
            e.button = type == InputEvent::kMove ? 0 : 1;
            backend->Feed(e);
        }
    }
    // The command language's service call while the command runs: the windows are served, and at the
    // first call the user's input is fed. A command that the input did not interrupt is ended by the
    // test after many more calls, so that the fault shows as a failure.
    static void Served() {
        RunawayCommandTest &t = *current;
        t.frontEnd->ServeWhileRunning();
        t.stopEnabledWhileRunning = t.stopEnabledWhileRunning || IsEnabled(t.StopButton());
        if (t.served++ == 0) {
            t.interrupt();
        } else if (t.served == kEndedByTheTest) {
            t.endedByTheTest = true;
            clrequestinterrupt();
        }
    }
    // Types the line into the console's entry, which has the keys, and presses Enter.
    void TypeLine(const std::string &line) {
        driver->Type(line);
        driver->Key(kKeyEnter);
        Pass();
    }

    static constexpr int kEndedByTheTest = 400;
    static RunawayCommandTest *current;
    std::function<void()> interrupt;
    int served = 0;
    bool stopEnabledWhileRunning = false, endedByTheTest = false;
};

RunawayCommandTest *RunawayCommandTest::current = nullptr;

TEST_F(RunawayCommandTest, StopIsEnabledWhileAConsoleCommandRunsAndInterruptsItAsEscapeDoesWithTheKeysLeftInTheConsole) {
    LaunchServed();
    Console("window command");
    Pass();
    const Handle console = cmdManager.commandWindow->window->handle;
    const Handle code = window->window->handle;
    const SurfaceId codeSurface = SurfaceOf(code);
    const SurfaceId consoleSurface = SurfaceOf(console);
    struct Case {
        const char *how;
        std::function<void()> interrupt;
        bool typedAhead = false; // fed with the line's Enter, and a service asked for at once
    };
    const Case cases[] = {
        {"Escape", [&] { KeyLater(consoleSurface, kKeyEscape, 0); }},
        {"Ctrl+C", [&] { KeyLater(consoleSurface, 'C', kModControl); }},
        {"Stop button", [&] { ClickLater(codeSurface, code, StopButton()); }},
        {"Escape typed ahead", [&] { KeyLater(consoleSurface, kKeyEscape, 0); }, true},
    };
    current = this;
    clsetservicehook(Served);
    for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.how);
        interrupt = c.interrupt;
        served = 0;
        endedByTheTest = false;
        stopEnabledWhileRunning = false;
        driver->Click(ConsoleUI().entry->handle);
        ASSERT_FALSE(IsEnabled(StopButton())) << "the target is stopped";
        if (c.typedAhead) {
            // The Escape comes in right behind the Enter, and the windows are asked to be served at
            // the first chance: that comes while the console pushes and reads its context round the
            // line, which the Escape must leave alone for the command it was typed into.
            driver->Type("while (1) { x = 1 }");
            KeyLater(consoleSurface, kKeyEnter, 0);
            c.interrupt();
            interrupt = [] {};
            clrequestservice();
            driver->Pump();
            Pass();
        } else {
            TypeLine("while (1) { x = 1 }");
        }
        EXPECT_GT(served, 0) << "the loop never asked for the windows' service";
        EXPECT_TRUE(stopEnabledWhileRunning);
        EXPECT_FALSE(endedByTheTest) << "the input did not interrupt the command";
        EXPECT_FALSE(IsEnabled(StopButton())) << "the command is over and the target stopped";
        // The keys are where the user typed: the next line runs.
        EXPECT_EQ(GetFocus(), ConsoleUI().entry->handle);
        EXPECT_EQ(GetActiveWindow(), console);
        const std::string answer = FormatText("answer%d", i);
        TypeLine("write " + answer);
        const std::string text = ConsoleText();
        EXPECT_NE(text.find("interrupted"), std::string::npos) << text;
        EXPECT_NE(text.find("> write " + answer + "\n" + answer), std::string::npos) << text;
    }
    EXPECT_EQ(TakeBoxes(), std::vector<std::string>{});
}

} // namespace

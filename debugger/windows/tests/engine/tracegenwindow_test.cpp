// The trace generation window on a core space (whose trace buffer settings the engine keeps) and on
// a served simulator (which refuses tracing): the controls showing the engine's settings, the one
// `tracebuffer` command that Apply makes of them, its checks, and the manager's rules. Command
// texts are read in the request log.
#include <gtest/gtest.h>

#include <cstdlib>

#include "debugger/engine/textformat.h"
#include "debugger/gui/ctxwindow.h"
#include "debugger/target/targetspace.h"
#include "debugger/windows/codewindow.h"
#include "debugger/windows/tracegenwindow.h"
#include "debugger/windows/tracewindow.h"
#include "debugger/windows/tests/windowsfixture.h"

namespace {

using Texts = std::vector<std::string>;

// Commands go to the engine with Run, clicks go through driver, and log keeps the request texts
// both lead to, so a test can set the engine up, press a button and read back what was sent. The
// control helpers take the window as an argument, so one test can work with several windows.
class TraceGenWindowTest : public TargetWindowsTest {
  protected:
    void SetUp() override {
        TargetWindowsTest::SetUp();
        // The counter is static and outlives a test in the same process. Without the reset, the
        // title "Trace Generation[0]" and the numbers 0 and 1 expected below would depend on which
        // tests ran before.
        TraceGenWindow::nextNumber = 0;
        ::setenv("QP44ROOT", QP44_BUILD_ROOT, 1);
    }
    // The result is whatever the manager returns: a new window, a hidden one reused, or null when
    // the space already shows one. Tests of the refusal compare the null, so it is not asserted
    // here.
    TraceGenWindow *Open(int spaceId = 0, int programId = -1) {
        WindowOptions settings;
        settings.kind = kKindTraceGen;
        settings.space = spaceId;
        settings.program = programId;
        return TheTraceGenManager()->OpenWindow(settings, nullptr);
    }
    static std::string Text(GwEdit *edit) {
        char text[80] = {};
        edit->GetText(text);
        return text;
    }
    static std::string Size(TraceGenWindow *window) {
        // The list hands out a C string that the caller must free, so it is copied before the
        // free. A null text becomes an empty size.
        char *text = window->m_SizeList->GetText();
        std::string size = text ? text : "";
        std::free(text);
        return size;
    }
    // The last buffer command sent, without its line end.
    std::string LastBuffer() {
        // Later matches overwrite earlier ones, and the prefix with "-size" leaves out the
        // `tracebuffer -p` queries the window also makes. The result is empty when no such command
        // was sent.
        std::string last;
        for (const std::string &text : log.texts)
            if (text.rfind("tracebuffer -size", 0) == 0)
                last = text.substr(0, text.find('\n'));
        return last;
    }
    // Sets the controls as a user would, then presses Apply.
    void Apply(TraceGenWindow *window, const char *size, const char *location, int froms, int tos, int stall,
               int action) {
        // The table follows the order of the window's list, whose items count from 1: "16" is
        // found at i = 2 and selects item 3. A size missing from the table selects nothing and
        // leaves the former choice standing.
        const std::string sizes[] = {"1", "2", "16", "64", "256", "1024", "4096", "16384"};
        for (int i = 0; i < 8; ++i)
            if (sizes[i] == size)
                window->m_SizeList->SelectItem(i + 1);
        window->m_LocationBox->SetText(location);
        window->m_FromsBox->SetState(froms);
        window->m_TosBox->SetState(tos);
        window->m_StallBox->SetState(stall);
        // By the commands expected below, 0 gives -wrap, 1 gives -nowrap and 2 gives -oneshot.
        // With -1 no button is chosen and the command still says -wrap.
        window->m_ActionRadio->SetSelected(action);
        driver->Click(window->m_ApplyButton->handle);
    }

    // The log grows through the whole test, so checks that nothing was sent compare a count taken
    // before the step with one taken after.
    RequestLog log;
};

TEST_F(TraceGenWindowTest, LocationsAreReadAsHexadecimalOctalOrDecimalNumbers) {
    struct Case {
        const char *text;
        // An empty value tells an unreadable text from the number 0: "0" gives 0, while "08" gives
        // nothing because 8 is no octal digit, and "12ab" gives nothing because the whole text
        // must be used.
        std::optional<long> value;
    } cases[] = {
        {"0x4000", 0x4000},   {"0X1f", 0x1f},        {"010", 8},          {"0", 0},
        {"  42", 42},         {"0x", std::nullopt},  {"08", std::nullopt}, {"main", std::nullopt},
        {"12ab", std::nullopt}, {"", std::nullopt},   {"0x80010000", 0x80010000L},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ParseLocationNumber(c.text), c.value) << c.text;
    // The location is written in decimal, and with neither jump-froms nor jump-tos recorded the
    // command ends in -norecord. The line end belongs to the command; LastBuffer cuts it off.
    EXPECT_EQ(TraceBufferCommand(16, 8, 2, 1, 0, 0, 0), "tracebuffer -size 16 -location 8 -oneshot -nostall -norecord\n");
}

TEST_F(TraceGenWindowTest, ApplySendsOneBufferCommandOfTheControlsAndChecksTheLocation) {
    // The memory is declared before the load that fills it. The loaded program also supplies the
    // symbol h, which the addressof step at the end needs.
    Run("core\nprocessor qp44c2\nmemory ram 0x80000000 0x10000 RAM\nload windows.lku");
    TraceGenWindow *window = Open(0, 0);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(Size(window), "1") << "a size outside the eight";
    EXPECT_EQ(Text(window->m_LocationBox), "0x00000000");
    EXPECT_EQ(window->m_ActionRadio->GetSelected(), 1) << "downloading when full";
    EXPECT_TRUE(ErrorBoxes().empty());

    // Alignment is judged by the space the buffer takes, not by its bare size number: 0x1000 is
    // 4096, a multiple of the size 4096, and is still refused, while 0x4000 is 16384, four times
    // the size, and passes.
    struct Case {
        const char *size, *location;
        int froms, tos, stall, action;
        const char *sent; // none: refused with the message
        const char *message;
    } cases[] = {
        {"4096", "0x1000", 1, 1, 0, 0, nullptr, "Buffer location not size-aligned"},
        {"4096", "0x4000", 1, 1, 0, 0, "tracebuffer -size 4096 -location 16384 -wrap -nostall -from -to", nullptr},
        {"2", "010", 1, 0, 1, 1, "tracebuffer -size 2 -location 8 -nowrap -stall -from", nullptr},
        {"16", "0", 0, 1, 0, 2, "tracebuffer -size 16 -location 0 -oneshot -nostall -to", nullptr},
        {"1", "0", 0, 0, 0, -1, "tracebuffer -size 1 -location 0 -wrap -nostall -norecord", nullptr},
        {"16", "0x80010000", 1, 1, 0, 0, "tracebuffer -size 16 -location -2147418112 -wrap -nostall -from -to",
         nullptr},
    };
    for (const Case &c : cases) {
        // LastBuffer would still return the command of an earlier case after a refusal, so only an
        // unchanged count shows that the refused settings were not sent.
        int before = log.Count("tracebuffer -size");
        Apply(window, c.size, c.location, c.froms, c.tos, c.stall, c.action);
        if (c.sent) {
            EXPECT_EQ(LastBuffer(), c.sent) << c.location;
            EXPECT_TRUE(ErrorBoxes().empty()) << c.location;
        } else {
            EXPECT_EQ(log.Count("tracebuffer -size"), before) << c.location;
            // Reading the boxes also empties them: the case after a refused one expects none
            // although a message has just been shown.
            EXPECT_EQ(ErrorBoxes(), Texts{c.message}) << c.location;
        }
    }
    // The engine reads the signed location back as the address, and the window shows it.
    EXPECT_NE(frontEnd.Ok("tracebuffer -p").find("Base address of buffer = 0x80010000"), std::string::npos);
    EXPECT_EQ(Text(window->m_LocationBox), "0x80010000");
    EXPECT_EQ(Size(window), "16");

    // A symbol goes through addressof.
    Apply(window, "1", "h", 1, 1, 0, 0);
    EXPECT_EQ(log.Count("addressof h"), 1);
    // The address of h is 0x8000403c, or 2147500092. Taken as a signed 32-bit number it is
    // 2147500092 - 4294967296 = -2147467204, the form in which the command carries addresses from
    // 0x80000000 up.
    EXPECT_EQ(LastBuffer(), "tracebuffer -size 1 -location -2147467204 -wrap -nostall -from -to");
    Apply(window, "1", "nosuchsymbol", 1, 1, 0, 0);
    EXPECT_EQ(ErrorBoxes(), Texts{"Location: unrecognised expression, nosuchsymbol"});
}

TEST_F(TraceGenWindowTest, WithoutASizeApplySendsNothing) {
    Run("core");
    TraceGenWindow *window = Open();
    // Both the items and the text are emptied, so that the control has no size left to give. The
    // location stays a readable number, which makes the missing size the one reason for the
    // refusal.
    window->m_SizeList->DeleteAllItems();
    window->m_SizeList->SetText("");
    window->m_LocationBox->SetText("0x4000");
    driver->Click(window->m_ApplyButton->handle);
    EXPECT_EQ(log.Count("tracebuffer -size"), 0);
    EXPECT_EQ(ErrorBoxes(), Texts{"Unable to set the trace parameters"});
}

TEST_F(TraceGenWindowTest, OnTheSimulatorApplyExplainsAndTheRestIsQuiet) {
    Run("target sim qp44sim \"qp44sim -c2 -q " WINDOWS_FIXTURES "/windows.hex\" \"simulatorconfig qp44c2\"\n"
        "connect sim");
    TraceGenWindow *window = Open();
    ASSERT_NE(window, nullptr);
    // Opening asks for the settings once even though the simulator refuses the request, and the
    // refusal must stay silent: a box appears only when the user presses a button.
    EXPECT_EQ(log.Count("tracebuffer -p"), 1);
    EXPECT_TRUE(ErrorBoxes().empty()) << "the refused requests show nothing";
    // rfind with position 0 can match only at the start, so this is a prefix test, and the rest of
    // the title is left open. The same form is used for Commence, whose text goes on after the
    // part compared.
    EXPECT_EQ(wsys::GetText(window->window->handle).rfind("Trace Generation[0]: 0 ", 0), 0u);
    EXPECT_EQ(wsys::StatusGetText(window->window->statusBar, 1), "Space 0");
    driver->Click(window->m_ApplyButton->handle);
    EXPECT_EQ(ErrorBoxes(), Texts{"Can't setup buffer; tracing not supported on the simulator"});
    // The explanation replaces the command: Apply must find out that tracing is not possible
    // before it sends any buffer settings.
    EXPECT_EQ(log.Count("tracebuffer -size"), 0);
    driver->Click(window->m_StartNowButton->handle);
    EXPECT_EQ(ErrorBoxes(), Texts{"Can't setup buffer; tracing not supported on the simulator"});
}

TEST_F(TraceGenWindowTest, OneShownWindowPerSpaceAndCloseAllHidesOnlyTheFirst) {
    Run("core\ncore");
    TraceGenWindow *first = Open(0);
    TraceGenWindow *second = Open(1);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(Open(0), nullptr) << "the shown window is raised instead";
    // The refused Open must not leave a third window behind in the manager's list.
    EXPECT_EQ(TheTraceGenManager()->All().size(), 2u);
    WindowOptions other;
    other.kind = kKindTrace;
    other.space = 0;
    EXPECT_EQ(TheTraceGenManager()->OpenWindow(other, nullptr), nullptr) << "another kind";
    // The first window is hidden, not destroyed: its pointer is read on the next line, and the
    // later Open(0) has to return that same object.
    EXPECT_EQ(TheTraceGenManager()->CloseWindow(-1), 1);
    EXPECT_EQ(first->visible, 0);
    EXPECT_EQ(second->visible, 1);
    EXPECT_EQ(Open(1), nullptr);
    EXPECT_EQ(Open(0), first) << "the hidden window reused";
    // Reuse keeps the number given at first opening, so hiding and showing a window does not use
    // up numbers.
    EXPECT_EQ(first->m_Number, 0);
    EXPECT_EQ(second->m_Number, 1);
}

TEST_F(TraceGenWindowTest, TheContextChooserNeverChangesTheSpace) {
    Run("core\ncore");
    TraceGenWindow *window = Open(0);
    ASSERT_TRUE(driver->ChooseMenu(window->window->handle, kTraceGenChangeContext));
    ASSERT_NE(window->contextChooser, nullptr);
    EXPECT_EQ(wsys::GetText(window->contextChooser->window->handle), "Context of: Trace Generation window");
    WindowOptions chosen;
    chosen.space = 1;
    // The choice is passed in directly, in the form of a chosen context naming space 1, and the
    // window must stay on space 0.
    window->SetDataContext(chosen);
    EXPECT_EQ(window->space.id, 0);
    // Closing only hides the window, so its fields can still be read. The chooser must go with it
    // and the pointer be cleared, or the reused window would hold on to a chooser that is gone.
    window->Close(1);
    EXPECT_EQ(window->contextChooser, nullptr);
}

} // namespace

// On the interface-unit emulator (the line board of the trace tests), when the test runs under
// unitemu: QP44_TRACE_UNIT names its address and QP44_TRACE_UNIT_DIR the folder of its image.
namespace {

// Deriving from the fixture above brings its helpers and log without running its tests again,
// since tests belong to the suite they are named in.
class TraceGenOnTheEmulatorTest : public TraceGenWindowTest {
  protected:
    void SetUp() override {
        TraceGenWindowTest::SetUp();
        // A skip raised in SetUp keeps the test body from running, so the tests below can take a
        // connected board for granted.
        if (!ConnectEmulatorBoard())
            GTEST_SKIP() << "runs under unitemu (ctest windows.trace-emulator)";
    }
    void TearDown() override {
        // TearDown also runs after a skipped SetUp, so the command is sent even when no board was
        // connected. It has to come before the fixture beneath is taken down.
        frontEnd.Run("disconnect\n");
        TraceGenWindowTest::TearDown();
    }
};

// First: the board is run from its start.
TEST_F(TraceGenOnTheEmulatorTest, TraceOffSendsTheTraceWindowsOfTheSpaceToTheirFirstPage) {
    WindowOptions settings;
    settings.space = 0;
    TraceWindow *trace = TheTraceManager()->DisplayTrace(settings, nullptr);
    ASSERT_NE(trace, nullptr);
    EXPECT_EQ(trace->m_TotalWords, 0);
    // The buffer is set up before tracing starts, and `wait` holds the test until the breakpoint
    // has stopped the board; without it the trace would be turned off while the program might
    // still be running.
    Run("tracebuffer -size 2 -location 0x80001400 -from -to -nowrap -stall\ntrace -on\nbreak 0x80000038\ngo\nwait");
    // The page is moved by hand to a value the short trace would not give, so that the 0 expected
    // below can come only from the reset that `trace -off` causes.
    trace->m_Page = 3;
    Run("trace -off");
    EXPECT_EQ(trace->m_Page, 0);
    ASSERT_GT(trace->m_TotalWords, 0);
    std::string dump = frontEnd.Ok("tracedump -start 0 -c 2");
    std::vector<std::string> from, to;
    for (int i = 0; i < trace->m_FromList->GetItemCount(); ++i)
        from.push_back(trace->m_FromList->GetItemText(i).value_or(""));
    for (int i = 0; i < trace->m_ToList->GetItemCount(); ++i)
        to.push_back(trace->m_ToList->GetItemText(i).value_or(""));
    ASSERT_FALSE(from.empty());
    ASSERT_FALSE(to.empty());
    // With both kinds stored, the words alternate: the first dumped word is the jump-from of
    // record 1 and the second its jump-to. The lists show them side by side, the dump on two
    // lines.
    EXPECT_EQ(from[0] + "\n" + to[0] + "\n", dump);
    // Each record takes two words and an odd last one is not shown: 7 words would give 3 rows in
    // each list, 6 in all. The sum also relies on the whole trace fitting on one page.
    EXPECT_EQ(static_cast<int>(from.size() + to.size()), trace->m_TotalWords - trace->m_TotalWords % 2);
}

TEST_F(TraceGenOnTheEmulatorTest, TheControlsShowTheBufferAndTheStartAndStopOfTracing) {
    Run("tracebuffer -size 16 -location 0x80001400 -from -to -stall -wrap");
    TraceGenWindow *window = Open(0);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(Text(window->m_LocationBox), "0x80001400");
    EXPECT_EQ(Size(window), "16");
    // With states of 0 or 1, a sum of 3 means that all three boxes are checked.
    EXPECT_EQ(window->m_FromsBox->GetState() + window->m_TosBox->GetState() + window->m_StallBox->GetState(), 3);
    EXPECT_EQ(window->m_ActionRadio->GetSelected(), 0) << "wrapping when full";
    EXPECT_EQ(Text(window->m_CommenceBox), "None");
    EXPECT_EQ(Text(window->m_HaltBox), "None");
    EXPECT_TRUE(ErrorBoxes().empty());

    // Tracing started at once: Apply starts it again, and Start Now twice more.
    Run("trace -on");
    // The settings were changed by a console command, so the window is told to read the engine
    // again before its controls are compared.
    window->Update();
    EXPECT_EQ(Text(window->m_CommenceBox), "Immediate");
    EXPECT_EQ(window->m_StartImmediate, 1);
    // Counted after the console's own `trace -on`, so that only the starts made by the buttons are
    // measured: one for Apply, then two more for a single click of Start Now, which makes starts +
    // 3.
    int starts = log.Count("trace -on");
    driver->Click(window->m_ApplyButton->handle);
    EXPECT_EQ(LastBuffer(), "tracebuffer -size 16 -location -2147478528 -wrap -stall -from -to");
    EXPECT_EQ(log.Count("trace -on"), starts + 1);
    driver->Click(window->m_StartNowButton->handle);
    EXPECT_EQ(log.Count("trace -on"), starts + 3);
    driver->Click(window->m_StopNowButton->handle);
    EXPECT_EQ(log.Count("trace -off"), 1);

    // A one-shot buffer stops when full; an event that starts tracing fills Commence with its line.
    Run("tracebuffer -oneshot\nbreak 0x80000028 -traceon");
    window->Update();
    EXPECT_EQ(Text(window->m_HaltBox), "Stop when buffer is full");
    EXPECT_EQ(window->m_ActionRadio->GetSelected(), 2);
    EXPECT_EQ(Text(window->m_CommenceBox).rfind("code breakpoint 0", 0), 0u) << Text(window->m_CommenceBox);
    // A size outside the eight shows "1".
    Run("tracebuffer -size 32");
    window->Update();
    EXPECT_EQ(Size(window), "1");
    EXPECT_TRUE(ErrorBoxes().empty());
}

// A trace breakpoint set in a code window reaches the trace generation windows at once: after it the
// code window updates every one of them, and Commence shows the new event; with every event removed
// it shows "None" again.
TEST_F(TraceGenOnTheEmulatorTest, ATraceBreakpointSetInTheCodeWindowFillsCommence) {
    Run("tracebuffer -size 16 -location 0x80001400 -from -to -wrap");
    TraceGenWindow *window = Open(0);
    ASSERT_NE(window, nullptr);
    // Events are removed first so that Commence is known to be empty before the breakpoint is set.
    Run("events -all -remove");
    window->Update();
    EXPECT_EQ(Text(window->m_CommenceBox), "None");
    CodeWindow *code = TheCodeManager()->OpenOnSpace(0);
    ASSERT_NE(code, nullptr);
    // The code window's trace breakpoint (no program is loaded: the listing is empty and the command
    // sets nothing) updates every trace generation window all the same.
    if (!code->m_InstructionView)
        code->ToggleInstructionView();
    // Opening the windows and switching the view may send requests of their own. Clearing the log
    // here lets the count of 1 below stand for SetBreakpoint alone.
    log.texts.clear();
    code->SetBreakpoint(kCodeElemBreakTraceOn);
    EXPECT_EQ(log.Count("tracebuffer -p"), 1) << testing::PrintToString(log.texts);
    Run("break 0x80000028 -traceon");
    // The window is on space 0, and -1 must reach it without naming that space.
    EXPECT_EQ(TheTraceGenManager()->Update(-1), 1);
    EXPECT_EQ(Text(window->m_CommenceBox).rfind("code breakpoint", 0), 0u) << Text(window->m_CommenceBox);
    Run("events -all -remove");
    window->Update();
    EXPECT_EQ(Text(window->m_CommenceBox), "None");
    EXPECT_TRUE(ErrorBoxes().empty());
}

} // namespace

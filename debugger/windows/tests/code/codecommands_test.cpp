// The code window's commands on a served simulator running the windows' program: breakpoints,
// running and stepping, going to lines, addresses and procedures, include files, files, logging,
// sessions, closing and exit. Command texts are read in the request log.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "debugger/windows/callstackwindow.h"
#include "debugger/windows/codecallbacks.h"
#include "debugger/windows/tests/code/codefixture.h"
#include "debugger/windows/tests/requestlog.h"
#include "support/cl/cl.h"

namespace {

using Texts = std::vector<std::string>;

class CodeCommandsTest : public ServedCodeTest {
  public:
    // The window stopped at a line of main.c, with its caret on the given line.
    void StoppedInMain(int caretLine = 0) {
        LaunchServed();
        RunTo("<main.c 16>");
        if (caretLine)
            Caret(caretLine);
    }
    // The caret on a line of the text, as a click there puts it.
    void Caret(int line) {
        View().SelectLine(line);
        window->ShowCaretInfo(1);
        window->UpdateSensitivity();
    }
    // Selects the text in the line from the column on, as a drag over it would.
    void Select(int line, int column, int length) {
        wsys::Handle text = View().handle;
        int start = wsys::TextLineStart(text, line - 1) + column;
        wsys::TextSetSelection(text, start, start + length);
    }
    // The texts the action submitted, without the data context's.
    // The event lines of the space.
    std::string Events() { return Console("events -space 0"); }
    bool Enabled(int element) {
        GuiElement &e = window->Element(element);
        if (e.subkind == kSubMenuItem)
            return window->window->GetMenuSensitivity(e.itemId);
        return wsys::IsEnabled(static_cast<GwControl *>(e.control)->handle);
    }
    // Waits for the stop of a run the window started and lets it reach the windows.
    void Stopped() {
        Console("wait");
        Pass();
    }
    std::intptr_t Client() { return reinterpret_cast<std::intptr_t>(window->m_UI.get()); }
    static void *Copy(const std::string &text) { return strdup(text.c_str()); }
};

// Each Set Breakpoint variant, with or without a selection in the source: the exact text, and the
// breakpoint the engine then lists. (The trace variants are refused by the simulator.)
TEST_F(CodeCommandsTest, SetBreakpointVariants) {
    struct Case {
        const char *name;
        int element;
        std::function<void(CodeCommandsTest &)> prepare;
        std::string text;
        const char *listed; // a part of the engine's listing afterwards (empty: not checked)
    };
    const Case cases[] = {
        {"no selection in the source", kCodeElemSetBreakpoint, [](CodeCommandsTest &t) { t.Caret(14); },
         "break  -breakpoint <main.c 14 0>", "at <main.c 14 0>"},
        {"On Task without a task sets the plain form", kCodeElemBreakOnTask,
         [](CodeCommandsTest &t) {
             t.Caret(14);
             t.window->task.Clear();
             t.window->frameId = -1;
         },
         "break  -breakpoint <main.c 14 0>", "at <main.c 14 0>"},
        {"On Frame without a task sets the plain form", kCodeElemBreakOnFrame,
         [](CodeCommandsTest &t) {
             t.Caret(14);
             t.window->task.Clear();
             t.window->frameId = -1;
         },
         "break  -breakpoint <main.c 14 0>", "at <main.c 14 0>"},
        {"On Task with a task", kCodeElemBreakOnTask, [](CodeCommandsTest &t) { t.Caret(14); },
         "break -t 0 -breakpoint <main.c 14 0>", "at <main.c 14 0>"},
        {"On Frame with a task", kCodeElemBreakOnFrame,
         [](CodeCommandsTest &t) {
             t.Caret(14);
             t.window->frameId = 0;
         },
         "break -f 0 -breakpoint <main.c 14 0>", "at <main.c 14 0>"},
        {"Trace On", kCodeElemBreakTraceOn, [](CodeCommandsTest &t) { t.Caret(14); },
         "break -traceon -breakpoint <main.c 14 0>", ""},
        {"Trace Off", kCodeElemBreakTraceOff, [](CodeCommandsTest &t) { t.Caret(14); },
         "break -traceoff -breakpoint <main.c 14 0>", ""},
        {"a selected word in the source is quoted and scoped", kCodeElemSetBreakpoint,
         [](CodeCommandsTest &t) {
             t.Caret(16);
             t.Select(16, 8, 1); // "g" of "        g = i;"
         },
         "break \"g\"  -scope <main.c 16 0>", "g"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        StoppedInMain();
        c.prepare(*this);
        Texts sent = Submitted([&] { window->SetBreakpoint(c.element); });
        EXPECT_TRUE(Sent(sent, c.text)) << testing::PrintToString(sent);
        std::string events = Events();
        if (*c.listed) {
            EXPECT_NE(events.find(c.listed), std::string::npos) << events;
            EXPECT_EQ(window->m_EventList.size(), 1u) << "the margin follows";
        }
        backend->ClearModals();
        TearDown();
        SetUp();
    }
    // The menu entry and its popup twin pass their element: On Task from the popup sets the task form.
    StoppedInMain(14);
    Texts sent = Submitted([&] { driver->ChooseMenu(window->window->handle, kCodeBreakOnTask); });
    EXPECT_TRUE(Sent(sent, "break -t 0 -breakpoint <main.c 14 0>")) << testing::PrintToString(sent);
    Console("delete -space 0");
    sent = Submitted([] { codecallbacks::BreakMenuCB(TheCodeManager()->Visible().at(0)->id, 10094); });
    EXPECT_TRUE(Sent(sent, "break -t 0 -breakpoint <main.c 14 0>")) << testing::PrintToString(sent);
}

// In the listing a selected word that is not an address is ignored for the caret line's address,
// in unsigned decimal; a selected "0x" address is quoted with the option and no scope. The marker
// follows on the address's line.
TEST_F(CodeCommandsTest, SetBreakpointInTheListing) {
    StoppedInMain();
    window->ToggleInstructionView();
    int line = View().FindAddress(FormatText("0x%08x", labels.at("m18")).c_str());
    ASSERT_GT(line, 0);
    Caret(line);
    Select(line, 13, 3); // a word of the instruction
    Texts sent = Submitted([&] { window->SetBreakpoint(kCodeElemSetBreakpoint); });
    EXPECT_TRUE(Sent(sent, FormatText("break -breakpoint %u ", labels.at("m18")))) << testing::PrintToString(sent);
    EXPECT_NE(Events().find(FormatText("0x%08x", labels.at("m18"))), std::string::npos) << Events();
    Console("delete -space 0");

    Caret(line);
    Select(line, 0, 10); // the address itself
    sent = Submitted([&] { window->SetBreakpoint(kCodeElemBreakOnTask); });
    EXPECT_TRUE(Sent(sent, FormatText("break \"0x%08x\" -t 0", labels.at("m18")))) << testing::PrintToString(sent);
    EXPECT_NE(Events().find(FormatText("0x%08x", labels.at("m18"))), std::string::npos) << Events();
}

// Delete Breakpoint in both views, Delete All, and the line-number column's toggle.
TEST_F(CodeCommandsTest, DeletingBreakpoints) {
    StoppedInMain();
    Console("break <main.c 18>\nbreak <main.c 14>");
    Caret(18);
    Texts sent = Submitted([&] { driver->ChooseMenu(window->window->handle, kCodeDeleteBreakpoint); });
    EXPECT_TRUE(Sent(sent, "delete -s <main.c 18 0>")) << testing::PrintToString(sent);
    EXPECT_EQ(Events().find("<main.c 18"), std::string::npos) << Events();
    EXPECT_NE(Events().find("<main.c 14"), std::string::npos) << Events();

    window->ToggleInstructionView();
    std::string address = FormatText("0x%08x", labels.at("m16"));
    int line = View().FindAddress(address.c_str());
    Console("break " + address);
    Caret(line);
    sent = Submitted([&] { window->DeleteBreakpoint(); });
    EXPECT_TRUE(Sent(sent, "delete -address " + address)) << testing::PrintToString(sent);
    EXPECT_EQ(Events().find(address), std::string::npos) << Events();

    sent = Submitted([&] { driver->ChooseMenu(window->window->handle, kCodeDeleteAll); });
    EXPECT_TRUE(Sent(sent, "delete -space 0")) << testing::PrintToString(sent);
    EXPECT_EQ(Events(), "");
}

TEST_F(CodeCommandsTest, TheLineNumberColumnTogglesABreakpoint) {
    StoppedInMain();
    Console("break <main.c 18>");
    // A click in the line-number column on line 18: pressed, then released there.
    auto click = [&](int line) {
        wsys::Handle numbers = View().numberPane;
        int start = wsys::TextLineStart(numbers, line - 1);
        wsys::TextSetSelection(numbers, start, start);
        View().lineCallback(window->id, View().id, 4, 4, 1);
        View().lineCallback(window->id, View().id, 0, 0, 0);
    };
    Texts sent = Submitted([&] { click(18); });
    EXPECT_TRUE(Sent(sent, "events -space 0 -statement <main.c 18 0>")) << testing::PrintToString(sent);
    EXPECT_TRUE(Sent(sent, "delete -statement <main.c 18 0>")) << testing::PrintToString(sent);
    EXPECT_EQ(Events(), "");
    EXPECT_TRUE(window->m_EventList.empty());
    sent = Submitted([&] { click(18); });
    EXPECT_TRUE(Sent(sent, "break -breakpoint <main.c 18 0>")) << testing::PrintToString(sent);
    EXPECT_NE(Events().find("<main.c 18"), std::string::npos);
    EXPECT_EQ(window->m_EventList.size(), 1u) << "the margin's events follow";
}

// Clicks in the line-number column, as the mouse makes them: one on the last line acts on that line;
// one in the column's rows below it names no line of the file and neither sets nor deletes anything
// (the last line's breakpoint stays).
TEST_F(CodeCommandsTest, AClickBelowTheLastLineNumberActsOnNoLine) {
    StoppedInMain();
    Console("delete -space 0");
    wsys::Handle numbers = View().numberPane;
    const int lines = View().lineCount;
    ASSERT_GT(lines, 3);
    View().ScrollTo(lines - 3);
    Drive().Pump();
    const wsys::FontMetrics m = wsys::GetFontMetrics(wsys::GetFont(numbers));
    const int lineHeight = m.height + m.externalLeading;
    const int first = wsys::TextFirstVisibleLine(numbers);
    ASSERT_GE(wsys::TextVisibleLines(numbers), lines + 2 - first) << "the rows below the last line show";
    auto row = [&](int line) { return wsys::Point{8, 2 + (line - 1 - first) * lineHeight + lineHeight / 2}; };
    const std::string last = FormatText("<main.c %d 0>", lines);
    struct Case {
        const char *name;
        wsys::Point at;
        bool actsOnLastLine;
    };
    const Case cases[] = {
        {"the last line", row(lines), true},
        {"the row below the last line", row(lines + 1), false},
        {"two rows below", row(lines + 2), false},
        {"the column's bottom edge", {8, wsys::GetClientRect(numbers).Height() - 3}, false},
    };
    for (const Case &c : cases) {
        const std::string before = Events();
        Texts sent = Submitted([&] {
            Drive().ClickAt(numbers, c.at);
            Drive().Pump();
        });
        EXPECT_EQ(Sent(sent, "events -space 0 -statement " + last), c.actsOnLastLine)
            << c.name << ": " << testing::PrintToString(sent);
        for (const std::string &text : sent) {
            EXPECT_TRUE(c.actsOnLastLine || (text.rfind("break", 0) != 0 && text.rfind("delete", 0) != 0))
                << c.name << ": " << text;
        }
        if (!c.actsOnLastLine) {
            EXPECT_EQ(Events(), before) << c.name;
        }
    }
}

// A right click on a line puts the caret there first: the popup's Set Breakpoint sets the breakpoint
// on the line clicked, not on the line the caret was on.
TEST_F(CodeCommandsTest, ThePopupActsOnTheLineRightClicked) {
    StoppedInMain(13);
    wsys::Handle text = View().handle;
    const wsys::FontMetrics m = wsys::GetFontMetrics(wsys::GetFont(text));
    const int lineHeight = m.height + m.externalLeading;
    const int line = 18, first = wsys::TextFirstVisibleLine(text);
    const wsys::Point at{20, 2 + (line - 1 - first) * lineHeight + lineHeight / 2};
    Texts sent = Submitted([&] {
        Drive().AnswerNext(10082); // the popup's Set Breakpoint
        Drive().ClickAt(text, at, 3);
        Drive().Pump();
    });
    EXPECT_TRUE(Sent(sent, "break  -breakpoint <main.c 18 0>")) << testing::PrintToString(sent);
    EXPECT_EQ(View().GetCaretLine(1), line);
    // The driver feeds the press and the release before the loop runs, so the release (and the
    // context request after it) reach the pane once the first popup is answered, and ask again.
    expectUnexpectedBoxes = true;
}

// A menu entry chosen just before a command began (its command message still queued when the
// command serves the windows) is carried out once the command ends, not lost.
TEST_F(CodeCommandsTest, AMenuCommandQueuedWhileACommandRunsIsCarriedOutAfterIt) {
    StoppedInMain(18);
    Texts sent = Submitted([&] {
        wsys::PostMessage(window->window->handle, wsys::kMsgCommand, wsys::MakeWord(kCodeSetBreakpoint, 0), 0);
        clrequestservice(); // the windows are served at the next command's first loop step
        Console("x = 0\nwhile (x < 1) { x = x + 1 }");
        Drive().Pump();
    });
    EXPECT_TRUE(Sent(sent, "break  -breakpoint <main.c 18 0>")) << testing::PrintToString(sent);
    EXPECT_NE(Events().find("<main.c 18"), std::string::npos) << Events();
}

// Each step variant by element and view: its option, and the execution line after the stop.
TEST_F(CodeCommandsTest, StepVariants) {
    struct Case {
        int element;
        bool listing;
        const char *text;
    };
    const Case cases[] = {
        {kCodeElemStep, false, "step "},           {kCodeElemOver, false, "step -o"},
        {kCodeElemStepLine, false, "step -l"},     {kCodeElemStepInstruction, false, "step -i"},
        {kCodeElemStepMinimal, false, "step -m"},  {kCodeElemStepThruMinimal, false, "step -t"},
        {kCodeElemStepLine, true, "step -i"},      {kCodeElemOver, true, "step -i -o"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        StoppedInMain();
        if (c.listing)
            window->ToggleInstructionView();
        std::string before = window->task.location.addressText;
        Texts sent = Submitted([&] { window->Step(c.element); });
        EXPECT_TRUE(Sent(sent, c.text)) << testing::PrintToString(sent);
        Stopped();
        EXPECT_NE(window->task.location.addressText, before);
        EXPECT_NE(TitleOf().find(" : STOPPED"), std::string::npos) << TitleOf();
        TearDown();
        SetUp();
    }
}

// Go runs to the next breakpoint: the title loses " : STOPPED" while the target runs, Go is disabled
// and Stop enabled, and at the stop the window shows the line with the execution mark.
TEST_F(CodeCommandsTest, GoRunsToTheNextBreakpoint) {
    StoppedInMain();
    Console("break <util.c 11>");
    Texts sent = Submitted([&] { driver->Click(window->m_UI->goButton->handle); });
    EXPECT_TRUE(Sent(sent, "go")) << testing::PrintToString(sent);
    EXPECT_EQ(window->m_State, 5);
    EXPECT_EQ(TitleOf().find("STOPPED"), std::string::npos) << TitleOf();
    EXPECT_FALSE(Enabled(kCodeElemGo));
    EXPECT_TRUE(Enabled(kCodeElemStop));
    EXPECT_FALSE(Enabled(kCodeElemStep));
    Stopped();
    EXPECT_EQ(window->m_ShownFile, "util.c");
    EXPECT_EQ(View().locatedLine, 11);
    EXPECT_NE(TitleOf().find(" : STOPPED"), std::string::npos) << TitleOf();
    EXPECT_TRUE(Enabled(kCodeElemGo));
    EXPECT_FALSE(Enabled(kCodeElemStop));
}

// Step To sets a one-shot breakpoint at the caret line and goes; Step Out returns to the caller;
// Change Exec Line moves the execution point to the caret line.
TEST_F(CodeCommandsTest, StepToStepOutAndChangeExecLine) {
    StoppedInMain(18);
    Texts sent = Submitted([&] { driver->Click(window->m_UI->toButton->handle); });
    EXPECT_TRUE(Sent(sent, "break -breakpoint <main.c 18 0> -oneshot")) << testing::PrintToString(sent);
    EXPECT_TRUE(Sent(sent, "go")) << testing::PrintToString(sent);
    Stopped();
    EXPECT_EQ(View().locatedLine, 18);
    EXPECT_EQ(Events(), "") << "the one-shot breakpoint is gone";

    RunTo("<util.c 11>");
    sent = Submitted([&] { driver->Click(window->m_UI->outButton->handle); });
    EXPECT_EQ(sent.front(), "stepout");
    Stopped();
    EXPECT_EQ(window->m_ShownFile, "util.c");
    EXPECT_LT(View().locatedLine, 9) << "back in f";

    RunTo("<main.c 16>");
    Caret(14);
    sent = Submitted([&] { driver->ChooseMenu(window->window->handle, kCodeChangeExecLine); });
    EXPECT_TRUE(Sent(sent, "alter -s <main.c 14 0>")) << testing::PrintToString(sent);
    EXPECT_EQ(View().locatedLine, 14);
}

// A stop whose every submission fails for want of the target is submitted again, but not forever:
// the command ends after a few submissions.
TEST_F(CodeCommandsTest, StopGivesUpWhenEverySubmissionFails) {
    StoppedInMain();
    Console("disconnect");
    Pass();
    Texts sent = Submitted([&] { window->Stop(); });
    const auto stops = std::count(sent.begin(), sent.end(), "stop");
    EXPECT_GT(stops, 1) << "a failed stop is submitted again: " << testing::PrintToString(sent);
    EXPECT_LE(stops, 3) << testing::PrintToString(sent);
    backend->ClearModals();
}

// Step Out with a frame chosen in the callstack window below its first two rows returns to that
// frame ("stepout -f"); with row 0 or 1 chosen it leaves the innermost frame.
TEST_F(CodeCommandsTest, StepOutReturnsToTheFrameChosenInTheCallstackWindow) {
    StoppedInMain();
    RunTo("h");
    window->OpenCallstackWindow();
    auto *callstack = dynamic_cast<CallstWindow *>(window->m_CallstackWindow);
    ASSERT_NE(callstack, nullptr);
    GwListSubwindow *rows = callstack->m_UI->frames;
    ASSERT_EQ(rows->GetItemCount(), 3) << "h, f and main";
    rows->SelectItem(2, 0, 1);
    const int mainFrame = std::atoi(rows->GetItemText(2).value_or("").c_str());
    Texts sent = Submitted([&] { driver->Click(window->m_UI->outButton->handle); });
    EXPECT_EQ(sent.front(), "stepout -f " + std::to_string(mainFrame)) << testing::PrintToString(sent);
    Stopped();
    EXPECT_EQ(window->m_ShownFile, "main.c");

    RunTo("h");
    callstack = dynamic_cast<CallstWindow *>(window->m_CallstackWindow);
    ASSERT_NE(callstack, nullptr) << "the callstack window stays open";
    callstack->m_UI->frames->SelectItem(1, 0, 1);
    sent = Submitted([&] { driver->ChooseMenu(callstack->window->handle, kCallstStepOut); });
    EXPECT_EQ(sent.front(), "stepout") << testing::PrintToString(sent);
    Stopped();
}

TEST_F(CodeCommandsTest, RestartAnsweredNoSubmitsNothingAndYesRestarts) {
    StoppedInMain();
    driver->AnswerNext(wsys::kIdNo);
    Texts sent = Submitted([&] { driver->ChooseMenu(window->window->handle, kCodeRestart); });
    EXPECT_FALSE(Sent(sent, "restart")) << testing::PrintToString(sent);
    driver->AnswerNext(wsys::kIdYes);
    sent = Submitted([&] { driver->ChooseMenu(window->window->handle, kCodeRestart); });
    EXPECT_TRUE(Sent(sent, "restart")) << testing::PrintToString(sent);
    EXPECT_EQ(window->m_ShownFile, "main.c") << "read again after the restart";
}

// Restart follows the engine's rule for a running target: refused while the target runs (the entry
// greyed, its question never asked, nothing submitted), offered again once it stopped, whichever
// command started the run.
TEST_F(CodeCommandsTest, RestartIsRefusedWhileTheTargetRuns) {
    StoppedInMain();
    EXPECT_TRUE(Enabled(kCodeElemRestartItem)) << "stopped";
    struct Run {
        const char *name;
        bool byTheWindow;
        std::function<void(CodeCommandsTest &)> start;
    };
    const Run runs[] = {
        {"Go", true, [](CodeCommandsTest &t) { t.window->Go(); }},
        {"Step", true, [](CodeCommandsTest &t) { t.window->Step(kCodeElemStep); }},
        {"Step To", true, [](CodeCommandsTest &t) { t.window->StepTo(); }},
        {"go typed in the console", false, [](CodeCommandsTest &t) { t.Typed("go"); }},
    };
    for (const Run &run : runs) {
        Console("break <util.c 11> -o");
        run.start(*this);
        // A run the window started is running until its stop reaches the windows; one typed in the
        // console may have stopped already when the windows read the space after the line.
        if (run.byTheWindow) {
            ASSERT_EQ(window->space.state, GuiSpace::kExecuting) << run.name;
        }
        if (window->space.state != GuiSpace::kExecuting) {
            EXPECT_TRUE(Enabled(kCodeElemRestartItem)) << run.name;
            Stopped();
            Console("delete -space 0");
            continue;
        }
        EXPECT_FALSE(Enabled(kCodeElemRestartItem)) << run.name;
        driver->AnswerNext(wsys::kIdYes);
        Texts sent = Submitted([&] { driver->ChooseMenu(window->window->handle, kCodeRestart); });
        EXPECT_FALSE(Sent(sent, "restart")) << run.name << ": " << testing::PrintToString(sent);
        EXPECT_EQ(TakeBoxes(), std::vector<std::string>{}) << run.name;
        Stopped();
        Console("delete -space 0");
        EXPECT_TRUE(Enabled(kCodeElemRestartItem)) << run.name << ": stopped again";
    }
}

// The Go to dialog's answers: lines, locations and addresses.
TEST_F(CodeCommandsTest, GoToLinesLocationsAndAddresses) {
    StoppedInMain();
    struct Case {
        const char *text;
        bool address;
        const char *file;
        int line;          // 0: unchanged
        const char *message;
    };
    std::string mainAddress = FormatText("0x%08x", labels.at("m16"));
    const Case cases[] = {
        {"0", false, "main.c", 0, "Invalid line number entered"},
        {"x", false, "main.c", 0, "Invalid line number entered"},
        {"999", false, "main.c", 19, nullptr},
        {"<util.c 5>", true, "util.c", 5, nullptr},
        {mainAddress.c_str(), true, "main.c", 16, nullptr},
        {"zz", true, "main.c", 0, "statement error - wrong address format"},
        {"zzz", true, "main.c", 0, "statement error - wrong address format"},
    };
    TakeBoxes();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        window->GotoLocation("<main.c 3>");
        int before = View().currentLine;
        window->Element(kCodeElemMessage).SetText("", 0);
        GwDataResult answer[] = {{15047, c.text}, {15048, c.address ? "F" : "T"}, {15049, c.address ? "T" : "F"}, {0, nullptr}};
        codecallbacks::GotoAnswered(Client(), kGwAccepted, answer, 0);
        EXPECT_EQ(window->m_ShownFile, c.file);
        EXPECT_EQ(View().currentLine, c.line ? c.line : before);
        if (c.message) {
            EXPECT_EQ(Message(), c.message);
        }
        // A refused address is shown whole in a box too, as the window's other refused input.
        std::vector<std::string> boxes = TakeBoxes();
        if (c.message && c.address) {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_NE(boxes[0].find(c.message), std::string::npos) << boxes[0];
        }
    }
}

// Find Procedure of a selected name, Find Text with its history and its wrap.
TEST_F(CodeCommandsTest, FindingProceduresAndText) {
    StoppedInMain();
    Select(15, 9, 1); // "f" of "    do { f(i);"
    Texts sent = Submitted([&] { driver->ChooseMenu(window->window->handle, kCodeFindProcedure); });
    EXPECT_TRUE(Sent(sent, "entry \"f\"")) << testing::PrintToString(sent);
    EXPECT_EQ(window->m_ShownFile, "util.c");
    EXPECT_EQ(View().currentLine, 3);
    // Nothing selected: nothing asked.
    window->Element(kCodeElemSource).ClearSelection();
    sent = Submitted([&] { window->FindProcedure(); });
    EXPECT_FALSE(std::any_of(sent.begin(), sent.end(), [](const std::string &t) { return t.rfind("entry", 0) == 0; }));

    window->Element(kCodeElemFind).SetText("  return", 0);
    window->FindText();
    int first = View().currentLine;
    window->FindText();
    int second = View().currentLine;
    window->FindText();
    EXPECT_EQ(first, 6);
    EXPECT_EQ(second, 12);
    EXPECT_EQ(View().currentLine, first) << "the search wraps to the start once";
    // The history holds each text searched, without its leading blanks (the drop-down keeps one
    // item per text).
    window->Element(kCodeElemFind).SetText("int r", 0);
    driver->Click(window->m_UI->findNextButton->handle);
    EXPECT_EQ(View().currentLine, 10);
    GwComboBox &combo = *window->m_UI->findCombo;
    ASSERT_EQ(combo.items.count, 2);
    EXPECT_EQ(static_cast<GwComboItem *>(combo.items.At(0))->text, "return");
    EXPECT_EQ(static_cast<GwComboItem *>(combo.items.At(1))->text, "int r");
}

// Enter Include on the line of main.c that includes step.h, Exit Include back; a line naming no file.
TEST_F(CodeCommandsTest, EnteringAndLeavingIncludeFiles) {
    StoppedInMain(17);
    driver->ChooseMenu(window->window->handle, kCodeEnterInclude);
    EXPECT_EQ(window->location.count, 2);
    EXPECT_EQ(window->m_ShownFile, "step.h");
    EXPECT_FALSE(Enabled(kCodeElemInstructions));
    window->ExitInclude();
    EXPECT_EQ(window->location.count, 1);
    EXPECT_EQ(window->m_ShownFile, "main.c");
    // At the module level Exit Include does nothing.
    window->ExitInclude();
    EXPECT_EQ(window->location.count, 1);
    Caret(16);
    window->EnterInclude();
    EXPECT_EQ(Message(), "No include file on this line");
    EXPECT_EQ(window->location.count, 1);
}

TEST_F(CodeCommandsTest, LoggingAndItsFile) {
    StoppedInMain();
    Texts sent = Submitted([&] { window->ToggleLogging(); });
    EXPECT_EQ(sent, Texts{"log -on"});
    sent = Submitted([&] { window->ToggleLogging(); });
    EXPECT_EQ(sent, Texts{"log -off"});
    std::string log = (work / "a b\";sys touch x.log").string();
    sent = Submitted([&] { window->SetLogFile(log.c_str(), 1); });
    EXPECT_TRUE(Sent(sent, "log " + QuoteCommandWord(log) + " -c")) << testing::PrintToString(sent);
    EXPECT_TRUE(std::filesystem::exists(log));
    EXPECT_FALSE(std::filesystem::exists(work / "x"));
    EXPECT_TRUE(Enabled(kCodeElemLogging));
    sent = Submitted([&] { window->ToggleLogging(); });
    EXPECT_EQ(sent, Texts{"log -off"});
    // A file that cannot be opened: the error, and Logging disabled.
    window->SetLogFile((work / "no/such/dir/x.log").string().c_str(), 0);
    Texts boxes = TakeBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_NE(boxes[0].find("log filename must be given"), std::string::npos) << "the first log -on without a file";
    EXPECT_NE(boxes[1].find("failed to open log file"), std::string::npos) << boxes[1];
    EXPECT_FALSE(Enabled(kCodeElemLogging));
}

// A session saved with a space, a program, a breakpoint and the code window, restored in a fresh
// run: every space is deleted before the session's lines run, and the session brings them back.
TEST_F(CodeCommandsTest, ASavedSessionRestoredInAFreshRun) {
    StoppedInMain();
    Console("break <main.c 18>");
    std::string session = (work / "s.ses").string();
    window->SaveSessionAnswered(session.c_str());
    ASSERT_TRUE(std::filesystem::exists(session));
    std::string text;
    {
        std::ifstream in(session);
        for (std::string line; std::getline(in, line);)
            text += line + "\n";
    }
    std::filesystem::path kept = work.parent_path().parent_path() / "kept.ses";
    std::filesystem::copy_file(session, kept, std::filesystem::copy_options::overwrite_existing);
    TearDown();
    SetUp();
    LaunchServed();
    Texts sent = Submitted([&] {
        codecallbacks::RestoreSessionAnswered(Client(), kGwAccepted, Copy(kept.string()), 0);
    });
    std::filesystem::remove(kept);
    auto at = [&](const std::string &start) {
        return std::find_if(sent.begin(), sent.end(), [&](const std::string &t) { return t.rfind(start, 0) == 0; }) -
               sent.begin();
    };
    ASSERT_LT(at("space 0 -delete"), static_cast<long>(sent.size())) << testing::PrintToString(sent);
    EXPECT_LT(at("space 0 -delete"), at("window -close"));
    ASSERT_LT(at("space_0 = connect sim"), static_cast<long>(sent.size())) << testing::PrintToString(sent);
    EXPECT_LT(at("window -close"), at("space_0 = connect sim")) << testing::PrintToString(sent);
    Pass();
    ASSERT_FALSE(TheCodeManager()->Visible().empty()) << text;
    CodeWindow *restored = TheCodeManager()->Visible().at(0);
    EXPECT_NE(restored->space.id, -1) << text;
    EXPECT_EQ(restored->m_ShownFile, "main.c") << text;
    EXPECT_NE(Console("events").find("<main.c 18"), std::string::npos) << text;
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "window code"), 0) << "a code window shows";
}

} // namespace

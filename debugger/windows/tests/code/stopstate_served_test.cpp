// The windows at a stop of a served simulator as a user meets them: the state the titles and the
// Targets window name after events change, the frame the callstack window shows after a step, and
// what stays in a window's status line once its menu has closed.
#include <gtest/gtest.h>

#include "debugger/gui/targetwindow.h"
#include "debugger/windows/callstackwindow.h"
#include "debugger/windows/eventwindow.h"
#include "debugger/windows/tests/code/codefixture.h"

namespace {

using StopStateTest = ServedCodeTest;

// Deleting an event while the program is stopped by a task leaves the space connected in every
// title: from the code window's Delete All, and from the event window's Delete.
TEST_F(StopStateTest, DeletingAnEventWhileStoppedByATaskKeepsTheSpaceConnected) {
    LaunchServed();
    Choose(kCodeEvents);
    EventWindow *events = Shown<EventWindow>(kKindEvent);
    ASSERT_NE(events, nullptr);
    Console("break h");
    RunTo("f");
    ASSERT_NE(Console("space 0").find("stopped by task"), std::string::npos);
    auto title = [](DebuggerWindow *w) { return wsys::GetText(w->window->handle); };
    ASSERT_EQ(title(window).find("(no connect)"), std::string::npos) << title(window);

    // Each way a user deletes an event, the event set again first where needed.
    struct Deletion {
        const char *name, *set;
        std::function<void()> remove;
    } deletions[] = {
        {"event window Delete", "",
         [&] {
             events->Update();
             ASSERT_GT(events->m_UI->list->GetItemCount(), 0);
             events->m_UI->list->SelectItem(0, 0, 0);
             events->DeleteSelected();
         }},
        // The code window shows util.c at the stop in f: its line 3 holds the breakpoint of f.
        {"line-number click", "break f",
         [&] {
             View().SelectLine(3);
             window->ShowCaretInfo(1);
             window->ToggleBreakpointAtLine();
         }},
        {"Delete Breakpoint", "break f", [&] { window->DeleteBreakpoint(); }},
        {"Delete All", "break h", [&] { window->DeleteAllBreakpoints(); }},
    };
    for (const Deletion &d : deletions) {
        SCOPED_TRACE(d.name);
        if (*d.set)
            Console(d.set);
        d.remove();
        Pass();
        EXPECT_EQ(Console("events"), "");
        for (DebuggerWindow *w : {static_cast<DebuggerWindow *>(window), static_cast<DebuggerWindow *>(events)})
            EXPECT_EQ(title(w).find("(no connect)"), std::string::npos) << title(w);
    }
    EXPECT_EQ(TakeBoxes(), std::vector<std::string>{});
}

// A step into f shows f as the callstack window's selected frame, and a step out of it main again:
// the window follows the frame of the new stop, not the number it had selected before.
TEST_F(StopStateTest, TheCallstackWindowSelectsTheFrameOfEachNewStop) {
    LaunchServed();
    RunTo("<main.c 15>");
    Choose(kCodeCallstack);
    CallstWindow *stack = Shown<CallstWindow>(kKindCallstack);
    ASSERT_NE(stack, nullptr);
    EXPECT_NE(stack->GetSelectedText().find("main() at <main.c"), std::string::npos) << stack->GetSelectedText();
    struct Step {
        std::function<void()> act;
        const char *where, *selected;
    } steps[] = {
        {[&] { window->Step(kCodeElemStep); }, "f at <util.c", "f() at <util.c"},
        {[&] { window->StepOut(); }, "main at <main.c", "main() at <main.c"},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.selected);
        s.act();
        Console("wait");
        Pass();
        std::string where = Console("where");
        ASSERT_NE(where.find(s.where), std::string::npos) << where;
        EXPECT_NE(stack->GetSelectedText().find(s.selected), std::string::npos) << stack->GetSelectedText();
    }
    EXPECT_EQ(TakeBoxes(), std::vector<std::string>{});
}

} // namespace

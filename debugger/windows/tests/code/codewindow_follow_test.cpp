// The code window following the stops of a served simulator running the windows' program: what it
// shows after each stop under each follow mode, the instruction listing, and the event markers in
// its margin.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "debugger/engine/awareness.h"
#include "debugger/engine/textformat.h"
#include "osaware/rtos.h"
#include "debugger/windows/backtrace.h"
#include "debugger/windows/tests/code/codefixture.h"
#include "debugger/windows/tests/requestlog.h"
#include "tests/tools/windowsprog/windowsprog.h"

namespace {

using Texts = std::vector<std::string>;

class CodeFollowTest : public ServedCodeTest {};

// The frames of a stop outside every line record, below h's call workspace, as `where` lists them.
int CallersOfH(int, std::vector<std::string> &lines, int, int) {
    lines = {"   2 0x80004059", "   1 f at <util.c 5 0> windows.lku", "   0 main at <main.c 15 0> windows.lku"};
    return 0;
}

// Each scenario: what is done before the stop, where the program stops (a location, or an address
// label of the program), what is done after it, and what the window then shows.
TEST_F(CodeFollowTest, TheWindowFollowsStops) {
    struct Case {
        const char *name;
        std::function<void(CodeFollowTest &)> before;
        std::string stop;
        std::function<void(CodeFollowTest &)> after;
        std::string file; // empty: the instruction listing
        std::string caption;
        int execMark;     // the execution line's mark; 0: the line of the listing at iptr
        int caretLine;    // 0: the execution mark's line
        int levels;
    };
    auto nothing = [](CodeFollowTest &) {};
    // Moves the stopped task's iptr to the label and refreshes every window, as a stop there would.
    auto moveTo = [](const char *label) {
        return [label](CodeFollowTest &t) {
            t.Console(FormatText("modify -register iptr %u\ntask -all -update", t.labels.at(label)));
            UpdateAllWindows(0);
        };
    };
    const Case cases[] = {
        {"a stop in main", nothing, "<main.c 16>", nothing, "main.c", "Source Code", 16, 0, 1},
        {"a stop in the header main.c includes", nothing, "s1", nothing, "step.h", "Source Code", 1, 0, 2},
        {"a stop without line information shows the first caller the backtrace places", nothing, "h",
         [&](CodeFollowTest &t) {
             SetQueryBacktraceHook(CallersOfH);
             moveTo("codeend")(t);
             SetQueryBacktraceHook(BacktraceQuery);
         },
         "util.c", "Source Code", 5, 0, 1},
        {"with Instructions chosen the listing shows instead",
         [](CodeFollowTest &t) {
             t.RunTo("<main.c 16>");
             t.window->ToggleInstructionView();
         },
         "h", nothing, "", "Instruction Code", 0, 0, 1},
        {"Fixed keeps the shown file and the selected line",
         [](CodeFollowTest &t) {
             t.RunTo("<main.c 16>");
             t.Drive().ChooseMenu(t.window->window->handle, kCodeFixed);
             t.View().SelectLine(3);
         },
         "h", nothing, "main.c", "Source Code", 16, 3, 1},
        {"Follow This Task stays with its task",
         [](CodeFollowTest &t) { t.Drive().ChooseMenu(t.window->window->handle, kCodeFollowThisTask); }, "h",
         nothing, "util.c", "Source Code", 9, 0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LaunchServed();
        c.before(*this);
        if (c.stop.front() == '<' || !labels.count(c.stop))
            RunTo(c.stop);
        else
            RunTo(FormatText("%u", labels.at(c.stop)));
        c.after(*this);
        EXPECT_EQ(window->m_ShownFile, c.file);
        EXPECT_EQ(Caption(), c.caption);
        EXPECT_EQ(window->location.count, c.levels);
        int mark = c.execMark;
        if (!mark) {
            // The listing's line of the stopped task's iptr.
            mark = View().FindAddress(window->task.location.addressText.c_str());
            EXPECT_GT(mark, 0) << window->task.location.addressText;
        }
        EXPECT_EQ(View().locatedLine, mark);
        EXPECT_EQ(View().GetCaretLine(1), c.caretLine ? c.caretLine : mark);
        EXPECT_EQ(TitleOf(), FormatText("Code[0]: %s : task 0 : ", c.file.empty() ? "Instructions" : c.file.c_str()) +
                                 window->space.GetLabel(1) + " : STOPPED");
        EXPECT_EQ(Message(), "Space 0");
        TearDown();
        SetUp();
    }
}

TEST_F(CodeFollowTest, AMissingSourceSwitchesToInstructionsUntilAnotherFileShows) {
    LaunchServed();
    RunTo("h");
    // wlen's source, libw.lib, is nowhere: the question is cancelled.
    driver->AnswerNext(wsys::kIdCancel);
    Console(FormatText("modify -register iptr %u\ntask -all -update", labels.at("w3")));
    UpdateAllWindows(0);
    EXPECT_EQ(TakeBoxes(), Texts{"Select directory for: libw.lib: FILE_CHOOSER"});
    EXPECT_EQ(Caption(), "Instruction Code");
    EXPECT_EQ(window->m_SourceMissing, 1);
    EXPECT_EQ(window->m_MissingSourceFile, "libw.lib");
    // Another stop there does not ask again.
    window->LocateExecLine();
    EXPECT_EQ(TakeBoxes(), Texts{});
    EXPECT_EQ(Caption(), "Instruction Code");
    window->ModuleSelected("main.c");
    EXPECT_EQ(window->m_ShownFile, "main.c");
    EXPECT_EQ(Caption(), "Source Code");
    EXPECT_EQ(window->m_SourceMissing, 0);
    EXPECT_EQ(window->m_MissingSourceFile, "");
}

TEST_F(CodeFollowTest, AFileOfTheSecondProgramTakesThatProgram) {
    LaunchServed();
    RunTo("<main.c 16>");
    int first = window->program.id;
    Console("program -new second.dbg");
    window->ModuleSelected("other.c");
    EXPECT_EQ(window->m_ShownFile, "other.c");
    EXPECT_NE(window->program.id, first);
    EXPECT_NE(window->program.GetLabel().find("second.dbg"), std::string::npos) << window->program.GetLabel();
}

// Breakpoints and a watchpoint set from the console are drawn in the margin after the refresh, on
// their lines in the source and on their address's line in the listing; a disabled one draws
// nothing.
TEST_F(CodeFollowTest, EventMarkersStandOnTheirLines) {
    LaunchServed();
    RunTo("<main.c 16>");
    Console("break <main.c 18>\nbreak <main.c 14>\ndisable 1\nbreak g -w");
    window->Update();
    Pass();
    // The markers' images by kind, as the line each stands on, counted from the execution line's
    // mark (a line is 14 pixels high).
    auto markers = [&] {
        const wsys::HeadlessBackend::Surface *surface = nullptr;
        for (wsys::SurfaceId id = 1; id < 200 && !surface; ++id)
            if (const auto *s = backend->GetSurface(id); s && s->title == TitleOf())
                surface = s;
        std::map<std::string, std::vector<int>> ys;
        int exec = 0;
        for (const std::string &op : surface ? surface->displayList : std::vector<std::string>{}) {
            int x = 0, y = 0;
            char name[32] = {};
            if (std::sscanf(op.c_str(), "image %d,%d %31s and", &x, &y, name) == 3 &&
                op.ends_with(" and")) {
                if (std::string(name) == "bmSelection")
                    exec = y;
                ys[name].push_back(y);
            }
        }
        std::map<std::string, std::vector<int>> lines;
        for (const char *kind : {"bmBreakpoint", "bmWatchpoint"})
            for (int y : ys[kind])
                lines[kind].push_back(View().locatedLine + (y - exec) / 14);
        for (int y : ys["bmLocation"])
            lines["bmLocation"].push_back(View().locatedLine + (y - exec) / 14);
        return lines;
    };
    std::map<std::string, std::vector<int>> shown = markers();
    EXPECT_EQ(shown["bmLocation"], std::vector<int>{16}) << "the location arrow at the stop";
    EXPECT_EQ(shown["bmBreakpoint"], std::vector<int>{18}) << "the disabled one on line 14 draws nothing";
    EXPECT_EQ(shown["bmWatchpoint"], std::vector<int>{5}) << "g is declared on line 5";

    // In the listing the breakpoint stands on its address's line.
    window->ToggleInstructionView();
    Pass();
    shown = markers();
    int line18 = View().FindAddress(FormatText("0x%08x", labels.at("m18")).c_str());
    ASSERT_GT(line18, 0);
    EXPECT_EQ(shown["bmBreakpoint"], std::vector<int>{line18});
    EXPECT_TRUE(shown["bmWatchpoint"].empty());
    Console("delete -space 0");
}

// Instructions asks for the listing at iptr, shows it located there and relabels its item.
TEST_F(CodeFollowTest, TheInstructionListing) {
    LaunchServed();
    RunTo("<main.c 16>");
    std::string iptr = window->task.location.addressText;
    ASSERT_EQ(iptr, FormatText("0x%08x", labels.at("m16")));
    {
        RequestLog log;
        driver->ChooseMenu(window->window->handle, kCodeInstructions);
        EXPECT_NE(std::find(log.texts.begin(), log.texts.end(), "display " + iptr + " 512 512 -instruction\n"),
                  log.texts.end())
            << testing::PrintToString(log.texts);
    }
    EXPECT_EQ(Caption(), "Instruction Code");
    EXPECT_EQ(View().locatedLine, View().FindAddress(iptr.c_str()));
    EXPECT_GT(View().locatedLine, 0);
    std::string dump = driver->Dump(window->window->handle);
    // The entry keeps a letter in its new label: S, which no other entry of the View menu marks.
    EXPECT_NE(dump.find("10014 '&Source code'"), std::string::npos) << dump.substr(0, 1500);

}


// The simulator's run-time with two processes: stopped in h, a second process is put on the
// scheduling queue (descheduled in h's body at line 11, on a call chain of its own) and c2rtlmulti
// lists both. A window in Follow Task Window stays with its task through a stop notification and
// moves only when the task window's selection names another task; a window following events is
// moved by the notification and not by the selection.
TEST_F(CodeFollowTest, FollowTaskWindowMovesOnlyOnTheTaskWindowsChoice) {
    LaunchServed();
    RunTo("h");
    // The second process's call chain: h called from f called from main, below the running one's.
    const std::uint32_t mainBody = 0x80007c00u, fCall = mainBody - 16, fBody = fCall - 4, hCall = fBody - 16;
    const std::uint32_t other = hCall - 4;
    Console(FormatText("modify %u %u\nmodify %u 3\nmodify %u %u\nmodify %u 3\nmodify %u 3", hCall,
                       labels.at("f5ret"), hCall + 4, fCall, labels.at("m16"), fCall + 4, fBody));
    Console(FormatText("modify %u %u\nmodify %u 0x80000000\nmodify -register fptr0 %u\nmodify -register bptr0 %u\n"
                       "modify -register fptr1 0x80000000\nruntime c2rtlmulti\ntask -update\ncontext -t 0",
                       other - 4, labels.at("h11"), other - 8, other, other));
    std::string tasks = Console("task -all");
    ASSERT_NE(tasks.find("1"), std::string::npos) << tasks;
    UpdateAllWindows(-1);
    Pass();
    ASSERT_EQ(window->task.id, 0);
    driver->ChooseMenu(window->window->handle, kCodeFollowTaskWindow);
    // A second window following events, on the same space.
    WindowOptions settings;
    settings.space = window->space.id;
    CodeWindow *follower = TheCodeManager()->OpenWindow(settings, 0);
    ASSERT_NE(follower, nullptr);
    ASSERT_NE(follower, window);
    ASSERT_EQ(follower->task.id, 0);

    // A stop notification naming task 1 moves the window following events, not the other.
    TheCodeManager()->Update4(-1, 1, 1, 0);
    EXPECT_EQ(window->task.id, 0);
    EXPECT_EQ(follower->task.id, 1);

    TheCodeManager()->TaskWindowSelected(1);
    Pass();
    EXPECT_EQ(window->task.id, 1);
    EXPECT_EQ(window->m_ShownFile, "util.c");
    EXPECT_EQ(View().locatedLine, 11) << "the second process waits in h's body";
    EXPECT_EQ(TitleOf().rfind(FormatText("Code[0]: util.c : task 1 : "), 0), 0u) << TitleOf();
    // Choosing task 0 in the task window moves it back; the window following events stays.
    TheCodeManager()->TaskWindowSelected(0);
    EXPECT_EQ(window->task.id, 0);
    EXPECT_EQ(follower->task.id, 1);
}

} // namespace

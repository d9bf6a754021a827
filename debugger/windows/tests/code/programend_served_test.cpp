// The program's end on a served simulator, as the windows show it: a program that ends through the
// host I/O service's exit (the looping program of the target tests, exit status 5) and one that ends
// with the simulator's own exit operation (the windows' program, whose simulator ends with it). In both
// the windows opened before the run show the space as one that cannot run: no task executing, no
// execution mark, Go and Stop greyed, the space's events gone, no value of the last stop, no title
// naming the space as connected to its target, no event to add; the end is said in the code window's
// message line, and a restart says how to run the program again.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>

#include "debugger/windows/callstackwindow.h"
#include "debugger/windows/eventwindow.h"
#include "debugger/windows/profilewindow.h"
#include "debugger/windows/registerwindow.h"
#include "debugger/windows/taskwindow.h"
#include "debugger/windows/tests/code/codefixture.h"
#include "debugger/windows/tracewindow.h"
#include "debugger/windows/variablewindow.h"

namespace {

// What the code window's message line says at the program's end, and the box Restart shows after it.
const char *const kEndMessage = "The program of space 0 has ended: its target is no longer connected. Connect to "
                                "the target again to run the program anew.";
const char *const kRestartBox = "Restart target: The program of space 0 has ended and its target is not connected.\n"
                                "Connect to the target again and load the program (connect ";

class ProgramEndTest : public ServedCodeTest {
  protected:
    // The looping program ending through the host I/O exit with status 5, its simulator booted on the
    // spinning program the target tests load it over.
    // loop.c as its line records name it.
    static constexpr const char *kLoopSource =
        "int g;\n\nint main(void) {\n    int i, k;\n    for (k = 100; k; k--);\n    i = 3;\n"
        "    do { f();\n        g = i;\n    } while (--i);\n    return 0; }\n\n\n"
        "void f(void) {\n    int t;\n    t = 7;\n    t = t + 1;\n}\n";
    void LaunchLooping() {
        Script("loop.c", kLoopSource);
        Script("sim.in", "target sim qp44sim \"qp44sim -c2 -q " HOSTEXIT_FIXTURES "/prog.hex\" "
                         "\"simulatorconfig qp44c2\"\nconnect sim\nload " HOSTEXIT_FIXTURES "/loop.lku\n");
        Launch({"-i", (work / "sim.in").string(), "-l", HOSTEXIT_FIXTURES});
        ASSERT_FALSE(TheCodeManager()->Visible().empty());
        window = TheCodeManager()->Visible().at(0);
    }
    // The windows' program as README's debugging steps run it: in the simulator's memory from its
    // start, its debug file read by `program -new`.
    void LaunchDebugFile() {
        Script("sim.in", "target sim qp44sim \"qp44sim -c2 -q " WINDOWS_FIXTURES "/windows.hex\" "
                         "\"simulatorconfig qp44c2\"\nconnect sim\nprogram -new windows.dbg\n");
        Launch({"-i", (work / "sim.in").string(), "-l", WINDOWS_FIXTURES});
        ASSERT_FALSE(TheCodeManager()->Visible().empty());
        window = TheCodeManager()->Visible().at(0);
    }
    static std::vector<std::string> Items(GwListSubwindow *list) {
        std::vector<std::string> items;
        for (int i = 0; i < list->GetItemCount(); ++i)
            items.push_back(list->GetItemText(i).value_or(""));
        return items;
    }
};

// How the program came onto the target.
enum class Launch {
    kLooping,   // the looping program (host I/O exit), loaded from its linked unit
    kLoaded,    // the windows' program, loaded from its linked unit
    kDebugFile, // the windows' program in the simulator's memory from its start, its debug file read
};

struct Ending {
    const char *name;
    Launch launch;
    const char *stop;       // the stop before the end, where the watch is read
    const char *watch;      // a watch with a value there
    const char *endMessage; // what the console shows at the end
    const char *reads;      // the command that reads the program again after a new connect
};

class ProgramEndShownTest : public ProgramEndTest, public testing::WithParamInterface<Ending> {};

TEST_P(ProgramEndShownTest, EveryWindowShowsTheSpaceThatCannotRunAnyMore) {
    const Ending &e = GetParam();
    switch (e.launch) {
    case Launch::kLooping:
        LaunchLooping();
        break;
    case Launch::kLoaded:
        LaunchServed();
        break;
    case Launch::kDebugFile:
        LaunchDebugFile();
        break;
    }
    for (int item : {kCodeTask, kCodeEvents, kCodeCallstack, kCodeRegister, kCodeVariable, kCodeTrace,
                     kCodeTraceGen, kCodeProfile, kCodeExecution, kCodeMemory, kCodeSymbols})
        Choose(item);
    auto *tasks = Shown<TaskWindow>(kKindTask);
    auto *events = Shown<EventWindow>(kKindEvent);
    auto *stack = Shown<CallstWindow>(kKindCallstack);
    auto *registers = Shown<RegWindow>(kKindRegister);
    auto *variables = Shown<VariableWindow>(kKindVariable);
    ASSERT_TRUE(tasks && events && stack && registers && variables);
    variables->AddVariable(e.watch);
    RunTo(e.stop);
    // A step, and an event of the space that the end takes away.
    window->Step(kCodeElemStepLine);
    Console("wait");
    Pass();
    Console("break main");
    ASSERT_NE(Console("events"), "");
    ASSERT_GT(stack->m_UI->frames->GetItemCount(), 0);
    ASSERT_GT(registers->m_UI->list->GetItemCount(), 0);
    const std::string watched = variables->m_Variables.at(0)->value;
    ASSERT_EQ(watched.find('('), std::string::npos) << watched;

    Choose(kCodeGo);
    auto title = [](DebuggerWindow *w) { return wsys::GetText(w->window->handle); };
    // The end is said whichever request or pass of the main loop notices it; the windows show it
    // once the main loop has passed after that.
    ASSERT_TRUE(PassUntil([&] {
        return ConsoleText().find(e.endMessage) != std::string::npos &&
               title(window).find("(no connect)") != std::string::npos;
    })) << title(window) << "\n"
        << ConsoleText();
    Pass();

    EXPECT_EQ(ConsoleText().find("asynchronous event error-command not valid"), std::string::npos)
        << ConsoleText();
    EXPECT_EQ(Console("events"), "");
    // The code window: no task, no execution mark, neither Go nor Stop.
    EXPECT_NE(title(window).find("(No Task)"), std::string::npos) << title(window);
    EXPECT_EQ(title(window).find("STOPPED"), std::string::npos) << title(window);
    EXPECT_EQ(window->m_UI->sourceView->locatedLine, -1);
    for (int element : {kCodeGo, kCodeStop})
        EXPECT_FALSE(window->window->GetMenuSensitivity(element)) << element;
    // The task window: no task shown executing, neither Go nor Stop.
    for (const std::string &item : Items(tasks->m_List))
        EXPECT_EQ(item.find("executing"), std::string::npos) << item;
    EXPECT_NE(title(tasks).find("(no connect)"), std::string::npos) << title(tasks);
    EXPECT_FALSE(tasks->window->GetMenuSensitivity(kTaskGo));
    EXPECT_FALSE(tasks->window->GetMenuSensitivity(kTaskStop));
    // The event window: the space's events gone, the space named as not connected.
    EXPECT_EQ(Items(events->m_UI->list), std::vector<std::string>{});
    EXPECT_EQ(title(events).find("=> sim"), std::string::npos) << title(events);
    EXPECT_FALSE(events->window->GetMenuSensitivity(events->m_UI->MapElement(kEventElemAdd).itemId))
        << "no event can be added to the space";
    // Nor a new trace, nor profiling on the space.
    auto *trace = Shown<TraceWindow>(kKindTrace);
    auto *profile = Shown<ProfileWindow>(kKindProfile);
    ASSERT_TRUE(trace && profile);
    EXPECT_FALSE(trace->window->GetMenuSensitivity(kTraceNew));
    EXPECT_FALSE(profile->window->GetMenuSensitivity(kProfStart));
    EXPECT_FALSE(profile->window->GetMenuSensitivity(kProfStop));
    // No window names the space as connected to its target.
    for (int kind = kKindCommand; kind <= kKindMap; ++kind) {
        auto *manager = dynamic_cast<DebuggerWindowManager *>(Managers()->Get(kind));
        if (!manager)
            continue;
        GwListIterator it(manager->windows);
        while (GwObject *object = it.Next()) {
            auto *shown = dynamic_cast<DebuggerWindow *>(object);
            if (shown && shown->visible && shown->window) {
                EXPECT_EQ(title(shown).find("=> sim"), std::string::npos) << kind << ": " << title(shown);
            }
        }
    }
    std::string console = wsys::GetText(cmdManager.commandWindow->window->handle);
    EXPECT_EQ(console.find("=> sim"), std::string::npos) << console;
    // No frame, register or value of the last stop.
    EXPECT_EQ(Items(stack->m_UI->frames), std::vector<std::string>{});
    EXPECT_EQ(Items(registers->m_UI->list), std::vector<std::string>{});
    ASSERT_EQ(variables->m_Variables.size(), 1u);
    EXPECT_NE(variables->m_Variables.at(0)->value, watched);
    // The end is said where the user looks, with no box to hold the other windows up.
    EXPECT_EQ(Message(), kEndMessage);
    EXPECT_EQ(TakeBoxes(), std::vector<std::string>{});

    // Restart on the ended program, answered Yes: it says plainly how to run the program again.
    driver->AnswerNext(wsys::kIdYes);
    Choose(kCodeRestart);
    const std::vector<std::string> boxes = TakeBoxes();
    ASSERT_EQ(boxes.size(), 2u) << testing::PrintToString(boxes);
    EXPECT_EQ(boxes[0], "Restart target: Restart the target ?");
    const std::string &box = boxes[1];
    EXPECT_EQ(box.rfind(kRestartBox, 0), 0u) << box;

    // Done as the box says, typed in the command console, the program runs anew there: the box names
    // the command that reads the program as it was read.
    const std::size_t connect = box.find("(connect "), then = box.find(" and then "),
                      end = box.find(" in the command window)");
    ASSERT_TRUE(connect != std::string::npos && then != std::string::npos && end != std::string::npos) << box;
    EXPECT_EQ(box.substr(connect + 9, then - connect - 9), "sim") << box;
    const std::string reads = box.substr(then + 10, end - then - 10);
    EXPECT_EQ(reads, e.reads) << box;
    for (const std::string &line : {"connect " + box.substr(connect + 9, then - connect - 9), reads,
                                    "break " + std::string(e.stop) + " -o", std::string("go"), std::string("wait")}) {
        const std::string shown = Typed(line);
        EXPECT_EQ(shown.find("error-"), std::string::npos) << shown;
    }
    Pass();
    const std::string where = Typed("where");
    EXPECT_NE(where.find(std::string(e.stop).substr(0, std::string(e.stop).size() - 1)), std::string::npos) << where;
    EXPECT_EQ(TakeBoxes(), std::vector<std::string>{});
    // The code window that showed the end goes with the program run anew in the space the connect
    // made: it shows the stop, with its execution mark.
    EXPECT_TRUE(PassUntil([&] { return title(window).find("STOPPED") != std::string::npos; })) << title(window);
    EXPECT_NE(title(window).find("=> sim"), std::string::npos) << title(window);
    EXPECT_NE(window->m_UI->sourceView->locatedLine, -1);
    EXPECT_NE(Message(), kEndMessage);
}

// Restart answered Yes with events set while stopped: a function's breakpoint and a global's watch
// are found again and stop the restarted program; a breakpoint bound to a frame of the old run is
// said in a box, once, and stays disabled.
TEST_F(ProgramEndTest, RestartArmsTheEventsSetWhileStoppedAndSaysTheFrameBoundOneInABox) {
    LaunchLooping();
    Choose(kCodeCallstack);
    RunTo("<loop.c 8>");
    Console("break f\nwatch g\nbreak 0x80004011 -f 0");
    EXPECT_EQ(TakeBoxes(), std::vector<std::string>{});
    driver->AnswerNext(wsys::kIdYes);
    Choose(kCodeRestart);
    EXPECT_EQ(TakeBoxes(), (std::vector<std::string>{"Restart target: Restart the target ?",
                                                     "Restart target: warning: can't update event 2"}));
    ASSERT_TRUE(PassUntil([&] {
        return ConsoleText().find("at <loop.c 13 0> by breakpoint 0") != std::string::npos;
    })) << ConsoleText();
    EXPECT_NE(Console("where").find("f at <loop.c 13"), std::string::npos);
    Console("go\nwait");
    EXPECT_NE(ConsoleText().find("at <loop.c 9 0> by breakpoint 1"), std::string::npos) << ConsoleText();
    EXPECT_EQ(Console("events 2"), "disabled code breakpoint 2 at <loop.c 8 0> in main address 0x80004011\n"
                                   "on frame 0\n");
    // Said once: a second restart has nothing more to say about it.
    driver->AnswerNext(wsys::kIdYes);
    Choose(kCodeRestart);
    EXPECT_EQ(TakeBoxes(), std::vector<std::string>{"Restart target: Restart the target ?"});
}

// The looping program loaded by a path relative to the working directory, its source beside it and
// nowhere on the search path: the code window finds it there, at the stop and at the program's end,
// without asking where it is.
TEST_F(ProgramEndTest, TheSourcesOfAProgramLoadedByARelativePathAreFoundBesideIt) {
    std::filesystem::create_directories(work / "loop1");
    for (const char *file : {"loop.lku", "loop.dbg"})
        std::filesystem::copy_file(std::filesystem::path(HOSTEXIT_FIXTURES) / file, work / "loop1" / file);
    std::ofstream(work / "loop1" / "loop.c") << kLoopSource;
    Script("sim.in", "target sim qp44sim \"qp44sim -c2 -q " HOSTEXIT_FIXTURES "/prog.hex\" "
                     "\"simulatorconfig qp44c2\"\nconnect sim\nload loop1/loop.lku\n");
    Launch({"-i", (work / "sim.in").string()});
    ASSERT_FALSE(TheCodeManager()->Visible().empty());
    window = TheCodeManager()->Visible().at(0);
    RunTo("<loop.c 8>");
    EXPECT_EQ(window->m_ShownFile, "loop.c");
    EXPECT_EQ(View().lineCount, 17) << "loop.c as it stands beside the program";
    EXPECT_EQ(TakeBoxes(), std::vector<std::string>{});
    Choose(kCodeGo);
    ASSERT_TRUE(PassUntil([&] { return TitleOf().find("(no connect)") != std::string::npos; }))
        << TitleOf() << "\n"
        << ConsoleText() << testing::PrintToString(TakeBoxes());
    EXPECT_EQ(TakeBoxes(), std::vector<std::string>{});
    EXPECT_EQ(Message(), kEndMessage);
}

INSTANTIATE_TEST_SUITE_P(
    BothEnds, ProgramEndShownTest,
    testing::Values(Ending{"HostExit", Launch::kLooping, "<loop.c 8>", "i", "exit(5)",
                           "load " HOSTEXIT_FIXTURES "/loop.lku"},
                    Ending{"SimulatorExit", Launch::kLoaded, "<main.c 18>", "i", "comms to simulator failed",
                           "load windows.lku"},
                    Ending{"DebugFileRead", Launch::kDebugFile, "<main.c 18>", "i", "comms to simulator failed",
                           "program -new windows.dbg"}),
    [](const testing::TestParamInfo<Ending> &info) { return std::string(info.param.name); });

} // namespace

// The windows on a served simulator driven as a user drives them: the windows opened from the code
// window's menus, stops in the include file step.h, watches added before the first Go, sessions
// saved and restored, and printing from the code window. No step may show a box nobody expected.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <unistd.h>

#include "debugger/gui/commandwindow.h"
#include "debugger/windows/commandlayout.h"
#include "debugger/gui/guivalues.h"
#include "debugger/windows/commandlayout.h"
#include "debugger/windows/memorywindow.h"
#include "debugger/windows/registerwindow.h"
#include "debugger/windows/tests/code/codefixture.h"
#include "debugger/windows/taskwindow.h"
#include "debugger/windows/variablewindow.h"

namespace {

class UserDriveTest : public ServedCodeTest {
  protected:
    void SetUp() override {
        ServedCodeTest::SetUp();
        VariableWindow::nextNumber = 0;
    }
    // The first shown window of the kind.
    template <class Window> static Window *Shown(KindManager *manager) {
        GwListIterator it(static_cast<DebuggerWindowManager *>(manager)->windows);
        while (GwObject *object = it.Next())
            if (auto *shown = dynamic_cast<Window *>(object); shown && shown->visible)
                return shown;
        return nullptr;
    }
    VariableWindow *Variables() { return Shown<VariableWindow>(Managers()->Get(kKindVariable)); }
    TaskWindow *Tasks() { return Shown<TaskWindow>(Managers()->Get(kKindTask)); }
    static std::vector<std::string> Values(VariableWindow *w) {
        std::vector<std::string> values;
        for (const auto &variable : w->m_Variables)
            values.push_back(variable->value);
        return values;
    }
    // Steps the code window one line and lets the stop reach the windows.
    void StepLine() {
        window->Step(kCodeElemStepLine);
        Console("wait");
        Pass();
    }
    std::string Where() { return Console("where"); }
};

// The task window refreshes at a stop in step.h, and opens while step.h is shown, without a box:
// its data context has no program to name the include file with.
class TaskWindowInStepTest : public UserDriveTest, public testing::WithParamInterface<bool> {};

TEST_P(TaskWindowInStepTest, AStopInTheIncludeFileRefreshesTheTaskWindowWithoutABox) {
    const bool openFirst = GetParam();
    LaunchServed();
    if (openFirst)
        Choose(kCodeTask);
    RunTo("<main.c 16>");
    StepLine();
    ASSERT_NE(Where().find("<main.c 17, 1 0>"), std::string::npos) << Where();
    if (!openFirst)
        Choose(kCodeTask);
    ASSERT_NE(Tasks(), nullptr);
    EXPECT_EQ(TakeBoxes(), std::vector<std::string>{});
    EXPECT_GT(Tasks()->m_List->GetItemCount(), 0);
}
INSTANTIATE_TEST_SUITE_P(OpenedBeforeOrAtTheStop, TaskWindowInStepTest, testing::Bool());

// A watch added before the program runs has no task: at the stop it takes the window's task and
// frame and shows the local, as one added at the stop does.
TEST_F(UserDriveTest, AWatchAddedBeforeGoSeesTheLocalAtTheStop) {
    LaunchServed();
    Choose(kCodeVariable);
    VariableWindow *w = Variables();
    ASSERT_NE(w, nullptr);
    w->AddVariable("i");
    w->AddVariable("g");
    RunTo("<main.c 16>");
    EXPECT_EQ(Values(w), (std::vector<std::string>{"3", "0"}));
    RunTo("<main.c 16>");
    EXPECT_EQ(Values(w), (std::vector<std::string>{"2", "4"}));
    EXPECT_EQ(TakeBoxes(), std::vector<std::string>{});
}

// A Variables window that a command opens before the first stop, with a watch given by
// `window -data -variable`, reads the watch in the program's context at the stop, as one opened from
// the menu does: typed in the console, or in a start-up file before the windows open.
class CommandOpenedVariablesTest : public UserDriveTest, public testing::WithParamInterface<bool> {};

TEST_P(CommandOpenedVariablesTest, AVariableWindowOpenedByACommandBeforeTheFirstStopReadsItsWatchAtTheStop) {
    const bool inStartupFile = GetParam();
    const std::string open = "w = window variable\nwindow (w) -data -variable i\n";
    if (inStartupFile) {
        Script("sim.in", "target sim qp44sim \"qp44sim -c2 -q " WINDOWS_FIXTURES "/windows.hex\" "
                         "\"simulatorconfig qp44c2\"\nconnect sim\nload windows.lku\n" +
                             open);
        Launch({"-i", (work / "sim.in").string(), "-l", WINDOWS_FIXTURES});
        ASSERT_FALSE(TheCodeManager()->Visible().empty());
        window = TheCodeManager()->Visible().at(0);
    } else {
        LaunchServed();
        Console(open);
        Pass();
    }
    VariableWindow *w = Variables();
    ASSERT_NE(w, nullptr);
    RunTo("<main.c 16>");
    EXPECT_EQ(Values(w), std::vector<std::string>{"3"});
    RunTo("<main.c 16>");
    EXPECT_EQ(Values(w), std::vector<std::string>{"2"});
    EXPECT_EQ(TakeBoxes(), std::vector<std::string>{});
}
INSTANTIATE_TEST_SUITE_P(ConsoleOrStartupFile, CommandOpenedVariablesTest, testing::Bool());

// Every kind of window that shows one space's values, opened by a command before the first stop,
// shows at each stop what the same kind opened then from the code window's menu shows.
TEST_F(UserDriveTest, AWindowOpenedByACommandBeforeTheFirstStopShowsEachStopAsOneOpenedThenFromTheMenu) {
    struct Case {
        const char *name;
        std::string open; // the command lines typed before the first stop
        int kind;
        std::function<void(CodeWindow &, WindowOptions &)> openFromMenu;
        std::function<std::string(DebuggerWindow *)> shown;
    };
    auto listed = [](GwListSubwindow *list) {
        std::string text;
        for (int i = 0; i < list->GetItemCount(); ++i)
            text += list->GetItemText(i).value_or("") + "\n";
        return text;
    };
    const std::string g = FormatText("0x%08x", labels.at("g"));
    const Case cases[] = {
        {"variable", "w = window variable\nwindow (w) -data -variable g\n", kKindVariable,
         [](CodeWindow &code, WindowOptions &settings) {
             code.OpenVariableWindow(settings);
             if (auto *opened = static_cast<VariableWindow *>(Managers()->Get(kKindVariable)->GetWindow(settings.id)))
                 opened->AddVariable("g");
         },
         [](DebuggerWindow *w) { return testing::PrintToString(Values(static_cast<VariableWindow *>(w))); }},
        {"register", "window register\n", kKindRegister,
         [](CodeWindow &code, WindowOptions &settings) { code.OpenRegisterWindow(settings); },
         [&](DebuggerWindow *w) { return listed(static_cast<RegWindow *>(w)->m_UI->list); }},
        {"memory", "window memory -address " + g + "\n", kKindMemory,
         [&](CodeWindow &code, WindowOptions &settings) {
             settings.address = g;
             code.OpenMemoryWindow(settings);
         },
         [](DebuggerWindow *w) { return static_cast<MemWindow *>(w)->m_UI->contents->GetText().value_or(""); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LaunchServed();
        CommandOutput output;
        ASSERT_EQ(cmdManager.Request(0, c.open, output, 0), 1) << cmdManager.lastErrorText.value_or("");
        Pass();
        DebuggerWindow *typed = Managers()->Get(c.kind)->GetWindow(output.result);
        ASSERT_NE(typed, nullptr);
        RunTo("<main.c 16>");
        WindowOptions settings;
        c.openFromMenu(*window, settings);
        Pass();
        DebuggerWindow *menu = Managers()->Get(c.kind)->GetWindow(settings.id);
        ASSERT_NE(menu, nullptr);
        ASSERT_NE(menu, typed);
        for (int stop = 1; stop <= 2; ++stop) {
            SCOPED_TRACE(stop);
            EXPECT_TRUE(typed->visible);
            EXPECT_EQ(c.shown(typed), c.shown(menu));
            RunTo("<main.c 16>");
        }
        EXPECT_EQ(TakeBoxes(), std::vector<std::string>{});
        TearDown();
        SetUp();
    }
}

// A session with a variable window restores its watches: they are read at the next stop without
// a box, and the file asks for no frame without its task.
TEST_F(UserDriveTest, ARestoredVariableWindowReadsItsWatchesWithoutABox) {
    LaunchServed();
    RunTo("<main.c 16>");
    window->DisplayInVariableWindow("i", "<main.c 16 0>");
    ASSERT_NE(Variables(), nullptr);
    const std::string session = (work / "watch.ses").string();
    ASSERT_EQ(cmdManager.SaveSession(session), 1) << cmdManager.lastErrorText.value_or("");
    std::ifstream in(session);
    for (std::string line; std::getline(in, line);) {
        if (line.find("-variable") != std::string::npos) {
            EXPECT_EQ(line.find("-frame"), std::string::npos) << line;
        }
    }

    window->RestoreSession(session.c_str());
    Pass();
    EXPECT_EQ(TakeBoxes(), std::vector<std::string>{});
    window = TheCodeManager()->Visible().at(0);
    VariableWindow *w = Variables();
    ASSERT_NE(w, nullptr);
    RunTo("<main.c 16>");
    EXPECT_EQ(Values(w), std::vector<std::string>{"3"});
    EXPECT_EQ(TakeBoxes(), std::vector<std::string>{});
}

// Print Variable prints "(task N) name = value" into the console; a print that fails prints the
// error in brackets there, without a box.
TEST_F(UserDriveTest, PrintVariableWritesTheTaskTheNameAndTheValueOrTheError) {
    LaunchServed();
    RunTo("<main.c 16>");
    // main.c line 16 "        g = i;" and line 15 "    do { f(i);": the engine prints no "do".
    struct Case {
        int line, column, length;
        std::string shown;
    } cases[] = {
        {16, 12, 1, ")  i = 3\n"},
        {15, 4, 2, ")  do = ("},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.shown);
        wsys::Handle text = window->m_UI->sourceView->handle;
        const int start = wsys::TextLineStart(text, c.line - 1) + c.column;
        wsys::TextSetSelection(text, start, start + c.length);
        window->UpdateSensitivity();
        Choose(kCodePrintVariable);
        const std::string shown = ConsoleText();
        EXPECT_NE(shown.find("(task " + std::to_string(window->task.id) + c.shown), std::string::npos) << shown;
        EXPECT_EQ(TakeBoxes(), std::vector<std::string>{});
    }
}

// Go from the last stop runs main to its return, where the simulator ends while the debugger waits
// for events: every window shows the space as it is (no longer connected) at once, without a
// command typed.
TEST_F(UserDriveTest, TheProgramsEndReachesEveryWindowAtOnce) {
    LaunchServed();
    Choose(kCodeTask);
    RunTo("<main.c 18>");
    ASSERT_NE(Tasks(), nullptr);
    auto title = [&] { return wsys::GetText(Tasks()->window->handle); };
    Console("go");
    for (int i = 0; i < 500 && title().find("(no connect)") == std::string::npos; ++i) {
        ::usleep(20000);
        Pass();
    }
    EXPECT_NE(title().find("(no connect)"), std::string::npos) << title();
    EXPECT_FALSE(Tasks()->window->GetMenuSensitivity(kTaskStop)) << "Stop has nothing to stop";
    EXPECT_FALSE(window->window->GetMenuSensitivity(kCodeStop)) << TitleOf();
    EXPECT_EQ(TitleOf().find("STOPPED"), std::string::npos) << TitleOf();
    EXPECT_NE(ConsoleText().find("comms to simulator failed"), std::string::npos) << ConsoleText();
    EXPECT_EQ(TakeBoxes(), std::vector<std::string>{});
    EXPECT_NE(Message().find("has ended"), std::string::npos) << Message();
}

// `window memory -address A` and `window register`, without -space, open on the current space.
TEST_F(UserDriveTest, AMemoryOrRegisterWindowWithoutSpaceOpensOnTheCurrentOne) {
    LaunchServed();
    struct Case {
        const char *line;
        int kind;
    } cases[] = {
        {"window memory -address 0x80004800", kKindMemory},
        {"window register", kKindRegister},
    };
    const int space = ReadContextSpaceId();
    ASSERT_NE(space, -1);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        CommandOutput output;
        ASSERT_EQ(cmdManager.Request(0, c.line, output, 0), 1) << cmdManager.lastErrorText.value_or("");
        DebuggerWindow *opened = Managers()->Get(c.kind)->GetWindow(output.result);
        ASSERT_NE(opened, nullptr);
        EXPECT_TRUE(opened->visible);
        EXPECT_EQ(opened->space.id, space);
    }
    if (MemWindow *memory = Shown<MemWindow>(Managers()->Get(kKindMemory))) {
        EXPECT_NE(memory->m_UI->contents->GetText().value_or("").find("0x80004800"), std::string::npos);
    }
}

class CoreSessionTest : public CodeFixture {
  protected:
    void SetUp() override {
        CodeFixture::SetUp();
        WriteHello({}, "/* hello line */");
    }
};

// A session saved on a core dump records the dump: restoring it builds the dump's space again from
// its script (the program the script loads once, not a second time by the session's program line),
// and the code window comes back on it. A session written before sessions recorded dumps builds no
// space: restoring it keeps the dump the user has, and its window lines take the dump's space.
TEST_F(CoreSessionTest, ASessionOfACoreDumpBuildsTheDumpAgain) {
    LaunchOnProgram();
    CodeWindow *window = TheCodeManager()->Visible().at(0);
    ASSERT_NE(window->space.id, -1);
    const std::string session = (work / "core.ses").string();
    ASSERT_EQ(cmdManager.SaveSession(session), 1) << cmdManager.lastErrorText.value_or("");
    std::ifstream in(session);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("space_0 = core -load prog.in\n"), std::string::npos) << text;
    EXPECT_NE(text.find("= window code "), std::string::npos) << text;
    EXPECT_NE(text.find(" -space (space_0)\n"), std::string::npos) << text;
    auto programs = [&] {
        std::string listing = Console("program");
        int count = 0;
        for (std::size_t at = 0; (at = listing.find("hello.lku in space", at)) != std::string::npos; ++at)
            ++count;
        return count;
    };
    ASSERT_EQ(programs(), 1);

    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        window = TheCodeManager()->Visible().at(0);
        window->RestoreSession(session.c_str());
        Pass();
        EXPECT_EQ(TakeBoxes(), std::vector<std::string>{});
        EXPECT_NE(Console("space -all").find("core"), std::string::npos) << "no dump";
        EXPECT_EQ(programs(), 1) << Console("program");
        EXPECT_EQ(ConsoleText().find("builds no address space"), std::string::npos) << ConsoleText();
        ASSERT_EQ(TheCodeManager()->CountVisible(), 1);
        EXPECT_EQ(TheCodeManager()->Visible().at(0)->space.id, ReadContextSpaceId());
    }

    // The same session as written before: no space statement.
    std::string old;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("space_", 0) != 0 && line.rfind("prog_", 0) != 0)
            old += line + "\n";
    const std::string oldSession = Script("old.ses", old).string();
    TheCodeManager()->Visible().at(0)->RestoreSession(oldSession.c_str());
    Pass();
    EXPECT_EQ(TakeBoxes(), std::vector<std::string>{});
    EXPECT_NE(Console("space -all").find("core"), std::string::npos) << "the dump was deleted";
    EXPECT_NE(ConsoleText().find("builds no address space: the current spaces are kept"), std::string::npos)
        << ConsoleText();
    EXPECT_EQ(ConsoleText().find("space_0"), std::string::npos) << ConsoleText();
    EXPECT_GE(TheCodeManager()->CountVisible(), 1);
}

// A session line that fails (here a symbol window without its code window) is reported, the line
// that needs the window it should have made is left out without a second report, and the windows
// after them are still made.
TEST_F(CoreSessionTest, ARestoreGoesOnAfterAWindowItCannotMake) {
    LaunchOnProgram();
    CodeWindow *window = TheCodeManager()->Visible().at(0);
    const std::string session = Script("old.ses", "wnd_3 = window symbol\n"
                                                  "window (wnd_3) -data -format hex\n"
                                                  "wnd_4 = window task -size 300x200\n")
                                    .string();
    window->RestoreSession(session.c_str());
    Pass();
    TakeBoxes();
    EXPECT_NE(ConsoleText().find("Symbol window must have an owner Code window"), std::string::npos)
        << ConsoleText();
    EXPECT_EQ(ConsoleText().find("wnd_3"), std::string::npos) << ConsoleText();
    EXPECT_EQ(Managers()->Get(kKindTask)->CountVisible(), 1) << "the line after the failing one ran";
}

} // namespace


// The code window on the real start-up of the windowed debugger (headless): what it shows, its title
// and status, its empty state, its manager, its control states and its menus.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "debugger/engine/textformat.h"
#include "debugger/windows/tests/code/codefixture.h"
#include "debugger/engine/awareness.h"
#include "debugger/windows/tests/emulatorboard.h"
#include "debugger/windows/tests/requestlog.h"
#include "osaware/rtos.h"
#include "support/base/searchpath.h"

namespace {

using Texts = std::vector<std::string>;

class CodeWindowTest : public CodeFixture {
  protected:
    void SetUp() override {
        CodeFixture::SetUp();
        // main is at line 10 of hello.c.
        WriteHello({{10, "int main(void)"}}, "/* hello */ ");
        std::ofstream(work / "util.c") << "int calc(int x)\n{\n\treturn x;\n}\n";
        std::ofstream(work / "notes.txt") << "first\nsecond\n";
    }

    CodeManager &Manager() { return *TheCodeManager(); }
    CodeWindow &First() { return *Manager().Visible().at(0); }
    std::string TitleOf(CodeWindow &window) { return wsys::GetText(window.window->handle); }
    std::string Caption(CodeWindow &window) { return wsys::GetText(window.m_UI->sourceView->frame); }
    std::string Message(CodeWindow &window) { return wsys::StatusGetText(window.window->statusBar, 1); }
    // A control's enabled state, or a menu item's (GetMenuSensitivity answers it; IsMenuSensitive
    // the check mark).
    bool Enabled(CodeWindow &window, int element) {
        GuiElement &e = window.Element(element);
        if (e.subkind == kSubMenuItem)
            return window.window->GetMenuSensitivity(e.itemId);
        return wsys::IsEnabled(static_cast<GwControl *>(e.control)->handle);
    }
};

TEST(ModuleNameMatches, NamesAgainstPaths) {
    struct Case {
        const char *module;
        const char *path;
        bool onlyOneDot;
        bool matches;
    };
    const Case cases[] = {
        {"hello.c", "/src/app/hello.c", false, true},      // no directory: the base name
        {"hello.c", "hello.c", false, true},
        {"hello.c", "/src/app/xhello.c", false, false},
        {"app/hello.c", "/src/app/hello.c", false, true},  // a directory: the same tail
        {"app/hello.c", "/src/lib/hello.c", false, false},
        {"./app/hello.c", "/src/app/hello.c", false, true}, // "./" leaves "/app/hello.c"
        {"../app/hello.c", "/src/app/hello.c", false, true},
        {"./app/hello.c", "/src/myapp/hello.c", false, false},
        {"..hello.c", "/src/hello.c", false, true},         // leading dots skipped
        {"..hello.c", "/src/hello.c", true, false},         // only one dot skipped in other programs
        {".hello.c", "/src/hello.c", true, true},
        {"app/hello.c", "C:\\src\\app\\hello.c", false, false}, // '/' never matches '\'
        {"app\\hello.c", "C:\\src\\app\\hello.c", false, true},
        {"", "hello.c", false, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ModuleNameMatches(c.module, c.path, c.onlyOneDot), c.matches) << c.module << " / " << c.path;
}

TEST_F(CodeWindowTest, AProgramWithoutTaskShowsItsMainInTheSource) {
    LaunchOnProgram();
    ASSERT_EQ(Manager().Visible().size(), 1u);
    CodeWindow &window = First();
    EXPECT_EQ(window.m_Serial, 0);
    EXPECT_EQ(TitleOf(window), "Code[0]: hello.c : (No Task) : 0 qp44c2 => core");
    EXPECT_EQ(Message(window), "Space 0");
    EXPECT_EQ(Caption(window), "Source Code");
    EXPECT_EQ(window.m_ShownFile, "hello.c");
    EXPECT_EQ(window.m_ModuleState, 1);
    EXPECT_EQ(window.m_UI->sourceView->lineCount, 30);
    EXPECT_EQ(window.m_UI->sourceView->currentLine, 10);
    EXPECT_EQ(window.m_State, 2) << "a space without task";
    // The code window took the command console's place: the console stays hidden.
    EXPECT_EQ(ShownTitles(), Texts{TitleOf(window)});
}

TEST_F(CodeWindowTest, WithoutSpaceTheWindowIsEmptyBesideTheTargets) {
    Launch({});
    CodeWindow &window = First();
    EXPECT_EQ(TitleOf(window), "Code[0]: (No Space)");
    EXPECT_EQ(Message(window), "No Space");
    EXPECT_EQ(window.m_State, 0);
    for (int element : {kCodeElemGo, kCodeElemStop, kCodeElemCode, kCodeElemStep, kCodeElemLoadProgramItem})
        EXPECT_FALSE(Enabled(window, element)) << element;
    EXPECT_TRUE(Enabled(window, kCodeElemFollowEvents)) << "the follow modes stay enabled";
    Texts shown = ShownTitles();
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, (Texts{"Code[0]: (No Space)", "Targets"}));
}

TEST_F(CodeWindowTest, APlainTextFileAndModulesChosenFromTheDropDown) {
    LaunchOnProgram();
    CodeWindow &window = First();
    std::string notes = (work / "notes.txt").string();
    window.SetLocationFile(notes.c_str());
    EXPECT_EQ(Caption(window), "Text File");
    EXPECT_EQ(TitleOf(window), "Code[0]: " + notes);
    EXPECT_EQ(window.m_ModuleState, 3);
    EXPECT_EQ(window.m_UI->sourceView->lineCount, 2);
    // The directory of a file shown for the settings is put on the search path.
    CommandOutput path;
    ASSERT_EQ(cmdManager.Request(0, "searchpath", path, 0), 1);
    EXPECT_NE(std::find(path.lines.begin(), path.lines.end(), work.string()), path.lines.end());

    // A module of the program, by the module drop-down: the source again.
    window.ModuleSelected("util.c");
    EXPECT_EQ(window.m_ShownFile, "util.c");
    EXPECT_EQ(Caption(window), "Source Code");
    EXPECT_EQ(TitleOf(window), "Code[0]: util.c : (No Task) : 0 qp44c2 => core");
    // The same file, and the empty choice, change nothing.
    int located = window.m_UI->sourceView->currentLine;
    window.m_UI->sourceView->SelectLine(3);
    for (const char *same : {"util.c", "(No module)"})
        window.ModuleSelected(same);
    EXPECT_EQ(window.m_UI->sourceView->currentLine, 3) << located;
    // A location text shows its line; an address form is ignored.
    window.GotoLocation("<hello.c 7 0>");
    EXPECT_EQ(window.m_ShownFile, "hello.c");
    EXPECT_EQ(window.m_UI->sourceView->currentLine, 7);
    window.GotoLocation("0x80000004");
    EXPECT_EQ(window.m_ShownFile, "hello.c");
    EXPECT_EQ(window.m_UI->sourceView->currentLine, 7);
}

TEST_F(CodeWindowTest, ProgramAndTaskChoicesThatNameNothingNewDoNothing) {
    LaunchOnProgram();
    CodeWindow &window = First();
    int program = window.program.id;
    for (const char *text : {"0 hello.lku", "hello", ""})
        window.ProgramSelected(text, -1);
    EXPECT_EQ(window.program.id, program);
    EXPECT_EQ(window.m_ShownFile, "hello.c");
    window.TaskSelected("no task");
    EXPECT_EQ(window.task.id, -1);
}

TEST_F(CodeWindowTest, SerialsOpeningReuseAndClosing) {
    LaunchOnProgram();
    CodeWindow &first = First();
    // Another window for the same space: serial 1, and Close becomes enabled in both.
    first.OpenCodeWindow();
    std::vector<CodeWindow *> shown = Manager().Visible();
    ASSERT_EQ(shown.size(), 2u);
    CodeWindow *second = shown[0] == &first ? shown[1] : shown[0];
    EXPECT_EQ(second->m_Serial, 1);
    EXPECT_TRUE(Enabled(first, kCodeElemClose));
    EXPECT_TRUE(Enabled(*second, kCodeElemClose));
    // Closing one disables Close in the other; opening again reuses the hidden window.
    EXPECT_EQ(Manager().CloseWindow(second->id), 1);
    EXPECT_FALSE(Enabled(first, kCodeElemClose));
    first.OpenCodeWindow();
    EXPECT_EQ(Manager().Visible().size(), 2u);
    EXPECT_EQ(second->visible, 1);
    EXPECT_EQ(second->m_Serial, 1);
    // An unknown id: 0, nothing changes.
    EXPECT_EQ(Manager().Update4(12345, 1, -1, 1), 0);
    EXPECT_EQ(Manager().CloseWindow(12345), 0);
    // OpenOnSpace finds the shown window of the space.
    EXPECT_EQ(Manager().OpenOnSpace(first.space.id)->space.id, first.space.id);
    // -1 hides every code window.
    Manager().CloseWindow(-1);
    EXPECT_TRUE(Manager().Visible().empty());
}

TEST_F(CodeWindowTest, ADeletedSpaceEmptiesTheWindowAndASecondWindowHides) {
    LaunchOnProgram();
    CodeWindow &first = First();
    first.OpenCodeWindow();
    ASSERT_EQ(Manager().Visible().size(), 2u);
    ASSERT_EQ(cmdManager.Submit(0, "space 0 -delete"), 1);
    UpdateAllWindows(-1);
    std::vector<CodeWindow *> shown = Manager().Visible();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(TitleOf(*shown[0]), FormatText("Code[%d]: (No Space)", shown[0]->m_Serial));
    EXPECT_EQ(Message(*shown[0]), "No Space");
    EXPECT_EQ(shown[0]->m_ShownFile, "");
    EXPECT_EQ(shown[0]->m_HomeSpace, -1);
}

// Closing the last code window runs the exit: its question answered No ends the debugger, also
// while the command window shows; closing the command window only hides it.
TEST_F(CodeWindowTest, ClosingTheLastCodeWindowEndsTheDebugger) {
    EXPECT_EXIT(
        {
            LaunchOnProgram();
            WindowOptions settings;
            cmdManager.OpenWindow(settings);
            driver->AnswerNext(wsys::kIdNo);
            driver->RequestClose(First().window->handle);
            std::exit(3);
        },
        testing::ExitedWithCode(0), "");
    LaunchOnProgram();
    WindowOptions settings;
    cmdManager.OpenWindow(settings);
    CodeWindow &window = First();
    EXPECT_FALSE(Enabled(window, kCodeElemClose)) << "the only code window";
    cmdManager.CloseWindow();
    EXPECT_EQ(window.visible, 1);
    EXPECT_EQ(ShownTitles().size(), 1u);
}

TEST_F(CodeWindowTest, AListingRefusedAtTheIptrKeepsItsErrorInTheMessageLine) {
    SetAwarenessPlugin({CreateRTOSIF, DeleteRTOSIF, ListRTOS});
    LaunchOnProgram();
    CommandOutput output;
    ASSERT_EQ(cmdManager.Request(0,
                                 "modify -register status 0x80000000\nmodify -register iptr 0x10\n"
                                 "modify -register wptr 0x80001000\nruntime c2rtl\ntask -update",
                                 output, 0),
              1)
        << cmdManager.lastErrorText.value_or("");
    UpdateAllWindows(-1);
    Pass();
    CodeWindow &window = First();
    EXPECT_EQ(window.task.id, 0);
    EXPECT_EQ(TakeBoxes(), Texts{});
    EXPECT_EQ(Message(window), "Space 0");
    RequestLog log;
    driver->ChooseMenu(window.window->handle, kCodeInstructions);
    EXPECT_NE(std::find(log.texts.begin(), log.texts.end(), "display 0x00000010 512 512 -instruction\n"),
              log.texts.end());
    const std::string error = "display error-address not in memory range address 0x00000010";
    EXPECT_EQ(TakeBoxes(), Texts{"Error Message: " + error + "\n"});
    EXPECT_EQ(Message(window), error + "\n");
    EXPECT_EQ(Caption(window), "Instruction Code");
    EXPECT_EQ(TitleOf(window).rfind("Code[0]: Instructions : task 0 : ", 0), 0u) << TitleOf(window);
}

TEST_F(CodeWindowTest, ControlStatesOfACoreDumpSpace) {
    LaunchOnProgram();
    CodeWindow &window = First();
    struct Case {
        int element;
        bool enabled;
    };
    const Case cases[] = {
        {kCodeElemGo, false},       {kCodeElemStop, false},          {kCodeElemLoadProgramItem, false},
        {kCodeElemCode, true},      {kCodeElemSymbols, true},        {kCodeElemDeleteAll, true},
        {kCodeElemStep, false},     {kCodeElemInstructions, false},  {kCodeElemClose, false},
        {kCodeElemLoc, false},      {kCodeElemEnterInclude, true},   {kCodeElemExitInclude, false},
        {kCodeElemGotoLine, true},  {kCodeElemFindProcedure, true},  {kCodeElemLogging, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Enabled(window, c.element), c.enabled) << c.element;
}

// Without an execution point (no space, a program without task, a text file on a core with or
// without a program) the margin shows no arrow, and Stop is disabled: nothing runs. Go is disabled
// too where there is no task to run.
struct NoExecStart {
    const char *name;
    const char *core;    // the core script given with -c (prog.in: the fixture program on a core)
    const char *include; // the script given with -i
};

class NoExecutionPointTest : public CodeWindowTest, public testing::WithParamInterface<NoExecStart> {};

TEST_P(NoExecutionPointTest, NoArrowAndNoStop) {
    const NoExecStart &start = GetParam();
    std::ofstream(work / "dump.in") << "processor qp44c2\nmemory ram 0x80000000 1024 RAM\n"
                                       "modify -register wptr 0x800003e0\nmodify -register iptr 0x80000200\n";
    Script("prog.in", "processor qp44c2\nmemory ram 0x80000000 0x10000 RAM\nprogram -new hello.lku\n");
    std::vector<std::string> arguments = {"-l", SYMBOLS_FIXTURES};
    if (*start.core)
        arguments.insert(arguments.end(), {"-c", start.core});
    if (*start.include) {
        Script("start.in", start.include);
        arguments.insert(arguments.end(), {"-i", (work / "start.in").string()});
    }
    Launch(arguments);
    CodeWindow &window = First();
    window.window->Redraw();
    Pass();
    const wsys::HeadlessBackend::Surface *surface = nullptr;
    for (wsys::SurfaceId id = 1; id < 200 && !surface; ++id)
        if (const auto *s = backend->GetSurface(id); s && s->visible && s->title == TitleOf(window))
            surface = s;
    ASSERT_NE(surface, nullptr);
    bool drawn = false;
    for (const std::string &op : surface->displayList) {
        EXPECT_EQ(op.find(" bmLocation "), std::string::npos) << op;
        drawn = drawn || op.starts_with("text ");
    }
    EXPECT_TRUE(drawn) << "the window was painted";
    EXPECT_FALSE(Enabled(window, kCodeElemStop));
    EXPECT_FALSE(window.window->GetMenuSensitivity(kCodeStop));
    EXPECT_FALSE(Enabled(window, kCodeElemGo));
}

INSTANTIATE_TEST_SUITE_P(
    Starts, NoExecutionPointTest,
    testing::Values(NoExecStart{"NoSpace", "", ""}, NoExecStart{"ProgramWithoutTask", "prog.in", ""},
                    NoExecStart{"TextFileOnACoreWithAProgram", "", "core -load prog.in\nwindow code -file notes.txt\n"},
                    NoExecStart{"TextFileOnAnEmptyCore", "", "core\nwindow code -file notes.txt\n"},
                    NoExecStart{"TextFileOnALoadedCore", "", "core -load dump.in\nwindow code -file notes.txt\n"},
                    NoExecStart{"ALoadedCore", "", "core -load dump.in\n"}),
    [](const testing::TestParamInfo<NoExecStart> &info) { return info.param.name; });

TEST_F(CodeWindowTest, FollowModesCheckOneAtATime) {
    LaunchOnProgram();
    CodeWindow &window = First();
    struct Case {
        int item;
        int mode;
    };
    const Case cases[] = {{kCodeFixed, kFollowFixed},
                          {kCodeFollowThisTask, kFollowThisTask},
                          {kCodeFollowTaskWindow, kFollowTaskWindow},
                          {kCodeFollowEvents, kFollowEvents}};
    for (const Case &c : cases) {
        driver->ChooseMenu(window.window->handle, c.item);
        EXPECT_EQ(window.m_FollowMode, c.mode);
        for (int item : {kCodeFollowEvents, kCodeFollowThisTask, kCodeFollowTaskWindow, kCodeFixed})
            EXPECT_EQ(window.window->IsMenuSensitive(item) != 0, item == c.item) << c.item << " " << item;
    }
}

TEST_F(CodeWindowTest, TheMenuBar) {
    LaunchOnProgram();
    std::string dump = driver->Dump(First().window->handle);
    std::string menus = dump.substr(0, dump.find("\n  status") + 1);
    // Blocks of the dump: ids, marked mnemonics, separators, cascades, toggles and their states.
    const char *expected[] = {
        "menu\n  '&File'\n    10013 '&Open Text...'\n    10007 'Load &Program...' grey\n",
        "    10038 'Set tab si&ze...'\n    ---\n    10036 '&Add Directory...'\n",
        // A cascade marks a letter of its own, as every entry of its menu does.
        "    'Core optio&ns'\n      10062 '&Load Core: new space...'\n      10064 '&Save Core...'\n"
        "    'Lo&g options'\n      10100 '&Select Log File...'\n      10101 '&Logging' grey\n",
        "    ---\n    10011 'E&xit qp44run...'\n    10012 'Exit: no sa&ve'\n  '&View'\n",
        "    ---\n    10014 '&Instructions' grey\n  '&Command'\n    10041 '&Go' grey\n",
        "      10109 'Set Break Trace &Off' grey\n      10057 '&Delete Breakpoint' grey\n"
        "      10058 'Delete &All'\n    'S&tep op&tions'\n      10044 '&Step' grey\n      10051 'Step &Line' grey\n",
        "  '&Options'\n    10005 'Follow &Events' checked\n",
        "    10006 'Follow Task &Window'\n    10112 '&Fixed'\n  '&Windows'\n",
        "    10003 '&Callstack...'\n    10002 '&Symbols...'\n    10001 'Ma&p...'\n  '&Preferences'\n",
        "    10034 '&Code Font...'\n    10035 '&Label Font...'\n"};
    for (const char *line : expected)
        EXPECT_NE(menus.find(line), std::string::npos) << line << "\n" << menus;
}


// On the interface-unit emulator's line board with scopes.dbg loaded, when the test runs under
// unitemu (ctest windows.code-emulator): QP44_TRACE_UNIT names the unit's address and
// QP44_TRACE_UNIT_DIR the folder of its image. The break options that set trace events follow the
// engine's answer to "tracebuffer -p".
class CodeWindowOnTheEmulatorTest : public CodeWindowTest {
  protected:
    void SetUp() override {
        CodeWindowTest::SetUp();
        std::optional<std::string> board = EmulatorBoardScript(work);
        if (!board)
            GTEST_SKIP() << "runs under unitemu (ctest windows.code-emulator)";
        // hello.c is scopes.dbg's source.
        std::ofstream hello(work / "hello.c");
        for (int line = 1; line <= 45; ++line)
            hello << "/* hello */ " << line << "\n";
        hello.close();
        Script("board.in", *board + "program -new scopes.dbg\n");
        // The run-time system gives the stopped board its task.
        SetAwarenessPlugin({CreateRTOSIF, DeleteRTOSIF, ListRTOS});
        Launch({"-i", (work / "board.in").string(), "-l", VALUES_FIXTURES});
    }
    void TearDown() override {
        if (theDebugger && theDebugger->spaceTable)
            Console("disconnect");
        CodeWindowTest::TearDown();
    }
    // The caret on a line of the shown file, as a click there puts it, and the states made again.
    void Caret(CodeWindow &window, int line) {
        window.m_UI->sourceView->SelectLine(line);
        window.ShowCaretInfo(1);
        window.UpdateSensitivity();
    }
};

TEST_F(CodeWindowOnTheEmulatorTest, TheTraceBreakOptionsFollowTheTraceBuffer) {
    ASSERT_EQ(Manager().Visible().size(), 1u);
    CodeWindow &window = First();
    EXPECT_EQ(TitleOf(window).rfind("Code[0]: hello.c : (No Task) : ", 0), 0u) << TitleOf(window);
    struct Case {
        const char *name;
        const char *commands; // given to the engine first, in order (empty: none)
        bool bufferSetUp;     // what "tracebuffer -p" then reports
        int caretLine;        // a line with code (0: none, so Set Breakpoint and its options are off)
        bool task;            // the window shows a task
    };
    const Case cases[] = {
        {"no buffer yet", "", false, 13, false},
        {"a buffer set up", "tracebuffer -size 16 -location 0x80001400 -from -to -wrap", true, 13, false},
        {"the same buffer, no caret line", "", true, 0, false},
        {"stopped in helper with a task", "runtime c2rtl\nbreak 0x80000038\ngo\nwait", true, 23, true},
        {"tracing stopped takes the buffer down", "trace -on\ntrace -off", false, 21, true},
        {"a buffer set up again", "tracebuffer -size 16 -location 0x80001400 -from -to -nowrap", true, 12, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (*c.commands) {
            Console(c.commands);
            Pass();
        }
        const std::string answer = Console("tracebuffer -p");
        ASSERT_EQ(answer.find("Buffer set up") != std::string::npos, c.bufferSetUp) << answer;
        ASSERT_EQ(window.task.id != -1, c.task) << TitleOf(window);
        if (c.caretLine) {
            Caret(window, c.caretLine);
        } else {
            window.m_CaretInfoShown = 0;
            window.UpdateSensitivity();
        }
        const bool caret = c.caretLine != 0;
        EXPECT_EQ(Enabled(window, kCodeElemSetBreakpoint), caret);
        EXPECT_EQ(Enabled(window, kCodeElemBreakTraceOn), caret && c.bufferSetUp);
        EXPECT_EQ(Enabled(window, kCodeElemBreakTraceOff), caret && c.bufferSetUp);
        EXPECT_EQ(Enabled(window, kCodeElemBreakOnTask), caret && c.task);
    }
    EXPECT_EQ(TitleOf(window).rfind("Code[0]: hello.c : task 0 : ", 0), 0u) << TitleOf(window);
}
} // namespace

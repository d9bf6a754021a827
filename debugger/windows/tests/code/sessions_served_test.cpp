// Sessions on a served simulator as a user saves and restores them from the code window: every window
// of a session comes back, where it was, and the console shows no error for what the session asked.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>

#include <sys/stat.h>

#include "debugger/engine/textformat.h"
#include "debugger/gui/commandwindow.h"
#include "debugger/windows/commandlayout.h"
#include "debugger/windows/execwindow.h"
#include "debugger/windows/tests/code/codefixture.h"
#include "debugger/windows/variablewindow.h"

namespace {

class SessionRestoreTest : public ServedCodeTest {
  protected:
    void SetUp() override {
        ServedCodeTest::SetUp();
        VariableWindow::nextNumber = 0;
    }
    // The shown windows of every kind: how many, and the geometry of each, in list order.
    using Shown = std::map<int, std::vector<std::array<int, 4>>>;
    static Shown ShownWindows() {
        Shown shown;
        for (int kind = kKindCommand; kind <= kKindMap; ++kind) {
            auto *manager = static_cast<DebuggerWindowManager *>(Managers()->Get(kind));
            if (!manager)
                continue;
            GwListIterator it(manager->windows);
            while (GwObject *object = it.Next())
                if (auto *w = static_cast<DebuggerWindow *>(object); w->visible && w->window) {
                    std::array<int, 4> geometry{};
                    w->window->GetGeometry(&geometry[0], &geometry[1], &geometry[2], &geometry[3]);
                    shown[kind].push_back(geometry);
                }
        }
        return shown;
    }
    static VariableWindow *Variables() {
        GwListIterator it(static_cast<DebuggerWindowManager *>(Managers()->Get(kKindVariable))->windows);
        while (GwObject *object = it.Next())
            if (auto *w = static_cast<VariableWindow *>(object); w->visible)
                return w;
        return nullptr;
    }
    // Opens the Command Execution window from the code window with the script in it; none when it
    // does not show.
    ExecWindow *ExecutionWith(const std::string &script) {
        Choose(kCodeExecution);
        Pass();
        auto *exec = ServedCodeTest::Shown<ExecWindow>(kKindExecution);
        if (exec) {
            exec->m_Commands->Clear();
            exec->m_Commands->AppendText(script.c_str(), 1);
        }
        return exec;
    }
    // What the shown Command Execution window's output pane holds, without carriage returns.
    static std::string ExecutionOutput(ExecWindow *exec) {
        std::string output = exec->m_Output->GetText().value_or("");
        std::erase(output, '\r');
        return output;
    }
    // Saves the session, ends this run and starts a fresh one through launch; the session file is
    // kept outside the working folder meanwhile. Answers the session file.
    std::string SaveAndStartAfresh(const std::string &name, const std::function<void()> &launch) {
        const std::string session = (work / name).string();
        EXPECT_EQ(cmdManager.SaveSession(session), 1) << cmdManager.lastErrorText.value_or("");
        std::filesystem::path kept = work.parent_path().parent_path() / name;
        std::filesystem::copy_file(session, kept, std::filesystem::copy_options::overwrite_existing);
        TearDown();
        SetUp();
        launch();
        window = TheCodeManager()->Visible().at(0);
        std::filesystem::copy_file(kept, session);
        std::filesystem::remove(kept);
        return session;
    }
    // A fresh run whose start-up file holds only the simulator's `target` line.
    void LaunchWithTargetOnly() {
        Script("target.in", "target sim qp44sim \"qp44sim -c2 -q " WINDOWS_FIXTURES "/windows.hex\" "
                            "\"simulatorconfig qp44c2\"\n");
        Launch({"-i", (work / "target.in").string(), "-l", WINDOWS_FIXTURES});
    }
    // The console's lines that report an error.
    static std::vector<std::string> ErrorLines() {
        std::vector<std::string> lines;
        std::istringstream text(ConsoleText());
        for (std::string line; std::getline(text, line);)
            if (line.find("error-") != std::string::npos || line.find("Reference to") != std::string::npos)
                lines.push_back(line);
        return lines;
    }
    // Restores the session from the code window's File menu: no box shows, the console gets no error
    // line, and as many windows of each kind come back as were saved. Answers the windows shown.
    Shown RestoreQuietly(const std::string &session, const Shown &saved) {
        window->RestoreSession(session.c_str());
        Pass();
        EXPECT_EQ(TakeBoxes(), std::vector<std::string>{});
        EXPECT_EQ(ErrorLines(), std::vector<std::string>{}) << ConsoleText();
        Shown restored = ShownWindows();
        for (const auto &[kind, windows] : saved)
            EXPECT_EQ(restored[kind].size(), windows.size()) << "windows of kind " << kind;
        return restored;
    }
};

// Eleven windows saved at a stop, the variable window with three watches, restored from the code
// window's File menu in a fresh run that has only defined the target: every window comes back, no
// box shows, and the console gets no error for what the session asked of the simulator.
TEST_F(SessionRestoreTest, ElevenWindowsComeBackInAFreshRunWithoutAnErrorLine) {
    LaunchServed();
    RunTo("<main.c 16>");
    for (int item : {kCodeVariable, kCodeMemory, kCodeRegister, kCodeTrace, kCodeCallstack, kCodeEvents,
                     kCodeTask, kCodeCommandConsole, kCodeSymbols, kCodeExecution})
        ASSERT_TRUE(Drive().ChooseMenu(window->window->handle, item)) << item;
    Pass();
    ASSERT_NE(Variables(), nullptr);
    for (const char *name : {"i", "g", "rec"})
        Variables()->AddVariable(name);
    const Shown saved = ShownWindows();
    ASSERT_EQ(saved.size(), 11u);
    TakeBoxes();

    const std::string session = SaveAndStartAfresh("eleven.ses", [&] { LaunchWithTargetOnly(); });
    RestoreQuietly(session, saved);
    ASSERT_NE(Variables(), nullptr);
    EXPECT_EQ(Variables()->m_Variables.size(), 3u);
}

// Windows placed by the user, three of them at the screen's corner, come back from a session in
// the same places and sizes, not cascaded off each other.
TEST_F(SessionRestoreTest, AWindowComesBackWhereItWasSaved) {
    LaunchServed();
    RunTo("<main.c 16>");
    for (int item : {kCodeTask, kCodeExecution, kCodeRegister, kCodeCommandConsole})
        ASSERT_TRUE(Drive().ChooseMenu(window->window->handle, item)) << item;
    Pass();
    const std::map<int, std::array<int, 4>> places = {
        {kKindCode, {0, 0, 520, 600}},        {kKindTask, {0, 0, 450, 400}},
        {kKindExecution, {0, 0, 430, 490}},   {kKindRegister, {700, 0, 310, 300}},
        {kKindCommand, {500, 360, 480, 400}},
    };
    for (const auto &[kind, place] : places) {
        auto *manager = static_cast<DebuggerWindowManager *>(Managers()->Get(kind));
        GwListIterator it(manager->windows);
        auto *w = static_cast<DebuggerWindow *>(it.Next());
        ASSERT_NE(w, nullptr) << kind;
        wsys::MoveWindow(w->window->handle, place[0], place[1], place[2], place[3]); // as the user moves it
    }
    Pass();
    const Shown saved = ShownWindows();
    for (const auto &[kind, place] : places)
        ASSERT_EQ(saved.at(kind).at(0), place) << "kind " << kind;
    const std::string session = SaveAndStartAfresh("placed.ses", [&] { LaunchWithTargetOnly(); });
    window->RestoreSession(session.c_str());
    Pass();
    Shown restored = ShownWindows();
    for (const auto &[kind, place] : places) {
        ASSERT_EQ(restored[kind].size(), 1u) << "kind " << kind;
        EXPECT_EQ(restored[kind][0], place) << "kind " << kind;
    }
}

// What a save writes, a restore reads back whole: a script of twenty lines in the Command Execution
// window makes a statement far longer than a request line, and comes back as it was.
TEST_F(SessionRestoreTest, AScriptOfTwentyLinesComesBackWhole) {
    LaunchServed();
    std::string script;
    for (int n = 1; n <= 20; ++n)
        script += FormatText("write \"step %02d of the check script\"\n", n);
    auto *exec = ExecutionWith(script);
    ASSERT_NE(exec, nullptr);
    TakeBoxes();

    const std::string session = SaveAndStartAfresh("long.ses", [&] { LaunchWithTargetOnly(); });
    std::size_t longest = 0;
    std::ifstream in(session);
    for (std::string line; std::getline(in, line);)
        longest = std::max(longest, line.size());
    ASSERT_GT(longest, 511u) << "the script's statement is longer than a request line";

    window->RestoreSession(session.c_str());
    Pass();
    EXPECT_EQ(TakeBoxes(), std::vector<std::string>{});
    EXPECT_EQ(ErrorLines(), std::vector<std::string>{}) << ConsoleText();
    exec = ServedCodeTest::Shown<ExecWindow>(kKindExecution);
    ASSERT_NE(exec, nullptr);
    std::string restored = exec->m_Commands->GetText().value_or("");
    std::erase(restored, '\r');
    EXPECT_EQ(restored, script);
}

// A Command Execution window saved with a script that reads the stopped task comes back in a fresh
// run, where no task is known until the first stop: its script then runs in the task of that stop,
// as in its code window's context, not "task not defined" at every stop.
TEST_F(SessionRestoreTest, ARestoredCommandExecutionWindowRunsItsScriptInTheStoppedTask) {
    LaunchServed();
    RunTo("<main.c 16>");
    ASSERT_NE(ExecutionWith("where\n"), nullptr);
    TakeBoxes();

    const std::string session = SaveAndStartAfresh("exec.ses", [&] { LaunchWithTargetOnly(); });
    window->RestoreSession(session.c_str());
    Pass();
    auto *exec = ServedCodeTest::Shown<ExecWindow>(kKindExecution);
    ASSERT_NE(exec, nullptr);
    exec->m_Output->Clear();
    RunTo("<main.c 16>");
    const std::string output = ExecutionOutput(exec);
    EXPECT_NE(output.find("main at <main.c 16"), std::string::npos) << output;
    EXPECT_EQ(output.find("error-"), std::string::npos) << output;
    EXPECT_EQ(TakeBoxes(), std::vector<std::string>{});
}

// A session of a program with debug information saved at a stop, with its events, a Callstack
// window and a Command Execution window, restored in a fresh run: the events come back under their
// ids and in their states; Restart with the Callstack window open asks its question and says nothing
// else; the restored script runs in the task of the next stop, which is where the events say.
TEST_F(SessionRestoreTest, ASessionOfAProgramComesBackWithItsEventsAndRestartsQuietly) {
    LaunchServed();
    RunTo("<main.c 16>");
    Console("break 0x80004003 -disabled\nbreak <util.c 11> -disabled\nbreak f\nwatch g -c 2\n"
            "break -modify 2 -enable 1");
    const std::string events = Console("events 0\nevents 1\nevents 2\nevents 3");
    Choose(kCodeCallstack);
    ASSERT_NE(ExecutionWith("where\n"), nullptr);
    TakeBoxes();

    const std::string session = SaveAndStartAfresh("program.ses", [&] { LaunchWithTargetOnly(); });
    window->RestoreSession(session.c_str());
    Pass();
    EXPECT_EQ(TakeBoxes(), std::vector<std::string>{});
    EXPECT_EQ(ErrorLines(), std::vector<std::string>{}) << ConsoleText();
    EXPECT_EQ(Console("events 0\nevents 1\nevents 2\nevents 3"), events);
    ASSERT_NE(ServedCodeTest::Shown<DebuggerWindow>(kKindCallstack), nullptr);

    auto *exec = ServedCodeTest::Shown<ExecWindow>(kKindExecution);
    ASSERT_NE(exec, nullptr);
    exec->m_Output->Clear();
    // The restarted program runs to the first event that stops it.
    driver->AnswerNext(wsys::kIdYes);
    Choose(kCodeRestart);
    EXPECT_EQ(TakeBoxes(), std::vector<std::string>{"Restart target: Restart the target ?"});
    ASSERT_TRUE(PassUntil([&] {
        return ConsoleText().find("at <util.c 3 0> by breakpoint 2") != std::string::npos;
    })) << ConsoleText();
    Pass();
    const std::string output = ExecutionOutput(exec);
    EXPECT_NE(output.find("f at <util.c 3"), std::string::npos) << output;
    EXPECT_EQ(output.find("error-"), std::string::npos) << output;
    // The breakpoint at f enabled the one at <util.c 11>, which stops next.
    Console("go\nwait");
    Pass();
    EXPECT_NE(ConsoleText().find("at <util.c 11 0> by breakpoint 1"), std::string::npos) << ConsoleText();
    EXPECT_EQ(TakeBoxes(), std::vector<std::string>{});
}

// A faulty line of a session file costs that line alone: a string left open ends at the end of its
// line, a comment holding a brace or a quote is no statement, and a brace that nothing closes is
// reported with the file and the line and left out, so the windows of the lines after them still open.
TEST_F(SessionRestoreTest, AnOpenQuoteOrACommentCostsItsLineAlone) {
    struct Case {
        const char *name;
        std::string faulty;
        const char *reported; // what the console says of the faulty line, with its file and line
    };
    const Case cases[] = {
        {"quote", "window (wnd_1) -data -scope \"(No scope data)\n", nullptr},
        {"brace comment", "## the windows { of the session\n", nullptr},
        {"quote comment", "## \"the windows of the session\n", nullptr},
        {"unclosed brace", "if (1) {\n", "faulty.ses(2): error-more input required: the '{' of \"if (1) {\""},
        {"failing statement", "write (nosuch_1)\n", "faulty.ses(2): "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LaunchServed();
        const std::string session = (work / "faulty.ses").string();
        std::ofstream(session) << "wnd_1 = window task\n"
                               << c.faulty << "wnd_2 = window register\nwnd_3 = window memory\n";
        window->RestoreSession(session.c_str());
        Pass();
        Shown shown = ShownWindows();
        EXPECT_EQ(shown[kKindTask].size(), 1u);
        EXPECT_EQ(shown[kKindRegister].size(), 1u);
        EXPECT_EQ(shown[kKindMemory].size(), 1u);
        if (c.reported) {
            EXPECT_NE(ConsoleText().find(c.reported), std::string::npos) << ConsoleText();
        }
        TakeBoxes();
        TearDown();
        SetUp();
    }
}

// A session saved on the simulator records the target's definition with its connection: restored in
// a fresh run that defined no target, every window comes back on the simulator, without an error;
// restored again in that run, the definition is not made a second time.
TEST_F(SessionRestoreTest, ASimulatorSessionBringsItsTargetIntoAFreshRun) {
    LaunchServed();
    for (int item : {kCodeMemory, kCodeRegister, kCodeCommandConsole, kCodeExecution})
        ASSERT_TRUE(Drive().ChooseMenu(window->window->handle, item)) << item;
    Pass();
    TakeBoxes();
    const Shown saved = ShownWindows();
    const std::string session = SaveAndStartAfresh("sim.ses", [&] { Launch({"-l", WINDOWS_FIXTURES}); });
    std::ifstream in(session);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("target sim qp44sim \"qp44sim -c2 -q "), std::string::npos) << text;
    EXPECT_LT(text.find("target sim "), text.find("space_0 = connect sim\n")) << text;
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        window = TheCodeManager()->Visible().at(0);
        RestoreQuietly(session, saved);
        EXPECT_NE(Console("space").find("connected to sim"), std::string::npos) << Console("space");
    }
    std::string defined = Console("target");
    EXPECT_EQ(defined.find("target sim"), defined.rfind("target sim")) << "defined twice: " << defined;
}

// The Save Session and Save Core dialogs take the path as typed: a folder with a blank in its name
// gets the file, and a folder of the name without the blank gets nothing.
TEST_F(SessionRestoreTest, FileDialogsKeepTheBlanksOfThePath) {
    LaunchServed();
    std::filesystem::create_directories(work / "sp ace");
    std::filesystem::create_directories(work / "space");
    TakeBoxes();
    window->SaveSessionAnswered((work / "sp ace" / "x.ses").string().c_str());
    window->SaveCore((work / "sp ace" / "core.in").string().c_str());
    Pass();
    EXPECT_EQ(TakeBoxes(), std::vector<std::string>{});
    for (const char *file : {"x.ses", "core.in"}) {
        EXPECT_TRUE(std::filesystem::exists(work / "sp ace" / file)) << file;
        EXPECT_FALSE(std::filesystem::exists(work / "space" / file)) << file;
    }
}

// Restore Session on a named pipe reads nothing and keeps every window: it says why at once
// instead of waiting for a writer.
TEST_F(SessionRestoreTest, ANamedPipeIsNoSessionToRestore) {
    LaunchServed();
    Choose(kCodeTask);
    Pass();
    const Shown before = ShownWindows();
    const std::string pipe = (work / "pipe.ses").string();
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    TakeBoxes();
    window->RestoreSession(pipe.c_str());
    Pass();
    const std::vector<std::string> boxes = TakeBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("named pipe"), std::string::npos) << boxes[0];
    EXPECT_EQ(ShownWindows(), before);
}

// Sizes and places that do not fit the screen, read from the defaults file or given to the `window`
// command as a session gives them, are held to the screen: every window opens whole on it.
class HeldToTheScreenTest : public SessionRestoreTest {
  protected:
    // A run on the program with these lines in the home directory's defaults file, then the line
    // typed (when not empty), as a session runs it.
    void StartWith(const std::string &defaults, const std::string &line) {
        std::ofstream(home / "qp44parm.def") << defaults;
        WriteHello({}, "/* hello line */");
        LaunchOnProgram();
        if (!line.empty())
            Console(line);
    }
};

TEST_F(HeldToTheScreenTest, DefaultsAndSessionPlacesLargerThanTheScreenAreHeldToIt) {
    struct Case {
        std::string defaults; // the lines of qp44parm.def in the home directory
        std::string line;     // a window line run after the start, as a session runs it
        int kind;
    };
    const Case cases[] = {
        {"window code -default -size 16000x16000\n", "", kKindCode},
        {"window code -default -position 5000,4000\n", "", kKindCode},
        {"window task -default -position 9000,9000 -size 20000x300\n", "window task", kKindTask},
        {"", "window task -position 3000,3000 -size 300x9000", kKindTask},
        {"", "window task -position 0,0 -size 16000x16000", kKindTask},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.defaults + c.line);
        StartWith(c.defaults, c.line);
        Pass();
        const int screenWidth = gwApplication.screenWidth, screenHeight = gwApplication.screenHeight;
        ASSERT_GT(screenWidth, 0);
        const Shown shown = ShownWindows();
        ASSERT_EQ(shown.count(c.kind), 1u);
        for (const std::array<int, 4> &g : shown.at(c.kind)) {
            EXPECT_GE(g[0], 0);
            EXPECT_GE(g[1], 0);
            EXPECT_LE(g[0] + g[2], screenWidth) << g[0] << "+" << g[2];
            EXPECT_LE(g[1] + g[3], screenHeight) << g[1] << "+" << g[3];
        }
        TearDown();
        SetUp();
    }
}

// The file dialog's size and the fonts' sizes, read from the defaults file or typed, are held to what
// the screen shows and keeps the windows usable (the size at most the screen's, a label font from 6 to
// 24 points, a code font from 6 to 36), and the defaults file is written again with the held values
// only.
TEST_F(HeldToTheScreenTest, FileDialogAndFontSizesAreHeldAndStoredHeld) {
    struct Case {
        std::string defaults, line;
    };
    const Case cases[] = {
        {"window -filedlgsize 99999x99999\n", ""},
        {"", "window -filedlgsize 99999x99999"},
        {"window -labelfont \"DejaVu Sans\" -labelsize 999999999\n", ""},
        {"", "window -labelfont \"DejaVu Sans\" -labelsize 999999999"},
        {"", "window -codefont \"DejaVu Sans Mono\" -codesize -40"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.defaults + c.line);
        StartWith(c.defaults, c.line);
        Console("window -savedefault");
        Pass();
        const int screenWidth = gwApplication.screenWidth, screenHeight = gwApplication.screenHeight;
        ASSERT_GT(screenWidth, 0);
        EXPECT_LE(gwApplication.fileDialogWidth, screenWidth);
        EXPECT_LE(gwApplication.fileDialogHeight, screenHeight);
        EXPECT_GE(gwApplication.labelFontSize, 6);
        EXPECT_LE(gwApplication.labelFontSize, 24);
        EXPECT_GE(gwApplication.fixedFontSize, 6);
        EXPECT_LE(gwApplication.fixedFontSize, 36);
        std::ifstream stored(home / "qp44parm.def");
        const std::string text((std::istreambuf_iterator<char>(stored)), std::istreambuf_iterator<char>());
        EXPECT_NE(text.find(FormatText("window -filedlgsize %dx%d\n", gwApplication.fileDialogWidth,
                                       gwApplication.fileDialogHeight)),
                  std::string::npos)
            << text;
        EXPECT_EQ(text.find("99999"), std::string::npos) << text;
        EXPECT_EQ(text.find("-40"), std::string::npos) << text;
        TearDown();
        SetUp();
    }
}

// A session saved on a core dump records the dump: a restore builds the dump again and brings the
// windows back on it.
class DumpSessionTest : public SessionRestoreTest {
  protected:
    void SetUp() override {
        SessionRestoreTest::SetUp();
        WriteHello({}, "/* hello line */");
    }
};

TEST_F(DumpSessionTest, TheWindowsComeBackOnTheDumpTheUserHas) {
    LaunchOnProgram();
    window = TheCodeManager()->Visible().at(0);
    const int dump = window->space.id;
    ASSERT_NE(dump, -1);
    for (int item : {kCodeVariable, kCodeMemory, kCodeRegister, kCodeTask, kCodeSymbols})
        ASSERT_TRUE(Drive().ChooseMenu(window->window->handle, item)) << item;
    Pass();
    TakeBoxes();
    const Shown saved = ShownWindows();
    const std::string session = SaveAndStartAfresh("core.ses", [&] {
        WriteHello({}, "/* hello line */");
        LaunchOnProgram();
    });
    ASSERT_EQ(window->space.id, dump);

    window->RestoreSession(session.c_str());
    Pass();
    EXPECT_EQ(TakeBoxes(), std::vector<std::string>{});
    EXPECT_EQ(ErrorLines(), std::vector<std::string>{}) << ConsoleText();
    EXPECT_NE(Console("space -all").find("core"), std::string::npos) << "the dump was deleted";
    Shown restored = ShownWindows();
    for (const auto &[kind, windows] : saved)
        EXPECT_EQ(restored[kind].size(), windows.size()) << "windows of kind " << kind;
    ASSERT_FALSE(TheCodeManager()->Visible().empty());
    EXPECT_EQ(TheCodeManager()->Visible().at(0)->space.id, dump);
}

// A session of a dump saved and restored twice in the same run, then in a fresh run: each window
// comes back once (no second memory or register window beside the first), the dump keeps one copy
// of its program, the watches show values, and the console comes back where the user put it.
TEST_F(DumpSessionTest, EachWindowComesBackOnceShowingValuesWhereItWas) {
    LaunchOnProgram();
    window = TheCodeManager()->Visible().at(0);
    for (int item : {kCodeVariable, kCodeEvents, kCodeCommandConsole})
        Choose(item);
    // Asked for in the console, these belong to no code window.
    Console("window memory");
    Console("window register");
    Pass();
    ASSERT_NE(Variables(), nullptr);
    Variables()->AddVariable("counter");
    Pass();
    ASSERT_NE(cmdManager.commandWindow, nullptr);
    wsys::MoveWindow(cmdManager.commandWindow->window->handle, 500, 360, 480, 400); // as the user moves it
    Pass();
    TakeBoxes();
    const Shown saved = ShownWindows();
    ASSERT_EQ(saved.at(kKindCommand).at(0), (std::array<int, 4>{500, 360, 480, 400}));
    auto programs = [&] {
        std::string listed = Console("program -all");
        std::size_t count = 0;
        for (std::size_t at = listed.find("hello.lku"); at != std::string::npos;
             at = listed.find("hello.lku", at + 1))
            ++count;
        return count;
    };
    ASSERT_EQ(programs(), 1u);
    ASSERT_EQ(Variables()->m_Variables.size(), 1u);
    const std::string session = (work / "dump.ses").string();
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_EQ(cmdManager.SaveSession(session), 1) << cmdManager.lastErrorText.value_or("");
        window = TheCodeManager()->Visible().at(0);
        Shown restored = RestoreQuietly(session, saved);
        EXPECT_EQ(restored[kKindCommand].at(0), saved.at(kKindCommand).at(0))
            << "the console's place and size";
        EXPECT_EQ(programs(), 1u) << Console("program -all");
        ASSERT_NE(Variables(), nullptr);
        ASSERT_EQ(Variables()->m_Variables.size(), 1u);
        EXPECT_EQ(Variables()->m_Variables[0]->value.find("error"), std::string::npos)
            << Variables()->m_Variables[0]->value;
    }
    // Restored in a fresh run on the dump, the console comes back where it was too.
    const std::string kept = SaveAndStartAfresh("fresh.ses", [&] {
        WriteHello({}, "/* hello line */");
        LaunchOnProgram();
    });
    Shown restored = RestoreQuietly(kept, saved);
    EXPECT_EQ(restored[kKindCommand].at(0), saved.at(kKindCommand).at(0)) << "the console's place and size";
}

} // namespace

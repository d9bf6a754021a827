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

#include "debugger/engine/textformat.h"
#include "debugger/gui/commandwindow.h"
#include "debugger/windows/commandlayout.h"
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
    window->RestoreSession(session.c_str());
    Pass();
    EXPECT_EQ(TakeBoxes(), std::vector<std::string>{});
    EXPECT_EQ(ErrorLines(), std::vector<std::string>{}) << ConsoleText();
    Shown restored = ShownWindows();
    for (const auto &[kind, windows] : saved)
        EXPECT_EQ(restored[kind].size(), windows.size()) << "windows of kind " << kind;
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
        {kKindCommand, {500, 400, 480, 300}},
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
// the screen shows (the size at most the screen's, a font from 6 to 72 points), and the defaults file
// is written again with the held values only.
TEST_F(HeldToTheScreenTest, FileDialogAndFontSizesAreHeldAndStoredHeld) {
    struct Case {
        std::string defaults, line;
    };
    const Case cases[] = {
        {"window -filedlgsize 99999x99999\n", ""},
        {"", "window -filedlgsize 99999x99999"},
        {"window -labelfont \"Sans\" -labelsize 999999999\n", ""},
        {"", "window -labelfont Sans -labelsize 999999999"},
        {"", "window -codefont Mono -codesize -40"},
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
        for (int points : {gwApplication.labelFontSize, gwApplication.fixedFontSize}) {
            EXPECT_GE(points, 6);
            EXPECT_LE(points, 72);
        }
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

// A session saved on a core dump: the engine writes nothing of the dump's space, so the session
// keeps the dump the user has and brings its windows back on it.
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

} // namespace

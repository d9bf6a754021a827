#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "debugger/gui/tests/engine/startupfixture.h"
#include "support/base/trace.h"

namespace {

using Texts = std::vector<std::string>;

// The demo core dump copied into a directory.
void CopyDemo(const std::filesystem::path &to) {
    std::filesystem::create_directories(to);
    for (const char *name : {"demo.in", "demo.hex"})
        std::filesystem::copy_file(std::filesystem::path(DEMO_DIR) / name, to / name,
                                   std::filesystem::copy_options::overwrite_existing);
}

TEST_F(StartupTest, EngineOutputReachesTheCommandWindowInWholeLines) {
    Launch({"-c", std::string(DEMO_DIR) + "/demo.in", "-l", DEMO_DIR});
    struct Case {
        Texts pieces;
        std::string shown;   // what the output pane received
        std::string pending; // the unfinished line kept
    };
    const Case cases[] = {
        {{"abc", "def\n"}, "abcdef\n", ""},
        {{"one\ntwo\nthree"}, "one\ntwo\n", "three"},
        {{"x\n"}, "x\n", ""},
        {{"x\n", "y\n"}, "x\ny\n", ""},
        {{"\n\nz\n"}, "\n\nz\n", ""},
    };
    for (const Case &c : cases) {
        TestLayout::Element(kElementOutput).text.clear();
        frontEnd->pendingLine.reset();
        for (const std::string &piece : c.pieces)
            frontEnd->Write(piece);
        EXPECT_EQ(Output(), c.shown) << c.pieces.front();
        EXPECT_EQ(frontEnd->pendingLine.value_or("<none>"), c.pending) << c.pieces.front();
    }
    // The engine's own output takes the same road.
    TestLayout::Element(kElementOutput).text.clear();
    frontEnd->pendingLine.reset();
    DebugOutput("from the engine\n");
    EXPECT_EQ(Output(), "from the engine\n");
}

TEST_F(StartupTest, StartupOpensTheCommandWindowOnTheSpaceOrTheTargetWindowToo) {
    CopyDemo(work / "dump");
    struct Case {
        Texts arguments;
        Texts shown;
    };
    const Case cases[] = {
        {{"-c", (work / "dump" / "demo.in").string(), "-l", (work / "dump").string()},
         {"Command console: 0 qp44c2 => core"}},
        {{}, {"Command console: (No Space)", "Targets"}},
    };
    for (const Case &c : cases) {
        Launch(c.arguments);
        EXPECT_EQ(ShownTitles(), c.shown) << testing::PrintToString(c.arguments);
        EXPECT_EQ(Title(), c.shown.front());
        TearDown();
        SetUp();
    }
}

TEST_F(StartupTest, AStartupErrorShowsOnlyTheBannerCentredOnTheScreen) {
    Launch({"-c", "nosuch.in"});
    EXPECT_EQ(ShownTitles(), Texts{"QP44RUN startup..."});
    EXPECT_EQ(mainWindowDescription[0].width, 500);
    EXPECT_EQ(mainWindowDescription[0].height, 220);
    GwWindow *banner = gwWindowManager.windowList.count
                           ? static_cast<GwWindow *>(gwWindowManager.windowList.At(gwWindowManager.windowList.count - 1))
                           : nullptr;
    ASSERT_NE(banner, nullptr);
    // The window as it shows (narrower than its description) has the screen's centre as its own.
    wsys::Rect rect = wsys::GetWindowRect(banner->handle);
    EXPECT_EQ(rect.Height(), 220);
    EXPECT_EQ(rect.left + rect.Width() / 2, 1024 / 2) << rect.left << " + " << rect.Width();
    EXPECT_EQ(rect.top + rect.Height() / 2, 768 / 2) << rect.top;
    EXPECT_EQ(mainWindowDescription[0].x, rect.left);
    EXPECT_EQ(mainWindowDescription[0].y, rect.top);
    ASSERT_EQ(banner->children.count, 1);
    std::optional<std::string> text = static_cast<GwRichTextSubwindow *>(banner->children.At(0))->GetText();
    EXPECT_EQ(text.value_or(""), "error-file I/O error - cannot open \"nosuch.in\" for reading\r\n");
}

// A start-up file that is no regular file (a named pipe in the working directory, a link to a
// device in the home directory) is skipped with its reason shown whole, and the start goes on to
// its windows.
TEST_F(StartupTest, ARefusedStartupFileIsSkippedWithItsReasonAndTheStartGoesOn) {
    ASSERT_EQ(::mkfifo((work / "qp44.rc").c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/zero", home / "qp44.rc");
    Launch({});
    EXPECT_EQ(ShownTitles(), (Texts{"Command console: (No Space)", "Targets"}));
    const std::string output = Output();
    EXPECT_NE(output.find("start-up file " + (home / "qp44.rc").string() +
                          " skipped: it is a device, not a regular file\n"),
              std::string::npos)
        << output;
    EXPECT_NE(output.find("start-up file qp44.rc skipped: it is a named pipe, not a regular file\n"),
              std::string::npos)
        << output;
    // Said over the windows too, whole: the command window need not be shown.
    EXPECT_EQ(
        TakeBoxes(),
        (Texts{"Error Message: start-up file " + (home / "qp44.rc").string() +
                   " skipped: it is a device, not a regular file",
               "Error Message: start-up file qp44.rc skipped: it is a named pipe, not a regular file"}));
}

TEST_F(StartupTest, TheBannersExitEntryEndsTheDebugger) {
    EXPECT_EXIT(
        {
            Launch({"-c", "nosuch.in"});
            GwWindow *banner =
                static_cast<GwWindow *>(gwWindowManager.windowList.At(gwWindowManager.windowList.count - 1));
            driver->ChooseMenu(banner->handle, 10001);
            std::exit(3);
        },
        testing::ExitedWithCode(0), "");
}

// A screen that makes every window but the start-up window: the error can be shown nowhere.
class NoBannerBackend : public wsys::HeadlessBackend {
  public:
    wsys::SurfaceId CreateSurface(const wsys::SurfaceSpec &spec) override {
        RefuseSurfaces(spec.title == "QP44RUN startup...");
        return HeadlessBackend::CreateSurface(spec);
    }
};

TEST_F(StartupTest, AStartupErrorWithNoStartupWindowGoesToStandardErrorAndEnds) {
    EXPECT_EXIT(
        {
            Launch({"-c", "nosuch.in"}, std::make_unique<NoBannerBackend>());
            std::exit(3);
        },
        testing::ExitedWithCode(1), "^error-file I/O error - cannot open \"nosuch.in\" for reading\n$");
    // Without a start-up error the start-up window is never asked for.
    Launch({}, std::make_unique<NoBannerBackend>());
    EXPECT_EQ(ShownTitles(), (Texts{"Command console: (No Space)", "Targets"}));
}

TEST_F(StartupTest, QuitTypedInTheCommandConsoleEndsTheDebuggerWithItsStatus) {
    EXPECT_EXIT(
        {
            Launch({});
            Command()->SubmitCommand("quit 7");
            std::exit(3);
        },
        testing::ExitedWithCode(7), "");
}

// A manager whose end reaches a table made after the managers were (as the symbol map window's
// display reaches its library's registry): left to the end of the process, the table would already
// be gone.
std::map<int, int> &LaterTable() {
    static std::map<int, int> table;
    return table;
}
class LateTableManager : public KindManager {
  public:
    using KindManager::KindManager;
    ~LateTableManager() override { LaterTable().erase(LaterTable().find(kKindTask)); }
};

TEST_F(StartupTest, EndingTheDebuggerEndsTheManagersBeforeTheProcess) {
    EXPECT_EXIT(
        {
            Launch({});
            LaterTable()[kKindTask] = 1;
            Managers()->Register(kKindTask, std::make_unique<LateTableManager>(kKindTask));
            ExitDebugger(0);
        },
        testing::ExitedWithCode(0), "");
    Launch({});
    ShutdownSpaces();
    delete theDebugger;
    EXPECT_EQ(Managers(), nullptr);
}

TEST_F(StartupTest, ClosingTheLastWindowEndsTheDebugger) {
    CopyDemo(work / "dump");
    EXPECT_EXIT(
        {
            Launch({"-c", (work / "dump" / "demo.in").string(), "-l", (work / "dump").string()});
            driver->RequestClose(cmdManager.commandWindow->window->handle);
            std::exit(3);
        },
        testing::ExitedWithCode(0), "");
    // With the target window shown too, closing the command window leaves the debugger running, and
    // closing the target window then ends it.
    EXPECT_EXIT(
        {
            Launch({});
            driver->RequestClose(cmdManager.commandWindow->window->handle);
            if (ShownTitles() != Texts{"Targets"})
                std::exit(4);
            driver->ChooseMenu(Target()->window->handle, 10002);
            std::exit(3);
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(StartupTest, TheDefaultsFileIsIncludedOnceAndSizesTheCommandWindow) {
    std::ofstream(home / "qp44parm.def") << "window command -default -size 600x400\nwrite \"defaults read\\n\"\n";
    Launch({});
    WindowOptions settings;
    Command()->GetSettings(settings);
    EXPECT_EQ(settings.width, 600);
    EXPECT_EQ(settings.height, 400);
    frontEnd->Startup(nullptr);
    CommandOutput output;
    EXPECT_EQ(cmdManager.Request(0, "window command", output, 0), 1);
    std::string shown = Output();
    EXPECT_NE(shown.find("defaults read"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("defaults read"), shown.rfind("defaults read")) << shown;
}

TEST_F(StartupTest, ZtraceSetsTheTraceBitOfTheWindowedFrontEnd) {
    testing::internal::CaptureStdout();
    Launch({"-ztrace"});
    std::string traced = testing::internal::GetCapturedStdout();
    EXPECT_NE(traceFlags & kTraceWindows, 0u);
    EXPECT_NE(traced.find("Info> ===================<REQUEST>---> space -all"), std::string::npos) << traced;
    EXPECT_NE(traced.find("GUIDebugger::Startup() Including defaults file"), std::string::npos);
}

TEST_F(StartupTest, TheFrontEndIsTheOnlyRoadItsWindowsTakeToTheEngine) {
    // Only the front-end base, the capture record and the start-up interface of the engine are
    // included by the windowed front end (and the text formatter and the openers of the files a
    // user names, which hold no engine state).
    const std::filesystem::path folder = std::filesystem::path(DEMO_DIR).parent_path() / "debugger" / "gui";
    const Texts allowed = {"debugger/engine/debugger.h", "debugger/engine/output.h",
                           "debugger/engine/startup.h", "debugger/engine/textformat.h",
                           "debugger/engine/userfiles.h"};
    Texts offending;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(folder)) {
        std::string path = entry.path().string();
        if (path.find("/tests/") != std::string::npos || !entry.is_regular_file())
            continue;
        std::ifstream in(entry.path());
        std::string line;
        while (std::getline(in, line)) {
            std::size_t at = line.find("#include \"debugger/");
            if (at == std::string::npos)
                continue;
            std::string header = line.substr(at + 10, line.find('"', at + 10) - at - 10);
            bool engine = header.rfind("debugger/gui/", 0) != 0;
            if (engine && std::find(allowed.begin(), allowed.end(), header) == allowed.end())
                offending.push_back(entry.path().filename().string() + ": " + header);
        }
    }
    EXPECT_EQ(offending, Texts{});
}

} // namespace

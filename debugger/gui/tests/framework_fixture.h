// The framework's fixture: the real engine behind a front end whose output and events reach the
// command manager, the `window` command, the registry of managers with its stand-ins, and a fresh
// working and home directory for each test. Test kinds replace stand-ins where a test needs them.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include "debugger/gui/cmdmanager.h"
#include "debugger/gui/tests/guifixture.h"
#include "debugger/gui/windowcommand.h"
#include "debugger/exec/exec.h"
#include "debugger/symbols/symbols.h"
#include "support/base/startup.h"

// What the recording managers and windows were asked, in order: "<kind word>.<operation>(args)".
inline std::vector<std::string> managerCalls;

// A window of a test kind, shown, at 10,20 of 300 x 200.
class KindWindow : public CodeWindowBase {
  public:
    KindWindow(GwWindow *gwWindow, int windowKind) : kind(windowKind) {
        window = gwWindow;
        id = window->id;
        visible = 1;
    }
    int GetKind() override { return kind; }
    void GetSettings(WindowOptions &settings) override {
        DebuggerWindow::GetSettings(settings);
        settings.kind = kind;
        settings.kindName = FindWindowKind(kind)->name;
        settings.file = file;
        settings.variable = variable;
        settings.traceFile = traceFile;
        settings.cmd = cmd;
    }
    int ApplySettings(WindowOptions &settings) override {
        DebuggerWindow::ApplySettings(settings);
        if (!settings.file.empty())
            file = settings.file;
        if (!settings.variable.empty())
            variable = settings.variable;
        if (!settings.traceFile.empty())
            traceFile = settings.traceFile;
        if (settings.cmd)
            cmd = settings.cmd;
        return 1;
    }
    void Update() override { managerCalls.push_back(FindWindowKind(kind)->name + std::string(".window.Update")); }
    // Owned windows: a window of the kind opened through its manager, with this window as owner.
    void OpenMemoryWindow(WindowOptions &s) override { OpenOwned(kKindMemory, s); }
    void OpenSymbolWindow(WindowOptions &s) override { OpenOwned(kKindSymbol, s); }
    void OpenRegisterWindow(WindowOptions &s) override { OpenOwned(kKindRegister, s); }
    void OpenTraceWindow(WindowOptions &s) override { OpenOwned(kKindTrace, s); }
    void OpenTraceGenWindow(WindowOptions &s) override { OpenOwned(kKindTraceGen, s); }
    void OpenVariableWindow(WindowOptions &s) override { OpenOwned(kKindVariable, s); }
    void OpenExecWindow(WindowOptions &s) override { OpenOwned(kKindExecution, s); }
    void OpenCallstackWindow(WindowOptions &s) override { OpenOwned(kKindCallstack, s); }
    void OpenMapWindow(WindowOptions &s) override { OpenOwned(kKindMap, s); }

    int kind;
    std::string file, variable, traceFile;
    std::optional<std::string> cmd;

  private:
    void OpenOwned(int ownedKind, WindowOptions &settings) {
        managerCalls.push_back(FindWindowKind(kind)->name + std::string(".owner.") + FindWindowKind(ownedKind)->name);
        Managers()->Get(ownedKind)->OpenWindow(settings);
    }
};

// A manager of a test kind: it opens KindWindows and records what it is asked.
class RecordingManager : public KindManager {
  public:
    explicit RecordingManager(int kind) : KindManager(kind) {}
    std::string Name() const { return FindWindowKind(defaults.kind)->name; }
    void Record(const std::string &call) { managerCalls.push_back(Name() + "." + call); }

    void OpenWindow(WindowOptions &settings) override {
        Record("OpenWindow");
        lastOpened = settings;
        GetDefaults(settings);
        auto *made = new KindWindow(NewGwWindow(settings), defaults.kind);
        Adopt(made);
        made->Initialise(settings);
    }
    CodeWindowBase *GetCodeWindow(int id, int complain) override {
        Record("GetCodeWindow(" + std::to_string(id) + ")");
        return dynamic_cast<CodeWindowBase *>(DebuggerWindowManager::GetWindow(id));
        (void)complain;
    }
    int CloseWindow(int id) override {
        Record("CloseWindow(" + std::to_string(id) + ")");
        return KindManager::CloseWindow(id);
    }
    DebuggerWindow *GetWindow(int id) override {
        Record("GetWindow(" + std::to_string(id) + ")");
        return KindManager::GetWindow(id);
    }
    void RedrawAll() override { Record("RedrawAll"); }
    void WriteSession(SessionFile &file) override {
        Record("WriteSession");
        KindManager::WriteSession(file);
    }
    void WriteDefaults(SessionFile &file) override {
        Record("WriteDefaults");
        KindManager::WriteDefaults(file);
    }
    int Update4(int a, int b, int c, int d) override {
        Record("Update4(" + std::to_string(a) + "," + std::to_string(b) + "," + std::to_string(c) + "," +
               std::to_string(d) + ")");
        return 0;
    }
    int Update3(int a, int b, int c) override {
        Record("Update3(" + std::to_string(a) + "," + std::to_string(b) + "," + std::to_string(c) + ")");
        return 0;
    }
    int Update2(int a, int b) override {
        Record("Update2(" + std::to_string(a) + "," + std::to_string(b) + ")");
        return 0;
    }
    int Update(int id) override {
        Record("Update(" + std::to_string(id) + ")");
        return id == -1 ? 1 : 0;
    }
    void SaveUnsavedTraces() override { Record("SaveUnsavedTraces"); }

    WindowOptions lastOpened; // the record of the last open, as the command made it
    void SaveProfileOption() override { Record("SaveProfileOption"); }

    // The Gw window of a new window, at the settings' geometry.
    static GwWindow *NewGwWindow(const WindowOptions &settings) {
        static std::vector<GwWindowDesc> descs;
        descs.push_back({gwWindowManager.NextId(), "Kind", settings.width == -1 ? 300 : settings.width,
                         settings.height == -1 ? 200 : settings.height, settings.x, settings.y, nullptr, nullptr,
                         1});
        GwWindowDesc list[2] = {descs.back(), {0, nullptr, 0, 0, 0, 0, nullptr, nullptr, 0}};
        int before = gwWindowManager.windowList.count;
        gwApplication.CreateWindows(list);
        return static_cast<GwWindow *>(gwWindowManager.windowList.At(before));
    }
};

inline int quitCalls = 0;
inline void RecordQuit() { ++quitCalls; }

class FrameworkTest : public GuiTest {
  protected:
    static void SetUpTestSuite() {
        GuiTest::SetUpTestSuite();
        InstallSymbols();
        InstallExec();
    }
    // The home directory is read once for the life of the process (GetHomeDirectory), so the tests
    // share one, set before anything reads it and emptied for each test.
  public:
    static std::filesystem::path TestHome() {
        static const std::filesystem::path path =
            std::filesystem::temp_directory_path() / ("gui-home-" + std::to_string(::getpid()));
        return path;
    }

  protected:
    void SetUp() override {
        GuiTest::SetUp();
        home = TestHome();
        work = configDir / "work";
        std::filesystem::remove_all(home);
        std::filesystem::create_directories(home);
        std::filesystem::create_directories(work);
        previousDirectory = std::filesystem::current_path();
        std::filesystem::current_path(work);
        ASSERT_STREQ(GetHomeDirectory(), home.c_str());
        clremovecommand("window");
        InstallWindowCommand();
        StartManagers();
        cmdManager.eventsSuppressed = 0;
        cmdManager.defaultsIncluded = 0;
        cmdManager.quitAfterSaving = 0;
        managerCalls.clear();
        quitCalls = 0;
        Routines().quitDebugger = RecordQuit;
    }
    void TearDown() override {
        StopManagers();
        gwApplication.fileDialogWidth = 400;
        gwApplication.fileDialogHeight = 400;
        cmdManager.eventsSuppressed = 1;
        Routines() = WindowRoutines{};
        std::filesystem::current_path(previousDirectory);
        std::filesystem::remove_all(home);
        GuiTest::TearDown();
    }
    // A recording manager in place of the kind's stand-in.
    RecordingManager &UseTestKind(int kind) {
        auto manager = std::make_unique<RecordingManager>(kind);
        RecordingManager &made = *manager;
        Managers()->Register(kind, std::move(manager));
        return made;
    }
    void UseTestKinds() {
        for (int kind = kKindMemory; kind <= kKindMap; ++kind)
            UseTestKind(kind);
    }
    // Runs a `window` line: the result, or "error: <first line of the error>".
    std::string Window(const std::string &line) {
        CommandOutput out = frontEnd.Run(line + "\n");
        if (frontEnd.failed) {
            std::string error = frontEnd.error;
            std::size_t at = error.find("window error-");
            error = at == std::string::npos ? error : error.substr(at + 13);
            return "error: " + error.substr(0, error.find('\n'));
        }
        return std::to_string(out.result);
    }
    std::string ReadText(const std::filesystem::path &path) {
        std::ifstream in(path);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    std::filesystem::path home, work, previousDirectory;
};

// HOME for the whole test program, before the first reading of it.
inline const bool testHomeSet = [] {
    std::filesystem::create_directories(FrameworkTest::TestHome());
    ::setenv("HOME", FrameworkTest::TestHome().c_str(), 1);
    return true;
}();

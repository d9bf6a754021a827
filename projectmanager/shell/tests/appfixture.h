// The application tests run pwbmake's application on the headless backend with the build's
// application resource file, a home and its preferences in a temporary directory, every numbered
// message recorded (and questions answered from a list) instead of shown.
#pragma once

#include "platform/kitui/tests/fixture.h"
#include "projectmanager/model/project.h"
#include "projectmanager/model/projelem.h"
#include "projectmanager/model/toolset.h"
#include "projectmanager/shell/pwbapp.h"
#include "projectmanager/shell/settings.h"
#include "projectmanager/shell/shellwindow.h"
#include "projectmanager/shell/startup.h"
#include "projectmanager/shell/templatedialogs.h"
#include "projectmanager/widgets/choosers.h"
#include "projectmanager/widgets/messages.h"
#include "projectmanager/widgets/projectview.h"

#include <cstdlib>
#include <functional>
#include <fstream>
#include <unistd.h>

namespace pwb {

struct shownMessage {
    int kind, number;
    std::vector<std::string> arguments;
    friend bool operator==(const shownMessage &, const shownMessage &) = default;
    friend std::ostream &operator<<(std::ostream &out, const shownMessage &m) {
        out << m.kind << "," << m.number;
        for (const std::string &a : m.arguments)
            out << " '" << a << "'";
        return out;
    }
};

// The application object as start-up makes it, on a home of its own.
class AppTest : public kitui::KitTest {
  protected:
    void SetUp() override {
        kitui::KitTest::SetUp();
        char pattern[] = "/tmp/pwbshell_test.XXXXXX";
        dir = ::mkdtemp(pattern);
        for (const char *name : {"PWBM_INI", "XDG_CONFIG_HOME"})
            ::unsetenv(name);
        oldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
        ::setenv("HOME", dir.c_str(), 1);
        ::setenv("QP44ROOT", QP44_BUILD_ROOT, 1);
    }
    void TearDown() override {
        application.reset();
        FinalCleanup();
        ReleaseApplicationSettings();
        kitui::KitTest::TearDown();
        if (!oldCwd.empty()) {
            EXPECT_EQ(::chdir(oldCwd.c_str()), 0);
        }
        ::setenv("HOME", oldHome.c_str(), 1);
        ::unsetenv("PWBM_INI");
        std::system(("chmod -R u+rwx '" + dir + "' 2>/dev/null; rm -rf '" + dir + "'").c_str());
    }
    // Makes the test directory the current one until the test ends.
    void EnterDirectory() {
        char cwd[4096];
        oldCwd = ::getcwd(cwd, sizeof cwd) ? cwd : "/";
        EXPECT_EQ(::chdir(dir.c_str()), 0);
    }
    static kit::Path BuildResources() { return kit::Path(std::string(QP44_BUILD_ROOT) + "/lib/pwbmini.vr"); }
    // The kit started on the resource file and a store in the directory, then the application object
    // as start-up makes it, its messages recorded and its questions answered from `answers` (0 no,
    // below 0 cancel, yes otherwise and when the list is empty), the preferences read.
    void StartApplication(const kit::Path &resources, std::vector<const char *> argv = {"pwbmake"}) {
        RegisterShellKinds();
        StartKit(*app, static_cast<int>(argv.size()), argv.data(), resources, kit::Path(dir + "/pwbmake.vr"));
        InitialiseHelpAndDirectory();
        RegisterFileFilters(app->Resources());
        application = std::make_unique<pwbApplication>(*app);
        application->onDisplay = [this](int kind, int number, const std::vector<std::string> &arguments) {
            messages.push_back({kind, number, arguments});
        };
        general::GetError()->answerer = [this](const kitui::Notice &) {
            int a = answers.empty() ? 1 : answers.front();
            if (!answers.empty())
                answers.erase(answers.begin());
            return a == 0 ? kitui::Answer::kNo : a < 0 ? kitui::Answer::kCancel : kitui::Answer::kYes;
        };
        LoadColoursAndFonts();
        ReadPreferences();
    }
    // The rest of start-up: the application initialised and its main window opened.
    void Initialise() {
        application->InitialiseApplication();
        SetStatusWindow(application->Main());
        application->Main()->Open();
        Settle();
    }
    // Runs the posted events and the state changes until neither posts more: a state change's
    // handler may post events (a reloaded option window clears its elements' marks that way).
    void Settle() {
        do {
            while (app->Loop().ProcessPending()) {
            }
            application->DrainStateChanges();
        } while (app->Loop().ProcessPending());
    }
    // A command of the main window, issued and settled.
    bool Command(const char *name) {
        bool done = application->Main()->IssueCommand(name);
        Settle();
        return done;
    }
    // Cancels the file chooser the way its Cancel button does (its window goes, its close hook runs).
    void CancelChooser() {
        ASSERT_TRUE(general::GetFileChooser()->IsOpen());
        driver->Layer().Press(wsys::kIdCancel);
        Settle();
        EXPECT_FALSE(general::GetFileChooser()->IsOpen());
    }
    void Write(const std::string &path, const std::string &text) { std::ofstream(path) << text; }
    std::string Read(const std::string &path) {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::string dir, oldHome, oldCwd;
    std::unique_ptr<pwbApplication> application;
    std::vector<shownMessage> messages;
    std::vector<int> answers;
};

// The dialogs' tests, run in the test directory.
class DialogTest : public AppTest {
  protected:
    void SetUp() override {
        AppTest::SetUp();
        EnterDirectory();
    }
    // The kit on the build's resource file (changed by the edit when one is given, and written into
    // the test directory), the application object and its main window, opened.
    void Start(const std::function<void(kit::ResDict &)> &edit = nullptr) {
        kit::Path resources = BuildResources();
        if (edit) {
            kit::ResDict changed = kit::ReadResourceFile(resources);
            edit(changed);
            resources = kit::Path(dir + "/pwbmini.vr");
            kit::WriteResourceFile(resources, changed);
        }
        StartApplication(resources);
        Initialise();
    }
    pwbDialogs &Dialogs() { return *application->dialogs; }
};

} // namespace pwb

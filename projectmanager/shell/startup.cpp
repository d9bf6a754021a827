/*
 * Brings the program up, runs it and takes it down in a fixed order. ProjectManagerMain starts the
 * window system and the kit, then shows a logo that calls ApplicationStartup from inside the event
 * loop; this checks the home directory, reads the settings, opens the main window and posts
 * ProcessStartupArguments as a later event. An exception before the application object exists ends
 * the program with 1. One that reaches ProjectManagerMain later marks the run as fatal, yet still
 * goes through the common exit path and returns 0.
 */
#include "projectmanager/shell/startup.h"

#include "platform/kit/exceptions.h"
#include "platform/kitui/application.h"
#include "platform/kitui/layout.h"
#include "platform/window/backend.h"
#include "projectmanager/model/project.h"
#include "projectmanager/model/toolset.h"
#include "projectmanager/shell/pwbapp.h"
#include "projectmanager/shell/settings.h"
#include "projectmanager/shell/shellwindow.h"
#include "projectmanager/widgets/choosers.h"
#include "projectmanager/widgets/menuwindow.h"
#include "projectmanager/widgets/messages.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace pwb {

namespace {
// The help window's observer and the start-up directory are recorded once.
bool helpAvailable = false;

// Gives the steps below a reference instead of a pointer to test. Without an application it
// throws, and in ApplicationStartup's try block that closes the logo before the exception goes on.
pwbApplication &App() {
    pwbApplication *app = pwbApplication::Current();
    if (!app)
        throw kit::AbandonError("the application does not exist");
    return *app;
}

// Only the blank separates words, so a tab stays inside its word. Runs of blanks count as one, and
// blanks at either end yield no empty word: "  build  all " gives "build" and "all".
std::vector<std::string> SplitWords(const std::string &text) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == ' ')
            ++i;
        std::size_t start = i;
        while (i < text.size() && text[i] != ' ')
            ++i;
        if (i > start)
            words.push_back(text.substr(start, i - start));
    }
    return words;
}
} // namespace

std::optional<std::string> GetStartupArgument(const char *name) {
    kitui::Application *kit = kitui::Application::Current();
    const std::string *value = kit ? kit->RootString(name) : nullptr;
    // An empty value passes this test and is returned as an empty string, so callers see it as
    // given. Emptiness is tested first because the first character is looked at next.
    if (!value || (!value->empty() && (*value)[0] == ' '))
        return std::nullopt;
    return *value;
}

kit::Path AbsoluteStartupPath(const std::string &text) {
    kit::Path path(text);
    if (path.IsAbsolute())
        return path;
    char buffer[4096];
    const char *cwd = ::getcwd(buffer, sizeof buffer);
    // The working directory is the one at the time of the call: in /work, "demo.mk" becomes
    // /work/demo.mk. If it cannot be read, the path is taken relative to ".".
    return kit::Path(cwd ? cwd : ".").Append(path);
}

int ObserveHelpWindow(kitui::HelpWindow &help, int code) {
    // The two particular negative codes must be tested before the general one, which would
    // otherwise take them too. Codes of zero and above other than 2 do nothing.
    if (code == -12)
        GetShell().Display(1, 32, {});
    else if (code == -11)
        GetShell().Display(1, 31, {});
    else if (code < 0)
        GetShell().Display(1, 33, {});
    else if (code == 2)
        help.DefaultHandling();
    return 1;
}

void InitialiseHelpAndDirectory() {
    Configuration().path = kit::Path();
    Configuration().lastSavedPath = kit::Path();
    char buffer[4096];
    // When the directory cannot be read, no start-up directory is recorded here and the start goes
    // on.
    if (const char *cwd = ::getcwd(buffer, sizeof buffer))
        SetStartupDirectory(kit::Path(cwd));
    kitui::Application *kit = kitui::Application::Current();
    if (!kit)
        return;
    kitui::HelpWindow &help = kit->Help();
    help.observer = ObserveHelpWindow;
    helpAvailable = kit->Resources().Has("Help");
}

int SetupTempFile(std::string &variable) {
    // Without HOME there is nothing to check, so the answer is success and the variable is left as
    // the caller passed it.
    const char *home = std::getenv("HOME");
    if (!home)
        return 1;
    variable = "HOME";
    kit::Path directory(home);
    if (!directory.IsDirectory())
        return 0;
    // A new file of a unique name, never one the user keeps there.
    std::string pattern = directory.Join(".pwbmake-check-XXXXXX").ToString();
    // The call replaces the X characters in the pattern with the name it chose, so the same string
    // then serves to remove the file.
    int fd = ::mkstemp(pattern.data());
    if (fd < 0)
        return 0;
    // Both steps are carried out before either result is tested, so a failed close does not leave
    // the file behind.
    bool closed = ::close(fd) == 0;
    bool removed = ::unlink(pattern.c_str()) == 0;
    if (!closed || !removed)
        return 0;
    variable.clear();
    return 1;
}

void ApplicationStartup(logoDialog &logo) {
    try {
        std::string variable;
        // A failed check is only reported, with the variable's name as the message argument; the
        // start continues.
        if (!SetupTempFile(variable))
            GetShell().Display(1, 117, {variable});
        LoadColoursAndFonts();
        ReadPreferences();
        pwbApplication &app = App();
        app.InitialiseApplication();
        pwbshellWindow *main = app.Main();
        SetStatusWindow(main);
        main->Open();
        main->RestoreRulers();
        SayUnreadPreferences();
    } catch (...) {
        // The logo must go on the failure path as well, since the exception passes on to
        // ProjectManagerMain, which has no other step that closes it.
        logo.Close();
        throw;
    }
    logo.Close();
    // Posted instead of called, so the arguments are applied by the loop after this function has
    // returned and the logo has been told to close.
    App().Kit().Loop().Post([] { ProcessStartupArguments(); });
}

int ProcessStartupArguments() {
    pwbApplication &app = App();
    kitui::Application &kit = app.Kit();
    pwbshellWindow *main = app.Main();
    // The toolset is dealt with first, so that a project named by a later argument is opened with
    // the requested toolset already chosen. A tag that fails the plug-in check or is not among the
    // resource file's toolsets is passed over silently.
    if (std::optional<std::string> value = GetStartupArgument("toolset")) {
        kit::Name tag(*value);
        if (toolset::CheckPlugIn(kit.Resources(), tag) != 0) {
            const kit::ResDict *known = kit.Resources().FindDict("toolset");
            if (known && known->Has(tag)) {
                main->Block();
                // LoadToolset is tried only when SwitchToolset answers 2, and the message appears
                // only when both answer 2.
                if (app.SwitchToolset(tag) == 2 && app.LoadToolset(tag) == 2)
                    GetShell().Display(1, 88, {"pwbmini.vr"});
                main->Unblock();
            }
        }
    }
    bool named = false;
    // "open" takes precedence: when both are given, "import" is not even looked at. Either one
    // sets named, which keeps the plain argument below from opening a second project.
    if (std::optional<std::string> open = GetStartupArgument("open")) {
        OpenProject(nullptr, AbsoluteStartupPath(*open));
        named = true;
    } else if (std::optional<std::string> import = GetStartupArgument("import")) {
        ImportProject(nullptr, AbsoluteStartupPath(*import), std::nullopt);
        named = true;
    }
    if (std::optional<std::string> command = GetStartupArgument("command")) {
        std::vector<std::string> words = SplitWords(*command);
        // The first word is the command and the second its argument; further words are ignored.
        // "build all now" issues "build" with "all", while a single word issues nothing.
        if (words.size() >= 2) {
            kitui::Attributes attributes;
            attributes.argument = kit::Name(words[1]);
            main->IssueCommand(kit::Name(words[0]), attributes);
        }
    }
    if (!named) {
        const std::vector<std::string> &plain = kit.Arguments();
        if (plain.size() >= 2)
            OpenProject(nullptr, AbsoluteStartupPath(plain[1]));
    }
    return 1;
}

void StartKit(kitui::Application &kit, int argc, const char *const *argv, const kit::Path &resourceFile,
              const kit::Path &store) {
    // A preference file holding a setting of the wrong type is damaged as one that is no resource
    // text is: neither stops the program (the defaults are used, the box at start-up says why).
    kit.SetPreferenceCheck(CheckStoredPreference);
    kit.Start(argc, argv, resourceFile, store);
}

int ProjectManagerMain(int argc, const char *const *argv, startupOptions options) {
    pwbApplication *app = nullptr;
    std::unique_ptr<kitui::Application> kit;
    std::string error;
    bool fatal = false;
    // 1: the kit, help and directory, the file filters and general.
    try {
        std::unique_ptr<wsys::Backend> backend = std::move(options.backend);
        if (!backend) {
            const char *display = std::getenv("DISPLAY");
            backend = wsys::MakeX11Backend(display ? display : "", "pwbmake");
        }
        // Fails with a plain line on stderr because no window exists to show a message in; nothing
        // has been built yet that needs cleaning up.
        if (!wsys::StartWindowSystem(std::move(backend), error)) {
            // No display is said as the other windowed programs say it: the program's name and why.
            std::fprintf(stderr, "pwbmake: %s\n", error.c_str());
            return 1;
        }
        kit = std::make_unique<kitui::Application>();
        RegisterShellKinds();
        StartKit(*kit, argc, argv, options.resourceFile.value_or(DefaultConfigurationPath()),
                 options.store.value_or(kitui::Preferences::DefaultStore("pwbmake.vr")));
        InitialiseHelpAndDirectory();
        RegisterFileFilters(kit->Resources());
    } catch (const std::exception &e) {
        kitui::DumpExceptionChain(e);
        FinalCleanup();
        kit.reset();
        // The exception may have come before the window system was started, so it is stopped only
        // if it runs.
        if (wsys::WindowSystemRunning())
            wsys::StopWindowSystem();
        return 1;
    }
    // What an exception left posted (the closed logo's deletion) is done before the fatal message,
    // which stops the loop.
    auto settle = [](kitui::Application &k) {
        try {
            while (k.Loop().ProcessPending()) {
            }
        } catch (const std::exception &) {
        }
    };
    // 3: the logo, the application started from it, the loop.
    auto application = std::make_unique<pwbApplication>(*kit);
    app = application.get();
    try {
        auto *logo = new logoDialog;
        try {
            logo->Load(kitui::FindLayout(kit->Resources(), "Logo"), "Logo");
        } catch (...) {
            // The logo is deleted here only when loading fails. Once StartWith has been called
            // this function no longer touches it.
            delete logo;
            throw;
        }
        logo->StartWith(ApplicationStartup);
        if (options.runLoop)
            options.runLoop(*app);
        else
            kit->Run();
    } catch (const kit::ArgumentError &) {
        fatal = true;
        app->fatalError = true;
        settle(*kit);
        GetShell().Display(8, 15, {});
    } catch (const std::exception &e) {
        fatal = true;
        app->fatalError = true;
        settle(*kit);
        kitui::DumpExceptionChain(e);
    }
    // 5: the exit path.
    app->CloseApplication();
    FinalCleanup();
    // After a fatal error the preferences are not written, so the store keeps what it held before
    // this run.
    if (!fatal)
        WritePreferences();
    ReleaseApplicationSettings();
    // The application was built on a reference to the kit, so it is destroyed first, then the kit,
    // and the window system is stopped last.
    application.reset();
    kit.reset();
    wsys::StopWindowSystem();
    return 0;
}

} // namespace pwb

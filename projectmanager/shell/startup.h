// The entry of pwbmake: the kit started, the logo shown, the application started from inside the event
// loop once the logo has been drawn, the start-up arguments applied as the first posted event, and the
// orderly exit with its status.
#pragma once

#include "platform/kit/path.h"
#include "platform/window/backend.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace kitui {
class Application;
class HelpWindow;
}

namespace pwb {

class logoDialog;
class pwbApplication;

struct startupOptions {
    // The window system's backend (none: X11 on $DISPLAY).
    std::unique_ptr<wsys::Backend> backend;
    // The application resource file (none: lib/pwbmini.vr of the installation root) and the
    // preference store (none: the kit's default store of pwbmake).
    std::optional<kit::Path> resourceFile, store;
    // Runs the loop in place of the kit's own run (the test driver runs its script there).
    std::function<void(pwbApplication &)> runLoop;
};

// The kit started as the program starts it: the application resource file read (the kit's exceptions
// when it cannot be), the preference store read and checked (a damaged one leaves the defaults and
// says why in Preferences::ReadFailure), the command line taken.
void StartKit(kitui::Application &kit, int argc, const char *const *argv, const kit::Path &resourceFile,
              const kit::Path &store);

// The program: 1 when the kit cannot start, else 0.
int ProjectManagerMain(int argc, const char *const *argv, startupOptions options = {});

// The steps, for the tests.
void ApplicationStartup(logoDialog &logo);
int ProcessStartupArguments();
// The named start-up argument: none when absent or when its value begins with a blank.
std::optional<std::string> GetStartupArgument(const char *name);
kit::Path AbsoluteStartupPath(const std::string &text);
void InitialiseHelpAndDirectory();
int ObserveHelpWindow(kitui::HelpWindow &help, int code);
// Whether a file can be made in the home directory ($HOME): on 0 the variable's name is given back.
// The check makes a file of a new, unique name there (never one the user keeps) and removes it.
int SetupTempFile(std::string &variable);

} // namespace pwb

// The main window's command handlers beside the build stepper's: the project commands on the main or
// the selected project, the view orders and path modes, the preference toggles, the configuration
// commands, the help topics, the histories, the error window and the environment variables window;
// and the hooks of the choosers and dialogs they open.
#pragma once

#include "platform/kit/path.h"
#include "platform/window/window.h"

#include <string>

namespace kitui {
class ConfirmDialog;
}

namespace pwb {

class pwbApplication;
class pwbshellWindow;

// Binds the handlers to the main window's commands.
void BindMainWindowHandlers(pwbApplication &application, pwbshellWindow &window);

// The hooks: each answers whether the chooser or dialog may close.
int ApplySaveConfigurationAs(const kit::Path &path);
int ApplyLoadConfiguration(const kit::Path &path);
int ApplyEditFile(const kit::Path &path);
int ApplyProjectTemplate(const kit::Path &path);
bool ApplyBackgroundColour(wsys::Colour colour);
bool ApplyForegroundColour(wsys::Colour colour);
bool ApplyApplicationFont(const std::string &face, int points);
bool ApplyEnvironmentVariables(kitui::ConfirmDialog &dialog);

// The help topic of a window tag.
const char *HelpTopicOf(const std::string &windowTag);

} // namespace pwb

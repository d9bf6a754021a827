// The project manager's settings: the settings record read from the kit's preference store at start-up
// and written back on request and at exit, and the configuration file in use (the one the preferences
// name for the active toolset, or the installation's default lib/pwbmini.vr).
#pragma once

#include "platform/kit/name.h"
#include "platform/kit/path.h"
#include "platform/kit/resource.h"
#include "platform/kitui/graphics.h"

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kitui {
class Application;
}

namespace pwb {

class pwbshellWindow;

struct applicationSettings {
    // From the root preference dictionary (command line over store over the application defaults).
    std::vector<std::string> editorList;
    std::optional<std::string> editorGeneral, editorError;
    kit::Name activeToolset;
    // From the preference resource.
    std::string showPathMode = "Relative path";
    bool supportFilename = true;
    int showErrorWindow = 0;
    bool automaticRaising = true;
    bool keepHistory = false;
    bool stopOnError = true;
    bool simulateBuild = false;
    bool logFile = false;
    std::optional<std::string> defaultTemplate;
    std::string logFileString = "pwbmake.log";
    bool waitForCompletion = false;
    int bufferSize = 400;
    bool showExistingDependencies = false;
    bool savePreferences = false;
    std::optional<wsys::Colour> background, foreground;
    std::optional<std::string> font;
    bool showMessage = true;
    // Marks set while the program runs.
    bool editorToolsetChanged = false;
    bool lookChanged = false;
};

// The configuration file values.
struct configurationFile {
    std::optional<std::string> configuredName; // named for the active toolset, or none
    std::optional<std::string> saveName;        // none: the default file is in use
    kit::Path path;                             // the file in use
    std::optional<kit::Path> installationRoot;  // computed once
    kit::Path lastSavedPath;
    int saveResult = 0;
};

applicationSettings &Settings();
configurationFile &Configuration();

// The application whose preferences these are, and the main window that shows the configuration.
void SetSettingsApplication(kitui::Application *application, pwbshellWindow *mainWindow);

void ReadPreferences();
void SavePreferences();
// What pwbmake expects of the entries of its preference store (kit::ResEntryCheck): each setting it
// reads in the type it reads it (the settings record, the window state, the tips, the toolsets'
// "Configuration file" and button records); the fault in words, or an empty text. Entries it does
// not read pass.
std::string CheckStoredPreference(std::span<const kit::Name> path, const kit::ResValue &value);
// The user saved the settings: a damaged preference store, kept until now, is written over.
void ReplaceDamagedPreferences();
void LoadColoursAndFonts();
void SaveColoursAndFonts();
// Frees the record (back to its defaults) and returns to the start-up directory when it still exists.
void ReleaseApplicationSettings();

// The start-up directory (recorded at start-up, restored at exit).
void SetStartupDirectory(const kit::Path &directory);
const kit::Path &StartupDirectory();

// The installation root: $QP44ROOT when set, else the parent of the program's directory.
kit::Path InstallationRoot();
kit::Path DefaultConfigurationPath();

kit::Path SetConfigurationFile(kit::Name activeToolset);
std::optional<std::string> ValidateConfigurationFile(kit::Name activeToolset);
std::string GetConfigurationSaveName();
int OpenConfigurationForSave(kit::Path &path);
int SaveConfiguration();
// The "Save configuration as" chooser's apply: the configuration written to the chosen file, which
// then becomes the configured one; 1, or 0 when the save failed.
int SaveConfigurationAs(const kit::Path &path);
// Save configuration as, onto the file the user chose: a named pipe or a device is refused with the
// reason before any question, an existing file is replaced once the user says so (message 4,34).
int SaveConfigurationAsChosen(const kit::Path &path);

} // namespace pwb

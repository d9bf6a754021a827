/*
 * Holds the settings and the configuration file's state in file-wide objects and moves them to and
 * from the preference resource. SetSettingsApplication comes first, since without an application
 * the preferences are just an unsaved dictionary in memory. ReadPreferences and
 * LoadColoursAndFonts fill the settings, SavePreferences and SaveColoursAndFonts write them back,
 * and CheckStoredPreference judges single entries against tables. The active toolset's name is the
 * key under which its configuration file name is kept. Saving a configuration runs from the chosen
 * path through the checks to SaveConfiguration, which opens the chooser itself when no save name
 * is set.
 */
#include "projectmanager/shell/settings.h"

#include "platform/kit/exceptions.h"
#include "platform/kitui/application.h"
#include "platform/os/library.h"
#include "projectmanager/model/project.h"
#include "projectmanager/model/shell.h"
#include "projectmanager/model/toolset.h"
#include "projectmanager/model/userfiles.h"
#include "projectmanager/shell/pwbapp.h"
#include "projectmanager/shell/shellwindow.h"
#include "projectmanager/widgets/choosers.h"
#include "projectmanager/widgets/messages.h"
#include "support/base/userfile.h"

#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace pwb {

namespace {
applicationSettings settings;
configurationFile configuration;
kitui::Application *application = nullptr;
pwbshellWindow *mainWindow = nullptr;
kit::Path startupDirectory;

// Without an application callers share one static dictionary, so they can read and write without a
// null test.
kit::ResDict &PreferenceResource() {
    static kit::ResDict none;
    return application ? application->Prefs().Dict() : none;
}

void ShowCaption() {
    if (mainWindow)
        mainWindow->SetConfigurationCaption(configuration.configuredName ? &*configuration.configuredName : nullptr);
}

// A missing entry, or one of another type, leaves the target as it was, so the value already in
// the settings serves as the default.
template <class T> void ReadValue(const kit::ResDict &d, const char *key, T &into);
template <> void ReadValue(const kit::ResDict &d, const char *key, bool &into) {
    if (const bool *b = d.FindBoolean(key))
        into = *b;
}
template <> void ReadValue(const kit::ResDict &d, const char *key, int &into) {
    if (const int32_t *i = d.FindInteger(key))
        into = *i;
}
} // namespace

applicationSettings &Settings() { return settings; }
configurationFile &Configuration() { return configuration; }

// Both pointers are borrowed and may be null; the functions below test them before use.
void SetSettingsApplication(kitui::Application *app, pwbshellWindow *window) {
    application = app;
    mainWindow = window;
}

void SetStartupDirectory(const kit::Path &directory) { startupDirectory = directory; }
const kit::Path &StartupDirectory() { return startupDirectory; }

void ReadPreferences() {
    static const kit::ResDict empty;
    const kit::ResDict &root = application ? application->Root() : empty;
    settings.editorList.clear();
    if (const kit::ResDict *list = root.FindDict("editor list"))
        for (int i = 0;; ++i) {
            // The list is stored under the keys "0", "1", "2" and so on, and the first gap ends
            // it: with "0", "1" and "3" present, two editors are read. SavePreferences therefore
            // removes surplus numbers.
            const std::string *entry = list->FindString(std::to_string(i));
            if (!entry)
                break;
            settings.editorList.push_back(*entry);
        }
    auto copy = [&](const char *key) -> std::optional<std::string> {
        if (const std::string *s = root.FindString(key))
            return *s;
        return std::nullopt;
    };
    settings.editorGeneral = copy("editor general");
    settings.editorError = copy("editor error");
    // (Read as texts: an entry of another type counts as absent, here as in every read below.)
    const std::string *active = root.FindString("active toolset");
    // An absent entry gives an empty name, and the toolset's dictionary is then not looked up at
    // the end.
    settings.activeToolset = active ? kit::Name(*active) : kit::Name();

    const kit::ResDict &prefs = PreferenceResource();
    settings.showPathMode = "Relative path";
    if (const std::string *mode = prefs.FindString("Show path mode"))
        settings.showPathMode = *mode;
    // A text that names no mode gives a negative number; the display mode in force then stays,
    // though the settings keep the text.
    if (int mode = PathDisplayModeOf(settings.showPathMode); mode >= 0)
        SetPathDisplayMode(mode);
    ReadValue(prefs, "Support Filename", settings.supportFilename);
    ReadValue(prefs, "Show error window", settings.showErrorWindow);
    ReadValue(prefs, "Automatic raising", settings.automaticRaising);
    ReadValue(prefs, "Keep history", settings.keepHistory);
    ReadValue(prefs, "Stop on error", settings.stopOnError);
    ReadValue(prefs, "Simulate build", settings.simulateBuild);
    ReadValue(prefs, "log file", settings.logFile);
    // An empty text means no template, matching SavePreferences, which writes an empty text when
    // none is set.
    settings.defaultTemplate.reset();
    if (const std::string *t = prefs.FindString("Default template"); t && !t->empty())
        settings.defaultTemplate = *t;
    settings.logFileString = "pwbmake.log";
    if (const std::string *s = prefs.FindString("Log file string"))
        settings.logFileString = *s;
    ReadValue(prefs, "Wait for completion", settings.waitForCompletion);
    ReadValue(prefs, "Buffer size preference", settings.bufferSize);
    ReadValue(prefs, "Show existing dependencies", settings.showExistingDependencies);
    // This lookup needs the active toolset read above. If the toolset has no dictionary or no such
    // entry, the configured name keeps its value.
    if (settings.activeToolset)
        if (const kit::ResDict *ts = prefs.FindDict(settings.activeToolset.Text()))
            if (const std::string *name = ts->FindString("Configuration file"))
                configuration.configuredName = *name;
}

namespace {

enum class Kind { kText, kFlag, kBoolean, kInteger, kDictionary, kTexts, kRecords };

// The kind of value an entry holds as pwbmake reads it; a text is a string or a name (FindString takes
// both), a flag a boolean or an integer (FindFlag, StoredFlag).
const char *Fault(Kind kind, const kit::ResValue &value) {
    // Null means the value fits; otherwise the result is the phrase CheckEntry puts after "must
    // be".
    switch (kind) {
    case Kind::kText:
        return value.Is<std::string>() || value.Is<kit::ResName>() ? nullptr : "a text";
    case Kind::kFlag:
        return value.Is<bool>() || value.Is<int32_t>() ? nullptr : "true, false or a number";
    case Kind::kBoolean:
        return value.Is<bool>() ? nullptr : "true or false";
    case Kind::kInteger:
        return value.Is<int32_t>() ? nullptr : "a number";
    case Kind::kDictionary:
        return value.Is<kit::ResDict>() ? nullptr : "a dictionary";
    case Kind::kTexts:
        return value.Is<std::vector<std::string>>() ? nullptr : "a list of texts (strings [...])";
    case Kind::kRecords:
        return value.Is<std::vector<kit::ResDict>>() ? nullptr : "a list of records (dicts [...])";
    }
    return nullptr;
}

// One known entry of a dictionary. The key must match the whole name, and the default bounds admit
// any 32-bit number, so only rows that give their own bounds restrict the range.
struct StoredEntry {
    const char *key;
    Kind kind;
    int32_t low = INT32_MIN, high = INT32_MAX; // the numbers that make sense, for an integer
};

// The preference resource's own entries (the settings record, the window state and the colours).
const StoredEntry kTopEntries[] = {
    {"editor list", Kind::kDictionary}, {"editor general", Kind::kText}, {"editor error", Kind::kText},
    {"active toolset", Kind::kText}, {"Show path mode", Kind::kText}, {"Support Filename", Kind::kBoolean},
    {"Show error window", Kind::kInteger}, {"Automatic raising", Kind::kBoolean}, {"Keep history", Kind::kBoolean},
    {"Stop on error", Kind::kBoolean}, {"Simulate build", Kind::kBoolean}, {"log file", Kind::kBoolean},
    {"Default template", Kind::kText}, {"Log file string", Kind::kText}, {"Wait for completion", Kind::kBoolean},
    {"Buffer size preference", Kind::kInteger}, {"Show existing dependencies", Kind::kBoolean},
    {"save preferences", Kind::kBoolean}, {"background", Kind::kDictionary}, {"foreground", Kind::kDictionary},
    {"font", Kind::kText}, {"ShowMessage", Kind::kFlag}, {"Maximized", Kind::kFlag},
    {"last project", Kind::kTexts}, {"buttonBar", Kind::kDictionary},
};
// The button bar's settings and the tips ("buttonBar" of the preference resource).
const StoredEntry kBarEntries[] = {
    {"Visible", Kind::kFlag},           {"ButtonSize", Kind::kInteger},
    {"TipEnabled", Kind::kFlag},        {"TipDelaySeconds", Kind::kInteger, 0, 3600},
    {"TipDelayTenths", Kind::kInteger, 0, 9}, {"TipFont", Kind::kText},
};
// A button record (the "buttonBar" list of a toolset's dictionary).
const StoredEntry kButtonEntries[] = {
    {"Name", Kind::kText},       {"Description", Kind::kText}, {"Path", Kind::kText},     {"Options", Kind::kText},
    {"Enabled", Kind::kFlag},    {"RunTimeArg", Kind::kFlag},  {"IsShellCmd", Kind::kFlag}, {"Console", Kind::kFlag},
    {"Tooltip", Kind::kDictionary}, {"Icon", Kind::kDictionary}, {"SmallIcon", Kind::kDictionary},
};

// Returns an empty text for a good value, else the complaint. The type is tested before the range:
// for "TipDelayTenths" a text yields "must be a number", while 12 yields "must lie between 0 and
// 9".
std::string CheckEntry(const StoredEntry &entry, kit::Name key, const kit::ResValue &value) {
    if (const char *wanted = Fault(entry.kind, value))
        return "\"" + key.Text() + "\" must be " + wanted;
    if (const int32_t *i = value.If<int32_t>(); i && (*i < entry.low || *i > entry.high))
        return "\"" + key.Text() + "\" must lie between " + std::to_string(entry.low) + " and " +
               std::to_string(entry.high);
    return {};
}

const StoredEntry *Find(std::span<const StoredEntry> table, kit::Name key) {
    for (const StoredEntry &entry : table)
        if (key.Text() == entry.key)
            return &entry;
    return nullptr;
}

// A key the table does not know is accepted, so entries added elsewhere raise no complaint.
std::string CheckIn(std::span<const StoredEntry> table, kit::Name key, const kit::ResValue &value) {
    const StoredEntry *entry = Find(table, key);
    return entry ? CheckEntry(*entry, key, value) : std::string();
}

} // namespace

// The path holds the names from the preference dictionary down to the value, with "#" in place of
// a record's position in a list. An empty result accepts the value. The name "buttonBar" has two
// meanings: at the top it is the dictionary of the bar's settings, below a toolset it is the list
// of button records.
std::string CheckStoredPreference(std::span<const kit::Name> path, const kit::ResValue &value) {
    // The keys of these two rows play no part, because CheckEntry takes the name for its message
    // from the path.
    static const StoredEntry kText{"", Kind::kText};
    static const StoredEntry kRecords{"buttonBar", Kind::kRecords};
    if (path.size() == 1)
        return CheckIn(kTopEntries, path[0], value);
    // Only the empty path gets here, and it must leave before path[0] is read below.
    if (path.size() < 2)
        return {};
    const kit::Name top = path[0];
    if (top == kit::Name("editor list"))
        return path.size() == 2 ? CheckEntry(kText, path[1], value) : std::string();
    if (top == kit::Name("buttonBar"))
        return path.size() == 2 ? CheckIn(kBarEntries, path[1], value) : std::string();
    // This must stand before the toolset rules: "background", for example, is a dictionary too,
    // and its contents would otherwise be checked as a toolset's.
    if (Find(kTopEntries, top))
        return {};
    // Any other dictionary of the resource is a toolset's: its configuration file and its buttons.
    if (path.size() == 2 && path[1] == kit::Name("Configuration file"))
        return CheckEntry(kText, path[1], value);
    if (path.size() == 2 && path[1] == kit::Name("buttonBar"))
        return CheckEntry(kRecords, path[1], value);
    // For a toolset "tc", the path tc, buttonBar, #, Enabled has four names and is checked as a
    // button field. Deeper paths, such as those inside "Tooltip", are accepted.
    if (path.size() == 4 && path[1] == kit::Name("buttonBar") && path[2] == kit::Name("#"))
        return CheckIn(kButtonEntries, path[3], value);
    return {};
}

void ReplaceDamagedPreferences() {
    if (application)
        application->Prefs().ReplaceDamaged();
}

// The savePreferences switch governs the button bar and the settings record; the configuration
// file name and the last projects are stored whatever it says.
void SavePreferences() {
    kit::ResDict &prefs = PreferenceResource();
    const std::string toolsetKey = settings.activeToolset ? settings.activeToolset.Text() : std::string();
    prefs.EnsureDict(toolsetKey);
    if (settings.savePreferences) {
        if (mainWindow)
            mainWindow->StoreButtonBar(prefs.EnsureDict(toolsetKey));
        // The editor list, the editor commands and the active toolset are written only after a
        // change to them; the values further down are written each time.
        if (settings.editorToolsetChanged) {
            kit::ResDict &list = prefs.EnsureDict("editor list");
            std::size_t n = settings.editorList.size();
            for (std::size_t i = 0; i < n; ++i)
                list.Set(kit::Name(std::to_string(i)), settings.editorList[i]);
            // The size is taken once, before anything is removed. With 2 editors and 5 stored
            // entries the loop removes "2", "3" and "4"; a size read anew each round would shrink
            // along and leave "4" behind.
            std::size_t c = list.Size();
            for (std::size_t i = n; i < c; ++i)
                list.Remove(kit::Name(std::to_string(i)));
            // An unset value removes its entry, so that ReadPreferences finds it absent and leaves
            // the setting unset again.
            auto setOptional = [&](const char *key, const std::optional<std::string> &value) {
                if (value)
                    prefs.Set(kit::Name(key), *value);
                else
                    prefs.Remove(kit::Name(key));
            };
            setOptional("editor general", settings.editorGeneral);
            setOptional("editor error", settings.editorError);
            if (settings.activeToolset)
                prefs.Set(kit::Name("active toolset"), settings.activeToolset);
        }
        prefs.Set(kit::Name("Support Filename"), settings.supportFilename);
        // Integers are stored as int32_t because ReadValue and the entry tables look for exactly
        // that type.
        prefs.Set(kit::Name("Show error window"), static_cast<int32_t>(settings.showErrorWindow));
        prefs.Set(kit::Name("Automatic raising"), settings.automaticRaising);
        prefs.Set(kit::Name("Keep history"), settings.keepHistory);
        prefs.Set(kit::Name("Stop on error"), settings.stopOnError);
        prefs.Set(kit::Name("Simulate build"), settings.simulateBuild);
        prefs.Set(kit::Name("log file"), settings.logFile);
        prefs.Set(kit::Name("Log file string"), settings.logFileString);
        prefs.Set(kit::Name("Default template"), settings.defaultTemplate.value_or(std::string()));
        prefs.Set(kit::Name("Wait for completion"), settings.waitForCompletion);
        prefs.Set(kit::Name("Buffer size preference"), static_cast<int32_t>(settings.bufferSize));
        prefs.Set(kit::Name("Show existing dependencies"), settings.showExistingDependencies);
        prefs.Set(kit::Name("Show path mode"), kit::Name(settings.showPathMode));
    }
    kit::ResDict &toolsetDict = prefs.EnsureDict(toolsetKey);
    // Removing the entry matters after ValidateConfigurationFile has dropped a name: the stored
    // one would otherwise come back at the next start.
    if (configuration.configuredName)
        toolsetDict.Set(kit::Name("Configuration file"), *configuration.configuredName);
    else
        toolsetDict.Remove(kit::Name("Configuration file"));
    if (mainWindow)
        mainWindow->SaveLastProjects(prefs);
}

void LoadColoursAndFonts() {
    if (!application)
        return;
    kitui::Preferences &prefs = application->Prefs();
    wsys::Colour colour;
    if (prefs.GetColour("background", colour)) {
        application->SetColour(2, colour);
        settings.background = colour;
    }
    if (prefs.GetColour("foreground", colour)) {
        application->SetColour(0, colour);
        settings.foreground = colour;
    }
    // The switch that SavePreferences obeys is read here and not in ReadPreferences, so this must
    // run before preferences are saved.
    ReadValue(prefs.Dict(), "save preferences", settings.savePreferences);
}

void SaveColoursAndFonts() {
    if (!application)
        return;
    kitui::Preferences &prefs = application->Prefs();
    // Colours and font are written only if saving is on and the look changed, and then only those
    // that have a value.
    if (settings.savePreferences && settings.lookChanged) {
        if (settings.background)
            prefs.SetColour("background", *settings.background);
        if (settings.foreground)
            prefs.SetColour("foreground", *settings.foreground);
        if (settings.font)
            prefs.Dict().Set(kit::Name("font"), *settings.font);
    }
    if (!settings.savePreferences)
        prefs.Dict().Set(kit::Name("ShowMessage"), settings.showMessage);
    // The switch itself is stored even when it is off; otherwise turning it off would be
    // forgotten.
    prefs.Dict().Set(kit::Name("save preferences"), settings.savePreferences);
}

void ReleaseApplicationSettings() {
    settings = applicationSettings();
    configuration = configurationFile();
    // The process returns to its startup directory if that still exists; a failing chdir is
    // ignored. The path is cleared last because it is needed here.
    if (!startupDirectory.IsEmpty() && startupDirectory.IsDirectory())
        (void)::chdir(startupDirectory.ToString().c_str());
    startupDirectory = kit::Path();
}

kit::Path InstallationRoot() {
    // The root is worked out once and kept until the configuration state is reset, so a later
    // change of QP44ROOT has no effect. An empty variable counts as unset. With a program
    // directory of /opt/pwb/bin the root is /opt/pwb, and the default configuration is
    // /opt/pwb/lib/pwbmini.vr.
    if (!configuration.installationRoot) {
        if (const char *root = std::getenv("QP44ROOT"); root && *root)
            configuration.installationRoot = kit::Path(root).Absolute();
        else
            configuration.installationRoot = kit::Path(ProgramDirectory()).Parent();
    }
    return *configuration.installationRoot;
}

kit::Path DefaultConfigurationPath() { return InstallationRoot().Join("lib").Join("pwbmini.vr"); }

// Returns the configured name if its file can be read for this toolset. Otherwise it reports the
// file and forgets the name, so callers must take the name after this call, not before.
std::optional<std::string> ValidateConfigurationFile(kit::Name activeToolset) {
    if (!configuration.configuredName)
        return std::nullopt;
    try {
        kit::Path path(*configuration.configuredName);
        kit::ResDict file = ReadUserResourceFile(path);
        // The result is not used; the call is made so that an exception from it ends in the
        // handler below.
        file.GetDict(activeToolset.Text());
        configuration.configuredName = path.ToString();
    } catch (const kit::Exception &) {
        // The message needs the name, so it is shown before the reset.
        GetShell().Display(1, 89, {*configuration.configuredName});
        configuration.configuredName.reset();
    }
    return configuration.configuredName;
}

kit::Path SetConfigurationFile(kit::Name activeToolset) {
    // Validation comes first because it can drop the configured name, which decides both the path
    // and the save name below.
    ValidateConfigurationFile(activeToolset);
    kit::Path path = configuration.configuredName ? kit::Path(*configuration.configuredName) : DefaultConfigurationPath();
    // With the default configuration the save name stays unset. SaveConfiguration then asks for a
    // file instead of writing to the one in the installation.
    configuration.saveName = configuration.configuredName;
    if (path != configuration.path)
        configuration.path = path;
    ShowCaption();
    return configuration.path;
}

// Without a save name this is only a proposal: HOME=/home/u gives /home/u/pwbmini.vr, and an unset
// or empty HOME gives /pwbmini.vr.
std::string GetConfigurationSaveName() {
    if (configuration.saveName)
        return *configuration.saveName;
    const char *home = std::getenv("HOME");
    return kit::Path(home && *home ? home : "/").Join("pwbmini.vr").ToString();
}

// Tests whether the file can be written and returns 0 or the system's error number. Nothing is
// written here, but a file that did not exist is left behind empty.
int OpenConfigurationForSave(kit::Path &out) {
    kit::Path path(GetConfigurationSaveName());
    int error = 0;
    const std::string text = path.ToString();
    if (path.Exists()) {
        // Opened without O_TRUNC, so the old contents survive if the save fails later.
        int fd = ::open(text.c_str(), O_RDWR | O_CLOEXEC);
        // Falling back to 1 makes sure that a failed open is never returned as 0, which means
        // success.
        if (fd < 0)
            error = errno ? errno : 1;
        else
            ::close(fd);
    } else {
        // A new configuration file: readable and writable by its owner only.
        int fd = ::open(text.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0)
            error = errno ? errno : 1;
        else
            ::close(fd);
    }
    if (path != configuration.lastSavedPath)
        configuration.lastSavedPath = path;
    // The path is handed out on failure too, since SaveConfiguration names it in its message.
    out = configuration.lastSavedPath;
    return error;
}

int SaveConfigurationAs(const kit::Path &path) {
    pwbApplication *app = pwbApplication::Current();
    if (app && app->Toolset())
        app->Toolset()->SetModified(1);
    // The chosen file becomes the configured one only once the configuration is written there: after
    // a failed save the file configured before stays, and so does the name the preferences keep.
    const std::optional<std::string> saveName = configuration.saveName;
    const std::optional<std::string> configuredName = configuration.configuredName;
    // SaveConfiguration takes its target from the save name, so the names are set before the call.
    // Having one also keeps it from opening the chooser again when the call came from there.
    configuration.saveName = path.ToString();
    configuration.configuredName = path.ToString();
    if (SaveConfiguration())
        return 1;
    configuration.saveName = saveName;
    configuration.configuredName = configuredName;
    return 0;
}

// The route for a path the user picked: the file is checked first, then an existing one needs the
// answer 1 to the question. A refusal returns 0 and leaves the configured names untouched.
int SaveConfigurationAsChosen(const kit::Path &path) {
    if (!CheckWritableUserFile(path))
        return 0;
    if (path.Exists() && GetShell().Display(4, 34, {path.ToString()}) != 1)
        return 0;
    return SaveConfigurationAs(path);
}

namespace {
bool ApplySaveConfigurationAs(pwbfilechsr &, const kit::Path &path) { return SaveConfigurationAsChosen(path) != 0; }
} // namespace

// Returns 1 only when the toolset's configuration was written in this call. Without a toolset it
// returns 0 and shows no message.
int SaveConfiguration() {
    configuration.saveResult = 0;
    pwbApplication *app = pwbApplication::Current();
    if (configuration.saveName) {
        // A device or a named pipe is not written as a configuration file: it would not read back.
        if (!CheckWritableUserFile(kit::Path(GetConfigurationSaveName())))
            return 0;
        kit::Path path;
        int error = OpenConfigurationForSave(path);
        std::string text = path.ToString();
        if (error != 0) {
            GetShell().Display(1, 39, {text, std::strerror(error)});
        } else if (app && app->Toolset()) {
            // The shell is blocked for the write alone and released before either failure message
            // is shown.
            GetShell().Block();
            int written = app->Toolset()->SaveConfiguration(&path);
            GetShell().Unblock();
            if (!written) {
                // A write the system refused says why (message 1,41); a file that is no
                // configuration keeps message 1,23.
                if (const std::string &why = app->Toolset()->ConfigurationWriteFailure(); !why.empty())
                    ReportWriteFailure(text, why);
                else
                    GetShell().Display(1, 23, {text});
            } else {
                if (mainWindow)
                    mainWindow->SetConfigurationCaption(&text);
                configuration.saveResult = 1;
            }
        }
        return configuration.saveResult;
    }
    // With no save name the result is 0 even if the user then picks a file. That save runs through
    // ApplySaveConfigurationAs, which sets the name and calls this function again.
    if (pwbfilechsr *chooser = general::GetFileChooser()) {
        chooser->SetFile(kit::Path(GetConfigurationSaveName()));
        chooser->OpenWith(0, 1, 0, "Resource", ApplySaveConfigurationAs, "Save configuration as", nullptr);
    }
    return 0;
}

} // namespace pwb

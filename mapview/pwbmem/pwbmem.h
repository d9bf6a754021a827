// pwbmem, the memory map viewer, without its windows: the settings, the command line, the binding of
// the toolset's reader plug-in, opening and closing map files, the frame's commands with their
// enabled states and check marks, and the start-up steps. The frame's views are the shared models
// (tree, symbol list, search bar) and the memory diagram.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "mapview/mapdoc.h"
#include "mapview/mapframe.h"
#include "mapview/mapplugin.h"
#include "mapview/pwbmem/memoryview.h"

// The viewer's settings file: `[section]` and `name=value` lines, written whenever a value changes.
class PwbSettings {
  public:
    static constexpr std::size_t kRecentFiles = 4;

    // Reads the file (a missing one holds nothing).
    explicit PwbSettings(std::string path);
    // $XDG_CONFIG_HOME/qp44/pwbmem.ini, else $HOME/.config/qp44/pwbmem.ini.
    static std::string DefaultPath();

    std::string GetString(const std::string &section, const std::string &name, const std::string &fallback) const;
    int GetInt(const std::string &section, const std::string &name, int fallback) const;
    void WriteString(const std::string &section, const std::string &name, const std::string &value);
    void WriteInt(const std::string &section, const std::string &name, int value);

    // The recent-file list, newest first; adding a path moves it to the top.
    const std::vector<std::string> &RecentFiles() const { return recent_; }
    void AddRecentFile(const std::string &path);
    void RemoveRecentFile(const std::string &path);

    // Whether the last save of the file failed (the old file then stays as it was).
    bool SaveFailed() const { return saveFailed_; }
    // Told the file's name and why when a save fails after one that did not.
    std::function<void(const std::string &path, const std::string &why)> onSaveFailed;
    // Why the settings file could not be read (empty when it was, or there is none yet): the
    // settings then start from their defaults.
    const std::string &LoadFailure() const { return loadFailure_; }
    const std::string &Path() const { return path_; }

  private:
    void Save();

    std::string path_;
    std::string loadFailure_;
    bool saveFailed_ = false;
    std::map<std::string, std::map<std::string, std::string>> sections_;
    std::vector<std::string> recent_;
};

// The path as the recent-file list keeps it: absolute, so that the entry opens the same file from
// any working directory. The folders are resolved as the system finds them; the file's own name
// stays as given. An empty path stays empty.
std::string AbsoluteMapPath(const std::string &path);
// What "&File" shows of a recent file: its name alone when it lies in the working directory
// `workingDirectory`, else the whole path.
std::string RecentFileLabel(const std::string &path, const std::string &workingDirectory);

// The command line: "-toolset NAME" and at most one map file. "-h", "-help" or "--help" anywhere
// asks for the usage page, which the program prints before it opens any window, and then ends.
struct PwbArguments {
    bool usage = false;
    std::optional<std::string> toolset;
    std::string file;
    // What is wrong with the command line (empty when nothing is): an unknown option, "-toolset"
    // without a name, a second map file. The program then prints it and the usage page to the
    // standard error stream and ends with status 1, without a window.
    std::string error;
};
PwbArguments ParsePwbArguments(const std::vector<std::string> &arguments);
extern const char *const kPwbmemUsage;

// The toolset's reader plug-in: its exports, each none when the library lacks it.
struct PwbPlugin {
    void *handle = nullptr;
    CreateReadMapFileFunction createReadMapFile = nullptr;
    PrepareColumnDisplayFunction prepareColumnDisplay = nullptr;
    DisplaySymbolSizeFunction displaySymbolSize = nullptr;
    LoadFitMenuFunction loadFitMenu = nullptr;
};

// Adds "Sort &by" to the pop-up of `menu` that holds "&Properties...": "&1 " and the first column's
// heading, and so on (nothing without such a pop-up or without columns).
void AddSortMenu(MapMenu &menu, const std::vector<SymbolColumn> &columns);

// Loads a plug-in library by its file name (`<toolset>mem.so`); none when it cannot be loaded, with
// the reason in `why`.
using PwbLibraryLoader =
    std::function<std::optional<PwbPlugin>(const std::string &fileName, std::string &why)>;
// The loader the program uses: $QP44ROOT/lib, then ../lib beside the program; never the working
// directory or the dynamic loader's own search.
std::optional<PwbPlugin> LoadPwbPlugin(const std::string &fileName, std::string &why);

// Command identifiers of the viewer's frame.
enum PwbCommand {
    kCommandOpenFile = 40011,
    kCommandCloseFile = 40010,
    kCommandExit = 40006,
    kCommandProperties = 40012,
    kCommandSize = 50001,
    kCommandOnlyTree = 40017,
    kCommandOnlyDiagram = 40018,
    kCommandTreeAndDiagram = 40016,
    // "Sort &by" of the menu holding "&Properties...": the symbol list sorted by column N
    // (kCommandSortFirst + N) as a click on its header sorts it, so that the keys reach it too.
    kCommandSortFirst = 50100,
    kCommandSortLast = 50109,
};

class PwbmemApplication {
  public:
    using Reporter = std::function<void(const std::string &message)>;
    // The file-open dialog: the chosen path, or none when cancelled.
    using FileChooser = std::function<std::optional<std::string>()>;

    PwbmemApplication(PwbSettings &settings, PwbLibraryLoader loader, Reporter reporter, FileChooser chooser = {});
    ~PwbmemApplication();
    PwbmemApplication(const PwbmemApplication &) = delete;
    PwbmemApplication &operator=(const PwbmemApplication &) = delete;

    // Start-up steps 1 to 9 without the windows; false when the program ends (the plug-in could
    // not be loaded).
    bool Start(const std::vector<std::string> &arguments);

    // Opens a map file; the empty path closes.
    void OpenMapFile(const std::string &path);
    void OnCommand(int command);
    bool IsEnabled(int command) const;
    // The command of the "&Display" and "&Format" sub-menus that carries the check mark.
    int CheckedDisplayCommand() const;
    int CheckedFormatCommand() const;
    // Whether "&Format" and "&Zoom" are enabled when "&View" opens.
    bool DiagramMenusEnabled() const;
    // The list's selection changed: refresh an open properties window and the size window.
    void OnListSelectionChanged();

    // The entry "Properties" acts on, by the active view.
    mapEntry *SelectedEntry() const;

    // The frame and its views, in the order the frame makes them.
    CMapDoc document;
    CSymbolView list{document, MapVariant::Viewer};
    CMapView tree{document, MapVariant::Viewer};
    CMemoryView diagram;
    CMapWindow frame;

    std::string title = "PWB Memory";
    bool fileOpen = false;
    bool running = false;
    bool shown = false;
    // The inner splitter's hidden row: -1 none, 0 the tree, 1 the diagram.
    int hiddenRow = -1;
    // The frame's size at the first start (a stored right or bottom of 0).
    static constexpr int kFirstWidth = 500, kFirstHeight = 400;
    // Whether the stored placement gave no width (a right of 0): the frame then opens as wide as
    // its panes need to show every column of the symbol list, held to the screen.
    bool widthToFit = false;
    struct Rect {
        int left = 0, top = 0, right = 0, bottom = 0;
        bool operator==(const Rect &) const = default;
    } placement;
    std::unique_ptr<MapMenu> menu;
    std::string toolset;
    // Told before (true) and after (false) a map file is read and shown: the windows show the wait
    // cursor meanwhile.
    std::function<void(bool busy)> onBusy;

    const std::vector<std::string> &RecentFiles() const { return settings_.RecentFiles(); }

  private:
    void SavePlacement();
    void ApplyDisplayCommand(int command);
    MapSizeList SizeRecords() const;

    PwbSettings &settings_;
    PwbLibraryLoader loader_;
    Reporter report_;
    FileChooser chooser_;
    PwbPlugin plugin_;
};

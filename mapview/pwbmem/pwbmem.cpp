/*
 * Runs the memory map viewer's logic between the window layer and a toolset's plug-in: arguments,
 * settings, menus, opening maps and carrying out commands. Start has to succeed before a map can
 * be read, because it loads the plug-in whose reader OpenMapFile asks for the tree. That tree is
 * handed to the document, and the list, tree and diagram are then told to update. Commands go
 * through OnCommand, which asks IsEnabled first, and both judge by the same state: whether a file
 * is open, which pane is hidden and what is selected. Settings are held in memory and written out
 * as a whole file on each save.
 */
#include "mapview/pwbmem/pwbmem.h"

#include "mapview/gfxdialog.h"
#include "platform/os/library.h"
#include "support/base/replacefile.h"
#include "support/base/userfile.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// These texts are the bracketed headings in the settings file, so changing one makes values stored
// under the old heading unreachable.
constexpr const char *kSectionDefaults = "Section defaults";
constexpr const char *kSectionPlacement = "Section Placement";
constexpr const char *kSectionDisplay = "Section Display Menu";
constexpr const char *kSectionFormat = "Section Format Menu";
constexpr const char *kSectionRecent = "Recent File List";
constexpr int kFirstRecentCommand = kCommandFirstRecentFile;
// The end is inclusive, giving sixteen command ids; the id kFirstRecentCommand + n stands for
// entry n of the recent list, counted from 0.
constexpr int kLastRecentCommand = kCommandFirstRecentFile + 15;

// A toolset name names a library only when it is a plain word.
bool PlainName(const std::string &name) {
    // The loop below would accept an empty name, and the library would then be called just
    // "mem.so".
    if (name.empty())
        return false;
    // The cast matters because isalnum is undefined for a negative char, which a byte above 127
    // can be. "qp44" passes, while "../x" fails at its first dot.
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_')
            return false;
    return true;
}

} // namespace

// ---- Paths and the command line ----

std::string AbsoluteMapPath(const std::string &path) {
    // An empty path means no file and must stay empty rather than be resolved against the working
    // directory.
    if (path.empty())
        return path;
    namespace fs = std::filesystem;
    std::error_code error;
    fs::path absolute = fs::absolute(fs::path(path), error);
    if (error)
        return path;
    // The folder is resolved (a ".." after a link leads where the system goes); the name is kept.
    fs::path folder = fs::weakly_canonical(absolute.parent_path(), error);
    // When the folder cannot be resolved, the path is tidied as text alone: "/a/../b.map" becomes
    // "/b.map" even if "/a" is a link.
    if (error)
        return absolute.lexically_normal().string();
    // The last part is joined back unresolved, so a map reached through a link is remembered under
    // the link's own name.
    return (folder / absolute.filename()).string();
}

// Shortens a path to its file name only when the file lies directly in the working directory: with
// "/w", "/w/a.map" becomes "a.map", but "/w/sub/a.map" stays whole. Only the folder is normalised
// here, so the path should already be in the form AbsoluteMapPath gives.
std::string RecentFileLabel(const std::string &path, const std::string &workingDirectory) {
    namespace fs = std::filesystem;
    fs::path file(path);
    fs::path folder = fs::path(workingDirectory).lexically_normal();
    if (!folder.has_filename())
        folder = folder.parent_path(); // "/w/" is the folder "/w"
    if (!workingDirectory.empty() && file.is_absolute() && file.has_filename() && file.parent_path() == folder)
        return file.filename().string();
    return path;
}

// Reads the arguments from left to right and goes on after an error, so a later -h is still
// noticed. The caller must look at the error field, as the other fields may be filled in as well.
PwbArguments ParsePwbArguments(const std::vector<std::string> &arguments) {
    PwbArguments parsed;
    // Only the first error is kept; later ones often follow from it.
    auto fail = [&parsed](std::string error) {
        if (parsed.error.empty())
            parsed.error = std::move(error);
    };
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string &argument = arguments[i];
        if (argument == "-h" || argument == "-help" || argument == "--help") {
            parsed.usage = true;
        } else if (argument == "-toolset") {
            // A word starting with '-' is not taken as the name: "-toolset -h" records an error,
            // and the next round still sees -h and sets usage. When a name is taken, ++i steps
            // over it so that it is not read again as the map file. A repeated -toolset replaces
            // the earlier one.
            if (i + 1 < arguments.size() && !arguments[i + 1].empty() && arguments[i + 1][0] != '-')
                parsed.toolset = arguments[++i];
            else
                fail("-toolset needs the name of a toolset");
        } else if (!argument.empty() && argument[0] == '-') {
            // A lone "-" ends up here too; it does not stand for standard input.
            fail("unknown option " + argument);
        } else if (argument.empty()) {
            continue;
        } else if (parsed.file.empty()) {
            parsed.file = argument;
        } else {
            fail("one map file at a time: " + parsed.file + " and " + argument);
        }
    }
    return parsed;
}

const char *const kPwbmemUsage =
    "Usage: pwbmem [-toolset NAME] [MAPFILE]\n"
    "\n"
    "Shows the memory map of a linked program from the linker's map file MAPFILE.\n"
    "\n"
    "Options:\n"
    "  -toolset NAME   read map files with the plug-in NAMEmem.so (default: the last one named, first qp44)\n"
    "  -h, -help       print this page and end\n";

// ---- PwbSettings ----

PwbSettings::PwbSettings(std::string path) : path_(std::move(path)) {
    // Only a regular file is read: a pipe or a device at the settings' name would hold the start.
    std::string text;
    // The comparison relies on the exact wording ReadUserFile gives for a missing file. If that
    // wording changes, every first run would report a failure. Other failures stay in loadFailure_
    // for Start to report.
    if (!ReadUserFile(path_, text, loadFailure_) && loadFailure_ == "there is no such file")
        loadFailure_.clear(); // a first run has none yet
    std::istringstream in(text);
    std::string line, section;
    while (std::getline(in, line)) {
        // Lines ending in CR LF would otherwise keep the CR, and a heading would no longer end in
        // ']'.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            section = line.substr(1, line.size() - 2);
            continue;
        }
        // The split is at the first '=', so a value may contain more of them: "File1=/w/a=b.map"
        // gives the value "/w/a=b.map". A line without '=' is skipped, and the next Save drops it
        // because the file is rebuilt from memory.
        std::size_t equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        std::string name = line.substr(0, equals), value = line.substr(equals + 1);
        // The names File1, File2 and so on are ignored; the order of the lines is the order of the
        // list. Entries beyond kRecentFiles are dropped, which keeps the limit AddRecentFile
        // relies on.
        if (section == kSectionRecent) {
            if (recent_.size() < kRecentFiles && !value.empty())
                recent_.push_back(value);
        } else {
            // The last of several equal names in a section wins. Values before the first heading
            // belong to the section with the empty name.
            sections_[section][name] = value;
        }
    }
}

// XDG_CONFIG_HOME counts only when it is not empty, then HOME is used: with HOME "/home/u" the
// result is "/home/u/.config/qp44/pwbmem.ini". With neither set, the path is relative to the
// working directory.
std::string PwbSettings::DefaultPath() {
    const char *config = std::getenv("XDG_CONFIG_HOME");
    std::string base;
    if (config && *config)
        base = config;
    else if (const char *home = std::getenv("HOME"))
        base = std::string(home) + "/.config";
    else
        base = ".config";
    return base + "/qp44/pwbmem.ini";
}

// The fallback is for a missing section or name only; a name stored with an empty value returns
// the empty text.
std::string PwbSettings::GetString(const std::string &section, const std::string &name,
                                   const std::string &fallback) const {
    auto s = sections_.find(section);
    if (s == sections_.end())
        return fallback;
    auto v = s->second.find(name);
    return v == s->second.end() ? fallback : v->second;
}

// Gives the fallback for a missing or empty value and for text that is not a number to its very
// end: "12" gives 12, "12x" gives the fallback.
int PwbSettings::GetInt(const std::string &section, const std::string &name, int fallback) const {
    std::string text = GetString(section, name, "");
    if (text.empty())
        return fallback;
    char *end = nullptr;
    long value = std::strtol(text.c_str(), &end, 10);
    return *end == '\0' ? static_cast<int>(value) : fallback;
}

// Each call rewrites the whole file, even for an unchanged value, so writing several settings in a
// row saves several times.
void PwbSettings::WriteString(const std::string &section, const std::string &name, const std::string &value) {
    sections_[section][name] = value;
    Save();
}

void PwbSettings::WriteInt(const std::string &section, const std::string &name, int value) {
    WriteString(section, name, std::to_string(value));
}

// Changes the list in memory only; the file follows at the next Save.
void PwbSettings::RemoveRecentFile(const std::string &path) { std::erase(recent_, path); }

// Moves the path to the front, without duplicates: adding b to a, b, c gives b, a, c. The argument
// must not refer to an element of the list itself, since the erase would change or destroy it
// before the insert.
void PwbSettings::AddRecentFile(const std::string &path) {
    std::erase(recent_, path);
    recent_.insert(recent_.begin(), path);
    // Removing one entry is enough, because the list was within the limit before and grew by one
    // at most.
    if (recent_.size() > kRecentFiles)
        recent_.pop_back();
    Save();
}

void PwbSettings::Save() {
    std::error_code error;
    // The error is not looked at here: if the folder cannot be made, replacing the file below
    // fails and gives the reason.
    std::filesystem::create_directories(std::filesystem::path(path_).parent_path(), error);
    std::string text;
    for (const auto &[section, values] : sections_) {
        text += '[' + section + "]\n";
        for (const auto &[name, value] : values)
            text += name + '=' + value + '\n';
    }
    // The recent files are kept apart from the other sections, so their heading is written here,
    // and only when there are entries to go under it.
    if (!recent_.empty()) {
        text += '[' + std::string(kSectionRecent) + "]\n";
        for (std::size_t i = 0; i < recent_.size(); ++i)
            text += "File" + std::to_string(i + 1) + '=' + recent_[i] + '\n';
    }
    // Written beside the file and put in its place once whole: a full disk keeps the old settings.
    bool failedBefore = saveFailed_;
    std::string why;
    const ReplaceOutcome outcome = ReplaceFileContents(path_, text, ReplaceRule::kDocument, &why);
    // A successful save clears the flag, so a later failure is told again: fail, fail, success,
    // fail makes two messages.
    saveFailed_ = outcome != ReplaceOutcome::kReplaced;
    // Told once for a run of failed saves (the placement alone is four of them).
    if (saveFailed_ && !failedBefore && onSaveFailed)
        onSaveFailed(path_, why);
}

// ---- The plug-in ----

std::optional<PwbPlugin> LoadPwbPlugin(const std::string &fileName, std::string &why) {
    // Only plain names are loaded, and only from the toolset's own library directories.
    if (fileName.find('/') != std::string::npos) {
        why = "a toolset is named by a plain word";
        return std::nullopt;
    }
    // The full path found here is what gets loaded, so the system's own library search does not
    // come into play.
    std::string path = FindLibrary(fileName);
    if (path.empty()) {
        why = "it is in none of the toolset's library folders ($QP44ROOT/lib, ../lib beside pwbmem)";
        return std::nullopt;
    }
    // RTLD_NOW makes an unresolved function fail here, where it can be reported, rather than at
    // its first call. RTLD_LOCAL keeps the plug-in's symbols from serving libraries loaded later.
    void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        // dlerror may return null and its text lasts only until a later dl call, so it is copied
        // into why at once.
        const char *error = dlerror();
        why = error ? error : "the system cannot load " + path;
        return std::nullopt;
    }
    PwbPlugin plugin;
    plugin.handle = handle;
    // dlsym gives null for a function the library lacks. None of the four is required here; Start
    // insists on this one, and the uses of the others test for null first. The open handle passes
    // to the caller, who has to close it.
    plugin.createReadMapFile = reinterpret_cast<CreateReadMapFileFunction>(dlsym(handle, "CreateReadMapFile"));
    plugin.prepareColumnDisplay =
        reinterpret_cast<PrepareColumnDisplayFunction>(dlsym(handle, "PrepareColumnDisplay"));
    plugin.displaySymbolSize = reinterpret_cast<DisplaySymbolSizeFunction>(dlsym(handle, "DisplaySymbolSize"));
    plugin.loadFitMenu = reinterpret_cast<LoadFitMenuFunction>(dlsym(handle, "LoadFitMenu"));
    return plugin;
}

// ---- The menus ----

void AddSortMenu(MapMenu &menu, const std::vector<SymbolColumn> &columns) {
    // Without columns there is nothing to sort by, and no empty submenu is added.
    if (columns.empty())
        return;
    MapMenuItem sort{"Sort &by", 0, {}};
    // The second condition keeps the ids inside the block reserved for sorting; columns beyond it
    // get no item.
    for (std::size_t i = 0; i < columns.size() && kCommandSortFirst + static_cast<int>(i) <= kCommandSortLast;
         ++i) {
        std::string heading;
        for (char c : columns[i].heading)
            heading += c == '&' ? std::string("&&") : std::string(1, c); // a label's '&' marks its letter
        // The digit after '&' is the item's key: the first nine columns get 1 to 9, the tenth gets
        // 0, and the eleventh starts again at 1. A first column "Size" reads "&1 Size".
        sort.items.push_back({"&" + std::to_string((i + 1) % 10) + " " + heading,
                              kCommandSortFirst + static_cast<int>(i),
                              {}});
    }
    // The submenu goes at the end of the first popup that directly holds the Properties command;
    // if no popup does, the menu stays as it was.
    for (MapMenuItem &popup : menu.items)
        for (const MapMenuItem &item : popup.items)
            if (item.command == kCommandProperties) {
                popup.items.push_back(MapMenuItem{});
                popup.items.push_back(std::move(sort));
                // Returning at once is required: the two push_back calls may move the items this
                // inner loop is walking over.
                return;
            }
}

// ---- PwbmemApplication ----

PwbmemApplication::PwbmemApplication(PwbSettings &settings, PwbLibraryLoader loader, Reporter reporter,
                                     FileChooser chooser)
    : diagram(document, [this](int command) { settings_.WriteInt(kSectionFormat, "Format Menu Checked", command); }),
      frame(MapVariant::Viewer, list, [this](const std::string &message) { report_(message); }), settings_(settings),
      loader_(std::move(loader)), report_(std::move(reporter)), chooser_(std::move(chooser)) {
    // The callback captures this object, while the settings belong to the caller and may live
    // longer; the destructor therefore takes it out again.
    settings_.onSaveFailed = [this](const std::string &path, const std::string &why) {
        report_("Unable to save the settings file " + path + ": " + why);
    };
    // The views in the order the frame makes them: the list, the tree, the diagram.
    document.AddView(&list);
    document.AddView(&tree);
    document.AddView(&diagram);
    // The tree keeps a pointer to the diagram; both are members of this object.
    tree.SetDiagram(&diagram);
}

PwbmemApplication::~PwbmemApplication() {
    // Cleared first, so that a save after this point cannot call into an object being destroyed.
    settings_.onSaveFailed = nullptr;
    // The tree and the plug-in's windows go before the plug-in whose code made them: a window left
    // behind would keep calling a procedure that is no longer there.
    document.SetTree(nullptr);
    CGfxDialog::DestroyAll();
    if (plugin_.handle)
        dlclose(plugin_.handle);
}

bool PwbmemApplication::Start(const std::vector<std::string> &arguments) {
    // Step 2: the command line: "-toolset NAME" and a file to open.
    PwbArguments parsed = ParsePwbArguments(arguments);
    // Stops before anything is loaded or stored, so a mistyped command line leaves the settings
    // alone.
    if (!parsed.error.empty()) {
        report_("pwbmem: " + parsed.error);
        return false;
    }
    // An unreadable settings file is reported but does not stop the start; missing values take
    // their fallbacks.
    if (!settings_.LoadFailure().empty())
        report_("Unable to read the settings file " + settings_.Path() + ": " + settings_.LoadFailure());
    const std::optional<std::string> &givenToolset = parsed.toolset;
    const std::string &file = parsed.file;
    // The command line comes before the stored default, and "qp44" is the last resort. "-toolset
    // abc" leads to the library "abcmem.so".
    toolset = givenToolset ? *givenToolset : settings_.GetString(kSectionDefaults, "Default toolset", "qp44");
    std::string library = toolset + "mem.so";
    std::string why;
    std::optional<PwbPlugin> plugin;
    // The stored default is checked as well as the argument, since either could hold a '/' or
    // other characters that have no place in a library name.
    if (!PlainName(toolset))
        why = "a toolset is named by a plain word (letters, digits and _)";
    else if (loader_)
        plugin = loader_(library, why);
    // A library that cannot read maps is no toolset: it is neither used nor kept as the default.
    if (plugin && !plugin->createReadMapFile) {
        // The handle is still owned by the local plugin, which the destructor does not know about,
        // so it has to be closed here.
        if (plugin->handle)
            dlclose(plugin->handle);
        plugin.reset();
        why = "it has no CreateReadMapFile, so it cannot read map files";
    }
    if (!plugin) {
        report_("Unable to open dynamic library " + library + (why.empty() ? "" : ": " + why));
        return false;
    }
    // From here on the destructor closes the handle.
    plugin_ = *plugin;
    // Step 3.
    if (givenToolset)
        settings_.WriteString(kSectionDefaults, "Default toolset", toolset);
    // Steps 4 and 5: the frame, its columns and the plug-in's menu.
    if (plugin_.prepareColumnDisplay) {
        // Collects the columns in the order the plug-in inserts them; the position it passes is
        // ignored. A null heading becomes empty text, because a std::string cannot be made from
        // null.
        struct Columns : MapColumnSink {
            std::vector<SymbolColumn> columns;
            void InsertColumn(int, const char *heading, bool right, int width) override {
                columns.push_back({heading ? heading : "", right, width});
            }
        } sink;
        plugin_.prepareColumnDisplay(&sink);
        list.SetColumns(std::move(sink.columns));
    }
    if (plugin_.loadFitMenu)
        menu.reset(plugin_.loadFitMenu());
    // This has to follow SetColumns, as the sort items are built from the list's columns.
    if (menu)
        AddSortMenu(*menu, list.Columns());
    running = true;
    // Step 6.
    if (!file.empty())
        OpenMapFile(file);
    // Step 7: the placement, with a right and bottom of 0 taken as 500 and 400.
    placement.left = settings_.GetInt(kSectionPlacement, "Left Placement", 0);
    placement.top = settings_.GetInt(kSectionPlacement, "Top Placement", 0);
    placement.right = settings_.GetInt(kSectionPlacement, "Right Placement", 0);
    placement.bottom = settings_.GetInt(kSectionPlacement, "Bottom Placement", 0);
    // No stored width: the frame opens wide enough to show every column of the symbol list.
    widthToFit = placement.right == 0;
    if (placement.right == 0)
        placement.right = kFirstWidth;
    if (placement.bottom == 0)
        placement.bottom = kFirstHeight;
    // Step 8: the stored display and scale.
    int display = settings_.GetInt(kSectionDisplay, "Display Menu Checked", 0);
    // With no stored choice hiddenRow keeps its initial value.
    if (display)
        ApplyDisplayCommand(display);
    diagram.OnCommand(settings_.GetInt(kSectionFormat, "Format Menu Checked", 0));
    // Step 9.
    shown = true;
    return true;
}

// Opens the map at path, or closes the present one when path is empty: no map is read then, the
// root stays null and the document's tree is set to null. A failed open also replaces the old tree
// with none. fileOpen is only ever set to true here, so callers that close a file clear it
// themselves.
void PwbmemApplication::OpenMapFile(const std::string &path) {
    if (onBusy)
        onBusy(true);
    mapEntry *root = nullptr;
    std::unique_ptr<ReadMapFile> reader;
    if (plugin_.createReadMapFile) {
        reader.reset(plugin_.createReadMapFile());
        if (reader) {
            // The reporter is set before the file is opened, so that it is in place for anything
            // the reader has to say while reading.
            reader->SetReporter(report_);
            if (!path.empty())
                root = reader->OpenMapFile(path.c_str());
        }
    }
    if (root) {
        title = "PWB Memory: " + path;
        fileOpen = true;
    } else {
        if (!path.empty()) {
            // The busy state is lifted while the message is out and put back afterwards, which
            // keeps the on and off calls paired.
            if (onBusy)
                onBusy(false);
            report_(UnableToOpenMessage(path, reader.get()));
            if (onBusy)
                onBusy(true);
        }
        title = "PWB Memory";
    }
    // The new tree must be in place before the views are told to update, since they work from the
    // document.
    document.SetTree(root);
    if (path.empty()) {
        document.UpdateAllViews(nullptr, "", false);
    } else {
        document.UpdateAllViewsNamingNone(nullptr, false);
        // A name refused before its contents were read (a device, a folder, a file gone since or
        // not readable) is not offered again, and leaves the list; a file that could be read stays
        // there even when it held no map, to be opened again once mended.
        std::string why;
        // When a map was read there is no need to probe the file. Otherwise it is opened and
        // closed again only to learn whether it can be read at all.
        int fd = root ? -1 : OpenUserFileDescriptor(path, why);
        if (fd >= 0)
            ::close(fd);
        // The absolute form is used for adding and removing alike, so "a.map" opened in "/w" and
        // "/w/a.map" are one entry, and it still works from another folder.
        if (root || fd >= 0)
            settings_.AddRecentFile(AbsoluteMapPath(path));
        else
            settings_.RemoveRecentFile(AbsoluteMapPath(path));
    }
    if (onBusy)
        onBusy(false);
}

void PwbmemApplication::SavePlacement() {
    settings_.WriteInt(kSectionPlacement, "Left Placement", placement.left);
    settings_.WriteInt(kSectionPlacement, "Top Placement", placement.top);
    settings_.WriteInt(kSectionPlacement, "Right Placement", placement.right);
    settings_.WriteInt(kSectionPlacement, "Bottom Placement", placement.bottom);
}

// hiddenRow names the pane left out: 0 the tree, 1 the diagram, -1 neither. Other numbers change
// nothing, so an unknown stored value has no effect. Storing the choice is left to OnCommand.
void PwbmemApplication::ApplyDisplayCommand(int command) {
    if (command == kCommandOnlyTree)
        hiddenRow = 1;
    else if (command == kCommandOnlyDiagram)
        hiddenRow = 0;
    else if (command == kCommandTreeAndDiagram)
        hiddenRow = -1;
}

// The answer depends on the active view, even if another view has a selection too. For the list it
// is the first selected item only; null means there is nothing to act on.
mapEntry *PwbmemApplication::SelectedEntry() const {
    switch (frame.activeView) {
    case MapActiveView::Tree:
        return tree.SelectedEntry();
    case MapActiveView::Diagram:
        return diagram.SelectedRegionEntry();
    case MapActiveView::List: {
        long first = list.FirstSelected();
        return first < 0 ? nullptr : list.ItemEntry(static_cast<std::size_t>(first));
    }
    default:
        return nullptr;
    }
}

MapSizeList PwbmemApplication::SizeRecords() const {
    MapSizeList records;
    // Each selected item's own entry: symbols may share a name (two static functions of one name in
    // two sources), and each has its own size.
    for (std::size_t index : list.SelectedItems()) {
        mapEntry *entry = list.ItemEntry(index);
        // An item without an entry is still listed, with size 0, so the records match the selected
        // items one for one.
        records.push_back({list.ItemText(index, 0), entry ? entry->GetDimension() : 0});
    }
    return records;
}

bool PwbmemApplication::IsEnabled(int command) const {
    bool level = diagram.HasContent();
    switch (command) {
    case kCommandOpenFile:
        // A file must be closed before another is opened from the menu.
        return !fileOpen;
    case kCommandCloseFile:
        return fileOpen;
    case kCommandExit:
        return true;
    case kCommandProperties:
        return level && SelectedEntry();
    case kCommandSize: {
        long first = list.FirstSelected();
        return level && frame.activeView == MapActiveView::List && first >= 0 &&
               list.ItemEntry(static_cast<std::size_t>(first));
    }
    case kCommandPageUp:
        return level && hiddenRow != 1;
    case kCommandFindNext:
        return !frame.search.editText.empty();
    case kCommandFind:
        return fileOpen;
    case kCommandOnlyTree:
    case kCommandOnlyDiagram:
    case kCommandTreeAndDiagram:
        return true;
    default:
        // The whole block of ids is enabled as soon as one recent file exists; OnCommand checks
        // whether the particular entry is there.
        if (command >= kFirstRecentCommand && command <= kLastRecentCommand)
            return !fileOpen && !settings_.RecentFiles().empty();
        if (command >= 50000 && command <= 50010)
            return false;
        // With three columns, only the first three sort ids are enabled, and only while the list
        // has items.
        if (command >= kCommandSortFirst && command <= kCommandSortLast)
            return list.Count() > 0 &&
                   static_cast<std::size_t>(command - kCommandSortFirst) < list.Columns().size();
        return true;
    }
}

// The reverse of ApplyDisplayCommand, giving the menu item to mark.
int PwbmemApplication::CheckedDisplayCommand() const {
    return hiddenRow == 1 ? kCommandOnlyTree : hiddenRow == 0 ? kCommandOnlyDiagram : kCommandTreeAndDiagram;
}

int PwbmemApplication::CheckedFormatCommand() const {
    switch (diagram.CurrentScale()) {
    case CMemoryView::Linear:
        return kCommandScaleLinear;
    case CMemoryView::Logarithmic:
        return kCommandScaleLogarithmic;
    default:
        return kCommandScaleFixed;
    }
}

bool PwbmemApplication::DiagramMenusEnabled() const { return diagram.HasContent() && hiddenRow != 1; }

void PwbmemApplication::OnListSelectionChanged() {
    long first = list.FirstSelected();
    // Only the first selected item shows its properties, whereas the sizes below cover the whole
    // selection.
    if (first >= 0)
        if (mapEntry *entry = list.ItemEntry(static_cast<std::size_t>(first)))
            entry->DisplayProperties(false);
    // Called even when nothing is selected, with an empty list. The list is allocated for the
    // plug-in and not freed here. The second argument is 0 for a change of selection and 1 for the
    // Size command.
    if (plugin_.displaySymbolSize)
        plugin_.displaySymbolSize(new MapSizeList(SizeRecords()), 0);
}

void PwbmemApplication::OnCommand(int command) {
    if (!IsEnabled(command) && !(command >= 50000 && command <= 50010))
        return;
    switch (command) {
    case kCommandOpenFile:
        // No chooser, or a chooser that returns no path, leaves everything as it was.
        if (chooser_)
            if (std::optional<std::string> path = chooser_())
                OpenMapFile(*path);
        return;
    case kCommandCloseFile:
        OpenMapFile("");
        // Has to be cleared here because OpenMapFile leaves it set; otherwise Open would stay
        // disabled after closing.
        fileOpen = false;
        return;
    case kCommandExit:
        SavePlacement();
        shown = false;
        OpenMapFile("");
        fileOpen = false;
        running = false;
        return;
    case kCommandProperties:
        if (mapEntry *entry = SelectedEntry())
            entry->DisplayProperties(true);
        return;
    case kCommandSize:
        if (IsEnabled(kCommandSize) && plugin_.displaySymbolSize)
            plugin_.displaySymbolSize(new MapSizeList(SizeRecords()), 1);
        return;
    case kCommandPageUp:
        // Sends the root's name as the hint. The null test is needed because views receive the
        // hint as a std::string.
        if (document.Root() && document.Root()->GetName())
            document.UpdateAllViews(nullptr, document.Root()->GetName(), false);
        return;
    case kCommandFindNext:
        frame.Find(false);
        return;
    case kCommandFind:
        frame.OpenFindDialog();
        return;
    case kCommandOnlyTree:
    case kCommandOnlyDiagram:
    case kCommandTreeAndDiagram:
        settings_.WriteInt(kSectionDisplay, "Display Menu Checked", command);
        ApplyDisplayCommand(command);
        return;
    case kCommandScaleFixed:
    case kCommandScaleLinear:
    case kCommandScaleLogarithmic:
    case kCommandZoomIn:
    case kCommandZoomOut:
        // Nothing is stored here: the diagram calls back with a scale command's id, and the
        // function given to it in the constructor writes the setting.
        diagram.OnCommand(command);
        return;
    default:
        break;
    }
    if (command >= kCommandSortFirst && command <= kCommandSortLast) {
        // Sorting all of a map's symbols takes a while.
        if (onBusy)
            onBusy(true);
        // Goes the same way as a click on the column's heading, so menu and heading sort alike.
        list.OnHeaderClick(command - kCommandSortFirst);
        if (onBusy)
            onBusy(false);
        return;
    }
    if (command >= kFirstRecentCommand && command <= kLastRecentCommand) {
        std::size_t index = static_cast<std::size_t>(command - kFirstRecentCommand);
        // With three recent files the fourth id passes IsEnabled but stops here.
        if (index < settings_.RecentFiles().size()) {
            // Copied rather than referred to, because opening the file reorders or shortens the
            // list it comes from.
            std::string path = settings_.RecentFiles()[index];
            OpenMapFile("");
            fileOpen = false;
            OpenMapFile(path);
        }
    }
}

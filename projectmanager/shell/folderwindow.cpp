/*
 * Shows the open projects and their options folders as a tree of root, project rows and folder
 * rows, and runs the commands on the selected row. OptionsFolderCommand creates the window on
 * first use, opens it and has Refresh build the rows from the projects. A selection reaches
 * folderWindowObserver, which sets the enabled commands for that kind of row and rebuilds the
 * popup menu. Saving under a new name and adding a folder hand the project to a file chooser,
 * whose callback does the work later and must first find the project again. Results are announced
 * as state changes of the shell.
 */
#include "projectmanager/shell/folderwindow.h"

#include "platform/kitui/application.h"
#include "platform/kitui/layout.h"
#include "projectmanager/model/macrotable.h"
#include "projectmanager/model/optfolder.h"
#include "projectmanager/model/project.h"
#include "projectmanager/model/projelem.h"
#include "projectmanager/model/shell.h"
#include "projectmanager/model/toolset.h"
#include "projectmanager/model/userfiles.h"
#include "projectmanager/shell/shellwindow.h"
#include "projectmanager/widgets/choosers.h"
#include "projectmanager/widgets/messages.h"

#include <algorithm>
#include <iterator>
#include <unordered_map>

namespace pwb {

namespace {

const kit::Name kTree("Tree");
const kit::Name kSelectFolder("Select folder");
const kit::Name kSaveFolder("Save folder");
const kit::Name kSaveAsFolder("Save as folder");
const kit::Name kCloseFolderWindow("Close folder window");
const kit::Name kAddFolder("Add folder");
const kit::Name kRemoveFolder("Remove folder");
constexpr const char *kRootText = "Options folder";
constexpr const char *kActiveMark = " (active)";

enum StateChanges { kFolderWindowOpened = 11, kFolderWindowClosed = 12, kReloadSettingWindows = 14 };

// The project a chooser was opened for, when it is still one of the open project tree (the user may
// have closed the project while the chooser was open).
project *LiveProject(void *client) {
    project *main = GetShell().CurrentProject();
    if (!main || !client)
        return nullptr;
    // The client pointer is only compared with the projects found by tag, not followed, because it
    // may point to a project that is gone.
    for (kit::Name tag : main->GetProjectTagList())
        if (project *p = main->FindProject(tag); p && p == client)
            return p;
    return nullptr;
}

// Writes the project's options into its active options folder.
int SaveProjectOptions(project &p) {
    toolset *ts = GetShell().ActiveToolset();
    if (!ts)
        return 0;
    return optionsFolder(&p, ts, kitui::ApplicationResources()).Save();
}

// Whether a path names a file of the project's own: its makefile, or a file with the makefile's
// extension.
bool IsProjectFileName(const project &p, const kit::Path &path) {
    projectElement *root = p.Root();
    if (root && root->GetPath() && *root->GetPath() == path)
        return true;
    // The name needs something before the dot and the exact lower-case ending: app.mak matches,
    // while .mak (dot at 0) and app.MAK do not.
    const std::string name = path.LastElement();
    std::size_t dot = name.rfind('.');
    return dot != std::string::npos && dot > 0 && name.substr(dot) == ".mak";
}

// The options folder file of the open project tree that the path names, if any.
std::optional<std::string> ListedFolder(const kit::Path &path) {
    project *main = GetShell().CurrentProject();
    if (!main)
        return std::nullopt;
    // The comparison is by exact text, which is why both callers make the chosen path absolute
    // first.
    const std::string text = path.ToString();
    for (kit::Name listed : main->GetOptionsFolderFileList())
        if (listed.Text() == text)
            return listed.Text();
    return std::nullopt;
}

// Keeps the shell blocked for the life of a local variable, so that each early return of the
// chooser callbacks unblocks it again.
struct blockedMain {
    blockedMain() { GetShell().Block(); }
    ~blockedMain() { GetShell().Unblock(); }
};

} // namespace

// ---- folderWindowItem

void folderWindowItem::SetFolder(kit::Name folder, project *owner) {
    // Fills a row afresh and sets its label. It has to run before SetActive, which appends its
    // mark to the label it finds; a later SetFolder would overwrite the marked label while active_
    // stayed set. Only the root passes no owner, and so has no absolute path.
    folder_ = folder;
    project_ = owner;
    absolutePath_.reset();
    if (!owner) {
        SetData(folder.Text());
        return;
    }
    kit::Path absolute = owner->GetAbsolutePath(kit::Path(folder.Text()));
    absolutePath_ = absolute;
    // The path mode picks the label. For opt/debug.opt of a project in /work/app, mode 0 shows
    // /work/app/opt/debug.opt, mode 1 opt/debug.opt and mode 2 debug.opt. The stored folder name
    // and absolute path are the same in all modes.
    switch (project::GetPathMode()) {
    case 0:
        SetData(absolute.ToString());
        break;
    case 1: {
        // A folder outside the project's directory has no relative path: its absolute one is shown.
        std::optional<kit::Path> relative;
        SetData(owner->MakeRelativePath(absolute, relative) && relative ? relative->ToString() : absolute.ToString());
        break;
    }
    case 2:
        SetData(absolute.LastElement());
        break;
    default:
        SetData(std::string());
        break;
    }
}

void folderWindowItem::SetActive(int active) {
    // Acts only on a change of state, so a second call with the same value cannot add the mark
    // twice. The plain label is kept to be put back when the mark goes.
    if (active && !active_) {
        savedLabel_ = GetData();
        SetData(savedLabel_ + kActiveMark);
    } else if (!active && active_) {
        SetData(savedLabel_);
        savedLabel_.clear();
    }
    active_ = active ? 1 : 0;
}

// ---- folderWindowView

void folderWindowView::RegisterKind() { kitui::KindRegistry::Register<folderWindowView>("folderWindowView"); }

void folderWindowView::LoadInit(const kit::ResDict &entry, kitui::LoadContext &context) {
    pwbTreeView::LoadInit(entry, context);
    const kit::ResDict *resources = kitui::ApplicationResources();
    const kit::ResDict *images = resources ? resources->FindDict("Folder images") : nullptr;
    // Without these images both stay unset and GetItemImage falls back to the base class.
    if (!images)
        return;
    activeImage_ = kitui::Image::Find(*images, "activeImage");
    projectImage_ = kitui::Image::Find(*images, "projectImage");
}

const kitui::Image *folderWindowView::GetItemImage(htreeItem *item) {
    // The kind of row decides first, then the active mark; inactive folders, the root and rows
    // whose image is not loaded get the base class's image.
    if (item && item->GetNodeType() == htreeItem::kBranchNode && projectImage_)
        return &*projectImage_;
    if (folderWindowItem *f = folderWindowItem::CastDown(item); f && f->IsActive() && activeImage_)
        return &*activeImage_;
    return pwbTreeView::GetItemImage(item);
}

// ---- folderWindowObserver

void folderWindowObserver::SelectItem(const kitui::CellWord &value) {
    auto *item = folderWindowItem::CastDown(kitui::CellPointer<htreeItem>(value));
    // No item, or the root row, counts as no folder, which disables the folder commands.
    int kind = folderWindow::kNoFolder;
    if (item && item->GetNodeType() == htreeItem::kBranchNode)
        kind = folderWindow::kProject;
    else if (item && item->GetNodeType() == htreeItem::kLeafNode)
        kind = item->IsActive() ? folderWindow::kActiveFolder : folderWindow::kInactiveFolder;
    // The order matters. SelectCommandStates switches "Save folder" off, so it can be enabled only
    // afterwards, and the popup menu copies just the enabled entries, so it is built last.
    window_->SelectCommandStates(kind);
    if (kind == folderWindow::kActiveFolder && item->Project() && item->Project()->optionsFolderChanged)
        window_->SetCommandState(kSaveFolder, true);
    if (folderWindowView *view = window_->TreeView())
        view->SetContextMenu(window_->BuildPopupMenu());
}

// ---- folderWindow

const menuWindow::TipPair folderWindow::kMenuTips[6] = {
    {"Select folder", "Open the selected folder"},
    {"Save folder", "Save current options in the selected folder"},
    {"Save as folder", "Save current options in a different folder"},
    {"Close folder window", "Close this window"},
    {"Add folder", "Add a folder to the list on select it"},
    {"Remove folder", "Remove selected folder from list"},
};

folderWindow::folderWindow() {
    auto states = [](bool select, bool saveAs, bool add, bool remove) {
        return kitui::CommandStates{
            {kSelectFolder, select}, {kSaveAsFolder, saveAs}, {kAddFolder, add}, {kRemoveFolder, remove}};
    };
    // The arguments stand for select, save as, add and remove. An inactive folder can be selected
    // or removed but not saved under a new name; for the active one it is the other way round.
    // "Save folder" is left out because it also depends on unsaved changes and has a state set of
    // its own.
    inactiveFolderStates_ = states(true, false, true, true);
    activeFolderStates_ = states(false, true, true, false);
    projectStates_ = states(false, false, true, false);
    noFolderStates_ = states(false, false, false, false);
}

folderWindow::~folderWindow() {
    // The observer and the view leave before the model and its items go.
    if (treeView_) {
        if (observer_) {
            // Uninstalled before it is deleted, so the list does not keep a pointer to a dead
            // observer.
            treeView_->GetList()->UninstallObserver(observer_);
            delete observer_;
        }
        treeView_->SetModel(nullptr);
    }
    rootItem_ = nullptr;
    treeModel_.reset();
}

void folderWindow::LoadInit(const kit::ResDict &layout) {
    folderWindowView::RegisterKind();
    // Registered before the base class loads the layout, so that the "Tree" entry becomes a
    // folderWindowView. With another class the cast below would give null, and the window would
    // have no tree to fill.
    if (!subLoads_.count(kTree))
        RegisterSubLoad(kTree, std::make_unique<folderWindowView>());
    menuWindow::LoadInit(layout);
    treeView_ = folderWindowView::CastDown(FindItem(kTree));
    // Needs treeView_ to be set already, since the observer is installed on its list.
    SetUpCommands();
    treeModel_ = std::make_unique<htreeModel>();
    if (treeView_)
        treeView_->SetModel(treeModel_.get());
    rootItem_ = nullptr;
    isOpen_ = false;
}

void folderWindow::SetUpCommands() {
    // The handlers return true even when the selection gives them nothing to do.
    Space().AddFunctions({
        {kSelectFolder, [this](kitui::Attributes &) { return SelectFolder(); }},
        {kSaveFolder, [this](kitui::Attributes &) { return SaveFolder(); }},
        {kSaveAsFolder, [this](kitui::Attributes &) { return SaveFolderAs(); }},
        {kCloseFolderWindow, [this](kitui::Attributes &) { return CloseFolderWindow(); }},
        {kAddFolder, [this](kitui::Attributes &) { return AddFolder(); }},
        {kRemoveFolder, [this](kitui::Attributes &) { return RemoveFolder(); }},
    });
    installedKind_ = kNoFolder;
    // The indices are kept so that later selections replace or change these two sets in place
    // instead of adding more.
    statesIndex_ = Space().AddStates(noFolderStates_);
    saveStatesIndex_ = Space().AddStates({{kSaveFolder, false}});
    SetMenuTips(kMenuTips, static_cast<int>(std::size(kMenuTips)));
    if (treeView_ && !observer_) {
        observer_ = new folderWindowObserver(this, treeView_);
        treeView_->GetList()->InstallObserver(observer_);
    }
}

void folderWindow::Open() {
    // Refresh does nothing until this flag is set, so the window has to be opened before it is
    // filled.
    isOpen_ = true;
    menuWindow::Open();
    GetShell().PostStateChange(kFolderWindowOpened);
}

void folderWindow::OnClosed() {
    isOpen_ = false;
    GetShell().PostStateChange(kFolderWindowClosed);
    if (!rootItem_ || !treeModel_)
        return;
    // Folders go before their project, and the root stays. The next Refresh therefore finds a root
    // to record but no project rows, and treats the new ones as expanded.
    while (htreeItem *projectItem = rootItem_->GetFirstChild()) {
        while (htreeItem *folder = projectItem->GetFirstChild())
            treeModel_->RemoveItem(folder);
        treeModel_->RemoveItem(projectItem);
    }
}

// Rebuilds the whole tree instead of updating rows. Expansion, selected row and update mode are
// noted first and put back at the end, because all the items are replaced by new ones.
void folderWindow::Refresh(project *main) {
    if (!isOpen_ || !treeView_ || !treeModel_)
        return;
    htreeList *list = treeView_->TreeList();
    const int mode = treeView_->UpdateMode();
    // Display updates are held while rows go and come; the mode found here is restored at the end.
    treeView_->SetUpdateMode(kitui::ListView::kUpdateHeld);
    const kitui::Cell selected = list->GetSelectedCell();
    const int selectedRow = selected.IsNone() ? -1 : selected.row;
    // Without a project the list is empty, so main is not followed in the loop below and only the
    // root row is made.
    const std::vector<kit::Name> tags = main ? main->GetProjectTagList() : std::vector<kit::Name>();

    // Which of the root and the project rows were expanded (1) or collapsed (2), by their text.
    std::optional<std::unordered_map<kit::Name, int>> expansion;
    // On the first fill there is no root, expansion stays unset and the whole tree is expanded
    // further down.
    if (rootItem_) {
        expansion.emplace();
        auto record = [&](htreeItem *item) {
            // Keyed by folder name, which for a project row is its tag, because the item pointers
            // do not outlast the rebuild.
            if (auto *f = folderWindowItem::CastDown(item))
                (*expansion)[f->Folder()] = treeView_->IsExpanded(item, nullptr) ? 1 : 2;
        };
        record(rootItem_);
        for (htreeItem *c = rootItem_->GetFirstChild(); c; c = c->GetNextSibling())
            record(c);
        folderWindowItem *old = rootItem_;
        rootItem_ = nullptr;
        treeModel_->RemoveItem(old);
    }

    auto *root = new folderWindowItem;
    root->SetFolder(kit::Name(kRootText), nullptr);
    root->SetNodeType(htreeItem::kRootNode);
    treeModel_->InsertItem(nullptr, InsertPosition::Root(), root);
    rootItem_ = root;
    htreeItem *previousProject = nullptr;
    for (kit::Name tag : tags) {
        project *p = main->FindProject(tag);
        if (!p)
            continue;
        auto *projectItem = new folderWindowItem;
        projectItem->SetFolder(tag, p);
        projectItem->SetNodeType(htreeItem::kBranchNode);
        treeModel_->InsertItem(root, previousProject ? InsertPosition::After(previousProject) : InsertPosition::First(),
                               projectItem);
        // Each row goes in after the one before it, which keeps the order of the project's tag
        // list; the folders below do the same with their own marker.
        previousProject = projectItem;
        const std::optional<kit::Path> &active = p->GetOptionsFolder();
        const kit::Name activeText = active ? kit::Name(active->ToString()) : kit::Name();
        htreeItem *previousFolder = nullptr;
        for (kit::Name folder : p->OptionsFolderNames()) {
            auto *folderItem = new folderWindowItem;
            folderItem->SetFolder(folder, p);
            folderItem->SetNodeType(htreeItem::kLeafNode);
            // The active folder is found by comparing its path text with the listed name. A
            // project without an active folder marks none.
            if (active && folder == activeText)
                folderItem->SetActive(1);
            treeModel_->InsertItem(projectItem,
                                   previousFolder ? InsertPosition::After(previousFolder) : InsertPosition::First(),
                                   folderItem);
            previousFolder = folderItem;
        }
    }

    if (!expansion) {
        treeView_->ExpandAll();
    } else {
        auto wasExpanded = [&](htreeItem *item) {
            // A row that was not recorded, such as a project added since the last Refresh, counts
            // as expanded.
            auto it = expansion->find(folderWindowItem::CastDown(item)->Folder());
            return it == expansion->end() || it->second == 1;
        };
        // A collapsed root leaves every project row collapsed.
        if (wasExpanded(root)) {
            treeView_->Expand(root);
            for (htreeItem *c = root->GetFirstChild(); c; c = c->GetNextSibling())
                if (wasExpanded(c))
                    treeView_->Expand(c);
        }
    }

    // With row 5 of rows 0 to 5 selected and one row gone, min(5, 4) selects row 4. If nothing was
    // selected before, row 0 is taken. A selection that the list still has is left alone.
    if (!list->HasSelection() && list->RowCount() > 0) {
        // The row that took the selected one's place, or the one above when the last row went.
        int row = selectedRow >= 0 ? std::min(selectedRow, list->RowCount() - 1) : 0;
        list->SelectCell({row, 0});
    }
    if (list->HasSelection())
        treeView_->ScrollToCell(list->GetSelectedCell());
    treeView_->SetUpdateMode(mode);
}

folderWindowItem *folderWindow::GetSelectedItem() const {
    return treeView_ ? folderWindowItem::CastDown(treeView_->GetSelectedItem()) : nullptr;
}

void folderWindow::SelectCommandStates(int kind) {
    // Kinds other than these three, including kNoFolder, get the set with everything disabled.
    const kitui::CommandStates *states = kind == kProject           ? &projectStates_
                                         : kind == kInactiveFolder ? &inactiveFolderStates_
                                         : kind == kActiveFolder   ? &activeFolderStates_
                                                                   : &noFolderStates_;
    if (statesIndex_ >= 0)
        Space().ReplaceStates(statesIndex_, *states);
    installedKind_ = kind;
    SetCommandState(kSaveFolder, false);
}

void folderWindow::SetCommandState(kit::Name command, bool enabled) {
    if (saveStatesIndex_ >= 0)
        Space().ChangeStates(saveStatesIndex_, [&](kitui::CommandStates &states) { states[command] = enabled; });
}

std::unique_ptr<kitui::Menu> folderWindow::BuildPopupMenu() {
    // Takes the leading entries of the File and Edit menus, each up to its first separator, so
    // entries placed after a separator do not appear in the popup.
    auto popup = std::make_unique<kitui::Menu>();
    kitui::MenuBar *bar = GetMenuBar();
    for (const char *name : {"File", "Edit"}) {
        kitui::Menu *menu = bar ? bar->FindMenu(kit::Name(name)) : nullptr;
        for (int i = 0; menu && i < menu->EntryCount(); ++i) {
            kitui::MenuEntry *entry = menu->EntryAt(i);
            if (entry->IsSeparator())
                break;
            // The state has to be brought up to date first, as IsEnabled decides whether the entry
            // is copied.
            entry->UpdateCommandState(this);
            if (entry->IsEnabled())
                entry->CopyInto(*popup);
        }
    }
    if (popup->EntryCount() == 0)
        return nullptr;
    return popup;
}

bool folderWindow::SaveChangedOptions(project &p) {
    if (!p.optionsFolderChanged)
        return true;
    // Answer 1 saves and goes on, answer 0 goes on without saving, and any other answer returns
    // false so that the caller stops.
    int answer = GetShell().Display(5, 3, {});
    if (answer == 1)
        SaveProjectOptions(p);
    return answer == 1 || answer == 0;
}

bool folderWindow::SelectFolder() {
    folderWindowItem *item = GetSelectedItem();
    if (!item || item->GetNodeType() != htreeItem::kLeafNode || !item->Project() || !item->AbsolutePath())
        return true;
    // The project and a copy of the path are taken from the item first, because a Refresh during
    // the steps below would replace the item.
    project &p = *item->Project();
    const kit::Path path = *item->AbsolutePath();
    if (SaveChangedOptions(p))
        OpenOptionsFolder(p, path);
    return true;
}

bool folderWindow::SaveFolder() {
    if (folderWindowItem *item = GetSelectedItem(); item && item->Project())
        SaveProjectOptions(*item->Project());
    return true;
}

bool folderWindow::SaveFolderAs() {
    folderWindowItem *item = GetSelectedItem();
    pwbfilechsr *chooser = general::GetFileChooser();
    if (!item || !item->Project() || !chooser)
        return true;
    // The chooser's callback gets no item, only this pointer, and checks it with LiveProject
    // before use.
    chooser->client = item->Project();
    chooser->OpenWith(kitui::FileChooser::kSave, 1, kitui::FileChooser::kDirectoryMustExist, "Options",
                      [](pwbfilechsr &c, const kit::Path &path) { return ApplySaveOptionsFolderAs(c, path) != 0; },
                      "Save options folder as", nullptr);
    return true;
}

bool folderWindow::CloseFolderWindow() {
    Close();
    return true;
}

bool folderWindow::AddFolder() {
    folderWindowItem *item = GetSelectedItem();
    pwbfilechsr *chooser = general::GetFileChooser();
    if (!item || !item->Project() || !chooser)
        return true;
    // Asked before the chooser opens, because the chosen folder's options replace the current ones
    // and ApplyOpenOptionsFolder does not ask again.
    if (!SaveChangedOptions(*item->Project()))
        return true;
    chooser->client = item->Project();
    chooser->OpenWith(kitui::FileChooser::kOpen, 1, 0, "Options",
                      [](pwbfilechsr &c, const kit::Path &path) { return ApplyOpenOptionsFolder(c, path) != 0; },
                      "Open options folder", nullptr);
    return true;
}

bool folderWindow::RemoveFolder() {
    folderWindowItem *item = GetSelectedItem();
    // The active folder stays listed: the project's options are read from and written to it.
    if (!item || item->GetNodeType() != htreeItem::kLeafNode || item->IsActive() || !item->Project())
        return true;
    project &p = *item->Project();
    p.RemoveOptionsFolder(item->Folder());
    p.SetModified(0);
    // The row is not removed from the tree here; the change is only announced.
    GetShell().PostStateChange(kProjectStatesChanged);
    return true;
}

// ---- reading and writing options folders

int OpenOptionsFolder(project &p, const kit::Path &path) {
    Shell &shell = GetShell();
    toolset *ts = shell.ActiveToolset();
    if (!ts)
        return 0;
    const kit::Name tag = p.Tag();
    // The macro table is made again for the folder; a folder that cannot be read leaves the project
    // the macros it had.
    std::optional<macroTable> kept;
    // A copy is needed because the table itself is removed two steps below.
    if (macroTable *table = ts->GetMacroTable(tag))
        kept = *table;
    ts->RemoveMacroTable(tag);
    ts->CreateMacroTable(tag);
    int result = optionsFolder(&p, ts, kitui::ApplicationResources()).Load(path, 1, 0);
    // Results 0, 2 and 4 count as loaded. For others the macros are put back: a project that had a
    // table gets its copy in the new one, and a project that had none loses the new table again.
    if (result != 0 && result != 2 && result != 4) {
        if (kept) {
            if (macroTable *table = ts->GetMacroTable(tag))
                *table = *kept;
        } else {
            ts->RemoveMacroTable(tag);
        }
        return 0;
    }
    // Reached only after a successful load, so a failed one does not make the path the active
    // folder.
    p.SetOptionsFolder(path, 1);
    // Results 2 and 4 are accepted too, but only 0 reports the folder as matching its file.
    if (result == 0)
        shell.PostStateChange(kOptionsFolderSaved, kit::Name(), kit::Name(), tag);
    shell.PostStateChange(kProjectStatesChanged);
    shell.PostStateChange(kReloadSettingWindows);
    return 1;
}

int ApplySaveOptionsFolderAs(pwbfilechsr &chooser, const kit::Path &chosen) {
    Shell &shell = GetShell();
    // Made absolute before the checks, which compare it with other paths as text.
    const kit::Path path = chosen.IsAbsolute() ? chosen : chosen.Absolute();
    project *p = LiveProject(chooser.client);
    toolset *ts = shell.ActiveToolset();
    if (!p || !ts)
        return 0;
    // Keeps the options from being written over the project's makefile or another file ending in
    // .mak.
    if (IsProjectFileName(*p, path)) {
        shell.Display(1, 8, {});
        return 0;
    }
    // A file already in use as an options folder in the open tree, by this project or another, is
    // refused.
    if (std::optional<std::string> listed = ListedFolder(path)) {
        shell.Display(3, 82, {*listed});
        return 0;
    }
    const kit::Path directory = path.Parent();
    const std::string name = path.LastElement();
    // Comes before the question about an existing file, so the user is not asked about a path that
    // cannot be written.
    if (!CheckWritableUserFile(path))
        return 0;
    if (IsInDirectory(&directory, &name) && shell.Display(4, 34, {path.ToString()}) == 0)
        return 0;
    // Blocks only from here on, after the messages and the question above; the destructor unblocks
    // on each return.
    blockedMain blocked;
    if (!optionsFolder(p, ts, kitui::ApplicationResources()).Write(path))
        return 0;
    // Must be worked out before SetOptionsFolder: the default build directory depends on the
    // active folder, so afterwards the old directory would be compared with the new folder's
    // default. Without a project directory the current one is used.
    const kit::Path projectDirectory = p->GetDirectory() ? *p->GetDirectory() : kit::CurrentDirectory();
    const bool defaultBuild =
        ts->IsDefaultBuildDirectory(projectDirectory, p->Tag(), p->MakeDefaultBuildDirectory()) != 0;
    p->SetOptionsFolder(path, 1);
    // A default build directory follows the new folder's name.
    if (defaultBuild)
        p->SetBuildDirectory(nullptr);
    shell.PostStateChange(kOptionsFolderSaved, kit::Name(), kit::Name(), p->Tag());
    shell.RefreshFolderWindow(shell.CurrentProject());
    return 1;
}

int ApplyOpenOptionsFolder(pwbfilechsr &chooser, const kit::Path &chosen) {
    Shell &shell = GetShell();
    const kit::Path path = chosen.IsAbsolute() ? chosen : chosen.Absolute();
    // Covers the message and the loading alike, up to the return.
    blockedMain blocked;
    if (std::optional<std::string> listed = ListedFolder(path)) {
        shell.Display(3, 82, {*listed});
        return 0;
    }
    // If the project was closed while the chooser was open, nothing is loaded and 0 is returned
    // without a message.
    project *p = LiveProject(chooser.client);
    return p ? OpenOptionsFolder(*p, path) : 0;
}

// ---- the application's window

folderWindowCommands::~folderWindowCommands() {
    if (window_) {
        // Unregistered while it still exists, so the application does not keep a pointer to a
        // destroyed window.
        app_.UnregisterWindow(window_.get());
        window_.reset();
    }
}

bool folderWindowCommands::OptionsFolderCommand() {
    // The window is made once and kept after closing, so later calls only open or raise it. Moving
    // the unique_ptr does not move the window, so the pointer registered here stays good.
    if (!window_) {
        auto window = std::make_unique<folderWindow>();
        window->Load(kitui::FindLayout(app_.Kit().Resources(), "Folder window"), "Folder window");
        window->SetLeader(app_.MainWindow());
        app_.RegisterWindow(window.get());
        window_ = std::move(window);
    }
    if (!window_->IsShown()) {
        // Opened first because Refresh returns at once while the window is closed.
        window_->Open();
        window_->Refresh(app_.Project());
    } else {
        window_->Raise();
    }
    return true;
}

bool folderWindowCommands::OpenFolderWindowCommand() {
    // Only brings a shown window to the front; it returns false instead of creating or opening
    // one.
    if (!window_ || !window_->IsShown())
        return false;
    if (window_->IsIconified())
        window_->Uniconify();
    else
        window_->Raise();
    return true;
}

std::unique_ptr<folderWindowCommands> InstallFolderWindow(pwbApplication &app) {
    auto commands = std::make_unique<folderWindowCommands>(app);
    // The bound commands keep this plain pointer, so the caller must hold the returned object for
    // as long as the commands can run.
    folderWindowCommands *raw = commands.get();
    if (pwbshellWindow *main = app.Main()) {
        main->BindCommand("Options folder", [raw](kitui::Attributes &) { return raw->OptionsFolderCommand(); });
        main->BindCommand("OpenFolderWindow", [raw](kitui::Attributes &) { return raw->OpenFolderWindowCommand(); });
    }
    return commands;
}

} // namespace pwb

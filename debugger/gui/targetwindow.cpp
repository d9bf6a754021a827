/*
 * Runs the window from which targets are connected and address spaces are managed, with a list of
 * spaces, a pane of details and a list of targets. Toolkit callbacks carry a window id, which is
 * looked up again on each call before a method runs. Picking a row stores the choice in `space` or
 * `selectedTarget`; the menu entries are enabled from these two, and the commands act on them.
 * Commands go to the engine as text through `cmdManager`, and those that change its state then
 * refresh the other windows too. `Update` rereads both lists and tries to keep both choices. Core
 * dumps and run-time identification are free functions that take the window or its id.
 */
#include "debugger/gui/targetwindow.h"

#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "debugger/engine/textformat.h"
#include "debugger/gui/cmdmanager.h"
#include "debugger/gui/guiexceptions.h"
#include "debugger/gui/guitext.h"
#include "support/base/exceptions.h"
#include "support/base/numbers.h"
#include "support/base/searchpath.h"
#include "support/base/stringops.h"
#include "support/base/trace.h"
#include "support/base/userfile.h"

namespace {

bool Tracing() { return (traceFlags & kTraceWindows) != 0; }

// The target window of the callback's window id, or none.
TargetWindow *Find(int windowId) {
    // An id that no longer names a target window, or a manager of another type, ends as null
    // through the `dynamic_cast`s, and the callbacks then do nothing.
    ManagerRegistry *managers = Managers();
    if (!managers)
        return nullptr;
    auto *manager = dynamic_cast<TargetManager *>(managers->Get(kKindTarget));
    if (!manager)
        return nullptr;
    return dynamic_cast<TargetWindow *>(manager->GetWindow(windowId));
}

// The method is a template argument, so each instantiation is a plain function with the menu
// callback's signature and can stand directly in the tables below.
template <void (TargetWindow::*Operation)()> void MenuEntry(int windowId, int, std::intptr_t) {
    if (TargetWindow *window = Find(windowId))
        (window->*Operation)();
}

void ShowLoadCoreDialog(int windowId, int, std::intptr_t) {
    if (TargetWindow *window = Find(windowId))
        window->loadCoreDialog->Display();
}

// Needs a selected space, as the run-time query is made in this window's context; with none the
// entry does nothing.
void IdentifyEntry(int windowId, int, std::intptr_t) {
    if (TargetWindow *window = Find(windowId); window && window->space.id != -1)
        IdentifyRuntime(window);
}

void SaveAsDefaultEntry(int windowId, int, std::intptr_t) {
    if (TargetWindow *window = Find(windowId))
        window->SaveAsDefault();
}

void CloseBox(int windowId, int, int) {
    if (TargetWindow *window = Find(windowId))
        window->CloseFromMenu();
}

void SpacePicked(int windowId, int, GwListSelection *selection) {
    if (TargetWindow *window = Find(windowId))
        window->SpaceSelected(selection);
}

void TargetPicked(int windowId, int, GwListSelection *selection) {
    if (TargetWindow *window = Find(windowId))
        window->TargetSelected(selection);
}

void DeleteKey(int windowId, int, int) {
    if (TargetWindow *window = Find(windowId))
        window->DeleteSpace();
}

void ContextClick(int windowId, int, int x, int y, int) {
    if (TargetWindow *window = Find(windowId))
        window->PopupMenu(x, y);
}

// The dialog's client data is the `this` pointer given in `Create`. The callback owns the path: it
// is freed on acceptance and on cancel alike, and only after `LoadCore` is done with it.
// `LoadCore` runs in a guarded region, so an exception there does not skip the `free`.
int LoadCoreChosen(std::intptr_t clientData, int result, void *value, int) {
    char *path = static_cast<char *>(value);
    auto *window = reinterpret_cast<TargetWindow *>(clientData);
    if (result == kGwAccepted && window && path)
        window->LoadCore(path);
    std::free(path);
    return 0;
}

constexpr GwMenuDesc kSeparator = {1, nullptr, ' ', kGwMenuSeparator, nullptr, 0, nullptr};
// Ends each menu table; the arrays carry no count, so a table needs it as its last element.
constexpr GwMenuDesc kEnd = {0, nullptr, 0, 0, nullptr, 0, nullptr};

const GwMenuDesc kFileMenu[] = {
    {10000, "Load Core...", 'L', kGwMenuPush, ShowLoadCoreDialog, 0, "Load core file and go into core dump debug"},
    kSeparator,
    {10002, "Close", 'C', kGwMenuPush, MenuEntry<&TargetWindow::CloseFromMenu>, 0, "Close this window"},
    kEnd,
};
// The ids are repeated as plain numbers in `UpdateMenus` and `PopupMenu`, which enable and query
// entries by them. Renumbering an entry here means changing it there as well.
const GwMenuDesc kCommandMenu[] = {
    {10003, "Connect", 'C', kGwMenuPush, MenuEntry<&TargetWindow::Connect>, 0, "Connect to selected target"},
    {10004, "Disconnect", 'D', kGwMenuPush, MenuEntry<&TargetWindow::Disconnect>, 0,
     "Disconnect target from selected Address Space"},
    {10005, "Delete", 'e', kGwMenuPush, MenuEntry<&TargetWindow::DeleteSpace>, 0,
     "Delete selected Address Space & associated data"},
    kSeparator,
    {10012, "Copy...", 'p', kGwMenuPush, MenuEntry<&TargetWindow::CopySpace>, 0,
     "Copy selected space into another space"},
    {10013, "Compare...", 'o', kGwMenuPush, MenuEntry<&TargetWindow::CompareSpace>, 0,
     "Compare selected space with another space"},
    kSeparator,
    {10011, "Identify runtime...", 'I', kGwMenuPush, IdentifyEntry, 0, "Identify runtime system"},
    kEnd,
};
const GwMenuDesc kWindowsMenu[] = {
    {10001, "Code...", 'C', kGwMenuPush, MenuEntry<&TargetWindow::OpenCodeWindow>, 0,
     "Open a Code window with for the selected Space"},
    kEnd,
};
const GwMenuDesc kPreferencesMenu[] = {
    {10010, "Save as Default", 'D', kGwMenuPush, SaveAsDefaultEntry, 0,
     "Save window settings as default for target window"},
    kEnd,
};
const GwMenuBarDesc kMenuBar[] = {
    {"File", 'F', kFileMenu, "Close this window"},
    {"Command", 'C', kCommandMenu, "Target control commands"},
    {"Windows", 'W', kWindowsMenu, "Display windows"},
    {"Preferences", 'P', kPreferencesMenu, "Amend and save window preferences"},
    {nullptr, 0, nullptr, nullptr},
};

// The popup entries run the same operations as their menu bar counterparts but have ids of their
// own. Whether one is offered is decided by the counterpart's id, such as 10003 for this one.
const GwMenuDesc kPopupConnect = {10007, "Connect", ' ', kGwMenuPush, MenuEntry<&TargetWindow::Connect>, 0,
                                  "Connect to selected target"};
const GwMenuDesc kPopupDisconnect = {10008, "Disconnect", ' ', kGwMenuPush, MenuEntry<&TargetWindow::Disconnect>,
                                     0, "Disconnect target from selected Address Space"};
const GwMenuDesc kPopupDelete = {10009, "Delete", ' ', kGwMenuPush, MenuEntry<&TargetWindow::DeleteSpace>, 0,
                                 "Delete selected Address Space & associated data"};
const GwMenuDesc kPopupCode = {10006, "Code...", ' ', kGwMenuPush, MenuEntry<&TargetWindow::OpenCodeWindow>, 0,
                               "Open a Code window with for the selected Space"};

void AddSearchDir(const std::string &directory) {
    if (Routines().addSearchDirectory)
        Routines().addSearchDirectory(directory.c_str());
}
// Without the engine routine the answer is -1, the value used throughout for "no space".
int ContextSpace() { return Routines().getContextSpace ? Routines().getContextSpace() : -1; }
void SelectSpace(int id) {
    if (Routines().setContextSpace)
        Routines().setContextSpace(id);
}

// A code window on the space, through the code manager.
void OpenCodeWindowOn(int spaceId) {
    WindowOptions settings;
    settings.space = spaceId;
    Managers()->Code().OpenWindow(settings);
}

} // namespace

// ---- TargetEntry

int TargetEntry::Parse(const char *line) {
    // Both fields are emptied first, so a line that is refused leaves no remains of an earlier
    // one. "target sim Simulator\n" gives the name "sim" and the description "Simulator"; a line
    // whose first word is not "target", or that has no second word, returns 0.
    name.reset();
    description.reset();
    if (!line)
        return 0;
    std::string_view rest = guitext::SkipBlanks(line);
    if (guitext::NextWord(rest) != "target")
        return 0;
    std::string_view word = guitext::NextWord(rest);
    if (word.empty())
        return 0;
    name = std::string(word);
    rest = guitext::SkipBlanks(rest);
    // The description ends at the first newline; without one, `find` gives `npos` and `substr`
    // keeps the whole rest.
    rest = rest.substr(0, rest.find('\n'));
    // A target without a description gets a single blank, so the entry still counts as complete
    // for `FormatLine`.
    description = rest.empty() ? std::string(" ") : std::string(rest);
    return 1;
}

std::optional<std::string> TargetEntry::FormatLine() const {
    if (!name || !description)
        return std::nullopt;
    // The name is padded to 12 columns so that the descriptions line up; a longer name is not cut,
    // it pushes its description to the right. The row can be read back by `Parse` once "target "
    // is put before it, which `TargetSelected` relies on.
    return FormatText(" %-12s %s", name->c_str(), description->c_str());
}

// Returns the id of the space the engine reports as the command's result, or -1. Both a request
// that returns 0 and an exception give -1, but the message here is shown for the exception only.
int TargetEntry::Connect(int windowId) {
    int spaceId = -1;
    if (GuardedRegion([&] {
            CommandOutput output;
            if (cmdManager.Request(windowId, "connect " + QuoteCommandWord(name.value_or("")), output, 1))
                spaceId = output.result;
        }) != 0) {
        gwErrorReporter.Message(windowId, "%s",
                                cmdManager.lastErrorText ? cmdManager.lastErrorText->c_str() : "");
        return -1;
    }
    return spaceId;
}

// ---- TargetManager

TargetManager::TargetManager() : KindManager(kKindTarget) {
    defaults.width = 450;
    defaults.height = 400;
}

void TargetManager::CreateWindow() {
    auto *made = new TargetWindow;
    made->Create();
    window = made;
    Adopt(made);
}

// There is one target window, so opening it again shows or raises the existing one. The defaults
// are merged into the caller's settings before use, and the window's id is handed back in them.
void TargetManager::OpenWindow(WindowOptions &settings) {
    if (!window)
        return;
    GetDefaults(settings);
    if (!window->visible)
        window->Initialise(settings);
    else
        window->BringForward();
    settings.id = window->id;
}

// ---- TargetWindow

TargetWindow::TargetWindow() = default;
TargetWindow::~TargetWindow() = default;

int TargetWindow::Create() {
    static GwWindowDesc desc[2] = {
        {0, "Targets", 450, 400, -1, -1, kMenuBar, CloseBox, 0},
        {0, nullptr, 0, 0, 0, 0, nullptr, nullptr, 0},
    };
    desc[0].id = gwWindowManager.NextId();
    // `CreateWindows` is not asked for a result: success is seen by the window list having grown,
    // and the new window is the one at the old count. With 3 windows before, it is at index 3.
    int before = gwWindowManager.windowList.count;
    gwApplication.CreateWindows(desc);
    if (gwWindowManager.windowList.count == before)
        return 0;
    window = static_cast<GwWindow *>(gwWindowManager.windowList.At(before));
    id = window->id;

    // The panes are made from top to bottom because each later one names the one before it as the
    // widget it is attached to: the details pane needs `spaceList`, the target list needs
    // `detailsPane`.
    spaceList = new GwListSubwindow(gwWindowManager.NextId());
    spaceList->Create(window, 440, 0,
                      {3, "Current address spaces - click for details", 26, "Address Spaces", 13, kGwAttachNone, 17,
                       33, 1, SpacePicked, 29, DeleteKey, 0});
    window->AddChild(spaceList);
    detailsPane = new GwRichTextSubwindow(gwWindowManager.NextId());
    detailsPane->Create(window, 440, 0,
                        {3, "Selected Space details", 26, "Space details", 12, kGwAttachWidget, 20,
                         static_cast<const void *>(spaceList), 13, kGwAttachNone, 17, 66, 0});
    window->AddChild(detailsPane);
    targetList = new GwListSubwindow(gwWindowManager.NextId());
    targetList->Create(window, 440, 0,
                       {3, "Available targets", 26, "Available Targets", 12, kGwAttachWidget, 20,
                        static_cast<const void *>(detailsPane), 13, kGwAttachForm, 1, TargetPicked, 0});
    window->AddChild(targetList);
    // The list a user connects from has the keys.
    window->SetKeysControl(targetList->handle);
    window->Manage(0);
    for (GwSubwindow *pane : {static_cast<GwSubwindow *>(spaceList), static_cast<GwSubwindow *>(detailsPane),
                              static_cast<GwSubwindow *>(targetList)})
        pane->contextCallback = ContextClick;

    loadCoreDialog = std::make_unique<GwFileDialog>(&gwApplication);
    loadCoreDialog->Initialise(window, {26, "Load Core", 57, "*.in", 58, 24, 1, LoadCoreChosen, 2,
                                        static_cast<const void *>(this), 0});
    return 1;
}

void TargetWindow::Hide() { DebuggerWindow::Hide(); }

void TargetWindow::CloseFromMenu() {
    // The window is only hidden, so `OpenWindow` can show it again. Hiding comes first, so that
    // this window no longer counts as shown when the check for quitting is made.
    Hide();
    QuitWhenNoWindowShown();
}

void TargetWindow::GetSettings(WindowOptions &settings) {
    DebuggerWindow::GetSettings(settings);
    settings.kind = kKindTarget;
    settings.kindName = "target";
}

void TargetWindow::Initialise(WindowOptions &settings) {
    // A size of -1 means that none was given; the fallback equals the manager's defaults and the
    // size in `Create`.
    if (settings.width == -1)
        settings.width = 450;
    if (settings.height == -1)
        settings.height = 400;
    // This window is tied to a space at most, so whatever finer position the settings carry is
    // dropped before the base class sees them.
    settings.task = -1;
    settings.program = -1;
    settings.frame = -1;
    settings.scope.clear();
    settings.address.clear();
    DebuggerWindow::Initialise(settings);
    // Must follow the base call, as `Update` returns at once while the window is not visible.
    Update();
}

void TargetWindow::Update() {
    if (!visible || !window)
        return;
    // The lists are emptied before anything is read, so a failed read shows empty lists rather
    // than old rows. In that case `space` and `selectedTarget` are left as they are, and a later
    // `Update` can still restore them.
    targetList->DeleteAllItems();
    spaceList->DeleteAllItems();
    std::unique_ptr<GwObjectList> spaces;
    std::vector<std::unique_ptr<TargetEntry>> entries;
    int kept = -1;
    if (GuardedRegion([&] {
            spaces = ReadSpaceList();
            if (!spaces)
                ThrowException(kGuiNoEngineData);
            CommandOutput output;
            if (!cmdManager.Request(id, "target", output, 1))
                ThrowException(kGuiNoEngineData);
            for (const std::string &line : output.lines) {
                auto entry = std::make_unique<TargetEntry>();
                if (!entry->Parse(line.c_str()))
                    continue;
                // Taken before the entry is stored, so the vector's size is the index it is about
                // to get: with two entries stored, a match on the third gives 2. The first match
                // wins. The index also serves as the list row, since every parsed entry has both
                // fields and so yields a text.
                if (kept < 0 && selectedTarget && selectedTarget->name == entry->name)
                    kept = static_cast<int>(entries.size());
                entries.push_back(std::move(entry));
            }
        }) != 0) {
        detailsPane->Clear();
        return;
    }

    // The targets. A run without target definitions still lists its spaces (a core dump).
    std::vector<std::string> texts;
    for (const auto &entry : entries)
        if (std::optional<std::string> text = entry->FormatLine())
            texts.push_back(*text);
    // The pointers are collected only after `texts` is complete, because growing the vector can
    // move the strings and leave earlier `c_str()` pointers dangling.
    std::vector<const char *> items;
    for (const std::string &text : texts)
        items.push_back(text.c_str());
    targetList->SetItems(items.data(), static_cast<int>(items.size()));
    if (kept < 0)
        selectedTarget.reset();
    else
        targetList->SetTopIndexKeep(kept, 0, 0);

    // The id is put aside because `space` is cleared here and built afresh further down. If no
    // spaces are left, it stays cleared and only the menus are brought into line.
    int rememberedId = space.id;
    space.Clear();
    detailsPane->Clear();
    if (spaces->count == 0) {
        UpdateMenus();
        return;
    }
    texts.clear();
    int position = -1;
    for (int i = 0; i < spaces->count; ++i) {
        const auto *listed = static_cast<const GuiSpace *>(spaces->At(i));
        texts.push_back(listed->FormatLine());
        if (position < 0 && listed->id == rememberedId)
            position = i;
    }
    // The rows are now strings of their own, so the list of spaces can go; `listed` must not be
    // used past this point.
    spaces.reset();
    items.clear();
    for (const std::string &text : texts)
        items.push_back(text.c_str());
    spaceList->SetItems(items.data(), static_cast<int>(items.size()));
    if (rememberedId != -1)
        GuardedRegion([&] {
            // `Refresh` works from the id, so that is set first. A space that comes back in state
            // `kNone` is dropped below and its row is not selected again, which keeps the menu
            // commands from acting on it.
            space.id = rememberedId;
            space.Refresh();
        });
    if (space.id == -1 || space.state == GuiSpace::kNone)
        space.Clear();
    if (position >= 0 && space.id != -1)
        spaceList->SetTopIndexKeep(position, 0, 0);
    UpdateMenus();
}

// Connect depends on the chosen target alone, the other entries listed here on the chosen space.
// Whatever changes `space` or `selectedTarget` should be followed by this call, as the popup menu
// reads the same states.
void TargetWindow::UpdateMenus() {
    if (!window)
        return;
    int hasSpace = space.id != -1;
    for (int entry : {10004, 10005, 10012, 10013, 10001, 10011})
        window->SetMenuSensitive(entry, hasSpace);
    window->SetMenuSensitive(10003, selectedTarget != nullptr);
}

void TargetWindow::SpaceSelected(GwListSelection *selection) {
    detailsPane->Clear();
    if (!selection || selection->count == 0) {
        space.Clear();
    } else {
        // The row text begins with the space's id, which is how a row is traced back to its space;
        // a row without text counts as -1.
        std::optional<std::string> text = spaceList->GetItemText(selection->indices[0]);
        int spaceId = text ? ParseDecimal(text->c_str()) : -1;
        if (spaceId == -1) {
            space.Clear();
            return;
        }
        // Starts at 1, meaning nothing to undo: `PopContext` runs only if `PushContext` was
        // reached and returned 0. The check stands outside the guarded region, so the context is
        // restored even when `Describe` throws.
        int pushed = 1;
        GuardedRegion([&] {
            space.id = spaceId;
            space.Refresh();
            pushed = PushContext(1);
            std::vector<std::string> lines = space.Describe();
            std::vector<const char *> texts;
            for (const std::string &line : lines)
                texts.push_back(line.c_str());
            detailsPane->AppendLines(texts.data(), static_cast<int>(texts.size()), 1);
        });
        if (pushed == 0)
            PopContext();
    }
    UpdateMenus();
}

void TargetWindow::TargetSelected(GwListSelection *selection) {
    if (!selection || selection->count == 0) {
        selectedTarget.reset();
    } else {
        std::optional<std::string> text = targetList->GetItemText(selection->indices[0]);
        auto entry = std::make_unique<TargetEntry>();
        // The rows lack the leading word that `Parse` insists on, so it is put back. If the row
        // cannot be read, the previous choice stays in place.
        if (text && entry->Parse(("target " + *text).c_str()))
            selectedTarget = std::move(entry);
    }
    UpdateMenus();
}

void TargetWindow::PopupMenu(int x, int y) {
    if (!window)
        return;
    // The menu bar's states decide what is offered, so the popup cannot disagree with it. With no
    // target and no space chosen nothing is collected and no menu appears.
    std::vector<const GwMenuDesc *> entries;
    if (window->GetMenuSensitivity(10003))
        entries.push_back(&kPopupConnect);
    if (window->GetMenuSensitivity(10004))
        entries.push_back(&kPopupDisconnect);
    if (window->GetMenuSensitivity(10005))
        entries.push_back(&kPopupDelete);
    if (!entries.empty())
        entries.push_back(&kSeparator);
    if (window->GetMenuSensitivity(10001))
        entries.push_back(&kPopupCode);
    if (!entries.empty())
        window->PopupMenu(x, y, entries.data(), static_cast<int>(entries.size()));
}

void TargetWindow::Connect() {
    GwBusyCursor busy;
    if (!selectedTarget)
        return;
    int spaceId = selectedTarget->Connect(id);
    if (spaceId == -1)
        return;
    // By now the space exists in the engine, so the windows are refreshed even if opening the code
    // window fails; otherwise they would not show the new space.
    if (GuardedRegion([&] {
            OpenCodeWindowOn(spaceId);
            UpdateAllWindows(-1);
        }) != 0) {
        if (Tracing())
            InfoPrintf("TargetWindow::Connect() exception caught\n");
        UpdateAllWindows(-1);
    }
}

void TargetWindow::Disconnect() {
    GwBusyCursor busy;
    int pushed = 1;
    // The windows are refreshed after a failure as well, since the engine may have changed the
    // space before the exception. The context is popped last, and only if it was pushed.
    if (GuardedRegion([&] {
            pushed = PushContext(1);
            if (space.id != -1) {
                space.Disconnect(id);
                UpdateAllWindows(-1);
            }
        }) != 0)
        UpdateAllWindows(-1);
    if (pushed == 0)
        PopContext();
}

void TargetWindow::DeleteSpace() {
    if (space.id == -1)
        return;
    // The menu entry, the popup entry and the delete key all arrive here, so the question is asked
    // whichever way the deletion was started. The busy cursor is set only once the user has
    // answered.
    GwMessageDialog dialog(&gwApplication);
    dialog.Initialise(window, {58, 20, 26, "Delete space", 59, "Delete selected space ?", 61, 1, 0});
    if (dialog.Display() != kGwAccepted)
        return;
    GwBusyCursor busy;
    GuardedRegion([&] {
        space.Delete(id);
        detailsPane->Clear();
        UpdateAllWindows(-1);
    });
}

void TargetWindow::CopySpace() { WithOtherSpace("copy", "Copy Space", "Select destination space :"); }

void TargetWindow::CompareSpace() { WithOtherSpace("compare", "Compare Space", "Select second space :"); }

// Shared by copy and compare, which differ in the command word, the dialog texts and what is done
// with the result. With space 1 selected and a picked label that starts with 2, the command sent
// is "copy 1 2". An exception ends the operation without touching the selection.
void TargetWindow::WithOtherSpace(const char *word, const char *title, const char *prompt) {
    if (space.id == -1)
        return;
    GuardedRegion([&] {
        std::unique_ptr<GwObjectList> spaces = ReadSpaceList();
        // The selected space is itself in the list, so at least two are needed for there to be
        // another one to choose.
        if (!spaces || spaces->count < 2)
            return;
        std::vector<std::string> labels;
        for (int i = 0; i < spaces->count; ++i) {
            const auto *listed = static_cast<const GuiSpace *>(spaces->At(i));
            if (listed->id != space.id)
                labels.push_back(listed->GetLabel(1));
        }
        if (labels.empty())
            return;
        std::vector<const char *> choices;
        for (const std::string &label : labels)
            choices.push_back(label.c_str());
        // The dialog takes no count; the null pointer marks the end of the choices.
        choices.push_back(nullptr);
        GwListDialog dialog(&gwApplication);
        dialog.Initialise(window, {61, 1, 26, title, 59, prompt, 2, static_cast<const void *>(this), 0});
        char *picked = dialog.Display(choices.data());
        if (!picked)
            return;
        char buffer[10];
        const char *other = FirstWord(picked, sizeof buffer, buffer);
        // The word is copied into a string of its own before `picked` is freed. Freeing comes
        // before the request, so an exception in the request cannot leak the text.
        std::string otherId = other ? other : "";
        std::free(picked);
        GwBusyCursor busy;
        CommandOutput output;
        int ran = cmdManager.Request(id, FormatText("%s %d %s", word, space.id, otherId.c_str()), output, 1);
        if (!ran)
            return;
        // A copy writes to the destination space, so views of its contents must be read again. A
        // comparison changes nothing, and its output lines are shown in the console instead.
        if (std::string(word) == "copy") {
            RefreshAfterTargetWrite();
            return;
        }
        for (const std::string &line : output.lines)
            cmdManager.DisplayText(line, 1);
    });
}

void TargetWindow::OpenCodeWindow() {
    if (space.id != -1)
        OpenCodeWindowOn(space.id);
}

void TargetWindow::LoadCore(const char *path) {
    GuardedRegion([&] { LoadCoreDump(id, path); });
}

// ---- Core dumps and run-time systems

void LoadCoreDump(int windowId, const char *fileName) {
    // A dump that cannot be read (none there, a named pipe, a device) makes no space and adds no
    // search directory: it is refused at once with the reason.
    {
        const std::string name = fileName ? fileName : "";
        // The preset reason is for a name that the search does not find; for a file that is found,
        // `OpenUserFileDescriptor` supplies the reason. The descriptor is only a test of
        // readability and is closed again, while the commands below use the name as given.
        std::string found = FindUserFileOnSearchPath(name.c_str()), why = "there is no such file";
        int fd = found.empty() ? -1 : OpenUserFileDescriptor(found, why);
        if (fd < 0) {
            gwErrorReporter.Message(windowId, "Cannot open file: %s: %s\n", name.c_str(), why.c_str());
            return;
        }
        ::close(fd);
    }
    CommandOutput output;
    if (!cmdManager.Request(windowId, "core", output, 1))
        return;
    int spaceId = output.result;
    std::string name = fileName ? fileName : "";
    // The dump's own directory is searched for the image files its fill lines name.
    std::size_t separator = name.find_last_of("/\\");
    // For "/dumps/a.in" the separator is at 6 and "/dumps" is added. For "/a.in" it is at 0, where
    // a length of 0 would give an empty name, so one character is kept and "/" is added. A bare
    // "a.in" adds nothing.
    if (separator != std::string::npos)
        AddSearchDir(name.substr(0, separator == 0 ? 1 : separator));
    // The included file's commands act on the context space, so the new one is selected just for
    // the include and the user's is put back before any window is opened or refreshed.
    int previous = ContextSpace();
    SelectSpace(spaceId);
    cmdManager.Submit(windowId, "include " + QuoteCommandWord(name));
    SelectSpace(previous);
    OpenCodeWindowOn(spaceId);
    UpdateAllWindows(-1);
}

void IdentifyRuntime(DebuggerWindow *window) {
    if (!window)
        return;
    // Stays false when the query is refused, lists nothing or is cancelled, so that those cases
    // cost no refresh.
    bool changed = false;
    int pushed = 1;
    if (GuardedRegion([&] {
            pushed = window->PushContext(1);
            CommandOutput output;
            if (!cmdManager.Request(window->id, "runtime -all", output, 1))
                return;
            if (output.LineCount() == 0) {
                gwErrorReporter.Message(window->id, "No supported runtime systems");
                return;
            }
            std::vector<const char *> choices;
            for (const std::string &line : output.lines)
                choices.push_back(line.c_str());
            choices.push_back(nullptr);
            GwListDialog dialog(&gwApplication);
            dialog.Initialise(window->window, {61, 1, 26, "Identify runtime system", 59, "Identify runtime system :", 0});
            char *picked = dialog.Display(choices.data());
            if (!picked)
                return;
            char buffer[100];
            const char *name = FirstWord(picked, sizeof buffer, buffer);
            std::string chosen = name ? name : "";
            std::free(picked);
            // Set before the request, so the windows are refreshed whether it succeeds, is refused
            // or throws.
            changed = true;
            CommandOutput selected;
            cmdManager.Request(window->id, "runtime " + QuoteCommandWord(chosen), selected, 1);
        }) != 0)
        changed = true;
    // The window's context is undone before the refresh, so the windows are updated under the
    // context that was in force before the call.
    if (pushed == 0)
        window->PopContext();
    if (changed)
        UpdateAllWindows(-1);
}

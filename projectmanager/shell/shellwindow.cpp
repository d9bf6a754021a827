/*
 * Runs the main window: its command table, menu state, orderly shutdown, file list rows and
 * reactions to the project tree. InitCommands gives each command name a do-nothing handler, and
 * BindCommand later puts the real one in its place. A selection in the tree goes to the observers,
 * which update the command states, queue a new context menu and pass the element or project on to
 * the option windows. CloseWindow asks its questions and saves before the window goes, and most of
 * its steps can still call the closing off.
 */
#include "projectmanager/shell/shellwindow.h"

#include "platform/kitui/layout.h"
#include "projectmanager/model/project.h"
#include "projectmanager/model/projelem.h"
#include "projectmanager/model/toolset.h"
#include "projectmanager/shell/editorclient.h"
#include "projectmanager/shell/environwindow.h"
#include "projectmanager/shell/errorwindow.h"
#include "projectmanager/shell/mainlayout.h"
#include "projectmanager/shell/outputpane.h"
#include "projectmanager/shell/pwbapp.h"
#include "projectmanager/shell/settings.h"
#include "projectmanager/widgets/adjuster.h"
#include "projectmanager/widgets/containers.h"
#include "projectmanager/widgets/messages.h"
#include "projectmanager/widgets/projectview.h"

#include <unistd.h>

namespace pwb {

// The texts are the keys of the command table, so BindCommand must use the same spelling to
// replace a handler. The size is fixed: with fewer names the rest would be null pointers, which
// the loop in InitCommands would turn into names.
const char *const pwbshellWindow::kCommandNames[50] = {
    "New project",       "Open project",       "Save project",         "Save project as",
    "Import project",    "Close project",      "Select toolset",       "Select template",
    "Add",               "Rename",             "Remove",               "Move up",
    "Move down",         "Update dependencies", "Edit a text file",    "Properties",
    "Expand all",        "Collapse all",       "Order by name",        "Order by extension",
    "Full path",         "Relative path",      "Brief path",           "Build",
    "Rebuild",           "Stop current action", "Environment variables", "Show message bar",
    "Show button bar",   "Customize button bar", "Background",         "Foreground",
    "Settings",          "Macro editor",       "Select fonts",         "Save preferences",
    "Search paths",      "System dependencies paths", "Filename extensions", "Save configuration",
    "Save configuration as", "Load configuration", "Options folder",   "About",
    "Last project",      "Last file",          "OpenErrorWindow",      "OpenFolderWindow",
    "help pwb",          "Exit",
};

// Looked up by entry name, so the order here is free. Some names, such as "Order" and "Path", have
// a tip but no command in the table above.
const menuWindow::TipPair pwbshellWindow::kMenuTips[46] = {
    {"New project", "Create a new project"},
    {"Open project", "Open a project"},
    {"Save project", "Save the current project"},
    {"Save project as", "Save the current project into a different project file"},
    {"Close project", "Close the current project"},
    {"Import project", "Import a project"},
    {"Select toolset", "Select the active toolset"},
    {"Select template", "Select the makefile template"},
    {"Add", "Add a new project element"},
    {"Rename", "Rename current project element"},
    {"Remove", "Remove current project element"},
    {"Move up", "Move the selected project element one position up"},
    {"Move down", "Move the selected project element one position down"},
    {"Update dependencies", "Update the selected project element dependencies"},
    {"Edit a text file", "Edit a file"},
    {"Properties", "Show the properties of the selected element"},
    {"Expand all", "Expand all project elements"},
    {"Collapse all", "Collapse all project elements"},
    {"Order", "Order project elements"},
    {"Order by name", "Sort project elements by filename"},
    {"Order by extension", "Sort project elements by extension"},
    {"Path", "Select project elements path type"},
    {"Full path", "Show project elements name with full path"},
    {"Relative path", "Show project elements name with path relative to project dir"},
    {"Brief path", "Show project elements name with short path"},
    {"Build", "Build the selected element"},
    {"Rebuild", "Rebuild the selected element, even if it's up to date"},
    {"Show message bar", "Show or hide this message bar"},
    {"Show button bar", "Show or hide the button bar"},
    {"Customize button bar", "Add or edit the buttons of the button bar"},
    {"Background", "Select the application background colour"},
    {"Foreground", "Select the application foreground colour"},
    {"Settings", "Select the active toolset"},
    {"Select fonts", "Select the application fonts"},
    {"Select colors", "Select the application colors"},
    {"Select editor", "Select the application editors"},
    {"Save preferences", "Save the preferences in the user resource file"},
    {"Produce log file", "Log all actions in a file"},
    {"Search paths", "Set the application search paths"},
    {"Configuration", "Configuration file management"},
    {"Save configuration", "Save current configuration"},
    {"Save configuration as", "Save current configuration into a different file"},
    {"Load configuration", "Load an existing configuration file"},
    {"About", "Show the copyright notice"},
    {"help pwb", "Start PWB Make help"},
    {"Exit", "Exit PWB Make"},
};

namespace {
// Passed along with each path put into the Window menu's history; it matches the "Last file" entry
// of kCommandNames.
const kit::Name kLastFile("Last file");

// Null when there is no menu bar, no "Window" menu, or that menu is of another kind. The callers
// then skip the history.
historyMenu *WindowHistory(const pwbshellWindow &w) {
    kitui::MenuBar *bar = w.GetMenuBar();
    return bar ? historyMenu::CastDown(bar->FindMenu(kit::Name("Window"))) : nullptr;
}

// CloseWindow reads the answers of kind 5 as follows: 1 saves, -1 stays in the program, and other
// values go on without saving.
int Ask(int kind, int number) { return GetShell().Display(kind, number, {}); }
} // namespace

pwbshellWindow::~pwbshellWindow() = default;

void pwbshellWindow::InitCommands(const kit::ResDict &preferences) {
    // Assigns over whatever the table holds for these names, so commands must be bound after this
    // call; a handler bound earlier to a listed name would be lost.
    for (const char *name : kCommandNames)
        functions_[kit::Name(name)] = [](kitui::Attributes &) { return false; };
    // The index is kept because BindCommand needs it to replace the registered table.
    functionsIndex_ = Space().AddFunctions(functions_);
    SetMenuTips(kMenuTips, static_cast<int>(std::size(kMenuTips)));
    if (kitui::MenuEntry *save = FindMenuEntry("Preferences/Save preferences"))
        save->SetOn(Settings().savePreferences);
    RestoreLastProjects(preferences);
}

// The window's own table is changed first and then registered again as a whole under its index.
// With a negative index there is no registration to replace, and only the own table changes.
void pwbshellWindow::BindCommand(std::string_view name, kitui::CommandFunction function) {
    functions_[kit::Name(name)] = std::move(function);
    if (functionsIndex_ >= 0)
        Space().ReplaceFunctions(functionsIndex_, functions_);
}

void pwbshellWindow::LoadInit(const kit::ResDict &layout) {
    // Both requests must precede the base class's LoadInit, which builds the items: they decide
    // the types made for "RightList" and "Tree", and ProjectView finds its item only as a
    // projectView.
    RequestSubLoad<listRulerProjectItem>(kit::Name("RightList"));
    RequestSubLoad<projectView>(kit::Name("Tree"));
    mainWindowBase::LoadInit(layout);

    // The toggles from the state.
    if (kitui::MenuEntry *e = FindMenuEntry("Preferences/Show message bar")) {
        e->SetOn(IsMessageBarShown());
        // The setting follows the bar here, not the other way round, so the record matches what is
        // on screen.
        Settings().showMessage = IsMessageBarShown();
    }
    // Shown as off when there is no button bar at all.
    if (kitui::MenuEntry *e = FindMenuEntry("Preferences/Show button bar"))
        e->SetOn(GetButtonBar() && GetButtonBar()->IsVisible());
    if (kitui::MenuEntry *e = FindMenuEntry("Preferences/Save preferences"))
        e->SetOn(Settings().savePreferences);
    // The entry whose name equals the stored mode is on and the others are off; with "Relative
    // path" stored, that is "View/Path/Relative path".
    for (const char *mode : {"Full path", "Relative path", "Brief path"})
        if (kitui::MenuEntry *e = FindMenuEntry(std::string("View/Path/") + mode))
            e->SetOn(Settings().showPathMode == mode);
    if (kitui::MenuBar *bar = GetMenuBar()) {
        // History entries start two places after "Exit", leaving one position between: with "Exit"
        // at index 9 the first is at 11. The Window menu does the same after "OpenFolderWindow".
        if (auto *file = historyMenu::CastDown(bar->FindMenu(kit::Name("File"))))
            if (kitui::MenuEntry *exit = file->FindEntry(kit::Name("Exit")))
                file->SetFirstIndex(file->IndexOf(exit) + 2);
        if (auto *window = historyMenu::CastDown(bar->FindMenu(kit::Name("Window"))))
            if (kitui::MenuEntry *folder = window->FindEntry(kit::Name("OpenFolderWindow")))
                window->SetFirstIndex(window->IndexOf(folder) + 2);
    }
    // Restored: drawn anew as a whole (an exposure is painted whole by the layer already).
    auto previous = observer;
    // The observer found here is captured by value and called after the repaint request, so its
    // owner still gets each event.
    observer = [previous](kitui::Window &w, kitui::WindowEvent event) {
        if (event == kitui::WindowEvent::kRestored)
            w.Invalidate();
        if (previous)
            previous(w, event);
    };
}

wsys::Word pwbshellWindow::HandleMessage(wsys::MessageType type, wsys::Word w, wsys::Word l) {
    return mainWindowBase::HandleMessage(type, w, l);
}

// False keeps the window open. The order matters: whatever may refuse comes before the preferences
// are saved and the window is closed. After a fatal error all questions and saving are skipped and
// the window just closes.
bool pwbshellWindow::CloseWindow() {
    pwbApplication *app = pwbApplication::Current();
    if (app && !app->fatalError) {
        // A run in progress is not stopped from here; message 6 is shown and the closing is called
        // off.
        if (app->currentRun) {
            Ask(1, 6);
            return false;
        }
        if (myErrorWindow *errors = ErrorWindow()) {
            errors->Close();
            DeleteErrorWindow();
        }
        if (editorClient *editor = app->EditorClient(); editor && editor->HasModifiedFiles()) {
            // With -1 the user stays in the program, with 1 the modified files are saved, and
            // otherwise they are left as they are.
            int answer = Ask(5, 50);
            if (answer == -1)
                return false;
            if (answer == 1)
                editor->SaveAllFiles();
        }
        if (toolset *ts = app->Toolset()) {
            if (project *p = app->Project()) {
                // A result of 0 means the project did not close, and the program then stays open.
                if (p->Close(1) == 0)
                    return false;
                app->SetCurrentProject(nullptr);
                // The rows of the list point at elements of the project, so the list is emptied
                // once the project is closed.
                if (listRulerItem *right = RightList())
                    right->SetContents(nullptr);
                app->UpdateCommandStates(2, nullptr);
                ts->CloseOptionWindows();
            }
            // Asked after the project is closed, so a cancel here leaves the window open without a
            // project. A failed save also stops the closing, which keeps the changed configuration
            // in memory.
            if (ts->IsModified()) {
                int answer = Ask(5, 20);
                if (answer == 1) {
                    if (!SaveConfiguration())
                        return false;
                } else if (answer == -1) {
                    return false;
                }
            }
            // Left until the questions are answered, so a cancelled exit does not close these
            // windows.
            for (applicationWindow *w : app->WindowsOf(applicationWindow::Kind::kBuffer, false))
                w->CloseWindow();
        }
        // Reached with or without a toolset, so preferences are saved on each regular exit.
        SavePreferences();
        SaveColoursAndFonts();
    }
    kitui::Window::Close();
    // The loop is stopped from a timer's expiry: a stop asked for while the layer serves its menus
    // would leave the loop asleep until the next input.
    if (app)
        app->Kit().Loop().PostLater(std::make_unique<kitui::FunctionEvent>([] {
                                        // The application is looked up when the timer expires,
                                        // because the event runs after this function has returned.
                                        if (kitui::Application *kit = kitui::Application::Current())
                                            kit->Stop(0);
                                    }),
                                    0);
    return true;
}

// Writes into the first item of the ruler. A null name stands for the default file and gives
// "Configuration: default". Without a ruler, or with one that has no items, nothing changes.
void pwbshellWindow::SetConfigurationCaption(const std::string *name) {
    auto *ruler = dynamic_cast<kitui::Ruler *>(FakeRuler());
    if (!ruler || ruler->RulerItemCount() == 0)
        return;
    ruler->RulerItemAt(0).title = name ? "Configuration: " + *name : std::string("Configuration: default");
    ruler->Invalidate();
}

void pwbshellWindow::AddLastFile(const std::string &path) {
    if (historyMenu *h = WindowHistory(*this))
        h->Add(path, kLastFile, false);
}

void pwbshellWindow::ClearLastFiles() {
    if (historyMenu *h = WindowHistory(*this))
        h->RemoveAll();
}

projectView *pwbshellWindow::ProjectView() const { return projectView::CastDown(FindItem("Tree")); }
// The qualified name is needed: an unqualified call would be this same function calling itself.
listRulerItem *pwbshellWindow::RightList() const { return adjustWindow::RightList(); }
outputTextItem *pwbshellWindow::OutputItem() const { return Output(); }
kitui::Item *pwbshellWindow::FakeRuler() const { return FindItem("Fake ruler"); }

// The path is made of menu and entry names joined by slashes, such as "Preferences/Save
// preferences". Null without a menu bar, so callers test the result before use.
kitui::MenuEntry *pwbshellWindow::FindMenuEntry(std::string_view path) const {
    kitui::MenuBar *bar = GetMenuBar();
    return bar ? bar->FindPath(path) : nullptr;
}

// ---- the project list

std::unique_ptr<ruledRow> listRulerProjectItem::MakeRow(const htreeItem *item) {
    // The constness is dropped because the row keeps the element for later use in Activate.
    projectElement *element = projectElement::CastDown(const_cast<htreeItem *>(item));
    // Containers and items that are not project elements get no row, so the list shows plain files
    // only.
    if (!element || element->IsContainer())
        return nullptr;
    auto row = std::make_unique<projectRow>(element);
    std::string label = element->GetData();
    // The asterisk is taken off only when the element carries the mark: "main.c*" then becomes
    // "main.c". A name that ends in an asterisk without the mark is kept whole.
    if (element->SpecificOptionsMark() && !label.empty() && label.back() == '*')
        label.pop_back();
    std::string extensionText;
    project *owner = element->Project();
    pwbApplication *app = pwbApplication::Current();
    // The description depends on the toolset and the owning project's tag; if either is missing,
    // or no text is found, the column stays empty.
    if (app && app->Toolset() && owner)
        if (Value extension = element->GetExtension())
            if (const std::string *text = app->Toolset()->GetExtensionDescription(*extension, owner->Tag()))
                extensionText = *text;
    std::string status;
    // Only existence and write permission are tested. A writable file gives "E-RW-", another
    // existing one "E-R-", and an element without a path counts as not existing.
    if (const kit::Path *path = element->GetPath(); path && path->Exists())
        status = ::access(path->ToString().c_str(), W_OK) == 0 ? "E-RW-" : "E-R-";
    else
        status = "NE- ";
    if (app && app->Toolset() && owner) {
        Value extension = element->GetExtension();
        // A missing extension is looked up as an empty one. A writable file with option values of
        // its own ends up as "E-RW-OPT".
        if (app->Toolset()->HasElementOptionValues(element->GetOptionTag(), owner->Tag(), extension.value_or("")))
            status += "OPT";
    }
    row->columns = {label, extensionText, status};
    return row;
}

// Opens the file in the editor. It gives 0 when there is no editor client or the element has no
// path; otherwise the result is that of EditFile.
int projectRow::Activate() {
    pwbApplication *app = pwbApplication::Current();
    if (!app || !app->EditorClient() || !element_->GetPath())
        return 0;
    return app->EditorClient()->EditFile(1, *element_->GetPath(), nullptr);
}

// The text is the element's tag, not the label shown in the first column, which comes from
// GetData.
std::string projectRow::GetText() const { return element_->GetTag().Text(); }

// ---- the observers of the project tree

namespace {
htreeItem *ItemOf(const kitui::CellWord &value) { return kitui::CellPointer<htreeItem>(value); }
} // namespace

// Works in a fixed order: command states first, then the menu built from them, then the queued
// hand-over. A selection that is no project element still gets a code and goes through the same
// steps.
void stateSelectionObserver::SelectItem(const kitui::CellWord &value) {
    pwbApplication *app = pwbApplication::Current();
    if (!app || !app->Main())
        return;
    projectElement *element = projectElement::CastDown(ItemOf(value));
    int code = SelectionStateCode(element);
    std::optional<std::string> extension;
    // Only codes 6 and 7 pass the extension on; for the others UpdateCommandStates gets null.
    if (element && (code == 6 || code == 7))
        extension = element->GetExtension();
    app->UpdateCommandStates(code, extension ? &*extension : nullptr);

    // The context menu: the enabled "Actions" entries up to the first separator, then "Properties".
    auto menu = std::make_unique<kitui::Menu>();
    pwbshellWindow *main = app->Main();
    if (kitui::MenuBar *bar = main->GetMenuBar()) {
        if (kitui::Menu *actions = bar->FindMenu(kit::Name("Actions")))
            for (int i = 0; i < actions->EntryCount(); ++i) {
                kitui::MenuEntry *e = actions->EntryAt(i);
                if (e->IsSeparator())
                    break;
                // Brings the entry up to date with the states set above before it is tested;
                // otherwise the menu could reflect the previous selection.
                e->UpdateCommandState(main);
                if (e->IsEnabled())
                    e->CopyInto(*menu);
            }
        if (kitui::MenuEntry *properties = bar->FindPath("View/Properties")) {
            properties->UpdateCommandState(main);
            if (properties->IsEnabled()) {
                // A separator only makes sense after other entries, so "Properties" alone stands
                // without one.
                if (menu->EntryCount() > 0)
                    menu->AppendSeparator();
                properties->CopyInto(*menu);
            }
        }
    }
    // An empty menu becomes null, but the event is still posted, so the menu of the previous
    // selection does not stay in place.
    if (menu->EntryCount() == 0)
        menu.reset();
    // Ownership moves into the event, and the tree receives its menu from the loop instead of in
    // the middle of its own selection call.
    app->Kit().Loop().Post(std::make_unique<contextMenuEvent>(std::move(menu)));
}

void optionsWindowObserver::SelectItem(const kitui::CellWord &value) {
    pwbApplication *app = pwbApplication::Current();
    projectElement *element = projectElement::CastDown(ItemOf(value));
    // An element without a project leaves the option windows showing what they had.
    if (!app || !element || !element->Project())
        return;
    for (applicationWindow *w : app->WindowsOf(applicationWindow::Kind::kOption, false))
        w->ShowElement(*element, *element->Project());
}

// Shared by all observers of this class: the tag of the project last seen, empty when the last
// selection had none.
kit::Name optionsProjectWindowObserver::lastTag;

void optionsProjectWindowObserver::SelectItem(const kitui::CellWord &value) {
    pwbApplication *app = pwbApplication::Current();
    if (!app)
        return;
    // An empty selection counts as no project, whatever the application would report as selected.
    project *selected = ItemOf(value) ? app->SelectedProject() : nullptr;
    kit::Name tag = selected ? selected->Tag() : kit::Name();
    // Moving between elements of one project ends here, so the windows are told only when the
    // project changes.
    if (tag == lastTag)
        return;
    lastTag = tag;
    // The empty tag is remembered but not passed on. Going from project A to nothing and back to A
    // therefore shows A again.
    if (!tag)
        return;
    for (applicationWindow *w : app->WindowsOf(applicationWindow::Kind::kFilenameExtensions, true))
        w->ShowProject(tag);
    for (applicationWindow *w : app->WindowsOf(applicationWindow::Kind::kBuffer, true))
        w->ShowProject(tag);
}

void contextMenuEvent::Handle() {
    pwbApplication *app = pwbApplication::Current();
    // Tested again because the event runs later, when the application or its main window may be
    // gone.
    if (!app || !app->Main())
        return;
    // Hands the menu over to the tree, including a null one. The event is left without a menu, so
    // it is good for one run.
    if (projectView *view = app->Main()->ProjectView())
        view->SetContextMenu(std::move(menu_));
}

// Must run before a layout that names these kinds is loaded, since items are created from the
// registered names. The general widgets come first, then the shell's own kinds.
void RegisterShellKinds() {
    RegisterWidgetKinds();
    outputTextItem::CreateRegistered();
    fakeRuler::CreateRegistered();
    kitui::KindRegistry::Register<projectView>("projectView");
    kitui::KindRegistry::Register<listRulerProjectItem>("listRulerProjectItem");
    kitui::KindRegistry::Register<listEnvironContainer>("listEnvironContainer");
}

} // namespace pwb

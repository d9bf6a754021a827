/*
 * Runs the project manager as one application object: it builds the main window, toolset, command
 * tables, observers, editor client and build stepper, and takes them down in an order that
 * respects their pointers to each other. Other parts reach it through Current or as the Shell.
 * Changes are posted as numbered events; after each dispatch of the loop they are drained and
 * turned into command states and window refreshes. Toolset switches go through BuildToolset, which
 * refuses while a project is open. The percent variables at the end read the current toolset,
 * project and selection from the same object.
 */
#include "projectmanager/shell/pwbapp.h"

#include "platform/kit/exceptions.h"
#include "platform/kitui/application.h"
#include "platform/kitui/layout.h"
#include "projectmanager/model/environ.h"
#include "projectmanager/model/optset.h"
#include "projectmanager/model/project.h"
#include "projectmanager/model/projelem.h"
#include "projectmanager/model/toolset.h"
#include "projectmanager/shell/buildstepper.h"
#include "projectmanager/shell/buttonbar.h"
#include "projectmanager/shell/environwindow.h"
#include "projectmanager/shell/handlers.h"
#include "projectmanager/shell/editorclient.h"
#include "projectmanager/shell/optionwindow.h"
#include "projectmanager/shell/errorwindow.h"
#include "projectmanager/shell/execute.h"
#include "projectmanager/shell/folderwindow.h"
#include "projectmanager/shell/outputpane.h"
#include "projectmanager/shell/settings.h"
#include "projectmanager/shell/shellwindow.h"
#include "projectmanager/shell/templatedialogs.h"
#include "projectmanager/widgets/choosers.h"
#include "projectmanager/widgets/messages.h"
#include "projectmanager/widgets/projectview.h"

#include <algorithm>
#include <cstdlib>

namespace pwb {

namespace {
// Set by the constructor and cleared at the end of the destructor; outside that span Current
// returns null, which is why callers test it.
pwbApplication *current = nullptr;
} // namespace

pwbApplication::pwbApplication(kitui::Application &kit) : kit_(kit) {
    current = this;
    // The shell found here is kept and put back by the destructor.
    previousShell_ = SetShell(this);
    SetSettingsApplication(&kit_, nullptr);
    // State changes wait until the current dispatch is over, so their handlers do not run in the
    // middle of the command that posted them.
    kit_.Loop().afterDispatch = [this] { DrainStateChanges(); };
}

pwbApplication::~pwbApplication() {
    // Both hooks capture this object, so they are unhooked before any of its parts go.
    kit_.Loop().afterDispatch = nullptr;
    kit_.Space().failure = nullptr;
    CloseApplication();
    // After a fatal error the exit path left the toolset alone; it goes with the process.
    toolset_.reset();
    SetSettingsApplication(nullptr, nullptr);
    SetShell(previousShell_);
    current = nullptr;
}

pwbApplication *pwbApplication::Current() { return current; }

// ---- start-up and exit

void pwbApplication::InitialiseApplication() {
    // 1, 2: the main window from its layout, with its commands.
    mainWindow_ = std::make_unique<pwbshellWindow>();
    mainWindow_->Load(kitui::FindLayout(kit_.Resources(), "pwbshell"), "pwbshell");
    // The constructor registered the application without a window; now that one exists, the
    // settings get it too.
    SetSettingsApplication(&kit_, mainWindow_.get());
    mainWindow_->InitCommands(kit_.Prefs().Dict());
    mainWindow_->BindCommand("Exit", [this](kitui::Attributes &) {
        if (mainWindow_)
            mainWindow_->CloseWindow();
        return true;
    });
    BindDialogCommands(*this);
    // 3: the output area.
    if (outputTextItem *item = mainWindow_->OutputItem())
        output_.SetView(item);
    output_.linesToShow = Settings().bufferSize;
    // 4: the list of the environment variables put while the application runs.
    CreateEnvironmentVariableList();
    // 5: the command-state tables are the members of states_; they attach to the new window's space.
    states_.Detach();
    // 6: a variable set to nothing is taken as not set.
    if (const char *ini = std::getenv("PWBM_INI"); ini && *ini)
        Display(1, 105, {"PWBM_INI"});
    // 7, 8, 9: the configuration and the toolset.
    kit::Name active = Settings().activeToolset;
    kit::Path configurationPath = SetConfigurationFile(active);
    // The first attempt uses the configured file. If it fails and a configured name was set,
    // message 89 names that file, both names are forgotten and the path is worked out again for a
    // second attempt. Without a configured name there is nothing to fall back to, and a second
    // failure also leaves as BadArgumentError.
    try {
        toolset_ = std::make_unique<toolset>(kit_.Resources(), &kit_.Prefs().Dict(), active, configurationPath,
                                             kVersion);
        toolset_->InitSearchPaths();
    } catch (const kit::Exception &) {
        // The exception may have come from InitSearchPaths, when the toolset was already stored.
        toolset_.reset();
        if (!Configuration().configuredName)
            throw kit::BadArgumentError("no toolset can be built from the configuration file " +
                                        configurationPath.ToString());
        Display(1, 89, {*Configuration().configuredName});
        Configuration().configuredName.reset();
        Configuration().saveName.reset();
        configurationPath = SetConfigurationFile(active);
        try {
            toolset_ = std::make_unique<toolset>(kit_.Resources(), &kit_.Prefs().Dict(), active,
                                                 configurationPath, kVersion);
        } catch (const kit::Exception &e) {
            throw kit::BadArgumentError(std::string("no toolset can be built from the default configuration: ") +
                                        e.what());
        }
        toolset_->InitSearchPaths();
    }
    // 10
    UpdateCommandStates(2, nullptr);
    // 11: the application's own commands.
    applicationCommands_[kit::Name("EndExecution")] = [this](kitui::Attributes &) {
        // The run cannot travel in the attributes, which carry numbers, texts and lists, so
        // IssueCommand leaves it in issuedObject_. The pointer form of any_cast gives null for
        // another type, and the command then returns false.
        execute *const *run = std::any_cast<execute *>(&issuedObject_);
        return stepper_ && run && stepper_->EndExecutionCommand(*run);
    };
    // A button of the button bar: a program button runs with the main window's output and the
    // application's percent variables.
    applicationCommands_[kit::Name("ShellCommand")] = [this](kitui::Attributes &a) {
        return ShellCommandCommand(a, &output_, percent_.get());
    };
    applicationCommands_[kit::Name("OpenErrorBrowser")] = [this](kitui::Attributes &a) {
        // Undoes the conversion made in IssueCommand: numbers, texts and text lists are copied
        // back under their keys, and values of other types are left out.
        commandAttributes attributes;
        for (std::size_t i = 0; i < a.more.Size(); ++i) {
            const kit::ResValue &v = a.more.ValueAt(i);
            const std::string key = a.more.KeyAt(i).Text();
            if (const int32_t *n = v.If<int32_t>())
                attributes[key] = static_cast<int>(*n);
            else if (const std::string *s = v.If<std::string>())
                attributes[key] = *s;
            else if (const std::vector<std::string> *l = v.If<std::vector<std::string>>())
                attributes[key] = *l;
        }
        return OpenErrorBrowserCommand(*this, attributes, currentActionTag) != 0;
    };
    // The index is kept so that BindApplicationCommand can later replace this table as a whole.
    applicationCommandsIndex_ = kit_.Space().AddFunctions(applicationCommands_);
    // A command that ends with an exception (a file that cannot be read, a resource missing) is
    // reported in a message box; the program and the user's work go on.
    kit_.Space().failure = [this](const std::exception &e) {
        Beep();
        Display(1, 21, {e.what()});
    };
    optionWindows_ = InstallOptionWindows(*this);
    folderWindows_ = InstallFolderWindow(*this);
    // 12: the observers of the project view's list.
    if (projectView *view = mainWindow_->ProjectView()) {
        // The list gets plain pointers while these members own the observers; CloseApplication
        // uninstalls them before it deletes them.
        selectionObserver_ = std::make_unique<stateSelectionObserver>(view);
        optionsObserver_ = std::make_unique<optionsWindowObserver>(view);
        projectObserver_ = std::make_unique<optionsProjectWindowObserver>(view);
        view->GetList()->InstallObserver(selectionObserver_.get());
        view->GetList()->InstallObserver(optionsObserver_.get());
        view->GetList()->InstallObserver(projectObserver_.get());
    }
    optionsProjectWindowObserver::lastTag = kit::Name();
    // 13: the percent variables.
    percent_ = std::make_unique<percentVariables>();
    percent_->Append(std::make_unique<toolsetVariable>());
    // The number selects what GetValue returns: for a project variable 0 is the tag, 1 the
    // directory and 2 the options folder. For a selection variable 0 is the element's path and 2
    // the text selected in the right list.
    percent_->Append(std::make_unique<projectVariable>("p", 0));
    percent_->Append(std::make_unique<projectVariable>("d", 1));
    percent_->Append(std::make_unique<projectVariable>("o", 2));
    percent_->Append(std::make_unique<selectionVariable>("sn", 0));
    percent_->Append(std::make_unique<selectedOptionsVariable>());
    percent_->Append(std::make_unique<selectionVariable>("ln", 2));
    // 14: the editor client.
    poster_ = std::make_unique<kitEventPoster>(kit_.Loop());
    // The programs of the button bar's buttons end through the loop too.
    SetButtonRunPoster(poster_.get());
    // The editor client holds a reference to the poster, so the poster is made first and, in
    // CloseApplication, deleted after it.
    editor_ = std::make_unique<editorClient>(*this, *poster_);
    // The build stepper behind "Build", "Rebuild", "Stop current action" and the toolset's actions.
    stepper_ = std::make_unique<buildStepper>(*this);
    // Both build commands share one handler and pass their attributes on to it. The functions use
    // stepper_ without a test, so they are bound only once it exists.
    mainWindow_->BindCommand("Build", [this](kitui::Attributes &a) { return stepper_->BuildCommand(a); });
    mainWindow_->BindCommand("Rebuild", [this](kitui::Attributes &a) { return stepper_->BuildCommand(a); });
    mainWindow_->BindCommand("Stop current action", [this](kitui::Attributes &) { return stepper_->StopActionCommand(); });
    BindMainWindowHandlers(*this, *mainWindow_);
}

// Takes the parts down so that each goes before what it points to. The destructor calls it however
// far start-up came, so parts that may not have been made are tested first or reset, which does
// nothing on an empty pointer.
void pwbApplication::CloseApplication() {
    DeleteEnvironmentWindow();
    // A run still going (the program ends under it) is stopped and its end left unhandled.
    if (currentRun) {
        currentRun->Stop();
        delete currentRun;
        currentRun = nullptr;
    }
    stepper_.reset();
    // The option windows go before the toolset whose option sets they show, the folder window before
    // the projects its rows name.
    optionWindows_.reset();
    folderWindows_.reset();
    // The project is closed while the toolset, the main window and its view still exist.
    if (project_) {
        project_->Close(0);
        project_.reset();
    }
    if (!fatalError)
        toolset_.reset();
    if (mainWindow_) {
        // The list would otherwise keep pointers to observers deleted a few lines below. An
        // observer is null when start-up ended before step 12.
        if (projectView *view = mainWindow_->ProjectView())
            for (kitui::ListObserver *o : std::initializer_list<kitui::ListObserver *>{
                     selectionObserver_.get(), optionsObserver_.get(), projectObserver_.get()})
                if (o)
                    view->GetList()->UninstallObserver(o);
        DeleteErrorWindow();
        // Dialogs go before the main window: the properties window, for one, uninstalls its
        // observer from the project view's list in its destructor.
        dialogs.reset();
        // The output object is a member and outlives the window, so it must let go of the window's
        // text item first.
        output_.SetView(nullptr);
        SetStatusWindow(nullptr);
        SetSettingsApplication(&kit_, nullptr);
        mainWindow_.reset();
    }
    selectionObserver_.reset();
    optionsObserver_.reset();
    projectObserver_.reset();
    states_.Detach();
    percent_.reset();
    editor_.reset();
    // The button bar's poster is cleared only if it is still this application's own; one set by
    // someone else stays.
    if (ButtonRunPoster() == poster_.get())
        SetButtonRunPoster(nullptr);
    poster_.reset();
    // Every variable put through the environment list leaves the environment with the application.
    DestroyEnvironmentVariableList();
}

// ---- command states

commandStates::context pwbApplication::StateContext() {
    // The context is gathered anew for each update, with null for a window, toolset or project
    // that does not exist. An action counts as in progress for as long as currentRun is set.
    commandStates::context c;
    c.space = mainWindow_ ? &mainWindow_->Space() : nullptr;
    c.currentToolset = toolset_.get();
    c.actionInProgress = currentRun != nullptr;
    c.view = mainWindow_ ? mainWindow_->ProjectView() : nullptr;
    c.currentProject = project_.get();
    c.activeToolset = Settings().activeToolset;
    return c;
}

void pwbApplication::UpdateCommandStates(int code, const std::string *first, kit::Name command, bool enabled) {
    states_.Update(StateContext(), code, first, command, enabled);
}

// ---- state-change events

void stateChangeEvent::Post() const { GetShell().PostStateChange(code_, elementTag_, toolTag_, projectTag_); }

// Carries out one state change. Codes 1 to 7 deal with the save commands and a project's
// options-folder mark, 8 with a new selection, 9 to 12 with the commands that open the error and
// folder windows, 13 and 14 with refreshing windows. Unknown codes are ignored, and the result is
// 1 in each case.
int stateChangeEvent::Handle() const {
    pwbApplication *app = pwbApplication::Current();
    if (!app)
        return 1;
    auto set = [&](const char *command, bool enabled) { app->SetCommandState(kit::Name(command), enabled); };
    switch (code_) {
    case 1:
        set("Save configuration", false);
        break;
    case 2:
        set("Save configuration", true);
        break;
    case 3:
        set("Save project", true);
        if (project *main = app->Project())
            if (project *p = main->FindProject(projectTag_)) {
                // The element's timestamp is kept per action, so the tool is first mapped to its
                // action. Without an element, a tool or a toolset just the project's mark is set.
                if (elementTag_ && toolTag_ && app->Toolset())
                    p->SetElementTimestamp(elementTag_, kit::Date::Now(), app->Toolset()->GetActionTag(toolTag_));
                p->optionsFolderChanged = 1;
                // The rows of the folder windows are redrawn by code 13, not here.
                stateChangeEvent(13).Post();
            }
        break;
    case 4:
        set("Save project", true);
        break;
    case 5:
        set("Save project", false);
        break;
    case 6:
        if (project *main = app->Project()) {
            if (project *p = main->FindProject(projectTag_))
                p->optionsFolderChanged = 0;
            stateChangeEvent(13).Post();
        }
        break;
    case 7:
        // The command is switched off only if nothing is left to save; a toolset that is still
        // modified keeps it enabled.
        if (!app->Toolset() || !app->Toolset()->IsModified())
            set("Save configuration", false);
        break;
    case 8: {
        project *selected = app->SelectedProject();
        projectElement *element = selected ? selected->GetSelectedElement() : nullptr;
        if (!element)
            break;
        int code = SelectionStateCode(element);
        // Only selection codes 6 and 7 depend on the filename extension. The optional holds the
        // text here so that the pointer passed on stays valid during the call.
        std::optional<std::string> extension;
        if (code == 6 || code == 7)
            extension = element->GetExtension();
        app->UpdateCommandStates(code, extension ? &*extension : nullptr);
        break;
    }
    case 9:
        set("OpenErrorWindow", true);
        break;
    case 10:
        set("OpenErrorWindow", false);
        break;
    case 11:
        set("OpenFolderWindow", true);
        break;
    case 12:
        set("OpenFolderWindow", false);
        break;
    case 13:
        for (applicationWindow *w : app->WindowsOf(applicationWindow::Kind::kFolder, false))
            w->Refresh(app->Project());
        break;
    case 14:
        // Option windows are reloaded even while hidden; the filename-extension and buffer windows
        // only while shown.
        for (applicationWindow *w : app->WindowsOf(applicationWindow::Kind::kOption, false))
            w->Reload();
        for (applicationWindow *w : app->WindowsOf(applicationWindow::Kind::kFilenameExtensions, true))
            w->Reload();
        for (applicationWindow *w : app->WindowsOf(applicationWindow::Kind::kBuffer, true))
            w->Reload();
        break;
    default:
        break;
    }
    return 1;
}

void pwbApplication::DrainStateChanges() {
    // A handler may open a message box whose loop dispatches events and so comes back here. The
    // inner call returns at once, and the outer loop takes whatever has been queued meanwhile.
    if (draining_)
        return;
    draining_ = true;
    // Clears the flag on the way out even when a handler throws; otherwise no later state change
    // would be handled.
    struct Done {
        bool &flag;
        ~Done() { flag = false; }
    } done{draining_};
    kit::ClientEvent e;
    while (Events().Take(e)) {
        if (onStateChange)
            onStateChange(e);
        stateChangeEvent event(e.code);
        event.SetArguments(e.first, e.second, e.third);
        event.Handle();
    }
}

// ---- toolset switches

int pwbApplication::BuildToolset(kit::Name tag) {
    // An open project works with the current toolset: it is never replaced under it (the commands
    // that switch are disabled while a project is open).
    if (Project())
        return 2;
    // The new toolset is complete before the old one is touched, so when its construction throws,
    // the old toolset and its option windows stay and the result is 2.
    std::unique_ptr<toolset> made;
    try {
        kit::Path path = SetConfigurationFile(tag);
        made = std::make_unique<toolset>(kit_.Resources(), &kit_.Prefs().Dict(), tag, path, kVersion);
    } catch (const kit::Exception &) {
        return 2;
    }
    Settings().activeToolset = tag;
    // Option windows show option sets that belong to the old toolset, so they must go before it is
    // replaced.
    if (optionWindows_)
        optionWindows_->DeleteWindows(toolset_.get());
    toolset_ = std::move(made);
    toolset_->InitSearchPaths();
    // Code 13 attaches the state tables of the new toolset in place of the old ones.
    UpdateCommandStates(13, nullptr);
    return 0;
}

// Returns 0 after a switch, 1 when it was refused or given up, and 2 when the new toolset could
// not be built. For a modified toolset the answer decides: 1 saves first and gives up if saving
// fails, 0 drops the changes and posts the event that disables "Save configuration", -1 leaves
// everything as it is.
int pwbApplication::SwitchToolset(kit::Name tag) {
    if (Project())
        return 1; // refused, nothing changed: see BuildToolset
    if (toolset_ && toolset_->IsModified()) {
        int answer = Display(5, 19, {});
        if (answer == 1) {
            if (!SaveConfiguration())
                return 1;
        } else if (answer == 0) {
            stateChangeEvent(1).Post();
        } else if (answer == -1) {
            return 1;
        }
    }
    // The preferences are saved while configuredName still belongs to the toolset being left.
    // After that the name is taken from the new toolset's own preferences, and stays unset if they
    // have none.
    SavePreferences();
    Settings().editorToolsetChanged = true;
    Configuration().configuredName.reset();
    if (const kit::ResDict *prefs = kit_.Prefs().Dict().FindDict(tag.Text()))
        if (const std::string *name = prefs->FindString("Configuration file"))
            Configuration().configuredName = *name;
    return BuildToolset(tag);
}

int pwbApplication::LoadToolset(kit::Name tag) {
    // This is the fallback from a configured file to the default one, so it needs a configured
    // name to give up; without one, or with a project open, it returns 2 and changes nothing.
    if (!Configuration().configuredName || Project())
        return 2;
    Display(1, 89, {*Configuration().configuredName});
    Configuration().configuredName.reset();
    Configuration().saveName.reset();
    return BuildToolset(tag);
}

int pwbApplication::LoadConfigurationToolset(kit::Name tag) { return BuildToolset(tag); }

// ---- the later windows

void pwbApplication::RegisterWindow(applicationWindow *window) {
    // A window registered twice would be refreshed twice. The list holds plain pointers, so a
    // window has to unregister before it is deleted.
    if (std::find(windows_.begin(), windows_.end(), window) == windows_.end())
        windows_.push_back(window);
}

void pwbApplication::UnregisterWindow(applicationWindow *window) { std::erase(windows_, window); }

std::vector<applicationWindow *> pwbApplication::WindowsOf(applicationWindow::Kind kind, bool shownOnly) const {
    // The result is a separate list, so a caller's loop is not upset when windows register or
    // unregister during it.
    std::vector<applicationWindow *> found;
    for (applicationWindow *w : windows_)
        if (w->WindowKind() == kind && (!shownOnly || w->IsShown()))
            found.push_back(w);
    return found;
}

void pwbApplication::BindApplicationCommand(const std::string &name, kitui::CommandFunction function) {
    applicationCommands_[kit::Name(name)] = std::move(function);
    // The space is given the whole table again, because it takes a table and not single entries.
    // While the index is negative the command just waits in the map and goes in with the others at
    // start-up.
    if (applicationCommandsIndex_ >= 0)
        kit_.Space().ReplaceFunctions(applicationCommandsIndex_, applicationCommands_);
}

// ---- Shell

int pwbApplication::Display(int kind, int number, const std::vector<std::string> &arguments) {
    if (onDisplay)
        onDisplay(kind, number, arguments);
    messageNotice *notice = general::IsStarted() ? general::GetError() : nullptr;
    // Without the message notice the text goes to the error stream and -2 is returned. For
    // example, kind 1, number 105 and the argument PWBM_INI print "pwbmake: message 1,105
    // PWBM_INI".
    if (!notice) {
        std::string line = "message " + std::to_string(kind) + "," + std::to_string(number);
        for (const std::string &a : arguments)
            line += " " + a;
        std::fprintf(stderr, "pwbmake: %s\n", line.c_str());
        return -2;
    }
    return notice->Display(kind, number, arguments);
}

// The last call names the namespace in full because the plain name would find this method, which
// takes one argument, instead of the function that updates the status line.
void pwbApplication::ShowStatus(int number) {
    shownStatus_ = number;
    if (onStatus)
        onStatus(number);
    ::pwb::ShowStatus(number, nullptr);
}

void pwbApplication::AddLastProject(const std::string &path) {
    if (mainWindow_)
        mainWindow_->AddLastProject(path);
}

void pwbApplication::Block() {
    if (mainWindow_)
        mainWindow_->Block();
}

void pwbApplication::Unblock() {
    if (mainWindow_)
        mainWindow_->Unblock();
}

void pwbApplication::Beep() {
    if (mainWindow_)
        mainWindow_->Beep();
}

bool pwbApplication::HasMenuBar() { return mainWindow_ && mainWindow_->GetMenuBar(); }

namespace {
void GiveStatusBar(tipMenu &menu, const tipMenuData &data, menuWindow *window) {
    if (data.statusBar)
        menu.SetStatusBar(window);
    // Menu and data are walked side by side by index, so entry i must come from item i; the loop
    // ends with the shorter of the two.
    for (int i = 0; i < menu.EntryCount() && i < static_cast<int>(data.items.size()); ++i)
        if (auto *sub = tipMenu::CastDown(menu.EntryAt(i)->Submenu()); sub && data.items[i].submenu)
            GiveStatusBar(*sub, *data.items[i].submenu, window);
}

// The toolset's labels mark no letter: each entry gets the first letter of its label that no other
// entry of its menu marks, so that the letter chooses it while the menu is open.
void MarkLetters(kitui::Menu &menu) {
    // Letters that entries already mark are collected before new ones are given out, so an early
    // entry cannot take a letter that a later one has. Each submenu starts with its own
    // collection, and a letter may therefore occur again there.
    std::string taken;
    for (int i = 0; i < menu.EntryCount(); ++i)
        if (char own = kitui::MarkedLetter(menu.EntryAt(i)->Title()))
            taken += own;
    for (int i = 0; i < menu.EntryCount(); ++i) {
        kitui::MenuEntry *entry = menu.EntryAt(i);
        if (entry->IsSeparator())
            continue;
        entry->SetTitle(kitui::MarkLetter(entry->Title(), taken));
        if (kitui::Menu *sub = entry->Submenu())
            MarkLetters(*sub);
    }
}
} // namespace

void pwbApplication::PlaceMenu(int position, std::unique_ptr<tipMenuData> data) {
    kitui::MenuBar *bar = mainWindow_ ? mainWindow_->GetMenuBar() : nullptr;
    if (!bar || !data)
        return;
    auto menu = std::make_unique<tipMenu>(*data);
    MarkLetters(*menu);
    GiveStatusBar(*menu, *data, mainWindow_.get());
    // A position within the bar replaces the menu there; one beyond the end appends. With 5 menus,
    // position 2 removes menu 2 and inserts at 2, while position 7 removes nothing and inserts at
    // 5.
    if (position < bar->MenuCount())
        bar->RemoveMenu(position);
    bar->InsertMenu(std::min(position, bar->MenuCount()), std::move(menu));
    bar->Rebuild();
    // The new entries have not been given their enabled states yet.
    mainWindow_->UpdateCommandStates();
}

void pwbApplication::SetTitle(const std::string &title) {
    if (mainWindow_)
        mainWindow_->SetTitle(title);
}

void pwbApplication::AddCommands(const CommandDictionary *commands) {
    if (!mainWindow_ || !commands)
        return;
    kitui::CommandFunctions functions;
    // Each function holds its own copy of the dictionary entry, so it does not depend on the
    // dictionary afterwards. Actions go to the build stepper and other kinds to
    // toolsetCommandHandler; without a handler the command returns false.
    for (const auto &command : *commands)
        functions[command.first] = [this, entry = command.second](kitui::Attributes &a) {
            if (entry.kind == commandEntry::RunActionCommand && stepper_)
                return stepper_->RunActionCommand(entry.tag);
            return toolsetCommandHandler ? toolsetCommandHandler(entry, a) : false;
        };
    // The address of the dictionary identifies its slot: adding the same dictionary again replaces
    // its functions instead of filling a second slot.
    auto it = commandSlots_.find(commands);
    if (it != commandSlots_.end())
        mainWindow_->Space().ReplaceFunctions(it->second, std::move(functions));
    else
        commandSlots_[commands] = mainWindow_->Space().AddFunctions(std::move(functions));
}

void pwbApplication::RemoveCommands(const CommandDictionary *commands) {
    auto it = commandSlots_.find(commands);
    if (it == commandSlots_.end())
        return;
    // The slot in the space is emptied, not taken out, and a later AddCommands gets a new one. The
    // dictionary is used only as a key here and its contents are not read.
    if (mainWindow_)
        mainWindow_->Space().ReplaceFunctions(it->second, {});
    commandSlots_.erase(it);
}

void pwbApplication::RemoveStates(const StateDictionary *) {
    // The toolset's tables are copied into the space when attached; the next attachment (code 13 after
    // a switch) replaces them.
}

void pwbApplication::LoadButtonBar(const kit::ResDict &source) {
    if (!mainWindow_ || !mainWindow_->GetButtonBar())
        return;
    mainWindow_->GetButtonBar()->LoadButtons(&source);
    mainWindow_->BuildCommandList();
}

void pwbApplication::ClearOutput() { output_.Clear(); }

void pwbApplication::CloseFollowingWindows() {
    if (!mainWindow_)
        return;
    // Each window's own closing work runs from its OnClosed, whichever class's Close is called; a
    // window that went with another's closing is passed over.
    const std::vector<kitui::Window *> followers = mainWindow_->Followers();
    // The walk goes over a copy, last follower first, because closing a window can change the live
    // list. A pointer is only compared until it is found in that list, since its window may be
    // gone.
    for (auto it = followers.rbegin(); it != followers.rend(); ++it) {
        const std::vector<kitui::Window *> &now = mainWindow_->Followers();
        if (std::find(now.begin(), now.end(), *it) != now.end())
            (*it)->Close();
    }
}

void pwbApplication::OpenFileChooser(const std::string &filter, const std::string &title, const kit::Path &start,
                                     const std::string &name, std::function<int(const kit::Path &)> callback) {
    pwbfilechsr *chooser = general::IsStarted() ? general::GetFileChooser() : nullptr;
    if (!chooser)
        return;
    // With a name the chooser starts on that file in the start directory, without one just in the
    // directory. If there is no chooser, the method has already returned and the callback is not
    // called.
    if (!name.empty())
        chooser->SetFile(start.Join(name));
    else
        chooser->SetDirectory(start);
    chooser->OpenWith(
        1, 1, 8, filter.c_str(), [callback](pwbfilechsr &, const kit::Path &p) { return callback(p) != 0; },
        title.c_str(), nullptr);
}

void pwbApplication::SetCurrentProject(std::unique_ptr<project> p) {
    project_ = std::move(p);
    // The entry added for the project (disabled while it was open) is usable again.
    if (!project_ && mainWindow_)
        mainWindow_->EnableLastProjects();
    // The folder window's rows name the projects of the tree that was current.
    RefreshFolderWindow(project_.get());
}

projectViewInterface *pwbApplication::MainProjectView() {
    return mainWindow_ ? mainWindow_->ProjectView() : nullptr;
}

void pwbApplication::CloseDialog(void *dialog) {
    // The copy is needed because closing a window may unregister it. The comparison is by address,
    // so the caller has to pass the applicationWindow pointer itself; the address of another base
    // of the same object could differ.
    for (applicationWindow *w : std::vector<applicationWindow *>(windows_))
        if (static_cast<void *>(w) == dialog)
            w->CloseWindow();
}

void pwbApplication::EmptyRightList() {
    if (mainWindow_)
        if (listRulerItem *right = mainWindow_->RightList())
            right->SetContents(nullptr);
}

void pwbApplication::RefillRightList() {
    if (!mainWindow_)
        return;
    if (listRulerItem *right = mainWindow_->RightList()) {
        projectView *view = mainWindow_->ProjectView();
        // Without a view the list is emptied, just as in EmptyRightList.
        right->SetContents(view ? view->GetSelectedItem() : nullptr);
    }
}

bool pwbApplication::IsSettingsWindowShown() { return optionWindows_ && optionWindows_->IsSettingsWindowShown(); }

void pwbApplication::RefreshFolderWindow(project *p) {
    for (applicationWindow *w : WindowsOf(applicationWindow::Kind::kFolder, false))
        w->Refresh(p);
}

void pwbApplication::CloseFolderWindow() {
    if (folderWindow *w = folderWindows_ ? folderWindows_->Window() : nullptr; w && w->IsOpen())
        w->Close();
}

// ---- shellApplication

void pwbApplication::ClearLastFiles() {
    if (mainWindow_)
        mainWindow_->ClearLastFiles();
}

void pwbApplication::AddLastFile(const std::string &path) {
    if (mainWindow_)
        mainWindow_->AddLastFile(path);
}

std::string pwbApplication::EditorCommand(int kind) {
    // Kind 1 is the general editor and any other kind the one for errors; a command that is not
    // set gives an empty text.
    const std::optional<std::string> &command = kind == 1 ? Settings().editorGeneral : Settings().editorError;
    return command.value_or(std::string());
}

int pwbApplication::ShowErrorWindowPreference() { return Settings().showErrorWindow; }
bool pwbApplication::AutomaticRaising() { return Settings().automaticRaising; }
kitui::Window *pwbApplication::MainWindow() { return mainWindow_.get(); }

// Runs an application command at once, by name. Numbers, texts and text lists become attributes; a
// value of another type reaches the command only under the key "object", through issuedObject_. A
// name without a function does nothing.
void pwbApplication::IssueCommand(const std::string &selector, commandAttributes attributes) {
    kitui::Attributes a;
    a.selector = kit::Name(selector);
    for (const auto &[key, value] : attributes) {
        if (const int *n = std::any_cast<int>(&value))
            a.more.Set(kit::Name(key), static_cast<int32_t>(*n));
        else if (const std::string *s = std::any_cast<std::string>(&value))
            a.more.Set(kit::Name(key), *s);
        else if (const auto *l = std::any_cast<std::vector<std::string>>(&value))
            a.more.Set(kit::Name(key), *l);
    }
    // A command may issue another one, so the outer command's object is set aside here and put
    // back on each way out, including the rethrow.
    std::any previous = std::move(issuedObject_);
    auto object = attributes.find("object");
    issuedObject_ = object != attributes.end() ? object->second : std::any();
    if (const kitui::CommandFunction *f = kit_.Space().FindFunction(a.selector)) {
        try {
            (*f)(a);
        } catch (const std::exception &e) {
            // With a failure hook the exception is reported and ends here; without one it goes on
            // to the caller.
            if (!kit_.Space().failure) {
                issuedObject_ = std::move(previous);
                throw;
            }
            kit_.Space().failure(e);
        }
    }
    issuedObject_ = std::move(previous);
}

project *pwbApplication::SelectedProject() const {
    projectView *view = mainWindow_ ? mainWindow_->ProjectView() : nullptr;
    // The selected project may be one that the main project references, so it can differ from
    // Project().
    return view ? view->GetSelectedProject() : nullptr;
}

projectElement *pwbApplication::SelectedElement() const {
    project *p = SelectedProject();
    return p ? p->GetSelectedElement() : nullptr;
}

// ---- percent variables

std::optional<std::string> toolsetVariable::GetValue(const std::string &name) {
    // In these variables no value means that the name is not theirs, while an empty text means
    // that the name is known but there is nothing to show.
    if (name != Name())
        return std::nullopt;
    kit::Name active = Settings().activeToolset;
    return active ? active.Text() : std::string();
}

std::optional<std::string> projectVariable::GetValue(const std::string &name) {
    if (name != Name())
        return std::nullopt;
    pwbApplication *app = pwbApplication::Current();
    // With no project open the variable is empty; with one open but none selected it has no value
    // at all.
    if (!app || !app->Project())
        return std::string();
    project *p = app->SelectedProject();
    if (!p)
        return std::nullopt;
    switch (selector_) {
    case 0:
        return p->Tag().Text();
    case 1:
        return p->GetDirectory() ? p->GetDirectory()->ToString() : std::string();
    case 2:
        return p->GetOptionsFolder() ? p->GetOptionsFolder()->ToString() : std::string();
    default:
        return std::nullopt;
    }
}

std::optional<std::string> selectionVariable::GetValue(const std::string &name) {
    if (name != Name())
        return std::nullopt;
    pwbApplication *app = pwbApplication::Current();
    projectElement *element = app && app->Project() ? app->SelectedElement() : nullptr;
    // An element must be selected even for the right list's text, which is read further down.
    if (!element)
        return std::string();
    if (selector_ == 0)
        return element->GetPath() ? element->GetPath()->ToString() : std::string();
    if (selector_ == 2) {
        listRulerItem *right = app->Main() ? app->Main()->RightList() : nullptr;
        return right ? right->GetSelectionText() : std::string();
    }
    return std::string();
}

std::optional<std::string> selectedOptionsVariable::GetValue(const std::string &name) {
    if (name != Name())
        return std::nullopt;
    // The value proper is always empty; Refine builds the text from the tool name that follows the
    // variable.
    return std::string();
}

std::string selectedOptionsVariable::Refine(const std::string &, const std::string &reference,
                                            std::size_t &restOffset, std::string value) {
    // An offset past the end would make substr throw; one exactly at the end gives an empty word
    // and the value is returned as it came.
    if (restOffset > reference.size())
        return value;
    std::string word = reference.substr(restOffset);
    // The tool name runs to the next blank, or to the end if there is none. From a rest of "abc
    // def" the word is "abc" and the offset moves on by 3, to the blank. The offset moves even
    // when no options are found below, so the tool name does not remain in the result's rest.
    word = word.substr(0, word.find(' '));
    restOffset += word.size();
    pwbApplication *app = pwbApplication::Current();
    projectElement *element = app && app->Project() ? app->SelectedElement() : nullptr;
    toolset *ts = app ? app->Toolset() : nullptr;
    if (!element || !ts || word.empty())
        return value;
    kit::Name tool(word);
    kit::Name action = ts->GetActionTag(tool);
    // Options are given only if the tool has an action that the selected element accepts;
    // otherwise the value passed in is returned unchanged.
    if (!action || !element->AcceptsAction(action))
        return value;
    optionSet *options = ts->GetOptionSet(tool);
    if (!options)
        return value;
    return options->GetOptionString(element->GetOptionTag(), 0);
}

} // namespace pwb

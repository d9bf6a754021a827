/*
 * Ties the main window's named commands to functions and carries them out against the application
 * object, the settings and the configuration record. A command arrives with the attributes of its
 * issue, from which helpers work out the window or menu entry it came from; the project is looked
 * up at that moment, not when binding. Commands that need a file, colour or font open a chooser
 * and give it a hook, and the Apply functions make the change when the chooser calls back. Some
 * bound lambdas hold references to the application or the main window, so both must outlive the
 * bindings.
 */
#include "projectmanager/shell/handlers.h"

#include "platform/kit/exceptions.h"
#include "platform/kit/resource.h"
#include "platform/kitui/application.h"
#include "platform/kitui/layout.h"
#include "platform/kitui/menus.h"
#include "projectmanager/model/environ.h"
#include "projectmanager/model/project.h"
#include "projectmanager/model/projelem.h"
#include "projectmanager/model/strutil.h"
#include "projectmanager/model/toolset.h"
#include "projectmanager/model/userfiles.h"
#include "projectmanager/shell/buttonbar.h"
#include "projectmanager/shell/editorclient.h"
#include "projectmanager/shell/environwindow.h"
#include "projectmanager/shell/errorwindow.h"
#include "projectmanager/shell/execute.h"
#include "projectmanager/shell/macroeditor.h"
#include "projectmanager/shell/pwbapp.h"
#include "projectmanager/shell/settings.h"
#include "projectmanager/shell/shellwindow.h"
#include "projectmanager/widgets/choosers.h"
#include "projectmanager/widgets/containers.h"
#include "projectmanager/widgets/messages.h"
#include "projectmanager/widgets/projectview.h"
#include "projectmanager/widgets/tipmenu.h"
#include "projectmanager/widgets/treeview.h"

#include <memory>

namespace pwb {

namespace {

// Current() is dereferenced unchecked, so nothing here may run before the application object
// exists or after it is gone.
pwbApplication &App() { return *pwbApplication::Current(); }

// Blocks the window for the life of the object.
class blockScope {
  public:
    // A null window is accepted and makes the object do nothing, so callers need not test first.
    explicit blockScope(kitui::Window *window) : window_(window) {
        if (window_)
            window_->Block();
    }
    // Runs on early returns and exceptions too, which keeps each Block() paired with one
    // Unblock().
    ~blockScope() {
        if (window_)
            window_->Unblock();
    }
    // A copy would unblock the same window a second time, so copying is ruled out.
    blockScope(const blockScope &) = delete;
    blockScope &operator=(const blockScope &) = delete;

  private:
    kitui::Window *window_;
};

// The window the command was issued to (a window whose leader answered counts, not the leader).
kitui::Window *IssuingWindow(const kitui::Attributes &a) {
    return a.origin ? a.origin : a.window ? a.window : App().Main();
}

// Null until the general choosers are started. The commands that use it then open nothing but
// still answer true.
pwbfilechsr *FileChooser() { return general::IsStarted() ? general::GetFileChooser() : nullptr; }

// A command on the selected project (none: refused).
kitui::CommandFunction OnSelectedProject(void (*operation)(project &)) {
    return [operation](kitui::Attributes &) {
        project *p = App().SelectedProject();
        if (!p)
            return false;
        operation(*p);
        return true;
    };
}

// The path of the history entry that issued the command (none for another issuer).
const std::string *IssuingPath(const kitui::Attributes &a) {
    auto *entry = dynamic_cast<kitui::MenuEntry *>(a.object);
    return entry ? historyMenu::GetEntryPath(entry) : nullptr;
}

// Stores the mode by name in the settings and by number in the project, so the caller must pass a
// matching pair, such as 1 with "Relative path".
bool PathMode(pwbshellWindow &main, int mode, const char *name) {
    Settings().showPathMode = name;
    blockScope block(&main);
    // The three entries act as a radio group: the one whose name matches is switched on and the
    // other two off. Entries that are not found are skipped.
    for (const char *other : {"Full path", "Relative path", "Brief path"})
        if (kitui::MenuEntry *e = main.FindMenuEntry(std::string("View/Path/") + other))
            e->SetOn(std::string(other) == name);
    // An open project takes the mode itself; with none open it goes to the general display mode
    // instead.
    if (project *p = App().Project())
        p->SetPathMode(mode);
    else
        SetPathDisplayMode(mode);
    // Paths already on screen were made under the old mode, so the right list and the folder
    // windows are rebuilt after the mode has been set, not before.
    App().RefillRightList();
    for (applicationWindow *w : App().WindowsOf(applicationWindow::Kind::kFolder, false))
        w->Refresh(App().Project());
    return true;
}

// The three toggles: the entry of the "Preferences" menu, flipped already when it issued the command.
bool Toggle(kitui::Attributes &a, const char *name, void (*feature)(kitui::Window *window, bool on)) {
    kitui::Window *window = IssuingWindow(a);
    // The bar features act on menu windows, so a command from another kind of window is redirected
    // to the main window.
    if (!dynamic_cast<menuWindow *>(window))
        window = App().Main();
    auto *menus = dynamic_cast<pwbshellWindow *>(window);
    kitui::MenuEntry *entry = menus ? menus->FindMenuEntry(std::string("Preferences/") + name) : nullptr;
    if (!entry)
        entry = App().Main()->FindMenuEntry(std::string("Preferences/") + name);
    bool on;
    // An entry that issued the command has already changed, so its state is taken as it stands;
    // inverting it would undo the click. From another issuer the state is inverted here: an entry
    // that is off gives on = true and is then set on. With no entry at all the result is also
    // true.
    if (entry && a.object == entry) {
        on = entry->IsOn();
    } else {
        on = !(entry && entry->IsOn());
        if (entry)
            entry->SetOn(on);
    }
    feature(window, on);
    return true;
}

void MessageBarFeature(kitui::Window *window, bool on) {
    if (auto *w = dynamic_cast<menuWindow *>(window)) {
        if (on)
            w->ShowMessageBar();
        else
            w->HideMessageBar();
        // The setting is recorded only when the window could take the change, so it does not drift
        // from what is shown.
        Settings().showMessage = on;
    }
}

void ButtonBarFeature(kitui::Window *window, bool on) {
    // Unlike the message bar, the new state is not written to the settings here.
    if (auto *w = dynamic_cast<buttonBarWindow *>(window)) {
        if (on)
            w->ShowButtonBar();
        else
            w->HideButtonBar();
    }
}

void SavePreferencesFeature(kitui::Window *, bool on) { Settings().savePreferences = on; }

// Stops the current run, offers to save modified editor files, then closes the project. Cancelling
// the question answers true and leaves the project open, but the run has been stopped by then.
bool CloseProject() {
    pwbApplication &app = App();
    if (app.currentRun)
        app.currentRun->Stop();
    if (editorClient *editor = app.EditorClient(); editor && editor->HasModifiedFiles()) {
        // -1 cancels the close and 1 saves the files first; another answer goes on without saving.
        int answer = app.Display(5, 50, {});
        if (answer == -1)
            return true;
        if (answer == 1)
            editor->SaveAllFiles();
    }
    app.ShowStatus(5);
    // A Close() result of 0 means the project stayed open, so the current project, the lists and
    // the option windows are left as they were.
    if (project *p = app.Project(); p && p->Close(1) != 0) {
        // The application lets go of the project first, so that the command states worked out
        // below are those of having no project.
        app.SetCurrentProject(nullptr);
        if (listRulerItem *right = app.Main()->RightList())
            right->SetContents(nullptr);
        app.UpdateCommandStates(2, nullptr);
        if (toolset *ts = app.Toolset())
            ts->CloseOptionWindows();
    }
    app.ShowStatus(24);
    return true;
}

// Deals with unsaved toolset changes before offering a file, since loading replaces the toolset.
// Answer 1 saves first, -1 gives up, and another answer drops the changes and goes on to the
// chooser.
bool LoadConfiguration() {
    pwbApplication &app = App();
    if (toolset *ts = app.Toolset(); ts && ts->IsModified()) {
        int answer = app.Display(5, 19, {});
        if (answer == 1) {
            // Saving needs a file name. Without one the user gets a message and the load is
            // refused, so the changes are still there to be saved under a new name.
            if (!Configuration().configuredName) {
                app.Display(1, 116, {});
                return false;
            }
            if (!SaveConfiguration())
                return false;
        } else if (answer == -1) {
            return false;
        }
    }
    if (pwbfilechsr *chooser = FileChooser())
        chooser->OpenWith(
            1, 1, 4, "Resource", [](pwbfilechsr &, const kit::Path &p) { return ApplyLoadConfiguration(p) != 0; },
            "Load configuration", nullptr);
    return true;
}

// The dialog is on the heap because it outlives this call. It is deleted here only if loading its
// layout throws; after that this function does not release it.
bool OpenAbout() {
    pwbApplication &app = App();
    auto *about = new clearConfirm;
    try {
        about->Load(kitui::FindLayout(app.Kit().Resources(), "About"), "About");
    } catch (...) {
        delete about;
        throw;
    }
    about->SetLeader(app.Main());
    about->SetCancelForced(false);
    about->Centre();
    about->SetModal(true);
    about->Open();
    return true;
}

// Opens a file from the history, then rebuilds the history from the files the editor reports as
// open. Without a path or an editor there is nothing to do, and the command still counts as
// handled.
bool LastFile(const kitui::Attributes &a) {
    pwbApplication &app = App();
    const std::string *path = IssuingPath(a);
    editorClient *editor = app.EditorClient();
    if (!path || !editor)
        return true;
    // The path is used here, before ClearLastFiles(), because it is a pointer obtained from a
    // history entry that the clearing may discard.
    editor->EditFile(1, kit::Path(*path), nullptr);
    // If the editor gives no list, the history is kept rather than emptied.
    if (std::optional<std::vector<std::string>> files = editor->GetOpenFiles()) {
        app.Main()->ClearLastFiles();
        for (const std::string &f : *files)
            app.Main()->AddLastFile(f);
    }
    return true;
}

bool ShowHelp(const kitui::Attributes &a) {
    kitui::Window *window = IssuingWindow(a);
    // Without a window the tag is empty, which HelpTopicOf() maps to the general topic "option".
    App().Kit().Help().ShowTopic(HelpTopicOf(window ? window->Tag().Text() : std::string()), window);
    return true;
}

// Brings an existing error window into view, restoring it if iconified and raising it otherwise.
// It answers false when there is none.
bool OpenErrorWindow() {
    myErrorWindow *errors = ErrorWindow();
    if (!errors)
        return false;
    if (errors->IsIconified())
        errors->Uniconify();
    else
        errors->Raise();
    return true;
}

bool ExpandOrCollapse(kitui::Attributes &a, bool expand) {
    pwbApplication &app = App();
    // The window the command came from (its function is found in the main window's space).
    kitui::Window *from = IssuingWindow(a);
    // From a main-type window the command works on the whole open project; from a dialog it works
    // on that dialog's own item named "Tree". A window with neither is refused.
    if (dynamic_cast<pwbshellWindow *>(from)) {
        project *p = app.Project();
        if (!p)
            return false;
        blockScope block(app.Main());
        if (expand)
            p->ExpandAll();
        else
            p->CollapseAll();
        return true;
    }
    auto *dialog = dynamic_cast<kitui::Dialog *>(from);
    auto *tree = dialog ? dynamic_cast<pwbTreeView *>(dialog->FindItem(kit::Name("Tree"))) : nullptr;
    if (!tree)
        return false;
    blockScope block(from);
    if (expand)
        tree->ExpandAll();
    else
        tree->CollapseAll();
    return true;
}

// Presets the chooser with the stored colour, or with the default for this index if none has been
// stored.
bool ChooseColour(int index) {
    auto *chooser = new pwbcolorchsr;
    const std::optional<wsys::Colour> &current = index == kitui::kBackground ? Settings().background : Settings().foreground;
    chooser->SetColour(current ? *current : kitui::DefaultColour(index));
    // The hook runs after this function's locals may be gone, so index is captured by value.
    chooser->applyColour = [index](kitui::ColourChooser &, wsys::Colour colour) {
        if (index == kitui::kBackground)
            ApplyBackgroundColour(colour);
        else
            ApplyForegroundColour(colour);
    };
    chooser->SetTitle(index == kitui::kBackground ? "Set application background color"
                                                  : "Set application foreground color");
    chooser->Process();
    return true;
}

} // namespace

// The match is exact and case-sensitive. Tags other than these three, the empty one included,
// share the topic "option".
const char *HelpTopicOf(const std::string &windowTag) {
    if (windowTag == "pwbshell")
        return "pwbshell";
    if (windowTag == "Error window")
        return "error_win";
    if (windowTag == "Filename ext window")
        return "pwbshellFilename ext window";
    return "option";
}

// ---- the hooks

int ApplySaveConfigurationAs(const kit::Path &path) { return SaveConfigurationAsChosen(path); }

// Switches to another configuration file, rebuilding the current toolset from it. On a kit
// exception the old file name is put back and 0 is returned, so the chooser stays open. Success
// posts state change 1 and returns 1.
int ApplyLoadConfiguration(const kit::Path &path) {
    pwbApplication &app = App();
    configurationFile &configuration = Configuration();
    const std::string chosen = path.ToString();
    // Choosing the file already in use counts as success and reloads nothing.
    if (configuration.configuredName && *configuration.configuredName == chosen)
        return 1;
    // The old name is kept for the handler below, because the field is cleared before the new file
    // has proved readable.
    std::optional<std::string> kept = configuration.configuredName;
    configuration.configuredName.reset();
    toolset *ts = app.Toolset();
    // With no toolset loaded, the tag stored in the settings says which one to look for in the
    // file.
    const kit::Name tag = ts ? ts->Tag() : Settings().activeToolset;
    int result = 0;
    // -1 means the toolset load was not reached, 0 that it succeeded. Another value turns into an
    // exception below, so that failures share one way out.
    int loaded = -1;
    pwbshellWindow *main = app.Main();
    bool blocked = false;
    try {
        kit::ResDict file = ReadUserResourceFile(path);
        // The result is dropped; what counts is whether the lookup throws. If it does, control
        // leaves before the new name is set or the window is blocked.
        file.GetDict(tag.Text());
        configuration.configuredName = chosen;
        main->Block();
        // Tells the handler whether an Unblock() is still owed. It is set right after Block() and
        // cleared right after Unblock(), so the calls stay balanced wherever an exception comes
        // from.
        blocked = true;
        SavePreferences();
        Settings().editorToolsetChanged = true;
        loaded = app.LoadConfigurationToolset(tag);
        if (loaded != 0)
            throw kit::ArgumentError("the toolset cannot be built from " + chosen);
        main->Unblock();
        blocked = false;
        stateChangeEvent(1).Post();
        result = 1;
    } catch (const kit::Exception &error) {
        // A file that is no regular file (a named pipe, a device) is refused with the reason.
        const auto *refused = dynamic_cast<const kit::FileSystemError *>(&error);
        // Message 1,88 is left out in two cases: when the load returned 1, and when
        // ReportRefusedFile() has dealt with a refused file. With loaded at -1 or 2 and no refused
        // file, it is shown.
        if (loaded != 1 && !(refused && ReportRefusedFile(*refused)))
            app.Display(1, 88, {chosen});
        configuration.configuredName = kept;
        if (blocked)
            main->Unblock();
        result = 0;
    }
    // Done on both paths, so the caption shows the new name after success and the restored one, or
    // none, after failure.
    if (main)
        main->SetConfigurationCaption(configuration.configuredName ? &*configuration.configuredName : nullptr);
    return result;
}

// Answers 1 even without an editor, so the chooser may close either way.
int ApplyEditFile(const kit::Path &path) {
    if (editorClient *editor = App().EditorClient())
        editor->EditFile(1, path, nullptr);
    return 1;
}

// Sets the chosen file as template for one or more open projects. Answering 0 keeps the chooser
// open, which happens for a missing file and for a project's own makefile.
int ApplyProjectTemplate(const kit::Path &path) {
    pwbApplication &app = App();
    if (!path.Exists()) {
        app.Display(3, 95, {});
        return 0;
    }
    project *main = app.Project();
    std::vector<project *> projects;
    if (main)
        for (kit::Name tag : main->GetProjectTagList())
            if (project *p = main->FindProject(tag))
                projects.push_back(p);
    for (project *p : projects) {
        const kit::Path *makefile = p->Root() ? p->Root()->GetPath() : nullptr;
        // The makefile path may be relative, so it is made absolute against its own project before
        // the comparison. A project cannot be its own template.
        if (makefile && p->MakeAbsolutePath(makefile->ToString()) == path) {
            app.Display(3, 76, {makefile->LastElement()});
            return 0;
        }
    }
    std::vector<project *> concerned = projects;
    // Stays 1, meaning all listed projects, when there are fewer than two and the question is not
    // asked.
    int answer = 1;
    if (projects.size() > 1) {
        // With three projects open, answer 1 keeps all three, 0 narrows the list to the selected
        // one and -1 empties it.
        answer = app.Display(5, 106, {});
        if (answer == -1)
            concerned.clear();
        else if (answer == 0) {
            project *selected = app.SelectedProject();
            // The count is 0 when nothing is selected, so a null pointer does not get into the
            // list.
            concerned.assign(selected ? 1 : 0, selected);
        }
    }
    for (project *p : concerned) {
        p->SetTemplate(path);
        // Comes after SetTemplate(), so the projects end up marked unmodified whatever that call
        // did to the mark.
        p->SetModified(0);
    }
    // A cancelled question changed nothing, so no state change is posted; the function still
    // returns 1 and the chooser may close.
    if (answer != -1)
        stateChangeEvent(4).Post();
    return 1;
}

// Changes the running display and the stored setting together, and flags that the look was
// changed. The foreground and font hooks follow the same pattern.
bool ApplyBackgroundColour(wsys::Colour colour) {
    Settings().lookChanged = true;
    App().Kit().SetColour(kitui::kBackground, colour);
    Settings().background = colour;
    return true;
}

bool ApplyForegroundColour(wsys::Colour colour) {
    Settings().lookChanged = true;
    App().Kit().SetColour(kitui::kForeground, colour);
    Settings().foreground = colour;
    return true;
}

bool ApplyApplicationFont(const std::string &face, int points) {
    Settings().lookChanged = true;
    kitui::FontKey key;
    key.family = face;
    key.points = points;
    App().Kit().SetFont(kitui::Font(key));
    // The setting holds the formatted key, made from the same family and size that were just
    // applied.
    Settings().font = key.Format();
    return true;
}

// ---- binding

void BindMainWindowHandlers(pwbApplication &app, pwbshellWindow &main) {
    // The project is opened by the hook, so an OpenProject() result of 0 becomes false and the
    // chooser stays open for another choice.
    main.BindCommand("Open project", [](kitui::Attributes &) {
        if (pwbfilechsr *chooser = FileChooser())
            chooser->OpenWith(
                1, 1, 8, "Project",
                [](pwbfilechsr &, const kit::Path &p) { return OpenProject(nullptr, p) != 0; }, "Open project",
                nullptr);
        return true;
    });
    main.BindCommand("Save project", [&app](kitui::Attributes &) {
        project *p = app.Project();
        if (!p)
            return false;
        app.ShowStatus(47);
        {
            // The inner braces end the block before the closing status is shown.
            blockScope block(app.Main());
            p->Save(nullptr);
        }
        app.ShowStatus(24);
        return true;
    });
    main.BindCommand("Close project", [](kitui::Attributes &) { return CloseProject(); });
    main.BindCommand("Select template", [](kitui::Attributes &) {
        if (pwbfilechsr *chooser = FileChooser())
            chooser->OpenWith(
                1, 1, 8, "Project",
                [](pwbfilechsr &, const kit::Path &p) { return ApplyProjectTemplate(p) != 0; },
                "Select project template", nullptr);
        return true;
    });
    main.BindCommand("Add", OnSelectedProject([](project &p) { p.AddToSelected(); }));
    main.BindCommand("Rename", OnSelectedProject([](project &p) { p.RenameSelected(); }));
    main.BindCommand("Remove", OnSelectedProject([](project &p) { p.RemoveSelected(); }));
    main.BindCommand("Move up", OnSelectedProject([](project &p) { p.MoveSelectedUp(); }));
    main.BindCommand("Move down", OnSelectedProject([](project &p) { p.MoveSelectedDown(); }));
    main.BindCommand("Update dependencies", [&app](kitui::Attributes &) {
        project *p = app.SelectedProject();
        if (!p)
            return false;
        app.ShowStatus(29);
        blockScope block(app.Main());
        p->UpdateDependencies(1);
        return true;
    });
    main.BindCommand("Edit a text file", [](kitui::Attributes &) {
        if (pwbfilechsr *chooser = FileChooser())
            chooser->OpenWith(
                1, 1, 0, "Default", [](pwbfilechsr &, const kit::Path &p) { return ApplyEditFile(p) != 0; },
                "Edit a file", nullptr);
        return true;
    });
    main.BindCommand("Expand all", [](kitui::Attributes &a) { return ExpandOrCollapse(a, true); });
    main.BindCommand("Collapse all", [](kitui::Attributes &a) { return ExpandOrCollapse(a, false); });
    // One lambda serves both orders. The key is captured by value, 0 for name and 1 for extension,
    // since the loop variable is gone when the command runs.
    for (int key : {0, 1})
        main.BindCommand(key == 0 ? "Order by name" : "Order by extension", [&app, key](kitui::Attributes &) {
            project *p = app.Project();
            if (!p)
                return false;
            blockScope block(app.Main());
            p->SortSelected(key);
            // Sorting changes the project's order, so the right list is filled again, still inside
            // the block.
            app.RefillRightList();
            return true;
        });
    // Static because the handlers read it long after this function has returned. The index is also
    // the mode number, so the order of the names must not change: 0 is "Full path" and 2 is "Brief
    // path".
    static const char *const kModes[] = {"Full path", "Relative path", "Brief path"};
    for (int mode = 0; mode < 3; ++mode)
        main.BindCommand(kModes[mode], [&app, mode](kitui::Attributes &) {
            return PathMode(*app.Main(), mode, kModes[mode]);
        });
    main.BindCommand("Environment variables", [](kitui::Attributes &) { return OpenEnvironmentWindow(); });
    main.BindCommand("Macro editor", [](kitui::Attributes &) { return OpenMacroEditor(); });
    main.BindCommand("Show message bar", [](kitui::Attributes &a) { return Toggle(a, "Show message bar", MessageBarFeature); });
    main.BindCommand("Show button bar", [](kitui::Attributes &a) { return Toggle(a, "Show button bar", ButtonBarFeature); });
    main.BindCommand("Save preferences", [](kitui::Attributes &a) { return Toggle(a, "Save preferences", SavePreferencesFeature); });
    main.BindCommand("Customize button bar", [&app](kitui::Attributes &) {
        buttonBar *bar = app.Main()->GetButtonBar();
        if (!bar)
            return false;
        bar->OpenEditor();
        return true;
    });
    main.BindCommand("Background", [](kitui::Attributes &) { return ChooseColour(kitui::kBackground); });
    main.BindCommand("Foreground", [](kitui::Attributes &) { return ChooseColour(kitui::kForeground); });
    main.BindCommand("Select fonts", [&main](kitui::Attributes &) {
        auto *chooser = new pwbfontchsr;
        // Preset with the font the main window shows.
        kitui::FontKey key = main.DetermineFont().Key();
        chooser->Preset(key);
        chooser->applyFont = [](kitui::FontChooser &, const std::string &face, int points) {
            return ApplyApplicationFont(face, points);
        };
        chooser->Process();
        return true;
    });
    // With no toolset, or one without changes, nothing is written and the command counts as done.
    main.BindCommand("Save configuration", [&app](kitui::Attributes &) {
        toolset *ts = app.Toolset();
        if (ts && ts->IsModified())
            return SaveConfiguration() != 0;
        return true;
    });
    main.BindCommand("Save configuration as", [](kitui::Attributes &) {
        if (pwbfilechsr *chooser = FileChooser()) {
            // The suggested name is set before the chooser is started, so it is there when the
            // chooser comes up.
            chooser->SetFile(kit::Path(GetConfigurationSaveName()));
            chooser->ProcessWith(
                0, 1, 0, "Resource",
                [](pwbfilechsr &, const kit::Path &p) { return ApplySaveConfigurationAs(p) != 0; },
                "Save configuration as", nullptr);
        }
        return true;
    });
    main.BindCommand("Load configuration", [](kitui::Attributes &) { return LoadConfiguration(); });
    main.BindCommand("About", [](kitui::Attributes &) { return OpenAbout(); });
    // Works only from a history entry, as the path comes from the entry itself; another issuer is
    // refused. Whether the project could be opened does not affect the answer.
    main.BindCommand("Last project", [&app](kitui::Attributes &a) {
        const std::string *path = IssuingPath(a);
        if (!path)
            return false;
        blockScope block(app.Main());
        OpenProject(nullptr, kit::Path(*path));
        return true;
    });
    main.BindCommand("Last file", [](kitui::Attributes &a) { return LastFile(a); });
    main.BindCommand("OpenErrorWindow", [](kitui::Attributes &) { return OpenErrorWindow(); });
    main.BindCommand("help pwb", [](kitui::Attributes &a) { return ShowHelp(a); });
}

} // namespace pwb

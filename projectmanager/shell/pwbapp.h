// The project manager's application object: the main window, the current toolset and project, the
// command-state tables, the observers of the project tree, the percent variables of the button
// commands and the editor client; the services the project model asks of the shell; the state-change
// events the model and the windows post, handled in post order on the loop; and the toolset switches.
#pragma once

#include "projectmanager/model/shell.h"
#include "projectmanager/shell/application.h"
#include "projectmanager/shell/commandstates.h"
#include "projectmanager/shell/kitposter.h"
#include "projectmanager/shell/outputtext.h"
#include "projectmanager/shell/percentvars.h"

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace kitui {
class Application;
}

namespace pwb {

class buildStepper;
class editorClient;
class execute;
class pwbshellWindow;
class pwbDialogs;
class project;
class projectElement;
class stateSelectionObserver;
class optionsWindowObserver;
class optionsProjectWindowObserver;
class optionWindows;
class folderWindowCommands;
class toolset;

// The windows that edit per-element and per-project settings (option windows, the options folder
// window, the filename extensions window, the search path and macro editor windows) reach the
// application through this interface; each registers when made and unregisters when deleted.
class applicationWindow {
  public:
    enum class Kind { kOption, kFolder, kFilenameExtensions, kBuffer };
    virtual ~applicationWindow() = default;
    virtual Kind WindowKind() const = 0;
    virtual bool IsShown() const = 0;
    // An option window shows the element of the project.
    virtual void ShowElement(projectElement &element, project &owner) { (void)element, (void)owner; }
    // The filename extensions and buffer windows show a project's settings.
    virtual void ShowProject(kit::Name projectTag) { (void)projectTag; }
    // Drops the pending edits and shows the model's values again.
    virtual void Reload() {}
    // The folder window rebuilds itself for the project.
    virtual void Refresh(project *main) { (void)main; }
    virtual void CloseWindow() {}
};

// A state-change event: a code 1 to 14 and three tags (the model's interned names, not owned).
class stateChangeEvent {
  public:
    explicit stateChangeEvent(int code) : code_(code) {}
    void SetArguments(kit::Name elementTag, kit::Name toolTag, kit::Name projectTag) {
        elementTag_ = elementTag, toolTag_ = toolTag, projectTag_ = projectTag;
    }
    int Code() const { return code_; }
    // Posts the event into the shell's queue (handled after those waiting).
    void Post() const;
    // Does what the code asks; 1.
    int Handle() const;

  private:
    int code_;
    kit::Name elementTag_, toolTag_, projectTag_;
};

class pwbApplication : public Shell, public shellApplication {
  public:
    static constexpr const char *kVersion = "2.10";

    explicit pwbApplication(kitui::Application &kit);
    ~pwbApplication() override;
    pwbApplication(const pwbApplication &) = delete;
    pwbApplication &operator=(const pwbApplication &) = delete;
    // The application while it lives (none otherwise).
    static pwbApplication *Current();

    kitui::Application &Kit() { return kit_; }
    pwbshellWindow *Main() const { return mainWindow_.get(); }
    toolset *Toolset() const { return toolset_.get(); }
    project *Project() const { return project_.get(); }
    commandStates &States() { return states_; }
    percentVariables *PercentVariables() const { return percent_.get(); }
    editorClient *EditorClient() const { return editor_.get(); }
    outputText &Output() { return output_; }
    // The build stepper (from InitialiseApplication on) and the loop's queue the runs post to.
    buildStepper *Stepper() const { return stepper_.get(); }
    eventPoster &Poster() { return *poster_; }

    // The fatal-error flag: a kit exception reached the top level.
    bool fatalError = false;
    // The captured run in progress and the tag of its action (the build stepper's).
    execute *currentRun = nullptr;
    kit::Name currentActionTag;

    void InitialiseApplication();
    void CloseApplication();

    // Command states (codes 1 to 13).
    void UpdateCommandStates(int code, const std::string *first, kit::Name command = {}, bool enabled = false);
    void SetCommandState(kit::Name command, bool enabled) { UpdateCommandStates(1, nullptr, command, enabled); }

    // The toolset operations: 0 the toolset became current, 1 the user cancelled, 2 it was not built.
    int SwitchToolset(kit::Name tag);
    int LoadToolset(kit::Name tag);
    int LoadConfigurationToolset(kit::Name tag);

    // Handles the state changes waiting in the shell's queue, in post order (also those posted
    // meanwhile).
    void DrainStateChanges();

    // The setting windows of later parts.
    void RegisterWindow(applicationWindow *window);
    void UnregisterWindow(applicationWindow *window);
    const std::vector<applicationWindow *> &Windows() const { return windows_; }
    // The option windows of the toolset's tools (none before start-up).
    optionWindows *OptionWindows() const { return optionWindows_.get(); }
    // The options folder window and its commands (none before start-up).
    folderWindowCommands *FolderWindows() const { return folderWindows_.get(); }
    std::vector<applicationWindow *> WindowsOf(applicationWindow::Kind kind, bool shownOnly) const;

    // Binds a toolset command ("RunActionCommand" and "ToolOptionsCommand" kinds) to its handler;
    // unbound kinds do nothing.
    std::function<bool(const commandEntry &, kitui::Attributes &)> toolsetCommandHandler;
    // Application commands ("EndExecution", "ShellCommand", "OpenErrorBrowser") by name.
    void BindApplicationCommand(const std::string &name, kitui::CommandFunction function);

    // ---- Shell
    int Display(int kind, int number, const std::vector<std::string> &arguments) override;
    void UpdateCommandStates(int code) override { UpdateCommandStates(code, nullptr); }
    void ShowStatus(int number) override;
    // The numbered status text shown last (0 before any).
    int ShownStatus() const { return shownStatus_; }
    void AddLastProject(const std::string &path) override;
    void Block() override;
    void Unblock() override;
    void Beep() override;
    bool HasMenuBar() override;
    void PlaceMenu(int position, std::unique_ptr<tipMenuData> menu) override;
    void SetTitle(const std::string &title) override;
    void AddCommands(const CommandDictionary *commands) override;
    void RemoveCommands(const CommandDictionary *commands) override;
    void RemoveStates(const StateDictionary *states) override;
    void LoadButtonBar(const kit::ResDict &source) override;
    void ClearOutput() override;
    void CloseFollowingWindows() override;
    void OpenFileChooser(const std::string &filter, const std::string &title, const kit::Path &start,
                         const std::string &name, std::function<int(const kit::Path &)> callback) override;
    project *CurrentProject() override { return project_.get(); }
    toolset *ActiveToolset() override { return toolset_.get(); }
    void SetCurrentProject(std::unique_ptr<project> p) override;
    projectViewInterface *MainProjectView() override;
    void CloseDialog(void *dialog) override;
    void EmptyRightList() override;
    // The project list refilled from the element selected in the tree (its files' states read again).
    void RefillRightList();
    void RefreshFolderWindow(project *p) override;
    void CloseFolderWindow() override;
    bool IsSettingsWindowShown() override;

    // ---- shellApplication
    void ClearLastFiles() override;
    void AddLastFile(const std::string &path) override;
    std::string EditorCommand(int kind) override;
    int ShowErrorWindowPreference() override;
    bool AutomaticRaising() override;
    bool HasMainProject() override { return project_ != nullptr; }
    kitui::Window *MainWindow() override;
    void IssueCommand(const std::string &selector, commandAttributes attributes) override;
    void CommandOfRunEnded() override {
        if (onCommandOfRunEnded)
            onCommandOfRunEnded();
    }

    // The main window's project view's selected project and element.
    project *SelectedProject() const;
    projectElement *SelectedElement() const;

    // The dialogs of the project commands and settings (made on first use).
    std::unique_ptr<pwbDialogs> dialogs;

    // Watchers (the test driver's): each numbered message shown, each state change handled.
    std::function<void(int kind, int number, const std::vector<std::string> &arguments)> onDisplay;
    std::function<void(const kit::ClientEvent &event)> onStateChange;
    std::function<void(int number)> onStatus;
    // ... and each end of a tool run's command as the main thread handles it.
    std::function<void()> onCommandOfRunEnded;

  private:
    int BuildToolset(kit::Name tag);
    commandStates::context StateContext();

    kitui::Application &kit_;
    Shell *previousShell_ = nullptr;
    int shownStatus_ = 0;
    std::unique_ptr<pwbshellWindow> mainWindow_;
    std::unique_ptr<toolset> toolset_;
    std::unique_ptr<project> project_;
    commandStates states_;
    std::unique_ptr<stateSelectionObserver> selectionObserver_;
    std::unique_ptr<optionsWindowObserver> optionsObserver_;
    std::unique_ptr<optionsProjectWindowObserver> projectObserver_;
    std::unique_ptr<optionWindows> optionWindows_;
    std::unique_ptr<folderWindowCommands> folderWindows_;
    std::unique_ptr<percentVariables> percent_;
    std::unique_ptr<kitEventPoster> poster_;
    std::unique_ptr<editorClient> editor_;
    std::unique_ptr<buildStepper> stepper_;
    // The "object" attribute of the application command being issued (the finished run of an
    // "EndExecution").
    std::any issuedObject_;
    outputText output_;
    std::vector<applicationWindow *> windows_;
    std::map<const CommandDictionary *, int> commandSlots_;
    kitui::CommandFunctions applicationCommands_;
    int applicationCommandsIndex_ = -1;
    bool draining_ = false;
};

// The percent-variable entries of the application.
class toolsetVariable : public percentVariable {
  public:
    toolsetVariable() : percentVariable("t") {}
    std::optional<std::string> GetValue(const std::string &name) override;
};

class projectVariable : public percentVariable {
  public:
    projectVariable(std::string name, int selector) : percentVariable(std::move(name)), selector_(selector) {}
    std::optional<std::string> GetValue(const std::string &name) override;

  private:
    int selector_;
};

class selectionVariable : public percentVariable {
  public:
    selectionVariable(std::string name, int selector) : percentVariable(std::move(name)), selector_(selector) {}
    std::optional<std::string> GetValue(const std::string &name) override;

  private:
    int selector_;
};

class selectedOptionsVariable : public percentVariable {
  public:
    selectedOptionsVariable() : percentVariable("so") {}
    std::optional<std::string> GetValue(const std::string &name) override;
    std::string Refine(const std::string &name, const std::string &reference, std::size_t &restOffset,
                       std::string value) override;
    // An option string is command-line text: quoted as an option string, not as one word.
    std::string Quote(const std::string &value, commandForm form) const override {
        return QuoteOptionString(value, form);
    }
};

} // namespace pwb

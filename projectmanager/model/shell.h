// The services of the project manager's shell that the project model calls, behind one interface.
// The shell installs its implementation at start-up; the tests install a RecordingShell.
#pragma once

#include "platform/kit/event.h"
#include "platform/kit/name.h"

#include "platform/kit/path.h"

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace kit {
class ResDict;
}

namespace pwb {

class tipMenuData;
class project;
class projectViewInterface;
class toolset;

// A menu item with its tip; an item may open a submenu.
struct tipMenuItem {
    kit::Name tag;
    std::string label;
    std::string tip;
    std::unique_ptr<tipMenuData> submenu;
};

// A menu of the main window whose items show tips in the status bar.
class tipMenuData {
  public:
    // A menu resource: "title" and "items", each item a dictionary with "tag", "label" and optionally
    // "submenu" (a menu resource).
    static std::unique_ptr<tipMenuData> Load(const kit::ResDict &resource);
    void AddTip(size_t item, const std::string &text) { items.at(item).tip = text; }
    void SetStatusBar() { statusBar = true; }

    std::string title;
    std::vector<tipMenuItem> items;
    bool statusBar = false;
};

// What a command of the command dictionary runs when it is issued.
struct commandEntry {
    enum Kind { RunActionCommand, OpenToolOptionsCommand } kind;
    kit::Name tag; // the action or the tool
    friend bool operator==(const commandEntry &, const commandEntry &) = default;
};
using CommandDictionary = std::vector<std::pair<kit::Name, commandEntry>>;
// Enabled (1) or disabled (0) per action, tool or submenu tag.
using StateDictionary = std::unordered_map<kit::Name, int>;

// State-change event codes (handled later by the shell).
enum StateChange {
    kConfigurationSaved = 1,    // disables "Save configuration"
    kConfigurationChanged = 2,  // enables "Save configuration"
    kOptionsChanged = 3,        // (element option tag, tool tag, project tag)
    kProjectModified = 4,       // enables "Save project"
    kProjectSaved = 5,          // disables "Save project"
    kOptionsFolderSaved = 6,    // (none, none, project tag)
    kConfigurationReviewed = 7, // "Save configuration" re-evaluated
    kElementKindChanged = 8,
    kProjectStatesChanged = 13,
};

class Shell {
  public:
    virtual ~Shell();

    // Shows numbered message `number` of `kind` with its argument texts. Answers 1 (affirmative or
    // acknowledged), 0 (negative), -1 (cancel) or -2 (nothing shown).
    virtual int Display(int kind, int number, const std::vector<std::string> &arguments) = 0;
    // Queues a state-change event for the shell.
    void PostStateChange(int code, kit::Name first = {}, kit::Name second = {}, kit::Name third = {}) {
        events_.Post({code, first, second, third});
    }
    kit::EventQueue &Events() { return events_; }
    // Sets the enable states of the application's commands for an event code.
    virtual void UpdateCommandStates(int code) = 0;
    // Shows a numbered status text in the main window's status bar.
    virtual void ShowStatus(int number) = 0;
    // Adds a project path to the history of recently opened projects.
    virtual void AddLastProject(const std::string &path) = 0;
    // The main window.
    virtual void Block() = 0;
    virtual void Unblock() = 0;
    virtual void Beep() = 0;
    virtual bool HasMenuBar() = 0;
    // Replaces the menu at a position of the menu bar; the old one is deleted.
    virtual void PlaceMenu(int position, std::unique_ptr<tipMenuData> menu) = 0;
    virtual void SetTitle(const std::string &title) = 0;
    // The toolset's commands enter and leave the main window's command space.
    virtual void AddCommands(const CommandDictionary *commands) = 0;
    virtual void RemoveCommands(const CommandDictionary *commands) = 0;
    virtual void RemoveStates(const StateDictionary *states) = 0;
    // The button bar loads its buttons from a "buttonBar" entry of this resource.
    virtual void LoadButtonBar(const kit::ResDict &source) = 0;
    // Empties the build output pane.
    virtual void ClearOutput() = 0;
    // Closes every window that follows the main window, the last first.
    virtual void CloseFollowingWindows() = 0;
    // Opens the shared file chooser for one file with a named filter set and a title, started in the
    // folder `start` (on its file `name` unless that is empty); the callback gets the chosen path and
    // answers whether it was accepted.
    virtual void OpenFileChooser(const std::string &filter, const std::string &title, const kit::Path &start,
                                 const std::string &name, std::function<int(const kit::Path &)> callback) = 0;
    // The application's one open top project (null when none) and its active toolset.
    virtual project *CurrentProject() = 0;
    virtual toolset *ActiveToolset() = 0;
    // Makes a project the current one (the shell owns it); null clears it.
    virtual void SetCurrentProject(std::unique_ptr<project> p) = 0;
    // The main window's project view (null without windows) and the closing of a command's dialog.
    virtual projectViewInterface *MainProjectView() { return nullptr; }
    virtual void CloseDialog(void *dialog) { (void)dialog; }
    // Empties the main window's "RightList" (after a failed open).
    virtual void EmptyRightList() {}
    // Rebuilds the options folder window for a project when it is open.
    virtual void RefreshFolderWindow(project *p) { (void)p; }
    // Closes the options folder window when it is open (its rows name the closing project's files).
    virtual void CloseFolderWindow() {}
    // Whether a window that edits settings of the projects is shown (the filename extensions, system
    // dependencies paths or macro editor window): projects are then neither removed nor renamed.
    virtual bool IsSettingsWindowShown() { return false; }

  private:
    kit::EventQueue events_;
};

// The application's shell. Without one the program cannot go on: the fatal message is printed and
// the program is abandoned.
Shell &GetShell();
// Installs the shell (null removes it); gives the one installed before.
Shell *SetShell(Shell *shell);

// A shell for the tests: records every message and event and answers questions from a queue.
class RecordingShell : public Shell {
  public:
    struct Message {
        int kind, number;
        std::vector<std::string> arguments;
        friend bool operator==(const Message &, const Message &) = default;
    };

    RecordingShell();
    ~RecordingShell() override;

    int Display(int kind, int number, const std::vector<std::string> &arguments) override;
    void UpdateCommandStates(int code) override { commandStates.push_back(code); }
    void ShowStatus(int number) override { statuses.push_back(number); }
    void AddLastProject(const std::string &path) override { lastProjects.push_back(path); }
    void Block() override { ++blocks; }
    void Unblock() override { --blocks; }
    void Beep() override { ++beeps; }
    bool HasMenuBar() override { return hasMenuBar; }
    void PlaceMenu(int position, std::unique_ptr<tipMenuData> menu) override {
        menus[position] = std::move(menu);
    }
    void SetTitle(const std::string &t) override { title = t; }
    void AddCommands(const CommandDictionary *c) override { commands = c; }
    void RemoveCommands(const CommandDictionary *c) override {
        if (commands == c)
            commands = nullptr;
    }
    void RemoveStates(const StateDictionary *) override {}
    void LoadButtonBar(const kit::ResDict &source) override;
    void ClearOutput() override { ++outputClears; }
    void CloseFollowingWindows() override { ++followingClosed; }
    void OpenFileChooser(const std::string &filter, const std::string &title, const kit::Path &start,
                         const std::string &name, std::function<int(const kit::Path &)> callback) override {
        chooser = {filter, title, start, name, std::move(callback)};
    }
    project *CurrentProject() override { return currentProject; }
    toolset *ActiveToolset() override { return activeToolset; }
    void SetCurrentProject(std::unique_ptr<project> p) override;
    void CloseDialog(void *dialog) override { closedDialogs.push_back(dialog); }
    void EmptyRightList() override { ++rightListEmptied; }
    void RefreshFolderWindow(project *) override { ++folderRefreshes; }
    void CloseFolderWindow() override { ++folderCloses; }
    bool IsSettingsWindowShown() override { return settingsWindowShown; }

    // The events posted since the last call, taken out of the queue.
    std::vector<kit::ClientEvent> TakeEvents();
    // Only their codes.
    std::vector<int> TakeEventCodes();

    std::vector<Message> messages;
    std::deque<int> answers; // answers to give, in order; 1 when empty
    std::vector<int> commandStates, statuses;
    std::vector<std::string> lastProjects;
    int blocks = 0, beeps = 0;
    bool hasMenuBar = true;
    std::map<int, std::unique_ptr<tipMenuData>> menus;
    std::string title;
    const CommandDictionary *commands = nullptr;
    std::shared_ptr<kit::ResDict> buttonBarSource;
    int outputClears = 0, followingClosed = 0;
    std::vector<void *> closedDialogs;
    int rightListEmptied = 0, folderRefreshes = 0, folderCloses = 0;
    bool settingsWindowShown = false;
    struct Chooser {
        std::string filter, title;
        kit::Path start;
        std::string name;
        std::function<int(const kit::Path &)> callback;
    } chooser;
    project *currentProject = nullptr;
    std::unique_ptr<project> ownedProject; // the one the commands made current
    toolset *activeToolset = nullptr;

  private:
    Shell *previous_;
};

} // namespace pwb

// The services of the project manager's shell that the project model calls, behind one interface.
// The shell installs its implementation at start-up; the tests install a RecordingShell.
#pragma once

#include "platform/kit/event.h"
#include "platform/kit/name.h"

#include <deque>
#include <string>
#include <vector>

namespace pwb {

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

    RecordingShell() : previous_(SetShell(this)) {}
    ~RecordingShell() override { SetShell(previous_); }

    int Display(int kind, int number, const std::vector<std::string> &arguments) override;
    void UpdateCommandStates(int code) override { commandStates.push_back(code); }
    void ShowStatus(int number) override { statuses.push_back(number); }
    void AddLastProject(const std::string &path) override { lastProjects.push_back(path); }
    void Block() override { ++blocks; }
    void Unblock() override { --blocks; }
    void Beep() override { ++beeps; }

    // The events posted since the last call, taken out of the queue.
    std::vector<kit::ClientEvent> TakeEvents();
    // Only their codes.
    std::vector<int> TakeEventCodes();

    std::vector<Message> messages;
    std::deque<int> answers; // answers to give, in order; 1 when empty
    std::vector<int> commandStates, statuses;
    std::vector<std::string> lastProjects;
    int blocks = 0, beeps = 0;

  private:
    Shell *previous_;
};

} // namespace pwb

// The build stepper: "Build" and "Rebuild" of the main window as a sequence of captured tool runs,
// one at a time. It never waits: each step returns to the loop, and the end of each run ("EndExecution")
// issues the next step to the main window's "Build" command. The same unit runs a single toolset
// action on the selected element and stops the running action.
#pragma once

#include "platform/kit/name.h"
#include "platform/kitui/commands.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pwb {

class execute;
class pwbApplication;
class projectElement;

// The state of the build in progress (all empty between builds).
struct buildState {
    // The modules of the build in order; empty for the build of one element that is neither a module
    // nor a root with children (hasModuleList false).
    std::vector<projectElement *> moduleList;
    bool hasModuleList = false;
    int moduleCount = 0;
    int nextModuleIndex = 0;
    // (element, action tag) rows of the module being built.
    std::vector<std::pair<projectElement *, kit::Name>> actionList;
    int actionCount = 0;
    int nextActionIndex = 0;
    bool firstAction = true;
    // 1 for "Build" (only what is out of date), 0 for "Rebuild".
    int onlyOutOfDate = 0;
    // The run made for the current step, owned here until it is started.
    std::unique_ptr<execute> buildRun;
    // The element the user built (its name heads the output).
    projectElement *selected = nullptr;
};

class buildStepper {
  public:
    // The stepper's modes, tested as bits.
    enum Mode { kIdle = 0, kSingleAction = 1, kBuildStep = 2, kLastAction = 4, kLastOfModule = 8 };
    // The step names carried by the issued "Build" commands (under the key "step").
    static constexpr const char *kStepKey = "step";

    explicit buildStepper(pwbApplication &application);
    ~buildStepper();
    buildStepper(const buildStepper &) = delete;
    buildStepper &operator=(const buildStepper &) = delete;

    // "Build" and "Rebuild" of the user, and the steps the stepper issues to itself.
    bool BuildCommand(kitui::Attributes &attributes);
    // The end of a captured run; false when no run is given.
    bool EndExecutionCommand(execute *run);
    // A toolset action on the selected element; true when a run was started.
    bool RunActionCommand(kit::Name actionTag);
    // Stops the captured run in progress; true always.
    bool StopActionCommand();

    int StepperMode() const { return mode_; }
    const buildState &State() const { return state_; }
    // Whether nothing is left of a build (no lists, no run, the first-action flag set).
    bool IsReset() const;

  private:
    bool BuildModuleList(projectElement *element, kit::Name command);
    void AppendModule(projectElement *module);
    void AppendDependedModules(projectElement *module);
    void CollectModule(projectElement *module);
    bool CheckActionCommands(kit::Name actionTag);
    bool StartBuildAction();
    void NoteStaleMakefiles();
    void ResetBuild();
    // No build step or action running any more: the stepper's and the application's run state
    // cleared, the output pane up to date.
    void EnterIdle();
    // A tool starts: the message bar says "Working..." (status text 5) until EnterIdle.
    void ShowWorking();
    void IssueStep(const char *step);
    void ClearErrorsForBuild();
    std::optional<std::string> LogPath() const;
    bool BrowseFlag(kit::Name actionTag) const;

    pwbApplication &app_;
    buildState state_;
    int mode_ = kIdle;
    // Directories pushed for runs in progress (each popped once at the run's end).
    int pushed_ = 0;
    // The message bar shows "Working..." for a run of this stepper.
    bool working_ = false;
};

} // namespace pwb

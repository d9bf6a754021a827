#include "projectmanager/shell/buildstepper.h"

#include "platform/kit/path.h"
#include "projectmanager/model/project.h"
#include "projectmanager/model/projelem.h"
#include "projectmanager/model/toolset.h"
#include "projectmanager/shell/errorwindow.h"
#include "projectmanager/shell/execute.h"
#include "projectmanager/shell/pwbapp.h"
#include "projectmanager/shell/settings.h"
#include "projectmanager/shell/shellwindow.h"
#include "projectmanager/widgets/projectview.h"

#include <algorithm>
#include <filesystem>

namespace pwb {

namespace {

constexpr const char *kBuild = "Build";
constexpr const char *kRebuild = "Rebuild";
constexpr const char *kNextModule = "NextModuleBuildStep";
constexpr const char *kNextSub = "NextSubBuildStep";
constexpr const char *kFreeAndReset = "FreeAndResetBuild";

bool IsModule(const projectElement *e) { return e && e->GetObjectType() == kModuleObject; }

// The file an action of an element writes, named in the project's directory (the current one while
// the action runs). Its folder is made first, as the makefile's recipes make theirs, so that a tree
// holding only the sources builds. None for an action without a target, and none made for a
// simulated build, which writes nothing.
std::vector<std::string> PrepareActionOutputs(projectElement *element, kit::Name actionTag, bool simulate) {
    if (simulate || !element || element->GetBuildActionTag() != actionTag)
        return {};
    const std::optional<kit::Path> target = element->GetTargetPath();
    if (!target)
        return {};
    const std::string name = target->ToString();
    const std::filesystem::path folder = std::filesystem::path(name).parent_path();
    std::error_code ignored; // a folder that cannot be made is the tool's to report
    if (!folder.empty())
        std::filesystem::create_directories(folder, ignored);
    return {name};
}

} // namespace

buildStepper::buildStepper(pwbApplication &application) : app_(application) {}

buildStepper::~buildStepper() {
    // A run handed to the loop belongs to its end; a directory still pushed goes with the stepper.
    while (pushed_ > 0) {
        kit::PopDirectory();
        --pushed_;
    }
}

bool buildStepper::IsReset() const {
    return !state_.hasModuleList && state_.moduleList.empty() && state_.actionList.empty() && !state_.buildRun &&
           state_.moduleCount == 0 && state_.nextModuleIndex == 0 && state_.nextActionIndex == 0 &&
           state_.firstAction && !state_.selected;
}

void buildStepper::ResetBuild() { state_ = buildState(); }

void buildStepper::EnterIdle() {
    mode_ = kIdle;
    app_.currentRun = nullptr;
    app_.currentActionTag = kit::Name();
    // The message bar says "Working..." while the tools run, and "Ready" again once they have ended
    // (unless it says so already: closing the project while a tool stops shows it at once).
    if (working_) {
        working_ = false;
        if (app_.ShownStatus() != 24)
            app_.ShowStatus(24);
    }
    // The runs pace the pane's refreshes: whatever they held back shows now.
    app_.Output().CatchUp();
}

void buildStepper::ShowWorking() {
    if (!working_)
        app_.ShowStatus(5);
    working_ = true;
}

void buildStepper::IssueStep(const char *step) {
    kitui::Attributes attributes;
    attributes.more.Set(kit::Name(kStepKey), std::string(step));
    if (pwbshellWindow *main = app_.Main())
        main->IssueCommand(kit::Name(kBuild), attributes);
}

void buildStepper::ClearErrorsForBuild() {
    if (!Settings().keepHistory && !Settings().simulateBuild)
        if (myErrorWindow *errors = ErrorWindow())
            ClearErrorTree(*errors);
}

std::optional<std::string> buildStepper::LogPath() const {
    if (!Settings().logFile)
        return std::nullopt;
    return Settings().logFileString;
}

bool buildStepper::BrowseFlag(kit::Name actionTag) const {
    toolset *ts = app_.Toolset();
    std::size_t tools = ts->GetToolTagList(actionTag).size();
    for (std::size_t i = 0; i < tools; ++i)
        if (ts->HasActionToolParseSettings(actionTag, static_cast<int>(i)))
            return true;
    return false;
}

// Appends a module to the build's list unless it is there already: a module that several programs
// link, or that is also a child of the root, is built once per build, at its first place, which is
// before every module that links it. Built again after one of them was linked, it would leave that
// program older than the library it links, and the next Build would link it again.
void buildStepper::AppendModule(projectElement *module) {
    if (std::find(state_.moduleList.begin(), state_.moduleList.end(), module) == state_.moduleList.end())
        state_.moduleList.push_back(module);
}

// The modules of every project known to the main project matching the display dependencies of the
// module, in the order of those dependencies.
void buildStepper::AppendDependedModules(projectElement *module) {
    std::optional<PathList> dependencies = module->LoadDisplayDependencies();
    project *main = app_.Project();
    if (!dependencies || !main)
        return;
    std::vector<projectElement *> known;
    for (kit::Name tag : main->GetProjectTagList())
        if (project *p = main->FindProject(tag); p && p->Root())
            for (projectElement *c = p->Root()->FirstChild(); c; c = c->Next())
                if (IsModule(c))
                    known.push_back(c);
    for (const kit::Path &d : *dependencies)
        for (projectElement *m : known)
            if (const kit::Path *path = m->GetPath(); path && *path == d)
                AppendModule(m);
}

bool buildStepper::BuildModuleList(projectElement *element, kit::Name command) {
    project *p = app_.SelectedProject();
    if (!p || !element) {
        app_.Beep();
        app_.Display(3, 11, {});
        return false;
    }
    if (!element->IsCommandEnabled(command, 0)) {
        app_.Beep();
        app_.Display(3, 21, {});
        return false;
    }
    mode_ = kBuildStep;
    ClearErrorsForBuild();
    ResetBuild();
    state_.selected = element;
    if (IsModule(element)) {
        state_.hasModuleList = true;
        AppendDependedModules(element);
        AppendModule(element);
        state_.moduleCount = static_cast<int>(state_.moduleList.size());
    } else if (element == p->Root()) {
        state_.hasModuleList = true;
        for (projectElement *c = element->FirstChild(); c; c = c->Next()) {
            if (c->IsContainer())
                continue;
            if (IsModule(c))
                AppendDependedModules(c);
            AppendModule(c);
        }
        state_.moduleCount = static_cast<int>(state_.moduleList.size());
        if (state_.moduleCount == 0) {
            state_.moduleCount = 1;
            state_.hasModuleList = false;
        }
    } else {
        state_.moduleCount = 1;
    }
    state_.onlyOutOfDate = command == kit::Name(kBuild) ? 1 : 0;
    return true;
}

void buildStepper::CollectModule(projectElement *module) {
    project *owner = module->Project();
    const kit::Path *directory = owner ? owner->GetDirectory() : nullptr;
    std::optional<kit::DirectoryScope> scope;
    if (directory)
        scope.emplace(*directory);
    BuildSteps steps;
    if (owner)
        owner->CollectBuildSteps(steps, state_.onlyOutOfDate, module);
    state_.actionList.insert(state_.actionList.end(), steps.rows.begin(), steps.rows.end());
}

// Whether every tool command of the action can be started; else the reason is shown: a program no
// directory of PATH holds is named as such.
bool buildStepper::CheckActionCommands(kit::Name actionTag) {
    std::string missing;
    const int result = app_.Toolset()->CheckActionCommands(actionTag, &missing);
    if (result == 1)
        app_.Display(1, 133, {missing});
    else if (result != 0)
        app_.Display(1, 87, {missing});
    return result == 0;
}

bool buildStepper::StartBuildAction() {
    toolset *ts = app_.Toolset();
    auto [element, actionTag] = state_.actionList[static_cast<std::size_t>(state_.nextActionIndex)];
    if (!CheckActionCommands(actionTag)) {
        // Once an action of this build has started the window shows the running states: back to idle.
        bool started = !state_.firstAction;
        ResetBuild();
        EnterIdle();
        if (started)
            app_.UpdateCommandStates(5);
        return false;
    }
    app_.currentActionTag = actionTag;
    if (state_.firstAction)
        app_.UpdateCommandStates(4);
    state_.nextActionIndex += 1;

    // The project's directory stays current for the run; the run's end pops it.
    project *owner = element->Project();
    const kit::Path *directory = owner ? owner->GetDirectory() : nullptr;
    kit::PushDirectory(directory ? *directory : kit::Path("."));
    std::vector<CommandLines> lines;
    std::vector<std::string> kindWords;
    if (ts->GetActionExecuteCommandLines(owner, element, actionTag, &lines, 0, &kindWords) != 0) {
        ResetBuild();
        EnterIdle();
        app_.UpdateCommandStates(5);
        kit::PopDirectory();
        return false;
    }
    ++pushed_;
    std::optional<std::string> log = LogPath();
    state_.firstAction = false;
    bool browse = BrowseFlag(actionTag);
    execute *run = state_.buildRun.release();
    run->SetOutputs(PrepareActionOutputs(element, actionTag, Settings().simulateBuild));
    app_.currentRun = run;
    ShowWorking();
    run->Run(CommandList(lines.begin(), lines.end()), ts->GetActionRedirectOutput(actionTag) != 0, false, browse,
             log, Settings().simulateBuild, std::nullopt, std::move(kindWords));
    return true;
}

bool buildStepper::BuildCommand(kitui::Attributes &attributes) {
    std::string step = attributes.selector.Text();
    if (const std::string *s = attributes.more.FindString(kStepKey))
        step = *s;
    if (step == kFreeAndReset) {
        ResetBuild();
        return true;
    }
    if (step == kBuild || step == kRebuild) {
        // A build or a single action is running: the user's command waits for its end.
        if (app_.currentRun || mode_ != kIdle)
            return false;
        if (!BuildModuleList(app_.SelectedElement(), kit::Name(step)))
            return false;
        state_.actionList.clear();
        CollectModule(state_.hasModuleList ? state_.moduleList.front() : state_.selected);
    } else if (step == kNextModule) {
        state_.actionList.clear();
        state_.nextActionIndex = 0;
        if (state_.hasModuleList && state_.nextModuleIndex < static_cast<int>(state_.moduleList.size()))
            CollectModule(state_.moduleList[static_cast<std::size_t>(state_.nextModuleIndex)]);
    } else if (step != kNextSub) {
        return false;
    }
    if (step != kNextSub)
        state_.nextModuleIndex += 1;
    state_.actionCount = static_cast<int>(state_.actionList.size());

    outputText &output = app_.Output();
    const std::string name = state_.selected ? state_.selected->GetName() : std::string();
    if (state_.actionCount == 0 && state_.nextModuleIndex == state_.moduleCount) {
        if (state_.firstAction) {
            output.Clear();
            output.Append(name + " is up to date\n");
            output.Refresh();
            ResetBuild();
            EnterIdle();
            NoteStaleMakefiles();
            return true;
        }
        EnterIdle();
        app_.Beep();
        app_.UpdateCommandStates(5);
        app_.RefillRightList(); // the build may have made or changed the files listed
        output.Append(Settings().simulateBuild ? "\nSimulated Build Completed\n" : "\nBuild Completed\n");
        output.Invalidate();
        NoteStaleMakefiles();
        IssueStep(kFreeAndReset);
        return true;
    }
    if (state_.actionCount != 0)
        state_.buildRun = std::make_unique<execute>(&output, app_, app_.Poster());
    mode_ = kBuildStep;
    if (step == kBuild || step == kRebuild) {
        output.Clear();
        output.Append((Settings().simulateBuild ? "Simulating build of " : "Building ") + name + "\n\n");
        output.Refresh();
    }
    if (state_.actionCount != 0 && !StartBuildAction())
        return false;
    if (state_.nextActionIndex == state_.actionCount) {
        if (!state_.hasModuleList || state_.nextModuleIndex == state_.moduleCount)
            mode_ = kLastAction;
        else if (state_.actionCount == 0)
            IssueStep(kNextModule);
        else
            mode_ = kLastOfModule;
    }
    return true;
}

bool buildStepper::EndExecutionCommand(execute *run) {
    if (!run)
        return false;
    std::unique_ptr<execute> finished(run);
    outputText &output = app_.Output();
    const int flags = run->RunFlags();
    const bool clean = (flags & (execute::runFailed | execute::runStopped | execute::runCannotExecute)) == 0;
    auto popRunDirectory = [this] {
        if (pushed_ > 0) {
            kit::PopDirectory();
            --pushed_;
        }
    };
    if (mode_ & kSingleAction) {
        if (clean) {
            output.Append(Settings().simulateBuild ? "\n********Simulated action terminated ********\n"
                                                   : "\n******** Action terminated ********\n");
            output.Invalidate();
        }
        popRunDirectory();
        EnterIdle();
        app_.Beep();
        app_.UpdateCommandStates(5);
        app_.RefillRightList(); // the action may have made or changed the files listed
        return true;
    }
    if (((flags & execute::runFailed) && Settings().stopOnError) || (flags & execute::runStopped))
        mode_ = kLastAction;
    const char *next = kNextSub;
    if (mode_ & kLastAction) {
        if (clean) {
            output.Append(Settings().simulateBuild ? "\nSimulated Build Completed\n" : "\nBuild Completed\n");
            output.Invalidate();
        }
        next = kFreeAndReset;
        EnterIdle();
        app_.Beep();
        app_.UpdateCommandStates(5);
        app_.RefillRightList(); // the build may have made or changed the files listed
        NoteStaleMakefiles();
    } else if (mode_ & kLastOfModule) {
        next = kNextModule;
    }
    finished.reset();
    popRunDirectory();
    IssueStep(next);
    return true;
}

bool buildStepper::RunActionCommand(kit::Name actionTag) {
    toolset *ts = app_.Toolset();
    if (!ts)
        return false;
    if (!CheckActionCommands(actionTag))
        return false;
    const bool captured = ts->IsBuildAction(actionTag) || Settings().waitForCompletion;
    // While a run is in progress (a build's or a single action's) no other action starts, captured
    // or not: the running build keeps its state.
    if (app_.currentRun || mode_ != kIdle)
        return false;
    project *p = app_.SelectedProject();
    projectElement *element = p ? p->GetSelectedElement() : nullptr;
    if (!p || !element) {
        app_.Display(3, 11, {});
        app_.Beep();
        return false;
    }
    if (!element->IsCommandEnabled(actionTag, 0)) {
        app_.Beep();
        app_.Display(3, 21, {});
        return false;
    }
    app_.currentActionTag = actionTag;
    mode_ = kSingleAction;
    const kit::Path *directory = p->GetDirectory();
    std::vector<CommandLines> lines;
    std::vector<std::string> kindWords;
    int made;
    {
        std::optional<kit::DirectoryScope> scope;
        if (directory)
            scope.emplace(*directory);
        made = ts->GetActionExecuteCommandLines(p, element, actionTag, &lines, 0, &kindWords);
    }
    if (made != 0) {
        mode_ = kIdle;
        app_.currentActionTag = kit::Name();
        app_.Beep();
        app_.UpdateCommandStates(5);
        return false;
    }
    const bool browse = BrowseFlag(actionTag);
    CommandList commands(lines.begin(), lines.end());
    if (!captured) {
        mode_ = kIdle;
        std::optional<std::string> text = JoinSingleCommand(commands);
        if (!text)
            return false;
        shellLauncher launcher(&app_.Output(), app_.Poster());
        std::optional<kit::DirectoryScope> scope;
        if (directory)
            scope.emplace(*directory);
        launcher.Run(*text, std::nullopt, 0, !kindWords.empty() && kindWords.front() == "DOS" ? 1 : 0);
        return true;
    }
    if (ts->IsBuildAction(actionTag))
        ClearErrorsForBuild();
    auto *run = new execute(&app_.Output(), app_, app_.Poster());
    app_.currentRun = run;
    ShowWorking();
    kit::PushDirectory(directory ? *directory : kit::Path("."));
    ++pushed_;
    run->SetOutputs(PrepareActionOutputs(element, actionTag, Settings().simulateBuild));
    run->Run(std::move(commands), ts->GetActionRedirectOutput(actionTag) != 0, true, browse, LogPath(),
             Settings().simulateBuild, std::nullopt, std::move(kindWords));
    app_.UpdateCommandStates(4);
    return true;
}

// The build checked which files are out of date with the sources' includes as they are now: where
// the project's makefile names others, the project is marked modified (make would not rebuild what
// the own build rebuilds until it is saved).
void buildStepper::NoteStaleMakefiles() {
    if (project *p = app_.Project())
        p->MarkModifiedWhereMakefileIsStale();
}

bool buildStepper::StopActionCommand() {
    if (app_.currentRun)
        app_.currentRun->Stop();
    return true;
}

} // namespace pwb

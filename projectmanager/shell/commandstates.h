// The command-state tables of the main window: which of its commands are enabled without a project,
// with a project open, while an action runs, and for each type of selected element; the tables fitting
// a state-change code are attached to the main window's command space, whose menu entries and buttons
// then follow them.
#pragma once

#include "platform/kit/name.h"
#include "platform/kitui/commands.h"
#include "projectmanager/model/shell.h"

#include <optional>
#include <string>

namespace pwb {

class toolset;
class project;
class projectViewInterface;

class commandStates {
  public:
    // The project-level tables and the element tables, by their index.
    enum Level { kNoProjectLevel, kProjectOpen, kActionRunning, kLevels };
    enum Element {
        kNoProjectElement,
        kNoneElement,
        kRootElement,
        kModuleElement,
        kReferenceElement,
        kSourceElement,
        kContainerElement,
        kDependencyElement,
        kElements
    };

    // The twelve tables with their initial contents.
    commandStates();

    const kitui::CommandStates &LevelTable(Level level) const { return levels_[level]; }
    const kitui::CommandStates &ElementTable(Element element) const { return elements_[element]; }
    const kitui::CommandStates &Miscellaneous() const { return miscellaneous_; }

    // What the tables are applied to, and what the states depend on.
    struct context {
        kitui::CommandSpace *space = nullptr; // the main window's (none: nothing is applied)
        toolset *currentToolset = nullptr;
        bool actionInProgress = false;
        projectViewInterface *view = nullptr; // the main window's project view
        project *currentProject = nullptr;
        kit::Name activeToolset;
    };

    // Chooses and applies the tables of the code (1 to 13). Code 1 sets the command named by the second
    // argument to the state named by the third ("enabled" or "disabled"); codes 6 and 7 take the
    // selected element's extension as the first argument.
    void Update(const context &c, int code, const std::string *first = nullptr, kit::Name command = {},
                bool enabled = false);

    // What was applied last (for the tests and the dumps).
    std::optional<Level> AppliedLevel() const { return level_; }
    std::optional<Element> AppliedElement() const { return element_; }
    bool MiscellaneousAttached() const { return miscIndex_ >= 0; }
    bool ToolsetAttached() const { return toolsetAttached_; }
    // Every time the space was told of a change: a table added or replaced, or a change propagated.
    int Notices() const { return notices_; }
    // The toolset's tables were attached anew (not propagated) this many times.
    int ToolsetAttachments() const { return toolsetAttachments_; }

    // Forgets the space's slots (a new main window, or the window is gone).
    void Detach();

  private:
    void Attach(kitui::CommandSpace &space, int &index, const kitui::CommandStates &table);

    kitui::CommandStates levels_[kLevels];
    kitui::CommandStates elements_[kElements];
    kitui::CommandStates miscellaneous_;

    std::optional<Level> level_;
    std::optional<Element> element_;
    int levelIndex_ = -1, elementIndex_ = -1, miscIndex_ = -1;
    int actionStatesIndex_ = -1, submenuStatesIndex_ = -1;
    bool toolsetAttached_ = false;
    int notices_ = 0, toolsetAttachments_ = 0;
};

// The command-state code of a selected element's object type: root 10, module 6, project reference 11,
// source 7, dependency container 9, dependency 8, none 12.
int SelectionStateCode(const class projectElement *element);

} // namespace pwb

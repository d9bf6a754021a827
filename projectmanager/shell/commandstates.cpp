/*
 * Keeps tables of enabled and disabled commands and puts the ones fitting a state-change code into
 * slots of a command space. Update turns the code into up to three choices, a level table, an
 * element table and the miscellaneous table, and where needed also asks the current toolset for
 * its action and submenu states. Each kind of table keeps one slot index, so a later choice
 * replaces the earlier table instead of piling up beside it. Detach must run before another space
 * is used, since the indices belong to the space that gave them.
 */
#include "projectmanager/shell/commandstates.h"

#include "projectmanager/model/project.h"
#include "projectmanager/model/projelem.h"
#include "projectmanager/model/toolset.h"

namespace pwb {

namespace {

constexpr bool E = true, D = false;

// The columns follow the order of the enum Level, because the constructor uses the column number
// as the table index.
struct levelRow {
    const char *command;
    // no project, project open, action running; -1: not in that table
    int states[3];
};
const levelRow kLevelRows[] = {
    {"New project", {E, D, D}},
    {"Open project", {E, D, D}},
    {"Save project as", {D, E, D}},
    {"Close project", {D, E, D}},
    {"Select toolset", {E, D, D}},
    {"Load configuration", {E, D, D}},
    {"Last project", {E, D, D}},
    {"Stop current action", {D, D, E}},
    {"Expand all", {D, E, D}},
    {"Collapse all", {D, E, D}},
    {"Order", {-1, -1, D}},
    {"Path", {-1, -1, D}},
    {"Search paths", {E, E, D}},
    {"System dependencies paths", {E, E, D}},
    {"Environment variables", {E, E, D}},
};

// The columns follow the order of the enum Element. "Move up", for example, is enabled for a
// module, a project reference, a source and a dependency, and disabled in the other four columns.
struct elementRow {
    const char *command;
    // no project, none, root, module, project reference, source, container, dependency
    bool states[8];
};
const elementRow kElementRows[] = {
    {"Add", {D, D, E, E, D, D, D, D}},
    {"Rename", {D, D, D, E, D, D, D, D}},
    {"Remove", {D, D, D, E, E, E, D, D}},
    {"Move up", {D, D, D, E, E, E, D, E}},
    {"Move down", {D, D, D, E, E, E, D, E}},
    {"Update dependencies", {D, D, E, E, E, E, D, D}},
    {"Build", {D, D, E, E, E, E, D, D}},
    {"Rebuild", {D, D, E, E, E, E, D, D}},
    {"Order", {D, D, E, E, E, D, E, D}},
    {"Properties", {D, D, E, E, E, E, D, E}},
    {"Options folder", {D, D, E, E, E, E, E, E}},
    {"Path", {D, D, E, E, E, E, E, E}},
    {"Macro editor", {E, D, E, E, E, E, E, E}},
    {"Settings", {E, D, E, E, E, E, E, E}},
    {"Select template", {D, D, E, E, E, E, E, E}},
    {"Filename extensions", {E, D, E, E, E, E, E, E}},
};

// Any nonzero state counts as enabled.
kitui::CommandStates ToKit(const StateDictionary &states) {
    kitui::CommandStates out;
    for (const auto &[name, enabled] : states)
        out[name] = enabled != 0;
    return out;
}

// The element table of an object type.
commandStates::Element ElementOfType(objectType type) {
    switch (type) {
    case kRootObject:
        return commandStates::kRootElement;
    case kModuleObject:
        return commandStates::kModuleElement;
    case kReferenceObject:
        return commandStates::kReferenceElement;
    case kSourceObject:
        return commandStates::kSourceElement;
    case kContainerObject:
        return commandStates::kContainerElement;
    case kDependencyObject:
        return commandStates::kDependencyElement;
    // An unlisted type gets the table for "project open, nothing selected", not the one for "no
    // project".
    default:
        return commandStates::kNoneElement;
    }
}

} // namespace

commandStates::commandStates() {
    // A -1 leaves the command out of that table altogether, which differs from disabling it:
    // "Order" is absent from the first two level tables and present as disabled in the third.
    for (const levelRow &row : kLevelRows)
        for (int level = 0; level < kLevels; ++level)
            if (row.states[level] >= 0)
                levels_[level][kit::Name(row.command)] = row.states[level] != 0;
    for (const elementRow &row : kElementRows)
        for (int element = 0; element < kElements; ++element)
            elements_[element][kit::Name(row.command)] = row.states[element];
    miscellaneous_ = {{kit::Name("Save project"), D},
                      {kit::Name("Save configuration"), D},
                      {kit::Name("OpenErrorWindow"), D},
                      {kit::Name("OpenFolderWindow"), D},
                      {kit::Name("Import project"), E}};
}

// With the indices back at -1 the next Update adds tables rather than replacing slots of the
// former space, and with level_ and element_ empty even an unchanged choice is attached again. The
// contents of miscellaneous_ and the two counters survive.
void commandStates::Detach() {
    level_.reset();
    element_.reset();
    levelIndex_ = elementIndex_ = miscIndex_ = -1;
    actionStatesIndex_ = submenuStatesIndex_ = -1;
    toolsetAttached_ = false;
}

// The index is passed by reference so that the slot number from the first call is remembered for
// later replacements.
void commandStates::Attach(kitui::CommandSpace &space, int &index, const kitui::CommandStates &table) {
    if (index < 0)
        index = space.AddStates(table);
    else
        space.ReplaceStates(index, table);
    // From a fresh object, code 2 with a toolset attaches five tables and gives 5 notices; a
    // following code 10 adds one for the toolset's pair, one for the element table and one for the
    // miscellaneous table, giving 8.
    ++notices_;
}

int SelectionStateCode(const projectElement *element) {
    // A null element is treated as no object and gives 12.
    switch (element ? element->GetObjectType() : kNoObject) {
    case kRootObject:
        return 10;
    case kModuleObject:
        return 6;
    case kReferenceObject:
        return 11;
    case kSourceObject:
        return 7;
    case kContainerObject:
        return 9;
    case kDependencyObject:
        return 8;
    default:
        return 12;
    }
}

void commandStates::Update(const context &c, int code, const std::string *first, kit::Name command,
                           bool enabled) {
    // Only code 1 works without a toolset, as it touches nothing but the miscellaneous table.
    if (code != 1 && !c.currentToolset)
        return;
    // Selection changes during a run are dropped here; code 5 makes up for them by reading the
    // selected element afresh.
    if (c.actionInProgress && code != 1 && code != 4 && code != 5)
        return;
    if (!c.space)
        return;
    // This range check also protects the kSelection lookup below, which subtracts 6 from the code.
    if (code < 1 || code > 13)
        return;
    kitui::CommandSpace &space = *c.space;

    project *selected = c.view ? c.view->GetSelectedProject() : nullptr;
    kit::Name selectedTag = selected ? selected->Tag() : kit::Name();

    std::optional<Level> p;
    std::optional<Element> t;
    bool m = false;
    bool queries = false;
    int type = kNoObject;
    std::optional<std::string> extension;
    kit::Name tag = selectedTag;

    // This changes only the stored table; m must be set as well for the space to receive it.
    auto misc = [&](const char *name, bool state) { miscellaneous_[kit::Name(name)] = state; };
    switch (code) {
    case 1: {
        auto it = miscellaneous_.find(command);
        // A state that is already stored causes no notice.
        if (it == miscellaneous_.end() || it->second != enabled) {
            miscellaneous_[command] = enabled;
            m = true;
        }
        break;
    }
    case 2:
    case 13:
        p = kNoProjectLevel;
        t = kNoProjectElement;
        misc("Save project", D);
        if (code == 2)
            misc("Import project", E);
        m = true;
        queries = true;
        type = kRootObject;
        // The toolset is queried under its own name here, not under the selected project's tag.
        tag = c.activeToolset;
        // Clearing the flag makes the query below attach both toolset tables anew, in their
        // existing slots if they have any.
        if (code == 13)
            toolsetAttached_ = false;
        break;
    case 3:
        // Only the level changes; the element, miscellaneous and toolset tables stay as they are.
        p = kProjectOpen;
        break;
    case 4:
        p = kActionRunning;
        t = kNoneElement;
        // An import replaces the project view and the output pane the run writes to.
        misc("Import project", D);
        m = true;
        queries = true;
        type = kNoObject;
        break;
    case 5: {
        p = kProjectOpen;
        projectElement *element = c.currentProject ? c.currentProject->GetSelectedElement() : nullptr;
        t = element ? ElementOfType(element->GetObjectType()) : kNoneElement;
        // Back as the selection had it before the run (as with no project, when the run's end
        // finds the project closed).
        misc("Import project", !c.currentProject || (element && element->GetObjectType() == kRootObject));
        m = true;
        queries = true;
        type = element ? element->GetObjectType() : kNoObject;
        if (element && (type == kModuleObject || type == kSourceObject))
            extension = element->GetExtension();
        break;
    }
    default: {
        static const struct {
            Element element;
            bool importEnabled;
            int type;
        } kSelection[] = {
            {kModuleElement, D, kModuleObject},      // 6
            {kSourceElement, D, kSourceObject},      // 7
            {kDependencyElement, D, kDependencyObject}, // 8
            {kContainerElement, D, kContainerObject}, // 9
            {kRootElement, E, kRootObject},           // 10
            {kReferenceElement, D, kReferenceObject}, // 11
            {kNoneElement, D, kNoObject},             // 12
        };
        // Code 6 maps to row 0 and code 12 to row 6, so the rows must stay in code order.
        const auto &row = kSelection[code - 6];
        t = row.element;
        misc("Import project", row.importEnabled);
        m = true;
        queries = true;
        type = row.type;
        if ((code == 6 || code == 7) && first)
            extension = *first;
        break;
    }
    }

    // The toolset's two tables: attached the first time, their change propagated afterwards.
    if (queries && c.currentToolset) {
        // Null tells the query that there is no extension, as for every type but module and
        // source.
        const std::string *ext = extension ? &*extension : nullptr;
        const StateDictionary &actions = c.currentToolset->GetActionStates(type, ext, tag);
        const StateDictionary &submenus = c.currentToolset->GetActionSubmenuStates(type, ext, tag);
        if (!toolsetAttached_) {
            Attach(space, actionStatesIndex_, ToKit(actions));
            Attach(space, submenuStatesIndex_, ToKit(submenus));
            toolsetAttached_ = true;
            ++toolsetAttachments_;
        } else {
            space.ChangeStates(actionStatesIndex_, [&](kitui::CommandStates &s) { s = ToKit(actions); });
            space.ChangeStates(submenuStatesIndex_, [&](kitui::CommandStates &s) { s = ToKit(submenus); });
            ++notices_;
        }
    }
    if (p) {
        // An unchanged level is not attached again, but the space is still told to propagate.
        if (!level_ || *level_ != *p)
            Attach(space, levelIndex_, levels_[*p]);
        else {
            space.Propagate();
            ++notices_;
        }
        level_ = p;
    }
    if (t) {
        // An unchanged element needs neither a new table nor a notice.
        if (!element_ || *element_ != *t)
            Attach(space, elementIndex_, elements_[*t]);
        element_ = t;
    }
    if (m) {
        if (miscIndex_ < 0)
            Attach(space, miscIndex_, miscellaneous_);
        else {
            space.ChangeStates(miscIndex_, [&](kitui::CommandStates &s) { s = miscellaneous_; });
            ++notices_;
        }
    }
}

} // namespace pwb

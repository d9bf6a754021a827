// A stand-in toolset plug-in: small answers that the tests can set, and a record of every call with
// the working directory it was made in.
#include "stubplugin.h"

#include "projectmanager/model/action.h"
#include "projectmanager/model/plugin.h"
#include "projectmanager/model/project.h"
#include "projectmanager/model/projelem.h"

#include <unistd.h>

using namespace pwb;

namespace {

// One state serves all the entry points; tests set and read it through StubStateOf, and calls pile
// up here until a test clears them.
StubState state;

void Record(const char *entry) {
    if (state.calls.size() >= 1000)
        return; // the tests look at the first calls only; benchmarks make many
    char buffer[4096];
    // getcwd returns null on failure, for instance when the path does not fit the buffer; the
    // record then ends in "?".
    const char *cwd = ::getcwd(buffer, sizeof buffer);
    state.calls.push_back(std::string(entry) + ": " + (cwd ? cwd : "?"));
}

// Finds the tool's position in the action by comparing addresses, so an equal tool object held
// elsewhere gives -1.
int ToolIndex(action *a, tool *t) {
    for (size_t i = 0; i < a->Tools().size(); ++i)
        if (a->Tools()[i].get() == t)
            return static_cast<int>(i);
    return -1;
}

// Looks up by the last path component only, so elements of the same name in different directories
// share an answer. A null element, or one without a path, gets null, and the callers then build
// their default reply. The pointer leads into state.answers and holds only while that entry stays
// there.
const StubState::Answer *AnswerFor(projectElement *element) {
    const kit::Path *path = element ? element->GetPath() : nullptr;
    auto it = path ? state.answers.find(path->LastElement()) : state.answers.end();
    return it == state.answers.end() ? nullptr : &it->second;
}

int Lines(const char *form, projectElement *element, action *a, tool *t, CommandLines *lines, int flag) {
    Record(form);
    // A fixed answer replaces what the list held, while the default reply below appends to it. It
    // also returns before the STUB_FAILSECOND test, so an element with an answer does not fail
    // there.
    if (const StubState::Answer *answer = AnswerFor(element)) {
        *lines = answer->texts;
        return 0;
    }
#ifdef STUB_FAILSECOND
    // Index 1 is the action's second tool; its call is already recorded, and the list is left
    // untouched.
    if (ToolIndex(a, t) == 1)
        return 7;
#endif
    // For the first tool, tagged "cc", with flag 1, the execute form gives "execute cc 1" and
    // "tool 0".
    lines->push_back(std::string(form) + " " + t->Tag().Text() + " " + std::to_string(flag));
    lines->push_back("tool " + std::to_string(ToolIndex(a, t)));
    return 0;
}

} // namespace

extern "C" {

StubState *StubStateOf() { return &state; }

int GetExecuteCommandLines(project *, projectElement *element, toolset *, action *a, tool *t,
                           CommandLines *lines, int flag) {
    return Lines("execute", element, a, t, lines, flag);
}

int GetMakefileCommandLines(project *, projectElement *element, toolset *, action *a, tool *t,
                            CommandLines *lines, int flag) {
    return Lines("makefile", element, a, t, lines, flag);
}

int GetMakefileDependencies(project *, projectElement *element, toolset *, action *, int, PathList *list) {
    Record("GetMakefileDependencies");
    if (const StubState::Answer *answer = AnswerFor(element)) {
        for (const std::string &d : answer->dependencies)
            list->push_back(kit::Path(d));
        return 1;
    }
    // This one is given even when state.dependencies is 0; a value of 3 gives dep.h, dep1.h and
    // dep2.h.
    list->push_back(kit::Path("dep.h"));
    for (int i = 1; i < state.dependencies; ++i)
        list->push_back(kit::Path("dep" + std::to_string(i) + ".h"));
    return 1;
}

// Does not consult the fixed answers: the list depends on state.dependencies alone.
int GetDisplayDependencies(project *, projectElement *, toolset *, action *, int, PathList *list) {
    Record("GetDisplayDependencies");
    list->push_back(kit::Path("shown.h"));
    for (int i = 1; i < state.dependencies; ++i)
        list->push_back(kit::Path("shown" + std::to_string(i) + ".h"));
    return 1;
}

#ifndef STUB_NOTARGET
int GetTarget(project *, projectElement *element, toolset *, action *a, int,
              std::optional<kit::Path> *target) {
    Record("GetTarget");
    if (const StubState::Answer *answer = AnswerFor(element)) {
        // With an empty target text the caller's *target stays as it was, and the call still
        // returns 0.
        if (!answer->target.empty())
            *target = kit::Path(answer->target);
        return 0;
    }
    *target = kit::Path(a->Tag().Text() + ".out");
    return 0;
}
#endif

void GetImportedOptions(toolset *, project *, projectElement *, projectElement *, const CommandLines *, int,
                        std::optional<ImportedOptionList> *records) {
    Record("GetImportedOptions");
    records->reset();
}

void GetToolCommand(kit::Name toolTag, std::string *command) { *command = "cmd-" + toolTag.Text() + " "; }

void GetObjectFileExtensions(std::vector<std::string> *extensions) { *extensions = {".zob"}; }

#ifdef STUB_FULL
int GetParseDataDll(const std::string &, int *, Value *, Value *, Value *, Value *, kit::Name) { return 1; }

int CheckRootVariable(std::string *name) {
    Record("CheckRootVariable");
    // The name is written only for result 0; with the default result of 2 the caller's string is
    // left alone.
    if (state.rootResult == 0)
        *name = "QP44ROOT";
    return state.rootResult;
}

// Unlike the root and command checks, this one writes the name whatever result it returns.
int CheckEnvVariable(std::string *name) {
    Record("CheckEnvVariable");
    *name = state.envName;
    return state.envResult;
}

int CheckCommand(tool *t, std::string *command) {
    Record("CheckCommand");
    // Only result 1 comes with a command, and it lacks the trailing space that GetToolCommand
    // adds.
    if (state.commandResult == 1)
        *command = "cmd-" + t->Tag().Text();
    return state.commandResult;
}

void GetSpecialMakefileIncludeDirective(project *, Value *directive) { *directive = "-include"; }
#endif
}

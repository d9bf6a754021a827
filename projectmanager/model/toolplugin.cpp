// The binding of the toolset's plug-in library: loading it by an absolute path, resolving its entry
// points, and the toolset operations that call them.
#include "projectmanager/model/toolset.h"

#include "platform/kit/exceptions.h"
#include "platform/os/library.h"
#include "projectmanager/model/project.h"
#include "projectmanager/model/shell.h"


#include <dlfcn.h>

namespace pwb {

namespace {

// A "DLL" text names a library, never a path: letters, digits and '_' only.
bool IsLibraryName(const std::string &dll) {
    // Dots and slashes fail this test, so "a/b" and "x.so" are refused, and ".so" is added only by
    // the callers. Empty text fails too.
    if (dll.empty())
        return false;
    for (char c : dll)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'))
            return false;
    return true;
}

// Stores the symbol's address in slot, cast to the slot's own function type, and reports whether
// it was found. A missing symbol leaves slot null, which is what the users of the optional entry
// points test.
template <class F> bool Resolve(void *library, const char *name, F &slot) {
    slot = reinterpret_cast<F>(::dlsym(library, name));
    return slot != nullptr;
}

} // namespace

std::optional<kit::Path> toolset::FindPlugInLibrary(const std::string &dll) {
    // The toolset's one library finder: $QP44ROOT/lib, then ../lib beside the program.
    std::string path = FindLibrary(dll + ".so");
    if (path.empty())
        return std::nullopt;
    return kit::Path(path);
}

// Once "DLL" has been looked up, this ends with library_ open and the required slots set, or shows
// a message and throws kit::AbandonError. The constructor calls it before testing
// checkRootVariable_ and checkEnvVariable_, which are filled here.
void toolset::LoadPlugIn(const kit::ResDict &structure) {
    const std::string &dll = structure.GetString("DLL");
    Shell &shell = GetShell();
    if (!IsLibraryName(dll)) {
        shell.Display(8, 68, {dll});
        throw kit::AbandonError("plug-in \"" + dll + "\" is not a library name");
    }
    plugInFile_ = dll + ".so";
    std::optional<kit::Path> path = FindPlugInLibrary(dll);
    // RTLD_NOW makes unresolved symbols fail here instead of at a later call; RTLD_LOCAL keeps the
    // plug-in's symbols out of the lookup for other libraries.
    if (path)
        library_ = ::dlopen(path->ToString().c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library_) {
        shell.Display(8, 68, {plugInFile_});
        throw kit::AbandonError("cannot load plug-in " + plugInFile_);
    }
    // Building the array does the resolving: each initializer fills its slot, so all are tried
    // before the loop looks for the first one missing.
    struct Required {
        const char *name;
        bool found;
    } required[] = {
        {"GetExecuteCommandLines", Resolve(library_, "GetExecuteCommandLines", getExecuteCommandLines_)},
        {"GetMakefileCommandLines", Resolve(library_, "GetMakefileCommandLines", getMakefileCommandLines_)},
        {"GetMakefileDependencies", Resolve(library_, "GetMakefileDependencies", getMakefileDependencies_)},
        {"GetDisplayDependencies", Resolve(library_, "GetDisplayDependencies", getDisplayDependencies_)},
        {"GetTarget", Resolve(library_, "GetTarget", getTarget_)},
        {"GetImportedOptions", Resolve(library_, "GetImportedOptions", getImportedOptions_)},
        {"GetToolCommand", Resolve(library_, "GetToolCommand", getToolCommand_)},
        {"GetObjectFileExtensions", Resolve(library_, "GetObjectFileExtensions", getObjectFileExtensions_)},
    };
    for (const Required &r : required)
        if (!r.found) {
            shell.Display(8, 69, {r.name, plugInFile_});
            // plugInFile_ keeps its text, so the message built after the release can still name
            // it.
            FreePlugIn();
            throw kit::AbandonError(std::string("plug-in ") + plugInFile_ + " lacks " + r.name);
        }
    // These entry points are optional: the results are ignored, and a missing one leaves its slot
    // null for the caller to test.
    Resolve(library_, "GetParseDataDll", getParseDataDll_);
    Resolve(library_, "CheckRootVariable", checkRootVariable_);
    Resolve(library_, "CheckEnvVariable", checkEnvVariable_);
    Resolve(library_, "CheckCommand", checkCommand_);
    Resolve(library_, "GetSpecialMakefileIncludeDirective", getSpecialMakefileIncludeDirective_);
}

// May be called twice: LoadPlugIn calls it when an entry point is missing, and the constructor's
// handler then calls it once more. With library_ null the second call has nothing to close. The
// slots are cleared because their addresses are invalid once the library is unloaded.
void toolset::FreePlugIn() {
    if (library_)
        ::dlclose(library_);
    library_ = nullptr;
    getExecuteCommandLines_ = nullptr;
    getMakefileCommandLines_ = nullptr;
    getMakefileDependencies_ = nullptr;
    getDisplayDependencies_ = nullptr;
    getTarget_ = nullptr;
    getImportedOptions_ = nullptr;
    getToolCommand_ = nullptr;
    getObjectFileExtensions_ = nullptr;
    getParseDataDll_ = nullptr;
    checkRootVariable_ = nullptr;
    checkEnvVariable_ = nullptr;
    checkCommand_ = nullptr;
    getSpecialMakefileIncludeDirective_ = nullptr;
}

// A trial load that keeps nothing. It returns 0 without a message when the resources name no
// library, and 0 with one when the name is refused, not found or not loadable. dlopen counts its
// openings, so closing this handle does not unload a library the toolset itself holds open.
int toolset::CheckPlugIn(const kit::ResDict &resources, kit::Name tag) {
    const kit::ResDict *description = resources.FindDict(tag.Text());
    const kit::ResDict *structure = description ? description->FindDict("structure") : nullptr;
    const std::string *dll = structure ? structure->FindString("DLL") : nullptr;
    if (!dll)
        return 0;
    std::string file = *dll + ".so";
    std::optional<kit::Path> path = IsLibraryName(*dll) ? FindPlugInLibrary(*dll) : std::nullopt;
    void *library = path ? ::dlopen(path->ToString().c_str(), RTLD_NOW | RTLD_LOCAL) : nullptr;
    if (!library) {
        GetShell().Display(1, 128, {file});
        return 0;
    }
    if (::dlclose(library) != 0)
        throw kit::AbandonError("cannot free plug-in " + file);
    return 1;
}

// Asks the plug-in for one CommandLines per tool, in tool order. 21 means no such action or an
// action without tools; a nonzero plug-in result is passed on. The result is all or nothing: a
// failing tool empties lines, though pcOs, filled beforehand, keeps its entries.
int toolset::GetActionCommandLines(project *p, projectElement *element, kit::Name actionTag,
                                   std::vector<CommandLines> *lines, int flag, std::vector<std::string> *pcOs,
                                   bool execute) {
    lines->clear();
    action *a = FindAction(actionTag);
    if (!a || a->Tools().empty())
        return 21;
    if (pcOs) {
        pcOs->clear();
        for (const auto &t : a->Tools())
            pcOs->push_back(t->PcOs().value_or(std::string()));
    }
    for (const auto &t : a->Tools()) {
        CommandLines toolLines;
        int r = execute ? getExecuteCommandLines_(p, element, this, a, t.get(), &toolLines, flag)
                        : getMakefileCommandLines_(p, element, this, a, t.get(), &toolLines, flag);
        if (r != 0) {
            lines->clear(); // the lines of the tools before are dropped
            return r;
        }
        lines->push_back(std::move(toolLines));
    }
    return 0;
}

// Two checks that the makefile variant does not make come first: the build directory must be
// there, and SharedOutputReason must have nothing to report for the element. Both failures give 1
// with no lines.
int toolset::GetActionExecuteCommandLines(project *p, projectElement *element, kit::Name actionTag,
                                          std::vector<CommandLines> *lines, int flag,
                                          std::vector<std::string> *pcOs) {
    lines->clear();
    if (p && !p->EnsureBuildDirectory())
        return 1;
    if (p && element)
        if (std::string reason = p->SharedOutputReason(element); !reason.empty()) {
            GetShell().Beep();
            GetShell().Display(3, 21, {reason});
            return 1;
        }
    return GetActionCommandLines(p, element, actionTag, lines, flag, pcOs, true);
}

int toolset::GetActionMakefileCommandLines(project *p, projectElement *element, kit::Name actionTag,
                                           std::vector<CommandLines> *lines, int flag) {
    std::vector<std::string> pcOs;
    return GetActionCommandLines(p, element, actionTag, lines, flag, &pcOs, false);
}

int toolset::GetActionTarget(project *p, projectElement *element, kit::Name actionTag,
                             std::optional<kit::Path> *target) {
    action *a = FindAction(actionTag);
    if (!a)
        return 21;
    return getTarget_(p, element, this, a, 0, target);
}

int toolset::CallDependencies(project *p, projectElement *element, kit::Name actionTag, PathList *list,
                              bool makefile) {
    action *a = FindAction(actionTag);
    if (!a)
        return 21;
    // The scope lasts until the function returns, so the plug-in call runs inside it; without a
    // project or a project directory no scope is entered.
    std::optional<kit::DirectoryScope> scope;
    if (p && p->GetDirectory())
        scope.emplace(*p->GetDirectory());
    int r = makefile ? getMakefileDependencies_(p, element, this, a, 0, list)
                     : getDisplayDependencies_(p, element, this, a, 0, list);
    return r == 1 ? 0 : r; // the plug-in gives 1 with its list
}

int toolset::GetActionMakefileDependencies(project *p, projectElement *element, kit::Name actionTag,
                                           PathList *list) {
    return CallDependencies(p, element, actionTag, list, true);
}

int toolset::GetActionDisplayDependencies(project *p, projectElement *element, kit::Name actionTag,
                                          PathList *list) {
    return CallDependencies(p, element, actionTag, list, false);
}

// The plug-in's return value is not used: records stays nullopt unless the call fills it.
std::optional<ImportedOptionList> toolset::ImportOptions(project *p, projectElement *element,
                                                         projectElement *subElement,
                                                         const CommandLines *commandLines, int count) {
    std::optional<ImportedOptionList> records;
    getImportedOptions_(this, p, element, subElement, commandLines, count, &records);
    return records;
}

// Stops at the first tool for which the plug-in gives 1, with command as that call left it.
// Otherwise the last tool's result is returned, and earlier ones are overwritten.
int toolset::CheckActionCommands(kit::Name actionTag, std::string *command) {
    action *a = FindAction(actionTag);
    if (!a || a->Tools().empty())
        return 21;
    if (!checkCommand_)
        return 0; // without the entry point every command counts as found
    int r = 0;
    for (const auto &t : a->Tools()) {
        r = checkCommand_(t.get(), command);
        if (r == 1)
            break;
    }
    return r;
}

std::string toolset::GetToolCommand(kit::Name toolTag) {
    std::string command;
    getToolCommand_(toolTag, &command);
    return command;
}

std::vector<std::string> toolset::GetObjectFileExtensions() {
    std::vector<std::string> extensions;
    getObjectFileExtensions_(&extensions);
    return extensions;
}

Value toolset::GetSpecialMakefileIncludeDirective(project *p) {
    // Optional entry point: the answer is nullopt when the plug-in lacks it, or when it leaves
    // directive unset.
    if (!getSpecialMakefileIncludeDirective_)
        return std::nullopt;
    Value directive;
    getSpecialMakefileIncludeDirective_(p, &directive);
    return directive;
}

} // namespace pwb

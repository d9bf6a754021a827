#include "toolsetplugin/qp44o18.h"

#include "platform/os/process.h"
#include "projectmanager/model/makefile.h"
#include "projectmanager/model/optset.h"
#include "projectmanager/model/project.h"
#include "projectmanager/model/projelem.h"
#include "projectmanager/model/shell.h"
#include "projectmanager/model/strutil.h"
#include "projectmanager/model/toolset.h"
#include "support/base/stringops.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

using namespace pwb;

namespace qp44o18 {

namespace {

struct Program {
    const char *tool, *program, *arguments;
};
const Program kPrograms[] = {
    {"C_COMPILER", "qp44cc", "-c"},    {"LINKER", "qp44cc", nullptr},    {"LIBRARIAN", "qp44libr", nullptr},
    {"SIMULATOR", "qp44sim", nullptr}, {"DEBUGGER", "qp44run", nullptr},
};

const Program *Find(kit::Name toolTag) {
    for (const Program &p : kPrograms)
        if (toolTag == kit::Name(p.tool))
            return &p;
    return nullptr;
}

void Report(int number) { GetShell().Display(3, number, {}); }

// The project's user-defined and imported macros while a builder export runs.
std::optional<MacroList> projectMacros;

struct ProjectMacros {
    ProjectMacros(toolset *ts, project *p) {
        projectMacros = MacroList();
        if (ts && p)
            if (std::optional<NamedValues> user = ts->GetProjectUserDefinedMacro(p->Tag(), 1))
                for (auto &[n, v] : *user)
                    projectMacros->emplace_back(n, v.value_or(std::string()));
    }
    ~ProjectMacros() { projectMacros.reset(); }
};

kit::Name N(const char *s) { return kit::Name(s); }

} // namespace

bool IsKnownTool(kit::Name toolTag) { return Find(toolTag) != nullptr; }

int ToolCommandText(kit::Name toolTag, std::string &text, bool withArguments) {
    const Program *p = Find(toolTag);
    if (!p)
        return 1;
    text += p->program;
    if (withArguments) {
        if (p->arguments) {
            text += ' ';
            text += p->arguments;
        }
        text += ' ';
    }
    return 0;
}

Value GetOptionValue(toolset *ts, projectElement *element, kit::Name toolTag, const char *option) {
    optionSet *set = ts ? ts->GetOptionSet(toolTag) : nullptr;
    int position = set ? set->GetSingleOptionPosition(kit::Name(option)) : -1;
    if (position < 0) {
        Report(15);
        return std::nullopt;
    }
    OptValueArray values = set->GetValueTable(element->GetOptionTag());
    if (!values || static_cast<size_t>(position) >= values->size())
        return std::nullopt;
    return (*values)[static_cast<size_t>(position)];
}

std::string GetOptionFirstWord(toolset *ts, projectElement *element, kit::Name toolTag, const char *option) {
    Value v = GetOptionValue(ts, element, toolTag, option);
    if (!v)
        return std::string();
    // The option text's first word as the shell reads it: the quotes are the text's, not the name's.
    std::vector<shellWord> words = SplitShellWords(*v);
    return words.empty() ? std::string() : words[0].value;
}

std::string QuoteIfBlank(const std::string &text) {
    return text.find(' ') != std::string::npos ? "\"" + text + "\"" : text;
}

std::string BaseNameWithoutExtension(const std::string &text) {
    return project::StripExtension(kit::Path(text).LastElement());
}

std::string ExpandProjectMacros(const std::string &text) {
    // As make reads option text: "$$" is one '$' that starts no reference (an import writes the
    // '$' of a trace so), the references between are expanded.
    std::string out;
    size_t from = 0;
    for (;;) {
        size_t twice = text.find("$$", from);
        std::string piece = text.substr(from, twice == std::string::npos ? std::string::npos : twice - from);
        out += ExpandEnvironmentMacros(ExpandMacros(piece, projectMacros.value_or(MacroList())));
        if (twice == std::string::npos)
            return out;
        out += '$';
        from = twice + 2;
    }
}

namespace {

// Option text as make hands it to the shell (the project's macros those of the running export).
std::string ExpandOptionReferences(const std::string &text, bool projectToo) {
    return pwb::ExpandOptionReferences(text, projectToo ? projectMacros.value_or(MacroList()) : MacroList());
}

} // namespace

std::string OwnBuildOptionText(toolset *ts, project *p, projectElement *e, kit::Name toolTag) {
    optionSet &set = *ts->GetOptionSet(toolTag);
    // make's order: the project's options (the option macro), then the element's own.
    const std::string macro = ts->GetProjectToolOptionMacro(p->Tag(), toolTag).value_or(std::string());
    std::string text = set.GetRelativeOptionString(e->GetOptionTag(), &macro, 1);
    const std::string reference = optionSet::CreateMacroReference(macro) + " ";
    if (text.starts_with(reference))
        text = set.GetRelativeOptionString(p->Tag(), nullptr, 0) + text.substr(reference.size());
    return ExpandOptionReferences(text, true);
}

std::string BuildDirectoryPrefix(project *p) {
    const std::optional<kit::Path> &dir = p ? p->GetBuildDirectory() : std::nullopt;
    return (dir ? dir->ToString() : std::string()) + "/";
}

std::string BuildDirectoryMacroPrefix(toolset *ts, project *p) {
    Value name = ts && p ? ts->GetProjectBuildDirectoryMacro(p->Tag()) : std::nullopt;
    return optionSet::CreateMacroReference(name.value_or(std::string())) + "/";
}

std::string RelativeToBuildDirectory(project *p, const std::string &text) {
    if (text.compare(0, 2, "$(") == 0 || !p)
        return text;
    std::optional<kit::Path> dir = p->GetNormalizedBuildDirectory();
    if (!dir || !projectMakefile::NeedsNoQuoting(dir->ToString()))
        return text;
    std::string prefix = dir->ToString();
    if (text.compare(0, prefix.size(), prefix) != 0 || text.size() <= prefix.size() ||
        text[prefix.size()] != '/')
        return text;
    Value macro = p->GetToolset() ? p->GetToolset()->GetProjectBuildDirectoryMacro(p->Tag()) : std::nullopt;
    return "$(" + macro.value_or(std::string()) + ")" + text.substr(prefix.size());
}

std::vector<std::string> SplitKeepingQuotes(const std::string &text) { return ShellWordTexts(text); }

std::string ArgumentWord(const std::string &name) {
    if (!name.empty() && name.find_first_of(" \t\n\r\"") == std::string::npos)
        return name;
    return QuotedCommandWord(name);
}

// The place-holder holds no blank and no quote; the control characters around the number stand in
// no file name that a makefile can hold.
std::string recipeNames::Add(const std::string &name, size_t keep) {
    names_.push_back(name);
    words_.push_back(ForMakefile() ? projectMakefile::QuoteRecipeWord(name, keep, format_)
                                   : ArgumentWord(name));
    return "\x01" + std::to_string(words_.size() - 1) + "\x02";
}

void recipeNames::Replace(std::vector<std::string> &words) const { Replace(words, words_); }

void recipeNames::ReplaceByNames(std::vector<std::string> &words) const { Replace(words, names_); }

void recipeNames::Replace(std::vector<std::string> &words, const std::vector<std::string> &by) {
    for (std::string &w : words) {
        std::string out;
        size_t at = 0, open;
        while ((open = w.find('\x01', at)) != std::string::npos) {
            size_t close = w.find('\x02', open);
            if (close == std::string::npos)
                break;
            out += w.substr(at, open - at);
            size_t index = std::strtoul(w.substr(open + 1, close - open - 1).c_str(), nullptr, 10);
            out += index < by.size() ? by[index] : std::string();
            at = close + 1;
        }
        w = out + w.substr(at);
    }
}

namespace {

// A name of the project: a place-holder for a makefile's command line, else quoted when it holds a
// blank; a name that begins with '-' given in the current directory, as no option. keep: the length
// of the macro reference it starts with.
std::string NameWord(const std::string &name, recipeNames *names, size_t keep = 0) {
    const std::string word = keep ? name : InCurrentDirectory(name);
    return names ? names->Add(word, keep) : QuoteIfBlank(word);
}

// The object file an element names in its options (an import keeps the trace's "-o" so): a name,
// but for a macro reference it begins with (a directory the user wrote as one), which make expands
// and so does the execute form.
std::string GivenObjectWord(const std::string &name, recipeNames *names) {
    size_t keep = 0;
    if (name.starts_with("$(") || name.starts_with("${"))
        if (size_t close = name.find(name[1] == '(' ? ')' : '}'); close != std::string::npos)
            keep = close + 1;
    if (names && names->ForMakefile())
        return NameWord(name, names, keep);
    const std::string expanded = ExpandProjectMacros(name.substr(0, keep)) + name.substr(keep);
    if (!names)
        return QuoteIfBlank(expanded);
    return keep ? names->Add(expanded, 0) : NameWord(expanded, names);
}

} // namespace

std::vector<std::string> CollectObjectFiles(toolset *ts, project *p, projectElement *module,
                                            const std::string &ext, bool withBuildDirectory,
                                            bool rewriteForMakefile, recipeNames *names) {
    std::vector<std::string> files;
    for (projectElement *c = module->FirstChild(); c; c = c->Next()) {
        if (c->IsContainer())
            continue;
        std::string word;
        kit::Name action = c->GetBuildActionTag();
        std::vector<kit::Name> tools = action ? ts->GetToolTagList(action) : std::vector<kit::Name>();
        if (!tools.empty())
            word = GetOptionFirstWord(ts, c, tools.back(), "outputfile");
        if (!word.empty()) {
            files.push_back(GivenObjectWord(p->NormalizePathType(word, -1), names));
            continue;
        }
        word = (withBuildDirectory ? BuildDirectoryPrefix(p) : std::string()) +
               BaseNameWithoutExtension(c->GetTag().Text()) + ext;
        std::string text = p->NormalizePathType(word, -1);
        std::string plain = text;
        if (rewriteForMakefile)
            text = RelativeToBuildDirectory(p, text);
        if (names)
            files.push_back(NameWord(text, names, text != plain ? text.find(')') + 1 : 0));
        else
            files.push_back(QuoteIfBlank(text));
    }
    return files;
}

namespace {

std::string JoinObjectFileNames(const std::vector<std::string> &files) {
    std::string s;
    for (const std::string &f : files)
        s += f + " ";
    return s;
}

int AppendInputFiles(toolset *ts, project *p, projectElement *e, kit::Name t, std::string &text,
                     recipeNames *names) {
    const bool makefile = names->ForMakefile();
    if (t == N("C_COMPILER")) {
        text += NameWord(p->NormalizePathType(e->GetTag().Text(), -1), names);
    } else if (t == N("LINKER") || t == N("LIBRARIAN")) {
        // The object files are names: make and the shell hand them to the tool as they are.
        std::string files = JoinObjectFileNames(CollectObjectFiles(ts, p, e, ".zob", true, makefile, names));
        if (t == N("LIBRARIAN"))
            text += ' ';
        text += files;
    } else if (t == N("SIMULATOR")) {
    } else if (t == N("DEBUGGER")) {
        text += NameWord(e->GetTag().Text(), names);
    } else {
        return 1;
    }
    return 0;
}

int AppendOutputOption(toolset *ts, project *p, projectElement *e, kit::Name t, std::string &text,
                       recipeNames *names) {
    std::string target;
    if (t == N("C_COMPILER")) {
        // The object file an element names for itself is the one the compiler writes: the option is
        // never part of the option text, so it is given here.
        target = GetOptionFirstWord(ts, e, t, "outputfile");
        if (!target.empty()) {
            text += "-o " + GivenObjectWord(p->NormalizePathType(target, -1), names) + " ";
            return 0;
        }
        target = BuildDirectoryPrefix(p) + BaseNameWithoutExtension(e->GetTag().Text()) + ".zob";
    } else if (t == N("LINKER") || t == N("LIBRARIAN")) {
        target = e->GetTag().Text();
    } else if (t == N("SIMULATOR") || t == N("DEBUGGER")) {
        return 0;
    } else {
        return 1;
    }
    target = p->NormalizePathType(target, -1);
    const std::string plain = target;
    if (names->ForMakefile())
        target = RelativeToBuildDirectory(p, target);
    text += "-o " + NameWord(target, names, target != plain ? target.find(')') + 1 : 0) + " ";
    return 0;
}

void PlaceSimulatorProgram(projectElement *e, kit::Name t, std::string &text, recipeNames *names) {
    if (t != N("SIMULATOR"))
        return;
    std::string program = NameWord(e->GetTag().Text(), names);
    size_t at = text.find("-ua");
    if (at == std::string::npos)
        at = text.find("-st");
    if (at != std::string::npos)
        text.insert(at, program + " ");
    else
        text += program;
}

} // namespace

namespace {

// The libraries a linker's options name ("libraries"): the linker searches them for what the objects
// before them need, so both builds hand them on after the objects. The element's option values
// without them, and their text.
struct linkOptions {
    OptValueArray others;
    std::string libraries;
};

linkOptions SplitLibraries(optionSet &set, projectElement *e) {
    linkOptions split{set.GetValueTable(e->GetOptionTag()), std::string()};
    const int at = set.GetSingleOptionPosition(N("libraries"));
    if (at < 0 || !split.others || static_cast<size_t>(at) >= split.others->size())
        return split;
    Value &libraries = (*split.others)[static_cast<size_t>(at)];
    if (!IsEmptyValue(libraries))
        set.Description(at).AppendToOptionString(libraries, split.libraries);
    libraries.reset();
    return split;
}

// Whether a word of option text names the file, as the tool would open it from the project's folder.
bool NamesSameFile(project *p, const std::string &word, const std::string &file) {
    if (word.empty() || file.empty())
        return false;
    auto absolute = [p](const std::string &name) {
        return std::filesystem::path(p->GetAbsolutePath(kit::Path(name)).ToString()).lexically_normal();
    };
    return absolute(word) == absolute(file);
}

// The inputs of a link in the order its libraries' text gives them. A link whose libraries stand
// before its objects (an imported "qp44cc libutil.lib obj/m.zob") keeps its objects among them, each
// word that names an object of the module standing for that object; the objects the text does not
// name follow the last it names. None when the text names no object: the objects come first, then
// the libraries (make's order for a program's own libraries and for those the user types).
std::optional<std::string> OrderedLinkInputs(project *p, const std::string &libraries,
                                             const std::vector<std::string> &objectWords,
                                             const std::vector<std::string> &objectFiles,
                                             const std::function<std::string(const std::string &)> &form) {
    struct piece {
        std::string libraries; // a run of library words as option text
        int object = -1;       // or the object of the module standing here
    };
    std::vector<piece> pieces;
    std::vector<bool> placed(objectFiles.size(), false);
    int lastObject = -1;
    for (const shellWord &w : SplitShellWords(libraries)) {
        size_t k = 0;
        while (k < objectFiles.size() && (placed[k] || !NamesSameFile(p, w.value, NameValue(objectFiles[k]))))
            ++k;
        if (k < objectFiles.size() && !w.open) {
            placed[k] = true;
            pieces.push_back({std::string(), static_cast<int>(k)});
            lastObject = static_cast<int>(pieces.size()) - 1;
        } else if (!pieces.empty() && pieces.back().object < 0) {
            pieces.back().libraries += " " + w.text;
        } else {
            pieces.push_back({w.text, -1});
        }
    }
    if (lastObject < 0)
        return std::nullopt;
    for (size_t k = 0, at = static_cast<size_t>(lastObject) + 1; k < objectFiles.size(); ++k)
        if (!placed[k])
            pieces.insert(pieces.begin() + static_cast<std::ptrdiff_t>(at++), {std::string(), static_cast<int>(k)});
    std::string text;
    for (const piece &x : pieces)
        text += x.object >= 0 ? objectWords[static_cast<size_t>(x.object)] + " " : form(x.libraries + " ");
    return text;
}

} // namespace

std::string NameValue(const std::string &text) {
    return text.size() >= 2 && text.front() == '"' && text.back() == '"' ? text.substr(1, text.size() - 2)
                                                                         : text;
}

bool NamesObjectOf(toolset *ts, project *p, projectElement *module, const std::string &word) {
    for (const std::string &object : CollectObjectFiles(ts, p, module, ".zob", true, false))
        if (NamesSameFile(p, word, NameValue(object)))
            return true;
    return false;
}

int BuildToolCommandLine(project *p, projectElement *e, toolset *ts, tool *tl, CommandLines *out,
                         bool makefile) {
    kit::Name t = tl->Tag();
    // Option text that ends the command where the shell reads it gives the tool neither its source
    // nor its output under make: neither form is made.
    const MacroList macros = projectMacros.value_or(MacroList());
    if (const std::string reason =
            CommandCuttingReason(t.Text(), tl->Options().GetOptionString(e->GetOptionTag(), 0));
        !reason.empty()) {
        GetShell().Display(3, 21, {reason});
        return 21;
    }
    std::string text, options, libraries, libraryText;
    const bool linker = t == N("LINKER");
    // The libraries' text as the form writes option text.
    std::function<std::string(const std::string &)> form;
    if (makefile) {
        form = [&](const std::string &s) { return projectMakefile::EscapeOptionText(s, false, macros); };
        text += optionSet::CreateMacroReference(
                    ts->GetProjectToolCommandMacro(p->Tag(), t).value_or(std::string())) +
                " ";
        std::string macro = ts->GetProjectToolOptionMacro(p->Tag(), t).value_or(std::string());
        // make hands the shell the option text as it was typed.
        linkOptions split = linker ? SplitLibraries(tl->Options(), e) : linkOptions();
        if (split.libraries.empty()) {
            options = projectMakefile::EscapeOptionText(
                tl->Options().GetRelativeOptionString(e->GetOptionTag(), &macro, 1), false, macros);
        } else {
            options = projectMakefile::EscapeOptionText(tl->Options().OptionStringOf(split.others), false,
                                                        macros);
            libraryText = split.libraries;
        }
    } else {
        if (ToolCommandText(t, text, true)) {
            Report(21);
            return 21;
        }
        text += ' ';
        form = [](const std::string &s) { return ExpandOptionReferences(s, true); };
        linkOptions split = linker ? SplitLibraries(tl->Options(), e) : linkOptions();
        if (split.libraries.empty()) {
            options = OwnBuildOptionText(ts, p, e, t);
        } else {
            options = ExpandOptionReferences(tl->Options().OptionStringOf(split.others), true);
            libraryText = split.libraries;
        }
    }
    std::string inputs, output;
    // The names go into the text as place-holders that the split below cannot cut.
    recipeNames names(makefile ? p->MakefileFormat() : recipeNames::kArgumentWords);
    recipeNames *named = &names;
    if (AppendInputFiles(ts, p, e, t, inputs, named) || AppendOutputOption(ts, p, e, t, output, named) ||
        !IsKnownTool(t)) {
        Report(21);
        return 21;
    }
    if (!libraryText.empty()) {
        // The objects where the libraries' text names them, else before the libraries.
        const std::vector<std::string> objectWords =
            CollectObjectFiles(ts, p, e, ".zob", true, makefile, named);
        if (std::optional<std::string> ordered = OrderedLinkInputs(
                p, libraryText, objectWords, CollectObjectFiles(ts, p, e, ".zob", true, false), form))
            inputs = *ordered;
        else
            libraries = form(libraryText);
    }
    text += options + inputs + " " + libraries + output;
    PlaceSimulatorProgram(e, t, text, named);
    if (makefile) {
        *out = SplitKeepingQuotes(text);
        names.Replace(*out);
        return 0;
    }
    // The words the recipe's shell would make of the line, each as a word the tool runner hands the
    // program as it is.
    shellEvaluation words = EvaluateShellWords(text);
    if (!words.refusal.empty()) {
        GetShell().Display(3, 21,
                           {"The options of " + t.Text() + " hand the shell " + words.refusal +
                            ", which the project manager's own build cannot expand as the shell "
                            "would; make can build it."});
        return 21;
    }
    names.ReplaceByNames(words.words);
    out->clear();
    for (const std::string &w : words.words)
        out->push_back(ArgumentWord(w));
    return 0;
}

} // namespace qp44o18

using namespace qp44o18;

extern "C" {

int CheckRootVariable(std::string *name) {
    if (std::getenv("QP44ROOT"))
        return 2;
    *name = "QP44ROOT";
    return 0;
}

void GetObjectFileExtensions(std::vector<std::string> *extensions) { *extensions = {".zob"}; }

void GetToolCommand(kit::Name toolTag, std::string *command) {
    command->clear();
    ToolCommandText(toolTag, *command, true);
}

int CheckCommand(tool *t, std::string *missing) {
    std::string program;
    if (!t || ToolCommandText(t->Tag(), program, false)) {
        GetShell().Display(3, 21, {});
        return 21;
    }
    std::string word = program.substr(0, program.find(' '));
    const char *path = std::getenv("PATH");
    std::string dirs = path ? path : "";
    size_t pos = 0;
    while (pos <= dirs.size()) {
        size_t end = dirs.find(':', pos);
        if (end == std::string::npos)
            end = dirs.size();
        std::string dir = dirs.substr(pos, end - pos);
        if (dir.empty())
            dir = "."; // an empty entry names the current directory
        std::string candidate = dir + "/" + word;
        struct stat st {};
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            ::access(candidate.c_str(), X_OK) == 0)
            return 0;
        pos = end + 1;
    }
    *missing = program;
    return 1;
}

int GetTarget(project *p, projectElement *e, toolset *ts, action *a, int, std::optional<kit::Path> *out) {
    kit::Name actionTag = a ? a->Tag() : kit::Name();
    std::string target;
    if (actionTag == kit::Name("C Compile")) {
        kit::Name build = e->GetBuildActionTag();
        std::vector<kit::Name> tools = build ? ts->GetToolTagList(build) : std::vector<kit::Name>();
        if (!tools.empty())
            target = GetOptionFirstWord(ts, e, tools.back(), "outputfile");
        if (target.empty())
            target = BuildDirectoryPrefix(p) + BaseNameWithoutExtension(e->GetTag().Text()) + ".zob";
    } else if (actionTag == kit::Name("Link") || actionTag == kit::Name("Create library")) {
        target = e->GetTag().Text();
    } else {
        GetShell().Display(3, 21, {});
        return 21;
    }
    *out = kit::Path(target);
    return 0;
}

int GetMakefileCommandLines(project *p, projectElement *e, toolset *ts, action *, tool *t,
                            CommandLines *lines, int) {
    ProjectMacros macros(ts, p);
    return BuildToolCommandLine(p, e, ts, t, lines, true);
}

int GetExecuteCommandLines(project *p, projectElement *e, toolset *ts, action *, tool *t, CommandLines *lines,
                           int) {
    ProjectMacros macros(ts, p);
    return BuildToolCommandLine(p, e, ts, t, lines, false);
}

int GetMakefileDependencies(project *p, projectElement *e, toolset *ts, action *a, int, PathList *list) {
    ProjectMacros macros(ts, p);
    return BuildDependencyList(p, e, ts, a ? a->Tag() : kit::Name(), list, true);
}

int GetDisplayDependencies(project *p, projectElement *e, toolset *ts, action *a, int, PathList *list) {
    ProjectMacros macros(ts, p);
    return BuildDependencyList(p, e, ts, a ? a->Tag() : kit::Name(), list, false);
}

void GetImportedOptions(toolset *ts, project *p, projectElement *element, projectElement *second,
                        const CommandLines *lines, int count, std::optional<ImportedOptionList> *records) {
    ImportOptions(ts, p, element, second, lines, count, records);
}

int GetParseDataDll(const std::string &line, int *type, Value *description, Value *file, Value *lineNumber,
                    Value *, kit::Name toolTag) {
    if (toolTag != kit::Name("C_COMPILER"))
        return 1;
    if (!line.empty() && line[0] == '"') {
        size_t close = line.find('"', 1);
        if (close == std::string::npos)
            return 1;
        *file = line.substr(1, close - 1);
        size_t at = line.find("line ", close);
        if (at == std::string::npos)
            return 1;
        size_t numberStart = at + 5;
        size_t colon = line.find(':', numberStart);
        if (colon == std::string::npos)
            return 1;
        *lineNumber = line.substr(numberStart, colon - numberStart);
        std::string rest = line.substr(colon);
        size_t anchor = std::string::npos;
        int found = 0;
        for (auto [keyword, kind] : {std::pair{"error:", 1},
                                     {"fatal:", 1},
                                     {"serious:", 1},
                                     {"error #", 1},
                                     {"warning:", 2},
                                     {"warning #", 2}}) {
            size_t k = rest.find(keyword);
            if (k != std::string::npos) {
                anchor = colon + k;
                found = kind;
                break;
            }
        }
        if (!found) {
            found = 1;
            anchor = numberStart;
        }
        *type = found;
        size_t d = line.find(':', anchor);
        if (d == std::string::npos)
            return 1;
        size_t start = line.find_first_not_of(' ', d + 1);
        *description = start == std::string::npos ? std::string() : line.substr(start);
        return 1;
    }
    if (line.find("-qp44icc-") == std::string::npos)
        return 1;
    int kind = 0;
    for (auto [keyword, k] : {std::pair{"Error-", 1}, {"Serious-", 1}, {"Fatal-", 1}, {"Warning-", 2}})
        if (line.find(keyword) != std::string::npos) {
            kind = k;
            break;
        }
    if (!kind)
        return 1;
    size_t name = line.find("qp44icc-");
    size_t dash = line.find('-', name);
    size_t open = line.find('(', dash);
    if (open == std::string::npos)
        return 1;
    *file = line.substr(dash + 1, open - dash - 1);
    if (open + 1 >= line.size() || !std::isdigit(static_cast<unsigned char>(line[open + 1])))
        return 1;
    size_t close = line.find(')', open);
    if (close == std::string::npos)
        return 1;
    *lineNumber = line.substr(open + 1, close - open - 1);
    *description = close + 3 <= line.size() ? line.substr(close + 3) : std::string();
    *type = kind;
    return 1;
}
}

// The import of projects from make traces: the debug trace of GNU make and an indented trace, parsed
// into a target tree, reduced to modules, their built targets and sources, and made into elements.
#include "projectmanager/model/makefile.h"
#include "projectmanager/model/project.h"
#include "projectmanager/model/projelem.h"
#include "projectmanager/model/shell.h"
#include "projectmanager/model/strutil.h"
#include "projectmanager/model/toolset.h"
#include "support/base/inputfiles.h"

#include <algorithm>
#include <array>
#include <memory>
#include <string_view>

namespace pwb {

namespace {

bool Contains(const std::string &line, std::string_view text) { return line.find(text) != std::string::npos; }

bool IsEmptyLine(const std::string &line) { return line.empty() || line[0] == '\n' || line[0] == '\r'; }

bool IsQuote(char c) { return c == '`' || c == '\''; }

// Where the name quoted from open on closes. make quotes a name as it is, so a name may hold an
// apostrophe: the closing one is the one the line's own text follows (the full stop that ends the
// line, or the VPATH note after the name), else the next one.
size_t ClosingQuote(const std::string &line, size_t open) {
    size_t end = line.find_last_not_of("\r\n");
    if (size_t vpath = line.find("'; using VPATH name ", open + 1); vpath != std::string::npos)
        return vpath;
    if (end != std::string::npos && end > open + 1 && line[end] == '.' && line[end - 1] == '\'')
        return end - 1;
    return line.find('\'', open + 1);
}

// The name quoted right after a marker: it opens with a grave or an apostrophe and closes at the
// apostrophe after it. None when the line lacks the marker followed by a quote.
std::optional<std::string> QuotedAfter(const std::string &line, std::string_view marker) {
    size_t at = line.find(marker);
    if (at == std::string::npos)
        return std::nullopt;
    size_t open = at + marker.size();
    if (open >= line.size() || !IsQuote(line[open]))
        return std::nullopt;
    size_t close = ClosingQuote(line, open);
    return line.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
}

// The name a line gives a file that make found along VPATH: "...; using VPATH name 'src/a.c'.".
std::optional<std::string> VpathName(const std::string &line) {
    constexpr std::string_view marker = "; using VPATH name ";
    const size_t at = line.find(marker);
    if (at == std::string::npos)
        return std::nullopt;
    const size_t open = at + marker.size();
    const size_t end = line.find_last_not_of("\r\n");
    if (open >= line.size() || !IsQuote(line[open]) || end == std::string::npos || end < open + 2 ||
        line[end] != '.' || line[end - 1] != '\'')
        return std::nullopt;
    return line.substr(open + 1, end - 1 - open - 1);
}

// The name of a line that reports a name as considered already: between the first quote of the
// line and the apostrophe the report follows.
std::optional<std::string> ConsideredAlready(const std::string &line) {
    size_t open = line.find_first_of("`'");
    size_t close = line.rfind("' was considered already.");
    if (open == std::string::npos || close == std::string::npos || close <= open)
        return std::nullopt;
    return line.substr(open + 1, close - open - 1);
}

std::string WithoutLineEnd(std::string text) {
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    if (!text.empty() && text.back() == '\r')
        text.pop_back();
    return text;
}

// make continues a recipe line that ends in an odd number of backslashes on the next line, wherever
// the shell's quotes stand, and prints the lines as it hands them to the shell.
bool IsContinued(const std::string &command) {
    const size_t last = command.find_last_not_of('\\');
    const size_t backslashes = command.size() - (last == std::string::npos ? 0 : last + 1);
    return backslashes % 2 == 1;
}

bool StartsAfterBlanks(const std::string &line, std::string_view text) {
    size_t b = line.find_first_not_of(" \t");
    return b != std::string::npos && std::string_view(line).substr(b).starts_with(text);
}

// The lines GNU make prints about its child processes while it remakes a target.
bool IsJobLine(const std::string &line) {
    static constexpr std::array<std::string_view, 5> jobs = {"Putting child ", "Live child ",
                                                             "Reaping winning child ",
                                                             "Reaping losing child ", "Removing child "};
    for (std::string_view j : jobs)
        if (StartsAfterBlanks(line, j))
            return true;
    return false;
}

// The lines GNU make prints when it runs below another make or with -w: "make[1]: Entering
// directory '/x'" and "... Leaving directory ...". The program name before the colon has no blanks
// (it can be a path or "gmake").
bool IsDirectoryLine(const std::string &line) {
    for (std::string_view what : {": Entering directory ", ": Leaving directory "}) {
        size_t at = line.find(what);
        if (at != std::string::npos && at > 0 && line.find_first_of(" \t") > at &&
            IsQuote(line[at + what.size()]))
            return true;
    }
    return false;
}

std::vector<std::string> Words(const std::string &line) {
    std::vector<std::string> words;
    size_t p = 0;
    while ((p = line.find_first_not_of(" \n\r", p)) != std::string::npos) {
        size_t e = line.find_first_of(" \n\r", p);
        words.push_back(line.substr(p, e == std::string::npos ? std::string::npos : e - p));
        p = e;
    }
    return words;
}

} // namespace

// ---- targetStack ----

int targetStack::Push(targetNode *node, int indentation) {
    pairs_.emplace_back(node, indentation);
    return Count();
}

int targetStack::Pop(targetNode **node, int *indentation) {
    if (pairs_.empty())
        return 0;
    *node = pairs_.back().first;
    *indentation = pairs_.back().second;
    pairs_.pop_back();
    return Count();
}

int targetStack::Top(targetNode **node, int *indentation) const {
    if (pairs_.empty())
        return 0;
    *node = pairs_.back().first;
    *indentation = pairs_.back().second;
    return Count();
}

// ---- import ----

bool projectMakefile::IsHeaderOrSource(const std::string &name) const {
    return IsOfExtensionMacro(name, kit::Name("HEADER_FILE_FILENAME_EXTENSIONS")) ||
           IsOfObjectType(name, kSourceObject);
}

kit::Path projectMakefile::ImportedProjectPath(const kit::Path &trace, const toolset *ts) {
    std::string extension = ".mak";
    if (ts)
        if (const ExtensionList *own = ts->GetProjectFilenameExtensions(ts->Tag()))
            for (const std::string &e : *own)
                if (!e.empty()) {
                    extension = e;
                    break;
                }
    const std::string name = trace.LastElement();
    std::string base = project::StripExtension(name);
    auto names = [&](const std::string &b) {
        return std::array<std::string, 4>{b + extension, b + ".bmk", b + ".opt", b + ".bot"};
    };
    // The trace by what the file system says it is: a name that is a link to it is the trace too.
    InputFiles inputs;
    inputs.Add(trace.ToString(), "trace");
    for (int i = 0;; ++i) {
        std::string candidate = i == 0 ? base : base + "_project" + (i > 1 ? std::to_string(i) : "");
        bool clash = false;
        for (const std::string &n : names(candidate))
            clash |= n == name || inputs.Find(trace.Parent().Join(n).ToString()).has_value();
        if (!clash)
            return trace.Parent().Join(candidate + extension);
    }
}

std::string projectMakefile::ForeignRulesText() const {
    if (headerDependencies_.empty() && generatedHeaders_.empty())
        return std::string();
    const char *eol = GetEOL(format_);
    std::string text = std::string(kImportedRulesHeading) +
                       " the headers of the objects and the rules of generated headers." + eol;
    // an object in the build folder is named through the folder's macro, so that the rule follows
    // the folder when it changes
    for (const auto &[target, headers] : headerDependencies_) {
        std::string line = RuleName(MacroizePath(target), true) + " :";
        for (const std::string &h : headers)
            line += " " + EscapeRuleName(h, 0, false);
        text += line + eol;
    }
    for (const auto &[header, commands] : generatedHeaders_) {
        text += EscapeRuleName(header, 0, true) + " :" + eol;
        for (const std::string &c : commands)
            text += "\t" + DoubleDollarSigns(c) + eol;
    }
    return text;
}

int projectMakefile::Import() {
    project &p = *project_;
    toolset *ts = p.GetToolset();
    const kit::Path projectPath = ImportedProjectPath(makefilePath_, ts);
    folderPath_ = project::MakeOptionsFolderPath(projectPath);
    if (!file_ && !OpenFile(nullptr))
        return 0;
    // The project this trace was imported into before, with the options the user gave its elements
    // since, is replaced only when the user says so.
    for (const kit::Path &kept : {projectPath, *folderPath_})
        if (kept.Exists()) {
            Shell &shell = GetShell();
            shell.Beep();
            if (shell.Display(4, 34, {kept.ToString()}) != 1)
                return 0;
            break;
        }
    int lineNumber = 0;
    int r = ReadTrace(&lineNumber);
    if (r == 0) {
        if (std::string reason = LineEndInOption(); !reason.empty()) {
            Message(3, 21, {reason});
            return 0;
        }
        p.InitNewProject(projectPath, 0);
        p.SetOptionsFolder(*folderPath_, 1);
        p.SetForeignRules(ForeignRulesText());
        // The headers of the objects are prerequisites that make reads from those rules.
        project::PrerequisiteTable prerequisites;
        for (const auto &[target, headers] : headerDependencies_) {
            std::vector<kit::Path> paths;
            for (const std::string &h : headers)
                paths.push_back(PathFromString(h, format_));
            p.AddMakefilePrerequisites(PathFromString(target, format_), paths, prerequisites,
                                       MacroizePath(target) != target);
        }
        p.SetMakefilePrerequisites(std::move(prerequisites));
        if (CreateElements())
            return 0;
        if (ts)
            ts->CopyMacroTable(ts->Tag(), p.Tag());
        p.EnsureSelection();
        // The dependencies of every element, as "Update dependencies" on the root computes them,
        // whatever element the view has selected (it may lie in the project importing this one).
        p.ClearDependencyTables(0);
        if (projectRoot *root = p.Root())
            root->LoadDependencies(1);
        p.KeepNamesFolder();
        return 1;
    }
    const std::string path = makefilePath_.ToString();
    if (r == 2)
        Message(3, 65, {path});
    else if (r == 3 || r == 4)
        Message(3, 64, {path, std::to_string(lineNumber)});
    else if (r == 6 && gnuTrace_)
        Message(3, 131, {path, ModuleExtensionsText()});
    else if (r == 6)
        Message(3, 66, {path});
    return 0;
}

// An option word of a traced command whose quotes keep a line end (a single-quoted backslash-newline)
// is one that no option text can hold: the import refuses it, naming the source (or the program or
// library) and the option. The reason ("" none).
std::string projectMakefile::LineEndInOption() const {
    for (targetNode *module = targetTree_->FirstChild(); module; module = module->NextSibling()) {
        std::vector<std::pair<const targetNode *, const targetNode *>> built = {{module, module}};
        for (targetNode *object = module->FirstChild(); object; object = object->NextSibling())
            built.emplace_back(object, object->FirstChild() ? object->FirstChild() : object);
        for (const auto &[node, named] : built)
            for (const std::string &command : node->Commands())
                for (const shellWord &w : SplitShellWords(command, true)) {
                    if (w.open || !w.value.starts_with("-") || w.value.find('\n') == std::string::npos)
                        continue;
                    std::string shown;
                    for (char c : w.text)
                        shown += c == '\n' ? std::string("\\n") : std::string(1, c);
                    return "The command of " + named->Name() + " in " + makefilePath_.ToString() +
                           " holds the option " + shown +
                           ", whose quotes keep a line end; an option of a project cannot hold one.";
                }
    }
    return std::string();
}

// The extensions of programs and libraries, the targets a module is made of, as a message shows them.
std::string projectMakefile::ModuleExtensionsText() const {
    toolset *ts = project_->GetToolset();
    std::vector<std::string> shown;
    if (ts)
        for (const std::string &e : ts->GetObjectTypeFilenameExtensions("module", ts->Tag()))
            if (std::find(shown.begin(), shown.end(), e) == shown.end())
                shown.push_back(e);
    std::string text;
    for (const std::string &e : shown)
        text += (text.empty() ? "" : " ") + e;
    return text;
}

int projectMakefile::ReadTrace(int *lineNumber) {
    Shell &shell = GetShell();
    const std::string path = makefilePath_.ToString();
    std::string first;
    file_->Seek(0);
    bool any = ReadLine(*file_, first) != 0;
    *lineNumber = any ? 1 : 0;
    bool gnu = Contains(first, "GNU Make");
    gnuTrace_ = gnu;
    if (!gnu && Contains(first, "MAKEFLAGS")) {
        shell.Beep();
        shell.Display(3, 59, {path});
        return 5;
    }
    // A GNU trace says what it is on its first line: the question comes first. Any other file is read
    // as an indented trace before the question is asked, so that a file that is no trace at all (a
    // makefile, the plain output of make) gets the message that says what import reads instead.
    if (gnu) {
        shell.Beep();
        if (shell.Display(4, 58, {path, "GNU"}) == 0)
            return 5;
    }
    auto top = std::make_unique<targetNode>(targetTree_->Name(), nullptr);
    int r = gnu ? ParseGnuTrace(top.get(), lineNumber) : ParseMicrosoftTrace(top.get(), lineNumber);
    if (r == 0) {
        targetNode *node = top.get();
        ReduceTargetTree(node);
        if (!targetTree_->FirstChild())
            r = 6;
    }
    if (!gnu && r == 0) {
        shell.Beep();
        if (shell.Display(4, 58, {path, "Microsoft"}) == 0)
            return 5;
    }
    return r;
}

std::optional<std::string> projectMakefile::GetConsideredTarget(const std::string &line) {
    return QuotedAfter(line, "Considering target file ");
}

int projectMakefile::ParseGnuTrace(targetNode *top, int *lineNumber) {
    std::string line;
    bool updating = false;
    while (ReadLine(*file_, line)) {
        ++*lineNumber;
        if (!updating) {
            updating = Contains(line, "Updating goal targets....");
            continue;
        }
        if (IsEmptyLine(line))
            continue;
        if (Contains(line, "GNU Make"))
            return 2;
        if (std::optional<std::string> name = GetConsideredTarget(line)) {
            targetNode *goal = top->AddChild(*name);
            int r = ParseGnuTarget(goal, lineNumber);
            // make -j starts recipes and considers the goal again until they are done: each later
            // pass adds the commands it shows to the targets of the first
            while (r == 0 && jobsTrace_ && ReadLine(*file_, line)) {
                ++*lineNumber;
                if (Contains(line, "GNU Make"))
                    return 2;
                if (GetConsideredTarget(line) != goal->Name())
                    continue;
                targetNode pass(goal->Name(), nullptr);
                r = ParseGnuTarget(&pass, lineNumber);
                MergePass(goal, &pass);
            }
            return r;
        }
    }
    return 4;
}

// The targets of a later pass of make -j over the goal given to the first pass's: their commands
// where the first pass's target has none, and the targets it did not see.
void projectMakefile::MergePass(targetNode *into, targetNode *pass) {
    if (!into->CommandCount())
        for (const std::string &c : pass->Commands())
            into->AddCommand(c);
    while (targetNode *k = pass->FirstChild()) {
        targetNode *same = nullptr;
        for (targetNode *d = into->FirstChild(); d && !same; d = d->NextSibling())
            if (d->Name() == k->Name())
                same = d;
        if (!same) {
            k->SetParent(into);
            continue;
        }
        MergePass(same, k);
        k->SetParent(nullptr);
        delete k;
    }
}

int projectMakefile::ParseGnuTarget(targetNode *node, int *lineNumber) {
    return ParseGnuTargetAt(node, lineNumber, 0);
}

int projectMakefile::ParseGnuTargetAt(targetNode *node, int *lineNumber, int depth) {
    if (depth > kMaxRuleDepth)
        return 4;
    // The prerequisites so far: a rule read again (a dependency file make includes names an object
    // with its source and headers) adds its prerequisites to the target, each once.
    std::unordered_set<std::string> prerequisites;
    auto added = [&](targetNode *child) {
        if (auto it = vpathNames_.find(child->Name()); it != vpathNames_.end())
            child->SetName(it->second);
        if (prerequisites.insert(child->Name()).second)
            return;
        child->SetParent(nullptr);
        delete child;
    };
    std::string line;
    while (ReadLine(*file_, line)) {
        ++*lineNumber;
        if (IsEmptyLine(line))
            continue;
        if (Contains(line, "GNU Make"))
            return 2;
        if (std::optional<std::string> name = GetConsideredTarget(line)) {
            targetNode *child = node->AddChild(*name);
            if (int r = ParseGnuTargetAt(child, lineNumber, depth + 1))
                return r;
            added(child);
            continue;
        }
        if (std::optional<std::string> pruned = QuotedAfter(line, "Pruning file ")) {
            added(node->AddChild(*pruned)); // a target considered earlier in the same run
            continue;
        }
        bool finished = Contains(line, "Finished dependencies of target file ") ||
                        Contains(line, "Finished prerequisites of target file ");
        // make -j: a target whose recipe runs is considered again while it runs
        const bool still = StartsAfterBlanks(line, "Still updating file ");
        bool already = Contains(line, "' was considered already.") || still;
        if (!finished && !already)
            continue;
        std::optional<std::string> name = finished
                                              ? QuotedAfter(line, "Finished dependencies of target file ")
                                          : still ? QuotedAfter(line, "Still updating file ")
                                                  : ConsideredAlready(line);
        if (finished && !name)
            name = QuotedAfter(line, "Finished prerequisites of target file ");
        if (!name || *name != node->Name())
            return 4;
        return finished ? ParseGnuRemake(node, lineNumber) : 0;
    }
    return 4;
}

int projectMakefile::ParseGnuRemake(targetNode *node, int *lineNumber) {
    bool mustRemake = false;
    bool continued = false; // the last command goes on on the next line
    std::string line;
    while (ReadLine(*file_, line)) {
        ++*lineNumber;
        if (continued) {
            // make drops the recipe prefix (a tab) of the line it continues; the shell joins the
            // lines, or keeps the line end inside single quotes
            std::string more = WithoutLineEnd(line);
            if (!more.empty() && more[0] == '\t')
                more.erase(0, 1);
            node->ContinueCommand(more);
            continued = IsContinued(more);
            continue;
        }
        if (IsEmptyLine(line) || IsDirectoryLine(line))
            continue;
        if (Contains(line, "GNU Make"))
            return 2;
        if (QuotedAfter(line, "Must remake target ")) {
            mustRemake = true;
        } else if (QuotedAfter(line, "No need to remake target ")) {
            // A file found along VPATH (or vpath) is the one the recipes name: make says which.
            if (std::optional<std::string> found = VpathName(line); found && !mustRemake) {
                vpathNames_[node->Name()] = *found;
                node->SetName(*found);
            }
            return mustRemake ? 3 : 0;
        } else if (QuotedAfter(line, "Successfully remade target file ")) {
            return mustRemake ? 0 : 3;
        } else if (StartsAfterBlanks(line, "Recipe of ") && Contains(line, "' is being run.")) {
            // make -j: the recipe was started; a later pass reports its end
            jobsTrace_ = true;
            return mustRemake ? 0 : 3;
        } else if (!mustRemake && StartsAfterBlanks(line, "The prerequisites of '") &&
                   Contains(line, "' are being made.")) {
            // make -j: the target waits for recipes still running; a later pass makes it
            jobsTrace_ = true;
            return 0;
        } else if (mustRemake) {
            if (IsJobLine(line))
                continue;
            std::string command = WithoutLineEnd(line);
            if (!command.empty() && command[0] == '#')
                continue;
            size_t b = command.find_first_not_of("\t ");
            if (b != std::string::npos) {
                node->AddCommand(command.substr(b));
                continued = IsContinued(command);
            }
        } else if (!StartsAfterBlanks(line, "Prerequisite '") && !StartsAfterBlanks(line, "Making '") &&
                   !IsHeaderOrSource(node->Name())) {
            return 4;
        }
    }
    return 3;
}

int projectMakefile::ParseMicrosoftTrace(targetNode *top, int *lineNumber) {
    file_->Seek(0);
    *lineNumber = 0;
    targetStack stack;
    targetNode *current = nullptr;
    int last = 0, indentation = 0;
    int result = 0;
    std::string line;
    bool continued = false; // the last command goes on on the next line, whatever it begins with
    while (result == 0 && ReadLine(*file_, line)) {
        ++*lineNumber;
        if (continued) {
            std::string more = WithoutLineEnd(line);
            if (!more.empty() && more[0] == '\t')
                more.erase(0, 1);
            current->ContinueCommand(more);
            continued = IsContinued(more);
            continue;
        }
        if (IsEmptyLine(line))
            continue;
        if (line[0] == ' ') {
            std::vector<std::string> words = Words(line);
            indentation = static_cast<int>(line.find_first_not_of(' '));
            if (indentation <= 1 || words.size() < 2) {
                result = 4;
                break;
            }
            if (indentation >= last) {
                current = new targetNode(words[0], nullptr);
                stack.Push(current, indentation);
            } else {
                if (!Contains(words[1], "target") && !IsHeaderOrSource(words[0])) {
                    result = 4;
                    break;
                }
                current = new targetNode(words[0], nullptr);
                targetNode *node;
                int depth;
                while (stack.Top(&node, &depth) && depth > indentation) {
                    stack.Pop(&node, &depth);
                    node->SetParentFirst(current);
                }
                if (indentation <= 2)
                    current->SetParent(top);
                else
                    stack.Push(current, indentation);
            }
            last = indentation;
        } else if (line[0] == '*') {
            std::vector<std::string> words = Words(line);
            targetNode *a = nullptr, *b = stack.Below();
            int depth = 0;
            if (words.size() < 5 || !stack.Top(&a, &depth) || !b || a->Name() != words[1] ||
                b->Name() != words[4]) {
                result = 4;
                break;
            }
            stack.Pop(&a, &depth);
            a->SetParent(b);
            current = b;
            stack.Top(&b, &indentation);
            last = indentation;
        } else if (line[0] == '\t') {
            if (indentation == 0 || !current) {
                result = 4;
                break;
            }
            current->AddCommand(WithoutLineEnd(line.substr(1)));
            continued = IsContinued(current->Commands().back());
        }
    }
    // Whatever is left on the stack never reached the top: dropped, and the trace does not fit.
    const bool left = stack.Count() > 0;
    targetNode *node;
    int depth;
    while (stack.Count()) {
        stack.Pop(&node, &depth);
        delete node;
    }
    return result ? result : left ? 4 : 0;
}

void projectMakefile::AddHeaderDependency(const std::string &target, const std::string &header) {
    auto [at, added] = headerDependencyRows_.try_emplace(target, headerDependencies_.size());
    if (added)
        headerDependencies_.push_back({target, {}});
    auto row = headerDependencies_.begin() + static_cast<std::ptrdiff_t>(at->second);
    if (std::find(row->second.begin(), row->second.end(), header) == row->second.end())
        row->second.push_back(header);
}

int projectMakefile::ReduceTargetTree(targetNode *&node) { return ReduceAt(node, 0); }

targetNode *projectMakefile::FindBuiltNode(const std::string &name) {
    if (builtNodes_.empty())
        builtNodes_.emplace(targetTree_->Name(), targetTree_.get());
    // Each module added since the last search, its nodes in the order of a depth-first search.
    for (targetNode *m = lastIndexedModule_ ? lastIndexedModule_->NextSibling() : targetTree_->FirstChild();
         m; m = m->NextSibling()) {
        std::vector<targetNode *> stack = {m};
        while (!stack.empty()) {
            targetNode *n = stack.back();
            stack.pop_back();
            builtNodes_.emplace(n->Name(), n);
            const size_t at = stack.size();
            for (targetNode *c = n->FirstChild(); c; c = c->NextSibling())
                stack.push_back(c);
            std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(at), stack.end());
        }
        lastIndexedModule_ = m;
    }
    auto it = builtNodes_.find(name);
    return it == builtNodes_.end() ? nullptr : it->second;
}

int projectMakefile::ReduceAt(targetNode *&node, int depth) {
    targetNode *n = node;
    if (!n->FirstChild()) {
        if (!n->Parent())
            return 5;
        if (IsOfObjectType(n->Name(), kModuleObject)) {
            if (n->CommandCount()) {
                targetNode *c = n->Clone();
                c->ClearCommands();
                c->SetParent(targetTree_.get());
            }
            node = nullptr;
            return 4;
        }
        if (IsOfObjectType(n->Name(), kSourceObject)) {
            node = n->Clone();
            return 0;
        }
        if (IsOfExtensionMacro(n->Name(), kit::Name("HEADER_FILE_FILENAME_EXTENSIONS"))) {
            if (n->CommandCount()) {
                bool known = false;
                for (const auto &[name, commands] : generatedHeaders_)
                    known |= name == n->Name();
                if (!known)
                    generatedHeaders_.emplace_back(n->Name(), n->Commands());
            }
            node = n->Clone();
            return 2;
        }
        targetNode *built = FindBuiltNode(n->Name());
        if (built && built->CommandCount()) {
            node = built->Clone();
            if (built->FirstChild())
                node->AddChild(built->FirstChild()->Name());
            return 1;
        }
        node = nullptr;
        return 3;
    }
    std::unique_ptr<targetNode> c(n->Clone());
    if (!n->Parent()) {
        targetNode *first = n->FirstChild();
        int code = depth < kMaxRuleDepth ? ReduceAt(first, depth + 1) : 3;
        if (code != 4)
            delete first;
        node = nullptr;
        return 5;
    }
    if (depth >= kMaxRuleDepth) {
        node = nullptr;
        return 3;
    }
    if (IsOfObjectType(n->Name(), kModuleObject)) {
        bool useful = n->CommandCount() > 0;
        for (targetNode *k = n->FirstChild(); k; k = k->NextSibling()) {
            targetNode *handed = k;
            int code = ReduceAt(handed, depth + 1);
            if (code == 1) {
                handed->SetParent(c.get());
                useful = true;
            } else if (code == 4) {
                useful = true;
            } else if (code == 0 || code == 2) {
                delete handed;
            }
        }
        if (useful) {
            if (!c->FirstChild())
                c->ClearCommands();
            c.release()->SetParent(targetTree_.get());
        }
        node = nullptr;
        return 4;
    }
    bool attached = false, sourceMaterial = false;
    for (targetNode *k = n->FirstChild(); k; k = k->NextSibling()) {
        targetNode *handed = k;
        int code = ReduceAt(handed, depth + 1);
        if (code == 0 || code == 1) {
            handed->SetParent(c.get());
            attached = true;
        } else if (code == 2) {
            AddHeaderDependency(n->Name(), handed->Name());
            delete handed;
        }
        if (code == 0 || code == 2)
            sourceMaterial = true;
    }
    if (!attached && IsOfObjectType(n->Name(), kSourceObject)) {
        node = c.release();
        return 0;
    }
    if (attached) {
        int code = c->CommandCount() || !sourceMaterial ? 1 : 0;
        node = c.release();
        return code;
    }
    node = nullptr;
    return 3;
}

} // namespace pwb

// The project makefile reader: the options folder named in the reserved part, the goal rule, the
// rules from the goals down to the sources, and the elements and referenced projects made from them.
#include "platform/kit/exceptions.h"
#include "projectmanager/model/makefile.h"
#include "projectmanager/model/optfolder.h"
#include "projectmanager/model/option.h"
#include "projectmanager/model/optset.h"
#include "projectmanager/model/project.h"
#include "projectmanager/model/projelem.h"
#include "projectmanager/model/shell.h"
#include "projectmanager/model/strutil.h"
#include "projectmanager/model/toolset.h"

#include <algorithm>
#include <cctype>

namespace pwb {

namespace {

constexpr const char *kBeginReserved = "#BEGIN_RESERVED";
constexpr const char *kEndReserved = "#END_RESERVED";

bool Contains(const std::string &line, const char *text) { return line.find(text) != std::string::npos; }

// The words of a line of the reserved part, as written (names stay quoted).
std::vector<std::string> Tokens(const std::string &text) { return projectMakefile::SplitRuleWords(text); }

std::string CutAtLineEnd(const std::string &token) { return token.substr(0, token.find_first_of("\r\n")); }

// A rule line outside the reserved part as make reads it: the targets before the first colon that no
// backslash quotes and no reference holds, the prerequisites after it up to a ';' (a recipe on the
// line) or a '|' (order-only prerequisites never make a target out of date), a '#' ending the line.
// None for a line that is no rule: a recipe line, a variable assignment, a directive.
struct userRule {
    std::string targets, prerequisites;
};
std::optional<userRule> UserRule(std::string_view line) {
    if (line.empty() || line[0] == '\t')
        return std::nullopt;
    size_t colon = std::string_view::npos, end = line.size();
    int depth = 0;
    for (size_t i = 0; i < end; ++i) {
        const char c = line[i];
        if (c == '\\') {
            ++i;
        } else if (c == '$' && i + 1 < line.size() && (line[i + 1] == '(' || line[i + 1] == '{')) {
            ++depth;
            ++i;
        } else if (c == '$') {
            ++i;
        } else if (depth > 0 && (c == ')' || c == '}')) {
            --depth;
        } else if (depth > 0) {
        } else if (c == '#') {
            end = i;
        } else if (colon == std::string_view::npos && c == '=') {
            return std::nullopt; // an assignment: NAME = value, NAME ?= value and the like
        } else if (colon == std::string_view::npos && c == ':') {
            colon = i;
            if (i + 1 < end && line[i + 1] == ':') // a double-colon rule
                ++i;
            if (i + 1 < end && line[i + 1] == '=')
                return std::nullopt; // NAME := value, NAME ::= value
        } else if (colon != std::string_view::npos && (c == ';' || c == '|')) {
            end = i;
        }
    }
    if (colon == std::string_view::npos)
        return std::nullopt;
    size_t from = line[colon + 1] == ':' ? colon + 2 : colon + 1;
    return userRule{std::string(line.substr(0, colon)), std::string(line.substr(from, end - from))};
}

// Whether a word of a rule line is a pattern ('%' that no backslash quotes): no file of its own.
bool IsPattern(std::string_view word) {
    for (size_t i = 0; i < word.size(); ++i) {
        if (word[i] == '\\')
            ++i;
        else if (word[i] == '%')
            return true;
    }
    return false;
}

} // namespace

// ---- targetNode ----

targetNode::targetNode(std::string name, targetNode *parent) : name_(std::move(name)), parent_(parent) {}

targetNode::~targetNode() {
    // Without recursion: the children of each child are lifted into this node's list before the
    // child goes, so that a deep tree (a trace can nest deeply) is freed level by level.
    while (targetNode *c = firstChild_) {
        firstChild_ = c->nextSibling_;
        if (targetNode *k = c->firstChild_) {
            targetNode *last = k;
            for (;; last = last->nextSibling_) {
                last->parent_ = this;
                if (!last->nextSibling_)
                    break;
            }
            last->nextSibling_ = firstChild_;
            firstChild_ = k;
            c->firstChild_ = nullptr;
        }
        c->parent_ = nullptr;
        c->nextSibling_ = nullptr;
        delete c;
    }
    lastChild_ = nullptr;
    Unlink();
}

void targetNode::Unlink() {
    if (!parent_)
        return;
    targetNode *previous = nullptr;
    targetNode **link = &parent_->firstChild_;
    while (*link && *link != this) {
        previous = *link;
        link = &(*link)->nextSibling_;
    }
    if (*link) {
        *link = nextSibling_;
        if (parent_->lastChild_ == this)
            parent_->lastChild_ = previous;
    }
    nextSibling_ = nullptr;
    parent_ = nullptr;
}

// Appends through the parent's last child: a node of many children is built in linear time.
void targetNode::LinkLast(targetNode *node) {
    parent_ = node;
    nextSibling_ = nullptr;
    (node->lastChild_ ? node->lastChild_->nextSibling_ : node->firstChild_) = this;
    node->lastChild_ = this;
}

targetNode *targetNode::AddChild(std::string name) {
    auto *child = new targetNode(std::move(name), nullptr);
    child->LinkLast(this);
    return child;
}

void targetNode::SetParent(targetNode *node) {
    Unlink();
    if (node)
        LinkLast(node);
}

void targetNode::SetParentFirst(targetNode *node) {
    Unlink();
    if (!node)
        return;
    parent_ = node;
    nextSibling_ = node->firstChild_;
    node->firstChild_ = this;
    if (!node->lastChild_)
        node->lastChild_ = this;
}

targetNode *targetNode::Clone() const {
    auto *copy = new targetNode(name_, nullptr);
    copy->commands_ = commands_;
    return copy;
}

targetNode *projectMakefile::FindTargetNode(const std::string &name, targetNode *node) {
    if (!node)
        return nullptr;
    // Depth first without recursion: a trace can nest deeply.
    std::vector<targetNode *> stack = {node};
    while (!stack.empty()) {
        targetNode *n = stack.back();
        stack.pop_back();
        if (n->Name() == name)
            return n;
        std::vector<targetNode *> children;
        for (targetNode *c = n->FirstChild(); c; c = c->NextSibling())
            children.push_back(c);
        stack.insert(stack.end(), children.rbegin(), children.rend());
    }
    return nullptr;
}

// ---- text operations ----

void projectMakefile::Message(int kind, int number, std::vector<std::string> arguments) const {
    Shell &shell = GetShell();
    if (kind < 4)
        shell.Beep();
    shell.Display(kind, number, arguments);
}

std::optional<std::string> projectMakefile::GetRuleTarget(const std::string &line) const {
    size_t at = line.find(" : ");
    if (at == std::string::npos)
        return std::nullopt;
    return DecodeRuleName(line.substr(0, at));
}

std::string projectMakefile::GetRulePrerequisites(const std::string &line) {
    size_t at = line.find(" : ");
    return at == std::string::npos ? std::string() : line.substr(at + 2);
}

std::string projectMakefile::Unquote(const std::string &token) {
    if (token.empty() || token[0] != '"')
        return token;
    size_t close = token.find('"', 1);
    return token.substr(1, close == std::string::npos ? std::string::npos : close - 1);
}

std::string projectMakefile::ExpandMacroPrefix(const std::string &text, const MacroRows &table) {
    for (const auto &[name, value] : table) {
        std::string reference = "$(" + name + ")";
        if (text.starts_with(reference))
            return value + text.substr(reference.size());
    }
    return text;
}

kit::Path projectMakefile::ResolveBesideMakefile(const std::string &text) const {
    return PathFromString(text, format_).Resolve(project_->GetAbsolutePath(makefilePath_).Parent());
}

int projectMakefile::IsOfObjectType(const std::string &name, int type) const {
    toolset *ts = project_->GetToolset();
    if (!ts || name == "all")
        return 0;
    std::string extension = projectElement::GetNameExtension(&name).value_or(std::string());
    kit::Name tag = project_->HasRoot() ? project_->Tag() : ts->Tag();
    if (type == kReferenceObject) {
        const ExtensionList *list = project_->HasRoot() ? ts->GetProjectFilenameExtensions(tag)
                                                        : ts->GetToolsetProjectFilenameExtensions();
        return project::IsInStringList(extension, list);
    }
    static const char *const types[] = {"", "module", "", "source"};
    std::string typeName = type >= 0 && type < 4 ? types[type] : "";
    ExtensionList list = ts->GetObjectTypeFilenameExtensions(typeName, tag);
    return project::IsInStringList(extension, &list);
}

int projectMakefile::IsOfExtensionMacro(const std::string &name, kit::Name macro) const {
    toolset *ts = project_->GetToolset();
    if (!ts || name == "all")
        return 0;
    std::string extension = projectElement::GetNameExtension(&name).value_or(std::string());
    std::optional<ExtensionList> list = project_->HasRoot()
                                            ? ts->GetProjectExtensionsOfMacro(macro, project_->Tag())
                                            : ts->GetToolsetExtensionsOfMacro(macro);
    return list ? project::IsInStringList(extension, &*list) : 0;
}

std::vector<std::string> projectMakefile::Prerequisites(const std::string &line) const {
    std::vector<std::string> names;
    for (const std::string &token : Tokens(GetRulePrerequisites(line)))
        names.push_back(DecodeRuleName(token));
    return names;
}

// ---- the reserved part ----

int projectMakefile::SeekReservedSection() {
    if (!file_)
        return 0;
    try {
        if (reservedPosition_ == 0) {
            file_->Seek(0);
            std::string line;
            bool found = false;
            while (!found && ReadLine(*file_, line))
                found = Contains(line, kBeginReserved);
            if (!found)
                return 0;
            reservedPosition_ = file_->Position();
            if (!ReadLine(*file_, line))
                reservedPosition_ = 0; // an empty reserved part counts as none
            else
                file_->Seek(reservedPosition_);
        } else {
            file_->Seek(reservedPosition_);
        }
    } catch (const kit::FileSystemError &) {
        reservedPosition_ = 0;
    }
    return reservedPosition_ ? 1 : 0;
}

int projectMakefile::HasReservedSection() {
    if (!SeekReservedSection())
        return 0;
    std::string line;
    while (ReadLine(*file_, line))
        if (Contains(line, kEndReserved))
            return 1;
    return 0;
}

bool projectMakefile::FindRule(const std::string &name, std::string &line) {
    if (indexRules_ && FindIndexedRule(name, line))
        return ruleIndex_->found;
    while (ReadLine(*file_, line)) {
        ++rulesScanned_;
        std::optional<std::string> target = GetRuleTarget(line);
        if (!target) {
            if (Contains(line, kEndReserved))
                return false;
            continue;
        }
        if (*target == name)
            return true;
    }
    return false;
}

void projectMakefile::BuildRuleIndex() {
    auto index = std::make_unique<ruleIndex>();
    index->macros = userMacros_;
    const long position = file_->Position();
    file_->Seek(0);
    std::string line;
    for (;;) {
        long start = file_->Position();
        index->starts.push_back(start);
        if (!ReadLine(*file_, line))
            break;
        ++rulesScanned_;
        size_t at = index->lines.size();
        if (std::optional<std::string> target = GetRuleTarget(line))
            index->rules[*target].push_back(at);
        else if (Contains(line, kEndReserved))
            index->ends.push_back(at);
        index->lines.push_back(std::move(line));
    }
    file_->Seek(position);
    ruleIndex_ = std::move(index);
}

// As the reading search: the first line from the file's position that is the rule of the target,
// unless a line ending the reserved part comes first; the file is left after the line that ended the
// search, or at its end. False when the position is not at a line start (the caller reads then).
bool projectMakefile::FindIndexedRule(const std::string &name, std::string &line) {
    if (!ruleIndex_ || ruleIndex_->macros != userMacros_)
        BuildRuleIndex();
    ruleIndex &index = *ruleIndex_;
    const long position = file_->Position();
    auto start = std::lower_bound(index.starts.begin(), index.starts.end(), position);
    if (start == index.starts.end() || *start != position)
        return false;
    const size_t from = static_cast<size_t>(start - index.starts.begin());
    const size_t none = index.lines.size();
    size_t rule = none;
    if (auto it = index.rules.find(name); it != index.rules.end()) {
        auto r = std::lower_bound(it->second.begin(), it->second.end(), from);
        if (r != it->second.end())
            rule = *r;
    }
    size_t end = none;
    auto e = std::lower_bound(index.ends.begin(), index.ends.end(), from);
    if (e != index.ends.end())
        end = *e;
    const size_t stop = std::min(rule, end);
    index.found = rule < end;
    if (stop == none) {
        file_->Seek(index.starts.back());
        // The file read to its end leaves the last line read behind.
        if (from < none)
            line = index.lines.back();
        return true;
    }
    line = index.lines[stop];
    file_->Seek(index.starts[stop + 1]);
    return true;
}

// ---- loading ----

// The build directory's macro with the folder it stands for (none when the project names none).
projectMakefile::MacroRows projectMakefile::BuildDirectoryRow() const {
    const project &p = *project_;
    if (toolset *ts = p.GetToolset())
        if (Value macro = ts->GetProjectBuildDirectoryMacro(p.Tag()); macro && p.GetBuildDirectory())
            return {{*macro, p.GetBuildDirectory()->ToString()}};
    return {};
}

void projectMakefile::ReadUserRules() {
    project &p = *project_;
    project::PrerequisiteTable table;
    // Names may begin with the build directory's macro, as the generated rules write it.
    const MacroRows userMacros = userMacros_;
    const MacroRows build = BuildDirectoryRow();
    userMacros_.insert(userMacros_.end(), build.begin(), build.end());
    file_->Seek(0);
    std::string line, logical;
    bool reserved = false, defining = false;
    while (ReadLine(*file_, line)) {
        line = CutAtLineEnd(line);
        // A line ending in an odd number of backslashes goes on on the next one.
        size_t run = 0;
        while (run < line.size() && line[line.size() - 1 - run] == '\\')
            ++run;
        logical += run % 2 ? line.substr(0, line.size() - 1) + " " : line;
        if (run % 2)
            continue;
        const std::string text = std::move(logical);
        logical.clear();
        if (Contains(text, kBeginReserved) || Contains(text, kEndReserved)) {
            reserved = Contains(text, kBeginReserved);
            continue;
        }
        const std::vector<std::string> words = Tokens(text);
        if (!words.empty() && (words[0] == "define" || words[0] == "endef")) {
            defining = words[0] == "define";
            continue;
        }
        if (reserved || defining)
            continue;
        std::optional<userRule> rule = UserRule(text);
        if (!rule)
            continue;
        // A name is taken when it names a file: no pattern, no special target, no reference left that
        // the project's macros do not expand.
        // a target named through the build folder's macro follows the folder
        const std::string buildReference = build.empty() ? std::string() : "$(" + build.front().first + ")";
        std::vector<bool> inBuildFolder;
        auto names = [&](const std::string &part) {
            std::vector<kit::Path> paths;
            inBuildFolder.clear();
            for (const std::string &w : Tokens(part)) {
                const std::string name = DecodeRuleName(w);
                const bool special =
                    name.size() > 1 && name[0] == '.' && std::isupper(static_cast<unsigned char>(name[1]));
                if (!IsPattern(w) && !special && !Contains(name, "$(") && !Contains(name, "${")) {
                    paths.push_back(PathFromString(name, format_));
                    inBuildFolder.push_back(!buildReference.empty() && w.starts_with(buildReference));
                }
            }
            return paths;
        };
        std::vector<kit::Path> prerequisites = names(rule->prerequisites);
        if (prerequisites.empty())
            continue;
        const std::vector<kit::Path> targets = names(rule->targets);
        for (size_t t = 0; t < targets.size(); ++t)
            p.AddMakefilePrerequisites(targets[t], prerequisites, table, inBuildFolder[t]);
    }
    p.SetMakefilePrerequisites(std::move(table));
    userMacros_ = userMacros;
}

int projectMakefile::Read() {
    project &p = *project_;
    toolset *ts = p.GetToolset();
    if (!file_ && !OpenFile(nullptr))
        return 0;
    rulesScanned_ = 0;
    // The rules are looked up through an index of the file while it is read; not after, when the
    // file may have changed.
    struct IndexWhileReading {
        projectMakefile &m;
        explicit IndexWhileReading(projectMakefile &makefile) : m(makefile) { m.indexRules_ = true; }
        ~IndexWhileReading() {
            m.indexRules_ = false;
            m.ruleIndex_.reset();
        }
    } indexWhileReading(*this);
    if (!HasReservedSection()) {
        Message(3, 17, {makefilePath_.ToString()});
        return 0;
    }
    p.InitNewProject(makefilePath_, 1);
    int r = ReadHeader(0);
    p.SetConverted(toolset::VersionNumber(version_) < 2100 ? 1 : 0);
    if (r == 1 || r == 3)
        return 0;
    if (r == 4)
        p.SetConverted(1);
    ReadFolderList();
    if (folderPath_)
        p.SetOptionsFolder(*folderPath_, 1);
    if (ts) {
        ts->SetProjectMakefilePathType(2, p.Tag(), 0);
        userMacros_.clear();
        if (std::optional<NamedValues> macros = ts->GetProjectUserDefinedMacro(p.Tag(), 1))
            for (const auto &[name, value] : *macros)
                userMacros_.push_back({name, value.value_or(std::string())});
    }
    std::optional<std::vector<std::string>> goals = ReadGoalList();
    if (!goals) {
        Message(3, 17, {makefilePath_.ToString()});
        return 0;
    }
    AddGoalNodes(*goals);
    ReadSubtree(targetTree_.get());
    if (CreateElements())
        return 0;
    if (ts && folderPath_)
        optionsFolder(&p, ts).Load(*folderPath_, 3, 0);
    KeepObjectPaths();
    ReadUserRules();
    p.KeepNamesFolder();
    p.EnsureSelection();
    if (projectRoot *root = p.Root())
        root->LoadDependencies(0);
    p.NoteFilesOnDisk();
    if (!p.IsConverted(0) && !p.optionsFolderChanged && !p.HasFormatMismatch()) {
        p.ClearModified(0);
        if (ts)
            ts->ClearProjectModified(p.Tag());
    } else {
        p.SetModified(0);
    }
    return 1;
}

int projectMakefile::ReadHeader(int fromTemplate) {
    project &p = *project_;
    toolset *ts = p.GetToolset();
    if (fromTemplate && !file_ && !OpenFile(nullptr))
        return 1;
    if (!HasReservedSection()) {
        Message(1, 43, {makefilePath_.ToString()});
        p.SetMakefileFormat(kFormatSun);
        return 1;
    }
    SeekReservedSection();
    int result = 1;
    bool formatSeen = false;
    std::optional<std::string> folderText;
    std::string line;
    while (!folderText && ReadLine(*file_, line)) {
        if (Contains(line, kEndReserved))
            break;
        std::vector<std::string> tokens = Tokens(line);
        if (tokens.empty())
            continue;
        const std::string &t = tokens[0];
        size_t equals = t.find('=');
        if (t.starts_with("PWB_VERSION")) {
            if (equals != std::string::npos)
                version_ = t.substr(equals + 1);
        } else if (t.starts_with("PWB_FORMAT")) {
            if (equals == std::string::npos)
                continue;
            format_ = ParseFormatName(t.substr(equals + 1));
            formatSeen = true;
            if (p.Parent() && p.Parent()->MakefileFormat() != format_) {
                Message(3, 120, {p.Tag().Text()});
                p.SetModified(0);
            }
            p.SetMakefileFormat(format_);
        } else if (t.starts_with("PWB_INCLUDE")) {
            if (equals != std::string::npos)
                folderText = DecodeWord(t.substr(equals + 1));
        } else if (t == "include" && tokens.size() > 1) {
            folderText = DecodeWord(tokens[1]);
        }
    }
    if (!folderText) {
        Message(1, 43, {makefilePath_.ToString()});
        if (!formatSeen)
            p.SetMakefileFormat(kFormatSun);
        return result;
    }
    if (!ts)
        return 1;
    optionsFolder folder(&p, ts);
    kit::Path path = PathFromString(*folderText, format_);
    if (fromTemplate) {
        folder.Load(ResolveBesideMakefile(path.ToString()), 1, 1);
        return 1;
    }
    folderPath_ = p.GetAbsolutePath(path);
    return folder.Load(*folderPath_, 2, 0);
}

void projectMakefile::ReadFolderList() {
    if (toolset::VersionNumber(version_) == 1050 || !SeekReservedSection())
        return;
    std::string line;
    while (ReadLine(*file_, line)) {
        if (Contains(line, kEndReserved))
            return;
        std::vector<std::string> tokens = Tokens(line);
        if (tokens.empty() || !tokens[0].starts_with("PWB_INCLUDE_LIST"))
            continue;
        size_t equals = tokens[0].find('=');
        if (equals != std::string::npos && equals + 1 < tokens[0].size())
            tokens.insert(tokens.begin() + 1, tokens[0].substr(equals + 1));
        for (size_t i = 1; i < tokens.size(); ++i) {
            kit::Path path =
                project_->MakeAbsolutePath(PathFromString(DecodeWord(tokens[i]), format_).ToString());
            project_->AddOptionsFolder(kit::Name(path.ToString()));
        }
        return;
    }
}

std::optional<std::vector<std::string>> projectMakefile::ReadGoalList() {
    if (!SeekReservedSection())
        return std::nullopt;
    std::string line;
    while (ReadLine(*file_, line)) {
        std::vector<std::string> tokens = Tokens(line);
        if (tokens.empty() || tokens[0] != "all:")
            continue;
        std::vector<std::string> goals;
        for (size_t i = 1; i < tokens.size(); ++i) {
            if (tokens[i] == "$(FIRST_ITEM)" || tokens[i] == "$(LAST_ITEM)")
                continue;
            goals.push_back(DecodeRuleName(tokens[i]));
        }
        return goals;
    }
    return std::nullopt;
}

int projectMakefile::AddGoalNodes(const std::vector<std::string> &list) { return AddGoalNodesAt(list, 0); }

int projectMakefile::AddGoalNodesAt(const std::vector<std::string> &list, int depth) {
    for (const std::string &name : list) {
        if (IsOfObjectType(name, kModuleObject) || IsOfObjectType(name, kReferenceObject)) {
            targetTree_->AddChild(name);
        } else if (depth < kMaxRuleDepth) {
            std::string line;
            AddGoalNodesAt(FindRule(name, line) ? Prerequisites(line) : std::vector<std::string>(),
                           depth + 1);
        }
    }
    return 1;
}

void projectMakefile::ExpandGoal(const std::string &name) {
    std::string line;
    AddGoalNodes(FindRule(name, line) ? Prerequisites(line) : std::vector<std::string>());
}

int projectMakefile::ReadSubtree(targetNode *node) { return ReadSubtreeAt(node, 0); }

int projectMakefile::ReadSubtreeAt(targetNode *node, int depth) {
    int kept = 0;
    targetNode *c = node->FirstChild();
    while (c) {
        int keep = ReadNodeRuleAt(c, depth);
        targetNode *next = c->NextSibling(); // a source has dropped its later siblings
        if (keep)
            kept = 1;
        else if (node != targetTree_.get())
            delete c;
        c = next;
    }
    return kept;
}

int projectMakefile::ReadNodeRule(targetNode *node) { return ReadNodeRuleAt(node, 0); }

int projectMakefile::ReadNodeRuleAt(targetNode *node, int depth) {
    if (IsOfObjectType(node->Name(), kSourceObject)) {
        while (targetNode *later = node->NextSibling())
            delete later;
        return 1;
    }
    if (depth >= kMaxRuleDepth)
        return 0;
    if (IsOfObjectType(node->Name(), kModuleObject))
        SeekReservedSection();
    std::string line;
    if (FindRule(node->Name(), line))
        for (const std::string &name : Prerequisites(line))
            if (!IsOfObjectType(name, kModuleObject))
                node->AddChild(name);
    return ReadSubtreeAt(node, depth + 1);
}

// ---- elements ----

int projectMakefile::CreateElements() {
    project &p = *project_;
    toolset *ts = p.GetToolset();
    projectRoot *root = p.Root();
    if (!root)
        return 1;
    for (targetNode *c = targetTree_->FirstChild(); c; c = c->NextSibling()) {
        if (!IsOfObjectType(c->Name(), kReferenceObject)) {
            kit::Path path = p.GetAbsolutePath(PathFromString(c->Name(), format_));
            if (projectElement *element = root->AddChild(path, 1, 1, nullptr))
                CreateChildElements(c, element, 0);
            if (collectCommands_ && ts)
                ts->ImportOptions(nullptr, nullptr, nullptr, nullptr, 0);
            if (!importRefusal_.empty()) {
                Message(3, 21, {importRefusal_});
                return 1;
            }
            continue;
        }
        std::optional<kit::Path> path = ReadReferencePath(c->Name());
        // A sub-make of a file that is no project file would make a module of the referenced
        // project's root: it counts as no readable sub-make rule.
        if (path && !IsOfObjectType(path->LastElement(), kReferenceObject))
            path.reset();
        if (!path) {
            Message(3, 17, {makefilePath_.ToString()});
            return 1;
        }
        if (project *sub = p.OpenSubProject(*path)) {
            sub->CheckDuplicateTargets();
            if (!root->AddChild(*path, 1, 1, sub)) {
                sub->Close(0);
                delete sub;
            }
        }
    }
    if (collectCommands_ && ts) {
        optionsFolder(&p, ts).DeriveProjectOptions(p.Tag());
        KeepObjectPaths();
    }
    return 0;
}

void projectMakefile::KeepObjectPaths() {
    toolset *ts = project_->GetToolset();
    for (const auto &rule : objectRules_) {
        projectElement *const element = rule.first;
        const std::string &object = rule.second;
        if (!ts)
            continue;
        const kit::Path wanted = project_->GetAbsolutePath(PathFromString(object, format_)).Canonical();
        auto makes = [&] {
            const std::optional<kit::Path> target = element->GetTargetPath();
            return target && project_->GetAbsolutePath(*target).Canonical() == wanted;
        };
        // The object is the value that the element's compiling tool never writes into its option
        // text: the name of the file it makes. An element whose object is the one the project's build
        // folder gives it names none, so that its rule is written as a reopen reads it back.
        const std::vector<kit::Name> tools = ts->GetToolTagList(element->GetBuildActionTag());
        optionSet *set = tools.empty() ? nullptr : ts->GetOptionSet(tools.back());
        for (int i = 0; set && i < set->Count(); ++i) {
            if (!(set->Description(i).Options() & kOptNeverWritten))
                continue;
            // A table of the element's own is changed where it stands: taken out and put back, it
            // would move to the end of the list, and the options folder's lines with it.
            const kit::Name tag = element->GetOptionTag();
            valueTable *own = set->FindOwnTable(tag);
            if (!own || !own->Values() || static_cast<size_t>(i) >= own->Values()->size()) {
                if (!makes()) {
                    OptValueArray values = set->GetValueTable(tag);
                    if (!values)
                        values = ValueArray(static_cast<size_t>(set->Count()));
                    values->resize(static_cast<size_t>(set->Count()));
                    (*values)[static_cast<size_t>(i)] = QuoteShellWord(object);
                    set->SetValueTable(tag, std::move(values), 0, 0);
                }
                break;
            }
            const kit::Name project = optionSet::GetProjectTagFromElementTag(tag);
            auto setOwn = [&](ValueArray values) {
                own->SetValues(std::move(values));
                if (const valueTable *projectTable = project ? set->FindOwnTable(project) : nullptr)
                    set->UpdateOverrides(*own, *projectTable);
            };
            ValueArray values = *own->Values();
            const bool named = !IsEmptyValue(values[static_cast<size_t>(i)]);
            values[static_cast<size_t>(i)] = std::nullopt;
            setOwn(values);
            if (!makes()) {
                values[static_cast<size_t>(i)] = QuoteShellWord(object);
                setOwn(std::move(values));
                break;
            }
            // options that are all its project's are written as the project's, as a reopen reads
            // them: the same words (an empty value leaves a blank in one text only)
            if (named && project && set->HasValueTable(project) &&
                ShellWordTexts(set->OptionStringOf(set->GetValueTable(tag))) ==
                    ShellWordTexts(set->OptionStringOf(set->GetValueTable(project))))
                set->RemoveValueTable(tag, 0);
            break;
        }
    }
    objectRules_.clear();
}

// A source that the rule of an object makes. Beside a source of its base name that an earlier rule
// of this read gave another object, it is a source of its own: that source's object is only set
// once every element is there, so the element cannot tell it yet.
projectElement *projectMakefile::AddSourceMaking(projectElement *element, const kit::Path &path,
                                                 const kit::Path &object) {
    if (projectElement *same = element->FindChild(path)) {
        auto canonical = [&](const kit::Path &f) { return project_->GetAbsolutePath(f).Canonical(); };
        const bool sameFile = same->GetPath() && canonical(*same->GetPath()) == canonical(path);
        for (const auto &[earlier, itsObject] : objectRules_)
            if (earlier == same && !sameFile &&
                canonical(PathFromString(itsObject, format_)) != canonical(object))
                return element->AddNewChild(path, 1, 1, nullptr);
    }
    return element->AddChildMaking(path, object);
}

void projectMakefile::CreateChildElements(targetNode *node, projectElement *element, int count) {
    for (const std::string &command : node->Commands()) {
        if (static_cast<size_t>(count) < commandLines_.size())
            commandLines_[static_cast<size_t>(count)] = command;
        else
            commandLines_.push_back(command);
        ++count;
    }
    const bool module = IsOfObjectType(node->Name(), kModuleObject);
    if (module)
        moduleCommandCount_ = count;
    for (targetNode *c = node->FirstChild(); c; c = c->NextSibling()) {
        if (c->FirstChild()) {
            CreateChildElements(c, element, count);
            continue;
        }
        kit::Path path = project_->GetAbsolutePath(PathFromString(c->Name(), format_));
        // The object a rule between the module and the source makes is the source's object. The
        // objects in the project's build folder are written through the folder's macro, its own
        // sub-folders' too (where sources of one base name keep theirs apart): the macro stands for
        // the folder the project names.
        const std::string object =
            node != targetTree_.get() ? ExpandMacroPrefix(node->Name(), BuildDirectoryRow()) : std::string();
        const bool objectRule = !module && !object.empty() && object[0] != '$';
        projectElement *child =
            objectRule
                ? AddSourceMaking(element, path, project_->GetAbsolutePath(PathFromString(object, format_)))
                : element->AddChild(path, 1, 1, nullptr);
        if (child && objectRule)
            objectRules_.emplace_back(child, object);
        // A source's own commands; the module's, which name every object, once all its sources are
        // there (handing them with each source would make the import grow with the square of them).
        if (collectCommands_ && child)
            ImportElementOptions(element, child, count, moduleCommandCount_);
    }
    if (collectCommands_ && module)
        ImportElementOptions(element, nullptr, moduleCommandCount_);
}

void projectMakefile::ImportElementOptions(projectElement *element, projectElement *subElement, int count,
                                           int from) {
    toolset *ts = project_->GetToolset();
    if (!ts)
        return;
    std::vector<std::string> slice;
    if (from > 0 && from <= count)
        slice.assign(commandLines_.begin() + from, commandLines_.begin() + count);
    commandLinesImported_ += from > 0 ? count - from : count;
    std::optional<ImportedOptionList> records =
        from > 0 ? ts->ImportOptions(project_, element, subElement, &slice, count - from)
                 : ts->ImportOptions(project_, element, subElement, &commandLines_, count);
    bool ownRecord = false;
    if (records && !records->empty()) {
        optionsFolder folder(project_, ts);
        for (const importedOption &r : *records) {
            if (!r.element && importRefusal_.empty())
                importRefusal_ = r.optionString;
            if (r.element) {
                folder.ImportOptionString(r.toolTag, r.element->GetOptionTag(), r.optionString);
                ownRecord |= r.element == subElement;
            }
        }
    }
    // A source whose object's commands the plug-in could not read gets no options: none that
    // another source's line had, none that the project's most common options would lend it.
    if (subElement && !ownRecord && count > from)
        for (kit::Name tool : ts->GetToolTagList(subElement->GetBuildActionTag()))
            if (optionSet *set = ts->GetOptionSet(tool))
                set->SetImportedValueTable(subElement->GetOptionTag(),
                                           ValueArray(static_cast<size_t>(set->Count())));
}

std::optional<kit::Path> projectMakefile::ReadReferencePath(const std::string &name) {
    if (!SeekReservedSection())
        return std::nullopt;
    std::string line;
    if (!FindRule(name, line))
        return std::nullopt;
    const kit::Path working = project_->GetDirectory() ? project_->GetAbsolutePath(*project_->GetDirectory())
                                                       : kit::CurrentDirectory();
    std::optional<kit::Path> path;
    while (ReadLine(*file_, line) && !line.empty() && line[0] == '\t') {
        std::vector<std::string> tokens = SplitRecipeWords(line, format_);
        if (tokens.empty())
            tokens.push_back("\t"); // a line of a tab alone
        size_t next = 0;
        std::optional<kit::Path> built;
        if (format_ == kFormatPc) {
            if (tokens[0] == "\t@cd" && tokens.size() > 1) {
                built = PathFromString(CutAtLineEnd(tokens[1]), format_).Resolve(working);
                if (!ReadLine(*file_, line) || line.empty() || line[0] != '\t')
                    return std::nullopt;
                tokens = SplitRecipeWords(line, format_);
                if (tokens.size() < 2)
                    return std::nullopt;
                next = 2;
                std::string back;
                ReadLine(*file_, back); // the command that changes back
            } else if (tokens[0] == "\t@$(MAKE)" && tokens.size() > 1) {
                built = working;
                next = 2;
            } else {
                return std::nullopt;
            }
        } else if (format_ == kFormatSun) {
            if (tokens[0] == "\t@cd" && tokens.size() > 4) {
                built = PathFromString(CutAtLineEnd(tokens[1]), format_).Resolve(working);
                next = 5;
            } else if (tokens[0] == "\t$(MAKE)" && tokens.size() > 1) {
                built = working;
                next = 2;
            } else {
                return std::nullopt;
            }
        } else {
            continue;
        }
        if (next >= tokens.size() || tokens[next].find('\0') != std::string::npos)
            return std::nullopt;
        path = built->Join(CutAtLineEnd(tokens[next])).Canonical();
    }
    return path;
}

} // namespace pwb

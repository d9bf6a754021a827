/*
 * Holds one project: its element tree, its paths, its modified state and the saving of its
 * makefile. Nested projects hang below reference elements, and work on the whole nest collects
 * tags with GetProjectTagList and resolves each with FindProject. Settings such as the build
 * folder live in the toolset under the project's tag, which is read from the root element, so they
 * can be reached only while a toolset and a root are there. Inserting and removing elements keeps
 * the lookup tables by option tag and by base name in step. Save checks each modified project,
 * rescans its includes, writes it and records the files' state, against which the next save looks
 * for foreign changes.
 */
#include "projectmanager/model/project.h"

#include "projectmanager/model/makefile.h"

#include "platform/kit/exceptions.h"
#include "projectmanager/model/makefile.h"
#include "projectmanager/model/optset.h"
#include "projectmanager/model/projelem.h"
#include "projectmanager/model/shell.h"
#include "projectmanager/model/strutil.h"
#include "projectmanager/model/toolset.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pwb {

namespace {
// One mode for the whole process: 0 is the full path, 1 the relative and 2 the brief one.
int pathDisplayMode = 1;
}

int GetPathDisplayMode() { return pathDisplayMode; }
void SetPathDisplayMode(int mode) { pathDisplayMode = mode; }

// The preference must match to the letter; -1 tells the caller that it names no mode.
int PathDisplayModeOf(const std::string &preference) {
    if (preference == "Full path")
        return 0;
    if (preference == "Relative path")
        return 1;
    if (preference == "Brief path")
        return 2;
    return -1;
}

project::project(projectViewInterface *view, project *parent) : parent_(parent) { SetView(view); }

project::~project() {
    if (!parent_ && view_) {
        view_->SetModel(nullptr);
        view_ = nullptr;
    }
    // The elements are removed while the project is whole, so that they can still reach it.
    if (parent_)
        RemoveItem(root_);
    else
        RemoveOwn(root_);
    // Only a nested project still has a view here, since an outermost one gave it up above.
    if (view_)
        DetachView(view_);
}

projectRoot *project::Root() const { return projectRoot::CastDown(root_); }

// Without a root the tag is empty, so settings kept under the tag must be dealt with before the
// root is removed.
kit::Name project::Tag() const {
    projectElement *r = projectElement::CastDown(root_);
    return r ? r->GetTag() : kit::Name();
}

// ---- tree ----

void project::InsertItem(htreeItem *parent, InsertPosition position, htreeItem *item) {
    projectElement *e = projectElement::CastDown(item);
    if (e) {
        // The model is set before the path is applied again and the tag is made, so that both are
        // worked out with the element already belonging to this project.
        item->model = this;
        if (e->GetPath())
            e->SetPath(*e->GetPath());
        e->UpdateTag();
    }
    htreeModel::InsertItem(parent, position, item);
    if (e) {
        // Left until after the base class has placed the element in the tree, where it has its
        // parent.
        e->UpdateOptionTag();
        // Only sources are indexed, by name without folder or extension: "src/main.c" is filed
        // under "main". Several sources may share a key.
        if (e->GetObjectType() == kSourceObject && e->GetPath())
            sourcesByBaseName_.emplace(StripExtension(e->GetPath()->LastElement()), e);
    }
}

void project::RemoveItem(htreeItem *item) {
    projectReference *ref = projectReference::CastDown(item);
    if (ref) {
        // The reference hands over its project, which is closed and then destroyed at the end of
        // this block, before the reference itself leaves the tree.
        if (std::unique_ptr<project> sub = ref->TakeProject())
            sub->Close(1);
    }
    htreeModel::RemoveItem(item);
    // After the removal ref is only tested, never followed, as the item may be gone.
    if (ref)
        GetShell().PostStateChange(kProjectStatesChanged);
}

// A null view detaches the current one. A project holds one view at a time: a second is refused
// with 0 until the first is detached.
int project::SetView(projectViewInterface *view) {
    if (!view) {
        if (view_)
            view_->SetModel(nullptr);
        view_ = nullptr;
        return 1;
    }
    if (view_)
        return 0;
    view_ = view;
    // A view that already shows another project keeps that model, and this project joins it;
    // otherwise this project becomes the view's model.
    if (view->Model() && view->Model() != this)
        AttachView(view);
    else
        view->SetModel(this);
    return 1;
}

void project::ExpandElement(projectElement *element) {
    if (!view_ || !element)
        return;
    // An element under a collapsed parent is left as it is, so expanding it does not open rows the
    // user has closed.
    htreeItem *parent = element->parent;
    if (!view_->IsExpanded(element, 0) && (!parent || view_->IsExpanded(parent, 0)))
        view_->ExpandItem(element);
}

int project::IsElementExpanded(projectElement *element) { return view_ ? view_->IsExpanded(element, 0) : 0; }

void project::MoveElementRows(projectElement *element, projectElement *other) {
    if (view_)
        view_->MoveElementRows(element, other);
    else
        SetModified(0); // what the view would have done
}

// ---- paths ----

kit::Path project::GetAbsolutePath(const kit::Path &path) const {
    return directory_ ? path.Resolve(*directory_) : path.Absolute();
}

namespace {

// The key of a target named through the build folder's macro: its path inside the folder.
constexpr std::string_view kInBuildFolder = "$(build)/";

// The path of a file inside a folder (both absolute), none when it lies outside.
std::optional<std::string> InsideFolder(const kit::Path &file, const kit::Path &folder) {
    // Works on the text of the paths, so neither needs to exist. Inside "/p/build", "/p/build/a.o"
    // gives "a.o"; "/p/src/a.o" would give "../src/a.o" and so counts as outside, as does the
    // folder itself.
    const std::filesystem::path inside = std::filesystem::path(file.ToString())
                                             .lexically_normal()
                                             .lexically_relative(std::filesystem::path(folder.ToString()).lexically_normal());
    if (inside.empty() || *inside.begin() == ".." || inside == ".")
        return std::nullopt;
    return inside.string();
}

} // namespace

// With the build folder "/p/build" and inBuildFolder set, the target "build/a.o" is filed under
// "$(build)/a.o", a key that stays right when the folder changes. Other targets are filed under
// their absolute path. A target named twice collects the prerequisites of both.
void project::AddMakefilePrerequisites(const kit::Path &target, const std::vector<kit::Path> &prerequisites,
                                       PrerequisiteTable &table, bool inBuildFolder) const {
    const kit::Path file = GetAbsolutePath(target).Canonical();
    std::string key = file.ToString();
    if (const std::optional<kit::Path> &build = GetBuildDirectory(); inBuildFolder && build)
        if (std::optional<std::string> inside = InsideFolder(file, GetAbsolutePath(*build).Canonical()))
            key = std::string(kInBuildFolder) + *inside;
    std::vector<kit::Path> &row = table[key];
    for (const kit::Path &p : prerequisites)
        row.push_back(GetAbsolutePath(p).Canonical());
}

// Tries the absolute path first, then the macro key, the same two forms AddMakefilePrerequisites
// files under. The pointer leads into the table itself, so it is good only while the entry is
// there.
const std::vector<kit::Path> *project::MakefilePrerequisites(const kit::Path &target) const {
    const kit::Path file = GetAbsolutePath(target).Canonical();
    auto it = makefilePrerequisites_.find(file.ToString());
    if (it != makefilePrerequisites_.end())
        return &it->second;
    if (const std::optional<kit::Path> &build = GetBuildDirectory())
        if (std::optional<std::string> inside = InsideFolder(file, GetAbsolutePath(*build).Canonical()))
            it = makefilePrerequisites_.find(std::string(kInBuildFolder) + *inside);
    return it == makefilePrerequisites_.end() ? nullptr : &it->second;
}

void project::FollowBuildFolder() {
    const std::optional<kit::Path> now = GetNormalizedBuildDirectory();
    // The new folder is remembered before any early return. The first call therefore just records
    // it, and a change is followed from the second one on.
    const std::optional<kit::Path> was = std::exchange(namesFolder_, now);
    if (!was || !now || *was == *now || !toolset_ || !Root())
        return;
    const kit::Path from = GetAbsolutePath(*was), to = GetAbsolutePath(*now);
    const std::vector<std::string> objects = toolset_->GetObjectFileExtensions();
    // A word naming an object inside the old folder names it inside the new one, written as it was
    // (relative to the project's folder, or absolute).
    const kit::Name project = Tag();
    // Covers the project's own option table and those of its elements, but no nested project's.
    RewriteOptionWords(
        [&](kit::Name tag) { return tag == project || optionSet::GetProjectTagFromElementTag(tag) == project; },
        [&](const shellWord &w) -> std::optional<std::string> {
            const Value extension = projectElement::GetNameExtension(&w.value);
            // Only words ending in an object extension are followed; other words that happen to
            // lie in the old folder stay as they are.
            if (w.value.empty() || !extension ||
                std::find(objects.begin(), objects.end(), *extension) == objects.end())
                return std::nullopt;
            std::optional<std::string> inside = InsideFolder(GetAbsolutePath(kit::Path(w.value)), from);
            if (!inside)
                return std::nullopt;
            // With the folder changed from "old" to "new" in "/p", "old/a.o" becomes "new/a.o" and
            // "/p/old/a.o" becomes "/p/new/a.o". The result is quoted because it goes back into an
            // option string.
            return QuoteShellWord((kit::Path(w.value).IsAbsolute() ? to : *now).Join(*inside).ToString());
        });
}

// Drops the words that name this source's object from the options of its module. It needs the
// source still in the tree, since both the module and the target path are asked of it.
void project::ForgetObjectOf(projectElement *source) {
    projectElement *module = source ? source->Parent() : nullptr;
    if (!module || !toolset_ || source->GetObjectType() != kSourceObject || module->GetObjectType() != kModuleObject)
        return;
    const std::optional<kit::Path> object = source->GetTargetPath();
    if (!object)
        return;
    // Both sides are made absolute and normalized as text, so "./a.o" matches "a.o" even if the
    // object was never built.
    auto normal = [this](const std::string &name) {
        return std::filesystem::path(GetAbsolutePath(kit::Path(name)).ToString()).lexically_normal();
    };
    const std::filesystem::path file = normal(object->ToString());
    const kit::Name tag = module->GetOptionTag();
    RewriteOptionWords([&](kit::Name t) { return t == tag; },
                       [&](const shellWord &w) -> std::optional<std::string> {
                           if (w.value.empty() || w.open || normal(w.value) != file)
                               return std::nullopt;
                           // An empty replacement makes RewriteOptionWords leave the word out.
                           return std::string();
                       });
}

// Applies rewrite to each word of the option tables that tables selects by tag. For a word, none
// means keep it, an empty text means drop it and other text replaces it.
void project::RewriteOptionWords(const std::function<bool(kit::Name)> &tables,
                                 const std::function<std::optional<std::string>(const shellWord &)> &rewrite) {
    if (!toolset_ || !Root())
        return;
    auto rewritten = [&](const std::string &text) -> std::optional<std::string> {
        bool changed = false;
        std::string out;
        for (const shellWord &w : SplitShellWords(text)) {
            std::string word = w.text;
            if (std::optional<std::string> r = rewrite(w)) {
                word = *r;
                changed = true;
            }
            // Kept words are joined by single blanks. A text in which no word was rewritten is
            // reported as none, so its original spacing survives.
            if (!word.empty())
                out += (out.empty() ? "" : " ") + word;
        }
        return changed ? std::optional<std::string>(out) : std::nullopt;
    };
    // Elements with the same build action share option sets; the set makes sure each is rewritten
    // once.
    std::set<optionSet *> sets;
    std::vector<projectElement *> stack = {Root()};
    while (!stack.empty()) {
        projectElement *e = stack.back();
        stack.pop_back();
        for (projectElement *c = e->FirstChild(); c; c = c->Next())
            if (c->GetObjectType() != kReferenceObject)
                stack.push_back(c);
        for (kit::Name tool : toolset_->GetToolTagList(e->GetBuildActionTag()))
            if (optionSet *set = toolset_->GetOptionSet(tool))
                sets.insert(set);
    }
    bool changed = false;
    for (optionSet *set : sets)
        for (int t = 0; t < set->GetTableCount(); ++t) {
            const kit::Name tag = set->TagAt(t);
            if (!tables(tag))
                continue;
            valueTable *own = set->FindOwnTable(tag);
            if (!own || !own->Values())
                continue;
            // The changes are made on a copy, which replaces the table's values only if a word
            // really changed.
            ValueArray values = *own->Values();
            bool tableChanged = false;
            for (Value &v : values)
                if (v)
                    if (std::optional<std::string> m = rewritten(*v)) {
                        v = *m;
                        tableChanged = true;
                    }
            if (!tableChanged)
                continue;
            // changed where it stands, so that the options folder keeps its order
            own->SetValues(std::move(values));
            // An element's record of what it overrides was made from the old words, so it is
            // worked out again against the project's table. The project's own table has nothing
            // above it to compare with.
            if (const valueTable *projectTable = tag != Tag() ? set->FindOwnTable(Tag()) : nullptr)
                set->UpdateOverrides(*own, *projectTable);
            changed = true;
        }
    if (changed) {
        SetModified(1);
        toolset_->MarkProjectModified(Tag(), 1);
    }
}

// Gives a path only for files under the project's folder. With the folder "/p", "/p/src/a.c" gives
// "src/a.c", while "/q/a.c" would start with a parent step and returns 0 with out empty.
int project::MakeRelativePath(const kit::Path &path, std::optional<kit::Path> &out) const {
    out.reset();
    if (!directory_)
        return 0;
    kit::Path rel = GetAbsolutePath(path).RelativeTo(*directory_);
    if (!rel.Elements().empty() && kit::Path::IsParentDirectoryElement(rel.Elements().front()))
        return 0;
    out = rel;
    return 1;
}

// Type 0 is absolute, 1 relative even through parent steps, and 2 relative inside the project's
// folder but absolute outside. From "/p", "/q/a.c" becomes "/q/a.c", "../q/a.c" and "/q/a.c" in
// turn. Type -1 takes the project's setting, or 2 without a toolset; any other number leaves the
// path alone.
void project::NormalizePathType(kit::Path &path, int type) const {
    if (type == -1)
        type = toolset_ ? toolset_->GetProjectMakefilePathType(Tag()) : 2;
    switch (type) {
    case 0:
        path = GetAbsolutePath(path);
        break;
    case 1:
        // Without a folder there is nothing to be relative to, and the path stays as given.
        if (directory_) {
            kit::Path rel = GetAbsolutePath(path).RelativeTo(*directory_);
            path = rel;
        }
        break;
    case 2: {
        std::optional<kit::Path> rel;
        path = MakeRelativePath(path, rel) ? *rel : GetAbsolutePath(path);
        break;
    }
    default:
        break;
    }
}

std::string project::NormalizePathType(const std::string &text, int type) const {
    // An empty text is returned before it can turn into a path that names the project's folder.
    if (text.empty())
        return std::string();
    kit::Path p(text);
    NormalizePathType(p, type);
    return p.ToString();
}

// Changes the caller's string and returns it. Format 0 stands for the project's own makefile
// format, here and in the neighbouring conversions that look it up.
std::string &project::ConvertSeparators(std::string &text, int format) const {
    if (format == 0)
        format = makefileFormat_;
    if (format == kFormatSun)
        std::replace(text.begin(), text.end(), '\\', '/');
    else if (format == kFormatPc)
        std::replace(text.begin(), text.end(), '/', '\\');
    return text;
}

std::string &project::ConvertNameSeparators(std::string &text, int format) const {
    if (format == 0)
        format = makefileFormat_;
    // Under the Sun format a backslash may be a real character of a file name, so names are not
    // touched.
    return format == kFormatSun ? text : ConvertSeparators(text, format);
}

kit::Path project::PathFromString(const std::string &text, int format) const {
    if (format == 0)
        format = makefileFormat_;
    std::string t = text;
    // Paths are held with forward slashes inside the program; PathToString turns them back for the
    // format being written.
    if (format != kFormatSun)
        std::replace(t.begin(), t.end(), '\\', '/');
    return kit::Path(t);
}

std::string project::PathToString(const kit::Path &path, int format) const {
    std::string t = path.ToString();
    return ConvertSeparators(t, format);
}

const char *project::GetEOL(int format) const {
    if (format == 0)
        format = makefileFormat_;
    return format == kFormatPc ? "\r\n" : "\n";
}

// The format must be a definite one here, since 0 is not looked up and leaves the text unchanged.
// Each direction can be run twice without further effect.
void project::ConvertEOL(std::string &text, int format) const {
    if (format == kFormatSun) {
        std::string out;
        for (size_t i = 0; i < text.size(); ++i)
            if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
                out += text[i];
        // The result is built aside and moved in, as erasing in place would shift the rest of the
        // text for each line.
        text = std::move(out);
    } else if (format == kFormatPc && text.find("\r\n") == std::string::npos) {
        std::string out;
        for (char c : text) {
            if (c == '\n')
                out += '\r';
            out += c;
        }
        text = std::move(out);
    }
}

// Writes a path as a makefile word: "./src/a.c" becomes "src/a.c", and a path holding a blank is
// put in double quotes.
std::string project::GetMakefilePathString(const kit::Path &path) {
    std::vector<std::string> e = path.Elements();
    if (!e.empty() && kit::Path::IsCurrentDirectoryElement(e.front()))
        e.erase(e.begin());
    std::string text = path.IsAbsolute() ? "/" : "";
    for (size_t i = 0; i < e.size(); ++i)
        text += (i ? "/" : "") + e[i];
    if (text.find(' ') != std::string::npos)
        text = "\"" + text + "\"";
    return text;
}

// Cuts at the last dot, so "a.tar.gz" gives "a.tar". Pass a file name, not a path: in "v1.2/main"
// the dot of the folder would be taken.
std::string project::StripExtension(const std::string &name) {
    size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

int project::IsInStringList(const std::string &text, const std::vector<std::string> *list) {
    return list && std::find(list->begin(), list->end(), text) != list->end() ? 1 : 0;
}

// ---- options folders and build directory ----

kit::Path project::MakeOptionsFolderPath(const kit::Path &makefile) {
    // The options folder stands beside the makefile: "/p/app.mk" gives "/p/app.opt".
    return makefile.Parent().Join(StripExtension(makefile.LastElement()) + ".opt");
}

// Marks this project modified, so InitNewProject clears the mark after calling it.
void project::SetOptionsFolder(const kit::Path &path, int addToList) {
    optionsFolder_ = path;
    SetModified(0);
    if (addToList)
        AddOptionsFolder(kit::Name(path.ToString()));
}

// Returns 0 for a name already listed, which keeps the list free of duplicates.
int project::AddOptionsFolder(kit::Name name) {
    if (std::find(optionsFolderNames_.begin(), optionsFolderNames_.end(), name) != optionsFolderNames_.end())
        return 0;
    optionsFolderNames_.push_back(name);
    return 1;
}

int project::RemoveOptionsFolder(kit::Name name) {
    auto it = std::find(optionsFolderNames_.begin(), optionsFolderNames_.end(), name);
    if (it == optionsFolderNames_.end())
        return 0;
    optionsFolderNames_.erase(it);
    return 1;
}

int project::FindOptionsFolder(kit::Name name, int *index) const {
    auto it = std::find(optionsFolderNames_.begin(), optionsFolderNames_.end(), name);
    if (it == optionsFolderNames_.end())
        return 0;
    if (index)
        *index = static_cast<int>(it - optionsFolderNames_.begin());
    return 1;
}

// Each name is written with the project's path setting and followed by a blank, the last one too.
std::string project::GetOptionsFolderListString() const {
    std::string s;
    for (kit::Name n : optionsFolderNames_)
        s += NormalizePathType(n.Text(), -1) + " ";
    return s;
}

std::vector<kit::Name> project::GetOptionsFolderFileList() const {
    std::vector<kit::Name> list;
    for (kit::Name tag : GetProjectTagList()) {
        const project *p = const_cast<project *>(this)->FindProject(tag);
        if (p)
            for (kit::Name n : p->optionsFolderNames_)
                list.push_back(kit::Name(p->GetAbsolutePath(kit::Path(n.Text())).ToString()));
    }
    return list;
}

// Derived from the options folder, "app.opt" giving "app.dir", so that folder has to be set first.
kit::Path project::MakeDefaultBuildDirectory() const {
    std::string last = optionsFolder_ ? optionsFolder_->LastElement() : std::string();
    return kit::Path(StripExtension(last) + ".dir");
}

// A null path chooses the default folder. The toolset must hold the new folder before
// FollowBuildFolder runs, because that compares it with the one remembered.
void project::SetBuildDirectory(const kit::Path *path) {
    if (toolset_)
        toolset_->SetProjectBuildDirectoryPath(Tag(), path ? *path : MakeDefaultBuildDirectory());
    FollowBuildFolder();
}

const std::optional<kit::Path> &project::GetBuildDirectory() const {
    // The result is a reference, so the case without a toolset needs an object that lives on after
    // the call.
    static const std::optional<kit::Path> none;
    return toolset_ ? toolset_->GetProjectBuildDirectoryPath(Tag()) : none;
}

std::optional<kit::Path> project::GetNormalizedBuildDirectory() const {
    std::optional<kit::Path> dir = GetBuildDirectory();
    if (dir)
        NormalizePathType(*dir, -1);
    return dir;
}

// Returns 1 when the folder is there and can be used, 0 when none is set or after the user was
// told what is wrong.
int project::EnsureBuildDirectory() {
    const std::optional<kit::Path> &dir = GetBuildDirectory();
    if (!dir)
        return 0;
    kit::Path path = GetAbsolutePath(*dir);
    Shell &shell = GetShell();
    // Every action of a build asks again: a directory that is there is checked without trying to
    // make it (the failed mkdir's exception cost more than the action's other work).
    bool there = path.IsDirectory();
    if (!there) {
        // Made with its parents, as make's recipes make a build folder (mkdir -p); one made meanwhile
        // by another process is the same as found.
        std::error_code error;
        // The form taking an error code does not throw when the file system refuses; the outcome
        // is judged from what is on the disk afterwards.
        std::filesystem::create_directories(path.ToString(), error);
        there = path.IsDirectory();
        if (there && !error)
            return 1;
    }
    if (!there) {
        // a file of its name is there, or it cannot be made (a file where a parent would be)
        shell.Beep();
        // Message 57 is for something else standing under that name, 38 for a folder that could
        // not be made.
        shell.Display(3, path.Exists() ? 57 : 38, {dir->ToString()});
        return 0;
    }
    if (path.IsWritable())
        return 1;
    shell.Beep();
    shell.Display(3, 38, {dir->ToString()});
    return 0;
}

// ---- creation and checks ----

void project::InitNewProject(const kit::Path &makefile, int imported) {
    // The steps build on each other: the tag comes from the root element, so the root goes in
    // before any toolset call, and the default build folder comes from the options folder. For
    // "/p/app.mk" that gives the folder "/p", options in "/p/app.opt" and, unless the toolset has
    // its own setting, the build folder "app.dir".
    kit::Path absolute = makefile.Absolute().Canonical();
    directory_ = absolute.Parent();
    makefileName_ = absolute.LastElement();
    InsertItem(nullptr, InsertPosition::Root(), new projectRoot(absolute));
    SetOptionsFolder(MakeOptionsFolderPath(absolute), imported ? 0 : 1);
    if (toolset_) {
        toolset_->CopyProjectSettings(toolset_->Tag(), Tag());
        kit::Path def = MakeDefaultBuildDirectory();
        const std::optional<kit::Path> &own = toolset_->GetToolsetBuildDirectoryPath();
        SetBuildDirectory(own ? &*own : &def);
        toolset_->SetProjectMakefilePathType(toolset_->GetToolsetMakefilePathType(), Tag(), 0);
        toolset_->SetProjectEncodedOptionsMacros(toolset_->GetToolsetEncodedOptionsMacros(), Tag(), 0);
        toolset_->CreateMacroTable(Tag());
    }
    // The steps above mark the project modified, so both marks are cleared last and a new project
    // starts unmodified.
    ClearModified(0);
    if (toolset_)
        toolset_->ClearProjectModified(Tag());
}

// A name without a dot passes at once. Otherwise the ".opt" extension and the project's own
// options folder are refused, so that a makefile cannot take the place of an options file.
int project::IsValidProjectFile(const kit::Path &path) const {
    std::string last = path.LastElement();
    if (last.find('.') == std::string::npos)
        return 1;
    if (projectElement::GetNameExtension(&last) == Value(".opt"))
        return 0;
    if (optionsFolder_ && GetAbsolutePath(path).Canonical() == GetAbsolutePath(*optionsFolder_).Canonical())
        return 0;
    return 1;
}

// A new pair goes in front of the first one with the same key. Pairs of one key therefore stay
// side by side, which CheckDuplicateTargets relies on to find its groups.
void project::AddTargetPair(projectElement *key, projectElement *element) {
    for (auto it = targetPairs_.begin(); it != targetPairs_.end(); ++it)
        if (it->first == key) {
            targetPairs_.insert(it, {key, element});
            return;
        }
    targetPairs_.emplace_back(key, element);
}

std::string project::SharedOutputReason(const std::string &output, const std::string &one,
                                       const std::string &other) {
    return "Both " + one + " and " + other + " would be built into " + output +
           ": of two rules that write one file each undoes the other. Give each its own output file.";
}

// Compares the element's target with those of its direct children that have a build action. Paths
// are compared in absolute form, so two spellings of one file still clash. Gives the reason for
// the first clash, or an empty text when there is none.
std::string project::SharedOutputReason(projectElement *element) const {
    std::vector<std::pair<std::string, projectElement *>> seen;
    std::vector<projectElement *> parts = {element};
    for (projectElement *c = element->FirstChild(); c; c = c->Next())
        if (c->GetObjectType() != kReferenceObject && c->GetBuildActionTag())
            parts.push_back(c);
    for (projectElement *e : parts) {
        const std::optional<kit::Path> target = e->GetTargetPath();
        if (!target)
            continue;
        const std::string path = GetAbsolutePath(*target).ToString();
        for (const auto &[other, by] : seen)
            if (other == path)
                return SharedOutputReason(NormalizePathType(target->ToString(), -1),
                                          NormalizePathType(by->GetTag().Text(), -1),
                                          NormalizePathType(e->GetTag().Text(), -1));
        seen.emplace_back(path, e);
    }
    return std::string();
}

void project::CheckDuplicateTargets() {
    // The user's macros are expanded before comparing, so targets that are written differently but
    // come out as one path are found.
    MacroList macros;
    if (toolset_)
        if (std::optional<NamedValues> user = toolset_->GetProjectUserDefinedMacro(Tag(), 1))
            for (auto &[n, v] : *user)
                macros.emplace_back(n, v.value_or(std::string()));
    std::string text;
    for (size_t i = 0; i < targetPairs_.size();) {
        projectElement *key = targetPairs_[i].first;
        std::vector<projectElement *> group = {key};
        size_t j = i;
        // Takes the run of pairs with the same key: (A,x), (A,y), (B,z) gives the group A, x, y
        // and then the group B, z.
        for (; j < targetPairs_.size() && targetPairs_[j].first == key; ++j)
            group.push_back(targetPairs_[j].second);
        i = j;
        std::vector<std::pair<std::string, projectElement *>> seen;
        for (projectElement *e : group) {
            std::optional<kit::Path> target = e->GetTargetPath();
            if (!target)
                continue; // an element without a target has nothing to clash with
            std::string path = ExpandMacros(target->ToString(), macros);
            auto hit = std::find_if(seen.begin(), seen.end(), [&](auto &s) { return s.first == path; });
            if (hit != seen.end()) {
                text += "\n" + hit->second->GetTag().Text();
                // One clash per group is enough for the message, which names the element that
                // claimed the path first.
                break;
            }
            seen.emplace_back(path, e);
        }
    }
    if (!text.empty()) {
        GetShell().Beep();
        // This is the message AddElementCallback keeps quiet about when a check fails with code
        // 72.
        GetShell().Display(3, 72, {text});
    }
}

// ---- references, modules, tables ----

std::vector<kit::Name> project::GetProjectTagList() const {
    std::vector<kit::Name> list = {Tag()};
    AddReferencedProjectTags(list);
    return list;
}

void project::AddReferencedProjectTags(std::vector<kit::Name> &list) const {
    projectRoot *root = Root();
    for (projectElement *c = root ? root->FirstChild() : nullptr; c; c = c->Next())
        if (projectReference *r = projectReference::CastDown(c); r && r->GetProject()) {
            list.push_back(r->GetProject()->Tag());
            r->GetProject()->AddReferencedProjectTags(list);
        }
}

// Searches depth first and returns the first match, or null. Two projects under one tag would both
// resolve to the first, so work done by tag needs the tags to differ.
project *project::FindProject(kit::Name tag) {
    if (tag == Tag())
        return this;
    projectRoot *root = Root();
    for (projectElement *c = root ? root->FirstChild() : nullptr; c; c = c->Next())
        if (projectReference *r = projectReference::CastDown(c); r && r->GetProject())
            if (project *p = r->GetProject()->FindProject(tag))
                return p;
    return nullptr;
}

// Gathers modules across the whole nest, in the order of the tag list. The cast is there because
// FindProject is not const, though it changes nothing.
std::vector<projectElement *> project::GetModuleList(unsigned) const {
    std::vector<projectElement *> modules;
    for (kit::Name tag : GetProjectTagList()) {
        project *p = const_cast<project *>(this)->FindProject(tag);
        projectRoot *root = p ? p->Root() : nullptr;
        for (projectElement *c = root ? root->FirstChild() : nullptr; c; c = c->Next())
            if (c->GetObjectType() == kModuleObject)
                modules.push_back(c);
    }
    return modules;
}

// Makes the table on first use. Tables are held by pointer, so the result stays valid while others
// are added, but not after ClearDependencyTables.
includeTable *project::GetDependencyTable(const std::string &tag) {
    for (auto &t : dependencyTables_)
        if (t->Name() == tag)
            return t.get();
    dependencyTables_.push_back(std::make_unique<includeTable>(tag));
    return dependencyTables_.back().get();
}

void project::ClearDependencyTables(int all) {
    if (all) {
        for (kit::Name tag : GetProjectTagList())
            if (project *p = FindProject(tag))
                p->dependencyTables_.clear();
    } else {
        dependencyTables_.clear();
    }
}

std::vector<kit::Name> project::GetModifiedOptionTags() {
    BuildSteps steps;
    if (projectRoot *root = Root())
        root->Collect(steps, 2);
    return steps.optionTags;
}

// Moves an element from its old option tag to its present one. The old tag must be the one it was
// filed under, or that entry stays behind.
void project::IndexElement(projectElement *element, kit::Name oldOptionTag) {
    if (oldOptionTag) {
        auto range = elementsByOptionTag_.equal_range(oldOptionTag);
        // Several elements can share a tag, so only the pair holding this element is erased, not
        // the whole key.
        for (auto it = range.first; it != range.second; ++it)
            if (it->second == element) {
                elementsByOptionTag_.erase(it);
                break;
            }
    }
    if (element->GetOptionTag())
        elementsByOptionTag_.emplace(element->GetOptionTag(), element);
}

projectElement *project::FindSourceByBaseName(const std::string &baseName) const {
    auto range = sourcesByBaseName_.equal_range(baseName);
    if (range.first == range.second)
        return nullptr;
    if (std::next(range.first) == range.second)
        return range.first->second;
    projectRoot *root = Root();
    // With several candidates the table's order says nothing about the tree, so the modules are
    // walked and the first source in tree order wins.
    for (projectElement *m = root ? root->FirstChild() : nullptr; m; m = m->Next())
        for (projectElement *s = m->FirstChild(); s; s = s->Next())
            for (auto it = range.first; it != range.second; ++it)
                if (it->second == s)
                    return s;
    return nullptr;
}

void project::UnindexElement(projectElement *element) {
    // Called from the element's destructor, where its kind is no longer known: look by its name.
    if (element->GetPath()) {
        auto sources = sourcesByBaseName_.equal_range(StripExtension(element->GetPath()->LastElement()));
        for (auto it = sources.first; it != sources.second; ++it)
            if (it->second == element) {
                sourcesByBaseName_.erase(it);
                break;
            }
    }
    auto range = elementsByOptionTag_.equal_range(element->GetOptionTag());
    for (auto it = range.first; it != range.second; ++it)
        if (it->second == element) {
            elementsByOptionTag_.erase(it);
            return;
        }
}

// A tag with one element is answered straight from the table; the tree is walked only when the tag
// is shared.
projectElement *project::FindElement(kit::Name optionTag) const {
    auto range = elementsByOptionTag_.equal_range(optionTag);
    if (range.first == range.second)
        return nullptr;
    if (std::next(range.first) == range.second)
        return range.first->second;
    // Several elements share the tag: the first one depth first from the root.
    std::vector<projectElement *> stack;
    if (projectRoot *r = Root())
        stack.push_back(r);
    while (!stack.empty()) {
        projectElement *e = stack.back();
        stack.pop_back();
        if (e->GetOptionTag() == optionTag)
            return e;
        std::vector<projectElement *> kids;
        for (projectElement *c = e->FirstChild(); c; c = c->Next())
            kids.push_back(c);
        // Pushed last to first, so the first child is popped next: children A and B go on as B, A
        // and come off as A, B.
        for (size_t i = kids.size(); i-- > 0;)
            stack.push_back(kids[i]);
    }
    return nullptr;
}

int project::SetElementTimestamp(kit::Name optionTag, const kit::Date &date, kit::Name actionTag) {
    projectElement *e = FindElement(optionTag);
    if (!e)
        return 0;
    e->SetTimestamp(date, actionTag);
    return 1;
}

int project::IsExtensionOfType(const std::string &extension, int objectType) const {
    if (!toolset_)
        return 0;
    if (objectType == kReferenceObject)
        return IsInStringList(extension, toolset_->GetProjectFilenameExtensions(Tag()));
    // Indexed by the object type's number, so the entries must keep the order of those numbers.
    static const char *types[] = {"", "module", "", "source"};
    std::string type = objectType >= 0 && objectType < 4 ? types[objectType] : "";
    ExtensionList list = toolset_->GetObjectTypeFilenameExtensions(type, Tag());
    return IsInStringList(extension, &list);
}

// Returns 1 if the list grew. An extension already in the list is not added again, so it can be
// filled by several calls.
int project::AddProjectFileExtensions(std::vector<std::string> &list) const {
    int added = 0;
    for (kit::Name tag : GetProjectTagList()) {
        project *p = const_cast<project *>(this)->FindProject(tag);
        projectRoot *root = p ? p->Root() : nullptr;
        Value e = root ? root->GetExtension() : std::nullopt;
        if (e && !IsInStringList(*e, &list)) {
            list.push_back(*e);
            added = 1;
        }
    }
    return added;
}

int project::CollectActionExtensions(kit::Name macroName, std::vector<std::string> &list) const {
    if (!toolset_)
        return 0;
    kit::Name action = toolset_->GetActionTagOfMacro(macroName);
    int added = 0;
    std::vector<projectElement *> stack;
    if (projectRoot *r = Root())
        stack.push_back(r);
    while (!stack.empty()) {
        projectElement *e = stack.back();
        stack.pop_back();
        objectType t = e->GetObjectType();
        // A nested project has its own settings, so its elements are not looked at.
        if (t == kReferenceObject)
            continue;
        // Without the test on action, an unknown macro would match every element that has no build
        // action.
        if ((t == kModuleObject || t == kSourceObject) && action && e->GetBuildActionTag() == action) {
            Value ext = e->GetExtension();
            if (ext && !IsInStringList(*ext, &list)) {
                list.push_back(*ext);
                added = 1;
            }
        }
        for (projectElement *c = e->FirstChild(); c; c = c->Next())
            stack.push_back(c);
    }
    return added;
}

// Tries out extension settings without installing them. Returns 4 with the first module or source
// extension they would no longer build, or 0 when all are covered; extension is written only in
// the first case.
int project::FindDisallowedExtension(
    const std::vector<std::pair<std::vector<std::string>, kit::Name>> &settings,
    std::string *extension) const {
    if (!toolset_ || !Root())
        return 0;
    // The rows under trial are handed to the toolset, which answers from them which extensions
    // modules and sources may have.
    ExtensionRows rows;
    for (const auto &[list, macro] : settings)
        rows.push_back({list, macro});
    ExtensionList modules = toolset_->GetModuleBuildExtensions(rows);
    ExtensionList sources = toolset_->GetSourceBuildExtensions(rows);
    for (projectElement *m = Root()->FirstChild(); m; m = m->Next()) {
        if (m->GetObjectType() != kModuleObject)
            continue;
        std::string e = m->GetExtension().value_or(std::string());
        if (!IsInStringList(e, &modules)) {
            *extension = e;
            return 4;
        }
        for (projectElement *s = m->FirstChild(); s; s = s->Next()) {
            if (s->GetObjectType() != kSourceObject)
                continue;
            std::string se = s->GetExtension().value_or(std::string());
            if (!IsInStringList(se, &sources)) {
                *extension = se;
                return 4;
            }
        }
    }
    return 0;
}

// ---- modified and converted state ----

template <class F> void project::ForEachProject(F f) {
    // The tags are collected before the first call, so f works from a fixed list of projects.
    for (kit::Name tag : GetProjectTagList())
        if (project *p = FindProject(tag))
            f(*p);
}

// With all set, each project of the nest is marked; otherwise this one alone. The views are told
// in both cases.
void project::SetModified(int all) {
    GetShell().PostStateChange(kProjectModified);
    if (all)
        ForEachProject([](project &p) { p.modified_ = 1; });
    else
        modified_ = 1;
}

void project::ClearModified(int all) {
    GetShell().PostStateChange(kProjectSaved);
    if (all)
        ForEachProject([](project &p) { p.modified_ = 0; });
    else
        modified_ = 0;
}

// With deep set, one changed project anywhere below is enough.
int project::IsModified(int deep) const {
    if (deep) {
        projectRoot *root = Root();
        for (projectElement *c = root ? root->FirstChild() : nullptr; c; c = c->Next())
            if (projectReference *r = projectReference::CastDown(c);
                r && r->GetProject() && r->GetProject()->IsModified(1))
                return 1;
    }
    if (modified_)
        return 1;
    // Option changes are marked in the toolset, apart from modified_. Clearing a project's state
    // therefore takes both marks, as Save and InitNewProject do.
    return toolset_ && Tag() && toolset_->IsProjectModified(Tag()) ? 1 : 0;
}

int project::IsConverted(int all) const {
    if (!all)
        return converted_;
    int any = 0;
    const_cast<project *>(this)->ForEachProject([&](project &p) { any |= p.converted_; });
    return any;
}

void project::ClearConverted(int all) {
    if (all)
        ForEachProject([](project &p) { p.converted_ = 0; });
    else
        converted_ = 0;
}

// Tells whether a nested project has another makefile format than this one; Save brings such
// projects into line with their parent.
int project::HasFormatMismatch() const {
    int mismatch = 0;
    const_cast<project *>(this)->ForEachProject(
        [&](project &p) { mismatch |= p.makefileFormat_ != makefileFormat_; });
    return mismatch;
}

// Returns 0 with the project untouched when the user cancels or the save fails. A project without
// a root is already closed, and closing it again gives 1.
int project::Close(int ask) {
    if (!root_)
        return 1;
    Shell &shell = GetShell();
    // Only the outermost project asks, and for the whole nest, so a nested one closes without a
    // question of its own.
    if (!parent_ && ask && IsModified(1)) {
        shell.Beep();
        int answer = shell.Display(5, 37, {});
        // -1 cancels the closing, 1 saves first, and any other answer closes without saving.
        if (answer == -1)
            return 0;
        if (answer == 1 && !Save(nullptr))
            return 0;
    }
    ClearDependencyTables(0);
    if (!parent_ && view_) {
        view_->SetModel(nullptr);
        view_ = nullptr;
        shell.CloseFolderWindow();
    }
    if (toolset_) {
        // Both calls need the tag, which goes away with the root, so they come before RemoveItem.
        toolset_->RemoveProjectSettings(Tag());
        toolset_->RemoveMacroTable(Tag());
    }
    RemoveItem(root_);
    directory_.reset();
    makefileName_.clear();
    optionsFolder_.reset();
    if (!parent_) {
        // Removing elements may have marked the project again, so the mark is cleared at the end,
        // while toolset_ is given up last.
        ClearModified(0);
        toolset_ = nullptr;
    }
    return 1;
}

// Compares what would be written now with what is on the disk and marks the projects where they
// differ. Returns how many it marked; those already modified are skipped and not counted.
int project::MarkModifiedWhereMakefileIsStale() {
    int marked = 0;
    for (kit::Name tag : GetProjectTagList()) {
        project *p = FindProject(tag);
        if (!p || !p->directory_ || p->IsModified(0))
            continue;
        // The sources' includes as they are now, not as an earlier scan found them.
        p->ClearDependencyTables(0);
        projectMakefile writer(p, kit::Path(p->makefileName_), 0, p->makefileFormat_);
        writer.SetTemplatePath(p->template_);
        bool same;
        {
            // The block ends the change of working folder before the next project, whose relative
            // paths start elsewhere.
            kit::DirectoryScope scope(p->GetAbsolutePath(*p->directory_));
            same = writer.IsWrittenAsIs();
        }
        p->ClearDependencyTables(0);
        if (!same) {
            p->SetModified(0);
            ++marked;
        }
    }
    return marked;
}

namespace {

// Why the system refuses to open a file for reading and writing, as a save would: its own words
// (empty when it opens after all).
std::string WhyNotWritable(const std::string &path) {
    // Nothing is created, as no such flag is given, and the open does not wait on a pipe or take a
    // terminal.
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd >= 0) {
        ::close(fd);
        return std::string();
    }
    // Read at once, before another call can overwrite errno.
    return std::strerror(errno);
}

} // namespace

std::optional<project::fileOnDisk> project::FileOnDisk(const std::string &path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    // Device and inode show that a file was replaced by another under its name; size and time,
    // down to nanoseconds, show that it was rewritten in place.
    return fileOnDisk{path,
                      static_cast<uint64_t>(st.st_dev),
                      static_cast<uint64_t>(st.st_ino),
                      static_cast<int64_t>(st.st_size),
                      static_cast<int64_t>(st.st_mtim.tv_sec),
                      static_cast<int64_t>(st.st_mtim.tv_nsec)};
}

// Starts afresh with the makefile and, if there is one, the options folder, in the state they have
// on the disk now.
void project::NoteFilesOnDisk() {
    filesOnDisk_.clear();
    if (!directory_)
        return;
    std::vector<std::string> paths{GetAbsolutePath(kit::Path(makefileName_)).ToString()};
    if (optionsFolder_)
        paths.push_back(GetAbsolutePath(*optionsFolder_).ToString());
    for (const std::string &path : paths)
        NoteFileOnDisk(path);
}

void project::NoteFileOnDisk(const std::string &path) {
    // The old record goes first, so there is at most one per path. A file that is not there leaves
    // none, and RefusesOverwrite then has nothing to ask about.
    std::erase_if(filesOnDisk_, [&](const fileOnDisk &f) { return f.path == path; });
    if (std::optional<fileOnDisk> now = FileOnDisk(path))
        filesOnDisk_.push_back(std::move(*now));
}

// Returns 1 when the user declines to overwrite a file that changed since it was last noted, and 0
// when the save may go on.
int project::RefusesOverwrite(const std::string &path) {
    auto known = std::find_if(filesOnDisk_.begin(), filesOnDisk_.end(),
                              [&](const fileOnDisk &f) { return f.path == path; });
    // A file this project never read or wrote under that name is asked about where it is chosen.
    if (known == filesOnDisk_.end())
        return 0;
    const std::optional<fileOnDisk> now = FileOnDisk(path);
    // A file that has vanished has no present state, so it counts as changed and is asked about as
    // well.
    if (now && *now == *known)
        return 0;
    Shell &shell = GetShell();
    shell.Beep();
    if (shell.Display(4, 135, {path}) != 1)
        return 1;
    // The accepted state is noted, so a save that stops later does not ask again about the same
    // change.
    NoteFileOnDisk(path);
    return 0;
}

int project::Save(const kit::Path *previousPath) {
    Shell &shell = GetShell();
    std::string refused, why;
    for (kit::Name tag : GetProjectTagList()) {
        project *p = FindProject(tag);
        if (!p || !p->directory_)
            continue;
        // A nested project takes over its parent's format and is marked so that it gets written.
        // Parents come first in the list, so a change reaches all levels in one pass.
        if (p->parent_ && p->parent_->makefileFormat_ != p->makefileFormat_) {
            p->modified_ = 1;
            p->makefileFormat_ = p->parent_->makefileFormat_;
        }
        if (!p->IsModified(0))
            continue;
        const kit::Path makefile = p->GetAbsolutePath(kit::Path(p->makefileName_));
        // A makefile that does not exist yet passes, as it is about to be made. A refusal leaves
        // the loop to be reported below; projects written before it stay saved.
        if (makefile.Exists() && !makefile.IsReadableAndWritable()) {
            refused = makefile.ToString();
            why = WhyNotWritable(refused);
            break;
        }
        if (p->optionsFolder_) {
            const kit::Path folder = p->GetAbsolutePath(*p->optionsFolder_);
            if (folder.Exists() && !folder.IsReadableAndWritable()) {
                refused = folder.ToString();
                why = WhyNotWritable(refused);
                break;
            }
        }
        // Another program (another window on the project) saved it since: its changes are not
        // lost without a question.
        if (p->RefusesOverwrite(makefile.ToString()) ||
            (p->optionsFolder_ && p->RefusesOverwrite(p->GetAbsolutePath(*p->optionsFolder_).ToString())))
            return 0;
        // Emptied before loading, so the includes are scanned as they are now, and again
        // afterwards, so the writer does not work from leftover tables.
        p->ClearDependencyTables(0);
        if (projectRoot *root = p->Root())
            root->LoadDependencies(0);
        p->ClearDependencyTables(0);

        projectMakefile writer(p, kit::Path(p->makefileName_), 0, makefileFormat_);
        writer.SetTemplatePath(p->template_);
        int written;
        {
            kit::DirectoryScope scope(p->GetAbsolutePath(*p->directory_));
            // The previous path concerns the project being saved, not the ones nested in it.
            written = writer.Write(p == this ? previousPath : nullptr);
        }
        // A failed write returns before the marks are cleared, so the project still counts as
        // modified.
        if (!written)
            return 0;
        // The makefile's object rules write into the build directory: it is made now, so that the
        // saved makefile builds under plain make as well as from the project manager.
        if (p->GetBuildDirectory())
            p->EnsureBuildDirectory();
        // Noted after writing, so that the next save does not take this one for another program's
        // change.
        p->NoteFilesOnDisk();
        p->modified_ = 0;
        if (p->toolset_)
            p->toolset_->ClearProjectModified(tag);
        if (!p->parent_)
            shell.AddLastProject(makefile.ToString());
    }
    if (!refused.empty()) {
        shell.Beep();
        // The system's own reason: the file as the save would open it.
        if (!why.empty())
            shell.Display(1, 41, {refused, why});
        else
            shell.Display(1, 83, {refused});
        return 0;
    }
    // Reached only when no project was refused and no write failed.
    ClearModified(0);
    if (toolset_)
        toolset_->ProjectSaved();
    return 1;
}

} // namespace pwb

/*
 * Carries out the behaviour of the project tree's elements: labels and tags, command states, child
 * lookup and order, dependency rows and build steps. An element reaches its project through the
 * tree's model pointer, and the toolset through the project; without either, most answers are
 * empty or zero. The path gives the tag, the tags from the root down give the option tag, and the
 * toolset keeps options under that option tag, so a rename must go from parent to child and hand
 * the toolset the old and the new tag. Child lookups use an index that holds only while
 * childrenVersion stands still, so code that changes sibling links or a path directly must call
 * ChildrenChanged. Build steps are gathered children first, and a step in a child brings in the
 * elements above it.
 */
#include "projectmanager/model/projelem.h"

#include "platform/kit/exceptions.h"
#include "projectmanager/model/project.h"
#include "projectmanager/model/shell.h"
#include "projectmanager/model/strutil.h"
#include "projectmanager/model/toolset.h"

#include <algorithm>

namespace pwb {

namespace {

// A missing file is common here (a new source not written yet): it is answered without an exception.
kit::Date FileTime(const std::optional<kit::Path> &path, bool &known) {
    known = false;
    if (path) {
        if (std::optional<kit::Date> d = path->FindModifiedTime()) {
            known = true;
            return *d;
        }
    }
    // Without a readable file the present time stands in and known stays false. An element made
    // before its file exists therefore carries its creation time, and OutOfDate takes a target
    // written earlier than that as old.
    return kit::Date::Now();
}

bool IsOneOf(kit::Name command, std::initializer_list<const char *> names) {
    for (const char *n : names)
        if (command == kit::Name(n))
            return true;
    return false;
}

} // namespace

// ---- projectElement ----

projectElement::projectElement(const std::optional<kit::Path> &path) : path_(path) {
    // The label starts as the full path whatever the display mode; UpdateLabel applies the mode
    // later.
    label_ = path_ ? path_->ToString() : std::string();
    data = label_;
    bool known;
    timestamp_ = FileTime(path_, known);
}

projectElement::~projectElement() {
    // Only an element that is still in a project has something to undo: the options kept under its
    // option tag and the project's index entries, which are raw pointers and would dangle.
    if (project *p = Project()) {
        ForgetOptions();
        p->UnindexElement(this);
    }
}

projectElement *projectElement::CastDown(htreeItem *item) { return dynamic_cast<projectElement *>(item); }

// Null when the element is in no tree, or in a tree whose model is not a project; callers test for
// it.
project *projectElement::Project() const { return dynamic_cast<project *>(model); }

// Three answers are possible: no value for a null text, an empty string for a name without a dot,
// else the text from the last dot on. "lib.d/x.tar.gz" gives ".gz" and "lib.d/x" gives "", since
// only the last path element is searched.
Value projectElement::GetNameExtension(const std::string *text) {
    if (!text)
        return std::nullopt;
    std::string last = kit::Path(*text).LastElement();
    size_t dot = last.rfind('.');
    return dot == std::string::npos ? std::string() : last.substr(dot);
}

Value projectElement::GetPathExtension(const kit::Path *path) {
    if (!path)
        return std::nullopt;
    std::string text = path->ToString();
    return GetNameExtension(&text);
}

Value projectElement::GetExtension() const { return GetPathExtension(GetPath()); }

void projectElement::Refuse() {
    Shell &shell = GetShell();
    shell.Beep();
    shell.Display(3, 21, {});
}

// ---- commands ----

int projectElement::GetCommandState(kit::Name) const { return 1; }

// State 0 enables the command outright. State 2 leaves it to the toolset: the command is enabled
// when the element's extension is among those listed for it, and disabled when there is no
// toolset, extension or list. Another state, such as 1, disables it. With report set, a disabled
// command also beeps and shows the message.
bool projectElement::TestCommand(int state, kit::Name command, int report) {
    int enabled = 0;
    if (state == 0) {
        enabled = 1;
    } else if (state == 2) {
        project *p = Project();
        toolset *ts = p ? p->GetToolset() : nullptr;
        Value ext = GetExtension();
        if (ts && ext) {
            std::optional<ExtensionList> list = ts->GetActionProjectFilenameExtensions(command, p->Tag());
            enabled = list && std::find(list->begin(), list->end(), *ext) != list->end();
        }
    }
    if (!enabled && report)
        Refuse();
    return enabled;
}

int projectElement::IsCommandEnabled(kit::Name command, int report) {
    return TestCommand(GetCommandState(command), command, report);
}

int projectContainer::GetCommandState(kit::Name command) const { return IsOneOf(command, {"Sort"}) ? 0 : 2; }
int projectModule::GetCommandState(kit::Name command) const {
    return IsOneOf(command, {"Build", "Rebuild", "Update dependencies", "Remove", "Rename", "Sort"}) ? 0 : 2;
}
// Rename is the one command refused outright here. Sort is not named, so it falls to state 2 and
// depends on the toolset's extension list.
int projectSource::GetCommandState(kit::Name command) const {
    if (IsOneOf(command, {"Build", "Rebuild", "Update dependencies", "Remove"}))
        return 0;
    return IsOneOf(command, {"Rename"}) ? 1 : 2;
}
int projectDependency::GetCommandState(kit::Name command) const { return IsOneOf(command, {"Sort"}) ? 0 : 2; }
int projectRoot::GetCommandState(kit::Name command) const {
    if (IsOneOf(command, {"Build", "Rebuild", "Update dependencies", "Sort"}))
        return 0;
    return IsOneOf(command, {"Rename", "Remove"}) ? 1 : 2;
}
// The moves have to be named here: IsCommandEnabled of a reference accepts state 0 alone, so a
// command left at state 2 would be refused.
int projectReference::GetCommandState(kit::Name command) const {
    return IsOneOf(command, {"Build", "Rebuild", "Update dependencies", "Sort", "Rename", "Remove", "Move up",
                             "Move down"})
               ? 0
               : 2;
}

// Containers, dependencies, the root and references enable state 0 only.
namespace {
// The toolset is not asked, unlike in TestCommand, so state 2 is refused just as state 1 is: Build
// on a container has state 2 and gives 0.
int StateZeroOnly(projectElement &e, int state, int report) {
    if (state == 0)
        return 1;
    if (report) {
        GetShell().Beep();
        GetShell().Display(3, 21, {});
    }
    (void)e;
    return 0;
}
} // namespace
int projectContainer::IsCommandEnabled(kit::Name c, int report) {
    return StateZeroOnly(*this, GetCommandState(c), report);
}
int projectDependency::IsCommandEnabled(kit::Name c, int report) {
    return StateZeroOnly(*this, GetCommandState(c), report);
}
int projectRoot::IsCommandEnabled(kit::Name c, int report) {
    return StateZeroOnly(*this, GetCommandState(c), report);
}
int projectReference::IsCommandEnabled(kit::Name c, int report) {
    return StateZeroOnly(*this, GetCommandState(c), report);
}

// ---- label and tags ----

void projectElement::UpdateLabel(Value text) {
    // Noted before text is filled in below, because the end of the method must still know whether
    // the caller gave the text. A given text replaces the one formed from the path but gets the
    // suffix and the mark too.
    bool given = text.has_value();
    project *p = Project();
    if (!text) {
        std::optional<kit::Path> rel;
        switch (GetPathDisplayMode()) {
        case 0:
            text = path_ ? path_->ToString() : std::string();
            break;
        case 2:
            text = path_ ? path_->LastElement() : std::string();
            break;
        default:
            // A path that cannot be made relative, or an element outside a project, falls back to
            // the full path.
            if (path_ && p && p->MakeRelativePath(*path_, rel))
                text = rel->ToString();
            else
                text = path_ ? path_->ToString() : std::string();
        }
    }
    if (labelSuffix_)
        *text += *labelSuffix_;
    // The star has to come last, after the suffix: SetSpecificOptionsMark takes the mark off by
    // dropping the last character of the label.
    if (mark_)
        *text += "*";
    label_ = *text;
    data = label_;
    // A label formed from the path is only stored for the other kinds; the project is told at once
    // for a given text or for the root.
    if (p && (given || GetObjectType() == kRootObject))
        p->UpdateItem(this);
}

void projectContainer::UpdateLabel(Value) {
    if (label_ != "Dependencies") {
        label_ = "Dependencies";
        data = label_;
    }
}

void projectElement::SetPath(const kit::Path &path) {
    // The parent's child index is keyed by path, so a new path makes it stale. The label is formed
    // again even for the same path, which UpdateTags relies on: it passes the element's own path
    // just to get a label for the present directory and mode.
    if (!path_ || *path_ != path) {
        path_ = path;
        if (parent)
            parent->ChildrenChanged();
    }
    UpdateLabel(std::nullopt);
}

void projectElement::UpdateTag() {
    project *p = Project();
    std::optional<kit::Path> rel;
    // An element without a path gets an empty tag, and from that MakeOptionTag gives an empty
    // option tag.
    if (!path_) {
        tag_ = kit::Name();
        return;
    }
    if (p && p->MakeRelativePath(*path_, rel))
        tag_ = kit::Name(rel->ToString());
    else
        tag_ = kit::Name(path_->ToString());
}

kit::Name projectElement::MakeOptionTag(kit::Name name) const {
    // The element's own tag must be set even when a name is given.
    if (!tag_)
        return kit::Name();
    std::vector<const projectElement *> chain;
    for (const projectElement *a = Parent(); a; a = a->Parent())
        chain.push_back(a);
    std::string text;
    for (size_t i = chain.size(); i-- > 0;)
        text += chain[i]->tag_.Text() + "@";
    text += (name ? name : tag_).Text();
    // The case stays: names that differ only in case are different files with options of their own.
    return kit::Name(text);
}

void projectElement::UpdateOptionTag() {
    // The project's index is keyed by option tag, so it needs the old tag to find the entry it has
    // to replace.
    kit::Name old = optionTag_;
    optionTag_ = MakeOptionTag(kit::Name());
    if (project *p = Project())
        p->IndexElement(this, old);
}

void projectElement::UpdateTags() {
    // The order matters: the option tag is built from the tag, and the children's option tags hold
    // this element's tag, so the children come last. The old option tag is kept to tell the
    // toolset under which name the options stood.
    kit::Name old = optionTag_;
    UpdateTag();
    UpdateOptionTag();
    if (path_)
        SetPath(*path_);
    project *p = Project();
    if (p) {
        p->SetModified(0);
        // Options are moved only between two real, different tags; an element that had no option
        // tag yet has nothing to carry over.
        if (toolset *ts = p->GetToolset(); ts && old && optionTag_ && old != optionTag_) {
            ts->RenameTag(old, optionTag_);
            ts->RenameElementInOptionWindows(old, optionTag_, p->Tag());
        }
    }
    // The walk ends at the first container, which works because InsertChild puts new children
    // before it.
    for (projectElement *c = FirstChild(); c && !c->IsContainer(); c = c->Next())
        c->UpdateTags();
}

kit::Name projectElement::GetBuildActionTag() {
    // The answer is kept, an empty one included: asked before the element has a project and
    // toolset, it stays empty until the stored tag is cleared. RenameTo clears it, since a new
    // extension can mean another action.
    if (!buildActionKnown_) {
        project *p = Project();
        toolset *ts = p ? p->GetToolset() : nullptr;
        Value ext = GetExtension();
        if (ts && ext)
            buildActionTag_ = ts->GetBuildActionTag(*ext, p->Tag());
        buildActionKnown_ = true;
    }
    return buildActionTag_;
}

// ---- timestamps, status, options ----

void projectElement::SetTimestamp(const kit::Date &date, kit::Name actionTag) {
    // An empty action tag matches every element; otherwise only an element built by that action
    // takes the date. OutOfDate compares targets with this time, so a later date causes a rebuild
    // even when no file changed.
    if (!actionTag || actionTag == GetBuildActionTag())
        timestamp_ = date;
}

void projectRoot::SetTimestamp(const kit::Date &date, kit::Name actionTag) {
    // The root passes the date to the elements below it and leaves its own timestamp alone. Each
    // element still decides by its own build action whether to take it.
    std::vector<projectElement *> stack;
    for (projectElement *c = FirstChild(); c; c = c->Next())
        stack.push_back(c);
    while (!stack.empty()) {
        projectElement *e = stack.back();
        stack.pop_back();
        e->SetTimestamp(date, actionTag);
        for (projectElement *c = e->FirstChild(); c; c = c->Next())
            stack.push_back(c);
    }
}

std::string projectElement::GetFileStatusString(std::string text) const {
    // The text is added to what the caller passes: "NE- " for a missing file, "E-RW-" for one that
    // can be read and written, "E-R-" for the rest. GetStatusString may then add "OPT", as in
    // "E-RW-OPT".
    if (!path_ || !path_->Exists())
        return text + "NE- ";
    text += "E-";
    text += path_->IsReadableAndWritable() ? "RW-" : "R-";
    return text;
}

std::string projectElement::GetStatusString() {
    std::string s = GetFileStatusString(std::string());
    if (HasSpecificOptions())
        s += "OPT";
    return s;
}

const std::string *projectElement::GetExtensionDescription() const {
    project *p = Project();
    toolset *ts = p ? p->GetToolset() : nullptr;
    Value ext = GetExtension();
    return ts && ext ? ts->GetExtensionDescription(*ext, p->Tag()) : nullptr;
}

void projectElement::SetSpecificOptionsMark(int on, kit::Name tool) {
    // The star stands for the whole set of tools with options of their own, so it changes only
    // with the first tool in and the last one out. With two tools marked, switching one off leaves
    // the star; switching off the second removes it.
    if (on) {
        if (!mark_) {
            label_ += "*";
            data = label_;
            mark_ = 1;
            if (project *p = Project())
                p->UpdateItem(this);
        }
        specificOptionTools_.insert(tool.Text());
    } else {
        specificOptionTools_.erase(tool.Text());
        if (mark_ && specificOptionTools_.empty()) {
            // pop_back on an empty string is undefined, hence the test.
            if (!label_.empty())
                label_.pop_back();
            data = label_;
            mark_ = 0;
            if (project *p = Project())
                p->UpdateItem(this);
        }
    }
}

int projectElement::HasSpecificOptionsBelow() const {
    if (mark_)
        return 1;
    // Dependency rows and their container are passed over: they show files that the element uses
    // and are no parts with options of their own.
    for (projectElement *c = FirstChild(); c; c = c->Next())
        if (!c->IsContainer() && c->GetObjectType() != kDependencyObject && c->HasSpecificOptionsBelow())
            return 1;
    return 0;
}

int projectReference::HasSpecificOptionsBelow() const {
    // A reference has no children in this tree, so the question goes to the root of the project it
    // refers to.
    projectRoot *root = project_ ? project_->Root() : nullptr;
    return root ? root->HasSpecificOptionsBelow() : 0;
}

int projectElement::HasBuildOptions() {
    project *p = Project();
    toolset *ts = p ? p->GetToolset() : nullptr;
    Value ext = GetExtension();
    return ts && ext ? ts->HasElementBuildOptionValues(optionTag_, p->Tag(), *ext) : 0;
}

int projectElement::HasSpecificOptions() {
    project *p = Project();
    toolset *ts = p ? p->GetToolset() : nullptr;
    Value ext = GetExtension();
    return ts && ext ? ts->HasElementOptionValues(optionTag_, p->Tag(), *ext) : 0;
}

void projectElement::ForgetOptions() {
    project *p = Project();
    if (p && p->GetToolset() && optionTag_)
        p->GetToolset()->RemoveElementOptions(optionTag_);
}

Value projectElement::GetOptionsWindowTitle(kit::Name actionTag, const std::string &toolDescription) {
    // No value means that the tool has no options for this element.
    if (!AcceptsAction(actionTag))
        return std::nullopt;
    std::string subject;
    objectType t = GetObjectType();
    // A module or source is named with its parent, as in "Compiler: a.c [prog]"; other kinds show
    // the whole option tag.
    if ((t == kModuleObject || t == kSourceObject) && Parent())
        subject = tag_.Text() + " [" + Parent()->GetTag().Text() + "]";
    else
        subject = optionTag_.Text();
    return toolDescription + ": " + subject;
}

// ---- build steps ----

int projectElement::Collect(BuildSteps &steps, int mode) {
    bool any = false;
    // Every child is visited even after one has added a step, since each adds its own. Children
    // come first, so a changed source puts its row before that of its module.
    for (projectElement *c = FirstChild(); c; c = c->Next())
        if (c->Collect(steps, mode))
            any = true;
    // A step below makes this element due without a look at its own times, because one of its
    // inputs is about to change. The comma makes the result 1 whatever the append call returns.
    if (any)
        return mode == 2 ? AppendOptionTag(steps) : AppendBuildStep(steps), 1;
    return CollectOwnSteps(steps, mode);
}

int projectContainer::CollectBuildSteps(BuildSteps &, int) {
    Refuse();
    return 0;
}
int projectDependency::CollectBuildSteps(BuildSteps &, int) {
    Refuse();
    return 0;
}

int projectElement::CollectOwnSteps(BuildSteps &, int) { return 0; }

int projectElement::AppendBuildStep(BuildSteps &steps) {
    // An element without a build action adds no row, yet the answer is still 1, so the elements
    // above it go on to add theirs.
    if (kit::Name action = GetBuildActionTag())
        steps.rows.emplace_back(this, action);
    return 1;
}

int projectElement::AppendOptionTag(BuildSteps &steps) {
    if (GetBuildActionTag())
        steps.optionTags.push_back(optionTag_);
    return 1;
}

namespace {
// Whether a module or source must be built again.
bool OutOfDate(projectElement &e, const kit::Path *file, const kit::Date &timestamp) {
    // The file pointer must not be null; both callers test GetPath() first. An element without a
    // target has nothing to build and is never out of date, while a target or file whose time
    // cannot be read counts as out of date.
    std::optional<kit::Path> target = e.GetTargetPath();
    if (!target)
        return false;
    project *p = e.Project();
    kit::Path absolute = p ? p->GetAbsolutePath(*target) : *target;
    kit::Date targetTime, fileTime;
    try {
        targetTime = absolute.ModifiedTime();
    } catch (const kit::Exception &) {
        return true;
    }
    try {
        fileTime = file->ModifiedTime();
    } catch (const kit::Exception &) {
        return true;
    }
    // Both tests are strict: a target with the same time as its file is current. The timestamp
    // catches what file times cannot show, as when SetTimestamp moved it past the target's time.
    if (targetTime < fileTime || targetTime < timestamp)
        return true;
    // A prerequisite is resolved against the project's directory, and one whose time cannot be
    // read counts as newer, so the element is built.
    auto newer = [&](const kit::Path &d) {
        try {
            return (p ? p->GetAbsolutePath(d) : d).ModifiedTime() > targetTime;
        } catch (const kit::Exception &) {
            return true;
        }
    };
    if (std::optional<PathList> deps = e.GetMakefileDependencies())
        if (std::any_of(deps->begin(), deps->end(), newer))
            return true;
    // What rules outside the generated part add, as make reads them.
    const std::vector<kit::Path> *more = p ? p->MakefilePrerequisites(*target) : nullptr;
    return more && std::any_of(more->begin(), more->end(), newer);
}
} // namespace

int projectModule::CollectOwnSteps(BuildSteps &steps, int mode) {
    // Mode 0 takes the element without looking at file times; other modes take it only when it is
    // out of date. Mode 2 gathers option tags in place of build rows.
    if (mode == 0 || (GetPath() && OutOfDate(*this, GetPath(), timestamp_)))
        return mode == 2 ? AppendOptionTag(steps) : AppendBuildStep(steps), 1;
    return 0;
}

int projectSource::CollectOwnSteps(BuildSteps &steps, int mode) {
    if (mode == 0 || (GetPath() && OutOfDate(*this, GetPath(), timestamp_)))
        return mode == 2 ? AppendOptionTag(steps) : AppendBuildStep(steps), 1;
    return 0;
}

int projectReference::CollectOwnSteps(BuildSteps &steps, int mode) {
    // Mode 2 takes nothing from a referenced project, whose option tags belong to that project's
    // own tree.
    if (mode == 2 || !project_ || !project_->Root() || !project_->GetDirectory())
        return 0;
    // The scope lasts until Collect has returned, so the referenced project's steps are all
    // gathered within its own directory. They go into the same list, ahead of the row of the
    // element that holds the reference.
    kit::DirectoryScope scope(*project_->GetDirectory());
    return project_->Root()->Collect(steps, mode);
}

// ---- the plug-in's answers ----

std::optional<kit::Path> projectElement::GetTargetPath() {
    project *p = Project();
    toolset *ts = p ? p->GetToolset() : nullptr;
    kit::Name action = GetBuildActionTag();
    if (!ts || !action)
        return std::nullopt;
    std::optional<kit::Path> target;
    // The toolset answers 0 for success. Even then target may be left without a value, which
    // callers must treat like a failure: no target.
    if (ts->GetActionTarget(p, this, action, &target) != 0)
        return std::nullopt;
    return target;
}

std::optional<PathList> projectElement::GetMakefileDependencies() {
    project *p = Project();
    toolset *ts = p ? p->GetToolset() : nullptr;
    kit::Name action = GetBuildActionTag();
    if (!ts || !action)
        return std::nullopt;
    // An empty list and no value differ: the first means that the action has no prerequisites, the
    // second that there is no action or that the toolset failed.
    PathList list;
    if (ts->GetActionMakefileDependencies(p, this, action, &list) != 0)
        return std::nullopt;
    return list;
}

std::optional<PathList> projectElement::LoadDisplayDependencies() {
    project *p = Project();
    toolset *ts = p ? p->GetToolset() : nullptr;
    kit::Name action = GetBuildActionTag();
    if (!ts || !action)
        return std::nullopt;
    PathList list;
    if (ts->GetActionDisplayDependencies(p, this, action, &list) != 0)
        return std::nullopt;
    PathList absolute;
    // Empty paths are dropped and the others made absolute, so that the rows do not depend on the
    // current directory.
    for (const kit::Path &d : list)
        if (!d.IsEmpty())
            absolute.push_back(p->GetAbsolutePath(d));
    return absolute;
}

void projectElement::LoadDependencies(int expand) {
    project *p = Project();
    if (!p)
        return;
    // The old container is replaced, not updated, so whether it was expanded has to be noted
    // before it goes.
    bool oldExpanded = false;
    for (projectElement *c = FirstChild(); c;) {
        // The next sibling is read first, because c is out of the tree once RemoveItem has run.
        projectElement *next = c->Next();
        if (c->IsContainer()) {
            oldExpanded = oldExpanded || p->IsElementExpanded(c);
            for (pwbTreeViewInterface *v : p->Views())
                v->CollapseItem(c);
            p->RemoveItem(c);
        }
        c = next;
    }
    std::optional<PathList> deps = LoadDisplayDependencies();
    // The old container is already gone here, so an element without an answer ends up with no
    // container, while an empty list still gets an empty one.
    if (!deps)
        return;
    // Rows that only display dependencies are no change to the project: the flag is noted here and
    // put back after the insertions.
    int modified = p->ModifiedFlag();
    bool expanded = p->IsElementExpanded(this);
    kit::Path containerPath = path_ ? path_->Parent().Join("Dependencies") : kit::Path("Dependencies");
    auto *container = new projectContainer(containerPath);
    InsertChild(container, 0);
    if (expanded || expand)
        p->ExpandElement(this);
    if (oldExpanded || expand)
        p->ExpandElement(container);
    // The rows go in directly, at the end, which keeps the toolset's order and does without the
    // OnInserted call of InsertChild.
    for (const kit::Path &d : *deps)
        p->InsertItem(container, InsertPosition::Last(), new projectDependency(d));
    p->RestoreModifiedFlag(modified);
}

void projectRoot::LoadDependencies(int expand) {
    std::vector<projectElement *> order;
    // Children first, depth first.
    std::vector<std::pair<projectElement *, bool>> stack;
    for (projectElement *c = FirstChild(); c; c = c->Next())
        stack.emplace_back(c, false);
    std::reverse(stack.begin(), stack.end());
    // Each element is pushed twice: the first visit puts it back as done with its children above
    // it, the second adds it to the order. A module M with sources a and b gives a, b, M. The
    // children are pushed in reverse so that the first is popped first.
    while (!stack.empty()) {
        auto [e, done] = stack.back();
        stack.pop_back();
        if (done) {
            order.push_back(e);
            continue;
        }
        stack.emplace_back(e, true);
        std::vector<projectElement *> kids;
        for (projectElement *c = e->FirstChild(); c; c = c->Next())
            if (!c->IsContainer())
                kids.push_back(c);
        for (size_t i = kids.size(); i-- > 0;)
            stack.emplace_back(kids[i], false);
    }
    // Reloading starts only when the order is complete, because it removes and adds rows in the
    // lists that the walk above reads.
    for (projectElement *e : order)
        e->ReloadDependencies(expand);
}

// ---- children ----

std::string projectElement::PathKey(const kit::Path &path) {
    // Equal exactly for equal paths: each element with its length.
    std::string key = path.IsAbsolute() ? "/" : ".";
    // The path /a/bc gives "/1:a2:bc" and the relative a/bc gives ".1:a2:bc". Without the lengths,
    // the elements "a", "bc" and "ab", "c" would give the same key.
    for (const std::string &e : path.Elements())
        key += std::to_string(e.size()) + ':' + e;
    return key;
}

// LookupKey and ChildKey must form keys in the same way, or FindChild misses children; a kind that
// overrides one has to override the other.
std::string projectElement::LookupKey(const kit::Path &path) const { return PathKey(path); }

std::optional<std::string> projectElement::ChildKey(const projectElement &child) const {
    // A child without a path stays out of the key index and cannot be found by path.
    if (!child.GetPath())
        return std::nullopt;
    return PathKey(*child.GetPath());
}

projectElement::childIndex &projectElement::Children() const {
    // The index is used as long as the version it was built at is the current one. The returned
    // reference lasts only until a later call builds a new index.
    if (childIndex_ && childIndex_->version == childrenVersion)
        return *childIndex_;
    auto index = std::make_unique<childIndex>();
    index->version = childrenVersion;
    projectElement *previous = nullptr;
    for (projectElement *c = FirstChild(); c; c = c->Next()) {
        if (std::optional<std::string> key = ChildKey(*c))
            index->byKey.emplace(std::move(*key), c);
        if (c->IsContainer() && !index->container) {
            index->container = c;
            // Null when the container is the first child; InsertChild then puts a new child at the
            // very front.
            index->beforeContainer = previous;
        }
        previous = c;
    }
    index->last = previous;
    childIndex_ = std::move(index);
    return *childIndex_;
}

projectElement *projectElement::Container() const { return Children().container; }

void projectElement::InsertChild(projectElement *child, int ensureVisible) {
    project *p = Project();
    if (!p)
        return;
    childIndex &index = Children();
    const unsigned long version = childrenVersion;
    // New children go just before the container, so that the Dependencies row stays last.
    if (index.container) {
        projectElement *before = index.beforeContainer;
        p->InsertItem(this, before ? InsertPosition::After(before) : InsertPosition::First(), child);
    } else {
        p->InsertItem(this, index.last ? InsertPosition::After(index.last) : InsertPosition::First(), child);
    }
    // Only the new child came in: the index takes it in place of a walk at the next lookup. A second
    // child of a key, or a new container, is left to that walk.
    std::optional<std::string> key = ChildKey(*child);
    // The index is extended only if this insertion was the sole change, for example version 7
    // before and 8 after. The pointer test must stand before the reads through index: a lookup
    // during the insertion may have replaced the index, and the reference would then be dead.
    if (childrenVersion == version + 1 && childIndex_.get() == &index && index.version == version &&
        child->Parent() == this && !child->IsContainer() && !(key && index.byKey.contains(*key))) {
        if (key)
            index.byKey.emplace(std::move(*key), child);
        (index.container ? index.beforeContainer : index.last) = child;
        index.version = childrenVersion;
    }
    // Called only once the child is in the tree, because the overrides reach the project through
    // it.
    child->OnInserted();
    if (ensureVisible)
        p->ExpandElement(this);
}

void projectModule::OnInserted() {
    if (project *p = Project())
        p->SetModified(0);
}
void projectSource::OnInserted() {
    if (project *p = Project())
        p->SetModified(0);
}
void projectReference::OnInserted() {
    if (project *p = Project())
        p->SetModified(0);
}

projectElement *projectElement::FindChild(const kit::Path &path) {
    childIndex &index = Children();
    auto it = index.byKey.find(LookupKey(path));
    return it == index.byKey.end() ? nullptr : it->second;
}

namespace {
std::string BaseName(const kit::Path &path) { return project::StripExtension(path.LastElement()); }
} // namespace

// Sources of a module match by base name, not by path: looking up src/a.c finds a child lib/a.cpp,
// since both would give the same object name.
std::string projectModule::LookupKey(const kit::Path &path) const { return BaseName(path); }

std::optional<std::string> projectModule::ChildKey(const projectElement &child) const {
    // The container is left out because its path ends in "Dependencies": it would otherwise be
    // found for a source named Dependencies.c.
    if (child.IsContainer() || !child.GetPath())
        return std::nullopt;
    return BaseName(*child.GetPath());
}

projectElement *projectElement::FindSameNameElsewhere(const kit::Path &) { return nullptr; }

projectElement *projectModule::FindSameNameElsewhere(const kit::Path &path) {
    // The search covers the whole project, not just this module, as sources in different modules
    // can also write the same object.
    project *p = Project();
    return p ? p->FindSourceByBaseName(BaseName(path)) : nullptr;
}

projectElement *projectElement::CreateChild(const kit::Path &, project *) { return nullptr; }

projectElement *projectModule::CreateChild(const kit::Path &path, project *) {
    return new projectSource(path);
}

projectElement *projectRoot::CreateChild(const kit::Path &path, project *sub) {
    project *p = Project();
    Value ext = GetPathExtension(&path);
    // The extension decides between a reference and a module. A sub-project passed in is used as
    // it is; otherwise it is opened or created here, and a failure gives null, which AddNewChild
    // passes on.
    if (p && ext && p->IsExtensionOfType(*ext, kReferenceObject)) {
        if (!sub)
            sub = p->OpenOrCreateSubProject(path);
        return sub ? new projectReference(path, sub) : nullptr;
    }
    return new projectModule(path);
}

projectElement *projectElement::AddChildMaking(const kit::Path &path, const kit::Path &object) {
    projectElement *same = FindChild(path);
    project *p = Project();
    if (same && p) {
        // Canonical paths are compared so that two spellings of one file count as the same.
        auto canonical = [&](const kit::Path &f) { return p->GetAbsolutePath(f).Canonical(); };
        std::optional<kit::Path> target = same->GetTargetPath();
        const bool sameFile = same->GetPath() && canonical(*same->GetPath()) == canonical(path);
        // A second source of the same base name is let in only if it is another file and makes
        // another object. With src/a.c making obj/a.o, lib/a.c is added when its object is
        // obj/lib/a.o; with obj/a.o it goes to AddChild, which refuses it. An existing child
        // without a known target is refused likewise.
        if (!sameFile && target && canonical(*target) != canonical(object))
            return AddNewChild(path, 1, 1, nullptr);
    }
    return AddChild(path, 1, 1, nullptr);
}

projectElement *projectElement::AddChild(const kit::Path &path, int ensureVisible, int skipDependencies,
                                         project *sub) {
    if (FindChild(path)) {
        GetShell().Beep();
        GetShell().Display(3, 44, {path.ToString()});
        return nullptr;
    }
    return AddNewChild(path, ensureVisible, skipDependencies, sub);
}

projectElement *projectElement::AddNewChild(const kit::Path &path, int ensureVisible, int skipDependencies,
                                            project *sub) {
    // Looked up before the new child goes in, since the search could otherwise find the child
    // itself.
    projectElement *key = FindSameNameElsewhere(path);
    projectElement *child = CreateChild(path, sub);
    if (!child)
        return nullptr;
    InsertChild(child, ensureVisible);
    if (child->GetObjectType() == kReferenceObject)
        GetShell().PostStateChange(kProjectStatesChanged);
    if (!skipDependencies)
        child->LoadDependencies(0);
    // The earlier source and the new one are noted as a pair that may write the same target.
    if (key && Project())
        Project()->AddTargetPair(key, child);
    return child;
}

projectElement *projectRoot::AddChild(const kit::Path &path, int ensureVisible, int, project *sub) {
    // The caller's skipDependencies is ignored: a child added to the root loads its dependencies.
    return projectElement::AddChild(path, ensureVisible, 0, sub);
}

// Gives 1 when the path may be added, else 0 with the reason in code: 44 for a child already
// there, 35 for an extension that has no build action or the wrong type, 13 for the name "all", 72
// for a base name in use elsewhere. Only the last shows its own message. Without a toolset the
// extension and the name "all" are not checked.
int projectElement::CheckAddable(const kit::Path &path, int *code) {
    *code = 0;
    if (FindChild(path)) {
        *code = 44;
        return 0;
    }
    project *p = Project();
    toolset *ts = p ? p->GetToolset() : nullptr;
    if (ts) {
        Value ext = GetPathExtension(&path);
        std::string e = ext.value_or(std::string());
        bool buildable = static_cast<bool>(ts->GetBuildActionTag(e, p->Tag()));
        bool typed = p->IsExtensionOfType(e, GetChildObjectType());
        if (!buildable || !typed)
            *code = 35;
        // Tested last so that it replaces a 35: a file named plain "all" is reported for its name,
        // the customary top target of a makefile, rather than for its missing extension.
        if (path.LastElement() == "all")
            *code = 13;
    }
    if (*code)
        return 0;
    // A source of the same base name would write the object file the one there writes: refused at
    // once, naming both.
    if (projectElement *same = FindSameNameElsewhere(path)) {
        std::optional<kit::Path> relative;
        std::string name = p && p->MakeRelativePath(path, relative) ? relative->ToString() : path.ToString();
        GetShell().Beep();
        GetShell().Display(3, 72, {"\n" + same->GetTag().Text() + "\n" + name});
        *code = 72;
        return 0;
    }
    return 1;
}

int projectRoot::CheckAddable(const kit::Path &path, int *code) {
    *code = 0;
    if (FindChild(path)) {
        *code = 44;
        return 0;
    }
    project *p = Project();
    toolset *ts = p ? p->GetToolset() : nullptr;
    if (ts) {
        std::string e = GetPathExtension(&path).value_or(std::string());
        // A reference needs no build action, only the right extension; a module needs both.
        bool reference = p->IsExtensionOfType(e, kReferenceObject);
        bool buildable = ts->GetBuildActionTag(e, p->Tag()) && p->IsExtensionOfType(e, kModuleObject);
        if (!reference && !buildable)
            *code = 35;
        if (path.LastElement() == "all")
            *code = 13;
    }
    return *code ? 0 : 1;
}

// ---- moving and sorting ----

int projectElement::MoveUp(int) {
    projectElement *parentElement = Parent();
    project *p = Project();
    if (!parentElement || parent->firstChild == this) {
        GetShell().Beep();
        return 0;
    }
    htreeItem *prev = parent->firstChild, *beforePrev = nullptr;
    // The siblings are linked one way only, so the predecessor and the one before it are found by
    // walking from the first child. The test above ensures that this element is not the first, so
    // the walk starts with a valid predecessor.
    while (prev->nextSibling != this) {
        beforePrev = prev;
        prev = prev->nextSibling;
    }
    // The predecessor must take over this element's successor before that link is overwritten. In
    // A, B, C with C moving, B gets the end of the list, C points to B and A to C, giving A, C, B.
    prev->nextSibling = nextSibling;
    nextSibling = prev;
    if (beforePrev)
        beforePrev->nextSibling = this;
    else
        parent->firstChild = this;
    // The links were changed by hand, and the child index still holds the old last child and the
    // old neighbour of the container.
    parent->ChildrenChanged();
    if (p)
        p->MoveElementRows(this, CastDown(prev));
    return 1;
}

int projectElement::MoveDown() {
    projectElement *next = Next();
    if (!next) {
        GetShell().Beep();
        return 0;
    }
    // Moving down is the next sibling moving up. When that sibling is the container, its own
    // MoveUp beeps and gives 0, so a source cannot slip below the Dependencies row.
    return next->MoveUp(0);
}

int projectContainer::MoveUp(int report) {
    GetShell().Beep();
    if (report)
        GetShell().Display(3, 21, {});
    return 0;
}
int projectContainer::MoveDown() {
    Refuse();
    return 0;
}
int projectRoot::MoveUp(int report) {
    GetShell().Beep();
    if (report)
        GetShell().Display(3, 21, {});
    return 0;
}
int projectRoot::MoveDown() {
    Refuse();
    return 0;
}

int projectElement::Sort(int key) { return SortChildren(key); }

int projectElement::SortChildren(int key) {
    auto text = [key](projectElement *e) {
        // Key 1 puts the extension before the name, so b.c sorts ahead of a.h because ".c" comes
        // before ".h"; another key compares names alone.
        return key == 1 ? GetPathExtension(e->GetPath()).value_or(std::string()) + e->GetName()
                        : e->GetName();
    };
    auto greater = [&](projectElement *a, projectElement *b) {
        std::string ta = text(a), tb = text(b);
        // The arguments are swapped to ask whether b is less than a. Equal texts give false, so
        // they keep their order and the passes come to an end. Bytes are compared unsigned, which
        // puts non-ASCII characters after ASCII ones on every platform.
        return std::lexicographical_compare(tb.begin(), tb.end(), ta.begin(), ta.end(), [](char x, char y) {
            return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
        });
    };
    bool swapped = true;
    while (swapped) {
        swapped = false;
        for (projectElement *c = FirstChild(); c && c->Next();) {
            projectElement *n = c->Next();
            if (!c->IsContainer() && !n->IsContainer() && greater(c, n)) {
                // Each swap goes through MoveUp so that the views and the child index follow.
                // After a swap c stays the current element and is compared with its new neighbour:
                // c, a, b becomes a, c, b and then a, b, c in one pass, and a second pass without
                // swaps ends the loop.
                n->MoveUp(0);
                swapped = true;
            } else {
                c = n;
            }
        }
    }
    return 0;
}

int projectElement::Remove() {
    project *p = Project();
    if (!p)
        return 0;
    // This must come before the removal, while the element still has the module whose option texts
    // may name its object.
    p->ForgetObjectOf(this);
    p->RemoveItem(this);
    return 1;
}

void projectElement::Rename() { Refuse(); }

// ---- the kinds ----

projectContainer::projectContainer(const std::optional<kit::Path> &path) : projectElement(path) {
    nodeType = kBranchNode;
    // The base constructor has set the label to the path, so the fixed text replaces it here.
    label_ = data = "Dependencies";
}

projectModule::projectModule(const std::optional<kit::Path> &path) : projectElement(path) {
    nodeType = kBranchNode;
    showAddedChildren = 1;
}

int projectModule::RenameTo(const kit::Path &path) {
    project *p = Project();
    if (!p || !p->GetToolset())
        return 0;
    toolset *ts = p->GetToolset();
    // The options stand under the old tag, which is lost once UpdateOptionTag has run.
    kit::Name old = optionTag_;
    // Every source's option tag holds the module's tag: note them before the tags change.
    std::vector<std::pair<projectElement *, kit::Name>> sources;
    for (projectElement *c = FirstChild(); c && !c->IsContainer(); c = c->Next())
        sources.emplace_back(c, c->GetOptionTag());
    path_ = path;
    if (parent)
        parent->ChildrenChanged();
    UpdateLabel(std::nullopt);
    // The tag comes first, since the option tag is built from it.
    UpdateTag();
    UpdateOptionTag();
    // The new extension may belong to another build action, so the kept answer is dropped and
    // asked for again at once.
    ClearBuildActionTag();
    GetBuildActionTag();
    GetShell().PostStateChange(kElementKindChanged);
    p->SetModified(0);
    ts->RenameTag(old, optionTag_);
    ts->CloseElementOptionWindows(old);
    for (auto &[source, oldTag] : sources) {
        source->UpdateOptionTag();
        if (oldTag && source->GetOptionTag() != oldTag)
            ts->RenameTag(oldTag, source->GetOptionTag());
    }
    // The dependencies come from the build action and the path, both of which may have changed, so
    // the rows are loaded afresh.
    LoadDependencies(0);
    return 1;
}

projectSource::projectSource(const std::optional<kit::Path> &path) : projectElement(path) {
    nodeType = kBranchNode;
}

projectDependency::projectDependency(const std::optional<kit::Path> &path) : projectElement(path) {
    nodeType = kLeafNode;
}

projectRoot::projectRoot(const std::optional<kit::Path> &path) : projectElement(path) {
    nodeType = kRootNode;
    showAddedChildren = 1;
}

projectReference::projectReference(const std::optional<kit::Path> &path, project *sub)
    : projectElement(path), project_(sub) {
    nodeType = kLeafNode;
}

projectReference::~projectReference() = default;

} // namespace pwb

// The commands on the element selected in the project view, the path display mode switch, the
// build-step collector, the file chooser filters and the Add and Rename choosers' callbacks.
#include "platform/kit/exceptions.h"
#include "projectmanager/model/project.h"
#include "projectmanager/model/projelem.h"
#include "projectmanager/model/shell.h"
#include "projectmanager/model/toolset.h"

namespace pwb {

namespace {

// Kind and number go to the shell unchanged; the arguments fill in the message.
void Report(int kind, int number, std::vector<std::string> arguments = {}) {
    Shell &shell = GetShell();
    shell.Beep();
    shell.Display(kind, number, arguments);
}

// Removing and renaming are refused while either window is open.
bool WindowOpen(const project &p) {
    return (p.GetToolset() && p.GetToolset()->IsOptionWindowOpen()) || p.IsSettingsWindowOpen();
}

} // namespace

int project::IsSettingsWindowOpen() const { return GetShell().IsSettingsWindowShown() ? 1 : 0; }

projectElement *project::GetSelectedElement() const { return view_ ? view_->GetSelectedElement() : nullptr; }

void project::EnsureSelection() {
    if (view_)
        view_->EnsureSelection();
}

// Sets one bit in the observer's flags, which ReleaseView clears. It is no counter, so an inner
// release also ends an outer hold. Without a view both calls do nothing.
void project::HoldView() {
    if (view_)
        if (htreeObserverInterface *o = view_->GetObserver())
            o->flags |= 2;
}

void project::ReleaseView() {
    if (view_)
        if (htreeObserverInterface *o = view_->GetObserver()) {
            // The bit is cleared before the refresh, so that the observer is no longer on hold
            // when it resumes.
            o->flags &= ~2;
            o->ResumeAndRefresh();
        }
}

void project::AddToSelected() {
    projectElement *e = GetSelectedElement();
    if (!e) {
        Report(3, 11);
        return;
    }
    e->Add();
    // Add returns nothing, so the timestamp is set whatever came of it.
    e->SetTimestamp(kit::Date::Now(), kit::Name());
}

// Returns 1 only after the element was removed. The order matters: a disabled command ends
// quietly, an open window is reported, and the user is asked last, when nothing else stands in the
// way.
int project::RemoveSelected() {
    projectElement *e = GetSelectedElement();
    if (!e) {
        Report(3, 11);
        return 0;
    }
    if (!e->IsCommandEnabled(kit::Name("Remove"), 1))
        return 0;
    if (WindowOpen(*this)) {
        Report(3, 90);
        return 0;
    }
    GetShell().Beep();
    if (GetShell().Display(4, 42, {e->GetName()}) != 1)
        return 0;
    // The owner is fetched and the parent stamped before Remove; the element is not touched after
    // it.
    project *owner = e->Project();
    if (projectElement *parent = e->Parent())
        parent->SetTimestamp(kit::Date::Now(), kit::Name());
    e->Remove();
    if (owner)
        owner->SetModified(0);
    return 1;
}

void project::RenameSelected() {
    projectElement *e = GetSelectedElement();
    if (!e) {
        Report(3, 11);
        return;
    }
    if (!e->IsCommandEnabled(kit::Name("Rename"), 1))
        return;
    if (WindowOpen(*this)) {
        Report(3, 91);
        return;
    }
    e->Rename();
}

int project::MoveSelectedUp() {
    projectElement *e = GetSelectedElement();
    if (!e) {
        Report(3, 11);
        return 0;
    }
    return e->MoveUp(1);
}

int project::MoveSelectedDown() {
    projectElement *e = GetSelectedElement();
    if (!e) {
        Report(3, 11);
        return 0;
    }
    return e->MoveDown();
}

void project::SortSelected(int key) {
    projectElement *e = GetSelectedElement();
    if (!e) {
        Report(3, 11);
        return;
    }
    if (!e->IsCommandEnabled(kit::Name("Sort"), 1))
        return;
    // Sorting moves rows one swap at a time; holding the view leaves one refresh for the end.
    HoldView();
    e->Sort(key); // every swap moves the rows, which marks the project modified
    ReleaseView();
}

// Rescans includes for the selection. The root reloads its project, and with all set the projects
// below it too; a reference reloads its loaded project, but only with all set; any other element
// reloads just itself.
void project::UpdateDependencies(int all) {
    projectElement *e = GetSelectedElement();
    if (!e) {
        Report(3, 11);
        return;
    }
    if (!e->IsCommandEnabled(kit::Name("Update dependencies"), 1) || !view_)
        return;
    HoldView();
    auto reloadTree = [](project &p, int deep) {
        std::vector<project *> projects = {&p};
        // The tag list starts with p itself, so the one-entry list is replaced, not extended.
        if (deep) {
            projects.clear();
            for (kit::Name tag : p.GetProjectTagList())
                if (project *q = p.FindProject(tag))
                    projects.push_back(q);
        }
        for (project *q : projects) {
            // Emptied first, so that LoadDependencies cannot answer from an earlier scan's tables.
            q->ClearDependencyTables(0);
            if (projectRoot *r = q->Root())
                r->LoadDependencies(1);
            q->SetModified(0);
        }
    };
    if (e->GetObjectType() == kRootObject) {
        reloadTree(*e->Project(), all);
    } else if (projectReference *ref = projectReference::CastDown(e)) {
        if (all && ref->GetProject())
            reloadTree(*ref->GetProject(), 1);
    } else if (project *owner = e->Project()) {
        owner->ClearDependencyTables(0);
        e->ReloadDependencies(0);
        owner->SetModified(0);
    }
    ReleaseView();
}

void project::ExpandAll() {
    if (view_)
        view_->ExpandAll();
}

void project::CollapseAll() {
    if (view_)
        view_->CollapseAll();
}

// A null element stands for the selection. With nothing selected the result is still 1 and steps
// is left as it came.
int project::CollectBuildSteps(BuildSteps &steps, int mode, projectElement *element) {
    if (!element)
        element = GetSelectedElement();
    if (!element)
        return 1;
    element->CollectBuildSteps(steps, mode);
    return 1;
}

// Walks each project of the nest with its own stack instead of recursion, so the depth of the tree
// does not matter.
void project::RelabelAll() {
    for (kit::Name tag : GetProjectTagList()) {
        project *p = FindProject(tag);
        std::vector<projectElement *> stack;
        if (p && p->Root())
            stack.push_back(p->Root());
        while (!stack.empty()) {
            projectElement *e = stack.back();
            stack.pop_back();
            e->UpdateLabel(std::nullopt);
            for (projectElement *c = e->FirstChild(); c; c = c->Next())
                stack.push_back(c);
        }
    }
}

// The mode is shared by all projects, so every label in the nest is rebuilt, under one hold of the
// view. Setting the current mode again costs nothing.
void project::SetPathMode(int mode) {
    if (mode == GetPathDisplayMode())
        return;
    SetPathDisplayMode(mode);
    HoldView();
    RelabelAll();
    ReleaseView();
}

// ---- the file chooser filters ----

namespace {

struct FilterLists {
    project *p = nullptr;
    toolset *ts = nullptr;
    kit::Name tag;
};

// Picks the lists the filters look in. The selected element's project decides; without a toolset
// of its own the active one serves, and without a project the toolset's own tag stands in for the
// project's. All three fields can stay unset, so the callers test ts first.
FilterLists ListsOfSelection() {
    FilterLists f;
    Shell &shell = GetShell();
    project *current = shell.CurrentProject();
    projectElement *selected = current ? current->GetSelectedElement() : nullptr;
    f.p = selected ? selected->Project() : nullptr;
    f.ts = f.p && f.p->GetToolset() ? f.p->GetToolset() : shell.ActiveToolset();
    f.tag = f.p ? f.p->Tag() : (f.ts ? f.ts->Tag() : kit::Name());
    return f;
}

bool InList(const std::string &e, const ExtensionList *list) { return project::IsInStringList(e, list) != 0; }

} // namespace

int SourceFileFilter(const kit::Path &path) {
    FilterLists f = ListsOfSelection();
    if (!f.ts)
        return 0;
    // A path without an extension is looked up as an empty text and passes only if the list holds
    // one.
    std::string e = projectElement::GetPathExtension(&path).value_or(std::string());
    ExtensionList list = f.ts->GetObjectTypeFilenameExtensions("source", f.tag);
    return InList(e, &list) ? 1 : 0;
}

int ModuleFileFilter(const kit::Path &path) {
    FilterLists f = ListsOfSelection();
    if (!f.ts)
        return 0;
    std::string e = projectElement::GetPathExtension(&path).value_or(std::string());
    ExtensionList list = f.ts->GetObjectTypeFilenameExtensions("module", f.tag);
    if (InList(e, &list))
        return 1;
    // The project root's Add uses this one chooser for modules and for project references, so
    // project files must pass as well.
    return InList(e, f.p ? f.ts->GetProjectFilenameExtensions(f.tag)
                         : f.ts->GetToolsetProjectFilenameExtensions())
               ? 1
               : 0;
}

int ProjectFileFilter(const kit::Path &path) {
    FilterLists f = ListsOfSelection();
    if (!f.ts)
        return 0;
    std::string e = projectElement::GetPathExtension(&path).value_or(std::string());
    return InList(e, f.p ? f.ts->GetProjectFilenameExtensions(f.tag)
                         : f.ts->GetToolsetProjectFilenameExtensions())
               ? 1
               : 0;
}

// ---- Add and Rename ----

void projectElement::Add() { Refuse(); }

namespace {

// The folder of the element's project, where its files are (empty when it has none).
kit::Path ProjectFolder(const projectElement &element) {
    const project *p = element.Project();
    return p && p->GetDirectory() ? *p->GetDirectory() : kit::Path();
}

} // namespace

// The callback keeps this pointer, so the element must outlive the chooser. The same holds for the
// other choosers opened below.
void projectModule::Add() {
    GetShell().OpenFileChooser("source", "Add source", ProjectFolder(*this), std::string(),
                               [this](const kit::Path &path) { return AddElementCallback(this, path); });
}

void projectRoot::Add() {
    GetShell().OpenFileChooser("module", "Add module or project reference", ProjectFolder(*this), std::string(),
                               [this](const kit::Path &path) { return AddElementCallback(this, path); });
}

// The chooser starts on the module's own file.
void projectModule::Rename() {
    kit::Path folder = ProjectFolder(*this);
    std::string name;
    // Without a path or a project the chooser opens in the project's folder with no name filled
    // in.
    if (const kit::Path *path = GetPath(); path && Project()) {
        kit::Path file = Project()->GetAbsolutePath(*path);
        folder = file.Parent();
        name = file.LastElement();
    }
    GetShell().OpenFileChooser("module", "Rename module", folder, name,
                               [this](const kit::Path &path) { return RenameModuleCallback(this, path); });
}

// Returns 1 only when a child was added. CheckAddable supplies the message number on refusal.
int AddElementCallback(projectElement *element, const kit::Path &path) {
    int code = 0;
    int result = 0;
    if (element->CheckAddable(path, &code)) {
        result = element->AddChild(path, element->showAddedChildren, 0, nullptr) ? 1 : 0;
    } else if (code != 72) { // reported with the sources that clash
        // For a module the message gets the bare name, "main" for "src/main.c"; otherwise the full
        // path.
        std::string name = element->GetObjectType() == kModuleObject
                               ? project::StripExtension(path.LastElement())
                               : path.ToString();
        // A source offered to the project itself is refused for its place, not its extension: say
        // where sources belong.
        project *p = element->Project();
        const std::string extension = projectElement::GetPathExtension(&path).value_or(std::string());
        if (code == 35 && element->GetObjectType() == kRootObject && p && p->IsExtensionOfType(extension, kSourceObject))
            code = 129;
        Report(3, code, {name});
    }
    project *p = element->Project();
    // This runs after a refused file too. The notice covers the whole nest and clears its marks,
    // so it appears once and not with each file added.
    if (element->GetObjectType() == kRootObject && p && p->IsConverted(1)) {
        Report(1, 97);
        p->ClearConverted(1);
        GetShell().PostStateChange(kProjectModified);
    }
    return result;
}

// The new path will stand among the parent's children, so it is the parent that checks it, not the
// module.
int RenameModuleCallback(projectModule *module, const kit::Path &path) {
    projectElement *parent = module->Parent();
    project *p = module->Project();
    if (!parent || !p)
        return 0;
    int code = 0;
    if (!parent->CheckAddable(path, &code)) {
        if (code != 72)
            Report(3, code);
        return 0;
    }
    std::string e = projectElement::GetPathExtension(&path).value_or(std::string());
    // The renamed element stays a module, so a file of another kind is refused even when the
    // parent would accept it as a child.
    if (!p->IsExtensionOfType(e, kModuleObject)) {
        Report(3, 35);
        return 0;
    }
    return module->RenameTo(path);
}

} // namespace pwb

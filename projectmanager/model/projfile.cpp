// The project file commands: new, open and save as, and the sub-projects a project references.
#include "platform/kit/exceptions.h"
#include "projectmanager/model/makefile.h"
#include "projectmanager/model/project.h"
#include "projectmanager/model/projelem.h"
#include "projectmanager/model/shell.h"
#include "projectmanager/model/toolset.h"
#include "projectmanager/model/userfiles.h"

#include <algorithm>

namespace pwb {

// Creates, opens and imports projects, and saves the current one under another path. The free
// functions are dialog commands built around the shell's one current project; the project methods
// load or create children below a parent. Opening and importing run a projectMakefile on a project
// whose toolset has been set beforehand, inside a directory scope for the file's folder. Failure
// gives 0 or null, and the methods that load or create a sub-project hand it over as a raw pointer
// that the caller must own.
int NewProject(void *dialog, const kit::Path &given, const std::optional<kit::Path> &templatePath) {
    Shell &shell = GetShell();
    if (shell.CurrentProject())
        return 0;
    toolset *ts = shell.ActiveToolset();
    if (!ts)
        return 0;
    ts->CloseOptionWindows();
    auto p = std::make_unique<project>(shell.MainProjectView());
    p->SetToolset(ts);
    if (templatePath)
        p->SetTemplate(*templatePath);

    kit::Path path = given;
    const ExtensionList *extensions = ts->GetToolsetProjectFilenameExtensions();
    Value extension = projectElement::GetPathExtension(&path);
    // Only a name without an extension is completed, with the first entry of the toolset's list
    // appended as it stands: if that entry is ".mk", "app" becomes "app.mk". A wrong extension is
    // not replaced; it fails the check that follows.
    if (!project::IsInStringList(extension.value_or(std::string()), extensions) && IsEmptyValue(extension) &&
        extensions && !extensions->empty()) {
        path = path.Parent().Join(path.LastElement() + (*extensions)[0]);
        extension = projectElement::GetPathExtension(&path);
    }
    if (!project::IsInStringList(extension.value_or(std::string()), extensions)) {
        shell.Beep();
        shell.Display(3, 35, {extension.value_or(std::string())});
        return 0;
    }
    if (!p->IsValidProjectFile(path)) {
        shell.Beep();
        shell.Display(3, 8, {path.ToString()});
        return 0;
    }
    const kit::Path directory = path.Parent();
    const std::string name = path.LastElement();
    if (!CheckWritableUserFile(path))
        return 0;
    // An existing file is moved aside under a sibling name instead of being overwritten. Any
    // answer but 1, or a failed rename, ends the command while the project is still held only by
    // the local pointer, so the shell never sees it.
    if (IsInDirectory(&directory, &name)) {
        shell.Beep();
        if (shell.Display(4, 34, {path.ToString()}) != 1)
            return 0;
        if (!projectMakefile::RenameFile(path, directory.Join(projectMakefile::SiblingFileName(path, 0))))
            return 0;
    }
    // The project gets its path before Tag() is used as the destination of the toolset's macro
    // table.
    p->InitNewProject(path, 0);
    ts->CopyMacroTable(ts->Tag(), p->Tag());
    p->EnsureSelection();
    shell.UpdateCommandStates(3);
    if (p->GetTemplate())
        p->ApplyTemplate();
    shell.CloseDialog(dialog);
    // Cleared after the template has been applied, so that the set-up steps do not leave the new
    // project marked as changed.
    p->SetModified(0);
    shell.SetCurrentProject(std::move(p));
    return 1;
}

// Reads only the header of the template, with a reader bound to this project so that the result
// lands here. Gives 0 when no template is set.
int project::ApplyTemplate() {
    if (!template_)
        return 0;
    projectMakefile reader(this, GetAbsolutePath(*template_), 0, kFormatSun);
    return reader.ReadHeader(1);
}

// Makes an empty project current first and then reads the file into it, so code that asks the
// shell for the current project during the read finds this one. Every failure after that point has
// to clear the current project again. Refuses at once when a project is already open.
int OpenProject(void *dialog, const kit::Path &given) {
    Shell &shell = GetShell();
    if (shell.CurrentProject())
        return 0;
    toolset *ts = shell.ActiveToolset();
    shell.SetCurrentProject(std::make_unique<project>(shell.MainProjectView()));
    project *p = shell.CurrentProject();
    shell.ShowStatus(46);
    shell.Block();
    p->SetToolset(ts);
    // Made absolute and canonical before it is split, so that the directory and the name come from
    // the same resolved path.
    const kit::Path path = given.Absolute().Canonical();
    const kit::Path directory = path.Parent();
    const std::string name = path.LastElement();
    int result = 0;
    if (!IsInDirectory(&directory, &name)) {
        shell.Beep();
        shell.Display(3, 14, {given.ToString()});
        shell.SetCurrentProject(nullptr);
    } else {
        p->SetDirectory(directory);
        {
            // The inner block ends the directory scope and the reader before the outcome is
            // handled. The reader was given the raw project pointer, and the failure branch below
            // destroys that project.
            projectMakefile reader(p, path, 0, kFormatSun);
            kit::DirectoryScope scope(directory);
            // Without an active toolset nothing is read, and the open takes the failure branch.
            result = ts ? reader.Read() : 0;
        }
        if (result) {
            shell.UpdateCommandStates(3);
            shell.AddLastProject(directory.Join(p->Tag().Text()).ToString());
            if (p->IsConverted(1)) {
                shell.Beep();
                shell.Display(1, 97, {});
                p->ClearConverted(1);
                // Enables "Save project", since a project converted while it was read differs from
                // its file.
                shell.PostStateChange(kProjectModified);
            }
            p->CheckDuplicateTargets();
        } else {
            // Close needs the live object, so it comes before the shell drops its ownership; p
            // must not be used after the next line.
            p->Close(0);
            shell.SetCurrentProject(nullptr);
            shell.EmptyRightList();
            shell.UpdateCommandStates(2);
        }
    }
    if (ts)
        ts->CloseOptionWindows();
    shell.CloseDialog(dialog);
    shell.Unblock();
    shell.ShowStatus(24);
    return result;
}

// Works in two ways. With a project open, the file is imported as a sub-project of the one
// selected in the view and referenced from that project's root. With none open, the import itself
// becomes the current project, much as in OpenProject but through Import instead of Read.
int ImportProject(void *dialog, const kit::Path &given, const std::optional<kit::Path> &templatePath) {
    Shell &shell = GetShell();
    toolset *ts = shell.ActiveToolset();
    if (ts)
        ts->CloseOptionWindows();
    if (project *current = shell.CurrentProject()) {
        shell.ShowStatus(48);
        shell.Block();
        project *selected = nullptr;
        if (projectViewInterface *view = current->GetView())
            selected = view->GetSelectedProject();
        // The root references only a file of a project-file extension: any other would become a
        // module and leave the imported project without an owner.
        Value extension = projectElement::GetPathExtension(&given);
        if (selected && !selected->IsExtensionOfType(extension.value_or(std::string()), kReferenceObject)) {
            shell.Beep();
            shell.Display(3, 35, {extension.value_or(std::string())});
            selected = nullptr;
        }
        // No selection, or an extension refused above, leaves sub null, and the command ends with
        // 0 once the window is unblocked.
        project *sub = selected ? selected->ImportSubProject(given) : nullptr;
        shell.Unblock();
        shell.ShowStatus(24);
        if (!sub)
            return 0;
        if (templatePath)
            sub->SetTemplate(*templatePath);
        // The reference names the project file the trace was imported into, not the trace.
        const kit::Path path = sub->GetDirectory() ? sub->GetDirectory()->Join(sub->MakefileName())
                                                   : selected->GetAbsolutePath(given).Canonical();
        // ImportSubProject released its ownership, so a reference that cannot be added leaves the
        // sub-project to be closed and deleted here. After success this function no longer touches
        // it.
        if (!selected->Root()->AddChild(path, 1, 1, sub)) {
            sub->Close(0);
            delete sub;
            return 0;
        }
        return 1;
    }
    shell.ShowStatus(48);
    shell.Block();
    shell.SetCurrentProject(std::make_unique<project>(shell.MainProjectView()));
    project *p = shell.CurrentProject();
    p->SetToolset(ts);
    if (templatePath)
        p->SetTemplate(*templatePath);
    const kit::Path path = given.Absolute().Canonical();
    const kit::Path directory = path.Parent();
    const std::string name = path.LastElement();
    int result = 0;
    if (!IsInDirectory(&directory, &name)) {
        shell.Beep();
        shell.Display(3, 14, {given.ToString()});
        shell.SetCurrentProject(nullptr);
    } else {
        p->SetDirectory(directory);
        int imported;
        {
            projectMakefile importer(p, path, 1, kFormatSun);
            kit::DirectoryScope scope(directory);
            imported = ts ? importer.Import() : 0;
        }
        result = imported;
        if (imported) {
            shell.UpdateCommandStates(3);
            p->CheckDuplicateTargets();
        } else {
            p->SetDirectory(std::nullopt);
            p->Close(0);
            shell.SetCurrentProject(nullptr);
        }
    }
    shell.CloseDialog(dialog);
    shell.Unblock();
    shell.ShowStatus(24);
    return result;
}

// Imports a file into a new child of this project and returns it without adding a reference;
// ImportProject does that. The caller owns the result. Null means that a clash, a missing file or
// a failed import stopped it.
project *project::ImportSubProject(const kit::Path &given) {
    Shell &shell = GetShell();
    const kit::Path path = GetAbsolutePath(given).Canonical();
    // The active toolset takes precedence; the parent's own is the fallback.
    toolset *ts = shell.ActiveToolset() ? shell.ActiveToolset() : toolset_;
    // The clash test uses the path of the project file the import will produce, because that name,
    // not the name of the given file, is the one the tree will hold.
    if (HasTagClash(projectMakefile::ImportedProjectPath(path, ts)))
        return nullptr;
    auto sub = std::make_unique<project>(view_, this);
    sub->SetToolset(ts);
    const kit::Path directory = path.Parent();
    const std::string name = path.LastElement();
    if (!IsInDirectory(&directory, &name)) {
        shell.Beep();
        shell.Display(3, 14, {given.ToString()});
        return nullptr;
    }
    sub->SetDirectory(directory);
    int imported;
    {
        projectMakefile importer(sub.get(), path, 1, kFormatSun);
        kit::DirectoryScope scope(directory);
        imported = importer.Import();
    }
    if (!imported) {
        sub->SetDirectory(std::nullopt);
        sub->Close(0);
        return nullptr;
    }
    shell.UpdateCommandStates(3);
    sub->CheckDuplicateTargets();
    return sub.release();
}

// Follows parent_ up to the project that has none; a project without a parent is its own top.
project *project::Top() {
    project *top = this;
    while (top->parent_)
        top = top->parent_;
    return top;
}

// Searches from the top project, so a name used in another branch counts as well. Only the last
// path element is compared: "/a/lib.mk" and "/b/lib.mk" clash. The message is shown here, so
// callers just return.
int project::HasTagClash(const kit::Path &path) {
    const std::string name = path.LastElement();
    if (!Top()->FindProject(kit::Name(name)))
        return 0;
    GetShell().Beep();
    GetShell().Display(3, 76, {name});
    return 1;
}

// Reads an existing file into a new child that shares this project's toolset. The caller owns the
// result and adds any reference to it. A relative path is resolved by this project's
// GetAbsolutePath.
project *project::OpenSubProject(const kit::Path &given) {
    Shell &shell = GetShell();
    const kit::Path path = GetAbsolutePath(given).Canonical();
    if (HasTagClash(path))
        return nullptr;
    auto sub = std::make_unique<project>(view_, this);
    const kit::Path directory = path.Parent();
    const std::string name = path.LastElement();
    if (!IsInDirectory(&directory, &name)) {
        shell.Beep();
        shell.Display(3, 14, {given.ToString()});
        return nullptr;
    }
    sub->SetToolset(toolset_);
    sub->SetDirectory(directory);
    int loaded;
    {
        projectMakefile reader(sub.get(), path, 0, kFormatSun);
        kit::DirectoryScope scope(directory);
        loaded = reader.Read();
    }
    if (!loaded) {
        sub->Close(1);
        return nullptr;
    }
    return sub.release();
}

// Opens the file when it exists; otherwise sets up a new child for that path, with settings taken
// from this project or from the toolset. As in OpenSubProject, the caller owns the result.
project *project::OpenOrCreateSubProject(const kit::Path &given) {
    Shell &shell = GetShell();
    const kit::Path path = GetAbsolutePath(given).Canonical();
    if (HasTagClash(path))
        return nullptr;
    const kit::Path directory = path.Parent();
    const std::string name = path.LastElement();
    if (IsInDirectory(&directory, &name)) {
        project *sub = OpenSubProject(path);
        if (sub)
            sub->CheckDuplicateTargets();
        return sub;
    }
    auto sub = std::make_unique<project>(view_, this);
    sub->SetToolset(toolset_);
    if (!sub->IsValidProjectFile(path)) {
        shell.Beep();
        shell.Display(3, 8, {});
        return nullptr;
    }
    if (template_)
        sub->SetTemplate(*template_);
    sub->InitNewProject(path, 0);
    if (toolset_) {
        toolset &ts = *toolset_;
        const kit::Name subTag = sub->Tag();
        // Any answer but 0 copies the macros and settings of this project; 0 takes the toolset's
        // own.
        if (shell.Display(4, 84, {}) != 0) {
            ts.CopyMacroTable(Tag(), subTag);
            ts.CopyProjectSettings(Tag(), subTag);
            const kit::Path mine = directory_ ? *directory_ : kit::CurrentDirectory();
            // A default build directory is worked out from a project's directory and tag, so the
            // parent's would not suit the child. The child then gets none of its own; only a
            // directory that differs from the default is passed on.
            if (ts.IsDefaultBuildDirectory(mine, Tag(), MakeDefaultBuildDirectory()) || !GetBuildDirectory())
                sub->SetBuildDirectory(nullptr);
            else
                sub->SetBuildDirectory(&*GetBuildDirectory());
        } else {
            ts.CopyMacroTable(ts.Tag(), subTag);
            ts.CopyProjectSettings(ts.Tag(), subTag);
            if (const std::optional<kit::Path> &own = ts.GetToolsetBuildDirectoryPath())
                sub->SetBuildDirectory(&*own);
            Value extension = sub->Root()->GetExtension();
            ExtensionList list;
            if (const ExtensionList *current = ts.GetProjectFilenameExtensions(subTag))
                list = *current;
            // The child's extension joins its own list when it is absent. SaveProjectAs checks
            // against that list and would otherwise refuse the very name the project was created
            // with.
            if (extension && !IsInStringList(*extension, &list)) {
                list.push_back(*extension);
                ts.SetProjectFilenameExtensions(subTag, std::move(list), 0);
            }
        }
    }
    shell.RefreshFolderWindow(sub.get());
    sub->SetModified(0);
    return sub.release();
}

// Renames the project in memory, saves it, and on failure runs the same rename backwards. Gives 1
// only when the save succeeded.
int project::RenameAndSave(const kit::Path &path) {
    projectRoot *root = Root();
    if (!root)
        return 0;
    const kit::Path oldPath = root->GetPath() ? *root->GetPath() : path;
    const kit::Name oldTag = Tag();
    const std::string oldName = makefileName_;
    // Order matters: the root's path and tags change first, and only then is Tag() read as the new
    // tag. The toolset's entries move from the old tag to the new one only when the two differ.
    // The dependencies are reloaded for the new path while the view is held.
    auto rename = [&](const kit::Path &to, const std::string &name, kit::Name from) {
        root->SetPath(to);
        root->UpdateTags();
        makefileName_ = name;
        const kit::Name tag = Tag();
        if (toolset_ && from != tag) {
            toolset_->RenameProjectFilenameExtensions(from, tag);
            toolset_->RenameTag(from, tag);
            toolset_->CloseElementOptionWindows(from);
        }
        if (view_) {
            HoldView();
            ClearDependencyTables(0);
            root->LoadDependencies(0);
            ReleaseView();
        }
    };
    // For a save from "a.mk" to "b.mk", this call moves the entries from a.mk to b.mk. The call
    // after a failed save passes the current tag, by then b.mk, as the source, and so moves them
    // back.
    rename(path, path.LastElement(), oldTag);
    if (Save(&oldPath))
        return 1;
    // Nothing of the new name stays: the next save writes the project it was.
    rename(oldPath, oldName, Tag());
    return 0;
}

// Runs all checks and questions before it changes anything, then switches the folders and formats,
// and calls RenameAndSave last. Refusals therefore need no undoing; only a failed save does.
int SaveProjectAs(void *dialog, const kit::Path &given, int format) {
    Shell &shell = GetShell();
    project *p = shell.CurrentProject();
    toolset *ts = p ? p->GetToolset() : nullptr;
    if (!p || !ts || !p->GetDirectory())
        return 0;
    shell.ShowStatus(47);
    shell.Block();
    // Every exit after Block goes through here, or the main window would stay blocked. The dialog
    // is closed only on success, so a refused path can be corrected in it.
    auto finish = [&](int result) {
        if (result)
            shell.CloseDialog(dialog);
        shell.Unblock();
        shell.ShowStatus(24);
        return result;
    };
    auto refuse = [&](int number, std::vector<std::string> arguments) {
        shell.Beep();
        shell.Display(3, number, arguments);
        return finish(0);
    };
    const kit::Path directory = p->GetAbsolutePath(*p->GetDirectory());
    const kit::Path path = p->GetAbsolutePath(given).Canonical();
    const std::string name = path.LastElement();
    const kit::Name tag = p->Tag();
    const bool sameName = kit::Name(name) == tag;
    bool convert = format != p->MakefileFormat();

    std::vector<kit::Name> referenced;
    p->AddReferencedProjectTags(referenced);
    // The new name must not be the tag of a project this one references, since projects are looked
    // up by tag.
    if (std::find(referenced.begin(), referenced.end(), kit::Name(name)) != referenced.end())
        return refuse(73, {name});
    // One referenced project in another format is enough to ask, and the loop stops there, so the
    // question comes once at most. Any answer but 1 cancels the save.
    for (kit::Name r : referenced) {
        project *other = p->FindProject(r);
        if (other && other->MakefileFormat() != format) {
            shell.Beep();
            if (shell.Display(4, 118, {}) != 1)
                return finish(0);
            convert = true;
            break;
        }
    }
    Value extension = projectElement::GetPathExtension(&path);
    if (!project::IsInStringList(extension.value_or(std::string()), ts->GetProjectFilenameExtensions(tag)))
        return refuse(35, {});
    // The project may change its name but not its directory.
    if (path.Parent() != directory)
        return refuse(36, {});
    if (!p->IsValidProjectFile(path))
        return refuse(8, {});
    // True when the file may be written: it must pass the writable check and then either not exist
    // or be confirmed with answer 1.
    auto overwrite = [&](const kit::Path &file) {
        const kit::Path d = file.Parent();
        const std::string n = file.LastElement();
        if (!CheckWritableUserFile(file))
            return false;
        if (!IsInDirectory(&d, &n))
            return true;
        shell.Beep();
        return shell.Display(4, 34, {file.ToString()}) == 1;
    };
    if (!overwrite(path))
        return finish(0);
    // Saving under the same name keeps the options folder already set; a new name gets a folder
    // derived from the new path.
    const kit::Path folder = sameName && p->GetOptionsFolder() ? p->GetAbsolutePath(*p->GetOptionsFolder())
                                                               : project::MakeOptionsFolderPath(path);
    if (!overwrite(folder))
        return finish(0);

    // A failed save leaves the options folders, the build folder and the formats as they were.
    const std::optional<kit::Path> oldFolder = p->GetOptionsFolder();
    const std::vector<kit::Name> oldFolders = p->OptionsFolderNames();
    const std::optional<kit::Path> oldBuild = p->GetBuildDirectory();
    std::vector<std::pair<project *, int>> oldFormats;
    for (kit::Name t : p->GetProjectTagList())
        if (project *q = p->FindProject(t))
            oldFormats.emplace_back(q, q->MakefileFormat());
    // Worked out while the project still has its old tag, because the rename below would change
    // what counts as its default.
    const bool defaultBuild = ts->IsDefaultBuildDirectory(directory, tag, p->MakeDefaultBuildDirectory());
    // The default folder of the old name is dropped from the project unless it is also the folder
    // chosen above.
    const kit::Path oldDefault = project::MakeOptionsFolderPath(directory.Join(tag.Text()));
    if (oldDefault != folder)
        p->RemoveOptionsFolder(kit::Name(oldDefault.ToString()));
    p->SetOptionsFolder(folder, 1);
    if (defaultBuild)
        p->SetBuildDirectory(nullptr);
    if (convert) {
        std::vector<kit::Name> all = p->GetProjectTagList();
        for (kit::Name t : all)
            if (project *q = p->FindProject(t); q && q->MakefileFormat() != format) {
                q->SetMakefileFormat(format);
                q->SetModified(0);
            }
    }
    // The project has its new tag once this succeeds, so the history entry below names the new
    // file.
    int result = p->RenameAndSave(path);
    if (result) {
        shell.AddLastProject(directory.Join(p->Tag().Text()).ToString());
    } else {
        // RenameAndSave has already taken back the name; what was changed here before the call is
        // restored from the copies.
        p->RestoreOptionsFolders(oldFolder, oldFolders);
        if (oldBuild)
            p->SetBuildDirectory(&*oldBuild);
        for (const auto &[q, oldFormat] : oldFormats)
            if (q->MakefileFormat() != oldFormat)
                q->SetMakefileFormat(oldFormat);
    }
    return finish(result);
}

} // namespace pwb

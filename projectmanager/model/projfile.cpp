// The project file commands: new project.
#include "platform/kit/exceptions.h"
#include "projectmanager/model/makefile.h"
#include "projectmanager/model/project.h"
#include "projectmanager/model/projelem.h"
#include "projectmanager/model/shell.h"
#include "projectmanager/model/toolset.h"

namespace pwb {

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
    if (IsInDirectory(&directory, &name)) {
        shell.Beep();
        if (shell.Display(4, 34, {path.ToString()}) != 1)
            return 0;
        if (!projectMakefile::RenameFile(path, directory.Join(projectMakefile::SiblingFileName(path, 0))))
            return 0;
    }
    p->InitNewProject(path, 0);
    ts->CopyMacroTable(ts->Tag(), p->Tag());
    p->EnsureSelection();
    shell.UpdateCommandStates(3);
    shell.CloseDialog(dialog);
    p->SetModified(0);
    shell.SetCurrentProject(std::move(p));
    return 1;
}

} // namespace pwb

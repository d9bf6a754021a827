#include "projectmanager/model/project.h"

#include "platform/kit/exceptions.h"
#include "projectmanager/model/shell.h"
#include "projectmanager/model/toolset.h"

#include <cerrno>

namespace pwb {

project::project(toolset *ts, kit::Name tag, kit::Path directory)
    : toolset_(ts), tag_(tag), directory_(std::move(directory)) {}

project::~project() = default;

int project::EnsureBuildDirectory() {
    if (!toolset_)
        return 1;
    const std::optional<kit::Path> &dir = toolset_->GetProjectBuildDirectoryPath(tag_);
    if (!dir)
        return 1;
    kit::Path path = GetAbsolutePath(*dir);
    Shell &shell = GetShell();
    try {
        path.MakeDirectory();
        return 1;
    } catch (const kit::FileSystemError &e) {
        if (e.Error() == EEXIST && path.IsDirectory()) {
            if (path.IsWritable())
                return 1;
            shell.Beep();
            shell.Display(3, 38, {dir->ToString()});
            return 0;
        }
        shell.Beep();
        shell.Display(3, 57, {dir->ToString()});
        return 0;
    }
}

} // namespace pwb

// A project of the project manager: the tree of its elements lives here; so far the parts that the
// toolset's plug-in binding needs (its tag, its directory and its build directory).
#pragma once

#include "platform/kit/name.h"
#include "platform/kit/path.h"

namespace pwb {

class toolset;

class project {
  public:
    project(toolset *ts, kit::Name tag, kit::Path directory);
    virtual ~project();

    kit::Name Tag() const { return tag_; }
    const kit::Path &GetDirectory() const { return directory_; }
    toolset *GetToolset() const { return toolset_; }
    // The path resolved against the project's directory.
    kit::Path GetAbsolutePath(const kit::Path &path) const { return path.Resolve(directory_); }
    // Makes sure the build directory exists and is writable before a tool runs: 1 when it does (or
    // the project has none), 0 after a message when it cannot be made or written.
    int EnsureBuildDirectory();

  private:
    toolset *toolset_;
    kit::Name tag_;
    kit::Path directory_;
};

} // namespace pwb

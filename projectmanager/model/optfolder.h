// The options folder: the make fragment beside a project's makefile that holds the version, format
// and toolset of the project, its directories, extensions and search paths, every tool's command and
// options for the project and its elements, the modified elements and the user-defined macros.
#pragma once

#include "platform/kit/name.h"
#include "platform/kit/path.h"

#include <string>
#include <vector>

namespace pwb {

class project;
class toolset;

// An extension holding a blank is written as ".", a double quote, the rest and a double quote.
std::string QuoteFilenameExtension(const std::string &extension);
std::string UnquoteFilenameExtension(const std::string &text);

class optionsFolder {
  public:
    optionsFolder(project *p, toolset *ts);

    // Writes the folder to the project's active options folder path.
    int Save();
    // Writes the whole file; a relative path is taken against the project directory. 1, or 0 after
    // message 1,41.
    int Write(const kit::Path &path);

    // The tools of every action, in the toolset's order of actions.
    std::vector<kit::Name> GetToolTagList() const;
    // An element tag between its form inside ("project@element") and in the file.
    kit::Name ConvertElementTag(kit::Name tag, int toFile) const;

    // The comment lines the file starts with.
    static const char *HeaderText();

  private:
    std::string Contents() const;

    project *project_;
    toolset *toolset_;
    kit::Name toolsetTag_;
    int version_ = 1050;
    int readFormat_;
};

} // namespace pwb

// The options folder: the make fragment beside a project's makefile that holds the version, format
// and toolset of the project, its directories, extensions and search paths, every tool's command and
// options for the project and its elements, the modified elements and the user-defined macros.
#pragma once

#include "platform/kit/file.h"
#include "platform/kit/name.h"
#include "platform/kit/path.h"
#include "platform/kit/resource.h"

#include <optional>
#include <string>
#include <vector>

namespace pwb {

class project;
class toolset;
class optionSet;

// An extension holding a blank is written as ".", a double quote, the rest and a double quote.
std::string QuoteFilenameExtension(const std::string &extension);
std::string UnquoteFilenameExtension(const std::string &text);

class optionsFolder {
  public:
    // resources: the application's resource dictionary whose "toolset" dictionary names the toolsets
    // (may be null: a toolset is then shown by its tag).
    optionsFolder(project *p, toolset *ts, const kit::ResDict *resources = nullptr);

    // Load modes: 1 the options folder opened into the current project, 2 the header read of a
    // project makefile, 3 the loading of a project after its makefile.
    // 0 read; 1 not read; 2 read from another toolset; 3 another, convertible toolset (not read);
    // 4 read from a file of version 1.05.
    int Load(const kit::Path &path, int mode, int quiet);
    // Reads from the file's position to its end; 1 when a line was left unplaced.
    int Read(kit::File &file, int mode);
    // Every tool's project options derived from the options of the project's elements.
    void DeriveProjectOptions(kit::Name projectTag);
    // Parses an option string of a foreign command line and stores its values under tag.
    void ImportOptionString(kit::Name toolTag, kit::Name tag, const std::string &optionString);
    // Stamps every element whose options differ between the snapshot and the option set.
    void MarkChangedElements(optionSet &copy, optionSet &set, kit::Name toolTag);
    const std::string &UnplacedEntries() const { return unplaced_; }
    int Version() const { return version_; }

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
    int ScanHeader(kit::File &file, int mode, bool &toolsetChanged);
    std::string DisplayName(kit::Name toolsetTag) const;
    kit::Name ElementOptionTag(const std::string &name) const;

    project *project_;
    toolset *toolset_;
    kit::Name toolsetTag_;
    const kit::ResDict *resources_;
    std::optional<kit::Path> path_;
    std::string unplaced_;
    int version_ = 1050;
    int readFormat_;
    // The format the file being read names (its "PWB_FORMAT" line); PC until it names one.
    int fileFormat_ = 2;
};

} // namespace pwb

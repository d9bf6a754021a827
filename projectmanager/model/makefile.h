// The project makefile: at once the project manager's project file and a makefile that make runs.
// Between the lines "#BEGIN_RESERVED" and "#END_RESERVED" the writer generates everything; the user
// lines above and below are carried over from the previous makefile or the project's template.
#pragma once

#include "platform/kit/file.h"
#include "platform/kit/path.h"
#include "projectmanager/model/macrotable.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pwb {

class project;
class projectElement;

class projectMakefile {
  public:
    using MacroRows = std::vector<std::pair<std::string, std::string>>;

    projectMakefile(project *p, const kit::Path &makefilePath, int collectCommands, int format);
    ~projectMakefile();
    projectMakefile(const projectMakefile &) = delete;
    projectMakefile &operator=(const projectMakefile &) = delete;

    // Regenerates the makefile (keeping the user parts) and then writes the options folder; 1 on
    // success, 0 after a message.
    int Write(const kit::Path *previous);

    // "<name>.bmk" (which 0) or "<name>.bot" (which 1) for the last element of the path.
    static std::string SiblingFileName(const kit::Path &path, int which);
    // Moves a file over another; 1, or 0 after message 1,41.
    static int RenameFile(const kit::Path &from, const kit::Path &to);
    // Opens the makefile (null) or the given previous makefile for reading; 1, or 0 after 3,14.
    int OpenFile(const kit::Path *path);
    // One line with its end as "\n" (none on a last line without one); 0 at the end of the file.
    static int ReadLine(kit::File &file, std::string &line);

    const char *GetEOL(int format) const;
    void ConvertEOL(std::string &text, int format) const;
    std::string &ConvertSeparators(std::string &text, int format) const;
    kit::Path PathFromString(const std::string &text, int format) const;
    static const char *GetIncludeKeyword(int format) { return format == 2 ? "!include" : "include"; }
    static const char *GetFormatName(int format) { return format == 1 ? "SUN" : "PC"; }
    static int ParseFormatName(const std::string &name) { return name == "SUN" ? 1 : 2; }

    static std::string QuoteIfBlank(std::string text);
    std::string MacroizePath(const std::string &text) const;
    static std::string MacroizePrefix(const std::string &text, const MacroRows &table);

    // The text the reserved part starts with, after "#BEGIN_RESERVED".
    static const char *HeaderText();

    void SetTemplatePath(const std::optional<kit::Path> &path) { templatePath_ = path; }
    int Format() const { return format_; }
    const std::string &Version() const { return version_; }

  private:
    void Emit(std::string line);
    void WriteUserHead();
    void WriteUserTail();
    void WriteGoalRule();
    void WriteChildRules(projectElement *parent);
    void WriteElementRule(projectElement *element);
    void WriteReferenceRule(projectElement *reference);
    std::string GoalName(projectElement *element) const;
    std::string TagText(projectElement *element) const;
    std::string PathText(const kit::Path &path) const;
    std::vector<std::string> BuildSubMakeCommands(const std::optional<std::string> &directory,
                                                  const std::string &makefile,
                                                  const project &referenced) const;

    std::optional<kit::Path> folderPath_;
    project *project_;
    std::unique_ptr<kit::File> file_;
    std::unique_ptr<kit::File> previousFile_;
    std::optional<kit::Path> templatePath_;
    std::unique_ptr<kit::File> templateFile_;
    kit::File *userPartFile_ = nullptr;
    long reservedPosition_ = 0;
    kit::Path makefilePath_;
    int collectCommands_;
    std::vector<std::string> commandLines_;
    MacroRows userMacros_;
    std::string version_ = "1.05";
    int format_;
};

} // namespace pwb

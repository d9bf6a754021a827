// The project makefile writer and the file operations the readers share.
#include "projectmanager/model/makefile.h"

#include "platform/kit/exceptions.h"
#include "projectmanager/model/optfolder.h"
#include "projectmanager/model/optset.h"
#include "projectmanager/model/project.h"
#include "projectmanager/model/projelem.h"
#include "projectmanager/model/shell.h"
#include "projectmanager/model/strutil.h"
#include "projectmanager/model/toolset.h"
#include "projectmanager/model/userfiles.h"
#include "support/base/replacefile.h"
#include "support/base/userfile.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

namespace pwb {

namespace {

constexpr const char *kBeginReserved = "#BEGIN_RESERVED";
constexpr const char *kEndReserved = "#END_RESERVED";

kit::Path WithLastElement(const kit::Path &path, const std::string &name) { return path.Parent().Join(name); }

} // namespace

projectMakefile::projectMakefile(project *p, const kit::Path &makefilePath, int collectCommands, int format)
    : project_(p), targetTree_(std::make_unique<targetNode>(makefilePath.ToString(), nullptr)),
      makefilePath_(makefilePath), collectCommands_(collectCommands), format_(format) {}

projectMakefile::~projectMakefile() = default;

const char *projectMakefile::HeaderText() {
    return "# Project makefile of the qp44 project manager: the lines between the two markers are\n"
           "# generated on every save; lines above and below them are kept.\n";
}

// ---- format operations ----

const char *projectMakefile::GetEOL(int format) const { return project_->GetEOL(format); }

void projectMakefile::ConvertEOL(std::string &text, int format) const {
    project_->ConvertEOL(text, format ? format : project_->MakefileFormat());
}

std::string &projectMakefile::ConvertSeparators(std::string &text, int format) const {
    return project_->ConvertSeparators(text, format);
}

kit::Path projectMakefile::PathFromString(const std::string &text, int format) const {
    return project_->PathFromString(text, format);
}

// ---- file operations ----

std::string projectMakefile::SiblingFileName(const kit::Path &path, int which) {
    std::string name = path.LastElement();
    size_t dot = name.rfind('.');
    if (dot != std::string::npos)
        name.erase(dot);
    return name + (which ? ".bot" : ".bmk");
}

int projectMakefile::RenameFile(const kit::Path &from, const kit::Path &to) {
    std::remove(to.ToString().c_str());
    if (std::rename(from.ToString().c_str(), to.ToString().c_str()) == 0)
        return 1;
    ReportWriteFailure(from.ToString(), std::strerror(errno));
    return 0;
}

int projectMakefile::CopyFile(const kit::Path &from, const kit::Path &to) {
    std::string text, why;
    if (!ReadUserFile(from.ToString(), text, why)) {
        ReportWriteFailure(to.ToString(), from.ToString() + " cannot be read: " + why);
        return 0;
    }
    if (ReplaceFileContents(to.ToString(), text) != ReplaceOutcome::kReplaced) {
        ReportWriteFailure(to.ToString(), std::strerror(errno));
        return 0;
    }
    return 1;
}

void projectMakefile::CopyBack(const kit::Path &backup, const kit::Path &to) {
    std::string text, why;
    if (ReadUserFile(backup.ToString(), text, why))
        ReplaceFileContents(to.ToString(), text);
}

int projectMakefile::OpenFile(const kit::Path *path) {
    const kit::Path &which = path ? *path : makefilePath_;
    try {
        (path ? previousFile_ : file_) = OpenUserFileLines(which);
        return 1;
    } catch (const kit::FileSystemError &error) {
        if (ReportRefusedFile(error))
            return 0;
        Shell &shell = GetShell();
        shell.Beep();
        shell.Display(3, 14, {which.ToString()});
        return 0;
    }
}

int projectMakefile::ReadLine(kit::File &file, std::string &line) {
    if (!file.ReadLine(line))
        return 0;
    line += '\n';
    return 1;
}

// ---- path texts ----

std::string projectMakefile::QuoteIfBlank(std::string text) {
    if (text.find(' ') != std::string::npos)
        return "\"" + text + "\"";
    return text;
}

// On a case-sensitive file system paths are written as they are: the macro values are matched as
// exact prefixes.
std::string projectMakefile::MacroizePrefix(const std::string &text, const MacroRows &table) {
    if (text.starts_with("$("))
        return text;
    for (const auto &[name, value] : table)
        if (!value.empty() && text.starts_with(value))
            return "$(" + name + ")" + text.substr(value.size());
    return text;
}

std::string projectMakefile::MacroizePath(const std::string &text) const {
    toolset *ts = project_->GetToolset();
    std::string unquoted = text;
    Value extension = projectElement::GetNameExtension(&unquoted);
    if (!unquoted.empty() && unquoted.back() == '"' && extension)
        extension->pop_back(); // the extension of a quoted text ends before its closing quote
    std::vector<std::string> objects = ts ? ts->GetObjectFileExtensions() : std::vector<std::string>();
    if (extension && std::find(objects.begin(), objects.end(), *extension) != objects.end()) {
        MacroRows table;
        Value macro = ts->GetProjectBuildDirectoryMacro(project_->Tag());
        std::optional<kit::Path> dir = project_->GetNormalizedBuildDirectory();
        if (macro && dir && NeedsNoQuoting(dir->ToString()))
            table.push_back({*macro, dir->ToString()});
        return MacroizePrefix(text, table);
    }
    return MacroizePrefix(text, userMacros_);
}

// A name that no makefile line can hold stops the write as a failed write of the makefile would.
void projectMakefile::CheckWritable(const std::string &name, bool command) {
    if (command ? name.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos
                : !IsWritableName(name))
        throw kit::FileSystemError(EINVAL, name);
}

// The length of the macro reference that a rule text starts with when the reference stands for a
// directory (a user-defined macro, the build directory): it stays a reference, the rest is a name.
size_t projectMakefile::KnownReferenceLength(const std::string &text) const {
    if (!text.starts_with("$("))
        return 0;
    auto matches = [&](const std::string &name) {
        return text.compare(2, name.size(), name) == 0 && text.size() > name.size() + 2 &&
               text[name.size() + 2] == ')';
    };
    for (const auto &[name, value] : userMacros_)
        if (matches(name))
            return name.size() + 3;
    if (toolset *ts = project_->GetToolset())
        if (Value macro = ts->GetProjectBuildDirectoryMacro(project_->Tag()); macro && matches(*macro))
            return macro->size() + 3;
    return 0;
}

// A path text as a rule holds it before quoting: macroized, with the separators of the format.
std::string projectMakefile::RuleForm(std::string text, bool macroize) const {
    CheckWritable(text);
    if (macroize)
        text = MacroizePath(text);
    return project_->ConvertNameSeparators(text, format_);
}

std::string projectMakefile::RuleName(const std::string &form, bool target) const {
    return EscapeRuleName(form, KnownReferenceLength(form), target);
}

std::string projectMakefile::PathText(const kit::Path &path) const {
    kit::Path p = path;
    project_->NormalizePathType(p, -1);
    std::string text = project::GetMakefilePathString(p);
    // The quotes around a text holding a blank are not written: the blank is quoted where it stands.
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"' && text.find(' ') != std::string::npos)
        text = text.substr(1, text.size() - 2);
    return RuleForm(text, true);
}

std::string projectMakefile::TagText(projectElement *element) const {
    return project_->NormalizePathType(element->GetTag().Text(), -1);
}

std::string projectMakefile::GoalName(projectElement *element) const {
    return RuleName(RuleForm(MacroizePrefix(TagText(element), userMacros_), false), false);
}

// ---- the writer ----

void projectMakefile::Emit(std::string line) { written_ += line; }

int projectMakefile::Write(const kit::Path *previous) {
    project &p = *project_;
    toolset *ts = p.GetToolset();
    int result = 1;
    const kit::Path directory = p.GetDirectory() ? *p.GetDirectory() : kit::CurrentDirectory();
    const kit::Path location = directory.Join(p.MakefileName());

    // Backups, copies made before anything is written: the makefile as its ".bmk" file, the options
    // folder as its ".bot" file beside the makefile. The makefile and the folder keep their names
    // throughout, so that a save cut short at any moment leaves a project that opens.
    const std::string makefileName = p.MakefileName();
    const kit::Path makefile = makefilePath_.Resolve(directory);
    std::optional<kit::Path> folder, folderBackup;
    if (p.GetOptionsFolder())
        folder = p.GetAbsolutePath(*p.GetOptionsFolder());
    if (IsInDirectory(&directory, &makefileName)) {
        kit::Path backup = WithLastElement(makefile, SiblingFileName(makefilePath_, 0));
        if (!CopyFile(makefile, backup) || !OpenFile(&backup)) {
            result = 0;
        } else if (folder) {
            std::string folderName = folder->LastElement();
            kit::Path folderDirectory = folder->Parent();
            if (IsInDirectory(&folderDirectory, &folderName)) {
                folderBackup = WithLastElement(makefile, SiblingFileName(*folder, 1));
                if (!CopyFile(*folder, *folderBackup))
                    result = 0;
            }
        }
    }
    if (!result)
        return 0;

    // The new makefile is made whole beside the old one first; the options folder then takes its
    // place, and the makefile, which names the folder, takes its own last.
    try {
        ComposeText(previous);
        previousFile_.reset();
        templateFile_.reset();
    } catch (const kit::FileSystemError &error) {
        previousFile_.reset();
        templateFile_.reset();
        ReportWriteFailure(location.ToString(), std::strerror(error.Error()));
        return 0;
    } catch (const refusedOptionText &refused) {
        // Nothing was written yet: the makefile and the options folder stay as they were.
        written_.clear();
        previousFile_.reset();
        templateFile_.reset();
        Shell &shell = GetShell();
        shell.Beep();
        shell.Display(3, 21, {refused.reason});
        return 0;
    }
    // A makefile that is a symbolic link is written through: the link stays, the file it names
    // gets the new text.
    ReplacingFile file(makefile.ToString());
    if (!file.IsOpen() || std::fwrite(written_.data(), 1, written_.size(), file.file()) != written_.size() ||
        !file.Close()) {
        ReportWriteFailure(location.ToString(), std::strerror(errno));
        return 0;
    }
    written_.clear();
    if (ts && p.GetOptionsFolder()) {
        result = optionsFolder(&p, ts).Write(*p.GetOptionsFolder());
        if (!result)
            return 0;
    }
    if (!file.Replace()) {
        const int error = errno;
        // The options folder written for the new makefile goes back to what the old one read.
        if (folderBackup)
            CopyBack(*folderBackup, *folder);
        ReportWriteFailure(location.ToString(), std::strerror(error));
        return 0;
    }
    // Once written, the imported rules are part of the user's lines, which every save keeps.
    p.SetForeignRules(std::string());
    return result;
}

void projectMakefile::ComposeText(const kit::Path *previous) {
    project &p = *project_;
    toolset *ts = p.GetToolset();
    const kit::Path directory = p.GetDirectory() ? *p.GetDirectory() : kit::CurrentDirectory();
    const std::string folderText =
        p.GetOptionsFolder() ? p.NormalizePathType(p.GetOptionsFolder()->ToString(), -1) : std::string();
    userMacros_.clear();
    if (ts)
        if (std::optional<NamedValues> macros = ts->GetProjectUserDefinedMacro(p.Tag(), 1))
            for (const auto &[name, value] : *macros)
                userMacros_.push_back({name, value.value_or(std::string())});
    written_.clear();
    // The user lines of the makefile the project had before (Save as). A project that has none
    // yet (an import, before its first save) has nothing to carry over and nothing to report.
    if (!previousFile_ && previous && previous->Resolve(directory).Exists())
        OpenFile(previous);
    WriteUserHead();
    const char *eol = GetEOL(format_);
    std::string header = HeaderText();
    ConvertEOL(header, format_);
    Emit(header);
    Emit("PWB_VERSION=" + (ts ? ts->GetVersion() : std::string()) + eol);
    Emit(std::string("PWB_FORMAT=") + GetFormatName(format_) + eol);
    Value imported = ts ? ts->GetProjectImportedMacroFile(p.Tag()) : std::nullopt;
    // The values are names that the include lines and the reader take back, quoted as such.
    auto macroValue = [&](std::string value) {
        CheckWritable(value);
        return EscapeMacroValue(p.ConvertNameSeparators(value, p.MakefileFormat()));
    };
    if (!IsEmptyValue(imported))
        Emit("PWB_IMPORT_INCLUDE=" + macroValue(p.NormalizePathType(*imported, -1)) + eol);
    Emit("PWB_INCLUDE=" + macroValue(folderText) + eol);
    std::string list;
    for (kit::Name name : p.OptionsFolderNames())
        list += macroValue(p.NormalizePathType(name.Text(), -1)) + " ";
    Emit("PWB_INCLUDE_LIST=" + list + eol);
    Value special = ts ? ts->GetSpecialMakefileIncludeDirective(&p) : std::nullopt;
    std::string directive = special ? *special : GetIncludeKeyword(format_);
    if (!IsEmptyValue(imported))
        Emit(directive + " $(PWB_IMPORT_INCLUDE)" + eol);
    Value environment = ts ? ts->GetProjectEnvironmentMacro(p.Tag()) : std::nullopt;
    Emit(directive + " $(" + environment.value_or(std::string()) + ")" + eol);
    WriteGoalRule();
    writtenTargets_.clear();
    if (p.Root())
        WriteChildRules(p.Root());
    WriteUserTail();
}

bool projectMakefile::IsWrittenAsIs() {
    const kit::Path directory = project_->GetDirectory() ? *project_->GetDirectory() : kit::CurrentDirectory();
    const kit::Path makefile = makefilePath_.Resolve(directory);
    std::string text, why;
    if (!ReadUserFile(makefile.ToString(), text, why))
        return true; // nothing to compare with: the save says what it finds
    bool same = true;
    try {
        OpenFile(&makefile);
        ComposeText(nullptr);
        same = written_ == text;
    } catch (const kit::FileSystemError &) {
    } catch (const refusedOptionText &) {
        // the save refuses it, and says why
    }
    previousFile_.reset();
    templateFile_.reset();
    written_.clear();
    return same;
}

void projectMakefile::WriteUserHead() {
    if (templatePath_) {
        try {
            templateFile_ = OpenUserFileLines(project_->GetAbsolutePath(*templatePath_));
            userPartFile_ = templateFile_.get();
        } catch (const kit::FileSystemError &) {
            userPartFile_ = nullptr;
        }
    } else {
        userPartFile_ = previousFile_.get();
    }
    if (userPartFile_) {
        std::string line;
        bool found = false;
        while (!found && ReadLine(*userPartFile_, line))
            found = line.find(kBeginReserved) != std::string::npos;
        if (found) {
            userPartFile_->Seek(0);
            while (ReadLine(*userPartFile_, line) && line.find(kBeginReserved) == std::string::npos) {
                ConvertEOL(line, format_);
                Emit(line);
            }
        }
    }
    Emit(std::string(kBeginReserved) + GetEOL(format_));
}

void projectMakefile::WriteUserTail() {
    Emit(std::string(kEndReserved) + GetEOL(format_));
    if (!project_->ForeignRules().empty())
        Emit(project_->ForeignRules());
    if (!userPartFile_)
        return;
    std::string line;
    bool found = false;
    while (!found && ReadLine(*userPartFile_, line))
        found = line.find(kEndReserved) != std::string::npos;
    if (!found)
        return;
    // The rules of a new import take the place of those an earlier import of the project left: its
    // heading and the rule and recipe lines under it, up to the first other line.
    const bool replacing = !project_->ForeignRules().empty();
    bool earlierImport = false;
    while (ReadLine(*userPartFile_, line)) {
        if (replacing && line.starts_with(kImportedRulesHeading)) {
            earlierImport = true;
            continue;
        }
        if (earlierImport && (line[0] == '\t' || line.find(" :") != std::string::npos))
            continue;
        earlierImport = false;
        ConvertEOL(line, format_);
        Emit(line);
    }
}

void projectMakefile::WriteGoalRule() {
    std::string line = "all: $(FIRST_ITEM)";
    for (projectElement *c = project_->Root() ? project_->Root()->FirstChild() : nullptr; c; c = c->Next()) {
        if (c->GetObjectType() == kReferenceObject) {
            if (const kit::Path *path = c->GetPath())
                line += " " + RuleName(RuleForm("T" + path->LastElement(), false), false);
        } else if (c->GetBuildActionTag()) {
            line += " " + GoalName(c);
        }
    }
    line += " $(LAST_ITEM)";
    Emit(line + GetEOL(format_));
}

void projectMakefile::WriteChildRules(projectElement *parent) {
    for (projectElement *c = parent->FirstChild(); c; c = c->Next()) {
        if (c->GetObjectType() == kReferenceObject) {
            WriteReferenceRule(c);
        } else if (!c->IsContainer() && c->GetBuildActionTag()) {
            WriteElementRule(c);
            WriteChildRules(c);
        }
    }
}

void projectMakefile::WriteElementRule(projectElement *element) {
    const char *eol = GetEOL(format_);
    std::string tag = TagText(element);
    std::optional<kit::Path> target = element->GetTargetPath();
    std::string targetText = target ? PathText(*target) : RuleForm(tag, false);
    std::string tagText = RuleForm(tag, true);
    // A source in two modules makes the same object in both: its commands are written once (make
    // would take a second recipe as overriding the first). The rule line stays under each module,
    // where the reader looks for the module's sources.
    const auto [written, first] = writtenTargets_.emplace(targetText, tagText);
    const bool again = !first;
    // Two elements whose rules would write one file build neither right.
    if (again && written->second != tagText)
        throw refusedOptionText{project::SharedOutputReason(targetText, written->second, tagText)};
    std::string line = RuleName(targetText, true) + " : ";
    if (tagText != targetText)
        line += RuleName(tagText, false) + " ";
    if (std::optional<PathList> dependencies = element->GetMakefileDependencies()) {
        for (size_t i = 0; i < dependencies->size(); ++i)
            line += (i ? " " : "") + RuleName(PathText((*dependencies)[i]), false);
    }
    Emit(line + eol);
    toolset *ts = project_->GetToolset();
    // Option text that ends a tool's command where the shell reads it is refused as the own build
    // refuses it: the recipe would run the tool without its source and output.
    if (ts && element->GetBuildActionTag())
        for (kit::Name tool : ts->GetToolTagList(element->GetBuildActionTag()))
            if (optionSet *set = ts->GetOptionSet(tool))
                if (std::string reason =
                        CommandCuttingReason(tool.Text(), set->GetOptionString(element->GetOptionTag(), 0));
                    !reason.empty())
                    throw refusedOptionText{std::move(reason)};
    std::vector<CommandLines> commands;
    if (ts && !again &&
        ts->GetActionMakefileCommandLines(project_, element, element->GetBuildActionTag(), &commands, 0) == 0) {
        // The folder the target goes into is made first, so that a tree holding only the sources
        // builds under make as it does from the project manager.
        if (const size_t slash = targetText.rfind('/'); format_ == kFormatSun && slash != std::string::npos &&
                                                          slash > 0 && !commands.empty()) {
            // a folder named with a leading '-' given from the current one, as no option
            const std::string folder = (targetText[0] == '-' ? "./" : "") + targetText.substr(0, slash);
            Emit("\t@mkdir -p " + QuoteRecipeWord(folder, KnownReferenceLength(folder), format_) + eol);
        }
        for (const CommandLines &texts : commands) {
            std::string command = "\t";
            for (const std::string &t : texts) {
                // a tab in a word (between quotes) is make's and the shell's as it is
                CheckWritable(t, true);
                command += t + " ";
            }
            Emit(ConvertRecipeSeparators(command, format_) + eol);
        }
    }
}

std::vector<std::string> projectMakefile::BuildSubMakeCommands(const std::optional<std::string> &directory,
                                                               const std::string &makefile,
                                                               const project &referenced) const {
    // The directories and the makefile's name are words of the shell's command lines.
    auto word = [&](std::string text) {
        CheckWritable(text);
        return QuoteRecipeWord(project_->ConvertNameSeparators(text, format_), 0, format_);
    };
    if (format_ == kFormatSun) {
        if (directory)
            return {"\t@cd " + word(*directory) + " && $(MAKE) -f " + word(makefile)};
        return {"\t$(MAKE) -f " + word(makefile)};
    }
    if (format_ == kFormatPc) {
        if (!directory)
            return {"\t@$(MAKE) -f " + word(makefile)};
        std::string back = referenced.NormalizePathType(
            project_->GetDirectory() ? project_->GetDirectory()->ToString() : "", -1);
        return {"\t@cd " + word(*directory), "\t@$(MAKE) -f " + word(makefile), "\t@cd " + word(back)};
    }
    return {};
}

void projectMakefile::WriteReferenceRule(projectElement *element) {
    const char *eol = GetEOL(format_);
    projectReference *reference = projectReference::CastDown(element);
    project *r = reference ? reference->GetProject() : nullptr;
    const kit::Path *path = element->GetPath();
    std::string makefile = path ? path->LastElement() : std::string();
    Emit(RuleName(RuleForm("T" + makefile, false), true) + " : " + eol);
    if (!r || !r->GetDirectory())
        return;
    std::optional<std::string> directory;
    const kit::Path mine = project_->GetDirectory() ? project_->GetAbsolutePath(*project_->GetDirectory())
                                                    : kit::CurrentDirectory();
    const kit::Path theirs = r->GetAbsolutePath(*r->GetDirectory());
    if (theirs.Canonical().ToString() != mine.Canonical().ToString()) {
        std::optional<kit::Path> relative;
        kit::Path d = project_->MakeRelativePath(theirs, relative) && relative ? *relative : theirs;
        directory = project::GetMakefilePathString(d);
        // A directory holding a blank is quoted as a word of the command line, not in its text.
        if (directory->size() >= 2 && directory->front() == '"' && directory->back() == '"' &&
            directory->find(' ') != std::string::npos)
            directory = directory->substr(1, directory->size() - 2);
    }
    for (std::string command : BuildSubMakeCommands(directory, makefile, *r))
        Emit(command + eol);
}

} // namespace pwb

// Writing the options folder.
#include "projectmanager/model/optfolder.h"

#include "platform/kit/exceptions.h"
#include "platform/kit/file.h"
#include "projectmanager/model/action.h"
#include "projectmanager/model/makefile.h"
#include "projectmanager/model/optset.h"
#include "projectmanager/model/project.h"
#include "projectmanager/model/shell.h"
#include "projectmanager/model/strutil.h"
#include "projectmanager/model/toolset.h"
#include "projectmanager/model/userfiles.h"
#include "support/base/replacefile.h"

#include <cstring>

namespace pwb {

// Puts quotes after the dot when the extension holds a blank, since extension lists in the options
// folder are separated by blanks: ".my ext" becomes ."my ext" and stays one item. Text without a
// blank, or not starting with a dot, is returned unchanged.
std::string QuoteFilenameExtension(const std::string &extension) {
    if (extension.find(' ') == std::string::npos || extension.empty() || extension[0] != '.')
        return extension;
    return ".\"" + extension.substr(1) + "\"";
}

// The inverse of QuoteFilenameExtension: ."my ext" gives .my ext again. Without a closing quote
// the rest of the text is taken, and whatever follows a closing quote is dropped. Text that does
// not start with a dot and a quote passes through as it is.
std::string UnquoteFilenameExtension(const std::string &text) {
    if (text.size() < 2 || text[0] != '.' || text[1] != '"')
        return text;
    size_t close = text.find('"', 2);
    return "." + text.substr(2, close == std::string::npos ? std::string::npos : close - 2);
}

// The project must not be null, as its internal format is read here. A null toolset is accepted at
// this point and leaves the tag empty, but GetToolTagList, ConvertElementTag and Contents all
// dereference it.
optionsFolder::optionsFolder(project *p, toolset *ts, const kit::ResDict *resources)
    : project_(p), toolset_(ts), toolsetTag_(ts ? ts->Tag() : kit::Name()), resources_(resources),
      readFormat_(p->InternalFormat()) {}

const char *optionsFolder::HeaderText() {
    return "# Options folder of the qp44 project manager: written on every save.\n";
}

// The order is that of the actions, then of the tools within an action. Repeats are kept, so a
// tool listed under two actions comes twice.
std::vector<kit::Name> optionsFolder::GetToolTagList() const {
    std::vector<kit::Name> tools;
    for (const auto &a : toolset_->Actions())
        for (kit::Name t : toolset_->GetToolTagList(a->Tag()))
            tools.push_back(t);
    return tools;
}

// Converts the path part of an element tag between its form in the project and its form in the
// file. Anything up to and including the first '@' is kept untouched: for "x@src/a.c" the prefix
// is "x@" and "src/a.c" alone is converted.
kit::Name optionsFolder::ConvertElementTag(kit::Name tag, int toFile) const {
    std::string text = tag.Text();
    size_t at = text.find('@');
    std::string prefix = at == std::string::npos ? std::string() : text.substr(0, at + 1);
    std::string rest = at == std::string::npos ? text : text.substr(at + 1);
    // Towards the file, the path takes the path type of the project's makefile and the separators
    // of its format. The other way, it is parsed in the format of the file read, which may differ
    // from the current one. Both ways go through the absolute path first, so the result does not
    // depend on how the path was spelled.
    if (toFile) {
        kit::Path path = project_->MakeAbsolutePath(rest);
        project_->NormalizePathType(path, toolset_->GetProjectMakefilePathType(project_->Tag()));
        rest = path.ToString();
        project_->ConvertNameSeparators(rest, project_->MakefileFormat());
    } else {
        kit::Path path = project_->MakeAbsolutePath(project_->PathFromString(rest, fileFormat_).ToString());
        project_->NormalizePathType(path, 2);
        rest = path.ToString();
    }
    return kit::Name(prefix + rest);
}

// Builds the whole text in memory and touches no file. It throws kit::FileSystemError when an
// option text holds a line end, so a caller must be ready to catch it.
std::string optionsFolder::Contents() const {
    project &p = *project_;
    toolset &ts = *toolset_;
    const kit::Name tag = p.Tag();
    const int format = p.MakefileFormat();
    const std::string eol = p.GetEOL(format);
    auto separators = [&](std::string text) { return p.ConvertSeparators(text, format); };
    // Option text is written as make hands it to the shell: the separators of the PC format are
    // its own (paths written for that format), the Linux format changes none of its characters.
    MacroList referenceMacros;
    if (std::optional<NamedValues> user = ts.GetProjectUserDefinedMacro(tag, 1))
        for (const auto &[name, value] : *user)
            referenceMacros.emplace_back(name, value.value_or(std::string()));
    auto optionText = [&](std::string text) {
        // make reads a line end in a macro or a command line as the end of the line: option text
        // holding one cannot be written (the save fails as a failed write does)
        if (text.find_first_of("\r\n") != std::string::npos)
            throw kit::FileSystemError(EINVAL, text);
        return projectMakefile::EscapeOptionText(format == kFormatSun ? text : separators(text), true, referenceMacros);
    };
    std::string out = HeaderText();
    // Converted while the text holds nothing but the header: the lines added later bring their own
    // line end.
    p.ConvertEOL(out, format);
    auto line = [&](const std::string &name, const std::string &value) { out += name + "= " + value + eol; };
    // A blank follows the last item too: "a" and "b" give "a b ", and no items give an empty
    // value.
    auto list = [](const std::vector<std::string> &items) {
        std::string value;
        for (const std::string &item : items)
            value += item + " ";
        return value;
    };
    auto extensions = [&](const std::optional<ExtensionList> &items) {
        std::vector<std::string> written;
        // An empty extension is written as "@", because an empty item would vanish among the
        // blanks of the list.
        if (items)
            for (const std::string &e : *items)
                written.push_back(e.empty() ? "@" : QuoteFilenameExtension(e));
        return list(written);
    };
    // Disabled records are left out of the file. The pointer is not checked here, so callers test
    // it first.
    auto paths = [&](const PathRecordList *records) {
        std::vector<std::string> written;
        for (const pathRecord &r : *records)
            if (r.enabled)
                written.push_back(separators(r.text));
        return list(written);
    };

    line("PWB_VERSION", ts.GetVersion());
    line("PWB_FORMAT", format == kFormatSun ? "SUN" : "PC");
    line("PWB_TOOLSET", toolsetTag_.Text());
    std::string environment = ts.GetProjectEnvironmentMacro(tag).value_or(std::string());
    // The toolset's own macro is defined as a reference to the PWB one, unless both have the same
    // name: a macro that refers to itself cannot be expanded by make. The build directory, command
    // and option macros below follow the same pattern.
    if (environment != "PWB_INCLUDE")
        line(environment, optionSet::CreateMacroReference("PWB_INCLUDE"));
    // The build directory is named after the project: make takes the value as that one name.
    const std::optional<kit::Path> &build = p.GetBuildDirectory();
    // Without a build directory the line is still written, with an empty value.
    std::string buildText = build ? p.NormalizePathType(build->ToString(), -1) : std::string();
    line("PWB_BUILD_DIRECTORY",
         projectMakefile::EscapeMacroValue(p.ConvertNameSeparators(buildText, format)));
    std::string buildMacro = ts.GetProjectBuildDirectoryMacro(tag).value_or(std::string());
    if (buildMacro != "PWB_BUILD_DIRECTORY")
        line(buildMacro, optionSet::CreateMacroReference("PWB_BUILD_DIRECTORY"));
    line("PWB_OPTIONS_MACROS_FILENAME_ENCODING", std::to_string(ts.GetProjectEncodedOptionsMacros(tag)));
    if (const ExtensionList *own = ts.GetProjectFilenameExtensions(tag); own && !own->empty()) {
        std::vector<std::string> written;
        for (const std::string &e : *own)
            written.push_back(e.empty() ? "@" : e);
        line("PWB_PROJECT_EXTENSIONS", list(written));
    }
    if (const PathRecordList *search = ts.GetProjectSearchPathsList(tag); search && !search->empty())
        line("PWB_SEARCH", paths(search));
    if (const PathRecordList *system = ts.GetProjectSystemDependenciesPathsList(tag);
        system && !system->empty())
        line("PWB_SYSTEM_DEPENDENCIES", paths(system));
    line("PWB_MAKEFILE_PATH_TYPE", std::to_string(ts.GetProjectMakefilePathType(tag)));
    for (const auto &a : ts.Actions()) {
        kit::Name macro = a->Extensions().Name();
        line("PWB_" + macro.Text(), extensions(ts.GetProjectExtensionsOfMacro(macro, tag)));
    }
    for (kit::Name macro : ts.GetDependenciesMacroList())
        line("PWB_" + macro.Text(), extensions(ts.GetProjectExtensionsOfMacro(macro, tag)));

    const int encoded = ts.GetProjectEncodedOptionsMacros(tag);
    for (kit::Name tool : GetToolTagList()) {
        const std::string commandMacro = optionSet::GetCommandMacroName(tool);
        line(commandMacro, ts.GetToolCommand(tool));
        if (Value own = ts.GetProjectToolCommandMacro(tag, tool); own && *own != commandMacro)
            line(*own, optionSet::CreateMacroReference(commandMacro));
        optionSet *set = ts.GetOptionSet(tool);
        // A tool without an option set gets its command lines and nothing more.
        if (!set)
            continue;
        // The empty element name stands for the project-wide options of the tool; those of single
        // elements follow in the loop.
        const std::string optionMacro = optionSet::GetOptionMacroName(tool, kit::Name(), 0);
        line(optionMacro, optionText(set->GetRelativeOptionString(tag, nullptr, 0)));
        if (Value own = ts.GetProjectToolOptionMacro(tag, tool); own && *own != optionMacro)
            line(*own, optionSet::CreateMacroReference(optionMacro));
        for (int i = 0; i < set->GetTableCount(); ++i) {
            kit::Name element = set->TagAt(i);
            // The project's own entry was written just above. An entry whose element is no longer
            // found in the project is skipped, so its options disappear from the file with this
            // save.
            if (!element || element == tag || !p.FindElement(element))
                continue;
            kit::Name name =
                ConvertElementTag(optionSet::MayBeRemoveProjectTagFromElementTag(element, tag), 1);
            // With encoded macro names, a plain line ahead of the macro tells a reader which tool
            // and element it belongs to.
            if (encoded)
                out += "#Options for " + tool.Text() + " " + element.Text() + eol;
            // The leading '#' makes this a comment to make, so an element's options are stored
            // here without defining a macro.
            line("#" + optionSet::GetOptionMacroName(tool, name, encoded),
                 optionText(set->GetRelativeOptionString(element, nullptr, 0)));
        }
    }

    std::vector<std::string> modified;
    for (kit::Name m : p.GetModifiedOptionTags()) {
        std::string text =
            ConvertElementTag(optionSet::MayBeRemoveProjectTagFromElementTag(m, tag), 1).Text();
        // Each name escaped as the makefile's values are: make takes it as the one name it is and
        // expands nothing it holds (a makefile that exports every variable expands them all).
        modified.push_back(projectMakefile::EscapeMacroValue(text));
    }
    if (!modified.empty())
        line("PWB_MODIFIED_LIST", list(modified));
    std::optional<NamedValues> macros = ts.GetProjectUserDefinedMacro(tag, 0);
    std::vector<std::string> names;
    if (macros)
        for (const auto &[name, value] : *macros)
            names.push_back(name);
    // Written even when empty, unlike the modified list. The names come ahead of the definitions,
    // which otherwise look like any other macro line.
    line("PWB_USER_DEFINED_MACRO_LIST", list(names));
    if (macros)
        for (const auto &[name, value] : *macros)
            line(name, separators(value.value_or(std::string())));
    std::string imported = ts.GetProjectImportedMacroFile(tag).value_or(std::string());
    // A name holding '$' or '%' may contain a macro reference, so it is not treated as a path:
    // "$(DIR)/my.mk" is written exactly as given.
    if (imported.find_first_of("$%") == std::string::npos)
        imported = separators(p.NormalizePathType(imported, -1));
    line("PWB_IMPORTED_MACRO_FILE", imported);
    return out;
}

// Returns 1 when the folder was written and 0 otherwise. A project with no options folder gives 0
// without any failure being reported.
int optionsFolder::Save() {
    if (!project_->GetOptionsFolder())
        return 0;
    return Write(*project_->GetOptionsFolder());
}

int optionsFolder::Write(const kit::Path &path) {
    // A relative path is resolved against the project directory; if the project has none, it is
    // used as given.
    kit::Path target = path;
    if (!path.IsAbsolute() && project_->GetDirectory())
        target = path.Resolve(project_->GetAbsolutePath(*project_->GetDirectory()));
    std::string contents;
    try {
        // Done before the file is opened, so option text that cannot be written leaves the old
        // folder as it was.
        contents = Contents();
    } catch (const kit::FileSystemError &error) {
        ReportWriteFailure(path.ToString(), std::strerror(error.Error()));
        return 0;
    }
    // Another program (another window on the project) saved the folder since the project read it.
    const std::string asNoted = project_->GetAbsolutePath(path).ToString();
    if (project_->RefusesOverwrite(asNoted))
        return 0;
    // Written beside the old folder, which it replaces only once complete.
    ReplacingFile file(target.ToString());
    // The order of the tests matters: Commit is reached only after all bytes were accepted, so a
    // short write never replaces the old folder.
    if (!file.IsOpen() || contents.empty() ||
        std::fwrite(contents.data(), 1, contents.size(), file.file()) != contents.size() || !file.Commit()) {
        ReportWriteFailure(path.ToString(), std::strerror(errno));
        return 0;
    }
    // Noted after the commit, so that the file just written is the state later saves are compared
    // with. The state change is posted last and not at all on failure.
    project_->NoteFileOnDisk(asNoted);
    GetShell().PostStateChange(6, kit::Name(), kit::Name(), project_->Tag());
    return 1;
}

} // namespace pwb

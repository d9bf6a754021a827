// Reading the options folder back into the toolset's per-project settings, the option sets and the
// project's macro table.
#include "platform/kit/exceptions.h"
#include "projectmanager/model/makefile.h"
#include "projectmanager/model/optfolder.h"
#include "projectmanager/model/optparse.h"
#include "projectmanager/model/optset.h"
#include "projectmanager/model/project.h"
#include "projectmanager/model/projelem.h"
#include "projectmanager/model/shell.h"
#include "projectmanager/model/strutil.h"
#include "projectmanager/model/toolset.h"
#include "projectmanager/model/userfiles.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>

namespace pwb {

namespace {

// Loads a project's options folder in two passes over one file, then turns what it reads into
// toolset, project and option set state. Load opens the file, lets ScanHeader settle version,
// toolset and format with the user, rewinds, and has Read take the lines one by one. The mode
// number picks which lines take effect. Read depends on line order: macro name lists, the version
// and a tool's project-wide line must come before the lines that rely on them. Separately, option
// strings printed by make can be imported for an element, and project-wide values derived from the
// elements' tables.
constexpr std::string_view kWordDelimiters = " \n\r";

// The first word at or after position start of the line (words end at blanks and line ends).
std::optional<std::string> WordFrom(const std::string &line, size_t start) {
    // A header line may stop right after its '='. "PWB_VERSION=" has 12 characters and HeaderWord
    // asks from 13, so there is no word rather than an empty one.
    if (start > line.size())
        return std::nullopt;
    // A tab is not among the delimiters, so it stays part of the word.
    size_t b = line.find_first_not_of(kWordDelimiters, start);
    if (b == std::string::npos)
        return std::nullopt;
    size_t e = line.find_first_of(kWordDelimiters, b);
    // A word that runs to the end of the line has no delimiter after it; npos then takes the rest
    // of the line.
    return line.substr(b, e == std::string::npos ? std::string::npos : e - b);
}

// The word of a header line: it begins two characters after the end of the key (after "= ").
std::optional<std::string> HeaderWord(const std::string &line, size_t keyAt, std::string_view key) {
    // For "PWB_VERSION= 1.2" with the key at 0, the word is looked for from 0 + 11 + 2 = 13, just
    // past the '=' and the blank.
    return WordFrom(line, keyAt + key.size() + 2);
}

std::vector<std::string> SplitWords(const std::string &value) {
    std::vector<std::string> words;
    quotedTokenizer tokens(value);
    // The tokenizer hands out views; each word is copied into a string of its own, so callers may
    // move the words out or change them.
    while (std::optional<std::string_view> w = tokens.Next(" "))
        words.emplace_back(*w);
    return words;
}

ExtensionList ReadExtensions(const std::string &value) {
    ExtensionList list;
    // A lone "@" in the file stands for the empty extension, which could not be written as a word
    // of a blank-separated list. Other words are unquoted.
    for (std::string &w : SplitWords(value))
        list.push_back(w == "@" ? std::string() : UnquoteFilenameExtension(w));
    return list;
}

// True wherever the text stands in the name, not just at its start, so the branches in Read that
// use it also take longer names containing the key.
bool Holds(const std::string &name, std::string_view text) { return name.find(text) != std::string::npos; }

} // namespace

// Falls back to the tag's own text when there are no resources, no "toolset" dictionary or no
// entry for the tag, so messages have something to show in each case.
std::string optionsFolder::DisplayName(kit::Name tag) const {
    if (resources_)
        if (const kit::ResDict *names = resources_->FindDict("toolset"))
            if (const std::string *text = names->FindString(tag.Text()))
                return *text;
    return tag.Text();
}

// Returns 0 to go on, 1 to give up (the user declined, or no toolset line was found) and 3 when
// the file's toolset can be converted and the user agreed. An accepted toolset that can't be
// converted is passed back through toolsetChanged with 0, as the file is still to be read.
int optionsFolder::ScanHeader(kit::File &file, int mode, bool &toolsetChanged) {
    Shell &shell = GetShell();
    const std::string pathText = path_->ToString();
    bool toolsetSeen = false;
    std::string line;
    while (file.ReadLine(line)) {
        // Commented lines are skipped here, even "#PWB_" ones, which Read does take.
        if (!line.empty() && line[0] == '#')
            continue;
        if (size_t at = line.find("PWB_VERSION"); at != std::string::npos) {
            if (std::optional<std::string> word = HeaderWord(line, at, "PWB_VERSION")) {
                // Load compares this version with 1050 after the scan, and Read uses it to decode
                // macro names.
                version_ = toolset::VersionNumber(*word);
                continue;
            }
        }
        if (size_t at = line.find("PWB_TOOLSET"); at != std::string::npos) {
            toolsetSeen = true;
            std::optional<std::string> word = HeaderWord(line, at, "PWB_TOOLSET");
            if (word && kit::Name(*word) != toolsetTag_) {
                kit::Name other(*word);
                // In mode 1 conversion is not offered, so a different toolset leads to question 26
                // there and result 3 can't occur. Other modes ask 52 or 45, depending on whether
                // conversion is possible.
                bool convertible = mode != 1 && toolset_->IsConversion(other);
                int question = mode == 1 ? 26 : convertible ? 52 : 45;
                // An answer of 0 is a refusal and ends the load before anything of the file has
                // been applied to the project.
                if (shell.Display(4, question, {pathText, DisplayName(other)}) == 0)
                    return 1;
                if (convertible)
                    return 3;
                toolsetChanged = true;
            }
            continue;
        }
        if (size_t at = line.find("PWB_FORMAT"); at != std::string::npos) {
            if (std::optional<std::string> word = HeaderWord(line, at, "PWB_FORMAT")) {
                // Any word but "SUN" counts as the PC format. A differing format only raises a
                // question; agreeing changes nothing here, and Read sets fileFormat_ from the same
                // line later.
                int format = *word == "SUN" ? kFormatSun : kFormatPc;
                if (format != project_->MakefileFormat() && shell.Display(4, 119, {}) == 0)
                    return 1;
            }
        }
    }
    // A file without a toolset line is not accepted as an options folder, whatever else it holds.
    if (!toolsetSeen) {
        shell.Display(1, 27, {pathText});
        return 1;
    }
    return 0;
}

// Returns 0 when read, 1 on refusal or failure, 2 when read under a toolset other than the file's,
// 3 when a conversion was agreed and nothing has been read yet, and 4 when a version 1050 file was
// read. Results 2 and 4 also flag the folder as changed. Unplaced names don't alter the result;
// they only bring up a message.
int optionsFolder::Load(const kit::Path &path, int mode, int quiet) {
    Shell &shell = GetShell();
    path_ = path;
    const std::string pathText = path.ToString();
    const kit::Path directory = path.Parent();
    const std::string name = path.LastElement();
    if (!IsInDirectory(&directory, &name)) {
        shell.Display(1, 43, {pathText});
        return 1;
    }
    std::unique_ptr<kit::File> file;
    try {
        file = OpenUserFileLines(path);
    } catch (const kit::FileSystemError &error) {
        // The general message 14 is shown only if the refusal has not been reported already, so
        // the user sees one message per failure.
        if (!ReportRefusedFile(error))
            shell.Display(1, 14, {pathText});
        return 1;
    }
    bool toolsetChanged = false;
    // Mode 3 skips the header questions, so results 2, 3 and 4 don't arise in it.
    if (mode != 3)
        if (int refused = ScanHeader(*file, mode, toolsetChanged))
            return refused;
    // ScanHeader has read to the end of the file; without the rewind Read would find no lines.
    file->Seek(0);
    // Taken before Read, which assigns version_ again from the file's lines.
    const bool old = mode != 3 && version_ == 1050;
    int unplaced = Read(*file, mode);
    file.reset();
    if (unplaced && mode != 2 && !quiet)
        shell.Display(1, 30, {unplaced_, pathText});
    // Tested before the version, so an old file with a foreign toolset gives 2 and message 96 is
    // not shown.
    if (toolsetChanged) {
        project_->optionsFolderChanged = 1;
        shell.PostStateChange(kOptionsChanged, kit::Name(), kit::Name(), project_->Tag());
        return 2;
    }
    if (old) {
        if (mode == 1)
            shell.Display(1, 96, {pathText});
        project_->optionsFolderChanged = 1;
        shell.PostStateChange(kOptionsChanged, kit::Name(), kit::Name(), project_->Tag());
        return 4;
    }
    return 0;
}

kit::Name optionsFolder::ElementOptionTag(const std::string &name) const {
    std::string text = ConvertElementTag(kit::Name(name), 0).Text();
    std::string full = project_->Tag().Text() + "@";
    if (text.compare(0, full.size(), full) != 0)
        text = full + text;
    const kit::Name exact(text);
    if (project_->FindElement(exact))
        return exact;
    // Folders of earlier versions name elements lower-cased: such a name stands for the one element
    // whose name it is but for case. Names that differ only in case name their elements exactly.
    std::string lower = text;
    MakeLowerCase(lower);
    kit::Name found;
    std::vector<const projectElement *> stack;
    if (const projectElement *root = project_->Root())
        stack.push_back(root);
    // Walks the whole tree with an explicit stack instead of recursion. The order of visits
    // doesn't matter, since a second, different match ends the search.
    while (!stack.empty()) {
        const projectElement *e = stack.back();
        stack.pop_back();
        if (kit::Name tag = e->GetOptionTag()) {
            std::string other = tag.Text();
            MakeLowerCase(other);
            if (other == lower) {
                if (found && found != tag)
                    return exact;
                found = tag;
            }
        }
        for (const projectElement *c = e->FirstChild(); c; c = c->Next())
            stack.push_back(c);
    }
    return found ? found : exact;
}

// Returns 1 if some name could not be placed, else 0; the names gather in unplaced_. Mode 2 takes
// project settings and user macros but no tool options; mode 3 takes paths, timestamps and tool
// options but leaves extensions, build directory and user macros alone; mode 1 takes nearly
// everything except the timestamps.
int optionsFolder::Read(kit::File &file, int mode) {
    Shell &shell = GetShell();
    toolset &ts = *toolset_;
    const kit::Name tag = project_->Tag();
    const std::vector<kit::Name> tools = GetToolTagList();
    std::vector<std::string> macroNames;
    Value importedFile;
    // The tool whose project-wide line was read last. Element lines go into this set, so a tool's
    // project-wide line must precede them. The copy holds the set as it was before the file's
    // values went in.
    struct OpenTool {
        kit::Name tag;
        optionSet *set = nullptr;
        std::unique_ptr<optionSet> copy;
    } open;
    bool encodingSeen = false, conflictReported = false;
    int result = 0;
    auto unplaced = [&](const std::string &name) {
        result = 1;
        unplaced_ += " " + name;
    };
    // However many extension lists clash, the message and the state change go out once per read.
    auto reportConflict = [&](int conflict) {
        if (conflict && !conflictReported) {
            shell.Display(3, 126, {});
            shell.PostStateChange(kOptionsChanged, kit::Name(), kit::Name(), tag);
            conflictReported = true;
        }
    };
    // Compares the old copy with the newly filled set to stamp changed elements. Dropping the copy
    // makes a second call harmless, so it can run before each new tool and again at the end.
    auto closeTool = [&] {
        if (open.copy && mode == 1)
            MarkChangedElements(*open.copy, *open.set, open.tag);
        open.copy.reset();
    };
    auto paths = [&](const std::string &value) {
        PathRecordList list;
        for (std::string &w : SplitWords(value))
            list.push_back({project_->ConvertSeparators(w, readFormat_), 1});
        return list;
    };
    // Knows only the names listed so far; a macro defined above its PWB_USER_DEFINED_MACRO_LIST
    // line is not recognised as the user's.
    auto isMacroName = [&](const std::string &name) {
        return std::find(macroNames.begin(), macroNames.end(), name) != macroNames.end();
    };

    std::string line;
    while (file.ReadLine(line)) {
        if (!line.empty() && line[0] == '#') {
            if (!Holds(line, "#PWB_"))
                continue;
            // "#PWB_SEARCH= /a" is read as "PWB_SEARCH= /a": a comment to make, but a setting
            // here.
            line.erase(0, 1);
        }
        size_t nameStart = line.find_first_not_of('=');
        if (nameStart == std::string::npos)
            continue;
        size_t equals = line.find('=', nameStart);
        if (equals == std::string::npos)
            continue;
        const std::string name = line.substr(nameStart, equals - nameStart);
        // The value starts after the '=' and one blank: in "CC= x" the '=' is at 2 and the value
        // at 4. The length check keeps substr within the line for "CC=", whose value is empty.
        std::string value = equals + 2 <= line.size() ? line.substr(equals + 2) : std::string();
        // Both forms are kept: lists, numbers and encoded names need the text as written, while
        // macros and file names take the converted separators.
        std::string withSeparators = value;
        project_->ConvertSeparators(withSeparators, readFormat_);

        if (name == "PWB_VERSION") {
            version_ = toolset::VersionNumber(value);
        } else if (name == "PWB_FORMAT") {
            fileFormat_ = projectMakefile::ParseFormatName(value);
        } else if (name == "PWB_TOOLSET") {
        } else if (name == "PWB_BUILD_DIRECTORY") {
            if (mode == 1 || mode == 2) {
                // The name as make takes it (earlier versions wrote it unquoted), then its separators.
                const std::string directory = projectMakefile::UnescapeName(value);
                if (directory.empty()) {
                    ts.SetProjectBuildDirectory(tag, std::string(), 0);
                } else {
                    kit::Path build = project_->PathFromString(directory, fileFormat_);
                    project_->SetBuildDirectory(&build);
                }
            }
        } else if (Holds(name, "PWB_OPTIONS_MACROS_FILENAME_ENCODING")) {
            if (mode == 1 || mode == 2) {
                ts.SetProjectEncodedOptionsMacros(std::atoi(value.c_str()), tag, 0);
                encodingSeen = true;
            }
        } else if (Holds(name, "PWB_PROJECT_EXTENSIONS")) {
            if (mode == 1 || mode == 2) {
                ExtensionList list = ReadExtensions(value);
                // The extensions are checked for conflicts before the next line moves the list
                // away.
                reportConflict(project_->AddProjectFileExtensions(list));
                ts.SetProjectFilenameExtensions(tag, std::move(list), 0);
            }
        } else if (name == "PWB_SEARCH") {
            if (mode == 1 || mode == 3) {
                PathRecordList list = paths(value);
                shell.Display(1, 107, {});
                ts.SetProjectSearchPathsList(std::move(list), tag, 0);
                ts.ApplyProjectSearchPaths(tag);
            }
        } else if (name == "PWB_SYSTEM_DEPENDENCIES") {
            if (mode == 1 || mode == 3)
                ts.SetProjectSystemDependenciesPathsList(paths(value), tag, 0);
        } else if (Holds(name, "_FILENAME_EXTENSIONS")) {
            if (mode == 1 || mode == 2) {
                // Version 1050 files use the macro's name as it stands; later ones carry a
                // four-character prefix, so "PWB_C_FILENAME_EXTENSIONS" gives
                // "C_FILENAME_EXTENSIONS".
                kit::Name macro(version_ == 1050 ? name : name.size() > 4 ? name.substr(4) : std::string());
                ExtensionList list = ReadExtensions(value);
                reportConflict(project_->CollectActionExtensions(macro, list));
                ts.SetProjectExtensionsOfMacro(macro, tag, std::move(list), 0);
            }
        } else if (std::any_of(tools.begin(), tools.end(),
                               [&](kit::Name t) { return name == optionSet::GetCommandMacroName(t); })) {
            // Tool commands come from the plug-in, not from the file.
        } else if (Holds(name, "PWB_USER_DEFINED_MACRO_LIST")) {
            // Collected in every mode, since later lines are sorted by whether their name is in
            // this list.
            for (std::string &w : SplitWords(value))
                macroNames.push_back(std::move(w));
        } else if (Holds(name, "PWB_IMPORTED_MACRO_FILE")) {
            if (!withSeparators.empty())
                importedFile = withSeparators;
        } else if (Holds(name, "PWB_MAKEFILE_PATH_TYPE")) {
            if (mode == 1 || mode == 3)
                ts.SetProjectMakefilePathType(std::atoi(value.c_str()), tag, 0);
        } else if (Holds(name, "PWB_MODIFIED_LIST")) {
            if (mode == 3) {
                // Listed elements get the folder file's modification time, or the present time
                // when there is no path.
                kit::Date stamp = path_ ? path_->ModifiedTime() : kit::Date::Now();
                // Escaped names, or between double quotes as earlier versions wrote a name with a blank.
                for (const std::string &w : projectMakefile::SplitRuleWords(value))
                    project_->SetElementTimestamp(ElementOptionTag(projectMakefile::DecodeWord(w)), stamp,
                                                  kit::Name());
            }
        } else if (mode == 2) {
            if (isMacroName(name))
                ts.SetProjectUserMacro(tag, name, withSeparators);
        } else {
            // Option names can't be decoded without knowing their encoding, so a file that has not
            // stated it by its first option line is taken to use 1.
            if (mode == 1 && !encodingSeen)
                ts.SetProjectEncodedOptionsMacros(1, tag, 0);
            kit::Name elementName;
            // An empty elementName afterwards means the line holds the tool's options for the
            // whole project.
            kit::Name toolTag = optionSet::DecodeOptionMacroName(name, &elementName, version_,
                                                                 ts.GetProjectEncodedOptionsMacros(tag));
            kit::Name fullTag;
            if (elementName) {
                fullTag = ElementOptionTag(elementName.Text());
                if (!project_->FindElement(fullTag)) {
                    unplaced(name);
                    continue;
                }
            }
            if (toolTag && std::find(tools.begin(), tools.end(), toolTag) != tools.end()) {
                kit::Name fill = fullTag;
                if (!elementName) {
                    closeTool();
                    open.tag = toolTag;
                    open.set = ts.GetOptionSet(toolTag);
                    if (open.set) {
                        // Copied before the element tables go, as the comparison in closeTool
                        // needs the old values. Removing the tables keeps elements the file no
                        // longer lists from holding on to old options.
                        open.copy = std::make_unique<optionSet>(*open.set);
                        open.set->RemoveElementTables(tag);
                    }
                    fill = tag;
                }
                // There is no set when the toolset has none for the tool, or when an element's
                // line comes before any project-wide line.
                if (!open.set) {
                    unplaced(name);
                    continue;
                }
                // Option text as make reads it back; the Linux format changed none of its characters.
                optionStringParser parser(*open.set, 0);
                const std::string text =
                    projectMakefile::UnescapeOptionText(fileFormat_ == kFormatSun ? value : withSeparators);
                // If the text begins with the tool's project-wide macro, Parse starts from the
                // table stored for the project and applies the remaining words to it. That table
                // must therefore be in place before an element's line is parsed.
                ValueArray values = parser.Parse(text, fill, version_);
                if (!elementName) {
                    open.set->SetValueTable(fill, std::move(values), 0, 0);
                    continue;
                }
                // An element's line keeps its table, and its place among the others, even when its
                // options are all the project's: the file its tool writes, which no option text
                // holds, is set on it once the makefile is read, and a table made only then would
                // write the line at the end of the tool's lines.
                open.set->SetImportedValueTable(fill, std::move(values));
                valueTable *own = open.set->FindOwnTable(fill);
                // Overrides are worked out against the project's table, so this is left out when
                // either table is missing.
                if (const valueTable *project = open.set->FindOwnTable(tag); own && project)
                    open.set->UpdateOverrides(*own, *project);
                continue;
            }
            auto references = [&](const std::string &macro) {
                return Holds(value, optionSet::CreateMacroReference(macro));
            };
            // In mode 3 a user macro is recognised but not set, which keeps it from being reported
            // as unplaced.
            if (isMacroName(name)) {
                if (mode == 1)
                    ts.SetProjectUserMacro(tag, name, withSeparators);
            } else if (references("PWB_BUILD_DIRECTORY")) {
                ts.AddProjectBuildDirectoryMacro(tag, name);
            } else if (references("PWB_INCLUDE")) {
                ts.AddProjectEnvironmentMacro(tag, name);
            } else {
                bool matched = false;
                for (kit::Name t : tools) {
                    // The first tool in list order that the value refers to gets the macro, and
                    // its option macro is tried before its command macro. A value referring to
                    // several tools is recorded for one of them.
                    if (references(optionSet::GetOptionMacroName(t, kit::Name(), 0))) {
                        ts.AddProjectToolOptionMacro(tag, t, name);
                        matched = true;
                    } else if (references(optionSet::GetCommandMacroName(t))) {
                        ts.AddProjectToolCommandMacro(tag, t, name);
                        matched = true;
                    }
                    if (matched)
                        break;
                }
                if (!matched)
                    unplaced(name);
            }
        }
    }

    // Mode 2 doesn't reach the option lines where mode 1 sets this default, so it is set here.
    if (mode == 2 && !encodingSeen)
        ts.SetProjectEncodedOptionsMacros(1, tag, 0);
    if (mode != 3 && importedFile) {
        NamedValues macros;
        std::optional<NamedValues> known = ts.GetProjectUserDefinedMacro(tag, 0);
        // The macros and the file's name are stored together and only on result 0; a failed read
        // leaves the project's earlier imported macros as they were.
        if (toolset::ReadImportedMacroFile(*importedFile, project_, &macros, known ? &*known : nullptr,
                                           nullptr) == 0) {
            ts.SetProjectImportedMacros(tag, std::move(macros));
            ts.SetProjectImportedMacroFile(tag, importedFile);
        }
    }
    // The last tool has no following tool line to close it; without this call its changed elements
    // would not be stamped.
    closeTool();
    return result;
}

void optionsFolder::DeriveProjectOptions(kit::Name projectTag) {
    // The files the project's sources build (their objects): a value that names one (a program's
    // libraries with its objects among them, where the libraries stand before them) is its
    // element's own; through the project it would hand every other program that object.
    std::set<std::string> objects;
    auto absolute = [&](const kit::Path &path) {
        // Paths are compared as absolute text with dots resolved, so "/w/src/../a.o" and "/w/a.o"
        // are the same object. This works on the text alone: the file need not exist and links are
        // not followed.
        return std::filesystem::path(project_->GetAbsolutePath(path).ToString()).lexically_normal().string();
    };
    // A std::function, as the lambda has to call itself. Containers and module objects add no
    // target of their own, but their children are still visited.
    std::function<void(projectElement *)> walk = [&](projectElement *e) {
        for (projectElement *c = e->FirstChild(); c; c = c->Next()) {
            if (!c->IsContainer() && c->GetObjectType() != kModuleObject)
                if (std::optional<kit::Path> target = c->GetTargetPath())
                    objects.insert(absolute(*target));
            walk(c);
        }
    };
    if (project_->Root())
        walk(project_->Root());
    // One matching word is enough: "-lm main.o" is held back from the project if main.o is a
    // target in the set. Splitting as the shell does keeps a quoted name with a blank in one
    // piece.
    auto namesObject = [&](const Value &value) {
        if (!value || objects.empty())
            return false;
        for (const shellWord &w : SplitShellWords(*value))
            if (!w.value.empty() && objects.count(absolute(kit::Path(w.value))))
                return true;
        return false;
    };
    for (kit::Name t : GetToolTagList())
        if (optionSet *set = toolset_->GetOptionSet(t))
            set->DeriveProjectValues(projectTag, namesObject);
}

void optionsFolder::ImportOptionString(kit::Name toolTag, kit::Name tag, const std::string &optionString) {
    optionSet *set = toolset_->GetOptionSet(toolTag);
    if (!set)
        return;
    // The import flag makes the parser ask the set's import matchers too, and keeps it from
    // starting with a project's inherited values, so the null tag passed below is enough.
    optionStringParser parser(*set, 1);
    ValueArray values = parser.Parse(optionString, kit::Name(), version_);
    // The option string is shell text that make printed, its references expanded already. Option
    // values are make text (the folder's macros and the makefile's command lines hand them to make):
    // every '$' is doubled so that make gives the shell what the trace shows. A value never written
    // into the option text (the object file a compiler line names) is a file name, kept as it is.
    for (int i = 0; i < set->Count() && static_cast<size_t>(i) < values.size(); ++i) {
        Value &value = values[static_cast<size_t>(i)];
        // A null value means the option did not occur in the string and stays null.
        if (!value || (set->Description(i).Options() & kOptNeverWritten))
            continue;
        // For example, "-DX=$Y" is stored as "-DX=$$Y", which make turns back into "-DX=$Y" for
        // the shell.
        value = DoubleDollarSigns(*value);
    }
    set->SetImportedValueTable(tag, std::move(values));
}

void optionsFolder::MarkChangedElements(optionSet &copy, optionSet &set, kit::Name toolTag) {
    kit::Name action = toolset_->GetActionTag(toolTag);
    // Taken once, so elements changed by the same load carry the same time.
    const kit::Date now = kit::Date::Now();
    for (kit::Name changed : copy.ChangedTags(set))
        project_->SetElementTimestamp(changed, now, action);
}

} // namespace pwb

// The active toolset: its actions and tools, filename extensions, toolset-level settings and their
// per-project overrides, environment and search paths, macro tables, menus and command states, and
// the binding of its plug-in library.
#pragma once

#include "platform/kit/name.h"
#include "platform/kit/path.h"
#include "platform/kit/resource.h"
#include "projectmanager/model/action.h"
#include "projectmanager/model/environ.h"
#include "projectmanager/model/macrotable.h"
#include "projectmanager/model/plugin.h"
#include "projectmanager/model/shell.h"
#include "projectmanager/model/tagtable.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pwb {

// Forward declarations are enough because this header uses both classes through pointers alone;
// code that dereferences one needs its full definition.
class project;
class projectElement;

struct pathRecord {
    // The text and its switch stay together, so an entry can be turned off without losing its text
    // or its place in the list.
    std::string text;
    int enabled = 1;
    // Memberwise comparison includes enabled: two records with the same text, one holding 1 and
    // the other 0, are unequal. A PathRecordList comparison is therefore also sensitive to
    // switches and to order.
    friend bool operator==(const pathRecord &, const pathRecord &) = default;
};
using PathRecordList = std::vector<pathRecord>;

// Keeps the text as entered beside its path form, so one can be shown and the other used for file
// work. The two have to be updated together; an empty text goes with an empty optional, which
// callers must test before they dereference path.
struct buildDirectorySetting {
    std::string text;              // leading blanks removed
    std::optional<kit::Path> path; // none for the empty text
};

// The options window of a tool, as the toolset keeps track of it.
class toolOptionWindow {
  public:
    // Virtual so that an implementation destroyed through this interface runs its own destructor.
    virtual ~toolOptionWindow() = default;
    virtual bool IsShown() const = 0;
    virtual kit::Name ElementTag() const = 0;
    // Receives both tags so that a window can compare the old one with what it displays before it
    // takes the new one. The title and project tag come along because both can change with the
    // rename.
    virtual void RenameElement(kit::Name oldTag, kit::Name newTag, const std::string &title,
                               kit::Name projectTag) = 0;
    virtual void Close() = 0;
};

// One row of the filename extensions dialog's edited table.
struct extensionRow {
    // Several extensions share one macro, so the row pairs a list with a single name. Rows carry
    // edited values, which lets checks run on them before anything is stored in the toolset.
    ExtensionList extensions;
    kit::Name macro;
};
using ExtensionRows = std::vector<extensionRow>;

// Owns the data of one toolset at two levels: values for the toolset itself and values for
// individual projects, told apart by tag. The settings calls come in pairs, a GetToolset or
// SetToolset form without a tag and a GetProject or SetProject form with one. The project setters
// that take notify let the caller decide about telling the project. Command lines, targets and
// dependencies go through function pointers bound from the plug-in library, so those calls depend
// on that binding.
class toolset {
  public:
    // resources: the application's resource dictionary (descriptions under their tags, the
    // "toolset" dictionary); preferences may be null.
    toolset(const kit::ResDict &resources, const kit::ResDict *preferences, kit::Name tag,
            const kit::Path &configurationPath, const std::string &version);
    // Needed because library_ is a plain handle and the entry points are plain pointers: the
    // members' own destruction releases no library.
    ~toolset();
    // A copy would hold the same library_ handle and entry points as the original, so releasing
    // one would leave the other with dangling pointers. Deleting the copy operations also
    // suppresses moves, so a toolset keeps its address for life.
    toolset(const toolset &) = delete;
    toolset &operator=(const toolset &) = delete;

    // Static, so a description can be fetched for a tag before, or without, building its toolset.
    static Value GetToolsetDescription(const kit::ResDict &resources, kit::Name tag);
    kit::Name Tag() const { return tag_; }
    const Value &Description() const { return description_; }
    const Value &SearchVariableName() const { return searchName_; }
    int IsModified() const;
    // Covers the toolset as a whole through modified_; changes to a single project are tracked by
    // tag with MarkProjectModified.
    void SetModified(int flag);
    const std::string &GetVersion() const { return version_; }
    const std::string &ConfigurationVersion() const { return configVersion_; }

    // ---- actions and tools ----
    const std::vector<std::unique_ptr<action>> &Actions() const { return actions_; }
    // The result points at an object owned by actions_. Callers must not delete it, and must not
    // keep it beyond the toolset's life.
    action *FindAction(kit::Name actionTag) const;
    tool *FindTool(kit::Name toolTag) const;
    // Goes from a tool back to the action that holds it, the opposite direction to GetActionTools.
    // GetActionTag gives the same relation as a tag, for callers that have no use for the object.
    action *GetActionFromTool(kit::Name toolTag) const;
    kit::Name GetActionTag(kit::Name toolTag) const;
    std::vector<kit::Name> GetActionTagList() const;
    std::vector<kit::Name> GetToolTagList(kit::Name actionTag) const;
    const std::vector<std::unique_ptr<tool>> *GetActionTools(kit::Name actionTag) const;
    optionSet *GetOptionSet(kit::Name toolTag) const;
    const std::string *GetToolDescription(kit::Name toolTag) const;
    const parseData *GetActionToolParseSettings(kit::Name actionTag, int index) const;
    int HasActionToolParseSettings(kit::Name actionTag, int index) const;
    int GetActionRedirectOutput(kit::Name actionTag) const;
    int IsBuildAction(kit::Name actionTag) const;
    static int GetActionType(const action &a) { return a.Type(); }
    static int IsActionBuild(const action &a) { return a.IsBuild(); }
    // Needs the project tag as well as the extension because a project can override the extensions
    // of a macro, so the same extension may belong to different actions in two projects.
    kit::Name GetBuildActionTag(const std::string &extension, kit::Name projectTag) const;
    int IsConversion(kit::Name tag) const;
    const std::vector<kit::Name> &Conversions() const { return conversions_; }

    // The toolset stores the plain pointer with the tool's tag and does not own the window. A
    // registered window has to stay alive while its entry can still be reached by the close and
    // rename calls below.
    void SetToolOptionWindow(toolOptionWindow *window, kit::Name toolTag);
    toolOptionWindow *GetToolOptionWindow(kit::Name toolTag) const;
    int IsOptionWindowOpen() const;
    void CloseOptionWindows();
    void CloseElementOptionWindows(kit::Name elementTag);
    // The project tag is passed along since RenameElement of each window asks for it together with
    // the two element tags.
    void RenameElementInOptionWindows(kit::Name oldTag, kit::Name newTag, kit::Name projectTag);

    // ---- filename extensions ----
    std::optional<ExtensionList> GetActionToolsetFilenameExtensions(kit::Name actionTag) const;
    std::optional<ExtensionList> GetActionProjectFilenameExtensions(kit::Name actionTag,
                                                                    kit::Name projectTag) const;
    // Takes the object type as text and a tag for the level; the variant below leaves the tag out
    // and answers for the toolset.
    ExtensionList GetObjectTypeFilenameExtensions(const std::string &type, kit::Name tag) const;
    ExtensionList GetToolsetObjectTypeFilenameExtensions(const std::string &type) const;
    // The default, toolset and project variants give the three layers of one macro's extensions.
    // An empty optional differs from an empty list: the first means there is no list, the second a
    // list with no extensions in it.
    std::optional<ExtensionList> GetDefaultExtensionsOfMacro(kit::Name macro) const;
    std::optional<ExtensionList> GetToolsetExtensionsOfMacro(kit::Name macro) const;
    std::optional<ExtensionList> GetProjectExtensionsOfMacro(kit::Name macro, kit::Name tag) const;
    int SetToolsetExtensionsOfMacro(kit::Name macro, ExtensionList list);
    // The list is optional here, unlike in the toolset setter, so a caller can pass no list at all
    // as something distinct from an empty one.
    int SetProjectExtensionsOfMacro(kit::Name macro, kit::Name tag, std::optional<ExtensionList> list,
                                    int notify);
    // Gives access to the stored list itself, even from a const toolset. Make changes with
    // SetProjectFilenameExtensions: writing through this pointer runs none of the setter's code,
    // including its notify handling.
    ExtensionList *GetProjectFilenameExtensions(kit::Name tag) const;
    ExtensionList *GetToolsetProjectFilenameExtensions() const;
    void SetProjectFilenameExtensions(kit::Name tag, ExtensionList list, int notify);
    void SetToolsetProjectFilenameExtensions(ExtensionList list);
    std::vector<kit::Name> GetDependenciesMacroList() const;
    kit::Name GetActionTagOfMacro(kit::Name macro) const;
    kit::Name GetActionExtensionMacro(kit::Name actionTag) const;
    const std::string *GetExtensionDescription(const std::string &extension, kit::Name projectTag) const;
    // Works on the rows handed in, so the answer can reflect edits not yet stored. The two
    // wrappers below fix the type: module extensions ask for 1 and source extensions for 3.
    ExtensionList GetBuildExtensionsOfType(int type, const ExtensionRows &rows) const;
    ExtensionList GetModuleBuildExtensions(const ExtensionRows &rows) const {
        return GetBuildExtensionsOfType(1, rows);
    }
    ExtensionList GetSourceBuildExtensions(const ExtensionRows &rows) const {
        return GetBuildExtensionsOfType(3, rows);
    }
    // Besides the result code, offending is an output that can carry the value that failed, so the
    // caller can name it in a message. The functions are const: they check a proposed list without
    // storing it.
    int ValidateFilenameExtensions(kit::Name tag, const ExtensionList &list, Value &offending) const;
    int ValidateProjectFilenameExtensions(const ExtensionList &list, Value &offending) const;
    // Takes all the edited rows and not just one list, so an action's extensions can be checked
    // against the rest of the unsaved table.
    int ValidateActionFilenameExtensions(kit::Name tag, const ExtensionRows &rows, Value &offending) const;
    void RenameProjectFilenameExtensions(kit::Name oldTag, kit::Name newTag);
    const std::vector<std::unique_ptr<filenameExtensionRecord>> &DependencyRecords() const {
        return dependencies_;
    }
    filenameExtensionRecord *ProjectRecord() const { return projectExtensions_.get(); }

    // ---- per-project settings ----
    int GetProjectMakefilePathType(kit::Name tag) const;
    int GetToolsetMakefilePathType() const;
    // A caller that changes several settings of one project can use notify to control when the
    // project hears of it, instead of having it told at each step.
    void SetProjectMakefilePathType(int type, kit::Name tag, int notify);
    void SetToolsetMakefilePathType(int type);
    int GetProjectEncodedOptionsMacros(kit::Name tag) const;
    int GetToolsetEncodedOptionsMacros() const;
    void SetProjectEncodedOptionsMacros(int value, kit::Name tag, int notify);
    void SetToolsetEncodedOptionsMacros(int value);
    const std::string &GetProjectBuildDirectoryString(kit::Name tag) const;
    const std::string &GetToolsetBuildDirectoryString() const;
    void SetProjectBuildDirectory(kit::Name tag, const std::string &text, int notify);
    void SetToolsetBuildDirectory(const std::string &text);
    // Returns a reference to an optional, so test it before use: an empty build directory text has
    // no path. The reference is to existing storage, so copy the value if it must survive a later
    // change of the setting.
    const std::optional<kit::Path> &GetProjectBuildDirectoryPath(kit::Name tag) const;
    const std::optional<kit::Path> &GetToolsetBuildDirectoryPath() const;
    // Sets the directory from a ready path instead of text, and has no notify argument, so the
    // caller cannot ask for or suppress a notification here.
    void SetProjectBuildDirectoryPath(kit::Name tag, const kit::Path &path);
    const PathRecordList *GetProjectSearchPathsList(kit::Name tag) const;
    const PathRecordList *GetToolsetSearchPathsList() const;
    void SetProjectSearchPathsList(PathRecordList list, kit::Name tag, int notify);
    void SetToolsetSearchPathsList(PathRecordList list);
    const PathRecordList *GetProjectSystemDependenciesPathsList(kit::Name tag) const;
    const PathRecordList *GetToolsetSystemDependenciesPathsList() const;
    void SetProjectSystemDependenciesPathsList(PathRecordList list, kit::Name tag, int notify);
    void SetToolsetSystemDependenciesPathsList(PathRecordList list);
    // Returns a list by value, unlike the getters above, which point at existing lists. The caller
    // owns the result and can change it without touching the settings.
    std::optional<PathRecordList> GetProjectExplodedSystemDependenciesPathsList(kit::Name tag) const;
    // The project's build directory (project or toolset level) and its default build directory
    // resolve to the same path against the project's directory.
    int IsDefaultBuildDirectory(const kit::Path &projectDirectory, kit::Name projectTag,
                                const kit::Path &defaultBuildDirectory) const;

    // ---- project tags ----
    void CopyProjectSettings(kit::Name fromTag, kit::Name toTag);
    // Settings, macro tables and modification marks are all looked up by tag, so a renamed project
    // that kept its old key anywhere would lose that part of its data.
    void RenameTag(kit::Name oldTag, kit::Name newTag);
    void RemoveProjectSettings(kit::Name tag);
    void RemoveElementOptions(kit::Name elementTag);
    // Project marks are kept by tag, apart from the toolset's own modified_ flag, so saving one
    // project need not clear the state of another.
    void MarkProjectModified(kit::Name tag, int flag);
    int IsProjectSettingsModified(kit::Name tag) const;
    int IsProjectModified(kit::Name tag) const;
    void ClearProjectModified(kit::Name tag);
    void ProjectSaved();
    int HasElementOptionValues(kit::Name elementTag, kit::Name projectTag,
                               const std::string &extension) const;
    int HasElementBuildOptionValues(kit::Name elementTag, kit::Name projectTag,
                                    const std::string &extension) const;

    // ---- environment and search ----
    void SetEnvironmentList(const std::vector<std::string> &texts);
    // The reference shows the live list; SetEnvironmentList or RemoveEnvironmentVariable can
    // invalidate iterators and element references taken from it.
    const std::vector<environVariable> &EnvironmentList() const { return environment_; }
    // Does the same as ApplyToolsetSearchPaths: both hand the toolset's own tag to
    // SetSearchVariable, which selects the toolset-level paths.
    void InitSearchPaths() { SetSearchVariable(tag_); }
    void ApplyToolsetSearchPaths() { SetSearchVariable(tag_); }
    // Hands over a project's tag instead. There is a single searchVariable_, not one per project,
    // so apply the paths of the project about to be worked on, and go back with
    // ApplyToolsetSearchPaths.
    void ApplyProjectSearchPaths(kit::Name tag) { SetSearchVariable(tag); }
    void RemoveEnvironmentVariable(const std::string &name);

    // ---- states and commands ----
    const StateDictionary &GetActionStates(int type, const std::string *extension, kit::Name projectTag);
    // Not const and returns a reference, so take what is needed from the dictionary before asking
    // for states again; a later call may change what the reference shows.
    const StateDictionary &GetActionSubmenuStates(int type, const std::string *extension,
                                                  kit::Name projectTag);
    const CommandDictionary &Commands() const { return commands_; }

    // ---- configuration ----
    int SaveConfiguration(const kit::Path *path);
    // Why the last SaveConfiguration could not write the file, in the system's words ("No space left
    // on device"); empty after a save that wrote it or one that failed for another reason.
    const std::string &ConfigurationWriteFailure() const { return configurationWriteFailure_; }
    // Reduces a version text to one integer, which lets versions be compared with a plain numeric
    // comparison.
    static int VersionNumber(const std::string &text);
    // Fields count from 0: the wrappers below use 0 for major, 1 for minor and 2 for release.
    static int GetVersionField(const std::string &text, int field);
    static int GetVersionMajor(const std::string &text) { return GetVersionField(text, 0); }
    static int GetVersionMinor(const std::string &text) { return GetVersionField(text, 1); }
    static int GetVersionRelease(const std::string &text) { return GetVersionField(text, 2); }

    // ---- macro tables ----
    void CreateMacroTable(kit::Name tag);
    void RemoveMacroTable(kit::Name tag);
    // Takes a source and a destination tag, in that order; swapping them would copy the wrong
    // project's macros.
    void CopyMacroTable(kit::Name fromTag, kit::Name toTag);
    // The table stays owned by macroTables_. It can be changed through this pointer, so do not
    // hold it across RemoveMacroTable for the same tag.
    macroTable *GetMacroTable(kit::Name tag) const; // null tag: the toolset level
    // Tool command and tool option macros are found by level and tool; the build directory and
    // environment macros below have one name per level, so they take no tool tag.
    Value GetProjectToolCommandMacro(kit::Name projectTag, kit::Name toolTag) const;
    Value GetToolsetToolCommandMacro(kit::Name toolTag) const;
    Value GetProjectToolOptionMacro(kit::Name projectTag, kit::Name toolTag) const;
    Value GetToolsetToolOptionMacro(kit::Name toolTag) const;
    Value GetProjectBuildDirectoryMacro(kit::Name projectTag) const;
    Value GetToolsetBuildDirectoryMacro() const;
    Value GetProjectEnvironmentMacro(kit::Name projectTag) const;
    Value GetToolsetEnvironmentMacro() const;
    // The Add calls mirror the getters above: the name passed in is the macro's name at that
    // level, not its value.
    void AddToolsetToolCommandMacro(kit::Name toolTag, const std::string &name);
    void AddProjectToolCommandMacro(kit::Name projectTag, kit::Name toolTag, const std::string &name);
    void AddToolsetToolOptionMacro(kit::Name toolTag, const std::string &name);
    void AddProjectToolOptionMacro(kit::Name projectTag, kit::Name toolTag, const std::string &name);
    void AddToolsetBuildDirectoryMacro(const std::string &name);
    void AddProjectBuildDirectoryMacro(kit::Name projectTag, const std::string &name);
    void AddToolsetEnvironmentMacro(const std::string &name);
    void AddProjectEnvironmentMacro(kit::Name projectTag, const std::string &name);
    // None when the tag has no table.
    std::optional<NamedValues> GetProjectUserDefinedMacro(kit::Name projectTag, int withImported) const;
    std::optional<NamedValues> GetToolsetUserDefinedMacro() const;
    void AddProjectUserMacro(kit::Name projectTag, const std::string &name, const Value &value);
    void SetProjectUserMacro(kit::Name projectTag, const std::string &name, const Value &value);
    // The list is taken by value, so a caller can move in what ReadImportedMacroFile produced. The
    // file's name is set by a separate call, SetProjectImportedMacroFile, so an import has to make
    // both for name and macros to agree.
    void SetProjectImportedMacros(kit::Name projectTag, NamedValues macros);
    int SetProjectImportedMacroFile(kit::Name projectTag, const Value &name);
    Value GetProjectImportedMacroFile(kit::Name projectTag) const;
    // Returns a copy to edit; changes to it have no effect on the toolset until they are handed
    // back with SetToolsetMacros.
    std::optional<macroEditLists> GetToolsetMacroEditLists() const;
    std::optional<macroEditLists> GetProjectMacroEditLists(kit::Name projectTag) const;
    void SetToolsetMacros(macroEditLists lists);
    void SetProjectMacros(kit::Name projectTag, macroEditLists lists, int notify);
    int IsToolCommandMacroName(const std::string &name) const;

    // ---- imported macro files ----
    // Reads a macro file (following its includes) into macros: 0, or the number of the message
    // shown: 14 when the file cannot be read, 122 when it gives no macro.
    static int ReadImportedMacroFile(const std::string &fileName, const project *p, NamedValues *macros,
                                     const NamedValues *knownMacros,
                                     const std::vector<std::pair<std::string, std::string>> *knownPairs);
    // The file name of an include line, or none for another line.
    static Value GetIncludeFileName(const std::string &line);
    // The two parts come back through name and value, and the int tells how the line was taken;
    // check it before using them.
    static int ParseMacroLine(const std::string &line, std::string &name, std::string &value);
    // Works in place on macros, while the known macros and pairs are read-only input to check
    // against.
    static void ValidateImportedMacros(NamedValues &macros, const NamedValues *knownMacros,
                                       const std::vector<std::pair<std::string, std::string>> *knownPairs);
    // Includes nested deeper than this are refused like a recursive one.
    static constexpr size_t kMaxMacroIncludeDepth = 64;

    // ---- plug-in binding ----
    static int CheckPlugIn(const kit::ResDict &resources, kit::Name tag);
    // The library file of a "DLL" text, looked for in $QP44ROOT/lib, then in ../lib beside the program;
    // none when it is in neither place.
    static std::optional<kit::Path> FindPlugInLibrary(const std::string &dll);
    // Shares its parameters with the makefile variant below, plus pcOs. Results go into containers
    // supplied by the caller; the int is a status and not a line count to rely on.
    int GetActionExecuteCommandLines(project *p, projectElement *element, kit::Name actionTag,
                                     std::vector<CommandLines> *lines, int flag,
                                     std::vector<std::string> *pcOs);
    int GetActionMakefileCommandLines(project *p, projectElement *element, kit::Name actionTag,
                                      std::vector<CommandLines> *lines, int flag);
    // The target is an optional behind a pointer, so a call can return with no target; look at
    // both the status and the optional before using the path.
    int GetActionTarget(project *p, projectElement *element, kit::Name actionTag,
                        std::optional<kit::Path> *target);
    // Makefile and display dependencies have separate entry points in the plug-in, so the two
    // lists for one element may differ.
    int GetActionMakefileDependencies(project *p, projectElement *element, kit::Name actionTag,
                                      PathList *list);
    int GetActionDisplayDependencies(project *p, projectElement *element, kit::Name actionTag,
                                     PathList *list);
    // An empty result differs from a present but empty list, so a caller can tell an import that
    // gave no answer from one that found no options.
    std::optional<ImportedOptionList> ImportOptions(project *p, projectElement *element,
                                                    projectElement *subElement,
                                                    const CommandLines *commandLines, int count);
    int CheckActionCommands(kit::Name actionTag, std::string *command);
    std::string GetToolCommand(kit::Name toolTag);
    std::vector<std::string> GetObjectFileExtensions();
    Value GetSpecialMakefileIncludeDirective(project *p);
    // Hands out the entry point itself instead of calling it. It is null until bound, and it must
    // not be called once the library has been released.
    GetParseDataDllFn GetParseDataDll() const { return getParseDataDll_; }
    // Which optional entry points the plug-in has (for the tests and the shell).
    bool HasCheckRootVariable() const { return checkRootVariable_ != nullptr; }
    // Callers can ask this first, since a plug-in may come without the function; a null pointer is
    // how its absence is recorded.
    bool HasCheckEnvVariable() const { return checkEnvVariable_ != nullptr; }
    bool HasCheckCommand() const { return checkCommand_ != nullptr; }
    bool HasSpecialMakefileIncludeDirective() const { return getSpecialMakefileIncludeDirective_ != nullptr; }
    const std::string &PlugInFileName() const { return plugInFile_; }

  private:
    void CreateToolsetMenu(const kit::ResDict &description, const char *menuKey, int position,
                           const char *tipKey);
    void ReadActions(const kit::ResDict &structure, const kit::ResDict &entry);
    void ReadToolsetSettings(const kit::ResDict &entry);
    void ReadDependenciesFilenameExtensions(const kit::ResDict &structure, const kit::ResDict &entry);
    void ReadProjectFilenameExtensions(const kit::ResDict &structure, const kit::ResDict &entry);
    void ReadConversions(const kit::ResDict &structure);
    void LoadPlugIn(const kit::ResDict &structure);
    void FreePlugIn();
    // Common ground of the two public command-line calls: the parameters are theirs, and execute
    // selects between commands to run and commands for a makefile.
    int GetActionCommandLines(project *p, projectElement *element, kit::Name actionTag,
                              std::vector<CommandLines> *lines, int flag, std::vector<std::string> *pcOs,
                              bool execute);
    // Serves both dependency calls in the same way, with makefile choosing which of the two entry
    // points is meant.
    int CallDependencies(project *p, projectElement *element, kit::Name actionTag, PathList *list,
                         bool makefile);
    void NotifyProject(kit::Name tag);
    void ToolsetChanged();
    void SetSearchVariable(kit::Name tag);
    // Takes the list by non-const reference, so the check can alter the list it is given; pass a
    // working copy if the original matters.
    void CheckEnvironmentList(std::vector<environVariable> &list);
    filenameExtensionRecord *FindRecordOfMacro(kit::Name macro) const;
    // The kind separates the macro families (command, option, build directory, environment), so
    // one routine can serve the Add calls of both levels; PredefinedName takes the same three keys
    // to read a name back.
    void AddPredefined(kit::Name tag, kit::Name kind, kit::Name toolTag, const std::string &name,
                       const std::string &description);
    Value PredefinedName(kit::Name tag, kit::Name kind, kit::Name toolTag) const;
    kit::Name Level(kit::Name tag) const;

    // Doubles as the key for the toolset level, as when InitSearchPaths passes it where a
    // project's tag could stand.
    kit::Name tag_;
    Value description_;
    Value searchName_;
    // Held through unique_ptr so that growth of the vector does not move the actions, and pointers
    // given out by FindAction stay valid.
    std::vector<std::unique_ptr<action>> actions_;
    int modified_ = 0;
    std::string configurationWriteFailure_;
    tagTable<PathRecordList> searchPaths_;
    tagTable<PathRecordList> systemDependencies_;
    tagTable<int> makefilePathType_;
    tagTable<int> encodedOptionsMacros_;
    tagTable<buildDirectorySetting> buildDirectory_;
    tagTable<macroTable> macroTables_;
    std::vector<kit::Name> conversions_;
    // A list of tags, not a flag, because several projects can have unsaved settings at once.
    std::vector<kit::Name> modifiedTags_;
    std::string version_;
    std::string configVersion_;
    // Empty until a search variable exists; test it before use.
    std::optional<environVariable> searchVariable_;
    std::vector<environVariable> environment_;
    CommandDictionary commands_;
    StateDictionary actionStates_;
    StateDictionary toolStates_;
    std::vector<std::unique_ptr<filenameExtensionRecord>> dependencies_;
    std::unique_ptr<filenameExtensionRecord> projectExtensions_;
    // Pairs a tool's tag with a non-owning pointer; clearing this list destroys no window.
    std::vector<std::pair<kit::Name, toolOptionWindow *>> optionWindows_;

    // The handle and the entry points below form one unit: the pointers lead into the library's
    // code, so releasing it must be matched by clearing them. They start null, which makes an
    // unbound toolset recognizable.
    void *library_ = nullptr;
    std::string plugInFile_;
    GetExecuteCommandLinesFn getExecuteCommandLines_ = nullptr;
    GetMakefileCommandLinesFn getMakefileCommandLines_ = nullptr;
    GetMakefileDependenciesFn getMakefileDependencies_ = nullptr;
    GetDisplayDependenciesFn getDisplayDependencies_ = nullptr;
    GetTargetFn getTarget_ = nullptr;
    GetImportedOptionsFn getImportedOptions_ = nullptr;
    GetToolCommandFn getToolCommand_ = nullptr;
    GetObjectFileExtensionsFn getObjectFileExtensions_ = nullptr;
    GetParseDataDllFn getParseDataDll_ = nullptr;
    // This and the next three are the entry points a plug-in may omit, so they can be null even
    // with a library loaded and need a test before each call.
    CheckRootVariableFn checkRootVariable_ = nullptr;
    CheckEnvVariableFn checkEnvVariable_ = nullptr;
    CheckCommandFn checkCommand_ = nullptr;
    GetSpecialMakefileIncludeDirectiveFn getSpecialMakefileIncludeDirective_ = nullptr;
};

// Nonzero when a file of that name exists in the directory.
int IsInDirectory(const kit::Path *directory, const std::string *name);

} // namespace pwb

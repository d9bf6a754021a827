// A project: a tree of elements (the root stands for the project's makefile) with its directory,
// options folders, build directory, makefile format, modified state, dependency tables and the
// projects it references.
#pragma once

#include "platform/kit/name.h"
#include "platform/kit/path.h"
#include "projectmanager/model/includetable.h"
#include "projectmanager/model/tree.h"
#include "projectmanager/model/values.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace pwb {

class toolset;
class projectElement;
class projectRoot;
struct shellWord;
struct BuildSteps;

// Makefile formats.
inline constexpr int kFormatSun = 1, kFormatPc = 2;

// How element labels are formed, for every project: 0 full path, 1 relative path, 2 brief path.
int GetPathDisplayMode();
void SetPathDisplayMode(int mode);
// The mode of a preference value ("Full path", "Relative path", "Brief path"); -1 for another value.
int PathDisplayModeOf(const std::string &preference);

class project : public htreeModel {
  public:
    explicit project(projectViewInterface *view = nullptr, project *parent = nullptr);
    ~project() override;

    // ---- tree ----
    htreeItem *GetRoot() const override { return root_; }
    projectRoot *Root() const;
    int HasRoot() const { return root_ ? 1 : 0; }
    void InsertItem(htreeItem *parent, InsertPosition position, htreeItem *item) override;
    void RemoveItem(htreeItem *item) override;
    int SetView(projectViewInterface *view);
    projectViewInterface *GetView() const { return view_; }
    void ExpandElement(projectElement *element);
    int IsElementExpanded(projectElement *element);
    void MoveElementRows(projectElement *element, projectElement *other);

    // ---- access ----
    project *Parent() const { return parent_; }
    void SetToolset(toolset *ts) { toolset_ = ts; }
    toolset *GetToolset() const { return toolset_; }
    void SetDirectory(const std::optional<kit::Path> &directory) { directory_ = directory; }
    const kit::Path *GetDirectory() const { return directory_ ? &*directory_ : nullptr; }
    kit::Name Tag() const;
    const std::string &MakefileName() const { return makefileName_; }
    void SetTemplate(const kit::Path &path) { template_ = path; }
    const std::optional<kit::Path> &GetTemplate() const { return template_; }
    int MakefileFormat() const { return makefileFormat_; }
    void SetMakefileFormat(int format) { makefileFormat_ = format; }
    int InternalFormat() const { return internalFormat_; }
    int optionsFolderChanged = 0;

    // ---- paths ----
    kit::Path GetAbsolutePath(const kit::Path &path) const;
    kit::Path MakeAbsolutePath(const std::string &text) const { return GetAbsolutePath(kit::Path(text)); }
    int MakeRelativePath(const kit::Path &path, std::optional<kit::Path> &out) const;
    void NormalizePathType(kit::Path &path, int type) const;
    std::string NormalizePathType(const std::string &path, int type) const;
    std::string &ConvertSeparators(std::string &text, int format) const;
    // A file name as a file of the format holds it: format PC gives it backslash separators; in
    // format SUN a name is written as it is, a backslash in it being part of the name.
    std::string &ConvertNameSeparators(std::string &text, int format) const;
    // A name read from a file of the format (0: the project's): the backslash separators of format
    // PC (and of files that name no format) read as '/'; format SUN keeps a backslash in a name.
    kit::Path PathFromString(const std::string &text, int format) const;
    std::string PathToString(const kit::Path &path, int format) const;
    const char *GetEOL(int format) const;
    void ConvertEOL(std::string &text, int format) const;
    static std::string GetMakefilePathString(const kit::Path &path);
    static std::string StripExtension(const std::string &name);
    static std::string CopyPathString(const kit::Path &path) { return path.ToString(); }
    static int IsInStringList(const std::string &text, const std::vector<std::string> *list);

    // ---- options folders and build directory ----
    static kit::Path MakeOptionsFolderPath(const kit::Path &makefile);
    void SetOptionsFolder(const kit::Path &path, int addToList);
    // Makefile text of an imported make run that the elements do not hold, written below the
    // reserved part by the next save (where it then stays as the user's own lines).
    void SetForeignRules(std::string text) { foreignRules_ = std::move(text); }
    const std::string &ForeignRules() const { return foreignRules_; }
    // The prerequisites that rules of the makefile outside the reserved part (an import's rules, the
    // user's own) give targets, which make reads beside the generated rules: the absolute paths of the
    // prerequisites by the absolute path of the target. The own build's up-to-date check reads them.
    using PrerequisiteTable = std::unordered_map<std::string, std::vector<kit::Path>>;
    void SetMakefilePrerequisites(PrerequisiteTable table) { makefilePrerequisites_ = std::move(table); }
    // Adds target's prerequisites (both relative to the project's directory or absolute).
    // A target in the build folder named through the folder's macro (as the import's rules and the
    // generated ones name objects) follows the folder when it changes.
    void AddMakefilePrerequisites(const kit::Path &target, const std::vector<kit::Path> &prerequisites,
                                  PrerequisiteTable &table, bool inBuildFolder = false) const;
    const std::vector<kit::Path> *MakefilePrerequisites(const kit::Path &target) const;
    const std::optional<kit::Path> &GetOptionsFolder() const { return optionsFolder_; }
    int AddOptionsFolder(kit::Name name);
    int RemoveOptionsFolder(kit::Name name);
    int FindOptionsFolder(kit::Name name, int *index) const;
    std::string GetOptionsFolderListString() const;
    std::vector<kit::Name> GetOptionsFolderFileList() const;
    // This project's own options folder files, in list order.
    const std::vector<kit::Name> &OptionsFolderNames() const { return optionsFolderNames_; }
    // The options folder and the list of them as they were (a failed Save As puts them back).
    void RestoreOptionsFolders(const std::optional<kit::Path> &folder, std::vector<kit::Name> names) {
        optionsFolder_ = folder;
        optionsFolderNames_ = std::move(names);
    }
    kit::Path MakeDefaultBuildDirectory() const;
    void SetBuildDirectory(const kit::Path *path);
    const std::optional<kit::Path> &GetBuildDirectory() const;
    std::optional<kit::Path> GetNormalizedBuildDirectory() const;
    int EnsureBuildDirectory();
    // The object names that the project's option texts hold in its build folder (a link's libraries
    // that name its objects, an object kept apart in a sub-folder) were given for the folder of the
    // last read, import or move: after a change of the folder they name the same files in the new one.
    void KeepNamesFolder() { namesFolder_ = GetNormalizedBuildDirectory(); }
    void FollowBuildFolder();
    // A source about to leave its module takes its object's name out of the module's option texts
    // (a link's libraries that name its objects, where the libraries stand before them), so that
    // the module is no longer made of it.
    void ForgetObjectOf(projectElement *source);

    // ---- creation and checks ----
    void InitNewProject(const kit::Path &makefile, int imported);
    int IsValidProjectFile(const kit::Path &path) const;
    void CheckDuplicateTargets();
    // Why the element cannot be built ("" none): two of the element and its parts write one file.
    std::string SharedOutputReason(projectElement *element) const;
    static std::string SharedOutputReason(const std::string &output, const std::string &one, const std::string &other);
    void AddTargetPair(projectElement *key, projectElement *element);
    const std::vector<std::pair<projectElement *, projectElement *>> &TargetPairs() const {
        return targetPairs_;
    }

    // ---- references, modules, tables ----
    std::vector<kit::Name> GetProjectTagList() const;
    void AddReferencedProjectTags(std::vector<kit::Name> &list) const;
    project *FindProject(kit::Name tag);
    std::vector<projectElement *> GetModuleList(unsigned fromTop) const;
    includeTable *GetDependencyTable(const std::string &tag);
    void ClearDependencyTables(int all);
    std::vector<kit::Name> GetModifiedOptionTags();
    projectElement *FindElement(kit::Name optionTag) const;
    int SetElementTimestamp(kit::Name optionTag, const kit::Date &date, kit::Name actionTag);
    int IsExtensionOfType(const std::string &extension, int objectType) const;
    int AddProjectFileExtensions(std::vector<std::string> &list) const;
    int CollectActionExtensions(kit::Name macroName, std::vector<std::string> &list) const;
    // 4 and the extension of the first source or module whose extension the new settings leave
    // out, else 0.
    int FindDisallowedExtension(const std::vector<std::pair<std::vector<std::string>, kit::Name>> &settings,
                                std::string *extension) const;

    // ---- modified and converted state ----
    void SetModified(int all);
    void ClearModified(int all);
    int IsModified(int deep) const;
    int ModifiedFlag() const { return modified_; }
    void RestoreModifiedFlag(int flag) { modified_ = flag; }
    void SetConverted(int on) { converted_ = on; }
    int IsConverted(int all) const;
    void ClearConverted(int all);
    int HasFormatMismatch() const;

    int Close(int ask);
    // Opens a referenced project from its makefile; null after a message. The caller owns it.
    project *OpenSubProject(const kit::Path &path);
    // Opens a referenced project, or creates it when its makefile does not exist yet.
    project *OpenOrCreateSubProject(const kit::Path &path);
    // Imports a referenced project from a make trace; null after a message. The caller owns it.
    project *ImportSubProject(const kit::Path &path);
    // Reads the options of the project's template makefile into the project.
    int ApplyTemplate();
    // Gives the project a new makefile path and saves it.
    int RenameAndSave(const kit::Path &path);
    // Writes the makefile and options folder of every modified project of the tree; 1, or 0 after a
    // message (1,83 for a file that may not be written).
    int Save(const kit::Path *previousPath);
    // Notes the project's makefile and options folder as they stand on disk now (read or written
    // by this project), so that a save can tell when another program wrote them since.
    void NoteFilesOnDisk();
    // 1 when the file at path is not as this project last read or wrote it and the user does not
    // answer question 4,135 with yes; a yes takes the file as it stands now.
    int RefusesOverwrite(const std::string &path);
    // Notes one file of the project as it stands on disk after the project wrote it.
    void NoteFileOnDisk(const std::string &path);

    // ---- commands on the selected element ----
    projectElement *GetSelectedElement() const;
    void EnsureSelection();
    void AddToSelected();
    int RemoveSelected();
    void RenameSelected();
    int MoveSelectedUp();
    int MoveSelectedDown();
    void SortSelected(int key);
    void UpdateDependencies(int all);
    // Marks modified each project of the tree whose makefile a save would change (a source's new
    // #include gives its rule another prerequisite), so that the save is offered and make builds
    // what the own build builds. The number of projects marked.
    int MarkModifiedWhereMakefileIsStale();
    void ExpandAll();
    void CollapseAll();
    // 1 while the shell shows a window that edits the projects' settings.
    int IsSettingsWindowOpen() const;
    int CollectBuildSteps(BuildSteps &steps, int mode, projectElement *element);
    void SetPathMode(int mode);
    static int GetPathMode() { return GetPathDisplayMode(); }
    void HoldView();
    void ReleaseView();
    // Relabels every element of the tree and of the referenced trees.
    void RelabelAll();

    // Keeps the option-tag index right when an element's option tag changes.
    void IndexElement(projectElement *element, kit::Name oldOptionTag);
    void UnindexElement(projectElement *element);
    // The first source of the tree (in tree order) whose file has this base name, null when none.
    projectElement *FindSourceByBaseName(const std::string &baseName) const;

  private:
    // Each word of the option texts of the tables the first picks (by tag) that the second gives a
    // text for takes that text, an empty one leaving the word out; the tables keep their order.
    void RewriteOptionWords(const std::function<bool(kit::Name)> &tables,
                            const std::function<std::optional<std::string>(const shellWord &)> &rewrite);
    template <class F> void ForEachProject(F f);
    // The top project of the tree.
    project *Top();
    // 1 after message 3,76 when a project of the tree already has the file name as its tag.
    int HasTagClash(const kit::Path &path);

    project *parent_;
    std::optional<kit::Path> directory_;
    std::string makefileName_;
    int modified_ = 0;
    toolset *toolset_ = nullptr;
    std::optional<kit::Path> optionsFolder_;
    // A file as it stood on disk when the project last read or wrote it.
    struct fileOnDisk {
        std::string path;
        uint64_t device = 0, inode = 0;
        int64_t size = 0, seconds = 0, nanoseconds = 0;
        bool operator==(const fileOnDisk &) const = default;
    };
    static std::optional<fileOnDisk> FileOnDisk(const std::string &path);
    std::vector<fileOnDisk> filesOnDisk_;
    std::string foreignRules_;
    PrerequisiteTable makefilePrerequisites_;
    std::optional<kit::Path> namesFolder_;
    std::vector<kit::Name> optionsFolderNames_;
    projectViewInterface *view_ = nullptr;
    std::vector<std::pair<projectElement *, projectElement *>> targetPairs_;
    std::vector<std::unique_ptr<includeTable>> dependencyTables_;
    std::optional<kit::Path> template_;
    int converted_ = 0;
    int makefileFormat_ = kFormatSun;
    int internalFormat_ = kFormatSun;
    std::unordered_multimap<kit::Name, projectElement *> elementsByOptionTag_;
    std::unordered_multimap<std::string, projectElement *> sourcesByBaseName_;
};

// The project file commands; 1 on success. dialog is the dialog the command came from (closed on
// success), null when none.
int NewProject(void *dialog, const kit::Path &path, const std::optional<kit::Path> &templatePath);
int OpenProject(void *dialog, const kit::Path &path);
// Without a current project the trace becomes the new project; with one, the selected element's
// project imports it as a sub-project that its root references.
int ImportProject(void *dialog, const kit::Path &path, const std::optional<kit::Path> &templatePath);
// format: 1 SUN, 2 PC.
int SaveProjectAs(void *dialog, const kit::Path &path, int format);

// The file chooser filters "source", "module" and "Project": 1 to offer the file.
int SourceFileFilter(const kit::Path &path);
int ModuleFileFilter(const kit::Path &path);
int ProjectFileFilter(const kit::Path &path);

} // namespace pwb

// The elements of a project tree: the root (the project's makefile), modules, sources, the
// "Dependencies" container with its dependency files, and references to other projects.
#pragma once

#include "platform/kit/date.h"
#include "platform/kit/name.h"
#include "platform/kit/path.h"
#include "projectmanager/model/plugin.h"
#include "projectmanager/model/tree.h"
#include "projectmanager/model/values.h"

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace pwb {

class project;
class propertiesTarget;

enum objectType {
    kRootObject = 0,
    kModuleObject = 1,
    kReferenceObject = 2,
    kSourceObject = 3,
    kContainerObject = 4,
    kDependencyObject = 5,
    kNoObject = 6,
};

// Rows of a build-step collection: (element, build action tag), or option tags in mode 2.
struct BuildSteps {
    std::vector<std::pair<projectElement *, kit::Name>> rows;
    std::vector<kit::Name> optionTags;
};

class projectElement : public htreeItem {
  public:
    explicit projectElement(const std::optional<kit::Path> &path);
    ~projectElement() override;

    static projectElement *CastDown(htreeItem *item);
    virtual const char *GetKind() const { return "projectElement"; }
    virtual objectType GetObjectType() const { return kNoObject; }
    virtual objectType GetChildObjectType() const { return kNoObject; }
    virtual unsigned IsContainer() const { return 0; }
    int IsDraggable() const override { return 0; }

    kit::Name GetTag() const { return tag_; }
    const kit::Path *GetPath() const { return path_ ? &*path_ : nullptr; }
    const std::string &GetName() const { return label_; }
    Value GetExtension() const;
    static Value GetNameExtension(const std::string *text);
    static Value GetPathExtension(const kit::Path *path);
    project *Project() const;
    projectElement *Parent() const { return CastDown(parent); }
    projectElement *FirstChild() const { return CastDown(firstChild); }
    projectElement *Next() const { return CastDown(nextSibling); }

    // ---- commands ----
    // 0 enabled, 1 disabled, 2 enabled for an action whose extensions hold the element's.
    virtual int GetCommandState(kit::Name command) const;
    virtual int IsCommandEnabled(kit::Name command, int report);
    virtual int AcceptsAction(kit::Name actionTag) { return IsCommandEnabled(actionTag, 0); }

    // ---- label, tags ----
    virtual void UpdateLabel(Value text);
    void SetLabelSuffix(Value suffix) { labelSuffix_ = std::move(suffix); }
    void SetPath(const kit::Path &path);
    void UpdateTag();
    kit::Name MakeOptionTag(kit::Name name) const;
    virtual void UpdateOptionTag();
    kit::Name GetOptionTag() const { return optionTag_; }
    void UpdateTags();
    kit::Name GetBuildActionTag();
    void ClearBuildActionTag() {
        buildActionTag_ = kit::Name();
        buildActionKnown_ = false;
    }

    // ---- timestamps, status, options ----
    virtual void SetTimestamp(const kit::Date &date, kit::Name actionTag);
    const kit::Date &Timestamp() const { return timestamp_; }
    std::string GetFileStatusString(std::string text) const;
    virtual std::string GetStatusString();
    virtual const std::string *GetExtensionDescription() const;
    void SetSpecificOptionsMark(int on, kit::Name tool);
    int SpecificOptionsMark() const { return mark_; }
    virtual int HasSpecificOptionsBelow() const;
    virtual int HasBuildOptions();
    virtual int HasSpecificOptions();
    virtual void ForgetOptions();
    Value GetOptionsWindowTitle(kit::Name actionTag, const std::string &toolDescription);

    // ---- properties ----
    // Fills the target with the element's pages and entries (nothing for a container).
    virtual void FillProperties(propertiesTarget &window);
    // Titles the target "Properties of " and the tag, fills it, and shows it unless it is shown.
    void SetPropertiesTitle(propertiesTarget &window);

    // ---- build steps and dependencies ----
    virtual int CollectBuildSteps(BuildSteps &steps, int mode) { return Collect(steps, mode); }
    int Collect(BuildSteps &steps, int mode);
    virtual int CollectOwnSteps(BuildSteps &steps, int mode);
    virtual int AppendBuildStep(BuildSteps &steps);
    virtual int AppendOptionTag(BuildSteps &steps);
    std::optional<kit::Path> GetTargetPath();
    std::optional<PathList> GetMakefileDependencies();
    std::optional<PathList> LoadDisplayDependencies();
    virtual void LoadDependencies(int expand);
    virtual void ReloadDependencies(int expand) { LoadDependencies(expand); }

    // ---- children ----
    void InsertChild(projectElement *child, int ensureVisible);
    virtual void OnInserted() {}
    virtual projectElement *AddChild(const kit::Path &path, int ensureVisible, int skipDependencies,
                                     project *sub);
    // A source that a rule of its own object makes (a makefile's or a trace's): added as AddChild
    // adds it, also beside a source of the same base name whose object is another file; refused
    // (message 3,44) when the element holds the file already or a source making that object.
    projectElement *AddChildMaking(const kit::Path &path, const kit::Path &object);
    // AddChild without its test for a child of the same key.
    projectElement *AddNewChild(const kit::Path &path, int ensureVisible, int skipDependencies, project *sub);
    virtual projectElement *CreateChild(const kit::Path &path, project *sub);
    // The first child that a path names (by the key below); null when none.
    projectElement *FindChild(const kit::Path &path);
    virtual projectElement *FindSameNameElsewhere(const kit::Path &path);
    virtual int CheckAddable(const kit::Path &path, int *code);
    projectElement *Container() const;
    virtual int MoveUp(int report);
    virtual int MoveDown();
    virtual int Sort(int key);
    virtual int SortChildren(int key);
    virtual int Remove();
    // Add and Rename open the shared file chooser where the kind allows them; elsewhere refused.
    virtual void Add();
    virtual void Rename();

    int showAddedChildren = 0;

  protected:
    void Refuse();
    bool TestCommand(int state, kit::Name command, int report);
    // What FindChild compares: the key of a looked-for path, and that of a child (none: the child is
    // never found). Here the whole path.
    virtual std::string LookupKey(const kit::Path &path) const;
    virtual std::optional<std::string> ChildKey(const projectElement &child) const;
    static std::string PathKey(const kit::Path &path);

    std::optional<kit::Path> path_;
    std::string label_;
    Value labelSuffix_;
    kit::Name tag_, optionTag_;
    kit::Name buildActionTag_;
    bool buildActionKnown_ = false;
    kit::Date timestamp_;
    int mark_ = 0;
    std::set<std::string> specificOptionTools_;

  private:
    // The children by their keys (the first child of each key), the first container, the child
    // before it and the last child: adding to an element of many children costs no walk along them.
    // Valid while childrenVersion is the one it was made for.
    struct childIndex {
        unsigned long version = 0;
        std::unordered_map<std::string, projectElement *> byKey;
        projectElement *container = nullptr;
        projectElement *beforeContainer = nullptr;
        projectElement *last = nullptr;
    };
    childIndex &Children() const;
    mutable std::unique_ptr<childIndex> childIndex_;
};

class projectContainer : public projectElement {
  public:
    explicit projectContainer(const std::optional<kit::Path> &path);
    const char *GetKind() const override { return "projectContainer"; }
    objectType GetObjectType() const override { return kContainerObject; }
    objectType GetChildObjectType() const override { return kDependencyObject; }
    unsigned IsContainer() const override { return 1; }
    int GetCommandState(kit::Name command) const override;
    int IsCommandEnabled(kit::Name command, int report) override;
    void UpdateLabel(Value text) override;
    int CollectBuildSteps(BuildSteps &, int) override;
    int AppendBuildStep(BuildSteps &) override { return 1; }
    int AppendOptionTag(BuildSteps &) override { return 1; }
    void LoadDependencies(int) override {}
    std::string GetStatusString() override { return std::string(); }
    const std::string *GetExtensionDescription() const override { return nullptr; }
    void UpdateOptionTag() override {}
    int MoveUp(int report) override;
    int MoveDown() override;
    void ForgetOptions() override {}
    int Remove() override { return 0; }
    int HasBuildOptions() override { return 0; }
    void SetTimestamp(const kit::Date &, kit::Name) override {}
};

class projectModule : public projectElement {
  public:
    explicit projectModule(const std::optional<kit::Path> &path);
    const char *GetKind() const override { return "projectModule"; }
    objectType GetObjectType() const override { return kModuleObject; }
    objectType GetChildObjectType() const override { return kSourceObject; }
    int IsDraggable() const override { return 1; }
    int GetCommandState(kit::Name command) const override;
    int CollectOwnSteps(BuildSteps &steps, int mode) override;
    void OnInserted() override;
    projectElement *CreateChild(const kit::Path &path, project *sub) override;
    projectElement *FindSameNameElsewhere(const kit::Path &path) override;
    // Takes a new file: tags, label and build action follow, the sources' options keep up.
    int RenameTo(const kit::Path &path);
    void Add() override;
    void Rename() override;
    void FillProperties(propertiesTarget &window) override;

  protected:
    // A module's sources are found by their base names; its dependencies container never.
    std::string LookupKey(const kit::Path &path) const override;
    std::optional<std::string> ChildKey(const projectElement &child) const override;
};

class projectSource : public projectElement {
  public:
    explicit projectSource(const std::optional<kit::Path> &path);
    const char *GetKind() const override { return "projectSource"; }
    objectType GetObjectType() const override { return kSourceObject; }
    objectType GetChildObjectType() const override { return kDependencyObject; }
    int IsDraggable() const override { return 1; }
    int GetCommandState(kit::Name command) const override;
    int CollectOwnSteps(BuildSteps &steps, int mode) override;
    void OnInserted() override;
    void FillProperties(propertiesTarget &window) override;
};

class projectDependency : public projectElement {
  public:
    explicit projectDependency(const std::optional<kit::Path> &path);
    const char *GetKind() const override { return "projectDependency"; }
    objectType GetObjectType() const override { return kDependencyObject; }
    int GetCommandState(kit::Name command) const override;
    int IsCommandEnabled(kit::Name command, int report) override;
    int CollectBuildSteps(BuildSteps &, int) override;
    int AppendBuildStep(BuildSteps &) override { return 1; }
    int AppendOptionTag(BuildSteps &) override { return 1; }
    void LoadDependencies(int) override {}
    std::string GetStatusString() override { return GetFileStatusString(std::string()); }
    void UpdateOptionTag() override {}
    void ForgetOptions() override {}
    int Remove() override { return 0; }
    int HasBuildOptions() override { return 0; }
    void SetTimestamp(const kit::Date &, kit::Name) override {}
    int Sort(int) override { return 0; }
    int SortChildren(int) override { return 0; }
    void FillProperties(propertiesTarget &window) override;
};

class projectRoot : public projectElement {
  public:
    explicit projectRoot(const std::optional<kit::Path> &path);
    static projectRoot *CastDown(htreeItem *item) { return dynamic_cast<projectRoot *>(item); }
    const char *GetKind() const override { return "projectRoot"; }
    objectType GetObjectType() const override { return kRootObject; }
    objectType GetChildObjectType() const override { return kModuleObject; }
    int GetCommandState(kit::Name command) const override;
    int IsCommandEnabled(kit::Name command, int report) override;
    int AcceptsAction(kit::Name) override { return 1; }
    int AppendBuildStep(BuildSteps &) override { return 1; }
    int AppendOptionTag(BuildSteps &) override { return 1; }
    void LoadDependencies(int expand) override;
    void ReloadDependencies(int) override {}
    std::string GetStatusString() override { return std::string(); }
    const std::string *GetExtensionDescription() const override { return nullptr; }
    projectElement *AddChild(const kit::Path &path, int ensureVisible, int skipDependencies,
                             project *sub) override;
    projectElement *CreateChild(const kit::Path &path, project *sub) override;
    int CheckAddable(const kit::Path &path, int *code) override;
    void Add() override;
    int MoveUp(int report) override;
    int MoveDown() override;
    int Remove() override { return 0; }
    void SetTimestamp(const kit::Date &date, kit::Name actionTag) override;
    void FillProperties(propertiesTarget &window) override;
};

class projectReference : public projectElement {
  public:
    projectReference(const std::optional<kit::Path> &path, project *sub);
    ~projectReference() override;
    static projectReference *CastDown(htreeItem *item) { return dynamic_cast<projectReference *>(item); }
    const char *GetKind() const override { return "projectReference"; }
    objectType GetObjectType() const override { return kReferenceObject; }
    int GetCommandState(kit::Name command) const override;
    int IsCommandEnabled(kit::Name command, int report) override;
    int AcceptsAction(kit::Name) override { return 0; }
    int CollectOwnSteps(BuildSteps &steps, int mode) override;
    int AppendBuildStep(BuildSteps &) override { return 1; }
    int AppendOptionTag(BuildSteps &) override { return 1; }
    void LoadDependencies(int) override {}
    void OnInserted() override;
    void SetTimestamp(const kit::Date &, kit::Name) override {}
    int HasSpecificOptionsBelow() const override;
    void FillProperties(propertiesTarget &window) override;
    project *GetProject() const { return project_.get(); }
    // Gives the referenced project up (the caller deletes it).
    std::unique_ptr<project> TakeProject() { return std::move(project_); }

  private:
    std::unique_ptr<project> project_;
};

// The callbacks of the "Add source", "Add module or project reference" and "Rename module" choosers.
int AddElementCallback(projectElement *element, const kit::Path &path);
int RenameModuleCallback(projectModule *module, const kit::Path &path);

} // namespace pwb

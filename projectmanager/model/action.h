// The actions of a toolset, their tools and the filename extension records that tie files to them.
#pragma once

#include "platform/kit/name.h"
#include "platform/kit/resource.h"
#include "projectmanager/model/environ.h"
#include "projectmanager/model/optset.h"
#include "projectmanager/model/tagtable.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pwb {

using ExtensionList = std::vector<std::string>;

// The extensions of one set of files, at the toolset level, as last saved (the default) and per
// project. Its name is also the make macro that lists the extensions.
class filenameExtensionRecord {
  public:
    // config may be null: both lists then hold ".mak".
    filenameExtensionRecord(const kit::ResDict &entry, const kit::ResDict *config);
    void LoadLists(const kit::ResDict *config);
    void SaveConfiguration(kit::ResDict &config);
    // Mode 0 the default list, 1 the toolset list, 2 the project's list; 0 for any other mode.
    int Contains(const std::string &extension, int mode, kit::Name projectTag);
    ExtensionList *GetDefaultList() const { return lists_.GetDefault(); }
    ExtensionList *GetToolsetList() const { return lists_.GetToolset(); }
    // The project's list, made as a copy of the toolset list on first use; null without a toolset list.
    ExtensionList *GetProjectList(kit::Name projectTag);
    bool HasProjectList(kit::Name projectTag) const { return lists_.Get(projectTag) != nullptr; }
    // A null list removes the project's list.
    void SetProjectList(std::unique_ptr<ExtensionList> list, kit::Name projectTag);
    void SetDefaultList(std::unique_ptr<ExtensionList> list) { lists_.SetDefault(std::move(list)); }
    void SetToolsetList(std::unique_ptr<ExtensionList> list) { lists_.SetToolset(std::move(list)); }
    void RenameProject(kit::Name oldTag, kit::Name newTag) { lists_.Rename(oldTag, newTag); }

    kit::Name Name() const { return name_; }
    const std::string &Description() const { return description_; }
    int modified = 0;

  private:
    kit::Name name_;
    std::string description_;
    tagTable<ExtensionList> lists_;
};

class tool {
  public:
    tool(const kit::ResDict &entry, const kit::ResDict &actionConfig, kit::Name toolsetTag);
    void LoadConfiguration(const kit::ResDict &toolConfig) { options_->ReadDefaults(toolConfig); }
    void SaveConfiguration(kit::ResDict &toolConfig);
    int IsModified() const { return options_->AreDefaultsModified(); }
    int IsProjectModified(kit::Name projectTag) const { return options_->IsProjectModified(projectTag); }
    void ClearProjectModified(kit::Name projectTag) { options_->ClearProjectModified(projectTag); }
    int HasValueTable(kit::Name tag) const { return options_->HasValueTable(tag); }

    kit::Name Tag() const { return name_; }
    const std::string &Description() const { return description_; }
    optionSet &Options() { return *options_; }
    const optionSet &Options() const { return *options_; }
    const parseData *ParseSettings() const { return parse_.get(); }
    const std::optional<std::string> &PcOs() const { return pcOs_; }
    // The option window open for this tool, null when none.
    void *optionWindow = nullptr;
    int modified = 0;

  private:
    kit::Name name_;
    std::string description_;
    std::unique_ptr<optionSet> options_;
    std::unique_ptr<parseData> parse_;
    std::optional<std::string> pcOs_;
};

class action {
  public:
    enum { kModule = 1, kSource = 3 };

    action(const kit::ResDict &entry, const kit::ResDict &configEntry, kit::Name toolsetTag);
    void ReadTools(const kit::ResDict &entry, const kit::ResDict &actionConfig, kit::Name toolsetTag);
    void SaveConfiguration(kit::ResDict &actionConfig);
    int IsModified() const;

    kit::Name Tag() const { return name_; }
    const std::string &Description() const { return description_; }
    int IsBuild() const { return build_; }
    int Type() const { return type_; }
    const std::string &ObjectType() const { return objectType_; }
    int RedirectOutput() const { return redirectOutput_; }
    std::vector<std::unique_ptr<tool>> &Tools() { return tools_; }
    const std::vector<std::unique_ptr<tool>> &Tools() const { return tools_; }
    filenameExtensionRecord &Extensions() { return *extensions_; }
    const filenameExtensionRecord &Extensions() const { return *extensions_; }
    int modified = 0;

  private:
    kit::Name name_;
    std::string description_;
    int build_ = 0;
    int redirectOutput_ = 0;
    std::string objectType_;
    int type_ = 0;
    std::vector<std::unique_ptr<tool>> tools_;
    std::unique_ptr<filenameExtensionRecord> extensions_;
};

} // namespace pwb

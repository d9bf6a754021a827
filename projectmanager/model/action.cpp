/*
 * Builds actions from two resource dictionaries, one describing the action and one holding its
 * saved configuration, and writes the settings back. An action owns its tools and one extension
 * record, and constructs them itself. They share the action's configuration dictionary: each tool
 * has a dictionary there under its own name, and the extension record a list of strings under its
 * name. Saving goes down the same path, and the action clears its own modified flag last.
 */
#include "projectmanager/model/action.h"

#include "platform/kit/exceptions.h"

namespace pwb {

// ---- filenameExtensionRecord ----

filenameExtensionRecord::filenameExtensionRecord(const kit::ResDict &entry, const kit::ResDict *config)
    : name_(entry.GetName("name")), description_(entry.GetString("description")) {
    LoadLists(config);
}

void filenameExtensionRecord::LoadLists(const kit::ResDict *config) {
    auto toolset = std::make_unique<ExtensionList>();
    if (!config)
        toolset->push_back(".mak");
    else
        *toolset = config->GetStrings(name_.Text());
    // The copy must be made before toolset is moved from below. The two lists are separate
    // objects, so an edit to the toolset list leaves the default list alone.
    auto defaults = std::make_unique<ExtensionList>(*toolset);
    lists_.SetDefault(std::move(defaults));
    lists_.SetToolset(std::move(toolset));
}

void filenameExtensionRecord::SaveConfiguration(kit::ResDict &config) {
    const ExtensionList empty;
    const ExtensionList &toolset = GetToolsetList() ? *GetToolsetList() : empty;
    kit::ResValue *stored = config.Find(name_);
    // A value that is absent or is no list of strings is written whatever the flag says; an
    // existing list is rewritten just when modified is set.
    if (!stored || !stored->Is<std::vector<std::string>>()) {
        config.Set(name_, kit::ResValue(toolset));
    } else if (modified) {
        auto &array = *stored->If<std::vector<std::string>>();
        array.resize(toolset.size());
        for (size_t i = 0; i < toolset.size(); ++i)
            array[i] = toolset[i];
    }
    // The default list stands for the saved state, so it becomes a fresh copy of the toolset list.
    SetDefaultList(std::make_unique<ExtensionList>(toolset));
    modified = 0;
}

// Strings are compared exactly, so case and the leading dot count: "mak" does not match ".mak".
// Mode 2 goes through GetProjectList and can therefore create the project's list as a side effect.
int filenameExtensionRecord::Contains(const std::string &extension, int mode, kit::Name projectTag) {
    const ExtensionList *list = nullptr;
    switch (mode) {
    case 0:
        list = GetDefaultList();
        break;
    case 1:
        list = GetToolsetList();
        break;
    case 2:
        list = GetProjectList(projectTag);
        break;
    default:
        return 0;
    }
    if (list)
        for (const std::string &e : *list)
            if (e == extension)
                return 1;
    return 0;
}

ExtensionList *filenameExtensionRecord::GetProjectList(kit::Name projectTag) {
    if (ExtensionList *own = lists_.Get(projectTag))
        return own;
    const ExtensionList *toolset = GetToolsetList();
    if (!toolset || !projectTag)
        return nullptr;
    // A copy rather than a shared list, so later edits to the toolset list do not reach the
    // project.
    auto copy = std::make_unique<ExtensionList>(*toolset);
    // Taken before the move, which leaves copy null.
    ExtensionList *kept = copy.get();
    lists_.Set(projectTag, std::move(copy));
    return kept;
}

void filenameExtensionRecord::SetProjectList(std::unique_ptr<ExtensionList> list, kit::Name projectTag) {
    if (!list)
        lists_.Remove(projectTag);
    else
        lists_.Set(projectTag, std::move(list));
}

// ---- tool ----

tool::tool(const kit::ResDict &entry, const kit::ResDict &actionConfig, kit::Name toolsetTag)
    : name_(entry.GetName("name")), description_(entry.GetString("description")) {
    if (const std::string *os = entry.FindString("pc OS"))
        pcOs_ = *os;
    if (const kit::ResDict *parse = entry.FindDict("parse"))
        parse_ = std::make_unique<parseData>(*parse, name_);
    options_ = std::make_unique<optionSet>(entry, toolsetTag, name_);
    // Has to come after options_ is created, because LoadConfiguration calls straight into it.
    LoadConfiguration(actionConfig.GetDict(name_.Text()));
}

void tool::SaveConfiguration(kit::ResDict &toolConfig) {
    // Where the configuration has no "option" dictionary yet, one is created and the defaults are
    // marked as modified before SaveDefaults is called.
    if (!toolConfig.FindDict("option")) {
        toolConfig.EnsureDict("option");
        options_->SetDefaultsModified(1);
    }
    options_->SaveDefaults(toolConfig.GetDict("option"));
}

// ---- action ----

action::action(const kit::ResDict &entry, const kit::ResDict &configEntry, kit::Name toolsetTag) {
    name_ = entry.GetName("name");
    description_ = entry.GetString("description");
    build_ = entry.GetBoolean("build") ? 1 : 0;
    redirectOutput_ = entry.GetBoolean("redirect output") ? 1 : 0;
    objectType_ = entry.GetString("object type");
    // 'm' gives 1 and 's' gives 3. Any other character throws out of the constructor, so no action
    // comes into being with another type.
    char type = entry.GetCharacter("type");
    if (type == 'm')
        type_ = kModule;
    else if (type == 's')
        type_ = kSource;
    else
        throw kit::ArgumentError("action \"" + name_.Text() + "\": type '" + std::string(1, type) +
                                 "' is neither 'm' nor 's'");
    // Looked up by the action's name, so name_ must be set by now. The reference serves both the
    // tools and the extension record.
    const kit::ResDict &actionConfig = configEntry.GetDict(name_.Text());
    ReadTools(entry, actionConfig, toolsetTag);
    extensions_ =
        std::make_unique<filenameExtensionRecord>(entry.GetDict("filename extensions"), &actionConfig);
}

void action::ReadTools(const kit::ResDict &entry, const kit::ResDict &actionConfig, kit::Name toolsetTag) {
    // A repeated call replaces the tools, and references to the earlier ones become invalid.
    tools_.clear();
    for (const kit::ResDict &t : entry.GetDicts("tool"))
        tools_.push_back(std::make_unique<tool>(t, actionConfig, toolsetTag));
}

void action::SaveConfiguration(kit::ResDict &actionConfig) {
    extensions_->SaveConfiguration(actionConfig);
    for (auto &t : tools_)
        t->SaveConfiguration(actionConfig.EnsureDict(t->Tag().Text()));
    modified = 0;
}

// Changes reported by the extension record or a tool count too, so an edit there need not set the
// action's own flag.
int action::IsModified() const {
    if (modified || extensions_->modified)
        return 1;
    for (const auto &t : tools_)
        if (t->IsModified())
            return 1;
    return 0;
}

} // namespace pwb

// Option sets: the option descriptions of one tool and the value tables of the saved defaults, the
// toolset level, each project and single elements, with the rules of inheritance between them and
// the option strings and macro names made from them.
#pragma once

#include "platform/kit/name.h"
#include "platform/kit/resource.h"
#include "projectmanager/model/option.h"
#include "projectmanager/model/values.h"

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace pwb {

// The values of one tag, one per option description, and an element table's override records.
class valueTable {
  public:
    valueTable() = default;
    explicit valueTable(int count) : values_(ValueArray(static_cast<size_t>(count))) {}
    valueTable(const valueTable &other);
    valueTable &operator=(const valueTable &) = delete;

    kit::Name Tag() const { return tag_; }
    void SetTag(kit::Name tag) { tag_ = tag; }
    int Count() const { return values_ ? static_cast<int>(values_->size()) : 0; }
    const OptValueArray &Values() const { return values_; }
    // Takes the array over (none leaves the table without values).
    void SetValues(OptValueArray values) { values_ = std::move(values); }
    // Every value replaced by a copy of the array's value at the same place.
    void CopyValues(const ValueArray &values);
    OptValueArray DuplicateValues() const { return values_; }
    kit::Name GetProjectTag() const;

    bool HasOverrides() const { return !overrides_.empty(); }
    std::vector<std::unique_ptr<optionOverride>> &Overrides() { return overrides_; }
    const std::vector<std::unique_ptr<optionOverride>> &Overrides() const { return overrides_; }
    void ResetOverrides();
    // 1 when the table has records and none of them is set.
    int HasNoOverride() const;

  private:
    OptValueArray values_;
    kit::Name tag_;
    std::vector<std::unique_ptr<optionOverride>> overrides_;
};

// Counts the values of one option over the elements of a project.
class valueTally {
  public:
    void Add(const Value &value);
    Value Choose(const Value &fallback) const;

  private:
    struct Row {
        Value value;
        int count;
    };
    std::vector<Row> rows_;
};

class optionSet {
  public:
    // The descriptions of a tool entry's "option" list and the matchers of its "alias" list.
    optionSet(const kit::ResDict &toolEntry, kit::Name toolsetTag, kit::Name toolTag);
    // A snapshot: descriptions and tables copied, no matchers.
    optionSet(const optionSet &other);
    optionSet &operator=(const optionSet &) = delete;
    virtual ~optionSet();

    void ReadDefaults(const kit::ResDict &toolConfiguration);
    void SaveDefaults(kit::ResDict &optionDictionary);
    int AreDefaultsModified() const { return defaultsModified_; }
    void SetDefaultsModified(int on) { defaultsModified_ = on; }

    int Count() const { return static_cast<int>(descriptions_.size()); }
    const option &Description(int i) const { return *descriptions_[static_cast<size_t>(i)]; }
    const option *FindOption(kit::Name optionTag) const;
    int GetSingleOptionPosition(kit::Name optionTag) const;
    kit::Name ToolsetTag() const { return toolsetTag_; }
    kit::Name ToolTag() const { return toolTag_; }
    const std::vector<std::unique_ptr<optionMatcher>> &Matchers() const { return matchers_; }

    valueTable *FindOwnTable(kit::Name tag);
    const valueTable *FindOwnTable(kit::Name tag) const;
    OptValueArray FindValueTable(kit::Name tag) const;
    OptValueArray GetValueTable(kit::Name tag) const;
    ValueArray MergeWithInherited(const valueTable &own, const valueTable *project) const;
    void SetValueTable(kit::Name tag, OptValueArray values, int notify, int keepRecords);
    // The element's own table with these values, kept even where they equal the project's: the
    // values an import read, which DeriveProjectValues weighs before it drops the tables it equals.
    void SetImportedValueTable(kit::Name tag, OptValueArray values);
    void RemoveValueTable(kit::Name tag, int notify);
    void RemoveElementTables(kit::Name projectTag);
    void CopyValueTable(kit::Name fromTag, kit::Name toTag);
    void RenameValueTable(kit::Name oldTag, kit::Name newTag);
    int HasValueTable(kit::Name tag) const { return FindOwnTable(tag) ? 1 : 0; }
    int GetTableCount() const { return static_cast<int>(tables_.size()); }
    kit::Name TagAt(int position) const;
    void ResetValues(kit::Name tag);
    void UpdateOverrides(valueTable &element, const valueTable &project) const;
    // ownValue: a value that stays its element's own, lent to no other element through the project.
    void DeriveProjectValues(kit::Name projectTag,
                             const std::function<bool(const Value &)> &ownValue = nullptr);
    std::vector<kit::Name> ChangedTags(const optionSet &other);

    static int ValueArraysDiffer(const OptValueArray &a, const OptValueArray &b);
    int TablesDiffer(const valueTable *a, const valueTable *b) const;
    int IsChange(kit::Name tag, const OptValueArray &values) const;

    void SetProjectModified(kit::Name tag, int on);
    int IsProjectModified(kit::Name tag) const { return modifiedSet_.count(tag) ? 1 : 0; }
    void ClearProjectModified(kit::Name tag) { SetProjectModified(tag, 0); }
    const std::vector<kit::Name> &ModifiedList() const { return modifiedList_; }

    std::string GetOptionString(kit::Name tag, int additionsOnly) const;
    // Values as they read back from their option string (a value no option string holds stays): the
    // values a save writes and a reopen reads, so that no later save changes their text.
    ValueArray NormalisedValues(const ValueArray &values) const;
    // The option string of values, each option in the set's order.
    std::string OptionStringOf(const OptValueArray &values) const;
    std::string GetRelativeOptionString(kit::Name tag, const std::string *macroName, int useMacro) const;
    int CanWriteAsAddition(kit::Name tag) const;

    static kit::Name GetProjectTagFromElementTag(kit::Name tag);
    static kit::Name MayBeRemoveProjectTagFromElementTag(kit::Name elementTag, kit::Name projectTag);
    static kit::Name AddProjectTagToElementTag(kit::Name elementName, kit::Name projectTag);

    static std::string CreateMacroReference(const std::string &name);
    static std::string GetOptionMacroName(kit::Name toolTag, kit::Name elementName, int encode);
    static std::string GetCommandMacroName(kit::Name toolTag);
    static kit::Name DecodeOptionMacroName(const std::string &name, kit::Name *elementName, int version,
                                           int encoded);

  private:
    void AppendTable(std::unique_ptr<valueTable> table);
    // Removes the table at a position, keeping the index right.
    void EraseTable(size_t position);
    void Reindex();
    std::string OptionString(kit::Name tag, int additionsOnly) const;

    int defaultsModified_ = 0;
    std::vector<std::unique_ptr<option>> descriptions_;
    std::vector<std::unique_ptr<valueTable>> tables_;
    kit::Name toolsetTag_, toolTag_;
    std::vector<kit::Name> modifiedList_;
    std::unordered_set<kit::Name> modifiedSet_;
    std::vector<std::unique_ptr<optionMatcher>> matchers_;
    // The first table and the first description with a tag; the lists stay in their order.
    std::unordered_map<kit::Name, valueTable *> tableIndex_;
    size_t unindexedTables_ = 0; // tables whose tag an earlier table has
    std::unordered_map<kit::Name, int> descriptionIndex_;
};

} // namespace pwb

/*
 * Holds the values of one tool's options for the saved defaults, the toolset, projects and project
 * elements, and turns them into option strings and macro names. ReadDefaults puts the defaults at
 * position 0 of tables_ and the toolset at position 1; loops over the other tables start at 2, so
 * it has to run first. SetValueTable stores values, refreshes an element's override records and
 * drops an element table equal to its project's. GetValueTable reads back, falling from element to
 * project to toolset. tableIndex_ points into tables_, so list changes go through AppendTable and
 * EraseTable or end in Reindex.
 */
#include "projectmanager/model/optset.h"

#include "projectmanager/model/optparse.h"

#include "platform/kit/exceptions.h"
#include "projectmanager/model/shell.h"
#include "projectmanager/model/strutil.h"
#include "support/base/numbers.h"

#include <algorithm>
#include <map>

namespace pwb {

namespace {

const kit::Name &DefaultTag() {
    static const kit::Name tag("Default");
    return tag;
}

// Reads a place that may not exist: an absent array, a negative index or one past the end all give
// the same static empty value. The result is a reference, so the array must outlive its use.
const Value &At(const OptValueArray &values, int i) {
    static const Value none;
    if (!values || i < 0 || static_cast<size_t>(i) >= values->size())
        return none;
    return (*values)[static_cast<size_t>(i)];
}

} // namespace

// ---- valueTable ----

valueTable::valueTable(const valueTable &other) : values_(other.values_), tag_(other.tag_) {
    // The records are held by unique_ptr and change when strings are written, so each copy of a
    // table needs its own clones.
    for (const auto &r : other.overrides_)
        overrides_.push_back(r->Clone());
}

void valueTable::CopyValues(const ValueArray &values) {
    if (!values_)
        return;
    // The shorter array sets the limit: the table never grows, and places beyond the given values
    // keep what they had.
    for (size_t i = 0; i < values_->size() && i < values.size(); ++i)
        (*values_)[i] = values[i];
}

kit::Name valueTable::GetProjectTag() const { return optionSet::GetProjectTagFromElementTag(tag_); }

void valueTable::ResetOverrides() {
    for (auto &r : overrides_)
        r->Reset();
}

int valueTable::HasNoOverride() const {
    // A table without records answers 0, not 1. IsChange relies on this to tell "no records" from
    // "records, none set".
    if (overrides_.empty())
        return 0;
    for (const auto &r : overrides_)
        if (r->IsSet())
            return 0;
    return 1;
}

// ---- valueTally ----

void valueTally::Add(const Value &value) {
    // No value and an empty string share the key "", so both fall into one row, which keeps
    // whichever form came first.
    std::string key = value.value_or(std::string());
    for (Row &row : rows_)
        if ((!row.value && key.empty()) || (row.value && *row.value == key)) {
            ++row.count;
            return;
        }
    rows_.push_back({value, 1});
}

// A single most frequent value wins. On a tie the fallback wins if any element has it, else the
// first tied value if it occurs at least twice. With fallback C: A, A, B gives A; A, B gives C; A,
// A, B, B gives A; A, A, B, B, C gives C.
Value valueTally::Choose(const Value &fallback) const {
    if (rows_.empty())
        return fallback;
    int most = 0;
    for (const Row &row : rows_)
        most = std::max(most, row.count);
    const Row *first = nullptr;
    int atMost = 0;
    for (const Row &row : rows_)
        if (row.count == most) {
            if (!first)
                first = &row;
            ++atMost;
        }
    if (atMost == 1)
        return first->value;
    std::string fallbackText = fallback.value_or(std::string());
    for (const Row &row : rows_)
        if (row.value.value_or(std::string()) == fallbackText)
            return fallback;
    // A tie at one occurrence each shows no preference among the elements, so the fallback stands.
    return most >= 2 ? first->value : fallback;
}

// ---- optionSet: construction and defaults ----

optionSet::optionSet(const kit::ResDict &toolEntry, kit::Name toolsetTag, kit::Name toolTag)
    : toolsetTag_(toolsetTag), toolTag_(toolTag) {
    for (const kit::ResDict &entry : toolEntry.GetDicts("option")) {
        descriptions_.push_back(option::Create(entry));
        // Count() already includes the option just pushed, so Count() - 1 is its position. emplace
        // ignores a tag that is already there, which keeps the first description of a tag in the
        // index.
        descriptionIndex_.emplace(descriptions_.back()->Tag(), Count() - 1);
    }
    // Aliases come after all options because an alias without a "Type" of its own takes the type
    // of the option it names, found through the finished index.
    if (const std::vector<kit::ResDict> *aliases = toolEntry.FindDicts("alias")) {
        for (const kit::ResDict &entry : *aliases) {
            uint32_t type;
            if (const int32_t *t = entry.FindInteger("Type")) {
                type = static_cast<uint32_t>(*t);
            } else {
                const option *named = FindOption(entry.GetName("Tag"));
                if (!named)
                    throw kit::AbandonError("alias \"" + entry.GetName("Tag").Text() +
                                            "\" names no option of tool " + toolTag_.Text());
                type = named->Type();
            }
            if (type & kTypeText)
                matchers_.push_back(std::make_unique<textAliasMatcher>(entry, this));
            else
                matchers_.push_back(std::make_unique<aliasMatcher>(entry, this));
        }
    }
    defaultsModified_ = 0;
}

optionSet::optionSet(const optionSet &other)
    : defaultsModified_(other.defaultsModified_), toolsetTag_(other.toolsetTag_), toolTag_(other.toolTag_),
      modifiedList_(other.modifiedList_), modifiedSet_(other.modifiedSet_),
      descriptionIndex_(other.descriptionIndex_) {
    for (const auto &d : other.descriptions_)
        descriptions_.push_back(d->Copy());
    for (const auto &t : other.tables_)
        tables_.push_back(std::make_unique<valueTable>(*t));
    // The other set's table index points at the other set's tables, so it is rebuilt here. The
    // description index holds positions and could be copied as it is.
    Reindex();
}

optionSet::~optionSet() = default;

void optionSet::ReadDefaults(const kit::ResDict &toolConfiguration) {
    static const kit::ResDict empty;
    const kit::ResDict *saved = toolConfiguration.FindDict("option");
    if (!saved)
        saved = &empty;
    auto defaults = std::make_unique<valueTable>(Count());
    defaults->SetTag(DefaultTag());
    ValueArray values(static_cast<size_t>(Count()));
    for (int i = 0; i < Count(); ++i) {
        try {
            values[static_cast<size_t>(i)] = Description(i).LoadValue(*saved);
        } catch (const kit::ArgumentError &) {
            // a saved value of the wrong kind leaves the option without a default
        }
    }
    defaults->SetValues(values);
    // The toolset level starts as a copy of the defaults under its own tag. SetValueTable later
    // compares the two to tell whether the defaults were modified.
    auto toolset = std::make_unique<valueTable>(*defaults);
    toolset->SetTag(toolsetTag_);
    // A repeated read replaces the two base tables in place, leaving project and element tables
    // where they are. On the first read both are inserted at the front, the toolset first, so that
    // the defaults end up at 0 and the toolset at 1.
    if (tables_.size() >= 2 && tables_[0]->Tag() == DefaultTag() && tables_[1]->Tag() == toolsetTag_) {
        tables_[0] = std::move(defaults);
        tables_[1] = std::move(toolset);
    } else {
        tables_.insert(tables_.begin(), std::move(toolset));
        tables_.insert(tables_.begin(), std::move(defaults));
    }
    // Both branches change tables_ directly, and the replaced tables are destroyed, so the old
    // index pointers must go.
    Reindex();
}

void optionSet::SaveDefaults(kit::ResDict &optionDictionary) {
    if (!defaultsModified_)
        return;
    valueTable *toolset = FindOwnTable(toolsetTag_);
    if (!toolset)
        return;
    for (int i = 0; i < Count(); ++i)
        Description(i).SaveValue(At(toolset->Values(), i), optionDictionary);
    // The saved toolset values become the new defaults, so the next comparison in SetValueTable
    // measures against what was just written.
    if (valueTable *defaults = FindOwnTable(DefaultTag()); defaults && toolset->Values())
        defaults->CopyValues(*toolset->Values());
    defaultsModified_ = 0;
}

const option *optionSet::FindOption(kit::Name optionTag) const {
    auto it = descriptionIndex_.find(optionTag);
    return it == descriptionIndex_.end() ? nullptr : descriptions_[static_cast<size_t>(it->second)].get();
}

int optionSet::GetSingleOptionPosition(kit::Name optionTag) const {
    auto it = descriptionIndex_.find(optionTag);
    return it == descriptionIndex_.end() ? -1 : it->second;
}

// ---- the list of tables ----

void optionSet::Reindex() {
    tableIndex_.clear();
    unindexedTables_ = 0;
    // emplace fails for a tag already indexed, so the first table of a tag wins and each later one
    // is only counted.
    for (const auto &t : tables_)
        unindexedTables_ += tableIndex_.emplace(t->Tag(), t.get()).second ? 0 : 1;
}

void optionSet::AppendTable(std::unique_ptr<valueTable> table) {
    unindexedTables_ += tableIndex_.emplace(table->Tag(), table.get()).second ? 0 : 1;
    tables_.push_back(std::move(table));
}

void optionSet::EraseTable(size_t position) {
    valueTable *gone = tables_[position].get();
    // The tag is taken before the erase destroys the table. Afterwards the old pointer is only
    // compared, never followed.
    kit::Name tag = gone->Tag();
    tables_.erase(tables_.begin() + static_cast<long>(position));
    auto it = tableIndex_.find(tag);
    // The erased table was not the indexed one, so it was one of the counted duplicates and the
    // index entry stays.
    if (it == tableIndex_.end() || it->second != gone) {
        unindexedTables_ -= unindexedTables_ ? 1 : 0;
    } else {
        tableIndex_.erase(it);
        // Another table of the tag, when there may be one, takes its place in the index.
        for (size_t i = 0; unindexedTables_ && i < tables_.size(); ++i)
            if (tables_[i]->Tag() == tag) {
                tableIndex_.emplace(tag, tables_[i].get());
                --unindexedTables_;
                break;
            }
    }
}

valueTable *optionSet::FindOwnTable(kit::Name tag) {
    auto it = tableIndex_.find(tag);
    return it == tableIndex_.end() ? nullptr : it->second;
}

const valueTable *optionSet::FindOwnTable(kit::Name tag) const {
    auto it = tableIndex_.find(tag);
    return it == tableIndex_.end() ? nullptr : it->second;
}

kit::Name optionSet::TagAt(int position) const {
    if (position < 0 || static_cast<size_t>(position) >= tables_.size())
        return kit::Name();
    return tables_[static_cast<size_t>(position)]->Tag();
}

// ---- values ----

OptValueArray optionSet::FindValueTable(kit::Name tag) const {
    // Only the tag's own table counts here, with no fallback: an element's values come merged with
    // its project's, other tags get a plain copy, and a tag without a table gets nothing.
    const valueTable *own = FindOwnTable(tag);
    if (!own)
        return std::nullopt;
    if (kit::Name project = GetProjectTagFromElementTag(tag))
        return MergeWithInherited(*own, FindOwnTable(project));
    return own->DuplicateValues();
}

OptValueArray optionSet::GetValueTable(kit::Name tag) const {
    // The first level that has a table answers: the tag itself, then the project of an element
    // tag, then the toolset. The result is empty only when none of them has values.
    OptValueArray v = FindValueTable(tag);
    if (!v) {
        if (kit::Name project = GetProjectTagFromElementTag(tag))
            v = FindValueTable(project);
    }
    if (!v)
        v = FindValueTable(toolsetTag_);
    return v;
}

ValueArray optionSet::MergeWithInherited(const valueTable &own, const valueTable *project) const {
    // Without a project table or records there is nothing to combine, so the element's own values
    // hold as they are.
    if (!project || !own.HasOverrides())
        return own.Values().value_or(ValueArray());
    // Record i belongs to option i, and each record decides how its own value and the project's
    // join.
    ValueArray merged(static_cast<size_t>(Count()));
    for (int i = 0; i < Count(); ++i)
        merged[static_cast<size_t>(i)] = own.Overrides()[static_cast<size_t>(i)]->Combine(
            Description(i), At(own.Values(), i), At(project->Values(), i));
    return merged;
}

// Stores values for the toolset, a project or an element and posts the state change that fits the
// level. With keepRecords the element's override records are left as they are; otherwise they are
// worked out anew against the project. An element that ends up equal to its project loses its
// table.
void optionSet::SetValueTable(kit::Name tag, OptValueArray values, int notify, int keepRecords) {
    kit::Name project = GetProjectTagFromElementTag(tag);
    kit::Name base = project ? project : tag;
    // Leaving early on equal values avoids marking the project modified and posting a notice for
    // nothing.
    if (!IsChange(tag, values))
        return;
    valueTable *table = FindOwnTable(tag);
    bool created = false;
    if (!table) {
        auto fresh = std::make_unique<valueTable>();
        fresh->SetTag(tag);
        table = fresh.get();
        AppendTable(std::move(fresh));
        created = true;
    }
    table->SetValues(std::move(values));
    Shell &shell = GetShell();
    // At this level notify plays no part: the comparison with the defaults alone decides the
    // modified flag and which notice goes out.
    if (tag == toolsetTag_) {
        if (TablesDiffer(FindOwnTable(DefaultTag()), table)) {
            defaultsModified_ = 1;
            shell.PostStateChange(kConfigurationChanged);
        } else {
            defaultsModified_ = 0;
            shell.PostStateChange(kConfigurationReviewed);
        }
        return;
    }
    if (!project) {
        if (notify) {
            SetProjectModified(tag, 1);
            shell.PostStateChange(kOptionsChanged, tag, toolTag_, tag);
        }
        return;
    }
    const valueTable *projectTable = FindOwnTable(project);
    // This has to come before TablesDiffer, which looks at the records as well as the values.
    if (!keepRecords && projectTable)
        UpdateOverrides(*table, *projectTable);
    if (TablesDiffer(projectTable, table)) {
        if (notify) {
            SetProjectModified(base, 1);
            shell.PostStateChange(kOptionsChanged, tag, toolTag_, base);
        }
        return;
    }
    if (!keepRecords && notify && !created) {
        SetProjectModified(base, 1);
        shell.PostStateChange(kOptionsChanged, tag, toolTag_, base);
    }
    // The element needs no table of its own now, since GetValueTable falls back to the project's.
    RemoveValueTable(tag, created ? 0 : 1);
}

void optionSet::SetImportedValueTable(kit::Name tag, OptValueArray values) {
    // The values are passed as a copy because they are needed again below, when SetValueTable has
    // dropped the new table for being equal to the project's.
    SetValueTable(tag, values, 0, 1);
    if (FindOwnTable(tag))
        return;
    auto table = std::make_unique<valueTable>();
    table->SetTag(tag);
    table->SetValues(std::move(values));
    AppendTable(std::move(table));
}

void optionSet::RemoveValueTable(kit::Name tag, int notify) {
    // The two base tables are never removed, as other methods count on them at positions 0 and 1.
    if (tag == DefaultTag() || tag == toolsetTag_)
        return;
    // The table by its tag, then its place: a project that closes removes every element's table.
    const valueTable *table = FindOwnTable(tag);
    for (size_t i = 0; table && i < tables_.size(); ++i)
        if (tables_[i].get() == table) {
            EraseTable(i);
            if (notify) {
                kit::Name project = GetProjectTagFromElementTag(tag);
                kit::Name base = project ? project : tag;
                SetProjectModified(base, 1);
                GetShell().PostStateChange(kOptionsChanged, tag, toolTag_, base);
            }
            return;
        }
}

void optionSet::RemoveElementTables(kit::Name projectTag) {
    // Going backwards, an erase moves only tables already visited. The loop ends at position 2,
    // and without a project tag it also removes the projects' own tables.
    for (size_t i = tables_.size(); i-- > 2;) {
        if (projectTag) {
            const std::string &t = tables_[i]->Tag().Text();
            size_t at = t.find('@');
            if (at == std::string::npos || t.compare(0, at, projectTag.Text()) != 0 ||
                at != projectTag.Text().size())
                continue;
        }
        EraseTable(i);
    }
}

void optionSet::CopyValueTable(kit::Name fromTag, kit::Name toTag) {
    const valueTable *from = FindOwnTable(fromTag);
    if (!from)
        return;
    // The copy is made before the target is removed, so copying a tag onto itself does not lose
    // the source.
    auto copy = std::make_unique<valueTable>(*from);
    copy->SetTag(toTag);
    RemoveValueTable(toTag, 0);
    AppendTable(std::move(copy));
}

void optionSet::RenameValueTable(kit::Name oldTag, kit::Name newTag) {
    if (valueTable *t = FindOwnTable(oldTag)) {
        t->SetTag(newTag);
        // The index still lists the table under its old tag, and the new tag may already belong to
        // another table.
        Reindex();
    }
}

void optionSet::ResetValues(kit::Name tag) {
    // Only the records are reset. The values stay until the next SetValueTable, which IsChange
    // then lets through even if they are the same.
    if (valueTable *t = FindOwnTable(tag))
        t->ResetOverrides();
}

void optionSet::UpdateOverrides(valueTable &element, const valueTable &project) const {
    // Records are created once, one per option in description order, so that index i means the
    // same option in records, values and descriptions.
    if (!element.HasOverrides())
        for (int i = 0; i < Count(); ++i)
            element.Overrides().push_back(Description(i).CreateOverride());
    for (int i = 0; i < Count(); ++i)
        element.Overrides()[static_cast<size_t>(i)]->Update(Description(i), At(element.Values(), i),
                                                            At(project.Values(), i));
}

// Builds a project's table from its elements: each option takes the value valueTally chooses, with
// the toolset's as fallback. Elements equal to the result then lose their tables and the others
// get fresh records. Values for which ownValue returns true are left out of the count.
void optionSet::DeriveProjectValues(kit::Name projectTag, const std::function<bool(const Value &)> &ownValue) {
    size_t count = tables_.size();
    ValueArray derived(static_cast<size_t>(Count()));
    const valueTable *toolset = count > 1 ? tables_[1].get() : nullptr;
    for (int i = 0; i < Count(); ++i) {
        // A value no option string holds (the file an element's tool writes) is the element's own:
        // the project's table would hold it only until the next reopen, and lend it to every
        // element that names none meanwhile.
        if (Description(i).Options() & kOptNeverWritten) {
            derived[static_cast<size_t>(i)] = toolset ? At(toolset->Values(), i) : Value();
            continue;
        }
        valueTally tally;
        for (size_t t = 2; t < count; ++t)
            if (tables_[t]->GetProjectTag() == projectTag)
                if (const Value v = At(tables_[t]->Values(), i); !ownValue || !ownValue(v))
                    tally.Add(v);
        derived[static_cast<size_t>(i)] = tally.Choose(toolset ? At(toolset->Values(), i) : Value());
    }
    // The tally is complete before this call, which may append the project's table and so change
    // the length of the list.
    SetValueTable(projectTag, std::move(derived), 0, 0);
    // This pointer survives the erasing below, because the vector holds unique_ptrs and the tables
    // themselves do not move. The project's own tag has no '@', so the loop passes over it.
    const valueTable *project = FindOwnTable(projectTag);
    for (size_t t = tables_.size(); t-- > 2;) {
        if (tables_[t]->GetProjectTag() != projectTag)
            continue;
        if (!TablesDiffer(tables_[t].get(), project))
            EraseTable(t);
        else if (project)
            UpdateOverrides(*tables_[t], *project);
    }
}

// Collects the tags whose effective values differ between the two sets. It uses up this set: each
// table the other set also has is removed after its comparison, so call it only where those tables
// may be lost. Sets with different option counts are not compared and give an empty list.
std::vector<kit::Name> optionSet::ChangedTags(const optionSet &other) {
    std::vector<kit::Name> changed;
    if (Count() != other.Count())
        return changed;
    for (size_t t = other.tables_.size(); t-- > 2;) {
        kit::Name tag = other.tables_[t]->Tag();
        if (ValueArraysDiffer(other.GetValueTable(tag), GetValueTable(tag)))
            changed.push_back(tag);
        RemoveValueTable(tag, 0);
    }
    size_t count = tables_.size();
    // What remains from position 2 on are tables the other set lacks; there the other set answers
    // with its project or toolset values.
    for (size_t t = 2; t < count && t < tables_.size(); ++t) {
        kit::Name tag = tables_[t]->Tag();
        if (ValueArraysDiffer(other.GetValueTable(tag), GetValueTable(tag)))
            changed.push_back(tag);
    }
    return changed;
}

// ---- comparisons ----

int optionSet::ValueArraysDiffer(const OptValueArray &a, const OptValueArray &b) {
    if (!a && !b)
        return 0;
    if (!a || !b)
        return 1;
    // The longer array sets the range, and At supplies an empty value for places the shorter one
    // lacks.
    size_t n = std::max(a->size(), b->size());
    for (size_t i = 0; i < n; ++i)
        if (ValuesDiffer(At(a, static_cast<int>(i)), At(b, static_cast<int>(i))))
            return 1;
    return 0;
}

int optionSet::TablesDiffer(const valueTable *a, const valueTable *b) const {
    // A missing table differs from everything, even from another missing one. SetValueTable thus
    // keeps an element's table while its project has none.
    if (!a || !b)
        return 1;
    if (a->Tag() == b->Tag())
        return ValueArraysDiffer(a->Values(), b->Values());
    const valueTable *withRecords = nullptr;
    if (a->HasOverrides() && a->GetProjectTag() == b->Tag())
        withRecords = a;
    else if (b->HasOverrides() && b->GetProjectTag() == a->Tag())
        withRecords = b;
    // A set record marks a deliberate difference from the project, so it counts even where the
    // values happen to be equal.
    if (withRecords)
        for (const auto &r : withRecords->Overrides())
            if (r->IsSet())
                return 1;
    return ValueArraysDiffer(a->Values(), b->Values());
}

int optionSet::IsChange(kit::Name tag, const OptValueArray &values) const {
    const valueTable *own = FindOwnTable(tag);
    if (!own)
        return 1;
    if (!own->HasOverrides())
        return ValueArraysDiffer(own->Values(), values);
    // Records with none set, as after ResetValues, count as a change, so that SetValueTable runs
    // and can work out the records or drop the table.
    if (own->HasNoOverride())
        return 1;
    // With records set, the merged values are what a caller sees, so the new ones are compared
    // with those and not with the stored array.
    return ValueArraysDiffer(FindValueTable(tag), values);
}

void optionSet::SetProjectModified(kit::Name tag, int on) {
    if (on) {
        // The set answers membership and the list keeps the order of marking. Both always hold the
        // same tags, so the find in the other branch cannot miss.
        if (modifiedSet_.insert(tag).second)
            modifiedList_.push_back(tag);
    } else if (modifiedSet_.erase(tag)) {
        modifiedList_.erase(std::find(modifiedList_.begin(), modifiedList_.end(), tag));
    }
}

// ---- option strings ----

std::string optionSet::GetOptionString(kit::Name tag, int additionsOnly) const {
    // Writing additions refreshes the element's records (parts that no longer differ are cleared),
    // which belong to the set's state even when the string is asked of a const set.
    return const_cast<optionSet *>(this)->OptionString(tag, additionsOnly);
}

// The full string writes the effective value of every option. With additionsOnly just the options
// with a set record contribute, so a tag without its own table or records gives an empty string.
std::string optionSet::OptionString(kit::Name tag, int additionsOnly) const {
    valueTable *own = nullptr;
    const valueTable *inherited = nullptr;
    if (additionsOnly) {
        own = const_cast<optionSet *>(this)->FindOwnTable(tag);
        if (own)
            inherited = FindOwnTable(GetProjectTagFromElementTag(tag));
    }
    OptValueArray values = GetValueTable(tag);
    std::string s;
    for (int i = 0; i < Count(); ++i) {
        const Value &v = At(values, i);
        if (!additionsOnly) {
            Description(i).AppendToOptionString(v, s);
        } else if (own && own->HasOverrides()) {
            optionOverride &r = *own->Overrides()[static_cast<size_t>(i)];
            // Binding a reference is fine in both cases: At returns either an element of the
            // stored array or its static empty value, never part of the temporary argument.
            const Value &inh = inherited ? At(inherited->Values(), i) : At(std::nullopt, 0);
            // Refresh works on the record itself and comes first, so an override that no longer
            // differs writes nothing.
            if (r.IsSet() && r.Refresh(Description(i), v, inh))
                r.AppendAddition(Description(i), v, s);
        }
    }
    return s;
}

std::string optionSet::OptionStringOf(const OptValueArray &values) const {
    std::string text;
    for (int i = 0; i < Count(); ++i)
        Description(i).AppendToOptionString(At(values, i), text);
    return text;
}

// Writes the values as one string and parses it back, then restores those that the string could
// not carry.
ValueArray optionSet::NormalisedValues(const ValueArray &values) const {
    const OptValueArray given = values;
    const std::string text = OptionStringOf(given);
    // the folder versions after the first name their macros alike
    constexpr int kFolderVersion = 2100;
    ValueArray out = optionStringParser(*this, 0).Parse(text, kit::Name(), kFolderVersion);
    out.resize(static_cast<size_t>(Count()));
    for (int i = 0; i < Count(); ++i) {
        // a value no option string holds (never written, or a switch's that is not) stays
        std::string alone;
        Description(i).AppendToOptionString(At(given, i), alone);
        // The option has a value but writes only blanks, so parsing cannot have recovered it and
        // the given value is put back.
        if (!IsEmptyValue(At(given, i)) && alone.find_first_not_of(' ') == std::string::npos)
            out[static_cast<size_t>(i)] = At(given, i);
    }
    return out;
}

std::string optionSet::GetRelativeOptionString(kit::Name tag, const std::string *macroName,
                                               int useMacro) const {
    std::string name = macroName && useMacro ? *macroName : GetOptionMacroName(toolTag_, kit::Name(), 0);
    std::string reference = "$(" + name + ") ";
    std::string s;
    // A project, or an element without its own table, has nothing to add: the macro alone stands
    // for it, or the full string when no macro is wanted.
    if (!GetProjectTagFromElementTag(tag) || !FindOwnTable(tag)) {
        if (useMacro)
            return reference;
        s = GetOptionString(tag, 0);
    } else if (CanWriteAsAddition(tag)) {
        // The project's words come in through the macro and the element's follow. For a tool tag
        // CC and an addition -g this gives "$(PWB_CC) -g ".
        s = reference + GetOptionString(tag, 1);
    } else {
        s = GetOptionString(tag, 0);
    }
    std::string normalised;
    // Each word is followed by exactly one blank, so spacing left by single options does not show
    // up as a difference in the text.
    for (const std::string &w : ShellWordTexts(s)) {
        normalised += w;
        normalised += ' ';
    }
    return normalised;
}

// Answers 1 when the project's string followed by the element's additions can stand for the
// element's full string. It needs records, a project table and no option that demands the full
// string. Asking also refreshes the element's records, through OptionString.
int optionSet::CanWriteAsAddition(kit::Name tag) const {
    const valueTable *own = FindOwnTable(tag);
    if (!own || !own->HasOverrides())
        return 0;
    const valueTable *project = FindOwnTable(GetProjectTagFromElementTag(tag));
    if (!project)
        return 0;
    for (int i = 0; i < Count(); ++i)
        if (own->Overrides()[static_cast<size_t>(i)]->NeedsFullString(Description(i), At(own->Values(), i),
                                                                      At(project->Values(), i)))
            return 0;
    // The additions are written after every word of the project's: a word of the element's naming
    // a macro must not move past a project's word naming the same macro in another option (the
    // project's -UX before the element's -DX=1 where the element's own words have them the other
    // way round), or the macro's meaning flips.
    const std::string additions = OptionString(tag, 1);
    if (additions.find_first_not_of(' ') == std::string::npos)
        return 1;
    const optionStringParser parser(*this, 0);
    // Groups the words by the name the parser finds in them, in their order of appearance; words
    // without such a name are left out.
    auto wordsByName = [&](const std::string &text) {
        std::map<std::string, std::vector<std::string>> byName;
        for (const std::string &w : ShellWordTexts(text))
            if (std::string name = parser.NameOfOtherWord(w); !name.empty())
                byName[name].push_back(w);
        return byName;
    };
    // Words of different names may change places, but the words of one name must agree in text,
    // number and order.
    if (wordsByName(OptionString(tag, 0)) != wordsByName(OptionString(project->Tag(), 0) + additions))
        return 0;
    return 1;
}

// ---- tags and macro names ----

kit::Name optionSet::GetProjectTagFromElementTag(kit::Name tag) {
    if (!tag)
        return kit::Name();
    const std::string &t = tag.Text();
    size_t at = t.find('@');
    return at == std::string::npos ? kit::Name() : kit::Name(std::string_view(t).substr(0, at));
}

kit::Name optionSet::MayBeRemoveProjectTagFromElementTag(kit::Name elementTag, kit::Name projectTag) {
    if (!elementTag)
        return kit::Name();
    std::string_view t = elementTag.Text();
    size_t at = t.find('@');
    if (at != std::string_view::npos && t.substr(0, at) == projectTag.Text())
        return kit::Name(t.substr(at + 1));
    return elementTag;
}

kit::Name optionSet::AddProjectTagToElementTag(kit::Name elementName, kit::Name projectTag) {
    if (!elementName)
        return kit::Name();
    std::string prefix = projectTag.Text() + "@";
    // A name that already has the prefix is returned as it is, so adding twice does no harm.
    if (elementName.Text().compare(0, prefix.size(), prefix) == 0)
        return elementName;
    return kit::Name(prefix + elementName.Text());
}

std::string optionSet::CreateMacroReference(const std::string &name) { return "$(" + name + ")"; }

std::string optionSet::GetOptionMacroName(kit::Name toolTag, kit::Name elementName, int encode) {
    std::string name = "PWB_" + toolTag.Text();
    if (elementName) {
        name += "__";
        if (encode) {
            static const char digits[] = "0123456789abcdef";
            // Every byte becomes two hex digits, so any element name fits in a macro name: CC and
            // "a.c" give "PWB_CC__612e63". The unsigned type keeps bytes above 127 from giving a
            // negative index.
            for (unsigned char c : elementName.Text()) {
                name += digits[c >> 4];
                name += digits[c & 15];
            }
        } else {
            name += elementName.Text();
        }
    }
    return name;
}

std::string optionSet::GetCommandMacroName(kit::Name toolTag) {
    return GetOptionMacroName(toolTag, kit::Name(), 0) + "_CMD";
}

// Reverses GetOptionMacroName, with or without "$(" and ")" around the name: "$(PWB_CC__612e63)"
// returns CC and sets the element to "a.c". Without a "__" part, elementName is left untouched, so
// the caller should start it with a known value.
kit::Name optionSet::DecodeOptionMacroName(const std::string &name, kit::Name *elementName, int version,
                                           int encoded) {
    std::string rest = name;
    if (rest.compare(0, 2, "$(") == 0)
        rest = rest.size() >= 3 ? rest.substr(2, rest.size() - 3) : std::string();
    if (version != 1050 && rest.compare(0, 4, "PWB_") == 0)
        rest.erase(0, 4);
    size_t split = rest.find("__");
    if (split != std::string::npos) {
        std::string element = rest.substr(split + 2);
        if (encoded) {
            std::string decoded;
            bool bad = false;
            // Digits are read in pairs, and an odd last one is ignored. One character that is not
            // a hex digit makes the whole element name empty instead of half decoded.
            for (size_t i = 0; i + 1 < element.size(); i += 2) {
                int hi = HexDigitValue(element[i]), lo = HexDigitValue(element[i + 1]);
                if (hi < 0 || lo < 0) {
                    bad = true;
                    break;
                }
                decoded += static_cast<char>(hi * 16 + lo);
            }
            element = bad ? std::string() : decoded;
        }
        if (elementName)
            *elementName = kit::Name(element);
        rest.erase(split);
    }
    return kit::Name(rest);
}

} // namespace pwb

/*
 * Keeps predefined, user-defined and imported macros in one row vector, in that order, split by
 * two bounds: predefinedCount_ and userDefinedEnd_. Methods that insert rows before the end move
 * the bounds along, and a row's position decides which group it belongs to. The editor takes a
 * copy through GetEditLists, and ApplyEditLists rebuilds the rows from it, matching predefined
 * ones by position.
 */
#include "projectmanager/model/macrotable.h"

namespace pwb {

// The row count is tested too, because SetPredefinedCount can set a bound beyond the rows.
int macroTable::FindPredefined(kit::Name kind, kit::Name toolTag) const {
    for (int i = 0; i < predefinedCount_ && i < static_cast<int>(rows_.size()); ++i)
        if (rows_[static_cast<size_t>(i)].kind == kind && rows_[static_cast<size_t>(i)].tool == toolTag)
            return i;
    return -1;
}

// A kind and tool already present only get a new current name; their description and default name
// stay.
int macroTable::AddPredefinedMacro(kit::Name kind, kit::Name toolTag, const std::string &name,
                                   const std::string &description) {
    int i = FindPredefined(kind, toolTag);
    if (i >= 0) {
        rows_[static_cast<size_t>(i)].current = name;
        return 1;
    }
    // Inserted at the predefined count, so that user-defined and imported rows stay after it.
    rows_.insert(rows_.begin() + predefinedCount_, Row{kind, description, name, name, toolTag});
    ++predefinedCount_;
    // Both bounds move, as the new row pushes the user-defined ones down: 2 and 5 become 3 and 6.
    ++userDefinedEnd_;
    return 1;
}

Value macroTable::GetPredefinedName(kit::Name kind, kit::Name toolTag) const {
    int i = FindPredefined(kind, toolTag);
    return i < 0 ? std::nullopt : rows_[static_cast<size_t>(i)].current;
}

void macroTable::GetPredefinedNames(int row, std::string &current, std::string &defaultName) const {
    // at throws std::out_of_range for a bad row. A row past the predefined ones is accepted and
    // gives an empty default name.
    const Row &r = rows_.at(static_cast<size_t>(row));
    current = r.current.value_or(std::string());
    defaultName = r.defaultName.value_or(std::string());
}

// Looks for the default name, not the current one: a macro with default CC renamed to MYCC is
// found as CC. Without a match a user-defined row is added, even if one of that name exists;
// SetUserDefinedMacro is the one that replaces.
void macroTable::SetMacro(const std::string &name, const Value &value) {
    for (int i = 0; i < predefinedCount_; ++i) {
        Row &r = rows_[static_cast<size_t>(i)];
        if (r.defaultName && *r.defaultName == name) {
            r.current = value;
            return;
        }
    }
    AddUserDefinedMacro(name, value);
}

void macroTable::AddUserDefinedMacro(const std::string &name, const Value &value) {
    rows_.insert(rows_.begin() + userDefinedEnd_,
                 Row{UserDefinedKey(), name, value, std::nullopt, kit::Name()});
    ++userDefinedEnd_;
}

void macroTable::SetUserDefinedMacro(const std::string &name, const Value &value) {
    for (int i = predefinedCount_; i < userDefinedEnd_ && i < static_cast<int>(rows_.size()); ++i) {
        Row &r = rows_[static_cast<size_t>(i)];
        // In user-defined rows the description cell holds the macro's name.
        if (r.description == name) {
            r.current = value;
            return;
        }
    }
    AddUserDefinedMacro(name, value);
}

// Appending needs no change of bounds, since everything from userDefinedEnd_ on counts as
// imported.
void macroTable::AddImportedMacros(NamedValues macros) {
    for (auto &[name, value] : macros)
        rows_.push_back(Row{ImportedKey(), std::move(name), std::move(value), std::nullopt, kit::Name()});
}

// Adds to the list without clearing it, so a caller can gather several tables.
void macroTable::GetUserDefinedMacros(NamedValues &list, int withImported) const {
    size_t end = withImported ? rows_.size() : static_cast<size_t>(userDefinedEnd_);
    for (size_t i = static_cast<size_t>(predefinedCount_); i < end && i < rows_.size(); ++i)
        list.emplace_back(rows_[i].description, rows_[i].current);
}

// Kind, tool and bounds survive, so FindPredefined still finds the rows, but SetMacro no longer
// matches any default name.
void macroTable::DestroyStrings() {
    for (Row &r : rows_) {
        r.description.clear();
        r.current.reset();
        r.defaultName.reset();
    }
    importedFile_.reset();
}

// Neither argument may be this table, whose rows are cleared before the source rows are read.
void macroTable::CopyFrom(const macroTable &defaults, const macroTable *source) {
    const macroTable &from = source ? *source : defaults;
    predefinedCount_ = from.predefinedCount_;
    userDefinedEnd_ = from.userDefinedEnd_;
    importedFile_ = from.importedFile_;
    rows_.clear();
    for (size_t i = 0; i < from.rows_.size(); ++i) {
        Row r = from.rows_[i];
        // The source's own default is dropped, so a predefined row without a counterpart in
        // defaults ends up with none.
        r.defaultName.reset();
        if (static_cast<int>(i) < predefinedCount_) {
            int d = defaults.FindPredefined(r.kind, r.tool);
            if (d >= 0)
                r.defaultName = defaults.rows_[static_cast<size_t>(d)].current;
        }
        rows_.push_back(std::move(r));
    }
}

macroEditLists macroTable::GetEditLists() const {
    macroEditLists lists;
    for (size_t i = 0; i < rows_.size(); ++i) {
        const Row &r = rows_[i];
        if (static_cast<int>(i) < predefinedCount_) {
            // The suffix goes on a copy made for display; ApplyEditLists takes back only the
            // names, so it never enters the table.
            std::string shown = r.description;
            if (r.kind == CommandKey())
                shown += " command";
            else if (r.kind == OptionKey())
                shown += " options";
            lists.predefined.emplace_back(shown, r.current.value_or(std::string()));
            // Pushed for each predefined row, even without a default, to keep defaults and
            // predefined parallel.
            lists.defaults.push_back(r.defaultName.value_or(std::string()));
        } else if (static_cast<int>(i) < userDefinedEnd_) {
            lists.userDefined.emplace_back(r.description, r.current);
        } else {
            lists.imported.emplace_back(r.description, r.current);
        }
    }
    lists.importedFile = importedFile_;
    return lists;
}

void macroTable::ApplyEditLists(macroEditLists lists) {
    // Cuts off the user-defined and imported rows, which are then rebuilt from the lists in that
    // order.
    rows_.resize(static_cast<size_t>(predefinedCount_));
    // A shorter list leaves the remaining names alone. A current name of none comes back from the
    // editor form as an empty text.
    for (size_t i = 0; i < rows_.size() && i < lists.predefined.size(); ++i)
        rows_[i].current = lists.predefined[i].second;
    // With 3 predefined rows and 2 user-defined macros the bound is 5, and imported rows start
    // there.
    userDefinedEnd_ = predefinedCount_ + static_cast<int>(lists.userDefined.size());
    for (auto &[name, value] : lists.userDefined)
        rows_.push_back(Row{UserDefinedKey(), std::move(name), std::move(value), std::nullopt, kit::Name()});
    for (auto &[name, value] : lists.imported)
        rows_.push_back(Row{ImportedKey(), std::move(name), std::move(value), std::nullopt, kit::Name()});
    importedFile_ = std::move(lists.importedFile);
}

} // namespace pwb

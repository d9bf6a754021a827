// Macro tables: the predefined macros of a toolset (with the user's own names for them), the
// user-defined macros and the macros imported from a project's macro file.
#pragma once

#include "platform/kit/name.h"
#include "projectmanager/model/values.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pwb {

// (name, value) pairs; a value may be none.
using NamedValues = std::vector<std::pair<std::string, Value>>;

// The form in which the macro editor receives and gives back a table.
struct macroEditLists {
    // One row per predefined macro: description (+ " command" / " options"), current name.
    std::vector<std::pair<std::string, std::string>> predefined;
    NamedValues userDefined;
    NamedValues imported;
    // One default name per predefined macro.
    std::vector<std::string> defaults;
    // The imported macro file, none when there is none.
    Value importedFile;
};

class macroTable {
  public:
    static kit::Name CommandKey() { return kit::Name("Command Key"); }
    static kit::Name OptionKey() { return kit::Name("Option Key"); }
    static kit::Name BuildDirectoryKey() { return kit::Name("Build Directory Key"); }
    static kit::Name EnvironmentKey() { return kit::Name("Environment Key"); }
    static kit::Name UserDefinedKey() { return kit::Name("User defined Key"); }
    static kit::Name ImportedKey() { return kit::Name("Imported Key"); }

    struct Row {
        kit::Name kind;
        std::string description; // cell 1: the description, or a macro's name
        Value current;           // cell 2: the current name, or a macro's value
        Value defaultName;       // cell 3: predefined rows only
        kit::Name tool;          // cell 4: command and option rows only
    };

    int AddPredefinedMacro(kit::Name kind, kit::Name toolTag, const std::string &name,
                           const std::string &description);
    Value GetPredefinedName(kit::Name kind, kit::Name toolTag) const;
    void GetPredefinedNames(int row, std::string &current, std::string &defaultName) const;
    void SetMacro(const std::string &name, const Value &value);
    void AddUserDefinedMacro(const std::string &name, const Value &value);
    // Gives a user-defined macro of that name the value, or adds one.
    void SetUserDefinedMacro(const std::string &name, const Value &value);
    void AddImportedMacros(NamedValues macros);
    void GetUserDefinedMacros(NamedValues &list, int withImported) const;
    int GetPredefinedCount() const { return predefinedCount_; }
    void SetPredefinedCount(int n) { predefinedCount_ = n; }
    int GetUserDefinedEnd() const { return userDefinedEnd_; }
    void SetUserDefinedEnd(int n) { userDefinedEnd_ = n; }
    void SetImportedMacroFile(const Value &name) { importedFile_ = name; }
    Value GetImportedMacroFile() const { return importedFile_; }
    // Empties every text of the table; the rows stay.
    void DestroyStrings();
    // The bounds, imported file and rows of source (defaults itself when null), with the default
    // names taken from the current names of defaults.
    void CopyFrom(const macroTable &defaults, const macroTable *source);
    macroEditLists GetEditLists() const;
    void ApplyEditLists(macroEditLists lists);

    const std::vector<Row> &Rows() const { return rows_; }

  private:
    int FindPredefined(kit::Name kind, kit::Name toolTag) const;

    std::vector<Row> rows_;
    int predefinedCount_ = 0;
    int userDefinedEnd_ = 0;
    Value importedFile_;
};

} // namespace pwb

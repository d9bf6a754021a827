// Environment variables given to tools, and the parse settings of a tool's output.
#pragma once

#include "platform/kit/name.h"
#include "platform/kit/resource.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace pwb {

class environVariable {
  public:
    // From a text: "NAME = value" (blanks before the name and around "=" dropped, the value's trailing
    // blanks kept; a text starting with "=" gives an empty name), or a bare name: with askEnvironment
    // the assignment takes the variable's current value (nothing when it is not set), else it is the
    // name and "=".
    explicit environVariable(const std::string &text, bool askEnvironment = false);
    const std::string &Name() const { return name_; }
    // NAME=value
    const std::string &Assignment() const { return assignment_; }
    std::string Value() const { return assignment_.substr(name_.size() + 1); }
    // Sets the variable in the process environment and records it in the environment list (a listed
    // variable of the same name is removed from the environment and replaced in its row); 0 on
    // success.
    int Put() const;
    // Removes it from the process environment, and with removeRow its row from the list.
    void Remove(int removeRow) const;
    int Equals(const environVariable &other) const {
        return name_ == other.name_ && assignment_ == other.assignment_ ? 1 : 0;
    }
    // The row of the list holding a variable of the same name; -1 when none or no list.
    int Find() const;

  private:
    std::string name_, assignment_;
};

// Removes the variable of that name from the process environment (nothing when it is not set).
void RemoveEnvironmentVariable(const std::string &name);
// The list of the variables put (from the application's start to its end); none outside.
void CreateEnvironmentVariableList();
// Removes every listed variable from the process environment, then the list.
void DestroyEnvironmentVariableList();
const std::vector<environVariable> *EnvironmentVariableList();

// The "parse" settings of a tool, kept for the shell's output parser.
class parseData {
  public:
    parseData(const kit::ResDict &parse, kit::Name toolTag);
    static const std::array<const char *, 8> &DelimiterKeys();

    std::string sequence;                     // at most six letters
    std::vector<std::string> errorKeywords;   // at most nine words
    std::vector<std::string> warningKeywords; // at most nine words
    std::array<std::optional<std::string>, 8> delimiters;
    kit::Name toolTag;
};

} // namespace pwb

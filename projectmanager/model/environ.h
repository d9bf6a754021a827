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
    // From "NAME = value"; blanks around the name and the value are ignored.
    explicit environVariable(const std::string &text);
    const std::string &Name() const { return name_; }
    // NAME=value
    const std::string &Assignment() const { return assignment_; }
    std::string Value() const { return assignment_.substr(name_.size() + 1); }
    // Sets the variable in the process environment; 0 on success.
    int Put() const;
    // Removes it from the process environment.
    void Remove(int flag) const;
    int Equals(const environVariable &other) const {
        return name_ == other.name_ && assignment_ == other.assignment_ ? 1 : 0;
    }

  private:
    std::string name_, assignment_;
};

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

// The output of a tool turned into error items: each line is offered to the toolset plug-in's
// parser first and otherwise parsed by the tool's own parse settings.
#pragma once

#include "projectmanager/model/environ.h"
#include "projectmanager/model/plugin.h"
#include "projectmanager/model/values.h"

#include <cstddef>
#include <deque>
#include <string>
#include <vector>

namespace pwb {

// One parsed output line.
class errorItem {
  public:
    enum Type { kNone = 0, kError = 1, kWarning = 2 };

    errorItem(const parseData &settings, const std::string &line, GetParseDataDllFn parser);

    int type = kNone;
    Value description, fileName, lineNumber, errorCode;
};

// One command's parsed output: its items (the last output line first) and their counts.
class toolOutputErrors {
  public:
    toolOutputErrors(std::string commandLine, std::string baseDirectory)
        : commandLine(std::move(commandLine)), baseDirectory(std::move(baseDirectory)) {}

    // Counts an error or a warning and puts the item at the head of the list.
    void AddItem(errorItem item);
    const std::deque<errorItem> &Items() const { return items_; }

    int errorCount = 0;
    int warningCount = 0;
    std::string commandLine;
    std::string baseDirectory; // relative file names of the items are below it

  private:
    std::deque<errorItem> items_;
};

// Adds one item per line, in order, also for the lines that yield no type.
void ParseToolOutput(toolOutputErrors &record, const parseData &settings, const std::vector<std::string> &lines,
                     GetParseDataDllFn parser);

// The field that the delimiters mark from `position` on (either may be absent), or none; on a match
// `position` moves to the right delimiter (the end of the line when there is only a left one).
Value ExtractField(const std::string &line, std::size_t &position, const std::optional<std::string> &left,
                   const std::optional<std::string> &right);

} // namespace pwb

// The texts of the error browser's nodes, and what a row of it names: the window-free part of the
// error browser.
#pragma once

#include "platform/kit/path.h"
#include "projectmanager/shell/toolparse.h"

#include <optional>
#include <string>

namespace pwb {

// " Command: " and the command line, " Errors: " and " Warnings: " with the counts.
std::string CommandNodeText(const toolOutputErrors &record);
// " Error: " and the code (" Error - " without one), or the same for a warning; then " File: ",
// " Line: " and " Description: " with the fields that are set.
std::string MessageNodeText(const errorItem &item);
// Whether a command node's text is that of the command line (a command run again replaces it).
bool IsNodeOfCommand(const std::string &nodeText, const std::string &commandLine);

// The file and line that a message row names: the word after " File: ", below the base directory
// when it is relative and a main project is open; the line is the word after the next one. None
// when the row names no file.
struct errorRowTarget {
    kit::Path file;
    std::optional<std::string> line;
};
std::optional<errorRowTarget> TargetOfErrorRow(const std::string &rowText, const std::string &baseDirectory,
                                               bool mainProject);

} // namespace pwb

/*
 * Writes the one-line texts of the error tree's nodes and reads them back. The labels are shared
 * by both directions, so changing one changes what the readers search for, and the order of the
 * fields matters to TargetOfErrorRow.
 */
#include "projectmanager/shell/errortexts.h"

#include <algorithm>
#include <sstream>

namespace pwb {

namespace {

constexpr std::string_view kCommand = " Command: ";
constexpr std::string_view kErrors = " Errors: ";
constexpr std::string_view kFile = " File: ";

} // namespace

std::string CommandNodeText(const toolOutputErrors &record) {
    return std::string(kCommand) + record.commandLine + std::string(kErrors) + std::to_string(record.errorCount) +
           " Warnings: " + std::to_string(record.warningCount);
}

std::string MessageNodeText(const errorItem &item) {
    bool error = item.type == errorItem::kError;
    std::string text;
    if (item.errorCode)
        text = (error ? " Error: " : " Warning: ") + *item.errorCode;
    else
        text = error ? " Error - " : " Warning - ";
    if (item.fileName)
        text += std::string(kFile) + *item.fileName;
    if (item.lineNumber)
        text += " Line: " + *item.lineNumber;
    if (item.description)
        text += " Description: " + *item.description;
    return text;
}

bool IsNodeOfCommand(const std::string &nodeText, const std::string &commandLine) {
    if (!nodeText.starts_with(kCommand))
        return false;
    std::size_t errors = nodeText.find(kErrors);
    std::size_t upToErrors = (errors == std::string::npos ? nodeText.size() : errors) - kCommand.size();
    // Comparing over the longer length keeps "make" from matching a node of "make all" (4 against
    // 8 characters). It also copes with a command line that itself contains " Errors: ", where the
    // search stops too early.
    std::size_t length = std::max(commandLine.size(), upToErrors);
    return nodeText.compare(kCommand.size(), length, commandLine, 0, length) == 0;
}

std::optional<errorRowTarget> TargetOfErrorRow(const std::string &rowText, const std::string &baseDirectory,
                                               bool mainProject) {
    std::size_t at = rowText.find(kFile);
    if (at == std::string::npos)
        return std::nullopt;
    std::istringstream words(rowText.substr(at + kFile.size()));
    std::string name, skipped, line;
    // In " File: a.c Line: 12" the words are "a.c", "Line:" and "12"; when the text ends after the
    // name, the line stays unset.
    words >> name >> skipped >> line;
    errorRowTarget target{kit::Path(name), std::nullopt};
    if (!target.file.IsAbsolute() && mainProject)
        target.file = kit::Path(baseDirectory).Append(target.file);
    if (!line.empty())
        target.line = line;
    return target;
}

} // namespace pwb

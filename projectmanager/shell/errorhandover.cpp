/*
 * Turns a command's output lines into a record of errors and warnings, using the parse settings of
 * the tool that ran, and decides from the record's counts whether the error window is wanted.
 */
#include "projectmanager/shell/errorhandover.h"

#include "projectmanager/model/toolset.h"

namespace pwb {

std::optional<toolOutputErrors> ParseCommandOutput(const toolset &ts, kit::Name actionTag, int toolIndex,
                                                   const std::string &commandLine,
                                                   const std::vector<std::string> &lines,
                                                   const std::string &baseDirectory) {
    // The settings are dereferenced below, so a tool without them has to leave here.
    if (!ts.HasActionToolParseSettings(actionTag, toolIndex))
        return std::nullopt;
    toolOutputErrors record(commandLine, baseDirectory);
    ParseToolOutput(record, *ts.GetActionToolParseSettings(actionTag, toolIndex), lines, ts.GetParseDataDll());
    return record;
}

bool ErrorWindowWanted(const toolOutputErrors &record, int showErrorWindow) {
    switch (showErrorWindow) {
    case 0:
        return record.errorCount > 0 || record.warningCount > 0;
    case 1:
        return record.errorCount > 0;
    default:
        return false;
    }
}

} // namespace pwb

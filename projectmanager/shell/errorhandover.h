// The hand-over of a command's output to the error browser, without its window: the output parsed
// with the settings of the command's tool, and whether the error window is to show it.
#pragma once

#include "platform/kit/name.h"
#include "projectmanager/shell/toolparse.h"

#include <optional>
#include <string>
#include <vector>

namespace pwb {

class toolset;

// The output lines parsed with the parse settings of the tool at the index of the action (the
// plug-in's parser first); none when that tool has no parse settings.
std::optional<toolOutputErrors> ParseCommandOutput(const toolset &ts, kit::Name actionTag, int toolIndex,
                                                   const std::string &commandLine,
                                                   const std::vector<std::string> &lines,
                                                   const std::string &baseDirectory);

// The preference "Show error window": 0 shows errors or warnings, 1 errors only, any other value
// nothing.
bool ErrorWindowWanted(const toolOutputErrors &record, int showErrorWindow);

} // namespace pwb

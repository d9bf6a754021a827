// The toolset plug-in of the qp44 toolchain: programs of the tools, targets, command lines and the
// compiler's message lines. The functions shared by the exports are declared here for the tests.
#pragma once

#include "projectmanager/model/plugin.h"
#include "projectmanager/model/values.h"

#include <string>
#include <vector>

namespace qp44o18 {

// Appends the tool's program (and with arguments its fixed arguments and one blank); 1 for an
// unknown tool, nothing appended.
int ToolCommandText(kit::Name toolTag, std::string &text, bool withArguments);
bool IsKnownTool(kit::Name toolTag);
pwb::Value GetOptionValue(pwb::toolset *ts, pwb::projectElement *element, kit::Name toolTag,
                          const char *option);
std::string GetOptionFirstWord(pwb::toolset *ts, pwb::projectElement *element, kit::Name toolTag,
                               const char *option);
std::string QuoteIfBlank(const std::string &text);
std::string BaseNameWithoutExtension(const std::string &text);
std::string ExpandProjectMacros(const std::string &text);
std::string BuildDirectoryPrefix(pwb::project *p);
std::string BuildDirectoryMacroPrefix(pwb::toolset *ts, pwb::project *p);
std::string RelativeToBuildDirectory(pwb::project *p, const std::string &text);
std::vector<std::string> SplitCommandLine(const std::string &text);
int BuildToolCommandLine(pwb::project *p, pwb::projectElement *element, pwb::toolset *ts, pwb::tool *t,
                         pwb::CommandLines *out, bool makefileForm);

} // namespace qp44o18

// The entry points of a toolset plug-in, as the toolset binds them by name. The model and the
// plug-in build from this one header, so owning C++ values cross the library boundary.
#pragma once

#include "platform/kit/name.h"
#include "platform/kit/path.h"
#include "projectmanager/model/values.h"

#include <optional>
#include <string>
#include <vector>

namespace pwb {

class project;
class projectElement;
class toolset;
class action;
class tool;

using CommandLines = std::vector<std::string>;
using PathList = std::vector<kit::Path>;

// One option string taken from an imported command line. A record of no element refuses the import:
// its option string is the reason, naming the line.
struct importedOption {
    projectElement *element;
    kit::Name toolTag;
    std::string optionString;
};
using ImportedOptionList = std::vector<importedOption>;

extern "C" {
// Required.
typedef int (*GetExecuteCommandLinesFn)(project *, projectElement *, toolset *, action *, tool *,
                                        CommandLines *lines, int flag);
typedef int (*GetMakefileCommandLinesFn)(project *, projectElement *, toolset *, action *, tool *,
                                         CommandLines *lines, int flag);
typedef int (*GetMakefileDependenciesFn)(project *, projectElement *, toolset *, action *, int,
                                         PathList *list);
typedef int (*GetDisplayDependenciesFn)(project *, projectElement *, toolset *, action *, int,
                                        PathList *list);
typedef int (*GetTargetFn)(project *, projectElement *, toolset *, action *, int,
                           std::optional<kit::Path> *target);
// Gives none or a list of imported option records.
typedef void (*GetImportedOptionsFn)(toolset *, project *, projectElement *element,
                                     projectElement *subElement, const CommandLines *commandLines, int count,
                                     std::optional<ImportedOptionList> *records);
typedef void (*GetToolCommandFn)(kit::Name toolTag, std::string *command);
typedef void (*GetObjectFileExtensionsFn)(std::vector<std::string> *extensions);
// Optional.
typedef int (*GetParseDataDllFn)(const std::string &line, int *type, Value *description, Value *fileName,
                                 Value *lineNumber, Value *errorCode, kit::Name toolTag);
typedef int (*CheckRootVariableFn)(std::string *name);
typedef int (*CheckEnvVariableFn)(std::string *name);
typedef int (*CheckCommandFn)(tool *, std::string *command);
typedef void (*GetSpecialMakefileIncludeDirectiveFn)(project *, Value *directive);
}

} // namespace pwb

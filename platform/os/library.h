// Libraries loaded by name (<name>.so, no "lib" prefix): where one is looked for.
//
// A name holding '/' is used as given. A bare name is looked for in $QP44ROOT/lib, then in ../lib
// beside the running program, then in the caller's search directories, in that order; the working
// directory only when it is one of those.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The path of the first existing candidate, or empty when there is none.
std::string FindLibrary(std::string_view name, const std::vector<std::string> &searchDirectories = {});
// The running program's directory (empty when it cannot be read).
std::string ProgramDirectory();

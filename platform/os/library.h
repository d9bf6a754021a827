// Where the toolset's own files are looked for: libraries loaded by name (<name>.so, no "lib"
// prefix) and the programs one program starts (the debugger the simulator, the driver its tools).
//
// A library name holding '/' is used as given. A bare name is looked for in $QP44ROOT/lib, then in
// ../lib beside the running program, then in the caller's search directories, in that order; the
// working directory only when it is one of those.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The path of the first existing candidate, or empty when there is none.
std::string FindLibrary(std::string_view name, const std::vector<std::string> &searchDirectories = {});
// The running program's directory (empty when it cannot be read).
std::string ProgramDirectory();

// A program name holding '/' is a path, used as given. A bare name is looked for as an executable
// file in $QP44ROOT/bin, then beside the running program, then along PATH. The path of the first
// found; the name unchanged when none is (starting it then fails as for any missing program).
std::string FindProgram(std::string_view name);

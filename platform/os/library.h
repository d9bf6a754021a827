// Libraries loaded by name, and the directory of the running program.
//
// A library loaded by name is the file "<name>.so" (no "lib" prefix). A name holding '/' is used as
// given; a bare name is looked for in "$QP44ROOT/lib", then in "../lib" beside the running program,
// then in the caller's search directories, in that order. The working directory is searched only
// when it is one of those directories (or the user names "./name.so").
#pragma once

#include <span>
#include <string>

// The directory that holds the running program (no trailing '/'); empty when the system does not say.
std::string RunningProgramDirectory();

// The path under which the library file opens: the name itself when it holds '/', else the first
// regular file of that name along the directories above; empty when there is none.
std::string FindLibrary(const std::string &name, std::span<const std::string> searchDirectories = {});

// Loads the library at the path (every symbol bound now, none made global). Returns the handle, or
// null with the system's reason in reason when one is given. Nothing closes it again.
void *OpenLibrary(const std::string &path, std::string *reason = nullptr);
// The address of an exported symbol, or null.
void *LibrarySymbol(void *library, const char *name);

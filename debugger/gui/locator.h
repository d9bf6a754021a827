// Finding the source file that the debug information names: the name as given, the search path,
// the module's directory, beside the program as loaded, a directory chosen earlier for the same
// name, and last the user, whose answer is remembered for the rest of the process and added to the
// search path.
#pragma once

#include <cstdio>
#include <string>

#include "debugger/gui/debuggerwindow.h"

// One file name that had to be asked for: the full path it was found under, empty when the user
// declined it.
class SourceDirectoryRecord : public GwObject {
  public:
    std::string fileName; // at most 512 characters
    std::string path;     // at most 512 characters
};

// The statuses of LocateSourceFile.
inline constexpr int kSourceFound = 0, kSourceNoWayToAsk = 5, kSourceDeclined = 11, kSourceRefused = 12;

// The file opened for reading, or none with the status 5 (not found and nobody to ask: no program,
// or no window to own the question), 11 (cancelled now, or declined before with remember set) or
// 12 (the name as given is there but is no regular file to read, such as a named pipe or a
// device, or it is too large: `why` tells which, and nobody is asked). Only regular files are
// opened anywhere along the way. With remember set a cancelled question is not asked again for the
// same name.
std::FILE *LocateSourceFile(const char *fileName, int programId, DebuggerWindow *owner, int *status,
                            int remember, std::string *why = nullptr);

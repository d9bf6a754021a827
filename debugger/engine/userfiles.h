// Files a user names to a command or a dialog of the debugger. A name may stand for a named pipe
// (opening or reading it would wait for a writer for ever), a device (/dev/zero reads without end)
// or a directory: only a regular file is read, never larger than the bound of whole-file readers,
// and only a regular file (or nothing yet) is written; anything else is refused with the reason.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "support/base/userfile.h"

// The name as given, else "<directory>/<name>" along the search directories: the regular file found
// there, opened for reading, or none with `why` ("there is no such file", "it is a named pipe, not
// a regular file", "it is larger than N bytes", ...). `path` receives the name that was opened.
std::FILE *OpenUserFileAlongSearchPath(const std::string &name, std::string &why,
                                       std::string *path = nullptr);

// The regular file opened for reading as named (never along the search directories), no larger
// than the bound of whole-file readers; none with `why` otherwise.
std::FILE *OpenBoundedUserFile(const std::string &path, std::string &why);

// The reason the name may not be written: what is there is no regular file (a device, a pipe, a
// directory, a socket), or it is a file the run reads (InputRefusal). Empty when it is a regular
// file that is no input, or nothing is there yet.
std::string UserFileWriteRefusal(const std::string &name);

// The reason the name may not be written because it is a file the run reads at this moment or needs
// again: a script on the command language's include stack, a start-up file while it runs, a
// program's image or debug file, an option file ("it is the same file as the script file s.cl,
// which this run reads"). Empty when it is none of them.
std::string InputRefusal(const std::string &name);

// Opens the name for appending (emptied first with `truncate`), creating it when missing: a log
// that grows as the session goes on. A regular file or a device (/dev/null, a terminal) is opened,
// and without waiting on a pipe that has no reader; none with `why` for a named pipe, a socket, a
// directory, a file the run reads (InputRefusal) or a name that cannot be opened.
std::FILE *OpenUserFileForAppending(const std::string &name, bool truncate, std::string &why);

class ReplacingFile;

// A file a command writes for the user to keep, its new contents beside the old file until they are
// whole (ReplacingFile). Raises error 44 ": can't write file <name>: <reason>" when the name is no
// regular file, the user may not write it ("Permission denied", as a plain write says) or no new
// file can be made beside it (the folder's reason).
std::unique_ptr<ReplacingFile> ReplaceUserFile(const std::string &name);

// Puts the written file in its place: error 44 ": can't write file <name>: <reason>" when anything
// written was lost or it could not take the name (the old file is then as it was).
void CommitUserFile(ReplacingFile &file);

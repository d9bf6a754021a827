// The routines of the windows that the framework calls (through the hooks that install.cpp fills),
// and the memory window's description of bytes that the code window prints.
#pragma once

#include <string>

#include "debugger/windows/memorywindow.h"
#include "support/base/replacefile.h"

// Submits "quit" and ends the message loop with 0, also when "quit" failed.
void QuitDebuggerRoutine();
// 1 when the directory is on the source search path afterwards (it is added unless "searchpath"
// lists it), 0 on an engine error.
int AddSearchDirectory(const char *directory);
// The current context space id (made current with "context -s"), -1 on failure.
int GetContextSpace();
// Makes the space current: 1 for -1 (nothing submitted), else the request's result.
int SetContextSpace(int id);

// Save Contents of the memory or register window: the text becomes the named file's contents,
// written beside it and put in its place once whole. A failure leaves the old file as it was and
// says why in the window's message line ("Cannot open file", "Cannot write file", "Error closing
// file" with the name and the reason); a name that stands for no regular file is not written.
void SaveContentsFile(int windowId, const std::string &name, const std::string &text);

// A file picked in a dialog that stands for no regular file (a named pipe, a device, a directory):
// true after the window's message says so ("Cannot open file: <name>: <reason>"), so that nothing
// is submitted, shown or added to the search path for it. False for a regular file or a name with
// nothing there (the command run for it reports that).
bool RefusedFileName(int windowId, const std::string &name);

// MemManager::DescribeBytes, the description of bytes, is declared with the memory manager.

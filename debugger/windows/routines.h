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

// Shows in the window's message line why a Save Contents of the memory or register window failed
// ("Cannot open file", "Cannot write file", "Error closing file" with the name); nothing when the
// file was saved.
void ReportSave(int windowId, const std::string &name, ReplaceOutcome outcome);

// MemManager::DescribeBytes, the description of bytes, is declared with the memory manager.

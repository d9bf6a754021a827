// The one reader of `where`: the frame lines of a task's backtrace, and what one frame line says
// (frame number, source location, program and instruction address).
#pragma once

#include <string>
#include <vector>

#include "debugger/gui/guilocation.h"
#include "debugger/gui/guivalues.h"

// The backtrace reader behind QueryBacktrace (the framework's hook): runs "where" for the task (byTask) or
// the current task, in the short form or with "-a -r", and keeps the lines that start with a digit, without
// their leading blanks. 0, or 9 (an exception without a better code), 10 (no task, or one that cannot be
// read), 13 (no memory), or the request's error code; no lines on failure.
int BacktraceQuery(int taskId, std::vector<std::string> &lines, int byTask, int shortForm);

// Reads one frame line into the location, the program (when the space lists a program of that
// name) and the frame number: 1, or 0 for a malformed location part (frame -1, no address text).
// Any other failure raises 42.
int ParseBacktraceLine(int spaceId, const std::string &line, GuiLocation &location, GuiProgram &program,
                       int *frame);

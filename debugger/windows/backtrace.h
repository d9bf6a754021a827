// The one reader of `where`: the frame lines of a task's backtrace, and what one frame line says
// (frame number, source location, program and instruction address).
#pragma once

#include <memory>
#include <string>
#include <string_view>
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

// The frame number of a frame line as ParseBacktraceLine reads it: its first word, read with atoi.
int BacktraceFrameNumber(const std::string &line);

// Reads the frame lines of one backtrace of a space. The space's program list is read once, at the
// first line that names a program, and serves the later lines: reading a 1,000-frame backtrace line
// by line would otherwise ask the engine for it 1,000 times.
class BacktraceLineReader {
  public:
    explicit BacktraceLineReader(int spaceId);
    ~BacktraceLineReader();
    BacktraceLineReader(const BacktraceLineReader &) = delete;
    BacktraceLineReader &operator=(const BacktraceLineReader &) = delete;

    // As ParseBacktraceLine.
    int Parse(const std::string &line, GuiLocation &location, GuiProgram &program, int *frame);
    // Only what Parse leaves in the program: the one the line names, when the space lists it (true).
    // The location part is not read (no engine request for its include files). Failures raise 42.
    bool TakeProgram(const std::string &line, GuiProgram &program);

  private:
    // The program of that name into program, when the space lists it (true).
    bool TakeNamed(std::string_view name, GuiProgram &program);

    int spaceId;
    bool programsRead = false;
    std::unique_ptr<GwObjectList> programs;
};

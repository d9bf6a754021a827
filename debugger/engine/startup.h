// The debugger's entry: the command line, the start-up files and script, the main loop.
#pragma once

#include <cstdarg>
#include <string>
#include <vector>

// What the command line asked for; filled by the option handlers, read by the start-up steps.
struct StartupOptions {
    std::vector<std::string> programFiles; // at most 128
    int fileMode = 0;
    int debugMode = 0;
    int guiMode = 0;
    int batchMode = 0;
    int profileMode = 0;
    int verbose = 0;
    int startupFiles = 1;
    std::string targetName;
    int targetCount = 0;
    std::string coreFile;
    std::string logFile;
    std::string programArgs;
    bool programArgsGiven = false;
    std::vector<std::string> includeFiles; // at most 128
    std::vector<std::string> libraryDirs;  // at most 128
    std::vector<std::string> defines;      // at most 128
    int scrollSize = 0;
    int sleepSeconds = 0;
    int retries = 0;
    std::vector<std::string> guiArguments; // at most 1,024, the program's own path first
};

inline constexpr int kMaxStartupListEntries = 128;
inline constexpr int kMaxGuiArguments = 1024;

// The settings of this run of the debugger.
StartupOptions &TheStartupOptions();

// Parses the arguments (without the program name) into the settings; option errors are fatal
// errors, help pages end the process with status 1.
void ParseStartupOptions(int count, char **words);

// The variable name of a -define option: the text before its first '=', or all of it.
std::string DefineName(const std::string &define);

// The lines CheckStartupOptions runs after its checks (trace level, log file, search directories,
// defines), and the lines RunStartupScript runs (includes, connect, core or program files).
std::vector<std::string> StartupCheckLines(const StartupOptions &options);
std::vector<std::string> StartupScriptLines(const StartupOptions &options);
// The command that reads a program file named on the command line or loaded before: "program -new"
// for a debug file (.dbg), "fill" for a hex image (.hex), "load" for a linked unit.
const char *ProgramFileCommand(const std::string &file);

// The two start-up steps: checks of the settings (fatal on failure), then the generated lines run
// one by one through ExecuteScriptLine.
void CheckStartupOptions();
void RunStartupScript();

// Runs one line of generated or configuration script through the front end with its in-command
// flag set; returns 1, a failure raises a command-language error (4100).
int ExecuteScriptLine(const std::string &text);

// The fatal-error handler the debugger installs with SetFatalHandler: prints the message, shuts the
// spaces and the front end down (once), exits with status 1. (The support library's name
// FatalHandler is the handler's type.)
[[noreturn]] void DebuggerFatalHandler(const char *format, va_list args);

class Debugger;

// Makes the windowed front end from an argument count and vector (the program's path first, then
// one "-ztrace" per -ztrace option), or answers none when the window system cannot start. The
// engine sits below the windowed front end, so the program fills this in; without it -gui is a
// fatal error.
using GuiFrontEndFactory = Debugger *(*)(int *count, char **words);
void SetGuiFrontEndFactory(GuiFrontEndFactory factory);

// The start-up steps of the entry, in order, up to and with the front end's Startup: options,
// front end, start-up files and script. A start-up failure is fatal for the console front end; the
// windowed one receives its text through Startup.
void DebuggerStartup(int count, char **words);
// What the last start said of each start-up file it skipped ("start-up file <path> skipped:
// <reason>"), in order; a windowed front end shows them where they can be read whole.
const std::vector<std::string> &SkippedStartupFiles();
// The main loop: one dispatcher pass at a time, for ever; an error that reaches it is printed.
[[noreturn]] void DebuggerMainLoop();
// Called after an event of the main loop ended a target: an error it raised (a target that ended
// or was lost) was written out, or a target program ended. The windowed front end shows its windows
// the state the target was left in. None at first.
void SetTargetEndHook(void (*hook)());
// Called by the event handling of a target whose program ended (its kernel disconnects at the
// dispatcher's next poll): the pass of the main loop that handled it polls once more and calls the
// hook.
void NoteTargetEnded();
// One pass of the main loop's dispatcher, waiting at most the seconds given (-1: until an event):
// an error an event raises is written out and the hook called, as it is after a noted end. The
// dispatcher's answer, or -1 after an error.
int DispatchEvents(int seconds);

// The program entry: DebuggerStartup, then DebuggerMainLoop; returns only through the process exit.
[[noreturn]] void DebuggerMain(int count, char **words);

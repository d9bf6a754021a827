/*
 * Holds the ordered table of command names and hands it to the command language, together with the
 * general help topic, the first time a CommandTable is constructed. Rows that carry their own
 * handler are registered directly; the rest wait for a library to call SetCommandHandler, which
 * stores the handler at the same index in a parallel array. The static flag `registered` links the
 * two paths: before it is set a supplied handler is only remembered, afterwards it is registered
 * at once. A few small handlers (log, quit, save and the unimplemented ones) also live here and
 * act on the global debugger object.
 */
#include "debugger/engine/commands.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "debugger/engine/debugger.h"
#include "debugger/engine/imagecommands.h"
#include "debugger/engine/memorycommands.h"
#include "debugger/engine/spacecommands.h"
#include "debugger/engine/userfiles.h"
#include "support/cl/cl.h"

const char *const kGeneralHelpText =
    "target  commands - target, memory, runtime, space, traphandler, informs\n"
    "interface commands - connect, disconnect, reset, restart, jtag\n"
    "boot commands - load\n"
    "low-level commands - peek, poke, display, modify, fill, memset, startstate, register, mnemonic\n"
    "symbolic commands - directory, statement, sizeof, addressof, modules, symbols, entry\n"
    "event commands - break, events, wait, timer \n"
    "execution commands - go, step, stepout, stop, reverse, forward \n"
    "state commands - where, print, alter\n"
    "trace commands - trace, tracedump, traceload, tracebuffer\n"
    "profiling commands - coverage, profile, stats\n"
    "address space commands - session, save, dump, copy, core, compare\n"
    "misc commands - context, quit, write, log, cd, pwd, help\n";

namespace {

void NotImplementedCommand() { clraise("command not implemented"); }

void SaveCommand() { DebugError(40, "core and dump commands should be used"); }

// A file name opens a log and turns logging on; without one, only the switches count. -off is
// tested before -on and so wins when both are given, and a bare `log` changes nothing.
void LogCommand() {
    std::int32_t create = 0;
    std::int32_t off = 0;
    std::int32_t on = 0;
    const char *file = nullptr;
    // The parser writes its results through these pointers into the locals above, so each local
    // keeps its initial value when its argument is absent.
    const CLArgSpec fileSpec[] = {{kCLArgString, &file}};
    const CLArgForm forms[] = {{0, nullptr}, {1, fileSpec}};
    // The short and the long spelling share one variable, so either one asks for a new file.
    const CLOption options[] = {
        {"c", &create, {kCLArgFlag, nullptr}},
        {"creat", &create, {kCLArgFlag, nullptr}},
        {"off", &off, {kCLArgFlag, nullptr}},
        {"on", &on, {kCLArgFlag, nullptr}},
    };
    const CLArgDescriptor descriptor = {2, forms, 4, options};
    clparseargs(&descriptor, 0, nullptr);

    Debugger &debugger = *theDebugger;
    // A file name takes precedence over the switches: `log x -off` still ends with logging on,
    // because this branch returns before they are looked at.
    if (file) {
        // A log file kept open while logging was off is closed too, so that none is left behind.
        if (debugger.logFile)
            std::fclose(debugger.logFile);
        // Cleared before the new file is opened: DebugError does not return, so after a failed
        // open the debugger must hold neither the closed stream nor an active logging flag.
        debugger.logFile = nullptr;
        debugger.logging = 0;
        // Only a regular file takes the log: a pipe would hold every command until it is read.
        std::string why;
        std::FILE *stream = OpenUserFileForAppending(file, create != 0, why);
        if (!stream)
            DebugError(44, ": failed to open log file %s: %s\n", file, why.c_str());
        // The stream is stored before its buffering is set, so a failure there still leaves it
        // with the debugger, and the next `log` with a file name closes it. Logging stays off in
        // that case.
        debugger.logFile = stream;
        debugger.logName = file;
        // Without buffering each write goes out at once, so the log is current even if the
        // debugger ends abruptly. setvbuf has to come before any other operation on the stream.
        if (std::setvbuf(stream, nullptr, _IONBF, 0) != 0)
            DebugError(44, ": failed set log file buffering to character mode %s\n", file);
        debugger.logging = 1;
        return;
    }
    // Logging is paused but the stream stays open, which lets a later `log -on` continue in the
    // same file.
    if (off) {
        debugger.logging = 0;
        if (debugger.logFile)
            std::fflush(debugger.logFile);
    } else if (on) {
        // Logging can only resume on a stream opened by an earlier `log` with a file name.
        if (!debugger.logFile)
            DebugError(31, "log filename must be given\n");
        debugger.logging = 1;
    }
}

// The status stays 0 when no argument is given, so a plain `quit` reports success to the shell.
void QuitCommand() {
    std::int32_t status = 0;
    const CLArgSpec statusSpec[] = {{kCLArgInt, &status}};
    const CLArgForm forms[] = {{0, nullptr}, {1, statusSpec}};
    const CLArgDescriptor descriptor = {2, forms, 0, nullptr};
    clparseargs(&descriptor, 0, nullptr);
    ExitDebugger(status);
}

struct CommandRow {
    const char *name;
    CLHandler handler; // none: a library above the engine supplies it (SetCommandHandler)
    const char *help;
};

const char kNotImplementedHelp[] = "command not implemented\n";

// In registration order. A row without a handler belongs to a library above the engine; it is
// registered once that library has supplied its handler, and until then the name is unknown.
const CommandRow kCommandRows[] = {
    {"space", SpaceCommand, kSpaceHelp},
    {"target", nullptr, nullptr},
    {"connect", nullptr, nullptr},
    {"memory", MemoryCommand, kMemoryHelp},
    {"disconnect", nullptr, nullptr},
    {"reset", nullptr, nullptr},
    {"restart", nullptr, nullptr},
    {"traphandler", nullptr, nullptr},
    {"load", nullptr, nullptr},
    {"informs", InformsCommand, kInformsHelp},
    {"peek", PeekCommand, kPeekHelp},
    {"poke", PokeCommand, kPokeHelp},
    {"display", DisplayCommand, kDisplayHelp},
    {"modify", ModifyCommand, kModifyHelp},
    {"fill", FillCommand, kFillHelp},
    {"memset", MemsetCommand, kMemsetHelp},
    {"startstate", StartstateCommand, kStartstateHelp},
    {"register", RegisterCommand, kRegisterHelp},
    {"mnemonic", MnemonicCommand, kMnemonicHelp},
    {"program", nullptr, nullptr},
    {"task", nullptr, nullptr},
    {"context", ContextCommand, kContextHelp},
    {"runtime", nullptr, nullptr},
    {"searchpath", nullptr, nullptr},
    {"statement", nullptr, nullptr},
    {"addressof", nullptr, nullptr},
    {"sizeof", nullptr, nullptr},
    {"modules", nullptr, nullptr},
    {"symbols", nullptr, nullptr},
    {"entry", nullptr, nullptr},
    {"events", nullptr, nullptr},
    {"break", nullptr, nullptr},
    {"watch", nullptr, nullptr},
    {"wait", nullptr, nullptr},
    {"timer", nullptr, nullptr},
    {"go", nullptr, nullptr},
    {"step", nullptr, nullptr},
    {"stepout", nullptr, nullptr},
    {"stop", nullptr, nullptr},
    {"reverse", NotImplementedCommand, kNotImplementedHelp},
    {"forward", NotImplementedCommand, kNotImplementedHelp},
    {"where", nullptr, nullptr},
    {"print", nullptr, nullptr},
    {"alter", nullptr, nullptr},
    {"trace", nullptr, nullptr},
    {"tracebuffer", nullptr, nullptr},
    {"tracedump", nullptr, nullptr},
    {"traceload", nullptr, nullptr},
    {"coverage", NotImplementedCommand, kNotImplementedHelp},
    {"profile", nullptr, nullptr},
    {"stats", NotImplementedCommand, kNotImplementedHelp},
    {"save", SaveCommand, "save command obolete\n  core and dump commands should be used\n"},
    {"dump", DumpCommand, kDumpHelp},
    {"copy", CopyCommand, kCopyHelp},
    {"compare", CompareCommand, kCompareHelp},
    {"core", CoreCommand, kCoreHelp},
    {"session", SessionCommand, kSessionHelp},
    {"log", LogCommand,
     "log logfile -c[reat]\n  record all debugger input/output to logfile\n  -c[reat] new file - default is "
     "to "
     "append\nlog -off -on\n  turn on/off logging\n"},
    {"jtag", JtagCommand, kJtagHelp},
    {"quit", QuitCommand, "quit [status]\n  quit the debugger returning optional status value to shell\n"},
    {"privateid", PrivateidCommand, kPrivateidHelp},
};

// Derived from the table, so the array of supplied handlers grows by itself when a row is added.
constexpr std::size_t kRowCount = sizeof kCommandRows / sizeof kCommandRows[0];

// The handlers and help texts supplied for the rows without a handler, index-aligned with the rows.
struct SuppliedRow {
    CLHandler handler = nullptr;
    const char *help = nullptr;
};
std::array<SuppliedRow, kRowCount> suppliedRows;
// Shared by all CommandTable objects, unlike the state word, which each object has for itself.
bool registered = false;

} // namespace

// Only rows without a handler of their own can match: "go" is accepted, while "peek" gives false
// just as an unknown name does. Before registration a second call for the same name replaces the
// first. The help pointer is stored, not copied, so its text must stay alive until the table has
// been registered.
bool SetCommandHandler(const char *name, CLHandler handler, const char *help) {
    for (std::size_t i = 0; i < kRowCount; ++i) {
        if (kCommandRows[i].handler != nullptr || std::strcmp(kCommandRows[i].name, name) != 0)
            continue;
        suppliedRows[i] = {handler, help};
        // Supplied after the table was registered (a late library): the row joins at the end.
        if (registered && handler != nullptr)
            claddcommand(kCommandRows[i].name, handler, help);
        return true;
    }
    return false;
}

// A handler in the table itself is preferred, then the supplied one; a row with neither is passed
// over. Going by row index keeps the table's order, whatever the order in which the libraries
// supplied their handlers.
CommandTable::CommandTable() {
    if (!registered) {
        // The language keeps the first registration of a name, so the rows and the topic go in once.
        for (std::size_t i = 0; i < kRowCount; ++i) {
            const CommandRow &row = kCommandRows[i];
            if (row.handler != nullptr)
                claddcommand(row.name, row.handler, row.help);
            else if (suppliedRows[i].handler != nullptr)
                claddcommand(row.name, suppliedRows[i].handler, suppliedRows[i].help);
        }
        claddhelptopic(kGeneralHelpText);
        // From here on SetCommandHandler has to register a row itself, since this loop will not
        // run again.
        registered = true;
    }
    // Cleared for every new table, also when the registration above was skipped.
    state = 0;
}

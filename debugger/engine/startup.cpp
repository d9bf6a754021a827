// The debugger's entry: start-up in its fixed order, then the main loop.
#include "debugger/engine/startup.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "debugger/engine/addressspace.h"
#include "debugger/engine/debugger.h"
#include "debugger/engine/output.h"
#include "debugger/engine/spacetable.h"
#include "platform/os/console.h"
#include "support/base/exceptions.h"
#include "support/base/fatal.h"
#include "support/base/inputfiles.h"
#include "support/base/searchpath.h"
#include "support/base/startup.h"
#include "support/base/userfile.h"
#include "support/cl/cl.h"

namespace {

std::vector<std::string> skippedStartupFiles;

// Runs the start-up command files "<directory>/<name>" (the name alone without a directory) that
// are there, in their order, as one text. One that is there but is no regular file (a named pipe, a
// device) is skipped with its reason, and the start goes on with the others. While the text runs,
// no command writes over the files.
void RunStartupFiles(std::initializer_list<std::pair<const char *, const char *>> files, bool log) {
    std::string text;
    std::vector<InputFileMark> marks;
    for (const auto &[directory, name] : files) {
        std::string line;
        if (IncludeLineIfExists(directory, name, line) == 0)
            continue;
        std::string path = directory ? directory : "";
        if (!path.empty() && path.back() != '/')
            path += '/';
        path += name;
        std::string why;
        int fd = OpenUserFileDescriptor(path, why);
        if (fd < 0) {
            skippedStartupFiles.push_back("start-up file " + path + " skipped: " + why);
            DebugOutput(skippedStartupFiles.back() + "\n");
            continue;
        }
        ::close(fd);
        text += line;
        marks.emplace_back(path, "start-up file");
    }
    if (text.empty())
        return;
    if (log && theDebugger)
        theDebugger->LogText(text);
    ExecuteScriptLine(text);
}

} // namespace

int ExecuteScriptLine(const std::string &text) {
    theDebugger->inCommand = 1;
    theDebugger->Execute(text);
    theDebugger->inCommand = 0;
    return 1;
}

namespace {
// The log is opened before any script runs and written from then on: never over a file this run
// reads (the start-up files, the -include scripts, the program and core files, option files).
void RefuseLogOverInput(const StartupOptions &options) {
    if (options.logFile.empty())
        return;
    InputFiles inputs;
    auto startup = [&](const char *directory, const char *name) {
        if (directory)
            inputs.Add(std::string(directory) + (*directory && directory[std::strlen(directory) - 1] == '/' ? "" : "/") +
                           name,
                       "start-up file");
    };
    startup(GetRootDirectory(), "qp44rc");
    if (options.startupFiles) {
        startup(GetHomeDirectory(), "qp44.rc");
        inputs.Add("qp44.rc", "start-up file");
    }
    for (const std::string &name : options.includeFiles) {
        const std::string found = FindUserFileOnSearchPath(name.c_str());
        inputs.Add(found.empty() ? name : found, "start-up script");
    }
    for (const std::string &name : options.programFiles)
        inputs.Add(name, "program file");
    inputs.Add(options.coreFile, "core file");
    if (std::string why = inputs.Refusal(options.logFile); !why.empty())
        FatalError("cannot write log file %s: %s\n", options.logFile.c_str(), why.c_str());
}
} // namespace

void CheckStartupOptions() {
    const StartupOptions &options = TheStartupOptions();
    if (options.scrollSize > 2599)
        FatalError("Maximum scroll size is 2599\n");
    // A terminal on Linux has no screen-buffer height to set: an accepted size changes nothing.
    if (options.fileMode && options.targetCount == 0 && options.coreFile.empty())
        FatalError("no target or corefile specified\n");
    if (options.targetCount > 1)
        FatalError("multiple targets specified\n");
    // A -define name is pasted into an assignment: anything but a plain variable name is refused
    // before any line runs.
    for (const std::string &define : options.defines)
        if (std::string name = DefineName(define); !clisvariablename(name.c_str()))
            FatalError("-define: invalid variable name \"%s\"\n", name.c_str());
    RefuseLogOverInput(options);
    for (const std::string &line : StartupCheckLines(options))
        ExecuteScriptLine(line);
}

void RunStartupScript() {
    for (const std::string &line : StartupScriptLines(TheStartupOptions()))
        ExecuteScriptLine(line);
}

void DebuggerFatalHandler(const char *format, va_list args) {
    static int activeReports = 0;
    ++activeReports;
    std::vfprintf(stdout, format, args);
    std::fflush(stdout);
    if (activeReports == 1 && theDebugger) {
        ShutdownSpaces();
        delete theDebugger;
        theDebugger = nullptr;
    }
    --activeReports;
    std::exit(1);
}

namespace {

GuiFrontEndFactory guiFrontEndFactory = nullptr;

// The windowed front end over the settings' argument vector, which lives as long as the settings.
void CreateGuiFrontEnd(StartupOptions &options) {
    static std::vector<char *> vector;
    vector.clear();
    for (std::string &argument : options.guiArguments)
        vector.push_back(argument.data());
    vector.push_back(nullptr);
    int count = static_cast<int>(options.guiArguments.size());
    if (!guiFrontEndFactory)
        FatalError("windowed front end not available\n");
    // A front end that could not start (no display, no resources) has said why already.
    if (!guiFrontEndFactory(&count, vector.data()))
        FatalError("%s", "");
}

} // namespace

void SetGuiFrontEndFactory(GuiFrontEndFactory factory) { guiFrontEndFactory = factory; }

void DebuggerMain(int count, char **words) {
    DebuggerStartup(count, words);
    DebuggerMainLoop();
}

const std::vector<std::string> &SkippedStartupFiles() { return skippedStartupFiles; }

void DebuggerStartup(int count, char **words) {
    skippedStartupFiles.clear();
    GuardStandardInput();
    SetFatalHandler(DebuggerFatalHandler);
    InstallFatalNewHandler();

    StartupOptions &options = TheStartupOptions();
    options = StartupOptions{};
    options.guiArguments.assign(1, count > 0 && words[0] ? words[0] : "qp44run");
    ParseStartupOptions(count > 0 ? count - 1 : 0, count > 0 ? words + 1 : words);

    if (options.guiMode)
        CreateGuiFrontEnd(options);
    else if (options.batchMode)
        new ConsoleDebugger(1);
    else if (options.fileMode && !options.debugMode)
        new ConsoleDebugger(1);
    else
        new ConsoleDebugger(0);

    clsetstringvariable("clhosttype", "LINUX");

    int failed = GuardedRegion([&options] {
        InitSearchPath();
        CheckStartupOptions();
        RunStartupFiles({{GetRootDirectory(), "qp44rc"}}, false);
        // The configuration script's procedures are commands to the user (enable, delete,
        // processor, ...): their errors read as those commands' own.
        clsetcommandscript("qp44run.cfg");
        ExecuteScriptLine("include qp44run.cfg\n");
        // What the toolset's start-up files defined is listed apart from the user's procedures.
        clmarkstartupprocedures();
        if (options.startupFiles)
            RunStartupFiles({{GetHomeDirectory(), "qp44.rc"}, {nullptr, "qp44.rc"}}, true);
        RunStartupScript();
    });
    // Ctrl-C during start-up ends what runs as it does at the prompt: the start-up text it
    // interrupted and the steps after it are left, the error is said, and the debugger goes on to
    // its prompt (only an interactive console catches the interrupt; a run without one ends by it).
    if (failed && !options.guiMode && clinterruptrequested()) {
        clclearinterrupt();
        ReportLastError();
        failed = 0;
    }
    // An error that ended a start-up text was reported already when errors are ignored (clerror -i
    // reports each as it happens): it is not printed a second time.
    if (failed && !options.guiMode)
        FatalError("%s", LastExceptionCode() == kCommandLanguageException && cllasterrorreported()
                             ? ""
                             : LastErrorText().c_str());
    if (failed) {
        std::string error = LastErrorText();
        theDebugger->Startup(error.c_str());
    } else {
        theDebugger->Startup(nullptr);
    }
}

namespace {

// In a run without a user: every connected space has stopped and no timer runs, so no event can
// come any more (a `when` action that did not resume the target, a stop command, an error).
bool RunCannotGoOn() {
    if (!theDebugger->runMode || !theDebugger->spaceTable || theDebugger->dispatcher->TimerCount() > 0)
        return false;
    bool connected = false;
    for (AddressSpace *space : theDebugger->spaceTable->spaces) {
        if (!space || !space->IsConnected())
            continue;
        if (!space->execution || !space->execution->IsStopped())
            return false;
        connected = true;
    }
    return connected;
}

} // namespace

void DebuggerMainLoop() {
    for (;;) {
        auto *console = dynamic_cast<ConsoleDispatcher *>(theDebugger->dispatcher.get());
        if (console && console->IsEmpty()) {
            // Nothing to wait on (batch mode or a core dump without a terminal): read commands from
            // standard input, or end when it cannot be read at all.
            if (!theDebugger->OpenConsole())
                ExitDebugger(1);
            theDebugger->EnterInteractiveMode();
        }
        if (console && RunCannotGoOn()) {
            // The reports at hand are taken first; then, as after a stop that nothing takes, the
            // user is asked for commands on a terminal, and without one the run ends.
            while (DispatchEvents(0) > 0) {
            }
            if (RunCannotGoOn() && !(theDebugger->OpenConsole() && theDebugger->EnterInteractiveMode()))
                EndUnattendedRun();
        }
        DispatchEvents(-1);
    }
}

namespace {
void (*targetEndHook)() = nullptr;
bool targetEnded = false;
} // namespace

void SetTargetEndHook(void (*hook)()) { targetEndHook = hook; }

// Only a front end that shows the end asks to hear of it.
void NoteTargetEnded() { targetEnded = targetEndHook != nullptr; }

int DispatchEvents(int seconds) {
    // An end noted inside a command (its `wait`) is shown before this pass waits for anything.
    const bool endedBefore = targetEnded;
    int answer = 0;
    int failed = GuardedRegion([&] { answer = theDebugger->dispatcher->Wait(endedBefore ? 0 : seconds); });
    // The ended target's kernel disconnects when the dispatcher next polls it: once it has, the
    // hook sees the space as it was left.
    if (!failed && targetEnded)
        failed = GuardedRegion([] { theDebugger->dispatcher->Wait(0); });
    if (failed)
        ReportLastError();
    if ((failed || targetEnded) && targetEndHook) {
        targetEnded = false;
        targetEndHook();
    }
    return failed ? -1 : answer;
}

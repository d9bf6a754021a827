// The debugger's front ends: the base that every front end fills (output, log file, captured
// execution, command lines through the command language) and the console front end.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <string_view>

#include "debugger/console/terminal.h"
#include "debugger/engine/output.h"
#include "support/events/dispatcher.h"

class CommandTable;
class SpaceTable;
class CommandServices;

class Debugger {
  public:
    // Installs the command language's hooks (output, more input, error print) and the error
    // module's printer, creates the command table, the space table; becomes theDebugger.
    Debugger();
    // Closes the log file, deletes the command table; theDebugger is empty afterwards.
    virtual ~Debugger();
    Debugger(const Debugger &) = delete;
    Debugger &operator=(const Debugger &) = delete;

    virtual void Write(std::string_view text) = 0;
    // An event notification: Write, then the log file when logging.
    virtual void Notify(std::string_view text);
    // Supplies a further input line to the command language: sets text and returns non-zero, or
    // returns 0 when there is none.
    virtual int InputFn(const char **text) = 0;
    virtual void ErrorFn(int fatal, int word1, int word2) = 0;
    // Called once after the start-up script, with the start-up error text or none.
    virtual void Startup(const char *errorText) = 0;
    // 0 when a terminal exists whose standard input is not a terminal device; otherwise leaves run
    // mode and returns 1.
    virtual int EnterInteractiveMode();
    // The private dispatcher of a `wait`: a plain one here; a windowed front end gives one that
    // also serves its windows, so that they stay alive while the command waits.
    virtual std::unique_ptr<EventDispatcher> MakeWaitDispatcher();

    // Runs a text through the command language with inCommand set; 1, or raises 4100. The
    // caller's inCommand and capture are restored afterwards, so a command may run text. The
    // language's result word goes to result when one is given.
    int Execute(const std::string &text, std::int32_t *result = nullptr);
    // Execute with the output collected into the record instead of written; 1, or raises 4100
    // (the record keeps what was captured so far).
    int ExecuteCapture(const std::string &text, CommandOutput &output);

    // Makes sure of the console terminal and registers it with the dispatcher: 1, or 0 when
    // standard input cannot be read at all.
    int OpenConsole();

    // The target program's console input and output, through the terminal.
    void TerminalWrite(std::string_view text, int toError);
    int TerminalRequestLine(int size, TerminalCallback callback);
    int TerminalRequestKey(TerminalCallback callback);
    int TerminalPollKey(int &key);

    // Writes the text to the log file (flushed) when logging. The first write that fails is
    // reported through Write, naming the file and why, and ends the logging: the file is closed.
    void LogText(std::string_view text);

    int logging = 0;
    std::FILE *logFile = nullptr;
    std::string logName; // the log file's name as given
    std::unique_ptr<EventDispatcher> dispatcher;
    int runMode = 0;
    int inCommand = 0;
    CommandOutput *capture = nullptr;
    Terminal *terminal = nullptr;
    std::unique_ptr<CommandTable> commandTable;
    std::unique_ptr<SpaceTable> spaceTable;
    CommandServices *commandServices = nullptr;
};

// The one front end; empty before it is created and after it is deleted.
extern Debugger *theDebugger;

// Deletes every address space and the space table; an error there is swallowed.
void ShutdownSpaces();
// Ends the debugger: spaces deleted, front end deleted, process exit with the status.
[[noreturn]] void ExitDebugger(int status);
// A run without a user that can go no further (its target stopped for good): prints where the
// current task is, shuts the spaces down and ends with status 1.
[[noreturn]] void EndUnattendedRun();

// The dispatcher of the console front end: it can tell that nothing is registered with it.
class ConsoleDispatcher : public EventDispatcher {
  public:
    bool IsEmpty() const;
};

// Watches for an interrupt (Ctrl-C; Escape or Stop in the windows) in a dispatcher: each request is
// taken once, counted and handed to the callback when one is given.
class InterruptWatch : public EventObject {
  public:
    explicit InterruptWatch(std::function<void()> onRequest = nullptr) : onRequest_(std::move(onRequest)) {}
    int GetHandles(WaitHandle *handles, int max) override;
    int IsReady() override { return 0; }
    int HandleEvent(WaitHandle which) override;
    int requests = 0;

  private:
    std::function<void()> onRequest_;
};

// The command-line front end over the console terminal.
class ConsoleDebugger : public Debugger {
  public:
    // Run mode 0 enters interactive mode at once.
    explicit ConsoleDebugger(int runMode);
    ~ConsoleDebugger() override;

    void Write(std::string_view text) override;
    int InputFn(const char **text) override;
    void ErrorFn(int fatal, int word1, int word2) override;
    void Startup(const char *) override {}
    int EnterInteractiveMode() override;

    // The completion of a line request: runs the line and arms the next request. Length 0 is the end
    // of input, which ends the debugger as `quit` does.
    void ExecuteLine(const std::string &line, int length);
    // Asks the terminal for the next line, of any length.
    void RequestLine();

    // A command line is taken whole, typed or redirected.
    static constexpr int kLineSize = std::numeric_limits<int>::max();

  private:
    // Ctrl-C on the terminal: an interrupt of the running command, or at the prompt the end of the
    // typed line (see InterruptWatch).
    void CatchInterrupts();

    std::string mLineBuffer;
    std::unique_ptr<EventObject> mInterruptWatch;
};

// A front end without a console that discards what the engine writes: for programs that drive the
// engine themselves (benchmarks, fuzz targets). It has a dispatcher like the console front end.
class SilentDebugger : public Debugger {
  public:
    SilentDebugger() { dispatcher = std::make_unique<ConsoleDispatcher>(); }
    void Write(std::string_view) override {}
    int InputFn(const char **) override { return 0; }
    void ErrorFn(int, int, int) override {}
    void Startup(const char *) override {}
};

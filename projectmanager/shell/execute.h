// Tool execution: a tool action's command lines run one after another as child processes, their
// output captured through a pipe into the output pane and the action log, and handed to the error
// browser after each command. The main thread never waits for a child: a reader thread per running
// command (taken from a pool that keeps the threads of earlier commands) reads the pipe and waits
// for the process, and reaches the main thread only through posted events. Beside it, the detached start of
// one command line (shellLauncher).
#pragma once

#include "platform/os/process.h"
#include "projectmanager/shell/application.h"
#include "projectmanager/shell/outputtext.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace pwb {

// Commands, each a program and its arguments as words.
using CommandList = std::vector<std::vector<std::string>>;

class outputRefreshEvent;
class commandEndEvent;

class execute {
  public:
    enum RunFlags { runFinished = 1, runFailed = 2, runStopped = 4, runCannotExecute = 8 };
    static constexpr std::size_t kReadSize = 2048;
    // The least time between two refreshes of the pane that a run asks for on its own (the echoed
    // command lines, the end of a command): each refresh redraws the main window, which a build of
    // many short commands would otherwise do once or twice per command.
    static constexpr std::chrono::milliseconds kRefreshInterval{100};

    execute(outputText *output, shellApplication &application, eventPoster &poster);
    // Stops a command still running and waits for its reader.
    ~execute();
    execute(const execute &) = delete;
    execute &operator=(const execute &) = delete;

    // Starts a run unless one is going on. The log path and the run directory may be absent (no
    // log; the child runs in the current directory). A simulated run starts "true" for every
    // command. The kind words name the kind of program of each command.
    void Run(CommandList commands, bool captureOutput, bool clearOutput, bool browseErrors,
             const std::optional<std::string> &logPath, bool simulate,
             std::optional<std::string> runDirectory, std::vector<std::string> kindWords = {});
    void Prepare(CommandList commands, bool captureOutput, bool browseErrors,
                 const std::optional<std::string> &logPath, bool simulate,
                 std::vector<std::string> kindWords);
    void StartCommand();
    // Stops the run at whatever point it is, until its end is handled: ends the running command's
    // process group and the groups that ended commands of the run left processes in, and no further
    // command starts. A run stopped so ends with "Action stopped".
    void Stop();
    // The files the run's commands write (names in the current directory, which the run takes as
    // its own), noted as they are before the run starts.
    // A run that is stopped deletes each one its command changed, as make deletes the target of a
    // recipe it interrupts: a half-written output never looks up to date. Each deleted file is named
    // in the output.
    void SetOutputs(const std::vector<std::string> &paths);
    std::string GetCommandText() const { return commandText_; }
    std::string GetBaseDirectory() const { return workingDirectory_; }
    std::vector<std::string> GetRunOutputLines() const;
    void WriteLog(const std::string &text);
    void FreeRun();
    void EndOfRun();

    int RunFlags() const { return flags_; }
    // The index of the running (or last) command.
    std::size_t CommandIndex() const { return commandIndex_; }

  private:
    friend class outputRefreshEvent;
    friend class commandEndEvent;
    void ReaderThread(int readEnd);
    void CommandEnded();
    void RefreshHandled();
    // Refreshes the pane unless it was shown less than the refresh interval ago. With a reader to
    // come (owed), the reader asks for the refresh once the interval is over, so that the echo of
    // a command that runs longer is shown.
    void PacedRefresh(bool owed);
    // Once the stopped run's process is gone: deletes the outputs it changed. The deleted names.
    std::vector<std::string> DeleteChangedOutputs();
    // Reader thread: waits until the descriptor is readable (or has ended): 1; or, when another
    // descriptor is given, until that one is readable while the first is not: 2. Posts the refresh
    // the pane owes when it falls due. 0 when the wait itself fails.
    int AwaitReadable(int descriptor, int other = -1);
    void TakeOwedRefresh();
    // Collects the run's processes that ended: the last command's and those of leftGroups_.
    void CollectProcesses();

    outputText *output_;
    shellApplication &application_;
    eventPoster &poster_;
    std::unique_ptr<commandEndEvent> pendingEnd_;
    std::string workingDirectory_;
    std::optional<std::string> runDirectory_;
    // The running command's process. The reader thread awaits its end and reads its status without
    // collecting it; the main thread collects it once the end is handled, so that until then Stop
    // can signal its group (a group whose leader is not collected cannot be reused).
    std::mutex processLock_;
    ChildProcess process_;
    // Set by the reader when the command ended while its output pipe was still held open: a process
    // it started lives on in its group.
    bool outputHeld_ = false;
    // The leaders (ended, not collected) of ended commands of the run that left processes holding
    // their output: Stop ends their groups too. Collected at the end of the run.
    std::vector<ChildProcess> leftGroups_;
    // From Run until the run's end is handled.
    bool running_ = false;
    std::future<void> reader_; // the running command's reader, done once its end is posted
    // Set while a refresh event is ready to be posted: at most one is on its way at a time.
    std::atomic<bool> syncFlag_ = false;
    std::unique_ptr<outputRefreshEvent> pendingRefresh_;
    // When the refresh that the pace held back is due (steady-clock ticks), 0 when none is owed:
    // set by the GUI thread before the reader starts or when it refreshes, taken by the reader.
    std::atomic<std::int64_t> refreshDue_ = 0;
    std::vector<std::string> kindWords_;
    std::atomic<int> flags_ = runFinished;
    std::vector<std::string> programWords_;
    CommandList commandWords_;
    std::size_t commandIndex_ = 0;
    bool capture_ = false;
    bool browse_ = false;
    bool simulate_ = false;
    std::string commandText_;
    outputText::Mark outputOffset_;
    std::FILE *log_ = nullptr;
    std::string logPath_;
    std::string logFailure_; // why the log was given up, set by the thread that wrote it
    // An output and what it was before the run: absent, or its modification time.
    struct output {
        std::string name; // as given
        std::string path; // absolute
        bool existed = false;
        struct timespec modified {};
    };
    std::vector<output> outputs_;
};

// The lines of a text, split at line feeds, empty lines dropped.
std::vector<std::string> SplitLines(const std::string &text);
// The words of the one command of a list, each followed by a blank; none for any other count.
std::optional<std::string> JoinSingleCommand(CommandList commands);

// A detached start of one command line, echoed into the output pane when there is one.
class shellLauncher {
  public:
    explicit shellLauncher(outputText *output, eventPoster &poster) : output_(output), poster_(poster) {}
    // Mode 0 chooses by the program, 1 runs the text in a terminal, 2 starts it unchanged; the
    // DOS-program flag takes the program for a console one.
    void Run(std::string commandText, const std::optional<std::string> &directory, int mode, int dosProgram);

  private:
    outputText *output_;
    eventPoster &poster_;
};

// Starts the command text without waiting; message 49 when it cannot be started. The child goes to
// the loop, which waits for its end.
void StartShellProcess(const std::string &commandText, const std::optional<std::string> &directory, int mode,
                       int dosProgram, eventPoster &poster);
// 1 when the program of the text is a windowed one or cannot be told: always, here.
int IsGuiProgram(const std::string &commandText);

} // namespace pwb

#include "projectmanager/shell/execute.h"

#include "projectmanager/model/shell.h"
#include "projectmanager/model/strutil.h"
#include "support/base/replacefile.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace pwb {

namespace {

constexpr const char *kStoppedLine = "\n******** Action stopped ********\n";
constexpr const char *kCannotExecuteLine = "\n******** Cannot execute command ********\n";
constexpr const char *kFailedLine = "\n******** Action failed ********\n";

// The words of a command as its program gets them: the quotes the plug-in puts around a word with a
// blank are command-line quoting and go; a word that is no single argument by those rules (an
// unquoted blank, nothing at all) stays as it is.
std::vector<std::string> ArgumentsOf(const std::vector<std::string> &words) {
    std::vector<std::string> arguments;
    for (const std::string &word : words) {
        std::vector<std::string> split = SplitCommandLine(word);
        arguments.push_back(split.size() == 1 ? split[0] : word);
    }
    return arguments;
}

// A log that cannot be written is said once with the reason, not again for every action of a build
// that would log to it, until a run has written its log whole (an empty name).
void SayLogFailure(const std::string &name, const std::string &why) {
    static std::string said;
    const std::string now = name + '\n' + why;
    if (name.empty() || now == said) {
        if (name.empty())
            said.clear();
        return;
    }
    said = now;
    GetShell().Display(1, 132, {name, why});
}

std::string CurrentDirectory() {
    std::error_code error;
    std::filesystem::path path = std::filesystem::current_path(error);
    return error ? std::string() : path.string();
}

int OpenNullInput() { return ::open("/dev/null", O_RDONLY | O_CLOEXEC); }

// The threads that read the commands' output. Starting a thread for every command cost about as
// much as the rest of a short command's handling; a thread whose command ended waits here for the
// next one. A job finds a waiting thread or gets a new one, so that runs going on at the same time
// never wait for each other. The threads live as long as the process: one still reading when the
// program exits must not hold the exit up.
class readerPool {
  public:
    static readerPool &Shared() {
        static readerPool *pool = new readerPool; // never destroyed: see above
        return *pool;
    }

    std::future<void> Run(std::function<void()> job) {
        std::packaged_task<void()> task(std::move(job));
        std::future<void> done = task.get_future();
        std::lock_guard guard(lock_);
        jobs_.push_back(std::move(task));
        if (idle_ > 0) {
            --idle_;
            wake_.notify_one();
        } else {
            std::thread(&readerPool::Serve, this).detach();
        }
        return done;
    }

  private:
    void Serve() {
        std::unique_lock guard(lock_);
        for (;;) {
            wake_.wait(guard, [this] { return !jobs_.empty(); });
            std::packaged_task<void()> task = std::move(jobs_.front());
            jobs_.pop_front();
            guard.unlock();
            task();
            guard.lock();
            ++idle_;
        }
    }

    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<std::packaged_task<void()>> jobs_;
    int idle_ = 0; // waiting threads that no job was given to yet
};

// Whether an executable file of that name lies in a directory of PATH.
bool OnPath(const std::string &name) {
    const char *path = std::getenv("PATH");
    if (!path)
        return false;
    std::string_view rest = path;
    for (;;) {
        std::size_t colon = rest.find(':');
        std::string directory(rest.substr(0, colon));
        if (!directory.empty() && ::access((directory + "/" + name).c_str(), X_OK) == 0)
            return true;
        if (colon == std::string_view::npos)
            return false;
        rest.remove_prefix(colon + 1);
    }
}

} // namespace

class outputRefreshEvent : public shellEvent {
  public:
    explicit outputRefreshEvent(execute *run) : run_(run) {}
    void Handle() override { run_->RefreshHandled(); }

  private:
    execute *run_;
};

class commandEndEvent : public shellEvent {
  public:
    explicit commandEndEvent(execute *run) : run_(run) {}
    void Handle() override { run_->CommandEnded(); }

  private:
    execute *run_;
};

class runEndEvent : public shellEvent {
  public:
    explicit runEndEvent(execute *run) : run_(run) {}
    void Handle() override { run_->EndOfRun(); }

  private:
    execute *run_;
};

execute::execute(outputText *output, shellApplication &application, eventPoster &poster)
    : output_(output), application_(application), poster_(poster) {}

execute::~execute() {
    Stop();
    if (reader_.valid())
        reader_.wait();
    CollectProcesses();
    // A run ended with the program (its end never handled) leaves no half-written output either.
    DeleteChangedOutputs();
    FreeRun();
}

void execute::SetOutputs(const std::vector<std::string> &paths) {
    outputs_.clear();
    const std::string here = CurrentDirectory();
    for (const std::string &name : paths) {
        output o{name, name.starts_with('/') ? name : here + "/" + name};
        struct stat st {};
        if (::stat(o.path.c_str(), &st) == 0) {
            o.existed = true;
            o.modified = st.st_mtim;
        }
        outputs_.push_back(std::move(o));
    }
}

std::vector<std::string> execute::DeleteChangedOutputs() {
    std::vector<std::string> deleted;
    if (flags_ & runStopped)
        for (const output &o : outputs_) {
            struct stat st {};
            if (::stat(o.path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
                continue;
            const bool changed = !o.existed || st.st_mtim.tv_sec != o.modified.tv_sec ||
                                 st.st_mtim.tv_nsec != o.modified.tv_nsec;
            if (changed && ::unlink(o.path.c_str()) == 0)
                deleted.push_back(o.name);
        }
    outputs_.clear();
    return deleted;
}

void execute::Run(CommandList commands, bool captureOutput, bool clearOutput, bool browseErrors,
                  const std::optional<std::string> &logPath, bool simulate,
                  std::optional<std::string> runDirectory, std::vector<std::string> kindWords) {
    if (!(flags_ & (runFinished | runFailed | runStopped)))
        return; // a command is running
    running_ = true;
    Prepare(std::move(commands), captureOutput, browseErrors, logPath, simulate, std::move(kindWords));
    if (clearOutput)
        output_->Clear();
    runDirectory_ = std::move(runDirectory);
    if (commandWords_.empty()) {
        flags_ |= runFinished;
        poster_.Post(std::make_unique<runEndEvent>(this));
        return;
    }
    StartCommand();
}

void execute::Prepare(CommandList commands, bool captureOutput, bool browseErrors,
                      const std::optional<std::string> &logPath, bool simulate,
                      std::vector<std::string> kindWords) {
    flags_ = 0;
    commandIndex_ = 0;
    capture_ = captureOutput;
    browse_ = browseErrors;
    simulate_ = simulate;
    kindWords_ = std::move(kindWords);
    workingDirectory_ = CurrentDirectory();
    if (log_) {
        std::fclose(log_);
        log_ = nullptr;
    }
    logPath_.clear();
    logFailure_.clear();
    if (logPath) {
        // A log of all actions: appended to, relative to the directory the run starts from.
        logPath_ = *logPath;
        log_ = OpenLogForWriting(*logPath, logFailure_, /*append=*/true);
        if (!log_)
            SayLogFailure(*logPath, logFailure_);
    }
    programWords_.clear();
    for (const std::vector<std::string> &words : commands)
        programWords_.push_back(words.empty() ? std::string() : words[0]);
    commandWords_ = std::move(commands);
}

void execute::StartCommand() {
    outputHeld_ = false;
    pendingEnd_ = std::make_unique<commandEndEvent>(this);
    int pipe[2] = {-1, -1};
    bool piped = !capture_ || MakePipe(pipe);

    const std::vector<std::string> &words = commandWords_[commandIndex_];
    commandText_.clear();
    for (const std::string &word : words)
        commandText_ += word + " ";
    output_->Append(commandText_ + "\n");
    WriteLog(commandText_ + "\n");
    PacedRefresh(true);
    outputOffset_ = output_->End(); // behind the echoed command line

    ChildProcess child;
    if (piped) {
        int input = OpenNullInput();
        ChildStreams streams{input, pipe[1], pipe[1]};
        std::vector<std::string> arguments =
            simulate_ ? std::vector<std::string>{"true"} : ArgumentsOf(words);
        child = ChildProcess::Start(arguments, streams, runDirectory_ ? runDirectory_->c_str() : nullptr, {},
                                    ProcessGroup::kOwn);
        if (input >= 0)
            ::close(input);
        if (pipe[1] >= 0)
            ::close(pipe[1]); // the child holds its own: the pipe ends with the child and its children
    }
    if (!child.IsValid())
        flags_ |= runFailed | runCannotExecute;
    {
        std::lock_guard guard(processLock_);
        process_ = std::move(child);
    }
    pendingRefresh_ = std::make_unique<outputRefreshEvent>(this);
    syncFlag_ = true;
    // Also without a process: every command ends through the same path.
    int readEnd = pipe[0];
    reader_ = readerPool::Shared().Run([this, readEnd] { ReaderThread(readEnd); });
}

void execute::ReaderThread(int readEnd) {
    int processEnd = -1;
    pid_t id = -1;
    {
        std::lock_guard guard(processLock_);
        if (process_.IsValid()) {
            processEnd = process_.Handle().fd;
            id = process_.Id();
        }
    }
    if (readEnd >= 0) {
        // The output ends when the pipe does, or when the command has ended and nothing more is
        // waiting in the pipe: a process it left behind in a session of its own (a server it
        // started) may hold the pipe open for ever, and is not the command.
        char buffer[kReadSize + 1];
        for (;;) {
            const int ready = AwaitReadable(readEnd, processEnd);
            if (ready != 1) {
                outputHeld_ = ready == 2;
                break;
            }
            ssize_t n = ::read(readEnd, buffer, kReadSize);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            std::string text(buffer, static_cast<std::size_t>(n));
            WriteLog(text);
            output_->Append(std::move(text));
            if (syncFlag_.exchange(false))
                poster_.PostAtInterrupt(std::move(pendingRefresh_));
        }
        ::close(readEnd);
    }
    // The child's end and status, read without collecting it: only the main thread collects it
    // (CommandEnded), so that a stop never signals a group whose leader is gone.
    if (id > 0) {
        if (processEnd >= 0)
            AwaitReadable(processEnd);
        siginfo_t info{};
        int got;
        do
            got = ::waitid(P_PID, static_cast<id_t>(id), &info, WEXITED | WNOWAIT);
        while (got < 0 && errno == EINTR);
        if (got < 0 || info.si_code != CLD_EXITED || info.si_status != 0)
            flags_ |= runFailed;
    }
    poster_.PostAtInterrupt(std::move(pendingEnd_));
}

int execute::AwaitReadable(int descriptor, int other) {
    for (;;) {
        int timeout = -1;
        if (std::int64_t due = refreshDue_.load(); due != 0) {
            auto left = std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(due)) -
                        std::chrono::steady_clock::now();
            auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
            if (ms <= 0) {
                TakeOwedRefresh();
                continue;
            }
            timeout = static_cast<int>(std::min<decltype(ms)>(ms, kRefreshInterval.count()));
        }
        pollfd p[2] = {{descriptor, POLLIN, 0}, {other, POLLIN, 0}};
        int ready = ::poll(p, other >= 0 ? 2 : 1, timeout);
        if (ready > 0)
            return p[0].revents ? 1 : 2;
        if (ready < 0 && errno != EINTR)
            return 0;
    }
}

void execute::TakeOwedRefresh() {
    // Only one refresh event is on its way at a time: one already posted shows this text too.
    if (refreshDue_.exchange(0) != 0 && syncFlag_.exchange(false))
        poster_.PostAtInterrupt(std::move(pendingRefresh_));
}

void execute::PacedRefresh(bool owed) {
    std::optional<std::chrono::steady_clock::time_point> due = output_->RefreshUnlessRecent(kRefreshInterval);
    refreshDue_ = due && owed ? due->time_since_epoch().count() : 0;
}

void execute::RefreshHandled() {
    refreshDue_ = 0;
    output_->Refresh();
    pendingRefresh_ = std::make_unique<outputRefreshEvent>(this);
    syncFlag_ = true;
}

void execute::CommandEnded() {
    application_.CommandOfRunEnded();
    if (reader_.valid())
        reader_.get();
    {
        // The ended command's leader is collected now, unless processes of its group hold its
        // output still: then it stays uncollected, so that a stop of the run can end that group.
        std::lock_guard guard(processLock_);
        if (process_.IsValid()) {
            if (outputHeld_)
                leftGroups_.push_back(std::move(process_));
            else
                process_.Wait();
        }
        process_ = ChildProcess();
    }
    // A pane held back here is brought up to date by the next command's refresh or by the end of
    // the build or action (its closing lines, or CatchUp).
    PacedRefresh(false);
    if (!(flags_ & runCannotExecute) && browse_) {
        std::vector<std::string> lines = GetRunOutputLines();
        if (!lines.empty())
            application_.IssueCommand("OpenErrorBrowser", {{"ToolIndex", static_cast<int>(commandIndex_)},
                                                           {"LastCommandLine", commandText_},
                                                           {"LastOutputCommand", std::move(lines)},
                                                           {"BaseDirectory", workingDirectory_}});
    }
    if (!(flags_ & (runFinished | runFailed | runStopped))) {
        ++commandIndex_;
        if (commandIndex_ == programWords_.size()) {
            flags_ |= runFinished;
        } else {
            StartCommand();
            return;
        }
    }
    poster_.Post(std::make_unique<runEndEvent>(this));
}

void execute::Stop() {
    if (!running_)
        return;
    std::lock_guard guard(processLock_);
    if (process_.IsValid())
        process_.KillGroup(SIGKILL);
    for (ChildProcess &left : leftGroups_)
        left.KillGroup(SIGKILL);
    flags_ |= runStopped;
}

void execute::CollectProcesses() {
    std::lock_guard guard(processLock_);
    if (process_.IsValid())
        process_.Wait();
    for (ChildProcess &left : leftGroups_)
        left.Wait();
    leftGroups_.clear();
}

std::vector<std::string> execute::GetRunOutputLines() const {
    return SplitLines(output_->TextSince(outputOffset_));
}

// Each piece reaches the log at once, so that a write that fails (a full disk, a device that takes
// nothing) is known at once: the log is then given up, and the end of the run says why.
void execute::WriteLog(const std::string &text) {
    if (!log_)
        return;
    if (std::fwrite(text.data(), 1, text.size(), log_) != text.size() || std::fflush(log_) != 0) {
        logFailure_ = std::strerror(errno);
        std::fclose(log_);
        log_ = nullptr;
    }
}

void execute::FreeRun() {
    programWords_.clear();
    commandWords_.clear();
    if (log_ && std::fclose(log_) != 0 && logFailure_.empty())
        logFailure_ = std::strerror(errno);
    log_ = nullptr;
}

void execute::EndOfRun() {
    running_ = false;
    CollectProcesses();
    const std::vector<std::string> deleted = DeleteChangedOutputs();
    if (capture_) {
        for (const std::string &name : deleted)
            output_->Append("Deleting file '" + name + "'\n");
        const char *closing = nullptr;
        if (flags_ & runStopped)
            closing = kStoppedLine;
        else if (flags_ & runFailed)
            closing = flags_ & runCannotExecute ? kCannotExecuteLine : kFailedLine;
        if (closing) {
            output_->Append(closing);
            output_->Invalidate();
        }
    }
    FreeRun();
    if (!logFailure_.empty())
        SayLogFailure(logPath_, logFailure_);
    else if (!logPath_.empty())
        SayLogFailure(std::string(), std::string()); // written whole: a later failure is said again
    application_.IssueCommand("EndExecution", {{"object", this}});
}

std::vector<std::string> SplitLines(const std::string &text) {
    std::vector<std::string> lines;
    if (text.empty())
        return lines;
    lines.reserve(1024);
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        if (end > start)
            lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::optional<std::string> JoinSingleCommand(CommandList commands) {
    if (commands.size() != 1)
        return std::nullopt;
    std::string text;
    for (const std::string &word : commands[0])
        text += word + " ";
    return text;
}

int IsGuiProgram(const std::string &) { return 1; }

void StartShellProcess(const std::string &commandText, const std::optional<std::string> &directory, int mode,
                       int dosProgram, eventPoster &poster) {
    enum { kNone, kShell, kTerminal } prefix = kNone;
    if (mode == 1)
        prefix = kTerminal;
    else if (mode == 0 && !(dosProgram == 0 && IsGuiProgram(commandText) == 1))
        prefix = commandText.find('>') != std::string::npos ? kShell : kTerminal;
    std::vector<std::string> arguments;
    if (prefix == kTerminal)
        arguments = {OnPath("x-terminal-emulator") ? "x-terminal-emulator" : "xterm", "-e", "/bin/sh", "-c",
                     commandText};
    else if (prefix == kShell)
        arguments = {"/bin/sh", "-c", commandText};
    else
        arguments = SplitCommandLine(commandText);
    int input = OpenNullInput();
    ChildProcess child =
        ChildProcess::Start(arguments, {input, -1, -1}, directory ? directory->c_str() : nullptr);
    if (input >= 0)
        ::close(input);
    if (!child.IsValid()) {
        GetShell().Display(1, 49, {commandText});
        return;
    }
    poster.KeepChild(std::move(child));
}

void shellLauncher::Run(std::string commandText, const std::optional<std::string> &directory, int mode,
                        int dosProgram) {
    std::string expanded = ExpandEnvironmentMacros(std::move(commandText));
    if (expanded.empty())
        return;
    StartShellProcess(expanded, directory, mode, dosProgram, poster_);
    if (output_) {
        output_->Append(expanded + "\n");
        output_->Refresh();
    }
}

} // namespace pwb

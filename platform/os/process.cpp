/*
 * Starts children through posix_spawnp, reaps them through waitpid, and converts between command
 * text and argument words. Start has a SpawnSetup turn the streams, kept descriptors, directory
 * and group into file actions and attributes, then records the pid, a process descriptor and
 * whether the child leads a group. Wait and TryWait end in Release once waitpid has answered, so a
 * later Kill or KillGroup finds no pid and cannot reach a process that has been given the same
 * number.
 */
#include "platform/os/process.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <utility>

#include <fcntl.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

// An exit code of 3 gives 3 and an end by SIGKILL (9) gives 137; -1 is left for a status that is
// neither.
int StatusOf(int status) {
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

// Failure here does not fail the start: the child then has no handle to watch, but waiting and
// signalling by pid still work.
int OpenProcessDescriptor(pid_t pid) {
#ifdef SYS_pidfd_open
    long fd = ::syscall(SYS_pidfd_open, pid, 0);
    return fd >= 0 ? static_cast<int>(fd) : -1;
#else
    (void)pid;
    return -1;
#endif
}

// The spawn's file actions and attributes, freed when it ends.
class SpawnSetup {
  public:
    SpawnSetup() {
        actionsOk_ = ::posix_spawn_file_actions_init(&actions_) == 0;
        attributesOk_ = ::posix_spawnattr_init(&attributes_) == 0;
    }
    ~SpawnSetup() {
        if (actionsOk_)
            ::posix_spawn_file_actions_destroy(&actions_);
        if (attributesOk_)
            ::posix_spawnattr_destroy(&attributes_);
        // The file actions name these copies by number, so they must stay open until posix_spawnp
        // has returned.
        for (int fd : temporary_)
            ::close(fd);
    }
    SpawnSetup(const SpawnSetup &) = delete;
    SpawnSetup &operator=(const SpawnSetup &) = delete;

    // Builds the actions and attributes; an errno value on failure.
    int Prepare(const ChildStreams &streams, const char *directory, std::span<const int> keep,
                ProcessGroup group) {
        if (!actionsOk_ || !attributesOk_)
            return ENOMEM;
        // A chosen descriptor that is itself one of the three standard ones (and not its own
        // target) could be overwritten by an earlier redirection: it is first copied above them.
        int sources[3] = {streams.input, streams.output, streams.error};
        // Output 2 with error 1 swaps the two: a plain dup of 2 onto 1 would lose the old 1 before
        // it reached 2. With copies the sources become, say, 5 and 6, which no redirection
        // overwrites.
        for (int target = 0; target < 3; ++target) {
            int &fd = sources[target];
            if (fd >= 0 && fd <= 2 && fd != target) {
                int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
                if (copy < 0)
                    return errno;
                temporary_.push_back(copy);
                int original = fd;
                // Streams that share a descriptor share its copy, so output 2 and error 2 both
                // become 5. The number is saved in original first because fd refers into the array
                // this loop rewrites.
                for (int &other : sources)
                    if (other == original)
                        other = copy;
            }
        }
        for (int target = 0; target < 3; ++target) {
            // The same number as its target clears close-on-exec on it.
            if (sources[target] >= 0)
                if (int e = ::posix_spawn_file_actions_adddup2(&actions_, sources[target], target))
                    return e;
        }
        // Every descriptor from 3 up is closed but the kept ones (closing one that is not open is
        // no error), which a dup onto their own number makes survive the exec.
        int highestKept = 2;
        // With 5 and 7 kept, highestKept is 7: 3, 4 and 6 are closed singly and everything from 8
        // up at once. With none kept it stays 2 and closing starts at 3. The closes must follow
        // the redirections, whose sources lie among these numbers.
        for (int fd : keep)
            highestKept = std::max(highestKept, fd);
        for (int fd = 3; fd <= highestKept; ++fd)
            if (std::find(keep.begin(), keep.end(), fd) == keep.end())
                if (int e = ::posix_spawn_file_actions_addclose(&actions_, fd))
                    return e;
        if (int e = ::posix_spawn_file_actions_addclosefrom_np(&actions_, highestKept + 1))
            return e;
        for (int fd : keep)
            if (fd > 2)
                if (int e = ::posix_spawn_file_actions_adddup2(&actions_, fd, fd))
                    return e;
        // The directory changes before the exec, so a relative program path holding '/' is
        // resolved from the new directory.
        if (directory)
            if (int e = ::posix_spawn_file_actions_addchdir_np(&actions_, directory))
                return e;
        // Ignored signals and the blocked mask survive an exec, so both have to be reset
        // explicitly.
        sigset_t all, none;
        sigfillset(&all);
        sigemptyset(&none);
        if (int e = ::posix_spawnattr_setsigdefault(&attributes_, &all))
            return e;
        if (int e = ::posix_spawnattr_setsigmask(&attributes_, &none))
            return e;
        // An attribute takes effect only when its flag is set, so each value stored above needs
        // its bit here.
        short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
        if (group == ProcessGroup::kOwn) {
            // Group 0: the child's own id becomes its group's.
            if (int e = ::posix_spawnattr_setpgroup(&attributes_, 0))
                return e;
            flags |= POSIX_SPAWN_SETPGROUP;
        }
        return ::posix_spawnattr_setflags(&attributes_, flags);
    }

    const posix_spawn_file_actions_t *Actions() const { return &actions_; }
    const posix_spawnattr_t *Attributes() const { return &attributes_; }

  private:
    posix_spawn_file_actions_t actions_{};
    posix_spawnattr_t attributes_{};
    bool actionsOk_ = false;
    bool attributesOk_ = false;
    std::vector<int> temporary_;
};

} // namespace

ChildProcess::~ChildProcess() { Release(); }

ChildProcess::ChildProcess(ChildProcess &&other) noexcept
    : pid_(std::exchange(other.pid_, -1)), pidfd_(std::exchange(other.pidfd_, -1)), error_(other.error_),
      groupLeader_(std::exchange(other.groupLeader_, false)) {}

ChildProcess &ChildProcess::operator=(ChildProcess &&other) noexcept {
    if (this != &other) {
        // The child held so far is forgotten, neither ended nor waited for.
        Release();
        pid_ = std::exchange(other.pid_, -1);
        pidfd_ = std::exchange(other.pidfd_, -1);
        error_ = other.error_;
        groupLeader_ = std::exchange(other.groupLeader_, false);
    }
    return *this;
}

// Leaves error_ alone, so StartError() can still be read. Calling it again does nothing.
void ChildProcess::Release() {
    if (pidfd_ >= 0)
        ::close(pidfd_);
    pidfd_ = -1;
    pid_ = -1;
    groupLeader_ = false;
}

ChildProcess ChildProcess::Start(const std::vector<std::string> &arguments, const ChildStreams &streams,
                                 const char *directory, std::span<const int> keep, ProcessGroup group) {
    ChildProcess child;
    if (arguments.empty()) {
        child.error_ = EINVAL;
        return child;
    }
    // The pointers refer into arguments, which outlives the spawn; the vector must end in a null
    // pointer.
    std::vector<char *> argv;
    argv.reserve(arguments.size() + 1);
    for (const std::string &argument : arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);

    SpawnSetup setup;
    if (int e = setup.Prepare(streams, directory, keep, group)) {
        child.error_ = e;
        return child;
    }
    pid_t pid = -1;
    // The error comes back as the result, not in errno.
    int e = ::posix_spawnp(&pid, argv[0], setup.Actions(), setup.Attributes(), argv.data(), environ);
    if (e != 0) {
        child.error_ = e;
        return child;
    }
    child.pid_ = pid;
    child.pidfd_ = OpenProcessDescriptor(pid);
    child.groupLeader_ = group == ProcessGroup::kOwn;
    return child;
}

ChildProcess ChildProcess::StartShell(const std::string &text, const ChildStreams &streams,
                                      const char *directory, ProcessGroup group) {
    return Start({"/bin/sh", "-c", text}, streams, directory, {}, group);
}

int ChildProcess::Wait() {
    // The guard matters: waitpid would take -1 as any child and 0 as any child of the program's
    // own group.
    if (pid_ <= 0)
        return -1;
    int status = 0;
    pid_t got;
    do
        got = ::waitpid(pid_, &status, 0);
    while (got < 0 && errno == EINTR);
    Release();
    return got > 0 ? StatusOf(status) : -1;
}

// True also when waitpid fails, with status -1. An object without a child gives false, just like a
// running one, so a polling loop has to check IsValid() first.
bool ChildProcess::TryWait(int *status) {
    if (pid_ <= 0)
        return false;
    int raw = 0;
    pid_t got;
    do
        got = ::waitpid(pid_, &raw, WNOHANG);
    while (got < 0 && errno == EINTR);
    if (got == 0)
        return false;
    Release();
    if (status)
        *status = got > 0 ? StatusOf(raw) : -1;
    return true;
}

bool ChildProcess::Kill(int signal) {
    // kill would send to the program's own group for 0, and to every process it may signal for -1.
    if (pid_ <= 0)
        return false;
    return ::kill(pid_, signal) == 0;
}

bool ChildProcess::KillGroup(int signal) {
    if (pid_ <= 0 || !groupLeader_)
        return false;
    // A negative number addresses the group with that id, which equals the child's pid because it
    // was started with group 0.
    return ::kill(-pid_, signal) == 0;
}

bool MakePipe(int fds[2]) { return ::pipe2(fds, O_CLOEXEC) == 0; }

// A word begins at any character that is not white, even a quote, so a pair of quotes alone gives
// an empty word. An unclosed quote runs to the end of the text. Blank text gives no words, which
// Start refuses with EINVAL.
std::vector<std::string> SplitCommandLine(std::string_view text) {
    std::vector<std::string> words;
    std::size_t i = 0;
    auto white = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    for (;;) {
        while (i < text.size() && white(text[i]))
            ++i;
        if (i == text.size())
            return words;
        std::string word;
        bool quoted = false;
        while (i < text.size() && (quoted || !white(text[i]))) {
            char c = text[i];
            if (c == '\\') {
                std::size_t run = 0;
                while (i < text.size() && text[i] == '\\') {
                    ++run;
                    ++i;
                }
                // Three backslashes and a quote give one backslash and a literal quote. Two give
                // one backslash and leave i on the quote, which the next turn treats as opening or
                // closing.
                if (i < text.size() && text[i] == '"') {
                    word.append(run / 2, '\\');
                    if (run % 2) { // an escaped quote is a literal one
                        word += '"';
                        ++i;
                    }
                } else {
                    word.append(run, '\\');
                }
                continue;
            }
            if (c == '"')
                quoted = !quoted;
            else
                word += c;
            ++i;
        }
        words.push_back(std::move(word));
    }
}

// Backslashes are copied as they come and run counts them, so only the extra ones are added later.
// For a backslash followed by a quote, run is 1: two more are appended, and the three before the
// quote read back as the original pair. An empty value gives two quotes, which read back as one
// empty word.
std::string QuotedCommandWord(std::string_view value) {
    std::string quoted = "\"";
    std::size_t run = 0;
    for (char c : value) {
        if (c == '\\') {
            ++run;
        } else {
            if (c == '"')
                quoted.append(run + 1, '\\'); // the run doubled and the quote escaped
            run = 0;
        }
        quoted += c;
    }
    quoted.append(run, '\\'); // doubled before the closing quote
    return quoted + '"';
}

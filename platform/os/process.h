// Child processes: a program or a shell command started with chosen standard streams, and the
// wait for its end.
//
// A child gets exactly its three standard streams from the program: each is a descriptor the
// caller chooses or, when none is chosen, the program's own. Every other descriptor is closed in
// the child, whether or not it is close-on-exec, so a child never holds the program's files, pipes
// or link descriptors. Signal handling starts at the defaults and the signal mask empty.
//
// The exit status of a child is its exit code, or 128 plus the signal number when a signal ended it
// (as shells report it).
#pragma once

#include "platform/os/event.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

// The descriptors that become the child's standard input, output and error; -1 keeps the
// program's own. One descriptor may serve several streams (output and error into one pipe).
struct ChildStreams {
    int input = -1;
    int output = -1;
    int error = -1;
};

// Whether a child stays in the program's process group or leads a group of its own, which a
// signal can then reach as a whole (the child and every process it starts that stays in it).
enum class ProcessGroup { kInherit, kOwn };

class ChildProcess {
  public:
    ChildProcess() = default;
    // Forgets the child without waiting for it: a child not waited for keeps running.
    ~ChildProcess();
    ChildProcess(ChildProcess &&other) noexcept;
    ChildProcess &operator=(ChildProcess &&other) noexcept;
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;

    // Starts a program with its arguments (arguments[0] is the program; without a '/' it is looked
    // up along PATH), in directory when one is given. The result is not valid when it could not be
    // started; StartError() then tells why (an errno value).
    // The descriptors in `keep` (3 and above) pass to the child under their own numbers, whether or
    // not they are close-on-exec; every other one stays closed there.
    static ChildProcess Start(const std::vector<std::string> &arguments, const ChildStreams &streams,
                              const char *directory = nullptr, std::span<const int> keep = {},
                              ProcessGroup group = ProcessGroup::kInherit);
    // Starts "/bin/sh -c text".
    static ChildProcess StartShell(const std::string &text, const ChildStreams &streams,
                                   const char *directory = nullptr,
                                   ProcessGroup group = ProcessGroup::kInherit);

    bool IsValid() const { return pid_ > 0; }
    int StartError() const { return error_; }
    pid_t Id() const { return pid_; }
    // Readable once the child has ended (a process descriptor), for waits alongside other handles.
    // Not valid when the system gives no process descriptors.
    WaitHandle Handle() const { return WaitHandle{pidfd_, WaitKind::kDescriptor}; }

    // Waits for the child's end and gives its exit status; -1 when there is no child to wait for.
    // Once waited for, the child is gone and the object no longer valid.
    int Wait();
    // Without waiting: true with the exit status when the child has ended, false while it runs.
    bool TryWait(int *status);
    // Sends a signal to a child not yet waited for.
    bool Kill(int signal);
    // Sends a signal to every process of the group that a child started with ProcessGroup::kOwn
    // leads, while that child has not been waited for (until then its group cannot be reused).
    // False for a child in the program's own group.
    bool KillGroup(int signal);

  private:
    void Release();
    pid_t pid_ = -1;
    int pidfd_ = -1;
    int error_ = 0;
    bool groupLeader_ = false;
};

// Splits a command text into an argument vector, by the rules of the C run-time that command lines
// of tools are written for: blanks, tabs and newlines separate words; a double quote starts or ends
// a quoted part, inside which they are literal, and is itself dropped; 2n backslashes before a
// double quote give n backslashes and the quote acts as said, 2n+1 give n backslashes and a literal
// quote; other backslashes are literal. So -p"include a b.cfg" is the one word -pinclude a b.cfg.
std::vector<std::string> SplitCommandLine(std::string_view text);
// The value double-quoted as one word of a command text that SplitCommandLine gives back exactly:
// each double quote escaped, and a run of backslashes doubled only where a quote follows it (one of
// the value's, or the closing one).
std::string QuotedCommandWord(std::string_view value);

// A pipe whose two ends are close-on-exec: fds[0] reads, fds[1] writes. False (with errno) when the
// system gives none.
bool MakePipe(int fds[2]);

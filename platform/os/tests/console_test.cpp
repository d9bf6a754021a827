/*
 * Checks console reading, raw mode and the guard on standard input against real pipes,
 * pseudo-terminals and forked children. A fork is used where the step under test would end the
 * test program or close its standard input; the child reports through its exit status or the
 * signal that ended it.
 */
#include "platform/os/console.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

// An end set to -1 is already closed, which keeps the destructor from closing a number twice.
struct Pipe {
    int fds[2] = {-1, -1};
    Pipe() { EXPECT_EQ(pipe(fds), 0); }
    ~Pipe() {
        for (int fd : fds)
            if (fd >= 0)
                close(fd);
    }
    void CloseWriteEnd() {
        close(fds[1]);
        fds[1] = -1;
    }
};

TEST(ReadOrStop, ReadsDataThenEnd) {
    Pipe p;
    Event stop(EventReset::kManual);
    ASSERT_EQ(write(p.fds[1], "abc", 3), 3);
    char buffer[16];
    EXPECT_EQ(ReadOrStop(p.fds[0], buffer, sizeof buffer, stop), 3);
    EXPECT_EQ(std::string(buffer, 3), "abc");
    // A pipe reports its end only after the last writing descriptor is closed.
    p.CloseWriteEnd();
    EXPECT_EQ(ReadOrStop(p.fds[0], buffer, sizeof buffer, stop), kConsoleEnd);
}

TEST(ReadOrStop, StopEndsABlockedRead) {
    Pipe p;
    Event stop(EventReset::kManual);
    long result = 0;
    std::thread reader([&] {
        char buffer[16];
        result = ReadOrStop(p.fds[0], buffer, sizeof buffer, stop);
    });
    // The reader may not have blocked yet. A manual-reset event stays signalled, so the result is
    // the same either way, and join makes it visible here.
    stop.Set();
    reader.join();
    EXPECT_EQ(result, kConsoleStopped);
}

struct Pty {
    int master = -1;
    int slave = -1;
    Pty() { EXPECT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0); }
    ~Pty() {
        close(master);
        close(slave);
    }
};

TEST(ConsoleMode, RawModeClearsOnlyLineInputAndEcho) {
    Pty pty;
    termios before{};
    ASSERT_EQ(tcgetattr(pty.slave, &before), 0);
    ASSERT_TRUE(SetConsoleRawMode(pty.slave));
    EXPECT_TRUE(ConsoleRawModeSet());
    EXPECT_FALSE(SetConsoleRawMode(pty.slave)); // one at a time
    termios raw{};
    ASSERT_EQ(tcgetattr(pty.slave, &raw), 0);
    EXPECT_EQ(raw.c_lflag & (ICANON | ECHO), 0u);
    // ISIG has to survive so that the interrupt key still raises its signal in raw mode.
    EXPECT_EQ(raw.c_lflag & ISIG, before.c_lflag & ISIG);
    EXPECT_EQ(raw.c_oflag, before.c_oflag);
    EXPECT_EQ(raw.c_iflag, before.c_iflag);
    RestoreConsoleMode();
    termios after{};
    ASSERT_EQ(tcgetattr(pty.slave, &after), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_FALSE(ConsoleRawModeSet());
}

TEST(ConsoleMode, NotATerminalChangesNothing) {
    Pipe p;
    EXPECT_FALSE(SetConsoleRawMode(p.fds[0]));
    EXPECT_FALSE(ConsoleRawModeSet());
}

TEST(ConsoleMode, SignalRestoresTheModeBeforeEnding) {
    Pty pty;
    termios before{};
    ASSERT_EQ(tcgetattr(pty.slave, &before), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    // Status 3 means raw mode was refused and 4 that the signal did not end the child. _exit keeps
    // the child from running on into the test framework.
    if (child == 0) {
        if (!SetConsoleRawMode(pty.slave))
            _exit(3);
        raise(SIGTERM);
        _exit(4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    // The child inherited this same terminal, so a mode it failed to restore would show here.
    termios after{};
    ASSERT_EQ(tcgetattr(pty.slave, &after), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
}

TEST(StandardInput, ClosedStandardInputIsGuarded) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(STDIN_FILENO);
        GuardStandardInput();
        // Descriptor 0 is taken, so a new descriptor cannot pose as standard input.
        int fd = open("/dev/null", O_RDONLY);
        // Status 0 needs all three: the closing was noticed, the new descriptor got a higher
        // number, and 0 is open again.
        _exit(StandardInputClosed() && fd > STDIN_FILENO && fcntl(STDIN_FILENO, F_GETFD) != -1 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    GuardStandardInput(); // an open standard input is left alone
    EXPECT_FALSE(StandardInputClosed());
}

} // namespace

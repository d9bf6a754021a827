/*
 * Switches a terminal to key-by-key input and puts the old mode back, either on request or from a
 * signal handler. Both routes share the saved mode and claim the restoring through one atomic
 * flag. The stoppable read is independent of that state: it waits for input and a stop event
 * together and reads after the input is reported ready.
 */
#include "platform/os/console.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Read by the signal handler: plain data written before the flag is raised.
struct termios gSavedMode;
int gSavedFd = -1;
std::atomic<bool> gModeSet{false};
bool gHandlersInstalled = false;
struct sigaction gPreviousActions[3];
constexpr int kRestoringSignals[3] = {SIGINT, SIGTERM, SIGHUP};

// The signal is blocked while its handler runs, so the raised one stays pending and takes its
// default action when the handler returns.
void RestoreAndReraise(int signal) {
    if (gModeSet.exchange(false))
        tcsetattr(gSavedFd, TCSANOW, &gSavedMode);
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    raise(signal);
}

void InstallHandlers() {
    // A second installation would save our own handler as the previous action and lose the real
    // one.
    if (gHandlersInstalled)
        return;
    for (int i = 0; i < 3; ++i) {
        struct sigaction action {};
        action.sa_handler = RestoreAndReraise;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESETHAND;
        sigaction(kRestoringSignals[i], &action, &gPreviousActions[i]);
    }
    gHandlersInstalled = true;
}

void RemoveHandlers() {
    if (!gHandlersInstalled)
        return;
    for (int i = 0; i < 3; ++i)
        sigaction(kRestoringSignals[i], &gPreviousActions[i], nullptr);
    gHandlersInstalled = false;
}

} // namespace

namespace {
bool gStandardInputClosed = false;
}

void GuardStandardInput() {
    if (fcntl(STDIN_FILENO, F_GETFD) != -1 || errno != EBADF)
        return;
    gStandardInputClosed = true;
    int fd = open("/dev/null", O_RDONLY);
    // open returns the lowest free number, normally 0 here, and then the descriptor must stay
    // open. A higher number is copied to 0 and closed.
    if (fd > STDIN_FILENO) {
        dup2(fd, STDIN_FILENO);
        close(fd);
    }
}

bool StandardInputClosed() { return gStandardInputClosed; }

bool SetConsoleRawMode(int fd) {
    if (gModeSet.load())
        return false;
    struct termios mode;
    if (tcgetattr(fd, &mode) != 0)
        return false;
    gSavedMode = mode;
    gSavedFd = fd;
    InstallHandlers();
    mode.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    // With these two values a read returns as soon as one byte is there, with no timer.
    mode.c_cc[VMIN] = 1;
    mode.c_cc[VTIME] = 0;
    if (tcsetattr(fd, TCSANOW, &mode) != 0) {
        RemoveHandlers();
        return false;
    }
    gModeSet.store(true);
    return true;
}

void RestoreConsoleMode() {
    if (gModeSet.exchange(false))
        tcsetattr(gSavedFd, TCSANOW, &gSavedMode);
    RemoveHandlers();
}

bool ConsoleRawModeSet() { return gModeSet.load(); }

long ReadOrStop(int fd, void *buffer, std::size_t size, Event &stop) {
    // The stop event comes first, so it wins when both are ready and the input stays unread.
    const WaitHandle handles[2] = {stop.Handle(), WaitHandle{fd, WaitKind::kDescriptor}};
    for (;;) {
        int which = WaitAny(handles, kWaitInfinite);
        if (which == 0)
            return kConsoleStopped;
        if (which != 1)
            return kConsoleFailed;
        ssize_t count = read(fd, buffer, size);
        if (count > 0)
            return static_cast<long>(count);
        if (count == 0)
            return kConsoleEnd;
        // An interrupted read, or one that found no data after all, goes back to waiting.
        if (errno != EINTR && errno != EAGAIN)
            return kConsoleFailed;
    }
}

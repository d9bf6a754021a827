// The program entry of qp44sim.
#include "simulator/simulator.h"

#include <cstring>
#include <signal.h>
#include <unistd.h>
#include "support/base/standardoutput.h"

namespace {
// Before the run's own handlers are installed an interrupt ends the process without clean-up.
void InterruptHandler(int) {
    signal(SIGINT, SIG_IGN);
    _exit(1);
}

// A crash of the simulator itself: only async-signal-safe calls here.
void InternalErrorHandler(int sig) {
    signal(SIGINT, SIG_IGN);
    char text[40] = "Internal error sig=";
    std::size_t n = std::strlen(text);
    char digits[12];
    int d = 0;
    unsigned v = static_cast<unsigned>(sig);
    do {
        digits[d++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v && d < 11);
    while (d > 0)
        text[n++] = digits[--d];
    text[n++] = '\n';
    ssize_t ignored = write(2, text, n);
    (void)ignored;
    _exit(1);
}

void Install(int sig, void (*handler)(int)) {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaction(sig, &action, nullptr);
}
} // namespace

int SimulatorMain(int argc, char **argv) {
    Install(SIGINT, InterruptHandler);
    Install(SIGTERM, InterruptHandler);
    Install(SIGSEGV, InternalErrorHandler);
    Simulator simulator; // its constructor sets the banner and the usage page
    simulator.SimulatorStart(argc, argv);
}

int main(int argc, char **argv) {
    CheckStandardOutputAtExit();
    return SimulatorMain(argc, argv);
}

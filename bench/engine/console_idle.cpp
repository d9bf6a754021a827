// qp44run waiting for a typed line on a pseudo-terminal: how much CPU it uses per wall second while
// idle (it must block, not spin), and how long it takes from exec to its first prompt.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// User plus system CPU seconds of a running process, from /proc.
double CpuSeconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The second field is the program name in parentheses, which may itself hold spaces or
    // parentheses. Parsing therefore starts after the last closing one, and the 2 skips it and the
    // space behind it.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    // Counting starts at 3 because the first two fields were cut off; user time is field 14 and
    // system time field 15, both in clock ticks.
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14)
            utime = std::stoull(field);
        if (i == 15)
            stime = std::stoull(field);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

struct Figures {
    // Both figures stay at -1 when the terminal cannot be opened or no prompt appears; main then
    // prints -1000.0 ms for the first.
    double promptSeconds = -1;
    double cpuPerSecond = -1;
};

Figures Measure(std::vector<std::string> args, int idleSeconds) {
    Figures figures;
    int master = -1, slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
        return figures;
    Clock::time_point started = Clock::now();
    pid_t child = fork();
    if (child == 0) {
        // The child has to lead a new session before it can take the slave as its controlling
        // terminal in the next call.
        setsid();
        ioctl(slave, TIOCSCTTY, 0);
        dup2(slave, 0);
        dup2(slave, 1);
        dup2(slave, 2);
        close(master);
        setenv("QP44ROOT", QP44_BUILD_ROOT, 1);
        std::vector<char *> argv{const_cast<char *>(QP44RUN_PATH)};
        for (std::string &arg : args)
            argv.push_back(arg.data());
        // execv needs a null pointer at the end of the list. The other entries point into args,
        // which stays alive until the program is replaced.
        argv.push_back(nullptr);
        execv(QP44RUN_PATH, argv.data());
        // Reached only if execv fails. _exit leaves without flushing the output buffers copied
        // from the parent, which would print their text twice.
        _exit(127);
    }
    // With the parent's copy closed, a child that exits early makes the read below fail instead of
    // leaving the loop to wait for its timeout.
    close(slave);
    std::string shown;
    // The first > anywhere in the output counts as the prompt. The 10-second limit applies to each
    // wait for more output, not to the whole start.
    while (shown.find('>') == std::string::npos) {
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, 10000) <= 0)
            break;
        char buffer[256];
        ssize_t count = read(master, buffer, sizeof buffer);
        if (count <= 0)
            break;
        shown.append(buffer, static_cast<std::size_t>(count));
    }
    if (shown.find('>') != std::string::npos) {
        figures.promptSeconds = std::chrono::duration<double>(Clock::now() - started).count();
        double cpuBefore = CpuSeconds(child);
        Clock::time_point idleStart = Clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(idleSeconds));
        double cpuAfter = CpuSeconds(child);
        // Divides by the time that really passed, since a sleep may last longer than asked.
        double wall = std::chrono::duration<double>(Clock::now() - idleStart).count();
        figures.cpuPerSecond = (cpuAfter - cpuBefore) / wall;
    }
    // The carriage return is what the Enter key sends. If the command cannot be written the child
    // is killed, because waitpid would otherwise block on a program that was never told to quit.
    if (write(master, "quit\r", 5) != 5)
        kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    close(master);
    return figures;
}

} // namespace

int main() {
    struct Case {
        const char *name;
        std::vector<std::string> args;
    } cases[] = {{"qp44run -d", {"-d", "-n"}}, {"qp44run -b -n", {"-b", "-n"}}};
    std::printf("%-16s %22s %20s\n", "program", "exec to prompt (ms)", "idle CPU s per s");
    for (Case &c : cases) {
        Figures f = Measure(c.args, 5);
        std::printf("%-16s %22.1f %20.5f\n", c.name, f.promptSeconds * 1000.0, f.cpuPerSecond);
    }
    return 0;
}

// ctrlc SCRIPT -- PROGRAM ARGUMENTS...: runs the program on a pseudo-terminal and types at it as the
// script says, a user at the keyboard with Ctrl-C at hand. Script lines:
//   > TEXT      types the text and Return
//   ^C          types Ctrl-C (the terminal sends SIGINT to the program)
//   ? TEXT      waits until the text shows in what the terminal showed since the last `?` line
//   never TEXT  the text must not show anywhere in the transcript
//   # ...       a comment
// With CTRLC_SHOW set, the transcript is printed also when all went well.
// Nothing waits on a time: each `?` waits for the program's own output (a minute without it is a
// failure, as is a program still running a minute after the script ended). On a failure the
// transcript is printed and the status is 1.
#include <pty.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

int master = -1;
std::string shown;   // the whole transcript
std::size_t mark = 0; // where the next `?` starts looking

// Reads what the terminal shows for up to the milliseconds; false at its end (the program gone).
bool ReadSome(int milliseconds) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, milliseconds) <= 0)
        return true;
    char buffer[4096];
    const ssize_t count = read(master, buffer, sizeof buffer);
    if (count <= 0)
        return false;
    shown.append(buffer, static_cast<std::size_t>(count));
    return true;
}

bool Fail(const std::string &why) {
    std::printf("ctrlc: %s\n--- transcript\n%s\n", why.c_str(), shown.c_str());
    return false;
}

bool Type(const std::string &keys) {
    return write(master, keys.data(), keys.size()) == static_cast<ssize_t>(keys.size());
}

} // namespace

int main(int argc, char **argv) {
    int dashes = 0;
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]) == "--") {
            dashes = i;
            break;
        }
    if (dashes != 2 || dashes + 1 >= argc) {
        std::fprintf(stderr, "usage: ctrlc SCRIPT -- PROGRAM ARGUMENTS...\n");
        return 2;
    }
    std::ifstream script(argv[1]);
    if (!script) {
        std::fprintf(stderr, "ctrlc: cannot read %s\n", argv[1]);
        return 2;
    }
    int slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
        return 2;
    const pid_t child = fork();
    if (child == 0) {
        setsid();
        ioctl(slave, TIOCSCTTY, 0);
        dup2(slave, 0);
        dup2(slave, 1);
        dup2(slave, 2);
        close(master);
        close(slave);
        execv(argv[dashes + 1], argv + dashes + 1);
        _exit(127);
    }
    close(slave);
    std::vector<std::string> never;
    bool ok = true;
    for (std::string line; ok && std::getline(script, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        if (line.rfind("> ", 0) == 0) {
            ok = Type(line.substr(2) + "\r") || Fail("cannot type");
        } else if (line == "^C") {
            ok = Type("\x03") || Fail("cannot type");
        } else if (line.rfind("? ", 0) == 0) {
            const std::string text = line.substr(2);
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
            std::size_t found;
            while ((found = shown.find(text, mark)) == std::string::npos) {
                if (std::chrono::steady_clock::now() > deadline || !ReadSome(100)) {
                    ok = Fail("\"" + text + "\" never showed");
                    break;
                }
            }
            if (ok)
                mark = found + text.size();
        } else if (line.rfind("never ", 0) == 0) {
            never.push_back(line.substr(6));
        } else {
            std::fprintf(stderr, "ctrlc: cannot read the line \"%s\"\n", line.c_str());
            ok = false;
        }
    }
    // The rest of the output, until the program ends.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    int status = 0;
    bool ended = false;
    while (std::chrono::steady_clock::now() < deadline) {
        const bool more = ReadSome(100);
        if (waitpid(child, &status, WNOHANG) == child) {
            ended = true;
            while (ReadSome(0) && ReadSome(50)) {
            }
            break;
        }
        if (!more && waitpid(child, &status, 0) == child) {
            ended = true;
            break;
        }
    }
    if (!ended) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        if (ok)
            ok = Fail("the program did not end");
    }
    for (const std::string &text : never)
        if (ok && shown.find(text) != std::string::npos)
            ok = Fail("\"" + text + "\" showed");
    if (ok && !(WIFEXITED(status) && WEXITSTATUS(status) == 0))
        ok = Fail("the program ended with status " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status)
                                                                                       : 128 + WTERMSIG(status)));
    if (ok && std::getenv("CTRLC_SHOW"))
        std::printf("%s\n", shown.c_str());
    return ok ? 0 : 1;
}

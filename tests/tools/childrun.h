// Runs a piece of a test in a child process and gives back the text it returned: for a write that
// must be tried as an ordinary user (root may write anywhere, so a read-only file or folder would
// tell nothing), or for work that must not change the test's own process. The child's answer is
// "child failed" when it did not end normally.
#pragma once

#include <cstdlib>
#include <functional>
#include <string>

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

// The user and group an ordinary user's writes are tried as when the tests run as root.
inline constexpr uid_t kOrdinaryUser = 65534;

inline std::string RunInChild(bool ordinaryUser, const std::function<std::string()> &function) {
    int channel[2];
    if (::pipe(channel) != 0)
        return "no pipe";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        if (ordinaryUser && ::geteuid() == 0 &&
            (::setgid(kOrdinaryUser) != 0 || ::setuid(kOrdinaryUser) != 0))
            std::_Exit(2);
        const std::string text = function();
        (void)!::write(channel[1], text.data(), text.size());
        std::_Exit(0);
    }
    ::close(channel[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t got; (got = ::read(channel[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<size_t>(got));
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? text : "child failed";
}

// pm_build_loop LOG: starts, one after another, the command lines that toolstandin logged (LOG, as
// QP44_STANDIN_LOG writes it), each with its output read from a pipe to its end and then waited
// for: the least a build can do with those commands. Prints the wall time in seconds and the
// processor time of the loop itself (its children's not counted).
#include <chrono>
#include <cstdio>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: pm_build_loop LOG\n");
        return 2;
    }
    std::vector<std::vector<std::string>> commands;
    std::ifstream in(argv[1], std::ios::binary);
    for (std::string record; std::getline(in, record);) {
        // The parent's id, the tool's id, then the argument vector, each ended by a NUL.
        std::vector<std::string> words;
        std::size_t start = 0;
        for (std::size_t end; (end = record.find('\0', start)) != std::string::npos; start = end + 1)
            words.push_back(record.substr(start, end - start));
        if (words.size() > 2)
            commands.emplace_back(words.begin() + 2, words.end());
    }
    auto begin = std::chrono::steady_clock::now();
    for (const std::vector<std::string> &words : commands) {
        std::vector<char *> args;
        for (const std::string &w : words)
            args.push_back(const_cast<char *>(w.c_str()));
        args.push_back(nullptr);
        int pipe[2];
        if (::pipe(pipe) != 0)
            return 1;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipe[1], 1);
        posix_spawn_file_actions_adddup2(&actions, pipe[1], 2);
        posix_spawn_file_actions_addclose(&actions, pipe[0]);
        pid_t pid;
        int failed = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipe[1]);
        if (failed) {
            std::fprintf(stderr, "pm_build_loop: cannot start %s\n", args[0]);
            return 1;
        }
        char buffer[4096];
        while (::read(pipe[0], buffer, sizeof buffer) > 0) {
        }
        ::close(pipe[0]);
        int status;
        ::waitpid(pid, &status, 0);
    }
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - begin;
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval &t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    std::printf("%.3f %.3f\n", took.count(), seconds(usage.ru_utime) + seconds(usage.ru_stime));
    return 0;
}

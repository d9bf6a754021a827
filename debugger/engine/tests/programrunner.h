// Runs qp44run as a separate process for tests: in a fresh temporary working directory, with HOME
// set to it (or to a given directory) and QP44ROOT to the build tree unless the test says otherwise.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fcntl.h>
#include <map>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

// Lets a test drive the debugger as a real child process and look at what it printed and how it
// ended. RunDebugger joins the pieces: a TempDir holds the input file that WriteFile makes,
// RunOptions carries what the test wants changed, and a RunResult comes back once the child has
// ended. MakeSpinningTarget prepares a simulator target in a directory that must then be the
// debugger's working directory, because sim.rc names spin.hex without a path.
extern char **environ;

namespace qp44test {

inline const char *DebuggerPath() { return QP44RUN_PATH; }
inline const char *BuildRoot() { return QP44_BUILD_ROOT; }

// A temporary directory removed with its contents at the end of the test.
class TempDir {
  public:
    // mkdtemp writes the real name over the X's in place, so the pattern holds the created
    // directory's path afterwards.
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "qp44run-test.XXXXXX").string();
        char *made = mkdtemp(pattern.data());
        EXPECT_NE(made, nullptr);
        path_ = pattern;
    }
    ~TempDir() { std::filesystem::remove_all(path_); }
    const std::filesystem::path &Path() const { return path_; }
    std::string operator/(const std::string &name) const { return (path_ / name).string(); }

  private:
    std::filesystem::path path_;
};

// Replaces an existing file and creates missing parent directories. A failed ASSERT leaves only
// this function; the caller goes on.
inline void WriteFile(const std::string &path, const std::string &text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    FILE *file = std::fopen(path.c_str(), "w");
    ASSERT_NE(file, nullptr) << path;
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
}

// A file that cannot be opened reads as an empty string, just like an empty file.
inline std::string ReadFile(const std::string &path) {
    std::string text;
    if (FILE *file = std::fopen(path.c_str(), "r")) {
        char buffer[4096];
        std::size_t count;
        while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0)
            text.append(buffer, count);
        std::fclose(file);
    }
    return text;
}

struct RunResult {
    std::string output;
    // The exit code, or 128 plus the signal number if a signal ended the child; -1 until the child
    // has been waited for.
    int status = -1;
};

struct RunOptions {
    std::string input;                      // standard input
    bool closedInput = false;               // standard input closed instead
    std::string workDir;                    // default: a fresh temporary directory
    std::map<std::string, std::string> env; // overrides; an empty value removes the variable

    // Each setter returns the object itself, so that calls chain into one argument of RunDebugger.
    RunOptions &Input(std::string text) {
        input = std::move(text);
        return *this;
    }
    RunOptions &ClosedInput() {
        closedInput = true;
        return *this;
    }
    RunOptions &WorkDir(const std::filesystem::path &dir) {
        workDir = dir.string();
        return *this;
    }
    RunOptions &Env(const std::string &name, const std::string &value) {
        env[name] = value;
        return *this;
    }
};

// A simulator on a program that runs until it is stopped, connected by the start-up file sim.rc.
inline void MakeSpinningTarget(const TempDir &work) {
    WriteFile(work / "spin.s", "        .org 0x7FFF0000\nstart:  ajw -4\nspin:   ldc 1\n        adc 1\n"
                               "        j spin\n        .boot start\n");
    // The single quotes keep each path one word for the shell that std::system starts.
    const std::string assemble =
        std::string(BuildRoot()) + "/bin/qasm -o '" + (work / "spin.hex") + "' '" + (work / "spin.s") + "'";
    ASSERT_EQ(std::system(assemble.c_str()), 0);
    WriteFile(work / "sim.rc",
              "target sim qp44sim \"qp44sim -c2 -q spin.hex\" \"simulatorconfig qp44c2\"\nconnect sim\n");
}

// Runs qp44run with the arguments; standard output and the exit status come back.
inline RunResult RunDebugger(const std::vector<std::string> &args, RunOptions options = {}) {
    // Lives until the function returns, after the child has ended. It holds the input file even
    // when workDir is given, so the caller's directory gets no extra file.
    TempDir scratch;
    std::string work = options.workDir.empty() ? scratch.Path().string() : options.workDir;
    std::string inputPath = scratch / ".input";
    WriteFile(inputPath, options.input);
    std::map<std::string, std::string> env;
    // Three layers, the later one winning: the inherited environment, then HOME and QP44ROOT, then
    // the test's own settings.
    for (char **entry = environ; *entry; ++entry) {
        std::string text = *entry;
        std::size_t equals = text.find('=');
        if (equals != std::string::npos)
            env[text.substr(0, equals)] = text.substr(equals + 1);
    }
    env["HOME"] = work;
    env["QP44ROOT"] = BuildRoot();
    for (const auto &[name, value] : options.env)
        env[name] = value;
    std::vector<std::string> envText;
    // Inherited variables with an empty value are dropped here too.
    for (const auto &[name, value] : env)
        if (!value.empty())
            envText.push_back(name + "=" + value);

    int pipeFds[2];
    EXPECT_EQ(pipe(pipeFds), 0);
    pid_t child = fork();
    if (child == 0) {
        // The child leaves by _exit, so that exit handlers and buffered output copied from the
        // test process do not run twice. 126 means the directory change failed, 127 that the
        // program did not start.
        if (chdir(work.c_str()) != 0)
            _exit(126);
        int in = open(inputPath.c_str(), O_RDONLY);
        dup2(in, STDIN_FILENO);
        close(in);
        if (options.closedInput)
            close(STDIN_FILENO);
        // Standard error is not redirected, so it is not part of the result's output.
        dup2(pipeFds[1], STDOUT_FILENO);
        close(pipeFds[0]);
        close(pipeFds[1]);
        std::vector<char *> argv{const_cast<char *>(DebuggerPath())};
        for (const std::string &arg : args)
            argv.push_back(const_cast<char *>(arg.c_str()));
        argv.push_back(nullptr);
        std::vector<char *> envp;
        for (std::string &text : envText)
            envp.push_back(text.data());
        envp.push_back(nullptr);
        execve(DebuggerPath(), argv.data(), envp.data());
        _exit(127);
    }
    // While the parent holds a write end, the read loop below would never see the end of the
    // output.
    close(pipeFds[1]);
    RunResult result;
    char buffer[4096];
    ssize_t count;
    // Reading comes before waitpid: a child that fills the pipe blocks until someone reads, and
    // would never end if the parent waited first.
    while ((count = read(pipeFds[0], buffer, sizeof buffer)) > 0)
        result.output.append(buffer, static_cast<std::size_t>(count));
    close(pipeFds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    // For example, a child ended by SIGINT (2) gives 130.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

} // namespace qp44test

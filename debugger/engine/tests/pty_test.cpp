// qp44run on a pseudo-terminal, typed at as a user would.
#include "debugger/engine/tests/programrunner.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <vector>

using namespace qp44test;

namespace {

// The debugger on the slave side of a pseudo-terminal; the test types on the master side and reads
// what the terminal shows.
class TerminalSession : public testing::Test {
  protected:
    void Start(std::vector<std::string> args) {
        ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        ASSERT_EQ(tcgetattr(slave, &before), 0);
        child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            setsid();
            ioctl(slave, TIOCSCTTY, 0);
            dup2(slave, 0);
            dup2(slave, 1);
            dup2(slave, 2);
            close(master);
            if (chdir(work.Path().c_str()) != 0)
                _exit(126);
            setenv("HOME", work.Path().c_str(), 1);
            setenv("QP44ROOT", BuildRoot(), 1);
            std::vector<char *> argv{const_cast<char *>(DebuggerPath())};
            for (std::string &arg : args)
                argv.push_back(arg.data());
            argv.push_back(nullptr);
            execv(DebuggerPath(), argv.data());
            _exit(127);
        }
    }
    void TearDown() override {
        if (child > 0 && !exited) {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
        }
        if (master >= 0)
            close(master);
        if (slave >= 0)
            close(slave);
    }
    void Type(const std::string &keys) { ASSERT_EQ(write(master, keys.data(), keys.size()), (ssize_t)keys.size()); }
    // Reads what the terminal shows until the text ends it (or 20 seconds pass, which fails).
    std::string ReadUntil(const std::string &end) {
        return ReadWhile(end, [&end](const std::string &shown) {
            return shown.size() < end.size() || shown.compare(shown.size() - end.size(), end.size(), end) != 0;
        });
    }
    // Reads until the text shows anywhere in what the terminal shows (or 20 seconds pass, which fails).
    std::string ReadUntilShown(const std::string &text) {
        return ReadWhile(text, [&text](const std::string &shown) { return shown.find(text) == std::string::npos; });
    }
    std::string ReadWhile(const std::string &awaited, const std::function<bool(const std::string &)> &waiting) {
        std::string shown;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (waiting(shown)) {
            if (std::chrono::steady_clock::now() > deadline) {
                ADD_FAILURE() << "waiting for " << testing::PrintToString(awaited) << ", shown "
                              << testing::PrintToString(shown);
                break;
            }
            pollfd p{master, POLLIN, 0};
            if (poll(&p, 1, 100) > 0) {
                char buffer[1024];
                ssize_t count = read(master, buffer, sizeof buffer);
                if (count <= 0)
                    break;
                shown.append(buffer, static_cast<std::size_t>(count));
            }
        }
        return shown;
    }
    int Wait() {
        int status = 0;
        waitpid(child, &status, 0);
        exited = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    TempDir work;
    int master = -1;
    int slave = -1;
    pid_t child = -1;
    bool exited = false;
    termios before{};
};

TEST_F(TerminalSession, TypingEditingHistoryAndQuit) {
    Start({"-d"});
    EXPECT_EQ(ReadUntil("> "), "> ");
    termios raw{};
    ASSERT_EQ(tcgetattr(slave, &raw), 0);
    EXPECT_EQ(raw.c_lflag & (ICANON | ECHO), 0u);
    EXPECT_NE(raw.c_lflag & ISIG, 0u);

    // Typing echoes; a failing command reports and the prompt comes back.
    Type("revers");
    EXPECT_EQ(ReadUntil("revers"), "revers");
    Type("e\r");
    EXPECT_EQ(ReadUntil("\n> "), "e\r\nreverse error-command not implemented\r\n> ");

    // Backspace and control-U erase on the screen; arrow keys do nothing.
    Type("ab\x7f");
    EXPECT_EQ(ReadUntil("ab\b \b"), "ab\b \b");
    Type("c\x15");
    EXPECT_EQ(ReadUntil("\b \b\b \b"), "c\b \b\b \b");
    Type("sa\x1b[A\x1b[Dve\r");
    EXPECT_EQ(ReadUntil("\n> "), "save\r\nsave error-command not valid core and dump commands should be used\r\n> ");

    // An open brace asks for more with "- ", a blank after the dash as after "> ".
    Type("if (1) {\r");
    EXPECT_EQ(ReadUntil("- "), "if (1) {\r\n- ");
    Type("}\r");
    EXPECT_EQ(ReadUntil("\n> "), "}\r\n> ");

    // History: the list, recall with control-P and control-N, and expansion echoed.
    Type("history\r");
    EXPECT_EQ(ReadUntil("\n> "), "history\r\n0 : reverse\r\n1 : save\r\n2 : if (1) {\r\n3 : }\r\n4 : history\r\n> ");
    const std::string erase7 = "\b \b\b \b\b \b\b \b\b \b\b \b\b \b";
    Type("\x10");
    EXPECT_EQ(ReadUntil("history"), "history");
    Type("\x10");
    EXPECT_EQ(ReadUntil("}"), erase7 + "}");
    Type("\x0e");
    EXPECT_EQ(ReadUntil("history"), "\b \bhistory");
    Type("\x15!0\r");
    EXPECT_EQ(ReadUntil("\n> "), erase7 + "!0\r\nreverse\r\nreverse error-command not implemented\r\n> ");

    // Control-L shows the history and redraws the prompt and the typed text.
    Type("qu");
    ReadUntil("qu");
    Type("\x0c");
    EXPECT_EQ(ReadUntil("\n> qu"), "\b \b\b \bqu\r\n0 : reverse\r\n1 : save\r\n2 : if (1) {\r\n3 : }\r\n4 : history\r\n"
                                  "5 : reverse\r\n\r\n> qu");

    Type("it 4\r");
    EXPECT_EQ(Wait(), 4);
    termios after{};
    ASSERT_EQ(tcgetattr(slave, &after), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
}

TEST_F(TerminalSession, HangUpEndsTheDebugger) {
    Start({"-d"});
    ReadUntil("> ");
    close(master); // the terminal goes away: SIGHUP, not a reader spinning on a dead terminal
    master = -1;
    EXPECT_EQ(Wait(), 128 + SIGHUP);
}

// Every long-running thing a user can start at the terminal, interrupted by Ctrl-C: the command
// ends with its error saying so (or, for `wait`, the running target is stopped as by `stop`), the
// prompt comes back, the next command runs, and the session (its breakpoint, its simulator) stays.
TEST_F(TerminalSession, InterruptEndsWhatRunsAndKeepsTheSession) {
    MakeSpinningTarget(work);
    WriteFile(work / "loop.ses", "while (1) { y = 1 }\n");
    ASSERT_EQ(mkfifo((work / "pipe").c_str(), 0600), 0);
    Start({"-d", "-i", "sim.rc"});
    ReadUntil("> ");
    Type("break 0x7fff0100\r");
    ReadUntilShown("code breakpoint 0 address 0x7fff0100");
    const struct {
        const char *start;           // typed, then Ctrl-C
        const char *shown;           // what the terminal shows before the prompt comes back
        const char *ready = nullptr; // shown once the command has surely started (one Ctrl-C then)
    } cases[] = {
        {"x = 0\rwhile (1) { x = x + 1 }\r", "error-interrupted\r\n>"},
        // An interrupt ends the program also while its errors are ignored.
        {"proc spin_p { while (1) { } }\rclerror -i\rspin_p\r", "error-interrupted\r\n>"},
        {"clerror -s\rinclude loop.ses\r", "error-loop.ses(1)-interrupted\r\n>"},
        // The wait stops the running target as `stop` does. A timer's `when` action, run by the
        // wait's own event loop, says that the wait has started before the Ctrl-C is typed.
        {"go\rt = timer -create 100 -one; when (t) { write waiting; remove }; wait 0\r",
         " by stop command\r\n>", "\nwaiting\r\n"},
        {"r = fopen(\"pipe\", \"r\")\rwrite (fgets(\"pipe\"))\r", "error-interrupted\r\n>"},
        {"fclose pipe\rr = fopen(\"pipe\", \"w\")\r", "error-interrupted\r\n>"},
        {"sys sleep 1000\r", "sys error-interrupted\r\n>"},
        {"if (1) {\r", "error-interrupted\r\n>"},
        {"write not", "^C\r\n>"},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.start);
        Type(c.start);
        // The command has started once its line is echoed (or once it says so); a running loop shows
        // nothing more.
        std::string start = c.start;
        ReadUntilShown(c.ready ? std::string(c.ready)
                               : start.substr(start.rfind('\r', start.size() - 2) == std::string::npos
                                                  ? 0
                                                  : start.rfind('\r', start.size() - 2) + 1,
                                              4));
        // Ctrl-C typed together with the line's Enter may reach the prompt before the command starts
        // (it then only clears the line): it is typed again until the command says it ended, unless
        // the command said that it has started.
        std::string shown;
        for (int tries = 0; tries < (c.ready ? 1 : 20) && shown.find(c.shown) == std::string::npos; ++tries) {
            Type("\x03");
            auto until = std::chrono::steady_clock::now() + std::chrono::seconds(c.ready ? 20 : 1);
            while (shown.find(c.shown) == std::string::npos && std::chrono::steady_clock::now() < until) {
                pollfd p{master, POLLIN, 0};
                char buffer[1024];
                ssize_t count = poll(&p, 1, 100) > 0 ? read(master, buffer, sizeof buffer) : 0;
                if (count > 0)
                    shown.append(buffer, static_cast<std::size_t>(count));
            }
        }
        EXPECT_NE(shown.find(c.shown), std::string::npos) << testing::PrintToString(shown);
        const std::string answer = "answer-" + std::to_string(n++);
        Type("write " + answer + "\r");
        EXPECT_NE(ReadUntilShown(answer + "\r\n>").find("\n" + answer + "\r\n>"), std::string::npos);
    }
    Type("events\r");
    EXPECT_NE(ReadUntilShown("\n>").find("code breakpoint 0 address 0x7fff0100"), std::string::npos);
    Type("space\r");
    EXPECT_NE(ReadUntilShown("\n>").find("connected to sim"), std::string::npos);
    Type("quit\r");
    EXPECT_EQ(Wait(), 0);
    termios after{};
    ASSERT_EQ(tcgetattr(slave, &after), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
}

// Ctrl-C at the prompt clears the line; a line typed right after it, in the same burst of keys, runs
// whole (the interrupt reaches the debugger as a signal, possibly after the keys typed behind it).
TEST_F(TerminalSession, ALineTypedRightAfterCtrlCAtThePromptRuns) {
    Start({"-d"});
    ReadUntil("> ");
    for (int n = 0; n < 20; ++n) {
        SCOPED_TRACE(n);
        const std::string answer = "typed-" + std::to_string(n);
        Type("abc\x03write " + answer + "\r");
        std::string shown = ReadUntilShown("\n" + answer + "\r\n>");
        EXPECT_EQ(shown.find("interrupted"), std::string::npos) << testing::PrintToString(shown);
    }
    Type("quit\r");
    EXPECT_EQ(Wait(), 0);
}

// Ctrl-C before the first prompt interrupts what the start-up runs (the user's start-up file, a file
// of -i) as it would at the prompt: the error says so, the prompt comes, and the session goes on.
TEST_F(TerminalSession, InterruptDuringStartUpEndsWhatRunsAndThePromptComes) {
    const struct {
        const char *file; // written into the working folder, which is also the home folder
        const char *text; // its text: a line saying it runs, then something that runs until interrupted
        std::vector<std::string> args;
        const char *shown; // what the terminal shows before the prompt
    } cases[] = {
        {"qp44.rc", "write starting\nwhile (1) { x = 1 }\n", {"-d"}, "qp44.rc(2)-interrupted\r\n"},
        {"long.rc",
         "write starting\nsys sleep 1000\n",
         {"-d", "-i", "long.rc"},
         "sys error-long.rc(2)-interrupted\r\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        WriteFile(work / c.file, c.text);
        Start(c.args);
        ReadUntilShown("starting\r\n");
        Type("\x03");
        const std::string shown = ReadUntilShown("\n> ");
        EXPECT_NE(shown.find(c.shown), std::string::npos) << testing::PrintToString(shown);
        Type("write after\r");
        EXPECT_NE(ReadUntilShown("after\r\n>").find("\nafter\r\n>"), std::string::npos);
        Type("quit\r");
        EXPECT_EQ(Wait(), 0);
        std::filesystem::remove(work / c.file);
        close(master);
        close(slave);
        master = slave = -1;
        exited = false;
    }
}

// Ctrl-C at the idle prompt of a session on the simulator, then quit: the debugger ends by the quit
// (status 0, nothing interrupted, the terminal's mode restored), whether the quit comes in the same
// burst of keys as the Ctrl-C, after the prompt came back, or after a line begun and cleared.
TEST_F(TerminalSession, QuitAfterCtrlCAtAnIdlePromptEnds) {
    MakeSpinningTarget(work);
    const struct {
        const char *before; // typed at the idle prompt before the quit
        const char *shown;  // awaited before the quit is typed
    } cases[] = {
        {"\x03", nullptr},
        {"\x03", "^C\r\n> "},
        {"abc\x03", nullptr},
        {"space\r\x03", "^C\r\n> "},
    };
    for (int round = 0; round < 3; ++round) {
        for (const auto &c : cases) {
            SCOPED_TRACE(testing::PrintToString(std::string(c.before)) + " round " + std::to_string(round));
            Start({"-d", "-i", "sim.rc"});
            ReadUntil("> ");
            Type(c.before);
            if (c.shown)
                ReadUntilShown(c.shown);
            Type("quit\r");
            // What the terminal shows until the debugger has ended (a quit refused would show why).
            int status = -1;
            const std::string shown = ReadWhile("the debugger's end", [&](const std::string &) {
                int raw = 0;
                if (waitpid(child, &raw, WNOHANG) != child)
                    return true;
                exited = true;
                status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
                return false;
            });
            EXPECT_EQ(status, 0) << testing::PrintToString(shown);
            EXPECT_EQ(shown.find("interrupted"), std::string::npos) << testing::PrintToString(shown);
            termios after{};
            ASSERT_EQ(tcgetattr(slave, &after), 0);
            EXPECT_EQ(after.c_lflag, before.c_lflag);
            close(master);
            close(slave);
            master = slave = -1;
            exited = false;
        }
    }
}

// What a terminal shows after the bytes: carriage return, line feed and backspace move the cursor, a
// character overwrites the cell under it; each line without its trailing blanks.
std::vector<std::string> Screen(const std::string &bytes) {
    std::vector<std::string> lines(1);
    std::size_t column = 0;
    for (char c : bytes) {
        std::string &line = lines.back();
        if (c == '\r') {
            column = 0;
        } else if (c == '\n') {
            lines.emplace_back();
            column = 0;
        } else if (c == '\b') {
            column = column > 0 ? column - 1 : 0;
        } else {
            if (line.size() <= column)
                line.resize(column + 1, ' ');
            line[column++] = c;
        }
    }
    for (std::string &line : lines)
        line.erase(line.find_last_not_of(' ') + 1);
    return lines;
}

// A stop that arrives while the console waits at its prompt (a `go` without `wait`) is said on a line
// of its own, and the prompt, with what was typed after it, comes back on the next line.
TEST_F(TerminalSession, AStopArrivingAtThePromptIsSaidOnItsOwnLineAndThePromptComesBack) {
    MakeSpinningTarget(work);
    Start({"-d", "-i", "sim.rc"});
    ReadUntil("> ");
    Type("break 0x7fff0002 -c 5\r");
    ReadUntilShown("counter value 5\r\n> ");
    const std::string notice = "task 0 \"unknown\" stopped at 0x7fff0002 by breakpoint 0";
    const struct {
        const char *typed;     // the run command, then keys typed at once after it
        const char *promptLine; // the last line shown once the stop is said
    } cases[] = {{"go\r", "> "}, {"go\rwri", "> wri"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        Type(c.typed);
        const std::string end = c.promptLine;
        const std::string shown = ReadWhile(notice + " ... " + end, [&](const std::string &now) {
            const std::size_t at = now.find(notice);
            return at == std::string::npos || now.size() < at + notice.size() + end.size() ||
                   now.compare(now.size() - end.size(), end.size(), end) != 0;
        });
        const std::vector<std::string> screen = Screen(shown);
        ASSERT_EQ(screen.size(), 3u) << testing::PrintToString(shown);
        EXPECT_EQ(screen[0], "go") << testing::PrintToString(shown);
        EXPECT_EQ(screen[1], notice) << testing::PrintToString(shown);
        EXPECT_EQ(screen.back(), std::string(c.promptLine).substr(0, std::string(c.promptLine).find_last_not_of(' ') + 1))
            << testing::PrintToString(shown);
        Type(std::string(c.typed).size() > 3 ? "te ran\r" : "write ran\r");
        ReadUntilShown("\nran\r\n> ");
    }
    Type("quit\r");
    EXPECT_EQ(Wait(), 0);
}

// In batch mode Ctrl-C still ends the debugger, which restores the terminal's mode.
TEST_F(TerminalSession, InterruptEndsABatchRunAndRestoresTheMode) {
    MakeSpinningTarget(work);
    WriteFile(work / "run.rc", ReadFile(work / "sim.rc") + "go\nwrite running\n");
    Start({"-b", "-i", "run.rc"});
    ReadUntilShown("running");
    Type("\x03");
    EXPECT_EQ(Wait(), 128 + SIGINT);
    termios after{};
    ASSERT_EQ(tcgetattr(slave, &after), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
}

} // namespace

namespace {

// What the debugger prints for a line typed at the terminal: what follows the echo of the line (its
// Enter) up to the next prompt, without carriage returns.
std::string PrintedFor(const std::string &shown) {
    std::string text;
    for (char c : shown)
        if (c != '\r')
            text += c;
    const std::size_t start = text.find('\n');
    const std::size_t end = text.rfind("> ");
    if (start == std::string::npos || end == std::string::npos || end < start)
        return text;
    return text.substr(start + 1, end - start - 1);
}

// Every line of `text` that starts with four blanks, paired with the line after it (the examples of a
// Markdown reference and what they print).
std::vector<std::pair<std::string, std::string>> IndentedExamples(const std::string &text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    std::vector<std::pair<std::string, std::string>> examples;
    for (std::size_t i = 0; i + 1 < lines.size(); ++i)
        if (lines[i].rfind("    ", 0) == 0 && lines[i + 1].rfind("    ", 0) == 0 &&
            (i == 0 || lines[i - 1].empty())) {
            examples.emplace_back(lines[i].substr(4), lines[i + 1].substr(4));
            ++i;
        }
    return examples;
}

} // namespace

// Every character the line editor treats specially, in expressions, strings and commands: the line
// typed at the terminal prints what the same line prints from a file (the shell's rule decides
// which '!' recalls history: none of these does).
TEST_F(TerminalSession, SpecialCharactersTypedRunAsTheSameLineFromAFile) {
    const struct {
        const char *typed; // the keys, without the Enter
        const char *line;  // the line of the file
    } cases[] = {
        {"write (3 != 2) (3!=3)", "write (3 != 2) (3!=3)"},
        {"write \"done!\" \"a!b\" \"!!\" \"!0\"", "write \"done!\" \"a!b\" \"!!\" \"!0\""},
        {"write (! 0) (!(1)) (!\"MiXed\")", "write (! 0) (!(1)) (!\"MiXed\")"},
        {"write end !", "write end !"},
        {"write !=", "write !="},
        {"write (1 && 0) (1 || 0) (! 5) (0 && nope)", "write (1 && 0) (1 || 0) (! 5) (0 && nope)"},
        {"a_s = 2; a_s != 3; write (a_s)", "a_s = 2; a_s != 3; write (a_s)"},
        {"write (6 ^ 3) \"^up^down\" ^x", "write (6 ^ 3) \"^up^down\" ^x"},
        {"^old^new", "^old^new"},
        {"write \"back\\\\slash\" \"q\\\"!\\\"\" \"t\\tx\" a\\b", "write \"back\\\\slash\" \"q\\\"!\\\"\" \"t\\tx\" a\\b"},
        {"write 'single!quote' '!x'", "write 'single!quote' '!x'"},
        {"write \"a\tb\"\t(1\t+\t2)", "write \"a\tb\"\t(1\t+\t2)"},
        {"x = (1 +", "x = (1 +"},
        {"write \"unclosed!", "write \"unclosed!"},
        // Editing keys act on the line and are not part of it; other control keys are dropped.
        {"wr\x01it\x02" "e\x06 ok\x18", "write ok"},
        {"junk!!\x15write ok", "write ok"},
        {"writex\x7f ok\x08" "k", "write ok"},
    };
    Start({"-d"});
    ReadUntil("> ");
    Type("write first\r");
    ReadUntil("\n> ");
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.typed)));
        RunResult fromFile = RunDebugger({"-d"}, RunOptions().Input(std::string(c.line) + "\n"));
        Type(std::string(c.typed) + "\r");
        EXPECT_EQ(PrintedFor(ReadUntil("\n> ")), fromFile.output);
    }
    Type("quit\r");
    EXPECT_EQ(Wait(), 0);
}

// The examples of `help expression` and of doc/expressions.md, typed at the terminal as they stand,
// print what they say.
TEST_F(TerminalSession, ExpressionExamplesTypedAtThePromptPrintWhatTheySay) {
    std::vector<std::pair<std::string, std::string>> examples =
        IndentedExamples(ReadFile(std::string(QP44_SOURCE_DIR) + "/doc/expressions.md"));
    const std::size_t documented = examples.size();
    EXPECT_GT(documented, 0u);
    Start({"-d"});
    ReadUntil("> ");
    Type("help expression\r");
    const std::string help = PrintedFor(ReadUntil("\n> "));
    std::size_t start = 0;
    for (std::size_t end; (end = help.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = help.substr(start, end - start);
        const std::size_t mark = line.find("   ## ");
        if (mark != std::string::npos)
            examples.emplace_back(line.substr(2, mark - 2), line.substr(mark + 6));
    }
    EXPECT_GT(examples.size(), documented) << help;
    // History holds lines that a '!' could wrongly recall.
    Type("n = 7\r");
    ReadUntil("\n> ");
    for (const auto &[typed, printed] : examples) {
        SCOPED_TRACE(typed);
        Type(typed + "\r");
        EXPECT_EQ(PrintedFor(ReadUntil("\n> ")), printed + "\n");
    }
    Type("quit\r");
    EXPECT_EQ(Wait(), 0);
}

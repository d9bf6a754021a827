#include "platform/os/process.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

// A pipe that closes whatever ends are still open.
struct Pipe {
    int fds[2] = {-1, -1};
    Pipe() { EXPECT_TRUE(MakePipe(fds)); }
    ~Pipe() {
        Close(0);
        Close(1);
    }
    void Close(int end) {
        if (fds[end] >= 0)
            ::close(fds[end]);
        fds[end] = -1;
    }
    std::string ReadAll() {
        std::string text;
        char buffer[256];
        ssize_t n;
        while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0)
            text.append(buffer, static_cast<std::size_t>(n));
        return text;
    }
};

struct Outcome {
    std::string output;
    int status = -1;
};

// Runs a shell text with standard output and error into one pipe, standard input at end of file.
Outcome RunShell(const std::string &text, const char *directory = nullptr) {
    Pipe in, out;
    in.Close(1);
    ChildProcess child = ChildProcess::StartShell(text, {in.fds[0], out.fds[1], out.fds[1]}, directory);
    EXPECT_TRUE(child.IsValid()) << child.StartError();
    in.Close(0);
    out.Close(1);
    Outcome outcome;
    outcome.output = out.ReadAll();
    outcome.status = child.Wait();
    return outcome;
}

TEST(ChildProcess, ShellOutputErrorAndExitStatus) {
    struct Case {
        const char *text;
        const char *output;
        int status;
    } cases[] = {
        {"printf 'a\\nb'; exit 3", "a\nb", 3}, {"echo out; echo err >&2", "out\nerr\n", 0},
        {"cat; echo end", "end\n", 0}, // standard input is at end of file at once
        {"kill -TERM $$", "", 128 + SIGTERM},  {"no-such-command-here 2>/dev/null", "", 127},
    };
    for (const Case &c : cases) {
        Outcome outcome = RunShell(c.text);
        EXPECT_EQ(outcome.output, c.output) << c.text;
        EXPECT_EQ(outcome.status, c.status) << c.text;
    }
}

TEST(ChildProcess, SignalsStartAtTheirDefaults) {
    struct sigaction ignore {
    }, previous{};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(::sigaction(SIGINT, &ignore, &previous), 0);
    Outcome outcome = RunShell("kill -INT $$; echo survived");
    ::sigaction(SIGINT, &previous, nullptr);
    EXPECT_EQ(outcome.status, 128 + SIGINT);
    EXPECT_EQ(outcome.output, "");
}

TEST(ChildProcess, ChildHoldsOnlyItsStandardStreams) {
    // A descriptor left inheritable on purpose still does not reach the child.
    Pipe leak;
    int inheritable = ::fcntl(leak.fds[0], F_DUPFD, 50);
    ASSERT_GE(inheritable, 50);
    std::string check =
        "test -e /proc/self/fd/" + std::to_string(inheritable) + " && echo open || echo closed";
    Outcome outcome = RunShell(check);
    ::close(inheritable);
    EXPECT_EQ(outcome.output, "closed\n");
}

TEST(ChildProcess, InputFromAPipeAndAStandardDescriptorAsSource) {
    // The child's input comes from a pipe whose read end sits on a low number, as a program that
    // closed its standard input would have it.
    Pipe in, out;
    ASSERT_EQ(::write(in.fds[1], "text\n", 5), 5);
    in.Close(1);
    int savedInput = ::dup(0);
    ASSERT_GE(savedInput, 0);
    ASSERT_EQ(::dup2(in.fds[0], 0), 0);
    ChildProcess child = ChildProcess::StartShell("cat", {0, out.fds[1], -1});
    ::dup2(savedInput, 0);
    ::close(savedInput);
    ASSERT_TRUE(child.IsValid());
    out.Close(1);
    EXPECT_EQ(out.ReadAll(), "text\n");
    EXPECT_EQ(child.Wait(), 0);
}

TEST(ChildProcess, DirectoryHandleAndWaits) {
    Pipe out;
    ChildProcess child = ChildProcess::StartShell("pwd; exit 5", {-1, out.fds[1], -1}, "/");
    ASSERT_TRUE(child.IsValid());
    out.Close(1);
    EXPECT_EQ(out.ReadAll(), "/\n");
    if (child.Handle().IsValid()) {
        WaitHandle handles[] = {child.Handle()};
        EXPECT_EQ(WaitAny(handles, 10000), 0);
    }
    int status = -1;
    while (!child.TryWait(&status))
        ::usleep(1000);
    EXPECT_EQ(status, 5);
    EXPECT_FALSE(child.IsValid());
    EXPECT_EQ(child.Wait(), -1);
}

TEST(ChildProcess, ProgramThatCannotStart) {
    ChildProcess child = ChildProcess::Start({"/no/such/program"}, {});
    EXPECT_FALSE(child.IsValid());
    EXPECT_EQ(child.StartError(), ENOENT);
    EXPECT_FALSE(ChildProcess::Start({}, {}).IsValid());
}

TEST(ChildProcess, OwnGroupSignalledAsAWholeTakesTheGrandchild) {
    // The child starts a grandchild that holds the output pipe and would outlive it; the pipe
    // reaches its end only when both are gone.
    Pipe out;
    ChildProcess child = ChildProcess::Start({"/bin/sh", "-c", "sleep 60 & echo started; wait"},
                                             {-1, out.fds[1], -1}, nullptr, {}, ProcessGroup::kOwn);
    ASSERT_TRUE(child.IsValid()) << child.StartError();
    out.Close(1);
    EXPECT_EQ(::getpgid(child.Id()), child.Id());
    char line[16] = {};
    ASSERT_EQ(::read(out.fds[0], line, 8), 8);
    EXPECT_STREQ(line, "started\n");
    EXPECT_TRUE(child.KillGroup(SIGKILL));
    EXPECT_EQ(out.ReadAll(), "");
    EXPECT_EQ(child.Wait(), 128 + SIGKILL);
    EXPECT_FALSE(child.KillGroup(SIGKILL));
}

TEST(ChildProcess, WithoutTheOptionTheChildStaysInTheProgramsGroup) {
    Pipe in, out;
    in.Close(1);
    ChildProcess child = ChildProcess::Start({"/bin/sh", "-c", "cat"}, {in.fds[0], out.fds[1], -1});
    ASSERT_TRUE(child.IsValid());
    EXPECT_EQ(::getpgid(child.Id()), ::getpgrp());
    EXPECT_FALSE(child.KillGroup(SIGKILL));
    in.Close(0);
    out.Close(1);
    EXPECT_EQ(child.Wait(), 0);
}

TEST(SplitCommandLineTest, TheRunTimeRulesOfQuotesAndBackslashes) {
    using Words = std::vector<std::string>;
    const std::pair<const char *, Words> cases[] = {
        {"", {}},
        {" \t\n ", {}},
        {"qp44icc a.c -o2 ", {"qp44icc", "a.c", "-o2"}},
        {"qp44link -p\"include clku.cfg\" -oa.lku\n", {"qp44link", "-pinclude clku.cfg", "-oa.lku"}},
        {"a \"my file.c\" b", {"a", "my file.c", "b"}},
        {"\"\" x", {"", "x"}},
        {"-D\"say \\\"hi\\\"\"", {"-Dsay \"hi\""}},      // 1 backslash: a literal quote
        {"a\\\\\"b c\"", {"a\\b c"}},                    // 2 backslashes: one, then a quote
        {"a\\\\\\\"b", {"a\\\"b"}},                      // 3: one backslash and a literal quote
        {"c:\\dir\\file x\\", {"c:\\dir\\file", "x\\"}}, // backslashes before no quote
        {"\"open quote runs to the end", {"open quote runs to the end"}},
        {"line\nbreak", {"line", "break"}},
    };
    for (const auto &[text, words] : cases)
        EXPECT_EQ(SplitCommandLine(text), words) << text;
}

// Whatever a value holds, the quoted word splits back into exactly that value, as one word; a
// backslash is doubled only where a quote follows it.
TEST(SplitCommandLineTest, AQuotedWordSplitsBackIntoItsValue) {
    const std::pair<const char *, const char *> cases[] = {
        {"", "\"\""},
        {"a b", "\"a b\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"c:\\dir\\", "\"c:\\dir\\\\\""},
        {"a\\\"b", "\"a\\\\\\\"b\""},
    };
    for (auto [value, quoted] : cases)
        EXPECT_EQ(QuotedCommandWord(value), quoted) << value;
    for (const char *value : {"", " lead", "end ", "tab\there", "cr\rnew\nline", "\"", "\\\"\\", "x\\\\", "$HOME `cmd`"})
        EXPECT_EQ(SplitCommandLine(QuotedCommandWord(value)), std::vector<std::string>{value}) << value;
}

} // namespace

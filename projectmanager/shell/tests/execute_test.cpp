#include "projectmanager/shell/execute.h"

#include "projectmanager/model/shell.h"
#include "projectmanager/model/strutil.h"
#include "projectmanager/shell/tests/testloop.h"
#include "tests/tools/filesizelimit.h"
#include "tests/tools/toolstandin/standinlog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace pwb {
namespace {

namespace fs = std::filesystem;

using Message = RecordingShell::Message;
using Env = std::map<std::string, std::string>;

// A file that cannot be opened reads as an empty string, with no error. The checks on /proc depend
// on this, because there an empty text means that the process is gone.
std::string ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A directory first on PATH holding toolstandin as "tool" and "x-terminal-emulator".
class ToolRun : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the final name into this buffer, so it has to be a writable array and not
        // a pointer to a literal.
        char pattern[] = "/tmp/pwbshell_exec.XXXXXX";
        dir = ::mkdtemp(pattern);
        // Both names lead to the same program; its log keeps the name it was called by, which
        // shows whether a command was started directly or through the terminal.
        for (const char *name : {"tool", "x-terminal-emulator"})
            ASSERT_EQ(::symlink(TOOLSTANDIN, (dir + "/" + name).c_str()), 0);
        // Kept for TearDown. The scratch directory is put before the old value instead of
        // replacing it, so that sh and the other system programs are still found.
        oldPath = std::getenv("PATH");
        ::setenv("PATH", (dir + ":" + oldPath).c_str(), 1);
        ::setenv("QP44_STANDIN_LOG", (dir + "/calls").c_str(), 1);
        ::mkdir((dir + "/sub").c_str(), 0700);
    }
    // Runs also when an ASSERT left the test early, so the changed PATH and the log variable do
    // not leak into the next test.
    void TearDown() override {
        ::setenv("PATH", oldPath.c_str(), 1);
        ::unsetenv("QP44_STANDIN_LOG");
        // Takes the call log, the sub directory and any links a test added along with the
        // directory.
        std::system(("rm -rf '" + dir + "'").c_str());
    }

    std::string dir, oldPath;
    // Not handed to execute or shellLauncher by any test, yet the messages they raise are read
    // from here.
    RecordingShell shell;
    RecordingApplication application;
    testLoop loop;
};

// Sets the variables for one scope, so that the children started in it inherit them. The
// destructor unsets the names and does not bring back earlier values, so it suits only names that
// are not otherwise set. Declare it before the run, so that it is destroyed after it.
struct Steering {
    explicit Steering(const Env &env) : env_(env) {
        for (const auto &[name, value] : env)
            ::setenv(name.c_str(), value.c_str(), 1);
    }
    ~Steering() {
        for (const auto &[name, value] : env_)
            ::unsetenv(name.c_str());
    }
    // A copy, because callers also pass a temporary map that is gone long before the destructor
    // needs the names.
    Env env_;
};

// Looks at everything issued since the list was last cleared. With several runs going, the end of
// whichever comes first makes it true.
bool Ended(const RecordingApplication &application) {
    for (const auto &[selector, attributes] : application.issued)
        if (selector == "EndExecution")
            return true;
    return false;
}

TEST_F(ToolRun, CommandListsThroughTheirEnd) {
    // The echo puts a blank after each word, the last one too, hence the blank before the newline.
    // Quotes are echoed as they were given.
    const std::string one = "sh -c \"echo one\" \n", bad = "sh -c \"exit 2\" \n";
    const struct Case {
        const char *what;
        CommandList commands;
        Env env;
        bool capture, simulate;
        // Relative to the scratch directory, whose name is known only at run time. For the same
        // reason the case that succeeds in "sub" leaves its pane and issued list empty here and is
        // checked apart in the loop.
        std::optional<std::string> runDirectory;
        int flags;
        std::string pane;
        // "OpenErrorBrowser" is expected once for each command that printed a line. In the first
        // case only the echo of "one" did, so it stands there once although two commands ran.
        std::vector<std::string> issued;
    } cases[] = {
        {"two commands, the second failing",
         {{"sh", "-c", "\"echo one\""}, {"sh", "-c", "\"exit 2\""}},
         {},
         true,
         false,
         {},
         execute::runFailed,
         one + "one\n" + bad + "\n******** Action failed ********\n",
         {"OpenErrorBrowser", "EndExecution"}},
        {"the first failing: the second never starts",
         {{"sh", "-c", "\"exit 2\""}, {"sh", "-c", "\"echo one\""}},
         {},
         true,
         false,
         {},
         execute::runFailed,
         bad + "\n******** Action failed ********\n",
         {"EndExecution"}},
        {"a missing program first",
         {{"no-such-tool-here", "a"}, {"sh", "-c", "\"echo one\""}},
         {},
         true,
         false,
         {},
         execute::runFailed | execute::runCannotExecute,
         "no-such-tool-here a \n\n******** Cannot execute command ********\n",
         {"EndExecution"}},
        {"a missing program second",
         {{"sh", "-c", "\"echo one\""}, {"no-such-tool-here"}},
         {},
         true,
         false,
         {},
         execute::runFailed | execute::runCannotExecute,
         one + "one\nno-such-tool-here \n\n******** Cannot execute command ********\n",
         {"OpenErrorBrowser", "EndExecution"}},
        {"output one byte at a time, on both streams",
         {{"tool", "-x"}},
         {{"QP44_STANDIN_STDOUT", "a1\nb2\n"}, {"QP44_STANDIN_STDERR", "c3\n"}, {"QP44_STANDIN_PIECE", "1"},
          {"QP44_STANDIN_PAUSE", "2"}},
         true,
         false,
         {},
         execute::runFinished,
         "tool -x \na1\nb2\nc3\n",
         {"OpenErrorBrowser", "EndExecution"}},
        {"output without a line",
         {{"sh", "-c", "\"printf '\\n'\""}},
         {},
         true,
         false,
         {},
         execute::runFinished,
         "sh -c \"printf '\\n'\" \n\n",
         {"EndExecution"}},
        {"no capture: only the echo",
         {{"sh", "-c", "\"exit 0\""}},
         {},
         false,
         false,
         {},
         execute::runFinished,
         "sh -c \"exit 0\" \n",
         {"EndExecution"}},
        {"no capture, failing: no closing line",
         {{"sh", "-c", "\"exit 2\""}},
         {},
         false,
         false,
         {},
         execute::runFailed,
         bad,
         {"EndExecution"}},
        {"a simulated run starts true for each command",
         {{"no-such-tool-here", "a"}, {"sh", "-c", "\"exit 2\""}},
         {},
         true,
         true,
         {},
         execute::runFinished,
         "no-such-tool-here a \n" + bad,
         {"EndExecution"}},
        {"a run directory", {{"sh", "-c", "pwd"}}, {}, true, false, "sub", execute::runFinished, "", {}},
        {"a run directory that does not exist",
         {{"sh", "-c", "pwd"}},
         {},
         true,
         false,
         "missing",
         execute::runFailed | execute::runCannotExecute,
         "sh -c pwd \n\n******** Cannot execute command ********\n",
         {"EndExecution"}},
        {"an empty list", {}, {}, true, false, {}, execute::runFinished, "", {"EndExecution"}},
    };
    for (const Case &c : cases) {
        Steering steering(c.env);
        // Without this the "EndExecution" of the case before would satisfy the wait at once, and
        // the flags would be read in the middle of the run.
        application.issued.clear();
        outputText output;
        output.Clear();
        execute run(&output, application, loop);
        // Stays empty unless the case names a directory, so that "no directory given" is passed on
        // as such and not as an empty path.
        std::optional<std::string> runDirectory;
        if (c.runDirectory)
            runDirectory = dir + "/" + *c.runDirectory;
        run.Run(c.commands, c.capture, true, true, std::nullopt, c.simulate, runDirectory);
        ASSERT_TRUE(loop.RunUntil([&] { return Ended(application); })) << c.what;
        EXPECT_EQ(run.RunFlags(), c.flags) << c.what;
        if (c.runDirectory && c.flags == execute::runFinished) {
            // pwd prints the directory it runs in, so the second line proves that the command
            // really started there.
            EXPECT_EQ(output.Text(), "sh -c pwd \n" + *runDirectory + "\n") << c.what;
            // The base directory of the error browser stays the directory the run started from.
            ASSERT_EQ(application.IssuedSelectors(), (std::vector<std::string>{"OpenErrorBrowser", "EndExecution"}));
            EXPECT_NE(std::any_cast<std::string>(application.issued[0].second.at("BaseDirectory")), *runDirectory);
            continue;
        }
        EXPECT_EQ(output.Text(), c.pane) << c.what;
        EXPECT_EQ(application.IssuedSelectors(), c.issued) << c.what;
        // "EndExecution" is the last entry, and its "object" attribute has to be the address of
        // this very run, which lets a receiver tell apart the ends of several runs.
        EXPECT_EQ(std::any_cast<execute *>(application.issued.back().second.at("object")), &run) << c.what;
    }
}

// The browser gets the lines of one command alone: neither the text that stood in the pane before,
// nor the echo, nor anything of the next command.
TEST_F(ToolRun, TheErrorBrowserGetsEachCommandsOwnLines) {
    outputText output;
    output.Clear();
    output.Append("earlier text\n");
    execute run(&output, application, loop);
    // The third argument is false here, and the earlier text stays in the pane. Where a test
    // passes true and runs the same object twice, the second run's text stands alone.
    run.Run({{"sh", "-c", "\"echo a; echo b\""}, {"tool", "\"my file.c\""}}, true, false, true, std::nullopt,
            false, std::nullopt);
    ASSERT_TRUE(loop.RunUntil([&] { return Ended(application); }));
    ASSERT_EQ(application.IssuedSelectors(), (std::vector<std::string>{"OpenErrorBrowser", "EndExecution"}));
    const commandAttributes &browse = application.issued[0].second;
    // Index, command line and lines all belong to the first command. The second prints nothing and
    // so brings no browser entry of its own.
    EXPECT_EQ(std::any_cast<int>(browse.at("ToolIndex")), 0);
    EXPECT_EQ(std::any_cast<std::string>(browse.at("LastCommandLine")), "sh -c \"echo a; echo b\" ");
    EXPECT_EQ(std::any_cast<std::vector<std::string>>(browse.at("LastOutputCommand")),
              (std::vector<std::string>{"a", "b"}));
    char cwd[4096];
    ASSERT_TRUE(::getcwd(cwd, sizeof cwd));
    // With no run directory given, the base is the working directory of the test process itself.
    EXPECT_EQ(std::any_cast<std::string>(browse.at("BaseDirectory")), cwd);
    // The word with a blank reached the tool as one argument without its quotes, and was echoed
    // with them.
    EXPECT_EQ(StandinCalls(dir + "/calls"), (std::vector<std::vector<std::string>>{{"tool", "my file.c"}}));
    // The pane ends with the echo because the tool printed nothing after it.
    EXPECT_TRUE(output.Text().ends_with("tool \"my file.c\" \n"));
    EXPECT_TRUE(output.Text().starts_with("earlier text\n"));
}

TEST_F(ToolRun, TheLogHoldsTheEchoAndTheOutput) {
    outputText output;
    execute run(&output, application, loop);
    std::string log = dir + "/sub/pwbmake.log";
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the run opens the log. The run has to append to it.
    std::ofstream(log) << "an earlier action\n";
    run.Run({{"sh", "-c", "\"echo out; echo err >&2\""}}, true, true, true, log, false, std::nullopt);
    ASSERT_TRUE(loop.RunUntil([&] { return Ended(application); }));
    // Both streams of the command go to the log, in the order the shell wrote them.
    EXPECT_EQ(ReadFile(log), "an earlier action\nsh -c \"echo out; echo err >&2\" \nout\nerr\n");
    EXPECT_TRUE(shell.messages.empty());

    // A log that cannot be opened is reported, and the run goes on without it.
    application.issued.clear();
    std::string missing = dir + "/missing/pwbmake.log";
    execute second(&output, application, loop);
    second.Run({{"sh", "-c", "\"echo out\""}}, true, true, true, missing, false, std::nullopt);
    ASSERT_TRUE(loop.RunUntil([&] { return Ended(application); }));
    EXPECT_EQ(second.RunFlags(), execute::runFinished);
    // The first run left no message, so this one entry comes from the second run. It carries the
    // path and the system's text for the failed open.
    EXPECT_EQ(shell.messages, (std::vector<Message>{{1, 132, {missing, "No such file or directory"}}}));
}

// A log that cannot be written, whatever stands at its name: the runs go on and end as they would
// without a log, and the failure is said once, with the system's reason (the file system's answer
// to a plain append of the same name), however many actions the build runs. A full disk leaves the
// log as far as it was written.
TEST_F(ToolRun, ALogThatCannotBeWrittenIsSaidOnce) {
    const std::string named = dir + "/sub/pwbmake.log";
    // Each make() puts a different obstacle at the same path. /dev/full can be opened, but writing
    // to it fails for lack of space, so that case fails later than the directory, which cannot be
    // opened for writing at all.
    struct Case {
        const char *what;
        std::function<void()> make;
        bool fullDisk;
        const char *why;
    } cases[] = {
        {"a named pipe that nothing reads", [&] { ::mkfifo(named.c_str(), 0600); }, false,
         "it is a named pipe that nothing reads"},
        {"a directory", [&] { ::mkdir(named.c_str(), 0700); }, false, "Is a directory"},
        {"a device that takes nothing", [&] { ::symlink("/dev/full", named.c_str()); }, false,
         "No space left on device"},
        {"a full disk", [&] { std::ofstream(named) << "an earlier action\n"; }, true, "File too large"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Clears away what the previous case left. For the link to /dev/full this removes the link
        // and not the device.
        std::system(("rm -rf '" + named + "'").c_str());
        c.make();
        shell.messages.clear();
        // Set up only after make(), so that the earlier text could still be written, and held over
        // all three actions.
        std::unique_ptr<FileSizeLimit> limit = c.fullDisk ? std::make_unique<FileSizeLimit>(0) : nullptr;
        // Three actions with the same log have to give one message between them. The cases share
        // one path, yet each expects its message anew after the list is cleared.
        for (int action = 0; action < 3; ++action) {
            application.issued.clear();
            outputText output;
            // A new object for each action, so what keeps the failure from being said again must
            // outlive a single execute object.
            execute run(&output, application, loop);
            run.Run({{"sh", "-c", "\"echo out\""}}, true, true, true, named, false, std::nullopt);
            ASSERT_TRUE(loop.RunUntil([&] { return Ended(application); }));
            EXPECT_EQ(run.RunFlags(), execute::runFinished);
            EXPECT_NE(output.Text().find("out\n"), std::string::npos);
        }
        // Lifted before the checks, so that the limit reaches no further than the runs it is meant
        // for.
        limit.reset();
        EXPECT_EQ(shell.messages, (std::vector<Message>{{1, 132, {named, c.why}}}));
        if (c.fullDisk) {
            EXPECT_EQ(ReadFile(named), "an earlier action\n");
        }
        // The pipe must still be a pipe afterwards: the run may not replace what stands at the
        // name. The comparison goes through std::string so that it compares the text and not two
        // pointers.
        EXPECT_EQ(fs::is_fifo(named), c.what == std::string("a named pipe that nothing reads"));
    }
    // Once the log is written whole, a later failure is said again.
    std::system(("rm -rf '" + named + "'").c_str());
    shell.messages.clear();
    application.issued.clear();
    outputText output;
    execute good(&output, application, loop);
    good.Run({{"sh", "-c", "\"echo out\""}}, true, true, true, named, false, std::nullopt);
    ASSERT_TRUE(loop.RunUntil([&] { return Ended(application); }));
    EXPECT_TRUE(shell.messages.empty());
    // The old entry was removed, so the log is created anew and holds this run alone.
    EXPECT_EQ(ReadFile(named), "sh -c \"echo out\" \nout\n");
}

TEST_F(ToolRun, StopEndsTheCommandsWholeGroup) {
    // The tool ends at once but leaves a grandchild that holds its output for a minute.
    Steering steering({{"QP44_STANDIN_STDOUT", "started\n"}, {"QP44_STANDIN_GRANDCHILD", "60"}});
    outputText output;
    execute run(&output, application, loop);
    // The second command must not start after the Stop; its echo would show up in the pane text
    // compared below.
    run.Run({{"tool"}, {"sh", "-c", "\"echo never\""}}, true, true, true, std::nullopt, false, std::nullopt);
    ASSERT_TRUE(loop.RunUntil([&] { return output.ShownText().find("started") != std::string::npos; }));
    run.Stop();
    // Ten seconds is far less than the sixty for which the grandchild would hold the output. The
    // run can end in time only if the Stop reaches the grandchild too.
    ASSERT_TRUE(loop.RunUntil([&] { return Ended(application); }, std::chrono::milliseconds(10000)));
    // runFailed is masked out, because the tool ends by itself and the Stop may come before or
    // after that.
    EXPECT_EQ(run.RunFlags() & (execute::runStopped | execute::runCannotExecute), execute::runStopped);
    EXPECT_EQ(output.Text(), "tool \nstarted\n\n******** Action stopped ********\n");
    EXPECT_EQ(application.IssuedSelectors(), (std::vector<std::string>{"OpenErrorBrowser", "EndExecution"}));
    // The grandchild is gone (or only waits for its parent to collect it).
    std::vector<std::vector<std::string>> calls = StandinCalls(dir + "/calls");
    // One record for the call of the tool and one for the grandchild, whose second word is its
    // process id.
    ASSERT_EQ(calls.size(), 2u);
    ASSERT_EQ(calls[1][0], "grandchild");
    std::string stat;
    for (int tries = 0; tries < 200; ++tries) {
        // In /proc/<id>/stat the state letter follows the program name in parentheses, so ") Z "
        // marks a zombie. At 200 tries of 10 ms the wait lasts about two seconds at most.
        stat = ReadFile("/proc/" + calls[1][1] + "/stat");
        if (stat.empty() || stat.find(") Z ") != std::string::npos)
            break;
        ::usleep(10000);
    }
    EXPECT_TRUE(stat.empty() || stat.find(") Z ") != std::string::npos) << stat;
    // Lets anything still queued run, so that a second "EndExecution" would be seen by the count
    // below.
    loop.RunPending();
    EXPECT_EQ(application.issued.size(), 2u); // "EndExecution" once
}

// The processes toolstandin's log names: each call's own, and the grandchildren they left.
std::vector<std::string> StandinProcesses(const std::string &log) {
    std::vector<std::string> ids;
    // A record {"grandchild", "4711"} yields "4711"; other records yield the id of the process
    // that wrote them. The order of the log is kept, so a tool's own id comes before that of the
    // grandchild it left.
    for (const standinRecord &record : ReadStandinLog(log))
        ids.push_back(record.words.size() == 2 && record.words[0] == "grandchild" ? record.words[1] : record.self);
    return ids;
}

// Whether the process has ended: gone, or a zombie that only waits for its parent to collect it.
bool ProcessEnded(const std::string &id) {
    const std::string stat = ReadFile("/proc/" + id + "/stat");
    return stat.empty() || stat.find(") Z ") != std::string::npos;
}

// Waits until the condition holds, at most twenty seconds.
bool AwaitCondition(const std::function<bool()> &done) {
    // Only sleeps and never turns the loop, so a test can wait for a process to end while the run
    // has not yet handled that end. The condition is tested before the deadline, so it is tried at
    // least once.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        ::usleep(1000);
    }
    return true;
}

// A Stop at any moment of a run, until its end is handled, stops it: no further command starts,
// the run ends once with "Action stopped", and no process of the run is left, also those that a
// command which ended already left in its group. "tool" prints, leaves a process that holds its
// output and ends at once; "slow" prints and runs for a minute.
TEST_F(ToolRun, AStopAtAnyMomentOfARunEndsIt) {
    ASSERT_EQ(::symlink(TOOLSTANDIN, (dir + "/slow").c_str()), 0);
    // Applies to "tool" and "slow" alike, so both print and both leave a grandchild that has to be
    // gone after the Stop.
    Steering steering({{"QP44_STANDIN_PRINT", "started"}, {"QP44_STANDIN_GRANDCHILD", "60"}, {"QP44_STANDIN_SLEEP", "slow"}});
    // The four points at which Stop is called. The second and the last are gaps between something
    // ending and the run handling it, where a Stop could easily be lost.
    enum Moment { kWhileItRuns, kOnceItEnded, kWhileTheNextRuns, kOnceTheLastEnded };
    const std::vector<std::string> never = {"sh", "-c", "\"echo never\""};
    const std::string stopped = "\n******** Action stopped ********\n";
    const struct Case {
        const char *what;
        Moment moment;
        CommandList commands;
        std::string pane;
        std::vector<std::string> issued;
    } cases[] = {
        {"while its command runs", kWhileItRuns, {{"slow"}, never}, "slow \nstarted\n" + stopped,
         {"OpenErrorBrowser", "EndExecution"}},
        {"once a command ended, before its end is handled", kOnceItEnded, {{"tool"}, never},
         "tool \nstarted\n" + stopped, {"OpenErrorBrowser", "EndExecution"}},
        {"while the next command runs", kWhileTheNextRuns, {{"tool"}, {"slow"}, never},
         "tool \nstarted\nslow \nstarted\n" + stopped, {"OpenErrorBrowser", "OpenErrorBrowser", "EndExecution"}},
        {"once the last command ended, before the run's end is handled", kOnceTheLastEnded, {{"tool"}},
         "tool \nstarted\n" + stopped, {"OpenErrorBrowser", "EndExecution"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        application.issued.clear();
        ::unlink((dir + "/calls").c_str());
        outputText output;
        execute run(&output, application, loop);
        run.Run(c.commands, true, true, true, std::nullopt, false, std::nullopt);
        // Reads the text that was shown, not just collected, and looks it up again on each call.
        auto shown = [&](const std::string &text) { return output.ShownText().find(text) != std::string::npos; };
        switch (c.moment) {
        case kWhileItRuns:
            ASSERT_TRUE(loop.RunUntil([&] { return shown("started"); }));
            break;
        case kOnceItEnded:
            // The loop is not run meanwhile: the end of the command waits for it.
            ASSERT_TRUE(loop.RunUntil([&] { return shown("started"); }));
            ASSERT_TRUE(AwaitCondition([&] {
                std::vector<std::string> ids = StandinProcesses(dir + "/calls");
                // Two ids mean that the tool and its grandchild are both logged, and ids[0] is the
                // tool itself. Its end now waits in the loop, which is the gap this case needs.
                return ids.size() == 2 && ProcessEnded(ids[0]);
            }));
            break;
        case kWhileTheNextRuns:
            // "started" alone would already be found in the output of the first command, so the
            // name of the second has to stand before it.
            ASSERT_TRUE(loop.RunUntil([&] { return shown("slow \nstarted"); }));
            break;
        case kOnceTheLastEnded:
            // runFinished is set before "EndExecution" is issued. The assertion that follows makes
            // sure the Stop really falls between the two.
            ASSERT_TRUE(loop.RunUntil([&] { return (run.RunFlags() & execute::runFinished) != 0; }));
            ASSERT_FALSE(Ended(application));
            break;
        }
        run.Stop();
        ASSERT_TRUE(loop.RunUntil([&] { return Ended(application); }));
        // Gives a second end the chance to arrive, which the exact list of selectors would then
        // show.
        loop.RunPending();
        EXPECT_EQ(run.RunFlags() & (execute::runStopped | execute::runCannotExecute), execute::runStopped);
        EXPECT_EQ(output.Text(), c.pane);
        EXPECT_EQ(application.IssuedSelectors(), c.issued);
        // Waits instead of looking once, since a killed process may take a moment to vanish. In
        // the case with two commands this covers the grandchild of the first as well, although
        // that command was long over.
        for (const std::string &id : StandinProcesses(dir + "/calls"))
            EXPECT_TRUE(AwaitCondition([&] { return ProcessEnded(id); })) << id;
    }
}

TEST_F(ToolRun, AStopOfAPlainCommandAndARunAfterIt) {
    outputText output;
    execute run(&output, application, loop);
    run.Run({{"sh", "-c", "\"echo started; sleep 60\""}}, true, true, false, std::nullopt, false, std::nullopt);
    // A second run while a command runs does nothing.
    run.Run({{"sh", "-c", "\"echo other\""}}, true, true, false, std::nullopt, false, std::nullopt);
    // The echoed command line contains "started" too. The newlines on both sides make sure that
    // the output is meant, so the Stop comes once the command really runs.
    ASSERT_TRUE(loop.RunUntil([&] { return output.ShownText().find("\nstarted\n") != std::string::npos; }));
    run.Stop();
    ASSERT_TRUE(loop.RunUntil([&] { return Ended(application); }));
    EXPECT_EQ(run.RunFlags(), execute::runStopped | execute::runFailed); // killed: a failing end too
    // Nothing of "echo other" appears, neither its echo nor its output, so the second Run was
    // ignored and not queued.
    EXPECT_EQ(output.Text(), "sh -c \"echo started; sleep 60\" \nstarted\n\n******** Action stopped ********\n");
    // The object serves the next run.
    application.issued.clear();
    run.Run({{"sh", "-c", "\"echo again\""}}, true, true, false, std::nullopt, false, std::nullopt);
    ASSERT_TRUE(loop.RunUntil([&] { return Ended(application); }));
    // The stopped and failed flags of the run before are gone: each run starts with clean flags.
    EXPECT_EQ(run.RunFlags(), execute::runFinished);
    EXPECT_EQ(output.Text(), "sh -c \"echo again\" \nagain\n");
}

// Runs of two objects at once: the short one ends while the long one's command still runs (their
// readers never wait for each other), and both objects serve the next runs.
TEST_F(ToolRun, TwoRunsAtOnceEndEachInItsOwnTime) {
    outputText longOutput, shortOutput;
    execute longRun(&longOutput, application, loop), shortRun(&shortOutput, application, loop);
    // The second round shows that neither the normal end nor the Stop leaves an object unfit for
    // another run.
    for (int round = 0; round < 2; ++round) {
        application.issued.clear();
        longRun.Run({{"sh", "-c", "\"echo started; sleep 60\""}}, true, true, false, std::nullopt, false, std::nullopt);
        ASSERT_TRUE(loop.RunUntil([&] { return longOutput.ShownText().find("\nstarted\n") != std::string::npos; }));
        shortRun.Run({{"sh", "-c", "\"echo short\""}}, true, true, false, std::nullopt, false, std::nullopt);
        // Does not say whose end it was. It has to be the short run's, since the other command
        // sleeps for a minute, and the flags below confirm it.
        ASSERT_TRUE(loop.RunUntil([&] { return Ended(application); })) << round;
        EXPECT_EQ(shortRun.RunFlags(), execute::runFinished) << round;
        EXPECT_EQ(shortOutput.Text(), "sh -c \"echo short\" \nshort\n") << round;
        EXPECT_EQ(longRun.RunFlags(), 0) << round; // still running
        longRun.Stop();
        // These runs pass false as the fourth argument and issue no "OpenErrorBrowser", so two
        // entries are the two ends: the short run's and now the stopped one's.
        ASSERT_TRUE(loop.RunUntil([&] { return application.issued.size() == 2; })) << round;
        EXPECT_EQ(longRun.RunFlags(), execute::runStopped | execute::runFailed) << round;
    }
}

// A run refreshes the pane at most once per refresh interval however many short commands it runs,
// and a command that runs longer has its echo shown while it runs, also when the pane was shown
// just before it started.
TEST_F(ToolRun, TheRunPacesThePanesRefreshes) {
    // Keeps the last text shown and counts the calls, so that both the pace and the content of the
    // refreshes can be checked.
    struct CountingView : outputTextView {
        void ShowText(std::string_view text) override {
            shown.assign(text);
            ++shows;
        }
        void RedrawWindow() override {}
        std::string shown;
        int shows = 0;
    } view;
    outputText output(&view);
    // Forty commands that each add an echo: one refresh per command would give about forty shows,
    // far more than the pace allows on a quick machine.
    CommandList quick(40, std::vector<std::string>{"sh", "-c", "\"exit 0\""});
    auto start = std::chrono::steady_clock::now();
    execute run(&output, application, loop);
    run.Run(quick, true, true, false, std::nullopt, false, std::nullopt);
    ASSERT_TRUE(loop.RunUntil([&] { return Ended(application); }));
    // Dividing two durations gives a whole number, rounded down. If the run took 2.7 intervals
    // this is 2, while three were begun; with the clear that allows four shows, which is 2 + 2.
    auto intervals = (std::chrono::steady_clock::now() - start) / execute::kRefreshInterval;
    // The clear, then at most one refresh per interval begun.
    EXPECT_LE(view.shows, 2 + intervals) << view.shows << " shows in " << intervals << " intervals";

    application.issued.clear();
    // Shows the pane right before the run, so the echo falls inside a refresh interval that has
    // just begun. It must still be shown later, though the command prints nothing that could
    // prompt it.
    output.Refresh();
    run.Run({{"sh", "-c", "\"sleep 60\""}}, true, false, false, std::nullopt, false, std::nullopt);
    ASSERT_TRUE(loop.RunUntil([&] { return view.shown.ends_with("sh -c \"sleep 60\" \n"); }));
    EXPECT_EQ(run.RunFlags(), 0); // still running
    run.Stop();
    ASSERT_TRUE(loop.RunUntil([&] { return Ended(application); }));
}

// The lines for the browser are taken from the pane text, which can be cut or emptied while the
// command still runs. What remains has to be handed over without stale or misplaced lines.
TEST_F(ToolRun, ACommandsLinesSurviveARestartAndAClearOfTheText) {
    struct Case {
        const char *what;
        Env env;
        bool clearOnBefore;
        std::string firstLine, lastLine;
    } cases[] = {
        {"output passing the largest buffer", {{"QP44_STANDIN_FLOOD", "4000000"}}, false, "", ""},
        {"a clear during the command",
         {{"QP44_STANDIN_STDOUT", "before\nafter\n"}, {"QP44_STANDIN_PIECE", "7"}, {"QP44_STANDIN_PAUSE", "300"}},
         true,
         "after",
         "after"},
    };
    for (const Case &c : cases) {
        Steering steering(c.env);
        application.issued.clear();
        outputText output;
        output.Clear();
        execute run(&output, application, loop);
        run.Run({{"tool"}}, true, true, true, std::nullopt, false, std::nullopt);
        if (c.clearOnBefore) {
            // Looks at the collected text and not the shown one, to clear as early as possible.
            // "before" and its newline are seven bytes, exactly one piece, so the pause that
            // follows leaves time for the clear before "after" arrives.
            ASSERT_TRUE(loop.RunUntil([&] { return output.Text().find("before") != std::string::npos; }));
            output.Clear();
        }
        ASSERT_TRUE(loop.RunUntil([&] { return Ended(application); })) << c.what;
        ASSERT_EQ(application.IssuedSelectors()[0], "OpenErrorBrowser") << c.what;
        auto lines = std::any_cast<std::vector<std::string>>(application.issued[0].second.at("LastOutputCommand"));
        std::string text = output.Text();
        ASSERT_FALSE(lines.empty()) << c.what;
        if (!c.clearOnBefore) {
            // From the start of the restarted text: its lines, the first possibly cut.
            EXPECT_LT(text.size(), 4000000u);
            // The echo was dropped with the start of the text, so the whole remaining text is the
            // command's output and has to match line for line.
            EXPECT_EQ(lines, SplitLines(text)) << c.what;
        } else {
            // First and last line are both "after": the line that was cleared away must not come
            // back.
            EXPECT_EQ(lines.front(), c.firstLine) << c.what;
            EXPECT_EQ(lines.back(), c.lastLine) << c.what;
        }
    }
}

TEST(ToolRunHelpers, SplitLinesAndJoinSingleCommand) {
    EXPECT_TRUE(SplitLines("").empty());
    // Empty lines are dropped wherever they stand, and a last line without a newline still counts.
    EXPECT_EQ(SplitLines("\n\na\n\n\nb c\nd"), (std::vector<std::string>{"a", "b c", "d"}));
    EXPECT_EQ(JoinSingleCommand({{"qp44sim", "-x", "\"a b.lku\""}}), "qp44sim -x \"a b.lku\" ");
    // Only a list of exactly one command gives a text; several commands or none give no value,
    // which differs from an empty string.
    EXPECT_EQ(JoinSingleCommand({{"a"}, {"b"}}), std::nullopt);
    EXPECT_EQ(JoinSingleCommand({}), std::nullopt);
}

TEST_F(ToolRun, DetachedStartsByMode) {
    ::setenv("PWB_TEST_WORD", "expanded", 1);
    // In mode 0 with dos 0 the ">" reaches the tool as a plain word; with dos 1 it redirects, so
    // the tool sees only "a". A quoted word with dos 1 goes through the terminal instead. The mode
    // 1 rows use the terminal for either dos value, and the mode 2 rows start the tool directly,
    // with the quotes taken off.
    const struct Case {
        int mode, dos;
        std::string text;
        std::vector<std::string> call; // what toolstandin was started with
    } cases[] = {
        {0, 0, "tool a $(PWB_TEST_WORD)", {"tool", "a", "expanded"}},
        {0, 0, "tool a > out.txt", {"tool", "a", ">", "out.txt"}},
        {0, 1, "tool a > out.txt", {"tool", "a"}},
        {0, 1, "tool \"a b\"", {"x-terminal-emulator", "-e", "/bin/sh", "-c", "tool \"a b\""}},
        {1, 0, "tool a > out.txt", {"x-terminal-emulator", "-e", "/bin/sh", "-c", "tool a > out.txt"}},
        {1, 1, "tool %PWB_TEST_WORD%", {"x-terminal-emulator", "-e", "/bin/sh", "-c", "tool expanded"}},
        {2, 0, "tool \"a b\" > c", {"tool", "a b", ">", "c"}},
        {2, 1, "tool \"a b\"", {"tool", "a b"}},
    };
    outputText output;
    output.Clear();
    shellLauncher launcher(&output, loop);
    std::string echoes;
    for (const Case &c : cases) {
        ::unlink((dir + "/calls").c_str());
        launcher.Run(c.text, dir + "/sub", c.mode, c.dos);
        // The starts are detached, so the call log may be read only after the children have ended.
        loop.WaitChildren();
        EXPECT_EQ(StandinCalls(dir + "/calls"), std::vector<std::vector<std::string>>{c.call})
            << c.mode << " " << c.dos << " " << c.text;
        // The pane shows the text after expansion, for the $(NAME) and the %NAME% form alike,
        // while redirections and quotes stay as written.
        echoes += ExpandEnvironmentMacros(c.text) + "\n";
    }
    EXPECT_EQ(output.ShownText(), echoes);
    // The redirection of a shell start happened in the given directory.
    struct stat info;
    EXPECT_EQ(::stat((dir + "/sub/out.txt").c_str(), &info), 0);
    EXPECT_TRUE(shell.messages.empty());

    // Without a pane there is no echo, but a start that fails is still reported through the shell.
    shellLauncher quiet(nullptr, loop);
    quiet.Run("no-such-program-here x", std::nullopt, 2, 0);
    quiet.Run("$(PWB_TEST_UNSET)", std::nullopt, 2, 0); // nothing to start
    // One message only: the unset macro expands to nothing, and an empty command is passed over in
    // silence.
    EXPECT_EQ(shell.messages, (std::vector<Message>{{1, 49, {"no-such-program-here x"}}}));
    ::unsetenv("PWB_TEST_WORD");
}

} // namespace
} // namespace pwb

// qp44run as a user starts it: command line, help pages, start-up files, redirected input.
#include "debugger/engine/tests/programrunner.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace qp44test;

namespace {

bool Contains(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

TEST(HelpPages, EachPageShowsItsRowsAndExitsWithOne) {
    RunResult shortPage = RunDebugger({});
    EXPECT_EQ(shortPage.status, 1);
    EXPECT_EQ(shortPage.output.rfind("qp44run : qp44 toolset debugger\n"
                                     "qp44 toolset debugger Version 1.9.6-P7 (Dec 12 2026) (Linux)\n",
                                     0),
              0u)
        << shortPage.output;
    EXPECT_TRUE(Contains(shortPage.output, "Usage: qp44run {options} {filename}\n\nOptions include:\n"));
    EXPECT_TRUE(Contains(shortPage.output, "  -d                    start command line debugger\n"));
    EXPECT_TRUE(Contains(shortPage.output, "  -define <var[=value]> define command language\n"));
    EXPECT_TRUE(Contains(shortPage.output, "  -log <filename>       log input and output to file\n"));
    EXPECT_FALSE(Contains(shortPage.output, "  -batch "));
    EXPECT_FALSE(Contains(shortPage.output, "za"));

    for (const char *option : {"-help", "-h"}) {
        RunResult longPage = RunDebugger({option});
        EXPECT_EQ(longPage.status, 1);
        EXPECT_TRUE(Contains(longPage.output, "\nOptions:\n"));
        EXPECT_TRUE(Contains(longPage.output, "  -batch "));
        EXPECT_TRUE(Contains(longPage.output, "  -retries <num> "));
        EXPECT_TRUE(Contains(longPage.output, "  -sleep <time> "));
        EXPECT_TRUE(Contains(longPage.output, "  -gui "));
        EXPECT_FALSE(Contains(longPage.output, "zscrollsize"));
    }

    RunResult extended = RunDebugger({"-z"});
    EXPECT_EQ(extended.status, 1);
    EXPECT_TRUE(Contains(extended.output, "  -za "));
    EXPECT_TRUE(Contains(extended.output, "  -zscrollsize <lines> "));
    EXPECT_TRUE(Contains(extended.output, "  -ztrace "));
    EXPECT_TRUE(Contains(extended.output, "  -batch "));
}

struct FailureCase {
    std::vector<std::string> args;
    std::string output;
};

TEST(CommandLine, OptionFailuresPrintOnlyTheirTextAndExitWithOne) {
    std::vector<std::string> manyIncludes;
    for (int i = 0; i < 129; ++i) {
        manyIncludes.push_back("-i");
        manyIncludes.push_back("f" + std::to_string(i));
    }
    std::vector<std::string> manyFiles(129, "x.dbg");
    manyFiles.insert(manyFiles.begin(), {"-t", "sim"});
    const FailureCase cases[] = {
        {{"-zscrollsize", "2600"}, "Maximum scroll size is 2599\n"},
        {{"prog.lku"}, "no target or corefile specified\n"},
        {{"-c1"}, "c1 an obsolete option, use -t c1 instead\n"},
        {{"-c4"}, "c4 an obsolete option, use -t c4 instead\n"},
        {{"-sleep", "x"}, "sleep argument must be an integer\n"},
        {{"-retries", "x"}, "retries argument must be an integer\n"},
        {{"-t", "a", "-t", "b"}, "multiple targets specified\n"},
        {{"-foo"}, "unsupported option -foo\n"},
        {{"-batchx"}, "unsupported option -batchx\n"},
        {{"-Debug"}, "unsupported option -Debug\n"},
        {{"-i"}, "unsupported option -i\n"},
        // Without a display the windowed front end says why on the standard error, and nothing more.
        {{"-gui"}, ""},
        {{"-define", "x;sys \"echo PWNED\"", "-d"}, "-define: invalid variable name \"x;sys \"echo PWNED\"\"\n"},
        {{"-define", "write=1", "-d"}, "-define: invalid variable name \"write\"\n"},
        {manyIncludes, "too many -include options (at most 128)\n"},
        {manyFiles, "too many program files (at most 128)\n"},
    };
    for (const FailureCase &c : cases) {
        RunResult result = RunDebugger(c.args, RunOptions().Input("quit 5\n"));
        EXPECT_EQ(result.output, c.output) << c.args[0];
        EXPECT_EQ(result.status, 1) << c.args[0];
    }
}

TEST(CommandLine, AcceptedOptions) {
    // 2599 is accepted; the debugger then reads its commands.
    RunResult result = RunDebugger({"-zscrollsize", "2599"}, RunOptions().Input("quit 2\n"));
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(result.status, 2);

    // A word starting with '/' is a file name, not an option.
    result = RunDebugger({"/tmp/prog.lku"});
    EXPECT_EQ(result.output, "no target or corefile specified\n");

    // -l is the search directory option, not -log: an include file is found there.
    TempDir lib;
    WriteFile(lib / "found.cmd", "log -c found.mark\n");
    TempDir work;
    result = RunDebugger({"-d", "-l", lib.Path().string(), "-i", "found.cmd"},
                         RunOptions().Input("quit\n").WorkDir(work.Path()));
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_TRUE(std::filesystem::exists(work / "found.mark"));
    EXPECT_FALSE(std::filesystem::exists(work / "dir"));
}

TEST(CommandLine, AttachPrintsTheProcessIdAndWaitsForAKey) {
    RunResult result = RunDebugger({"-za", "-d"}, RunOptions().Input("xquit 4\n"));
    EXPECT_EQ(result.output.rfind("attach ", 0), 0u) << result.output;
    EXPECT_EQ(result.output.back(), '\n');
    EXPECT_EQ(result.status, 4); // the key was taken, the rest of the line ran
}

TEST(CommandLine, HostTypeIsLinux) {
    TempDir work;
    RunDebugger({"-d"}, RunOptions().Input("if (clhosttype == \"LINUX\") { log -c linux.mark }\n").WorkDir(work.Path()));
    EXPECT_TRUE(std::filesystem::exists(work / "linux.mark"));
}

// A test installation root and start-up files; each file opens a log file of its own name, so the
// next start-up line run lands in it and the marks show the order.
class StartupFiles : public testing::Test {
  protected:
    void SetUp() override {
        WriteFile(root / "qp44rc", "log -c root.mark\n");
        WriteFile(root / "stdcfg/qp44run.cfg", "log -c cfg.mark\n");
        WriteFile(home / "qp44.rc", "log -c home.mark\n");
        WriteFile(work / "qp44.rc", "log -c cwd.mark\n");
        WriteFile(work / "first.cmd", "log -c first.mark\n");
        WriteFile(work / "second.cmd", "log -c second.mark\n");
    }
    RunResult Run(std::vector<std::string> args) {
        return RunDebugger(args, RunOptions()
                                      .Input("quit\n")
                                      .WorkDir(work.Path())
                                      .Env("QP44ROOT", root.Path().string())
                                      .Env("HOME", home.Path().string()));
    }
    std::string Mark(const char *name) { return ReadFile(work / name); }
    bool Marked(const char *name) { return std::filesystem::exists(work / name); }

    TempDir root, home, work;
};

TEST_F(StartupFiles, RunInTheirOrderThenTheIncludes) {
    RunResult result = Run({"-i", "first.cmd", "-i", "second.cmd"});
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(result.status, 0);
    std::string userLines = "include " + home / "qp44.rc" + "\ninclude qp44.rc\n";
    EXPECT_EQ(Mark("root.mark"), ">include qp44run.cfg\n");
    EXPECT_EQ(Mark("cfg.mark"), userLines + ">" + userLines);
    EXPECT_TRUE(Marked("home.mark"));
    EXPECT_EQ(Mark("home.mark"), ""); // the working directory's file ran after it
    EXPECT_EQ(Mark("cwd.mark"), ">include first.cmd\n");
    EXPECT_EQ(Mark("first.mark"), ">include second.cmd\n");
    EXPECT_EQ(Mark("second.mark"), ">quit\n");
}

TEST_F(StartupFiles, NoStartupSkipsTheUsersFiles) {
    RunResult result = Run({"-n", "-i", "first.cmd"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(Mark("cfg.mark"), ">include first.cmd\n");
    EXPECT_FALSE(Marked("home.mark"));
    EXPECT_FALSE(Marked("cwd.mark"));
    EXPECT_TRUE(Marked("first.mark"));
}

TEST_F(StartupFiles, VerboseTracesEveryFileFromTheFirst) {
    RunResult result = Run({"-v", "-n", "-i", "first.cmd"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output, "Info> Opening file \"" + root / "qp44rc" + "\"\n" +
                                 "Info> Opening file \"" + root / "stdcfg/qp44run.cfg" + "\"\n" +
                                 "Info> Opening file \"first.cmd\"\n");
    EXPECT_TRUE(Marked("first.mark"));
}

TEST_F(StartupFiles, MissingConfigurationEndsTheStartup) {
    std::filesystem::remove(root / "stdcfg/qp44run.cfg");
    RunResult result = Run({"-d"});
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(Contains(result.output, "cannot open \"qp44run.cfg\" for reading")) << result.output;
    EXPECT_TRUE(Marked("root.mark"));
    EXPECT_FALSE(Marked("home.mark"));
}

TEST_F(StartupFiles, FailingIncludeFileEndsTheStartup) {
    WriteFile(work / "first.cmd", "save\n");
    RunResult result = Run({"-i", "first.cmd", "-i", "second.cmd"});
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(Contains(result.output, "save error-first.cmd(1)-command not valid core and dump commands should be used"))
        << result.output;
    EXPECT_FALSE(Marked("second.mark"));
}

TEST_F(StartupFiles, DefinesAndLogOption) {
    WriteFile(work / "check.cmd", "if (n == \"12\") { log -c n.mark }\nif (flag == 1) { log -c flag.mark }\n");
    RunResult result = Run({"-n", "-define", "n=12", "-define", "flag", "-log", "run.log", "-i", "check.cmd"});
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_TRUE(Marked("n.mark"));
    EXPECT_TRUE(Marked("flag.mark"));
    // The log opened by -log holds the start-up lines run after it, up to the root file's own log.
    EXPECT_EQ(Mark("run.log"), ">n=\"12\"\n>flag=1\n>include " + root / "qp44rc" + "\n");
}

TEST_F(StartupFiles, AnInvalidDefineNameEndsTheStartupBeforeAnyFile) {
    RunResult result = Run({"-define", "ok=1", "-define", "x;log -c pwned.mark"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.output, "-define: invalid variable name \"x;log -c pwned.mark\"\n");
    EXPECT_FALSE(Marked("root.mark"));
    EXPECT_FALSE(Marked("pwned.mark"));
}

TEST(RedirectedInput, EndOfInputEndsWithStatusZero) {
    RunResult result = RunDebugger({"-d"}, RunOptions().Input("reverse\n"));
    EXPECT_EQ(result.output, "reverse error-command not implemented\n");
    EXPECT_EQ(result.status, 0);
}

TEST(RedirectedInput, LogFileThenQuitWithStatus) {
    TempDir work;
    RunResult result = RunDebugger({"-d"}, RunOptions().Input("log -c t.log\nquit 3\n").WorkDir(work.Path()));
    EXPECT_EQ(result.status, 3);
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(ReadFile(work / "t.log"), ">quit 3\n");
}

// A log that cannot be written, given by -log or by the command: the first failed write is reported
// once, naming the file, and the session goes on without it. One that cannot be opened says why.
TEST(RedirectedInput, LogThatCannotBeWritten) {
    const std::string report =
        "log error-file error : can't write log file /dev/full: No space left on device, logging is off\n";
    const std::string session = "write \"hello\"\nwrite \"again\"\n";
    const struct {
        std::vector<std::string> args;
        std::string input;
    } cases[] = {
        {{"-d", "-log", "/dev/full"}, session},
        {{"-d"}, "log /dev/full -c\n" + session},
    };
    for (const auto &c : cases) {
        RunResult result = RunDebugger(c.args, RunOptions().Input(c.input));
        EXPECT_EQ(result.output, report + "hello\nagain\n") << c.input;
        EXPECT_EQ(result.status, 0);
    }
    RunResult unopenable = RunDebugger({"-d", "-log", "/nonexistent/x.log"}, RunOptions().Input(""));
    EXPECT_EQ(unopenable.output, "log error-file error : failed to open log file /nonexistent/x.log: No such "
                                 "file or directory\n\n");
    EXPECT_EQ(unopenable.status, 1);
}

TEST(RedirectedInput, BatchModeWithNothingToWaitOnReadsCommands) {
    RunResult result = RunDebugger({"-b", "-n"}, RunOptions().Input("quit 7\n"));
    EXPECT_EQ(result.status, 7);
    result = RunDebugger({"-b", "-n"}, RunOptions().ClosedInput());
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.output, "");
}

// A NUL byte never joins two lines: wherever command text comes from (a line of the input, a line
// that continues an open statement, an included file), the line that holds it is refused with the
// reason and what follows runs.
TEST(RedirectedInput, ANulByteRefusesItsLineOnly) {
    TempDir work;
    auto bytes = [](std::string_view text) { return std::string(text); };
    using namespace std::string_view_literals;
    WriteFile(work / "nul.cl", bytes("write t\0wo\nwrite three\n"sv));
    const struct {
        std::string input;
        std::string output;
    } cases[] = {
        {bytes("write one\0\nx = 2\nwrite (x)\n"sv),
         "syntax error-the line holds a NUL byte\nwrite one\n         ^\n2\n"},
        // The open statement goes with the refused line; its stray end is a syntax error of its own.
        {bytes("if (1) {\nwrite a\0b\n}\nwrite next\n"sv),
         "error-the line holds a NUL byte\nsyntax error-unexpected \"}\"\n}\n ^\nnext\n"},
        {"include nul.cl\nwrite after\n",
         "syntax error-nul.cl(1)-the line holds a NUL byte\nwrite t\n       ^\nafter\n"},
    };
    for (const auto &c : cases) {
        RunResult result = RunDebugger({"-d"}, RunOptions().Input(c.input).WorkDir(work.Path()));
        EXPECT_EQ(result.output, c.output) << testing::PrintToString(c.input);
        EXPECT_EQ(result.status, 0);
    }
}

// A batch run whose target stops for good (a `when` action that does not resume it) and that has no
// terminal to ask for commands shows where the target stopped and ends with status 1, as a stop that
// nothing takes does, instead of waiting for ever.
TEST(RedirectedInput, ABatchRunWhoseTargetStoppedForGoodEnds) {
    TempDir work;
    MakeSpinningTarget(work);
    WriteFile(work / "run.rc", ReadFile(work / "sim.rc") + "break 0x7fff0004\nwhen (0) { write hit }\ngo\n");
    for (RunOptions options :
         {RunOptions().Input(""), RunOptions().Input("write read\n"), RunOptions().ClosedInput()}) {
        RunResult result = RunDebugger({"-b", "-i", "run.rc"}, options.WorkDir(work.Path()));
        EXPECT_NE(result.output.find("hit\n"), std::string::npos) << result.output;
        EXPECT_NE(result.output.find("iptr 0x7fff0004"), std::string::npos) << result.output;
        EXPECT_EQ(result.output.find("read"), std::string::npos) << result.output;
        EXPECT_EQ(result.status, 1);
    }
}

// Under `clerror -i` an error that ends the file's text (a condition that is no integer, a syntax
// error) is reported once, in a script run alone as at the console, and the run ends with status 1;
// an error in an operation is reported once and the file goes on.
TEST(RedirectedInput, AnErrorUnderClerrorIgnoreIsReportedOnceInAScriptRunAlone) {
    TempDir work;
    const struct Case {
        const char *script, *output;
        int status;
    } cases[] = {
        {"s = \"x\"\nclerror -i\nif (s) write yes\nwrite after\n", "error-i.cl(3)-expected integer\n", 1},
        {"clerror -i\nwhile (\"x\") write yes\n", "error-i.cl(2)-expected integer\n", 1},
        {"clerror -i\nx = 1 / 0\nwrite after\n", "error-i.cl(2)-division by zero\nafter\n", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.script);
        WriteFile(work / "i.cl", c.script);
        RunResult result = RunDebugger({"-b", "-n", "-i", "i.cl"}, RunOptions().Input("").WorkDir(work.Path()));
        EXPECT_EQ(result.output, c.output);
        EXPECT_EQ(result.status, c.status);
    }
}

TEST(RedirectedInput, LongLinesRunWhole) {
    // A statement longer than the typed-line limit is not split.
    std::string line = "if (1 == 1" + std::string(600, ' ') + ") { log -c long.mark }\n";
    TempDir work;
    RunResult result = RunDebugger({"-d"}, RunOptions().Input(line).WorkDir(work.Path()));
    EXPECT_EQ(result.output, "");
    EXPECT_TRUE(std::filesystem::exists(work / "long.mark"));
}

} // namespace

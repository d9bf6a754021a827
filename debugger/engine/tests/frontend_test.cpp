/*
 * Drives the debugger's command front end as a session would and compares output, error reports
 * and the log file with what was run. Each test gets its own front end, which becomes the one
 * theDebugger points to, while the test commands are added to a command language shared by the
 * whole process. Run captures a command's output into a record and keeps its error text; Execute
 * lets the output through to frontEnd.written. LogTest adds a private folder for log files. The
 * last tests check the table of numbered error texts and commands whose handler is supplied later.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "debugger/engine/commands.h"
#include "debugger/engine/output.h"
#include "debugger/engine/tests/testfrontend.h"
#include "support/cl/cl.h"
#include "tests/tools/filesizelimit.h"

namespace {

// A file that cannot be opened gives an empty string and not an error, so a missing log shows up
// as a failed comparison.
std::string ReadFile(const std::filesystem::path &path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Commands only these tests use: output in pieces, and errors raised the engine's ways.
void PiecesCommand() {
    // The pieces must join into the lines a, bc and unfinished: a line ends at a newline and not
    // at the end of a call, and DebugOutput and DebugPrintf feed the same line.
    DebugOutput("a\n");
    DebugOutput("b");
    DebugPrintf("%s\n", "c");
    DebugOutput("un");
    DebugOutput("finished");
}
// DebugError does not return, so the command ends here.
void LoadFailsCommand() { DebugError(21, "%s", "x"); }
// Prints a line, runs "pieces" captured into a record of its own, prints another line.
void NestedCommand() {
    DebugOutput("before\n");
    CommandOutput inner;
    // The outer capture must be in force again when this call returns, or the line printed next
    // would not reach the outer record.
    theDebugger->ExecuteCapture("pieces\n", inner);
    // LineCount includes the unfinished line, so this prints 3.
    DebugPrintf("inner %d lines\n", inner.LineCount());
}

class FrontEndTest : public testing::Test {
  protected:
    // Runs for FrontEndTest and again for LogTest, which inherits it; the static object is still
    // constructed only once.
    static void SetUpTestSuite() {
        static TestFrontEnd registrar; // makes the language ready before the commands are added
        claddcommand("pieces", PiecesCommand, "pieces\n");
        claddcommand("loadfails", LoadFailsCommand, "loadfails\n");
        claddcommand("nested", NestedCommand, "nested\n");
    }
    // Constructed anew for each test, after the static registrar, so theDebugger has to follow the
    // latest front end.
    TestFrontEnd frontEnd;
};

TEST_F(FrontEndTest, TheFrontEndIsTheOne) {
    EXPECT_EQ(theDebugger, &frontEnd);
    ASSERT_NE(frontEnd.commandTable, nullptr);
    EXPECT_EQ(frontEnd.commandTable->state, 0u);
}

TEST_F(FrontEndTest, CapturedOutputBecomesLines) {
    CommandOutput output = frontEnd.Run("pieces\n");
    ASSERT_FALSE(frontEnd.failed) << frontEnd.error;
    EXPECT_EQ(output.lines, (std::vector<std::string>{"a", "bc", "unfinished"}));
    // The ten characters of the last piece of text have no newline yet, although they already
    // stand as an entry in lines.
    EXPECT_EQ(output.unfinishedLength, 10u);
    EXPECT_EQ(frontEnd.written, ""); // nothing written while capturing
    EXPECT_EQ(frontEnd.capture, nullptr);
    EXPECT_EQ(frontEnd.inCommand, 0);
}

TEST_F(FrontEndTest, ANestedCaptureLeavesTheOuterRecordItsOwnLines) {
    CommandOutput output = frontEnd.Run("nested\n");
    ASSERT_FALSE(frontEnd.failed) << frontEnd.error;
    EXPECT_EQ(output.lines, (std::vector<std::string>{"before", "inner 3 lines"}));
    EXPECT_EQ(frontEnd.capture, nullptr);
    EXPECT_EQ(frontEnd.inCommand, 0);
}

TEST_F(FrontEndTest, AClearedRecordIsEmptyAgain) {
    CommandOutput output;
    // -1 marks a record that no command has run into; a command that ends well leaves 0.
    EXPECT_EQ(output.result, -1);
    output = frontEnd.Run("pieces\n");
    EXPECT_EQ(output.result, 0);
    output.Clear();
    EXPECT_EQ(output.result, -1);
    EXPECT_EQ(output.LineCount(), 0);
    EXPECT_EQ(output.unfinishedLength, 0u);
}

TEST_F(FrontEndTest, OutputOutsideACaptureIsWritten) {
    frontEnd.Execute("pieces\n");
    EXPECT_EQ(frontEnd.written, "a\nbc\nunfinished");
}

TEST_F(FrontEndTest, ErrorInsideACommandIsACommandLanguageError) {
    frontEnd.Run("loadfails\n");
    EXPECT_TRUE(frontEnd.failed);
    // The report is the command's name, error- and the engine's text. The engine's own text,
    // checked next, has neither the name nor the newline.
    EXPECT_EQ(frontEnd.error, "loadfails error-load failed x\n");
    EXPECT_EQ(DebugErrorText(), "load failed x");
    EXPECT_EQ(DebugErrorCode(), 21);
    // The error leaves the command early, yet the command and capture marks must be undone as
    // after a normal end.
    EXPECT_EQ(frontEnd.inCommand, 0);
    EXPECT_EQ(frontEnd.capture, nullptr);
}

TEST_F(FrontEndTest, ErrorOutsideACommandIsAnAsynchronousEvent) {
    struct Case {
        int code;
        bool detail;
        const char *text;
    } cases[] = {
        {21, true, "asynchronous event error-load failed x\n"},
        {21, false, "asynchronous event error-load failed \n"},
        {18, true, "asynchronous event error-non existant event x\n"},
    };
    for (const Case &c : cases) {
        // The second DebugError is reached only when detail is false, since the first does not
        // come back. Without a detail the text keeps its separating space at the end.
        int code = GuardedRegion([&] {
            if (c.detail)
                DebugError(c.code, "%s", "x");
            DebugError(c.code);
        });
        EXPECT_EQ(code, 4097);
        EXPECT_EQ(LastErrorText(), c.text);
    }
}

TEST_F(FrontEndTest, FormatErrorFillsTheTextWithoutRaising) {
    // FormatError puts a colon between text and detail where DebugError puts only a space. It also
    // returns, which leaves the raising to RaiseError.
    FormatError(21, "%s", "x");
    EXPECT_EQ(DebugErrorText(), "load failed : x");
    FormatError(21);
    EXPECT_EQ(DebugErrorText(), "load failed ");
    EXPECT_EQ(DebugErrorCode(), 21);
    // A detail holding '%' is not read as a conversion when raised.
    FormatError(44, "%s", "file 100%s.txt");
    EXPECT_EQ(GuardedRegion([] { RaiseError(); }), 4097);
    EXPECT_EQ(LastErrorText(), "asynchronous event error-file error : file 100%s.txt\n");
}

// The log -on row needs a front end that has never been given a log file, which holds because each
// test starts with a new one.
TEST_F(FrontEndTest, StubCommands) {
    struct Case {
        const char *command;
        const char *report;
    } cases[] = {
        {"reverse\n", "reverse error-command not implemented\n"},
        {"forward\n", "forward error-command not implemented\n"},
        {"coverage\n", "coverage error-command not implemented\n"},
        {"stats\n", "stats error-command not implemented\n"},
        {"save\n", "save error-command not valid core and dump commands should be used\n"},
        {"log -on\n", "log error-incorrect file format log filename must be given\n\n"},
    };
    for (const Case &c : cases) {
        frontEnd.Run(c.command);
        EXPECT_TRUE(frontEnd.failed) << c.command;
        EXPECT_EQ(frontEnd.error, c.report);
    }
}

TEST_F(FrontEndTest, HelpTextsOfTheCommands) {
    EXPECT_STREQ(clcommandhelp("save"), "save command obolete\n  core and dump commands should be used\n");
    EXPECT_STREQ(clcommandhelp("reverse"), "command not implemented\n");
    EXPECT_STREQ(clcommandhelp("quit"), "quit [status]\n  quit the debugger returning optional status value to shell\n");
    bool found = false;
    // The topic is sought by its text, so its place in the list does not matter.
    for (int i = 0; i < clhelptopiccount(); ++i)
        found = found || std::string(clhelptopic(i)) == kGeneralHelpText;
    EXPECT_TRUE(found);
}

class LogTest : public FrontEndTest {
  protected:
    void SetUp() override {
        // The process id keeps test processes that run side by side out of each other's folder.
        dir = std::filesystem::temp_directory_path() / ("qp44log." + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        file = (dir / "t.log").string();
    }
    // Runs before frontEnd is destroyed, so the folder may be removed while a log in it is still
    // open.
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::filesystem::path dir;
    std::string file;
};

TEST_F(LogTest, LogsExecutedLinesOutputAndNotifications) {
    // Logging starts only once this line has run, so the line is not in the log and the expected
    // text begins with >pieces.
    frontEnd.Execute("log -c " + file + "\n");
    EXPECT_EQ(frontEnd.logging, 1);
    frontEnd.Execute("pieces\n");
    // The notification continues the unfinished line in the log, while the later >log -off starts
    // on a line of its own.
    frontEnd.Notify("address space stopped\n");
    frontEnd.Run("pieces\n");
    // Still logged, because logging is on when the line is taken. The pieces command after it
    // leaves no trace.
    frontEnd.Execute("log -off\n");
    frontEnd.Execute("pieces\n");
    EXPECT_EQ(ReadFile(file), ">pieces\na\nbc\nunfinishedaddress space stopped\n>pieces\na\nbc\nunfinished\n"
                              ">log -off\n");
    // -on logs to the same file again (the line that switches it on is not logged); a new file
    // without -c appends.
    frontEnd.Execute("log -on\n");
    frontEnd.Execute("log " + file + "\n");
    frontEnd.Execute("pieces\n");
    // The log is still open here, so what was logged must already have reached the file.
    std::string log = ReadFile(file);
    EXPECT_EQ(log.find(">log -on"), std::string::npos);
    // The old >log -off directly before the new lines shows that the file was appended to and not
    // emptied.
    std::string tail = ">log -off\n>log " + file + "\n>pieces\na\nbc\nunfinished";
    ASSERT_GE(log.size(), tail.size());
    EXPECT_EQ(log.substr(log.size() - tail.size()), tail);
}

TEST_F(LogTest, UnopenableLogFile) {
    // The folder named missing is not created, so the open itself fails.
    std::string bad = (dir / "missing" / "x.log").string();
    frontEnd.Run("log " + bad + "\n");
    EXPECT_TRUE(frontEnd.failed);
    EXPECT_EQ(frontEnd.error,
              "log error-file error : failed to open log file " + bad + ": No such file or directory\n\n");
    EXPECT_EQ(frontEnd.logging, 0);
}

// A log that cannot take what is written: the first write that fails is reported once, naming the
// file and why; logging ends (the file is closed) and the session goes on without it.
TEST_F(LogTest, AFailedWriteIsReportedOnceAndEndsTheLogging) {
    // /dev/full can be opened but refuses what is written; the other file runs into a size limit.
    // Each pieces command logs at least 23 bytes, 8 for its command line and 15 of output, so 64
    // is passed within the third of the twenty runs.
    const struct {
        std::string name;
        rlim_t limit; // 0: none
        const char *reason;
    } cases[] = {
        {"/dev/full", 0, "No space left on device"},
        {file, 64, "File too large"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        frontEnd.written.clear();
        {
            // The optional creates no limit for the first case, and the end of the inner block
            // destroys it before the checks.
            std::optional<FileSizeLimit> limit;
            if (c.limit != 0)
                limit.emplace(c.limit);
            frontEnd.Execute("log -c " + c.name + "\n");
            // Goes on well past the failure, so a report for each failed write would be found more
            // than once.
            for (int i = 0; i < 20; ++i)
                frontEnd.Execute("pieces\n");
        }
        const std::string report =
            "log error-file error : can't write log file " + c.name + ": " + c.reason + ", logging is off\n";
        const std::size_t at = frontEnd.written.find(report);
        ASSERT_NE(at, std::string::npos) << frontEnd.written;
        EXPECT_EQ(frontEnd.written.find(report, at + 1), std::string::npos); // once
        EXPECT_EQ(frontEnd.logging, 0);
        EXPECT_EQ(frontEnd.logFile, nullptr);
        // The output itself still reached the front end, to the last command.
        std::string last = "a\nbc\nunfinished";
        EXPECT_EQ(frontEnd.written.substr(frontEnd.written.size() - last.size()), last);
        if (c.limit != 0) {
            // What fitted below the limit stays in the file, up to the last byte.
            EXPECT_EQ(std::filesystem::file_size(c.name), c.limit);
        }
        // The closed file is not taken up again.
        frontEnd.Run("log -on\n");
        EXPECT_TRUE(frontEnd.failed);
        EXPECT_EQ(frontEnd.logging, 0);
    }
}

TEST(NumberedErrors, TheFiftyOneTexts) {
    // More texts than kDebugErrorCount would not compile, and fewer would leave null pointers that
    // fail the comparison. The position is the error number: internal error is 17, load failed 21
    // and file error 44.
    const char *expected[kDebugErrorCount] = {
        "unknown program", "unknown task", "unknown frame", "unknown address space", "not a symbol",
        "task not stopped", "not a statement", "not a variable", "not a function", "not a module",
        "invalid type expression", "invalid statement", "task required for access to auto variable",
        "variable not in scope", "address space not stopped", "address space already stopped", "not a static",
        "internal error", "non existant event", "operation not implemented", "operation not available",
        "load failed", "database error", "variable not int type", "not supported on processor", "kernel error",
        "in minimal debugging", "unknown type", "variable optimised away", "can't identify task",
        "can't locate", "incorrect file format", "value is out of range", "connect error",
        "illegal flag combination", "task not backtraced", "argument error", "invalid memory attribute",
        "not connected - use connect command", "nothing loaded", "command not valid",
        "address not in memory range", "unknown register", "cannot allocate memory on host for trace storage",
        "file error", "invalid lku file", "trace error", "incomplete symbol", "profile error", "runtime system",
        "register usage error"};
    for (int n = 0; n < kDebugErrorCount; ++n)
        EXPECT_STREQ(DebugErrorMessage(n), expected[n]) << n;
    // Numbers just outside the table on either side must give the text of error 17 and not index
    // past the ends.
    EXPECT_STREQ(DebugErrorMessage(51), "internal error");
    EXPECT_STREQ(DebugErrorMessage(-1), "internal error");
}

void SuppliedCommand() { DebugOutput("supplied\n"); }

// A row whose handler a higher library supplies: unknown until supplied, then an ordinary command.
TEST_F(FrontEndTest, SuppliedRowsJoinTheTable) {
    // Only a row that exists and has no handler of its own accepts one; otherwise the call returns
    // false.
    EXPECT_FALSE(SetCommandHandler("space", SuppliedCommand, "x\n")); // has its own handler
    EXPECT_FALSE(SetCommandHandler("nosuchrow", SuppliedCommand, "x\n"));
    EXPECT_EQ(clfindcommand("entry"), nullptr);
    EXPECT_TRUE(SetCommandHandler("entry", SuppliedCommand, "entry help\n"));
    EXPECT_EQ(frontEnd.Ok("entry"), "supplied\n");
    EXPECT_STREQ(clcommandhelp("entry"), "entry help\n");
    // The supplied row and the language's command live as long as the process: leave the row
    // unsupplied and the name unknown, as this test found them.
    EXPECT_TRUE(SetCommandHandler("entry", nullptr, nullptr));
    clremovecommand("entry");
}

} // namespace

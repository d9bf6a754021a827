/*
 * Checks the path of a command through cmdManager: Request runs a text, appends its output to a
 * CommandOutput, and on failure classifies the engine's message into a code, a name and a text.
 * Depending on the error and the report argument, a failure is raised as an exception, shown in a
 * box or just returned as 0. RequestSymbol adds a dialog that asks again while a name is
 * ambiguous, and Submit runs a text without handing back its output. The last error is state of
 * cmdManager, so the tests read it before making the next request.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "debugger/engine/textformat.h"
#include "debugger/gui/cmdmanager.h"
#include "debugger/gui/guiexceptions.h"
#include "debugger/gui/tests/guifixture.h"
#include "support/base/exceptions.h"
#include "support/base/stringops.h"
#include "support/base/trace.h"

namespace {

class RequestTest : public GuiTest {
  protected:
    // Runs the text; the exception code it raised, 0 when it returned (with its answer in ran).
    int Run(const std::string &text, CommandOutput &output, int report, int &ran) {
        // When Request raises, the assignment to ran never happens; -1 stays behind and cannot be
        // mistaken for a returned 0.
        ran = -1;
        return GuardedRegion([&] { ran = cmdManager.Request(0, text, output, report); });
    }
};

TEST_F(RequestTest, FailuresAreClassifiedByTheEngineText) {
    struct Case {
        const char *text;
        int report;
        int code;
        const char *name;
        int raised;
        bool box;
    };
    // A lost connection and an unknown address space are raised and show no box, whatever report
    // says; the other errors return 0 and show a box when report is 1. Where a text fits several
    // names, one has to win: "unknown task 3 in unknown program 2" is an unknown program, code 8,
    // and not an unknown task, code 10. Equal codes can carry different names, as the two texts
    // with code 6 show.
    const Case cases[] = {
        {"target not connected", 1, 4, "not connected", kGuiNotConnected, false},
        {"valid processor not defined", 1, 4, "valid processor not defined", kGuiNotConnected, false},
        {"valid processor not defined, not connected", 0, 4, "not connected", kGuiNotConnected, false},
        {"unknown address space 5", 1, 9, "unknown address space", kGuiUnknownSpace, false},
        {"unknown task 3 in unknown program 2", 1, 8, "unknown program", 0, true},
        {"unknown task 3", 0, 10, "unknown task", 0, false},
        {"x is not a symbol", 1, 17, "unknown symbol", 0, true},
        {"Can't print without backtrace", 0, 16, "no backtrace", 0, false},
        {"not in scope: invalid type expression", 0, 6, "not in scope", 0, false},
        {"invalid type expression", 0, 6, "invalid type expression", 0, false},
        {"locate to database section", 0, 19, "cannot locate", 0, false},
        {"not supported on simulator", 0, 20, "not on simulator", 0, false},
        {"register error-argument error try help register", 0, 22, "register argument error", 0, false},
        {"something else went wrong", 1, 23, "undefined error", 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        ExpectBoxes(c.box ? 1 : 0);
        CommandOutput output;
        int ran;
        // The quotes keep the whole message one argument of failwith; unquoted, its words would
        // arrive as separate arguments.
        EXPECT_EQ(Run(FormatText("failwith \"%s\"", c.text), output, c.report, ran), c.raised);
        if (!c.raised) {
            EXPECT_EQ(ran, 0);
        }
        EXPECT_EQ(cmdManager.lastErrorCode, c.code);
        EXPECT_EQ(cmdManager.lastErrorName, c.name);
        // This must stop the test when it fails, as the following lines dereference the optional
        // text.
        ASSERT_TRUE(cmdManager.lastErrorText);
        EXPECT_NE(cmdManager.lastErrorText->find(c.text), std::string::npos) << *cmdManager.lastErrorText;
        std::vector<std::string> boxes = TakeBoxes();
        // The count is asserted first because boxes[0] is read below.
        ASSERT_EQ(boxes.size(), c.box ? 1u : 0u);
        if (c.box) {
            EXPECT_EQ(boxes[0], "Error Message: " + *cmdManager.lastErrorText);
        }
    }
}

// What a window shows in brackets beside a value it could not read: the name of a recognised error,
// else the engine's own message (its first line, after "<command> error-"), in a few words;
// never "undefined error" while the engine said more.
TEST_F(RequestTest, TheShortErrorTextIsTheNameOrTheEnginesOwnMessage) {
    const std::string longer(100, 'x');
    struct Case {
        std::string text, shown;
    };
    // The first two texts match known errors and are shown by name. The next two match none, so
    // the engine's wording is shown, and the message of 100 letters is cut to kShortErrorLimit
    // characters.
    const Case cases[] = {
        {"unknown frame setting context", "unknown frame"},
        {"x is not a symbol", "unknown symbol"},
        {"command not valid program must be set", "command not valid program must be set"},
        {"something else went wrong", "something else went wrong"},
        {longer, longer.substr(0, kShortErrorLimit)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        CommandOutput output;
        ASSERT_EQ(cmdManager.Request(0, FormatText("failwith \"%s\"", c.text.c_str()), output, 0), 0);
        EXPECT_EQ(cmdManager.ShortErrorText(), c.shown) << *cmdManager.lastErrorText;
    }
    // A line refused before it ran says so in its own words too.
    CommandOutput output;
    // "words " and 600 letters make 606 characters, more than the 511 a line may have.
    ASSERT_EQ(cmdManager.Request(0, "words " + std::string(600, 'a'), output, 0), 0);
    EXPECT_EQ(cmdManager.ShortErrorText(), "command line too long (more than 511 characters)");
    TakeBoxes();
}

// An error raised inside one of the toolset's own files names the file without the folder the
// installation lies in, unless the request named the file; a user's own file keeps its path.
TEST_F(RequestTest, AnErrorInTheToolsetsFilesShowsNoMachinePathUnlessTheFileWasAskedFor) {
    namespace fs = std::filesystem;
    const fs::path root = fs::path(testing::TempDir()) / "requestroot";
    const fs::path tool = root / "stdcfg" / "tool.cfg", broken = root / "stdcfg" / "broken.cfg";
    const fs::path user = fs::path(testing::TempDir()) / "requestuser.cfg";
    fs::create_directories(root / "stdcfg");
    std::ofstream(tool) << "proc toolproc {\n    clerror \"tool failed\"\n}\nproc toolouter {\n    toolproc\n}\n";
    std::ofstream(broken) << "clerror \"broken\"\n";
    std::ofstream(user) << "proc userproc {\n    clerror \"user failed\"\n}\n";
    const char *was = std::getenv("QP44ROOT");
    // The value is copied because the pointer from getenv may become invalid once setenv changes
    // the variable.
    const std::string before = was ? was : "";
    ::setenv("QP44ROOT", root.c_str(), 1);
    CommandOutput output;
    // Including the two files defines their procedures; the cases then fail by calling them, in
    // requests that do not mention a file.
    ASSERT_EQ(cmdManager.Request(0, "include " + QuoteCommandWord(tool.string()), output, 0), 1);
    ASSERT_EQ(cmdManager.Request(0, "include " + QuoteCommandWord(user.string()), output, 0), 1);
    struct Case {
        std::string request, shown;
    };
    // The first two errors arise in a file below QP44ROOT and show its bare name. The third lies
    // there too, but the request spelled out its path, so the path stays. The fourth is outside
    // the root and keeps its full path.
    const Case cases[] = {
        {"toolproc", "error-tool.cfg(2)-tool failed"},
        {"toolouter", "toolproc-tool.cfg(5)"},
        {"include " + QuoteCommandWord(broken.string()), "error-" + broken.string() + "(1)-broken"},
        {"userproc", "error-" + user.string() + "(2)-user failed"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.request);
        EXPECT_EQ(cmdManager.Request(0, c.request, output, 0), 0);
        ASSERT_TRUE(cmdManager.lastErrorText);
        EXPECT_NE(cmdManager.lastErrorText->find(c.shown), std::string::npos) << *cmdManager.lastErrorText;
        // Position 0 selects the requests toolproc and toolouter; the include request contains the
        // folder's path by intention and is left out.
        if (c.request.find("tool") == 0) { // every line of an error in the toolset's file
            EXPECT_EQ(cmdManager.lastErrorText->find(root.string()), std::string::npos) << *cmdManager.lastErrorText;
        }
    }
    // The environment belongs to the whole test process, so it is put back. A variable that was
    // not set is removed, since an empty one would not be the same.
    if (was)
        ::setenv("QP44ROOT", before.c_str(), 1);
    else
        ::unsetenv("QP44ROOT");
    fs::remove_all(root);
    fs::remove(user);
}

TEST_F(RequestTest, ASuccessClearsWhatTheLastFailureLeft) {
    CommandOutput output;
    EXPECT_EQ(cmdManager.Request(0, "failwith \"unknown task\"", output, 0), 0);
    EXPECT_EQ(cmdManager.lastErrorCode, 10);
    // The success has to reset all three parts of the error record: the code to 0, the text to
    // none and the name to empty.
    EXPECT_EQ(cmdManager.Request(0, "printlines 1", output, 0), 1);
    EXPECT_EQ(cmdManager.lastErrorCode, 0);
    EXPECT_FALSE(cmdManager.lastErrorText);
    EXPECT_EQ(cmdManager.lastErrorName, "");
}

TEST_F(RequestTest, OutputIsAppendedAndKeptAcrossAFailure) {
    CommandOutput output;
    EXPECT_EQ(cmdManager.Request(0, "printlines 2", output, 0), 1); // no newline: one is added
    EXPECT_EQ(output.result, 0);
    // This command prints two lines and then fails. They are added after the two lines of the
    // earlier request, so a failure neither clears the output nor loses what was printed before
    // it.
    EXPECT_EQ(cmdManager.Request(0, "failwith oops before after\n", output, 0), 0);
    EXPECT_EQ(output.lines, (std::vector<std::string>{"line 0", "line 1", "before", "after"}));
}

TEST_F(RequestTest, AnOverlongLineIsRefusedAndRunsNothing) {
    std::string text = "words " + std::string(594, 'a'); // 600 characters
    CommandOutput output;
    ExpectBoxes(1);
    EXPECT_EQ(cmdManager.Request(0, text, output, 1), 0);
    // The length is checked before the command is called, so the test command has recorded no
    // call.
    EXPECT_TRUE(testCommands.calls.empty());
    EXPECT_EQ(cmdManager.lastErrorCode, 23);
    EXPECT_EQ(cmdManager.lastErrorName, "undefined error");
    EXPECT_EQ(cmdManager.lastErrorText, "command line too long (more than 511 characters)");
    EXPECT_EQ(TakeBoxes(), (std::vector<std::string>{"Error Message: command line too long (more than 511 characters)"}));

    // 511 characters and a newline run.
    text = "words " + std::string(505, 'a') + "\n";
    EXPECT_EQ(cmdManager.Request(0, text, output, 1), 1);
    ASSERT_EQ(testCommands.calls.size(), 1u);
    EXPECT_EQ(testCommands.calls[0][0].size(), 505u);
}

TEST_F(RequestTest, ANestedRequestLeavesTheOuterRecordItsOwnLines) {
    // The nested command runs this text as a request of its own while the outer one is still in
    // progress. Its three lines must land in nestedOutput, and the outer output must hold just the
    // two lines printed by the outer command.
    testCommands.nestedText = "printlines 3";
    CommandOutput output;
    EXPECT_EQ(cmdManager.Request(0, "nested", output, 0), 1);
    EXPECT_EQ(output.lines, (std::vector<std::string>{"outer 1", "outer 2"}));
    EXPECT_EQ(testCommands.nestedOutput.LineCount(), 3);
    EXPECT_EQ(cmdManager.lastErrorCode, 0);
}

TEST_F(RequestTest, TheTraceShowsTheRequestAndTheFirstFiftyLines) {
    // The trace bit is global, so it is switched on around the captured requests and cleared again
    // before the checks.
    traceFlags |= kTraceWindows;
    CommandOutput output;
    testing::internal::CaptureStdout();
    cmdManager.Request(0, "printlines 60", output, 0);
    cmdManager.Request(0, "failwith \"unknown frame\"", output, 0);
    std::string trace = testing::internal::GetCapturedStdout();
    traceFlags &= ~kTraceWindows;
    EXPECT_NE(trace.find("Info> ===================<REQUEST>---> printlines 60\n"), std::string::npos);
    EXPECT_NE(trace.find("Info> <RESPONSE>-->(0) 'line 0'\n"), std::string::npos);
    EXPECT_NE(trace.find("Info> <RESPONSE>-->(49) 'line 49'\n"), std::string::npos);
    EXPECT_EQ(trace.find("(50)"), std::string::npos);
    EXPECT_NE(trace.find("Info> " + *cmdManager.lastErrorText), std::string::npos);
    EXPECT_EQ(output.LineCount(), 60);

    testing::internal::CaptureStdout();
    cmdManager.Request(0, "printlines 1", output, 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "no trace without the bit";
}

TEST_F(RequestTest, AnAmbiguousSymbolIsChosenFromAList) {
    CommandOutput output;
    int chosen = -1;
    std::vector<std::string> offered;
    // The answers are queued before the request, because RequestSymbol does not return until its
    // dialogs are closed. They are used in the order they were queued, one for each dialog.
    driver->AnswerNextWith([&] {
        EXPECT_EQ(DialogTitle(), "Ambiguous Symbol Specified");
        offered = ListTexts(15001);
        driver->ChooseRow(15001, 1);
        driver->Press(wsys::kIdOk);
    });
    driver->AnswerNextWith([&] {
        // The bar separates the candidates of the first dialog from those of the second in the
        // comparison below.
        offered.push_back("|");
        for (const std::string &text : ListTexts(15001))
            offered.push_back(text);
        driver->ChooseRow(15001, 0);
        driver->Press(wsys::kIdOk);
    });
    traceFlags |= kTraceWindows;
    testing::internal::CaptureStdout();
    // The request for "ab" is ambiguous and offers abc and ab2. Row 1 picks ab2, which is
    // ambiguous again and offers ab21 and ab22; row 0 picks ab21, and the third request succeeds.
    // The result is 1 and chosen becomes 1 to tell that the user took part.
    EXPECT_EQ(cmdManager.RequestSymbol(0, "sym ", "ab", " -x", output, 1, &chosen), 1);
    std::string trace = testing::internal::GetCapturedStdout();
    traceFlags &= ~kTraceWindows;
    EXPECT_EQ(chosen, 1);
    EXPECT_EQ(offered, (std::vector<std::string>{"abc", "ab2", "|", "ab21", "ab22"}));
    EXPECT_EQ(testCommands.symbolRequests, (std::vector<std::string>{"ab", "ab2", "ab21"}));
    // Each repeated request puts the chosen name in quotes between the unchanged prefix and
    // suffix.
    EXPECT_NE(trace.find("<REQUEST>---> sym \"ab2\" -x\n"), std::string::npos);
    EXPECT_NE(trace.find("<REQUEST>---> sym \"ab21\" -x\n"), std::string::npos);
    EXPECT_EQ(output.lines, (std::vector<std::string>{"found ab21"}));
}

TEST_F(RequestTest, ACancelledChoiceOrAnIncompleteSymbolWithoutCandidatesGivesNothing) {
    CommandOutput output;
    int chosen = -1;
    driver->AnswerNextWith([&] { driver->Press(wsys::kIdCancel); });
    ExpectBoxes(1); // the error, as report is set
    EXPECT_EQ(cmdManager.RequestSymbol(0, "sym ", "ab", nullptr, output, 1, &chosen), 0);
    // Cancelling sets chosen to 0, replacing the -1 from above, so callers can tell a cancelled
    // list from a choice made.
    EXPECT_EQ(chosen, 0);
    std::vector<std::string> boxes = TakeBoxes();
    // The cancelled list is recorded as well, ahead of the error box, which is why the error is
    // looked for at index 1.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_NE(boxes[1].find("incomplete symbol ab"), std::string::npos);

    EXPECT_EQ(cmdManager.RequestSymbol(0, "sym ", "none", nullptr, output, 0, &chosen), 0);
    EXPECT_EQ(cmdManager.lastErrorCode, 12);
    EXPECT_TRUE(TakeBoxes().empty()) << "no list without candidates";

    // A name that is found at once returns 1 but leaves chosen at 0, because no list was needed.
    EXPECT_EQ(cmdManager.RequestSymbol(0, "sym ", "plain", nullptr, output, 0, &chosen), 1);
    EXPECT_EQ(chosen, 0);
}

TEST_F(RequestTest, OutputBecomesAnArrayOfNewlineEndedTexts) {
    CommandOutput output;
    // One line lacks its newline and the other has it: the conversion adds it where it is missing
    // and does not double it.
    output.lines = {"first", "second\n"};
    char **lines = nullptr;
    ASSERT_EQ(CmdManager::GetStringArrayFromDebOutput(output, &lines), 2);
    EXPECT_STREQ(lines[0], "first\n");
    EXPECT_STREQ(lines[1], "second\n");
    // The array and its texts belong to the caller, who gives them back together with the count
    // that was returned.
    CmdManager::FreeStringArray(lines, 2);

    output.Clear();
    lines = reinterpret_cast<char **>(&output); // anything: it must come back empty
    EXPECT_EQ(CmdManager::GetStringArrayFromDebOutput(output, &lines), 0);
    EXPECT_EQ(lines, nullptr);
    // A null array is accepted even with a count above zero.
    CmdManager::FreeStringArray(nullptr, 3);
}

TEST_F(RequestTest, TheLastErrorIsShownOnlyWhenThereIsOne) {
    CommandOutput output;
    // A successful request leaves no error on record, so asking for the last one produces a
    // message saying just that.
    cmdManager.Request(0, "printlines 1", output, 0);
    ExpectBoxes(1);
    cmdManager.DisplayLastError(0);
    EXPECT_EQ(TakeBoxes(), (std::vector<std::string>{"Error Message: ERROR in CmdManager::DisplayLastError: No error to display"}));

    cmdManager.Request(0, "failwith \"unknown frame\"", output, 0);
    ExpectBoxes(1);
    cmdManager.DisplayLastError(0);
    EXPECT_EQ(TakeBoxes(), (std::vector<std::string>{"Error Message: " + *cmdManager.lastErrorText}));
}

TEST_F(RequestTest, SubmitShowsTheErrorAndDiscardsTheOutput) {
    // Submit has no report argument: the failure shows its box in any case, and the two words
    // printed along with it are dropped.
    ExpectBoxes(1);
    EXPECT_EQ(cmdManager.Submit(0, "failwith \"unknown frame\" a b"), 0);
    EXPECT_EQ(TakeBoxes().size(), 1u);
    EXPECT_EQ(cmdManager.Submit(commandWindow->id, "printlines 2"), 1);
}

} // namespace

/*
 * Checks how a WindowOptions record is turned into session file lines and back. FormatWindowLine
 * writes the statement that creates a window and FormatDataLine the one that fills it;
 * WriteSession puts both into a SessionFile, whose failures are raised as exceptions. On the way
 * back, a file's text is split into statements, which the front end can run one by one. The
 * formats have to agree in both directions, so a change to the quoting or to the splitting must be
 * checked against the other.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "debugger/gui/guiexceptions.h"
#include "debugger/gui/tests/guifixture.h"
#include "debugger/gui/windowoptions.h"
#include "support/base/exceptions.h"

namespace {

class WindowOptionsTest : public GuiTest {};

TEST_F(WindowOptionsTest, RecordsWriteTheirWindowAndDataLines) {
    struct Case {
        const char *what;
        std::function<void(WindowOptions &)> set;
        int defaultsMode;
        const char *windowLine; // "" for none
        const char *dataLine;   // "" for none
    };
    // A position needs both numbers, so 0,0 is written but x alone is not. With both an owner and
    // a space, the owner is written and the space left out. Frame 0 is a real frame and is
    // written, while frame -1 and a column, line or element count of 0 are not. The kinds 15 and
    // 16 produce no line at all.
    const Case cases[] = {
        {"reset", [](WindowOptions &) {}, 0, "", ""},
        {"kind 15", [](WindowOptions &o) { o.kind = 15, o.id = 2, o.x = 1, o.y = 1; }, 0, "", ""},
        {"kind 16", [](WindowOptions &o) { o.kind = 16, o.id = 2; }, 0, "", ""},
        {"position 0,0", [](WindowOptions &o) { o.kind = 2, o.id = 4, o.x = 0, o.y = 0, o.width = 5; }, 0,
         "wnd_4 = window memory -position 0,0\n", ""},
        {"x alone", [](WindowOptions &o) { o.kind = 2, o.id = 4, o.x = 7, o.height = 9; }, 0,
         "wnd_4 = window memory\n", ""},
        {"owner before space", [](WindowOptions &o) { o.kind = 2, o.id = 5, o.owner = 4, o.space = 1; }, 0,
         "wnd_5 = window memory -owner (wnd_4)\n", ""},
        {"frame 0 and zeros",
         [](WindowOptions &o) { o.kind = 14, o.id = 6, o.frame = 0, o.column = 0, o.line = 0, o.elements = 0; },
         0, "wnd_6 = window callstack\n", "window (wnd_6) -data -frame 0\n"},
        {"frame -1", [](WindowOptions &o) { o.kind = 14, o.id = 6, o.frame = -1; }, 0,
         "wnd_6 = window callstack\n", ""},
        {"cmd", [](WindowOptions &o) { o.kind = 13, o.id = 7, o.cmd = "print \"a\"\r\ngo"; }, 0,
         "wnd_7 = window execution\n", "window (wnd_7) -data -cmd \"print \\\"a\\\"\\ngo\"\n"},
        {"defaults",
         [](WindowOptions &o) { o.kind = 3, o.x = 10, o.y = 20, o.width = 500, o.height = 650; }, 1,
         "window code -default -position 10,20 -size 500x650\n", ""},
        {"code window",
         [](WindowOptions &o) {
             o.kind = 3, o.id = 3, o.x = 10, o.y = 20, o.width = 500, o.height = 650, o.space = 1;
             o.program = 2, o.file = "main.c", o.line = 40;
         },
         0, "wnd_3 = window code -position 10,20 -size 500x650 -space (space_1)\n",
         "window (wnd_3) -data -program (prog_2) -file main.c -line 40\n"},
        {"owned memory window",
         [](WindowOptions &o) { o.kind = 2, o.id = 5, o.x = 30, o.y = 40, o.width = 400, o.height = 300, o.owner = 3; },
         0, "wnd_5 = window memory -position 30,40 -size 400x300 -owner (wnd_3)\n", ""},
        {"every setting",
         [](WindowOptions &o) {
             // Three of these settings, fromSelect, ctxFollow and kindName, do not appear in the
             // expected lines. A traceFullAction of 0 does, since -1 is its unset value. The order
             // of the options is fixed and does not follow the order of assignment here.
             o.kind = 9, o.id = 8, o.variable = "count", o.format = 2, o.group = "g", o.intType = 9;
             o.column = 3, o.address = "0x80000000", o.currentLine = 5, o.instructions = 1, o.updateOn = 5;
             o.elements = 4, o.scope = "<main.c 20 0>", o.showStatements = 1, o.recordFroms = 1;
             o.recordTos = 1, o.stallForTrace = 1, o.traceFullAction = 0, o.traceBufferLocation = "buf";
             o.traceBufferSize = 64, o.profileFile = "p.prf", o.traceFile = "t.trc", o.replace = 1, o.disable = 1;
             o.fromSelect = 3, o.ctxFollow = 1, o.kindName = "trace";
         },
         0, "wnd_8 = window trace\n",
         "window (wnd_8) -data -variable count -format hex -group g -inttype statement -column 3 -address "
         "0x80000000 -currentline 5 -instructions -updateon taskwindow -elements 4 -scope <main.c 20 0> "
         "-showstatements -recordfroms -recordtos -stallfortrace -tracefullaction 0 -tracebufferlocation buf "
         "-tracebuffersize 64 -profilefile p.prf -tracefile t.trc -replace -disable\n"},
        {"data only", [](WindowOptions &o) { o.kind = 11, o.id = 9, o.dataOnly = 1, o.variable = "x"; }, 0,
         "wnd_9 = window variable\n", "window (wnd_9) -data -variable x\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        WindowOptions options;
        c.set(options);
        // Both functions return an empty optional when there is nothing to write; value_or turns
        // that into the "" used in the table.
        EXPECT_EQ(options.FormatWindowLine(c.defaultsMode).value_or(""), c.windowLine);
        EXPECT_EQ(options.FormatDataLine().value_or(""), c.dataLine);
    }
}

TEST_F(WindowOptionsTest, PositionsAndSizesNeedTwoNumbers) {
    struct Case {
        const char *text;
        int ok, x, y;
    };
    // Either a comma or an x may separate the numbers, and text after the second one is ignored. A
    // sign is not accepted. "7," fails but has already stored the 7, so callers must look at the
    // result and not at the fields. A number keeps its first nine digits: 1234567890123 becomes
    // 123456789.
    const Case cases[] = {
        {"100,200", 1, 100, 200}, {"100x200", 1, 100, 200}, {"100", 0, -1, -1},
        {"-5,10", 0, -1, -1},     {"7,", 0, 7, -1},         {"12,34 more", 1, 12, 34},
        {"1234567890123,5", 1, 123456789, 5},
    };
    for (const Case &c : cases) {
        WindowOptions options;
        EXPECT_EQ(options.ParsePosition(c.text), c.ok) << c.text;
        EXPECT_EQ(options.x, c.x) << c.text;
        EXPECT_EQ(options.y, c.y) << c.text;
        // Sizes go through the same table: the first number is the width, the second the height.
        WindowOptions sized;
        EXPECT_EQ(sized.ParseSize(c.text), c.ok) << c.text;
        EXPECT_EQ(sized.width, c.x) << c.text;
        EXPECT_EQ(sized.height, c.y) << c.text;
    }
}

TEST_F(WindowOptionsTest, ResetTakesTheApplicationColoursAndDropsTheCmd) {
    gwApplication.textColour[0] = 12;
    gwApplication.backgroundColour[2] = 34;
    WindowOptions options;
    options.cmd = "go";
    options.space = 4;
    // Reset returns the record to its unset state, which is -1 for most numbers here, and copies
    // the colours the application has at that moment.
    options.Reset();
    EXPECT_EQ(options.textColour[0], 12);
    EXPECT_EQ(options.backgroundColour[2], 34);
    EXPECT_FALSE(options.cmd);
    EXPECT_EQ(options.space, -1);
    EXPECT_EQ(options.traceFullAction, -1);
}

TEST_F(WindowOptionsTest, ADataLineReadsBackAsWritten) {
    WindowOptions options;
    options.kind = 13;
    options.id = 3;
    options.file = "my file.c";
    // The text holds a real line break and also a backslash followed by the letter n. Both have to
    // survive the round trip without being confused with each other.
    options.cmd = "print \"a\\b\"\nwrite \\n";
    std::string line = options.FormatDataLine().value();
    // The data line refers to (wnd_3), so the variable must be set first; its value arrives as the
    // first argument, "3".
    frontEnd.Ok("wnd_3 = 3");
    // The formatted line ends with a newline, which is cut off before it is run as a command.
    frontEnd.Ok(line.substr(0, line.size() - 1));
    ASSERT_EQ(testCommands.calls.size(), 1u);
    EXPECT_EQ(testCommands.calls[0],
              (std::vector<std::string>{"3", "-data", "-file", "my file.c", "-cmd", *options.cmd}));
}

TEST_F(WindowOptionsTest, AFullDeviceFailsTheSessionFileAndTheRecord) {
    EXPECT_EQ(GuardedRegion([] {
                  // On Linux /dev/full opens normally and refuses what is written to it with "no
                  // space left", so the error tested here is that of writing, not of opening.
                  SessionFile file("/dev/full", "w");
                  file.Write("window -filedlgsize 400x400\n");
              }),
              kGuiFileFailed);

    WindowOptions options;
    options.kind = 3;
    options.id = 1;
    options.file = std::string(300, 'f');
    EXPECT_EQ(GuardedRegion([&] {
                  // The same device fails inside WriteSession this time, and the code raised is
                  // the one for a session that could not be written instead of the general file
                  // error.
                  SessionFile file("/dev/full", "a");
                  options.WriteSession(file, 0);
              }),
              kGuiSessionWriteFailed);

    // A file that cannot be opened is reported by the constructor, with the same code as a failed
    // Write.
    EXPECT_EQ(GuardedRegion([] { SessionFile file("/nonexistent/dir/x.ses", "a"); }), kGuiFileFailed);
}

TEST_F(WindowOptionsTest, ASessionFileHoldsTheLinesOfTheRecord) {
    std::string path = (configDir / "s.ses").string();
    WindowOptions options;
    options.kind = 3;
    options.id = 3;
    options.x = 10;
    options.y = 20;
    options.line = 40;
    ASSERT_EQ(GuardedRegion([&] {
                  SessionFile file(path, "w");
                  options.WriteSession(file, 0);
                  // With the defaults mode on, a window line without a number is written and the
                  // data line is left out, although line is set to 40.
                  options.WriteSession(file, 1);
                  // Closing makes the text complete on disk before it is read below. A Write after
                  // that has no effect and raises nothing.
                  file.Close();
                  file.Write("ignored once closed");
              }),
              0);
    std::ifstream in(path);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "wnd_3 = window code -position 10,20\nwindow (wnd_3) -data -line 40\n"
                    "window code -default -position 10,20\n");
}

// A session file's statements as the command language reads them: a string ends at the end of its
// line and a comment is no statement, so a faulty line costs that line alone; a brace keeps lines
// together until it closes, and a backslash at a line's end joins the next line.
TEST_F(WindowOptionsTest, SessionStatementsSplitAsTheLanguageReadsThem) {
    struct Case {
        std::string text;
        std::vector<std::string> statements;
    };
    // A statement of more than 900 characters must come through whole; splitting sets no limit on
    // length.
    const std::string longScript = "window (wnd_2) -data -cmd \"" + std::string(900, 'w') + "\"";
    // Braces count neither inside quotes nor in a comment: the quoted "}" does not end the when
    // block, and the "{" after ## opens nothing. An escaped quote does not end a string. A comment
    // is removed but the blank before it stays, giving "a ". The brace in "proc p {" is never
    // closed, so its two lines become separate statements.
    const Case cases[] = {
        {"a\n\n  \nb\n", {"a", "b"}},
        {"wnd_1 = window task\nwindow (wnd_1) -data -scope \"(No scope data)\nwnd_2 = window register\n",
         {"wnd_1 = window task", "window (wnd_1) -data -scope \"(No scope data)", "wnd_2 = window register"}},
        {"## the windows { of the session\nwnd_2 = window register\n", {"wnd_2 = window register"}},
        {"## \"the windows\nwnd_2 = window register\n", {"wnd_2 = window register"}},
        {"a ## a comment {\nb\n", {"a ", "b"}},
        {"when (x) {\n  write \"}\"\n}\nb\n", {"when (x) {\n  write \"}\"\n}", "b"}},
        {"write \"a\\\" {\"\nb\n", {"write \"a\\\" {\"", "b"}},
        {"write a \\\nb\nc\n", {"write a \\\nb", "c"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"proc p {\nwrite 1\n", {"proc p {", "write 1"}},
        {longScript + "\nb", {longScript, "b"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(SplitSessionStatements(c.text), c.statements);
    }
}

// Each statement with the line it begins on; a brace the rest of the file never closes costs its own
// line only: the line is handed on marked unclosed and every statement after it is split as before.
TEST_F(WindowOptionsTest, AnUnclosedBraceCostsItsLineAlone) {
    struct Case {
        std::string text;
        std::vector<SessionStatement> statements;
    };
    const Case cases[] = {
        {"a\n\nb \\\nc\nd\n", {{"a", 1}, {"b \\\nc", 3}, {"d", 5}}},
        {"wnd_1 = window code\nif (1) {\nwnd_2 = window memory\nwindow (wnd_2) -data -address 0x10\n",
         {{"wnd_1 = window code", 1},
          {"if (1) {", 2, true},
          {"wnd_2 = window memory", 3},
          {"window (wnd_2) -data -address 0x10", 4}}},
        // Closed further on: one statement; two open braces, the first closed by the last line.
        {"when (x) {\nwrite 1\n}\nb\n", {{"when (x) {\nwrite 1\n}", 1}, {"b", 4}}},
        {"a {\r\nb { ## {\nc }\nd\n", {{"a {", 1, true}, {"b { \nc }", 2}, {"d", 4}}},
        {"x {\ny {\n", {{"x {", 1, true}, {"y {", 2, true}}},
        // A first line with nothing on it but a joining backslash: the brace's own line is the
        // statement reported, and no empty one.
        {"\\\nwrite (x) {\nb\n", {{"write (x) {", 2, true}, {"b", 3}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(SplitSessionStatementsAt(c.text), c.statements);
    }
}

} // namespace

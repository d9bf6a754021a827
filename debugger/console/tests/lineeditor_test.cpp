#include "debugger/console/lineeditor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// An editor whose echo is collected; Type feeds keys and expands every finished line, as the
// terminal does; a line whose reference names nothing is collected as "<none>".
struct Editor {
    std::string echo;
    LineEditor editor{[this](std::string_view text) { echo.append(text); }};
    std::vector<std::string> lines;

    void Type(std::string_view keys) {
        for (char key : keys)
            if (editor.HandleKey(static_cast<unsigned char>(key)))
                lines.push_back(editor.ExpandHistory().value_or("<none>"));
    }
    std::string History() {
        echo.clear();
        editor.PrintHistory();
        return echo;
    }
};

struct KeyCase {
    const char *name;
    const char *keys;
    std::vector<std::string> lines; // every finished line, expanded
};

class HandleKeyTable : public testing::TestWithParam<KeyCase> {};

TEST_P(HandleKeyTable, FinishedLines) {
    Editor e;
    e.Type(GetParam().keys);
    EXPECT_EQ(e.lines, GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, HandleKeyTable,
    testing::Values(
        KeyCase{"EnterAsCrOrLf", "a\rb\n", {"a", "b"}},
        KeyCase{"BackspaceAndDelete", "abc\x7f\x08z\r", {"az"}},
        KeyCase{"BackspaceOnEmptyLine", "\x7f\x7fq\r", {"q"}},
        KeyCase{"ControlU", "abc\x15xy\r", {"xy"}},
        KeyCase{"OtherControlKeysIgnored", "a\x01\x0b\x0f\x1a" "b\r", {"ab"}},
        KeyCase{"TabKept", "write \"a\tb\"\t1\r", {"write \"a\tb\"\t1"}},
        KeyCase{"HighBytesIgnored", "a\xc3\xa9" "b\r", {"ab"}},
        KeyCase{"ArrowKeysDoNothing", "ab\x1b[A\x1b[Dc\x1bOB\r", {"abc"}},
        KeyCase{"LongCsiSequence", "a\x1b[1;5Cb\r", {"ab"}},
        KeyCase{"EscapeAndOneKey", "a\x1bxb\r", {"ab"}},
        KeyCase{"RecallPrevious", "one\rtwo\r\x10\x10\r", {"one", "two", "one"}},
        KeyCase{"RecallNext", "one\rtwo\r\x10\x10\x0e\r", {"one", "two", "two"}},
        KeyCase{"RecallPastNewestEmpties", "one\r\x10\x0e\r", {"one", ""}},
        KeyCase{"RecallAtOldestStays", "one\r\x10\x10\x10\r", {"one", "one"}},
        KeyCase{"BangBang", "abc\r!!\r", {"abc", "abc"}},
        KeyCase{"BangBangInsideText", "x\recho !! y\r", {"x", "echo x y"}},
        KeyCase{"BangNumber", "a0\ra1\ra2\ra3\r!2\r", {"a0", "a1", "a2", "a3", "a2"}},
        KeyCase{"BangNumberKeepsTail", "a0\r!0;b\r", {"a0", "a0;b"}},
        KeyCase{"BangMinusTwo", "x\ry\rz\r!-2\r", {"x", "y", "z", "y"}},
        KeyCase{"BangWordNewest", "print a\rgo\rprint b\rgo\r!pri\r", {"print a", "go", "print b", "go", "print b"}},
        KeyCase{"BangWordKeepsRest", "print 1\r!pr x\r", {"print 1", "print 1 x"}},
        KeyCase{"WordEndsAtOperator", "print 1\rx = (!pr)\r", {"print 1", "x = (print 1)"}},
        KeyCase{"TwoReferences", "a\rb\r!0+!1\r", {"a", "b", "a+b"}},
        // No reference: '!' before a blank, a Tab, '=', '(', a quote or the end, or inside a quoted
        // text, as the shell reads it.
        KeyCase{"NotEqualsKept", "go\rif (a!=b) x\r", {"go", "if (a!=b) x"}},
        KeyCase{"BangBlank", "go\rwrite (! 5)\r", {"go", "write (! 5)"}},
        KeyCase{"BangParenthesis", "go\rwrite !(1)\r", {"go", "write !(1)"}},
        KeyCase{"BangAtEnd", "go\rwrite \"x\" !\r", {"go", "write \"x\" !"}},
        KeyCase{"BangBeforeQuote", "go\rwrite (!\"MiXed\")\r", {"go", "write (!\"MiXed\")"}},
        KeyCase{"BangInsideString", "go\rwrite \"done!\" \"a!go b\"\r", {"go", "write \"done!\" \"a!go b\""}},
        KeyCase{"BangInsideSingleQuotes", "go\rwrite 'a!go' \"'\" !!\r", {"go", "write 'a!go' \"'\" go"}},
        KeyCase{"EscapedQuoteKeepsString", "go\rwrite \"\\\"!go\"\r", {"go", "write \"\\\"!go\""}},
        KeyCase{"ReferenceAfterString", "go\rwrite \"!\" !!\r", {"go", "write \"!\" go"}},
        // A reference that names nothing: the line is not delivered.
        KeyCase{"BangWordNoMatch", "go\r!zz tail\r", {"go", "<none>"}},
        KeyCase{"BangBangWithoutHistory", "!!\r", {"<none>"}},
        KeyCase{"NegativeAfterAdjustment", "!-5\r", {"<none>"}},
        KeyCase{"SelfReference", "!0\r", {"<none>"}},
        KeyCase{"NumberNotYetTyped", "a\r!7\r", {"a", "<none>"}},
        // A line number is decimal digits only, as the shell reads it: one too large for any line
        // names nothing (not the last line), a leading zero is no octal, and no radix prefix is read.
        KeyCase{"NumberTooLarge", "a\rb\r!99999999999\r", {"a", "b", "<none>"}},
        KeyCase{"NegativeTooLarge", "a\rb\r!-99999999999\r", {"a", "b", "<none>"}},
        KeyCase{"LeadingZeroIsDecimal", "a0\ra1\ra2\ra3\ra4\ra5\ra6\ra7\ra8\ra9\ra10\r!010\r",
                {"a0", "a1", "a2", "a3", "a4", "a5", "a6", "a7", "a8", "a9", "a10", "a10"}},
        KeyCase{"NoRadixPrefix", "a0\ra1\r!0x1\r", {"a0", "a1", "a0x1"}},
        KeyCase{"FailedLineIsNotKept", "a\r!zz\r!!\r", {"a", "<none>", "a"}}),
    [](const testing::TestParamInfo<KeyCase> &info) { return info.param.name; });

TEST(LineEditor, RepeatedLineIsStoredOnce) {
    Editor e;
    e.Type("ls\rls\rpwd\r");
    EXPECT_EQ(e.editor.Current(), 2);
    EXPECT_EQ(e.History(), "0 : ls\n1 : pwd\n");
}

TEST(LineEditor, HistoryKeepsTheLast39Lines) {
    Editor e;
    for (int n = 0; n < 46; ++n)
        e.Type("cmd" + std::to_string(n) + "\r");
    ASSERT_EQ(e.editor.Current(), 46);
    std::string expected;
    for (int n = 7; n <= 45; ++n)
        expected += std::to_string(n) + " : cmd" + std::to_string(n) + "\n";
    EXPECT_EQ(e.History(), expected);
    // A number no longer held names nothing, though 5 and 45 share a ring slot.
    e.Type("!5\r");
    EXPECT_EQ(e.lines.back(), "<none>");
    e.Type("!8\r"); // the line typed now takes the ring slot of line 7
    EXPECT_EQ(e.lines.back(), "cmd8");
}

TEST(LineEditor, EchoOfEditing) {
    struct Case {
        const char *keys;
        const char *echo;
    } cases[] = {
        {"ab\x7f" "c", "ab\b \bc"},
        {"abc\x15", "abc\b \b\b \b\b \b"},
        {"a\r", "a\n"},
        {"a\x1b[Ab", "ab"},
        {"a\tb\x7f\x7f", "a b\b \b\b \b"}, // a Tab shows as one blank and is erased as one
        {"one\rtwo\rab\x10", "one\ntwo\nab\b \b\b \btwo"}, // the recalled line replaces the typed one
    };
    for (const Case &c : cases) {
        Editor e;
        e.Type(c.keys);
        EXPECT_EQ(e.echo, c.echo) << c.keys;
    }
}

TEST(LineEditor, ExpandedLineIsEchoed) {
    Editor e;
    e.Type("abc\r");
    e.echo.clear();
    e.Type("!!\r");
    EXPECT_EQ(e.echo, "!!\nabc\n");
    e.echo.clear();
    e.Type("plain\r");
    EXPECT_EQ(e.echo, "plain\n"); // nothing expanded, nothing echoed again
}

TEST(LineEditor, ControlLPrintsHistory) {
    Editor e;
    e.Type("a\rb\r");
    e.echo.clear();
    e.Type("\x0c");
    EXPECT_EQ(e.echo, "\n0 : a\n1 : b\n\n");
}

TEST(LineEditor, TypedLineOfAnyLengthIsKeptWhole) {
    Editor e;
    const std::string typed = std::string(300, 'x') + std::string(4000, 'y');
    e.Type(typed);
    EXPECT_EQ(e.editor.CurrentLine().Length(), typed.size());
    e.Type("\r");
    EXPECT_EQ(e.lines.back(), typed);
    // Recalled and expanded whole as well.
    e.Type("!!z\r");
    EXPECT_EQ(e.lines.back(), typed + "z");
}

TEST(LineBuffer, SetAndAppendKeepEverything) {
    LineBuffer line;
    line.Set(std::string(300, 'a'));
    EXPECT_EQ(line.Length(), 300u);
    line.Set("ab");
    line.Append(std::string(300, 'c'));
    EXPECT_EQ(line.Length(), 302u);
    line.Set("xy");
    EXPECT_EQ(line.TakeFirst(), 'x');
    EXPECT_EQ(line.TakeFirst(), 'y');
    EXPECT_EQ(line.TakeFirst(), -1);
}

TEST(KeyRing, HoldsAtMost512InOrder) {
    KeyRing ring;
    for (int n = 0; n < 512; ++n)
        ASSERT_TRUE(ring.Put(static_cast<unsigned char>(n)));
    EXPECT_FALSE(ring.Put(1));
    unsigned char key = 0;
    for (int n = 0; n < 512; ++n) {
        ASSERT_TRUE(ring.Get(key));
        ASSERT_EQ(key, static_cast<unsigned char>(n));
    }
    EXPECT_FALSE(ring.Get(key));
    // Wrapping around keeps the order.
    ring.Put('a');
    ring.Put('b');
    ring.Get(key);
    EXPECT_EQ(key, 'a');
    ring.Get(key);
    EXPECT_EQ(key, 'b');
}

} // namespace

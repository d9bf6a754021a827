/*
 * Checks how tool output lines become error items, from single fields up to a whole record. The
 * first test runs a table of settings and lines through errorItem, and the second calls
 * ExtractField directly and follows the position it leaves behind. The third looks at the order
 * and counts that ParseToolOutput builds. The last binds the qp44 toolset's parser from a resource
 * file and shows that its answer is taken in place of the parse settings. The tests build their
 * settings with Settings and vary one example set with With.
 */
#include "projectmanager/shell/toolparse.h"

#include "platform/kit/resource.h"
#include "projectmanager/model/shell.h"
#include "projectmanager/model/toolset.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace pwb {
namespace {

// Parse settings as the toolset description gives them.
parseData Settings(const std::map<std::string, std::string> &entries) {
    // The entries go through a resource dictionary, so the tests use the same parseData
    // constructor that reads a tool's stored settings. An empty map gives an empty dictionary,
    // which is the "no settings at all" case.
    kit::ResDict parse;
    for (const auto &[key, value] : entries)
        parse.Set(kit::Name(key), value);
    return parseData(parse, kit::Name("C_COMPILER"));
}

// The filename's right delimiter and the line's left delimiter are both "(". This works because a
// match leaves the position on the right delimiter, not behind it. In "f.c(12): error: bad", F
// stops at index 3 on "(", L starts there and stops at 6 on ")", T moves to 14 behind "error", and
// D takes " bad" after the colon found at 14.
const std::map<std::string, std::string> kExample = {
    {"sequenceParsing", "FLTD"},        {"filenameRightDelimiter", "("},
    {"lineLeftDelimiter", "("},         {"lineRightDelimiter", ")"},
    {"errorTypeKey", "error fatal"},    {"warningTypeKey", "warning"},
    {"descriptionLeftDelimiter", ":"},
};

// The map is taken by value, so kExample stays unchanged and calls can be nested to set several
// entries. An existing key is replaced and a new one is added.
std::map<std::string, std::string> With(std::map<std::string, std::string> entries, const std::string &key,
                                        const std::string &value) {
    entries[key] = value;
    return entries;
}

TEST(ToolOutputParsing, LinesThroughTheParseSettings) {
    const struct Case {
        const char *what;
        std::map<std::string, std::string> settings;
        std::string line;
        int type;
        // An absent field ({}) and an empty one ("") are different results here: absent means that
        // no match was made, empty means that the delimiters matched with nothing between them.
        Value file, number, description, code;
    } cases[] = {
        {"file, line, type and description", kExample, "f.c(12): error: bad", 1, "f.c", "12", " bad", {}},
        {"a warning", kExample, "f.c(3): warning: odd", 2, "f.c", "3", " odd", {}},
        {"the second error keyword", kExample, "f.c(3): fatal: stop", 1, "f.c", "3", " stop", {}},
        {"no file delimiter in the line: the whole line describes", kExample, "f.c 12: error: bad", 0, {}, {},
         "f.c 12: error: bad", {}},
        {"T twice keeps an error an error", With(kExample, "sequenceParsing", "FLTTD"), "f.c(1): error warning: x",
         1, "f.c", "1", " x", {}},
        {"T twice finds a warning after an unmatched first", With(kExample, "sequenceParsing", "TT"),
         "f.c(1): warning", 2, {}, {}, {}, {}},
        {"ten error keywords: the tenth is not used",
         With(kExample, "errorTypeKey", "k1 k2 k3 k4 k5 k6 k7 k8 k9 error"), "f.c(12): error: bad", 0, "f.c", "12",
         " error: bad", {}},
        {"the ninth is", With(kExample, "errorTypeKey", "k1 k2 k3 k4 k5 k6 k7 k8 error"), "f.c(12): error: bad", 1,
         "f.c", "12", " bad", {}},
        {"eight letters: only six are used", With(kExample, "sequenceParsing", "CCCCCCFL"), "f.c(12): x", 0, {},
         {}, {}, {}},
        {"the same six and two letters", With(kExample, "sequenceParsing", "CCCCFL"), "f.c(12): x", 0, "f.c", "12",
         {}, {}},
        {"an error code between both delimiters",
         With(With(With(kExample, "sequenceParsing", "FLCD"), "errorCodeLeftDelimiter", "#"),
              "errorCodeRightDelimiter", ":"),
         "f.c(7) #177: unused", 0, "f.c", "7", " unused", "177"},
        {"no settings at all", {}, "f.c(12): error: bad", 0, {}, {}, {}, {}},
        {"a right delimiter inside a longer left one gives an empty field",
         With(With(With(kExample, "sequenceParsing", "C"), "errorCodeLeftDelimiter", "(("),
              "errorCodeRightDelimiter", "("),
         "a((b", 0, {}, {}, {}, ""},
    };
    // In the error code row, L stops at index 5 on ")", C takes "177" between "#" at 7 and ":" at
    // 11, and D reuses that same colon as its left delimiter. In the rows with many letters, C has
    // no delimiters and consumes nothing, so they show purely how many letters of the sequence
    // count.
    for (const Case &c : cases) {
        // The null parser sends the line straight to the parse settings.
        errorItem item(Settings(c.settings), c.line, nullptr);
        EXPECT_EQ(item.type, c.type) << c.what;
        EXPECT_EQ(item.fileName, c.file) << c.what;
        EXPECT_EQ(item.lineNumber, c.number) << c.what;
        EXPECT_EQ(item.description, c.description) << c.what;
        EXPECT_EQ(item.errorCode, c.code) << c.what;
    }
}

// The indexes in the table refer to "ab:cd:ef", with the colons at 2 and 5. In rows without a
// match, `to` equals `from`, because a failed search must leave the position where the next field
// can still start from it.
TEST(ToolOutputParsing, ExtractFieldMovesOnlyOnAMatch) {
    const struct Case {
        Value left, right;
        std::size_t from;
        Value field;
        std::size_t to;
    } cases[] = {
        {{}, {}, 2, {}, 2},
        {{}, ":", 0, "ab", 2},      // only a right one: up to it
        {{}, "#", 1, {}, 1},        // missing
        {":", {}, 0, "cd:ef", 8},   // only a left one: to the end of the line
        {"(", {}, 0, {}, 0},        // missing
        {":", ":", 0, "cd", 5},     // both: the right one searched behind the left one's start
        {":", ":", 6, {}, 6},       // no right one behind the last left one
        {"c", "d", 3, "", 4},       // adjacent delimiters
        {"c", "x", 3, {}, 3},       // no right one at all
    };
    const std::string line = "ab:cd:ef";
    for (const Case &c : cases) {
        std::size_t position = c.from;
        // The call changes `position` through its reference, so it has to come before the check of
        // `position`.
        EXPECT_EQ(ExtractField(line, position, c.left, c.right), c.field) << c.from;
        EXPECT_EQ(position, c.to) << c.from;
    }
}

// The record is filled in output order but read newest first. The plain line has no "(", so it
// becomes an item without a line number and without a type; it takes a place in the list but adds
// to neither count.
TEST(ToolOutputParsing, TheRecordHoldsTheLinesLastFirstWithTheirCounts) {
    toolOutputErrors record("qp44cc -c f.c ", "/work");
    ParseToolOutput(record, Settings(kExample),
                    {"f.c(1): error: one", "f.c(2): warning: two", "a plain line", "f.c(3): error: three"}, nullptr);
    EXPECT_EQ(record.errorCount, 2);
    EXPECT_EQ(record.warningCount, 1);
    std::vector<Value> numbers;
    for (const errorItem &item : record.Items())
        numbers.push_back(item.lineNumber);
    // The expected order is the input reversed, with the absent number standing for the plain
    // line.
    EXPECT_EQ(numbers, (std::vector<Value>{"3", Value(), "2", "1"}));
}

// The qp44 toolset's own plug-in, bound by a toolset read from the application's resource file.
TEST(ToolOutputParsing, ThePlugInsParserTakesEveryLineFirst) {
    ::setenv("QP44ROOT", QP44_BUILD_ROOT, 1);
    RecordingShell shell;
    // mkdtemp replaces the X characters in place, so the pattern has to be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/pwbshell_parse.XXXXXX";
    kit::Path dir(::mkdtemp(pattern));
    kit::ResDict resources = kit::ReadResourceFile(kit::Path(PWBMINI_SOURCE));
    // The toolset is given a private copy of the resource file in the temporary directory, so the
    // path handed to it is not the source file.
    kit::WriteResourceFile(dir.Join("pwbmini.vr"), resources);
    {
        // The inner block ends the toolset's life before the temporary directory that holds its
        // resource file is removed.
        toolset ts(resources, nullptr, kit::Name("qp44"), dir.Join("pwbmini.vr"), "2.10");
        GetParseDataDllFn parser = ts.GetParseDataDll();
        // Without a parser the lines would be read by the misleading settings, and the checks
        // below would say nothing about the plug-in, so the test stops here.
        ASSERT_TRUE(parser);
        ASSERT_TRUE(ts.HasActionToolParseSettings(kit::Name("C Compile"), 0));
        // Settings that would read every line differently: they are never consulted.
        parseData misleading = Settings(With(kExample, "sequenceParsing", "D"));
        // The errorItem constructor passes this tag to the parser as its last argument.
        misleading.toolTag = kit::Name("C_COMPILER");
        toolOutputErrors record("make -f demo.mak ", dir.ToString());
        ParseToolOutput(record, misleading,
                        {"\"main.c\", line 12: error: text", "qp44cc-qp44icc-Warning-f.c(7)- says Error-x",
                         "make: *** [demo.mak:3: main.zob] Error 3"},
                        parser);
        // This has to stop the test on a wrong size, since the items are indexed next. The
        // references stay valid because nothing is added to the record afterwards.
        ASSERT_EQ(record.Items().size(), 3u);
        // Items are stored last line first, so index 0 is the make line and index 2 is the first
        // line of the output.
        const errorItem &make = record.Items()[0], &icc = record.Items()[1], &front = record.Items()[2];
        EXPECT_EQ(front.type, 1);
        EXPECT_EQ(front.fileName, "main.c");
        EXPECT_EQ(front.lineNumber, "12");
        EXPECT_EQ(front.description, "text");
        EXPECT_EQ(icc.fileName, "Warning-f.c");
        EXPECT_EQ(make.type, 0);
        // The missing description proves that the parser claimed this line. Had it been left to
        // the settings, their single D would have stored the text behind "make:".
        EXPECT_FALSE(make.description);
        // The front item is an error and the make item has no type, so a count of two also shows
        // that the icc line was taken as an error.
        EXPECT_EQ(record.errorCount, 2);
    }
    std::system(("rm -rf '" + dir.ToString() + "'").c_str());
}

} // namespace
} // namespace pwb

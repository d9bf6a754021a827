#include "projectmanager/model/optparse.h"

#include "projectmanager/model/shell.h"
#include "testdesc.h"

#include <gtest/gtest.h>

using namespace pwb;
using kit::Name;
using pwbtest::Entry;
using pwbtest::ListEntry;

namespace {

const Value N = std::nullopt;

std::vector<kit::ResDict> Basic() {
    return {Entry("-I", 0x003, "-I"),
            Entry("-o", 0x001, "-o "),
            Entry("-g", 0x000, "-g"),
            ListEntry("opt", 0x008, {"-O1", "-O2"}),
            ListEntry("warn", 0x010, {"-Wa", "-Wb"}),
            Entry("-f", 0x060, "-fxyz"),
            Entry("-X", 0x101, "-X"),
            Entry("--sect", 0x041, "--sect ")};
}

kit::ResDict WithCatchAlls(bool other, bool plain) {
    std::vector<kit::ResDict> opts = Basic();
    opts.push_back(Entry("--", 0x081, "--"));
    if (other)
        opts.push_back(Entry("other", 0x003, "-?other?", 0x02));
    if (plain)
        opts.push_back(Entry("files", 0x003, "-?files?", 0x01));
    return pwbtest::Tool(opts);
}

ValueArray Parse(const kit::ResDict &tool, const std::string &text, Name tag = Name(), int import = 0) {
    optionSet set(tool, Name("qp44"), Name("CC"));
    set.ReadDefaults(kit::ResDict());
    optionStringParser parser(set, import);
    return parser.Parse(text, tag, 2100);
}

ValueArray Row(std::initializer_list<Value> head, size_t count) {
    ValueArray v(head);
    v.resize(count);
    return v;
}

TEST(OptionStringParser, EdgeCases) {
    kit::ResDict none = WithCatchAlls(false, false), both = WithCatchAlls(true, true),
                 plainOnly = WithCatchAlls(false, true);
    struct Case {
        const kit::ResDict *tool;
        const char *text;
        ValueArray values;
    } cases[] = {
        {&none, "", Row({}, 9)},
        {&none, "-Ia -Ib -g", Row({"a b", N, "-g"}, 9)},
        {&none, "-o out", Row({N, "out"}, 9)},
        {&none, "-o -g", Row({N, N, "-g"}, 9)},              // the next option wins; -o gets nothing
        {&none, "-O1 -O2", Row({N, N, N, "-O2"}, 9)},        // the same slot twice: the last
        {&none, "-Wb -Wa", Row({N, N, N, N, "-Wb -Wa"}, 9)}, // appended
        {&none, "-fzx -X -Xname", Row({N, N, N, N, N, "zx", "name"}, 9)},
        {&none, "-X", Row({N, N, N, N, N, N, "-X"}, 9)},
        {&none, "--sect a b -g", Row({N, N, "-g", N, N, N, N, "a b"}, 9)}, // a two-word value
        {&none, "-g -- -Ix y", Row({N, N, "-g", N, N, N, N, N, "-Ix y"}, 9)},
        {&none, "-zzz plain -g", Row({N, N, "-g"}, 9)}, // dropped without catch-alls
        // a plain word goes to the plain words' catch-all where there is one
        {&both, "-zzz plain -g", Row({N, N, "-g", N, N, N, N, N, N, "-zzz", "plain"}, 11)},
        {&plainOnly, "-zzz plain -g", Row({N, N, "-g", N, N, N, N, N, N, "plain"}, 10)},
        {&both, "-o out more", Row({N, "out", N, N, N, N, N, N, N, N, "more"}, 11)},
        // the catch-alls' switch texts stand for no switch: words that begin with them are words
        {&both, "-?other?- -?files?x -?other?",
         Row({N, N, N, N, N, N, N, N, N, "-?other?- -?files?x -?other?"}, 11)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Parse(*c.tool, c.text), c.values) << c.text;
}

TEST(OptionStringParser, GroupsParenthesisedWords) {
    kit::ResDict tool = pwbtest::Tool({Entry("-D", 0x003, "-D", 0x20), Entry("other", 0x003, "-?o?", 0x02)});
    EXPECT_EQ(Parse(tool, "-D\"(a b)\" -D(c d) (x y)"), (ValueArray{"a b c d", "(x y)"}));
    EXPECT_EQ(Parse(tool, "-D(open to end"), (ValueArray{"(open to end", N}));

    parenthesisGroup g;
    EXPECT_EQ(JoinParenthesisedTokens(g, "(a", '(', ')'), std::nullopt);
    EXPECT_EQ(JoinParenthesisedTokens(g, "b)", '(', ')'), "(a b)");
    EXPECT_EQ(JoinParenthesisedTokens(g, "plain", '(', ')'), "plain");
    EXPECT_EQ(JoinParenthesisedTokens(g, ")x(", '(', ')'), ")x("); // a closing one first: at once
    EXPECT_EQ(JoinParenthesisedTokens(g, "((a)", '(', ')'), std::nullopt);
    EXPECT_EQ(JoinParenthesisedTokens(g, "b)", '(', ')'), "((a) b)");
}

TEST(OptionStringParser, ImportedStringsUseTheAliases) {
    std::vector<kit::ResDict> opts = Basic();
    kit::ResDict tool =
        pwbtest::Tool(opts, {pwbtest::Alias("-g", "--debug"), pwbtest::Alias("opt", "--fast", 1),
                             pwbtest::Alias("-o", "--output=")});
    EXPECT_EQ(Parse(tool, "--debug --fast --output=x -Iy", Name(), 1), Row({"y", "x", "-g", "-O2"}, 8));
    EXPECT_EQ(Parse(tool, "--debug", Name(), 0), Row({}, 8));
}

class ParserRoundTrip : public ::testing::Test {
  protected:
    ParserRoundTrip() : set(pwbtest::Tool(Basic()), Name("qp44"), Name("CC")) {
        set.ReadDefaults(kit::ResDict());
    }
    RecordingShell shell;
    optionSet set;
};

TEST_F(ParserRoundTrip, WrittenStringsParseBack) {
    ValueArray rows[] = {
        Row({"a b", "out", "-g", "-O1", "-Wa -Wb", "xz", "file", "s1 s2"}, 8),
        Row({"a", N, N, "-O2", "-Wb", N, "-X"}, 8),
        Row({N, "o", "-g", N, N, "y"}, 8),
        Row({"only"}, 8),
    };
    Name p("p");
    for (const ValueArray &row : rows) {
        set.SetValueTable(p, row, 0, 0);
        std::string written = set.GetOptionString(p, 0);
        optionStringParser parser(set, 0);
        ValueArray back = parser.Parse(written, p, 2100);
        EXPECT_FALSE(optionSet::ValueArraysDiffer(back, row)) << written;
    }
}

TEST_F(ParserRoundTrip, ElementLinesStartFromTheProject) {
    Name p("p"), e("p@m.c");
    set.SetValueTable(p, Row({"x y", "out", "-g"}, 8), 0, 0);
    optionStringParser parser(set, 0);
    EXPECT_EQ(parser.Parse("$(PWB_CC) -Iw", e, 2100), Row({"x y w", "out", "-g"}, 8));
    optionStringParser again(set, 0);
    EXPECT_EQ(again.Parse("$(PWB_CC)", e, 2100), Row({"x y", "out", "-g"}, 8));
    // Without a project part the reference is only skipped.
    optionStringParser third(set, 0);
    EXPECT_EQ(third.Parse("PWB_CC -g", p, 2100), Row({N, N, "-g"}, 8));
    // The reference of another tool or of an element is no reference to the project.
    optionStringParser fourth(set, 0);
    EXPECT_EQ(fourth.Parse("$(PWB_CC__x) -g", e, 2100), Row({N, N, "-g"}, 8));
}

} // namespace

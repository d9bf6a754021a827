#include "projectmanager/model/optparse.h"

#include "projectmanager/model/shell.h"
#include "projectmanager/model/strutil.h"
#include "testdesc.h"

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <random>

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
        // a plain word goes to the plain words' catch-all where there is one; right after a switch
        // the set does not know, which may take it as its value, the two go there together
        {&both, "-zzz plain -g", Row({N, N, "-g", N, N, N, N, N, N, N, "-zzz plain"}, 11)},
        {&both, "a -r x b -q", Row({N, N, N, N, N, N, N, N, N, "-q", "a -r x b"}, 11)},
        {&both, "-zzz -g plain", Row({N, N, "-g", N, N, N, N, N, N, "-zzz", "plain"}, 11)},
        {&both, "plain -zzz", Row({N, N, N, N, N, N, N, N, N, "-zzz", "plain"}, 11)},
        {&both, "-o -zzz plain", Row({N, N, N, N, N, N, N, N, N, "-zzz", "plain"}, 11)},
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

namespace {

// A compiler's macro options, apart in the set, and the words no option claims.
kit::ResDict MacroTool() {
    return pwbtest::Tool({Entry("-I", 0x003, "-I"), Entry("-D", 0x003, "-D"), Entry("-U", 0x003, "-U"),
                          Entry("-g", 0x000, "-g"), ListEntry("opt", 0x008, {"-O1", "-O2"}),
                          Entry("other", 0x003, "-(other)", 0x02)});
}

// What the words mean to the driver, which hands them on in order: for each macro the last of its
// defining and undefining words; the include folders in order; the last optimisation; the rest.
struct driverMeaning {
    std::map<std::string, std::string> macros;
    std::vector<std::string> includes, rest;
    std::string optimisation;
    bool debug = false;
    friend bool operator==(const driverMeaning &, const driverMeaning &) = default;
};

std::ostream &operator<<(std::ostream &out, const driverMeaning &m) {
    for (const auto &[name, value] : m.macros)
        out << name << "=" << value << " ";
    for (const std::string &i : m.includes)
        out << "I:" << i << " ";
    for (const std::string &r : m.rest)
        out << "R:" << r << " ";
    return out << m.optimisation << (m.debug ? " debug" : "");
}

driverMeaning MeaningOf(const std::string &text) {
    driverMeaning m;
    std::vector<std::string> words = ShellWordTexts(text);
    for (size_t k = 0; k < words.size(); ++k) {
        std::string w = words[k];
        if ((w == "-D" || w == "-U" || w == "-I") && k + 1 < words.size())
            w += words[++k]; // the switch and its value as two words
        if (w.starts_with("-D")) {
            const size_t equals = w.find('=');
            m.macros[w.substr(2, equals == std::string::npos ? std::string::npos : equals - 2)] =
                equals == std::string::npos ? "1" : w.substr(equals + 1);
        } else if (w.starts_with("-U")) {
            m.macros.erase(w.substr(2));
        } else if (w.starts_with("-I")) {
            m.includes.push_back(w.substr(2));
        } else if (w == "-O1" || w == "-O2") {
            m.optimisation = w;
        } else if (w == "-g") {
            m.debug = true;
        } else {
            m.rest.push_back(w);
        }
    }
    return m;
}

class OrderOfMeaning : public ::testing::Test {
  protected:
    OrderOfMeaning() : set(MacroTool(), Name("qp44"), Name("CC")) { set.ReadDefaults(kit::ResDict()); }
    ValueArray ParseText(const std::string &text, Name tag = Name()) {
        return optionStringParser(set, 0).Parse(text, tag, 2100);
    }
    // The written words, one blank after each, as the writers give them.
    std::string Written(const ValueArray &values) {
        std::string text;
        for (const std::string &w : ShellWordTexts(set.OptionStringOf(values)))
            text += w + " ";
        return text;
    }
    RecordingShell shell;
    optionSet set;
};

// -UX -DX=1 reached the tool as -DX=1 -UX (X undefined): a word whose option is written before a
// word naming the same macro that came earlier stands among the other options, after it.
TEST_F(OrderOfMeaning, AMacroDefinedAndUndefinedKeepsTheOrderOfItsWords) {
    const struct {
        const char *text;
        ValueArray values;
    } cases[] = {
        {"-UX -DX=1", Row({N, N, "X", N, N, "-DX=1"}, 6)},
        {"-DX=1 -UX", Row({N, "X=1", "X"}, 6)},
        {"-UX -DX=1 -UX", Row({N, N, "X", N, N, "-DX=1 -UX"}, 6)},
        {"-DX=1 -UX -DY -DX=2 -UY", Row({N, "X=1 Y", "X Y", N, N, "-DX=2"}, 6)},
        {"-UX -g -DX=1 -DZ", Row({N, "Z", "X", "-g", N, "-DX=1"}, 6)},
        {"-U X -D X=1", Row({N, N, "X", N, N, "-DX=1"}, 6)},
        {"-UX '-DX=a b'", Row({N, N, "X", N, N, "'-DX=a b'"}, 6)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const ValueArray values = ParseText(c.text);
        EXPECT_EQ(values, c.values);
        EXPECT_EQ(MeaningOf(Written(values)), MeaningOf(c.text)) << Written(values);
    }
}

// An element's words after its project's: the project's words for a macro come first.
TEST_F(OrderOfMeaning, AnElementsWordsFollowItsProjects) {
    Name p("p"), e("p@m.c");
    set.SetValueTable(p, ParseText("-UX -DY=1"), 0, 0);
    const ValueArray element = ParseText("$(PWB_CC) -DX=1 -UY", e);
    EXPECT_EQ(element, Row({N, "Y=1", "X Y", N, N, "-DX=1"}, 6));
    EXPECT_EQ(MeaningOf(Written(element)), MeaningOf("-UX -DY=1 -DX=1 -UY"));
}

// The options window's fields: empty texts but for the other options.
TEST_F(OrderOfMeaning, TheWindowsFieldsAreHeldAsTheyReadBack) {
    ValueArray fields{"", "", "", std::nullopt, std::nullopt, "-UX -DX=1 -g"};
    const ValueArray held = set.NormalisedValues(fields);
    EXPECT_EQ(held, Row({N, N, "X", "-g", N, "-DX=1"}, 6));
    EXPECT_EQ(MeaningOf(Written(held)), MeaningOf("-UX -DX=1 -g"));
}

// Random words, typed or held in any field: what the written text means is what they meant, and a
// text read back and written again is the same text (a reopened project's save changes nothing).
TEST_F(OrderOfMeaning, WrittenTextsMeanTheTypedWordsAndReadBackTheSame) {
    std::mt19937 random(145);
    auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    auto word = [&] {
        const std::string name = std::string(1, "XYZ"[below(3)]);
        switch (below(7)) {
        case 0:
        case 1:
            return "-D" + name + (below(2) ? "=" + std::to_string(below(3)) : std::string());
        case 2:
        case 3:
            return "-U" + name;
        case 4:
            return "-I" + std::string(1, "abc"[below(3)]);
        case 5:
            return std::string(below(2) ? "-g" : below(2) ? "-O1" : "-O2");
        default:
            return "+" + name;
        }
    };
    for (int round = 0; round < 400; ++round) {
        std::string text;
        for (int k = below(7); k >= 0; --k)
            text += word() + " ";
        SCOPED_TRACE(text);
        const std::string written = Written(ParseText(text));
        EXPECT_EQ(MeaningOf(written), MeaningOf(text)) << written;
        EXPECT_EQ(Written(ParseText(written)), written);
        // the same words as the options window holds them: any of them in the other options' field
        std::string other;
        ValueArray fields = ParseText(text);
        for (const std::string &w : ShellWordTexts(text))
            if (below(2))
                other += w + " ";
        fields[5] = other;
        const std::string shown = Written(fields);
        const std::string saved = Written(set.NormalisedValues(fields));
        EXPECT_EQ(MeaningOf(saved), MeaningOf(shown)) << shown << " / " << saved;
        EXPECT_EQ(Written(ParseText(saved)), saved) << shown;
    }
}

} // namespace

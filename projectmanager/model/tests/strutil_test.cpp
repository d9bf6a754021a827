/*
 * Checks the string helpers of the model: splitting text while honouring quotes, lowering ASCII
 * letters, and expanding environment variables and macros. Most tests run a table of inputs and
 * expected results, and print the input when a row fails. The expansion tests care most about how
 * expansion ends, since values may refer to each other in a loop or form a very long chain. Those
 * that need environment variables use a fixture that removes them afterwards.
 */
#include "projectmanager/model/strutil.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace pwb;

namespace {

// Collects tokens with the same delimiters until Next returns no value. The loop tests the
// optional and not the text, so an empty token would still be collected.
std::vector<std::string> Tokens(const std::string &text, const std::string &delimiters) {
    quotedTokenizer tok(text);
    std::vector<std::string> out;
    while (auto t = tok.Next(delimiters))
        out.emplace_back(*t);
    return out;
}

TEST(QuotedTokenizer, KeepsQuotedStretchesTogether) {
    struct Case {
        const char *text, *delimiters;
        std::vector<std::string> tokens;
    } cases[] = {
        {"whole", " ", {"whole"}},
        {"  a  b ", " ", {"a", "b"}},
        {"-D\"x\" y", " ", {"-D\"x\"", "y"}},                  // two quotes: unchanged
        {"-D\"a b\" c", " ", {"-D\"a b\"", "c"}},              // one quote: joined
        {"\"a,b\",c", ",", {"\"a b\"", "c"}},                  // the delimiter after a piece becomes a blank
        {"\"a  b\" c", " ", {"\"a  b\"", "c"}},                // further delimiters stay
        {"x\"\"\"y z\" w", " ", {"x\"\"\"y z\"", "w"}},        // three quotes: joined
        {"\"never closed here", " ", {"\"never closed here"}}, // unclosed: to the end
        {"", " ", {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Tokens(c.text, c.delimiters), c.tokens) << c.text;

    // Delimiters may change between calls on one tokenizer: ";" cuts off "a", then " " splits the
    // rest, "b c". Once the text is used up, further calls keep returning no value.
    quotedTokenizer tok("a;b c");
    EXPECT_EQ(*tok.Next(";"), "a");
    EXPECT_EQ(*tok.Next(" "), "b");
    EXPECT_EQ(*tok.Next(" "), "c");
    EXPECT_FALSE(tok.Next(" "));
    EXPECT_FALSE(tok.Next(" "));
}

TEST(MakeLowerCase, OnlyAsciiLetters) {
    // The two bytes after Z are one UTF-8 letter outside ASCII and must stay as they are. '@' is
    // the character just before 'A', so it catches a range that starts one too early.
    std::string s = "AbC_Z\xc3\x84@";
    MakeLowerCase(s);
    EXPECT_EQ(s, "abc_z\xc3\x84@");
}

// Variables set here belong to the whole process. Each name is noted so that TearDown can unset
// it, even after a failed check; an earlier value is not restored.
class Environment : public ::testing::Test {
  protected:
    void Set(const char *name, const char *value) {
        setenv(name, value, 1);
        names_.push_back(name);
    }
    void TearDown() override {
        for (const std::string &n : names_)
            unsetenv(n.c_str());
    }
    std::vector<std::string> names_;
};

TEST_F(Environment, ExpandsReferencesAndStopsAtLoops) {
    Set("PM_T_X", "ex");
    Set("PM_T_Y", "$(PM_T_X)/y");
    Set("PM_T_SELF", "$(PM_T_SELF)");
    Set("PM_T_PSELF", "%PM_T_PSELF%");
    Set("PM_T_A", "$(PM_T_B)");
    Set("PM_T_B", "$(PM_T_A)");
    Set("PM_T_PA", "%PM_T_PB%");
    Set("PM_T_PB", "%PM_T_PA%");
    // The variable could come from the environment the tests were started in, and the cases below
    // need it absent.
    unsetenv("PM_T_UNSET");
    struct Case {
        const char *in, *out;
    } cases[] = {
        {"a $(PM_T_X) b $(PM_T_X)", "a ex b ex"},
        {"$(PM_T_Y)", "ex/y"},
        {"[$(PM_T_UNSET)]", "[]"},                  // an unset variable is removed
        {"%PM_T_X% and $(PM_T_X)", "ex and ex"},    // "$(" first, then percent
        {"$(PM_T_X %PM_T_X%", "$(PM_T_X %PM_T_X%"}, // unmatched "$(": percent stays too
        {"100%", "100%"},                           // a single percent
        {"%PM_T_UNSET%x", "x"},
        {"$(PM_T_SELF)", "$(PM_T_SELF)"}, // refers to itself: stays as written
        {"%PM_T_PSELF%", "%PM_T_PSELF%"},
        {"$(PM_T_A)", "$(PM_T_A)"}, // a two-variable loop
        {"%PM_T_PA%", "%PM_T_PA%"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ExpandEnvironmentMacros(c.in), c.out) << c.in;
    // Four percent signs in a row of two references pair up from the left, giving "ex" twice. This
    // function leaves the "$(" form alone.
    EXPECT_EQ(ExpandPercentVariables("%PM_T_X%%PM_T_X%"), "exex");
    EXPECT_EQ(ExpandPercentVariables("$(PM_T_X)"), "$(PM_T_X)");
}

TEST(Macros, ExpandAndDetectLoops) {
    MacroList macros = {{"A", "$(B)x"}, {"B", "y"}, {"SELF", "$(SELF)"}, {"L1", "$(L2)"}, {"L2", "$(L1)"}};
    struct Case {
        const char *in, *out;
    } cases[] = {
        {"$(A)", "yx"},
        {"1 $(A) 2 $(B)", "1 yx 2 y"},
        {"$(SELF)", "$(SELF)"}, // stops at once, unchanged
        {"$(UNKNOWN) $(B)", "$(UNKNOWN) y"},
        {"$(L1)", "$(L1)"}, // the loop ends the expansion quietly
    };
    for (const Case &c : cases)
        EXPECT_EQ(ExpandMacros(c.in, macros), c.out) << c.in;

    // SubstituteMacros works on the list it is given and changes it, so the list is built anew and
    // error reset before the second call. Unlike ExpandMacros, it reports the loop through error.
    MacroExpansionList list = MakeExpansionList(macros);
    int error = 0;
    SubstituteMacros("$(L1)", list, error);
    EXPECT_EQ(error, 121);
    list = MakeExpansionList(macros);
    error = 0;
    EXPECT_EQ(SubstituteMacros("<$(A)>", list, error), "<yx>");
    EXPECT_EQ(error, 0);
    EXPECT_EQ(list[0].value, "yx"); // expanded in place for later uses
}

TEST(Macros, DeepChainStopsWithError) {
    MacroList chain;
    // Each macro refers to the next, so M0 needs 2000 further steps to reach "end". There is no
    // loop here, yet the depth alone gives the same error as one.
    for (int i = 0; i < 2000; ++i)
        chain.push_back({"M" + std::to_string(i), "$(M" + std::to_string(i + 1) + ")"});
    chain.push_back({"M2000", "end"});
    MacroExpansionList list = MakeExpansionList(chain);
    int error = 0;
    SubstituteMacros("$(M0)", list, error);
    EXPECT_EQ(error, 121);
    // Expansion gives up part of the way, so what is left still starts with an unexpanded
    // reference.
    EXPECT_EQ(ExpandMacros("$(M0)", chain).substr(0, 2), "$(");

    // The last 101 of the 2001 entries are M1900 to M2000, a chain short enough to be expanded
    // fully.
    MacroList shortChain(chain.end() - 101, chain.end());
    EXPECT_EQ(ExpandMacros("$(M1900)", shortChain), "end");
}

TEST(Validity, EnvironmentValuesAndReferences) {
    // Percent signs have to come in pairs: two pass, one or three fail. A lone ")" or an unclosed
    // "$(" fails too, and empty text is valid.
    struct Case {
        const char *text;
        int valid;
    } cases[] = {{"word", 1},  {"%N%", 1}, {"%%", 1},  {"a%b", 0},
                 {"%a%b%", 0}, {"x)", 0},  {"$(x", 0}, {"", 1}};
    for (const Case &c : cases)
        EXPECT_EQ(IsValidEnvironmentValue(c.text), c.valid) << c.text;
    EXPECT_EQ(BeginsWithMacroReference("$(A)"), 1);
    EXPECT_EQ(BeginsWithMacroReference(" $(A)"), 0);
    EXPECT_EQ(BeginsWithMacroReference("$"), 0);
}

} // namespace

/*
 * Checks how options from an environment variable are parsed together with the command line. The
 * handlers in the table append to the shared `calls` list, so a test compares both the return
 * value and the exact order of the calls. parseenvoptions takes the variable's text before a '|',
 * then the command line, then the text after it, whereas envoptions takes the whole value as one
 * piece. The fixture resets the list, the adjustable handler results and the variable around each
 * test.
 */
#include "support/base/envoptions.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Every handler call as "<kind>:<name or value>"; the order shows which part was parsed when.
std::vector<std::string> calls;
// Results of the Unset and End handlers, changed by tests to provoke failures: 2 makes the parse
// fail, 1 lets it succeed.
int unsetResult = 1;
int endResult = 1;

int Flag(OptionText name, OptionText, OptionData) {
    calls.push_back("flag:" + *name);
    return 1;
}
int Word(OptionText name, OptionText, OptionData) {
    calls.push_back("word:" + *name);
    return 1;
}
int NoArguments(OptionText, OptionText, OptionData) {
    calls.push_back("usage");
    return 1;
}
// Returning 2 stops the parse. The name arrives with its dash ("-q"), while Flag gets it without
// ("a").
int Unknown(OptionText name, OptionText, OptionData) {
    calls.push_back("unknown:" + *name);
    return 2;
}
int Unset(OptionText name, OptionText, OptionData) {
    calls.push_back("unset:" + *name);
    return unsetResult;
}
int End(OptionText, OptionText, OptionData) {
    calls.push_back("end");
    return endResult;
}

// The rows without a name are chosen by their kind, for events such as an unknown option or the
// end of the words.
const OptionEntry table[] = {
    {"a", OptionFlag, 0, Flag, 0, nullptr},
    {"b", OptionFlag, 0, Flag, 0, nullptr},
    {"c", OptionFlag, 0, Flag, 0, nullptr},
    {"x", OptionFlag, 0, Flag, 0, nullptr},
    {nullptr, OptionUnknown, 0, Unknown, 0, nullptr},
    {nullptr, OptionNoArguments, 0, NoArguments, 0, nullptr},
    {nullptr, OptionEnvironmentNotSet, 0, Unset, 0, nullptr},
    {nullptr, OptionPlainWord, 0, Word, 0, nullptr},
    {nullptr, OptionEnd, 0, End, 0, nullptr},
};

// Has no row for an unset variable, so that case has no handler to call.
const OptionEntry bareTable[] = {
    {"a", OptionFlag, 0, Flag, 0, nullptr},
    {nullptr, OptionEnd, 0, nullptr, 0, nullptr},
};

constexpr const char *kVariable = "QP44_ENVOPTIONS_TEST";

class EnvOptions : public ::testing::Test {
  protected:
    void SetUp() override {
        calls.clear();
        unsetResult = 1;
        endResult = 1;
        unsetenv(kVariable);
    }
    void TearDown() override { unsetenv(kVariable); }
    // The words start with the first argument, without a program name. A null value leaves the
    // variable as it is, which means unset only if nothing set it earlier in the test.
    int Parse(const char *value, std::vector<const char *> words, int style = kOptionCaseSensitive) {
        if (value)
            setenv(kVariable, value, 1);
        return parseenvoptions(style, static_cast<int>(words.size()), words.data(), kVariable, table);
    }
};

TEST_F(EnvOptions, TheVariableIsSplitAroundTheCommandLine) {
    // A backslash before the bar does not prevent the split, but double quotes around it do. An
    // escaped quote opens no quoted text, so the bar after `\"q` still splits and the backslash
    // stays in the word. With style 0 there is no split, and "|-b" is a plain word parsed before
    // the command line.
    struct Case {
        const char *value;
        int style;
        std::vector<std::string> expected;
    } cases[] = {
        {"-a|-b", kOptionCaseSensitive, {"flag:a", "word:file", "flag:b", "end"}},
        {"-a\\|-b", kOptionCaseSensitive, {"flag:a", "word:file", "flag:b", "end"}},
        {"-a \"x|y\" -b", kOptionCaseSensitive, {"flag:a", "word:x|y", "flag:b", "word:file", "end"}},
        {"-a \\\"q|-b", kOptionCaseSensitive, {"flag:a", "word:\\\"q", "word:file", "flag:b", "end"}},
        {"-a -b", kOptionCaseSensitive, {"flag:a", "flag:b", "word:file", "end"}},
        {"-a |-b", 0, {"flag:a", "word:|-b", "word:file", "end"}},
        {"|-b", kOptionCaseSensitive, {"word:file", "flag:b", "end"}},
    };
    for (const Case &c : cases) {
        // SetUp runs once per test, not per case, so the list must be emptied here.
        calls.clear();
        EXPECT_EQ(Parse(c.value, {"file"}, c.style), 0) << c.value;
        EXPECT_EQ(calls, c.expected) << c.value;
    }
}

TEST_F(EnvOptions, TheUsageRunsOnlyWhenNothingHoldsAWord) {
    EXPECT_EQ(Parse(nullptr, {}), 2);
    EXPECT_EQ(calls, std::vector<std::string>{"usage"});
    calls.clear();
    // A value of blanks holds no word and counts like an unset variable. The usage handler then
    // runs alone, without the end handler, and the result is 2.
    EXPECT_EQ(Parse("   ", {}), 2);
    EXPECT_EQ(calls, std::vector<std::string>{"usage"});
    calls.clear();
    EXPECT_EQ(Parse("-a", {}), 0);
    EXPECT_EQ(calls, (std::vector<std::string>{"flag:a", "end"}));
    calls.clear();
    EXPECT_EQ(Parse("|-b", {}), 0); // words only after the bar still count
    EXPECT_EQ(calls, (std::vector<std::string>{"flag:b", "end"}));
}

TEST_F(EnvOptions, FailuresStopWhereTheyHappen) {
    // The failure in the first part keeps both the command line and the part after the bar from
    // being parsed.
    EXPECT_EQ(Parse("-q|-b", {"-a"}), 1);
    EXPECT_EQ(calls, std::vector<std::string>{"unknown:-q"});
    calls.clear();
    // The part after the bar comes last, so both earlier flags are already handled when it fails;
    // the end handler is not called.
    EXPECT_EQ(Parse("-a|-q", {"-b"}), 1);
    EXPECT_EQ(calls, (std::vector<std::string>{"flag:a", "flag:b", "unknown:-q"}));
    calls.clear();
    endResult = 2;
    EXPECT_EQ(Parse("-a", {"-b"}), 1);
    endResult = 0; // only 2 is a failure of the end handler
    EXPECT_EQ(Parse("-a", {"-b"}), 0);
}

TEST_F(EnvOptions, EnvoptionsParsesTheWholeValueOrCallsTheUnsetHandler) {
    setenv(kVariable, "-a |-b", 1);
    EXPECT_EQ(envoptions(kOptionCaseSensitive, kVariable, table), 0);
    EXPECT_EQ(calls, (std::vector<std::string>{"flag:a", "word:|-b", "end"}));
    calls.clear();
    // Set but empty differs from unset: neither the unset handler nor the end handler runs.
    setenv(kVariable, "", 1);
    EXPECT_EQ(envoptions(kOptionCaseSensitive, kVariable, table), 0);
    EXPECT_TRUE(calls.empty()); // no words: no end handler
    setenv(kVariable, "-q", 1);
    EXPECT_EQ(envoptions(kOptionCaseSensitive, kVariable, table), 1);
    endResult = 2;
    setenv(kVariable, "-a", 1);
    EXPECT_EQ(envoptions(kOptionCaseSensitive, kVariable, table), 1);

    unsetenv(kVariable);
    calls.clear();
    EXPECT_EQ(envoptions(kOptionCaseSensitive, kVariable, table), 0);
    EXPECT_EQ(calls, std::vector<std::string>{std::string("unset:") + kVariable});
    // The handler's 2 becomes the result 1 of envoptions.
    unsetResult = 2;
    EXPECT_EQ(envoptions(kOptionCaseSensitive, kVariable, table), 1);
    EXPECT_EQ(envoptions(kOptionCaseSensitive, kVariable, bareTable), 1);
    // Without a matching row envunsethandler itself gives 2, which is why envoptions returned 1
    // just above.
    EXPECT_EQ(envunsethandler(kVariable, bareTable), 2);
}

} // namespace

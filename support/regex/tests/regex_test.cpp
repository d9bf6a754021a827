#include "support/regex/regex.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct Reported {
    std::string message;
    int code;
};
std::vector<Reported> reported;

void Record(const char *message, int code) { reported.push_back({message, code}); }

// What a match gives: the matched text (or none) and the length.
struct Outcome {
    bool found;
    std::string matched;
    int length;
};

Outcome Match(const std::string &pattern, const std::string &text) {
    int length = 12345;
    const char *at = match(pattern.c_str(), text.c_str(), &length);
    if (!at)
        return {false, "", length};
    EXPECT_GE(at, text.c_str());
    EXPECT_LE(at + length, text.c_str() + text.size());
    return {true, std::string(at, static_cast<std::size_t>(length)), length};
}

// Allocation through counters, able to fail from a given call on.
std::vector<std::size_t> allocations;
int allocationsLeft = -1;
void *CountingAllocate(std::size_t size) {
    if (allocationsLeft == 0)
        return nullptr;
    if (allocationsLeft > 0)
        --allocationsLeft;
    allocations.push_back(size);
    return std::malloc(size);
}

class RegexTest : public ::testing::Test {
  protected:
    void SetUp() override {
        reported.clear();
        allocations.clear();
        allocationsLeft = -1;
        rxseterrorfunction(Record);
    }
    void TearDown() override {
        rxrelease();
        rxsetallocator(nullptr, nullptr, nullptr);
        rxseterrorfunction(nullptr);
    }
};

std::string Nested(int groups) {
    return std::string(static_cast<std::size_t>(groups), '(') + "a" +
           std::string(static_cast<std::size_t>(groups), ')');
}

std::string Repeat(const std::string &piece, int times) {
    std::string result;
    for (int i = 0; i < times; ++i)
        result += piece;
    return result;
}

} // namespace

TEST_F(RegexTest, MatchesTheFirstPartOfTheText) {
    struct Case {
        std::string text, pattern;
        bool found;
        std::string matched;
    } cases[] = {
        {"hello world", "wor", true, "wor"},
        {"abc", "x", false, ""},
        // Anchors: the start of the text or after a newline; the end, "\n" or "\r\n".
        {"abc", "^b", false, ""},
        {"a\nb", "^b", true, "b"},
        {"ab", "^a", true, "a"},
        {"ab\ncd", "b$", true, "b\n"},
        {"ab\r\ncd", "b$", true, "b\r\n"},
        {"ab", "b$", true, "b"},
        {"ab\rc", "b$", false, ""},
        {"a^b$c", "a^b$c", true, "a^b$c"}, // not first, not last: literal
        // Fewer repetitions are preferred; the leftmost match wins.
        {"ab12", "[0-9]+", true, "1"},
        {"ab12", "[0-9]+$", true, "12"},
        {"aaa", "a*", true, ""},
        {"aab", "a*b", true, "aab"},
        {"ab", "a?", true, ""},
        {"ab", "a?b", true, "ab"},
        {"xababy", "(ab)+y", true, "ababy"},
        {"xabab", "(ab)*", true, ""},
        {"bab", "a|b", true, "b"},
        {"xcat", "dog|cat", true, "cat"},
        // Of two literal alternatives the later one is tried first.
        {"ab", "(a|ab)", true, "ab"},
        {"ab", "(ab|a)", true, "a"},
        // A quantifier applies to the last character only; at the very start it is literal.
        {"abbb", "ab+", true, "ab"},
        {"ababx", "ab+x", true, "abx"},
        {"*a", "*a", true, "*a"},
        {"x+y", "+y", true, "+y"},
        // Any character but newline; classes, ranges in either order, negation, ']' first.
        {"a\nbaxb", "a.b", true, "axb"},
        {"abc1", "[^a-c]", true, "1"},
        {"m", "[z-a]", true, "m"},
        {"x]y", "[]]", true, "]"},
        {"a-b", "[b-]", true, "-"},
        {"a^b", "[x^]", true, "^"},
        {"abc", "[^]abc]", false, ""},
        {"a|b", "[|]", true, "|"},
        // Escapes make characters literal or name control characters.
        {"a.b", "a\\.b", true, "a.b"},
        {"axb", "a\\.b", false, ""},
        {"a*b", "a\\*b", true, "a*b"},
        {"tab\there", "\\t", true, "\t"},
        {"x\ny", "x\\ny", true, "x\ny"},
        {"a(b)", "\\(b\\)", true, "(b)"},
        {"a\tb", "a\tb", true, "a\tb"}, // a tab may stand in a pattern
        // The empty text never matches; the empty pattern matches at the start.
        {"", "a*", false, ""},
        {"", "", false, ""},
        {"abc", "", true, ""},
        // The search ends at the last character: "$" alone finds no place in a text without newline.
        {"abc", "$", false, ""},
        // Nine nested groups are allowed.
        {"xa", Nested(9), true, "a"},
        // A loop that can go round without consuming anything neither fills the backtrack stack
        // nor goes round for ever.
        {"x", "(a?)+b", false, ""},
        {"aab", "(a?)+b", true, "aab"},
        {"aab", "(a*)*b", true, "aab"},
        {"ac", "(a|b?)+c", true, "ac"},
    };
    for (const Case &c : cases) {
        Outcome outcome = Match(c.pattern, c.text);
        EXPECT_EQ(outcome.found, c.found) << c.pattern << " in " << c.text;
        EXPECT_EQ(outcome.matched, c.matched) << c.pattern << " in " << c.text;
        if (!c.found) {
            EXPECT_EQ(outcome.length, 0) << c.pattern << " in " << c.text;
        }
    }
    EXPECT_TRUE(reported.empty());
}

TEST_F(RegexTest, EachFailureIsReportedWithItsTextAndLengthMinusOne) {
    struct Case {
        std::string pattern;
        int code;
        std::string message;
    } cases[] = {
        {"(a", 3, "MAKEFSM: extra '(' in regexp"},
        {"a)", 2, "MAKEFSM: close brace with no matching open brace"},
        {"(*a)", 5, "MAKEFSM: operator used without operand (*)"},
        {"a|+b", 5, "MAKEFSM: operator used without operand (+)"},
        {"^?", 5, "MAKEFSM: operator used without operand (?)"},
        {"a**", 5, "MAKEFSM: operator used without operand (*)"},
        {"a$", 0, ""},
        {"(a|b|c|d|e|f|g)", 4, "MAKEFSM: internal error - MAXLINKS exceeded"},
        {Nested(10), 6, "MAKEFSM: maximum nesting level exceeded"},
        {"a\x01", 8, "RXPP: unprintable character in regular expression"},
        {"a\x7f", 8, "RXPP: unprintable character in regular expression"},
        {"\xc3\xa4", 8, "RXPP: unprintable character in regular expression"},
        {"a\n", 8, "RXPP: unprintable character in regular expression"},
    };
    for (const Case &c : cases) {
        reported.clear();
        Outcome outcome = Match(c.pattern, "xa");
        if (c.code == 0) {
            EXPECT_TRUE(reported.empty()) << c.pattern;
            continue;
        }
        EXPECT_FALSE(outcome.found) << c.pattern;
        EXPECT_EQ(outcome.length, -1) << c.pattern;
        ASSERT_EQ(reported.size(), 1u) << c.pattern;
        EXPECT_EQ(reported[0].code, c.code) << c.pattern;
        EXPECT_EQ(reported[0].message, c.message) << c.pattern;
    }
}

TEST_F(RegexTest, TheBacktrackStackHoldsSeventyFourPendingTransitions) {
    // Each "a?" state leaves its one-character transition pending while its empty transition is
    // followed: 73 of them and the final "b" need 74 places, one more "a?" needs a 75th.
    Outcome fits = Match(Repeat("a?", 73) + "b", "b");
    EXPECT_TRUE(fits.found);
    EXPECT_EQ(fits.matched, "b");
    EXPECT_TRUE(reported.empty());

    Outcome overflows = Match(Repeat("a?", 74) + "b", "b");
    EXPECT_FALSE(overflows.found);
    EXPECT_EQ(overflows.length, -1);
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0].code, 7);
    EXPECT_EQ(reported[0].message, "RUNFSM: number of backtrack positions exceeded STACKSIZE");
}

TEST_F(RegexTest, AFailureLeavesNothingBehindEvenWhenTheErrorFunctionThrows) {
    Match("(a", "abc");
    EXPECT_EQ(Match("b", "abc").matched, "b");

    rxseterrorfunction([](const char *message, int) { throw std::runtime_error(message); });
    int length = 0;
    EXPECT_THROW(match("a)", "abc", &length), std::runtime_error);
    EXPECT_EQ(length, -1);
    EXPECT_THROW(match(Repeat("a?", 80).c_str(), "abc", &length), std::runtime_error);
    Outcome after = Match("b", "abc");
    EXPECT_TRUE(after.found);
    EXPECT_EQ(after.matched, "b");
    // The arena was given back: it can be started again.
    EXPECT_EQ(rxreserve(), 1);
    rxrelease();
}

TEST_F(RegexTest, TheDefaultErrorFunctionPrintsTheMessageAndCode) {
    rxseterrorfunction(nullptr);
    testing::internal::CaptureStdout();
    int length = 0;
    EXPECT_EQ(match("(a", "abc", &length), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "MAKEFSM: extra '(' in regexp. (Error Code 3)\n");
}

TEST_F(RegexTest, TheArenaGrowsInStepsWithoutMovingWhatItHandedOut) {
    rxsetallocator(CountingAllocate, nullptr, nullptr);
    ASSERT_EQ(rxreserve(), 1);
    ASSERT_EQ(allocations, std::vector<std::size_t>{1500});

    std::vector<unsigned char *> pieces;
    for (int i = 0; i < 200; ++i) {
        auto *piece = static_cast<unsigned char *>(rxalloc(static_cast<std::size_t>(1 + i % 37)));
        ASSERT_NE(piece, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(piece) % 8, 0u);
        std::memset(piece, i, static_cast<std::size_t>(1 + i % 37));
        pieces.push_back(piece);
    }
    auto *large = rxalloc(4000); // beyond one step: a block of three steps
    ASSERT_NE(large, nullptr);
    std::memset(large, 0xEE, 4000);
    for (std::size_t size : allocations)
        EXPECT_EQ(size % 1500, 0u) << size;
    EXPECT_EQ(allocations.back(), 4500u);
    for (int i = 0; i < 200; ++i)
        for (int k = 0; k < 1 + i % 37; ++k)
            ASSERT_EQ(pieces[static_cast<std::size_t>(i)][k], static_cast<unsigned char>(i));
    EXPECT_TRUE(reported.empty());

    // A second reservation is a misuse; so is allocating after the release.
    EXPECT_EQ(rxreserve(), 0);
    rxrelease();
    EXPECT_EQ(rxalloc(8), nullptr);
    ASSERT_EQ(reported.size(), 2u);
    EXPECT_EQ(reported[0].code, 9);
    EXPECT_EQ(reported[0].message, "RXALLOC: previously allocated memory not yet rxrelease()d");
    EXPECT_EQ(reported[1].code, 1);
    EXPECT_EQ(reported[1].message, "RXALLOC: rxreserve() failed/uncalled before call to rxalloc()");
}

TEST_F(RegexTest, RunningOutOfMemoryIsReportedAndReleasesTheArena) {
    rxsetallocator(CountingAllocate, nullptr, nullptr);
    // The first block, then none: growing fails, which gives the arena back.
    ASSERT_EQ(rxreserve(), 1);
    allocationsLeft = 0;
    EXPECT_EQ(rxalloc(2000), nullptr);
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0].code, 1);
    EXPECT_EQ(reported[0].message, "RXALLOC: allocation failed");
    allocationsLeft = -1;
    EXPECT_EQ(rxreserve(), 1);
    rxrelease();

    // In a match: no memory at each of its first steps.
    for (int granted : {0, 1, 2}) {
        reported.clear();
        allocationsLeft = granted;
        Outcome outcome = Match(Repeat("(ab|cd)", 30), "abab");
        EXPECT_EQ(outcome.length, -1) << granted;
        ASSERT_EQ(reported.size(), 1u) << granted;
        EXPECT_EQ(reported[0].code, 1);
        EXPECT_EQ(reported[0].message, "RXALLOC: allocation failed");
    }
    allocationsLeft = -1;
    EXPECT_EQ(Match("b", "abc").matched, "b");
}

TEST_F(RegexTest, AnArenaLeftReservedMakesTheNextMatchFail) {
    ASSERT_EQ(rxreserve(), 1);
    Outcome outcome = Match("b", "abc");
    EXPECT_EQ(outcome.length, -1);
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0].code, 9);
    rxrelease();
    EXPECT_EQ(Match("b", "abc").matched, "b");
}

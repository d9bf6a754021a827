/*
 * Checks the C string helpers, mostly through tables of input and expected text. They fall into
 * three groups with different ownership: some edit or split a caller's writable buffer, some only
 * read or point into their argument, and some return a new allocation that the caller must free.
 * The tables run the first group on a std::string copy and pass results of the last through Take.
 * Many cases sit at the edges, such as null, absent or empty text and counts out of range.
 */
#include "support/base/stringops.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {
// Runs an allocating operation and hands back its text, freeing the allocation.
std::string Take(char *text) {
    // The text must not be null, as std::string cannot be built from a null pointer. It is copied
    // before the allocation is released.
    std::string result = text;
    std::free(text);
    return result;
}
} // namespace

TEST(StringsTest, Equality) {
    EXPECT_EQ(StringsEqual("ab", "ab"), 1);
    EXPECT_EQ(StringsEqual(nullptr, nullptr), 1);
    EXPECT_EQ(StringsEqual("ab", "abc"), 0);
    EXPECT_EQ(StringsEqual("", nullptr), 0);
    EXPECT_EQ(StringsEqual(nullptr, ""), 0);
}

// Only the blank character counts here; tabs stay. " a b\tc " therefore becomes "ab\tc".
TEST(StringsTest, InPlaceBlankRemoval) {
    struct Case {
        void (*operation)(char *);
        const char *text;
        const char *expected;
    } cases[] = {
        {TrimLeadingBlanks, "  a b ", "a b "}, {TrimLeadingBlanks, "\ta", "\ta"},
        {TrimLeadingBlanks, "   ", ""},        {TrimTrailingBlanks, " a b  ", " a b"},
        {TrimTrailingBlanks, "a\t", "a\t"},    {TrimTrailingBlanks, "  ", ""},
        {RemoveBlanks, " a b\tc ", "ab\tc"},   {RemoveBlanks, "", ""},
    };
    for (const Case &c : cases) {
        std::string buffer = c.text;
        c.operation(buffer.data());
        // The operation shortens the text without changing buffer.size(), so the comparison goes
        // by the terminator and not by the std::string's length.
        EXPECT_STREQ(buffer.c_str(), c.expected) << '"' << c.text << '"';
    }
}

TEST(StringsTest, FirstWordWorksInAZeroedBufferOfTheGivenSize) {
    char buffer[16];
    // Filling with 'x' makes the zeroing visible: the last byte, well past the word, can only be
    // '\0' if FirstWord cleared it.
    std::memset(buffer, 'x', sizeof buffer);
    char *word = FirstWord("   alpha\tbeta", 16, buffer);
    ASSERT_NE(word, nullptr);
    EXPECT_STREQ(word, "alpha");
    EXPECT_EQ(buffer[15], '\0');

    // At most size - 1 characters of the text are looked at.
    EXPECT_STREQ(FirstWord("abcdefgh", 4, buffer), "abc");
    EXPECT_STREQ(FirstWord(" \tx y", 16, buffer), "x");

    std::memset(buffer, 'x', sizeof buffer);
    // A size of 1 has room for the terminator only, so no character is examined and there is no
    // word, yet the buffer is still cleared.
    EXPECT_EQ(FirstWord("abc", 1, buffer), nullptr);
    EXPECT_EQ(buffer[0], '\0');
    EXPECT_EQ(FirstWord("   ", 16, buffer), nullptr);
    EXPECT_EQ(FirstWord("", 16, buffer), nullptr);
}

// strtok keeps its position in hidden shared state. If FirstWord used it, the last call here would
// continue in the inner text instead of returning "two".
TEST(StringsTest, FirstWordDoesNotDisturbATokenizationInProgress) {
    char text[] = "one two three";
    char *outer = std::strtok(text, " ");
    char buffer[8];
    EXPECT_STREQ(FirstWord("inner words", sizeof buffer, buffer), "inner");
    EXPECT_STREQ(outer, "one");
    EXPECT_STREQ(std::strtok(nullptr, " "), "two");
}

// The limit includes the closing null pointer, so a max of 3 yields two words and a max of 1
// yields none.
TEST(StringsTest, SplitWordsAtRunsOfBlanksUpToTheRoom) {
    struct Case {
        const char *text;
        int max;
        std::vector<std::string> words;
    } cases[] = {
        {"  a  bc d ", 10, {"a", "bc", "d"}},
        {"a\tb c", 10, {"a\tb", "c"}}, // only the blank separates
        {"a b c d", 3, {"a", "b"}},
        {"a b", 1, {}},
        {"   ", 4, {}},
    };
    for (const Case &c : cases) {
        std::string text = c.text;
        char *words[12];
        // Starts every slot non-null, so a null found at words[count] must have been written by
        // SplitWords.
        std::fill(std::begin(words), std::end(words), reinterpret_cast<char *>(1));
        int count = -1;
        SplitWords(text.data(), &count, c.max, words);
        // Has to be an assertion that stops the test, because count indexes both arrays below.
        ASSERT_EQ(count, static_cast<int>(c.words.size())) << c.text;
        for (int i = 0; i < count; ++i)
            EXPECT_STREQ(words[i], c.words[static_cast<std::size_t>(i)].c_str());
        EXPECT_EQ(words[count], nullptr);
    }
}

TEST(StringsTest, BaseNameAfterEitherSeparator) {
    struct Case {
        const char *path;
        const char *expected;
    } cases[] = {
        {"dir/sub\\file", "file"},
        {"dir\\sub/file", "file"},
        {"file", "file"},
        {"/abs/x.c", "x.c"},
        {"dir/", ""},
    };
    for (const Case &c : cases)
        EXPECT_STREQ(BaseName(c.path), c.expected) << c.path;
    const char *path = "a/b";
    // The result points into the argument itself, so it must not be freed and lasts only as long
    // as the path.
    EXPECT_EQ(BaseName(path), path + 2);
}

// The lambdas give functions with different parameters one callable shape. Searches use the first
// match, so "key=value=x" splits into "key" and "value=x". An overlay shows the second text
// through blanks in the first, so "a c" over "xyz" gives "ayc", and it ends with the shorter text.
// Case changes leave bytes such as \xc4 alone, and StringLeft and StringRight limit a count beyond
// the length to the whole text.
TEST(StringsTest, AllocatingOperations) {
    struct Case {
        const char *name;
        std::function<char *()> run;
        const char *expected;
    } cases[] = {
        {"concat", [] { return StringConcat("ab", "cd"); }, "abcd"},
        {"concat none", [] { return StringConcat(nullptr, "cd"); }, "cd"},
        {"remove first", [] { return StringRemoveFirst("abcabc", "bc"); }, "aabc"},
        {"remove absent", [] { return StringRemoveFirst("abc", "x"); }, "abc"},
        {"remove empty", [] { return StringRemoveFirst("abc", ""); }, "abc"},
        {"before", [] { return StringBefore("key=value=x", "="); }, "key"},
        {"before absent", [] { return StringBefore("abc", "x"); }, "abc"},
        {"before at start", [] { return StringBefore("abc", "ab"); }, ""},
        {"after", [] { return StringAfter("key=value=x", "="); }, "value=x"},
        {"after empty", [] { return StringAfter("abc", ""); }, "abc"},
        {"lower", [] { return StringLower("MiXeD 12\xc4"); }, "mixed 12\xc4"},
        {"swap case", [] { return StringSwapCase("MiXeD 12\xe4"); }, "mIxEd 12\xe4"},
        {"overlay", [] { return StringOverlay("a c", "xyz"); }, "ayc"},
        {"overlay shorter b", [] { return StringOverlay("a c d", "xyz"); }, "ayc"},
        {"mask", [] { return StringMask("abc", " x "); }, "b "},
        {"mask shorter b", [] { return StringMask("abcdef", "xx"); }, "ab"},
        {"left", [] { return StringLeft("abc", 2); }, "ab"},
        {"left zero", [] { return StringLeft("abc", 0); }, ""},
        {"left negative", [] { return StringLeft("abc", -4); }, ""},
        {"left long", [] { return StringLeft("abc", 9); }, "abc"},
        {"right", [] { return StringRight("abc", 2); }, "bc"},
        {"right long", [] { return StringRight("abc", 5); }, "abc"},
        {"right zero", [] { return StringRight("abc", 0); }, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Take(c.run()), c.expected) << c.name;
}

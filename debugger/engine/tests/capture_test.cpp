/*
 * Feeds text to CaptureText in pieces and checks that lines are split at newlines and not at the
 * borders between pieces.
 */
#include "debugger/engine/output.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The last field is the length of a final line still without its newline: "ab" then "c\nd" gives
// "abc" and "d" with 1 unfinished character, while text ending in a newline gives 0.
struct CaptureCase {
    std::vector<std::string> pieces;
    std::vector<std::string> lines;
    std::size_t unfinished;
};

TEST(CaptureText, PiecesBecomeLines) {
    const CaptureCase cases[] = {
        {{"a\n", "b", "c\n"}, {"a", "bc"}, 0},
        {{"ab", "c\nd"}, {"abc", "d"}, 1},
        {{"one\ntwo\nthree"}, {"one", "two", "three"}, 5},
        {{"x", "y", "z"}, {"xyz"}, 3},
        {{"\n\n"}, {"", ""}, 0},
        {{"a", "\n", "\n"}, {"a", ""}, 0},
        {{"", "a\n", ""}, {"a"}, 0},
    };
    for (const CaptureCase &c : cases) {
        CommandOutput output;
        for (const std::string &piece : c.pieces)
            CaptureText(output, piece);
        EXPECT_EQ(output.lines, c.lines) << testing::PrintToString(c.pieces);
        EXPECT_EQ(output.unfinishedLength, c.unfinished) << testing::PrintToString(c.pieces);
        EXPECT_EQ(output.LineCount(), static_cast<int>(c.lines.size()));
    }
}

} // namespace

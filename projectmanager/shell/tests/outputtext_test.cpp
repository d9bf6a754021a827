/*
 * Appends text to an output text and checks which tail of it each kind of show hands to a view
 * that records what it gets. Refresh, RefreshUnlessRecent and CatchUp pass on text alone, while
 * Invalidate also redraws the window and counts lines instead of bytes. The buffer beneath is
 * tested by itself for its doubling and for the restart that drops older text. Marks must give
 * sensible text after such a restart or a clear, and a last test appends from a second thread
 * during refreshes.
 */
#include "projectmanager/shell/outputtext.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace pwb {
namespace {

// Numbered lines "line 1\n" ... up to n, the last without its line feed when asked.
std::string Lines(int first, int last, bool lastLineFeed = true) {
    std::string text;
    for (int i = first; i <= last; ++i)
        text += "line " + std::to_string(i) + (i < last || lastLineFeed ? "\n" : "");
    return text;
}

// Shows and redraws are counted apart, so a test can tell a mere change of text from a redraw of
// the window.
struct RecordingView : outputTextView {
    void ShowText(std::string_view text) override {
        // The view of the text is copied, as it need not outlive the call.
        shown.assign(text);
        ++shows;
    }
    void RedrawWindow() override { ++redraws; }
    std::string shown;
    int redraws = 0;
    int shows = 0;
};

TEST(OutputText, WhatThePaneShows) {
    // 8,191 bytes and a line feed make exactly 8,192, with the only line feed at the very end.
    const std::string tail8192 = std::string(8191, 'x') + "\n";
    // A carriage return or line feed directly before a line feed becomes a blank, and a lone
    // carriage return becomes a line feed, so the length stays the same. Each append is converted
    // by itself: "a\r" followed by "\nb" gives two line feeds. Over 8,192 bytes the tail starts
    // behind a line feed. 8 + 8,180 + 5 bytes are 8,193, so the first 8 go; if the only line feed
    // is the last byte, nothing is left. Without one, the last 8,192 bytes stay.
    const struct Case {
        const char *what;
        std::vector<std::string> appends;
        // The line limit counts line feeds: 401 lines whose last has none hold 400 line feeds and
        // are shown whole, while with the final one the first line goes.
        bool invalidate; // else refresh
        std::string shown;
    } cases[] = {
        {"carriage return and line feed ends", {"a\r\nb\r\n"}, false, "a \nb \n"},
        {"an empty line between two lines", {"a\r\n\r\nb\r\n"}, false, "a \n \nb \n"},
        {"two line feeds in a row", {"a\n\nb"}, false, "a \nb"},
        {"a carriage return and its line feed in two pieces", {"a\r", "\nb"}, false, "a\n\nb"},
        {"a lone carriage return", {"50%\r100%\n"}, false, "50%\n100%\n"},
        {"exactly 8,192 bytes", {tail8192}, false, tail8192},
        {"8,193 bytes: from the first line feed behind the first byte", {"z" + tail8192}, false, ""},
        {"8,193 bytes of lines", {"0123456\n" + std::string(8180, 'y') + "\nend\n"}, false,
         std::string(8180, 'y') + "\nend\n"},
        {"8,193 bytes without a line feed", {std::string(8193, 'q')}, false, std::string(8192, 'q')},
        {"401 lines", {Lines(1, 401)}, true, Lines(2, 401)},
        {"401 lines, the last without its line feed", {Lines(1, 401, false)}, true, Lines(1, 401, false)},
        {"400 lines", {Lines(1, 400)}, true, Lines(1, 400)},
    };
    for (const Case &c : cases) {
        RecordingView view;
        outputText item(&view);
        item.Clear();
        for (const std::string &piece : c.appends)
            item.Append(piece);
        EXPECT_EQ(view.shown, "") << c.what; // nothing shows before a refresh
        if (c.invalidate)
            item.Invalidate();
        else
            item.Refresh();
        EXPECT_EQ(item.ShownText(), c.shown) << c.what;
        EXPECT_EQ(view.shown, c.shown) << c.what;
        // Refresh must leave the redraw to others; Invalidate asks for exactly one.
        EXPECT_EQ(view.redraws, c.invalidate ? 1 : 0) << c.what;
    }
}

// The paced refresh shows the tail only when the last show (of any kind) is old enough, and
// CatchUp only when text came after it.
TEST(OutputText, PacedRefreshesAndCatchingUp) {
    using namespace std::chrono_literals;
    const struct Case {
        const char *what;
        void (*before)(outputText &); // what happens after "old\n" was shown and "new\n" appended
        std::chrono::hours interval;
        bool catchUp; // else a paced refresh
        std::string shown;
        bool due; // the paced refresh was held back
        int shows;
    } cases[] = {
        {"a show long enough ago", nullptr, 0h, false, "old\nnew\n", false, 1},
        {"a show within the interval", nullptr, 1h, false, "old\n", true, 0},
        {"an invalidation is a show", [](outputText &o) { o.Invalidate(); }, 1h, false, "old\nnew\n", true, 0},
        {"catching up with text behind", nullptr, 1h, true, "old\nnew\n", false, 1},
        {"catching up with nothing behind", [](outputText &o) { o.Refresh(); }, 1h, true, "old\nnew\n", false, 0},
        {"a clear leaves nothing behind", [](outputText &o) { o.Clear(); }, 1h, true, "", false, 0},
    };
    for (const Case &c : cases) {
        RecordingView view;
        outputText item(&view);
        item.Append("old\n");
        // This show starts the interval, so with one hour the paced refresh is held back and with
        // zero hours any age is enough.
        item.Refresh();
        item.Append("new\n");
        if (c.before)
            c.before(item);
        // The counts are taken after the preparing step, so the differences below cover only the
        // one call under test.
        int redraws = view.redraws, shows = view.shows;
        // Stays empty for CatchUp, which returns no time, and for a paced refresh that did show.
        std::optional<std::chrono::steady_clock::time_point> due;
        if (c.catchUp)
            item.CatchUp();
        else
            due = item.RefreshUnlessRecent(c.interval);
        EXPECT_EQ(item.ShownText(), c.shown) << c.what;
        EXPECT_EQ(view.shown, c.shown) << c.what;
        EXPECT_EQ(due.has_value(), c.due) << c.what;
        if (due) {
            // The time returned lies about one hour after the last show. Asking for more than 30
            // minutes leaves a slow run plenty of room.
            EXPECT_GT(*due, std::chrono::steady_clock::now() + 30min) << c.what;
        }
        EXPECT_EQ(view.shows - shows, c.shows) << c.what;
        EXPECT_EQ(view.redraws, redraws) << c.what; // neither redraws the window itself
    }
}

TEST(OutputText, InvalidateShowsAtMostFourThousandLines) {
    outputText item;
    item.linesToShow = 5000;
    item.Append(Lines(1, 4001));
    item.Invalidate();
    EXPECT_EQ(item.ShownText(), Lines(2, 4001));
    item.linesToShow = 3;
    item.Invalidate();
    EXPECT_EQ(item.ShownText(), Lines(3999, 4001));
}

TEST(OutputText, TheBufferGrowsByDoublingAndThenStartsAgain) {
    const struct Case {
        const char *what;
        std::vector<std::size_t> appends; // sizes of texts of 'a', the last of 'b'
        // Capacities are 7,680 doubled as often as needed: 100,000 bytes pass 61,440 and land at
        // 122,880, and nine doublings give the limit of 3,932,160. Past that the old text is
        // dropped: 1,900,000 + 2,100,000 is 4,000,000, so only the second text stays. The capacity
        // does not fall back at a restart.
        std::size_t capacity, length;
        bool dropped; // only the last text is left
    } cases[] = {
        {"7,680 bytes fit", {7680}, 7680, 7680, false},
        {"7,681 bytes grow it once", {7681}, 15360, 7681, false},
        {"growth in several doublings at once", {100000}, 122880, 100000, false},
        {"the largest buffer", {3932160}, 3932160, 3932160, false},
        {"one byte more restarts it", {3932160, 1}, 3932160, 1, true},
        {"a text that does not fit after the last doubling", {1900000, 2100000}, 3932160, 2100000, true},
        {"a text longer than the largest buffer keeps its end", {10, 5000000}, 3932160, 3932160, true},
    };
    for (const Case &c : cases) {
        outputTextBuffer buffer;
        uint64_t generation = buffer.Generation();
        std::string last;
        for (std::size_t i = 0; i < c.appends.size(); ++i) {
            last = std::string(c.appends[i], i + 1 == c.appends.size() ? 'b' : 'a');
            // A text of one byte keeps its 'b', as its only byte is both start and end.
            if (i + 1 == c.appends.size() && c.appends[i] > 1)
                last.back() = 'e'; // so that the kept end can be told
            buffer.Append(last);
        }
        EXPECT_EQ(buffer.Capacity(), c.capacity) << c.what;
        EXPECT_EQ(buffer.Text().size(), c.length) << c.what;
        // The generation changes exactly when earlier text was dropped; growing alone must keep
        // it, since the positions in the text still hold.
        EXPECT_EQ(buffer.Generation() != generation, c.dropped) << c.what;
        EXPECT_EQ(buffer.Text().back(), last.back()) << c.what;
        // A zero byte follows the text and is not part of the capacity: it must be there even when
        // 7,680 bytes fill a buffer of 7,680.
        EXPECT_EQ(buffer.Text().data()[buffer.Text().size()], '\0') << c.what;
    }
}

TEST(OutputText, ARestartShowsOnlyTheNewTextAndAClearStartsSmall) {
    outputText item;
    item.Clear();
    // This fills the largest buffer to its last byte, so the next append, however short, drops it
    // all.
    item.Append(std::string(3932160, 'a'));
    item.Append("new\n");
    item.Refresh();
    EXPECT_EQ(item.ShownText(), "new\n");
    item.Clear();
    // Unlike a restart, a clear gives up the grown buffer and goes back to the first size.
    EXPECT_EQ(item.BufferCapacity(), outputTextBuffer::kInitialCapacity);
    EXPECT_EQ(item.TextLength(), 0u);
    EXPECT_EQ(item.ShownText(), "");
}

TEST(OutputText, TextSinceAMarkSurvivesARestartAndAClear) {
    outputText item;
    item.Clear();
    item.Append("echo\n");
    outputText::Mark mark = item.End();
    item.Append("own output\n");
    EXPECT_EQ(item.TextSince(mark), "own output\n");
    // The buffer already holds 16 bytes, so this text does not fit beside them and replaces them.
    // It fills the buffer, and "tail\n" therefore restarts it once more. For a mark from before a
    // restart, TextSince gives all the text there is.
    item.Append(std::string(3932160, 'a')); // restarts: the mark no longer holds
    item.Append("tail\n");
    EXPECT_EQ(item.TextSince(mark), "tail\n");
    mark = item.End();
    // The mark stood at 5 bytes and the new text has only 2; the clear has to void the mark, or it
    // would point past the end.
    item.Clear();
    item.Append("x\n");
    EXPECT_EQ(item.TextSince(mark), "x\n");
}

TEST(OutputText, AppendsFromAThreadWhileTheMainThreadRefreshes) {
    outputText item;
    item.Clear();
    std::atomic<bool> done = false;
    std::thread writer([&] {
        // The pieces come to 228,890 bytes, enough to grow the buffer several times under the
        // reader but too few to restart it.
        for (int i = 0; i < 20000; ++i)
            item.Append("piece " + std::to_string(i) + "\n");
        done = true;
    });
    while (!done) {
        item.Refresh();
        std::string shown = item.ShownText();
        // Whatever moment the refresh catches, it may show no more than its tail.
        ASSERT_LE(shown.size(), outputText::kRefreshTail);
    }
    // After the join all the pieces are in, so the final show must end with the last one.
    writer.join();
    item.Invalidate();
    EXPECT_TRUE(item.ShownText().ends_with("piece 19999\n"));
}

} // namespace
} // namespace pwb

/*
 * Drives a Terminal without a keyboard or reader thread: tests hand it batches of keys, callbacks
 * record what is delivered, and echo, prompts and output all land in one string, so the exact
 * screen traffic can be compared. A typical test arms a request, calls IsReady to draw the prompt,
 * feeds keys through HandleEvent and then checks the recorded calls and the string. The redirected
 * tests use the base class over an in-memory stream instead, where a request completes at once and
 * the following HandleEvent delivers it.
 */
#include "debugger/console/terminal.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <limits>
#include <string>
#include <vector>

namespace {

// A terminal on an interactive input whose keys come from the test instead of a reader thread.
class KeyboardTerminal : public Terminal {
  public:
    // Both sinks append to the same string and each error write is marked with "<err>", so a test
    // sees the order of writes across the two streams as well as their text.
    explicit KeyboardTerminal(std::string *out)
        : Terminal(nullptr, [out](std::string_view text) { out->append(text); },
                   [out](std::string_view text) { out->append("<err>").append(text); }) {
        SetInteractive(1, 1);
    }
    // Delivers keys as one batch from the reader; an empty batch is the end of input.
    void Type(std::string keys) {
        // The batch must be queued before HandleEvent runs, because TakeKeys takes the front of
        // the deque without checking that there is one.
        batches.push_back(std::move(keys));
        HandleEvent(kNoWaitHandle);
    }
    std::deque<std::string> batches;

  protected:
    // An empty batch turns into -1, the end-of-input result, so this reader can never report a
    // batch of zero keys.
    int TakeKeys(std::string &keys) override {
        keys = batches.front();
        batches.pop_front();
        return keys.empty() ? -1 : static_cast<int>(keys.size());
    }
};

struct Delivered {
    std::vector<std::pair<std::string, int>> calls;
    TerminalCallback Callback() {
        // The callback holds a pointer to this object, so a Delivered must stay in place for as
        // long as a request made with its callback can complete.
        return [this](const std::string &text, int length) { calls.emplace_back(text, length); };
    }
};

class TerminalTest : public testing::Test {
  protected:
    // Declared before the terminal, whose sinks keep its address: members are built in this order
    // and destroyed in reverse, so the string outlives the terminal.
    std::string out;
    KeyboardTerminal terminal{&out};
    Delivered delivered;
};

TEST_F(TerminalTest, LineRequestServedFromKeys) {
    terminal.SetPrompt(">");
    EXPECT_EQ(terminal.RequestLine(256, delivered.Callback()), 0);
    // Arming the request draws nothing; this pass shows the prompt, and it returns 0 because no
    // completion is waiting.
    EXPECT_EQ(terminal.IsReady(), 0);
    EXPECT_EQ(out, ">");
    terminal.Type("ls");
    terminal.Type("\r");
    ASSERT_EQ(delivered.calls.size(), 1u);
    // The length counts one more than the text: "ls" has 2 characters and is reported as 3.
    EXPECT_EQ(delivered.calls[0], std::make_pair(std::string("ls"), 3));
    EXPECT_EQ(out, ">ls\n");
    EXPECT_EQ(terminal.RequestDepth(), 0);
}

TEST_F(TerminalTest, OutputErasesPromptAndTypedTextWhichAreRedrawn) {
    terminal.SetPrompt(">");
    terminal.RequestLine(256, delivered.Callback());
    terminal.IsReady();
    terminal.Type("ab");
    out.clear();
    terminal.Write("event\n");
    // Three erase groups come before the output: two for "a" and "b", one for the one-column
    // prompt.
    EXPECT_EQ(out, "\b \b\b \b\b \bevent\n");
    out.clear();
    terminal.IsReady();
    EXPECT_EQ(out, ">ab");
    terminal.Write("err\n", 1);
    // The typed text is erased through the normal sink, but the prompt and the message go through
    // the error sink, which gives two "<err>" marks after the two plain erase groups.
    EXPECT_EQ(out, ">ab\b \b\b \b<err>\b \b<err>err\n");
}

TEST_F(TerminalTest, OutputWithoutALineEndLeavesThePromptALineOfItsOwn) {
    terminal.SetPrompt("> ");
    terminal.RequestLine(256, delivered.Callback());
    terminal.IsReady();
    terminal.Type("ab");
    out.clear();
    // A target's text that has not ended its line yet: the prompt and the typed text come back on
    // the next line, and the rest of the text erases them again.
    terminal.Write("tick");
    terminal.IsReady();
    // Four groups erase "ab" and the two-column prompt. Since "tick" leaves its line open, the
    // redraw first writes a newline, so the prompt does not run on behind it.
    EXPECT_EQ(out, "\b \b\b \b\b \b\b \btick\n> ab");
    out.clear();
    terminal.Write(" tock\n");
    terminal.IsReady();
    // Only the redrawn prompt and text are erased, so " tock" appears below "tick". It ends its
    // own line, and therefore no extra newline comes before the prompt this time.
    EXPECT_EQ(out, "\b \b\b \b\b \b\b \b tock\n> ab");
}

TEST_F(TerminalTest, KeysTypedAheadFinishTheRequestAtOnce) {
    // These keys go straight into the ring, bypassing TakeKeys, so they are already waiting when
    // the request is armed.
    terminal.Keys().Put('x');
    terminal.Keys().Put('\r');
    terminal.Keys().Put('y');
    EXPECT_EQ(terminal.RequestLine(256, delivered.Callback()), 1);
    EXPECT_TRUE(delivered.calls.empty()); // delivered on the next dispatcher pass, not inside the request
    EXPECT_EQ(terminal.IsReady(), 1);
    terminal.HandleEvent(kNoWaitHandle);
    ASSERT_EQ(delivered.calls.size(), 1u);
    EXPECT_EQ(delivered.calls[0].first, "x");
    EXPECT_EQ(terminal.Keys().Count(), 1); // "y" waits for the next request
}

TEST_F(TerminalTest, LongLineIsCutToTheRequestSize) {
    // A target program's line request is cut to the buffer it gave.
    terminal.RequestLine(256, delivered.Callback());
    terminal.Type(std::string(300, 'a') + "\r");
    ASSERT_EQ(delivered.calls.size(), 1u);
    EXPECT_EQ(delivered.calls[0].first.size(), 255u);
    // A size of 256 leaves room for 255 characters, so 300 typed ones are cut and the length
    // equals the request's size.
    EXPECT_EQ(delivered.calls[0].second, 256);
}

TEST_F(TerminalTest, CommandLineOfAnyLengthArrivesWhole) {
    // Typed key by key, and pasted in one batch larger than the ring of waiting keys.
    const std::string line = std::string(700, 'a') + std::string(700, 'b');
    for (bool pasted : {false, true}) {
        delivered.calls.clear();
        // The largest int as size keeps the request from cutting the line. The pasted batch has
        // 1401 keys and the ring holds 512, so this passes only if keys are consumed while the
        // batch is still being fed in.
        terminal.RequestLine(std::numeric_limits<int>::max(), delivered.Callback());
        if (pasted)
            terminal.Type(line + "\r");
        else
            for (char key : line + "\r")
                terminal.Type(std::string(1, key));
        ASSERT_EQ(delivered.calls.size(), 1u) << pasted;
        EXPECT_EQ(delivered.calls[0].first, line) << pasted;
        EXPECT_EQ(delivered.calls[0].second, static_cast<int>(line.size()) + 1) << pasted;
    }
}

TEST_F(TerminalTest, HistoryExpansionIsEchoed) {
    terminal.RequestLine(256, delivered.Callback());
    terminal.Type("go\r");
    terminal.RequestLine(256, delivered.Callback());
    out.clear();
    terminal.Type("!!\r");
    EXPECT_EQ(delivered.calls.back().first, "go");
    // The typed reference is echoed first and the line it expanded to follows on its own line, so
    // the user sees what is really run.
    EXPECT_EQ(out, "!!\ngo\n");
}

TEST_F(TerminalTest, ReferenceToNoLineIsReportedAndTheLineNotDelivered) {
    terminal.SetPrompt(">");
    terminal.RequestLine(256, delivered.Callback());
    terminal.Type("go\r");
    // Typed key by key and typed ahead of the request: the request stays for a new line.
    for (bool ahead : {false, true}) {
        delivered.calls.clear();
        out.clear();
        if (ahead) {
            for (char key : std::string("write !zz\rok\r"))
                terminal.Keys().Put(static_cast<unsigned char>(key));
            // Both lines are already in the ring: the first fails, the request stays armed and
            // goes on to "ok", so it is complete before RequestLine returns.
            EXPECT_EQ(terminal.RequestLine(256, delivered.Callback()), 1);
            terminal.HandleEvent(kNoWaitHandle);
        } else {
            terminal.RequestLine(256, delivered.Callback());
            terminal.IsReady();
            out.clear();
            terminal.Type("write !zz\r");
            EXPECT_TRUE(delivered.calls.empty());
            EXPECT_EQ(terminal.RequestDepth(), 1);
            terminal.Type("ok\r");
        }
        ASSERT_EQ(delivered.calls.size(), 1u) << ahead;
        EXPECT_EQ(delivered.calls[0].first, "ok") << ahead;
        // The prompt directly follows the message with no IsReady in between, so reporting the
        // failed reference redraws it at once.
        EXPECT_NE(out.find("<err>no such history line\n>"), std::string::npos) << out;
    }
}

TEST_F(TerminalTest, KeyRequestOnTopOfALineRequest) {
    terminal.RequestLine(256, delivered.Callback());
    Delivered key;
    EXPECT_EQ(terminal.RequestKey(key.Callback()), 1);
    EXPECT_EQ(terminal.RequestDepth(), 2);
    // The newest request gets the key, without Enter. The line below it must then arrive as "ok"
    // and not "qok".
    terminal.Type("q");
    ASSERT_EQ(key.calls.size(), 1u);
    EXPECT_EQ(key.calls[0], std::make_pair(std::string("q"), 1));
    terminal.Type("ok\r");
    ASSERT_EQ(delivered.calls.size(), 1u);
    EXPECT_EQ(delivered.calls[0].first, "ok");
}

TEST_F(TerminalTest, PollKeyTakesFromTheTypedLine) {
    int key = 0;
    EXPECT_EQ(terminal.PollKey(key), 0);
    // With nothing waiting the key is set to -1, not left at its old value.
    EXPECT_EQ(key, -1);
    terminal.RequestLine(256, delivered.Callback());
    terminal.Type("ab");
    out.clear();
    EXPECT_EQ(terminal.PollKey(key), 1);
    EXPECT_EQ(key, 'a');
    // The oldest typed character is taken, so both characters are erased and the remaining "b" is
    // drawn again.
    EXPECT_EQ(out, "\b \b\b \bb");
    terminal.Type("\r");
    EXPECT_EQ(delivered.calls.at(0).first, "b");
}

TEST_F(TerminalTest, ControlLRedrawsWithHistory) {
    terminal.SetPrompt(">");
    terminal.RequestLine(256, delivered.Callback());
    terminal.Type("one\r");
    terminal.RequestLine(256, delivered.Callback());
    terminal.IsReady();
    terminal.Type("tw");
    out.clear();
    terminal.Type("\x0c");
    // Two groups erase "tw" only, not the prompt. The text is written again, the history starts on
    // a new line, and the next pass draws prompt and text below it.
    EXPECT_EQ(out, "\b \b\b \btw\n0 : one\n\n");
    out.clear();
    terminal.IsReady();
    EXPECT_EQ(out, ">tw");
}

TEST_F(TerminalTest, EndOfInputCompletesWithLengthZero) {
    terminal.RequestLine(256, delivered.Callback());
    terminal.Type("");
    ASSERT_EQ(delivered.calls.size(), 1u);
    // Length 0 marks the end of input; an empty line would arrive with the same text but length 1.
    EXPECT_EQ(delivered.calls[0], std::make_pair(std::string(), 0));
    EXPECT_TRUE(terminal.InputEnded());
    // A later request ends at once instead of waiting for ever.
    EXPECT_EQ(terminal.RequestLine(256, delivered.Callback()), 1);
    terminal.HandleEvent(kNoWaitHandle);
    EXPECT_EQ(delivered.calls.back().second, 0);
}

TEST_F(TerminalTest, ThirdRequestIsRefused) {
    terminal.RequestLine(256, delivered.Callback());
    terminal.RequestKey(delivered.Callback());
    terminal.RequestKey(delivered.Callback());
    // There is room for two requests, so the third leaves the depth unchanged.
    EXPECT_EQ(terminal.RequestDepth(), 2);
    EXPECT_EQ(terminal.RequestLine(0, delivered.Callback()), 0);
}

// Standard input redirected from a file: whole lines, no prompt, no echo, no history expansion.
TEST(RedirectedTerminal, ReadsWholeLinesWithoutEditing) {
    // The text covers a plain line end, a CR LF pair, a line longer than the request's size and a
    // last line without an end. The stream reads from this string, which must therefore outlive
    // it.
    std::string text = "first\n!!\r\n" + std::string(600, 'x') + "\nlast";
    std::FILE *input = fmemopen(text.data(), text.size(), "r");
    ASSERT_NE(input, nullptr);
    std::string out;
    Terminal terminal(input, [&out](std::string_view t) { out.append(t); });
    EXPECT_EQ(terminal.IsInteractive(), 0);
    terminal.SetPrompt(">");
    Delivered delivered;
    // Four passes read the four lines and the fifth meets the end of input, giving the empty text
    // with length 0.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(terminal.RequestLine(256, delivered.Callback()), 1);
        EXPECT_EQ(terminal.IsReady(), 1);
        terminal.HandleEvent(kNoWaitHandle);
    }
    std::vector<std::pair<std::string, int>> expected = {
        {"first", 6}, {"!!", 3}, {std::string(600, 'x'), 601}, {"last", 5}, {"", 0}};
    EXPECT_EQ(delivered.calls, expected);
    EXPECT_EQ(out, "");
    std::fclose(input);
}

TEST(RedirectedTerminal, ReadLineAndRequestKey) {
    std::string text = "k\nline two\n";
    std::FILE *input = fmemopen(text.data(), text.size(), "r");
    Terminal terminal(input);
    Delivered key;
    // A key request takes just "k" from the stream and leaves its newline there, which is why the
    // first ReadLine succeeds with an empty line.
    terminal.RequestKey(key.Callback());
    terminal.HandleEvent(kNoWaitHandle);
    EXPECT_EQ(key.calls.at(0), std::make_pair(std::string("k"), 1));
    std::string line;
    EXPECT_TRUE(terminal.ReadLine(line, 256)); // the rest of the first line
    EXPECT_EQ(line, "");
    EXPECT_TRUE(terminal.ReadLine(line, 256));
    EXPECT_EQ(line, "line two");
    EXPECT_FALSE(terminal.ReadLine(line, 256));
    std::fclose(input);
}

} // namespace

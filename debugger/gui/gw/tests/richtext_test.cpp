// The rich text pane: appending and trimming, lines, find, and what is painted.
#include <algorithm>
#include <cstdio>

#include "gwfixture.h"

namespace {

using namespace wsys;

class GwRichText : public GwTest {
  protected:
    GwRichTextSubwindow *MakePane(GwArgList args = {26, "Output", 0}) {
        Start();
        GwWindow *w = MakeWindow(550, 450);
        auto *pane = new GwRichTextSubwindow(gwWindowManager.NextId());
        pane->Create(w, 400, 300, args);
        w->AddChild(pane);
        return pane;
    }
};

TEST_F(GwRichText, TrimmingKeepsThePaneWithinItsLimitByWholeLines) {
    GwRichTextSubwindow *pane = MakePane();
    // One line longer than the pane keeps: its end stays, and the first line says a line was cut.
    pane->AppendText(std::string(300000, 'a').c_str(), 0);
    EXPECT_LE(TextLength(pane->handle), GwRichTextSubwindow::kLimit);
    EXPECT_EQ(TextLine(pane->handle, 0), "[1 earlier line dropped]");
    EXPECT_EQ(TextLine(pane->handle, 1), std::string(TextLength(pane->handle) - 26, 'a'));
    pane->Clear();
    // 2,000 lines of 98 characters and CRLF: 200,000 characters.
    std::string line(98, 'l');
    for (int i = 0; i < 2000; ++i)
        pane->AppendText((line + "\n").c_str(), 0);
    ASSERT_EQ(TextLength(pane->handle), 200000);
    pane->AppendText(std::string(10000, 'x').c_str(), 0);
    // The 5,200 characters the new text needs beyond the limit and the trim's room of 25,600, then
    // the rest of the line they end in: 30,900, the 309 lines said in their place.
    ASSERT_EQ(GwRichTextSubwindow::kTrimRoom, 25600);
    const std::string said = "[309 earlier lines dropped]\r\n";
    EXPECT_EQ(TextLength(pane->handle), 200000 - 30900 + 10000 + static_cast<int>(said.size()));
    EXPECT_EQ(TextLine(pane->handle, 0) + "\r\n", said);
    EXPECT_EQ(TextLine(pane->handle, 1), line);
}

// A long output, appended at once or line by line, keeps its newest lines: the last line appended is
// the pane's last, ended; the first line says exactly how many lines went before the first one shown,
// counted over every trim.
TEST_F(GwRichText, TrimmingKeepsTheNewestLinesAndSaysHowManyWent) {
    GwRichTextSubwindow *pane = MakePane();
    const std::string tail(55, 'x');
    auto text = [&](int i) { return "line " + std::to_string(i) + " " + tail + "\n"; };
    struct Case {
        const char *name;
        int appends; // the output in this many texts
    } cases[] = {{"at once", 1}, {"line by line", 5000}, {"in 7 parts", 7}};
    for (const Case &c : cases) {
        pane->Clear();
        pane->AppendText("> the command\n", 2);
        const int total = 5000, per = (total + c.appends - 1) / c.appends;
        for (int from = 0; from < total; from += per) {
            std::string part;
            for (int i = from; i < std::min(total, from + per); ++i)
                part += text(i);
            pane->AppendText(part.c_str(), 2);
        }
        EXPECT_LE(TextLength(pane->handle), GwRichTextSubwindow::kLimit) << c.name;
        const std::string all = TextGet(pane->handle);
        ASSERT_GE(all.size(), 2u);
        EXPECT_EQ(all.substr(all.size() - 2), "\r\n") << c.name << ": the last line is ended";
        int dropped = 0;
        ASSERT_EQ(std::sscanf(TextLine(pane->handle, 0).c_str(), "[%d earlier lines dropped]", &dropped), 1)
            << c.name << ": " << TextLine(pane->handle, 0);
        // The command's line and lines 0 to first - 1 went.
        const int first = dropped - 1;
        const int shown = TextLineCount(pane->handle) - 2;
        EXPECT_EQ(first + shown, total) << c.name;
        for (int k = 0; k < shown; k += 97)
            EXPECT_EQ(TextLine(pane->handle, 1 + k) + "\n", text(first + k)) << c.name << " line " << k;
        EXPECT_EQ(TextLine(pane->handle, shown) + "\n", text(total - 1)) << c.name;
        pane->AppendText("> next\n", 2);
        EXPECT_EQ(TextLine(pane->handle, TextLineCount(pane->handle) - 2), "> next") << c.name;
    }
}

TEST_F(GwRichText, AppendModesPlaceTheCaretAndScrollAsAsked) {
    GwRichTextSubwindow *pane = MakePane();
    std::string lines;
    for (int i = 0; i < 100; ++i)
        lines += "line " + std::to_string(i) + "\n";
    struct Case {
        int mode;
        int caret; // -1: the end
        bool scrolledToEnd;
    } cases[] = {{0, -1, false}, {1, 0, false}, {2, -1, true}};
    for (const Case &c : cases) {
        pane->Clear();
        pane->AppendText(lines.c_str(), c.mode);
        int start = 0, end = 0;
        TextGetSelection(pane->handle, &start, &end);
        EXPECT_EQ(start, c.caret < 0 ? TextLength(pane->handle) : c.caret) << c.mode;
        int visible = TextVisibleLines(pane->handle);
        if (c.scrolledToEnd) {
            EXPECT_EQ(TextFirstVisibleLine(pane->handle), TextLineCount(pane->handle) - visible) << c.mode;
        } else if (c.mode == 1) {
            EXPECT_EQ(TextFirstVisibleLine(pane->handle), 0);
        }
    }
}

TEST_F(GwRichText, LinesAndPositionsCountCrLfAsTwo) {
    GwRichTextSubwindow *pane = MakePane();
    pane->AppendText("first\nelevenchars\nlast", 0);
    EXPECT_EQ(TextGet(pane->handle), "first\r\nelevenchars\r\nlast");
    EXPECT_EQ(TextLineStart(pane->handle, 1), 7);
    EXPECT_EQ(TextLineOf(pane->handle, 6), 0);
    EXPECT_EQ(TextLineOf(pane->handle, 7), 1);
    char buffer[10];
    EXPECT_EQ(pane->GetLine(2, buffer, 10), 1);
    EXPECT_STREQ(buffer, "elevencha");
    EXPECT_EQ(pane->GetLine(4, buffer, 10), 0);
    // The selected part of the caret's line.
    TextSetSelection(pane->handle, 8, 14);
    EXPECT_EQ(pane->QueryText(), "levenc");
    TextSetSelection(pane->handle, 2, 14);
    EXPECT_EQ(pane->QueryText(), "");
}

TEST_F(GwRichText, FindStartsAfterTheSelectionWrapsOnceAndLeavesTheSelectionWhenAbsent) {
    GwRichTextSubwindow *pane = MakePane();
    pane->AppendText("alpha beta\nALPHA gamma\n", 0);
    EXPECT_EQ(pane->GetSelectedText("alpha"), 0);
    EXPECT_EQ(pane->GetSelectedText("alpha"), 12); // ASCII case is ignored
    EXPECT_EQ(pane->GetSelectedText("alpha"), 0);  // wrapped
    EXPECT_EQ(pane->GetSelectedText("delta"), -1);
    int start = 0, end = 0;
    TextGetSelection(pane->handle, &start, &end);
    EXPECT_EQ((std::pair{start, end}), (std::pair{0, 5}));
}

TEST_F(GwRichText, OnlyTheVisibleLinesArePainted) {
    GwRichTextSubwindow *pane = MakePane({26, "Output", 34, 0, 0});
    std::string text;
    for (int i = 0; i < 100000; ++i)
        text += "source line " + std::to_string(i) + "\n";
    pane->AppendText(text.c_str(), 2);
    driver->Pump();
    int texts = 0;
    for (const std::string &op : backend->GetSurface(1)->displayList)
        texts += op.find("'source line ") != std::string::npos;
    EXPECT_GT(texts, 0);
    EXPECT_LE(texts, TextVisibleLines(pane->handle) + 1);
}

TEST_F(GwRichText, AnEditablePaneTakesTypedTextWithEnterAsCrLf) {
    GwRichTextSubwindow *pane = MakePane({26, "Notes", 53, 1, 0});
    driver->Click(pane->handle);
    driver->Type("ab\ncd");
    EXPECT_EQ(TextGet(pane->handle), "ab\r\ncd");
    driver->Key(kKeyBackspace);
    driver->Key(kKeyHome);
    driver->Key(kKeyBackspace); // joins the lines: the break goes as one
    EXPECT_EQ(TextGet(pane->handle), "abc");
}

} // namespace

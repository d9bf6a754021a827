// The rich text pane: appending and trimming, lines, find, and what is painted.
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
    pane->AppendText(std::string(300000, 'a').c_str(), 0);
    EXPECT_EQ(TextLength(pane->handle), 204798);
    pane->Clear();
    // 2,000 lines of 98 characters and CRLF: 200,000 characters.
    std::string line(98, 'l');
    for (int i = 0; i < 2000; ++i)
        pane->AppendText((line + "\n").c_str(), 0);
    ASSERT_EQ(TextLength(pane->handle), 200000);
    pane->AppendText(std::string(10000, 'x').c_str(), 0);
    // 6,200 characters and the rest of the line they end in: 6,300.
    EXPECT_EQ(TextLength(pane->handle), 200000 - 6300 + 10000);
    EXPECT_EQ(TextLine(pane->handle, 0), line);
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

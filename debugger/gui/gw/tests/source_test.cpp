// The source view: reading files, line numbers, finding, scrolling, clicks and markers.
#include "gwfixture.h"

#include <cstdio>
#include <functional>

namespace {

using namespace wsys;

std::vector<std::string> lineCalls;
void OnLine(int windowId, int subwindowId, int x, int y, int flag) {
    lineCalls.push_back(std::to_string(windowId) + " " + std::to_string(subwindowId) + " " +
                        std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(flag));
}
GwSourceWindow *theView = nullptr;
void OnMarkers(int) { theView->SetMarker(kGwMarkBreakpoint, 4); }

class GwSource : public GwTest {
  protected:
    GwSourceWindow *MakeView() {
        Start();
        window = MakeWindow(550, 600);
        auto *view = new GwSourceWindow(gwWindowManager.NextId());
        view->Initialise(window, 500, 470, {26, "Source", 0});
        window->AddChild(view);
        view->lineCallback = OnLine;
        theView = view;
        lineCalls.clear();
        return view;
    }
    int Load(GwSourceWindow *view, const std::string &text, int tabSize = 8) {
        std::FILE *f = std::tmpfile();
        std::fwrite(text.data(), 1, text.size(), f);
        std::rewind(f);
        int lines = view->TakeText(f);
        view->SetLineNumbers(tabSize);
        return lines;
    }
    // The images the marker column's last paint drew.
    std::vector<std::string> Images() {
        std::vector<std::string> images;
        for (const std::string &op : backend->GetSurface(1)->displayList)
            if (op.rfind("image ", 0) == 0)
                images.push_back(op);
        return images;
    }
    GwWindow *window = nullptr;
};

TEST_F(GwSource, FilesGiveTheirLinesAndTheNumberColumn) {
    GwSourceWindow *view = MakeView();
    EXPECT_EQ(Load(view, "one\ntwo\nthree\n"), 3);
    EXPECT_EQ(view->lineCount, 3);
    EXPECT_EQ(TextGet(view->numberPane), "1\r\n2\r\n3\r\n\r\n\r\n");
    EXPECT_EQ(TextGet(view->handle), "one\r\ntwo\r\nthree\r\n");
    // A file without a newline is refused and the view stays.
    driver->AnswerNext(kIdOk);
    EXPECT_EQ(Load(view, "no newline"), 0);
    EXPECT_EQ(debug.back(), "ERROR in File is empty");
    EXPECT_EQ(view->lineCount, 3);
    // Tabs become tab-size blanks; a NUL byte shows and does not cut the text.
    Load(view, std::string("a\tb\nc\0d\n", 8), 4);
    EXPECT_EQ(TextLine(view->handle, 0), "a    b");
    EXPECT_EQ(TextLine(view->handle, 1), "c?d");
}

TEST_F(GwSource, AddressesAreFoundByTheirLeadingText) {
    GwSourceWindow *view = MakeView();
    Load(view, "0x10 nop\n0x1f add\n0x20 sub\n");
    EXPECT_EQ(view->FindAddress("#1f"), 2);
    EXPECT_EQ(view->FindAddress("0x20"), 3);
    EXPECT_EQ(view->FindAddress("#99"), -1);
    view->LocateTo2("#1f");
    EXPECT_EQ(view->locatedLine, 2);
    driver->AnswerNext(kIdOk);
    view->LocateTo2("#77");
    EXPECT_EQ(debug.back(), "ERROR in GwSourceWindow::LocateTo2 - can't locate address #77");
}

TEST_F(GwSource, ScrollingIsClampedAndBothColumnsFollow) {
    GwSourceWindow *view = MakeView();
    std::string text;
    for (int i = 1; i <= 100; ++i)
        text += "line " + std::to_string(i) + "\n";
    Load(view, text);
    ASSERT_EQ(view->VisibleLines(), 30);
    SendMessage(window->handle, kMsgVScroll, kScrollBottom, 0); // offered to the subwindows
    view->HandleMessage(kMsgVScroll, kScrollBottom, 0);
    EXPECT_EQ(TextFirstVisibleLine(view->handle), 71);
    EXPECT_EQ(TextFirstVisibleLine(view->numberPane), 71);
    view->HandleMessage(kMsgVScroll, kScrollTop, 0);
    EXPECT_EQ(view->GetFirstVisibleLine(), 1);
    view->LocateTo(60);
    EXPECT_EQ(view->GetFirstVisibleLine(), 60 - 15 - 1 + 1);
    // The thumb: (lineCount + 2) x position / maximum.
    view->HandleMessage(kMsgVScroll, kScrollThumbPosition, 50);
    EXPECT_EQ(view->GetFirstVisibleLine(), 52);
}

TEST_F(GwSource, TheSourcePanesKeysScrollBothColumns) {
    GwSourceWindow *view = MakeView();
    std::string text;
    for (int i = 1; i <= 100; ++i)
        text += "line " + std::to_string(i) + "\n";
    Load(view, text);
    SetFocus(view->handle);
    auto first = [&] { return TextFirstVisibleLine(view->handle); };
    auto caretLine = [&] {
        int start = 0, end = 0;
        TextGetSelection(view->handle, &start, &end);
        return TextLineOf(view->handle, end);
    };
    driver->Key(kKeyPageDown);
    EXPECT_EQ(first(), 30);
    EXPECT_EQ(TextFirstVisibleLine(view->numberPane), 30);
    driver->Key(kKeyPageUp);
    EXPECT_EQ(first(), 0);
    driver->Key(kKeyEnd, kModControl);
    EXPECT_EQ(first(), 71);
    EXPECT_EQ(caretLine(), 99) << "the end of the file's last line, not the empty line after it";
    driver->Key(kKeyHome, kModControl);
    EXPECT_EQ(first(), 0);
    EXPECT_EQ(caretLine(), 0);
    // Down on the last visible line scrolls a line and moves the caret to the next one.
    TextSetSelection(view->handle, TextLineStart(view->handle, 29), TextLineStart(view->handle, 29));
    driver->Key(kKeyDown);
    EXPECT_EQ(first(), 1);
    EXPECT_EQ(TextFirstVisibleLine(view->numberPane), 1);
    EXPECT_EQ(caretLine(), 30);
    // Up on the first visible line scrolls back.
    TextSetSelection(view->handle, TextLineStart(view->handle, 1), TextLineStart(view->handle, 1));
    driver->Key(kKeyUp);
    EXPECT_EQ(first(), 0);
    EXPECT_EQ(caretLine(), 0);
}

TEST_F(GwSource, MarkersArePaintedInTheirOrderOnVisibleLinesOnly) {
    GwSourceWindow *view = MakeView();
    std::string text;
    for (int i = 1; i <= 100; ++i)
        text += "line " + std::to_string(i) + "\n";
    Load(view, text);
    view->markerCallback = OnMarkers;
    view->currentLine = 3;
    view->locatedLine = 5;
    view->RedrawMarkers();
    driver->Pump();
    std::vector<std::string> images = Images();
    // The panes stand at the layout's y + 20; a line is 14 high and the text starts below the pane's
    // 2-pixel border.
    int y0 = 20 + 2;
    auto at = [&](int x, int line) {
        return std::to_string(49 + x) + "," + std::to_string(y0 + (line - 1) * 14);
    };
    EXPECT_EQ(images, (std::vector<std::string>{"image " + at(0, 4) + " bmBreakSil merge-paint",
                                                "image " + at(0, 4) + " bmBreakpoint and",
                                                "image " + at(16, 3) + " bmLocSil merge-paint",
                                                "image " + at(16, 3) + " bmLocation and",
                                                "image " + at(16, 5) + " bmSelectSil merge-paint",
                                                "image " + at(16, 5) + " bmSelection and"}));
    // Above the first visible line nothing is drawn.
    view->markerCallback = nullptr;
    view->currentLine = 0;
    view->locatedLine = -1;
    view->ScrollTo(10);
    view->SetMarker(kGwMarkBreakpoint, 5);
    images = Images();
    EXPECT_TRUE(images.empty());
}

TEST_F(GwSource, ClicksInTheNumberColumnAndTheTextReachTheLineCallback) {
    GwSourceWindow *view = MakeView();
    Load(view, "alpha beta\ngamma\ndelta\n");
    std::string w = std::to_string(window->id), v = std::to_string(view->id);
    driver->ClickAt(view->numberPane, {20, 16});
    EXPECT_EQ(lineCalls, (std::vector<std::string>{w + " " + v + " 20,16 1", w + " " + v + " 0,0 0"}));
    lineCalls.clear();
    driver->ClickAt(view->handle, {10, 2 + 14 + 5});
    EXPECT_EQ(view->currentLine, 2);
    EXPECT_EQ(lineCalls, (std::vector<std::string>{w + " 0 0,0 0"}));
    // A double click on the blank between two words removes the selection; on a word selects it.
    driver->DoubleClickAt(view->handle, {2 + 2 + 7 * 2, 2 + 5});
    int start = 0, end = 0;
    TextGetSelection(view->handle, &start, &end);
    EXPECT_EQ(TextGet(view->handle).substr(start, end - start), "alpha");
    driver->DoubleClickAt(view->handle, {2 + 2 + 7 * 5 - 1, 2 + 5}); // on the blank after "alpha"
    TextGetSelection(view->handle, &start, &end);
    EXPECT_EQ(start, end);
}

// However the caret or a marker is sent past the file's last line (a click below the text, the
// keys and the scroll bar to the end, a line chosen by its owner, the execution mark on a line the
// file does not have), it stays on the last line.
TEST_F(GwSource, TheCaretAndTheMarkersStayWithinTheFile) {
    GwSourceWindow *view = MakeView();
    std::string text;
    for (int i = 1; i <= 19; ++i)
        text += "line " + std::to_string(i) + "\n";
    Load(view, text);
    struct Case {
        const char *name;
        std::function<void()> send;
    } cases[] = {
        {"click below the text", [&] { driver->ClickAt(view->handle, {10, 2 + 14 * 25}); }},
        {"Ctrl+End",
         [&] {
             SetFocus(view->handle);
             driver->Key(kKeyEnd, kModControl);
         }},
        {"scroll bar to the bottom", [&] { view->HandleMessage(kMsgVScroll, kScrollBottom, 0); }},
        {"line chosen past the end", [&] { view->SelectLine(20); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TextSetSelection(view->handle, 0, 0);
        view->currentLine = 1;
        c.send();
        EXPECT_EQ(view->GetCaretLine(1), 19);
        int start = 0, end = 0;
        TextGetSelection(view->handle, &start, &end);
        EXPECT_EQ(TextLineOf(view->handle, end), 18);
        EXPECT_LE(view->currentLine, 19);
    }

    // The execution mark on line 20 of the 19 lines is drawn on line 19, as is the caret's.
    view->ScrollTo(0);
    view->currentLine = 20;
    view->locatedLine = 20;
    view->RedrawMarkers();
    driver->Pump();
    std::vector<std::string> images = Images();
    const std::string line19 = "," + std::to_string(20 + 2 + 18 * 14) + " ";
    ASSERT_EQ(images.size(), 4u) << testing::PrintToString(images);
    for (const std::string &image : images)
        EXPECT_NE(image.find(line19), std::string::npos) << image;
}

} // namespace

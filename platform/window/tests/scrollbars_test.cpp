// When list boxes and text panes show the scroll bars their style names: only while there is
// something to scroll that way, or always (greyed) with kStyleScrollAlways.
#include "fixture.h"

namespace wsys::testing {
namespace {

using ScrollBars = Headless;

// The bars painted in the top-level window: "v" for a vertical one, "h" for a horizontal one.
std::string BarsPainted(const std::vector<std::string> &fills) {
    std::string bars;
    for (const std::string &line : fills) {
        if (line.rfind("fill ", 0) != 0)
            continue;
        const std::string size = line.substr(line.find(',', line.find(',') + 1) + 1);
        if (size.rfind(std::to_string(kScrollBarWidth) + "x", 0) == 0)
            bars += "v";
        else if (size.find("x" + std::to_string(kScrollBarWidth) + " ") != std::string::npos)
            bars += "h";
    }
    return bars;
}

TEST_F(ScrollBars, ShowOnlyWhenThereIsSomethingToScroll) {
    const std::string longLine(200, 'w');
    struct Case {
        const char *name;
        WindowClass windowClass;
        std::uint32_t style;
        int rows;         // rows or lines of text
        bool wide;        // one of them wider than the control
        const char *bars; // the bars painted
    } cases[] = {
        {"list, few rows", WindowClass::kListBox, kStyleVScroll, 3, false, ""},
        {"list, more rows than fit", WindowClass::kListBox, kStyleVScroll, 40, false, "v"},
        {"list, few rows, always", WindowClass::kListBox, kStyleVScroll | kStyleScrollAlways, 3, false, "v"},
        {"list, both named, few narrow rows", WindowClass::kListBox, kStyleVScroll | kStyleHScroll, 3, false,
         ""},
        {"list, both named, a wide row", WindowClass::kListBox, kStyleVScroll | kStyleHScroll, 3, true, "h"},
        {"list, both named, many rows and a wide one", WindowClass::kListBox, kStyleVScroll | kStyleHScroll,
         40, true, "vh"},
        {"list, no bar named", WindowClass::kListBox, 0, 40, true, ""},
        {"pane, few lines", WindowClass::kTextPane, kStyleVScroll | kStyleHScroll, 3, false, ""},
        {"pane, more lines than fit", WindowClass::kTextPane, kStyleVScroll | kStyleHScroll, 40, false, "v"},
        {"pane, a long line", WindowClass::kTextPane, kStyleVScroll | kStyleHScroll, 3, true, "h"},
        {"pane, few lines, always", WindowClass::kTextPane,
         kStyleVScroll | kStyleHScroll | kStyleScrollAlways, 3, false, "vh"},
        {"pane, vertical only, many lines", WindowClass::kTextPane, kStyleVScroll, 40, true, "v"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Handle top = MakeTop(RectXYWH(10, 20, 400, 300));
        Handle control = MakeChild(top, c.windowClass, 5, RectXYWH(10, 10, 200, 150), kStyleBorder | c.style);
        std::string text;
        for (int i = 0; i < c.rows; ++i) {
            std::string row = i == 1 && c.wide ? longLine : "row " + std::to_string(i);
            if (c.windowClass == WindowClass::kListBox)
                ListAddItem(control, row);
            else
                text += (i ? "\r\n" : "") + row;
        }
        if (c.windowClass == WindowClass::kListBox && c.wide)
            ListSetHorizontalExtent(control, TextWidth(StockLabelFont(), longLine) + 4);
        if (c.windowClass == WindowClass::kTextPane)
            TextSet(control, text);
        Invalidate(top);
        EXPECT_EQ(BarsPainted(DrawnWith(top, "#e1e1e1")), c.bars);
        DestroyWindow(top);
        driver->Pump();
    }
}

// A list whose rows come to fit (rows deleted) loses its bar, and its rows use the room.
TEST_F(ScrollBars, GoWhenTheRowsComeToFit) {
    Handle top = MakeTop(RectXYWH(10, 20, 400, 300));
    Handle list =
        MakeChild(top, WindowClass::kListBox, 5, RectXYWH(10, 10, 200, 150), kStyleBorder | kStyleVScroll);
    for (int i = 0; i < 40; ++i)
        ListAddItem(list, "row " + std::to_string(i));
    ListSetTop(list, 30);
    EXPECT_EQ(BarsPainted(DrawnWith(top, "#e1e1e1")), "v");
    ListClear(list);
    for (int i = 0; i < 3; ++i)
        ListAddItem(list, "row " + std::to_string(i));
    Invalidate(top);
    EXPECT_EQ(BarsPainted(DrawnWith(top, "#e1e1e1")), "");
    EXPECT_EQ(ListTop(list), 0);
    // A click at the right edge, where the bar was, picks the row there.
    driver->ClickAt(list, {200 - 2 - kScrollBarWidth / 2, 6});
    EXPECT_EQ(ListCurrent(list), 0);
}

// A plain window's own bars (a drawing such as the memory map viewer's diagram) show while their
// range holds more than a page, always with kStyleScrollAlways; a bar that comes or goes tells the
// window its new client size.
TEST_F(ScrollBars, APlainWindowShowsItsBarsWhileItsRangeExceedsThePage) {
    struct Case {
        const char *name;
        std::uint32_t style;
        int width, height; // the drawing's size (the window's client is 200 x 150 without bars)
        const char *bars;
    } cases[] = {
        {"nothing set", 0, 0, 0, ""},                         // no range given yet
        {"fits", 0, 150, 100, ""},                            // nothing to scroll
        {"taller", 0, 150, 400, "v"},                         // the vertical bar only
        {"wider", 0, 400, 100, "h"},                          // the horizontal bar only
        {"both", 0, 400, 400, "vh"},                          // both
        {"fits, always", kStyleScrollAlways, 150, 100, "vh"}, // both, greyed
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Handle top = MakeTop(RectXYWH(10, 20, 400, 300));
        Handle drawing = MakeChild(top, WindowClass::kPlain, 5, RectXYWH(10, 10, 200, 150),
                                   kStyleVScroll | kStyleHScroll | c.style);
        std::vector<std::string> sizes;
        react = [&](Handle h, MessageType type, Word, Word l) -> Word {
            if (h == drawing && type == kMsgSize)
                sizes.push_back(std::to_string(LowHalf(l)) + "x" + std::to_string(HighHalf(l)));
            return 0;
        };
        SetProcedure(drawing, Logging);
        if (c.width > 0) {
            // As the drawing does: each range against the client left beside the other bar.
            for (int pass = 0; pass < 2; ++pass) {
                Rect client = GetClientRect(drawing);
                ScrollSetInfo(drawing, false, c.width - 1, client.Width(), 0);
                ScrollSetInfo(drawing, true, c.height - 1, client.Height(), 0);
            }
        }
        Invalidate(top);
        EXPECT_EQ(BarsPainted(DrawnWith(top, "#e1e1e1")), c.bars);
        const bool v = std::string(c.bars).find('v') != std::string::npos;
        const bool hz = std::string(c.bars).find('h') != std::string::npos;
        const Rect client = GetClientRect(drawing);
        EXPECT_EQ(client.Width(), 200 - (v ? kScrollBarWidth : 0));
        EXPECT_EQ(client.Height(), 150 - (hz ? kScrollBarWidth : 0));
        if (!(c.style & kStyleScrollAlways) && (v || hz)) {
            ASSERT_FALSE(sizes.empty());
            EXPECT_EQ(sizes.back(), std::to_string(client.Width()) + "x" + std::to_string(client.Height()));
        }
        react = nullptr;
        DestroyWindow(top);
        driver->Pump();
    }
}

} // namespace
} // namespace wsys::testing

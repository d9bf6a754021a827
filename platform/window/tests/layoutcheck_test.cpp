// The interface font and the layout check: text measured as the screen draws it, and every label
// wider than its control found.
#include "fixture.h"

#include "platform/window/fontface.h"
#include "platform/window/layoutcheck.h"

#include <cstdlib>

namespace wsys::testing {
namespace {

class LayoutCheck : public Headless {
  protected:
    // Controls in a dialog-sized window, on the installed fonts.
    void UseInstalledFonts(std::string family = kDefaultInterfaceFamily) {
        backend->UseInstalledFonts(true, std::move(family));
    }
    Handle Report(Handle top, Rect rect, std::string_view heading, int width) {
        Handle list = MakeChild(top, WindowClass::kReportList, 50, rect);
        ReportInsertColumn(list, 0, heading, ColumnAlign::kLeft, width);
        return list;
    }
};

// The sizes the windows are laid out for: a 30-pixel button holds "Step" and "Over", a 40-pixel
// column "FUNC", an 84-pixel one "Address", a 50-pixel button "Refresh".
TEST_F(LayoutCheck, TheInterfaceFontFitsTheLaidOutSizes) {
    UseInstalledFonts();
    Handle top = MakeTop(RectXYWH(0, 0, 400, 300), "Code");
    MakeChild(top, WindowClass::kPushButton, 1, RectXYWH(0, 0, 30, 14), 0, "Step");
    MakeChild(top, WindowClass::kPushButton, 2, RectXYWH(30, 0, 30, 14), 0, "&Over");
    MakeChild(top, WindowClass::kPushButton, 3, RectXYWH(60, 0, 50, 14), 0, "Refresh");
    Handle list = Report(top, RectXYWH(0, 20, 300, 100), "Type", 40);
    ReportInsertColumn(list, 1, "Address", ColumnAlign::kLeft, 84);
    ReportInsertItem(list, 0, 0);
    ReportSetItemText(list, 0, 0, "FUNC");
    ReportSetItemText(list, 0, 1, "0x00001234");
    driver->Pump();
    EXPECT_EQ(FontFace(StockLabelFont()), "sans-serif");
    EXPECT_EQ(LayoutReport(CheckLayout(top)), "");
    // Every text of the window measured, and none cut: the cell is not drawn with an ellipsis.
    EXPECT_EQ(DrawnWith(top, "\u2026").size(), 0u);
}

// The same sizes with a wide face, as the default was before: the check finds every cut label.
TEST_F(LayoutCheck, AWideFaceIsReported) {
    UseInstalledFonts("DejaVu Sans");
    Handle top = MakeTop(RectXYWH(0, 0, 400, 300), "Code");
    MakeChild(top, WindowClass::kPushButton, 1, RectXYWH(0, 0, 30, 14), 0, "Step");
    Report(top, RectXYWH(0, 20, 300, 100), "Refresh now", 40);
    driver->Pump();
    const std::vector<LayoutFault> faults = CheckLayout(top);
    ASSERT_EQ(faults.size(), 2u) << LayoutReport(faults);
    EXPECT_EQ(faults[0].kind, "button");
    EXPECT_EQ(faults[0].where, "Code: control 1");
    EXPECT_EQ(faults[0].room, 22);
    EXPECT_GT(faults[0].width, 22);
    EXPECT_EQ(faults[1].kind, "column heading");
    EXPECT_EQ(faults[1].text, "Refresh now");
}

// Each kind of label, too narrow and wide enough (the headless fonts: 6 pixels a character).
TEST_F(LayoutCheck, EveryKindOfLabelIsMeasuredAgainstItsRoom) {
    struct Case {
        WindowClass windowClass;
        const char *text;
        int width;     // the control's width
        const char *fault; // what the check says, empty when it fits
    };
    const Case cases[] = {
        // A push button's label keeps 4 pixels on each side.
        {WindowClass::kPushButton, "Step", 32, ""},
        {WindowClass::kPushButton, "Step", 31, "T: control 5: button 'Step' needs 24 pixels, has 23"},
        // A check box's and a radio button's after the indicator (13) and the gap (4).
        {WindowClass::kCheckBox, "&Hex", 35, ""},
        {WindowClass::kCheckBox, "&Hex", 34, "T: control 5: check box 'Hex' needs 18 pixels, has 17"},
        {WindowClass::kRadioButton, "Small", 47, ""},
        {WindowClass::kRadioButton, "Small", 46, "T: control 5: radio button 'Small' needs 30 pixels, has 29"},
        {WindowClass::kStatic, "Name:", 30, ""},
        {WindowClass::kStatic, "Name:", 29, "T: control 5: static text 'Name:' needs 30 pixels, has 29"},
        // A group box's caption starts 10 pixels in and ends 8 before the right edge.
        {WindowClass::kGroupBox, "Mode", 42, ""},
        {WindowClass::kGroupBox, "Mode", 41, "T: control 5: group box 'Mode' needs 24 pixels, has 23"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text + std::string(" in ") + std::to_string(c.width));
        Handle top = MakeTop(RectXYWH(0, 0, 200, 100), "T");
        // Off the window's edges, where a label keeps its text off the edge (below).
        MakeChild(top, c.windowClass, 5, RectXYWH(10, 10, c.width, 20), 0, c.text);
        driver->Pump();
        std::string report = LayoutReport(CheckLayout(top));
        EXPECT_EQ(report, c.fault[0] ? std::string(c.fault) + "\n" : "");
        DestroyWindow(top);
    }
}

// A label laid against its window's left edge (a status line, a title over a list) starts its text
// 2 pixels in, as list rows do, and one against the right edge ends it 2 pixels in; a label placed
// elsewhere and a sunken one keep their text where they did. The room the check measures is the
// same inset room.
TEST_F(LayoutCheck, ALabelAgainstItsWindowsEdgeKeepsItsTextOffIt) {
    struct Case {
        int x, width;
        std::uint32_t style;
        const char *drawn; // the text's start as painted
        int room;          // what the check finds for a text too wide
    };
    const Case cases[] = {
        {0, 60, 0, "text 2,", 58},
        {10, 60, 0, "text 10,", 60},
        {0, 60, kStyleSunken, "text 3,", 54},
        // Right-aligned: "Ready" is 30 pixels wide.
        {140, 60, kStyleAlignRight, "text 168,", 58},
        {100, 60, kStyleAlignRight, "text 130,", 60},
        {0, 200, kStyleAlignRight, "text 168,", 198},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("at " + std::to_string(c.x) + " style " + std::to_string(c.style));
        Handle top = MakeTop(RectXYWH(0, 0, 200, 100), "T");
        Handle label = MakeChild(top, WindowClass::kStatic, 5, RectXYWH(c.x, 80, c.width, 20), c.style, "Ready");
        const std::vector<std::string> drawn = DrawnWith(top, "'Ready'");
        ASSERT_EQ(drawn.size(), 1u);
        EXPECT_EQ(drawn[0].rfind(c.drawn, 0), 0u) << drawn[0];
        SetText(label, std::string(40, 'x'));
        driver->Pump();
        const std::vector<LayoutFault> faults = CheckLayout(top);
        ASSERT_EQ(faults.size(), 1u);
        EXPECT_EQ(faults[0].room, c.room);
        DestroyWindow(top);
    }
}

TEST_F(LayoutCheck, TabsAndHeadingsAreLabelsListRowsEndInAnEllipsis) {
    Handle top = MakeTop(RectXYWH(0, 0, 300, 300), "T");
    Handle list = MakeChild(top, WindowClass::kListBox, 4, RectXYWH(0, 0, 60, 60));
    ListAddItem(list, "a row far too long for the list");
    ListAddItem(list, "short");
    Handle report = Report(top, RectXYWH(0, 100, 200, 60), "A heading too long", 40);
    ReportInsertItem(report, 0, 0);
    ReportSetItemText(report, 0, 0, "a cell too long");
    driver->Pump();
    const std::vector<LayoutFault> faults = CheckLayout(top);
    ASSERT_EQ(faults.size(), 1u) << LayoutReport(faults);
    EXPECT_EQ(faults[0].kind, "column heading");
    // The row, the cell and the heading show where they are cut; no letter is cut in half.
    EXPECT_EQ(DrawnWith(top, "'a row fa\u2026'").size(), 1u);
    EXPECT_EQ(DrawnWith(top, "'a c\u2026'").size(), 1u);
    EXPECT_EQ(DrawnWith(top, "'A h\u2026'").size(), 1u);
    EXPECT_EQ(DrawnWith(top, "'short'").size(), 1u);
}

// Text a window draws itself is checked too, and a window that clips by design can be left out.
TEST_F(LayoutCheck, OwnTextIsCheckedUnlessTheWindowIsLeftOut) {
    Handle top = MakeTop(RectXYWH(0, 0, 300, 300), "T");
    Handle view = MakeChild(top, WindowClass::kPlain, 9, RectXYWH(0, 0, 50, 50));
    react = [&](Handle h, MessageType type, Word w, Word) -> Word {
        if (h == view && type == kMsgPaint) {
            reinterpret_cast<Canvas *>(w)->Text({0, 0, 50, 14}, "a line longer than the view");
            return 1;
        }
        return 0;
    };
    SetProcedure(view, Logging);
    driver->Pump();
    EXPECT_EQ(LayoutReport(CheckLayout(top)), "T: control 9: text 'a line longer than the view' needs 162 pixels, has 50\n");
    EXPECT_EQ(LayoutReport(CheckLayout(top, {view})), "");
}

// Every menu of the window's bar, cascades too, is checked for letters marked twice: the letter
// reaches only the first entry marking it. The bar's own titles are a menu as well.
TEST_F(LayoutCheck, MenuLettersMarkedTwiceInOneMenuAreReported) {
    Handle top = MakeTop(RectXYWH(0, 0, 300, 300), "T");
    Handle bar = CreateMenuBar();
    Handle command = CreatePopupMenu();
    AppendMenuItem(command, 1, "&Go");
    AppendMenuItem(command, 2, "Change &Exec Line");
    AppendMenuSeparator(command);
    Handle step = CreatePopupMenu();
    AppendMenuItem(step, 3, "&Step");
    AppendMenuItem(step, 4, "Step &Line");
    AppendMenuItem(step, 5, "&Step Over");
    AppendSubmenu(command, step, "St&ep options");
    AppendMenuItem(command, 6, "&Go on"); // a letter taken, but not by its own case
    Handle view = CreatePopupMenu();
    AppendMenuItem(view, 7, "&Exec"); // another menu: its letters are its own
    AppendSubmenu(bar, command, "&Command");
    AppendSubmenu(bar, view, "&Code");
    SetWindowMenu(top, bar);
    driver->Pump();
    EXPECT_EQ(LayoutReport(CheckLayout(top)),
              "T: menu > &Command: menu entry 'St&ep options' marks a letter another entry of its menu marks\n"
              "T: menu > &Command > St&ep options: menu entry '&Step Over' marks a letter another entry of its menu marks\n"
              "T: menu > &Command: menu entry '&Go on' marks a letter another entry of its menu marks\n"
              "T: menu: menu entry '&Code' marks a letter another entry of its menu marks\n");
}

// A control framed by a group box lies inside the box's etched frame lines (2 pixels) and below its
// caption's line; one over a line is reported, as one overlapping a sibling is.
TEST_F(LayoutCheck, AControlInAGroupBoxKeepsClearOfItsFrameLines) {
    UseInstalledFonts();
    struct Case {
        const char *caption;
        Rect radio; // the box stands at 10,10 200x60
        bool reported;
    } cases[] = {
        {"Kind", RectXYWH(16, 30, 100, 20), false},
        {"Kind", RectXYWH(16, 30, 192, 20), false}, // ends right at the inner line's left
        {"Kind", RectXYWH(16, 30, 193, 20), true},  // ends on the right line
        {"Kind", RectXYWH(11, 30, 100, 20), true},  // starts on the left line
        {"Kind", RectXYWH(16, 30, 100, 39), true},  // ends on the bottom line
        {"Kind", RectXYWH(16, 12, 100, 14), true},  // on the caption's line
        {"", RectXYWH(16, 22, 100, 14), false},     // no caption: the top line only
    };
    for (const Case &c : cases) {
        Handle top = MakeTop(RectXYWH(0, 0, 300, 200), "T");
        const Handle box = MakeChild(top, WindowClass::kGroupBox, 1, RectXYWH(10, 10, 200, 60), 0, c.caption);
        MakeChild(top, WindowClass::kRadioButton, 2, c.radio, 0, "A");
        driver->Pump();
        const int line = GetFontMetrics(GetFont(box)).height;
        SCOPED_TRACE(std::to_string(c.radio.left) + "," + std::to_string(c.radio.top) + " " +
                     std::to_string(c.radio.Width()) + "x" + std::to_string(c.radio.Height()) + " caption line " +
                     std::to_string(line));
        const std::string report = CheckPlacement(top);
        EXPECT_EQ(report.find("reaches over the frame of T: control 1") != std::string::npos, c.reported) << report;
        DestroyWindow(top);
    }
}

// The watch checks every paint while a test opens its windows, dialogs included.
TEST_F(LayoutCheck, TheWatchChecksEveryPaint) {
    backend->WatchLayout(true);
    Handle top = MakeTop(RectXYWH(0, 0, 200, 100), "T");
    MakeChild(top, WindowClass::kPushButton, 1, RectXYWH(0, 0, 20, 14), 0, "Cancel");
    driver->Pump();
    const std::vector<LayoutFault> faults = backend->TakeLayoutFaults();
    ASSERT_FALSE(faults.empty());
    EXPECT_EQ(DescribeLayoutFault(faults[0]), "T: control 1: button 'Cancel' needs 36 pixels, has 12");
    backend->WatchLayout(false);
    Invalidate(top);
    driver->Pump();
    EXPECT_TRUE(backend->TakeLayoutFaults().empty());
}

// A text cut at its end keeps its longest start that fits; cut in its middle, as many glyphs from
// its start and its end.
TEST(EllipsisText, KeepsTheLongestStartOrStartAndEndThatFit) {
    auto b = std::make_unique<HeadlessBackend>();
    std::string error;
    ASSERT_TRUE(StartWindowSystem(std::move(b), error));
    struct Case {
        const char *text;
        int width;
        const char *shown, *middle;
    };
    const Case cases[] = {
        {"abcdef", 36, "abcdef", "abcdef"},                 // fits whole
        {"abcdef", 35, "abcd\u2026", "ab\u2026ef"},         // 4 glyphs and the ellipsis
        {"abcdef", 29, "abc\u2026", "ab\u2026f"},           // 3: the start gets the odd one
        {"abcdef", 6, "\u2026", "\u2026"},                  // only the ellipsis
        {"abcdef", 0, "\u2026", "\u2026"},                  // not even that: still the ellipsis, clipped
        {"\u00e4\u00f6\u00fc\u00df", 18, "\u00e4\u00f6\u2026", "\u00e4\u2026\u00df"}, // a glyph is never split
        {"", 0, "", ""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(EllipsisText(StockLabelFont(), c.text, c.width), c.shown) << c.text << " in " << c.width;
        EXPECT_EQ(MiddleEllipsisText(StockLabelFont(), c.text, c.width), c.middle) << c.text << " in " << c.width;
    }
    StopWindowSystem();
}

TEST(InterfaceFont, IsOneSettingTheUserCanChange) {
    const char *before = std::getenv("QP44_UI_FONT");
    std::string saved = before ? before : "";
    unsetenv("QP44_UI_FONT");
    EXPECT_EQ(InterfaceFontFamily(), kDefaultInterfaceFamily);
    setenv("QP44_UI_FONT", "Liberation Sans", 1);
    EXPECT_EQ(InterfaceFontFamily(), "Liberation Sans");
    // The interface names become it; other faces stay as asked, with the kit's style words.
    EXPECT_EQ(ResolveFace("MS Sans Serif", -11, false, 1, "X").family, "X");
    const FaceRequest kit = ResolveFace("sans-serif:bold", -11, false, 2, "X");
    EXPECT_EQ(kit.family, "X");
    EXPECT_TRUE(kit.bold);
    EXPECT_EQ(kit.pixels, 22);
    EXPECT_EQ(ResolveFace("Courier New", 12, false, 1, "X").family, "monospace");
    EXPECT_EQ(ResolveFace("DejaVu Serif:italic", -11, false, 1, "X").family, "DejaVu Serif");
    if (before)
        setenv("QP44_UI_FONT", saved.c_str(), 1);
    else
        unsetenv("QP44_UI_FONT");
}

// The headless backend on the installed fonts measures what the X11 backend draws: both place the
// glyphs of the same face file by the same advances. Runs where a display is (the x11 case runs it
// under Xvfb).
TEST(InstalledFonts, HeadlessMeasuresAsTheScreenDraws) {
    if (!std::getenv("DISPLAY") || !*std::getenv("DISPLAY"))
        GTEST_SKIP() << "no display";
    struct Asked {
        const char *face;
        int height;
        bool bold;
    };
    const Asked faces[] = {{"MS Sans Serif", -11, false}, {"sans-serif", -11, true}, {"Courier New", -11, false},
                           {"monospace", 13, false},      {"DejaVu Serif", -12, false}};
    const char *texts[] = {"Step", "Over", "FUNC", "Refresh", "The quick brown fox, 0x0000FFFF", "\u00e4\u2026"};
    auto measure = [&](std::unique_ptr<Backend> backend) {
        std::vector<std::string> lines;
        std::string error;
        EXPECT_TRUE(StartWindowSystem(std::move(backend), error)) << error;
        for (const Asked &a : faces) {
            Font f = CreateFont(a.face, a.height, a.bold);
            FontMetrics m = GetFontMetrics(f);
            std::string line = FontFace(f) + " " + std::to_string(m.height) + "/" + std::to_string(m.ascent) + "/" +
                               std::to_string(m.averageCharWidth);
            for (const char *t : texts)
                line += " " + std::to_string(TextWidth(f, t));
            lines.push_back(line);
        }
        StopWindowSystem();
        return lines;
    };
    auto headless = std::make_unique<HeadlessBackend>();
    headless->UseInstalledFonts(true, InterfaceFontFamily());
    const std::vector<std::string> measured = measure(std::move(headless));
    const std::vector<std::string> drawn = measure(MakeX11Backend("", "window_tests"));
    EXPECT_EQ(measured, drawn);
}

// A text far longer than X's 16-bit coordinates reach (a symbol name of thousands of characters) is
// drawn clipped to what shows, not left blank; and a text drawn whole shows as wide as measured.
TEST(InstalledFonts, LongTextsAreDrawnClippedOnScreen) {
    if (!std::getenv("DISPLAY") || !*std::getenv("DISPLAY"))
        GTEST_SKIP() << "no display";
    std::string error;
    ASSERT_TRUE(StartWindowSystem(MakeX11Backend("", "window_tests"), error)) << error;
    static std::string text;
    text = "Refresh";
    WindowSpec spec;
    spec.kind = Kind::kTopLevel;
    spec.text = "Long";
    spec.rect = RectXYWH(0, 0, 300, 60);
    spec.style = kStyleVisible;
    Handle top = CreateWindow(spec);
    SetProcedure(top, [](Handle h, MessageType type, Word w, Word l) -> Word {
        if (type != kMsgPaint)
            return DefaultProcedure(h, type, w, l);
        auto &canvas = *reinterpret_cast<Canvas *>(w);
        canvas.FillRect({0, 0, 300, 60}, Rgb(255, 255, 255));
        canvas.Text({0, 0, 100000, 20}, text, kTextLeft);
        canvas.Text({0, 30, 300, 50}, std::string(6000, 'W') + "x", kTextLeft);
        return 0;
    });
    auto inked = [&](int top_, int bottom) {
        UpdateWindow(top);
        Flush();
        Image image;
        EXPECT_TRUE(CaptureWindow(top, image));
        int right = -1;
        for (int y = top_; y < bottom && y < image.height; ++y)
            for (int x = 0; x < image.width; ++x)
                if (Red(image.pixels[static_cast<std::size_t>(y) * image.width + x]) < 128)
                    right = std::max(right, x);
        return right;
    };
    Invalidate(top);
    const int refresh = inked(0, 20);
    EXPECT_GE(refresh, 0);
    EXPECT_LE(refresh, TextWidth(StockLabelFont(), "Refresh"));
    EXPECT_GE(refresh, TextWidth(StockLabelFont(), "Refres"));
    EXPECT_GT(inked(30, 50), 250) << "the long text's visible part is drawn";
    DestroyWindow(top);
    StopWindowSystem();
}

} // namespace
} // namespace wsys::testing

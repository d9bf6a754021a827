// The splitter: dragging bars within the panes' least sizes, Escape, hidden rows, nesting.
#include "platform/window/tests/fixture.h"

namespace wsys::testing {
namespace {

// Exercises splitters without a real screen: a test builds a frame, gives a splitter its panes,
// then drags, hides or resizes through the driver and the splitter calls. Pane() creates a child
// under the splitter's parent and SplitterSetPane moves it into the splitter, so the splitter has
// to exist first. Results are read back from window rectangles, visibility, focus, the window dump
// and the log of notices. While two panes are shown, the 6-pixel bar comes off the length first
// and the panes share what remains.
class Splitter : public Headless {
  public:
    Handle Pane(Handle splitter, int row, int column) {
        // The id encodes the cell: row 1, column 0 gives 100 + 10 + 0 = 110. The 10 by 10 size
        // does not last, because the splitter lays the pane out once it is set.
        Handle pane = MakeChild(GetParent(splitter), WindowClass::kPlain, 100 + row * 10 + column, RectXYWH(0, 0, 10, 10));
        SplitterSetPane(splitter, row, column, pane);
        return pane;
    }
    std::string Width(Handle h) { return std::to_string(GetWindowRect(h).Width()); }
    std::string Height(Handle h) { return std::to_string(GetWindowRect(h).Height()); }
};

TEST_F(Splitter, DraggingABarResizesBothPanesWithinTheirLeastSizes) {
    Handle top = MakeTop(RectXYWH(0, 0, 400, 300));
    Handle split = SplitterCreate(top, 1, 2, 50);
    Handle left = Pane(split, 0, 0), right = Pane(split, 0, 1);
    // 400 less the 6-pixel bar leaves 394, so each pane gets 197 and the right one starts at 197 +
    // 6 = 203.
    EXPECT_EQ(GetWindowRect(left), RectXYWH(0, 0, 197, 300));
    EXPECT_EQ(GetWindowRect(right), RectXYWH(203, 0, 197, 300));
    EXPECT_EQ(GetParent(left), split);
    Point bar = driver->SplitterBarPoint(split, true, 0);
    driver->Drag(split, bar, {bar.x + 50, bar.y});
    // The sum stays 394: 197 + 50 = 247 on the left leaves 147 on the right. The one notice names
    // bar 0 and the first pane's new size.
    EXPECT_EQ(Width(left) + " " + Width(right), "247 147");
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"splitter moved 0 247 cause 1"}));
    // The bar has moved, so its point is asked for again. A drag to 395 would leave the right pane
    // nothing; it stops at 20, which caps the left at 394 - 20 = 374.
    driver->Drag(split, driver->SplitterBarPoint(split, true, 0), {395, bar.y});
    EXPECT_EQ(Width(left) + " " + Width(right), "374 20") << "a pane keeps 20 pixels";
    driver->Drag(split, driver->SplitterBarPoint(split, true, 0), {2, bar.y});
    EXPECT_EQ(Width(left) + " " + Width(right), "20 374");
    // The dump gives position and size, so the second pane starts at 26: 20 pixels of pane plus 6
    // of bar.
    EXPECT_NE(DumpWindow(top).find("panes 0,0:0,0,20x300 0,1:26,0,374x300"), std::string::npos) << DumpWindow(top);
}

TEST_F(Splitter, EscapeDuringADragPutsEverythingBack) {
    Handle top = MakeTop(RectXYWH(0, 0, 400, 300));
    Handle split = SplitterCreate(top, 1, 2, 50);
    Handle left = Pane(split, 0, 0);
    Pane(split, 0, 1);
    Point bar = driver->SplitterBarPoint(split, true, 0);
    driver->MoveTo(split, bar);
    EXPECT_EQ(backend->CurrentCursor(), Cursor::kSizeWE);
    // Press, move and release are separate calls here, not one Drag, so that Escape can arrive
    // while the button is still down.
    driver->PressAt(split, bar);
    driver->MoveTo(split, {bar.x + 60, bar.y});
    // The tracking bar is drawn inverted outside the paint: the old place twice (gone), the new once.
    const auto &overlay = backend->GetSurface(SurfaceOf(top))->overlay;
    // The bar started at 197 and was moved by 60, hence 257. The counts are taken before Escape,
    // while the drag is still being tracked.
    EXPECT_EQ(std::count(overlay.begin(), overlay.end(), "fill 257,0,6x300 #000000"), 1);
    EXPECT_EQ(std::count(overlay.begin(), overlay.end(), "fill 197,0,6x300 #000000"), 2);
    driver->Key(kKeyEscape);
    // The release comes after Escape and 60 pixels away, so it would change the width if the drag
    // were still alive. The pane must stay at 197 and no notice may be logged.
    driver->ReleaseAt(split, {bar.x + 60, bar.y});
    EXPECT_EQ(Width(left), "197");
    EXPECT_TRUE(TakeLog().empty());
}

TEST_F(Splitter, AHiddenRowGivesItsSpaceAndGetsItBack) {
    Handle top = MakeTop(RectXYWH(0, 0, 400, 300));
    Handle split = SplitterCreate(top, 2, 1, 50);
    Handle upper = Pane(split, 0, 0), lower = Pane(split, 1, 0);
    // Fixing the first row at 100 leaves 300 - 6 - 100 = 194 for the second.
    SplitterSetIdealSize(split, true, 0, 100);
    EXPECT_EQ(Height(upper) + " " + Height(lower), "100 194");
    SplitterHideRow(split, 1);
    EXPECT_TRUE(SplitterIsHidden(split, true, 1));
    // With a single row shown there is no bar to subtract, so the row gets the full 300 and not
    // 294.
    EXPECT_EQ(Height(upper), "300");
    EXPECT_FALSE(IsVisible(lower));
    SplitterHideRow(split, 0);
    // Both rows are hidden just before this call, so row 1 comes back alone and takes all 300.
    // Showing row 0 afterwards restores 100 and 194, which shows that the ideal size outlives
    // hiding.
    SplitterShowRow(split, 1);
    EXPECT_EQ(Height(lower), "300");
    SplitterShowRow(split, 0);
    EXPECT_EQ(Height(upper) + " " + Height(lower), "100 194");
    EXPECT_TRUE(IsVisible(lower));
}

// A pane that had the keys and is hidden hands them to a shown one: the pane beside it that takes
// them, else the window's next control that does; only with none does the frame keep them. Hiding a
// pane without the keys leaves them where they are.
TEST_F(Splitter, AHiddenPaneHandsItsKeysToAShownOne) {
    struct Case {
        const char *what;
        bool lowerTakesKeys, fieldBelow;
        int hide;        // the row hidden
        int focusBefore; // 0 upper, 1 lower, 2 the field
        int focusAfter;  // 0 upper, 1 lower, 2 the field, 3 the frame
    } cases[] = {
        {"to the pane beside", true, true, 0, 0, 1},
        {"back to the first pane", true, true, 1, 1, 0},
        {"past a pane that takes no keys", false, true, 0, 0, 2},
        {"to the frame when nothing takes them", false, false, 0, 0, 3},
        {"a pane without the keys", true, true, 1, 2, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Handle top = MakeTop(RectXYWH(0, 0, 400, 300));
        // The splitter stops at 250 so that the edit field at 260 lies below it.
        Handle split = SplitterCreate(top, 2, 1, 50, RectXYWH(0, 0, 400, 250));
        Handle upper = MakeChild(top, WindowClass::kPlain, 100, RectXYWH(0, 0, 10, 10), kStyleTabStop);
        Handle lower = MakeChild(top, WindowClass::kPlain, 110, RectXYWH(0, 0, 10, 10),
                                 c.lowerTakesKeys ? kStyleTabStop : 0);
        SplitterSetPane(split, 0, 0, upper);
        SplitterSetPane(split, 1, 0, lower);
        Handle field = c.fieldBelow ? MakeChild(top, WindowClass::kEdit, 7, RectXYWH(0, 260, 100, 20), kStyleTabStop) : 0;
        // The focus numbers of a case index this array, 3 being the frame. The field is 0 in the
        // case without one, and that case neither starts nor ends on it.
        const Handle windows[] = {upper, lower, field, top};
        SetFocus(windows[c.focusBefore]);
        driver->Pump();
        SplitterHideRow(split, c.hide);
        driver->Pump();
        EXPECT_EQ(GetFocus(), windows[c.focusAfter]);
        EXPECT_TRUE(c.focusAfter == 3 || IsVisible(GetFocus()));
        DestroyWindow(top);
        driver->Pump();
    }
}

TEST_F(Splitter, NestedSplittersFollowTheirFrameKeepingAllButTheLastSizes) {
    Handle top = MakeTop(RectXYWH(0, 0, 400, 300));
    Handle outer = SplitterCreate(top, 1, 2, 50);
    Handle inner = SplitterCreate(top, 2, 1, 51, RectXYWH(0, 0, 100, 100));
    // This must precede the calls to Pane for the inner splitter: its parent is the outer one from
    // here on, so its panes are created there before they move into it.
    SplitterSetPane(outer, 0, 0, inner);
    Handle right = Pane(outer, 0, 1);
    Handle upper = Pane(inner, 0, 0), lower = Pane(inner, 1, 0);
    SplitterSetIdealSize(outer, false, 0, 150);
    SplitterSetIdealSize(inner, true, 0, 80);
    MoveWindow(top, -1, -1, 600, 500);
    driver->Pump();
    // The first sizes, 150 and 80, survive the growth to 600 by 500 and the last panes absorb it:
    // 600 - 150 - 6 = 444 wide and 500 - 80 - 6 = 414 high.
    EXPECT_EQ(GetWindowRect(inner), RectXYWH(0, 0, 150, 500));
    EXPECT_EQ(GetWindowRect(right), RectXYWH(156, 0, 444, 500));
    EXPECT_EQ(GetWindowRect(upper), RectXYWH(0, 0, 150, 80));
    EXPECT_EQ(GetWindowRect(lower), RectXYWH(0, 86, 150, 414));
}

TEST_F(Splitter, ThePanesNoticesGoOnToTheSplittersOwner) {
    Handle top = MakeTop(RectXYWH(0, 0, 400, 300));
    Handle outer = SplitterCreate(top, 1, 2, 50);
    Handle inner = SplitterCreate(top, 2, 1, 51, RectXYWH(0, 0, 100, 100));
    SplitterSetPane(outer, 0, 0, inner);
    Handle tabs = MakeChild(top, WindowClass::kTabControl, 52, RectXYWH(0, 0, 10, 10));
    TabInsert(tabs, -1, "One");
    TabInsert(tabs, -1, "Two");
    SplitterSetPane(inner, 1, 0, tabs);
    driver->Pump();
    log.clear();
    // The tab control sits two splitters below the frame, yet its notices must reach the frame's
    // log. The setup's own entries were cleared first, so only this click's pair is compared.
    driver->ClickAt(tabs, driver->TabPoint(tabs, 1));
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"tab changing 1 0 cause 1", "tab changed 1 0 cause 1"}));
}

} // namespace
} // namespace wsys::testing

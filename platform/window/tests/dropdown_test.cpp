// How tall a combo box's drop-down opens.
#include "fixture.h"

namespace wsys::testing {
namespace {

using DropDown = Headless;

// A drop-down opens tall enough for its items, up to eight rows, however high the combo box was
// made (a layout that gives it only its closed height), more when the box was made taller, and
// never past the bottom of the screen.
TEST_F(DropDown, OpensTallEnoughForItsItems) {
    struct Case {
        int items;
        int madeHeight; // the combo box's height when made (its drop-down's, by the convention)
        int top;        // where the box sits in the window
        int rows;       // the rows the open list shows
    };
    const Case cases[] = {
        {5, 20, 10, 5},   // only the closed height given: all five items
        {3, 200, 10, 3},  // taller than the items: no more than they need
        {20, 20, 10, 8},  // many items: eight rows and a scroll bar
        {20, 300, 10, 20},  // the owner asked for more room: it gets it
        {20, 20, 700, 8}, // near the bottom of the screen: it opens upwards, just as tall
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.items) + " items in " + std::to_string(c.madeHeight));
        Handle top = MakeTop(RectXYWH(0, 0, 400, 760), "T");
        Handle combo = MakeChild(top, WindowClass::kComboBox, 7, RectXYWH(10, c.top, 150, c.madeHeight),
                                 kStyleTabStop | kStyleDropDownList);
        for (int i = 0; i < c.items; ++i)
            ListAddItem(combo, "item " + std::to_string(i));
        driver->Pump();
        ComboShowDropDown(combo, true);
        driver->Pump();
        Handle list = ComboDropDownList(combo);
        ASSERT_NE(list, 0u);
        EXPECT_EQ(ListVisibleRows(list), c.rows);
        const Rect drop = GetWindowRect(GetParent(list));
        EXPECT_LE(drop.bottom, 768);
        ComboShowDropDown(combo, false);
        DestroyWindow(top);
    }
}

// A drop-down is as wide as its box, or as its longest item when that is wider (a history of long
// names under a narrow search box), and stays on the screen: by the screen's edge it moves left, and
// it is never wider than the screen.
TEST_F(DropDown, IsAsWideAsItsLongestItemOnTheScreen) {
    struct Case {
        int left;            // where the box sits in the window
        std::string longest; // its longest item
    };
    const Case cases[] = {
        {10, "short"},               // narrower than the box: the box's width
        {10, std::string(60, 'w')},  // wider: the item's width
        {900, std::string(60, 'w')}, // by the screen's right edge: moved left
        {10, std::string(400, 'w')}, // wider than the screen: the screen's width
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.left) + " " + std::to_string(c.longest.size()));
        Handle top = MakeTop(RectXYWH(0, 0, 1024, 300), "T");
        Handle combo =
            MakeChild(top, WindowClass::kComboBox, 7, RectXYWH(c.left, 10, 100, 20), kStyleTabStop);
        for (const std::string &item : {std::string("a"), c.longest, std::string("b")})
            ListAddItem(combo, item);
        driver->Pump();
        ComboShowDropDown(combo, true);
        driver->Pump();
        Handle list = ComboDropDownList(combo);
        ASSERT_NE(list, 0u);
        const Rect drop = GetWindowRect(GetParent(list));
        const int needed =
            TextWidth(GetFont(combo) ? GetFont(combo) : StockLabelFont(), c.longest) + 2 * kTextInset + 4;
        EXPECT_EQ(drop.Width(), std::min(std::max(100, needed), 1024));
        EXPECT_EQ(GetWindowRect(list).Width(), drop.Width());
        EXPECT_GE(drop.left, 0);
        EXPECT_LE(drop.right, 1024);
        if (drop.Width() < 1024) {
            EXPECT_EQ(drop.left, std::min(c.left, 1024 - drop.Width()));
        }
        ComboShowDropDown(combo, false);
        DestroyWindow(top);
    }
}

} // namespace
} // namespace wsys::testing

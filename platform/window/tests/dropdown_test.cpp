// How tall and where a combo box's drop-down opens, and where a menu bar's menus open.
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

// In a window manager's frame (a title bar and borders before the window's own corner), a combo box's
// drop-down opens just below the box and a menu just below its title in the menu bar, where they show
// on the screen, and a screen point is found in the window where it shows: the window's place is its
// frame's corner, and the frame lies between it and them.
TEST_F(DropDown, OpensUnderItsOwnerInsideAWindowManagersFrame) {
    for (const Rect frame : {Rect{}, Rect{2, 21, 2, 2}}) {
        SCOPED_TRACE("frame top " + std::to_string(frame.top));
        backend->SetFrameMargins(frame);
        Handle top = MakeTop(RectXYWH(100, 50, 400, 300), "T");
        Handle bar = CreateMenuBar();
        Handle file = CreatePopupMenu();
        AppendMenuItem(file, 10001, "&Open");
        AppendSubmenu(bar, file, "&File");
        SetWindowMenu(top, bar);
        Handle combo = MakeChild(top, WindowClass::kComboBox, 7, RectXYWH(10, 30, 150, 20),
                                 kStyleTabStop | kStyleDropDownList);
        ListAddItem(combo, "one");
        driver->Pump();
        const Point client{100 + frame.left, 50 + frame.top + kMenuBarHeight};
        EXPECT_EQ(ClientToScreen(top, {0, 0}), client);
        // A point is found in the window where it shows: its last row, not the title bar above it.
        const int height = GetClientRect(top).Height();
        EXPECT_TRUE(ClientAreaHolds(top, {client.x, client.y + height - 1}));
        EXPECT_FALSE(ClientAreaHolds(top, {client.x, client.y - 1}));

        ComboShowDropDown(combo, true);
        driver->Pump();
        const Rect drop = GetWindowRect(GetParent(ComboDropDownList(combo)));
        EXPECT_EQ(drop.left, client.x + 10);
        EXPECT_EQ(drop.top, client.y + 30 + GetWindowRect(combo).Height());
        ComboShowDropDown(combo, false);

        driver->Key('F', kModAlt);
        ASSERT_FALSE(Sys().tracker.levels.empty());
        const Rect menu = GetWindowRect(Sys().tracker.levels.front().window);
        EXPECT_EQ(menu.top, client.y) << "the menu opens just below the bar, over nothing of its title";
        EXPECT_GE(menu.left, 100 + frame.left);
        driver->Key(kKeyEscape);
        driver->Key(kKeyEscape);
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

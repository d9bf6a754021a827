// Keys of an entry field, how menus show entries that cannot be chosen, and how selections show.
#include "fixture.h"

namespace wsys::testing {
namespace {

using Entry = Headless;

TEST_F(Entry, ControlASelectsTheWholeText) {
    Handle top = MakeTop();
    Handle edit = MakeChild(top, WindowClass::kEdit, 1, RectXYWH(10, 10, 200, 20), kStyleTabStop, "some text");
    SetFocus(edit);
    EditSetSelection(edit, 2, 2);
    driver->Key('A', kModControl);
    int from = -1, to = -1;
    EditGetSelection(edit, &from, &to);
    EXPECT_EQ(from, 0);
    EXPECT_EQ(to, 9);
    // Typing replaces it.
    driver->Type("x");
    EXPECT_EQ(GetText(edit), "x");
}

using Menus = Headless;

// The pointer over a disabled entry does not light it as if it could be chosen; over an enabled one
// it does.
TEST_F(Menus, ADisabledEntryIsNotLit) {
    Handle top = MakeTop();
    Handle bar = CreateMenuBar();
    Handle file = CreatePopupMenu();
    AppendMenuItem(file, 10001, "&Open");
    AppendMenuItem(file, 10002, "&Save");
    AppendSubmenu(bar, file, "&File");
    SetWindowMenu(top, bar);
    EnableMenuItem(bar, 10001, false);
    driver->Pump();
    driver->Key('F', kModAlt);
    ASSERT_FALSE(Sys().tracker.levels.empty());
    const Handle popup = Sys().tracker.levels.back().window;
    const std::vector<Rect> rects = MenuPopupItemRects(popup);
    ASSERT_EQ(rects.size(), 2u);
    auto lit = [&] {
        driver->Pump();
        for (const std::string &line : backend->GetSurface(SurfaceOf(popup))->displayList)
            if (line.starts_with("fill") && line.ends_with("#0078d7"))
                return true;
        return false;
    };
    for (int entry : {0, 1}) {
        const Rect r = rects[static_cast<std::size_t>(entry)];
        driver->MoveTo(popup, {(r.left + r.right) / 2, (r.top + r.bottom) / 2});
        EXPECT_EQ(lit(), entry == 1) << "entry " << entry;
    }
    driver->Key(kKeyEscape);
    driver->Key(kKeyEscape);
}

using Selection = Headless;

// A selected row is light text on the selection colour while its list has the focus, and dark
// text on a plainly visible grey (not the near-white face colour) while it does not.
TEST_F(Selection, RowsAreReadableWithAndWithoutTheFocus) {
    Handle top = MakeTop();
    Handle report = MakeChild(top, WindowClass::kReportList, 1, RectXYWH(10, 10, 200, 100),
                              kStyleTabStop | kStyleShowSelectionAlways);
    Handle other = MakeChild(top, WindowClass::kEdit, 2, RectXYWH(10, 150, 100, 20), kStyleTabStop);
    ReportInsertColumn(report, 0, "Name", ColumnAlign::kLeft, 150);
    ReportInsertItem(report, 0, 0);
    ReportSetItemText(report, 0, 0, "chosen");
    ReportSelect(report, 0, true);
    for (bool focused : {true, false}) {
        SCOPED_TRACE(focused ? "focused" : "not focused");
        SetFocus(focused ? report : other);
        std::vector<std::string> text = DrawnWith(top, "'chosen'");
        ASSERT_EQ(text.size(), 1u);
        EXPECT_NE(text[0].find(focused ? "#ffffff" : "#000000"), std::string::npos) << text[0];
        bool filled = false;
        for (const std::string &line : Drawn(top))
            filled |= line.starts_with("fill") && line.ends_with(focused ? "#0078d7" : "#cccccc");
        EXPECT_TRUE(filled);
    }
}

} // namespace
} // namespace wsys::testing

// A right click on a list, report list or tree: the row under the pointer becomes the selection
// before the popup menu's request reaches the window, so that the menu acts on that row.
#include "fixture.h"

namespace wsys::testing {
namespace {

using RightClick = Headless;

// Each control with three rows, the first selected; a right click on the third selects it (the
// owner told, as for a click) before the window gets kMsgContextMenu. In a list of several
// selected rows, a right click on one of them keeps them all.
TEST_F(RightClick, SelectsTheRowUnderThePointerBeforeThePopup) {
    enum class Control { kList, kExtendedList, kReport, kTree };
    for (Control control : {Control::kList, Control::kExtendedList, Control::kReport, Control::kTree}) {
        SCOPED_TRACE(static_cast<int>(control));
        Handle top = MakeTop(RectXYWH(10, 20, 400, 300), "Rows");
        const Rect area = RectXYWH(10, 10, 300, 200);
        Handle h = 0;
        std::vector<TreeItem> items;
        std::function<Point(int)> rowPoint;
        std::function<std::vector<int>()> selected;
        switch (control) {
        case Control::kList:
        case Control::kExtendedList:
            h = MakeChild(top, WindowClass::kListBox, 5, area,
                          control == Control::kExtendedList ? kStyleExtendedSelection : 0);
            for (const char *row : {"one", "two", "three"})
                ListAddItem(h, row);
            if (control == Control::kList)
                ListSetCurrent(h, 0);
            else
                ListSelect(h, 0, true);
            rowPoint = [&](int row) {
                return Point{40, 2 + ListItemHeight(h) * row + ListItemHeight(h) / 2};
            };
            selected = [&] { return ListSelectedItems(h); };
            break;
        case Control::kReport:
            h = MakeChild(top, WindowClass::kReportList, 5, area);
            ReportInsertColumn(h, 0, "Name", ColumnAlign::kLeft, 120);
            for (const char *row : {"one", "two", "three"})
                ReportSetItemText(h, ReportInsertItem(h, -1, 0), 0, row);
            ReportSelect(h, 0, true);
            rowPoint = [&](int row) { return driver->ReportCellPoint(h, row); };
            selected = [&] {
                std::vector<int> rows;
                for (int i = ReportNextSelected(h, -1); i >= 0; i = ReportNextSelected(h, i))
                    rows.push_back(i);
                return rows;
            };
            break;
        case Control::kTree:
            h = MakeChild(top, WindowClass::kTreeView, 5, area, kTreeHasButtons | kTreeHasLines);
            for (const char *row : {"one", "two", "three"}) {
                TreeItemSpec spec;
                spec.text = row;
                items.push_back(TreeInsertItem(h, 0, kTreeLast, spec));
            }
            TreeSelectItem(h, items[0]);
            rowPoint = [&](int row) { return driver->TreeItemPoint(h, items[row]); };
            selected = [&] {
                auto at = std::find(items.begin(), items.end(), TreeSelection(h));
                return at == items.end() ? std::vector<int>{}
                                         : std::vector<int>{static_cast<int>(at - items.begin())};
            };
            break;
        }
        driver->Pump();
        if (control == Control::kExtendedList) {
            driver->ClickWith(h, rowPoint(1), kModControl);
            ASSERT_EQ(selected(), (std::vector<int>{0, 1}));
            driver->ClickAt(h, rowPoint(1), 3);
            EXPECT_EQ(selected(), (std::vector<int>{0, 1})) << "a selected row keeps the others";
        }
        // What the window learns, in order: the selection first, then the popup's request.
        std::vector<std::string> seen;
        react = [&](Handle, MessageType type, Word w, Word l) -> Word {
            if (type == kMsgContextMenu)
                seen.push_back("context with " + std::to_string(selected().empty() ? -1 : selected().back()));
            else if ((type == kMsgCommand && HighUnsigned(w) == kNotifySelectionChanged) ||
                     (type == kMsgNotify &&
                      (reinterpret_cast<NotifyData *>(l)->code == kNotifySelectionChanged ||
                       reinterpret_cast<NotifyData *>(l)->code == kNotifyTreeSelChanged)))
                seen.push_back("selection");
            return 0;
        };
        driver->ClickAt(h, rowPoint(2), 3);
        driver->Pump();
        EXPECT_EQ(selected(), std::vector<int>{2});
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen.front(), "selection");
        EXPECT_EQ(seen.back(), "context with 2");
        react = nullptr;
        DestroyWindow(top);
    }
}

// A right click on a text pane (the code window's source) puts the caret on the line clicked before
// the popup's request, so that the popup's entries act on that line; a click inside the selection
// keeps it, for the popup to act on it whole.
TEST_F(RightClick, PutsATextPanesCaretWhereClickedUnlessInsideTheSelection) {
    Handle top = MakeTop(RectXYWH(10, 20, 400, 300), "Text");
    Handle h = MakeChild(top, WindowClass::kTextPane, 5, RectXYWH(10, 10, 300, 200));
    TextSet(h, "line one\r\nline two\r\nline three\r\nline four\r\nline five");
    SetFont(h, StockLabelFont());
    const FontMetrics m = GetFontMetrics(GetFont(h));
    const int lineHeight = m.height + m.externalLeading;
    auto linePoint = [&](int line) { return Point{6, 2 + line * lineHeight + lineHeight / 2}; };
    auto lineStart = [](int line) { return std::vector<int>{0, 10, 20, 32, 43}.at(line); };
    driver->Pump();
    TextSetSelection(h, lineStart(2), lineStart(2)); // the caret on the third line
    int caretAtPopup = -1;
    react = [&](Handle, MessageType type, Word, Word) -> Word {
        if (type == kMsgContextMenu) {
            int start = 0, end = 0;
            TextGetSelection(h, &start, &end);
            caretAtPopup = start == end ? TextLineOf(h, start) : -2;
        }
        return 0;
    };
    driver->ClickAt(h, linePoint(0), 3);
    driver->Pump();
    EXPECT_EQ(caretAtPopup, 0) << "the caret is on the line clicked when the popup is asked for";
    // A selection over lines two and three; a right click inside it keeps it.
    TextSetSelection(h, lineStart(1), lineStart(3));
    caretAtPopup = -1;
    driver->ClickAt(h, linePoint(2), 3);
    driver->Pump();
    int start = 0, end = 0;
    TextGetSelection(h, &start, &end);
    EXPECT_EQ(start, lineStart(1));
    EXPECT_EQ(end, lineStart(3));
    // Outside it, the caret moves there.
    driver->ClickAt(h, linePoint(4), 3);
    driver->Pump();
    EXPECT_EQ(caretAtPopup, 4);
    react = nullptr;
    DestroyWindow(top);
}

} // namespace
} // namespace wsys::testing

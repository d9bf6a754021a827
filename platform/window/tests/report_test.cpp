// The report list view: header clicks and column sizing, selection by clicks and keys, texts asked
// of the owner, find, sort, and a virtual list of a million items.
#include "platform/window/tests/fixture.h"

#include <cstring>
#include <set>

namespace wsys::testing {
namespace {

// Drives a report list with simulated mouse and keys, then checks it through the Report calls, the
// owner's notices and the recorded drawing. SetUp fills one list of six items under a top-level
// window, and tests that need another style call Make for a second list in the same rectangle.
// Notices gather in the shared log until they are taken or cleared, so a test that counts them has
// to empty the log after its own preparation. Tests whose texts come from the owner install react,
// which answers the list's requests while it paints.
class Report : public Headless {
  public:
    void SetUp() override {
        Headless::SetUp();
        top = MakeTop(RectXYWH(0, 0, 400, 300));
        list = Make(0);
        for (const char *name : {"main.c", "Makefile", "util.c", "util.h", "lib.a", "readme"}) {
            // The item's data is the length of its name times 100 plus the count before the
            // insertion, so it is unique and orders by length, then position: main.c gets 600,
            // Makefile 801 and lib.a 504. The sorting test depends on these numbers.
            int item = ReportInsertItem(list, -1, static_cast<Word>(std::strlen(name)) * 100 + ReportCount(list));
            ReportSetItemText(list, item, 0, name);
            ReportSetItemText(list, item, 1, std::to_string(item * 10));
        }
        driver->Pump();
        // Whatever the insertions and the first paint logged is dropped, so that a test finds only
        // what it caused itself.
        log.clear();
    }
    // The widths 120 and 60 are the starting point of the column sizing test, which expects 150
    // after a drag of 30.
    Handle Make(std::uint32_t style) {
        Handle h = MakeChild(top, WindowClass::kReportList, 9, RectXYWH(10, 10, 300, 200),
                             kStyleTabStop | kStyleBorder | style);
        ReportInsertColumn(h, 0, "Name", ColumnAlign::kLeft, 120);
        ReportInsertColumn(h, 1, "Size", ColumnAlign::kRight, 60);
        return h;
    }
    // Walks the selected items upwards from -1 until a negative index comes back. Items 1 and 3
    // with the focus on 3 give "1 3 focus 3"; an empty selection leaves a leading space, as in "
    // focus -1".
    std::string Selection(Handle l) {
        std::string out;
        for (int i = ReportNextSelected(l, -1); i >= 0; i = ReportNextSelected(l, i))
            out += (out.empty() ? "" : " ") + std::to_string(i);
        return out + " focus " + std::to_string(ReportFocus(l));
    }
    // Takes the log and leaves out the command and context lines. A call whose result is ignored
    // serves to discard what was logged so far.
    std::vector<std::string> Notices() {
        std::vector<std::string> lines;
        for (const std::string &line : TakeLog())
            if (!line.starts_with("command") && !line.starts_with("context"))
                lines.push_back(line);
        return lines;
    }

    Handle top = 0, list = 0;
};

TEST_F(Report, HeadingClicksTellTheColumnAndDraggingAnEdgeSizesIt) {
    driver->ClickAt(list, driver->HeadingPoint(list, 1));
    EXPECT_EQ(Notices(), (std::vector<std::string>{"column click 1 0 cause 1"}));
    Point edge = driver->HeaderEdgePoint(list, 0);
    // 2 pixels from the edge is inside the sizing zone, and 20 pixels, tried next, is outside it.
    driver->MoveTo(list, {edge.x - 2, edge.y});
    EXPECT_EQ(backend->CurrentCursor(), Cursor::kSizeWE) << "the size cursor within 3 pixels of the edge";
    driver->MoveTo(list, {edge.x - 20, edge.y});
    EXPECT_EQ(backend->CurrentCursor(), Cursor::kArrow);
    driver->Drag(list, edge, {edge.x + 30, edge.y});
    EXPECT_EQ(ReportColumnWidth(list, 0), 150);
    EXPECT_EQ(Notices(), (std::vector<std::string>{"column resized 150 0 cause 1"}));
    // The edge moved with the first drag, so its point is asked for again; the old one would no
    // longer grab it.
    driver->Drag(list, driver->HeaderEdgePoint(list, 0), {0, edge.y});
    EXPECT_EQ(ReportColumnWidth(list, 0), 0) << "never below 0";
    // A negative width set by a call is refused and leaves the column at 60, while the drag above
    // stops at 0.
    EXPECT_FALSE(ReportSetColumnWidth(list, 1, -5));
    EXPECT_EQ(ReportColumnWidth(list, 1), 60);
    EXPECT_NE(DumpWindow(top).find("columns 'Name' 0 left 'Size' 60 right count 6"), std::string::npos);
}

TEST_F(Report, ClicksAndKeysWithModifiersSelectAndMoveTheFocusWithOneNoticeEach) {
    struct Case {
        const char *name;
        std::vector<int> start; // selected items; the last is the focus and anchor
        std::function<void(Report &)> act;
        std::string after;
    };
    // The returned function copies item and modifiers, since it runs from the table long after
    // this call has ended.
    auto click = [](int item, int modifiers) {
        return [=](Report &t) { t.driver->ClickWith(t.list, t.driver->ReportCellPoint(t.list, item), modifiers); };
    };
    auto key = [](int k, int modifiers) { return [=](Report &t) { t.driver->Key(k, modifiers); }; };
    const Case cases[] = {
        {"click", {1, 2}, click(4, 0), "4 focus 4"},
        {"ctrl+click adds", {1}, click(3, kModControl), "1 3 focus 3"},
        {"ctrl+click removes", {1, 3}, click(3, kModControl), "1 focus 3"},
        {"shift+click from the anchor", {1}, click(4, kModShift), "1 2 3 4 focus 4"},
        {"shift+click upwards", {4}, click(2, kModShift), "2 3 4 focus 2"},
        {"down", {1}, key(kKeyDown, 0), "2 focus 2"},
        {"shift+down extends", {1}, key(kKeyDown, kModShift), "1 2 focus 2"},
        {"ctrl+down moves the focus only", {1}, key(kKeyDown, kModControl), "1 focus 2"},
        {"ctrl+space toggles the focus", {1}, [](Report &t) {
             // Ctrl+Down carries the focus from 1 to 2 without selecting, so that Ctrl+Space has
             // an unselected item to add.
             t.driver->Key(kKeyDown, kModControl);
             t.driver->Key(kKeySpace, kModControl);
         }, "1 2 focus 2"},
        {"end", {1}, key(kKeyEnd, 0), "5 focus 5"},
        {"shift+home", {3}, key(kKeyHome, kModShift), "0 1 2 3 focus 0"},
        {"page down", {0}, key(kKeyPageDown, 0), "5 focus 5"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Item -1 stands for all items: the selection left by the previous case is cleared before
        // this one's start is set up.
        ReportSelect(list, -1, false);
        for (int i : c.start)
            ReportSelect(list, i, true);
        // The last start item takes the focus, so a case must name at least one.
        ReportSetFocus(list, c.start.back());
        SetFocus(list);
        driver->Pump();
        // Setting up the start logs notices as well; they must go before the action, or the count
        // below would include them.
        log.clear();
        c.act(*this);
        EXPECT_EQ(Selection(list), c.after);
        std::vector<std::string> notices = Notices();
        // One notice per action (the Ctrl+Space case acts twice).
        EXPECT_EQ(notices.size(), std::string(c.name).starts_with("ctrl+space") ? 2u : 1u);
    }
}

TEST_F(Report, SingleSelectionKeepsOneAndEnterOrADoubleClickActivates) {
    Handle single = Make(kStyleSingleSelection);
    for (int i = 0; i < 3; ++i)
        ReportSetItemText(single, ReportInsertItem(single, -1, i), 0, "x");
    driver->ClickAt(single, driver->ReportCellPoint(single, 0));
    // With Shift a list of several selections would take 0 to 2; this one must end with 2 alone.
    driver->ClickWith(single, driver->ReportCellPoint(single, 2), kModShift);
    EXPECT_EQ(Selection(single), "2 focus 2");
    log.clear();
    // Enter acts on the focused item 2, through the keyboard focus that the clicks gave the list.
    // The double click then has to report both itself and an activation of item 1.
    driver->Key(kKeyEnter);
    driver->DoubleClickAt(single, driver->ReportCellPoint(single, 1));
    std::vector<std::string> notices = Notices();
    EXPECT_EQ(std::count(notices.begin(), notices.end(), "activate 2 0 cause 2"), 1);
    EXPECT_EQ(std::count(notices.begin(), notices.end(), "double 1 0 cause 1"), 1);
    EXPECT_EQ(std::count(notices.begin(), notices.end(), "activate 1 0 cause 1"), 1);
}

TEST_F(Report, TextsOnDemandAreAskedOnlyForTheRowsThatShow) {
    Handle asked = Make(0);
    for (int i = 0; i < 1000; ++i)
        ReportSetItemText(asked, ReportInsertItem(asked, -1, i), 0, kReportTextOnDemand);
    std::set<std::intptr_t> items;
    // The cast is made for each message, but the pointer is followed only for kMsgNotify, where
    // the last argument carries a NotifyData. The answer is built from the item's data, which
    // equals its index here.
    react = [&](Handle, MessageType type, Word, Word l) -> Word {
        auto *n = reinterpret_cast<NotifyData *>(l);
        if (type == kMsgNotify && n->code == kNotifyGetItemText) {
            items.insert(n->item);
            n->text = "row " + std::to_string(n->data);
        }
        return 0;
    };
    Invalidate(top);
    driver->Pump();
    ASSERT_FALSE(items.empty());
    // One row more than fits is allowed, for a row that shows in part at the bottom.
    EXPECT_LE(static_cast<int>(items.size()), ReportVisibleRows(asked) + 1);
    // The set holds distinct items, so a largest one equal to the size less one means that the
    // rows from 0 on were asked for without a gap.
    EXPECT_EQ(*items.rbegin(), static_cast<std::intptr_t>(items.size()) - 1);
    // This comes last because it brings in item 500, far beyond the rows that the checks above
    // allow.
    EXPECT_EQ(ReportItemText(asked, 500, 0), "row 500");
}

TEST_F(Report, FindWrapsIgnoresCaseAndMatchesWholeTextsOrBeginnings) {
    struct Case {
        int after;
        const char *text;
        bool whole;
        int found;
    };
    // Items: main.c, Makefile, util.c, util.h, lib.a, readme.
    const Case cases[] = {
        {-1, "ma", false, 0},     {0, "ma", false, 1},       {1, "MA", false, 0}, // wraps to the start
        {-1, "util.h", true, 3},  {-1, "util", true, -1},    {2, "util", false, 3},
        {3, "util", false, 2},    {3, "util.h", true, 3},    {-1, "zzz", false, -1},
    };
    // The search starts behind the given item and ends with that item itself: after 3, "util"
    // passes 4, 5, 0 and 1 and finds 2, and the whole text "util.h" comes round to 3 again.
    for (const Case &c : cases)
        EXPECT_EQ(ReportFind(list, c.after, c.text, c.whole), c.found) << c.after << " " << c.text;
    EXPECT_EQ(Selection(list), " focus -1") << "find selects nothing";
}

TEST_F(Report, SortingMovesTheSelectionAndFocusWithTheirItems) {
    ReportSelect(list, 1, true); // Makefile
    ReportSelect(list, 4, true); // lib.a
    ReportSetFocus(list, 4);
    // By the data: the name's length, then the first position.
    ReportSortItems(list, [](Word a, Word b) { return a < b; });
    std::vector<std::string> order;
    for (int i = 0; i < ReportCount(list); ++i)
        order.push_back(ReportItemText(list, i, 0));
    // The data in order are 504, 600, 602, 603, 605 and 801. Makefile moves from 1 to 5 and lib.a
    // from 4 to 0, hence the selection "0 5" with the focus on 0.
    EXPECT_EQ(order, (std::vector<std::string>{"lib.a", "main.c", "util.c", "util.h", "readme", "Makefile"}));
    EXPECT_EQ(Selection(list), "0 5 focus 0");
}

// A selection made at once (the items a sort moved) replaces the old one, passes over items out of
// range and tells the owner once; a walk over scattered selected items finds each in turn.
TEST_F(Report, ItemsSelectedAtOnceReplaceTheSelectionWithOneNotice) {
    ReportSelect(list, 0, true);
    Notices();
    // With six items, 9 and -1 are the ones out of range.
    std::vector<int> rows{1, 3, 4, 9, -1};
    ReportSelectItems(list, rows);
    // Only the selected items are compared; the focus part is cut off.
    EXPECT_EQ(Selection(list).substr(0, 5), "1 3 4");
    int notices = 0;
    for (const std::string &line : Notices())
        notices += line.starts_with("selection ") ? 1 : 0;
    EXPECT_EQ(notices, 1);
    Handle big = Make(kStyleOwnerData);
    ASSERT_TRUE(ReportSetItemCount(big, 1000000));
    std::vector<int> every;
    // Every third item from 1 to 999997 makes 333333 separate selected items, with no two
    // adjacent.
    for (int i = 1; i < 1000000; i += 3)
        every.push_back(i);
    ReportSelectItems(big, every);
    EXPECT_EQ(ReportSelectedCount(big), static_cast<int>(every.size()));
    std::size_t walked = 0;
    // The index into every advances together with the walk, so a skipped or repeated item fails at
    // once; the check after the loop catches a walk that ends early.
    for (int i = ReportNextSelected(big, -1); i >= 0; i = ReportNextSelected(big, i), ++walked)
        ASSERT_EQ(i, every[walked]);
    EXPECT_EQ(walked, every.size());
}

TEST_F(Report, AVirtualListOfAMillionPaintsItsPageSelectsEverythingAndReachesTheEnd) {
    Handle big = Make(kStyleOwnerData);
    EXPECT_FALSE(ReportSetItemCount(big, -1));
    ASSERT_TRUE(ReportSetItemCount(big, 1000000));
    int asked = 0;
    react = [&](Handle, MessageType type, Word, Word l) -> Word {
        auto *n = reinterpret_cast<NotifyData *>(l);
        if (type == kMsgNotify && n->code == kNotifyGetItemText) {
            ++asked;
            n->text = "item " + std::to_string(n->item);
        }
        return 0;
    };
    Invalidate(top);
    driver->Pump();
    EXPECT_LE(asked, 2 * (ReportVisibleRows(big) + 1)) << "two columns of the visible rows";
    // Item -1 selects the whole list here, without a call for each item.
    ReportSelect(big, -1, true);
    EXPECT_EQ(ReportSelectedCount(big), 1000000);
    EXPECT_EQ(ReportNextSelected(big, 999998), 999999);
    SetFocus(big);
    driver->Key(kKeyEnd);
    EXPECT_EQ(ReportFocus(big), 999999);
    // The last item sits on the bottom row: with 10 visible rows the top would be 999990.
    EXPECT_EQ(ReportTop(big), 1000000 - ReportVisibleRows(big));
    EXPECT_FALSE(ReportItemRect(big, 999999).Empty());
    EXPECT_NE(DumpWindow(top).find("count 1000000 top " + std::to_string(ReportTop(big)) + " focus 999999 selected 999999"),
              std::string::npos);
    std::vector<std::string> lastRow = DrawnWith(top, "'item 999999'");
    EXPECT_FALSE(lastRow.empty());
    // The largest count scrolls and paints too.
    ASSERT_TRUE(ReportSetItemCount(big, 2147483647));
    // The count is the largest 32-bit int, so the last item is 2147483646 and adding a page to it
    // would no longer fit in an int.
    driver->Key(kKeyEnd);
    EXPECT_EQ(ReportFocus(big), 2147483646);
    driver->Key(kKeyPageUp);
    driver->Key(kKeyPageDown);
    // The first Page Down makes up for the Page Up; this second one tries to go beyond the end.
    driver->Key(kKeyPageDown);
    EXPECT_EQ(ReportFocus(big), 2147483646) << "a page past the last item stops at it";
    EXPECT_FALSE(DrawnWith(top, "'item 2147483646'").empty());
}

} // namespace
} // namespace wsys::testing

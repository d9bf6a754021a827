// Lists and list views: range operations that a derived list extends, selections, held observers,
// clicks and activation, and drawing only what shows.
#include "platform/kitui/listview.h"

#include "fixture.h"

namespace kitui {

// Checks the list model, its observers and the view that draws it. The model tests change a List
// through its range operations and read the cells back as text with Texts or Grid, while Recorder
// keeps the notices as strings in the order they arrive. The view tests put a RecordingView over a
// whole dialog, drive it with clicks and keys, and look at what it drew and reported. PrintTo
// stands outside the unnamed namespace so that the test library can find it by the argument's type
// when it prints a failed comparison.
void PrintTo(const Cell &c, std::ostream *os) { *os << "cell " << c.row << "," << c.column; }

namespace {

// A list that keeps a parallel column of its own through the range operations, as the tree list
// keeps its expand states.
class TaggedList : public List {
  public:
    // The tags change first and the base class second, and only for rows, since there is one tag
    // per row whatever the number of columns. The start must lie between 0 and the number of tags.
    void InsertRange(int start, int count, Orientation o) override {
        if (o == Orientation::kRows)
            tags.insert(tags.begin() + start, static_cast<std::size_t>(count), std::string("new"));
        List::InsertRange(start, count, o);
    }
    // Takes out the same rows that the base class is about to remove. Nothing is checked here, so
    // start + count must not go past the last row.
    void RemoveRange(int start, int count, Orientation o) override {
        if (o == Orientation::kRows)
            tags.erase(tags.begin() + start, tags.begin() + start + count);
        List::RemoveRange(start, count, o);
    }
    // The target is the index the block has after the move, counted with the block already taken
    // out. Moving two rows from 0 to 2 in a, b, c, d leaves c, d, and putting a, b back at 2 gives
    // c, d, a, b.
    void MoveRange(int from, int to, int count, Orientation o) override {
        // A move that does not fit must leave the tags alone just as the base class leaves the
        // rows alone. With four rows, from 3 with a count of 2 ends at 5 and is refused.
        if (o == Orientation::kRows && from + count <= RowCount() && to + count <= RowCount()) {
            // The block is copied before the erase, which destroys the originals and makes
            // iterators into that part of the vector invalid.
            std::vector<std::string> block(tags.begin() + from, tags.begin() + from + count);
            tags.erase(tags.begin() + from, tags.begin() + from + count);
            tags.insert(tags.begin() + to, block.begin(), block.end());
        }
        List::MoveRange(from, to, count, o);
    }
    std::vector<std::string> tags;
};

std::vector<std::string> Texts(const List &list) {
    std::vector<std::string> out;
    for (int r = 0; r < list.RowCount(); ++r)
        out.push_back(list.DetermineCellName(r, 0));
    return out;
}

TEST(Lists, RangeOperationsKeepADerivedListsParallelColumnInStep) {
    struct Case {
        const char *what;
        // The change works on a plain List reference, so it reaches the derived list only through
        // the virtual range operations.
        void (*change)(List &);
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        {"insert two at 1", [](List &l) { l.InsertRange(1, 2, Orientation::kRows); }, {"a", "", "", "b", "c", "d"}},
        {"remove the middle two", [](List &l) { l.RemoveRange(1, 2, Orientation::kRows); }, {"a", "d"}},
        {"move one up", [](List &l) { l.MoveRange(3, 1, 1, Orientation::kRows); }, {"a", "d", "b", "c"}},
        {"move two down", [](List &l) { l.MoveRange(0, 2, 2, Orientation::kRows); }, {"c", "d", "a", "b"}},
        {"move out of range", [](List &l) { l.MoveRange(3, 2, 2, Orientation::kRows); }, {"a", "b", "c", "d"}},
    };
    for (const Case &c : cases) {
        TaggedList list;
        for (const char *t : {"a", "b", "c", "d"}) {
            list.InsertRowColumn(list.RowCount(), Orientation::kRows);
            list.SetCellValue(list.RowCount() - 1, 0, std::string(t));
            // The new row already has a tag "new" by now, because InsertRowColumn comes through
            // the InsertRange override; this line replaces it with the row's own text.
            list.tags.back() = t;
        }
        c.change(list);
        EXPECT_EQ(Texts(list), c.rows) << c.what;
        // The parallel column holds each row's own tag (new rows "new").
        ASSERT_EQ(list.tags.size(), static_cast<std::size_t>(list.RowCount())) << c.what;
        for (int r = 0; r < list.RowCount(); ++r) {
            // Rows inserted by the case have no text, and that is how they are recognised; the
            // four original rows have a tag equal to their text.
            std::string text = list.DetermineCellName(r, 0);
            EXPECT_EQ(list.tags[static_cast<std::size_t>(r)], text.empty() ? "new" : text) << c.what << " row " << r;
        }
    }
}

// Every cell of a list as "text|text;text|text" (an empty cell as "").
std::string Grid(const List &list) {
    // A row of three empty cells comes out as "||", and a row with one empty column as nothing, so
    // four such rows leave only the three semicolons.
    std::string out;
    for (int r = 0; r < list.RowCount(); ++r) {
        out += r ? ";" : "";
        for (int c = 0; c < list.ColumnCount(); ++c)
            out += (c ? "|" : "") + list.DetermineCellName(r, c);
    }
    return out;
}

TEST(Lists, CellsStayWithTheirRowsAndColumnsThroughMixedRangeOperations) {
    struct Case {
        const char *what;
        void (*change)(List &);
        const char *grid;
    };
    const Case cases[] = {
        {"rows removed, then rows inserted: the new rows are empty",
         [](List &l) {
             // Only row c is left after this, and the three rows inserted behind it must not bring
             // back values from the removed rows.
             l.RemoveRange(0, 2, Orientation::kRows);
             l.InsertRange(1, 3, Orientation::kRows);
         },
         "c0|c1|c2;||;||;||"},
        {"a row removed, a column inserted, a row inserted",
         [](List &l) {
             // After the column goes in at 1, row a reads "a0||a1|a2". The row then put on top has
             // four columns, and "new" lands in the second.
             l.RemoveRange(1, 1, Orientation::kRows);
             l.InsertRange(1, 1, Orientation::kColumns);
             l.InsertRange(0, 1, Orientation::kRows);
             l.SetCellValue(0, 1, std::string("new"));
         },
         "|new||;a0||a1|a2;c0||c1|c2"},
        {"a column removed after rows moved",
         [](List &l) {
             l.MoveRange(2, 0, 1, Orientation::kRows);
             l.RemoveRange(0, 1, Orientation::kColumns);
         },
         "c1|c2;a1|a2;b1|b2"},
        {"columns moved after a row was removed and one put back",
         [](List &l) {
             // Rows b and c remain, and the empty row goes in behind them. Moving the column from
             // 2 to 0 then has to reorder the new row as well as the old ones.
             l.RemoveRange(0, 1, Orientation::kRows);
             l.InsertRange(2, 1, Orientation::kRows);
             l.MoveRange(2, 0, 1, Orientation::kColumns);
         },
         "b2|b0|b1;c2|c0|c1;||"},
        {"every column removed and one inserted",
         [](List &l) {
             // The rows outlive their columns: three empty rows remain, get one column back, and a
             // fourth row is added for "x".
             l.RemoveRange(0, 3, Orientation::kColumns);
             l.InsertRange(0, 1, Orientation::kColumns);
             l.InsertRange(3, 1, Orientation::kRows);
             l.SetCellValue(3, 0, std::string("x"));
         },
         ";;;x"},
        {"a copy, then rows removed from the copy",
         [](List &l) {
             List copy;
             // The changes to the copy must not reach the original until it is copied back. The
             // copy is gone when the grid is read, so the list must be able to outlive its source.
             copy.CopyFrom(l);
             copy.RemoveRange(1, 1, Orientation::kRows);
             copy.InsertRange(0, 1, Orientation::kRows);
             l.CopyFrom(copy);
         },
         "||;a0|a1|a2;c0|c1|c2"},
    };
    for (const Case &c : cases) {
        List list(3, 3);
        for (int r = 0; r < 3; ++r)
            for (int col = 0; col < 3; ++col)
                list.SetCellValue(r, col, std::string(1, static_cast<char>('a' + r)) + std::to_string(col));
        c.change(list);
        EXPECT_EQ(Grid(list), c.grid) << c.what;
    }
}

TEST(Lists, SelectedCellsAreVisitedInRowOrderAndFollowTheirRows) {
    List list(5, 2);
    list.SetSelectMethod(kSelectSeveral);
    // The lower cell is selected first on purpose: the results follow row order and not the order
    // of selection, and GetSelectedCell gives the first in that order.
    list.SelectCell({3, 1});
    list.SelectCell({1, 0});
    EXPECT_EQ(list.SelectedCells(), (std::vector<Cell>{{1, 0}, {3, 1}}));
    EXPECT_EQ(list.GetSelectedCell(), (Cell{1, 0}));
    // Rows inserted above move the selection down with its rows; a removed row takes its cell along.
    list.InsertRange(0, 1, Orientation::kRows);
    EXPECT_EQ(list.SelectedCells(), (std::vector<Cell>{{2, 0}, {4, 1}}));
    list.RemoveRange(2, 1, Orientation::kRows);
    // Row 2 took its selected cell with it, and the cell at row 4 moved up to 3.
    EXPECT_EQ(list.SelectedCells(), (std::vector<Cell>{{3, 1}}));
    // One cell at a time: a new selection replaces the old, a whole row stays whole.
    list.SetSelectMethod(kSelectOne);
    list.SelectRow(0);
    EXPECT_EQ(list.SelectedCells(), (std::vector<Cell>{{0, 0}, {0, 1}}));
    list.SelectRange({1, 0}, {2, 1});
    // A range of four cells is cut down to its starting cell, because the select-one method allows
    // several cells at once only for a whole row.
    EXPECT_EQ(list.SelectedCells(), (std::vector<Cell>{{1, 0}}));
}

class Recorder : public ListObserver {
  public:
    void ObserveSelect(List &, int state) override { notes.push_back("select " + std::to_string(state)); }
    void ObserveInsertRange(List &, int start, int count, Orientation) override {
        notes.push_back("insert " + std::to_string(start) + "+" + std::to_string(count));
    }
    void ObserveRemoveRange(List &, int start, int count, Orientation) override {
        notes.push_back("remove " + std::to_string(start) + "+" + std::to_string(count));
    }
    void ObserveCellValueChange(List &, int row, int) override { notes.push_back("cell " + std::to_string(row)); }
    void ObserveRowColumnCountChange(List &) override { notes.push_back("count"); }
    void Refresh() override { notes.push_back("refresh"); }
    std::vector<std::string> notes;
};

TEST(Lists, AHeldObserverHearsNoRowNoticesAndRefreshesOnceWhenResumed) {
    List list(2, 1);
    Recorder held;
    list.InstallObserver(&held);
    held.Hold();
    list.InsertRange(0, 3, Orientation::kRows);
    list.SetCellValue(1, 0, std::string("x"));
    list.RemoveRange(0, 1, Orientation::kRows);
    list.SelectCell({0, 0}); // the selection's notices are not held
    // The insertion, the cell value and the removal left no trace while the observer was held; all
    // three are made up for by the single refresh after Resume.
    EXPECT_EQ(held.notes, (std::vector<std::string>{"select 1"}));
    held.Resume();
    EXPECT_EQ(held.notes, (std::vector<std::string>{"select 1", "refresh"}));
    list.InsertRange(0, 1, Orientation::kRows);
    // Notices arrive singly again after Resume, and the count notice is the last one the insertion
    // sends.
    EXPECT_EQ(held.notes.back(), "count");
    list.UninstallObserver(&held);
}

TEST(Lists, AnOwnedObserverGoesWithItsListAndAnUninstalledOneIsToldNothing) {
    // A class declared inside a function cannot use that function's automatic variables, so the
    // counter has to be static.
    static int destroyed = 0;
    struct Counted : ListObserver {
        ~Counted() override { ++destroyed; }
    };
    {
        List list;
        // Passing a unique_ptr gives the observer to the list; the calls with a plain pointer
        // leave it with the caller.
        list.InstallObserver(std::make_unique<Counted>());
    }
    EXPECT_EQ(destroyed, 1);
    List list(1, 1);
    {
        Recorder gone;
        list.InstallObserver(&gone);
    } // uninstalls itself
    // If the destroyed observer were still installed, this insertion would call through a dangling
    // pointer. Running through is the whole check.
    list.InsertRange(0, 1, Orientation::kRows);
}

// A view that records what it draws and its activation notices.
class RecordingView : public ListView {
  public:
    void DrawCellContents(Graphics &g, Cell cell, bool selected, const Rect &r) override {
        drawn.push_back(cell);
        ListView::DrawCellContents(g, cell, selected, r);
    }
    void ObserveSelect(int state) override { states.push_back(state); }
    std::vector<Cell> drawn;
    std::vector<int> states;
};

class ListViews : public KitTest {
  protected:
    void SetUp() override {
        KitTest::SetUp();
        dialog = std::make_unique<Dialog>();
        dialog->SetClientSize(300, 200);
        auto v = std::make_unique<RecordingView>();
        v->SetTag(kit::Name("List"));
        v->SetBounds({0, 0, 300, 200});
        // The dialog owns the view from here on. The pointer that AppendItem returns is kept only
        // for access and dies with the dialog.
        view = static_cast<RecordingView *>(dialog->AppendItem(std::move(v)));
        view->observer = [this](Item &) { activations.push_back(view->GetList()->GetSelectedCell()); };
        dialog->Open();
        driver->Pump();
    }
    void TearDown() override {
        // The dialog goes before the base fixture is taken down, the reverse of SetUp, and the
        // view pointer must not be used after this.
        dialog.reset();
        KitTest::TearDown();
    }
    // Makes two columns but fills only the first; row and text share the same number.
    void Fill(int rows) {
        List &list = *view->GetList();
        list.Reset(rows, 2);
        for (int r = 0; r < rows; ++r)
            list.SetCellValue(r, 0, "row " + std::to_string(r));
    }
    std::unique_ptr<Dialog> dialog;
    RecordingView *view = nullptr;
    std::vector<Cell> activations;
};

TEST_F(ListViews, AClickAndADoubleClickReportTheCellTheCountAndTheActivation) {
    Fill(5);
    view->SetAllRowHeights(20);
    Rect r = view->CellRect({2, 1});
    // With y growing upwards, the bottom of row 2 lies three rows of 20 below the top of the view,
    // hence the 60. Column 1 starts at 100 after a column of the default width.
    EXPECT_EQ(r, (Rect{100, view->ViewHeight() - 60, 100, 20}));
    Point inside{r.x + 5, r.y + 5};
    EXPECT_EQ(view->MapPointToCell(inside), (Cell{2, 1}));

    driver->ClickAt(*view, inside);
    EXPECT_EQ(view->GetList()->GetSelectedCell(), (Cell{2, 1}));
    EXPECT_EQ(view->LastPointerClickCount(), 1);
    EXPECT_EQ(view->LastPointerPosition(), inside);
    // One click sends two notices in this order: first that the selection changed, then that the
    // user made it.
    EXPECT_EQ(view->states, (std::vector<int>{kSelectChanged, kSelectByUser}));
    EXPECT_TRUE(activations.empty());

    view->states.clear();
    driver->DoubleClickAt(*view, inside);
    EXPECT_EQ(view->LastPointerClickCount(), 2);
    EXPECT_EQ(activations, (std::vector<Cell>{{2, 1}}));
    EXPECT_EQ(view->states.back(), kSelectByUser);

    // Enter activates too; the keys move the selection.
    driver->Key(wsys::kKeyDown);
    // The arrow changes the row and keeps the column, so the cell goes from 2, 1 to 3, 1.
    EXPECT_EQ(view->GetList()->GetSelectedCell(), (Cell{3, 1}));
    driver->Key(wsys::kKeyEnter);
    EXPECT_EQ(activations.back(), (Cell{3, 1}));
    driver->Key(wsys::kKeyHome);
    EXPECT_EQ(view->GetList()->GetSelectedCell(), (Cell{0, 1}));
    // A click below the last row selects nothing new.
    driver->ClickAt(*view, {5, 2});
    // Five rows of 20 cover only the top 100 units of the view, so a point at y 2 lies under them
    // and the selection stays.
    EXPECT_EQ(view->GetList()->GetSelectedCell(), (Cell{0, 1}));
}

TEST_F(ListViews, OnlyTheVisibleRowsOfALongListAreDrawn) {
    Fill(10000);
    // Two columns of 120 fit into the width of 300, so both are visible and each visible row can
    // draw two cells.
    view->SetAllColumnWidths(120);
    view->drawn.clear();
    wsys::UpdateWindow(dialog->Handle());
    driver->Pump();
    ASSERT_FALSE(view->drawn.empty());
    // Rounds up so that a row only partly visible counts: a height of 50 with rows of 20 would
    // give 69 / 20, which is 3.
    int shown = (view->ViewHeight() + ListView::kDefaultRowHeight - 1) / ListView::kDefaultRowHeight;
    int maxRow = 0;
    for (Cell c : view->drawn)
        maxRow = std::max(maxRow, c.row);
    EXPECT_LE(maxRow, shown);
    // Allows one row more than fits and two cells per row. Counting the cells also catches rows
    // that are drawn more than once.
    EXPECT_LE(view->drawn.size(), static_cast<std::size_t>(2 * (shown + 1)));

    // A page down draws the next screen, no more.
    view->drawn.clear();
    view->ScrollToCell({5000, 0});
    wsys::UpdateWindow(dialog->Handle());
    driver->Pump();
    ASSERT_FALSE(view->drawn.empty());
    for (Cell c : view->drawn) {
        EXPECT_GE(c.row, view->TopRow());
        EXPECT_LE(c.row, view->TopRow() + shown);
    }
    EXPECT_LE(view->TopRow(), 5000);
    // Together with the line above, this says that row 5000 is among the rows shown, without
    // fixing whether it lands at the top, the middle or the bottom.
    EXPECT_GT(view->TopRow(), 5000 - shown);
}

} // namespace
} // namespace kitui

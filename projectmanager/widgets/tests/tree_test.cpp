// The tree widgets and the tree view: the row list and its states, the observers, expanding and
// collapsing, the model's notices, clicks, the row height and the connector lines.
#include "fixture.h"

#include <set>

namespace kitui {
void PrintTo(const Point &p, std::ostream *os) { *os << "(" << p.x << "," << p.y << ")"; }
void PrintTo(const Cell &c, std::ostream *os) { *os << "cell " << c.row << "," << c.column; }
} // namespace kitui

namespace pwb {
namespace {

using kitui::Cell;
using kitui::Orientation;
using kitui::Point;

TEST(TreeList, InsertedRowsStartCollapsedAndStatesMoveWithTheirRows) {
    htreeList list;
    htreeItem a, b, c, d;
    for (htreeItem *item : {&a, &b, &c})
        list.InsertItemAt(list.RowCount(), item);
    list.SetRowState(1, 1); // b expanded
    list.InsertItemAt(1, &d);
    EXPECT_EQ(list.GetRowState(1), 0);
    EXPECT_EQ(list.FindRow(&b), 2);
    EXPECT_EQ(list.GetRowState(2), 1);
    list.MoveRange(2, 0, 1, Orientation::kRows); // b to the top
    EXPECT_EQ(list.FindRow(&b), 0);
    EXPECT_EQ(list.GetRowState(0), 1);
    EXPECT_EQ(list.GetRowState(1), 0);
    list.RemoveRange(0, 2, Orientation::kRows);
    EXPECT_EQ(list.RowCount(), 2);
    EXPECT_EQ(list.StateList().RowCount(), 2);
    EXPECT_EQ(list.FindRow(&b), -2);
    EXPECT_EQ(list.FindRow(&c, 2), -2);
    // A copy takes the states along.
    list.SetRowState(1, 1);
    htreeList copy;
    copy.CopyFrom(list);
    EXPECT_EQ(copy.GetItem(1), &c);
    EXPECT_EQ(copy.GetRowState(1), 1);
}

using TreeViews = WidgetTest<htree>;

TEST_F(TreeViews, ItemDepthCountsAncestors) {
    htree tree;
    std::vector<htreeItem *> items = Build(tree, {"0 root", "1 a", "2 a1"});
    EXPECT_EQ(items[0]->GetDepth(), 0);
    EXPECT_EQ(items[1]->GetDepth(), 1);
    EXPECT_EQ(items[2]->GetDepth(), 2);
    EXPECT_EQ(tree.GetRoot(), items[0]);
    EXPECT_EQ(tree.CountChildren(items[0]), 1);
    items[2]->Init();
    EXPECT_EQ(items[2]->GetDepth(), 0);
    EXPECT_EQ(items[2]->GetLabel(), "");
}

TEST_F(TreeViews, TheColumnIsAsWideAsTheWidestRowOrTheView) {
    // Empty: the view's width less twice the selection inset.
    EXPECT_EQ(view->ColumnWidth(0), view->ViewWidth() - 2 * kitui::ListView::kSelectionInset);
    std::string longLabel(80, 'w');
    std::vector<htreeItem *> items = Build(*view, {"0 root", "1 " + longLabel});
    view->Expand(items[0]);
    int expected = view->DetermineFont().StringWidth(longLabel) + view->GetIndent(items[1]) + 8 + 18;
    EXPECT_GT(expected, view->ViewWidth());
    EXPECT_EQ(view->ColumnWidth(0), expected);
    // The column narrows again when the widest row goes, and when its label becomes short.
    const int narrow = view->ViewWidth() - 2 * kitui::ListView::kSelectionInset;
    view->Collapse(items[0]);
    EXPECT_EQ(view->ColumnWidth(0), narrow);
    view->Expand(items[0]);
    EXPECT_EQ(view->ColumnWidth(0), expected);
    items[1]->SetData("w");
    view->ObserveChange(items[1]);
    EXPECT_EQ(view->ColumnWidth(0), narrow);
    items[1]->SetData(longLabel);
    view->ObserveChange(items[1]);
    EXPECT_EQ(view->ColumnWidth(0), expected);
}

// Expanding elements one after another, as an import of thousands of sources does, measures each
// row shown once: the cost grows with the rows, never with their square. The column is still as
// wide as the widest row.
TEST_F(TreeViews, ExpandingItemsInTurnMeasuresOnlyTheRowsEachShows) {
    std::vector<std::string> lines{"0 root"};
    const int modules = 150;
    for (int i = 0; i < modules; ++i) {
        lines.push_back("1 module " + std::to_string(i));
        lines.push_back("2 .source " + std::to_string(i) + (i == modules / 2 ? std::string(60, 'w') : ""));
    }
    std::vector<htreeItem *> items = Build(*view, lines);
    long before = backend->TextMeasures();
    view->Expand(items[0]);
    for (int i = 0; i < modules; ++i)
        view->Expand(items[1 + 2 * i]);
    int rows = view->TreeList()->RowCount();
    EXPECT_EQ(rows, 1 + 2 * modules);
    EXPECT_LE(backend->TextMeasures() - before, 4L * rows);
    int widest = 0;
    for (int r = 0; r < rows; ++r) {
        htreeItem *item = view->TreeList()->GetItem(r);
        widest = std::max(widest, view->DetermineFont().StringWidth(item->GetLabel()) + view->GetIndent(item) + 8 + 18);
    }
    EXPECT_EQ(view->ColumnWidth(0), widest);
}

class SelectionRecorder : public pwbTreeObserver {
  public:
    using pwbTreeObserver::pwbTreeObserver;
    void SelectItem(const kitui::CellWord &value) override {
        htreeItem *item = kitui::CellPointer<htreeItem>(value);
        seen.push_back(item ? item->GetLabel() : "null");
    }
    std::vector<std::string> seen;
};

TEST_F(TreeViews, ScrollBarsShowOnlyWhileThereIsSomethingToScrollAndTheColumnFollowsTheRoomLeft) {
    const int full = 300, bar = wsys::kScrollBarWidth, inset = kitui::ListView::kSelectionInset;
    std::vector<std::string> lines{"0 root"};
    for (int i = 0; i < 30; ++i)
        lines.push_back("1 child " + std::to_string(i));
    std::vector<htreeItem *> items = Build(*view, lines);
    const struct {
        bool expanded;
        int viewWidth; // less the vertical bar while the rows do not fit
    } cases[] = {{false, full}, {true, full - bar}, {false, full}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.expanded);
        if (c.expanded)
            view->Expand(items[0]);
        else
            view->Collapse(items[0]);
        driver->Pump();
        EXPECT_EQ(view->ViewWidth(), c.viewWidth);
        EXPECT_EQ(view->ColumnWidth(0), c.viewWidth - 2 * inset);
        EXPECT_EQ(view->ViewHeight(), 240) << "no horizontal bar: the column fits";
    }
}

TEST_F(TreeViews, SelectionObserversHearEachSelectedCellOrNullOnce) {
    Build(*view, {"0 root", "1 a", "1 b"});
    view->ExpandAll();
    SelectionRecorder recorder(view);
    view->GetList()->InstallObserver(&recorder);
    view->GetList()->SetSelectMethod(kitui::kSelectSeveral);
    view->GetList()->SelectRange({1, 0}, {2, 0});
    EXPECT_EQ(recorder.seen, (std::vector<std::string>{"a", "b"}));
    recorder.seen.clear();
    view->GetList()->UnselectAll();
    EXPECT_EQ(recorder.seen, (std::vector<std::string>{"null"}));
    // Another list's notices are not this observer's.
    recorder.SetView(nullptr);
    view->GetList()->SelectCell({0, 0});
    EXPECT_EQ(recorder.seen.size(), 1u);
    view->GetList()->UninstallObserver(&recorder);
}

TEST_F(TreeViews, AnHtreeGoingLeavesEveryAttachedViewDetached) {
    auto owner = std::make_unique<htree>();
    Build(*owner, {"0 root", "1 a"});
    pwbTreeView second, third;
    second.SetModel(owner->GetModel());
    third.SetModel(owner->GetModel());
    EXPECT_EQ(owner->GetModel()->Views().size(), 3u);
    EXPECT_EQ(second.TreeList()->RowCount(), 1);
    owner.reset();
    EXPECT_EQ(second.GetModel(), nullptr);
    EXPECT_EQ(third.GetModel(), nullptr);
    EXPECT_EQ(second.TreeList()->RowCount(), 0);
}

TEST_F(TreeViews, ALeafShowsTheLeafImageAndNoExpanderEvenWithChildren) {
    std::vector<htreeItem *> items = Build(*view, {"0 root", "1 .leaf", "2 under", "1 branch"});
    view->Expand(items[0]);
    EXPECT_EQ(view->GetExpanderImage(items[1]), nullptr);
    ASSERT_NE(view->GetItemImage(items[1]), nullptr);
    EXPECT_EQ(view->GetItemImage(items[1])->Name(), "Leaf");
    EXPECT_EQ(view->GetExpanderImage(items[3]), nullptr); // a branch without children
    EXPECT_EQ(view->GetItemImage(items[3])->Name(), "Collapsed Branch");
    EXPECT_EQ(view->GetExpanderImage(items[0])->Name(), "Expand Icon");
    EXPECT_EQ(view->GetItemImage(items[0])->Name(), "Expanded Branch");
    EXPECT_EQ(view->GetItemImage(nullptr), nullptr);
}

TEST_F(TreeViews, ExpandingShowsDirectChildrenAndCollapsingHidesEveryDeeperRow) {
    std::vector<htreeItem *> items = Build(*view, {"0 root", "1 a", "2 a1", "3 a11", "2 a2", "1 b"});
    EXPECT_EQ(Rows(*view), (std::vector<std::string>{"root"}));
    view->Expand(items[0]);
    EXPECT_EQ(Rows(*view), (std::vector<std::string>{"root+", "a", "b"}));
    view->Expand(items[1]);
    view->Expand(items[2]);
    EXPECT_EQ(Rows(*view), (std::vector<std::string>{"root+", "a+", "a1+", "a11", "a2", "b"}));
    view->Expand(items[1]); // already expanded: nothing
    EXPECT_EQ(view->TreeList()->RowCount(), 6);
    view->Collapse(items[1]);
    EXPECT_EQ(Rows(*view), (std::vector<std::string>{"root+", "a", "b"}));
    // Shown again, a's child comes back collapsed.
    view->Expand(items[1]);
    EXPECT_EQ(Rows(*view), (std::vector<std::string>{"root+", "a+", "a1", "a2", "b"}));
}

TEST_F(TreeViews, AClickOnePixelOutsideTheIconTogglesAndAClickOnTheLabelOnlySelects) {
    std::vector<htreeItem *> items = Build(*view, {"0 root", "1 a", "2 a1", "1 b"});
    view->Expand(items[0]);
    driver->Pump();
    htreeRect icon = items[1]->GetRect();
    ASSERT_GT(icon.width, 0);
    // Left of the icon by one pixel, at its middle height.
    driver->ClickAt(*view, {icon.x - 1, icon.y + icon.height / 2});
    EXPECT_EQ(Rows(*view), (std::vector<std::string>{"root+", "a+", "a1", "b"}));
    driver->ClickAt(*view, {icon.x + icon.width, icon.y});
    EXPECT_EQ(Rows(*view), (std::vector<std::string>{"root+", "a", "b"}));
    driver->ClickAt(*view, LabelPoint(1));
    EXPECT_EQ(Rows(*view), (std::vector<std::string>{"root+", "a", "b"}));
    EXPECT_EQ(view->GetSelectedItem(), items[1]);
    // Two pixels off is no longer the icon.
    driver->ClickAt(*view, {icon.x - 2, icon.y});
    EXPECT_EQ(Rows(*view), (std::vector<std::string>{"root+", "a", "b"}));
    // A double click toggles the selected row.
    driver->DoubleClickAt(*view, LabelPoint(1));
    EXPECT_EQ(Rows(*view), (std::vector<std::string>{"root+", "a+", "a1", "b"}));
}

TEST_F(TreeViews, LeftOnALeafOrACollapsedBranchGoesToTheParentAndStaysOnAnExpandedOne) {
    std::vector<htreeItem *> items =
        Build(*view, {"0 root", "1 a", "2 a1", "3 a11", "2 .a2", "1 .b", "1 c"});
    view->Expand(items[0]);
    view->Expand(items[1]);
    ASSERT_EQ(Rows(*view), (std::vector<std::string>{"root+", "a+", "a1", "a2", "b", "c"}));
    const struct {
        int from;             // the row clicked
        const char *expected; // the selected row's label after Left
    } cases[] = {
        {2, "a"},    // a collapsed branch
        {3, "a"},    // a leaf
        {4, "root"}, // a leaf of the first level
        {5, "root"}, // a branch without children
        {1, "a"},    // an expanded branch keeps its row
        {0, "root"}, // so does the root
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.from);
        driver->ClickAt(*view, LabelPoint(c.from));
        driver->Key(wsys::kKeyLeft);
        ASSERT_NE(view->GetSelectedItem(), nullptr);
        EXPECT_EQ(view->GetSelectedItem()->GetLabel(), c.expected);
        EXPECT_EQ(view->FocusCell().row, view->FindItemRow(view->GetSelectedItem()));
    }
    EXPECT_EQ(Rows(*view), (std::vector<std::string>{"root+", "a+", "a1", "a2", "b", "c"}));
}

// Records the rows the view asks to redraw.
class RedrawRecorder : public htree {
  public:
    void InvalidateCell(Cell cell) override {
        redrawn.push_back(cell.row);
        htree::InvalidateCell(cell);
    }
    std::vector<int> redrawn;
};

using RecordedTrees = WidgetTest<RedrawRecorder>;

TEST_F(RecordedTrees, TheModelsInsertionsAndRemovalsKeepTheRowsAndRedrawTheLines) {
    std::vector<htreeItem *> items = Build(*view, {"0 root", "1 a", "2 .a1", "2 .a2", "1 b", "2 .b1"});
    view->ExpandAll();
    EXPECT_EQ(Rows(*view), (std::vector<std::string>{"root+", "a+", "a1", "a2", "b+", "b1"}));
    // Removing b, the last child, redraws a's block, whose line ends at a now.
    view->redrawn.clear();
    view->RemoveItem(items[4]);
    EXPECT_EQ(Rows(*view), (std::vector<std::string>{"root+", "a+", "a1", "a2"}));
    EXPECT_EQ(std::set<int>(view->redrawn.begin(), view->redrawn.end()), (std::set<int>{1, 2, 3}));
    // An insertion after a sibling lands past the sibling's shown block; rows up to it are redrawn.
    view->redrawn.clear();
    htreeItem *c = MakeItem("c");
    view->InsertItem(items[0], InsertPosition::After(items[1]), c);
    EXPECT_EQ(Rows(*view), (std::vector<std::string>{"root+", "a+", "a1", "a2", "c"}));
    EXPECT_EQ(std::set<int>(view->redrawn.begin(), view->redrawn.end()), (std::set<int>{1, 2, 3, 4}));
    // Under a collapsed parent nothing shows; a change keeps the row.
    view->Collapse(items[1]);
    view->InsertItem(items[1], InsertPosition::First(), MakeItem("a0"));
    EXPECT_EQ(Rows(*view), (std::vector<std::string>{"root+", "a", "c"}));
    c->SetData("c renamed");
    view->GetModel()->UpdateItem(c);
    EXPECT_EQ(Rows(*view), (std::vector<std::string>{"root+", "a", "c renamed"}));
}

TEST_F(TreeViews, FirstLevelExpandsACollapsedRootAndCollapsesTheChildrenOfAnExpandedOne) {
    std::vector<htreeItem *> items = Build(*view, {"0 root", "1 a", "2 a1", "1 b", "2 b1"});
    view->ShowFirstLevel();
    EXPECT_EQ(Rows(*view), (std::vector<std::string>{"root+", "a", "b"}));
    view->ExpandAll();
    view->GetList()->SelectCell({4, 0}); // b1
    view->ShowFirstLevel();
    EXPECT_EQ(Rows(*view), (std::vector<std::string>{"root+", "a", "b"}));
    // b1 is gone: the first cell takes the selection.
    EXPECT_EQ(view->GetList()->GetSelectedCell(), (Cell{0, 0}));
}

TEST_F(TreeViews, ExpandingEverythingKeepsTheSelectionByLabelOrTakesTheFirstCell) {
    std::vector<htreeItem *> items = Build(*view, {"0 root", "1 a", "2 a1", "3 a11", "1 b", "2 b1"});
    view->Expand(items[0]);
    view->GetList()->SelectCell({2, 0}); // b
    view->ExpandAll();
    // Every branch is expanded, those without children too.
    EXPECT_EQ(Rows(*view), (std::vector<std::string>{"root+", "a+", "a1+", "a11+", "b+", "b1+"}));
    EXPECT_EQ(view->GetSelectedItem(), items[4]);
    EXPECT_EQ(view->FocusCell(), (Cell{4, 0}));
    // No selection: none is made.
    view->GetList()->UnselectAll();
    view->ShowFirstLevel();
    view->ExpandAll();
    EXPECT_FALSE(view->GetList()->HasSelection());
}

// A view whose font is taller than the smallest row.
class TallFontTree : public htree {
  protected:
    int FontHeight() const override { return 21; }
};

using TallTrees = WidgetTest<TallFontTree>;

TEST_F(TallTrees, ATallFontGivesEveryRowItsHeightMadeEven) {
    Build(*view, {"0 root", "1 a", "1 b"});
    view->ExpandAll();
    wsys::UpdateWindow(dialog->Handle());
    for (int r = 0; r < 3; ++r)
        EXPECT_EQ(view->RowHeight(r), 22) << r;
}

// A canvas that records the pen lines it is given, in its own coordinates.
class LineCanvas : public wsys::Canvas {
  public:
    std::vector<std::pair<wsys::Point, wsys::Point>> lines;

  protected:
    void DoFill(const wsys::Rect &, wsys::Colour) override {}
    void DoLine(wsys::Point a, wsys::Point b, wsys::Colour) override { lines.push_back({a, b}); }
    void DoText(const wsys::Rect &, wsys::Point, std::string_view, wsys::Font, wsys::Colour) override {}
    void DoImage(wsys::Point, const wsys::Image &, wsys::RasterOp) override {}
    void DoPenLine(wsys::Point a, wsys::Point b, wsys::Colour, int, wsys::PenStyle style) override {
        if (style == wsys::PenStyle::kDotted)
            lines.push_back({a, b});
    }
};

TEST_F(TreeViews, TheConnectorLinesOfAThreeLevelTree) {
    // root, a (expanded, followed by b), a1 (followed by a2), a2 (last), b (last, collapsed, a child).
    std::vector<htreeItem *> items = Build(*view, {"0 root", "1 a", "2 a1", "2 a2", "1 b", "2 b1"});
    view->Expand(items[0]);
    view->Expand(items[1]);
    view->SetAllRowHeights(18);
    const int H = view->ViewHeight();
    auto y = [&](int row) { return H - 18 * (row + 1); }; // each row's lower edge
    // The Part's lines per row, in kit coordinates (C.x = depth * 18; C from y - 2 to y + 20; m = 10).
    using Line = std::pair<Point, Point>;
    std::vector<std::vector<Line>> expected = {
        {{{27, y(0) - 2}, {27, y(0) + 8}}, {{9, y(0) + 10}, {18, y(0) + 10}}},
        {{{45, y(1) - 2}, {45, y(1) + 8}}, {{27, y(1) - 2}, {27, y(1) + 20}}, {{27, y(1) + 10}, {36, y(1) + 10}}},
        {{{45, y(2) - 2}, {45, y(2) + 20}}, {{45, y(2) + 10}, {54, y(2) + 10}}, {{27, y(2) - 2}, {27, y(2) + 20}}},
        {{{45, y(3) + 19}, {45, y(3) + 10}}, {{45, y(3) + 10}, {54, y(3) + 10}}, {{27, y(3) - 2}, {27, y(3) + 20}}},
        {{{27, y(4) + 19}, {27, y(4) + 10}}, {{27, y(4) + 10}, {36, y(4) + 10}}},
    };
    ASSERT_EQ(view->TreeList()->RowCount(), 5);
    for (int row = 0; row < 5; ++row) {
        LineCanvas canvas;
        kitui::Graphics graphics(canvas, H);
        view->DrawCellContents(graphics, {row, 0}, false, view->CellRect({row, 0}));
        std::vector<Line> drawn;
        for (auto &[a, b] : canvas.lines)
            drawn.push_back({kitui::FromLayer(a, H), kitui::FromLayer(b, H)});
        EXPECT_EQ(drawn, expected[static_cast<std::size_t>(row)]) << "row " << row;
    }
    // The expander icon is centred in the connector column, and recorded on the item.
    htreeRect icon = items[4]->GetRect();
    EXPECT_EQ(icon.x, 18 + (18 - icon.width) / 2);
    EXPECT_EQ(icon.y, y(4) - 2 + (22 - icon.height) / 2);
}

} // namespace
} // namespace pwb

// Splitter bars and the ruled list.
#include "projectmanager/widgets/adjuster.h"
#include "projectmanager/widgets/ruledlist.h"
#include "widgetfixture.h"

namespace pwb {
namespace {

// Rectangles are x, y, width, height with y counted upwards, so "Upper" starts at 156 and "Lower"
// at 0. Bars and panes tile the window: 150 + 6 + 244 = 400 across and 150 + 6 + 144 = 300 up. The
// ruler's three items end at 350 of 400, which leaves 50 free for the growth test.
constexpr const char *kLayouts = R"("Split" = {
    "Title" = "Split"
    "Size" = ints [400, 300]
    "ItemList" = {
        "Objects" = dicts [
            { "Class" = "adjusterVItem" "Tag" = "VBar" "Rect" = ints [150, 0, 6, 300] "Stretch" = ints [3, 5] },
            { "Class" = "adjusterHItem" "Tag" = "HBar" "Rect" = ints [156, 150, 244, 6] "Stretch" = ints [1, 7]
              "Attach" = dicts [ { "Connection" = 0 "Tag" = "VBar" "Edge" = 2 } ] },
            { "Class" = "label" "Tag" = "Left" "Rect" = ints [0, 0, 150, 300] "Stretch" = ints [1, 5]
              "Attach" = dicts [ { "Connection" = 3 "Tag" = "VBar" "Edge" = 0 } ] },
            { "Class" = "label" "Tag" = "Upper" "Rect" = ints [156, 156, 244, 144] "Stretch" = ints [1, 5]
              "Attach" = dicts [ { "Connection" = 0 "Tag" = "VBar" "Edge" = 2 }, { "Connection" = 4 "Tag" = "HBar" "Edge" = 6 } ] },
            { "Class" = "label" "Tag" = "Lower" "Rect" = ints [156, 0, 244, 150] "Stretch" = ints [1, 5]
              "Attach" = dicts [ { "Connection" = 0 "Tag" = "VBar" "Edge" = 2 }, { "Connection" = 7 "Tag" = "HBar" "Edge" = 4 } ] }
        ]
    }
}
"Ruled" = {
    "Title" = "Ruled"
    "Size" = ints [400, 200]
    "ItemList" = {
        "Objects" = dicts [
            { "Class" = "listRulerItem" "Tag" = "Contents" "Rect" = ints [0, 0, 400, 200] "Stretch" = ints [1, 5]
              "ItemList" = { "Objects" = dicts [
                { "Class" = "listRuler" "Tag" = "Ruler" "Rect" = ints [0, 180, 400, 20] "Stretch" = ints [1, 4]
                  "Items" = dicts [
                    { "Tag" = "Name" "Title" = "Name" "Position" = 0 "Width" = 100 "MinimumWidth" = 40 },
                    { "Tag" = "File item" "Title" = "File" "Position" = 100 "Width" = 150 "MinimumWidth" = 60 },
                    { "Tag" = "Kind" "Title" = "Kind" "Position" = 250 "Width" = 100 "MinimumWidth" = 30 } ] },
                { "Class" = "ruledList" "Tag" = "Ruledlist" "Rect" = ints [0, 0, 400, 180] "Stretch" = ints [1, 5] } ] } }
        ]
    }
}
)";

class Panes : public WindowWidgetsTest {
  protected:
    std::string ExtraResources() override { return kLayouts; }
    // Builds the split window and points `v` and `h` at its bars. A second call points them at the
    // new window's bars, so anything needed from the old ones has to be copied first.
    kitui::Dialog *Split() {
        kitui::Dialog *d = Load<kitui::Dialog>("Split");
        v = adjusterVItem::CastDown(d->FindItem("VBar"));
        h = adjusterHItem::CastDown(d->FindItem("HBar"));
        // The panes are named in a fixed order: left then right for the vertical bar, upper then
        // lower for the horizontal one. The names are the layout's tags.
        v->SetPanes(kit::Name("Left"), kit::Name("Upper"));
        h->SetPanes(kit::Name("Upper"), kit::Name("Lower"));
        d->Open();
        driver->Pump();
        return d;
    }
    // Drags a bar from its middle by (dx, dy) in steps.
    void DragBy(adjusterItem &bar, int dx, int dy) {
        // Points are relative to the bar. For the 6 by 300 bar and dx = 40 the pointer goes down
        // at (3, 150), passes (23, 150) and is released at (43, 150).
        kitui::Point mid{bar.Bounds().width / 2, bar.Bounds().height / 2};
        driver->Press(bar, mid);
        driver->MoveTo(bar, {mid.x + dx / 2, mid.y + dy / 2});
        driver->MoveTo(bar, {mid.x + dx, mid.y + dy});
        driver->Release(bar, {mid.x + dx, mid.y + dy});
    }
    adjusterVItem *v = nullptr;
    adjusterHItem *h = nullptr;
};

// A bar moved by 40 goes from 150 to 190; the left pane widens to 190 and the upper pane starts
// behind the bar at 190 + 6 = 196. Upwards is positive, so -30 takes the horizontal bar from 150
// down to 120. Displacement adds up over drags: 40 - 15 = 25.
TEST_F(Panes, ADragMovesTheBarAndThePanesFollow) {
    kitui::Dialog *d = Split();
    DragBy(*v, 40, 0);
    EXPECT_EQ(v->Bounds().x, 190);
    EXPECT_EQ(d->FindItem("Left")->Bounds().width, 190);
    EXPECT_EQ(d->FindItem("Upper")->Bounds().x, 196);
    EXPECT_EQ(v->Displacement(), 40);
    DragBy(*h, 0, -30);
    EXPECT_EQ(h->Bounds().y, 120);
    EXPECT_EQ(d->FindItem("Lower")->Bounds().height, 120);
    EXPECT_EQ(d->FindItem("Upper")->Bounds().y, 126);
    EXPECT_EQ(h->Displacement(), -30);
    DragBy(*v, -15, 0);
    EXPECT_EQ(v->Displacement(), 25) << "the sum of the drags";
}

TEST_F(Panes, TheOutlineStopsWherePanesKeepTheirMinimumPlusFive) {
    Split();
    // The pushes of 1000 go far beyond the window in both directions, so what is measured is the
    // stop and not the pointer's position.
    for (auto [bar, dx, dy, low, high] : std::vector<std::tuple<adjusterItem *, int, int, int, int>>{
             {v, -1000, 0, 0, 0}, {v, 1000, 0, 0, 0}, {h, 0, -1000, 0, 0}, {h, 0, 1000, 0, 0}}) {
        kitui::Point mid{bar->Bounds().width / 2, bar->Bounds().height / 2};
        driver->Press(*bar, mid);
        driver->MoveTo(*bar, {mid.x + dx, mid.y + dy});
        // Read while the button is still down, since the outline belongs to the drag in progress.
        kitui::Rect o = bar->Outline(), limit = bar->Limit();
        if (dx < 0) {
            // The stop is the pane's minimum of 8 plus 5, so 13 from the near edge. On the far
            // side the same sum is taken from the window's size: 400 - 13 = 387 across and 300 -
            // 13 = 287 up.
            EXPECT_EQ(o.x, 8 + 5) << "left pane's minimum width + 5";
        } else if (dx > 0) {
            EXPECT_EQ(o.Right(), 400 - 8 - 5);
        } else if (dy < 0) {
            EXPECT_EQ(o.y, 8 + 5) << "lower pane's minimum height + 5";
        } else {
            EXPECT_EQ(o.Top(), 300 - 8 - 5);
        }
        EXPECT_TRUE(o.x >= limit.x && o.Right() <= limit.Right() && o.y >= limit.y && o.Top() <= limit.Top());
        // Going back to the starting point before the release cancels the move, so the next case
        // begins from the same layout.
        driver->MoveTo(*bar, mid);
        driver->Release(*bar, mid); // back where it started: nothing moves
        EXPECT_EQ(bar->Displacement(), 0);
    }
}

TEST_F(Panes, APressAndReleaseWithoutMotionChangesNothing) {
    kitui::Dialog *d = Split();
    kitui::Rect before = v->Bounds();
    // The press is near the bar's corner and not at its middle: the place where a bar is gripped
    // must not count as motion.
    driver->Press(*v, {1, 10});
    driver->Release(*v, {1, 10});
    EXPECT_EQ(v->Bounds(), before);
    EXPECT_EQ(v->Displacement(), 0);
    EXPECT_EQ(d->FindItem("Left")->Bounds().width, 150);
}

TEST_F(Panes, MovingByTheStoredDisplacementOnAFreshLayoutGivesThePositionBack) {
    Split();
    DragBy(*v, 30, 0);
    DragBy(*h, 0, 20);
    // Displacements and bounds are copied here because the window and its bars are destroyed two
    // lines further on.
    int dv = v->Displacement(), dh = h->Displacement();
    kitui::Rect vAt = v->Bounds(), hAt = h->Bounds();
    windows.clear();
    Split();
    // MoveBy takes the displacement with its sign turned round. After a drag of 30 to the right,
    // MoveBy(-30, 0) brings a fresh bar from 150 to 180, and Displacement() reads 30 again, so the
    // value can be stored and used any number of times.
    v->MoveBy(-dv, 0);
    h->MoveBy(-dh, 4);
    driver->Pump();
    EXPECT_EQ(v->Bounds(), vAt);
    EXPECT_EQ(h->Bounds(), hAt);
    EXPECT_EQ(v->Displacement(), dv);
    EXPECT_EQ(h->Displacement(), dh);
}

// ---- The ruled list

// Rows that count their activations; a child labelled "skip" gets none.
class CountingRow : public ruledRow {
  public:
    // The row holds a plain pointer to the counter in its TestRulerItem, so the item has to
    // outlive the rows it makes.
    explicit CountingRow(int *count) : count_(count) {}
    // The count is raised before it is returned, so the answer is never zero here, and a non-zero
    // answer ends the activation. With two rows selected, the count therefore goes up by one and
    // not by two.
    int Activate() override { return ++*count_; }

  private:
    int *count_;
};
class TestRulerItem : public listRulerItem {
  public:
    // A null row means that the child is left out of the list. Other children get three texts, one
    // for each item of the ruler.
    std::unique_ptr<ruledRow> MakeRow(const htreeItem *item) override {
        if (item->GetData() == "skip")
            return nullptr;
        auto row = std::make_unique<CountingRow>(&activations);
        row->columns = {item->GetData(), "x", "y"};
        return row;
    }
    int activations = 0;
};

// The tree items are members of the fixture and are linked by plain pointers in SetUp as parent,
// then a, skip and b. `contents` points into the current window and is stale after windows.clear()
// until Ruled() is called again.
class RuledList : public Panes {
  protected:
    TestRulerItem *Ruled(bool restore = false) {
        // `windows` takes over the released dialog at once, which is why clearing it destroys the
        // dialog.
        auto *d = std::make_unique<kitui::Dialog>().release();
        windows.emplace_back(d);
        // The request has to come before Load: it makes the layout's "Contents" entry fill a
        // TestRulerItem, where the class named in the layout would give a plain listRulerItem and
        // no counting rows.
        contents = d->RequestSubLoad<TestRulerItem>(kit::Name("Contents"));
        d->Load(kitui::FindLayout(app->Resources(), "Ruled"), "Ruled");
        // Stored lengths are applied after the ruler has been loaded and before the window opens.
        if (restore)
            contents->RulerItem()->RestoreLengths();
        d->Open();
        driver->Pump();
        return contents;
    }
    std::vector<std::string> Texts() {
        std::vector<std::string> texts;
        for (int r = 0; r < contents->List()->GetList()->RowCount(); ++r)
            texts.push_back(contents->List()->RowAt(r)->GetText());
        return texts;
    }
    // Position and width of each item follow one another in one flat list, the same form in which
    // the lengths are stored: {0, 100, 100, 150, 250, 100} is the layout as loaded.
    std::vector<int> Lengths() {
        std::vector<int> l;
        for (int i = 0; i < contents->RulerItem()->RulerItemCount(); ++i) {
            l.push_back(contents->RulerItem()->RulerItemAt(i).position);
            l.push_back(contents->RulerItem()->RulerItemAt(i).width);
        }
        return l;
    }
    htreeItem parent, a, skip, b;
    TestRulerItem *contents = nullptr;
    void SetUp() override {
        Panes::SetUp();
        a.SetData("a");
        skip.SetData("skip");
        b.SetData("b");
        parent.SetFirstChild(&a);
        a.SetNextSibling(&skip);
        skip.SetNextSibling(&b);
    }
};

TEST_F(RuledList, RowsFollowTheChildrenAndANullRowClosesTheGap) {
    Ruled();
    contents->SetContents(&parent);
    // The child "skip" lies between the other two, so "b" has to move up to row 1 with no empty
    // row left behind.
    EXPECT_EQ(Texts(), (std::vector<std::string>{"a", "b"}));
    htreeItem childless;
    contents->SetContents(&childless);
    EXPECT_TRUE(Texts().empty());
    contents->SetContents(&parent);
    contents->SetContents(nullptr);
    EXPECT_TRUE(Texts().empty());
    // The row of the base class is checked too, since TestRulerItem replaces it everywhere else:
    // data, node type as a number, and for the data "a" the text "aa".
    listRulerItem base;
    auto row = base.MakeRow(&a);
    EXPECT_EQ(row->columns, (std::vector<std::string>{"a", std::to_string(a.GetNodeType()), "aa"}));
}

TEST_F(RuledList, TheSelectionTextAndActivationByDoubleClickOrEnter) {
    Ruled();
    contents->SetContents(&parent);
    ruledList *list = contents->List();
    // Several rows have to be selectable, or the second SelectCell could not add to the first. The
    // text then has a blank after each row, the last one included.
    list->GetList()->SetSelectMethod(kitui::kSelectSeveral);
    list->GetList()->SelectCell({0, 0});
    list->GetList()->SelectCell({1, 0});
    EXPECT_EQ(contents->GetSelectionText(), "a b ");
    kitui::Rect cell = list->CellRect({1, 0});
    // With the first column 100 wide this is x = 110, inside the second column, where a double
    // click must not activate. The next click at x = 20 is in the first column.
    driver->DoubleClickAt(*list, {list->ColumnWidth(0) + 10, cell.y + 2});
    EXPECT_EQ(contents->activations, 0) << "right of column 0";
    driver->DoubleClickAt(*list, {20, cell.y + 2});
    EXPECT_EQ(contents->activations, 1);
    // The key goes to the item that has the focus, so the list needs it before Enter is sent.
    list->SetFocus();
    driver->Key(wsys::kKeyEnter);
    EXPECT_EQ(contents->activations, 2) << "the first row that answers non-zero ends it";
}

TEST_F(RuledList, GrowthGoesToTheFileItemAndShrinkingStopsAtItsMinimum) {
    Ruled();
    listRuler *ruler = contents->RulerItem();
    // Later bounds are computed from this first rectangle, so the ruler is 450, then 455, then 250
    // wide. At 450 the file item takes the whole 50, 150 to 200, and the item behind it moves from
    // 250 to 300.
    kitui::Rect r = ruler->Bounds();
    ruler->SetBounds({r.x, r.y, r.width + 50, r.height}); // the last item ends at 350: room enough
    EXPECT_EQ(Lengths(), (std::vector<int>{0, 100, 100, 200, 300, 100}));
    ruler->SetRulerItem(2, 300, 170); // it reaches beyond the ruler (450) by 20
    ruler->SetBounds({r.x, r.y, r.width + 55, r.height});
    EXPECT_EQ(Lengths(), (std::vector<int>{0, 100, 100, 200, 300, 170})) << "the growth went into the overhang";
    ruler->SetRulerItem(2, 300, 100);
    // Taking 205 from a width of 200 would go below zero, so the file item stops at its minimum of
    // 60. The last item moves to 100 + 60 = 160 and keeps its width, although it then ends at 260,
    // beyond the ruler's 250.
    ruler->SetBounds({r.x, r.y, r.width - 150, r.height}); // 455 to 250: 205 less
    EXPECT_EQ(Lengths(), (std::vector<int>{0, 100, 100, 60, 160, 100})) << "down to the minimum, the later item moves";
}

TEST_F(RuledList, StoredLengthsComeBackWithinTheStoredEntry) {
    Ruled(true);
    EXPECT_EQ(Lengths(), (std::vector<int>{0, 100, 100, 150, 250, 100})) << "nothing stored: as loaded";
    windows.clear();
    // Set after the windows are cleared, because destroying a ruler stores its lengths and would
    // overwrite this value. Four numbers describe two items; the third keeps position 250 although
    // the second now ends at 200.
    app->Prefs().Dict().Set(kit::Name("list ruler lenghts"), kit::ResValue(std::vector<int32_t>{0, 80, 80, 120}));
    Ruled(true);
    EXPECT_EQ(Lengths(), (std::vector<int>{0, 80, 80, 120, 250, 100})) << "the third keeps its loaded geometry";
    windows.clear(); // destroyed: stored
    // The key must match letter for letter the one set above. What is written back covers all
    // three items, six numbers, although four were read.
    EXPECT_EQ(Stored().GetIntegers("list ruler lenghts"), (std::vector<int32_t>{0, 80, 80, 120, 250, 100}));
}

} // namespace
} // namespace pwb

namespace pwb {
namespace {

// A colour's lightness, 0 to 255.
int Lightness(wsys::Colour c) {
    // The lowest byte weighs 299, the middle one 587 and the highest 114. The weights add up to
    // 1000, so 0xffffff gives exactly 255 and 0 gives 0.
    return static_cast<int>((299 * (c & 0xff) + 587 * ((c >> 8) & 0xff) + 114 * ((c >> 16) & 0xff)) / 1000);
}

// Each column's text starts inside its span, as far in as the heading above it, and a selected row's
// texts stand out from the selection's ground.
TEST_F(RuledList, RowTextsStartInsideTheirColumnsAndStandOutWhenSelected) {
    Ruled();
    contents->SetContents(&parent);
    ruledList *list = contents->List();
    listRuler *ruler = contents->RulerItem();
    for (bool selected : {false, true}) {
        // The canvas records fills and texts instead of painting them. A fresh one for each pass
        // keeps the selected and the unselected drawing apart.
        CellCanvas canvas;
        kitui::Graphics graphics(canvas, list->ViewHeight());
        kitui::Rect cell = list->CellRect({0, 0});
        // The background is drawn first, as the list needs it, and the last recorded fill is then
        // taken as the ground on which the texts stand.
        list->DrawCellBackground(graphics, {0, 0}, selected, cell);
        list->DrawCellContents(graphics, {0, 0}, selected, cell);
        ASSERT_FALSE(canvas.fills.empty());
        ASSERT_EQ(static_cast<int>(canvas.texts.size()), ruler->RulerItemCount()) << selected;
        for (int i = 0; i < ruler->RulerItemCount(); ++i) {
            const CellCanvas::Drawn &text = canvas.texts[static_cast<std::size_t>(i)];
            EXPECT_EQ(text.x, cell.x + ruler->RulerItemAt(i).position + kitui::Ruler::kTitleInset) << text.text;
            // The lightness has to differ by at least 128, about half the range, whichever of the
            // two is lighter, so the check holds for dark text on light ground and the other way
            // round.
            EXPECT_GE(std::abs(Lightness(text.colour) - Lightness(canvas.fills.back())), 128)
                << text.text << (selected ? " selected" : "");
        }
    }
}

// A text longer than its column is cut at its end with "…", within the column; one that fits is
// drawn whole.
TEST_F(RuledList, ACutCellEndsInAnEllipsis) {
    Ruled();
    const std::string longName = "a_very_long_source_file_name_that_does_not_fit_its_column.c";
    // The data has to be set before SetContents, which makes the rows and copies the text into
    // their columns.
    a.SetData(longName);
    contents->SetContents(&parent);
    ruledList *list = contents->List();
    listRuler *ruler = contents->RulerItem();
    CellCanvas canvas;
    kitui::Graphics graphics(canvas, list->ViewHeight());
    kitui::Rect cell = list->CellRect({0, 0});
    list->DrawCellContents(graphics, {0, 0}, false, cell);
    ASSERT_FALSE(canvas.texts.empty());
    const std::string &cut = canvas.texts.front().text;
    const std::string ellipsis = "\u2026";
    // Checked before the subtraction below, which would wrap round for a shorter text because
    // sizes are unsigned. The ellipsis is one character but may take several bytes, so its own
    // size is used and not 1.
    ASSERT_GE(cut.size(), ellipsis.size());
    EXPECT_EQ(cut.substr(cut.size() - ellipsis.size()), ellipsis) << cut;
    // rfind with start 0 can match just at the beginning, so the result 0 means that what is left
    // of the cut text is a prefix of the full name.
    EXPECT_EQ(longName.rfind(cut.substr(0, cut.size() - ellipsis.size()), 0), 0u) << "the head of the name";
    // The inset is taken off on both sides, so the text including its ellipsis must fit into the
    // column's width less twice the inset.
    EXPECT_LE(wsys::TextWidth(wsys::StockLabelFont(), cut),
              ruler->RulerItemAt(0).width - 2 * kitui::Ruler::kTitleInset);
    // Cleared so that front() is the first text of the next row. That is row 1, which shows "b"
    // because "skip" has no row.
    canvas.texts.clear();
    list->DrawCellContents(graphics, {1, 0}, false, list->CellRect({1, 0}));
    ASSERT_FALSE(canvas.texts.empty());
    EXPECT_EQ(canvas.texts.front().text, "b");
}

} // namespace
} // namespace pwb

// The drag tree: when a drag starts, where a dropped branch lands, the cursors, and drops refused.
#include "fixture.h"

#include <functional>

namespace pwb {
namespace {

using kitui::Point;

// A drag tree over a model of its own.
class OwnDragTree : public dragTree {
  public:
    OwnDragTree() { SetModel(&model); }
    void InsertItem(htreeItem *parent, InsertPosition position, htreeItem *item) {
        model.InsertItem(parent, position, item);
    }
    htreeModel model;
};

class Fixed : public htreeItem {
  public:
    int IsDraggable() const override { return 0; }
};

class DragTrees : public WidgetTest<OwnDragTree> {
  protected:
    // Presses on a row's label, moves by (dx, dy), then onto the target point and releases there.
    void DragRow(int row, Point to, int dx = 5, int dy = 0) {
        Point from = LabelPoint(row);
        driver->Press(*view, from);
        driver->MoveTo(*view, {from.x + dx, from.y + dy});
        driver->MoveTo(*view, to);
        driver->Release(*view, to);
    }
    wsys::Cursor Cursor() const { return backend->CurrentCursor(); }
};

TEST_F(DragTrees, FourPixelsOfMotionStartNoDragAndFiveDo) {
    Build(*view, {"0 root", "1 a", "1 b"});
    view->Expand(view->model.GetRoot());
    Point from = LabelPoint(1);
    const Point moves[] = {{4, 0}, {0, -4}, {-4, 4}};
    driver->Press(*view, from);
    for (Point d : moves) {
        driver->MoveTo(*view, {from.x + d.x, from.y + d.y});
        EXPECT_EQ(kitui::DragObject::Current(), nullptr) << d.x << "," << d.y;
    }
    driver->MoveTo(*view, {from.x, from.y - 5});
    ASSERT_NE(kitui::DragObject::Current(), nullptr);
    EXPECT_EQ(wsys::GetCapture(), view->Handle());
    // Over a row that takes the item: the good cursor; the drop on itself changes nothing.
    driver->MoveTo(*view, LabelPoint(2));
    EXPECT_EQ(Cursor(), wsys::Cursor::kHand);
    driver->MoveTo(*view, LabelPoint(1));
    EXPECT_EQ(Cursor(), wsys::Cursor::kNotAllowed);
    driver->Release(*view, LabelPoint(1));
    EXPECT_EQ(kitui::DragObject::Current(), nullptr);
    EXPECT_EQ(Rows(*view), (std::vector<std::string>{"root+", "a", "b"}));
    EXPECT_EQ(Cursor(), wsys::Cursor::kArrow);
    EXPECT_EQ(wsys::GetCapture(), 0u);
}

TEST_F(DragTrees, ABranchLandsAfterATargetAtItsDepthOrFirstUnderOneLevelUp) {
    struct Case {
        const char *what;
        int row;    // dragged
        int target; // dropped on
        std::vector<std::string> rows;
    };
    // root / a (a1, a2) / b (b1) / c, with a and b expanded.
    const Case cases[] = {
        {"a with its children after b's block", 1, 4, {"root+", "b+", "b1", "a+", "a1", "a2", "c"}},
        {"c after a's block", 6, 1, {"root+", "a+", "a1", "a2", "c", "b+", "b1"}},
        {"b1 after a1, its children's depth", 5, 2, {"root+", "a+", "a1", "b1", "a2", "b+", "c"}},
        {"a2 one level up onto c: c's first child", 3, 6, {"root+", "a+", "a1", "b+", "b1", "c+", "a2"}},
        {"b1 one level up onto a: a's first child", 5, 1, {"root+", "a+", "b1", "a1", "a2", "b+", "c"}},
    };
    for (const Case &c : cases) {
        view->SetModel(nullptr);
        view->model.RemoveItem(view->model.GetRoot());
        view->SetModel(&view->model);
        std::vector<htreeItem *> items =
            Build(*view, {"0 root", "1 a", "2 a1", "2 a2", "1 b", "2 b1", "1 c"});
        view->Expand(items[0]);
        view->Expand(items[1]);
        view->Expand(items[4]);
        backend->Advance(1000); // no double click with the last case's release
        DragRow(c.row, LabelPoint(c.target));
        EXPECT_EQ(Rows(*view), c.rows) << c.what;
        EXPECT_FALSE(view->GetList()->HasSelection()) << c.what;
        // The links say the same as the rows.
        std::vector<std::string> walked;
        std::function<void(htreeItem *)> walk = [&](htreeItem *i) {
            walked.push_back(i->GetLabel() + (view->IsExpanded(i, nullptr) ? "+" : ""));
            if (view->IsExpanded(i, nullptr))
                for (htreeItem *k = i->GetFirstChild(); k; k = k->GetNextSibling())
                    walk(k);
        };
        walk(view->model.GetRoot());
        EXPECT_EQ(walked, c.rows) << c.what;
    }
}

TEST_F(DragTrees, AnItemThatMayNotBeDraggedShowsTheBadCursorAndStays) {
    std::vector<htreeItem *> items = Build(*view, {"0 root", "1 a", "1 b"});
    auto *fixed = new Fixed;
    fixed->SetData("fixed");
    fixed->SetNodeType(htreeItem::kBranchNode);
    view->InsertItem(items[0], InsertPosition::Last(), fixed);
    view->Expand(items[0]);
    Point from = LabelPoint(3);
    driver->Press(*view, from);
    driver->MoveTo(*view, {from.x, from.y + 6});
    for (int row : {1, 2}) {
        driver->MoveTo(*view, LabelPoint(row));
        EXPECT_EQ(Cursor(), wsys::Cursor::kNotAllowed) << row;
    }
    driver->Release(*view, LabelPoint(1));
    EXPECT_EQ(Rows(*view), (std::vector<std::string>{"root+", "a", "b", "fixed"}));
    EXPECT_EQ(Cursor(), wsys::Cursor::kArrow);
}

TEST_F(DragTrees, ADropOutsideTheViewPutsTheCursorBackAndChangesNothing) {
    std::vector<htreeItem *> items = Build(*view, {"0 root", "1 a", "1 b"});
    view->Expand(items[0]);
    DragRow(1, {view->ViewWidth() + 40, -30});
    EXPECT_EQ(Rows(*view), (std::vector<std::string>{"root+", "a", "b"}));
    EXPECT_EQ(Cursor(), wsys::Cursor::kArrow);
    EXPECT_EQ(wsys::GetCapture(), 0u);
    EXPECT_EQ(kitui::DragObject::Current(), nullptr);
}

TEST_F(DragTrees, ABranchIsNeverDroppedInsideItsOwnSubtree) {
    // One class of item throughout: the class rule alone would take any target.
    std::vector<htreeItem *> items = Build(*view, {"0 root", "1 a", "2 a1", "3 a11", "1 b"});
    view->ExpandAll();
    EXPECT_EQ(view->CanDrop(items[1], items[2]), 0);
    EXPECT_EQ(view->CanDrop(items[1], items[3]), 0);
    EXPECT_EQ(view->CanDrop(items[1], items[1]), 0);
    EXPECT_EQ(view->CanDrop(items[2], items[1]), 1); // up into its own parent is fine
    EXPECT_EQ(view->CanDrop(items[1], items[4]), 1);
    Point from = LabelPoint(1);
    driver->Press(*view, from);
    driver->MoveTo(*view, {from.x, from.y - 6});
    driver->MoveTo(*view, LabelPoint(3));
    EXPECT_EQ(Cursor(), wsys::Cursor::kNotAllowed);
    driver->Release(*view, LabelPoint(3));
    EXPECT_EQ(Rows(*view), (std::vector<std::string>{"root+", "a+", "a1+", "a11+", "b+"}));
    EXPECT_EQ(items[3]->GetDepth(), 3);
}

} // namespace
} // namespace pwb

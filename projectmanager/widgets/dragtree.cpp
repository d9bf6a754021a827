/*
 * Lets the user move a tree item by dragging its row. A press stores pressPoint and selects the
 * row under it; a Drag beyond kDragDistance starts an htreeDrag, whose Follow picks the cursor
 * through CanDrop and whose Drop hands the selected item to dragTree::Drop. That method changes
 * the item's links first and the list rows second, because MoveRows reads the new parent to tell
 * where the rows go. The drag keeps a bare pointer to its tree, so the tree must outlive it.
 */
#include "projectmanager/widgets/dragtree.h"

#include "platform/kitui/application.h"
#include "platform/kitui/window.h"

#include <cstdlib>
#include <typeinfo>

namespace pwb {

using kitui::Cell;
using kitui::Orientation;

namespace {

void SetApplicationCursor(const char *name) {
    if (kitui::Application *app = kitui::Application::Current())
        app->SetCursor(name);
    else
        kitui::SetCursorByName(name);
}

bool Inside(const kitui::ListView &view, kitui::Point at) {
    // The far edges are excluded: a view 100 wide takes x from 0 to 99.
    return at.x >= 0 && at.y >= 0 && at.x < view.ViewWidth() && at.y < view.ViewHeight();
}

} // namespace

// ---- dragTree

int dragTree::GetSelectedRow() const {
    std::vector<Cell> cells = GetList() ? GetList()->SelectedCells() : std::vector<Cell>{};
    return cells.empty() ? -1 : cells.back().row;
}

void dragTree::SelectRow(int row) {
    if (GetList())
        GetList()->SelectRow(row);
}

htreeItem *dragTree::GetPressedItem() const {
    // Mapped afresh from the stored press point on each call, so the result is null when that
    // point hits no cell.
    Cell c = MapPointToCell(pressPoint);
    return c.IsNone() || !TreeList() ? nullptr : TreeList()->GetItem(c.row);
}

int dragTree::CanDrop(htreeItem *item, htreeItem *target) {
    if (!item || !target || !item->IsDraggable())
        return 0;
    // Never into its own subtree: the branch would be linked under itself.
    for (htreeItem *a = target; a; a = a->GetParent())
        if (a == item)
            return 0;
    // An item of the same class passes at any depth; Drop then compares the depths to choose
    // between next sibling and first child.
    if (typeid(*target) == typeid(*item))
        return 1;
    return GetIndent(item->GetParent()) == GetIndent(target) ? 1 : 0;
}

// Goes down to the last child of each expanded level. With P open over A and B, and B open over C
// and D, P gives B and then D; a collapsed or childless item gives itself.
htreeItem *dragTree::LastVisible(htreeItem *item) const {
    htreeModel *model = GetModel();
    while (item && item->GetFirstChild() && const_cast<dragTree *>(this)->IsExpanded(item, nullptr))
        item = model ? model->GetLastSibling(item->GetFirstChild()) : item->GetFirstChild();
    return item;
}

void dragTree::Drop(htreeItem *item, htreeItem *target) {
    if (!item || !target)
        return;
    bool sameDepth = item->GetDepth() == target->GetDepth();
    // Opened before the links change, so that opening deals with the target's old children only.
    if (!sameDepth)
        Expand(target);
    // Unlink the item.
    htreeItem *parent = item->GetParent();
    // Stays null when the item is its parent's first child; otherwise it ends as the sibling just
    // ahead of the item.
    htreeItem *before = nullptr;
    if (parent) {
        if (parent->GetFirstChild() == item) {
            parent->SetFirstChild(item->GetNextSibling());
        } else {
            before = parent->GetFirstChild();
            while (before && before->GetNextSibling() != item)
                before = before->GetNextSibling();
            if (before)
                before->SetNextSibling(item->GetNextSibling());
        }
    }
    // The target's links are read only after the unlinking. Had the item been the target's next
    // sibling, it would otherwise become its own next sibling.
    if (sameDepth) {
        item->SetParent(target->GetParent());
        item->SetNextSibling(target->GetNextSibling());
        target->SetNextSibling(item);
    } else {
        item->SetParent(target);
        item->SetNextSibling(target->GetFirstChild());
        target->SetFirstChild(item);
    }
    if (item->model != target->model) {
        // The whole subtree takes the target's model.
        std::vector<htreeItem *> stack{item};
        // The walk goes down through children only, so the item's new siblings are not visited.
        while (!stack.empty()) {
            htreeItem *i = stack.back();
            stack.pop_back();
            i->model = target->model;
            for (htreeItem *c = i->GetFirstChild(); c; c = c->GetNextSibling())
                stack.push_back(c);
        }
    }
    // An item dropped on the sibling just ahead of it ends where it was: with A, B, C and B
    // dropped on A, the links give A, B, C again and no row may move.
    if (!(sameDepth && before == target))
        MoveRows(item, target);
}

void dragTree::MoveRows(htreeItem *item, htreeItem *target) {
    htreeList *list = TreeList();
    if (!GetModel() || !list)
        return;
    // Row 0 is refused along with items that have no row, so neither can be moved or serve as a
    // target here.
    int itemRow = list->FindRow(item, 0), targetRow = list->FindRow(target, 0);
    if (itemRow <= 0 || targetRow <= 0)
        return;
    // The links are already the new ones: a parent equal to the target means the rows go right
    // under the target's row, otherwise below its whole shown block.
    bool intoTarget = item->GetParent() == target;
    int blockEnd = list->FindRow(LastVisible(item), itemRow); // the block's last row
    if (blockEnd < 0)
        blockEnd = itemRow;
    int count = blockEnd - itemRow + 1;
    if (itemRow < targetRow) {
        int targetEnd = intoTarget ? targetRow : list->FindRow(LastVisible(target), targetRow);
        if (targetEnd < 0)
            targetEnd = targetRow;
        // Moving down is done by lifting the rows in between. With the item on rows 2 to 3 and the
        // target's block ending at 6, rows 4 to 6 move to row 2 and the item's block lands on 5 to
        // 6.
        if (targetEnd > blockEnd)
            list->MoveRange(blockEnd + 1, itemRow, targetEnd - blockEnd, Orientation::kRows);
    } else {
        // Moving up shifts the block itself: with the target's block on rows 2 to 4, an item on
        // rows 7 to 8 goes to row 5, or to row 3 as a first child.
        int destination = intoTarget ? targetRow + 1 : list->FindRow(LastVisible(target), targetRow) + 1;
        if (destination <= 0)
            destination = targetRow + 1;
        if (destination != itemRow)
            list->MoveRange(itemRow, destination, count, Orientation::kRows);
    }
    InvalidateView();
}

void dragTree::ButtonDown(const kitui::PointerEvent &event) {
    if (event.button != 1) {
        pwbTreeView::ButtonDown(event);
        return;
    }
    // Stored ahead of the early returns, since Drag measures its distance from here.
    pressPoint = event.at;
    int selected = GetSelectedRow();
    if (event.at.x >= ViewWidth() || !Inside(*this, event.at) || selected < 0) {
        pwbTreeView::ButtonDown(event);
        return;
    }
    Cell pressed = MapPointToCell(event.at);
    // The pressed row must be selected before a drag can begin, because Drag and htreeDrag work on
    // the selected row. A press on no cell leaves the selection alone.
    if (pressed.row != selected) {
        if (!pressed.IsNone()) {
            SelectRow(pressed.row);
            DrawCellNow({pressed.row, 0});
        } else {
            DrawCellNow({selected, 0});
        }
    }
    // Our list view's press does not follow the pointer, so the tree view's handling (the expander
    // icon, the double click) runs after the drag tree's own.
    pwbTreeView::ButtonDown(event);
}

void dragTree::ButtonUp(const kitui::PointerEvent &event) {
    if (event.button != 1)
        pwbTreeView::ButtonUp(event);
}

void dragTree::Drag(const kitui::PointerEvent &event) {
    if (event.button != 1) {
        pwbTreeView::Drag(event);
        return;
    }
    int selected = GetSelectedRow();
    // One drag at a time: further moves are ignored while a drag object exists.
    if (selected < 0 || kitui::DragObject::Current())
        return;
    // Either axis is enough: a move of (4, 4) starts nothing, a move of (5, 0) does.
    if (std::abs(event.at.x - pressPoint.x) <= kDragDistance && std::abs(event.at.y - pressPoint.y) <= kDragDistance)
        return;
    auto drag = std::make_unique<htreeDrag>(this);
    kitui::Rect cell = CellRect({selected, 0});
    drag->SetSize(cell.width, cell.height);
    // Keeps the pointer at the same spot of the carried row: a pointer at (30, 45) over a cell at
    // (10, 40) gives (20, 5).
    drag->SetOffset({event.at.x - cell.x, event.at.y - cell.y});
    kitui::DragObject::Start(std::move(drag), *this, event);
}

// ---- htreeDrag

void htreeDrag::DrawImage(kitui::Graphics &graphics, const kitui::Rect &r) {
    graphics.Push();
    graphics.SetLineWidth(1);
    graphics.StrokeRect(r);
    // The row is looked up at each drawing, so the image depends on the selection staying put
    // during the drag. It is painted into r, not at the cell's own place.
    int row = source_->GetSelectedRow();
    if (row >= 0) {
        source_->DrawCellBackground(graphics, {row, 0}, false, r);
        source_->DrawCellContents(graphics, {row, 0}, false, r);
    }
    graphics.Pop();
}

htreeItem *htreeDrag::Target(kitui::Window *start, kitui::Window *under, const kitui::PointerEvent &event,
                             int *row) const {
    *row = -1;
    // The point is tested against the source tree, so it counts only while the pointer is over the
    // window where the drag started.
    if (!start || under != start || !Inside(*source_, event.at))
        return nullptr;
    Cell c = source_->MapPointToCell(event.at);
    if (c.IsNone() || !source_->TreeList())
        return nullptr;
    *row = c.row;
    return source_->TreeList()->GetItem(c.row);
}

void htreeDrag::Follow(kitui::Window *start, kitui::Window *under, const kitui::PointerEvent &event) {
    int row;
    htreeItem *target = Target(start, under, event, &row);
    bool good = target && source_->CanDrop(source_->GetPressedItem(), target);
    SetApplicationCursor(good ? kGoodCursor : kBadCursor);
}

void htreeDrag::Drop(kitui::Window *start, kitui::Window *under, const kitui::PointerEvent &event) {
    int row;
    htreeItem *target = Target(start, under, event, &row);
    int selected = source_->GetSelectedRow();
    if (!target || row == selected || selected < 0)
        return;
    // Target returns an item only when the tree list exists, so the list needs no test here.
    htreeItem *item = source_->TreeList()->GetItem(selected);
    if (item && source_->CanDrop(item, target)) {
        source_->Drop(item, target);
        // With nothing selected, no new drag can start until a row is selected again.
        if (source_->GetList())
            source_->GetList()->UnselectAll();
    }
}

} // namespace pwb

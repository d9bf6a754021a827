/*
 * Shows a tree as a one-column list with a row for each visible item. An htreeList holds the item
 * pointers and, in a second list of equal length, whether each row is expanded. The pwbTreeView
 * adds and removes rows when an item is expanded or collapsed and when the model reports a change;
 * an item's descendants must stand directly below it, because EndOfBlock finds them by depth
 * alone. An htreeObserver keeps a width for each row and makes the column fit the widest, and is
 * held back while many rows change. Drawing derives lines and icons from the items themselves.
 */
#include "projectmanager/widgets/treeview.h"

#include "projectmanager/widgets/treeimages.h"

#include <algorithm>

namespace pwb {

using kitui::Cell;
using kitui::Orientation;
using kitui::Point;
using kitui::Rect;

// ---- htreeList

htreeList::htreeList() : kitui::List(0, 1), stateList_(std::make_unique<kitui::List>(0, 1)) {}

htreeList::~htreeList() = default;

htreeItem *htreeList::GetItem(int row) const { return kitui::CellPointer<htreeItem>(GetCellValue(row, 0)); }

// The pointer is stored as a void pointer made from an htreeItem pointer, the same type GetItem
// reads back; the list does not own the item.
void htreeList::SetItem(int row, htreeItem *item) { SetCellValue(row, 0, static_cast<void *>(item)); }

void htreeList::InsertItemAt(int row, htreeItem *item) {
    InsertRowColumn(row, Orientation::kRows);
    SetItem(row, item);
}

// Returns -2 when the item has no row at or after start. With a hint of 10 the rows are tried in
// the order 10, 9, 11, 8, 12 and so on.
int htreeList::FindRow(const htreeItem *item, int start) const {
    // An item stands in one row at most. The search starts at the row the item was last found in
    // (rows inserted or removed since move it by as many) and widens both ways: an import that
    // expands each of thousands of elements in turn, asking about the element and its module each
    // time, costs the rows that moved, not the number of rows for every question.
    int first = std::max(start, 0), rows = RowCount();
    // This also keeps the clamp below valid, which needs first to be no greater than rows - 1.
    if (first >= rows)
        return -2;
    auto known = lastRows_.find(item);
    // A remembered row may be out of date. It is just a place to begin, since a row is accepted
    // only after GetItem has confirmed it.
    int hint = std::clamp(known != lastRows_.end() ? known->second : lastFound_, first, rows - 1);
    for (int below = hint, above = hint - 1; below < rows || above >= first; ++below, --above) {
        int row = below < rows && GetItem(below) == item ? below
                  : above >= first && GetItem(above) == item ? above
                                                              : -1;
        if (row >= 0) {
            lastRows_[item] = lastFound_ = row;
            return row;
        }
    }
    // An item that is not shown costs a look at every row from first on, and nothing is remembered
    // for it.
    return -2;
}

// The state is 1 for an expanded row and 0 for a collapsed one. It belongs to the row, not the
// item, so it is lost when the row is removed.
void htreeList::SetRowState(int row, int state) { stateList_->SetCellValue(row, 0, static_cast<long>(state)); }

int htreeList::GetRowState(int row) const { return static_cast<int>(kitui::CellNumber(stateList_->GetCellValue(row, 0))); }

void htreeList::CopyFrom(const kitui::List &other) {
    kitui::List::CopyFrom(other);
    // Row states come along only from another htreeList; a plain list has none to give.
    if (const auto *tree = dynamic_cast<const htreeList *>(&other))
        stateList_->CopyFrom(*tree->stateList_);
}

std::string htreeList::DetermineCellName(int row, int column) const {
    if (column == 0)
        if (htreeItem *item = GetItem(row))
            return item->GetLabel();
    return kitui::List::DetermineCellName(row, column);
}

void htreeList::InsertRange(int start, int count, Orientation orientation) {
    if (orientation == Orientation::kRows) {
        // The state rows come first, so whatever runs during the base call already finds a state
        // for each new row. New rows start collapsed.
        stateList_->InsertRange(start, count, orientation);
        for (int r = start; r < start + count; ++r)
            SetRowState(r, 0);
    }
    kitui::List::InsertRange(start, count, orientation);
}

void htreeList::MoveRange(int from, int to, int count, Orientation orientation) {
    // The states move with their rows; otherwise an expanded item would pass its state to
    // whichever item took its place.
    if (orientation == Orientation::kRows)
        stateList_->MoveRange(from, to, count, orientation);
    kitui::List::MoveRange(from, to, count, orientation);
}

void htreeList::RemoveRange(int start, int count, Orientation orientation) {
    if (orientation == Orientation::kRows) {
        stateList_->RemoveRange(start, count, orientation);
        // The items of removed rows may be deleted, and their addresses taken again.
        lastRows_.clear();
    }
    kitui::List::RemoveRange(start, count, orientation);
}

// ---- htreeObserver

void htreeObserver::ObserveCellValueChange(kitui::List &list, int row, int column) {
    kitui::ListObserver::ObserveCellValueChange(list, row, column);
    // A single row can be measured alone only while the other kept widths still hold; otherwise
    // all are taken again.
    if (!UpToDate() || row < 0 || row >= static_cast<int>(rowWidths_.size()))
        return Refresh();
    int width = MeasureRow(row);
    // Measured needs the old width, so it runs before the new one is stored.
    Measured(rowWidths_[row], width);
    rowWidths_[row] = width;
    ApplyWidest();
}

void htreeObserver::ObserveInsertRange(kitui::List &list, int start, int count, Orientation orientation) {
    kitui::ListObserver::ObserveInsertRange(list, start, count, orientation);
    if (orientation != Orientation::kRows)
        return Refresh();
    MeasureInserted(start, count);
}

// Expects the list to hold the new rows already while rowWidths_ does not. With 10 widths kept and
// 3 rows inserted, UpToDate(-3) compares 10 + 3 with the list's 13 rows.
void htreeObserver::MeasureInserted(int start, int count) {
    if (!UpToDate(-count) || start < 0 || count < 0 || start > static_cast<int>(rowWidths_.size()))
        return Refresh();
    rowWidths_.insert(rowWidths_.begin() + start, count, 0);
    for (int r = start; r < start + count; ++r) {
        rowWidths_[r] = MeasureRow(r);
        Measured(0, rowWidths_[r]);
    }
    ApplyWidest();
}

void htreeObserver::ObserveRemoveRange(kitui::List &list, int start, int count, Orientation orientation) {
    kitui::ListObserver::ObserveRemoveRange(list, start, count, orientation);
    // The list has already lost the rows: with 13 widths kept and 3 rows removed, UpToDate(3)
    // compares 13 - 3 with the 10 rows left.
    if (orientation != Orientation::kRows || !UpToDate(count) || start < 0 || count < 0 ||
        start + count > static_cast<int>(rowWidths_.size()))
        return Refresh();
    // Each removed row is reported as shrinking to 0, so losing the widest one marks the maximum
    // as unknown.
    for (int r = start; r < start + count; ++r)
        Measured(rowWidths_[r], 0);
    rowWidths_.erase(rowWidths_.begin() + start, rowWidths_.begin() + start + count);
    ApplyWidest();
}

void htreeObserver::ObserveMoveRange(kitui::List &list, int from, int to, int count, Orientation orientation) {
    kitui::ListObserver::ObserveMoveRange(list, from, to, count, orientation);
    Refresh();
}

void htreeObserver::ObserveRowColumnCountChange(kitui::List &list) {
    kitui::ListObserver::ObserveRowColumnCountChange(list);
    // An insertion or removal already told brings the count notice after it: nothing to measure.
    if (UpToDate())
        return ApplyWidest();
    Refresh();
}

// The widths kept per row serve only while they were measured in the view's font and the list has
// the rows they were measured for (less the rows a notice just added or took away); anything else
// measures every row again.
bool htreeObserver::UpToDate(int rowChange) const {
    if (!view_ || !view_->TreeList())
        return false;
    return measuredFont_ == view_->DetermineFont().Handle() && measuredColumns_ == view_->TreeList()->ColumnCount() &&
           static_cast<int>(rowWidths_.size()) + (rowChange < 0 ? -rowChange : 0) - (rowChange > 0 ? rowChange : 0) ==
               view_->TreeList()->RowCount();
}

// The result is the widest cell of the row, or 0 when it holds no item. A label 50 pixels wide at
// an indent of 36 needs 50 + 36 + 8 = 94 plus kIndentStep, the room for the picture.
int htreeObserver::MeasureRow(int row) const {
    htreeList &list = *view_->TreeList();
    kitui::Font font = view_->DetermineFont();
    int widest = 0;
    for (int c = 0; c < list.ColumnCount(); ++c) {
        htreeItem *item = kitui::CellPointer<htreeItem>(list.GetCellValue(row, c));
        if (!item)
            continue;
        int w = font.StringWidth(item->GetLabel()) + view_->GetIndent(item) + 8 + pwbTreeView::kIndentStep;
        widest = std::max(widest, w);
    }
    return widest;
}

// Keeps the maximum without a scan where it can. With a widest row of 120, a row growing from 60
// to 150 makes it 150, one going from 60 to 80 changes nothing, and the row of 120 shrinking to 80
// leaves it unknown until ApplyWidest looks again.
void htreeObserver::Measured(int oldWidth, int newWidth) {
    if (!widestKnown_)
        return;
    if (newWidth >= widest_)
        widest_ = newWidth;
    else if (oldWidth == widest_)
        widestKnown_ = false;
}

void htreeObserver::ApplyWidest() {
    // The scan waits until here, so removing many rows at once costs one pass over the widths
    // rather than one for each row.
    if (!widestKnown_) {
        widest_ = 0;
        for (int w : rowWidths_)
            widest_ = std::max(widest_, w);
        widestKnown_ = true;
    }
    // The column fills the view even when the labels are short. A width of 0 or less, as in a view
    // with no size yet, is not applied.
    int width = std::max(view_->ViewWidth() - 2 * kitui::ListView::kSelectionInset, widest_);
    if (width > 0)
        view_->SetColumnWidth(0, width);
}

// Drops what was kept and measures each row. With no view or list the widths stay empty, and
// UpToDate is false until both exist.
void htreeObserver::Refresh() {
    rowWidths_.clear();
    widest_ = 0;
    widestKnown_ = true;
    if (!view_ || !view_->TreeList())
        return;
    measuredFont_ = view_->DetermineFont().Handle();
    measuredColumns_ = view_->TreeList()->ColumnCount();
    int rows = view_->TreeList()->RowCount();
    rowWidths_.resize(static_cast<std::size_t>(std::max(rows, 0)));
    for (int r = 0; r < rows; ++r) {
        rowWidths_[r] = MeasureRow(r);
        widest_ = std::max(widest_, rowWidths_[r]);
    }
    ApplyWidest();
}

// Widths were not kept up while the observer was held, so a full measurement follows.
void htreeObserver::ResumeAndRefresh() {
    flags &= ~kitui::kObserverHeld;
    Refresh();
}

// Meant for a hold during which just these rows were inserted and filled. If the row count does
// not agree, MeasureInserted falls back to Refresh.
void htreeObserver::ResumeAfterInsert(int start, int count) {
    flags &= ~kitui::kObserverHeld;
    MeasureInserted(start, count);
}

// ---- pwbTreeObserver

void pwbTreeObserver::ObserveSelect(kitui::List &list, int state) {
    if (state != kitui::kSelectChanged || !view_ || view_->GetList() != &list)
        return;
    std::vector<Cell> cells = list.SelectedCells();
    // An empty selection is reported too, by one call with an empty CellWord, so the receiver can
    // tell that nothing is selected now.
    if (cells.empty()) {
        SelectItem(kitui::CellWord{});
        return;
    }
    for (Cell c : cells)
        SelectItem(list.GetCellValue(c.row, c.column));
}

// Called once for each selected cell; this body ignores the call.
void pwbTreeObserver::SelectItem(const kitui::CellWord &) {}

// ---- pwbTreeView

pwbTreeView::pwbTreeView() {
    const kit::ResDict &images = TreeViewImages();
    expandIcon = kitui::Image::Find(images, "Expand Icon");
    collapseIcon = kitui::Image::Find(images, "Collapse Icon");
    expandedImage = kitui::Image::Find(images, "Expanded Branch");
    collapsedImage = kitui::Image::Find(images, "Collapsed Branch");
    leafImage = kitui::Image::Find(images, "Leaf");
    auto list = std::make_unique<htreeList>();
    list->SetSelectMethod(kitui::kSelectOne);
    auto observer = std::make_unique<htreeObserver>(this);
    // The plain pointer is taken before the list becomes the observer's owner, and is good only as
    // long as that list is.
    observer_ = observer.get();
    list->InstallObserver(std::move(observer)); // sets its flag bit 1
    SetList(std::move(list));
}

pwbTreeView::~pwbTreeView() {
    if (model_)
        model_->DetachView(this);
    // With both pointers cleared, a BoundsChanged call while the list goes would not reach a
    // destroyed observer.
    model_ = nullptr;
    // The list goes first, with its observer, while the view is whole.
    observer_ = nullptr;
    TakeList();
}

// Null when the view has no list or one of another kind, which is why the callers test the result.
htreeList *pwbTreeView::TreeList() const { return dynamic_cast<htreeList *>(GetList()); }

// An item without a row counts as collapsed. The result is also null when the picture was not
// found.
const kitui::Image *pwbTreeView::GetItemImage(htreeItem *item) {
    if (!item)
        return nullptr;
    const std::optional<kitui::Image> *image = item->GetNodeType() == htreeItem::kLeafNode ? &leafImage
                                               : IsExpanded(item, nullptr)                 ? &expandedImage
                                                                                           : &collapsedImage;
    return *image ? &**image : nullptr;
}

// A branch without children gets no expander. The icon shows the present state, not what a click
// will do: expandIcon stands beside an expanded item.
const kitui::Image *pwbTreeView::GetExpanderImage(htreeItem *item) {
    if (!item || item->GetNodeType() == htreeItem::kLeafNode || !item->GetFirstChild())
        return nullptr;
    const std::optional<kitui::Image> &image = IsExpanded(item, nullptr) ? expandIcon : collapseIcon;
    return image ? &*image : nullptr;
}

int pwbTreeView::GetIndent(const htreeItem *item) const {
    if (!item)
        return 0;
    // Even the root at depth 0 is one step in, which leaves room for the expander on its left; an
    // item at depth 2 starts three steps in.
    return (item->GetDepth() + 1) * indentStep;
}

int pwbTreeView::FindItemRow(const htreeItem *item) const {
    htreeList *list = TreeList();
    return list ? list->FindRow(item, 0) : -2;
}

// A null list means the view's own. An item that has no row is reported as collapsed.
int pwbTreeView::IsExpanded(htreeItem *item, const htreeList *list) const {
    if (!list)
        list = TreeList();
    if (!list)
        return 0;
    int row = list->FindRow(item, 0);
    return row < 0 ? 0 : list->GetRowState(row);
}

htreeItem *pwbTreeView::GetSelectedItem() const {
    htreeList *list = TreeList();
    if (!list)
        return nullptr;
    Cell c = list->GetSelectedCell();
    return c.IsNone() ? nullptr : list->GetItem(c.row);
}

// A null item stands for the selected one. The result tells whether there was an item to act on,
// not whether its state changed.
int pwbTreeView::SetExpanded(int expand, htreeItem *item) {
    if (!item)
        item = GetSelectedItem();
    if (!item)
        return 0;
    if (expand)
        Expand(item);
    else
        Collapse(item);
    return 1;
}

void pwbTreeView::SetModel(htreeModel *model) {
    htreeList *list = TreeList();
    if (!model) {
        if (model_)
            model_->DetachView(this);
        model_ = nullptr;
        if (list)
            list->Reset(0, 1);
        if (observer_)
            observer_->Refresh();
        return;
    }
    model_ = model;
    model->AttachView(this);
    // Without a parent or sibling the root goes to row 0. A model that has no root yet adds no
    // row.
    ObserveInsert(nullptr, nullptr, model->GetRoot());
}

// Returns the row after the last descendant of the item in row. With depths 0, 1, 2, 2, 1 and row
// 1, rows 2 and 3 are deeper and row 4 is not, so the answer is 4. The caller must have checked
// that there is a list.
int pwbTreeView::EndOfBlock(int row) const {
    htreeList *list = TreeList();
    htreeItem *item = list->GetItem(row);
    int depth = item ? item->GetDepth() : 0;
    int r = row + 1;
    while (r < list->RowCount()) {
        htreeItem *next = list->GetItem(r);
        if (!next || next->GetDepth() <= depth)
            break;
        ++r;
    }
    return r;
}

int pwbTreeView::RowOf(const htreeItem *item, int hint, int start) const {
    htreeList *list = TreeList();
    // The hint is used only if that row really holds the item; a hint of -1 goes on to the search.
    if (hint >= start && hint < list->RowCount() && list->GetItem(hint) == item)
        return hint;
    return list->FindRow(item, start);
}

void pwbTreeView::Expand(htreeItem *item) {
    htreeList *list = TreeList();
    if (!model_ || !item || !list)
        return;
    int row = RowOf(item, expandHint_);
    // Expanding an expanded row again would insert its children a second time.
    if (row < 0 || list->GetRowState(row) == 1)
        return;
    // The state is set even when there are no children, so that a child added later is shown:
    // ObserveInsert skips parents that are not expanded.
    list->SetRowState(row, 1);
    int n = model_->CountChildren(item);
    if (n > 0) {
        // The rows are inserted empty and then filled one by one; with the observer held they are
        // measured once, when complete. During ExpandAll the hold is already in place and must
        // last beyond this call.
        if (!holdRefresh && observer_)
            observer_->flags |= kitui::kObserverHeld;
        list->InsertRange(row + 1, n, Orientation::kRows);
        int r = row + 1;
        // Only direct children get rows, in rows row + 1 to row + n, and each starts collapsed.
        // The bound on r keeps the loop within the rows just inserted.
        for (htreeItem *child = item->GetFirstChild(); child && r <= row + n; child = child->GetNextSibling())
            list->SetItem(r++, child);
        // Only the rows just shown are measured: an import expands every one of thousands of
        // elements in turn, and measuring every row for each would cost the square of their number.
        if (!holdRefresh && observer_)
            observer_->ResumeAfterInsert(row + 1, n);
    }
    InvalidateCell({row, 0});
}

void pwbTreeView::Collapse(htreeItem *item) {
    htreeList *list = TreeList();
    if (!model_ || !item || !list)
        return;
    int row = list->FindRow(item, 0);
    if (row < 0 || list->GetRowState(row) == 0)
        return;
    list->SetRowState(row, 0);
    if (model_->CountChildren(item) > 0) {
        // The whole block goes, grandchildren included, and their states with it: expanding the
        // item again shows its direct children collapsed.
        int end = EndOfBlock(row);
        if (end > row + 1)
            list->RemoveRange(row + 1, end - row - 1, Orientation::kRows);
    }
    InvalidateCell({row, 0});
}

// The selection is remembered by its label, since row numbers shift when rows are inserted or
// removed above it.
std::optional<std::string> pwbTreeView::SelectedLabel() const {
    Cell c = GetList() ? GetList()->GetSelectedCell() : Cell{};
    if (c.IsNone())
        return std::nullopt;
    return GetList()->DetermineCellName(c.row, c.column);
}

void pwbTreeView::RestoreSelection(const std::optional<std::string> &label) {
    kitui::List *list = GetList();
    if (!label || !list || list->RowCount() == 0)
        return;
    Cell c = list->FindCell(*label);
    // A label that is no longer shown, for example one inside a collapsed branch, leaves the first
    // row selected.
    if (c.IsNone())
        c = {0, 0};
    list->SelectCell(c);
    SetFocusCell(c);
}

void pwbTreeView::ExpandAll() {
    htreeList *list = TreeList();
    if (!list)
        return;
    // From here to the end there is no early return, so the hold on the observer and the held
    // update mode are both undone.
    holdRefresh = 1;
    if (observer_)
        observer_->flags |= kitui::kObserverHeld;
    int mode = UpdateMode();
    SetUpdateMode(kUpdateHeld);
    std::optional<std::string> label = SelectedLabel();
    // Each row's item is expanded where it stands, without a search for its row.
    for (int r = 0; r < list->RowCount(); ++r) {
        htreeItem *item = list->GetItem(r);
        // Expand inserts the children right below row r, and the loop reads RowCount anew each
        // time, so it reaches them next and works down through the whole tree.
        expandHint_ = r;
        if (item && (item->GetNodeType() == htreeItem::kRootNode || item->GetNodeType() == htreeItem::kBranchNode))
            Expand(item);
    }
    expandHint_ = -1;
    RestoreSelection(label);
    SetUpdateMode(mode);
    // One measurement of all rows stands in for one at each expansion.
    if (observer_)
        observer_->ResumeAndRefresh();
    holdRefresh = 0;
    InvalidateView();
}

void pwbTreeView::ShowFirstLevel() {
    htreeItem *root = model_ ? model_->GetRoot() : nullptr;
    if (!root)
        return;
    // If the root is collapsed, expanding it is enough, because its children arrive collapsed.
    if (!IsExpanded(root, nullptr)) {
        Expand(root);
        return;
    }
    std::optional<std::string> label = SelectedLabel();
    int mode = UpdateMode();
    SetUpdateMode(kUpdateHeld);
    for (htreeItem *child = root->GetFirstChild(); child; child = child->GetNextSibling())
        Collapse(child);
    RestoreSelection(label);
    SetUpdateMode(mode);
    InvalidateView();
}

void pwbTreeView::ObserveInsert(htreeItem *parent, htreeItem *sibling, htreeItem *item) {
    htreeList *list = TreeList();
    if (!item || !list)
        return;
    int parentRow = -1;
    if (parent) {
        parentRow = list->FindRow(parent, 0);
        // Under a parent that is hidden or collapsed there is nothing to show yet; Expand reads
        // the children from the item when it is opened.
        if (parentRow < 0 || !list->GetRowState(parentRow))
            return;
    }
    int row, from;
    // Children are mostly added one after another: the sibling is then the item inserted last.
    int siblingRow = sibling ? RowOf(sibling, lastInsertedRow_, parentRow < 0 ? 0 : parentRow) : -2;
    if (siblingRow >= 0) {
        from = siblingRow;
        // The new row goes below all the rows of an expanded sibling. With the sibling in row 5
        // and its two children in rows 6 and 7, the item gets row 8.
        row = list->GetRowState(siblingRow) ? EndOfBlock(siblingRow) : siblingRow + 1;
    } else {
        from = parentRow < 0 ? 0 : parentRow;
        row = parentRow < 0 ? 0 : parentRow + 1;
    }
    list->InsertItemAt(row, item);
    lastInsertedRow_ = row;
    // A sibling that was last until now gets a line running on to the new item, through the rows
    // of its own block, so these are all redrawn.
    for (int r = from; r <= row; ++r)
        InvalidateCell({r, 0});
    if (list->GetRowState(row)) {
        htreeItem *previous = nullptr;
        for (htreeItem *child = item->GetFirstChild(); child; child = child->GetNextSibling()) {
            ObserveInsert(item, previous, child);
            previous = child;
        }
    }
    // The height first: choosing the image may examine the item's file.
    if (RowHeight(row) < minRowHeight && GetItemImage(item))
        SetAllRowHeights(minRowHeight + (minRowHeight % 2));
}

// Must be called while the item is still linked to its parent and siblings, because the code below
// follows those links.
void pwbTreeView::ObserveRemove(htreeItem *item) {
    htreeList *list = TreeList();
    if (!item || !list)
        return;
    int row = list->FindRow(item, 0);
    if (row < 0)
        return;
    int end = list->GetRowState(row) ? EndOfBlock(row) : row + 1;
    list->RemoveRange(row, end - row, Orientation::kRows);
    htreeItem *parent = item->GetParent();
    // When the last child goes, the line beside the rows of an expanded sibling before it has
    // nothing left to lead to, so those rows are redrawn.
    if (parent && !item->GetNextSibling()) {
        htreeItem *previous = parent->GetFirstChild();
        while (previous && previous->GetNextSibling() != item)
            previous = previous->GetNextSibling();
        if (previous && previous->GetFirstChild() && IsExpanded(previous, nullptr)) {
            int previousRow = list->FindRow(previous, 0);
            if (previousRow >= 0 && previousRow < row)
                for (int r = previousRow; r < row; ++r)
                    InvalidateCell({r, 0});
        }
    }
}

void pwbTreeView::ObserveChange(htreeItem *item) {
    htreeList *list = TreeList();
    int row = list ? list->FindRow(item, 0) : -2;
    // The same item is written to its cell again, so that a changed label is treated as a change
    // of the cell's value.
    if (row >= 0)
        list->SetItem(row, item);
}

void pwbTreeView::ButtonDown(const kitui::PointerEvent &event) {
    htreeList *list = TreeList();
    if (list && event.button == 1 && event.at.x >= 0 && event.at.y >= 0 && event.at.x < ViewWidth() &&
        event.at.y < ViewHeight()) {
        Cell cell = MapPointToCell(event.at);
        if (!cell.IsNone()) {
            // The expander's rectangle is recorded on the item while it is drawn, so the cell is
            // drawn first to have the current place.
            DrawCellNow(cell);
            if (htreeItem *item = list->GetItem(cell.row)) {
                htreeRect r = item->GetRect();
                // One pixel of margin is allowed on each side: an icon 9 wide at x = 20 takes
                // clicks from 19 to 29. A width of 0 means there is no icon to hit.
                if (r.width > 0 && event.at.x >= r.x - 1 && event.at.x < r.x + r.width + 1 && event.at.y >= r.y - 1 &&
                    event.at.y < r.y + r.height + 1)
                    SetExpanded(!IsExpanded(item, nullptr), item);
            }
        }
    }
    // The list handles the click as well, also when it has just expanded or collapsed an item.
    kitui::ListView::ButtonDown(event);
}

bool pwbTreeView::KeyDown(const kitui::KeyEvent &event) {
    // Left on a leaf or on a collapsed branch goes up to the row of its parent, as trees do.
    htreeList *list = TreeList();
    if (event.key == wsys::kKeyLeft && list) {
        Cell at = FocusCell().IsNone() ? list->GetSelectedCell() : FocusCell();
        htreeItem *item = at.IsNone() ? nullptr : list->GetItem(at.row);
        // An expanded item with children is left to the list's own key handling at the end.
        if (item && !(item->GetFirstChild() && IsExpanded(item, nullptr))) {
            int row = item->GetParent() ? list->FindRow(item->GetParent(), 0) : -2;
            if (row >= 0)
                MoveToCellByKey({row, 0}, 0);
            // The key counts as handled even on the root, which has no parent to go to.
            return true;
        }
    }
    return kitui::ListView::KeyDown(event);
}

void pwbTreeView::ObserveSelect(int state) {
    htreeList *list = TreeList();
    // Goes on only for a selection made by the user with more than one click.
    if (state != kitui::kSelectByUser || LastPointerClickCount() <= 1 || !list)
        return;
    // The items are collected first because expanding and collapsing shift the rows that the
    // selected cells refer to.
    std::vector<htreeItem *> items;
    for (Cell c : list->SelectedCells())
        if (htreeItem *item = list->GetItem(c.row))
            items.push_back(item);
    for (htreeItem *item : items) {
        if (IsExpanded(item, nullptr))
            Collapse(item);
        else
            Expand(item);
    }
}

// The column is at least as wide as the view, so a new size means fitting it again.
void pwbTreeView::BoundsChanged() {
    kitui::ListView::BoundsChanged();
    if (observer_)
        observer_->ResumeAndRefresh();
}

// ---- Drawing

int pwbTreeView::LabelOffset(htreeItem *item) { return GetIndent(item) + (GetItemImage(item) ? indentStep : 0); }

void pwbTreeView::DrawCellBackground(kitui::Graphics &graphics, Cell cell, bool selected, const Rect &r) {
    // The whole cell is painted as unselected first; the selection then covers just the part
    // behind the label.
    kitui::ListView::DrawCellBackground(graphics, cell, false, r);
    const int inset = kSelectionInset;
    Rect label{r.x + inset, r.y + inset, r.width - 2 * inset, r.height - 2 * inset};
    htreeList *list = TreeList();
    if (htreeItem *item = list ? list->GetItem(cell.row) : nullptr) {
        label.x += LabelOffset(item) + 1;
        label.width = DetermineFont().StringWidth(item->GetLabel()) + 5;
    }
    kitui::ListView::DrawCellBackground(graphics, cell, selected, label);
}

void pwbTreeView::DrawCellFocus(kitui::Graphics &graphics, Cell cell, const Rect &r) {
    kitui::List *list = GetList();
    // A selected cell gets no focus mark.
    if (cell.row < 0 || cell.column < 0 || !list || list->IsSelected(cell))
        return;
    const int inset = kSelectionInset;
    Rect label{r.x + inset, r.y + inset, r.width - 2 * inset, r.height - 2 * inset};
    if (htreeItem *item = TreeList() ? TreeList()->GetItem(cell.row) : nullptr) {
        label.x += LabelOffset(item);
        // The rectangle begins one pixel before that of DrawCellBackground and ends two beyond it:
        // offset to offset + width + 8, against offset + 1 to offset + width + 6.
        label.width = DetermineFont().StringWidth(item->GetLabel()) + 8;
    }
    kitui::ListView::DrawCellFocus(graphics, cell, label);
}

void pwbTreeView::DrawCellContents(kitui::Graphics &graphics, Cell cell, bool selected, const Rect &cellRect) {
    Rect R = cellRect;
    int h = std::max(FontHeight(), minRowHeight);
    // Row heights are kept even: 17 becomes 18. If the row differs, all rows are set and R is
    // corrected, since the rectangle passed in was made for the old height.
    h += h % 2;
    if (RowHeight(cell.row) != h) {
        SetAllRowHeights(h);
        R.height = h;
    }
    htreeList *list = TreeList();
    htreeItem *item = list ? list->GetItem(cell.row) : nullptr;
    if (!item)
        return;
    graphics.Push();
    graphics.SetColour(wsys::Rgb(0, 0, 0));
    graphics.SetLineWidth(1);
    graphics.SetDash({1});
    const int inset = kSelectionInset;
    int indent = GetIndent(item);
    Rect A{R.x + indent, R.y, R.width - indent, R.height};
    // C is the column one step left of the item's picture, where lines and expander go. It reaches
    // past the row at both ends so that lines join from row to row.
    Rect C{A.x - indentStep, R.y - 2 * inset, indentStep, R.height + 4 * inset};
    int m = C.height / 2 - 1;
    int depth = item->GetDepth();
    bool hasChildren = item->GetFirstChild() != nullptr;
    std::vector<std::pair<Point, Point>> lines;
    // The start of the line down to the children. With a step of 18, x + 27 is the children's own
    // x + 9, where their lines are drawn.
    if (hasChildren && IsExpanded(item, nullptr))
        lines.push_back({{C.x + 27, C.y}, {C.x + 27, C.y + m}});
    if (depth == 0 && hasChildren)
        lines.push_back({{C.x + 9, C.Top() - m}, {C.x + 18, C.Top() - m}});
    if (depth >= 1) {
        // With a sibling to follow, the line runs through the full height; for the last child it
        // stops at the middle, where the short line to the item begins.
        if (item->GetNextSibling())
            lines.push_back({{C.x + 9, C.y}, {C.x + 9, C.Top()}});
        else
            lines.push_back({{C.x + 9, C.Top() - 1}, {C.x + 9, C.Top() - m}});
        lines.push_back({{C.x + 9, C.Top() - m}, {C.x + 18, C.Top() - m}});
        int x = C.x;
        // Each ancestor that has a later sibling needs its line carried through this row, one step
        // further left each time. For an item at depth 3 these are the ancestors at depths 2 and
        // 1; the root has no siblings to join.
        for (htreeItem *a = item->GetParent(); a && a->GetParent(); a = a->GetParent()) {
            x -= indentStep;
            if (a->GetNextSibling())
                lines.push_back({{x + 9, C.y}, {x + 9, C.Top()}});
        }
    }
    for (auto &[from, to] : lines)
        graphics.Line(from, to);
    auto drawInto = [&](const kitui::Image &image, const Rect &r) {
        graphics.SetColour(DetermineColour(kitui::kBackground));
        graphics.PushClip(r);
        graphics.DrawImage(image, r);
        graphics.PopClip();
    };
    if (const kitui::Image *icon = GetExpanderImage(item)) {
        Rect r{C.x + (C.width - icon->Width()) / 2, C.y + (C.height - icon->Height()) / 2, icon->Width(),
               icon->Height()};
        // Kept for ButtonDown, which tests clicks against it, and for Describe. The icon is drawn
        // after the lines and so lies on top of them.
        item->SetRect({r.x, r.y, r.width, r.height});
        drawInto(*icon, r);
    }
    int w = 0;
    if (const kitui::Image *image = GetItemImage(item)) {
        w = image->Width();
        drawInto(*image, {A.x, R.y + (R.height - image->Height()) / 2, image->Width(), image->Height()});
    }
    // The label in the list's selected text colour on the selection's dark ground.
    graphics.SetColour(CellTextColour(selected));
    // Without a picture w is 0, and the label moves left into its place.
    graphics.DrawText(item->GetLabel(), {A.x + w + 4, A.y, A.width - (w + 2), A.height}, kitui::kTextLeftMiddleClipped);
    graphics.Pop();
}

std::string pwbTreeView::Describe() const {
    std::string s = kitui::Item::Describe();
    htreeList *list = TreeList();
    if (!list)
        return s;
    // The image getters are not const, though they are used here just to read.
    auto *self = const_cast<pwbTreeView *>(this);
    Cell selected = list->GetSelectedCell();
    auto rect = [](int x, int y, int w, int h) {
        return std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(w) + "x" + std::to_string(h);
    };
    // One line a row: its label, depth, state, image, cell and expander icon.
    for (int r = 0; r < list->RowCount(); ++r) {
        htreeItem *item = list->GetItem(r);
        s += "\n    row " + std::to_string(r) + " \"" + (item ? item->GetLabel() : std::string("?")) + "\"";
        if (!item)
            continue;
        s += " depth " + std::to_string(item->GetDepth());
        s += list->GetRowState(r) ? " expanded" : "";
        if (const kitui::Image *image = self->GetItemImage(item))
            s += " image " + image->Name();
        kitui::Rect cell = CellRect({r, 0});
        s += " cell " + rect(cell.x, cell.y, cell.width, cell.height);
        if (self->GetExpanderImage(item)) {
            // This is the place recorded when the item was last drawn, not one worked out now.
            htreeRect icon = item->GetRect();
            s += " icon " + rect(icon.x, icon.y, icon.width, icon.height);
        }
        if (selected.row == r)
            s += " selected";
    }
    return s;
}

// ---- htree

htree::htree() : own_(std::make_unique<htreeModel>()) { SetModel(own_.get()); }

htree::~htree() {
    // The model detaches every view before it goes.
    own_.reset();
    // The base destructor would otherwise call DetachView on the model just destroyed.
    model_ = nullptr;
}

htreeItem *htree::GetLastSibling(htreeItem *item) { return model_ ? model_->GetLastSibling(item) : nullptr; }
int htree::CountChildren(htreeItem *item) { return model_ ? model_->CountChildren(item) : 0; }
htreeItem *htree::GetRoot() { return model_ ? model_->GetRoot() : nullptr; }

// The change goes to the model alone; the rows follow when the view's ObserveInsert is called, so
// the list must not be altered here as well.
void htree::InsertItem(htreeItem *parent, InsertPosition position, htreeItem *item) {
    if (model_)
        model_->InsertItem(parent, position, item);
}

void htree::RemoveItem(htreeItem *item) {
    if (model_)
        model_->RemoveItem(item);
}

} // namespace pwb

/*
 * Shows a List as a scrolling grid and turns pointer, key and scroll bar input into selections on
 * it. The List holds the words and the selection; the view adds column widths, own row heights,
 * the focus cell and the scroll position. Watcher, installed on the list, brings changes back: it
 * fits widths and heights to rows and columns that came, went or moved, then Changed corrects the
 * top row, the scroll bars and the picture. Input handlers don't draw; they change the list or the
 * view's state, and the redraw asked for leads to Draw, PaintCell and the hooks. Vertical
 * scrolling counts rows, horizontal scrolling counts pixels.
 */
#include "platform/kitui/listview.h"

#include "platform/kitui/window.h"

#include <algorithm>

namespace kitui {

// The view's own observer of its list: keeps the row heights in step, the scroll bars right and the
// view redrawn, and passes the selection notices to the view.
class ListView::Watcher : public ListObserver {
  public:
    // The view owns its watcher, so the reference stays good for the watcher's whole life.
    explicit Watcher(ListView &view) : view_(view) {}
    void ObserveSelect(List &, int state) override {
        if (state == kSelectChanged)
            view_.InvalidateView();
        view_.ObserveSelect(state);
    }
    // New rows get height 0, meaning the common height, so ownRowHeights_ needs no change here.
    // New columns get the default width, whatever SetAllColumnWidths set before.
    void ObserveInsertRange(List &, int start, int count, Orientation orientation) override {
        if (orientation == Orientation::kRows)
            view_.rowHeights_.insert(view_.rowHeights_.begin() + std::min<std::size_t>(start, view_.rowHeights_.size()),
                                     static_cast<std::size_t>(count), 0);
        else
            view_.columnWidths_.insert(view_.columnWidths_.begin() +
                                           std::min<std::size_t>(start, view_.columnWidths_.size()),
                                       static_cast<std::size_t>(count), kDefaultColumnWidth);
        view_.Changed();
    }
    // Heights 0, 30, 0, 20 with rows 1 and 2 removed leave 0, 20, and ownRowHeights_ falls from 2
    // to 1.
    void ObserveRemoveRange(List &, int start, int count, Orientation orientation) override {
        auto &v = orientation == Orientation::kRows ? view_.rowHeights_ : view_.columnWidths_;
        auto first = v.begin() + std::min<std::size_t>(start, v.size());
        auto last = v.begin() + std::min<std::size_t>(start + count, v.size());
        // Counted before the erase, while the removed heights can still be read. RowOffset and
        // MapPointToCell take their short way when ownRowHeights_ is 0, so a wrong count would
        // misplace rows.
        if (orientation == Orientation::kRows)
            view_.ownRowHeights_ -= static_cast<int>(std::count_if(first, last, [](int h) { return h != 0; }));
        v.erase(first, last);
        // A focus cell past the new end moves to the last row and keeps its column. With no rows
        // left it becomes none, so KeysCell falls back to its other choices.
        if (orientation == Orientation::kRows && view_.focus_.row >= view_.list_->RowCount())
            view_.focus_ = view_.list_->RowCount() ? Cell{view_.list_->RowCount() - 1, view_.focus_.column} : Cell{};
        view_.Changed();
    }
    // `to` is the first row's place after the move, so it is used as it stands once the block has
    // been cut out. Moving one entry of a, b, c, d from 0 to 2 gives b, c, d and then b, c, a, d.
    // A range that doesn't fit the vector leaves the sizes as they are.
    void ObserveMoveRange(List &, int from, int to, int count, Orientation orientation) override {
        auto &v = orientation == Orientation::kRows ? view_.rowHeights_ : view_.columnWidths_;
        if (from + count <= static_cast<int>(v.size()) && to + count <= static_cast<int>(v.size())) {
            std::vector<int> block(v.begin() + from, v.begin() + from + count);
            v.erase(v.begin() + from, v.begin() + from + count);
            v.insert(v.begin() + to, block.begin(), block.end());
        }
        view_.Changed();
    }
    void ObserveCellValueChange(List &, int row, int column) override { view_.InvalidateCell({row, column}); }
    void ObserveRowColumnCountChange(List &list) override {
        // New rows take the common height; only rows cut off can take own heights away.
        auto &heights = view_.rowHeights_;
        std::size_t rows = static_cast<std::size_t>(std::max(list.RowCount(), 0));
        if (rows < heights.size())
            view_.ownRowHeights_ -= static_cast<int>(
                std::count_if(heights.begin() + static_cast<std::ptrdiff_t>(rows), heights.end(), [](int h) { return h != 0; }));
        heights.resize(rows, 0);
        // Columns that remain keep their widths. As SetList calls this without clearing the
        // vector, widths also carry over by column number from one list to the next.
        view_.columnWidths_.resize(static_cast<std::size_t>(list.ColumnCount()), kDefaultColumnWidth);
        view_.Changed();
    }

  private:
    ListView &view_;
};

// The view starts with a list of no rows and one column, so GetList gives null only after TakeList
// or after SetList with null.
ListView::ListView() { SetList(std::make_unique<List>()); }

// Members go in reverse order of declaration, watcher_ before list_. Without this step the list
// would be destroyed while still holding a pointer to a deleted observer.
ListView::~ListView() {
    if (list_ && watcher_)
        list_->UninstallObserver(watcher_.get());
}

void ListView::SetList(std::unique_ptr<List> list) {
    // The watcher leaves the old list first, because the assignment below destroys that list.
    if (list_ && watcher_)
        list_->UninstallObserver(watcher_.get());
    list_ = std::move(list);
    if (!watcher_)
        watcher_ = std::make_unique<Watcher>(*this);
    focus_ = {};
    topRow_ = left_ = 0;
    if (list_) {
        list_->InstallObserver(watcher_.get());
        // Called directly, as if the list had sent the notice, to fit heights and widths to the
        // new list and refresh the scroll bars.
        watcher_->ObserveRowColumnCountChange(*list_);
    } else {
        rowHeights_.clear();
        columnWidths_.clear();
        ownRowHeights_ = 0;
        Changed();
    }
}

// Hands ownership to the caller and leaves the view without a list. Changed then finds no rows and
// puts topRow_ back to 0.
std::unique_ptr<List> ListView::TakeList() {
    if (list_ && watcher_)
        list_->UninstallObserver(watcher_.get());
    std::unique_ptr<List> out = std::move(list_);
    rowHeights_.clear();
    columnWidths_.clear();
    ownRowHeights_ = 0;
    focus_ = {};
    Changed();
    return out;
}

int ListView::ColumnWidth(int column) const {
    if (column < 0 || column >= static_cast<int>(columnWidths_.size()))
        return 0;
    return columnWidths_[static_cast<std::size_t>(column)];
}

// A width of 0 is accepted, unlike a row height, which must be at least 1.
void ListView::SetColumnWidth(int column, int width) {
    if (column < 0 || column >= static_cast<int>(columnWidths_.size()) || width < 0 ||
        columnWidths_[static_cast<std::size_t>(column)] == width)
        return;
    columnWidths_[static_cast<std::size_t>(column)] = width;
    Changed();
}

// Sets the columns present now; columns added later still start at kDefaultColumnWidth.
void ListView::SetAllColumnWidths(int width) {
    if (width < 0)
        return;
    std::fill(columnWidths_.begin(), columnWidths_.end(), width);
    Changed();
}

int ListView::RowHeight(int row) const {
    if (row < 0 || row >= static_cast<int>(rowHeights_.size()))
        return 0;
    int own = rowHeights_[static_cast<std::size_t>(row)];
    return own ? own : commonRowHeight_;
}

void ListView::SetRowHeight(int row, int height) {
    if (row < 0 || row >= static_cast<int>(rowHeights_.size()) || height < 1)
        return;
    int &own = rowHeights_[static_cast<std::size_t>(row)];
    // Counts the row once, when it first gets a height of its own. Changing 0 to 30 adds 1, and
    // changing 30 to 40 adds 0.
    ownRowHeights_ += (own == 0) - (height == 0);
    own = height;
    Changed();
}

// Drops the rows' own heights as well as changing the common one. The common height never falls
// below 1, which the division in MapPointToCell relies on.
void ListView::SetAllRowHeights(int height) {
    if (height < 1 || (height == commonRowHeight_ && ownRowHeights_ == 0))
        return;
    commonRowHeight_ = height;
    std::fill(rowHeights_.begin(), rowHeights_.end(), 0);
    ownRowHeights_ = 0;
    Changed();
}

// With no own heights a multiplication is enough, which keeps long lists quick; otherwise the
// heights above the row are added up. Heights 0, 30, 0 with a common height of 16 put row 2 at 46.
// The row after the last is allowed and gives the total height.
int ListView::RowOffset(int row) const {
    if (ownRowHeights_ == 0)
        return row * commonRowHeight_;
    int y = 0;
    for (int r = 0; r < row && r < static_cast<int>(rowHeights_.size()); ++r)
        y += RowHeight(r);
    return y;
}

int ListView::ColumnOffset(int column) const {
    int x = 0;
    for (int c = 0; c < column && c < static_cast<int>(columnWidths_.size()); ++c)
        x += columnWidths_[static_cast<std::size_t>(c)];
    return x;
}

int ListView::TotalWidth() const { return ColumnOffset(static_cast<int>(columnWidths_.size())); }

// Across, there is room for the horizontal bar's two arrows and the width of the vertical bar.
// Down, it takes the taller of one row and the vertical bar's two arrows, plus the horizontal bar.
Point ListView::MinimumSize() const {
    const int bar = wsys::kScrollBarWidth;
    const int row = list_ && list_->RowCount() ? RowHeight(0) : commonRowHeight_;
    return {3 * bar, std::max(row, 2 * bar) + bar};
}

// Without a window this is an estimate from the bounds less one bar; with one, the client area
// gives the real width.
int ListView::ViewWidth() const {
    if (!handle_)
        return std::max(0, bounds_.width - wsys::kScrollBarWidth);
    return wsys::GetClientRect(handle_).Width();
}

int ListView::ViewHeight() const {
    if (!handle_)
        return std::max(0, bounds_.height - wsys::kScrollBarWidth);
    return wsys::GetClientRect(handle_).Height();
}

Rect ListView::CellRect(Cell cell) const {
    if (!list_ || cell.row < 0 || cell.column < 0 || cell.row >= list_->RowCount() ||
        cell.column >= list_->ColumnCount())
        return {};
    int top = RowOffset(cell.row) - RowOffset(topRow_);
    int h = RowHeight(cell.row);
    // y runs upwards from the view's bottom, while rows are laid out from the top. In a view 200
    // high with rows of 16 and row 0 on top, row 2 starts 32 down, so its y is 200 - 32 - 16 =
    // 152.
    return {ColumnOffset(cell.column) - left_, ViewHeight() - top - h, ColumnWidth(cell.column), h};
}

Cell ListView::MapPointToCell(Point at) const {
    if (!list_ || at.x < 0 || at.y < 0 || at.x >= ViewWidth() || at.y >= ViewHeight())
        return {};
    // The reverse of CellRect: y 152 in a view 200 high is 47 down and y 167 is 32 down, and with
    // rows of 16 both divide to row 2. The 1 makes the topmost pixel line count as 0.
    int down = ViewHeight() - 1 - at.y + RowOffset(topRow_); // from the first row's top
    int row = -1;
    if (ownRowHeights_ == 0) {
        row = down / commonRowHeight_;
    } else {
        for (int r = 0, y = 0; r < list_->RowCount(); ++r) {
            y += RowHeight(r);
            if (down < y) {
                row = r;
                break;
            }
        }
    }
    if (row < 0 || row >= list_->RowCount())
        return {};
    int x = at.x + left_;
    for (int c = 0, left = 0; c < list_->ColumnCount(); ++c) {
        left += ColumnWidth(c);
        if (x < left)
            return {row, c};
    }
    return {};
}

// Counts the rows from fromRow that fit whole: a height of 100 holds six rows of 16. With a list
// the answer is at least 1, even if the first row is taller than the view, so paging always has a
// step to take.
int ListView::RowsShown(int fromRow) const {
    if (!list_)
        return 0;
    int n = 0;
    const int height = ViewHeight();
    for (int r = fromRow, y = 0; r < list_->RowCount(); ++r) {
        y += RowHeight(r);
        if (y > height)
            break;
        ++n;
    }
    return std::max(n, 1);
}

void ListView::SetFocusCell(Cell cell) {
    if (cell == focus_)
        return;
    // Both cells are invalidated, the old one to lose the focus frame and the new one to gain it.
    InvalidateCell(focus_);
    focus_ = cell;
    InvalidateCell(focus_);
}

Cell ListView::KeysCell() const {
    if (!focus_.IsNone())
        return focus_;
    if (!list_ || list_->RowCount() == 0 || list_->ColumnCount() == 0)
        return {};
    Cell selected = list_->GetSelectedCell();
    return selected.IsNone() ? Cell{0, 0} : selected;
}

// The row is clamped, so callers may pass values such as topRow_ - page unchecked. The last row
// can become the top one, and an empty list gives 0.
void ListView::SetTopRow(int row) {
    int rows = list_ ? list_->RowCount() : 0;
    row = std::clamp(row, 0, std::max(0, rows - 1));
    if (row == topRow_)
        return;
    topRow_ = row;
    UpdateScrollBars();
    InvalidateView();
}

void ListView::ScrollToCell(Cell cell) {
    if (!list_ || cell.row < 0 || cell.row >= list_->RowCount())
        return;
    if (cell.row < topRow_) {
        SetTopRow(cell.row);
    } else {
        int bottom = RowOffset(cell.row + 1) - RowOffset(topRow_);
        if (bottom > ViewHeight()) {
            int top = topRow_;
            // Moves the top down just far enough for the cell's bottom to fit. With rows of 16 in
            // a height of 100, row 9 ends at 160, so the top becomes row 4 (160 - 64 = 96).
            // Stopping at cell.row makes a row taller than the view show from its top.
            while (top < cell.row && RowOffset(cell.row + 1) - RowOffset(top) > ViewHeight())
                ++top;
            SetTopRow(top);
        }
    }
    if (cell.column >= 0 && cell.column < list_->ColumnCount()) {
        int x = ColumnOffset(cell.column), w = ColumnWidth(cell.column);
        int left = left_;
        if (x < left)
            left = x;
        else if (x + w > left + ViewWidth())
            left = std::min(x, x + w - ViewWidth());
        if (left != left_) {
            left_ = left;
            UpdateScrollBars();
            InvalidateView();
        }
    }
}

// Redraw requests are dropped while updates are held, so leaving the hold asks for one redraw of
// the whole view. Scroll bars and sizes are kept up to date during the hold.
void ListView::SetUpdateMode(int mode) {
    bool wasHeld = updateMode_ == kUpdateHeld;
    updateMode_ = mode;
    if (wasHeld && mode != kUpdateHeld)
        InvalidateView();
}

void ListView::InvalidateCell(Cell cell) {
    if (cell.IsNone() || updateMode_ == kUpdateHeld)
        return;
    // The whole item is redrawn; the cell merely decides whether to redraw at all. A derived view
    // may override this to redraw less.
    Item::Invalidate();
}

void ListView::InvalidateView() {
    if (updateMode_ != kUpdateHeld)
        Item::Invalidate();
}

// Follows each change of the list's shape or of the sizes. The top row is corrected first, because
// UpdateScrollBars counts the page from it.
void ListView::Changed() {
    int rows = list_ ? list_->RowCount() : 0;
    if (topRow_ >= rows)
        topRow_ = std::max(0, rows - 1);
    UpdateScrollBars();
    InvalidateView();
}

void ListView::UpdateScrollBars() {
    if (!handle_)
        return;
    int rows = list_ ? list_->RowCount() : 0;
    int page = rows ? RowsShown(topRow_) : 1;
    // Positions are row numbers here and pixels for the horizontal bar below. HandleMessage reads
    // thumb positions in the same units, so the two must change together.
    wsys::ScrollSetInfo(handle_, true, std::max(0, rows - 1), page, topRow_);
    int width = TotalWidth();
    // Narrower columns or a wider view can leave left_ too far right; it is pulled back before the
    // bar is told of it.
    left_ = std::clamp(left_, 0, std::max(0, width - ViewWidth()));
    wsys::ScrollSetInfo(handle_, false, std::max(0, width - 1), std::max(1, ViewWidth()), left_);
}

void ListView::BoundsChanged() { UpdateScrollBars(); }

// Before its window exists the view guesses its width with a bar on each side; the window's client
// tells the real width, which shows the bars only while there is something to scroll.
void ListView::Realized() { BoundsChanged(); }

// ---- Drawing

void ListView::DrawCellBackground(Graphics &graphics, Cell, bool selected, const Rect &r) {
    graphics.Push();
    graphics.SetColour(selected ? wsys::Rgb(0, 0, 128) : DetermineColour(kBackground));
    graphics.FillRect(r);
    graphics.Pop();
}

wsys::Colour ListView::CellTextColour(bool selected) const {
    return selected ? wsys::Rgb(255, 255, 255) : DetermineColour(kForeground);
}

void ListView::DrawCellContents(Graphics &graphics, Cell cell, bool selected, const Rect &r) {
    graphics.Push();
    graphics.SetColour(CellTextColour(selected));
    // A text wider than its cell ends in "…" where it is cut.
    graphics.DrawText(list_->DetermineCellName(cell.row, cell.column),
                      {r.x + kTextInset, r.y, std::max(0, r.width - 2 * kTextInset), r.height},
                      kTextLeftMiddleEllipsis);
    graphics.Pop();
}

// Draws nothing, since DrawCellBackground already marks a selected cell by its colour.
void ListView::DrawCellSelection(Graphics &, Cell, const Rect &) {}

// The cell may be none: Draw calls this hook for an empty list, so an override must not look the
// cell up unchecked.
void ListView::DrawCellFocus(Graphics &graphics, Cell, const Rect &r) {
    graphics.Push();
    graphics.SetColour(DetermineColour(kForeground));
    graphics.SetDash({1, 1});
    graphics.StrokeRect(r);
    graphics.Pop();
}

// Needs a list, which Draw and DrawCellNow check before calling. The hooks paint over one another,
// so the background comes first and the focus frame last, and the clip keeps each inside the cell.
void ListView::PaintCell(Graphics &graphics, Cell cell) {
    Rect r = CellRect(cell);
    bool selected = list_->IsSelected(cell);
    graphics.Push();
    graphics.SetFont(DetermineFont());
    graphics.PushClip(r);
    DrawCellBackground(graphics, cell, selected, r);
    DrawCellContents(graphics, cell, selected, r);
    if (selected)
        DrawCellSelection(graphics, cell, r);
    if (cell == KeysCell() && wsys::GetFocus() == handle_)
        DrawCellFocus(graphics, cell, r);
    graphics.PopClip();
    graphics.Pop();
}

void ListView::Draw(Graphics &graphics) {
    graphics.Push();
    graphics.SetColour(DetermineColour(kBackground));
    // Clears the whole area first, because the cells may not reach its right or bottom edge.
    graphics.FillRect({0, 0, ViewWidth(), ViewHeight()});
    graphics.Pop();
    if (!list_)
        return;
    if (list_->RowCount() == 0 && wsys::GetFocus() == handle_) {
        DrawCellFocus(graphics, {}, {0, ViewHeight() - commonRowHeight_, ViewWidth(), commonRowHeight_});
        return;
    }
    int shown = RowsShown(topRow_);
    // A part of a further row shows below the last whole one.
    int last = std::min(list_->RowCount() - 1, topRow_ + shown);
    for (int r = topRow_; r <= last; ++r) {
        int x = -left_;
        for (int c = 0; c < list_->ColumnCount(); ++c) {
            int w = ColumnWidth(c);
            // Skips columns wholly left or right of the view; x still advances past them so that
            // later columns land in place.
            if (x + w > 0 && x < ViewWidth())
                PaintCell(graphics, {r, c});
            x += w;
        }
    }
}

// Draws even while updates are held, since it doesn't go through InvalidateCell.
void ListView::DrawCellNow(Cell cell) {
    if (!handle_ || !list_ || cell.IsNone() || cell.row >= list_->RowCount())
        return;
    wsys::DrawOnWindow(handle_, [&](wsys::Canvas &canvas) {
        Graphics g(canvas, ViewHeight());
        PaintCell(g, cell);
    });
}

// ---- Input

void ListView::ObserveSelect(int) {}

void ListView::ButtonDown(const PointerEvent &event) {
    // Stored before any selecting, so an observer that asks for the pointer or click count during
    // the notice gets those of this press.
    lastPointer_ = event.at;
    clickCount_ = event.doubleClick ? 2 : 1;
    if ((event.button != 1 && event.button != 3) || !list_)
        return;
    // Done before looking for a cell, so a press beside the cells also gives the view the keys.
    if (TakesFocus())
        SetFocus();
    Cell cell = MapPointToCell(event.at);
    if (cell.IsNone())
        return;
    // The right button acts on the cell under the pointer: it becomes the selection first, unless it
    // is one of the cells selected already.
    if (event.button == 3 && list_->IsSelected(cell))
        return;
    SetFocusCell(cell);
    if (list_->SelectMethod() == kSelectSeveral && (event.modifiers & wsys::kModControl)) {
        if (list_->IsSelected(cell))
            list_->UnselectRange(cell, cell, kSelectByUser);
        else
            list_->SelectRange(cell, cell, kSelectByUser);
    } else {
        // With several cells allowed SelectCell adds to the selection, so a plain click clears it
        // first. With kSelectOne the new cell replaces the old by itself.
        if (list_->SelectMethod() == kSelectSeveral)
            list_->UnselectAll();
        list_->SelectCell(cell, kSelectByUser);
    }
    // Comes after the selecting, so the activation finds the selection as this press left it.
    if (event.doubleClick && event.button == 1)
        ObserveDialogItem();
}

// Returns false for keys it does not use. The others move from KeysCell, so with no focus and no
// selection Down goes from row 0 to row 1.
bool ListView::KeyDown(const KeyEvent &event) {
    if (!list_ || list_->RowCount() == 0 || list_->ColumnCount() == 0)
        return false;
    Cell at = KeysCell();
    int rows = list_->RowCount(), columns = list_->ColumnCount();
    int page = RowsShown(topRow_);
    Cell next = at;
    switch (event.key) {
    case wsys::kKeyUp: next.row = at.row - 1; break;
    case wsys::kKeyDown: next.row = at.row + 1; break;
    case wsys::kKeyLeft: next.column = at.column - 1; break;
    case wsys::kKeyRight: next.column = at.column + 1; break;
    case wsys::kKeyPageUp: next.row = at.row - page; break;
    case wsys::kKeyPageDown: next.row = at.row + page; break;
    case wsys::kKeyHome: next.row = 0; break;
    case wsys::kKeyEnd: next.row = rows - 1; break;
    case wsys::kKeyEnter:
        if (!TakesEnter())
            return false;
        ChooseByKey(at);
        return true;
    default: return false;
    }
    // A step past an edge lands on the edge: with 10 rows and a page of 6, Page Down from row 8
    // aims at 14 and reaches 9. A key that cannot move any further still selects its cell and
    // sends the notice.
    next.row = std::clamp(next.row, 0, rows - 1);
    next.column = std::clamp(next.column, 0, columns - 1);
    MoveToCellByKey(next, event.modifiers);
    return true;
}

void ListView::ChooseByKey(Cell cell) {
    // What a double click on the cell does, without narrowing a selection that holds it already: the
    // observers are told of the selection as chosen by a double click, then the dialog of the item.
    if (!list_->IsSelected(cell)) {
        SetFocusCell(cell);
        if (list_->SelectMethod() == kSelectSeveral)
            list_->UnselectAll();
        clickCount_ = 2;
        list_->SelectCell(cell, kSelectByUser);
    } else {
        clickCount_ = 2;
        list_->NotifySelect(kSelectByUser);
    }
    ObserveDialogItem();
    // Back to 1 once the observers have run, so the key's pretended double click is not read into
    // later notices.
    clickCount_ = 1;
}

bool ListView::TakesEnter() const {
    const Dialog *dialog = DetermineDialog();
    // A view outside any dialog takes Enter itself.
    return !dialog || !dialog->ConfirmItem();
}

// Needs a list. The focus and scrolling come first, so observers of the selection find the view
// already at the cell.
void ListView::MoveToCellByKey(Cell cell, int modifiers) {
    SetFocusCell(cell);
    ScrollToCell(cell);
    clickCount_ = 1;
    if (list_->SelectMethod() == kSelectSeveral && (modifiers & wsys::kModShift)) {
        // Adds just the cell reached: Shift with Page Down from row 0 and a page of 6 adds row 6,
        // not the rows between.
        list_->SelectRange(cell, cell, kSelectByUser);
    } else {
        if (list_->SelectMethod() == kSelectSeveral)
            list_->UnselectAll();
        list_->SelectCell(cell, kSelectByUser);
    }
}

wsys::Word ListView::HandleMessage(wsys::MessageType type, wsys::Word w, wsys::Word l) {
    switch (type) {
    case wsys::kMsgVScroll: {
        int rows = list_ ? list_->RowCount() : 0;
        int page = RowsShown(topRow_);
        switch (wsys::LowHalf(w)) {
        case wsys::kScrollLineUp: SetTopRow(topRow_ - 1); break;
        case wsys::kScrollLineDown: SetTopRow(topRow_ + 1); break;
        case wsys::kScrollPageUp: SetTopRow(topRow_ - page); break;
        case wsys::kScrollPageDown: SetTopRow(topRow_ + page); break;
        case wsys::kScrollThumbPosition:
        case wsys::kScrollThumbTrack: SetTopRow(static_cast<int>(l)); break;
        case wsys::kScrollTop: SetTopRow(0); break;
        case wsys::kScrollBottom: SetTopRow(rows - 1); break;
        default: break;
        }
        return 0;
    }
    case wsys::kMsgHScroll: {
        int left = left_;
        switch (wsys::LowHalf(w)) {
        case wsys::kScrollLineUp: left -= 16; break;
        case wsys::kScrollLineDown: left += 16; break;
        case wsys::kScrollPageUp: left -= ViewWidth(); break;
        case wsys::kScrollPageDown: left += ViewWidth(); break;
        case wsys::kScrollThumbPosition:
        case wsys::kScrollThumbTrack: left = static_cast<int>(l); break;
        case wsys::kScrollTop: left = 0; break;
        // Aims past the end on purpose; the clamp below brings it back to the total width less the
        // view's.
        case wsys::kScrollBottom: left = TotalWidth(); break;
        default: break;
        }
        left = std::clamp(left, 0, std::max(0, TotalWidth() - ViewWidth()));
        if (left != left_) {
            left_ = left;
            UpdateScrollBars();
            InvalidateView();
        }
        return 0;
    }
    case wsys::kMsgSetFocus:
    case wsys::kMsgKillFocus:
        // The focus frame is drawn only while the window has the keyboard, so gaining or losing it
        // needs a redraw.
        InvalidateView();
        return Item::HandleMessage(type, w, l);
    case wsys::kMsgSize:
        // The view's client changed: its bounds, or a scroll bar that came or went with the rows.
        BoundsChanged();
        return Item::HandleMessage(type, w, l);
    default:
        return Item::HandleMessage(type, w, l);
    }
}

std::string ListView::Describe() const {
    std::string s = Item::Describe();
    if (!list_)
        return s;
    s += " rows " + std::to_string(list_->RowCount());
    // With several cells selected, the first in row order stands for them.
    Cell c = list_->GetSelectedCell();
    if (!c.IsNone())
        s += " selected " + std::to_string(c.row) + "," + std::to_string(c.column);
    return s;
}

} // namespace kitui

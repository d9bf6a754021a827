/*
 * Keeps a grid of cells with a selection and tells observers what changes. Cells lie in words_ in
 * blocks of one row each, and rowSlots_ says which block a row uses, so row changes shuffle slot
 * numbers while column changes rebuild the store through Relayout. Inserting, removing and moving
 * follow one order: storage, then the selection through Remap, then the observers through Tell.
 * Content calls skip observers that are held; selection calls reach them too.
 */
#include "platform/kitui/list.h"

#include <algorithm>
#include <numeric>

namespace kitui {

// ---- ListObserver

ListObserver::~ListObserver() {
    // Without this the list would keep a pointer to a dead observer. list_ is null when the list
    // went first or the observer was never installed.
    if (list_)
        list_->UninstallObserver(this);
}

// Content calls missed while held are not replayed; one Refresh stands in for them. The flag is
// cleared first, so that changes made during Refresh are told again.
void ListObserver::Resume() {
    SetObserverFlags(ObserverFlags() & ~kObserverHeld);
    Refresh();
}

void ListObserver::ObserveSelect(List &, int) {}
void ListObserver::ObserveInsertRange(List &, int, int, Orientation) {}
void ListObserver::ObserveRemoveRange(List &, int, int, Orientation) {}
void ListObserver::ObserveMoveRange(List &, int, int, int, Orientation) {}
void ListObserver::ObserveCellValueChange(List &, int, int) {}
void ListObserver::ObserveRowColumnCountChange(List &) {}

// ---- List

List::List(int rows, int columns) { Reset(rows, columns); }

List::~List() {
    std::vector<ListObserver *> observers;
    // The list is emptied and list_ cleared before an owned observer is deleted, so that its
    // destructor does not call back into a list that is going away. Observers that are not owned
    // are only detached.
    observers.swap(observers_);
    for (ListObserver *o : observers) {
        o->list_ = nullptr;
        if (o->ObserverFlags() & kObserverOwned)
            delete o;
    }
}

// Calls f for the installed observers; content marks the calls that held observers are spared. An
// observer installed during the round is not in the copy and hears from the next change on.
template <class F> void List::Tell(bool content, F f) {
    // A copy: an observer may uninstall itself while told.
    std::vector<ListObserver *> observers = observers_;
    for (ListObserver *o : observers) {
        // An earlier observer may have uninstalled or deleted this one, so its pointer is looked
        // up before it is used.
        if (std::find(observers_.begin(), observers_.end(), o) == observers_.end())
            continue;
        if (content && o->IsHeld())
            continue;
        f(*o);
    }
}

// Makes an empty grid, with negative sizes taken as 0. Row r starts in slot r again, and observers
// are told only after storage and selection agree with the new size.
void List::Reset(int rows, int columns) {
    rows_ = std::max(rows, 0);
    columns_ = std::max(columns, 0);
    words_.assign(static_cast<std::size_t>(rows_) * static_cast<std::size_t>(columns_), CellWord{});
    rowSlots_.resize(static_cast<std::size_t>(rows_));
    std::iota(rowSlots_.begin(), rowSlots_.end(), 0);
    freeSlots_.clear();
    slotCount_ = rows_;
    bool hadSelection = !selection_.empty();
    selection_.clear();
    Tell(true, [&](ListObserver &o) { o.ObserveRowColumnCountChange(*this); });
    if (hadSelection)
        Tell(false, [&](ListObserver &o) { o.ObserveSelect(*this, kSelectChanged); });
}

// A cell outside the grid is ignored. Observers are told even when the new value equals the old.
void List::SetCellValue(int row, int column, CellWord word) {
    if (!Valid({row, column}))
        return;
    words_[WordIndex(row, column)] = std::move(word);
    Tell(true, [&](ListObserver &o) { o.ObserveCellValueChange(*this, row, column); });
}

std::vector<Cell> List::FilledCells() const {
    std::vector<Cell> out;
    for (int r = 0; r < rows_; ++r)
        for (int c = 0; c < columns_; ++c)
            if (!std::holds_alternative<std::monostate>(words_[WordIndex(r, c)]))
                out.push_back({r, c});
    return out;
}

// Gives a blank block for one row. The slot freed last is reused first, and RemoveRange has
// already blanked it; otherwise words_ grows by one row. With 3 columns and 4 slots in use, it
// grows from 12 to 15 words and slot 4 is returned.
int List::TakeSlot() {
    if (!freeSlots_.empty()) {
        int slot = freeSlots_.back();
        freeSlots_.pop_back();
        return slot;
    }
    words_.resize(words_.size() + static_cast<std::size_t>(columns_));
    return slotCount_++;
}

// Rebuilds the store with another set of columns. For each new column, column(c) names the old one
// to take, or -1 for empty cells. Words are moved out, so an old column may be named once at most.
// Rows end up in plain order with no free slots.
template <class ColumnOf> void List::Relayout(int columns, ColumnOf column) {
    std::vector<CellWord> words(static_cast<std::size_t>(rows_) * static_cast<std::size_t>(columns));
    for (int r = 0; r < rows_; ++r)
        for (int c = 0; c < columns; ++c)
            if (int from = column(c); from >= 0)
                words[static_cast<std::size_t>(r) * static_cast<std::size_t>(columns) + static_cast<std::size_t>(c)] =
                    std::move(words_[WordIndex(r, from)]);
    words_.swap(words);
    // Set only after the copy, because the old words are found by the old column count and row
    // slots.
    columns_ = columns;
    std::iota(rowSlots_.begin(), rowSlots_.end(), 0);
    freeSlots_.clear();
    slotCount_ = rows_;
}

// Moves the selection's cells by an index map of the changed axis (-1: the cell went).
template <class Map> void List::Remap(Orientation orientation, Map map) {
    if (selection_.empty())
        return;
    // Built as a new set, since changing a cell in place would break the order the set relies on.
    std::set<Cell> next;
    for (Cell c : selection_) {
        int &index = orientation == Orientation::kRows ? c.row : c.column;
        index = map(index);
        if (index >= 0)
            next.insert(c);
    }
    selection_.swap(next);
}

// A start equal to the size appends; a start beyond it or a count below 1 does nothing.
void List::InsertRange(int start, int count, Orientation orientation) {
    int size = orientation == Orientation::kRows ? rows_ : columns_;
    if (count <= 0 || start < 0 || start > size)
        return;
    if (orientation == Orientation::kRows) {
        // The zeros are placeholders that the loop replaces with real slots. No existing row's
        // cells move.
        rowSlots_.insert(rowSlots_.begin() + start, static_cast<std::size_t>(count), 0);
        for (int r = start; r < start + count; ++r)
            rowSlots_[static_cast<std::size_t>(r)] = TakeSlot();
        rows_ += count;
    } else {
        // With 3 columns, inserting 2 at 1 gives new columns 0 to 4 the sources 0, -1, -1, 1, 2.
        Relayout(columns_ + count, [&](int c) { return c < start ? c : c < start + count ? -1 : c - count; });
    }
    Remap(orientation, [&](int i) { return i < start ? i : i + count; });
    Tell(true, [&](ListObserver &o) {
        o.ObserveInsertRange(*this, start, count, orientation);
        o.ObserveRowColumnCountChange(*this);
    });
}

void List::RemoveRange(int start, int count, Orientation orientation) {
    int size = orientation == Orientation::kRows ? rows_ : columns_;
    if (start < 0 || start >= size)
        return;
    // A count that reaches past the end is cut to what is there.
    count = std::min(count, size - start);
    if (count <= 0)
        return;
    if (orientation == Orientation::kRows) {
        for (int r = start; r < start + count; ++r) {
            // Blanked before the slot is freed, so TakeSlot can hand it out as it is. rowSlots_
            // must still hold the row here, so the erase comes after the loop.
            for (int c = 0; c < columns_; ++c)
                words_[WordIndex(r, c)] = CellWord{};
            freeSlots_.push_back(rowSlots_[static_cast<std::size_t>(r)]);
        }
        rowSlots_.erase(rowSlots_.begin() + start, rowSlots_.begin() + start + count);
        rows_ -= count;
    } else {
        Relayout(columns_ - count, [&](int c) { return c < start ? c : c + count; });
    }
    bool hadSelection = !selection_.empty();
    std::size_t before = selection_.size();
    // With 5 rows, removing 2 at 1 keeps 0, drops 1 and 2, and turns 3 and 4 into 1 and 2.
    Remap(orientation, [&](int i) { return i < start ? i : i < start + count ? -1 : i - count; });
    Tell(true, [&](ListObserver &o) {
        o.ObserveRemoveRange(*this, start, count, orientation);
        o.ObserveRowColumnCountChange(*this);
    });
    // A selection that merely shifted is not reported, only one that lost cells.
    if (hadSelection && selection_.size() != before)
        Tell(false, [&](ListObserver &o) { o.ObserveSelect(*this, kSelectChanged); });
}

// The index to is where the block starts after the move, counted with the block taken out. With 5
// rows, moving 2 from 1 to 3 leaves 0, 3, 4 and gives the order 0, 3, 4, 1, 2. The limit on to +
// count keeps the insertion point within the remaining indexes.
void List::MoveRange(int from, int to, int count, Orientation orientation) {
    int size = orientation == Orientation::kRows ? rows_ : columns_;
    if (count <= 0 || from < 0 || to < 0 || from + count > size || to + count > size || from == to)
        return;
    // The order of the old indexes after the move.
    std::vector<int> order;
    order.reserve(static_cast<std::size_t>(size));
    for (int i = 0; i < size; ++i)
        if (i < from || i >= from + count)
            order.push_back(i);
    std::vector<int> block(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        block[static_cast<std::size_t>(i)] = from + i;
    order.insert(order.begin() + to, block.begin(), block.end());
    // The inverse of order: order gives the old index at a new place, map the new place of an old
    // index. Storage needs the first, the selection the second. In the example, map[1] is 3 and
    // map[3] is 1.
    std::vector<int> map(static_cast<std::size_t>(size));
    for (int i = 0; i < size; ++i)
        map[static_cast<std::size_t>(order[static_cast<std::size_t>(i)])] = i;
    if (orientation == Orientation::kRows) {
        std::vector<int> slots(static_cast<std::size_t>(size));
        for (int i = 0; i < size; ++i)
            slots[static_cast<std::size_t>(i)] = rowSlots_[static_cast<std::size_t>(order[static_cast<std::size_t>(i)])];
        rowSlots_.swap(slots);
    } else {
        Relayout(columns_, [&](int c) { return order[static_cast<std::size_t>(c)]; });
    }
    Remap(orientation, [&](int i) { return map[static_cast<std::size_t>(i)]; });
    Tell(true, [&](ListObserver &o) { o.ObserveMoveRange(*this, from, to, count, orientation); });
}

std::string List::DetermineCellName(int row, int column) const {
    const std::string *text = CellText(GetCellValue(row, column));
    return text ? *text : std::string();
}

// Searches row by row and returns the first match, or a default Cell when there is none. Cells
// without text have an empty name, so an empty name finds the first of them.
Cell List::FindCell(std::string_view name) const {
    for (int r = 0; r < rows_; ++r)
        for (int c = 0; c < columns_; ++c)
            if (DetermineCellName(r, c) == name)
                return {r, c};
    return {};
}

void List::CopyFrom(const List &other) {
    rows_ = other.rows_;
    columns_ = other.columns_;
    // The words and the slot tables only make sense together, so they are copied as a set. The
    // observers stay this list's own.
    words_ = other.words_;
    rowSlots_ = other.rowSlots_;
    freeSlots_ = other.freeSlots_;
    slotCount_ = other.slotCount_;
    method_ = other.method_;
    selection_.clear();
    Tell(true, [&](ListObserver &o) { o.ObserveRowColumnCountChange(*this); });
}

// Both cells must be in the grid; they may be any two opposite corners. Under kSelectOne the range
// replaces the selection, otherwise it is added to it.
void List::SelectRange(Cell first, Cell last, int state) {
    if (!Valid(first) || !Valid(last))
        return;
    std::set<Cell> next = method_ == kSelectOne ? std::set<Cell>{} : selection_;
    // With 4 columns, (2,0) to (2,3) is a whole row and stays, while (2,1) to (2,3) shrinks to
    // (2,1).
    if (method_ == kSelectOne && !(first == last) && !(first.row == last.row && first.column == 0 &&
                                                       last.column == columns_ - 1))
        last = first; // one cell, or one whole row
    for (int r = std::min(first.row, last.row); r <= std::max(first.row, last.row); ++r)
        for (int c = std::min(first.column, last.column); c <= std::max(first.column, last.column); ++c)
            next.insert({r, c});
    bool changed = next != selection_;
    selection_.swap(next);
    if (changed)
        Tell(false, [&](ListObserver &o) { o.ObserveSelect(*this, kSelectChanged); });
    // Sent even when the selection stayed the same, so a user's repeated choice is still heard,
    // and sent after the change itself.
    if (state == kSelectByUser)
        Tell(false, [&](ListObserver &o) { o.ObserveSelect(*this, kSelectByUser); });
}

void List::SelectRow(int row, int state) {
    // Without columns there is no last cell to name. A bad row is left to SelectRange to refuse.
    if (columns_ > 0)
        SelectRange({row, 0}, {row, columns_ - 1}, state);
}

void List::UnselectRange(Cell first, Cell last, int state) {
    std::size_t before = selection_.size();
    // The corners are only compared, so a range reaching outside the grid does no harm.
    std::erase_if(selection_, [&](const Cell &c) {
        return c.row >= std::min(first.row, last.row) && c.row <= std::max(first.row, last.row) &&
               c.column >= std::min(first.column, last.column) && c.column <= std::max(first.column, last.column);
    });
    if (selection_.size() != before)
        Tell(false, [&](ListObserver &o) { o.ObserveSelect(*this, kSelectChanged); });
    if (state == kSelectByUser)
        Tell(false, [&](ListObserver &o) { o.ObserveSelect(*this, kSelectByUser); });
}

void List::UnselectAll(int state) {
    bool changed = !selection_.empty();
    selection_.clear();
    if (changed)
        Tell(false, [&](ListObserver &o) { o.ObserveSelect(*this, kSelectChanged); });
    if (state == kSelectByUser)
        Tell(false, [&](ListObserver &o) { o.ObserveSelect(*this, kSelectByUser); });
}

Cell List::GetSelectedCell() const { return selection_.empty() ? Cell{} : *selection_.begin(); }

// Passes the state on without touching the selection.
void List::NotifySelect(int state) {
    Tell(false, [&](ListObserver &o) { o.ObserveSelect(*this, state); });
}

void List::InstallObserver(ListObserver *observer) {
    if (!observer || observer->list_ == this)
        return;
    // An observer watches one list at a time, as it has a single list_ to clear when it goes.
    if (observer->list_)
        observer->list_->UninstallObserver(observer);
    observer->list_ = this;
    observers_.push_back(observer);
}

// Hands the observer over to the list: the flag makes ~List delete it.
void List::InstallObserver(std::unique_ptr<ListObserver> observer) {
    ListObserver *raw = observer.release();
    raw->SetObserverFlags(raw->ObserverFlags() | kObserverOwned);
    InstallObserver(raw);
}

// Only detaches. An owned observer is not deleted here, and ~List no longer reaches it. An
// observer of another list is left alone.
void List::UninstallObserver(ListObserver *observer) {
    auto it = std::find(observers_.begin(), observers_.end(), observer);
    if (it == observers_.end())
        return;
    observers_.erase(it);
    observer->list_ = nullptr;
}

} // namespace kitui

#include "platform/kitui/list.h"

#include <algorithm>

namespace kitui {

namespace {

const CellWord kEmptyWord;

} // namespace

// ---- ListObserver

ListObserver::~ListObserver() {
    if (list_)
        list_->UninstallObserver(this);
}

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
    observers.swap(observers_);
    for (ListObserver *o : observers) {
        o->list_ = nullptr;
        if (o->ObserverFlags() & kObserverOwned)
            delete o;
    }
}

template <class F> void List::Tell(bool content, F f) {
    // A copy: an observer may uninstall itself while told.
    std::vector<ListObserver *> observers = observers_;
    for (ListObserver *o : observers) {
        if (std::find(observers_.begin(), observers_.end(), o) == observers_.end())
            continue;
        if (content && o->IsHeld())
            continue;
        f(*o);
    }
}

void List::Reset(int rows, int columns) {
    rows_ = std::max(rows, 0);
    columns_ = std::max(columns, 0);
    cells_.assign(static_cast<std::size_t>(rows_), std::vector<CellWord>(static_cast<std::size_t>(columns_)));
    bool hadSelection = !selection_.empty();
    selection_.clear();
    Tell(true, [&](ListObserver &o) { o.ObserveRowColumnCountChange(*this); });
    if (hadSelection)
        Tell(false, [&](ListObserver &o) { o.ObserveSelect(*this, kSelectChanged); });
}

const CellWord &List::GetCellValue(int row, int column) const {
    if (!Valid({row, column}))
        return kEmptyWord;
    return cells_[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
}

void List::SetCellValue(int row, int column, CellWord word) {
    if (!Valid({row, column}))
        return;
    cells_[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] = std::move(word);
    Tell(true, [&](ListObserver &o) { o.ObserveCellValueChange(*this, row, column); });
}

std::vector<Cell> List::FilledCells() const {
    std::vector<Cell> out;
    for (int r = 0; r < rows_; ++r)
        for (int c = 0; c < columns_; ++c)
            if (!std::holds_alternative<std::monostate>(cells_[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)]))
                out.push_back({r, c});
    return out;
}

// Moves the selection's cells by an index map of the changed axis (-1: the cell went).
template <class Map> void List::Remap(Orientation orientation, Map map) {
    if (selection_.empty())
        return;
    std::set<Cell> next;
    for (Cell c : selection_) {
        int &index = orientation == Orientation::kRows ? c.row : c.column;
        index = map(index);
        if (index >= 0)
            next.insert(c);
    }
    selection_.swap(next);
}

void List::InsertRange(int start, int count, Orientation orientation) {
    int size = orientation == Orientation::kRows ? rows_ : columns_;
    if (count <= 0 || start < 0 || start > size)
        return;
    if (orientation == Orientation::kRows) {
        cells_.insert(cells_.begin() + start, static_cast<std::size_t>(count),
                      std::vector<CellWord>(static_cast<std::size_t>(columns_)));
        rows_ += count;
    } else {
        for (auto &row : cells_)
            row.insert(row.begin() + start, static_cast<std::size_t>(count), CellWord{});
        columns_ += count;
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
    count = std::min(count, size - start);
    if (count <= 0)
        return;
    if (orientation == Orientation::kRows) {
        cells_.erase(cells_.begin() + start, cells_.begin() + start + count);
        rows_ -= count;
    } else {
        for (auto &row : cells_)
            row.erase(row.begin() + start, row.begin() + start + count);
        columns_ -= count;
    }
    bool hadSelection = !selection_.empty();
    std::size_t before = selection_.size();
    Remap(orientation, [&](int i) { return i < start ? i : i < start + count ? -1 : i - count; });
    Tell(true, [&](ListObserver &o) {
        o.ObserveRemoveRange(*this, start, count, orientation);
        o.ObserveRowColumnCountChange(*this);
    });
    if (hadSelection && selection_.size() != before)
        Tell(false, [&](ListObserver &o) { o.ObserveSelect(*this, kSelectChanged); });
}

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
    std::vector<int> map(static_cast<std::size_t>(size));
    for (int i = 0; i < size; ++i)
        map[static_cast<std::size_t>(order[static_cast<std::size_t>(i)])] = i;
    if (orientation == Orientation::kRows) {
        std::vector<std::vector<CellWord>> moved(static_cast<std::size_t>(size));
        for (int i = 0; i < size; ++i)
            moved[static_cast<std::size_t>(i)] = std::move(cells_[static_cast<std::size_t>(order[static_cast<std::size_t>(i)])]);
        cells_.swap(moved);
    } else {
        for (auto &row : cells_) {
            std::vector<CellWord> moved(static_cast<std::size_t>(size));
            for (int i = 0; i < size; ++i)
                moved[static_cast<std::size_t>(i)] = std::move(row[static_cast<std::size_t>(order[static_cast<std::size_t>(i)])]);
            row.swap(moved);
        }
    }
    Remap(orientation, [&](int i) { return map[static_cast<std::size_t>(i)]; });
    Tell(true, [&](ListObserver &o) { o.ObserveMoveRange(*this, from, to, count, orientation); });
}

std::string List::DetermineCellName(int row, int column) const {
    const std::string *text = CellText(GetCellValue(row, column));
    return text ? *text : std::string();
}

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
    cells_ = other.cells_;
    method_ = other.method_;
    selection_.clear();
    Tell(true, [&](ListObserver &o) { o.ObserveRowColumnCountChange(*this); });
}

void List::SelectRange(Cell first, Cell last, int state) {
    if (!Valid(first) || !Valid(last))
        return;
    std::set<Cell> next = method_ == kSelectOne ? std::set<Cell>{} : selection_;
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
    if (state == kSelectByUser)
        Tell(false, [&](ListObserver &o) { o.ObserveSelect(*this, kSelectByUser); });
}

void List::SelectRow(int row, int state) {
    if (columns_ > 0)
        SelectRange({row, 0}, {row, columns_ - 1}, state);
}

void List::UnselectRange(Cell first, Cell last, int state) {
    std::size_t before = selection_.size();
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

void List::NotifySelect(int state) {
    Tell(false, [&](ListObserver &o) { o.ObserveSelect(*this, state); });
}

void List::InstallObserver(ListObserver *observer) {
    if (!observer || observer->list_ == this)
        return;
    if (observer->list_)
        observer->list_->UninstallObserver(observer);
    observer->list_ = this;
    observers_.push_back(observer);
}

void List::InstallObserver(std::unique_ptr<ListObserver> observer) {
    ListObserver *raw = observer.release();
    raw->SetObserverFlags(raw->ObserverFlags() | kObserverOwned);
    InstallObserver(raw);
}

void List::UninstallObserver(ListObserver *observer) {
    auto it = std::find(observers_.begin(), observers_.end(), observer);
    if (it == observers_.end())
        return;
    observers_.erase(it);
    observer->list_ = nullptr;
}

} // namespace kitui

// The kit's two-dimensional lists: cells holding a word (a text or a pointer the list's user owns),
// range operations that derived lists may extend, cell names, a selection with its method, and the
// observers installed on a list.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace kitui {

class List;

// What a cell holds: nothing, a text, a pointer the list's user owns, or a number.
using CellWord = std::variant<std::monostate, std::string, void *, long>;

// The pointer in a cell, as a T (null when the cell holds none).
template <class T> T *CellPointer(const CellWord &word) {
    const auto *p = std::get_if<void *>(&word);
    return p ? static_cast<T *>(*p) : nullptr;
}
inline const std::string *CellText(const CellWord &word) { return std::get_if<std::string>(&word); }
// The number in a cell (0 when it holds none).
inline long CellNumber(const CellWord &word) {
    const long *n = std::get_if<long>(&word);
    return n ? *n : 0;
}

enum class Orientation { kColumns = 0, kRows = 1 };

struct Cell {
    int row = -1, column = -1;
    bool IsNone() const { return row < 0 || column < 0; }
    friend bool operator==(const Cell &, const Cell &) = default;
    friend auto operator<=>(const Cell &, const Cell &) = default;
};

// Selection methods: one cell (or one row when the code selects a row), or several cells.
inline constexpr int kSelectOne = 2, kSelectSeveral = 3;
// Selection notice states: every change, and a change made by the user's click or key.
inline constexpr int kSelectChanged = 1, kSelectByUser = 3;
// Observer flags: the list deletes the observer with itself; row notices held until resumed.
inline constexpr int kObserverOwned = 1, kObserverHeld = 2;

// Told of a list's changes. While kObserverHeld is set, the list keeps its content notices (every one
// but the selection's) from the observer; Resume clears the flag and calls Refresh once.
class ListObserver {
  public:
    virtual ~ListObserver();

    List *ObservedList() const { return list_; }
    // The flags live where a derived observer keeps them.
    virtual int ObserverFlags() const { return flags_; }
    virtual void SetObserverFlags(int flags) { flags_ = flags; }
    void Hold() { SetObserverFlags(ObserverFlags() | kObserverHeld); }
    void Resume();
    bool IsHeld() const { return (ObserverFlags() & kObserverHeld) != 0; }

    virtual void ObserveSelect(List &list, int state);
    virtual void ObserveInsertRange(List &list, int start, int count, Orientation orientation);
    virtual void ObserveRemoveRange(List &list, int start, int count, Orientation orientation);
    virtual void ObserveMoveRange(List &list, int from, int to, int count, Orientation orientation);
    virtual void ObserveCellValueChange(List &list, int row, int column);
    virtual void ObserveRowColumnCountChange(List &list);
    // After a hold: the observer brings itself up to date at once.
    virtual void Refresh() {}

  private:
    friend class List;
    List *list_ = nullptr;
    int flags_ = 0;
};

class List {
  public:
    explicit List(int rows = 0, int columns = 1);
    virtual ~List();
    List(const List &) = delete;
    List &operator=(const List &) = delete;

    int RowCount() const { return rows_; }
    int ColumnCount() const { return columns_; }
    // The word of a cell (an empty word outside the list).
    const CellWord &GetCellValue(int row, int column) const {
        static const CellWord empty;
        return Valid({row, column}) ? words_[WordIndex(row, column)] : empty;
    }
    void SetCellValue(int row, int column, CellWord word);
    // Every cell holding something, in row order (the list's iterator).
    std::vector<Cell> FilledCells() const;

    // ---- Range operations on rows or columns; derived lists extend them and call these.
    virtual void InsertRange(int start, int count, Orientation orientation);
    virtual void RemoveRange(int start, int count, Orientation orientation);
    // Moves `count` rows (columns) from `from` so that the first of them is at `to` afterwards.
    virtual void MoveRange(int from, int to, int count, Orientation orientation);
    void InsertRowColumn(int at, Orientation orientation) { InsertRange(at, 1, orientation); }
    void RemoveRowColumn(int at, Orientation orientation) { RemoveRange(at, 1, orientation); }
    void MoveRowColumn(int from, int to, Orientation orientation) { MoveRange(from, to, 1, orientation); }
    // Empties the list down to the size.
    void Reset(int rows, int columns);

    // A cell's name: its text (empty for other words).
    virtual std::string DetermineCellName(int row, int column) const;
    // The first cell (in row order) with the name; none when no cell has it.
    Cell FindCell(std::string_view name) const;

    // Makes this list a copy of another: its size, cells (as words) and selection method.
    virtual void CopyFrom(const List &other);

    // ---- Selection
    void SetSelectMethod(int method) { method_ = method; }
    int SelectMethod() const { return method_; }
    // Selects the cells of a range. With method kSelectOne the range replaces the selection and is one
    // cell or one whole row. `state` is the notice's state.
    void SelectRange(Cell first, Cell last, int state = kSelectChanged);
    void SelectCell(Cell cell, int state = kSelectChanged) { SelectRange(cell, cell, state); }
    void SelectRow(int row, int state = kSelectChanged);
    void UnselectRange(Cell first, Cell last, int state = kSelectChanged);
    void UnselectAll(int state = kSelectChanged);
    bool IsSelected(Cell cell) const { return selection_.count(cell) != 0; }
    bool HasSelection() const { return !selection_.empty(); }
    // The first selected cell in row order, none when nothing is selected.
    Cell GetSelectedCell() const;
    // The selected cells in row order (the selection's iterator).
    std::vector<Cell> SelectedCells() const { return {selection_.begin(), selection_.end()}; }
    // Sends a selection notice without a change (the user clicked the selected cell again).
    void NotifySelect(int state);

    // ---- Observers, told in the order installed.
    void InstallObserver(ListObserver *observer);
    // The list owns the observer (kObserverOwned) and deletes it with itself.
    void InstallObserver(std::unique_ptr<ListObserver> observer);
    void UninstallObserver(ListObserver *observer);

  protected:
    bool Valid(Cell c) const { return c.row >= 0 && c.row < rows_ && c.column >= 0 && c.column < columns_; }

  private:
    template <class F> void Tell(bool content, F f);
    template <class Map> void Remap(Orientation orientation, Map map);
    std::size_t WordIndex(int row, int column) const {
        return static_cast<std::size_t>(rowSlots_[static_cast<std::size_t>(row)]) * static_cast<std::size_t>(columns_) +
               static_cast<std::size_t>(column);
    }
    // A slot of empty words for a new row: one a removed row left, or a new one at the end.
    int TakeSlot();
    // Lays the rows out again in row order, `columns` words each, taking the words of `column(i)` for
    // column i (-1: an empty word).
    template <class ColumnOf> void Relayout(int columns, ColumnOf column);

    int rows_ = 0, columns_ = 1;
    // The words of the cells in slots of columns_ words; row r lives in slot rowSlots_[r]. Inserting,
    // removing and moving rows shift only the slot numbers, so a long list takes new rows cheaply.
    std::vector<CellWord> words_;
    std::vector<int> rowSlots_;
    std::vector<int> freeSlots_; // slots of removed rows, their words empty again
    int slotCount_ = 0;
    int method_ = kSelectOne;
    std::set<Cell> selection_;
    std::vector<ListObserver *> observers_;
};

} // namespace kitui

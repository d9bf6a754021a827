// The kit's list view: an owner-drawn grid showing a list, on the window layer's scroll bars. Only the
// visible cells are drawn, each through the background, contents, selection and focus hooks that
// derived views override. The mouse and the keys select by the list's method; a double click is the
// activation notice (ObserveDialogItem), and so is Enter where the list's dialog has no default button:
// in a dialog with one, Enter on the list presses it.
#pragma once

#include "platform/kitui/item.h"
#include "platform/kitui/list.h"

namespace kitui {

class ListView : public Item {
  public:
    // How far the selection's and the focus frame's rectangles lie inside a cell.
    static constexpr int kSelectionInset = 1;
    // How far a cell's text starts right of the cell's left edge.
    static constexpr int kTextInset = 2;
    static constexpr int kDefaultRowHeight = 16, kDefaultColumnWidth = 100;
    // Update modes: redraw at once, or held until the previous mode is set again.
    static constexpr int kUpdateNow = 0, kUpdateHeld = 2;

    ListView();
    ~ListView() override;
    const char *ClassName() const override { return "list"; }

    // The list shown; the view owns it.
    List *GetList() const { return list_.get(); }
    void SetList(std::unique_ptr<List> list);
    std::unique_ptr<List> TakeList();

    int ColumnWidth(int column) const;
    void SetColumnWidth(int column, int width);
    void SetAllColumnWidths(int width);
    int RowHeight(int row) const;
    void SetRowHeight(int row, int height);
    void SetAllRowHeights(int height);

    // The area the cells are shown in (the item less its scroll bars).
    int ViewWidth() const;
    int ViewHeight() const;
    // A cell's rectangle in the view's kit coordinates, where it is drawn now (scrolled).
    Rect CellRect(Cell cell) const;
    // The cell under a point of the view (none when the point lies on no cell).
    Cell MapPointToCell(Point at) const;
    // Where the pointer last pressed, and its click count (2 for a double click).
    Point LastPointerPosition() const { return lastPointer_; }
    int LastPointerClickCount() const { return clickCount_; }

    Cell FocusCell() const { return focus_; }
    void SetFocusCell(Cell cell);
    // The cell the keys act on: the focus cell, else the selected cell, else the first one (none in an
    // empty list). While the view has the keys its frame shows there (in an empty list, where the
    // first row would be).
    Cell KeysCell() const;
    // Scrolls so that the cell is shown whole.
    void ScrollToCell(Cell cell);
    // Moves the keyboard to a cell as a key does: the focus frame, scrolled into view, and the
    // selection (added to it with Shift where several cells may be selected).
    void MoveToCellByKey(Cell cell, int modifiers);
    // Enter on a list that takes it does what a double click on the cell with the keys does (the
    // error window opens the message in the editor, a tree opens or closes the row), on the
    // selection when it holds that cell.
    void ChooseByKey(Cell cell);
    int TopRow() const { return topRow_; }
    void SetTopRow(int row);
    int UpdateMode() const { return updateMode_; }
    void SetUpdateMode(int mode);
    virtual void InvalidateCell(Cell cell);
    void InvalidateView();

    // The colour of a cell's text: white on the selection's dark ground, else the foreground.
    wsys::Colour CellTextColour(bool selected) const;

    // ---- Hooks
    virtual void DrawCellBackground(Graphics &graphics, Cell cell, bool selected, const Rect &r);
    virtual void DrawCellContents(Graphics &graphics, Cell cell, bool selected, const Rect &r);
    virtual void DrawCellSelection(Graphics &graphics, Cell cell, const Rect &r);
    virtual void DrawCellFocus(Graphics &graphics, Cell cell, const Rect &r);
    // The list's selection changed (kSelectChanged) or the user clicked or keyed (kSelectByUser).
    virtual void ObserveSelect(int state);
    // A cell is drawn at once (outside a paint), for a hook that needs its drawing done.
    void DrawCellNow(Cell cell);

    void Draw(Graphics &graphics) override;
    void ButtonDown(const PointerEvent &event) override;
    bool KeyDown(const KeyEvent &event) override;
    bool TakesEnter() const override;
    // Room for one row and for the scroll bars, each with its two arrows: a list given less shows
    // nothing that can be read or scrolled to.
    Point MinimumSize() const override;
    std::uint32_t LayerStyle() const override { return wsys::kStyleVScroll | wsys::kStyleHScroll | wsys::kStyleTabStop; }
    void Realized() override;
    wsys::Word HandleMessage(wsys::MessageType type, wsys::Word w, wsys::Word l) override;
    std::string Describe() const override;

  protected:
    void BoundsChanged() override;
    // Draws one cell through the hooks, clipped to it.
    void PaintCell(Graphics &graphics, Cell cell);

  private:
    class Watcher;
    int RowOffset(int row) const; // from the first row's top
    int ColumnOffset(int column) const;
    int TotalWidth() const;
    void UpdateScrollBars();
    void Changed();
    int RowsShown(int fromRow) const;

    std::unique_ptr<List> list_;
    std::unique_ptr<Watcher> watcher_;
    std::vector<int> columnWidths_;
    std::vector<int> rowHeights_; // 0: the common height
    int commonRowHeight_ = kDefaultRowHeight;
    int ownRowHeights_ = 0;
    Cell focus_;
    int topRow_ = 0, left_ = 0;
    int updateMode_ = kUpdateNow;
    Point lastPointer_;
    int clickCount_ = 0;
};

} // namespace kitui

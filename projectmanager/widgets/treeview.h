// The project manager's trees on the kit: the row list of a tree view with its parallel expand states,
// the observer that keeps the view's column wide enough, the tree view itself (indentation, dotted
// connector lines, expander icons, branch and leaf images, labels), a tree that owns its model, and
// the base of the selection observers of the project manager's lists and trees.
#pragma once

#include "platform/kitui/listview.h"
#include "projectmanager/model/tree.h"

#include <memory>
#include <unordered_map>
#include <optional>
#include <vector>

namespace pwb {

class pwbTreeView;

// The rows of a tree view: column 0 of row r holds the item shown in row r (the visible items in
// depth-first order); stateList row r holds its expand state (0 collapsed, 1 expanded). Every row
// operation is applied to stateList first.
class htreeList : public kitui::List {
  public:
    htreeList();
    ~htreeList() override;

    htreeItem *GetItem(int row) const;
    void SetItem(int row, htreeItem *item);
    void InsertItemAt(int row, htreeItem *item);
    // The first row at or after start holding the item; -2 when none does.
    int FindRow(const htreeItem *item, int start = 0) const;
    void SetRowState(int row, int state);
    int GetRowState(int row) const;
    const kitui::List &StateList() const { return *stateList_; }

    void CopyFrom(const kitui::List &other) override;
    std::string DetermineCellName(int row, int column) const override;
    void InsertRange(int start, int count, kitui::Orientation orientation) override;
    void MoveRange(int from, int to, int count, kitui::Orientation orientation) override;
    void RemoveRange(int start, int count, kitui::Orientation orientation) override;

  private:
    std::unique_ptr<kitui::List> stateList_;
    // Where FindRow last found each item, and any item: where its next search starts.
    mutable std::unordered_map<const htreeItem *, int> lastRows_;
    mutable int lastFound_ = 0;
};

// Installed on a tree view's list: after every change it widens the view's column to its widest row.
// Its flags are the model's view of them, so that holding the view holds this very observer.
class htreeObserver : public kitui::ListObserver, public htreeObserverInterface {
  public:
    explicit htreeObserver(pwbTreeView *view = nullptr) : view_(view) {}
    pwbTreeView *View() const { return view_; }
    void SetView(pwbTreeView *view) { view_ = view; }

    int ObserverFlags() const override { return flags; }
    void SetObserverFlags(int value) override { flags = value; }

    void ObserveCellValueChange(kitui::List &list, int row, int column) override;
    void ObserveInsertRange(kitui::List &list, int start, int count, kitui::Orientation orientation) override;
    void ObserveRemoveRange(kitui::List &list, int start, int count, kitui::Orientation orientation) override;
    void ObserveMoveRange(kitui::List &list, int from, int to, int count, kitui::Orientation orientation) override;
    void ObserveRowColumnCountChange(kitui::List &list) override;
    // The column width: the widest row (label, indent, 8 and one indent step), at least the view's
    // width less twice the selection inset.
    void Refresh() override;
    void ResumeAndRefresh() override;
    // Ends a hold during which only `count` rows were inserted at `start` (and their items set):
    // measures those rows alone where the widths kept for the others still hold.
    void ResumeAfterInsert(int start, int count);

  private:
    // Whether the kept row widths match the list once a notice's added (negative) or removed
    // (positive) rows are counted.
    bool UpToDate(int rowChange = 0) const;
    int MeasureRow(int row) const;
    // Rows inserted at start: measures them alone where the kept widths still hold, else all rows.
    void MeasureInserted(int start, int count);
    // Keeps widest_ as rows are measured, or marks it for a new count when the widest may have gone.
    void Measured(int oldWidth, int newWidth);
    void ApplyWidest();

    pwbTreeView *view_;
    std::vector<int> rowWidths_;
    int widest_ = 0;
    bool widestKnown_ = true;
    wsys::Font measuredFont_ = 0;
    int measuredColumns_ = 0;
};

// The base of the selection observers of lists and trees: SelectItem once per selected cell value,
// or once with an empty word when the view's selection became empty.
class pwbTreeObserver : public kitui::ListObserver {
  public:
    explicit pwbTreeObserver(kitui::ListView *view = nullptr) : view_(view) {}
    kitui::ListView *View() const { return view_; }
    void SetView(kitui::ListView *view) { view_ = view; }
    void ObserveSelect(kitui::List &list, int state) override;
    virtual void SelectItem(const kitui::CellWord &value);

  private:
    kitui::ListView *view_;
};

class pwbTreeView : public kitui::ListView, public virtual pwbTreeViewInterface {
  public:
    static constexpr int kIndentStep = 18, kMinRowHeight = 18;

    pwbTreeView();
    ~pwbTreeView() override;
    const char *ClassName() const override { return "pwbTreeView"; }

    htreeList *TreeList() const;
    htreeModel *GetModel() const { return model_; }

    virtual const kitui::Image *GetItemImage(htreeItem *item);
    const kitui::Image *GetExpanderImage(htreeItem *item);
    virtual int GetIndent(const htreeItem *item) const;
    htreeObserver *GetObserver() override { return observer_; }
    int FindItemRow(const htreeItem *item) const;
    // The item's expand state in the list (the view's when none is given); 0 without a row.
    int IsExpanded(htreeItem *item, const htreeList *list) const;
    int IsExpanded(htreeItem *item, int) override { return IsExpanded(item, nullptr); }
    htreeItem *GetSelectedItem() const;
    // Expands (1) or collapses (0) the item, or the selected one for null; 0 when there is none.
    int SetExpanded(int expand, htreeItem *item);
    void SetModel(htreeModel *model) override;

    virtual void Expand(htreeItem *item);
    virtual void Collapse(htreeItem *item);
    virtual void ShowFirstLevel();
    void ExpandAll() override;
    virtual void ObserveInsert(htreeItem *parent, htreeItem *sibling, htreeItem *item);
    virtual void ObserveRemove(htreeItem *item);
    virtual void ObserveChange(htreeItem *item);

    // ---- The model's calls
    void ItemInserted(htreeItem *parent, htreeItem *previous, htreeItem *item) override {
        ObserveInsert(parent, previous, item);
    }
    void ItemRemoved(htreeItem *item) override { ObserveRemove(item); }
    void ItemChanged(htreeItem *item) override { ObserveChange(item); }
    void ExpandItem(htreeItem *item) override { Expand(item); }
    void CollapseItem(htreeItem *item) override { Collapse(item); }
    void CollapseAll() override { ShowFirstLevel(); }

    // ---- The kit's
    void ButtonDown(const kitui::PointerEvent &event) override;
    bool KeyDown(const kitui::KeyEvent &event) override;
    void ObserveSelect(int state) override;
    void DrawCellBackground(kitui::Graphics &graphics, kitui::Cell cell, bool selected, const kitui::Rect &r) override;
    void DrawCellContents(kitui::Graphics &graphics, kitui::Cell cell, bool selected, const kitui::Rect &r) override;
    void DrawCellFocus(kitui::Graphics &graphics, kitui::Cell cell, const kitui::Rect &r) override;
    void DrawCellSelection(kitui::Graphics &, kitui::Cell, const kitui::Rect &) override {}
    std::string Describe() const override;

  protected:
    void BoundsChanged() override;
    // The label of the selected cell, and the selection put back on the cell of that name (or on the
    // first cell) with the focus on it.
    std::optional<std::string> SelectedLabel() const;
    void RestoreSelection(const std::optional<std::string> &label);
    // The row after the item's row and its visible descendants.
    int EndOfBlock(int row) const;
    // The height of the view's font, which the rows follow.
    virtual int FontHeight() const { return DetermineFont().Height(); }

    std::optional<kitui::Image> expandIcon, collapseIcon, expandedImage, collapsedImage, leafImage;
    int indentStep = kIndentStep, minRowHeight = kMinRowHeight;
    htreeModel *model_ = nullptr;
    int holdRefresh = 0;
    htreeObserver *observer_ = nullptr; // owned by the list

  private:
    int LabelOffset(htreeItem *item);
    // The item's row at or after `start`: `hint` when the item is there, else found by a search.
    int RowOf(const htreeItem *item, int hint, int start = 0) const;
    int expandHint_ = -1;      // the row ExpandAll is expanding (it knows where the item is)
    int lastInsertedRow_ = -1; // where ObserveInsert put its last row (checked before it is used)
};

// A tree view that makes and owns its model; other windows build their trees through it.
class htree : public pwbTreeView {
  public:
    htree();
    ~htree() override;
    const char *ClassName() const override { return "htree"; }

    htreeItem *GetLastSibling(htreeItem *item);
    int CountChildren(htreeItem *item);
    htreeItem *GetRoot();
    void InsertItem(htreeItem *parent, InsertPosition position, htreeItem *item);
    void RemoveItem(htreeItem *item);

  private:
    std::unique_ptr<htreeModel> own_;
};

} // namespace pwb

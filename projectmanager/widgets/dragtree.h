// A tree view whose items the user moves by dragging one row onto another, and the drag that carries
// the row: it shows the row, switches between the "Good" and "Bad" cursors over rows that take the item
// or refuse it, and on release asks the tree to move the item.
#pragma once

#include "platform/kitui/drag.h"
#include "projectmanager/widgets/treeview.h"

namespace pwb {

class dragTree : public pwbTreeView {
  public:
    // The pointer must move more than this from the press before a drag starts.
    static constexpr int kDragDistance = 4;

    const char *ClassName() const override { return "dragTree"; }

    // The row of the last selected cell, -1 when nothing is selected.
    int GetSelectedRow() const;
    void SelectRow(int row);
    htreeItem *GetPressedItem() const;
    kitui::Point PressPoint() const { return pressPoint; }
    // Whether the item may be dropped on the target: a draggable item on an item of its own class, or
    // on an item at the depth of its parent; never on itself or inside its own subtree.
    virtual int CanDrop(htreeItem *item, htreeItem *target);
    // Moves the item behind a target at its depth, or in as the first child of another target.
    virtual void Drop(htreeItem *item, htreeItem *target);
    // Moves the item's rows after its links changed.
    void MoveRows(htreeItem *item, htreeItem *target);

    void ButtonDown(const kitui::PointerEvent &event) override;
    void ButtonUp(const kitui::PointerEvent &event) override;
    void Drag(const kitui::PointerEvent &event) override;

  protected:
    kitui::Point pressPoint;

  private:
    // The lowest shown row of an item's block.
    htreeItem *LastVisible(htreeItem *item) const;
};

class htreeDrag : public kitui::DragObject {
  public:
    explicit htreeDrag(dragTree *source) : source_(source) {}
    dragTree *SourceTree() const { return source_; }

    void DrawImage(kitui::Graphics &graphics, const kitui::Rect &r) override;
    void Follow(kitui::Window *start, kitui::Window *under, const kitui::PointerEvent &event) override;
    void Drop(kitui::Window *start, kitui::Window *under, const kitui::PointerEvent &event) override;

    static constexpr const char *kGoodCursor = "Good";
    static constexpr const char *kBadCursor = "Bad";

  private:
    // The item under the pointer when it lies over the start window inside the tree; none otherwise.
    htreeItem *Target(kitui::Window *start, kitui::Window *under, const kitui::PointerEvent &event, int *row) const;
    dragTree *source_;
};

} // namespace pwb

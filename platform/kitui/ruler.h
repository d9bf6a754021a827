// A ruler: a row of headings (ruler items) over a list, each with a tag, a title, a position, a width
// not below its minimum and a highlight. The user drags an item's right edge to change its width; the
// ruler reports each change of an item to a virtual operation with a change code (kEdgeDragged while the
// edge moves, kDragEnded when the drag ends), and can compact its items so that each begins where the one
// before it ends.
#pragma once

#include "platform/kitui/item.h"

#include <vector>

namespace kitui {

struct RulerItem {
    kit::Name tag;
    std::string title;
    int position = 0, width = 0, minimumWidth = 8;
    bool highlight = false;
    int Right() const { return position + width; }
};

class Ruler : public Item {
  public:
    static constexpr int kEdgeDragged = 7, kDragEnded = 9;
    // How near to an item's right edge a press takes the edge.
    static constexpr int kEdgeGrip = 3;
    // How far an item's title lies inside the item on each side (the rows of a list under the ruler
    // keep their columns' texts as far in).
    static constexpr int kTitleInset = 4;

    const char *ClassName() const override { return "ruler"; }

    int RulerItemCount() const { return static_cast<int>(items_.size()); }
    RulerItem &RulerItemAt(int index) { return items_.at(static_cast<std::size_t>(index)); }
    const RulerItem &RulerItemAt(int index) const { return items_.at(static_cast<std::size_t>(index)); }
    // The item with the tag (-1 when none has it).
    int FindRulerItem(kit::Name tag) const;
    void AppendRulerItem(RulerItem item);
    // Changes an item's position and width (the width not below its minimum) and redraws.
    void SetRulerItem(int index, int position, int width);
    // Each item begins where the one before it ends (the first keeps its position).
    void Compact();

    // An item changed: code kEdgeDragged or kDragEnded.
    virtual void ItemChanged(int index, int code);

    // "Items": dictionaries of "Tag", "Title", "Position", "Width", "MinimumWidth".
    void LoadInit(const kit::ResDict &entry, LoadContext &context) override;
    void Draw(Graphics &graphics) override;
    void ButtonDown(const PointerEvent &event) override;
    void Drag(const PointerEvent &event) override;
    void ButtonUp(const PointerEvent &event) override;
    std::string Describe() const override;

  private:
    std::vector<RulerItem> items_;
    int dragged_ = -1, grabOffset_ = 0;
};

} // namespace kitui

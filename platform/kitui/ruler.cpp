/*
 * Keeps a row of headings as plain positions and widths, draws them in list order and turns a drag
 * of an item's right edge into width changes. A press picks the edge and takes the pointer
 * capture, each move goes through SetRulerItem, and the release ends the drag; moves and release
 * are reported through ItemChanged. A width change does not move the neighbours, so gaps or
 * overlaps stay until Compact is called.
 */
#include "platform/kitui/ruler.h"

#include "platform/kitui/layout.h"

#include <algorithm>

namespace kitui {

int Ruler::FindRulerItem(kit::Name tag) const {
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (items_[i].tag == tag)
            return static_cast<int>(i);
    return -1;
}

void Ruler::AppendRulerItem(RulerItem item) {
    item.width = std::max(item.width, item.minimumWidth);
    items_.push_back(std::move(item));
    Invalidate();
}

// An index outside the list makes RulerItemAt throw std::out_of_range before anything is changed.
void Ruler::SetRulerItem(int index, int position, int width) {
    RulerItem &item = RulerItemAt(index);
    item.position = position;
    item.width = std::max(width, item.minimumWidth);
    Invalidate();
}

void Ruler::Compact() {
    // Left to right, since each item needs the corrected right edge of the one before: widths 50,
    // 30 and 20 from position 10 begin at 10, 60 and 90.
    for (std::size_t i = 1; i < items_.size(); ++i)
        items_[i].position = items_[i - 1].Right();
    Invalidate();
}

void Ruler::ItemChanged(int, int) {}

void Ruler::LoadInit(const kit::ResDict &entry, LoadContext &context) {
    Item::LoadInit(entry, context);
    items_.clear();
    if (const auto *items = entry.FindDicts("Items"))
        for (const kit::ResDict &d : *items) {
            RulerItem item;
            if (const std::string *tag = d.FindString("Tag"))
                item.tag = kit::Name(*tag);
            if (const std::string *title = d.FindString("Title"))
                item.title = *title;
            if (const int32_t *p = d.FindInteger("Position"))
                item.position = *p;
            if (const int32_t *w = d.FindInteger("Width"))
                item.width = *w;
            if (const int32_t *m = d.FindInteger("MinimumWidth"))
                item.minimumWidth = *m;
            // Appended only once "MinimumWidth" is read, because the width is raised to the
            // minimum here.
            AppendRulerItem(std::move(item));
        }
}

void Ruler::Draw(Graphics &g) {
    const int h = bounds_.height;
    g.SetColour(DetermineColour(kBackground));
    g.FillRect({0, 0, bounds_.width, h});
    for (const RulerItem &item : items_) {
        Rect r{item.position, 0, item.width, h};
        g.RaisedFill(r, DetermineColour(kBackground), DetermineColour(kLightEdge), DetermineColour(kShadowEdge));
        g.SetColour(DetermineColour(kForeground));
        g.DrawText(item.title, {r.x + kTitleInset, r.y, std::max(0, r.width - 2 * kTitleInset), r.height},
                   kTextLeftMiddleClipped);
    }
}

void Ruler::ButtonDown(const PointerEvent &event) {
    dragged_ = -1;
    if (event.button != 1)
        return;
    // Where the grips of two edges overlap, the item earlier in the list is taken.
    for (std::size_t i = 0; i < items_.size(); ++i) {
        int edge = items_[i].Right();
        if (event.at.x >= edge - kEdgeGrip && event.at.x <= edge + kEdgeGrip) {
            dragged_ = static_cast<int>(i);
            grabOffset_ = event.at.x - edge;
            if (Handle())
                wsys::SetCapture(Handle());
            return;
        }
    }
}

void Ruler::Drag(const PointerEvent &event) {
    if (dragged_ < 0)
        return;
    RulerItem &item = RulerItemAt(dragged_);
    // Taking off the press offset keeps the edge from jumping: position 10, edge 60, pressed at 62
    // gives offset 2, and a move to 72 gives width 72 - 2 - 10 = 60.
    SetRulerItem(dragged_, item.position, event.at.x - grabOffset_ - item.position);
    ItemChanged(dragged_, kEdgeDragged);
}

void Ruler::ButtonUp(const PointerEvent &) {
    if (dragged_ < 0)
        return;
    int index = dragged_;
    // Cleared before the calls below, so that a Drag or ButtonUp arriving during them does
    // nothing.
    dragged_ = -1;
    if (Handle() && wsys::GetCapture() == Handle())
        wsys::ReleaseCapture();
    ItemChanged(index, kDragEnded);
}

std::string Ruler::Describe() const {
    std::string out = Item::Describe();
    for (const RulerItem &item : items_)
        out += " [" + item.tag.Text() + " " + std::to_string(item.position) + "+" + std::to_string(item.width) + "]";
    return out;
}

} // namespace kitui

// Splitter bars between two panes of a window laid out by springs: the user presses on the bar, drags an
// inverted outline of it (kept so that neither pane gets smaller than its minimum size plus 5 pixels)
// and releases; the bar then moves its own spring connection by the distance dragged and the window
// lays itself out again. The bar counts its displacement since it was loaded.
#pragma once

#include "platform/kitui/item.h"

namespace pwb {

class adjusterItem : public kitui::Item {
  public:
    static constexpr int kPaneMargin = 5;
    const char *ClassName() const override { return "adjusterItem"; }

    void LoadInit(const kit::ResDict &entry, kitui::LoadContext &context) override;
    // The panes are the items with these tags in the bar's host.
    void SetPanes(kit::Name tagA, kit::Name tagB);
    kitui::Item *PaneA() const { return paneA_; }
    kitui::Item *PaneB() const { return paneB_; }
    int Displacement() const { return displacement_; }
    void SetDisplacement(int displacement) { displacement_ = displacement; }
    // The outline while a drag goes on (in the host's kit coordinates).
    const kitui::Rect &Outline() const { return outline_; }
    const kitui::Rect &Limit() const { return limit_; }
    bool Dragging() const { return dragging_; }

    // Moves the bar's spring connection: its base less delta; the host lays itself out again.
    virtual void MoveBy(int delta, int connection);
    // Sets limit and the first outline; answers the outline.
    virtual kitui::Rect BeginDrag(kitui::Rect limit, kitui::Point pointer);
    virtual void EndDrag(const kitui::Rect &outline);
    virtual void TrackDrag(kitui::Rect &outline, kitui::Point pointer);

    void Draw(kitui::Graphics &graphics) override;
    void ButtonDown(const kitui::PointerEvent &event) override;
    void Drag(const kitui::PointerEvent &event) override;
    void ButtonUp(const kitui::PointerEvent &event) override;

  protected:
    // A point of the bar in its host's coordinates.
    kitui::Point InHost(kitui::Point at) const { return {bounds_.x + at.x, bounds_.y + at.y}; }
    static kitui::Rect Pin(kitui::Rect r, const kitui::Rect &inside);
    void SetLimit(const kitui::Rect &limit) { limit_ = limit; }
    // The pointer's distance from the bar's centre along its axis at the press: the outline follows the
    // pointer at that distance.
    int pointerOffset_ = 0;

  private:
    void DrawOutline();
    int displacement_ = 0;
    kitui::Rect limit_, outline_;
    kitui::Item *paneA_ = nullptr, *paneB_ = nullptr;
    bool dragging_ = false;
};

// A horizontal bar between an upper pane (A) and a lower pane (B): it moves up and down (connection 4).
class adjusterHItem : public adjusterItem {
  public:
    const char *ClassName() const override { return "adjusterHItem"; }
    static adjusterHItem *CastDown(kitui::Object *object) { return dynamic_cast<adjusterHItem *>(object); }
    kitui::Rect BeginDrag(kitui::Rect limit, kitui::Point pointer) override;
    void EndDrag(const kitui::Rect &outline) override;
    void TrackDrag(kitui::Rect &outline, kitui::Point pointer) override;
};

// A vertical bar between a left pane (A) and a right pane (B): it moves sideways (connection 0).
class adjusterVItem : public adjusterItem {
  public:
    const char *ClassName() const override { return "adjusterVItem"; }
    static adjusterVItem *CastDown(kitui::Object *object) { return dynamic_cast<adjusterVItem *>(object); }
    kitui::Rect BeginDrag(kitui::Rect limit, kitui::Point pointer) override;
    void EndDrag(const kitui::Rect &outline) override;
    void TrackDrag(kitui::Rect &outline, kitui::Point pointer) override;
};

} // namespace pwb

/*
 * Lets the user shift the boundary between two panes by dragging an inverted outline; the layout
 * stays as it is until the release. A press joins the panes' rectangles, BeginDrag narrows them to
 * the permitted range and answers the first outline, each motion moves and pins that outline, and
 * the release hands it to EndDrag. The horizontal and vertical bars supply these steps for their
 * own axis, and both finish in MoveBy, which changes a spring in the host's solution. SetPanes has
 * to find both panes before a press does anything.
 */
#include "projectmanager/widgets/adjuster.h"

#include "platform/kit/exceptions.h"
#include "platform/kitui/window.h"

#include <algorithm>

namespace pwb {

namespace {

kitui::Rect Union(const kitui::Rect &a, const kitui::Rect &b) {
    int left = std::min(a.x, b.x), bottom = std::min(a.y, b.y);
    int right = std::max(a.Right(), b.Right()), top = std::max(a.Top(), b.Top());
    return {left, bottom, right - left, top - bottom};
}

} // namespace

void adjusterItem::LoadInit(const kit::ResDict &entry, kitui::LoadContext &context) {
    kitui::Item::LoadInit(entry, context);
    displacement_ = 0;
}

void adjusterItem::SetPanes(kit::Name tagA, kit::Name tagB) {
    kitui::ItemHost *host = Host();
    paneA_ = host ? host->FindItem(tagA) : nullptr;
    paneB_ = host ? host->FindItem(tagB) : nullptr;
}

kitui::Rect adjusterItem::Pin(kitui::Rect r, const kitui::Rect &inside) {
    // The upper bound is applied first, so the lower edge wins when r is too large: inside x 10
    // and width 100, an r of width 20 at 105 goes to 90, one of width 130 to 10.
    r.x = std::max(inside.x, std::min(r.x, inside.Right() - r.width));
    r.y = std::max(inside.y, std::min(r.y, inside.Top() - r.height));
    return r;
}

void adjusterItem::Draw(kitui::Graphics &g) {
    g.RaisedFill({0, 0, bounds_.width, bounds_.height}, DetermineColour(kitui::kBackground),
                 DetermineColour(kitui::kLightEdge), DetermineColour(kitui::kShadowEdge));
}

// Drawn inverted on the host: drawing the same outline twice takes it away.
void adjusterItem::DrawOutline() {
    kitui::ItemHost *host = Host();
    if (!host || !host->HostHandle())
        return;
    int height = host->HostHeight();
    wsys::DrawOnWindow(host->HostHandle(), [&](wsys::Canvas &canvas) {
        kitui::Graphics g(canvas, height);
        g.Push();
        g.SetLineWidth(0);
        g.SetFunction(kitui::DrawFunction::kInvert);
        g.FillRect(outline_);
        g.Pop();
    });
}

void adjusterItem::ButtonDown(const kitui::PointerEvent &event) {
    // BeginDrag in the derived bars uses both panes without testing them, so this test is their
    // precondition.
    if (event.button != 1 || !paneA_ || !paneB_)
        return;
    limit_ = Union(paneA_->Bounds(), paneB_->Bounds());
    outline_ = BeginDrag(limit_, InHost(event.at));
    dragging_ = true;
    if (Handle())
        wsys::SetCapture(Handle());
    DrawOutline();
}

void adjusterItem::Drag(const kitui::PointerEvent &event) {
    if (!dragging_)
        return;
    // The old outline must be inverted away before outline_ changes, or its image stays on the
    // screen.
    DrawOutline();
    TrackDrag(outline_, InHost(event.at));
    outline_ = Pin(outline_, limit_);
    DrawOutline();
}

void adjusterItem::ButtonUp(const kitui::PointerEvent &) {
    if (!dragging_)
        return;
    dragging_ = false;
    if (Handle() && wsys::GetCapture() == Handle())
        wsys::ReleaseCapture();
    DrawOutline();
    EndDrag(outline_);
}

kitui::Rect adjusterItem::BeginDrag(kitui::Rect limit, kitui::Point) { return limit; }
void adjusterItem::EndDrag(const kitui::Rect &) {}
void adjusterItem::TrackDrag(kitui::Rect &, kitui::Point) {}

void adjusterItem::MoveBy(int delta, int connection) {
    kitui::ItemHost *host = Host();
    if (!host)
        return;
    int index = host->IndexOf(this);
    kitui::SpringDomain domain = host->Solution().Edit();
    if (domain.Object(index)) {
        // With the bar's centre going from 100 to 130, delta is -30: a base of 50 becomes 80 and
        // the displacement grows by 30.
        domain.SetFixedBase(index, connection, domain.Base(index, connection) - delta);
        host->SetSolution(domain.Compile());
    }
    displacement_ -= delta;
}

// ---- Horizontal bar (kit y grows upward: pane A above, pane B below)

kitui::Rect adjusterHItem::BeginDrag(kitui::Rect limit, kitui::Point pointer) {
    // With a limit of y 0 and height 400, and minimum heights of 60 below and 80 above, the limit
    // becomes y 65 and height 250.
    int below = PaneB()->MinimumSize().y + kPaneMargin;
    limit.y += below;
    limit.height -= below;
    limit.height -= PaneA()->MinimumSize().y + kPaneMargin;
    // Replaces the full union that ButtonDown stored, so that Drag pins against the narrowed
    // range.
    SetLimit(limit);
    // The outline starts where the bar is, so that a press and release without motion moves nothing.
    pointerOffset_ = pointer.y - (bounds_.y + bounds_.height / 2);
    return Pin({limit.x, bounds_.y, limit.width, bounds_.height}, limit);
}

void adjusterHItem::TrackDrag(kitui::Rect &outline, kitui::Point pointer) {
    outline.y = pointer.y - pointerOffset_ - outline.height / 2;
}

void adjusterHItem::EndDrag(const kitui::Rect &outline) {
    // Both centres halve the same height, so the rounding cancels out and an unmoved outline gives
    // no move.
    int barCentre = bounds_.y + bounds_.height / 2;
    int newCentre = outline.y + outline.height / 2;
    if (barCentre != newCentre)
        MoveBy(barCentre - newCentre, 4);
}

// ---- Vertical bar: pane A left, pane B right

kitui::Rect adjusterVItem::BeginDrag(kitui::Rect limit, kitui::Point pointer) {
    limit.width -= PaneB()->MinimumSize().x + kPaneMargin;
    int left = PaneA()->MinimumSize().x + kPaneMargin;
    limit.x += left;
    limit.width -= left;
    SetLimit(limit);
    // A bar at x 100 of width 6, pressed at 104, has offset 1; with the pointer at 150 the outline
    // goes to x 146.
    pointerOffset_ = pointer.x - (bounds_.x + bounds_.width / 2);
    return Pin({bounds_.x, limit.y, bounds_.width, limit.height}, limit);
}

void adjusterVItem::TrackDrag(kitui::Rect &outline, kitui::Point pointer) {
    outline.x = pointer.x - pointerOffset_ - outline.width / 2;
}

void adjusterVItem::EndDrag(const kitui::Rect &outline) {
    int barCentre = bounds_.x + bounds_.width / 2;
    int newCentre = outline.x + outline.width / 2;
    if (barCentre != newCentre)
        MoveBy(barCentre - newCentre, 0);
}

} // namespace pwb

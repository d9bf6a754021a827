/*
 * Keeps at most one drag alive in a single owning slot and carries it from Start through Moved to
 * Released or Abandon. Moved converts the pointer into the start window's coordinates, repaints
 * the image and calls Follow. Released empties the slot, restores the window and cursor and then
 * calls Drop, while Abandon restores them without a drop and deletes the object.
 */
#include "platform/kitui/drag.h"

#include "platform/kitui/application.h"
#include "platform/kitui/window.h"

namespace kitui {

namespace {

std::unique_ptr<DragObject> &Slot() {
    static std::unique_ptr<DragObject> current;
    return current;
}

// The item's point in the window's kit coordinates (the area inside it).
Point InWindow(Item &item, Window &window, Point at) {
    // Kit heights count from the bottom, so the first conversion needs the item's own height and
    // the last one the window's.
    wsys::Rect client = wsys::GetClientRect(item.Handle());
    wsys::Point screen = wsys::ClientToScreen(item.Handle(), ToLayer(at, client.Height()));
    wsys::Point inside = wsys::ScreenToClient(window.Handle(), screen);
    return FromLayer(inside, window.ClientHeight());
}

} // namespace

DragObject::~DragObject() = default;

DragObject *DragObject::Current() { return Slot().get(); }

void DragObject::Start(std::unique_ptr<DragObject> drag, Item &from, const PointerEvent &event) {
    // Has to come first: it puts the old drag's cursor back before the cursor is saved below, and
    // it releases the capture, which would undo the SetCapture for the new drag if done later.
    Abandon();
    DragObject &d = *drag;
    Slot() = std::move(drag);
    d.source_ = &from;
    d.start_ = from.DetermineWindow();
    if (Application *app = Application::Current())
        d.savedCursor_ = app->Cursor();
    else
        d.savedCursor_ = "arrow";
    wsys::SetCapture(from.Handle());
    d.Moved(event);
}

// With the pointer at (100, 80), offset (10, 5) and size 40 by 20, the image covers x 90 to 130
// and y 75 to 95.
Rect DragObject::ImageRect() const { return {at_.x - offset_.x, at_.y - offset_.y, size_.x, size_.y}; }

Window *DragObject::Under(Point at) const {
    if (!source_ || !start_)
        return nullptr;
    wsys::Point p = ToLayer(at, start_->ClientHeight());
    wsys::Point screen = wsys::ClientToScreen(start_->Handle(), p);
    // The last made of the shown windows holding the point: the one on top when none was raised.
    const auto &all = Window::All();
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        Window *w = *it;
        if (!w->IsOpen() || !w->IsShown() || !w->Handle())
            continue;
        if (wsys::ClientAreaHolds(w->Handle(), screen))
            return w;
    }
    return nullptr;
}

void DragObject::ShowImage() {
    if (!start_ || !start_->Handle())
        return;
    // The window's own drawing replaces the image shown before; the image goes on top of it.
    wsys::Invalidate(start_->Handle());
    // Forces the repaint now; left for later, it would paint over the image just drawn.
    wsys::UpdateWindow(start_->Handle());
    wsys::DrawOnWindow(start_->Handle(), [&](wsys::Canvas &canvas) {
        Graphics g(canvas, start_->ClientHeight());
        DrawImage(g, ImageRect());
    });
    shown_ = true;
}

void DragObject::Moved(const PointerEvent &event) {
    if (!source_ || !start_)
        return;
    at_ = InWindow(*source_, *start_, event.at);
    ShowImage();
    Follow(start_, Under(at_), event);
}

void DragObject::Released(const PointerEvent &event) {
    if (Slot().get() != this)
        return;
    // Ownership leaves the slot before the capture is released, so an Abandon set off by the lost
    // capture finds nothing to delete, and Drop can start another drag.
    std::unique_ptr<DragObject> self = std::move(Slot());
    if (source_ && start_)
        at_ = InWindow(*source_, *start_, event.at);
    Window *under = start_ ? Under(at_) : nullptr;
    wsys::ReleaseCapture();
    if (shown_ && start_ && start_->Handle())
        wsys::Invalidate(start_->Handle());
    if (Application *app = Application::Current())
        app->SetCursor(savedCursor_);
    else
        SetCursorByName(savedCursor_);
    Drop(start_, under, event);
    // The object goes once the event that dropped it is done.
    if (Application *app = Application::Current())
        app->Loop().DeleteLater(self.release());
}

void DragObject::Abandon() {
    std::unique_ptr<DragObject> old = std::move(Slot());
    if (!old)
        return;
    wsys::ReleaseCapture();
    if (Application *app = Application::Current())
        app->SetCursor(old->savedCursor_);
    if (old->start_ && old->start_->Handle())
        wsys::Invalidate(old->start_->Handle());
}

void DragObject::DrawImage(Graphics &graphics, const Rect &r) { graphics.StrokeRect(r); }
void DragObject::Follow(Window *, Window *, const PointerEvent &) {}
void DragObject::Drop(Window *, Window *, const PointerEvent &) {}

} // namespace kitui

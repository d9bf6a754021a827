// Drag objects: started from an item by a drag event, a rectangle (the dragged image) that follows the
// pointer with the pointer's offset inside it. While it lasts the pointer is captured by the item, so
// that a release anywhere ends it; the application's cursor is put back at the end whatever the drop
// did. Derived drags draw the image, follow the pointer and drop.
#pragma once

#include "platform/kitui/item.h"

#include <string>

namespace kitui {

class DragObject {
  public:
    DragObject() = default;
    virtual ~DragObject();
    DragObject(const DragObject &) = delete;
    DragObject &operator=(const DragObject &) = delete;

    // The drag under way (none when none is).
    static DragObject *Current();

    // The size of the dragged image and where the pointer lies in it (from its lower left).
    void SetSize(int width, int height) { size_ = {width, height}; }
    Point Size() const { return size_; }
    void SetOffset(Point offset) { offset_ = offset; }
    Point Offset() const { return offset_; }

    // Starts the drag from the item with the drag event; the kit takes the object and deletes it once
    // the drop is done.
    static void Start(std::unique_ptr<DragObject> drag, Item &from, const PointerEvent &event);
    Item *Source() const { return source_; }
    // Where the dragged image lies now, in the start window's kit coordinates.
    Rect ImageRect() const;

    // ---- Hooks. `start` is the window the drag started in, `under` the kit window under the pointer
    // (none outside every kit window); the event's point is in the source item's coordinates.
    virtual void DrawImage(Graphics &graphics, const Rect &r);
    virtual void Follow(Window *start, Window *under, const PointerEvent &event);
    virtual void Drop(Window *start, Window *under, const PointerEvent &event);

    // ---- For the item that holds the capture
    void Moved(const PointerEvent &event);
    void Released(const PointerEvent &event);
    // Ends the drag without a drop (the capture was lost).
    static void Abandon();

  protected:
    // The cursor in place when the drag started, put back at the end.
    const std::string &SavedCursor() const { return savedCursor_; }

  private:
    Window *Under(Point at) const;
    void ShowImage();

    Point size_{0, 0}, offset_{0, 0};
    Point at_{0, 0}; // the pointer in the start window's kit coordinates
    Item *source_ = nullptr;
    Window *start_ = nullptr;
    std::string savedCursor_;
    bool shown_ = false;
};

} // namespace kitui

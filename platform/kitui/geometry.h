// Kit coordinates: rectangles as (x, y, width, height) in logical pixels, with the origin at the lower
// left and y growing upward. The window layer counts from the top left; the conversions below are the
// one seam between the two.
#pragma once

#include "platform/window/window.h"

namespace kitui {

struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
    int Left() const { return x; }
    int Right() const { return x + width; }
    int Bottom() const { return y; }
    int Top() const { return y + height; }
    bool Contains(int px, int py) const { return px >= x && px < x + width && py >= y && py < y + height; }
    bool Empty() const { return width <= 0 || height <= 0; }
    friend bool operator==(const Rect &, const Rect &) = default;
};

struct Point {
    int x = 0, y = 0;
    friend bool operator==(const Point &, const Point &) = default;
};

// A kit rectangle inside an area of the given height to the layer's top-left rectangle, and back.
inline wsys::Rect ToLayer(const Rect &r, int areaHeight) {
    return wsys::RectXYWH(r.x, areaHeight - r.y - r.height, r.width, r.height);
}
inline Rect FromLayer(const wsys::Rect &r, int areaHeight) {
    return {r.left, areaHeight - r.bottom, r.Width(), r.Height()};
}
inline wsys::Point ToLayer(Point p, int areaHeight) { return {p.x, areaHeight - 1 - p.y}; }
inline Point FromLayer(wsys::Point p, int areaHeight) { return {p.x, areaHeight - 1 - p.y}; }

} // namespace kitui

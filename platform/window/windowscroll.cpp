// Scroll bars on any plain window (kStyleVScroll, kStyleHScroll): the layer's bars along the right
// and bottom edges, outside the client area, worked with the mouse as a list box's are; the window
// gets the codes and sets the positions itself. The wheel sends three line codes per notch.
#include "platform/window/layer.h"

namespace wsys {

namespace {

bool HasBars(const WindowData &w) {
    return w.windowClass == WindowClass::kPlain && (w.style & (kStyleVScroll | kStyleHScroll));
}

WindowScroll &ScrollOf(WindowData &w) {
    if (!w.scroll)
        w.scroll = std::make_shared<WindowScroll>();
    return *w.scroll;
}

// The bars a plain window shows: with kStyleScrollAlways every bar its style names, greyed while
// there is nothing to scroll; otherwise a named bar only while its range holds more than a page.
ShownBars Shown(const WindowData &w) {
    const bool v = w.style & kStyleVScroll, h = w.style & kStyleHScroll;
    if (w.style & kStyleScrollAlways)
        return {v, h};
    auto more = [&](int i) {
        if (!w.scroll)
            return false;
        const int maximum = w.scroll->maximum[i], page = w.scroll->page[i];
        return page > 0 ? maximum + 1 > page : maximum > 0; // (no page: no range given yet)
    };
    return {v && more(1), h && more(0)};
}

} // namespace

Rect WindowClientInset(const WindowData &w, Rect client) {
    if (!HasBars(w))
        return client;
    const ShownBars shown = Shown(w);
    if (shown.vertical)
        client.right = std::max(client.left, client.right - kScrollBarWidth);
    if (shown.horizontal)
        client.bottom = std::max(client.top, client.bottom - kScrollBarWidth);
    return client;
}

// The bars in the window's client coordinates (beside the client area).
std::pair<ScrollBar, ScrollBar> WindowBars(WindowData &w) {
    std::pair<ScrollBar, ScrollBar> bars;
    if (!HasBars(w))
        return bars;
    WindowScroll &s = ScrollOf(w);
    Rect client = GetClientRect(w.handle);
    const ShownBars shown = Shown(w);
    if (shown.vertical)
        bars.first = MakeScrollBar({client.right, 0, client.right + kScrollBarWidth, client.bottom}, true,
                                   s.maximum[1] + 1, s.page[1], s.position[1]);
    if (shown.horizontal)
        bars.second = MakeScrollBar({0, client.bottom, client.right, client.bottom + kScrollBarWidth}, false,
                                    s.maximum[0] + 1, s.page[0], s.position[0]);
    return bars;
}

void PaintWindowBars(WindowData &w, Canvas &canvas) {
    if (!HasBars(w))
        return;
    auto [vertical, horizontal] = WindowBars(w);
    Rect client = GetClientRect(w.handle);
    canvas.PushClip({0, 0, client.right + kScrollBarWidth, client.bottom + kScrollBarWidth});
    PaintScrollBar(canvas, vertical);
    PaintScrollBar(canvas, horizontal);
    if (const ShownBars shown = Shown(w); shown.vertical && shown.horizontal)
        canvas.FillRect(RectXYWH(client.right, client.bottom, kScrollBarWidth, kScrollBarWidth), kFaceColour);
    canvas.PopClip();
}

bool WindowBarsMouse(WindowData &w, MessageType type, Word lp) {
    if (!HasBars(w))
        return false;
    auto [vertical, horizontal] = WindowBars(w);
    return ScrollBarMouse(w, type, lp, vertical, horizontal);
}

bool WindowBarsWheel(WindowData &w, Word wp) {
    if (!HasBars(w) || !Shown(w).vertical)
        return false;
    int notches = HighHalf(wp) / 120;
    Handle h = w.handle;
    for (int i = 0; i < 3 * std::abs(notches) && IsWindow(h); ++i)
        SendMessage(h, kMsgVScroll, notches > 0 ? kScrollLineUp : kScrollLineDown, 0);
    return true;
}

void ScrollSetInfo(Handle window, bool vertical, int maximum, int page, int position) {
    WindowData *w = Sys().Find(window);
    if (!w)
        return;
    const ShownBars before = Shown(*w);
    WindowScroll &s = ScrollOf(*w);
    int i = vertical ? 1 : 0;
    s.maximum[i] = std::max(0, maximum);
    s.page[i] = std::max(0, page);
    s.position[i] = std::clamp(position, 0, std::max(0, s.maximum[i] + 1 - s.page[i]));
    Invalidate(window);
    // A bar that comes or goes changes the client area: the window lays itself out again.
    if (const ShownBars after = Shown(*w);
        after.vertical != before.vertical || after.horizontal != before.horizontal)
        Sys().SendSize(*w);
}

int ScrollPosition(Handle window, bool vertical) {
    WindowData *w = Sys().Find(window);
    return w && w->scroll ? w->scroll->position[vertical ? 1 : 0] : 0;
}

} // namespace wsys

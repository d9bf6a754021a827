// The scroll bars of list boxes and text panes: arrows, a track and a thumb, drawn and worked with the
// mouse. A click on an arrow scrolls a line, on the track a page; dragging the thumb tracks its
// position and its release sets it, then the end of scrolling follows. The codes go to the control
// itself: kMsgVScroll for the vertical bar, kMsgHScroll for the horizontal one.
#include "platform/window/layer.h"

namespace wsys {

namespace {

// Works out where the parts of a scroll bar lie, paints them and turns mouse messages into scroll
// messages. A ScrollBar is a throwaway description that MakeScrollBar builds from the caller's
// numbers; what lasts from press to release is the window's scrollDrag. ScrollBarMouse sends codes
// to the control, which can pass them to ScrollStep for the new position and must then store it
// itself. The next bar built from that position shows the thumb moved.
int Along(const ScrollBar &b, Point p) { return b.vertical ? p.y - b.bar.top : p.x - b.bar.left; }
int Length(const ScrollBar &b) { return b.vertical ? b.bar.Height() : b.bar.Width(); }
// What is left between the two arrows, or 0 in a bar too short for both.
int Track(const ScrollBar &b) { return std::max(0, Length(b) - 2 * kScrollBarWidth); }

} // namespace

ScrollBar MakeScrollBar(const Rect &bar, bool vertical, int total, int shown, int position) {
    ScrollBar b;
    b.bar = bar;
    b.vertical = vertical;
    b.maximum = std::max(0, total - shown);
    b.position = std::clamp(position, 0, b.maximum);
    b.enabled = total > shown && shown > 0;
    int track = Track(b);
    // The thumb takes the share of the track that is in view. With a track of 200, total 100 and
    // 20 shown it is 40 long, and position 40 of 80 puts it 80 pixels into the track. The products
    // are in 64 bits, as a total may run to millions.
    if (b.enabled && track > 0) {
        b.thumbLength = std::clamp(static_cast<int>(static_cast<long long>(track) * shown / total), 8, track);
        b.thumbStart = kScrollBarWidth + static_cast<int>(static_cast<long long>(track - b.thumbLength) *
                                                          b.position / std::max(1, b.maximum));
    }
    return b;
}

void PaintScrollBar(Canvas &canvas, const ScrollBar &b) {
    if (b.bar.Empty())
        return;
    canvas.FillRect(b.bar, Rgb(225, 225, 225));
    Rect first = b.vertical ? Rect{b.bar.left, b.bar.top, b.bar.right, b.bar.top + kScrollBarWidth}
                            : Rect{b.bar.left, b.bar.top, b.bar.left + kScrollBarWidth, b.bar.bottom};
    Rect last = b.vertical ? Rect{b.bar.left, b.bar.bottom - kScrollBarWidth, b.bar.right, b.bar.bottom}
                           : Rect{b.bar.right - kScrollBarWidth, b.bar.top, b.bar.right, b.bar.bottom};
    Colour ink = b.enabled ? Rgb(0, 0, 0) : kGreyTextColour;
    for (int end = 0; end < 2; ++end) {
        Rect r = end == 0 ? first : last;
        canvas.FillRect(r, kFaceColour);
        canvas.DrawEdge(r, Edge::kRaised);
        // A small triangle pointing away from the track.
        int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
        for (int i = 0; i < 4; ++i) {
            // Four strips 1, 3, 5 and 7 pixels wide form the triangle, counted the other way at
            // the far end so that its tip points outward too.
            int d = end == 0 ? i : 3 - i;
            if (b.vertical)
                canvas.FillRect({cx - d, cy - 2 + i, cx + d + 1, cy - 1 + i}, ink);
            else
                canvas.FillRect({cx - 2 + i, cy - d, cx - 1 + i, cy + d + 1}, ink);
        }
    }
    if (b.enabled && b.thumbLength > 0) {
        Rect thumb = b.vertical ? Rect{b.bar.left, b.bar.top + b.thumbStart, b.bar.right,
                                       b.bar.top + b.thumbStart + b.thumbLength}
                                : Rect{b.bar.left + b.thumbStart, b.bar.top,
                                       b.bar.left + b.thumbStart + b.thumbLength, b.bar.bottom};
        canvas.FillRect(thumb, kFaceColour);
        canvas.DrawEdge(thumb, Edge::kRaised);
    }
}

// True means the message was used up and the control should leave it. A press on a bar starts a
// drag, and until the release each move belongs to it, wherever the pointer is.
bool ScrollBarMouse(WindowData &w, MessageType type, Word lp, const ScrollBar &vertical,
                    const ScrollBar &horizontal) {
    Handle h = w.handle;
    Point p{LowHalf(lp), HighHalf(lp)};
    auto send = [h](bool isVertical, int code, int position) {
        SendMessage(h, isVertical ? kMsgVScroll : kMsgHScroll, code, position);
    };
    ScrollDrag &drag = w.scrollDrag;
    if (type == kMsgMouseMove || type == kMsgLeftUp) {
        if (!drag.active)
            return false;
        const ScrollBar &b = drag.vertical ? vertical : horizontal;
        bool thumb = drag.thumb;
        bool isVertical = drag.vertical;
        int position = drag.position;
        // Without room for the thumb to move the position stays as it was, which also avoids a
        // division by zero.
        if (thumb && Track(b) > b.thumbLength) {
            // Taking off grab keeps the thumb under the pointer where it was seized. With track
            // 200, thumb 40 and maximum 80, an offset of 80 gives 80 * 80 / 160 = 40.
            int offset = Along(b, p) - drag.grab - kScrollBarWidth;
            position =
                static_cast<int>(static_cast<long long>(std::clamp(offset, 0, Track(b) - b.thumbLength)) *
                                 b.maximum / (Track(b) - b.thumbLength));
        }
        if (type == kMsgMouseMove) {
            if (thumb && position != drag.position) {
                // Stored before the message goes out, so the handler sees the new position and w
                // isn't touched afterwards.
                drag.position = position;
                send(isVertical, kScrollThumbTrack, position);
            }
            return true;
        }
        // The drag is ended before the messages are sent; they use only the copies taken above.
        drag = ScrollDrag{};
        if (GetCapture() == h)
            ReleaseCapture();
        if (thumb)
            send(isVertical, kScrollThumbPosition, position);
        send(isVertical, kScrollEnd, 0);
        return true;
    }
    if (type != kMsgLeftDown && type != kMsgLeftDouble)
        return false;
    for (const ScrollBar *b : {&vertical, &horizontal}) {
        if (b->bar.Empty() || !b->bar.Contains(p))
            continue;
        if (!b->enabled)
            return true; // shown, with nothing to scroll
        int along = Along(*b, p), length = Length(*b);
        int code;
        bool thumb = false;
        // The arrows are tested first, then the track on either side of the thumb, and what
        // remains is the thumb.
        if (along < kScrollBarWidth)
            code = kScrollLineUp;
        else if (along >= length - kScrollBarWidth)
            code = kScrollLineDown;
        else if (along < b->thumbStart)
            code = kScrollPageUp;
        else if (along >= b->thumbStart + b->thumbLength)
            code = kScrollPageDown;
        else
            thumb = true, code = kScrollThumbTrack;
        // Also set for arrows and track, so that their release sends kScrollEnd. A press on the
        // thumb sends nothing until it moves or is released.
        drag = {true, b->vertical, thumb, along - b->thumbStart, b->position};
        SetCapture(h);
        if (!thumb)
            send(b->vertical, code, 0);
        return true;
    }
    return false;
}

// The result is not clamped and may lie outside the range; the caller must see to that. An empty
// result means the code sets no position here, so kScrollTop and kScrollBottom are left to the
// control.
std::optional<long long> ScrollStep(unsigned code, long long position, int line, int page, long long thumb) {
    switch (code) {
    case kScrollLineUp:
        return position - line;
    case kScrollLineDown:
        return position + line;
    case kScrollPageUp:
        return position - page;
    case kScrollPageDown:
        return position + page;
    case kScrollThumbTrack:
    case kScrollThumbPosition:
        return thumb;
    default:
        return std::nullopt;
    }
}

} // namespace wsys

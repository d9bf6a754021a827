// The buttons: push button (with an optional image, and the default button), the check box that
// toggles itself and the radio button that clears the others of its group.
#include "platform/window/layer.h"

#include <algorithm>
#include <cmath>

namespace wsys {

namespace {

constexpr int kMarkSize = 13;
// From the indicator to the label's text; and the room a push button's label leaves on either side
// of its text (the edge, the focus frame inside it and a little air).
constexpr int kLabelGap = 4, kPushMargin = 8;
// A push button's label keeps clear of the edge and the focus frame (3 pixels in): the room a label
// has is the button's width less this on each side.
constexpr int kPushInset = 4;

bool IsToggle(const WindowData &w) {
    return w.windowClass == WindowClass::kCheckBox || w.windowClass == WindowClass::kRadioButton;
}

// The radio buttons of the group that holds the button: from the nearest sibling at or before it
// that starts a group, up to the next one that does.
std::vector<Handle> RadioGroup(Handle button) {
    auto &s = Sys();
    WindowData *w = s.Find(button);
    std::vector<Handle> group;
    if (!w || !w->parent)
        return {button};
    const std::vector<Handle> &siblings = s.Find(w->parent)->children;
    auto at = std::find(siblings.begin(), siblings.end(), button);
    auto first = at;
    while (first != siblings.begin() && !(s.Find(*first)->style & kStyleGroup))
        --first;
    for (auto it = first; it != siblings.end(); ++it) {
        WindowData *c = s.Find(*it);
        if (it != first && (c->style & kStyleGroup))
            break;
        if (c->windowClass == WindowClass::kRadioButton)
            group.push_back(*it);
    }
    return group;
}

// Fills the disc inscribed in the square at `at` of side `size`, one row of pixels at a time.
void FillDisc(Canvas &canvas, Point at, int size, Colour colour) {
    const double r = size / 2.0;
    for (int y = 0; y < size; ++y) {
        const double dy = y + 0.5 - r;
        const double half = std::sqrt(std::max(0.0, r * r - dy * dy));
        const int from = static_cast<int>(std::lround(r - half)), to = static_cast<int>(std::lround(r + half));
        if (to > from)
            canvas.FillRect({at.x + from, at.y + y, at.x + to, at.y + y + 1}, colour);
    }
}

void Click(Handle h) {
    WindowData *w = Sys().Find(h);
    if (!w || !w->enabled)
        return;
    if (w->windowClass == WindowClass::kCheckBox) {
        w->checked = !w->checked;
        Invalidate(h);
    } else if (w->windowClass == WindowClass::kRadioButton) {
        for (Handle other : RadioGroup(h))
            ButtonSetCheck(other, other == h);
    }
    w = Sys().Find(h);
    Handle to = w->parent ? w->parent : w->owner;
    if (to)
        SendMessage(to, kMsgCommand, MakeWord(w->id, kNotifyClicked), static_cast<Word>(h));
}

} // namespace

void PaintButton(WindowData &w, Canvas &canvas) {
    Rect area{0, 0, w.rect.Width(), w.rect.Height()};
    bool focused = Sys().focus == w.handle;
    if ((w.style & kStyleOwnerDraw) && w.windowClass == WindowClass::kPushButton) {
        // The parent draws all of it.
        DrawItem item;
        item.canvas = &canvas;
        item.rect = area;
        item.pressed = w.pressed;
        item.focused = focused;
        item.greyed = !w.enabled;
        item.control = w.handle;
        item.id = w.id;
        if (w.parent)
            SendMessage(w.parent, kMsgDrawItem, w.id, reinterpret_cast<Word>(&item));
        return;
    }
    Colour back = AskColours(w, canvas, kMsgColourButton);
    canvas.FillRect(area, back);
    if (!w.enabled)
        canvas.SetTextColour(kGreyTextColour);
    if (!IsToggle(w)) {
        Rect face = area;
        if (w.style & kStyleDefaultButton) {
            canvas.FrameRect(area, Rgb(0, 0, 0));
            face = {1, 1, area.right - 1, area.bottom - 1};
        }
        canvas.DrawEdge(face, w.pressed ? Edge::kSunken : Edge::kRaised);
        if (w.image)
            canvas.DrawImage({(area.Width() - w.image->width) / 2, (area.Height() - w.image->height) / 2},
                             *w.image, RasterOp::kCopy);
        else
            DrawLabel(canvas, {kPushInset, 0, area.right - kPushInset, area.bottom}, w.text,
                      kTextCentre | kTextVCentre);
        if (focused)
            canvas.FrameRect({3, 3, area.right - 3, area.bottom - 3}, kDarkColour);
        return;
    }
    Rect mark = RectXYWH(0, (area.Height() - kMarkSize) / 2, kMarkSize, kMarkSize);
    const Colour ink = w.enabled ? Rgb(0, 0, 0) : kGreyTextColour;
    if (w.windowClass == WindowClass::kRadioButton) {
        // A round indicator, so that one choice of many reads apart from a check box's on and off.
        const Point at{mark.left, mark.top};
        FillDisc(canvas, at, kMarkSize, kShadowColour);
        FillDisc(canvas, {at.x + 1, at.y + 1}, kMarkSize - 2, w.enabled ? kLightColour : kFaceColour);
        if (w.checked)
            FillDisc(canvas, {at.x + 4, at.y + 4}, kMarkSize - 8, ink);
    } else {
        canvas.FillRect(mark, w.enabled ? kLightColour : kFaceColour);
        canvas.DrawEdge(mark, Edge::kSunken);
    }
    if (w.checked && w.windowClass != WindowClass::kRadioButton) {
        for (int d = 0; d < 2; ++d) {
            canvas.Line({mark.left + 3, mark.top + 6 + d}, {mark.left + 5, mark.top + 8 + d}, ink);
            canvas.Line({mark.left + 5, mark.top + 8 + d}, {mark.left + 10, mark.top + 3 + d}, ink);
        }
    }
    int textWidth = canvas.TextWidth(StripMnemonic(w.text).text);
    Rect label{kMarkSize + kLabelGap, 0, area.right, area.bottom};
    DrawLabel(canvas, label, w.text, kTextLeft | kTextVCentre);
    if (focused) {
        int h = GetFontMetrics(canvas.GetFont()).height;
        int top = (area.Height() - h) / 2;
        canvas.FrameRect({label.left - 1, top, std::min(area.right, label.left + textWidth + 1), top + h},
                         kDarkColour);
    }
}

Word ButtonProcedure(WindowData &w, MessageType type, Word wp, Word lp) {
    Handle h = w.handle;
    switch (type) {
    case kMsgLeftDown:
    case kMsgLeftDouble:
        w.pressed = true;
        SetCapture(h);
        Invalidate(h);
        return 0;
    case kMsgLeftUp: {
        if (!w.pressed)
            return 0;
        w.pressed = false;
        if (GetCapture() == h)
            ReleaseCapture();
        Invalidate(h);
        if (GetClientRect(h).Contains({LowHalf(lp), HighHalf(lp)}))
            Click(h);
        return 0;
    }
    case kMsgKeyDown:
        // Space clicks the focused button.
        if (wp == kKeySpace && !(lp & (kModAlt | kModControl)))
            Click(h);
        return 0;
    case kMsgSetFocus:
    case kMsgKillFocus:
        Invalidate(h);
        return 0;
    default:
        return 0;
    }
}

int ButtonWidthFor(WindowClass windowClass, Font font, std::string_view label) {
    const int text = TextWidth(font, StripMnemonic(label).text);
    if (windowClass == WindowClass::kCheckBox || windowClass == WindowClass::kRadioButton)
        return kMarkSize + kLabelGap + text + 1; // the focus frame's pixel after the text
    return text + 2 * kPushMargin;
}

void ButtonSetCheck(Handle button, bool checked) {
    WindowData *w = Sys().Find(button);
    if (!w || !IsToggle(*w) || w->checked == checked)
        return;
    w->checked = checked;
    Invalidate(button);
}

bool ButtonGetCheck(Handle button) {
    WindowData *w = Sys().Find(button);
    return w && w->checked;
}

void ButtonSetImage(Handle button, const Image *image) {
    if (WindowData *w = Sys().Find(button)) {
        w->image = image;
        Invalidate(button);
    }
}

} // namespace wsys

/*
 * Maps a whole number in a range to a thumb position and back, and draws the result. Pointer and
 * key input both end in Change, which lets SetValue hold the number within the range and observes
 * it only if it really moved; SetRange and SetValue called directly observe nothing. ThumbRect and
 * ValueAt are the two directions of the mapping and must be changed together.
 */
#include "platform/kitui/slider.h"

#include "platform/kitui/graphics.h"

#include <algorithm>

namespace kitui {

void Slider::SetRange(int minimum, int maximum) {
    minimum_ = minimum;
    maximum_ = std::max(minimum, maximum);
    // The old value may lie outside the new range, so it is held again; a maximum below the
    // minimum has already become the minimum.
    SetValue(value_);
}

void Slider::SetValue(int value) {
    int held = std::clamp(value, minimum_, maximum_);
    if (held == value_)
        return;
    value_ = held;
    Invalidate();
}

Rect Slider::ThumbRect() const {
    int travel = std::max(0, bounds_.width - kThumbWidth);
    int span = maximum_ - minimum_;
    // Multiplies before dividing to keep the fraction: width 109 leaves 100 pixels of travel, so
    // value 20 of 0..50 puts the thumb at 20 * 100 / 50 = 40. An empty range puts it at 0.
    int x = span > 0 ? static_cast<int>(static_cast<long>(value_ - minimum_) * travel / span) : 0;
    return {x, 0, kThumbWidth, bounds_.height};
}

int Slider::ValueAt(int x) const {
    // At least 1, because it is the divisor below even when the slider is no wider than its thumb.
    int travel = std::max(1, bounds_.width - kThumbWidth);
    int span = maximum_ - minimum_;
    long offset = std::clamp(x - kThumbWidth / 2, 0, travel);
    // Half the travel is added to round to the nearest value: x 44 gives offset 40, and (40 * 50 +
    // 50) / 100 = 20.
    return minimum_ + static_cast<int>((offset * span + travel / 2) / travel);
}

void Slider::Change(int value) {
    int before = value_;
    SetValue(value);
    if (value_ != before)
        ObserveDialogItem();
}

void Slider::LoadInit(const kit::ResDict &entry, LoadContext &context) {
    Item::LoadInit(entry, context);
    const int32_t *minimum = entry.FindInteger("Minimum"), *maximum = entry.FindInteger("Maximum");
    // The range comes before "Value", which would otherwise be held within the old range.
    SetRange(minimum ? *minimum : 0, maximum ? *maximum : 100);
    if (const int32_t *step = entry.FindInteger("Step"))
        SetStep(*step);
    if (const int32_t *value = entry.FindInteger("Value"))
        SetValue(*value);
}

void Slider::Draw(Graphics &g) {
    Rect all{0, 0, bounds_.width, bounds_.height};
    g.Push();
    g.SetColour(DetermineColour(kBackground));
    g.FillRect(all);
    // The track: a sunken groove across the middle.
    int mid = bounds_.height / 2;
    // Inset by half a thumb, so that the groove's ends lie where the thumb's centre stops.
    Rect track{kThumbWidth / 2, mid - 2, std::max(0, bounds_.width - kThumbWidth), 4};
    g.SetColour(DetermineColour(kShadowEdge));
    g.FillRect(track);
    g.SetColour(DetermineColour(kLightEdge));
    g.Line({track.x, track.y}, {track.Right() - 1, track.y});
    // The thumb, raised; greyed when the slider is disabled.
    Rect thumb = ThumbRect();
    g.RaisedFill(thumb, IsEnabled() ? DetermineColour(kBackground) : DetermineColour(kShadowEdge),
                 DetermineColour(kLightEdge), DetermineColour(kShadowEdge));
    if (handle_ && wsys::GetFocus() == handle_) {
        g.SetColour(DetermineColour(kForeground));
        g.SetDash({1, 1});
        g.StrokeRect(all);
    }
    g.Pop();
}

wsys::Word Slider::HandleMessage(wsys::MessageType type, wsys::Word w, wsys::Word l) {
    if (type == wsys::kMsgSetFocus || type == wsys::kMsgKillFocus)
        Invalidate();
    return Item::HandleMessage(type, w, l);
}

void Slider::ButtonDown(const PointerEvent &event) {
    if (event.button != 1 || !IsEnabled())
        return;
    SetFocus();
    Rect thumb = ThumbRect();
    if (event.at.x >= thumb.x && event.at.x < thumb.Right()) {
        dragging_ = true;
        grab_ = event.at.x - (thumb.x + kThumbWidth / 2);
        return;
    }
    // Beside the thumb: one step towards the click.
    Change(value_ + (event.at.x < thumb.x ? -step_ : step_));
}

void Slider::Drag(const PointerEvent &event) {
    if (dragging_)
        Change(ValueAt(event.at.x - grab_));
}

void Slider::ButtonUp(const PointerEvent &event) {
    if (dragging_)
        Change(ValueAt(event.at.x - grab_));
    dragging_ = false;
}

bool Slider::KeyDown(const KeyEvent &event) {
    switch (event.key) {
    case wsys::kKeyLeft:
    case wsys::kKeyDown:
        Change(value_ - 1);
        return true;
    case wsys::kKeyRight:
    case wsys::kKeyUp:
        Change(value_ + 1);
        return true;
    case wsys::kKeyHome:
        Change(minimum_);
        return true;
    case wsys::kKeyEnd:
        Change(maximum_);
        return true;
    default:
        return false;
    }
}

std::string Slider::Describe() const {
    return Item::Describe() + " value " + std::to_string(value_) + " of " + std::to_string(minimum_) + ".." +
           std::to_string(maximum_);
}

} // namespace kitui

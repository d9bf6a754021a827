/*
 * Holds the application's eight default colours and its default font, and finds the colour or font
 * an object is to use. The search starts at the object, climbs through ParentObject and ends at
 * the defaults, so the nearest setting wins. Nothing is cached, so a changed default or parent
 * shows at the next call.
 */
#include "platform/kitui/object.h"

namespace kitui {

namespace {
wsys::Colour defaults[8] = {wsys::Rgb(0, 0, 0),       0, wsys::Rgb(240, 240, 240), 0,
                            wsys::Rgb(255, 255, 255), 0, wsys::Rgb(160, 160, 160), 0};
std::optional<Font> defaultFont;
} // namespace

void SetDefaultColour(int index, wsys::Colour colour) {
    // An index outside 0 to 7 is ignored, and DefaultColour answers 0 for one.
    if (index >= 0 && index < 8)
        defaults[index] = colour;
}
wsys::Colour DefaultColour(int index) { return index >= 0 && index < 8 ? defaults[index] : 0; }
void SetDefaultFont(const Font &font) { defaultFont = font; }
Font DefaultFont() { return defaultFont ? *defaultFont : Font(); }

void Object::SetColour(int index, wsys::Colour colour) { colours_[Slot(index)] = colour; }
void Object::UnsetColour(int index) { colours_[Slot(index)].reset(); }

wsys::Colour Object::DetermineColour(int index) const {
    for (const Object *o = this; o; o = o->ParentObject())
        if (o->colours_[Slot(index)])
            return *o->colours_[Slot(index)];
    return DefaultColour(index);
}

Font Object::DetermineFont() const {
    for (const Object *o = this; o; o = o->ParentObject())
        if (o->font_)
            return *o->font_;
    return DefaultFont();
}

} // namespace kitui

// The root of the kit's classes: a tag, a title, a colour scheme and a font, each "determined" from the
// object itself, else its parent object, else the application. Classes are ordinary C++ classes (kind
// tests are dynamic_cast); the classes a layout may name are in the kind registry (layout.h).
#pragma once

#include "platform/kit/name.h"
#include "platform/kitui/graphics.h"

#include <optional>
#include <string>

namespace kitui {

class Object {
  public:
    Object() = default;
    virtual ~Object() = default;
    Object(const Object &) = delete;
    Object &operator=(const Object &) = delete;

    // The class name layouts use for this class ("button", "notebook", ...).
    virtual const char *ClassName() const = 0;

    kit::Name Tag() const { return tag_; }
    void SetTag(kit::Name tag) { tag_ = tag; }
    const std::string &Title() const { return title_; }
    virtual void SetTitle(std::string_view title) { title_ = std::string(title); }

    // The object this one lives in (an item's dialog or container, a menu's bar), or none.
    virtual Object *ParentObject() const { return nullptr; }

    // The scheme: kForeground, kBackground, kLightEdge, kShadowEdge.
    void SetColour(int index, wsys::Colour colour);
    void UnsetColour(int index);
    const std::optional<wsys::Colour> &OwnColour(int index) const { return colours_[Slot(index)]; }
    wsys::Colour DetermineColour(int index) const;
    void SetFont(const Font &font) { font_ = font; }
    const std::optional<Font> &OwnFont() const { return font_; }
    Font DetermineFont() const;

  private:
    static std::size_t Slot(int index) { return static_cast<std::size_t>(index < 0 || index > 7 ? 0 : index); }
    kit::Name tag_;
    std::string title_;
    std::optional<wsys::Colour> colours_[8];
    std::optional<Font> font_;
};

// The application's scheme and font, which objects without their own use.
void SetDefaultColour(int index, wsys::Colour colour);
wsys::Colour DefaultColour(int index);
void SetDefaultFont(const Font &font);
Font DefaultFont();

} // namespace kitui

// Drawing in kit coordinates: a graphics state stack (colour, line width, dash pattern, drawing
// function, font), strokes and fills, a raised fill, polylines, images composited into a rectangle and
// text in a rectangle; fonts by key, images read from resources, and cursors by name.
#pragma once

#include "platform/kit/resource.h"
#include "platform/kitui/geometry.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kitui {

// Colour indexes of an object's scheme.
inline constexpr int kForeground = 0, kBackground = 2, kLightEdge = 4, kShadowEdge = 6;

// A font by key: the family, ":" and the size in points, then ":bold" and ":italic" when they apply
// ("sans-serif:8").
struct FontKey {
    std::string family = "sans-serif";
    int points = 8;
    bool bold = false, italic = false;
    std::string Format() const;
    // BadArgumentError for a text that is no font key.
    static FontKey Parse(std::string_view text);
    friend bool operator==(const FontKey &, const FontKey &) = default;
};

// A font of the window layer made from a key (made once per key and kept while the layer runs).
class Font {
  public:
    Font() = default;
    explicit Font(const FontKey &key);
    const FontKey &Key() const { return key_; }
    wsys::Font Handle() const { return handle_; }
    int Height() const;
    int Ascent() const;
    int StringWidth(std::string_view text) const;
    // The text's bounds with its left baseline point at the origin.
    Rect Bounds(std::string_view text) const;

  private:
    struct Made;
    FontKey key_;
    std::shared_ptr<Made> made_;
    wsys::Font handle_ = 0;
};

// An image: pixels with the transparent ones marked, tagged with its resource name.
class Image {
  public:
    Image() = default;
    Image(int width, int height, wsys::Colour fill);
    // Reads a text picture: "Width", "Height" (1 to 1,024), a "Palette" of strings (a character, then
    // "#rrggbb" or "none"), and "Rows", one string per row. BadArgumentError names the resource when
    // the picture does not hold together.
    static Image FromResource(const kit::ResDict &picture, std::string_view name);
    // The image under the name in a resource dictionary, or none when there is no such entry.
    static std::optional<Image> Find(const kit::ResDict &resources, std::string_view name);

    int Width() const { return width_; }
    int Height() const { return height_; }
    const std::string &Name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    bool IsTransparent(int x, int y) const { return transparent_[Index(x, y)]; }
    wsys::Colour Pixel(int x, int y) const { return pixels_[Index(x, y)]; }
    void SetPixel(int x, int y, wsys::Colour c, bool transparent = false);
    // The greyed form (disabled): every opaque pixel a grey of its brightness, lightened.
    Image Masked() const;
    // A colour that no opaque pixel has (to stand for the transparent ones).
    wsys::Colour UnusedColour() const;
    // The layer's image (transparent pixels get the given colour).
    wsys::Image ToLayer(wsys::Colour background) const;

  private:
    std::size_t Index(int x, int y) const { return static_cast<std::size_t>(y) * width_ + x; }
    int width_ = 0, height_ = 0;
    std::string name_;
    std::vector<wsys::Colour> pixels_;
    std::vector<bool> transparent_;
};

// Drawing functions: copy, or invert the pixels beneath (drawing the same twice gives them back).
enum class DrawFunction { kCopy = 3, kInvert = 10 };
// Text drawing flags: 0 and 2 left-aligned and centred vertically, 3 centred both ways, 4 as 0 with a
// text wider than the rectangle cut at its end with "…"; always clipped to the rectangle.
inline constexpr int kTextLeftMiddle = 0, kTextLeftMiddleClipped = 2, kTextCentred = 3, kTextLeftMiddleEllipsis = 4;

// Drawing into a window or item being painted, in its kit coordinates.
class Graphics {
  public:
    // The canvas of the layer's paint, and the height of the area painted (to turn y around).
    Graphics(wsys::Canvas &canvas, int height);

    void Push();
    void Pop();
    // Drawing limited to the rectangle (inside the limits set before) until the matching PopClip.
    void PushClip(const Rect &r);
    void PopClip();
    void SetColour(wsys::Colour colour) { state_.colour = colour; }
    wsys::Colour Colour() const { return state_.colour; }
    void SetLineWidth(int width) { state_.lineWidth = width < 1 ? 1 : width; }
    // On and off lengths in pixels; empty for solid lines.
    void SetDash(std::vector<int> pattern) { state_.dash = std::move(pattern); }
    void SetFunction(DrawFunction function) { state_.function = function; }
    void SetFont(const Font &font) { state_.font = font; }

    void StrokeRect(const Rect &r);
    void FillRect(const Rect &r);
    void Line(Point from, Point to);
    void Polyline(const std::vector<Point> &points);
    // A rectangle filled with the background, with light edges top and left and shadow edges right
    // and bottom.
    void RaisedFill(const Rect &r, wsys::Colour face, wsys::Colour light, wsys::Colour shadow);
    // The image at the rectangle's lower left, clipped to it, transparent pixels left out.
    void DrawImage(const Image &image, const Rect &r);
    void DrawText(std::string_view text, const Rect &r, int flags = kTextLeftMiddleClipped);

    int Height() const { return height_; }

  private:
    struct State {
        wsys::Colour colour = wsys::Rgb(0, 0, 0);
        int lineWidth = 1;
        std::vector<int> dash;
        DrawFunction function = DrawFunction::kCopy;
        Font font;
    };
    wsys::Rect Layer(const Rect &r) const { return ToLayer(r, height_); }
    wsys::Point Layer(Point p) const { return ToLayer(p, height_); }
    void Apply();
    void Restore();

    wsys::Canvas &canvas_;
    int height_;
    State state_;
    std::vector<State> stack_;
};

// Cursors by name: "arrow", "wait", "text", and the drag cursors "Good" and "Bad". False for an
// unknown name.
bool SetCursorByName(std::string_view name);

} // namespace kitui

/*
 * Turns kit fonts, images and drawing calls into operations of the window layer. Font keys go
 * between text and struct, and a font made from one holds a layer handle that its measuring
 * methods use. Images are checked in full while they are read from a resource dictionary, then
 * kept as colours beside a transparency flag for each pixel. Graphics flips kit rectangles and
 * points to the layer's top-left form and lends its own state to a canvas shared with other
 * windows, so what an operation changes there must not outlast it. DrawImage joins the two halves
 * by turning the transparency flags into one colour key.
 */
#include "platform/kitui/graphics.h"

#include "platform/kit/exceptions.h"
#include "platform/window/backend.h"
#include "support/base/numbers.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>

namespace kitui {

// ---- Fonts

std::string FontKey::Format() const {
    // Bold comes before italic here, though Parse takes them in either order. Parse splits at the
    // first colon, so a family name must hold none if the key is to be read back.
    std::string s = family + ":" + std::to_string(points);
    if (bold)
        s += ":bold";
    if (italic)
        s += ":italic";
    return s;
}

// Reads family, size and flags, as in "Sans:12:bold". Whatever does not fit throws, so a returned
// key has a family and a size from 1 to 500.
FontKey FontKey::Parse(std::string_view text) {
    FontKey key;
    std::size_t colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0)
        throw kit::BadArgumentError("'" + std::string(text) + "' is no font key");
    key.family = std::string(text.substr(0, colon));
    std::string_view rest = text.substr(colon + 1);
    std::size_t next = rest.find(':');
    // Without a further colon next is npos, and substr then takes the whole rest as the size.
    std::string_view size = rest.substr(0, next);
    // from_chars stops at the first character that is no digit, so the check of end is what
    // refuses "12pt"; an empty or overflowing number shows in error.
    auto [end, error] = std::from_chars(size.data(), size.data() + size.size(), key.points);
    if (error != std::errc() || end != size.data() + size.size() || key.points < 1 || key.points > 500)
        throw kit::BadArgumentError("'" + std::string(text) + "' is no font key");
    // A closing colon, as in "Sans:12:", yields an empty flag and is refused; a repeated flag is
    // accepted.
    while (next != std::string_view::npos) {
        rest = rest.substr(next + 1);
        next = rest.find(':');
        std::string_view flag = rest.substr(0, next);
        if (flag == "bold")
            key.bold = true;
        else if (flag == "italic")
            key.italic = true;
        else
            throw kit::BadArgumentError("'" + std::string(text) + "' is no font key");
    }
    return key;
}

// Owns the layer's font for the Font objects that share it, and deletes it with the last of them.
// Once the window system has stopped, the handle is no longer passed to the layer.
struct Font::Made {
    wsys::Font handle = 0;
    ~Made() {
        if (handle && wsys::WindowSystemRunning())
            wsys::DeleteFont(handle);
    }
};

// Adding 36, half of 72, rounds the division to the nearest pixel: 11 points give (1056 + 36) / 72
// = 15, passed as -15. The plain handle_ is a copy that made_ keeps alive.
Font::Font(const FontKey &key) : key_(key), made_(std::make_shared<Made>()) {
    std::string face = key.family;
    if (key.bold)
        face += ":bold";
    if (key.italic)
        face += ":italic";
    // Points at 96 pixels per inch, as a character height.
    made_->handle = wsys::CreateFont(face, -(key.points * 96 + 36) / 72);
    handle_ = made_->handle;
}

// A font without a handle is measured as the stock label font, which DrawText also falls back to,
// so measured and drawn text agree.
int Font::Height() const { return wsys::GetFontMetrics(handle_ ? handle_ : wsys::StockLabelFont()).height; }
int Font::Ascent() const { return wsys::GetFontMetrics(handle_ ? handle_ : wsys::StockLabelFont()).ascent; }
int Font::StringWidth(std::string_view text) const {
    return wsys::TextWidth(handle_ ? handle_ : wsys::StockLabelFont(), text);
}
// The baseline is y 0 and y grows upward, so the part below it is negative: height 16 and ascent
// 13 give y -3 and a top of 13.
Rect Font::Bounds(std::string_view text) const {
    auto m = wsys::GetFontMetrics(handle_ ? handle_ : wsys::StockLabelFont());
    return {0, m.ascent - m.height, StringWidth(text), m.height};
}

// ---- Images

Image::Image(int width, int height, wsys::Colour fill)
    : width_(width), height_(height), pixels_(static_cast<std::size_t>(width) * height, fill),
      transparent_(static_cast<std::size_t>(width) * height, false) {}

void Image::SetPixel(int x, int y, wsys::Colour c, bool transparent) {
    pixels_[Index(x, y)] = c;
    transparent_[Index(x, y)] = transparent;
}

namespace {
// The size message in FromResource spells this limit out, so the two must change together.
constexpr int kImageLimit = 1024;

[[noreturn]] void BadPicture(std::string_view name, const std::string &why) {
    throw kit::BadArgumentError("image '" + std::string(name) + "': " + why);
}

} // namespace

// Throws on the first rule broken. The checks of palette and rows all come before the image is
// built, so the copying loop at the end needs none.
Image Image::FromResource(const kit::ResDict &picture, std::string_view name) {
    const int32_t *width = picture.FindInteger("Width");
    const int32_t *height = picture.FindInteger("Height");
    const auto *palette = picture.FindStrings("Palette");
    const auto *rows = picture.FindStrings("Rows");
    if (!width || !height || !palette || !rows)
        BadPicture(name, "needs \"Width\", \"Height\", \"Palette\" and \"Rows\"");
    if (*width < 1 || *width > kImageLimit || *height < 1 || *height > kImageLimit)
        BadPicture(name, "its size must be 1 to 1024 pixels each way");
    if (rows->size() != static_cast<std::size_t>(*height))
        BadPicture(name, "it has " + std::to_string(rows->size()) + " rows, not " + std::to_string(*height));
    // One slot for each byte value, so a character of a row indexes its entry directly.
    struct Entry {
        wsys::Colour colour = 0;
        bool transparent = false, used = false;
    } entries[256];
    // An entry is one key character, optional spaces, then "none" or a colour: "a #FF8000" maps
    // 'a' to Rgb(255, 128, 0). The first character is always the key, even when it is a space.
    for (const std::string &p : *palette) {
        // The cast keeps bytes above 127 from becoming negative indexes. For an empty entry 0 is
        // only a placeholder, as the test below refuses the entry.
        auto c = static_cast<unsigned char>(p.empty() ? 0 : p[0]);
        std::string_view spec = p.size() > 1 ? std::string_view(p).substr(1) : std::string_view();
        while (!spec.empty() && spec.front() == ' ')
            spec.remove_prefix(1);
        if (p.empty() || entries[c].used)
            BadPicture(name, "palette entry '" + p + "' is empty or repeated");
        if (spec == "none") {
            entries[c].transparent = true;
        } else {
            int v[6];
            if (spec.size() != 7 || spec[0] != '#')
                BadPicture(name, "palette entry '" + p + "' is no colour");
            for (int i = 0; i < 6; ++i)
                if ((v[i] = HexDigitValue(spec[1 + i])) < 0)
                    BadPicture(name, "palette entry '" + p + "' is no colour");
            entries[c].colour = wsys::Rgb(v[0] * 16 + v[1], v[2] * 16 + v[3], v[4] * 16 + v[5]);
        }
        entries[c].used = true;
    }
    for (std::size_t y = 0; y < rows->size(); ++y) {
        const std::string &row = (*rows)[y];
        if (row.size() != static_cast<std::size_t>(*width))
            BadPicture(name, "row " + std::to_string(y) + " is " + std::to_string(row.size()) + " wide, not " +
                                 std::to_string(*width));
        for (char ch : row)
            if (!entries[static_cast<unsigned char>(ch)].used)
                BadPicture(name, "row " + std::to_string(y) + " uses '" + std::string(1, ch) +
                                     "', which the palette lacks");
    }
    Image image(*width, *height, 0);
    image.name_ = std::string(name);
    for (int y = 0; y < *height; ++y)
        for (int x = 0; x < *width; ++x) {
            const Entry &e = entries[static_cast<unsigned char>((*rows)[static_cast<std::size_t>(y)][x])];
            image.SetPixel(x, y, e.colour, e.transparent);
        }
    return image;
}

// A missing picture answers nullopt, while one that is there but malformed throws from
// FromResource.
std::optional<Image> Image::Find(const kit::ResDict &resources, std::string_view name) {
    const kit::ResDict *picture = resources.FindDict(name);
    if (!picture)
        return std::nullopt;
    return FromResource(*picture, name);
}

// The copy keeps size, name and transparency; only colours change. The weights add up to 100, so
// levels end between 128 and 255: pure red gives 7650 / 100 = 76, then 128 + 38 = 166.
Image Image::Masked() const {
    Image grey = *this;
    for (std::size_t i = 0; i < pixels_.size(); ++i) {
        wsys::Colour c = pixels_[i];
        int level = (wsys::Red(c) * 30 + wsys::Green(c) * 59 + wsys::Blue(c) * 11) / 100;
        level = 128 + level / 2; // lightened, so that it reads as disabled
        grey.pixels_[i] = wsys::Rgb(level, level, level);
    }
    return grey;
}

// Colours under transparent pixels don't count, since ToLayer overwrites them.
wsys::Colour Image::UnusedColour() const {
    std::vector<wsys::Colour> used;
    for (std::size_t i = 0; i < pixels_.size(); ++i)
        if (!transparent_[i])
            used.push_back(pixels_[i]);
    std::sort(used.begin(), used.end());
    // Magenta unless the image has it; else the first colour after it that it has not.
    wsys::Colour key = wsys::Rgb(255, 0, 255);
    // The step wraps from 0xFFFFFF to 0. The search ends for any picture from FromResource: at
    // most 1024 * 1024 pixels cannot use up the 16777216 values.
    while (std::binary_search(used.begin(), used.end(), key))
        key = (key + 1) & 0xFFFFFF;
    return key;
}

// Only the copy is changed. For keyed drawing the background must come from UnusedColour, or
// opaque pixels of that colour would vanish too.
wsys::Image Image::ToLayer(wsys::Colour background) const {
    wsys::Image out;
    out.name = name_;
    out.width = width_;
    out.height = height_;
    out.pixels = pixels_;
    for (std::size_t i = 0; i < pixels_.size(); ++i)
        if (transparent_[i])
            out.pixels[i] = background;
    return out;
}

// ---- Graphics

Graphics::Graphics(wsys::Canvas &canvas, int height) : canvas_(canvas), height_(height) {}

void Graphics::Push() { stack_.push_back(state_); }

// An unmatched Pop leaves the state as it is. The stack holds only the drawing state; clips are
// pushed and popped on the canvas separately.
void Graphics::Pop() {
    if (stack_.empty())
        return;
    state_ = std::move(stack_.back());
    stack_.pop_back();
}

// The layer's canvas takes the state for one operation and is set back after it (the canvas of a
// paint is shared by every window painted).
void Graphics::Apply() {
    canvas_.SetDrawFunction(state_.function == DrawFunction::kInvert ? wsys::DrawFunction::kInvert
                                                                      : wsys::DrawFunction::kCopy);
    // Only the style reaches the layer, not the step lengths: {1, 1} is dotted, while {1, 3} is
    // dashed because one step is longer than a pixel.
    wsys::PenStyle style = wsys::PenStyle::kSolid;
    // A pattern repeats: [n] is n on and n off. Steps of one pixel are dots, longer ones dashes.
    if (!state_.dash.empty())
        style = std::all_of(state_.dash.begin(), state_.dash.end(), [](int n) { return n <= 1; })
                    ? wsys::PenStyle::kDotted
                    : wsys::PenStyle::kDashed;
    canvas_.SetPen(state_.colour, state_.lineWidth, style);
}

void Graphics::Restore() { canvas_.ResetPen(); }

void Graphics::PushClip(const Rect &r) { canvas_.PushClip(Layer(r)); }
void Graphics::PopClip() { canvas_.PopClip(); }

void Graphics::FillRect(const Rect &r) {
    Apply();
    canvas_.FillRect(Layer(r), state_.colour);
    Restore();
}

void Graphics::StrokeRect(const Rect &r) {
    if (r.Empty())
        return;
    Apply();
    canvas_.FrameRect(Layer(r));
    Restore();
}

void Graphics::Line(Point from, Point to) {
    Apply();
    canvas_.Line(Layer(from), Layer(to));
    Restore();
}

void Graphics::Polyline(const std::vector<Point> &points) {
    std::vector<wsys::Point> layer;
    for (Point p : points)
        layer.push_back(Layer(p));
    Apply();
    canvas_.Polyline(layer);
    Restore();
}

// Takes its colours from the arguments and leaves the state's colour and pen aside. The shadow
// edges are filled last, so they own the top right and bottom left corner pixels.
void Graphics::RaisedFill(const Rect &r, wsys::Colour face, wsys::Colour light, wsys::Colour shadow) {
    if (r.Empty())
        return;
    wsys::Rect l = Layer(r);
    canvas_.FillRect(l, face);
    canvas_.FillRect({l.left, l.top, l.right, l.top + 1}, light);
    canvas_.FillRect({l.left, l.top, l.left + 1, l.bottom}, light);
    canvas_.FillRect({l.left, l.bottom - 1, l.right, l.bottom}, shadow);
    canvas_.FillRect({l.right - 1, l.top, l.right, l.bottom}, shadow);
}

// Draws at the image's own size, never scaled. With an area from 10 to 30 in layer rows, an image
// 24 high starts at row 6, and the clip cuts off its top four rows.
void Graphics::DrawImage(const Image &image, const Rect &r) {
    wsys::Rect area = Layer(r);
    // The image's lower left at the rectangle's lower left.
    wsys::Point at{area.left, area.bottom - image.Height()};
    // The canvas's clip is compared in coordinates that include its origin, so both rectangles are
    // shifted by it first. An image wholly outside returns early and is spared the colour search
    // and the pixel copy.
    wsys::Rect placed = wsys::RectXYWH(at.x + canvas_.Origin().x, at.y + canvas_.Origin().y, image.Width(), image.Height());
    if (image.Width() <= 0 || image.Height() <= 0 ||
        placed.Intersect(area.Offset(canvas_.Origin().x, canvas_.Origin().y)).Intersect(canvas_.Clip()).Empty())
        return;
    canvas_.PushClip(area);
    // One image for the canvas, its transparent pixels in a colour that none of its own has.
    wsys::Colour key = image.UnusedColour();
    canvas_.DrawImageTransparent(at, image.ToLayer(key), key);
    canvas_.PopClip();
}

// Text uses the canvas's font and text colour rather than the pen, so it saves and sets back these
// two itself instead of calling Apply.
void Graphics::DrawText(std::string_view text, const Rect &r, int flags) {
    wsys::Font font = state_.font.Handle() ? state_.font.Handle() : wsys::StockLabelFont();
    wsys::Font old = canvas_.GetFont();
    wsys::Colour oldColour = canvas_.TextColour();
    canvas_.SetFont(font);
    canvas_.SetTextColour(state_.colour);
    wsys::Rect area = Layer(r);
    canvas_.PushClip(area);
    // The flags are compared as whole values, not as bits; a value that is neither of the two
    // named here gives plain left-aligned text, centred vertically.
    int align = flags == kTextCentred ? wsys::kTextCentre | wsys::kTextVCentre : wsys::kTextLeft | wsys::kTextVCentre;
    if (flags == kTextLeftMiddleEllipsis)
        align |= wsys::kTextEllipsis;
    canvas_.Text(area, text, align);
    canvas_.PopClip();
    canvas_.SetFont(old);
    canvas_.SetTextColour(oldColour);
}

// Names are matched with their case, so "good" is unknown. An unknown name leaves the cursor
// unchanged and answers false.
bool SetCursorByName(std::string_view name) {
    if (name == "arrow")
        wsys::SetCursor(wsys::Cursor::kArrow);
    else if (name == "wait")
        wsys::SetCursor(wsys::Cursor::kWait);
    else if (name == "text")
        wsys::SetCursor(wsys::Cursor::kTextBeam);
    else if (name == "Good")
        wsys::SetCursor(wsys::Cursor::kHand);
    else if (name == "Bad")
        wsys::SetCursor(wsys::Cursor::kNotAllowed);
    else
        return false;
    return true;
}

} // namespace kitui

// Faces of installed fonts, measured with FreeType: the one place that says how wide a text is when it
// is drawn with a real font. The X11 backend places every glyph where this says, and the headless
// backend measures with it when a test asks for the machine's fonts, so a text that fits headless
// fits on screen to the pixel.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct _FcPattern; // fontconfig's pattern

namespace wsys {

// What a font asks of fontconfig: a family (or a generic name; several, the first installed one
// wins, separated by commas), a style and a size in device pixels.
struct FaceRequest {
    std::string family;
    bool bold = false, italic = false;
    double pixels = 11;
};

// The interface face: the family that the layer's label font and the interface face names ("MS Sans
// Serif", "sans-serif") stand for, at 11 pixels. $QP44_UI_FONT names other families (separated by
// commas, the first installed one wins); by default a narrow face whose text fits the controls at
// the sizes the windows are laid out for (a 30-pixel button holds "Step", a 40-pixel column "FUNC"),
// then a condensed one where that is not installed.
inline constexpr const char *kDefaultInterfaceFamily = "Liberation Sans Narrow,DejaVu Sans Condensed";
std::string InterfaceFontFamily();
// The families of a comma list, blanks at their ends dropped, in order.
std::vector<std::string> SplitFamilies(const std::string &families);

// A face name as programs give it (a family, a generic name or an alias, with ":bold" and ":italic"
// after it) and a height (negative the character height, positive the cell height; either is taken
// as the pixel size) to what fontconfig is asked for, at `scale` device pixels a logical pixel; the
// interface face names become `interfaceFamily`.
FaceRequest ResolveFace(std::string_view face, int height, bool bold, int scale, const std::string &interfaceFamily);

class GlyphFace;
struct FontMetrics;
// The family a fontconfig match holds: the first one asked for (of a comma list) that the face
// carries among its families, else its first.
std::string MatchedFamily(const _FcPattern *match, const std::string &asked);
// A new fontconfig pattern asking for a request: its families in order, the pixel size, and bold or
// italic where asked (without them weight and slant are left to the font's configuration). The
// caller matches it and destroys it.
_FcPattern *FacePattern(const FaceRequest &request);
// The face name a font reports: the name asked for when it is an alias or a generic name, else the
// family the match found.
std::string ReportedFace(std::string_view asked, const std::string &matched);
// The layer's metrics of a face opened at `scale` device pixels a logical pixel, in logical pixels.
FontMetrics FaceMetrics(GlyphFace &face, int scale);

class GlyphFace {
  public:
    ~GlyphFace();
    GlyphFace(const GlyphFace &) = delete;
    GlyphFace &operator=(const GlyphFace &) = delete;

    // Matches the request through fontconfig and opens the face found; none when nothing matches.
    static std::unique_ptr<GlyphFace> Open(const FaceRequest &request);
    // Opens a face file (as a match named it) at a pixel size.
    static std::unique_ptr<GlyphFace> OpenFile(const std::string &file, int index, double pixels);

    // The family that the match found (a face opened from a file: the file's family name).
    const std::string &Family() const { return family_; }
    // Device pixels: above the baseline, below it, and the line gap of the face.
    int Ascent() const { return ascent_; }
    int Descent() const { return descent_; }
    int LineGap() const { return lineGap_; }

    // A glyph's advance in 1/64 device pixel (the face's unhinted advance).
    std::int64_t Advance(char32_t glyph);
    // The pen position of each glyph in device pixels, and the text's width (the position after the
    // last glyph): positions are the running sum of advances, rounded, so a text measures the same
    // whether it is drawn whole or measured in pieces up to rounding of its start.
    int Width(std::u32string_view glyphs);
    template <typename Each> int Place(std::u32string_view glyphs, Each each) {
        std::int64_t pen = 0;
        for (char32_t g : glyphs) {
            each(g, static_cast<int>((pen + 32) >> 6));
            pen += Advance(g);
        }
        return static_cast<int>((pen + 32) >> 6);
    }

  private:
    GlyphFace() = default;
    struct Library;
    std::unique_ptr<Library> library_;
    std::string family_;
    int ascent_ = 0, descent_ = 0, lineGap_ = 0;
    std::map<char32_t, std::int64_t> advances_;
};

} // namespace wsys

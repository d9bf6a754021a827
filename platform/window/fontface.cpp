// Faces of installed fonts through fontconfig and FreeType.
#include "platform/window/fontface.h"
#include "platform/window/window.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <vector>
#include <cstdlib>

namespace wsys {

// Turns a face name and a height into an opened font and measures text with it. ResolveFace makes
// the request, FacePattern puts it in fontconfig's terms, and GlyphFace::Open has it matched and
// passes the file to OpenFile, which sets the size and takes the vertical metrics. Widths come
// from Advance, which remembers each advance in 1/64 pixel. A GlyphFace works in device pixels,
// and FaceMetrics divides by the scale to give logical ones. An empty environment variable counts
// as unset.
std::string InterfaceFontFamily() {
    const char *chosen = std::getenv("QP44_UI_FONT");
    return chosen && *chosen ? std::string(chosen) : std::string(kDefaultInterfaceFamily);
}

FaceRequest ResolveFace(std::string_view face, int height, bool bold, int scale, const std::string &interfaceFamily) {
    FaceRequest r;
    r.bold = bold;
    // Style words after the family, as the kit writes them ("sans-serif:bold").
    while (true) {
        // Style words come off from the right: "serif:bold:italic" loses italic, then bold, and
        // leaves "serif". An unknown word ends the loop and stays part of the family name.
        std::size_t colon = face.rfind(':');
        if (colon == std::string_view::npos)
            break;
        std::string_view style = face.substr(colon + 1);
        if (style == "bold")
            r.bold = true;
        else if (style == "italic")
            r.italic = true;
        else
            break;
        face = face.substr(0, colon);
    }
    // The interface face names stand for the interface family; the fixed one for the generic one.
    if (face == "MS Sans Serif" || face == "sans-serif" || face.empty())
        r.family = interfaceFamily;
    else if (face == "Courier New")
        r.family = "monospace";
    else
        r.family = std::string(face);
    // The sign is dropped, so -13 and 13 both ask for 13 pixels, or 26 at scale 2. A height of 0
    // means 11, and a scale below 1 counts as 1.
    r.pixels = static_cast<double>(std::abs(height ? height : 11)) * std::max(1, scale);
    return r;
}

// The style words are cut off before the comparison, so "monospace:bold" reports "monospace". With
// no matched family, the name asked for is reported.
std::string ReportedFace(std::string_view asked, const std::string &matched) {
    static constexpr std::string_view kNames[] = {"MS Sans Serif", "Courier New", "sans-serif", "monospace",
                                                  "serif"};
    std::string_view family = asked.substr(0, asked.find(':'));
    for (std::string_view n : kNames)
        if (family == n)
            return std::string(family);
    return matched.empty() ? std::string(family) : matched;
}

FontMetrics FaceMetrics(GlyphFace &face, int scale) {
    static constexpr std::u32string_view kLetters = U"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    const int s = std::max(1, scale);
    FontMetrics m;
    // Rounds up, so that no part of a glyph falls outside: 25 device pixels at scale 2 become 13.
    m.ascent = (face.Ascent() + s - 1) / s;
    // The sum is rounded once. An ascent of 25 and a descent of 7 at scale 2 give 16, where
    // rounding each by itself would give 13 + 4 = 17.
    m.height = (face.Ascent() + face.Descent() + s - 1) / s;
    m.externalLeading = face.LineGap() / s;
    // The mean over the 52 letters, rounded only at the end: 312 device pixels at scale 1 give 6.
    m.averageCharWidth = static_cast<int>(std::lround(face.Width(kLetters) / 52.0 / s));
    return m;
}

// Blanks inside a name stay, and pieces that are empty or blank are dropped: "A, ,B C" gives "A"
// and "B C".
std::vector<std::string> SplitFamilies(const std::string &families) {
    std::vector<std::string> list;
    std::size_t start = 0;
    while (start <= families.size()) {
        std::size_t comma = families.find(',', start);
        std::string one = families.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        while (!one.empty() && one.front() == ' ')
            one.erase(0, 1);
        while (!one.empty() && one.back() == ' ')
            one.pop_back();
        if (!one.empty())
            list.push_back(std::move(one));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return list;
}

namespace {

template <typename Each> void EachFamily(const std::string &families, Each each) {
    for (const std::string &one : SplitFamilies(families))
        each(one);
}

} // namespace

FcPattern *FacePattern(const FaceRequest &request) {
    FcPattern *pattern = FcPatternCreate();
    // Fontconfig prefers families in the order they were added, so the list's order is the order
    // of choice. It copies the strings, so the temporary list may go.
    EachFamily(request.family, [&](const std::string &one) {
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8 *>(one.c_str()));
    });
    FcPatternAddDouble(pattern, FC_PIXEL_SIZE, request.pixels);
    if (request.bold)
        FcPatternAddInteger(pattern, FC_WEIGHT, FC_WEIGHT_BOLD);
    if (request.italic)
        FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ITALIC);
    return pattern;
}

std::string MatchedFamily(const FcPattern *match, const std::string &asked) {
    std::vector<std::string> has;
    FcChar8 *got = nullptr;
    // Collects the family names of the match, which may be several. The strings belong to the
    // pattern and are copied out.
    for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &got) == FcResultMatch; ++i)
        has.emplace_back(reinterpret_cast<const char *>(got));
    std::string found;
    // Asked for "A,B", a face carrying B and C gives "B"; one carrying only C and D gives "C". The
    // comparison is exact, upper and lower case included.
    EachFamily(asked, [&](const std::string &one) {
        if (found.empty() && std::find(has.begin(), has.end(), one) != has.end())
            found = one;
    });
    return !found.empty() ? found : has.empty() ? std::string() : has.front();
}

// The face has to be released before its library, since closing the library destroys the faces
// opened from it. The null tests cover an opening that stopped halfway.
struct GlyphFace::Library {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    ~Library() {
        if (face)
            FT_Done_Face(face);
        if (library)
            FT_Done_FreeType(library);
    }
};

// Defined here because the unique_ptr needs the complete Library to delete it, and the header only
// declares that type.
GlyphFace::~GlyphFace() = default;

std::unique_ptr<GlyphFace> GlyphFace::Open(const FaceRequest &request) {
    FcPattern *pattern = FacePattern(request);
    // Fontconfig needs both substitutions, the configured rules and then the defaults, before a
    // pattern is matched.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern *match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match)
        return nullptr;
    FcChar8 *file = nullptr;
    int index = 0;
    std::unique_ptr<GlyphFace> face;
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
        FcPatternGetInteger(match, FC_INDEX, 0, &index);
        // The file name points into the match, so the face is opened before the match is
        // destroyed.
        face = OpenFile(reinterpret_cast<const char *>(file), index, request.pixels);
        // Replaces the family that OpenFile read from the file, so that the name asked for is
        // reported where the face carries it.
        if (face)
            face->family_ = MatchedFamily(match, request.family);
    }
    FcPatternDestroy(match);
    return face;
}

std::unique_ptr<GlyphFace> GlyphFace::OpenFile(const std::string &file, int index, double pixels) {
    std::unique_ptr<GlyphFace> g(new GlyphFace);
    // The new object owns the library from the start, so the early returns below release whatever
    // has been opened.
    g->library_ = std::make_unique<Library>();
    if (FT_Init_FreeType(&g->library_->library) != 0 ||
        FT_New_Face(g->library_->library, file.c_str(), index, &g->library_->face) != 0)
        return nullptr;
    FT_Face f = g->library_->face;
    // FreeType's sizes are in 1/64 pixel: 11 pixels are 704.
    const auto size = static_cast<FT_F26Dot6>(std::lround(pixels * 64));
    if (FT_IS_SCALABLE(f)) {
        // At 72 dots an inch a point is a pixel, so the size is taken as pixels. A width of 0
        // means the same as the height.
        if (FT_Set_Char_Size(f, 0, size, 72, 72) != 0)
            return nullptr;
    } else if (f->num_fixed_sizes > 0) {
        // A bitmap face: the strike nearest the size.
        int best = 0;
        // The strikes' y_ppem is in 1/64 pixel too, so it compares directly with the size. On a
        // tie the earlier strike stays.
        for (int i = 1; i < f->num_fixed_sizes; ++i)
            if (std::abs(f->available_sizes[i].y_ppem - size) < std::abs(f->available_sizes[best].y_ppem - size))
                best = i;
        if (FT_Select_Size(f, best) != 0)
            return nullptr;
    }
    if (f->family_name)
        g->family_ = f->family_name;
    const FT_Size_Metrics &m = f->size->metrics;
    // Rounds 1/64 pixels up to whole ones: 595 becomes (595 + 63) >> 6 = 10. The descender is
    // negative below the baseline, hence its changed sign.
    g->ascent_ = static_cast<int>((m.ascender + 63) >> 6);
    g->descent_ = static_cast<int>((-m.descender + 63) >> 6);
    // The ascent and descent, each rounded up, can together exceed the line height; the gap is
    // then 0.
    g->lineGap_ = std::max(0, static_cast<int>((m.height + 63) >> 6) - g->ascent_ - g->descent_);
    return g;
}

std::int64_t GlyphFace::Advance(char32_t glyph) {
    if (auto it = advances_.find(glyph); it != advances_.end())
        return it->second;
    FT_Face f = library_->face;
    std::int64_t advance = 0;
    // A character the face lacks gets index 0, the face's missing-glyph shape, and is measured by
    // that.
    FT_UInt index = FT_Get_Char_Index(f, glyph);
    // The first load asks for an unhinted outline; a glyph that exists only as a bitmap fails it
    // and is loaded the default way. For an outline, 6.5 pixels in 16.16 are 425984, and (425984 +
    // 512) >> 10 is 416, which is 6.5 in 1/64 pixel.
    if (FT_Load_Glyph(f, index, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) == 0 ||
        FT_Load_Glyph(f, index, FT_LOAD_DEFAULT) == 0)
        // The linear advance (16.16) is the face's own, not rounded to the pixel grid.
        advance = FT_IS_SCALABLE(f) ? (f->glyph->linearHoriAdvance + 512) >> 10 : f->glyph->advance.x;
    // A glyph that could not be loaded is remembered too, with an advance of 0, so it is not tried
    // again.
    advances_.emplace(glyph, advance);
    return advance;
}

// Uses the same sum and rounding as Place gives when drawing, so measured and drawn widths cannot
// differ.
int GlyphFace::Width(std::u32string_view glyphs) {
    return Place(glyphs, [](char32_t, int) {});
}

} // namespace wsys

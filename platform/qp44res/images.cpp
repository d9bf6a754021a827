// The images of the resource library, as small text pictures: one character a pixel.
#include "platform/qp44res/qp44res.h"

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// Red goes in the low byte, as the pixels of Qp44ResImage are laid out: (220, 30, 30) gives
// 0x1E1EDC. Each part must be 0 to 255, or it would spill into its neighbour.
constexpr std::uint32_t Rgb(int r, int g, int b) { return static_cast<std::uint32_t>(r | g << 8 | b << 16); }

// A letter without a case comes out white, and so does '.'. A new letter in a picture needs its
// own case here, since Build counts every character but '.' as part of the shape.
std::uint32_t ColourOf(char c) {
    switch (c) {
    case 'R':
        return Rgb(220, 30, 30);
    case 'r':
        return Rgb(140, 10, 10);
    case 'Y':
        return Rgb(250, 210, 0);
    case 'y':
        return Rgb(170, 130, 0);
    case 'G':
        return Rgb(40, 170, 60);
    case 'B':
        return Rgb(40, 90, 220);
    case 'b':
        return Rgb(20, 40, 130);
    case 'K':
        return Rgb(0, 0, 0);
    case 'W':
        return Rgb(255, 255, 255);
    case 'S':
        return Rgb(180, 180, 180);
    default:
        return Rgb(255, 255, 255);
    }
}

// The window icon named after the program.
constexpr const char *kProgramIcon[] = {
    "................", ".bbbbbbbbbbbbbb.", ".bBBBBBBBBBBBBb.", ".bBWWWWWWWWWWBb.",
    ".bBWKKKWWWWWWBb.", ".bBWWWWWWWWWWBb.", ".bBWKKKKKWWWWBb.", ".bBWWWWWWWWWWBb.",
    ".bBWKKWWWWWWWBb.", ".bBWWWWWRRWWWBb.", ".bBWWWWRRRRWWBb.", ".bBWWWWWRRWWWBb.",
    ".bBWWWWWWWWWWBb.", ".bBBBBBBBBBBBBb.", ".bbbbbbbbbbbbbb.", "................",
};

// The icon of the button that runs a program.
constexpr const char *kExecIcon[] = {
    "................", "..GG............", "..GGGG..........", "..GGGGGG........",
    "..GGGGGGGG......", "..GGGGGGGGGG....", "..GGGGGGGGGGGG..", "..GGGGGGGGGGGGG.",
    "..GGGGGGGGGGGGG.", "..GGGGGGGGGGGG..", "..GGGGGGGGGG....", "..GGGGGGGG......",
    "..GGGGGG........", "..GGGG..........", "..GG............", "................",
};

// The source view's markers, 14 x 14, each fitting the 16-pixel halves of the marker column.
constexpr const char *kBreakpoint[] = {
    "..............", ".....rrrr.....", "...rrRRRRrr...", "..rRRRRRRRRr..", "..rRRRRRRRRr..",
    ".rRRRRRRRRRRr.", ".rRRRRRRRRRRr.", ".rRRRRRRRRRRr.", ".rRRRRRRRRRRr.", "..rRRRRRRRRr..",
    "..rRRRRRRRRr..", "...rrRRRRrr...", ".....rrrr.....", "..............",
};
constexpr const char *kWatchpoint[] = {
    "..............", "......bb......", ".....bBBb.....", "....bBBBBb....", "...bBBBBBBb...",
    "..bBBBBBBBBb..", ".bBBBBBBBBBBb.", ".bBBBBBBBBBBb.", "..bBBBBBBBBb..", "...bBBBBBBb...",
    "....bBBBBb....", ".....bBBb.....", "......bb......", "..............",
};
constexpr const char *kLocation[] = {
    "..............", "......y.......", "......yy......", "......yYy.....", "yyyyyyyYYy....",
    "yYYYYYYYYYy...", "yYYYYYYYYYYy..", "yYYYYYYYYYYy..", "yYYYYYYYYYy...", "yyyyyyyYYy....",
    "......yYy.....", "......yy......", "......y.......", "..............",
};
constexpr const char *kSelection[] = {
    "..............", "..............", "..GG..........", "..GGGG........", "..GGGGGG......",
    "..GGGGGGGG....", "..GGGGGGGGGG..", "..GGGGGGGGGG..", "..GGGGGGGG....", "..GGGGGG......",
    "..GGGG........", "..GG..........", "..............", "..............",
};

// Only kSilhouette drops the picture's colours: 'R' becomes 0 and '.' becomes 0xFFFFFF. In all
// three forms '.' ends up white.
enum class Form { kIcon, kBitmap, kSilhouette };

// The picture is borrowed from the constant arrays above. No width is stored: Build measures the
// first row, so all rows of a picture must have the same length.
struct Entry {
    const char *const *picture;
    int rows;
    Form form;
};

// The row count is deduced from the array's type, so it follows the picture when rows are added or
// removed: 14 for a marker, 16 for an icon.
template <std::size_t N> Entry Make(const char *const (&picture)[N], Form form) {
    return {picture, static_cast<int>(N), form};
}

// Each marker picture is entered twice, as bitmap and as silhouette, which keeps the two alike in
// size and shape, as the two drawing steps need.
const std::map<std::string, Entry> &Table() {
    static const std::map<std::string, Entry> table{
        {"qp44run", Make(kProgramIcon, Form::kIcon)},
        {"ICOEXEC", Make(kExecIcon, Form::kIcon)},
        {"bmBreakpoint", Make(kBreakpoint, Form::kBitmap)},
        {"bmBreakSil", Make(kBreakpoint, Form::kSilhouette)},
        {"bmWatchpoint", Make(kWatchpoint, Form::kBitmap)},
        {"bmWatchSil", Make(kWatchpoint, Form::kSilhouette)},
        {"bmLocation", Make(kLocation, Form::kBitmap)},
        {"bmLocSil", Make(kLocation, Form::kSilhouette)},
        {"bmSelection", Make(kSelection, Form::kBitmap)},
        {"bmSelectSil", Make(kSelection, Form::kSilhouette)},
    };
    return table;
}

// image.pixels is to point into the vector of the same object, so it can be set only once the
// object has its final place.
struct Built {
    std::vector<std::uint32_t> pixels;
    Qp44ResImage image;
};

Built Build(const Entry &e) {
    Built b;
    int width = static_cast<int>(std::strlen(e.picture[0]));
    for (int y = 0; y < e.rows; ++y)
        for (int x = 0; x < width; ++x) {
            char c = e.picture[y][x];
            bool shape = c != '.';
            std::uint32_t pixel = ColourOf(c);
            if (e.form == Form::kSilhouette)
                pixel = shape ? Rgb(0, 0, 0) : Rgb(255, 255, 255);
            else if (e.form == Form::kBitmap)
                pixel = shape ? pixel : Rgb(255, 255, 255);
            b.pixels.push_back(pixel);
        }
    // The pointer stays null here; the lookup fills it in after the result has been moved into its
    // cache.
    b.image = {width, e.rows, nullptr};
    return b;
}

} // namespace

// An image is built on the first request and answered from the cache afterwards, so a name keeps
// giving the same address. The library owns the pixels, and the pointer is good only while the
// library stays loaded.
extern "C" __attribute__((visibility("default"))) const Qp44ResImage *qp44res_image(const char *name) {
    if (!name)
        return nullptr;
    // A map does not move its entries when others are added, so addresses given out earlier stay
    // valid.
    static std::map<std::string, Built> built;
    auto it = built.find(name);
    if (it == built.end()) {
        auto entry = Table().find(name);
        if (entry == Table().end())
            return nullptr;
        it = built.emplace(name, Build(entry->second)).first;
        it->second.image.pixels = it->second.pixels.data();
    }
    return &it->second.image;
}

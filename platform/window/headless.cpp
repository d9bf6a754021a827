// The headless backend.
#include "platform/window/headless.h"

#include <algorithm>
#include <cstdio>

namespace wsys {

// ---- Text

namespace {

// Hands each glyph of the UTF-8 text to take, in order; a byte that starts no valid sequence is the
// Latin-1 character of the byte.
template <class Take> void EachGlyph(std::string_view text, Take take) {
    // Read as unsigned, because plain char may be signed and the shifts below would then give
    // negative values for bytes from 0x80 up.
    const auto *p = reinterpret_cast<const unsigned char *>(text.data());
    std::size_t n = text.size();
    for (std::size_t i = 0; i < n;) {
        unsigned char c = p[i];
        // The lead byte's top bits give the length: 0xC3 >> 5 is 6, so two bytes. A continuation
        // byte such as 0xA9, or one from 0xF8 up, matches nothing and gets 0.
        int length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        // Keeps the lead byte's own value bits; the loop adds six from each further byte. For C3
        // A9 that is 3, then 3 << 6 | 0x29 = 0xE9.
        char32_t cp = length == 2 ? c & 0x1F : length == 3 ? c & 0x0F : c & 0x07;
        // A sequence cut off by the end of the text is not valid, and the test also keeps the loop
        // from reading past the end.
        bool valid = length > 1 && i + length <= n;
        for (int k = 1; valid && k < length; ++k) {
            if ((p[i + k] & 0xC0) != 0x80)
                valid = false;
            else
                cp = cp << 6 | (p[i + k] & 0x3F);
        }
        // Overlong forms, surrogates and values past the last code point are not valid sequences.
        static constexpr char32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
        // The table gives the smallest value for each length. C0 80 decodes to 0, below 0x80, so
        // it is refused and its two bytes become two characters.
        if (valid && (cp < kMinimum[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)))
            valid = false;
        if (length == 1) {
            take(static_cast<char32_t>(c));
            ++i;
        } else if (valid) {
            take(cp);
            i += length;
        } else {
            // Only one byte is consumed, so the bytes after it are examined afresh and may start a
            // valid sequence themselves.
            take(static_cast<char32_t>(c));
            ++i;
        }
    }
}

} // namespace

// Gives the form that GlyphFace::Width takes, where one element is one glyph.
std::u32string DecodeGlyphs(std::string_view text) {
    std::u32string glyphs;
    EachGlyph(text, [&](char32_t glyph) { glyphs += glyph; });
    return glyphs;
}

// Counted without decoding into a string: every list item and label is measured through it.
int CountGlyphs(std::string_view text) {
    // ASCII text, the usual, has one glyph a byte.
    if (std::none_of(text.begin(), text.end(),
                     [](char c) { return (static_cast<unsigned char>(c) & 0x80) != 0; }))
        return static_cast<int>(text.size());
    // Goes through the same decoder as DecodeGlyphs, so the count equals the length of its result,
    // broken sequences included.
    int count = 0;
    EachGlyph(text, [&](char32_t) { ++count; });
    return count;
}

// ---- The recording canvas

namespace {

std::string Hex(Colour c) {
    // Room for the mark, six digits and the closing zero, eight in all.
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "#%02x%02x%02x", Red(c), Green(c), Blue(c));
    return buffer;
}

// Writes the corner and the size, not the opposite corner: {3, 2, 13, 12} reads "3,2,10x10".
std::string RectText(const Rect &r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.Width()) + "x" +
           std::to_string(r.Height());
}

// Turns drawing calls into lines of text instead of pixels. Lines are added to the newest part,
// and each window begun opens a new one, so EndPaint can tell afterwards which window drew what.
class RecordingCanvas : public Canvas {
  public:
    // What each window drew, in paint order; the first part holds what was drawn before any window.
    struct Part {
        Handle window = 0;
        // False for a window not drawn whole in this paint; EndPaint then prefers the lines the
        // surface already has for it.
        bool whole = true;
        std::vector<std::string> ops;
    };
    // One part exists from the start, so ops() has a part to add to even before a window begins.
    std::vector<Part> parts{Part{kNoWindow, true, {}}};
    // A handle value with all bits set, kept apart from 0, which stands for no window elsewhere.
    static constexpr Handle kNoWindow = ~Handle{0};

    RecordingCanvas(HeadlessBackend &backend, bool fresh) : backend_(backend) { fresh_ = fresh; }
    std::vector<std::string> &ops() { return parts.back().ops; }
    // Joins the parts in order and moves the strings out, so the canvas has no usable lines
    // afterwards.
    std::vector<std::string> AllOps() {
        std::vector<std::string> all;
        for (Part &p : parts)
            all.insert(all.end(), std::make_move_iterator(p.ops.begin()), std::make_move_iterator(p.ops.end()));
        return all;
    }

  protected:
    void DoBeginWindow(Handle window, bool whole) override { parts.push_back({window, whole, {}}); }
    void DoMeasuredText(const Rect &r, std::string_view text, int width, int align) override {
        // A text measured before any window has begun has no window to be reported against, so it
        // is passed over.
        if (parts.back().window != kNoWindow)
            backend_.MeasuredText(parts.back().window, r, text, width, align);
    }
    void DoFill(const Rect &r, Colour c) override { ops().push_back("fill " + RectText(r) + " " + Hex(c)); }
    void DoLine(Point a, Point b, Colour c) override {
        ops().push_back("line " + std::to_string(a.x) + "," + std::to_string(a.y) + " " + std::to_string(b.x) +
                      "," + std::to_string(b.y) + " " + Hex(c));
    }
    // The line gives position, colour, text and clip but not the font, so a change of font alone
    // leaves it the same.
    void DoText(const Rect &clip, Point at, std::string_view text, Font, Colour c) override {
        ops().push_back("text " + std::to_string(at.x) + "," + std::to_string(at.y) + " " + Hex(c) + " '" +
                      std::string(text) + "' clip " + RectText(clip));
    }
    void DoImage(Point at, const Image &image, RasterOp op) override {
        // Indexed by the value of the RasterOp, so the names must stay in the order of that
        // enumeration.
        static constexpr const char *kOps[] = {"copy", "and", "merge-paint"};
        ops().push_back("image " + std::to_string(at.x) + "," + std::to_string(at.y) + " " + image.name + " " +
                      kOps[static_cast<int>(op)]);
    }
    void DoPenLine(Point a, Point b, Colour c, int width, PenStyle style) override {
        ops().push_back("line " + PointText(a) + " " + PointText(b) + " " + Hex(c) + PenText(width, style));
    }
    void DoPolyline(const std::vector<Point> &points, Colour c, int width, PenStyle style) override {
        std::string line = "polyline";
        for (Point p : points)
            line += " " + PointText(p);
        ops().push_back(line + " " + Hex(c) + PenText(width, style));
    }
    void DoDrawFunction(DrawFunction f) override {
        ops().push_back(f == DrawFunction::kInvert ? "function invert" : "function copy");
    }
    // The four styles share one line format: the place, the image's name and the transparent
    // colour.
    void DoStyledImage(const Rect &dest, const Image &image, ImageStyle style, Colour transparent,
                       Colour blend) override {
        static constexpr const char *kStyles[] = {"image-transparent", "image-grey", "image-blend",
                                                  "image-scaled"};
        // Only a scaled image has a size of its own to record; the others are placed by their
        // corner.
        std::string where = style == ImageStyle::kScaled ? RectText(dest) : PointText({dest.left, dest.top});
        std::string line = std::string(kStyles[static_cast<int>(style)]) + " " + where + " " + image.name +
                           " " + Hex(transparent);
        // The blend colour is written for the one style that uses it, so it cannot make other
        // lines differ.
        if (style == ImageStyle::kBlend)
            line += " " + Hex(blend);
        ops().push_back(line);
    }

  private:
    HeadlessBackend &backend_;
    static std::string PointText(Point p) { return std::to_string(p.x) + "," + std::to_string(p.y); }
    static std::string PenText(int width, PenStyle style) {
        static constexpr const char *kStyles[] = {"solid", "dotted", "dashed"};
        // Widths below 1 are written as 1, so a pen of 0 and one of 1 give the same line.
        return std::string(" ") + kStyles[static_cast<int>(style)] + " " + std::to_string(std::max(1, width));
    }
};

bool IsFixedPitch(std::string_view face) {
    return face == "monospace" || face == "Courier New" || face == "DejaVu Sans Mono";
}

} // namespace

// ---- Backend

HeadlessBackend::HeadlessBackend() = default;

// Null for an unknown id. The pointer leads into the backend's own surface, so it must not be kept
// beyond DestroySurface.
const HeadlessBackend::Surface *HeadlessBackend::GetSurface(SurfaceId id) const {
    auto it = surfaces_.find(id);
    return it == surfaces_.end() ? nullptr : &it->second;
}

void HeadlessBackend::Feed(InputEvent event) {
    // NextEvent takes the same lock, so the queue, the clock and the ready signal change together.
    std::lock_guard lock(eventsMutex_);
    // An event without a time gets one 1000 after the last; one with a later time moves the clock.
    // After 5000 an untimed event gets 6000; after one at 9000 the next gets 10000.
    if (event.time == 0)
        event.time = clock_ += 1000;
    else if (event.time > clock_)
        clock_ = event.time;
    events_.push_back(std::move(event));
    ready_.Set();
}

void HeadlessBackend::Focus(SurfaceId surface) {
    // An event is made only when focus events are switched on and the focus really changes;
    // focusing the same surface again queues nothing.
    if (tellFocus_ && surface != focused_) {
        InputEvent e;
        e.type = InputEvent::kFocusIn;
        e.surface = surface;
        Feed(e);
    }
    focused_ = surface;
}

// Answers false when the queue is empty. The caller's event may have been overwritten even then,
// by a stale focus event that was dropped.
bool HeadlessBackend::NextEvent(InputEvent &event) {
    std::lock_guard lock(eventsMutex_);
    for (;;) {
        if (events_.empty()) {
            // The signal is lowered whenever the queue runs empty, here and below; left raised, it
            // would announce events that are not there.
            ready_.Reset();
            return false;
        }
        event = std::move(events_.front());
        events_.pop_front();
        // A focus-in for a surface the focus has left since, as X tells of the focus now.
        if (!(tellFocus_ && event.type == InputEvent::kFocusIn && event.surface != focused_))
            break;
    }
    if (events_.empty())
        ready_.Reset();
    return true;
}

// Counts the boxes and menus that Respond had to answer without a scripted answer.
int HeadlessBackend::UnexpectedModals() const {
    int n = 0;
    for (auto &m : modals_)
        n += !m.expected;
    return n;
}

// Scripted answers are used up in order, one for each box or menu, whatever its kind. Either way
// the call is recorded with the answer it got.
std::optional<ModalAnswer> HeadlessBackend::Respond(const ModalInfo &info) {
    if (!answers_.empty()) {
        ModalAnswer answer = std::move(answers_.front());
        answers_.pop_front();
        modals_.push_back({info, true, answer.id});
        return answer;
    }
    // Nothing scripted: the box is answered with its Cancel (or only) button, a menu is cancelled.
    int id = info.kind == "menu" ? 0
             : info.cancelId     ? info.cancelId
                                 : (info.buttons.empty() ? 0 : info.buttons[0]);
    modals_.push_back({info, false, id});
    return ModalAnswer{id, nullptr};
}

SurfaceId HeadlessBackend::CreateSurface(const SurfaceSpec &spec) {
    if (refuseSurfaces_)
        return 0;
    // Numbers are handed out upwards and not reused on destruction, so an old id does not come to
    // mean a new surface.
    SurfaceId id = nextSurface_++;
    Surface s;
    s.popup = spec.popup;
    s.rect = spec.rect;
    // The system's choice of place is stood in for by the origin: only the size asked for is kept,
    // and the surface counts as not placed.
    if (spec.placeBySystem)
        s.rect = RectXYWH(0, 0, spec.rect.Width(), spec.rect.Height());
    s.placed = !spec.placeBySystem;
    s.title = spec.title;
    s.owner = spec.owner;
    s.topmost = spec.topmost;
    surfaces_[id] = std::move(s);
    return id;
}

// The grab and the focus are let go as well, so neither keeps naming a surface that is gone. No
// event is queued for it.
void HeadlessBackend::DestroySurface(SurfaceId surface) {
    surfaces_.erase(surface);
    if (grabbed_ == surface)
        grabbed_ = 0;
    if (focused_ == surface)
        focused_ = 0;
}

void HeadlessBackend::SetTitle(SurfaceId surface, std::string_view title) {
    if (auto it = surfaces_.find(surface); it != surfaces_.end())
        it->second.title = title;
}

void HeadlessBackend::SetIcon(SurfaceId surface, const Image &icon) {
    if (auto it = surfaces_.find(surface); it != surfaces_.end())
        it->second.icon = icon.name;
}

void HeadlessBackend::Move(SurfaceId surface, const Rect &rect, bool place) {
    if (auto it = surfaces_.find(surface); it != surfaces_.end()) {
        it->second.rect = rect;
        // Once placed, a surface stays so; a later move without place changes the rectangle but
        // not this.
        it->second.placed = it->second.placed || place;
    }
}

void HeadlessBackend::SetMinimumSize(SurfaceId surface, Point size) {
    if (auto it = surfaces_.find(surface); it != surfaces_.end())
        it->second.minimumSize = size;
}

// An unknown surface gives an empty rectangle rather than an error.
Rect HeadlessBackend::Geometry(SurfaceId surface) {
    auto it = surfaces_.find(surface);
    return it == surfaces_.end() ? Rect{} : it->second.rect;
}

void HeadlessBackend::Show(SurfaceId surface, wsys::Show how) {
    if (auto it = surfaces_.find(surface); it != surfaces_.end()) {
        // An iconified surface still counts as visible, with iconic set besides; only hiding
        // clears it.
        it->second.visible = how != wsys::Show::kHide;
        it->second.iconic = how == wsys::Show::kIconify;
    }
    // A hidden or iconified surface cannot keep the focus. It passes to no other surface, and no
    // event is queued.
    if (focused_ == surface && (how == wsys::Show::kHide || how == wsys::Show::kIconify))
        focused_ = 0;
}

Font HeadlessBackend::MakeFont(std::string_view face, int height, bool bold, std::string &actualFace, FontMetrics &metrics) {
    // The faces the headless machine has: the DejaVu families, the generic names and the two aliases.
    static constexpr std::string_view kInstalled[] = {"DejaVu Sans",   "DejaVu Sans Mono", "DejaVu Serif",
                                                      "sans-serif",    "monospace",        "serif",
                                                      "MS Sans Serif", "Courier New"};
    if (refuseFonts_)
        return 0;
    if (installedFonts_) {
        // Scale 1 makes a device pixel a logical one, so the metrics and widths below need no
        // further division.
        std::unique_ptr<GlyphFace> g = GlyphFace::Open(ResolveFace(face, height, bold, 1, interfaceFamily_));
        if (!g)
            return 0;
        actualFace = ReportedFace(face, g->Family());
        metrics = FaceMetrics(*g, 1);
        Font f = nextFont_++;
        // The average width is stored too, but MeasureText looks in faces_ first and measures such
        // a font glyph by glyph.
        fonts_[f] = metrics.averageCharWidth;
        faces_[f] = std::move(g);
        return f;
    }
    // The name reported for a face the machine lacks; the loop puts the asked name back when it is
    // in the list exactly.
    actualFace = "DejaVu Sans";
    for (std::string_view f : kInstalled)
        if (f == face)
            actualFace = face;
    // Decided from the reported face, so a face that was not found gets the metrics of the one
    // standing in for it.
    bool fixed = IsFixedPitch(actualFace);
    // A bold face's glyphs are a pixel wider.
    metrics.averageCharWidth = (fixed ? kFixedWidth : kLabelWidth) + (bold ? 1 : 0);
    // The height asked for plays no part without installed fonts: each of the two kinds has one
    // fixed size.
    metrics.height = fixed ? kFixedHeight : kLabelHeight;
    metrics.ascent = metrics.height - 3;
    metrics.externalLeading = 0;
    Font f = nextFont_++;
    // Without an entry in faces_, this one width serves for each glyph, so a text's width is its
    // glyph count times this.
    fonts_[f] = metrics.averageCharWidth;
    return f;
}

// Called by the recording canvas while a window paints. Faults are gathered only while the layout
// is being watched.
void HeadlessBackend::MeasuredText(Handle window, const Rect &rect, std::string_view text, int width, int align) {
    if (!watchLayout_)
        return;
    LayoutFault fault;
    if (TextLayoutFault(window, rect, text, width, align, layoutSkip_, fault))
        layoutFaults_.push_back(std::move(fault));
}

int HeadlessBackend::MeasureText(Font font, std::string_view text) {
    ++textMeasures_;
    // A font made from an installed face is measured by its own advances, as a screen backend
    // using GlyphFace would place it.
    if (auto face = faces_.find(font); face != faces_.end())
        return face->second->Width(DecodeGlyphs(text));
    auto it = fonts_.find(font);
    // An unknown font is measured as the label font: five glyphs give 5 * kLabelWidth.
    int width = it == fonts_.end() ? kLabelWidth : it->second;
    return CountGlyphs(text) * width;
}

std::unique_ptr<Canvas> HeadlessBackend::BeginPaint(SurfaceId surface) {
    auto it = surfaces_.find(surface);
    if (it == surfaces_.end())
        return nullptr;
    // Fresh is true until the first EndPaint has counted a paint for this surface.
    return std::make_unique<RecordingCanvas>(*this, it->second.paints == 0);
}

// Builds the surface's new line list from this paint, reusing old lines for windows not drawn
// whole. The canvas must be one that BeginPaint made, since it is cast without a test, and its
// lines are moved out.
void HeadlessBackend::EndPaint(SurfaceId surface, Canvas &canvas) {
    auto it = surfaces_.find(surface);
    if (it == surfaces_.end())
        return;
    Surface &s = it->second;
    auto &parts = static_cast<RecordingCanvas &>(canvas).parts;
    // The windows not drawn whole keep what the last paint recorded of them; the lines are moved,
    // not copied, into the new list.
    std::map<Handle, Surface::WindowLines> before;
    // The old places are needed only if some window was not drawn whole, and they must be saved
    // before s.windows is cleared below.
    if (!std::all_of(parts.begin(), parts.end(), [](const RecordingCanvas::Part &p) { return p.whole; }))
        for (const Surface::WindowLines &lines : s.windows)
            before[lines.window] = lines;
    // The saved places are indexes into this list, so it is kept unchanged in its order until the
    // parts have been gone through.
    std::vector<std::string> old = std::move(s.displayList);
    s.displayList.clear();
    s.displayList.reserve(old.size());
    s.windows.clear();
    auto move = [&](auto first, auto last) {
        s.displayList.insert(s.displayList.end(), std::make_move_iterator(first), std::make_move_iterator(last));
    };
    for (RecordingCanvas::Part &part : parts) {
        std::size_t first = s.displayList.size();
        auto kept = before.find(part.window);
        // A window not drawn whole but without earlier lines has nothing to reuse, so what it drew
        // now is taken.
        if (part.whole || kept == before.end())
            move(part.ops.begin(), part.ops.end());
        else
            move(old.begin() + static_cast<std::ptrdiff_t>(kept->second.first),
                 old.begin() + static_cast<std::ptrdiff_t>(kept->second.first + kept->second.count));
        s.windows.push_back({part.window, first, s.displayList.size() - first});
    }
    // An overlay lies over one particular paint, so a new paint removes it.
    s.overlay.clear();
    ++s.paints;
}

// Works like BeginPaint, but the result goes to the overlay and leaves the paint count and the
// windows' lines alone.
std::unique_ptr<Canvas> HeadlessBackend::BeginOverlay(SurfaceId surface) {
    if (!surfaces_.count(surface))
        return nullptr;
    return std::make_unique<RecordingCanvas>(*this, false);
}

void HeadlessBackend::EndOverlay(SurfaceId surface, Canvas &canvas) {
    auto it = surfaces_.find(surface);
    if (it == surfaces_.end())
        return;
    std::vector<std::string> ops = static_cast<RecordingCanvas &>(canvas).AllOps();
    // Overlays add up: the lines join those of earlier ones until the next EndPaint clears them.
    // The division into windows is not kept.
    it->second.overlay.insert(it->second.overlay.end(), ops.begin(), ops.end());
}

// Arming the same due time again makes the signal follow the new clock: a timer due at 500 is
// raised when the clock goes from 400 to 500, and lowered if it is set back.
void HeadlessBackend::SetTimerClock(std::uint64_t milliseconds) {
    timerClock_ = milliseconds;
    ArmTimer(armed_);
}

// A due time of 0 disarms the timer. A time already reached raises the signal at once, without
// waiting for the clock to be set again.
void HeadlessBackend::ArmTimer(std::uint64_t due) {
    armed_ = due;
    if (due && timerClock_ >= due)
        timerReady_.Set();
    else
        timerReady_.Reset();
}

} // namespace wsys

// The canvas's composite operations and the controls the layer draws itself: the plain window, the
// group-box frame, static text, the push button and the status bar.
#include "platform/window/layer.h"

#include <algorithm>
#include <cctype>

namespace wsys {

// ---- Canvas

void Canvas::FillRect(const Rect &r, Colour c) {
    // The caller's coordinates are relative to origin_, while Clip() is in moved ones, so the
    // offset must come before the cut. DoFill thus gets a non-empty rectangle that lies inside the
    // clip.
    Rect s = r.Offset(origin_.x, origin_.y).Intersect(Clip());
    if (!s.Empty())
        DoFill(s, c);
}

void Canvas::Line(Point from, Point to, Colour c) {
    Point a{from.x + origin_.x, from.y + origin_.y}, b{to.x + origin_.x, to.y + origin_.y};
    if (DefaultPen())
        DoLine(a, b, c);
    else
        DoPenLine(a, b, c, penWidth_, penStyle_);
}

void Canvas::Line(Point from, Point to) { Line(from, to, penColour_); }

void Canvas::FrameRect(const Rect &r, Colour c) {
    if (r.Empty())
        return;
    if (!DefaultPen()) {
        // Polyline takes its colour from penColour_, so c is put there for the call and the pen's
        // own colour is restored afterwards.
        Colour pen = penColour_;
        penColour_ = c;
        // Right and bottom are exclusive, hence the - 1. The path stops one pixel below its start
        // so that the first corner is not visited again: {0, 0, 10, 5} runs (0,0), (9,0), (9,4),
        // (0,4), (0,1).
        Polyline({{r.left, r.top}, {r.right - 1, r.top}, {r.right - 1, r.bottom - 1}, {r.left, r.bottom - 1},
                  {r.left, r.top + 1}});
        penColour_ = pen;
        return;
    }
    FillRect({r.left, r.top, r.right, r.top + 1}, c);
    // In a frame one pixel high the top and bottom rows are the same, and filling that row twice
    // while inverting would undo it. The width test below does the same for the sides.
    if (r.Height() > 1)
        FillRect({r.left, r.bottom - 1, r.right, r.bottom}, c);
    // Inverting, each pixel is drawn once: the sides leave out the corners.
    int inset = function_ == DrawFunction::kInvert ? 1 : 0;
    FillRect({r.left, r.top + inset, r.left + 1, r.bottom - inset}, c);
    if (r.Width() > 1)
        FillRect({r.right - 1, r.top + inset, r.right, r.bottom - inset}, c);
}

void Canvas::FrameRect(const Rect &r) { FrameRect(r, penColour_); }

void Canvas::Polyline(const std::vector<Point> &points) {
    // Fewer than two points make no segment, so a single point draws nothing.
    if (points.size() < 2)
        return;
    std::vector<Point> moved;
    moved.reserve(points.size());
    for (Point p : points)
        moved.push_back({p.x + origin_.x, p.y + origin_.y});
    DoPolyline(moved, penColour_, penWidth_, penStyle_);
}

void Canvas::SetPen(Colour colour, int width, PenStyle style) {
    penColour_ = colour;
    // A width of 0 is kept as 0 but draws like 1: DoPolyline treats both as thin and DoPenLine
    // raises it to 1.
    penWidth_ = std::clamp(width, 0, 64);
    penStyle_ = style;
}

void Canvas::SetDrawFunction(DrawFunction function) {
    // DoDrawFunction is called only on a real change, so setting the same function again costs
    // nothing.
    if (function == function_)
        return;
    function_ = function;
    DoDrawFunction(function);
}

void Canvas::ResetPen() {
    SetPen(Rgb(0, 0, 0));
    SetDrawFunction(DrawFunction::kCopy);
}

void Canvas::DoPenLine(Point a, Point b, Colour c, int width, PenStyle style) {
    // The pixels of the line, as DoLine walks them, with the pen's pattern; a wide pen draws a square
    // around each.
    int w = std::max(1, width);
    // The longer axis sets the number of steps, so each step moves one pixel along it and at most
    // one along the other. Both ends are drawn; when a equals b, steps is 0 and one pixel results.
    int dx = std::abs(b.x - a.x), dy = std::abs(b.y - a.y), steps = std::max(dx, dy);
    for (int i = 0; i <= steps; ++i) {
        if (style == PenStyle::kDotted && i % 2 != 0)
            continue;
        // Four steps drawn, two left out. The count starts again at each call, so in a polyline
        // the pattern restarts at every point.
        if (style == PenStyle::kDashed && i % 6 >= 4)
            continue;
        // Each position is worked out from the start and not added up, so rounding does not build
        // up: from (0,0) to (6,2), step 3 gives x = 3 and y = 2 * 3 / 6 = 1. The test on steps
        // avoids a division by zero for a single point.
        int x = a.x + (steps ? (b.x - a.x) * i / steps : 0);
        int y = a.y + (steps ? (b.y - a.y) * i / steps : 0);
        // An odd width is centred on the pixel; an even one has its extra pixel to the right and
        // below. Width 3 covers x - 1 to x + 1, width 4 covers x - 1 to x + 2.
        Rect pixel = RectXYWH(x - (w - 1) / 2, y - (w - 1) / 2, w, w).Intersect(Clip());
        if (!pixel.Empty())
            DoFill(pixel, c);
    }
}

// The points have already been moved by origin_ in Polyline, so they must not be offset again
// here. Only a thin solid pen may use DoLine, which is given neither width nor style.
void Canvas::DoPolyline(const std::vector<Point> &points, Colour c, int width, PenStyle style) {
    for (std::size_t i = 1; i < points.size(); ++i) {
        if (width <= 1 && style == PenStyle::kSolid)
            DoLine(points[i - 1], points[i], c);
        else
            DoPenLine(points[i - 1], points[i], c, width, style);
    }
}

bool ImageValid(const Image &image) {
    // The drawing loops index pixels by row and column without further checks and rely on this
    // test. Sides are limited to 32768, and the product is formed in size_t; a pixel buffer longer
    // than needed is accepted.
    return image.width > 0 && image.height > 0 && image.width <= 1 << 15 && image.height <= 1 << 15 &&
           image.pixels.size() >= static_cast<std::size_t>(image.width) * image.height;
}

Colour StyledPixel(Colour pixel, ImageStyle style, Colour blend) {
    switch (style) {
    case ImageStyle::kGrey: {
        // The luminance, lightened toward the face colour: a disabled look.
        int luma = (Red(pixel) * 30 + Green(pixel) * 59 + Blue(pixel) * 11) / 100;
        // Maps 0..255 onto 128..255, so even black comes out as a middle grey. Pure red has luma
        // 255 * 30 / 100 = 76 and becomes 128 + 38 = 166.
        int g = 128 + luma / 2;
        return Rgb(g, g, g);
    }
    case ImageStyle::kBlend:
        // The plain average of each channel, rounded down: 200 and 101 give 150.
        return Rgb((Red(pixel) + Red(blend)) / 2, (Green(pixel) + Green(blend)) / 2,
                   (Blue(pixel) + Blue(blend)) / 2);
    default:
        return pixel;
    }
}

void Canvas::DoStyledImage(const Rect &dest, const Image &image, ImageStyle style, Colour transparent,
                           Colour blend) {
    // Runs of one colour along each row become fills.
    Rect visible = dest.Intersect(Clip());
    // dest is already in the clip's coordinates, and the callers have checked the image with
    // ImageValid. An empty dest leaves no visible rows or columns, so the divisions by its height
    // and width are not reached.
    for (int y = visible.top; y < visible.bottom; ++y) {
        int sy = static_cast<int>(static_cast<long long>(y - dest.top) * image.height / dest.Height());
        int runStart = visible.left;
        bool inRun = false;
        Colour runColour = 0;
        // Goes one step past the last visible column. There draw stays false and no pixel is read,
        // which closes a run that reaches the right edge.
        for (int x = visible.left; x <= visible.right; ++x) {
            bool draw = false;
            Colour c = 0;
            if (x < visible.right) {
                int sx = static_cast<int>(static_cast<long long>(x - dest.left) * image.width / dest.Width());
                Colour p = image.pixels[static_cast<std::size_t>(sy) * image.width + sx];
                // Transparency is tested on the source colour, before the style changes it;
                // otherwise a greyed or blended pixel would no longer match the key.
                draw = p != transparent;
                c = StyledPixel(p, style, blend);
            }
            // Runs are compared by styled colour, so different source pixels that come out the
            // same share one fill. A row A A transparent B gives two fills, columns 0 to 2 and 3
            // to 4, ends exclusive.
            if (inRun && (!draw || c != runColour)) {
                DoFill({runStart, y, x, y + 1}, runColour);
                inRun = false;
            }
            if (draw && !inRun) {
                inRun = true;
                runStart = x;
                runColour = c;
            }
        }
    }
}



void Canvas::DrawEdge(const Rect &r, Edge edge) {
    if (r.Empty())
        return;
    // The bottom and right sides are filled last, so the bottom-left and top-right corners take
    // their colour.
    auto bevel = [this](const Rect &b, Colour topLeft, Colour bottomRight) {
        FillRect({b.left, b.top, b.right, b.top + 1}, topLeft);
        FillRect({b.left, b.top, b.left + 1, b.bottom}, topLeft);
        FillRect({b.left, b.bottom - 1, b.right, b.bottom}, bottomRight);
        FillRect({b.right - 1, b.top, b.right, b.bottom}, bottomRight);
    };
    switch (edge) {
    case Edge::kRaised:
        bevel(r, kLightColour, kDarkColour);
        // The second bevel lies one pixel further in, so a raised or sunken edge takes two pixels
        // on each side.
        bevel({r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, kFaceColour, kShadowColour);
        break;
    case Edge::kSunken:
        bevel(r, kShadowColour, kLightColour);
        bevel({r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, kDarkColour, kFaceColour);
        break;
    case Edge::kEtched:
        // The light frame is shifted by one pixel and the shadow frame drawn over it. The light
        // then shows inside the shadow at the top and left and outside it at the bottom and right,
        // which looks like a groove.
        FrameRect({r.left + 1, r.top + 1, r.right, r.bottom}, kLightColour);
        FrameRect({r.left, r.top, r.right - 1, r.bottom - 1}, kShadowColour);
        break;
    }
}

void Canvas::Text(const Rect &r, std::string_view text, int align) {
    if (text.empty())
        return;
    int width = TextWidth(text);
    // Called before the clip test and the shortening, so it gets the whole text and its full width
    // even when nothing is drawn.
    DoMeasuredText(r, text, width, align);
    Rect clip = r.Offset(origin_.x, origin_.y).Intersect(Clip());
    if (clip.Empty())
        return;
    std::string shortened;
    if ((align & kTextEllipsis) && width > r.Width()) {
        shortened = EllipsisText(font_, text, r.Width());
        text = shortened;
        // The alignment below needs the width of what is really drawn, so the shortened text is
        // measured again.
        width = TextWidth(text);
    }
    int height = GetFontMetrics(font_).height;
    int x = r.left;
    // Centring wins when both flags are set. Text wider than r gets a negative offset, starts left
    // of r, and is cut on both sides by clip.
    if (align & kTextCentre)
        x = r.left + (r.Width() - width) / 2;
    else if (align & kTextRight)
        x = r.right - width;
    int y = (align & kTextVCentre) ? r.top + (r.Height() - height) / 2 : r.top;
    DoText(clip, {x + origin_.x, y + origin_.y}, text, font_ ? font_ : StockLabelFont(), textColour_);
}

namespace {

constexpr std::string_view kEllipsis = "\u2026";

// Where each glyph of a UTF-8 text ends (a sequence is never split).
std::vector<std::size_t> GlyphEnds(std::string_view text) {
    std::vector<std::size_t> ends;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t n = 1;
        const auto c = static_cast<unsigned char>(text[i]);
        // The lead byte tells how many bytes the sequence should have, but only real continuation
        // bytes are taken, so a broken or cut-off sequence ends early and a stray byte counts as a
        // glyph. The bytes 61 C3 A9 give the ends 1 and 3.
        if (c >= 0xC0) {
            const std::size_t want = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
            while (n < want && i + n < text.size() && (static_cast<unsigned char>(text[i + n]) & 0xC0) == 0x80)
                ++n;
        }
        i += n;
        ends.push_back(i);
    }
    return ends;
}

// The most glyphs (of count) that shape(kept) still shows within width; kept 0 must fit.
template <typename Shape> std::size_t MostGlyphsThatFit(Font font, std::size_t count, int width, Shape shape) {
    std::size_t low = 0, high = count + 1; // low fits, high does not
    // Halves the range until low and high are neighbours, which relies on the width not shrinking
    // as more glyphs are kept. With count 5 and room for 3, low and high go 0/6, 3/6, 3/4. The
    // first high is never measured, so shape is not asked for more than count.
    while (high - low > 1) {
        std::size_t mid = (low + high) / 2;
        (wsys::TextWidth(font, shape(mid)) <= width ? low : high) = mid;
    }
    return low;
}

} // namespace

std::string EllipsisText(Font font, std::string_view text, int width) {
    if (wsys::TextWidth(font, text) <= width)
        return std::string(text);
    // The longest start that fits with the ellipsis after it.
    const std::vector<std::size_t> ends = GlyphEnds(text);
    auto shape = [&](std::size_t glyphs) {
        return std::string(text.substr(0, glyphs ? ends[glyphs - 1] : 0)) + std::string(kEllipsis);
    };
    // The search needs a shape(0) that fits. When even the ellipsis is too wide it is returned all
    // the same, so the result can exceed width.
    if (wsys::TextWidth(font, shape(0)) > width)
        return std::string(kEllipsis);
    // At least one glyph is always dropped, since the whole text did not fit even without an
    // ellipsis.
    return shape(MostGlyphsThatFit(font, ends.size() - 1, width, shape));
}

std::string MiddleEllipsisText(Font font, std::string_view text, int width) {
    if (wsys::TextWidth(font, text) <= width)
        return std::string(text);
    // The most glyphs that fit, half from the start and half from the end, the ellipsis between.
    const std::vector<std::size_t> ends = GlyphEnds(text);
    const std::size_t count = ends.size();
    auto shape = [&](std::size_t glyphs) {
        // The start gets the odd glyph. Keeping 5 of "abcdefghij" gives head 3 and tail 2; the
        // tail starts at ends[10 - 2 - 1] = 8, so the result is "abc", the ellipsis and "ij".
        const std::size_t head = (glyphs + 1) / 2, tail = glyphs / 2;
        const std::size_t headEnd = head ? ends[head - 1] : 0, tailStart = tail ? ends[count - tail - 1] : text.size();
        return std::string(text.substr(0, headEnd)) + std::string(kEllipsis) + std::string(text.substr(tailStart));
    };
    if (wsys::TextWidth(font, shape(0)) > width)
        return std::string(kEllipsis);
    // With at most count - 1 glyphs kept, head and tail cannot overlap.
    return shape(MostGlyphsThatFit(font, count - 1, width, shape));
}

// Fills each line with as many words as measure allows and returns the text with line breaks put
// in. The unit of width is whatever measure returns.
std::string WrapText(std::string_view text, int width, const std::function<int(std::string_view)> &measure) {
    std::string out;
    std::size_t start = 0;
    // The test includes text.size(), so a text ending in a line break still has a last, empty
    // paragraph after it: "a\n" comes back as "a\n".
    while (start <= text.size()) {
        // One paragraph: up to the next line break, which is kept.
        std::size_t end = text.find('\n', start);
        std::string_view paragraph = text.substr(start, end == std::string_view::npos ? end : end - start);
        std::string line;
        std::size_t i = 0;
        auto flush = [&] {
            out += line;
            out += '\n';
            line.clear();
        };
        while (i < paragraph.size()) {
            // Splits at single spaces, so a doubled space yields an empty word and "a  b" keeps
            // both spaces within a line. The space at which a line is broken is dropped.
            std::size_t blank = paragraph.find(' ', i);
            std::string_view word = paragraph.substr(i, blank == std::string_view::npos ? blank : blank - i);
            std::string candidate = line.empty() ? std::string(word) : line + ' ' + std::string(word);
            // An empty line takes its word whatever the width; the loop below then deals with one
            // that is too wide.
            if (line.empty() || measure(candidate) <= width) {
                line = std::move(candidate);
            } else {
                flush();
                line = std::string(word);
            }
            // A word wider than the line on its own is cut where it reaches the edge.
            while (line.size() > 1 && measure(line) > width) {
                // Each piece takes at least one character even if that is wider than the line, so
                // the loop always gets shorter and ends. At 10 units a character and width 35,
                // "abcdefgh" becomes "abc", "def" and "gh"; the last piece stays in line, and the
                // next word may join it.
                std::size_t fit = 1;
                while (fit + 1 < line.size() && measure(std::string_view(line).substr(0, fit + 1)) <= width)
                    ++fit;
                std::string rest = line.substr(fit);
                line.resize(fit);
                flush();
                line = std::move(rest);
            }
            if (blank == std::string_view::npos)
                break;
            i = blank + 1;
        }
        out += line;
        if (end == std::string_view::npos)
            break;
        out += '\n';
        start = end + 1;
    }
    return out;
}

int Canvas::TextWidth(std::string_view text) const { return wsys::TextWidth(font_, text); }

void Canvas::DrawImage(Point at, const Image &image, RasterOp op) {
    DoImage({at.x + origin_.x, at.y + origin_.y}, image, op);
}

void Canvas::DrawImageTransparent(Point at, const Image &image, Colour transparent) {
    if (ImageValid(image))
        DoStyledImage(RectXYWH(at.x + origin_.x, at.y + origin_.y, image.width, image.height), image,
                      ImageStyle::kTransparent, transparent, 0);
}

void Canvas::DrawImageGrey(Point at, const Image &image, Colour transparent) {
    if (ImageValid(image))
        DoStyledImage(RectXYWH(at.x + origin_.x, at.y + origin_.y, image.width, image.height), image,
                      ImageStyle::kGrey, transparent, 0);
}

void Canvas::DrawImageBlend(Point at, const Image &image, Colour transparent, Colour colour) {
    if (ImageValid(image))
        DoStyledImage(RectXYWH(at.x + origin_.x, at.y + origin_.y, image.width, image.height), image,
                      ImageStyle::kBlend, transparent, colour);
}

void Canvas::DrawImageScaled(const Rect &r, const Image &image, Colour transparent) {
    // Covers both enlarging and shrinking: DoStyledImage picks one source pixel for each target
    // pixel, with no smoothing.
    if (ImageValid(image) && !r.Empty())
        DoStyledImage(r.Offset(origin_.x, origin_.y), image, ImageStyle::kScaled, transparent, 0);
}

void Canvas::PushClip(const Rect &r) {
    // Cut with the current clip, so nested clips can only get smaller. The stored rectangle
    // already includes origin_, so a later change of origin does not move it.
    clips_.push_back(r.Offset(origin_.x, origin_.y).Intersect(Clip()));
    DoClipChanged();
}

void Canvas::PopClip() {
    // An extra pop is harmless: the stack stays empty, though DoClipChanged is still called.
    if (!clips_.empty())
        clips_.pop_back();
    DoClipChanged();
}

// ---- Controls

// Asks the parent for the control's colours: the brush answered fills, the canvas's colours draw.
ShownLabel StripMnemonic(std::string_view label) {
    ShownLabel shown;
    for (std::size_t i = 0; i < label.size(); ++i) {
        // An '&' is dropped and the character after it kept, so "&&" shows one '&'; an '&' at the
        // very end has nothing to mark and is shown as it stands.
        if (label[i] == '&' && i + 1 < label.size()) {
            ++i;
            // Only the first marked character counts, and its place is that in the shown text:
            // "Save && E&xit" gives "Save & Exit" with underline 8.
            if (label[i] != '&' && shown.underline < 0)
                shown.underline = static_cast<int>(shown.text.size());
        }
        shown.text += label[i];
    }
    return shown;
}

std::string LabelText(std::string_view label) { return StripMnemonic(label).text; }

int MnemonicOf(std::string_view label) {
    ShownLabel s = StripMnemonic(label);
    // 0 means no mnemonic. The answer is in upper case, so the caller must compare it with an
    // upper-case key; the cast is needed because toupper is undefined for negative char values.
    return s.underline < 0 ? 0 : std::toupper(static_cast<unsigned char>(s.text[s.underline]));
}

void DrawLabel(Canvas &canvas, const Rect &r, std::string_view label, int align) {
    ShownLabel shown = StripMnemonic(label);
    canvas.Text(r, shown.text, align | kTextLabel);
    if (shown.underline < 0)
        return;
    const int height = GetFontMetrics(canvas.GetFont()).height;
    // Repeats the horizontal placing done in Canvas::Text, and the two must stay in step or the
    // underline drifts away from its letter.
    int x = r.left;
    if (align & kTextCentre)
        x = r.left + (r.Width() - canvas.TextWidth(shown.text)) / 2;
    else if (align & kTextRight)
        x = r.right - canvas.TextWidth(shown.text);
    x += canvas.TextWidth(std::string_view(shown.text).substr(0, shown.underline));
    const int w = canvas.TextWidth(std::string_view(shown.text).substr(shown.underline, 1));
    const int top = (align & kTextVCentre) ? r.top + (r.Height() - height) / 2 : r.top;
    const int y = std::min(top + height, r.bottom - 1); // (inside a control made as high as its text)
    // Uses the text colour and not the pen's, so the underline of a disabled static text is grey
    // like its label.
    canvas.Line({x, y}, {x + w, y}, canvas.TextColour());
}

Colour AskColours(WindowData &w, Canvas &canvas, MessageType question) {
    // The defaults are set before asking, so the window asked can replace them through the canvas
    // pointer in the message, and one that does nothing leaves them in force. Only the background
    // comes back as the answer, where 0 means the face colour.
    canvas.SetTextColour(GetSystemColour(SystemColour::kButtonText));
    canvas.SetBackColour(kFaceColour);
    Handle asked = w.parent ? w.parent : w.owner;
    Brush brush = asked ? static_cast<Brush>(SendMessage(asked, question, reinterpret_cast<Word>(&canvas),
                                                         static_cast<Word>(w.handle)))
                        : 0;
    return brush ? BrushColour(brush) : kFaceColour;
}

static Rect StatusPartRect(const WindowData &w, std::size_t part) {
    // parts holds right edges, and each part starts where the one before ends; a negative edge
    // means the bar's own right side. With {100, 200, -1} on a bar 300 wide, part 1 is 100 to 200
    // and part 2 is 200 to 300.
    int left = part == 0 ? 0 : w.parts[part - 1];
    int right = w.parts[part] < 0 ? w.rect.Width() : w.parts[part];
    return {left, 0, right, w.rect.Height()};
}

void PaintControl(WindowData &w, Canvas &canvas) {
    Rect area{0, 0, w.rect.Width(), w.rect.Height()};
    switch (w.windowClass) {
    case WindowClass::kPlain:
        canvas.FillRect(GetClientRect(w.handle), kFaceColour);
        break;
    case WindowClass::kGroupBox: {
        Colour back = AskColours(w, canvas, kMsgColourStatic);
        int textHeight = GetFontMetrics(canvas.GetFont()).height;
        // The frame's top line runs at half the caption's height. The caption is painted
        // afterwards on a filled background, which wipes out the line behind the text and 2 pixels
        // to either side.
        canvas.DrawEdge({0, textHeight / 2, area.right, area.bottom}, Edge::kEtched);
        if (!w.text.empty()) {
            Rect caption{8, 0, 8 + canvas.TextWidth(StripMnemonic(w.text).text) + 4, textHeight};
            canvas.FillRect(caption, back);
            DrawLabel(canvas, {caption.left + 2, 0, std::min(caption.right, area.right - 8), textHeight}, w.text,
                      kTextLeft);
        }
        break;
    }
    case WindowClass::kStatic: {
        Colour back = AskColours(w, canvas, kMsgColourStatic);
        canvas.FillRect(area, back);
        if (w.style & kStyleSunken)
            canvas.DrawEdge(area, Edge::kSunken);
        // Must come after AskColours, which sets the text colour and lets the parent change it;
        // set earlier, the grey would be lost.
        if (!w.enabled)
            canvas.SetTextColour(kGreyTextColour);
        // A label laid against its window's edge keeps its text off that edge, as list rows and
        // fields do; elsewhere the layout's own margins hold it off its neighbours.
        const bool right = w.style & kStyleAlignRight;
        Rect inside = area;
        if (w.style & kStyleSunken) {
            // Two pixels for the sunken edge and one of space.
            inside = {area.left + 3, area.top, area.right - 3, area.bottom};
        } else if (w.parent) {
            const Rect client = GetClientRect(w.parent);
            if (!right && w.rect.left <= client.left)
                inside.left += kTextInset;
            if (right && w.rect.right >= client.right)
                inside.right -= kTextInset;
        }
        DrawLabel(canvas, inside, w.text, right ? kTextRight : kTextLeft);
        break;
    }
    case WindowClass::kPushButton:
    case WindowClass::kCheckBox:
    case WindowClass::kRadioButton:
        PaintButton(w, canvas);
        break;
    case WindowClass::kComboBox:
        PaintCombo(w, canvas);
        break;
    case WindowClass::kStatusBar: {
        // Called for the text colour it leaves on the canvas; the background answered is not used,
        // as the bar is filled with the face colour.
        AskColours(w, canvas, kMsgColourStatic);
        canvas.FillRect(area, kFaceColour);
        for (std::size_t i = 0; i < w.parts.size(); ++i) {
            Rect part = StatusPartRect(w, i);
            canvas.DrawEdge({part.left, part.top + 2, part.right - 2, part.bottom}, Edge::kSunken);
            const bool whole = std::find(w.wholeParts.begin(), w.wholeParts.end(), static_cast<int>(i)) !=
                               w.wholeParts.end();
            // partTexts can be indexed by part because StatusSetParts gives both lists the same
            // length. The text rectangle stays within the sunken edge drawn above, and longer
            // texts are shortened to it.
            canvas.Text({part.left + 4, part.top + 2, part.right - 6, part.bottom}, w.partTexts[i],
                        kTextLeft | kTextVCentre | kTextEllipsis | (whole ? kTextLabel : 0));
        }
        break;
    }
    case WindowClass::kMenuPopup:
        PaintMenuPopup(w, canvas);
        break;
    case WindowClass::kListBox:
        PaintList(w, canvas);
        break;
    case WindowClass::kEdit:
        PaintEdit(w, canvas);
        break;
    case WindowClass::kTextPane:
        PaintTextPane(w, canvas);
        break;
    case WindowClass::kTabControl:
        PaintTabs(w, canvas);
        break;
    case WindowClass::kTreeView:
        PaintTree(w, canvas);
        break;
    case WindowClass::kReportList:
        PaintReport(w, canvas);
        break;
    case WindowClass::kSplitter:
        PaintSplitter(w, canvas);
        break;
    case WindowClass::kToolBar:
        PaintToolBar(w, canvas);
        break;
    case WindowClass::kToolTip:
        PaintToolTip(w, canvas);
        break;
    default:
        break;
    }
}

namespace {

// The selected text of an edit or a text pane.
std::string SelectedText(const WindowData &w) {
    if (w.edit) {
        // The caret may lie on either side of the anchor, depending on which way the selection was
        // made. A window without edit must have a textPane, which is used below without a test.
        int from = std::min(w.edit->caret, w.edit->anchor), to = std::max(w.edit->caret, w.edit->anchor);
        return w.text.substr(from, to - from);
    }
    int from = std::min(w.textPane->caret, w.textPane->anchor), to = std::max(w.textPane->caret, w.textPane->anchor);
    return std::string(w.textPane->Text().substr(from, to - from));
}

std::pair<int, int> SelectionOf(const WindowData &w) {
    return w.edit ? std::pair{w.edit->caret, w.edit->anchor} : std::pair{w.textPane->caret, w.textPane->anchor};
}

// Text selected with the mouse or Shift and the keys becomes the PRIMARY selection.
Word SelectingText(WindowData &w, MessageType type, Word wp, Word lp) {
    // Only the user's own keys and mouse count; a selection changed by other messages leaves
    // PRIMARY alone.
    bool input = type == kMsgKeyDown || type == kMsgLeftDown || type == kMsgLeftDouble ||
                 type == kMsgMouseMove || type == kMsgLeftUp;
    Handle h = w.handle;
    auto before = SelectionOf(w);
    Word answer = w.edit ? EditProcedure(w, type, wp, lp) : TextPaneProcedure(w, type, wp, lp);
    // The procedure may have led to the window being destroyed, so w must not be used after it.
    // The window is looked up again by the handle saved beforehand.
    WindowData *self = Sys().Find(h);
    if (!input || !self)
        return answer;
    auto after = SelectionOf(*self);
    // A selection that collapses to a caret does not clear PRIMARY, so the text selected last can
    // still be pasted.
    if (after != before && after.first != after.second)
        SetPrimaryText(SelectedText(*self));
    return answer;
}

} // namespace

Word ControlProcedure(WindowData &w, MessageType type, Word wp, Word lp) {
    if (w.windowClass == WindowClass::kListBox)
        return ListProcedure(w, type, wp, lp);
    if (w.windowClass == WindowClass::kEdit || w.windowClass == WindowClass::kTextPane)
        return SelectingText(w, type, wp, lp);
    if (w.windowClass == WindowClass::kTabControl)
        return TabProcedure(w, type, wp, lp);
    if (w.windowClass == WindowClass::kTreeView)
        return TreeProcedure(w, type, wp, lp);
    if (w.windowClass == WindowClass::kReportList)
        return ReportProcedure(w, type, wp, lp);
    if (w.windowClass == WindowClass::kSplitter)
        return SplitterProcedure(w, type, wp, lp);
    if (w.windowClass == WindowClass::kToolBar)
        return ToolBarProcedure(w, type, wp, lp);
    if (w.windowClass == WindowClass::kToolTip)
        return ToolTipProcedure(w, type, wp, lp);
    if (w.windowClass == WindowClass::kComboBox)
        return ComboProcedure(w, type, wp, lp);
    if (w.windowClass == WindowClass::kPushButton || w.windowClass == WindowClass::kCheckBox ||
        w.windowClass == WindowClass::kRadioButton)
        return ButtonProcedure(w, type, wp, lp);
    // Classes without a procedure of their own here, such as static text, the group box and the
    // status bar, answer 0 to every message.
    return 0;
}

// ---- Status bar

void StatusSetParts(Handle bar, const std::vector<int> &rightEdges) {
    auto *w = Sys().Find(bar);
    // An empty list is ignored, so a bar that has parts cannot be brought back to none.
    if (!w || rightEdges.empty())
        return;
    w->parts = rightEdges;
    // Parts that remain keep their texts, new ones start empty, and the texts of dropped ones are
    // lost. wholeParts is not touched, so a mark stays with its index.
    w->partTexts.resize(rightEdges.size());
    Invalidate(bar);
}

std::vector<int> StatusGetParts(Handle bar) {
    auto *w = Sys().Find(bar);
    return w ? w->parts : std::vector<int>{};
}

void StatusSetText(Handle bar, int part, std::string_view text) {
    auto *w = Sys().Find(bar);
    // The parts must be set first: a text for a part that does not exist yet is dropped, not kept
    // for later.
    if (!w || part < 0 || part >= static_cast<int>(w->partTexts.size()))
        return;
    w->partTexts[part] = text;
    Invalidate(bar);
}

void StatusShowWhole(Handle bar, int part, bool whole) {
    auto *w = Sys().Find(bar);
    if (!w)
        return;
    // Removed first in either case, so a part is listed at most once however often it is switched
    // on. The index is not checked against the parts, so a part can be marked before it exists.
    std::erase(w->wholeParts, part);
    if (whole)
        w->wholeParts.push_back(part);
    Invalidate(bar);
}

std::string StatusGetText(Handle bar, int part) {
    auto *w = Sys().Find(bar);
    // An unknown bar, a part out of range and a part with no text all give an empty string, so the
    // caller cannot tell them apart.
    if (!w || part < 0 || part >= static_cast<int>(w->partTexts.size()))
        return {};
    return w->partTexts[part];
}

} // namespace wsys

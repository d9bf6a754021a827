// The multi-line text pane: bytes with CRLF line breaks (positions count 2 per break), a line index
// kept up to date as text changes, trimming from the front without moving the rest, a caret and a
// selection, find, two colours for the whole text, and painting of the visible lines only.
#include "platform/window/layer.h"

#include <algorithm>
#include <cctype>

namespace wsys {

namespace {

// Holds the text in one buffer whose live part begins at start, with an index of line starts kept
// as offsets into the whole buffer. Callers, the caret and the selection use positions counted
// from start, so dropping text from the front moves start and shifts those positions. Changes to
// part of the text go through Replace, which keeps buffer and index in step and sets the caret;
// the input handlers then call ShowCaret to scroll to it. Painting, hit testing and scrolling take
// their area from Layout and their metrics from FontOf and LineHeight, and must go on sharing them
// or clicks would miss the text drawn.
constexpr std::string_view kWordDelimiters = " <>()[]{};\t\n\r,:+\\=*&!-";

// Null for an unknown handle and for a window that is no text pane, which lets the operations
// below do nothing or return a default in both cases.
TextState *StateOf(Handle h) {
    WindowData *w = Sys().Find(h);
    return w && w->textPane ? w->textPane.get() : nullptr;
}

Font FontOf(const WindowData &w) { return w.font ? w.font : StockFixedFont(); }

// At least 1, because Layout, Visible and PositionAt divide by it.
int LineHeight(const WindowData &w) {
    FontMetrics m = GetFontMetrics(FontOf(w));
    return std::max(1, m.height + m.externalLeading);
}

int LineEnd(const TextState &t, int line);

// The widest of `lines` lines from the top one.
int WidestLine(const WindowData &w, int lines) {
    // Measures only the lines asked for, so the cost does not grow with the whole text. The 4
    // added is the margin of 2 on each side of a line.
    const TextState &t = *w.textPane;
    Font font = FontOf(w);
    int widest = 0;
    for (int line = t.top; line < t.Lines() && line < t.top + lines; ++line) {
        int start = t.LineStart(line);
        widest = std::max(widest, TextWidth(font, t.Text().substr(start, LineEnd(t, line) - start)) + 4);
    }
    return widest;
}

// The text's area (inside the border, beside the bars that show) and the bars: the lines against the
// height, the widest line that fits in the height against the width.
std::pair<Rect, ShownBars> Layout(const WindowData &w) {
    const TextState &t = *w.textPane;
    const int lineHeight = LineHeight(w);
    return AreaBesideBars(
        w, [&](int height) { return t.Lines() > std::max(1, height / lineHeight); },
        [&](int width) {
            // A pane already scrolled sideways keeps its bar even when the lines now showing are
            // short, so that the user can scroll back. The height comes from InsideBorder, since
            // Inner calls Layout and would recurse without end.
            return t.scrollX > 0 || WidestLine(w, std::max(1, InsideBorder(w).Height() / lineHeight)) > width;
        });
}

Rect Inner(const WindowData &w) { return Layout(w).first; }

// Counts whole lines only, and at least one even in a pane lower than a line, so that paging still
// moves.
int Visible(const WindowData &w) { return std::max(1, Inner(w).Height() / LineHeight(w)); }

// The widest of the visible lines, the scrolled part included.
int HorizontalExtent(const WindowData &w) {
    // Never less than what is already scrolled to. With scrollX 300, an inner width of 200 and a
    // widest line of 250 the extent is 500, so the limit in kMsgHScroll is 300 and the present
    // place stays valid.
    return std::max(WidestLine(w, Visible(w)), w.textPane->scrollX + Inner(w).Width());
}

// The pane's scroll bars: lines vertically, the widest visible line horizontally.
std::pair<ScrollBar, ScrollBar> Bars(const WindowData &w) {
    const TextState &t = *w.textPane;
    auto [inner, shown] = Layout(w);
    // A bar that does not show stays as constructed here and is still handed to painting and mouse
    // handling.
    ScrollBar vertical, horizontal;
    if (shown.vertical)
        vertical = MakeScrollBar({inner.right, inner.top, inner.right + kScrollBarWidth, inner.bottom}, true,
                                 t.Lines(), Visible(w), t.top);
    if (shown.horizontal)
        horizontal = MakeScrollBar({inner.left, inner.bottom, inner.right, inner.bottom + kScrollBarWidth},
                                   false, HorizontalExtent(w), inner.Width(), t.scrollX);
    return {vertical, horizontal};
}

// Scans the whole live text, so it costs as much as the text is long. The first line starts at
// t.start and each line feed starts another: "ab\r\n" has two lines, the second empty.
void RebuildIndex(TextState &t) {
    t.lineStarts.assign(1, t.start);
    t.firstLine = 0;
    for (std::size_t i = t.start; i < t.buffer.size(); ++i)
        if (t.buffer[i] == '\n')
            t.lineStarts.push_back(i + 1);
}

int LineOf(const TextState &t, int position) {
    std::size_t absolute = t.start + static_cast<std::size_t>(std::clamp(position, 0, t.Length()));
    auto first = t.lineStarts.begin() + static_cast<std::ptrdiff_t>(t.firstLine);
    auto it = std::upper_bound(first, t.lineStarts.end(), absolute);
    return static_cast<int>(it - first) - 1;
}

// Where a line's text ends: before its CRLF (or at the end of the text).
int LineEnd(const TextState &t, int line) {
    if (line + 1 >= t.Lines())
        return t.Length();
    // Steps back over the line feed, then over a carriage return if there is one. In "ab\r\ncd"
    // the second line starts at 4, so the end goes from 3 to 2. The comparison with the line's
    // start keeps an empty line from ending before it begins.
    int end = t.LineStart(line + 1) - 1;
    if (end > t.LineStart(line) && t.Text()[end - 1] == '\r')
        --end;
    return end;
}

// The value -256 stands for the end of the text; other values outside the text go to its nearer
// end.
int Clamp(const TextState &t, int position) {
    return position == -256 ? t.Length() : std::clamp(position, 0, t.Length());
}

// In UTF-8 the bytes after the first of a character have the form 10xxxxxx.
bool Continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// One step to the right, over a CRLF or a whole UTF-8 character at once, so that the caret does
// not stop inside either. From 0 in a text that starts with the bytes C3 A9 it gives 2.
int Next(const TextState &t, int p) {
    std::string_view s = t.Text();
    if (p >= t.Length())
        return t.Length();
    if (s[p] == '\r' && p + 1 < t.Length() && s[p + 1] == '\n')
        return p + 2;
    ++p;
    while (p < t.Length() && Continuation(s[p]))
        ++p;
    return p;
}

// The mirror of Next: back over both bytes of a CRLF, or to the first byte of the character before
// p.
int Previous(const TextState &t, int p) {
    std::string_view s = t.Text();
    if (p <= 0)
        return 0;
    if (s[p - 1] == '\n' && p >= 2 && s[p - 2] == '\r')
        return p - 2;
    --p;
    while (p > 0 && Continuation(s[p]))
        --p;
    return p;
}

// The parent gets the id and the code packed in one word and the pane's handle in the other; a
// pane without a parent tells nobody.
void Notify(WindowData &w, int code) {
    if (w.parent)
        SendMessage(w.parent, kMsgCommand, MakeWord(w.id, code), static_cast<Word>(w.handle));
}

void ShowCaret(WindowData &w) {
    TextState &t = *w.textPane;
    // The vertical part comes first because the layout measures the lines from t.top, so the width
    // used below can depend on it.
    int line = LineOf(t, t.caret), visible = Visible(w);
    if (line < t.top)
        t.top = line;
    else if (line >= t.top + visible)
        t.top = line - visible + 1;
    Font font = FontOf(w);
    int x = TextWidth(font, t.Text().substr(t.LineStart(line), t.caret - t.LineStart(line)));
    int width = Inner(w).Width() - 4;
    // Scrolls a third of the width further than needed, so that typing on does not scroll at each
    // character. With width 300 and the caret at 450, scrollX becomes 250 and the caret stands at
    // 200.
    if (x - t.scrollX > width)
        t.scrollX = x - width + width / 3;
    if (x < t.scrollX)
        t.scrollX = std::max(0, x - width / 3);
    Invalidate(w.handle);
}

// Gives the nearest position for a point outside the text too, which a drag beyond the pane's edge
// relies on: the line is clamped, and the walk stays within the line's text.
int PositionAt(const WindowData &w, Point p) {
    const TextState &t = *w.textPane;
    Rect inner = Inner(w);
    int line = std::clamp(t.top + (p.y - inner.top) / LineHeight(w), 0, t.Lines() - 1);
    int position = t.LineStart(line), end = LineEnd(t, line);
    Font font = FontOf(w);
    // Takes off the left margin of 2 that painting adds and puts back the part scrolled away.
    int target = p.x - inner.left - 2 + t.scrollX;
    while (position < end) {
        int next = Next(t, position);
        int a = TextWidth(font, t.Text().substr(t.LineStart(line), position - t.LineStart(line)));
        int b = TextWidth(font, t.Text().substr(t.LineStart(line), next - t.LineStart(line)));
        // The middle of a character decides the side. For one reaching from 20 to 30, a target of
        // 24 stays before it and 26 goes past it.
        if ((a + b) / 2 > target)
            break;
        position = next;
    }
    return position;
}

// The way in for typing, pasting, deleting and TextReplace. The ends may come in either order;
// afterwards the caret stands behind the new text and nothing is selected.
void Replace(WindowData &w, int from, int to, std::string_view text) {
    TextState &t = *w.textPane;
    from = Clamp(t, from);
    to = Clamp(t, to);
    if (from > to)
        std::swap(from, to);
    // Must be worked out before the buffer changes, since the length changes with it.
    bool atEnd = from == t.Length() && to == from;
    t.buffer.replace(t.start + from, to - from, text);
    // With start 0 and 4 bytes of text, appending "x\r\ny" finds the line feed at 2 and adds a
    // line start at 0 + 4 + 2 + 1 = 7.
    if (atEnd) {
        // Appending costs what is appended.
        for (std::size_t i = text.find('\n'); i != std::string_view::npos; i = text.find('\n', i + 1))
            t.lineStarts.push_back(t.start + from + i + 1);
    } else {
        // A change in the middle shifts the line starts behind it, so the index is made anew.
        RebuildIndex(t);
    }
    t.caret = t.anchor = from + static_cast<int>(text.size());
    Invalidate(w.handle);
}

// Widens from the caret to the nearest delimiter on each side. In "foo(bar)" with the caret at 5
// it selects 4 to 7, "bar". The dot and the underscore are no delimiters, so "main.cpp" is
// selected as one word.
void SelectWord(WindowData &w) {
    TextState &t = *w.textPane;
    std::string_view s = t.Text();
    int p = t.caret;
    // The length is tested first, because at the end of the text there is no s[p] to look at.
    if (p >= t.Length() || kWordDelimiters.find(s[p]) != std::string_view::npos) {
        t.anchor = t.caret; // on a delimiter: no selection
        return;
    }
    int from = p, to = p;
    while (from > 0 && kWordDelimiters.find(s[from - 1]) == std::string_view::npos)
        --from;
    while (to < t.Length() && kWordDelimiters.find(s[to]) == std::string_view::npos)
        ++to;
    t.anchor = from;
    t.caret = to;
}

bool CaseFreeEqual(char a, char b) {
    // The casts are needed because tolower is undefined for negative values, which a plain char
    // above 0x7F can be.
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
}

} // namespace

void PaintTextPane(WindowData &w, Canvas &canvas) {
    TextState &t = *w.textPane;
    Rect area{0, 0, w.rect.Width(), w.rect.Height()};
    // The pane's colours go into the canvas before the parent is asked, so that a text colour the
    // parent sets there is the one read back below.
    canvas.SetBackColour(t.back);
    canvas.SetTextColour(t.ink);
    Brush brush =
        w.parent ? static_cast<Brush>(SendMessage(w.parent, kMsgColourEdit, reinterpret_cast<Word>(&canvas),
                                                  static_cast<Word>(w.handle)))
                 : 0;
    // Read after the message, since the parent may call TextSetColours while answering it. The
    // pane's own colours win over the parent's brush, and white serves when there is neither.
    Colour back = t.coloured ? t.back : (brush ? BrushColour(brush) : Rgb(255, 255, 255));
    Colour ink = t.coloured ? t.ink : canvas.TextColour();
    canvas.FillRect(area, back);
    if (w.style & kStyleBorder)
        canvas.DrawEdge(area, Edge::kSunken);
    Rect inner = Inner(w);
    auto [vertical, horizontal] = Bars(w);
    PaintScrollBar(canvas, vertical);
    PaintScrollBar(canvas, horizontal);
    // Keeps text scrolled to the left, long lines and a partly visible last line off the border
    // and the bars.
    canvas.PushClip(inner);
    Font font = FontOf(w);
    canvas.SetFont(font);
    int height = LineHeight(w);
    int selFrom = std::min(t.caret, t.anchor), selTo = std::max(t.caret, t.anchor);
    bool focused = Sys().focus == w.handle;
    // Goes on while any part of a line shows, so it can paint one line more than Visible counts.
    for (int line = t.top, y = inner.top; line < t.Lines() && y < inner.bottom; ++line, y += height) {
        int start = t.LineStart(line), end = LineEnd(t, line);
        std::string_view text = t.Text().substr(start, end - start);
        int width = canvas.TextWidth(text);
        int x = (w.style & kStyleAlignRight) ? inner.right - 2 - width : inner.left + 2 - t.scrollX;
        // Cuts the selection down to this line. For a line from 10 to 20 and a selection from 5 to
        // 15 it leaves 10 to 15; for a line outside the selection both ends meet and nothing is
        // filled.
        int a = std::clamp(selFrom, start, end), b = std::clamp(selTo, start, end);
        if (a < b) {
            int xa = x + canvas.TextWidth(text.substr(0, a - start)),
                xb = x + canvas.TextWidth(text.substr(0, b - start));
            canvas.FillRect({xa, y, xb, y + height}, kHighlightColour);
        }
        canvas.SetTextColour(w.enabled ? ink : kGreyTextColour);
        // The box reaches far beyond the pane, so that a long line is cut by the clip and not by
        // its box.
        canvas.Text({x, y, inner.right + 100000, y + height}, text, kTextLeft);
        // The end counts as well, so that the caret shows behind the last character and on an
        // empty line.
        if (focused && t.caret >= start && t.caret <= end) {
            int cx = x + canvas.TextWidth(text.substr(0, t.caret - start));
            canvas.Line({cx, y}, {cx, y + height - 1}, ink);
        }
    }
    canvas.PopClip();
}

Word TextPaneProcedure(WindowData &w, MessageType type, Word wp, Word lp) {
    TextState &t = *w.textPane;
    Handle h = w.handle;
    bool editable = w.style & kStyleEditable;
    if (type == kMsgLeftDown || type == kMsgLeftDouble || type == kMsgMouseMove || type == kMsgLeftUp) {
        // The scroll bars stand outside the text: what they take is no click in it.
        auto [vertical, horizontal] = Bars(w);
        if (ScrollBarMouse(w, type, lp, vertical, horizontal))
            return 0;
    }
    // The parent hears of the button before the pane acts on it. Its answer is not used, so it
    // cannot keep the click from the pane.
    if ((type == kMsgLeftDown || type == kMsgLeftUp) && (w.style & kStyleMouseNotify) && w.parent) {
        NotifyData n;
        n.from = h;
        n.id = w.id;
        n.code = kNotifyMouseFilter;
        n.innerType = type;
        n.innerW = wp;
        n.innerL = lp;
        SendMessage(w.parent, kMsgNotify, w.id, reinterpret_cast<Word>(&n));
        // The parent may have destroyed the pane while it was told; w and t would then refer to
        // nothing, so the handle is looked up again before either is used.
        if (!Sys().Find(h))
            return 0;
    }
    switch (type) {
    case kMsgMiddleDown: {
        // Pastes the PRIMARY selection where pressed; its bare line feeds become the pane's breaks.
        if (!editable)
            return 0;
        std::string text, primary = GetPrimaryText();
        for (std::size_t i = 0; i < primary.size(); ++i) {
            // Only a line feed without a carriage return before it gets one: "a\nb" becomes
            // "a\r\nb", while "a\r\nb" stays as it is.
            if (primary[i] == '\n' && (i == 0 || primary[i - 1] != '\r'))
                text += '\r';
            text += primary[i];
        }
        int at = PositionAt(w, {LowHalf(lp), HighHalf(lp)});
        // An empty range: the text goes in where pressed and the selected text is not replaced.
        Replace(w, at, at, text);
        ShowCaret(w);
        return 0;
    }
    case kMsgRightDown: {
        // The popup that follows acts where the user pointed: the caret goes to the place clicked,
        // unless that lies inside the selection, which the popup then acts on whole.
        SetFocus(h);
        int at = PositionAt(w, {LowHalf(lp), HighHalf(lp)});
        int from = std::min(t.caret, t.anchor), to = std::max(t.caret, t.anchor);
        // The end of the selection counts as outside, so a click just behind its last character
        // moves the caret.
        if (from == to || at < from || at >= to) {
            t.caret = t.anchor = at;
            ShowCaret(w);
            Invalidate(h);
        }
        return 0;
    }
    case kMsgLeftDown: {
        SetFocus(h);
        t.caret = PositionAt(w, {LowHalf(lp), HighHalf(lp)});
        // With Shift the anchor stays, so the click extends the selection from where it began.
        if (!(wp & kModShift))
            t.anchor = t.caret;
        // Having the capture is what marks a drag: kMsgMouseMove moves the caret only while the
        // pane holds it, and kMsgLeftUp gives it back.
        SetCapture(h);
        ShowCaret(w);
        return 0;
    }
    case kMsgMouseMove:
        if (GetCapture() == h) {
            t.caret = PositionAt(w, {LowHalf(lp), HighHalf(lp)});
            // Scrolls when the pointer is dragged past the visible lines, since PositionAt then
            // gives a line outside them.
            ShowCaret(w);
        }
        return 0;
    case kMsgLeftUp:
        if (GetCapture() == h)
            ReleaseCapture();
        return 0;
    case kMsgLeftDouble:
        t.caret = PositionAt(w, {LowHalf(lp), HighHalf(lp)});
        // Works from the caret, so the caret has to be set to the place clicked first.
        SelectWord(w);
        Invalidate(h);
        return 0;
    case kMsgChar: {
        unsigned char c = static_cast<unsigned char>(wp);
        // A key with Control or Alt is a command and not text; kMsgKeyDown deals with the ones the
        // pane knows.
        if (!editable || (lp & (kModControl | kModAlt)))
            return 0;
        int from = std::min(t.caret, t.anchor), to = std::max(t.caret, t.anchor);
        // Enter becomes the two-byte break. Other control characters, Tab and Delete among them,
        // insert nothing.
        if (c == '\r')
            Replace(w, from, to, "\r\n");
        else if (c >= 0x20 && c != 0x7F) {
            char byte = static_cast<char>(c);
            Replace(w, from, to, std::string_view(&byte, 1));
        }
        ShowCaret(w);
        return 0;
    }
    case kMsgKeyDown: {
        int key = static_cast<int>(wp), modifiers = static_cast<int>(lp);
        bool shift = modifiers & kModShift, control = modifiers & kModControl;
        int from = std::min(t.caret, t.anchor), to = std::max(t.caret, t.anchor);
        // Moves one end of the selection: with Shift the anchor stays and the selection grows or
        // shrinks, without it the selection is given up.
        auto move = [&](int p) {
            t.caret = std::clamp(p, 0, t.Length());
            if (!shift)
                t.anchor = t.caret;
            ShowCaret(w);
        };
        // Keeps the distance from the line's start in bytes, but stops at the end of a shorter
        // line: from 7 bytes in, a line of 3 bytes gives its end. The next move starts from there,
        // as the old column is not kept.
        auto column = [&](int line) {
            int col = t.caret - t.LineStart(LineOf(t, t.caret));
            return std::min(t.LineStart(line) + col, LineEnd(t, line));
        };
        int line = LineOf(t, t.caret), visible = Visible(w);
        // Stands before any test of editable, so a read-only pane can be copied from. With nothing
        // selected the clipboard keeps what it had.
        if ((control && key == 'C') || (control && key == kKeyInsert)) {
            if (from != to)
                SetClipboardText(t.Text().substr(from, to - from));
            return 0;
        }
        // Has to come before the switch, where Shift+Delete would be taken for a plain Delete and
        // leave the clipboard unchanged.
        if ((control && key == 'X') || (shift && key == kKeyDelete)) {
            if (editable && from != to) {
                SetClipboardText(t.Text().substr(from, to - from));
                Replace(w, from, to, {});
                ShowCaret(w);
            }
            return 0;
        }
        if ((control && key == 'V') || (shift && key == kKeyInsert)) {
            if (editable) {
                Replace(w, from, to, GetClipboardText());
                ShowCaret(w);
            }
            return 0;
        }
        switch (key) {
        case kKeyLeft:
            // Without Shift, a selection collapses to its start and the caret goes no further;
            // Right does the same towards the end.
            move(shift || from == to ? Previous(t, t.caret) : from);
            return 0;
        case kKeyRight:
            move(shift || from == to ? Next(t, t.caret) : to);
            return 0;
        case kKeyUp:
            move(line > 0 ? column(line - 1) : t.caret);
            return 0;
        case kKeyDown:
            move(line + 1 < t.Lines() ? column(line + 1) : t.caret);
            return 0;
        case kKeyHome:
            move(control ? 0 : t.LineStart(line));
            return 0;
        case kKeyEnd:
            move(control ? t.Length() : LineEnd(t, line));
            return 0;
        case kKeyPageUp:
            move(column(std::max(0, line - visible)));
            return 0;
        case kKeyPageDown:
            move(column(std::min(t.Lines() - 1, line + visible)));
            return 0;
        case kKeyBackspace:
            if (editable) {
                // Removes the selection if there is one, else the character before the caret. At
                // the start of the text Previous gives 0, so the range is empty.
                Replace(w, from == to ? Previous(t, t.caret) : from, to, {});
                ShowCaret(w);
            }
            return 0;
        case kKeyDelete:
            if (editable) {
                Replace(w, from, from == to ? Next(t, t.caret) : to, {});
                ShowCaret(w);
            }
            return 0;
        default:
            return 0;
        }
    }
    case kMsgWheel:
        // One notch of 120 away from the user gives -3, three lines up; -240 gives 6 lines down.
        TextScrollLines(h, -HighHalf(wp) / 120 * 3);
        return 0;
    case kMsgVScroll: {
        int top = t.top;
        auto code = static_cast<unsigned>(wp);
        if (auto to = ScrollStep(code, top, 1, Visible(w), static_cast<int>(lp)))
            top = static_cast<int>(*to);
        else if (code == kScrollTop)
            top = 0;
        else if (code == kScrollBottom)
            top = t.Lines();
        else
            return 0;
        // The bottom code asks for one line past the last, which TextScrollLines brings back to
        // the last line. It takes a distance, hence the subtraction.
        TextScrollLines(h, top - t.top);
        return 0;
    }
    case kMsgHScroll: {
        Rect inner = Inner(w);
        int width = inner.Width(), step = std::max(1, GetFontMetrics(FontOf(w)).averageCharWidth);
        // The furthest scroll puts the end of the extent at the right edge: an extent of 500 in a
        // width of 200 gives 300.
        int limit = std::max(0, HorizontalExtent(w) - width), x = t.scrollX;
        auto code = static_cast<unsigned>(wp);
        if (auto to = ScrollStep(code, x, step, width, static_cast<int>(lp)))
            x = static_cast<int>(*to);
        else if (code == kScrollTop)
            x = 0;
        else if (code == kScrollBottom)
            x = limit;
        else
            return 0;
        t.scrollX = std::clamp(x, 0, limit);
        Invalidate(h);
        return 0;
    }
    case kMsgSetFocus:
        // The caret is painted only with the focus, so gaining or losing it needs a repaint.
        Invalidate(h);
        Notify(w, kNotifySetFocus);
        return 0;
    case kMsgKillFocus:
        Invalidate(h);
        return 0;
    default:
        return 0;
    }
}

// ---- Operations

void TextSet(Handle pane, std::string_view text) {
    WindowData *w = Sys().Find(pane);
    if (!w || !w->textPane)
        return;
    TextState &t = *w->textPane;
    t.buffer.assign(text);
    // Must come before RebuildIndex, which scans from t.start.
    t.start = 0;
    RebuildIndex(t);
    t.caret = t.anchor = t.top = t.scrollX = 0;
    Invalidate(pane);
}

std::string TextGet(Handle pane) {
    TextState *t = StateOf(pane);
    return t ? std::string(t->Text()) : std::string();
}

int TextLength(Handle pane) {
    TextState *t = StateOf(pane);
    return t ? t->Length() : 0;
}

void TextReplace(Handle pane, int start, int end, std::string_view text) {
    WindowData *w = Sys().Find(pane);
    if (w && w->textPane)
        Replace(*w, start, end, text);
}

void TextDropFront(Handle pane, int count) {
    WindowData *w = Sys().Find(pane);
    if (!w || !w->textPane || count <= 0)
        return;
    TextState &t = *w->textPane;
    // Dropping more than there is empties the text, which still leaves one line.
    count = std::min(count, t.Length());
    int linesBefore = t.Lines();
    t.start += static_cast<std::size_t>(count);
    // Passes over each line whose successor starts at or before the cut. With starts 0, 4 and 8,
    // dropping 5 bytes makes the line at 4 the first.
    while (t.firstLine + 1 < t.lineStarts.size() && t.lineStarts[t.firstLine + 1] <= t.start)
        ++t.firstLine;
    // A line cut in the middle now starts at the cut, 5 in that example.
    t.lineStarts[t.firstLine] = t.start;
    int dropped = linesBefore - t.Lines();
    // Positions count from t.start, which has moved on by count, so they move back by as much; one
    // inside the dropped text goes to 0.
    t.caret = std::max(0, t.caret - count);
    t.anchor = std::max(0, t.anchor - count);
    // Moves back by the lines lost, so the same text stays at the top unless it was dropped
    // itself.
    t.top = std::max(0, t.top - dropped);
    // The dropped front is given back once it outweighs the text, so the cost stays linear.
    if (t.start > 65536 && t.start > t.buffer.size() / 2) {
        t.buffer.erase(0, t.start);
        // The offsets are taken down by the old t.start, so it may be set to 0 only after this
        // loop.
        for (std::size_t i = t.firstLine; i < t.lineStarts.size(); ++i)
            t.lineStarts[i] -= t.start;
        t.lineStarts.erase(t.lineStarts.begin(),
                           t.lineStarts.begin() + static_cast<std::ptrdiff_t>(t.firstLine));
        t.firstLine = 0;
        t.start = 0;
    }
    Invalidate(pane);
}

void TextSetSelection(Handle pane, int start, int end) {
    WindowData *w = Sys().Find(pane);
    if (!w || !w->textPane)
        return;
    TextState &t = *w->textPane;
    // The anchor takes start and the caret takes end, so a start beyond the end puts the caret in
    // front. Nothing scrolls here; TextScrollCaretIntoView does that.
    t.anchor = Clamp(t, start);
    t.caret = Clamp(t, end);
    Invalidate(pane);
}

void TextGetSelection(Handle pane, int *start, int *end) {
    // For a handle that is no pane, *start and *end keep the values the caller gave them.
    TextState *t = StateOf(pane);
    if (!t)
        return;
    *start = std::min(t->caret, t->anchor);
    *end = std::max(t->caret, t->anchor);
}

int TextLineCount(Handle pane) {
    TextState *t = StateOf(pane);
    return t ? t->Lines() : 0;
}

int TextLineOf(Handle pane, int position) {
    TextState *t = StateOf(pane);
    return t ? LineOf(*t, position) : 0;
}

int TextLineStart(Handle pane, int line) {
    TextState *t = StateOf(pane);
    // A line that does not exist gives -1, as 0 is the start of a real line.
    return t && line >= 0 && line < t->Lines() ? t->LineStart(line) : -1;
}

std::string TextLine(Handle pane, int line) {
    TextState *t = StateOf(pane);
    if (!t || line < 0 || line >= t->Lines())
        return {};
    return std::string(t->Text().substr(t->LineStart(line), LineEnd(*t, line) - t->LineStart(line)));
}

int TextFirstVisibleLine(Handle pane) {
    TextState *t = StateOf(pane);
    return t ? t->top : 0;
}

void TextScrollLines(Handle pane, int lines) {
    WindowData *w = Sys().Find(pane);
    if (!w || !w->textPane)
        return;
    TextState &t = *w->textPane;
    // The last line may stand at the top with empty space below it, but the text cannot be
    // scrolled away altogether.
    int top = std::clamp(t.top + lines, 0, std::max(0, t.Lines() - 1));
    if (top == t.top)
        return;
    t.top = top;
    Invalidate(pane);
    // Sent only when the top line has changed, and after t.top is set, so the parent already finds
    // the new value. ShowCaret moves the top without this notice.
    Notify(*w, kNotifyVScroll);
}

void TextScrollCaretIntoView(Handle pane) {
    if (WindowData *w = Sys().Find(pane); w && w->textPane)
        ShowCaret(*w);
}

int TextVisibleLines(Handle pane) {
    WindowData *w = Sys().Find(pane);
    return w && w->textPane ? Visible(*w) : 0;
}

int TextFind(Handle pane, int from, std::string_view text) {
    TextState *t = StateOf(pane);
    // An empty text is never found; otherwise the search would report a match wherever it began.
    if (!t || text.empty())
        return -1;
    std::string_view s = t->Text();
    // A match at from itself counts, so a search for the next one has to start beyond the last
    // result.
    auto it = std::search(s.begin() + std::clamp(from, 0, t->Length()), s.end(), text.begin(), text.end(),
                          CaseFreeEqual);
    return it == s.end() ? -1 : static_cast<int>(it - s.begin());
}

void TextSetColours(Handle pane, Colour text, Colour back) {
    // Asked while painting too: only a change repaints.
    if (TextState *t = StateOf(pane); t && (!t->coloured || t->ink != text || t->back != back)) {
        t->ink = text;
        t->back = back;
        // From here on PaintTextPane uses these two colours instead of those the parent offers.
        t->coloured = true;
        Invalidate(pane);
    }
}

} // namespace wsys

// The single-line edit: its text is the window's text; a caret and a selection that never stop inside
// a UTF-8 sequence, a limit on typed text, automatic horizontal scrolling, and the clipboard keys.
#include "platform/window/layer.h"

#include <algorithm>

namespace wsys {

namespace {

// Implements the editing field over a window's UTF-8 text, with the caret and the anchor held as
// byte offsets into it. EditProcedure turns keys, typed bytes and presses into new offsets or into
// a call of Replace, which changes the text, joins both offsets after it and lets Follow scroll
// and repaint. PaintEdit and PositionAt both work from Inner and scrollX, so a press is matched
// against the text where it was drawn. The functions that take a handle do nothing, or answer 0,
// for a window that is no edit.
bool Continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Steps one byte, then over the continuation bytes after it. In "é" (C3 A9) position 0 goes to 1,
// finds A9 there and ends at 2. At or past the end it answers the text's size.
int NextStop(const std::string &t, int pos) {
    if (pos >= static_cast<int>(t.size()))
        return static_cast<int>(t.size());
    ++pos;
    while (pos < static_cast<int>(t.size()) && Continuation(static_cast<unsigned char>(t[pos])))
        ++pos;
    return pos;
}

// The mirror of NextStop: in "aé" (61 C3 A9) position 3 goes to 2, a continuation byte, and stops
// at 1 on the lead byte. Position 0 stays 0.
int PreviousStop(const std::string &t, int pos) {
    if (pos <= 0)
        return 0;
    --pos;
    while (pos > 0 && Continuation(static_cast<unsigned char>(t[pos])))
        --pos;
    return pos;
}

Font FontOf(const WindowData &w) { return w.font ? w.font : StockLabelFont(); }

// Where the text goes: off the field's edges by a few pixels, as the sunken field and the bordered
// one both show an edge that text must not touch.
Rect Inner(const WindowData &w) {
    Rect r{0, 0, w.rect.Width(), w.rect.Height()};
    if (w.style & kStyleBorder)
        r = {r.left + 3, r.top + 2, r.right - 3, r.bottom - 2};
    else if (w.style & kStyleSunken)
        r = {r.left + 3, r.top, r.right - 3, r.bottom};
    return r;
}

// The parent's handler runs before this returns and may do anything to the window, so
// EditProcedure makes the call the last step of a message.
void Notify(WindowData &w, int code) {
    if (w.parent)
        SendMessage(w.parent, kMsgCommand, MakeWord(w.id, code), static_cast<Word>(w.handle));
}

// Keeps the caret within the visible part of the field, and the text's end no further left than the
// field's end: a text that fits shows from its first character.
void Follow(WindowData &w) {
    EditState &e = *w.edit;
    Font font = FontOf(w);
    int caretX = TextWidth(font, std::string_view(w.text).substr(0, e.caret));
    // Two pixels are held back at the right, so a caret after the last visible character still
    // falls inside the clip that PaintEdit sets.
    int width = Inner(w).Width() - 2;
    // With a width of 100 and the caret at 130, an unscrolled field scrolls to 30, which puts the
    // caret at the right end.
    if (caretX - e.scrollX > width)
        e.scrollX = caretX - width;
    if (caretX < e.scrollX)
        e.scrollX = caretX;
    // After a deletion the old scroll may be too large: a text of 110 in a width of 100 allows at
    // most 10, and one of 80 allows 0. The inner max also keeps the upper bound from falling below
    // the lower one, which std::clamp requires.
    e.scrollX = std::clamp(e.scrollX, 0, std::max(0, TextWidth(font, w.text) - width));
    Invalidate(w.handle);
}

// Finds the caret position nearest to x, a coordinate of the window. Left of the text gives 0,
// right of it the text's size.
int PositionAt(const WindowData &w, int x) {
    Font font = FontOf(w);
    int target = x - Inner(w).left + w.edit->scrollX;
    int pos = 0;
    while (pos < static_cast<int>(w.text.size())) {
        int next = NextStop(w.text, pos);
        // Whole prefixes are measured, as in PaintEdit, so the edges agree with the drawing. For a
        // character from 12 to 18 the middle is 15: a target of 14 stops before it, 15 or more
        // goes past it.
        int mid = (TextWidth(font, std::string_view(w.text).substr(0, pos)) +
                   TextWidth(font, std::string_view(w.text).substr(0, next))) /
                  2;
        if (mid > target)
            break;
        pos = next;
    }
    return pos;
}

// The anchor is the end that stays put, so the caret may lie on either side of it: caret 2 and
// anchor 7 give 2 and 7 in order.
std::pair<int, int> Selection(const EditState &e) {
    return {std::min(e.caret, e.anchor), std::max(e.caret, e.anchor)};
}

// Replaces the selection with text typed or pasted, within the limit: false when the limit stops it.
bool Replace(WindowData &w, std::string_view text) {
    EditState &e = *w.edit;
    auto [from, to] = Selection(e);
    // The selected bytes are about to go, so they count as free: limit 10, 10 bytes of text and 3
    // selected leave 3. The inner min covers a text already over the limit, where the unsigned
    // subtraction would otherwise wrap to a huge room.
    std::size_t room =
        static_cast<std::size_t>(e.limit) - std::min<std::size_t>(e.limit, w.text.size() - (to - from));
    bool fits = text.size() <= room;
    if (!fits) {
        text = text.substr(0, room);
        while (!text.empty() && Continuation(static_cast<unsigned char>(text.back())))
            text.remove_suffix(1);
    }
    w.text.replace(from, to - from, text);
    // With both offsets equal nothing stays selected. Passing an empty text therefore deletes the
    // selection, which is how cut, Backspace and Delete work.
    e.caret = e.anchor = from + static_cast<int>(text.size());
    Follow(w);
    return fits;
}

} // namespace

void PaintEdit(WindowData &w, Canvas &canvas) {
    EditState &e = *w.edit;
    Rect area{0, 0, w.rect.Width(), w.rect.Height()};
    canvas.SetBackColour(Rgb(255, 255, 255));
    // The parent gets the canvas itself and may set its colours before answering with a brush; no
    // parent or a zero answer means a white field.
    Brush brush =
        w.parent ? static_cast<Brush>(SendMessage(w.parent, kMsgColourEdit, reinterpret_cast<Word>(&canvas),
                                                  static_cast<Word>(w.handle)))
                 : 0;
    // Read only after the parent has answered, so that a text colour it set on the canvas is the
    // one used.
    Colour ink = canvas.TextColour();
    canvas.FillRect(area, brush ? BrushColour(brush) : Rgb(255, 255, 255));
    if (w.style & kStyleBorder)
        canvas.DrawEdge(area, Edge::kSunken);
    Rect inner = Inner(w);
    // A scrolled text starts left of the field, and without the clip it would run over the edge
    // just drawn.
    canvas.PushClip(inner);
    Font font = FontOf(w);
    // Where the text's first character goes, often outside the field: a left edge of 3 scrolled by
    // 30 gives -27.
    int x0 = inner.left - e.scrollX;
    auto [from, to] = Selection(e);
    bool focused = Sys().focus == w.handle;
    // The highlight goes down before the text, which is then drawn over it. Without the focus the
    // selection is kept but not shown.
    if (from != to && focused) {
        int a = TextWidth(font, std::string_view(w.text).substr(0, from));
        int b = TextWidth(font, std::string_view(w.text).substr(0, to));
        canvas.FillRect({x0 + a, inner.top, x0 + b, inner.bottom}, kHighlightColour);
    }
    canvas.SetTextColour(w.enabled ? ink : kGreyTextColour);
    // The rectangle runs far past the right edge, leaving it to the clip to cut a long text.
    canvas.Text({x0, inner.top, inner.right + 100000, inner.bottom}, w.text, kTextLeft | kTextVCentre);
    if (focused) {
        int cx = x0 + TextWidth(font, std::string_view(w.text).substr(0, e.caret));
        canvas.Line({cx, inner.top + 1}, {cx, inner.bottom - 2}, ink);
    }
    canvas.PopClip();
}

// Characters and keys bring the modifiers in lp; mouse messages bring them in wp, with x in the
// low half of lp.
Word EditProcedure(WindowData &w, MessageType type, Word wp, Word lp) {
    EditState &e = *w.edit;
    bool readOnly = w.style & kStyleReadOnly;
    int size = static_cast<int>(w.text.size());
    // The text may have become shorter since the last message, and the offsets are used below as
    // positions in it.
    e.caret = std::min(e.caret, size);
    e.anchor = std::min(e.anchor, size);
    switch (type) {
    case kMsgChar: {
        unsigned char c = static_cast<unsigned char>(wp);
        // Backspace and Delete do their work as keys below, so their characters 0x08 and 0x7F must
        // not be inserted as text.
        if (readOnly || c < 0x20 || c == 0x7F || (lp & (kModControl | kModAlt)))
            return 0;
        char byte = static_cast<char>(c);
        if (!Replace(w, std::string_view(&byte, 1)))
            Notify(w, kNotifyEditOutOfSpace);
        return 0;
    }
    case kMsgKeyDown: {
        int key = static_cast<int>(wp), modifiers = static_cast<int>(lp);
        bool shift = modifiers & kModShift, control = modifiers & kModControl;
        auto [from, to] = Selection(e);
        // With Shift down the anchor stays and the selection grows or shrinks; otherwise the
        // anchor follows and the selection is dropped.
        auto move = [&](int pos) {
            e.caret = pos;
            if (!shift)
                e.anchor = pos;
            Follow(w);
        };
        if (control && !shift && key == 'A') {
            // Selects the whole text, the caret at its end.
            e.anchor = 0;
            move(size);
            // Shift is up here, so move has just put the anchor at the end as well; it has to go
            // back to 0 for the text to be selected.
            e.anchor = 0;
            Invalidate(w.handle);
            return 0;
        }
        // Copying is allowed in a read-only field. An empty selection leaves the clipboard as it
        // was.
        if ((control && key == 'C') || (control && key == kKeyInsert)) {
            if (from != to)
                SetClipboardText(std::string_view(w.text).substr(from, to - from));
            return 0;
        }
        // Has to come before the switch, whose plain Delete would remove the selection without
        // putting it on the clipboard.
        if ((control && key == 'X') || (shift && key == kKeyDelete)) {
            if (from != to && !readOnly) {
                SetClipboardText(std::string_view(w.text).substr(from, to - from));
                Replace(w, {});
            }
            return 0;
        }
        if ((control && key == 'V') || (shift && key == kKeyInsert)) {
            if (readOnly)
                return 0;
            std::string text = GetClipboardText();
            // Cuts at the first line end: "ab\r\ncd" pastes "ab". Without one, find_first_of gives
            // npos and the whole text is kept.
            text = text.substr(0, text.find_first_of("\r\n"));
            if (!Replace(w, text))
                Notify(w, kNotifyEditOutOfSpace);
            return 0;
        }
        switch (key) {
        case kKeyLeft:
            // Without Shift an existing selection collapses to its near end instead of the caret
            // moving: from 2 to 5, Left goes to 2 and Right to 5.
            move(shift || from == to ? PreviousStop(w.text, e.caret) : from);
            return 0;
        case kKeyRight:
            move(shift || from == to ? NextStop(w.text, e.caret) : to);
            return 0;
        case kKeyHome:
            move(0);
            return 0;
        case kKeyEnd:
            move(size);
            return 0;
        case kKeyBackspace:
            if (readOnly)
                return 0;
            // With nothing selected, the character before the caret is selected for Replace to
            // remove. At position 0 the selection stays empty and the text unchanged.
            if (from == to)
                e.anchor = PreviousStop(w.text, e.caret);
            Replace(w, {});
            return 0;
        case kKeyDelete:
            if (readOnly)
                return 0;
            if (from == to)
                e.anchor = NextStop(w.text, e.caret);
            Replace(w, {});
            return 0;
        default:
            return 0;
        }
    }
    case kMsgLeftDown:
    case kMsgLeftDouble: {
        SetFocus(w.handle);
        WindowData *self = Sys().Find(w.handle);
        if (!self)
            return 0;
        self->edit->caret = PositionAt(*self, LowHalf(lp));
        if (!(wp & kModShift))
            self->edit->anchor = self->edit->caret;
        // A double press selects the whole text, not a word, whatever position the press itself
        // gave.
        if (type == kMsgLeftDouble) {
            self->edit->anchor = 0;
            self->edit->caret = static_cast<int>(self->text.size());
        }
        Follow(*self);
        return 0;
    }
    case kMsgMiddleDown: {
        // Pastes the first line of the PRIMARY selection where pressed.
        if (readOnly)
            return 0;
        // Dropping the selection first makes the paste an insertion at the press instead of a
        // replacement of what was selected.
        e.caret = e.anchor = PositionAt(w, LowHalf(lp));
        std::string text = GetPrimaryText();
        text = text.substr(0, text.find_first_of("\r\n"));
        if (!Replace(w, text))
            Notify(w, kNotifyEditOutOfSpace);
        return 0;
    }
    // The caret and the highlight show only with the focus, so gaining and losing it both repaint;
    // only gaining it is told to the parent.
    case kMsgSetFocus:
        Invalidate(w.handle);
        Notify(w, kNotifySetFocus);
        return 0;
    case kMsgKillFocus:
        Invalidate(w.handle);
        return 0;
    default:
        return 0;
    }
}

// Counts bytes. Zero or a negative limit restores 32767, and a text already longer is not cut.
void EditSetLimit(Handle edit, int limit) {
    if (WindowData *w = Sys().Find(edit); w && w->edit)
        w->edit->limit = limit > 0 ? limit : 32767;
}

int EditLimit(Handle edit) {
    WindowData *w = Sys().Find(edit);
    return w && w->edit ? w->edit->limit : 0;
}

// The start becomes the anchor and the end the caret, so a start after the end puts the caret on
// the left. A negative end means the end of the text, and 0 with -1 selects it whole.
void EditSetSelection(Handle edit, int start, int end) {
    WindowData *w = Sys().Find(edit);
    if (!w || !w->edit)
        return;
    int size = static_cast<int>(w->text.size());
    w->edit->anchor = std::clamp(start, 0, size);
    w->edit->caret = end < 0 ? size : std::clamp(end, 0, size);
    Follow(*w);
}

// Gives the lower offset first, whichever end the caret is on. Both results stay unwritten when
// the handle is no edit, so the caller must set them beforehand.
void EditGetSelection(Handle edit, int *start, int *end) {
    WindowData *w = Sys().Find(edit);
    if (!w || !w->edit)
        return;
    auto [from, to] = Selection(*w->edit);
    *start = from;
    *end = to;
}

} // namespace wsys

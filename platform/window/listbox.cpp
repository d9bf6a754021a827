// The list box: rows of byte texts in one arena, single, multiple or extended selection, a caret and
// a top row, tab stops, a horizontal extent, and painting of the visible rows only.
#include "platform/window/layer.h"

#include <algorithm>
#include <cctype>

namespace wsys {

namespace {

// Null for a handle that names no window and for a window that is not a list. The list operations
// below rely on this to answer a neutral value instead of failing.
ListState *StateOf(Handle h) {
    WindowData *w = Sys().Find(h);
    return w && w->list ? w->list.get() : nullptr;
}

Font FontOf(const WindowData &w) { return w.font ? w.font : StockLabelFont(); }

int RowHeight(const WindowData &w) {
    FontMetrics m = GetFontMetrics(FontOf(w));
    // At least 1, because the height is a divisor in Layout, Visible and RowAt.
    return std::max(1, m.height + m.externalLeading);
}

// The rows' area (inside the border, beside the bars that show) and the bars: the rows (or the
// owner's range) against the height, the extent against the width.
std::pair<Rect, ShownBars> Layout(const WindowData &w) {
    const ListState &l = *w.list;
    // The horizontal bar also stays while the list is scrolled sideways, even when the extent now
    // fits, so the user can still scroll back.
    return AreaBesideBars(
        w, [&](int height) { return std::max(l.Count(), l.rangeMax) > std::max(1, height / RowHeight(w)); },
        [&](int width) { return l.extent > width || l.scrollX > 0; });
}

Rect Inner(const WindowData &w) { return Layout(w).first; }

// Counts whole rows only, so a row cut by the bottom edge is painted but not counted. The floor of
// 1 keeps a page size for a list lower than one row.
int Visible(const WindowData &w) { return std::max(1, Inner(w).Height() / RowHeight(w)); }

bool Multi(const WindowData &w) { return w.style & (kStyleMultipleSelection | kStyleExtendedSelection); }

// Selection lives in two places: a flag for each row in a multiple or extended list, the single
// index current otherwise. The index must be a valid row, since the flags are read without a
// check.
bool IsSelected(const WindowData &w, int i) {
    const ListState &l = *w.list;
    return Multi(w) ? l.selected[i] != 0 : i == l.current;
}

// The list's scroll bars: rows (or the owner's range) vertically, the extent horizontally.
std::pair<ScrollBar, ScrollBar> Bars(const WindowData &w) {
    const ListState &l = *w.list;
    auto [inner, shown] = Layout(w);
    ScrollBar vertical, horizontal;
    if (shown.vertical)
        vertical = MakeScrollBar({inner.right, inner.top, inner.right + kScrollBarWidth, inner.bottom}, true,
                                 std::max(l.Count(), l.rangeMax), Visible(w), l.top);
    if (shown.horizontal)
        horizontal = MakeScrollBar({inner.left, inner.bottom, inner.right, inner.bottom + kScrollBarWidth},
                                   false, std::max(l.extent, inner.Width()), inner.Width(), l.scrollX);
    return {vertical, horizontal};
}

// Keeps the last page full: with 10 rows and 4 visible, top is at most 6. The limit comes from the
// real rows and not from the owner's range, and a list that fits whole stays at 0.
void Clamp(WindowData &w) {
    ListState &l = *w.list;
    l.top = std::clamp(l.top, 0, std::max(0, l.Count() - Visible(w)));
}

// Scrolls by the least that brings the caret into view. With 4 rows visible and top at 0, a caret
// on row 9 gives top 9 - 4 + 1 = 6; a caret above the view becomes the top row itself.
void ShowCaret(WindowData &w) {
    ListState &l = *w.list;
    int visible = Visible(w);
    if (l.caret < l.top)
        l.top = l.caret;
    else if (l.caret >= l.top + visible)
        l.top = l.caret - visible + 1;
    Clamp(w);
}

// Asks for a repaint, then tells the parent through a command message holding the id and the code.
// The parent's handler runs before this returns and may destroy the list, so a caller must look
// the window up again before it touches it afterwards.
void Notify(WindowData &w, int code) {
    Handle h = w.handle, parent = w.parent;
    int id = w.id;
    Invalidate(h);
    if (parent)
        SendMessage(parent, kMsgCommand, MakeWord(id, code), static_cast<Word>(h));
}

// The pixel of each tab stop, from dialog units of the list's font.
int NextTab(const WindowData &w, int pen) {
    // Four dialog units make one average character. With an average of 6 pixels, a stop at 20 lies
    // at 20 * 6 / 4 = 30 pixels.
    int unit = std::max(1, GetFontMetrics(FontOf(w)).averageCharWidth);
    // The first stop beyond the pen wins, so the stops have to be in rising order. A pen exactly
    // on a stop moves on to the next one.
    for (int stop : w.list->tabStops) {
        int x = stop * unit / 4;
        if (x > pen)
            return x;
    }
    // Past the last stop, or with none set, stops repeat every 32 units. With an average of 6
    // pixels the step is 48, so a pen at 50 goes to (50 / 48 + 1) * 48 = 96.
    int step = 32 * unit / 4;
    return (pen / step + 1) * step;
}

// Draws the row piece by piece between tabs. The pen counts from the start of the row's text and
// leaves out the scrolling, so the tab columns stay in line when the list moves sideways.
void DrawRow(WindowData &w, Canvas &canvas, const Rect &row, std::string_view text) {
    int pen = 0;
    while (true) {
        std::size_t tab = text.find('\t');
        std::string_view part = text.substr(0, tab);
        int x = row.left + kTextInset - w.list->scrollX + pen;
        // A list that scrolls sideways holds its rows' whole extent; any other cuts a row with "…".
        const bool sideways = (w.style & kStyleHScroll) != 0;
        // The room has to reach the end of the extent, or the layout check would report a text
        // that can be scrolled into view. With an extent of 300, scrollX 50, an inset of 2 and a
        // row from 0 to 100, the text starts at -48 and its room ends at 252, which is 300 pixels.
        const int right = sideways ? std::max(row.right, row.left + kTextInset - w.list->scrollX + w.list->extent) : row.right;
        canvas.Text({x, row.top, right, row.bottom}, part, kTextLeft | kTextVCentre | (sideways ? 0 : kTextEllipsis));
        if (tab == std::string_view::npos)
            break;
        pen = NextTab(w, pen + canvas.TextWidth(part));
        text.remove_prefix(tab + 1);
    }
}

// A row outside the list, such as -1, clears every flag of a multiple or extended list. A single
// list takes the value as it is, so there the caller passes -1 or a valid row.
void SelectOnly(WindowData &w, int row) {
    ListState &l = *w.list;
    if (Multi(w)) {
        std::fill(l.selected.begin(), l.selected.end(), 0);
        if (row >= 0 && row < l.Count())
            l.selected[row] = 1;
    } else {
        l.current = row;
    }
}

// Replaces the whole selection with the rows between the two ends, both included, in either order.
// Both ends must be valid rows.
void SelectRange(WindowData &w, int from, int to) {
    ListState &l = *w.list;
    std::fill(l.selected.begin(), l.selected.end(), 0);
    for (int i = std::min(from, to); i <= std::max(from, to); ++i)
        l.selected[i] = 1;
}

} // namespace

void PaintList(WindowData &w, Canvas &canvas) {
    ListState &l = *w.list;
    Rect area{0, 0, w.rect.Width(), w.rect.Height()};
    canvas.SetBackColour(Rgb(255, 255, 255));
    Handle asked = w.parent;
    // The parent may choose the colours: it gets the canvas, can set the text colour on it, and
    // answers a brush for the background. No parent or a brush of 0 means white.
    Brush brush = asked
                      ? static_cast<Brush>(SendMessage(asked, kMsgColourList, reinterpret_cast<Word>(&canvas),
                                                       static_cast<Word>(w.handle)))
                      : 0;
    Colour back = brush ? BrushColour(brush) : Rgb(255, 255, 255);
    // Read only after the parent has answered, so that a text colour it set on the canvas is the
    // one used for the rows.
    Colour ink = canvas.TextColour();
    canvas.FillRect(area, back);
    if (w.style & kStyleBorder)
        canvas.DrawEdge(area, Edge::kSunken);
    Rect inner = Inner(w);
    auto [vertical, horizontal] = Bars(w);
    PaintScrollBar(canvas, vertical);
    PaintScrollBar(canvas, horizontal);
    // While redraw is off the background, border and bars are still painted, but no rows.
    if (!l.redraw)
        return;
    canvas.PushClip(inner);
    int height = RowHeight(w);
    // Starts at the top row and stops at the first row that would begin below the area, so the
    // cost depends on the height of the list and not on its number of rows. The clip cuts the last
    // row when it fits only in part.
    for (int i = l.top, y = inner.top; i < l.Count() && y < inner.bottom; ++i, y += height) {
        Rect row{inner.left, y, inner.right, y + height};
        bool lit = IsSelected(w, i);
        if (lit)
            canvas.FillRect(row, kHighlightColour);
        // With greyFrom at 3, rows 3 and later are grey; a negative value greys none. A selected
        // row keeps the light text colour either way.
        bool grey = !w.enabled || (l.greyFrom >= 0 && i >= l.greyFrom);
        canvas.SetTextColour(lit ? kLightColour : (grey ? kGreyTextColour : ink));
        DrawRow(w, canvas, row, l.Text(i));
        if (i == l.caret && Sys().focus == w.handle)
            canvas.FrameRect(row, kDarkColour);
    }
    // An empty list that has the keys shows them where its first row would be.
    if (l.Count() == 0 && Sys().focus == w.handle)
        canvas.FrameRect({inner.left, inner.top, inner.right, inner.top + height}, kDarkColour);
    canvas.PopClip();
}

// The row under a point of the list's client area (a mouse message's lParam), -1 for none.
static int RowAt(WindowData &w, Word lp) {
    Rect inner = Inner(w);
    int y = HighHalf(lp), x = LowHalf(lp);
    if (!inner.Contains({x, y}))
        return -1;
    // With top at 5 and rows 16 high, a point 40 pixels below the area's top gives 5 + 40 / 16 =
    // row 7. The empty space under the last row gives -1.
    int row = w.list->top + (y - inner.top) / RowHeight(w);
    return row >= 0 && row < w.list->Count() ? row : -1;
}

// A press on the list: it takes the focus; the row pressed, -1 for none (or when the list went).
static int PressedRow(Handle h, Word lp) {
    // Moving the focus sends messages whose handlers may destroy this list, hence the new lookup
    // before the row is worked out.
    SetFocus(h);
    WindowData *self = Sys().Find(h);
    return self ? RowAt(*self, lp) : -1;
}

Word ListProcedure(WindowData &w, MessageType type, Word wp, Word lp) {
    ListState &l = *w.list;
    Handle h = w.handle;
    if (type == kMsgLeftDown || type == kMsgLeftDouble || type == kMsgMouseMove || type == kMsgLeftUp) {
        // The scroll bars get the mouse first, so a press on a bar never selects a row. Moves and
        // releases are passed on to them too, though the switch below has no case for either.
        auto [vertical, horizontal] = Bars(w);
        if (ScrollBarMouse(w, type, lp, vertical, horizontal))
            return 0;
    }
    switch (type) {
    case kMsgHScroll: {
        int width = Inner(w).Width(), step = std::max(1, GetFontMetrics(FontOf(w)).averageCharWidth);
        // The furthest scroll puts the end of the extent at the right edge: an extent of 500 in a
        // width of 200 gives 300. A line step is one average character and a page is the whole
        // width.
        int limit = std::max(0, l.extent - width), x = l.scrollX;
        auto code = static_cast<unsigned>(wp);
        if (auto to = ScrollStep(code, x, step, width, static_cast<int>(lp)))
            x = static_cast<int>(*to);
        else if (code == kScrollTop)
            x = 0;
        else if (code == kScrollBottom)
            x = limit;
        else
            return 0;
        l.scrollX = std::clamp(x, 0, limit);
        Invalidate(h);
        return 0;
    }
    case kMsgLeftDown:
    case kMsgLeftDouble: {
        int row = PressedRow(h, lp);
        if (row < 0)
            return 0;
        // Not null here: PressedRow answers a row only when it has found the window again.
        WindowData *self = Sys().Find(h);
        int modifiers = static_cast<int>(wp);
        if (self->style & kStyleMultipleSelection) {
            l.selected[row] ^= 1;
        } else if (self->style & kStyleExtendedSelection) {
            // Shift selects from the anchor and leaves the anchor in place; Control flips one row,
            // and a plain press selects one row, and both move the anchor there. After a press on
            // row 2, Shift on row 5 selects 2 to 5, and Shift on row 0 then selects 0 to 2.
            if (modifiers & kModShift)
                SelectRange(*self, l.anchor, row);
            else if (modifiers & kModControl)
                l.selected[row] ^= 1, l.anchor = row;
            else
                SelectOnly(*self, row), l.anchor = row;
        } else {
            l.current = row;
        }
        l.caret = row;
        ShowCaret(*self);
        Notify(*self, kNotifySelectionChanged);
        // The double click is told after the selection change, so the parent already knows the
        // row. The window is looked up again because the first message may have destroyed it.
        if (type == kMsgLeftDouble)
            if (WindowData *again = Sys().Find(h))
                Notify(*again, kNotifyDoubleClick);
        return 0;
    }
    case kMsgRightDown: {
        // A popup menu acts on the row under the pointer: it becomes the selection first (a row
        // already selected keeps the rows selected with it). A drop-down's list takes no choice so.
        if (GetKind(Sys().TopOf(h)) == Kind::kPopup)
            return 0;
        int row = PressedRow(h, lp);
        if (row < 0)
            return 0;
        WindowData *self = Sys().Find(h);
        bool several = self->style & (kStyleMultipleSelection | kStyleExtendedSelection);
        if (several ? l.selected[row] : l.current == row)
            return 0;
        // The anchor moves with the new selection, so a later Shift press extends from this row.
        if (several)
            SelectOnly(*self, row), l.anchor = row;
        else
            l.current = row;
        l.caret = row;
        ShowCaret(*self);
        Notify(*self, kNotifySelectionChanged);
        return 0;
    }
    case kMsgKeyDown: {
        int key = static_cast<int>(wp), modifiers = static_cast<int>(lp);
        int visible = Visible(w), target = l.caret;
        switch (key) {
        case kKeyUp:
            target = l.caret - 1;
            break;
        case kKeyDown:
            target = l.caret + 1;
            break;
        case kKeyPageUp:
            target = l.caret - (visible - 1);
            // A page moves by one row less than is visible, so one row stays in view for the
            // reader: with 5 visible, the caret goes from row 4 to row 8.
            break;
        case kKeyPageDown:
            target = l.caret + (visible - 1);
            break;
        case kKeyHome:
            target = 0;
            break;
        case kKeyEnd:
            target = l.Count() - 1;
            break;
        case kKeySpace:
            // The caret is 0 in an empty list, where no flag exists to flip, hence the test
            // against the count.
            if ((w.style & kStyleMultipleSelection) && l.caret < l.Count()) {
                l.selected[l.caret] ^= 1;
                Notify(w, kNotifySelectionChanged);
            }
            return 0;
        default:
            return 0;
        }
        // Must come before the clamp, whose upper bound would be -1 in an empty list, below its
        // lower bound.
        if (l.Count() == 0)
            return 0;
        target = std::clamp(target, 0, l.Count() - 1);
        l.caret = target;
        if (w.style & kStyleExtendedSelection) {
            if (modifiers & kModShift)
                SelectRange(w, l.anchor, target);
            else
                SelectOnly(w, target), l.anchor = target;
        } else if (!(w.style & kStyleMultipleSelection)) {
            l.current = target;
        }
        ShowCaret(w);
        // In a multiple selection list the movement keys carry only the caret and Space does the
        // choosing, so there is no selection change to tell. In the other lists the parent is told
        // even when the caret could not move, as with Down on the last row.
        if (w.style & kStyleMultipleSelection)
            Invalidate(h);
        else
            Notify(w, kNotifySelectionChanged);
        return 0;
    }
    case kMsgWheel: {
        // One notch of 120 moves three rows, and the sign turns round because a positive wheel
        // value means up: 120 gives -3 rows, -240 gives 6. A value under a full notch gives 0, as
        // the division comes first.
        int rows = -HighHalf(wp) / 120 * 3;
        // Goes through the vertical scroll message, so the lower end of the range is limited by
        // the same Clamp as the scroll bar's moves.
        SendMessage(h, kMsgVScroll, kScrollThumbPosition, std::max(0, l.top + rows));
        return 0;
    }
    case kMsgVScroll: {
        auto code = static_cast<unsigned>(wp);
        if (auto to = ScrollStep(code, l.top, 1, Visible(w), static_cast<int>(lp)))
            l.top = static_cast<int>(*to);
        else if (code == kScrollTop)
            l.top = 0;
        else if (code == kScrollBottom)
            l.top = l.Count();
        else
            return 0;
        Clamp(w);
        Invalidate(h);
        return 0;
    }
    case kMsgSetFocus:
    case kMsgKillFocus:
        Invalidate(h);
        return 0;
    default:
        return 0;
    }
}

// ---- The list's operations

int ListAddItem(Handle list, std::string_view text) {
    // Offsets, lengths and flags run in parallel, one entry for each row, and must grow and shrink
    // together. The parent gets no notification from this or the other operations below; only the
    // user's presses and keys send one.
    ListState *l = StateOf(list);
    if (!l)
        return -1;
    // The offset is the arena's size before the text goes in, so this must come before the append.
    // Adding "abc" and then "de" gives offsets 0 and 3.
    l->offsets.push_back(static_cast<std::uint32_t>(l->arena.size()));
    l->lengths.push_back(static_cast<std::uint32_t>(text.size()));
    l->selected.push_back(0);
    l->arena.append(text);
    if (l->redraw)
        Invalidate(list);
    return l->Count() - 1;
}

bool ListDeleteItem(Handle list, int index) {
    ListState *l = StateOf(list);
    if (!l || index < 0 || index >= l->Count())
        return false;
    // The arena keeps the bytes; they go when the list is cleared.
    l->offsets.erase(l->offsets.begin() + index);
    l->lengths.erase(l->lengths.begin() + index);
    l->selected.erase(l->selected.begin() + index);
    // The current row follows its text: with current at 3, deleting row 1 makes it 2, and deleting
    // row 3 itself leaves -1, no selection.
    auto shift = [index](int &i) {
        if (i > index)
            --i;
        else if (i == index)
            i = -1;
    };
    shift(l->current);
    // The caret, unlike the current row, always keeps a place: when its own row goes it takes the
    // row that moves up, or the new last row. In a list of 5, deleting row 4 under the caret puts
    // it on 3; an emptied list has it at 0. The anchor and the top row follow the same rule.
    l->caret = std::clamp(l->caret > index ? l->caret - 1 : l->caret, 0, std::max(0, l->Count() - 1));
    l->anchor = std::clamp(l->anchor > index ? l->anchor - 1 : l->anchor, 0, std::max(0, l->Count() - 1));
    l->top = std::clamp(l->top > index ? l->top - 1 : l->top, 0, std::max(0, l->Count() - 1));
    if (l->redraw)
        Invalidate(list);
    return true;
}

void ListClear(Handle list) {
    if (ListState *l = StateOf(list)) {
        // Tab stops and the redraw switch belong to the list's setup and survive the clearing.
        // Everything else starts again from its default, including the arena, the extent, the
        // scroll positions and the grey rows.
        std::vector<int> stops = std::move(l->tabStops);
        bool redraw = l->redraw;
        *l = ListState{};
        l->tabStops = std::move(stops);
        l->redraw = redraw;
        Invalidate(list);
    }
}

int ListCount(Handle list) {
    ListState *l = StateOf(list);
    return l ? l->Count() : 0;
}

bool ListItemText(Handle list, int index, std::string &text) {
    ListState *l = StateOf(list);
    if (!l || index < 0 || index >= l->Count())
        return false;
    text = l->Text(index);
    return true;
}

bool ListIsSelected(Handle list, int index) {
    WindowData *w = Sys().Find(list);
    // The range test has to come before IsSelected, which reads the flags without one.
    return w && w->list && index >= 0 && index < w->list->Count() && IsSelected(*w, index);
}

void ListSelect(Handle list, int index, bool select) {
    WindowData *w = Sys().Find(list);
    if (!w || !w->list || !Multi(*w))
        return;
    ListState &l = *w->list;
    // An index of -1 means every row and leaves the caret where it is. A single row takes the
    // caret with it, but the list does not scroll to show it. Single selection lists ignore the
    // whole call.
    if (index == -1)
        std::fill(l.selected.begin(), l.selected.end(), select ? 1 : 0);
    else if (index >= 0 && index < l.Count()) {
        l.selected[index] = select;
        l.caret = index;
    }
    Invalidate(list);
}

void ListSetCurrent(Handle list, int index) {
    WindowData *w = Sys().Find(list);
    if (!w || !w->list)
        return;
    ListState &l = *w->list;
    // An index outside the list counts as -1, which clears the selection but leaves the caret and
    // the scroll position alone.
    if (index < -1 || index >= l.Count())
        index = -1;
    if (Multi(*w))
        SelectOnly(*w, index);
    else
        l.current = index;
    if (index >= 0) {
        l.caret = index;
        ShowCaret(*w);
    }
    Invalidate(list);
}

int ListCurrent(Handle list) {
    ListState *l = StateOf(list);
    return l ? l->current : -1;
}

std::vector<int> ListSelectedItems(Handle list) {
    std::vector<int> items;
    WindowData *w = Sys().Find(list);
    if (!w || !w->list)
        return items;
    for (int i = 0; i < w->list->Count(); ++i)
        if (IsSelected(*w, i))
            items.push_back(i);
    return items;
}

int ListCaret(Handle list) {
    ListState *l = StateOf(list);
    return l ? l->caret : 0;
}

void ListSetCaret(Handle list, int index) {
    WindowData *w = Sys().Find(list);
    if (w && w->list && index >= 0 && index < w->list->Count()) {
        w->list->caret = index;
        ShowCaret(*w);
        Invalidate(list);
    }
}

int ListTop(Handle list) {
    ListState *l = StateOf(list);
    return l ? l->top : 0;
}

void ListSetTop(Handle list, int index) {
    WindowData *w = Sys().Find(list);
    if (!w || !w->list)
        return;
    // Any value may be passed: Clamp brings a negative one to 0 and a large one to the last full
    // page.
    w->list->top = index;
    Clamp(*w);
    Invalidate(list);
}

int ListFindPrefix(Handle list, int after, std::string_view prefix) {
    ListState *l = StateOf(list);
    if (!l || l->Count() == 0)
        return -1;
    int n = l->Count();
    // The search begins after the given row and wraps, trying that row last: in a list of 5 with
    // after at 3 the order is 4, 0, 1, 2, 3. An index outside the list starts at row 0. An empty
    // prefix matches the first row tried.
    int start = after < 0 || after >= n ? 0 : after + 1;
    for (int k = 0; k < n; ++k) {
        int i = (start + k) % n;
        std::string_view text = l->Text(i);
        if (text.size() < prefix.size())
            continue;
        bool same = true;
        // Compares byte by byte without regard to case. The cast is needed because tolower is
        // undefined for a negative char, which bytes above 127 can be.
        for (std::size_t c = 0; same && c < prefix.size(); ++c)
            same = std::tolower(static_cast<unsigned char>(text[c])) ==
                   std::tolower(static_cast<unsigned char>(prefix[c]));
        if (same)
            return i;
    }
    return -1;
}

void ListSetHorizontalExtent(Handle list, int pixels) {
    if (ListState *l = StateOf(list))
        l->extent = pixels;
}

int ListHorizontalExtent(Handle list) {
    ListState *l = StateOf(list);
    return l ? l->extent : 0;
}

void ListSetTabStops(Handle list, const std::vector<int> &stops) {
    if (ListState *l = StateOf(list)) {
        l->tabStops = stops;
        Invalidate(list);
    }
}

void ListSetRedraw(Handle list, bool redraw) {
    if (ListState *l = StateOf(list)) {
        // Lets a caller add many rows without asking for a repaint each time; switching it on
        // again asks for one that shows them all.
        l->redraw = redraw;
        if (redraw)
            Invalidate(list);
    }
}

int ListItemHeight(Handle list) {
    WindowData *w = Sys().Find(list);
    // Needs only the window's font, so it does not ask whether the window is a list, while
    // ListVisibleRows must, because Visible reads the list's state.
    return w ? RowHeight(*w) : 0;
}

int ListVisibleRows(Handle list) {
    WindowData *w = Sys().Find(list);
    return w && w->list ? Visible(*w) : 0;
}

void ListSetScrollRange(Handle list, int maximum) {
    // Counts only when it is larger than the number of rows, since Layout and Bars take the
    // greater of the two.
    if (ListState *l = StateOf(list))
        l->rangeMax = maximum;
}

int ListScrollRange(Handle list) {
    ListState *l = StateOf(list);
    return l ? l->rangeMax : 0;
}

void ListSetGreyFrom(Handle list, int row) {
    auto *w = Sys().Find(list);
    if (w && w->list) {
        w->list->greyFrom = row;
        Invalidate(list);
    }
}

} // namespace wsys

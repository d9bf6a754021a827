// The report list view: items in columns under a header of raised headings. Items are held (their
// texts, or texts asked of the owner when needed) or, in virtual mode, only counted and every text
// asked. The selection is a set of ranges, so selecting every item of a million holds two numbers.
#include "platform/window/layer.h"

#include <cctype>
#include <limits>
#include <utility>

namespace wsys {

namespace {

// Holds the state of a column list, paints it, answers its mouse, key and scroll messages and
// offers the operations a program calls by handle. MakeAreas is the hub: from the current state it
// works out the header, rows and scroll bars, and it pulls the scroll position back into range as
// it does so. Clicks and movement keys go through MoveFocus, which changes focus, anchor and
// selection together, scrolls the item into view and then notifies the parent window. Cell texts
// come from CellText, which may have to ask the parent, so the owner's code can run in the middle
// of painting or searching.
struct Column {
    std::string heading;
    ColumnAlign align = ColumnAlign::kLeft;
    int width = 0;
};

// texts may be shorter than the list of columns: a new item starts with none, and CellText gives
// an empty text for a column past the end.
struct HeldItem {
    Word data = 0;
    std::vector<std::string> texts; // by column; kReportTextOnDemand: asked of the owner
};

// Disjoint ranges [first, last] of selected items.
class Ranges {
  public:
    // Only the last range that starts at or before i can hold it, so one lookup is enough. With
    // [2,4] and [8,9], item 6 finds [2,4], whose end is below 6, so it is not selected.
    bool Contains(long long i) const {
        auto it = ranges_.upper_bound(i);
        return it != ranges_.begin() && std::prev(it)->second >= i;
    }
    // Selects or deselects from..to, both ends included and in either order. Selecting 4-6 beside
    // [1,3] and [8,9] gives [1,6] and [8,9], since touching ranges are joined. Deselecting 5 in
    // [1,9] leaves [1,4] and [6,9].
    void Set(long long from, long long to, bool select) {
        if (from > to)
            std::swap(from, to);
        long long lo = from, hi = to;
        // Pieces of cut ranges that lie outside from..to. They go back in after the walk, so the
        // loop never meets what it has just cut.
        std::vector<std::pair<long long, long long>> kept;
        // The ranges that touch [from - 1, to + 1], walked from the right.
        auto it = ranges_.upper_bound(to + 1);
        while (it != ranges_.begin()) {
            auto previous = std::prev(it);
            auto [a, b] = *previous;
            // Ranges are sorted and disjoint, so once one ends short of from - 1, those further
            // left end shorter still.
            if (b < from - 1)
                break;
            if (select) {
                // The range is swallowed: the new one widens to cover it, and the old entry is
                // erased below.
                lo = std::min(lo, a);
                hi = std::max(hi, b);
            } else if (b < from || a > to) {
                it = previous; // only adjacent: it stays
                continue;
            } else {
                // One range can leave a piece on both sides, when the deselected part lies wholly
                // inside it.
                if (a < from)
                    kept.emplace_back(a, from - 1);
                if (b > to)
                    kept.emplace_back(to + 1, b);
            }
            // erase returns the entry after the erased one, so the next turn's prev is the next
            // range to the left.
            it = ranges_.erase(previous);
        }
        if (select)
            ranges_[lo] = hi;
        for (auto [a, b] : kept)
            ranges_[a] = b;
    }
    void Clear() { ranges_.clear(); }
    // Adds up range lengths, so the cost depends on the number of ranges and not of items: [2,5]
    // and [9,9] give 4 + 1 = 5.
    long long Count() const {
        long long n = 0;
        for (auto [a, b] : ranges_)
            n += b - a + 1;
        return n;
    }
    // The first item after `after` (a walk over every selected item stays linear in their ranges).
    long long Next(long long after) const {
        // With [2,4] and [8,8], starting from -1 gives 2, then 3, 4 and 8, and after 8 comes -1.
        // Within a range the answer is simply the next number; otherwise it is the start of the
        // following range.
        auto it = ranges_.upper_bound(after);
        if (it != ranges_.begin() && std::prev(it)->second > after)
            return after + 1;
        return it == ranges_.end() ? -1 : it->first;
    }
    // Removes item i: the items after it move up by one.
    void Remove(long long i) {
        // The keys of a map can't be changed in place, so the shifted ranges are built in a new
        // one.
        std::map<long long, long long> moved;
        for (auto [a, b] : ranges_) {
            if (b < i) {
                moved[a] = b;
            } else if (a > i) {
                moved[a - 1] = b - 1;
            } else if (a < b) {
                // The range holds i and loses one item. A range of i alone meets none of the three
                // cases and is dropped.
                moved[a] = b - 1;
            }
        }
        ranges_ = std::move(moved);
        // Taking out an unselected item can bring two ranges together: [3,5] and [7,9] without
        // item 6 become [3,5] and [6,8], which must be joined to [3,8].
        Merge();
    }
    // Makes room at i: the items from i on move down by one.
    void Insert(long long i) {
        std::map<long long, long long> moved;
        for (auto [a, b] : ranges_) {
            if (b < i)
                moved[a] = b;
            else if (a >= i)
                moved[a + 1] = b + 1;
            else {
                // The new item is not selected, so a range that spans i is split around it:
                // inserting at 5 in [3,7] gives [3,4] and [6,8].
                moved[a] = i - 1;
                moved[i + 1] = b + 1;
            }
        }
        ranges_ = std::move(moved);
    }
    // Keeps items below n.
    void Truncate(long long n) { Set(n, std::numeric_limits<int>::max(), false); }
    std::string Text() const {
        std::string out;
        for (auto [a, b] : ranges_)
            out += " " + (a == b ? std::to_string(a) : std::to_string(a) + "-" + std::to_string(b));
        return out;
    }

  private:
    // Joins neighbours that overlap or touch. The iterator stays on the widened range after a
    // join, since the range after that may touch it as well.
    void Merge() {
        for (auto it = ranges_.begin(); it != ranges_.end();) {
            auto next = std::next(it);
            if (next != ranges_.end() && next->first <= it->second + 1) {
                it->second = std::max(it->second, next->second);
                ranges_.erase(next);
            } else {
                it = next;
            }
        }
    }
    // Maps the first item of each range to its last. Ranges neither overlap nor touch: Contains
    // and Next look at one neighbour only and depend on this.
    std::map<long long, long long> ranges_;
};

} // namespace

// The state behind one list window. items serves lists that hold their items and count serves
// virtual ones; Count picks the right one, so use that rather than either field.
struct ReportState {
    std::vector<Column> columns;
    std::vector<HeldItem> items;
    int count = 0; // virtual mode
    Ranges selected;
    // focus and anchor are item numbers, or -1 for none; the anchor is the fixed end of a Shift
    // selection. top is the first row shown and scrollX the pixels scrolled sideways. Both may be
    // out of range until the next MakeAreas.
    int focus = -1, anchor = -1, top = 0, scrollX = 0;
    // A heading pressed, or a column edge being dragged.
    int pressedColumn = -1, sizingColumn = -1, sizingStart = 0, sizingWidth = 0;
    bool sizeCursor = false;
};

// ReportState is complete only here. A shared_ptr takes its deleter along from where it is made,
// so code that merely declares the type can still own one.
std::shared_ptr<ReportState> MakeReportState() { return std::make_shared<ReportState>(); }

namespace {

constexpr int kMargin = 6, kEdgeGrip = 3;

// Finds the window again from its handle and gives null if it is gone or is not a report list. The
// operations below start with it, which turns a stale handle into a refused call.
WindowData *Data(Handle h) {
    WindowData *w = Sys().Find(h);
    return w && w->report ? w : nullptr;
}

bool Virtual(const WindowData &w) { return w.style & kStyleOwnerData; }
int Count(const WindowData &w) { return Virtual(w) ? w.report->count : static_cast<int>(w.report->items.size()); }
Font FontOf(const WindowData &w) { return w.font ? w.font : StockLabelFont(); }
// Row and header heights follow the font, so they are worked out at each use and nothing needs
// updating when the font changes.
int RowHeight(const WindowData &w) { return GetFontMetrics(FontOf(w)).height + 4; }
int HeaderHeight(const WindowData &w) { return GetFontMetrics(FontOf(w)).height + 6; }

int TotalWidth(const ReportState &r) {
    int total = 0;
    for (const Column &c : r.columns)
        total += c.width;
    return total;
}

// The client area inside the border. The 2 pixels leave room for the sunken edge that PaintReport
// draws.
Rect Inner(const WindowData &w) {
    Rect r{0, 0, w.rect.Width(), w.rect.Height()};
    if (w.style & kStyleBorder)
        r = {r.left + 2, r.top + 2, r.right - 2, r.bottom - 2};
    return r;
}

// A scroll bar that isn't needed stays as constructed; the scroll bar code passes over a bar with
// an empty rectangle.
struct Areas {
    Rect header, rows;
    ScrollBar vertical, horizontal;
    int visible = 1; // whole rows that fit
};

// Lays out the window and, as a side effect, clamps r.top and r.scrollX to what can be scrolled.
// Several callers change one of the two and call this only for the clamping. Call it again after
// changing items, columns or size, as the result is a snapshot.
Areas MakeAreas(WindowData &w) {
    ReportState &r = *w.report;
    Rect inner = Inner(w);
    int height = RowHeight(w), header = HeaderHeight(w);
    // 64 bits, because count * height below would overflow an int: 200 million rows of 20 pixels
    // make 4,000 million.
    long long count = Count(w);
    int total = TotalWidth(r);
    int rowsHeight = inner.Height() - header;
    bool needV = count * height > rowsHeight;
    bool needH = total > inner.Width() - (needV ? kScrollBarWidth : 0);
    // The horizontal bar takes height from the rows and may make the vertical one necessary. Eight
    // rows of 20 pixels fit in 170, but not if a bar takes 16 of them. needH is already true here,
    // so the narrower rows can't change it and no third pass is needed.
    if (needH && !needV)
        needV = count * height > rowsHeight - kScrollBarWidth;
    Areas a;
    int right = inner.right - (needV ? kScrollBarWidth : 0), bottom = inner.bottom - (needH ? kScrollBarWidth : 0);
    a.header = {inner.left, inner.top, right, inner.top + header};
    // In a window lower than its header the rows get zero height, not a negative one.
    a.rows = {inner.left, inner.top + header, right, std::max(inner.top + header, bottom)};
    // At least 1, so paging and the largest top position still work when not even one row fits.
    a.visible = std::max(1, a.rows.Height() / height);
    // The last page stays full: with 10 items and 8 whole rows, top goes no higher than 2. visible
    // must be known before this, and the vertical bar below takes the clamped top.
    r.top = static_cast<int>(std::clamp<long long>(r.top, 0, std::max<long long>(0, count - a.visible)));
    r.scrollX = std::clamp(r.scrollX, 0, std::max(0, total - a.rows.Width()));
    if (needV)
        a.vertical = MakeScrollBar({right, inner.top, inner.right, bottom}, true, static_cast<int>(count),
                                   a.visible, r.top);
    if (needH)
        a.horizontal = MakeScrollBar({inner.left, bottom, right, inner.bottom}, false, total, a.rows.Width(), r.scrollX);
    return a;
}

// The column's left and right edges in client coordinates.
std::pair<int, int> ColumnSpan(const WindowData &w, const Areas &a, int column) {
    int x = a.header.left - w.report->scrollX;
    for (int c = 0; c < column; ++c)
        x += w.report->columns[c].width;
    return {x, x + w.report->columns[column].width};
}

// The parent gets a pointer to the caller's n and may fill in an answer there, which CellText
// reads back. n lives on the caller's stack, so the parent must not keep the pointer. Without a
// parent nothing is sent and the result is 0.
Word Notify(Handle h, NotifyData &n) {
    WindowData *w = Sys().Find(h);
    if (!w || !w->parent)
        return 0;
    n.from = h;
    n.id = w->id;
    return SendMessage(w->parent, kMsgNotify, w->id, reinterpret_cast<Word>(&n));
}

void NotifySimple(Handle h, int code, int item, int column, int cause) {
    NotifyData n;
    n.code = code;
    n.item = item;
    n.column = column;
    n.cause = cause;
    Notify(h, n);
}

// Gives the held text, or asks the parent if the list is virtual or the text is marked
// kReportTextOnDemand. An item out of range gives an empty text without asking. The question runs
// the owner's code, so a caller that goes on afterwards can't take the list's state as unchanged.
std::string CellText(WindowData &w, int item, int column) {
    ReportState &r = *w.report;
    Word data = 0;
    if (!Virtual(w)) {
        if (item < 0 || item >= static_cast<int>(r.items.size()))
            return {};
        const HeldItem &held = r.items[item];
        // Sent along with the question, so the owner can find its own record by it. For a virtual
        // list it stays 0, and the item number alone identifies the row.
        data = held.data;
        if (column >= static_cast<int>(held.texts.size()))
            return {};
        if (held.texts[column] != kReportTextOnDemand)
            return held.texts[column];
    } else if (item < 0 || item >= r.count) {
        return {};
    }
    NotifyData n;
    n.code = kNotifyGetItemText;
    n.item = item;
    n.column = column;
    n.data = data;
    Notify(w.handle, n);
    return n.text;
}

// Scrolls by as little as needed. With top 10 and 5 visible rows, item 17 makes top 13, so it
// becomes the last whole row; item 7 makes top 7.
void ScrollIntoView(WindowData &w, int item) {
    ReportState &r = *w.report;
    Areas a = MakeAreas(w);
    if (item < r.top)
        r.top = item;
    else if (item >= r.top + a.visible)
        r.top = item - a.visible + 1;
    MakeAreas(w);
    Invalidate(w.handle);
}

// Moves the focus by keys or a click with their modifiers: alone selects only the item, Shift
// selects from the anchor, Ctrl moves the focus (a click: toggles the item).
void MoveFocus(Handle h, long long to, int modifiers, bool click) {
    WindowData *w = Data(h);
    if (!w)
        return;
    ReportState &r = *w->report;
    int count = Count(*w);
    if (count == 0)
        return;
    // Worked out in 64 bits: a page past the last of 2^31 - 1 items.
    int item = static_cast<int>(std::clamp<long long>(to, 0, count - 1));
    bool single = w->style & kStyleSingleSelection;
    // With single selection the modifiers are ignored, and every move selects just the item
    // reached.
    bool shift = (modifiers & kModShift) && !single, control = (modifiers & kModControl) && !single;
    r.focus = item;
    if (shift) {
        // Without an anchor the item itself becomes one, so the first Shift selection is a single
        // row.
        if (r.anchor < 0)
            r.anchor = item;
        // Cleared first so that a selection can shrink: from anchor 5, Shift to 8 selects 5-8, and
        // Shift back to 6 leaves 5-6. The anchor does not move.
        r.selected.Clear();
        r.selected.Set(r.anchor, item, true);
    } else if (control) {
        // By key, Ctrl changes only the focus, leaving selection and anchor alone; Ctrl+Space then
        // toggles the item reached.
        if (click) {
            r.selected.Set(item, item, !r.selected.Contains(item));
            r.anchor = item;
        }
    } else {
        r.selected.Clear();
        r.selected.Set(item, item, true);
        r.anchor = item;
    }
    ScrollIntoView(*w, item);
    // Sent last, when the state is complete: the parent may query or change the list from its
    // handler, and nothing here uses w afterwards. It is also sent if only the focus moved.
    NotifySimple(h, kNotifySelectionChanged, item, 0, click ? kCauseMouse : kCauseKeyboard);
}

// A point over a heading gives the column and no item. A point on a row to the right of the last
// column gives the item with column -1.
ReportHit HitTest(WindowData &w, Point p) {
    Areas a = MakeAreas(w);
    ReportHit hit;
    ReportState &r = *w.report;
    int column = -1;
    for (int c = 0; c < static_cast<int>(r.columns.size()); ++c) {
        auto [left, right] = ColumnSpan(w, a, c);
        // The right edge belongs to the next column, so a point matches one column at most and a
        // column of zero width none.
        if (p.x >= left && p.x < right)
            column = c;
    }
    if (a.header.Contains(p)) {
        hit.header = true;
        hit.column = column;
        return hit;
    }
    if (!a.rows.Contains(p))
        return hit;
    long long item = r.top + (p.y - a.rows.top) / RowHeight(w);
    if (item < Count(w)) {
        hit.item = static_cast<int>(item);
        hit.column = column;
    }
    return hit;
}

// The column whose right edge lies within the grip of x (-1: none).
int EdgeAt(WindowData &w, const Areas &a, int x) {
    // Goes from the right so that a column dragged to zero width can be opened again: its edge
    // coincides with that of the column before it, and the later column wins.
    for (int c = static_cast<int>(w.report->columns.size()) - 1; c >= 0; --c) {
        int right = ColumnSpan(w, a, c).second;
        if (std::abs(x - right) <= kEdgeGrip)
            return c;
    }
    return -1;
}

int AlignFlag(ColumnAlign align) {
    switch (align) {
    case ColumnAlign::kRight:
        return kTextRight;
    case ColumnAlign::kCentre:
        return kTextCentre;
    default:
        return kTextLeft;
    }
}

} // namespace

void PaintReport(WindowData &w, Canvas &canvas) {
    ReportState &r = *w.report;
    Rect area{0, 0, w.rect.Width(), w.rect.Height()};
    canvas.FillRect(area, Rgb(255, 255, 255));
    if (w.style & kStyleBorder)
        canvas.DrawEdge(area, Edge::kSunken);
    Areas a = MakeAreas(w);
    PaintScrollBar(canvas, a.vertical);
    PaintScrollBar(canvas, a.horizontal);
    // The header.
    canvas.PushClip(a.header);
    canvas.FillRect(a.header, kFaceColour);
    canvas.SetTextColour(Rgb(0, 0, 0));
    for (int c = 0; c < static_cast<int>(r.columns.size()); ++c) {
        auto [left, right] = ColumnSpan(w, a, c);
        // Columns scrolled out of view or without width have no heading to draw.
        if (right <= a.header.left || left >= a.header.right || right <= left)
            continue;
        Rect cell{left, a.header.top, right, a.header.bottom};
        canvas.DrawEdge(cell, c == r.pressedColumn ? Edge::kSunken : Edge::kRaised);
        // A second clip inside the heading's raised edge keeps a long text from painting over it.
        canvas.PushClip({cell.left + 2, cell.top, cell.right - 2, cell.bottom});
        canvas.Text({cell.left + kMargin, cell.top, cell.right - kMargin, cell.bottom}, r.columns[c].heading,
                     AlignFlag(r.columns[c].align) | kTextVCentre | kTextEllipsis | kTextLabel);
        canvas.PopClip();
    }
    canvas.PopClip();
    // The rows in view, and only their texts asked for.
    canvas.PushClip(a.rows);
    bool focused = Sys().focus == w.handle;
    int height = RowHeight(w);
    int count = Count(w);
    int width = TotalWidth(r);
    // <= takes in one row more than the whole ones, for the part of a row left at the bottom; the
    // clip cuts it off. The sum is in 64 bits because top plus i could pass the largest int in a
    // huge virtual list.
    for (int i = 0; i <= a.visible && static_cast<long long>(r.top) + i < count; ++i) {
        int item = r.top + i;
        int y = a.rows.top + i * height;
        // Covers all columns or the whole view, whichever is wider, so the highlight has no gap on
        // the right when the columns are narrow.
        Rect row{a.rows.left - r.scrollX, y, a.rows.left - r.scrollX + std::max(width, a.rows.Width()), y + height};
        bool selected = r.selected.Contains(item);
        Colour ink = w.enabled ? Rgb(0, 0, 0) : kGreyTextColour;
        // Without the focus, a selected row shows a paler bar only if the style asks for it;
        // otherwise it looks like the other rows.
        if (selected && focused) {
            canvas.FillRect(row, kHighlightColour);
            ink = kLightColour;
        } else if (selected && (w.style & kStyleShowSelectionAlways)) {
            canvas.FillRect(row, kInactiveHighlightColour);
        }
        canvas.SetTextColour(ink);
        for (int c = 0; c < static_cast<int>(r.columns.size()); ++c) {
            auto [left, right] = ColumnSpan(w, a, c);
            // The text is not asked for if the cell is out of view or no wider than its two
            // margins, 12 pixels together.
            if (right <= a.rows.left || left >= a.rows.right || right - left <= 2 * kMargin)
                continue;
            Rect cell{left + kMargin, y, right - kMargin, y + height};
            std::string text = CellText(w, item, c);
            if (!Sys().Find(w.handle))
                return;
            canvas.PushClip(cell);
            canvas.Text(cell, text, AlignFlag(r.columns[c].align) | kTextVCentre | kTextEllipsis);
            canvas.PopClip();
        }
        if (item == r.focus && focused) {
            canvas.SetPen(Rgb(0, 0, 0), 1, PenStyle::kDotted);
            // Drawn from edge to edge of the view and not of the scrolled row, so both ends of the
            // frame stay visible.
            canvas.FrameRect({a.rows.left, y, a.rows.right, y + height});
            canvas.ResetPen();
        }
    }
    canvas.PopClip();
}

Word ReportProcedure(WindowData &w, MessageType type, Word wp, Word lp) {
    Handle h = w.handle;
    ReportState &r = *w.report;
    Point p{LowHalf(lp), HighHalf(lp)};
    if (type == kMsgLeftDown || type == kMsgLeftDouble || type == kMsgMouseMove || type == kMsgLeftUp) {
        Areas a = MakeAreas(w);
        // The scroll bars see the mouse first, since a drag begun on one must get its moves and
        // release wherever the pointer is. While a column is being sized they are left out, so the
        // drag can pass over them.
        if (r.sizingColumn < 0 && ScrollBarMouse(w, type, lp, a.vertical, a.horizontal))
            return 0;
    }
    if (type == kMsgMouseLeave) {
        if (r.sizeCursor) {
            r.sizeCursor = false;
            SetCursor(Cursor::kArrow);
        }
        return 0;
    }
    switch (type) {
    case kMsgLeftDown:
    case kMsgLeftDouble: {
        SetFocus(h);
        // Changing the focus sends messages whose handlers may destroy this list, so it is looked
        // up again before its state is used.
        WindowData *self = Data(h);
        if (!self)
            return 0;
        Areas a = MakeAreas(*self);
        if (a.header.Contains(p)) {
            // The edges are tried before the headings, because the grip reaches 3 pixels to either
            // side of an edge and so overlaps both.
            int edge = EdgeAt(*self, a, p.x);
            if (edge >= 0) {
                r.sizingColumn = edge;
                r.sizingStart = p.x;
                r.sizingWidth = r.columns[edge].width;
            } else {
                r.pressedColumn = HitTest(*self, p).column;
            }
            // With the capture, moves and the release arrive even when the pointer leaves the
            // window, so a press or a drag can be ended.
            SetCapture(h);
            Invalidate(h);
            return 0;
        }
        ReportHit hit = HitTest(*self, p);
        if (hit.item < 0)
            return 0;
        if (type == kMsgLeftDouble) {
            NotifySimple(h, kNotifyDoubleClick, hit.item, hit.column, kCauseMouse);
            // The parent may have closed the list in answer to the double click, so the second
            // notification goes out only if it still exists.
            if (Data(h))
                NotifySimple(h, kNotifyActivate, hit.item, hit.column, kCauseMouse);
            return 0;
        }
        MoveFocus(h, hit.item, static_cast<int>(wp), true);
        return 0;
    }
    case kMsgRightDown: {
        // A popup menu acts on the row under the pointer: it becomes the selection first (a row
        // already selected keeps the rows selected with it).
        SetFocus(h);
        WindowData *self = Data(h);
        if (!self)
            return 0;
        ReportHit hit = HitTest(*self, p);
        // Passes no modifiers, so the row under the pointer becomes the only one selected.
        if (hit.item >= 0 && !hit.header && !ReportIsSelected(h, hit.item))
            MoveFocus(h, hit.item, 0, true);
        return 0;
    }
    case kMsgMouseMove: {
        if (r.sizingColumn >= 0) {
            // Always worked out from the press, so steps don't add up errors and the pointer keeps
            // its distance from the edge. A column 100 wide pressed at x 205 and dragged to 190
            // becomes 85.
            r.columns[r.sizingColumn].width = std::max(0, r.sizingWidth + p.x - r.sizingStart);
            Invalidate(h);
            return 0;
        }
        // The size cursor shows over a column's edge in the header.
        Areas a = MakeAreas(w);
        // While the list has the capture, as with a heading held down, the cursor doesn't change
        // over the edges.
        bool over = GetCapture() != h && a.header.Contains(p) && EdgeAt(w, a, p.x) >= 0;
        if (over != r.sizeCursor) {
            r.sizeCursor = over;
            SetCursor(over ? Cursor::kSizeWE : Cursor::kArrow);
        }
        return 0;
    }
    case kMsgLeftUp: {
        if (GetCapture() == h)
            ReleaseCapture();
        if (r.sizingColumn >= 0) {
            // Cleared before the notification, so the parent's handler finds the drag finished.
            // The message carries the new width in its item field.
            int column = std::exchange(r.sizingColumn, -1);
            NotifySimple(h, kNotifyColumnResized, r.columns[column].width, column, kCauseMouse);
            return 0;
        }
        int pressed = std::exchange(r.pressedColumn, -1);
        if (pressed >= 0) {
            Invalidate(h);
            ReportHit hit = HitTest(w, p);
            // It counts as a click only if the button is released over the heading where it was
            // pressed; moving off first cancels it.
            if (hit.header && hit.column == pressed)
                NotifySimple(h, kNotifyColumnClick, pressed, pressed, kCauseMouse);
        }
        return 0;
    }
    case kMsgKeyDown: {
        int key = static_cast<int>(wp), modifiers = static_cast<int>(lp);
        if (r.sizingColumn >= 0 && key == kKeyEscape) {
            // Escape puts back the width from before the drag. With sizingColumn at -1 and the
            // capture given up, the later button release does nothing and no resize is notified.
            r.columns[r.sizingColumn].width = r.sizingWidth;
            r.sizingColumn = -1;
            ReleaseCapture();
            Invalidate(h);
            return 0;
        }
        int visible = MakeAreas(w).visible;
        long long focus = std::max(0, r.focus);
        switch (key) {
        case kKeyUp:
            // With no focus yet, either arrow key goes to the first item. Going past an end is
            // left to MoveFocus, which clamps.
            MoveFocus(h, r.focus < 0 ? 0 : focus - 1, modifiers, false);
            break;
        case kKeyDown:
            MoveFocus(h, r.focus < 0 ? 0 : focus + 1, modifiers, false);
            break;
        case kKeyPageUp:
            // A page is one row less than fits, so a row of the old view stays in sight, but at
            // least 1 so that the key still moves in a very low window.
            MoveFocus(h, focus - std::max(1, visible - 1), modifiers, false);
            break;
        case kKeyPageDown:
            MoveFocus(h, focus + std::max(1, visible - 1), modifiers, false);
            break;
        case kKeyHome:
            MoveFocus(h, 0, modifiers, false);
            break;
        case kKeyEnd:
            // In an empty list this passes -1, which is harmless because MoveFocus returns before
            // using it.
            MoveFocus(h, Count(w) - 1, modifiers, false);
            break;
        case kKeySpace:
            if ((modifiers & kModControl) && r.focus >= 0 && !(w.style & kStyleSingleSelection)) {
                r.selected.Set(r.focus, r.focus, !r.selected.Contains(r.focus));
                r.anchor = r.focus;
                Invalidate(h);
                NotifySimple(h, kNotifySelectionChanged, r.focus, 0, kCauseKeyboard);
            }
            break;
        case kKeyEnter:
            if (r.focus >= 0)
                NotifySimple(h, kNotifyActivate, r.focus, 0, kCauseKeyboard);
            break;
        default:
            break;
        }
        return 0;
    }
    case kMsgWheel: {
        // A high half of 240 moves the view up 6 rows. The result may be below 0 or past the end
        // until MakeAreas clamps it.
        r.top -= 3 * (HighHalf(wp) / 120);
        MakeAreas(w);
        Invalidate(h);
        return 0;
    }
    case kMsgVScroll: {
        long long top = r.top;
        unsigned code = LowUnsigned(wp);
        if (auto to = ScrollStep(code, top, 1, MakeAreas(w).visible, lp))
            top = *to;
        else if (code == kScrollTop)
            top = 0;
        else if (code == kScrollBottom)
            top = Count(w);
        // Goes back to int range first; MakeAreas then lowers it to the last full page. This is
        // how kScrollBottom can simply ask for the item count.
        r.top = static_cast<int>(std::clamp<long long>(top, 0, std::max(0, Count(w))));
        MakeAreas(w);
        Invalidate(h);
        return 0;
    }
    case kMsgHScroll: {
        // A line is 10 pixels and a page the width of the rows. Codes that ScrollStep doesn't
        // know, such as the end of scrolling, leave the position as it is.
        if (auto to = ScrollStep(LowUnsigned(wp), r.scrollX, 10, MakeAreas(w).rows.Width(), static_cast<int>(lp)))
            r.scrollX = static_cast<int>(*to);
        MakeAreas(w);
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

std::string DumpReport(Handle list) {
    WindowData *w = Data(list);
    if (!w)
        return {};
    ReportState &r = *w->report;
    // Indexed by the value of the alignment, so the words must stand in the order of ColumnAlign.
    static constexpr const char *kAlign[] = {"left", "right", "centre"};
    std::string out = " columns";
    for (const Column &c : r.columns)
        out += " '" + c.heading + "' " + std::to_string(c.width) + " " + kAlign[static_cast<int>(c.align)];
    // Clamps top before it is written out, so the dump shows the position that painting would use.
    MakeAreas(*w);
    out += " count " + std::to_string(Count(*w)) + " top " + std::to_string(r.top) + " focus " +
           std::to_string(r.focus) + " selected" + r.selected.Text();
    return out;
}

// ---- Operations

bool ReportInsertColumn(Handle list, int index, std::string_view heading, ColumnAlign align, int width) {
    WindowData *w = Data(list);
    if (!w || width < 0)
        return false;
    auto &columns = w->report->columns;
    // An index out of range, -1 included, appends the column.
    if (index < 0 || index > static_cast<int>(columns.size()))
        index = static_cast<int>(columns.size());
    columns.insert(columns.begin() + index, {std::string(heading), align, width});
    // Texts from the new column on move right with their headings. Items whose texts end before it
    // need nothing, as their missing texts read as empty anyway.
    for (HeldItem &item : w->report->items)
        if (index < static_cast<int>(item.texts.size()))
            item.texts.insert(item.texts.begin() + index, std::string());
    Invalidate(list);
    return true;
}

bool ReportDeleteColumn(Handle list, int column) {
    WindowData *w = Data(list);
    if (!w || column < 0 || column >= static_cast<int>(w->report->columns.size()))
        return false;
    w->report->columns.erase(w->report->columns.begin() + column);
    // The texts must go with the column, or those to its right would show under the wrong
    // headings.
    for (HeldItem &item : w->report->items)
        if (column < static_cast<int>(item.texts.size()))
            item.texts.erase(item.texts.begin() + column);
    Invalidate(list);
    return true;
}

int ReportColumnCount(Handle list) {
    WindowData *w = Data(list);
    return w ? static_cast<int>(w->report->columns.size()) : 0;
}

int ReportColumnWidth(Handle list, int column) {
    WindowData *w = Data(list);
    return w && column >= 0 && column < static_cast<int>(w->report->columns.size()) ? w->report->columns[column].width
                                                                                    : 0;
}

bool ReportSetColumnWidth(Handle list, int column, int width) {
    WindowData *w = Data(list);
    if (!w || width < 0 || column < 0 || column >= static_cast<int>(w->report->columns.size()))
        return false;
    w->report->columns[column].width = width;
    Invalidate(list);
    return true;
}

std::string ReportColumnHeading(Handle list, int column) {
    WindowData *w = Data(list);
    return w && column >= 0 && column < static_cast<int>(w->report->columns.size())
               ? w->report->columns[column].heading
               : std::string();
}

int ReportInsertItem(Handle list, int index, Word data) {
    WindowData *w = Data(list);
    if (!w || Virtual(*w))
        return -1;
    ReportState &r = *w->report;
    int n = static_cast<int>(r.items.size());
    if (index < 0 || index > n)
        index = n;
    r.items.insert(r.items.begin() + index, HeldItem{data, {}});
    // Selection, focus and anchor are item numbers, so they move down with the items to stay on
    // the same ones. A focus of -1 is below every index and stays.
    r.selected.Insert(index);
    if (r.focus >= index)
        ++r.focus;
    if (r.anchor >= index)
        ++r.anchor;
    Invalidate(list);
    return index;
}

bool ReportDeleteItem(Handle list, int item) {
    WindowData *w = Data(list);
    if (!w || Virtual(*w) || item < 0 || item >= static_cast<int>(w->report->items.size()))
        return false;
    ReportState &r = *w->report;
    r.items.erase(r.items.begin() + item);
    r.selected.Remove(item);
    int n = static_cast<int>(r.items.size());
    // Focus after the deleted item moves up with its item. Focus on the deleted item stays at that
    // number, now the next item, or steps back if it was the last: deleting the only item takes it
    // from 0 to -1. The anchor follows the same rule.
    if (r.focus > item || r.focus >= n)
        --r.focus;
    if (r.anchor > item || r.anchor >= n)
        --r.anchor;
    Invalidate(list);
    return true;
}

void ReportDeleteAll(Handle list) {
    WindowData *w = Data(list);
    if (!w)
        return;
    ReportState &r = *w->report;
    r.items.clear();
    r.count = 0;
    r.selected.Clear();
    r.focus = r.anchor = -1;
    r.top = 0;
    Invalidate(list);
}

int ReportCount(Handle list) {
    WindowData *w = Data(list);
    return w ? Count(*w) : 0;
}

Word ReportItemData(Handle list, int item) {
    WindowData *w = Data(list);
    return w && !Virtual(*w) && item >= 0 && item < static_cast<int>(w->report->items.size())
               ? w->report->items[item].data
               : 0;
}

bool ReportSetItemText(Handle list, int item, int column, std::string_view text) {
    WindowData *w = Data(list);
    if (!w || Virtual(*w) || item < 0 || item >= static_cast<int>(w->report->items.size()) || column < 0 ||
        column >= static_cast<int>(w->report->columns.size()))
        return false;
    auto &texts = w->report->items[item].texts;
    // Columns skipped over get empty texts, so texts can be set in any order.
    if (column >= static_cast<int>(texts.size()))
        texts.resize(column + 1);
    texts[column] = text;
    Invalidate(list);
    return true;
}

std::string ReportItemText(Handle list, int item, int column) {
    WindowData *w = Data(list);
    return w ? CellText(*w, item, column) : std::string();
}

// For virtual lists only. Items past the new count lose their selection, and focus and anchor fall
// back to the last item, or to -1 when the count is 0. The parent is not notified.
bool ReportSetItemCount(Handle list, int count) {
    WindowData *w = Data(list);
    if (!w || !Virtual(*w) || count < 0)
        return false;
    ReportState &r = *w->report;
    r.count = count;
    r.selected.Truncate(count);
    if (r.focus >= count)
        r.focus = count - 1;
    if (r.anchor >= count)
        r.anchor = count - 1;
    MakeAreas(*w);
    Invalidate(list);
    return true;
}

// Sorts held items by their data values, not their texts; less must be a strict ordering, as
// stable_sort requires. Equal items keep their order, so sorting by one key and then another keeps
// the first as the tie-breaker.
void ReportSortItems(Handle list, const std::function<bool(Word, Word)> &less) {
    WindowData *w = Data(list);
    if (!w || Virtual(*w) || !less)
        return;
    ReportState &r = *w->report;
    // Selection, focus and anchor travel with each item through the sort, since their numbers mean
    // nothing afterwards.
    struct Entry {
        HeldItem item;
        bool selected, focus, anchor;
    };
    std::vector<Entry> entries;
    // The items are moved out, so until they are put back the list holds only empty shells; less
    // should work from the data values alone and not ask the list.
    for (int i = 0; i < static_cast<int>(r.items.size()); ++i)
        entries.push_back({std::move(r.items[i]), r.selected.Contains(i), i == r.focus, i == r.anchor});
    std::stable_sort(entries.begin(), entries.end(),
                     [&](const Entry &a, const Entry &b) { return less(a.item.data, b.item.data); });
    r.items.clear();
    r.selected.Clear();
    r.focus = r.anchor = -1;
    for (int i = 0; i < static_cast<int>(entries.size()); ++i) {
        r.items.push_back(std::move(entries[i].item));
        if (entries[i].selected)
            r.selected.Set(i, i, true);
        if (entries[i].focus)
            r.focus = i;
        if (entries[i].anchor)
            r.anchor = i;
    }
    Invalidate(list);
}

void ReportSelect(Handle list, int item, bool select) {
    WindowData *w = Data(list);
    if (!w)
        return;
    ReportState &r = *w->report;
    int count = Count(*w);
    // -1 stands for every item. Selecting all is ignored under single selection, while deselecting
    // all works in both modes; the notification is sent either way.
    if (item == -1) {
        if (select && count > 0 && !(w->style & kStyleSingleSelection))
            r.selected.Set(0, count - 1, true);
        else if (!select)
            r.selected.Clear();
    } else if (item >= 0 && item < count) {
        if (select && (w->style & kStyleSingleSelection))
            r.selected.Clear();
        r.selected.Set(item, item, select);
    } else {
        return;
    }
    Invalidate(list);
    NotifySimple(list, kNotifySelectionChanged, r.focus, 0, kCauseProgram);
}

// Replaces the selection. Numbers out of range are skipped, duplicates do no harm, and with single
// selection the last valid one wins. One notification covers the whole change.
void ReportSelectItems(Handle list, std::span<const int> items) {
    WindowData *w = Data(list);
    if (!w)
        return;
    ReportState &r = *w->report;
    int count = Count(*w);
    r.selected.Clear();
    for (int item : items) {
        if (item < 0 || item >= count)
            continue;
        if (w->style & kStyleSingleSelection)
            r.selected.Clear();
        r.selected.Set(item, item, true);
    }
    Invalidate(list);
    NotifySimple(list, kNotifySelectionChanged, r.focus, 0, kCauseProgram);
}

bool ReportIsSelected(Handle list, int item) {
    WindowData *w = Data(list);
    return w && w->report->selected.Contains(item);
}

int ReportNextSelected(Handle list, int after) {
    WindowData *w = Data(list);
    return w ? static_cast<int>(w->report->selected.Next(after)) : -1;
}

int ReportSelectedCount(Handle list) {
    WindowData *w = Data(list);
    return w ? static_cast<int>(w->report->selected.Count()) : 0;
}

int ReportFocus(Handle list) {
    WindowData *w = Data(list);
    return w ? w->report->focus : -1;
}

// -1 takes the focus away. The anchor goes with it, so the next Shift selection starts here; the
// selection and the scroll position stay.
void ReportSetFocus(Handle list, int item) {
    WindowData *w = Data(list);
    if (!w || item < -1 || item >= Count(*w))
        return;
    w->report->focus = w->report->anchor = item;
    Invalidate(list);
}

void ReportEnsureVisible(Handle list, int item) {
    WindowData *w = Data(list);
    if (w && item >= 0 && item < Count(*w))
        ScrollIntoView(*w, item);
}

int ReportTop(Handle list) {
    WindowData *w = Data(list);
    if (!w)
        return 0;
    MakeAreas(*w);
    return w->report->top;
}

// Takes any number, as MakeAreas brings it into range: a large one shows the last page.
void ReportSetTop(Handle list, int item) {
    WindowData *w = Data(list);
    if (!w)
        return;
    w->report->top = item;
    MakeAreas(*w);
    Invalidate(list);
}

int ReportVisibleRows(Handle list) {
    WindowData *w = Data(list);
    return w ? MakeAreas(*w).visible : 0;
}

Rect ReportItemRect(Handle list, int item, int column) {
    WindowData *w = Data(list);
    if (!w || item < 0 || item >= Count(*w))
        return {};
    Areas a = MakeAreas(*w);
    long long row = static_cast<long long>(item) - w->report->top;
    // Row number visible is let through because it may show in part at the bottom; Intersect then
    // cuts it to the rows' area. Scrolled out items give an empty result.
    if (row < 0 || row > a.visible)
        return {};
    int y = a.rows.top + static_cast<int>(row) * RowHeight(*w);
    Rect r{a.rows.left, y, a.rows.right, y + RowHeight(*w)};
    if (column >= 0 && column < static_cast<int>(w->report->columns.size())) {
        auto [left, right] = ColumnSpan(*w, a, column);
        r = {left, y, right, y + RowHeight(*w)};
    }
    return r.Intersect(a.rows);
}

ReportHit ReportHitTest(Handle list, Point client) {
    WindowData *w = Data(list);
    return w ? HitTest(*w, client) : ReportHit{};
}

// This is the y where the rows begin, so it includes the border above the header when there is
// one.
int ReportHeaderHeight(Handle list) {
    WindowData *w = Data(list);
    return w ? MakeAreas(*w).header.bottom : 0;
}

int ReportFind(Handle list, int after, std::string_view text, bool whole) {
    WindowData *w = Data(list);
    if (!w)
        return -1;
    int count = Count(*w);
    if (count == 0)
        return -1;
    auto lower = [](std::string_view s) {
        std::string out(s);
        // Lower-cases byte by byte. tolower is undefined for negative values, so each char goes
        // through unsigned char first.
        for (char &c : out)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return out;
    };
    std::string wanted = lower(text);
    // Starts after the given item and wraps around, so that item itself is tried last. With 5
    // items and after 3, the order is 4, 0, 1, 2, 3.
    int start = after < 0 || after >= count ? 0 : after + 1;
    for (long long step = 0; step < count; ++step) {
        int item = static_cast<int>((start + step) % count);
        // Each text may be asked of the owner, who could destroy the list meanwhile, so the window
        // is looked up anew at every step.
        if (!Data(list))
            return -1;
        std::string cell = lower(CellText(*Data(list), item, 0));
        if (whole ? cell == wanted : cell.starts_with(wanted))
            return item;
    }
    return -1;
}

} // namespace wsys

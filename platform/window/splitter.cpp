// The splitter: a grid of panes with bars between them. Each row and column but the last has an
// ideal size; the last takes what is left, and every pane keeps at least 20 pixels. A press on a bar
// takes the pointer; while it moves an inverted tracking bar follows it, drawn outside the paint;
// the release sets the sizes and tells the owner, Escape puts everything back. A hidden row or
// column gives its space to the others and gets its size back when shown again.
#include "platform/window/layer.h"

namespace wsys {

// The state of one splitter window. SplitterCreate fills the vectors once the window exists; from
// then on the sizes come from Lay alone, which reads ideal and hidden, so no laid-out position is
// stored that could go stale. Axis 0 is columns and axis 1 is rows in both arrays.
struct SplitterState {
    int rows = 1, columns = 1;
    // Row by row: the pane at row r, column c is at r * columns + c. An entry is 0 until a pane is
    // set, and may name a window that has since gone, so users check it with IsWindow.
    std::vector<Handle> panes; // rows x columns
    // Kept as asked for, even when the window is too small to honour them. The entry of the last
    // shown cell is kept too, though Lay does not read it while that cell is last.
    std::vector<int> ideal[2]; // [0] column widths, [1] row heights
    std::vector<bool> hidden[2];
    // Set when the splitter was created with an empty rectangle; FitDocked then sizes it to its
    // parent's client area.
    bool fitParent = false;
    // A drag: the bar, where it started, and where the tracking bar is drawn.
    struct Drag {
        bool active = false, vertical = false; // vertical: a bar between columns
        // index is the cell before the bar, grab the pointer's offset inside the bar, at the bar's
        // left or top edge, and low and high the limits of at.
        int index = 0, grab = 0, at = 0, low = 0, high = 0;
        Handle focusBefore = 0;
        bool drawn = false;
        std::uint64_t drawnAt = 0; // the paint count when the tracking bar was drawn
    } drag;
    // The last pointer move left a size cursor, so leaving the bar has to put the arrow back.
    bool sizeCursor = false;
};

std::shared_ptr<SplitterState> MakeSplitterState() { return std::make_shared<SplitterState>(); }

namespace {

// Null both for a window that is gone and for one that is no splitter. It is called again after
// steps that may have destroyed the window.
WindowData *Data(Handle h) {
    WindowData *w = Sys().Find(h);
    return w && w->splitter ? w : nullptr;
}

// Along one axis ([0] columns across the width, [1] rows down the height): the start and size of
// every cell (0 for hidden ones).
struct Span {
    int start = 0, size = 0;
};

// Goes from first to last, giving each shown cell its ideal size but holding back a minimum pane
// and a bar for each shown cell after it. With a minimum of 20 and, say, bars of 4, a total of 200
// and ideals of 150 and 100 before a last cell: the first may have 200 - 2 * 24 = 152 and gets
// 150; the second starts at 154, may have 200 - 154 - 24 = 22 and gets 22; the last starts at 180
// and gets 20.
std::vector<Span> Lay(const SplitterState &s, int axis, int total) {
    int n = axis == 0 ? s.columns : s.rows;
    std::vector<int> shown;
    for (int i = 0; i < n; ++i)
        if (!s.hidden[axis][i])
            shown.push_back(i);
    std::vector<Span> spans(n);
    // With every cell hidden all spans stay at start 0 and size 0.
    if (shown.empty())
        return spans;
    int x = 0;
    for (std::size_t k = 0; k < shown.size(); ++k) {
        int i = shown[k];
        int left = static_cast<int>(shown.size() - k - 1); // cells after this one
        int size;
        if (left == 0) {
            size = std::max(0, total - x);
        } else {
            int most = std::max(0, total - x - left * (kSplitterMinimumPane + kSplitterBarWidth));
            // When less than the minimum is left, the lower limit drops to most; std::clamp needs
            // its lower limit not to exceed the upper one.
            size = std::clamp(s.ideal[axis][i], std::min(kSplitterMinimumPane, most), most);
        }
        spans[i] = {x, size};
        x += size + kSplitterBarWidth;
    }
    return spans;
}

// Brings the panes in line with the current client size and the hidden flags. Whatever changes a
// size, a flag or a pane calls this afterwards.
void Layout(Handle h) {
    WindowData *w = Data(h);
    if (!w)
        return;
    SplitterState &s = *w->splitter;
    Rect client = GetClientRect(h);
    std::vector<Span> across = Lay(s, 0, client.Width()), down = Lay(s, 1, client.Height());
    for (int r = 0; r < s.rows; ++r)
        for (int c = 0; c < s.columns; ++c) {
            Handle pane = s.panes[r * s.columns + c];
            if (!IsWindow(pane))
                continue;
            // One hidden axis is enough: a pane comes back only when both its row and its column
            // are shown.
            bool hide = s.hidden[1][r] || s.hidden[0][c];
            bool shown = Sys().Find(pane)->visible;
            if (hide) {
                if (shown)
                    ShowWindow(pane, Show::kHide);
                continue;
            }
            // The move comes before the show, so that a returning pane appears in its new place
            // and not in its old one.
            MoveWindow(pane, across[c].start, down[r].start, across[c].size, down[r].size);
            if (!shown && IsWindow(pane))
                ShowWindow(pane, Show::kShow);
            // Stops if the splitter went away during the calls above, since s belongs to its
            // window data.
            if (!Data(h))
                return;
        }
    // The bars are the splitter's own drawing, so they have to be painted again where they now
    // lie.
    Invalidate(h);
}

// The bars in client coordinates: between a shown cell and the next shown one.
struct Bar {
    bool vertical;
    int index; // the cell before the bar
    Rect rect;
};

// Works the bars out afresh from Lay on every call, so painting, hit testing and SplitterBarRect
// agree. Bars between columns come first in the result, then those between rows.
std::vector<Bar> Bars(WindowData &w) {
    SplitterState &s = *w.splitter;
    Rect client = GetClientRect(w.handle);
    std::vector<Bar> bars;
    for (int axis = 0; axis < 2; ++axis) {
        int n = axis == 0 ? s.columns : s.rows;
        std::vector<Span> spans = Lay(s, axis, axis == 0 ? client.Width() : client.Height());
        // Stays -1 when the whole axis is hidden, and then the loop below makes no bar. The last
        // shown cell has none after it either.
        int last = -1;
        for (int i = 0; i < n; ++i)
            if (!s.hidden[axis][i])
                last = i;
        for (int i = 0; i < last; ++i) {
            if (s.hidden[axis][i])
                continue;
            int at = spans[i].start + spans[i].size;
            Rect r = axis == 0 ? Rect{at, 0, at + kSplitterBarWidth, client.bottom}
                               : Rect{0, at, client.right, at + kSplitterBarWidth};
            bars.push_back({axis == 0, i, r});
        }
    }
    return bars;
}

Rect Tracking(const SplitterState &s, Rect client) {
    return s.drag.vertical ? Rect{s.drag.at, 0, s.drag.at + kSplitterBarWidth, client.bottom}
                           : Rect{0, s.drag.at, client.right, s.drag.at + kSplitterBarWidth};
}

// Draws the tracking bar inverted, or takes it away by drawing it again; a paint since it was drawn
// has taken it away already.
void DrawTracking(Handle h, bool show) {
    WindowData *w = Data(h);
    if (!w)
        return;
    auto &drag = w->splitter->drag;
    // A paint in between has wiped the bar. Inverting again to remove it would then leave a bar
    // instead, so a stale count is taken as not there.
    bool there = drag.drawn && drag.drawnAt == Sys().paints;
    if (show == there)
        return;
    drag.drawn = show;
    drag.drawnAt = Sys().paints;
    Rect bar = Tracking(*w->splitter, GetClientRect(h));
    DrawOnWindow(h, [&](Canvas &c) {
        c.SetDrawFunction(DrawFunction::kInvert);
        c.FillRect(bar, Rgb(0, 0, 0));
    });
}

// Ends a drag for the release (apply) and for Escape or a resize (no apply). Without an active
// drag it does nothing, so a stray release is harmless.
void EndDrag(Handle h, bool apply) {
    WindowData *w = Data(h);
    if (!w || !w->splitter->drag.active)
        return;
    SplitterState &s = *w->splitter;
    DrawTracking(h, false);
    // The copy is taken and active cleared before capture and focus change, so that messages
    // caused by those calls find no drag in progress.
    auto drag = s.drag;
    s.drag.active = false;
    if (GetCapture() == h)
        ReleaseCapture();
    if (IsWindow(drag.focusBefore))
        SetFocus(drag.focusBefore);
    // The drag changed only the tracking bar, not the ideal sizes, so a repaint is all it takes to
    // undo it.
    if (!apply) {
        Invalidate(h);
        return;
    }
    int axis = drag.vertical ? 0 : 1;
    Rect client = GetClientRect(h);
    std::vector<Span> spans = Lay(s, axis, axis == 0 ? client.Width() : client.Height());
    // Say a cell starts at 0 with size 100, the bar is 4 wide, and the next cell starts at 104
    // with size 80. Dropping the bar at 130 gives newSize 130 and delta 30; the next cell gets 80
    // - 30 = 50, starts at 134 and still ends at 184.
    int newSize = drag.at - spans[drag.index].start;
    int delta = newSize - spans[drag.index].size;
    s.ideal[axis][drag.index] = newSize;
    // The next shown cell keeps its far edge (unless it is the last, which takes what is left).
    int n = axis == 0 ? s.columns : s.rows;
    for (int i = drag.index + 1; i < n; ++i)
        if (!s.hidden[axis][i]) {
            s.ideal[axis][i] = std::max(kSplitterMinimumPane, spans[i].size - delta);
            // Only the nearest shown neighbour pays for the change; cells further on keep their
            // ideal sizes.
            break;
        }
    Layout(h);
    if (!Data(h))
        return;
    NotifyData note;
    note.from = h;
    note.id = w->id;
    note.code = kNotifySplitterMoved;
    note.item = drag.index;
    // The owner gets the size of the cell before the bar, with item as that cell's index and
    // column telling 1 for a bar between columns and 0 for one between rows.
    note.other = newSize;
    note.column = drag.vertical ? 1 : 0;
    note.cause = kCauseMouse;
    if (Handle parent = GetParent(h))
        SendMessage(parent, kMsgNotify, note.id, reinterpret_cast<Word>(&note));
}

} // namespace

void PaintSplitter(WindowData &w, Canvas &canvas) {
    Rect client = GetClientRect(w.handle);
    // A cell without a pane shows this colour.
    canvas.FillRect(client, kFaceColour);
    for (const Bar &b : Bars(w))
        canvas.DrawEdge(b.rect, Edge::kRaised);
}

// Handles the bars' mouse and key input and passes the panes' messages on. The point p has a
// meaning for the mouse messages only.
Word SplitterProcedure(WindowData &w, MessageType type, Word wp, Word lp) {
    Handle h = w.handle;
    SplitterState &s = *w.splitter;
    Point p{LowHalf(lp), HighHalf(lp)};
    if (type == kMsgMouseLeave) {
        // During a drag the pointer may leave the bar, and the size cursor stays until the drag is
        // over.
        if (s.sizeCursor && !s.drag.active) {
            s.sizeCursor = false;
            SetCursor(Cursor::kArrow);
        }
        return 0;
    }
    switch (type) {
    case kMsgNotify:
    case kMsgCommand:
    case kMsgDrawItem:
    case kMsgColourEdit:
    case kMsgColourList:
    case kMsgColourButton:
    case kMsgColourStatic:
        // The panes' notices and questions go on to the splitter's owner (nested splitters pass them up).
        if (Handle parent = GetParent(h))
            return SendMessage(parent, type, wp, lp);
        return 0;
    case kMsgSize:
        // The drag's limits were worked out for the old size, so the drag is dropped before the
        // panes are laid out anew.
        if (s.drag.active)
            EndDrag(h, false);
        Layout(h);
        return 0;
    case kMsgLeftDown: {
        // The first bar under the pointer is taken. As bars between columns come first, a press
        // where two bars cross drags the vertical one.
        for (const Bar &b : Bars(w)) {
            if (!b.rect.Contains(p))
                continue;
            Rect client = GetClientRect(h);
            int axis = b.vertical ? 0 : 1;
            std::vector<Span> spans = Lay(s, axis, axis == 0 ? client.Width() : client.Height());
            // The bar stays between the panes' least sizes.
            int next = b.index + 1;
            int n = axis == 0 ? s.columns : s.rows;
            while (next < n && s.hidden[axis][next])
                ++next;
            s.drag = {};
            s.drag.active = true;
            s.drag.vertical = b.vertical;
            s.drag.index = b.index;
            // Keeps the bar from jumping to the pointer: pressed at 102 on a bar at 100, grab is
            // 2, and moving to 132 puts the bar at 130.
            s.drag.grab = (b.vertical ? p.x - b.rect.left : p.y - b.rect.top);
            s.drag.at = b.vertical ? b.rect.left : b.rect.top;
            s.drag.low = spans[b.index].start + kSplitterMinimumPane;
            // Leaves the next shown cell its minimum. With that cell at 104, 80 wide, a minimum of
            // 20 and bars of 4, high is 104 + 80 - 20 - 4 = 160; the cell would then start at 164
            // and keep 20.
            s.drag.high = next < n ? spans[next].start + spans[next].size - kSplitterMinimumPane - kSplitterBarWidth
                                   : s.drag.at;
            // In a splitter too small for both minimums high would fall below low, which the
            // std::clamp on each move does not allow.
            s.drag.high = std::max(s.drag.low, s.drag.high);
            // Read before SetFocus below takes the focus away; EndDrag gives it back.
            s.drag.focusBefore = GetFocus();
            SetCapture(h);
            SetFocus(h); // Escape comes here
            // Does the pending painting first, or it would soon wipe the tracking bar drawn next.
            UpdateWindow(h);
            DrawTracking(h, true);
            return 0;
        }
        return 0;
    }
    case kMsgMouseMove: {
        if (!s.drag.active) {
            bool over = false;
            for (const Bar &b : Bars(w))
                if (b.rect.Contains(p)) {
                    SetCursor(b.vertical ? Cursor::kSizeWE : Cursor::kSizeNS);
                    over = true;
                }
            if (!over && s.sizeCursor)
                SetCursor(Cursor::kArrow);
            s.sizeCursor = over;
            return 0;
        }
        int at = std::clamp((s.drag.vertical ? p.x : p.y) - s.drag.grab, s.drag.low, s.drag.high);
        // An unmoved bar is drawn again too if a paint has wiped it meanwhile.
        if (at != s.drag.at || !(s.drag.drawn && s.drag.drawnAt == Sys().paints)) {
            // The order matters: the old bar is removed while at still holds its place.
            DrawTracking(h, false);
            s.drag.at = at;
            DrawTracking(h, true);
        }
        return 0;
    }
    case kMsgLeftUp:
        EndDrag(h, true);
        return 0;
    case kMsgKeyDown:
        if (s.drag.active && wp == kKeyEscape)
            EndDrag(h, false);
        return 0;
    default:
        return 0;
    }
}

// Sizes the children that follow their parent's client area: splitters made without a rectangle
// fill it, tool bars take its width and their own height at the top.
void FitDocked(Handle parent) {
    Rect client = GetClientRect(parent);
    for (Handle c : GetChildren(parent)) {
        WindowData *w = Sys().Find(c);
        if (!w)
            continue;
        if (w->splitter && w->splitter->fitParent)
            MoveWindow(c, 0, 0, client.Width(), client.Height());
        else if (w->windowClass == WindowClass::kToolBar)
            MoveWindow(c, 0, 0, client.Width(), ToolBarHeight(c));
    }
}

// Describes each cell as row,column:left,top,widthxheight. A splitter of 100 by 80 with one row
// and its second column hidden gives " panes 0,0:0,0,100x80 0,1:hidden".
std::string DumpSplitter(Handle splitter) {
    WindowData *w = Data(splitter);
    if (!w)
        return {};
    SplitterState &s = *w->splitter;
    Rect client = GetClientRect(splitter);
    std::vector<Span> across = Lay(s, 0, client.Width()), down = Lay(s, 1, client.Height());
    std::string out = " panes";
    for (int r = 0; r < s.rows; ++r)
        for (int c = 0; c < s.columns; ++c) {
            out += " " + std::to_string(r) + "," + std::to_string(c) + ":";
            if (s.hidden[1][r] || s.hidden[0][c])
                out += "hidden";
            else
                out += std::to_string(across[c].start) + "," + std::to_string(down[r].start) + "," +
                       std::to_string(across[c].size) + "x" + std::to_string(down[r].size);
        }
    return out;
}

// ---- Operations

Handle SplitterCreate(Handle parent, int rows, int columns, int id, Rect rect) {
    if (!IsWindow(parent) || rows < 1 || columns < 1 || rows > 16 || columns > 16)
        return 0;
    WindowSpec spec;
    spec.windowClass = WindowClass::kSplitter;
    spec.parent = parent;
    spec.id = id;
    bool fit = rect.Empty();
    spec.rect = fit ? GetClientRect(parent) : rect;
    spec.style = kStyleVisible | kStyleClipChildren;
    Handle h = CreateWindow(spec);
    WindowData *w = Data(h);
    if (!w)
        return 0;
    SplitterState &s = *w->splitter;
    s.rows = rows;
    s.columns = columns;
    s.fitParent = fit;
    s.panes.assign(static_cast<std::size_t>(rows) * columns, 0);
    // At first the space is shared evenly.
    int width = spec.rect.Width(), height = spec.rect.Height();
    // The bars are taken off before dividing, and the last cell picks up the remainder. For a
    // width of 210, three columns and bars of 4, each ideal is (210 - 8) / 3 = 67, and the last
    // column starts at 142 and gets 68.
    s.ideal[0].assign(columns, std::max(kSplitterMinimumPane, (width - (columns - 1) * kSplitterBarWidth) / columns));
    s.ideal[1].assign(rows, std::max(kSplitterMinimumPane, (height - (rows - 1) * kSplitterBarWidth) / rows));
    s.hidden[0].assign(columns, false);
    s.hidden[1].assign(rows, false);
    return h;
}

// Puts an existing child window into a cell, taking it from its old parent if need be, and lays
// the grid out at once. Top-level windows and bad cells are refused.
bool SplitterSetPane(Handle splitter, int row, int column, Handle child) {
    WindowData *w = Data(splitter);
    WindowData *c = Sys().Find(child);
    if (!w || !c || c->kind != Kind::kChild || row < 0 || column < 0 || row >= w->splitter->rows ||
        column >= w->splitter->columns || child == splitter)
        return false;
    // The child moves under the splitter.
    if (c->parent != splitter) {
        // Done while the child still has its old parent and place.
        if (c->visible)
            Sys().DamageLeft(child); // the area it leaves
        c = Sys().Find(child);
        if (WindowData *old = Sys().Find(c->parent))
            std::erase(old->children, child);
        c->parent = splitter;
        w->children.push_back(child);
    }
    w->splitter->panes[row * w->splitter->columns + column] = child;
    Layout(splitter);
    return true;
}

// Gives 0 for a cell outside the grid, an empty one and one whose window is gone.
Handle SplitterPane(Handle splitter, int row, int column) {
    WindowData *w = Data(splitter);
    if (!w || row < 0 || column < 0 || row >= w->splitter->rows || column >= w->splitter->columns)
        return 0;
    Handle pane = w->splitter->panes[row * w->splitter->columns + column];
    return IsWindow(pane) ? pane : 0;
}

// Here vertical means along the height, so true picks the rows. In SplitterBarRect it is the bar
// that is vertical, and true picks a bar between columns. Sizes below the minimum are stored as
// given and raised by Lay.
bool SplitterSetIdealSize(Handle splitter, bool vertical, int index, int pixels) {
    WindowData *w = Data(splitter);
    int axis = vertical ? 1 : 0;
    if (!w || index < 0 || index >= static_cast<int>(w->splitter->ideal[axis].size()) || pixels < 0)
        return false;
    w->splitter->ideal[axis][index] = pixels;
    Layout(splitter);
    return true;
}

// The size as laid out now, which may differ from the ideal one; 0 for a hidden cell or a bad
// index.
int SplitterSize(Handle splitter, bool vertical, int index) {
    WindowData *w = Data(splitter);
    int axis = vertical ? 1 : 0;
    if (!w || index < 0 || index >= static_cast<int>(w->splitter->ideal[axis].size()))
        return 0;
    Rect client = GetClientRect(splitter);
    return Lay(*w->splitter, axis, vertical ? client.Height() : client.Width())[index].size;
}

// Leaves the ideal size alone, which is how a cell gets its size back when shown again. A call
// that changes nothing skips the layout.
static void SetHidden(Handle splitter, int axis, int index, bool hide) {
    WindowData *w = Data(splitter);
    if (!w || index < 0 || index >= static_cast<int>(w->splitter->hidden[axis].size()) ||
        w->splitter->hidden[axis][index] == hide)
        return;
    w->splitter->hidden[axis][index] = hide;
    Layout(splitter);
}

void SplitterHideRow(Handle splitter, int row) { SetHidden(splitter, 1, row, true); }
void SplitterShowRow(Handle splitter, int row) { SetHidden(splitter, 1, row, false); }
void SplitterHideColumn(Handle splitter, int column) { SetHidden(splitter, 0, column, true); }
void SplitterShowColumn(Handle splitter, int column) { SetHidden(splitter, 0, column, false); }

bool SplitterIsHidden(Handle splitter, bool row, int index) {
    WindowData *w = Data(splitter);
    int axis = row ? 1 : 0;
    return w && index >= 0 && index < static_cast<int>(w->splitter->hidden[axis].size()) &&
           w->splitter->hidden[axis][index];
}

// Empty when there is no such bar: for a hidden cell, the last shown one or a bad index.
Rect SplitterBarRect(Handle splitter, bool vertical, int index) {
    WindowData *w = Data(splitter);
    if (!w)
        return {};
    for (const Bar &b : Bars(*w))
        if (b.vertical == vertical && b.index == index)
            return b.rect;
    return {};
}

} // namespace wsys

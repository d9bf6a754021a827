// The memory diagram on the window layer.
#include "mapview/pwbmem/diagramwindow.h"

#include <algorithm>
#include <cstdint>
#include <limits>

using namespace wsys;

namespace {

// Shows a CMemoryView in a child window: its drawing operations are carried out at the scroll
// offset, and sizes, mouse presses and keys are handed back to it. Messages arrive through the
// static procedure, which finds the object in the window's user data and passes them to its
// dispatcher. A paint makes the view lay out its bands, so region outlines and the scroll range
// are current only after it; scrolling into view therefore forces a paint first. The scroll
// position is kept by the window's bars, not in a member.
constexpr int kLineStep = 16;

// Turns diagram coordinates into window coordinates: a top of 100 at a vertical offset of 64 is
// drawn at 36.
Rect ToRect(const DiagramRect &r, Point offset) {
    return {r.left - offset.x, r.top - offset.y, r.right - offset.x, r.bottom - offset.y};
}

Colour ToColour(const DiagramColour &c) { return Rgb(c.red, c.green, c.blue); }

} // namespace

MemoryDiagramWindow::MemoryDiagramWindow(CMemoryView &view, Handle parent, int id, std::function<void()> pressed)
    : view_(view), pressed_(std::move(pressed)) {
    WindowSpec spec;
    spec.parent = parent;
    spec.id = id;
    spec.style = kStyleVisible | kStyleTabStop | kStyleVScroll | kStyleHScroll; // it takes the keys
    spec.rect = RectXYWH(0, 0, 10, 10);
    window_ = CreateWindow(spec);
    if (!window_)
        return;
    // The pointer goes in before the procedure, so that the first message through Procedure
    // already finds its object.
    SetUserData(window_, reinterpret_cast<Word>(this));
    SetProcedure(window_, Procedure);
}

MemoryDiagramWindow::~MemoryDiagramWindow() {
    // The window may already be gone with its parent. If it still lives, it is detached here, so
    // that later messages do not reach a destroyed object.
    if (window_ && IsWindow(window_)) {
        SetUserData(window_, 0);
        SetProcedure(window_, DefaultProcedure);
    }
}

Point MemoryDiagramWindow::ScrollOffset() const {
    return {ScrollPosition(window_, false), ScrollPosition(window_, true)};
}

void MemoryDiagramWindow::RefreshIfChanged() {
    // Compares counters instead of a flag: several changes since the last look cost one repaint.
    if (window_ && view_.Redraws() != seenRedraws_) {
        seenRedraws_ = view_.Redraws();
        Invalidate(window_);
    }
}

Word MemoryDiagramWindow::Procedure(Handle h, MessageType type, Word w, Word l) {
    auto *self = reinterpret_cast<MemoryDiagramWindow *>(GetUserData(h));
    if (!self)
        return DefaultProcedure(h, type, w, l);
    return self->Dispatch(type, w, l);
}

Word MemoryDiagramWindow::Dispatch(MessageType type, Word w, Word l) {
    switch (type) {
    case kMsgSize: {
        Rect client = GetClientRect(window_);
        // The view lays out its heights for the new size first; the bars then take the new page
        // from the client area.
        view_.Resize(client.Width(), client.Height());
        UpdateScrollBars();
        Invalidate(window_);
        return 0;
    }
    case kMsgPaint:
        Paint(*reinterpret_cast<Canvas *>(w));
        return 0;
    case kMsgVScroll:
    case kMsgHScroll:
        // The low 16 bits of w hold the scroll code; l holds the position, which only the thumb
        // codes use.
        Scroll(type == kMsgVScroll, static_cast<int>(w & 0xFFFF), static_cast<int>(l));
        return 0;
    case kMsgKeyDown:
        OnKey(static_cast<int>(w));
        return 0;
    case kMsgSetFocus:
    case kMsgKillFocus:
        Invalidate(window_); // the focus frame
        return 0;
    case kMsgLeftDown: {
        SetFocus(window_);
        Point offset = ScrollOffset();
        // Each half of l is a signed 16-bit number, so 0xFFFF is read as -1 and not as 65535.
        int x = static_cast<std::int16_t>(l & 0xFFFF), y = static_cast<std::int16_t>((l >> 16) & 0xFFFF);
        // The point stays in window coordinates: the view adds the offset itself. A press that
        // hits no region leaves the selection as it was, yet the callback still runs.
        view_.OnMousePress(x, y, offset.x, offset.y);
        Invalidate(window_);
        if (pressed_)
            pressed_();
        return 0;
    }
    default:
        return DefaultProcedure(window_, type, w, l);
    }
}

// Up and Down pick the region before or after the highlighted one, as a click on it does (a
// segment opens its sections), and bring it into view; the page keys, Home and End scroll up and
// down, Left and Right sideways.
void MemoryDiagramWindow::OnKey(int key) {
    if (key == kKeyUp || key == kKeyDown) {
        // The view stops at the first and last region; with none highlighted, Down takes the first
        // and Up the last. The selection is broadcast to the other views, which may replace the
        // regions shown, so RevealSelected asks for the selected index afresh.
        view_.SelectNextRegion(key == kKeyDown);
        Invalidate(window_);
        if (pressed_)
            pressed_();
        RevealSelected();
        return;
    }
    static constexpr struct {
        int key;
        bool vertical;
        int code;
    } kScrollKeys[] = {{kKeyPageUp, true, kScrollPageUp}, {kKeyPageDown, true, kScrollPageDown},
                       {kKeyHome, true, kScrollTop},      {kKeyEnd, true, kScrollBottom},
                       {kKeyLeft, false, kScrollLineUp},  {kKeyRight, false, kScrollLineDown}};
    for (const auto &scroll : kScrollKeys)
        if (scroll.key == key)
            Scroll(scroll.vertical, scroll.code, 0);
}

void MemoryDiagramWindow::RevealSelected() {
    int selected = view_.SelectedRegion();
    if (selected < 0)
        return;
    // The bands are laid out by the paint: the region's place is known once it is drawn.
    UpdateWindow(window_);
    const CMemoryView::Region &region = view_.Regions()[static_cast<std::size_t>(selected)];
    // A region has no outline until a paint has given it one.
    if (!region.outline)
        return;
    int top = region.outline->top - CMemoryView::kMargin,
        bottom = region.outline->bottom + CMemoryView::kMargin;
    int now = ScrollPosition(window_, true), page = GetClientRect(window_).Height();
    // Scrolls no further than needed, and a region taller than the page shows its top. With a page
    // of 300 at position 0, edges 500 and 700 scroll to 400, which puts the bottom at the page's
    // end; edges 500 and 900 scroll to 500, not 600.
    if (top < now)
        ScrollTo(true, top);
    else if (bottom > now + page)
        ScrollTo(true, std::min(top, bottom - page));
}

void MemoryDiagramWindow::Paint(Canvas &canvas) {
    Rect client = GetClientRect(window_);
    canvas.FillRect(client, GetSystemColour(SystemColour::kWindow));
    Font font = StockLabelFont();
    canvas.SetFont(font);
    FontMetrics metrics = GetFontMetrics(font);
    // The font's metrics set the least band height and the label width, so the layout is made
    // here, and with it the outlines used by mouse presses and the scroll range. The bars must be
    // updated after it, and the offset read after them, since a new range can move the position.
    std::vector<DiagramOp> ops = view_.Paint(metrics.height, metrics.averageCharWidth);
    seenRedraws_ = view_.Redraws();
    UpdateScrollBars();
    Point offset = ScrollOffset();
    canvas.SetTextColour(Rgb(0, 0, 0));
    for (const DiagramOp &op : ops) {
        Rect outline = ToRect(op.outline, offset);
        switch (op.kind) {
        case DiagramOp::Band:
            // The fill covers only the inner rectangle, so the black frame stays visible around
            // it.
            canvas.FrameRect(outline, Rgb(0, 0, 0));
            canvas.FillRect(ToRect(op.inside, offset), ToColour(op.colour));
            break;
        case DiagramOp::Name:
            // A name wider than its band is cut at its end, with "…" where it is cut.
            canvas.Text(outline, op.text, kTextCentre | kTextVCentre | kTextEllipsis);
            break;
        case DiagramOp::Label:
            canvas.FillRect(outline, Rgb(255, 255, 255));
            canvas.Text(outline, op.text, kTextLeft | kTextVCentre);
            break;
        }
    }
    // While the diagram has the keys, a dotted frame inside its edges says so.
    if (GetFocus() == window_) {
        canvas.SetPen(Rgb(0, 0, 0), 1, PenStyle::kDotted);
        canvas.FrameRect({client.left + 1, client.top + 1, client.right - 1, client.bottom - 1});
        canvas.ResetPen();
    }
}

// The bars change (and repaint) only when the range or the page changed.
void MemoryDiagramWindow::UpdateScrollBars() {
    Rect client = GetClientRect(window_);
    std::optional<std::pair<int, int>> range = view_.ScrollRange();
    // A Rect used as four plain numbers: range width, range height, page width, page height.
    // Without a range the first two are 0.
    Rect shown{range ? range->first : 0, range ? range->second : 0, client.Width(), client.Height()};
    if (shown.left == barsShown_.left && shown.top == barsShown_.top && shown.right == barsShown_.right &&
        shown.bottom == barsShown_.bottom)
        return;
    barsShown_ = shown;
    // The bar's maximum is the last position, not the length: a range of 400 gives 399. The
    // current position is passed back, so only range and page change.
    ScrollSetInfo(window_, false, shown.left - 1, shown.right, ScrollPosition(window_, false));
    ScrollSetInfo(window_, true, shown.top - 1, shown.bottom, ScrollPosition(window_, true));
}

void MemoryDiagramWindow::Scroll(bool vertical, int code, int position) {
    Rect client = GetClientRect(window_);
    int page = vertical ? client.Height() : client.Width();
    int now = ScrollPosition(window_, vertical);
    switch (code) {
    case kScrollLineUp:
        ScrollTo(vertical, now - kLineStep);
        break;
    case kScrollLineDown:
        ScrollTo(vertical, now + kLineStep);
        break;
    case kScrollPageUp:
        // May go below zero: from 100 with a page of 300 it asks for -200, which ScrollTo raises
        // to 0.
        ScrollTo(vertical, now - page);
        break;
    case kScrollPageDown:
        ScrollTo(vertical, now + page);
        break;
    case kScrollThumbPosition:
    case kScrollThumbTrack:
        ScrollTo(vertical, position);
        break;
    case kScrollTop:
        ScrollTo(vertical, 0);
        break;
    case kScrollBottom: // the end of the range, however tall the bar is
        ScrollTo(vertical, std::numeric_limits<int>::max());
        break;
    default:
        break;
    }
}

// The layer keeps the position within the range and repaints.
void MemoryDiagramWindow::ScrollTo(bool vertical, int position) {
    std::optional<std::pair<int, int>> range = view_.ScrollRange();
    int maximum = range ? (vertical ? range->second : range->first) : 0;
    // The page is the one UpdateScrollBars last stored, so a scroll leaves the thumb's size as it
    // is.
    int page = vertical ? barsShown_.bottom : barsShown_.right;
    ScrollSetInfo(window_, vertical, maximum - 1, page, std::max(0, position));
}

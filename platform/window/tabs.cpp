// The tab control: tabs along the top in one row, each as wide as its text plus 12 pixels, the page
// area below them. A click, Left and Right with the focus, and Ctrl+Page Down and Ctrl+Page Up from
// anywhere in the top-level window change the tab after asking the parent. When the tabs do not fit,
// two arrow buttons at the right end scroll the row.
#include "platform/window/layer.h"

namespace wsys {

// The state of one tab control. TabInsert and TabDelete keep current at -1 when there are no tabs,
// and at a valid index otherwise.
struct TabState {
    std::vector<std::string> texts;
    int current = -1;
    // Tabs before it are scrolled off to the left. ScrollIntoView keeps it in range after each
    // change.
    int first = 0; // the first tab shown
};

namespace {

constexpr int kTabPadding = 12;
constexpr int kArrowWidth = 16;

// Null for a window that is gone or is no tab control. The pointer is only good until a message is
// sent, after which it has to be fetched again.
TabState *StateOf(Handle h) {
    WindowData *w = Sys().Find(h);
    return w && w->tabs ? w->tabs.get() : nullptr;
}

Font FontOf(const WindowData &w) { return w.font ? w.font : StockLabelFont(); }
int RowHeight(const WindowData &w) { return GetFontMetrics(FontOf(w)).height + 8; }
// Measures the text without its mnemonic mark, which takes up no room of its own.
int TabWidth(const WindowData &w, int i) {
    return TextWidth(FontOf(w), StripMnemonic(w.tabs->texts[i]).text) + kTabPadding;
}

// Counts all tabs, not just those from first on, so the arrows do not vanish as the row scrolls.
// Three tabs of 60 make 2 + 180 = 182, so they overflow in a control narrower than 184.
bool Overflows(const WindowData &w) {
    int total = 2;
    for (int i = 0; i < static_cast<int>(w.tabs->texts.size()); ++i)
        total += TabWidth(w, i);
    return total > w.rect.Width() - 2;
}

// Where the tabs may show: up to the arrows when they are there.
int RowRight(const WindowData &w) { return w.rect.Width() - (Overflows(w) ? 2 * kArrowWidth + 4 : 2); }

// which is 0 for the left arrow and 1 for the right one. In a control 200 wide they span 166 to
// 182 and 182 to 198.
Rect ArrowRect(const WindowData &w, int which) {
    int h = RowHeight(w);
    int right = w.rect.Width() - 2 - (which == 0 ? kArrowWidth : 0);
    return {right - kArrowWidth, h - kArrowWidth - 2, right, h - 2};
}

// Adds up the widths from first on. The result is empty for a tab scrolled off to the left and for
// one that does not fit whole, so a tab is either shown completely or not at all.
Rect ItemRect(const WindowData &w, int index) {
    const TabState &t = *w.tabs;
    if (index < t.first || index >= static_cast<int>(t.texts.size()))
        return {};
    int x = 2;
    for (int i = t.first; i < index; ++i)
        x += TabWidth(w, i);
    Rect r{x, 2, x + TabWidth(w, index), RowHeight(w)};
    if (r.right > RowRight(w))
        return {};
    return r;
}

// Makes the current tab visible with as little scrolling as possible, back or forward. It must run
// after changes to the texts, the current tab or the width.
void ScrollIntoView(WindowData &w) {
    TabState &t = *w.tabs;
    int n = static_cast<int>(t.texts.size());
    t.first = std::clamp(t.first, 0, std::max(0, n - 1));
    if (t.current < 0)
        return;
    if (t.current < t.first)
        t.first = t.current;
    // Stops at the current tab itself, so a tab wider than the row does not scroll on for ever.
    while (t.first < t.current && ItemRect(w, t.current).Empty())
        ++t.first;
    // Once all tabs fit there are no arrows, so nothing may stay scrolled off.
    if (!Overflows(w))
        t.first = 0;
}

// Asks the parent, then changes the tab and tells it: false when refused or nothing changed.
bool Change(Handle h, int index, int cause) {
    TabState *t = StateOf(h);
    if (!t || index < 0 || index >= static_cast<int>(t->texts.size()) || index == t->current)
        return false;
    WindowData *w = Sys().Find(h);
    // Copied now because w may be gone after the first message.
    Handle parent = w->parent;
    int id = w->id, old = t->current;
    NotifyData n;
    n.from = h;
    n.id = id;
    n.code = kNotifyTabChanging;
    n.item = index;
    n.other = old;
    n.cause = cause;
    // Any answer but 0 refuses the change.
    if (SendMessage(parent, kMsgNotify, id, reinterpret_cast<Word>(&n)) != 0)
        return false;
    t = StateOf(h); // the parent may have changed or destroyed the control
    if (!t || index >= static_cast<int>(t->texts.size()))
        return false;
    t->current = index;
    ScrollIntoView(*Sys().Find(h));
    Invalidate(h);
    // The same notice is sent again, so item and other still hold the new and the old tab as they
    // were when the parent was asked.
    n.code = kNotifyTabChanged;
    SendMessage(parent, kMsgNotify, id, reinterpret_cast<Word>(&n));
    return true;
}

// Searches depth first: each child is looked at before its own children, and a hidden tab control
// is passed over.
Handle FindTabControl(Handle h) {
    for (Handle c : GetChildren(h)) {
        if (GetClass(c) == WindowClass::kTabControl && IsVisible(c))
            return c;
        if (Handle found = FindTabControl(c))
            return found;
    }
    return 0;
}

} // namespace

std::shared_ptr<TabState> MakeTabState() { return std::make_shared<TabState>(); }

void PaintTabs(WindowData &w, Canvas &canvas) {
    TabState &t = *w.tabs;
    int row = RowHeight(w);
    Rect area{0, 0, w.rect.Width(), w.rect.Height()};
    Colour back = AskColours(w, canvas, kMsgColourStatic);
    canvas.FillRect(area, back);
    canvas.FillRect({0, row, area.right, area.bottom}, kFaceColour);
    canvas.DrawEdge({0, row, area.right, area.bottom}, Edge::kRaised);
    // Keeps the tabs clear of the arrows; the 2 extra pixels below leave room for the current tab
    // to overlap the page edge.
    canvas.PushClip({0, 0, RowRight(w), row + 2});
    for (int i = t.first; i < static_cast<int>(t.texts.size()); ++i) {
        Rect r = ItemRect(w, i);
        // Positions only grow to the right, so once one tab does not fit, none after it does.
        if (r.Empty())
            break;
        bool current = i == t.current;
        // The current tab stands 2 pixels higher and joins the page area.
        Rect tab = current ? Rect{r.left - 2, 0, r.right + 2, row + 1} : r;
        canvas.FillRect(tab, kFaceColour);
        canvas.FillRect({tab.left, tab.top, tab.right, tab.top + 1}, kLightColour);
        canvas.FillRect({tab.left, tab.top, tab.left + 1, tab.bottom}, kLightColour);
        canvas.FillRect({tab.right - 2, tab.top + 1, tab.right - 1, tab.bottom}, kShadowColour);
        canvas.FillRect({tab.right - 1, tab.top + 1, tab.right, tab.bottom}, kDarkColour);
        canvas.SetTextColour(w.enabled ? Rgb(0, 0, 0) : kGreyTextColour);
        DrawLabel(canvas, r, t.texts[i], kTextCentre | kTextVCentre);
        if (current && Sys().focus == w.handle) {
            canvas.SetPen(Rgb(0, 0, 0), 1, PenStyle::kDotted);
            canvas.FrameRect({r.left + 3, r.top + 3, r.right - 3, r.bottom - 2});
            canvas.ResetPen();
        }
    }
    canvas.PopClip();
    if (Overflows(w)) {
        for (int which = 0; which < 2; ++which) {
            Rect a = ArrowRect(w, which);
            canvas.FillRect(a, kFaceColour);
            canvas.DrawEdge(a, Edge::kRaised);
            int cx = (a.left + a.right) / 2, cy = (a.top + a.bottom) / 2;
            for (int i = 0; i < 4; ++i) {
                // Four columns of 1, 3, 5 and 7 pixels form the triangle. For the left arrow they
                // run rightwards from the tip, for the right arrow leftwards.
                int x = which == 0 ? cx - 2 + i : cx + 1 - i;
                canvas.FillRect({x, cy - i, x + 1, cy + i + 1}, Rgb(0, 0, 0));
            }
        }
    }
}

Word TabProcedure(WindowData &w, MessageType type, Word wp, Word lp) {
    Handle h = w.handle;
    switch (type) {
    case kMsgLeftDown:
    case kMsgLeftDouble: {
        SetFocus(h);
        // Setting the focus sends messages, so the control is looked up again and w is not used
        // after it.
        WindowData *self = Sys().Find(h);
        if (!self)
            return 0;
        Point p{LowHalf(lp), HighHalf(lp)};
        if (Overflows(*self)) {
            TabState &t = *self->tabs;
            if (ArrowRect(*self, 0).Contains(p)) {
                t.first = std::max(0, t.first - 1);
                Invalidate(h);
                return 0;
            }
            if (ArrowRect(*self, 1).Contains(p)) {
                // Scrolling ends once the last tab is fully in view. The arrows move the row only;
                // the current tab stays as it is and may scroll out of sight.
                if (t.first + 1 < static_cast<int>(t.texts.size()) &&
                    ItemRect(*self, static_cast<int>(t.texts.size()) - 1).Empty())
                    ++t.first;
                Invalidate(h);
                return 0;
            }
        }
        for (int i = self->tabs->first; i < static_cast<int>(self->tabs->texts.size()); ++i)
            if (ItemRect(*self, i).Contains(p)) {
                Change(h, i, kCauseMouse);
                // Leaves the loop at once, as Change may have let the parent destroy the control
                // that self points to.
                break;
            }
        return 0;
    }
    case kMsgKeyDown: {
        int key = static_cast<int>(wp);
        if (key == kKeyLeft || key == kKeyRight) {
            // Change refuses an index past either end, so the arrow keys stop there, while the
            // Ctrl keys in TabKey wrap round.
            Change(h, w.tabs->current + (key == kKeyLeft ? -1 : 1), kCauseKeyboard);
            return 0;
        }
        return 0;
    }
    case kMsgSize:
        // A new width changes which tabs fit.
        ScrollIntoView(w);
        return 0;
    case kMsgSetFocus:
    case kMsgKillFocus:
        Invalidate(h);
        return 0;
    default:
        return 0;
    }
}

// Returns true when the key was used, even if the parent refused the change or there is only one
// tab. False means there is nothing here for the key.
bool TabKey(Handle top, const WindowMessage &m) {
    if (!(m.l & kModControl) || (m.l & kModAlt) || (m.w != kKeyPageDown && m.w != kKeyPageUp))
        return false;
    // The tab control holding the focus, else the first in the window.
    Handle control = 0;
    // Goes up from the window the key was meant for, so the innermost tab control around the focus
    // wins.
    for (Handle h = m.window; h && !control; h = GetParent(h))
        if (GetClass(h) == WindowClass::kTabControl)
            control = h;
    if (!control)
        control = FindTabControl(top);
    TabState *t = StateOf(control);
    if (!t || t->texts.empty())
        return false;
    int n = static_cast<int>(t->texts.size());
    // Adding n keeps the remainder from going negative: with three tabs, Page Up on tab 0 gives (0
    // - 1 + 3) % 3 = 2.
    int next = ((t->current < 0 ? 0 : t->current) + (m.w == kKeyPageDown ? 1 : -1) + n) % n;
    Change(control, next, kCauseKeyboard);
    return true;
}

// An index out of range appends. Returns the place the tab got, or -1 if the window is no tab
// control.
int TabInsert(Handle tab, int index, std::string_view text) {
    TabState *t = StateOf(tab);
    if (!t)
        return -1;
    int n = static_cast<int>(t->texts.size());
    if (index < 0 || index > n)
        index = n;
    t->texts.insert(t->texts.begin() + index, std::string(text));
    if (t->current < 0)
        t->current = 0;
    else if (index <= t->current && n > 0)
        ++t->current;
    ScrollIntoView(*Sys().Find(tab));
    Invalidate(tab);
    return index;
}

bool TabDelete(Handle tab, int index) {
    TabState *t = StateOf(tab);
    if (!t || index < 0 || index >= static_cast<int>(t->texts.size()))
        return false;
    t->texts.erase(t->texts.begin() + index);
    int n = static_cast<int>(t->texts.size());
    // With three tabs and tab 2 current, deleting 0 or 2 gives 1. Deleting the current tab in the
    // middle keeps the index, so the one after it becomes current.
    if (index < t->current || t->current >= n)
        --t->current;
    if (n == 0)
        t->current = -1;
    ScrollIntoView(*Sys().Find(tab));
    Invalidate(tab);
    return true;
}

int TabCount(Handle tab) {
    TabState *t = StateOf(tab);
    return t ? static_cast<int>(t->texts.size()) : 0;
}

std::string TabText(Handle tab, int index) {
    TabState *t = StateOf(tab);
    return t && index >= 0 && index < static_cast<int>(t->texts.size()) ? t->texts[index] : std::string();
}

// Changes the tab for the program: the parent is neither asked nor told.
void TabSetCurrent(Handle tab, int index) {
    TabState *t = StateOf(tab);
    if (!t || index < 0 || index >= static_cast<int>(t->texts.size()))
        return;
    t->current = index;
    ScrollIntoView(*Sys().Find(tab));
    Invalidate(tab);
}

int TabCurrent(Handle tab) {
    TabState *t = StateOf(tab);
    return t ? t->current : -1;
}

Rect TabPageRect(Handle tab) {
    WindowData *w = Sys().Find(tab);
    if (!w || !w->tabs)
        return {};
    // Relative to the control and 2 pixels inside the page's raised edge. The maximums keep a very
    // small control from giving a rectangle turned inside out.
    return {2, RowHeight(*w) + 2, std::max(2, w->rect.Width() - 2), std::max(RowHeight(*w) + 2, w->rect.Height() - 2)};
}

// Empty for a tab that is scrolled out or does not fit, as well as for a bad index.
Rect TabItemRect(Handle tab, int index) {
    WindowData *w = Sys().Find(tab);
    return w && w->tabs ? ItemRect(*w, index) : Rect{};
}

} // namespace wsys

// The combo box: a text (an edit field, or the selected item of a drop-down list) with a drop-down
// popup that holds a list box over the combo box's own items. The drop-down opens with a click, Alt+Down
// or F4 and closes on a chosen item (click or Enter, notifying selection changed and selection ended),
// or on Escape and a click outside (no notification). With the drop-down closed, the arrows and typed
// letters choose an item at once, with the same two notifications.
#include "platform/window/layer.h"

namespace wsys {

namespace {

constexpr int kArrowWidth = 17;

ComboState *ComboOf(Handle h) {
    WindowData *w = Sys().Find(h);
    return w && w->combo ? w->combo.get() : nullptr;
}

// The combo box a window belongs to: itself or the combo box of its edit field.
Handle ComboFor(Handle h) {
    WindowData *w = Sys().Find(h);
    if (!w)
        return 0;
    if (w->combo)
        return h;
    if (WindowData *p = Sys().Find(w->parent); p && p->combo && p->combo->edit == h)
        return w->parent;
    return 0;
}

int ShownHeight(Font font) { return GetFontMetrics(font ? font : StockLabelFont()).height + 8; }

void NotifyParent(Handle combo, int code) {
    WindowData *w = Sys().Find(combo);
    if (w && w->parent)
        SendMessage(w->parent, kMsgCommand, MakeWord(w->id, code), static_cast<Word>(combo));
}

void Choose(Handle combo, int index) {
    ComboShowDropDown(combo, false);
    if (index < 0)
        return;
    ComboSetCurrent(combo, index);
    NotifyParent(combo, kNotifySelectionChanged);
    NotifyParent(combo, kNotifySelectionEnded);
}

Word DropDownProcedure(Handle popup, MessageType type, Word wp, Word lp) {
    Handle combo = static_cast<Handle>(GetUserData(popup));
    ComboState *c = ComboOf(combo);
    if (c && !c->moving && type == kMsgCommand && static_cast<Handle>(lp) == c->list &&
        HighUnsigned(wp) == kNotifySelectionChanged) {
        // A click on a row chooses it.
        Choose(combo, ListCaret(c->list));
        return 0;
    }
    return DefaultProcedure(popup, type, wp, lp);
}

// A selection made with the drop-down closed (the arrows, Home, End, a typed letter) has no list to
// close after it: it is chosen at once, so that the owner acts on the item the box now shows.
void SelectAndNotify(Handle combo, int index) {
    if (index < 0 || index == ComboCurrent(combo))
        return;
    ComboSetCurrent(combo, index);
    NotifyParent(combo, kNotifySelectionChanged);
    NotifyParent(combo, kNotifySelectionEnded);
}

} // namespace

void MakeComboParts(WindowData &w) {
    w.list = std::make_shared<ListState>();
    w.combo = std::make_shared<ComboState>();
    w.combo->dropHeight = w.rect.Height();
    w.rect.bottom = w.rect.top + ShownHeight(w.font);
}

void PaintCombo(WindowData &w, Canvas &canvas) {
    Rect area{0, 0, w.rect.Width(), w.rect.Height()};
    bool list = !w.combo->edit;
    Colour back = AskColours(w, canvas, kMsgColourEdit);
    canvas.FillRect(area, w.enabled ? (list ? back : kLightColour) : kFaceColour);
    canvas.DrawEdge(area, Edge::kSunken);
    Rect arrow{area.right - 2 - kArrowWidth, 2, area.right - 2, area.bottom - 2};
    canvas.FillRect(arrow, kFaceColour);
    canvas.DrawEdge(arrow, w.combo->dropDown ? Edge::kSunken : Edge::kRaised);
    int cx = (arrow.left + arrow.right) / 2, cy = (arrow.top + arrow.bottom) / 2 - 1;
    for (int i = 0; i < 4; ++i)
        canvas.FillRect({cx - 3 + i, cy + i - 1, cx + 4 - i, cy + i},
                        w.enabled ? Rgb(0, 0, 0) : kGreyTextColour);
    if (!list)
        return;
    Rect text{3, 3, arrow.left - 1, area.bottom - 3};
    bool focused = Sys().focus == w.handle;
    if (focused) {
        canvas.FillRect(text, kHighlightColour);
        canvas.SetTextColour(kLightColour);
    } else if (!w.enabled) {
        canvas.SetTextColour(kGreyTextColour);
    }
    canvas.Text({text.left + 2, text.top, text.right, text.bottom}, w.text, kTextLeft | kTextVCentre | kTextEllipsis);
}

Word ComboProcedure(WindowData &w, MessageType type, Word wp, Word) {
    Handle h = w.handle;
    switch (type) {
    case kMsgLeftDown:
    case kMsgLeftDouble:
        if (w.combo->edit)
            SetFocus(w.combo->edit);
        ComboShowDropDown(h, !w.combo->dropDown);
        return 0;
    case kMsgKeyDown: {
        // A drop-down list without its drop-down: the arrows move the selection.
        int current = ComboCurrent(h), count = w.list->Count();
        if (w.combo->edit || count == 0)
            return 0;
        if (wp == kKeyUp)
            SelectAndNotify(h, std::max(0, current - 1));
        else if (wp == kKeyDown)
            SelectAndNotify(h, std::min(count - 1, current + 1));
        else if (wp == kKeyHome)
            SelectAndNotify(h, 0);
        else if (wp == kKeyEnd)
            SelectAndNotify(h, count - 1);
        return 0;
    }
    case kMsgChar: {
        // Typing in a drop-down list selects the next item beginning with the letter.
        if (w.combo->edit || wp < 0x20)
            return 0;
        char c = static_cast<char>(wp);
        int found = ListFindPrefix(h, ComboCurrent(h), std::string_view(&c, 1));
        if (found >= 0) {
            if (ComboState *c2 = ComboOf(h); c2 && c2->list)
                ListSetCurrent(c2->list, found), ListSetCaret(c2->list, found);
            SelectAndNotify(h, found);
        }
        return 0;
    }
    case kMsgSize:
        if (w.combo->edit)
            MoveWindow(w.combo->edit, 3, 3, w.rect.Width() - 5 - kArrowWidth - 1, w.rect.Height() - 6);
        return 0;
    case kMsgSetFocus:
    case kMsgKillFocus:
        Invalidate(h);
        return 0;
    case kMsgDestroy:
        ComboShowDropDown(h, false);
        return 0;
    default:
        return 0;
    }
}

bool ComboOutsidePress(Handle top, Point at) {
    auto &s = Sys();
    ComboState *c = ComboOf(s.openCombo);
    if (!c || !c->dropDown) {
        s.openCombo = 0;
        return false;
    }
    WindowData *popup = s.Find(c->dropDown);
    if (top == c->dropDown && popup && Rect{0, 0, popup->rect.Width(), popup->rect.Height()}.Contains(at))
        return false;
    // A press on the combo box itself closes the drop-down too, and goes no further.
    ComboShowDropDown(s.openCombo, false);
    return true;
}

// Keys for a combo box or its edit field: F4 and Alt+Down open or close the drop-down; while it shows,
// the moving keys go to its list, Enter chooses and Escape closes.
bool ComboKey(const WindowMessage &m) {
    auto &s = Sys();
    if (m.type == kMsgChar && s.swallowChar) {
        s.swallowChar = false;
        return m.w == '\r' || m.w == 27;
    }
    if (m.type != kMsgKeyDown)
        return false;
    Handle combo = ComboFor(m.window);
    ComboState *c = ComboOf(combo);
    if (!c)
        return false;
    int key = static_cast<int>(m.w);
    if (key == kKeyF4 || ((m.l & kModAlt) && (key == kKeyDown || key == kKeyUp))) {
        ComboShowDropDown(combo, !c->dropDown);
        return true;
    }
    if (!c->dropDown)
        return false;
    switch (key) {
    case kKeyUp:
    case kKeyDown:
    case kKeyPageUp:
    case kKeyPageDown:
    case kKeyHome:
    case kKeyEnd:
        c->moving = true;
        SendMessage(c->list, kMsgKeyDown, m.w, 0);
        if (ComboState *again = ComboOf(combo))
            again->moving = false;
        return true;
    case kKeyEnter:
        s.swallowChar = true;
        Choose(combo, ListCurrent(c->list));
        return true;
    case kKeyEscape:
        s.swallowChar = true;
        ComboShowDropDown(combo, false);
        return true;
    default:
        return false;
    }
}

void ComboSetCurrent(Handle combo, int index) {
    WindowData *w = Sys().Find(combo);
    if (!w || !w->combo)
        return;
    if (index >= w->list->Count())
        return;
    w->list->current = index;
    if (index >= 0)
        w->list->caret = index;
    std::string text = index >= 0 ? std::string(w->list->Text(index)) : std::string();
    Handle edit = w->combo->edit;
    SetText(combo, text);
    if (edit)
        EditSetSelection(edit, 0, -1); // the chosen text stands selected, as typing replaces it
}

int ComboCurrent(Handle combo) {
    WindowData *w = Sys().Find(combo);
    return w && w->combo ? w->list->current : -1;
}

void ComboSetLimit(Handle combo, int limit) {
    if (ComboState *c = ComboOf(combo)) {
        c->limit = limit;
        if (c->edit)
            EditSetLimit(c->edit, limit > 0 ? limit : 32767);
    }
}

void ComboShowDropDown(Handle combo, bool show) {
    auto &s = Sys();
    WindowData *w = s.Find(combo);
    if (!w || !w->combo || (w->combo->dropDown != 0) == show)
        return;
    ComboState &c = *w->combo;
    if (!show) {
        // Closed without a choice, the selection is what it was when the drop-down opened.
        w->list->current = c.openedAt;
        Handle popup = c.dropDown, edit = c.edit;
        bool hadFocus = s.focus && s.TopOf(s.focus) == popup;
        c.dropDown = c.list = 0;
        if (s.openCombo == combo)
            s.openCombo = 0;
        s.backend->UngrabPointer();
        DestroyWindow(popup);
        if (hadFocus)
            SetFocus(edit ? edit : combo);
        Invalidate(combo);
        return;
    }
    if (s.openCombo && s.openCombo != combo)
        ComboShowDropDown(s.openCombo, false);
    w = s.Find(combo);
    Font font = w->font ? w->font : StockLabelFont();
    FontMetrics m = GetFontMetrics(font);
    int row = std::max(1, m.height + m.externalLeading);
    int count = std::max(1, w->list->Count());
    // Tall enough for the items, up to kComboDropRows rows, or as tall as the box was made when that
    // is more; never more than the items need, nor than the screen holds.
    int height = std::max(std::min(count, kComboDropRows) * row + 4, w->combo->dropHeight);
    height = std::min({height, count * row + 4, kComboDropHeight});
    Rect at = GetWindowRect(combo);
    Point corner = ClientToScreen(w->parent, {at.left, at.bottom});
    const int screenHeight = s.backend->ScreenSize().y;
    const Point above = ClientToScreen(w->parent, {at.left, at.top});
    if (corner.y + height > screenHeight) {
        // Where there is more room above the box, the list opens upwards.
        if (above.y > screenHeight - corner.y) {
            height = std::min(height, above.y);
            corner.y = above.y - height;
        } else {
            height = std::max(row + 4, screenHeight - corner.y);
        }
    }
    // As wide as the box, or as its longest item needs, and held on the screen.
    int widest = 0;
    for (int i = 0; i < w->list->Count(); ++i)
        widest = std::max(widest, TextWidth(font, w->list->Text(i)));
    const bool scrolls = w->list->Count() * row + 4 > height;
    const int screenWidth = s.backend->ScreenSize().x;
    const int width = std::min(
        std::max(at.Width(), widest + 2 * kTextInset + 4 + (scrolls ? kScrollBarWidth : 0)), screenWidth);
    corner.x = std::clamp(corner.x, 0, screenWidth - width);
    WindowSpec popup;
    popup.kind = Kind::kPopup;
    popup.owner = s.TopOf(combo);
    popup.rect = RectXYWH(corner.x, corner.y, width, height);
    Handle drop = CreateWindow(popup);
    SetUserData(drop, static_cast<Word>(combo));
    SetProcedure(drop, DropDownProcedure);
    WindowSpec list;
    list.windowClass = WindowClass::kListBox;
    list.parent = drop;
    list.style = kStyleVisible | kStyleBorder | kStyleVScroll;
    list.rect = RectXYWH(0, 0, width, height);
    Handle lb = CreateWindow(list);
    WindowData *lw = s.Find(lb);
    w = s.Find(combo);
    lw->list = w->list; // the drop-down shows the combo box's own items
    lw->font = font;
    w->combo->openedAt = w->list->current;
    if (w->list->current >= 0)
        w->list->caret = w->list->current;
    ListSetTop(lb, std::max(0, w->list->caret - ListVisibleRows(lb) / 2));
    w->combo->dropDown = drop;
    w->combo->list = lb;
    s.openCombo = combo;
    ShowWindow(drop, Show::kShow);
    s.backend->GrabPointer(s.Find(drop)->surface);
    Invalidate(combo);
}

bool ComboDroppedDown(Handle combo) {
    ComboState *c = ComboOf(combo);
    return c && c->dropDown;
}

Handle ComboDropDownList(Handle combo) {
    ComboState *c = ComboOf(combo);
    return c ? c->list : 0;
}

Handle ComboEdit(Handle combo) {
    ComboState *c = ComboOf(combo);
    return c ? c->edit : 0;
}

} // namespace wsys

// Menus: menu bars with drop-downs, one level of cascades, popup menus tracked at a point, and their
// mouse and keyboard handling.
#include "platform/window/layer.h"

#include <cctype>

namespace wsys {

namespace {

// Keeps menus as lists of entries reached by handle, and runs one shared tracker that records
// which levels are open, which entry is lit and what was chosen. Input arrives through MenuMouse
// and MenuKey, which turn it into calls to OpenDropdown, Highlight and Choose; these push and pop
// levels, each pairing a menu with its popup window. Painting and hit testing take their
// rectangles from the same functions, so they must change together. A choice or dismissal in an
// open menu ends in CloseMenus, which resets the tracker before telling the owner. TrackPopupMenu
// shares that tracker but waits in a modal loop for the result.
constexpr int kItemHeight = 20;
constexpr int kSeparatorHeight = 8;
// Labels start this far into a row whether or not the entry is checked, so they line up; PopupSize
// adds the same amount to the width.
constexpr int kCheckColumn = 20;

// Searches depth first, so with duplicate ids the first match in that order wins. Entries that
// open a submenu are never matched themselves, only searched. The holder receives the menu that
// directly contains the match, which may be a nested one. The pointer refers into the entries
// vector, so appending to that menu can invalidate it.
MenuEntry *FindEntry(Handle menu, int id, Handle *holder = nullptr) {
    MenuData *m = Sys().FindMenu(menu);
    if (!m)
        return nullptr;
    for (MenuEntry &e : m->entries) {
        if (!e.separator && !e.submenu && e.id == id) {
            if (holder)
                *holder = menu;
            return &e;
        }
        if (e.submenu)
            if (MenuEntry *found = FindEntry(e.submenu, id, holder))
                return found;
    }
    return nullptr;
}

// A menu can be on show as an open level or as the bar of a top-level window, so both are
// searched. Only the exact handle matches: for an entry in a submenu, pass the submenu and not its
// parent.
void InvalidateMenuWindows(Handle menu) {
    auto &t = Sys().tracker;
    for (auto &level : t.levels)
        if (level.menu == menu)
            Invalidate(level.window);
    for (Handle top : Sys().topLevels)
        if (auto *w = Sys().Find(top); w && w->menu == menu)
            Invalidate(top);
}

// Has to agree with MenuPopupItemRects: the starting height of 4 is the 2-pixel margin above the
// first row and below the last. Two items with a separator between them give 4 + 20 + 8 + 20 = 52.
Rect PopupSize(Handle menu) {
    MenuData *m = Sys().FindMenu(menu);
    Font font = StockLabelFont();
    int width = 100, height = 4;
    for (const MenuEntry &e : m->entries) {
        if (e.separator) {
            height += kSeparatorHeight;
            continue;
        }
        // A label 100 pixels wide gives a popup of 150. Taking off the two side margins, the check
        // column and the 16 pixels PaintMenuPopup keeps on the right leaves 110 for the text.
        width = std::max(width, TextWidth(font, StripMnemonic(e.label).text) + kCheckColumn + 30);
        height += kItemHeight;
    }
    return {0, 0, width, height};
}

void OpenLevel(Handle menu, Point screen) {
    auto &s = Sys();
    auto &t = s.tracker;
    Rect size = PopupSize(menu);
    Point screenSize = ScreenSize();
    // The outer max is applied last, so a menu larger than the screen keeps its top left corner
    // visible. On a screen 800 wide, a 150-wide menu asked for at 700 opens at 650.
    int x = std::max(0, std::min(screen.x, screenSize.x - size.Width()));
    int y = std::max(0, std::min(screen.y, screenSize.y - size.Height()));
    WindowSpec spec;
    spec.kind = Kind::kPopup;
    spec.windowClass = WindowClass::kMenuPopup;
    spec.rect = RectXYWH(x, y, size.Width(), size.Height());
    spec.owner = t.owner;
    spec.style = kStyleTopmost;
    Handle popup = CreateWindow(spec);
    // MenuPopupItemRects and PaintMenuPopup find the menu through this user data, so it has to be
    // set before the window is painted or hit tested.
    SetUserData(popup, static_cast<Word>(menu));
    t.levels.push_back({menu, popup, -1});
    ShowWindow(popup, Show::kShow);
    s.backend->GrabPointer(s.Find(popup)->surface);
    UpdateWindow(popup);
}

// Closes from the deepest level upwards and then gives the pointer grab to the deepest one left.
// With level 0 nothing is left to take the grab, and CloseMenus releases it itself.
void CloseLevelsFrom(std::size_t level) {
    auto &t = Sys().tracker;
    while (t.levels.size() > level) {
        DestroyWindow(t.levels.back().window);
        t.levels.pop_back();
    }
    if (!t.levels.empty())
        if (auto *w = Sys().Find(t.levels.back().window))
            Sys().backend->GrabPointer(w->surface);
}

void OpenDropdown(Handle top, int index, bool highlightFirst);

bool Selectable(const MenuEntry &e) { return !e.separator && e.enabled; }

// Does nothing for a level other than the first, which is what limits cascades to one, nor for an
// entry without a submenu, a disabled entry, or when a deeper level is already open.
void OpenCascade(std::size_t level, int item) {
    auto &t = Sys().tracker;
    auto &lv = t.levels[level];
    const MenuEntry &e = Sys().FindMenu(lv.menu)->entries[item];
    if (level != 0 || !e.submenu || !e.enabled || t.levels.size() > level + 1)
        return;
    std::vector<Rect> rects = MenuPopupItemRects(lv.window);
    Rect g = GetWindowRect(lv.window);
    // The cascade overlaps its parent by 2 pixels. Moving it up by 2 cancels its own top margin,
    // so its first row lines up with the entry that opened it.
    OpenLevel(e.submenu, {g.right - 2, g.top + rects[item].top - 2});
}

// Highlights an entry; the mouse opens a cascade at once, the keyboard only with Right or Enter.
void Highlight(std::size_t level, int item, bool openCascade = true) {
    auto &t = Sys().tracker;
    if (level >= t.levels.size())
        return;
    auto &lv = t.levels[level];
    // Pointer moves repeat over the same entry; without this test each one would close the open
    // cascade and send the owner another message.
    if (lv.highlighted == item)
        return;
    // An open cascade belongs to the entry that was lit before, so it goes before the highlight
    // changes. The reference to this level stays valid because only later elements are removed.
    CloseLevelsFrom(level + 1);
    lv.highlighted = item;
    Invalidate(lv.window);
    MenuData *m = Sys().FindMenu(lv.menu);
    if (item < 0 || item >= static_cast<int>(m->entries.size())) {
        // The pointer left every entry.
        SendMessage(t.owner, kMsgMenuSelect, MakeWord(0, kMenuSelectNone), static_cast<Word>(lv.menu));
        return;
    }
    const MenuEntry &e = m->entries[item];
    if (e.separator)
        return;
    // The owner gets the position for an entry that opens a submenu, and the id for an ordinary
    // one; the flag in the other half of the word tells the two apart.
    if (e.submenu) {
        SendMessage(t.owner, kMsgMenuSelect, MakeWord(item, kMenuSelectPopup), static_cast<Word>(lv.menu));
        if (openCascade)
            OpenCascade(level, item);
    } else {
        SendMessage(t.owner, kMsgMenuSelect, MakeWord(e.id, 0), static_cast<Word>(lv.menu));
    }
}

// Separators, disabled entries and positions out of range are ignored and leave the menu open. An
// entry with a submenu opens it; any other closes all levels and reports its id.
void Choose(std::size_t level, int item) {
    auto &t = Sys().tracker;
    MenuData *m = Sys().FindMenu(t.levels[level].menu);
    if (item < 0 || item >= static_cast<int>(m->entries.size()))
        return;
    const MenuEntry &e = m->entries[item];
    if (!Selectable(e))
        return;
    if (e.submenu) {
        // The highlight may already be on this entry, in which case Highlight returns early, so
        // the cascade is opened by a separate call.
        Highlight(level, item, false);
        OpenCascade(level, item);
        // OpenCascade can decline, so the new level is checked for before its first selectable
        // entry is lit.
        if (level + 1 < t.levels.size())
            for (int i = 0; i < static_cast<int>(Sys().FindMenu(e.submenu)->entries.size()); ++i)
                if (Selectable(Sys().FindMenu(e.submenu)->entries[i])) {
                    Highlight(level + 1, i);
                    break;
                }
        return;
    }
    CloseMenus(true, e.id);
}

// Moves within the deepest level. It makes at most one pass over the entries, so a menu with
// nothing selectable ends the loop with the highlight unchanged.
void MoveHighlight(int direction) {
    auto &t = Sys().tracker;
    auto &lv = t.levels.back();
    MenuData *m = Sys().FindMenu(lv.menu);
    int n = static_cast<int>(m->entries.size());
    if (n == 0)
        return;
    int i = lv.highlighted;
    for (int step = 0; step < n; ++step) {
        // With nothing lit, Down starts at the first entry and Up at the last. Otherwise the index
        // wraps: in a menu of 5, Up from 0 gives (0 - 1 + 5) % 5 = 4.
        i = i < 0 ? (direction > 0 ? 0 : n - 1) : (i + direction + n) % n;
        // Keys pass over what cannot be chosen: separators and disabled entries.
        if (Selectable(m->entries[i])) {
            Highlight(t.levels.size() - 1, i, false);
            return;
        }
    }
}

// Also serves to switch from one title to another: the old levels are closed and the tracker is
// filled in afresh. An index outside the bar returns before anything is changed.
void OpenDropdown(Handle top, int index, bool highlightFirst) {
    auto &s = Sys();
    auto &t = s.tracker;
    WindowData *w = s.Find(top);
    MenuData *bar = s.FindMenu(w->menu);
    if (!bar || index < 0 || index >= static_cast<int>(bar->entries.size()))
        return;
    CloseLevelsFrom(0);
    t.active = true;
    t.done = false;
    t.chosen = 0;
    t.popupTracking = false;
    t.owner = top;
    t.bar = w->menu;
    t.barIndex = index;
    Invalidate(top);
    SendMessage(top, kMsgMenuSelect, MakeWord(index, kMenuSelectPopup), static_cast<Word>(w->menu));
    Handle sub = bar->entries[index].submenu;
    // A title without a submenu still becomes the active one, with no level open. MenuKey has a
    // separate branch for that state.
    if (!sub)
        return;
    Rect item = MenuBarItemRects(top)[index];
    OpenLevel(sub, Sys().SurfaceToScreen(top, {item.left, item.bottom}));
    if (highlightFirst)
        MoveHighlight(1);
}

// The result indexes the menu's entries directly, separators included, so callers must still check
// that the entry can be chosen. It is -1 in the margins and outside the rows.
int ItemAt(Handle popupWindow, Point p) {
    std::vector<Rect> rects = MenuPopupItemRects(popupWindow);
    for (std::size_t i = 0; i < rects.size(); ++i)
        if (rects[i].Contains(p))
            return static_cast<int>(i);
    return -1;
}

} // namespace

// ---- Menu objects

Handle CreateMenuBar() {
    Handle h = Sys().NewHandle();
    Sys().menus[h] = {true, {}};
    return h;
}

Handle CreatePopupMenu() {
    Handle h = Sys().NewHandle();
    Sys().menus[h] = {false, {}};
    return h;
}

// Submenus are destroyed along with the menu that holds them, so their handles stop working too.
// An unknown handle is ignored.
void DestroyMenu(Handle menu) {
    MenuData *m = Sys().FindMenu(menu);
    if (!m)
        return;
    // The submenu handles are copied out first, because erasing the menu frees the entries they
    // are read from.
    std::vector<Handle> subs;
    for (auto &e : m->entries)
        if (e.submenu)
            subs.push_back(e.submenu);
    Sys().menus.erase(menu);
    for (Handle s : subs)
        DestroyMenu(s);
}

bool IsMenu(Handle menu) { return Sys().FindMenu(menu) != nullptr; }

void AppendMenuItem(Handle menu, int id, std::string_view label) {
    if (MenuData *m = Sys().FindMenu(menu))
        m->entries.push_back({id, std::string(label), false, false, true, 0});
}

void AppendMenuSeparator(Handle menu) {
    if (MenuData *m = Sys().FindMenu(menu))
        m->entries.push_back({0, {}, true, false, true, 0});
}

// The entry is stored with id 0, so it cannot be reached by id; EnableMenuEntryAt addresses it by
// position.
void AppendSubmenu(Handle menu, Handle submenu, std::string_view label) {
    if (MenuData *m = Sys().FindMenu(menu))
        m->entries.push_back({0, std::string(label), false, false, true, submenu});
    InvalidateMenuWindows(menu);
}

// The label may belong to an entry in a nested submenu, so the repaint is asked for on the holder,
// not on the menu passed in.
bool SetMenuItemLabel(Handle menu, int id, std::string_view label) {
    Handle holder = 0;
    MenuEntry *e = FindEntry(menu, id, &holder);
    if (!e)
        return false;
    e->label = label;
    InvalidateMenuWindows(holder);
    return true;
}

bool CheckMenuItem(Handle menu, int id, bool check) {
    Handle holder = 0;
    MenuEntry *e = FindEntry(menu, id, &holder);
    if (!e)
        return false;
    e->checked = check;
    InvalidateMenuWindows(holder);
    return true;
}

bool EnableMenuItem(Handle menu, int id, bool enable) {
    Handle holder = 0;
    MenuEntry *e = FindEntry(menu, id, &holder);
    if (!e)
        return false;
    e->enabled = enable;
    InvalidateMenuWindows(holder);
    return true;
}

// Positions count from 0 and include separators. This also reaches the titles of a bar, which have
// a submenu and so are passed over by the search by id.
bool EnableMenuEntryAt(Handle menu, int position, bool enable) {
    MenuData *m = Sys().FindMenu(menu);
    if (!m || position < 0 || position >= static_cast<int>(m->entries.size()))
        return false;
    m->entries[static_cast<std::size_t>(position)].enabled = enable;
    InvalidateMenuWindows(menu);
    return true;
}

int GetMenuItemCount(Handle menu) {
    MenuData *m = Sys().FindMenu(menu);
    return m ? static_cast<int>(m->entries.size()) : 0;
}

// A result of 0 can mean an unknown menu, a position out of range or an entry that opens no
// submenu.
Handle GetSubmenu(Handle menu, int position) {
    MenuData *m = Sys().FindMenu(menu);
    if (!m || position < 0 || position >= static_cast<int>(m->entries.size()))
        return 0;
    return m->entries[position].submenu;
}

MenuEntryInfo GetMenuEntry(Handle menu, int position) {
    MenuData *m = Sys().FindMenu(menu);
    if (!m || position < 0 || position >= static_cast<int>(m->entries.size()))
        return {};
    const MenuEntry &e = m->entries[position];
    return {e.id, e.label, e.separator, e.checked, e.enabled, e.submenu};
}

// Only top-level windows take a bar. The previous menu is detached but not destroyed, so it still
// has to be released with DestroyMenu.
void SetWindowMenu(Handle window, Handle bar) {
    auto *w = Sys().Find(window);
    if (!w || w->kind != Kind::kTopLevel)
        return;
    w->menu = bar;
    // The size is sent again only to a window that has had it before; one still being set up is
    // left alone.
    if (w->sizeSent)
        Sys().SendSize(*w);
    Invalidate(window);
}

Handle GetWindowMenu(Handle window) {
    auto *w = Sys().Find(window);
    return w ? w->menu : 0;
}

// One rectangle per entry, in entry order, starting at the window's left edge. Text widths of 24
// and 30 give titles spanning 0 to 40 and 40 to 86. Without a window or a menu the list is empty.
std::vector<Rect> MenuBarItemRects(Handle top) {
    std::vector<Rect> rects;
    auto *w = Sys().Find(top);
    MenuData *m = w ? Sys().FindMenu(w->menu) : nullptr;
    if (!m)
        return rects;
    int x = 0;
    for (const MenuEntry &e : m->entries) {
        int width = TextWidth(StockLabelFont(), StripMnemonic(e.label).text) + 16;
        rects.push_back({x, 0, x + width, kMenuBarHeight});
        x += width;
    }
    return rects;
}

// Separators get a rectangle too, which keeps the indices equal to entry positions. An item, a
// separator and an item span 2 to 22, 22 to 30 and 30 to 50.
std::vector<Rect> MenuPopupItemRects(Handle popupWindow) {
    std::vector<Rect> rects;
    MenuData *m = Sys().FindMenu(static_cast<Handle>(GetUserData(popupWindow)));
    if (!m)
        return rects;
    int width = GetWindowRect(popupWindow).Width();
    int y = 2;
    for (const MenuEntry &e : m->entries) {
        int h = e.separator ? kSeparatorHeight : kItemHeight;
        rects.push_back({2, y, width - 2, y + h});
        y += h;
    }
    return rects;
}

// ---- Painting

void PaintMenuBar(WindowData &top, Canvas &canvas) {
    canvas.SetOrigin({0, 0});
    Rect bar{0, 0, top.rect.Width(), kMenuBarHeight};
    canvas.PushClip(bar);
    canvas.FillRect(bar, kFaceColour);
    canvas.SetFont(StockLabelFont());
    MenuData *m = Sys().FindMenu(top.menu);
    auto &t = Sys().tracker;
    std::vector<Rect> rects = MenuBarItemRects(top.handle);
    for (std::size_t i = 0; m && i < m->entries.size(); ++i) {
        // A title is lit only while its own bar is being tracked; a popup menu sets the tracked
        // bar to 0, so it lights no title.
        bool lit = t.active && t.bar == top.menu && t.barIndex == static_cast<int>(i) && m->entries[i].enabled;
        if (lit)
            canvas.FillRect(rects[i], kHighlightColour);
        canvas.SetTextColour(lit ? kLightColour : (m->entries[i].enabled ? Rgb(0, 0, 0) : kGreyTextColour));
        DrawLabel(canvas, rects[i], m->entries[i].label, kTextCentre | kTextVCentre);
    }
    canvas.PopClip();
}

void PaintMenuPopup(WindowData &popup, Canvas &canvas) {
    Rect area{0, 0, popup.rect.Width(), popup.rect.Height()};
    canvas.FillRect(area, kFaceColour);
    canvas.DrawEdge(area, Edge::kRaised);
    MenuData *m = Sys().FindMenu(static_cast<Handle>(popup.userData));
    if (!m)
        return;
    // The highlight lives in the tracker, not in the window, so the level is looked up by window
    // handle. With no match it stays -1 and no row is lit.
    int highlighted = -1;
    for (auto &lv : Sys().tracker.levels)
        if (lv.window == popup.handle)
            highlighted = lv.highlighted;
    canvas.SetFont(StockLabelFont());
    std::vector<Rect> rects = MenuPopupItemRects(popup.handle);
    for (std::size_t i = 0; i < m->entries.size(); ++i) {
        const MenuEntry &e = m->entries[i];
        Rect r = rects[i];
        if (e.separator) {
            // Centres the 2-pixel line in the separator: 8 / 2 - 1 puts it 3 pixels below the top,
            // leaving 3 below it.
            int y = r.top + kSeparatorHeight / 2 - 1;
            canvas.DrawEdge({r.left + 2, y, r.right - 2, y + 2}, Edge::kEtched);
            continue;
        }
        // A disabled entry under the pointer is not lit: it cannot be chosen.
        bool lit = static_cast<int>(i) == highlighted && e.enabled;
        if (lit)
            canvas.FillRect(r, kHighlightColour);
        Colour ink = lit ? kLightColour : (e.enabled ? Rgb(0, 0, 0) : kGreyTextColour);
        canvas.SetTextColour(ink);
        if (e.checked) {
            // A check mark in the left column.
            int cx = r.left + 6, cy = r.top + 10;
            // The same two strokes are drawn twice, one pixel apart, to make the mark thicker.
            for (int d = 0; d < 2; ++d) {
                canvas.Line({cx, cy + d}, {cx + 3, cy + 3 + d}, ink);
                canvas.Line({cx + 3, cy + 3 + d}, {cx + 9, cy - 3 + d}, ink);
            }
        }
        DrawLabel(canvas, {r.left + kCheckColumn, r.top, r.right - 16, r.bottom}, e.label,
                  kTextLeft | kTextVCentre);
        if (e.submenu) {
            // Four vertical lines shrink from a span of 8 to a span of 2, forming an arrow that
            // points right. It starts 10 pixels from the edge, inside the 16 the label leaves
            // free.
            int ax = r.right - 10, ay = r.top + 6;
            for (int d = 0; d < 4; ++d)
                canvas.Line({ax + d, ay + d}, {ax + d, ay + 8 - d}, ink);
        }
    }
}

// ---- Tracking

void CloseMenus(bool chose, int id) {
    auto &s = Sys();
    auto &t = s.tracker;
    // Makes a second call harmless: the owner is told once for each time menus were opened.
    if (!t.active)
        return;
    CloseLevelsFrom(0);
    s.backend->UngrabPointer();
    if (t.bar)
        Invalidate(t.owner);
    // The state is cleared before the focus change and the messages below, so a handler that looks
    // at the tracker or opens another menu finds no menu active.
    t.active = false;
    t.done = true;
    t.chosen = chose ? id : 0;
    t.barIndex = -1;
    Handle owner = t.owner;
    // The keys go back to the window the menu belongs to: letting the pointer go shows a window
    // manager whose keys follow the pointer (twm) the pointer entering whatever window lies under
    // it, and such a manager gives that window the keys. The owner asks after it, so it holds.
    if (WindowData *o = s.Find(owner);
        o && o->kind == Kind::kTopLevel && o->visible && !o->iconic && o->surface)
        s.GiveXFocus(owner);
    // The closing message is sent at once with the chosen id, or 0 for a dismissal. The command is
    // posted, so it is handled after this call and not from inside the menu code.
    SendMessage(owner, kMsgMenuClosed, chose ? id : 0, 0);
    if (chose)
        PostMessage(owner, kMsgCommand, MakeWord(id, 0), 0);
}

// Returns true when the event is used up and must not reach the window. With no menu open that
// covers only events over the bar; while one is open it covers them all.
bool MenuMouse(const InputEvent &e, Handle top) {
    auto &s = Sys();
    auto &t = s.tracker;
    WindowData *tw = s.Find(top);
    bool onBar = tw && tw->menu && tw->kind == Kind::kTopLevel && e.at.y >= 0 && e.at.y < kMenuBarHeight &&
                 e.at.x >= 0 && e.at.x < tw->rect.Width();
    auto barItemAt = [&](Point p) {
        std::vector<Rect> rects = MenuBarItemRects(top);
        for (std::size_t i = 0; i < rects.size(); ++i)
            if (rects[i].Contains(p))
                return static_cast<int>(i);
        return -1;
    };
    if (!t.active) {
        if (!onBar)
            return false;
        // A disabled window swallows events on its bar without opening anything.
        if (!tw->enabled)
            return true;
        if (e.type == InputEvent::kPress && e.button == 1) {
            int i = barItemAt(e.at);
            if (i >= 0)
                OpenDropdown(top, i, false);
        }
        return true;
    }
    // Menus are open: they take all mouse input.
    for (std::size_t level = 0; level < t.levels.size(); ++level) {
        if (top != t.levels[level].window)
            continue;
        int item = ItemAt(top, e.at);
        if (e.type == InputEvent::kMove || e.type == InputEvent::kPress) {
            // Pressing and moving only light an entry; releasing the button chooses it. Leaving
            // the rows clears the highlight in the deepest level alone, so the entry that opened a
            // cascade stays lit while the cascade is up.
            if (item >= 0)
                Highlight(level, item);
            else if (level + 1 == t.levels.size())
                Highlight(level, -1);
        } else if (e.type == InputEvent::kRelease && item >= 0) {
            Choose(level, item);
        }
        return true;
    }
    // Pressing the open title again, or an empty part of the bar, closes the menu. Another title
    // takes over on a press or on mere movement. Releases are ignored here, so the click that
    // opened a drop-down does not close it.
    if (onBar && t.bar == tw->menu) {
        int i = barItemAt(e.at);
        if (e.type == InputEvent::kPress) {
            if (i == t.barIndex || i < 0)
                CloseMenus(false, 0);
            else
                OpenDropdown(top, i, false);
        } else if (e.type == InputEvent::kMove && i >= 0 && i != t.barIndex) {
            OpenDropdown(top, i, false);
        }
        return true;
    }
    // Away from the bar and the popups, a press dismisses the menus and a move clears the deepest
    // highlight.
    if (e.type == InputEvent::kPress)
        CloseMenus(false, 0);
    else if (e.type == InputEvent::kMove && !t.levels.empty())
        Highlight(t.levels.size() - 1, -1);
    return true;
}

// Returns true when the key is used up. An open menu takes every key, even those it has no use
// for; otherwise only a plain F10 or Alt with a matching letter or digit is taken.
bool MenuKey(Handle top, int key, int modifiers) {
    auto &s = Sys();
    auto &t = s.tracker;
    if (t.active) {
        // The code below needs a deepest level, and a title without a submenu has none, so only
        // Escape does anything here.
        if (t.levels.empty()) {
            if (key == kKeyEscape)
                CloseMenus(false, 0);
            return true;
        }
        std::size_t deepest = t.levels.size() - 1;
        auto &lv = t.levels[deepest];
        MenuData *m = s.FindMenu(lv.menu);
        switch (key) {
        // Escape backs out one step at a time: from a cascade to its parent, and from the first
        // level out of the menus altogether.
        case kKeyEscape:
            if (deepest > 0)
                CloseLevelsFrom(deepest);
            else
                CloseMenus(false, 0);
            return true;
        case kKeyUp:
            MoveHighlight(-1);
            return true;
        case kKeyDown:
            MoveHighlight(1);
            return true;
        // Right enters a submenu from the first level; otherwise it goes on to the next title,
        // wrapping from the last to the first. A popup menu has no bar, so there it does nothing
        // more.
        case kKeyRight:
            if (lv.highlighted >= 0 && m->entries[lv.highlighted].submenu && deepest == 0)
                Choose(deepest, lv.highlighted);
            else if (t.bar)
                OpenDropdown(t.owner, (t.barIndex + 1) % GetMenuItemCount(t.bar), true);
            return true;
        case kKeyLeft:
            if (deepest > 0)
                CloseLevelsFrom(deepest);
            else if (t.bar) {
                // Adding n keeps the value from going negative: with 3 titles, Left from 0 gives
                // (0 + 3 - 1) % 3 = 2.
                int n = GetMenuItemCount(t.bar);
                OpenDropdown(t.owner, (t.barIndex + n - 1) % n, true);
            }
            return true;
        case kKeyEnter:
            if (lv.highlighted >= 0)
                Choose(deepest, lv.highlighted);
            return true;
        default:
            // The test against 128 comes first, so larger key codes are never handed to isalnum.
            if (key < 128 && std::isalnum(key))
                for (std::size_t i = 0; i < m->entries.size(); ++i)
                    if (!m->entries[i].separator && MnemonicOf(m->entries[i].label) == std::toupper(key)) {
                        Choose(deepest, static_cast<int>(i));
                        break;
                    }
            return true;
        }
    }
    WindowData *w = s.Find(top);
    MenuData *bar = w ? s.FindMenu(w->menu) : nullptr;
    if (!bar || !w->enabled)
        return false;
    if (key == kKeyF10 && !(modifiers & (kModAlt | kModControl | kModShift))) {
        OpenDropdown(top, 0, true);
        return true;
    }
    if ((modifiers & kModAlt) && key < 128 && std::isalnum(key)) {
        for (std::size_t i = 0; i < bar->entries.size(); ++i)
            if (MnemonicOf(bar->entries[i].label) == std::toupper(key)) {
                OpenDropdown(top, static_cast<int>(i), true);
                return true;
            }
    }
    return false;
}

// Returns the chosen id, or 0 if the menu was dismissed or if the menu or owner does not exist.
int TrackPopupMenu(Handle menu, Point screen, Handle owner) {
    auto &s = Sys();
    auto &t = s.tracker;
    MenuData *m = s.FindMenu(menu);
    if (!m || !s.Find(owner))
        return 0;
    // Any menu still open is closed before the tracker is overwritten, so that its own owner
    // receives the closing message.
    CloseMenus(false, 0);
    ModalInfo info;
    info.kind = "menu";
    for (const MenuEntry &e : m->entries)
        if (!e.separator)
            info.text += StripMnemonic(e.label).text + "\n";
    std::optional<ModalAnswer> answer = s.backend->Respond(info);
    // The backend may settle the menu without showing it. An id that is not found in the menu or
    // its submenus counts as no choice, and the owner still gets the closing message.
    if (answer && !answer->drive) {
        int chosen = answer->id && FindEntry(menu, answer->id) ? answer->id : 0;
        SendMessage(s.TopOf(owner), kMsgMenuClosed, chosen, 0);
        if (chosen)
            PostMessage(owner, kMsgCommand, MakeWord(chosen, 0), 0);
        return chosen;
    }
    t.active = true;
    t.done = false;
    t.chosen = 0;
    t.popupTracking = true;
    t.owner = s.TopOf(owner);
    t.bar = 0;
    t.barIndex = -1;
    OpenLevel(menu, screen);
    // A driving answer runs only once the tracker is set and the popup is open, since it needs a
    // live menu to act on.
    if (answer && answer->drive)
        answer->drive();
    // CloseMenus sets both done, which the loop is given, and chosen, which is returned after it.
    // The callback dismisses the menu through the same path, giving 0.
    RunModalLoop(t.done, [] { CloseMenus(false, 0); });
    return t.chosen;
}

} // namespace wsys

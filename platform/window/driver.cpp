// The test driver.
#include "platform/window/driver.h"

#include "platform/window/layer.h"

namespace wsys {

// Simulates a user at the headless backend: it builds input events, feeds them to the backend and
// pumps the messages so that the window layer reacts. Points in a window's client area are first
// shifted by the window's surface offset, since events address a top-level window's surface.
// Feeding and dispatching are separate steps, so several events can be lined up before one Pump,
// and results are read after it. Focus, timers, open menus and the window list come from the
// shared Sys() state, which dispatching can change. The rest locates click points and menu
// entries, and prints a window as text.
Handle Driver::FindWindow(int id) const {
    for (Handle t : GetTopLevelWindows())
        if (GetId(t) == id && GetKind(t) == Kind::kTopLevel)
            return t;
    return 0;
}

// The title must match exactly, and the first match in the layer's order wins when titles repeat.
// The kind test keeps other windows in the top-level list, such as ones of another kind with the
// same text, from being returned.
Handle Driver::FindWindow(std::string_view title) const {
    for (Handle t : GetTopLevelWindows())
        if (GetText(t) == title && GetKind(t) == Kind::kTopLevel)
            return t;
    return 0;
}

// Searches depth first, testing a child before its descendants. With duplicate ids, a match deep
// under an earlier child therefore beats a later direct child: for children A (id 1, holding X
// with id 7) and B (id 7), looking for 7 gives X.
Handle Driver::FindControl(Handle parent, int id) const {
    for (Handle c : GetChildren(parent)) {
        if (GetId(c) == id)
            return c;
        if (Handle found = FindControl(c, id))
            return found;
    }
    return 0;
}

// Handlers may post further messages while this runs, and those are taken too. The guard ends the
// loop after 1000000 rounds, so a handler that keeps posting cannot hang a test. The message is
// taken before the filter sees it, so a filtered message is consumed, not left waiting.
void Driver::Pump() {
    WindowMessage m;
    for (int guard = 0; guard < 1000000 && IsMessagePending(); ++guard)
        if (TakeMessage(&m) && !(filter_ && filter_(m)))
            TranslateAndDispatch(m);
}

// The point is already in surface coordinates here, and top must be a window that Sys() knows.
// This does not pump; the caller decides when the events are dispatched.
void Driver::FeedAtSurface(Handle top, InputEvent::Type type, Point at, int button) {
    InputEvent e;
    e.type = type;
    e.surface = Sys().Find(top)->surface;
    e.at = at;
    e.button = button;
    backend_.Feed(e);
}

// A child at surface offset 20,40 turns client point 5,6 into 25,46 on its top-level window's
// surface. Like FeedAtSurface it leaves pumping to the caller.
void Driver::Feed(Handle window, InputEvent::Type type, Point client, int button) {
    Handle top = Sys().TopOf(window);
    Point off = Sys().SurfaceOffset(window);
    FeedAtSurface(top, type, {off.x + client.x, off.y + client.y}, button);
}

void Driver::MoveTo(Handle window, Point client) {
    Feed(window, InputEvent::kMove, client);
    Pump();
}

// All three events are fed before the one Pump, so their coordinates are fixed before any handler
// can move or close the window.
void Driver::ClickAt(Handle window, Point client, int button) {
    Feed(window, InputEvent::kMove, client);
    Feed(window, InputEvent::kPress, client, button);
    Feed(window, InputEvent::kRelease, client, button);
    Pump();
}

// The result is in the control's own client coordinates, as ClickAt expects, rounded down: a 75x23
// control gives 37,11.
static Point Centre(Handle control) {
    Rect r = GetClientRect(control);
    return {r.Width() / 2, r.Height() / 2};
}

void Driver::Click(Handle control) { ClickAt(control, Centre(control)); }
void Driver::RightClick(Handle control) { ClickAt(control, Centre(control), 3); }

void Driver::DoubleClickAt(Handle window, Point client) {
    Handle top = Sys().TopOf(window);
    Point off = Sys().SurfaceOffset(window);
    // Starting 1000 past the backend's present time sets the pair apart from input that came
    // before, so an earlier click is not taken as its first half.
    std::uint64_t start = backend_.Now() + 1000;
    int step = 0;
    for (auto type : {InputEvent::kPress, InputEvent::kRelease, InputEvent::kPress, InputEvent::kRelease}) {
        InputEvent e;
        e.type = type;
        e.surface = Sys().Find(top)->surface;
        e.at = {off.x + client.x, off.y + client.y};
        e.button = 1;
        // The step is halved so that a press and its release share a time: steps 0 and 1 give
        // start, steps 2 and 3 give start + 50.
        e.time = start + 50 * (step++ / 2);
        backend_.Feed(e);
    }
    Pump();
}

void Driver::Wheel(Handle window, Point client, int delta) {
    Handle top = Sys().TopOf(window);
    Point off = Sys().SurfaceOffset(window);
    InputEvent e;
    e.type = InputEvent::kWheel;
    e.surface = Sys().Find(top)->surface;
    e.at = {off.x + client.x, off.y + client.y};
    e.wheelDelta = delta;
    backend_.Feed(e);
    Pump();
}

// Goes to the top-level window of the focus, or of the active window when nothing has the focus.
// While a menu is being tracked, its deepest open level takes the key instead; ChooseMenu relies
// on this to steer drop-downs and cascades. The target is worked out anew for each key, since the
// previous one may have moved the focus or opened a menu.
void Driver::Key(int key, int modifiers, std::string_view text) {
    Handle target = GetFocus() ? GetFocus() : GetActiveWindow();
    Handle top = Sys().TopOf(target);
    if (Sys().tracker.active && !Sys().tracker.levels.empty())
        top = Sys().tracker.levels.back().window;
    KeyTo(top, key, modifiers, text);
}

void Driver::XFocus(Handle top) {
    InputEvent e;
    e.type = InputEvent::kFocusIn;
    e.surface = Sys().Find(top)->surface;
    // The backend's focus changes before the event is dispatched, so handlers that run in Pump
    // already find the new surface focused.
    backend_.Focus(e.surface);
    backend_.Feed(e);
    Pump();
}

Handle Driver::XFocusWindow() const {
    for (Handle top : Sys().topLevels)
        if (Sys().Find(top)->surface == backend_.Focused())
            return top;
    return 0;
}

// A top of 0 sends the key to surface 0 rather than looking a window up. One event object serves
// for both halves: the key-up keeps the key and modifiers, but its text is cleared so that the
// characters arrive once, with the key-down.
void Driver::KeyTo(Handle top, int key, int modifiers, std::string_view text) {
    InputEvent e;
    e.type = InputEvent::kKeyDown;
    e.surface = top ? Sys().Find(top)->surface : 0;
    e.key = key;
    e.modifiers = modifiers;
    e.text = text;
    backend_.Feed(e);
    e.type = InputEvent::kKeyUp;
    e.text.clear();
    backend_.Feed(e);
    Pump();
}

void Driver::ClickRow(Handle list, int row, int modifiers) {
    // Aims at the middle of the row, counted from the first visible one. Row 5 with top row 2 and
    // item height 16 gives 3 * 16 + 8 = 56, or 58 with a border. A row above the top one would
    // give a negative offset, hence the need for it to be visible.
    int y = (row - ListTop(list)) * ListItemHeight(list) + ListItemHeight(list) / 2 +
            ((GetStyle(list) & kStyleBorder) ? 2 : 0);
    Handle top = Sys().TopOf(list);
    Point off = Sys().SurfaceOffset(list);
    for (auto type : {InputEvent::kPress, InputEvent::kRelease}) {
        InputEvent e;
        e.type = type;
        e.surface = Sys().Find(top)->surface;
        e.at = {off.x + 10, off.y + y};
        e.button = 1;
        e.modifiers = modifiers;
        backend_.Feed(e);
    }
    Pump();
}

void Driver::ClickWith(Handle window, Point client, int modifiers, int button) {
    Handle top = Sys().TopOf(window);
    Point off = Sys().SurfaceOffset(window);
    for (auto type : {InputEvent::kMove, InputEvent::kPress, InputEvent::kRelease}) {
        InputEvent e;
        e.type = type;
        e.surface = Sys().Find(top)->surface;
        e.at = {off.x + client.x, off.y + client.y};
        // A move has no button of its own, but it does carry the modifiers, like the press and
        // release.
        e.button = type == InputEvent::kMove ? 0 : button;
        e.modifiers = modifiers;
        backend_.Feed(e);
    }
    Pump();
}

// A negative duration counts as 0. From clock 100, advancing by 50 sets the target to 150: timers
// due at 120 and 140 are reached one after the other, one due at 160 is left alone, and the clock
// ends at 150.
void Driver::AdvanceClock(int milliseconds) {
    std::uint64_t target = backend_.TimerClock() + static_cast<std::uint64_t>(std::max(0, milliseconds));
    // Each due time in turn, so that what one expiry does (a timer set again, killed) counts for the next.
    for (int guard = 0; guard < 10000000; ++guard) {
        // Pumping comes before the search so that it sees the timers as the handlers left them,
        // including any set or killed at the previous stop.
        Pump();
        // Zero stands for "nothing found" in this search for the earliest due time. Timers marked
        // as queued are passed over, or the same expiry would be picked again.
        std::uint64_t next = 0;
        for (const auto &[key, t] : Sys().timers)
            if (!t.queued && t.due <= target && (next == 0 || t.due < next))
                next = t.due;
        if (next == 0)
            break;
        // A timer may be overdue already, with a due time behind the clock; taking the larger
        // value keeps the clock from running backwards.
        backend_.SetTimerClock(std::max(next, backend_.TimerClock()));
    }
    backend_.SetTimerClock(target);
    backend_.Advance(static_cast<std::uint64_t>(std::max(0, milliseconds)));
    Pump();
}

// Leaves the button down, so keys or moves can be sent in between; pair it with ReleaseAt.
void Driver::PressAt(Handle window, Point client, int button) {
    Feed(window, InputEvent::kMove, client);
    Feed(window, InputEvent::kPress, client, button);
    Pump();
}

void Driver::ReleaseAt(Handle window, Point client, int button) {
    Feed(window, InputEvent::kRelease, client, button);
    Pump();
}

void Driver::Drag(Handle window, Point from, Point to, int button) {
    PressAt(window, from, button);
    constexpr int kSteps = 4;
    for (int i = 1; i <= kSteps; ++i) {
        // Multiplying before dividing keeps the rounding small and makes the last step land
        // exactly on the end point: from 0 to 10 the moves go to 2, 5, 7 and 10. Dividing first
        // would stop at 8.
        Point p{from.x + (to.x - from.x) * i / kSteps, from.y + (to.y - from.y) * i / kSteps};
        Feed(window, InputEvent::kMove, p);
        // Each move is dispatched by itself, so the window can follow the drag through its
        // intermediate positions.
        Pump();
    }
    ReleaseAt(window, to, button);
}

Point Driver::TabPoint(Handle tab, int index) const {
    Rect r = TabItemRect(tab, index);
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// The text rectangle is clipped to the client area, so a label that is partly scrolled out is
// still hit in its visible part. For the button, the scan walks left from the text until the hit
// test reports it, then goes 4 pixels further in from that right edge: a first hit at 20 gives 16.
// An item without a button falls back to the text's centre.
Point Driver::TreeItemPoint(Handle tree, TreeItem item, bool button) const {
    Rect text = TreeItemRect(tree, item, true).Intersect(GetClientRect(tree));
    Point centre{(text.left + text.right) / 2, (text.top + text.bottom) / 2};
    if (!button)
        return centre;
    // The button stands half an indent left of the item's image or text.
    for (int x = text.left - 1; x >= 0; --x)
        if (TreeHitTest(tree, {x, centre.y}).part == TreePart::kButton)
            return {x - 4, centre.y};
    return centre;
}

// A negative column asks for the whole row, which is hit 10 pixels from its left edge rather than
// in the middle.
Point Driver::ReportCellPoint(Handle list, int item, int column) const {
    Rect r = ReportItemRect(list, item, column);
    return column < 0 ? Point{r.left + 10, (r.top + r.bottom) / 2} : Point{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// The heading's horizontal extent is read from the same column's cell in the top visible row; only
// the height comes from the header itself.
Point Driver::HeadingPoint(Handle list, int column) const {
    Rect r = ReportItemRect(list, ReportTop(list), column);
    return {(r.left + r.right) / 2, ReportHeaderHeight(list) / 2};
}

Point Driver::HeaderEdgePoint(Handle list, int column) const {
    Rect r = ReportItemRect(list, ReportTop(list), column);
    return {r.right, ReportHeaderHeight(list) / 2};
}

Point Driver::SplitterBarPoint(Handle splitter, bool vertical, int index) const {
    Rect r = SplitterBarRect(splitter, vertical, index);
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

Point Driver::ToolBarPoint(Handle bar, int index) const {
    Rect r = ToolBarItemRect(bar, index);
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

void Driver::RequestClose(Handle top) {
    InputEvent e;
    e.type = InputEvent::kCloseRequest;
    e.surface = Sys().Find(top)->surface;
    backend_.Feed(e);
    Pump();
}

// Walks the list backwards, so the last visible dialog in it counts as the topmost. Nested dialogs
// thus yield the newest in list order, and hidden ones are skipped.
Handle Driver::ActiveDialog() const {
    const std::vector<Handle> &tops = Sys().topLevels;
    for (auto it = tops.rbegin(); it != tops.rend(); ++it)
        if (IsDialog(*it) && IsVisible(*it))
            return *it;
    return 0;
}

// A combo box with an edit field is replaced by that field. The focus must be set before typing,
// since Key sends to the focused window. Selecting 0 to -1 covers the whole text, so what is typed
// replaces it; other classes get the keys without a selection.
void Driver::TypeInto(int id, std::string_view text) {
    Handle control = DialogControl(id);
    if (Handle edit = ComboEdit(control))
        control = edit;
    SetFocus(control);
    if (GetClass(control) == WindowClass::kEdit)
        EditSetSelection(control, 0, -1);
    Type(text);
}

// A list that is already down is used as it stands. Otherwise the click lands 8 pixels inside the
// right edge, and the list is asked for only afterwards, because ClickAt has pumped by then. No
// row is clicked if no list is showing.
void Driver::ChooseInCombo(Handle combo, int row) {
    if (!ComboDroppedDown(combo)) {
        Rect r = GetWindowRect(combo);
        ClickAt(combo, {r.Width() - 8, r.Height() / 2});
    }
    if (Handle list = ComboDropDownList(combo))
        ClickRow(list, row);
}

void Driver::Type(std::string_view text) {
    for (char c : text) {
        // The cast keeps bytes above 127 from becoming negative key codes. Letters use their
        // upper-case code while the text keeps the case typed: 'a' sends key 65 with text "a".
        // Text is sent byte by byte, so a multi-byte character becomes several keys.
        int key = static_cast<unsigned char>(c);
        if (key >= 'a' && key <= 'z')
            key -= 'a' - 'A';
        else if (c == '\n')
            key = kKeyEnter;
        Key(key, 0, std::string_view(&c, 1));
    }
}

namespace {

// Where an id sits in a bar: the drop-down, the entry, and the cascade entry under it (-1 for none).
struct MenuPath {
    int dropdown = -1, entry = -1, cascadeEntry = -1;
};

// Searches drop-downs and one level of cascades below them, no deeper. Separators and entries that
// open a submenu never match, even if their id does. The first match wins; path is left untouched
// when there is none.
bool FindPath(Handle bar, int id, MenuPath &path) {
    for (int d = 0; d < GetMenuItemCount(bar); ++d) {
        Handle drop = GetSubmenu(bar, d);
        for (int e = 0; e < GetMenuItemCount(drop); ++e) {
            MenuEntryInfo info = GetMenuEntry(drop, e);
            if (!info.separator && !info.submenu && info.id == id) {
                path = {d, e, -1};
                return true;
            }
            for (int c = 0; info.submenu && c < GetMenuItemCount(info.submenu); ++c) {
                MenuEntryInfo inner = GetMenuEntry(info.submenu, c);
                if (!inner.separator && !inner.submenu && inner.id == id) {
                    path = {d, e, c};
                    return true;
                }
            }
        }
    }
    return false;
}

Point CentreOf(const Rect &r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

// Steps from the first selectable entry to the target, as Down presses (separators are skipped).
int DownSteps(Handle menu, int target) {
    // The first selectable entry costs no press, as it is taken to be selected already. For Open,
    // separator, Save, Exit, the target 3 needs 2 presses. Disabled entries count like the others.
    int steps = 0;
    bool started = false;
    for (int i = 0; i <= target; ++i) {
        if (GetMenuEntry(menu, i).separator)
            continue;
        if (started)
            ++steps;
        started = true;
    }
    return steps;
}

} // namespace

bool Driver::ChooseMenu(Handle top, int id, bool keyboard) {
    Handle bar = GetWindowMenu(top);
    MenuPath path;
    // The whole path is known before any input is sent, so an unknown id leaves the window
    // undisturbed.
    if (!bar || !FindPath(bar, id, path))
        return false;
    Handle drop = GetSubmenu(bar, path.dropdown);
    if (keyboard) {
        std::string label = GetMenuEntry(bar, path.dropdown).label;
        std::size_t amp = label.find('&');
        // The letter after the first ampersand opens the drop-down directly: "&File" gives Alt+F.
        // A label without one, or with it at the very end, is reached through F10 and one Right
        // per preceding bar entry.
        if (amp != std::string::npos && amp + 1 < label.size()) {
            int letter = std::toupper(static_cast<unsigned char>(label[amp + 1]));
            Key(letter, kModAlt);
        } else {
            Key(kKeyF10);
            for (int i = 0; i < path.dropdown; ++i)
                Key(kKeyRight);
        }
        for (int i = DownSteps(drop, path.entry); i > 0; --i)
            Key(kKeyDown);
        // Right opens the cascade from its parent entry, and the count of Down presses starts
        // afresh inside it.
        if (path.cascadeEntry >= 0) {
            Key(kKeyRight);
            Handle cascade = GetSubmenu(drop, path.entry);
            for (int i = DownSteps(cascade, path.cascadeEntry); i > 0; --i)
                Key(kKeyDown);
        }
        Key(kKeyEnter);
        // The keyboard path reports true once the keys are sent; it does not check that the menu
        // opened.
        return true;
    }
    Rect item = MenuBarItemRects(top)[path.dropdown];
    FeedAtSurface(top, InputEvent::kPress, CentreOf(item), 1);
    FeedAtSurface(top, InputEvent::kRelease, CentreOf(item), 1);
    Pump();
    // A reference, not a copy, so the level checks below see what each Pump opened. The mouse path
    // also returns false when a needed level does not appear.
    auto &t = Sys().tracker;
    if (t.levels.empty())
        return false;
    Handle popup = t.levels[0].window;
    Point at = CentreOf(MenuPopupItemRects(popup)[path.entry]);
    if (path.cascadeEntry >= 0) {
        // The pointer must rest on the parent entry and be pumped first, as the cascade's window
        // exists only after that. From then on both the popup and the point refer to the cascade,
        // whose surface has its own coordinates.
        FeedAtSurface(popup, InputEvent::kMove, at, 0);
        Pump();
        if (t.levels.size() < 2)
            return false;
        popup = t.levels[1].window;
        at = CentreOf(MenuPopupItemRects(popup)[path.cascadeEntry]);
    }
    FeedAtSurface(popup, InputEvent::kMove, at, 0);
    FeedAtSurface(popup, InputEvent::kPress, at, 1);
    FeedAtSurface(popup, InputEvent::kRelease, at, 1);
    Pump();
    return true;
}

namespace {

// The words become part of the dumped text, so changing one changes the dumps. There is no default
// case, which lets a compiler warn about a class without a word; such a value prints as "?".
const char *ClassName(WindowClass c) {
    switch (c) {
    case WindowClass::kPlain:
        return "plain";
    case WindowClass::kGroupBox:
        return "group";
    case WindowClass::kStatic:
        return "static";
    case WindowClass::kPushButton:
        return "button";
    case WindowClass::kStatusBar:
        return "status";
    case WindowClass::kMenuPopup:
        return "menu";
    case WindowClass::kListBox:
        return "list";
    case WindowClass::kEdit:
        return "edit";
    case WindowClass::kTextPane:
        return "text";
    case WindowClass::kCheckBox:
        return "check";
    case WindowClass::kRadioButton:
        return "radio";
    case WindowClass::kComboBox:
        return "combo";
    case WindowClass::kTabControl:
        return "tabs";
    case WindowClass::kTreeView:
        return "tree";
    case WindowClass::kReportList:
        return "report";
    case WindowClass::kSplitter:
        return "splitter";
    case WindowClass::kToolBar:
        return "toolbar";
    case WindowClass::kToolTip:
        return "tip";
    }
    return "?";
}

// Indents two spaces per depth. An entry with a submenu prints its label without an id, then its
// contents one level deeper. A disabled entry with id 12 at depth 2 reads "    12 '&Save' grey".
void DumpMenu(Handle menu, int depth, std::string &out) {
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        MenuEntryInfo e = GetMenuEntry(menu, i);
        out.append(depth * 2, ' ');
        if (e.separator) {
            out += "---\n";
            continue;
        }
        if (e.submenu)
            out += "'" + e.label + "'";
        else
            out += std::to_string(e.id) + " '" + e.label + "'";
        if (e.checked)
            out += " checked";
        if (!e.enabled)
            out += " grey";
        out += "\n";
        if (e.submenu)
            DumpMenu(e.submenu, depth + 1, out);
    }
}

// Prints each child before its own children, in the layer's order, one line apiece: "  button 1
// 10,20 75x23 'OK' disabled". State that only some classes have is added between the text and the
// closing flags.
void DumpChildren(Handle parent, int depth, std::string &out) {
    for (Handle c : GetChildren(parent)) {
        Rect r = GetWindowRect(c);
        out.append(depth * 2, ' ');
        out += std::string(ClassName(GetClass(c))) + " " + std::to_string(GetId(c)) + " " +
               std::to_string(r.left) + "," + std::to_string(r.top) + " " + std::to_string(r.Width()) + "x" +
               std::to_string(r.Height()) + " '" + GetText(c) + "'";
        if (GetClass(c) == WindowClass::kStatusBar) {
            std::vector<int> parts = StatusGetParts(c);
            out += " parts";
            for (std::size_t i = 0; i < parts.size(); ++i)
                out += " " + std::to_string(parts[i]) + ":'" + StatusGetText(c, static_cast<int>(i)) + "'";
        }
        if (GetClass(c) == WindowClass::kListBox) {
            out +=
                " rows " + std::to_string(ListCount(c)) + " top " + std::to_string(ListTop(c)) + " selected";
            for (int i : ListSelectedItems(c))
                out += " " + std::to_string(i);
        }
        if ((GetClass(c) == WindowClass::kCheckBox || GetClass(c) == WindowClass::kRadioButton) &&
            ButtonGetCheck(c))
            out += " checked";
        if (GetClass(c) == WindowClass::kComboBox)
            out += " items " + std::to_string(ListCount(c)) + " current " + std::to_string(ComboCurrent(c));
        if (GetClass(c) == WindowClass::kTreeView)
            out += DumpTree(c);
        if (GetClass(c) == WindowClass::kReportList)
            out += DumpReport(c);
        if (GetClass(c) == WindowClass::kSplitter)
            out += DumpSplitter(c);
        if (GetClass(c) == WindowClass::kToolBar)
            out += DumpToolBar(c);
        if (GetClass(c) == WindowClass::kTabControl) {
            out += " tabs";
            for (int i = 0; i < TabCount(c); ++i)
                out += " '" + TabText(c, i) + "'";
            out += " current " + std::to_string(TabCurrent(c));
        }
        // Reads the child's own visible flag, so a hidden child is marked on its own account.
        if (!Sys().Find(c)->visible)
            out += " hidden";
        if (!IsEnabled(c))
            out += " disabled";
        out += "\n";
        DumpChildren(c, depth + 1, out);
    }
}

} // namespace

// Tips are top-level windows, so walking the children does not reach them. They are found through
// their owner, which may be a control deep inside this window, and come last in the text.
std::string DumpWindow(Handle top) {
    std::string out;
    Rect r = GetWindowRect(top);
    out += "window '" + GetText(top) + "' " + std::to_string(r.left) + "," + std::to_string(r.top) + " " +
           std::to_string(r.Width()) + "x" + std::to_string(r.Height()) + (IsVisible(top) ? "" : " hidden") +
           (IsMaximized(top) ? " maximized" : "") + "\n";
    if (Handle bar = GetWindowMenu(top)) {
        out += "menu\n";
        DumpMenu(bar, 1, out);
    }
    DumpChildren(top, 1, out);
    // The tips that show for windows of this one.
    for (Handle t : GetTopLevelWindows())
        if (GetClass(t) == WindowClass::kToolTip && IsVisible(t) && Sys().TopOf(GetOwner(t)) == top)
            out += "  tip '" + GetText(t) + "'\n";
    return out;
}

} // namespace wsys

namespace wsys {
std::string Driver::Dump(Handle top) const { return DumpWindow(top); }
} // namespace wsys

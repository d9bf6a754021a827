// Gw top-level windows and their window procedure.
#include "debugger/gui/gw/gw.h"

#include <algorithm>

#include "support/base/trace.h"

using namespace wsys;

namespace {

// Builds top-level windows from descriptions, keeps their menu, status bar and subwindows in
// place, and turns native messages into calls on the window object. GwWindowProc finds that object
// in the handle's user data and passes the message to HandleMessage, whose return value decides
// whether the default procedure still runs. Commands go to the menu bar first, then to the popup
// entries, then to the children. Subwindows have to be added before Manage, which arranges the
// forms and measures the least client size; once managed, a window repeats this when a font
// changes. The status bar takes the bottom 20 pixels, and the layout and resize code both reckon
// with that.
Show ShowOf(int command) {
    switch (command) {
    case kGwShowHide:
        return Show::kHide;
    case 2:
    case kGwShowMinimise:
    case 7:
        return Show::kIconify;
    case kGwShowRestore:
        return Show::kRestore;
    default:
        return Show::kShow;
    }
}

// The lists hold GwObject pointers. The cast is unchecked and relies on AddChild, which accepts
// nothing but subwindows.
GwSubwindow *Child(GwObject *o) { return static_cast<GwSubwindow *>(o); }

} // namespace

GwWindow::GwWindow(const GwWindowDesc *desc) {
    id = desc->id;
    WindowSpec spec;
    spec.kind = Kind::kTopLevel;
    spec.text = desc->title ? desc->title : "";
    spec.style = kStyleQuitOnDestroy;
    spec.rect = RectXYWH(0, 0, desc->width - margin, desc->height);
    spec.placeBySystem = true;
    spec.id = desc->id;
    handle = CreateWindow(spec);
    if (!handle)
        return; // the window system made no window: the handle stays 0
    // Until the user data is set on the next line, GwWindowProc finds no object and hands messages
    // to the default procedure.
    SetProcedure(handle, GwWindowProc);
    SetUserData(handle, reinterpret_cast<Word>(this));
    // Tab and Shift+Tab go round the window's fields and lists, as in a dialog.
    SetTabNavigation(handle, true);
    closeCallback = desc->closeCallback;
    if (const Image *icon = gwApplication.ResourceImage(gwApplication.name.c_str()))
        SetIcon(handle, *icon);
    // A -1 in either coordinate leaves the position chosen by the window system.
    if (desc->x != -1 && desc->y != -1)
        SetGeometry(desc->x, desc->y, -1, -1);
    if (desc->show) {
        ShowWindow(handle, ShowOf(gwApplication.showCommand));
        UpdateWindow(handle);
    }
    if (desc->menu) {
        menuBar = new GwMenuBar(this, desc->menu);
        SetWindowMenu(handle, menuBar->handle);
    }
    // Measured after the window has been shown and given its menu, so the status bar is placed
    // from the client area as it then stands.
    Rect client = GetClientRect(handle);
    width = client.Width();
    height = client.Height();
    WindowSpec bar;
    bar.windowClass = WindowClass::kStatusBar;
    bar.parent = handle;
    bar.style = kStyleVisible;
    bar.rect = RectXYWH(2, height - 20, width - 2, 20);
    statusBar = CreateWindow(bar);
    // A missing font is reported but does not stop construction; the bar then keeps the font it
    // was made with.
    if (Font font = CreateFont("MS Sans Serif", -11))
        SetFont(statusBar, font);
    else
        gwErrorReporter.Error("GwWindow - can't load font 'MS Sans Serif'");
    // The message part tells the user what went wrong: its texts show whole.
    StatusShowWhole(statusBar, 1, true);
    // Has to follow SetFont, because the split is computed from the text's width in the bar's own
    // font.
    PlaceStatusParts(width);
    // HandleMessage falls back on this brush for controls that no child colours.
    backgroundBrush = CreateBrush(GetSystemColour(SystemColour::kButtonFace));
}

GwWindow::~GwWindow() { delete menuBar; }

void GwWindow::Dump() {
    if (traceFlags & kTraceWindows)
        InfoPrintf("Window %d: width=%d, height=%d, name='%s'\n", id, width, height, "");
}

void GwWindow::AddChild(GwSubwindow *subwindow) {
    if (subwindow)
        children.Append(subwindow);
}

void GwWindow::Manage(int) {
    managed = 1;
    // The forms place their controls for the fonts they draw with before the least size is measured.
    bool moved = false;
    GwListIterator forms(children);
    // Arrange stands to the left of the ||, so every form is arranged even after an earlier one
    // has reported a move.
    while (GwObject *o = forms.Next())
        if (auto *form = dynamic_cast<GwForm *>(Child(o)))
            moved = form->Arrange() || moved;
    if (moved) {
        const Rect area = GetClientRect(handle);
        GwListIterator it(children);
        while (GwObject *o = it.Next())
            Child(o)->Resize(area.Width(), area.Height());
    }
    const Point client = MinimumClientSize();
    SetMinimumClientSize(handle, client.x, client.y);
}

// Finds the least size by trial: each candidate is laid out in the children's own layout objects
// and checked for room, borders and overlap. The layouts are therefore saved first and put back
// before returning, so the call leaves the children as they were.
Point GwWindow::MinimumClientSize() {
    std::vector<GwSubwindow *> subwindows;
    std::vector<GwLayout> kept;
    std::vector<Point> needs; // measured where the controls stand now, before any trial
    GwListIterator it(children);
    while (GwObject *o = it.Next()) {
        subwindows.push_back(Child(o));
        kept.push_back(Child(o)->layout);
        needs.push_back(Child(o)->Need());
    }
    // Whether the subwindows, laid out in a client area of w x h, each have their room.
    auto fits = [&](int w, int h) {
        // The status bar's strip is not available to children: in a height of 300 a frame may
        // reach down to 280 at most.
        const int bottom = statusBar ? h - 20 : h;
        std::vector<Rect> frames;
        for (std::size_t i = 0; i < subwindows.size(); ++i) {
            GwLayout &l = subwindows[i]->layout;
            l.Compute(w, h);
            if (l.width < needs[i].x || l.height < needs[i].y)
                return false;
            // The frame stands 2 pixels inside the layout.
            const Rect frame = RectXYWH(l.x + 2, l.y + 2, l.width - 4, l.height - 4);
            if (frame.left < 0 || frame.top < 0 || frame.right > w || frame.bottom > bottom)
                return false;
            // Each frame is compared only with those placed before it, which covers every pair
            // once.
            for (const Rect &other : frames)
                if (!frame.Intersect(other).Empty())
                    return false;
            frames.push_back(frame);
        }
        return true;
    };
    // From the size it has (grown until the layout fits, where it was made smaller than its layout
    // needs) down, the first width and then the first height that no longer fits: the layout places
    // by proportions, so a smaller area only brings things closer.
    constexpr int kLargest = 4096;
    const Rect client = GetClientRect(handle);
    // The lower bound of 1 keeps the search valid when the client area is empty.
    Point least{std::max(1, client.Width()), std::max(1, client.Height())};
    // Width and height grow together by one pixel until the layout fits or both have reached the
    // limit.
    while (!fits(least.x, least.y) && (least.x < kLargest || least.y < kLargest)) {
        least.x = std::min(kLargest, least.x + 1);
        least.y = std::min(kLargest, least.y + 1);
    }
    if (!fits(least.x, least.y)) // no size holds it: the size it has is the least asked
        least = {std::max(1, client.Width()), std::max(1, client.Height())};
    // The width is reduced first, at the full height, and the height then at the width found.
    // Doing it the other way round could end in a different pair.
    const int tall = least.y;
    while (least.x > 1 && fits(least.x - 1, tall))
        --least.x;
    while (least.y > 1 && fits(least.x, least.y - 1))
        --least.y;
    for (std::size_t i = 0; i < subwindows.size(); ++i)
        subwindows[i]->layout = kept[i];
    return least;
}

// A taken position moves on by 10 to the right and 20 down until a free one is found. A -1 in x or
// y skips this search, and the constructor passes -1 for w and h to keep the size.
void GwWindow::SetGeometry(int x, int y, int w, int h) {
    if (x != -1 && y != -1)
        while (gwWindowManager.OccupiedAt(handle, x, y)) {
            x += 10;
            y += 20;
        }
    MoveWindow(handle, x, y, w, h);
}

// For a handle that is no longer a window the four outputs are left untouched, so callers should
// give them values beforehand.
void GwWindow::GetGeometry(int *x, int *y, int *w, int *h) {
    if (!IsWindow(handle))
        return;
    Rect r = GetWindowRect(handle);
    *x = r.left;
    *y = r.top;
    *w = r.Width();
    *h = r.Height();
}

// The wsys:: prefix is needed, since the plain name would find this method itself.
int GwWindow::IsVisible() { return handle && IsWindow(handle) ? wsys::IsVisible(handle) : 0; }
// Show before the :: still names the enumeration although the class has a method of that name,
// because lookup there ignores functions.
void GwWindow::Hide() { ShowWindow(handle, Show::kHide); }
void GwWindow::Show() { ShowWindow(handle, Show::kRestore); }

void GwWindow::Redraw() {
    Invalidate(handle);
    UpdateWindow(handle);
}

void GwWindow::Raise() {
    if (IsIconic(handle))
        ShowWindow(handle, Show::kRestore);
    RaiseWindow(handle);
}

void GwWindow::SetKeysControl(Handle control) { keysControl = control; }

Handle GwWindow::KeysTarget() {
    // A combo box with a field takes the keys in it.
    Handle control = keysControl && IsWindow(keysControl) && ComboEdit(keysControl) ? ComboEdit(keysControl)
                                                                                     : keysControl;
    // A keys control that is gone, hidden or disabled is passed over, and a tab stop of the window
    // takes its place.
    if (control && IsWindow(control) && wsys::IsVisible(control) && IsEnabled(control))
        return control;
    return NextTabStop(handle, 0);
}

void GwWindow::GiveKeys() {
    if (!IsVisible() || !IsEnabled(handle))
        return;
    SetActiveWindow(handle);
    // The focus moves only if the activation really took effect, so another active window does not
    // lose its keys.
    if (Handle target = KeysTarget(); target && GetActiveWindow() == handle)
        FocusAsTab(target);
}

void GwWindow::SetTitle(const char *text) {
    if (text)
        SetText(handle, std::string_view(text).substr(0, 127));
}

// The key identifies the text on show. An unforced call with the same key is dropped even if the
// text differs, and the key is stored only when the text is really set.
void GwWindow::SetStatusText(const char *text, int key, int force) {
    if (!text || (!force && key == statusKey))
        return;
    statusKey = key;
    StatusSetText(statusBar, 0, text);
}

void GwWindow::SetMessageText(const char *text) {
    if (!text)
        return;
    StatusSetText(statusBar, 1, text);
    // The second part's width depends on its text, so the split is computed again after each
    // change.
    PlaceStatusParts(GetClientRect(handle).Width());
}

void GwWindow::PlaceStatusParts(int clientWidth) {
    if (!statusBar)
        return;
    // A part draws its text 4 pixels in from its left edge and 6 from its right one; the bar is 2
    // pixels narrower than the client area.
    constexpr int kLeastMessagePart = 100, kTextInsets = 12;
    const int bar = clientWidth - 2;
    const int needed = TextWidth(GetFont(statusBar), StatusGetText(statusBar, 1)) + kTextInsets;
    // The part is as wide as its text needs, but at least 100 and at most about two thirds of the
    // bar. In a client width of 500 the bar is 498 and the cap 498 - 166 = 332. A text 200 wide
    // needs 212 and puts the split at 288; one 400 wide is held to 332 and puts it at 168.
    const int message = std::max(kLeastMessagePart, std::min(needed, bar - bar / 3));
    StatusSetParts(statusBar, {clientWidth - message, -1});
}

void GwWindow::SetMenuToggle(int itemId, int on) {
    GwMenuButton *item = menuBar ? menuBar->FindItem(itemId) : nullptr;
    if (!item) {
        gwErrorReporter.Error("GwWindow::SetMenuToggle - can't find menu item %d", itemId);
        return;
    }
    item->SetToggle(on);
}

void GwWindow::SetMenuLabel(int itemId, const char *text) {
    GwMenuButton *item = menuBar ? menuBar->FindItem(itemId) : nullptr;
    if (!item) {
        gwErrorReporter.Error("GwWindow::SetMenuLabel - can't find menu item %d", itemId);
        return;
    }
    item->SetLabel(text);
}

// Unlike SetMenuToggle and SetMenuLabel, an unknown item raises no error here; the caller learns
// of it from the 0.
int GwWindow::SetMenuSensitive(int itemId, int on) {
    GwMenuButton *item = menuBar ? menuBar->FindItem(itemId) : nullptr;
    if (!item)
        return 0;
    item->SetSensitive(on);
    return 1;
}

int GwWindow::GetMenuToggle(int itemId) {
    GwMenuButton *item = menuBar ? menuBar->FindItem(itemId) : nullptr;
    return item ? item->sensitive : 0;
}

int GwWindow::IsMenuSensitive(int itemId) {
    GwMenuButton *item = menuBar ? menuBar->FindItem(itemId) : nullptr;
    if (!item) {
        gwErrorReporter.Error("GwWindow::IsMenuSensitive - unknown menu item %d", itemId);
        return 0;
    }
    return item->checked == kGwChecked;
}

void GwWindow::PopupMenu(int x, int y, const GwMenuDesc *const *entries, int count) {
    if (count == 0 || !entries)
        return;
    // The entries of the last popup are kept until the next one opens, because the chosen command
    // arrives only after the menu has closed and HandleMessage then looks its id up in this list.
    popupEntries.Clear();
    if (popupMenu.handle)
        DestroyMenu(popupMenu.handle);
    popupMenu.handle = CreatePopupMenu();
    for (int i = 0; i < count; ++i) {
        const GwMenuDesc *e = entries[i];
        // Null entries and entries with id 0 are left out of the menu.
        if (!e || e->id == 0)
            continue;
        // Popup labels carry no mnemonic; a toggle whose mnemonic is not a blank shows checked.
        auto *button = new GwMenuButton(this, &popupMenu, e, ' ');
        popupEntries.Append(button);
        if (e->kind == kGwMenuToggle && e->mnemonic != ' ')
            button->SetToggle(1);
    }
    TrackPopupMenu(popupMenu.handle, {x, y}, handle);
}

// The first child with a text that is not empty wins; an empty answer counts as none, so the
// search goes on.
std::optional<std::string> GwWindow::QueryText() {
    GwListIterator it(children);
    while (GwObject *o = it.Next())
        if (auto text = Child(o)->QueryText(); text && !text->empty())
            return text;
    return std::nullopt;
}

void GwWindow::FixedFontChanged() {
    Rect client = GetClientRect(handle);
    GwListIterator it(children);
    while (GwObject *o = it.Next()) {
        Child(o)->FixedFontChanged();
        Child(o)->Resize(client.Width(), client.Height());
    }
    // The least size was measured with the old font, so a managed window is measured again, after
    // the children have taken the new one.
    if (managed)
        Manage(1);
    Invalidate(handle);
}

// Keeps the order of FixedFontChanged: font, resize, then the new least size.
void GwWindow::LabelFontChanged() {
    Rect client = GetClientRect(handle);
    GwListIterator it(children);
    while (GwObject *o = it.Next()) {
        Child(o)->LabelFontChanged();
        Child(o)->Resize(client.Width(), client.Height());
    }
    if (managed)
        Manage(1);
    Invalidate(handle);
}

// With a callback the decision is left entirely to it, and the window is neither hidden nor
// marked. Without one the window is hidden but stays in the manager's list, so it can be shown
// again; deletion belongs to the close message in GwWindowProc.
void GwWindow::OnClose() {
    if (closeCallback) {
        closeCallback(id, 0, 0);
        return;
    }
    Hide();
    if (gwWindowManager.First() == this)
        gwApplication.Terminate(21);
}

Brush GwWindow::CtlColor(Handle control, Canvas *dc) {
    if (control == statusBar) {
        dc->SetBackColour(GetSystemColour(SystemColour::kButtonFace));
        return backgroundBrush;
    }
    GwListIterator it(children);
    while (GwObject *o = it.Next()) {
        // A child's own frame and the controls inside it are coloured by different calls, so the
        // frame is tested first. If no child claims the control, the 0 tells HandleMessage to use
        // the button face.
        if (control == Child(o)->frame)
            return Child(o)->OwnColour(dc);
        if (Child(o)->ContainsControl(control))
            return Child(o)->ContainedColour(dc, control);
    }
    return 0;
}

// A return of 0 lets GwWindowProc go on to the default procedure, in which case *result is not
// used. A nonzero return makes *result the final answer.
int GwWindow::HandleMessage(MessageType message, Word wParam, Word lParam, Word *result) {
    // The children are asked in the order they were added, and the first answer other than -1 ends
    // the round, so later children do not see the message.
    auto offerToChildren = [this](MessageType m, Word w, Word l) -> Word {
        GwListIterator it(children);
        while (GwObject *o = it.Next())
            if (Word answer = Child(o)->HandleMessage(m, w, l); answer != -1)
                return answer;
        return -1;
    };
    *result = 0;
    switch (message) {
    case kMsgDestroy:
        PostQuit(0);
        return 1;
    case kMsgSize: {
        // The new client size comes packed in lParam, the width in the low half and the height in
        // the high half.
        int cw = LowUnsigned(lParam), ch = HighUnsigned(lParam);
        GwListIterator it(children);
        while (GwObject *o = it.Next())
            Child(o)->Resize(cw, ch);
        if (statusBar) {
            MoveWindow(statusBar, 2, ch - 20, cw - 2, 20);
            PlaceStatusParts(cw);
        }
        return 1;
    }
    case kMsgActivate:
        // Only the state is noted; the 0 leaves the activation itself to the default procedure.
        active = wParam == kActive || wParam == kClickActive;
        return 0;
    case kMsgSetFocus:
        RaiseWindow(handle);
        // The window itself takes no typing: its keys control (or first field or list) gets them.
        if (Handle target = KeysTarget())
            FocusAsTab(target);
        return 1;
    case kMsgNotify: {
        auto *n = reinterpret_cast<const NotifyData *>(lParam);
        // Mouse presses and releases inside a control are shown to the children as well. Their
        // answer is dropped and 0 is returned, so the notification still takes its normal way.
        if (n && n->code == kNotifyMouseFilter &&
            (n->innerType == kMsgLeftDown || n->innerType == kMsgLeftUp))
            offerToChildren(n->innerType, n->innerW, n->innerL);
        return 0;
    }
    case kMsgCommand:
    case kMsgContextMenu: {
        // Without a menu bar the answer starts as -1, the mark for "not taken" that moves the
        // command on to the next candidate.
        Word answer = menuBar ? menuBar->HandleCommand(message, wParam, lParam) : -1;
        if (answer == -1) {
            GwListIterator it(popupEntries);
            while (GwObject *o = it.Next()) {
                auto *entry = static_cast<GwMenuButton *>(o);
                if (entry->id != wParam)
                    continue;
                if (entry->kind == kGwMenuToggle) {
                    // The state is flipped before Toggled is called, so the entry is told its new
                    // state and not the old one.
                    entry->SetToggle(entry->checked != kGwChecked);
                    entry->Toggled(entry->checked);
                } else {
                    entry->Activate();
                }
                answer = 0;
                break;
            }
        }
        if (answer == -1)
            answer = offerToChildren(message, wParam, lParam);
        *result = answer;
        return answer != -1;
    }
    case kMsgSysCommand:
        // Other system commands go on to the default procedure.
        if (wParam != kSysClose)
            return 0;
        OnClose();
        return 1;
    case kMsgMenuClosed:
        // A help text shows only while its entry is highlighted: the status line gets back what
        // it held before the menu opened (a chosen command is posted after this and may set its own).
        if (menuHelpShown) {
            menuHelpShown = 0;
            // The key goes back together with the text; otherwise a later unforced SetStatusText
            // would be compared with a key that does not belong to the text on show.
            statusKey = keyBeforeMenu;
            StatusSetText(statusBar, 0, statusBeforeMenu);
        }
        return 0;
    case kMsgMenuSelect:
        // The line is saved only at the first highlight. Saving it again at the next entry would
        // keep the previous entry's help text instead of the original status.
        if (!menuHelpShown && statusBar) {
            menuHelpShown = 1;
            statusBeforeMenu = StatusGetText(statusBar, 0);
            keyBeforeMenu = statusKey;
        }
        // The popup entries are searched only when the menu bar does not recognise the id.
        if (!menuBar || !menuBar->HandleMenuSelect(LowUnsigned(wParam), static_cast<std::uint32_t>(lParam))) {
            GwListIterator it(popupEntries);
            while (GwObject *o = it.Next())
                if (o->id == LowUnsigned(wParam)) {
                    static_cast<GwMenuButton *>(o)->ShowHelp();
                    break;
                }
        }
        return 1;
    case kMsgColourEdit:
    case kMsgColourList:
    case kMsgColourButton:
    case kMsgColourStatic: {
        auto *dc = reinterpret_cast<Canvas *>(wParam);
        Brush brush = CtlColor(static_cast<Handle>(lParam), dc);
        // No child claimed the control, so it gets the window's own background and the text behind
        // it the same colour.
        if (!brush) {
            dc->SetBackColour(GetSystemColour(SystemColour::kButtonFace));
            brush = backgroundBrush;
        }
        *result = static_cast<Word>(brush);
        return brush != 0;
    }
    default:
        *result = -1;
        return 0;
    }
}

Word GwWindowProc(Handle window, MessageType message, Word wParam, Word lParam) {
    auto *object = reinterpret_cast<GwWindow *>(GetUserData(window));
    // This happens before the constructor has stored the object and again after the close branch
    // below has cleared it.
    if (!object)
        return DefaultProcedure(window, message, wParam, lParam);
    Word result = 0;
    int handled = object->HandleMessage(message, wParam, lParam, &result);
    // HandleMessage has no case for the close message and leaves it unhandled, so after this
    // clean-up it still reaches the default procedure at the end.
    if (message == kMsgClose) {
        if (traceFlags & kTraceWindows)
            InfoPrintf("WndProc - deleting %x\n", window);
        // The window leaves the manager's list (deleted with it when the list owns it); from here on
        // the native window has no object.
        SetUserData(window, 0);
        GwListIterator it(gwWindowManager.windowList);
        while (GwObject *o = it.Next())
            if (o->handle == window) {
                gwWindowManager.windowList.Remove(o);
                // The search has to stop here, since the entry just removed may no longer exist.
                break;
            }
    }
    // From this point only the local copies are used; after a close, object may already be
    // deleted.
    if (handled)
        return result;
    return DefaultProcedure(window, message, wParam, lParam);
}

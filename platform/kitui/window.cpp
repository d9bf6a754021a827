/*
 * Ties window and dialog objects to the layer's windows: the layer window carries a pointer to its
 * object, and a shared procedure turns messages into virtual calls, menu choices, item notices and
 * observer events. Windows are linked as leaders and followers: command lookups climb from a
 * window through its leaders to the application's space, while state updates run down through the
 * followers. A shared count of openings, with the remembered handles of openers and items, decides
 * where the keys go after a close, a block or a reopening. Dialogs add items loaded from a layout,
 * a Tab order and the return of the keys to the item that last had them.
 */
#include "platform/kitui/window.h"

#include "platform/kit/exceptions.h"
#include "platform/kitui/events.h"
#include "platform/kitui/layout.h"
#include "platform/kitui/menus.h"
#include "platform/kitui/items.h"

#include <algorithm>

namespace kitui {

namespace {

// The list is a local static, so it is made on first use and is ready even for a window
// constructed during static initialization.
std::vector<Window *> &Windows() {
    static std::vector<Window *> windows;
    return windows;
}
CommandSpace *applicationSpace = nullptr;
// Counts calls of Open. Each window keeps the value of its latest one, so comparing two values
// tells which opening came later.
unsigned openings = 0;

// Messages for a handle without a matching object, such as those sent while ~Window destroys the
// layer window, get the default handling.
wsys::Word WindowProcedure(wsys::Handle handle, wsys::MessageType type, wsys::Word w, wsys::Word l) {
    if (Window *window = Window::FromHandle(handle))
        return window->HandleMessage(type, w, l);
    return wsys::DefaultProcedure(handle, type, w, l);
}

int ScreenHeight() { return wsys::ScreenSize().y; }

} // namespace

CommandSpace *ApplicationSpace() { return applicationSpace; }
void SetApplicationSpace(CommandSpace *space) { applicationSpace = space; }

// The nearest space holding a state wins, so a window can override its leaders and the
// application. The const_cast is there because Space() has no const form; the lookup is meant to
// change nothing.
const bool *FindCommandState(const Window *window, kit::Name command) {
    for (const Window *w = window; w; w = w->Leader())
        if (const bool *state = const_cast<Window *>(w)->Space().FindState(command))
            return state;
    return applicationSpace ? applicationSpace->FindState(command) : nullptr;
}

// ---- Window

Window::Window() : Window(wsys::Kind::kTopLevel) {}

Window::Window(wsys::Kind kind) : kind_(kind) {
    wsys::WindowSpec spec;
    // Any kind but a popup becomes a top-level window, and kind_ is then set to what was really
    // created, so that IsPopup agrees with the layer.
    spec.kind = kind == wsys::Kind::kPopup ? kind : wsys::Kind::kTopLevel;
    kind_ = spec.kind;
    spec.rect = wsys::RectXYWH(0, 0, 200, 100);
    handle_ = wsys::CreateWindow(spec);
    // The pointer is stored before the procedure is set, so the first message to reach
    // WindowProcedure already finds its object.
    wsys::SetUserData(handle_, reinterpret_cast<wsys::Word>(this));
    wsys::SetProcedure(handle_, WindowProcedure);
    space_.propagate = [this] { UpdateCommandStates(); };
    Windows().push_back(this);
}

Window::~Window() {
    auto &all = Windows();
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
    // Both directions of the leader link are cut here, otherwise followers would keep a dangling
    // leader and the leader a dangling follower.
    for (Window *f : followers_)
        f->leader_ = nullptr;
    if (leader_) {
        auto &fs = leader_->followers_;
        fs.erase(std::remove(fs.begin(), fs.end(), this), fs.end());
    }
    // A window destroyed while blocked never gets its last Unblock, so the wait cursor is taken
    // back here.
    if (blocked_)
        wsys::SetCursor(wsys::Cursor::kArrow);
    // Done by hand because members are destroyed in reverse order of declaration: left to that,
    // entries_ would be gone before the menu bar.
    menuBar_.reset();
    // handle_ is already 0 if the layer destroyed the window first. The user data is cleared
    // before DestroyWindow so that the messages it sends do not reach a half-destroyed object.
    if (handle_ && wsys::IsWindow(handle_)) {
        wsys::SetUserData(handle_, 0);
        wsys::DestroyWindow(handle_);
    }
}

const std::vector<Window *> &Window::All() { return Windows(); }

// The handle is compared as well, so an object whose handle_ was zeroed by the destroy message is
// no longer found.
Window *Window::FromHandle(wsys::Handle handle) {
    auto *window = reinterpret_cast<Window *>(wsys::GetUserData(handle));
    return window && window->handle_ == handle ? window : nullptr;
}

void Window::SetTitle(std::string_view title) {
    Object::SetTitle(title);
    wsys::SetText(handle_, title);
}

void Window::SetIcon(const Image &icon) { wsys::SetIcon(handle_, icon.ToLayer(DetermineColour(kBackground))); }

void Window::Open() {
    if (!placed_)
        Centre();
    // The window the user worked in gets the keys back when this one closes.
    if (!IsPopup() && !IsShown())
        if (wsys::Handle active = wsys::GetActiveWindow(); active != handle_)
            opener_ = active;
    // Stamped on every Open, also when the window already shows, so bringing a window up again
    // counts as a new opening for KeysTakenSince.
    openedAt_ = ++openings;
    wsys::ShowWindow(handle_, wsys::Show::kShow);
    if (IsPopup()) {
        open_ = true;
        return;
    }
    wsys::RaiseWindow(handle_);
    // Must be worked out before open_ is set below. Dialog::FocusOnOpen reads it to tell a fresh
    // opening from a repeated one.
    openingAnew_ = !open_;
    FocusOnOpen();
    openingAnew_ = false;
    open_ = true;
    UpdateCommandStates();
}

bool Window::HoldsFocus() const {
    // Walks up the parents from the focused window, so focus in an item nested at any depth counts
    // as held by this window.
    for (wsys::Handle h = wsys::GetFocus(); h; h = wsys::GetParent(h))
        if (h == handle_)
            return true;
    return false;
}

void Window::FocusOnOpen() {
    if (!HoldsFocus())
        wsys::SetFocus(handle_);
}

void Window::Close() {
    if (!open_)
        return;
    // Cleared before anything else, so a Close called again from within the steps below returns at
    // once.
    open_ = false;
    // The keys go back to the window that leads this one, else to the one it was opened from, and
    // there to the control that had them: the layer hands them to the topmost window still shown.
    // A window busy at the moment (blocked) takes them once it is unblocked.
    if (HoldsFocus())
        if (Window *back = KeysGoBackTo()) {
            // Raised while this window is still shown, so that it is the topmost one left when the
            // hide below makes the layer choose.
            back->Raise();
            if (back->IsBlocked())
                back->keysOwed_ = true;
        }
    wsys::ShowWindow(handle_, wsys::Show::kHide);
    // Must stay the last step: an override may delete the window, after which no member can be
    // touched.
    OnClosed();
}

Window *Window::KeysGoBackTo() const {
    // A window disabled by Block still qualifies, since it can take the keys later through
    // keysOwed_; one disabled for another reason does not.
    auto takes = [this](const Window *w) {
        return w && w != this && w->IsOpen() && w->IsShown() && !w->IsIconified() &&
               (wsys::IsEnabled(w->handle_) || w->IsBlocked());
    };
    if (takes(leader_))
        return leader_;
    if (Window *opener = FromHandle(opener_); takes(opener))
        return opener;
    return nullptr;
}

bool Window::IsShown() const { return wsys::IsVisible(handle_); }
bool Window::IsIconified() const { return wsys::IsIconic(handle_); }

void Window::Iconify() { wsys::ShowWindow(handle_, wsys::Show::kIconify); }
void Window::Uniconify() { wsys::ShowWindow(handle_, wsys::Show::kRestore); }
void Window::Maximize() { wsys::ShowWindow(handle_, wsys::Show::kMaximize); }
bool Window::IsMaximized() const { return wsys::IsMaximized(handle_); }

void Window::Raise() { wsys::RaiseWindow(handle_); }

Rect Window::GetRect() const { return FromLayer(wsys::GetWindowRect(handle_), ScreenHeight()); }

// Also marks the window as placed, so the first Open leaves it here instead of centring it.
void Window::SetRect(const Rect &r) {
    wsys::Rect l = ToLayer(r, ScreenHeight());
    wsys::MoveWindow(handle_, l.left, l.top, l.Width(), l.Height());
    placed_ = true;
}

int Window::ClientWidth() const { return wsys::GetClientRect(handle_).Width(); }
int Window::ClientHeight() const { return wsys::GetClientRect(handle_).Height(); }

// The -1 pair leaves the position alone. placed_ is not set, so a window that was only sized is
// still centred by its first Open.
void Window::SetClientSize(int width, int height) {
    int extra = wsys::GetWindowMenu(handle_) ? wsys::kMenuBarHeight : 0;
    wsys::MoveWindow(handle_, -1, -1, width, height + extra);
}

void Window::Centre() {
    const wsys::Point screen = wsys::ScreenSize();
    const wsys::Rect r = wsys::GetWindowRect(handle_);
    // Over the window the user works in, as message boxes open: its leader, else the active window;
    // with neither shown, the screen's middle. Always on the screen.
    wsys::Handle over = leader_ && leader_ != this ? leader_->handle_ : 0;
    if (!over || !wsys::IsVisible(over))
        over = wsys::GetActiveWindow();
    wsys::Rect area{0, 0, screen.x, screen.y};
    // When the active window is this one, or none is visible, area stays the whole screen.
    if (over && over != handle_ && wsys::IsVisible(over))
        area = wsys::GetWindowRect(over);
    // For example, a 500 by 200 window over an area at (200, 100) of 400 by 300 gets x = 200 +
    // (400 - 500) / 2 = 150 and y = 100 + (300 - 200) / 2 = 150.
    const int x = area.left + (area.Width() - r.Width()) / 2, y = area.top + (area.Height() - r.Height()) / 2;
    // A window 300 wide over an area 100 wide at the left edge gives x = -100, which becomes 0.
    // The inner max keeps the upper bound from falling below 0 when the window is larger than the
    // screen, as std::clamp needs ordered bounds; such a window sits at 0.
    wsys::MoveWindow(handle_, std::clamp(x, 0, std::max(0, screen.x - r.Width())),
                     std::clamp(y, 0, std::max(0, screen.y - r.Height())), -1, -1);
    placed_ = true;
}

// Null detaches the window. The chain of leaders must end: command lookups and state updates
// follow it without checking for a loop.
void Window::SetLeader(Window *leader) {
    if (leader_) {
        auto &fs = leader_->followers_;
        fs.erase(std::remove(fs.begin(), fs.end(), this), fs.end());
    }
    leader_ = leader;
    if (leader)
        leader->followers_.push_back(this);
    // Commands are looked up through the leaders, so a new leader can change what this window's
    // entries and those of its followers show.
    UpdateCommandStates();
}

unsigned Window::Openings() { return openings; }

// With `since` at 5, an active window stamped 6 gives true and one stamped 5 gives false.
bool Window::KeysTakenSince(unsigned since) {
    const wsys::Handle active = wsys::GetActiveWindow();
    if (!active)
        return false;
    const Window *w = FromHandle(active);
    return !w || w->openedAt_ > since;
}

void Window::Block() {
    // Blocks nest: only the outermost one disables the window, and two calls of Block need two of
    // Unblock.
    if (blocked_++ == 0) {
        // A message shown while the window is blocked cannot give the keys back to it when it goes:
        // the window takes them itself when it is unblocked.
        keysOwed_ = wsys::GetActiveWindow() == handle_;
        // Remembered so that Unblock can tell windows opened during the block from those that were
        // there before.
        blockedAt_ = openings;
        wsys::EnableWindow(handle_, false);
        wsys::SetCursor(wsys::Cursor::kWait);
    }
}

void Window::Unblock() {
    // A call without a matching Block does nothing, so the count never goes below zero.
    if (blocked_ > 0 && --blocked_ == 0) {
        // Enabled before the activation below, so the window can take input by the time it is
        // given the keys.
        wsys::EnableWindow(handle_, true);
        wsys::SetCursor(wsys::Cursor::kArrow);
        // Blocked at a count of 7, the window leaves the keys alone if the active window was
        // stamped 8 meanwhile, but takes them from one stamped 7 or less.
        if (keysOwed_ && IsOpen() && wsys::GetActiveWindow() != handle_ && !KeysTakenSince(blockedAt_))
            wsys::SetActiveWindow(handle_);
        keysOwed_ = false;
    }
}

void Window::Beep() { wsys::Beep(); }

void Window::Invalidate() { wsys::Invalidate(handle_); }
// The rectangle is ignored and the whole window is repainted.
void Window::InvalidateRect(const Rect &) { Invalidate(); }

// Fills in the selector, and the origin unless the caller gave one. On return attributes.window is
// the window whose space had the command, or null if it was the application's.
bool Window::IssueCommand(kit::Name command, Attributes &attributes) {
    attributes.selector = command;
    if (!attributes.origin)
        attributes.origin = this;
    // Every command of the program passes here: the one place where a failed command is reported.
    auto run = [&attributes](const CommandFunction &f) {
        // Without a failure handler an exception goes on to the caller. With one, a std::exception
        // is reported to it and the command counts as declined; other exception types still pass
        // through.
        if (!applicationSpace || !applicationSpace->failure)
            return f(attributes);
        try {
            return f(attributes);
        } catch (const std::exception &e) {
            applicationSpace->failure(e);
            return false;
        }
    };
    // The first function found decides: if it returns false the search does not go on to the
    // leaders or the application.
    for (Window *w = this; w; w = w->leader_)
        if (const CommandFunction *f = w->space_.FindFunction(command)) {
            attributes.window = w;
            return run(*f);
        }
    if (applicationSpace)
        if (const CommandFunction *f = applicationSpace->FindFunction(command)) {
            attributes.window = nullptr;
            return run(*f);
        }
    return false;
}

namespace {
// Goes down into submenus; an entry without one ends the recursion through the null test.
void UpdateMenu(Menu *menu, const Window *window) {
    if (!menu)
        return;
    for (int i = 0; i < menu->EntryCount(); ++i) {
        MenuEntry *e = menu->EntryAt(i);
        e->UpdateCommandState(window);
        UpdateMenu(e->Submenu(), window);
    }
}
} // namespace

void Window::UpdateCommandStates() {
    if (menuBar_)
        for (int i = 0; i < menuBar_->MenuCount(); ++i)
            UpdateMenu(menuBar_->MenuAt(i), this);
    // Followers are updated too, because their lookups pass through this window's space. The call
    // is virtual, so a dialog among them also updates its items.
    for (Window *f : followers_)
        f->UpdateCommandStates();
}

void Window::SetMenuBar(std::unique_ptr<MenuBar> bar) {
    bool had = wsys::GetWindowMenu(handle_) != 0;
    // Measured before the bar changes, since afterwards the same outer height would give another
    // inner one. Swapping one bar for another needs no resize.
    int height = ClientHeight();
    if (menuBar_) {
        // The old bar is detached from the window before the assignment below destroys it.
        menuBar_->window_ = nullptr;
        wsys::SetWindowMenu(handle_, 0);
    }
    menuBar_ = std::move(bar);
    if (menuBar_) {
        menuBar_->window_ = this;
        menuBar_->Rebuild();
    }
    // The area inside keeps its size: the window grows or shrinks by the bar.
    if (had != (menuBar_ != nullptr))
        SetClientSize(ClientWidth(), height);
    UpdateCommandStates();
}

MenuEntry *Window::EntryForId(int id) const {
    auto it = entries_.find(id);
    return it == entries_.end() ? nullptr : it->second;
}

// Ids count up from 100 and are not reused after UnregisterEntry, so a late message for a removed
// entry finds nothing. HandleMessage reads the id from the low half of a message word, so it has
// to fit there.
int Window::RegisterEntry(MenuEntry *entry) {
    int id = nextEntryId_++;
    entries_[id] = entry;
    return id;
}

void Window::UnregisterEntry(int id) { entries_.erase(id); }

void Window::CloseRequested() { Close(); }
void Window::OnClosed() {}
void Window::Draw(Graphics &) {}
void Window::Resized() {}

void Window::PointerMoved(Point) {}
void Window::PointerPressed(Point) {}
void Window::Deactivated() {}

// Goes through screen coordinates. Each change between kit and layer coordinates uses the height
// of its own area: the item's on the way out, this window's on the way back.
Point Window::FromItemWindow(wsys::Handle item, int itemAreaHeight, Point at) const {
    wsys::Point screen = wsys::ClientToScreen(item, ToLayer(at, itemAreaHeight));
    return FromLayer(wsys::ScreenToClient(handle_, screen), ClientHeight());
}

void Window::Notify(WindowEvent event) {
    if (observer)
        observer(*this, event);
}

// A case that returns 0 has used the message up; one that breaks lets the default procedure handle
// it as well, which is how pointer messages still get their normal effect.
wsys::Word Window::HandleMessage(wsys::MessageType type, wsys::Word w, wsys::Word l) {
    switch (type) {
    case wsys::kMsgSize:
        Resized();
        Notify(WindowEvent::kResized);
        return 0;
    case wsys::kMsgMouseMove:
        PointerMoved(FromLayer(wsys::Point{wsys::LowHalf(l), wsys::HighHalf(l)}, ClientHeight()));
        break;
    case wsys::kMsgLeftDown:
    case wsys::kMsgLeftDouble:
    case wsys::kMsgRightDown:
    case wsys::kMsgRightDouble:
    case wsys::kMsgMiddleDown:
        PointerPressed(FromLayer(wsys::Point{wsys::LowHalf(l), wsys::HighHalf(l)}, ClientHeight()));
        break;
    case wsys::kMsgActivate:
        if (static_cast<int>(w) == wsys::kInactive)
            Deactivated();
        break;
    case wsys::kMsgPaint: {
        // The default painting runs first so that Draw paints over it. With no canvas in w nothing
        // is drawn and no exposure is reported.
        wsys::Word result = wsys::DefaultProcedure(handle_, type, w, l);
        if (w) {
            Graphics g(*reinterpret_cast<wsys::Canvas *>(w), ClientHeight());
            Draw(g);
            // The layer paints a window whole.
            Notify(WindowEvent::kExposed);
        }
        return result;
    }
    case wsys::kMsgSysCommand:
        if (w == wsys::kSysClose) {
            // CloseRequested can end in OnClosed, which may delete this object, so the case
            // returns without touching a member again.
            CloseRequested();
            return 0;
        }
        break;
    case wsys::kMsgClose:
        CloseRequested();
        return 0;
    case wsys::kMsgCommand:
        // A zero l marks a choice from a menu; otherwise l is the handle of the control that sent
        // the command. An unknown menu id is dropped.
        if (l == 0) {
            if (MenuEntry *entry = EntryForId(wsys::LowUnsigned(w)))
                entry->Chosen(*this);
            return 0;
        }
        if (Item *item = Item::FromHandle(static_cast<wsys::Handle>(l))) {
            item->ControlCommand(wsys::HighUnsigned(w));
            return 0;
        }
        break;
    case wsys::kMsgMenuSelect:
        if (onMenuHighlight) {
            int flags = wsys::HighUnsigned(w);
            bool popup = (flags & wsys::kMenuSelectPopup) != 0;
            bool none = (flags & wsys::kMenuSelectNone) != 0;
            MenuEntry *entry = popup || none ? nullptr : EntryForId(wsys::LowUnsigned(w));
            // A drop-down of the bar opening highlights nothing; a cascade's parent entry, or the
            // pointer off every entry, is "none".
            if (!popup || static_cast<wsys::Handle>(l) != wsys::GetWindowMenu(handle_))
                onMenuHighlight(*this, entry);
        }
        return 0;
    case wsys::kMsgMenuClosed:
        if (onMenuRelease)
            onMenuRelease(*this);
        return 0;
    case wsys::kMsgMove:
        Notify(WindowEvent::kMoved);
        return 0;
    case wsys::kMsgShowState:
        switch (static_cast<int>(w)) {
        case wsys::kShownFirst:
            Notify(WindowEvent::kShownFirst);
            break;
        case wsys::kIconified:
            Notify(WindowEvent::kIconified);
            break;
        case wsys::kMaximized:
            Notify(WindowEvent::kMaximized);
            break;
        case wsys::kRestored:
            Notify(WindowEvent::kRestored);
            break;
        default:
            break;
        }
        return 0;
    case wsys::kMsgNotify:
        if (auto *data = reinterpret_cast<wsys::NotifyData *>(l))
            if (Item *item = Item::FromHandle(data->from))
                return item->Notified(*data);
        break;
    case wsys::kMsgDestroy: {
        // handle_ is zeroed before the default handling, so FromHandle stops matching and ~Window
        // does not destroy the window twice. The local copy serves the last call.
        wsys::Handle self = handle_;
        handle_ = 0;
        return wsys::DefaultProcedure(self, type, w, l);
    }
    default:
        break;
    }
    return wsys::DefaultProcedure(handle_, type, w, l);
}

// ---- Dialog

Dialog::~Dialog() {
    // Clearing in this body, rather than leaving it to the base destructors, lets the items go
    // while the dialog part and the layer window still exist.
    focus_ = nullptr;
    items_.clear();
    subLoads_.clear();
}

void Dialog::Load(const kit::ResDict &layout, std::string_view name) {
    layout_ = layout;
    layoutName_ = std::string(name);
    if (!Tag())
        SetTag(kit::Name(name));
    LoadInit(layout_);
    // Objects registered for tags that loading did not take are destroyed here, so pointers from
    // RequestSubLoad to them end before Init runs.
    subLoads_.clear();
    Init();
}

// Runs the full Load with its hooks on the other dialog's layout. Anything beyond the layout, such
// as values typed in, is carried over only if a CopyInit override does it.
void Dialog::CopyFrom(const Dialog &other) {
    Load(other.layout_, other.layoutName_);
    CopyInit(other);
}

void Dialog::CopyInit(const Dialog &) {}

// Registering a tag again destroys the object registered before it.
void Dialog::RegisterSubLoad(kit::Name tag, std::unique_ptr<Item> item) { subLoads_[tag] = std::move(item); }

// Ownership passes to the caller and the tag is forgotten, so taking it a second time gives null.
std::unique_ptr<Item> Dialog::TakeSubLoad(kit::Name tag) {
    auto it = subLoads_.find(tag);
    if (it == subLoads_.end())
        return nullptr;
    std::unique_ptr<Item> item = std::move(it->second);
    subLoads_.erase(it);
    return item;
}

void Dialog::LoadInit(const kit::ResDict &layout) {
    LoadContext context(*this, layoutName_);
    if (const std::string *title = layout.FindString("Title"))
        SetTitle(*title);
    if (const auto *size = layout.FindIntegers("Size")) {
        // Exactly two values from 1 to 16384 are accepted: 300 by 200 passes, 300 by 0 fails. The
        // count is tested first, so the elements are read only when both exist.
        if (size->size() != 2 || (*size)[0] < 1 || (*size)[1] < 1 || (*size)[0] > 16384 || (*size)[1] > 16384)
            context.Fail(Tag().Text(), "its \"Size\" is not two sizes");
        SetClientSize((*size)[0], (*size)[1]);
    }
    LoadItemList(layout, context);
    // The menu bar changed the window's height; the items keep their places inside.
    ApplySolution();
    HoldLeastSize();
}

void Dialog::HoldLeastSize() {
    if (IsPopup())
        return;
    Point client = LeastSize();
    // The menu bar's titles whole on its one row.
    if (const std::vector<wsys::Rect> titles = wsys::MenuBarItemRects(handle_); !titles.empty())
        client.x = std::max(client.x, titles.back().right);
    wsys::SetMinimumClientSize(handle_, client.x, client.y);
}

void Dialog::EnterPressed() {
    // A confirm button that is not usable makes Enter do nothing; it does not fall through to the
    // other branch.
    if (auto *button = dynamic_cast<Button *>(confirm_)) {
        if (button->IsUsable())
            button->Press();
    } else if (confirm_) {
        confirm_->ObserveDialogItem();
    }
}

void Dialog::Cancel() { Close(); }

std::vector<Item *> Dialog::TabStops() const {
    std::vector<Item *> stops;
    AppendTabStops(stops);
    return stops;
}

void Dialog::FocusNext(Item *from, bool backward) {
    // The item the keys leave stands in the order even when Tab no longer stops at it (turned off
    // while it had them): they go on from its place.
    std::vector<Item *> stops;
    AppendTabStops(stops, from);
    if (stops.empty())
        return;
    auto at = std::find(stops.begin(), stops.end(), from);
    const std::size_t n = stops.size();
    // When `from` is not among the stops, as for null, the walk starts at the first stop, or at
    // the last one going backward, and that stop itself is tried before any search.
    std::size_t next = at == stops.end() ? (backward ? n - 1 : 0) : static_cast<std::size_t>(at - stops.begin());
    if (at != stops.end() || !stops[next]->TakesFocus()) {
        // With four stops and `from` at 1, step 1 gives (1 + 1) % 4 = 2 forward and (1 + 4 - 1) %
        // 4 = 0 backward; adding n - step keeps the unsigned sum from going below zero. Step n
        // lands on the start again, so `from` is accepted only once every other stop has refused.
        std::size_t step = 1;
        for (; step <= n; ++step)
            if (Item *candidate = stops[(next + (backward ? n - step : step)) % n];
                candidate->TakesFocus() && (candidate != from || step == n))
                break;
        // No stop takes the focus, so the keys stay where they are.
        if (step > n)
            return;
        next = (next + (backward ? n - step : step)) % n;
    }
    Item *to = stops[next];
    to->SetFocus();
    if (auto *text = dynamic_cast<TextItem *>(to); text && !text->IsMultiLine())
        text->SelectAll();
}

Item *Dialog::FirstField() const {
    std::vector<Item *> stops = TabStops();
    for (Item *item : stops)
        if (auto *text = dynamic_cast<TextItem *>(item); text && text->IsModifiable())
            return item;
    // No field to type into: the first control that is no push button, else the default button (so
    // that Enter at once does what it does in the dialog), else the first button.
    for (Item *item : stops)
        if (!dynamic_cast<Button *>(item))
            return item;
    // Only push buttons are left among the stops here. The confirm item counts only if Tab stops
    // at it; a null one is simply not found.
    if (std::find(stops.begin(), stops.end(), confirm_) != stops.end())
        return confirm_;
    return stops.empty() ? nullptr : stops.front();
}

void Dialog::FocusOnOpen() {
    // Opened again while it shows (to bring it up), the control of the dialog that has the keys keeps
    // them; a dialog opened anew starts in its first field each time, not where it was left.
    if (!openingAnew_ && HoldsFocus() && wsys::GetFocus() != handle_)
        return;
    // A field entered so has its text selected, as Tab selects it: what is typed replaces it.
    if (Item *first = FirstField()) {
        first->SetFocus();
        if (auto *text = dynamic_cast<TextItem *>(first); text && !text->IsMultiLine())
            text->SelectAll();
    } else {
        // With no item to enter, the window itself takes the keys, so Enter and Escape still reach
        // Dialog::HandleMessage.
        Window::FocusOnOpen();
    }
}

// Once the events posted so far have run (those that the closing of a window posted, which may turn
// the item on again), and after those they post in turn for the rounds given.
void Dialog::GiveKeysBackLater(wsys::Handle dialog, int rounds) {
    // The handle is captured, not a pointer, and looked up when the event runs, so a dialog
    // destroyed meanwhile is skipped. From a start of 1 round, the first run tries only the
    // remembered item; the next has 0 rounds, may fall back to the first field and ends the
    // retries. The rounds must not be negative.
    auto give = [dialog, rounds] {
        for (Window *window : Window::All())
            if (window->Handle() == dialog)
                if (auto *d = dynamic_cast<Dialog *>(window); d && !d->GiveKeysBack(rounds == 0))
                    GiveKeysBackLater(dialog, rounds - 1);
    };
    if (EventLoop *loop = EventLoop::Main())
        loop->Post(give);
    else
        give();
}

void Dialog::KeysCameBack() {
    // Tried at once first; events are posted only if the remembered item cannot take the keys yet.
    if (!GiveKeysBack(false))
        GiveKeysBackLater(handle_, 1);
}

bool Dialog::GiveKeysBack(bool orFirst) {
    // If the focus has moved elsewhere, true stops the retries, so they never pull the keys away
    // from another place.
    if (!handle_ || wsys::GetFocus() != handle_)
        return true;
    // The item is kept as a handle because it may be gone by now. It must still exist, belong to
    // this dialog and take the focus before it gets the keys.
    Item *item = keysItem_ && wsys::IsWindow(keysItem_) ? Item::FromHandle(keysItem_) : nullptr;
    if (item && item->DetermineDialog() == this && item->TakesFocus()) {
        item->SetFocus();
        return true;
    }
    if (!orFirst)
        return false;
    if (Item *first = FirstField())
        first->SetFocus();
    return true;
}

wsys::Word Dialog::HandleMessage(wsys::MessageType type, wsys::Word w, wsys::Word l) {
    if (type == wsys::kMsgSetFocus) {
        // The base handling comes first, because KeysCameBack may move the focus on to an item.
        wsys::Word result = Window::HandleMessage(type, w, l);
        KeysCameBack();
        return result;
    }
    // Enter, Escape and Tab typed while the dialog itself has the focus (no item has it).
    if (type == wsys::kMsgKeyDown && (w == wsys::kKeyEnter || w == wsys::kKeyEscape)) {
        w == wsys::kKeyEnter ? EnterPressed() : Cancel();
        return 0;
    }
    // Tab with Control or Alt goes to the base handling. Plain Tab enters at the first stop, and
    // Shift with Tab at the last.
    if (type == wsys::kMsgKeyDown && w == wsys::kKeyTab && !(l & (wsys::kModControl | wsys::kModAlt))) {
        FocusNext(nullptr, (l & wsys::kModShift) != 0);
        return 0;
    }
    return Window::HandleMessage(type, w, l);
}

void Dialog::Resized() { ApplySolution(); }

namespace {
// The tests are separate because an item can be of several of these kinds at once. Every page of a
// notebook is updated, not just the current one, and the window is passed down unchanged so that
// lookups still start at the dialog.
void UpdateItems(ItemHost &host, const Window *window) {
    for (int i = 0; i < host.ItemCount(); ++i) {
        Item *item = host.ItemAt(i);
        if (auto *client = dynamic_cast<CommandClient *>(item))
            client->UpdateCommandState(window);
        if (auto *inner = dynamic_cast<ItemHost *>(item))
            UpdateItems(*inner, window);
        if (auto *notebook = dynamic_cast<Notebook *>(item))
            for (int p = 0; p < notebook->PageCount(); ++p)
                UpdateItems(*notebook->PageAt(p), window);
    }
}
} // namespace

void Dialog::UpdateCommandStates() {
    UpdateItems(*this, this);
    // The base version then updates the menu bar and the followers.
    Window::UpdateCommandStates();
}

} // namespace kitui

/*
 * Wraps windows of the window layer as items and lets a host own, place and order them. An item is
 * a plain object until its host realizes it; from then on ItemProcedure receives its window's
 * messages, finds the item through the window's user data and passes them to HandleMessage, which
 * turns them into calls of the item's virtual handlers or of the dialog. The host keeps a spring
 * solution beside its items, and object i of the solution stands for item i, so both must change
 * together. Bounds are in kit coordinates, with y upwards, and are converted against the host's
 * height when they reach the layer.
 */
#include "platform/kitui/item.h"

#include "platform/kitui/drag.h"
#include "platform/kitui/events.h"
#include "platform/kitui/items.h"
#include "platform/kitui/menus.h"
#include "platform/kitui/window.h"

#include <algorithm>

namespace kitui {

namespace {

wsys::Word ItemProcedure(wsys::Handle handle, wsys::MessageType type, wsys::Word w, wsys::Word l) {
    // A window without a live item gets default handling; this is the case while ~Item destroys
    // its window, having cleared the user data.
    if (Item *item = Item::FromHandle(handle))
        return item->HandleMessage(type, w, l);
    return wsys::DefaultProcedure(handle, type, w, l);
}

} // namespace

// ---- ItemHost

ItemHost::~ItemHost() {
    // Items go first, while the host's window still exists.
    focus_ = nullptr;
    items_.clear();
}

Item *ItemHost::ItemAt(int index) const {
    if (index < 0 || index >= ItemCount())
        return nullptr;
    return items_[static_cast<std::size_t>(index)].get();
}

Item *ItemHost::FindItem(kit::Name tag) const {
    // When several items share a tag, the one appended first is found.
    for (auto &item : items_)
        if (item->Tag() == tag)
            return item.get();
    return nullptr;
}

int ItemHost::IndexOf(const Item *item) const {
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (items_[i].get() == item)
            return static_cast<int>(i);
    return -1;
}

Item *ItemHost::AppendItem(std::unique_ptr<Item> item) {
    Item *raw = item.get();
    // The new object takes the item's present bounds at the host's present size. It goes to the
    // end of the solution just as the item goes to the end of the list, which keeps their indexes
    // equal.
    SpringDomain domain = solution_.Edit();
    domain.AddObject(raw->Bounds(), HostWidth(), HostHeight());
    solution_ = domain.Compile();
    items_.push_back(std::move(item));
    // The window is made only here; the host owns the item, and the returned pointer is for use
    // only.
    raw->Realize(this);
    return raw;
}

std::unique_ptr<Item> ItemHost::RemoveItem(Item *item) {
    // An item that is not in this host gives null and changes nothing; otherwise the caller
    // becomes the owner.
    int index = IndexOf(item);
    if (index < 0)
        return nullptr;
    // The solution loses the object; connections to it go to the host's edge instead.
    SpringDomain domain;
    std::vector<Rect> rects;
    for (auto &i : items_)
        rects.push_back(i->Bounds());
    SpringDomain old = solution_.Edit();
    SpringDomain next;
    for (int i = 0; i < old.Count(); ++i)
        if (i != index) {
            next.AddObject(rects[static_cast<std::size_t>(i)], HostWidth(), HostHeight());
            // AddObject only makes the slot; its contents are then replaced by the old object's,
            // so that just the connection targets need renumbering. With item 1 of 4 removed, a
            // target of 3 becomes 2 and a target of 1 becomes kNoObject.
            SpringObject &o = *next.Object(next.Count() - 1);
            o = *old.Object(i);
            for (auto &c : o.connections)
                if (c.target == index)
                    c.target = kNoObject;
                else if (c.target > index)
                    --c.target;
        }
    solution_ = next.Compile();
    // The caller may destroy the item, so the host must not go on pointing at it.
    if (focus_ == item)
        focus_ = nullptr;
    std::unique_ptr<Item> out = std::move(items_[static_cast<std::size_t>(index)]);
    items_.erase(items_.begin() + index);
    return out;
}

void ItemHost::SetFocusItem(Item *item) {
    // The choice is remembered even while the item has no window, when Item::SetFocus does
    // nothing. Null only forgets the choice and leaves the keyboard where it is.
    focus_ = item;
    if (item)
        item->SetFocus();
}

void ItemHost::AppendTabStops(std::vector<Item *> &stops, const Item *also) const {
    // Rows from the top: an item whose top lies within half the height of a row's first item below
    // that item's top is on its row (kit coordinates grow upwards).
    std::vector<Item *> order;
    for (auto &item : items_)
        if (item->IsShown())
            order.push_back(item.get());
    auto top = [](const Item *item) { return item->Bounds().y + item->Bounds().height; };
    // Stable, so items with equal tops keep the order in which they were appended.
    std::stable_sort(order.begin(), order.end(),
                     [&](const Item *a, const Item *b) { return top(a) > top(b); });
    for (std::size_t row = 0; row < order.size();) {
        std::size_t end = row + 1;
        // Each item is measured against the row's first item, not its neighbour, so a row cannot
        // creep downwards. With a first item of height 20 and top 120, a top of 112 joins the row
        // and a top of 110 starts the next.
        while (end < order.size() && top(order[end]) > top(order[row]) - order[row]->Bounds().height / 2)
            ++end;
        std::stable_sort(order.begin() + static_cast<std::ptrdiff_t>(row),
                         order.begin() + static_cast<std::ptrdiff_t>(end),
                         [](const Item *a, const Item *b) { return a->Bounds().x < b->Bounds().x; });
        row = end;
    }
    // The leading item moves to the front and the others keep their order; a hidden one is not in
    // the list and has no effect.
    if (const Item *lead = LeadingTabStop())
        if (auto at = std::find(order.begin(), order.end(), lead); at != order.end())
            std::rotate(order.begin(), at, at + 1);
    for (Item *item : order) {
        // The item passed as "also" is listed even if it takes no focus, which gives it a position
        // among the stops.
        if (item->TakesFocus() || item == also)
            stops.push_back(item);
        if (auto *notebook = dynamic_cast<Notebook *>(item)) {
            // Only the current page adds stops; items on the other pages cannot be reached by Tab.
            if (NotebookPage *page = notebook->CurrentPage())
                page->AppendTabStops(stops, also);
        } else if (auto *group = dynamic_cast<ExclusiveGroup *>(item)) {
            // A group of choices is one stop: its chosen toggle, else its first.
            std::vector<Item *> inner;
            group->AppendTabStops(inner, also);
            Item *chosen = nullptr;
            // A toggle that is on but cannot take the focus does not count as chosen, so the group
            // falls back to its first toggle that can.
            for (Item *choice : inner)
                if (auto *toggle = dynamic_cast<Toggle *>(choice); toggle && toggle->GetValue() && choice->TakesFocus())
                    chosen = choice;
            bool one = false;
            for (Item *choice : inner) {
                const bool isToggle = dynamic_cast<Toggle *>(choice) != nullptr;
                // With toggles A, B and C and B on, only B is picked; with none on, A is. Items of
                // the group that are no toggles are all kept, and so is "also".
                const bool pick = !one && choice->TakesFocus() && (!chosen || choice == chosen);
                if (!isToggle || choice == also || pick)
                    stops.push_back(choice);
                one = one || (isToggle && pick);
            }
        } else if (auto *host = dynamic_cast<ItemHost *>(item)) {
            host->AppendTabStops(stops, also);
        }
    }
}

void ItemHost::SetSolution(SpringSolution solution) {
    solution_ = std::move(solution);
    ApplySolution();
    // The dialog's least size follows its layout.
    if (Dialog *dialog = HostDialog())
        dialog->HoldLeastSize();
}

void ItemHost::ApplySolution() {
    // Rectangles are handed out by index, so a solution with another number of objects is left
    // unapplied.
    if (solution_.Count() != ItemCount())
        return;
    std::vector<Rect> rects = solution_.Solve(HostWidth(), HostHeight());
    for (std::size_t i = 0; i < rects.size(); ++i)
        items_[i]->SetBounds(rects[i]);
}

namespace {

bool Overlap(const Rect &a, const Rect &b) {
    // Strict comparisons: items that merely touch, such as 0 to 10 and 10 to 20, do not overlap.
    return a.x < b.Right() && b.x < a.Right() && a.y < b.Top() && b.y < a.Top();
}
bool Inside(const Rect &r, int width, int height) {
    return r.x >= 0 && r.y >= 0 && r.Right() <= width && r.Top() <= height;
}

} // namespace

Point ItemHost::LeastSize() const {
    // Measured where the items stand at the size they were placed for, else at the present size.
    const Point design = solution_.DesignSize();
    const Point present = design.x > 0 && design.y > 0 ? design
                                                       : Point{std::max(1, HostWidth()), std::max(1, HostHeight())};
    // Without items, or with a solution that does not match them, there is nothing to measure and
    // the starting size is returned.
    if (solution_.Count() != ItemCount() || ItemCount() == 0)
        return present;
    const std::vector<Rect> placed = solution_.Solve(present.x, present.y);
    const std::size_t n = placed.size();
    // What each item needs, no more than it has now: a layout that gives an item less than it
    // would like is the layout's own choice.
    std::vector<Point> needs(n);
    std::vector<bool> inside(n);
    for (std::size_t i = 0; i < n; ++i) {
        const Point need = items_[i]->NeededSize();
        // An item that would like a width of 80 but was placed with 60 needs only 60; otherwise no
        // size would fit from the start.
        needs[i] = {std::min(need.x, placed[i].width), std::min(need.y, placed[i].height)};
        inside[i] = Inside(placed[i], present.x, present.y);
    }
    auto fits = [&](int width, int height) {
        const std::vector<Rect> rects = solution_.Solve(width, height);
        for (std::size_t i = 0; i < n; ++i) {
            if (rects[i].width < needs[i].x || rects[i].height < needs[i].y)
                return false;
            // Only faults that shrinking brings in count: an item already outside the host, or a
            // pair already overlapping, does not stop the search.
            if (inside[i] && !Inside(rects[i], width, height))
                return false;
            for (std::size_t j = 0; j < i; ++j)
                if (!Overlap(placed[i], placed[j]) && Overlap(rects[i], rects[j]))
                    return false;
        }
        return true;
    };
    Point least = present;
    if (!fits(least.x, least.y))
        return least;
    // Springs shrink in proportion: once a width (then a height) no longer holds the layout, no
    // smaller one does.
    while (least.x > 1 && fits(least.x - 1, least.y))
        --least.x;
    // The height is searched at the width just found, so width is given up first and the height
    // must fit at that narrow width.
    while (least.y > 1 && fits(least.x, least.y - 1))
        --least.y;
    return least;
}

// ---- Item

Item::Item() = default;

Point Item::NeededSize() const { return MinimumSize(); }

Item::~Item() {
    // A drag keeps its source item, so one begun here is dropped before the item goes.
    if (DragObject *drag = DragObject::Current(); drag && drag->Source() == this)
        DragObject::Abandon();
    if (handle_ && wsys::IsWindow(handle_)) {
        // Cleared before the window is destroyed: the messages sent meanwhile must not reach
        // HandleMessage, since the derived part of the object is already gone.
        wsys::SetUserData(handle_, 0);
        wsys::DestroyWindow(handle_);
    }
}

Item *Item::FromHandle(wsys::Handle handle) {
    auto *item = reinterpret_cast<Item *>(wsys::GetUserData(handle));
    // The handle must match as well: once kMsgDestroy has set handle_ to 0, the window no longer
    // leads to the item even if its user data still does.
    return item && item->handle_ == handle ? item : nullptr;
}

Object *Item::ParentObject() const { return host_ ? host_->HostObject() : nullptr; }
Dialog *Item::DetermineDialog() const { return host_ ? host_->HostDialog() : nullptr; }
Window *Item::DetermineWindow() const { return DetermineDialog(); }

void Item::Realize(ItemHost *host) {
    host_ = host;
    wsys::WindowSpec spec;
    spec.kind = wsys::Kind::kChild;
    spec.windowClass = LayerClass();
    spec.text = Title();
    // Title, bounds and visibility set before this point were only stored and reach the window
    // through the spec.
    spec.style = LayerStyle() | (shown_ ? wsys::kStyleVisible : 0);
    spec.parent = host->HostHandle();
    spec.id = layerId_;
    spec.rect = ToLayer(bounds_, host->HostHeight());
    handle_ = wsys::CreateWindow(spec);
    // Set before the procedure is exchanged, because ItemProcedure finds the item through it. The
    // replaced procedure is kept for CallPrevious, which lets a control go on working as its class
    // does.
    wsys::SetUserData(handle_, reinterpret_cast<wsys::Word>(this));
    previous_ = wsys::SetProcedure(handle_, ItemProcedure);
    // The spec takes visibility in its style, but disabling needs a call of its own.
    if (!enabled_)
        wsys::EnableWindow(handle_, false);
    Realized();
}

void Item::SetBounds(const Rect &bounds) {
    bool resized = bounds.width != bounds_.width || bounds.height != bounds_.height;
    bounds_ = bounds;
    if (handle_ && host_) {
        wsys::Rect r = ToLayer(bounds, host_->HostHeight());
        wsys::MoveWindow(handle_, r.left, r.top, r.Width(), r.Height());
    }
    // With a window this runs on each call, even for equal bounds; without one it runs only when
    // the size changes.
    if (resized || handle_)
        BoundsChanged();
}

void Item::SetTitle(std::string_view title) {
    Object::SetTitle(title);
    if (handle_)
        wsys::SetText(handle_, title);
}

void Item::SetEnabled(bool enabled) {
    // As with the title and visibility, the field is set first and the window follows if there is
    // one; Realize applies the stored value later.
    enabled_ = enabled;
    if (handle_)
        wsys::EnableWindow(handle_, enabled);
}

void Item::Show() {
    shown_ = true;
    if (handle_)
        wsys::ShowWindow(handle_, wsys::Show::kShow);
}

void Item::Hide() {
    shown_ = false;
    if (handle_)
        wsys::ShowWindow(handle_, wsys::Show::kHide);
}

void Item::Invalidate() {
    if (handle_)
        wsys::Invalidate(handle_);
}

// Ignores the rectangle and repaints the whole item.
void Item::InvalidateRect(const Rect &) { Invalidate(); }

void Item::SetContextMenu(std::unique_ptr<Menu> menu) { contextMenu_ = std::move(menu); }

void Item::SetFocus() {
    if (handle_)
        wsys::SetFocus(handle_);
}

bool Item::TakesFocus() const {
    // Looks at the item's own state only. A hidden host is dealt with by AppendTabStops, which
    // does not go into items that are not shown.
    return handle_ && shown_ && enabled_ && (LayerStyle() & wsys::kStyleTabStop) != 0;
}

void Item::Draw(Graphics &) {}
void Item::ButtonDown(const PointerEvent &) {}
void Item::ButtonUp(const PointerEvent &) {}
void Item::Drag(const PointerEvent &) {}
// False means the key was not used, and HandleMessage then tries it as Tab, Enter or Escape.
bool Item::KeyDown(const KeyEvent &) { return false; }
void Item::ControlCommand(int) {}
wsys::Word Item::Notified(const wsys::NotifyData &) { return 0; }

void Item::ObserveDialogItem() {
    if (observer)
        observer(*this);
}

wsys::Word Item::CallPrevious(wsys::MessageType type, wsys::Word w, wsys::Word l) {
    if (previous_)
        return wsys::CallProcedure(previous_, handle_, type, w, l);
    return wsys::DefaultProcedure(handle_, type, w, l);
}

// The client area rather than the bounds, because layer pointer positions and painting refer to
// it; the bounds serve only while there is no window.
int Item::AreaHeight() const { return handle_ ? wsys::GetClientRect(handle_).Height() : bounds_.height; }

PointerEvent Item::MakePointer(wsys::Word l, int button) const {
    PointerEvent e;
    // Both halves are signed: while the pointer is held, a position left of or above the item is
    // negative. The callers fill in modifiers and double click.
    e.at = FromLayer(wsys::Point{wsys::LowHalf(l), wsys::HighHalf(l)}, AreaHeight());
    e.button = button;
    e.binding = kit::Name(button == 1 ? "Select" : button == 3 ? "Menu" : "Drag");
    return e;
}

namespace {
// The visible, enabled window that a screen point falls in, down from the top-level window of `of`.
wsys::Handle WindowAt(wsys::Handle of, wsys::Point screen) {
    wsys::Handle top = of;
    // Climbs through child windows only, so the search begins at the nearest window that is not a
    // child.
    while (wsys::GetParent(top) && wsys::GetKind(top) == wsys::Kind::kChild)
        top = wsys::GetParent(top);
    if (!wsys::ClientAreaHolds(top, screen))
        return 0;
    wsys::Handle hit = top;
    // Goes down one level at a time, converting the screen point for each window. A disabled child
    // ends the descent and its parent takes the point.
    while (wsys::Handle child = wsys::ChildFromPoint(hit, wsys::ScreenToClient(hit, screen))) {
        if (!wsys::IsEnabled(child))
            break;
        hit = child;
    }
    return hit;
}
} // namespace

void Item::LetPointerGo() {
    // Releases the capture only if this window still has it, since another may have taken it
    // meanwhile; the flag is cleared in either case.
    if (holdsPointer_ && handle_ && wsys::GetCapture() == handle_)
        wsys::ReleaseCapture();
    holdsPointer_ = false;
}

wsys::Word Item::HandleMessage(wsys::MessageType type, wsys::Word w, wsys::Word l) {
    switch (type) {
    case wsys::kMsgPaint: {
        // The window's own painting comes first and Draw goes on top. Only plain windows are drawn
        // by the item; other classes paint themselves. A zero w carries no canvas.
        wsys::Word result = CallPrevious(type, w, l);
        if (w && LayerClass() == wsys::WindowClass::kPlain) {
            Graphics g(*reinterpret_cast<wsys::Canvas *>(w), AreaHeight());
            Draw(g);
        }
        return result;
    }
    case wsys::kMsgLeftDown:
    case wsys::kMsgLeftDouble:
    case wsys::kMsgRightDown:
    case wsys::kMsgRightDouble: {
        // A press while the item still holds the pointer: the release of the last press never came
        // (a modal window took it). A press outside the item is not the item's: it goes where it is.
        if (holdsPointer_) {
            LetPointerGo();
            wsys::Point at{wsys::LowHalf(l), wsys::HighHalf(l)};
            wsys::Rect area = wsys::GetClientRect(handle_);
            if (at.x < 0 || at.y < 0 || at.x >= area.Width() || at.y >= area.Height()) {
                wsys::Point screen = wsys::ClientToScreen(handle_, at);
                // The position is relative to this window, so it goes through screen coordinates
                // into those of the window beneath. If there is none, or it is this one, the press
                // is dropped.
                if (wsys::Handle under = WindowAt(handle_, screen); under && under != handle_) {
                    wsys::Point local = wsys::ScreenToClient(under, screen);
                    return wsys::SendMessage(under, type, w, wsys::MakeWord(local.x, local.y));
                }
                return 0;
            }
        }
        int button = type == wsys::kMsgLeftDown || type == wsys::kMsgLeftDouble ? 1 : 3;
        PointerEvent e = MakePointer(l, button);
        e.modifiers = static_cast<int>(w);
        // The window hears of the press before the item does, with the position turned into its
        // own coordinates.
        if (Window *window = DetermineWindow(); window && handle_)
            window->PointerPressed(window->FromItemWindow(handle_, AreaHeight(), e.at));
        e.doubleClick = type == wsys::kMsgLeftDouble || type == wsys::kMsgRightDouble;
        // Until this is reset, each pointer move is reported to the item as a drag with this
        // button.
        pressed_ = button;
        // The item follows the pointer from its press to the release, wherever the pointer goes (as
        // the X server's grab does for a window): a drag that leaves the item still moves it and its
        // release still reaches it.
        if (handle_ && !wsys::GetCapture()) {
            wsys::SetCapture(handle_);
            holdsPointer_ = true;
        }
        ButtonDown(e);
        wsys::Word result = CallPrevious(type, w, l);
        // A modal window run from the press took the pointer: the release went to it.
        if (holdsPointer_ && wsys::GetCapture() != handle_) {
            holdsPointer_ = false;
            pressed_ = 0;
        }
        return result;
    }
    case wsys::kMsgLeftUp:
    case wsys::kMsgRightUp: {
        PointerEvent e = MakePointer(l, type == wsys::kMsgLeftUp ? 1 : 3);
        e.modifiers = static_cast<int>(w);
        // Press and capture are given up before any handler runs, so a modal window opened from
        // ButtonUp finds the pointer free.
        pressed_ = 0;
        LetPointerGo();
        // A drag started here ends with the release of its button, wherever the pointer is.
        if (DragObject *drag = DragObject::Current(); drag && drag->Source() == this && e.button == 1) {
            drag->Released(e);
            return 0;
        }
        ButtonUp(e);
        return CallPrevious(type, w, l);
    }
    case wsys::kMsgMouseMove:
        if (Window *window = DetermineWindow(); window && handle_)
            window->PointerMoved(window->FromItemWindow(handle_, AreaHeight(), MakePointer(l, 1).at));
        // A running drag from this item takes the moves for itself: neither Item::Drag nor the
        // previous procedure sees them.
        if (DragObject *drag = DragObject::Current(); drag && drag->Source() == this) {
            PointerEvent e = MakePointer(l, 1);
            e.modifiers = static_cast<int>(w);
            drag->Moved(e);
            return 0;
        }
        if (pressed_) {
            PointerEvent e = MakePointer(l, pressed_);
            e.modifiers = static_cast<int>(w);
            Drag(e);
        }
        return CallPrevious(type, w, l);
    case wsys::kMsgContextMenu: {
        // The menu shows once what the press set going has run (a selection's observers post the menu
        // of the row under the pointer), so that it offers what that row offers.
        wsys::Point screen{wsys::LowHalf(l), wsys::HighHalf(l)};
        // Captures the handle, not the item, because the item may be gone when the posted call
        // runs. Window and menu are looked up again then, as observers may have changed them,
        // while the position stays that of the request.
        auto popup = [self = handle_, screen] {
            Item *item = FromHandle(self);
            Window *window = item ? item->DetermineWindow() : nullptr;
            if (!window || !item->contextMenu_)
                return;
            wsys::Point client = wsys::ScreenToClient(window->Handle(), screen);
            item->contextMenu_->Popup(*window, FromLayer(client, window->ClientHeight()));
        };
        if (!contextMenu_ || !DetermineWindow())
            return CallPrevious(type, w, l);
        if (EventLoop *loop = EventLoop::Main())
            loop->Post(popup);
        else
            popup();
        return 0;
    }
    case wsys::kMsgSetFocus:
        if (Dialog *dialog = DetermineDialog())
            dialog->KeysTakenBy(handle_);
        return CallPrevious(type, w, l);
    case wsys::kMsgKeyDown: {
        // The character message that follows a key press must be dropped when the press was used.
        // The flag is reset on each press, so an unused key still types its character.
        swallowChars_ = false;
        KeyEvent k{static_cast<int>(w), static_cast<int>(l)};
        if (KeyDown(k)) {
            swallowChars_ = true;
            return 0;
        }
        // Tab and Shift+Tab move to the next and the previous item of the dialog.
        if (k.key == wsys::kKeyTab && !(k.modifiers & (wsys::kModControl | wsys::kModAlt))) {
            if (Dialog *d = DetermineDialog()) {
                swallowChars_ = true;
                d->FocusNext(this, (k.modifiers & wsys::kModShift) != 0);
                return 0;
            }
        }
        if ((k.key == wsys::kKeyEnter && !TakesEnter()) || k.key == wsys::kKeyEscape) {
            if (Dialog *d = DetermineDialog()) {
                // Set before the dialog acts; after EnterPressed or Cancel nothing of the item is
                // touched. Enter stays with an item that wants it, while Escape cancels the dialog
                // whatever the item.
                swallowChars_ = true;
                if (k.key == wsys::kKeyEnter)
                    d->EnterPressed();
                else
                    d->Cancel();
                return 0;
            }
        }
        return CallPrevious(type, w, l);
    }
    case wsys::kMsgChar:
        if (swallowChars_)
            return 0;
        return CallPrevious(type, w, l);
    case wsys::kMsgCommand:
        // A control inside this item (a container's) reports to it: hand it to that control's item.
        if (Item *child = FromHandle(static_cast<wsys::Handle>(l))) {
            child->ControlCommand(wsys::HighUnsigned(w));
            return 0;
        }
        return CallPrevious(type, w, l);
    case wsys::kMsgNotify:
        if (auto *data = reinterpret_cast<wsys::NotifyData *>(l))
            if (Item *child = FromHandle(data->from); child && child != this)
                return child->Notified(*data);
        return CallPrevious(type, w, l);
    case wsys::kMsgDestroy: {
        // handle_ is cleared first, so that FromHandle no longer finds the item and ~Item does not
        // destroy the window again. The message still has to be passed on with the old handle,
        // which CallPrevious could not supply any more.
        wsys::Handle self = handle_;
        handle_ = 0;
        return previous_ ? wsys::CallProcedure(previous_, self, type, w, l)
                         : wsys::DefaultProcedure(self, type, w, l);
    }
    default:
        return CallPrevious(type, w, l);
    }
}

std::string Item::Describe() const {
    // An image grid tagged "pixels" and titled "Pixels" gives: imagegrid 'pixels' "Pixels".
    std::string s = std::string(ClassName()) + " '" + Tag().Text() + "'";
    if (!Title().empty())
        s += " \"" + Title() + "\"";
    return s;
}

} // namespace kitui

// The window layer's core: windows, the message queue, input and painting.
#include "platform/window/layer.h"
#include "platform/window/inputgate.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <limits>
#include <utility>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/timerfd.h>
#include <unistd.h>

namespace wsys {

namespace {
std::unique_ptr<WindowSystem> current;
constexpr std::uint64_t kDoubleClickMs = 500;
constexpr int kDoubleClickDistance = 4;
} // namespace

WindowSystem &Sys() { return *current; }

// ---- The backend's default timer clock: the monotonic clock and a timerfd

Backend::~Backend() {
    if (timerFd_ >= 0)
        ::close(timerFd_);
}

std::uint64_t Backend::TimerNow() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1000 + static_cast<std::uint64_t>(ts.tv_nsec) / 1000000;
}

int Backend::TimerDescriptor() {
    if (timerFd_ < 0)
        timerFd_ = ::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
    return timerFd_;
}

void Backend::ArmTimer(std::uint64_t due) {
    int fd = TimerDescriptor();
    if (fd < 0)
        return;
    itimerspec when{};
    if (due) {
        when.it_value.tv_sec = static_cast<time_t>(due / 1000);
        when.it_value.tv_nsec = static_cast<long>(due % 1000) * 1000000;
    }
    ::timerfd_settime(fd, TFD_TIMER_ABSTIME, &when, nullptr);
}

bool StartWindowSystem(std::unique_ptr<Backend> backend, std::string &error) {
    auto system = std::make_unique<WindowSystem>(std::move(backend));
    if (!system->backend->Start(error))
        return false;
    system->epollFd = ::epoll_create1(EPOLL_CLOEXEC);
    for (int fd : {system->wake.Handle().fd, system->backend->Descriptor(), system->backend->TimerDescriptor()}) {
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.fd = fd;
        if (fd >= 0)
            ::epoll_ctl(system->epollFd, EPOLL_CTL_ADD, fd, &ev);
    }
    current = std::move(system);
    return true;
}

void StopWindowSystem() {
    if (!current)
        return;
    for (auto it = current->topLevels.rbegin(); it != current->topLevels.rend(); ++it)
        if (auto *w = current->Find(*it); w && w->surface)
            current->backend->DestroySurface(w->surface);
    for (auto &[font, data] : current->fonts)
        current->backend->FreeFont(font);
    if (current->epollFd >= 0)
        ::close(current->epollFd);
    current.reset();
}

bool WindowSystemRunning() { return current != nullptr; }
Backend &CurrentBackend() { return *current->backend; }

Rect Rect::Intersect(const Rect &o) const {
    Rect r{std::max(left, o.left), std::max(top, o.top), std::min(right, o.right),
           std::min(bottom, o.bottom)};
    if (r.Empty())
        return {};
    return r;
}

Rect Rect::Union(const Rect &o) const {
    if (Empty())
        return o;
    if (o.Empty())
        return *this;
    return {std::min(left, o.left), std::min(top, o.top), std::max(right, o.right),
            std::max(bottom, o.bottom)};
}

// ---- Colours, brushes, fonts, cursors

Colour GetSystemColour(SystemColour which) {
    switch (which) {
    case SystemColour::kButtonFace:
        return kFaceColour;
    case SystemColour::kButtonText:
        return Rgb(0, 0, 0);
    case SystemColour::kWindow:
        return Rgb(255, 255, 255);
    }
    return 0;
}

Brush GetSystemBrush(SystemColour which) { return 1 + static_cast<Brush>(which); }

Brush CreateBrush(Colour colour) {
    Brush b = Sys().nextBrush++;
    Sys().brushes[b] = colour;
    return b;
}

void DeleteBrush(Brush brush) { Sys().brushes.erase(brush); }

Colour BrushColour(Brush brush) {
    if (brush >= 1 && brush <= 3)
        return GetSystemColour(static_cast<SystemColour>(brush - 1));
    auto it = Sys().brushes.find(brush);
    return it == Sys().brushes.end() ? kFaceColour : it->second;
}

Font CreateFont(std::string_view face, int height, bool bold) {
    std::string actual;
    FontMetrics metrics;
    Font f = Sys().backend->MakeFont(face, height, bold, actual, metrics);
    if (f)
        Sys().fonts[f] = {std::move(actual), metrics, bold};
    return f;
}

bool FontIsBold(Font font) {
    auto it = Sys().fonts.find(font);
    return it != Sys().fonts.end() && it->second.bold;
}

void DeleteFont(Font font) {
    auto &s = Sys();
    if (!font || font == s.stockFixed || font == s.stockLabel || !s.fonts.count(font))
        return;
    s.backend->FreeFont(font);
    s.fonts.erase(font);
}

std::string FontFace(Font font) {
    auto it = Sys().fonts.find(font);
    return it == Sys().fonts.end() ? std::string() : it->second.face;
}

FontMetrics GetFontMetrics(Font font) {
    auto it = Sys().fonts.find(font ? font : StockLabelFont());
    return it == Sys().fonts.end() ? FontMetrics{} : it->second.metrics;
}

int TextWidth(Font font, std::string_view text) {
    return Sys().backend->MeasureText(font ? font : StockLabelFont(), text);
}

Font StockFixedFont() {
    auto &s = Sys();
    if (!s.stockFixed)
        s.stockFixed = CreateFont("monospace", -11);
    return s.stockFixed;
}

Font StockLabelFont() {
    auto &s = Sys();
    if (!s.stockLabel)
        s.stockLabel = CreateFont("sans-serif", -11);
    return s.stockLabel;
}

Cursor SetCursor(Cursor cursor) {
    Cursor previous = Sys().cursor;
    Sys().cursor = cursor;
    Sys().backend->SetCursor(cursor);
    Sys().backend->Flush();
    return previous;
}

Point ScreenSize() { return Sys().backend->ScreenSize(); }

Rect HoldToScreen(const Rect &window, Point least, const Rect &frame) {
    // The room the window itself has: the screen less its frame's borders and title bar.
    const Point screen = ScreenSize();
    const Point room{screen.x - frame.left - frame.right, screen.y - frame.top - frame.bottom};
    const int width = std::clamp(window.Width(), std::min(least.x, room.x), std::max(room.x, 1));
    const int height = std::clamp(window.Height(), std::min(least.y, room.y), std::max(room.y, 1));
    return RectXYWH(std::clamp(window.left, 0, std::max(0, room.x - width)),
                    std::clamp(window.top, 0, std::max(0, room.y - height)), width, height);
}

Rect FrameMargins(Handle window) {
    auto &s = Sys();
    WindowData *w = s.Find(window);
    return w && w->surface && w->kind == Kind::kTopLevel ? s.backend->FrameMargins(w->surface) : Rect{};
}
void SetClipboardText(std::string_view text) { Sys().backend->SetClipboard(text); }
std::string GetClipboardText() { return Sys().backend->GetClipboard(); }
void SetPrimaryText(std::string_view text) { Sys().backend->SetPrimary(text); }
std::string GetPrimaryText() { return Sys().backend->GetPrimary(); }
void Flush() { Sys().backend->Flush(); }

void Beep() {
    Sys().backend->Beep();
    Sys().backend->Flush();
}

MessageType RegisterMessage(std::string_view name) {
    auto &s = Sys();
    if (auto it = s.registered.find(name); it != s.registered.end())
        return it->second;
    auto number = static_cast<MessageType>(0xC000 + s.registered.size());
    s.registered.emplace(std::string(name), number);
    return number;
}

void DrawOnWindow(Handle window, const std::function<void(Canvas &)> &draw) {
    auto &s = Sys();
    WindowData *top = s.Find(s.TopOf(window));
    if (!top || !IsVisible(window) || top->iconic)
        return;
    std::unique_ptr<Canvas> canvas = s.backend->BeginOverlay(top->surface);
    if (!canvas)
        return;
    // Clipped to the window and to each of its ancestors.
    std::vector<Handle> chain;
    for (Handle h = window; h; h = GetParent(h))
        chain.push_back(h);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        canvas->SetOrigin(s.SurfaceOffset(*it));
        canvas->PushClip(GetClientRect(*it));
    }
    WindowData *w = s.Find(window);
    canvas->SetFont(w->font ? w->font : StockLabelFont());
    draw(*canvas);
    canvas->ResetPen();
    s.backend->EndOverlay(top->surface, *canvas);
    s.backend->Flush();
}

// ---- Timers

bool SetTimer(Handle window, int id, int milliseconds, bool repeat) {
    auto &s = Sys();
    if (milliseconds < 1 || !s.Find(window))
        return false;
    KillTimer(window, id);
    Timer t;
    t.window = window;
    t.id = id;
    t.period = milliseconds;
    t.repeat = repeat;
    t.due = s.backend->TimerNow() + static_cast<std::uint64_t>(milliseconds);
    t.order = s.timerOrder++;
    s.timers[{window, id}] = t;
    s.NoteDue(t.due);
    // The backend is armed again only when the new timer falls due before what it waits for.
    if (s.armedDue == 0 || t.due < s.armedDue) {
        s.armedDue = t.due;
        s.backend->ArmTimer(t.due);
    }
    return true;
}

void KillTimer(Handle window, int id) {
    auto &s = Sys();
    // The armed time may have been the ended timer's: armed again before the loop sleeps (an early
    // wake in between finds nothing due and arms it too).
    if (s.timers.erase({window, id}) != 0)
        s.timersDirty = true;
    s.Purge(kMsgTimer, window, id);
}

bool HasTimer(Handle window, int id) {
    return Sys().timers.count({window, id}) != 0;
}

void WindowSystem::Purge(MessageType type, Handle window, Word w) {
    std::erase_if(queue, [&](const WindowMessage &m) {
        return m.type == type && m.window == window && (w == -1 || m.w == w);
    });
    UpdateWake();
}

void WindowSystem::ServeTimers() {
    if (timers.empty() && !timersDirty && armedDue == 0)
        return;
    std::uint64_t now = backend->TimerNow();
    std::vector<Timer *> due;
    if (nextDue != 0 && nextDue <= now)
        for (auto &[key, t] : timers)
            if (!t.queued && t.due <= now)
                due.push_back(&t);
    if (due.empty()) {
        if (timersDirty || (armedDue && armedDue <= now))
            ArmTimers(); // fired for a timer that has gone: quiet the descriptor
        return;
    }
    std::sort(due.begin(), due.end(),
              [](const Timer *a, const Timer *b) { return a->due != b->due ? a->due < b->due : a->order < b->order; });
    for (Timer *t : due) {
        queue.push_back({t->window, kMsgTimer, t->id, 0});
        t->queued = true;
        // A periodic timer is next due one period after its last due time; times missed by a late
        // loop are skipped, so one expiry waits, never a backlog.
        if (t->repeat)
            do
                t->due += static_cast<std::uint64_t>(t->period);
            while (t->due <= now);
    }
    std::erase_if(timers, [](const auto &entry) { return entry.second.queued && !entry.second.repeat; });
    UpdateWake();
    ArmTimers();
}

void WindowSystem::ArmTimers() {
    // A timer whose expiry waits is armed only for a next period still ahead: one that waits cannot
    // make the loop spin, and once its expiry is taken the backend already waits for it.
    timersDirty = false;
    std::uint64_t now = backend->TimerNow();
    std::uint64_t next = 0, wake = 0;
    for (const auto &[key, t] : timers) {
        if (t.queued && t.due <= now)
            continue;
        if (!t.queued && (next == 0 || t.due < next))
            next = t.due;
        if (wake == 0 || t.due < wake)
            wake = t.due;
    }
    nextDue = next;
    if (wake == armedDue && (wake == 0 || wake > now))
        return;
    armedDue = wake;
    backend->ArmTimer(wake);
}

// ---- Loop sources

bool AddLoopSource(int descriptor, std::function<void()> handler) {
    auto &s = Sys();
    if (descriptor < 0 || !handler)
        return false;
    for (const LoopSource &l : s.sources)
        if (l.descriptor == descriptor)
            return false;
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = descriptor;
    if (::epoll_ctl(s.epollFd, EPOLL_CTL_ADD, descriptor, &ev) != 0)
        return false;
    s.sources.push_back({descriptor, std::move(handler), false});
    return true;
}

void RemoveLoopSource(int descriptor) {
    auto &s = Sys();
    auto before = s.sources.size();
    std::erase_if(s.sources, [&](const LoopSource &l) { return l.descriptor == descriptor; });
    if (s.sources.size() != before)
        ::epoll_ctl(s.epollFd, EPOLL_CTL_DEL, descriptor, nullptr);
    s.Purge(kMsgLoopSourceReady, 0, descriptor);
}

void WindowSystem::ServeSources() {
    if (sources.empty())
        return;
    std::vector<pollfd> fds;
    for (const LoopSource &l : sources)
        if (!l.queued)
            fds.push_back({l.descriptor, POLLIN, 0});
    if (fds.empty() || ::poll(fds.data(), fds.size(), 0) <= 0)
        return;
    for (const pollfd &p : fds)
        if (p.revents & (POLLIN | POLLHUP | POLLERR))
            for (LoopSource &l : sources)
                if (l.descriptor == p.fd) {
                    l.queued = true;
                    queue.push_back({0, kMsgLoopSourceReady, p.fd, 0});
                }
    UpdateWake();
}

// ---- Windows

namespace {

// Where a top-level window left to the system goes when no window manager places it: the first
// place, from the screen's top left corner, right of or below a shown window, where it covers none
// of the program's shown windows and lies on the screen; when there is no such place, 24 pixels
// below and right of the last shown window (cascaded), back at the corner when that leaves the
// screen.
Point FreePlaceFor(Point size) {
    auto &s = Sys();
    std::vector<Rect> shown;
    for (Handle top : s.topLevels)
        if (WindowData *t = s.Find(top); t && t->visible && !t->iconic && t->kind == Kind::kTopLevel)
            shown.push_back(t->rect);
    if (shown.empty())
        return {0, 0};
    const Point screen = ScreenSize();
    std::vector<Point> candidates{{0, 0}};
    for (const Rect &r : shown) {
        candidates.push_back({r.right, r.top});
        candidates.push_back({r.left, r.bottom});
        candidates.push_back({0, r.bottom});
        candidates.push_back({r.right, 0});
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](Point a, Point b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
    for (Point at : candidates) {
        const Rect place = RectXYWH(at.x, at.y, size.x, size.y);
        if (place.right > screen.x || place.bottom > screen.y)
            continue;
        if (std::none_of(shown.begin(), shown.end(), [&](const Rect &r) {
                return place.left < r.right && r.left < place.right && place.top < r.bottom && r.top < place.bottom;
            }))
            return at;
    }
    constexpr int kCascade = 24;
    Point at{shown.back().left + kCascade, shown.back().top + kCascade};
    if (at.x + size.x > screen.x || at.y + size.y > screen.y)
        at = {0, 0};
    return at;
}

} // namespace

Handle CreateWindow(const WindowSpec &spec) {
    auto &s = Sys();
    if (spec.kind == Kind::kChild && !s.Find(spec.parent))
        return 0;
    Handle h = s.NewHandle();
    WindowData w;
    w.handle = h;
    w.kind = spec.kind;
    w.windowClass = spec.windowClass;
    w.text = spec.text;
    w.style = spec.style;
    w.rect = spec.rect;
    w.parent = spec.kind == Kind::kChild ? spec.parent : 0;
    w.owner = spec.owner;
    w.id = spec.id;
    w.procedure = DefaultProcedure;
    if (spec.windowClass == WindowClass::kListBox)
        w.list = std::make_shared<ListState>();
    if (spec.windowClass == WindowClass::kEdit)
        w.edit = std::make_shared<EditState>();
    if (spec.windowClass == WindowClass::kTextPane)
        w.textPane = std::make_shared<TextState>();
    if (spec.windowClass == WindowClass::kComboBox)
        MakeComboParts(w);
    if (spec.windowClass == WindowClass::kTabControl)
        w.tabs = MakeTabState();
    if (spec.windowClass == WindowClass::kTreeView)
        w.tree = MakeTreeState();
    if (spec.windowClass == WindowClass::kReportList)
        w.report = MakeReportState();
    if (spec.windowClass == WindowClass::kSplitter)
        w.splitter = MakeSplitterState();
    if (spec.windowClass == WindowClass::kToolBar)
        w.toolBar = MakeToolBarState();
    if (spec.windowClass == WindowClass::kPlain && (spec.style & (kStyleVScroll | kStyleHScroll)))
        w.scroll = std::make_shared<WindowScroll>();
    if (spec.windowClass == WindowClass::kToolTip)
        w.tip = MakeTipState();
    if (spec.windowClass == WindowClass::kStatusBar) {
        w.parts = {-1};
        w.partTexts = {""};
    }
    if (spec.kind != Kind::kChild) {
        SurfaceSpec ss;
        ss.popup = spec.kind == Kind::kPopup;
        ss.rect = spec.rect;
        ss.placeBySystem = spec.placeBySystem;
        if (spec.placeBySystem && spec.kind == Kind::kTopLevel && !s.backend->SystemPlacesWindows()) {
            const Point at = FreePlaceFor({spec.rect.Width(), spec.rect.Height()});
            ss.rect = RectXYWH(at.x, at.y, spec.rect.Width(), spec.rect.Height());
            ss.placeBySystem = false;
            // Made hidden, its free place is the one it finds when it is shown.
            w.placeWhenShown = !(spec.style & kStyleVisible);
        }
        ss.title = spec.text;
        if (auto *o = s.Find(spec.owner ? s.TopOf(spec.owner) : 0))
            ss.owner = o->surface;
        ss.topmost = spec.style & kStyleTopmost;
        w.surface = s.backend->CreateSurface(ss);
        if (!w.surface)
            return 0; // the window system made no window
        w.rect = s.backend->Geometry(w.surface);
        s.topLevels.push_back(h);
    }
    s.windows[h] = std::move(w);
    if (spec.kind == Kind::kChild)
        s.Find(spec.parent)->children.push_back(h);
    if (spec.windowClass == WindowClass::kComboBox && !(spec.style & kStyleDropDownList)) {
        // The edit field of a combo box: its child at (3, 3), left of the arrow.
        WindowSpec edit;
        edit.windowClass = WindowClass::kEdit;
        edit.parent = h;
        edit.style = kStyleVisible | kStyleTabStop | (spec.style & kStyleReadOnly);
        edit.rect = RectXYWH(3, 3, spec.rect.Width() - 23, s.Find(h)->rect.Height() - 6);
        edit.text = spec.text;
        Handle e = CreateWindow(edit);
        s.Find(h)->combo->edit = e;
        s.Find(h)->style &= ~kStyleTabStop;
    }
    if (spec.windowClass == WindowClass::kToolBar)
        FitDocked(spec.parent);
    if (spec.style & kStyleVisible)
        ShowWindow(h, Show::kShow);
    return h;
}

void DestroyWindow(Handle window) {
    auto &s = Sys();
    WindowData *w = s.Find(window);
    if (!w)
        return;
    // Owned top-level and popup windows go first, then the children, then the window itself.
    for (Handle t : std::vector<Handle>(s.topLevels))
        if (auto *o = s.Find(t); o && o->owner == window)
            DestroyWindow(t);
    for (Handle c : std::vector<Handle>(s.Find(window)->children))
        DestroyWindow(c);
    SendMessage(window, kMsgDestroy);
    w = s.Find(window);
    if (!w)
        return;
    if (w->parent && w->visible)
        s.DamageLeft(window); // what it covered shows again
    if (w->parent)
        if (auto *p = s.Find(w->parent))
            std::erase(p->children, window);
    bool handOn = false;
    if (w->surface) {
        s.backend->DestroySurface(w->surface);
        std::erase(s.topLevels, window);
        s.damaged.erase(window);
        // A window that goes away while it has the keys (or while none has them, as after a modal
        // dialog was hidden) hands them on.
        handOn =
            w->kind == Kind::kTopLevel && (s.active == window || (s.focus && s.TopOf(s.focus) == window) ||
                                           (s.active == 0 && (w->owner || w->opener)));
    }
    if (s.focus == window)
        s.focus = 0;
    if (s.active == window)
        s.active = 0;
    if (s.capture == window)
        s.capture = 0;
    if (s.hover == window)
        s.hover = 0;
    if (s.lastPress.window == window)
        s.lastPress.valid = false;
    ToolTipsForget(window);
    if (s.lastMoveWindow == window)
        s.lastMoveWindow = 0;
    // Its timers end and their waiting expiries are dropped.
    s.timers.erase(s.timers.lower_bound({window, std::numeric_limits<int>::min()}),
                   s.timers.lower_bound({window + 1, std::numeric_limits<int>::min()}));
    s.Purge(kMsgTimer, window, -1);
    s.ArmTimers();
    if (handOn)
        s.HandOnActivation(window);
    s.windows.erase(window);
}

void WindowSystem::HandOnActivation(Handle leaving) {
    WindowData *w = Find(leaving);
    if (!w)
        return;
    if (active == leaving)
        active = 0;
    if (focus && TopOf(focus) == leaving)
        focus = 0;
    auto takes = [&](Handle h) {
        WindowData *t = Find(h);
        return h != leaving && t && t->kind == Kind::kTopLevel && t->visible && t->enabled && !t->iconic;
    };
    Handle next = 0;
    if (takes(w->opener))
        next = w->opener;
    else if (takes(w->owner))
        next = w->owner;
    else
        // So that the keys never stay with a window nobody sees.
        for (auto it = topLevels.rbegin(); it != topLevels.rend() && !next; ++it)
            if (takes(*it))
                next = *it;
    if (Find(next)) {
        GiveXFocus(next);
        ActivateTop(next, kActive);
        return;
    }
    // None can take the keys now: the window it was opened from (or is owned by) is shown but busy,
    // disabled while a long piece of work runs (a box asked a question inside it). The server's keys
    // go to that window all the same, so that what the user types meanwhile is read there once it is
    // enabled again, and not typed into a window that is gone; the closed window leaves the screen now.
    auto waits = [&](Handle h) {
        WindowData *t = Find(h);
        return h != leaving && t && t->kind == Kind::kTopLevel && t->visible && !t->iconic && t->surface;
    };
    for (Handle h : {w->opener, w->owner})
        if (waits(h)) {
            GiveXFocus(h);
            break;
        }
    backend->Flush();
}

void WindowSystem::KeysToNextWindow(Handle from, int direction) {
    // The program's windows that can take the keys, in the order they were made (handles grow; the
    // list of top-level windows follows their stacking, which the raise below changes); a modal box
    // leaves only itself (the others are disabled).
    std::vector<Handle> open;
    for (Handle h : topLevels)
        if (const WindowData *t = Find(h);
            t && t->kind == Kind::kTopLevel && t->visible && t->enabled && !t->iconic && t->surface)
            open.push_back(h);
    std::sort(open.begin(), open.end());
    auto at = std::find(open.begin(), open.end(), from);
    if (open.size() < 2 || at == open.end())
        return;
    const auto n = static_cast<std::ptrdiff_t>(open.size());
    Handle next = open[static_cast<std::size_t>(((at - open.begin()) + direction + n) % n)];
    RaiseWindow(next);
    if (Find(next)) {
        GiveXFocus(next);
        ActivateTop(next, kActive);
    }
}

void WindowSystem::GiveXFocus(Handle top) {
    WindowData *w = Find(top);
    if (!w || !w->surface)
        return;
    backend->Focus(w->surface);
    // Asked for the surface that holds it already, the focus moves nowhere and no focus-in comes.
    xFocusAsked = backend->ReportsFocusArrival() && w->surface != xFocusSurface ? top : 0;
}

Handle WindowSystem::XFocusOnItsWay() {
    const WindowData *w = Find(xFocusAsked);
    if (!w || !w->visible || !w->enabled || w->iconic || !w->surface) {
        xFocusAsked = 0;
        return 0;
    }
    return xFocusAsked;
}

Handle WindowSystem::RememberedFocus(Handle top) {
    WindowData *t = Find(top);
    if (!t)
        return 0;
    Handle f = t->lastFocus;
    if (f && f != top && Find(f) && TopOf(f) == top && IsVisible(f) && IsEnabled(f))
        return f;
    return top;
}

void WindowSystem::ActivateTop(Handle top, int how) {
    if (active != top) {
        Handle old = active;
        active = top;
        if (old && Find(old))
            SendMessage(old, kMsgActivate, kInactive, top);
        SendMessage(top, kMsgActivate, how, old);
    }
    if (Find(top) && (!focus || TopOf(focus) != top))
        SetFocus(RememberedFocus(top));
}

bool IsWindow(Handle window) { return Sys().Find(window) != nullptr; }

Procedure SetProcedure(Handle window, Procedure procedure) {
    auto *w = Sys().Find(window);
    if (!w)
        return nullptr;
    Procedure previous = w->procedure;
    w->procedure = procedure;
    return previous;
}

Procedure GetProcedure(Handle window) {
    auto *w = Sys().Find(window);
    return w ? w->procedure : nullptr;
}

Word CallProcedure(Procedure procedure, Handle window, MessageType type, Word w, Word l) {
    return procedure ? procedure(window, type, w, l) : DefaultProcedure(window, type, w, l);
}

Word DefaultProcedure(Handle window, MessageType type, Word wp, Word lp) {
    auto &s = Sys();
    WindowData *w = s.Find(window);
    if (!w)
        return 0;
    switch (type) {
    case kMsgSysCommand:
        // The window manager's close box and Alt+F4: a procedure that leaves them to the layer gets
        // the close message, which by default destroys the window.
        if (wp == kSysClose && w->kind == Kind::kTopLevel) {
            SendMessage(window, kMsgClose);
            return 0;
        }
        return ControlProcedure(*w, type, wp, lp);
    case kMsgClose:
        DestroyWindow(window);
        return 0;
    case kMsgDestroy:
        if (w->kind == Kind::kTopLevel && (w->style & kStyleQuitOnDestroy))
            PostQuit(0);
        return 0;
    case kMsgHitTest:
        return kHitClient;
    case kMsgWheel:
        if (WindowBarsWheel(*w, wp))
            return 0;
        return ControlProcedure(*w, type, wp, lp);
    case kMsgPaint:
        PaintControl(*w, *reinterpret_cast<Canvas *>(wp));
        return 0;
    case kMsgContextMenu:
        // Unclaimed, the request goes on to the parent.
        if (w->parent)
            return SendMessage(w->parent, kMsgContextMenu, wp, lp);
        return 0;
    default:
        return ControlProcedure(*w, type, wp, lp);
    }
}

Word SendMessage(Handle window, MessageType type, Word w, Word l) {
    auto *data = Sys().Find(window);
    if (!data)
        return 0;
    return CallProcedure(data->procedure, window, type, w, l);
}

void PostMessage(Handle window, MessageType type, Word w, Word l) {
    Sys().queue.push_back({window, type, w, l});
    Sys().UpdateWake();
}

void PostQuit(int code) { PostMessage(0, kMsgQuit, code, 0); }

void ReturnMessages(const std::vector<WindowMessage> &messages) {
    auto &queue = Sys().queue;
    queue.insert(queue.begin(), messages.begin(), messages.end());
    Sys().UpdateWake();
}

void SetUserData(Handle window, Word data) {
    if (auto *w = Sys().Find(window))
        w->userData = data;
}

Word GetUserData(Handle window) {
    auto *w = Sys().Find(window);
    return w ? w->userData : 0;
}

void SetText(Handle window, std::string_view text) {
    auto *w = Sys().Find(window);
    if (!w)
        return;
    if (w->combo && w->combo->edit) {
        Handle edit = w->combo->edit;
        w->text = text;
        SetText(edit, text);
        return;
    }
    w->text = text;
    if (w->edit)
        w->edit->caret = w->edit->anchor = w->edit->scrollX = 0;
    if (w->surface)
        Sys().backend->SetTitle(w->surface, text);
    Invalidate(window);
}

std::string GetText(Handle window) {
    auto *w = Sys().Find(window);
    if (w && w->combo && w->combo->edit)
        return GetText(w->combo->edit);
    return w ? w->text : std::string();
}

int GetId(Handle window) {
    auto *w = Sys().Find(window);
    return w ? w->id : 0;
}

Handle GetParent(Handle window) {
    auto *w = Sys().Find(window);
    return w ? w->parent : 0;
}

Handle GetOwner(Handle window) {
    auto *w = Sys().Find(window);
    return w ? w->owner : 0;
}

Kind GetKind(Handle window) {
    auto *w = Sys().Find(window);
    return w ? w->kind : Kind::kChild;
}

WindowClass GetClass(Handle window) {
    auto *w = Sys().Find(window);
    return w ? w->windowClass : WindowClass::kPlain;
}

std::uint32_t GetStyle(Handle window) {
    auto *w = Sys().Find(window);
    return w ? w->style : 0;
}

std::vector<Handle> GetChildren(Handle window) {
    auto *w = Sys().Find(window);
    return w ? w->children : std::vector<Handle>{};
}

Handle FindChild(Handle parent, int id) {
    for (Handle c : GetChildren(parent))
        if (GetId(c) == id)
            return c;
    return 0;
}

Handle ChildFromPoint(Handle parent, Point client) {
    auto *w = Sys().Find(parent);
    if (!w)
        return 0;
    for (auto it = w->children.rbegin(); it != w->children.rend(); ++it)
        if (auto *c = Sys().Find(*it); c->visible && c->rect.Contains(client))
            return *it;
    return 0;
}

std::vector<Handle> GetTopLevelWindows() { return Sys().topLevels; }

Handle WindowSystem::TopOf(Handle h) {
    for (WindowData *w = Find(h); w; w = Find(w->parent))
        if (w->kind != Kind::kChild)
            return w->handle;
    return 0;
}

static int MenuHeight(const WindowData &w) { return w.menu ? kMenuBarHeight : 0; }

Point WindowSystem::SurfaceOffset(Handle h) {
    WindowData *w = Find(h);
    if (!w)
        return {};
    if (w->kind != Kind::kChild)
        return {0, MenuHeight(*w)};
    Point p = SurfaceOffset(w->parent);
    return {p.x + w->rect.left, p.y + w->rect.top};
}

Rect GetWindowRect(Handle window) {
    auto &s = Sys();
    auto *w = s.Find(window);
    if (!w)
        return {};
    if (w->surface)
        w->rect = s.backend->Geometry(w->surface);
    return w->rect;
}

Rect PlaceOverOwner(Handle owner, int width, int height) {
    auto &s = Sys();
    const Point screen = ScreenSize();
    Handle over = owner ? s.TopOf(owner) : 0;
    if (!over)
        over = s.active && IsVisible(s.active) ? s.active : 0;
    const Rect centre = over ? GetWindowRect(over) : RectXYWH(0, 0, screen.x, screen.y);
    int x = centre.left + (centre.Width() - width) / 2, y = centre.top + (centre.Height() - height) / 2;
    // On the screen: the right and bottom edges in where it fits, the top-left corner always.
    x = std::max(0, std::min(x, screen.x - width));
    y = std::max(0, std::min(y, screen.y - height));
    return RectXYWH(x, y, width, height);
}

Rect GetClientRect(Handle window) {
    auto *w = Sys().Find(window);
    if (!w)
        return {};
    return WindowClientInset(*w, {0, 0, w->rect.Width(), std::max(0, w->rect.Height() - MenuHeight(*w))});
}

void WindowSystem::SendSize(WindowData &w) {
    Rect c = GetClientRect(w.handle);
    w.sizeSent = true;
    Handle h = w.handle;
    SendMessage(h, kMsgSize, 0, MakeWord(c.Width(), c.Height()));
    if (Find(h))
        FitDocked(h);
}

void MoveWindow(Handle window, int x, int y, int width, int height) {
    auto &s = Sys();
    auto *w = s.Find(window);
    if (!w)
        return;
    Rect old = GetWindowRect(window);
    if (w->parent)
        s.DamageLeft(window); // the area it leaves
    Rect r = RectXYWH(x == -1 ? old.left : x, y == -1 ? old.top : y, width == -1 ? old.Width() : width,
                      height == -1 ? old.Height() : height);
    if (!w->parent) {
        r.right = std::max(r.right, r.left + w->minimumSize.x);
        r.bottom = std::max(r.bottom, r.top + w->minimumSize.y);
    }
    if (w->combo) {
        // A combo box's height is its drop-down's; the box itself is as high as its font needs.
        if (height != -1)
            w->combo->dropHeight = height;
        r.bottom = r.top + GetFontMetrics(w->font ? w->font : StockLabelFont()).height + 8;
    }
    if (x != -1 || y != -1)
        w->placeWhenShown = false; // the program placed it
    if (w->surface) {
        // A place of 0,0 is a place: only -1 leaves a coordinate as it is.
        s.backend->Move(w->surface, r, x != -1 || y != -1);
        r = s.backend->Geometry(w->surface);
    }
    w->rect = r;
    if (w->maximized && (r.Width() != old.Width() || r.Height() != old.Height()))
        w->maximized = false; // sized by the program: no longer maximized
    if (r.Width() != old.Width() || r.Height() != old.Height())
        s.SendSize(*w);
    if (w->kind == Kind::kTopLevel && (r.left != old.left || r.top != old.top) && s.Find(window))
        SendMessage(window, kMsgMove, 0, MakeWord(r.left, r.top));
    Invalidate(window);
}

void SetMinimumSize(Handle window, int width, int height) {
    auto &s = Sys();
    auto *w = s.Find(window);
    if (!w || w->parent || !w->surface)
        return;
    w->minimumSize = {std::max(0, width), std::max(0, height)};
    s.backend->SetMinimumSize(w->surface, w->minimumSize);
    const Rect now = GetWindowRect(window);
    if (now.Width() < w->minimumSize.x || now.Height() < w->minimumSize.y)
        MoveWindow(window, -1, -1, now.Width(), now.Height());
}

void SetMinimumClientSize(Handle window, int width, int height) {
    const Rect outer = GetWindowRect(window), inner = GetClientRect(window);
    SetMinimumSize(window, width + outer.Width() - inner.Width(), height + outer.Height() - inner.Height());
}

Point GetMinimumSize(Handle window) {
    auto *w = Sys().Find(window);
    return w ? w->minimumSize : Point{};
}

Point WindowSystem::SurfaceToScreen(Handle top, Point p) {
    const Rect g = GetWindowRect(top);
    const WindowData *w = Find(top);
    const Point frame = w && w->surface ? backend->ClientOffset(w->surface) : Point{};
    return {g.left + frame.x + p.x, g.top + frame.y + p.y};
}

Point ClientToScreen(Handle window, Point p) {
    auto &s = Sys();
    Point off = s.SurfaceOffset(window);
    return s.SurfaceToScreen(s.TopOf(window), {off.x + p.x, off.y + p.y});
}

Point ScreenToClient(Handle window, Point p) {
    Point origin = ClientToScreen(window, {0, 0});
    return {p.x - origin.x, p.y - origin.y};
}

bool ClientAreaHolds(Handle window, Point screen) {
    return GetClientRect(window).Contains(ScreenToClient(window, screen));
}

static void ShowState(Handle window, int state) {
    if (GetKind(window) == Kind::kTopLevel)
        SendMessage(window, kMsgShowState, state, 0);
}

void ShowWindow(Handle window, Show how) {
    auto &s = Sys();
    auto *w = s.Find(window);
    if (!w)
        return;
    if (how == Show::kMaximize && !w->surface)
        how = Show::kShow;
    if (w->placeWhenShown && !w->visible && how != Show::kHide) {
        // Placed among the windows shown now, not those of the time it was made.
        w->placeWhenShown = false;
        const Rect r = GetWindowRect(window);
        const Point at = FreePlaceFor({r.Width(), r.Height()});
        MoveWindow(window, at.x, at.y, -1, -1);
        w = s.Find(window);
        if (!w)
            return;
    }
    bool wasVisible = w->visible, wasIconic = w->iconic, wasMaximized = w->maximized;
    if ((how == Show::kMaximize || how == Show::kIconify) && !w->maximized && !w->iconic)
        w->restoreRect = GetWindowRect(window);
    w->visible = how != Show::kHide;
    w->iconic = how == Show::kIconify;
    if (w->surface) {
        if (how == Show::kMaximize) {
            w->maximized = true;
            if (!s.backend->Maximize(w->surface, true)) {
                // No window manager: the window takes the screen.
                s.backend->Show(w->surface, Show::kShow);
                Point screen = ScreenSize();
                MoveWindow(window, 0, 0, screen.x, screen.y);
                w = s.Find(window);
                if (!w)
                    return;
                w->maximized = true;
            } else {
                s.backend->Show(w->surface, Show::kShow);
            }
        } else if (how == Show::kRestore && wasMaximized) {
            w->maximized = false;
            s.backend->Show(w->surface, Show::kRestore);
            if (!s.backend->Maximize(w->surface, false)) {
                Rect r = w->restoreRect;
                MoveWindow(window, r.left, r.top, r.Width(), r.Height());
                w = s.Find(window);
                if (!w)
                    return;
            }
        } else {
            s.backend->Show(w->surface, how);
        }
        if (w->visible && !w->sizeSent)
            s.SendSize(*w);
        if ((how == Show::kShow || how == Show::kRestore) && w->kind == Kind::kTopLevel && !wasVisible &&
            !w->maximized) {
            // Shown, its frame is known: the frame whole on the screen, the window no larger than
            // the room the frame leaves, and no smaller than its least size where that fits.
            const Rect now = GetWindowRect(window);
            const Rect held = HoldToScreen(now, w->minimumSize, FrameMargins(window));
            if (held != now)
                MoveWindow(window, held.left, held.top, held.Width(), held.Height());
            w = s.Find(window);
            if (!w)
                return;
        }
        if (how == Show::kShow || how == Show::kRestore || how == Show::kMaximize) {
            if (w->kind == Kind::kTopLevel && !wasVisible) {
                // No window manager gives focus on show (Xvfb runs none): the layer does.
                s.GiveXFocus(window);
                s.ActivateTop(window, kActive);
            }
        }
        if (how == Show::kHide && w->kind == Kind::kTopLevel && (s.active == window || (s.focus && s.TopOf(s.focus) == window))) {
            // A hidden window (a properties window closed by OK) hands the keys on.
            s.HandOnActivation(window);
        }
        w = s.Find(window);
        if (!w)
            return;
        if (w->visible && !w->shownOnce) {
            w->shownOnce = true;
            ShowState(window, kShownFirst);
        }
        if (how == Show::kIconify && !wasIconic)
            ShowState(window, kIconified);
        else if (how == Show::kMaximize && !wasMaximized)
            ShowState(window, kMaximized);
        else if (how == Show::kRestore && (wasMaximized || wasIconic))
            ShowState(window, kRestored);
        w = s.Find(window);
        if (!w)
            return;
    } else if (!w->visible && s.focus && s.TopOf(s.focus) == s.TopOf(window)) {
        // A hidden control (a pane a splitter hides, a field a form hides) hands the keys on to a
        // shown one: the next tab stop beside it (a pane of the same splitter), else the next of its
        // window; with none its top-level window keeps them.
        bool hadKeys = false;
        for (Handle f = s.focus; f && !hadKeys; f = GetParent(f))
            hadKeys = f == window;
        if (hadKeys) {
            const Handle top = s.TopOf(window);
            Handle next = w->parent && w->parent != top ? NextTabStop(w->parent, window) : 0;
            if (!next)
                next = NextTabStop(top, window);
            if (next)
                SetFocus(next);
            else
                s.focus = top;
            w = s.Find(window);
            if (!w)
                return;
        }
    }
    if (wasVisible != w->visible)
        Invalidate(w->parent ? w->parent : window);
}

bool IsMaximized(Handle window) {
    auto *w = Sys().Find(window);
    return w && w->maximized;
}

Rect GetRestoredRect(Handle window) {
    auto *w = Sys().Find(window);
    if (!w)
        return {};
    return w->maximized || w->iconic ? w->restoreRect : GetWindowRect(window);
}

bool IsVisible(Handle window) {
    for (auto *w = Sys().Find(window); w; w = Sys().Find(w->parent))
        if (!w->visible)
            return false;
    return Sys().Find(window) != nullptr;
}

bool IsIconic(Handle window) {
    auto *w = Sys().Find(window);
    return w && w->iconic;
}

void RaiseWindow(Handle window) {
    auto &s = Sys();
    auto *w = s.Find(window);
    if (!w)
        return;
    if (w->surface) {
        s.backend->Raise(w->surface);
        std::erase(s.topLevels, window);
        s.topLevels.push_back(window);
        // A window brought to the front is the one the user works in next: it takes the keys, with a
        // window manager and without (none gives them to a window raised by its program).
        if (s.active != window)
            SetActiveWindow(window);
    } else if (auto *p = s.Find(w->parent)) {
        std::erase(p->children, window);
        p->children.push_back(window);
        Invalidate(window);
    }
}

void EnableWindow(Handle window, bool enable) {
    if (auto *w = Sys().Find(window); w && w->enabled != enable) {
        w->enabled = enable;
        Invalidate(window);
    }
}

bool IsEnabled(Handle window) {
    auto *w = Sys().Find(window);
    return w && w->enabled;
}

void SetFont(Handle window, Font font, bool redraw) {
    if (auto *w = Sys().Find(window)) {
        w->font = font;
        if (w->combo) {
            // A combo box is as high as its font needs.
            Handle edit = w->combo->edit;
            MoveWindow(window, -1, -1, -1, -1);
            if (edit)
                SetFont(edit, font, redraw);
        }
        if (redraw)
            Invalidate(window);
    }
}

Font GetFont(Handle window) {
    auto *w = Sys().Find(window);
    return w ? w->font : 0;
}

void SetIcon(Handle window, const Image &icon) {
    auto *w = Sys().Find(window);
    if (!w || !w->surface)
        return;
    Sys().backend->SetIcon(w->surface, icon);
    w->hasIcon = true;
}

bool CaptureWindow(Handle window, Image &image) {
    auto *w = Sys().Find(window);
    return w && w->surface && Sys().backend->Capture(w->surface, image);
}

bool HasIcon(Handle window) {
    auto *w = Sys().Find(window);
    return w && w->hasIcon;
}

// ---- Focus, activation, capture

Handle GetFocus() { return Sys().focus; }

void SetFocus(Handle window) {
    auto &s = Sys();
    if (!s.Find(window) || s.focus == window)
        return;
    Handle old = s.focus;
    s.focus = window;
    if (WindowData *top = s.Find(s.TopOf(window)))
        top->lastFocus = window;
    if (old)
        SendMessage(old, kMsgKillFocus, window);
    SendMessage(window, kMsgSetFocus, old);
    if (old)
        Invalidate(old);
    Invalidate(window);
}

Handle GetActiveWindow() { return Sys().active; }

void SetActiveWindow(Handle top) {
    auto &s = Sys();
    WindowData *w = s.Find(top);
    if (!w || w->kind != Kind::kTopLevel || !w->visible || !w->enabled || w->iconic || s.tracker.active)
        return;
    s.GiveXFocus(top);
    s.ActivateTop(top, kActive);
}

Handle SetCapture(Handle window) {
    Handle old = Sys().capture;
    Sys().capture = window;
    return old;
}

void ReleaseCapture() { Sys().capture = 0; }
Handle GetCapture() { return Sys().capture; }

// ---- Painting

void WindowSystem::Damage(Handle top, const Rect *area) {
    Damaged &d = damaged[top];
    if (!area) {
        d.whole = true;
        d.windows.clear();
    } else if (!d.whole)
        d.area = d.area.Union(*area);
    UpdateWake();
}

Rect WindowSystem::SurfaceArea(Handle h) {
    WindowData *w = Find(h);
    if (!w)
        return {};
    Point off = SurfaceOffset(h);
    Rect area = RectXYWH(off.x, off.y, w->rect.Width(), std::max(0, w->rect.Height() - MenuHeight(*w)));
    for (Handle p = w->parent; p; p = Find(p) ? Find(p)->parent : 0) {
        Point po = SurfaceOffset(p);
        area = area.Intersect(GetClientRect(p).Offset(po.x, po.y));
    }
    return area;
}

void WindowSystem::DamageLeft(Handle window) {
    Handle top = TopOf(window);
    if (!top || top == window)
        return;
    Rect area = SurfaceArea(window);
    Damage(top, &area);
}

void Invalidate(Handle window) {
    auto &s = Sys();
    Handle top = s.TopOf(window);
    if (!top)
        return;
    // A child changes only its own area: the rest of the surface keeps its pixels.
    if (window == top) {
        s.Damage(top, nullptr);
        return;
    }
    WindowSystem::Damaged &d = s.damaged[top];
    if (!d.whole && std::find(d.windows.begin(), d.windows.end(), window) == d.windows.end())
        d.windows.push_back(window);
    s.UpdateWake();
}

void UpdateWindow(Handle window) {
    auto &s = Sys();
    Handle top = s.TopOf(window);
    if (s.damaged.count(top))
        s.PaintSurface(top);
}

void WindowSystem::PaintSurface(Handle top) {
    Damaged d;
    if (auto it = damaged.find(top); it != damaged.end()) {
        d = it->second;
        damaged.erase(it);
    } else {
        d.whole = true;
    }
    UpdateWake();
    WindowData *w = Find(top);
    if (!w || !w->visible || w->iconic)
        return;
    std::unique_ptr<Canvas> canvas = backend->BeginPaint(w->surface);
    if (!canvas)
        return;
    ++paints;
    for (Handle h : d.windows)
        if (!d.whole && Find(h))
            d.area = d.area.Union(SurfaceArea(h));
    Rect all = RectXYWH(0, 0, w->rect.Width(), w->rect.Height());
    if (canvas->Fresh() || d.area.Intersect(all) == all)
        d.whole = true;
    const Rect *damage = d.whole ? nullptr : &d.area;
    const Rect everywhere{-100000, -100000, 100000, 100000}; // a canvas's clip before any is set
    if (damage)
        canvas->PushClip(*damage);
    if (w->menu) {
        Rect bar = RectXYWH(0, 0, w->rect.Width(), MenuHeight(*w));
        bool meets = !damage || !damage->Intersect(bar).Empty();
        canvas->BeginWindow(0, !damage || damage->Intersect(bar) == bar);
        if (meets)
            PaintMenuBar(*w, *canvas);
    }
    PaintTree(top, *canvas, damage, everywhere);
    if (damage)
        canvas->PopClip();
    backend->EndPaint(w->surface, *canvas);
}

void WindowSystem::KeepTree(Handle h, Canvas &canvas) {
    WindowData *w = Find(h);
    if (!w || !w->visible)
        return;
    canvas.BeginWindow(h, false);
    for (Handle c : w->children)
        KeepTree(c, canvas);
}

void WindowSystem::PaintTree(Handle h, Canvas &canvas, const Rect *damage, const Rect &outer) {
    WindowData *w = Find(h);
    if (!w || !w->visible)
        return;
    Point off = SurfaceOffset(h);
    Rect own = RectXYWH(off.x, off.y, w->rect.Width(), std::max(0, w->rect.Height() - MenuHeight(*w)));
    Rect shown = own.Intersect(outer); // what a whole paint would draw of it
    if (damage && damage->Intersect(shown).Empty()) {
        KeepTree(h, canvas);
        return;
    }
    canvas.BeginWindow(h, !damage || damage->Intersect(shown) == shown);
    canvas.SetOrigin(off);
    Rect area = GetClientRect(h);
    canvas.PushClip(area);
    canvas.SetFont(w->font ? w->font : StockLabelFont());
    canvas.SetTextColour(Rgb(0, 0, 0));
    canvas.SetBackColour(kFaceColour);
    canvas.ResetPen();
    SendMessage(h, kMsgPaint, reinterpret_cast<Word>(&canvas));
    w = Find(h);
    if (w && w->scroll) {
        canvas.PopClip();
        canvas.SetOrigin(off);
        PaintWindowBars(*w, canvas);
        canvas.PushClip(area);
    }
    if (w) {
        Rect inner = area.Offset(off.x, off.y).Intersect(outer);
        for (Handle c : std::vector<Handle>(w->children))
            PaintTree(c, canvas, damage, inner);
    }
    canvas.SetOrigin(off);
    canvas.PopClip();
}

// ---- The queue and input

void WindowSystem::UpdateWake() {
    // The eventfd changes only when the state does: a post to a busy queue makes no system call.
    bool pending = !queue.empty() || !damaged.empty() || (!inputGate && !heldInput.empty());
    if (pending == wakeSet)
        return;
    wakeSet = pending;
    if (pending)
        wake.Set();
    else
        wake.Reset();
}

void WindowSystem::DrainBackend() {
    // A key or a button goes to the window that holds the keys (or the pointer) when its turn comes:
    // the reading stops after one, so that what it does (the focus moved by a Tab, the pointer
    // captured by a press) is done before the next input is given its target. Input typed ahead
    // of a busy program is read at once, and would otherwise all go where the first went.
    // Input the gate holds back stays unconverted, in order, and is read first once the gate opens.
    InputEvent e;
    for (;;) {
        if (!inputGate && !heldInput.empty()) {
            e = std::move(heldInput.front());
            heldInput.pop_front();
        } else if (!backend->NextEvent(e)) {
            return;
        }
        // A focus change read after held keys waits behind them: each key is given its target as it
        // would have been read in turn.
        const bool focusChange = e.type == InputEvent::kFocusIn || e.type == InputEvent::kFocusOut;
        if (inputGate && (!inputGate(e) || (focusChange && !heldInput.empty()))) {
            heldInput.push_back(std::move(e));
            continue;
        }
        ConvertEvent(e);
        if (e.type == InputEvent::kKeyDown || e.type == InputEvent::kKeyUp || e.type == InputEvent::kPress ||
            e.type == InputEvent::kRelease)
            return;
    }
}

static Handle TopForSurface(SurfaceId surface) {
    for (Handle t : Sys().topLevels)
        if (auto *w = Sys().Find(t); w && w->surface == surface)
            return t;
    return 0;
}

Handle WindowSystem::HitTest(Handle top, Point at) {
    WindowData *w = Find(top);
    if (!w)
        return 0;
    if (w->menu && at.y < kMenuBarHeight)
        return 0;
    Handle hit = top;
    for (;;) {
        WindowData *cur = Find(hit);
        Point off = SurfaceOffset(hit);
        Point local{at.x - off.x, at.y - off.y};
        Handle next = 0;
        for (auto it = cur->children.rbegin(); it != cur->children.rend(); ++it) {
            WindowData *c = Find(*it);
            if (c->visible && c->enabled && c->rect.Contains(local)) {
                next = *it;
                break;
            }
        }
        if (!next)
            return hit;
        hit = next;
    }
}

// Modal boxes disable the other top-level windows; input to a disabled window goes nowhere.
static bool TopAcceptsInput(Handle top) {
    auto *w = Sys().Find(top);
    return w && w->enabled;
}

void WindowSystem::ConvertEvent(const InputEvent &e) {
    Handle top = TopForSurface(e.surface);
    WindowData *tw = Find(top);
    switch (e.type) {
    case InputEvent::kCloseRequest:
        if (tw && TopAcceptsInput(top))
            PostMessage(top, kMsgSysCommand, kSysClose, 0);
        return;
    case InputEvent::kExpose:
        if (tw)
            Invalidate(top);
        return;
    case InputEvent::kConfigure:
        if (tw) {
            Rect old = tw->rect;
            Rect r = e.rect;
            // Made smaller than its least size from outside (a window manager that ignores the hint,
            // another client's request): the window asks for its least size back, and is laid out for
            // that. Only once for a size: a window manager that insists on it is not fought.
            const Point asked{r.Width(), r.Height()};
            if (tw->kind == Kind::kTopLevel && !tw->maximized &&
                (asked.x < tw->minimumSize.x || asked.y < tw->minimumSize.y) &&
                (asked.x != tw->refusedSize.x || asked.y != tw->refusedSize.y)) {
                tw->refusedSize = asked;
                r = RectXYWH(r.left, r.top, std::max(asked.x, tw->minimumSize.x), std::max(asked.y, tw->minimumSize.y));
                backend->Move(e.surface, r, false);
            }
            tw->rect = r;
            if (old.Width() != r.Width() || old.Height() != r.Height()) {
                SendSize(*tw);
                Invalidate(top);
            }
            if (Find(top) && tw->kind == Kind::kTopLevel && (old.left != r.left || old.top != r.top))
                SendMessage(top, kMsgMove, 0, MakeWord(r.left, r.top));
        }
        return;
    case InputEvent::kFocusIn:
        xFocusSurface = e.surface;
        if (tw && xFocusAsked == top)
            xFocusAsked = 0;
        // The X focus moved to the window: it becomes active, and its own control gets the keys.
        if (tw && tw->kind == Kind::kTopLevel && TopAcceptsInput(top) && !tracker.active)
            ActivateTop(top, kActive);
        return;
    case InputEvent::kFocusOut:
        if (xFocusSurface == e.surface)
            xFocusSurface = 0;
        return;
    case InputEvent::kKeyDown:
    case InputEvent::kKeyUp: {
        if (e.type == InputEvent::kKeyDown)
            ToolTipsHideAll();
        // A key the server sends to the window the program gave the X focus to shows it arrived.
        // Until then, keys sent to the program's other windows were typed before the focus moved
        // (after the key that opened a window, before the window took the focus): they belong to
        // the window the program gave the keys to, and go where it holds them.
        if (tw && top == xFocusAsked)
            xFocusAsked = 0;
        const bool typedBeforeTheFocusMoved = XFocusOnItsWay() != 0;
        // A key the server delivered to another top-level window than the one holding the focus, or
        // while none holds it (its focus moved without a focus event reaching us first, or a window
        // manager left the focus to the pointer), goes to that window.
        if (e.type == InputEvent::kKeyDown && tw && tw->kind == Kind::kTopLevel && TopAcceptsInput(top) &&
            !tracker.active && !openCombo && !typedBeforeTheFocusMoved && (!focus || TopOf(focus) != top))
            ActivateTop(top, kActive);
        Handle target = focus ? focus : active;
        if (tracker.active)
            target = tracker.owner;
        if (!target)
            target = top;
        if (!target)
            return;
        MessageType type = e.type == InputEvent::kKeyDown ? kMsgKeyDown : kMsgKeyUp;
        PostMessage(target, type, e.key, e.modifiers);
        // What the key typed follows as character messages, one per byte; a key with Alt or
        // Control types nothing, and neither do keys while menus are open.
        // Enter types a carriage return, whatever the backend's text says.
        std::string_view typed = e.key == kKeyEnter ? std::string_view("\r") : std::string_view(e.text);
        if (type == kMsgKeyDown && !(e.modifiers & (kModAlt | kModControl)) && !tracker.active)
            for (unsigned char c : typed)
                PostMessage(target, kMsgChar, c, e.modifiers);
        return;
    }
    default:
        break;
    }
    // Mouse input.
    if (!tw)
        return;
    if (e.type == InputEvent::kPress || e.type == InputEvent::kWheel)
        ToolTipsHideAll();
    if (openCombo && e.type == InputEvent::kPress && ComboOutsidePress(top, e.at))
        return;
    if (MenuMouse(e, top))
        return;
    if (!TopAcceptsInput(top))
        return;
    const Point frame = backend->ClientOffset(tw->surface);
    Point screen{tw->rect.left + frame.x + e.at.x, tw->rect.top + frame.y + e.at.y};
    Handle target = capture ? capture : HitTest(top, e.at);
    if (!target)
        return;
    Point local = ScreenToClient(target, screen);
    Word where = MakeWord(local.x, local.y);
    switch (e.type) {
    case InputEvent::kMove:
        SendMessage(target, kMsgHitTest, 0, MakeWord(screen.x, screen.y));
        hover = target;
        PostMessage(target, kMsgMouseMove, e.modifiers, where);
        break;
    case InputEvent::kPress: {
        const bool wasActive = top == active;
        if (!wasActive && tw->kind == Kind::kTopLevel) {
            GiveXFocus(top);
            ActivateTop(top, kClickActive);
        }
        if (const WindowData *clicked = Find(top); clicked && clicked->kind == Kind::kTopLevel) {
            // A window clicked comes in front of the program's others: no window manager raises one
            // without being asked, and one whose keys follow the pointer has made it active already.
            auto front = std::find_if(topLevels.rbegin(), topLevels.rend(), [&](Handle h) {
                const WindowData *t = Find(h);
                return t && t->kind == Kind::kTopLevel && t->visible;
            });
            if (!wasActive || (front != topLevels.rend() && *front != top))
                RaiseWindow(top);
        }
        if (auto *t = Find(target); t && (t->style & kStyleTabStop))
            SetFocus(target);
        else if (!focus || TopOf(focus) != top)
            SetFocus(top);
        bool isDouble = lastPress.valid && lastPress.window == target && lastPress.button == e.button &&
                        e.time - lastPress.time <= kDoubleClickMs &&
                        std::abs(e.at.x - lastPress.at.x) <= kDoubleClickDistance &&
                        std::abs(e.at.y - lastPress.at.y) <= kDoubleClickDistance;
        MessageType type;
        if (e.button == 3)
            type = isDouble ? kMsgRightDouble : kMsgRightDown;
        else if (e.button == 2)
            type = kMsgMiddleDown;
        else
            type = isDouble ? kMsgLeftDouble : kMsgLeftDown;
        lastPress = {target, e.button, e.at, e.time, !isDouble};
        PostMessage(target, type, e.modifiers, where);
        break;
    }
    case InputEvent::kRelease:
        PostMessage(target, e.button == 3 ? kMsgRightUp : e.button == 2 ? kMsgMiddleUp : kMsgLeftUp, e.modifiers,
                    where);
        if (e.button == 3)
            PostMessage(target, kMsgContextMenu, target, MakeWord(screen.x, screen.y));
        break;
    case InputEvent::kWheel:
        PostMessage(target, kMsgWheel, MakeWord(e.modifiers, e.wheelDelta), MakeWord(screen.x, screen.y));
        break;
    default:
        break;
    }
}

int PumpDescriptor() {
    // Asked just before the loop sleeps: what is drawn goes out, and events that the backend has
    // already read keep the descriptor readable.
    auto &s = Sys();
    s.backend->Flush();
    if (s.timersDirty)
        s.ArmTimers();
    if (s.backend->HasQueuedEvents() && !s.wakeSet) {
        s.wakeSet = true;
        s.wake.Set();
    }
    return s.epollFd;
}

void SetInputGate(std::function<bool(const InputEvent &)> passes) {
    auto &s = Sys();
    s.inputGate = std::move(passes);
    s.UpdateWake();
}

bool IsMessagePending() {
    auto &s = Sys();
    // Posted messages come before input, so the backend is read only when the queue is empty.
    if (!s.queue.empty())
        return true;
    s.ServeTimers();
    if (!s.queue.empty())
        return true;
    s.backend->Flush();
    s.DrainBackend();
    if (s.queue.empty())
        s.ServeSources();
    return !s.queue.empty() || !s.damaged.empty();
}

bool TakeMessage(WindowMessage *out) {
    auto &s = Sys();
    if (s.queue.empty())
        s.ServeTimers();
    if (s.queue.empty())
        s.DrainBackend();
    if (s.queue.empty())
        s.ServeSources();
    if (!s.queue.empty()) {
        *out = s.queue.front();
        s.queue.pop_front();
        if (out->type == kMsgTimer) {
            // The expiry leaves the queue: the timer may fall due again.
            if (auto it = s.timers.find({out->window, static_cast<int>(out->w)}); it != s.timers.end()) {
                Timer &t = it->second;
                t.queued = false;
                s.NoteDue(t.due);
                // Armed again before the loop sleeps, unless the backend waits for its next period
                // already.
                if (s.armedDue == 0 || t.due < s.armedDue)
                    s.timersDirty = true;
            }
        }
        s.UpdateWake();
        return true;
    }
    // A paint is made only when nothing else waits.
    if (!s.damaged.empty()) {
        *out = {s.damaged.begin()->first, kMsgPaint, 0, 0};
        return true;
    }
    s.UpdateWake();
    return false;
}

void TranslateAndDispatch(const WindowMessage &m) {
    auto &s = Sys();
    if (m.type == kMsgLoopSourceReady && m.window == 0) {
        for (LoopSource &l : s.sources)
            if (l.descriptor == m.w) {
                l.queued = false;
                std::function<void()> handler = l.handler; // the handler may remove its source
                handler();
                break;
            }
        return;
    }
    if (m.type == kMsgQuit || !s.Find(m.window))
        return;
    if (m.type == kMsgPaint && m.w == 0) {
        s.PaintSurface(m.window);
        return;
    }
    if (m.type == kMsgKeyDown) {
        Handle top = s.TopOf(m.window);
        if ((m.l & kModAlt) && m.w == kKeyF4 && !s.tracker.active) {
            if (auto *t = s.Find(top); t && t->kind == Kind::kTopLevel)
                PostMessage(top, kMsgSysCommand, kSysClose, 0);
            return;
        }
        if ((m.l & (kModAlt | kModControl)) == kModAlt && m.w == kKeyF1 + 5 && !s.tracker.active &&
            !s.openCombo) {
            s.KeysToNextWindow(top, (m.l & kModShift) ? -1 : 1);
            return;
        }
        if (MenuKey(top, static_cast<int>(m.w), static_cast<int>(m.l)))
            return;
    }
    if (m.type == kMsgKeyDown && TabKey(s.TopOf(m.window), m))
        return;
    if ((m.type == kMsgKeyDown || m.type == kMsgChar) &&
        (ComboKey(m) || DialogKey(s.TopOf(m.window), m) || BoxKey(s.TopOf(m.window), m) ||
         NavigationKey(s.TopOf(m.window), m)))
        return;
    if (m.type == kMsgMouseMove && s.lastMoveWindow != m.window) {
        // The window the pointer left is told (a tool bar's hot button goes).
        Handle left = std::exchange(s.lastMoveWindow, m.window);
        if (left)
            SendMessage(left, kMsgMouseLeave, 0, 0);
        if (!s.Find(m.window))
            return;
    }
    if (m.type == kMsgMouseMove || m.type == kMsgLeftDown || m.type == kMsgLeftDouble || m.type == kMsgLeftUp)
        if (WindowData *w = s.Find(m.window); w && w->scroll && WindowBarsMouse(*w, static_cast<MessageType>(m.type), m.l))
            return; // the window's own scroll bars took it
    SendMessage(m.window, static_cast<MessageType>(m.type), m.w, m.l);
    // The tool tips watch the pointer after the window had it (a tree updates its tool first).
    if (m.type == kMsgMouseMove && s.Find(m.window))
        ToolTipsPointer(m.window, {LowHalf(m.l), HighHalf(m.l)});
}

void RunModalLoop(const bool &done, const std::function<void()> &cancel) {
    auto &s = Sys();
    // The pointer goes to the modal window: a window that held it gives it up.
    s.capture = 0;
    ++s.modalDepth;
    bool cancelled = false;
    while (!done) {
        if (IsMessagePending()) {
            WindowMessage m;
            if (TakeMessage(&m))
                TranslateAndDispatch(m);
            continue;
        }
        if (s.backend->IsHeadless()) {
            // Headless input is all there already: with none left the loop would wait for ever.
            if (cancelled)
                break;
            cancelled = true;
            if (cancel)
                cancel();
            continue;
        }
        WaitHandle h{PumpDescriptor(), WaitKind::kDescriptor};
        WaitAny(std::span(&h, 1), kWaitInfinite);
    }
    --s.modalDepth;
}

} // namespace wsys

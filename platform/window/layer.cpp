// The window layer's core: windows, the message queue, input and painting.
#include "platform/window/layer.h"

#include <algorithm>
#include <cstdio>
#include <sys/epoll.h>
#include <unistd.h>

namespace wsys {

namespace {
std::unique_ptr<WindowSystem> current;
constexpr std::uint64_t kDoubleClickMs = 500;
constexpr int kDoubleClickDistance = 4;
} // namespace

WindowSystem &Sys() { return *current; }

bool StartWindowSystem(std::unique_ptr<Backend> backend, std::string &error) {
    auto system = std::make_unique<WindowSystem>(std::move(backend));
    if (!system->backend->Start(error))
        return false;
    system->epollFd = ::epoll_create1(EPOLL_CLOEXEC);
    for (int fd : {system->wake.Handle().fd, system->backend->Descriptor()}) {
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

Font CreateFont(std::string_view face, int height) {
    std::string actual;
    FontMetrics metrics;
    Font f = Sys().backend->MakeFont(face, height, actual, metrics);
    if (f)
        Sys().fonts[f] = {std::move(actual), metrics};
    return f;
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
void SetClipboardText(std::string_view text) { Sys().backend->SetClipboard(text); }
std::string GetClipboardText() { return Sys().backend->GetClipboard(); }
void Flush() { Sys().backend->Flush(); }

// ---- Windows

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
    if (spec.windowClass == WindowClass::kStatusBar) {
        w.parts = {-1};
        w.partTexts = {""};
    }
    if (spec.kind != Kind::kChild) {
        SurfaceSpec ss;
        ss.popup = spec.kind == Kind::kPopup;
        ss.rect = spec.rect;
        ss.placeBySystem = spec.placeBySystem;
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
    if (w->parent)
        if (auto *p = s.Find(w->parent))
            std::erase(p->children, window);
    Handle giveBack = 0;
    if (w->surface) {
        s.backend->DestroySurface(w->surface);
        std::erase(s.topLevels, window);
        s.damaged.erase(window);
        // A box or dialog that goes away gives the activation back to its owner.
        if (w->kind == Kind::kTopLevel && w->owner && (s.active == window || s.active == 0))
            giveBack = w->owner;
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
    s.windows.erase(window);
    if (auto *o = s.Find(giveBack); o && o->visible) {
        s.backend->Focus(o->surface);
        if (s.active != giveBack) {
            s.active = giveBack;
            SendMessage(giveBack, kMsgActivate, kActive, 0);
        }
        if (!s.focus || s.TopOf(s.focus) != giveBack)
            SetFocus(giveBack);
    }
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
    case kMsgClose:
        DestroyWindow(window);
        return 0;
    case kMsgDestroy:
        if (w->kind == Kind::kTopLevel && (w->style & kStyleQuitOnDestroy))
            PostQuit(0);
        return 0;
    case kMsgHitTest:
        return kHitClient;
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

Rect GetClientRect(Handle window) {
    auto *w = Sys().Find(window);
    if (!w)
        return {};
    return {0, 0, w->rect.Width(), std::max(0, w->rect.Height() - MenuHeight(*w))};
}

void WindowSystem::SendSize(WindowData &w) {
    Rect c = GetClientRect(w.handle);
    w.sizeSent = true;
    SendMessage(w.handle, kMsgSize, 0, MakeWord(c.Width(), c.Height()));
}

void MoveWindow(Handle window, int x, int y, int width, int height) {
    auto &s = Sys();
    auto *w = s.Find(window);
    if (!w)
        return;
    Rect old = GetWindowRect(window);
    Rect r = RectXYWH(x == -1 ? old.left : x, y == -1 ? old.top : y, width == -1 ? old.Width() : width,
                      height == -1 ? old.Height() : height);
    if (w->combo) {
        // A combo box's height is its drop-down's; the box itself is as high as its font needs.
        if (height != -1)
            w->combo->dropHeight = height;
        r.bottom = r.top + GetFontMetrics(w->font ? w->font : StockLabelFont()).height + 8;
    }
    if (w->surface) {
        s.backend->Move(w->surface, r);
        r = s.backend->Geometry(w->surface);
    }
    w->rect = r;
    if (r.Width() != old.Width() || r.Height() != old.Height())
        s.SendSize(*w);
    Invalidate(window);
}

Point ClientToScreen(Handle window, Point p) {
    auto &s = Sys();
    Handle top = s.TopOf(window);
    Point off = s.SurfaceOffset(window);
    Rect g = GetWindowRect(top);
    return {g.left + off.x + p.x, g.top + off.y + p.y};
}

Point ScreenToClient(Handle window, Point p) {
    Point origin = ClientToScreen(window, {0, 0});
    return {p.x - origin.x, p.y - origin.y};
}

void ShowWindow(Handle window, Show how) {
    auto &s = Sys();
    auto *w = s.Find(window);
    if (!w)
        return;
    bool wasVisible = w->visible;
    w->visible = how != Show::kHide;
    w->iconic = how == Show::kIconify;
    if (w->surface) {
        s.backend->Show(w->surface, how);
        if (w->visible && !w->sizeSent)
            s.SendSize(*w);
        if (how == Show::kShow || how == Show::kRestore) {
            if (w->kind == Kind::kTopLevel && !wasVisible) {
                // No window manager gives focus on show (Xvfb runs none): the layer does.
                s.backend->Focus(w->surface);
                if (s.active != window) {
                    Handle old = s.active;
                    s.active = window;
                    if (old)
                        SendMessage(old, kMsgActivate, kInactive, window);
                    SendMessage(window, kMsgActivate, kActive, old);
                }
                if (!s.focus || s.TopOf(s.focus) != window)
                    SetFocus(window);
            }
        }
        if (how == Show::kHide && s.active == window)
            s.active = 0;
    } else if (!w->visible && s.focus && s.TopOf(s.focus) == s.TopOf(window)) {
        // A hidden control gives its focus back to its top-level window.
        for (Handle f = s.focus; f; f = GetParent(f))
            if (f == window) {
                s.focus = s.TopOf(window);
                break;
            }
    }
    if (wasVisible != w->visible)
        Invalidate(w->parent ? w->parent : window);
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
    if (old)
        SendMessage(old, kMsgKillFocus, window);
    SendMessage(window, kMsgSetFocus, old);
    if (old)
        Invalidate(old);
    Invalidate(window);
}

Handle GetActiveWindow() { return Sys().active; }

Handle SetCapture(Handle window) {
    Handle old = Sys().capture;
    Sys().capture = window;
    return old;
}

void ReleaseCapture() { Sys().capture = 0; }
Handle GetCapture() { return Sys().capture; }

// ---- Painting

void Invalidate(Handle window) {
    auto &s = Sys();
    Handle top = s.TopOf(window);
    if (top) {
        s.damaged.insert(top);
        s.UpdateWake();
    }
}

void UpdateWindow(Handle window) {
    auto &s = Sys();
    Handle top = s.TopOf(window);
    if (s.damaged.count(top))
        s.PaintSurface(top);
}

void WindowSystem::PaintSurface(Handle top) {
    damaged.erase(top);
    UpdateWake();
    WindowData *w = Find(top);
    if (!w || !w->visible || w->iconic)
        return;
    std::unique_ptr<Canvas> canvas = backend->BeginPaint(w->surface);
    if (!canvas)
        return;
    if (w->menu)
        PaintMenuBar(*w, *canvas);
    PaintTree(top, *canvas);
    backend->EndPaint(w->surface, *canvas);
}

void WindowSystem::PaintTree(Handle h, Canvas &canvas) {
    WindowData *w = Find(h);
    if (!w || !w->visible)
        return;
    Point off = SurfaceOffset(h);
    canvas.SetOrigin(off);
    Rect area = GetClientRect(h);
    canvas.PushClip(area);
    canvas.SetFont(w->font ? w->font : StockLabelFont());
    canvas.SetTextColour(Rgb(0, 0, 0));
    canvas.SetBackColour(kFaceColour);
    SendMessage(h, kMsgPaint, reinterpret_cast<Word>(&canvas));
    w = Find(h);
    if (w)
        for (Handle c : std::vector<Handle>(w->children))
            PaintTree(c, canvas);
    canvas.SetOrigin(off);
    canvas.PopClip();
}

// ---- The queue and input

void WindowSystem::UpdateWake() {
    // The eventfd changes only when the state does: a post to a busy queue makes no system call.
    bool pending = !queue.empty() || !damaged.empty();
    if (pending == wakeSet)
        return;
    wakeSet = pending;
    if (pending)
        wake.Set();
    else
        wake.Reset();
}

void WindowSystem::DrainBackend() {
    InputEvent e;
    while (backend->NextEvent(e))
        ConvertEvent(e);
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
            tw->rect = e.rect;
            if (old.Width() != e.rect.Width() || old.Height() != e.rect.Height()) {
                SendSize(*tw);
                Invalidate(top);
            }
        }
        return;
    case InputEvent::kFocusIn:
        if (tw && tw->kind == Kind::kTopLevel && active != top) {
            Handle old = active;
            active = top;
            if (old)
                SendMessage(old, kMsgActivate, kInactive, top);
            SendMessage(top, kMsgActivate, kActive, old);
        }
        return;
    case InputEvent::kFocusOut:
        return;
    case InputEvent::kKeyDown:
    case InputEvent::kKeyUp: {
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
    if (openCombo && e.type == InputEvent::kPress && ComboOutsidePress(top, e.at))
        return;
    if (MenuMouse(e, top))
        return;
    if (!TopAcceptsInput(top))
        return;
    Point screen{tw->rect.left + e.at.x, tw->rect.top + e.at.y};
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
        if (top != active && tw->kind == Kind::kTopLevel) {
            Handle old = active;
            active = top;
            backend->Focus(tw->surface);
            if (old)
                SendMessage(old, kMsgActivate, kInactive, top);
            SendMessage(top, kMsgActivate, kClickActive, old);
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
        else
            type = isDouble ? kMsgLeftDouble : kMsgLeftDown;
        lastPress = {target, e.button, e.at, e.time, !isDouble};
        PostMessage(target, type, e.modifiers, where);
        break;
    }
    case InputEvent::kRelease:
        PostMessage(target, e.button == 3 ? kMsgRightUp : kMsgLeftUp, e.modifiers, where);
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
    if (s.backend->HasQueuedEvents() && !s.wakeSet) {
        s.wakeSet = true;
        s.wake.Set();
    }
    return s.epollFd;
}

bool IsMessagePending() {
    auto &s = Sys();
    // Posted messages come before input, so the backend is read only when the queue is empty.
    if (!s.queue.empty())
        return true;
    s.backend->Flush();
    s.DrainBackend();
    return !s.queue.empty() || !s.damaged.empty();
}

bool TakeMessage(WindowMessage *out) {
    auto &s = Sys();
    if (s.queue.empty())
        s.DrainBackend();
    if (!s.queue.empty()) {
        *out = s.queue.front();
        s.queue.pop_front();
        s.UpdateWake();
        return true;
    }
    // A paint is made only when nothing else waits.
    if (!s.damaged.empty()) {
        *out = {*s.damaged.begin(), kMsgPaint, 0, 0};
        return true;
    }
    s.UpdateWake();
    return false;
}

void TranslateAndDispatch(const WindowMessage &m) {
    auto &s = Sys();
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
        if (MenuKey(top, static_cast<int>(m.w), static_cast<int>(m.l)))
            return;
    }
    if ((m.type == kMsgKeyDown || m.type == kMsgChar) && (ComboKey(m) || DialogKey(s.TopOf(m.window), m)))
        return;
    SendMessage(m.window, static_cast<MessageType>(m.type), m.w, m.l);
}

void RunModalLoop(const bool &done, const std::function<void()> &cancel) {
    auto &s = Sys();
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

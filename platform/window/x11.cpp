// The X11 backend: one X window per top-level or popup surface, Xft text over fontconfig, painting
// into an off-screen pixmap copied at the end of each paint, and keys through an input method.
#include "platform/os/event.h"
#include "platform/window/backend.h"
#include "platform/window/headless.h"

#include <X11/Xatom.h>
#include <X11/Xft/Xft.h>
#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/keysym.h>
#include <fontconfig/fontconfig.h>

#include <array>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>

namespace wsys {

class X11Backend;

namespace {

std::string displayForErrors;
void (*traceHook)(const char *) = nullptr;

int OnProtocolError(Display *display, XErrorEvent *error) {
    char text[128] = "";
    XGetErrorText(display, error->error_code, text, sizeof text);
    if (traceHook) {
        char line[256];
        std::snprintf(line, sizeof line, "X11 protocol error: %s (request %d)\n", text, error->request_code);
        traceHook(line);
    }
    return 0;
}

// Set when a request was refused with BadAccess while RedirectTaken listens for it.
bool accessRefused = false;
int NoteAccessRefused(Display *display, XErrorEvent *error) {
    if (error->error_code == BadAccess)
        accessRefused = true;
    else
        OnProtocolError(display, error);
    return 0;
}

[[noreturn]] int OnConnectionLost(Display *) {
    std::fprintf(stderr, "FATAL ERROR: lost the connection to the X display '%s'\n",
                 displayForErrors.c_str());
    std::fflush(stderr);
    std::_Exit(1);
}

struct XSurface {
    Window window = 0;
    bool popup = false, mapped = false, wantFocus = false;
    bool placed = false; // its hints carry a place the program gave, not one the system picks
    bool shownBefore = false;
    Pixmap pixmap = 0;
    int pixmapW = 0, pixmapH = 0;
    XftDraw *draw = nullptr;
    XIC ic = nullptr;
    Rect rect; // logical: frame corner and own size
    Point clientOffset; // logical: the window's own corner from the frame's, when last placed
    Point minimumSize; // logical; 0, 0 for none
};

// Draws into the surface's pixmap (a paint) or straight onto its window (drawing outside a paint).
class X11Canvas : public Canvas {
  public:
    X11Canvas(X11Backend &b, XSurface &s, bool overlay = false, bool fresh = false);
    ~X11Canvas() override;

  protected:
    void DoFill(const Rect &r, Colour c) override;
    void DoLine(Point a, Point b, Colour c) override;
    void DoText(const Rect &clip, Point at, std::string_view text, Font font, Colour c) override;
    void DoImage(Point at, const Image &image, RasterOp op) override;
    void DoClipChanged() override;
    void DoDrawFunction(DrawFunction f) override;
    void DoStyledImage(const Rect &dest, const Image &image, ImageStyle style, Colour transparent,
                       Colour blend) override;

  private:
    unsigned long Ink(Colour c) const;
    // The pixels of dest (logical, clipped) read from the target, changed and written back.
    template <typename Change> void EditPixels(const Rect &dest, Change change);

    X11Backend &b_;
    XSurface &s_;
    Drawable target_;
    XftDraw *draw_;
    bool ownDraw_ = false;
};

} // namespace

class X11Backend final : public Backend {
  public:
    X11Backend(std::string displayName, std::string programName)
        : displayName_(std::move(displayName)), programName_(std::move(programName)) {}
    ~X11Backend() override {
        if (!display_)
            return;
        for (auto &[id, s] : surfaces_)
            Release(s);
        for (auto &[id, f] : fonts_)
            XftFontClose(display_, f.font);
        for (::Cursor c : cursors_)
            if (c)
                XFreeCursor(display_, c);
        if (im_)
            XCloseIM(im_);
        if (selectionWindow_)
            XDestroyWindow(display_, selectionWindow_);
        XFreeGC(display_, gc_);
        XCloseDisplay(display_);
        FcFini();
    }

    bool Start(std::string &error) override {
        std::setlocale(LC_CTYPE, "");
        XSetLocaleModifiers("");
        const char *name = displayName_.empty() ? std::getenv("DISPLAY") : displayName_.c_str();
        displayForErrors = name ? name : "";
        display_ = XOpenDisplay(name);
        if (!display_) {
            error = "can't open display '" + displayForErrors + "'";
            return false;
        }
        XSetErrorHandler(OnProtocolError);
        XSetIOErrorHandler(OnConnectionLost);
        screen_ = DefaultScreen(display_);
        visual_ = DefaultVisual(display_, screen_);
        colormap_ = DefaultColormap(display_, screen_);
        depth_ = DefaultDepth(display_, screen_);
        XGCValues values{};
        values.graphics_exposures = False; // copies from the pixmap make no NoExpose events
        gc_ = XCreateGC(display_, RootWindow(display_, screen_), GCGraphicsExposures, &values);
        im_ = XOpenIM(display_, nullptr, nullptr, nullptr);
        scale_ = 1;
        if (char *resources = XResourceManagerString(display_)) {
            XrmInitialize();
            if (XrmDatabase db = XrmGetStringDatabase(resources)) {
                char *type = nullptr;
                XrmValue value;
                if (XrmGetResource(db, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr)
                    scale_ = std::max(1, static_cast<int>(std::lround(std::atof(value.addr) / 96.0)));
                XrmDestroyDatabase(db);
            }
        }
        for (const char *n : {"WM_PROTOCOLS", "WM_DELETE_WINDOW", "_NET_WM_NAME", "UTF8_STRING",
                              "_NET_WM_ICON", "_NET_WM_STATE", "_NET_WM_STATE_ABOVE", "_NET_FRAME_EXTENTS",
                              "CLIPBOARD", "TARGETS", "TEXT", "QP44_CLIPBOARD", "_NET_WM_STATE_MAXIMIZED_HORZ",
                              "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_SUPPORTING_WM_CHECK", "WM_TAKE_FOCUS",
                              "QP44_TIME"})
            atoms_[n] = XInternAtom(display_, n, False);
        // The window that owns and receives selections.
        selectionWindow_ = XCreateSimpleWindow(display_, RootWindow(display_, screen_), 0, 0, 1, 1, 0, 0, 0);
        // It also tells the server's time: a property changed on it comes back stamped (ServerTime).
        XSelectInput(display_, selectionWindow_, PropertyChangeMask);
        cursors_[0] = XCreateFontCursor(display_, XC_left_ptr);
        cursors_[1] = XCreateFontCursor(display_, XC_watch);
        cursors_[2] = XCreateFontCursor(display_, XC_xterm);
        cursors_[3] = XCreateFontCursor(display_, XC_hand2);
        cursors_[4] = XCreateFontCursor(display_, XC_X_cursor);
        cursors_[5] = XCreateFontCursor(display_, XC_sb_h_double_arrow);
        cursors_[6] = XCreateFontCursor(display_, XC_sb_v_double_arrow);
        return true;
    }

    bool IsHeadless() const override { return false; }
    int Scale() const override { return scale_; }
    Display *display() { return display_; }
    GC gc() { return gc_; }
    Visual *visual() { return visual_; }
    int depth() const { return depth_; }
    Colormap colormap() { return colormap_; }
    XftFont *FontOf(Font f) {
        auto it = fonts_.find(f);
        return it == fonts_.end() ? nullptr : it->second.font;
    }
    GlyphFace *FaceOf(Font f) {
        auto it = fonts_.find(f);
        return it == fonts_.end() ? nullptr : it->second.face.get();
    }
    static unsigned long Pixel(Colour c) {
        return static_cast<unsigned long>(Red(c)) << 16 | static_cast<unsigned long>(Green(c)) << 8 | Blue(c);
    }

    SurfaceId CreateSurface(const SurfaceSpec &spec) override {
        XSetWindowAttributes a{};
        a.background_pixel = Pixel(Rgb(240, 240, 240));
        a.override_redirect = spec.popup;
        a.event_mask = ExposureMask | StructureNotifyMask | ButtonPressMask | ButtonReleaseMask |
                       PointerMotionMask | KeyPressMask | KeyReleaseMask | FocusChangeMask | LeaveWindowMask;
        a.bit_gravity = NorthWestGravity;
        int s = scale_;
        int x = spec.placeBySystem ? 0 : spec.rect.left, y = spec.placeBySystem ? 0 : spec.rect.top;
        Window w = XCreateWindow(display_, RootWindow(display_, screen_), x * s, y * s,
                                 std::max(1, spec.rect.Width() * s), std::max(1, spec.rect.Height() * s), 0,
                                 depth_, InputOutput, visual_,
                                 CWBackPixel | CWOverrideRedirect | CWEventMask | CWBitGravity, &a);
        XSurface surface;
        surface.window = w;
        surface.popup = spec.popup;
        surface.placed = !spec.placeBySystem;
        surface.rect = RectXYWH(x, y, spec.rect.Width(), spec.rect.Height());
        if (!spec.popup) {
            // The window also takes the focus that a window manager hands it by message (WM_TAKE_FOCUS).
            Atom protocols[] = {atoms_["WM_DELETE_WINDOW"], atoms_["WM_TAKE_FOCUS"]};
            XSetWMProtocols(display_, w, protocols, 2);
            XClassHint hint;
            std::string name = programName_;
            hint.res_name = name.data();
            hint.res_class = name.data();
            XSetClassHint(display_, w, &hint);
            // The window takes the keyboard when it is given it: a window manager that gives the focus
            // to the window under the pointer, or back after a window closes, gives none to a window
            // that does not say so.
            XWMHints wm{};
            wm.flags = InputHint | StateHint;
            wm.input = True;
            wm.initial_state = NormalState;
            XSetWMHints(display_, w, &wm);
            SetPlacementHints(w, x, y, !spec.placeBySystem);
            if (spec.owner)
                if (auto it = surfaces_.find(spec.owner); it != surfaces_.end())
                    XSetTransientForHint(display_, w, it->second.window);
            if (spec.topmost) {
                Atom above = atoms_["_NET_WM_STATE_ABOVE"];
                XChangeProperty(display_, w, atoms_["_NET_WM_STATE"], XA_ATOM, 32, PropModeReplace,
                                reinterpret_cast<unsigned char *>(&above), 1);
            }
        }
        if (im_)
            surface.ic = XCreateIC(im_, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow, w,
                                   XNFocusWindow, w, nullptr);
        SurfaceId id = nextSurface_++;
        surfaces_[id] = surface;
        byWindow_[w] = id;
        SetTitle(id, spec.title);
        XDefineCursor(display_, w, cursors_[static_cast<int>(cursor_)]);
        return id;
    }

    void Release(XSurface &s) {
        if (s.draw)
            XftDrawDestroy(s.draw);
        if (s.pixmap)
            XFreePixmap(display_, s.pixmap);
        if (s.ic)
            XDestroyIC(s.ic);
        XDestroyWindow(display_, s.window);
    }

    void DestroySurface(SurfaceId id) override {
        auto it = surfaces_.find(id);
        if (it == surfaces_.end())
            return;
        if (grabbed_ == id)
            UngrabPointer();
        if (keysGivenTo_ == id)
            keysGivenTo_ = 0;
        byWindow_.erase(it->second.window);
        Release(it->second);
        surfaces_.erase(it);
    }

    void SetTitle(SurfaceId id, std::string_view title) override {
        auto it = surfaces_.find(id);
        if (it == surfaces_.end())
            return;
        std::string t(title);
        XChangeProperty(display_, it->second.window, atoms_["_NET_WM_NAME"], atoms_["UTF8_STRING"], 8,
                        PropModeReplace, reinterpret_cast<const unsigned char *>(t.data()),
                        static_cast<int>(t.size()));
        XStoreName(display_, it->second.window, t.c_str());
    }

    void SetIcon(SurfaceId id, const Image &icon) override {
        auto it = surfaces_.find(id);
        if (it == surfaces_.end() || icon.width <= 0 || icon.height <= 0)
            return;
        std::vector<unsigned long> data{static_cast<unsigned long>(icon.width),
                                        static_cast<unsigned long>(icon.height)};
        for (Colour c : icon.pixels)
            data.push_back(0xFF000000ul | Pixel(c));
        XChangeProperty(display_, it->second.window, atoms_["_NET_WM_ICON"], XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<unsigned char *>(data.data()), static_cast<int>(data.size()));
    }

    // The window manager's _NET_FRAME_EXTENTS of the window (left, right, top, bottom), in pixels,
    // where it sets them.
    std::optional<std::array<long, 4>> FrameExtents(Window w) {
        Atom type;
        int format;
        unsigned long count = 0, after;
        unsigned char *data = nullptr;
        std::optional<std::array<long, 4>> extents;
        if (XGetWindowProperty(display_, w, atoms_["_NET_FRAME_EXTENTS"], 0, 4, False, XA_CARDINAL, &type,
                               &format, &count, &after, &data) == Success &&
            data && count == 4 && format == 32) {
            auto *v = reinterpret_cast<long *>(data);
            extents = std::array<long, 4>{v[0], v[1], v[2], v[3]};
        }
        if (data)
            XFree(data);
        return extents;
    }

    // The top-level window that holds the window: the frame a reparenting window manager (twm) puts
    // it in, the window itself without one; 0 when the tree cannot be read.
    Window OuterFrame(Window w) {
        const Window root = RootWindow(display_, screen_);
        Window frame = w;
        for (;;) {
            Window rootOut = 0, parent = 0, *children = nullptr;
            unsigned count = 0;
            if (!XQueryTree(display_, frame, &rootOut, &parent, &children, &count))
                return 0;
            if (children)
                XFree(children);
            if (parent == root || parent == 0)
                return frame;
            frame = parent;
        }
    }

    // Where the window's own corner lies within the window manager's frame (0, 0 without a window
    // manager), in pixels: _NET_FRAME_EXTENTS where the window manager sets it, else the distance from
    // the outer corner of the top-level window that holds it to its own corner.
    Point FrameOffset(Window w) {
        if (auto extents = FrameExtents(w))
            return Point{static_cast<int>((*extents)[0]), static_cast<int>((*extents)[2])};
        const Window frame = OuterFrame(w);
        if (frame == 0 || frame == w)
            return {};
        const Window root = RootWindow(display_, screen_);
        XWindowAttributes a;
        Window child;
        int x = 0, y = 0;
        if (!XGetWindowAttributes(display_, frame, &a) ||
            !XTranslateCoordinates(display_, w, root, 0, 0, &x, &y, &child))
            return {};
        return {x - a.x, y - a.y};
    }

    Rect FrameMargins(SurfaceId id) override {
        auto it = surfaces_.find(id);
        if (it == surfaces_.end() || it->second.popup || !it->second.mapped)
            return {};
        const Window w = it->second.window;
        const int s = scale_;
        if (auto v = FrameExtents(w))
            return Rect{static_cast<int>((*v)[0]) / s, static_cast<int>((*v)[2]) / s, static_cast<int>((*v)[1]) / s,
                        static_cast<int>((*v)[3]) / s};
        // A reparenting window manager (twm): the top-level window that holds ours is its frame.
        const Window frame = OuterFrame(w);
        const Window root = RootWindow(display_, screen_);
        XWindowAttributes f, own;
        Window child;
        int x = 0, y = 0;
        if (frame == 0 || frame == w || !XGetWindowAttributes(display_, frame, &f) ||
            !XGetWindowAttributes(display_, w, &own) ||
            !XTranslateCoordinates(display_, w, root, 0, 0, &x, &y, &child))
            return {};
        const int left = x - f.x, top = y - f.y;
        const int right = f.width + 2 * f.border_width - left - own.width;
        const int bottom = f.height + 2 * f.border_width - top - own.height;
        return {std::max(0, left) / s, std::max(0, top) / s, std::max(0, right) / s, std::max(0, bottom) / s};
    }

    // The size hints a window manager places and sizes the window by: the frame's corner at x, y
    // (program units) when placed, else its own choice (with static gravity x, y are the window's own
    // corner), and the smallest size the user may give it.
    void SetPlacementHints(Window w, int x, int y, bool placed, Point minimum = {},
                           int gravity = NorthWestGravity) {
        XSizeHints size{};
        size.flags = PWinGravity | (placed ? (PPosition | USPosition) : 0);
        size.win_gravity = gravity;
        size.x = x * scale_;
        size.y = y * scale_;
        if (minimum.x > 0 || minimum.y > 0) {
            size.flags |= PMinSize;
            size.min_width = std::max(1, minimum.x * scale_);
            size.min_height = std::max(1, minimum.y * scale_);
        }
        XSetWMNormalHints(display_, w, &size);
    }

    void SetMinimumSize(SurfaceId id, Point minimum) override {
        auto it = surfaces_.find(id);
        if (it == surfaces_.end() || it->second.popup)
            return;
        XSurface &sf = it->second;
        sf.minimumSize = minimum;
        SetPlacementHints(sf.window, sf.rect.left, sf.rect.top, sf.placed, minimum);
    }

    void Move(SurfaceId id, const Rect &r, bool place) override {
        auto it = surfaces_.find(id);
        if (it == surfaces_.end())
            return;
        int s = scale_;
        // A window manager maps a window where its hints say: a place given before the window shows
        // (a restored one) goes into them too, 0,0 as well as any other. A window the system places
        // keeps that while only its size changes.
        XSurface &sf = it->second;
        int x = r.left * s, y = r.top * s;
        // A shown window in a frame: window managers read a move's place by the window's gravity
        // differently (twm puts the frame's inner corner there), but all put the window's own corner
        // where asked with static gravity. The frame's corner goes where it was asked, also when the
        // place is the one it has (a size changed, a session restoring the place it stands at).
        const Point offset = !sf.popup && sf.mapped ? FrameOffset(sf.window) : Point{};
        if (offset.x || offset.y) {
            x += offset.x;
            y += offset.y;
            SetPlacementHints(sf.window, x / s, y / s, true, sf.minimumSize, StaticGravity);
            sf.placed = true;
        } else if (!sf.popup && (sf.placed || place || r.left != sf.rect.left || r.top != sf.rect.top)) {
            SetPlacementHints(sf.window, r.left, r.top, true, sf.minimumSize);
            sf.placed = true;
        }
        XMoveResizeWindow(display_, it->second.window, x, y, std::max(1, r.Width() * s),
                          std::max(1, r.Height() * s));
        it->second.rect = r;
    }

    Rect Geometry(SurfaceId id) override {
        auto it = surfaces_.find(id);
        if (it == surfaces_.end())
            return {};
        XSurface &sf = it->second;
        if (!sf.mapped)
            return sf.rect;
        XWindowAttributes a;
        Window child;
        int x = 0, y = 0;
        if (!XGetWindowAttributes(display_, sf.window, &a) ||
            !XTranslateCoordinates(display_, sf.window, RootWindow(display_, screen_), 0, 0, &x, &y, &child))
            return sf.rect;
        const Point e = FrameOffset(sf.window);
        int s = scale_;
        sf.rect = RectXYWH((x - e.x) / s, (y - e.y) / s, a.width / s, a.height / s);
        sf.clientOffset = {e.x / s, e.y / s};
        return sf.rect;
    }

    Point ClientOffset(SurfaceId id) override {
        auto it = surfaces_.find(id);
        return it == surfaces_.end() || it->second.popup ? Point{} : it->second.clientOffset;
    }

    void Show(SurfaceId id, wsys::Show how) override {
        auto it = surfaces_.find(id);
        if (it == surfaces_.end())
            return;
        Window w = it->second.window;
        switch (how) {
        case wsys::Show::kHide:
            if (it->second.mapped && !it->second.popup)
                Geometry(id); // where it stood: it shows there again
            if (it->second.popup)
                XUnmapWindow(display_, w);
            else
                XWithdrawWindow(display_, w, screen_);
            it->second.mapped = false;
            break;
        case wsys::Show::kShow:
        case wsys::Show::kRestore:
        case wsys::Show::kMaximize:
            if (!it->second.mapped && !it->second.popup && it->second.shownBefore) {
                // Shown again: the frame's corner where it stood (a window manager let go of the
                // window where its own corner was, inside the frame).
                XSurface &sf = it->second;
                SetPlacementHints(w, sf.rect.left, sf.rect.top, true, sf.minimumSize);
                XMoveWindow(display_, w, sf.rect.left * scale_, sf.rect.top * scale_);
                sf.placed = true;
            }
            XMapRaised(display_, w);
            if (!it->second.mapped) {
                // Wait until it is mapped, so geometry and focus work at once.
                XEvent e;
                while (!XCheckTypedWindowEvent(display_, w, MapNotify, &e))
                    XPeekEvent(display_, &e), XSync(display_, False);
                XPutBackEvent(display_, &e);
            }
            it->second.mapped = true;
            it->second.shownBefore = true;
            break;
        case wsys::Show::kIconify:
            XIconifyWindow(display_, w, screen_);
            break;
        }
    }

    void Raise(SurfaceId id) override {
        if (auto it = surfaces_.find(id); it != surfaces_.end())
            XRaiseWindow(display_, it->second.window);
    }

    // A window given the focus hears of it by FocusIn; one that holds it already hears nothing.
    bool ReportsFocusArrival() const override { return true; }

    void Focus(SurfaceId id) override {
        auto it = surfaces_.find(id);
        if (it == surfaces_.end())
            return;
        if (it->second.mapped)
            GiveKeys(id, it->second);
        else
            it->second.wantFocus = true;
    }

    // Whether server time a is later than b (the server's clock is 32 bits of milliseconds and wraps).
    static bool TimeAfter(Time a, Time b) {
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(a - b)) > 0;
    }

    // The server's time now: an empty append to a property of our own comes back as an event stamped
    // with it. The focus is asked for with it (as ICCCM asks of a client, never with CurrentTime), so
    // that a window manager's request made before ours and arriving after it is refused by the server.
    Time ServerTime() {
        XChangeProperty(display_, selectionWindow_, atoms_["QP44_TIME"], XA_INTEGER, 8, PropModeAppend, nullptr, 0);
        XEvent e;
        XIfEvent(
            display_, &e,
            [](Display *, XEvent *ev, XPointer self) -> Bool {
                auto *me = reinterpret_cast<X11Backend *>(self);
                return ev->type == PropertyNotify && ev->xproperty.window == me->selectionWindow_ &&
                       ev->xproperty.atom == me->atoms_["QP44_TIME"];
            },
            reinterpret_cast<XPointer>(this));
        return e.xproperty.time;
    }

    // Gives the window the keyboard once it shows (its window manager's frame mapped too: the server
    // refuses the focus to a window that is not viewable); until then the wish is kept, and taken up
    // when the window is mapped or first painted.
    void GiveKeys(SurfaceId id, XSurface &s) {
        XWindowAttributes a{};
        if (!XGetWindowAttributes(display_, s.window, &a) || a.map_state != IsViewable) {
            s.wantFocus = true;
            return;
        }
        s.wantFocus = false;
        keysGivenTo_ = id;
        pointerLeftSince_ = false;
        keysTakenBack_ = 0;
        keysGivenAt_ = ServerTime();
        XSetInputFocus(display_, s.window, RevertToParent, keysGivenAt_);
    }

    // The keyboard went from the window the program gave it to to no window (the root, PointerRoot or
    // None) though the pointer did not leave it: a window manager that gives the keys to the window
    // under the pointer took them to the desktop on its own account, because a window of ours it had
    // given them to closed, a window of ours it had seen under the pointer went away, or the pointer
    // left another window of ours (twm drops the keys whenever the pointer leaves a frame). The keys are
    // the program's to hand on there, and are taken back; a few times at most, so that a manager
    // that insists is not fought. Once the pointer has left the window the manager's choice holds.
    void TakeKeysBackIfDropped(SurfaceId id) {
        if (id != keysGivenTo_ || pointerLeftSince_ || grabbed_ || keysTakenBack_ >= 3)
            return;
        auto it = surfaces_.find(id);
        if (it == surfaces_.end() || !it->second.mapped)
            return;
        Window focus = None;
        int revert = 0;
        XGetInputFocus(display_, &focus, &revert);
        if (focus != PointerRoot && focus != None && focus != RootWindow(display_, screen_))
            return;
        XWindowAttributes a{};
        if (!XGetWindowAttributes(display_, it->second.window, &a) || a.map_state != IsViewable)
            return;
        ++keysTakenBack_;
        keysGivenAt_ = ServerTime();
        XSetInputFocus(display_, it->second.window, RevertToParent, keysGivenAt_);
    }

    Point ScreenSize() override {
        return {DisplayWidth(display_, screen_) / scale_, DisplayHeight(display_, screen_) / scale_};
    }

    Font MakeFont(std::string_view face, int height, bool bold, std::string &actualFace, FontMetrics &metrics) override {
        const FaceRequest request = ResolveFace(face, height, bold, scale_, interfaceFamily_);
        FcPattern *asked = FacePattern(request);
        FcResult result = FcResultNoMatch;
        FcPattern *match = XftFontMatch(display_, screen_, asked, &result);
        FcPatternDestroy(asked);
        if (!match)
            return 0;
        XftFont *font = XftFontOpenPattern(display_, match);
        if (!font) {
            FcPatternDestroy(match);
            return 0;
        }
        // The glyphs are placed by the face's own advances, measured by the same code the headless
        // backend measures with.
        FcChar8 *file = nullptr;
        int index = 0;
        std::unique_ptr<GlyphFace> glyphs;
        if (FcPatternGetString(font->pattern, FC_FILE, 0, &file) == FcResultMatch) {
            FcPatternGetInteger(font->pattern, FC_INDEX, 0, &index);
            glyphs = GlyphFace::OpenFile(reinterpret_cast<const char *>(file), index, request.pixels);
        }
        if (!glyphs) {
            XftFontClose(display_, font);
            return 0;
        }
        actualFace = ReportedFace(face, MatchedFamily(font->pattern, request.family));
        metrics = FaceMetrics(*glyphs, scale_);
        Font id = nextFont_++;
        fonts_[id] = {font, std::move(glyphs)};
        return id;
    }

    std::vector<std::string> FontFamilies() override {
        FcPattern *p = FcPatternCreate();
        FcPatternAddBool(p, FC_SCALABLE, FcTrue);
        FcObjectSet *os = FcObjectSetBuild(FC_FAMILY, nullptr);
        FcFontSet *set = FcFontList(nullptr, p, os);
        std::vector<std::string> families;
        for (int i = 0; set && i < set->nfont; ++i) {
            FcChar8 *family = nullptr;
            if (FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &family) == FcResultMatch)
                families.emplace_back(reinterpret_cast<char *>(family));
        }
        if (set)
            FcFontSetDestroy(set);
        FcObjectSetDestroy(os);
        FcPatternDestroy(p);
        return families;
    }

    void FreeFont(Font f) override {
        if (auto it = fonts_.find(f); it != fonts_.end()) {
            XftFontClose(display_, it->second.font);
            fonts_.erase(it);
        }
    }

    int MeasureText(Font f, std::string_view text) override {
        GlyphFace *face = FaceOf(f);
        if (!face || text.empty())
            return 0;
        return (face->Width(DecodeGlyphs(text)) + scale_ - 1) / scale_;
    }

    std::unique_ptr<Canvas> BeginPaint(SurfaceId id) override {
        auto it = surfaces_.find(id);
        if (it == surfaces_.end())
            return nullptr;
        XSurface &s = it->second;
        XWindowAttributes a;
        XGetWindowAttributes(display_, s.window, &a);
        // The pixmap keeps the last paint's pixels, so that a paint may draw only what changed; a new
        // one (the first, or the window's size changed) must be painted whole.
        bool fresh = !s.pixmap || s.pixmapW != a.width || s.pixmapH != a.height;
        if (fresh) {
            if (s.draw)
                XftDrawDestroy(s.draw);
            if (s.pixmap)
                XFreePixmap(display_, s.pixmap);
            s.pixmap = XCreatePixmap(display_, s.window, std::max(1, a.width), std::max(1, a.height), depth_);
            s.pixmapW = a.width;
            s.pixmapH = a.height;
            s.draw = XftDrawCreate(display_, s.pixmap, visual_, colormap_);
        }
        return std::make_unique<X11Canvas>(*this, s, false, fresh);
    }

    void EndPaint(SurfaceId id, Canvas &) override {
        auto it = surfaces_.find(id);
        if (it == surfaces_.end())
            return;
        XSurface &s = it->second;
        XSetClipMask(display_, gc_, None);
        XCopyArea(display_, s.pixmap, s.window, gc_, 0, 0, s.pixmapW, s.pixmapH, 0, 0);
    }

    void SetClipboard(std::string_view text) override {
        clipboard_ = text;
        XSetSelectionOwner(display_, atoms_["CLIPBOARD"], selectionWindow_, CurrentTime);
        ownsClipboard_ = XGetSelectionOwner(display_, atoms_["CLIPBOARD"]) == selectionWindow_;
    }

    std::string GetClipboard() override {
        return ownsClipboard_ ? clipboard_ : GetSelection(atoms_["CLIPBOARD"]);
    }

    void SetPrimary(std::string_view text) override {
        primary_ = text;
        XSetSelectionOwner(display_, XA_PRIMARY, selectionWindow_, CurrentTime);
        ownsPrimary_ = XGetSelectionOwner(display_, XA_PRIMARY) == selectionWindow_;
    }

    std::string GetPrimary() override { return ownsPrimary_ ? primary_ : GetSelection(XA_PRIMARY); }

    void Beep() override { XBell(display_, 0); }

    // With a window manager, its maximized state; false without one.
    bool Maximize(SurfaceId id, bool maximize) override {
        auto it = surfaces_.find(id);
        if (it == surfaces_.end() || !WindowManagerRuns())
            return false;
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = it->second.window;
        e.xclient.message_type = atoms_["_NET_WM_STATE"];
        e.xclient.format = 32;
        e.xclient.data.l[0] = maximize ? 1 : 0;
        e.xclient.data.l[1] = static_cast<long>(atoms_["_NET_WM_STATE_MAXIMIZED_HORZ"]);
        e.xclient.data.l[2] = static_cast<long>(atoms_["_NET_WM_STATE_MAXIMIZED_VERT"]);
        e.xclient.data.l[3] = 1;
        XSendEvent(display_, RootWindow(display_, screen_), False,
                   SubstructureRedirectMask | SubstructureNotifyMask, &e);
        XFlush(display_);
        return true;
    }

    // A window manager runs when it announces itself (_NET_SUPPORTING_WM_CHECK), or, one that does
    // not (twm), when it holds the root window's substructure redirect: asking for it is refused.
    bool SystemPlacesWindows() override { return WindowManagerRuns() || RedirectTaken(); }

    bool RedirectTaken() {
        const Window root = RootWindow(display_, screen_);
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(display_, root, &attributes))
            return false;
        XSync(display_, False);
        accessRefused = false;
        XErrorHandler previous = XSetErrorHandler(NoteAccessRefused);
        XSelectInput(display_, root, attributes.your_event_mask | SubstructureRedirectMask);
        XSync(display_, False);
        const bool taken = accessRefused;
        if (!taken) {
            XSelectInput(display_, root, attributes.your_event_mask);
            XSync(display_, False);
        }
        XSetErrorHandler(previous);
        return taken;
    }

    bool WindowManagerRuns() {
        Atom type;
        int format;
        unsigned long count = 0, after;
        unsigned char *data = nullptr;
        bool found = XGetWindowProperty(display_, RootWindow(display_, screen_), atoms_["_NET_SUPPORTING_WM_CHECK"],
                                        0, 1, False, XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
                     data && count == 1;
        if (data)
            XFree(data);
        return found;
    }

    std::unique_ptr<Canvas> BeginOverlay(SurfaceId id) override {
        auto it = surfaces_.find(id);
        if (it == surfaces_.end() || !it->second.mapped)
            return nullptr;
        return std::make_unique<X11Canvas>(*this, it->second, true);
    }

    void EndOverlay(SurfaceId, Canvas &) override {
        XSetFunction(display_, gc_, GXcopy);
        XFlush(display_);
    }

    // Asks the owner of a selection for UTF8_STRING, then STRING, waiting at most 1 s for each while
    // serving only X events (others stay queued).
    std::string GetSelection(Atom selection) {
        for (Atom target : {atoms_["UTF8_STRING"], static_cast<Atom>(XA_STRING)}) {
            XConvertSelection(display_, selection, target, atoms_["QP44_CLIPBOARD"], selectionWindow_,
                              CurrentTime);
            XFlush(display_);
            XEvent e;
            bool answered = false;
            for (int waited = 0; waited < 1000 && !answered; waited += 10) {
                if (XCheckTypedWindowEvent(display_, selectionWindow_, SelectionNotify, &e)) {
                    answered = true;
                    break;
                }
                WaitHandle h{ConnectionNumber(display_), WaitKind::kDescriptor};
                WaitAny(std::span(&h, 1), 10);
                XEventsQueued(display_, QueuedAfterReading);
            }
            if (!answered || e.xselection.property == None)
                continue;
            Atom type;
            int format;
            unsigned long count = 0, after = 0;
            unsigned char *data = nullptr;
            std::string text;
            if (XGetWindowProperty(display_, selectionWindow_, atoms_["QP44_CLIPBOARD"], 0, 1 << 24, True,
                                   AnyPropertyType, &type, &format, &count, &after, &data) == Success &&
                data && format == 8)
                text.assign(reinterpret_cast<char *>(data), count);
            if (data)
                XFree(data);
            return text;
        }
        return {};
    }

    // Another client asks for what we own.
    void AnswerSelection(const XSelectionRequestEvent &r) {
        XSelectionEvent reply{};
        reply.type = SelectionNotify;
        reply.requestor = r.requestor;
        reply.selection = r.selection;
        reply.target = r.target;
        reply.time = r.time;
        reply.property = r.property ? r.property : r.target;
        if (r.target == atoms_["TARGETS"]) {
            Atom targets[] = {atoms_["TARGETS"], atoms_["UTF8_STRING"], XA_STRING, atoms_["TEXT"]};
            XChangeProperty(display_, r.requestor, reply.property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<unsigned char *>(targets), 4);
        } else if (r.target == atoms_["UTF8_STRING"] || r.target == XA_STRING || r.target == atoms_["TEXT"]) {
            const std::string &text = r.selection == XA_PRIMARY ? primary_ : clipboard_;
            XChangeProperty(display_, r.requestor, reply.property,
                            r.target == atoms_["TEXT"] ? atoms_["UTF8_STRING"] : r.target, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char *>(text.data()), static_cast<int>(text.size()));
        } else {
            reply.property = None;
        }
        XSendEvent(display_, r.requestor, False, 0, reinterpret_cast<XEvent *>(&reply));
    }

    bool Capture(SurfaceId id, Image &image) override {
        auto it = surfaces_.find(id);
        if (it == surfaces_.end() || !it->second.pixmap)
            return false;
        XSurface &s = it->second;
        XImage *xi = XGetImage(display_, s.pixmap, 0, 0, s.pixmapW, s.pixmapH, AllPlanes, ZPixmap);
        if (!xi)
            return false;
        image.width = s.pixmapW;
        image.height = s.pixmapH;
        image.pixels.resize(static_cast<std::size_t>(image.width) * image.height);
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x) {
                unsigned long p = XGetPixel(xi, x, y);
                image.pixels[static_cast<std::size_t>(y) * image.width + x] =
                    Rgb(static_cast<int>(p >> 16 & 0xFF), static_cast<int>(p >> 8 & 0xFF),
                        static_cast<int>(p & 0xFF));
            }
        XDestroyImage(xi);
        return true;
    }

    void SetCursor(Cursor c) override {
        cursor_ = c;
        for (auto &[id, s] : surfaces_)
            XDefineCursor(display_, s.window, cursors_[static_cast<int>(c)]);
    }

    void GrabPointer(SurfaceId id) override {
        auto it = surfaces_.find(id);
        if (it == surfaces_.end())
            return;
        grabbed_ = id;
        XGrabPointer(display_, it->second.window, True,
                     ButtonPressMask | ButtonReleaseMask | PointerMotionMask, GrabModeAsync, GrabModeAsync,
                     None, None, CurrentTime);
        XGrabKeyboard(display_, it->second.window, True, GrabModeAsync, GrabModeAsync, CurrentTime);
    }

    void UngrabPointer() override {
        if (!grabbed_)
            return;
        grabbed_ = 0;
        XUngrabPointer(display_, CurrentTime);
        XUngrabKeyboard(display_, CurrentTime);
    }

    int Descriptor() override { return ConnectionNumber(display_); }
    void Flush() override { XFlush(display_); }
    bool HasQueuedEvents() override { return XEventsQueued(display_, QueuedAlready) > 0; }

    bool NextEvent(InputEvent &out) override {
        while (XPending(display_)) {
            XEvent e;
            XNextEvent(display_, &e);
            if (XFilterEvent(&e, None))
                continue;
            if (Convert(e, out))
                return true;
        }
        return false;
    }

  private:
    struct FontEntry {
        XftFont *font;
        std::unique_ptr<GlyphFace> face;
    };

    static int Modifiers(unsigned state) {
        return (state & ShiftMask ? kModShift : 0) | (state & ControlMask ? kModControl : 0) |
               (state & Mod1Mask ? kModAlt : 0);
    }

    static int KeyOf(KeySym k) {
        switch (k) {
        case XK_Return:
        case XK_KP_Enter:
            return kKeyEnter;
        case XK_Escape:
            return kKeyEscape;
        case XK_Tab:
        case XK_ISO_Left_Tab:
            return kKeyTab;
        case XK_BackSpace:
            return kKeyBackspace;
        case XK_Left:
            return kKeyLeft;
        case XK_Right:
            return kKeyRight;
        case XK_Up:
            return kKeyUp;
        case XK_Down:
            return kKeyDown;
        case XK_Home:
            return kKeyHome;
        case XK_End:
            return kKeyEnd;
        case XK_Prior:
            return kKeyPageUp;
        case XK_Next:
            return kKeyPageDown;
        case XK_Insert:
            return kKeyInsert;
        case XK_Delete:
            return kKeyDelete;
        case XK_Shift_L:
        case XK_Shift_R:
            return kKeyShift;
        case XK_Control_L:
        case XK_Control_R:
            return kKeyControl;
        case XK_Alt_L:
        case XK_Alt_R:
            return kKeyAlt;
        default:
            break;
        }
        if (k >= XK_F1 && k <= XK_F12)
            return kKeyF1 + static_cast<int>(k - XK_F1);
        if (k >= XK_a && k <= XK_z)
            return static_cast<int>(k - XK_a + 'A');
        if (k >= 0x20 && k < 0x7F)
            return static_cast<int>(k);
        return 0;
    }

    bool Convert(XEvent &e, InputEvent &out) {
        if (e.type == SelectionRequest) {
            AnswerSelection(e.xselectionrequest);
            return false;
        }
        if (e.type == SelectionClear) {
            if (e.xselectionclear.selection == XA_PRIMARY)
                ownsPrimary_ = false;
            else
                ownsClipboard_ = false;
            return false;
        }
        auto it = byWindow_.find(e.xany.window);
        if (it == byWindow_.end()) {
            // A key typed into a window of ours that was destroyed before the key was read (a
            // question box answered while its program is busy, typed on into): the server sent it
            // there, and it goes to the window that holds the keys now rather than nowhere.
            if (e.type != KeyPress && e.type != KeyRelease)
                return false;
            out = InputEvent{};
            return TranslateKey(e, nullptr, out);
        }
        SurfaceId id = it->second;
        XSurface &s = surfaces_[id];
        int sc = scale_;
        out = InputEvent{};
        out.surface = id;
        switch (e.type) {
        case Expose:
            if (s.wantFocus)
                GiveKeys(id, s);
            if (e.xexpose.count != 0)
                return false;
            out.type = InputEvent::kExpose;
            return true;
        case MapNotify:
            s.mapped = true;
            if (s.wantFocus)
                GiveKeys(id, s);
            return false;
        case ConfigureNotify:
            out.type = InputEvent::kConfigure;
            out.rect = Geometry(id);
            return true;
        case ClientMessage:
            if (static_cast<Atom>(e.xclient.data.l[0]) == atoms_["WM_TAKE_FOCUS"]) {
                // Taken with the message's time. A window manager that gives the focus to the window
                // under the pointer (twm) takes it off the window the pointer left with the time of
                // that crossing, and asks no further when a dialog opened under the pointer: when
                // that time is the very millisecond in which the dialog was given the focus on
                // mapping, the manager's request holds however late it comes, and the keys would
                // stay with no window. Its message for the pointer entering the dialog comes after
                // that request, with the same time, and so gives the dialog the focus back.
                // A message for another window than the one the program gave the keys to, stamped
                // no later than that gift, is the manager's answer to an event from before it: the
                // pointer seen entering a window of ours when a closing menu let the pointer go
                // (twm takes such a crossing for the pointer moving in). The program's own choice
                // is the later one and holds: the keys go back to that window, with a time after
                // the manager's.
                const Time asked = static_cast<Time>(e.xclient.data.l[1]);
                if (keysGivenTo_ && keysGivenTo_ != id && asked != CurrentTime &&
                    !TimeAfter(asked, keysGivenAt_)) {
                    if (auto held = surfaces_.find(keysGivenTo_);
                        held != surfaces_.end() && held->second.mapped)
                        GiveKeys(keysGivenTo_, held->second);
                    return false;
                }
                if (s.mapped) {
                    keysGivenTo_ = id;
                    pointerLeftSince_ = false;
                    keysTakenBack_ = 0;
                    keysGivenAt_ = asked;
                    XSetInputFocus(display_, s.window, RevertToParent, asked);
                }
                return false;
            }
            if (static_cast<Atom>(e.xclient.data.l[0]) != atoms_["WM_DELETE_WINDOW"])
                return false;
            out.type = InputEvent::kCloseRequest;
            return true;
        case FocusIn: {
            // The focus given to a window and already taken on to another (a window manager that
            // gives it to the window under the pointer while this program gives it to a window it
            // opens) is past: taken as news, it would bring the window it left back to the front.
            Window focus = 0;
            int revert = 0;
            XGetInputFocus(display_, &focus, &revert);
            if (focus != s.window && focus != PointerRoot && focus != None)
                return false;
            out.type = InputEvent::kFocusIn;
            if (s.ic)
                XSetICFocus(s.ic);
            return true;
        }
        case LeaveNotify:
            // The pointer left the window holding the keys for another or the desktop (not for a
            // control inside it). Leaving another window of ours says nothing of where the keys go.
            if (id == keysGivenTo_ && e.xcrossing.mode == NotifyNormal && e.xcrossing.detail != NotifyInferior)
                pointerLeftSince_ = true;
            return false;
        case FocusOut:
            if (e.xfocus.mode == NotifyNormal || e.xfocus.mode == NotifyWhileGrabbed)
                TakeKeysBackIfDropped(id);
            out.type = InputEvent::kFocusOut;
            if (s.ic)
                XUnsetICFocus(s.ic);
            return true;
        case MotionNotify:
            out.type = InputEvent::kMove;
            out.at = {e.xmotion.x / sc, e.xmotion.y / sc};
            out.modifiers = Modifiers(e.xmotion.state);
            out.time = e.xmotion.time;
            return true;
        case ButtonPress:
        case ButtonRelease: {
            int b = static_cast<int>(e.xbutton.button);
            out.at = {e.xbutton.x / sc, e.xbutton.y / sc};
            out.modifiers = Modifiers(e.xbutton.state);
            out.time = e.xbutton.time;
            if (b == 4 || b == 5) {
                if (e.type == ButtonRelease)
                    return false;
                out.type = InputEvent::kWheel;
                out.wheelDelta = b == 4 ? 120 : -120;
                return true;
            }
            if (b < 1 || b > 3)
                return false;
            out.type = e.type == ButtonPress ? InputEvent::kPress : InputEvent::kRelease;
            out.button = b;
            return true;
        }
        case KeyPress:
        case KeyRelease:
            return TranslateKey(e, s.ic, out);
        default:
            return false;
        }
    }

    // A key pressed or released, as an input event (a press that types text carries it, looked up
    // through the window's input context when it has one).
    bool TranslateKey(XEvent &e, XIC ic, InputEvent &out) {
        if (e.type == KeyRelease) {
            out.type = InputEvent::kKeyUp;
            out.modifiers = Modifiers(e.xkey.state);
            out.key = KeyOf(XLookupKeysym(&e.xkey, 0));
            out.time = e.xkey.time;
            return out.key != 0;
        }
        char buffer[64];
        KeySym sym = NoSymbol;
        Status status = 0;
        int n;
        if (ic)
            n = Xutf8LookupString(ic, &e.xkey, buffer, sizeof buffer, &sym, &status);
        else
            n = XLookupString(&e.xkey, buffer, sizeof buffer, &sym, nullptr);
        out.type = InputEvent::kKeyDown;
        out.modifiers = Modifiers(e.xkey.state);
        out.key = KeyOf(sym != NoSymbol ? sym : XLookupKeysym(&e.xkey, 0));
        out.time = e.xkey.time;
        if (n > 0 && (!ic || status == XLookupChars || status == XLookupBoth)) {
            out.text.assign(buffer, static_cast<std::size_t>(n));
            // Control characters are keys, not text (Enter, Tab, Escape, Backspace).
            if (out.text.size() == 1 && static_cast<unsigned char>(out.text[0]) < 0x20)
                out.text.clear();
            if (out.text == "\x7f")
                out.text.clear();
        }
        return out.key != 0 || !out.text.empty();
    }

    std::string displayName_, programName_;
    Display *display_ = nullptr;
    int screen_ = 0, depth_ = 24, scale_ = 1;
    Visual *visual_ = nullptr;
    Colormap colormap_ = 0;
    GC gc_ = nullptr;
    XIM im_ = nullptr;
    std::map<std::string, Atom> atoms_;
    std::map<SurfaceId, XSurface> surfaces_;
    std::map<Window, SurfaceId> byWindow_;
    SurfaceId nextSurface_ = 1, grabbed_ = 0;
    // The window the program (or the window manager's WM_TAKE_FOCUS) last gave the keyboard, whether
    // the pointer left it since, and how often the keys were taken back to it (TakeKeysBackIfDropped).
    SurfaceId keysGivenTo_ = 0;
    Time keysGivenAt_ = CurrentTime; // the server's time of that gift
    bool pointerLeftSince_ = false;
    int keysTakenBack_ = 0;
    std::map<Font, FontEntry> fonts_;
    const std::string interfaceFamily_ = InterfaceFontFamily(); // the user's choice or the default
    Font nextFont_ = 1;
    ::Cursor cursors_[kCursorCount] = {};
    Window selectionWindow_ = 0;
    bool ownsClipboard_ = false, ownsPrimary_ = false;
    Cursor cursor_ = Cursor::kArrow;
};

namespace {

X11Canvas::X11Canvas(X11Backend &b, XSurface &s, bool overlay, bool fresh)
    : b_(b), s_(s), target_(overlay ? s.window : s.pixmap), draw_(s.draw) {
    fresh_ = fresh;
    if (overlay) {
        draw_ = XftDrawCreate(b_.display(), s.window, b_.visual(), b_.colormap());
        ownDraw_ = true;
    }
    XSetFunction(b_.display(), b_.gc(), GXcopy);
    DoClipChanged();
}

X11Canvas::~X11Canvas() {
    XSetFunction(b_.display(), b_.gc(), GXcopy);
    if (ownDraw_ && draw_)
        XftDrawDestroy(draw_);
}

unsigned long X11Canvas::Ink(Colour c) const {
    // Inverting draws with every bit set through the xor function.
    return function_ == DrawFunction::kInvert ? 0xFFFFFFul : X11Backend::Pixel(c);
}

void X11Canvas::DoDrawFunction(DrawFunction f) {
    XSetFunction(b_.display(), b_.gc(), f == DrawFunction::kInvert ? GXxor : GXcopy);
}

template <typename Change> void X11Canvas::EditPixels(const Rect &area, Change change) {
    int sc = b_.Scale();
    Rect dest = area.Intersect(Clip()).Intersect({0, 0, s_.pixmapW / sc, s_.pixmapH / sc});
    if (dest.Empty())
        return;
    XImage *xi = XGetImage(b_.display(), target_, dest.left * sc, dest.top * sc, dest.Width() * sc,
                           dest.Height() * sc, AllPlanes, ZPixmap);
    if (!xi)
        return;
    for (int y = dest.top; y < dest.bottom; ++y)
        for (int x = dest.left; x < dest.right; ++x)
            for (int py = 0; py < sc; ++py)
                for (int px = 0; px < sc; ++px) {
                    int ix = (x - dest.left) * sc + px, iy = (y - dest.top) * sc + py;
                    unsigned long d = XGetPixel(xi, ix, iy) & 0xFFFFFF;
                    XPutPixel(xi, ix, iy, change(x, y, d));
                }
    XSetFunction(b_.display(), b_.gc(), GXcopy);
    XSetClipMask(b_.display(), b_.gc(), None);
    XPutImage(b_.display(), target_, b_.gc(), xi, 0, 0, dest.left * sc, dest.top * sc, dest.Width() * sc,
              dest.Height() * sc);
    XDestroyImage(xi);
    DoDrawFunction(function_);
    DoClipChanged();
}

void X11Canvas::DoStyledImage(const Rect &dest, const Image &image, ImageStyle style, Colour transparent,
                              Colour blend) {
    // No pixel drawn depends on the pixels beneath: the image is put in one request, its transparent
    // pixels left out by a clip mask, without reading the target back.
    int sc = b_.Scale();
    Rect area = dest.Intersect(Clip()).Intersect({0, 0, s_.pixmapW / sc, s_.pixmapH / sc});
    if (area.Empty())
        return;
    Display *d = b_.display();
    int width = area.Width() * sc, height = area.Height() * sc;
    XImage *xi = XCreateImage(d, b_.visual(), static_cast<unsigned>(b_.depth()), ZPixmap, 0, nullptr,
                              static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
    if (!xi)
        return;
    xi->data = static_cast<char *>(std::calloc(static_cast<std::size_t>(xi->bytes_per_line) * height, 1));
    if (!xi->data) {
        XDestroyImage(xi);
        return;
    }
    // The mask in the bitmap format XCreateBitmapFromData reads: rows of bytes, the first pixel the
    // lowest bit.
    int maskRow = (width + 7) / 8;
    std::vector<unsigned char> mask(static_cast<std::size_t>(maskRow) * height, 0);
    bool holes = false;
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x) {
            int sx = static_cast<int>(static_cast<long long>(x - dest.left) * image.width / dest.Width());
            int sy = static_cast<int>(static_cast<long long>(y - dest.top) * image.height / dest.Height());
            Colour p = image.pixels[static_cast<std::size_t>(sy) * image.width + sx];
            if (p == transparent) {
                holes = true;
                continue;
            }
            unsigned long ink = X11Backend::Pixel(StyledPixel(p, style, blend));
            for (int py = 0; py < sc; ++py)
                for (int px = 0; px < sc; ++px) {
                    int ix = (x - area.left) * sc + px, iy = (y - area.top) * sc + py;
                    XPutPixel(xi, ix, iy, ink);
                    mask[static_cast<std::size_t>(iy) * maskRow + ix / 8] |= static_cast<unsigned char>(1u << (ix % 8));
                }
        }
    XSetFunction(d, b_.gc(), GXcopy);
    Pixmap clip = None;
    if (holes) {
        clip = XCreateBitmapFromData(d, target_, reinterpret_cast<const char *>(mask.data()),
                                     static_cast<unsigned>(width), static_cast<unsigned>(height));
        XSetClipMask(d, b_.gc(), clip);
        XSetClipOrigin(d, b_.gc(), area.left * sc, area.top * sc);
    }
    XPutImage(d, target_, b_.gc(), xi, 0, 0, area.left * sc, area.top * sc, static_cast<unsigned>(width),
              static_cast<unsigned>(height));
    XDestroyImage(xi);
    if (clip != None)
        XFreePixmap(d, clip);
    DoDrawFunction(function_);
    DoClipChanged(); // the clip rectangle again, from the origin
}

void X11Canvas::DoClipChanged() {
    int sc = b_.Scale();
    Rect c = Clip().Intersect({0, 0, 100000, 100000});
    XRectangle r{static_cast<short>(c.left * sc), static_cast<short>(c.top * sc),
                 static_cast<unsigned short>(c.Width() * sc), static_cast<unsigned short>(c.Height() * sc)};
    XSetClipRectangles(b_.display(), b_.gc(), 0, 0, &r, 1, Unsorted);
    XftDrawSetClipRectangles(draw_, 0, 0, &r, 1);
}

void X11Canvas::DoFill(const Rect &r, Colour c) {
    int sc = b_.Scale();
    XSetForeground(b_.display(), b_.gc(), Ink(c));
    XFillRectangle(b_.display(), target_, b_.gc(), r.left * sc, r.top * sc, r.Width() * sc, r.Height() * sc);
}

void X11Canvas::DoLine(Point a, Point b, Colour c) {
    int sc = b_.Scale();
    XSetForeground(b_.display(), b_.gc(), Ink(c));
    // A line of logical pixels: each is an sc x sc square.
    int dx = std::abs(b.x - a.x), dy = std::abs(b.y - a.y), steps = std::max(dx, dy);
    for (int i = 0; i <= steps; ++i) {
        int x = a.x + (steps ? (b.x - a.x) * i / steps : 0);
        int y = a.y + (steps ? (b.y - a.y) * i / steps : 0);
        XFillRectangle(b_.display(), target_, b_.gc(), x * sc, y * sc, sc, sc);
    }
}

void X11Canvas::DoText(const Rect &clip, Point at, std::string_view text, Font font, Colour c) {
    XftFont *f = b_.FontOf(font);
    GlyphFace *face = b_.FaceOf(font);
    if (!f || !face)
        return;
    int sc = b_.Scale();
    // Each glyph at the pen position the face's advances give (what MeasureText adds up); only the
    // glyphs that reach into the clip are sent, so a text far longer than the window still draws
    // its visible part although X coordinates are 16-bit.
    const long baseline = static_cast<long>(at.y) * sc + face->Ascent();
    const long reach = 2L * (face->Ascent() + face->Descent()) + 1; // a glyph's overhang at most
    const long left = static_cast<long>(clip.left) * sc - reach, right = static_cast<long>(clip.right) * sc + reach;
    if (baseline < -30000 || baseline > 30000)
        return;
    std::vector<XftCharSpec> specs;
    const long start = static_cast<long>(at.x) * sc;
    face->Place(DecodeGlyphs(text), [&](char32_t glyph, int x) {
        const long gx = start + x;
        if (gx >= left && gx <= right)
            specs.push_back({static_cast<FcChar32>(glyph), static_cast<short>(gx), static_cast<short>(baseline)});
    });
    if (specs.empty())
        return;
    XRectangle r{static_cast<short>(clip.left * sc), static_cast<short>(clip.top * sc),
                 static_cast<unsigned short>(clip.Width() * sc),
                 static_cast<unsigned short>(clip.Height() * sc)};
    XftDrawSetClipRectangles(draw_, 0, 0, &r, 1);
    XRenderColor rc{static_cast<unsigned short>(Red(c) * 257), static_cast<unsigned short>(Green(c) * 257),
                    static_cast<unsigned short>(Blue(c) * 257), 0xFFFF};
    XftColor colour;
    XftColorAllocValue(b_.display(), b_.visual(), b_.colormap(), &rc, &colour);
    XftDrawCharSpec(draw_, &colour, f, specs.data(), static_cast<int>(specs.size()));
    XftColorFree(b_.display(), b_.visual(), b_.colormap(), &colour);
    DoClipChanged();
}

void X11Canvas::DoImage(Point at, const Image &image, RasterOp op) {
    if (!ImageValid(image))
        return;
    EditPixels(RectXYWH(at.x, at.y, image.width, image.height), [&](int x, int y, unsigned long d) {
        unsigned long src =
            X11Backend::Pixel(image.pixels[static_cast<std::size_t>(y - at.y) * image.width + (x - at.x)]);
        return op == RasterOp::kCopy  ? src
               : op == RasterOp::kAnd ? (d & src)
                                      : (d | (~src & 0xFFFFFF));
    });
}

} // namespace

std::unique_ptr<Backend> MakeX11Backend(std::string displayName, std::string programName) {
    return std::make_unique<X11Backend>(std::move(displayName), std::move(programName));
}

void SetTraceHook(void (*hook)(const char *)) { traceHook = hook; }

} // namespace wsys

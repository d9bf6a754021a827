// The X11 backend and a window manager that gives the keyboard focus to the window under the pointer
// (twm): the window manager's side is played by a connection of the test's own, on the private X
// server of the x11.window-wmfocus case (the test is skipped elsewhere).
#include "platform/window/backend.h"
#include "platform/window/window.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <poll.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace wsys {
namespace {

class WindowManagerFocus : public ::testing::Test {
  protected:
    void SetUp() override {
        const char *run = std::getenv("QP44_WMFOCUS_CHECK");
        if (!run || std::strcmp(run, "1") != 0 || !std::getenv("DISPLAY"))
            GTEST_SKIP() << "runs on the private X server of x11.window-wmfocus";
        std::string error;
        ASSERT_TRUE(StartWindowSystem(MakeX11Backend("", "window_tests"), error)) << error;
        started_ = true;
        wm_ = XOpenDisplay(nullptr);
        ASSERT_NE(wm_, nullptr);
    }
    void TearDown() override {
        if (wm_)
            XCloseDisplay(wm_);
        if (started_)
            StopWindowSystem();
    }

    // Handles the layer's input until the X server says the window holds the keyboard focus; false
    // when it does not within the bound (the wait ends on the result, the bound only on a failure).
    bool PumpUntilFocused(Window window) {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (;;) {
            Flush();
            while (IsMessagePending()) {
                WindowMessage m;
                if (!TakeMessage(&m))
                    break;
                TranslateAndDispatch(m);
            }
            Window focus = None;
            int revert = 0;
            XGetInputFocus(wm_, &focus, &revert);
            if (focus == window)
                return true;
            if (std::chrono::steady_clock::now() > until)
                return false;
            pollfd p{PumpDescriptor(), POLLIN, 0};
            ::poll(&p, 1, 20);
        }
    }

    // The top-level X window titled so.
    Window Named(const char *title) {
        Window root = 0, parent = 0, *children = nullptr, found = None;
        unsigned count = 0;
        if (!XQueryTree(wm_, DefaultRootWindow(wm_), &root, &parent, &children, &count))
            return None;
        for (unsigned i = 0; i < count && found == None; ++i) {
            char *name = nullptr;
            if (XFetchName(wm_, children[i], &name) && name && std::strcmp(name, title) == 0)
                found = children[i];
            if (name)
                XFree(name);
        }
        if (children)
            XFree(children);
        return found;
    }

    // The X server's time now: the time of a change to a property of a window of the manager's own.
    Time ServerTime() {
        Window own = XCreateSimpleWindow(wm_, DefaultRootWindow(wm_), 0, 0, 1, 1, 0, 0, 0);
        XSelectInput(wm_, own, PropertyChangeMask);
        XChangeProperty(wm_, own, XA_WM_NAME, XA_STRING, 8, PropModeAppend, nullptr, 0);
        XEvent e;
        XWindowEvent(wm_, own, PropertyChangeMask, &e);
        XDestroyWindow(wm_, own);
        return e.xproperty.time;
    }

    // The window manager's WM_TAKE_FOCUS message of that time, as ICCCM has a manager hand a window
    // the focus.
    void SendTakeFocus(Window window, Time time) {
        XEvent message{};
        message.xclient.type = ClientMessage;
        message.xclient.window = window;
        message.xclient.message_type = XInternAtom(wm_, "WM_PROTOCOLS", False);
        message.xclient.format = 32;
        message.xclient.data.l[0] = static_cast<long>(XInternAtom(wm_, "WM_TAKE_FOCUS", False));
        message.xclient.data.l[1] = static_cast<long>(time);
        XSendEvent(wm_, window, False, NoEventMask, &message);
        XSync(wm_, False);
    }

    bool started_ = false;
    Display *wm_ = nullptr;
};

// A dialog opens under the pointer. The window manager takes the focus off the window the pointer
// left (to the pointer's root) with the time of that crossing, which can be the very millisecond in
// which the program gave the dialog the focus (so the manager's request, however late it comes,
// holds); then, for the pointer entering the dialog, it hands the focus to the dialog by the
// WM_TAKE_FOCUS message of that time. The dialog holds the keys in the end.
TEST_F(WindowManagerFocus, ADialogTakesTheFocusTheManagerHandsIt) {
    WindowSpec spec;
    spec.kind = Kind::kTopLevel;
    spec.text = "Focus Dialog";
    spec.rect = RectXYWH(100, 100, 300, 200);
    spec.style = kStyleVisible;
    Handle dialog = CreateWindow(spec);
    ASSERT_NE(dialog, 0u);
    Flush();
    Window window = Named("Focus Dialog");
    ASSERT_NE(window, None);
    ASSERT_TRUE(PumpUntilFocused(window)) << "the dialog did not take the focus on showing";

    Atom takeFocus = XInternAtom(wm_, "WM_TAKE_FOCUS", False);
    Atom *protocols = nullptr;
    int count = 0;
    bool takes = false;
    if (XGetWMProtocols(wm_, window, &protocols, &count)) {
        for (int i = 0; i < count; ++i)
            takes = takes || protocols[i] == takeFocus;
        XFree(protocols);
    }
    EXPECT_TRUE(takes) << "the dialog does not take the focus a window manager hands it (WM_TAKE_FOCUS)";

    Time now = ServerTime();
    XSetInputFocus(wm_, PointerRoot, RevertToPointerRoot, now);
    SendTakeFocus(window, now);
    EXPECT_TRUE(PumpUntilFocused(window)) << "the keys stay with the window under the pointer, not the dialog";
    DestroyWindow(dialog);
}

// A window with a View menu holds the keys while the pointer rests on another window of the program.
// The menu opened and cancelled by keys grabs the pointer and lets it go: the server tells the window
// under the pointer that the pointer came back to it, and a window manager whose keys follow the
// pointer (twm) takes that for the pointer entering: it gives that window the focus, with the
// crossing's time, and sends it WM_TAKE_FOCUS of that time. The window whose menu closed holds the
// keys in the end.
TEST_F(WindowManagerFocus, AClosedMenuKeepsTheKeysFromTheWindowUnderThePointer) {
    WindowSpec spec;
    spec.kind = Kind::kTopLevel;
    spec.style = kStyleVisible;
    spec.text = "Focus Under Pointer";
    spec.rect = RectXYWH(500, 100, 300, 200);
    Handle under = CreateWindow(spec);
    spec.text = "Focus Menu Owner";
    spec.rect = RectXYWH(50, 100, 300, 200);
    Handle owner = CreateWindow(spec);
    ASSERT_NE(under, 0u);
    ASSERT_NE(owner, 0u);
    Handle bar = CreateMenuBar();
    Handle view = CreatePopupMenu();
    AppendMenuItem(view, 1, "&Refresh");
    AppendSubmenu(bar, view, "&View");
    SetWindowMenu(owner, bar);
    Flush();
    Window ownerWindow = Named("Focus Menu Owner"), underWindow = Named("Focus Under Pointer");
    ASSERT_NE(ownerWindow, None);
    ASSERT_NE(underWindow, None);
    ASSERT_TRUE(PumpUntilFocused(ownerWindow)) << "the window with the menu did not take the focus on showing";
    // The manager watches the pointer come into the other window.
    XSelectInput(wm_, underWindow, EnterWindowMask);
    XWarpPointer(wm_, None, underWindow, 0, 0, 0, 0, 100, 100);
    XSync(wm_, False);
    XEvent crossing;
    while (XCheckTypedWindowEvent(wm_, underWindow, EnterNotify, &crossing)) {
    }
    ASSERT_TRUE(PumpUntilFocused(ownerWindow));

    TranslateAndDispatch({owner, kMsgKeyDown, 'V', kModAlt});
    Flush();
    TranslateAndDispatch({owner, kMsgKeyDown, kKeyEscape, 0});
    Flush();
    // The crossing of the pointer let go, and the manager's answer to it.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    bool crossed = false;
    while (!crossed && std::chrono::steady_clock::now() < until) {
        XSync(wm_, False);
        crossed = XCheckTypedWindowEvent(wm_, underWindow, EnterNotify, &crossing) != 0;
        if (!crossed) {
            pollfd p{ConnectionNumber(wm_), POLLIN, 0};
            ::poll(&p, 1, 20);
        }
    }
    ASSERT_TRUE(crossed) << "the menu did not let the pointer go";
    XSetInputFocus(wm_, underWindow, RevertToPointerRoot, crossing.xcrossing.time);
    SendTakeFocus(underWindow, crossing.xcrossing.time);
    EXPECT_TRUE(PumpUntilFocused(ownerWindow)) << "the keys went to the window under the pointer";
    EXPECT_EQ(GetActiveWindow(), owner);
    DestroyWindow(owner);
    DestroyWindow(under);
}

// A reparenting window manager (twm) maps a new window inside a frame of its own: the window is mapped
// first, and shows only once the frame is mapped after it, which a busy manager does late. The
// window asks for the keys on mapping, when the server would refuse them to a window that does not
// show; it takes them once its frame shows. The manager's side runs on a thread of its own, since
// the program waits for its window to be mapped.
TEST_F(WindowManagerFocus, AWindowTakesTheKeysOnceItsFrameShows) {
    Window root = DefaultRootWindow(wm_);
    XSelectInput(wm_, root, SubstructureRedirectMask);
    XSync(wm_, False);
    std::atomic<bool> asked{false}, mapFrame{false}, framed{false};
    std::atomic<Window> client{None};
    std::thread manager([&] {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        Window frame = None;
        while (std::chrono::steady_clock::now() < until && !framed) {
            while (XPending(wm_)) {
                XEvent e;
                XNextEvent(wm_, &e);
                if (e.type == MapRequest && frame == None) {
                    XWindowAttributes a{};
                    XGetWindowAttributes(wm_, e.xmaprequest.window, &a);
                    frame = XCreateSimpleWindow(wm_, root, a.x, a.y, static_cast<unsigned>(a.width),
                                                static_cast<unsigned>(a.height) + 20, 0, 0, 0);
                    XReparentWindow(wm_, e.xmaprequest.window, frame, 0, 20);
                    XMapWindow(wm_, e.xmaprequest.window);
                    XSync(wm_, False);
                    client = e.xmaprequest.window;
                    asked = true;
                } else if (e.type == ConfigureRequest) {
                    XWindowChanges c{};
                    c.x = e.xconfigurerequest.x;
                    c.y = e.xconfigurerequest.y;
                    c.width = e.xconfigurerequest.width;
                    c.height = e.xconfigurerequest.height;
                    XConfigureWindow(wm_, e.xconfigurerequest.window,
                                     static_cast<unsigned>(e.xconfigurerequest.value_mask) &
                                         (CWX | CWY | CWWidth | CWHeight),
                                     &c);
                }
            }
            if (mapFrame && frame != None && !framed) {
                XMapWindow(wm_, frame);
                XSync(wm_, False);
                framed = true;
            }
            pollfd p{ConnectionNumber(wm_), POLLIN, 0};
            ::poll(&p, 1, 20);
        }
    });
    WindowSpec spec;
    spec.kind = Kind::kTopLevel;
    spec.style = kStyleVisible;
    spec.text = "Focus Framed";
    spec.rect = RectXYWH(100, 100, 300, 200);
    Handle window = CreateWindow(spec);
    Flush();
    // The window is mapped and has asked for the keys; its frame shows only now.
    mapFrame = true;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!framed && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    manager.join();
    ASSERT_TRUE(asked && framed) << "the window was never mapped";
    XSelectInput(wm_, root, NoEventMask);
    XSync(wm_, False);
    EXPECT_TRUE(PumpUntilFocused(client)) << "the window did not take the keys once its frame showed";
    DestroyWindow(window);
}

} // namespace
} // namespace wsys

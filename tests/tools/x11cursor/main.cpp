// x11cursor wait NAME SECONDS: waits until the X server shows the cursor NAME ("watch" or
// "left_ptr", the cursors of the cursor font) wherever the pointer is, for at most SECONDS seconds.
// It prints "ready" once it watches (what the check does next is seen), then "seen" and ends with 0
// when the cursor shows, or ends with 1 when the time runs out.
//
// A cursor is known by its picture: the server names no font cursor, so the tool first shows the
// cursor NAME itself in a small window of its own under the pointer, keeps its picture and closes
// that window, before it starts to watch.
#include <X11/Xlib.h>
#include <X11/cursorfont.h>
#include <X11/extensions/Xfixes.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace {

struct Picture {
    int width = 0, height = 0, xhot = 0, yhot = 0;
    std::uint64_t hash = 0;
    bool operator==(const Picture &) const = default;
};

std::optional<Picture> Shown(Display *display) {
    XFixesCursorImage *image = XFixesGetCursorImage(display);
    if (!image)
        return std::nullopt;
    Picture picture{image->width, image->height, image->xhot, image->yhot, 14695981039346656037ull};
    for (int i = 0; i < image->width * image->height; ++i) {
        picture.hash ^= static_cast<std::uint32_t>(image->pixels[i]);
        picture.hash *= 1099511628211ull;
    }
    XFree(image);
    return picture;
}

// The picture of a cursor of the cursor font, shown for a moment under the pointer.
std::optional<Picture> FontCursorPicture(Display *display, unsigned shape) {
    Window root = DefaultRootWindow(display), child = 0;
    int x = 0, y = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    XQueryPointer(display, root, &root, &child, &x, &y, &wx, &wy, &mask);
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.cursor = XCreateFontCursor(display, shape);
    Window window = XCreateWindow(display, root, x - 4, y - 4, 9, 9, 0, 0, InputOnly, CopyFromParent,
                                  CWOverrideRedirect | CWCursor, &attributes);
    XMapRaised(display, window);
    XSync(display, False);
    std::optional<Picture> picture = Shown(display);
    XDestroyWindow(display, window);
    XFreeCursor(display, attributes.cursor);
    XSync(display, False);
    return picture;
}

int Usage() {
    std::fprintf(stderr, "usage: x11cursor wait watch|left_ptr SECONDS\n");
    return 2;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 4 || std::strcmp(argv[1], "wait") != 0)
        return Usage();
    unsigned shape = 0;
    if (std::strcmp(argv[2], "watch") == 0)
        shape = XC_watch;
    else if (std::strcmp(argv[2], "left_ptr") == 0)
        shape = XC_left_ptr;
    else
        return Usage();
    double seconds = std::atof(argv[3]);
    Display *display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "x11cursor: cannot open the display\n");
        return 2;
    }
    int eventBase = 0, errorBase = 0;
    if (!XFixesQueryExtension(display, &eventBase, &errorBase)) {
        std::fprintf(stderr, "x11cursor: the server has no XFIXES\n");
        return 2;
    }
    std::optional<Picture> wanted = FontCursorPicture(display, shape);
    if (!wanted) {
        std::fprintf(stderr, "x11cursor: no cursor picture\n");
        return 2;
    }
    XFixesSelectCursorInput(display, DefaultRootWindow(display), XFixesDisplayCursorNotifyMask);
    XSync(display, False);
    std::printf("ready\n");
    std::fflush(stdout);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        // Every change of the shown cursor is an event; the one shown now is checked first.
        if (Shown(display) == wanted) {
            std::printf("seen\n");
            return 0;
        }
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return 1;
        pollfd fd{ConnectionNumber(display), POLLIN, 0};
        poll(&fd, 1, static_cast<int>(std::min<long long>(left.count(), 100)));
    }
}

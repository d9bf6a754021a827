// The backend seam of the window layer: surfaces for top-level and popup windows, fonts, drawing,
// cursors, a pointer grab and the input event source. The headless and X11 backends implement it.
#pragma once

#include "platform/window/window.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace wsys {

using SurfaceId = std::uint32_t;

struct SurfaceSpec {
    bool popup = false; // override-redirect, no decoration
    Rect rect;          // the frame corner on the screen and the window's own size
    bool placeBySystem = false;
    std::string title;
    SurfaceId owner = 0; // the owner's surface (a transient window)
    bool topmost = false;
};

// One event from the backend, in surface coordinates (logical pixels).
struct InputEvent {
    enum Type : std::uint8_t {
        kMove,
        kPress,
        kRelease,
        kWheel,
        kKeyDown,
        kKeyUp,
        kCloseRequest, // the window manager asked to close the surface
        kExpose,
        kConfigure, // rect: the new frame corner and size
        kFocusIn,
        kFocusOut,
    };
    Type type = kMove;
    SurfaceId surface = 0;
    Point at;
    int button = 0; // 1 left, 2 middle, 3 right
    int key = 0;    // a KeyCode
    int modifiers = 0;
    int wheelDelta = 0;
    std::string text; // what a key press typed (UTF-8)
    Rect rect;
    std::uint64_t time = 0; // milliseconds
};

// What a box, dialog or popup menu asks the backend before its modal loop runs (headless tests
// answer it; on screen the user does).
struct ModalInfo {
    std::string kind; // "box", "dialog" or "menu"
    std::string title;
    std::string text;
    std::vector<int> buttons; // a box's button ids, the first being the default
    int cancelId = 0;         // the box's Cancel (or only) button
};
struct ModalAnswer {
    int id = 0;                  // a button or menu entry; 0 cancels a menu
    std::function<void()> drive; // or input to feed, after which the loop runs
};

class Backend {
  public:
    virtual ~Backend();

    // Connects; false with a message naming what could not be opened.
    virtual bool Start(std::string &error) = 0;
    virtual bool IsHeadless() const = 0;

    // 0 when the window system makes no window.
    virtual SurfaceId CreateSurface(const SurfaceSpec &spec) = 0;
    virtual void DestroySurface(SurfaceId surface) = 0;
    virtual void SetTitle(SurfaceId surface, std::string_view title) = 0;
    virtual void SetIcon(SurfaceId surface, const Image &icon) = 0;
    // Sets the window's size, and places the frame corner where `place` says the program gave the
    // place (any place, 0,0 included); without, a window the system places keeps its own choice.
    virtual void Move(SurfaceId surface, const Rect &rect, bool place) = 0;
    // The smallest size the window manager lets the user give the surface (0, 0: none).
    virtual void SetMinimumSize(SurfaceId surface, Point size) = 0;
    // The frame corner and the window's own size.
    virtual Rect Geometry(SurfaceId surface) = 0;
    // How far a shown window's frame (its window manager's borders and title bar) reaches beyond the
    // window on each side, in the Rect's fields: all 0 without a window manager.
    virtual Rect FrameMargins(SurfaceId) { return {}; }
    // Where the window's own corner lies from its frame's corner (the frame's left and top margins),
    // as of the last Geometry: a point of the surface lies on the screen that far beyond the corner
    // Geometry gives. Asked as the pointer moves, so a backend answers it without asking its server.
    virtual Point ClientOffset(SurfaceId surface) {
        const Rect m = FrameMargins(surface);
        return {m.left, m.top};
    }
    virtual void Show(SurfaceId surface, Show how) = 0;
    virtual void Raise(SurfaceId surface) = 0;
    virtual void Focus(SurfaceId surface) = 0;
    virtual Point ScreenSize() = 0;
    virtual int Scale() const { return 1; }

    // A font: a backend id (0 when none could be made), the face given and the metrics.
    virtual Font MakeFont(std::string_view face, int height, bool bold, std::string &actualFace,
                          FontMetrics &metrics) = 0;
    virtual void FreeFont(Font font) = 0;
    virtual int MeasureText(Font font, std::string_view text) = 0;

    virtual std::unique_ptr<Canvas> BeginPaint(SurfaceId surface) = 0;
    virtual void EndPaint(SurfaceId surface, Canvas &canvas) = 0;

    virtual void SetCursor(Cursor cursor) = 0;
    virtual void GrabPointer(SurfaceId surface) = 0;
    virtual void UngrabPointer() = 0;

    // Readable when events may be waiting.
    virtual int Descriptor() = 0;
    // Takes the next event without waiting.
    virtual bool NextEvent(InputEvent &event) = 0;
    virtual void Flush() {}
    // Events the backend has already read from its connection but not yet handed out (they make
    // the connection's descriptor quiet although input waits).
    virtual bool HasQueuedEvents() { return false; }

    // The clipboard (the CLIPBOARD selection on X11).
    virtual void SetClipboard(std::string_view text) { clipboard_ = text; }
    virtual std::string GetClipboard() { return clipboard_; }

    // The surface's pixels as last painted (false when the backend keeps none).
    virtual bool Capture(SurfaceId, Image &) { return false; }
    // The font families installed (scalable ones), sorted.
    virtual std::vector<std::string> FontFamilies() { return {}; }

    // Asked when a box, dialog or popup menu opens; none lets its modal loop serve real input.
    virtual std::optional<ModalAnswer> Respond(const ModalInfo &) { return std::nullopt; }

    // The timers' clock in milliseconds (by default the monotonic clock), and a descriptor that is
    // readable once the armed time has come (by default a timerfd); ArmTimer(0) disarms it.
    virtual std::uint64_t TimerNow();
    virtual int TimerDescriptor();
    virtual void ArmTimer(std::uint64_t due);

    // Maximizes or restores through a window manager: false when there is none (the layer then
    // places the window itself).
    virtual bool Maximize(SurfaceId, bool) { return false; }
    // Whether a window manager places the windows the program leaves to the system; without one
    // (and headless) the layer places them itself.
    virtual bool SystemPlacesWindows() { return false; }
    virtual void Beep() {}
    // The PRIMARY selection.
    virtual void SetPrimary(std::string_view text) { primary_ = text; }
    virtual std::string GetPrimary() { return primary_; }
    // Drawing outside a paint, over the surface's current pixels (none: not supported).
    virtual std::unique_ptr<Canvas> BeginOverlay(SurfaceId) { return nullptr; }
    virtual void EndOverlay(SurfaceId, Canvas &) {}
    // Whether the backend tells, by a focus-in event, when the X focus it was asked to give has
    // arrived (keys typed before that still come from the window that held it).
    virtual bool ReportsFocusArrival() const { return false; }

  protected:
    std::string clipboard_, primary_;

  private:
    int timerFd_ = -1;
};

// The X11 backend on a display (empty: $DISPLAY); windows get WM_CLASS after the program name.
std::unique_ptr<Backend> MakeX11Backend(std::string displayName, std::string programName);
// Where the backends trace what they survive (X protocol errors); none by default.
void SetTraceHook(void (*hook)(const char *));

// The process's window system: the layer's state over one backend. The program makes it; the
// layer's free functions work on it while it lives.
class WindowSystem;
// Starts the layer on the backend (false with the backend's message); Stop ends it.
bool StartWindowSystem(std::unique_ptr<Backend> backend, std::string &error);
void StopWindowSystem();
bool WindowSystemRunning();
Backend &CurrentBackend();

} // namespace wsys

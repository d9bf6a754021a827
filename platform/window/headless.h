// The headless backend: deterministic fonts and screen, one recorded display list per surface, and
// synthetic input fed into the same path as X events. Tests and `--headless` programs use it.
#pragma once

#include "platform/os/event.h"
#include "platform/window/backend.h"
#include "platform/window/fontface.h"
#include "platform/window/layoutcheck.h"

#include <deque>
#include <map>
#include <mutex>
#include <utility>

namespace wsys {

class HeadlessBackend : public Backend {
  public:
    // Whatever the face: the fixed font is 7 x 14 pixels per character, the label font 6 x 13 (unless
    // the test asks for the installed fonts).
    static constexpr int kFixedWidth = 7, kFixedHeight = 14, kLabelWidth = 6, kLabelHeight = 13;

    struct Surface {
        bool popup = false, visible = false, iconic = false, topmost = false;
        // The place is the program's (a window manager is told it), not the system's choice.
        bool placed = false;
        Rect rect;
        Point minimumSize; // what its window manager is told: 0, 0 for none
        std::string title;
        SurfaceId owner = 0;
        std::string icon;                     // the icon's name, empty for none
        std::vector<std::string> displayList; // what the paints show, one line per canvas operation
        // Where each window's lines lie in the display list, in paint order (0: the menu bar): a paint
        // that draws only some windows keeps the others' lines.
        struct WindowLines {
            Handle window = 0;
            std::size_t first = 0, count = 0;
        };
        std::vector<WindowLines> windows;
        std::vector<std::string> overlay;     // drawn outside a paint since the last paint
        int paints = 0;
    };
    // A box, dialog or popup menu that opened, and how it was answered.
    struct ModalRecord {
        ModalInfo info;
        bool expected = false;
        int answer = 0;
    };

    HeadlessBackend();

    // ---- The test side
    void SetScreenSize(Point size) { screen_ = size; }
    // Whether a window manager is thought to place the windows left to the system (none by default:
    // the layer places them, beside the shown ones).
    void SetSystemPlacesWindows(bool places) { systemPlaces_ = places; }
    const Surface *GetSurface(SurfaceId id) const;
    // Times that are 0 get the next tick of the synthetic clock. Another thread may feed (a test of
    // input arriving while the main loop waits); everything else is the main thread's.
    void Feed(InputEvent event);
    std::uint64_t Now() const { return clock_; }
    void Advance(std::uint64_t milliseconds) { clock_ += milliseconds; }
    // The timers' clock: it moves only when a test moves it (Driver::AdvanceClock), not with input.
    std::uint64_t TimerClock() const { return timerClock_; }
    void SetTimerClock(std::uint64_t milliseconds);
    std::uint64_t ArmedTimer() const { return armed_; }
    int Beeps() const { return beeps_; }
    void QueueAnswer(ModalAnswer answer) { answers_.push_back(std::move(answer)); }
    std::size_t QueuedAnswers() const { return answers_.size(); }
    const std::vector<ModalRecord> &Modals() const { return modals_; }
    void ClearModals() { modals_.clear(); }
    int UnexpectedModals() const;
    Cursor CurrentCursor() const { return cursor_; }
    // Every cursor set since the last clear, in order: a cursor shown only while a command works is
    // gone again when the command returns, and this is where a test still sees it.
    const std::vector<Cursor> &CursorHistory() const { return cursorHistory_; }
    void ClearCursorHistory() { cursorHistory_.clear(); }
    SurfaceId Grabbed() const { return grabbed_; }
    SurfaceId Focused() const { return focused_; }
    // The surfaces raised, in order.
    const std::vector<SurfaceId> &Raised() const { return raised_; }
    // From now on no font can be made (as when the machine has none).
    void RefuseFonts(bool refuse) { refuseFonts_ = refuse; }
    // From now on fonts are the machine's installed fonts, measured glyph by glyph as the X11 backend
    // places them (the layout check needs the widths a user sees), the interface face being the
    // family given (the default one, not the user's $QP44_UI_FONT: a test's widths do not depend on
    // who runs it); before, every glyph of a face is as wide as the next. Fonts made before keep
    // their measure.
    void UseInstalledFonts(bool use, std::string interfaceFamily = kDefaultInterfaceFamily) {
        installedFonts_ = use;
        interfaceFamily_ = std::move(interfaceFamily);
    }
    bool UsesInstalledFonts() const { return installedFonts_; }
    // While on, every text a paint draws is checked as the layout check does (windows in `skip` and
    // everything in them left out); the faults gather until taken.
    void WatchLayout(bool watch, std::vector<Handle> skip = {}) {
        watchLayout_ = watch;
        layoutSkip_ = std::move(skip);
    }
    std::vector<LayoutFault> TakeLayoutFaults() { return std::exchange(layoutFaults_, {}); }
    // The paints' canvases tell the backend each text they measure.
    void MeasuredText(Handle window, const Rect &rect, std::string_view text, int width, int align);
    // From now on no top-level or popup window can be made (CreateWindow answers 0).
    void RefuseSurfaces(bool refuse) { refuseSurfaces_ = refuse; }
    std::vector<std::string> FontFamilies() override {
        return {"DejaVu Sans", "DejaVu Sans Mono", "DejaVu Serif"};
    }

    // ---- Backend
    bool Start(std::string &) override { return true; }
    bool IsHeadless() const override { return true; }
    SurfaceId CreateSurface(const SurfaceSpec &spec) override;
    void DestroySurface(SurfaceId surface) override;
    void SetTitle(SurfaceId surface, std::string_view title) override;
    void SetIcon(SurfaceId surface, const Image &icon) override;
    void Move(SurfaceId surface, const Rect &rect, bool place) override;
    void SetMinimumSize(SurfaceId surface, Point size) override;
    Rect Geometry(SurfaceId surface) override;
    // A window manager's frame around every shown top-level surface from now on (test side).
    void SetFrameMargins(const Rect &margins) { frameMargins_ = margins; }
    Rect FrameMargins(SurfaceId surface) override {
        const Surface *s = GetSurface(surface);
        return s && !s->popup && s->visible ? frameMargins_ : Rect{};
    }
    void Show(SurfaceId surface, wsys::Show how) override;
    void Raise(SurfaceId surface) override { raised_.push_back(surface); }
    // The X focus: the surface last given it (a destroyed surface leaves none, as X reverts it).
    // With the focus told (TellFocus), the program hears of it by a focus-in behind the input fed
    // before, as from an X server: keys fed ahead still name the surface that held the focus then.
    void Focus(SurfaceId surface) override;
    bool ReportsFocusArrival() const override { return tellFocus_; }
    void TellFocus(bool tell) { tellFocus_ = tell; }
    Point ScreenSize() override { return screen_; }
    bool SystemPlacesWindows() override { return systemPlaces_; }
    Font MakeFont(std::string_view face, int height, bool bold, std::string &actualFace, FontMetrics &metrics) override;
    void FreeFont(Font font) override {
        fonts_.erase(font);
        faces_.erase(font);
    }
    int MeasureText(Font font, std::string_view text) override;
    // How many texts were measured so far (what a layout's cost grows with).
    long TextMeasures() const { return textMeasures_; }
    std::unique_ptr<Canvas> BeginPaint(SurfaceId surface) override;
    void EndPaint(SurfaceId surface, Canvas &canvas) override;
    void SetCursor(Cursor cursor) override {
        cursor_ = cursor;
        cursorHistory_.push_back(cursor);
    }
    void GrabPointer(SurfaceId surface) override { grabbed_ = surface; }
    void UngrabPointer() override { grabbed_ = 0; }
    int Descriptor() override { return ready_.Handle().fd; }
    bool NextEvent(InputEvent &event) override;
    std::optional<ModalAnswer> Respond(const ModalInfo &info) override;
    std::uint64_t TimerNow() override { return timerClock_; }
    int TimerDescriptor() override { return timerReady_.Handle().fd; }
    void ArmTimer(std::uint64_t due) override;
    void Beep() override { ++beeps_; }
    std::unique_ptr<Canvas> BeginOverlay(SurfaceId surface) override;
    void EndOverlay(SurfaceId surface, Canvas &canvas) override;

  private:
    std::map<SurfaceId, Surface> surfaces_;
    SurfaceId nextSurface_ = 1;
    std::map<Font, int> fonts_; // font -> character width
    std::map<Font, std::unique_ptr<GlyphFace>> faces_; // the installed fonts' faces
    bool installedFonts_ = false;
    std::string interfaceFamily_ = kDefaultInterfaceFamily;
    bool watchLayout_ = false;
    std::vector<Handle> layoutSkip_;
    std::vector<LayoutFault> layoutFaults_;
    Font nextFont_ = 1;
    Point screen_{1024, 768};
    // Tests run as under a window manager unless they ask for a screen without one.
    bool systemPlaces_ = true;
    Rect frameMargins_;
    std::mutex eventsMutex_;
    std::deque<InputEvent> events_;
    Event ready_{EventReset::kManual};
    std::uint64_t clock_ = 1000;
    std::deque<ModalAnswer> answers_;
    std::vector<ModalRecord> modals_;
    Cursor cursor_ = Cursor::kArrow;
    long textMeasures_ = 0;
    std::vector<Cursor> cursorHistory_;
    SurfaceId grabbed_ = 0, focused_ = 0;
    bool tellFocus_ = false;
    std::vector<SurfaceId> raised_;
    bool refuseFonts_ = false;
    bool refuseSurfaces_ = false;
    std::uint64_t timerClock_ = 0, armed_ = 0;
    Event timerReady_{EventReset::kManual};
    int beeps_ = 0;
};

// The number of glyphs a text shows: a valid UTF-8 sequence is one glyph, any other byte one
// Latin-1 glyph.
int CountGlyphs(std::string_view text);
// The glyphs' code points.
std::u32string DecodeGlyphs(std::string_view text);

} // namespace wsys

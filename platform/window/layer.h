// The window layer's own state, shared by its source files (not part of its interface).
#pragma once

#include "platform/os/event.h"
#include "platform/window/backend.h"

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>

namespace wsys {

// A list box's rows: the texts in one arena, an offset and a length per row, and one selection byte.
struct ListState {
    std::string arena;
    std::vector<std::uint32_t> offsets, lengths;
    std::vector<std::uint8_t> selected;
    int current = -1; // a single-selection list's selected row
    int caret = 0, top = 0, anchor = 0;
    int extent = 0, scrollX = 0, rangeMax = 0;
    std::vector<int> tabStops;
    bool redraw = true;
    int greyFrom = -1; // rows from here on are drawn greyed (a chooser's files it cannot choose)
    int Count() const { return static_cast<int>(offsets.size()); }
    std::string_view Text(int i) const { return std::string_view(arena).substr(offsets[i], lengths[i]); }
};

struct EditState {
    int limit = 32767;
    int caret = 0, anchor = 0, scrollX = 0;
};

// A text pane's bytes: live text from `start` (the front is trimmed by moving start), and the offset of
// every line's first byte.
struct TextState {
    std::string buffer;
    std::size_t start = 0;
    std::vector<std::size_t> lineStarts{0}; // absolute offsets into buffer, from firstLine
    std::size_t firstLine = 0;
    int caret = 0, anchor = 0, top = 0, scrollX = 0;
    Colour ink = Rgb(0, 0, 0), back = Rgb(255, 255, 255);
    bool coloured = false;
    int Length() const { return static_cast<int>(buffer.size() - start); }
    int Lines() const { return static_cast<int>(lineStarts.size() - firstLine); }
    int LineStart(int line) const { return static_cast<int>(lineStarts[firstLine + line] - start); }
    std::string_view Text() const { return std::string_view(buffer).substr(start); }
};

struct ComboState {
    Handle edit = 0;               // the edit field, 0 for a drop-down list
    Handle dropDown = 0, list = 0; // the open drop-down and its list
    int limit = 0;
    int dropHeight = 0;  // the height asked for the drop-down
    int openedAt = -1;   // the selection when the drop-down opened
    bool moving = false; // keys move the drop-down's selection: not a choice
};

struct DialogState {
    DialogProcedure procedure = nullptr;
    bool modal = false, done = false;
    int code = 0;
    Font font = 0; // the template's font, the dialog's own
};

// A press on a scroll bar that is still held.
struct ScrollDrag {
    bool active = false, vertical = true, thumb = false;
    int grab = 0;     // where in the thumb it was taken
    int position = 0; // the last tracked position
};

// One scroll bar of a control, in the control's coordinates.
struct ScrollBar {
    Rect bar; // empty: the control has none
    bool vertical = true, enabled = false;
    int maximum = 0, position = 0;
    int thumbStart = 0, thumbLength = 0; // along the bar, from its start
};
// A bar over `total` units of which `shown` are shown from `position`; disabled when all are shown.
ScrollBar MakeScrollBar(const Rect &bar, bool vertical, int total, int shown, int position);
void PaintScrollBar(Canvas &canvas, const ScrollBar &bar);

// The room between a text and the edge of the area it is drawn in: list rows, labels.
inline constexpr int kTextInset = 2;

// Which bars a list box or text pane shows, of those its style names (kStyleVScroll, kStyleHScroll):
// with kStyleScrollAlways every named bar, greyed while there is nothing to scroll; otherwise a named
// bar only while its way holds more than the room the other bar leaves. `taller(height)` answers
// whether the content is taller than that many pixels, `wider(width)` whether it is wider.
struct ShownBars {
    bool vertical = false, horizontal = false;
};
template <class Taller, class Wider>
ShownBars BarsToShow(std::uint32_t style, const Rect &inner, Taller taller, Wider wider) {
    const bool v = style & kStyleVScroll, h = style & kStyleHScroll;
    if (style & kStyleScrollAlways)
        return {v, h};
    ShownBars shown;
    shown.vertical = v && taller(inner.Height());
    shown.horizontal = h && wider(inner.Width() - (shown.vertical ? kScrollBarWidth : 0));
    if (v && shown.horizontal && !shown.vertical)
        shown.vertical = taller(inner.Height() - kScrollBarWidth);
    return shown;
}

struct TabState;
struct ImageListData;
struct TreeState;
struct TipState;
struct ReportState;
struct SplitterState;
struct ToolBarState;

// A plain window's own scroll bars (kStyleVScroll, kStyleHScroll): their ranges and positions.
struct WindowScroll {
    int maximum[2] = {0, 0}, page[2] = {0, 0}, position[2] = {0, 0}; // [0] horizontal, [1] vertical
};

struct WindowData {
    Handle handle = 0;
    Kind kind = Kind::kChild;
    WindowClass windowClass = WindowClass::kPlain;
    std::string text;
    std::uint32_t style = 0;
    Rect rect; // a child: in its parent's client area; top-level and popup: on the screen (frame corner)
    Handle parent = 0, owner = 0;
    int id = 0;
    Procedure procedure = nullptr;
    Word userData = 0;
    bool visible = false, enabled = true, iconic = false, sizeSent = false, hasIcon = false;
    // A top-level window left to the system that no window manager places, made hidden: it takes a
    // free place when first shown (beside the windows shown then), unless a place was given before.
    bool placeWhenShown = false;
    Font font = 0;
    std::vector<Handle> children; // bottom to top
    Handle menu = 0;
    SurfaceId surface = 0;
    // Control state.
    std::vector<int> parts;
    std::vector<std::string> partTexts;
    std::vector<int> wholeParts; // the status parts whose texts must show whole
    bool pressed = false;
    std::shared_ptr<ListState> list;
    std::shared_ptr<EditState> edit;
    std::shared_ptr<TextState> textPane;
    bool checked = false;
    const Image *image = nullptr;
    std::shared_ptr<ComboState> combo;
    std::shared_ptr<DialogState> dialog;
    ScrollDrag scrollDrag;
    // A top-level window's states beyond shown and iconic.
    bool maximized = false, shownOnce = false;
    // A top-level window's smallest size (SetMinimumSize); 0, 0 for none. The last size below it
    // the window system gave and the window asked back from.
    Point minimumSize, refusedSize;
    // A top-level window: the control in it that last had the keyboard focus (it gets it again when
    // the window is active again).
    Handle lastFocus = 0;
    // A top-level window that is not a dialog: Tab and Shift+Tab go round its controls (SetTabNavigation).
    bool tabNavigation = false;
    // A dialog or message box: the top-level window that was active when it was made. It gets the
    // activation and the keys back when this one goes, while it still shows and takes input.
    Handle opener = 0;
    Rect restoreRect;
    std::shared_ptr<TabState> tabs;
    std::shared_ptr<TreeState> tree;
    std::shared_ptr<TipState> tip;
    std::shared_ptr<ReportState> report;
    std::shared_ptr<SplitterState> splitter;
    std::shared_ptr<ToolBarState> toolBar;
    std::shared_ptr<WindowScroll> scroll;
};

// A list box's or text pane's client area less its border (2 pixels a side with kStyleBorder).
inline Rect InsideBorder(const WindowData &w) {
    Rect r{0, 0, w.rect.Width(), w.rect.Height()};
    if (w.style & kStyleBorder)
        r = {r.left + 2, r.top + 2, r.right - 2, r.bottom - 2};
    return r;
}

// The area a list box or text pane shows its content in (inside the border, beside the bars that
// show) and the bars, `taller` and `wider` answering as for BarsToShow.
template <class Taller, class Wider>
std::pair<Rect, ShownBars> AreaBesideBars(const WindowData &w, Taller taller, Wider wider) {
    Rect r = InsideBorder(w);
    const ShownBars shown = BarsToShow(w.style, r, taller, wider);
    if (shown.vertical)
        r.right -= kScrollBarWidth;
    if (shown.horizontal)
        r.bottom -= kScrollBarWidth;
    return {r, shown};
}

// The internal message a window gets when the pointer moved on to another window: (0, 0).
inline constexpr MessageType kMsgMouseLeave = static_cast<MessageType>(0x3F1);

// The internal message that runs a loop source's handler: (descriptor, 0) to no window.
inline constexpr MessageType kMsgLoopSourceReady = static_cast<MessageType>(0x3F0);

struct Timer {
    Handle window = 0;
    int id = 0, period = 0;
    bool repeat = false, queued = false; // queued: its expiry waits in the queue
    std::uint64_t due = 0, order = 0;
};

struct LoopSource {
    int descriptor = -1;
    std::function<void()> handler;
    bool queued = false;
};

struct MenuEntry {
    int id = 0;
    std::string label;
    bool separator = false, checked = false, enabled = true;
    Handle submenu = 0;
};

struct MenuData {
    bool bar = false;
    std::vector<MenuEntry> entries;
};

struct FontData {
    std::string face;
    FontMetrics metrics;
    bool bold = false;
};

// The open menus: the bar's drop-down (or a tracked popup) and at most one cascade.
struct MenuTracker {
    bool active = false;
    bool popupTracking = false; // TrackPopupMenu: a modal loop waits for the end
    Handle owner = 0;           // the top-level window that gets the command
    Handle bar = 0;             // the menu bar, or 0 for a tracked popup
    int barIndex = -1;          // the open drop-down's position in the bar
    struct Level {
        Handle menu = 0;
        Handle window = 0; // the kMenuPopup window that shows it
        int highlighted = -1;
    };
    std::vector<Level> levels; // the drop-down or popup, then a cascade
    bool done = false;
    int chosen = 0;
};

class WindowSystem {
  public:
    explicit WindowSystem(std::unique_ptr<Backend> b) : backend(std::move(b)) {}

    WindowData *Find(Handle h) {
        auto it = windows.find(h);
        return it == windows.end() ? nullptr : &it->second;
    }
    MenuData *FindMenu(Handle h) {
        auto it = menus.find(h);
        return it == menus.end() ? nullptr : &it->second;
    }
    Handle NewHandle() { return nextHandle++; }
    Handle TopOf(Handle h);               // the top-level or popup window holding h
    // The control of a top-level window that should have the focus when it is active: the one that
    // had it last, while it is still there, shown and enabled; else the window itself.
    Handle RememberedFocus(Handle top);
    // Makes a top-level window the active one (telling the old and the new) and gives the focus to
    // its remembered control; `how` is kActive or kClickActive.
    void ActivateTop(Handle top, int how);
    // A top-level window that held the activation or the keys is going (hidden or destroyed): the
    // window that opened it, else its owner, else the topmost other window still shown, gets the X
    // focus and the activation, and its control that had the keys gets them again.
    void HandOnActivation(Handle leaving);
    // Alt+F6 (Shift+Alt+F6 backwards): the keys go to the program's next shown window, raised, so
    // that a window left open beside another (a properties window beside its frame) is reached by
    // keys also where no window manager offers a key for it.
    void KeysToNextWindow(Handle from, int direction);
    // Asks the backend to give the top-level window the X focus. Until the backend tells that the
    // focus arrived there (a focus-in, or a key the server sends there), keys the server still sends
    // to the program's other windows were typed before the focus moved: they go where the program
    // has put the keys, not back to the window they were sent to.
    void GiveXFocus(Handle top);
    // The window the X focus was given to and has not yet arrived at, while it still shows and takes
    // input (0 when none).
    Handle XFocusOnItsWay();
    Point SurfaceOffset(Handle h);        // where h's client area starts on its surface
    // Where a point of the top-level window's surface lies on the screen: the window's place is its
    // frame's corner, and a window manager's frame (border, title bar) lies before the surface.
    Point SurfaceToScreen(Handle top, Point p);
    Handle HitTest(Handle top, Point at); // the window under a surface point (0 in the menu bar)
    void DrainBackend();
    void ConvertEvent(const InputEvent &e);
    void UpdateWake();
    void PaintSurface(Handle top);
    // Paints h and its children. With a damaged area (surface coordinates) only the windows that
    // meet it are painted, clipped to it; `outer` is the parents' clip without the damage.
    void PaintTree(Handle h, Canvas &canvas, const Rect *damage, const Rect &outer);
    // The windows of a subtree that a partial paint leaves as they are (the canvas is told).
    void KeepTree(Handle h, Canvas &canvas);
    // Where h shows on its surface: its rectangle cut by its parents' client areas.
    Rect SurfaceArea(Handle h);
    // Adds an area of a top-level or popup window to be painted again (none: all of it).
    void Damage(Handle top, const Rect *area);
    // The area a child window covers now, to be painted again after it moved or went.
    void DamageLeft(Handle window);
    void SendSize(WindowData &w);
    // Queues the expiries of the timers that are due and arms the backend for the next one.
    void ServeTimers();
    void ArmTimers();
    // A timer with no expiry waiting is next due then: no longer may the clock pass unnoticed.
    void NoteDue(std::uint64_t due) {
        if (nextDue == 0 || due < nextDue)
            nextDue = due;
    }
    // Queues the handlers of the loop sources that are readable.
    void ServeSources();
    // Drops waiting messages of a type (and window, and first parameter when not -1).
    void Purge(MessageType type, Handle window, Word w);

    std::unique_ptr<Backend> backend;
    std::map<Handle, WindowData> windows;
    std::map<Handle, MenuData> menus;
    std::vector<Handle> topLevels; // creation order
    std::deque<WindowMessage> queue;
    // What waits to be painted on each surface: all of it, or the bounds of the areas left by windows
    // that moved or went and of the windows invalidated (whose areas are taken when the paint comes:
    // a window invalidated many times costs one look).
    struct Damaged {
        bool whole = false;
        Rect area;
        std::vector<Handle> windows;
    };
    std::map<Handle, Damaged> damaged;
    Handle nextHandle = 0x10000;
    Handle focus = 0, active = 0, capture = 0, hover = 0;
    std::map<Font, FontData> fonts;
    Font stockFixed = 0, stockLabel = 0;
    std::map<Brush, Colour> brushes;
    Brush nextBrush = 100;
    Event wake{EventReset::kManual};
    bool wakeSet = false;
    int epollFd = -1;
    Cursor cursor = Cursor::kArrow;
    struct LastPress {
        Handle window = 0;
        int button = 0;
        Point at;
        std::uint64_t time = 0;
        bool valid = false;
    } lastPress;
    MenuTracker tracker;
    int modalDepth = 0;
    Handle openCombo = 0;     // the combo box whose drop-down shows
    bool swallowChar = false; // the key a combo box or dialog took types nothing
    std::map<std::pair<Handle, int>, Timer> timers; // by window and id
    std::uint64_t timerOrder = 0, armedDue = 0;
    // No timer without a waiting expiry is due before this (0: none is): while the clock is short of
    // it, serving the timers looks at none of them.
    std::uint64_t nextDue = 0;
    bool timersDirty = false; // the armed time may be wrong: arm again before the loop sleeps
    std::vector<LoopSource> sources;
    std::map<std::string, MessageType, std::less<>> registered;
    std::map<Handle, std::shared_ptr<ImageListData>> imageLists;
    Handle lastMoveWindow = 0; // the window the last pointer move went to
    std::map<Handle, Handle> findDialogs; // owner -> its open find dialog
    std::uint64_t paints = 0;             // surfaces painted: what was drawn outside a paint is gone
    Handle xFocusAsked = 0;       // GiveXFocus: the window whose focus-in is awaited
    SurfaceId xFocusSurface = 0; // the surface the backend last told held the X focus
    std::function<bool(const InputEvent &)> inputGate; // SetInputGate
    std::deque<InputEvent> heldInput;                   // what the gate held back, in order
};

WindowSystem &Sys();

// Controls (controls.cpp).
void PaintControl(WindowData &w, Canvas &canvas);
Word ControlProcedure(WindowData &w, MessageType type, Word wp, Word lp);
// Asks the parent for a control's colours: the answered brush's colour (button face without one).
Colour AskColours(WindowData &w, Canvas &canvas, MessageType question);
// A label of a menu entry or a control as shown: '&' marks the character after it as the
// mnemonic (drawn underlined; Alt with it reaches the entry or control), "&&" shows one '&'.
struct ShownLabel {
    std::string text;
    int underline = -1; // the mnemonic's position in text, -1 for none
};
ShownLabel StripMnemonic(std::string_view label);
// The label's mnemonic as an upper-case character, 0 for none.
int MnemonicOf(std::string_view label);
// Draws the label as shown, its mnemonic underlined, aligned in r as Canvas::Text aligns.
void DrawLabel(Canvas &canvas, const Rect &r, std::string_view label, int align);
void PaintList(WindowData &w, Canvas &canvas);
Word ListProcedure(WindowData &w, MessageType type, Word wp, Word lp);
void PaintEdit(WindowData &w, Canvas &canvas);
void PaintTextPane(WindowData &w, Canvas &canvas);
Word TextPaneProcedure(WindowData &w, MessageType type, Word wp, Word lp);
Word EditProcedure(WindowData &w, MessageType type, Word wp, Word lp);
Word ButtonProcedure(WindowData &w, MessageType type, Word wp, Word lp);
void PaintButton(WindowData &w, Canvas &canvas);
void PaintCombo(WindowData &w, Canvas &canvas);
Word ComboProcedure(WindowData &w, MessageType type, Word wp, Word lp);
void MakeComboParts(WindowData &w);
// A press while a drop-down shows: true when it closed the drop-down and took the press.
bool ComboOutsidePress(Handle top, Point surfacePoint);
// Keys for a combo box or its edit field: true when taken.
bool ComboKey(const WindowMessage &m);
// A dialog's navigation keys (Tab, arrows in a group, Enter, Escape): true when taken.
bool DialogKey(Handle top, const WindowMessage &m);
// A message box's keys (Tab, Shift+Tab and the arrows among its buttons, Enter, Escape, a button's
// letter), whichever of its windows has the focus: true when taken.
bool BoxKey(Handle top, const WindowMessage &m);
// Tab, Shift+Tab and a radio group's arrows in a top-level window with Tab navigation: true when taken.
bool NavigationKey(Handle top, const WindowMessage &m);

// Rows of a list box from `row` on drawn greyed (-1: none).
void ListSetGreyFrom(Handle list, int row);

// Mouse input on a control's scroll bars: true when a bar took it (the codes are sent to the control).
bool ScrollBarMouse(WindowData &w, MessageType type, Word lp, const ScrollBar &vertical,
                    const ScrollBar &horizontal);
// The position a bar's line, page or thumb code asks of a control scrolled by `line` and `page`;
// nothing for any other code (the ends, the end of scrolling), which each control answers itself.
std::optional<long long> ScrollStep(unsigned code, long long position, int line, int page, long long thumb);

// Tab controls (tabs.cpp).
std::shared_ptr<TabState> MakeTabState();
void PaintTabs(WindowData &w, Canvas &canvas);
Word TabProcedure(WindowData &w, MessageType type, Word wp, Word lp);
// Ctrl+Page Down and Ctrl+Page Up anywhere in a top-level window: true when a tab control took it.
bool TabKey(Handle top, const WindowMessage &m);

// Tree views (tree.cpp).
std::shared_ptr<TreeState> MakeTreeState();
void PaintTree(WindowData &w, Canvas &canvas);
Word TreeProcedure(WindowData &w, MessageType type, Word wp, Word lp);
std::string DumpTree(Handle tree);

// Where a dialog or message box of `width` by `height` opens: centred over its owner's top-level
// window, or, without an owner, over the active window (the screen when there is none), and moved in
// to lie on the screen where it fits.
Rect PlaceOverOwner(Handle owner, int width, int height);

// Plain windows' scroll bars (windowscroll.cpp).
Rect WindowClientInset(const WindowData &w, Rect client); // less the bars
void PaintWindowBars(WindowData &w, Canvas &canvas);
bool WindowBarsMouse(WindowData &w, MessageType type, Word lp); // true when a bar took it
bool WindowBarsWheel(WindowData &w, Word wp);

// Report lists (report.cpp).
std::shared_ptr<ReportState> MakeReportState();
void PaintReport(WindowData &w, Canvas &canvas);
Word ReportProcedure(WindowData &w, MessageType type, Word wp, Word lp);
std::string DumpReport(Handle list);

// Splitters (splitter.cpp) and tool bars (toolbar.cpp); FitDocked keeps the tool bars and the
// splitters that fill their parent fitted to its client area.
std::shared_ptr<SplitterState> MakeSplitterState();
void PaintSplitter(WindowData &w, Canvas &canvas);
Word SplitterProcedure(WindowData &w, MessageType type, Word wp, Word lp);
std::string DumpSplitter(Handle splitter);
void FitDocked(Handle parent);
std::shared_ptr<ToolBarState> MakeToolBarState();
void PaintToolBar(WindowData &w, Canvas &canvas);
Word ToolBarProcedure(WindowData &w, MessageType type, Word wp, Word lp);
std::string DumpToolBar(Handle bar);

// Tool tips (tooltip.cpp): the pointer over the tools, presses and keys, windows that go.
std::shared_ptr<TipState> MakeTipState();
void PaintToolTip(WindowData &w, Canvas &canvas);
Word ToolTipProcedure(WindowData &w, MessageType type, Word wp, Word lp);
void ToolTipsPointer(Handle window, Point local);
void ToolTipsHideAll();
void ToolTipsForget(Handle window);

// Menus (menu.cpp).
void PaintMenuBar(WindowData &top, Canvas &canvas);
void PaintMenuPopup(WindowData &popup, Canvas &canvas);
// Mouse input while menus are open or on a menu bar: true when the menus took it.
bool MenuMouse(const InputEvent &e, Handle top);
// A key while menus are open, or Alt+letter and F10 on a window with a bar: true when taken.
bool MenuKey(Handle top, int key, int modifiers);
void CloseMenus(bool chose, int id);
std::vector<Rect> MenuPopupItemRects(Handle popupWindow);

// Colours of the default look.
inline constexpr Colour kFaceColour = Rgb(240, 240, 240);
inline constexpr Colour kShadowColour = Rgb(160, 160, 160);
inline constexpr Colour kDarkColour = Rgb(105, 105, 105);
inline constexpr Colour kLightColour = Rgb(255, 255, 255);
inline constexpr Colour kGreyTextColour = Rgb(128, 128, 128);
inline constexpr Colour kHighlightColour = Rgb(0, 120, 215);
// The selection of a list that does not have the focus: plainly seen on white and on the face
// colour, with dark text.
inline constexpr Colour kInactiveHighlightColour = Rgb(204, 204, 204);

} // namespace wsys

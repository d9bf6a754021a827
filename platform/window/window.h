// The window layer: native windows, typed messages, input, painting, fonts, menus, message boxes and
// cursors, over one backend (headless or X11).
//
// Shape: a window is a 32-bit handle handed out by the layer. Each top-level or popup window is one
// backend surface; child windows are not backend windows: the layer hit-tests, focuses and paints
// them itself, in z-order, clipped to their rectangles. So everything above the backend seam behaves
// the same headless and on screen. Every window has a replaceable message procedure; a replacement
// calls the previous one for whatever it does not take. Posted messages go through one queue on the
// main thread; sent messages call the procedure directly.
//
// The layer is process-wide, as a window system is: a program makes one WindowSystem with its
// backend and every operation below works on it. All of it runs on the main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// One window message; the event dispatcher knows it only by name.
struct WindowMessage {
    std::uint32_t window = 0; // the handle, 0 for quit
    std::uint32_t type = 0;   // a wsys::MessageType
    std::intptr_t w = 0, l = 0;
};

namespace wsys {

using Handle = std::uint32_t; // a window or a menu; 0 is none
using Word = std::intptr_t;   // a message parameter (wide enough for a pointer)
using Colour = std::uint32_t; // red in the low byte, then green, then blue
using Font = std::uint32_t;   // 0 is none
using Brush = std::uint32_t;  // a solid colour; 0 is none

constexpr Colour Rgb(int r, int g, int b) {
    return static_cast<Colour>((r & 0xFF) | (g & 0xFF) << 8 | (b & 0xFF) << 16);
}
constexpr int Red(Colour c) { return c & 0xFF; }
constexpr int Green(Colour c) { return c >> 8 & 0xFF; }
constexpr int Blue(Colour c) { return c >> 16 & 0xFF; }

// Two 16-bit halves in one word, as size, point and command messages carry them.
constexpr Word MakeWord(int low, int high) {
    return static_cast<Word>(static_cast<std::uint32_t>(low & 0xFFFF) |
                             static_cast<std::uint32_t>(high & 0xFFFF) << 16);
}
constexpr int LowHalf(Word w) { return static_cast<std::int16_t>(w & 0xFFFF); }
constexpr int HighHalf(Word w) { return static_cast<std::int16_t>(w >> 16 & 0xFFFF); }
constexpr int LowUnsigned(Word w) { return static_cast<int>(w & 0xFFFF); }
constexpr int HighUnsigned(Word w) { return static_cast<int>(w >> 16 & 0xFFFF); }

struct Point {
    int x = 0, y = 0;
    friend bool operator==(const Point &, const Point &) = default;
};

struct Rect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool Contains(Point p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
    bool Empty() const { return right <= left || bottom <= top; }
    Rect Offset(int dx, int dy) const { return {left + dx, top + dy, right + dx, bottom + dy}; }
    Rect Intersect(const Rect &o) const;
    Rect Union(const Rect &o) const;
    friend bool operator==(const Rect &, const Rect &) = default;
};
inline Rect RectXYWH(int x, int y, int w, int h) { return {x, y, x + w, y + h}; }

// The messages. Parameters, as (w, l):
enum MessageType : std::uint32_t {
    kMsgNone = 0,
    kMsgSize,         // (0, client width | height << 16)
    kMsgActivate,     // (kActive, kClickActive or kInactive, other window)
    kMsgSetFocus,     // (window losing focus, 0)
    kMsgKillFocus,    // (window gaining focus, 0)
    kMsgNotify,       // (sender id, NotifyData *)
    kMsgCommand,      // (id | code << 16, sender handle or 0 for a menu)
    kMsgContextMenu,  // (window clicked, screen x | y << 16)
    kMsgSysCommand,   // (kSysClose, 0)
    kMsgMenuSelect,   // (entry id or position | flags << 16, menu handle)
    kMsgColourEdit,   // the control-colour questions: (Canvas *, control) -> Brush or 0
    kMsgColourList,   //
    kMsgColourButton, //
    kMsgColourStatic, //
    kMsgClose,        // (0, 0)
    kMsgDestroy,      // (0, 0)
    kMsgQuit,         // (code, 0), posted to no window
    kMsgPaint,        // (Canvas *, 0): the window's own area; children are painted after it
    kMsgHitTest,      // (0, screen x | y << 16) -> kHitClient or kHitNowhere
    kMsgMouseMove,    // (key state, client x | y << 16) for all mouse messages
    kMsgLeftDown,
    kMsgLeftUp,
    kMsgLeftDouble,
    kMsgRightDown,
    kMsgRightUp,
    kMsgRightDouble,
    kMsgWheel,      // (delta << 16 | key state, screen x | y << 16); a notch is 120
    kMsgKeyDown,    // (key code, modifiers)
    kMsgKeyUp,      // (key code, modifiers)
    kMsgChar,       // (byte, modifiers): one per byte of the typed text
    kMsgVScroll,    // (code, position): a scroll bar's code, to the control that has the bar
    kMsgInitDialog, // a dialog procedure's first message: (control to focus, the creator's parameter)
    kMsgHScroll,    // (code, position): a control's horizontal scroll bar, to the control itself
    kMsgTimer,      // (timer id, 0): a timer fell due (at most one waits in the queue per timer)
    kMsgMove,       // (0, frame corner x | y << 16): a top-level window moved
    kMsgShowState,  // (kShownFirst, kIconified, kMaximized or kRestored, 0): a top-level window's state
    kMsgMiddleDown, // the middle button, as the left and right messages
    kMsgMiddleUp,
    kMsgMenuClosed, // (chosen id or 0, 0): the menus closed; sent before a chosen command is posted
    kMsgDrawItem,   // (id, DrawItem *): an owner-drawn control asks its parent to draw it
    kMsgUser = 0x400,
};

// The numbers the toolkit above gives meaning to.
inline constexpr int kNotifyClicked = 0;            // command code of a clicked button
inline constexpr int kNotifySelectionEnded = 9;     // command code: a drop-down selection ended
inline constexpr int kNotifyEditOutOfSpace = 0x500; // command code: an edit control is full
inline constexpr int kNotifyMouseFilter = 0x700;    // notify code: a rich-text pane's mouse message
inline constexpr int kSysClose = 0xF060;            // system command: close
inline constexpr int kNotifySelectionChanged = 1;   // command code of a list
inline constexpr int kNotifySelectionCancelled = 3; // command code of a list
inline constexpr int kNotifyDoubleClick = 2;        // command code of a list: a row double-clicked
inline constexpr int kNotifySetFocus = 0x100;       // command code of an edit that got the focus
inline constexpr int kNotifyVScroll = 0x602;        // command code of a text pane that scrolled
// The notify codes of the controls (kMsgNotify); what NotifyData carries is told with each.
inline constexpr int kNotifyTabChanging = 0x801;   // item: the new tab, other: the current one; nonzero refuses
inline constexpr int kNotifyTabChanged = 0x802;    // item: the new tab, other: the old one
inline constexpr int kNotifyTreeExpanding = 0x810; // item, other: 1 to expand, 0 to collapse; nonzero refuses
inline constexpr int kNotifyTreeExpanded = 0x811;  // item, other: 1 expanded, 0 collapsed
inline constexpr int kNotifyTreeSelChanging = 0x812; // item: new, other: old; nonzero refuses
inline constexpr int kNotifyTreeSelChanged = 0x813;  // item: new, other: old
inline constexpr int kNotifyGetItemText = 0x820;     // item, column, data: the owner sets text
inline constexpr int kNotifyColumnClick = 0x821;     // column
inline constexpr int kNotifyColumnResized = 0x822;   // column, item: the new width
inline constexpr int kNotifyActivate = 0x823;        // item: the focused item
inline constexpr int kNotifySplitterMoved = 0x830;   // item: the bar's index, other: its new position, column: 1 vertical
inline constexpr int kNotifyToolHot = 0x840;         // item: the command under the pointer, 0 when it left
inline constexpr int kNotifyGetTipText = 0x850;      // item: the tool's id: the window sets text
// Besides, kNotifySelectionChanged (item: the focused item) and kNotifyDoubleClick (item) as notify
// codes of the tree and the report list.

// Vertical-scroll codes (the low half of kMsgVScroll's w; the high half is a position).
enum ScrollCode : int {
    kScrollLineUp,
    kScrollLineDown,
    kScrollPageUp,
    kScrollPageDown,
    kScrollThumbPosition,
    kScrollThumbTrack,
    kScrollTop,
    kScrollBottom,
    kScrollEnd,
};

inline constexpr int kScrollBarWidth = 16; // and the height of a horizontal one
inline constexpr int kInactive = 0, kActive = 1, kClickActive = 2;
inline constexpr Word kHitNowhere = 0, kHitClient = 1;
inline constexpr int kMenuSelectPopup = 0x10; // high-half flag of kMsgMenuSelect: a drop-down/cascade
inline constexpr int kMenuSelectNone = 0x20;  // high-half flag of kMsgMenuSelect: the pointer left the entries
// kMsgShowState's states.
inline constexpr int kShownFirst = 1, kIconified = 2, kMaximized = 3, kRestored = 4;

// What kMsgNotify points to.
struct NotifyData {
    Handle from = 0;
    int id = 0;
    int code = 0;
    MessageType innerType = kMsgNone; // for kNotifyMouseFilter: the mouse message
    Word innerW = 0, innerL = 0;
    // The fields of the controls' notifications (which of them a code uses is told with the code).
    std::intptr_t item = 0, other = 0; // the item concerned and the other one (old item, ...)
    int column = 0;
    int cause = 0;    // kCauseMouse, kCauseKeyboard or kCauseProgram
    Word data = 0;    // the item's data
    std::string text; // a text asked for: the owner puts it here
    Point point;      // where the pointer was (the control's client coordinates)
};
inline constexpr int kCauseProgram = 0, kCauseMouse = 1, kCauseKeyboard = 2;

// Modifiers of key messages and input.
inline constexpr int kModShift = 1, kModControl = 2, kModAlt = 4;

// Key codes: printable keys use their ASCII code (letters upper case), others these.
enum KeyCode : int {
    kKeyBackspace = 8,
    kKeyTab = 9,
    kKeyEnter = 13,
    kKeyEscape = 27,
    kKeySpace = 32,
    kKeyLeft = 0x100,
    kKeyRight,
    kKeyUp,
    kKeyDown,
    kKeyHome,
    kKeyEnd,
    kKeyPageUp,
    kKeyPageDown,
    kKeyInsert,
    kKeyDelete,
    kKeyF1,
    kKeyF4 = kKeyF1 + 3,
    kKeyF10 = kKeyF1 + 9,
    kKeyF12 = kKeyF1 + 11,
    kKeyShift = 0x180,
    kKeyControl,
    kKeyAlt,
};

using Procedure = Word (*)(Handle window, MessageType type, Word w, Word l);

// What a window is.
enum class Kind : std::uint8_t { kTopLevel, kPopup, kChild };
// The controls and classes the layer draws itself.
enum class WindowClass : std::uint8_t {
    kPlain,       // paints its background; everything else is its procedure's
    kGroupBox,    // an etched frame with a caption
    kStatic,      // static text
    kPushButton,  // sends kMsgCommand (id, kNotifyClicked) to its parent
    kStatusBar,   // parts of text along the bottom
    kMenuPopup,   // a drop-down or popup menu being shown (the layer's own)
    kListBox,     // rows of text with a selection; notifies its parent by kMsgCommand
    kEdit,        // a single-line edit
    kTextPane,    // multi-line text with CRLF line breaks (read-only unless kStyleEditable)
    kCheckBox,    // a check box that toggles itself on a click; notifies like a push button
    kRadioButton, // a radio button that checks itself and clears the others of its group
    kComboBox,    // a drop-down list of texts, with an edit field unless kStyleDropDownList
    kTabControl,  // a row of tabs over a page area; notifies kNotifyTabChanging and kNotifyTabChanged
    kTreeView,    // a tree of items with buttons, lines and images
    kReportList,  // rows of items in columns under a header
    kSplitter,    // a grid of panes with bars between them
    kToolBar,     // a row of image buttons docked at the top of its parent
    kToolTip,     // the popup window of tool tips (ToolTipCreate makes it)
};

// Style flags.
inline constexpr std::uint32_t kStyleVisible = 1;
inline constexpr std::uint32_t kStyleQuitOnDestroy = 2; // a top-level window: destroying it posts quit 0
inline constexpr std::uint32_t kStyleTopmost = 4;
inline constexpr std::uint32_t kStyleTabStop = 8;
inline constexpr std::uint32_t kStyleAlignRight = 16;
inline constexpr std::uint32_t kStyleClipChildren = 32;
inline constexpr std::uint32_t kStyleMultipleSelection = 64;  // a list: a click toggles
inline constexpr std::uint32_t kStyleExtendedSelection = 128; // a list: Shift and Ctrl extend
inline constexpr std::uint32_t kStyleVScroll = 256;
inline constexpr std::uint32_t kStyleHScroll = 512;
inline constexpr std::uint32_t kStyleBorder = 1024;
inline constexpr std::uint32_t kStyleReadOnly = 2048;
inline constexpr std::uint32_t kStyleMouseNotify =
    4096; // a text pane: left presses and releases go to the parent
inline constexpr std::uint32_t kStyleEditable = 8192;        // a text pane takes typed text
inline constexpr std::uint32_t kStyleDefaultButton = 0x4000; // the push button Enter presses
inline constexpr std::uint32_t kStyleGroup = 0x8000;         // starts a group of controls
inline constexpr std::uint32_t kStyleDropDownList = 0x10000; // a combo box without an edit field
inline constexpr std::uint32_t kStyleSunken = 0x20000;       // a static or edit with a sunken edge
inline constexpr std::uint32_t kStyleOwnerDraw = 0x40000;     // a push button its parent draws (kMsgDrawItem)
inline constexpr std::uint32_t kStyleOwnerData = 0x80000;     // a report list that holds only a count
inline constexpr std::uint32_t kStyleSingleSelection = 0x100000; // a report list: one item at most
inline constexpr std::uint32_t kStyleShowSelectionAlways = 0x200000; // drawn greyed without the focus
// A list box, text pane or plain window keeps the bars its style names shown (greyed) while there is
// nothing to scroll; without it they show only when there is.
inline constexpr std::uint32_t kStyleScrollAlways = 0x4000000;
// The tree view's styles.
inline constexpr std::uint32_t kTreeHasButtons = 0x400000;  // an expand button before an item with children
inline constexpr std::uint32_t kTreeHasLines = 0x800000;    // dotted lines between items
inline constexpr std::uint32_t kTreeLinesAtRoot = 0x1000000; // lines and buttons before top-level items too
inline constexpr std::uint32_t kTreeShowSelectionAlways = kStyleShowSelectionAlways;
inline constexpr std::uint32_t kTreeInfoTips = 0x2000000; // a tip with the full text of a clipped item

struct WindowSpec {
    Kind kind = Kind::kChild;
    WindowClass windowClass = WindowClass::kPlain;
    std::string text;
    std::uint32_t style = 0;
    Rect rect;         // top-level and popup: screen position and outer size; child: in the parent's client
    Handle parent = 0; // child: its parent
    Handle owner = 0;  // top-level and popup: the window it belongs to
    int id = 0;
    bool placeBySystem = false; // a top-level window: let the layer choose the position
};

// ---- Colours, brushes, fonts and cursors

enum class SystemColour : std::uint8_t { kButtonFace, kButtonText, kWindow };
Colour GetSystemColour(SystemColour which);
Brush GetSystemBrush(SystemColour which);
Brush CreateBrush(Colour colour);
void DeleteBrush(Brush brush);
Colour BrushColour(Brush brush);

struct FontMetrics {
    int averageCharWidth = 0;
    int height = 0; // ascent + descent
    int ascent = 0;
    int externalLeading = 0;
};
// A font by face and height in pixels: negative is the character height, positive the cell height;
// bold asks for the face's bold weight. 0 when the backend can make none.
Font CreateFont(std::string_view face, int height, bool bold = false);
bool FontIsBold(Font font);
void DeleteFont(Font font);
std::string FontFace(Font font); // the face the backend actually gave
FontMetrics GetFontMetrics(Font font);
int TextWidth(Font font, std::string_view text);
// The text as it shows in `width` pixels: whole when it fits, else its longest start that fits with
// "…" after it (just "…" when not even one glyph does).
std::string EllipsisText(Font font, std::string_view text, int width);
// The text broken into lines no wider than `width` as `measure` counts: at blanks (the blank at a
// break goes), a word wider than a line where it reaches the edge; its own line breaks kept.
std::string WrapText(std::string_view text, int width, const std::function<int(std::string_view)> &measure);
// The same cut in the text's middle, its start and end kept ("/home/user/…/project/main.map").
std::string MiddleEllipsisText(Font font, std::string_view text, int width);
Font StockFixedFont();
Font StockLabelFont();

enum class Cursor : std::uint8_t { kArrow, kWait, kTextBeam, kHand, kNotAllowed, kSizeWE, kSizeNS };
inline constexpr int kCursorCount = 7;
Cursor SetCursor(Cursor cursor); // answers the previous one; flushes the connection

// ---- Drawing

enum class Edge : std::uint8_t { kRaised, kSunken, kEtched };
enum class RasterOp : std::uint8_t { kCopy, kAnd, kMergePaint };
// Pens: solid, dotted (one pixel on, one off) or dashed (four on, two off); widths 0 and 1 draw one pixel.
enum class PenStyle : std::uint8_t { kSolid, kDotted, kDashed };
// How fills, lines and frames meet the pixels beneath: replace them, or invert them (twice gives them back).
enum class DrawFunction : std::uint8_t { kCopy, kInvert };
// How an image is drawn: with its transparent colour left out, greyed, blended half with a colour, or
// scaled into a rectangle (nearest pixel).
enum class ImageStyle : std::uint8_t { kTransparent, kGrey, kBlend, kScaled };
inline constexpr int kTextLeft = 0, kTextCentre = 1, kTextRight = 2, kTextVCentre = 4;
// A text wider than its rectangle ends in "…" where it is cut (rows and cells of lists).
inline constexpr int kTextEllipsis = 8;
// A control's label (a button's, a static text's, a tab's, a column heading): the layout check
// reports it whenever it is wider than its rectangle, ellipsis or not.
inline constexpr int kTextLabel = 16;

struct Image {
    std::string name;
    int width = 0, height = 0;
    std::vector<Colour> pixels; // row by row
};

// What the backend draws into; coordinates are relative to the window being painted.
class Canvas {
  public:
    virtual ~Canvas() = default;
    void FillRect(const Rect &r, Colour c);
    void FillBrush(const Rect &r, Brush b) { FillRect(r, BrushColour(b)); }
    void Line(Point from, Point to, Colour c);
    void FrameRect(const Rect &r, Colour c);
    void DrawEdge(const Rect &r, Edge edge);
    // The text clipped to the rectangle, with the kText* alignment and fit flags.
    void Text(const Rect &r, std::string_view text, int align = kTextLeft | kTextVCentre);
    int TextWidth(std::string_view text) const;
    void DrawImage(Point at, const Image &image, RasterOp op);
    // Every pixel but those of the transparent colour.
    void DrawImageTransparent(Point at, const Image &image, Colour transparent);
    // Greyed (disabled), the transparent colour left out.
    void DrawImageGrey(Point at, const Image &image, Colour transparent);
    // Blended half with a colour (a selected item), the transparent colour left out.
    void DrawImageBlend(Point at, const Image &image, Colour transparent, Colour colour);
    // Scaled into the rectangle by the nearest pixel, the transparent colour left out.
    void DrawImageScaled(const Rect &r, const Image &image, Colour transparent);

    // The pen of Line, FrameRect and Polyline without a colour; the forms with a colour draw with the
    // pen's width and style in that colour.
    void SetPen(Colour colour, int width = 1, PenStyle style = PenStyle::kSolid);
    void Line(Point from, Point to);
    void FrameRect(const Rect &r);
    void Polyline(const std::vector<Point> &points);
    void SetDrawFunction(DrawFunction function);
    DrawFunction GetDrawFunction() const { return function_; }
    // Back to a black solid pen of one pixel and the copy function.
    void ResetPen();

    void PushClip(const Rect &r);
    void PopClip();

    void SetFont(Font f) { font_ = f; }
    Font GetFont() const { return font_; }
    void SetTextColour(Colour c) { textColour_ = c; }
    void SetBackColour(Colour c) { backColour_ = c; }
    Colour TextColour() const { return textColour_; }
    Colour BackColour() const { return backColour_; }

    // Moves the origin (the layer does this for each child).
    void SetOrigin(Point origin) { origin_ = origin; }
    Point Origin() const { return origin_; }
    Rect Clip() const { return clips_.empty() ? Rect{-100000, -100000, 100000, 100000} : clips_.back(); }

    // A paint may repaint only some windows of a surface. The layer tells the canvas where each
    // window's drawing starts (0: the menu bar) and whether it is drawn whole; a window not drawn
    // whole keeps what the surface showed of it. A fresh canvas has no earlier pixels to keep: the
    // layer paints everything.
    void BeginWindow(Handle window, bool whole) { DoBeginWindow(window, whole); }
    bool Fresh() const { return fresh_; }

  protected:
    // The backend's primitives, in surface coordinates, already clipped by the backend to Clip().
    virtual void DoFill(const Rect &r, Colour c) = 0;
    virtual void DoLine(Point from, Point to, Colour c) = 0;
    virtual void DoText(const Rect &r, Point at, std::string_view text, Font font, Colour c) = 0;
    virtual void DoImage(Point at, const Image &image, RasterOp op) = 0;
    virtual void DoClipChanged() {}
    virtual void DoBeginWindow(Handle, bool) {}
    // Every text Text draws, before it is cut to fit: its rectangle (window coordinates), its width
    // and the flags it was drawn with (the layout check listens here).
    virtual void DoMeasuredText(const Rect &, std::string_view, int, int) {}
    // A line with a pen of another width or style (the default walks its pixels with fills).
    virtual void DoPenLine(Point from, Point to, Colour c, int width, PenStyle style);
    // Connected segments (the default draws each with the pen).
    virtual void DoPolyline(const std::vector<Point> &points, Colour c, int width, PenStyle style);
    virtual void DoDrawFunction(DrawFunction) {}
    // An image drawn into dest in a style (the default fills pixel runs).
    virtual void DoStyledImage(const Rect &dest, const Image &image, ImageStyle style, Colour transparent,
                               Colour blend);
    bool DefaultPen() const { return penWidth_ <= 1 && penStyle_ == PenStyle::kSolid; }

    Point origin_;
    std::vector<Rect> clips_;
    Font font_ = 0;
    Colour textColour_ = Rgb(0, 0, 0);
    Colour backColour_ = Rgb(255, 255, 255);
    Colour penColour_ = Rgb(0, 0, 0);
    int penWidth_ = 1;
    PenStyle penStyle_ = PenStyle::kSolid;
    DrawFunction function_ = DrawFunction::kCopy;
    bool fresh_ = false;
};

// The colour of one pixel of an image drawn in a style (kScaled and kTransparent: the pixel itself).
Colour StyledPixel(Colour pixel, ImageStyle style, Colour blend);
// True when an image's pixels cover its width and height (images may come from untrusted files).
bool ImageValid(const Image &image);

// ---- Windows

// 0 when the window system makes no top-level or popup window.
Handle CreateWindow(const WindowSpec &spec);
// Destroys the window and its children (each gets kMsgDestroy) and the popups it owns.
void DestroyWindow(Handle window);
bool IsWindow(Handle window);

Procedure SetProcedure(Handle window, Procedure procedure); // answers the previous one
Procedure GetProcedure(Handle window);
Word CallProcedure(Procedure procedure, Handle window, MessageType type, Word w, Word l);
// The layer's own processing of a message (close destroys, paint fills, ...).
Word DefaultProcedure(Handle window, MessageType type, Word w, Word l);

Word SendMessage(Handle window, MessageType type, Word w = 0, Word l = 0);
void PostMessage(Handle window, MessageType type, Word w = 0, Word l = 0);
void PostQuit(int code);

void SetUserData(Handle window, Word data);
Word GetUserData(Handle window);
void SetText(Handle window, std::string_view text);
std::string GetText(Handle window);
int GetId(Handle window);
Handle GetParent(Handle window);
Handle GetOwner(Handle window);
Kind GetKind(Handle window);
WindowClass GetClass(Handle window);
std::uint32_t GetStyle(Handle window);
std::vector<Handle> GetChildren(Handle window); // bottom to top
Handle FindChild(Handle parent, int id);
// The topmost visible child of parent whose rectangle holds the point (parent's client coordinates).
Handle ChildFromPoint(Handle parent, Point client);
// Top-level and popup windows in creation order.
std::vector<Handle> GetTopLevelWindows();

// A child: its rectangle in the parent's client area. A top-level window: the corner of its frame
// (the window manager's decoration, none without one) and the window's own size.
Rect GetWindowRect(Handle window);
Rect GetClientRect(Handle window); // from 0,0; a top-level window's client area lies below its menu bar
// Moves a child within its parent, or a top-level window's frame corner; -1 keeps a value. A
// top-level window is given no less than its minimum size.
void MoveWindow(Handle window, int x, int y, int width, int height);
// The smallest size of a top-level window (its own size, as GetWindowRect gives it): its window manager
// is told, so that the user cannot make it smaller, and MoveWindow gives it no less. A window smaller
// now grows to it. Made smaller from outside (a window manager that ignores the hint, another client's
// request), a window asks for its least size back, once for each such size. 0, 0: no minimum.
void SetMinimumSize(Handle window, int width, int height);
// The same for a least client area: the window is larger by its menu bar.
void SetMinimumClientSize(Handle window, int width, int height);
Point GetMinimumSize(Handle window);
Point ClientToScreen(Handle window, Point p);
Point ScreenToClient(Handle window, Point p);
// Whether a screen point (as ClientToScreen gives one) lies in the window's client area.
bool ClientAreaHolds(Handle window, Point screen);

// kMaximize: with a window manager, its maximized state; without one (and headless) the screen's
// size at the corner 0, 0. kRestore gives back the rectangle the window had.
enum class Show : std::uint8_t { kHide, kShow, kRestore, kIconify, kMaximize };
void ShowWindow(Handle window, Show how);
bool IsVisible(Handle window); // and every ancestor visible
bool IsIconic(Handle window);
bool IsMaximized(Handle window);
// The rectangle a maximized or iconified top-level window returns to (else its current one).
Rect GetRestoredRect(Handle window);
void RaiseWindow(Handle window);
void EnableWindow(Handle window, bool enable);
bool IsEnabled(Handle window);
void SetFont(Handle window, Font font, bool redraw = true);
Font GetFont(Handle window);
// The icon of a top-level window (the X backend puts it into _NET_WM_ICON).
void SetIcon(Handle window, const Image &icon);
bool HasIcon(Handle window);
// A top-level window's pixels as last painted (false when the backend keeps none).
bool CaptureWindow(Handle window, Image &image);
// Title, geometry and visibility, the menu bar with its marked labels and check and grey states, the
// status parts, and every child's class, rectangle, text and visibility: deterministic text.
std::string DumpWindow(Handle top);

// ---- Input state

Handle GetFocus();
void SetFocus(Handle window);
Handle GetActiveWindow();
// Gives a shown, enabled top-level window the keys, as a click on it does: it gets the window
// system's focus and becomes the active window, and its control that had the keys last gets them
// again (the window itself when none did). Nothing for any other window.
void SetActiveWindow(Handle top);
// Keyboard navigation in a top-level window that is not a dialog. With it on, Tab and Shift+Tab go
// round the tab stops of all the window's controls, those inside frames, forms and panes too, in
// creation order (a radio group is one stop, at its checked button), and the arrow keys move the
// choice round a radio group, as in a dialog. Off by default.
void SetTabNavigation(Handle top, bool on);
// The tab stop after (back: before) `from` in that order, wrapping around; from 0 or a window not in
// the order, the first (last). A radio group answers its checked button. 0 when none of the
// window's controls can take the keys.
Handle NextTabStop(Handle top, Handle from, bool back = false);
// Gives a control the keys as Tab does: a radio group at its checked button, an edit field with its
// text selected, so that what is typed replaces it.
void FocusAsTab(Handle control);
Handle SetCapture(Handle window);
void ReleaseCapture();
Handle GetCapture();

// ---- Painting

void Invalidate(Handle window);
void UpdateWindow(Handle window); // paints at once what is invalid

// ---- Status bar

void StatusSetParts(Handle bar, const std::vector<int> &rightEdges); // -1: to the right edge
std::vector<int> StatusGetParts(Handle bar);
void StatusSetText(Handle bar, int part, std::string_view text);
std::string StatusGetText(Handle bar, int part);
// A part whose texts the user must read whole (a message, not a help line): it is drawn as the others,
// cut with "…" where it has no room, and the layout check reports every text of it that is cut.
void StatusShowWhole(Handle bar, int part, bool whole);

// ---- List box

int ListAddItem(Handle list, std::string_view text); // answers the item's index
void ListClear(Handle list);
int ListCount(Handle list);
bool ListItemText(Handle list, int index, std::string &text); // false out of range
bool ListIsSelected(Handle list, int index);
void ListSelect(Handle list, int index, bool select); // multiple and extended lists; -1: every item
void ListSetCurrent(Handle list, int index);          // a single-selection list: -1 selects none
int ListCurrent(Handle list);                         // a single-selection list: -1 when none
std::vector<int> ListSelectedItems(Handle list);
int ListCaret(Handle list);
void ListSetCaret(Handle list, int index);
int ListTop(Handle list);
void ListSetTop(Handle list, int index);
// The first item after `after` (-1: from the start) whose text begins with the prefix, ignoring
// case, wrapping around; -1 when none.
int ListFindPrefix(Handle list, int after, std::string_view prefix);
void ListSetHorizontalExtent(Handle list, int pixels);
int ListHorizontalExtent(Handle list);
// Positions in dialog units (a quarter of the font's average character width).
void ListSetTabStops(Handle list, const std::vector<int> &stops);
void ListSetRedraw(Handle list, bool redraw);
int ListItemHeight(Handle list);
int ListVisibleRows(Handle list);
void ListSetScrollRange(Handle list, int maximum);
int ListScrollRange(Handle list);

// Deletes one item (the others move up); false out of range.
bool ListDeleteItem(Handle list, int index);

// ---- Buttons

void ButtonSetCheck(Handle button, bool checked); // a check box or radio button; no notification
bool ButtonGetCheck(Handle button);
// A push button that shows an image instead of its text; the image must outlive the button.
void ButtonSetImage(Handle button, const Image *image);
// The least width a button of the class needs to show the label (its mnemonic stripped) whole in
// the font: for a check box or radio button the indicator, the gap and the focus frame around the
// text; for a push button its edges and focus frame on both sides.
int ButtonWidthFor(WindowClass windowClass, Font font, std::string_view label);

// ---- Combo box: its items answer the list operations above (ListAddItem, ListCount, ListItemText,
// ListFindPrefix, ListDeleteItem, ListClear); its text is the window's text (the edit field's text
// when it has one).

// Selects an item and shows its text (-1 selects none and empties the text); no notification.
void ComboSetCurrent(Handle combo, int index);
int ComboCurrent(Handle combo);
// The longest text the edit field takes from typing (0: no limit of its own).
void ComboSetLimit(Handle combo, int limit);
void ComboShowDropDown(Handle combo, bool show);
bool ComboDroppedDown(Handle combo);
Handle ComboDropDownList(Handle combo);      // the list of the open drop-down, 0 when closed
Handle ComboEdit(Handle combo);              // the edit field, 0 for a drop-down list
inline constexpr int kComboDropHeight = 400; // the most a drop-down is high
inline constexpr int kComboDropRows = 8;      // the rows a drop-down shows at least, items allowing

// ---- Single-line edit (its text is the window's text)

void EditSetLimit(Handle edit, int limit);
int EditLimit(Handle edit);
void EditSetSelection(Handle edit, int start, int end); // -1 end: to the end of the text
void EditGetSelection(Handle edit, int *start, int *end);

// ---- Multi-line text pane: bytes with CRLF line breaks; positions count 2 per break

void TextSet(Handle pane, std::string_view text);
std::string TextGet(Handle pane);
int TextLength(Handle pane);
// Replaces the selection (start and end of -256 mean the end) with the text.
void TextReplace(Handle pane, int start, int end, std::string_view text);
// Drops the first count bytes (text the program trims; a break is never split).
void TextDropFront(Handle pane, int count);
void TextSetSelection(Handle pane, int start, int end); // -256: the end
void TextGetSelection(Handle pane, int *start, int *end);
int TextLineCount(Handle pane);
int TextLineOf(Handle pane, int position);
int TextLineStart(Handle pane, int line);    // -1 past the last line
std::string TextLine(Handle pane, int line); // without its break
int TextFirstVisibleLine(Handle pane);
void TextScrollLines(Handle pane, int lines); // by lines, clamped
void TextScrollCaretIntoView(Handle pane);
int TextVisibleLines(Handle pane);
// The first match at or after from, ignoring the case of ASCII letters; -1 when none.
int TextFind(Handle pane, int from, std::string_view text);
void TextSetColours(Handle pane, Colour text, Colour back);

// ---- Image lists: square images of one size, cut from a strip or added one by one

using ImageList = std::uint32_t; // 0 is none
enum class ImageListStyle : std::uint8_t { kNormal, kSelected, kGreyed };
// Cuts the strip into images of size x size pixels from the left (a narrower remainder is ignored);
// 0 when the size is below 1 or larger than the strip, or the strip's pixels do not cover it.
ImageList ImageListCreate(const Image &strip, int size, Colour transparent);
int ImageListCount(ImageList list);
int ImageListSize(ImageList list);
// Adds the top left square of the image: its index, or -1 when the image is smaller than the size.
int ImageListAdd(ImageList list, const Image &image);
void ImageListDestroy(ImageList list);
// Draws one image, its transparent colour left alone: normal, selected (blended with the highlight
// colour) or greyed. An index out of range draws nothing.
void ImageListDraw(Canvas &canvas, ImageList list, int index, Point at, ImageListStyle style);

// ---- Tab control: tabs along the top, the page area below them

// Inserts a tab before index (-1 or past the end: at the end); answers its index.
int TabInsert(Handle tab, int index, std::string_view text);
bool TabDelete(Handle tab, int index);
int TabCount(Handle tab);
std::string TabText(Handle tab, int index);
void TabSetCurrent(Handle tab, int index); // no notification
int TabCurrent(Handle tab);                // -1 when there are no tabs
// The page area in the control's client coordinates (the program shows the page's window there).
Rect TabPageRect(Handle tab);
// A tab's rectangle in the control's client coordinates; empty when scrolled out of view.
Rect TabItemRect(Handle tab, int index);

// ---- Scroll bars on any window: a plain window with kStyleVScroll or kStyleHScroll has the layer's
// bars along its right and bottom edges, each while its range holds more than a page (always with
// kStyleScrollAlways); its client area is the part beside them, and a bar that comes or goes sends
// the window kMsgSize. The bars send kMsgVScroll or kMsgHScroll (code, position) to the window,
// which scrolls and sets the position.

// A bar over positions 0 to maximum of which page show at once (a page holding all disables it).
void ScrollSetInfo(Handle window, bool vertical, int maximum, int page, int position);
int ScrollPosition(Handle window, bool vertical);

// ---- Tree view: items are handles of the tree, 0 is none

using TreeItem = std::intptr_t;
inline constexpr TreeItem kTreeFirst = -1, kTreeLast = -2; // where TreeInsertItem puts an item
struct TreeItemSpec {
    std::string text;
    int image = -1, selectedImage = -1; // in the tree's image list; -1: none (the selected: as image)
    Word data = 0;
    bool hasChildren = false; // a button shows before the first child is inserted
};
// parent 0 inserts a top-level item; after is an item of that parent, kTreeFirst or kTreeLast.
TreeItem TreeInsertItem(Handle tree, TreeItem parent, TreeItem after, const TreeItemSpec &spec);
// The item and its subtree; a deleted selected item leaves no selection and tells the owner.
bool TreeDeleteItem(Handle tree, TreeItem item);
void TreeDeleteAll(Handle tree);
void TreeDeleteChildren(Handle tree, TreeItem item);
// Expands or collapses, asking the owner first (kNotifyTreeExpanding); false when refused or nothing changed.
bool TreeExpand(Handle tree, TreeItem item, bool expand);
bool TreeIsExpanded(Handle tree, TreeItem item);
// Selects (0 clears), telling the owner as the program's change; false when refused.
bool TreeSelectItem(Handle tree, TreeItem item);
TreeItem TreeSelection(Handle tree);
TreeItem TreeParent(Handle tree, TreeItem item);
TreeItem TreeChild(Handle tree, TreeItem item); // the first child (0: the first top-level item)
TreeItem TreeNextSibling(Handle tree, TreeItem item);
TreeItem TreeRoot(Handle tree); // the first top-level item
Word TreeItemData(Handle tree, TreeItem item);
bool TreeSetItemData(Handle tree, TreeItem item, Word data);
std::string TreeItemText(Handle tree, TreeItem item);
bool TreeSetItemText(Handle tree, TreeItem item, std::string_view text);
bool TreeSetItemImages(Handle tree, TreeItem item, int image, int selectedImage);
// Expands the ancestors and scrolls the item into view.
bool TreeEnsureVisible(Handle tree, TreeItem item);
// The item's row, or its text only, in the tree's client coordinates; empty when not shown.
Rect TreeItemRect(Handle tree, TreeItem item, bool textOnly = false);
enum class TreePart : std::uint8_t { kNowhere, kButton, kImage, kText, kIndent };
struct TreeHit {
    TreeItem item = 0;
    TreePart part = TreePart::kNowhere;
};
TreeHit TreeHitTest(Handle tree, Point client);
void TreeSetImageList(Handle tree, ImageList list); // the program keeps the list alive
void TreeSetIndent(Handle tree, int pixels);         // 19 by default
int TreeVisibleCount(Handle tree);                   // the rows that fit
TreeItem TreeFirstVisible(Handle tree);
void TreeSetFirstVisible(Handle tree, TreeItem item);

// ---- Report list view: items in columns under a header

enum class ColumnAlign : std::uint8_t { kLeft, kRight, kCentre };
inline constexpr const char *kReportTextOnDemand = "\x01?"; // a text asked of the owner (kNotifyGetItemText)
bool ReportInsertColumn(Handle list, int index, std::string_view heading, ColumnAlign align, int width);
bool ReportDeleteColumn(Handle list, int column);
int ReportColumnCount(Handle list);
int ReportColumnWidth(Handle list, int column);
// Widths below 0 are refused (false).
bool ReportSetColumnWidth(Handle list, int column, int width);
std::string ReportColumnHeading(Handle list, int column);
// Held items: inserted before index (-1: at the end), answering the item's index.
int ReportInsertItem(Handle list, int index, Word data);
bool ReportDeleteItem(Handle list, int item);
void ReportDeleteAll(Handle list);
int ReportCount(Handle list);
Word ReportItemData(Handle list, int item);
bool ReportSetItemText(Handle list, int item, int column, std::string_view text);
// The text shown in a cell (asked of the owner when held on demand or in virtual mode).
std::string ReportItemText(Handle list, int item, int column);
// Virtual mode (kStyleOwnerData): the count only, 0 to 2^31 - 1; below 0 is refused (false).
bool ReportSetItemCount(Handle list, int count);
// Reorders held items by their data, their selection and focus moving with them.
void ReportSortItems(Handle list, const std::function<bool(Word a, Word b)> &less);
// Selects or deselects an item (-1: every item), telling the owner once.
void ReportSelect(Handle list, int item, bool select);
// Makes exactly these items the selection (indices out of range are passed over), telling the owner once.
void ReportSelectItems(Handle list, std::span<const int> items);
bool ReportIsSelected(Handle list, int item);
int ReportNextSelected(Handle list, int after); // -1 when none
int ReportSelectedCount(Handle list);
int ReportFocus(Handle list); // -1 when none
void ReportSetFocus(Handle list, int item);
void ReportEnsureVisible(Handle list, int item);
int ReportTop(Handle list);
void ReportSetTop(Handle list, int item);
int ReportVisibleRows(Handle list);
// A row (column -1) or a cell in the list's client coordinates; empty when not shown.
Rect ReportItemRect(Handle list, int item, int column = -1);
struct ReportHit {
    int item = -1, column = -1; // item -1 in the header
    bool header = false;
};
ReportHit ReportHitTest(Handle list, Point client);
// The header's height (its bottom is the first row's top).
int ReportHeaderHeight(Handle list);
// Column 0's texts from the item after `after` (-1: the first), wrapping around to after itself,
// ignoring case, matching the whole text or its beginning: the item, or -1. It selects nothing.
int ReportFind(Handle list, int after, std::string_view text, bool whole);

// ---- Splitter: a grid of panes with bars between them

// Fills its parent's client area (or the rectangle given) with rows x columns panes.
Handle SplitterCreate(Handle parent, int rows, int columns, int id, Rect rect = {});
// Puts a window into a cell: it becomes the splitter's child and moves with its cell.
bool SplitterSetPane(Handle splitter, int row, int column, Handle child);
Handle SplitterPane(Handle splitter, int row, int column);
// A row's height or a column's width (the last row and column take what is left).
bool SplitterSetIdealSize(Handle splitter, bool vertical, int index, int pixels);
int SplitterSize(Handle splitter, bool vertical, int index); // as laid out now
void SplitterHideRow(Handle splitter, int row);
void SplitterShowRow(Handle splitter, int row);
void SplitterHideColumn(Handle splitter, int column);
void SplitterShowColumn(Handle splitter, int column);
bool SplitterIsHidden(Handle splitter, bool row, int index);
// A bar's rectangle in the splitter's client coordinates (vertical: between columns index and index+1).
Rect SplitterBarRect(Handle splitter, bool vertical, int index);
inline constexpr int kSplitterBarWidth = 6, kSplitterMinimumPane = 20;

// ---- Tool bar (WindowClass::kToolBar): docked at the top of its parent's client area across its
// width, buttons with images and separators; a click posts kMsgCommand (command, 0) to the parent.

void ToolBarSetImageList(Handle bar, ImageList list); // the program keeps the list alive
bool ToolBarAddButton(Handle bar, int command, int image);
bool ToolBarAddSeparator(Handle bar, int width, int id);
Rect ToolBarItemRect(Handle bar, int index); // in the bar's client coordinates
int ToolBarButtonCount(Handle bar);          // buttons and separators
int ToolBarHeight(Handle bar);
bool ToolBarEnable(Handle bar, int command, bool enable);
bool ToolBarIsEnabled(Handle bar, int command);
bool ToolBarCheck(Handle bar, int command, bool check);
bool ToolBarIsChecked(Handle bar, int command);
// "prompt\ntip": the tip shows the part after the line feed, the status prompt the part before it.
bool ToolBarSetText(Handle bar, int command, std::string_view text);
std::string ToolBarPrompt(Handle bar, int command);

// ---- Tool tips: one popup per owner window; the layer watches the pointer over the tools

inline constexpr const char *kToolTipTextOnDemand = "\x01?"; // asked with kNotifyGetTipText
Handle ToolTipCreate(Handle owner);
// An empty rectangle is the whole window; the same window and id replace the tool.
bool ToolTipAddTool(Handle tip, Handle window, Rect rect, int id, std::string_view text);
bool ToolTipRemoveTool(Handle tip, Handle window, int id);
bool ToolTipSetText(Handle tip, Handle window, int id, std::string_view text);
void ToolTipSetDelays(Handle tip, int initial, int hide); // 500 and 5000 ms by default
std::string ToolTipShownText(Handle tip);                 // empty while it shows nothing

// ---- Find dialog: modeless; FindMessage() (registered as "find") to the owner, with a FindRequest *

inline constexpr int kFindDown = 1, kFindWholeWord = 2, kFindMatchCase = 4;
inline constexpr int kFindHideDirection = 1, kFindHideMatchCase = 2;
enum class FindReason : std::uint8_t { kFindNext, kClosing };
struct FindRequest {
    Handle owner = 0;
    std::string text; // the initial text, then what was typed
    int flags = kFindDown;
    int hide = 0;
    FindReason reason = FindReason::kFindNext;
};
// The dialog, shown (0 when it cannot be made); the request is copied.
Handle CreateFindDialog(const FindRequest &request);
Handle FindDialogOf(Handle owner);
MessageType FindMessage();

// ---- Owner-drawn push buttons: what kMsgDrawItem points to

struct DrawItem {
    Canvas *canvas = nullptr;
    Rect rect; // the button's, in the canvas's coordinates
    bool pressed = false, focused = false, greyed = false;
    Handle control = 0;
    int id = 0;
};

// ---- Clipboard and the PRIMARY selection (text selected with the mouse or Shift and the keys)

void SetClipboardText(std::string_view text);
std::string GetClipboardText();
void SetPrimaryText(std::string_view text);
std::string GetPrimaryText();

// ---- Services

// The bell (headless: counted).
void Beep();
// One message number from 0xC000 up per name, the same for the same name within the process.
MessageType RegisterMessage(std::string_view name);
// Calls draw with a canvas clipped to the window's client area and shows what it drew at once, over
// the window's current pixels; the window's next paint replaces it (headless: the surface's overlay).
void DrawOnWindow(Handle window, const std::function<void(Canvas &)> &draw);

// ---- Timers: kMsgTimer (id, 0) to the window when due, on the main thread

// Starts, or restarts for the same window and id, a timer of 1 to 2^31 - 1 milliseconds, one-shot or
// periodic (due again one period after its last due time; a late loop gets one expiry, not a backlog).
// False for a period below 1 or a window that does not exist. Destroying the window ends its timers.
bool SetTimer(Handle window, int id, int milliseconds, bool repeat);
// Ends the timer and drops its waiting expiry.
void KillTimer(Handle window, int id);
bool HasTimer(Handle window, int id);

// ---- Menus

Handle CreateMenuBar();
Handle CreatePopupMenu();
void DestroyMenu(Handle menu);
bool IsMenu(Handle menu);
// Labels mark their mnemonic with '&'.
// A label's text as shown: its mnemonic mark taken out ("&&" shows one '&').
std::string LabelText(std::string_view label);
void AppendMenuItem(Handle menu, int id, std::string_view label);
void AppendMenuSeparator(Handle menu);
void AppendSubmenu(Handle menu, Handle submenu, std::string_view label);
bool SetMenuItemLabel(Handle menu, int id, std::string_view label); // by id, also in submenus
bool CheckMenuItem(Handle menu, int id, bool check);
bool EnableMenuItem(Handle menu, int id, bool enable);
// By position in the menu: also greys (or enables) the entry of a sub-menu, which has no id.
bool EnableMenuEntryAt(Handle menu, int position, bool enable);
int GetMenuItemCount(Handle menu);
Handle GetSubmenu(Handle menu, int position); // 0 when the entry has none
struct MenuEntryInfo {
    int id = 0;
    std::string label;
    bool separator = false, checked = false, enabled = true;
    Handle submenu = 0;
};
MenuEntryInfo GetMenuEntry(Handle menu, int position);
void SetWindowMenu(Handle window, Handle bar);
Handle GetWindowMenu(Handle window);
// Where the titles of a top-level window's menu bar stand on its one row (surface coordinates).
std::vector<Rect> MenuBarItemRects(Handle top);
// Shows a popup menu at a screen point, served by a modal loop; a chosen entry is posted to the owner
// as kMsgCommand. Answers the chosen id, or 0.
int TrackPopupMenu(Handle menu, Point screen, Handle owner);
inline constexpr int kMenuBarHeight = 20;

// ---- Message boxes

enum class BoxButtons : std::uint8_t { kOk, kOkCancel, kYesNo, kYesNoCancel };
enum class BoxIcon : std::uint8_t { kNone, kExclamation, kQuestion, kInformation };
inline constexpr int kIdOk = 1, kIdCancel = 2, kIdYes = 6, kIdNo = 7;
// Modal over every window of the program; answers the button's id.
int MessageBox(Handle owner, std::string_view text, std::string_view title, BoxButtons buttons, BoxIcon icon,
               bool topmost);

// ---- Dialogs: a template of controls in dialog units, run modal or modeless

enum class DialogControl : std::uint8_t {
    kStatic,
    kEdit,
    kPushButton,
    kDefaultPushButton,
    kCheckBox,
    kRadioButton,
    kGroupBox,
    kListBox,
    kComboBox,
    kOwnerDrawButton, // a push button with kStyleOwnerDraw (a tab stop only with kStyleTabStop)
};
struct DialogItem {
    int id;
    DialogControl control;
    const char *text;
    int x, y, width, height; // dialog units
    std::uint32_t style;     // kStyle* flags beyond what the control class implies
};
// The dialog's own style flags.
inline constexpr std::uint32_t kDialogPopup = 1, kDialogCaption = 2, kDialogSystemMenu = 4,
                               kDialogModalFrame = 8;
struct DialogTemplate {
    const char *name;
    const char *title;
    int width, height; // dialog units
    const char *fontFace;
    int fontPoints;
    std::uint32_t style;
    const DialogItem *items;
    int itemCount;
};
// The dialog procedure: kMsgInitDialog first, then commands (id | code << 16, sender) and the rest of
// the dialog window's messages. Nonzero when it handled the message. Close (the system close, or
// Escape) arrives as the command of Cancel (kIdCancel).
using DialogProcedure = Word (*)(Handle dialog, MessageType type, Word w, Word l);
// A modeless dialog, centred on its owner, shown; 0 when it cannot be made.
Handle CreateDialog(const DialogTemplate &dialog, Handle owner, DialogProcedure procedure, Word parameter,
                    bool topmost = false);
// A modal dialog run by the layer's nested loop until EndDialog; answers its code (-1 when it cannot
// be made).
int RunDialog(const DialogTemplate &dialog, Handle owner, DialogProcedure procedure, Word parameter,
              bool topmost = false);
// Ends a modal dialog with the code, or destroys a modeless one.
void EndDialog(Handle dialog, int code);
bool IsDialog(Handle window);
// Dialog units of the template's font to pixels: x and width by a quarter of the average character
// width, y and height by an eighth of the character height.
Rect DialogUnitsToPixels(const DialogTemplate &dialog, const Rect &units);

// ---- Choosers: the file, colour and font dialogs of the layer

struct FileFilter {
    std::string description;
    std::string patterns; // separated by ';'
};
struct FileChooser {
    Handle owner = 0;
    std::string title;
    std::vector<FileFilter> filters; // the first is selected
    bool save = false;               // else open
    bool overwritePrompt = false;    // save: ask before naming an existing file
    bool pathMustExist = false;      // the directory of the name must exist
    std::string initialName;
    int width = 400, height = 400; // at least this size
    std::string path;              // the answer
    // Each of these is off by default.
    bool fileMustExist = false;   // open: a name that does not exist is refused with a box
    std::string defaultExtension; // added (after a '.') to a typed name without one, with the first filter;
                                  // when opening, only to a name that does not exist as typed
    // save: the names the program writes for the chosen path, where it completes the name itself
    // (an extension it adds, a second file it makes); each existing one is asked about, and one
    // that is no regular file refused. Unset: the chosen path alone.
    std::function<std::vector<std::string>(const std::string &path)> namesWritten;
    bool chooseDirectory = false; // the answer is a directory; files show greyed and cannot be chosen
    std::function<bool(const std::string &path)> filter; // a file shows when the patterns and this accept it
    // Also asked when set: a file shows when this accepts it for the filter chosen now (its index).
    std::function<bool(const std::string &path, int filterIndex)> filterAt;
    int firstFilter = 0;                                 // the filter shown first
    std::string initialDirectory;                        // else the current directory
    std::vector<std::string> recentDirectories;          // a drop-down above the files; choosing one opens it
    Rect rect; // the chooser's rectangle on the screen: given in (empty: centred), read back when it closes
    // Called with the chosen path before the chooser closes: false keeps it open.
    std::function<bool(const std::string &path)> apply;
    bool applyButton = false; // an "Apply" button calls apply and the chooser stays open (not for directories)
};
inline constexpr std::size_t kFileNameLimit = 256; // the name buffer, with its terminating byte
// Runs the chooser modal: true with path set when a name was chosen.
bool ChooseFile(FileChooser &chooser);
// The same chooser modeless, left to the loop: done is called once, with true and path set when a
// name was chosen, when it closes. The chooser must live until then. Answers the chooser's window.
Handle OpenFileChooser(FileChooser &chooser, std::function<void(bool chosen)> done);
// The names of a directory listing that the chooser shows: directories first (with ".." unless at the
// root), then the files matching the patterns, each sorted; names beginning with '.' are hidden.
bool MatchesPatterns(std::string_view name, std::string_view patterns);

struct ColourChooser {
    Handle owner = 0;
    std::string title; // the window's title; empty: "Colour"
    Colour colour = Rgb(0, 0, 0);
    Colour custom[16] = {};
};
bool ChooseColour(ColourChooser &chooser);

struct FontChooser {
    Handle owner = 0;
    std::string face; // preset, then the answer
    int points = 8;   // preset, then the answer
    int height = 0;   // the answer: -(points x 96 / 72)
    int largest = 400; // the largest size offered and taken, in points
};
bool ChooseFont(FontChooser &chooser);
// The font families the chooser offers (scalable fonts and the two default aliases).
std::vector<std::string> FontFamilies();

// ---- The loop

// The four operations a message pump needs: a descriptor that is readable when input may be waiting,
// a pending test, take, and translate-and-dispatch.
int PumpDescriptor();
bool IsMessagePending();
bool TakeMessage(WindowMessage *out);
void TranslateAndDispatch(const WindowMessage &message);
// Puts messages taken but not dispatched back at the head of the queue, in their order: a loop that
// serves only some kinds of message keeps the others for the loop that comes after it.
void ReturnMessages(const std::vector<WindowMessage> &messages);
// A descriptor served by the pump and by every modal loop: while it is readable, the handler is called
// on the main thread after the messages already waiting (it must read what made it readable).
// False when the descriptor is already a source or cannot be watched.
bool AddLoopSource(int descriptor, std::function<void()> handler);
void RemoveLoopSource(int descriptor);
// Serves window messages only, until done is set (a box, dialog or popup menu ends). Headless, the
// loop never blocks: with no input left it ends, and cancel is called first.
void RunModalLoop(const bool &done, const std::function<void()> &cancel);
void Flush();

Point ScreenSize();
// A window's place and size as stored or typed, held to the screen: each side at least least's and
// at most the screen's, and the whole window on the screen, with its frame when frame gives how far
// the frame reaches beyond it on each side (FrameMargins). A top-level window is held so when shown.
Rect HoldToScreen(const Rect &window, Point least, const Rect &frame = {});
// How far a shown top-level window's frame (its window manager's borders and title bar) reaches
// beyond the window on each side, in the Rect's fields; all 0 without a window manager.
Rect FrameMargins(Handle window);

} // namespace wsys

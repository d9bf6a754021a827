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

// What kMsgNotify points to.
struct NotifyData {
    Handle from = 0;
    int id = 0;
    int code = 0;
    MessageType innerType = kMsgNone; // for kNotifyMouseFilter: the mouse message
    Word innerW = 0, innerL = 0;
};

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
// A font by face and height in pixels: negative is the character height, positive the cell height.
// 0 when the backend can make none.
Font CreateFont(std::string_view face, int height);
void DeleteFont(Font font);
std::string FontFace(Font font); // the face the backend actually gave
FontMetrics GetFontMetrics(Font font);
int TextWidth(Font font, std::string_view text);
Font StockFixedFont();
Font StockLabelFont();

enum class Cursor : std::uint8_t { kArrow, kWait, kTextBeam };
Cursor SetCursor(Cursor cursor); // answers the previous one; flushes the connection

// ---- Drawing

enum class Edge : std::uint8_t { kRaised, kSunken, kEtched };
enum class RasterOp : std::uint8_t { kCopy, kAnd, kMergePaint };
inline constexpr int kTextLeft = 0, kTextCentre = 1, kTextRight = 2, kTextVCentre = 4;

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
    // The text clipped to the rectangle, with the kText* alignment flags.
    void Text(const Rect &r, std::string_view text, int align = kTextLeft | kTextVCentre);
    int TextWidth(std::string_view text) const;
    void DrawImage(Point at, const Image &image, RasterOp op);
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

  protected:
    // The backend's primitives, in surface coordinates, already clipped by the backend to Clip().
    virtual void DoFill(const Rect &r, Colour c) = 0;
    virtual void DoLine(Point from, Point to, Colour c) = 0;
    virtual void DoText(const Rect &r, Point at, std::string_view text, Font font, Colour c) = 0;
    virtual void DoImage(Point at, const Image &image, RasterOp op) = 0;
    virtual void DoClipChanged() {}

    Point origin_;
    std::vector<Rect> clips_;
    Font font_ = 0;
    Colour textColour_ = Rgb(0, 0, 0);
    Colour backColour_ = Rgb(255, 255, 255);
};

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
// Moves a child within its parent, or a top-level window's frame corner; -1 keeps a value.
void MoveWindow(Handle window, int x, int y, int width, int height);
Point ClientToScreen(Handle window, Point p);
Point ScreenToClient(Handle window, Point p);

enum class Show : std::uint8_t { kHide, kShow, kRestore, kIconify };
void ShowWindow(Handle window, Show how);
bool IsVisible(Handle window); // and every ancestor visible
bool IsIconic(Handle window);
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

// ---- Clipboard

void SetClipboardText(std::string_view text);
std::string GetClipboardText();

// ---- Menus

Handle CreateMenuBar();
Handle CreatePopupMenu();
void DestroyMenu(Handle menu);
bool IsMenu(Handle menu);
// Labels mark their mnemonic with '&'.
void AppendMenuItem(Handle menu, int id, std::string_view label);
void AppendMenuSeparator(Handle menu);
void AppendSubmenu(Handle menu, Handle submenu, std::string_view label);
bool SetMenuItemLabel(Handle menu, int id, std::string_view label); // by id, also in submenus
bool CheckMenuItem(Handle menu, int id, bool check);
bool EnableMenuItem(Handle menu, int id, bool enable);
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
};
inline constexpr std::size_t kFileNameLimit = 256; // the name buffer, with its terminating byte
// Runs the chooser modal: true with path set when a name was chosen.
bool ChooseFile(FileChooser &chooser);
// The names of a directory listing that the chooser shows: directories first (with ".." unless at the
// root), then the files matching the patterns, each sorted; names beginning with '.' are hidden.
bool MatchesPatterns(std::string_view name, std::string_view patterns);

struct ColourChooser {
    Handle owner = 0;
    Colour colour = Rgb(0, 0, 0);
    Colour custom[16] = {};
};
bool ChooseColour(ColourChooser &chooser);

struct FontChooser {
    Handle owner = 0;
    std::string face; // preset, then the answer
    int points = 8;   // preset, then the answer
    int height = 0;   // the answer: -(points x 96 / 72)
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
// Serves window messages only, until done is set (a box, dialog or popup menu ends). Headless, the
// loop never blocks: with no input left it ends, and cancel is called first.
void RunModalLoop(const bool &done, const std::function<void()> &cancel);
void Flush();

Point ScreenSize();

} // namespace wsys

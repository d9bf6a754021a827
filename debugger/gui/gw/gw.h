// Gw: the debugger's window toolkit over our window layer.
//
// Every window of the windowed front end is a GwWindow filled with subwindows (GwSubwindow) laid out
// by attachments and percentages, with a menu bar and a two-part status bar. Objects are configured
// by ArgType lists: flat sequences of {ArgType, value} words ended by 0. One GwApplication, one
// GwWindowManager and one GwErrorReporter exist for the whole run. Everything runs on the main
// thread, inside the dispatching of window messages.
#pragma once

#include "debugger/gui/gw/argtypes.h"
#include "platform/window/backend.h"
#include "platform/window/window.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

// ---- Objects and lists

class GwObject {
  public:
    GwObject() = default;
    virtual ~GwObject() = default;
    GwObject(const GwObject &) = delete;
    GwObject &operator=(const GwObject &) = delete;
    // Writes "object id=%d, handle=%x\n" when the window trace is on.
    virtual void Dump();

    std::uint32_t handle = 0;
    int id = 0;
    int margin = 50; // a top-level window is made this much narrower than its description asks
};

// The list behind every owned collection of Gw. When it owns its objects, removing an entry or
// destroying the list deletes the object.
class GwObjectList {
  public:
    struct Node {
        GwObject *object;
        Node *next;
    };
    GwObjectList() = default;
    ~GwObjectList();
    GwObjectList(const GwObjectList &) = delete;
    GwObjectList &operator=(const GwObjectList &) = delete;

    void Append(GwObject *object);
    // Puts the object at the head of the list.
    void Prepend(GwObject *object);
    // Unlinks the first node holding the object (deleting the object when the list owns it); false
    // when it is not held.
    bool Remove(GwObject *object);
    // Deletes every entry (their objects too when owning).
    void Clear();
    GwObject *At(int index) const;
    // For a list read from thousands of lines: the objects are held by value in one block that the
    // list keeps for as long as it lives (it then owns none of its entries one by one: owns is 0),
    // and the nodes of the next n entries come from one block of the list's own.
    void KeepBlock(std::shared_ptr<void> block);
    void ReserveNodes(int n);

    int count = 0;
    int owns = 1;
    Node *head = nullptr;
    Node *tail = nullptr;
    Node *current = nullptr;
    Node *lastAdded = nullptr;

  private:
    Node *NewNode(GwObject *object, Node *next);
    void FreeNode(Node *node);

    std::unique_ptr<Node[]> nodeBlock_;
    int nodeBlockSize_ = 0, nodeBlockUsed_ = 0;
    std::shared_ptr<void> block_;
};

class GwListIterator {
  public:
    explicit GwListIterator(const GwObjectList &list) : list_(list) {}
    // The first object on the first call, then each following one; null at the end.
    GwObject *Next();

  private:
    const GwObjectList::Node *node_ = nullptr;
    const GwObjectList &list_;
    bool started_ = false;
};

// ---- Descriptions

class GwWindow;
using GwCloseCallback = void (*)(int windowId, int, int);
using GwMenuCallback = void (*)(int windowId, int entryId, std::intptr_t clientData);

struct GwMenuDesc;
struct GwMenuBarDesc;

struct GwWindowDesc {
    int id;
    const char *title;
    int width;
    int height;
    int x; // -1 in x or y: the system places the window
    int y;
    const GwMenuBarDesc *menu;
    GwCloseCallback closeCallback;
    int show;
};

// ---- The application

// The show commands of `showCommand`.
inline constexpr int kGwShowHide = 0, kGwShowMinimise = 6, kGwShowNormal = 5, kGwShowRestore = 9;
// The kinds of GwApplication::SetResources.
inline constexpr int kGwTextColour = 4, kGwBackgroundColour = 5, kGwLabelFontName = 6, kGwFixedFontName = 7,
                     kGwLabelFontSize = 8, kGwFixedFontSize = 9;
// The font sizes, in points, the fonts are held to (from the defaults file, the window command or
// the font box, which offers none larger): labels up to the largest size every window lays its
// forms, buttons and menus out whole for; code up to a size that still shows a few lines.
inline constexpr int kGwLeastFontSize = 6, kGwMostLabelSize = 24, kGwMostCodeSize = 36;

class GwApplication : public GwObject {
  public:
    GwApplication();
    ~GwApplication() override;

    // Chooses the backend before Initialise (X11 on $DISPLAY when none was chosen).
    void UseBackend(std::unique_ptr<wsys::Backend> backend);
    // Always -1: the name, the resource library, the window system, the trace switch, the colours
    // and the screen size.
    int Initialise(const char *name, int *argc, char **argv);
    // One window per description up to id 0, then the first window's default fonts.
    void CreateWindows(const GwWindowDesc *descs);
    // {kind, value} pairs ended by kind 0 (kinds 4 to 9; others are skipped as one word).
    void SetResources(GwWindow *window, GwArgs pairs);
    void SetResources(GwWindow *window, GwArgList pairs) {
        SetResources(window, GwArgs(pairs.begin(), pairs.size()));
    }
    // "r,g,b" with each part a decimal number from 0 to 255: 1 with the three values stored, else 0.
    // The text is modified.
    static int ParseColour(char *text, int rgb[3]);
    void Terminate(int code);
    // An image of the resource library (null without the library or such an image).
    const wsys::Image *ResourceImage(const char *name);
    // The font choosers: the chosen font replaces the fixed (or label) font and every window is told.
    void ChangeFixedFont(GwWindow *owner);
    void ChangeLabelFont(GwWindow *owner);
    // Stops the window system (the end of the run, or of a test).
    void Shutdown();

    int exitCode = 0;
    std::string name; // at most 8 characters
    int terminateRequested = 0;
    int backgroundColour[3] = {255, 255, 255};
    int textColour[3] = {0, 0, 0};
    std::string fixedFontName; // at most 63 characters
    std::string labelFontName; // at most 63 characters
    int fixedFontSize = 0;
    int labelFontSize = 0;
    int screenWidth = 0;
    int screenHeight = 0;
    int fixedCharWidth = 0;
    int fixedLineHeight = 0;
    int fileDialogWidth = 400;
    int fileDialogHeight = 400;
    std::string className;
    wsys::Font fixedFont = 0;
    wsys::Font labelFont = 0;
    int showCommand = kGwShowNormal;
    void *resourceLibrary = nullptr;
    // The resource library's file, looked for as every library loaded by name is.
    std::string resourceLibraryFile = "qp44res.so";
    wsys::Brush backgroundBrush = 0;
    wsys::Handle lastHelpControl = 0;

  private:
    // The font of that face and size; a face that is not installed is reported and, with `refuse`,
    // answers 0, else the default face at 8 points is made in its place.
    wsys::Font MakeFont(GwWindow *window, std::string &fontName, int &size, bool fixed, bool refuse);

    std::unique_ptr<wsys::Backend> chosenBackend_;
    std::map<std::string, wsys::Image> images_;
};

// ---- Top-level windows

class GwMenuBar;
class GwSubwindow;

class GwWindow : public GwObject {
  public:
    explicit GwWindow(const GwWindowDesc *desc);
    // Deletes the menu bar, the popup entries and the subwindows; the native window stays.
    ~GwWindow() override;
    void Dump() override;

    void AddChild(GwSubwindow *subwindow);
    // The subwindows are all made: the window is given the smallest size its layout holds them in.
    void Manage(int flag);
    // The smallest client area at which every subwindow has the room its controls need, inside the
    // window and above the status bar, and overlaps no other. The layout keeps no trace of the trials.
    wsys::Point MinimumClientSize();
    void SetGeometry(int x, int y, int width, int height);
    void GetGeometry(int *x, int *y, int *width, int *height);
    int IsVisible();
    void Hide();
    void Show();
    void Redraw();
    void Raise();
    // The control that gets the keys when the window opens or is brought forward (its main field
    // or list); without one, or while it cannot take them, the window's first tab stop.
    void SetKeysControl(wsys::Handle control);
    wsys::Handle KeysTarget();
    // Makes the window, shown and taking input, the one with the keys, in its keys control.
    void GiveKeys();
    void SetTitle(const char *text);
    void SetStatusText(const char *text, int key, int force);
    void SetMessageText(const char *text);
    // Divides the status bar of a client area `clientWidth` wide: the message part on the right as
    // wide as its text needs (at least 100 pixels, at most what leaves the status part a third of the
    // bar), the status part the rest.
    void PlaceStatusParts(int clientWidth);
    void SetMenuToggle(int id, int on);
    void SetMenuLabel(int id, const char *text);
    int SetMenuSensitive(int id, int on);
    // The toolkit's names, kept as its interface has them: GetMenuToggle and GetMenuSensitivity
    // answer whether the entry is enabled (1) or greyed (0), silent when there is no such entry;
    // IsMenuSensitive answers whether the entry shows its check mark, reporting an unknown entry.
    // Callers asking for the enabled state use GetMenuSensitivity, which reads as it acts.
    int GetMenuToggle(int id);
    int GetMenuSensitivity(int id) { return GetMenuToggle(id); }
    int IsMenuSensitive(int id);
    void PopupMenu(int x, int y, const GwMenuDesc *const *entries, int count);
    std::optional<std::string> QueryText();
    // The subwindows take the font and are laid out for it; a managed window's least size follows
    // (it grows when it was smaller than its layout now needs).
    void FixedFontChanged();
    void LabelFontChanged();
    void OnClose();
    // The message table of the window: 1 when handled, with the result.
    int HandleMessage(wsys::MessageType message, wsys::Word wParam, wsys::Word lParam, wsys::Word *result);
    wsys::Brush CtlColor(wsys::Handle control, wsys::Canvas *dc);

    wsys::Brush backgroundBrush = 0;
    int active = 0;
    GwCloseCallback closeCallback = nullptr;
    GwMenuBar *menuBar = nullptr;
    wsys::Handle statusBar = 0;
    int width = 0;
    int height = 0;
    GwObject popupMenu;
    int statusKey = 0;
    // While a menu is open: the status text and key from before its first help text.
    int menuHelpShown = 0;
    std::string statusBeforeMenu;
    int keyBeforeMenu = 0;
    wsys::Handle keysControl = 0;
    GwObjectList children;
    int managed = 0; // Manage was called: the window holds the least size of its layout
    GwObjectList popupEntries;
};

// The window procedure of every Gw top-level window.
wsys::Word GwWindowProc(wsys::Handle window, wsys::MessageType message, wsys::Word wParam, wsys::Word lParam);

class GwWindowManager {
  public:
    int NextId() { return nextId++; }
    // Puts the formatted text (at most 2047 characters) into status part 0 of the window (0: the
    // first one).
    void Prompt(int windowId, const char *format, ...) __attribute__((format(printf, 3, 4)));
    int OccupiedAt(wsys::Handle exceptHandle, int x, int y);
    void FixedFontChanged();
    void LabelFontChanged();
    std::optional<std::string> QueryWindows();
    GwWindow *First() const;
    GwWindow *Find(int windowId) const;

    GwObjectList windowList;
    int nextId = 1;
};

class GwErrorReporter {
  public:
    // "ERROR in " and the text, in a box titled "Error Message", and on the debug output.
    void Error(const char *format, ...) __attribute__((format(printf, 2, 3)));
    // The text in the box, in the window's status part 0 and on the debug output.
    void Message(int windowId, const char *format, ...) __attribute__((format(printf, 3, 4)));
};

class GwBusyCursor {
  public:
    explicit GwBusyCursor(int noShow = 0);
    ~GwBusyCursor();
    GwBusyCursor(const GwBusyCursor &) = delete;
    GwBusyCursor &operator=(const GwBusyCursor &) = delete;
    void Refresh() {}

    int shown = 0;
    wsys::Cursor previousCursor = wsys::Cursor::kArrow;
};

extern GwApplication gwApplication;
extern GwWindowManager gwWindowManager;
extern GwErrorReporter gwErrorReporter;

// The platform's debug output: standard error, one line per report. Tests read it through a sink.
void GwDebugOutput(std::string_view text);
void GwSetDebugSink(std::function<void(std::string_view)> sink);

// The per-user settings file of a Gw program: "<name>.ini" in $XDG_CONFIG_HOME/qp44 (by default
// $HOME/.config/qp44).
std::string GwIniPath(std::string_view programName);
// The value of the key in the section of an ini text, or the default. "[section]" and "key=value"
// lines; names compare without case; values are trimmed.
std::string GwIniValue(std::string_view text, std::string_view section, std::string_view key,
                       std::string_view defaultValue);

// The class parts, in the order they build on each other.
// clang-format off
#include "debugger/gui/gw/menu.h"
#include "debugger/gui/gw/subwindow.h"
#include "debugger/gui/gw/lists.h"
#include "debugger/gui/gw/source.h"
#include "debugger/gui/gw/forms.h"
#include "debugger/gui/gw/dialogs.h"
// clang-format on

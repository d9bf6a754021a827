// The test driver: works the headless backend as a user would (clicks, menus, keys, typed text),
// answers boxes, dialogs and popup menus, and dumps a window as deterministic text.
#pragma once

#include "platform/window/headless.h"

#include <functional>

namespace wsys {

class Driver {
  public:
    explicit Driver(HeadlessBackend &backend) : backend_(backend) {}

    // A top-level window by its id or title (0 when none).
    Handle FindWindow(int id) const;
    Handle FindWindow(std::string_view title) const;
    // A window anywhere under parent by its id (0 when none).
    Handle FindControl(Handle parent, int id) const;

    // Dispatches every waiting message, paints included.
    void Pump();
    // Offers each message that Pump takes to the filter first, as a program's own loop does before it
    // dispatches; a message the filter answers true for is not dispatched. None: no filter.
    void SetMessageFilter(std::function<bool(const WindowMessage &)> filter) { filter_ = std::move(filter); }

    // Input at a point of a window's client area, or at a control's centre; each pumps after.
    void MoveTo(Handle window, Point client);
    void ClickAt(Handle window, Point client, int button = 1);
    void Click(Handle control);
    void RightClick(Handle control);
    void DoubleClickAt(Handle window, Point client);
    void Wheel(Handle window, Point client, int delta);
    void Key(int key, int modifiers = 0, std::string_view text = {});
    // A key the X server delivers to a top-level window (the one holding the X focus).
    void KeyTo(Handle top, int key, int modifiers = 0, std::string_view text = {});
    // The window manager moves the X focus to a top-level window (a click on its frame, a focus
    // change of its own, xdotool's windowfocus).
    void XFocus(Handle top);
    // The top-level window the layer last gave the X focus (0 when it went with its window).
    Handle XFocusWindow() const;
    void Type(std::string_view text);
    // A click on a list's row (which must be visible).
    void ClickRow(Handle list, int row, int modifiers = 0);
    // A click with modifiers held (Shift, Ctrl).
    void ClickWith(Handle window, Point client, int modifiers, int button = 1);
    // Moves the timers' clock, stepping to each due time in order and dispatching what falls due there.
    void AdvanceClock(int milliseconds);
    // A press, moves in steps and a release.
    void Drag(Handle window, Point from, Point to, int button = 1);
    // Press and moves without the release, and the release (a drag broken off with a key, ...).
    void PressAt(Handle window, Point client, int button = 1);
    void ReleaseAt(Handle window, Point client, int button = 1);
    // A move that stays (the pointer rests there).
    void Hover(Handle window, Point client) { MoveTo(window, client); }
    void MiddleClickAt(Handle window, Point client) { ClickAt(window, client, 2); }
    void SetPrimary(std::string_view text) { backend_.SetPrimary(text); }
    std::string Primary() { return backend_.GetPrimary(); }
    // Where a user clicks: the centre of a tab; a tree item's text or button.
    Point TabPoint(Handle tab, int index) const;
    Point TreeItemPoint(Handle tree, TreeItem item, bool button = false) const;
    // A report list's cell (column -1: the row's left part), a heading, and a column's right edge.
    Point ReportCellPoint(Handle list, int item, int column = -1) const;
    Point HeadingPoint(Handle list, int column) const;
    Point HeaderEdgePoint(Handle list, int column) const;
    // The middle of a splitter's bar, and of a tool bar's button or separator.
    Point SplitterBarPoint(Handle splitter, bool vertical, int index) const;
    Point ToolBarPoint(Handle bar, int index) const;
    std::string Clipboard() { return backend_.GetClipboard(); }
    void SetClipboard(std::string_view text) { backend_.SetClipboard(text); }
    // The window manager's close request (its close button).
    void RequestClose(Handle top);

    // Chooses the menu-bar entry with that id through the mouse (or keyboard) path a user takes:
    // false when the bar holds no such entry.
    bool ChooseMenu(Handle top, int id, bool keyboard = false);

    // The topmost dialog that shows (0 when none), and a control of it by id.
    Handle ActiveDialog() const;
    Handle DialogControl(int id) const { return FindControl(ActiveDialog(), id); }
    // Gives the control of the active dialog the focus, selects its text and types.
    void TypeInto(int id, std::string_view text);
    // Clicks a row of a list, or a button, of the active dialog.
    void ChooseRow(int id, int row) { ClickRow(DialogControl(id), row); }
    void Press(int id) { Click(DialogControl(id)); }
    // Opens a combo box's drop-down with a click and clicks a row of it.
    void ChooseInCombo(Handle combo, int row);

    // Answers for the next box, dialog or popup menu.
    void AnswerNext(int id) { backend_.QueueAnswer({id, nullptr}); }
    void AnswerNextWith(std::function<void()> drive) { backend_.QueueAnswer({0, std::move(drive)}); }

    // Title, geometry and visibility, the menu bar with its marked labels and check and grey states,
    // the status parts, and every child's class, rectangle, text and visibility.
    std::string Dump(Handle top) const;

    HeadlessBackend &Backend() { return backend_; }

  private:
    void Feed(Handle window, InputEvent::Type type, Point client, int button = 0);
    void FeedAtSurface(Handle top, InputEvent::Type type, Point at, int button);

    HeadlessBackend &backend_;
    std::function<bool(const WindowMessage &)> filter_;
};

} // namespace wsys

// The kit's test driver: works kit windows over the headless backend as a user would, through the
// layer's input path (wsys::Driver), finds windows and items by tag, chooses menu entries by a path of
// tags, answers notices and modal dialogs, moves the loop's clock, and dumps a window as text (tag,
// title, geometry in kit coordinates, the menu bar, every item; no pointers or handles).
#pragma once

#include "platform/kitui/dialogs.h"
#include "platform/kitui/menus.h"
#include "platform/window/driver.h"

namespace kitui {

class Notebook;

class TestDriver {
  public:
    explicit TestDriver(wsys::HeadlessBackend &backend) : layer_(backend), backend_(backend) {}
    wsys::Driver &Layer() { return layer_; }

    // A window by its tag or its title (none when absent).
    Window *FindWindow(std::string_view tagOrTitle) const;
    // An item by a path of tags through containers and notebook pages ("Notebook/General/-logfile").
    Item *FindItem(Window &window, std::string_view path) const;

    // Dispatches what waits: messages, posted events.
    void Pump();
    void Click(Item &item, int button = 1);
    void RightClick(Item &item) { Click(item, 3); }
    // A double click at the item's centre (two presses within the layer's double-click time).
    void DoubleClick(Item &item);
    // A click and a double click at a point of the item (its kit coordinates).
    void ClickAt(Item &item, Point at, int button = 1);
    void DoubleClickAt(Item &item, Point at);
    // A click at a point of the window (kit coordinates of the area inside it).
    void ClickAt(Window &window, Point at, int button = 1);
    // A press, motion and release (a drag) at points of the item; the points may lie outside it (the
    // item that took the press follows the pointer until the release).
    void Press(Item &item, Point at, int button = 1);
    void MoveTo(Item &item, Point at);
    void Release(Item &item, Point at, int button = 1);
    void Type(std::string_view text) { layer_.Type(text); }
    void Key(int key, int modifiers = 0) { layer_.Key(key, modifiers); }

    // Chooses a menu entry by its path of tags ("File/Open project") through the menu bar, as a user
    // does; false when the bar holds no such entry.
    bool ChooseMenu(Window &window, std::string_view path, bool keyboard = false);
    // The answer for the next notice, or the button of the next modal dialog's row (by its tag).
    void AnswerNotice(Answer answer);
    void AnswerDialog(std::string_view buttonTag);
    void AnswerWith(std::function<void()> drive) { layer_.AnswerNextWith(std::move(drive)); }
    // Moves the loop's test clock, running the timers and events that fall due.
    void AdvanceClock(std::uint64_t milliseconds);

    std::string Dump(Window &window) const;

    // A click on a notebook's tab.
    void SelectTab(Notebook &notebook, int index);

  private:
    wsys::Driver layer_;
    wsys::HeadlessBackend &backend_;
};

} // namespace kitui

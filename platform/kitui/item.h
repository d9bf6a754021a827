// Items and their hosts. An item is a child window of the layer (a control the layer draws, or a plain
// window whose drawing and input the item's hooks take) inside a host: a dialog, a container or a
// notebook page. Rectangles are kit coordinates inside the host (origin at its lower left). A host
// places its items by its spring solution whenever it changes size.
#pragma once

#include "platform/kit/resource.h"
#include "platform/kitui/object.h"
#include "platform/kitui/springs.h"

#include <functional>
#include <memory>
#include <vector>

namespace kitui {

class Dialog;
class Item;
class LoadContext;
class Menu;
class Window;

// A press, release or drag on an item: the point in the item's kit coordinates.
struct PointerEvent {
    Point at;
    int button = 1; // 1 left, 2 middle, 3 right
    int modifiers = 0;
    bool doubleClick = false;
    // The press's binding: "Select" for the left button, "Menu" for the right, "Drag" for the middle
    // button's paste of the primary selection (its text in `text`).
    kit::Name binding;
    std::string text;
};

struct KeyEvent {
    int key = 0; // a wsys::KeyCode or the ASCII code (letters upper case)
    int modifiers = 0;
};

class ItemHost {
  public:
    virtual ~ItemHost();

    int ItemCount() const { return static_cast<int>(items_.size()); }
    Item *ItemAt(int index) const;
    // The direct item with the tag (none when absent).
    Item *FindItem(kit::Name tag) const;
    Item *FindItem(std::string_view tag) const { return FindItem(kit::Name(tag)); }
    int IndexOf(const Item *item) const;
    // Appends the item, placed at its bounds and kept at the host's upper left until the solution says
    // otherwise. Answers the item.
    Item *AppendItem(std::unique_ptr<Item> item);
    std::unique_ptr<Item> RemoveItem(Item *item);

    Item *FocusItem() const { return focus_; }
    void SetFocusItem(Item *item);

    const SpringSolution &Solution() const { return solution_; }
    // Takes the solution and places the items by it at once.
    void SetSolution(SpringSolution solution);
    // Places the items by the solution for the host's present size.
    void ApplySolution();
    // The least size of the host at which its solution still gives every item its room, measured
    // against the places the items have at the host's present size: no item reaches past the host's
    // edge (unless it did already), narrower or lower than it needs (see NeededSize), or over an
    // item it did not overlap. The present size when the layout holds nothing smaller.
    Point LeastSize() const;

    // The host's window, size, own object and dialog.
    virtual wsys::Handle HostHandle() const = 0;
    virtual int HostWidth() const = 0;
    virtual int HostHeight() const = 0;
    virtual Object *HostObject() = 0;
    virtual Dialog *HostDialog() = 0;

    // Loads the items of a layout's "ItemList" (layout.cpp).
    void LoadItemList(const kit::ResDict &layout, LoadContext &context);

    // Appends the items that Tab stops at, in the order a user reads them: rows from the top, left to
    // right within a row; the items of a container, or of a notebook's current page, where it stands.
    // The item `also` is appended where it stands even when Tab does not stop at it.
    void AppendTabStops(std::vector<Item *> &stops, const Item *also = nullptr) const;
    // The item of the host that the keys reach first, ahead of the reading order (the entry field
    // of a list and its buttons, which is typed into before any button is pressed); none: none.
    virtual const Item *LeadingTabStop() const { return nullptr; }

  protected:
    std::vector<std::unique_ptr<Item>> items_;
    SpringSolution solution_;
    Item *focus_ = nullptr;
};

class Item : public Object {
  public:
    Item();
    ~Item() override;

    ItemHost *Host() const { return host_; }
    Object *ParentObject() const override;
    Dialog *DetermineDialog() const;
    Window *DetermineWindow() const;

    Rect Bounds() const { return bounds_; }
    // Moves the item within its host (the host's solution is not changed).
    void SetBounds(const Rect &bounds);
    void SetTitle(std::string_view title) override;
    bool IsEnabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    bool IsShown() const { return shown_; }
    void Show();
    void Hide();
    void Invalidate();
    void InvalidateRect(const Rect &r);
    // Shown on the right button; the item owns it.
    void SetContextMenu(std::unique_ptr<Menu> menu);
    Menu *ContextMenu() const { return contextMenu_.get(); }
    virtual Point MinimumSize() const { return {8, 8}; }
    // The least size the item needs where its host's springs stretch it: its MinimumSize, and for
    // items that place items of their own (containers, notebook pages) the least size their
    // layout holds.
    virtual Point NeededSize() const;
    void SetFocus();
    // Whether Tab stops at the item: it takes the keys, shows and can be used.
    virtual bool TakesFocus() const;

    // The id the item's child window gets when it is made (0 by default).
    void SetLayerId(int id) { layerId_ = id; }
    // The item's child window (0 until the item is in a host).
    wsys::Handle Handle() const { return handle_; }
    // The height of the item's area in the layer (the item less its scroll bars), to turn y around.
    int AreaHeight() const;

    // ---- Hooks
    virtual void Draw(Graphics &graphics);
    virtual void ButtonDown(const PointerEvent &event);
    virtual void ButtonUp(const PointerEvent &event);
    // Motion with a button held.
    virtual void Drag(const PointerEvent &event);
    // Every key pressed while the item has the focus; true when taken (nothing else sees it then).
    virtual bool KeyDown(const KeyEvent &event);
    // The item was used: clicked, changed or activated. Calls the observer.
    virtual void ObserveDialogItem();
    std::function<void(Item &)> observer;

    // Reads the item's entries of its layout dictionary ("Title", "Rect", and what the class adds).
    virtual void LoadInit(const kit::ResDict &entry, LoadContext &context);
    // A line of the dump: class, tag, title or text or value, states, rectangle.
    virtual std::string Describe() const;

    // ---- For the host and the kit
    // Makes the child window inside the host (and the items' windows inside it).
    void Realize(ItemHost *host);
    // What the layer shows it as.
    virtual wsys::WindowClass LayerClass() const { return wsys::WindowClass::kPlain; }
    virtual std::uint32_t LayerStyle() const { return 0; }
    // Called once the window exists.
    virtual void Realized() {}
    // A command from the layer control (code: wsys notify code).
    virtual void ControlCommand(int code);
    // A notification (kMsgNotify) of the layer control; answers what the layer asks for.
    virtual wsys::Word Notified(const wsys::NotifyData &data);
    virtual wsys::Word HandleMessage(wsys::MessageType type, wsys::Word w, wsys::Word l);
    // Enter and Escape that the item does not take go to its dialog.
    virtual bool TakesEnter() const { return false; }
    // The item's height in the layer's coordinates (to turn y around).
    static Item *FromHandle(wsys::Handle handle);

  protected:
    wsys::Word CallPrevious(wsys::MessageType type, wsys::Word w, wsys::Word l);
    PointerEvent MakePointer(wsys::Word l, int button) const;
    virtual void BoundsChanged() {}
    // Gives back the pointer the item took at its press (nothing when it holds none).
    void LetPointerGo();

    ItemHost *host_ = nullptr;
    wsys::Handle handle_ = 0;
    wsys::Procedure previous_ = nullptr;
    Rect bounds_{0, 0, 80, 20};
    bool enabled_ = true, shown_ = true;
    int layerId_ = 0;
    int pressed_ = 0;          // the button held on the item
    bool holdsPointer_ = false; // the item took the pointer at its press, until the release
    bool swallowChars_ = false; // the key hook took the key: its characters type nothing
    std::unique_ptr<Menu> contextMenu_;
};

} // namespace kitui

// Kit windows and dialogs. A window is a top-level window of the layer whose procedure the kit sets;
// its rectangle is in kit coordinates on the screen (origin at the screen's lower left). A dialog is a
// window with items, loaded from a layout, laid out by springs on every resize, with a confirm item that
// Enter presses and Escape as cancel.
#pragma once

#include "platform/kitui/commands.h"
#include "platform/kitui/item.h"

#include <functional>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

namespace kitui {

class MenuBar;
class MenuEntry;

enum class WindowEvent { kResized, kMoved, kShownFirst, kIconified, kMaximized, kRestored, kExposed };

class Window : public Object {
  public:
    Window();
    // A window of the kind: a top-level window, or a popup (no frame, no task-bar entry; opening it
    // neither activates it nor takes the focus, so the window under it stays active).
    explicit Window(wsys::Kind kind);
    ~Window() override;
    const char *ClassName() const override { return "window"; }

    // Every kit window alive, in creation order.
    static const std::vector<Window *> &All();
    static Window *FromHandle(wsys::Handle handle);
    wsys::Handle Handle() const { return handle_; }

    void SetTitle(std::string_view title) override;
    void SetIcon(const Image &icon);

    void Open();
    void Close();
    bool IsOpen() const { return open_; }
    bool IsShown() const;
    void Iconify();
    void Uniconify();
    void Maximize();
    bool IsIconified() const;
    bool IsMaximized() const;
    void Raise();
    // The window's rectangle on the screen, in kit coordinates.
    Rect GetRect() const;
    void SetRect(const Rect &r);
    // The size of the area inside the window (below its menu bar).
    int ClientWidth() const;
    int ClientHeight() const;
    // Places the window in the middle of the screen.
    void Centre();
    // Sizes the window so that the area inside has the size (its menu bar comes on top).
    void SetClientSize(int width, int height);

    void SetLeader(Window *leader);
    Window *Leader() const { return leader_; }
    const std::vector<Window *> &Followers() const { return followers_; }
    bool IsModal() const { return modal_; }
    void SetModal(bool modal) { modal_ = modal; }
    // A blocked window ignores input and shows the wait cursor. One that had the keys when it was
    // blocked, or was given them back while blocked (a window it leads closed), takes them again when
    // it is unblocked, unless a window opened meanwhile has them.
    void Block();
    void Unblock();
    bool IsBlocked() const { return blocked_ > 0; }
    // Whether the keys are on a window opened after the count of openings was `openings` (or one not
    // of the kit: a box or chooser of the layer), rather than on none or on one already open then.
    static bool KeysTakenSince(unsigned openings);
    // How many windows the kit has opened so far.
    static unsigned Openings();
    void Beep();
    void Invalidate();
    void InvalidateRect(const Rect &r);

    CommandSpace &Space() { return space_; }
    // Looks the command up in this window's space, then its leaders', then the application's; false
    // when no space has it or its function declined.
    bool IssueCommand(kit::Name command, Attributes &attributes);
    bool IssueCommand(std::string_view command) {
        Attributes a;
        return IssueCommand(kit::Name(command), a);
    }
    // Updates the command state of the menu entries and buttons of this window and its followers.
    virtual void UpdateCommandStates();

    MenuBar *GetMenuBar() const { return menuBar_.get(); }
    void SetMenuBar(std::unique_ptr<MenuBar> bar);
    // The menu entry behind a layer menu id (the kit numbers the entries of each window).
    MenuEntry *EntryForId(int id) const;
    int RegisterEntry(MenuEntry *entry);
    void UnregisterEntry(int id);

    // Window events: resized, moved, shown for the first time, iconified, maximized, restored, exposed.
    std::function<void(Window &, WindowEvent)> observer;
    // The menu highlight notices of this window's menus: an entry highlighted, or none (null: the
    // pointer is on the parent entry of a submenu, or on no entry), and the menus released.
    std::function<void(Window &, MenuEntry *)> onMenuHighlight;
    std::function<void(Window &)> onMenuRelease;

    bool IsPopup() const { return kind_ == wsys::Kind::kPopup; }

    // The pointer over the window, both over its own area and over any of its items: moved, or a
    // button pressed (the point in kit coordinates of the area inside the window). And the window no
    // longer active. Nothing by default; the item or window still handles the input itself.
    virtual void PointerMoved(Point at);
    virtual void PointerPressed(Point at);
    virtual void Deactivated();
    // A point of an item's window in kit coordinates of the area inside this window.
    Point FromItemWindow(wsys::Handle item, int itemAreaHeight, Point at) const;

    // The user asked to close (the window manager's close): Close by default.
    virtual void CloseRequested();
    // Called once each time Close has hidden the open window, whichever class's Close was called and
    // through whatever pointer: a window that must go with its closing (one made with new, deleted
    // once closed) does that here. Nothing by default.
    virtual void OnClosed();
    virtual void Draw(Graphics &graphics);
    virtual wsys::Word HandleMessage(wsys::MessageType type, wsys::Word w, wsys::Word l);

  protected:
    virtual void Resized();
    // Gives the keys to the window opened: to itself unless one of its items has them already.
    virtual void FocusOnOpen();
    bool HoldsFocus() const;
    void Notify(WindowEvent event);
    // Where the keys go when this window closes holding them: its leader, else the window that was
    // active when it opened, when either still shows and takes input or is only blocked for a while
    // (it takes them once unblocked; none: the layer chooses).
    Window *KeysGoBackTo() const;

    wsys::Handle handle_ = 0;
    wsys::Kind kind_ = wsys::Kind::kTopLevel;
    std::unique_ptr<MenuBar> menuBar_;
    std::map<int, MenuEntry *> entries_;
    int nextEntryId_ = 100;
    CommandSpace space_;
    Window *leader_ = nullptr;
    wsys::Handle opener_ = 0;
    std::vector<Window *> followers_;
    bool open_ = false, modal_ = false, placed_ = false;
    // Set while Open gives the keys to a window that was closed (not one brought up again).
    bool openingAnew_ = false;
    int blocked_ = 0;
    unsigned openedAt_ = 0, blockedAt_ = 0;
    bool keysOwed_ = false;
};

// The state of a command for a window: the first space on the road from the window up to the
// application that holds one (null when none does).
const bool *FindCommandState(const Window *window, kit::Name command);
// The application's command space (set by the application; none before).
CommandSpace *ApplicationSpace();
void SetApplicationSpace(CommandSpace *space);

class Dialog : public Window, public ItemHost {
  public:
    Dialog() = default;
    ~Dialog() override;
    const char *ClassName() const override { return "dialog"; }

    // Loads the dialog from a layout (the kit's argument exception names the layout and the tag of what
    // could not be loaded). Calls LoadInit, then Init.
    void Load(const kit::ResDict &layout, std::string_view name);
    // Loads the same layout as another dialog, then calls CopyInit.
    void CopyFrom(const Dialog &other);
    const kit::ResDict &Layout() const { return layout_; }
    std::string_view LayoutName() const { return layoutName_; }

    // ---- Sub-loads: before loading, code names the object that loading a tag fills.
    void RegisterSubLoad(kit::Name tag, std::unique_ptr<Item> item);
    // The object that will be loaded for the tag, made now of the class T (or registered already).
    template <class T> T *RequestSubLoad(kit::Name tag) {
        if (auto it = subLoads_.find(tag); it != subLoads_.end())
            return dynamic_cast<T *>(it->second.get());
        auto object = std::make_unique<T>();
        T *raw = object.get();
        RegisterSubLoad(tag, std::move(object));
        return raw;
    }
    // Takes the registered object for the tag (none when none is registered).
    std::unique_ptr<Item> TakeSubLoad(kit::Name tag);

    // ---- Hooks
    // Reads the layout: title, size, menu bar, items and their springs. Derived classes register their
    // sub-loads, call this, then find their items.
    virtual void LoadInit(const kit::ResDict &layout);
    virtual void CopyInit(const Dialog &other);
    virtual void Init() {}
    // Enter: the confirm item's press; Escape: Cancel.
    virtual void EnterPressed();
    virtual void Cancel();

    // The items that Tab stops at, in reading order.
    std::vector<Item *> TabStops() const;
    // Moves the keys from the item (none: from the dialog itself) to the next item Tab stops at, or
    // the previous one, round the dialog. A text field entered so has its text selected.
    void FocusNext(Item *from, bool backward);
    // The item a user types into first: the first text field of the dialog (on a notebook, of its
    // current page), else the first item Tab stops at that is no push button, else the default button,
    // else the first button; none when there is none.
    Item *FirstField() const;

    // Items tell the dialog when they take the keys: it gives them back to the last one when its own
    // window is given them (see KeysCameBack).
    void KeysTakenBy(wsys::Handle item) { keysItem_ = item; }

    Item *ConfirmItem() const { return confirm_; }
    void SetConfirmItem(Item *item) { confirm_ = item; }

    void UpdateCommandStates() override;

    // Tells the window manager the least size of the window, the one its layout holds (LeastSize,
    // with the menu bar): the user cannot make the window smaller, and a size asked by the program
    // (a stored one) gives no less. Done once the layout is loaded; a dialog whose layout changes
    // afterwards calls it again.
    void HoldLeastSize();

    // ItemHost
    wsys::Handle HostHandle() const override { return handle_; }
    int HostWidth() const override { return ClientWidth(); }
    int HostHeight() const override { return ClientHeight(); }
    Object *HostObject() override { return this; }
    Dialog *HostDialog() override { return this; }

    wsys::Word HandleMessage(wsys::MessageType type, wsys::Word w, wsys::Word l) override;

  protected:
    void Resized() override;
    void FocusOnOpen() override;
    // The layer gives the dialog's window itself the keys when the item that had them cannot take
    // them (a window opened from it turned it off, and turns it on again once closed): they go to
    // that item as soon as it can take them, once the events at hand (and those they post) are done,
    // else to the first field.
    void KeysCameBack();
    // Gives the keys to the item that had them last, when the window itself still has them (true
    // when done or nothing is left to do); with `orFirst`, to the first field when that item cannot.
    bool GiveKeysBack(bool orFirst);
    static void GiveKeysBackLater(wsys::Handle dialog, int rounds);

    kit::ResDict layout_;
    std::string layoutName_;
    std::unordered_map<kit::Name, std::unique_ptr<Item>> subLoads_;
    Item *confirm_ = nullptr;
    wsys::Handle keysItem_ = 0;
};

} // namespace kitui

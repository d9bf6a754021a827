// Menus: a menu bar of menus, menus of entries, separators and submenus, entries with a title ('&'
// marks the mnemonic), a tag, a command and a toggle state, whose enabled state follows the command
// state of their command. A menu is shown by the layer (a bar's drop-down or a popup at a point); the kit
// rebuilds the layer's menus when their structure changes.
#pragma once

#include "platform/kitui/commands.h"
#include "platform/kitui/object.h"

#include <memory>
#include <vector>

namespace kitui {

class Menu;
class MenuBar;
class Window;

class MenuEntry : public Object, public CommandClient {
  public:
    MenuEntry() = default;
    MenuEntry(std::string_view title, kit::Name tag, kit::Name command = {});
    ~MenuEntry() override;
    const char *ClassName() const override { return "menuentry"; }
    Object *ParentObject() const override;
    Menu *ParentMenu() const { return menu_; }

    void SetTitle(std::string_view title) override;
    kit::Name Command() const { return command_; }
    void SetCommand(kit::Name command) { command_ = command; }
    bool IsSeparator() const { return separator_; }
    void SetSeparator(bool separator) { separator_ = separator; }
    // A toggle entry shows a check while on; choosing it flips the state.
    bool IsToggle() const { return toggle_; }
    void SetToggle(bool toggle) { toggle_ = toggle; }
    bool IsOn() const { return on_; }
    void SetOn(bool on);
    bool IsEnabled() const { return enabled_ && commandEnabled_; }
    void SetEnabled(bool enabled);
    Menu *Submenu() const { return submenu_.get(); }
    void SetSubmenu(std::unique_ptr<Menu> submenu);
    // A copy of the entry (title, tag, command, toggle) appended to another menu.
    MenuEntry *CopyInto(Menu &menu) const;

    // The layer's id of the entry (0 while in no window's menus).
    int Id() const { return id_; }

    // CommandClient
    kit::Name CommandName() const override { return command_; }
    void CommandStateChanged(bool enabled) override;
    // Called with each state told (tests and tip menus watch it).
    std::function<void(MenuEntry &, bool)> onStateChange;

    // Chosen by the user: flips a toggle, then issues the command on the window.
    virtual void Chosen(Window &window);

  private:
    friend class Menu;
    void Refresh();
    Menu *menu_ = nullptr;
    kit::Name command_;
    bool separator_ = false, toggle_ = false, on_ = false, enabled_ = true;
    std::unique_ptr<Menu> submenu_;
    int id_ = 0;
};

class Menu : public Object {
  public:
    Menu() = default;
    explicit Menu(std::string_view title, kit::Name tag = {});
    ~Menu() override;
    const char *ClassName() const override { return "menu"; }
    Object *ParentObject() const override { return parent_; }

    int EntryCount() const { return static_cast<int>(entries_.size()); }
    MenuEntry *EntryAt(int index) const;
    MenuEntry *FindEntry(kit::Name tag) const;
    int IndexOf(const MenuEntry *entry) const;
    MenuEntry *AppendEntry(std::unique_ptr<MenuEntry> entry);
    MenuEntry *InsertEntry(int position, std::unique_ptr<MenuEntry> entry);
    MenuEntry *AppendSeparator();
    MenuEntry *AppendSubmenu(std::string_view title, kit::Name tag, std::unique_ptr<Menu> submenu);
    std::unique_ptr<MenuEntry> RemoveEntry(int index);
    void DeleteEntry(int index) { RemoveEntry(index); }
    void MoveEntry(int from, int to);

    // The window whose menus hold this menu (none for a free popup menu).
    Window *DetermineWindow() const;
    // The layer's menu, built when first asked for.
    wsys::Handle Handle();
    // Shows the menu at a point of the window (kit coordinates of its client area); answers the chosen
    // entry, none when the menu was dismissed. The chosen entry's command is issued on the window.
    MenuEntry *Popup(Window &window, Point at);

    // The menus changed shape: the layer's menus are built again.
    void Changed();

  private:
    friend class MenuBar;
    friend class MenuEntry;
    void Build(Window *window);
    void Unregister(Window *window);
    void DestroyLayer();
    Object *parent_ = nullptr; // the bar or the parent entry
    std::vector<std::unique_ptr<MenuEntry>> entries_;
    wsys::Handle handle_ = 0;
    Window *builtFor_ = nullptr;
};

class MenuBar : public Object {
  public:
    MenuBar() = default;
    ~MenuBar() override;
    const char *ClassName() const override { return "menubar"; }
    Object *ParentObject() const override;

    int MenuCount() const { return static_cast<int>(menus_.size()); }
    Menu *MenuAt(int index) const;
    Menu *FindMenu(kit::Name tag) const;
    Menu *InsertMenu(int position, std::unique_ptr<Menu> menu);
    Menu *AppendMenu(std::unique_ptr<Menu> menu) { return InsertMenu(MenuCount(), std::move(menu)); }
    std::unique_ptr<Menu> RemoveMenu(int position);
    // An entry by a path of tags ("File/Open project"); none when a step is missing.
    MenuEntry *FindPath(std::string_view path) const;

    Window *GetWindow() const { return window_; }
    // Builds the layer's bar again and puts it on the window.
    void Rebuild();

  private:
    friend class Window;
    Window *window_ = nullptr;
    std::vector<std::unique_ptr<Menu>> menus_;
    wsys::Handle handle_ = 0;
};

// The tag a menu or an entry takes from its title when it is given none: the title as shown, without
// its mnemonic mark ("&Actions" is found as "Actions").
kit::Name TagOfTitle(std::string_view title);

// The letter a title marks to choose it by ("&Open" marks 'O'; "&&" is an ampersand shown), upper
// case; 0 when it marks none.
char MarkedLetter(std::string_view title);
// The title with a letter marked: its own mark, else its first letter or digit not in `taken` (none
// when every one is). The letter marked is added to `taken`.
std::string MarkLetter(std::string_view title, std::string &taken);

// Reads a menu's entries from a layout: "Entries", dictionaries with "Title", "Tag", "Command",
// "Toggle", "On", "Separator" and, for a submenu, "Entries" of its own.
void LoadMenuEntries(Menu &menu, const kit::ResDict &description, int depth);

} // namespace kitui

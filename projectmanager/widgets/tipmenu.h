// Menus that show a help text for the highlighted entry in their window's message bar, and the history
// menus built on them: the lower part of a menu that lists recently used paths, newest first, each
// entry showing a shortened form of its path and keeping the full path as its tip.
#pragma once

#include "platform/kit/resource.h"
#include "platform/kitui/item.h"
#include "platform/kitui/menus.h"

#include <string>
#include <vector>

namespace pwb {

class menuWindow;
class tipMenuData;

// Shows a text in a message bar item (a label's title or a text item's text) and redraws it.
void SetItemText(kitui::Item *item, std::string_view text);

class tipMenu : public kitui::Menu {
  public:
    tipMenu() = default;
    tipMenu(std::string_view title, kit::Name tag) : kitui::Menu(title, tag) {}
    // A menu made from the model's menu data: its entries with their tags, labels (the command is the
    // tag), tips and submenus.
    explicit tipMenu(const tipMenuData &data);
    // Takes over the entries of a loaded menu (submenus become tip menus too); the loaded menu is left
    // empty. A menu that is a tip menu already is left as it is.
    static std::unique_ptr<tipMenu> Adopt(kitui::Menu &loaded, std::unique_ptr<tipMenu> into);
    static tipMenu *CastDown(kitui::Object *object) { return dynamic_cast<tipMenu *>(object); }

    void AddTip(kitui::MenuEntry *entry, std::string_view text);
    // The newest tip of the entry, or null.
    virtual const std::string *GetTip(const kitui::MenuEntry *entry) const;
    // The message bar of the menu window ("Status Bar"), or none.
    void SetStatusBar(menuWindow *window);
    void SetStatusItem(kitui::Item *item) { statusItem_ = item; }
    // The window whose message bar it is: the bar says its status again once the menus close.
    void SetStatusWindow(menuWindow *window) { window_ = window; }
    kitui::Item *StatusItem() const { return statusItem_; }

    // The pointer moved in the menus: an entry of this menu is highlighted (entry), or the pointer is on
    // the entry of this menu that opens a submenu (parentEntry), or on no entry (both null). Shows the
    // tip of an enabled entry, else what the bar said before the menus opened ("Ready", or "Working..."
    // while a build runs); false when there is no message bar.
    bool Highlight(const kitui::MenuEntry *entry, const kitui::MenuEntry *parentEntry);
    // The menus were released: the bar says again what it said before they opened.
    bool Release();

  private:
    struct Tip {
        const kitui::MenuEntry *entry;
        std::string text;
    };
    std::string RestingText() const;

    kitui::Item *statusItem_ = nullptr;
    menuWindow *window_ = nullptr; // the window whose bar it is, which knows the program's own status
    std::vector<Tip> tips_; // newest first
};

// A history entry: the shortened path as its title, the full path kept.
class compressedMenuItem : public kitui::MenuEntry {
  public:
    compressedMenuItem() = default;
    const std::string &FullPath() const { return fullPath_; }
    void SetFullPath(std::string path) { fullPath_ = std::move(path); }

  private:
    std::string fullPath_;
};

class historyMenu : public tipMenu {
  public:
    static constexpr int kMaximumEntries = 5;
    static constexpr std::size_t kShortLength = 33;

    historyMenu() = default;
    historyMenu(std::string_view title, kit::Name tag) : tipMenu(title, tag) {}
    static historyMenu *CastDown(kitui::Object *object) { return dynamic_cast<historyMenu *>(object); }

    // Where the history part begins: the entries before it are the menu's own.
    int FirstIndex() const { return firstIndex_; }
    void SetFirstIndex(int index) { firstIndex_ = index; }
    int HistoryCount() const;

    // Puts the path at the top of the history: an entry already holding it moves there; else a new
    // entry, the oldest dropped when the history is full, disabled when asked.
    void Add(const std::string &path, kit::Name tag, bool disable);
    // Appends an entry for each path of the list, in order (no limit here).
    void Load(const std::vector<std::string> &paths, kit::Name tag);
    // Enables every history entry again (an entry added disabled stood for the project then open).
    void EnableEntries();
    // Stores the full paths, newest first, under the key; an empty history stores nothing.
    void Store(kit::ResDict &preferences, std::string_view key) const;
    void RemoveAll();
    // The history's full paths, newest first.
    std::vector<std::string> Paths() const;

    static const std::string *GetEntryPath(const kitui::MenuEntry *entry);
    const std::string *GetTip(const kitui::MenuEntry *entry) const override;
    // The path in at most 33 characters where its elements allow: its start, "...", and as much of its
    // end as fits; the last element always stays.
    static std::string Compress(std::string_view path);

  private:
    int firstIndex_ = 0;
};

} // namespace pwb

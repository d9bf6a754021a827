/*
 * Keeps a tree of menus and entries and mirrors it in the menus the window system shows. A new
 * title, check or enabled state goes straight to the built item through Refresh, while a new
 * structure goes through Changed, which has the bar above build everything again or drops a
 * popup's layer menu until its next use. Build registers entries with the window to get their ids,
 * and Unregister takes those ids back before entries leave or menus are built anew.
 * LoadMenuEntries fills the same tree from a resource description.
 */
#include "platform/kitui/menus.h"

#include "platform/kit/exceptions.h"
#include "platform/kitui/window.h"
#include "platform/window/backend.h"

#include <cctype>

namespace kitui {

// ---- MenuEntry

MenuEntry::MenuEntry(std::string_view title, kit::Name tag, kit::Name command) : command_(command) {
    Object::SetTitle(title);
    SetTag(tag);
}

// Defined here because submenu_ owns a Menu, which is only declared ahead of MenuEntry in the
// header, and deleting it needs the full type.
MenuEntry::~MenuEntry() = default;

Object *MenuEntry::ParentObject() const { return menu_; }

// Does nothing until the entry stands in a built menu and has an id, so the setters can be called
// at any time; Build calls this once the item exists.
void MenuEntry::Refresh() {
    if (!menu_ || !menu_->handle_ || !id_)
        return;
    wsys::SetMenuItemLabel(menu_->handle_, id_, Title());
    wsys::CheckMenuItem(menu_->handle_, id_, toggle_ && on_);
    wsys::EnableMenuItem(menu_->handle_, id_, IsEnabled());
}

void MenuEntry::SetTitle(std::string_view title) {
    Object::SetTitle(title);
    Refresh();
}

void MenuEntry::SetOn(bool on) {
    on_ = on;
    Refresh();
}

void MenuEntry::SetEnabled(bool enabled) {
    enabled_ = enabled;
    Refresh();
}

// Takes ownership and links the submenu back to this entry, the link by which DetermineWindow and
// Changed climb towards the bar. Null takes the submenu away.
void MenuEntry::SetSubmenu(std::unique_ptr<Menu> submenu) {
    submenu_ = std::move(submenu);
    if (submenu_)
        submenu_->parent_ = this;
    if (menu_)
        menu_->Changed();
}

// The submenu and onStateChange are not carried over, and the copy starts without an id: it gets
// its own when the target menu is built.
MenuEntry *MenuEntry::CopyInto(Menu &menu) const {
    auto copy = std::make_unique<MenuEntry>(Title(), Tag(), command_);
    copy->separator_ = separator_;
    copy->toggle_ = toggle_;
    copy->on_ = on_;
    copy->enabled_ = enabled_;
    return menu.AppendEntry(std::move(copy));
}

// The state is read from commandEnabled_, not from the argument, so the watcher is told the
// command's state even if SetEnabled(false) keeps the entry grey.
void MenuEntry::CommandStateChanged(bool) {
    Refresh();
    if (onStateChange)
        onStateChange(*this, commandEnabled_);
}

// The toggle flips before the command goes out, so a handler that asks IsOn() sees the new state:
// an entry that was off answers true. A toggle without a command still flips.
void MenuEntry::Chosen(Window &window) {
    if (toggle_)
        SetOn(!on_);
    if (!command_)
        return;
    Attributes attributes;
    attributes.object = this;
    window.IssueCommand(command_, attributes);
}

// ---- Menu

Menu::Menu(std::string_view title, kit::Name tag) {
    Object::SetTitle(title);
    SetTag(tag);
}

Menu::~Menu() {
    // Runs while entries_ still exists, because it walks the entries to give their ids back.
    if (builtFor_)
        Unregister(builtFor_);
    // A menu of its own (a popup) frees its layer menu; a bar's drop-downs go with the bar's.
    if (handle_ && !parent_ && wsys::WindowSystemRunning())
        wsys::DestroyMenu(handle_);
}

MenuEntry *Menu::EntryAt(int index) const {
    if (index < 0 || index >= EntryCount())
        return nullptr;
    return entries_[static_cast<std::size_t>(index)].get();
}

MenuEntry *Menu::FindEntry(kit::Name tag) const {
    for (auto &e : entries_)
        if (e->Tag() == tag)
            return e.get();
    return nullptr;
}

int Menu::IndexOf(const MenuEntry *entry) const {
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].get() == entry)
            return static_cast<int>(i);
    return -1;
}

// Takes ownership of an entry, which must not be null; a position outside 0 to EntryCount() means
// the end. The pointer returned stays good while the entry is in the menu.
MenuEntry *Menu::InsertEntry(int position, std::unique_ptr<MenuEntry> entry) {
    if (position < 0 || position > EntryCount())
        position = EntryCount();
    MenuEntry *raw = entry.get();
    raw->menu_ = this;
    entries_.insert(entries_.begin() + position, std::move(entry));
    Changed();
    return raw;
}

MenuEntry *Menu::AppendEntry(std::unique_ptr<MenuEntry> entry) { return InsertEntry(EntryCount(), std::move(entry)); }

MenuEntry *Menu::AppendSeparator() {
    auto entry = std::make_unique<MenuEntry>();
    entry->separator_ = true;
    return AppendEntry(std::move(entry));
}

MenuEntry *Menu::AppendSubmenu(std::string_view title, kit::Name tag, std::unique_ptr<Menu> submenu) {
    auto entry = std::make_unique<MenuEntry>(title, tag);
    entry->submenu_ = std::move(submenu);
    entry->submenu_->parent_ = entry.get();
    return AppendEntry(std::move(entry));
}

std::unique_ptr<MenuEntry> Menu::RemoveEntry(int index) {
    if (index < 0 || index >= EntryCount())
        return nullptr;
    // Has to come before the entry leaves entries_: Unregister walks that list, and would
    // otherwise miss the ids of the entry and of its submenu.
    if (builtFor_)
        Unregister(builtFor_);
    std::unique_ptr<MenuEntry> out = std::move(entries_[static_cast<std::size_t>(index)]);
    entries_.erase(entries_.begin() + index);
    out->menu_ = nullptr;
    out->id_ = 0;
    Changed();
    return out;
}

// The target is the index the entry has afterwards. With A, B, C, D, moving 0 to 2 first leaves B,
// C, D and then gives B, C, A, D.
void Menu::MoveEntry(int from, int to) {
    if (from < 0 || from >= EntryCount() || to < 0 || to >= EntryCount() || from == to)
        return;
    std::unique_ptr<MenuEntry> e = std::move(entries_[static_cast<std::size_t>(from)]);
    entries_.erase(entries_.begin() + from);
    entries_.insert(entries_.begin() + to, std::move(e));
    Changed();
}

// Climbs from menu to parent entry to menu until it meets a bar, whose window may still be null. A
// menu under no bar answers the window it was last built for.
Window *Menu::DetermineWindow() const {
    const Object *o = this;
    while (o) {
        if (auto *bar = dynamic_cast<const MenuBar *>(o))
            return bar->GetWindow();
        o = o->ParentObject();
    }
    return builtFor_;
}

void Menu::Unregister(Window *window) {
    for (auto &e : entries_) {
        // Ids are handed back only while the window's handle still leads to this window. The id is
        // cleared in either case, which also stops Refresh from touching the layer.
        if (e->id_ && Window::FromHandle(window->Handle()) == window)
            window->UnregisterEntry(e->id_);
        e->id_ = 0;
        if (e->submenu_)
            e->submenu_->Unregister(window);
    }
    builtFor_ = nullptr;
}

void Menu::DestroyLayer() {
    if (handle_ && wsys::WindowSystemRunning())
        wsys::DestroyMenu(handle_);
    handle_ = 0;
}

// Replaces handle_ without destroying the former menu, so callers see to that: Popup destroys it
// first, and in Rebuild it goes with the old bar.
void Menu::Build(Window *window) {
    if (builtFor_)
        Unregister(builtFor_);
    handle_ = wsys::CreatePopupMenu();
    builtFor_ = window;
    // A separator only stands between entries: none first, last or twice in a row (a history part
    // that is still empty leaves no line at the end of its menu).
    bool anyEntry = false, separatorPending = false;
    for (auto &e : entries_) {
        if (e->separator_) {
            // Only noted here and drawn before the next real entry. For separator, A, separator,
            // separator, B, separator this gives A, one line, B: the first finds anyEntry false,
            // and the last is never followed by an entry.
            separatorPending = anyEntry;
            continue;
        }
        if (separatorPending)
            wsys::AppendMenuSeparator(handle_);
        separatorPending = false;
        anyEntry = true;
        if (e->submenu_) {
            // The submenu is built first because its handle is needed to attach it. An entry with
            // a submenu gets no id of its own.
            e->submenu_->Build(window);
            wsys::AppendSubmenu(handle_, e->submenu_->handle_, e->Title());
        } else {
            // The id must be known before the item is appended, and Refresh comes last because it
            // sets the check and the enabled state on the item by that id.
            e->id_ = window ? window->RegisterEntry(e.get()) : 0;
            wsys::AppendMenuItem(handle_, e->id_, e->Title());
            e->Refresh();
        }
    }
}

wsys::Handle Menu::Handle() {
    if (!handle_)
        Build(DetermineWindow());
    return handle_;
}

void Menu::Changed() {
    // The bar holding this menu builds everything again; a menu of its own is built at its next use.
    for (Object *o = parent_; o; o = o->ParentObject())
        if (auto *bar = dynamic_cast<MenuBar *>(o)) {
            bar->Rebuild();
            return;
        }
    if (parent_)
        return;
    if (builtFor_)
        Unregister(builtFor_);
    DestroyLayer();
}

MenuEntry *Menu::Popup(Window &window, Point at) {
    // A menu built for another window holds ids of that window, so it is taken down and built
    // again for this one.
    if (!handle_ || builtFor_ != &window) {
        if (builtFor_)
            Unregister(builtFor_);
        DestroyLayer();
        Build(&window);
    }
    window.UpdateCommandStates();
    for (auto &e : entries_)
        e->UpdateCommandState(&window);
    wsys::Point client = ToLayer(at, window.ClientHeight());
    wsys::Point screen = wsys::ClientToScreen(window.Handle(), client);
    int id = wsys::TrackPopupMenu(handle_, screen, window.Handle());
    // An id of 0 means nothing was chosen, which is why 0 also stands for an entry without an id.
    return id ? window.EntryForId(id) : nullptr;
}

// ---- MenuBar

MenuBar::~MenuBar() {
    for (auto &m : menus_)
        if (window_)
            m->Unregister(window_);
    // The window lets go of the bar before the bar is destroyed, and only if it still shows this
    // one; another bar set since then is left in place.
    if (window_ && wsys::WindowSystemRunning() && wsys::GetWindowMenu(window_->Handle()) == handle_)
        wsys::SetWindowMenu(window_->Handle(), 0);
    if (handle_ && wsys::WindowSystemRunning())
        wsys::DestroyMenu(handle_);
    for (auto &m : menus_)
        m->handle_ = 0;
}

Object *MenuBar::ParentObject() const { return window_; }

Menu *MenuBar::MenuAt(int index) const {
    if (index < 0 || index >= MenuCount())
        return nullptr;
    return menus_[static_cast<std::size_t>(index)].get();
}

Menu *MenuBar::FindMenu(kit::Name tag) const {
    for (auto &m : menus_)
        if (m->Tag() == tag)
            return m.get();
    return nullptr;
}

Menu *MenuBar::InsertMenu(int position, std::unique_ptr<Menu> menu) {
    if (position < 0 || position > MenuCount())
        position = MenuCount();
    Menu *raw = menu.get();
    raw->parent_ = this;
    menus_.insert(menus_.begin() + position, std::move(menu));
    Rebuild();
    return raw;
}

std::unique_ptr<Menu> MenuBar::RemoveMenu(int position) {
    if (position < 0 || position >= MenuCount())
        return nullptr;
    // As in RemoveEntry, the ids go back while the menu is still in the list.
    if (window_)
        menus_[static_cast<std::size_t>(position)]->Unregister(window_);
    std::unique_ptr<Menu> out = std::move(menus_[static_cast<std::size_t>(position)]);
    menus_.erase(menus_.begin() + position);
    out->parent_ = nullptr;
    // The layer menu still hangs in the old bar, which Rebuild destroys. Without a parent, the
    // Menu destructor would destroy the handle a second time if it were kept.
    out->handle_ = 0;
    Rebuild();
    return out;
}

// For "File/Open project" the first step finds the menu "File", the second the entry "Open
// project", and with no slash left that entry is the answer. A path of one step names a menu, not
// an entry, and gives null.
MenuEntry *MenuBar::FindPath(std::string_view path) const {
    std::size_t slash = path.find('/');
    Menu *menu = FindMenu(kit::Name(path.substr(0, slash)));
    while (menu && slash != std::string_view::npos) {
        path = path.substr(slash + 1);
        slash = path.find('/');
        MenuEntry *entry = menu->FindEntry(kit::Name(path.substr(0, slash)));
        if (!entry || slash == std::string_view::npos)
            return entry;
        menu = entry->Submenu();
    }
    return nullptr;
}

void MenuBar::Rebuild() {
    if (!window_)
        return;
    // Clears the ids of all the menus before new ones are handed out, so no entry stays registered
    // twice.
    for (auto &m : menus_)
        m->Unregister(window_);
    wsys::Handle old = handle_;
    handle_ = wsys::CreateMenuBar();
    for (auto &m : menus_) {
        m->Build(window_);
        wsys::AppendSubmenu(handle_, m->handle_, m->Title());
    }
    // The new bar is on the window before the old one is destroyed, so the window never refers to
    // a destroyed menu. Destroying the old bar takes its drop-downs along.
    wsys::SetWindowMenu(window_->Handle(), handle_);
    if (old)
        wsys::DestroyMenu(old);
    window_->UpdateCommandStates();
}

kit::Name TagOfTitle(std::string_view title) { return kit::Name(wsys::LabelText(title)); }

char MarkedLetter(std::string_view title) {
    // Stops one short of the end, so a lone "&" at the end marks nothing. A pair is stepped over
    // whole: "R&&D &x" gives 'X'.
    for (std::size_t i = 0; i + 1 < title.size(); ++i)
        if (title[i] == '&') {
            if (title[i + 1] != '&')
                return static_cast<char>(std::toupper(static_cast<unsigned char>(title[i + 1])));
            ++i;
        }
    return 0;
}

std::string MarkLetter(std::string_view title, std::string &taken) {
    if (MarkedLetter(title))
        return std::string(title);
    for (std::size_t i = 0; i < title.size(); ++i) {
        if (title[i] == '&') {
            ++i; // "&&" shows an ampersand
            continue;
        }
        auto c = static_cast<unsigned char>(title[i]);
        char upper = static_cast<char>(std::toupper(c));
        // Letters are compared in upper case. With "O" already taken, "Open" passes over 'O', adds
        // 'P' to taken and becomes "O&pen".
        if (std::isalnum(c) && taken.find(upper) == std::string::npos) {
            taken += upper;
            return std::string(title.substr(0, i)) + "&" + std::string(title.substr(i));
        }
    }
    return std::string(title);
}

void LoadMenuEntries(Menu &menu, const kit::ResDict &description, int depth) {
    const auto *entries = description.FindDicts("Entries");
    if (!entries)
        return;
    // Bounds the recursion: starting from depth 0, levels 0 to 8 may hold entries and a list at
    // level 9 throws.
    if (depth > 8)
        throw kit::BadArgumentError("menu '" + menu.Tag().Text() + "' nests too deep");
    for (const kit::ResDict &e : *entries) {
        const bool *separator = e.FindBoolean("Separator");
        if (separator && *separator) {
            menu.AppendSeparator();
            continue;
        }
        const std::string *title = e.FindString("Title");
        const std::string *tag = e.FindString("Tag");
        std::string titleText = title ? *title : std::string();
        const kit::Name tagName = tag ? kit::Name(*tag) : TagOfTitle(titleText);
        if (e.Has("Entries")) {
            auto sub = std::make_unique<Menu>(titleText, tagName);
            // Filled before it is attached, so the bar is not rebuilt for entries of the submenu,
            // only once when the whole of it is appended.
            LoadMenuEntries(*sub, e, depth + 1);
            menu.AppendSubmenu(titleText, tagName, std::move(sub));
            continue;
        }
        const std::string *command = e.FindString("Command");
        auto entry = std::make_unique<MenuEntry>(titleText, tagName, command ? kit::Name(*command) : kit::Name());
        if (const bool *toggle = e.FindBoolean("Toggle"))
            entry->SetToggle(*toggle);
        if (const bool *on = e.FindBoolean("On"))
            entry->SetOn(*on);
        menu.AppendEntry(std::move(entry));
    }
}

} // namespace kitui

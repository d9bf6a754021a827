/*
 * Builds menus whose highlighted entry is explained in a message bar, and history menus that list
 * recent paths after a menu's own entries. A tipMenu keeps its tips beside the entries, keyed by
 * entry pointer; Highlight and Release write either a tip or the window's own status into the
 * status item. A historyMenu overrides GetTip, so the same Highlight shows the full path behind a
 * shortened title. Its history runs from firstIndex_ to the last entry, so that index has to match
 * the number of the menu's own entries before paths are added.
 */
#include "projectmanager/widgets/tipmenu.h"

#include "platform/kitui/items.h"
#include "projectmanager/model/shell.h"
#include "projectmanager/widgets/menuwindow.h"

#include <algorithm>

namespace pwb {

void SetItemText(kitui::Item *item, std::string_view text) {
    if (!item)
        return;
    if (auto *t = dynamic_cast<kitui::TextItem *>(item))
        t->SetText(text);
    else
        item->SetTitle(text);
    item->Invalidate();
}

// ---- tipMenu

tipMenu::tipMenu(const tipMenuData &data) : kitui::Menu(data.title, kitui::TagOfTitle(data.title)) {
    for (const tipMenuItem &it : data.items) {
        kitui::MenuEntry *entry;
        if (it.submenu) {
            // The submenu is built by this same constructor, so tips work at any depth. It then
            // takes the label and tag of the entry that opens it in place of those from its own
            // data.
            auto sub = std::make_unique<tipMenu>(*it.submenu);
            sub->SetTitle(it.label);
            sub->SetTag(it.tag);
            entry = AppendSubmenu(it.label, it.tag, std::move(sub));
        } else {
            entry = AppendEntry(std::make_unique<kitui::MenuEntry>(it.label, it.tag, it.tag));
        }
        if (!it.tip.empty())
            AddTip(entry, it.tip);
    }
}

std::unique_ptr<tipMenu> tipMenu::Adopt(kitui::Menu &loaded, std::unique_ptr<tipMenu> into) {
    into->SetTitle(loaded.Title());
    into->SetTag(loaded.Tag());
    while (loaded.EntryCount() > 0) {
        // Taking entry 0 each time and appending it keeps the order, and the loaded menu shrinks
        // until the loop ends.
        std::unique_ptr<kitui::MenuEntry> entry = loaded.RemoveEntry(0);
        // The plain submenu is emptied before SetSubmenu puts the new tip menu in its place. A
        // submenu that CastDown recognises, a historyMenu included, keeps its type and contents.
        if (kitui::Menu *sub = entry->Submenu(); sub && !CastDown(sub))
            entry->SetSubmenu(Adopt(*sub, std::make_unique<tipMenu>()));
        into->AppendEntry(std::move(entry));
    }
    return into;
}

void tipMenu::AddTip(kitui::MenuEntry *entry, std::string_view text) {
    // Older tips of the same entry stay in the list; the new one goes in front, where GetTip meets
    // it first.
    tips_.insert(tips_.begin(), Tip{entry, std::string(text)});
}

const std::string *tipMenu::GetTip(const kitui::MenuEntry *entry) const {
    for (const Tip &t : tips_)
        if (t.entry == entry)
            return &t.text;
    return nullptr;
}

void tipMenu::SetStatusBar(menuWindow *window) {
    window_ = window;
    // A null window clears both pointers, after which Highlight and Release do nothing and return
    // false.
    statusItem_ = window ? window->FindItem(kit::Name("Status Bar")) : nullptr;
}

std::string tipMenu::RestingText() const { return window_ ? window_->StatusText() : std::string("Ready"); }

bool tipMenu::Highlight(const kitui::MenuEntry *entry, const kitui::MenuEntry *parentEntry) {
    if (!statusItem_)
        return false;
    // A disabled entry is never shown highlighted (the keyboard still moves onto it): no tip of its own.
    const std::string *tip = nullptr;
    if (entry)
        tip = entry->IsEnabled() ? GetTip(entry) : nullptr;
    else if (parentEntry)
        tip = parentEntry->IsEnabled() ? GetTip(parentEntry) : nullptr;
    // An entry without a tip brings back the resting text, so the tip of the entry before it does
    // not linger.
    SetItemText(statusItem_, tip ? *tip : RestingText());
    return true;
}

bool tipMenu::Release() {
    if (!statusItem_)
        return false;
    SetItemText(statusItem_, RestingText());
    return true;
}

// ---- historyMenu

int historyMenu::HistoryCount() const { return std::max(0, EntryCount() - firstIndex_); }

const std::string *historyMenu::GetEntryPath(const kitui::MenuEntry *entry) {
    const auto *item = dynamic_cast<const compressedMenuItem *>(entry);
    return item ? &item->FullPath() : nullptr;
}

const std::string *historyMenu::GetTip(const kitui::MenuEntry *entry) const {
    if (const std::string *path = GetEntryPath(entry))
        return path;
    return tipMenu::GetTip(entry);
}

// For a path already listed just the position changes: tag and disable are ignored, and the entry
// stays enabled or disabled as it was.
void historyMenu::Add(const std::string &path, kit::Name tag, bool disable) {
    for (int i = firstIndex_; i < EntryCount(); ++i) {
        const std::string *full = GetEntryPath(EntryAt(i));
        if (full && *full == path) {
            MoveEntry(i, firstIndex_);
            return;
        }
    }
    // With five paths held, a sixth first deletes the last entry, which is the oldest, so the
    // count stays at five.
    if (HistoryCount() >= kMaximumEntries)
        DeleteEntry(EntryCount() - 1);
    auto item = std::make_unique<compressedMenuItem>();
    item->SetTitle(Compress(path));
    item->SetFullPath(path);
    item->SetTag(tag);
    item->SetCommand(tag); // chosen, the entry issues the command its tag names
    kitui::MenuEntry *added = AppendEntry(std::move(item));
    MoveEntry(EntryCount() - 1, firstIndex_);
    if (disable)
        added->SetEnabled(false);
}

// Appending keeps a list stored newest first in that order, where calling Add for each path would
// reverse it. Paths already present are not looked for.
void historyMenu::Load(const std::vector<std::string> &paths, kit::Name tag) {
    for (const std::string &path : paths) {
        auto item = std::make_unique<compressedMenuItem>();
        item->SetTitle(Compress(path));
        item->SetFullPath(path);
        item->SetTag(tag);
        item->SetCommand(tag);
        AppendEntry(std::move(item));
    }
}

void historyMenu::EnableEntries() {
    for (int i = firstIndex_; i < EntryCount(); ++i)
        EntryAt(i)->SetEnabled(true);
}

std::vector<std::string> historyMenu::Paths() const {
    std::vector<std::string> paths;
    for (int i = firstIndex_; i < EntryCount(); ++i)
        if (const std::string *full = GetEntryPath(EntryAt(i)))
            paths.push_back(*full);
    return paths;
}

void historyMenu::Store(kit::ResDict &preferences, std::string_view key) const {
    // With no history the key is not touched, so a value already stored under it remains.
    if (HistoryCount() <= 0)
        return;
    preferences.Set(kit::Name(key), kit::ResValue(Paths()));
}

void historyMenu::RemoveAll() {
    // Deleting from the end leaves the indices still to be visited unchanged.
    for (int i = EntryCount() - 1; i >= firstIndex_ && i >= 0; --i)
        DeleteEntry(i);
}

std::string historyMenu::Compress(std::string_view path) {
    if (path.size() <= kShortLength)
        return std::string(path);
    // Element 0 is the root "/" of an absolute path, else the first name.
    std::vector<std::string_view> elements;
    elements.reserve(16);
    std::size_t start = 0;
    const bool rooted = path.front() == '/';
    if (rooted) {
        elements.push_back(path.substr(0, 1));
        start = 1;
    }
    // Empty names are skipped, so "a//b/" gives the two elements "a" and "b".
    while (start <= path.size()) {
        std::size_t slash = path.find('/', start);
        std::size_t end = slash == std::string_view::npos ? path.size() : slash;
        if (end > start)
            elements.push_back(path.substr(start, end - start));
        if (slash == std::string_view::npos)
            break;
        start = slash + 1;
    }
    const std::size_t n = elements.size();
    // With three elements or fewer the path is returned whole, even when it is longer than
    // kShortLength.
    if (n <= 3)
        return std::string(path);
    // head: elements 0 and 1; tail: element 0 (none for the root) and the elements after the ones
    // left out, each after a "/". The lengths are counted first; only the answer is built.
    const std::size_t headLength = rooted ? 1 + elements[1].size() : elements[0].size() + 1 + elements[1].size();
    const std::size_t marker = rooted ? 4 : 5; // "/..." or "/.../"
    std::vector<std::size_t> suffix(n + 1, 0); // the length of "/e[i]/e[i+1]..." from i on
    for (std::size_t i = n; i-- > 0;)
        suffix[i] = suffix[i + 1] + 1 + elements[i].size();
    const std::size_t tailStart = rooted ? 0 : elements[0].size();
    // Elements 2 to k are left out, so at least one always goes, and k stops at n - 3 to keep the
    // last. For "/home/user/projects/alpha/source/main.cpp" (41 characters, n = 7), k = 1 gives 5
    // + 4 + 31 = 40, too long; k = 2 gives 5 + 4 + 22 = 31, and the result is
    // "/home/.../alpha/source/main.cpp".
    std::size_t k = 1;
    while (k + 1 < n - 2 && headLength + marker + tailStart + suffix[k + 2] > kShortLength)
        ++k;
    std::string candidate;
    candidate.reserve(headLength + marker + tailStart + suffix[k + 2]);
    if (rooted) {
        candidate += '/';
        candidate += elements[1];
        candidate += "/...";
    } else {
        candidate += elements[0];
        candidate += '/';
        candidate += elements[1];
        candidate += "/.../";
        candidate += elements[0];
    }
    for (std::size_t i = k + 2; i < n; ++i) {
        candidate += '/';
        candidate += elements[i];
    }
    return candidate;
}

} // namespace pwb

// Gw menus.
#include "debugger/gui/gw/gw.h"

#include <cctype>
#include <cstring>

using namespace wsys;

namespace {
// The longest label, in bytes, that a menu object keeps. GwMenuButton refuses to show an entry
// with a longer one, SetLabel cuts the text to it, and a drop-down or cascade cuts only its stored
// label while the menu shows the whole text.
constexpr std::size_t kLabelLimit = 63;
}

// The comparison is exact in case, so the mnemonic has to be the character as the label spells it,
// which is what GwMenuLetters returns. For example "Save & Exit" with 'x' becomes "Save && E&xit",
// while 'X' would mark nothing.
std::string GwMarkMnemonic(std::string_view label, int mnemonic) {
    // Every occurrence is marked; the window layer underlines the first and takes it as the key. A
    // '&' of the label itself is doubled, so that it shows as one and never takes the mnemonic.
    const bool marking = mnemonic != ' ' && mnemonic != 0 && mnemonic != '&';
    std::string marked;
    for (char c : label) {
        if (c == '&' || (marking && c == static_cast<char>(mnemonic)))
            marked += '&';
        marked += c;
    }
    return marked;
}

// Two passes, so that an entry's own letter goes before the substitute of an entry above it: for
// {"Step", blank} and {"Stop", 'S'} the first pass gives S to "Stop", and the second finds S taken
// and gives 't' to "Step". The set of taken letters is kept in upper case, but the result keeps
// the label's case for GwMarkMnemonic.
std::vector<int> GwMenuLetters(const std::vector<std::pair<std::string_view, int>> &entries) {
    auto upper = [](int c) { return std::toupper(static_cast<unsigned char>(c)); };
    // The range test comes first because isalnum is only defined for unsigned char values and EOF.
    // It also keeps the bytes of a multibyte character from being picked as a letter.
    auto letter = [](int c) { return c > 0 && c < 128 && std::isalnum(c); };
    std::vector<int> letters(entries.size(), ' ');
    std::string taken;
    // Each entry's own letter, where its label holds it (in either case: the label's is marked) and
    // no entry before marks it.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        auto [label, own] = entries[i];
        if (!letter(own) || taken.find(static_cast<char>(upper(own))) != std::string::npos)
            continue;
        // The exact case is tried before either case: 'T' in "Set Target" marks the T of "Target",
        // not the t of "Set".
        auto at = label.find(static_cast<char>(own));
        if (at == std::string_view::npos)
            at = label.find_first_of(std::string{static_cast<char>(std::tolower(own)), static_cast<char>(upper(own))});
        if (at == std::string_view::npos)
            continue;
        letters[i] = static_cast<unsigned char>(label[at]);
        taken += static_cast<char>(upper(own));
    }
    // The others: the first letter or digit of the label that no entry marks.
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (letters[i] == ' ' && !entries[i].first.empty())
            for (char c : entries[i].first)
                if (letter(static_cast<unsigned char>(c)) && taken.find(static_cast<char>(upper(c))) == std::string::npos) {
                    letters[i] = c;
                    taken += static_cast<char>(upper(c));
                    break;
                }
    return letters;
}

// ---- GwMenuButton

GwMenuButton::GwMenuButton(GwWindow *owner, GwObject *parent, const GwMenuDesc *desc, int mnemonic)
    : parentMenu(parent), callback(desc->callback), clientData(desc->clientData), helpText(desc->helpText),
      ownerWindow(owner), kind(desc->kind), mnemonicChar(mnemonic), givenMnemonic(mnemonic) {
    // The parent's handle must already be a menu, since the entry appends itself to it here. On
    // both early returns the object still exists with its id and cut label, and its menu keeps it
    // in its list.
    id = desc->id;
    std::string_view text = desc->label ? desc->label : "";
    label = std::string(text.substr(0, kLabelLimit));
    if (kind == kGwMenuSeparator) {
        AppendMenuSeparator(parent->handle);
        return;
    }
    if (text.empty() || text.size() > kLabelLimit) {
        gwErrorReporter.Error("GwMenuButton - name '%s' too long (ignoring)", desc->label ? desc->label : "");
        return;
    }
    AppendMenuItem(parent->handle, id, GwMarkMnemonic(label, mnemonicChar));
}

void GwMenuButton::ShowHelp() {
    if (ownerWindow)
        ownerWindow->SetStatusText(helpText, id, 0);
}

void GwMenuButton::Activate() {
    if (callback)
        callback(ownerWindow ? ownerWindow->id : 0, id, clientData);
}

// The new state replaces the clientData of the description, so for a toggle that field holds the
// last reported state. The callback gets the value as passed, kGwChecked or 0 when it comes from
// HandleCommand.
void GwMenuButton::Toggled(int state) {
    clientData = state;
    if (callback)
        callback(ownerWindow ? ownerWindow->id : 0, id, state);
}

// Sets the mark without calling the callback, so code can set a toggle without triggering its
// action. Any nonzero flag is stored as kGwChecked, the value HandleCommand compares with.
void GwMenuButton::SetToggle(int flag) {
    CheckMenuItem(parentMenu->handle, id, flag != 0);
    checked = flag ? kGwChecked : 0;
}

void GwMenuButton::SetSensitive(int flag) {
    sensitive = flag;
    EnableMenuItem(parentMenu->handle, id, flag != 0);
}

void GwMenuButton::SetLabel(const char *text) {
    std::string_view newLabel = std::string_view(text ? text : "").substr(0, kLabelLimit);
    // The entry keeps a letter: its own where the new label holds it, else the first letter or digit
    // of the new label that no other entry of its menu marks ("Instructions" marked I, relabelled
    // "Source code", takes a letter of the new label).
    if (auto *menu = dynamic_cast<GwPopupMenu *>(parentMenu)) {
        std::vector<std::pair<std::string_view, int>> entries;
        std::size_t self = 0;
        GwListIterator it(menu->entries);
        while (GwObject *o = it.Next()) {
            if (o == this) {
                self = entries.size();
                entries.emplace_back(newLabel, givenMnemonic);
            } else if (auto *button = dynamic_cast<GwMenuButton *>(o)) {
                // The other entries take part with the letters they mark now. Only this entry's
                // result is read from the answer; their menu items are not relabelled.
                entries.emplace_back(button->label, button->mnemonicChar);
            } else if (auto *cascade = dynamic_cast<GwPopupMenu *>(o)) {
                entries.emplace_back(cascade->label, cascade->mnemonicChar);
            }
        }
        if (self < entries.size())
            mnemonicChar = GwMenuLetters(entries)[self];
    }
    std::string marked = GwMarkMnemonic(newLabel, mnemonicChar);
    if (!SetMenuItemLabel(parentMenu->handle, id, marked))
        gwErrorReporter.Error("GwMenuButton::SetLabel(%s) : Error %s", text ? text : "",
                              "the menu has no entry with this id");
    else
        label = std::string(std::string_view(text ? text : "").substr(0, kLabelLimit));
}

// ---- GwPopupMenu

GwPopupMenu::GwPopupMenu(GwWindow *owner, GwObject *parent, int menuId, const char *help,
                         const GwMenuDesc *descs, int mnemonic, const char *menuLabel, int popup)
    : parentMenu(parent), label(std::string_view(menuLabel ? menuLabel : "").substr(0, kLabelLimit)),
      helpText(help), ownerWindow(owner), mnemonicChar(mnemonic) {
    id = menuId;
    // The handle has to exist before the entries are made, because each GwMenuButton appends
    // itself to its parent's handle in its constructor.
    handle = CreatePopupMenu();
    // The entries of this menu: a nested menu (a cascade) stops at its first kind-4 entry and nests
    // no further; a cascade's own entries are skipped over here.
    bool nested = dynamic_cast<GwPopupMenu *>(parent) != nullptr;
    std::vector<const GwMenuDesc *> level;
    // An id of 0 ends the table, so separators and kind-4 entries need a nonzero id too. A null
    // table gives an empty menu.
    for (const GwMenuDesc *e = descs; e && e->id != 0; ++e) {
        if (nested && e->kind == kGwMenuCascadeEnd)
            break;
        if (e->kind == kGwMenuPush || e->kind == kGwMenuToggle || e->kind == kGwMenuSeparator ||
            (e->kind == kGwMenuCascade && !nested))
            level.push_back(e);
        // For the table push, cascade, a, b, end, push the level becomes push, cascade, push: the
        // inner loop stops on the end entry and the outer step moves past it. When the table ends
        // before a kind-4 entry, the cascade has taken the rest and the walk is over.
        if (e->kind == kGwMenuCascade && !nested) {
            // The walk goes on at the cascade's kind-4 entry.
            while ((e + 1)->id != 0 && e->kind != kGwMenuCascadeEnd)
                ++e;
            if (e->kind != kGwMenuCascadeEnd)
                break;
        }
        if ((e + 1)->id == 0)
            break;
    }
    // Each entry marks a letter no other entry of the menu marks, so that the letter chooses it.
    std::vector<std::pair<std::string_view, int>> labels;
    for (const GwMenuDesc *e : level) {
        std::string_view text = e->label ? e->label : "";
        // Separators and entries whose label is too long to be shown go in with an empty label, so
        // that they use up no letter but keep their index in step with the level.
        bool shown = e->kind != kGwMenuSeparator && (e->kind == kGwMenuCascade || text.size() <= kLabelLimit);
        labels.emplace_back(shown ? text : std::string_view(), shown ? e->mnemonic : ' ');
    }
    std::vector<int> letters = GwMenuLetters(labels);
    for (std::size_t i = 0; i < level.size(); ++i) {
        const GwMenuDesc *e = level[i];
        if (e->kind != kGwMenuCascade) {
            entries.Append(new GwMenuButton(owner, this, e, letters[i]));
            continue;
        }
        // The cascade's entries start right after its own description. Passing this menu as parent
        // is what makes the new menu nested, so that it stops at the kind-4 entry. It is built in
        // full first, as AppendSubmenu needs its handle.
        auto *cascade = new GwPopupMenu(owner, this, e->id, e->helpText, e + 1, letters[i], e->label, popup);
        entries.Append(cascade);
        AppendSubmenu(handle, cascade->handle, GwMarkMnemonic(e->label ? e->label : "", letters[i]));
    }
}

GwPopupMenu::~GwPopupMenu() = default;

// Searches depth first: a button compares its own id, a cascade passes the question on to its
// entries. The id of a popup itself is not compared, so the result is a button or null, and with
// duplicate ids the first in menu order wins.
GwMenuItem *GwPopupMenu::FindById(int entryId) {
    GwListIterator it(entries);
    while (GwObject *o = it.Next())
        if (GwMenuItem *found = static_cast<GwMenuItem *>(o)->FindById(entryId))
            return found;
    return nullptr;
}

GwMenuItem *GwPopupMenu::FindByHandle(std::uint32_t h) {
    GwListIterator it(entries);
    while (GwObject *o = it.Next())
        if (GwMenuItem *found = static_cast<GwMenuItem *>(o)->FindByHandle(h))
            return found;
    return nullptr;
}

// Reports the handle in place of the id, because all drop-downs of a bar share the id
// kGwDropDownId.
void GwPopupMenu::ShowHelp() {
    if (ownerWindow)
        ownerWindow->SetStatusText(helpText, static_cast<int>(handle), 0);
}

// ---- GwMenuBar

GwMenuBar::GwMenuBar(GwWindow *owner, const GwMenuBarDesc *desc) : ownerWindow(owner) {
    handle = CreateMenuBar();
    // The labels are collected in a pass of their own because the letter of one menu depends on
    // the labels of all. The second pass must use the same end test, so that the index matches the
    // letters.
    std::vector<std::pair<std::string_view, int>> labels;
    for (const GwMenuBarDesc *d = desc; d && d->label; ++d)
        labels.emplace_back(d->label, d->mnemonic);
    std::vector<int> letters = GwMenuLetters(labels);
    std::size_t i = 0;
    for (const GwMenuBarDesc *d = desc; d && d->label; ++d, ++i) {
        auto *menu =
            new GwPopupMenu(owner, this, kGwDropDownId, d->helpText, d->entries, letters[i], d->label, 0);
        menus.Append(menu);
        AppendSubmenu(handle, menu->handle, GwMarkMnemonic(d->label, letters[i]));
    }
}

GwMenuBar::~GwMenuBar() = default;

GwMenuButton *GwMenuBar::FindItem(int itemId) {
    GwListIterator it(menus);
    while (GwObject *o = it.Next())
        if (GwMenuItem *found = static_cast<GwPopupMenu *>(o)->FindById(itemId))
            return dynamic_cast<GwMenuButton *>(found);
    return nullptr;
}

// The path from a chosen entry to its callback: wParam is taken as the entry's id and looked up
// through all drop-downs and their cascades. A result of -1 tells the caller that the command
// belongs to no entry here.
Word GwMenuBar::HandleCommand(MessageType message, Word wParam, Word) {
    if (message != kMsgCommand)
        return -1;
    GwMenuButton *entry = FindItem(static_cast<int>(wParam));
    if (!entry)
        return -1;
    if (entry->kind == kGwMenuToggle) {
        // The mark is flipped before the report, so the callback gets the new state: an unchecked
        // entry becomes 8 and reports 8, the next choice reports 0.
        entry->SetToggle(entry->checked != kGwChecked);
        entry->Toggled(entry->checked);
    } else {
        entry->Activate();
    }
    return 0;
}

// The item is an entry id from 10000 up, and below that a position in the menu that menuHandle
// names, which is how submenus are told. Positions rely on the object lists being in menu order.
int GwMenuBar::HandleMenuSelect(int item, std::uint32_t menuHandle) {
    if (item >= 10000) {
        GwMenuButton *entry = FindItem(item);
        if (!entry)
            return 0;
        entry->ShowHelp();
        return 1;
    }
    GwMenuItem *found = nullptr;
    if (menuHandle == handle) {
        found = static_cast<GwMenuItem *>(menus.At(item));
    } else {
        GwListIterator it(menus);
        // Only the bar's own drop-downs are compared. A position within a cascade's menu finds
        // nothing and returns 0, and cascades hold no further submenus.
        while (GwObject *o = it.Next())
            if (o->handle == menuHandle) {
                found = static_cast<GwMenuItem *>(static_cast<GwPopupMenu *>(o)->entries.At(item));
                break;
            }
    }
    if (!found)
        return 0;
    found->ShowHelp();
    return 1;
}

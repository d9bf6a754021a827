// Walks every drop-down of a window's menu bar by keys, as a user does: Alt and the title's letter
// opens it, Down goes from entry to entry (once round and on to the first again), Escape closes it.
// Answers one line per entry the keys lit that cannot be chosen (a disabled entry), and counts the
// disabled entries the drop-downs held, so that a caller can tell its walk met some.
#pragma once

#include "platform/window/driver.h"

#include <cctype>
#include <string>
#include <vector>

namespace menukeys {

struct Walk {
    std::string faults; // "File: entry 40010 lit, disabled"
    int disabled = 0;   // disabled entries in the drop-downs walked
    int lit = 0;        // entries the keys lit
};

namespace detail {

inline wsys::Procedure &Previous() {
    static wsys::Procedure previous = nullptr;
    return previous;
}
inline std::vector<std::pair<int, wsys::Handle>> &Lit() {
    static std::vector<std::pair<int, wsys::Handle>> lit;
    return lit;
}
// Records each entry the menu tracker lights (not the drop-downs themselves), then lets the window
// handle the message as it would.
inline wsys::Word Recording(wsys::Handle window, wsys::MessageType type, wsys::Word w, wsys::Word l) {
    if (type == wsys::kMsgMenuSelect && wsys::HighUnsigned(w) == 0)
        Lit().push_back({static_cast<int>(wsys::LowUnsigned(w)), static_cast<wsys::Handle>(l)});
    return wsys::CallProcedure(Previous(), window, type, w, l);
}
inline char Mnemonic(const std::string &label) {
    const std::size_t at = label.find('&');
    return at == std::string::npos || at + 1 >= label.size()
               ? 0
               : static_cast<char>(std::toupper(static_cast<unsigned char>(label[at + 1])));
}

} // namespace detail

inline Walk WalkByKeys(wsys::Driver &driver, wsys::Handle top) {
    Walk walk;
    const wsys::Handle bar = wsys::GetWindowMenu(top);
    detail::Previous() = wsys::SetProcedure(top, detail::Recording);
    for (int i = 0; bar && i < wsys::GetMenuItemCount(bar); ++i) {
        const wsys::MenuEntryInfo title = wsys::GetMenuEntry(bar, i);
        const char letter = detail::Mnemonic(title.label);
        if (!title.submenu || !letter)
            continue;
        detail::Lit().clear();
        driver.Key(letter, wsys::kModAlt);
        driver.Pump();
        const int entries = wsys::GetMenuItemCount(title.submenu);
        for (int k = 0; k < entries; ++k)
            if (!wsys::GetMenuEntry(title.submenu, k).separator && !wsys::GetMenuEntry(title.submenu, k).enabled)
                ++walk.disabled;
        for (int k = 0; k <= entries; ++k)
            driver.Key(wsys::kKeyDown);
        driver.Pump();
        for (const auto &[id, menu] : detail::Lit()) {
            ++walk.lit;
            for (int k = 0; k < wsys::GetMenuItemCount(menu); ++k) {
                const wsys::MenuEntryInfo e = wsys::GetMenuEntry(menu, k);
                if (!e.separator && !e.submenu && e.id == id && !e.enabled)
                    walk.faults += title.label + ": entry " + std::to_string(id) + " \"" + e.label +
                                   "\" lit, disabled\n";
            }
        }
        driver.Key(wsys::kKeyEscape);
        driver.Key(wsys::kKeyEscape);
        driver.Pump();
    }
    wsys::SetProcedure(top, detail::Previous());
    return walk;
}

} // namespace menukeys

/*
 * Builds include graphs and lists what a file pulls in. The table owns the entries, which point to
 * one another without owning, so Clear leaves no such pointer usable. A listing uses up the marks:
 * SetSearchable has to set them nonzero again before the next GetIncludeList.
 */
#include "projectmanager/model/includetable.h"

#include <algorithm>

namespace pwb {

includeEntry::includeEntry(const std::string &name, int capacity) : name_(name), capacity_(capacity) {
    if (capacity_ > 0)
        includes_.reserve(static_cast<size_t>(std::min(capacity_, 1024)));
}

void includeEntry::AddEntry(includeEntry *included) {
    if (static_cast<int>(includes_.size()) < capacity_)
        includes_.push_back(included);
}

void includeEntry::GetIncludeList(std::vector<kit::Path> *list, unsigned checkExists) {
    // Depth first with an explicit stack, so that a deep include chain cannot exhaust the call stack.
    struct Frame {
        includeEntry *entry;
        size_t next;
    };
    std::vector<Frame> stack;
    auto visit = [&](includeEntry *e) {
        if (!e || e->mark == 0)
            return;
        kit::Path path(e->name_);
        if (!checkExists || path.Exists())
            list->push_back(std::move(path));
        // Unmarked even when the file is missing and unlisted, so its own includes are still
        // walked, once.
        e->mark = 0;
        stack.push_back({e, 0});
    };
    visit(this);
    while (!stack.empty()) {
        Frame &top = stack.back();
        if (top.next >= top.entry->includes_.size()) {
            stack.pop_back();
            continue;
        }
        // The index advances before visit, whose push_back may move the frames and leave top
        // dangling.
        includeEntry *child = top.entry->includes_[top.next++];
        visit(child);
    }
}

void includeTable::AddEntry(includeEntry *entry) {
    // The 101st entry raises 100 to 200; no entry is refused here.
    if (static_cast<int>(entries_.size()) == capacity_)
        capacity_ *= 2;
    // emplace keeps an earlier entry of the same name, so SearchFor still finds that one.
    byName_.emplace(entry->Name(), entry);
    entries_.emplace_back(entry);
}

includeEntry *includeTable::SearchFor(const std::string &name) const {
    auto it = byName_.find(name);
    return it == byName_.end() ? nullptr : it->second;
}

unsigned includeTable::SetSearchable(int first, int last, unsigned value) {
    if (first < 0 || first > last || last > Count() - 1)
        return 0;
    for (int i = first; i <= last; ++i)
        entries_[static_cast<size_t>(i)]->mark = value;
    return 1;
}

void includeTable::Clear() {
    entries_.clear();
    byName_.clear();
}

} // namespace pwb

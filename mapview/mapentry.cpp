#include "mapview/mapentry.h"

#include <cstdlib>
#include <vector>

namespace {

std::optional<std::string> Copy(const char *text) {
    if (!text)
        return std::nullopt;
    return std::string(text);
}

std::optional<std::string> CopyAddress(const char *text) { return std::string(text ? text : "unknown symbol"); }

} // namespace

int CompareAddressText(const char *a, const char *b) {
    const auto *x = reinterpret_cast<const unsigned char *>(a ? a : "");
    const auto *y = reinterpret_cast<const unsigned char *>(b ? b : "");
    auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : int{c}; };
    for (;; ++x, ++y) {
        int cx = lower(*x);
        int cy = lower(*y);
        if (cx != cy || cx == 0)
            return cx - cy;
    }
}

std::uint32_t ReadHexAddress(const char *text) {
    if (!text)
        return 0;
    return static_cast<std::uint32_t>(std::strtoull(text, nullptr, 16));
}

mapEntry::mapEntry() = default;

mapEntry::mapEntry(const char *name, const char *address, bool final, int level)
    : name_(Copy(name)), address_(CopyAddress(address)), level_(level), final_(final) {}

mapEntry::mapEntry(const char *name, const char *address, const char *endAddress, bool final, int level)
    : name_(Copy(name)), address_(CopyAddress(address)), endAddress_(CopyAddress(endAddress)), level_(level),
      final_(final) {}

mapEntry::~mapEntry() {
    std::vector<mapEntry *> pending;
    for (mapEntry *link : {child_, sibling_})
        if (link)
            pending.push_back(link);
    while (!pending.empty()) {
        mapEntry *entry = pending.back();
        pending.pop_back();
        for (mapEntry *link : {entry->child_, entry->sibling_})
            if (link)
                pending.push_back(link);
        entry->child_ = entry->sibling_ = nullptr;
        delete entry;
    }
}

const char *mapEntry::GetInfoAt(int) { return nullptr; }

void mapEntry::DisplayProperties(bool) {}

std::int32_t mapEntry::GetDimension() { return 1; }

mapEntry *mapEntry::LastChild() {
    mapEntry *last = lastChild_ ? lastChild_ : child_;
    while (last && last->sibling_)
        last = last->sibling_;
    lastChild_ = last;
    return last;
}

void mapEntry::NoteAppended(mapEntry *child) {
    if (!disjoint_ || !child->endAddress_)
        return; // a child without an end address holds nothing
    if (rangesEnd_ && CompareAddressText(child->GetAddress(), rangesEnd_) < 0) {
        disjoint_ = false;
        return;
    }
    if (!rangesEnd_ || CompareAddressText(child->GetEndAddress(), rangesEnd_) > 0)
        rangesEnd_ = child->GetEndAddress();
}

void mapEntry::SetBrother(mapEntry *sibling) {
    sibling_ = sibling;
    if (parent_)
        parent_->disjoint_ = false;
}

void mapEntry::LinkChild(mapEntry *entry, mapEntry *after) {
    if (!after) {
        if (child_)
            disjoint_ = false;
        entry->sibling_ = child_;
        child_ = entry;
        if (!entry->sibling_)
            NoteAppended(entry);
    } else {
        if (after->sibling_)
            disjoint_ = false;
        else
            lastChild_ = entry;
        entry->sibling_ = after->sibling_;
        after->sibling_ = entry;
        if (!entry->sibling_)
            NoteAppended(entry);
    }
}

void mapEntry::AddTail(mapEntry *entry) {
    entry->parent_ = this;
    if (!child_) {
        child_ = entry;
        NoteAppended(entry);
        return;
    }
    // The entry's own sibling link is left as it is: callers insert entries without siblings.
    mapEntry *last = LastChild();
    last->sibling_ = entry;
    lastChild_ = entry;
    NoteAppended(entry);
    if (entry->sibling_)
        disjoint_ = false;
}

void mapEntryOrdered::AddTail(mapEntry *entry) {
    entry->SetParent(this);
    mapEntry *first = GetChild();
    if (!first) {
        LinkChild(entry, nullptr);
        return;
    }
    if (CompareAddressText(first->GetAddress(), entry->GetAddress()) > 0) {
        LinkChild(entry, nullptr);
        return;
    }
    // Entries mostly arrive in address order: append without a walk when the last one is not greater.
    mapEntry *last = LastChild();
    if (CompareAddressText(last->GetAddress(), entry->GetAddress()) <= 0) {
        LinkChild(entry, last);
        return;
    }
    mapEntry *current = first;
    while (current->GetSibling() && CompareAddressText(current->GetSibling()->GetAddress(), entry->GetAddress()) <= 0)
        current = current->GetSibling();
    LinkChild(entry, current);
}

bool mapEntry::IsInRange(const mapEntry *entry) const {
    return endAddress_ && CompareAddressText(entry->GetAddress(), GetAddress()) >= 0 &&
           CompareAddressText(entry->GetAddress(), GetEndAddress()) < 0;
}

bool mapEntry::AddInRange(mapEntry *entry) {
    mapEntry *container = this;
    for (;;) {
        if (!container->child_) {
            entry->parent_ = container;
            container->child_ = entry;
            container->NoteAppended(entry);
            if (entry->sibling_)
                container->disjoint_ = false;
            return true;
        }
        if (container->child_->level_ == entry->level_) {
            container->AddTail(entry);
            return true;
        }
        // The first child whose range holds the entry. Where the children's ranges are known not to
        // overlap, only one can, so the one that held the last entry is tried first.
        mapEntry *inside = nullptr;
        if (container->disjoint_ && container->lastHolder_ && container->lastHolder_->IsInRange(entry)) {
            inside = container->lastHolder_;
        } else {
            inside = container->child_;
            while (inside && !inside->IsInRange(entry))
                inside = inside->sibling_;
            if (!inside)
                return false;
            container->lastHolder_ = inside;
        }
        container = inside;
    }
}

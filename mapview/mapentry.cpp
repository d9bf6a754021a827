#include "mapview/mapentry.h"

#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>
#include <algorithm>
#include <vector>

namespace {

// A text as a copy holds it: up to its first NUL.
std::string_view Cut(std::string_view text) {
    std::size_t nul = text.find('\0');
    return nul == std::string_view::npos ? text : text.substr(0, nul);
}

constexpr std::string_view kUnknownSymbol = "unknown symbol";

} // namespace

int CompareAddressText(const char *a, const char *b) {
    const auto *x = reinterpret_cast<const unsigned char *>(a ? a : "");
    const auto *y = reinterpret_cast<const unsigned char *>(b ? b : "");
    auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : int{c}; };
    for (;; ++x, ++y) {
        if (*x == *y) {
            if (*x == 0)
                return 0;
            continue; // the same character: nothing to fold
        }
        int cx = lower(*x);
        int cy = lower(*y);
        if (cx != cy)
            return cx - cy;
    }
}

std::uint32_t ReadHexAddress(const char *text) {
    if (!text)
        return 0;
    return static_cast<std::uint32_t>(std::strtoull(text, nullptr, 16));
}

// ---- The entry's texts ----

struct mapEntry::ChildHints {
    // Where the last append went, so that appending does not walk the chain; a hint only, checked
    // by walking on from it.
    mapEntry *lastChild = nullptr;
    // While the children were only appended with ascending, non-overlapping ranges, at most one
    // child holds any address: AddInRange then tries the child that held the last entry first.
    // `rangesEnd` is the child with the greatest end address among them.
    bool disjoint = true;
    mapEntry *rangesEnd = nullptr;
    mapEntry *lastHolder = nullptr;
};

void mapEntry::FreeTexts::operator()(char *texts) const { std::free(texts); }

std::size_t mapEntry::TextsSize(std::initializer_list<TextPiece> texts) {
    std::size_t size = 0;
    for (const TextPiece &text : texts)
        size += text ? Cut(*text).size() + 2 : 1;
    return size;
}

char *mapEntry::WriteTexts(char *out, std::initializer_list<TextPiece> texts) {
    for (const TextPiece &text : texts) {
        if (!text) {
            *out++ = kTextAbsent;
            continue;
        }
        std::string_view cut = Cut(*text);
        *out++ = kTextPresent;
        std::memcpy(out, cut.data(), cut.size());
        out += cut.size();
        *out++ = '\0';
    }
    *out = kEndOfTexts;
    return out;
}

mapEntry::mapEntry(std::initializer_list<TextPiece> texts, bool final, int level) : level_(level), final_(final) {
    char *block = static_cast<char *>(std::malloc(TextsSize(texts) + 1));
    if (!block)
        throw std::bad_alloc();
    texts_.reset(block);
    WriteTexts(block, texts);
    if (*block != kEndOfTexts) {
        std::size_t at = static_cast<std::size_t>(NextText(block) - block);
        if (at < 0xFFFF)
            addressAt_ = static_cast<std::uint16_t>(at);
    }
}

const char *mapEntry::NextText(const char *tag) {
    switch (*tag) {
    case kTextPresent:
        return tag + 1 + std::strlen(tag + 1) + 1;
    case kTextRepeated:
        return tag + 2;
    default:
        return tag + 1;
    }
}

const char *mapEntry::TextAt(const char *tag) const {
    switch (*tag) {
    case kTextPresent:
        return tag + 1;
    case kTextRepeated: {
        // A repeated text names an earlier one that is itself written out.
        const char *original = SkipTexts(static_cast<unsigned char>(tag[1]));
        return original && *original == kTextPresent ? original + 1 : nullptr;
    }
    default:
        return nullptr;
    }
}

const char *mapEntry::SkipTexts(std::size_t index) const {
    const char *p = texts_.get();
    if (!p)
        return nullptr;
    if (index >= kAddressText && addressAt_) {
        p += addressAt_;
        index -= kAddressText;
    }
    for (; index > 0 && *p != kEndOfTexts; --index)
        p = NextText(p);
    return p;
}

const char *mapEntry::Text(std::size_t index) const {
    const char *p = SkipTexts(index);
    return p ? TextAt(p) : nullptr;
}

void mapEntry::AppendTexts(std::initializer_list<TextPiece> texts, std::initializer_list<std::size_t> repeatable) {
    // One walk finds the end and the texts that the new ones may repeat.
    const char *candidates[8] = {};
    std::size_t candidateIndex[8] = {};
    std::size_t candidateCount = 0;
    const char *end = texts_.get();
    if (end) {
        for (std::size_t index = 0; *end != kEndOfTexts; ++index, end = NextText(end))
            for (std::size_t wanted : repeatable)
                if (wanted == index && wanted < 256 && candidateCount < std::size(candidates) && *end == kTextPresent) {
                    candidates[candidateCount] = end + 1;
                    candidateIndex[candidateCount++] = index;
                }
    }
    std::size_t used = end ? static_cast<std::size_t>(end - texts_.get()) : 0;
    // Which texts repeat one already there: those take two bytes.
    int repeats[8];
    std::size_t added = 1, count = 0;
    for (const TextPiece &text : texts) {
        int repeat = -1;
        for (std::size_t i = 0; text && i < candidateCount; ++i)
            if (Cut(*text) == candidates[i]) {
                repeat = static_cast<int>(candidateIndex[i]);
                break;
            }
        if (count < std::size(repeats))
            repeats[count] = repeat;
        else
            repeat = -1;
        ++count;
        added += repeat >= 0 ? 2 : text ? Cut(*text).size() + 2 : 1;
    }
    // The block often has room to spare at its end (the allocator's rounding): it grows in place.
    char *block = texts_.get();
    if (!block || malloc_usable_size(block) < used + added) {
        block = static_cast<char *>(std::realloc(texts_.get(), used + added));
        if (!block)
            throw std::bad_alloc();
        (void)texts_.release();
        texts_.reset(block);
    }
    char *out = block + used;
    std::size_t i = 0;
    for (const TextPiece &text : texts) {
        if (i < std::size(repeats) && repeats[i] >= 0) {
            *out++ = kTextRepeated;
            *out++ = static_cast<char>(static_cast<unsigned char>(repeats[i]));
        } else {
            out = WriteTexts(out, {text});
        }
        ++i;
    }
    *out = kEndOfTexts;
}

// ---- Entries ----

mapEntry::mapEntry() = default;

mapEntry::mapEntry(const char *name, const char *address, bool final, int level)
    : mapEntry({Piece(name), address ? TextPiece(address) : TextPiece(kUnknownSymbol), std::nullopt}, final, level) {}

mapEntry::mapEntry(const char *name, const char *address, const char *endAddress, bool final, int level)
    : mapEntry({Piece(name), address ? TextPiece(address) : TextPiece(kUnknownSymbol),
                endAddress ? TextPiece(endAddress) : TextPiece(kUnknownSymbol)},
               final, level) {}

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

mapEntry::ChildHints &mapEntry::Hints() {
    if (!hints_)
        hints_ = std::make_unique<ChildHints>();
    return *hints_;
}

mapEntry *mapEntry::LastChild() {
    ChildHints &hints = Hints();
    mapEntry *last = hints.lastChild ? hints.lastChild : child_;
    while (last && last->sibling_)
        last = last->sibling_;
    hints.lastChild = last;
    return last;
}

void mapEntry::NoteAppended(mapEntry *child) {
    ChildHints &hints = Hints();
    const char *end = child->GetEndAddress();
    if (!hints.disjoint || !end)
        return; // a child without an end address holds nothing
    if (hints.rangesEnd && CompareAddressText(child->GetAddress(), hints.rangesEnd->GetEndAddress()) < 0) {
        hints.disjoint = false;
        return;
    }
    if (!hints.rangesEnd || CompareAddressText(end, hints.rangesEnd->GetEndAddress()) > 0)
        hints.rangesEnd = child;
}

void mapEntry::SetBrother(mapEntry *sibling) {
    sibling_ = sibling;
    if (parent_)
        parent_->Hints().disjoint = false;
}

void mapEntry::LinkChild(mapEntry *entry, mapEntry *after) {
    ChildHints &hints = Hints();
    if (!after) {
        if (child_)
            hints.disjoint = false;
        entry->sibling_ = child_;
        child_ = entry;
        if (!entry->sibling_)
            NoteAppended(entry);
    } else {
        if (after->sibling_)
            hints.disjoint = false;
        else
            hints.lastChild = entry;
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
    Hints().lastChild = entry;
    NoteAppended(entry);
    if (entry->sibling_)
        Hints().disjoint = false;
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
    const char *end = GetEndAddress();
    if (!end)
        return false;
    const char *address = entry->GetAddress();
    return CompareAddressText(address, GetAddress()) >= 0 && CompareAddressText(address, end) < 0;
}

bool mapEntry::AddInRange(mapEntry *entry) {
    mapEntry *container = this;
    for (;;) {
        if (!container->child_) {
            entry->parent_ = container;
            container->child_ = entry;
            container->NoteAppended(entry);
            if (entry->sibling_)
                container->Hints().disjoint = false;
            return true;
        }
        if (container->child_->level_ == entry->level_) {
            container->AddTail(entry);
            return true;
        }
        // The first child whose range holds the entry. Where the children's ranges are known not to
        // overlap, only one can, so the one that held the last entry is tried first.
        mapEntry *inside = nullptr;
        ChildHints &hints = container->Hints();
        if (hints.disjoint && hints.lastHolder && hints.lastHolder->IsInRange(entry)) {
            inside = hints.lastHolder;
        } else {
            inside = container->child_;
            while (inside && !inside->IsInRange(entry))
                inside = inside->sibling_;
            if (!inside)
                return false;
            hints.lastHolder = inside;
        }
        container = inside;
    }
}

// ---- mapEntryIndex ----

std::uint32_t mapEntryIndex::Hash(std::string_view name) {
    // FNV-1a: names are short, and this one pass is all a lookup costs besides one comparison.
    std::uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : name) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return static_cast<std::uint32_t>(hash ^ (hash >> 32));
}

std::size_t mapEntryIndex::SlotOf(std::string_view name, std::uint32_t hash) const {
    std::size_t mask = slots_.size() - 1;
    for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask)
        if (!slots_[slot] || (hashes_[slot] == hash && slots_[slot]->GetName() == name))
            return slot;
}

void mapEntryIndex::Grow() {
    std::size_t size = std::max<std::size_t>(16, slots_.size() * 2);
    std::vector<mapEntry *> old = std::exchange(slots_, std::vector<mapEntry *>(size));
    std::vector<std::uint32_t> oldHashes = std::exchange(hashes_, std::vector<std::uint32_t>(size));
    std::size_t mask = size - 1;
    for (std::size_t i = 0; i < old.size(); ++i)
        if (old[i]) {
            // Names are unique in the table: the first free slot is the place.
            std::size_t slot = oldHashes[i] & mask;
            while (slots_[slot])
                slot = (slot + 1) & mask;
            slots_[slot] = old[i];
            hashes_[slot] = oldHashes[i];
        }
}

void mapEntryIndex::Insert(mapEntry *entry) {
    const char *name = entry->GetName();
    if (!name)
        return;
    // At most three quarters full: a probe mostly ends in the slot it starts at or the next few,
    // and the hashes beside the slots pass the others without a look at their entries.
    if ((count_ + 1) * 4 > slots_.size() * 3)
        Grow();
    std::uint32_t hash = Hash(name);
    std::size_t slot = SlotOf(name, hash);
    if (!slots_[slot])
        ++count_;
    slots_[slot] = entry;
    hashes_[slot] = hash;
}

mapEntry *mapEntryIndex::Find(std::string_view name) const {
    if (slots_.empty())
        return nullptr;
    return slots_[SlotOf(name, Hash(name))];
}

void mapEntryIndex::Clear() {
    std::vector<mapEntry *>().swap(slots_);
    std::vector<std::uint32_t>().swap(hashes_);
    count_ = 0;
}

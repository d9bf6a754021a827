#include "mapview/mapentry.h"

#include <malloc.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <set>
#include <utility>
#include <vector>

namespace {

// A text as a copy holds it: up to its first NUL.
std::string_view Cut(std::string_view text) {
    std::size_t nul = text.find('\0');
    return nul == std::string_view::npos ? text : text.substr(0, nul);
}

constexpr std::string_view kUnknownSymbol = "unknown symbol";

// Memory from 2 MB on is offered for huge pages: a map's tree fills every page it takes, and one
// fault for 2 MB costs far less than 512.
constexpr std::size_t kHugePage = std::size_t{2} << 20;

// A block of a store or a table: from the allocator, so that a process that reads one map after
// another uses the same memory again, 2 MB aligned from 2 MB on and offered for huge pages.
void *AllocateBlock(std::size_t size) {
    void *memory = size >= kHugePage && size % kHugePage == 0 ? std::aligned_alloc(kHugePage, size) : std::malloc(size);
    if (!memory)
        throw std::bad_alloc();
    auto begin = (reinterpret_cast<std::uintptr_t>(memory) + kHugePage - 1) & ~(kHugePage - 1);
    auto end = (reinterpret_cast<std::uintptr_t>(memory) + size) & ~(kHugePage - 1);
    if (end > begin)
        (void)madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);
    return memory;
}

} // namespace

// ---- mapEntryStore ----

mapEntryStore::~mapEntryStore() {
    for (const Block &block : blocks_)
        std::free(block.memory);
}

void *mapEntryStore::Allocate(std::size_t size, std::size_t align) {
    auto at = reinterpret_cast<std::uintptr_t>(next_);
    std::uintptr_t aligned = (at + align - 1) & ~static_cast<std::uintptr_t>(align - 1);
    if (!next_ || aligned + size > reinterpret_cast<std::uintptr_t>(end_)) {
        // Blocks double from 64 KB, so that a small map takes little and a big one few blocks.
        std::size_t block = blocks_.empty() ? std::size_t{64} << 10 : std::min(blocks_.back().size * 2, std::size_t{64} << 20);
        block = std::max(block, (size + align + 4095) & ~std::size_t{4095});
        auto *memory = static_cast<char *>(AllocateBlock(block));
        blocks_.push_back({memory, block});
        reserved_ += block;
        next_ = memory;
        end_ = memory + block;
        aligned = (reinterpret_cast<std::uintptr_t>(next_) + align - 1) & ~static_cast<std::uintptr_t>(align - 1);
    }
    next_ = reinterpret_cast<char *>(aligned + size);
    return reinterpret_cast<void *>(aligned);
}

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

std::optional<std::uint64_t> AddressValue(std::string_view text) {
    std::size_t digits = text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X') ? 2 : 0;
    if (text.size() == digits)
        return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text.substr(digits)) {
        unsigned digit = c >= '0' && c <= '9'   ? static_cast<unsigned>(c - '0')
                         : c >= 'a' && c <= 'f' ? static_cast<unsigned>(c - 'a' + 10)
                         : c >= 'A' && c <= 'F' ? static_cast<unsigned>(c - 'A' + 10)
                                                : 16;
        if (digit > 15 || value >> 60)
            return std::nullopt;
        value = value << 4 | digit;
    }
    return value;
}

std::optional<std::uint64_t> AddressValue(const char *text) {
    return text ? AddressValue(std::string_view(text)) : std::nullopt;
}

int CompareAddress(const char *a, const char *b) {
    std::optional<std::uint64_t> x = AddressValue(a), y = AddressValue(b);
    if (x && y)
        return *x < *y ? -1 : *x > *y ? 1 : 0;
    if (x || y)
        return x ? -1 : 1;
    return CompareAddressText(a, b);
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
    // The root of a tree made in a store keeps it; it goes after every entry of the tree.
    std::unique_ptr<mapEntryStore> store;

    // Search tables of the children, made when a search first needs one and kept up to date as
    // children are linked; SetBrother, which may relink anything, drops them. With them a sorted
    // insert and the search for the child that holds an address take log n steps in any order of
    // arrival, where a walk along the chain would make a map of n entries cost n * n.
    struct ByAddress {
        using is_transparent = void;
        static const char *Of(const mapEntry *entry) { return entry->GetAddress(); }
        static const char *Of(const char *address) { return address; }
        template <typename A, typename B> bool operator()(const A &a, const B &b) const {
            return CompareAddress(Of(a), Of(b)) < 0;
        }
    };
    // Of an ordered entry: per address, its first child (the key) and its last one.
    std::optional<std::map<const mapEntry *, mapEntry *, ByAddress>> byAddress;
    // The children that hold a range (a start below the end), by start, while no two ranges
    // overlap: then the one child that may hold an address is the one of the greatest start not
    // above it. Overlapping ranges are searched along the chain (the first that holds it counts).
    std::optional<std::set<mapEntry *, ByAddress>> byStart;
    bool overlapping = false;
};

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

mapEntry::mapEntry(std::initializer_list<TextPiece> texts, bool final, int level) : mapEntry(nullptr, texts, final, level) {}

mapEntry::mapEntry(mapEntryStore *store, std::initializer_list<TextPiece> texts, bool final, int level,
                   std::size_t spare)
    : level_(level), final_(final), stored_(store != nullptr), ownsTexts_(store == nullptr) {
    spare = std::min<std::size_t>(spare, 255);
    std::size_t size = TextsSize(texts) + 1 + spare;
    char *block = static_cast<char *>(store ? store->Allocate(size, 1) : std::malloc(size));
    if (!block)
        throw std::bad_alloc();
    texts_ = block;
    spare_ = static_cast<std::uint8_t>(spare);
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
    const char *p = texts_;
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
    const char *end = texts_;
    if (end) {
        for (std::size_t index = 0; *end != kEndOfTexts; ++index, end = NextText(end))
            for (std::size_t wanted : repeatable)
                if (wanted == index && wanted < 256 && candidateCount < std::size(candidates) && *end == kTextPresent) {
                    candidates[candidateCount] = end + 1;
                    candidateIndex[candidateCount++] = index;
                }
    }
    std::size_t used = end ? static_cast<std::size_t>(end - texts_) : 0;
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
    // The texts grow in place where the block has room behind them: room kept when it was made, or
    // the allocator's rounding of a block of the entry's own.
    char *block = texts_;
    std::size_t room = block ? (ownsTexts_ ? malloc_usable_size(block) : used + 1 + spare_) : 0;
    if (room < used + added) {
        mapEntryStore *store = stored_ ? StoreOf() : nullptr;
        char *grown = static_cast<char *>(store ? store->Allocate(used + added, 1) : std::malloc(used + added));
        if (!grown)
            throw std::bad_alloc();
        if (block)
            std::memcpy(grown, block, used);
        if (ownsTexts_)
            std::free(block);
        block = grown;
        texts_ = grown;
        ownsTexts_ = store == nullptr;
        room = used + added;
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
    spare_ = ownsTexts_ ? 0 : static_cast<std::uint8_t>(std::min<std::size_t>(room - (used + added), 255));
}

mapEntryStore *mapEntry::StoreOf() const {
    const mapEntry *root = this;
    while (root->parent_)
        root = root->parent_;
    return root->hints_ ? root->hints_->store.get() : nullptr;
}

void mapEntry::KeepStore(std::unique_ptr<mapEntryStore> store) { Hints().store = std::move(store); }

void mapEntry::Discard(mapEntry *entry) {
    if (!entry)
        return;
    if (entry->stored_)
        entry->~mapEntry();
    else
        delete entry;
}

// ---- Entries ----

mapEntry::mapEntry() : final_(true), stored_(false), ownsTexts_(true) {}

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
        Discard(entry);
    }
    if (ownsTexts_)
        std::free(texts_);
}

const char *mapEntry::GetInfoAt(int) { return nullptr; }

void mapEntry::DisplayProperties(bool) {}

std::uint32_t mapEntry::GetDimension() { return 1; }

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
    if (hints.rangesEnd && CompareAddress(child->GetAddress(), hints.rangesEnd->GetEndAddress()) < 0) {
        hints.disjoint = false;
        return;
    }
    if (!hints.rangesEnd || CompareAddress(end, hints.rangesEnd->GetEndAddress()) > 0)
        hints.rangesEnd = child;
}

void mapEntry::NoteLinked(mapEntry *child) {
    if (!hints_)
        return;
    ChildHints &hints = *hints_;
    if (hints.byAddress) {
        // Linked behind every child of its address: the last one of it.
        auto [at, added] = hints.byAddress->try_emplace(child, child);
        if (!added)
            at->second = child;
    }
    if (!hints.byStart)
        return;
    const char *start = child->GetAddress(), *end = child->GetEndAddress();
    if (!end || CompareAddress(start, end) >= 0)
        return; // holds nothing
    auto next = hints.byStart->lower_bound(start);
    bool overlaps = next != hints.byStart->end() && CompareAddress((*next)->GetAddress(), end) < 0;
    if (!overlaps && next != hints.byStart->begin())
        overlaps = CompareAddress((*std::prev(next))->GetEndAddress(), start) > 0;
    if (overlaps) {
        hints.byStart.reset();
        hints.overlapping = true;
        return;
    }
    hints.byStart->insert(next, child);
}

mapEntry *mapEntry::FirstHolder(const mapEntry *entry) {
    ChildHints &hints = Hints();
    if (!hints.byStart && !hints.overlapping) {
        hints.byStart.emplace();
        for (mapEntry *child = child_; child && hints.byStart; child = child->sibling_)
            NoteLinked(child);
    }
    if (hints.byStart) {
        auto after = hints.byStart->upper_bound(entry->GetAddress());
        if (after == hints.byStart->begin())
            return nullptr;
        mapEntry *holder = *std::prev(after);
        return holder->IsInRange(entry) ? holder : nullptr;
    }
    mapEntry *inside = child_;
    while (inside && !inside->IsInRange(entry))
        inside = inside->sibling_;
    return inside;
}

mapEntry *mapEntry::LastChildNotAbove(const mapEntry *entry) {
    ChildHints &hints = Hints();
    if (!hints.byAddress) {
        hints.byAddress.emplace();
        for (mapEntry *child = child_; child; child = child->sibling_) {
            auto [at, added] = hints.byAddress->try_emplace(child, child);
            if (!added)
                at->second = child;
        }
    }
    auto after = hints.byAddress->upper_bound(entry->GetAddress());
    return after == hints.byAddress->begin() ? nullptr : std::prev(after)->second;
}

void mapEntry::ForgetChildOrder() {
    ChildHints &hints = Hints();
    hints.disjoint = false;
    hints.byAddress.reset();
    hints.byStart.reset();
    hints.overlapping = false;
}

void mapEntry::SetBrother(mapEntry *sibling) {
    sibling_ = sibling;
    if (parent_)
        parent_->ForgetChildOrder();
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
    NoteLinked(entry);
}

void mapEntry::AddTail(mapEntry *entry) {
    entry->parent_ = this;
    if (!child_) {
        child_ = entry;
        NoteAppended(entry);
        if (entry->sibling_)
            ForgetChildOrder();
        else
            NoteLinked(entry);
        return;
    }
    // The entry's own sibling link is left as it is: callers insert entries without siblings.
    mapEntry *last = LastChild();
    last->sibling_ = entry;
    Hints().lastChild = entry;
    NoteAppended(entry);
    if (entry->sibling_)
        ForgetChildOrder();
    else
        NoteLinked(entry);
}

void mapEntryOrdered::AddTail(mapEntry *entry) {
    entry->SetParent(this);
    mapEntry *first = GetChild();
    if (!first) {
        LinkChild(entry, nullptr);
        return;
    }
    if (CompareAddress(first->GetAddress(), entry->GetAddress()) > 0) {
        LinkChild(entry, nullptr);
        return;
    }
    // Entries mostly arrive in address order: append without a search when the last one is not
    // greater.
    mapEntry *last = LastChild();
    if (CompareAddress(last->GetAddress(), entry->GetAddress()) <= 0) {
        LinkChild(entry, last);
        return;
    }
    LinkChild(entry, LastChildNotAbove(entry));
}

bool mapEntry::IsInRange(const mapEntry *entry) const {
    const char *end = GetEndAddress();
    if (!end)
        return false;
    const char *address = entry->GetAddress();
    return CompareAddress(address, GetAddress()) >= 0 && CompareAddress(address, end) < 0;
}

bool mapEntry::AddInRange(mapEntry *entry) {
    mapEntry *container = this;
    for (;;) {
        if (!container->child_) {
            entry->parent_ = container;
            container->child_ = entry;
            container->NoteAppended(entry);
            if (entry->sibling_)
                container->ForgetChildOrder();
            else
                container->NoteLinked(entry);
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
        bool unique = hints.disjoint || hints.byStart;
        if (unique && hints.lastHolder && hints.lastHolder->IsInRange(entry)) {
            inside = hints.lastHolder;
        } else if (unique && hints.lastHolder && hints.lastHolder->sibling_ &&
                   hints.lastHolder->sibling_->IsInRange(entry)) {
            // Entries mostly arrive in address order: the next child holds the next entries.
            inside = hints.lastHolder->sibling_;
            hints.lastHolder = inside;
        } else {
            inside = container->FirstHolder(entry);
            if (!inside)
                return false;
            hints.lastHolder = inside;
        }
        container = inside;
    }
}

// ---- mapEntryIndex ----

std::uint32_t mapEntryIndex::Hash(std::string_view name) {
    // Eight bytes at a time, each word mixed by one multiplication; the rest byte by byte.
    constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;
    std::uint64_t hash = 0x243F6A8885A308D3ull ^ name.size();
    const char *p = name.data();
    std::size_t left = name.size();
    for (; left >= 8; p += 8, left -= 8) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        hash = (hash ^ word) * kMultiplier;
        hash ^= hash >> 29;
    }
    std::uint64_t tail = 0;
    for (std::size_t i = 0; i < left; ++i)
        tail |= std::uint64_t{static_cast<unsigned char>(p[i])} << (8 * i);
    hash = (hash ^ tail) * kMultiplier;
    hash ^= hash >> 32;
    return static_cast<std::uint32_t>(hash);
}

std::size_t mapEntryIndex::SlotOf(std::string_view name, std::uint32_t hash) const {
    std::size_t mask = slotCount_ - 1;
    for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
        const Slot &at = slots_[slot];
        if (!at.entry || (at.hash == hash && entries_[at.entry - 1]->GetName() == name))
            return slot;
    }
}

mapEntryIndex::~mapEntryIndex() { FreeSlots(); }

void mapEntryIndex::FreeSlots() {
    std::free(slots_);
    slots_ = nullptr;
    slotCount_ = 0;
}

void mapEntryIndex::Rehash(std::size_t size) {
    // From the allocator like the blocks of a store: the document's index of a map takes the memory
    // that the reader's index of it has just given back.
    auto *table = static_cast<Slot *>(AllocateBlock(size * sizeof(Slot)));
    std::memset(table, 0, size * sizeof(Slot));
    std::size_t mask = size - 1;
    for (std::size_t i = 0; i < slotCount_; ++i)
        if (slots_[i].entry) {
            // Names are unique in the table: the first free slot is the place.
            std::size_t at = slots_[i].hash & mask;
            while (table[at].entry)
                at = (at + 1) & mask;
            table[at] = slots_[i];
        }
    FreeSlots();
    slots_ = table;
    slotCount_ = size;
}

void mapEntryIndex::Place(std::size_t place, std::uint32_t hash) {
    mapEntry *entry = entries_[place];
    Slot &slot = slots_[SlotOf(entry->GetName(), hash)];
    if (slot.entry) {
        // The later entry of a name takes the earlier one's place.
        entries_[slot.entry - 1] = entry;
        entries_[place] = nullptr;
        return;
    }
    slot = {hash, static_cast<std::uint32_t>(place + 1)};
    ++count_;
}

void mapEntryIndex::Insert(mapEntry *entry) {
    Append(entry);
    Update();
}

void mapEntryIndex::Append(mapEntry *entry) {
    if (entry->GetName())
        entries_.push_back(entry);
}

void mapEntryIndex::Update() {
    std::size_t first = updated_, last = entries_.size();
    if (first == last)
        return;
    // At most three quarters full: a probe mostly ends in the slot it starts at or the next few.
    std::size_t size = std::max<std::size_t>(16, slotCount_);
    while ((count_ + (last - first)) * 4 > size * 3)
        size *= 2;
    if (size != slotCount_)
        Rehash(size);
    // The slots of a big table are far apart in memory: the slot of an entry a few places ahead is
    // fetched while this one is entered.
    constexpr std::size_t kAhead = 8;
    std::uint32_t hashes[kAhead];
    std::size_t mask = slotCount_ - 1;
    auto hashOf = [&](std::size_t place) {
        std::uint32_t hash = Hash(entries_[place]->GetName());
        __builtin_prefetch(&slots_[hash & mask]);
        return hash;
    };
    for (std::size_t place = first; place < last && place < first + kAhead; ++place)
        hashes[place % kAhead] = hashOf(place);
    for (std::size_t place = first; place < last; ++place) {
        std::uint32_t hash = hashes[place % kAhead];
        if (place + kAhead < last)
            hashes[place % kAhead] = hashOf(place + kAhead);
        Place(place, hash);
    }
    updated_ = last;
}

mapEntry *mapEntryIndex::Find(std::string_view name) const {
    if (!slotCount_)
        return nullptr;
    const Slot &slot = slots_[SlotOf(name, Hash(name))];
    return slot.entry ? entries_[slot.entry - 1] : nullptr;
}

void mapEntryIndex::PlaceList::Grow() {
    // A large block grows where it lies (the allocator moves its pages, not its contents).
    std::size_t grown = std::max<std::size_t>(1024, capacity_ * 2);
    void *memory = std::realloc(data_, grown * sizeof(mapEntry *));
    if (!memory)
        throw std::bad_alloc();
    data_ = static_cast<mapEntry **>(memory);
    capacity_ = grown;
}

void mapEntryIndex::PlaceList::Clear() {
    std::free(data_);
    data_ = nullptr;
    size_ = capacity_ = 0;
}

void mapEntryIndex::Clear() {
    FreeSlots();
    entries_.Clear();
    updated_ = 0;
    count_ = 0;
}

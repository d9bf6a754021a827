#include "memory/memorysegment.h"

#include <algorithm>

#include <cstring>

namespace {
const char *const kAttributeNames[MemorySegment::kAttributeCount] = {
    "ROM", "RAM", "DEVICE", "DEBUG", "PERIPHERAL", "RESERVED", "CODE", "DATA", "CONST"};

constexpr std::uint32_t kLowestAddress = 0x80000000u;
constexpr std::uint32_t kHighestAddress = 0x7FFFFFFFu;
} // namespace

MemorySegment::MemorySegment(const char *name, std::uint32_t lowestAddress, std::uint32_t size)
    : name(name ? name : ""), lowestAddress(lowestAddress), size(size) {}

MemorySegment::~MemorySegment() = default;

int MemorySegment::SetAttribute(const char *text) {
    for (int i = 0; i < kAttributeCount; ++i) {
        if (text && std::strcmp(text, kAttributeNames[i]) == 0) {
            attribute = i;
            return 1;
        }
    }
    return 0;
}

const char *MemorySegment::GetAttributeName() const { return AttributeName(attribute); }

const char *MemorySegment::AttributeName(int index) {
    return index >= 0 && index < kAttributeCount ? kAttributeNames[index] : "";
}

bool MemorySegment::Covers(std::uint32_t address) const {
    if (size == 0)
        return false;
    // Offsets from the base are unsigned, so a segment reaching across 0x7FFFFFFF still works.
    return static_cast<std::uint32_t>(address - lowestAddress) < size &&
           !AddressBelow(address, lowestAddress);
}

MemorySegmentList::~MemorySegmentList() { Clear(); }

void MemorySegmentList::Append(MemorySegment *segment) {
    segment->next = nullptr;
    if (last_)
        last_->next = segment;
    else
        first_ = segment;
    last_ = segment;
    ++names_[segment->name];
    IndexAppended(segment);
}

void MemorySegmentList::Clear() {
    while (first_) {
        MemorySegment *s = first_;
        first_ = s->next;
        delete s;
    }
    last_ = nullptr;
    names_.clear();
    byAddress_.clear();
    indexed_ = true;
    overlaps_ = false;
}

namespace {
// Signed order of the lowest addresses; a segment of size 0 covers nothing and is not indexed.
bool StartsBelow(const MemorySegment *a, const MemorySegment *b) {
    return AddressBelow(a->lowestAddress, b->lowestAddress);
}
// The last address a segment covers in the signed order (it never wraps past 0x7FFFFFFF).
std::int64_t LastCovered(const MemorySegment *s) {
    return std::min<std::int64_t>(static_cast<std::int64_t>(static_cast<std::int32_t>(s->lowestAddress)) + s->size - 1,
                                  INT32_MAX);
}
} // namespace

void MemorySegmentList::IndexAppended(MemorySegment *segment) {
    if (!indexed_ || overlaps_ || segment->size == 0)
        return;
    if (!byAddress_.empty() && !StartsBelow(byAddress_.back(), segment)) {
        indexed_ = false; // out of address order: sorted again on the next lookup
        return;
    }
    if (!byAddress_.empty() && LastCovered(byAddress_.back()) >= static_cast<std::int32_t>(segment->lowestAddress))
        overlaps_ = true;
    byAddress_.push_back(segment);
}

void MemorySegmentList::RebuildIndex() const {
    byAddress_.clear();
    overlaps_ = false;
    for (MemorySegment *s = first_; s; s = s->next)
        if (s->size != 0)
            byAddress_.push_back(s);
    std::stable_sort(byAddress_.begin(), byAddress_.end(), StartsBelow);
    for (std::size_t i = 1; i < byAddress_.size() && !overlaps_; ++i)
        overlaps_ = LastCovered(byAddress_[i - 1]) >= static_cast<std::int32_t>(byAddress_[i]->lowestAddress);
    indexed_ = true;
}

MemorySegment *MemorySegmentList::FindByAddress(std::uint32_t address) const {
    if (!indexed_)
        RebuildIndex();
    if (overlaps_) {
        // Overlapping segments: the first in list order that covers the address.
        for (MemorySegment *s = first_; s; s = s->next)
            if (s->Covers(address))
                return s;
        return nullptr;
    }
    // The last segment starting at or below the address is the only one that can cover it.
    auto above = std::upper_bound(byAddress_.begin(), byAddress_.end(), address,
                                  [](std::uint32_t a, const MemorySegment *s) { return AddressBelow(a, s->lowestAddress); });
    if (above == byAddress_.begin())
        return nullptr;
    MemorySegment *s = *(above - 1);
    return s->Covers(address) ? s : nullptr;
}

MemorySegment *MemorySegmentList::FindByName(const char *name) const {
    if (!name || !names_.count(name))
        return nullptr;
    for (MemorySegment *s = first_; s; s = s->next)
        if (s->name == name)
            return s;
    return nullptr;
}

int MemorySegmentList::RemoveByName(const char *name) {
    if (!name)
        return 0;
    auto named = names_.find(name);
    if (named == names_.end())
        return 0;
    names_.erase(named);
    MemorySegment **link = &first_;
    last_ = nullptr;
    while (*link) {
        MemorySegment *s = *link;
        if (s->name == name) {
            *link = s->next;
            delete s;
        } else {
            last_ = s;
            link = &s->next;
        }
    }
    indexed_ = false;
    return 1;
}

int MemorySegmentList::IsRangeMapped(std::uint32_t low, std::uint32_t high) const {
    // Positions in the signed order of the range, in 64 bits: a segment whose end would pass
    // 0x7FFFFFFF ends there, so the walk never wraps round to 0x80000000.
    std::int64_t position = static_cast<std::int32_t>(low);
    const std::int64_t end = static_cast<std::int32_t>(high);
    for (;;) {
        MemorySegment *s = FindByAddress(static_cast<std::uint32_t>(position));
        if (!s)
            return 0;
        std::int64_t last = static_cast<std::int64_t>(static_cast<std::int32_t>(s->lowestAddress)) +
                            static_cast<std::int64_t>(s->size) - 1;
        if (last > static_cast<std::int32_t>(kHighestAddress))
            last = static_cast<std::int32_t>(kHighestAddress);
        if (last >= end)
            return 1;
        if (last == static_cast<std::int32_t>(kHighestAddress))
            return 0; // nothing lies above the top
        position = last + 1;
    }
}

MemorySegment *MemorySegmentList::FindPlain(std::uint32_t address) const {
    MemorySegment *s = FindByAddress(address);
    if (!s || s->attribute == MemorySegment::kDevice || s->attribute == MemorySegment::kPeripheral)
        return nullptr;
    return s;
}

int MemorySegmentList::HighestContiguous(std::uint32_t address, std::uint32_t *high) const {
    MemorySegment *s = FindPlain(address);
    if (!s)
        return 0;
    for (;;) {
        std::uint32_t last = s->HighestAddress();
        // A segment that reaches the top (or wraps past it) ends the run at 0x7FFFFFFF.
        if (last == kHighestAddress || AddressBelow(last, s->lowestAddress)) {
            *high = kHighestAddress;
            return 1;
        }
        MemorySegment *n = FindPlain(last + 1);
        if (!n) {
            *high = last;
            return 1;
        }
        s = n;
    }
}

int MemorySegmentList::LowestContiguous(std::uint32_t address, std::uint32_t *low) const {
    MemorySegment *s = FindPlain(address);
    if (!s)
        return 0;
    for (;;) {
        std::uint32_t base = s->lowestAddress;
        if (base == kLowestAddress) {
            *low = kLowestAddress;
            return 1;
        }
        MemorySegment *n = FindPlain(base - 1);
        if (!n) {
            *low = base;
            return 1;
        }
        s = n;
    }
}

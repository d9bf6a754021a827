/*
 * Builds and searches the simulated memory map: a list of segments kept in signed address order
 * without overlaps, beside a list of segments that lie inside others. Records enter through
 * InsertSegment, which places, nests or splits them; a later allocation step gives each run of
 * touching non-DEVICE segments one shared block of host memory. Lookups hand out raw pointers to
 * records the lists own, so a pointer dies when its record is split or the table is freed.
 * FindSegment remembers its last hit, and inserting or freeing has to drop it.
 */
#include "simulator/segments.h"

#include "simulator/simulator.h"

#include <algorithm>
#include <cstring>

namespace {
const char *const kAttributeNames[] = {"ROM",   "RAM",   "DEVICE", "PERIPHERAL", "DEBUG",
                                       "DATA",  "CONST", "CODE",   "RESERVED"};

// The word's bytes over the store, little-endian from its start: the first word is written, then the
// filled part is copied after itself (a store is megabytes; a loop over bytes is slow unoptimised).
void FillUndefined(unsigned char *store, std::uint64_t bytes, std::uint32_t word) {
    // The shifts fix the byte order whatever the host's own is: 0x11223344 is stored as 44 33 22
    // 11.
    const unsigned char pattern[4] = {static_cast<unsigned char>(word), static_cast<unsigned char>(word >> 8),
                                      static_cast<unsigned char>(word >> 16),
                                      static_cast<unsigned char>(word >> 24)};
    std::memcpy(store, pattern, static_cast<std::size_t>(std::min<std::uint64_t>(bytes, 4)));
    // The last copy is cut to what remains: for 10 bytes, 4 are written first, then 4, then 2.
    for (std::uint64_t filled = 4; filled < bytes; filled *= 2)
        std::memcpy(store + filled, store, static_cast<std::size_t>(std::min(filled, bytes - filled)));
}

std::uint32_t GroupEnd(std::int64_t last) {
    // Past the top of the positive address range the end reads 0x80000000.
    return last >= 0x7FFFFFFF ? 0x80000000u : static_cast<std::uint32_t>(last + 1);
}
} // namespace

const char *SegmentAttributeName(int attribute) {
    return attribute >= 0 && attribute <= kAttrReserved ? kAttributeNames[attribute] : "";
}

std::unique_ptr<SimSegment> SegmentTable::CreateSegment(const std::string &name, int attribute,
                                                        std::uint32_t base, std::uint32_t size) const {
    auto s = std::make_unique<SimSegment>();
    s->name = name;
    s->attribute = attribute;
    s->base = base;
    s->size = size;
    return s;
}

SimSegment *SegmentTable::InsertSegment(Simulator &sim, std::unique_ptr<SimSegment> segment) {
    // The split below destroys P, which may be the remembered segment, so the cache is dropped
    // first.
    lastFound_ = nullptr;
    ++generation_;
    SimSegment &n = *segment;
    // Find P, the last segment passed before the first one that lies wholly above the new one, or
    // the first one whose end reaches past the new base.
    std::size_t position = 0;
    SimSegment *p = nullptr;
    for (; position < list_.size(); ++position) {
        SimSegment *s = list_[position].get();
        if (n.Last() < s->First())
            break;
        p = s;
        if (p->Last() >= n.First()) // the new segment begins at or below P's last byte
            break;
    }
    // Nothing overlaps here. The position is that of the first segment wholly above the new one,
    // or the list's end, so inserting there keeps the order.
    if (!p || p->Last() < n.First()) {
        std::size_t at = position;
        list_.insert(list_.begin() + static_cast<std::ptrdiff_t>(at), std::move(segment));
        return list_[at].get();
    }
    // Only the loop's second break leads here, so position is still P's own index.
    std::size_t pIndex = position;
    if (!(p->First() <= n.First() && n.Last() <= p->Last())) {
        sim.SimFatal("Segment %s overlaps boundary of segment %s\n", n.name.c_str(), p->name.c_str());
        return nullptr;
    }
    // A nested segment that is not DEBUG leaves the map as it is; nullptr tells the caller that no
    // map record stands for it.
    if (n.attribute != kAttrDebug) {
        if (sim.driverDebug)
            sim.SimInfo("-- qp44sim added subsegment %s which is within segment %s\n", n.name.c_str(),
                        p->name.c_str());
        sub_.insert(sub_.begin(), std::move(segment));
        return nullptr;
    }
    // On an exact match the two records trade name and attribute. P stays in the map at the same
    // pointer, now as the DEBUG segment, and the old name moves to the sub-segments.
    if (n.base == p->base && n.size == p->size) {
        std::swap(n.name, p->name);
        std::swap(n.attribute, p->attribute);
        if (sim.driverDebug)
            sim.SimInfo("-- qp44sim added subsegment %s which is within segment %s\n", n.name.c_str(),
                        p->name.c_str());
        sub_.insert(sub_.begin(), std::move(segment));
        return p;
    }
    // Split P around the DEBUG range: lower part, the DEBUG segment, upper part.
    std::vector<std::unique_ptr<SimSegment>> pieces;
    // P at 0x1000 with size 0x1000 and a DEBUG range at 0x1400 with size 0x200 give a lower piece
    // 0x1000 of size 0x400 and an upper piece 0x1600 of size 0xA00. A piece that would be empty is
    // not made.
    if (n.First() > p->First())
        pieces.push_back(CreateSegment(p->name, p->attribute, p->base, n.base - p->base));
    if (n.Last() < p->Last())
        pieces.push_back(CreateSegment(p->name, p->attribute, n.base + n.size,
                                       static_cast<std::uint32_t>(p->Last() - n.Last())));
    SimSegment *result = segment.get();
    std::vector<std::unique_ptr<SimSegment>> replacement;
    std::size_t next = 0;
    if (n.First() > p->First())
        replacement.push_back(std::move(pieces[next++]));
    replacement.push_back(std::move(segment));
    if (next < pieces.size())
        replacement.push_back(std::move(pieces[next]));
    // P is freed here, so its name and bounds must have been used before this point.
    list_.erase(list_.begin() + static_cast<std::ptrdiff_t>(pIndex));
    list_.insert(list_.begin() + static_cast<std::ptrdiff_t>(pIndex), std::make_move_iterator(replacement.begin()),
                 std::make_move_iterator(replacement.end()));
    return result;
}

SimSegment *SegmentTable::CreateSegmentUnlessCovered(Simulator &sim, const std::string &name, int attribute,
                                                     std::uint32_t base, std::uint32_t size) {
    // Only the base is looked up. A range that starts in a gap and runs into a later segment ends
    // in InsertSegment's fatal overlap.
    if (SimSegment *s = FindSegment(base))
        return s;
    return InsertSegment(sim, CreateSegment(name, attribute, base, size));
}

SimSegment *SegmentTable::FindSegment(std::uint32_t address) const {
    // Addresses compare as signed, like the list's order: 0x80000000 is the lowest one and
    // 0x7FFFFFFF the highest.
    std::int64_t a = static_cast<std::int32_t>(address);
    if (lastFound_ && lastFound_->First() <= a && a <= lastFound_->Last())
        return lastFound_;
    for (const auto &s : list_) {
        // In a sorted list the first segment that ends at or after the address decides: it holds
        // the address, or the address lies in a gap.
        if (s->Last() >= a) {
            if (s->First() <= a) {
                lastFound_ = s.get();
                return s.get();
            }
            return nullptr;
        }
    }
    return nullptr;
}

SimSegment *SegmentTable::WalkSegments(const std::function<bool(const SimSegment &)> &predicate) const {
    for (const auto &s : list_)
        if (predicate(*s))
            return s.get();
    return nullptr;
}

SimSegment *SegmentTable::WalkSubSegments(const std::function<bool(const SimSegment &)> &predicate) const {
    for (const auto &s : sub_)
        if (predicate(*s))
            return s.get();
    return nullptr;
}

SimSegment *SegmentTable::FindByName(const std::string &name) const {
    return WalkSegments([&](const SimSegment &s) { return s.name == name; });
}

void SegmentTable::AllocateGroup(std::size_t first, std::size_t count, std::uint32_t undefinedWord) {
    ++generation_;
    std::uint64_t total = 0;
    for (std::size_t i = first; i < first + count; ++i)
        total += list_[i]->size;
    // No address reaches past 0x7FFFFFFF (the next one is 0x80000000, the bottom of the map), so the
    // store of a group that runs past the top ends there.
    total = std::min<std::uint64_t>(total, 0x80000000LL - list_[first]->First());
    // The memory comes uninitialised because FillUndefined writes it next; an empty group still
    // gets one byte, so its backing is not null.
    auto store = std::make_unique_for_overwrite<unsigned char[]>(total ? total : 1);
    FillUndefined(store.get(), total, undefinedWord);
    std::uint32_t end = GroupEnd(list_[first + count - 1]->Last());
    std::uint64_t offset = 0;
    for (std::size_t i = first; i < first + count; ++i) {
        SimSegment &s = *list_[i];
        // Sizes 0x100 and 0x200 share 0x300 bytes: the second segment starts at offset 0x100 and
        // has 0x200 bytes left to the group's end.
        s.backing = store.get() + offset;
        s.backingBytes = total - offset;
        s.backingEnd = end;
        s.ownsBacking = i == first;
        offset += s.size;
    }
    // Moving the owner leaves the array where it is, so the backing pointers set above stay valid.
    list_[first]->store = std::move(store);
}

void SegmentTable::AllocateBackingStores(std::uint32_t undefinedWord) {
    std::size_t i = 0;
    while (i < list_.size()) {
        SimSegment &s = *list_[i];
        if (s.attribute == kAttrDevice) {
            s.backing = nullptr;
            s.backingBytes = 0;
            s.backingEnd = GroupEnd(s.Last());
            s.ownsBacking = true;
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        // The group grows while the next segment starts right after the previous one; a gap or a
        // DEVICE segment ends it.
        while (j < list_.size() && list_[j]->attribute != kAttrDevice &&
               list_[j]->First() == list_[j - 1]->Last() + 1)
            ++j;
        AllocateGroup(i, j - i, undefinedWord);
        i = j;
    }
}

void SegmentTable::AllocateOwnStore(SimSegment *segment, std::uint32_t undefinedWord) {
    // A null pointer, a segment outside the map, one that already has a backing and a DEVICE
    // segment are all left alone.
    for (std::size_t i = 0; i < list_.size(); ++i)
        if (list_[i].get() == segment && !segment->backing && segment->attribute != kAttrDevice)
            AllocateGroup(i, 1, undefinedWord);
}

void SegmentTable::FreeSegments() {
    lastFound_ = nullptr;
    ++generation_;
    list_.clear();
    sub_.clear();
}

// The simulator's memory segment table: the address-ordered segment list that forms the memory
// map, and the list of sub-segments that only name ranges inside other segments (newest first).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class Simulator;

// Segment attributes as the simulator numbers them.
enum SegmentAttribute : int {
    kAttrRom = 0,
    kAttrRam = 1,
    kAttrDevice = 2,
    kAttrPeripheral = 3,
    kAttrDebug = 4,
    kAttrData = 5,
    kAttrConst = 6,
    kAttrCode = 7,
    kAttrReserved = 8,
};
// "ROM", "RAM", "DEVICE", "PERIPHERAL", "DEBUG", "DATA", "CONST", "CODE", "RESERVED"; "" otherwise.
const char *SegmentAttributeName(int attribute);

struct SimSegment {
    std::string name;
    int attribute = kAttrRam;
    std::uint32_t base = 0;
    std::uint32_t size = 0;
    // The address just past the segment's backing group (0x80000000 when the group reaches the top).
    std::uint32_t backingEnd = 0;
    bool ownsBacking = false;
    unsigned char *backing = nullptr; // this segment's first byte inside its group's store
    std::uint64_t backingBytes = 0;   // bytes of the store from `backing` to the group's end
    std::unique_ptr<unsigned char[]> store; // held by the first segment of a group

    std::int64_t First() const { return static_cast<std::int32_t>(base); }
    std::int64_t Last() const { return First() + static_cast<std::int64_t>(size) - 1; }
};

class SegmentTable {
  public:
    std::unique_ptr<SimSegment> CreateSegment(const std::string &name, int attribute, std::uint32_t base,
                                              std::uint32_t size) const;
    // Places a segment among the others or as a sub-segment; fatal on a boundary overlap.
    // Returns the record that now stands in the map for it (none for a plain sub-segment).
    SimSegment *InsertSegment(Simulator &sim, std::unique_ptr<SimSegment> segment);
    SimSegment *CreateSegmentUnlessCovered(Simulator &sim, const std::string &name, int attribute,
                                           std::uint32_t base, std::uint32_t size);
    // The segment containing the address, or none.
    SimSegment *FindSegment(std::uint32_t address) const;
    SimSegment *WalkSegments(const std::function<bool(const SimSegment &)> &predicate) const;
    SimSegment *WalkSubSegments(const std::function<bool(const SimSegment &)> &predicate) const;
    SimSegment *FindByName(const std::string &name) const;
    SimSegment *FirstSegment() const { return list_.empty() ? nullptr : list_.front().get(); }
    // Gives consecutive non-DEVICE segments one store each, filled with the undefined word.
    void AllocateBackingStores(std::uint32_t undefinedWord);
    // Gives `count` segments from the index one common store.
    void AllocateGroup(std::size_t first, std::size_t count, std::uint32_t undefinedWord);
    // Gives one segment (made after the map was complete) a store of its own.
    void AllocateOwnStore(SimSegment *segment, std::uint32_t undefinedWord);
    void FreeSegments();

    const std::vector<std::unique_ptr<SimSegment>> &List() const { return list_; }
    const std::vector<std::unique_ptr<SimSegment>> &SubSegments() const { return sub_; }
    bool Empty() const { return list_.empty(); }

  private:
    std::vector<std::unique_ptr<SimSegment>> list_;
    std::vector<std::unique_ptr<SimSegment>> sub_;
    mutable SimSegment *lastFound_ = nullptr;
};

// Named ranges of target memory with an attribute, and the list an address space keeps of them.
//
// Target addresses are 32-bit words compared as signed numbers: the address space runs from
// 0x80000000 (the lowest, on-chip memory) up to 0x7FFFFFFF.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

class MemorySegment {
  public:
    // Attribute indexes.
    enum Attribute : int {
        kRom = 0,
        kRam = 1,
        kDevice = 2,
        kDebug = 3,
        kPeripheral = 4,
        kReserved = 5,
        kCode = 6,
        kData = 7,
        kConst = 8,
    };
    static constexpr int kAttributeCount = 9;

    // A RAM segment, in no list.
    MemorySegment(const char *name, std::uint32_t lowestAddress, std::uint32_t size);
    virtual ~MemorySegment();
    MemorySegment(const MemorySegment &) = delete;
    MemorySegment &operator=(const MemorySegment &) = delete;

    // Sets the attribute from its exact (case-sensitive) name: 1, or 0 for any other name.
    int SetAttribute(const char *name);
    const char *GetAttributeName() const;
    // The name of an attribute index; "" outside 0..8.
    static const char *AttributeName(int attribute);

    // The last address covered (lowest + size - 1).
    std::uint32_t HighestAddress() const { return lowestAddress + size - 1; }
    bool Covers(std::uint32_t address) const;

    MemorySegment *next = nullptr;
    int attribute = kRam;
    std::string name;
    std::uint32_t lowestAddress;
    std::uint32_t size;
};

// Whether a segment of the size at the lowest address would run past the top of the address
// space (0x7FFFFFFF, after which the next address is the lowest one, 0x80000000).
inline bool RunsPastAddressTop(std::uint32_t lowestAddress, std::uint32_t size) {
    return static_cast<std::int64_t>(static_cast<std::int32_t>(lowestAddress)) + size - 1 > INT32_MAX;
}

// Signed order of target addresses.
inline bool AddressBelow(std::uint32_t a, std::uint32_t b) {
    return static_cast<std::int32_t>(a) < static_cast<std::int32_t>(b);
}

// The segments of an address space, in the order they were added; owns them.
class MemorySegmentList {
  public:
    MemorySegmentList() = default;
    ~MemorySegmentList();
    MemorySegmentList(const MemorySegmentList &) = delete;
    MemorySegmentList &operator=(const MemorySegmentList &) = delete;

    MemorySegment *First() const { return first_; }
    // Takes the segment and appends it at the end.
    void Append(MemorySegment *segment);
    // Deletes every segment.
    void Clear();

    // The first segment in list order that covers the address, or none.
    MemorySegment *FindByAddress(std::uint32_t address) const;
    // The first segment with exactly that name, or none.
    MemorySegment *FindByName(const char *name) const;
    // Deletes every segment of that name: 1 when one was removed, else 0.
    int RemoveByName(const char *name);
    // 1 when every address from low to high lies in some segment.
    int IsRangeMapped(std::uint32_t low, std::uint32_t high) const;
    // The last (first) address of the gap-free run of segments that are neither DEVICE nor
    // PERIPHERAL around the address: 1 and the address, or 0 when no such segment covers it.
    int HighestContiguous(std::uint32_t address, std::uint32_t *high) const;
    int LowestContiguous(std::uint32_t address, std::uint32_t *low) const;

  private:
    MemorySegment *FindPlain(std::uint32_t address) const;
    // The segments in address order while no two overlap: a lookup is then a binary search. Kept
    // as segments are appended in address order, rebuilt after anything else.
    void IndexAppended(MemorySegment *segment);
    void RebuildIndex() const;
    MemorySegment *first_ = nullptr;
    MemorySegment *last_ = nullptr;
    std::unordered_map<std::string, int> names_; // how many segments have each name
    mutable std::vector<MemorySegment *> byAddress_;
    mutable bool indexed_ = true;   // byAddress_ holds every segment
    mutable bool overlaps_ = false; // two segments overlap: lookups walk the list
};

// The table of address spaces. A space's id is its slot index; the table owns its spaces.
#pragma once

#include <memory>
#include <vector>

class AddressSpace;

class SpaceTable {
  public:
    SpaceTable() = default;
    ~SpaceTable();
    SpaceTable(const SpaceTable &) = delete;
    SpaceTable &operator=(const SpaceTable &) = delete;

    // Deletes every space; the slots stay, empty.
    void DeleteAll();
    int Count() const { return static_cast<int>(spaces.size()); }

    std::vector<AddressSpace *> spaces; // an empty slot holds none
    int cursor = -1;                    // the slot a walk over all spaces is at; -1 when none
};

// The table of address spaces. A space's id is its slot index; the table owns its spaces. The
// debugging context, whose current record names the current space, lives beside it.
#pragma once

#include <memory>
#include <vector>

#include "debugger/engine/debugcontext.h"

class AddressSpace;
class DebugTask;

class SpaceTable {
  public:
    SpaceTable();
    ~SpaceTable();
    SpaceTable(const SpaceTable &) = delete;
    SpaceTable &operator=(const SpaceTable &) = delete;

    // Takes the space into the first empty slot, or a new one at the end; the slot is its spaceid.
    void Add(AddressSpace *space);
    // Error 3 with the id when there is no such space.
    AddressSpace *Find(int id) const;
    // The context's space; error 3 "address space not defined" when the context has none.
    AddressSpace *Current() const;
    // Removes the space's tasks, events and programs, deletes it and empties its slot; error 3
    // when there is no such space.
    void Delete(int id);
    // Delete of the context's space, when the context has one.
    void DeleteCurrent();
    // Delete of every occupied slot.
    void DeleteAll();
    // Clears every space's stopping task that is this task.
    void ForgetTask(DebugTask *task);
    // Asks every space whether it is still connected: one whose kernel went (its program ended or
    // its link failed) drops the kernel and its events then, so that no list shows them.
    void CheckConnections();

    int Count() const { return static_cast<int>(spaces.size()); }

    std::vector<AddressSpace *> spaces; // an empty slot holds none
    int cursor = -1;                    // the slot a walk over all spaces is at; -1 when none
    std::unique_ptr<DebugContext> context;
};

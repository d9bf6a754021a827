/*
 * Hands out slot indexes as space ids and resolves them back to spaces. Deleting empties a slot
 * without shrinking the vector, so other ids stay valid and walks must skip null slots. The
 * current space comes from passing the context's id through the same checked lookup.
 */
#include "debugger/engine/spacetable.h"

#include "debugger/engine/addressspace.h"
#include "debugger/engine/output.h"
#include "debugger/engine/spacehooks.h"

SpaceTable::SpaceTable() : context(std::make_unique<DebugContext>(*this)) {}

SpaceTable::~SpaceTable() {
    // The hooks are not called here, and the context still exists, since members are destroyed
    // after this body.
    for (AddressSpace *&space : spaces) {
        delete space;
        space = nullptr;
    }
}

void SpaceTable::Add(AddressSpace *space) {
    for (std::size_t i = 0; i < spaces.size(); ++i) {
        // With slots {A, null, C} the new space gets id 1; without a gap it would get 3.
        if (!spaces[i]) {
            spaces[i] = space;
            space->spaceid = static_cast<int>(i);
            return;
        }
    }
    spaces.push_back(space);
    space->spaceid = static_cast<int>(spaces.size() - 1);
}

AddressSpace *SpaceTable::Find(int id) const {
    if (id < 0 || id >= Count() || !spaces[static_cast<std::size_t>(id)])
        DebugError(3, "%d", id);
    return spaces[static_cast<std::size_t>(id)];
}

AddressSpace *SpaceTable::Current() const {
    int id = -1;
    if (!context || !context->GetSpace(&id))
        DebugError(3, "address space not defined");
    return Find(id);
}

void SpaceTable::Delete(int id) {
    AddressSpace *space = Find(id);
    // The hooks run while the id still finds the space; the slot is emptied before the destructor
    // starts.
    DeleteSpaceTasks(space);
    DeleteSpaceEvents(space);
    DeleteSpacePrograms(space);
    spaces[static_cast<std::size_t>(id)] = nullptr;
    delete space;
}

void SpaceTable::DeleteCurrent() {
    int id = -1;
    if (context && context->GetSpace(&id))
        Delete(id);
}

void SpaceTable::DeleteAll() {
    for (int id = 0; id < Count(); ++id)
        if (spaces[static_cast<std::size_t>(id)])
            Delete(id);
}

void SpaceTable::CheckConnections() {
    for (AddressSpace *space : spaces)
        if (space)
            space->IsConnected();
}

void SpaceTable::ForgetTask(DebugTask *task) {
    for (cursor = 0; cursor < Count(); ++cursor) {
        AddressSpace *space = spaces[static_cast<std::size_t>(cursor)];
        // Only the pointers are compared; the task itself is not read.
        if (space && space->stoppingTask == task)
            space->stoppingTask = nullptr;
    }
    cursor = -1;
}

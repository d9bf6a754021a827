#include "debugger/engine/spacetable.h"

SpaceTable::~SpaceTable() { DeleteAll(); }

void SpaceTable::DeleteAll() {
    // No kind of address space exists yet, so no slot can be occupied.
    for (AddressSpace *&space : spaces)
        space = nullptr;
}

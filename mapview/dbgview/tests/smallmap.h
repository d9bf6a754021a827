// A small map for the map display's tests: a linked unit with one segment, one section and two
// symbols, built as the debugger's host builds its trees.
#pragma once

#include "mapview/mapentry.h"

inline mapEntry *BuildSmallMap() {
    auto *root = new mapEntryOrdered("unit", "0", false, 0);
    root->AddInRange(new mapEntry("code", "0x80000000", "0x80001000", false, 1));
    root->AddInRange(new mapEntry("text", "0x80000000", "0x80001000", false, 2));
    root->AddInRange(new mapEntry("main", "0x80000010", true, 3));
    root->AddInRange(new mapEntry("init", "0x80000020", true, 3));
    return root;
}

// The state of the C2/C4 core's fast path: direct windows into the backing stores for program
// reads, writes and fetches, used only where nothing else can happen on the way (no report,
// trace line, watch, statistics or device side effect); every other access goes through the
// memory model. `forceSlow` (tests only) sends every access and step down the full path.
#pragma once

#include "simulator/cores/blockcache.h"

#include <cstdint>
#include <limits>

struct FastWindow {
    std::uint32_t base = 0;
    std::uint32_t size = 0;          // bytes that can be reached directly from base
    unsigned char *data = nullptr;   // the byte at base
    bool writable = false;           // not ROM, no controller or debug-unit register inside
};

struct FastPathState {
    bool forceSlow = false;
    // Set by the inner run loop while nothing observes memory; cleared by anything that may change
    // that (an escape instruction), which also ends the inner loop at the next step boundary.
    bool direct = false;
    // The same for a counted run (cycle statistics on, and nothing else observing): its accesses
    // go through the windows, recorded for the statistics.
    bool counted = false;
    std::uint64_t generation = ~std::uint64_t{0}; // the segment table's, when the windows were made
    FastWindow code;                               // where the last fetch went
    FastWindow data;                               // where the last read or write went
    // The most steps one RunFast may run (served: up to the step after which the link is polled).
    std::int64_t stepBudget = std::numeric_limits<std::int64_t>::max();
    BlockCache blocks; // the decoded code the inner loop runs
};

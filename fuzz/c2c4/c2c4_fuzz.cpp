// The C2/C4 core on a random program: the input is the core type and whether cycle statistics are
// on (first byte) and a code image run from on-chip memory, once with the fast path and once with
// it forced off (fuzz/simdiff.h).
#include <cstddef>
#include <cstdint>

#include "fuzz/simdiff.h"
#include "simulator/cores/c2c4.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    fuzzsim::Settle();
    if (size < 2 || size > fuzzsim::kMaxCode + 1)
        return 0;
    fuzzsim::CoreRun core;
    core.processorType = 1 + data[0] % 3; // 1 C4A, 2 C4B, 3 C2
    core.statistics = (data[0] / 3) & 1;
    core.stateTags = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20,
                      23, 24, 25, 26, 27, 28, 31, 32, 33, 34, 35, 36, 37, 38, 42, 43, 44, 45, 46, 47,
                      48, 49, 50, 51, 52, 53, 54, 55, 56, 58, 59, 61, 62, 63, 64, 65, 66, 67, 68, 69};
    core.read = [](Simulator &sim, fuzzsim::Outcome &o) {
        o.registers.push_back(static_cast<std::uint32_t>(sim.coreState.c2c4.clockStep));
    };
    fuzzsim::RequireSameOutcome(core, data + 1, size - 1);
    return 0;
}

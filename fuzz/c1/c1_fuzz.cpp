// The C1 core on a random program: the input is a code image run from on-chip memory, after an
// optional start-up of the queue and vector words (first byte odd: NotProcess in all of them, so
// tasks and exceptions are reachable; even: the undefined word), with cycle statistics on when bit
// 1 of the first byte is set, once with the fast path and once with it forced off
// (fuzz/simdiff.h).
#include <cstddef>
#include <cstdint>

#include "fuzz/simdiff.h"
#include "simulator/cores/c1.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    fuzzsim::Settle();
    if (size < 2 || size > fuzzsim::kMaxCode + 1)
        return 0;
    fuzzsim::CoreRun core;
    core.processorType = 4;
    core.stateTags = {1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 21, 22, 27, 31, 32, 36, 37, 38, 44, 45, 58};
    core.statistics = (data[0] & 2) != 0;
    if (data[0] & 1)
        core.prepare = [](Simulator &sim) {
            for (std::uint32_t a = 0x80000000u; a < 0x80000440u; a += 4)
                sim.PokeWord(a, 0x80000000u);
        };
    fuzzsim::RequireSameOutcome(core, data + 1, size - 1);
    return 0;
}

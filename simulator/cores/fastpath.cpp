// The fast path of the C2/C4 core: direct memory windows and the inner run loop.
#include "simulator/cores/c2c4.h"
#include "simulator/cores/decoder.h"
#include "simulator/cores/fastmemory.h"

#include <algorithm>

namespace c2c4 {

namespace {

// Whether a word access that is not direct goes through the windows, recorded for the statistics.
// (A counted run starts only where they alone observe memory; an escape that may change that ends
// it first.)
bool Recorded(const Simulator &sim) {
    const FastPathState &f = sim.coreState.fast;
    return f.counted || (!f.direct && OnlyStatisticsObserve(sim));
}

} // namespace

std::uint32_t ObservedReadWord(Simulator &sim, std::uint32_t address) {
    bool modelled = false;
    return Recorded(sim) ? RecordedReadWord(sim, address, modelled) : sim.ReadWord(address);
}

void ObservedWriteWord(Simulator &sim, std::uint32_t address, std::uint32_t value) {
    bool modelled = false;
    if (Recorded(sim))
        RecordedWriteWord(sim, address, value, modelled);
    else
        sim.WriteWord(address, value);
}

void AccountDecodedStep(Simulator &sim, std::uint32_t oldIptr) {
    std::uint32_t length = 0, operand = 0;
    int prefixes = 0;
    const int function = DecodeInstruction(sim, sim.GetState(kTagStartIptr), &length, &operand, &prefixes);
    sim.stats.InstructionStatistics(sim, function, length, operand, oldIptr, sim.GetState(kTagIptr));
}

FastWindow MakeWindow(Simulator &sim, std::uint32_t address) {
    FastWindow w;
    const SimSegment *s = sim.segments.FindSegment(address);
    if (!s || s->attribute == kAttrDevice || !s->backing)
        return w;
    std::uint64_t reach = std::min<std::uint64_t>(s->size, s->backingBytes);
    if (reach == 0 || reach > 0xFFFFFFFFu)
        return w;
    std::uint64_t first = s->base, end = std::uint64_t{s->base} + reach; // [first, end)
    if (sim.memoryFunctionsBound) {
        // Ranges served by a library's memory function stay outside: the window shrinks to the
        // part around the address between them.
        for (const MemoryBinding &b : sim.bindings) {
            if (!(b.flags & MemoryBinding::kMemoryFunction) || b.size == 0)
                continue;
            const std::uint64_t bLow = b.base, bHigh = std::uint64_t{b.base} + b.size;
            if (bHigh <= first || bLow >= end)
                continue;
            if (bLow <= address && address < bHigh)
                return w;
            if (bHigh <= address)
                first = bHigh;
            else
                end = bLow;
        }
    }
    w.base = static_cast<std::uint32_t>(first);
    w.size = static_cast<std::uint32_t>(end - first);
    w.data = s->backing + (first - s->base);
    // Whether [low, low + length) meets the window (addresses wrap at 2^32).
    auto overlaps = [&](std::uint32_t low, std::uint32_t length) {
        return length != 0 && (low - w.base < w.size || w.base - low < length);
    };
    const MemoryConfig &m = sim.memoryConfig;
    w.writable = s->attribute != kAttrRom && !overlaps(m.controllerBase, m.controllerSize) &&
                 !overlaps(sim.dcuBase + 2048, 4091 - 2048 + 1); // the debug unit's write addresses
    return w;
}

} // namespace c2c4

// The fast path of the C2/C4 core: direct memory windows and the inner run loop.
#include "simulator/cores/c2c4.h"
#include "simulator/cores/fastmemory.h"

#include <algorithm>

namespace c2c4 {

FastWindow MakeWindow(Simulator &sim, std::uint32_t address) {
    FastWindow w;
    const SimSegment *s = sim.segments.FindSegment(address);
    if (!s || s->attribute == kAttrDevice || !s->backing)
        return w;
    std::uint64_t reach = std::min<std::uint64_t>(s->size, s->backingBytes);
    if (reach == 0 || reach > 0xFFFFFFFFu)
        return w;
    w.base = s->base;
    w.size = static_cast<std::uint32_t>(reach);
    w.data = s->backing;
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

namespace c2c4 {
namespace {

constexpr int kPfix = 0x20, kNfix = 0x60, kOpr = 0xF0;
constexpr int kC2 = 3;

// Decodes the instruction at I from the code window; false when it would leave the window (the
// specified byte-by-byte fetch then runs instead).
bool FastFetch(Simulator &sim, PriorityState &c, int *function, std::uint32_t *operand) {
    FastPathState &f = sim.coreState.fast;
    std::uint32_t iptr = c.I;
    if (!InWindow(f.code, iptr, 1)) {
        f.code = MakeWindow(sim, iptr);
        if (!InWindow(f.code, iptr, 1))
            return false;
    }
    const unsigned char *p = f.code.data + (iptr - f.code.base);
    const std::uint32_t left = f.code.size - (iptr - f.code.base);
    std::uint32_t value = 0;
    int prefixes = 0;
    for (std::uint32_t k = 0; k < left; ++k) {
        const unsigned byte = p[k];
        const int code = static_cast<int>(byte & 0xF0);
        value |= byte & 0x0F;
        if (code == kPfix) {
            value <<= 4;
            if (sim.ProcessorType == kC2 && ++prefixes > 31) {
                *function = kOpr;
                *operand = sim.UndefinedValue;
                c.I = iptr + k + 1;
                sim.CountInstruction();
                return true;
            }
        } else if (code == kNfix) {
            value = ~value << 4;
        } else {
            *function = code;
            *operand = value;
            c.I = iptr + k + 1;
            sim.CountInstruction();
            return true;
        }
    }
    return false;
}

bool HighMayPreemptLow(const State &s) {
    return s.priority == kLow && s.p[kHigh].Fptr != NotProcess && s.globalInterruptEnable == 1 &&
           (s.globalEnables & 1u);
}

} // namespace

bool FastRunAllowed(const Simulator &sim) {
    return !sim.coreState.fast.forceSlow && !sim.startedByDebugger && !sim.peripheralLibraryLoaded &&
           !sim.statisticsOn && !sim.profilingOn && sim.progressStep == 0 && sim.controller.ticks.empty() &&
           sim.controller.lowTicks.empty() && sim.ActiveCore.ExecuteInstruction == &ExecuteInstruction;
}

std::int64_t RunFast(Simulator &sim, int *pending) {
    State &s = sim.coreState.c2c4;
    FastPathState &f = sim.coreState.fast;
    *pending = kNothingPending;
    if (MemoryObserved(sim) || sim.traceLevel >= 6)
        return 0;
    f.direct = true;
    std::int64_t steps = 0;
    while (f.direct && sim.runState == kRunGo && !g_breakRequested) {
        PriorityState &c = s.cur();
        if ((c.status & 0x80000000u) && s.clockStep + 1 < 10 && !HighMayPreemptLow(s)) {
            ++s.clockStep; // the scheduling step would only have counted
        } else {
            // The specified scheduling step, in full; an idle step goes back to the run loop.
            if (sim.ActiveCore.ScheduleStep(sim, c.I)) {
                *pending = kBreakpointHit;
                break;
            }
            if (!(s.cur().status & 0x80000000u) || sim.runState != kRunGo || !f.direct) {
                *pending = kScheduled;
                break;
            }
        }
        PriorityState &now = s.cur();
        int function = 0;
        std::uint32_t operand = 0;
        if (!FastFetch(sim, now, &function, &operand))
            sim.FetchInstruction(&function, &operand);
        ExecuteInstruction(sim, function, operand);
        ++steps;
    }
    f.direct = false;
    return steps;
}

} // namespace c2c4

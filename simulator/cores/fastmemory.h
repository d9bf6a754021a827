// Program reads, writes and fetches of the C2/C4 core: straight from a backing store when the
// access lies wholly inside a direct window and nothing observes memory, otherwise through the
// memory model, which gives every report, warning and trace line.
#pragma once

#include "simulator/simulator.h"
#include "support/base/byteorder.h"

#include <limits>

namespace c2c4 {

// Whether anything that watches or accounts memory accesses is on. (A range bound to a library's
// memory function is never inside a window.)
inline bool MemoryObserved(const Simulator &sim) {
    return sim.coreState.fast.forceSlow || sim.traceLevel >= 2 || sim.statisticsOn || sim.emiCheck ||
           (sim.startedByDebugger && !sim.watches.empty());
}

// The steps before the instruction that a pending trace schedule pair names: a fast run ends there,
// so that the full path takes that step and the trace sees it.
inline std::int64_t StepsBeforeTrace(const Simulator &sim) {
    if (!sim.traceUsed || sim.traceNextCount == 0 || sim.traceNextCount < sim.instructionCount)
        return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(sim.traceNextCount - sim.instructionCount);
}

// Makes a window around the address (an empty one when the address has no directly usable store).
FastWindow MakeWindow(Simulator &sim, std::uint32_t address);

inline bool InWindow(const FastWindow &w, std::uint32_t address, std::uint32_t length) {
    return w.size >= length && address - w.base <= w.size - length;
}

// The window for an access of `length` bytes, or none.
inline const FastWindow *DataWindow(Simulator &sim, std::uint32_t address, std::uint32_t length) {
    FastPathState &f = sim.coreState.fast;
    if (f.generation != sim.segments.Generation()) {
        f.code = f.data = FastWindow{};
        f.generation = sim.segments.Generation();
    }
    if (InWindow(f.data, address, length))
        return &f.data;
    // Data next to the code (a program in RAM): the code window serves as the data window too, so
    // that the run loop's direct writes, which go through the data window, reach it.
    if (InWindow(f.code, address, length))
        f.data = f.code;
    else
        f.data = MakeWindow(sim, address);
    return InWindow(f.data, address, length) ? &f.data : nullptr;
}

// Whether a direct access may be tried: inside the inner run loop this is one flag.
inline bool DirectAccess(const Simulator &sim) { return sim.coreState.fast.direct || !MemoryObserved(sim); }

// Whether the cycle statistics are all that observes program accesses and fetches: an access may
// then go through the windows too, recorded for the statistics as the memory model records it.
inline bool OnlyStatisticsObserve(const Simulator &sim) {
    return sim.statisticsOn && !sim.coreState.fast.forceSlow && sim.traceLevel < 2 && !sim.emiCheck &&
           !(sim.startedByDebugger && !sim.watches.empty());
}

// After an instruction that the fast path ran through the full path's execution: the statistics'
// accounting that the run loop makes after every step, when they are on (an escape may just have
// switched them on). `start`: where the instruction began, `length` its bytes.
inline void AccountFullStep(Simulator &sim, int function, std::uint32_t length, std::uint32_t operand,
                            std::uint32_t start) {
    if (sim.statisticsOn) [[unlikely]]
        sim.stats.InstructionStatistics(sim, function, length, operand, start, sim.GetState(kTagIptr));
}

// The same for a step of a run loop that keeps neither the instruction's function nor its length
// (the statistics can only have been switched on by the step itself): they are decoded again from
// its code at the start iptr that its fetch set.
void AccountDecodedStep(Simulator &sim, std::uint32_t oldIptr);

// A word access where the statistics alone observe memory: through the windows, recorded for them
// as the memory model records it; otherwise through the memory model, and `modelled` is set.
inline std::uint32_t RecordedReadWord(Simulator &sim, std::uint32_t address, bool &modelled) {
    if (!(address & 3u))
        if (const FastWindow *w = DataWindow(sim, address, 4)) {
            sim.stats.RecordMemoryAccess(address, 4, kProgramRead);
            return GetU32LE(w->data + (address - w->base));
        }
    modelled = true;
    return sim.ReadWord(address);
}
inline void RecordedWriteWord(Simulator &sim, std::uint32_t address, std::uint32_t value, bool &modelled) {
    if (!(address & 3u)) {
        const FastWindow *w = DataWindow(sim, address, 4);
        if (w && w->writable) {
            sim.stats.RecordMemoryAccess(address, 4, kProgramWrite);
            PutU32LE(w->data + (address - w->base), value);
            sim.coreState.Written(address, 4);
            return;
        }
    }
    modelled = true;
    sim.WriteWord(address, value);
}

// The accesses below that are not direct: through the windows, recorded, where only the
// statistics observe memory, otherwise through the memory model. (Out of line, so that the
// direct accesses stay small where they are inlined.)
std::uint32_t ObservedReadWord(Simulator &sim, std::uint32_t address);
void ObservedWriteWord(Simulator &sim, std::uint32_t address, std::uint32_t value);

inline std::uint32_t ProgramReadWord(Simulator &sim, std::uint32_t address) {
    if (!(address & 3u) && DirectAccess(sim))
        if (const FastWindow *w = DataWindow(sim, address, 4))
            return GetU32LE(w->data + (address - w->base));
    return ObservedReadWord(sim, address);
}

inline void ProgramWriteWord(Simulator &sim, std::uint32_t address, std::uint32_t value) {
    if (!(address & 3u) && DirectAccess(sim)) {
        const FastWindow *w = DataWindow(sim, address, 4);
        if (w && w->writable) {
            PutU32LE(w->data + (address - w->base), value);
            sim.coreState.Written(address, 4);
            return;
        }
    }
    ObservedWriteWord(sim, address, value);
}

} // namespace c2c4

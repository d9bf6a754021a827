// Runs with cycle statistics on, where they alone observe the run (both cores): each instruction
// comes from a decoded block (or from the full fetch, which reads the code window), runs through
// the core's execution with its accesses through the windows, recorded for the statistics, and is
// accounted for as the run loop does after each step. The core's part (`Core`) says before each
// step whether its scheduling step would only count (and makes the clock ticks that it may make
// there itself), and gives the registers of the running process:
//   bool Quiet();  std::uint32_t &Iptr();  std::uint32_t Workspace();
//   void Started(std::uint32_t iptr);  void Execute(int function, std::uint32_t operand);
#pragma once

#include "simulator/cores/blockcache.h"
#include "simulator/cores/fastmemory.h"
#include "simulator/simulator.h"

namespace c2c4 {

// At most `limit` steps; returns the steps run.
template <class Core>
std::int64_t RunCounted(Simulator &sim, std::int64_t limit, BlockSet set, Core &core) {
    FastPathState &f = sim.coreState.fast;
    CycleStatistics &stats = sim.stats;
    if (f.generation != sim.segments.Generation()) {
        f.code = f.data = FastWindow{};
        f.generation = sim.segments.Generation();
    }
    f.blocks.UseMap(sim.segments.Generation());
    // The block whose steps run (from iptr `at`) and its next step.
    const DecodedBlock *block = nullptr;
    const DecodedStep *d = nullptr;
    std::uint32_t at = 0;
    std::int64_t steps = 0;
    while (steps < limit && f.direct && sim.runState == kRunGo && !g_breakRequested && core.Quiet()) {
        std::uint32_t &iptr = core.Iptr();
        const std::uint32_t start = iptr;
        sim.lastReportedWorkspace = core.Workspace();
        // The next step of the block, while it is the instruction at iptr and the block's code is
        // unchanged (a write into the code of a compared block starts a new epoch).
        if (!d || at + d->start != start || block->address != at || block->checked != f.blocks.Epoch()) {
            d = nullptr;
            if (start - f.code.base >= f.code.size)
                f.code = MakeWindow(sim, start);
            const std::uint32_t offset = start - f.code.base;
            if (offset < f.code.size && f.code.size - offset > DecodedBlock::kMaxBytes)
                if ((block = f.blocks.Find(start, f.code.data + offset, set))) {
                    d = block->steps.data();
                    at = start;
                }
        }
        int function;
        std::uint32_t operand, length;
        if (d && d < block->steps.data() + block->count) [[likely]] {
            function = HandlerFunction(d->alone);
            operand = d->operand;
            length = d->end - d->start;
            iptr = at + d->end;
            core.Started(start);
            sim.CountInstruction();
            ++d;
        } else {
            sim.FetchInstruction(&function, &operand);
            length = sim.lastFetchLength;
            d = nullptr;
        }
        core.Execute(function, operand);
        ++steps;
        if (sim.statisticsOn) [[likely]] // (an escape may have switched them off)
            stats.InstructionStatistics(sim, function, length, operand, start, core.Iptr());
    }
    return steps;
}

} // namespace c2c4

// Runs with cycle statistics on, where they alone observe the run (both cores): each instruction
// comes from a decoded block (or from the full fetch, which reads the code window), runs through
// the core's execution with its accesses through the windows, recorded for the statistics, and is
// accounted for as the run loop does after each step. The core's part (`Core`) says before each
// step whether its scheduling step would only count (and makes the clock ticks that it may make
// there itself), and gives the registers of the running process:
//   bool Quiet();  std::uint32_t &Iptr();  std::uint32_t Workspace();  std::uint32_t PrevA();
//   void Started(std::uint32_t iptr);  void Execute(int function, std::uint32_t operand);
// A core may run the plainest instructions itself (`Plain`: false, with nothing changed, for the
// others, which `Execute` runs); after such a step, unless an access of it went through the memory
// model (`modelled`, which the loop clears), only the cycle counters can need the scheduling step
// (`Ticks`):
//   bool Plain(int function, std::uint32_t operand);  bool modelled;  bool Ticks();
// The steps of a block that its plan for the accounting covers (CycleStatistics::PlanOf) may run in a
// loop of the core's own, from step `i`, at most `n`, with the state put back after them; it may go
// on in the blocks that follow (`block`, `plan` and `i` then say where it ended):
//   PlannedRun RunPlanned(const DecodedBlock *&block, const BlockPlan *&plan, int &i, std::int64_t n,
//                         BlockSet set);
#pragma once

#include "simulator/cores/blockcache.h"
#include "simulator/cores/fastmemory.h"
#include "simulator/simulator.h"
#include "simulator/statstep.h"

namespace c2c4 {

// How a run of a block's planned steps ended: the steps it ran and accounted for, whether it
// ended before a step that it does not run itself (`blocked`: the run loop runs that one), and
// whether its last step left the block it ended in (its last step, or a conditional jump).
struct PlannedRun {
    std::int64_t accounted = 0;
    bool blocked = false, left = false;
};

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
    // The look-ahead decoder's few kept instructions are dropped (it decodes again what it needs):
    // while it keeps none, the run's stores need not look through them.
    sim.coreState.decoder.Clear();
    std::int64_t steps = 0;
    // The facts of the step just run, for the accounting.
    StepFacts facts;
    // The step before ran as a plain step of the core: nothing the scheduling step looks at but the
    // counters can have changed, nor whether the run is counted. (The run state is looked at after
    // every step: the accounting may stop a debugger's run, on a memory range that it lacks.)
    bool plain = false;
    const auto goOn = [&] {
        return steps < limit && !g_breakRequested && sim.runState == kRunGo &&
               (plain ? core.Ticks() : f.counted && core.Quiet());
    };
    // (Each step is preceded by exactly one look at whether the run goes on: it ticks the clocks.)
    for (bool go = goOn(); go;) {
        const std::uint32_t iptr = core.Iptr();
        sim.lastReportedWorkspace = core.Workspace();
        // The block at iptr, whose steps run one after the other while each leaves iptr at the next
        // and the block's code is unchanged (a write into the code of a compared block starts a
        // new epoch).
        const DecodedBlock *block = nullptr;
        if (iptr - f.code.base >= f.code.size)
            f.code = MakeWindow(sim, iptr);
        const std::uint32_t offset = iptr - f.code.base;
        if (offset < f.code.size && f.code.size - offset > DecodedBlock::kMaxBytes)
            block = f.blocks.Find(iptr, f.code.data + offset, set);
        if (!block) {
            // One step from the full fetch.
            int function = 0;
            std::uint32_t operand = 0;
            sim.FetchInstruction(&function, &operand);
            const std::uint32_t length = sim.lastFetchLength;
            plain = core.Plain(function, operand);
            if (!plain)
                core.Execute(function, operand);
            if (core.modelled) [[unlikely]] {
                plain = false;
                core.modelled = false;
            }
            ++steps;
            if (sim.statisticsOn) [[likely]] { // (an escape may have switched them off)
                facts.prevA = core.PrevA();
                facts.workspace = core.Workspace();
                facts.nextKnown = false;
                stats.Account(sim, function, length, operand, iptr, core.Iptr(), &facts);
            }
            go = goOn();
            continue;
        }
        // The records of the block's steps for the accounting (null: it looks them up itself), and
        // the building of the records they name.
        const StepRecords *records = stats.StepRecordsOf(sim, *block, f.blocks.PlaceOf(*block));
        std::uint64_t recordsBuilt = stats.RecordsBuilt();
        // The plan of the block's leading steps for the state the accounting enters it with: a step
        // that it covers and that the block's next step follows is accounted for from it.
        // (None on the C1 core: its workspace cycle depends on the workspace pointer.)
        const BlockPlan *plan = sim.statisticsOn && set != BlockSet::kC1
                                    ? stats.PlanOf(sim, *block, f.blocks.PlaceOf(*block), records)
                                    : nullptr;
        const DecodedStep *first = block->steps.data();
        int planned = plan ? plan->planned : 0;
        const DecodedStep *d = first, *end = d + block->count;
        std::uint32_t start = block->address;
        // (The block was compared in this epoch: it stays so while the epoch lasts.)
        const std::uint64_t epoch = f.blocks.Epoch();
        for (std::uint32_t from = start;;) {
            // The steps that the plan covers run in the core's loop; the step it ends before goes on
            // below.
            if (d - first < planned && sim.statisticsOn) {
                const DecodedBlock *ran = block;
                int at = static_cast<int>(d - first);
                const PlannedRun run = core.RunPlanned(ran, plan, at, limit - steps, set);
                if (run.accounted > 0) {
                    steps += run.accounted;
                    if (ran != block) {
                        // (It went on in the blocks that follow, and ended in this one.)
                        block = ran;
                        first = block->steps.data();
                        end = first + block->count;
                        start = block->address;
                        planned = plan->planned;
                        records = stats.StepRecordsOf(sim, *block, f.blocks.PlaceOf(*block));
                        recordsBuilt = stats.RecordsBuilt();
                        if (records)
                            records += at;
                    } else if (records) {
                        records += at - (d - first);
                    }
                    d = first + at;
                    plain = true;
                    from = at > 0 ? start + d[-1].end : start;
                    go = goOn();
                    if (!go || run.left)
                        break;
                    sim.lastReportedWorkspace = core.Workspace();
                    if (!run.blocked)
                        continue;
                }
            }
            const int function = HandlerFunction(d->alone);
            const std::uint32_t operand = d->operand, length = d->end - d->start;
            // Where the next step of the block starts (iptr after the step, unless it jumps).
            const std::uint32_t next = start + d->end;
            core.Iptr() = next;
            core.Started(from);
            sim.CountInstruction();
            plain = core.Plain(function, operand);
            if (!plain)
                core.Execute(function, operand);
            if (core.modelled) [[unlikely]] {
                plain = false;
                core.modelled = false;
            }
            // (A step of the full execution, or an access through the memory model, may have changed
            // what the plan was made for.)
            if (!plain)
                planned = 0;
            // (Steps that the plan covers that the core's loop did not run are accounted for below.)
            ++steps;
            ++d;
            // (The block's steps follow one another: the next one starts where this one ended.)
            const bool onBlock = d < end && next == core.Iptr() && f.blocks.Epoch() == epoch;
            if (sim.statisticsOn) [[likely]] { // (an escape may have switched them off)
                facts.prevA = core.PrevA();
                facts.workspace = core.Workspace();
                if (records && recordsBuilt == stats.RecordsBuilt()) [[likely]] {
                    // (A step run by the full execution may have made the records anew.)
                    stats.AccountStep(sim, *records, onBlock, length, operand, from, core.Iptr(), facts);
                } else {
                    // The instruction at the new iptr, when the block holds it.
                    facts.nextKnown = onBlock;
                    if (onBlock) {
                        facts.nextFunction = HandlerFunction(d->alone);
                        facts.nextOperand = d->operand;
                    }
                    stats.Account(sim, function, length, operand, from, core.Iptr(), &facts);
                }
            }
            if (records)
                ++records;
            go = goOn();
            if (!go || !onBlock)
                break;
            from = next;
            sim.lastReportedWorkspace = core.Workspace();
        }
    }
    return steps;
}

} // namespace c2c4

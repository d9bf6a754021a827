// What the simulator targets share: a code image run from on-chip memory, once with the fast path
// and once with it forced off; both runs must end in the same state (registers, instruction count,
// memory, messages and exit status), else the target aborts with what differs.
// With `statistics`, both runs count cycles (the statistics on, without the report), which must
// agree too. The runs are bounded by the event queue: interrupt events at a fixed count whose handler addresses
// no handler word holds end both runs with a fatal error at exactly that count. Nothing is loaded
// from files and no trap handler is installed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "simulator/simulator.h"

namespace fuzzsim {

inline constexpr std::uint32_t kCode = 0x80001000u;
inline constexpr std::uint32_t kWorkspace = 0x80010000u;
inline constexpr std::size_t kMaxCode = 4096;
inline constexpr double kFenceCount = 5000;

struct Outcome {
    int status = -1;
    double instructions = 0;
    std::vector<double> cycles; // total, memory and fetch cycles, instructions counted
    std::vector<std::uint32_t> registers;
    std::vector<unsigned char> ram;
    std::string messages;
};

// What one core's target sets up before the run and reads after it, beside the state tags.
struct CoreRun {
    int processorType = 0;
    std::vector<int> stateTags;
    std::function<void(Simulator &)> prepare;         // after the memory map, before the code is written
    std::function<void(Simulator &, Outcome &)> read; // state the tags do not show
    bool statistics = false;
};

inline Outcome Run(const CoreRun &core, const std::uint8_t *code, std::size_t size, bool forceSlow) {
    char *text = nullptr;
    std::size_t length = 0;
    std::FILE *messages = open_memstream(&text, &length);
    Outcome o;
    {
        Simulator sim;
        sim.errorStream = messages;
        sim.traceStream = messages;
        sim.exitFunction = [](int status) { throw SimulatorExit{status}; };
        sim.coreState.fast.forceSlow = forceSlow;
        decltype(sim.ActiveCore.GetState) coreState = nullptr; // the core the run starts with
        try {
            sim.ReadSettings();
            sim.quiet = true;
            sim.SetProcessorType(core.processorType);
            coreState = sim.ActiveCore.GetState;
            sim.memoryConfig.bootFileGiven = true; // no ROM: the code runs from on-chip memory
            sim.BuildDefaultMemoryMap();
            sim.ClearControllerRegisters();
            if (core.prepare)
                core.prepare(sim);
            for (std::size_t i = 0; i < size; ++i)
                sim.PokeByte(kCode + static_cast<std::uint32_t>(i), code[i]);
            for (std::int32_t target : {0x7FFF0001, 0x7FFF0003, 0x7FFF0005, 0x7FFF0007})
                sim.controller.events.push_back({target, 0, kFenceCount, 0});
            sim.startIptr = kCode;
            sim.startWptr = kWorkspace;
            sim.SetStartState();
            sim.ActiveCore.ResetCore(sim);
            if (core.statistics)
                sim.stats.StatsOn(sim, false);
            sim.instructionCount = 1.0;
            sim.cleanupEntered = true; // keep the memory for the comparison
            sim.RunLoop();
        } catch (const SimulatorExit &e) {
            o.status = e.status;
        }
        o.instructions = sim.instructionCount;
        o.cycles = {sim.stats.TotalCycles(), sim.stats.memoryCycles, sim.stats.fetchCycles, sim.stats.counted};
        // (A program may have switched to the other core by an escape, which has other tags.)
        if (sim.ActiveCore.GetState == coreState)
            for (int tag : core.stateTags)
                o.registers.push_back(sim.GetState(tag));
        if (core.read)
            core.read(sim, o);
        if (SimSegment *ram = sim.segments.FindSegment(0x80000000u); ram && ram->backing)
            o.ram.assign(ram->backing, ram->backing + ram->size);
    }
    std::fclose(messages);
    o.messages.assign(text, length);
    std::free(text);
    return o;
}

// A small memory keeps each run cheap; no setting of the caller's environment counts.
inline void Settle() {
    static const bool ready = [] {
        setenv("RSIM_MEMSIZE", "#20000", 1);
        setenv("RSIM_QUIET", "1", 1);
        return true;
    }();
    (void)ready;
}

// Runs the code both ways and aborts with what differs.
inline void RequireSameOutcome(const CoreRun &core, const std::uint8_t *code, std::size_t size) {
    Outcome fast = Run(core, code, size, false);
    Outcome slow = Run(core, code, size, true);
    if (fast.status == slow.status && fast.instructions == slow.instructions && fast.cycles == slow.cycles &&
        fast.registers == slow.registers && fast.ram == slow.ram && fast.messages == slow.messages)
        return;
    std::fprintf(stderr, "fast and slow paths differ: status %d/%d, instructions %.0f/%.0f, cycles %.0f/%.0f\n",
                 fast.status, slow.status, fast.instructions, slow.instructions, fast.cycles[0], slow.cycles[0]);
    for (std::size_t i = 0; i < fast.registers.size() && i < slow.registers.size(); ++i)
        if (fast.registers[i] != slow.registers[i])
            std::fprintf(stderr, "  state #%zu: %08x/%08x\n", i, static_cast<unsigned>(fast.registers[i]),
                         static_cast<unsigned>(slow.registers[i]));
    if (fast.messages != slow.messages)
        std::fprintf(stderr, "  messages:\n%s\n---\n%s\n", fast.messages.c_str(), slow.messages.c_str());
    std::abort();
}

} // namespace fuzzsim

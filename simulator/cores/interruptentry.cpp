// Interrupt entry and return of the C2/C4 core. A level's vector entry in the interrupt
// controller's window is a handler descriptor H (workspace with the priority in bits 0-1): the
// handler's iptr and status are the words at H-4 and H-8, its workspace is H-32, and the
// interrupted registers are saved in H-32 .. H-12.
#include "simulator/cores/operations.h"

#include "isa/processor.h"

namespace c2c4 {
namespace {

const int kC4A = isa::SimulatorProcessorType(isa::CoreModel::C4A);

// The vector entry of a level, read in 32-bit target arithmetic (level -1 included).
std::uint32_t VectorEntry(Simulator &sim, int level) {
    return sim.ReadDeviceWord(sim.memoryConfig.controllerBase + 4 * static_cast<std::uint32_t>(level));
}

void SaveInterruptedState(Simulator &sim, std::uint32_t h, int q) {
    State &s = sim.coreState.c2c4;
    const int saved = sim.ProcessorType == kC4A ? s.priority : q;
    const PriorityState &p = s.p[saved & 1];
    ProgramWriteWord(sim, h - 32, p.status);
    if (p.status & 0x80000000u) { // the saved priority runs a process
        ProgramWriteWord(sim, h - 28, p.W & ~3u);
        ProgramWriteWord(sim, h - 24, p.I);
        ProgramWriteWord(sim, h - 20, p.A);
        ProgramWriteWord(sim, h - 16, p.B);
        ProgramWriteWord(sim, h - 12, p.C);
    }
}

} // namespace

void TakeInterrupt(Simulator &sim, std::uint32_t h) {
    State &s = sim.coreState.c2c4;
    InterruptController &ic = sim.GetInterruptController();
    const bool isC4A = sim.ProcessorType == kC4A;
    const std::uint32_t w = h & ~3u;
    const int q = static_cast<int>(h & 3u);
    if (!isC4A && q > s.priority)
        return;
    if (s.priority == kLow) {
        ic.interruptedLow = true;
        if (isC4A)
            ProgramWriteWord(sim, w - 32, 0x00100000u);
        else
            SaveInterruptedState(sim, w, q);
    } else {
        SaveInterruptedState(sim, w, q);
    }
    s.priority = isC4A ? kHigh : q & 1;
    ++ic.nesting;
    PriorityState &c = s.cur();
    c.I = ProgramReadWord(sim, w - 4);
    c.W = w - 32;
    c.status = ProgramReadWord(sim, w - 8);
    Undefine(sim, c);
}

bool InterruptEntry(Simulator &sim) {
    State &s = sim.coreState.c2c4;
    InterruptController &ic = sim.GetInterruptController();
    const int level = sim.NextInterruptLevel();
    if (level < 0) {
        // Nothing can be taken until a register write or a raised level sets the flag again.
        ic.levelCheck = false;
        return false;
    }
    const std::uint32_t h = VectorEntry(sim, level);
    if (h == 0) {
        if (sim.traceLevel == 8)
            std::fprintf(sim.traceStream, "no interrupt handler for level %d\n", level);
        sim.RunInterruptLevel(level);
        sim.ReturnFromInterruptLevel(3);
        return false;
    }
    const int q = static_cast<int>(h & 3u);
    const std::uint32_t enables = s.globalEnables;
    const bool priorityAllows = q <= s.priority || sim.ProcessorType == kC4A;
    const bool enabled =
        (enables & 0x44u) == 0x44u || (q == 0 && (enables & 0x4u)) || (q == 1 && (enables & 0x40u));
    if (!priorityAllows || !enabled)
        return false;
    if (sim.traceLevel == 8)
        std::fprintf(sim.traceStream, "run interrupt desc %08x\n", static_cast<unsigned>(h));
    sim.RunInterruptLevel(level);
    TakeInterrupt(sim, h);
    return true;
}

void ReturnFromInterrupt(Simulator &sim) {
    State &s = sim.coreState.c2c4;
    InterruptController &ic = sim.GetInterruptController();
    const std::uint32_t h = VectorEntry(sim, sim.CurrentInterruptLevel()) & ~3u;
    --ic.nesting;
    if (sim.ProcessorType == kC4A && ic.nesting == 0 && ic.interruptedLow) {
        s.priority = kLow;
        ic.interruptedLow = false;
        sim.ReturnFromInterruptLevel(0);
        return;
    }
    const std::uint32_t savedW = ProgramReadWord(sim, h - 28) & ~3u;
    PriorityState &c = s.cur();
    if (savedW != sim.UndefinedValue) {
        c.status = ProgramReadWord(sim, h - 32);
        if (c.status & 0x80000000u) {
            c.W = savedW;
            c.I = ProgramReadWord(sim, h - 24);
            c.A = ProgramReadWord(sim, h - 20);
            c.B = ProgramReadWord(sim, h - 16);
            c.C = ProgramReadWord(sim, h - 12);
        }
    } else {
        s.priority = kHigh;
        s.cur().status &= ~0x80000000u;
    }
    sim.ReturnFromInterruptLevel(0);
}

} // namespace c2c4

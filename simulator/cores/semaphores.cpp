// Semaphores of the C2/C4 core: A addresses {count, front, back}; waiting processes are chained
// through their link slots.
#include "simulator/cores/operations.h"

namespace c2c4 {

void Wait(Simulator &sim, State &s, PriorityState &c) {
    const std::uint32_t semaphore = c.A;
    Undefine(sim, c);
    const std::uint32_t count = ProgramReadWord(sim, semaphore);
    if (count != 0) {
        ProgramWriteWord(sim, semaphore, count - 1);
        return;
    }
    const std::uint32_t descriptor = Descriptor(s);
    const std::uint32_t front = ProgramReadWord(sim, semaphore + 4);
    if (front == NotProcess)
        ProgramWriteWord(sim, semaphore + 4, descriptor);
    else
        ProgramWriteWord(sim, (ProgramReadWord(sim, semaphore + 8) & ~3u) - kLinkSlot, descriptor);
    ProgramWriteWord(sim, semaphore + 8, descriptor);
    SaveIptr(sim);
    StopProcess(sim, s.priority);
}

void Signal(Simulator &sim, State &, PriorityState &c) {
    const std::uint32_t semaphore = c.A;
    Undefine(sim, c); // the registers of the priority current at the start
    const std::uint32_t front = ProgramReadWord(sim, semaphore + 4);
    if (front == NotProcess) {
        ProgramWriteWord(sim, semaphore, ProgramReadWord(sim, semaphore) + 1);
        return;
    }
    const std::uint32_t w = front & ~3u;
    const std::uint32_t back = ProgramReadWord(sim, semaphore + 8);
    ProgramWriteWord(sim, semaphore + 4, w == (back & ~3u) ? NotProcess : ProgramReadWord(sim, w - kLinkSlot));
    const int q = static_cast<int>(front & 1u);
    if (SchedulerTrap(sim, w, q, kTrapSignal))
        ScheduleProcess(sim, w, q);
}

} // namespace c2c4

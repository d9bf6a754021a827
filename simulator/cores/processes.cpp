// Process instructions of the C2/C4 core: starting, ending, running and stopping processes.
#include "simulator/cores/operations.h"

namespace c2c4 {

void SaveIptr(Simulator &sim) {
    PriorityState &c = sim.coreState.c2c4.cur();
    ProgramWriteWord(sim, c.W - kIptrSlot, c.I);
}

void Startp(Simulator &sim, State &s, PriorityState &c) {
    const std::uint32_t w = c.A;
    ProgramWriteWord(sim, w - kIptrSlot, c.I + c.B);
    if (SchedulerTrap(sim, w, s.priority, kTrapRun))
        EnqueueProcess(sim, w, s.priority);
}

void Endp(Simulator &sim, State &s, PriorityState &c) {
    const std::uint32_t block = c.A;
    const std::uint32_t count = ProgramReadWord(sim, block + 4);
    if (count == 1) {
        c.I = ProgramReadWord(sim, block);
        c.W = block & ~3u;
        Undefine(sim, c);
        return;
    }
    ProgramWriteWord(sim, block + 4, count - 1);
    StopProcess(sim, s.priority);
}

void Runp(Simulator &sim, State &, PriorityState &c) {
    const std::uint32_t descriptor = c.A;
    const std::uint32_t w = descriptor & ~3u;
    const int q = static_cast<int>(descriptor & 3u);
    if (SchedulerTrap(sim, w, q, kTrapRun))
        ScheduleProcess(sim, w, q & 1);
}

void Stopp(Simulator &sim, State &s, PriorityState &) {
    SaveIptr(sim);
    StopProcess(sim, s.priority);
}

} // namespace c2c4

// Process instructions of the C2/C4 core: starting, ending, running and stopping processes,
// timeslicing, the interrupt enables of low priority, restart and reboot.
#include "simulator/cores/operations.h"

#include "isa/processor.h"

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

// The block holds a continuation address, then the count of processes still to end. From a count
// of 3, two calls leave 2 and 1 and stop; the third finds 1 and continues at that address with the
// block as its workspace.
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

// Bit 0 of the descriptor is the priority. The iptr slot is not written here, so it must already
// hold the resume address.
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

namespace c2c4 {
namespace {
const int kC4AType = isa::SimulatorProcessorType(isa::CoreModel::C4A);
} // namespace

void TimesliceInstruction(Simulator &sim, State &, PriorityState &) { Timeslice(sim); }

void Settimeslice(Simulator &, State &, PriorityState &c) {
    const std::uint32_t old = c.status >> 20 & 1u;
    c.status = c.A != 0 ? c.status | 0x100000u : c.status & ~0x100000u;
    c.A = old;
}

void Intdis(Simulator &sim, State &s, PriorityState &) {
    if (s.priority != kLow)
        return;
    s.globalInterruptEnable = 0;
    s.interruptsDisabled = 1;
    // The C4A also clears status bits 0 to 20, including the timeslice bit 20; Intenb sets only
    // bit 20 again.
    if (sim.ProcessorType == kC4AType)
        s.p[kLow].status &= ~0x1FFFFFu;
}

void Intenb(Simulator &sim, State &s, PriorityState &) {
    if (s.priority != kLow)
        return;
    s.globalInterruptEnable = 1;
    s.interruptsDisabled = 0;
    if (sim.ProcessorType == kC4AType)
        s.p[kLow].status |= 0x100000u;
}

void Restart(Simulator &sim, State &s, PriorityState &c) {
    const std::uint32_t block = c.A;
    std::uint32_t words[7];
    for (std::uint32_t i = 0; i < 7; ++i)
        words[i] = ProgramReadWord(sim, block + 4 * i);
    // One word carries both enables: 0x00110003 gives trap enables 3 and global enables 0x11.
    c.trapEnables = static_cast<std::uint16_t>(words[0]);
    s.globalEnables = static_cast<std::uint16_t>(words[0] >> 16);
    c.status = words[1];
    c.W = words[2];
    c.I = words[3];
    c.A = words[4];
    c.B = words[5];
    c.C = words[6];
}

void Reboot(Simulator &sim, State &, PriorityState &) { RebootCore(sim); }

} // namespace c2c4

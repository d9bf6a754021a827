// Alternatives of the C2/C4 core. An alternative enables its guards (its state slot becomes
// `Ready` when one is ready, or the process registers on channels and in its timer slots), waits
// when none is ready, then disables the guards in order; the first ready guard writes its branch
// offset into workspace word 0, and `altend` jumps there.
#include "simulator/cores/operations.h"

namespace c2c4 {
namespace {

constexpr std::uint32_t NoneSelected = 0xFFFFFFFFu;

std::uint32_t Slot(const PriorityState &c, std::uint32_t slot) { return c.W - slot; }

bool IsExternal(const Simulator &sim, std::uint32_t channel) {
    return Signed(channel) < Signed(sim.memoryConfig.lowestSoftChannel);
}

// The guard with branch offset `offset` is selected when none was before: 1, else 0.
std::uint32_t Select(Simulator &sim, PriorityState &c, std::uint32_t offset) {
    if (ProgramReadWord(sim, c.W) != NoneSelected)
        return 0;
    ProgramWriteWord(sim, c.W, offset);
    return 1;
}

// The process waits for a guard to become ready.
void WaitForGuard(Simulator &sim, State &s, PriorityState &c) {
    ProgramWriteWord(sim, Slot(c, kStateSlot), Waiting);
    SaveIptr(sim);
    StopProcess(sim, s.priority);
}

} // namespace

void Alt(Simulator &sim, State &, PriorityState &c) { ProgramWriteWord(sim, Slot(c, kStateSlot), Enabling); }

void Talt(Simulator &sim, State &, PriorityState &c) {
    ProgramWriteWord(sim, Slot(c, kStateSlot), Enabling);
    ProgramWriteWord(sim, Slot(c, kTimerLinkSlot), TimeNotSet);
}

void Enbs(Simulator &sim, State &, PriorityState &c) {
    if (c.A != 0)
        ProgramWriteWord(sim, Slot(c, kStateSlot), Ready);
}

void Enbc(Simulator &sim, State &s, PriorityState &c) {
    if (c.A != 0) {
        const std::uint32_t channel = c.B;
        const std::uint32_t descriptor = Descriptor(s);
        if (IsExternal(sim, channel)) {
            ProgramWriteWord(sim, channel, Enabling);
            ProgramWriteWord(sim, channel, descriptor);
        } else {
            const std::uint32_t word = ProgramReadWord(sim, channel);
            if (word == NotProcess)
                ProgramWriteWord(sim, channel, descriptor);
            else if (word != descriptor)
                ProgramWriteWord(sim, Slot(c, kStateSlot), Ready); // a process waits to output
        }
    }
    c.B = c.C;
    c.C = sim.UndefinedValue;
}

void Enbt(Simulator &sim, State &, PriorityState &c) {
    if (c.A != 0) {
        const std::uint32_t time = c.B;
        if (ProgramReadWord(sim, Slot(c, kTimerLinkSlot)) == TimeNotSet) {
            ProgramWriteWord(sim, Slot(c, kTimerLinkSlot), TimeSet);
            ProgramWriteWord(sim, Slot(c, kTimeSlot), time);
        } else if (After(ProgramReadWord(sim, Slot(c, kTimeSlot)), time)) {
            ProgramWriteWord(sim, Slot(c, kTimeSlot), time); // the earliest time is kept
        }
    }
    c.B = c.C;
    c.C = sim.UndefinedValue;
}

void Altwt(Simulator &sim, State &s, PriorityState &c) {
    // "StatusReady" events of the previous instruction count make the alternative ready.
    const double previous = sim.instructionCount - 1;
    for (DeviceEvent &e : sim.GetInterruptController().deviceEvents) {
        if (e.event == kStatusReady && e.count == previous) {
            ProgramWriteWord(sim, Slot(c, kStateSlot), Ready);
            e.count = 0;
        }
    }
    ProgramWriteWord(sim, c.W, NoneSelected);
    const bool ready = ProgramReadWord(sim, Slot(c, kStateSlot)) == Ready;
    Undefine(sim, c);
    if (!ready)
        WaitForGuard(sim, s, c);
}

void Taltwt(Simulator &sim, State &s, PriorityState &c) {
    ProgramWriteWord(sim, c.W, NoneSelected);
    Undefine(sim, c);
    if (ProgramReadWord(sim, Slot(c, kStateSlot)) == Ready) {
        ProgramWriteWord(sim, Slot(c, kTimeSlot), c.Clock);
        return;
    }
    if (ProgramReadWord(sim, Slot(c, kTimerLinkSlot)) == TimeNotSet) {
        WaitForGuard(sim, s, c);
        return;
    }
    const std::uint32_t time = ProgramReadWord(sim, Slot(c, kTimeSlot));
    if (After(c.Clock, time)) {
        ProgramWriteWord(sim, Slot(c, kStateSlot), Ready);
        ProgramWriteWord(sim, Slot(c, kTimeSlot), c.Clock);
        return;
    }
    c.A = time;
    TimerQueueInsert(sim, time + 1);
}

void Diss(Simulator &sim, State &, PriorityState &c) {
    c.A = c.B == 0 ? 0 : Select(sim, c, c.A);
    c.B = c.C;
    c.C = sim.UndefinedValue;
}

void Disc(Simulator &sim, State &s, PriorityState &c) {
    const std::uint32_t offset = c.A, guard = c.B, channel = c.C;
    std::uint32_t selected = 0;
    if (guard != 0) {
        if (IsExternal(sim, channel)) {
            ProgramWriteWord(sim, channel, Enabling);
        } else {
            const std::uint32_t word = ProgramReadWord(sim, channel);
            if (word == Descriptor(s))
                ProgramWriteWord(sim, channel, NotProcess);
            else if (word != NotProcess)
                selected = Select(sim, c, offset);
        }
    }
    c.A = selected;
    c.B = c.C = sim.UndefinedValue;
}

void Dist(Simulator &sim, State &, PriorityState &c) {
    const std::uint32_t offset = c.A, guard = c.B, time = c.C;
    std::uint32_t selected = 0;
    if (guard != 0) {
        const std::uint32_t link = ProgramReadWord(sim, Slot(c, kTimerLinkSlot));
        if (link == TimeSet) {
            if (After(ProgramReadWord(sim, Slot(c, kTimeSlot)), time))
                selected = Select(sim, c, offset);
        } else if (link != TimeNotSet) {
            TimerQueueDelete(sim); // still on the timer queue
        }
    }
    c.A = selected;
    c.B = c.C = sim.UndefinedValue;
}

void Altend(Simulator &sim, State &, PriorityState &c) { c.I += ProgramReadWord(sim, c.W); }

} // namespace c2c4

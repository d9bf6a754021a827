// Queue instructions of the C2/C4 core: the scheduling and timer queues of either priority read,
// replaced and extended by the program. A queue number is A itself: only 0 and 1 are valid, any
// other value only sets the error flag.
#include "simulator/cores/operations.h"

#include "isa/processor.h"

namespace c2c4 {
namespace {

const int kC4AType = isa::SimulatorProcessorType(isa::CoreModel::C4A);

// The queue named by A, or none (the error flag is then set).
PriorityState *NamedQueue(Simulator &sim, State &s, std::uint32_t a) {
    if (a > 1) {
        SetErrorFlag(sim);
        return nullptr;
    }
    return &s.p[a];
}

void Pop(Simulator &sim, PriorityState &c) {
    c.A = c.B;
    c.B = c.C;
    c.C = sim.UndefinedValue;
}

// savel and saveh: the queue's front and back into the two words at A.
void SaveQueue(Simulator &sim, PriorityState &c, const PriorityState &q) {
    const std::uint32_t mask = sim.ProcessorType == kC4AType ? ~3u : ~0u;
    ProgramWriteWord(sim, c.A, q.Fptr & mask);
    ProgramWriteWord(sim, c.A + 4, q.Bptr & mask);
    Pop(sim, c);
}

} // namespace

void Insertqueue(Simulator &sim, State &s, PriorityState &c) {
    const std::uint32_t front = c.B, back = c.C;
    PriorityState *q = NamedQueue(sim, s, c.A);
    if (!q)
        return;
    Undefine(sim, c);
    if (front == NotProcess)
        return;
    if (q->Fptr == NotProcess)
        q->Bptr = back;
    else
        ProgramWriteWord(sim, (back & ~3u) - kLinkSlot, q->Fptr);
    q->Fptr = front;
}

void Swapqueue(Simulator &sim, State &s, PriorityState &c) {
    PriorityState *q = NamedQueue(sim, s, c.A);
    if (!q)
        return;
    const std::uint32_t oldFront = q->Fptr & ~3u, oldBack = q->Bptr & ~3u;
    q->Fptr = c.B & ~3u;
    q->Bptr = c.C & ~3u;
    c.A = oldFront;
    c.B = oldFront == NotProcess ? sim.UndefinedValue : oldBack;
    c.C = sim.UndefinedValue;
}

void Swaptimer(Simulator &sim, State &s, PriorityState &c) {
    const std::uint32_t a = c.A;
    PriorityState *q = NamedQueue(sim, s, a);
    if (!q)
        return;
    const int priority = static_cast<int>(a);
    c.A = q->Tptr;
    q->Tptr = c.B;
    c.B = c.C = sim.UndefinedValue;
    // Every pass either ends the check or takes the front process off the queue and makes it
    // ready, so a list that loops back ends at a process already made ready.
    q->TimerArmed = 0;
    while (q->Tptr != NotProcess) {
        const std::uint32_t front = q->Tptr & ~3u;
        const std::uint32_t alarm = ProgramReadWord(sim, front - kTimeSlot);
        if (After(alarm, q->Clock) || ProgramReadWord(sim, front - kStateSlot) != Waiting) {
            q->TNext = alarm;
            q->TimerArmed = 1;
            break;
        }
        ProgramWriteWord(sim, front - kStateSlot, Ready);
        EnqueueProcess(sim, front, priority);
        q->Tptr = ProgramReadWord(sim, front - kTimerLinkSlot) & ~3u;
        ProgramWriteWord(sim, front - kTimerLinkSlot, TimeSet);
    }
    if (sim.traceLevel >= 6)
        std::fprintf(sim.traceStream, "tmrs %08x %08x\n", static_cast<unsigned>(s.p[kHigh].TNext),
                     static_cast<unsigned>(s.p[kLow].TNext));
}

void Sthf(Simulator &sim, State &s, PriorityState &c) {
    s.p[kHigh].Fptr = c.A & ~3u;
    Pop(sim, c);
}
void Sthb(Simulator &sim, State &s, PriorityState &c) {
    s.p[kHigh].Bptr = c.A & ~3u;
    Pop(sim, c);
}
void Stlf(Simulator &sim, State &s, PriorityState &c) {
    if (s.priority == kLow)
        s.p[kLow].Fptr = c.A & ~3u;
    Pop(sim, c);
}
void Stlb(Simulator &sim, State &s, PriorityState &c) {
    s.p[kLow].Bptr = c.A & ~3u;
    Pop(sim, c);
}
void Savel(Simulator &sim, State &s, PriorityState &c) { SaveQueue(sim, c, s.p[kLow]); }
void Saveh(Simulator &sim, State &s, PriorityState &c) { SaveQueue(sim, c, s.p[kHigh]); }

} // namespace c2c4

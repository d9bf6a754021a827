// Clock and timer instructions of the C2/C4 core. A priority named by A is A bit 0; times compare
// cyclically (`After`), so the clocks wrap modulo 2^32.
#include "simulator/cores/operations.h"

namespace c2c4 {
namespace {

// One timeslice period when the low clock's bit 3 turns on between the old and the new value.
void TimesliceTick(State &s, std::uint32_t from, std::uint32_t to) {
    if (!(from & 8u) && (to & 8u))
        ++s.TimesliceCount;
}

std::uint32_t ClockFlags(const State &s) { return s.p[kLow].ClockEnabled * 2 + s.p[kHigh].ClockEnabled; }

} // namespace

void Ldtimer(Simulator &, State &, PriorityState &c) { Push(c, c.Clock); }

void Tin(Simulator &sim, State &, PriorityState &c) {
    const std::uint32_t time = c.A;
    Undefine(sim, c);
    if (!After(c.Clock, time))
        TimerQueueInsert(sim, time + 1);
}

void Sttimer(Simulator &sim, State &s, PriorityState &c) {
    const std::uint32_t time = c.A;
    TimesliceTick(s, s.p[kLow].Clock, time);
    for (PriorityState &p : s.p) {
        p.Clock = time;
        p.ClockEnabled = 1;
    }
    s.LowTickCountdown = 64;
    c.A = c.B;
    c.B = c.C;
    c.C = sim.UndefinedValue;
    sim.TraceClocks();
}

void Ldclock(Simulator &, State &s, PriorityState &c) { c.A = s.p[c.A & 1u].Clock; }

void Stclock(Simulator &sim, State &s, PriorityState &c) {
    const int q = static_cast<int>(c.A & 1u);
    if (q == kLow)
        TimesliceTick(s, s.p[kLow].Clock, c.B);
    s.p[q].Clock = c.B;
    s.LowTickCountdown = 64;
    PopTwo(sim, c);
    sim.TraceClocks();
}

void Clockenb(Simulator &sim, State &, PriorityState &) {
    ClockEnable(sim);
    sim.TraceClocks();
}

void Clockdis(Simulator &sim, State &s, PriorityState &c) {
    const std::uint32_t old = ClockFlags(s);
    if (c.A & 1u)
        s.p[kHigh].ClockEnabled = 0;
    if (c.A & 2u)
        s.p[kLow].ClockEnabled = 0;
    c.A = old;
    sim.TraceClocks();
}

} // namespace c2c4

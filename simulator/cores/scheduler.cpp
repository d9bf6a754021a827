// Processes of the C2/C4 core: the scheduling queue and the timer queue of each priority, the two
// clocks, timeslicing and the step that runs between instructions. Queue links live in target
// memory below each workspace: every slot access is a program access (direct while nothing
// observes memory, through the memory model otherwise).
#include "simulator/cores/c2c4.h"
#include "simulator/cores/fastmemory.h"
#include "simulator/simulator.h"

#include <algorithm>

namespace c2c4 {
namespace {

bool Tracing(Simulator &sim, int level) { return sim.traceLevel >= level; }
// The scheduler's "schd" lines belong to level 8 alone.
bool TracingScheduler(Simulator &sim) { return sim.traceLevel == 8; }

void ProfileHit(Simulator &sim, std::uint32_t iptr) {
    if (sim.profilingOn && sim.coreState.hooks.ProfileHit)
        sim.coreState.hooks.ProfileHit(sim, iptr);
}

// Whether a ready high-priority process may take the processor from low priority.
bool HighMayPreempt(const State &s) { return s.globalInterruptEnable == 1 && (s.globalEnables & 1u); }

// Needs a non-empty high queue. The priority changes first because DequeueProcess and StartProcess
// act on the current one. The low process needs no saving: its registers stay in its own
// PriorityState with status bit 31 set, by which SelectNextProcess later resumes it.
void SwitchToHighAndStart(Simulator &sim) {
    State &s = sim.coreState.c2c4;
    s.priority = kHigh;
    DequeueProcess(sim);
    StartProcess(sim);
    s.p[kHigh].ErrorFlag = s.p[kLow].ErrorFlag;
}

} // namespace

// Appends at the back. The link slot of w itself is left unwritten, because the end of the queue
// is known by Bptr and not by a terminating link.
void EnqueueProcess(Simulator &sim, std::uint32_t w, int priority) {
    PriorityState &q = sim.coreState.c2c4.p[priority & 1];
    if (q.Fptr == NotProcess) {
        q.Fptr = w;
    } else {
        ProgramWriteWord(sim, q.Bptr - kLinkSlot, w);
    }
    q.Bptr = w;
}

// The queue must not be empty, as that is not checked. When front and back are equal the last
// process is leaving, and its link slot must not be read since nothing has set it.
void DequeueProcess(Simulator &sim) {
    PriorityState &c = sim.coreState.c2c4.cur();
    c.W = c.Fptr;
    if (c.Fptr == c.Bptr) {
        c.Fptr = NotProcess;
        c.Bptr = sim.UndefinedValue;
    } else {
        c.Fptr = ProgramReadWord(sim, c.W - kLinkSlot);
    }
}

// W must already be set. Only W and the saved iptr carry over from the time a process was queued;
// A, B and C start undefined.
void StartProcess(Simulator &sim) {
    State &s = sim.coreState.c2c4;
    PriorityState &c = s.cur();
    c.I = ProgramReadWord(sim, c.W - kIptrSlot);
    c.A = c.B = c.C = sim.UndefinedValue;
    ProfileHit(sim, c.I);
    if (TracingScheduler(sim))
        std::fprintf(sim.traceStream, "schd W %8x StartProcess\n", static_cast<unsigned>(c.W));
    // The count restarts so that time used by the previous low process is not charged to this one.
    if (s.priority == kLow)
        s.TimesliceCount = 0;
    // Bit 31 marks a running process, which ScheduleStep tests; bit 20 is the timeslice bit, so a
    // change made through Settimeslice does not outlast the process's turn.
    c.status |= 0x80100000u;
}

void StopProcess(Simulator &sim, int priority) {
    PriorityState &q = sim.coreState.c2c4.p[priority & 1];
    const std::uint32_t U = sim.UndefinedValue;
    q.status &= ~0x80000000u;
    q.I = q.W = q.A = q.B = q.C = U;
}

// Returns true when preemption was attempted, even if a trap took its place. The process joins the
// back of the high queue before the switch, so one already waiting there runs first.
bool ScheduleProcess(Simulator &sim, std::uint32_t w, int priority) {
    State &s = sim.coreState.c2c4;
    if (s.priority == kHigh || priority == kLow || !HighMayPreempt(s)) {
        EnqueueProcess(sim, w, priority);
        return false;
    }
    EnqueueProcess(sim, w, kHigh);
    if (SchedulerTrap(sim, w, kHigh, kTrapProcessInterrupt)) {
        if (TracingScheduler(sim))
            std::fputs("schd - -------- TakeProcessInterrupt\n", sim.traceStream);
        SwitchToHighAndStart(sim);
    }
    return true;
}

// The high queue must hold a process, since its front is passed to the trap and then dequeued.
void TakeProcessInterrupt(Simulator &sim) {
    State &s = sim.coreState.c2c4;
    if (SchedulerTrap(sim, s.p[kHigh].Fptr, kHigh, kTrapProcessInterrupt)) {
        if (TracingScheduler(sim))
            std::fputs("schd - -------- TakeProcessInterrupt\n", sim.traceStream);
        SwitchToHighAndStart(sim);
    }
}

// If nothing can be chosen, bit 31 stays clear and the next ScheduleStep tries again, which is how
// the core idles.
void SelectNextProcess(Simulator &sim) {
    State &s = sim.coreState.c2c4;
    s.interruptsDisabled = 0;
    PriorityState &c = s.cur();
    // Tests the queue of the current priority before any choice is made, so at low priority the
    // trap comes even if a high process is ready.
    if ((c.trapEnables & kTrapQueueEmpty) && c.Fptr == NotProcess) {
        SchedulerTrap(sim, sim.UndefinedValue, s.priority, kTrapQueueEmpty);
        return;
    }
    PriorityState &h = s.p[kHigh], &l = s.p[kLow];
    if (s.priority == kLow) {
        if (h.Fptr != NotProcess && HighMayPreempt(s)) {
            if (SchedulerTrap(sim, h.Fptr, kHigh, kTrapProcessInterrupt))
                SwitchToHighAndStart(sim);
        } else if (l.Fptr != NotProcess && (s.globalEnables & 0x10u)) {
            DequeueProcess(sim);
            StartProcess(sim);
        }
    } else {
        if (h.Fptr != NotProcess && HighMayPreempt(s)) {
            DequeueProcess(sim);
            StartProcess(sim);
        } else if (l.status & 0x80000000u) {
            // The low process was interrupted, not queued: its registers are intact, so it resumes
            // without StartProcess, and the profiler must be told here.
            s.priority = kLow;
            ProfileHit(sim, l.I);
        } else if (l.Fptr != NotProcess) {
            s.priority = kLow;
            DequeueProcess(sim);
            StartProcess(sim);
        }
    }
    sim.stats.ResetAccessRecords();
}

// Keeps the list in ascending order of time, a new entry going before those of equal time.
// Inserting 20 into 10, 20, 30 passes 10 and stops at the old 20. The process is then descheduled.
void TimerQueueInsert(Simulator &sim, std::uint32_t time) {
    State &s = sim.coreState.c2c4;
    PriorityState &c = s.cur();
    const std::uint32_t w = c.W;
    ProgramWriteWord(sim, w - kStateSlot, Waiting);
    ProgramWriteWord(sim, w - kTimeSlot, time);
    // TNext stands for the front entry's time, so it must be kept in step whenever Tptr changes.
    if (c.Tptr == NotProcess || !After(time, c.TNext)) {
        ProgramWriteWord(sim, w - kTimerLinkSlot, c.Tptr);
        c.Tptr = w;
        c.TNext = time;
        c.TimerArmed = 1;
    } else {
        std::uint32_t previous = c.Tptr;
        std::uint32_t next = ProgramReadWord(sim, previous - kTimerLinkSlot) & ~3u;
        while (next != NotProcess && After(time, ProgramReadWord(sim, next - kTimeSlot))) {
            previous = next;
            next = ProgramReadWord(sim, next - kTimerLinkSlot) & ~3u;
        }
        ProgramWriteWord(sim, previous - kTimerLinkSlot, w);
        ProgramWriteWord(sim, w - kTimerLinkSlot, next);
    }
    ProgramWriteWord(sim, w - kIptrSlot, c.I);
    if (TracingScheduler(sim))
        std::fprintf(sim.traceStream, "schd W %08x deschedule\n", static_cast<unsigned>(w));
    StopProcess(sim, s.priority);
}

// Unlinks the current process, which keeps running. Its timer link becomes TimeNotSet, whereas
// TimerAlarm leaves TimeSet, so the slot tells whether the alarm went off.
void TimerQueueDelete(Simulator &sim) {
    State &s = sim.coreState.c2c4;
    PriorityState &c = s.cur();
    const std::uint32_t w = c.W;
    const unsigned descriptor = static_cast<unsigned>(w | static_cast<std::uint32_t>(s.priority));
    if (c.Tptr == NotProcess) {
        sim.SimInfo("WARNING - trying to delete process (Wdesc=%08x) from empty timer queue\n", descriptor);
        return;
    }
    c.TimerArmed = 0;
    if (c.Tptr == w) {
        c.Tptr = ProgramReadWord(sim, w - kTimerLinkSlot) & ~3u;
        ProgramWriteWord(sim, w - kTimerLinkSlot, TimeNotSet);
    } else {
        std::uint32_t previous = c.Tptr;
        std::uint32_t next = ProgramReadWord(sim, previous - kTimerLinkSlot) & ~3u;
        while (next != NotProcess && next != w) {
            previous = next;
            next = ProgramReadWord(sim, next - kTimerLinkSlot) & ~3u;
        }
        if (next != w) {
            sim.SimInfo("WARNING - trying to delete process (Wdesc=%08x) which is not on timer queue\n", descriptor);
        } else {
            ProgramWriteWord(sim, previous - kTimerLinkSlot, ProgramReadWord(sim, w - kTimerLinkSlot));
            ProgramWriteWord(sim, w - kTimerLinkSlot, TimeNotSet);
        }
    }
    // The front may have changed, so TNext is reloaded; this also rearms the timer when the
    // process was not found.
    if (c.Tptr != NotProcess) {
        c.TNext = ProgramReadWord(sim, c.Tptr - kTimeSlot);
        c.TimerArmed = 1;
    }
}

// Makes the front process ready and unlinks it; the queue must not be empty. Returns 0 with the
// queue unchanged and the timer disarmed if the front is not waiting or if status bits 18 and 19
// are both set, the mark RaiseTrap leaves for group 3.
int TimerAlarm(Simulator &sim, int priority) {
    State &s = sim.coreState.c2c4;
    PriorityState &q = s.p[priority];
    q.TimerArmed = 0;
    const std::uint32_t front = q.Tptr;
    if (ProgramReadWord(sim, front - kStateSlot) != Waiting || (q.status & 0xC0000u) == 0xC0000u)
        return 0;
    ProgramWriteWord(sim, front - kStateSlot, Ready);
    if (SchedulerTrap(sim, front, priority, kTrapTimer)) {
        if (TracingScheduler(sim))
            std::fprintf(sim.traceStream, "schd W %08x process queued\n", static_cast<unsigned>(front));
        ScheduleProcess(sim, front, priority);
    }
    q.Tptr = ProgramReadWord(sim, front - kTimerLinkSlot) & ~3u;
    ProgramWriteWord(sim, front - kTimerLinkSlot, TimeSet);
    if (q.Tptr != NotProcess) {
        q.TNext = ProgramReadWord(sim, q.Tptr - kTimeSlot);
        q.TimerArmed = 1;
        if (Tracing(sim, 6))
            std::fprintf(sim.traceStream, "tmrs %08x %08x\n", static_cast<unsigned>(s.p[kHigh].TNext),
                         static_cast<unsigned>(s.p[kLow].TNext));
    }
    return 1;
}

// An alarm is due once the clock reaches it: TNext 100 fires at clock 100. The break is needed
// because a refused alarm leaves the queue as it was and the loop would not end.
void ServiceTimerQueue(Simulator &sim, int priority) {
    PriorityState &q = sim.coreState.c2c4.p[priority];
    while (q.Tptr != NotProcess && !After(q.TNext, q.Clock)) {
        if (!TimerAlarm(sim, priority))
            break;
    }
}

// One tick may advance the clock by more than one, so several alarms can fall due together.
void HighClockTick(Simulator &sim) {
    State &s = sim.coreState.c2c4;
    s.p[kHigh].Clock += static_cast<std::uint32_t>(sim.timeFactor);
    ServiceTimerQueue(sim, kHigh);
    sim.TraceClocks();
}

void LowClockTick(Simulator &sim) {
    State &s = sim.coreState.c2c4;
    PriorityState &l = s.p[kLow];
    s.LowTickCountdown = 64;
    // True when bit 3 goes from 0 to 1, as at 7 to 8 or 23 to 24, so with a time factor of 1 the
    // count rises every 16 low ticks.
    if (!(l.Clock & 8u) && ((l.Clock + 1u) & 8u))
        ++s.TimesliceCount;
    l.Clock += static_cast<std::uint32_t>(sim.timeFactor);
    ServiceTimerQueue(sim, kLow);
    sim.TraceClocks();
}

// The number of entries of a sorted tick schedule equal to now. The cursor moves to the first
// entry not below now, so that a run looks at each entry about once whatever the schedule's length;
// a count that went back (a restart) finds its place again by binary search.
namespace {
std::size_t DueTicks(const std::vector<double> &ticks, std::size_t &cursor, double now) {
    // The cursor is stale if the entry before it is not below now, which happens when the count
    // went back.
    if (cursor > ticks.size() || (cursor > 0 && ticks[cursor - 1] >= now))
        cursor = static_cast<std::size_t>(std::lower_bound(ticks.begin(), ticks.end(), now) - ticks.begin());
    while (cursor < ticks.size() && ticks[cursor] < now)
        ++cursor;
    // For ticks 5, 8, 8, 12 and now 8, the cursor stops at the first 8 and the result is 2. The
    // cursor stays there, and a later call moves it on.
    std::size_t due = 0;
    while (cursor + due < ticks.size() && ticks[cursor + due] == now)
        ++due;
    return due;
}
} // namespace

void SetClockPeriod(Simulator &sim, double cycles) { sim.coreState.c2c4.clockPeriod = cycles; }
double ClockPeriod(const Simulator &sim) { return sim.coreState.c2c4.clockPeriod; }

// Time comes from one of three sources: cycle counters, scheduled instruction counts, or a count
// of calls. A step of 0 means that no process is running, and makes the high clock tick at once in
// the first and last of these.
void AdvanceClocks(Simulator &sim, int step) {
    State &s = sim.coreState.c2c4;
    if (s.cycleTiming) {
        // Cycle-time mode: the statistics' counters A and B hold the cycles since the last high
        // and low tick.
        CycleStatistics &st = sim.stats;
        const double period = s.clockPeriod;
        if (st.GetCycleCounterA() >= period || step == 0) {
            if (s.p[kHigh].ClockEnabled)
                HighClockTick(sim);
            // Subtracting keeps the remainder: with a period of 50, a counter of 53 leaves 3
            // towards the next tick.
            st.SetCycleCounterA(st.GetCycleCounterA() - period);
        }
        if (st.GetCycleCounterB() >= 64 * period) {
            if (s.p[kLow].ClockEnabled == 1)
                LowClockTick(sim);
            st.SetCycleCounterB(st.GetCycleCounterB() - 64 * period);
        }
        return;
    }
    InterruptController &ic = sim.GetInterruptController();
    if (!ic.ticks.empty() || !ic.lowTicks.empty()) {
        const double now = sim.instructionCount;
        for (std::size_t n = DueTicks(ic.ticks, ic.tickCursor, now); n > 0; --n)
            if (s.p[kHigh].ClockEnabled)
                HighClockTick(sim);
        // Each entry only lowers the countdown, which LowClockTick resets to 64. Here it falls
        // even while the low clock is disabled; in the call-counting mode below it does not.
        for (std::size_t n = DueTicks(ic.lowTicks, ic.lowTickCursor, now); n > 0; --n)
            if (--s.LowTickCountdown <= 0 && s.p[kLow].ClockEnabled == 1)
                LowClockTick(sim);
        return;
    }
    // With a step of 10 the tick comes on every tenth call; with 0 it comes on each call.
    if (++s.clockStep < step)
        return;
    s.clockStep = 0;
    if (s.p[kHigh].ClockEnabled)
        HighClockTick(sim);
    if (s.p[kLow].ClockEnabled == 1 && --s.LowTickCountdown <= 0)
        LowClockTick(sim);
}

// Bits of A can switch a clock on but not off, and A receives the old state. With high on and low
// off, A = 2 turns low on and returns 1.
void ClockEnable(Simulator &sim) {
    std::uint32_t high = sim.GetState(54), low = sim.GetState(55);
    std::uint32_t a = sim.GetState(kTagAreg);
    sim.SetState(54, high | (a & 1u));
    sim.SetState(55, low | ((a >> 1) & 1u));
    sim.SetState(kTagAreg, low * 2 + high);
}

// Acts on the low priority whichever is current. The slice count is cleared even when a trap
// replaces the switch.
void Timeslice(Simulator &sim) {
    State &s = sim.coreState.c2c4;
    PriorityState &l = s.p[kLow];
    if (SchedulerTrap(sim, l.W, kLow, kTrapTimeslice)) {
        // With no other low process waiting, the current one carries on, its status reduced to
        // bits 31 and 20.
        if (l.Fptr == NotProcess && (l.status & 0x80000000u)) {
            l.status = 0x80100000u;
        } else if (l.Fptr != NotProcess && (l.status & 0x80000000u)) {
            // W is copied because StopProcess wipes it. A, B and C are lost, so slices belong at
            // points where the program does not need them.
            const std::uint32_t w = l.W;
            ProgramWriteWord(sim, w - kIptrSlot, l.I);
            if (TracingScheduler(sim))
                std::fprintf(sim.traceStream, "schd W %08x timeslice\n", static_cast<unsigned>(w));
            EnqueueProcess(sim, w, kLow);
            StopProcess(sim, kLow);
        }
    }
    s.TimesliceCount = 0;
}

// The registers become undefined whether or not a slice follows, so the result does not depend on
// timing.
void TimeslicePoint(Simulator &sim) {
    State &s = sim.coreState.c2c4;
    PriorityState &c = s.cur();
    c.A = c.B = c.C = sim.UndefinedValue;
    if (s.TimesliceDue())
        Timeslice(sim);
}

// Runs between instructions and returns 1 when a breakpoint stops the run. Selection comes first,
// so that the clocks and events that follow see the process about to run.
int ScheduleStep(Simulator &sim, std::uint32_t iptr) {
    State &s = sim.coreState.c2c4;
    // After each step that may have changed the current process: whether a debugger breakpoint
    // stops the run at its iptr.
    auto breakpoint = [&] { return sim.CheckBreakpointHit(s.cur().I, iptr); };
    if (!(s.cur().status & 0x80000000u)) {
        SelectNextProcess(sim);
        if (breakpoint())
            return 1;
    }
    // The status is read again because the selection above may have started a process.
    AdvanceClocks(sim, (s.cur().status & 0x80000000u) ? 10 : 0);
    // Catches high processes that were queued while preemption was disabled, or put on the queue
    // directly by an instruction.
    if (s.priority == kLow && s.p[kHigh].Fptr != NotProcess && HighMayPreempt(s)) {
        TakeProcessInterrupt(sim);
        if (breakpoint())
            return 1;
    }
    InterruptController &ic = sim.GetInterruptController();
    if (!ic.deviceEvents.empty()) {
        ProcessExternalEvents(sim);
        if (breakpoint())
            return 1;
    }
    if (!ic.events.empty())
        sim.ProcessEvents();
    if (ic.levelCheck && InterruptEntry(sim) && breakpoint())
        return 1;
    return 0;
}

} // namespace c2c4

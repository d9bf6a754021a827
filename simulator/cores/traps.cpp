// The trap core of the C2/C4 core: causes and groups, the trap vector table in target memory,
// raising a trap, scheduler traps and the return from a trap.
#include "simulator/cores/c2c4.h"
#include "simulator/simulator.h"

#include "isa/processor.h"

namespace c2c4 {
namespace {

const int kC4A = isa::SimulatorProcessorType(isa::CoreModel::C4A);

// Expects a single cause bit; a combination gives "unknown".
const char *TrapTypeText(std::uint32_t cause) {
    switch (cause) {
    case kTrapBreakpoint: return "breakpoint";
    case kTrapIllegal: return "illegal opcode";
    case kTrapLoad: return "load";
    case kTrapStore: return "store";
    case kTrapInternalChannel: return "internal channel";
    case kTrapExternalChannel: return "external channel";
    case kTrapTimer: return "timer";
    case kTrapTimeslice: return "timeslice";
    case kTrapRun: return "run";
    case kTrapSignal: return "signal";
    default: return "unknown";
    }
}

// The status bits of a group's causes.
std::uint32_t GroupCauseBits(int group) {
    switch (group) {
    case 0: return 0x1u;
    case 1: return 0x6u;
    case 2: return 0x38u;
    default: return 0x3FC0u;
    }
}

} // namespace

void NotifyPeripherals(Simulator &sim, int event, std::uint32_t value) {
    if (sim.peripheralLibraryLoaded && sim.coreState.hooks.NotifyPeripherals)
        sim.coreState.hooks.NotifyPeripherals(sim, event, value);
}

// The lowest group wins when several bits are set: cause 0x9 has bits 0 and 3 and gives group 0.
// The masks must agree with GroupCauseBits, which ReturnFromTrap uses to clear the same causes.
int TrapGroup(std::uint32_t cause) {
    if (cause & 1u)
        return 0;
    if (cause & 6u)
        return 1;
    if (cause & 0x38u)
        return 2;
    return 3;
}

// Halts only when the flag goes from 0 to 1, so a run continued with the flag still set does not
// stop again here.
void SetErrorFlag(Simulator &sim) {
    PriorityState &c = sim.coreState.c2c4.cur();
    std::uint32_t before = c.ErrorFlag;
    c.ErrorFlag = 1;
    if (c.HaltOnError == 1 && before == 0)
        sim.SetRunState(kRunErrorFlag);
}

bool RaiseTrap(Simulator &sim, std::uint32_t cause) {
    State &s = sim.coreState.c2c4;
    const int p = s.priority;
    PriorityState &c = s.p[p];
    // Status bit 15 forces the trap whatever the enables say; Causeerror sets it for this purpose.
    bool taken = s.trapForcing || (cause != 0 && (c.trapEnables & cause) != 0) || (c.status & 0x8000u) != 0;
    if (!taken) {
        // An arithmetic error that is not trapped still shows in the error flag, which may halt
        // the run.
        if (cause == kTrapIntegerError || cause == kTrapOverflow) {
            SetErrorFlag(sim);
        } else if (sim.GetSetting("RSIM_TRAPINFO")) {
            sim.SimInfo("WARNING: Trap set but not taken because it is not enabled.\n");
            sim.SimInfo("Trap type: %s.\n\n", TrapTypeText(cause));
        }
        return false;
    }
    NotifyPeripherals(sim, 19, cause);
    const int g = TrapGroup(cause);
    // Set before the status is saved, so that the handler can find the cause in the saved word.
    c.status |= cause;
    if (cause == kTrapIllegal && sim.ProcessorType == kC4A && !(c.status & 0x8000u))
        c.I = s.startIptr;
    sim.WriteWord(TrapVectorAddress(sim, p, g, 1, 0), c.trapEnables | static_cast<std::uint32_t>(s.globalEnables) << 16);
    sim.WriteWord(TrapVectorAddress(sim, p, g, 1, 1), c.status);
    sim.WriteWord(TrapVectorAddress(sim, p, g, 1, 2), c.W);
    sim.WriteWord(TrapVectorAddress(sim, p, g, 1, 3), c.I);
    std::uint32_t enables = sim.ReadWord(TrapVectorAddress(sim, p, g, 0, 0));
    s.globalEnables = static_cast<std::uint16_t>(enables >> 16);
    // The C4A takes the handler's trap enables as they are; on other types they can only narrow
    // the current ones: 7 with 5 gives 5.
    if (sim.ProcessorType == kC4A)
        c.trapEnables = static_cast<std::uint16_t>(enables);
    else
        c.trapEnables = static_cast<std::uint16_t>(c.trapEnables & enables);
    // The group number replaces bits 18 and 19 of the handler's status; ReturnFromTrap uses it to
    // find the save words.
    c.status = (sim.ReadWord(TrapVectorAddress(sim, p, g, 0, 1)) & ~0xC0000u) | static_cast<std::uint32_t>(g) << 18;
    c.W = sim.ReadWord(TrapVectorAddress(sim, p, g, 0, 2));
    c.I = sim.ReadWord(TrapVectorAddress(sim, p, g, 0, 3));
    if (sim.profilingOn && sim.coreState.hooks.ProfileHit)
        sim.coreState.hooks.ProfileHit(sim, c.I);
    return true;
}

// Forcing makes the trap independent of the enables, and must be cleared afterwards or later
// causes would be taken too.
bool RaiseBreakpointTrap(Simulator &sim) {
    State &s = sim.coreState.c2c4;
    if (sim.dcuType != 2)
        s.priority = kHigh;
    s.trapForcing = true;
    bool taken = RaiseTrap(sim, kTrapBreakpoint);
    s.trapForcing = false;
    return taken;
}

// Returns 1 when no trap is taken and the caller should carry out its scheduling action, 0 when
// the trap replaces it.
int SchedulerTrap(Simulator &sim, std::uint32_t w, int q, std::uint32_t cause) {
    State &s = sim.coreState.c2c4;
    const int p = s.priority;
    q &= 1;
    bool forced = (s.p[p].status & 0x8000u) != 0;
    if (!(s.p[q].trapEnables & cause) && !forced)
        return 1;
    // The handler's W word gives the address, so the handler finds the process descriptor at word
    // 0 of its workspace. An unforced empty-queue trap has no process to report.
    if (!(cause == kTrapQueueEmpty && !forced))
        sim.WriteWord(sim.ReadWord(TrapVectorAddress(sim, q, 3, 0, 2)), w | static_cast<std::uint32_t>(q));
    s.p[q].status = (s.p[q].status & ~0x10000u) | static_cast<std::uint32_t>(p) << 16;
    if (q != p && forced) {
        s.p[p].status &= ~0x8000u;
        s.p[q].status |= 0x8000u;
    }
    // StopProcess comes first because it wipes W and I, which are then set to the start of the
    // instruction.
    if ((cause == kTrapQueueEmpty || cause == kTrapInternalChannel) && !(s.p[q].status & 0x8000u)) {
        StopProcess(sim, q);
        s.cur().W = s.startWptr;
        s.cur().I = s.startIptr;
    }
    // RaiseTrap works on the current priority, so these types switch to q beforehand.
    if (sim.ProcessorType != kC4A)
        s.priority = q;
    RaiseTrap(sim, cause);
    return 0;
}

// Undoes RaiseTrap from the save words; a handler can change where the program resumes by
// rewriting them.
void ReturnFromTrap(Simulator &sim) {
    State &s = sim.coreState.c2c4;
    NotifyPeripherals(sim, 20, static_cast<std::uint32_t>(-1));
    const int p = s.priority;
    PriorityState &c = s.p[p];
    // The group and return priority are taken from the handler's status before the saved one
    // replaces it.
    const int g = static_cast<int>(c.status >> 18) & 3;
    const int back = g == 3 ? static_cast<int>(c.status >> 16) & 1 : p;
    c.status = sim.ReadWord(TrapVectorAddress(sim, p, g, 1, 1)) & ~(GroupCauseBits(g) | 0x8000u);
    c.I = sim.ReadWord(TrapVectorAddress(sim, p, g, 1, 3));
    c.W = sim.ReadWord(TrapVectorAddress(sim, p, g, 1, 2));
    std::uint32_t enables = sim.ReadWord(TrapVectorAddress(sim, p, g, 1, 0));
    c.trapEnables = static_cast<std::uint16_t>(enables);
    s.globalEnables = static_cast<std::uint16_t>(enables >> 16);
    if (g == 3)
        c.status &= ~0x10000u;
    s.priority = back;
    // No process was running when the trap came, so bit 31 is cleared and ScheduleStep selects
    // one.
    if (s.cur().W == NotProcess)
        s.cur().status &= ~0x80000000u;
}

} // namespace c2c4

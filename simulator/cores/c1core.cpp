// The C1 core's state record behind the state tags, the packed status word, reset, the scheduling
// step, the pre-condition reporting and its table of core operations.
#include "simulator/cores/c1.h"
#include "simulator/cores/coreops.h"
#include "simulator/simulator.h"

#include "isa/instructions.h"

#include <array>
#include <cstdio>

namespace c1 {

// The rest of the simulator drives this core through the operations table at the end, whose
// entries all work on one record, sim.coreState.c1. ResetCore puts that record in user mode at the
// start address, and ScheduleStep then decides whether an interrupt or a queued task takes over,
// in which case s.I changes under the run loop. Registers are reached by tag number: the queue
// tags go to simulated memory and the status tag goes through Pack and Unpack. How failed
// pre-conditions are reported is settled on first use and kept in the same record.
const char *C1ModelVersion() { return "V35.0 (98/04/27 14:57:58)"; }

// Each numeric field is cut to its width so that it cannot spill into its neighbour: a macCount of
// 256 packs as 0, which smacloop reads as 256 again. User mode alone gives 0x00080000. Bit
// positions must match Unpack, because the status instructions edit the word by packing, changing
// bits and unpacking.
std::uint32_t C1Status::Pack() const {
    auto bit = [](bool b, int at) { return static_cast<std::uint32_t>(b) << at; };
    return (macCount & 0xFFu) | (cyclicSize & 7u) << 8 | (coefficientScale & 3u) << 11 |
           bit(precision32, 13) | bit(accept14, 14) | bit(accept15, 15) | bit(positiveOverflow, 16) |
           bit(negativeOverflow, 17) | bit(carry, 18) | bit(userMode, 19) | bit(interruptMode, 20) |
           bit(exceptionMode, 21) | bit(idle, 22) | bit(spare, 23) | bit(rescheduleRequest, 24) |
           bit(timesliceEnabled, 25) | (TimesliceCountdown & 0x3Fu) << 26;
}

// Every field is overwritten, so a caller that wants to change a few bits must start from Pack().
// The countdown needs no mask, since a shift by 26 leaves just its 6 bits.
void C1Status::Unpack(std::uint32_t w) {
    auto bit = [w](int at) { return ((w >> at) & 1u) != 0; };
    macCount = w & 0xFFu;
    cyclicSize = (w >> 8) & 7u;
    coefficientScale = (w >> 11) & 3u;
    precision32 = bit(13);
    accept14 = bit(14);
    accept15 = bit(15);
    positiveOverflow = bit(16);
    negativeOverflow = bit(17);
    carry = bit(18);
    userMode = bit(19);
    interruptMode = bit(20);
    exceptionMode = bit(21);
    idle = bit(22);
    spare = bit(23);
    rescheduleRequest = bit(24);
    timesliceEnabled = bit(25);
    TimesliceCountdown = w >> 26;
}

namespace {

// The number in each row is the tag by which GetStateC1 and SetStateC1 reach that register, so a
// new row needs a case in both.
const RegisterRow kC1Registers[] = {
    {1, "areg"}, {2, "breg"},   {3, "creg"},   {4, "wptr"},
    {5, "iptr"}, {8, "status"}, {21, "tdesc"}, {22, "ioreg"},
};

void C1RegisterTable(int *count, const RegisterRow **rows) {
    *count = static_cast<int>(sizeof kC1Registers / sizeof kC1Registers[0]);
    *rows = kC1Registers;
}

// The operations table takes functions rather than numbers, so each instruction count becomes its
// own instantiation. The count of 0 for negative codes goes with NoNegativeName.
template <int Count> int CountOf() { return Count; }
const char *NoNegativeName(int) { return nullptr; }

// The C1 names of the shared instruction table's simulator view: 16 direct functions (`fcall` at
// 9) and operate codes 0 to 63.
const char *C1DirectName(int index) { return isa::DirectName(isa::CoreFamily::C1, index); }
const char *C1OperateName(int index) {
    static const std::array<const char *, 64> names = [] {
        std::array<const char *, 64> t;
        t.fill("???");
        for (const isa::OperateRow &row : isa::OperateRows(isa::CoreFamily::C1))
            if ((row.lists & isa::kSimulatorList) && row.code >= 0 && row.code < 64)
                t[static_cast<std::size_t>(row.code)] = row.name;
        return t;
    }();
    return index >= 0 && index < 64 ? names[static_cast<std::size_t>(index)] : nullptr;
}

bool TrapAtLevel(Simulator &sim, std::uint32_t level) { return RaiseTrap(sim, level); }

} // namespace

std::uint32_t GetStateC1(Simulator &sim, int tag) {
    State &s = sim.coreState.c1;
    switch (tag) {
    case 1:
        return s.A;
    case 2:
        return s.B;
    case 3:
        return s.C;
    case 4:
    case 27:
        return s.W;
    case 5:
        return s.I;
    case 6:
    case 10:
    case 44:
        // The queue's front and back words live in simulated memory and have no copy in State, so
        // they are read there each time.
        return sim.PeekWord(kSchedulingQueue);
    case 7:
    case 11:
    case 45:
        return sim.PeekWord(kSchedulingQueue + 4);
    case 8:
        return s.status.Pack();
    case 21:
        return s.tdesc;
    case 22:
        return s.ioreg;
    case 31:
        return s.startIptr;
    case 32:
        return s.startWptr;
    case 36:
        return s.prevA;
    case 37:
        return s.prevB;
    case 38:
        return s.prevC;
    case 58:
        return s.Oreg;
    default:
        sim.SimFatal("Illegal call to GetStateC1 with tag value=%d\n", tag);
        // SimFatal can return, so an unknown tag then reads as 0.
        return 0;
    }
}

void SetStateC1(Simulator &sim, int tag, std::uint32_t value) {
    State &s = sim.coreState.c1;
    switch (tag) {
    case 1:
        s.A = value;
        break;
    case 2:
        s.B = value;
        break;
    case 3:
        s.C = value;
        break;
    case 4:
    case 27:
        // The workspace pointer is kept on a word boundary by dropping the low two bits:
        // 0x80000107 is stored as 0x80000104.
        s.W = value & ~3u;
        break;
    case 5:
        s.I = value;
        break;
    case 6:
    case 44:
        sim.PokeWord(kSchedulingQueue, value);
        break;
    case 7:
    case 45:
        sim.PokeWord(kSchedulingQueue + 4, value);
        break;
    case 8:
        s.status.Unpack(value);
        break;
    case 21:
        s.tdesc = value;
        break;
    case 22:
        s.ioreg = value;
        break;
    case 31:
        s.startIptr = value;
        break;
    case 32:
        s.startWptr = value;
        break;
    case 36:
        s.prevA = value;
        break;
    case 37:
        s.prevB = value;
        break;
    case 38:
        s.prevC = value;
        break;
    case 58:
        s.Oreg = value;
        break;
    default: // tags 10 and 11 read the queue words but may not write them
        sim.SimFatal("Illegal call to SetStateC1 with tag value=%d\n", tag);
        break;
    }
}

// Idle overrides the mode bits: a core with userMode and idle both set counts as inactive.
bool ProcessActive(Simulator &sim) {
    const C1Status &st = sim.coreState.c1.status;
    return st.AnyMode() && !st.idle;
}

void ResetCore(Simulator &sim) {
    State &s = sim.coreState.c1;
    const std::uint32_t U = sim.UndefinedValue;
    const std::uint32_t start = sim.startIptr == U ? 0x7FFFFFFEu : sim.startIptr;
    s.ioreg = 0;
    s.A = s.B = s.C = s.W = s.tdesc = U;
    s.status = C1Status{};
    s.I = start;
    s.status.userMode = true;
    // The undefined value is stored without masking, because WorkspaceUsable recognises it by an
    // exact comparison.
    s.W = sim.startWptr == U ? U : sim.startWptr & ~3u; // C1 has no default workspace
    sim.SetRunState(kRunGo);
    s.startIptr = s.I;
    s.startWptr = s.W;
}

// Returns 1 when control has moved to an address where CheckBreakpointHit reports a breakpoint,
// otherwise 0. Interrupts come before the reschedule request, and taking one ends the step, so a
// request is not looked at in that same call.
int ScheduleStep(Simulator &sim, std::uint32_t iptr) {
    State &s = sim.coreState.c1;
    InterruptController &ic = sim.GetInterruptController();
    // The event file's interrupts fall due on an exact instruction count: they are made pending
    // whenever that count comes, and taken once the core accepts interrupts.
    if (!ic.events.empty())
        sim.ProcessEvents();
    // While either accept bit is clear the flag is left set, so the search for a level still
    // happens once both are on.
    if (s.status.accept14 && s.status.accept15 && ic.levelCheck) {
        const int level = sim.NextInterruptLevel();
        if (level < 0) {
            // Nothing can be taken until a register write or a raised level sets the flag again.
            ic.levelCheck = false;
        } else {
            sim.RunInterruptLevel(level);
            InterruptAtLevel(sim, level);
            return sim.CheckBreakpointHit(s.I, iptr) ? 1 : 0;
        }
    }
    if (s.status.rescheduleRequest) {
        if (sim.traceLevel >= 8) {
            // The front word is read for the trace before StartNextTask runs, as that call may
            // change the queue.
            const std::uint32_t front = sim.PeekWord(kSchedulingQueue);
            if (front == NotProcess)
                std::fputs("schd no jobs\n", sim.traceStream);
            else
                std::fprintf(sim.traceStream, "schd start tdesc %08x\n", static_cast<unsigned>(front));
        }
        StartNextTask(sim);
        // The profiling hook and the breakpoint check must follow StartNextTask to see the address
        // it leaves in s.I.
        if (sim.profilingOn && sim.coreState.hooks.ProfileHit)
            sim.coreState.hooks.ProfileHit(sim, s.I);
        if (sim.CheckBreakpointHit(s.I, iptr))
            return 1;
    }
    return 0;
}

// An absent setting means silence, "0" means warnings, and another value such as "1" means fatal
// errors. The answer is cached, so a later change of the setting has no effect on this state.
bool PreconditionsReported(Simulator &sim) {
    State &s = sim.coreState.c1;
    if (s.reporting == Reporting::kUndecided) {
        const auto setting = sim.GetSetting("RSIM_ASSERT");
        s.reporting = !setting          ? Reporting::kSilent
                      : *setting == "0" ? Reporting::kWarning
                                        : Reporting::kFatal;
    }
    return s.reporting != Reporting::kSilent;
}

void C1PreconditionFailed(Simulator &sim, const char *text) {
    if (!PreconditionsReported(sim))
        return;
    if (sim.coreState.c1.reporting == Reporting::kWarning) {
        char where[64];
        std::snprintf(where, sizeof where, "at icnt = %ld ", static_cast<long>(sim.instructionCount - 1));
        sim.SimWarning("C1 pre-condition failed %s: %s\n\r", where, text);
    } else {
        // Served, SimFatal returns and the instruction goes on as after a warning.
        sim.SimFatal("C1 pre-condition failed %s: %s\n\r", "", text);
    }
}

// The countdown stops at 0 instead of wrapping to 63. Zero is what the timeslice instruction waits
// for before it gives up the processor.
void TimesliceTick(Simulator &sim) {
    C1Status &st = sim.coreState.c1.status;
    if (st.TimesliceCountdown != 0)
        --st.TimesliceCountdown;
}

} // namespace c1

// The entries are matched by position, so their order must follow the members of CoreOperations.
const CoreOperations kC1CoreOperations = {
    c1::GetStateC1,     c1::SetStateC1,   c1::ProcessActive, c1::ResetCore,           c1::ExecuteInstruction,
    c1::CountOf<16>,    c1::CountOf<64>,  c1::CountOf<0>,    c1::C1DirectName,        c1::C1OperateName,
    c1::NoNegativeName, c1::ScheduleStep, c1::TrapAtLevel,   c1::RaiseBreakpointTrap, c1::C1RegisterTable,
};

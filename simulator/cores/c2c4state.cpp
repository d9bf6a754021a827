// The C2/C4 state record behind its tags, the power-on and reboot states, and the core's table.
#include "simulator/cores/c2c4.h"
#include "simulator/simulator.h"

namespace c2c4 {
namespace {

// Rows pair a state tag with the name shown for it, and the same tags select items in GetStateC4
// and SetStateC4. Simple items resolve to one word through Item, while composite or narrower ones
// are put together in those two functions. Reset and reboot write the state record directly, and
// the operations table at the end exposes it all to the simulator. Row position is not the tag: 21
// and 22 are skipped, so "priority" sits at index 20 but has tag 23.
const RegisterRow kRegisters[] = {
    {1, "areg"},      {2, "breg"},       {3, "creg"},      {4, "wptr"},     {5, "iptr"},     {6, "fptr0"},
    {7, "bptr0"},     {8, "status"},     {9, "enables"},   {10, "fptr1"},   {11, "bptr1"},   {12, "timer0"},
    {13, "timer1"},   {14, "shareg"},    {15, "shbreg"},   {16, "shcreg"},  {17, "shwptr"},  {18, "shiptr"},
    {19, "shstatus"}, {20, "shenables"}, {23, "priority"}, {24, "clock0"},  {25, "clock1"},
};

// The rows are static storage, so the caller only borrows the pointer. The count follows the array
// when a row is added.
void RegisterTable(int *count, const RegisterRow **rows) {
    *count = static_cast<int>(sizeof kRegisters / sizeof kRegisters[0]);
    *rows = kRegisters;
}

int DirectCount() { return 16; }
int OperateCount() { return 384; }
int NegativeCount() { return 133; }

bool RaiseTrapOp(Simulator &sim, std::uint32_t cause) { return RaiseTrap(sim, cause); }
bool RaiseBreakpointTrapOp(Simulator &sim) { return RaiseBreakpointTrap(sim); }

std::uint32_t Enables(const State &s, int priority) {
    // The cast comes before the shift so that a 16-bit field is not shifted as a signed int. Trap
    // enables 0x0003 with global enables 0xFFFF give 0xFFFF0003.
    return s.p[priority].trapEnables | static_cast<std::uint32_t>(s.globalEnables) << 16;
}

// The upper half is shared by both priorities: setting one priority's enables also changes the top
// 16 bits read back for the other.
void SetEnables(State &s, int priority, std::uint32_t value) {
    s.p[priority].trapEnables = static_cast<std::uint16_t>(value);
    s.globalEnables = static_cast<std::uint16_t>(value >> 16);
}

// The word of a tag, or none for a tag the core does not have. Tags 4, 9, 20, 30 and 42 are
// composite and handled by the callers.
std::uint32_t *Item(State &s, int tag) {
    // The first reference follows the current priority, the other two are fixed. A pointer
    // returned for a current-priority tag therefore goes stale once the priority changes.
    PriorityState &c = s.cur(), &h = s.p[kHigh], &l = s.p[kLow];
    switch (tag) {
    case 1: return &c.A;
    case 2: return &c.B;
    case 3: return &c.C;
    case 5: return &c.I;
    case 6: return &h.Fptr;
    case 7: return &h.Bptr;
    case 8: return &c.status;
    case 10: return &l.Fptr;
    case 11: return &l.Bptr;
    case 12: return &h.Tptr;
    case 13: return &l.Tptr;
    case 14: return &l.A;
    case 15: return &l.B;
    case 16: return &l.C;
    case 17: return &l.W;
    case 18: return &l.I;
    case 19: return &l.status;
    case 24: return &h.Clock;
    case 25: return &l.Clock;
    case 26: return &h.I;
    case 27: return &c.W;
    case 28: return &h.W;
    // Same word as tag 28: the high priority's descriptor has bit 0 clear, so nothing needs
    // merging, unlike tag 30, which ORs in 1.
    case 29: return &h.W;
    case 31: return &s.startIptr;
    case 32: return &s.startWptr;
    case 33: return &h.A;
    case 34: return &h.B;
    case 35: return &h.C;
    case 36: return &c.prevA;
    case 37: return &c.prevB;
    case 38: return &c.prevC;
    case 43: return &h.status;
    case 44: return &c.Fptr;
    case 45: return &c.Bptr;
    case 46: return &c.Tptr;
    case 47: return &c.TimerArmed;
    case 48: return &h.TimerArmed;
    case 49: return &l.TimerArmed;
    case 50: return &c.TNext;
    case 51: return &h.TNext;
    case 52: return &l.TNext;
    case 53: return &c.ClockEnabled;
    case 54: return &h.ClockEnabled;
    case 55: return &l.ClockEnabled;
    case 56: return &c.Clock;
    case 58: return &s.Oreg;
    case 59: return &s.globalInterruptEnable;
    case 61: return &c.ErrorFlag;
    case 62: return &h.ErrorFlag;
    case 63: return &l.ErrorFlag;
    case 64: return &s.analyse;
    case 65: return &c.HaltOnError;
    case 66: return &h.HaltOnError;
    case 67: return &l.HaltOnError;
    case 68: return &s.TimesliceCount;
    case 69: return &s.interruptsDisabled;
    // Tags 23, 39 to 41, 57 and 60 also end here, because their fields are not plain unsigned
    // 32-bit words; the callers convert them.
    default: return nullptr;
    }
}

// Entries lie 4 bytes apart, from trapBase to trapBase + 252. They are computed once from the
// configuration, so a later change of trapBase shows only after this runs again.
void ComputeTrapVectorTable(Simulator &sim) {
    State &s = sim.coreState.c2c4;
    for (int i = 0; i < 64; ++i)
        s.TrapVectorTable[i] = sim.memoryConfig.trapBase + 4u * static_cast<std::uint32_t>(i);
}

} // namespace

std::uint32_t GetStateC4(Simulator &sim, int tag) {
    State &s = sim.coreState.c2c4;
    switch (tag) {
    case 5: return s.cur().I; // the full path's fetch reads it at every instruction
    case 4: return s.cur().W | static_cast<std::uint32_t>(s.priority);
    case 9: return Enables(s, s.priority);
    case 20: return Enables(s, kLow);
    case 42: return Enables(s, kHigh);
    case 30: return s.p[kLow].W | 1u;
    case 23: return static_cast<std::uint32_t>(s.priority);
    case 39: return s.cur().trapEnables;
    case 40: return s.p[kHigh].trapEnables;
    case 41: return s.p[kLow].trapEnables;
    case 57: return static_cast<std::uint32_t>(s.LowTickCountdown);
    case 60: return s.globalEnables;
    default: break;
    }
    if (std::uint32_t *item = Item(s, tag))
        return *item;
    // Reached by 0, 21, 22 and numbers outside 1 to 69.
    sim.SimFatal("Illegal call to GetStateC4 with tag value=%d\n", tag);
    return 0;
}

void SetStateC4(Simulator &sim, int tag, std::uint32_t value) {
    State &s = sim.coreState.c2c4;
    switch (tag) {
    // iptr and the start iptr first: the full path's fetch sets them at every byte.
    case 5: s.cur().I = value; return;
    case 31: s.startIptr = value; return;
    case 4: s.cur().W = value; return;
    case 9: SetEnables(s, s.priority, value); return;
    case 20: SetEnables(s, kLow, value); return;
    case 42: SetEnables(s, kHigh, value); return;
    case 30: s.p[kLow].W = value; return;
    // Any nonzero value becomes 1, which keeps the index within the two priority records. From
    // here on the current-priority tags address the newly chosen record.
    case 23: s.priority = value != 0; return;
    case 39: s.cur().trapEnables = static_cast<std::uint16_t>(value); return;
    case 40: s.p[kHigh].trapEnables = static_cast<std::uint16_t>(value); return;
    case 41: s.p[kLow].trapEnables = static_cast<std::uint16_t>(value); return;
    case 57: s.LowTickCountdown = static_cast<std::int32_t>(value); return;
    case 60: s.globalEnables = static_cast<std::uint16_t>(value); return;
    // Item would hand out a writable pointer for these three, so they must be caught before the
    // default case; they end in the fatal report.
    case 36: case 37: case 38: break; // read only
    default:
        if (std::uint32_t *item = Item(s, tag)) {
            *item = value;
            return;
        }
        break;
    }
    sim.SimFatal("Illegal call to SetStateC4 with tag value=%d\n", tag);
}

bool ProcessActiveC4(Simulator &sim) {
    State &s = sim.coreState.c2c4;
    // Bit 31 of the status marks a running process: the reset value 0x80100000 has it set for high
    // priority, 0x00100000 leaves it clear for low.
    return (s.cur().status & 0x80000000u) != 0;
}

// The masks keep the index within 0 to 63. Priority 1, group 2, save 1, word 3 gives (4 + 2) * 8 +
// 4 + 3 = 55, the entry holding trapBase + 220.
std::uint32_t TrapVectorAddress(Simulator &sim, int priority, int group, int save, int word) {
    return sim.coreState.c2c4.TrapVectorTable[static_cast<std::size_t>(((priority & 1) * 4 + (group & 3)) * 8 +
                                                                     (save & 1) * 4 + (word & 3))];
}

void ResetCore(Simulator &sim) {
    State &s = sim.coreState.c2c4;
    const std::uint32_t U = sim.UndefinedValue;
    // When this setting is present the registers, queues and clocks keep their values, and only
    // the steps after the block run.
    if (!sim.GetSetting("RSIM_ANALYSE")) {
        PriorityState &h = s.p[kHigh], &l = s.p[kLow];
        s.priority = kHigh;
        // UndefinedValue doubles as "no start given", in which case the defaults apply.
        h.I = sim.startIptr == U ? 0x7FFFFFFEu : sim.startIptr;
        h.W = sim.startWptr == U ? sim.memoryConfig.memoryStart : sim.startWptr;
        h.A = h.B = h.C = U;
        for (PriorityState &p : s.p) {
            p.TimerArmed = 0;
            p.ClockEnabled = 0;
            p.Clock = 0;
            p.Tptr = NotProcess;
            p.Fptr = NotProcess;
            p.Bptr = U;
            p.ErrorFlag = 0;
            p.trapEnables = 0;
        }
        s.LowTickCountdown = 64;
        h.HaltOnError = 0;
        s.analyse = 0;
        s.TimesliceCount = 0;
        s.interruptsDisabled = 0;
        h.status = 0x80100000u;
        s.globalInterruptEnable = 1;
        s.globalEnables = 0xFFFF;
        l.A = l.B = l.C = l.W = l.I = U;
        l.status = 0x00100000u;
        s.clockStep = 0;
        s.trapForcing = false;
        ComputeTrapVectorTable(sim);
    }
    // Must follow the block above, since the current record depends on the priority set there.
    // With the state kept, the start values become those of the process that was current.
    s.startIptr = s.cur().I;
    s.startWptr = s.cur().W;
    SetClockPeriod(sim, sim.clockRate);
    sim.stats.ResetAccessRecords();
    sim.SetRunState(kRunGo);
}

// Unlike ResetCore, this ignores any configured start address and the analyse setting, and leaves
// the statistics, clock period, run state and trap vector table alone.
void RebootCore(Simulator &sim) {
    State &s = sim.coreState.c2c4;
    const std::uint32_t U = sim.UndefinedValue;
    PriorityState &h = s.p[kHigh], &l = s.p[kLow];
    s.priority = kHigh;
    h.W = l.W = sim.memoryConfig.memoryStart;
    h.I = 0x7FFFFFFEu;
    for (PriorityState &p : s.p) {
        p.A = p.B = p.C = U;
        p.Fptr = NotProcess;
        p.Bptr = U;
        p.ClockEnabled = 0;
        p.Clock = 0;
        p.Tptr = NotProcess;
        p.TimerArmed = 0;
        p.trapEnables = 0;
    }
    h.status = 0x80100000u;
    l.status = 0x00200000u;
    s.globalInterruptEnable = 1;
    s.globalEnables = 0xFFFF;
    l.HaltOnError = 0;
    l.ErrorFlag = 0;
    s.analyse = 0;
    s.TimesliceCount = 0;
    // ResetCore does not touch the interrupt controller; here mask and pending bits are cleared so
    // that no earlier request survives the reboot.
    InterruptController &ic = sim.GetInterruptController();
    ic.interruptedLow = false;
    ic.nextEvent = 0;
    ic.maskValue = 0;
    ic.pendingValue = 0;
}

} // namespace c2c4

// The entries are matched to the CoreOperations members by position. Several neighbours share a
// signature, such as the three counts, so swapping them would still compile.
const CoreOperations kC2C4CoreOperations = {
    c2c4::GetStateC4,      c2c4::SetStateC4,    c2c4::ProcessActiveC4,       c2c4::ResetCore,
    c2c4::ExecuteInstruction, c2c4::DirectCount, c2c4::OperateCount,        c2c4::NegativeCount,
    c2c4::DirectName,      c2c4::OperateName,   c2c4::NegativeName,          c2c4::ScheduleStep,
    c2c4::RaiseTrapOp,     c2c4::RaiseBreakpointTrapOp, c2c4::RegisterTable,
};

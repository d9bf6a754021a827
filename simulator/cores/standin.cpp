// Stand-in cores: each accepts exactly its core's state tags and keeps their values, has no active
// process (so a run idles until the idle limit) and takes no trap. The real cores replace them.
#include "simulator/cores/coreops.h"
#include "simulator/simulator.h"

namespace {
const RegisterRow kC2C4Registers[] = {
    {1, "areg"},    {2, "breg"},    {3, "creg"},    {4, "wptr"},     {5, "iptr"},      {6, "fptr0"},
    {7, "bptr0"},   {8, "status"},  {9, "enables"}, {10, "fptr1"},   {11, "bptr1"},    {12, "timer0"},
    {13, "timer1"}, {14, "shareg"}, {15, "shbreg"}, {16, "shcreg"},  {17, "shwptr"},   {18, "shiptr"},
    {19, "shstatus"}, {20, "shenables"}, {23, "priority"}, {24, "clock0"}, {25, "clock1"},
};
const RegisterRow kC1Registers[] = {
    {1, "areg"}, {2, "breg"}, {3, "creg"}, {4, "wptr"}, {5, "iptr"}, {8, "status"}, {21, "tdesc"}, {22, "ioreg"},
};

// C2/C4: tags 1-69 except 21 and 22 read; the previous A, B and C (36-38) are read only.
bool C2C4Readable(int tag) { return tag >= 1 && tag < kStateTagCount && tag != 21 && tag != 22; }
bool C2C4Writable(int tag) { return C2C4Readable(tag) && (tag < 36 || tag > 38); }

bool C1Accepts(int tag) {
    switch (tag) {
    case 1: case 2: case 3: case 4: case 5: case 6: case 7: case 8:
    case 10: case 11: case 21: case 22: case 27: case 31: case 32:
    case 36: case 37: case 38: case 44: case 45: case 58:
        return true;
    default:
        return false;
    }
}

std::uint32_t GetStateC4(Simulator &sim, int tag) {
    if (!C2C4Readable(tag)) {
        sim.SimFatal("Illegal call to GetStateC4 with tag value=%d\n", tag);
        return 0;
    }
    return sim.coreState.c2c4[tag];
}

void SetStateC4(Simulator &sim, int tag, std::uint32_t value) {
    if (!C2C4Writable(tag)) {
        sim.SimFatal("Illegal call to SetStateC4 with tag value=%d\n", tag);
        return;
    }
    if (tag == kTagPriority)
        value = value != 0;
    sim.coreState.c2c4[tag] = value;
}

std::uint32_t GetStateC1(Simulator &sim, int tag) {
    if (!C1Accepts(tag)) {
        sim.SimFatal("Illegal call to GetStateC1 with tag value=%d\n", tag);
        return 0;
    }
    return sim.coreState.c1[tag];
}

void SetStateC1(Simulator &sim, int tag, std::uint32_t value) {
    if (!C1Accepts(tag)) {
        sim.SimFatal("Illegal call to SetStateC1 with tag value=%d\n", tag);
        return;
    }
    sim.coreState.c1[tag] = value;
}

bool NoProcess(Simulator &) { return false; }

void ResetStandIn(Simulator &sim) {
    sim.SetState(kTagStartIptr, sim.GetState(kTagIptr));
    sim.SetState(kTagStartWptr, sim.GetState(kTagWorkspace));
    sim.SetRunState(kRunGo);
}

void ExecuteNothing(Simulator &, int, std::uint32_t) {}
int ScheduleNothing(Simulator &, std::uint32_t) { return 0; }
bool NoTrap(Simulator &, std::uint32_t) { return false; }
bool NoBreakpointTrap(Simulator &) { return false; }

template <int Count> const char *Unassigned(int index) { return index >= 0 && index < Count ? "???" : nullptr; }
template <int Count> int CountOf() { return Count; }

void C2C4Registers(int *count, const RegisterRow **rows) {
    *count = static_cast<int>(sizeof kC2C4Registers / sizeof kC2C4Registers[0]);
    *rows = kC2C4Registers;
}
void C1RegisterTable(int *count, const RegisterRow **rows) {
    *count = static_cast<int>(sizeof kC1Registers / sizeof kC1Registers[0]);
    *rows = kC1Registers;
}
} // namespace

const CoreOperations kC2C4CoreOperations = {
    GetStateC4,       SetStateC4,        NoProcess,          ResetStandIn,    ExecuteNothing,
    CountOf<16>,      CountOf<384>,      CountOf<133>,       Unassigned<16>,  Unassigned<384>,
    Unassigned<133>,  ScheduleNothing,   NoTrap,             NoBreakpointTrap, C2C4Registers,
};

const CoreOperations kC1CoreOperations = {
    GetStateC1,       SetStateC1,        NoProcess,          ResetStandIn,    ExecuteNothing,
    CountOf<16>,      CountOf<64>,       CountOf<0>,         Unassigned<16>,  Unassigned<64>,
    Unassigned<0>,    ScheduleNothing,   NoTrap,             NoBreakpointTrap, C1RegisterTable,
};

// The C1 stand-in core: it accepts exactly the C1 state tags and keeps their values, has no active
// process (so a run idles until the idle limit) and takes no trap. The real core replaces it.
#include "simulator/cores/coreops.h"
#include "simulator/simulator.h"

#include "isa/instructions.h"

#include <array>

namespace {
const RegisterRow kC1Registers[] = {
    {1, "areg"}, {2, "breg"}, {3, "creg"}, {4, "wptr"}, {5, "iptr"}, {8, "status"}, {21, "tdesc"}, {22, "ioreg"},
};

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

void C1RegisterTable(int *count, const RegisterRow **rows) {
    *count = static_cast<int>(sizeof kC1Registers / sizeof kC1Registers[0]);
    *rows = kC1Registers;
}
} // namespace

const CoreOperations kC1CoreOperations = {
    GetStateC1,       SetStateC1,        NoProcess,          ResetStandIn,    ExecuteNothing,
    CountOf<16>,      CountOf<64>,       CountOf<0>,         C1DirectName,    C1OperateName,
    Unassigned<0>,    ScheduleNothing,   NoTrap,             NoBreakpointTrap, C1RegisterTable,
};

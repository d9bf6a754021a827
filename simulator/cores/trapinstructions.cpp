// The trap instructions of the C2/C4 core: trap and global enables, access to the trap vector
// table, raising an error cause and the return from an interrupt.
#include "simulator/cores/operations.h"

#include "isa/processor.h"

namespace c2c4 {
namespace {

const int kC4A = isa::SimulatorProcessorType(isa::CoreModel::C4A);

// trapenb and trapdis: q := B bit 0; A := q's old enables; B := C; C := U.
void ChangeTrapEnables(Simulator &sim, State &s, PriorityState &c, bool enable) {
    std::uint16_t &enables = s.p[c.B & 1u].trapEnables;
    const std::uint32_t old = enables;
    const std::uint32_t bits = c.A & 0xFFFFu;
    enables = static_cast<std::uint16_t>(enable ? old | bits : old & ~bits);
    Reduce(sim, c, old);
}

// gintdis and gintenb: A := the old global enables (C4A: sign-extended from bit 15).
void ChangeGlobalEnables(Simulator &sim, State &s, PriorityState &c, bool enable) {
    const std::uint32_t old = s.globalEnables;
    const std::uint32_t bits = c.A & 0xFFFFu;
    s.globalEnables = static_cast<std::uint16_t>(enable ? old | bits : old & ~bits);
    c.A = sim.ProcessorType == kC4A && (old & 0x8000u) ? old | 0xFFFF0000u : old;
}

// Copies four words between the block at B and the handler (save 0) or save (save 1) words of the
// trap vector block (priority C, group A); `load` copies into the table. The access trap of the
// priority `tested` is raised instead when it is enabled.
void TrapWords(Simulator &sim, State &s, PriorityState &c, int save, bool load, int tested) {
    const int group = static_cast<int>(c.A & 3u);
    const int priority = static_cast<int>(c.C & 1u);
    const std::uint32_t block = c.B;
    Undefine(sim, c);
    const std::uint32_t cause = load ? kTrapLoad : kTrapStore;
    if (s.p[tested].trapEnables & cause) {
        RaiseTrap(sim, cause);
        return;
    }
    for (int word = 0; word < 4; ++word) {
        const std::uint32_t entry = TrapVectorAddress(sim, priority, group, save, word);
        const std::uint32_t at = block + 4 * static_cast<std::uint32_t>(word);
        if (load)
            ProgramWriteWord(sim, entry, ProgramReadWord(sim, at));
        else
            ProgramWriteWord(sim, at, ProgramReadWord(sim, entry));
    }
}

} // namespace

void Trapenb(Simulator &sim, State &s, PriorityState &c) { ChangeTrapEnables(sim, s, c, true); }
void Trapdis(Simulator &sim, State &s, PriorityState &c) { ChangeTrapEnables(sim, s, c, false); }
void Gintdis(Simulator &sim, State &s, PriorityState &c) { ChangeGlobalEnables(sim, s, c, false); }
void Gintenb(Simulator &sim, State &s, PriorityState &c) { ChangeGlobalEnables(sim, s, c, true); }

void Ldtraph(Simulator &sim, State &s, PriorityState &c) {
    TrapWords(sim, s, c, 0, true, static_cast<int>(c.C & 1u));
}
void Sttraph(Simulator &sim, State &s, PriorityState &c) {
    TrapWords(sim, s, c, 0, false, static_cast<int>(c.C & 1u));
}
void Ldtrapped(Simulator &sim, State &s, PriorityState &c) { TrapWords(sim, s, c, 1, true, s.priority); }
void Sttrapped(Simulator &sim, State &s, PriorityState &c) { TrapWords(sim, s, c, 1, false, s.priority); }

void Causeerror(Simulator &sim, State &s, PriorityState &c) {
    const std::uint32_t cause = c.A & 0xFFFFu;
    if (c.A == 0)
        return;
    const int p = s.priority;
    s.p[p].status |= 0x8000u;
    if (c.A & 0x3FC0u) {
        const std::uint32_t process = c.B;
        SchedulerTrap(sim, process & ~3u, static_cast<int>(process & 3u), cause);
        s.p[s.cur().B & 1u].status &= ~0x8000u;
    } else {
        RaiseTrap(sim, cause);
        s.p[p].status &= ~0x8000u;
    }
}

void Iret(Simulator &sim, State &, PriorityState &) { ReturnFromInterrupt(sim); }

} // namespace c2c4

// Shadow-register instructions of the C2/C4 core: the registers of the other priority stored to
// and loaded from an 11-word block {enables, status, W, I, A, B, C, four spare words}.
#include "simulator/cores/operations.h"

#include "isa/processor.h"

namespace c2c4 {
namespace {

const int kC2Type = isa::SimulatorProcessorType(isa::CoreModel::C2);

} // namespace

void Ldshadow(Simulator &sim, State &s, PriorityState &c) {
    const std::uint32_t mask = c.A, block = c.C;
    const int q = static_cast<int>(c.B & 1u);
    if (q != s.priority) {
        PriorityState &p = s.p[q];
        auto word = [&](std::uint32_t i) { return ProgramReadWord(sim, block + 4 * i); };
        if (mask & 1u) {
            const std::uint32_t enables = word(0);
            p.trapEnables = static_cast<std::uint16_t>(enables);
            s.globalEnables = static_cast<std::uint16_t>(enables >> 16);
        }
        if (mask & 2u) {
            p.status = word(1);
            p.W = word(2);
            p.I = word(3);
        }
        if (mask & 4u) {
            p.A = word(4);
            p.B = word(5);
            p.C = word(6);
        }
        if (mask & 8u)
            for (std::uint32_t i = 7; i < 11; ++i)
                word(i); // read and ignored
    }
    Undefine(sim, s.cur());
}

void Stshadow(Simulator &sim, State &s, PriorityState &c) {
    const std::uint32_t mask = c.A, block = c.C;
    const PriorityState &p = s.p[c.B & 1u];
    auto put = [&](std::uint32_t i, std::uint32_t value) { ProgramWriteWord(sim, block + 4 * i, value); };
    if (mask & 1u)
        put(0, p.trapEnables | static_cast<std::uint32_t>(s.globalEnables) << 16);
    if (mask & 2u) {
        put(1, p.status);
        put(2, p.W);
        put(3, sim.ProcessorType == kC2Type ? p.I : s.startIptr);
    }
    if (mask & 4u) {
        put(4, p.A);
        put(5, p.B);
        put(6, p.C);
    }
    if (mask & 8u)
        for (std::uint32_t i = 7; i < 11; ++i)
            put(i, sim.UndefinedValue);
    Undefine(sim, s.cur());
}

} // namespace c2c4

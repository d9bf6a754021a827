// An in-process C2/C4 core for table tests: a simulator with the default RAM map and a core of a
// chosen type, programs assembled by qasm, registers and memory set and read directly, and runs of
// a number of instructions or until the run state leaves "go".
#pragma once

#include "simfixture.h"

#include "qasm.h"
#include "simulator/cores/c2c4.h"

class CoreFixture : public SimTest {
  protected:
    static constexpr std::uint32_t kCode = 0x80010000u;
    static constexpr std::uint32_t kWorkspace = 0x80100000u;

    // A fresh core of the type (1 C4A, 2 C4B, 3 C2), running at high priority with the workspace
    // set and iptr at the code.
    void Boot(int type) {
        sim.ReadSettings();
        sim.SetProcessorType(type);
        sim.BuildDefaultMemoryMap();
        sim.ClearControllerRegisters();
        sim.startIptr = kCode;
        sim.startWptr = kWorkspace;
        sim.ActiveCore.ResetCore(sim);
        err.Clear();
    }

    // Assembles the source at the code address and loads it.
    void Load(const std::string &source, std::uint32_t at = kCode) {
        qasm::Result r = qasm::Assemble(".org " + std::to_string(at) + "\n" + source);
        ASSERT_TRUE(r.ok) << r.error;
        for (const auto &[address, byte] : r.image.bytes)
            sim.PokeByte(address, byte);
        symbols = r.image.symbols;
    }

    // Runs instructions as the run loop does: the scheduling step, then fetch and execute while a
    // process is active. Stops after n steps or when the run state leaves "go".
    void Run(int n) {
        for (int i = 0; i < n && sim.runState == kRunGo; ++i) {
            if (sim.ActiveCore.ScheduleStep(sim, sim.GetState(kTagIptr)))
                break;
            if (!sim.ActiveCore.ProcessActive(sim))
                continue;
            int function = 0;
            std::uint32_t operand = 0;
            sim.FetchInstruction(&function, &operand);
            sim.ActiveCore.ExecuteInstruction(sim, function, operand);
        }
    }

    std::uint32_t A() { return sim.GetState(kTagAreg); }
    std::uint32_t B() { return sim.GetState(kTagBreg); }
    std::uint32_t C() { return sim.GetState(kTagCreg); }
    void SetABC(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
        sim.SetState(kTagAreg, a);
        sim.SetState(kTagBreg, b);
        sim.SetState(kTagCreg, c);
    }
    c2c4::State &core() { return sim.coreState.c2c4; }
    std::uint32_t U() const { return sim.UndefinedValue; }

    std::map<std::string, std::uint32_t> symbols;
};

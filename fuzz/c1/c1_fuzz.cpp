// The C1 core on a random program: the input is a code image run from on-chip memory, after an
// optional start-up of the queue and vector words (first byte odd: NotProcess in all of them, so
// tasks and exceptions are reachable; even: the undefined word), once with the fast path and once
// with it forced off. Both runs must end in
// the same state: registers, instruction count, memory, messages and exit status.
// The runs are bounded by the event queue: interrupt events at a fixed count whose handler addresses
// no handler word holds end both runs with a fatal error at exactly that count. Nothing is loaded
// from files and no trap handler is installed.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "simulator/cores/c1.h"
#include "simulator/simulator.h"

namespace {

constexpr std::uint32_t kCode = 0x80001000u;
constexpr std::uint32_t kWorkspace = 0x80010000u;
constexpr std::size_t kMaxCode = 4096;
constexpr double kFenceCount = 5000;

struct Outcome {
    int status = -1;
    double instructions = 0;
    std::vector<std::uint32_t> registers;
    std::vector<unsigned char> ram;
    std::string messages;
};

Outcome Run(bool vectors, const std::uint8_t *code, std::size_t size, bool forceSlow) {
    char *text = nullptr;
    std::size_t length = 0;
    std::FILE *messages = open_memstream(&text, &length);
    Outcome o;
    {
        Simulator sim;
        sim.errorStream = messages;
        sim.traceStream = messages;
        sim.exitFunction = [](int status) { throw SimulatorExit{status}; };
        sim.coreState.fast.forceSlow = forceSlow;
        try {
            sim.ReadSettings();
            sim.quiet = true;
            sim.SetProcessorType(4);
            sim.memoryConfig.bootFileGiven = true; // no ROM: the code runs from on-chip memory
            sim.BuildDefaultMemoryMap();
            sim.ClearControllerRegisters();
            if (vectors)
                for (std::uint32_t a = 0x80000000u; a < 0x80000440u; a += 4)
                    sim.PokeWord(a, 0x80000000u);
            for (std::size_t i = 0; i < size; ++i)
                sim.PokeByte(kCode + static_cast<std::uint32_t>(i), code[i]);
            for (std::int32_t target : {0x7FFF0001, 0x7FFF0003, 0x7FFF0005, 0x7FFF0007})
                sim.controller.events.push_back({target, 0, kFenceCount, 0});
            sim.startIptr = kCode;
            sim.startWptr = kWorkspace;
            sim.SetStartState();
            sim.ActiveCore.ResetCore(sim);
            sim.instructionCount = 1.0;
            sim.cleanupEntered = true; // keep the memory for the comparison
            sim.RunLoop();
        } catch (const SimulatorExit &e) {
            o.status = e.status;
        }
        o.instructions = sim.instructionCount;
        for (int tag : {1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 21, 22, 27, 31, 32, 36, 37, 38, 44, 45, 58})
            o.registers.push_back(sim.GetState(tag));
        if (SimSegment *ram = sim.segments.FindSegment(0x80000000u); ram && ram->backing)
            o.ram.assign(ram->backing, ram->backing + ram->size);
    }
    std::fclose(messages);
    o.messages.assign(text, length);
    std::free(text);
    return o;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    static const bool ready = [] {
        // A small memory keeps each run cheap; no setting of the caller's environment counts.
        setenv("RSIM_MEMSIZE", "#20000", 1);
        setenv("RSIM_QUIET", "1", 1);
        return true;
    }();
    (void)ready;
    if (size < 2 || size > kMaxCode + 1)
        return 0;
    const bool vectors = data[0] & 1;
    Outcome fast = Run(vectors, data + 1, size - 1, false);
    Outcome slow = Run(vectors, data + 1, size - 1, true);
    if (fast.status != slow.status || fast.instructions != slow.instructions ||
        fast.registers != slow.registers || fast.ram != slow.ram || fast.messages != slow.messages) {
        std::fprintf(stderr, "fast and slow paths differ: status %d/%d, instructions %.0f/%.0f\n",
                     fast.status, slow.status, fast.instructions, slow.instructions);
        for (std::size_t i = 0; i < fast.registers.size() && i < slow.registers.size(); ++i)
            if (fast.registers[i] != slow.registers[i])
                std::fprintf(stderr, "  state #%zu: %08x/%08x\n", i, static_cast<unsigned>(fast.registers[i]),
                             static_cast<unsigned>(slow.registers[i]));
        if (fast.messages != slow.messages)
            std::fprintf(stderr, "  messages:\n%s\n---\n%s\n", fast.messages.c_str(), slow.messages.c_str());
        std::abort();
    }
    return 0;
}

// The C2/C4 core on a random program: the input is the core type (first byte) and a code image run
// from on-chip memory, once with the fast path and once with it forced off. Both runs must end in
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

#include "simulator/cores/c2c4.h"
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

Outcome Run(int type, const std::uint8_t *code, std::size_t size, bool forceSlow) {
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
            sim.SetProcessorType(type);
            sim.memoryConfig.bootFileGiven = true; // no ROM: the code runs from on-chip memory
            sim.BuildDefaultMemoryMap();
            sim.ClearControllerRegisters();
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
        for (int tag : {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 23,
                        24, 25, 26, 27, 28, 31, 32, 33, 34, 35, 36, 37, 38, 42, 43, 44, 45, 46, 47, 48, 49,
                        50, 51, 52, 53, 54, 55, 56, 58, 59, 61, 62, 63, 64, 65, 66, 67, 68, 69})
            o.registers.push_back(sim.GetState(tag));
        o.registers.push_back(static_cast<std::uint32_t>(sim.coreState.c2c4.clockStep));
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
    int type = 1 + data[0] % 3; // 1 C4A, 2 C4B, 3 C2
    Outcome fast = Run(type, data + 1, size - 1, false);
    Outcome slow = Run(type, data + 1, size - 1, true);
    if (fast.status != slow.status || fast.instructions != slow.instructions || fast.registers != slow.registers ||
        fast.ram != slow.ram || fast.messages != slow.messages) {
        std::fprintf(stderr, "fast and slow paths differ: status %d/%d, instructions %.0f/%.0f\n", fast.status,
                     slow.status, fast.instructions, slow.instructions);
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

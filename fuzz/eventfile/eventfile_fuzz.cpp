// The simulator's event files (`-ev`): interrupt events, device events and the tick schedules, read
// from memory. Each input starts from an empty interrupt controller. The tick schedules of a file that
// was read must come out sorted, as the clocks walk them with a cursor.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "simulator/simulator.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    static std::FILE *sink = std::fopen("/dev/null", "w");
    static Simulator *sim = [] {
        auto *s = new Simulator;
        s->errorStream = sink;
        s->traceStream = sink;
        s->exitFunction = [](int status) { throw SimulatorExit{status}; };
        return s;
    }();
    if (size == 0)
        return 0;
    sim->controller = InterruptController();
    std::FILE *file = fmemopen(const_cast<std::uint8_t *>(data), size, "rb");
    if (!file)
        std::abort();
    bool refused = false;
    try {
        sim->ReadEventFile(file, "events");
    } catch (const SimulatorExit &) {
        refused = true; // a refused file ends the simulator: what was read so far is never used
    }
    std::fclose(file);
    const InterruptController &ic = sim->controller;
    const bool sorted = std::is_sorted(ic.ticks.begin(), ic.ticks.end()) &&
                        std::is_sorted(ic.lowTicks.begin(), ic.lowTicks.end());
    if (!refused && !sorted)
        std::abort();
    return 0;
}

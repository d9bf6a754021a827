// The trace mode (RSIM_TRACEMODE, `-trace`): a level, or level.count items each ended by one
// character. Whatever the text, the schedule's next count must be one of its pairs (or 0) and the
// pairs must be consumed in order.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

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
    // A setting is a C string: it ends at the first NUL.
    const std::string text(reinterpret_cast<const char *>(data), size);
    sim->ParseTraceMode(text.c_str());
    const auto &pairs = sim->traceSchedule;
    if (sim->traceNext > pairs.size())
        std::abort();
    if (sim->traceNext < pairs.size() ? sim->traceNextCount != pairs[sim->traceNext].count
                                      : sim->traceNextCount != 0)
        std::abort();
    return 0;
}

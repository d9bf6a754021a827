// The simulator's cycle statistics definition files (`-statdef`): memory ranges and instruction
// costs read from a file, then the instruction records built from them. Each input starts from
// fresh statistics on a C2 core.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "simulator/simulator.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    static std::FILE *sink = std::fopen("/dev/null", "w");
    static std::string path = [] {
        char name[] = "/tmp/statdef-fuzz.XXXXXX";
        const int fd = mkstemp(name);
        if (fd < 0)
            std::abort();
        close(fd);
        return std::string(name);
    }();
    static Simulator *sim = [] {
        auto *s = new Simulator;
        s->errorStream = sink;
        s->traceStream = sink;
        s->exitFunction = [](int status) { throw SimulatorExit{status}; };
        s->SetProcessorType(3);
        return s;
    }();
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        std::abort();
    if (size)
        std::fwrite(data, 1, size, f);
    std::fclose(f);
    setenv("RSIM_STATDEF", path.c_str(), 1);
    sim->stats = CycleStatistics();
    try {
        sim->stats.StatsOn(*sim, true);
    } catch (const SimulatorExit &) {
    }
    sim->stats.StatsOff(*sim);
    return 0;
}

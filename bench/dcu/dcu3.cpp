// The third-generation debug-unit manager over an in-process monitor: the monitor requests of
// discovery and Init on a unit of 4 trigger inputs, a jump-trace engine, 8 comparator units and 4
// capture units. Goal: two immediate reads at construction and one per Init; every other register
// access queued.
#include "bench/dcu/countingmonitor.h"
#include "debugger/target/dcu/dcu3manager.h"

#include <benchmark/benchmark.h>

namespace {

constexpr std::uint32_t kBase = 0x100000;

void Prepare(CountingMonitor *monitor) {
    monitor->unit.WriteWord(kBase + dcu3::kCapability, 4 | 1u << 5 | 8u << 6 | 4u << 11);
    monitor->unit.WriteWord(kBase + dcu3::kSequence,
                            4 | 1u << 5 | 8u << 6 | 4u << 11 | 4u << 16 | 1u << 21 | 8u << 22);
}

void BM_Discovery(benchmark::State &state) {
    CountingMonitor monitor;
    Prepare(&monitor);
    long immediate = 0, queued = 0;
    for (auto _ : state) {
        monitor.immediate = monitor.queued = 0;
        DCU3Manager manager(kBase, &monitor);
        benchmark::DoNotOptimize(&manager);
        immediate = monitor.immediate;
        queued = monitor.queued;
    }
    // Construction runs Init: its one read is counted here too.
    state.counters["immediate"] = static_cast<double>(immediate);
    state.counters["queued"] = static_cast<double>(queued);
}

void BM_Init(benchmark::State &state) {
    CountingMonitor monitor;
    Prepare(&monitor);
    DCU3Manager manager(kBase, &monitor);
    long immediate = 0, queued = 0;
    for (auto _ : state) {
        monitor.immediate = monitor.queued = 0;
        manager.Init();
        immediate = monitor.immediate;
        queued = monitor.queued;
    }
    state.counters["immediate"] = static_cast<double>(immediate);
    state.counters["queued"] = static_cast<double>(queued);
}

} // namespace

BENCHMARK(BM_Discovery);
BENCHMARK(BM_Init);

BENCHMARK_MAIN();

// The second-generation debug-unit manager over an in-process monitor that applies word operations
// to the emulated unit's memory: how many immediate (round-trip) and queued operations each debugger
// action costs, and how a full 16,384-word trace buffer downloads.
#include "bench/dcu/countingmonitor.h"
#include "debugger/target/dcu/dcu2manager.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

// Runs one debugger action per pass on a manager brought back by Reset, with the prepare step
// outside the timed part. The counters reported at the end are those of the last pass alone, not a
// sum, so they read directly as operations per action.
void Traffic(benchmark::State &state, const std::function<void(DCU2Manager &)> &prepare,
             const std::function<void(DCU2Manager &)> &action) {
    CountingMonitor monitor;
    DCU2Manager manager;
    manager.SetMonitor(&monitor);
    long immediate = 0, queued = 0;
    for (auto _ : state) {
        state.PauseTiming();
        manager.Reset();
        prepare(manager);
        // Zeroed only after Reset and prepare, whose own word operations would otherwise be
        // charged to the action.
        monitor.immediate = monitor.queued = 0;
        state.ResumeTiming();
        action(manager);
        immediate = monitor.immediate;
        queued = monitor.queued;
    }
    state.counters["immediate"] = static_cast<double>(immediate);
    state.counters["queued"] = static_cast<double>(queued);
}

void Nothing(DCU2Manager &) {}

void BM_SingleAddressBreakpoint(benchmark::State &state) {
    Traffic(state, Nothing, [](DCU2Manager &m) {
        m.SetupCompare(kCompareCode, 0x100, 0, 0, 0xF, 1, 0, 0, 1, kActionStop, DCU_NO_EVENT, DCU_NO_EVENT, 0,
                       0, 0);
    });
}

void BM_CounterBreakpoint(benchmark::State &state) {
    Traffic(state, Nothing, [](DCU2Manager &m) {
        // The same call as in BM_SingleAddressBreakpoint but for the sixth argument, 5 in place of
        // 1, so the two results differ by the cost of that argument alone.
        m.SetupCompare(kCompareCode, 0x100, 0, 0, 0xF, 5, 0, 0, 1, kActionStop, DCU_NO_EVENT, DCU_NO_EVENT, 0,
                       0, 0);
    });
}

void BM_Watchpoint(benchmark::State &state) {
    Traffic(state, Nothing, [](DCU2Manager &m) {
        m.SetupCompare(kCompareWriteWatch, 0x2000, 0x2010, 0, 0xF, 1, 0, 0, 1, kActionStop, DCU_NO_EVENT,
                       DCU_NO_EVENT, 0, 0, 0);
    });
}

void BM_SingleStep(benchmark::State &state) {
    Traffic(state, Nothing, [](DCU2Manager &m) {
        m.SetupSingleStep();
        m.OnStepped();
    });
}

void BM_TraceSetUp(benchmark::State &state) {
    Traffic(state, Nothing, [](DCU2Manager &m) { m.SetJumpTrace(0x100000, 1024, 6, 0, 0, 0); });
}

void BM_Removal(benchmark::State &state) {
    Traffic(
        state,
        [](DCU2Manager &m) {
            m.SetupCompare(kCompareCode, 0x100, 0, 0, 0xF, 1, 0, 0, 1, kActionStop, DCU_NO_EVENT,
                           DCU_NO_EVENT, 0, 0, 0);
        },
        [](DCU2Manager &m) { m.RemoveCompare(0); });
}

// A full 16,384-word buffer: PeekBytes requests of at most the monitor's block size.
void BM_TraceGetTraceFull(benchmark::State &state) {
    CountingMonitor monitor;
    DCU2Manager manager;
    manager.SetMonitor(&monitor);
    manager.SetJumpTrace(0x100000, 16384, 2, 0, 0, 0);
    // Must follow SetJumpTrace, which programs the trace registers. Reading the word back and
    // setting just bit 17 keeps the bits already there. The monitor applies queued writes at once,
    // so the value read is current.
    monitor.unit.WriteWord(dcu2::kJumpTraceProps, monitor.unit.ReadWord(dcu2::kJumpTraceProps) | (1u << 17));
    std::vector<std::uint32_t> out(16384);
    long peeks = 0;
    for (auto _ : state) {
        monitor.peeks = 0;
        // 65536 is the size of out in bytes: 16,384 words of 4 bytes.
        benchmark::DoNotOptimize(manager.TraceGetTrace(out.data(), 65536, 0));
        peeks = monitor.peeks;
    }
    // The request count is zeroed in each pass and so stands for one download, while largestPeek
    // is never reset and is the maximum over the whole run.
    state.counters["peek_requests"] = static_cast<double>(peeks);
    state.counters["largest_peek"] = monitor.largestPeek;
}

BENCHMARK(BM_SingleAddressBreakpoint);
BENCHMARK(BM_CounterBreakpoint);
BENCHMARK(BM_Watchpoint);
BENCHMARK(BM_SingleStep);
BENCHMARK(BM_TraceSetUp);
BENCHMARK(BM_Removal);
BENCHMARK(BM_TraceGetTraceFull)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

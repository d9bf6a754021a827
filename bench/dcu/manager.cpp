// The second-generation debug-unit manager over an in-process monitor that applies word operations
// to the emulated unit's memory: how many immediate (round-trip) and queued operations each debugger
// action costs, and how a full 16,384-word trace buffer downloads.
#include "debugger/target/dcu/dcu2manager.h"
#include "tests/tools/unitemu/unitengine.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

// Counts operations; every other request answers as a unit would.
class CountingMonitor : public TapMonitor {
  public:
    CountingMonitor() : TapMonitor(nullptr) { connected = 1; }
    int GetEventHandles(WaitHandle *, int) override { return 0; }
    int PrepareWait() override { return 0; }
    int HandleEvent(WaitHandle) override { return 1; }
    int Connect(const char *, const char *) override { return 1; }
    int Disconnect() override { return 1; }
    int SetCore(std::uint32_t, std::uint32_t, std::uint32_t) override { return 1; }
    int FlushWordIOStore() override { return 1; }
    int Reset() override { return 1; }
    int GetDeviceId(std::uint32_t *) override { return 1; }
    int GetPrivateID(std::uint32_t *, std::uint32_t *, std::uint32_t *) override { return 0; }
    std::uint32_t JtagCtrk(std::uint32_t, std::uint32_t) override { return 0; }
    int WordIO(int, WordIOOperation *) override { return 1; }
    int MemSet(std::uint32_t, int, std::uint32_t, int) override { return 1; }
    int MemFill(std::uint32_t, std::uint32_t, const void *, int, int) override { return 1; }
    std::uint32_t MemSearch(std::uint32_t, std::uint32_t, const void *, int, int) override { return 0; }
    int MemCompare(std::uint32_t, std::uint32_t, std::uint32_t, int) override { return 0; }
    int MemCopy(std::uint32_t, std::uint32_t, std::uint32_t, int) override { return 1; }
    int SetHostedMemoryRange(std::uint32_t, std::uint32_t) override { return 1; }
    int ProfileSendTree(const void *, int) override { return 1; }
    int ProfileGetTree(void **, int *) override { return 0; }
    int ProfileStop() override { return 1; }
    int ProfileStart() override { return 1; }
    int PeekBytes(std::uint32_t address, void *buffer, int length, int) override {
        ++peeks;
        largestPeek = std::max(largestPeek, length);
        auto *out = static_cast<unsigned char *>(buffer);
        for (int i = 0; i < length; ++i)
            out[i] = unit.ReadByte(address + static_cast<std::uint32_t>(i));
        return 1;
    }
    int PokeBytes(std::uint32_t, const void *, int, int) override { return 1; }
    int SingleWordIO(std::uint32_t w0, std::uint32_t w1, std::uint32_t w2, int,
                     std::uint32_t *result) override {
        std::uint32_t word = (unit.ReadWord(w0) & ~w1) | w2;
        unit.WriteWord(w0, word);
        if (result) {
            ++immediate;
            *result = word;
        } else {
            ++queued;
        }
        return 1;
    }

    UnitEngine unit;
    long immediate = 0, queued = 0, peeks = 0;
    int largestPeek = 0;
};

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
    monitor.unit.WriteWord(dcu2::kJumpTraceProps, monitor.unit.ReadWord(dcu2::kJumpTraceProps) | (1u << 17));
    std::vector<std::uint32_t> out(16384);
    long peeks = 0;
    for (auto _ : state) {
        monitor.peeks = 0;
        benchmark::DoNotOptimize(manager.TraceGetTrace(out.data(), 65536, 0));
        peeks = monitor.peeks;
    }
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

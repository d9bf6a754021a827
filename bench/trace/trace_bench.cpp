/*
 * Measures the throughput of the trace code at three levels: the in-memory store and its reader,
 * the traceload and tracedump commands, and an upload from an emulated unit over TCP. The first
 * two benchmarks use TraceStore alone. The command benchmarks go through Session, which builds a
 * scratch folder, opens a core space and turns a failed command into an exception. The upload
 * benchmark makes its own server, kernel and configuration. Session and the upload both change the
 * process's working directory, so each must leave its folder before deleting it.
 */
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <unistd.h>

#include "debugger/engine/debugger.h"
#include "debugger/engine/spacecommands.h"
#include "debugger/exec/exec.h"
#include "debugger/symbols/symbols.h"
#include "debugger/target/dcu/dcu2manager.h"
#include "debugger/target/targetspace.h"
#include "debugger/target/tests/kernelspace.h"
#include "debugger/target/traceconfig.h"
#include "debugger/target/tracestore.h"
#include "support/base/exceptions.h"
#include "support/cl/cl.h"
#include "tests/tools/unitemu/bootimage.h"
#include "tests/tools/unitemu/unittcp.h"

#include <chrono>
#include <cstdlib>
#include <vector>

namespace {

constexpr std::size_t kStoreWords = 10'000'000;
constexpr std::size_t kFileWords = 1'000'000;

// The store is built and destroyed inside the timed loop, so each iteration pays for growth from
// empty and for the release, not only for the appends.
void BM_StoreAppend(benchmark::State &state) {
    for (auto _ : state) {
        TraceStore store;
        for (std::size_t i = 0; i < kStoreWords; ++i)
            store.Append(static_cast<std::uint32_t>(i));
        benchmark::DoNotOptimize(store.Total());
    }
    state.counters["words/s"] = benchmark::Counter(static_cast<double>(kStoreWords) * state.iterations(),
                                                   benchmark::Counter::kIsRate);
}

// The store is filled once, outside the timing; a new reader in each iteration starts the walk
// again.
void BM_ReaderWalk(benchmark::State &state) {
    TraceStore store;
    for (std::size_t i = 0; i < kStoreWords; ++i)
        store.Append(static_cast<std::uint32_t>(i));
    for (auto _ : state) {
        // The sum exceeds 32 bits and wraps, which is well defined for unsigned values. It only
        // gives the reads a result that DoNotOptimize can keep alive.
        std::uint32_t sum = 0;
        TraceReader reader(&store);
        for (; !reader.AtEnd(); reader.Advance())
            sum += reader.Word();
        benchmark::DoNotOptimize(sum);
    }
    state.counters["words/s"] = benchmark::Counter(static_cast<double>(kStoreWords) * state.iterations(),
                                                   benchmark::Counter::kIsRate);
}

// A core-dump space in a scratch directory holding t.trc (a million words) and its include file.
class Session {
  public:
    Session()
        : directory(std::filesystem::temp_directory_path() / ("qp44-trace-" + std::to_string(getpid()))) {
        // The library may call a benchmark function several times, making a Session each time; the
        // static initializer runs the three installs only once per process.
        static bool installed = (InstallSymbols(), InstallExec(), InstallTarget(), true);
        (void)installed;
        std::filesystem::create_directories(directory);
        // The files below and the name in "traceload t" are relative, so this must come before
        // them.
        std::filesystem::current_path(directory);
        std::FILE *file = std::fopen("t.trc", "w");
        char hex[kTraceWordLength];
        for (std::size_t i = 0; i < kFileWords; ++i) {
            // Words step by 4 from 0x80000000, the last being 0x80000000 + 4 * 999,999 =
            // 0x803D08FC. The text is written by its size, so it needs no terminating null.
            FormatTraceWord(static_cast<std::uint32_t>(0x80000000u + 4 * i), hex);
            std::fwrite(hex, 1, sizeof hex, file);
            std::fputc('\n', file);
        }
        std::fclose(file);
        std::fclose(std::fopen("t.in", "w"));
        Run("core\n");
    }
    ~Session() {
        // Runs while frontEnd still exists, since members are destroyed after this body. The
        // folder is removed last, once the process has moved out of it.
        ShutdownSpaces();
        std::filesystem::current_path(std::filesystem::temp_directory_path());
        std::filesystem::remove_all(directory);
    }
    void Run(const std::string &text) {
        // The throw stands outside the guarded region, which reports failure only through its
        // result.
        if (GuardedRegion([&] { frontEnd.Execute(text); }) != 0)
            throw std::runtime_error(text + ": " + clerrorreport());
    }

    std::filesystem::path directory;
    SilentDebugger frontEnd;
};

void BM_TraceLoad(benchmark::State &state) {
    Session session;
    for (auto _ : state)
        session.Run("traceload t\n");
    state.counters["lines/s"] =
        benchmark::Counter(static_cast<double>(kFileWords) * state.iterations(), benchmark::Counter::kIsRate);
}

void BM_TraceDump(benchmark::State &state) {
    Session session;
    // Loaded before the loop, so that only the dump is timed.
    session.Run("traceload t\n");
    for (auto _ : state)
        session.Run("tracedump d\n");
    state.counters["lines/s"] =
        benchmark::Counter(static_cast<double>(kFileWords) * state.iterations(), benchmark::Counter::kIsRate);
}

// ---- Upload over TCP ----

constexpr char kUnitAddress[] = "127.0.42.50";
constexpr std::uint32_t kTraceBuffer = 0x80010000;
constexpr std::uint32_t kTraceWords = 16384;

class NoHandlers : public SpaceEventHandler {
  public:
    void HandleTrigger(int) override {}
    void HandleError(const char *) override {}
    int HandleInform(std::uint32_t, int *) override { return 0; }
    void HandleStopped() override {}
    void HandleTraceDownload(std::int32_t, int) override {}
    void HandleBreakpoint(int, std::int32_t, std::uint32_t) override {}
    void HandleKernelError(int) override {}
    TrapHandler *GetTrapHandler() override { return nullptr; }
    DCUManager *GetDcuManager() override { return nullptr; }
};

// A full 16,384-word second-generation buffer on the emulated unit's TCP role, reached through
// tm_zeb_soc and the JTAG kernel: from the stop to the words in the store.
void BM_UploadFullBufferOverTcp(benchmark::State &state) {
    // Declared outside the inner block, so the server outlives the kernel connected to it.
    UnitTcpServer unit(kUnitAddress);
    const auto dir = std::filesystem::temp_directory_path() / ("qp44-traceup-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const auto old = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    WriteBootImage((dir / "tmzeb.rcu").string(), {64, 0, 0, 0, 0, 0});
    ::setenv("QP44ROOT", QP44_BUILD_ROOT, 1);
    {
        NoHandlers handlers;
        TapKernel kernel(&handlers);
        DCU2Manager manager;
        // A server that is not listening short-circuits the test, and no connection is tried.
        if (!unit.Listening() || !kernel.Connect((std::string("zeb ") + kUnitAddress).c_str())) {
            state.SkipWithError("cannot connect");
        } else {
            kernel.SetCore(&manager, 2, 1, 0x3000);
            KernelSpace space(&kernel);
            TraceConfig config(&space);
            config.SetSize(kTraceWords);
            config.SetLocation(kTraceBuffer);
            config.SetRecord(TraceConfig::kRecordFrom | TraceConfig::kRecordTo);
            config.SetWrap(false);
            config.SetJumpTrace();
            std::vector<std::uint32_t> words(kTraceWords);
            for (std::uint32_t i = 0; i < kTraceWords; ++i)
                words[i] = 0x80000000u + 4 * i;
            // The length is in bytes: 16,384 * 4 = 65,536, filling 0x80010000 to 0x8001FFFF. One
            // fill serves all iterations.
            kernel.PokeBytes(kTraceBuffer, kTraceWords * 4, reinterpret_cast<unsigned char *>(words.data()),
                             0);
            for (auto _ : state) {
                // Resetting the configuration and setting bit 17 (0x20000) are left out of the
                // time. The register is read first so that its other bits are kept.
                state.PauseTiming();
                config.Clear();
                // The unit reports its buffer full.
                kernel.PokeWord(dcu2::kJumpTraceProps, kernel.PeekWord(dcu2::kJumpTraceProps, 1) | 1u << 17,
                                1);
                state.ResumeTiming();
                config.Upload();
            }
            // The expected count is one buffer, however many iterations ran.
            if (config.WordsUploaded() != kTraceWords)
                state.SkipWithError("the buffer did not arrive whole");
            kernel.Disconnect();
        }
    }
    std::filesystem::current_path(old);
    std::filesystem::remove_all(dir);
}

} // namespace

BENCHMARK(BM_StoreAppend)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReaderWalk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TraceLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TraceDump)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UploadFullBufferOverTcp)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();

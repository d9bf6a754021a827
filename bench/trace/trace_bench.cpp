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
#include "debugger/target/targetspace.h"
#include "debugger/target/traceconfig.h"
#include "debugger/target/tracestore.h"
#include "support/base/exceptions.h"
#include "support/cl/cl.h"

namespace {

constexpr std::size_t kStoreWords = 10'000'000;
constexpr std::size_t kFileWords = 1'000'000;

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

void BM_ReaderWalk(benchmark::State &state) {
    TraceStore store;
    for (std::size_t i = 0; i < kStoreWords; ++i)
        store.Append(static_cast<std::uint32_t>(i));
    for (auto _ : state) {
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
        static bool installed = (InstallSymbols(), InstallExec(), InstallTarget(), true);
        (void)installed;
        std::filesystem::create_directories(directory);
        std::filesystem::current_path(directory);
        std::FILE *file = std::fopen("t.trc", "w");
        char hex[kTraceWordLength];
        for (std::size_t i = 0; i < kFileWords; ++i) {
            FormatTraceWord(static_cast<std::uint32_t>(0x80000000u + 4 * i), hex);
            std::fwrite(hex, 1, sizeof hex, file);
            std::fputc('\n', file);
        }
        std::fclose(file);
        std::fclose(std::fopen("t.in", "w"));
        Run("core\n");
    }
    ~Session() {
        ShutdownSpaces();
        std::filesystem::current_path(std::filesystem::temp_directory_path());
        std::filesystem::remove_all(directory);
    }
    void Run(const std::string &text) {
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
    session.Run("traceload t\n");
    for (auto _ : state)
        session.Run("tracedump d\n");
    state.counters["lines/s"] =
        benchmark::Counter(static_cast<double>(kFileWords) * state.iterations(), benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(BM_StoreAppend)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReaderWalk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TraceLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TraceDump)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();

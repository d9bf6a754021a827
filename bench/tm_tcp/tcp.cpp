// tm_zeb_soc, loaded through the debugger's loader, against the emulated unit's TCP role on a
// loopback address: word round trips, memory throughput and a boot that loads a 1 MiB image.
#include "debugger/target/tmload/tmload.h"
#include "tests/tools/unitemu/bootimage.h"
#include "tests/tools/unitemu/unittcp.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The servers listen on this address and Setup::Connect puts it into the module's text, so both
// sides follow one constant.
const char kAddress[] = "127.0.42.1";

// Drops the messages; the module needs a sink, but nothing here looks at what arrives.
class NullSink : public DcuMessageSink {
  public:
    int OnDcuMessage(DcuMessage *) override { return 1; }
};

// A working directory holding the boot image, and the module loaded from the build.
struct Setup {
    // The old directory is remembered before the change so that the destructor can go back to it.
    // The working directory belongs to the whole process, so two Setups must not overlap.
    explicit Setup(std::uint32_t codeSize) {
        dir = fs::temp_directory_path() / ("tm_tcp-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        WriteBootImage((dir / "tmzeb.rcu").string(), {codeSize, 0, 0, 0, 0, 0});
        ::setenv("QP44ROOT", QP44_BUILD_ROOT, 1);
        old = fs::current_path();
        fs::current_path(dir);
    }
    // Leaves the directory before deleting it, so the process isn't left in one that no longer
    // exists.
    ~Setup() {
        fs::current_path(old);
        fs::remove_all(dir);
    }
    // Creating the module fills kind, name and parameters from the text, and Connect uses the last
    // two. If either call fails, the unique_ptr deletes what was created and the caller gets null.
    // The module is given a pointer to sink, so the Setup has to outlive the returned monitor.
    std::unique_ptr<TapMonitor> Connect() {
        char kind[256], name[256], parameters[256];
        std::string text = std::string("zeb ") + kAddress;
        std::unique_ptr<TapMonitor> tm(CreateTargetModule(text.c_str(), &sink, kind, name, parameters, 256));
        if (!tm || !tm->Connect(name, parameters))
            return nullptr;
        return tm;
    }
    fs::path dir, old;
    NullSink sink;
};

// The order of the declarations matters: locals are destroyed in reverse, so the monitor goes
// first, then the Setup with its sink, and the server last.
void BM_WordReadRoundTrip(benchmark::State &state) {
    UnitTcpServer unit(kAddress);
    Setup setup(64);
    auto tm = setup.Connect();
    if (!tm)
        return state.SkipWithError("cannot connect");
    std::vector<double> samples;
    std::uint32_t word = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        tm->SingleWordIO(0x3000, 0, 0, 0, &word);
        samples.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(samples.begin(), samples.end());
    // The registration fixes 20,000 iterations, so there are samples to index: the median is at
    // 10,000 and the 99th percentile at 19,800.
    state.counters["median_us"] = samples[samples.size() / 2];
    state.counters["p99_us"] = samples[samples.size() * 99 / 100];
}

void BM_PeekMegabyte(benchmark::State &state) {
    UnitTcpServer unit(kAddress);
    Setup setup(64);
    auto tm = setup.Connect();
    if (!tm)
        return state.SkipWithError("cannot connect");
    std::vector<unsigned char> buffer(1000);
    // A pass takes 1,049 requests: 1,048 of 1,000 bytes and a last one of 576, which std::min cuts
    // to fit.
    const int total = 1 << 20;
    for (auto _ : state)
        for (int done = 0; done < total; done += 1000)
            tm->PeekBytes(static_cast<std::uint32_t>(done), buffer.data(), std::min(1000, total - done), 0);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * total);
}

// From Connect to connected, with a 1 MiB image loaded each time.
void BM_BootWithImage(benchmark::State &state) {
    // The image is written once, outside the loop, so the timing covers loading it but not
    // creating it.
    Setup setup(1 << 20);
    for (auto _ : state) {
        state.PauseTiming();
        // Each boot gets a new server, started with the clock stopped.
        auto unit = std::make_unique<UnitTcpServer>(kAddress);
        state.ResumeTiming();
        auto tm = setup.Connect();
        if (!tm)
            return state.SkipWithError("cannot connect");
        state.PauseTiming();
        // The monitor goes while its server is still running, and both are gone before the next
        // iteration uses the same address again.
        tm.reset();
        unit.reset();
        state.ResumeTiming();
    }
}

// Real time is used because much of a round trip is spent waiting for the other side, which this
// thread's CPU time would miss.
BENCHMARK(BM_WordReadRoundTrip)->Iterations(20000)->UseRealTime();
BENCHMARK(BM_PeekMegabyte)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BootWithImage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

} // namespace

BENCHMARK_MAIN();

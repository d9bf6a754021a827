// tm_zeb_ppi on the emulated IEEE-1284 driver (polled) and tm_zun_usb on the emulated pipes (event
// mode): memory throughput, and an idle polled connection's polls and CPU time.
#include "debugger/target/tmload/tmload.h"
#include "tests/tools/unitemu/bootimage.h"
#include "tests/tools/unitemu/zebparunit.h"
#include "tests/tools/unitemu/zunusbunit.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Target module messages are dropped, so printing them adds nothing to the measured times.
class NullSink : public DcuMessageSink {
  public:
    int OnDcuMessage(DcuMessage *) override { return 1; }
};

// Declare it first in a benchmark: the unit needs its directory and the connection its sink, and
// destruction in reverse order lets both go before the directory is removed.
struct Place {
    Place() {
        dir = fs::temp_directory_path() / ("bench-zeb-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        ::setenv("QP44_UNITS", dir.c_str(), 1);
        ::setenv("QP44ROOT", QP44_BUILD_ROOT, 1);
        ::setenv("HOME", dir.c_str(), 1);
        ::unsetenv("XDG_CONFIG_HOME");
        WriteBootImage((dir / "tmzeb.rcu").string(), {4096, 0, 0, 0, 0, 0});
        // Kept so that the destructor can leave the directory before deleting it; the process
        // would otherwise stay in a path that no longer exists.
        old = fs::current_path();
        fs::current_path(dir);
    }
    ~Place() {
        fs::current_path(old);
        fs::remove_all(dir);
    }
    // Splits the text into a kind, a name and parameters, and gives null when the module cannot be
    // created or does not connect. The module is handed the address of this object's sink, so it
    // must not outlive the Place.
    std::unique_ptr<TapMonitor> Connect(const char *text) {
        char kind[256], name[256], parameters[256];
        std::unique_ptr<TapMonitor> tm(CreateTargetModule(text, &sink, kind, name, parameters, 256));
        if (!tm || !tm->Connect(name, parameters))
            return nullptr;
        return tm;
    }
    fs::path dir, old;
    NullSink sink;
};

// One iteration reads 1 MiB from 0x100000 in 1000-byte pieces: 1048 full ones, then a last one of
// 1048576 - 1048000 = 576 bytes.
void PeekMiB(benchmark::State &state, TapMonitor *tm) {
    std::vector<unsigned char> buffer(1000);
    for (auto _ : state)
        for (std::uint32_t at = 0; at < (1u << 20); at += 1000)
            if (!tm->PeekBytes(0x100000 + at, buffer.data(),
                               static_cast<int>(std::min(1000u, (1u << 20) - at)), 0))
                state.SkipWithError(tm->GetErrorText());
    // MB means 10^6 bytes here, so an iteration counts as 1.048576 MB; kIsRate divides the total
    // by the elapsed time.
    state.counters["MB/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * (1 << 20) / 1e6,
                                                benchmark::Counter::kIsRate);
}

void BM_PeekBytesZebPpi(benchmark::State &state) {
    Place place;
    ZebParUnit unit(place.dir.string(), "lpt1");
    auto tm = place.Connect("zun_ppi lpt1");
    if (!tm)
        return state.SkipWithError("no connection");
    PeekMiB(state, tm.get());
    tm->Disconnect();
}

void BM_PeekBytesZunUsb(benchmark::State &state) {
    Place place;
    ZunUsbUnit unit(place.dir.string(), "USB_VID_1F2B_PID_0044_5A00C0FFEE1234567");
    auto tm = place.Connect("zun_usb usb");
    if (!tm)
        return state.SkipWithError("no connection");
    PeekMiB(state, tm.get());
    tm->Disconnect();
}

// Two idle minutes of a polled connection: the polls the unit sees once backed off, and the CPU time.
void BM_IdlePolledConnection(benchmark::State &state) {
    Place place;
    ZebParUnit unit(place.dir.string(), "lpt1");
    auto tm = place.Connect("zun_ppi lpt1");
    if (!tm)
        return state.SkipWithError("no connection");
    for (auto _ : state) {
        // Counts the polls logged up to the call; the difference of two calls gives those of the
        // span between.
        auto polls = [&unit] {
            int n = 0;
            for (const UnitLogEntry &e : unit.MonitorLog())
                n += e.opcode == 35;
            return n;
        };
        auto start = std::chrono::steady_clock::now();
        // The first half minute lets the interval grow; the rest is measured.
        while (std::chrono::steady_clock::now() - start < std::chrono::seconds(30))
            tm->WaitForEvents(1);
        int before = polls();
        std::clock_t cpu = std::clock();
        auto measured = std::chrono::steady_clock::now();
        // Still counted from start, so the measured part lasts about 120 - 30 = 90 seconds.
        while (std::chrono::steady_clock::now() - start < std::chrono::seconds(120))
            tm->WaitForEvents(1);
        // Taken from the clock because the last wait can run past the limit. With 1.5 minutes, 30
        // polls give 20 polls/min.
        double minutes =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - measured).count() / 60.0;
        state.counters["polls/min"] = (polls() - before) / minutes;
        // std::clock covers the whole process, not just this thread: 0.9 s of CPU time in 90 s
        // gives 1%.
        state.counters["cpu%"] =
            100.0 * (static_cast<double>(std::clock() - cpu) / CLOCKS_PER_SEC) / (minutes * 60.0);
    }
    tm->Disconnect();
}

} // namespace

// Wall time, because time spent blocked on a transfer would not show in CPU time and the MB/s rate
// would come out too high.
BENCHMARK(BM_PeekBytesZebPpi)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PeekBytesZunUsb)->Unit(benchmark::kMillisecond)->UseRealTime();
// One iteration already takes two minutes, so the library must not choose the count itself.
BENCHMARK(BM_IdlePolledConnection)->Unit(benchmark::kSecond)->Iterations(1);

BENCHMARK_MAIN();

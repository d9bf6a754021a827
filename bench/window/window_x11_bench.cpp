// The window layer over the X11 backend (run by bench/window/run-x11 under a private Xvfb): a virtual
// list's page down with its paint, and a thousand periodic timers.
#include "bench/window/scene.h"
#include "platform/os/event.h"
#include "platform/window/backend.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <vector>

namespace {

// Goal: under 2 ms a page at scale 1, the same at the top, the middle and the end of 1,000,000 rows.
void VirtualPageDownOnX(benchmark::State &state) {
    wsys::Handle top = windowbench::MakeTop();
    wsys::Handle list = windowbench::MakeVirtualList(top, 1000000);
    windowbench::Pump();
    int from = static_cast<int>(state.range(0));
    for (auto _ : state) {
        windowbench::PageDownFrom(list, from);
        wsys::Flush();
    }
    wsys::DestroyWindow(top);
    windowbench::Pump();
}
BENCHMARK(VirtualPageDownOnX)->Arg(0)->Arg(500000)->Arg(999950)->Unit(benchmark::kMicrosecond);

std::vector<double> lateness; // milliseconds past each expiry's due time
std::uint64_t started = 0;
std::vector<std::uint64_t> next; // each timer's next due time

std::uint64_t Now() { return wsys::CurrentBackend().TimerNow(); }

wsys::Word TimerOwner(wsys::Handle h, wsys::MessageType type, wsys::Word w, wsys::Word l) {
    if (type == wsys::kMsgTimer) {
        std::uint64_t now = Now();
        std::uint64_t &due = next[w];
        lateness.push_back(static_cast<double>(now - due));
        while (due <= now)
            due += 10;
        return 0;
    }
    return wsys::DefaultProcedure(h, type, w, l);
}

double ProcessorSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Goal: 1,000 periodic timers of 10 ms for one second, every expiry within 5 ms of its due time at the
// median, and the loop's processor time under 10 %.
void ThousandTimers(benchmark::State &state) {
    wsys::Handle top = windowbench::MakeTop(100, 100);
    wsys::SetProcedure(top, TimerOwner);
    // The window's first paint (which loads the interface font) and the record of the expiries'
    // lateness are made before the measured second: only the loop serving the timers is measured.
    windowbench::Pump();
    lateness.reserve(200000);
    for (auto _ : state) {
        lateness.clear();
        next.assign(1000, 0);
        started = Now();
        for (int i = 0; i < 1000; ++i) {
            wsys::SetTimer(top, i, 10, true);
            next[i] = started + 10;
        }
        double cpu = ProcessorSeconds();
        auto wallStart = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - wallStart < std::chrono::seconds(1)) {
            windowbench::Pump();
            WaitHandle h{wsys::PumpDescriptor(), WaitKind::kDescriptor};
            WaitAny(std::span(&h, 1), 50);
        }
        cpu = ProcessorSeconds() - cpu;
        for (int i = 0; i < 1000; ++i)
            wsys::KillTimer(top, i);
        std::sort(lateness.begin(), lateness.end());
        state.counters["expiries"] = static_cast<double>(lateness.size());
        state.counters["late_median_ms"] = lateness.empty() ? 0 : lateness[lateness.size() / 2];
        state.counters["late_p99_ms"] = lateness.empty() ? 0 : lateness[lateness.size() * 99 / 100];
        state.counters["cpu_percent"] = cpu * 100;
    }
    wsys::DestroyWindow(top);
}
BENCHMARK(ThousandTimers)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    std::string error;
    if (!wsys::StartWindowSystem(wsys::MakeX11Backend("", "window_x11_bench"), error))
        return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    wsys::StopWindowSystem();
    return 0;
}

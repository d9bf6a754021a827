// The event dispatcher's wake latency and a periodic timer's rate.
//
// Wake latency: another thread sets an event; the time until the dispatcher's thread starts the
// object's HandleEvent, over 100,000 wakes (median and 99th percentile in microseconds).
// Timer rate: a 10 ms periodic timer handled by Run for 10 seconds (firings per second and the spread
// of the intervals between handled firings, in milliseconds).
#include "support/events/dispatcher.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;

// Takes the values by copy, so sorting leaves the caller's samples in the order they were
// recorded.
double Percentile(std::vector<double> values, double fraction) {
    // Without this check, size() - 1 would wrap around for an empty vector and the index would be
    // far out of range.
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    // The cast rounds down to a real sample and doesn't interpolate. For 100,000 values, 0.99
    // gives 98999.01 and so index 98999, and 0.5 gives index 49999.
    std::size_t index = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1));
    return values[index];
}

class WakeTarget : public EventObject {
  public:
    int GetHandles(WaitHandle *handles, int max) override {
        if (max < 1)
            return 0;
        handles[0] = wake.Handle();
        return 1;
    }
    int IsReady() override { return 0; }
    int HandleEvent(WaitHandle) override {
        // The clock is read first, so that storing the sample isn't part of the latency.
        auto now = Clock::now().time_since_epoch().count();
        // With a nanosecond steady_clock the division gives microseconds: 4,500 ticks become 4.5.
        latencies.push_back(static_cast<double>(now - setAt.load()) / 1000.0);
        // Set only after the sample is stored, because it lets the setter thread overwrite setAt
        // for the next wake.
        handled.Set();
        return 1;
    }
    Event wake{EventReset::kAuto};
    Event handled{EventReset::kAuto};
    // Written by the setter thread and read by the dispatching one, hence atomic.
    std::atomic<Clock::rep> setAt{0};
    std::vector<double> latencies;
};

// The two threads take turns, so at most one wake is under way. Both loops count to the same
// number, and each Wait has to handle one wake; otherwise the setter would stay blocked on handled
// and the join would not return.
void BM_WakeLatency(benchmark::State &state) {
    const int wakes = static_cast<int>(state.range(0));
    for (auto _ : state) {
        WakeTarget target;
        target.latencies.reserve(static_cast<std::size_t>(wakes));
        EventDispatcher dispatcher;
        dispatcher.AddEventObject(&target);
        std::thread setter([&] {
            for (int i = 0; i < wakes; ++i) {
                // The stamp has to be stored before the event is set, or the handler could read
                // the previous one.
                target.setAt = Clock::now().time_since_epoch().count();
                target.wake.Set();
                target.handled.Wait(kWaitInfinite);
            }
        });
        for (int i = 0; i < wakes; ++i)
            dispatcher.Wait(-1);
        setter.join();
        double median = Percentile(target.latencies, 0.5);
        double p99 = Percentile(target.latencies, 0.99);
        state.counters["median_us"] = median;
        state.counters["p99_us"] = p99;
        std::printf("wake latency over %d wakes: median %.1f us, p99 %.1f us\n", wakes, median, p99);
    }
}
// One iteration already holds all the wakes. Real time is used because this thread spends much of
// the run asleep.
BENCHMARK(BM_WakeLatency)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

class StampingTimer : public PeriodicTimer {
  public:
    using PeriodicTimer::PeriodicTimer;
    int HandleEvent(WaitHandle) override {
        stamps.push_back(Clock::now());
        return 1;
    }
    std::vector<Clock::time_point> stamps;
};

void BM_TimerRate(benchmark::State &state) {
    const auto duration = std::chrono::seconds(state.range(0));
    for (auto _ : state) {
        StampingTimer timer(10);
        EventDispatcher dispatcher;
        dispatcher.AddTimer(&timer);
        auto start = Clock::now();
        // The time is checked only between calls of Run, so the loop can overrun the duration. The
        // rate therefore divides by the seconds measured afterwards.
        while (Clock::now() - start < duration)
            dispatcher.Run();
        double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        dispatcher.RemoveTimer(&timer);
        std::vector<double> intervals;
        // N stamps give N - 1 intervals. With no stamp or a single one the vector stays empty, and
        // the interval figures are reported as 0.
        for (std::size_t i = 1; i < timer.stamps.size(); ++i)
            intervals.push_back(
                std::chrono::duration<double, std::milli>(timer.stamps[i] - timer.stamps[i - 1]).count());
        double rate = static_cast<double>(timer.stamps.size()) / seconds;
        double low = intervals.empty() ? 0 : *std::min_element(intervals.begin(), intervals.end());
        double high = intervals.empty() ? 0 : *std::max_element(intervals.begin(), intervals.end());
        state.counters["firings_per_s"] = rate;
        state.counters["interval_min_ms"] = low;
        state.counters["interval_median_ms"] = Percentile(intervals, 0.5);
        state.counters["interval_p99_ms"] = Percentile(intervals, 0.99);
        state.counters["interval_max_ms"] = high;
        std::printf("10 ms timer over %.1f s: %.1f firings per second; intervals min %.2f, median %.2f, "
                    "p99 %.2f, max %.2f ms\n",
                    seconds, rate, low, Percentile(intervals, 0.5), Percentile(intervals, 0.99), high);
    }
}
BENCHMARK(BM_TimerRate)->Arg(10)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

BENCHMARK_MAIN();

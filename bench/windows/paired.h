// Two operations timed one after the other in every iteration of a benchmark, so that both meet the
// same load of a shared machine: the counters give the median of each and how far the second is over
// the first, in percent.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace paired {

class Times {
  public:
    template <class Operation> void First(Operation &&operation) { first_.push_back(Time(operation)); }
    template <class Operation> void Second(Operation &&operation) { second_.push_back(Time(operation)); }

    void Report(benchmark::State &state, const char *firstName, const char *secondName) {
        if (first_.empty() || second_.empty())
            return;
        const double first = Median(first_), second = Median(second_);
        state.counters[firstName] = first;
        state.counters[secondName] = second;
        state.counters["over_%"] = first > 0 ? 100.0 * (second / first - 1.0) : 0.0;
    }

  private:
    template <class Operation> static double Time(Operation &operation) {
        const auto start = std::chrono::steady_clock::now();
        operation();
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    static double Median(std::vector<double> times) {
        std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
        return times[times.size() / 2];
    }

    std::vector<double> first_, second_;
};

} // namespace paired

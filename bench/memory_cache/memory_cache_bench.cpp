// Reads through the target memory cache over a kernel that costs a fixed delay per call (standing
// for a round trip to the target): word and 16-byte reads spread over a 64 KiB RAM range, with the
// target stopped (served from cached blocks) and running (every read goes to the kernel).
// Prints the kernel calls per 1,000 reads and the speed ratio cached/uncached.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "debugger/engine/addressspace.h"
#include "debugger/engine/memorycache.h"

namespace {

constexpr std::uint32_t kBase = 0x80000000u;
constexpr std::uint32_t kRange = 64 * 1024;
constexpr auto kRoundTrip = std::chrono::microseconds(20);

void Delay() {
    auto until = std::chrono::steady_clock::now() + kRoundTrip;
    while (std::chrono::steady_clock::now() < until) {
    }
}

class DelayedKernel : public MemoryInterface, public ExecutionInterface {
  public:
    void PeekBytes(std::uint32_t address, std::uint32_t length, unsigned char *buffer, int) override {
        ++calls;
        Delay();
        for (std::uint32_t i = 0; i < length; ++i)
            buffer[i] = static_cast<unsigned char>(address + i);
    }
    void PokeBytes(std::uint32_t, std::uint32_t, const unsigned char *, int) override { ++calls; }
    std::uint32_t PeekWord(std::uint32_t address, int) override {
        ++calls;
        Delay();
        return address;
    }
    void PokeWord(std::uint32_t, std::uint32_t, int) override { ++calls; }
    void MemSet(std::uint32_t, std::uint32_t, unsigned char, int) override { ++calls; }
    int Go() override { return 1; }
    int Stop() override { return 1; }
    int Step() override { return 1; }
    int IsStopped() override { return stopped; }
    int QueryStopped() override { return stopped; }

    int stopped = 1;
    std::uint64_t calls = 0;
};

// Addresses spread over the range by a fixed pseudo-random sequence, aligned to the read size.
std::vector<std::uint32_t> Addresses(std::uint32_t size) {
    std::vector<std::uint32_t> out;
    std::uint32_t x = 12345;
    for (int i = 0; i < 4096; ++i) {
        x = x * 1103515245u + 12345u;
        out.push_back(kBase + ((x >> 8) % (kRange / size)) * size);
    }
    return out;
}

std::map<std::string, double> gNanosecondsPerRead;

void Reads(benchmark::State &state, std::uint32_t size, int stopped) {
    MemorySegmentList segments;
    segments.Append(new MemorySegment("ram", kBase, kRange));
    DelayedKernel kernel;
    kernel.stopped = stopped;
    // The kernel moves a whole 1,024-byte block at once.
    MemoryCache cache(&segments, &kernel, 1024, &kernel, nullptr);
    std::vector<std::uint32_t> addresses = Addresses(size);
    std::size_t next = 0;
    std::uint64_t reads = 0;
    unsigned char buffer[16];
    for (auto _ : state) {
        std::uint32_t address = addresses[next++ % addresses.size()];
        if (size == 4)
            benchmark::DoNotOptimize(cache.PeekWord(address, 0));
        else
            cache.PeekBytes(address, size, buffer, 0);
        benchmark::DoNotOptimize(buffer);
        ++reads;
    }
    state.counters["kernel_calls_per_1000_reads"] =
        1000.0 * static_cast<double>(kernel.calls) / static_cast<double>(reads);
    state.counters["blocks_touched"] = static_cast<double>(cache.BlockCount());
}

void WordStopped(benchmark::State &state) { Reads(state, 4, 1); }
void WordRunning(benchmark::State &state) { Reads(state, 4, 0); }
void Bytes16Stopped(benchmark::State &state) { Reads(state, 16, 1); }
void Bytes16Running(benchmark::State &state) { Reads(state, 16, 0); }

BENCHMARK(WordStopped)->Iterations(100000);
BENCHMARK(WordRunning)->Iterations(2000);
BENCHMARK(Bytes16Stopped)->Iterations(100000);
BENCHMARK(Bytes16Running)->Iterations(2000);

// Keeps each run's time per read for the ratios printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &run : runs)
            gNanosecondsPerRead[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto ratio = [](const char *cached, const char *uncached) {
        auto c = gNanosecondsPerRead.find(std::string(cached) + "/iterations:100000");
        auto u = gNanosecondsPerRead.find(std::string(uncached) + "/iterations:2000");
        if (c != gNanosecondsPerRead.end() && u != gNanosecondsPerRead.end() && c->second > 0)
            std::printf("speed ratio cached/uncached, %s: %.0f (goal: at least 50)\n", cached,
                        u->second / c->second);
    };
    ratio("WordStopped", "WordRunning");
    ratio("Bytes16Stopped", "Bytes16Running");
    benchmark::Shutdown();
    return 0;
}

// The monitor protocol over a packet socket pair to the in-process interface-unit emulator:
// round trips, memory throughput, debug-unit register traffic, and the CRC framing alone.
#include "targetmodules/monitor/tapmonitorservice.h"
#include "tests/tools/unitemu/unitemulator.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace {

struct Session {
    explicit Session(FramerKind kind) : unit(kind, true), tm(nullptr) {
        tm.link = unit.TakeHostTransport().release();
        tm.linkOpened = 1;
        tm.Connect("unit", "");
    }
    UnitEmulator unit;
    TapMonitorService tm;
};

FramerKind Kind(const benchmark::State &state) { return static_cast<FramerKind>(state.range(0)); }

void SetLabel(benchmark::State &state) { state.SetLabel(FramerName(Kind(state))); }

// One immediate SingleWordIO read; median and p99 come from the repetitions' samples.
void BM_WordReadRoundTrip(benchmark::State &state) {
    Session s(Kind(state));
    std::vector<double> samples;
    std::uint32_t word = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        s.tm.SingleWordIO(0x3000, 0, 0, 0, &word);
        samples.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(samples.begin(), samples.end());
    if (!samples.empty()) {
        state.counters["median_us"] = samples[samples.size() / 2];
        state.counters["p99_us"] = samples[samples.size() * 99 / 100];
    }
    SetLabel(state);
}

// PeekBytes of 1 MiB in 1,000-byte requests.
void BM_PeekMegabyte(benchmark::State &state) {
    Session s(Kind(state));
    std::vector<unsigned char> buffer(1000);
    const int total = 1 << 20;
    for (auto _ : state) {
        for (int done = 0; done < total; done += 1000)
            s.tm.PeekBytes(static_cast<std::uint32_t>(done), buffer.data(), std::min(1000, total - done), 0);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * total);
    SetLabel(state);
}

// Queued register writes, sent 50 to a request.
void BM_QueuedWrites(benchmark::State &state) {
    Session s(Kind(state));
    std::uint32_t i = 0;
    WaitHandle handle = s.tm.link->GetEventHandle();
    for (auto _ : state) {
        s.tm.SingleWordIO(0x3000 + 4 * (i % 16), 0xFFFFFFFF, i, 0, nullptr);
        // The unit answers each flush; the debugger's main loop reads and drops those answers, as
        // this does, so that they never fill the link.
        if (++i % 50 == 0) {
            s.tm.HandleEvent(handle);
            s.tm.HandleEvent(handle);
        }
    }
    s.tm.FlushWordIOStore();
    state.SetItemsProcessed(state.iterations());
    SetLabel(state);
}

// Word reads through WordIO of 64 operations.
void BM_WordIOReads(benchmark::State &state) {
    Session s(Kind(state));
    WordIOOperation ops[64];
    for (int i = 0; i < 64; ++i)
        ops[i] = WordIOOperation{0x3000 + 4u * static_cast<std::uint32_t>(i), 0, 0, 0, 0};
    for (auto _ : state)
        s.tm.WordIO(64, ops);
    state.SetItemsProcessed(state.iterations() * 64);
    SetLabel(state);
}

// Framing and checking alone: a 4,096-byte message into frames and back.
class MemoryLink : public DeviceLink {
  public:
    int Open(const char *) override { return 1; }
    int Close() override { return 1; }
    int Read(void *buffer, int size, int, int) override {
        if (next >= frames.size())
            return 0;
        std::copy_n(frames[next].begin(), size, static_cast<unsigned char *>(buffer));
        return static_cast<int>(frames[next++].size());
    }
    int Write(const void *buffer, int size, int, int) override {
        auto *p = static_cast<const unsigned char *>(buffer);
        frames.emplace_back(p, p + size);
        return size;
    }
    int Control(int, int) override { return 1; }
    std::vector<std::vector<unsigned char>> frames;
    std::size_t next = 0;
};

void BM_CrcFraming(benchmark::State &state) {
    CrcFramer framer;
    framer.Open();
    std::vector<unsigned char> message(4096, 0x5A), back(4096);
    MemoryLink link;
    for (auto _ : state) {
        link.frames.clear();
        link.next = 0;
        framer.Write(link, message.data(), 4096, 5, 0);
        benchmark::DoNotOptimize(framer.Read(link, back.data(), 4096, 5, 0));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 4096);
}

void Framers(benchmark::internal::Benchmark *b) {
    for (int kind = 0; kind < 3; ++kind)
        b->Arg(kind);
}

BENCHMARK(BM_WordReadRoundTrip)->Apply(Framers)->Iterations(20000);
BENCHMARK(BM_PeekMegabyte)->Apply(Framers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QueuedWrites)->Apply(Framers);
BENCHMARK(BM_WordIOReads)->Apply(Framers);
BENCHMARK(BM_CrcFraming);

} // namespace

BENCHMARK_MAIN();

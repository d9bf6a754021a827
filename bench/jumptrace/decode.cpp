// The jump-trace decoder on a full 66,560-word buffer of encoded jumps (jump-from and jump-to
// stored): read forward as a buffer that did not wrap, and backward as one that wrapped.
#include "debugger/target/dcu/jumptracedecoder.h"
#include "tests/tools/jumptrace/jumptraceencoder.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace {

struct FullBuffer {
    FullBuffer() : encoder(jumptrace::kStoreFrom | jumptrace::kStoreTo) {
        std::uint32_t address = 0x10000;
        for (std::uint32_t i = 0; encoder.Bytes().size() < 4 * JumpTraceDecoder::kDataWords; ++i) {
            JumpTraceRecord r;
            r.from = address + 4 * (i % 13);
            // Mostly near jumps, some calls far away and back, as a program's trace has.
            r.to = i % 16 == 0 ? 0x80000000u + 0x40u * (i % 1024) : r.from - 0x80u + 4 * (i % 64);
            encoder.Add(r);
            address = r.to;
        }
        words = encoder.Words();
        words.resize(JumpTraceDecoder::kDataWords);
    }
    JumpTraceEncoder encoder;
    std::vector<std::uint32_t> words;
};

const FullBuffer &Buffer() {
    static const FullBuffer buffer;
    return buffer;
}

void Run(benchmark::State &state, bool backward) {
    const FullBuffer &b = Buffer();
    JumpTraceDecoder decoder;
    std::vector<std::uint32_t> out(2 * JumpTraceDecoder::kDataWords);
    std::int64_t records = 0;
    for (auto _ : state) {
        decoder.Init(JumpTraceDecoder::kDataWords);
        std::copy(b.words.begin(), b.words.end(), decoder.data.begin());
        decoder.status = jumptrace::kStoreFrom | jumptrace::kStoreTo;
        decoder.third = 0;
        decoder.currentWord = 0;
        int n;
        if (backward) {
            decoder.SetBackward();
            decoder.address = b.encoder.LastAddress();
            n = decoder.DecodeBackward(out.data(), static_cast<int>(out.size()));
        } else {
            decoder.address = 0;
            n = decoder.DecodeForward(out.data(), static_cast<int>(out.size()));
        }
        benchmark::DoNotOptimize(out.data());
        records += n / 2;
    }
    state.counters["records_per_s"] =
        benchmark::Counter(static_cast<double>(records), benchmark::Counter::kIsRate);
}

void BM_DecodeForward(benchmark::State &state) { Run(state, false); }
void BM_DecodeBackward(benchmark::State &state) { Run(state, true); }

} // namespace

BENCHMARK(BM_DecodeForward)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeBackward)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

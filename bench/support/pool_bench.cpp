// The string pool and the arena allocator under load.
#include "support/base/allocate.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {
// Builds names that share a long beginning and differ towards the end. With prefix "r0", index 1
// gives r0_symbol_427799_1.
std::vector<std::string> Names(std::size_t count, const char *prefix) {
    std::vector<std::string> names;
    names.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        std::string name = prefix;
        name.append("_symbol_").append(std::to_string(i * 2654435761u % 1000003u));
        // The index keeps the names distinct even where the scrambled number before it repeats.
        name.append("_").append(std::to_string(i));
        names.push_back(std::move(name));
    }
    return names;
}

// Pools N new names and then pools them all again; time per name.
void BM_PoolString(benchmark::State &state) {
    std::size_t count = static_cast<std::size_t>(state.range(0));
    int round = 0;
    for (auto _ : state) {
        // Building the strings is left out of the timing, so that only the pool calls are
        // measured.
        state.PauseTiming();
        std::string prefix = "r";
        prefix.append(std::to_string(round++));
        auto names = Names(count, prefix.c_str());
        state.ResumeTiming();
        for (const auto &name : names)
            benchmark::DoNotOptimize(AllocPoolString(name.c_str()));
        for (const auto &name : names)
            benchmark::DoNotOptimize(AllocPoolString(name.c_str()));
    }
    // Each name is pooled twice per iteration, hence the factor of 2.
    state.SetItemsProcessed(state.iterations() * count * 2);
}
BENCHMARK(BM_PoolString)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(2);

constexpr std::size_t kAllocations = 100000;

// The fixed seed gives the same sizes on every call, so the arena and malloc benchmarks do the
// same work.
std::vector<std::size_t> Sizes() {
    std::vector<std::size_t> sizes(kAllocations);
    unsigned x = 12345;
    for (auto &s : sizes) {
        x = x * 1103515245u + 12345u;
        // The upper 16 bits modulo 61 give 0 to 60. The first x is 3554416254, whose upper half is
        // 54236; 54236 % 61 is 7, so the first size is 11.
        s = 4 + (x >> 16) % 61; // 4 to 64 bytes
    }
    return sizes;
}

// Creating and freeing the arena are timed too, as the counterpart of the free calls in the malloc
// benchmark. The blocks aren't released one by one.
void BM_ArenaSmall(benchmark::State &state) {
    auto sizes = Sizes();
    for (auto _ : state) {
        Arena *arena = AllocNewArena();
        for (std::size_t s : sizes)
            benchmark::DoNotOptimize(AllocFromArena(arena, s));
        AllocFreeArena(arena);
    }
    state.SetItemsProcessed(state.iterations() * kAllocations);
}
BENCHMARK(BM_ArenaSmall);

// All the blocks are live at once before the first is freed, as they are in the arena.
void BM_MallocSmall(benchmark::State &state) {
    auto sizes = Sizes();
    std::vector<void *> blocks(kAllocations);
    for (auto _ : state) {
        for (std::size_t i = 0; i < kAllocations; ++i)
            blocks[i] = std::malloc(sizes[i]);
        benchmark::DoNotOptimize(blocks.data());
        for (void *p : blocks)
            std::free(p);
    }
    state.SetItemsProcessed(state.iterations() * kAllocations);
}
BENCHMARK(BM_MallocSmall);
} // namespace

BENCHMARK_MAIN();

/*
 * Times the profile code on one large synthetic call graph: the analysis with its report, packing
 * the tree to bytes and unpacking it, and moving the packed tree to and from a simulator process.
 * Large builds the graph with matching functions in a ProfileState and a ProfileTree. The report
 * needs the tree merged into the state first, while the other benchmarks use the tree alone. The
 * simulator benchmarks connect, transfer in the loop and then disconnect.
 */
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>

#include "debugger/exec/profile.h"
#include "debugger/target/simulatorkernel.h"

#include <cstdlib>
#include <string>

namespace {

constexpr std::uint32_t kFunctions = 10000;
constexpr std::uint32_t kEdges = 100000;

// A state of one unit of 10,000 functions and a tree with 100,000 arcs: mostly calls from lower to
// higher numbers, with a few hundred calls back that make cycles.
struct Large {
    Large() {
        std::vector<ProfileUnit::Plain> plain;
        // Each function covers 16 addresses with an inclusive end, so function 3 is 48 to 63; the
        // tree's procedures below use the same ranges.
        for (std::uint32_t f = 0; f < kFunctions; ++f)
            plain.push_back({"function_" + std::to_string(f), 0, static_cast<std::int32_t>(16 * f),
                             static_cast<std::int32_t>(16 * f + 15)});
        state.AddUnit(nullptr, ProfileUnit::FromFunctions("large.dbg", plain));
        std::vector<ProfileProcedure *> procedures;
        for (std::uint32_t f = 0; f < kFunctions; ++f) {
            procedures.push_back(tree.AddProcedure(16 * f, 16 * f + 15, f));
            procedures.back()->count = f % 97 + 1;
        }
        // A fixed seed makes the same graph in each run, so that timings can be compared.
        std::mt19937 random(7);
        for (std::uint32_t e = 0; e < kEdges; ++e) {
            // At most kFunctions - 2 = 9998, which leaves at least one higher function and keeps
            // the second modulus below from reaching 0.
            std::uint32_t from = random() % (kFunctions - 1);
            // Arcs 0, 300, 600 and so on, 334 in all, go to 0..from and may be a function's call
            // to itself; the others go to from + 1..9999.
            std::uint32_t to =
                e % 300 == 0 ? random() % (from + 1) : from + 1 + random() % (kFunctions - from - 1);
            tree.AddArc(procedures[from], procedures[to])->count = random() % 10 + 1;
        }
        tree.tickTime = 10;
    }
    ProfileState state;
    ProfileTree tree;
};

void BM_AnalyseAndReport(benchmark::State &s) {
    for (auto _ : s) {
        s.PauseTiming();
        // Built anew with the timer stopped, so that each report starts from a freshly merged
        // state.
        Large large;
        large.state.Merge(large.tree);
        std::FILE *out = std::fopen("/dev/null", "w");
        s.ResumeTiming();
        PrintProfileReport(large.state, true, true, true,
                           [&](const std::string &text) { std::fwrite(text.data(), 1, text.size(), out); });
        s.PauseTiming();
        std::fclose(out);
        s.ResumeTiming();
    }
}
BENCHMARK(BM_AnalyseAndReport)->Unit(benchmark::kMillisecond);

void BM_Pack(benchmark::State &s) {
    Large large;
    std::size_t bytes = 0;
    for (auto _ : s) {
        std::vector<std::uint8_t> packed = large.tree.Pack();
        bytes = packed.size();
        benchmark::DoNotOptimize(packed.data());
    }
    s.SetBytesProcessed(static_cast<std::int64_t>(s.iterations() * bytes));
}
BENCHMARK(BM_Pack)->Unit(benchmark::kMillisecond);

void BM_Unpack(benchmark::State &s) {
    Large large;
    std::vector<std::uint8_t> packed = large.tree.Pack();
    for (auto _ : s)
        benchmark::DoNotOptimize(ProfileTree::Unpack(packed.data(), packed.size()));
    s.SetBytesProcessed(static_cast<std::int64_t>(s.iterations() * packed.size()));
}
BENCHMARK(BM_Unpack)->Unit(benchmark::kMillisecond);

// The tree over the simulator link, as `profile -on` sends it and a report uploads it again: the
// packed tree to a served qp44sim (SIMREQ_LOAD_PROFILE and its chunks), and the simulator's tree
// back (SIMREQ_UPLOAD_PROFILE). The simulator waits stopped at B1's first instruction.
bool ConnectSimulator(SimulatorKernel &kernel, benchmark::State &s) {
    setenv("QP44ROOT", QP44_BUILD_ROOT, 1);
    const std::string command =
        QP44SIM_PATH " -c2 -q -wptr %100000 " QP44_BUILD_ROOT "/bench-programs/b1.hex";
    if (kernel.Connect(command.c_str()))
        return true;
    s.SkipWithError(kernel.ErrorText());
    return false;
}

void BM_SendTreeToSimulator(benchmark::State &s) {
    Large large;
    std::vector<std::uint8_t> packed = large.tree.Pack();
    SimulatorKernel kernel(nullptr);
    if (!ConnectSimulator(kernel, s))
        return;
    for (auto _ : s)
        if (!kernel.ProfileSendTree(packed.data(), static_cast<std::uint32_t>(packed.size())))
            s.SkipWithError(kernel.ErrorText());
    s.SetBytesProcessed(static_cast<std::int64_t>(s.iterations() * packed.size()));
    kernel.Disconnect();
}
BENCHMARK(BM_SendTreeToSimulator)->Unit(benchmark::kMillisecond);

void BM_UploadTreeFromSimulator(benchmark::State &s) {
    Large large;
    std::vector<std::uint8_t> packed = large.tree.Pack();
    SimulatorKernel kernel(nullptr);
    if (!ConnectSimulator(kernel, s))
        return;
    std::uint32_t size = 0;
    for (auto _ : s) {
        // The upload ends the simulator's profile: each one uploads a tree sent just before.
        s.PauseTiming();
        kernel.ProfileSendTree(packed.data(), static_cast<std::uint32_t>(packed.size()));
        s.ResumeTiming();
        // The kernel hands back a block that the caller releases with std::free; it is null to
        // begin with, so the free does nothing if no block was set.
        unsigned char *data = nullptr;
        if (!kernel.ProfileGetTree(&data, &size))
            s.SkipWithError(kernel.ErrorText());
        std::free(data);
    }
    // Takes the last upload's size for all iterations, as the same tree is sent each time.
    s.SetBytesProcessed(static_cast<std::int64_t>(s.iterations() * size));
    kernel.Disconnect();
}
BENCHMARK(BM_UploadTreeFromSimulator)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

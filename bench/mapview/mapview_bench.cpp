#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "mapview/mapdoc.h"
#include "mapview/mapframe.h"
#include "mapview/qp44mem/qp44mem.h"
#include "tests/tools/mkmap/mkmap.h"

namespace {

// The generated map of 100,000 symbols in 1,000 sections, written once.
const std::string &BigMap() {
    static const std::string path = [] {
        std::string p = (std::filesystem::temp_directory_path() / ("mapview_bench_" + std::to_string(getpid()) + ".map"))
                            .string();
        std::ofstream(p) << mkmap::Write(mkmap::Scaled(100000, 1000));
        return p;
    }();
    return path;
}

// The big map: 580,000 symbols in 5,800 sections (`mkmap -scale 580000 5800`, 51 MB), written once.
const std::string &HugeMap() {
    static const std::string path = [] {
        std::string p =
            (std::filesystem::temp_directory_path() / ("mapview_bench_huge_" + std::to_string(getpid()) + ".map"))
                .string();
        std::ofstream(p) << mkmap::Write(mkmap::Scaled(580000, 5800));
        return p;
    }();
    static const struct Remove {
        ~Remove() { std::filesystem::remove(path); }
    } remove;
    return path;
}

// Goal: at least 100 MB/s (the 51 MB map read and built in under 0.5 s).
void BM_ReadHugeMap(benchmark::State &state) {
    HugeMap(); // written before the clock runs
    for (auto _ : state) {
        ReadQP44MapFile reader;
        std::unique_ptr<mapEntry> root(reader.OpenMapFile(HugeMap().c_str()));
        benchmark::DoNotOptimize(root.get());
        state.PauseTiming();
        root.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(std::filesystem::file_size(HugeMap())));
}
BENCHMARK(BM_ReadHugeMap)->Unit(benchmark::kMillisecond)->Iterations(3);

// The whole document's part of an open of the big map: read, indexed by name, every symbol listed
// in address order (what the viewer does before it paints).
void BM_OpenHugeMapDocument(benchmark::State &state) {
    HugeMap();
    for (auto _ : state) {
        CMapDoc document;
        CSymbolView list{document, MapVariant::Viewer};
        document.AddView(&list);
        ReadQP44MapFile reader;
        document.SetTree(reader.OpenMapFile(HugeMap().c_str()));
        document.UpdateAllViews(nullptr, document.Root()->GetName(), false);
        benchmark::DoNotOptimize(list.Count());
        state.PauseTiming();
        document.SetTree(nullptr);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenHugeMapDocument)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ReadMap(benchmark::State &state) {
    BigMap(); // written before the clock runs
    for (auto _ : state) {
        ReadQP44MapFile reader;
        std::unique_ptr<mapEntry> root(reader.OpenMapFile(BigMap().c_str()));
        benchmark::DoNotOptimize(root.get());
        state.PauseTiming();
        root.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ReadMap)->Unit(benchmark::kMillisecond);

// Segments listed in a scattered order, each with a section and a symbol (`mkmap -scattered N`): the
// sorted insert and the search for the holding segment take log n steps, so the time per segment
// grows only slowly from 10,000 to 100,000 of them (a walk along the chain made it grow with n).
void BM_ReadScatteredSegments(benchmark::State &state) {
    std::string path = (std::filesystem::temp_directory_path() /
                        ("mapview_bench_scattered_" + std::to_string(getpid()) + ".map"))
                           .string();
    std::ofstream(path) << mkmap::Write(mkmap::Scattered(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        ReadQP44MapFile reader;
        std::unique_ptr<mapEntry> root(reader.OpenMapFile(path.c_str()));
        benchmark::DoNotOptimize(root.get());
        state.PauseTiming();
        root.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    std::filesystem::remove(path);
}
BENCHMARK(BM_ReadScatteredSegments)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_DestroyMap(benchmark::State &state) {
    BigMap();
    for (auto _ : state) {
        state.PauseTiming();
        ReadQP44MapFile reader;
        std::unique_ptr<mapEntry> root(reader.OpenMapFile(BigMap().c_str()));
        state.ResumeTiming();
        root.reset();
    }
}
BENCHMARK(BM_DestroyMap)->Unit(benchmark::kMillisecond);

struct ListFixture {
    ListFixture() {
        ReadQP44MapFile reader;
        document.SetTree(reader.OpenMapFile(BigMap().c_str()));
        document.AddView(&list);
    }
    CMapDoc document;
    CSymbolView list{document, MapVariant::Viewer};
};

void BM_FillAndSortList(benchmark::State &state) {
    ListFixture fixture;
    for (auto _ : state) {
        fixture.document.UpdateAllViews(nullptr, fixture.document.Root()->GetName(), false);
        benchmark::DoNotOptimize(fixture.list.Count());
    }
}
BENCHMARK(BM_FillAndSortList)->Unit(benchmark::kMillisecond);

void BM_FindNext(benchmark::State &state) {
    ListFixture fixture;
    fixture.document.UpdateAllViews(nullptr, fixture.document.Root()->GetName(), false);
    CMapWindow frame(MapVariant::Viewer, fixture.list, [](const std::string &) {});
    frame.findWholeWord = true;
    frame.search.editText = "no such symbol";
    for (auto _ : state)
        frame.Find(false); // every name is tested
}
BENCHMARK(BM_FindNext)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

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

void BM_ReadMap(benchmark::State &state) {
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

void BM_DestroyMap(benchmark::State &state) {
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

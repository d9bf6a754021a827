// The memory map viewer's models over the generated map of 100,000 symbols in 1,000 sections: the
// memory diagram's repaint of the 1,000 sections of a segment and its zoom steps, and a header click
// on the symbol list's "Source" column.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "mapview/pwbmem/memoryview.h"
#include "mapview/qp44mem/qp44mem.h"
#include "tests/tools/mkmap/mkmap.h"

namespace {

const std::string &BigMap() {
    static const std::string path = [] {
        std::string p =
            (std::filesystem::temp_directory_path() / ("pwbmem_bench_" + std::to_string(getpid()) + ".map")).string();
        std::ofstream(p) << mkmap::Write(mkmap::Scaled(100000, 1000));
        return p;
    }();
    static const struct Remove {
        ~Remove() { std::filesystem::remove(path); }
    } remove;
    return path;
}

// The viewer's document with its list and diagram; the diagram shows the segment's 1,000 sections
// in the viewer's column (192 pixels wide) with the font's numbers of the headless metrics.
struct Viewer {
    Viewer() {
        ReadQP44MapFile reader;
        document.SetTree(reader.OpenMapFile(BigMap().c_str()));
        document.AddView(&list);
        document.AddView(&diagram);
        document.UpdateAllViews(nullptr, "all", false);
        diagram.Resize(192, 400);
        document.UpdateAllViews(nullptr, "code", false);
    }
    CMapDoc document;
    CSymbolView list{document, MapVariant::Viewer};
    CMemoryView diagram{document, [](int) {}};
};

constexpr int kCharacterHeight = 16, kAverageWidth = 7;

// Goal: under 5 ms.
void BM_DiagramRepaint1000Regions(benchmark::State &state) {
    Viewer viewer;
    if (viewer.diagram.Regions().size() < 1000)
        state.SkipWithError("the segment does not show its sections");
    for (auto _ : state)
        benchmark::DoNotOptimize(viewer.diagram.Paint(kCharacterHeight, kAverageWidth));
}
BENCHMARK(BM_DiagramRepaint1000Regions)->Unit(benchmark::kMicrosecond);

// Goal: under 5 ms each: one "Zoom in" and the repaint it asks for, over ten steps from scale 1.
void BM_DiagramZoomInStep(benchmark::State &state) {
    Viewer viewer;
    int steps = 0;
    for (auto _ : state) {
        if (steps == 10) {
            state.PauseTiming();
            for (; steps > 0; --steps)
                viewer.diagram.OnCommand(kCommandZoomOut);
            state.ResumeTiming();
        }
        viewer.diagram.OnCommand(kCommandZoomIn);
        benchmark::DoNotOptimize(viewer.diagram.Paint(kCharacterHeight, kAverageWidth));
        ++steps;
    }
}
BENCHMARK(BM_DiagramZoomInStep)->Unit(benchmark::kMicrosecond);

// Goal: under 0.5 s: a click on the "Source" heading sorts the 100,000 symbols (each click turns
// the direction).
void BM_HeaderClickSource(benchmark::State &state) {
    Viewer viewer;
    for (auto _ : state) {
        viewer.list.OnHeaderClick(4);
        benchmark::DoNotOptimize(viewer.list.ItemEntry(0));
    }
}
BENCHMARK(BM_HeaderClickSource)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

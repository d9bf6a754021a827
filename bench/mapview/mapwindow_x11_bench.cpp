// The map window over the X11 backend (run by bench/mapview/run-x11 under a private Xvfb): a map of
// 100,000 symbols in 1,000 sections given to a map window, to the first paint of its list.
#include <benchmark/benchmark.h>

#include "bench/mapview/mapwindow_fixture.h"
#include "platform/window/backend.h"

namespace {

using namespace mapwindowbench;

// Goal: under 0.5 s from Update (the host's tree taken over, the old one destroyed, the tree view
// rebuilt, the root selected and every symbol listed) to the list's first paint on the server.
void BM_OpenBigMapToFirstPaint(benchmark::State &state) {
    std::string error;
    if (!wsys::StartWindowSystem(wsys::MakeX11Backend("", "mapwindow_x11_bench"), error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    {
        MapDisplay display(MakeHost, nullptr);
        display.CreateMapWindow(1);
        display.SetPosition(0, 0, 800, 600);
        display.Open();
        Pump();
        for (auto _ : state) {
            // The host's part, reading the map file, is left out: it is the reader's benchmark.
            state.PauseTiming();
            ReadQP44MapFile reader;
            FileHost::prepared = reader.OpenMapFile(BigMap().c_str());
            state.ResumeTiming();
            display.Update("map");
            Pump();
            wsys::Flush();
        }
        state.counters["symbols"] = static_cast<double>(display.Window()->list.Count());
    }
    wsys::StopWindowSystem();
}
BENCHMARK(BM_OpenBigMapToFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

BENCHMARK_MAIN();

// Gw over the X11 backend (run by bench/gw/run-x11 under a private Xvfb): a full repaint of the demo
// window.
#include "scene.h"

#include <benchmark/benchmark.h>

namespace {

GwWindow *window = nullptr;
int scale = 1;

void Pump() {
    while (wsys::IsMessagePending()) {
        WindowMessage m;
        if (wsys::TakeMessage(&m))
            wsys::TranslateAndDispatch(m);
    }
}

// Goal: median under 5 ms at scale 1 and under 10 ms at scale 2.
void FullRepaint(benchmark::State &state) {
    for (auto _ : state) {
        window->Redraw();
        wsys::Flush();
    }
    state.SetLabel("scale " + std::to_string(scale));
}
BENCHMARK(FullRepaint)->Unit(benchmark::kMillisecond);

// Goal: one page scroll and its paint under 2 ms at scale 1, the 1,000,000-row median within 10% of
// the 1,000-row one.
void ListScrolling(benchmark::State &state) { gwbench::ListPageScroll(state, window); }
BENCHMARK(ListScrolling)->ArgsProduct({{1000, 1000000}, {0, 1, 2}})->Unit(benchmark::kMicrosecond);

// Goal: 1,000,000 AppendItem calls with the X backend's text measuring under 1.5 s.
void ListFilling(benchmark::State &state) { gwbench::ListFill(state, window); }
BENCHMARK(ListFilling)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv) {
    char name[] = "gwbench";
    char *args[] = {name};
    int count = 1;
    gwApplication.UseBackend(wsys::MakeX11Backend("", "gwbench"));
    gwApplication.Initialise("gwbench", &count, args);
    if (gwApplication.terminateRequested)
        return 1;
    scale = wsys::CurrentBackend().Scale();
    window = gwbench::MakeScene(500, 650, 4);
    Pump();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    gwApplication.Shutdown();
    return 0;
}

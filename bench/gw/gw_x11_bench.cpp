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

// The kit over the X11 backend (run by bench/kitui/run-x11 under a private Xvfb): a full repaint of the
// demo window. Goal: median under 5 ms at scale 1.
#include "platform/kitui/application.h"
#include "platform/kitui/layout.h"
#include "platform/window/backend.h"

#include <benchmark/benchmark.h>

namespace {

using namespace kitui;

void Repaint(benchmark::State &state) {
    std::string error;
    if (!wsys::StartWindowSystem(wsys::MakeX11Backend("", "kitui_x11_bench"), error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    {
        Application app;
        const char *argv[] = {"kitui_x11_bench"};
        app.Start(1, argv, kit::Path(KITDEMO_RESOURCES), kit::Path());
        Dialog window;
        window.Load(FindLayout(app.Resources(), "Demo"), "Demo");
        window.Open();
        while (app.Loop().ProcessPending()) {
        }
        for (auto _ : state) {
            window.Invalidate();
            wsys::UpdateWindow(window.Handle());
            wsys::Flush();
        }
    }
    wsys::StopWindowSystem();
}
BENCHMARK(Repaint)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

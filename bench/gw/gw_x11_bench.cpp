// Gw over the X11 backend (run by bench/gw/run-x11 under a private Xvfb): a full repaint of the demo
// window.
#include "scene.h"

#include <benchmark/benchmark.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <poll.h>

#include <chrono>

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

// Goal: median under 2 ms from a key press sent to the window through XTEST (on a connection of its
// own, as another program would send it) to the menu entry's callback: Alt+F opens the File menu at
// its first entry and Return chooses it.
void KeyToCallback(benchmark::State &state) {
    Display *injector = XOpenDisplay(nullptr);
    int event = 0, error = 0, major = 0, minor = 0;
    if (!injector || !XTestQueryExtension(injector, &event, &error, &major, &minor)) {
        state.SkipWithError("no XTEST");
        if (injector)
            XCloseDisplay(injector);
        return;
    }
    auto key = [injector](KeySym sym, bool down) {
        XTestFakeKeyEvent(injector, XKeysymToKeycode(injector, sym), down ? True : False, CurrentTime);
    };
    for (auto _ : state) {
        int before = gwbench::chosen;
        key(XK_Alt_L, true);
        key(XK_f, true);
        key(XK_f, false);
        key(XK_Alt_L, false);
        key(XK_Return, true);
        key(XK_Return, false);
        XFlush(injector);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (gwbench::chosen == before) {
            // Never a hang: without the callback in 2 s the benchmark stops with an error.
            if (std::chrono::steady_clock::now() > deadline) {
                state.SkipWithError("the keys did not reach the menu entry's callback");
                XCloseDisplay(injector);
                return;
            }
            Pump();
            pollfd p{wsys::PumpDescriptor(), POLLIN, 0};
            if (gwbench::chosen == before)
                ::poll(&p, 1, 10);
        }
    }
    XCloseDisplay(injector);
}
BENCHMARK(KeyToCallback)->Unit(benchmark::kMillisecond);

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

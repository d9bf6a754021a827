// Gw over the headless backend: layout of many subwindows, and the message queue's throughput.
#include "platform/window/headless.h"
#include "scene.h"

#include <benchmark/benchmark.h>

namespace {

void Start() {
    gwApplication.UseBackend(std::make_unique<wsys::HeadlessBackend>());
    char name[] = "gwbench";
    char *argv[] = {name};
    int argc = 1;
    gwApplication.resourceLibraryFile = "/nonexistent/qp44res.so"; // no box in the way
    gwApplication.Initialise("gwbench", &argc, argv);
}

// Goal: one size message to a window with 50 subwindows under 0.5 ms.
void Layout(benchmark::State &state) {
    Start();
    GwWindow *w = gwbench::MakeScene(800, 600, 50);
    int flip = 0;
    for (auto _ : state) {
        flip ^= 1;
        wsys::SendMessage(w->handle, wsys::kMsgSize, 0, wsys::MakeWord(800 + flip, 600 - flip));
    }
    gwApplication.Shutdown();
}
BENCHMARK(Layout)->Unit(benchmark::kMicrosecond);

int received = 0;
wsys::Word Counting(wsys::Handle h, wsys::MessageType t, wsys::Word w, wsys::Word l) {
    if (t == wsys::kMsgUser) {
        ++received;
        return 0;
    }
    return wsys::DefaultProcedure(h, t, w, l);
}

// Goal: at least 2 million posted messages a second through the queue and the procedures.
void PostedMessages(benchmark::State &state) {
    Start();
    wsys::WindowSpec spec;
    spec.kind = wsys::Kind::kTopLevel;
    spec.rect = wsys::RectXYWH(0, 0, 100, 100);
    wsys::Handle h = wsys::CreateWindow(spec);
    wsys::SetProcedure(h, Counting);
    constexpr int kMessages = 1000000;
    for (auto _ : state) {
        received = 0;
        for (int i = 0; i < kMessages; ++i)
            wsys::PostMessage(h, wsys::kMsgUser, i, 0);
        WindowMessage m;
        while (wsys::TakeMessage(&m))
            wsys::TranslateAndDispatch(m);
        if (received != kMessages)
            state.SkipWithError("messages lost");
    }
    state.SetItemsProcessed(state.iterations() * kMessages);
    gwApplication.Shutdown();
}
BENCHMARK(PostedMessages)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

// The map window on the headless backend: find next over 100,000 names, and the debugger's loop with
// five map windows (one idle pass, and the filter over a thousand messages).
#include <benchmark/benchmark.h>

#include "bench/mapview/mapwindow_fixture.h"
#include "platform/window/backend.h"
#include "platform/window/headless.h"

namespace {

using namespace mapwindowbench;

struct Headless {
    Headless() {
        std::string error;
        wsys::StartWindowSystem(std::make_unique<wsys::HeadlessBackend>(), error);
    }
    ~Headless() { wsys::StopWindowSystem(); }
};

// Goal: under 50 ms a find, the selection moved and scrolled into view.
void BM_FindNextOver100000Names(benchmark::State &state) {
    Headless layer;
    auto displays = OpenDisplays(1, "map");
    MapWindowFrame &frame = *displays[0]->Window();
    // One name matches, the last by address: each find walks every other name, wrapping around.
    frame.frame.search.editText = "symbol_99999";
    frame.frame.OnSearchEnter();
    for (auto _ : state) {
        frame.OnCommand(kCommandFindNext);
        Pump();
    }
    state.counters["selected"] = static_cast<double>(frame.list.FirstSelected());
}
BENCHMARK(BM_FindNextOver100000Names)->Unit(benchmark::kMillisecond);

// Goal: under 0.2 ms for the idle pass of five map windows, under 1 us per filtered message.
void BM_IdlePassWithFiveWindows(benchmark::State &state) {
    Headless layer;
    auto displays = OpenDisplays(5, "map");
    dbgviewApplication::PerformIdle(-1);
    Pump();
    for (auto _ : state)
        dbgviewApplication::PerformIdle(-1);
}
BENCHMARK(BM_IdlePassWithFiveWindows)->Unit(benchmark::kMicrosecond);

void BM_FilterThousandMessagesWithFiveWindows(benchmark::State &state) {
    Headless layer;
    auto displays = OpenDisplays(5, nullptr);
    // The messages of a busy loop: pointer moves, paints, key presses in other windows, timers.
    std::vector<WindowMessage> messages;
    wsys::Handle target = displays[0]->Window()->window->Top();
    for (int i = 0; i < 1000; ++i) {
        static constexpr wsys::MessageType kTypes[] = {wsys::kMsgMouseMove, wsys::kMsgPaint, wsys::kMsgKeyDown,
                                                       wsys::kMsgTimer, wsys::kMsgChar};
        messages.push_back({target, kTypes[i % 5], i % 5 == 2 ? wsys::kKeyDown : 'a', 0});
    }
    int taken = 0;
    for (auto _ : state)
        for (const WindowMessage &m : messages)
            taken += dbgviewApplication::FilterMessage(&m);
    benchmark::DoNotOptimize(taken);
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(messages.size()));
}
BENCHMARK(BM_FilterThousandMessagesWithFiveWindows)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();

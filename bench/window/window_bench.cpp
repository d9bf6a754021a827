// The window layer's controls on the headless backend: a large tree and a virtual list.
#include "bench/window/scene.h"
#include "platform/window/headless.h"

#include <benchmark/benchmark.h>

namespace {

// Goal: under 100 ms to insert 100,000 items under one expanded branch and paint once.
void TreeInsertAndPaint(benchmark::State &state) {
    for (auto _ : state) {
        wsys::Handle top = windowbench::MakeTop();
        wsys::Handle tree = windowbench::MakeChild(top, wsys::WindowClass::kTreeView,
                                                   wsys::kTreeHasButtons | wsys::kTreeHasLines | wsys::kTreeLinesAtRoot);
        wsys::TreeItemSpec spec;
        spec.text = "branch";
        wsys::TreeItem branch = wsys::TreeInsertItem(tree, 0, wsys::kTreeLast, spec);
        wsys::TreeExpand(tree, branch, true);
        for (int i = 0; i < 100000; ++i) {
            spec.text = "item " + std::to_string(i);
            wsys::TreeInsertItem(tree, branch, wsys::kTreeLast, spec);
        }
        wsys::UpdateWindow(top);
        state.PauseTiming();
        wsys::DestroyWindow(top);
        windowbench::Pump();
        state.ResumeTiming();
    }
}
BENCHMARK(TreeInsertAndPaint)->Unit(benchmark::kMillisecond);

// One page down and its paint at the top, the middle and the end of 1,000,000 rows (headless: the
// layer's own part of the cost).
void VirtualPageDown(benchmark::State &state) {
    wsys::Handle top = windowbench::MakeTop();
    wsys::Handle list = windowbench::MakeVirtualList(top, 1000000);
    windowbench::Pump();
    int from = static_cast<int>(state.range(0));
    for (auto _ : state)
        windowbench::PageDownFrom(list, from);
    wsys::DestroyWindow(top);
    windowbench::Pump();
}
BENCHMARK(VirtualPageDown)->Arg(0)->Arg(500000)->Arg(999950)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv) {
    std::string error;
    if (!wsys::StartWindowSystem(std::make_unique<wsys::HeadlessBackend>(), error))
        return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    wsys::StopWindowSystem();
    return 0;
}

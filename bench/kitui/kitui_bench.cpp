// The kit's event loop and layouts, headless: posted events through the loop, four threads posting
// at once with the wake-up of an idle loop, and loading and resizing a layout of 300 items.
#include "platform/kitui/application.h"
#include "platform/kitui/layout.h"
#include "platform/window/headless.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace {

using namespace kitui;

struct Layer {
    Layer() {
        std::string error;
        wsys::StartWindowSystem(std::make_unique<wsys::HeadlessBackend>(), error);
        app = std::make_unique<Application>();
    }
    ~Layer() {
        app.reset();
        wsys::StopWindowSystem();
    }
    std::unique_ptr<Application> app;
};

// Goal: at least 1,000,000 events per second.
void PostedEvents(benchmark::State &state) {
    Layer layer;
    EventLoop &loop = layer.app->Loop();
    long handled = 0;
    for (auto _ : state) {
        for (int i = 0; i < 1000000; ++i)
            loop.Post([&handled] { ++handled; });
        while (loop.ProcessPending()) {
        }
    }
    state.SetItemsProcessed(handled);
}
BENCHMARK(PostedEvents)->Unit(benchmark::kMillisecond);

// Goal: at least 500,000 handled per second with four threads posting 250,000 each; the median
// wake-up (post to handler, the loop idle) under 0.2 ms.
void CrossThreadPosting(benchmark::State &state) {
    Layer layer;
    EventLoop &loop = layer.app->Loop();
    long total = 0;
    for (auto _ : state) {
        std::atomic<long> handled{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&] {
                for (int i = 0; i < 250000; ++i)
                    loop.Post([&handled] { handled.fetch_add(1, std::memory_order_relaxed); });
            });
        while (handled.load() < 1000000)
            loop.RunOnce();
        for (auto &t : threads)
            t.join();
        total += handled.load();
    }
    state.SetItemsProcessed(total);

    // The wake-up of an idle loop: one event at a time from another thread.
    std::vector<double> wakeups;
    std::atomic<bool> done{false};
    std::atomic<int> step{0};
    std::chrono::steady_clock::time_point posted;
    std::thread poster([&] {
        for (int i = 0; i < 200; ++i) {
            while (step.load() != i)
                std::this_thread::yield();
            std::this_thread::sleep_for(std::chrono::microseconds(200)); // the loop is asleep by now
            posted = std::chrono::steady_clock::now();
            loop.Post([&, i] {
                wakeups.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - posted)
                                      .count());
                step.store(i + 1);
            });
        }
        done = true;
    });
    while (step.load() < 200)
        loop.RunOnce();
    poster.join();
    std::sort(wakeups.begin(), wakeups.end());
    state.counters["wakeup_median_ms"] = wakeups[wakeups.size() / 2];
}
BENCHMARK(CrossThreadPosting)->Unit(benchmark::kMillisecond)->Iterations(3);

// A layout of 300 items in a grid, each attached to its left neighbour and stretching.
kit::ResDict BigLayout() {
    std::string text = R"("Big" = { "Class" = "dialog" "Title" = "Big" "Size" = ints [1000, 800] "ItemList" = { "Objects" = dicts [)";
    for (int i = 0; i < 300; ++i) {
        int col = i % 15, row = i / 15;
        if (i)
            text += ",";
        text += R"({ "Class" = ")" + std::string(i % 3 == 0 ? "label" : i % 3 == 1 ? "button" : "toggle") +
                R"(" "Tag" = "i)" + std::to_string(i) + R"(" "Title" = "Item )" + std::to_string(i) +
                R"(" "Rect" = ints [)" + std::to_string(10 + col * 65) + ", " + std::to_string(10 + row * 38) +
                R"(, 60, 30] "Stretch" = ints [1, 5])";
        if (col)
            text += R"( "Attach" = dicts [ { "Connection" = 0 "Tag" = "i)" + std::to_string(i - 1) + R"(" "Edge" = 2 } ])";
        text += "}";
    }
    text += "] } }";
    return kit::ParseResourceText(text, "big.vr");
}

// Goal: load under 5 ms.
void LayoutLoad(benchmark::State &state) {
    Layer layer;
    kit::ResDict resources = BigLayout();
    for (auto _ : state) {
        auto d = std::make_unique<Dialog>();
        d->Load(FindLayout(resources, "Big"), "Big");
        benchmark::DoNotOptimize(d->ItemCount());
        state.PauseTiming(); // the dialog's destruction is not loading
        d.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(LayoutLoad)->Unit(benchmark::kMillisecond);

// Goal: one resize (the solution solved and the 300 items moved) under 1 ms.
void LayoutResize(benchmark::State &state) {
    Layer layer;
    kit::ResDict resources = BigLayout();
    Dialog d;
    d.Load(FindLayout(resources, "Big"), "Big");
    int grow = 0;
    for (auto _ : state) {
        d.SetClientSize(1000 + (grow ^= 40), 800 + grow);
        while (layer.app->Loop().ProcessPending()) {
        }
    }
}
BENCHMARK(LayoutResize)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

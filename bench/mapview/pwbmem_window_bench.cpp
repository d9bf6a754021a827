// What a user does in pwbmem on a map of 600,000 symbols in 600 sections, each action as the frame
// handles it on the headless backend: open the map, select every symbol, sort by each column with
// everything selected, Size, find next, expand the tree's segments and scroll the list to its end.
// Each action should take about a second at most, its cost growing with the symbols.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "mapview/mapframe.h"
#include "mapview/pwbmem/pwbmem.h"
#include "mapview/pwbmem/pwbmemwindow.h"
#include "platform/window/driver.h"
#include "platform/window/headless.h"
#include "tests/tools/mkmap/mkmap.h"

namespace {

using namespace wsys;

const std::string &Scratch() {
    static const std::string dir = [] {
        auto d = std::filesystem::temp_directory_path() / ("pwbmem_window_bench_" + std::to_string(getpid()));
        std::filesystem::create_directories(d);
        return d.string();
    }();
    return dir;
}

const std::string &MapOf(int symbols, int sections) {
    static std::map<std::pair<int, int>, std::string> made;
    std::string &path = made[{symbols, sections}];
    if (path.empty()) {
        path = Scratch() + "/s" + std::to_string(symbols) + ".map";
        std::ofstream(path) << mkmap::Write(mkmap::Scaled(symbols, sections));
    }
    return path;
}

// The viewer started on the map with its frame shown, as the program starts it.
struct Viewer {
    explicit Viewer(const std::string &map) {
        setenv("QP44ROOT", QP44_BUILD_ROOT, 1);
        auto b = std::make_unique<HeadlessBackend>();
        backend = b.get();
        std::string error;
        StartWindowSystem(std::move(b), error);
        driver = std::make_unique<Driver>(*backend);
        settings = std::make_unique<PwbSettings>(Scratch() + "/pwbmem.ini");
        app = std::make_unique<PwbmemApplication>(*settings, LoadPwbPlugin, [](const std::string &) {});
        app->Start({map});
        window = std::make_unique<PwbmemWindow>(*app);
        window->Show();
        driver->Pump();
    }
    ~Viewer() {
        window.reset();
        app.reset();
        settings.reset();
        StopWindowSystem();
    }
    Handle List() { return window->List().Window(); }
    void SelectAll() {
        ReportSelect(List(), -1, true);
        driver->Pump();
    }
    HeadlessBackend *backend = nullptr;
    std::unique_ptr<Driver> driver;
    std::unique_ptr<PwbSettings> settings;
    std::unique_ptr<PwbmemApplication> app;
    std::unique_ptr<PwbmemWindow> window;
};

int Symbols(const benchmark::State &state) { return static_cast<int>(state.range(0)); }
int Sections(const benchmark::State &state) { return Symbols(state) / 1000; }

void BM_OpenTheMap(benchmark::State &state) {
    const std::string &map = MapOf(Symbols(state), Sections(state));
    for (auto _ : state) {
        Viewer viewer(map);
        benchmark::DoNotOptimize(viewer.app->list.Count());
    }
}

void BM_SelectAll(benchmark::State &state) {
    Viewer viewer(MapOf(Symbols(state), Sections(state)));
    for (auto _ : state) {
        ReportSelect(viewer.List(), -1, false);
        viewer.SelectAll();
    }
}

// Every column in turn, everything selected: the selection moves with the symbols.
void BM_SortEveryColumnAllSelected(benchmark::State &state) {
    Viewer viewer(MapOf(Symbols(state), Sections(state)));
    viewer.SelectAll();
    int columns = static_cast<int>(viewer.app->list.Columns().size());
    for (auto _ : state)
        for (int c = 0; c < columns; ++c) {
            viewer.window->RouteCommand(kCommandSortFirst + c);
            viewer.driver->Pump();
        }
    state.counters["columns"] = columns;
    state.counters["selected"] = ReportSelectedCount(viewer.List());
}

void BM_SizeOfEverySymbol(benchmark::State &state) {
    Viewer viewer(MapOf(Symbols(state), Sections(state)));
    viewer.SelectAll();
    SetFocus(viewer.List());
    viewer.window->OnIdle();
    for (auto _ : state) {
        viewer.window->RouteCommand(kCommandSize);
        viewer.driver->Pump();
    }
}

// The one name that matches is the last by address: each find walks every other name.
void BM_FindNext(benchmark::State &state) {
    Viewer viewer(MapOf(Symbols(state), Sections(state)));
    viewer.app->frame.search.editText = "symbol_" + std::to_string(Symbols(state) - 1);
    viewer.app->frame.OnSearchEnter();
    for (auto _ : state) {
        viewer.window->RouteCommand(kCommandFindNext);
        viewer.driver->Pump();
    }
}

// The root and every segment below it opened, as a user opens them one by one.
void BM_ExpandTheTree(benchmark::State &state) {
    Viewer viewer(MapOf(Symbols(state), Sections(state)));
    Handle tree = viewer.window->Tree().Window();
    auto expand = [&](bool open) {
        TreeItem root = TreeRoot(tree);
        TreeExpand(tree, root, true);
        for (TreeItem item = TreeChild(tree, root); item; item = TreeNextSibling(tree, item))
            TreeExpand(tree, item, open);
        viewer.driver->Pump();
    };
    for (auto _ : state) {
        expand(true);
        state.PauseTiming();
        expand(false);
        state.ResumeTiming();
    }
}

void BM_ScrollTheListToItsEnd(benchmark::State &state) {
    Viewer viewer(MapOf(Symbols(state), Sections(state)));
    SetFocus(viewer.List());
    for (auto _ : state) {
        viewer.driver->Key(kKeyEnd);
        viewer.driver->Key(kKeyHome);
    }
}

#define SIZES ->Arg(150000)->Arg(300000)->Arg(600000)->Unit(benchmark::kMillisecond)->Iterations(1)
BENCHMARK(BM_OpenTheMap) SIZES;
BENCHMARK(BM_SelectAll) SIZES;
BENCHMARK(BM_SortEveryColumnAllSelected) SIZES;
BENCHMARK(BM_SizeOfEverySymbol) SIZES;
BENCHMARK(BM_FindNext) SIZES;
BENCHMARK(BM_ExpandTheTree) SIZES;
BENCHMARK(BM_ScrollTheListToItsEnd) SIZES;

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::filesystem::remove_all(Scratch());
}

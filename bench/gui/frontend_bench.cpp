// The windowed front end as qp44run starts it, on the headless backend: engine output into the
// command console, a typed command from Enter to its output, and the Targets window's refresh.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "debugger/engine/startup.h"
#include "debugger/exec/exec.h"
#include "debugger/gui/cmdmanager.h"
#include "debugger/gui/guidebugger.h"
#include "debugger/gui/targetwindow.h"
#include "debugger/symbols/symbols.h"
#include "debugger/target/targetspace.h"
#include "debugger/windows/install.h"
#include "platform/window/headless.h"

namespace {

// One windowed debugger for every case, started on the demo dump.
GUIDebugger &FrontEnd() {
    static GUIDebugger *frontEnd = [] {
        InstallSymbols();
        InstallExec();
        InstallTarget();
        GwSetDebugSink([](std::string_view) {});
        ::setenv("QP44ROOT", QP44_BUILD_ROOT, 1);
        gwApplication.UseBackend(std::make_unique<wsys::HeadlessBackend>());
        SetGuiFrontEndFactory(CreateGUIDebugger);
        SetWindowsInstaller(InstallWindows);
        std::string demo = std::string(DEMO_DIR) + "/demo.in";
        std::vector<std::string> words = {"qp44run", "-gui", "-c", demo, "-l", DEMO_DIR};
        std::vector<char *> argv;
        for (std::string &word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        DebuggerStartup(static_cast<int>(words.size()), argv.data());
        auto *made = dynamic_cast<GUIDebugger *>(theDebugger);
        // The code window shows at start-up; the console is opened as from its Windows menu.
        WindowOptions console;
        if (made)
            cmdManager.OpenWindow(console);
        if (!made || !cmdManager.commandWindow || !cmdManager.commandWindow->visible) {
            std::fprintf(stderr, "the windowed front end did not start\n");
            std::abort();
        }
        return made;
    }();
    return *frontEnd;
}

// Goal: 100,000 lines under 1 s in total, the last 10,000 within 20% of the second 10,000.
// The times of the second and of the last 10,000 lines are reported as counters (milliseconds).
void EngineOutput(benchmark::State &state) {
    GUIDebugger &frontEnd = FrontEnd();
    for (auto _ : state) {
        double chunks[10] = {};
        for (double &chunk : chunks) {
            auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < 10000; ++i)
                frontEnd.Write("0x80000200  0x00000000 0x00000000 0x00000000 0x00000000  engine output line\n");
            chunk = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        }
        state.counters["second_10k_ms"] = chunks[1];
        state.counters["last_10k_ms"] = chunks[9];
    }
}
BENCHMARK(EngineOutput)->Unit(benchmark::kMillisecond)->Iterations(3);

// Goal: Enter in the command entry to the output appended, for `space`: median under 2 ms.
void TypedCommand(benchmark::State &state) {
    FrontEnd();
    auto *window = static_cast<CommandWindow *>(cmdManager.commandWindow);
    for (auto _ : state)
        window->SubmitCommand("space");
}
BENCHMARK(TypedCommand)->Unit(benchmark::kMicrosecond);

// Goal: the Targets window's refresh with 50 spaces and 20 targets under 20 ms.
void TargetWindowUpdate(benchmark::State &state) {
    FrontEnd();
    auto *manager = static_cast<TargetManager *>(Managers()->Get(kKindTarget));
    CommandOutput output;
    // The start-up configuration defines targets of its own: add simulator targets up to 20.
    for (int i = 0;; ++i) {
        output.Clear();
        cmdManager.Request(0, "target", output, 0);
        if (output.LineCount() >= 20)
            break;
        cmdManager.Request(0, "target sim" + std::to_string(i) + " qp44sim \"qp44sim -c2 -q demo.hex\"", output, 0);
    }
    while (true) {
        output.Clear();
        cmdManager.Request(0, "space -all", output, 0);
        if (output.LineCount() >= 50)
            break;
        cmdManager.Request(0, "core", output, 0);
    }
    WindowOptions settings;
    manager->OpenWindow(settings);
    for (auto _ : state)
        manager->window->Update();
    if (manager->window->targetList->GetItemCount() != 20 || manager->window->spaceList->GetItemCount() != 50) {
        std::fprintf(stderr, "the Targets window lists %d targets and %d spaces\n",
                     manager->window->targetList->GetItemCount(), manager->window->spaceList->GetItemCount());
        std::abort();
    }
}
BENCHMARK(TargetWindowUpdate)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

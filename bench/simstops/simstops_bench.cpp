#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <unistd.h>

#include "debugger/engine/awareness.h"
#include "debugger/engine/debugger.h"
#include "debugger/exec/exec.h"
#include "debugger/symbols/symbols.h"
#include "debugger/target/targetspace.h"
#include "osaware/rtos.h"
#include "qasm.h"
#include "support/base/exceptions.h"
#include "support/cl/cl.h"
#include "support/cl/clwhen.h"

namespace {

// A loop without end; its ROM is declared as RAM to the debugger, so that the breakpoint is a
// plain one whose every hit the debugger handles.
const char *const kProgram = R"(
        .org 0x7FFE0000
start:  ldc 0
        stl 1
loop:   ldl 1
        adc 1
        stl 1
        j loop
        .boot start
)";

// The loop program connected as target "sim", its ROM declared as RAM; removed with the object.
class Session {
  public:
    Session()
        : directory(std::filesystem::temp_directory_path() / ("qp44-simstops-" + std::to_string(getpid()))) {
        static bool installed = (InstallSymbols(), InstallExec(), InstallTarget(),
                                 SetAwarenessPlugin({CreateRTOSIF, DeleteRTOSIF, ListRTOS}), true);
        (void)installed;
        // The simulator finds its qp44sim.cfg under the toolset's root: the bench build's, unless one
        // is given.
        setenv("QP44ROOT", QP44_BUILD_ROOT, 0);
        std::filesystem::create_directories(directory);
        const qasm::Result assembled = qasm::Assemble(kProgram);
        if (!assembled.ok)
            throw std::runtime_error(assembled.error);
        const std::string hex = (directory / "loop.hex").string();
        std::ofstream(hex) << qasm::HexText(assembled.image);
        Run("include " QP44_RUN_CFG "\n");
        Run("proc ramconfig {\n memory code 0x7FFE0000 0x10000 RAM\n simulatorconfig qp44c2\n}\n");
        Run(std::string("target sim qp44sim \"") + QP44_SIM + " -c2 -q " + hex +
            "\" ramconfig\nconnect sim\n");
    }
    ~Session() {
        ShutdownSpaces();
        TargetDefinitions().clear();
        clremovewhens(-1);
        std::filesystem::remove_all(directory);
    }
    void Run(const std::string &text) {
        if (GuardedRegion([&] { frontEnd.Execute(text); }) != 0)
            throw std::runtime_error(text + ": " + clerrorreport());
    }
    // One report of the kernel handled.
    void Handle() { frontEnd.dispatcher->Wait(-1); }

    std::filesystem::path directory;
    SilentDebugger frontEnd;
};

void BM_StopsWithAGoingWhenAction(benchmark::State &state) {
    Session session;
    session.Run("break 0x7FFE0003\nstops = 0\nwhen (0) { stops = stops + 1; go }\ngo\n");
    for (auto _ : state)
        session.Handle(); // one stop, its when action and the resume
    const std::int32_t stops = clgetintvariable("stops");
    state.counters["stops/s"] = benchmark::Counter(static_cast<double>(stops), benchmark::Counter::kIsRate);
    session.Run("stop\nwait (stopped)\n");
}
BENCHMARK(BM_StopsWithAGoingWhenAction)->Unit(benchmark::kMicrosecond)->UseRealTime();

// `step -i` on the running loop: the step event armed, the resume, the stop and the event's end.
void BM_InstructionSteps(benchmark::State &state) {
    Session session;
    // A first stop in the loop gives the task that the steps step.
    session.Run("break 0x7FFE0003\ngo\nwait\nevents 0 -remove\n");
    for (auto _ : state) {
        session.Run("step -i\n");
        session.Handle();
    }
    state.counters["steps/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_InstructionSteps)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();

// The windowed front end's road to the engine: a request's round trip, the parsing of a long task
// list, and the data context bracket a window puts around its commands.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "debugger/engine/awareness.h"
#include "debugger/engine/debugger.h"
#include "debugger/exec/exec.h"
#include "debugger/gui/cmdmanager.h"
#include "debugger/gui/debuggerwindow.h"
#include "debugger/gui/guivalues.h"
#include "debugger/symbols/symbols.h"
#include "osaware/rtos.h"
#include "support/base/exceptions.h"
#include "support/base/searchpath.h"
#include "support/cl/cl.h"

namespace {

// One engine for every case, with the commands the cases need.
SilentDebugger &Engine() {
    static SilentDebugger *engine = [] {
        auto *made = new SilentDebugger;
        InstallSymbols();
        InstallExec();
        SetAwarenessPlugin({CreateRTOSIF, DeleteRTOSIF, ListRTOS});
        GwSetDebugSink([](std::string_view) {});
        return made;
    }();
    return *engine;
}

void Run(const std::string &text) {
    CommandOutput output;
    if (!cmdManager.Request(0, text, output, 0)) {
        std::fprintf(stderr, "%s: %s\n", text.c_str(), cmdManager.lastErrorText.value_or("").c_str());
        std::abort();
    }
}

// Goal: `space -all` over 10 core-dump spaces, median under 50 us a request.
void RequestRoundTrip(benchmark::State &state) {
    Engine();
    for (int i = 0; i < 10; ++i)
        Run("core");
    for (auto _ : state) {
        CommandOutput output;
        cmdManager.Request(0, "space -all", output, 0);
        if (output.LineCount() != 10)
            std::abort();
    }
    Run("space -delete -all");
}
BENCHMARK(RequestRoundTrip)->Unit(benchmark::kMicrosecond);

// A failing command through the engine alone and through the channel: the difference is the
// channel's classification. Goal: under 5 us more than the engine's own time.
void FailingCommandEngineOnly(benchmark::State &state) {
    Engine();
    for (auto _ : state) {
        CommandOutput output;
        GuardedRegion([&] { theDebugger->ExecuteCapture("program 99\n", output); });
        benchmark::DoNotOptimize(LastErrorText());
    }
}
BENCHMARK(FailingCommandEngineOnly)->Unit(benchmark::kMicrosecond);

void FailingCommandRequest(benchmark::State &state) {
    Engine();
    for (auto _ : state) {
        CommandOutput output;
        cmdManager.Request(0, "program 99", output, 0);
        benchmark::DoNotOptimize(cmdManager.lastErrorCode);
    }
}
BENCHMARK(FailingCommandRequest)->Unit(benchmark::kMicrosecond);

// A stand-in `tasklines` that prints 10,000 task lines as the engine does (made once, outside the
// measurement).
const std::string &TaskLines() {
    static const std::string text = [] {
        std::string made;
        for (int i = 0; i < 10000; ++i)
            made += "task " + std::to_string(i) + " \"worker " + std::to_string(i) +
                    "\" scheduled last stopped at <main.c " + std::to_string(i % 400 + 1) + ", 3 0> in space 0\n";
        return made;
    }();
    return text;
}
void TaskLinesCommand() { DebugOutput(TaskLines()); }

// Goal: the 10,000 lines of a task list read into values under 20 ms.
void ParseTaskList(benchmark::State &state) {
    Engine();
    claddcommand("tasklines", TaskLinesCommand, "tasklines\n");
    TaskLines();
    for (auto _ : state) {
        CommandOutput output;
        cmdManager.Request(0, "tasklines", output, 0);
        GwObjectList list;
        for (const std::string &line : output.lines) {
            auto *task = new GuiTask;
            if (task->Parse(line, 0))
                list.Append(task);
            else
                delete task;
        }
        if (list.count != 10000)
            std::abort();
    }
}
BENCHMARK(ParseTaskList)->Unit(benchmark::kMillisecond);

// Goal: PushContext and PopContext of a window with space, task, frame and location, median under
// 100 us.
void ContextBracket(benchmark::State &state) {
    Engine();
    ClearSearchDirectories();
    AddSearchDirectoryPath(VALUES_FIXTURES);
    Run("include " QP44_RUN_CFG);
    Run("core");
    Run("processor qp44c2\nmemory ram 0x80000000 0x10000 RAM\nprogram -new scopes.dbg\nruntime c2rtl");
    auto tasks = ReadTaskList(-1, 1, 0);
    if (!tasks || tasks->count == 0)
        std::abort();
    DebuggerWindow window;
    window.space.id = 0;
    window.task.id = static_cast<GuiTask *>(tasks->At(0))->id;
    window.frameId = 0;
    window.location.Parse("<scopes.c 10 0>", 0);
    for (auto _ : state) {
        if (window.PushContext(0) != 0)
            std::abort();
        window.PopContext();
    }
}
BENCHMARK(ContextBracket)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();

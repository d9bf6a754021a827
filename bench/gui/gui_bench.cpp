// The windowed front end's road to the engine: a request's round trip, the parsing of a long task
// list, the data context bracket a window puts around its commands, the refresh of the windows at a
// stop and the session files.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <unistd.h>
#include <string>

#include "debugger/engine/awareness.h"
#include "debugger/engine/debugger.h"
#include "debugger/exec/exec.h"
#include "debugger/gui/cmdmanager.h"
#include "debugger/gui/debuggerwindow.h"
#include "debugger/gui/ctxwindow.h"
#include "debugger/gui/guivalues.h"
#include "debugger/gui/managers.h"
#include "debugger/gui/windowcommand.h"
#include "debugger/symbols/symbols.h"
#include "osaware/rtos.h"
#include "platform/window/headless.h"
#include "support/base/allocate.h"
#include "support/base/exceptions.h"
#include "support/base/searchpath.h"
#include "support/cl/cl.h"

namespace {

// One engine for every case, with the commands the cases need.
SilentDebugger &Engine() {
    static SilentDebugger *engine = [] {
        KeepFreedHeapMemory(); // as qp44run does at its start
        auto *made = new SilentDebugger;
        InstallSymbols();
        InstallExec();
        SetAwarenessPlugin({CreateRTOSIF, DeleteRTOSIF, ListRTOS});
        GwSetDebugSink([](std::string_view) {});
        return made;
    }();
    return *engine;
}

[[noreturn]] void Fail(const char *what) {
    std::fprintf(stderr, "%s: %s\n", what, cmdManager.lastErrorText.value_or("").c_str());
    std::abort();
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
        // The lines become values as ReadTaskList makes them.
        std::unique_ptr<GwObjectList> list = TaskListFromLines(output.lines, -1, 0);
        if (list->count != 10000)
            std::abort();
    }
}
BENCHMARK(ParseTaskList)->Unit(benchmark::kMillisecond);

void ProgramWithTask() {
    static bool loaded = false;
    if (loaded)
        return;
    loaded = true;
    ClearSearchDirectories();
    AddSearchDirectoryPath(VALUES_FIXTURES);
    Run("include " QP44_RUN_CFG);
    Run("core");
    Run("processor qp44c2\nmemory ram 0x80000000 0x10000 RAM\nprogram -new scopes.dbg\nruntime c2rtl");
    Run("task -all -update");
}

// Goal: PushContext and PopContext of a window with space, task, frame and location, median under
// 100 us.
void ContextBracket(benchmark::State &state) {
    Engine();
    ProgramWithTask();
    auto tasks = ReadTaskList(-1, 1, 0);
    if (!tasks || tasks->count == 0)
        std::abort();
    DebuggerWindow window;
    window.space.id = ReadContextSpaceId();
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


// ---- The framework: refresh at a stop, sessions, the chooser

// A window of a bench kind that, like the windows to come, pushes its context, reads the task list
// and pops.
class BenchWindow : public DebuggerWindow {
  public:
    BenchWindow() {
        static int nextId = 1000;
        id = ++nextId;
        visible = 1;
        space.id = ReadContextSpaceId();
    }
    void Update() override {
        if (PushContext(0) != 0)
            Fail("push");
        auto tasks = ReadTaskList(-1, 0, 0);
        if (!tasks || tasks->count == 0)
            Fail("task list");
        PopContext();
    }
    void GetSettings(WindowOptions &settings) override {
        DebuggerWindow::GetSettings(settings);
        settings.kind = kKindEvent;
        settings.space = -1; // the session's window lines only: no space variables behind them
        settings.file = "main.c";
    }
};

class BenchManager : public KindManager {
  public:
    BenchManager() : KindManager(kKindEvent) {}
    void OpenWindow(WindowOptions &settings) override {
        auto *window = new BenchWindow;
        Adopt(window);
        window->Initialise(settings);
    }
};

BenchManager &BenchKind(int windows) {
    StartManagers();
    auto manager = std::make_unique<BenchManager>();
    BenchManager &made = *manager;
    Managers()->Register(kKindEvent, std::move(manager));
    for (int i = 0; i < windows; ++i)
        made.Adopt(new BenchWindow);
    return made;
}

// Goal: "address space stopped" with 20 shown windows under 50 ms, growing linearly with the windows.
void RefreshAtAStop(benchmark::State &state) {
    Engine();
    ProgramWithTask();
    BenchKind(static_cast<int>(state.range(0)));
    cmdManager.eventsSuppressed = 0;
    for (auto _ : state)
        cmdManager.EventNotify("address space stopped");
    cmdManager.eventsSuppressed = 1;
    StopManagers();
}
BENCHMARK(RefreshAtAStop)->Arg(5)->Arg(10)->Arg(20)->Unit(benchmark::kMillisecond);

// Goal: `window -savesession` with 20 windows under 20 ms; including it back under 100 ms.
void SaveSession(benchmark::State &state) {
    Engine();
    InstallWindowCommand();
    BenchKind(20);
    std::string path = "/tmp/gui-bench-" + std::to_string(::getpid()) + ".ses";
    for (auto _ : state) {
        std::remove(path.c_str());
        Run("window -savesession " + path);
    }
    StopManagers();
}
BENCHMARK(SaveSession)->Unit(benchmark::kMillisecond);

void IncludeSession(benchmark::State &state) {
    Engine();
    InstallWindowCommand();
    BenchKind(20);
    std::string path = "/tmp/gui-bench-" + std::to_string(::getpid()) + ".ses";
    std::remove(path.c_str());
    Run("window -savesession " + path);
    StopManagers();
    // Only the window lines: the engine's own lines would add a space at every inclusion.
    {
        std::ifstream in(path);
        std::string line, kept;
        while (std::getline(in, line))
            if (line.rfind("wnd_", 0) == 0 || line.rfind("window", 0) == 0)
                kept += line + "\n";
        std::ofstream(path) << kept;
    }
    for (auto _ : state) {
        state.PauseTiming();
        StartManagers();
        Managers()->Register(kKindEvent, std::make_unique<BenchManager>());
        state.ResumeTiming();
        Run("include " + path);
        state.PauseTiming();
        StopManagers();
        state.ResumeTiming();
    }
    std::remove(path.c_str());
}
BENCHMARK(IncludeSession)->Unit(benchmark::kMillisecond);


// Stand-ins that list 100 programs and 1,000 tasks as the engine prints them (made once).
const std::string &ProgramLines() {
    static const std::string text = [] {
        std::string made;
        for (int i = 0; i < 100; ++i)
            made += "program " + std::to_string(i) + " prog" + std::to_string(i) + ".lku in space 0\n";
        return made;
    }();
    return text;
}
const std::string &ChooserTaskLines() {
    static const std::string text = [] {
        std::string made;
        for (int i = 0; i < 1000; ++i)
            made += "task " + std::to_string(i) + " \"worker " + std::to_string(i) +
                    "\" scheduled last stopped at 0x8000" + std::to_string(1000 + i) + " in space 0\n";
        return made;
    }();
    return text;
}
void ProgramListCommand() { DebugOutput(ProgramLines()); }
void TaskListCommand() { DebugOutput(ChooserTaskLines()); }

// A window whose context is chosen; it keeps nothing.
class ChooserOwner : public DebuggerWindow {};

// Goal: CtxWindow::Refresh with 100 programs and 1,000 tasks under 30 ms. Runs last: its stand-ins
// replace the engine's `program` and `task`.
void ChooserRefresh(benchmark::State &state) {
    Engine();
    auto backend = std::make_unique<wsys::HeadlessBackend>();
    gwApplication.UseBackend(std::move(backend));
    char name[] = "guibench";
    char *argv[] = {name};
    int argc = 1;
    gwApplication.resourceLibraryFile = "/nonexistent/qp44res.so";
    gwApplication.Initialise("guibench", &argc, argv);
    clremovecommand("program");
    claddcommand("program", ProgramListCommand, "program\n");
    clremovecommand("task");
    claddcommand("task", TaskListCommand, "task\n");
    StartManagers();
    ChooserOwner owner;
    WindowOptions settings;
    settings.space = ReadContextSpaceId();
    settings.program = 50;
    settings.task = 500;
    settings.ctxFollow = 0;
    settings.ctxProgram = settings.ctxTask = settings.ctxLocation = settings.ctxFrame = settings.ctxAddress = 1;
    CtxWindow *chooser = Choosers()->OpenWindow(settings, &owner, nullptr);
    if (!chooser)
        std::abort();
    for (auto _ : state)
        chooser->Refresh(settings, nullptr);
    if (!chooser->visible || wsys::ListCount(chooser->taskMenu->handle) != 1000 ||
        wsys::ListCount(chooser->programMenu->handle) != 100)
        Fail("chooser");
    StopManagers();
    gwApplication.Shutdown();
}
BENCHMARK(ChooserRefresh)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

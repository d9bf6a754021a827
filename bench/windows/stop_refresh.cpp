// The code window of the windowed debugger (headless) on a served simulator stopped in the windows'
// program: the refresh at a stop with a 10,000-line file already shown, the listing refreshed at a
// stop, a 100,000-line file shown through the module search, and the control states with their
// engine questions. The later window kinds add their windows to the stop's refresh.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "debugger/engine/awareness.h"
#include "debugger/engine/startup.h"
#include "debugger/exec/exec.h"
#include "debugger/gui/cmdmanager.h"
#include "debugger/gui/guidebugger.h"
#include "debugger/symbols/symbols.h"
#include "debugger/target/targetspace.h"
#include "debugger/windows/codewindow.h"
#include "debugger/windows/install.h"
#include "osaware/rtos.h"
#include "platform/window/headless.h"
#include "tests/tools/windowsprog/windowsprog.h"

namespace {

const std::string kDirectory = "/tmp/stop_refresh_bench_" + std::to_string(::getpid());

[[noreturn]] void Fail(const std::string &what) {
    std::fprintf(stderr, "%s: %s\n", what.c_str(), cmdManager.lastErrorText.value_or("").c_str());
    std::abort();
}

void Run(const std::string &text) {
    CommandOutput output;
    if (!cmdManager.Request(0, text, output, 0))
        Fail(text);
}

// The fixture's source with filler lines after its own up to the count, about 40 bytes a line.
void Lengthen(const std::string &name, const std::string &text, int lines) {
    std::ofstream out(kDirectory + "/" + name);
    out << text;
    int have = 0;
    for (char c : text)
        have += c == '\n';
    for (int line = have + 1; line <= lines; ++line)
        out << "/* filler line " << line << " of the long file */\n";
}

// One windowed debugger for every case, connected to the simulator and stopped at line 16 of a
// main.c of 10,000 lines; util.c has 100,000.
CodeWindow &Window() {
    static CodeWindow *window = [] {
        InstallSymbols();
        InstallExec();
        InstallTarget();
        SetAwarenessPlugin({CreateRTOSIF, DeleteRTOSIF, ListRTOS});
        GwSetDebugSink([](std::string_view) {});
        ::setenv("QP44ROOT", QP44_BUILD_ROOT, 1);
        std::filesystem::create_directories(kDirectory);
        std::atexit([] { std::filesystem::remove_all(kDirectory); });
        std::string error;
        windowsprog::Program program = windowsprog::Build();
        if (!windowsprog::WriteFiles(program, kDirectory, error))
            Fail(error);
        Lengthen("main.c", program.sources.at("main.c"), 10000);
        Lengthen("util.c", program.sources.at("util.c"), 100000);
        std::ofstream(kDirectory + "/sim.in")
            << "target sim qp44sim \"qp44sim -c2 -q " << kDirectory << "/windows.hex\" \"simulatorconfig qp44c2\"\n"
            << "connect sim\nload windows.lku\n";
        gwApplication.UseBackend(std::make_unique<wsys::HeadlessBackend>());
        SetGuiFrontEndFactory(CreateGUIDebugger);
        SetWindowsInstaller(InstallWindows);
        std::vector<std::string> words = {"qp44run", "-gui", "-i", kDirectory + "/sim.in", "-l", kDirectory};
        std::vector<char *> argv;
        for (std::string &word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        DebuggerStartup(static_cast<int>(words.size()), argv.data());
        Run("break <main.c 16>\ngo\nwait");
        CodeManager *manager = TheCodeManager();
        if (!manager || manager->Visible().empty())
            Fail("no code window");
        CodeWindow *made = manager->Visible().front();
        made->Update();
        if (made->m_ShownFile != "main.c" || made->m_UI->sourceView->lineCount != 10000)
            Fail("the window does not show the long main.c");
        return made;
    }();
    return *window;
}

// The engine requests of the windows while it lives.
struct RequestCount {
    RequestCount() {
        SetRequestRecorder([this](std::string_view) { ++count; });
    }
    ~RequestCount() { SetRequestRecorder(nullptr); }
    int count = 0;
};

// The stop's notification as the engine sends it, to the windows refreshed.
void Notify() { cmdManager.EventNotify("task 0 stopped by breakpoint\n"); }

// Goal: under 30 ms from the notification to idle with one code window; the requests are counted.
void StopToRefresh(benchmark::State &state) {
    CodeWindow &window = Window();
    int requests = 0;
    for (auto _ : state) {
        RequestCount counted;
        Notify();
        requests = counted.count;
    }
    if (window.m_ShownFile != "main.c")
        Fail("the stop moved the window");
    state.counters["requests"] = requests;
}
BENCHMARK(StopToRefresh)->Unit(benchmark::kMillisecond);

// Goal: the listing refreshed at a stop under 20 ms.
void InstructionViewAtStop(benchmark::State &state) {
    CodeWindow &window = Window();
    window.ToggleInstructionView();
    for (auto _ : state)
        Notify();
    if (!window.m_InstructionView)
        Fail("no listing");
    window.ToggleInstructionView();
}
BENCHMARK(InstructionViewAtStop)->Unit(benchmark::kMillisecond);

// Goal: a 100,000-line file (4 MB) shown through the module search under 200 ms.
void LoadLongFile(benchmark::State &state) {
    CodeWindow &window = Window();
    for (auto _ : state) {
        window.ModuleSelected("util.c");
        state.PauseTiming();
        if (window.m_UI->sourceView->lineCount != 100000)
            Fail("util.c not shown whole");
        window.ModuleSelected("main.c");
        state.ResumeTiming();
    }
}
BENCHMARK(LoadLongFile)->Unit(benchmark::kMillisecond);

// Goal: the control states with their two engine questions under 5 ms.
void ControlStates(benchmark::State &state) {
    CodeWindow &window = Window();
    for (auto _ : state)
        window.UpdateSensitivity();
}
BENCHMARK(ControlStates)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();

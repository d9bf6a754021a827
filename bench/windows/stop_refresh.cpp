// The code window of the windowed debugger (headless) on a served simulator stopped in the windows'
// program: the refresh at a stop with a 10,000-line file already shown, the listing refreshed at a
// stop, a 100,000-line file shown through the module search, and the control states with their
// engine questions. The later window kinds add their windows to the stop's refresh: a profile, a
// trace generation and a trace window; a symbol, a symbol map, a task and a Command Execution window.
// The trace window's pages of a 1,000,000-word trace, its record stepping with the source shown, and
// the profile window's pane of a 10,000-function report. The symbol and symbol map windows of a
// program of 10,000 symbols, the task window with 200 tasks and a Command Execution script of 100
// `display` commands.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench/windows/paired.h"
#include "bench/windows/servedgui.h"
#include "debugger/engine/textformat.h"
#include "debugger/gui/cmdmanager.h"
#include "debugger/windows/codewindow.h"
#include "debugger/windows/eventwindow.h"
#include "debugger/windows/execwindow.h"
#include "debugger/windows/memorywindow.h"
#include "debugger/windows/profilewindow.h"
#include "debugger/windows/registerwindow.h"
#include "debugger/windows/symbolmapwindow.h"
#include "debugger/windows/symbolwindow.h"
#include "debugger/windows/taskwindow.h"
#include "debugger/windows/tracegenwindow.h"
#include "debugger/windows/tracewindow.h"
#include "tests/tools/windowsprog/windowsprog.h"
#include "tests/tools/zobjgen/zobjgen.h"

namespace {

const std::string kDirectory = "/tmp/stop_refresh_bench_" + std::to_string(::getpid());

using servedgui::Fail;
using servedgui::Notify;
using servedgui::NotifyRounds;
using servedgui::RequestCount;
using servedgui::Run;

// One windowed debugger for every case.
CodeWindow &Window() {
    static CodeWindow *window = &servedgui::Start(kDirectory);
    return *window;
}

// Goal: under 30 ms from the notification to idle with one code window; the requests are counted.
void StopToRefresh(benchmark::State &state) {
    CodeWindow &window = Window();
    const int requests = NotifyRounds(state);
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

// ---- The memory and register windows at the same stop

// A memory window of the code window's space at RAM's start with the rows given of four longs, and
// "Follow dimension" off, so that the headless window's size does not change them.
MemWindow &Memory(int rows) {
    CodeWindow &code = Window();
    WindowOptions settings;
    settings.space = code.space.id;
    settings.program = code.program.id;
    settings.address = "0x80000000";
    MemWindow *window = TheMemManager()->OpenWindow(settings, &code);
    if (!window)
        Fail("no memory window");
    window->m_FollowDimension = 0;
    window->m_Rows = rows;
    window->m_Columns = 4;
    window->Display(0);
    return *window;
}

// Goal: a page of 64 KiB (4,096 rows of four longs) read again and shown under 20 ms.
void LargeMemoryPageAtStop(benchmark::State &state) {
    static MemWindow &window = Memory(4096);
    for (auto _ : state)
        window.Update();
    // Each row maps its address and its four elements.
    if (window.m_UI->elements.size() != 4096 * 5)
        Fail("the page is not 4,096 rows of four longs: " + std::to_string(window.m_UI->elements.size()));
}
BENCHMARK(LargeMemoryPageAtStop)->Unit(benchmark::kMillisecond);

// Goal: the next page of the default 8 rows of four longs (128 bytes) under 2 ms; every round pages
// on from the same start.
void NextMemoryPage(benchmark::State &state) {
    static MemWindow &window = Memory(8);
    for (auto _ : state) {
        state.PauseTiming();
        window.m_Expression = "0x80000000";
        window.Display(0);
        state.ResumeTiming();
        window.Display(2);
    }
    if (window.m_UI->elements.size() != 8 * 5)
        Fail("the next page is not 8 rows of four longs");
}
BENCHMARK(NextMemoryPage)->Unit(benchmark::kMicrosecond);

// Goal: a register window showing a group of 200 registers refreshed at a stop under 10 ms.
void RegistersAtStop(benchmark::State &state) {
    static RegWindow *window = [] {
        CodeWindow &code = Window();
        for (unsigned i = 0; i < 200; ++i)
            Run(FormatText("register bench%u 0x%08x -g bench", i, 0x80001000u + 4u * i));
        WindowOptions settings;
        settings.space = code.space.id;
        settings.group = "bench";
        RegWindow *made = TheRegManager()->OpenWindow(settings, &code);
        if (!made)
            Fail("no register window");
        return made;
    }();
    for (auto _ : state)
        window->Update();
    if (window->m_UI->list->GetItemCount() != 200)
        Fail("the register window does not show 200 registers");
}
BENCHMARK(RegistersAtStop)->Unit(benchmark::kMillisecond);

// ---- The event window at the same stop

// An event window of the code window's space with 1,000 more breakpoints, every second one disabled
// (the simulator arms at most 512 addresses: they lie on 500), the first line selected.
EventWindow &Events() {
    static EventWindow *window = [] {
        CodeWindow &code = Window();
        for (unsigned i = 0; i < 1000; ++i)
            Run(FormatText("break 0x%08x", 0x80010000u + 4u * (i % 500)));
        for (unsigned i = 1; i < 1000; i += 2)
            Run(FormatText("disable %u", i));
        WindowOptions settings;
        settings.space = code.space.id;
        settings.program = code.program.id;
        EventWindow *made = TheEventManager()->Open(settings);
        // The start-up's breakpoint at main.c 16 is listed too.
        if (!made || made->m_UI->list->GetItemCount() != 1001 || made->SelectedPositions().size() != 1)
            Fail(FormatText("no event window of 1,000 events with one selected (%d lines, %d selected)",
                            made ? made->m_UI->list->GetItemCount() : -1,
                            made ? static_cast<int>(made->SelectedPositions().size()) : -1));
        return made;
    }();
    return *window;
}

// Goal: the refresh after a stop (the listing with a detail request per event, the selection again
// with its own, the choices and "action") under 200 ms.
void EventWindowAtStop(benchmark::State &state) {
    EventWindow &window = Events();
    for (auto _ : state)
        window.Update();
    if (window.SelectedPositions() != std::vector<int>{0} || !window.m_Current)
        Fail("the selection did not follow the refresh");
}
BENCHMARK(EventWindowAtStop)->Unit(benchmark::kMillisecond);

// Goal: one event selected to its panes shown under 10 ms.
void EventSelection(benchmark::State &state) {
    EventWindow &window = Events();
    int row = 0;
    for (auto _ : state) {
        row = (row + 1) % 1000;
        window.OnSelection({row});
    }
    if (!window.m_Current)
        Fail("no event shown");
}
BENCHMARK(EventSelection)->Unit(benchmark::kMillisecond);

// The trace of a million words in a core space of its own (space 1) holding the windows' program:
// jumps from h (0x8000403c, util.c line 9) to f (0x80004031, line 3), both kinds stored. Its trace
// window; a profile and a trace generation window on the simulator's space.
TraceWindow &Trace() {
    static TraceWindow *trace = [] {
        Window();
        {
            std::ofstream words(kDirectory + "/million.trc");
            for (int i = 0; i < 500000; ++i)
                words << "0x8000403d\n0x80004031\n";
            std::ofstream(kDirectory + "/million.in")
                << "tracebuffer -size 1024 -location -2147418112 -f -t -nowrap -nostall\n";
        }
        Run("core\ncontext -new -s 1\nprocessor qp44c2\nmemory ram 0x80000000 0x10000 RAM\nload " + kDirectory +
            "/windows.lku\ncontext -delete");
        WindowOptions settings;
        settings.space = 1;
        settings.program = 1;
        TraceWindow *made = TheTraceManager()->DisplayTrace(settings, nullptr);
        if (!made || !made->LoadTrace(kDirectory + "/million") || made->m_TotalWords != 1000000)
            Fail("no trace window with the million words");
        WindowOptions profile;
        profile.space = 0;
        TheProfileManager()->OpenWindow(profile);
        WindowOptions generation;
        generation.kind = kKindTraceGen;
        generation.space = 0;
        if (!TheTraceGenManager()->OpenWindow(generation, nullptr))
            Fail("no trace generation window");
        return made;
    }();
    return *trace;
}

// Goal: the stop with the three windows beside the code window; the requests are counted.
void StopToRefreshWithTheTraceAndProfileWindows(benchmark::State &state) {
    Trace();
    const int requests = NotifyRounds(state);
    state.counters["requests"] = requests;
}
BENCHMARK(StopToRefreshWithTheTraceAndProfileWindows)->Unit(benchmark::kMillisecond);

// Goal: a page of 2,000 words shown (the three requests and the three lists) under 30 ms, the same on
// every page of the million words.
void TracePage(benchmark::State &state) {
    TraceWindow &trace = Trace();
    int page = 0;
    for (auto _ : state) {
        trace.m_Page = page;
        trace.m_Position = page * trace.m_WordsPerPage;
        trace.DisplayPage();
        page = (page + 97) % 500;
    }
    if (trace.m_IndexList->GetItemCount() != 1000)
        Fail("a page without its thousand records");
}
BENCHMARK(TracePage)->Unit(benchmark::kMillisecond);

// Goal: Next with the source already shown under 10 ms.
void RecordStep(benchmark::State &state) {
    TraceWindow &trace = Trace();
    trace.m_Page = 0;
    trace.DisplayPage();
    trace.m_FromList->SelectItem(0, 0, 1);
    trace.SelectRecord(kTraceFromList, trace.m_FromList->GetSelection());
    if (trace.m_SourceFile != "util.c")
        Fail("the source of h is not shown");
    for (auto _ : state) {
        trace.NextRecord();
        if (trace.SelectedRow(kTraceToList) == 999) {
            state.PauseTiming();
            trace.m_FromList->SelectItem(0, 0, 1);
            trace.SelectRecord(kTraceFromList, trace.m_FromList->GetSelection());
            state.ResumeTiming();
        }
    }
}
BENCHMARK(RecordStep)->Unit(benchmark::kMillisecond);

// The report of a program of 10,000 functions as `profile -flat` prints it.
std::string LongReport() {
    std::string report = "--------\n-- Total          : 10.0 ms   (100.0%)\n--------\n\n";
    report += "-- Flat profile for linked unit \"big.dbg\" (time 10.0 ms)\n%time         Time          Calls\n";
    for (int f = 0; f < 10000; ++f)
        report += "  0.0       1.00 us            10     function_number_" + std::to_string(f) + "  [" +
                  std::to_string(f + 1) + "]\n";
    return report;
}

// Goal: the window adds under 50 ms to the engine's report when it appends it; saving and loading
// the pane under 50 ms each.
void ProfileResults(benchmark::State &state) {
    Trace();
    ProfileWindow *window = TheProfileManager()->All().front();
    const std::string report = LongReport();
    const std::string file = kDirectory + "/long.pro";
    const int which = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        window->m_Results->Clear();
        if (which != 0)
            window->m_Results->AppendText(report.c_str(), 2);
        state.ResumeTiming();
        if (which == 0)
            window->m_Results->AppendText(report.c_str(), 2);
        else if (which == 1)
            window->SaveResults(file);
        else
            window->LoadResults(file);
    }
    state.SetLabel(which == 0 ? "append" : which == 1 ? "save" : "load");
}
BENCHMARK(ProfileResults)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// ---- The symbol, symbol map, task and Command Execution windows

// The space made last (the highest number of the `space` listing).
int NewestSpace() {
    CommandOutput output;
    if (!cmdManager.Request(0, "space", output, 0))
        Fail("space");
    int newest = -1;
    for (const std::string &line : output.lines)
        if (line.rfind("space ", 0) == 0)
            newest = std::max(newest, std::atoi(line.c_str() + 6));
    return newest;
}

// A program of 10,000 symbols in 500 modules (big.dbg, on a core space of its own): each module of
// 64 bytes of code holds ten functions, the first described by a procedure record, and ten data
// symbols.
constexpr int kModules = 500, kPerModule = 10;

std::string BigDescription() {
    auto hex = [](std::uint32_t value) {
        char text[16];
        std::snprintf(text, sizeof text, "0x%x", value);
        return std::string(text);
    };
    std::string symbols, modules, units;
    int id = 1;
    for (int m = 0; m < kModules; ++m) {
        const std::string name = "m" + std::to_string(m);
        const std::uint32_t code = 64u * static_cast<std::uint32_t>(m);
        for (int k = 0; k < kPerModule; ++k) {
            symbols += "ROW 0x100 \"fn_" + std::to_string(m) + "_" + std::to_string(k) + "\" " + std::to_string(m) +
                       " " + std::to_string(id++) + " \"\" 0 " + hex(code + 4u * k) + "\n";
            symbols += "ROW 0x200 \"var_" + std::to_string(m) + "_" + std::to_string(k) + "\" " +
                       std::to_string(m) + " " + std::to_string(id++) + " \"\" 1 " +
                       hex(4u * static_cast<std::uint32_t>(m * kPerModule + k)) + "\n";
        }
        modules += "ROW \"" + name + ".zob\" \"/src\" \"" + name + ".c\" \"\" \"qp44cc -c " + name + ".c\" \"/src\" @" +
                   name + " -1 0 0 " + hex(code) + " " + hex(code + 63) + "\n";
        units += "START_MODULE 0x0E1E66FF 0x7E042 2 \"" + name + ".zob\"\nMARK " + name +
                 "\nDEBUG_RECORDS\nVersion 0 6\nFilename 1 \"" + name + ".c\"\nLineMark 2 1\nProcedure 3 1 " +
                 hex(code) + " 16 0 \"fn_" + std::to_string(m) + "_0\"\nWorkSpace 4 1 0 0\nCodemark 5 2 0\n"
                 "LineMark 6 2\nCodemark 7 6 1\nEndseg 8\nEND_RECORDS\nEND_MODULE\n";
    }
    return "DEBUG_FILE\nSTART_MODULE 0x0E1E66FF 0x7E042 2 \"1st\"\nHEADER_SECTION \"header\" 0x80004000\n"
           "RAW_DEBUG \"debug\" <>\nPATCH_BYTES \"patch\" <00 00 00 00>\nSECTION_TABLE \"sections\"\n"
           "ROW 0 \".text\" 0x80004000 " + hex(64u * kModules) + " 6\nROW 1 \".data\" 0x8000c000 " +
           hex(4u * kModules * kPerModule) + " 3\nEND_TABLE\nSYMBOL_TABLE \"symbols\"\n" + symbols +
           "END_TABLE\nMODULE_MAP \"modules\"\n" + modules + "END_TABLE\n" + units + "END_MODULE\n";
}

// A code window on the core space of big.dbg, made once.
CodeWindow &BigWindow() {
    static CodeWindow *window = [] {
        Window();
        zobjgen::Bytes bytes = zobjgen::Generator().Render(BigDescription());
        std::ofstream(kDirectory + "/big.dbg", std::ios::binary)
            .write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        Run("core");
        const int space = NewestSpace();
        Run("context -new -s " + std::to_string(space) +
            "\nprocessor qp44c2\nmemory ram 0x80000000 0x10000 RAM\nprogram -new " + kDirectory +
            "/big.dbg\ncontext -delete");
        CodeWindow *made = TheCodeManager()->OpenOnSpace(space);
        if (!made)
            Fail("no code window on the big program");
        return made;
    }();
    return *window;
}

SymbolWindow &BigSymbols() {
    CodeWindow &code = BigWindow();
    if (!code.m_SymbolWindow)
        code.OpenSymbolWindow();
    auto *window = dynamic_cast<SymbolWindow *>(code.m_SymbolWindow);
    if (!window || window->m_UI->symbols->GetItemCount() != kModules * kPerModule * 2 ||
        window->m_UI->modules->GetItemCount() != kModules)
        Fail("the symbol window does not list the big program");
    return *window;
}

// Goal: the symbol window filled for 10,000 symbols in 500 modules under 100 ms.
void SymbolWindowFill(benchmark::State &state) {
    SymbolWindow &window = BigSymbols();
    for (auto _ : state)
        window.Update();
    state.counters["symbols"] = window.m_UI->symbols->GetItemCount();
}
BENCHMARK(SymbolWindowFill)->Unit(benchmark::kMillisecond);

// Goal: a character typed into the Find Symbol field to the chosen symbol's details under 10 ms.
void SymbolFindAsTyped(benchmark::State &state) {
    SymbolWindow &window = BigSymbols();
    const char *texts[] = {"fn_250_", "var_4"};
    int which = 0;
    for (auto _ : state) {
        window.FindSymbol(texts[which]);
        which ^= 1;
    }
    if (window.m_UI->symbolDetails->GetText().value_or("").find("Address: ") == std::string::npos)
        Fail("no details of the symbol found");
}
BENCHMARK(SymbolFindAsTyped)->Unit(benchmark::kMillisecond);

// Goal: the symbol map of the same program built (its 10,000 `addressof` requests) under 1 s.
void SymbolMapBuild(benchmark::State &state) {
    CodeWindow &code = BigWindow();
    if (!code.m_MapWindow)
        code.OpenMapWindow();
    auto *map = dynamic_cast<SymbolMapWindow *>(code.m_MapWindow);
    if (!map)
        Fail("no symbol map window");
    int requests = 0;
    for (auto _ : state) {
        RequestCount counted;
        map->Update();
        requests = counted.count;
    }
    if (requests < kModules * kPerModule * 2)
        Fail("the map asked fewer addresses than it has symbols");
    state.counters["requests"] = requests;
}
BENCHMARK(SymbolMapBuild)->Unit(benchmark::kMillisecond)->Iterations(3);

// A core space of the windows' program with 200 processes under runtime c2rtlmulti: the current one
// stopped in h, and 199 descheduled in h's body, each on a call chain of its own (as the windows'
// tests lay out their second process), queued on the high-priority queue.
int TaskSpace() {
    static int space = [] {
        Window();
        const std::map<std::string, std::uint32_t> labels = windowsprog::Build().labels;
        Run("core");
        const int made = NewestSpace();
        std::string script = "context -new -s " + std::to_string(made) +
                             "\nprocessor qp44c2\nmemory ram 0x80000000 0x10000 RAM\nload " + kDirectory +
                             "/windows.lku\n";
        auto modify = [&](std::uint32_t address, std::uint32_t value) {
            script += "modify " + std::to_string(address) + " " + std::to_string(value) + "\n";
        };
        // main's body workspace: f called from it, h called from f; h's call workspace.
        auto chain = [&](std::uint32_t mainBody) {
            const std::uint32_t fCall = mainBody - 16, fBody = fCall - 4, hCall = fBody - 16;
            modify(hCall, labels.at("f5ret"));
            modify(hCall + 4, 3);
            modify(fCall, labels.at("m16"));
            modify(fCall + 4, 3);
            modify(fBody, 3);
            return hCall;
        };
        const std::uint32_t hCall = chain(0x80007f00u);
        script += "modify -register status 0x80000000\nmodify -register iptr " + std::to_string(labels.at("h")) +
                  "\nmodify -register wptr " + std::to_string(hCall) + "\n";
        std::vector<std::uint32_t> queued;
        for (int i = 0; i < 199; ++i)
            queued.push_back(chain(0x8000fff0u - 64u * static_cast<std::uint32_t>(i)) - 4);
        for (std::size_t i = 0; i < queued.size(); ++i) {
            modify(queued[i] - 4, labels.at("h11"));
            modify(queued[i] - 8, i + 1 < queued.size() ? queued[i + 1] : 0x80000000u);
        }
        script += "modify -register fptr0 " + std::to_string(queued.front()) + "\nmodify -register bptr0 " +
                  std::to_string(queued.back()) +
                  "\nmodify -register fptr1 0x80000000\nmodify -register timer0 0x80000000\n"
                  "modify -register timer1 0x80000000\nruntime c2rtlmulti\ntask -update\ncontext -delete\n";
        // One request per line: a request is at most 511 characters.
        for (std::size_t start = 0, end; (end = script.find('\n', start)) != std::string::npos; start = end + 1)
            Run(script.substr(start, end - start));
        return made;
    }();
    return space;
}

// Goal: the task window's refresh ("task -all -update" and the list) with 200 tasks under 50 ms.
void TaskWindowRefresh(benchmark::State &state) {
    WindowOptions settings;
    settings.space = TaskSpace();
    TheTaskManager()->OpenWindow(settings);
    TaskWindow *window = TheTaskManager()->Lookup(settings.id, 0);
    if (!window)
        Fail("no task window");
    for (auto _ : state)
        window->Update(1);
    if (window->m_List->GetItemCount() < 200)
        Fail("the task window lists " + std::to_string(window->m_List->GetItemCount()) + " tasks, not 200");
    state.counters["tasks"] = window->m_List->GetItemCount();
}
BENCHMARK(TaskWindowRefresh)->Unit(benchmark::kMillisecond);

// A script of 100 `display` commands at the stop; the window adds at most 10 % to
// Debugger::ExecuteCapture of the same script in the same data context.
std::string DisplayScript() {
    std::string script;
    for (int i = 0; i < 100; ++i)
        script += "display " + std::to_string(0x80004000u + 16u * static_cast<std::uint32_t>(i)) + " 4\n";
    return script;
}

ExecWindow &Exec() {
    static ExecWindow *exec = [] {
        CodeWindow &code = Window();
        WindowOptions settings;
        code.OpenExecWindow(settings);
        ExecWindow *made = TheExecManager() ? TheExecManager()->Lookup(settings.id, 0) : nullptr;
        if (!made)
            Fail("no Command Execution window");
        made->m_Commands->Clear();
        made->m_Commands->AppendText(DisplayScript().c_str(), 2);
        made->m_Mode->SetSelected(1);
        return made;
    }();
    return *exec;
}

void ExecScriptEngine(benchmark::State &state) {
    ExecWindow &window = Exec();
    const std::string script = DisplayScript();
    std::size_t lines = 0;
    window.PushContext(1);
    for (auto _ : state) {
        CommandOutput output;
        theDebugger->ExecuteCapture(script, output);
        lines = output.lines.size();
    }
    window.PopContext();
    state.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(ExecScriptEngine)->Unit(benchmark::kMillisecond);

void ExecScriptWindow(benchmark::State &state) {
    ExecWindow &window = Exec();
    for (auto _ : state)
        window.Submit();
    if (window.m_Output->GetText().value_or("").find("0x80004630") == std::string::npos)
        Fail("the window's output lacks the last display");
}
BENCHMARK(ExecScriptWindow)->Unit(benchmark::kMillisecond);

// The two above alternated in every iteration (the engine in the window's data context, then the
// window's Submit), so that both meet the same load of the machine; the medians in milliseconds.
void ExecScriptPaired(benchmark::State &state) {
    ExecWindow &window = Exec();
    const std::string script = DisplayScript();
    paired::Times times;
    for (auto _ : state) {
        window.PushContext(1);
        times.First([&] {
            CommandOutput output;
            theDebugger->ExecuteCapture(script, output);
        });
        window.PopContext();
        times.Second([&] { window.Submit(); });
    }
    times.Report(state, "engine_ms", "window_ms");
}
BENCHMARK(ExecScriptPaired)->Unit(benchmark::kMillisecond);

// Goal: the stop with the symbol, symbol map, task and Command Execution windows beside the code
// window (its script of one `display` enabled), all on the simulator's space; the requests are
// counted.
void StopToRefreshWithTheSymbolTaskAndExecWindows(benchmark::State &state) {
    CodeWindow &code = Window();
    ExecWindow &exec = Exec();
    exec.m_Commands->Clear();
    exec.m_Commands->AppendText("display -register iptr\n", 2);
    if (!code.m_SymbolWindow)
        code.OpenSymbolWindow();
    if (!code.m_MapWindow)
        code.OpenMapWindow();
    code.OpenTaskWindow();
    const int requests = NotifyRounds(state);
    state.counters["requests"] = requests;
}
BENCHMARK(StopToRefreshWithTheSymbolTaskAndExecWindows)->Unit(benchmark::kMillisecond);

// Goal: under 30 ms for the stop with the windows a user keeps open beside the code window: a
// variable window watching a local and a global, the callstack, a memory window of the default
// 8 rows, a register window, the event window and the task window; the requests are counted. Run
// it on its own (--benchmark_filter), as the other cases add windows of their sizes.
void StopToRefreshWithTheUsersWindows(benchmark::State &state) {
    CodeWindow &code = Window();
    static const bool opened = [&] {
        code.DisplayInVariableWindow("i", code.location.GetLabel());
        code.DisplayInVariableWindow("g", code.location.GetLabel());
        code.OpenCallstackWindow();
        WindowOptions memory;
        memory.address = "g";
        code.OpenMemoryWindow(memory);
        WindowOptions registers;
        code.OpenRegisterWindow(registers);
        WindowOptions events;
        code.OpenEventWindow(events);
        code.OpenTaskWindow();
        for (int kind : {kKindVariable, kKindCallstack, kKindMemory, kKindRegister, kKindEvent, kKindTask})
            if (Managers()->Get(kind)->CountVisible() < 1)
                Fail(FormatText("no window of kind %d open", kind));
        return true;
    }();
    const int requests = NotifyRounds(state);
    state.counters["requests"] = requests;
    state.counters["windows"] = opened ? 7 : 0;
}
BENCHMARK(StopToRefreshWithTheUsersWindows)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) { return servedgui::Main(argc, argv); }

// The readers the windows share, each beside the engine's own time for the same command: GuiEvents
// made from the listing of 1,000 breakpoints, the backtrace of a task 1,000 calls deep, the members of
// an array of 10,000 structures, and the entry, address and size of 1,000 symbols.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench/windows/servedgui.h"
#include "debugger/engine/addressspace.h"
#include "debugger/engine/debugger.h"
#include "debugger/engine/spacetable.h"
#include "debugger/gui/cmdmanager.h"
#include "debugger/symbols/program.h"
#include "debugger/values/task.h"
#include "debugger/windows/backtrace.h"
#include "debugger/windows/guievent.h"
#include "debugger/windows/syminfo.h"
#include "debugger/windows/variableitem.h"
#include "support/base/exceptions.h"
#include "support/base/searchpath.h"
#include "tests/tools/windowsprog/windowsprog.h"

namespace {

using servedgui::Run;
using servedgui::WriteDebugFile;

const std::string kDirectory = "/tmp/windows_bench_" + std::to_string(::getpid());

// One engine for every case, with the commands the cases need and the fixture files in a folder
// of its own.
SilentDebugger &Engine() {
    static SilentDebugger *engine = [] {
        auto *made = new SilentDebugger;
        servedgui::Install();
        ::mkdir(kDirectory.c_str(), 0700);
        ClearSearchDirectories();
        AddSearchDirectoryPath(kDirectory.c_str());
        std::string error;
        if (!windowsprog::WriteFiles(windowsprog::Build(), kDirectory, error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            std::abort();
        }
        Run("include " QP44_RUN_CFG);
        return made;
    }();
    return *engine;
}

void Clear() {
    Tasks().DeleteAll();
    Programs().DeleteAll();
    theDebugger->spaceTable->DeleteAll();
}

// A core dump of the qp44c2 with 1 MiB of RAM and the debug file of the folder as its program.
void CoreDump(const std::string &file) {
    Run("core\nprocessor qp44c2\nmemory ram 0x80000000 0x100000 RAM\nprogram -new " + file);
}

double Milliseconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// Goal: 1,000 breakpoints on the served simulator turned into GuiEvents (the listing, then one
// detail request each) under 100 ms. The counter "engine_ms" is the listing and the 1,000 detail
// commands through the channel without the readers.
void EventListing(benchmark::State &state) {
    Engine();
    Run("target sim qp44sim \"qp44sim -c2 -q " + kDirectory + "/windows.hex\" \"simulatorconfig qp44c2\"\n"
        "connect sim\nload windows.lku");
    // The simulator kernel has 512 breakpoint addresses; two breakpoints share each of 500.
    for (int i = 0; i < 1000; ++i)
        Run("break " + std::to_string(0x80010000u + 4u * (i % 500)));
    double engine = 0;
    std::size_t made = 0;
    for (auto _ : state) {
        CommandOutput listing = Run("events");
        std::vector<std::unique_ptr<GuiEvent>> events;
        for (std::size_t i = 0; i < listing.lines.size(); ++i)
            events.push_back(std::make_unique<GuiEvent>(0, static_cast<int>(i), listing.lines[i]));
        made = events.size();
        state.PauseTiming();
        auto start = std::chrono::steady_clock::now();
        CommandOutput again = Run("events");
        for (const auto &event : events)
            Run("events " + std::to_string(event->id));
        engine = Milliseconds(std::chrono::steady_clock::now() - start);
        state.ResumeTiming();
    }
    if (made != 1000)
        std::abort();
    state.counters["events"] = static_cast<double>(made);
    state.counters["engine_ms"] = engine;
    Run("events -all -remove");
    Clear();
}
BENCHMARK(EventListing)->Unit(benchmark::kMillisecond)->Iterations(5);

// The typed-value fixture with its array of two structures made one of 10,000, on a core dump.
void LargeArrayDump() {
    WriteDebugFile(kDirectory, VALUES_DESCRIPTION, "large.dbg", "\"\" 30 41 2\n", "\"\" 30 41 10000\n");
    CoreDump("large.dbg");
}

// The item's print of the 10,000 structures alone (in its data context, as Expand runs it); then
// VariableItem::Expand with the element count 10,000 (the same print, its lines read into 20,000
// members, and the address). Goal: the expansion under 100 ms beyond the print.
void ExpansionEnginePrint(benchmark::State &state) {
    Engine();
    LargeArrayDump();
    std::size_t lines = 0;
    for (auto _ : state) {
        VariableItem item(nullptr, "prs", ' ', "", -1, kVarDecimal, -1, "[", 0, 0);
        item.rtosView = 0;
        item.elementCount = 10000;
        item.PushContext(0, 0);
        CommandOutput output;
        if (!cmdManager.Request(0, item.BuildPrint(false), output, 0))
            std::abort();
        item.PopContext();
        lines = output.LineCount();
    }
    state.counters["lines"] = static_cast<double>(lines);
    Clear();
}
BENCHMARK(ExpansionEnginePrint)->Unit(benchmark::kMillisecond);

void Expansion(benchmark::State &state) {
    Engine();
    LargeArrayDump();
    std::size_t members = 0;
    for (auto _ : state) {
        VariableItem item(nullptr, "prs", ' ', "", -1, kVarDecimal, -1, "[", 0, 0);
        item.rtosView = 0;
        item.elementCount = 10000;
        item.type = kVarArray;
        item.Expand();
        members = item.members.size();
    }
    if (members != 20000)
        std::abort();
    state.counters["members"] = static_cast<double>(members);
    Clear();
}
BENCHMARK(Expansion)->Unit(benchmark::kMillisecond);

// Goal: SymbolInfo::Query of 1,000 data symbols (entry, address and size: three requests each)
// under 150 ms.
void SymbolQueries(benchmark::State &state) {
    Engine();
    std::string rows;
    for (int i = 0; i < 1000; ++i)
        rows += "ROW 0x200 \"s" + std::to_string(i) + "\" 0 " + std::to_string(100 + i) + " \"\" 1 " +
                std::to_string(4 * (i % 16)) + "\n";
    WriteDebugFile(kDirectory, VALUES_DESCRIPTION, "symbols.dbg", "END_TABLE\nMODULE_MAP",
                   rows + "END_TABLE\nMODULE_MAP");
    CoreDump("symbols.dbg");
    int answered = 0;
    for (auto _ : state) {
        answered = 0;
        for (int i = 0; i < 1000; ++i) {
            SymbolInfo info;
            info.Set(0, ("s" + std::to_string(i)).c_str());
            answered += info.Query(nullptr, 0, 0);
        }
    }
    state.counters["answered"] = answered;
    Clear();
}
BENCHMARK(SymbolQueries)->Unit(benchmark::kMillisecond);

// A task 1,000 calls deep on a core dump (helper returning into helper, main outermost).
void DeepDump() {
    WriteDebugFile(kDirectory, SCOPES_DESCRIPTION, "deep.dbg", "", "");
    CoreDump("deep.dbg");
    AddressSpace *space = theDebugger->spaceTable->Find(0);
    const std::uint32_t base = 0x80010000;
    const int depth = 1000;
    for (int level = 0; level < depth; ++level)
        space->memory->PokeWord(base + 16u * level, level + 1 < depth ? 0x80000029u : 0x80000011u, 0);
    Run("modify -register iptr 0x80000024\nmodify -register wptr 0x80010000\nmodify -register status 0x80000000");
    Run("runtime c2rtl\ntask -update\ncontext -t 0");
}

// The engine's `where 0 -a -r` alone; then the reader: the same request, its frame lines kept, and
// the last line read. Goal: the reader at most 10 % over the engine.
void BacktraceEngine(benchmark::State &state) {
    Engine();
    DeepDump();
    std::size_t lines = 0;
    for (auto _ : state)
        lines = Run("where 0 -a -r").LineCount();
    state.counters["lines"] = static_cast<double>(lines);
    Clear();
}
BENCHMARK(BacktraceEngine)->Unit(benchmark::kMillisecond);

void BacktraceReader(benchmark::State &state) {
    Engine();
    DeepDump();
    std::size_t frames = 0;
    for (auto _ : state) {
        std::vector<std::string> lines;
        if (BacktraceQuery(0, lines, 1, 0) != 0 || lines.empty())
            std::abort();
        GuiLocation location;
        GuiProgram program;
        int frame = -1;
        ParseBacktraceLine(0, lines.back(), location, program, &frame);
        frames = lines.size();
        benchmark::DoNotOptimize(frame);
    }
    state.counters["frames"] = static_cast<double>(frames);
    Clear();
}
BENCHMARK(BacktraceReader)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

/*
 * Measures a deep stack walk, the lookup of a name in an expression and the update of a long task
 * list, all on core-dump spaces. Each case builds its state with front-end commands, and the stack
 * and the process queue are written straight into the space's memory. For the walk and the task
 * update a CountingMemory then replaces the space's memory during the timed loop, and the original
 * must be put back before the case ends. Debug files are generated from a text description into a
 * directory of this process, which is on the search path.
 */
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <unistd.h>

#include "debugger/engine/addressspace.h"
#include "debugger/engine/awareness.h"
#include "debugger/engine/spacetable.h"
#include "debugger/engine/tests/testfrontend.h"
#include "debugger/exec/exec.h"
#include "debugger/symbols/program.h"
#include "debugger/symbols/symbols.h"
#include "debugger/values/expression.h"
#include "debugger/values/task.h"
#include "support/base/searchpath.h"
#include "tests/tools/zobjgen/zobjgen.h"

namespace {

// Counts the reads of the memory interface it stands in front of.
class CountingMemory : public MemoryInterface {
  public:
    // Holds a reference to an interface it does not own; reads are counted per call, whatever
    // their length.
    explicit CountingMemory(MemoryInterface &inner) : inner_(inner) {}
    void PeekBytes(std::uint32_t a, std::uint32_t n, unsigned char *b, int d) override {
        ++reads;
        inner_.PeekBytes(a, n, b, d);
    }
    void PokeBytes(std::uint32_t a, std::uint32_t n, const unsigned char *b, int d) override {
        inner_.PokeBytes(a, n, b, d);
    }
    std::uint32_t PeekWord(std::uint32_t a, int d) override {
        ++reads;
        return inner_.PeekWord(a, d);
    }
    void PokeWord(std::uint32_t a, std::uint32_t v, int d) override { inner_.PokeWord(a, v, d); }
    void MemSet(std::uint32_t a, std::uint32_t n, unsigned char b, int d) override {
        inner_.MemSet(a, n, b, d);
    }
    long reads = 0;

  private:
    MemoryInterface &inner_;
};

// The process id keeps two runs at the same time from overwriting each other's debug files.
const std::string kDirectory = "/tmp/frames_names_bench_" + std::to_string(::getpid());

void Write(const std::string &name, const std::string &description) {
    zobjgen::Generator generator;
    zobjgen::Bytes bytes = generator.Render(description);
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before a program command loads it.
    std::ofstream(kDirectory + "/" + name, std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The debug file of the expression tests with `count` more data symbols "g0" ... of no module.
std::string WithSymbols(long count) {
    std::ifstream in(SCOPES_DESCRIPTION);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string rows;
    // Row 2, for example, reads ROW 0x200 "g2" -1 102 "" 1 8: the number after -1 starts at 100
    // and the last one grows by 4 a symbol.
    for (long i = 0; i < count; ++i)
        rows += "ROW 0x200 \"g" + std::to_string(i) + "\" -1 " + std::to_string(100 + i) + " \"\" 1 " +
                std::to_string(4 * i) + "\n";
    // The search starts at SYMBOL_TABLE, so it finds the end of that table and not of an earlier
    // one. The new rows go in after those already there.
    std::size_t end = text.find("END_TABLE", text.find("SYMBOL_TABLE"));
    text.insert(end, rows);
    return text;
}

struct Setup {
    Setup() {
        // The installations run once per process, however often a benchmark function is called;
        // the search path below is set anew each time. An existing directory is simply used again.
        static bool installed = (InstallExec(), InstallSymbols(),
                                 SetAwarenessPlugin({CreateRTOSIF, DeleteRTOSIF, ListRTOS}), true);
        (void)installed;
        ::mkdir(kDirectory.c_str(), 0700);
        ClearSearchDirectories();
        AddSearchDirectoryPath(kDirectory.c_str());
    }
};

// `where -r` on a task 1,000 calls deep: helper returning into helper, main outermost.
void BM_DeepWhere(benchmark::State &state) {
    Setup setup;
    Write("deep.dbg", WithSymbols(0));
    TestFrontEnd frontEnd;
    frontEnd.Ok("include " QP44_RUN_CFG);
    frontEnd.Ok("core\nprocessor qp44c2\nmemory ram 0x80000000 0x100000 RAM\nprogram -new deep.dbg");
    AddressSpace *space = frontEnd.spaceTable->Find(0);
    const std::uint32_t base = 0x80010000;
    const int depth = 1000;
    // Frames lie 16 bytes apart, from 0x80010000 for level 0 to 0x80013E70 for level 999. The
    // first word of each holds a return address: 0x80000029 for levels 0 to 998, and 0x80000011
    // for the last, which ends the chain of helper calls.
    for (int level = 0; level < depth; ++level)
        space->memory->PokeWord(base + 16u * level, level + 1 < depth ? 0x80000029u : 0x80000011u, 0);
    // The workspace pointer is set to the base of the frames written above, so the walk starts at
    // level 0.
    frontEnd.Ok("modify -register iptr 0x80000024\nmodify -register wptr 0x80010000\nmodify -register status "
                "0x80000000");
    // Done before the counter goes in, so the reads of the task update are not charged to where.
    frontEnd.Ok("runtime c2rtl\ntask -update\ncontext -t 0");
    CountingMemory counting(*space->memory);
    MemoryInterface *original = space->memory;
    space->memory = &counting;
    long lines = 0;
    for (auto _ : state)
        lines = frontEnd.Run("where -r\n").LineCount();
    // Must come before the function returns: the counter is destroyed before the front end, which
    // would be left with a space pointing at it.
    space->memory = original;
    state.counters["frames"] = static_cast<double>(lines);
    state.counters["reads/command"] =
        static_cast<double>(counting.reads) / static_cast<double>(state.iterations());
    state.counters["commands/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    Tasks().DeleteAll();
    Programs().DeleteAll();
}
BENCHMARK(BM_DeepWhere)->Unit(benchmark::kMillisecond);

// ParseExpression of a global name (and of a static "name:file"-style symbol) with range(0) symbols.
void BM_ParseGlobal(benchmark::State &state) {
    Setup setup;
    // The symbol count is part of the file name, so the small and the large table are separate
    // files.
    std::string name = "n" + std::to_string(state.range(0)) + ".dbg";
    Write(name, WithSymbols(state.range(0)));
    TestFrontEnd frontEnd;
    frontEnd.Ok("core\nCPUType[0] = \"qp44c2\"\nmemory ram 0x80000000 0x10000 RAM\nprogram -new " + name);
    ExpressionScope scope;
    scope.program = Programs().Find(0);
    // A name from the middle of the added symbols, such as g500 of 1,000. The string must outlive
    // the loop, because text points into it.
    std::string global = "g" + std::to_string(state.range(0) / 2);
    const char *text = state.range(1) ? "local:util.c" : global.c_str();
    for (auto _ : state) {
        // A new node for each pass, so no result is carried over from the one before.
        ExpressionNode node;
        ParseExpression(scope, text, &node);
        benchmark::DoNotOptimize(node.address);
    }
    Programs().DeleteAll();
}
BENCHMARK(BM_ParseGlobal)->Args({1000, 0})->Args({100000, 0})->Args({1000, 1})->Args({100000, 1});

// `task -all -update` with c2rtlmulti over a scheduling queue of 500 processes; reads per task.
void BM_TaskUpdate(benchmark::State &state) {
    Setup setup;
    TestFrontEnd frontEnd;
    frontEnd.Ok("include " QP44_RUN_CFG);
    frontEnd.Ok("core\nprocessor qp44c2\nmemory ram 0x80000000 0x100000 RAM");
    AddressSpace *space = frontEnd.spaceTable->Find(0);
    const int processes = static_cast<int>(state.range(0));
    // Each process's workspace at 0x80020000 + 0x100 k: its link word at -8, its iptr at -4.
    auto wptr = [](int k) { return 0x80020000u + 0x100u * static_cast<std::uint32_t>(k); };
    // Builds a linked queue. Process 0 has its instruction pointer 0x80000100 at 0x8001FFFC and
    // its link to 0x80020100 at 0x8001FFF8. The last process holds 0x80000000 in place of a link.
    for (int k = 0; k < processes; ++k) {
        space->memory->PokeWord(wptr(k) - 4, 0x80000100u + static_cast<std::uint32_t>(k), 0);
        space->memory->PokeWord(wptr(k) - 8, k + 1 < processes ? wptr(k + 1) : 0x80000000u, 0);
    }
    frontEnd.Ok("modify -register status 0x80000000\nmodify -register iptr 0x80000010\nmodify -register wptr "
                "0x80010000");
    // The two queue registers must match the links written above: fptr0 gets the first workspace
    // and bptr0 the last, 0x8003F300 for 500 processes.
    frontEnd.Ok("modify -register fptr0 " + std::to_string(wptr(0)) + "\nmodify -register bptr0 " +
                std::to_string(wptr(processes - 1)) +
                "\nmodify -register fptr1 0x80000000\nmodify -register timer0 0x80000000\nmodify -register "
                "timer1 0x80000000");
    frontEnd.Ok("runtime c2rtlmulti");
    CountingMemory counting(*space->memory);
    MemoryInterface *original = space->memory;
    space->memory = &counting;
    std::size_t tasks = 0;
    for (auto _ : state) {
        frontEnd.Run("task -all -update\n");
        tasks = Tasks().Tasks().size();
    }
    space->memory = original;
    state.counters["tasks"] = static_cast<double>(tasks);
    // Total reads are divided by passes and then by the tasks found in the last pass; the 1 avoids
    // a division by zero when there are none.
    state.counters["reads/task"] = static_cast<double>(counting.reads) /
                                   static_cast<double>(state.iterations()) /
                                   static_cast<double>(tasks ? tasks : 1);
    Tasks().DeleteAll();
}
BENCHMARK(BM_TaskUpdate)->Arg(500)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

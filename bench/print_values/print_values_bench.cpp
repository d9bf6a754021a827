/*
 * Times the debugger's print and addressof commands on a core dump of a small made-up program.
 * Description writes the program as text, zobjgen renders it into a debug file, and Session loads
 * that file with front-end commands, after which a benchmark repeats one command string through
 * Run. The cached benchmark puts a MemoryCache and a counting FakeKernel in front of the dump's
 * memory for its duration. Loaded programs and search directories belong to the whole process, so
 * sessions have to follow one another, not overlap.
 */
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "debugger/engine/addressspace.h"
#include "debugger/engine/memorycache.h"
#include "debugger/engine/spacetable.h"
#include "debugger/engine/tests/testfrontend.h"
#include "debugger/symbols/program.h"
#include "debugger/symbols/symbols.h"
#include "debugger/values/task.h"
#include "support/base/searchpath.h"
#include "tests/tools/zobjgen/zobjgen.h"

namespace {

const std::string kDirectory = "/tmp/print_values_bench_" + std::to_string(::getpid());

// A program with `big` (int[10000]), `quads` (1,000 structures of four ints) and the int `g`, and
// `extra` more data symbols of no module.
std::string Description(long extra) {
    std::string symbols;
    // The names and the numbers from 10 up are unique by i and clear of the fixed rows' 1 to 4.
    // Offsets wrap to stay inside the 0x10000 bytes of .data: i = 16127 gives 0xfbfc, and i =
    // 16128 starts again at 0.
    for (long i = 0; i < extra; ++i)
        symbols += "ROW 0x200 \"x" + std::to_string(i) + "\" -1 " + std::to_string(10 + i) + " \"\" 1 " +
                   std::to_string(4 * (i % 0x3f00)) + "\n";
    // The symbol rows give offsets in .data, and the Variable records give the same places 0x100
    // higher, as .data starts 0x100 after .text; both have to change together. big takes 10000 * 4
    // = 0x9c40 bytes, so quads starts at 0x9c40 (0x9d40 in its record) and its 16,000 bytes end at
    // 0xdac0, below g at 0xdf00.
    return R"(DEBUG_FILE
START_MODULE 0x0E1E66FF 0x7E042 2 "1st"
HEADER_SECTION "header" 0x80000000
RAW_DEBUG "debug" <>
PATCH_BYTES "patch" <00 00 00 00>
SECTION_TABLE "sections"
ROW 0 ".text" 0x80000000 0x100 6
ROW 1 ".data" 0x80000100 0x10000 3
END_TABLE
SYMBOL_TABLE "symbols"
ROW 0x100 "main" 0 1 "" 0 0
ROW 0x200 "big" 0 2 "" 1 0
ROW 0x200 "quads" 0 3 "" 1 0x9c40
ROW 0x200 "g" 0 4 "" 1 0xdf00
)" + symbols +
           R"(END_TABLE
MODULE_MAP "modules"
ROW "b.zob" "/src" "b.c" "" "qp44cc -c b.c" "/src" @b -1 0 0 0 0xff
END_TABLE
START_MODULE 0x0E1E66FF 0x7E042 2 "b.zob"
MARK b
DEBUG_RECORDS
Version 0 6
Filename 1 "b.c"
LineMark 2 1
Typedef 3 40 "" 30 4 10000
Typedef 4 41 "quad" 33 16 4
RecordMember 5 4 "a" 0 32
RecordMember 6 4 "b" 32 32
RecordMember 7 4 "c" 64 32
RecordMember 8 4 "d" 96 32
Typedef 9 42 "" 30 41 1000
Variable 10 40 1 0 0x100 "big"
Variable 11 42 1 0 0x9d40 "quads"
Variable 12 4 1 0 0xe000 "g"
LineMark 13 10
Procedure 14 1 0 16 0 "main"
WorkSpace 15 1 0 0
LineMark 16 11
Codemark 17 16 0
Endseg 18
END_RECORDS
END_MODULE
END_MODULE
)";
}

// A core dump with the program of `extra` more symbols loaded.
struct Session {
    explicit Session(long extra) {
        // The static initialiser runs the installs once in the process, however many sessions are
        // made.
        static bool installed = (InstallSymbols(), InstallValues(), true);
        (void)installed;
        ::mkdir(kDirectory.c_str(), 0700);
        // Drops the directories of an earlier session, so that the bare file name given to the
        // program command is looked up in kDirectory.
        ClearSearchDirectories();
        AddSearchDirectoryPath(kDirectory.c_str());
        std::string name = "p" + std::to_string(extra) + ".dbg";
        zobjgen::Generator generator;
        zobjgen::Bytes bytes = generator.Render(Description(extra));
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before the program command reads it.
        std::ofstream(kDirectory + "/" + name, std::ios::binary)
            .write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        frontEnd.Ok("include " QP44_RUN_CFG);
        frontEnd.Ok("core\nprocessor qp44c2\nmemory ram 0x80000000 0x20000 RAM\nprogram -new " + name);
        space = frontEnd.spaceTable->Find(0);
    }
    ~Session() { Programs().DeleteAll(); }

    TestFrontEnd frontEnd;
    AddressSpace *space = nullptr;
};

// A target's kernel standing in front of the core dump's memory: it counts its transfers and
// reports the target stopped, so that the cache keeps what it reads.
class FakeKernel : public MemoryInterface, public ExecutionInterface {
  public:
    explicit FakeKernel(MemoryInterface &memory) : memory_(memory) {}
    // Counts one transfer per call, whatever the length n, so a block read weighs the same as a
    // word.
    void PeekBytes(std::uint32_t a, std::uint32_t n, unsigned char *b, int d) override {
        ++transfers;
        memory_.PeekBytes(a, n, b, d);
    }
    void PokeBytes(std::uint32_t a, std::uint32_t n, const unsigned char *b, int d) override {
        ++transfers;
        memory_.PokeBytes(a, n, b, d);
    }
    std::uint32_t PeekWord(std::uint32_t a, int d) override {
        ++transfers;
        return memory_.PeekWord(a, d);
    }
    void PokeWord(std::uint32_t a, std::uint32_t v, int d) override {
        ++transfers;
        memory_.PokeWord(a, v, d);
    }
    void MemSet(std::uint32_t a, std::uint32_t n, unsigned char b, int d) override { memory_.MemSet(a, n, b, d); }
    int Go() override { return 1; }
    int Stop() override { return 1; }
    int Step() override { return 1; }
    int IsStopped() override { return 1; }
    int QueryStopped() override { return 1; }

    long transfers = 0;

  private:
    MemoryInterface &memory_;
};

// Indexed by the benchmarks' first argument, so the order has to match the Arg values and the byte
// sizes in BM_PrintThroughCache.
const char *const kValues[] = {"print big\n", "print quads\n"};

// print of the 10,000-element int array (0) and of the 1,000 structures (1) on a core dump.
void BM_PrintLarge(benchmark::State &state) {
    Session session(0);
    const char *command = kValues[state.range(0)];
    // One untimed run checks that the command works; after SkipWithError the loop below makes no
    // iterations.
    if (session.frontEnd.Run(command).LineCount() == 0 || session.frontEnd.failed)
        state.SkipWithError(session.frontEnd.error.c_str());
    std::size_t lines = 0;
    for (auto _ : state)
        lines = session.frontEnd.Run(command).LineCount();
    state.counters["lines"] = static_cast<double>(lines);
    state.counters["prints/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PrintLarge)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The same prints through a memory cache over a counting kernel, the cache emptied before each
// print as after a stop; kernel transfers per print against the cache blocks the value covers.
void BM_PrintThroughCache(benchmark::State &state) {
    Session session(0);
    MemoryInterface *original = session.space->memory;
    FakeKernel kernel(*original);
    MemoryCache cache(session.space->segments, &kernel, MemoryCache::kDefaultBlockSize, &kernel, session.space);
    session.space->memory = &cache;
    const char *command = kValues[state.range(0)];
    const double bytes = state.range(0) == 0 ? 40000 : 16000;
    for (auto _ : state) {
        cache.DropAll();
        session.frontEnd.Run(command);
    }
    // Put back before cache and kernel are destroyed at the end of the function, as session
    // outlives them and its space would keep a dangling pointer.
    session.space->memory = original;
    state.counters["transfers/print"] =
        static_cast<double>(kernel.transfers) / static_cast<double>(state.iterations());
    // Neither rounded nor adjusted for alignment, so a value that starts inside a block can touch
    // more blocks than this.
    state.counters["blocks"] = bytes / MemoryCache::kDefaultBlockSize;
    state.counters["prints/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PrintThroughCache)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// addressof (0) and print (1) of a global in a program of range(0) symbols.
void BM_NameLookup(benchmark::State &state) {
    Session session(state.range(0));
    const char *command = state.range(1) ? "print g\n" : "addressof g\n";
    if (session.frontEnd.Run(command).LineCount() != 1 || session.frontEnd.failed)
        state.SkipWithError(session.frontEnd.error.c_str());
    for (auto _ : state)
        benchmark::DoNotOptimize(session.frontEnd.Run(command).LineCount());
    state.counters["commands/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_NameLookup)->Args({1000, 0})->Args({100000, 0})->Args({1000, 1})->Args({100000, 1});

} // namespace

BENCHMARK_MAIN();

// IddLoad and IddUnload of a generated debug file of 100,000 symbols and 2,000 modules, resident
// memory over 100 load/unload cycles, and the lookups on that file and on one of 1,000 symbols.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

#include "debugger/engine/debugger.h"
#include "debugger/engine/spacecommands.h"
#include "debugger/engine/spacetable.h"
#include "debugger/symbols/idd/idd.h"
#include "debugger/symbols/program.h"
#include "debugger/symbols/symbols.h"
#include "tests/tools/zobjgen/zobjgen.h"

namespace {

// Start address of .text in both generated files. Symbol and module rows hold offsets from it
// instead of addresses, so a benchmark adds it only where the lookup takes an address.
constexpr std::uint32_t kBase = 0x80000000;
// Bytes from one symbol's start to the next; it sets the code size too, so 100,000 symbols make
// 1,600,000 bytes of .text.
constexpr int kSymbolSpacing = 16;

// A debug file of that many code symbols, spread over that many modules, written through the
// fixture generator into the temporary directory.
std::string WriteDebugFile(int symbols, int modules) {
    // The symbol count keeps the two files apart, and the process id keeps concurrent runs from
    // overwriting each other's.
    std::string path = (std::filesystem::temp_directory_path() /
                        ("idd_bench_" + std::to_string(symbols) + "_" + std::to_string(::getpid()) + ".dbg"))
                           .string();
    const int codeSize = symbols * kSymbolSpacing;
    std::string d = "DEBUG_FILE\nSTART_MODULE 1 0x7E042 2 \"1st\"\nHEADER_SECTION \"h\" 0x80000000\n"
                    "RAW_DEBUG \"r\" <>\nPATCH_BYTES \"p\" <>\nSECTION_TABLE \"s\"\n";
    d += "ROW 0 \".text\" " + std::to_string(kBase) + " " + std::to_string(codeSize) + " 6\n";
    // .data begins right where .text ends, so the sections neither overlap nor leave a gap.
    d += "ROW 1 \".data\" " + std::to_string(kBase + codeSize) + " 4096 3\nEND_TABLE\nSYMBOL_TABLE \"y\"\n";
    for (int i = 0; i < symbols; ++i) {
        char row[96];
        std::snprintf(row, sizeof row, "ROW 0x100 \"f%06d_%s\" %d 0 \"\" 0 %d\n", i, i % 2 ? "even" : "odd",
                      i % modules, i * kSymbolSpacing);
        d += row;
    }
    d += "END_TABLE\nMODULE_MAP \"m\"\n";
    // Modules split the code evenly with inclusive ends. Both files get 800 bytes a module
    // (1,600,000 / 2000 and 16,000 / 20), so module 0 covers 0 to 799 and module 1 covers 800 to
    // 1599. Counts that don't divide evenly would leave the tail of .text in no module.
    const int perModule = codeSize / modules;
    for (int m = 0; m < modules; ++m) {
        char row[160];
        std::snprintf(row, sizeof row,
                      "ROW \"m%d.zob\" \"/src\" \"m%d.c\" \"\" \"qp44cc -c m%d.c\" \"/src\" 0 -1 0 0 %d %d\n",
                      m, m, m, m * perModule, (m + 1) * perModule - 1);
        d += row;
    }
    d += "END_TABLE\nEND_MODULE\n";
    zobjgen::Generator generator;
    zobjgen::Bytes bytes = generator.Render(d);
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before a caller can load it.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
}

// Written on the first call and reused afterwards; benchmarks call it ahead of their timed loop to
// keep the generation out of the measurement.
const std::string &BigFile() {
    static const std::string path = WriteDebugFile(100000, 2000);
    return path;
}
const std::string &SmallFile() {
    static const std::string path = WriteDebugFile(1000, 20);
    return path;
}

// The second field of statm counts resident pages, which the page size turns into KB: with
// 4096-byte pages, 4 KB each. Gives 0 if the file can't be opened or parsed.
long ResidentKb() {
    long pages = 0, resident = 0;
    if (std::FILE *f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

void BM_LoadUnload(benchmark::State &state) {
    const std::string &file = BigFile();
    for (auto _ : state) {
        std::int32_t lku = IddLoad(file.c_str());
        if (lku < 0)
            state.SkipWithError("load failed");
        IddUnload(lku);
    }
    // The peak belongs to the whole process and never falls, so it also includes generating the
    // file and whatever ran earlier.
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_kb"] = static_cast<double>(usage.ru_maxrss);
}
BENCHMARK(BM_LoadUnload)->Unit(benchmark::kMillisecond);

void BM_HundredCycles(benchmark::State &state) {
    const std::string &file = BigFile();
    // One cycle before the baseline, so that memory the first load allocates once and keeps
    // doesn't show up as growth.
    IddUnload(IddLoad(file.c_str()));
    long before = ResidentKb();
    for (auto _ : state)
        for (int i = 0; i < 100; ++i)
            IddUnload(IddLoad(file.c_str()));
    state.counters["rss_before_kb"] = static_cast<double>(before);
    state.counters["rss_after_kb"] = static_cast<double>(ResidentKb());
}
// A single iteration makes the two counters span exactly 100 cycles.
BENCHMARK(BM_HundredCycles)->Unit(benchmark::kSecond)->Iterations(1);

// One loaded file per size, and the program made of it for ProgramList::FindSection.
struct Loaded {
    std::int32_t lku;
    int symbols;
    std::int32_t codeSection;
    // Not owned: the program list takes ownership in LoadedFile.
    DebugProgram *program;
};

// The first call loads both files, whichever size is asked for, and later calls only pick one. A
// count other than 100000 yields the small file.
const Loaded &LoadedFile(int symbols) {
    static std::unique_ptr<SilentDebugger> frontEnd;
    static Loaded big{}, small{};
    if (!frontEnd) {
        InstallSymbols();
        frontEnd = std::make_unique<SilentDebugger>();
        frontEnd->Execute("core\n");
        for (auto [loaded, file, count] :
             {std::tuple{&big, &BigFile(), 100000}, {&small, &SmallFile(), 1000}}) {
            auto program = std::make_unique<DebugProgram>(file->c_str(), Spaces().Find(0));
            program->LoadSymbols();
            // The plain pointer and the ids are taken before the move below empties the
            // unique_ptr.
            loaded->program = program.get();
            loaded->lku = program->lkuId;
            loaded->symbols = count;
            loaded->codeSection = program->FindSectionByName(".text")->sectionId;
            Programs().Add(std::move(program));
        }
    }
    return symbols == 100000 ? big : small;
}

// Must match the name format in WriteDebugFile, or the lookups by name would miss. Index 333 gives
// "f000333_even".
std::string SymbolName(int i) {
    char name[32];
    std::snprintf(name, sizeof name, "f%06d_%s", i, i % 2 ? "even" : "odd");
    return name;
}

void BM_SymbolByName(benchmark::State &state) {
    const Loaded &l = LoadedFile(static_cast<int>(state.range(0)));
    std::string name = SymbolName(l.symbols / 3);
    SymbolEntry s{};
    for (auto _ : state)
        benchmark::DoNotOptimize(IddSymbolByName(l.lku, name.c_str(), &s));
}
BENCHMARK(BM_SymbolByName)->Arg(1000)->Arg(100000);

void BM_SymbolByPrefix(benchmark::State &state) {
    const Loaded &l = LoadedFile(static_cast<int>(state.range(0)));
    std::string prefix = SymbolName(l.symbols / 3).substr(0, 6); // a run of 10 symbols
    SymbolEntry s{};
    for (auto _ : state)
        benchmark::DoNotOptimize(IddSymbolByPrefix(l.lku, prefix.c_str(), 5, &s));
}
BENCHMARK(BM_SymbolByPrefix)->Arg(1000)->Arg(100000);

void BM_SymbolAt(benchmark::State &state) {
    const Loaded &l = LoadedFile(static_cast<int>(state.range(0)));
    // Five bytes past a symbol's start, so no symbol begins at the offset itself: for 100,000
    // symbols it is 533333, inside the one that starts at 533328.
    std::int32_t offset = (l.symbols / 3) * kSymbolSpacing + 5;
    for (auto _ : state)
        benchmark::DoNotOptimize(IddSymbolAt(l.lku, l.codeSection, offset));
}
BENCHMARK(BM_SymbolAt)->Arg(1000)->Arg(100000);

void BM_SectionOfAddress(benchmark::State &state) {
    const Loaded &l = LoadedFile(static_cast<int>(state.range(0)));
    auto address = static_cast<std::int32_t>(kBase + 100);
    for (auto _ : state)
        benchmark::DoNotOptimize(IddSectionOfAddress(l.lku, address));
}
BENCHMARK(BM_SectionOfAddress)->Arg(1000)->Arg(100000);

void BM_ScuOfAddress(benchmark::State &state) {
    const Loaded &l = LoadedFile(static_cast<int>(state.range(0)));
    // Lands in the interior of a module's range: offset 533328 in module 666 of the big file, 5328
    // in module 6 of the small one.
    std::int32_t offset = (l.symbols / 3) * kSymbolSpacing;
    for (auto _ : state)
        benchmark::DoNotOptimize(IddScuOfAddress(l.codeSection, offset));
}
BENCHMARK(BM_ScuOfAddress)->Arg(1000)->Arg(100000);

void BM_FindSection(benchmark::State &state) {
    const Loaded &l = LoadedFile(static_cast<int>(state.range(0)));
    // Both programs are in the list for either argument, which changes only the address. Offset
    // 5328 lies within .text of both files, while 533328 is beyond the small file's sections.
    std::uint32_t address = kBase + static_cast<std::uint32_t>(l.symbols / 3 * kSymbolSpacing);
    for (auto _ : state)
        benchmark::DoNotOptimize(Programs().FindSection(0, address));
}
BENCHMARK(BM_FindSection)->Arg(1000)->Arg(100000);

} // namespace

BENCHMARK_MAIN();

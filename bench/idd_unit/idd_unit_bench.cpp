// IddLoadUnit of a generated unit of 50,000 records (functions with parameters, nested scopes,
// locals, line marks and code marks, and types), the arena bytes per record, and the address-to-line
// and line-to-code lookups on that unit and on one of 5,000 records.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

#include "debugger/engine/debugger.h"
#include "debugger/engine/spacecommands.h"
#include "debugger/engine/spacetable.h"
#include "debugger/symbols/idd/iddunits.h"
#include "debugger/symbols/program.h"
#include "debugger/symbols/symbols.h"
#include "tests/tools/zobjgen/zobjgen.h"

namespace {

// WriteUnit renders a text description into a debug file in the temporary directory. The first
// LoadedUnit call writes and loads both sizes, each in its own core space, and later calls hand
// back the same two programs. That setup runs before a benchmark's timed loop. The load benchmark
// unloads and reloads the unit that the large lookups use, and leaves it loaded. The lookups
// compute their address or line from the layout WriteUnit gives each function, so the two must
// change together.
constexpr int kRecordsPerFunction = 16;
// Each function's code marks fall at base, +8, +16 and +24, so the next function's base comes 8
// bytes after the last mark.
constexpr int kFunctionBytes = 32;

struct Unit {
    std::string path;
    int functions;
};

// A debug file whose one unit has about that many records.
Unit WriteUnit(int records) {
    // The divisor must match the 16 rec calls in the function loop below. Integer division makes
    // 50,000 records 3,125 functions, and 5,000 only 312.
    int functions = records / kRecordsPerFunction;
    std::string path = (std::filesystem::temp_directory_path() /
                        ("idd_unit_" + std::to_string(records) + "_" + std::to_string(::getpid()) + ".dbg"))
                           .string();
    int size = functions * kFunctionBytes;
    std::string d =
        "DEBUG_FILE\nSTART_MODULE 1 0x7E042 2 \"1st\"\nHEADER_SECTION \"h\" 0x80000000\nRAW_DEBUG \"r\" <>\n"
        "PATCH_BYTES \"p\" <>\nSECTION_TABLE \"s\"\nROW 0 \".text\" 0x80000000 " +
        std::to_string(size) + " 6\nEND_TABLE\nSYMBOL_TABLE \"y\"\n";
    for (int f = 0; f < functions; ++f)
        d += "ROW 0x100 \"fn" + std::to_string(f) + "\" 0 " + std::to_string(f) + " \"\" 0 " +
             std::to_string(f * kFunctionBytes) + "\n";
    // The unit's range ends at its last byte, not past it: 3,125 functions take 100,000 bytes, so
    // the row says 99999.
    d += "END_TABLE\nMODULE_MAP \"m\"\nROW \"u.zob\" \"\" \"u.c\" \"\" \"\" \"\" @unit -1 0 0 0 " +
         std::to_string(size - 1) +
         "\nEND_TABLE\nSTART_MODULE 1 2 2 \"u\"\nMARK unit\nDEBUG_RECORDS\nREC 13 0 6\n";
    int n = 1;
    // Numbers the records from 1 and returns the number just written, which a Codemark needs to
    // name its LineMark.
    auto rec = [&](const std::string &kind, const std::string &fields) {
        d += kind + " " + std::to_string(n++) + " " + fields + "\n";
        return n - 1;
    };
    for (int t = 0; t < 8; ++t) {
        rec("Typedef", std::to_string(100 + t) + " \"s" + std::to_string(t) + "\" 33 8 2");
        rec("RecordMember", "4 \"a\" 0 32");
        rec("RecordMember", "4 \"b\" 32 32");
    }
    for (int f = 0; f < functions; ++f) {
        int line = 10 + f * 10;
        int base = f * kFunctionBytes;
        rec("LineMark", std::to_string(line));
        rec("Procedure", "1 " + std::to_string(base) + " 16 0 \"fn" + std::to_string(f) + "\"");
        rec("WorkSpace", "1 0 0");
        rec("Variable", "4 2 0 1 \"p\"");
        rec("Variable", "4 3 0 2 \"q\"");
        int first = rec("LineMark", std::to_string(line + 1));
        rec("Codemark", std::to_string(first) + " " + std::to_string(base));
        int second = rec("LineMark", std::to_string(line + 2));
        rec("Codemark", std::to_string(second) + " " + std::to_string(base + 8));
        rec("Beginscope", "");
        rec("Variable", "4 2 0 3 \"x\"");
        int third = rec("LineMark", std::to_string(line + 3));
        rec("Codemark", std::to_string(third) + " " + std::to_string(base + 16));
        rec("Codemark", std::to_string(second) + " " + std::to_string(base + 24));
        rec("Endscope", "");
        rec("Endseg", "");
    }
    d += "END_RECORDS\nEND_MODULE\nEND_MODULE\n";
    zobjgen::Generator generator;
    zobjgen::Bytes bytes = generator.Render(d);
    // The temporary stream closes at the end of this statement, so the file is complete before its
    // path is returned.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return {path, functions};
}

struct Loaded {
    DebugProgram *program;
    std::int32_t scu;
    int functions;
};

// Setup happens once per process. Any count other than 50000 returns the small unit.
const Loaded &LoadedUnit(int records) {
    static std::unique_ptr<SilentDebugger> frontEnd;
    static Loaded large{}, small{};
    if (!frontEnd) {
        InstallSymbols();
        frontEnd = std::make_unique<SilentDebugger>();
        // One core space for each program: the loop below takes space 0 for the large unit and
        // space 1 for the small one.
        frontEnd->Execute("core\n");
        frontEnd->Execute("core\n");
        int space = 0;
        for (auto [loaded, count] : {std::pair{&large, 50000}, std::pair{&small, 5000}}) {
            Unit unit = WriteUnit(count);
            auto program = std::make_unique<DebugProgram>(unit.path.c_str(), Spaces().Find(space++));
            program->LoadSymbols();
            IddScuInfo info{};
            IddScuByIndex(program->lkuId, 0, &info);
            IddLoadUnit(info.scuId);
            *loaded = {program.get(), info.scuId, unit.functions};
            // The raw pointer was stored before this move, and stays valid as long as Programs()
            // keeps the program.
            Programs().Add(std::move(program));
        }
    }
    return records == 50000 ? large : small;
}

void BM_LoadUnit(benchmark::State &state) {
    const Loaded &l = LoadedUnit(50000);
    SourceUnit *unit = FindSourceUnit(l.scu);
    std::size_t bytes = 0;
    for (auto _ : state) {
        // The unit is already loaded on entry, so each pass must unload it first; the measured
        // time covers both steps.
        IddUnloadUnit(*unit);
        IddLoadUnit(l.scu);
        bytes = unit->info->bytes;
    }
    state.SetItemsProcessed(state.iterations() * 50000);
    state.counters["bytes_per_record"] = static_cast<double>(bytes) / 50000.0;
}
BENCHMARK(BM_LoadUnit)->Unit(benchmark::kMillisecond);

void BM_LocateAddress(benchmark::State &state) {
    const Loaded &l = LoadedUnit(static_cast<int>(state.range(0)));
    ProgramSection &section = *l.program->sections.front();
    // Dividing before multiplying lands on a function's base: 3125 / 3 = 1041, so the offset is
    // 1041 * 32 + 20 = 33332. Byte 20 lies between the marks at 16 and 24, so no mark matches it
    // exactly.
    std::uint32_t address = section.start + static_cast<std::uint32_t>(l.functions / 3 * kFunctionBytes + 20);
    ScopePath position;
    std::string function;
    for (auto _ : state)
        benchmark::DoNotOptimize(section.LocateAddress(address, &position, &function));
}
BENCHMARK(BM_LocateAddress)->Arg(5000)->Arg(50000);

void BM_StatementRange(benchmark::State &state) {
    const Loaded &l = LoadedUnit(static_cast<int>(state.range(0)));
    // The line with two code marks, in a function a third of the way in: 10 + 1041 * 10 + 2 =
    // 10422 for the large unit.
    const std::int32_t line = 10 + l.functions / 3 * 10 + 2;
    ScopePath position("u.c", &line, 1, 1);
    std::uint32_t first = 0, last = 0;
    std::int32_t scu = 0, block = 0;
    for (auto _ : state)
        l.program->StatementRange(position, &first, &last, &scu, &block);
}
BENCHMARK(BM_StatementRange)->Arg(5000)->Arg(50000);

void BM_FindBlockAtPosition(benchmark::State &state) {
    const Loaded &l = LoadedUnit(50000);
    const std::int32_t line = 10 + l.functions / 2 * 10 + 2;
    ScopePath position("u.c", &line, 1, 0);
    std::int32_t scu = 0, block = 0;
    for (auto _ : state)
        l.program->FindBlockAtPosition(position, &scu, &block);
}
BENCHMARK(BM_FindBlockAtPosition)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

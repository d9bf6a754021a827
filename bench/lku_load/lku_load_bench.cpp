// `load` of generated images into a core-dump space through LoadLkuImage and
// DebugProgram::LoadImage: one image of 4 MiB of load text, and images of many small sections.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

#include "debugger/engine/debugger.h"
#include "debugger/engine/spacecommands.h"
#include "debugger/engine/spacetable.h"
#include "debugger/symbols/loadimage.h"
#include "debugger/symbols/program.h"
#include "tests/tools/zobjgen/zobjgen.h"

namespace {

using zobjgen::IntField;
using zobjgen::RawField;
using zobjgen::StringField;

// WriteImage builds an image file record by record, and LoadOnce loads it through a fresh
// DebugProgram in each pass. All loads go into the one space that Space() sets up on first use, so
// each overwrites the memory of the last. Image addresses must stay inside that space's 16 MiB of
// RAM at kBase.
constexpr std::uint32_t kBase = 0x80000000;

// Two encoded integers back to back, the number 1 and then the value, returned as raw bytes for a
// RawField.
std::string Literal(std::uint32_t value) {
    zobjgen::Bytes kind = zobjgen::EncodeInt(1),
                   number = zobjgen::EncodeInt(static_cast<std::int32_t>(value));
    return std::string(kind.begin(), kind.end()) + std::string(number.begin(), number.end());
}

// An image of `sections` code sections of `bytes` bytes each, after the first section that holds
// the region (the whole 16 MiB of RAM).
std::string WriteImage(int sections, std::uint32_t bytes) {
    // The section count and process id make the name, but not the section size: two images with
    // equal counts would share one file.
    std::string path = (std::filesystem::temp_directory_path() /
                        ("lku_bench_" + std::to_string(sections) + "_" + std::to_string(::getpid()) + ".lku"))
                           .string();
    zobjgen::Writer out;
    out.Record(28, {});
    out.Record(2, {IntField(0x0E1E66FF), IntField(0x7E042), IntField(2), StringField("1st")});
    out.Record(30, {IntField(0x82), StringField("origin")});
    // Region start 0x80000000 at byte 8, size 0x01000000 at byte 12.
    std::string region(16, '\0');
    // Little-endian words: bytes 8 to 11 are 00 00 00 80, and bytes 12 to 15 are 00 00 00 01.
    region[11] = static_cast<char>(0x80);
    region[15] = 0x01;
    out.Record(11,
               {IntField(2), IntField(0), StringField("region"), IntField(static_cast<std::int32_t>(kBase))});
    out.Record(4, {IntField(0)});
    out.Record(6, {StringField(region)});
    out.Record(15, {IntField(0), RawField(Literal(kBase))});
    out.Record(12, {IntField(0)});
    std::string text(bytes, '\x5a');
    for (int s = 0; s < sections; ++s) {
        // The 0x100 gap keeps the code clear of the 16 region bytes at kBase. Sections then follow
        // without holes: with 64 bytes each, s = 2 starts at 0x80000180.
        out.Record(
            11, {IntField(6), IntField(0), StringField("s"),
                 IntField(static_cast<std::int32_t>(kBase + 0x100 + static_cast<std::uint32_t>(s) * bytes))});
        // Section 0 is the region, so the code sections count from 1.
        out.Record(4, {IntField(s + 1)});
        out.Record(6, {StringField(text)});
    }
    out.Record(3, {});
    zobjgen::Bytes contents = out.Contents();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(contents.data()),
               static_cast<std::streamsize>(contents.size()));
    return path;
}

AddressSpace *Space() {
    static std::unique_ptr<SilentDebugger> frontEnd;
    if (!frontEnd) {
        frontEnd = std::make_unique<SilentDebugger>();
        // The core space must exist before the commands that describe its processor, memory and
        // registers.
        frontEnd->Execute("core\nCPUType[0] = \"qp44c2\"\nmemory ram 0x80000000 0x1000000 RAM\n"
                          "register iptr -cpu\nregister wptr -cpu\n");
    }
    return Spaces().Find(0);
}

// The program is built and destroyed inside the timed loop, so both count toward the load time.
void LoadOnce(benchmark::State &state, const std::string &path) {
    DebugProgram program(path.c_str(), Space());
    program.LoadImage();
    benchmark::DoNotOptimize(program.started);
    (void)state;
}

void BM_LoadLargeImage(benchmark::State &state) {
    // Static, because the library may call this function several times while it settles the
    // iteration count; the file is written once.
    static const std::string path = WriteImage(1, 4u << 20);
    for (auto _ : state)
        LoadOnce(state, path);
    state.SetBytesProcessed(state.iterations() * (4 << 20));
}
BENCHMARK(BM_LoadLargeImage)->Unit(benchmark::kMillisecond);

void BM_LoadManySections(benchmark::State &state) {
    const int sections = static_cast<int>(state.range(0));
    const std::string path = WriteImage(sections, 64);
    for (auto _ : state)
        LoadOnce(state, path);
    // The flags turn this into seconds per section: 10,000 sections in 5 ms give 0.5 microseconds.
    // Similar values for both arguments mean the cost grows linearly.
    state.counters["time_per_section"] =
        benchmark::Counter(static_cast<double>(sections),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_LoadManySections)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

// The code window's request, `display <addr> 512 512 -instruction`, run as a command on a core dump,
// and the same display read through a MemoryCache over a counting fake kernel. Prints requests per
// second and memory reads per request.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "debugger/engine/addressspace.h"
#include "debugger/engine/cpucore.h"
#include "debugger/engine/debugger.h"
#include "debugger/engine/memorycache.h"
#include "debugger/engine/memorydisplay.h"
#include "debugger/engine/spacecommands.h"
#include "support/base/exceptions.h"
#include "support/events/dispatcher.h"

namespace {

constexpr std::uint32_t kBase = 0x80000000u;
constexpr std::uint32_t kCodeSize = 1u << 20;

// A xorshift generator with a fixed seed: each run gets the same bytes, so timings can be compared
// between runs. The seed must not be zero, because shifts and exclusive-ors of zero give zero for
// ever. Each byte is the low 8 bits of one 32-bit state.
std::vector<unsigned char> GeneratedCode() {
    std::vector<unsigned char> code(kCodeSize);
    std::uint32_t x = 2463534242u;
    for (unsigned char &byte : code) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        byte = static_cast<unsigned char>(x);
    }
    return code;
}

// Requests spread over the code at 1 KiB steps.
std::uint32_t RequestAddress(std::uint64_t n) { return kBase + 512 + static_cast<std::uint32_t>((n * 1024) % (kCodeSize - 1024)); }

// Throws away what the engine writes, so that terminal output is not part of the timing. The
// benchmark gets its lines from the CommandOutput given to ExecuteCapture instead.
class QuietFrontEnd : public Debugger {
  public:
    QuietFrontEnd() { dispatcher = std::make_unique<ConsoleDispatcher>(); }
    void Write(std::string_view) override {}
    int InputFn(const char **) override { return 0; }
    void ErrorFn(int, int, int) override {}
    void Startup(const char *) override {}
};

// Counts the reads of a core-dump space's memory.
class CountingMemory : public MemoryInterface {
  public:
    // The inner interface is borrowed, not owned, and has to outlive this object.
    explicit CountingMemory(MemoryInterface *inner) : inner_(inner) {}
    void PeekBytes(std::uint32_t address, std::uint32_t length, unsigned char *buffer, int device) override {
        // Counts calls, not bytes: a read of 1,024 bytes and a read of one byte both add 1. Writes
        // are passed on uncounted.
        ++reads;
        inner_->PeekBytes(address, length, buffer, device);
    }
    void PokeBytes(std::uint32_t address, std::uint32_t length, const unsigned char *buffer, int device) override {
        inner_->PokeBytes(address, length, buffer, device);
    }
    std::uint32_t PeekWord(std::uint32_t address, int device) override {
        ++reads;
        return inner_->PeekWord(address, device);
    }
    void PokeWord(std::uint32_t address, std::uint32_t value, int device) override {
        inner_->PokeWord(address, value, device);
    }
    void MemSet(std::uint32_t address, std::uint32_t length, unsigned char byte, int device) override {
        inner_->MemSet(address, length, byte, device);
    }

    std::uint64_t reads = 0;

  private:
    MemoryInterface *inner_;
};

// Times the whole command, from parsing its text to the captured lines, with the counter standing
// between the engine and the space's memory.
void DisplayCommandOnCoreDump(benchmark::State &state) {
    QuietFrontEnd frontEnd;
    CommandOutput setup;
    // Has to run before CurrentSpace, since it creates the space. The memory range repeats kBase
    // and kCodeSize: 0x100000 bytes are the 1 MiB that GeneratedCode fills.
    frontEnd.ExecuteCapture("core\nCPUType[0] = \"qp44c2\"\nmemory code 0x80000000 0x100000 RAM\n", setup);
    AddressSpace *space = CurrentSpace();
    std::vector<unsigned char> code = GeneratedCode();
    space->memory->PokeBytes(kBase, kCodeSize, code.data(), 0);
    CountingMemory counting(space->memory);
    MemoryInterface *original = space->memory;
    // Installed after the set-up, so that just the display commands are counted.
    space->memory = &counting;
    std::uint64_t n = 0;
    std::size_t lines = 0;
    for (auto _ : state) {
        CommandOutput output;
        char text[64];
        // Request 0 asks for 0x80000200 and request 1 for 0x80000600; request 1023 is back at
        // 0x80000200. The lowest address leaves 512 bytes of code before it, and the highest,
        // 0x800FFA00, leaves more than 512 after it.
        std::snprintf(text, sizeof text, "display 0x%08x 512 512 -instruction\n", RequestAddress(n++));
        frontEnd.ExecuteCapture(text, output);
        lines += output.lines.size();
    }
    // The counter is a local declared after the front end, so it is destroyed first. Without this
    // line the space would be left with a pointer to a dead object while the front end is torn
    // down.
    space->memory = original;
    state.counters["requests/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["reads/request"] = static_cast<double>(counting.reads) / static_cast<double>(state.iterations());
    state.counters["lines/request"] = static_cast<double>(lines) / static_cast<double>(state.iterations());
}

// A kernel that serves generated code and counts its calls; always stopped, so reads are cached.
class CountingKernel : public MemoryInterface, public ExecutionInterface {
  public:
    CountingKernel() : code_(GeneratedCode()) {}
    void PeekBytes(std::uint32_t address, std::uint32_t length, unsigned char *buffer, int) override {
        ++calls;
        for (std::uint32_t i = 0; i < length; ++i) {
            // The subtraction is unsigned, so one comparison covers both ends of the code: an
            // address below kBase wraps to a large offset (0x7FFFFFFF gives 0xFFFFFFFF) and reads
            // as zero, just like one past the end.
            std::uint32_t offset = address + i - kBase;
            buffer[i] = offset < kCodeSize ? code_[offset] : 0;
        }
    }
    void PokeBytes(std::uint32_t, std::uint32_t, const unsigned char *, int) override { ++calls; }
    // Word reads are counted but give 0 at every address; generated code is served through
    // PeekBytes alone.
    std::uint32_t PeekWord(std::uint32_t, int) override {
        ++calls;
        return 0;
    }
    void PokeWord(std::uint32_t, std::uint32_t, int) override { ++calls; }
    void MemSet(std::uint32_t, std::uint32_t, unsigned char, int) override { ++calls; }
    int Go() override { return 1; }
    int Stop() override { return 1; }
    int Step() override { return 1; }
    int IsStopped() override { return 1; }
    int QueryStopped() override { return 1; }

    std::uint64_t calls = 0;

  private:
    std::vector<unsigned char> code_;
};

void DisplayThroughCache(benchmark::State &state) {
    MemorySegmentList segments;
    segments.Append(new MemorySegment("code", kBase, kCodeSize));
    CountingKernel kernel;
    // The one kernel object is passed twice, as the memory behind the cache and as the execution
    // interface that reports the target stopped.
    MemoryCache cache(&segments, &kernel, 1024, &kernel, nullptr);
    auto core = CpuCore::Create(2);
    std::uint64_t n = 0;
    for (auto _ : state) {
        // Each request is a new stop of the target: the cache starts empty.
        cache.DropAll();
        DisplayRequest request;
        request.address = RequestAddress(n++);
        // The same 512 and 512 as in the command of DisplayCommandOnCoreDump, at the same sequence
        // of addresses, so the two cases can be set side by side.
        request.num = 512;
        request.prenum = 512;
        request.kind = DisplayRequest::kInstructions;
        DisplayResult result;
        DisplayMemory(cache, segments, request, core.get(), {}, &result);
        benchmark::DoNotOptimize(result.text.data());
    }
    state.counters["requests/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    // Calls that reach the kernel, after the cache has merged or answered what it can; the
    // display's own reads of the cache are not counted.
    state.counters["reads/request"] = static_cast<double>(kernel.calls) / static_cast<double>(state.iterations());
}

} // namespace

BENCHMARK(DisplayCommandOnCoreDump)->Unit(benchmark::kMicrosecond);
BENCHMARK(DisplayThroughCache)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();

// The disassembler over 1 MiB of generated code bytes: prints the rate in MB of code per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "debugger/engine/cpucore.h"

namespace {

std::vector<unsigned char> GeneratedCode(std::size_t size) {
    std::vector<unsigned char> code(size);
    // Any fixed nonzero seed gives a repeatable byte sequence; zero would yield nothing but zero
    // bytes.
    std::uint32_t x = 2463534242u;
    for (unsigned char &byte : code) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        byte = static_cast<unsigned char>(x);
    }
    return code;
}

// Walks the code once per pass with the core that kind selects; the bytes are generated before
// timing starts.
void DisassembleMegabyte(benchmark::State &state, int kind) {
    const std::vector<unsigned char> code = GeneratedCode(1 << 20);
    auto core = CpuCore::Create(kind);
    std::size_t characters = 0;
    for (auto _ : state) {
        const auto length = static_cast<std::uint32_t>(code.size());
        std::uint32_t offset = 0;
        while (offset < length) {
            std::uint32_t next = 0;
            // The remaining length is passed so that the last instruction is not decoded beyond
            // the buffer. The call returns the following instruction's address in next, which must
            // lie beyond the current one, or the loop would not end.
            std::string text = core->Disassemble(0x80000000u + offset, &next, code.data() + offset, length - offset, 1);
            characters += text.size();
            offset = next - 0x80000000u;
        }
    }
    // Using the total keeps the compiler from discarding the text as unused.
    benchmark::DoNotOptimize(characters);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(code.size()));
}

} // namespace

BENCHMARK_CAPTURE(DisassembleMegabyte, C2, 2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DisassembleMegabyte, C1, 1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

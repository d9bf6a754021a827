// A trace download of the third-generation debug-unit manager from a unit whose registers and
// buffer come from the input: the buffer size, the trace control and status word, the write
// pointer, the partial word and the last jump address, then the buffer's words.
#include "debugger/target/dcu/dcu3manager.h"
#include "debugger/target/dcu/tests/testmonitor.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

constexpr std::uint32_t kBase = 0x100000;
constexpr std::uint32_t kStart = 0x20000;

std::uint32_t Word(const std::uint8_t *p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size < 20)
        return 0;
    static std::vector<std::uint32_t> out(2 * JumpTraceDecoder::kDataWords);
    TestMonitor monitor;
    monitor.unit.WriteWord(kBase + dcu3::kCapability, 2 | 1u << 5 | 4u << 6 | 4u << 11);
    monitor.unit.WriteWord(kBase + dcu3::kSequence,
                           2 | 1u << 5 | 4u << 6 | 4u << 11 | 2u << 16 | 1u << 21 | 4u << 22);
    DCU3Manager manager(kBase, &monitor);
    std::uint32_t words = 1 + Word(data) % 512;
    manager.SetJumpTrace(kStart, words, 6, 0, static_cast<int>(data[0] % 3), 1);
    monitor.unit.WriteWord(kBase + dcu3::kJumpTrace, Word(data + 4));
    monitor.unit.WriteWord(kBase + dcu3::kWritePointer, Word(data + 8));
    monitor.unit.WriteWord(kBase + dcu3::kPartialWord, Word(data + 12));
    monitor.unit.WriteWord(kBase + dcu3::kLastJump, Word(data + 16));
    for (std::size_t i = 20; i + 4 <= size && (i - 20) / 4 < words; i += 4)
        monitor.unit.WriteWord(kStart + static_cast<std::uint32_t>(i - 20), Word(data + i));
    manager.TraceGetTrace(out.data(), static_cast<int>(4 * out.size()), 0);
    return 0;
}

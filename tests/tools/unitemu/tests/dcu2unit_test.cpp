// The second-generation unit's jump trace into a buffer that does not wrap: the full bit, the
// host's clearing of it, and the processor held on words that find no room.
#include "tests/tools/unitemu/dcu2unit.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace {
constexpr std::uint32_t kBase = 0x3000;
constexpr std::uint32_t kBuffer = 0x80001200;
constexpr std::uint32_t kEnabled = 1u << 16;
constexpr std::uint32_t kFull = 1u << 17;
constexpr std::uint32_t kStopWhenFull = 1u << 20;
constexpr std::uint32_t kStallToStore = 1u << 21;
constexpr std::uint32_t kFromAndTo = 3u << 22;
constexpr std::uint32_t kTwoWords = 1u << 24;
constexpr std::uint32_t kSignalFull = 1u << 4;

class Dcu2TraceTest : public ::testing::Test {
  protected:
    std::map<std::uint32_t, std::uint32_t> memory;
    Dcu2Unit unit{kBase, [this](std::uint32_t a) { return memory[a]; },
                  [this](std::uint32_t a, std::uint32_t v) { memory[a] = v; }};

    void HostSet(std::uint32_t offset, std::uint32_t value) {
        memory[kBase + offset] = value;
        unit.HostWrote(offset);
    }
    void Configure(std::uint32_t props) {
        unit.Reset();
        HostSet(Dcu2Unit::kControl, 0);
        HostSet(Dcu2Unit::kSignalling, kSignalFull);
        HostSet(Dcu2Unit::kJumpTraceAddress, kBuffer);
        HostSet(Dcu2Unit::kJumpTraceProps, props);
    }
    std::vector<std::uint32_t> Buffer() { return {memory[kBuffer], memory[kBuffer + 4]}; }
    // What the kernel does with a full buffer in download mode: take it, clear the full bit.
    std::vector<std::uint32_t> Download() {
        EXPECT_TRUE(unit.Register(Dcu2Unit::kJumpTraceProps) & kFull);
        std::vector<std::uint32_t> words = Buffer();
        HostSet(Dcu2Unit::kJumpTraceProps, unit.Register(Dcu2Unit::kJumpTraceProps) & ~kFull);
        return words;
    }
};

TEST_F(Dcu2TraceTest, StallHoldsTheProcessorUntilTheHostHasTakenTheBuffer) {
    Configure(kEnabled | kStopWhenFull | kStallToStore | kFromAndTo | kTwoWords);
    Dcu2Unit::Outcome first = unit.Jump(0x100, 0x200);
    EXPECT_TRUE(first.traceFull && first.signal);
    EXPECT_FALSE(unit.Stalled());
    // The next jump finds no room: its words wait and the processor holds.
    EXPECT_FALSE(unit.Jump(0x204, 0x300).signal);
    EXPECT_TRUE(unit.Stalled());
    EXPECT_EQ(Download(), (std::vector<std::uint32_t>{0x100, 0x200}));
    // The held words filled the emptied buffer: the processor takes one step to carry the signal.
    EXPECT_FALSE(unit.Stalled());
    EXPECT_EQ(Buffer(), (std::vector<std::uint32_t>{0x204, 0x300}));
    Dcu2Unit::Outcome owed = unit.Instruction(0x300);
    EXPECT_TRUE(owed.traceFull && owed.signal);
    EXPECT_FALSE(unit.Instruction(0x304).signal);
    // Tracing stays on across downloads.
    EXPECT_EQ(Download(), (std::vector<std::uint32_t>{0x204, 0x300}));
    EXPECT_TRUE(unit.Register(Dcu2Unit::kJumpTraceProps) & kEnabled);
    EXPECT_EQ(unit.Register(Dcu2Unit::kJumpTraceAddress), kBuffer);
    EXPECT_TRUE(unit.Jump(0x308, 0x400).traceFull);
    EXPECT_FALSE(unit.Stalled());
    EXPECT_EQ(Buffer(), (std::vector<std::uint32_t>{0x308, 0x400}));
}

TEST_F(Dcu2TraceTest, WithoutStallWordsWhileFullAreLostAndTracingGoesOnAfterTheClear) {
    Configure(kEnabled | kStopWhenFull | kFromAndTo | kTwoWords);
    EXPECT_TRUE(unit.Jump(0x100, 0x200).traceFull);
    unit.Jump(0x204, 0x300);
    EXPECT_FALSE(unit.Stalled());
    EXPECT_EQ(Download(), (std::vector<std::uint32_t>{0x100, 0x200}));
    EXPECT_EQ(unit.Register(Dcu2Unit::kJumpTraceAddress), kBuffer);
    EXPECT_TRUE(unit.Jump(0x304, 0x400).traceFull);
    EXPECT_EQ(Buffer(), (std::vector<std::uint32_t>{0x304, 0x400}));
}

TEST_F(Dcu2TraceTest, SwitchingTracingOffReleasesTheHeldProcessor) {
    Configure(kEnabled | kStopWhenFull | kStallToStore | kFromAndTo | kTwoWords);
    unit.Jump(0x100, 0x200);
    unit.Jump(0x204, 0x300);
    ASSERT_TRUE(unit.Stalled());
    HostSet(Dcu2Unit::kJumpTraceProps, 0);
    EXPECT_FALSE(unit.Stalled());
    HostSet(Dcu2Unit::kJumpTraceProps, kEnabled);
    EXPECT_FALSE(unit.Jump(0x304, 0x400).traceFull);
    EXPECT_EQ(unit.Register(Dcu2Unit::kJumpTraceAddress), kBuffer);
}
} // namespace

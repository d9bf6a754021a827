/*
 * Drives a DCU2Manager against a simulated target and checks the register words it leaves behind.
 * Tests put register and memory words straight into the monitor's unit, call the manager, then
 * read the words back or look through the monitor's log of operations. The manager keeps its own
 * record of which registers are taken, so the ids a test expects depend on the set-ups and
 * removals made earlier in that test. Trace actions also need a trace buffer that was set up
 * before them.
 */
#include "debugger/target/dcu/dcu2manager.h"
#include "debugger/target/dcu/tests/testmonitor.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

using namespace dcu2;

namespace {

// GoogleTest builds a new fixture object for each test, so register words and taken ids do not
// carry over. The manager is given a pointer to monitor; monitor is declared first, hence
// destroyed last, and that order has to stay.
class Dcu2Test : public testing::Test {
  protected:
    // The variable must be gone before the manager is made: as TraceLinesOnlyWithDMDebug shows, a
    // manager built while it is set goes on printing after it is unset.
    void SetUp() override {
        ::unsetenv("DMDebug");
        manager = std::make_unique<DCU2Manager>();
        manager->SetMonitor(&monitor);
    }
    // Returns the manager's answer, an id or an error code. The defaults describe the plainest
    // breakpoint: one hit, enabled, stopping, no relation, trigger-out or range. That kind needs
    // one address register; a count or a range needs two, so these arguments decide which id comes
    // back.
    int Code(std::uint32_t address, int count = 1, int enabled = 1, int action = kActionStop,
             int enableId = DCU_NO_EVENT, int disableId = DCU_NO_EVENT, int triggerOut = 0, int ranged = 0,
             int invert = 0, std::uint32_t upper = 0) {
        return manager->SetupCompare(kCompareCode, address, upper, 0, 0xF, count, invert, ranged, enabled,
                                     action, enableId, disableId, triggerOut, 0, 0);
    }
    // The size counts words, not bytes. Mode 6 records both address kinds of a jump, and whenFull
    // 2 makes the buffer wrap.
    void SetUpTrace(std::uint32_t base, std::uint32_t size, int mode = 6, int whenFull = 0) {
        manager->SetJumpTrace(base, size, mode, 0, whenFull, 0);
    }

    TestMonitor monitor;
    std::unique_ptr<DCU2Manager> manager;
};

// Reset has to leave the trigger input and the control word alone, so both get recognisable values
// first. Disconnect goes further and clears the trigger input too.
TEST_F(Dcu2Test, ResetAndDisconnect) {
    monitor.unit.WriteWord(kTriggerInProps, 0x123);
    monitor.unit.WriteWord(kControl, 0x80000000);
    monitor.unit.WriteWord(kSignalling, 0xFFFF);
    manager->Reset();
    EXPECT_EQ(monitor.Word(kSignalling), 0u);
    for (std::uint32_t props : {kBreakpoint1Props, kBreakpoint3Props, kWatchpointProps, kJumpTraceProps})
        EXPECT_EQ(monitor.Word(props), 0u);
    for (std::uint32_t r :
         {kBreakpoint1, kBreakpoint2, kBreakpoint3, kBreakpoint4, kWatchpointLo, kWatchpointUp})
        EXPECT_EQ(monitor.Word(r), kNoAddress);
    EXPECT_EQ(monitor.Word(kTriggerInProps), 0x123u);
    EXPECT_EQ(monitor.Word(kControl), 0x80000000u);
    EXPECT_EQ(monitor.Immediates(), 0);

    EXPECT_EQ(Code(0x100), 0);
    manager->Disconnect();
    EXPECT_EQ(monitor.Word(kBreakpoint1Props), 0u);
    EXPECT_EQ(monitor.Word(kTriggerInProps), 0u);
    EXPECT_EQ(Code(0x104), 1); // the state is kept: register 1 is still taken
}

TEST_F(Dcu2Test, ProcessorControl) {
    monitor.unit.WriteWord(kControl, 0x80000000);
    EXPECT_EQ(manager->IsStoppedState(), 1);
    EXPECT_EQ(manager->ReleaseStallAndTakeTrap(), 1);
    const TestMonitor::Op &op = monitor.log.back();
    // Release and trap request travel in one operation, clearing bit 31 and setting bit 29
    // together, so the processor is not released for a moment without the trap pending.
    EXPECT_EQ(op.clear, 1u << 31);
    EXPECT_EQ(op.set, 1u << 29);
    EXPECT_FALSE(op.immediate);
    EXPECT_EQ(manager->IsStoppedState(), 0);

    // Held for an access only while tracing runs and the processor is not held.
    EXPECT_EQ(manager->StallForAccess(), 0);
    SetUpTrace(0x10000, 16);
    manager->EnableJumpTrace();
    EXPECT_EQ(manager->StallForAccess(), 1);
    EXPECT_EQ(manager->IsStoppedState(), 1);
    EXPECT_EQ(manager->StallForAccess(), 0);

    // Register access takes aligned whole words: 0x3002 is not a multiple of 4 and a size of 2 is
    // not a word, so both calls are refused, while 0x3060 with size 4 goes through.
    EXPECT_EQ(manager->PeekDcuWord(0x3002, 4, nullptr), 0);
    EXPECT_EQ(manager->PokeDcuWord(0x3004, 2, 0), 0);
    EXPECT_EQ(manager->PokeDcuWord(0x3060, 4, 0xABC), 1);
    EXPECT_EQ(monitor.log.back().flag, 1);
    // The second argument is added to the first to find the end: 0x3000 + 0xFFF = 0x3FFF is the
    // last address inside, 0x3000 + 0x1000 = 0x4000 is already outside.
    EXPECT_EQ(manager->IsDcuRange(0x3000, 0xFFF), 1);
    EXPECT_EQ(manager->IsDcuRange(0x3000, 0x1000), 0);
    EXPECT_EQ(manager->IsDcuAddress(0x3FFF), 1);
    EXPECT_EQ(manager->IsDcuAddress(0x4000), 0);
}

TEST_F(Dcu2Test, SingleStepRestoresEverythingButTheStepBits) {
    // The pass with 0x404 sets bits 2 and 10, the places where pair 2 appears as a source that
    // enables or disables another block. The pass with 0 covers registers without such relations.
    for (std::uint32_t bits : {0u, 0x404u}) {
        monitor.unit.WriteWord(kBreakpoint3Props, 0x10004 | bits);
        monitor.unit.WriteWord(kBreakpoint3, 0x1000);
        monitor.unit.WriteWord(kBreakpoint4, 0x2000);
        monitor.unit.WriteWord(kSignalling, bits ? 0x4 : 0);
        monitor.unit.WriteWord(kJumpTraceProps, bits | 0x10000);
        monitor.unit.WriteWord(kBreakpoint1Props, bits);
        monitor.unit.WriteWord(kWatchpointProps, bits | 0x400000);
        monitor.unit.WriteWord(kControl, 0);
        std::vector<std::uint32_t> before;
        for (std::uint32_t a = kBase; a < 0x3090; a += 4)
            before.push_back(monitor.Word(a));
        monitor.log.clear();
        manager->SetupSingleStep();
        EXPECT_EQ(monitor.Immediates(), 7); // each saved register read once
        // The step borrows pair 2 as a range that stops: 0x490000 is bit 16 (enabled), bit 19
        // (stop) and bit 22 (range). The bounds 0x80000000 and 0x7FFFFFFF are the smallest and
        // largest signed 32-bit values, so read as signed they take in every address.
        EXPECT_EQ(monitor.Word(kBreakpoint3Props), 0x490000u);
        EXPECT_EQ(monitor.Word(kBreakpoint3), 0x80000000u);
        EXPECT_EQ(monitor.Word(kBreakpoint4), 0x7FFFFFFFu);
        // While pair 2 serves the step, its relations to the trace engine must be suspended, or
        // each step would switch tracing on or off.
        EXPECT_EQ(monitor.Word(kJumpTraceProps) & 0x404, 0u);
        manager->OnStepped();
        for (std::uint32_t a = kBase, i = 0; a < 0x3090; a += 4, ++i) {
            // Bits 17 and 18 of the control word are the step bits that stay set after OnStepped;
            // every other word in the range must be back to its earlier value.
            std::uint32_t expected = a == kControl ? before[i] | (3u << 17) : before[i];
            EXPECT_EQ(monitor.Word(a), expected) << std::hex << a << " bits " << bits;
        }
    }
}

TEST_F(Dcu2Test, JumpTraceSetUp) {
    // The requested size falls to the nearest size the unit offers: 3 gives 2 words, 3000 gives
    // 1024 rather than 2048, and 20000 is held at the largest, 16384. A request of 0 still gives 1
    // word. The code is the size field in bits 24-26.
    struct Case {
        std::uint32_t size, words, code;
    } cases[] = {{3000, 1024, 5}, {1, 1, 0}, {3, 2, 1}, {0, 1, 0}, {20000, 16384, 7}, {64, 64, 3}};
    for (const Case &c : cases) {
        manager->TraceReset();
        SetUpTrace(0x20000, c.size);
        EXPECT_EQ(manager->TraceSize(), c.words) << c.size;
        EXPECT_EQ((monitor.Word(kJumpTraceProps) >> 24) & 7, c.code) << c.size;
    }
    // The fill happens exactly once, over the whole buffer.
    manager->TraceReset();
    monitor.fills = 0;
    SetUpTrace(0x40000, 16);
    EXPECT_EQ(monitor.fills, 1);
    EXPECT_EQ(monitor.fillAddress, 0x40000u);
    // The fill is counted in bytes: 16 words of 4 bytes are 64, which puts the last filled word at
    // 0x40000 + 0x3C.
    EXPECT_EQ(monitor.fillCount, 64u);
    EXPECT_EQ(monitor.Word(0x4003C), 0xDEADBEEFu);
    EXPECT_EQ(manager->IsTraceBufferSetup(), 1);

    // A base not aligned to the buffer's size leaves it not set up.
    manager->TraceOffImmediate();
    // Switching tracing off also drops the set-up, so it cannot be switched on again without a new
    // SetJumpTrace.
    EXPECT_EQ(manager->TraceOnImmediate(), DCU_ERR_NO_TRACE_BUFFER);
    // A good set-up comes first to show that the bad one cancels it. 16 words take 0x40 bytes, and
    // 0x40010 lies 0x10 past a multiple of 0x40.
    SetUpTrace(0x40000, 16);
    SetUpTrace(0x40010, 16);
    EXPECT_EQ(manager->IsTraceBufferSetup(), 0);
    EXPECT_EQ(Code(0x100, 1, 1, kActionTraceStart), DCU_ERR_NO_TRACE_BUFFER);

    // Wrap when full.
    manager->TraceReset();
    // The signalling bit is set beforehand so that its clearing can be seen: a wrapping buffer
    // does not signal that it is full.
    monitor.unit.WriteWord(kSignalling, 0x10);
    SetUpTrace(0x40000, 16, 6, 2);
    EXPECT_EQ(monitor.Word(kSignalling) & 0x10, 0u);
    EXPECT_EQ((monitor.Word(kJumpTraceProps) >> 20) & 1, 0u);
    EXPECT_EQ((monitor.Word(kJumpTraceProps) >> 18) & 1, 1u);
    EXPECT_EQ(manager->TraceOnImmediate(), DCU_NO_EVENT);
    manager->TraceReset();
    EXPECT_EQ(monitor.Word(kJumpTraceProps), 1u << 16);
    EXPECT_EQ(manager->IsTraceBufferSetup(), 0);
}

TEST_F(Dcu2Test, TraceDownload) {
    const std::uint32_t base = 0x50000;
    // Word i holds 0x1000 + i, so a downloaded value tells which buffer position it came from.
    auto layOut = [&](std::uint32_t count) {
        for (std::uint32_t i = 0; i < count; ++i)
            monitor.unit.WriteWord(base + 4 * i, 0x1000 + i);
    };
    // 64 words are 256 bytes, the limit passed to most downloads below, so the manager cannot
    // write past the vector.
    std::vector<std::uint32_t> out(64);
    // Full.
    SetUpTrace(base, 16, 2);
    layOut(16);
    // Bit 17 marks the buffer as full, and all 16 words then count as recorded.
    monitor.unit.WriteWord(kJumpTraceProps, monitor.Word(kJumpTraceProps) | (1u << 17));
    ASSERT_EQ(manager->TraceGetTrace(out.data(), 256, 0), 64);
    EXPECT_EQ(out[0], 0x1000u);
    EXPECT_EQ(out[15], 0x100Fu);
    EXPECT_EQ(manager->TraceGetTrace(out.data(), 8, 0), 8); // maxbytes cuts it

    // Unwrapped: from the base to the write pointer.
    manager->TraceReset();
    SetUpTrace(base, 16, 2);
    layOut(5);
    // The write pointer is a byte address: 5 words * 4 = 20 past the base, hence 20 bytes
    // returned.
    monitor.unit.WriteWord(kJumpTraceAddr, base + 20);
    ASSERT_EQ(manager->TraceGetTrace(out.data(), 256, 0), 20);
    EXPECT_EQ(out[4], 0x1004u);

    // Wrapped: oldest first, from the write pointer to the end, then from the base.
    manager->TraceReset();
    SetUpTrace(base, 16, 2, 2);
    layOut(16);
    // 24 bytes are 6 words, so the oldest word is number 6. Words 6 to 15 fill out[0] to out[9],
    // then words 0 to 5 fill out[10] to out[15].
    monitor.unit.WriteWord(kJumpTraceAddr, base + 24);
    ASSERT_EQ(manager->TraceGetTrace(out.data(), 256, 0), 64);
    EXPECT_EQ(out[0], 0x1006u);
    EXPECT_EQ(out[9], 0x100Fu);
    EXPECT_EQ(out[10], 0x1000u);
    EXPECT_EQ(out[15], 0x1005u);

    // Both address kinds, started in the trap handler: the first download drops the first word.
    manager->TraceReset();
    SetUpTrace(base, 16, 6);
    layOut(5);
    monitor.unit.WriteWord(kJumpTraceAddr, base + 20);
    ASSERT_EQ(manager->TraceGetTrace(out.data(), 256, 1), 16);
    EXPECT_EQ(out[0], 0x1001u);
    // The drop happens once per recording: the first call returned 4 of the 5 words, and this one
    // returns all 5, or 20 bytes.
    ASSERT_EQ(manager->TraceGetTrace(out.data(), 256, 1), 20);

    // A write pointer outside the buffer gives no words.
    monitor.unit.WriteWord(kJumpTraceAddr, base + 0x1000);
    EXPECT_EQ(manager->TraceGetTrace(out.data(), 256, 0), 0);
    // Switched off, the buffer still gives its words: the kernel downloads it after switching off.
    manager->TraceReset();
    SetUpTrace(base, 16, 2);
    layOut(3);
    monitor.unit.WriteWord(kJumpTraceAddr, base + 12);
    ASSERT_EQ(manager->TraceOffImmediate(), DCU_NO_EVENT);
    EXPECT_EQ(manager->IsTraceBufferSetup(), 0);
    ASSERT_EQ(manager->TraceGetTrace(out.data(), 256, 0), 12);
    EXPECT_EQ(out[2], 0x1002u);
}

TEST_F(Dcu2Test, CountersRangesAndSingleAddresses) {
    // A counter takes the whole of pair 2, with the address in register 3 and the count in
    // register 4. That is why a second counter or a range is refused while it stands, and why just
    // two plain breakpoints still fit, both in pair 1.
    EXPECT_EQ(Code(0x100, 2), 2);
    EXPECT_EQ(monitor.Word(kBreakpoint3), 0x100u);
    EXPECT_EQ(monitor.Word(kBreakpoint4), 2u);
    EXPECT_EQ(monitor.Word(kBreakpoint3Props), (1u << 24) | (1u << 19) | (1u << 16));
    EXPECT_EQ(Code(0x200, 3), DCU_ERR_RESOURCE);
    EXPECT_EQ(Code(0x200, 1, 1, kActionStop, DCU_NO_EVENT, DCU_NO_EVENT, 0, 1, 0, 0x300), DCU_ERR_RESOURCE);
    EXPECT_EQ(Code(0x300), 0);
    EXPECT_EQ(Code(0x304), 1);
    EXPECT_EQ(Code(0x308), DCU_ERR_RESOURCE);
    // The counter can be disabled and enabled again.
    EXPECT_EQ(manager->DisableCompare(2), 1);
    EXPECT_EQ(monitor.Word(kBreakpoint3Props) & (1u << 16), 0u);
    EXPECT_EQ(manager->EnableCompare(2), 1);
    EXPECT_EQ(manager->DisableCompare(2), 1);
    EXPECT_EQ(manager->RemoveCompare(2), -1);
    EXPECT_EQ(monitor.Word(kBreakpoint3Props), 0u);
    // Set up disabled, so bit 16 is missing; bit 22 is the range, bit 23 its inversion and bit 19
    // the stop.
    EXPECT_EQ(Code(0x400, 1, 0, kActionStop, DCU_NO_EVENT, DCU_NO_EVENT, 0, 1, 1, 0x500), 2);
    EXPECT_EQ(monitor.Word(kBreakpoint3Props), (1u << 22) | (1u << 23) | (1u << 19));
}

// Four address registers in two pairs hold four plain breakpoints, and the fifth is refused. Each
// pair has one enable bit in its props word, so one half cannot be disabled alone: DisableCompare
// returns 0, and removing register 1 must leave that bit set for register 2.
TEST_F(Dcu2Test, FivePlainBreakpointsShareThePairs) {
    EXPECT_EQ(Code(0x10), 0);
    EXPECT_EQ(Code(0x14), 1);
    EXPECT_EQ(Code(0x18), 2);
    EXPECT_EQ(Code(0x1C), 3);
    EXPECT_EQ(Code(0x20), DCU_ERR_RESOURCE);
    EXPECT_EQ(manager->DisableCompare(0), 0); // a shared pair
    EXPECT_EQ(manager->RemoveCompare(0), -1);
    EXPECT_EQ(monitor.Word(kBreakpoint1Props) & (1u << 16), 1u << 16); // the partner keeps working
    EXPECT_EQ(monitor.Word(kBreakpoint2), 0x14u);
}

TEST_F(Dcu2Test, RelationsAndTheirLimits) {
    EXPECT_EQ(Code(0x10), 0);
    // With an enable relation a breakpoint takes a register whose partner is free.
    EXPECT_EQ(Code(0x20, 1, 1, kActionStop, DCU_NO_EVENT, DCU_NO_EVENT), 1);
    manager->RemoveCompare(1);
    EXPECT_EQ(Code(0x20, 1, 0), 2);                                    // disabled: never shares
    EXPECT_EQ(Code(0x30, 1, 1, kActionStop, 1), DCU_ERR_ENABLE_EVENT); // a free register
    manager->RemoveCompare(2);
    // Register 1 holds a breakpoint whose partner is free: it may be enabled by the new one.
    EXPECT_EQ(Code(0x30, 1, 1, kActionStop, 0), 2);
    // The relation is stored with its target: pair 2 is the source, so its bit 2 goes into the low
    // four bits of pair 1's props word. Removing the source has to clear it there.
    EXPECT_EQ(monitor.Word(kBreakpoint1Props) & 0xF, 1u << 2);
    // Neither pair can be shared now: pair 1 has a relation bit, pair 2 is a relation's source.
    EXPECT_EQ(Code(0x34), DCU_ERR_RESOURCE);
    manager->RemoveCompare(2);
    EXPECT_EQ(monitor.Word(kBreakpoint1Props) & 0xF, 0u);
    EXPECT_EQ(Code(0x30, 1, 1, kActionStop, 5), DCU_ERR_ENABLE_EVENT);
    EXPECT_EQ(Code(0x30, 1, 1, kActionStop, DCU_NO_EVENT, 5), DCU_ERR_DISABLE_EVENT);
    EXPECT_EQ(Code(0x30, 256), DCU_ERR_COUNT_LIMIT);
    // A range keeps its upper bound and a counter its count in the same second register, so one
    // breakpoint cannot have both.
    EXPECT_EQ(Code(0x30, 2, 1, kActionStop, DCU_NO_EVENT, DCU_NO_EVENT, 0, 1), DCU_ERR_RANGE_AND_COUNT);
    EXPECT_EQ(Code(0x30, 0), DCU_ERR_RESOURCE);
}

TEST_F(Dcu2Test, TriggerOutTypesMustAgree) {
    EXPECT_EQ(Code(0x10, 1, 1, kActionStop, DCU_NO_EVENT, DCU_NO_EVENT, kTriggerOutPulse), 0);
    // Bits 22-23 of the signalling word hold one trigger-out type for the whole unit, 1 for pulse
    // and 3 for level; bit 1 names pair 1 as a source. With a single field, a second type is
    // refused until the last user is removed.
    EXPECT_EQ(monitor.Word(kSignalling) & 0xC0000Fu, (1u << 22) | 2u);
    EXPECT_EQ(Code(0x20, 1, 1, kActionStop, DCU_NO_EVENT, DCU_NO_EVENT, kTriggerOutLevel),
              DCU_ERR_TRIGGER_OUT);
    manager->RemoveCompare(0);
    EXPECT_EQ(monitor.Word(kSignalling) & 0xC0000Fu, 0u);
    EXPECT_EQ(Code(0x20, 1, 1, kActionStop, DCU_NO_EVENT, DCU_NO_EVENT, kTriggerOutLevel), 0);
    EXPECT_EQ(monitor.Word(kSignalling) & 0xC00000u, 3u << 22);
}

TEST_F(Dcu2Test, WatchpointKinds) {
    struct Case {
        int type;
        std::uint32_t props;
    } cases[] = {{kCompareReadWatch, 0x400000},
                 {kCompareWriteWatch, 0x800000},
                 {kCompareAccessWatch, 0xC00000},
                 {kCompareDataValueWatch, 0xA00000}};
    for (const Case &c : cases) {
        EXPECT_EQ(manager->SetupCompare(c.type, 0x1000, 0x1010, 0x55, 0xF, 1, 0, 0, 0, kActionStop,
                                        DCU_NO_EVENT, DCU_NO_EVENT, 0, 0, 0),
                  kIdWatchpoint);
        EXPECT_EQ(monitor.Word(kWatchpointProps), c.props | (1u << 19));
        // A data value watch compares with a value instead of an upper bound, so the second
        // register gets 0x55 and not 0x1010.
        EXPECT_EQ(monitor.Word(kWatchpointUp), c.type == kCompareDataValueWatch ? 0x55u : 0x1010u);
        EXPECT_EQ(manager->SetupCompare(c.type, 0, 0, 0, 0xF, 1, 0, 0, 1, kActionStop, DCU_NO_EVENT,
                                        DCU_NO_EVENT, 0, 0, 0),
                  DCU_ERR_RESOURCE);
        EXPECT_EQ(manager->RemoveCompare(kIdWatchpoint), kIdWatchpoint);
    }
}

TEST_F(Dcu2Test, StopAnalysis) {
    EXPECT_EQ(Code(0x100), 0);
    EXPECT_EQ(manager->SetupCompare(kCompareWriteWatch, 0x2000, 0x2010, 0, 0xF, 1, 0, 0, 1, kActionStop,
                                    DCU_NO_EVENT, DCU_NO_EVENT, 0, 0, 0),
              kIdWatchpoint);
    monitor.unit.WriteWord(kWatchpointMatch, 0x2008);
    // Bit 3 reports the watchpoint and bit 1 pair 1. With both set the watchpoint wins, and its
    // address comes from the match register, replacing the 0x100 passed in.
    monitor.unit.WriteWord(kStatus, 0x8 | 0x2);
    int id = -1;
    std::uint32_t address = 0x100;
    EXPECT_EQ(manager->FindEventMatch(&id, &address), kMatchWatchpoint);
    EXPECT_EQ(id, kIdWatchpoint);
    EXPECT_EQ(address, 0x2008u);
    monitor.unit.WriteWord(kWatchpointProps, monitor.Word(kWatchpointProps) | (1u << 17));
    EXPECT_EQ(manager->ClearEventMatch(), 1);
    EXPECT_EQ(monitor.Word(kWatchpointProps) & (1u << 17), 0u);
    EXPECT_EQ(manager->ClearEventMatch(), 0);

    monitor.unit.WriteWord(kStatus, 0x2);
    address = 0x100;
    EXPECT_EQ(manager->FindEventMatch(&id, &address), kMatchCodeBreakpoint);
    EXPECT_EQ(id, 0);

    // A pair-2 hit during a step is not reported.
    EXPECT_EQ(Code(0x300), 1);
    manager->RemoveCompare(0);
    EXPECT_EQ(Code(0x400, 1, 1, kActionStop, DCU_NO_EVENT, DCU_NO_EVENT), 0);
    monitor.unit.WriteWord(kStatus, 0x4);
    // The step itself runs on pair 2, so a status of 0x4 (bit 2) is the step's own hit and not a
    // breakpoint.
    manager->SetupSingleStep();
    address = 0x500;
    EXPECT_EQ(manager->FindEventMatch(&id, &address), kMatchNone);
    manager->OnStepped();

    // The full trace buffer.
    SetUpTrace(0x60000, 16);
    monitor.unit.WriteWord(kStatus, 0x10);
    int stopKind = 0, full = 0;
    EXPECT_EQ(manager->FindTraceEventMatch(&id, &address, &stopKind, &full), kMatchTraceBufferFull);
    EXPECT_EQ(id, kIdJumpTrace);
    EXPECT_EQ(stopKind, 2);
    EXPECT_EQ(full, 1);
    EXPECT_EQ(manager->ClearTraceEventMatch(), 1);
    EXPECT_EQ(manager->ClearTraceEventMatch(), 1); // the full buffer stays the source
}

TEST_F(Dcu2Test, TraceLinesOnlyWithDMDebug) {
    testing::internal::CaptureStdout();
    Code(0x100);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ::setenv("DMDebug", "", 1);
    // Built between setenv and unsetenv, because the variable counts at construction. Output is
    // captured afterwards, so only lines of the SetupCompare call are searched.
    DCU2Manager traced;
    ::unsetenv("DMDebug");
    traced.SetMonitor(&monitor);
    testing::internal::CaptureStdout();
    traced.SetupCompare(kCompareCode, 0x100, 0, 0, 0xF, 1, 0, 0, 1, kActionStop, DCU_NO_EVENT, DCU_NO_EVENT,
                        0, 0, 0);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Info> DCU2Manager::SetupCompare(0, 0x00000100"), std::string::npos) << out;
    EXPECT_NE(out.find("Info> DCUManager::PokeWord(0x00003020, 0x00000100)\n"), std::string::npos) << out;
}

} // namespace

namespace {

TEST_F(Dcu2Test, TriggerInputAndTraceActions) {
    // Trace actions need the buffer.
    EXPECT_EQ(manager->SetupCompare(kCompareTriggerIn, 0, 0, 0, 0xF, 1, 0, 0, 1, kActionTraceStop,
                                    DCU_NO_EVENT, DCU_NO_EVENT, 0, 0, 0),
              DCU_ERR_NO_TRACE_BUFFER);
    SetUpTrace(0x70000, 16);
    std::uint32_t jt = monitor.Word(kJumpTraceProps);
    EXPECT_EQ(manager->SetupCompare(kCompareTriggerIn, 0, 0, 0, 0xF, 1, 0, 0, 0, kActionTraceStop,
                                    DCU_NO_EVENT, DCU_NO_EVENT, 0, 0, 0),
              kIdTriggerIn);
    // Always set up enabled; stop tracing on match; disables itself and the trace engine.
    EXPECT_EQ(monitor.Word(kTriggerInProps), (1u << 16) | (1u << 20) | (1u << 8));
    EXPECT_EQ(monitor.Word(kJumpTraceProps), jt | (1u << 8));
    EXPECT_EQ(monitor.Word(kSignalling) & 1u, 1u);
    EXPECT_EQ(manager->SetupCompare(kCompareTriggerIn, 0, 0, 0, 0xF, 1, 0, 0, 1, kActionStop, DCU_NO_EVENT,
                                    DCU_NO_EVENT, 0, 0, 0),
              DCU_ERR_RESOURCE);
    // Pair 1 starts tracing once: the engine is enabled by pair 1, the pair disables itself.
    EXPECT_EQ(Code(0x100, 1, 1, kActionTraceStart), 0);
    // Bits 0-3 name the sources that enable the engine and bits 8-11 those that disable it,
    // numbered 0 trigger input, 1 pair 1, 2 pair 2, 3 watchpoint. Here pair 1 enables (bit 1) and
    // the trigger input disables (bit 8).
    EXPECT_EQ(monitor.Word(kJumpTraceProps) & 0xF0F, (1u << 1) | (1u << 8));
    EXPECT_EQ(monitor.Word(kBreakpoint1Props), (1u << 9) | (1u << 16));
    EXPECT_EQ(Code(0x104), 2); // both registers of pair 1 hold the trace start

    monitor.unit.WriteWord(kStatus, 0x1);
    int id = -1, stopKind = 0, full = 0;
    std::uint32_t address = 0;
    EXPECT_EQ(manager->FindTraceEventMatch(&id, &address, &stopKind, &full), kMatchTriggerIn);
    EXPECT_EQ(id, kIdTriggerIn);
    EXPECT_EQ(address, kNoAddress);
    EXPECT_EQ(manager->ClearTraceEventMatch(), 1);
    EXPECT_EQ(manager->ClearTraceEventMatch(), 0);

    EXPECT_EQ(manager->RemoveCompare(kIdTriggerIn), kIdTriggerIn);
    EXPECT_EQ(monitor.Word(kTriggerInProps), 0u);
    // Removing a trace-stop event takes back its disable bit and also leaves the engine's own
    // enable bit 16 cleared.
    EXPECT_EQ(monitor.Word(kJumpTraceProps) & ((1u << 8) | (1u << 16)), 0u);
    EXPECT_EQ(monitor.Word(kSignalling) & 1u, 0u);
    EXPECT_EQ(manager->RemoveCompare(kIdTriggerIn), DCU_NO_EVENT);
    EXPECT_EQ(manager->RemoveCompare(0), -1);
    EXPECT_EQ(monitor.Word(kBreakpoint1Props), 0u);
    EXPECT_EQ(monitor.Word(kJumpTraceProps) & 0xF0F, 0u);
}

} // namespace

namespace {

TEST_F(Dcu2Test, DisabledCounterRepeatAndWatchTraceStop) {
    // A counter set up disabled can be enabled and disabled again.
    EXPECT_EQ(manager->SetupCompare(kCompareCode, 0x100, 0, 0, 0xF, 3, 0, 0, 0, kActionStop, DCU_NO_EVENT,
                                    DCU_NO_EVENT, 0, 1, 0),
              2);
    EXPECT_EQ(monitor.Word(kSignalling) & (1u << 20), 1u << 20); // repeat on
    EXPECT_EQ(monitor.Word(kBreakpoint3Props) & (1u << 16), 0u);
    EXPECT_EQ(manager->EnableCompare(2), 1);
    EXPECT_EQ(monitor.Word(kBreakpoint3Props) & (1u << 16), 1u << 16);
    EXPECT_EQ(manager->DisableCompare(2), 1);
    EXPECT_EQ(manager->SetupCompare(kCompareCode, 0x200, 0, 0, 0xF, 1, 0, 0, 1, kActionStop, DCU_NO_EVENT,
                                    DCU_NO_EVENT, 0, 0, 1),
              0);
    // The last two arguments are separate requests, repeat on and repeat off. The second set-up
    // passes only the latter and so clears the bit the first one set.
    EXPECT_EQ(monitor.Word(kSignalling) & (1u << 20), 0u); // repeat off

    // A watchpoint that stops tracing.
    SetUpTrace(0x80000, 16);
    EXPECT_EQ(manager->SetupCompare(kCompareReadWatch, 0x3000, 0x3010, 0, 0xF, 1, 0, 0, 1, kActionTraceStop,
                                    DCU_NO_EVENT, DCU_NO_EVENT, 0, 0, 0),
              kIdWatchpoint);
    // A read watch (0x400000) that stops tracing (bit 20), is enabled (bit 16) and disables itself
    // on its match (bit 11, the watchpoint as disabling source). The engine gets the same bit 11.
    EXPECT_EQ(monitor.Word(kWatchpointProps), 0x400000u | (1u << 20) | (1u << 11) | (1u << 16));
    EXPECT_EQ(monitor.Word(kJumpTraceProps) & (1u << 11), 1u << 11);
    EXPECT_EQ(monitor.Word(kSignalling) & 0xF, 1u << 3);
    EXPECT_EQ(manager->RemoveCompare(kIdWatchpoint), kIdWatchpoint);
    EXPECT_EQ(monitor.Word(kWatchpointProps), 0u);
    EXPECT_EQ(monitor.Word(kJumpTraceProps) & ((1u << 11) | (1u << 16)), 0u);
    EXPECT_EQ(monitor.Word(kSignalling) & 0xF, 0u);
}

} // namespace

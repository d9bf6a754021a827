/*
 * Checks a DCU3Manager against a simulated unit whose make-up is chosen by each test. The
 * capability and sequence words are written first, because the manager reads them at construction
 * and derives its event ids, sequence blocks and sequencing bits from them. Tests then set up
 * events, compare the resulting register words with worked-out values, and play a stop by writing
 * status words. The last group encodes jumps with JumpTraceEncoder, lays them into target memory
 * the way the engine would, and expects the manager's download to give the same addresses back.
 */
#include "debugger/target/dcu/dcu3manager.h"
#include "debugger/target/dcu/tests/testmonitor.h"
#include "tests/tools/jumptrace/jumptraceencoder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace dcu3;

namespace {

constexpr std::uint32_t kBase = 0x100000;

// Capability and sequence register values.
constexpr std::uint32_t Capability(int triggerIns, int jtr, int compares, int captures, int wranges) {
    // Trigger inputs take bits 0-4, the engine bit 5, comparator units bits 6-10, captures bits
    // 11-15 and range units start at bit 16. Capability(2, 1, 4, 4, 1) is 0x2 + 0x20 + 0x100 +
    // 0x2000 + 0x10000 = 0x12122. Nothing is masked, so a count above 31 would spill into the next
    // field.
    return static_cast<std::uint32_t>(triggerIns) | static_cast<std::uint32_t>(jtr) << 5 |
           static_cast<std::uint32_t>(compares) << 6 | static_cast<std::uint32_t>(captures) << 11 |
           static_cast<std::uint32_t>(wranges) << 16;
}
constexpr std::uint32_t Sequence(int triggerIns, int jtr, int compares, int captures, int trigEvents,
                                 int jtrEvents, int compareEvents) {
    // The low half counts the sequence blocks of each kind, laid out as in the capability word.
    // The high half counts sequencing events: trigger inputs from bit 16, the engine at bit 21,
    // comparators from bit 22. A block can thus be the target of relations without being able to
    // cause them, or the reverse.
    return static_cast<std::uint32_t>(triggerIns) | static_cast<std::uint32_t>(jtr) << 5 |
           static_cast<std::uint32_t>(compares) << 6 | static_cast<std::uint32_t>(captures) << 11 |
           static_cast<std::uint32_t>(trigEvents) << 16 | static_cast<std::uint32_t>(jtrEvents) << 21 |
           static_cast<std::uint32_t>(compareEvents) << 22;
}

// Make has to come before anything that uses manager, which is null until then. The manager is
// handed a pointer to monitor, so monitor stays declared first and is destroyed last. Calling Make
// again replaces the manager but keeps the unit's memory, so words from an earlier set-up are
// still there when the next manager starts.
class Dcu3Test : public testing::Test {
  protected:
    void SetUp() override { ::unsetenv("DMDebug"); }

    // A unit of 2 trigger inputs, a jump-trace engine, 4 comparator units, 4 capture units and a
    // range unit, everything sequenced: ids 0-1, 2, 3-10, 11-14, 15; sequence blocks 1-2, 3, 4-7,
    // 8-11; sequencing bits 0-1, 2, (3 unassigned), 4-7.
    void Make(std::uint32_t capability = Capability(2, 1, 4, 4, 1),
              std::uint32_t sequence = Sequence(2, 1, 4, 4, 2, 1, 4)) {
        // Both words must be in place before the constructor runs, since it reads them straight
        // away.
        monitor.unit.WriteWord(kBase + kCapability, capability);
        monitor.unit.WriteWord(kBase + kSequence, sequence);
        manager = std::make_unique<DCU3Manager>(kBase, &monitor);
    }
    std::uint32_t Word(std::uint32_t offset) { return monitor.Word(kBase + offset); }
    void Set(std::uint32_t offset, std::uint32_t value) { monitor.unit.WriteWord(kBase + offset, value); }
    // Comparator units lie 16 bytes apart; word 0 is the control word, words 1 and 2 are the two
    // compare values.
    std::uint32_t CompareWord(int unit, int word) { return Word(kCompare + 16u * unit + 4u * word); }
    // A sequence block is 8 bytes, the enable word followed by the disable word. Each bit in them
    // names a source event that acts on the block's owner.
    std::uint32_t Enable(int k) { return Word(kSequenceBlock + 8u * k); }
    std::uint32_t Disable(int k) { return Word(kSequenceBlock + 8u * k + 4); }

    // The compared data value comes last here, unlike in SetupCompare, so that most calls can
    // leave it out. Id and error code come back unchanged.
    int Setup(int type, std::uint32_t address, std::uint32_t upper = 0, int count = 1, int enabled = 1,
              int action = kActionStop, int enableId = DCU_NO_EVENT, int disableId = DCU_NO_EVENT,
              int triggerOut = 0, int ranged = 0, int invert = 0, std::uint32_t value = 0) {
        return manager->SetupCompare(type, address, upper, value, 0xF, count, invert, ranged, enabled, action,
                                     enableId, disableId, triggerOut, 0, 0);
    }
    int Code(std::uint32_t address) { return Setup(kCompareCode, address); }
    std::size_t Writes() const {
        std::size_t n = 0;
        for (const TestMonitor::Op &op : monitor.log)
            n += op.immediate ? 0 : 1;
        return n;
    }

    TestMonitor monitor;
    std::unique_ptr<DCU3Manager> manager;
};

TEST_F(Dcu3Test, DiscoveryNumbersTheBlocks) {
    struct Expect {
        // Ids run on through the kinds in the order trigger input, engine, comparator, capture,
        // range; a comparator unit uses two. In the second case 4 inputs take 0-3, the engine 4, 8
        // units 5-20, captures 21-24 and ranges 25-26. Sequence blocks are counted from 1, and
        // comparator bits start one past the engine's bit: 1 + 1 + 1 = 3. A kind with no units has
        // -1 for its ids.
        int numBlocks, ids_per_block, id_min, id_max, numSequenced, seq_offset, numSequenced_events,
            seq_bit_start;
    };
    struct Case {
        std::uint32_t capability, sequence;
        Expect blocks[5]; // trigger_in, jtr, compare, capture, wrange
    } cases[] = {
        {Capability(2, 1, 4, 0, 0),
         Sequence(2, 1, 4, 0, 2, 1, 4),
         {{2, 1, 0, 1, 2, 1, 2, 0},
          {1, 1, 2, 2, 1, 3, 1, 2},
          {4, 2, 3, 10, 4, 4, 4, 4},
          {0, 1, -1, -1, 0, -1, 0, -1},
          {0, 1, -1, -1, 0, -1, 0, -1}}},
        {Capability(4, 1, 8, 4, 2),
         Sequence(1, 1, 3, 4, 1, 1, 2),
         {{4, 1, 0, 3, 1, 1, 1, 0},
          {1, 1, 4, 4, 1, 2, 1, 1},
          {8, 2, 5, 20, 3, 3, 2, 3},
          {4, 1, 21, 24, 4, 6, 0, -1},
          {2, 1, 25, 26, 0, -1, 0, -1}}},
        // Nothing sequenced, no engine: the skipped bit still comes before the comparators'.
        {Capability(0, 0, 2, 1, 0),
         Sequence(0, 0, 0, 0, 0, 0, 1),
         {{0, 1, -1, -1, 0, -1, 0, -1},
          {0, 1, -1, -1, 0, -1, 0, -1},
          {2, 2, 0, 3, 0, -1, 1, 1},
          {1, 1, 4, 4, 0, -1, 0, -1},
          {0, 1, -1, -1, 0, -1, 0, -1}}},
    };
    for (const Case &c : cases) {
        monitor.log.clear();
        Make(c.capability, c.sequence);
        const DCU3Block *blocks[5] = {&manager->trigger_in(), &manager->jtr(), &manager->compare(),
                                      &manager->capture(), &manager->wrange()};
        for (int i = 0; i < 5; ++i) {
            const DCU3Block &b = *blocks[i];
            const Expect &e = c.blocks[i];
            SCOPED_TRACE("capability " + std::to_string(c.capability) + " block " + std::to_string(i));
            EXPECT_EQ(b.numBlocks, e.numBlocks);
            EXPECT_EQ(b.ids_per_block, e.ids_per_block);
            EXPECT_EQ(b.id_min, e.id_min);
            EXPECT_EQ(b.id_max, e.id_max);
            EXPECT_EQ(b.numSequenced, e.numSequenced);
            EXPECT_EQ(b.seq_offset, e.seq_offset);
            EXPECT_EQ(b.numSequenced_events, e.numSequenced_events);
            EXPECT_EQ(b.seq_bit_start, e.seq_bit_start);
        }
        // Two reads at construction (capability, sequence), one by Init (the trace control word).
        std::vector<std::uint32_t> reads;
        // Immediate operations are the reads, so this gathers the read addresses in the order they
        // were made.
        for (const TestMonitor::Op &op : monitor.log)
            if (op.immediate)
                reads.push_back(op.address);
        EXPECT_EQ(reads, (std::vector<std::uint32_t>{kBase, kBase + 0x40, kBase + 0x100}));
    }

    Make(Capability(2, 1, 4, 0, 0), Sequence(2, 1, 4, 0, 2, 1, 4));
    // Both ids of a comparator unit share its bit and its block, so 3 and 4 give bit 4 and block
    // 4. Id 11 lies past the last event and gets no bit and block -1, as do the negative id and
    // DCU_NO_EVENT.
    struct Id {
        int id;
        std::uint32_t bit;
        int block;
    } ids[] = {{0, 1u << 0, 1}, {1, 1u << 1, 2},  {2, 1u << 2, 3}, {3, 1u << 4, 4}, {4, 1u << 4, 4},
               {9, 1u << 7, 7}, {10, 1u << 7, 7}, {11, 0, -1},     {-1, 0, -1},     {DCU_NO_EVENT, 0, -1}};
    for (const Id &i : ids) {
        EXPECT_EQ(manager->sequence_event_bit(i.id), i.bit) << i.id;
        EXPECT_EQ(manager->sequence_block_offset(i.id), i.block) << i.id;
    }
    // 2 + 1 + 4 = 7 sequence blocks, numbered from 1, need 8 entries when the block number is the
    // index.
    EXPECT_EQ(manager->shadows().size(), 8u);
}

TEST_F(Dcu3Test, VersionsAndSequenceFields) {
    // The version fields lie above the counts: minor from bit 26, major from bit 29. The block
    // counts in the sequence word are zero here while its event counts are not, which shows that
    // the two halves are read separately.
    Make(Capability(3, 1, 5, 2, 0) | 5u << 26 | 6u << 29, Sequence(0, 0, 0, 0, 3, 1, 5));
    EXPECT_EQ(manager->minor_version(), 5);
    EXPECT_EQ(manager->major_version(), 6);
    EXPECT_EQ(manager->num_trig_in_events(), 3);
    EXPECT_EQ(manager->jtr_support_events(), 1);
    EXPECT_EQ(manager->num_compare_events(), 5);
    EXPECT_EQ(manager->baseAddress(), kBase);
}

TEST_F(Dcu3Test, DMDebugDescribesTheBlocks) {
    ::setenv("DMDebug", "", 1);
    // The description is printed while the manager is being built, so both the variable and the
    // capture have to be in place before Make.
    testing::internal::CaptureStdout();
    Make(Capability(2, 1, 4, 0, 0), Sequence(2, 1, 4, 0, 2, 1, 4));
    std::string out = testing::internal::GetCapturedStdout();
    ::unsetenv("DMDebug");
    EXPECT_NE(
        out.find(
            "Info> DCU3Manager::DCU3Block trigger_in:\n\tnumBlocks=2\n\tids_per_block=1\n\tid_min=0\n"
            "\tid_max=1\n\tnumSequenced=2\n\tseq_offset=1\n\tnumSequenced_events=2\n\tseq_bit_start=0\n"
            "Info> DCU3Manager::DCU3Block jtr:\n\tnumBlocks=1\n\tids_per_block=1\n\tid_min=2\n\tid_max=2\n"
            "\tnumSequenced=1\n\tseq_offset=3\n\tnumSequenced_events=1\n\tseq_bit_start=2\n"
            "Info> DCU3Manager::DCU3Block compare:\n\tnumBlocks=4\n\tids_per_block=2\n\tid_min=3\n"
            "\tid_max=10\n\tnumSequenced=4\n\tseq_offset=4\n\tnumSequenced_events=4\n\tseq_bit_start=4\n"
            "Info> DCU3Manager::DCU3Block capture:\n\tnumBlocks=0\n\tids_per_block=1\n\tid_min=-1\n"
            "\tid_max=-1\n\tnumSequenced=0\n\tseq_offset=-1\n\tnumSequenced_events=0\n\tseq_bit_start=-1\n"
            "Info> DCU3Manager::DCU3Block wrange:\n\tnumBlocks=0\n\tids_per_block=1\n\tid_min=-1\n"
            "\tid_max=-1\n\tnumSequenced=0\n\tseq_offset=-1\n\tnumSequenced_events=0\n\tseq_bit_start=-1\n"),
        std::string::npos)
        << out;
    EXPECT_NE(out.find("Info> CaptureBlock::NumPreAssignedBlocks = 0\n"), std::string::npos);

    testing::internal::CaptureStdout();
    Make();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(Dcu3Test, InitFreesComparatorsAndArmsTheCaptures) {
    // Stale relations and comparator words from before.
    for (int k = 1; k <= 11; ++k) {
        // Left-over words have to be written before Make, because the initial clearing is part of
        // construction.
        Set(kSequenceBlock + 8u * k, 0xFFFF);
        Set(kSequenceBlock + 8u * k + 4, 0xFFFF);
    }
    for (int u = 0; u < 4; ++u)
        Set(kCompare + 16u * u, 0x1234);
    Make();
    for (int u = 0; u < 4; ++u) {
        EXPECT_EQ(CompareWord(u, 0), 0xF00u);
        EXPECT_EQ(CompareWord(u, 1), 0x80000000u);
        EXPECT_EQ(CompareWord(u, 2), 0x80000000u);
    }
    // The capture units lie 8 bytes apart, with the configuration in the first word and the
    // captured value in the second.
    const std::uint32_t configurations[4] = {9, 1, 5, 13};
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(Word(kCapture + 8u * c), configurations[c]);
    // The capture relations: the engine (bit 2) and every sequenced comparator (bits 4-7) disable
    // each capture unit; every other sequence word is cleared.
    for (int k = 1; k <= 7; ++k) {
        EXPECT_EQ(Enable(k), 0u) << k;
        EXPECT_EQ(Disable(k), 0u) << k;
    }
    for (int k = 8; k <= 11; ++k) {
        EXPECT_EQ(Enable(k), 0u) << k;
        // 0xF4 is bit 2 for the engine plus bits 4-7 for the four comparator units.
        EXPECT_EQ(Disable(k), 0xF4u) << k;
    }
    // The clearing comes before the capture relations are written.
    std::size_t lastClear = 0, firstRelation = monitor.log.size();
    // A write that clears all bits and sets none counts as clearing; other writes to the sequence
    // blocks count as relations. If a clear came later, it would wipe the relations that protect
    // the captured values.
    for (std::size_t i = 0; i < monitor.log.size(); ++i) {
        const TestMonitor::Op &op = monitor.log[i];
        if (op.address >= kBase + kSequenceBlock && op.address < kBase + kSequenceBlock + 0x100) {
            if (op.clear == 0xFFFFFFFF && op.set == 0)
                lastClear = i;
            else
                firstRelation = std::min(firstRelation, i);
        }
    }
    EXPECT_LT(lastClear, firstRelation);
    // The capture relations are not entered in the shadows, which keep just the relations made by
    // events. Removing an event therefore does not touch them.
    for (const DCU3SequenceShadow &s : manager->shadows()) {
        EXPECT_EQ(s.enable, 0u);
        EXPECT_EQ(s.disable, 0u);
    }

    // Reset frees the comparators again; releasing re-arms the captures first.
    EXPECT_EQ(Code(0x1000), 3);
    // Without the reset the second breakpoint would join the first one's unit and get id 4;
    // getting 3 again shows the manager's own record was cleared too.
    manager->Reset();
    EXPECT_EQ(CompareWord(0, 1), 0x80000000u);
    EXPECT_EQ(Code(0x2000), 3);
    // The configuration is spoilt to make the re-arming visible. Control must be the last word
    // written, because the processor runs as soon as bit 0 is cleared and captures have to be
    // armed by then.
    Set(kCapture, 0);
    Set(kControl, 1);
    monitor.log.clear();
    EXPECT_EQ(manager->ReleaseStall(), 1);
    EXPECT_EQ(Word(kCapture), 9u);
    EXPECT_EQ(monitor.log.back().address, kBase + kControl);
    EXPECT_EQ(Word(kControl), 0u);
    EXPECT_EQ(manager->ReleaseStallAndTakeTrap(), 1);
    EXPECT_EQ(Word(kControl), 2u);
    Set(kCapture + 8, 0);
    manager->PrepareForRelease();
    EXPECT_EQ(Word(kCapture + 8), 1u);
}

TEST_F(Dcu3Test, ProcessorControl) {
    Make();
    // The steps run on one manager, so each expected word builds on the one before. Control bits
    // are 0 hold, 1 trap, 2 step, 6 target poke, 7 target peek: 0x3 plus the step bit gives 0x7,
    // and OnStepped takes it back to 0x3. The trap bit stays set even after the final release.
    struct Step {
        void (*action)(DCU3Manager &);
        std::uint32_t control, signalling;
    } steps[] = {
        {[](DCU3Manager &m) { m.Stall(); }, 0x1, 0},
        {[](DCU3Manager &m) { m.TakeTrap(); }, 0x3, 0},
        {[](DCU3Manager &m) { m.SetupSingleStep(); }, 0x7, 0},
        {[](DCU3Manager &m) { m.OnStepped(); }, 0x3, 0},
        {[](DCU3Manager &m) { m.SetTargetPokeEnable(1); }, 0x43, 0},
        {[](DCU3Manager &m) { m.SetTargetPeekEnable(1); }, 0xC3, 0},
        {[](DCU3Manager &m) { m.SetTargetPokeEnable(0); }, 0x83, 0},
        {[](DCU3Manager &m) { m.SetSignallingViaTAP(); }, 0x83, 0xC0000},
        {[](DCU3Manager &m) { m.ReleaseStall(); }, 0x82, 0xC0000},
    };
    for (const Step &s : steps) {
        s.action(*manager);
        EXPECT_EQ(Word(kControl), s.control);
        EXPECT_EQ(Word(kSignalling), s.signalling);
    }
    EXPECT_EQ(manager->IsStoppedState(), 0);
    manager->Stall();
    EXPECT_EQ(manager->IsStoppedState(), 1);

    // None of these calls may reach the target, so the log has to keep its length. Direct register
    // access is refused and answers 0.
    std::size_t before = monitor.log.size();
    manager->Disconnect();
    manager->WriteLock(1);
    manager->CancelWriteLock(1);
    std::uint32_t word = 7;
    EXPECT_EQ(manager->PeekDcuWord(kBase + 4, 4, &word), 0);
    EXPECT_EQ(manager->PokeDcuWord(kBase + 4, 4, 0), 0);
    EXPECT_EQ(manager->StallForAccess(), 0);
    EXPECT_EQ(manager->ClearEventMatch(), 1);
    EXPECT_EQ(monitor.log.size(), before);

    EXPECT_EQ(manager->IsDcuAddress(kBase), 1);
    EXPECT_EQ(manager->IsDcuAddress(kBase + 0xFFF), 1);
    EXPECT_EQ(manager->IsDcuAddress(kBase + 0x1000), 0);
    EXPECT_EQ(manager->IsDcuAddress(kBase - 1), 0);
    EXPECT_EQ(manager->IsDcuRange(kBase, 0xFFF), 1);
    EXPECT_EQ(manager->IsDcuRange(kBase, 0x1000), 0);
    // The end must not be computed with plain 32-bit addition: 0x100010 + 0xFFFFFFFF wraps to
    // 0x10000F, which would look as if it lay inside the unit.
    EXPECT_EQ(manager->IsDcuRange(kBase + 0x10, 0xFFFFFFFF), 0);
}

TEST_F(Dcu3Test, EightPlainBreakpointsFillFourUnits) {
    Make();
    const std::uint32_t addresses[8] = {0x100, 0x200, 0x300, 0x400, 0x500, 0x600, 0x700, 0x800};
    // Two plain breakpoints share a unit, so ids 3 and 4 are unit 0, 5 and 6 unit 1, and so on up
    // to 10.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(Code(addresses[i]), 3 + i);
    for (int u = 0; u < 4; ++u) {
        EXPECT_EQ(CompareWord(u, 0), 9u);
        EXPECT_EQ(CompareWord(u, 1), addresses[2 * u]);
        EXPECT_EQ(CompareWord(u, 2), addresses[2 * u + 1]);
    }
    // A refused request may not leave traces: the log length covers reads as well as writes.
    std::size_t writes = monitor.log.size();
    EXPECT_EQ(Code(0x900), DCU_ERR_RESOURCE);
    EXPECT_EQ(Setup(kCompareCode, 0x900, 0, 2), DCU_ERR_RESOURCE);
    EXPECT_EQ(monitor.log.size(), writes);

    // The unit has one enable bit for both of its breakpoints, so neither can be disabled while
    // the other is there, and the control word stays 9.
    EXPECT_EQ(manager->DisableCompare(3), 0);
    EXPECT_EQ(manager->DisableCompare(4), 0);
    EXPECT_EQ(CompareWord(0, 0), 9u);
    EXPECT_EQ(manager->RemoveCompare(3), 3);
    EXPECT_EQ(CompareWord(0, 0), 9u);
    // The freed value is parked at 0x80000000 while the unit stays enabled for its partner at
    // 0x200.
    EXPECT_EQ(CompareWord(0, 1), 0x80000000u);
    EXPECT_EQ(CompareWord(0, 2), 0x200u);
    // The remaining one can now be disabled alone, and the freed value is taken again.
    EXPECT_EQ(manager->DisableCompare(4), 1);
    EXPECT_EQ(CompareWord(0, 0), 8u);
    EXPECT_EQ(manager->EnableCompare(4), 1);
    EXPECT_EQ(Code(0xA00), 3);
    EXPECT_EQ(CompareWord(0, 1), 0xA00u);
    // Both gone: the unit is free.
    EXPECT_EQ(manager->RemoveCompare(3), 3);
    EXPECT_EQ(manager->RemoveCompare(4), 4);
    EXPECT_EQ(CompareWord(0, 0), 0u);
    EXPECT_EQ(manager->EnableCompare(3), 0);
    // Id 11 belongs to the first capture unit, which holds no events to remove.
    EXPECT_EQ(manager->RemoveCompare(11), DCU_ERR_RESOURCE);
}

TEST_F(Dcu3Test, SpecialBreakpointsTakeAWholeUnit) {
    Make();
    // Control bits 0 and 3 are enable and stop; bits 5-6 select the compare: 0x20 counter, 0x40
    // range, 0x60 inverted range. Value B then holds the count or the end of the range, stored one
    // past the upper address given: 0x1FFF + 1 = 0x2000. Otherwise it stays parked.
    struct Case {
        const char *name;
        int count, enabled, enableId, ranged, invert;
        std::uint32_t control, valueB;
    } cases[] = {
        {"enabled by another", 1, 1, 5, 0, 0, 0x09 | 0xF00, 0x80000000},
        {"disabled", 1, 0, DCU_NO_EVENT, 0, 0, 0x08 | 0xF00, 0x80000000},
        {"counter", 70, 1, DCU_NO_EVENT, 0, 0, 0x29 | 0xF00, 70},
        {"range", 1, 1, DCU_NO_EVENT, 1, 0, 0x49 | 0xF00, 0x2000},
        {"inverted", 1, 1, DCU_NO_EVENT, 0, 1, 0x69 | 0xF00, 0x2000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Make();
        // Leaves unit 0 half free. A special breakpoint may not take that half, because it needs
        // the unit's control word for itself, so it goes to unit 1 with id 5.
        ASSERT_EQ(Code(0x500), 3);
        int id = Setup(kCompareCode, 0x1000, 0x1FFF, c.count, c.enabled, kActionStop, c.enableId,
                       DCU_NO_EVENT, 0, c.ranged, c.invert);
        EXPECT_EQ(id, 5);
        EXPECT_EQ(CompareWord(1, 0), c.control);
        EXPECT_EQ(CompareWord(1, 1), 0x1000u);
        EXPECT_EQ(CompareWord(1, 2), c.valueB);
        // A plain breakpoint never shares that unit.
        EXPECT_EQ(Code(0x600), 4);
        EXPECT_EQ(Code(0x700), 7);
        EXPECT_EQ(manager->DisableCompare(5), 1);
    }
}

TEST_F(Dcu3Test, WatchesAlwaysProgramARange) {
    // Bit 7 (0x80) marks a data watch, bit 12 writes and bit 13 reads. A read watch is 0x2000 +
    // 0x80 + 0x40 + 0x9 = 0x20C9, a range although ranged is passed as 0. A count takes the place
    // of the range, and a data value watch the place of its bound, since all three use value B.
    struct Case {
        int type, count, invert;
        std::uint32_t control, valueB;
    } cases[] = {
        {kCompareReadWatch, 1, 0, 0x20C9, 0x2004},   {kCompareWriteWatch, 1, 0, 0x10C9, 0x2004},
        {kCompareAccessWatch, 1, 0, 0x30C9, 0x2004}, {kCompareWriteWatch, 1, 1, 0x10E9, 0x2004},
        {kCompareReadWatch, 3, 0, 0x20A9, 3},        {kCompareDataValueWatch, 1, 0, 0x1089, 0xCAFE},
    };
    for (const Case &c : cases) {
        Make();
        int id = Setup(c.type, 0x2000, 0x2003, c.count, 1, kActionStop, DCU_NO_EVENT, DCU_NO_EVENT, 0, 0,
                       c.invert, 0xCAFE);
        EXPECT_EQ(id, 3);
        EXPECT_EQ(CompareWord(0, 0), c.control | 0xF00) << c.type;
        EXPECT_EQ(CompareWord(0, 1), 0x2000u);
        EXPECT_EQ(CompareWord(0, 2), c.valueB) << c.type;
        EXPECT_EQ(manager->RemoveCompare(3), 3);
        EXPECT_EQ(CompareWord(0, 0), 0u);
        EXPECT_EQ(CompareWord(0, 1), 0x80000000u);
        EXPECT_EQ(CompareWord(0, 2), 0x80000000u);
    }
}

TEST_F(Dcu3Test, SetupChecksComeInOrderAndWriteNothing) {
    // A unit whose first comparator has no sequence block and the engine none either.
    Make(Capability(2, 1, 4, 0, 0), Sequence(2, 0, 3, 0, 2, 1, 4));
    // The first four cases break later rules as well, and the error of the earliest broken rule
    // has to come back. The first one also has a count that is too high, a conflicting trigger-out
    // and a range with a count, yet reports the enable id. Id 9 is in unit 3, which has no
    // sequence block because only 3 are provided, and id 2 is the engine.
    struct Case {
        const char *name;
        int type, count, action, enableId, disableId, triggerOut, ranged;
        int expected;
    } cases[] = {
        {"enableId without sequence block", kCompareCode, 70000, kActionStop, 9, DCU_NO_EVENT, 2, 1,
         DCU_ERR_ENABLE_EVENT},
        {"disableId without sequence block", kCompareCode, 70000, kActionStop, DCU_NO_EVENT, 2, 0, 0,
         DCU_ERR_DISABLE_EVENT},
        {"count above the limit", kCompareCode, 70000, kActionStop, 3, DCU_NO_EVENT, 2, 1,
         DCU_ERR_COUNT_LIMIT},
        {"incompatible trigger-out", kCompareCode, 5, kActionStop, DCU_NO_EVENT, DCU_NO_EVENT, 2, 1,
         DCU_ERR_TRIGGER_OUT},
        {"range with a count", kCompareCode, 5, kActionStop, DCU_NO_EVENT, DCU_NO_EVENT, 1, 1,
         DCU_ERR_RANGE_AND_COUNT},
        {"engine without sequence block", kCompareCode, 1, kActionTraceStart, DCU_NO_EVENT, DCU_NO_EVENT, 0,
         0, DCU_ERR_RESOURCE},
    };
    // Fixes the unit's trigger-out type as pulse, so that type 2 conflicts in the table while type
    // 1 passes on to the next check.
    ASSERT_EQ(Setup(kCompareTriggerIn, 0, 0, 1, 1, kActionStop, DCU_NO_EVENT, DCU_NO_EVENT, kTriggerOutPulse),
              0);
    for (const Case &c : cases) {
        monitor.log.clear();
        EXPECT_EQ(Setup(c.type, 0x100, 0x200, c.count, 1, c.action, c.enableId, c.disableId, c.triggerOut,
                        c.ranged),
                  c.expected)
            << c.name;
        EXPECT_EQ(monitor.log.size(), 0u) << c.name;
    }
    // 65535 is the highest count accepted.
    EXPECT_EQ(Setup(kCompareCode, 0x100, 0, 65535), 3);

    // With the engine sequenced, a trace action needs a configured buffer.
    Make();
    monitor.log.clear();
    EXPECT_EQ(Setup(kCompareCode, 0x100, 0, 1, 1, kActionTraceStop), DCU_ERR_NO_TRACE_BUFFER);
    EXPECT_EQ(Setup(kCompareTriggerIn, 0, 0, 1, 1, kActionTraceStart), DCU_ERR_NO_TRACE_BUFFER);
    EXPECT_EQ(monitor.log.size(), 0u);
    // A relation on a comparator without a sequencing bit.
    Make(Capability(2, 1, 4, 0, 0), Sequence(2, 1, 4, 0, 2, 1, 1));
    // A counter fills unit 0, so the next request finds no free comparator unit that can act as
    // the source of a relation.
    ASSERT_EQ(Setup(kCompareCode, 0x100, 0, 2), 3); // unit 0, the only one with a bit
    monitor.log.clear();
    EXPECT_EQ(Setup(kCompareCode, 0x100, 0, 1, 1, kActionStop, 3), DCU_ERR_RESOURCE);
    EXPECT_EQ(monitor.log.size(), 0u);
}

TEST_F(Dcu3Test, RelationsLiveInTheSequenceWords) {
    Make();
    // A count of 2 and a disabled state each take a whole unit, which puts the three breakpoints
    // in units 0, 1 and 2 with ids 3, 5 and 7.
    int a = Setup(kCompareCode, 0x100, 0, 2); // unit 0, bit 4, block 4
    int b = Setup(kCompareCode, 0x200, 0, 1, 0, kActionStop, DCU_NO_EVENT, DCU_NO_EVENT); // unit 1, disabled
    ASSERT_EQ(a, 3);
    ASSERT_EQ(b, 5);
    // c (unit 2, bit 6) enables b (block 5) and disables a (block 4).
    int c = Setup(kCompareCode, 0x300, 0, 1, 1, kActionStop, b, a);
    ASSERT_EQ(c, 7);
    // A relation is stored in the target's block as the source's bit: breakpoint c has bit 6, so
    // bit 6 appears in the enable word of block 5 and in the disable word of block 4.
    EXPECT_EQ(Enable(5), 1u << 6);
    EXPECT_EQ(Disable(4), 1u << 6);
    // IsSequencingEvent asks whether an event acts on others, IsSequenced whether others act on
    // it. Here c only acts, and a is only acted on.
    EXPECT_TRUE(manager->IsSequencingEvent(c));
    EXPECT_TRUE(manager->IsSequenced(a));
    EXPECT_TRUE(manager->IsSequenced(b));
    EXPECT_FALSE(manager->IsSequenced(c));

    // The same relation again writes nothing.
    monitor.log.clear();
    // The last argument selects the enable word with 0 and the disable word with 1. A repeated
    // relation costs neither a write nor a read.
    manager->EnableDisableSet(c, b, 0);
    EXPECT_EQ(monitor.log.size(), 0u);
    // The opposite relation moves the bit from one word to the other.
    manager->EnableDisableSet(c, b, 1);
    EXPECT_EQ(Enable(5), 0u);
    EXPECT_EQ(Disable(5), 1u << 6);

    // A trigger input (id 0, bit 0) that enables c.
    int t = Setup(kCompareTriggerIn, 0, 0, 1, 1, kActionStop, c);
    ASSERT_EQ(t, 0);
    // 0x9 is again enable (bit 0) and stop (bit 3), as in a comparator's control word.
    EXPECT_EQ(Word(kTriggerIn), 0x9u);
    EXPECT_EQ(Enable(6), 1u << 0);

    // Removing c clears its bit everywhere and its own block.
    EXPECT_EQ(manager->RemoveCompare(c), c);
    EXPECT_EQ(Disable(4), 0u);
    EXPECT_EQ(Disable(5), 0u);
    EXPECT_EQ(Enable(6), 0u);
    EXPECT_FALSE(manager->IsSequencingEvent(c));
    EXPECT_FALSE(manager->IsSequenced(a));
    // The captures' relations stay.
    EXPECT_EQ(Disable(8), 0xF4u);
    EXPECT_EQ(manager->RemoveCompare(t), t);
    EXPECT_EQ(Word(kTriggerIn), 0u);
}

TEST_F(Dcu3Test, TraceActionsProgramTheEngine) {
    Make();
    // A trace action is refused with DCU_ERR_NO_TRACE_BUFFER unless this comes first.
    manager->SetJumpTrace(0x20000, 64, 6, 0, 0, 1);
    int start = Setup(kCompareCode, 0x100, 0, 1, 1, kActionTraceStart);
    ASSERT_EQ(start, 3);
    EXPECT_EQ(Enable(3), 1u << 4);  // enables the engine
    EXPECT_EQ(Disable(4), 1u << 4); // and disables itself
    // Bit 3 is missing: the event starts tracing without stopping the processor.
    EXPECT_EQ(CompareWord(0, 0), 0xF01u);
    int stop = Setup(kCompareCode, 0x200, 0, 1, 1, kActionTraceStop);
    ASSERT_EQ(stop, 5);
    EXPECT_EQ(Disable(3), 1u << 5);
    // Enabled with bits 2 and 4 in place of the stop bit 3. Bit 4 is also the one a trigger-out
    // sets, which TriggerOutIsKeptInStep has to tell apart.
    EXPECT_EQ(CompareWord(1, 0), 0xF15u);
}

TEST_F(Dcu3Test, TriggerOutIsKeptInStep) {
    Make();
    manager->SetJumpTrace(0x20000, 64, 6, 0, 0, 1);
    int level =
        Setup(kCompareCode, 0x100, 0, 1, 1, kActionStop, DCU_NO_EVENT, DCU_NO_EVENT, kTriggerOutLevel);
    ASSERT_EQ(level, 3);
    EXPECT_EQ(CompareWord(0, 0), 0xF19u);
    // Bits 20-21 of the signalling word hold one type for the whole unit, 2 for level and 1 for
    // pulse. Events with different types cannot coexist, so the second set-up is refused.
    EXPECT_EQ(Word(kSignalling) >> 20 & 3, 2u);
    EXPECT_EQ(Setup(kCompareCode, 0x200, 0, 1, 1, kActionStop, DCU_NO_EVENT, DCU_NO_EVENT, kTriggerOutPulse),
              DCU_ERR_TRIGGER_OUT);
    int trigger =
        Setup(kCompareTriggerIn, 0, 0, 1, 1, kActionStop, DCU_NO_EVENT, DCU_NO_EVENT, kTriggerOutLevel);
    ASSERT_EQ(trigger, 0);
    int traceStop = Setup(kCompareCode, 0x300, 0, 1, 1, kActionTraceStop);
    ASSERT_EQ(traceStop, 5);

    // A trace-stop event's bit 4 is not a trigger-out; one of two trigger-out events leaves the other's.
    EXPECT_EQ(manager->RemoveCompare(traceStop), traceStop);
    EXPECT_EQ(Word(kSignalling) >> 20 & 3, 2u);
    EXPECT_EQ(manager->RemoveCompare(level), level);
    // The trigger input still uses the level type, so the shared field must survive the removal of
    // this breakpoint.
    EXPECT_EQ(Word(kSignalling) >> 20 & 3, 2u);
    EXPECT_EQ(manager->TriggerOutType(), kTriggerOutLevel);
    // The last one clears it, and another type is accepted again.
    EXPECT_EQ(manager->RemoveCompare(trigger), trigger);
    EXPECT_EQ(Word(kSignalling) >> 20 & 3, 0u);
    EXPECT_EQ(manager->TriggerOutType(), kTriggerOutNone);
    EXPECT_EQ(Setup(kCompareCode, 0x200, 0, 1, 1, kActionStop, DCU_NO_EVENT, DCU_NO_EVENT, kTriggerOutPulse),
              3);
    EXPECT_EQ(Word(kSignalling) >> 20 & 3, 1u);
}

TEST_F(Dcu3Test, StopAnalysis) {
    Make();
    ASSERT_EQ(Code(0x100), 3);
    ASSERT_EQ(Setup(kCompareWriteWatch, 0x2000, 0x2003), 5);
    ASSERT_EQ(Setup(kCompareTriggerIn, 0), 0);
    int id = -1;
    std::uint32_t address = 0;
    EXPECT_EQ(manager->FindEventMatch(&id, &address), kMatchNone);

    // 0xB is the control word 0x9 with match bit 1 added. Status bit 0 stands for unit 0, and
    // finding the match also clears the match bit, so the word is 0x9 again.
    Set(kCompare, 0xB); // matched
    Set(kCompareStatus, 1);
    EXPECT_EQ(manager->FindEventMatch(&id, &address), kMatchCodeBreakpoint);
    EXPECT_EQ(id, 3);
    EXPECT_EQ(CompareWord(0, 0), 9u);

    // Status bit 1 is unit 1, the watch. The exact address comes from the value word of the first
    // capture unit, 0x2002, and not from the start of the watched range.
    Set(kCompareStatus, 2);
    Set(kCapture + 4, 0x2002);
    EXPECT_EQ(manager->FindEventMatch(&id, &address), kMatchWatchpoint);
    EXPECT_EQ(id, 5);
    EXPECT_EQ(address, 0x2002u);

    Set(kCompareStatus, 0);
    Set(kTriggerInStatus, 1);
    Set(kTriggerIn, 0xB);
    EXPECT_EQ(manager->FindEventMatch(&id, &address), kMatchTriggerIn);
    EXPECT_EQ(id, 0);
    EXPECT_EQ(Word(kTriggerIn), 9u);
    // A fired input that holds no event is no match.
    Set(kTriggerInStatus, 2);
    EXPECT_EQ(manager->FindEventMatch(&id, &address), kMatchNone);

    // Without a pre-assigned capture unit the watch reports its lower bound.
    Make(Capability(2, 1, 4, 0, 0), Sequence(2, 1, 4, 0, 2, 1, 4));
    ASSERT_EQ(Setup(kCompareReadWatch, 0x3000, 0x30FF), 3);
    Set(kCompareStatus, 1);
    EXPECT_EQ(manager->FindEventMatch(&id, &address), kMatchWatchpoint);
    EXPECT_EQ(address, 0x3000u);
}

TEST_F(Dcu3Test, TraceStopAnalysis) {
    Make();
    // Starts with full at 1 and id at 0 to show that a call without a match resets both.
    int id = 0, stopKind = 0, full = 1;
    std::uint32_t address = 0;
    EXPECT_EQ(manager->FindTraceEventMatch(&id, &address, &stopKind, &full), kMatchNone);
    EXPECT_EQ(full, 0);
    EXPECT_EQ(id, DCU_NO_EVENT);

    manager->SetJumpTrace(0x20000, 64, 6, 0, 0, 1);
    // Bit 17 reports the full buffer. The id is then that of the engine, 2, and the address is
    // 0x80000000 because no code address belongs to this kind of stop.
    Set(kTraceEventStatus, 1u << 17);
    Set(kSignalling, 1u << 17);
    EXPECT_EQ(manager->FindTraceEventMatch(&id, &address, &stopKind, &full), kMatchTraceBufferFull);
    EXPECT_EQ(full, 1);
    EXPECT_EQ(stopKind, 2);
    EXPECT_EQ(id, 2);
    EXPECT_EQ(address, 0x80000000u);
    EXPECT_EQ(manager->ClearTraceEventMatch(), 1);
    EXPECT_EQ(Word(kSignalling), 0u);
    // Clearing works once: the first call removed the signal, and nothing is left for the second.
    EXPECT_EQ(manager->ClearTraceEventMatch(), 0);

    Set(kTraceEventStatus, 0);
    ASSERT_EQ(Setup(kCompareCode, 0x100, 0, 1, 1, kActionTraceStop), 3);
    ASSERT_EQ(Setup(kCompareTriggerIn, 0, 0, 1, 1, kActionTraceStop), 0);
    Set(kCompareStatus, 1);
    EXPECT_EQ(manager->FindTraceEventMatch(&id, &address, &stopKind, &full), kMatchCodeBreakpoint);
    // Stop kind 1 is an event that stopped tracing, 2 a full buffer.
    EXPECT_EQ(stopKind, 1);
    EXPECT_EQ(id, 3);
    Set(kCompareStatus, 0);
    Set(kTriggerInStatus, 1);
    EXPECT_EQ(manager->FindTraceEventMatch(&id, &address, &stopKind, &full), kMatchTriggerIn);
    EXPECT_EQ(id, 0);
    EXPECT_EQ(manager->matchedTraceEvent(), 0);
}

TEST_F(Dcu3Test, JumpTraceSetUp) {
    Make();
    EXPECT_EQ(manager->TraceOnImmediate(), DCU_ERR_NO_TRACE_BUFFER);
    EXPECT_EQ(manager->TraceOffImmediate(), DCU_ERR_NO_TRACE_BUFFER);
    // The control word is put together from four parts: the mode shifted left by 4 (6 gives 0x60),
    // 0x200 shifted left by the kind (3 gives 0x1000), 0x14 unless whenFull is 2, and 0x2000 when
    // stall is 0. The last case is 0x60 + 0x800 + 0x2000.
    struct Case {
        int mode, kind, whenFull, stall;
        std::uint32_t control;
    } cases[] = {
        {6, 0, 0, 1, 0x60 | 0x200 | 0x14},
        {4, 1, 1, 0, 0x40 | 0x400 | 0x14 | 0x2000},
        {2, 3, 2, 1, 0x20 | 0x1000},
        {6, 2, 2, 0, 0x60 | 0x800 | 0x2000},
    };
    for (const Case &c : cases) {
        // All ones beforehand, so a bit the set-up fails to clear would show up in the comparison.
        Set(kJumpTrace, 0xFFFFFFFF);
        monitor.log.clear();
        EXPECT_EQ(manager->SetJumpTrace(0x20000, 100, c.mode, c.kind, c.whenFull, c.stall), 1);
        EXPECT_EQ(monitor.log.front().address, kBase + kJumpTrace);
        EXPECT_EQ(monitor.log.front().set, 0x20000u) << "the soft reset comes first, written alone";
        // The first 0x20000 is the soft-reset bit 17, still set in the simulated memory; it only
        // happens to equal the buffer's address.
        EXPECT_EQ(Word(kJumpTrace), 0x20000u | c.control) << c.mode << c.kind << c.whenFull;
        EXPECT_EQ(Word(kBufferStart), 0x20000u);
        EXPECT_EQ(Word(kWritePointer), 0x20000u);
        // The end register holds the address of the last word and not one past it: 0x20000 + 400 -
        // 4 = 0x2018C.
        EXPECT_EQ(Word(kBufferEnd), 0x20000u + 4 * 100 - 4);
    }
    EXPECT_EQ(manager->IsTraceBufferSetup(), 1);
    EXPECT_EQ(manager->IsTracingEnabled(), 0);
    EXPECT_EQ(manager->TraceOnImmediate(), DCU_NO_EVENT);
    EXPECT_EQ(manager->IsTracingEnabled(), 1);
    EXPECT_EQ(manager->IsTraceBufferFull(), 0);

    // ClearJTFull: hold, the set-up again, enable, release.
    Set(kJumpTrace, 0x3);
    Set(kWritePointer, 0x20100);
    monitor.log.clear();
    manager->ClearJTFull();
    EXPECT_EQ(monitor.log.front().address, kBase + kControl);
    EXPECT_EQ(monitor.log.front().set, 1u);
    EXPECT_EQ(monitor.log.back().address, kBase + kControl);
    EXPECT_EQ(monitor.log.back().clear, 1u);
    // The expected word repeats the last case of the table, since ClearJTFull uses the most recent
    // set-up, and adds the enable bit. The write pointer is back at the start, so what was
    // recorded is given up.
    EXPECT_EQ(Word(kJumpTrace), 0x20000u | 0x60 | 0x800 | 0x2000 | 1);
    EXPECT_EQ(Word(kWritePointer), 0x20000u);

    EXPECT_EQ(manager->TraceOffImmediate(), DCU_NO_EVENT);
    EXPECT_EQ(manager->IsTraceBufferSetup(), 0);
    EXPECT_EQ(Word(kJumpTrace) & 1, 0u);
    // With the buffer switched off, ClearJTFull still releases the hold in bit 0 but leaves the
    // trap bit alone.
    Set(kControl, 3);
    manager->ClearJTFull();
    EXPECT_EQ(Word(kControl), 2u);
    manager->SetJumpTrace(0x20000, 100, 6, 0, 0, 1);
    manager->TraceReset();
    EXPECT_EQ(Word(kJumpTrace), 0u);
    EXPECT_EQ(manager->IsTraceBufferSetup(), 0);
}

// Plays the trace engine: Record leaves memory and registers as after a recording, and Download
// fetches the result. SetJumpTrace has to be called before Record with the same start and size,
// because it rewrites the trace control word and the write pointer.
class Dcu3TraceTest : public Dcu3Test {
  protected:
    static constexpr std::uint32_t kStart = 0x20000;

    void SetUp() override {
        Dcu3Test::SetUp();
        Make();
    }
    // Encodes n jumps and lays them into a buffer of size words as the engine leaves it.
    std::vector<std::uint32_t> Record(int n, std::uint32_t size, bool *wrapped) {
        JumpTraceEncoder e(jumptrace::kStoreFrom | jumptrace::kStoreTo);
        std::vector<std::uint32_t> expected;
        std::uint32_t address = 0x1000;
        for (int i = 0; i < n; ++i) {
            JumpTraceRecord r;
            r.from = address + 8;
            // Every third jump goes far away to 0x90000000 and up, the others 0x400 ahead, so the
            // stream mixes long and short differences.
            r.to = (i % 3 == 0) ? 0x90000000u + 0x10u * static_cast<std::uint32_t>(i) : r.from + 0x400;
            e.Add(r);
            expected.push_back(r.from);
            expected.push_back(r.to);
            address = r.to;
        }
        std::vector<std::uint32_t> words = e.Words();
        *wrapped = words.size() > size;
        // The index modulo the size lets later words overwrite the oldest ones, as in a circular
        // buffer. With a size of 64, word 64 lands on word 0.
        for (std::size_t i = 0; i < words.size(); ++i)
            monitor.unit.WriteWord(kStart + 4 * static_cast<std::uint32_t>(i % size), words[i]);
        // Bits 20-21, the number of valid bytes in the partial word, come from the encoder; the
        // rest is written as the engine would leave it: both address kinds, enabled, and the
        // wrapped bit if needed.
        std::uint32_t status = (e.Status() & (3u << 20)) | 0x60 | 1 | (*wrapped ? kJtWrapped : 0);
        Set(kJumpTrace, status);
        Set(kWritePointer, kStart + 4 * static_cast<std::uint32_t>(words.size() % size));
        // When the words just fill the buffer, the modulo above would give the start and make it
        // look empty. Without a wrap the pointer has to stand after the last word.
        if (!*wrapped)
            Set(kWritePointer, kStart + 4 * static_cast<std::uint32_t>(words.size()));
        Set(kPartialWord, e.PartialWord());
        // The records are differences to a running address, so reading backwards needs the newest
        // address as its starting point.
        Set(kLastJump, e.LastAddress());
        return expected;
    }
    std::vector<std::uint32_t> Download(int maxWords = 1 << 17) {
        std::vector<std::uint32_t> out(static_cast<std::size_t>(maxWords));
        // TraceGetTrace takes its limit and gives its result in bytes, while maxWords and the
        // returned vector count words.
        int bytes = manager->TraceGetTrace(out.data(), 4 * maxWords, 0);
        out.resize(static_cast<std::size_t>(bytes / 4));
        return out;
    }
};

TEST_F(Dcu3TraceTest, NotWrappedComesForward) {
    manager->SetJumpTrace(kStart, 1024, 6, 0, 2, 1);
    bool wrapped;
    std::vector<std::uint32_t> expected = Record(100, 1024, &wrapped);
    ASSERT_FALSE(wrapped);
    EXPECT_EQ(Download(), expected);
    // An odd limit cuts inside a jump: three whole jumps and the from address of the fourth,
    // counted from the oldest.
    EXPECT_EQ(Download(7), std::vector<std::uint32_t>(expected.begin(), expected.begin() + 7));
}

TEST_F(Dcu3TraceTest, WrappedComesOldestFirst) {
    manager->SetJumpTrace(kStart, 64, 6, 0, 2, 1);
    bool wrapped;
    std::vector<std::uint32_t> expected = Record(300, 64, &wrapped);
    ASSERT_TRUE(wrapped);
    std::vector<std::uint32_t> got = Download();
    ASSERT_FALSE(got.empty());
    // The oldest jumps were overwritten, so some of the 600 addresses must be absent.
    ASSERT_LT(got.size(), expected.size());
    // The newest jumps, oldest first, ending with the last one recorded.
    EXPECT_EQ(got, std::vector<std::uint32_t>(expected.end() - static_cast<std::ptrdiff_t>(got.size()),
                                              expected.end()));
    // 64 stored words give more than 64 addresses because the records are compressed; a plain copy
    // of the buffer could not pass this.
    EXPECT_GT(got.size(), 64u);
}

TEST_F(Dcu3TraceTest, PointersOutsideTheBufferAreClamped) {
    manager->SetJumpTrace(kStart, 16, 6, 0, 2, 1);
    bool wrapped;
    Record(4, 16, &wrapped);
    // The pointers lie below the buffer, far above it, one word beyond its end position, and off a
    // word boundary. Each is tried wrapped and unwrapped, and no single read may ask for more than
    // the buffer's 16 words, 64 bytes.
    for (std::uint32_t pointer : {0u, kStart + 0x1000000, kStart + 4 * 16 + 4, kStart + 2}) {
        Set(kWritePointer, pointer);
        Set(kJumpTrace, 0x60 | kJtWrapped);
        monitor.peeks = 0;
        Download();
        EXPECT_LE(monitor.maxPeek, 4 * 16);
        Set(kJumpTrace, 0x60);
        Download();
        EXPECT_LE(monitor.maxPeek, 4 * 16);
    }
}

TEST_F(Dcu3TraceTest, WaitsOnTheUnitAreBounded) {
    manager->SetJumpTrace(kStart, 16, 6, 0, 2, 1);
    // The data-to-write bit never clears here because simulated memory does not change by itself,
    // so only the read limit can end the wait.
    Set(kJumpTrace, 0x60 | kJtDataToWrite); // the unit never finishes writing
    monitor.log.clear();
    Download();
    EXPECT_EQ(monitor.Immediates(), kStatusReadLimit + 2); // then the write pointer and the partial word

    // Stop when full, still data to write: whole buffer, then the continue loop, also bounded.
    manager->SetJumpTrace(kStart, 16, 6, 0, 0, 1);
    // Stop when full (0x14) with the full bit set and data still pending takes the path that
    // empties the buffer and lets the engine continue. That loop needs the limit as well, since
    // these bits do not change by themselves either.
    Set(kJumpTrace, 0x60 | 0x14 | kJtFull | kJtDataToWrite);
    Set(kControl, 0);
    monitor.log.clear();
    Download();
    EXPECT_LE(monitor.Immediates(), kStatusReadLimit + 10);
    EXPECT_EQ(Word(kControl) & 1, 1u) << "the processor is held while the unit goes on";
    EXPECT_EQ(Word(kJumpTrace) & 0x10, 0x10u) << "signal when full again";
}

} // namespace

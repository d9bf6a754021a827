/*
 * Checks the simulator's memory map: how memory statements become an ordered segment list, which
 * statements are refused, how neighbouring segments share backing memory, and which defaults
 * complete a configuration. Statements go through MemoryStatement, which validates them; some
 * tests call InsertSegment directly to reach cases that validation would stop. The order matters:
 * segments are inserted first, then AllocateBackingStores gives them memory, and only then are
 * bytes peeked and poked.
 */
#include "simfixture.h"

#include <sstream>

namespace {
// A plain copy of the compared fields of a segment. The defaulted equality lets whole maps be
// compared as vectors, so an extra, missing or misplaced segment fails the test.
struct Seg {
    std::string name;
    int attribute;
    std::uint32_t base, size;
    bool operator==(const Seg &) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Seg;
// without it a failed comparison would print raw bytes. The attribute is written before std::hex
// and so appears in decimal.
void PrintTo(const Seg &s, std::ostream *os) {
    *os << "{" << s.name << " " << s.attribute << " 0x" << std::hex << s.base << " 0x" << s.size << "}";
}

// The attribute is the word as a configuration spells it, unlike the numeric kAttr value in Seg;
// several words give the same value, such as RAM and DATA.
struct Statement {
    const char *name;
    std::uint32_t base, size;
    const char *attribute;
};

class Segments : public SimTest {
  protected:
    // Keeps the order of the list, so comparisons check the sorting as well as the contents.
    std::vector<Seg> Map() const {
        std::vector<Seg> out;
        for (const auto &s : sim.segments.List())
            out.push_back({s->name, s->attribute, s->base, s->size});
        return out;
    }
    std::vector<Seg> Subs() const {
        std::vector<Seg> out;
        for (const auto &s : sim.segments.SubSegments())
            out.push_back({s->name, s->attribute, s->base, s->size});
        return out;
    }
    // Runs the statements; the exit status of the first that ends the run, else -1.
    int Run(const std::vector<Statement> &statements) {
        for (const Statement &st : statements) {
            int status = ExitStatus([&] { sim.MemoryStatement(st.name, st.base, st.size, st.attribute); });
            if (status != -1)
                return status;
        }
        return -1;
    }
};
} // namespace

// A segment placed inside RAM either cuts it or is only recorded beside it, depending on its
// attribute. DEBUG cuts: 0x400 bytes at offset 0x40000 of a 0x100000 segment leave 0x40000 below
// and 0x100000 - 0x40000 - 0x400 = 0xBFC00 above, both pieces keeping the name. CODE leaves the
// RAM whole and goes into the sub-segment list.
TEST_F(Segments, InsertionPlacesSplitsAndNamesRanges) {
    struct Case {
        const char *what;
        std::vector<Statement> statements;
        std::vector<Seg> map;
        std::vector<Seg> subs;
    };
    // In signed order 0x80000000 is the lowest address and 0x7FFFFFFF the highest, which is why
    // ram comes before dev and rom in the ordering case.
    const Case cases[] = {
        {"a DEBUG segment inside RAM splits it in three",
         {{"ram", 0x80000000u, 0x100000, "RAM"}, {"dbg", 0x80040000u, 0x400, "DEBUG"}},
         {{"ram", kAttrRam, 0x80000000u, 0x40000},
          {"dbg", kAttrDebug, 0x80040000u, 0x400},
          {"ram", kAttrRam, 0x80040400u, 0xBFC00}},
         {}},
        {"a DEBUG segment at the base gives two pieces",
         {{"ram", 0x80000000u, 0x100000, "RAM"}, {"dbg", 0x80000000u, 0x400, "DEBUG"}},
         {{"dbg", kAttrDebug, 0x80000000u, 0x400}, {"ram", kAttrRam, 0x80000400u, 0xFFC00}},
         {}},
        {"a DEBUG segment at the top gives two pieces",
         {{"ram", 0x80000000u, 0x1000, "RAM"}, {"dbg", 0x80000C00u, 0x400, "DEBUG"}},
         {{"ram", kAttrRam, 0x80000000u, 0xC00}, {"dbg", kAttrDebug, 0x80000C00u, 0x400}},
         {}},
        {"the same range turns RAM into DEBUG and keeps the name",
         {{"ram", 0x80000000u, 0x1000, "RAM"}, {"dbg", 0x80000000u, 0x1000, "DEBUG"}},
         {{"dbg", kAttrDebug, 0x80000000u, 0x1000}},
         {{"ram", kAttrRam, 0x80000000u, 0x1000}}},
        {"CODE inside RAM is a sub-segment",
         {{"ram", 0x80000000u, 0x100000, "RAM"}, {"code", 0x80000000u, 0x100, "CODE"}},
         {{"ram", kAttrRam, 0x80000000u, 0x100000}},
         {{"code", kAttrRom, 0x80000000u, 0x100}}},
        {"segments are kept in signed address order",
         {{"rom", 0x7FFF0000u, 0x10000, "ROM"}, {"dev", 0x20000000u, 0x1000, "PERIPHERAL"},
          {"ram", 0x80000000u, 0x1000, "DATA"}},
         {{"ram", kAttrRam, 0x80000000u, 0x1000},
          {"dev", kAttrDevice, 0x20000000u, 0x1000},
          {"rom", kAttrRom, 0x7FFF0000u, 0x10000}},
         {}},
        {"adjacent segments", {{"a", 0x80000000u, 0x100, "RAM"}, {"b", 0x80000100u, 0x100, "CONST"}},
         {{"a", kAttrRam, 0x80000000u, 0x100}, {"b", kAttrRom, 0x80000100u, 0x100}},
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one simulator, so segments left from the previous case would overlap or
        // clash by name with the next.
        sim.segments.FreeSegments();
        EXPECT_EQ(Run(c.statements), -1) << err.Text();
        EXPECT_EQ(Map(), c.map);
        EXPECT_EQ(Subs(), c.subs);
    }
}

TEST_F(Segments, RefusedStatements) {
    struct Case {
        const char *what;
        std::vector<Statement> statements;
        const char *message;
    };
    // The limits are tight. A base of 0x80000000 with size 0x104 reaches four bytes into the
    // segment at 0x80000100, whereas size 0x100 would only touch it. The size 0xFFFFFFF0 is read
    // as signed, giving -16. And 0x7FFFF000 + 0x2000 = 0x80001000 passes the top at 0x80000000,
    // while a segment ending exactly there is accepted in the test above.
    const Case cases[] = {
        {"overlapping a boundary",
         {{"a", 0x80000000u, 0x100, "RAM"}, {"b", 0x800000F0u, 0x100, "RAM"}},
         "Segment b overlaps boundary of segment a\n"},
        {"reaching into the next", {{"a", 0x80000100u, 0x100, "RAM"}, {"b", 0x80000000u, 0x104, "RAM"}},
         "Segment b overlaps boundary of segment a\n"},
        {"a name twice", {{"ram0", 0x80000000u, 0x10000, "RAM"}, {"ram0", 0x80010000u, 0x100, "RAM"}},
         "ram0 segment name multiply defined\n"},
        {"an unaligned base", {{"a", 0x80000002u, 0x100, "RAM"}}, "a segment start address 0x80000002 not word aligned\n"},
        {"an odd size", {{"a", 0x80000000u, 0x101, "RAM"}}, "a segment size 0x101 is not a multiple of word size\n"},
        {"a lower-case attribute", {{"a", 0x80000000u, 0x100, "ram"}}, "a segment attribute ram is invalid\n"},
        {"an empty segment", {{"a", 0x80000000u, 0, "RAM"}}, "a segment size 0 is not positive\n"},
        {"a negative size", {{"n", 0x90000000u, 0xFFFFFFF0u, "RAM"}}, "n segment size -16 is not positive\n"},
        {"a size past the top", {{"t", 0x7FFFF000u, 0x2000, "ROM"}},
         "t segment at 0x7ffff000 with size 0x2000 runs past the top of the address space\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        sim.segments.FreeSegments();
        // The message is searched for anywhere in the text, so one left by an earlier case could
        // satisfy a later one.
        err.Clear();
        EXPECT_EQ(Run(c.statements), 1);
        EXPECT_NE(err.Text().find(c.message), std::string::npos) << err.Text();
    }
}

// The last byte of a is 0x80000000 + 0x100 - 1 = 0x800000FF, the base of b. That base is not word
// aligned, so a memory statement would be refused for another reason; inserting directly reaches
// the overlap check.
TEST_F(Segments, ASegmentMayNotShareTheLastByteOfAnother) {
    sim.segments.InsertSegment(sim, sim.segments.CreateSegment("a", kAttrRam, 0x80000000u, 0x100));
    EXPECT_EQ(ExitStatus([&] {
                  sim.segments.InsertSegment(sim, sim.segments.CreateSegment("b", kAttrRam, 0x800000FFu, 0x100));
              }),
              1);
    EXPECT_NE(err.Text().find("Segment b overlaps boundary of segment a\n"), std::string::npos);
}

// Under a debugger a fatal error is recorded and the call returns, so both faulty statements still
// take effect: "ram" is taken as RAM, and the second segment named a is kept. Run gives -1 because
// nothing exits.
TEST_F(Segments, ServedStatementsGoOn) {
    sim.startedByDebugger = true;
    EXPECT_EQ(Run({{"a", 0x80000000u, 0x100, "ram"}, {"a", 0x80000100u, 0x100, "ROM"}}), -1);
    EXPECT_EQ(Map(), (std::vector<Seg>{{"a", kAttrRam, 0x80000000u, 0x100}, {"a", kAttrRom, 0x80000100u, 0x100}}));
    EXPECT_EQ(sim.runState, kRunSimulationError);
    EXPECT_EQ(sim.simulationErrorText, "qp44sim reported fatal error\n");
}

TEST_F(Segments, AddressAndSizeOfSegmentsAndSubSegments) {
    ASSERT_EQ(Run({{"ram", 0x80000000u, 0x100000, "RAM"}, {"code", 0x80000100u, 0x200, "CODE"}}), -1);
    // The flag selects the size instead of the address. Sub-segments are found by name too, and
    // code does not change the size reported for ram.
    EXPECT_EQ(sim.SegmentAddress("code", false), 0x80000100u);
    EXPECT_EQ(sim.SegmentAddress("code", true), 0x200u);
    EXPECT_EQ(sim.SegmentAddress("ram", true), 0x100000u);
    EXPECT_EQ(ExitStatus([&] { sim.SegmentAddress("none", false); }), 1);
    EXPECT_NE(err.Text().find("no memory statement provided with a segment name none\n"), std::string::npos);
}

// Segments that touch and have memory form a group with one store, owned by the first; the others
// point into it. The statements are already in signed address order, so the list indexes below
// follow them.
TEST_F(Segments, BackingGroups) {
    ASSERT_EQ(Run({{"a", 0x80000000u, 0x100, "RAM"},
                   {"b", 0x80000100u, 0x100, "RAM"},
                   {"c", 0x80000300u, 0x100, "RAM"},
                   {"dev", 0x80000400u, 0x100, "DEVICE"},
                   {"d", 0x80000500u, 0x100, "RAM"},
                   {"top", 0x7FFFF000u, 0x1000, "ROM"}}),
              -1);
    sim.segments.AllocateBackingStores(0xCCCCCCCCu);
    const auto &l = sim.segments.List();
    EXPECT_TRUE(l[0]->ownsBacking);
    EXPECT_FALSE(l[1]->ownsBacking);
    EXPECT_EQ(l[1]->backing, l[0]->backing + 0x100); // a and b share a store
    // The end is that of the whole group, 0x80000000 + 0x200, not that of a alone.
    EXPECT_EQ(l[0]->backingEnd, 0x80000200u);
    EXPECT_TRUE(l[2]->ownsBacking); // after a gap
    EXPECT_EQ(l[3]->backing, nullptr); // a DEVICE segment has none
    EXPECT_TRUE(l[4]->ownsBacking);    // and ends the group before it
    // The exclusive end of the last segment is 0x7FFFF000 + 0x1000 = 0x80000000, which as a signed
    // number lies below its base; the poke and peek of the last word below check that addresses
    // there still resolve.
    EXPECT_EQ(l[5]->backingEnd, 0x80000000u);
    EXPECT_EQ(l[0]->backing[0], 0xCC);
    sim.PokeWord(0x7FFFFFFCu, 0x01020304u);
    EXPECT_EQ(sim.PeekWord(0x7FFFFFFCu), 0x01020304u);
}

// A store starts with the undefined word in every word, its bytes in little-endian order, up to the
// last byte of a size that is not a whole number of words or of the copies that fill it.
TEST_F(Segments, StoresHoldTheUndefinedWord) {
    for (std::uint32_t size : {1u, 3u, 4u, 5u, 0x103u, 0x1000u, 0x12345u}) {
        SCOPED_TRACE(size);
        sim.segments.FreeSegments();
        // Inserted directly, because a memory statement refuses sizes that are not a multiple of
        // the word size.
        sim.segments.InsertSegment(sim, sim.segments.CreateSegment("s", kAttrRam, 0x80000000u, size));
        // Four different bytes, so a fill that is shifted or in the wrong byte order shows up; a
        // word like 0xCCCCCCCC would hide both.
        sim.segments.AllocateBackingStores(0x44332211u);
        const SimSegment &s = *sim.segments.List().at(0);
        ASSERT_EQ(s.backingBytes, size);
        // The size itself stands for "no wrong byte", and the loop ends at the first mismatch. The
        // expected byte repeats every four: at i = 6, (6 & 3) + 1 = 3 gives 0x33.
        std::uint32_t firstWrong = size;
        for (std::uint32_t i = 0; i < size && firstWrong == size; ++i)
            if (s.backing[i] != static_cast<unsigned char>(0x11 * ((i & 3) + 1)))
                firstWrong = i;
        EXPECT_EQ(firstWrong, size) << "the first byte that does not hold the word's byte";
    }
}

// Bytes past 0x7FFFFFFF are never addressed (the next address is 0x80000000, the bottom of the
// map), so a group that runs past the top gets a store only up to it, not gigabytes.
// The memory statement refuses a segment past the top (see RefusedStatements); the stores still
// end there for one made otherwise.
TEST_F(Segments, StoreOfAGroupPastTheTopEndsThere) {
    sim.segments.InsertSegment(sim, sim.segments.CreateSegment("low", kAttrRam, 0x7FFFE000u, 0x1000));
    // In 32 bits 0x7FFFF000 + 0xFFFFF000 wraps to 0x7FFFE000, below the segment's own base, so the
    // end of the store cannot be taken from that sum.
    sim.segments.InsertSegment(sim, sim.segments.CreateSegment("top", kAttrRom, 0x7FFFF000u, 0xFFFFF000u));
    sim.segments.AllocateBackingStores(0xCCCCCCCCu);
    const auto &l = sim.segments.List();
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(l[1]->backing, l[0]->backing + 0x1000);
    // The first segment counts the whole group, 0x80000000 - 0x7FFFE000 = 0x2000; the second
    // counts from its own base, which leaves 0x1000.
    EXPECT_EQ(l[0]->backingBytes, 0x2000u);
    EXPECT_EQ(l[1]->backingBytes, 0x1000u);
    EXPECT_EQ(l[1]->backingEnd, 0x80000000u);
    EXPECT_EQ(sim.PeekByte(0x7FFFFFFFu), 0xCCu);
    sim.PokeWord(0x7FFFFFFCu, 0x01020304u);
    EXPECT_EQ(sim.PeekWord(0x7FFFFFFCu), 0x01020304u);
}

// With ram configured at 0x80001000, the bottom of memory gets only the 0x140 bytes of
// RESERVED_default and no RAM_default. The configured dev becomes RAM because no device function
// is attached to it.
TEST_F(Segments, DefaultMapCompletesAConfiguration) {
    ASSERT_EQ(Run({{"ram", 0x80001000u, 0x1000, "RAM"}, {"dev", 0x30000000u, 0x1000, "PERIPHERAL"}}), -1);
    DefaultMap(true);
    EXPECT_EQ(Map(), (std::vector<Seg>{{"RESERVED_default", kAttrRam, 0x80000000u, 0x140},
                                        {"ram", kAttrRam, 0x80001000u, 0x1000},
                                        {"DCU_default", kAttrRam, 0x3000u, 0x1000},
                                        {"DEV_INTERRUPT_default", kAttrRam, 0x20000000u, 0x1000},
                                        {"DEV_EMI_default", kAttrRam, 0x20002000u, 0x1000},
                                        {"dev", kAttrRam, 0x30000000u, 0x1000}}));
    EXPECT_EQ(err.Text(), "qp44sim: WARNING type of memory segment dev converted from DEVICE to RAM because no "
                          "associated dll memory function\n");
}

TEST_F(Segments, DefaultMapOfAnEmptyConfiguration) {
    DefaultMap();
    EXPECT_EQ(Map(), (std::vector<Seg>{{"RAM_default", kAttrRam, 0x80000000u, 0x200000},
                                        {"TRAPHANDLER", kAttrDebug, 0x80201000u, 0x400},
                                        {"DCU_default", kAttrRam, 0x3000u, 0x1000},
                                        {"DEV_INTERRUPT_default", kAttrRam, 0x20000000u, 0x1000},
                                        {"DEV_EMI_default", kAttrRam, 0x20002000u, 0x1000},
                                        {"ROM_default", kAttrRom, 0x7FF00000u, 0x100000}}));
    EXPECT_EQ(err.Text(),
              "qp44sim: WARNING created default DEBUG memory segment TRAPHANDLER, address 0x80201000, length 1024\n");
    // The first address after the 0x140 reserved bytes at the bottom of RAM, 0x80000000 + 0x140.
    EXPECT_EQ(sim.memoryConfig.memoryStart, 0x80000140u);
    EXPECT_EQ(sim.PeekWord(0x3004u), 0u); // the debug unit's registers are cleared
    Simulator noController;
    // Set after the simulator is constructed, and ReadSettings is not called here, so the variable
    // has to be picked up later than both, when the map is built.
    setenv("RSIM_NOIC", "1", 1);
    noController.errorStream = err.stream;
    noController.BuildDefaultMemoryMap();
    EXPECT_EQ(noController.segments.FindByName("DEV_INTERRUPT_default"), nullptr);
    // Here -1 means that no interrupt is waiting. Without the controller's segment, a raised level
    // is still reported as it was given.
    EXPECT_EQ(noController.NextInterruptLevel(), -1);
    noController.raiseInterrupt(3);
    EXPECT_EQ(noController.NextInterruptLevel(), 3);
}

/*
 * Checks how memory segments take attribute names and how a segment list answers lookups,
 * removals, mapped-range questions and contiguous runs. Addresses are treated in signed order, so
 * 0x80000000 is the bottom of the range and 0x7FFFFFFF the top, and several cases sit on those two
 * ends. The hand-written maps come first; the last test compares the list with a plain vector kept
 * in step with it through pseudo-random appends and removals. Where segments overlap, the one
 * appended first is expected to win.
 */
#include "memory/memorysegment.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace {
// Hands back a heap segment that the tests pass straight to Append and do not delete themselves.
// An unknown attribute is reported as a failure but the segment is still returned, so the list
// keeps its expected length.
MemorySegment *Make(const char *name, std::uint32_t base, std::uint32_t size, const char *attribute) {
    auto *s = new MemorySegment(name, base, size);
    EXPECT_EQ(s->SetAttribute(attribute), 1) << attribute;
    return s;
}
} // namespace

TEST(MemorySegment, AttributesByExactName) {
    MemorySegment s("x", 0, 4);
    EXPECT_EQ(s.attribute, MemorySegment::kRam);
    const char *names[] = {"ROM",      "RAM",  "DEVICE", "DEBUG", "PERIPHERAL",
                           "RESERVED", "CODE", "DATA",   "CONST"};
    // The enum values must follow the order of this table: ROM is 0 and CONST is 8. The loop ends
    // on CONST, which is the value the rejected names below must leave in place.
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(s.SetAttribute(names[i]), 1);
        EXPECT_EQ(s.attribute, i);
        EXPECT_STREQ(s.GetAttributeName(), names[i]);
    }
    for (const char *bad : {"ram", "Rom", "", "RAM "}) {
        EXPECT_EQ(s.SetAttribute(bad), 0) << bad;
        EXPECT_EQ(s.attribute, MemorySegment::kConst); // unchanged
    }
}

TEST(MemorySegmentList, LookupsRemovalAndMappedRanges) {
    MemorySegmentList list;
    list.Append(Make("ram", 0x80000000, 0x1000, "RAM"));
    list.Append(Make("data", 0x80001000, 0x1000, "DATA"));
    list.Append(Make("dup", 0x80000800, 0x100, "ROM")); // overlaps "ram": list order decides
    list.Append(Make("dev", 0x20000000, 0x100, "DEVICE"));
    list.Append(Make("top", 0x7FFFF000, 0x1000, "ROM"));

    // The address lies in both "ram" (0x80000000 to 0x80000FFF) and "dup"; "ram" was appended
    // earlier.
    EXPECT_EQ(list.FindByAddress(0x80000800)->name, "ram");
    EXPECT_EQ(list.FindByAddress(0x80001FFF)->name, "data");
    EXPECT_EQ(list.FindByAddress(0x80002000), nullptr);
    EXPECT_EQ(list.FindByAddress(0x7FFFFFFF)->name, "top");
    EXPECT_EQ(list.FindByName("dup")->lowestAddress, 0x80000800u);

    EXPECT_EQ(list.IsRangeMapped(0x80000000, 0x80001FFF), 1);
    // Starts inside "ram" and crosses "data", but the inclusive end 0x80002000 is one byte past
    // the last mapped address.
    EXPECT_EQ(list.IsRangeMapped(0x80000FFC, 0x80002000), 0);
    EXPECT_EQ(list.IsRangeMapped(0x7FFFFFF0, 0x7FFFFFFF), 1);

    // Puts a second "dup" in the list: one removal must take out both and still return 1, so the
    // result is a flag and not a count.
    list.Append(Make("dup", 0x80003000, 4, "RAM"));
    EXPECT_EQ(list.RemoveByName("dup"), 1);
    EXPECT_EQ(list.FindByName("dup"), nullptr);
    EXPECT_EQ(list.RemoveByName("dup"), 0);
}

TEST(MemorySegmentList, ContiguousRunsStopAtDevicesGapsAndTheEnds) {
    MemorySegmentList list;
    list.Append(Make("low", 0x80000000, 0x100, "RAM"));
    list.Append(Make("mid", 0x80000100, 0x100, "CODE"));
    list.Append(Make("dev", 0x80000200, 0x100, "DEVICE"));
    list.Append(Make("after", 0x80000300, 0x100, "RAM"));
    list.Append(Make("top", 0x7FFFFF00, 0x100, "ROM"));
    std::uint32_t v = 0;
    // RAM and CODE join into one run, 0x80000000 to 0x800001FF; the device segment at 0x80000200
    // ends it although the addresses are adjacent.
    EXPECT_EQ(list.HighestContiguous(0x80000010, &v), 1);
    EXPECT_EQ(v, 0x800001FFu);
    EXPECT_EQ(list.LowestContiguous(0x800001F0, &v), 1);
    EXPECT_EQ(v, 0x80000000u);
    EXPECT_EQ(list.LowestContiguous(0x80000310, &v), 1);
    EXPECT_EQ(v, 0x80000300u);
    // The next address after 0x7FFFFFFF would wrap to 0x80000000, which "low" maps, so the run has
    // to stop at the top by rule and not for want of a segment.
    EXPECT_EQ(list.HighestContiguous(0x7FFFFF00, &v), 1);
    EXPECT_EQ(v, 0x7FFFFFFFu);
    // An address inside a device segment has no run, and neither has an unmapped one.
    EXPECT_EQ(list.HighestContiguous(0x80000200, &v), 0);
    EXPECT_EQ(list.LowestContiguous(0x10000000, &v), 0);
}

// Walks and runs over a map whose segments touch each other, reach the top of the range or
// would pass beyond it.
TEST(MemorySegmentList, WalksNeverWrapPastTheTop) {
    MemorySegmentList list;
    list.Append(Make("bottom", 0x80000000, 0x100, "RAM"));
    list.Append(Make("next", 0x80000100, 0x100, "DATA"));
    list.Append(Make("over", 0x7FFFFF00, 0x200, "RAM")); // would run past 0x7FFFFFFF
    list.Append(Make("below", 0x7FFFFE00, 0x100, "ROM"));
    list.Append(Make("per", 0x10000000, 0x10, "PERIPHERAL"));
    list.Append(Make("ram", 0x10000010, 0x10, "RAM"));
    struct Case {
        std::uint32_t low, high;
        int mapped;
    };
    const Case cases[] = {
        {0x80000000, 0x800001FF, 1}, // across two adjacent segments
        {0x800000FF, 0x80000100, 1},
        {0x80000000, 0x80000200, 0}, // one byte past the second
        {0x7FFFFE00, 0x7FFFFFFF, 1}, // up to the top
        {0x7FFFFFFF, 0x7FFFFFFF, 1},
        {0x7FFFFE80, 0x80000000, 1}, // high below low in signed order: the low end alone counts
        {0x10000000, 0x1000001F, 1},
        {0x1000001F, 0x10000020, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(list.IsRangeMapped(c.low, c.high), c.mapped) << std::hex << c.low << "-" << c.high;

    struct RunCase {
        std::uint32_t address;
        int found;
        std::uint32_t high, low;
    };
    const RunCase runs[] = {
        {0x80000010, 1, 0x800001FF, 0x80000000},
        {0x7FFFFE10, 1, 0x7FFFFFFF, 0x7FFFFE00},
        {0x7FFFFFFF, 1, 0x7FFFFFFF, 0x7FFFFE00},
        {0x10000014, 1, 0x1000001F, 0x10000010}, // the PERIPHERAL segment below ends the run
        {0x10000004, 0, 0, 0},
        {0x00000000, 0, 0, 0},
    };
    for (const RunCase &r : runs) {
        std::uint32_t high = 0, low = 0;
        EXPECT_EQ(list.HighestContiguous(r.address, &high), r.found) << std::hex << r.address;
        EXPECT_EQ(list.LowestContiguous(r.address, &low), r.found) << std::hex << r.address;
        // The outputs are compared just for found runs; the test promises nothing about them
        // otherwise.
        if (r.found) {
            EXPECT_EQ(high, r.high) << std::hex << r.address;
            EXPECT_EQ(low, r.low) << std::hex << r.address;
        }
    }
}

// Lookups by address and by name against a plain walk of the list in its order, over segments
// appended in and out of address order, overlapping or not, of size 0, reaching the top, and removed
// by name between lookups.
TEST(MemorySegmentList, LookupsAgreeWithAWalkOfTheList) {
    // A fixed seed gives the same sequence on each run, so the round and address in a failure
    // message can be reproduced.
    std::uint32_t seed = 12345;
    // Returns a value from 0 to range - 1; range must not be 0. The low eight bits are dropped
    // because they repeat quickly in a generator that works modulo a power of two.
    auto next = [&seed](std::uint32_t range) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % range;
    };
    for (int round = 0; round < 200; ++round) {
        MemorySegmentList list;
        std::vector<std::tuple<std::string, std::uint32_t, std::uint32_t>> model; // in list order
        const bool ordered = round % 3 != 0;
        std::uint32_t base = 0x7ffff000u - 64 * 40 + (round % 2 ? 64u * 40 : 0u); // some reach the top
        for (int i = 0; i < 40; ++i) {
            // Ordered rounds give segment i its own 64-byte slot with a start offset of 0 to 7;
            // the others place it at random in the same 2560 bytes.
            const std::uint32_t low = ordered ? base + 64u * i + next(8) : base + next(64 * 40);
            const std::uint32_t size = round % 5 == 0 ? next(200) : next(60);
            // With 30 names for 40 segments, names repeat, so a removal may take several segments
            // at once.
            const std::string name = "s" + std::to_string(next(30));
            list.Append(new MemorySegment(name.c_str(), low, size));
            model.emplace_back(name, low, size);
            if (next(10) == 0) {
                const std::string gone = "s" + std::to_string(next(30));
                const std::size_t removed =
                    std::erase_if(model, [&](const auto &m) { return std::get<0>(m) == gone; });
                EXPECT_EQ(list.RemoveByName(gone.c_str()), removed ? 1 : 0);
            }
            for (int probe = 0; probe < 20; ++probe) {
                const std::uint32_t address = base + next(64 * 42);
                const MemorySegment *found = list.FindByAddress(address);
                const std::tuple<std::string, std::uint32_t, std::uint32_t> *expected = nullptr;
                // The first covering entry wins. Covers is asked of a temporary segment with the
                // same base and size, so what is compared is the list's choice, not the range
                // arithmetic.
                for (const auto &m : model) {
                    MemorySegment check("", std::get<1>(m), std::get<2>(m));
                    if (check.Covers(address)) {
                        expected = &m;
                        break;
                    }
                }
                // An assertion rather than an expectation, since the lines below dereference both
                // pointers.
                ASSERT_EQ(found != nullptr, expected != nullptr) << round << " " << address;
                if (found) {
                    EXPECT_EQ(found->name, std::get<0>(*expected));
                    EXPECT_EQ(found->lowestAddress, std::get<1>(*expected));
                }
            }
        }
        std::vector<std::tuple<std::string, std::uint32_t, std::uint32_t>> walked;
        // Following the links shows that removals kept the remaining segments joined and in append
        // order.
        for (const MemorySegment *s = list.First(); s; s = s->next)
            walked.emplace_back(s->name, s->lowestAddress, s->size);
        EXPECT_EQ(walked, model);
        for (const auto &m : model)
            EXPECT_EQ(list.FindByName(std::get<0>(m).c_str())->name, std::get<0>(m));
        EXPECT_EQ(list.FindByName("none"), nullptr);
    }
}

/*
 * Checks the profile tree through round trips, exact packed words, damaged buffers and address
 * lookup. Sample builds the tree that the round trip, the damage cases and the lookup share. Words
 * and Bytes turn a buffer into words and back, so a test can alter one word by position and hand
 * the result to Unpack. Those positions follow from the packed layout and the contents of Sample,
 * so they move when either changes.
 */
#include "profiletree/profiletree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "support/base/byteorder.h"

namespace {

std::vector<std::uint32_t> Words(const std::vector<std::uint8_t> &bytes) {
    std::vector<std::uint32_t> words;
    for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4)
        words.push_back(GetU32LE(bytes.data() + i));
    return words;
}

std::vector<std::uint8_t> Bytes(const std::vector<std::uint32_t> &words) {
    std::vector<std::uint8_t> bytes(4 * words.size());
    for (std::size_t i = 0; i < words.size(); ++i)
        PutU32LE(bytes.data() + 4 * i, words[i]);
    return bytes;
}

// Three procedures, added out of order, with arcs and counts, and a used idle ring.
std::unique_ptr<ProfileTree> Sample() {
    auto tree = std::make_unique<ProfileTree>();
    // Added as c, a, b, so the ascending order that the tests expect has to come from sorting. The
    // ids 10 to 12 follow the addresses.
    ProfileProcedure *c = tree->AddProcedure(0x300, 0x3ff, 12);
    ProfileProcedure *a = tree->AddProcedure(0x100, 0x1ff, 10);
    ProfileProcedure *b = tree->AddProcedure(0x200, 0x2ff, 11);
    a->count = 5;
    b->count = 7;
    c->count = 9;
    tree->AddArc(a, b)->count = 3;
    tree->AddArc(a, c)->count = 4;
    tree->AddArc(b, c)->count = 6;
    tree->tickTime = 20;
    tree->unknownCount = 2;
    tree->idleCount = 8;
    tree->sampleMode = 1;
    tree->samplePeriod = 1000;
    tree->idleAnalysis = 1;
    tree->sampling = 1;
    tree->idleCapacity = 4;
    // Two of the four slots are used, so the ring has not filled and reading starts at slot 0.
    tree->IdleTrace() = {{10, 1}, {20, 2}, {0, 0}, {0, 0}};
    tree->idleEntries = 2;
    tree->idleStartTime = 77;
    return tree;
}

} // namespace

TEST(ProfileTree, PackAndUnpackKeepEverything) {
    auto tree = Sample();
    std::vector<std::uint8_t> packed = tree->Pack();
    // Three procedures take 5 words and an arc count each, three arcs take 3 words each, two idle
    // entries take 2 each, and header and trailer take 14: 18 + 9 + 4 + 14 = 45 words.
    EXPECT_EQ(packed.size(), 4u * (3 * (2 * 3 + 3) + 2 * 2 + 14));
    auto back = ProfileTree::Unpack(packed.data(), packed.size());
    ASSERT_EQ(back->ProcedureCount(), 3u);
    EXPECT_EQ(back->ArcCount(), 3u);
    for (std::uint32_t i = 0; i < 3; ++i) {
        const ProfileProcedure &p = *back->Procedures()[i];
        EXPECT_EQ(p.index, i);
        EXPECT_EQ(p.low, 0x100 * (i + 1));
        EXPECT_EQ(p.id, 10 + i);
    }
    const ProfileProcedure &a = *back->Procedures()[0];
    ASSERT_EQ(a.arcs.size(), 2u);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> arcs;
    for (const ProfileArc &arc : a.arcs)
        arcs.push_back({arc.callee->index, arc.count});
    // Sorting the pairs keeps this check independent of the arc order, which changes on each trip
    // through Unpack.
    std::sort(arcs.begin(), arcs.end());
    EXPECT_EQ(arcs, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{1, 3}, {2, 4}}));
    EXPECT_EQ(back->IdleEntriesInOrder().size(), 2u);
    EXPECT_EQ(back->IdleEntriesInOrder()[1].busy, 20u);
    EXPECT_EQ(back->idleStartTime, 77u);
    EXPECT_EQ(back->samplePeriod, 1000u);
    // Packing the unpacked tree again gives the same words but for the arc order of each
    // procedure, which the head inserts reverse.
    EXPECT_EQ(back->Pack().size(), packed.size());
}

TEST(ProfileTree, SmallTreesAndTheIdleRingOrder) {
    ProfileTree empty;
    // Header and trailer alone, 10 + 4 words.
    EXPECT_EQ(empty.Pack().size(), 4u * 14);
    ProfileTree one;
    one.AddProcedure(0x10, 0x1f, 4)->count = 9;
    std::vector<std::uint32_t> words = Words(one.Pack());
    // The first procedure starts right after the ten header words, as low, high, id, reserved and
    // count.
    EXPECT_EQ(std::vector<std::uint32_t>(words.begin() + 10, words.begin() + 15),
              (std::vector<std::uint32_t>{0x10, 0x1f, 4, 0, 9}));

    ProfileTree ring;
    ring.idleCapacity = 3;
    ring.IdleTrace() = {{0, 100}, {1, 101}, {2, 102}};
    // As many entries as the capacity mark the ring as full, which is what brings idleStart into
    // play.
    ring.idleEntries = 3;
    ring.idleStart = 2;
    words = Words(ring.Pack());
    // The trailer, then the entries from the oldest: 2, 0, 1.
    EXPECT_EQ(std::vector<std::uint32_t>(words.end() - 6, words.end()),
              (std::vector<std::uint32_t>{2, 102, 0, 100, 1, 101}));
}

TEST(ProfileTree, HostileBuffersGiveTheEmptyTreeWithoutReadingOutside) {
    // The 45 words are the header at 0 to 9, procedures at 10 to 24, arc lists at 25 to 36,
    // trailer at 37 to 40 and idle pairs at 41 to 44. Counted from the end, size - 8 is the idle
    // capacity and size - 6 the number of entries.
    std::vector<std::uint32_t> good = Words(Sample()->Pack());
    // The empty flag tells whether Unpack must refuse the whole buffer or still keep the
    // procedures. The truncated case corrects the length word too, so that it gets past the length
    // test and fails because two of the four trailer words are left.
    struct Case {
        const char *what;
        std::function<void(std::vector<std::uint32_t> &)> damage;
        bool empty;
    } cases[] = {
        {"length word differs", [](auto &w) { w[0] += 4; }, true},
        {"procedure count too large", [](auto &w) { w[1] = 0x40000000; }, true},
        {"arc count too large", [](auto &w) { w[10 + 15] = 0x7fffffff; }, true},
        {"truncated trailer", [](auto &w) { w.resize(w.size() - 6); w[0] = static_cast<std::uint32_t>(4 * w.size()); },
         true},
        {"idle entries beyond the buffer", [](auto &w) { w[w.size() - 6] = 5000; w[w.size() - 8] = 5000; }, true},
        {"huge idle capacity", [](auto &w) { w[w.size() - 8] = 0xffffffff; }, false},
        {"bad callee index dropped", [](auto &w) { w[10 + 15 + 1] = 99; }, false},
    };
    for (const Case &c : cases) {
        // A fresh copy, so that damage from one case does not carry over to the next.
        std::vector<std::uint32_t> words = good;
        c.damage(words);
        std::vector<std::uint8_t> bytes = Bytes(words);
        auto tree = ProfileTree::Unpack(bytes.data(), bytes.size());
        EXPECT_EQ(tree->ProcedureCount() == 0, c.empty) << c.what;
    }
    std::vector<std::uint8_t> odd = Bytes(good);
    // Leaves 179 bytes, which is no whole number of words.
    odd.pop_back();
    EXPECT_EQ(ProfileTree::Unpack(odd.data(), odd.size())->ProcedureCount(), 0u);
    EXPECT_EQ(ProfileTree::Unpack(nullptr, 0)->ProcedureCount(), 0u);

    std::vector<std::uint32_t> huge = good;
    huge[huge.size() - 8] = 0xffffffff;
    std::vector<std::uint8_t> bytes = Bytes(huge);
    auto tree = ProfileTree::Unpack(bytes.data(), bytes.size());
    EXPECT_EQ(tree->idleCapacity, 0u);
    EXPECT_EQ(tree->idleEntries, 0u);
    std::vector<std::uint32_t> dropped = good;
    // Word 26 is the callee of the first procedure's first arc. Index 99 lies outside the three
    // procedures, so that arc is dropped and two remain.
    dropped[10 + 15 + 1] = 99;
    bytes = Bytes(dropped);
    EXPECT_EQ(ProfileTree::Unpack(bytes.data(), bytes.size())->ArcCount(), 2u);
}

TEST(ProfileTree, FindProcedureByAddress) {
    auto tree = Sample();
    struct Case {
        std::uint32_t address;
        // Wider than the 32-bit id, so -1 cannot equal a real one.
        std::int64_t id; // -1: none
    } cases[] = {{0x100, 10}, {0x1ff, 10}, {0x250, 11}, {0x3ff, 12}, {0x400, -1}, {0xff, -1}};
    // Both ends belong to a range: 0x1ff still finds id 10, while 0xff and 0x400 lie one step
    // outside the lowest and highest ranges.
    for (const Case &c : cases) {
        ProfileProcedure *p = tree->FindProcedure(c.address);
        EXPECT_EQ(p ? static_cast<std::int64_t>(p->id) : -1, c.id) << c.address;
    }
    ProfileTree gaps;
    gaps.AddProcedure(0x100, 0x10f, 1);
    gaps.AddProcedure(0x200, 0x20f, 2);
    // The nearest procedure starting below is 0x100 to 0x10f, and 0x150 lies past its end.
    EXPECT_EQ(gaps.FindProcedure(0x150), nullptr);
}

/*
 * Checks the allocator through its public calls and through the block lists of an arena. The arena
 * tests compare returned addresses with block starts to show which block served a request, and
 * compare AllocTotal before and after to show that freeing gives everything back. The pool, hash
 * and index-table tests compare results with values worked out by hand or by a second computation.
 * The out-of-memory tests install a failing allocator and a callback, which are process-wide
 * hooks, so the test that runs in the main process puts them back.
 */
#include "support/base/allocate.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

TEST(Arena, SmallSizesRoundUpToFourBytes) {
    Arena *arena = AllocNewArena();
    // Taken after the arena is made, so the differences below count its blocks alone.
    std::size_t total = AllocTotal();
    auto *a = static_cast<char *>(AllocFromArena(arena, 1));
    auto *b = static_cast<char *>(AllocFromArena(arena, 1));
    EXPECT_EQ(b - a, 4);
    EXPECT_EQ(AllocTotal(), total + kArenaBlockSize);
    auto room = AllocArenaRoomBlocks(arena);
    ASSERT_EQ(room.size(), 1u);
    // Two requests of 1 byte take 4 each, which leaves the block 8 short of its full size.
    EXPECT_EQ(room[0]->freeBytes, kArenaBlockSize - 8);
    EXPECT_EQ(room[0]->count, 2u);
    EXPECT_EQ(AllocFromArena(arena, 0), nullptr);
    AllocFreeArena(arena);
    EXPECT_EQ(AllocTotal(), total);
}

// A block made to measure has no room left, so it is expected on the full list from the start and
// never among the blocks with room.
TEST(Arena, LargeRequestGetsAnExactBlockOnTheFullList) {
    Arena *arena = AllocNewArena();
    std::size_t total = AllocTotal();
    void *p = AllocFromArena(arena, 20000);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(AllocArenaRoomBlocks(arena).empty());
    ASSERT_EQ(arena->full.size(), 1u);
    EXPECT_EQ(arena->full[0]->size, 20000u);
    EXPECT_EQ(arena->full[0]->freeBytes, 0u);
    EXPECT_EQ(AllocTotal(), total + 20000);
    AllocFreeArena(arena);
    EXPECT_EQ(AllocTotal(), total);
}

// The leftovers are chosen so that each later request has just one right answer under first fit,
// and the address returned tells which block served it.
TEST(Arena, FirstBlockWithRoomServesAndFilledBlocksLeaveTheRoomList) {
    Arena *arena = AllocNewArena();
    auto *a = static_cast<char *>(AllocFromArena(arena, kArenaBlockSize - 16)); // block A: 16 left
    auto *b = static_cast<char *>(AllocFromArena(arena, kArenaBlockSize - 8));  // block B: 8 left
    auto *c = static_cast<char *>(AllocFromArena(arena, 32));                   // fits neither: block C
    auto room = AllocArenaRoomBlocks(arena);
    ASSERT_EQ(room.size(), 3u);
    EXPECT_EQ(room[0]->data, a);
    EXPECT_EQ(room[1]->data, b);
    EXPECT_EQ(room[2]->data, c); // new blocks join at the tail
    EXPECT_EQ(AllocFromArena(arena, 8), a + kArenaBlockSize - 16); // first fit: A, not B
    EXPECT_EQ(AllocFromArena(arena, 12), c + 32);                  // A has 8 left, B 8: C
    EXPECT_EQ(AllocFromArena(arena, 8), a + kArenaBlockSize - 8);  // fills A
    room = AllocArenaRoomBlocks(arena);
    // A had 16 bytes left and gave out 8 twice, so it moves to the full list and B becomes the
    // first block with room.
    ASSERT_EQ(room.size(), 2u);
    EXPECT_EQ(room[0]->data, b);
    ASSERT_EQ(arena->full.size(), 1u);
    EXPECT_EQ(arena->full[0]->data, a);
    AllocFreeArena(arena);
}

// The leftovers run from 4 to 28 bytes in a cycle of seven, so the first fit for a large request
// lies behind several blocks that are too small.
TEST(Arena, ManyBlocksWithSmallLeftoversStillFindTheFirstFit) {
    Arena *arena = AllocNewArena();
    std::vector<char *> starts;
    for (int i = 0; i < 100; ++i) // 100 blocks, block i keeps 4 * (i % 7 + 1) bytes
        starts.push_back(static_cast<char *>(AllocFromArena(arena, kArenaBlockSize - 4 * (i % 7 + 1))));
    // A request of 28 bytes fits only the blocks with i % 7 == 6; the first of them is block 6.
    EXPECT_EQ(AllocFromArena(arena, 28), starts[6] + kArenaBlockSize - 28);
    // Block 6 was used up by the request before, so the next block with 28 bytes left is 13.
    EXPECT_EQ(AllocFromArena(arena, 28), starts[13] + kArenaBlockSize - 28);
    // Any block with room could serve 4 bytes; block 0 comes first and has exactly that much.
    EXPECT_EQ(AllocFromArena(arena, 4), starts[0] + kArenaBlockSize - 4);
    AllocFreeArena(arena);
}

// Two separate std::string objects supply the same characters, so equal addresses can only come
// from the pool and not from a shared literal.
TEST(StringPool, EqualTextsShareOneAddress) {
    std::string a = "identifier", b = "identifier";
    const char *pa = AllocPoolString(a.c_str());
    EXPECT_EQ(pa, AllocPoolString(b.c_str()));
    EXPECT_NE(pa, a.c_str());
    EXPECT_STREQ(pa, "identifier");
    EXPECT_NE(AllocPoolString("identifiers"), pa);
    EXPECT_STREQ(AllocPoolString(nullptr), "(null)");
    // The null pointer shares its entry with the literal text "(null)", so the two cannot be told
    // apart afterwards.
    EXPECT_EQ(AllocPoolString(nullptr), AllocPoolString("(null)"));
}

TEST(StringPool, HashFollowsTheShiftAndFoldRule) {
    int length = -1;
    EXPECT_EQ(AllocHashString("", &length), 0u);
    EXPECT_EQ(length, 0);
    // "a": 97.  "ab": (97 << 4) + 98 = 1650 -> 1650 % 1097 = 553.
    EXPECT_EQ(AllocHashString("a", &length), 97u);
    EXPECT_EQ(AllocHashString("ab", &length), 553u);
    EXPECT_EQ(length, 2);
    // Long texts fold their top bits back in; compute the same rule independently.
    const char *text = "a_rather_long_identifier_name\xe9";
    unsigned h = 0;
    for (const char *c = text; *c; ++c) {
        // The character is sign-extended before it is added: the final \xe9 counts as -23, not
        // 233. That byte is in the text to pin this down.
        h = (h << 4) + static_cast<unsigned>(static_cast<int>(static_cast<signed char>(*c)));
        // The top four bits are folded into bits 4 to 7 and then cleared, so the next shift by 4
        // loses nothing.
        if (unsigned g = h & 0xF0000000u)
            h = h ^ (g >> 24) ^ g;
    }
    EXPECT_EQ(AllocHashString(text, &length), h % 1097u);
    EXPECT_EQ(length, static_cast<int>(std::strlen(text)));
}

// A far index is set first, which forces the page directory to grow at once; the lookups then
// cover each way of finding nothing.
TEST(IndexTable, SparseSetAndGet) {
    Arena *arena = AllocNewArena();
    IndexTable *table = AllocNewIndexTable(arena);
    int value = 0, other = 0;
    EXPECT_EQ(AllocIndexTablePageSlots(table), 128);
    AllocIndexTableSet(table, 300000, &value);
    EXPECT_EQ(AllocIndexTableGet(table, 300000), &value);
    EXPECT_GT(AllocIndexTablePageSlots(table), 292); // grown by doubling to cover page 292
    // Page 292 needs at least 293 slots: 128 doubles to 256, still too few, and then to 512.
    EXPECT_EQ(AllocIndexTablePageSlots(table), 512);
    EXPECT_EQ(AllocIndexTableGet(table, 300001), nullptr);   // unset slot of an existing page
    EXPECT_EQ(AllocIndexTableGet(table, 5), nullptr);        // page never made
    EXPECT_EQ(AllocIndexTableGet(table, 300001 + 2048), nullptr); // above the highest
    EXPECT_EQ(AllocIndexTableGet(table, -1), nullptr);
    AllocIndexTableSet(table, -4, &other);                   // ignored
    AllocIndexTableSet(nullptr, 1, &other);                  // ignored
    EXPECT_EQ(AllocIndexTableGet(nullptr, 1), nullptr);
    AllocIndexTableSet(table, 7, &other);
    EXPECT_EQ(AllocIndexTableGet(table, 7), &other);
    // Setting index 7 after 300000 must not lower the highest index, and the ignored index -4 must
    // not affect it.
    EXPECT_EQ(AllocIndexTableHighest(table), 300000);
    AllocFreeArena(arena);
}

namespace {
// The number of requests FailingAllocator still refuses before it hands over to malloc.
int failuresLeft = 0;
std::vector<int> attempts;
// The arena ReleaseOnce gives back on its first call. It is set to null there, so a second call
// cannot free it again.
Arena *releasable = nullptr;

void *FailingAllocator(std::size_t size) {
    if (failuresLeft > 0) {
        --failuresLeft;
        return nullptr;
    }
    return std::malloc(size);
}

// Records the attempt number it is given, so that a test can check how often it was asked and with
// what.
void ReleaseOnce(int attempt) {
    attempts.push_back(attempt);
    if (releasable) {
        AllocFreeArena(releasable);
        releasable = nullptr;
    }
}
} // namespace

// One refusal is arranged, so the expected path is: the request fails, the callback runs with
// attempt 1 and frees the arena, and the second try succeeds.
TEST(AllocMemory, RetriesAfterTheCallbackReleasedMemory) {
    releasable = AllocNewArena();
    AllocFromArena(releasable, 64);
    attempts.clear();
    AllocSetOutOfMemory(ReleaseOnce);
    AllocSetRawAllocator(FailingAllocator);
    failuresLeft = 1;
    void *p = AllocMemory(100);
    // Both hooks are reset before the checks, so that nothing after this point still runs with
    // them.
    AllocSetRawAllocator(nullptr);
    AllocSetOutOfMemory(nullptr);
    EXPECT_NE(p, nullptr);
    EXPECT_EQ(attempts, std::vector<int>{1});
    // The memory came from std::malloc through FailingAllocator, so std::free is its match.
    std::free(p);
    EXPECT_EQ(AllocMemory(0), nullptr);
}

using AllocMemoryDeathTest = ::testing::Test;

// EXPECT_DEATH runs its statement in a child process, so the hooks and the counter set there do
// not reach other tests. With 1000 refusals the allocator cannot recover by chance, and the
// anchored patterns also check that nothing else is printed.
TEST(AllocMemoryDeathTest, GivesUpWhenNothingCanBeReleased) {
    // No callback: the first failure is fatal.
    EXPECT_DEATH(
        {
            AllocSetRawAllocator(FailingAllocator);
            failuresLeft = 1000;
            AllocMemory(8);
        },
        "^ran out of memory\n$");
    // A callback that releases nothing is asked once, then the failure is fatal.
    EXPECT_DEATH(
        {
            AllocSetRawAllocator(FailingAllocator);
            AllocSetOutOfMemory([](int attempt) { std::fprintf(stderr, "attempt %d\n", attempt); });
            failuresLeft = 1000;
            AllocMemory(8);
        },
        "^attempt 1\nran out of memory\n$");
}

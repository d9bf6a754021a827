// The allocate module: arenas of 16 KB blocks freed as a whole, a pool of unique strings,
// integer-indexed tables, and an allocator that asks for memory to be released.
#pragma once

#include <cstddef>
#include <vector>

// One block of an arena.
struct ArenaBlock {
    std::size_t size;      // bytes of data
    std::size_t freeBytes; // bytes not yet handed out
    std::size_t count;     // allocations made from it
    char *data;            // start of the data
    char *nextFree;        // next byte to hand out
};

// An arena: blocks that still have room, in the order they joined that list, and blocks that are
// full. A request takes the first block with room enough (first fit); an index over the free
// bytes of the room list finds it without walking every block, so arenas of thousands of blocks
// stay fast.
struct Arena {
    std::vector<ArenaBlock *> room; // a block that filled up leaves an empty slot behind
    std::vector<ArenaBlock *> full; // newest last
    std::vector<std::size_t> freeIndex; // max-tree over the free bytes of room's slots
    std::size_t roomCount = 0;      // blocks currently with room
};

inline constexpr std::size_t kArenaBlockSize = 16384;

// Called after each failed attempt of AllocMemory, with the attempt number (1, 2, 3 ...).
using OutOfMemoryCallback = void (*)(int attempt);

// malloc that asks the out-of-memory callback to release memory and tries again. With no callback,
// or when a callback call released nothing (the arena total did not fall), running out of memory is
// fatal. Size 0 gives no block.
void *AllocMemory(std::size_t size);
void AllocSetOutOfMemory(OutOfMemoryCallback callback);

Arena *AllocNewArena();
// The blocks of an arena that still have room, in list order.
std::vector<ArenaBlock *> AllocArenaRoomBlocks(const Arena *arena);
// Hands out size bytes (rounded up to a multiple of 4) from the arena; size 0 gives none.
void *AllocFromArena(Arena *arena, std::size_t size);
// Frees every block of the arena and the arena itself.
void AllocFreeArena(Arena *arena);
// Bytes held in the blocks of all arenas of the program.
std::size_t AllocTotal();

// The pooled, unique copy of a text: equal texts give the same address. An empty pointer gives
// the pooled text "(null)". Pooled texts never move and are never freed.
const char *AllocPoolString(const char *text);
// The pool's hash of a text (modulo 1,097) and, through length when given, its length.
unsigned AllocHashString(const char *text, int *length);

// A sparse array of pointers indexed by non-negative integers, allocated from an arena.
struct IndexTable;
IndexTable *AllocNewIndexTable(Arena *arena);
// Ignores an empty table or a negative index.
void AllocIndexTableSet(IndexTable *table, long index, void *pointer);
// No pointer for an empty table, a negative index, an index above the highest set, or a page
// never made.
void *AllocIndexTableGet(const IndexTable *table, long index);
// The highest index set so far (-1 when none).
long AllocIndexTableHighest(const IndexTable *table);
// The number of page slots of its page array (128 at first, doubled as pages beyond it are set).
long AllocIndexTablePageSlots(const IndexTable *table);

// Made once at a program's start-up: freed memory at the top of the heap, up to 64 MiB, stays with
// the process instead of going back to the system after each large free, and blocks under 32 MiB
// come from the heap. A window that reads a listing of thousands of lines again then reuses the
// pages of the last read instead of faulting them in anew.
void KeepFreedHeapMemory();

// For tests: replaces the malloc that AllocMemory calls (nullptr restores it).
using RawAllocator = void *(*)(std::size_t size);
void AllocSetRawAllocator(RawAllocator allocator);

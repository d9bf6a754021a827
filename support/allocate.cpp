/*
 * Hands out memory from arenas that are freed as a whole, and builds a pool of unique strings and
 * sparse pointer tables on top of them. An arena keeps two linked lists, blocks with room and full
 * blocks; a request is cut from the first block with room enough, or from a new one obtained
 * through AllocMemory. The running total of block bytes is shared by all arenas, and AllocMemory
 * reads it to see whether the out-of-memory callback released anything. Index tables live in the
 * arena they were made with and end with it.
 */
#include "support/allocate.h"

#include "support/fatal.h"
#include "support/hashtable.h"

#include <cstdlib>
#include <cstring>
#include <string_view>
#include <unordered_set>

namespace {
OutOfMemoryCallback outOfMemory = nullptr;
RawAllocator rawAllocator = nullptr;
std::size_t arenaTotal = 0;

// Blocks are released with std::free, so a replacement allocator must return memory that free
// accepts.
void *RawAllocate(std::size_t size) { return rawAllocator ? rawAllocator(size) : std::malloc(size); }
} // namespace

void AllocSetRawAllocator(RawAllocator allocator) { rawAllocator = allocator; }

// Progress is judged by arenaTotal alone: a callback that frees memory outside the arenas counts
// as having released nothing.
void *AllocMemory(std::size_t size) {
    if (size == 0)
        return nullptr;
    for (int attempt = 1;; ++attempt) {
        if (void *p = RawAllocate(size))
            return p;
        if (!outOfMemory)
            break;
        std::size_t before = arenaTotal;
        outOfMemory(attempt);
        if (arenaTotal >= before)
            break; // the callback released nothing: trying again cannot succeed
    }
    FatalError("%s", "ran out of memory");
}

void AllocSetOutOfMemory(OutOfMemoryCallback callback) { outOfMemory = callback; }

// Placed in memory from AllocMemory because AllocFreeArena gives it back with std::free.
Arena *AllocNewArena() { return new (AllocMemory(sizeof(Arena))) Arena{}; }

void *AllocFromArena(Arena *arena, std::size_t size) {
    if (size == 0)
        return nullptr;
    // Rounds up to a multiple of 4: 5 becomes 8, and 8 stays 8.
    size = (size + 3) & ~std::size_t{3};

    // link is the address of the pointer that leads to block, so a block that fills up can be cut
    // out of the list without a second walk.
    ArenaBlock **link = &arena->room;
    for (ArenaBlock *block = arena->room; block; link = &block->next, block = block->next) {
        if (block->freeBytes < size)
            continue;
        char *p = block->nextFree;
        block->nextFree += size;
        block->freeBytes -= size;
        ++block->count;
        if (block->freeBytes == 0) {
            *link = block->next;
            block->next = arena->full;
            arena->full = block;
        }
        return p;
    }

    // A request above the standard size gets a block of exactly its own size, which is full at
    // once and goes straight to the full list.
    std::size_t blockSize = size > kArenaBlockSize ? size : kArenaBlockSize;
    auto *block = static_cast<ArenaBlock *>(AllocMemory(sizeof(ArenaBlock)));
    block->data = static_cast<char *>(AllocMemory(blockSize));
    block->size = blockSize;
    block->freeBytes = blockSize - size;
    block->count = 1;
    block->nextFree = block->data + size;
    block->next = nullptr;
    // Counts data bytes only, not the block headers; AllocFreeArena subtracts the same size.
    arenaTotal += blockSize;
    if (block->freeBytes == 0) {
        block->next = arena->full;
        arena->full = block;
    } else {
        *link = block; // link points at the room list's last next pointer
    }
    return block->data;
}

void AllocFreeArena(Arena *arena) {
    if (!arena)
        return;
    for (ArenaBlock *list : {arena->room, arena->full}) {
        while (list) {
            // Read before the block that holds it is freed.
            ArenaBlock *next = list->next;
            arenaTotal -= list->size;
            std::free(list->data);
            std::free(list);
            list = next;
        }
    }
    std::free(arena);
}

std::size_t AllocTotal() { return arenaTotal; }

unsigned AllocHashString(const char *text, int *length) {
    if (length)
        *length = text ? static_cast<int>(std::strlen(text)) : 0;
    return text ? static_cast<unsigned>(HashString(1097, text)) : 0;
}

namespace {
// The pool keeps its texts in an arena; the lookup set grows with the number of texts so that
// pooling hundreds of thousands of debug names stays fast.
struct StringPool {
    Arena *arena = AllocNewArena();
    std::unordered_set<std::string_view> texts;
};

StringPool &Pool() {
    static StringPool *pool = new StringPool; // lives as long as the pooled texts it hands out
    return *pool;
}
} // namespace

// A null text shares its address with the pooled text "(null)".
const char *AllocPoolString(const char *text) {
    if (!text)
        text = "(null)";
    StringPool &pool = Pool();
    std::string_view key(text);
    if (auto found = pool.texts.find(key); found != pool.texts.end())
        return found->data();
    auto *copy = static_cast<char *>(AllocFromArena(pool.arena, key.size() + 1));
    std::memcpy(copy, text, key.size() + 1);
    // The key must view the arena copy, as the caller's text may not outlive this call.
    pool.texts.emplace(copy, key.size());
    return copy;
}

namespace {
constexpr long kIndexPageSize = 1024;
} // namespace

// A two-level array: pages[index / 1024] leads to a page of 1024 pointers, made when first needed.
// Index 3000 is entry 952 of page 2.
struct IndexTable {
    long highest;
    long pageSlots;
    void ***pages;
    Arena *arena;
};

IndexTable *AllocNewIndexTable(Arena *arena) {
    auto *table = static_cast<IndexTable *>(AllocFromArena(arena, sizeof(IndexTable)));
    table->highest = -1;
    table->pageSlots = 128;
    table->pages = static_cast<void ***>(AllocFromArena(arena, 128 * sizeof(void **)));
    std::memset(table->pages, 0, 128 * sizeof(void **));
    table->arena = arena;
    return table;
}

void AllocIndexTableSet(IndexTable *table, long index, void *pointer) {
    if (!table || index < 0)
        return;
    long page = index / kIndexPageSize;
    // Doubles until the page fits: index 300000 lies on page 292, so 128 slots become 512. The old
    // page array stays in the arena until that is freed.
    if (page >= table->pageSlots) {
        long slots = table->pageSlots;
        while (page >= slots)
            slots *= 2;
        auto *pages = static_cast<void ***>(AllocFromArena(table->arena, slots * sizeof(void **)));
        std::memcpy(pages, table->pages, table->pageSlots * sizeof(void **));
        std::memset(pages + table->pageSlots, 0, (slots - table->pageSlots) * sizeof(void **));
        table->pages = pages;
        table->pageSlots = slots;
    }
    if (!table->pages[page]) {
        auto *slots = static_cast<void **>(AllocFromArena(table->arena, kIndexPageSize * sizeof(void *)));
        std::memset(slots, 0, kIndexPageSize * sizeof(void *));
        table->pages[page] = slots;
    }
    // Storing a null pointer raises this too.
    if (index > table->highest)
        table->highest = index;
    table->pages[page][index % kIndexPageSize] = pointer;
}

void *AllocIndexTableGet(const IndexTable *table, long index) {
    // The test against highest also keeps the page number inside the page array.
    if (!table || index < 0 || index > table->highest)
        return nullptr;
    void **page = table->pages[index / kIndexPageSize];
    return page ? page[index % kIndexPageSize] : nullptr;
}

long AllocIndexTableHighest(const IndexTable *table) { return table ? table->highest : -1; }

long AllocIndexTablePageSlots(const IndexTable *table) { return table ? table->pageSlots : 0; }

/*
 * Provides arenas, a pool of unique strings and sparse pointer tables, with searches that stay
 * short as their number of blocks or texts grows. An arena request looks for the first block with
 * enough free bytes through a max-tree, and only when none fits does AllocMemory supply a new
 * block. That block becomes the newest slot, and its predecessor then enters the tree. Block bytes
 * of all arenas are summed in one total, which AllocMemory compares before and after the
 * out-of-memory callback to decide whether to try again. The string pool owns an arena of its own,
 * while an index table uses the one it is given.
 */
#include "support/base/allocate.h"

#include "support/base/fatal.h"
#include "support/base/hashtable.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <functional>
#include <malloc.h>

namespace {
OutOfMemoryCallback outOfMemory = nullptr;
RawAllocator rawAllocator = nullptr;
std::size_t arenaTotal = 0;

// Arena blocks go back through std::free, so a replacement must return memory that free accepts.
void *RawAllocate(std::size_t size) { return rawAllocator ? rawAllocator(size) : std::malloc(size); }
} // namespace

void AllocSetRawAllocator(RawAllocator allocator) { rawAllocator = allocator; }

// Setting these thresholds also stops glibc from adjusting them by itself as blocks are freed.
void KeepFreedHeapMemory() {
    ::mallopt(M_TRIM_THRESHOLD, 64 << 20);
    ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
}

// Only a fall in arenaTotal earns another attempt, so the callback has to free whole arenas;
// releasing other memory does not count.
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

// Made with new because its vectors need construction; AllocFreeArena pairs it with delete. This
// allocation does not go through AllocMemory or its callback.
Arena *AllocNewArena() { return new Arena; }

namespace {
// The free-bytes index is a max-tree over the room slots, leaves at [capacity, 2 * capacity). The
// newest slot is kept out of the tree (its leaf reads 0) and checked directly: most requests are
// served by the newest block, and those then cost no tree update at all.
std::size_t IndexCapacity(const Arena *arena) { return arena->freeIndex.size() / 2; }

// Sets a leaf and carries the maximum upward. With capacity 16, slot 5 is node 21 and its
// ancestors are 10, 5, 2 and 1.
void UpdateFree(Arena *arena, std::size_t slot, std::size_t freeBytes) {
    std::size_t node = IndexCapacity(arena) + slot;
    arena->freeIndex[node] = freeBytes;
    for (node /= 2; node >= 1; node /= 2) {
        std::size_t value = std::max(arena->freeIndex[2 * node], arena->freeIndex[2 * node + 1]);
        // An unchanged maximum here means that the nodes above are unchanged too.
        if (arena->freeIndex[node] == value)
            break;
        arena->freeIndex[node] = value;
    }
}

// Adds a block as the newest slot. Its leaf stays 0, while the former newest gets its real free
// bytes, either through the rebuild or through UpdateFree.
void AppendRoomBlock(Arena *arena, ArenaBlock *block) {
    std::size_t slot = arena->room.size();
    if (slot >= IndexCapacity(arena)) {
        // Leaves change position when the capacity doubles, so the whole tree is built anew: first
        // the leaves of the older slots, then the inner nodes from the bottom up. This happens at
        // slots 0, 16, 32 and so on in doublings.
        std::size_t capacity = std::max<std::size_t>(16, 2 * IndexCapacity(arena));
        arena->freeIndex.assign(2 * capacity, 0);
        for (std::size_t i = 0; i < slot; ++i)
            arena->freeIndex[capacity + i] = arena->room[i] ? arena->room[i]->freeBytes : 0;
        for (std::size_t node = capacity - 1; node >= 1; --node)
            arena->freeIndex[node] = std::max(arena->freeIndex[2 * node], arena->freeIndex[2 * node + 1]);
    } else if (slot > 0 && arena->room[slot - 1]) {
        UpdateFree(arena, slot - 1, arena->room[slot - 1]->freeBytes); // the old newest joins the tree
    }
    arena->room.push_back(block);
    ++arena->roomCount;
}

// The first slot whose block has at least size free bytes, or -1.
long FirstFit(const Arena *arena, std::size_t size) {
    // Must come first, since freeIndex has no root yet in an arena without room blocks.
    if (arena->room.empty())
        return -1;
    // The tree covers only slots older than the newest, so trying it first keeps the order of
    // first fit. size must be above 0, or empty leaves would match too.
    if (arena->freeIndex[1] >= size) {
        std::size_t node = 1, capacity = IndexCapacity(arena);
        // Goes left whenever the left half has enough. With 40, 0 and 200 free bytes in slots 0 to
        // 2 and capacity 16, a request for 100 passes nodes 2, 4, 9 and 18, which is slot 2.
        while (node < capacity)
            node = arena->freeIndex[2 * node] >= size ? 2 * node : 2 * node + 1;
        return static_cast<long>(node - capacity);
    }
    // Null when the newest block has filled up.
    const ArenaBlock *newest = arena->room.back();
    return newest && newest->freeBytes >= size ? static_cast<long>(arena->room.size() - 1) : -1;
}

bool IsNewestSlot(const Arena *arena, long slot) { return static_cast<std::size_t>(slot) + 1 == arena->room.size(); }
} // namespace

std::vector<ArenaBlock *> AllocArenaRoomBlocks(const Arena *arena) {
    std::vector<ArenaBlock *> blocks;
    for (ArenaBlock *block : arena->room)
        if (block)
            blocks.push_back(block);
    return blocks;
}

// Cuts the request from the block that FirstFit picks, or makes a new one. Requests are rounded up
// to a multiple of 4, so 5 bytes take 8.
void *AllocFromArena(Arena *arena, std::size_t size) {
    if (size == 0)
        return nullptr;
    size = (size + 3) & ~std::size_t{3};

    if (long slot = FirstFit(arena, size); slot >= 0) {
        ArenaBlock *block = arena->room[slot];
        char *p = block->nextFree;
        block->nextFree += size;
        block->freeBytes -= size;
        ++block->count;
        if (block->freeBytes == 0) {
            // The slot is emptied rather than erased, because erasing would shift later blocks
            // away from their leaves.
            arena->room[slot] = nullptr;
            --arena->roomCount;
            arena->full.push_back(block);
        }
        // An older slot's leaf must follow at once, or FirstFit could later pick this block for
        // more bytes than it has left.
        if (!IsNewestSlot(arena, slot))
            UpdateFree(arena, slot, block->freeBytes);
        return p;
    }

    std::size_t blockSize = size > kArenaBlockSize ? size : kArenaBlockSize;
    auto *block = static_cast<ArenaBlock *>(AllocMemory(sizeof(ArenaBlock)));
    block->data = static_cast<char *>(AllocMemory(blockSize));
    block->size = blockSize;
    block->freeBytes = blockSize - size;
    block->count = 1;
    block->nextFree = block->data + size;
    arenaTotal += blockSize;
    // A block made to measure for a large request never takes a room slot, so the current newest
    // keeps its place.
    if (block->freeBytes == 0)
        arena->full.push_back(block);
    else
        AppendRoomBlock(arena, block);
    return block->data;
}

// Ends the life of everything cut from the arena, index tables included. Emptied room slots are
// skipped; their blocks are freed through the full list.
void AllocFreeArena(Arena *arena) {
    if (!arena)
        return;
    for (auto *list : {&arena->room, &arena->full}) {
        for (ArenaBlock *block : *list) {
            if (!block)
                continue;
            arenaTotal -= block->size;
            std::free(block->data);
            std::free(block);
        }
    }
    delete arena;
}

std::size_t AllocTotal() { return arenaTotal; }

unsigned AllocHashString(const char *text, int *length) {
    if (length)
        *length = text ? static_cast<int>(std::strlen(text)) : 0;
    return text ? static_cast<unsigned>(HashString(1097, text)) : 0;
}

namespace {
// The pool keeps its texts in an arena and finds them through an open-addressed table that grows
// with the number of texts, so that pooling hundreds of thousands of debug names stays fast. Each
// slot keeps the text's full hash and length, so a probe rarely touches the text itself.
class StringPool {
  public:
    // Probes slot by slot from the hash until it meets the text or an empty slot. An empty slot
    // proves the text is new, because entries are never removed, and one is always found because
    // the table is kept at most half full.
    const char *Intern(std::string_view text) {
        std::size_t hash = std::hash<std::string_view>{}(text);
        for (std::size_t i = hash & mask_;; i = (i + 1) & mask_) {
            Slot &slot = slots_[i];
            if (!slot.text)
                return Insert(slot, text, hash);
            if (slot.hash == hash && slot.length == text.size() &&
                std::memcmp(slot.text, text.data(), text.size()) == 0)
                return slot.text;
        }
    }

  private:
    struct Slot {
        const char *text = nullptr;
        std::size_t hash = 0;
        std::size_t length = 0;
    };

    // The slot is filled before Grow runs, as Grow replaces the vector and leaves the reference
    // dangling. The returned copy lies in the arena and does not move.
    const char *Insert(Slot &slot, std::string_view text, std::size_t hash) {
        auto *copy = static_cast<char *>(AllocFromArena(arena_, text.size() + 1));
        std::memcpy(copy, text.data(), text.size());
        copy[text.size()] = '\0';
        slot = Slot{copy, hash, text.size()};
        // With 1024 slots the 513th text is the first to trigger growth.
        if (++count_ * 2 > slots_.size())
            Grow();
        return copy;
    }

    // Doubling keeps the size a power of two, which the mask relies on. Entries are placed again
    // by their stored hash, without comparing texts, since they are already unique: hash 1500
    // moves from slot 476 to slot 1500.
    void Grow() {
        std::vector<Slot> old(slots_.size() * 2);
        old.swap(slots_);
        mask_ = slots_.size() - 1;
        for (const Slot &slot : old) {
            if (!slot.text)
                continue;
            std::size_t i = slot.hash & mask_;
            while (slots_[i].text)
                i = (i + 1) & mask_;
            slots_[i] = slot;
        }
    }

    Arena *arena_ = AllocNewArena();
    std::vector<Slot> slots_ = std::vector<Slot>(1024);
    // Must stay one less than the number of slots.
    std::size_t mask_ = 1023;
    std::size_t count_ = 0;
};

StringPool &Pool() {
    static StringPool *pool = new StringPool; // lives as long as the pooled texts it hands out
    return *pool;
}
} // namespace

const char *AllocPoolString(const char *text) { return Pool().Intern(text ? text : "(null)"); }

namespace {
constexpr long kIndexPageSize = 1024;
} // namespace

// Splits an index into a page and an entry: index 5000 is entry 904 of page 4. Pages that hold no
// set index cost one null pointer each.
struct IndexTable {
    long highest;
    long pageSlots;
    void ***pages;
    Arena *arena;
};

// 128 page slots cover indexes up to 131071 before the page array has to grow.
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
    if (page >= table->pageSlots) {
        long slots = table->pageSlots;
        while (page >= slots)
            slots *= 2;
        auto *pages = static_cast<void ***>(AllocFromArena(table->arena, slots * sizeof(void **)));
        std::memcpy(pages, table->pages, table->pageSlots * sizeof(void **));
        // The new slots must be null, because both the setter and the getter take a non-null slot
        // for an existing page.
        std::memset(pages + table->pageSlots, 0, (slots - table->pageSlots) * sizeof(void **));
        table->pages = pages;
        table->pageSlots = slots;
    }
    if (!table->pages[page]) {
        auto *slots = static_cast<void **>(AllocFromArena(table->arena, kIndexPageSize * sizeof(void *)));
        std::memset(slots, 0, kIndexPageSize * sizeof(void *));
        table->pages[page] = slots;
    }
    // Never lowered, and raised by storing a null pointer as well.
    if (index > table->highest)
        table->highest = index;
    table->pages[page][index % kIndexPageSize] = pointer;
}

void *AllocIndexTableGet(const IndexTable *table, long index) {
    // Because highest was set through AllocIndexTableSet, an index up to it lies within pageSlots
    // and needs no further bounds check.
    if (!table || index < 0 || index > table->highest)
        return nullptr;
    void **page = table->pages[index / kIndexPageSize];
    return page ? page[index % kIndexPageSize] : nullptr;
}

long AllocIndexTableHighest(const IndexTable *table) { return table ? table->highest : -1; }

long AllocIndexTablePageSlots(const IndexTable *table) { return table ? table->pageSlots : 0; }

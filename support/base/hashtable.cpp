/*
 * Stores caller-defined items in chains, one chain per bucket, and does its hashing, copying and
 * memory work through functions kept in the table. Insertion, lookup and deletion all choose the
 * chain through BucketOf, so an item is found again only if its key hashes as the item did. New
 * nodes go to the head of a chain. The table takes no lock of its own.
 */
#include "support/base/hashtable.h"

#include <cstdint>

namespace {

// The bucket of a key or item. A hash function that answers outside the bucket range would make
// the table write past its bucket array; its answer is folded into the range instead.
HashNode **BucketOf(HashTable *table, const void *keyOrItem) {
    // An answer of -1, which HashString gives for a null text, becomes 4294967295 as unsigned, and
    // with 10 buckets that folds to bucket 5. The same folding applies on every access, so such
    // items can still be found.
    int index = table->hash(table->bucketCount, keyOrItem);
    if (index < 0 || index >= table->bucketCount)
        index = static_cast<int>(static_cast<unsigned>(index) % static_cast<unsigned>(table->bucketCount));
    return &table->buckets[index];
}

void FreeItem(HashTable *table, void *item) {
    if (table->freeItem)
        table->freeItem(item);
    else
        table->free(item);
}

// A table with the given shape and empty buckets, or none when memory runs out.
HashTable *NewTable(int bucketCount, HashFunction hash, HashDuplicateFunction duplicate,
                    HashFreeItemFunction freeItem, HashAllocateFunction allocate, HashFreeFunction free) {
    auto *table = static_cast<HashTable *>(allocate(sizeof(HashTable)));
    if (!table)
        return nullptr;
    auto *buckets =
        static_cast<HashNode **>(allocate(sizeof(HashNode *) * static_cast<std::size_t>(bucketCount)));
    // The table record is given back when the bucket array fails, so the caller has nothing to
    // free.
    if (!buckets) {
        free(table);
        return nullptr;
    }
    for (int i = 0; i < bucketCount; ++i)
        buckets[i] = nullptr;
    *table = HashTable{buckets, bucketCount, 0, hash, duplicate, freeItem, allocate, free};
    return table;
}

} // namespace

int HashCreate(HashTable **table, const HashTableDescriptor *descriptor) {
    if (!table)
        return -1;
    *table = nullptr;
    if (!descriptor)
        return -1;
    if (descriptor->bucketCount < 1)
        return -2;
    if (!descriptor->hash || !descriptor->duplicate || !descriptor->allocate || !descriptor->free)
        return -1;
    HashTable *made = NewTable(descriptor->bucketCount, descriptor->hash, descriptor->duplicate,
                               descriptor->freeItem, descriptor->allocate, descriptor->free);
    if (!made)
        return -3;
    *table = made;
    return 0;
}

int HashInsert(HashTable *table, void *item, HashCompareFunction compare) {
    if (!table)
        return -1;
    HashNode **bucket = BucketOf(table, item);
    // A match returns before the duplicate function runs, so the table has taken nothing and the
    // item stays with the caller. The result is 0 either way; HashCount tells whether an item was
    // added.
    if (compare) {
        for (HashNode *node = *bucket; node; node = node->next)
            if (compare(item, node->item) == 0)
                return 0;
    }
    auto *node = static_cast<HashNode *>(table->allocate(sizeof(HashNode)));
    if (!node)
        return -3;
    node->item = nullptr;
    node->next = nullptr;
    // The node joins the chain only after the duplicate function succeeds, so a failure leaves
    // chain and count untouched.
    if (table->duplicate(node, item) != 0) {
        table->free(node);
        return -3;
    }
    node->next = *bucket;
    *bucket = node;
    ++table->count;
    return 0;
}

// A key without a match is no error: the result is 0 and *item is null, so callers must test
// *item.
int HashLookup(HashTable *table, const void *key, void **item, HashCompareFunction compare) {
    if (!table || !item || !compare)
        return -1;
    *item = nullptr;
    for (HashNode *node = *BucketOf(table, key); node; node = node->next) {
        if (compare(key, node->item) == 0) {
            *item = node->item;
            break;
        }
    }
    return 0;
}

int HashDelete(HashTable *table, const void *key, HashCompareFunction compare) {
    if (!table || !compare)
        return -1;
    // link is the address of the pointer that leads to the node, either the bucket head or the
    // previous node's next, so removing the first node needs no special case. The key is not read
    // after its item is freed, so it may point into that item.
    for (HashNode **link = BucketOf(table, key); *link; link = &(*link)->next) {
        HashNode *node = *link;
        if (compare(key, node->item) == 0) {
            *link = node->next;
            FreeItem(table, node->item);
            table->free(node);
            --table->count;
            break;
        }
    }
    return 0;
}

// The function may delete the item it is given but not the one after it in the chain, whose node
// is already held as next.
int HashWalk(HashTable *table, HashWalkFunction function, void *userWord) {
    if (!table || !function)
        return -1;
    for (int i = 0; i < table->bucketCount; ++i) {
        for (HashNode *node = table->buckets[i]; node;) {
            // The next node is taken first so that the function may delete the item it is given.
            HashNode *next = node->next;
            function(node->item, userWord);
            node = next;
        }
    }
    return 0;
}

int HashCount(const HashTable *table) { return table ? table->count : -1; }

int HashClear(HashTable *table) {
    if (!table)
        return -1;
    for (int i = 0; i < table->bucketCount; ++i) {
        HashNode *node = table->buckets[i];
        // The chain is detached before its items are freed, so a freeItem function that looks into
        // this bucket finds it empty. The count drops only at the end.
        table->buckets[i] = nullptr;
        while (node) {
            HashNode *next = node->next;
            FreeItem(table, node->item);
            table->free(node);
            node = next;
        }
    }
    table->count = 0;
    return 0;
}

int HashDestroy(HashTable *table) {
    if (!table)
        return -1;
    HashClear(table);
    HashFreeFunction free = table->free;
    // The bucket array goes first, because its address is read from the table record.
    free(table->buckets);
    free(table);
    return 0;
}

int HashCopy(HashTable *table, HashTable **copy, HashDuplicateFunction copyItem) {
    if (!table || !copy || !copyItem)
        return -1;
    *copy = nullptr;
    HashTable *made = NewTable(table->bucketCount, table->hash, table->duplicate, table->freeItem,
                               table->allocate, table->free);
    if (!made)
        return -3;
    for (int i = 0; i < table->bucketCount; ++i) {
        // Nodes are appended through tail to keep the chain's order; inserting them at the head,
        // as HashInsert does, would reverse it.
        HashNode **tail = &made->buckets[i];
        for (HashNode *from = table->buckets[i]; from; from = from->next) {
            auto *node = static_cast<HashNode *>(made->allocate(sizeof(HashNode)));
            if (node) {
                node->item = nullptr;
                node->next = nullptr;
                if (copyItem(node, from->item) != 0) {
                    made->free(node);
                    node = nullptr;
                }
            }
            if (!node) {
                // The failed node is already freed and was never linked, so HashDestroy releases
                // just the items copied so far, using the source table's freeItem function. What
                // copyItem stores must therefore suit that function.
                HashDestroy(made);
                return -3;
            }
            *tail = node;
            tail = &node->next;
            ++made->count;
        }
    }
    *copy = made;
    return 0;
}

int HashEqual(HashTable *first, HashTable *second, HashCompareFunction compare) {
    if (!first || !second || !compare)
        return -1;
    if (first->count != second->count)
        return 1;
    for (int i = 0; i < first->bucketCount; ++i) {
        for (HashNode *node = first->buckets[i]; node; node = node->next) {
            void *match = nullptr;
            // The lookup hashes with the second table's own function and bucket count, so the two
            // tables may differ in size. Items of the first table serve as keys, so the hash and
            // compare functions must accept an item there.
            HashLookup(second, node->item, &match, compare);
            if (!match)
                return 1;
        }
    }
    return 0;
}

int HashString(int bucketCount, const char *text) {
    if (!text)
        return -1;
    if (bucketCount < 1)
        return -2;
    // For "ab" h is 97, then 97 * 16 + 98 = 1650, which with 101 buckets gives bucket 34.
    std::uint32_t h = 0;
    for (const char *p = text; *p; ++p) {
        // Each byte counts as a signed value: bytes 0x80 to 0xFF add a negative amount.
        h = (h << 4) + static_cast<std::uint32_t>(static_cast<signed char>(*p));
        // The top four bits are folded into bits 4 to 7 and then cleared, so h stays below 2^28
        // and the next shift loses nothing.
        std::uint32_t g = h & 0xF0000000u;
        if (g)
            h = h ^ (g >> 24) ^ g;
    }
    // The remainder is taken unsigned, so the result is never negative and stays below
    // bucketCount.
    return static_cast<int>(h % static_cast<std::uint32_t>(bucketCount));
}

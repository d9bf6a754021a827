// A generic chained hash table whose caller supplies the hashing, storing, freeing and memory
// functions. The command language's scopes, arrays and command table are such tables.
//
// Return codes: 0 success, -1 a missing table or other required argument, -2 a bucket count below
// 1, -3 memory that could not be allocated (or an item that could not be stored). A failing
// operation leaves the table as it was.
#pragma once

#include <cstddef>

// One node of a bucket's chain.
struct HashNode {
    void *item;
    HashNode *next;
};

// (bucket count, key or item) -> a bucket index below the bucket count. It receives the item on
// insertion and the key on lookup and deletion, so an item and its key must hash alike.
using HashFunction = int (*)(int bucketCount, const void *keyOrItem);
// Stores the item (or a copy of it) into node->item; 0 on success, non-zero on failure.
using HashDuplicateFunction = int (*)(HashNode *node, void *item);
// Frees an item (optional: without it items are freed with the free function).
using HashFreeItemFunction = void (*)(void *item);
using HashAllocateFunction = void *(*)(std::size_t size);
using HashFreeFunction = void (*)(void *memory);
// (key, item) -> 0 when the item matches the key.
using HashCompareFunction = int (*)(const void *key, const void *item);
// Called for each item by HashWalk.
using HashWalkFunction = void (*)(void *item, void *userWord);

// What a caller fills in to create a table.
struct HashTableDescriptor {
    int bucketCount;                 // at least 1
    HashFunction hash;               // required
    HashDuplicateFunction duplicate; // required
    HashFreeItemFunction freeItem;   // optional
    HashAllocateFunction allocate;   // required
    HashFreeFunction free;           // required
};

struct HashTable {
    HashNode **buckets; // one chain head per bucket
    int bucketCount;
    int count; // items held
    HashFunction hash;
    HashDuplicateFunction duplicate;
    HashFreeItemFunction freeItem;
    HashAllocateFunction allocate;
    HashFreeFunction free;
};

// Sets *table to none, then to a new table with empty buckets. The table, its bucket array and
// its nodes come from the descriptor's allocate function.
int HashCreate(HashTable **table, const HashTableDescriptor *descriptor);
// Inserts a new node at the head of the item's bucket chain, filled by the duplicate function.
// With a compare function, an item that compares equal to one already in its bucket is not
// inserted (and the result is still 0).
int HashInsert(HashTable *table, void *item, HashCompareFunction compare);
// *item receives the first item of the key's bucket, in chain order, that matches the key, or none.
int HashLookup(HashTable *table, const void *key, void **item, HashCompareFunction compare);
// Frees the first item of the key's bucket that matches the key, and its node. 0 whether or not
// an item was removed.
int HashDelete(HashTable *table, const void *key, HashCompareFunction compare);
// Calls function(item, userWord) for every item: bucket by bucket from bucket 0, each chain from
// its head (so the newest item of a bucket comes first).
int HashWalk(HashTable *table, HashWalkFunction function, void *userWord);
// The number of items.
int HashCount(const HashTable *table);
// Frees every item and node; the table stays usable and empty.
int HashClear(HashTable *table);
// HashClear, then frees the bucket array and the table.
int HashDestroy(HashTable *table);
// A new table with the same bucket count and functions, each chain copied in order; copyItem(node,
// item) fills each new node and returns 0 on success. On failure *copy stays none and -3 results.
int HashCopy(HashTable *table, HashTable **copy, HashDuplicateFunction copyItem);
// 1 when the tables differ (their counts differ, or an item of the first finds no match in the
// second when looked up with compare and the item as the key); 0 when they agree.
int HashEqual(HashTable *first, HashTable *second, HashCompareFunction compare);
// The bucket of a text: -1 for no text, -2 for a bucket count below 1, 0 for the empty text.
int HashString(int bucketCount, const char *text);

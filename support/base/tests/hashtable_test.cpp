#include "support/base/hashtable.h"

#include "support/base/allocate.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Items are malloc'ed copies of texts; a text is its own key. The bucket is the first letter's
// distance from 'a', so a test decides which items share a chain.
int FirstLetterHash(int bucketCount, const void *keyOrItem) {
    return (static_cast<const char *>(keyOrItem)[0] - 'a') % bucketCount;
}

int CompareTexts(const void *key, const void *item) {
    return std::strcmp(static_cast<const char *>(key), static_cast<const char *>(item));
}

// Allocation that can be told to fail after a number of successful calls (-1: never).
int allocationsLeft = -1;
void *CountedAllocate(std::size_t size) {
    if (allocationsLeft == 0)
        return nullptr;
    if (allocationsLeft > 0)
        --allocationsLeft;
    return std::malloc(size);
}

int CopyText(HashNode *node, void *item) {
    auto *text = static_cast<const char *>(item);
    auto *copy = static_cast<char *>(CountedAllocate(std::strlen(text) + 1));
    if (!copy)
        return 1;
    std::strcpy(copy, text);
    node->item = copy;
    return 0;
}

int freedItems = 0;
void FreeText(void *item) {
    ++freedItems;
    std::free(item);
}

void Collect(void *item, void *userWord) {
    static_cast<std::vector<std::string> *>(userWord)->push_back(static_cast<const char *>(item));
}

std::vector<std::string> WalkOrder(HashTable *table) {
    std::vector<std::string> seen;
    EXPECT_EQ(HashWalk(table, Collect, &seen), 0);
    return seen;
}

class HashTableTest : public ::testing::Test {
  protected:
    void SetUp() override {
        allocationsLeft = -1;
        freedItems = 0;
        HashTableDescriptor descriptor{3, FirstLetterHash, CopyText, FreeText, CountedAllocate, std::free};
        ASSERT_EQ(HashCreate(&table, &descriptor), 0);
    }
    void TearDown() override {
        allocationsLeft = -1;
        HashDestroy(table);
    }
    void Insert(std::initializer_list<const char *> texts) {
        for (const char *text : texts)
            ASSERT_EQ(HashInsert(table, const_cast<char *>(text), CompareTexts), 0) << text;
    }
    HashTable *table = nullptr;
};

} // namespace

TEST(HashCreateTest, RefusesBadDescriptorsAndLeavesTheTableEmpty) {
    HashTable *table = reinterpret_cast<HashTable *>(1);
    HashTableDescriptor good{4, FirstLetterHash, CopyText, nullptr, CountedAllocate, std::free};

    HashTableDescriptor noBuckets = good;
    noBuckets.bucketCount = 0;
    EXPECT_EQ(HashCreate(&table, &noBuckets), -2);
    EXPECT_EQ(table, nullptr);

    for (int missing = 0; missing < 4; ++missing) {
        HashTableDescriptor d = good;
        if (missing == 0)
            d.hash = nullptr;
        if (missing == 1)
            d.duplicate = nullptr;
        if (missing == 2)
            d.allocate = nullptr;
        if (missing == 3)
            d.free = nullptr;
        EXPECT_EQ(HashCreate(&table, &d), -1) << missing;
    }
    EXPECT_EQ(HashCreate(&table, nullptr), -1);
    EXPECT_EQ(HashCreate(nullptr, &good), -1);

    // Out of memory for the table, then for its bucket array (the table itself is given back).
    for (int granted : {0, 1}) {
        allocationsLeft = granted;
        EXPECT_EQ(HashCreate(&table, &good), -3);
        EXPECT_EQ(table, nullptr);
    }
    allocationsLeft = -1;
}

TEST(HashCreateTest, MissingArgumentsGiveMinusOne) {
    void *item = nullptr;
    HashTable *copy = nullptr;
    EXPECT_EQ(HashInsert(nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(HashLookup(nullptr, "a", &item, CompareTexts), -1);
    EXPECT_EQ(HashDelete(nullptr, "a", CompareTexts), -1);
    EXPECT_EQ(HashWalk(nullptr, Collect, nullptr), -1);
    EXPECT_EQ(HashCount(nullptr), -1);
    EXPECT_EQ(HashClear(nullptr), -1);
    EXPECT_EQ(HashDestroy(nullptr), -1);
    EXPECT_EQ(HashCopy(nullptr, &copy, CopyText), -1);
    EXPECT_EQ(HashEqual(nullptr, nullptr, CompareTexts), -1);
}

TEST_F(HashTableTest, InsertLookupAndDelete) {
    Insert({"apple", "avocado", "banana"});
    EXPECT_EQ(HashCount(table), 3);

    // A duplicate with a compare function is not inserted; without one it is.
    EXPECT_EQ(HashInsert(table, const_cast<char *>("apple"), CompareTexts), 0);
    EXPECT_EQ(HashCount(table), 3);
    EXPECT_EQ(HashInsert(table, const_cast<char *>("apple"), nullptr), 0);
    EXPECT_EQ(HashCount(table), 4);

    void *found = reinterpret_cast<void *>(1);
    EXPECT_EQ(HashLookup(table, "avocado", &found, CompareTexts), 0);
    ASSERT_NE(found, nullptr);
    EXPECT_STREQ(static_cast<char *>(found), "avocado");
    EXPECT_EQ(HashLookup(table, "cherry", &found, CompareTexts), 0);
    EXPECT_EQ(found, nullptr);

    // Deleting removes the first match of the chain (the newest "apple"), freeing it through the
    // free-item function; deleting what is absent changes nothing.
    EXPECT_EQ(HashDelete(table, "apple", CompareTexts), 0);
    EXPECT_EQ(freedItems, 1);
    EXPECT_EQ(HashCount(table), 3);
    EXPECT_EQ(HashDelete(table, "cherry", CompareTexts), 0);
    EXPECT_EQ(HashCount(table), 3);
    EXPECT_EQ(WalkOrder(table), (std::vector<std::string>{"avocado", "apple", "banana"}));

    EXPECT_EQ(HashClear(table), 0);
    EXPECT_EQ(freedItems, 4);
    EXPECT_EQ(HashCount(table), 0);
    EXPECT_TRUE(WalkOrder(table).empty());
    Insert({"cherry"});
    EXPECT_EQ(HashCount(table), 1);
}

TEST_F(HashTableTest, FailedInsertLeavesTheTableAsItWas) {
    Insert({"apple"});
    allocationsLeft = 0; // no node
    EXPECT_EQ(HashInsert(table, const_cast<char *>("avocado"), nullptr), -3);
    allocationsLeft = 1; // a node, but no copy of the item: the node is given back
    EXPECT_EQ(HashInsert(table, const_cast<char *>("avocado"), nullptr), -3);
    allocationsLeft = -1;
    EXPECT_EQ(HashCount(table), 1);
    EXPECT_EQ(WalkOrder(table), std::vector<std::string>{"apple"});
}

TEST_F(HashTableTest, WalkGoesBucketByBucketNewestFirstAndCopyKeepsTheOrder) {
    Insert({"a1", "b1", "a2", "c1", "b2", "a3"});
    const std::vector<std::string> order{"a3", "a2", "a1", "b2", "b1", "c1"};
    EXPECT_EQ(WalkOrder(table), order);

    HashTable *copy = nullptr;
    ASSERT_EQ(HashCopy(table, &copy, CopyText), 0);
    EXPECT_EQ(WalkOrder(copy), order);
    EXPECT_EQ(HashCount(copy), 6);
    EXPECT_EQ(HashEqual(table, copy, CompareTexts), 0);
    EXPECT_EQ(HashEqual(copy, table, CompareTexts), 0);

    // Same count, one item different: they differ, whichever side is asked.
    EXPECT_EQ(HashDelete(copy, "b1", CompareTexts), 0);
    ASSERT_EQ(HashInsert(copy, const_cast<char *>("b9"), CompareTexts), 0);
    EXPECT_EQ(HashEqual(table, copy, CompareTexts), 1);
    EXPECT_EQ(HashEqual(copy, table, CompareTexts), 1);

    // Different counts differ.
    EXPECT_EQ(HashDelete(copy, "b9", CompareTexts), 0);
    EXPECT_EQ(HashEqual(table, copy, CompareTexts), 1);
    EXPECT_EQ(HashEqual(copy, table, CompareTexts), 1);
    HashDestroy(copy);
}

TEST_F(HashTableTest, FailedCopyGivesNoTableAndLeaksNothing) {
    Insert({"a1", "b1", "a2", "c1"});
    // The table and its buckets, then two node-and-item pairs, then the third copy fails at each
    // of its two allocations.
    for (int granted : {0, 1, 6, 7}) {
        HashTable *copy = reinterpret_cast<HashTable *>(1);
        allocationsLeft = granted;
        EXPECT_EQ(HashCopy(table, &copy, CopyText), -3) << granted;
        EXPECT_EQ(copy, nullptr);
    }
    allocationsLeft = -1;
    EXPECT_EQ(HashCount(table), 4);
}

TEST(HashStringTest, BucketsOfTexts) {
    struct Case {
        int buckets;
        const char *text;
        int expected;
    } cases[] = {
        {1097, "", 0},
        {1, "", 0},
        {0, "", -2},
        {-5, "abc", -2},
        {1097, nullptr, -1},
        {1097, "ab", 553},
        {1097, "abcdefghij", 1019}, // the top bits fold back
        {1097, "\xff", 412},        // a high byte adds a negative amount
        {7, "\xff", 6},
    };
    for (const Case &c : cases)
        EXPECT_EQ(HashString(c.buckets, c.text), c.expected)
            << (c.text ? c.text : "(none)") << " " << c.buckets;
    // The string pool uses the same hash.
    for (const char *text : {"ab", "abcdefghij", "\xff", "main"})
        EXPECT_EQ(AllocHashString(text, nullptr), static_cast<unsigned>(HashString(1097, text)));
}

/*
 * Checks when the memory cache answers a read from a block it holds and when it goes to the
 * kernel. The fixture builds a small segment list and a cache over a fake kernel, which counts the
 * calls and bytes that reach it. Tests read through the cache, compare the data with the fake's
 * own bytes, then look at those counters and the block count to tell a hit from a fresh read. The
 * counters run on through a test, so checks on later steps compare with a saved count or include
 * the test's own direct kernel calls.
 */
#include "debugger/engine/memorycache.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "debugger/engine/output.h"
#include "debugger/engine/tests/fakekernel.h"
#include "debugger/engine/tests/testfrontend.h"
#include "support/base/exceptions.h"

namespace {

// Gives the error text when the guarded call fails and an empty string when it succeeds, so a test
// can expect "" to mean that no error was raised.
std::string ErrorOf(const std::function<void()> &call) {
    if (GuardedRegion(call) == 0)
        return "";
    return DebugErrorText();
}

MemorySegment *Segment(const char *name, std::uint32_t low, std::uint32_t size, const char *attribute) {
    auto *s = new MemorySegment(name, low, size);
    s->SetAttribute(attribute);
    return s;
}

// A target space's memory: RAM directly followed by DATA, then a DEVICE, a PERIPHERAL and a CODE
// segment. The kernel moves at most 100 bytes at once.
class MemoryCacheTest : public testing::Test {
  protected:
    void SetUp() override {
        // Cleared before the cache is built, since an inherited value could change the 1,024-byte
        // blocks that the tests count on.
        unsetenv("QP44RUN_CACHE_SZ");
        segments.Append(Segment("ram", 0x80000000, 0x1000, "RAM"));
        segments.Append(Segment("data", 0x80001000, 0x1000, "DATA"));
        segments.Append(Segment("dev", 0x20000000, 0x100, "DEVICE"));
        segments.Append(Segment("per", 0x30000000, 0x100, "PERIPHERAL"));
        segments.Append(Segment("code", 0x40000000, 0x100, "CODE"));
        cache = std::make_unique<MemoryCache>(&segments, &kernel, 100, &kernel, nullptr);
    }
    // The environment belongs to the whole process, so a size set by one test would otherwise
    // reach whatever runs after it.
    void TearDown() override { unsetenv("QP44RUN_CACHE_SZ"); }

    // Compares with the fake's contents through ByteAt, which leaves the read counters alone;
    // tests check exact counts after calling this.
    void ExpectBytes(std::uint32_t address, const unsigned char *bytes, std::uint32_t length) {
        for (std::uint32_t i = 0; i < length; ++i)
            EXPECT_EQ(bytes[i], kernel.ByteAt(address + i)) << std::hex << address + i;
    }

    TestFrontEnd frontEnd;
    MemorySegmentList segments;
    FakeKernel kernel;
    // Declared last so that it is destroyed first, while the segment list and the kernel it points
    // to still exist.
    std::unique_ptr<MemoryCache> cache;
};

TEST_F(MemoryCacheTest, ReadAcrossRamIntoAdjacentDataIsOneBlock) {
    unsigned char bytes[16];
    // Four bytes lie in RAM and four in DATA, whose first address is 0x80001000.
    cache->PeekBytes(0x80000FFC, 8, bytes, 0);
    ExpectBytes(0x80000FFC, bytes, 8);
    EXPECT_EQ(cache->BlockCount(), 1u);
    // The block holds 1,024 bytes from the address, read in pieces of the kernel's largest block.
    EXPECT_EQ(kernel.bytesRead, 1024u);
    // 1,024 bytes at no more than 100 a call make ten full pieces and one of 24.
    EXPECT_EQ(kernel.peekBytesCalls, 11);
    int reads = kernel.KernelReads();
    // The block covers 0x80000FFC to 0x800013FB, so this read and the word at 0x80001100 are both
    // hits.
    cache->PeekBytes(0x80001000, 16, bytes, 0);
    EXPECT_EQ(cache->PeekWord(0x80001100, 0), kernel.PeekWord(0x80001100, 0));
    EXPECT_EQ(kernel.KernelReads(), reads + 1); // only the test's own kernel call
}

TEST_F(MemoryCacheTest, BlockEndsAtTheEndOfTheContiguousRun) {
    unsigned char bytes[4];
    cache->PeekBytes(0x80001F00, 4, bytes, 0);
    ExpectBytes(0x80001F00, bytes, 4);
    // DATA ends at 0x80001FFF, so only 0x100 bytes are left from 0x80001F00 and the block is cut
    // to that instead of 1,024.
    EXPECT_EQ(kernel.bytesRead, 0x100u);
}

TEST_F(MemoryCacheTest, DeviceWordsAlwaysComeFromTheKernel) {
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(cache->PeekWord(0x20000010, 0), kernel.PeekWord(0x20000010, 1));
    // Each of the three rounds makes one call through the cache and one directly. Had the cache
    // kept the word, the count would be 4.
    EXPECT_EQ(kernel.peekWordCalls, 6);
    EXPECT_EQ(kernel.lastDevice, 1);
    EXPECT_EQ(cache->BlockCount(), 0u);
}

TEST_F(MemoryCacheTest, UnreadableSegmentsAndUnknownAddresses) {
    unsigned char bytes[4];
    struct Case {
        std::function<void()> call;
        const char *error;
    };
    // The text depends on the operation and on what is wrong: an unknown start address is named
    // alone, while a known start whose range runs out names both ends. Four bytes from 0x80001FFE
    // end at 0x80002001, two past the end of DATA.
    const Case cases[] = {
        {[&] { cache->PeekBytes(0x30000000, 4, bytes, 0); },
         "invalid memory attribute can't read from address 0x30000000 in PERIPHERAL segment"},
        {[&] { cache->PeekWord(0x30000004, 0); },
         "invalid memory attribute can't access address 30000004 in PERIPHERAL segment - use register"},
        {[&] { cache->PokeWord(0x30000004, 1, 0); },
         "invalid memory attribute can't access address 30000004 in PERIPHERAL segment - use register"},
        {[&] { cache->PeekBytes(0x20000000, 4, bytes, 1); },
         "invalid memory attribute can't read from address 0x20000000 in DEVICE segment"},
        {[&] { cache->PeekBytes(0x40000000, 4, bytes, 0); },
         "invalid memory attribute can't read from address 0x40000000 in CODE segment"},
        {[&] { cache->PeekBytes(0x10000000, 4, bytes, 0); },
         "address not in memory range address 0x10000000 not in known range"},
        {[&] { cache->PokeBytes(0x10000000, 4, bytes, 0); },
         "address not in memory range address 0x10000000 not in known range"},
        {[&] { cache->MemSet(0x10000000, 4, 0, 0); },
         "address not in memory range address 0x10000000 not in known range"},
        {[&] { cache->PokeBytes(0x80001FFE, 4, bytes, 0); },
         "address not in memory range address range 0x80001ffe - 0x80002001 not known"},
        {[&] { cache->PeekBytes(0x80001FFE, 4, bytes, 1); },
         "address not in memory range address range 0x80001ffe - 0x80002001 not known"},
        // Refused whole before the target is asked to write anything.
        {[&] { cache->MemSet(0x80001FFE, 4, 0, 0); },
         "address not in memory range address range 0x80001ffe - 0x80002001 not known"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ErrorOf(c.call), c.error);
    // A word outside every segment is the kernel's business.
    EXPECT_EQ(ErrorOf([&] { cache->PeekWord(0x10000000, 0); }), "");
    // The one call is the word just read, so the refused PERIPHERAL word read above never reached
    // the kernel.
    EXPECT_EQ(kernel.peekWordCalls, 1);
}

TEST_F(MemoryCacheTest, EveryWriteDropsTheCache) {
    const std::function<void()> writes[] = {
        [&] {
            const unsigned char b = 0xEE;
            cache->PokeBytes(0x80000004, 1, &b, 0);
        },
        [&] { cache->PokeWord(0x80000004, 0xEEEEEEEE, 0); },
        [&] { cache->MemSet(0x80000004, 2, 0xEE, 0); },
    };
    for (const auto &write : writes) {
        unsigned char bytes[4];
        // Puts a block in the cache first, so that the write has something to drop.
        cache->PeekBytes(0x80000004, 4, bytes, 0);
        int reads = kernel.KernelReads();
        write();
        EXPECT_EQ(cache->BlockCount(), 0u);
        cache->PeekBytes(0x80000004, 4, bytes, 0);
        EXPECT_GT(kernel.KernelReads(), reads);
        EXPECT_EQ(bytes[0], 0xEE);
        // All three writes put 0xEE at the same address. Without undoing the bytes and dropping
        // the block just read back, a later write could pass on what an earlier one left.
        kernel.written.clear();
        cache->DropAll();
    }
}

TEST_F(MemoryCacheTest, RunningTargetIsReadDirectly) {
    kernel.stopped = 0;
    unsigned char bytes[8];
    cache->PeekBytes(0x80000000, 8, bytes, 0);
    cache->PeekBytes(0x80000000, 8, bytes, 0);
    ExpectBytes(0x80000000, bytes, 8);
    // Two equal reads make two calls of exactly 8 bytes each: nothing is kept, and the request is
    // not widened to a block.
    EXPECT_EQ(kernel.peekBytesCalls, 2);
    EXPECT_EQ(kernel.bytesRead, 16u);
    EXPECT_EQ(cache->PeekWord(0x80000000, 0), kernel.PeekWord(0x80000000, 0));
    EXPECT_EQ(cache->BlockCount(), 0u);
    // A device read bypasses the cache even while stopped.
    kernel.stopped = 1;
    cache->PeekBytes(0x80000000, 8, bytes, 1);
    EXPECT_EQ(kernel.lastDevice, 1);
    EXPECT_EQ(cache->BlockCount(), 0u);
    // Neither the running nor the stopped reads may cost a stop query to the kernel.
    EXPECT_EQ(kernel.queryStoppedCalls, 0);
}

TEST_F(MemoryCacheTest, BlockSizeFromTheEnvironment) {
    // Must be set before the cache is constructed; the value may be written in hexadecimal.
    setenv("QP44RUN_CACHE_SZ", "0x100", 1);
    MemoryCache sized(&segments, &kernel, 1000, &kernel, nullptr);
    EXPECT_EQ(sized.BlockSize(), 0x100u);
    EXPECT_EQ(sized.PeekWord(0x80000020, 0), kernel.PeekWord(0x80000020, 0));
    // A single word miss loads a whole block of the configured size.
    EXPECT_EQ(kernel.bytesRead, 0x100u);
    int reads = kernel.KernelReads();
    unsigned char bytes[4];
    // Starts 8 bytes after the word read above, inside the same block, so the kernel is not asked
    // again.
    sized.PeekBytes(0x80000028, 4, bytes, 0);
    ExpectBytes(0x80000028, bytes, 4);
    EXPECT_EQ(kernel.KernelReads(), reads);
    EXPECT_EQ(kernel.queryStoppedCalls, 0);

    // Zero, a negative number and text that is no number all fall back to the default of 1,024.
    for (const char *bad : {"0", "-5", "junk"}) {
        setenv("QP44RUN_CACHE_SZ", bad, 1);
        EXPECT_EQ(MemoryCache(&segments, &kernel, 1000, &kernel, nullptr).BlockSize(), 1024u) << bad;
    }
}

TEST_F(MemoryCacheTest, RequestLargerThanABlockIsOneBlockOfItsOwnSize) {
    std::vector<unsigned char> bytes(3000);
    cache->PeekBytes(0x80000100, 3000, bytes.data(), 0);
    ExpectBytes(0x80000100, bytes.data(), 3000);
    // The size is neither rounded up to a multiple of 1,024 nor limited to one default block.
    EXPECT_EQ(kernel.bytesRead, 3000u);
    // Beyond the run the read is not cacheable and goes to the kernel after the range check.
    EXPECT_EQ(ErrorOf([&] { cache->PeekBytes(0x80001F00, 0x200, bytes.data(), 0); }),
              "address not in memory range address range 0x80001f00 - 0x800020ff not known");
}

} // namespace

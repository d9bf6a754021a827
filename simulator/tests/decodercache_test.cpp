/*
 * Checks which kept instructions a store removes from the decoder cache. For each set of
 * instructions a cache is filled, one word address is invalidated, and the valid flags are
 * compared with a plain overlap test and with the general Invalidate over 4 bytes.
 */
#include "simulator/cores/decoder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

struct Held {
    std::uint32_t address;
    std::uint32_t length;
};

// Whether a word stored at `address` overlaps the instruction (addresses modulo 2^32).
bool WordOverlaps(std::uint32_t address, const Held &h) {
    // Either the instruction starts inside the word or the word starts inside the instruction. The
    // unsigned differences wrap: for 4 bytes at 0xFFFFFFFE, a word at 0 gives 2 and overlaps,
    // while one at 2 gives 4 and does not.
    return h.address - address < 4u || address - h.address < h.length;
}

DecoderCache Filled(const std::vector<Held> &held) {
    DecoderCache cache;
    for (std::size_t i = 0; i < held.size(); ++i) {
        cache.Hold(held[i].address, held[i].length);
        // Entry i belongs to held[i], so the test can look up each instruction by its position.
        cache.entries[i] = {held[i].address, held[i].length, 0, 0, 0, true};
    }
    return cache;
}

} // namespace

// A word store drops exactly the kept instructions it overlaps, wherever they lie against the
// words around them: at the first and last addresses, wrapping past the last, spread apart.
TEST(DecoderCache, AWordStoreDropsExactlyTheInstructionsItOverlaps) {
    const struct {
        const char *name;
        std::vector<Held> held;
    } cases[] = {
        {"one instruction", {{0x80000100, 3}}},
        {"spread apart", {{0x80000400, 1}, {0x80000100, 2}, {0x7FFFFFFE, 4}}},
        {"at address 0", {{0, 1}, {2, 2}}},
        {"at address 1", {{1, 2}}},
        {"at the last addresses", {{0xFFFFFFFA, 2}, {0xFFFFFFFF, 1}}},
        {"wrapping past the last address", {{0xFFFFFFFE, 4}, {0x80000000, 1}}},
    };
    for (const auto &c : cases) {
        std::vector<std::uint32_t> addresses = {0, 1, 2, 3, 0xFFFFFFFC, 0xFFFFFFFD, 0xFFFFFFFE, 0xFFFFFFFF};
        for (const Held &h : c.held)
            for (std::uint32_t d = 0; d < 12; ++d)
                addresses.insert(addresses.end(), {h.address - 6 + d, h.address + h.length - 6 + d});
        // Twelve addresses around each end reach past the overlap on both sides: 3 bytes at
        // 0x80000100 are tried from 0x800000FA to 0x80000108.
        for (std::uint32_t address : addresses) {
            // Refilled for every address, as an invalidated entry stays dropped.
            DecoderCache cache = Filled(c.held);
            cache.InvalidateWord(address);
            for (std::size_t i = 0; i < c.held.size(); ++i)
                EXPECT_EQ(cache.entries[i].valid, !WordOverlaps(address, c.held[i]))
                    << c.name << ", word at " << std::hex << address << ", instruction at " << c.held[i].address;
            DecoderCache general = Filled(c.held);
            general.Invalidate(address, 4);
            for (std::size_t i = 0; i < c.held.size(); ++i)
                EXPECT_EQ(general.entries[i].valid, cache.entries[i].valid) << c.name << std::hex << address;
        }
    }
}

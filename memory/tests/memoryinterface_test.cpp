/*
 * Exercises the sized accessors that MemoryInterface supplies itself, over a fake that overrides
 * just the byte, word and fill calls. The sized calls end up in the fake's PeekBytes and
 * PokeBytes, which move data through a byte map and log the device flag, so the test can check
 * byte order, width and flag together.
 */
#include "memory/memoryinterface.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace {
// Byte-addressed memory that records the device flag of every access.
class FakeMemory : public MemoryInterface {
  public:
    std::map<std::uint32_t, unsigned char> bytes;
    std::vector<int> devices;

    void PeekBytes(std::uint32_t a, std::uint32_t n, unsigned char *b, int device) override {
        devices.push_back(device);
        for (std::uint32_t i = 0; i < n; ++i)
            b[i] = bytes[a + i];
    }
    void PokeBytes(std::uint32_t a, std::uint32_t n, const unsigned char *b, int device) override {
        devices.push_back(device);
        for (std::uint32_t i = 0; i < n; ++i)
            bytes[a + i] = b[i];
    }
    std::uint32_t PeekWord(std::uint32_t a, int device) override {
        unsigned char b[4];
        PeekBytes(a, 4, b, device);
        return b[0] | b[1] << 8 | b[2] << 16 | static_cast<std::uint32_t>(b[3]) << 24;
    }
    void PokeWord(std::uint32_t, std::uint32_t, int) override {}
    void MemSet(std::uint32_t, std::uint32_t, unsigned char, int) override {}
};
} // namespace

TEST(MemoryInterface, SizedDefaultsUseDirectAccessesAndLittleEndianBytes) {
    FakeMemory m;
    m.bytes = {{0x100, 0x80}, {0x101, 0xFF}, {0x102, 0x12}, {0x103, 0x34}};
    // A one-byte read is sign-extended, 0x80 becoming 0xFFFFFF80, while the two-byte read below
    // stays 0xFF80.
    EXPECT_EQ(m.PeekPeripheral(0x100, 1), 0xFFFFFF80u);
    EXPECT_EQ(m.PeekPeripheral(0x100, 2), 0xFF80u);
    EXPECT_EQ(m.PeekSizedWord(0x100, 4), 0x3412FF80u);
    EXPECT_EQ(m.PeekTargetWord(0x100, 0), 0x3412FF80u);

    m.PokeSized(0x200, 2, 0xAABBCCDD);
    EXPECT_EQ(m.bytes[0x200], 0xDD);
    EXPECT_EQ(m.bytes[0x201], 0xCC);
    // Asked with count(), because indexing the map would itself create the byte.
    EXPECT_EQ(m.bytes.count(0x202), 0u);
    m.PokePeripheral(0x300, 1, 0x1234);
    EXPECT_EQ(m.bytes[0x300], 0x34);
    EXPECT_EQ(m.bytes.count(0x301), 0u);
    // A size of 3 writes four bytes, so the top byte 0x01 lands at 0x403.
    m.PokePeripheral(0x400, 3, 0x01020304);
    EXPECT_EQ(m.bytes[0x403], 0x01);
    EXPECT_EQ(m.devices, (std::vector<int>{1, 1, 1, 0, 1, 1, 1})); // only PeekTargetWord passes its own flag
}

/*
 * Checks how a DcuMessage decodes its first byte, address and payload, using messages built from
 * literal bytes. The cases fix the wire layout, so a change to the decoding shows up here.
 */
#include "targetmodules/interface/tapmonitor.h"

#include <gtest/gtest.h>

namespace {

// The stored length is the number of bytes listed, independent of the length that the first byte
// encodes.
DcuMessage Message(std::initializer_list<unsigned char> bytes) {
    DcuMessage m;
    std::size_t i = 0;
    for (unsigned char b : bytes)
        m.data[i++] = b;
    m.length = static_cast<std::uint32_t>(i);
    return m;
}

// The low two bits give the kind and the upper six the length, with 0 standing for 64: 0x11 is
// kind 1, length 4, flags 0x10.
TEST(DcuMessageTest, LengthOfTheFirstByte) {
    struct Case {
        unsigned char first;
        int kind;
        int length;
        int flags;
    } cases[] = {
        {0x00, 0, 64, 0x00}, {0x03, 3, 64, 0x00}, {0x0C, 0, 3, 0x0C}, {0x11, 1, 4, 0x10}, {0xFE, 2, 63, 0xFC},
    };
    for (const Case &c : cases) {
        DcuMessage m = Message({c.first});
        // The cast prints the failing byte as a number, not as a character.
        EXPECT_EQ(m.GetKind(), c.kind) << int(c.first);
        EXPECT_TRUE(m.IsKind(c.kind));
        EXPECT_EQ(m.GetLength(), c.length) << int(c.first);
        EXPECT_EQ(m.GetFlags(), c.flags) << int(c.first);
    }
}

// The trailing 0xAA exposes a read that starts one byte late, which would give 0xAA123456.
TEST(DcuMessageTest, AddressIsLittleEndianFromByteOne) {
    DcuMessage m = Message({0x10, 0x78, 0x56, 0x34, 0x12, 0xAA});
    EXPECT_EQ(m.GetAddress(), 0x12345678u);
}

TEST(DcuMessageTest, PayloadStartsAfterTheAddressOnlyForKindZero) {
    DcuMessage write = Message({0x10, 1, 2, 3, 4, 0xA0, 0xA1, 0xA2, 0xA3});
    DcuMessage hosted = Message({0x11, 0xB0, 0xB1});
    EXPECT_EQ(write.GetPayload(), write.data + 5);
    EXPECT_EQ(hosted.GetPayload(), hosted.data + 1);
    unsigned char out[4] = {};
    EXPECT_EQ(write.CopyPayload(out, 4), 4);
    EXPECT_EQ(out[0], 0xA0);
    EXPECT_EQ(out[3], 0xA3);
    EXPECT_EQ(hosted.CopyPayload(out, 2), 2);
    EXPECT_EQ(out[1], 0xB1);
}

} // namespace

/*
 * Checks how MessageBuffer lays out fields in memory and how it refuses what does not fit. A test
 * fills the buffer after BeginWrite, then calls BeginRead to go back to the start and takes the
 * fields out in the same order, because the bytes carry no types. The Put and Get calls share one
 * position and one error code.
 */
#include "targetmodules/monitor/messagebuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

TEST(MessageBufferTest, FieldsAreLittleEndianWithoutGaps) {
    MessageBuffer m;
    m.BeginWrite();
    m.PutByte(7);
    m.PutWord(0x11223344);
    m.PutBool(true);
    m.PutString("ab");
    m.PutBytes("\x01\x02", 2);
    const unsigned char expected[] = {7, 0x44, 0x33, 0x22, 0x11, 1, 'a', 'b', 0, 1, 2};
    ASSERT_EQ(m.length, static_cast<int>(sizeof expected));
    EXPECT_EQ(std::memcmp(m.Data(), expected, sizeof expected), 0);

    m.BeginRead();
    std::uint8_t b;
    std::uint32_t w;
    bool flag;
    char text[8];
    unsigned char bytes[4];
    EXPECT_EQ(m.GetByte(&b), 1);
    EXPECT_EQ(m.GetWord(&w), 1);
    EXPECT_EQ(w, 0x11223344u);
    EXPECT_EQ(m.GetBool(&flag), 1);
    EXPECT_TRUE(flag);
    EXPECT_EQ(m.GetString(text, sizeof text), 1);
    EXPECT_STREQ(text, "ab");
    // Asking for 4 bytes with 2 left is a short read and not an error; the GetByte after it finds
    // nothing and fails.
    EXPECT_EQ(m.GetBytes(bytes, 4), 2); // only what is left
    EXPECT_EQ(m.GetByte(&b), 0);
    EXPECT_EQ(m.GetErrorCode(), kLinkNoRoom);
}

TEST(MessageBufferTest, OnlyOneIsTrue) {
    for (unsigned char value : {0, 1, 2, 0xFF}) {
        MessageBuffer m;
        m.BeginWrite();
        m.PutByte(value);
        m.BeginRead();
        bool flag = true;
        m.GetBool(&flag);
        EXPECT_EQ(flag, value == 1) << int(value);
    }
}

TEST(MessageBufferTest, StringsThatDoNotFit) {
    MessageBuffer m;
    m.BeginWrite();
    m.PutString("hello");
    m.BeginRead();
    // "hello" needs 6 bytes with its NUL, one more than this.
    char small[5];
    EXPECT_EQ(m.GetString(small, sizeof small), 0);
    EXPECT_EQ(m.GetErrorCode(), kLinkTooLarge);
    m.BeginWrite();
    m.PutBytes("abc", 3); // no NUL before the end
    m.BeginRead();
    char big[16];
    EXPECT_EQ(m.GetString(big, sizeof big), 0);
    EXPECT_EQ(m.GetErrorCode(), kLinkNoRoom);
}

TEST(MessageBufferTest, ItemsPastTheCapacity) {
    MessageBuffer m;
    m.BeginWrite();
    // Two bytes stay free. A word needs four and is refused whole, whereas PutBytes stores the two
    // that fit and returns 2.
    std::vector<unsigned char> block(MessageBuffer::kCapacity - 2, 0xAA);
    EXPECT_EQ(m.PutBytes(block.data(), static_cast<int>(block.size())), MessageBuffer::kCapacity - 2);
    EXPECT_EQ(m.PutWord(1), 0);
    EXPECT_EQ(m.GetErrorCode(), kLinkNoRoom);
    EXPECT_EQ(m.PutBytes(block.data(), 5), 2); // as many as fit
    EXPECT_EQ(m.PutByte(1), 0);
    EXPECT_EQ(m.length, MessageBuffer::kCapacity);
}

} // namespace

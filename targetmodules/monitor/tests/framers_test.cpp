/*
 * Checks the three framers (CrcFramer, LengthFramer, PacketFramer) against an in-memory device
 * link, without any real device. A test writes a message through a framer, looks at the exact
 * bytes that ChunkLink collected in written, then moves those chunks to incoming and reads them
 * back. Frames a framer would not send itself come from FrameWithWord and Packet, which build them
 * byte by byte. Refusals show as a return of 0, so the tests also compare GetErrorCode to tell one
 * reason from another.
 */
#include "targetmodules/monitor/framers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <random>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// A device link over two queues of chunks: each Write appends one chunk, each Read takes the next
// chunk (or fails with -1 when none is there). Reads copy at most what was asked for and never
// past the chunk, so a reader that asks past the data shows under AddressSanitizer.
class ChunkLink : public DeviceLink {
  public:
    int Open(const char *) override { return 1; }
    int Close() override { return 1; }
    int Read(void *buffer, int size, int, int mode) override {
        // Arming reads are counted too, so a test that compares counts has to take its starting
        // value after them.
        ++reads;
        if (mode == kReadArm)
            return 0;
        // An empty queue sets an error code, while a short or empty chunk is returned without
        // touching it. The framers' handling of the two cases differs, and tests below rely on
        // that.
        if (incoming.empty()) {
            SetError(kLinkIoFailed);
            return 0;
        }
        Bytes chunk = std::move(incoming.front());
        incoming.pop_front();
        // The chunk has left the queue by now, so bytes beyond size are lost and do not turn up in
        // the next read.
        int n = std::min<int>(size, static_cast<int>(chunk.size()));
        std::copy_n(chunk.begin(), n, static_cast<unsigned char *>(buffer));
        return n;
    }
    int Write(const void *buffer, int size, int, int) override {
        auto *p = static_cast<const unsigned char *>(buffer);
        // One entry per call keeps the write boundaries visible, so a test can tell one write of
        // 1,032 bytes from several smaller ones.
        written.emplace_back(p, p + size);
        return size;
    }
    int Control(int, int) override { return 1; }

    std::deque<Bytes> incoming;
    std::vector<Bytes> written;
    int reads = 0;
};

// Byte i is (i * 7 + seed) modulo 256, so Pattern(3) is 1, 8, 15. Neighbouring bytes differ and
// the sequence repeats after 256 bytes.
Bytes Pattern(int n, int seed = 1) {
    Bytes b(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        b[static_cast<std::size_t>(i)] = static_cast<unsigned char>(i * 7 + seed);
    return b;
}

// The most significant byte comes first: 80 00 04 00 gives 0x80000400. There is no bounds check,
// so offset + 3 must lie inside b.
std::uint32_t BigEndianAt(const Bytes &b, std::size_t offset) {
    return (std::uint32_t(b[offset]) << 24) | (std::uint32_t(b[offset + 1]) << 16) |
           (std::uint32_t(b[offset + 2]) << 8) | b[offset + 3];
}

// ---- CrcFramer ----

TEST(CrcFramerTest, KnownFrameChecksums) {
    Bytes frame(CrcFramer::kFrameSize, 0);
    // The CRC field counts as zero while the CRC is computed.
    EXPECT_EQ(CrcFramer::Compute(frame), 0x427B7D1Bu);

    std::copy_n("hello", 5, frame.begin());
    // Bytes 1024 to 1027 hold the length word, big-endian. 0x80000005 is the last-frame bit at the
    // top plus a payload length of 5.
    frame[1024] = 0x80;
    frame[1027] = 0x05;
    std::uint32_t crc = CrcFramer::Compute(frame);
    EXPECT_EQ(crc, 0xD0E9DC6Eu);
    // With the CRC stored most significant byte first, Compute over the same frame comes to 0,
    // which lets a receiver check a frame with one call. The field had to be zero when crc was
    // taken, because Compute runs over whatever stands there.
    frame[1028] = static_cast<unsigned char>(crc >> 24);
    frame[1029] = static_cast<unsigned char>(crc >> 16);
    frame[1030] = static_cast<unsigned char>(crc >> 8);
    frame[1031] = static_cast<unsigned char>(crc);
    EXPECT_EQ(CrcFramer::Compute(frame), 0u);
}

TEST(CrcFramerTest, MessagesSplitIntoFramesAndComeBackWhole) {
    // The top bit of a length word marks the last frame and the rest is the payload length. 1,024
    // bytes fill one frame exactly and no empty frame follows; 1,025 bytes need 0x400 and then
    // 0x80000001.
    struct Case {
        int length;
        std::vector<std::uint32_t> words; // the length word of each frame
    } cases[] = {
        {5, {0x80000005}},
        {1024, {0x80000400}},
        {1025, {0x00000400, 0x80000001}},
        {4096, {0x400, 0x400, 0x400, 0x80000400}},
    };
    for (const Case &c : cases) {
        ChunkLink link;
        CrcFramer sender;
        ASSERT_EQ(sender.Open(), 1);
        Bytes message = Pattern(c.length);
        ASSERT_EQ(sender.Write(link, message.data(), c.length, 5, 0), c.length);
        ASSERT_EQ(link.written.size(), c.words.size()) << c.length;
        for (std::size_t i = 0; i < c.words.size(); ++i) {
            EXPECT_EQ(link.written[i].size(), std::size_t(CrcFramer::kFrameSize));
            EXPECT_EQ(BigEndianAt(link.written[i], 1024), c.words[i]) << c.length << " frame " << i;
            EXPECT_EQ(CrcFramer::Compute(link.written[i]), 0u);
        }
        // A second framer does the reading, so the message has to come back from the frames alone
        // and not from anything the sender still holds.
        CrcFramer receiver;
        receiver.Open();
        link.incoming.assign(link.written.begin(), link.written.end());
        Bytes out(4096);
        ASSERT_EQ(receiver.Read(link, out.data(), 4096, 5, 0), c.length);
        EXPECT_TRUE(std::equal(message.begin(), message.end(), out.begin()));
    }
}

// The 0 returned here is the message length and not a failure. It also means a receiver gets no
// sign that an empty message was written.
TEST(CrcFramerTest, EmptyMessageSendsNothing) {
    ChunkLink link;
    CrcFramer framer;
    framer.Open();
    EXPECT_EQ(framer.Write(link, "", 0, 5, 0), 0);
    EXPECT_TRUE(link.written.empty());
}

TEST(CrcFramerTest, AnyFlippedBitIsACrcError) {
    ChunkLink link;
    CrcFramer framer;
    framer.Open();
    // 100 bytes leave offsets 100 to 1023 of the single frame without payload. Flips at 100, 700
    // and 1023 show that the CRC covers that area too.
    Bytes message = Pattern(100);
    framer.Write(link, message.data(), 100, 5, 0);
    const Bytes good = link.written[0];
    // Payload bytes, the stale part of the payload area, the length word and the CRC itself.
    for (std::size_t offset : {0, 99, 100, 700, 1023, 1024, 1027, 1028, 1031}) {
        for (int bit : {0, 7}) {
            // Starting from the good frame each time keeps it at one flipped bit. The framer
            // itself is reused, so a failed read must leave it able to take the next frame.
            Bytes bad = good;
            bad[offset] ^= static_cast<unsigned char>(1 << bit);
            link.incoming = {bad};
            Bytes out(4096);
            EXPECT_EQ(framer.Read(link, out.data(), 4096, 5, 0), 0) << offset;
            EXPECT_EQ(framer.GetErrorCode(), kLinkCrcError) << offset;
        }
    }
}

// Frames made with a valid CRC but a length word the receiver must refuse.
Bytes FrameWithWord(std::uint32_t word) {
    Bytes frame(CrcFramer::kFrameSize, 0xEE);
    frame[1024] = static_cast<unsigned char>(word >> 24);
    frame[1025] = static_cast<unsigned char>(word >> 16);
    frame[1026] = static_cast<unsigned char>(word >> 8);
    frame[1027] = static_cast<unsigned char>(word);
    // The CRC field has to be zero before Compute, or the 0xEE filler would enter the checksum and
    // the frame would fail on its CRC instead of its length.
    std::fill(frame.begin() + 1028, frame.end(), 0);
    std::uint32_t crc = CrcFramer::Compute(frame);
    for (int i = 0; i < 4; ++i)
        frame[static_cast<std::size_t>(1028 + i)] = static_cast<unsigned char>(crc >> (24 - 8 * i));
    return frame;
}

// A length above the 1,024-byte payload area counts as a damaged frame even though its CRC holds:
// 0x80000401 announces 1,025. A length that the frame can hold but the caller's buffer cannot is
// kLinkTooLarge.
TEST(CrcFramerTest, RefusesLengthsItCannotHold) {
    struct Case {
        std::uint32_t word;
        int size;
        int code;
    } cases[] = {
        {0x80000401, 4096, kLinkCrcError}, // more than the payload area
        {0xFFFFFFFF, 4096, kLinkCrcError},
        {0x80000065, 100, kLinkTooLarge}, // 101 bytes into 100
    };
    for (const Case &c : cases) {
        ChunkLink link;
        CrcFramer framer;
        framer.Open();
        link.incoming = {FrameWithWord(c.word)};
        Bytes out(static_cast<std::size_t>(c.size));
        EXPECT_EQ(framer.Read(link, out.data(), c.size, 5, 0), 0);
        EXPECT_EQ(framer.GetErrorCode(), c.code) << std::hex << c.word;
    }
    // Space runs out in a later frame of the message.
    ChunkLink link;
    CrcFramer framer;
    framer.Open();
    // The first frame fills all 1,024 bytes of out, so the single byte of the second makes 1,025.
    // The space check must therefore use what is left, not the full size.
    link.incoming = {FrameWithWord(0x400), FrameWithWord(0x80000001)};
    Bytes out(1024);
    EXPECT_EQ(framer.Read(link, out.data(), 1024, 5, 0), 0);
    EXPECT_EQ(framer.GetErrorCode(), kLinkTooLarge);
}

TEST(CrcFramerTest, ShortFrameTakesTheDeviceCodeAndUnopenedFramerRefuses) {
    ChunkLink link;
    CrcFramer framer;
    Bytes out(4096);
    EXPECT_EQ(framer.Read(link, out.data(), 4096, 5, 0), 0);
    EXPECT_EQ(framer.GetErrorCode(), kLinkNotOpen);
    framer.Open();
    // One byte short of a frame. ChunkLink sets no error for a short chunk, so the framer reports
    // kLinkNoError; the read after it meets the empty queue and passes on kLinkIoFailed.
    link.incoming = {Bytes(1031, 0)};
    EXPECT_EQ(framer.Read(link, out.data(), 4096, 5, 0), 0);
    EXPECT_EQ(framer.GetErrorCode(), kLinkNoError); // the device link had nothing to say
    EXPECT_EQ(framer.Read(link, out.data(), 4096, 5, 0), 0);
    EXPECT_EQ(framer.GetErrorCode(), kLinkIoFailed);
}

// ---- LengthFramer ----

TEST(LengthFramerTest, LengthWordThenBody) {
    ChunkLink link;
    LengthFramer framer;
    framer.Open();
    Bytes message = Pattern(300);
    ASSERT_EQ(framer.Write(link, message.data(), 300, 5, 0), 300);
    ASSERT_EQ(link.written.size(), 2u);
    // The length word is little-endian, unlike that of CrcFramer: 300 = 0x12C, sent as 2C 01 00
    // 00.
    EXPECT_EQ(link.written[0], (Bytes{0x2C, 0x01, 0, 0}));
    EXPECT_EQ(link.written[1], message);

    link.written.clear();
    // An empty message still sends its length word, so the receiver can see it; no second write
    // follows for the body.
    EXPECT_EQ(framer.Write(link, "", 0, 5, 0), 0);
    ASSERT_EQ(link.written.size(), 1u);
    EXPECT_EQ(link.written[0], (Bytes{0, 0, 0, 0}));
}

TEST(LengthFramerTest, MinimumLengthPadsWithZeros) {
    ChunkLink link;
    LengthFramer framer(8);
    framer.Write(link, "abc", 3, 5, 0);
    // The word announces the padded length 8, not 3, so the receiver gets the zeros as part of the
    // message and cannot tell them from data.
    EXPECT_EQ(link.written[0], (Bytes{8, 0, 0, 0}));
    EXPECT_EQ(link.written[1], (Bytes{'a', 'b', 'c', 0, 0, 0, 0, 0}));
}

TEST(LengthFramerTest, BodyArrivingLaterIsCompletedByTheNextRead) {
    ChunkLink link;
    LengthFramer framer;
    framer.Open();
    // Only the length word is there, so the first read fails but keeps 5 in pendingLength. Without
    // that, the next read would take "hell" for a length word, 0x6C6C6568.
    link.incoming = {Bytes{5, 0, 0, 0}};
    Bytes out(100);
    EXPECT_EQ(framer.Read(link, out.data(), 100, 0, 0), 0);
    EXPECT_EQ(framer.pendingLength, 5u);
    link.incoming = {Bytes{'h', 'e', 'l', 'l', 'o'}};
    // Arming a read while the body is pending leaves the body for the read that collects it.
    EXPECT_EQ(framer.Read(link, out.data(), 100, 0, kReadArm), 0);
    EXPECT_EQ(link.incoming.size(), 1u);
    int readsBefore = link.reads;
    EXPECT_EQ(framer.Read(link, out.data(), 100, 0, 0), 5);
    EXPECT_EQ(link.reads, readsBefore + 1); // only the body
    EXPECT_EQ(framer.pendingLength, 0u);
    EXPECT_EQ(std::string(out.begin(), out.begin() + 5), "hello");
}

TEST(LengthFramerTest, RefusesLengthsAboveTheSpace) {
    // 101 is one above the space. 0x80000000 and 0xFFFFFFFF would be negative as signed numbers
    // and pass a signed comparison with 100, so they hold the check to unsigned values.
    for (Bytes word : {Bytes{101, 0, 0, 0}, Bytes{0, 0, 0, 0x80}, Bytes{0xFF, 0xFF, 0xFF, 0xFF}}) {
        ChunkLink link;
        LengthFramer framer;
        framer.Open();
        link.incoming = {word, Pattern(101)};
        Bytes out(100);
        EXPECT_EQ(framer.Read(link, out.data(), 100, 5, 0), 0);
        EXPECT_EQ(framer.GetErrorCode(), kLinkTooLarge);
        EXPECT_EQ(link.incoming.size(), 1u); // the body was not read
    }
}

TEST(LengthFramerTest, ArmReadsOnlyTheDevice) {
    ChunkLink link;
    LengthFramer framer;
    framer.Open();
    Bytes out(16);
    EXPECT_EQ(framer.Read(link, out.data(), 16, 0, kReadArm), 0);
    // No length was taken in by arming, so the next real read starts with a length word and not
    // with a body.
    EXPECT_EQ(framer.pendingLength, 0u);
}

// ---- PacketFramer ----

TEST(PacketFramerTest, PacketsCarryTheirLengthAndLastFlag) {
    ChunkLink link;
    PacketFramer framer;
    Bytes message = Pattern(1025);
    ASSERT_EQ(framer.Write(link, message.data(), 1025, 5, 0), 1025);
    ASSERT_EQ(link.written.size(), 2u);
    EXPECT_EQ(link.written[0].size(), 1032u);
    // Bytes 0 and 1 are the data length plus 6, little-endian: 1024 + 6 = 0x0406. The second
    // packet carries 1 byte, so it announces 7 and is 8 + 1 = 9 bytes long. Byte 6 is 1 in the
    // last packet.
    EXPECT_EQ(link.written[0][0], 0x06);
    EXPECT_EQ(link.written[0][1], 0x04);
    EXPECT_EQ(link.written[0][2], 0x8C);
    EXPECT_EQ(link.written[0][6], 0);
    EXPECT_EQ(link.written[1].size(), 9u);
    EXPECT_EQ(link.written[1][0], 7);
    EXPECT_EQ(link.written[1][6], 1);

    link.incoming.assign(link.written.begin(), link.written.end());
    Bytes out(4096);
    ASSERT_EQ(framer.Read(link, out.data(), 4096, 5, 0), 1025);
    EXPECT_TRUE(std::equal(message.begin(), message.end(), out.begin()));

    link.written.clear();
    EXPECT_EQ(framer.Write(link, "", 0, 5, 0), 0);
    EXPECT_TRUE(link.written.empty());
}

// The header value is written as given and not derived from dataBytes, so a test can make the two
// disagree. They agree when header is dataBytes + 6.
Bytes Packet(int header, int dataBytes, unsigned char last) {
    Bytes p(static_cast<std::size_t>(8 + dataBytes), 0x55);
    p[0] = static_cast<unsigned char>(header);
    p[1] = static_cast<unsigned char>(header >> 8);
    p[2] = 0x8C;
    p[6] = last;
    return p;
}

TEST(PacketFramerTest, RefusesHeadersOutOfRangeOrPastTheData) {
    // The announced data length is header - 6 and must lie in 1 to 1,024 and within what arrived.
    // These checks come before the one for space: 1,025 bytes would not fit into 50 either, yet
    // the code is kLinkNoRoom.
    struct Case {
        Bytes packet;
        int code;
    } cases[] = {
        {Packet(6, 0, 1), kLinkNoRoom},       // no data
        {Packet(1031, 1025, 1), kLinkNoRoom}, // more than 1,024 data bytes
        {Packet(20, 10, 1), kLinkNoRoom},     // announces 14 bytes, 10 came
        {Bytes{7, 0, 0x8C}, kLinkNoRoom},     // shorter than a header
        {Packet(106, 100, 1), kLinkTooLarge}, // 100 bytes into 50
    };
    for (const Case &c : cases) {
        ChunkLink link;
        PacketFramer framer;
        link.incoming = {c.packet};
        Bytes out(50);
        EXPECT_EQ(framer.Read(link, out.data(), 50, 5, 0), 0);
        EXPECT_EQ(framer.GetErrorCode(), c.code);
    }
}

TEST(PacketFramerTest, MissingPacketInsideAMessageIsAwaitedAgain) {
    ChunkLink link;
    PacketFramer framer;
    // 16 - 6 = 10 data bytes and 10 - 6 = 4 make the 14 that the read returns. The empty chunk
    // between them adds nothing and does not end the message.
    Bytes first = Packet(16, 10, 0);
    Bytes last = Packet(10, 4, 1);
    link.incoming = {first, Bytes{}, last}; // an empty read between the packets
    Bytes out(64);
    EXPECT_EQ(framer.Read(link, out.data(), 64, 5, 0), 14);
    EXPECT_EQ(framer.Read(link, out.data(), 64, 5, kReadArm), 0);
    // A unit that falls silent inside a message does not hold the reader for ever.
    link.incoming = {first};
    // The first packet is not marked last and nothing follows, so the read gives up with 0 and the
    // 10 bytes already taken are not reported as a message.
    EXPECT_EQ(framer.Read(link, out.data(), 64, 5, 0), 0);
    EXPECT_EQ(link.incoming.size(), 0u);
}

} // namespace

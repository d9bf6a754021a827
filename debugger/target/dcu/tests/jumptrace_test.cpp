/*
 * Checks a decoder of variable-length jump records against an encoder and hand-written byte
 * strings, reading the same stream forward from its oldest byte or backward from its newest.
 * Loaded puts a stream, its status word and its partial word into a decoder, and Decode picks the
 * direction and returns the addresses oldest first. Jumps produces repeatable records, and
 * Addresses flattens them into the expected output. Some tests go below Decode and call the record
 * or number readers directly, so they set up the tail or backward cursor by hand. The last test
 * compares the encoder with the system assembler.
 */
#include "debugger/target/dcu/jumptracedecoder.h"
#include "tests/tools/jumptrace/jumptraceencoder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace jumptrace;

namespace {

// With both bits set a record yields two output words, from and then to, so counts and capacities
// are in addresses, not records.
constexpr std::uint32_t kBoth = kStoreFrom | kStoreTo;
constexpr std::uint32_t kAll = kBoth | kThirdField | kExtraField | kExtraFlag;

// A decoder prepared as the manager prepares it: the words, the status word with the partial
// count, the partial word, and for a wrapped buffer backward reading from the last jump address.
struct Loaded {
    // The words must fit the decoder's own array: Init limits the count it keeps, but the copy
    // takes the whole vector.
    Loaded(const std::vector<std::uint32_t> &words, std::uint32_t status, std::uint32_t partial, bool wrapped,
           std::uint32_t lastAddress = 0) {
        d.Init(static_cast<std::uint32_t>(words.size()));
        std::copy(words.begin(), words.end(), d.data.begin());
        d.status = status;
        if (wrapped)
            d.SetBackward();
        // Each stored number is a difference from the address before it. Forward reading adds
        // differences starting at 0, while backward reading subtracts them from the newest address
        // and so has to be given that address.
        d.address = wrapped ? lastAddress : 0;
        d.third = 0;
        d.currentWord = partial;
    }
    Loaded(const JumpTraceEncoder &e, bool wrapped)
        : Loaded(e.Words(), e.Status(), e.PartialWord(), wrapped, e.LastAddress()) {}

    // The buffer starts at full capacity and is cut to the returned count, so an empty result
    // means that nothing was decoded.
    std::vector<std::uint32_t> Decode(int capacity = 1 << 20) {
        std::vector<std::uint32_t> out(static_cast<std::size_t>(capacity));
        int n = d.backward ? d.DecodeBackward(out.data(), capacity) : d.DecodeForward(out.data(), capacity);
        out.resize(static_cast<std::size_t>(n));
        return out;
    }

    JumpTraceDecoder d;
};

// Packs bytes into little-endian words and a partial word, as the engine stores them.
Loaded FromBytes(const std::vector<std::uint8_t> &bytes, std::uint32_t status) {
    std::vector<std::uint32_t> words(bytes.size() / 4);
    std::uint32_t partial = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Byte i lands in bits 8 * (i % 4) and up. Six bytes give one whole word from bytes 0 to
        // 3, then bytes 4 and 5 in bits 0-15 of the partial word, with a count of 2.
        std::uint32_t b = static_cast<std::uint32_t>(bytes[i]) << (8 * (i % 4));
        if (i / 4 < words.size())
            words[i / 4] |= b;
        else
            partial |= b;
    }
    status |= static_cast<std::uint32_t>(bytes.size() % 4) << kPartialCountShift;
    return Loaded(words, status, partial, false);
}

// The records are the same on each run and mix zero, small and large differences. Record 0 jumps
// from 0x40000 to 0xFFFF0000, which modulo 2^32 is a difference of -0x50000, so address arithmetic
// that wraps is covered too.
std::vector<JumpTraceRecord> Jumps(int n) {
    std::vector<JumpTraceRecord> records;
    std::uint32_t address = 0x40000;
    for (int i = 0; i < n; ++i) {
        JumpTraceRecord r;
        r.from = address + 4u * static_cast<std::uint32_t>(i % 9);
        // Every fourth target is near the top of the address space. The others lie 0, 0x3000 or
        // 0x6000 below from, and 0 gives a jump to itself.
        r.to = i % 4 == 0 ? 0xFFFF0000u - 0x100u * static_cast<std::uint32_t>(i)
                          : r.from - 0x3000u * static_cast<std::uint32_t>(i % 3);
        // Negative for the first five records, so the third field is also tested with values that
        // wrap as unsigned.
        r.third = static_cast<std::uint32_t>(i * 1000 - 5000);
        r.extra = static_cast<std::uint32_t>(i) * 0x1234567u;
        // Stays within 0 to 7, the range of the three extension bits in a five-byte number.
        r.extension = i % 8;
        r.flag = i % 3 == 0;
        records.push_back(r);
        // The next from lies 0 to 32 bytes after this target, which keeps most from differences to
        // one byte.
        address = r.to;
    }
    return records;
}

// A nonzero first leaves out the oldest records, which backward reading can't recover.
std::vector<std::uint32_t> Addresses(const std::vector<JumpTraceRecord> &records, std::size_t first = 0) {
    std::vector<std::uint32_t> out;
    for (std::size_t i = first; i < records.size(); ++i) {
        out.push_back(records[i].from);
        out.push_back(records[i].to);
    }
    return out;
}

// Numbers are signed and accumulate across addresses: 0x10 gives 16, 0x7C is -4 and gives 12, and
// 0x05 gives 17. In the two-byte case, 0xAC 0x02 is 44 + 2 * 128 = 300 and 0xD4 0x7D is -300,
// which returns to 0.
TEST(JumpTraceDecoder, ForwardVectors) {
    struct Case {
        std::uint32_t status;
        std::vector<std::uint8_t> bytes;
        std::vector<std::uint32_t> expected;
    } cases[] = {
        {kStoreTo, {0x10, 0x7C, 0x05}, {16, 12, 17}},
        {kStoreTo, {0xAC, 0x02, 0xD4, 0x7D}, {300, 0}},
        {kStoreFrom, {0x40}, {0xFFFFFFC0}}, // bit 6 of a one-byte number: negative
        {kBoth, {0x81, 0x80, 0x80, 0x80, 0x01, 0x7F}, {0x10000001, 0x10000000}},
        {kStoreTo, {}, {}},
        {kStoreTo, {0x05, 0x80}, {5}},           // cut inside the second number
        {kBoth, {0x05, 0x05, 0x05}, {5, 10}},    // cut inside the second record
        {0, {0x05, 0x05, 0x05, 0x05, 0x05}, {}}, // no field selected: no record
        {kThirdField, {0x05, 0x05}, {}},         // records without addresses
    };
    for (const Case &c : cases) {
        Loaded l = FromBytes(c.bytes, c.status);
        EXPECT_EQ(l.Decode(), c.expected) << c.bytes.size() << " bytes";
    }
}

// Up to four bytes, each byte adds seven value bits, and a signed number is extended from bit 6 of
// its last byte: 0x40 as the fourth byte sets bit 27 and gives 0xF8000000. Five bytes already fill
// all 32 bits, so signedness no longer matters there.
TEST(JumpTraceDecoder, NumbersOfEachLength) {
    struct Case {
        std::vector<std::uint8_t> bytes;
        bool isSigned;
        std::uint32_t value;
        int extension;
    } cases[] = {
        {{0xAC, 0x02}, true, 300, 0},
        {{0xD4, 0x7D}, true, static_cast<std::uint32_t>(-300), 0},
        {{0xFF, 0x7F}, false, 0x3FFF, 0},
        {{0xFF, 0x7F}, true, static_cast<std::uint32_t>(-1), 0},
        {{0x80, 0x80, 0x80, 0x40}, true, 0xF8000000, 0},
        // Five bytes: value bits 28-31 from the fifth byte's bits 0-3, its bits 4-6 the extension.
        {{0x81, 0x80, 0x80, 0x80, 0x7F}, false, 0xF0000001, 7},
        {{0x81, 0x80, 0x80, 0x80, 0x5F}, true, 0xF0000001, 5},
        {{0x80, 0x80, 0x80, 0x80, 0x20}, false, 0, 2},
    };
    for (const Case &c : cases) {
        for (bool backward : {false, true}) {
            // Backward reading needs the byte before the number: a one-byte number 0 ahead of it.
            std::vector<std::uint8_t> bytes = {0};
            bytes.insert(bytes.end(), c.bytes.begin(), c.bytes.end());
            Loaded l = FromBytes(bytes, 0);
            // No case expects 1 or -1, so a reader that returns true without writing its outputs
            // still fails.
            std::uint32_t value = 1;
            int extension = -1;
            if (backward) {
                l.d.backward = true;
                // Two-byte numbers plus the leading zero fit in the partial word alone, leaving no
                // whole words, and an unsigned 0 - 1 would wrap to a huge index.
                l.d.readPosition = l.d.wordsLeft > 0 ? l.d.wordsLeft - 1 : 0;
                l.d.bytesLeft = static_cast<int>(bytes.size() % 4);
                std::uint8_t cursor;
                // The backward reader starts from the byte already under the cursor, so the last
                // byte must be loaded first. It then walks back until it meets a byte without the
                // continuation bit, which belongs to the number before.
                ASSERT_TRUE(l.d.NextByte(&cursor));
                ASSERT_TRUE(l.d.ReadNumberBackward(&value, &extension, c.isSigned));
                EXPECT_EQ(l.d.byte, 0) << "the byte before stays under the cursor";
            } else {
                l.d.tailCount = static_cast<int>(bytes.size() % 4);
                l.d.tailWord = l.d.currentWord;
                std::uint8_t first;
                // Consumes the leading zero; the forward reader fetches the bytes of its number
                // itself.
                ASSERT_TRUE(l.d.NextByte(&first));
                ASSERT_TRUE(l.d.ReadNumberForward(&value, &extension, c.isSigned));
            }
            EXPECT_EQ(value, c.value) << std::hex << unsigned(c.bytes[0]) << (backward ? " backward" : "");
            EXPECT_EQ(extension, c.extension);
        }
    }
}

// Backward reading can't confirm where the oldest record begins, since no byte precedes it, and
// leaves that record out. With n = 1 the backward result is therefore empty.
TEST(JumpTraceDecoder, ForwardAndBackwardGiveTheSameJumps) {
    for (int n : {1, 2, 3, 50, 777}) {
        std::vector<JumpTraceRecord> records = Jumps(n);
        JumpTraceEncoder e(kBoth);
        for (const JumpTraceRecord &r : records)
            e.Add(r);
        EXPECT_EQ(Loaded(e, false).Decode(), Addresses(records)) << n;
        EXPECT_EQ(Loaded(e, true).Decode(), Addresses(records, 1)) << n << " backward: without the oldest";
    }
}

// With one kind selected, differences run between successive addresses of that kind, and the last
// address handed to backward reading is of that kind too.
TEST(JumpTraceDecoder, OnlyOneAddressKind) {
    std::vector<JumpTraceRecord> records = Jumps(40);
    for (std::uint32_t kind : {kStoreFrom, kStoreTo}) {
        JumpTraceEncoder e(kind);
        std::vector<std::uint32_t> expected;
        for (const JumpTraceRecord &r : records) {
            e.Add(r);
            expected.push_back(kind == kStoreFrom ? r.from : r.to);
        }
        EXPECT_EQ(Loaded(e, false).Decode(), expected);
        expected.erase(expected.begin());
        EXPECT_EQ(Loaded(e, true).Decode(), expected);
    }
}

TEST(JumpTraceDecoder, CutStreamsGiveEveryCompleteRecord) {
    std::vector<JumpTraceRecord> records = Jumps(30);
    JumpTraceEncoder e(kBoth);
    std::vector<std::size_t> ends; // byte offset after each record
    for (const JumpTraceRecord &r : records) {
        e.Add(r);
        ends.push_back(e.Bytes().size());
    }
    // Forward: the stream ends at every byte offset, the partial word included.
    for (std::size_t cut = 0; cut <= e.Bytes().size(); ++cut) {
        std::vector<std::uint8_t> bytes(e.Bytes().begin(),
                                        e.Bytes().begin() + static_cast<std::ptrdiff_t>(cut));
        // Counts the records that end at or before the cut. A record cut after its from address
        // adds nothing, not even that address.
        std::size_t complete = 0;
        while (complete < ends.size() && ends[complete] <= cut)
            ++complete;
        std::vector<std::uint32_t> expected = Addresses(records);
        expected.resize(2 * complete);
        EXPECT_EQ(FromBytes(bytes, kBoth).Decode(), expected) << "cut at " << cut;
    }
    // Backward: a wrapped buffer whose oldest words were overwritten starts inside a record; only
    // records that begin after the first byte come back.
    std::vector<std::uint32_t> words = e.Words();
    for (std::size_t dropped = 1; dropped < words.size(); dropped += 3) {
        std::vector<std::uint32_t> kept(words.begin() + static_cast<std::ptrdiff_t>(dropped), words.end());
        std::size_t first = 0;
        // Finds the first record that starts strictly after the first kept byte. The first four
        // records end at offsets 6, 10, 14 and 16, so with 4 words dropped record 4 starts exactly
        // at byte 16. No kept byte marks its beginning, so the expected output starts at record 5.
        while (first < ends.size() && (first == 0 ? 0 : ends[first - 1]) <= 4 * dropped)
            ++first;
        // Only whole words are dropped from the front, so the status, partial word and last
        // address of the full stream still apply.
        Loaded l(kept, e.Status(), e.PartialWord(), true, e.LastAddress());
        EXPECT_EQ(l.Decode(), Addresses(records, first)) << "dropped " << dropped;
    }
}

TEST(JumpTraceDecoder, ThirdAndExtraFields) {
    std::vector<JumpTraceRecord> records = Jumps(25);
    for (std::uint32_t status :
         {kAll, kAll & ~kExtraFlag, kStoreTo | kThirdField, kStoreFrom | kExtraField}) {
        JumpTraceEncoder e(status);
        for (const JumpTraceRecord &r : records)
            e.Add(r);
        Loaded l(e, false);
        // NextRecordForward is called without DecodeForward here, so the test supplies the tail
        // bytes itself; otherwise the last records could not be completed.
        l.d.tailCount = e.PartialCount();
        l.d.tailWord = e.PartialWord();
        for (const JumpTraceRecord &r : records) {
            JumpTraceRecord got;
            ASSERT_TRUE(l.d.NextRecordForward(&got));
            if (status & kStoreFrom) {
                EXPECT_EQ(got.from, r.from);
            }
            if (status & kStoreTo) {
                EXPECT_EQ(got.to, r.to);
            }
            if (status & kThirdField) {
                EXPECT_EQ(got.third, r.third);
            }
            if (status & kExtraField) {
                // The flag takes bit 0 of the extra field. When it is stored, extra comes back
                // with that bit cleared; otherwise bit 0 is ordinary data and flag reads as 0.
                bool flagged = status & kExtraFlag;
                EXPECT_EQ(got.extra, flagged ? r.extra & ~1u : r.extra);
                EXPECT_EQ(got.flag, flagged ? r.flag : 0);
                EXPECT_EQ(got.extension, r.extension);
            }
        }
        JumpTraceRecord none;
        EXPECT_FALSE(l.d.NextRecordForward(&none));

        // Backward the extra field comes first; the third field runs back from 0.
        Loaded b(e, true);
        // Points at the last whole word, while bytesLeft covers the partial word, which holds the
        // newest bytes and is read first. The 25 records fill at least one word, so the
        // subtraction can't wrap.
        b.d.readPosition = b.d.wordsLeft - 1;
        b.d.bytesLeft = e.PartialCount();
        std::uint8_t cursor;
        ASSERT_TRUE(b.d.NextByte(&cursor));
        // The stream has no absolute newest value for the third field, so backward results are
        // offsets from it. The newest record, 19000, reads as 0, and the one before, 18000, reads
        // as -1000 modulo 2^32.
        std::uint32_t newestThird = records.back().third;
        // Stops before record 0, whose beginning backward reading can't establish.
        for (std::size_t i = records.size() - 1; i > 0; --i) {
            JumpTraceRecord got;
            ASSERT_TRUE(b.d.NextRecordBackward(&got)) << i;
            if (status & kStoreTo) {
                EXPECT_EQ(got.to, records[i].to);
            }
            if (status & kThirdField) {
                EXPECT_EQ(got.third, records[i].third - newestThird);
            }
            if (status & kExtraField) {
                EXPECT_EQ(got.extension, records[i].extension);
                EXPECT_EQ(got.flag, (status & kExtraFlag) ? records[i].flag : 0);
            }
        }
    }
}

TEST(JumpTraceDecoder, StoresAtMostTheCapacity) {
    std::vector<JumpTraceRecord> records = Jumps(10);
    JumpTraceEncoder e(kBoth);
    for (const JumpTraceRecord &r : records)
        e.Add(r);
    std::vector<std::uint32_t> all = Addresses(records);
    // An odd capacity may split a pair: 5 forward gives two records and the third one's from,
    // while 5 backward gives the two newest records preceded by the to of the one before.
    for (int capacity : {0, 1, 5, 20}) {
        std::vector<std::uint32_t> forward = Loaded(e, false).Decode(capacity);
        EXPECT_EQ(forward, std::vector<std::uint32_t>(all.begin(), all.begin() + capacity));
        // Backward: the newest jumps, never the oldest record.
        std::ptrdiff_t n = std::min<std::ptrdiff_t>(capacity, static_cast<std::ptrdiff_t>(all.size()) - 2);
        EXPECT_EQ(Loaded(e, true).Decode(capacity), std::vector<std::uint32_t>(all.end() - n, all.end()));
    }
}

TEST(JumpTraceDecoder, NeverReadsPastItsWords) {
    JumpTraceDecoder d;
    // An oversized word count is reduced to the array size, not refused.
    d.Init(0xFFFFFFFF);
    EXPECT_EQ(d.wordsLeft, JumpTraceDecoder::kDataWords);
    d.status = kBoth;
    // Continuation bytes only: forward every fifth byte ends a number, backward none ever does.
    std::fill(d.data.begin(), d.data.end(), 0x80808080);
    std::vector<std::uint32_t> out(JumpTraceDecoder::kDataWords);
    // The fifth byte ends a number even with its continuation bit set. Each group of five bytes
    // therefore gives one address, and leftover bytes give none.
    EXPECT_EQ(d.DecodeForward(out.data(), static_cast<int>(out.size())),
              4 * JumpTraceDecoder::kDataWords / 5);
    // With no field selected a record uses no bytes, so status 0 also checks that backward
    // decoding ends without output.
    for (std::uint32_t status : {0u, kBoth}) {
        Loaded none(std::vector<std::uint32_t>(4, 0x01010101), status, 0, true);
        EXPECT_EQ(none.Decode().size(), status ? 14u : 0u); // 16 one-byte numbers, the oldest pair cut
    }
    d.Init(0);
    // Set after Init, so the limit applied there can't cover this count.
    d.wordsLeft = 0xFFFFFFFF; // as a careless caller might leave it
    d.SetBackward();
    EXPECT_EQ(d.DecodeBackward(out.data(), static_cast<int>(out.size())), 0);
}

// For one to four bytes the numbers are LEB128: the encoder agrees with the assembler's .uleb128
// and .sleb128.
TEST(JumpTraceEncoder, MatchesTheAssemblersLeb128) {
    // The values sit on both sides of each change in length, such as 127 and 128 or 16383 and
    // 16384. The largest is 2^28 - 1, the most four bytes can hold, because a fifth byte also
    // carries the extension and no longer matches LEB128.
    const std::uint32_t unsignedValues[] = {0,   1,     63,    64,      127,     128,
                                            300, 16383, 16384, 2097151, 2097152, 268435455};
    // Signed lengths change at half the unsigned limits, since one bit holds the sign: 63 takes
    // one byte and 64 two, -64 one and -65 two.
    const std::int32_t signedValues[] = {
        0,     1,     -1,      63,      64,       -64,      -65,       300,        -300,      8191,      8192,
        -8192, -8193, 1048575, 1048576, -1048576, -1048577, 134217727, -134217728, 0x1234567, -0x1234567};
    const char *tmp = std::getenv("TMPDIR");
    std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/jtleb-XXXXXX";
    // mkdtemp replaces the X characters in place, so dir holds the real directory name from here
    // on.
    ASSERT_NE(mkdtemp(dir.data()), nullptr);
    {
        std::ofstream s(dir + "/leb.s");
        s << "\t.data\n";
        for (std::uint32_t v : unsignedValues)
            s << "\t.uleb128 " << v << "\n";
        for (std::int32_t v : signedValues)
            s << "\t.sleb128 " << v << "\n";
    }
    // objcopy extracts the bare bytes of the data section, leaving no object file headers in the
    // comparison.
    std::string command = "as -o '" + dir + "/leb.o' '" + dir + "/leb.s' && objcopy -O binary -j .data '" +
                          dir + "/leb.o' '" + dir + "/leb.bin'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream in(dir + "/leb.bin", std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration.
    std::vector<std::uint8_t> assembled((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
    std::vector<std::uint8_t> encoded;
    // The order must match the assembly source, unsigned values first, because the two byte
    // strings are compared as a whole.
    for (std::uint32_t v : unsignedValues)
        EncodeTraceNumber(v, 0, false, &encoded);
    for (std::int32_t v : signedValues)
        EncodeTraceNumber(static_cast<std::uint32_t>(v), 0, true, &encoded);
    EXPECT_EQ(encoded, assembled);
    std::system(("rm -rf '" + dir + "'").c_str());
}

} // namespace

/*
 * Checks the ZOBJ reading and writing operations against exact bytes, statuses and error reports.
 * Most tests use a memory stream: they write and compare what Written returns, or put bytes in
 * with Load and read them back. Errors land in the reports list through Record. That list grows
 * over a whole test, so a test that checks several failures clears it in between.
 */
#include "toolchain/zobj/zobj.h"

#include <gtest/gtest.h>

#include "support/zobj/tests/zobjintvectors.h"

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;
using Reports = std::vector<std::pair<int, std::string>>;

// data is the Reports list registered along with this function. The message is copied into a
// string, so an entry does not depend on the caller's text afterwards.
void Record(int severity, const char *message, void *data) {
    static_cast<Reports *>(data)->emplace_back(severity, message);
}

// A growing memory stream with a recording error function.
class ZobjTest : public ::testing::Test {
  protected:
    // The owner comes first because bufopen takes it; the tests then expect errors raised on h in
    // the owner's list.
    void SetUp() override {
        ASSERT_EQ(aiocreate(&owner, nullptr, nullptr), AIO_SUCCESS);
        aioseterrorfunction(owner, Record);
        aioseterrordata(owner, &reports);
        ASSERT_EQ(bufopen(&h, &buffer, 0, 64, owner, 1), AIO_SUCCESS);
    }
    void TearDown() override {
        // Undoes SetUp in reverse: the stream before the buffer it works on, the owner last.
        aioclose(h);
        bufdelete(buffer);
        aioclose(owner);
    }
    // Returns a copy of the bytes before the position, so after a rewind it holds just what was
    // written since.
    Bytes Written() const { return Bytes(buffer->block, buffer->block + buffer->position); }
    // Replaces the contents with these bytes and rewinds.
    void Load(const Bytes &bytes) {
        // The block has to be extended before the copy. A failed assertion leaves Load, not the
        // test that called it.
        ASSERT_EQ(bufextend(buffer, bytes.size()), AIO_SUCCESS);
        std::copy(bytes.begin(), bytes.end(), buffer->block);
        buffer->position = 0;
    }
    AioHandle *owner = nullptr;
    AioHandle *h = nullptr;
    BufDescriptor *buffer = nullptr;
    Reports reports;
};

} // namespace

TEST_F(ZobjTest, IntegersRoundTripInTheirShortestForm) {
    for (const auto &v : kZobjIntVectors) {
        buffer->position = 0;
        ASSERT_EQ(zobjwriteint(h, v.value), AIO_SUCCESS);
        EXPECT_EQ(Written(), v.bytes) << v.value;
        EXPECT_EQ(zobjintsize(v.value), v.bytes.size()) << v.value;
        Load(v.bytes);
        std::int32_t back = 0;
        ASSERT_EQ(zobjreadint(h, &back, 1), AIO_SUCCESS);
        EXPECT_EQ(back, v.value);
    }
    // The first read takes 253 and four bytes of 255, which is -1. The rest, 255 255 5, is a
    // doubled complement prefix before 5 and gives ~5, or -6.
    Load({253, 255, 255, 255, 255, 255, 255, 5});
    std::int32_t value = 0;
    ASSERT_EQ(zobjreadint(h, &value, 1), AIO_SUCCESS);
    EXPECT_EQ(value, -1);
    ASSERT_EQ(zobjreadint(h, &value, 1), AIO_SUCCESS);
    EXPECT_EQ(value, ~5); // a run of complement prefixes counts as one
    EXPECT_TRUE(reports.empty());
}

TEST_F(ZobjTest, ShortAndRefusedIntegersAreReported) {
    // These prefixes need more bytes after them. The end is reported even though endiserror is 0,
    // because it comes inside an integer.
    for (unsigned char prefix : {251, 252, 253, 255}) {
        Load({prefix});
        reports.clear();
        EXPECT_EQ(zobjreadint(h, nullptr, 0), AIO_END) << int(prefix);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0], std::make_pair(AIO_SERIOUS, std::string("Incomplete ZOBJ integer at end of input")));
    }
    Load({});
    reports.clear();
    EXPECT_EQ(zobjreadint(h, nullptr, 0), AIO_END);
    EXPECT_TRUE(reports.empty());
    std::int32_t length = 0;
    // The same empty input is an error here, since a length reader must find a length.
    EXPECT_EQ(zobjreadlength(h, &length), AIO_END);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], std::make_pair(AIO_SERIOUS, std::string("Unexpected end of input")));

    Load({254, 1, 2, 3, 4, 5, 6, 7, 8});
    reports.clear();
    EXPECT_EQ(zobjreadint(h, nullptr, 1), AIO_FAILURE);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], std::make_pair(AIO_FATAL, std::string("Unexpected read of an 8 byte ZOBJ integer")));
}

TEST_F(ZobjTest, StringsAndWords) {
    ASSERT_EQ(zobjwritestring(h, 3, "abc"), AIO_SUCCESS);
    ASSERT_EQ(zobjwritestring(h, 0, ""), AIO_SUCCESS);
    ASSERT_EQ(aiowriteword(h, 0x12345678), AIO_SUCCESS);
    EXPECT_EQ(Written(), (Bytes{3, 'a', 'b', 'c', 0, 0x78, 0x56, 0x34, 0x12}));
    Load(Written());

    char *text = nullptr;
    std::int32_t length = 0;
    ASSERT_EQ(zobjreadstring(h, &length, &text, 1), AIO_SUCCESS);
    EXPECT_EQ(length, 3);
    EXPECT_STREQ(text, "abc");
    // Frees 4 bytes: the three characters and the closing NUL.
    aiofree(h, text, 4);
    char small[2];
    char *place = small;
    // Without allocation the length goes in as the room at the place and comes back as the length
    // read.
    length = sizeof small;
    ASSERT_EQ(zobjreadstring(h, &length, &place, 0), AIO_SUCCESS);
    EXPECT_EQ(length, 0);
    EXPECT_STREQ(small, "");
    std::uint32_t word = 0;
    ASSERT_EQ(aioreadword(h, &word), AIO_SUCCESS);
    EXPECT_EQ(word, 0x12345678u);
    EXPECT_EQ(aioreadword(h, &word), AIO_END);
}

TEST_F(ZobjTest, ImpossibleStringLengthsEndLikeAShortRead) {
    // In a memory buffer, which knows its size.
    Load({253, 0xFF, 0xFF, 0xFF, 0x7F, 'a', 'b'});
    char *text = nullptr;
    std::int32_t length = 0;
    EXPECT_EQ(zobjreadstring(h, &length, &text, 1), AIO_END);
    EXPECT_EQ(text, nullptr);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], std::make_pair(AIO_SERIOUS, std::string("Unexpected end of input")));

    // In a 20-byte file read through the bounded seek, which knows the file size.
    std::FILE *f = std::tmpfile();
    // The same length prefix takes 5 of the 20 bytes, so 15 are left for a string of 2147483647.
    const unsigned char bytes[20] = {253, 0xFF, 0xFF, 0xFF, 0x7F, 'x'};
    std::fwrite(bytes, 1, sizeof bytes, f);
    std::rewind(f);
    AioBoundedSeek bounded{aioboundedseekhook};
    Reports filereports;
    AioHandle *fh = nullptr;
    ASSERT_EQ(aioopenfile(&fh, f, nullptr, nullptr, Record, &filereports, &bounded), AIO_SUCCESS);
    EXPECT_EQ(zobjreadstring(fh, &length, &text, 1), AIO_END);
    EXPECT_EQ(text, nullptr);
    ASSERT_EQ(filereports.size(), 1u);
    EXPECT_EQ(filereports[0].second, "Unexpected end of input");
    // A block read whose size is impossible does not allocate it either.
    void *block = nullptr;
    EXPECT_EQ(aioreadblock(fh, &block, 1, 0x7FFFFFFF, nullptr, 1, 0), AIO_END);
    EXPECT_EQ(block, nullptr);
    aioclose(fh);
    std::fclose(f);
}

TEST_F(ZobjTest, WriterecordMeasuresItsBody) {
    const unsigned char raw[] = {9, 8, 7};
    // The body is 11 bytes: 0x2000 takes 3, the 2 takes 1, "hdr" takes 1 for its length and 3 for
    // its text, and 300 takes 3. The 11 before it is the tag SECTION.
    ASSERT_EQ(writerecord(h, SECTION, "%d %d %s %d", 0x2000, 2, "hdr", 300), AIO_SUCCESS);
    // The body is 13 bytes: a word of 4, -1 as 255 0, three raw bytes without a length, and a word
    // of 4.
    ASSERT_EQ(writerecord(h, INDEX_ENTRY, "%u%ld%b%lu", 0x01020304u, -1, raw, 3, 5), AIO_SUCCESS);
    ASSERT_EQ(writerecord(h, LIB_INDEX_END, ""), AIO_SUCCESS);
    EXPECT_EQ(Written(), (Bytes{11, 11, 252, 0x00, 0x20, 2, 3, 'h', 'd', 'r', 252, 0x2C, 1, //
                                24, 13, 4, 3, 2, 1, 255, 0, 9, 8, 7, 5, 0, 0, 0,            //
                                23, 0}));
    EXPECT_TRUE(reports.empty());
}

TEST_F(ZobjTest, WriterecordRefusesUnknownConversionsAfterTheTag) {
    struct Case {
        const char *format;
        std::string shown;
    } cases[] = {{"%x", "x"}, {"%d %lx", "lx"}, {"%d q", "q"}, {"%ls", "ls"}};
    for (const auto &c : cases) {
        buffer->position = 0;
        reports.clear();
        EXPECT_EQ(writerecord(h, COMMENT, c.format, 1, 2), AIO_FAILURE) << c.format;
        // The tag is out before the format is looked at, so it stays in the stream; no length
        // follows it.
        EXPECT_EQ(Written(), Bytes{COMMENT});
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0], std::make_pair(AIO_FATAL, "Invalid character(s) \"" + c.shown + "\" in record format"));
    }
    buffer->position = 0;
    reports.clear();
    EXPECT_EQ(writerecord(h, COMMENT, "%d %d", 1), AIO_FAILURE); // a value short
    EXPECT_EQ(reports.at(0).second, "Invalid parameter value");
}

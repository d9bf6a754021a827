/*
 * Exercises the aio handles over memory buffers, C streams and hand-built function tables,
 * checking statuses, exact report texts and the positions left behind. Reports travel through an
 * error function into a vector given as error data, so a test can tell a silent status from a
 * reported one. BufferTest supplies an owner handle and a buffer handle opened from it; the other
 * tests install their own handles. Streams stay the caller's: a test closes its handle first and
 * then the stream. The counted-text tests run one reader over several kinds of input, with an
 * allocator that keeps account of block sizes.
 */
#include "toolchain/aio/aio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using Reports = std::vector<std::pair<int, std::string>>;

// The data pointer must be a Reports that outlives the handle it is installed on. The message is
// copied into a string, so the caller's text may be reused after the call.
void Record(int severity, const char *message, void *data) {
    static_cast<Reports *>(data)->emplace_back(severity, message);
}

// A C stream with some bytes in it, rewound.
std::FILE *FileWith(const std::string &bytes) {
    std::FILE *f = std::tmpfile();
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    // Besides going back to the start, this is the positioning call that C requires between
    // writing and reading the same stream.
    std::rewind(f);
    return f;
}

// Reads from the start of the block whatever the current position is; n must not exceed the size
// of the block.
std::string Contents(const BufDescriptor *b, std::size_t n) {
    return std::string(reinterpret_cast<const char *>(b->block), n);
}

// Holds an owner handle and, after Open, a buffer handle with its descriptor. Record is set on the
// owner before anything is opened from it, which is how failures on the buffer handle also end up
// in reports.
class BufferTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(aiocreate(&owner, nullptr, nullptr), AIO_SUCCESS);
        aioseterrorfunction(owner, Record);
        aioseterrordata(owner, &reports);
    }
    // Size is the first size of the block and increment its growth step; an increment of 0 makes
    // the block fixed. A failed assertion here leaves only this helper, not the test that called
    // it.
    void Open(std::size_t size, std::size_t increment) {
        ASSERT_EQ(bufopen(&handle, &buffer, size, increment, owner, 1), AIO_SUCCESS);
    }
    // Undoes the opening in reverse: the handle that uses the descriptor, then the descriptor, and
    // the owner last because both were made from it.
    void TearDown() override {
        aioclose(handle);
        bufdelete(buffer);
        aioclose(owner);
    }
    AioHandle *owner = nullptr;
    AioHandle *handle = nullptr;
    BufDescriptor *buffer = nullptr;
    Reports reports;
};

} // namespace

// The block starts empty with a step of 16, so its size stays a multiple of 16 and is at least
// what the write or seek needs.
TEST_F(BufferTest, GrowingBufferGrowsByWholeIncrements) {
    Open(0, 16);
    std::string forty(40, 'x');
    ASSERT_EQ(aiowriteblock(handle, forty.data(), 1, 40, nullptr), AIO_SUCCESS);
    // 40 bytes need three steps of 16, since two give only 32.
    EXPECT_EQ(buffer->size, 48u);
    long pos = -1;
    ASSERT_EQ(aiotell(handle, &pos), AIO_SUCCESS);
    EXPECT_EQ(pos, 40);
    ASSERT_EQ(aioseek(handle, 100, SEEK_SET), AIO_SUCCESS);
    // A seek past the end also grows the block: from 48, position 100 takes four more steps, 48 +
    // 64 = 112.
    EXPECT_EQ(buffer->size, 112u);
    EXPECT_EQ(buffer->position, 100u);
    // A write that exactly fills the room still grows by one increment.
    ASSERT_EQ(aioseek(handle, 104, SEEK_SET), AIO_SUCCESS);
    ASSERT_EQ(aiowriteblock(handle, "12345678", 1, 8, nullptr), AIO_SUCCESS);
    // 104 + 8 is exactly the old size of 112, and one more step gives 128.
    EXPECT_EQ(buffer->size, 128u);
    // Byte writes grow one increment at a time.
    BufDescriptor *bytes = nullptr;
    ASSERT_EQ(bufcreate(owner, &bytes, 0, 16), AIO_SUCCESS);
    for (int i = 0; i < 40; ++i)
        ASSERT_EQ(aiobufferfunctions().writebyte('a' + i % 26, bytes), 'a' + i % 26);
    // Single bytes reach the same size as the block write did, by way of 16 and 32.
    EXPECT_EQ(bytes->size, 48u);
    EXPECT_EQ(bufdelete(bytes), AIO_SUCCESS);
    EXPECT_TRUE(reports.empty());
}

TEST_F(BufferTest, FixedBufferWritesWhatFitsAndRefusesSeeksPastItsEnd) {
    Open(8, 0);
    std::size_t written = 0;
    // Calling the function table directly gives the raw item count, 8 of 10, and leaves the error
    // in the descriptor. No report is made at this level, which is why the later check finds just
    // one.
    EXPECT_EQ(aiobufferfunctions().writeblock("0123456789", 1, 10, buffer), 8u);
    EXPECT_EQ(buffer->errorcode, 5);
    EXPECT_EQ(Contents(buffer, 8), "01234567");

    ASSERT_EQ(aioseek(handle, 2, SEEK_SET), AIO_SUCCESS);
    // From position 2 there is room for 8 - 2 = 6 bytes. The handle call turns the short count
    // into a failure and a report, yet still tells how many were written.
    EXPECT_EQ(aiowriteblock(handle, "abcdefghij", 1, 10, &written), AIO_FAILURE);
    EXPECT_EQ(written, 6u);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], std::make_pair(AIO_SERIOUS, std::string("Write failed : Attempt to write past end of buffer")));

    ASSERT_EQ(aioseek(handle, 3, SEEK_SET), AIO_SUCCESS);
    // The block cannot grow, so position 9 of 8 is refused, and the position stays at 3 instead of
    // being clamped.
    EXPECT_EQ(aioseek(handle, 9, SEEK_SET), AIO_FAILURE);
    EXPECT_EQ(buffer->errorcode, 1);
    EXPECT_EQ(buffer->position, 3u);
    // 3 - 4 is before the start, which has an error code of its own, different from that for a
    // seek past the end.
    EXPECT_EQ(aioseek(handle, -4, SEEK_CUR), AIO_FAILURE);
    EXPECT_EQ(buffer->errorcode, 2);
    EXPECT_EQ(aioseek(handle, 0, 7), AIO_FAILURE);
    EXPECT_EQ(reports.back().second, "Seek failed : Seek 'from' parameter invalid");
    // Printing never grows the block and needs room for the terminator.
    ASSERT_EQ(aioseek(handle, 4, SEEK_SET), AIO_SUCCESS);
    // Four bytes are left from position 4, but "wxyz" needs five with its terminator.
    EXPECT_EQ(aioprintf(handle, nullptr, "%s", "wxyz"), AIO_FAILURE);
    int count = 0;
    // "123" and its terminator fill the four bytes exactly. Neither the count nor the position
    // includes the terminator: 4 + 3 = 7, which also shows that the failed print did not move the
    // position.
    EXPECT_EQ(aioprintf(handle, &count, "%d", 123), AIO_SUCCESS);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(buffer->position, 7u);
}

TEST_F(BufferTest, ReadsStopAtTheEndAndMarkIt) {
    Open(12, 0);
    ASSERT_EQ(aiowriteblock(handle, "ABCDEFGHIJKL", 1, 12, nullptr), AIO_SUCCESS);
    // Filling a fixed block to its last byte is not an error; only a write beyond it is.
    EXPECT_EQ(buffer->errorcode, 0);
    ASSERT_EQ(aioseek(handle, 2, SEEK_SET), AIO_SUCCESS);
    char out[12] = {};
    // Ten bytes remain from position 2, which is two whole items of four. The short read sets the
    // end mark and moves the position to 12, not to 10 where the whole items stop.
    EXPECT_EQ(aiobufferfunctions().readblock(out, 4, 3, buffer), 2u);
    EXPECT_EQ(std::string(out, 8), "CDEFGHIJ");
    EXPECT_NE(aiobufferfunctions().end(buffer), 0);
    long pos = 0;
    ASSERT_EQ(aiotell(handle, &pos), AIO_SUCCESS);
    EXPECT_EQ(pos, 12);

    unsigned char byte = 0;
    ASSERT_EQ(aioseek(handle, 11, SEEK_SET), AIO_SUCCESS);
    // Seeking clears the end mark, even when one byte from the end.
    EXPECT_EQ(aiobufferfunctions().end(buffer), 0);
    EXPECT_EQ(aioreadbyte(handle, &byte, 0), AIO_SUCCESS);
    EXPECT_EQ(byte, 'L');
    // The end is met by the read after the last byte, not by the one that takes it. The last
    // argument chooses whether the end counts as an error: 0 keeps it silent, 1 reports it, and
    // the status is AIO_END in both cases.
    EXPECT_EQ(aioreadbyte(handle, &byte, 0), AIO_END);
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(aioreadbyte(handle, &byte, 1), AIO_END);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], std::make_pair(AIO_SERIOUS, std::string("Unexpected end of input")));
}

TEST_F(BufferTest, CountedTextsFitTheCallersBufferOrFail) {
    Open(0, 16);
    // The count is written as a single byte, so these two functions suit texts of at most 255
    // characters.
    auto writer = [](AioHandle *h, std::int32_t n) { return aiowritebyte(h, n); };
    auto reader = [](AioHandle *h, std::int32_t *n) {
        unsigned char b = 0;
        // Once a count is expected, meeting the end is an error, hence the 1.
        int status = aioreadbyte(h, &b, 1);
        *n = b;
        return status;
    };
    ASSERT_EQ(aiowritecounted(handle, writer, 5, "hello"), AIO_SUCCESS);
    ASSERT_EQ(aiowritecounted(handle, writer, 4, "four"), AIO_SUCCESS);
    ASSERT_EQ(aiowritecounted(handle, writer, 0, nullptr), AIO_SUCCESS);
    // The records take 6, 5 and 1 bytes, 12 in all. Setting the size to the position drops the
    // unused rest of the last 16-byte step.
    ASSERT_EQ(bufextend(buffer, buffer->position), AIO_SUCCESS);
    ASSERT_EQ(aioseek(handle, 0, SEEK_SET), AIO_SUCCESS);

    char text[5];
    char *place = text;
    // Length works both ways: it carries the capacity of the caller's buffer in and the length of
    // the text out, so it is set again before the next read into text.
    std::int32_t length = sizeof text;
    EXPECT_EQ(aioreadcounted(handle, reader, &length, &place, 0), AIO_FAILURE); // the NUL would not fit
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], std::make_pair(AIO_FATAL, std::string("Invalid parameter value")));

    // The second record starts at 6, after one count byte and the five of "hello". The seek is
    // explicit so that the test does not depend on how far the refused read got.
    ASSERT_EQ(aioseek(handle, 6, SEEK_SET), AIO_SUCCESS);
    length = sizeof text;
    // "four" and its terminator fill the five bytes exactly.
    EXPECT_EQ(aioreadcounted(handle, reader, &length, &place, 0), AIO_SUCCESS);
    EXPECT_EQ(length, 4);
    EXPECT_STREQ(text, "four");

    char *allocated = nullptr;
    // With a last argument of 1 the text comes in a new block that the caller must free. Even an
    // empty text gets a block, holding just the terminator, so the size to free is length + 1 = 1.
    EXPECT_EQ(aioreadcounted(handle, reader, &length, &allocated, 1), AIO_SUCCESS);
    EXPECT_EQ(length, 0);
    EXPECT_STREQ(allocated, "");
    aiofree(handle, allocated, 1);

    // With no text place the text is skipped.
    ASSERT_EQ(aioseek(handle, 0, SEEK_SET), AIO_SUCCESS);
    EXPECT_EQ(aioreadcounted(handle, reader, &length, nullptr, 0), AIO_SUCCESS);
    EXPECT_EQ(length, 5);
    long pos = 0;
    ASSERT_EQ(aiotell(handle, &pos), AIO_SUCCESS);
    // Skipping still consumes the whole record, 1 + 5 bytes, so a following read would start at
    // the next count.
    EXPECT_EQ(pos, 6);
}

TEST_F(BufferTest, ReadlineKeepsTheNewlineAndEndsAtTheCapacity) {
    Open(0, 16);
    ASSERT_EQ(aiowriteblock(handle, "ab\ncdefg", 1, 8, nullptr), AIO_SUCCESS);
    // Cuts the block from 16 back to the 8 bytes written; without this the reads below would run
    // on into the unused bytes and not meet the end.
    ASSERT_EQ(bufextend(buffer, 8), AIO_SUCCESS);
    ASSERT_EQ(aioseek(handle, 0, SEEK_SET), AIO_SUCCESS);
    // A capacity of 4 leaves three characters and the terminator. The eight bytes therefore come
    // out as "ab\n" ended by the newline, "cde" by the capacity and "fg" by the end of the data.
    char line[4];
    EXPECT_EQ(aioreadline(handle, line, sizeof line), AIO_SUCCESS);
    EXPECT_STREQ(line, "ab\n");
    EXPECT_EQ(aioreadline(handle, line, sizeof line), AIO_SUCCESS);
    EXPECT_STREQ(line, "cde");
    // Meeting the end after some characters is still a success; AIO_END comes only from a read
    // that got none.
    EXPECT_EQ(aioreadline(handle, line, sizeof line), AIO_SUCCESS);
    EXPECT_STREQ(line, "fg");
    EXPECT_EQ(aioreadline(handle, line, sizeof line), AIO_END);
    // A capacity of 1 holds no character beside the terminator, so it is refused rather than
    // answered with an empty line.
    EXPECT_EQ(aioreadline(handle, line, 1), AIO_FAILURE);
}

TEST(AioCStream, EndOfInputIsReportedOnlyWhenItIsAnError) {
    std::FILE *f = FileWith("A");
    Reports reports;
    AioHandle *h = nullptr;
    ASSERT_EQ(aioopenfile(&h, f, nullptr, nullptr, Record, &reports, nullptr), AIO_SUCCESS);
    unsigned char byte = 0;
    EXPECT_EQ(aioreadbyte(h, &byte, 0), AIO_SUCCESS);
    EXPECT_EQ(byte, 'A');
    EXPECT_EQ(aioreadbyte(h, &byte, 0), AIO_END);
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(aioreadbyte(h, &byte, 1), AIO_END);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], std::make_pair(AIO_SERIOUS, std::string("Unexpected end of input")));

    // Without an error function every report is swallowed; the statuses stay.
    aioseterrorfunction(h, nullptr);
    EXPECT_EQ(aioreadbyte(h, &byte, 1), AIO_END);
    // A null place is a failure and would be reported, but with no error function the count of
    // reports stays at 1.
    EXPECT_EQ(aioreadblock(h, nullptr, 1, 1, nullptr, 0, 0), AIO_FAILURE);
    EXPECT_EQ(reports.size(), 1u);
    EXPECT_EQ(aioclose(h), AIO_SUCCESS);
    std::fclose(f);
}

namespace {
// A stream that takes every write and then says it failed.
int FailingTest(void *) { return 1; }
// Supplies the text that is appended to the report of a failure found by the error test.
const char *FailingReason(void *) { return "disk on fire"; }
int WriteAnything(int byte, void *) { return byte; }
} // namespace

TEST(AioCStream, AFailureCaughtByTheErrorTestIsReportedWithItsReason) {
    Reports reports;
    // Starts from the C stream table and replaces what a byte write uses. The stream below is only
    // the address of an int, so no C stream function left in the table may be called on it.
    AioFunctions functions = aiocstreamfunctions();
    functions.writebyte = WriteAnything;
    functions.ioerrfn = FailingTest;
    functions.reason = FailingReason;
    int stream = 0;
    AioHandle *h = nullptr;
    ASSERT_EQ(aioinstall(&h, nullptr, nullptr, nullptr, &stream, functions, nullptr, Record, &reports, nullptr),
              AIO_SUCCESS);
    // The write itself returns the byte as if it had worked; the failure comes solely from asking
    // the error test afterwards.
    EXPECT_EQ(aiowritebyte(h, 'x'), AIO_FAILURE);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], std::make_pair(AIO_SERIOUS,
                                         std::string("Write failed : detected by installed ioerrfn : disk on fire")));
    // A missing installed function is a fatal handle error.
    h->functions.readbyte = nullptr;
    // The place is null as well, but the report names the handle: the installed functions are
    // checked before the arguments.
    EXPECT_EQ(aioreadbyte(h, nullptr, 0), AIO_FAILURE);
    EXPECT_EQ(reports.back(), std::make_pair(AIO_FATAL, std::string("Invalid abstract i/o handle, NULL or missing "
                                                                    "installed values")));
    // A report longer than the cap is cut to 199 characters.
    std::string longtext(300, 'r');
    aioerror(h, AIO_WARNING, longtext.c_str(), 1, 0);
    EXPECT_EQ(reports.back().second.size(), kAioReportSize - 1);
    aioclose(h);
}

TEST(AioMessages, LinesCarrySeverityProgramFileAndLine) {
    std::FILE *f = std::tmpfile();
    Reports reports;
    AioHandle *h = nullptr;
    ASSERT_EQ(aioopenfile(&h, f, nullptr, nullptr, Record, &reports, nullptr), AIO_SUCCESS);
    // A null program or file and a line of -1 are left out of the text together with their
    // punctuation.
    EXPECT_EQ(aiomessagef(h, 3, "prog", nullptr, -1, "x"), AIO_SUCCESS);
    EXPECT_EQ(aiomessagef(h, 3, "prog", "f", 12, "x"), AIO_SUCCESS);
    EXPECT_EQ(aiomessagef(h, 0, nullptr, "f", -1, "%d%%", 50), AIO_SUCCESS);
    // The "%d" arrives through an argument and must come out unchanged, so the finished text may
    // not be formatted again. The line number 3 is dropped because no file goes with it.
    EXPECT_EQ(aiomessagef(h, 1, nullptr, nullptr, 3, "%s", "a %d b"), AIO_SUCCESS);
    // Severity 5 is outside the accepted range: it is reported and writes nothing, as the four
    // lines read back show.
    EXPECT_EQ(aiomessagef(h, 5, "prog", nullptr, -1, "x"), AIO_FAILURE);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], std::make_pair(AIO_FATAL, std::string("Invalid parameter value")));

    std::rewind(f);
    char text[200] = {};
    std::size_t n = std::fread(text, 1, sizeof text - 1, f);
    EXPECT_EQ(std::string(text, n), "Serious-prog- x\n"
                                    "Serious-prog-f(12)- x\n"
                                    "Information-f- 50%\n"
                                    "Warning- a %d b\n");
    aioclose(h);
    std::fclose(f);
}

TEST(AioBoundedSeek, RefusesPositionsOutsideTheFile) {
    std::FILE *f = FileWith("0123456789");
    Reports reports;
    // The hook is handed over as the extension of the handle, which keeps a pointer to it, so it
    // must live until the handle is closed.
    AioBoundedSeek bounded{aioboundedseekhook};
    AioHandle *h = nullptr;
    ASSERT_EQ(aioopenfile(&h, f, nullptr, nullptr, Record, &reports, &bounded), AIO_SUCCESS);
    long cache = -1;
    // The position just after the last byte is allowed, 10 in a file of ten bytes; 11 is the first
    // one refused. The cache receives the new position.
    EXPECT_EQ(aioseekbounded(h, 10, SEEK_SET, &cache), AIO_SUCCESS);
    EXPECT_EQ(cache, 10);
    EXPECT_EQ(aioseekbounded(h, 11, SEEK_SET, &cache), AIO_FAILURE);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].second, std::string("Seek failed : ") + std::strerror(EINVAL));
    EXPECT_EQ(aioseekbounded(h, 4, SEEK_SET, &cache), AIO_SUCCESS);
    // The order of the cases matters, as each relative seek starts where the last successful one
    // ended: 4 - 4 = 0, one less is refused, 0 + 10 = 10, one more is refused.
    struct Case {
        long offset;
        int origin;
        int status;
    } cases[] = {{-4, SEEK_CUR, AIO_SUCCESS}, {-1, SEEK_CUR, AIO_FAILURE}, {10, SEEK_CUR, AIO_SUCCESS},
                 {1, SEEK_CUR, AIO_FAILURE},  {0, SEEK_END, AIO_SUCCESS},  {-1, SEEK_END, AIO_FAILURE},
                 {-1, SEEK_SET, AIO_FAILURE}};
    for (const auto &c : cases)
        EXPECT_EQ(aioseekbounded(h, c.offset, c.origin, &cache), c.status) << c.offset << " " << c.origin;
    aioclose(h);
    std::fclose(f);
}

namespace {
// An allocator that gives a fixed number of blocks and then fails.
int CountedAllocate(void *context, std::size_t size, void **result) {
    int *left = static_cast<int *>(context);
    if (*left <= 0)
        return AIO_FAILURE;
    // Releases do not give the count back, so it limits all allocations ever made and not the
    // blocks alive at one time.
    --*left;
    *result = ::operator new(size);
    return AIO_SUCCESS;
}
int CountedRelease(void *, void *block, std::size_t) {
    ::operator delete(block);
    return 1;
}
} // namespace

TEST(AioMemory, AFailingAllocatorIsReported) {
    // One block goes to the handle and one to the descriptor, so the request for the 16 bytes is
    // the first to fail.
    int left = 2;
    Reports reports;
    AioHandle *h = nullptr;
    ASSERT_EQ(aioinstall(&h, CountedAllocate, nullptr, &left, nullptr, AioFunctions{}, CountedRelease, Record,
                         &reports, nullptr),
              AIO_SUCCESS);
    BufDescriptor *b = nullptr;
    EXPECT_EQ(bufcreate(h, &b, 16, 0), AIO_FAILURE); // the descriptor fits, its block does not
    EXPECT_EQ(b, nullptr);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], std::make_pair(AIO_SERIOUS, std::string("Failed memory allocation")));
    AioHandle *derived = nullptr;
    // A derived handle needs a block of its own, and none is left.
    EXPECT_EQ(aioderive(&derived, nullptr, h, 3), AIO_FAILURE);
    EXPECT_EQ(aioclose(h), AIO_SUCCESS);
}

TEST(AioHandles, DerivedHandlesShareHooksAndReportsButNotTheDecoderState) {
    Reports reports;
    AioHandle *t = nullptr;
    AioBoundedSeek bounded{aioboundedseekhook};
    std::FILE *f = FileWith("xyz");
    ASSERT_EQ(aioopenfile(&t, f, nullptr, nullptr, Record, &reports, &bounded), AIO_SUCCESS);
    void *state = nullptr;
    // Gives the first handle a decoder state, so that its absence from the copy below means
    // something.
    ASSERT_EQ(aiodecoderstate(t, 32, &state), AIO_SUCCESS);

    AioHandle *copy = nullptr;
    ASSERT_EQ(aioderive(&copy, f, t, 0), AIO_SUCCESS);
    // The extension is shared by address, not duplicated.
    EXPECT_EQ(copy->extension, &bounded);
    EXPECT_EQ(copy->decoderstate, nullptr);
    unsigned char byte = 0;
    EXPECT_EQ(aioreadbyte(copy, &byte, 0), AIO_SUCCESS);
    EXPECT_EQ(byte, 'x');

    AioHandle *bare = nullptr;
    ASSERT_EQ(aioderive(&bare, f, t, 3), AIO_SUCCESS);
    // Mode 3 derives a handle without usable i/o functions, so the read fails; its report still
    // lands in the shared vector. Mode 4 below is out of range.
    EXPECT_EQ(aioreadbyte(bare, &byte, 0), AIO_FAILURE);
    EXPECT_EQ(reports.size(), 1u);
    EXPECT_EQ(aioclose(bare), AIO_SUCCESS);
    EXPECT_EQ(aioderive(&bare, f, t, 4), AIO_FAILURE);
    EXPECT_EQ(reports.back().second, "Invalid parameter value");
    EXPECT_EQ(bufopen(&bare, nullptr, 0, 0, t, 2), AIO_FAILURE);
    aioclose(copy);
    aioclose(t);
    std::fclose(f);
}

namespace {
// An allocator that keeps the size of every block it gave and refuses blocks of a megabyte or more,
// which no text of these tests needs; a release must name the size the block was given with.
struct Ledger {
    std::map<void *, std::size_t> blocks;
    std::size_t largest = 0;
    bool released_with_wrong_size = false;
};
int LedgerAllocate(void *context, std::size_t size, void **result) {
    auto *ledger = static_cast<Ledger *>(context);
    // Noted before the refusal, so that largest also shows requests that were turned down.
    ledger->largest = std::max(ledger->largest, size);
    if (size >= (1u << 20))
        return AIO_FAILURE;
    *result = ::operator new(size);
    ledger->blocks[*result] = size;
    return AIO_SUCCESS;
}
int LedgerRelease(void *context, void *block, std::size_t size) {
    auto *ledger = static_cast<Ledger *>(context);
    auto it = ledger->blocks.find(block);
    if (it == ledger->blocks.end())
        return 0;
    // Once set the flag stays set, so a single check at the end of a test covers every release
    // before it.
    ledger->released_with_wrong_size |= it->second != size;
    ledger->blocks.erase(it);
    ::operator delete(block);
    return 1;
}
// A counted length: four bytes, low byte first.
int ReadLength(AioHandle *h, std::int32_t *length) {
    // Zeroed so that a short read still yields a defined length. The top byte is widened to
    // unsigned before its shift because 0x80 or more shifted by 24 does not fit an int. For
    // example, bytes 3, 1, 0, 0 give 3 + 256 = 259.
    unsigned char bytes[4] = {};
    void *place = bytes;
    int status = aioreadblock(h, &place, 1, 4, nullptr, 0, 1);
    *length =
        static_cast<std::int32_t>(bytes[0] | bytes[1] << 8 | bytes[2] << 16 | std::uint32_t(bytes[3]) << 24);
    return status;
}
// The length is given apart from the bytes, so a test can announce more than it supplies. Length 3
// is written as the bytes 3, 0, 0, 0.
std::string Counted(std::uint32_t length, const std::string &bytes) {
    std::string text;
    for (int shift = 0; shift < 32; shift += 8)
        text += static_cast<char>(length >> shift & 0xFF);
    return text + bytes;
}

// The kinds of input a handle reads: some can tell how many bytes are left, some cannot.
enum class Input { Buffer, File, BoundedFile, Pipe, Memory };
const char *NameOf(Input input) {
    switch (input) {
    case Input::Buffer:
        return "a buffer descriptor";
    case Input::File:
        return "a C stream over a file";
    case Input::BoundedFile:
        return "a file with the bounded seek";
    case Input::Pipe:
        return "a pipe";
    case Input::Memory:
        return "a C stream in memory";
    }
    return "";
}

// A handle with the ledger's hooks over the bytes, read as the kind of input given.
class CountedInput {
  public:
    // Copies the bytes first, since the buffer and the memory stream read them in place from the
    // member. If no stream can be made the constructor may return early with a null handle, which
    // a test should check.
    CountedInput(Input input, const std::string &bytes, Ledger &ledger) : bytes_(bytes) {
        std::FILE *stream = nullptr;
        switch (input) {
        case Input::Buffer:
            buffer_.block = reinterpret_cast<unsigned char *>(bytes_.data());
            buffer_.size = bytes_.size();
            aioinstall(&handle, LedgerAllocate, nullptr, &ledger, &buffer_, aiobufferfunctions(),
                       LedgerRelease, Record, &reports, nullptr);
            // Nothing was opened here, so file_ stays null and the destructor closes only the
            // handle.
            return;
        case Input::File:
        case Input::BoundedFile:
            stream = FileWith(bytes_);
            break;
        case Input::Pipe: {
            int ends[2];
            if (::pipe(ends) != 0)
                return;
            // The bytes fit in the pipe; the writing end is closed, so the reader meets the end.
            if (::write(ends[1], bytes_.data(), bytes_.size()) != static_cast<ssize_t>(bytes_.size()))
                return;
            ::close(ends[1]);
            // The stream takes over the reading end of the pipe, and closing the stream closes it.
            stream = ::fdopen(ends[0], "rb");
            break;
        }
        case Input::Memory:
            stream = ::fmemopen(bytes_.data(), bytes_.size(), "rb");
            break;
        }
        file_ = stream;
        aioinstall(&handle, LedgerAllocate, nullptr, &ledger, stream, aiocstreamfunctions(), LedgerRelease,
                   Record, &reports, input == Input::BoundedFile ? &bounded_ : nullptr);
    }
    ~CountedInput() {
        aioclose(handle);
        if (file_)
            std::fclose(file_);
    }
    AioHandle *handle = nullptr;
    Reports reports;

  private:
    std::string bytes_;
    BufDescriptor buffer_;
    AioBoundedSeek bounded_{aioboundedseekhook};
    std::FILE *file_ = nullptr;
};

const Input kInputs[] = {Input::Buffer, Input::File, Input::BoundedFile, Input::Pipe, Input::Memory};
} // namespace

// A count of two gigabytes before three bytes: whatever the input, the read ends as the short read
// it is, without the count ever being allocated.
TEST(AioCounted, ACountBeyondTheInputEndsItWithoutAllocatingTheCount) {
    for (Input input : kInputs) {
        SCOPED_TRACE(NameOf(input));
        // Declared before the inputs so that it outlives them; their destructors release the
        // handles through it.
        Ledger ledger;
        CountedInput in(input, Counted(0x7FFFFFFF, "abc"), ledger);
        ASSERT_NE(in.handle, nullptr);
        char *text = nullptr;
        std::int32_t length = 0;
        EXPECT_EQ(aioreadcounted(in.handle, ReadLength, &length, &text, 1), AIO_END);
        EXPECT_EQ(text, nullptr);
        EXPECT_EQ(in.reports, (Reports{{AIO_SERIOUS, "Unexpected end of input"}}));
        // The ledger also notes refused requests, so this proves that the two gigabytes were never
        // even asked for.
        EXPECT_LT(ledger.largest, 1u << 20);
        EXPECT_EQ(ledger.blocks.size(), 1u) << "only the handle is left";
        // Skipping the text (no place for it) ends the same way.
        CountedInput skipped(input, Counted(0x7FFFFFFF, "abc"), ledger);
        EXPECT_EQ(aioreadcounted(skipped.handle, ReadLength, &length, nullptr, 0), AIO_END);
        EXPECT_EQ(skipped.reports, (Reports{{AIO_SERIOUS, "Unexpected end of input"}}));
        // The first input is still open in this scope, so its handle counts beside that of the
        // second.
        EXPECT_EQ(ledger.blocks.size(), 2u) << "only the handles are left";
        EXPECT_LT(ledger.largest, 1u << 20);
        EXPECT_FALSE(ledger.released_with_wrong_size);
    }
}

// Long texts from inputs that cannot tell their size arrive whole, in a block of length plus one
// bytes handed over to the caller.
TEST(AioCounted, ALongTextFromAnInputThatCannotTellItsSizeArrivesWhole) {
    // Lengths about the sizes a block grows through.
    for (std::size_t n : {0u, 1u, 65535u, 65536u, 65537u, 131071u, 131072u, 131073u, 300000u}) {
        SCOPED_TRACE(n);
        std::string bytes(n, '\0');
        // Letters that depend on the position reveal a piece that is lost or misplaced while the
        // block grows, and there is no zero byte to cut the comparison below short.
        for (std::size_t i = 0; i < n; ++i)
            bytes[i] = static_cast<char>('a' + i % 26);
        Ledger ledger;
        // The extra bytes after the text show, when read at the end, that the counted read took no
        // more than its count.
        CountedInput in(Input::Memory, Counted(static_cast<std::uint32_t>(n), bytes) + "rest", ledger);
        char *text = nullptr;
        std::int32_t length = 0;
        ASSERT_EQ(aioreadcounted(in.handle, ReadLength, &length, &text, 1), AIO_SUCCESS);
        EXPECT_EQ(static_cast<std::size_t>(length), n);
        EXPECT_EQ(std::string(text), bytes);
        // The caller frees with length + 1, so however the block grew, the one handed over must
        // have been given with exactly that size.
        EXPECT_EQ(ledger.blocks.at(text), n + 1);
        EXPECT_EQ(ledger.blocks.size(), 2u) << "the handle and the text";
        EXPECT_EQ(aiofree(in.handle, text, n + 1), AIO_SUCCESS);
        EXPECT_FALSE(ledger.released_with_wrong_size);
        char rest[5] = {};
        void *place = rest;
        EXPECT_EQ(aioreadblock(in.handle, &place, 1, 4, nullptr, 0, 1), AIO_SUCCESS);
        EXPECT_STREQ(rest, "rest");
        EXPECT_TRUE(in.reports.empty());
    }
}

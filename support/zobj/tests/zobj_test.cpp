#include "support/zobj/zobj.h"

#include "support/base/allocate.h"
#include "support/base/error.h"
#include "support/base/exceptions.h"
#include "support/base/file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {
using Bytes = std::vector<unsigned char>;

// Writes byte fixtures into a private temporary directory and opens them as the current file.
class ZobjReading : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("qp44-zobj-" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override {
        FileClose();
        fs::remove_all(dir);
    }
    // Writes the bytes to a file of that name, opens it and returns its name.
    std::string Open(const Bytes &bytes, const char *file = "fixture.zob") {
        std::string name = (dir / file).string();
        std::ofstream(name, std::ios::binary)
            .write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        EXPECT_EQ(FileOpen(name.c_str()), 1);
        return name;
    }
    // A record whose body holds the bytes, allocated as a read body is.
    static RecordBuffer Body(const Bytes &bytes, std::int32_t tag = 6) {
        RecordBuffer record;
        record.tag = tag;
        record.length = static_cast<std::int32_t>(bytes.size());
        if (!bytes.empty()) {
            record.data.reset(static_cast<unsigned char *>(AllocMemory(bytes.size())));
            std::memcpy(record.data.get(), bytes.data(), bytes.size());
        }
        return record;
    }
    // Runs the read, expects it to fail as a damaged file and returns the message.
    template <class Read> static std::string Failure(Read &&read) {
        int code = GuardedRegion(std::forward<Read>(read));
        EXPECT_EQ(code, 1);
        return ErrorMessage;
    }
    fs::path dir;
};

struct NumberCase {
    Bytes bytes;
    std::int32_t value;
};

const NumberCase kNumbers[] = {
    {{0}, 0},
    {{250}, 250},
    {{251, 0x10}, 16},
    {{251, 251}, 251},
    {{252, 0x34, 0x12}, 0x1234},
    {{253, 0x78, 0x56, 0x34, 0x12}, 0x12345678},
    {{253, 0xFF, 0xFF, 0xFF, 0xFF}, -1},
    {{253, 0x00, 0x00, 0x00, 0x80}, INT32_MIN},
    {{255, 0}, -1},
    {{255, 251, 0xFF}, -256},
    {{255, 253, 0xFF, 0xFF, 0xFF, 0x7F}, INT32_MIN},
};
} // namespace

TEST_F(ZobjReading, NumbersReadTheSameFromTheFileAndFromABody) {
    for (const auto &c : kNumbers) {
        SCOPED_TRACE(::testing::PrintToString(c.bytes));
        RecordBuffer record = Body(c.bytes);
        EXPECT_EQ(RecordReadNumber(record), c.value);
        EXPECT_EQ(record.position, record.length);

        Bytes twice = c.bytes;
        twice.insert(twice.end(), c.bytes.begin(), c.bytes.end());
        Open(twice);
        EXPECT_EQ(FileReadNumber(), c.value);
        EXPECT_EQ(FileReadNumber(), c.value);
        EXPECT_EQ(FileTell(), static_cast<long>(twice.size()));
    }
}

TEST_F(ZobjReading, MalformedNumbersFailAsADamagedFile) {
    struct Case {
        Bytes bytes;
        const char *bodyMessage; // read from a body of exactly these bytes
        const char *fileMessage; // read from a file of exactly these bytes
    } cases[] = {
        {{252, 0x01}, "Buffer overflow", "Read past end of file"},
        {{254, 1, 2, 3, 4, 5, 6, 7, 8}, "Can't handle 64 bit numbers", "Can't handle 64 bit numbers"},
        {{255, 254}, "Can't handle 64 bit numbers", "Can't handle 64 bit numbers"},
        {{255, 255, 0}, "Invalid number", "Invalid number"},
        {{255}, "Buffer overflow", "Read past end of file"},
        {{}, "Buffer overflow", "Read past end of file"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.bytes));
        std::string name = Open(c.bytes);
        RecordBuffer record = Body(c.bytes);
        EXPECT_EQ(Failure([&] { RecordReadNumber(record); }), name + ": " + c.bodyMessage);
        EXPECT_EQ(ErrorCode(), 4);
        EXPECT_EQ(record.data != nullptr, record.length > 0); // the body stays with its reader
        EXPECT_EQ(Failure([] { FileReadNumber(); }), name + ": " + c.fileMessage);
        EXPECT_EQ(ErrorCode(), std::strcmp(c.fileMessage, "Read past end of file") == 0 ? 1 : 4);
    }
}

TEST_F(ZobjReading, CountedStringsStayInsideTheBody) {
    std::string name = Open({});
    // Count 3 with 3 bytes left: accepted, and the position stays at the text.
    RecordBuffer fits = Body({9, 3, 'a', 'b', 'c'});
    RecordReadByte(fits);
    const char *text = nullptr;
    std::int32_t length = -1;
    RecordReadString(fits, text, length);
    EXPECT_EQ(std::string(text, static_cast<std::size_t>(length)), "abc");
    EXPECT_EQ(fits.position, 2);
    EXPECT_EQ(text, reinterpret_cast<const char *>(fits.data.get()) + 2);

    // One byte more than is left, and a negative count.
    for (const Bytes &bytes : {Bytes{4, 'a', 'b', 'c'}, Bytes{255, 0, 'a'}}) {
        RecordBuffer record = Body(bytes);
        EXPECT_EQ(Failure([&] { RecordReadString(record, text, length); }),
                  name + ": Buffer overflow in string");
        EXPECT_EQ(ErrorCode(), 4);
    }

    // An empty string at the very end of the body.
    RecordBuffer empty = Body({0});
    RecordReadString(empty, text, length);
    EXPECT_EQ(length, 0);
    RecordBuffer emptyPooled = Body({0});
    EXPECT_STREQ(RecordReadPoolString(emptyPooled), "");
    EXPECT_EQ(emptyPooled.position, 1);
}

TEST_F(ZobjReading, PooledStringsKeepTheirFirst1023Bytes) {
    Bytes bytes = {252, 0xD0, 0x07}; // 2,000
    std::string text;
    for (int i = 0; i < 2000; ++i)
        text += static_cast<char>('a' + i % 26);
    bytes.insert(bytes.end(), text.begin(), text.end());
    bytes.push_back(7);
    RecordBuffer record = Body(bytes);
    const char *pooled = RecordReadPoolString(record);
    EXPECT_EQ(std::string(pooled), text.substr(0, 1023));
    EXPECT_EQ(record.position, 3 + 2000);
    EXPECT_EQ(RecordReadByte(record), 7);

    record.position = 0;
    EXPECT_EQ(RecordReadPoolString(record), pooled); // equal texts are one pointer
}

TEST_F(ZobjReading, CommentRecordsAnswerTheirPrintFlag) {
    struct Case {
        std::int32_t tag;
        Bytes body;
        int result;
        int printFlag;
        std::int32_t position;
    } cases[] = {
        {20, {0, 1, 0}, 1, 1, 2},      {20, {1, 0, 0}, 1, 0, 2}, {20, {1, 2, 0}, 1, 0, 2},
        {20, {0, 255, 1, 0}, 1, 0, 3}, {2, {0, 1, 0}, 0, -5, 0},
    };
    for (const auto &c : cases) {
        RecordBuffer record = Body(c.body, c.tag);
        int printFlag = -5;
        EXPECT_EQ(RecordIsComment(record, printFlag), c.result);
        EXPECT_EQ(printFlag, c.printFlag);
        EXPECT_EQ(record.position, c.position);
    }
}

TEST_F(ZobjReading, RecordsReadFromTheFile) {
    // A COMMENT with flags 0 and 1 and the text "hi", an empty END_MODULE, then a SECTION.
    Open({20, 5, 0, 1, 2, 'h', 'i', 3, 0, 11, 252, 0x01, 0x01, 0});
    RecordBuffer record;
    FileReadRecordHeader(record);
    EXPECT_EQ(record.tag, 20);
    EXPECT_EQ(record.length, 5);
    EXPECT_EQ(record.data, nullptr);
    FileReadRecordBody(record);
    int printFlag = 0;
    ASSERT_EQ(RecordIsComment(record, printFlag), 1);
    EXPECT_EQ(printFlag, 1);
    EXPECT_STREQ(RecordReadPoolString(record), "hi");

    FileReadRecordHeader(record);
    EXPECT_EQ(record.data, nullptr); // the previous body is freed with the header read
    EXPECT_EQ(record.tag, 3);
    FileReadRecordBody(record);
    EXPECT_EQ(record.data, nullptr);
    EXPECT_EQ(record.position, 0);

    FileReadRecordHeader(record);
    EXPECT_EQ(record.tag, 11);
    EXPECT_EQ(record.length, 257);
    EXPECT_EQ(FileTell(), 13L);
}

TEST_F(ZobjReading, ShortAndDamagedFilesFailWithoutAllocatingTheirLength) {
    static std::size_t largest = 0;
    AllocSetRawAllocator([](std::size_t size) -> void * {
        largest = std::max(largest, size);
        return std::malloc(size);
    });
    struct Case {
        Bytes bytes;
    } cases[] = {
        {{6}},                                 // cut after the tag
        {{6, 253, 0x10}},                      // cut inside the length
        {{6, 4, 1, 2}},                        // cut inside the body
        {{6, 253, 0xF0, 0xFF, 0xFF, 0x7F, 1}}, // a length near 2^31 with one byte behind it
        {{6, 253, 0x00, 0x00, 0x00, 0x01, 9}}, // 16 MB claimed
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.bytes));
        std::string name = Open(c.bytes);
        largest = 0;
        RecordBuffer record;
        EXPECT_EQ(Failure([&] {
                      FileReadRecordHeader(record);
                      FileReadRecordBody(record);
                  }),
                  name + ": Read past end of file");
        EXPECT_EQ(ErrorCode(), 1);
        EXPECT_LE(largest, 4u);
    }
    AllocSetRawAllocator(nullptr);

    // A negative length reads nothing, as a length of 0.
    Open({6, 255, 0, 7});
    RecordBuffer record;
    FileReadRecordHeader(record);
    EXPECT_EQ(record.length, -1);
    FileReadRecordBody(record);
    EXPECT_EQ(record.data, nullptr);
    EXPECT_EQ(FileGetc(), 7);
}

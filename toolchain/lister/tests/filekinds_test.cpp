/*
 * Checks how the lister classifies a file by its content and how its plain-text lister copies one.
 * Each case is written to a temporary file and opened through an Aio handle; zobjgen renders the
 * ZOBJ images from short descriptions. The error callback counts reports in the Input object, so a
 * quiet answer can be told from a reported one. The destructor closes the handle before the stream
 * it reads.
 */
#include "toolchain/lister/lister.h"

#include "tests/tools/zobjgen/zobjgen.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

void Count(int, const char *, void *data) { ++*static_cast<int *>(data); }

// An input handle as the lister makes it, over a temporary file holding the bytes.
class Input {
  public:
    explicit Input(const std::string &bytes) {
        file_ = std::tmpfile();
        std::fwrite(bytes.data(), 1, bytes.size(), file_);
        std::rewind(file_);
        // The hook goes in before the record is handed to aioopenfile. The record is a member
        // because the handle is given its address and uses it until aioclose.
        bounded_.seek = aioboundedseekhook;
        aioopenfile(&handle_, file_, nullptr, nullptr, Count, &reports, &bounded_);
    }
    ~Input() {
        aioclose(handle_);
        std::fclose(file_);
    }
    AioHandle *handle() { return handle_; }
    int reports = 0;

  private:
    std::FILE *file_ = nullptr;
    AioHandle *handle_ = nullptr;
    AioBoundedSeek bounded_;
};

std::string Zobj(const std::string &description) {
    zobjgen::Bytes bytes = zobjgen::Generator().Render(description);
    return std::string(bytes.begin(), bytes.end());
}

const char *Kind(const std::string &bytes) {
    Input in(bytes);
    int row = detectfilekind(in.handle());
    // Detection must stay quiet even when its answer is an unknown format, since that is an
    // ordinary result here and not an error.
    EXPECT_EQ(in.reports, 0);
    long pos = -1;
    EXPECT_EQ(aiotell(in.handle(), &pos), AIO_SUCCESS);
    EXPECT_EQ(pos, 0); // rewound for the lister
    return row < 0 ? "failed" : kFileKinds[row].name;
}

} // namespace

TEST(FileKinds, DetectionFollowsTheTableOrder) {
    const std::string module = "START_MODULE 0x100000 2 4 \"1st\"\nEND_MODULE\n";
    struct Case {
        std::string bytes;
        const char *kind;
    } cases[] = {
        {"", "EMPTY FILE"},
        {Zobj("LINKABLE\n" + module), "ZOBJ LINKABLE UNIT"},
        {Zobj("LINKED_UNIT\n" + module), "ZOBJ LINKED UNIT"},
        {Zobj("LINKABLE\nLIB_INDEX_START\n"), "ZOBJ LINKABLE LIBRARY"},
        {Zobj("LINKED_UNIT\nLIB_INDEX_START\n"), "ZOBJ LINKED UNIT LIBRARY"},
        {Zobj("DEBUG_FILE\nLIB_INDEX_START\n"), "ZOBJ LINKED UNIT LIBRARY"},
        {Zobj("DEBUG_FILE\n" + module), "ZOBJ DEBUG FILE"},
        // Near misses are binary: a header with a body, a wrong second record, a truncated integer.
        {Zobj("TAG 1 <00>\n" + module), "UNKNOWN BINARY FORMAT"},
        {Zobj("LINKABLE\nEND_MODULE\n"), "UNKNOWN BINARY FORMAT"},
        {Zobj("LINKABLE\nRAW <fc 02>\n"), "UNKNOWN BINARY FORMAT"},
        {"\x01", "UNKNOWN BINARY FORMAT"},
        {"hello\tworld\r\n\v\f", "TEXT FILE"},
        {"del\x7f", "UNKNOWN BINARY FORMAT"},
        {std::string(kTextProbe, 'x') + '\x01', "TEXT FILE"}, // only the first 10,240 bytes count
        {std::string(kTextProbe - 1, 'x') + '\x01', "UNKNOWN BINARY FORMAT"},
    };
    // The last two rows pin the probe limit: with kTextProbe letters the control byte lies just
    // past the probed part, with one letter fewer it is the last probed byte and makes the file
    // binary.
    for (const auto &c : cases)
        EXPECT_STREQ(Kind(c.bytes), c.kind) << c.bytes.substr(0, 16);
}

TEST(FileKinds, TheTextListerEndsWithANewlineOrFails) {
    struct Case {
        std::string in;
        std::string out;
        int status;
    } cases[] = {
        {"a\nb", "a\nb\n", AIO_SUCCESS},
        {"a\n", "a\n", AIO_SUCCESS},
        {"ab\x02z", "ab", AIO_FAILURE},
    };
    // "a\nb" gains a newline and "a\n" gets no second one. Byte 2 in "ab\x02z" stops the copy
    // after "ab", with a failure status but no report.
    for (const auto &c : cases) {
        Input in(c.in);
        std::FILE *outfile = std::tmpfile();
        AioHandle *out = nullptr;
        ASSERT_EQ(aioopenfile(&out, outfile, nullptr, nullptr, nullptr, nullptr, nullptr), AIO_SUCCESS);
        EXPECT_EQ(listtext(in.handle(), out, nullptr), c.status);
        std::fflush(outfile);
        std::rewind(outfile);
        char text[16] = {};
        std::size_t n = std::fread(text, 1, sizeof text, outfile);
        // The string is built from the count read, because text carries no terminator when the
        // output fills it.
        EXPECT_EQ(std::string(text, n), c.out);
        EXPECT_EQ(in.reports, 0);
        aioclose(out);
        std::fclose(outfile);
    }
}

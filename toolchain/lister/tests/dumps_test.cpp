#include "toolchain/lister/decoder.h"
#include "toolchain/lister/dumps.h"
#include "toolchain/lister/lister.h"

#include "tests/tools/romhexgen/romhexgen.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Reports {
    std::vector<std::pair<int, std::string>> seen;
};

void Collect(int severity, const char *message, void *data) {
    static_cast<Reports *>(data)->seen.emplace_back(severity, message);
}

// A handle over a temporary file, as the lister makes its input (with the bounded seek) and output.
class File {
  public:
    explicit File(const std::string &bytes = "") {
        file_ = std::tmpfile();
        std::fwrite(bytes.data(), 1, bytes.size(), file_);
        std::rewind(file_);
        bounded_.seek = aioboundedseekhook;
        aioopenfile(&handle_, file_, nullptr, nullptr, Collect, &reports, &bounded_);
    }
    ~File() {
        aioclose(handle_);
        std::fclose(file_);
    }
    AioHandle *handle() { return handle_; }
    std::string Contents() {
        std::fflush(file_);
        std::rewind(file_);
        std::string text;
        for (int c; (c = std::fgetc(file_)) != EOF;)
            text += static_cast<char>(c);
        return text;
    }
    Reports reports;

  private:
    std::FILE *file_ = nullptr;
    AioHandle *handle_ = nullptr;
    AioBoundedSeek bounded_;
};

std::string Bytes(std::initializer_list<int> values) {
    std::string bytes;
    for (int v : values)
        bytes += static_cast<char>(v);
    return bytes;
}

std::string ReadExpected(const std::string &name) {
    std::ifstream in(std::string(LISTER_TESTS_DIR) + "/expected/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Every instruction of the input as "mnemonic operand/length/readahead" (operand only when direct).
std::vector<std::string> DecodeAll(const std::string &bytes, int variant) {
    File in(bytes);
    EXPECT_EQ(decoderopen(in.handle(), variant), AIO_SUCCESS);
    std::vector<std::string> out;
    DecodedInstruction d;
    while (decodeinstruction(in.handle(), &d, 0) == AIO_SUCCESS) {
        std::string text = d.mnemonic != nullptr ? d.mnemonic : "<none>";
        if (d.direct)
            text += " " + std::to_string(d.operand);
        text += "/" + std::to_string(d.length) + "/" + std::to_string(d.readahead);
        out.push_back(text);
    }
    return out;
}

} // namespace

TEST(Decoder, PrefixSequencesAndFloatingPointPairs) {
    struct Case {
        std::string bytes;
        int variant;
        std::vector<std::string> expected;
    } cases[] = {
        // pfix 1, then opr with operand 0x15: one operate instruction of the variant's table.
        {Bytes({0x21, 0xF5}), kVariantC2C4, {"stopp/2/0"}},
        {Bytes({0x21, 0xF5}), kVariantC1, {"smacinit/2/0"}},
        {Bytes({0x21, 0xF5}), kVariantC1Plus, {"longinit/2/0"}},
        // nfix 0 complements to -1, then ajw shifts in 0xD.
        {Bytes({0x60, 0xBD}), kVariantC2C4, {"ajw -3/2/0"}},
        // ldc 0x22 and opr 0xAB pair as one floating-point instruction, except in the C1 set.
        {Bytes({0x22, 0x42, 0x2A, 0xFB}), kVariantC2C4, {"fpurn/4/0"}},
        {Bytes({0x22, 0x42, 0x2A, 0xFB}), kVariantC1Plus, {"fpurn/4/0"}},
        {Bytes({0x22, 0x42, 0x2A, 0xFB}), kVariantC1, {"ldc 34/2/0", "opr 171/2/0"}},
        // An ldc whose code is no entry: the sequence read ahead is kept and comes next.
        {Bytes({0x40, 0x2A, 0xFB}), kVariantC2C4, {"ldc 0/1/2", "fpentry/2/0"}},
        {Bytes({0x41, 0xF9}), kVariantC2C4, {"ldc 1/1/1", "gt/1/0"}},
        // An ldc at the end: the read-ahead met the end.
        {Bytes({0x44}), kVariantC2C4, {"ldc 4/1/-1"}},
        // The end of input inside a sequence delivers it as it stands.
        {Bytes({0x21, 0x22}), kVariantC2C4, {"pfix 18/2/0"}},
        {Bytes({0x60}), kVariantC2C4, {"nfix -1/1/0"}},
        // pfix with operand 0 ends the sequence; the C1 sets call 0x9 fcall.
        {Bytes({0x20, 0x93}), kVariantC2C4, {"pfix 0/1/0", "call 3/1/0"}},
        {Bytes({0x20, 0x93}), kVariantC1, {"pfix 0/1/0", "fcall 3/1/0"}},
        // Negative operate codes through nfix.
        {Bytes({0x60, 0xF0}), kVariantC2C4, {"swapqueue/2/0"}},
        {Bytes({0x60, 0xFF}), kVariantC2C4, {"fpstall/2/0"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DecodeAll(c.bytes, c.variant), c.expected) << "variant " << c.variant;
}

TEST(Decoder, LongPrefixRunsWrapInThirtyTwoBits) {
    // Twenty pfix 0xF bytes shift the operand far beyond 32 bits; the operand register wraps.
    EXPECT_EQ(DecodeAll(std::string(20, '\x2F'), kVariantC2C4), std::vector<std::string>{"pfix -1/20/0"});
    EXPECT_EQ(DecodeAll(std::string(20, '\x2F') + '\x40', kVariantC2C4),
              std::vector<std::string>{"ldc -16/21/-1"});
}

TEST(Decoder, EndOfInputIsReportedOnlyWhenAsked) {
    File in("");
    ASSERT_EQ(decoderopen(in.handle(), kVariantC2C4), AIO_SUCCESS);
    DecodedInstruction d;
    EXPECT_EQ(decodeinstruction(in.handle(), &d, 0), AIO_END);
    EXPECT_TRUE(in.reports.seen.empty());
    EXPECT_EQ(decodeinstruction(in.handle(), &d, 1), AIO_END);
    ASSERT_EQ(in.reports.seen.size(), 1u);
    EXPECT_EQ(in.reports.seen[0], std::make_pair(AIO_ERROR, std::string("Unexpected end of input")));
}

TEST(Dumps, HexDumpLayout) {
    File in("AB\x01\xff"
            "C");
    File out;
    ASSERT_EQ(hexdump(in.handle(), out.handle(), 5, 0x10), AIO_SUCCESS);
    EXPECT_EQ(out.Contents(),
              "00000010 414201FF 43" + std::string(24, ' ') + std::string(6, ' ') + "AB..C\n");

    std::string seventeen;
    for (int i = 0; i < 17; ++i)
        seventeen += static_cast<char>(0x30 + i);
    File in17(seventeen);
    File out17;
    // The address wraps at 32 bits; a count beyond the end of input dumps what is there.
    ASSERT_EQ(hexdump(in17.handle(), out17.handle(), 100, 0xFFFFFFF8u), AIO_SUCCESS);
    EXPECT_EQ(out17.Contents(), "FFFFFFF8 30313233 34353637 38393A3B 3C3D3E3F      0123456789:;<=>?\n"
                                "00000008 40" +
                                    std::string(33, ' ') + std::string(6, ' ') + "@\n");
}

TEST(Dumps, CodeDumpShowsTheLastInstructionWhole) {
    // A 9-byte ldc (its operand wraps to 0x23456789), then ldc 1: a range of 3 bytes still shows
    // the first one whole, across two lines, and stops.
    std::string bytes = Bytes({0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28, 0x49, 0x41});
    File in(bytes);
    File out;
    ASSERT_EQ(codedump(in.handle(), out.handle(), 3, 0x1000, 1, kVariantC2C4), AIO_SUCCESS);
    EXPECT_EQ(out.Contents(), "00001000 21 22 23 24 25 26 27 28" + std::string(34, ' ') + "!\"#$%&'(\n" +
                                  "00001008 49                      ldc      591751049               I\n");
}

TEST(Dumps, CodeDumpOfInstructionsTooLongToKeep) {
    // A 41-byte ldc (forty pfix bytes) is read again from the input; the ldc 1 read ahead after it
    // and the gt read ahead after that still come next.
    std::string bytes = std::string(40, '\x2F') + Bytes({0x40, 0x41, 0xF9});
    File in(bytes);
    File out;
    ASSERT_EQ(codedump(in.handle(), out.handle(), bytes.size(), 0, 1, kVariantC2C4), AIO_SUCCESS);
    std::string prefixes = " 2F 2F 2F 2F 2F 2F 2F 2F" + std::string(34, ' ') + "////////\n";
    EXPECT_EQ(out.Contents(), "00000000" + prefixes + "00000008" + prefixes + "00000010" + prefixes + "00000018" +
                                  prefixes + "00000020" + prefixes +
                                  "00000028 40                      ldc      -16                     @\n"
                                  "00000029 41                      ldc      1                       A\n"
                                  "0000002A F9                      gt                               .\n");
}

TEST(Dumps, GoldenCodeDumpOfEveryMnemonicRow) {
    const std::pair<int, const char *> variants[] = {{kVariantC2C4, "code-rows-c2c4.out"},
                                                     {kVariantC1, "code-rows-c1.out"},
                                                     {kVariantC1Plus, "code-rows-c1plus.out"}};
    for (auto [variant, expected] : variants) {
        romhexgen::Bytes rows = romhexgen::TableRows(variant);
        File in(std::string(rows.begin(), rows.end()));
        File out;
        ASSERT_EQ(codedump(in.handle(), out.handle(), rows.size(), 0, 1, variant), AIO_SUCCESS);
        EXPECT_EQ(out.Contents(), ReadExpected(expected)) << expected;
        EXPECT_TRUE(in.reports.seen.empty());
    }
}

TEST(Dumps, FileRanges) {
    std::string bytes(64, '\0');
    for (int i = 0; i < 64; ++i)
        bytes[i] = static_cast<char>('a' + i % 26);
    struct Case {
        const char *start, *end, *origin;
        std::string expected;
        int status;
    } cases[] = {
        {"0x10", "0x15", nullptr, "00000010 71727374 75" + std::string(30, ' ') + "qrstu\n", AIO_SUCCESS},
        {"16", "025", "0x100", "00000100 71727374 75" + std::string(30, ' ') + "qrstu\n", AIO_SUCCESS},
        // An end below the start dumps nothing and succeeds.
        {"0x20", "0x10", nullptr, "", AIO_SUCCESS},
        // The bounded seek refuses a start outside the file.
        {"65", nullptr, nullptr, "", AIO_FAILURE},
        {"-1", nullptr, nullptr, "", AIO_FAILURE},
        {"0x3e", nullptr, nullptr, "0000003E 6B6C" + std::string(37, ' ') + "kl\n", AIO_SUCCESS},
        {"1x", nullptr, nullptr, "", AIO_FAILURE},
    };
    for (const Case &c : cases) {
        File in(bytes);
        File out;
        ListerOptions options;
        if (c.start)
            options.start = c.start;
        if (c.end)
            options.end = c.end;
        if (c.origin)
            options.origin = c.origin;
        EXPECT_EQ(dumpfile(in.handle(), out.handle(), &options), c.status) << c.start;
        EXPECT_EQ(out.Contents(), c.expected) << c.start;
        EXPECT_EQ(in.reports.seen.empty(), c.status == AIO_SUCCESS) << c.start;
    }
}

TEST(Dumps, PositionsAreCIntegerLiterals) {
    const std::pair<const char *, long> good[] = {
        {"0", 0}, {"10", 10}, {"0x1F", 31}, {"017", 15}, {"-4", -4}};
    for (auto [text, value] : good) {
        long parsed = 99;
        EXPECT_TRUE(parseposition(text, &parsed)) << text;
        EXPECT_EQ(parsed, value) << text;
    }
    for (const char *text : {"", "x", "0x", "12a", " 1", "1 ", "08", "99999999999999999999999"}) {
        long parsed = 0;
        EXPECT_FALSE(parseposition(text, &parsed)) << text;
    }
}

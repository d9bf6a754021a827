/*
 * Checks the image-file code by round trips between files in a temporary directory and a fake
 * target memory. Known pattern bytes are dumped as hex, S-record or binary files, loaded back with
 * FillImage and compared byte for byte, while the fake memory's log of writes shows how a load was
 * split up. Hand-written and deliberately damaged files pin down what the reader accepts and where
 * it stops. Some tests run objcopy, xxd, od, grep and head through the shell, so these must be
 * installed. The last two tests need no files: they cover the naming of core dump files and the
 * copying and comparing of segments.
 */
#include "memory/imagefiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Target memory made of byte ranges; an access outside them throws, as a space's would fail.
class RangeMemory : public MemoryInterface {
  public:
    struct Range {
        std::uint32_t base;
        std::vector<unsigned char> bytes;
    };

    void Add(std::uint32_t base, std::uint32_t size, unsigned char fill = 0) {
        ranges.push_back({base, std::vector<unsigned char>(size, fill)});
    }
    // Finds the range that holds the whole access, so one that spans two adjacent ranges throws.
    // The subtraction is unsigned: an address below the base wraps to a huge offset and fails the
    // size check. The length is compared with the bytes left after the offset, because address +
    // length could overflow.
    unsigned char *At(std::uint32_t address, std::uint32_t length) {
        for (Range &r : ranges)
            if (address - r.base < r.bytes.size() && length <= r.bytes.size() - (address - r.base))
                return r.bytes.data() + (address - r.base);
        throw std::out_of_range("address not known");
    }
    void PeekBytes(std::uint32_t a, std::uint32_t n, unsigned char *b, int device) override {
        devices.push_back(device);
        // A length of 0 skips the lookup, so an empty access succeeds at any address.
        if (n)
            std::copy_n(At(a, n), n, b);
    }
    void PokeBytes(std::uint32_t a, std::uint32_t n, const unsigned char *b, int device) override {
        devices.push_back(device);
        // Logged before At can throw, so a write that fails is in the log too.
        pokes.push_back({a, n});
        if (n)
            std::copy_n(b, n, At(a, n));
    }
    // Stubs for the pure virtual methods. Data moves only through the two byte methods above, so
    // code that dumped through PeekWord would read zeros and fail the comparisons.
    std::uint32_t PeekWord(std::uint32_t, int) override { return 0; }
    void PokeWord(std::uint32_t, std::uint32_t, int) override {}
    void MemSet(std::uint32_t, std::uint32_t, unsigned char, int) override {}

    std::vector<Range> ranges;
    // The device argument of each PeekBytes and PokeBytes call, in call order.
    std::vector<int> devices;
    // Address and length of each PokeBytes call; the tests compare it to see how a load was cut
    // into writes.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> pokes;
};

// A byte pattern that differs from one byte to the next and from one 256-byte block to the next.
std::vector<unsigned char> Pattern(std::uint32_t size) {
    std::vector<unsigned char> bytes(size);
    // 7 * 256 is 0 modulo 256, so without the block term each 256-byte block would be the same and
    // a misplaced block would go unnoticed. With it, byte 0 is 0x01 and byte 256 is 1792 + 13 + 1
    // = 1806, stored as 0x0E.
    for (std::uint32_t i = 0; i < size; ++i)
        bytes[i] = static_cast<unsigned char>(i * 7 + (i >> 8) * 13 + 1);
    return bytes;
}

// Each test works in a fresh directory of its own.
class ImageFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "imagefiles.XXXXXX").string();
        // mkdtemp replaces the six X characters in place, so tmpl holds the real name only after
        // this call.
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string Path(const std::string &name) const { return (dir / name).string(); }

    void WriteText(const std::string &name, const std::string &text) const {
        // The temporary stream closes at the end of the statement, so the file is complete before
        // a test opens it. Binary mode keeps the CR and LF characters as given.
        std::ofstream(Path(name), std::ios::binary) << text;
    }
    std::string ReadText(const std::string &name) const {
        std::ifstream in(Path(name), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // Dumps the range of the memory into a file of the kind.
    void Dump(MemoryInterface &memory, const std::string &name, int kind, std::uint32_t address,
              std::uint32_t length) const {
        std::FILE *f = std::fopen(Path(name).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        EXPECT_TRUE(DumpImage(memory, f, kind, address, length, 0));
        // Closing flushes the buffered output; the file must be complete before it is read back or
        // given to a tool.
        std::fclose(f);
    }

    ImageReader::Result Fill(MemoryInterface &memory, const std::string &name, int kind,
                             std::uint32_t offset = 0, int device = 0) const {
        std::FILE *f = std::fopen(Path(name).c_str(), "rb");
        // ASSERT_NE needs a function returning void, so a missing file is reported here and the
        // method returns by hand.
        EXPECT_NE(f, nullptr) << name;
        if (!f)
            return ImageReader::kReadError;
        ImageReader::Result result = FillImage(memory, f, kind, offset, device);
        std::fclose(f);
        return result;
    }

    // Runs a shell command in the test's directory; its exit status.
    int Shell(const std::string &command) const {
        std::string line = "cd '" + dir.string() + "' && " + command;
        // The cd happens in the child shell, so the test process keeps its own working directory.
        // Callers only compare the result with 0, which means success.
        return std::system(line.c_str());
    }

    // Memory with RAM at 0x80000000 holding the pattern.
    static RangeMemory PatternMemory(std::uint32_t size) {
        RangeMemory m;
        m.ranges.push_back({0x80000000u, Pattern(size)});
        return m;
    }

    fs::path dir;
};

TEST_F(ImageFiles, HexLinesHoldAThirtyTwoBitAddressAndUpToThirtyTwoBytes) {
    std::vector<unsigned char> bytes = Pattern(40);
    std::string out;
    // 33 bytes are one more than a line holds, so the last one gets a line of its own at
    // 0x80000000 + 32 = 0x80000020.
    FormatHexRecords(out, 0x80000000u, bytes.data(), 33);
    std::string expected = "80000000";
    for (int i = 0; i < 32; ++i) {
        char b[4];
        std::snprintf(b, sizeof b, " %02x", bytes[i]);
        expected += b;
    }
    char last[32];
    std::snprintf(last, sizeof last, "\n80000020 %02x\n", bytes[32]);
    expected += last;
    EXPECT_EQ(out, expected);

    out.clear();
    const unsigned char three[] = {0x00, 0xAB, 0x0F};
    // The address is written without leading zeros, and the call with length 0 appends nothing.
    FormatHexRecords(out, 0x10, three, 3);
    FormatHexRecords(out, 0, three, 0);
    EXPECT_EQ(out, "10 00 ab 0f\n");
}

TEST_F(ImageFiles, SRecordPiecesAreFramedAndChecksummed) {
    const unsigned char bytes[] = {0x01, 0x02, 0xFF};
    std::string out;
    FormatSRecords(out, 0x80000010u, bytes, 3);
    // count 8, address 80 00 00 10, data 01 02 FF: sum 0x19A, low byte 0x9A, checksum 0x65
    EXPECT_EQ(out, "S0030000FC\nS308800000100102FF65\nS9030000FC\n");

    std::vector<unsigned char> many = Pattern(70);
    out.clear();
    FormatSRecords(out, 0x100, many.data(), many.size());
    std::istringstream lines(out);
    std::vector<std::string> got;
    for (std::string line; std::getline(lines, line);)
        got.push_back(line);
    // 70 bytes make records of 32, 32 and 6, and the S0 and S9 lines bring the total to 5.
    ASSERT_EQ(got.size(), 5u);
    // The count covers address, data and checksum: 4 + 32 + 1 = 37 = 0x25, and for the last 6
    // bytes 4 + 6 + 1 = 11 = 0x0B.
    EXPECT_EQ(got[1].substr(0, 12), "S32500000100");
    EXPECT_EQ(got[2].substr(0, 12), "S32500000120");
    EXPECT_EQ(got[3].substr(0, 12), "S30B00000140"); // 6 bytes left
    EXPECT_EQ(got[3].size(), 4u + 2 * 0x0Bu);
}

TEST_F(ImageFiles, DumpsOfEveryKindLoadBackAndAnOffsetMovesEveryRecord) {
    RangeMemory source = PatternMemory(40000);
    // Refers into source.ranges, so no range may be added to source while this is in use.
    const std::vector<unsigned char> &pattern = source.ranges[0].bytes;
    const struct {
        int kind;
        const char *file;
    } cases[] = {{kImageHex, "f.hex"}, {kImageSRecord, "f.srec"}, {kImageBinary, "f.bin"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        Dump(source, c.file, c.kind, 0x80000000u, 40000);

        RangeMemory copy;
        copy.Add(0x80000000u, 40000);
        // Hex and S-record files carry their own addresses, so the offset is added to those. A
        // binary file has none, and the offset alone says where it goes.
        std::uint32_t base = c.kind == kImageBinary ? 0x80000000u : 0;
        EXPECT_EQ(Fill(copy, c.file, c.kind, base, 1), ImageReader::kEnd);
        EXPECT_EQ(copy.ranges[0].bytes, pattern);
        EXPECT_EQ(copy.devices.back(), 1);

        RangeMemory moved;
        // The 0xEE fill shows that the 0x100 bytes below the moved image stay untouched.
        moved.Add(0x80000000u, 40000 + 0x100, 0xEE);
        EXPECT_EQ(Fill(moved, c.file, c.kind, base + 0x100), ImageReader::kEnd);
        std::vector<unsigned char> expected(0x100, 0xEE);
        expected.insert(expected.end(), pattern.begin(), pattern.end());
        EXPECT_EQ(moved.ranges[0].bytes, expected);
    }
    // The S-record file is framed in pieces of 16,384 bytes: 16,384, 16,384 and 7,232.
    std::istringstream lines(ReadText("f.srec"));
    std::vector<std::uint32_t> pieces;
    for (std::string line; std::getline(lines, line);) {
        if (line == "S0030000FC")
            pieces.push_back(0);
        else if (line.rfind("S3", 0) == 0)
            pieces.back() += static_cast<std::uint32_t>(line.size() - 14) / 2;
        else
            EXPECT_EQ(line, "S9030000FC");
    }
    EXPECT_EQ(pieces, (std::vector<std::uint32_t>{16384, 16384, 7232}));
}

TEST_F(ImageFiles, AnOffsetWrapsAroundThirtyTwoBits) {
    // 0xFFFFFFF0 + 0x20 is 0x100000010, which keeps only its low 32 bits: 0x10.
    WriteText("w.hex", "fffffff0 01 02\n");
    RangeMemory m;
    m.Add(0x10, 2);
    EXPECT_EQ(Fill(m, "w.hex", kImageHex, 0x20), ImageReader::kEnd);
    EXPECT_EQ(m.ranges[0].bytes, (std::vector<unsigned char>{1, 2}));
}

TEST_F(ImageFiles, DumpOfNothingWritesAnEmptyFile) {
    RangeMemory m = PatternMemory(16);
    for (int kind : {kImageHex, kImageSRecord, kImageBinary}) {
        // Even the S-record kind writes no S0 and S9 frame when there is nothing to dump. The
        // three kinds share one file name, as opening with "wb" empties the file first.
        Dump(m, "empty", kind, 0x80000000u, 0);
        EXPECT_TRUE(fs::exists(Path("empty")));
        EXPECT_EQ(fs::file_size(Path("empty")), 0u);
    }
}

TEST_F(ImageFiles, BinaryFilesLoadInSixtyFourBytePiecesAtARunningOffset) {
    RangeMemory source = PatternMemory(200);
    Dump(source, "f.bin", kImageBinary, 0x80000000u, 200);
    RangeMemory m;
    m.Add(0x80000400u, 200);
    EXPECT_EQ(Fill(m, "f.bin", kImageBinary, 0x80000400u), ImageReader::kEnd);
    // 200 bytes are three pieces of 64 and a rest of 8; the last piece starts at 0x80000400 + 192
    // = 0x800004C0.
    EXPECT_EQ(m.pokes, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{
                           {0x80000400u, 64}, {0x80000440u, 64}, {0x80000480u, 64}, {0x800004C0u, 8}}));
    EXPECT_EQ(m.ranges[0].bytes, source.ranges[0].bytes);
}

TEST_F(ImageFiles, HexRecordsEndAtEveryLineEnd) {
    // A blank before the line end, CRLF line ends, empty lines, tabs and a comma as separators, a
    // line of only an address, a last line without a line end.
    WriteText("h.hex", "\n\n10 01 02 \r\n11 03\r\n\r\n  12\t04,05\n20\n30 a\n40 0ff");
    RangeMemory m;
    m.Add(0x10, 0x40, 0xEE);
    EXPECT_EQ(Fill(m, "h.hex", kImageHex), ImageReader::kEnd);
    // The line holding only address 20 makes no write at all. The record at 0x11 comes after the
    // one at 0x10 and overwrites its second byte, so 0x11 ends up as 3.
    EXPECT_EQ(m.pokes, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{
                           {0x10, 2}, {0x11, 1}, {0x12, 2}, {0x30, 1}, {0x40, 1}}));
    EXPECT_EQ(m.At(0x10, 4)[0], 1);
    EXPECT_EQ(m.At(0x11, 1)[0], 3);
    EXPECT_EQ(m.At(0x12, 2)[1], 5);
    EXPECT_EQ(m.At(0x30, 1)[0], 0x0A);
    // Three digits are accepted here because the limit is on the value: 0ff is 255.
    EXPECT_EQ(m.At(0x40, 1)[0], 0xFF);
}

TEST_F(ImageFiles, RefusedFilesStopTheFillAndKeepWhatWasWritten) {
    RangeMemory source = PatternMemory(256);
    Dump(source, "good.hex", kImageHex, 0x80000000u, 256);
    Dump(source, "good.srec", kImageSRecord, 0x80000000u, 256);
    const std::string hex = ReadText("good.hex");
    const std::string srec = ReadText("good.srec");
    // Both offsets mark the start of the second data line. In the S-record file that is the third
    // line, since S0 comes first.
    const std::size_t hexLine2 = hex.find('\n') + 1;
    const std::size_t srecLine3 = srec.find('\n', srec.find('\n') + 1) + 1;

    std::string badChecksum = srec;
    badChecksum[srec.find('\n', srecLine3) - 1] ^= 1;
    std::string s1 = srec;
    s1.replace(srecLine3, 2, "S1");
    std::string s7 = srec;
    // The checksum is correct (0x05 inverted is 0xFA), so it is the record type that gets refused.
    s7.replace(srecLine3, 0, "S70500000000FA\n");
    std::string noHeader = srec.substr(srec.find('\n') + 1);
    std::string longLine = srec;
    // 40 blanks, 10 characters of record and 30 blanks make 80, one over the limit.
    longLine.replace(srecLine3, 0, std::string(40, ' ') + "S9030000FC" + std::string(30, ' ') + "\n");
    std::string shortRecord = srec;
    shortRecord.replace(srecLine3, 0, "S3050000\n");
    std::string sixtyFive = hex;
    std::string moreValues; // 33 more values make 65 on the second line
    for (int i = 0; i < 33; ++i)
        moreValues += " 5a";
    sixtyFive.replace(hex.find('\n', hexLine2), 0, moreValues);
    std::string bigValue = hex;
    // Skips the 8 address digits and the blank to reach the first value; 100 is 256, one more than
    // a byte holds.
    bigValue.replace(hexLine2 + 9, 2, "100");
    std::string bigAddress = hex;
    // A ninth digit turns 80000020 into 180000020, which needs 33 bits.
    bigAddress.replace(hexLine2, 0, "1");
    std::string notHex = hex;
    notHex.replace(hexLine2 + 9, 2, "zz");

    const struct {
        const char *name;
        int kind;
        std::string text;
    } cases[] = {
        {"bad checksum", kImageSRecord, badChecksum},
        {"S1 record", kImageSRecord, s1},
        {"S7 record", kImageSRecord, s7},
        {"data before S0", kImageSRecord, noHeader},
        {"line over 79 characters", kImageSRecord, longLine},
        {"record shorter than 10", kImageSRecord, shortRecord},
        {"65 values", kImageHex, sixtyFive},
        {"value above 0xff", kImageHex, bigValue},
        {"address above 32 bits", kImageHex, bigAddress},
        {"value not hexadecimal", kImageHex, notHex},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        WriteText("bad", c.text);
        RangeMemory m;
        m.Add(0x80000000u, 256, 0xEE);
        EXPECT_EQ(Fill(m, "bad", c.kind), ImageReader::kRefused);
        // Everything before the damaged line was written, nothing after it.
        if (c.text != noHeader) {
            // The first data line fills bytes 0 to 31, so byte 31 shows it was written whole. The
            // file without S0 is left out because it is refused before any data.
            EXPECT_EQ(m.At(0x80000000u, 32)[31], source.ranges[0].bytes[31]);
        }
        // The last byte of the 256: still 0xEE, while the pattern would have put 0xFA there.
        EXPECT_EQ(m.At(0x800000E0u, 32)[31], 0xEE);
    }
}

TEST_F(ImageFiles, SRecordsAcceptEitherCaseCrLfAndRepeatedFrames) {
    RangeMemory source = PatternMemory(100);
    Dump(source, "f.srec", kImageSRecord, 0x80000000u, 100);
    std::string text = ReadText("f.srec");
    std::string crlf;
    for (char c : text) {
        if (c == '\n')
            crlf += '\r';
        // Lower-cases the hex digits but leaves the S of each record type as it is.
        crlf += static_cast<char>(std::tolower(static_cast<unsigned char>(c)) == 's' ? c : std::tolower(c));
    }
    // An S9 in the middle does not end the file, and neither does an empty line.
    crlf.insert(crlf.find('\n') + 1, "S9030000FC\r\n\r\n");
    WriteText("crlf.srec", crlf);
    RangeMemory m;
    m.Add(0x80000000u, 100);
    // The data records come after the inserted S9 with no new S0 between them, so one S0 is enough
    // for the rest of the file.
    EXPECT_EQ(Fill(m, "crlf.srec", kImageSRecord), ImageReader::kEnd);
    EXPECT_EQ(m.ranges[0].bytes, source.ranges[0].bytes);
}

TEST_F(ImageFiles, AnAccessOutsideMemoryPassesThrough) {
    WriteText("f.hex", "10 01\n");
    RangeMemory m;
    m.Add(0x20, 4);
    // The exception from the memory reaches the caller as it is and is not turned into a Result.
    EXPECT_THROW(Fill(m, "f.hex", kImageHex), std::out_of_range);
}

TEST_F(ImageFiles, ObjcopyReadsOurSRecordsOnceTheFramesAreJoined) {
    RangeMemory source = PatternMemory(40000);
    Dump(source, "f.srec", kImageSRecord, 0x80000000u, 40000);
    Dump(source, "f.bin", kImageBinary, 0x80000000u, 40000);
    // objcopy stops at the first S9: keep the first S0, drop the later S0 and S9 lines.
    ASSERT_EQ(Shell("{ head -n 1 f.srec; grep -v -e '^S0' -e '^S9' f.srec; echo S9030000FC; } > joined.srec"),
              0);
    // Binary output starts at the lowest address loaded, so joined.bin has no padding up to
    // 0x80000000 and can be compared with f.bin directly.
    ASSERT_EQ(Shell("objcopy -I srec -O binary joined.srec joined.bin"), 0);
    EXPECT_EQ(ReadText("joined.bin"), ReadText("f.bin"));

    // objcopy checks every checksum.
    std::string damaged = ReadText("joined.srec");
    damaged[damaged.find('\n', damaged.find('\n') + 1) - 1] ^= 1;
    WriteText("damaged.srec", damaged);
    EXPECT_NE(Shell("objcopy -I srec -O binary damaged.srec damaged.bin 2>/dev/null"), 0);
}

TEST_F(ImageFiles, ObjcopySRecordsLoadOnceTheirHeaderAndEndAreNormalised) {
    RangeMemory source = PatternMemory(3000);
    Dump(source, "f.bin", kImageBinary, 0x80000000u, 3000);
    ASSERT_EQ(Shell("objcopy -I binary -O srec --srec-forceS3 --change-addresses 0x80000000 f.bin tool.srec"),
              0);

    RangeMemory m;
    m.Add(0x80000000u, 3000);
    // objcopy writes a header of its own and ends S3 data with an S7 record, neither of which
    // matches our frame.
    EXPECT_EQ(Fill(m, "tool.srec", kImageSRecord), ImageReader::kRefused);

    ASSERT_EQ(Shell("{ echo S0030000FC; grep -v -e '^S0' -e '^S7' tool.srec; } > normal.srec"), 0);
    // The normalised file has no S9 line, so reaching the end of the file is enough for kEnd.
    EXPECT_EQ(Fill(m, "normal.srec", kImageSRecord), ImageReader::kEnd);
    EXPECT_EQ(m.ranges[0].bytes, source.ranges[0].bytes);
}

TEST_F(ImageFiles, XxdAndOdAgreeWithOurHexRecords) {
    RangeMemory source = PatternMemory(5000);
    Dump(source, "f.hex", kImageHex, 0x80000000u, 5000);
    Dump(source, "f.bin", kImageBinary, 0x80000000u, 5000);
    // The negative seek is added to the address of each line, which brings 0x80000000 down to file
    // position 0.
    ASSERT_EQ(Shell("xxd -r -c 32 -s -0x80000000 f.hex > xxd.bin"), 0);
    EXPECT_EQ(ReadText("xxd.bin"), ReadText("f.bin"));

    // od writes 16 values per line and ends with a line of only the address.
    ASSERT_EQ(Shell("od -A x -t x1 -v f.bin > od.hex"), 0);
    RangeMemory m;
    m.Add(0x80000000u, 5000);
    EXPECT_EQ(Fill(m, "od.hex", kImageHex, 0x80000000u), ImageReader::kEnd);
    EXPECT_EQ(m.ranges[0].bytes, source.ranges[0].bytes);
}

TEST(CoreDumpNames, TheRuleLooksAtTheLastPathComponent) {
    const struct {
        const char *name, *script, *image;
    } cases[] = {
        {"snap", "snap.in", "snap.hex"},
        {"snap.core", "snap.core", "snap.hex"},
        {"a.b.c", "a.b.c", "a.hex"},
        {"sub.d/snap", "sub.d/snap.in", "sub.d/snap.hex"},
        {"./snap", "./snap.in", "./snap.hex"},
        {"build.v2/snap.x", "build.v2/snap.x", "build.v2/snap.hex"},
        {"/tmp/.hidden", "/tmp/.hidden", "/tmp/.hex"},
    };
    for (const auto &c : cases) {
        CoreDumpNames names = MakeCoreDumpNames(c.name);
        EXPECT_EQ(names.script, c.script) << c.name;
        EXPECT_EQ(names.image, c.image) << c.name;
    }
}

TEST(SegmentTransfers, OnlyDumpedSegmentsAreCopiedAndCompared) {
    MemorySegmentList segments;
    const struct {
        const char *name, *attribute;
        std::uint32_t base, size;
    } defs[] = {{"ram", "RAM", 0x80000000u, 20000},
                {"dev", "DEVICE", 0x10000, 16},
                {"code", "CODE", 0x20000, 16},
                {"periph", "PERIPHERAL", 0x30000, 16},
                {"rom", "ROM", 0x40000, 40}};
    RangeMemory a, b;
    for (const auto &d : defs) {
        auto *s = new MemorySegment(d.name, d.base, d.size);
        ASSERT_EQ(s->SetAttribute(d.attribute), 1);
        EXPECT_EQ(IsDumpedSegment(*s), d.base == 0x80000000u || d.base == 0x40000) << d.name;
        // The list owns the segment from here on and deletes it in its destructor.
        segments.Append(s);
        a.ranges.push_back({d.base, Pattern(d.size)});
        b.Add(d.base, d.size);
    }
    std::vector<std::uint32_t> reported;
    auto report = [&](std::uint32_t address) { reported.push_back(address); };
    // Comparing a memory with itself: the result is false when nothing differs.
    EXPECT_FALSE(CompareSegments(segments, a, a, report));
    EXPECT_TRUE(reported.empty());

    CopySegments(segments, a, b);
    EXPECT_FALSE(CompareSegments(segments, a, b, report));
    EXPECT_TRUE(reported.empty());
    EXPECT_EQ(b.ranges[0].bytes, a.ranges[0].bytes);
    EXPECT_EQ(b.ranges[4].bytes, a.ranges[4].bytes);
    // Pattern starts with 1, so a copied DEVICE, CODE or PERIPHERAL segment would no longer be all
    // zeros.
    for (int i = 1; i <= 3; ++i)
        EXPECT_EQ(b.ranges[i].bytes, std::vector<unsigned char>(16)) << i;

    b.At(0x80000000u + 8100, 1)[0] ^= 1;
    // Offset 39 is the last byte of the 40-byte ROM segment, so a comparison that stops one short
    // would miss it.
    b.At(0x40000 + 39, 1)[0] ^= 0x80;
    b.At(0x10000, 1)[0] ^= 1; // a device segment is never compared
    EXPECT_TRUE(CompareSegments(segments, a, b, report));
    // Addresses arrive in list order, RAM before ROM, and are target addresses, not offsets into
    // the segment.
    EXPECT_EQ(reported, (std::vector<std::uint32_t>{0x80000000u + 8100, 0x40000 + 39}));
}

} // namespace

/*
 * Tests the decoding of debug records from the bottom up: single numbers, then strings, then whole
 * records, then the version record as a loaded unit reports it. The lower tests feed byte vectors
 * straight to LatticeReader and catch failures with GuardedRegion, whose non-zero result means
 * that ErrorMessage holds the reason. The upper ones let zobjgen render a textual description, so
 * they also check that generator and reader agree on the format.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "debugger/symbols/idd/debugrecords.h"
#include "debugger/symbols/idd/idd.h"
#include "debugger/symbols/idd/tests/iddfixture.h"
#include "support/base/error.h"
#include "support/base/exceptions.h"
#include "tests/tools/zobjgen/zobjgen.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Decodes one number; the error text when it fails.
struct Decoded {
    std::int32_t value = 0;
    std::string error;
};
// The reader runs inside GuardedRegion, so a bad number ends the read and leaves value at 0 with
// the error text filled in. With the default empty patch no byte pair can be a patch index.
Decoded DecodeNumber(const Bytes &bytes, const Bytes &patch = {}) {
    Decoded d;
    LatticeReader reader(bytes, patch, "f");
    if (GuardedRegion([&] { d.value = reader.Number(); }) != 0)
        d.error = ErrorMessage;
    return d;
}

// Each byte carries seven bits, the highest group first, and a set top bit means that another byte
// follows. Bit 6 of the first byte is the sign: 0x3f is 63 but 0x40 is -64, so 64 needs the two
// bytes 0x80 0x40.
TEST(LatticeNumbers, Decoding) {
    // Index 4 picks the last four bytes, low byte first, giving 0x12345678. A word at index 5
    // would need nine bytes, and there are eight.
    const Bytes patch{0, 0, 0, 0, 0x78, 0x56, 0x34, 0x12};
    struct Case {
        Bytes bytes;
        bool withPatch;
        std::int32_t value;
        const char *error;
    } cases[] = {
        {{0x7f}, false, -1, ""},
        {{0x3f}, false, 63, ""},
        {{0x40}, false, -64, ""},
        {{0x81, 0x00}, false, 128, ""},
        {{0x80, 0x40}, false, 64, ""},
        {{0x80, 0x04}, true, 0x12345678, ""}, // a patch index
        {{0x80, 0x04}, false, 4, ""},         // without patch bytes an ordinary number
        {{0x80, 0x40}, true, 64, ""},         // bit 6 set: no patch index
        {{0x80, 0x05}, true, 0, "f: Illegal patch index 5"},
        {{0x81}, false, 0, "f: Overrun while decoding lattice number"},
        {{}, false, 0, "f: Overrun while decoding lattice number"},
        // A long run of groups loses its high bits instead of overflowing.
        {{0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x01}, false, static_cast<std::int32_t>(0xffffff81), ""},
    };
    for (const Case &c : cases) {
        Decoded d = DecodeNumber(c.bytes, c.withPatch ? patch : Bytes{});
        EXPECT_EQ(d.error, c.error) << testing::PrintToString(c.bytes);
        // After a failure the value means nothing, so only the text is compared.
        if (d.error.empty()) {
            EXPECT_EQ(d.value, c.value) << testing::PrintToString(c.bytes);
        }
    }
}

TEST(LatticeNumbers, TheGeneratorWritesTheShortestFormThatDecodesBack) {
    // The values sit on both sides of each length change: 63 and -64 are the last to fit in one
    // byte, 8191 and -8192 the last to fit in two.
    const std::int32_t values[] = {
        0,   1,    63,   64,    -64,   -65,        127,
        128, 8191, 8192, -8192, -8193, 0x7fffffff, static_cast<std::int32_t>(0x80000000),
        -1};
    for (std::int32_t v : values) {
        Bytes bytes = zobjgen::EncodeLattice(v);
        // Patch bytes are passed on purpose: if 4 were written as 0x80 0x04, it would be taken for
        // a patch index and read back as the patch word 0 instead of 4.
        Decoded d = DecodeNumber(bytes, Bytes(8, 0));
        EXPECT_EQ(d.error, "");
        EXPECT_EQ(d.value, v);
        // One byte fewer would do when the first byte only repeats the sign of the second.
        if (bytes.size() > 1) {
            EXPECT_FALSE(bytes[0] == 0x80 && (bytes[1] & 0x40) == 0) << v;
            EXPECT_FALSE(bytes[0] == 0xff && (bytes[1] & 0x40) != 0) << v;
        }
    }
    // A patch index uses exactly the overlong form ruled out above, which is why the two cannot be
    // confused.
    Bytes index = zobjgen::EncodePatchIndex(4);
    EXPECT_EQ(index, (Bytes{0x80, 0x04}));
}

TEST(LatticeStrings, LengthsAreChecked) {
    // 1023 characters is the longest string accepted; one more is refused.
    std::string text(1023, 'a');
    Bytes ok = zobjgen::EncodeLatticeString(text);
    Bytes big = zobjgen::EncodeLatticeString(text + "a");
    // Claims five characters but holds two.
    Bytes shortBytes{0x05, 'a', 'b'};
    // The length byte 0x7f decodes to -1, which is reported as an overrun too.
    Bytes negative{0x7f, 'a'};
    std::string error;
    const char *value = nullptr;
    LatticeReader okReader(ok, {}, "f");
    EXPECT_EQ(GuardedRegion([&] { value = okReader.String(); }), 0);
    EXPECT_EQ(std::string(value), text);
    for (const Bytes *bytes : {&big, &shortBytes, &negative}) {
        LatticeReader reader(*bytes, {}, "f");
        EXPECT_NE(GuardedRegion([&] { reader.String(); }), 0);
        error += std::string(ErrorMessage) + "|";
    }
    EXPECT_EQ(error, "f: Lattice String too big|f: Buffer overrun while decoding lattice string|"
                     "f: Buffer overrun while decoding lattice string|");
    // Strings are demangled and pooled.
    Bytes mangled = zobjgen::EncodeLatticeString("foo__Fi");
    LatticeReader reader(mangled, {}, "f");
    GuardedRegion([&] { value = reader.String(); });
    EXPECT_STREQ(value, "foo(int)");
}

// Records of every kind that is read, and one that is not.
TEST(DebugRecords, EveryKindReadsItsFields) {
    struct Case {
        const char *items; // REC items after kind and number
        std::int32_t kind;
        // Numeric fields in the order they are read, skipping text and dimensions; unused places
        // must be 0.
        std::vector<std::int32_t> values;
        const char *text;
    } cases[] = {
        {"", kStartFile, {0, 0, 0, 0}, nullptr},
        {"1 2 3", kWorkSpace, {1, 2, 3, 0}, nullptr},
        {"4 2 2 10 1 20 2 99 \"v\"", kVariable, {4, 2, 99, 0}, "v"},
        {"1 100 16 7 \"p\"", kProcedure, {1, 100, 16, 7}, "p"},
        {"4 0 5 \"c\"", kConstant, {4, 0, 5, 0}, "c"},
        {"\"a.c\"", kFilename, {0, 0, 0, 0}, "a.c"},
        {"8", kLibpatch, {8, 0, 0, 0}, nullptr},
        {"6", kVersion, {6, 0, 0, 0}, nullptr},
        {"3 64", kCodemark, {3, 64, 0, 0}, nullptr},
        {"5 64", kAddressFix, {5, 64, 0, 0}, nullptr},
        {"12", kLineMark, {12, 0, 0, 0}, nullptr},
        {"40 \"t\" 33 8 2", kTypedef, {40, 33, 8, 2}, "t"},
        {"1 4", kObjLength, {1, 4, 0, 0}, nullptr},
        {"-1 \"e\"", kEnumMember, {-1, 0, 0, 0}, "e"},
        {"4 \"m\" 32 8", kRecordMember, {4, 32, 8, 0}, "m"},
        {"4 \"w\" 0 8", kVariantMember, {4, 0, 8, 0}, "w"},
        {"\"/src\"", kPathName, {0, 0, 0, 0}, "/src"},
        {"\"f\" \"g\" \"h\"", kIndirectCall, {0, 0, 0, 0}, "f"},
        {"256 \"q\" 1", kProcedureCall, {256, 1, 0, 0}, "q"},
    };
    for (const Case &c : cases) {
        zobjgen::Generator generator;
        // The item under test gets number 9. A kind 2 item follows to stop the reader, and the
        // kind 1 item after it must stay unread.
        std::string line = "DEBUG_RECORDS\nREC " + std::to_string(c.kind) + " 9 " + c.items +
                           "\nREC 2 10\nREC 1 11\nEND_RECORDS\n";
        zobjgen::Bytes file = generator.Render(line);
        std::vector<zobjgen::RecordView> records = zobjgen::ReadRecords(file);
        // The record body starts with two integers that have to be read off before the string
        // holding the encoded items can be reached.
        zobjgen::BodyReader body(records[0].body);
        body.Int();
        body.Int();
        std::string text = body.String();
        Bytes bytes(text.begin(), text.end());
        LatticeReader reader(bytes, {}, "f");
        DebugRecord record;
        // Both flags start at the opposite of what is expected, so the calls themselves must set
        // them.
        bool read = false, next = true;
        ASSERT_EQ(GuardedRegion([&] {
                      read = reader.Record(record);
                      DebugRecord nextItem;
                      next = reader.Record(nextItem); // kind 2 is not read: it ends the string
                  }),
                  0)
            << c.items << ": " << ErrorMessage;
        EXPECT_TRUE(read);
        EXPECT_FALSE(next);
        EXPECT_EQ(record.kind, c.kind);
        EXPECT_EQ(record.number, 9);
        EXPECT_EQ(std::vector<std::int32_t>(record.values, record.values + 4), c.values) << c.items;
        // EXPECT_STREQ matches a null pointer only with another null pointer, so a record without
        // text must leave the field null and not empty.
        EXPECT_STREQ(record.text, c.text) << c.items;
        if (c.kind == kVariable) {
            // The items are 4 2, the dimension count 2, the pairs 10 1 and 20 2, then 99. The
            // count and the pairs do not appear in values.
            EXPECT_EQ(record.dimensions,
                      (std::vector<std::pair<std::int32_t, std::int32_t>>{{10, 1}, {20, 2}}));
        }
    }
}

// The version record of a unit: its checks and texts, through IddScuVersion.
TEST(UnitVersions, ChecksOfRecordZero) {
    // A unit whose records are refused or absent reports level 2, language 1 and flag 0. The
    // accepted version words 0x8006, 0x812 and 0x22 all have 2 in their lowest two bits; 4 has 0
    // there and 7 has 3, and both are refused.
    struct Case {
        const char *records;
        std::int32_t level, language, flag;
        const char *error; // "@" for the file name
    } cases[] = {
        {"REC 13 0 0x8006", 0, 1, 1, ""},
        {"REC 13 0 0x812", 1, 2, 0, ""},
        {"REC 13 0 0x22", 0, 3, 0, ""},
        {"REC 13 0 4", 2, 1, 0, "@: NextItem convention not supported"},
        {"REC 13 0 7", 2, 1, 0, "@: NextItem convention not supported"},
        {"REC 13 0 0x0a", 2, 1, 0, "@: Unsupported language 8"},
        {"REC 11 0 \"a.c\"", 2, 1, 0, "@: First record must be a version"},
        {"REC 11 1 \"a.c\"", 2, 1, 0, "@: First record must be a version"},
        {"REC 2 0", 2, 1, 0, ""}, // the only record is not read: the unit has no records
        {"<81>", 2, 1, 0, "@: Overrun while decoding lattice number"},
    };
    for (const Case &c : cases) {
        TempDir dir;
        DebugFileParts parts;
        // A row in angle brackets gives raw record bytes and still needs its REC keyword. Byte
        // 0x81 announces a second byte that never comes.
        parts.units = std::string("START_MODULE 1 2 2 \"m\"\nMARK unit\nDEBUG_RECORDS\n") +
                      (c.records[0] == '<' ? "REC " : "") + c.records + "\nEND_RECORDS\nEND_MODULE\n";
        std::string path = RenderFixture(dir.path(), "v.dbg", parts.Description());
        std::int32_t lku = IddLoad(path.c_str());
        // Bad records do not stop the load; they are only reported when the version is asked for.
        ASSERT_GE(lku, 0) << ErrorMessage;
        IddScuInfo unit{};
        IddScuByIndex(lku, 0, &unit);
        // Clears the text of earlier calls, so that the rows expecting no error can compare with
        // an empty string.
        ErrorSet(0, "%s", "");
        IddVersion v{};
        // The call returns 1 even for refused records; the level and the error text tell the
        // difference.
        ASSERT_EQ(IddScuVersion(unit.scuId, &v), 1);
        EXPECT_EQ(v.level, c.level) << c.records;
        EXPECT_EQ(v.language, c.language) << c.records;
        EXPECT_EQ(v.flag, c.flag) << c.records;
        std::string error = c.error;
        // The path lies in a temporary directory and is known only now.
        if (std::size_t at = error.find('@'); at != std::string::npos)
            error.replace(at, 1, path);
        EXPECT_EQ(std::string(ErrorMessage), error) << c.records;
        IddUnload(lku);
    }
}

} // namespace

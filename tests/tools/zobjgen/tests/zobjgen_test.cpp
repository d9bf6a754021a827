/*
 * Checks the generator by rendering descriptions held in strings and examining the bytes that come
 * back. ReadRecords splits a result into records, BodyReader takes a body apart field by field,
 * and Fields shortens that for bodies of integers and strings; where the exact encoding matters,
 * bytes are compared directly. The library and table tests follow each offset stored in the output
 * to the record that begins there, so they do not depend on the size of an index or header. One
 * description, kObject, serves both as an object on its own and as a library member.
 */
#include "tests/tools/zobjgen/zobjgen.h"

#include "toolchain/zobj/zobj.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

using namespace zobjgen;
namespace fs = std::filesystem;

namespace {

// The nested module stands between main and the locals, so an outer id count that failed to resume
// would show in the id of origin. DEPENDENCIES yields a single record here because a COMMENT
// precedes it, and the 19 lines make 19 records.
const char *const kObject = R"(
LINKABLE
START_MODULE 0x100000 2 4 "1st"
COMMENT 0 1 "compiled"
DEPENDENCIES "a.c" "a.h"
SECTION 6 2 "text" 0 :text
LOCAL_SYMBOLS 0
SYMBOL 2 "main" :main
START_MODULE 0 0 1 ""
SYMBOL 0 "inner" :inner
DEFINE_LABEL $inner
END_MODULE
LOCAL_SYMBOLS 3 :locals
SPECIFIC_SYMBOL 0x82 "origin" 7 :origin
SET_LOAD_POINT $text
LOAD_TEXT <01 02 03>
DEFINE_SYMBOL $main (+ 1 (* 2 3))
ADJUST_POINT (LP)
DEFINE_MAIN $origin
END_MODULE
)";

// Reads a record's body fields: integers, with 's' marking a string.
std::vector<std::string> Fields(const RecordView &r, const char *shape) {
    // Integers come back as decimal text so that one vector can hold both kinds. The AtEnd check
    // makes a shape that is shorter than the body fail.
    BodyReader body(r.body);
    std::vector<std::string> out;
    for (const char *c = shape; *c; ++c)
        out.push_back(*c == 's' ? body.String() : std::to_string(body.Int()));
    EXPECT_TRUE(body.AtEnd()) << "tag " << r.tag;
    return out;
}

} // namespace

TEST(Zobjgen, ObjectsNumberIdsByModule) {
    std::vector<RecordView> r = ReadRecords(Generator().Render(kObject));
    // An ASSERT, because the fixed indices below need all the records to be there.
    ASSERT_EQ(r.size(), 19u);
    EXPECT_EQ(r[0].tag, LINKABLE);
    EXPECT_TRUE(r[0].body.empty());
    // 1048576 is the description's 0x100000.
    EXPECT_EQ(Fields(r[1], "iiis"), (std::vector<std::string>{"1048576", "2", "4", "1st"}));
    // The dependency list is the record after the first COMMENT.
    EXPECT_EQ(r[2].tag, COMMENT);
    EXPECT_EQ(Fields(r[3], "iis"), (std::vector<std::string>{"0", "0", "a.c\na.h"}));
    // Nested ids: the inner module counts from 0 and the outer one resumes where it stood.
    EXPECT_EQ(Fields(r[9], "i")[0], "0");  // DEFINE_LABEL $inner
    // 130 is the description's 0x82.
    EXPECT_EQ(Fields(r[12], "isi"), (std::vector<std::string>{"130", "origin", "7"}));
    EXPECT_EQ(Fields(r[13], "i")[0], "0"); // SET_LOAD_POINT $text
    // The block is written with its own count, 3, ahead of the three bytes.
    EXPECT_EQ(r[14].body, (Bytes{3, 1, 2, 3}));
    EXPECT_EQ(r[15].body, (Bytes{1, 6, 1, 1, 8, 1, 2, 1, 3})); // $main is 1, then the expression
    EXPECT_EQ(r[16].body, (Bytes{2}));
    EXPECT_EQ(Fields(r[17], "i")[0], "5"); // origin: after 0 text, 1 main, 2..4 locals
}

TEST(Zobjgen, MalformedFilesAreMadeOnPurpose) {
    // TAG adds the number and the body length, so its lines give 29 2 AA BB and 40 0. RAW adds
    // nothing around its bytes.
    Bytes bytes = Generator().Render("LINKABLE\nTAG 29 <aa bb>\nTAG 40\nRAW <fe 14 fb>\n");
    EXPECT_EQ(bytes, (Bytes{1, 0, 29, 2, 0xAA, 0xBB, 40, 0, 0xFE, 0x14, 0xFB}));
    // The COMMENT body has 6 bytes: 0, 1, the string length 3, then x, a zero byte and y. The odd
    // expression is its kind 99, the integer 1 as it stands, and 2 for LP.
    EXPECT_EQ(Generator().Render("COMMENT 0 1 \"x\\x00y\" # a comment\nADJUST_POINT (99 1 (LP))\n"),
              (Bytes{20, 6, 0, 1, 3, 'x', 0, 'y', 5, 3, 99, 1, 2}));
}

// The whole message is compared, prefix included. The last error is found only after every line
// has been read, yet it still names the INDEX line.
TEST(Zobjgen, DescriptionErrorsNameTheLine) {
    struct Case {
        const char *text;
        const char *error;
    } cases[] = {
        {"LINKABLE\nSECTION 1 2 \"x\"\n", "line 2: SECTION lacks a field"},
        {"SET_LOAD_POINT $nowhere\n", "line 1: unknown id name $nowhere"},
        {"BOGUS\n", "line 1: unknown record or keyword BOGUS"},
        {"LIBRARY LINKABLE\nINDEX \"f\" 0\n", "line 2: no object 0 among the members"},
    };
    for (const auto &c : cases) {
        try {
            Generator().Render(c.text);
            ADD_FAILURE() << c.text;
        } catch (const DescriptionError &e) {
            EXPECT_EQ(std::string(e.what()), c.error);
        }
    }
}

TEST(Zobjgen, LibraryIndexOffsetsPointAtTheFirstModuleOfEachObject) {
    // The second module is at the outer level too, but its string is Sub, so it makes no object.
    // The library below therefore has two objects: kObject's module is 0 and the first module here
    // is 1.
    std::string object2 = R"(
LINKABLE
START_MODULE 0x200000 1 32 "1st"
SYMBOL 2 "g"
END_MODULE
START_MODULE 0x200000 1 32 "Sub"
END_MODULE
)";
    // The entry for main gives no attributes and must take them from its module; the entry for g
    // gives its own, and a descriptor as well.
    std::string text = std::string("LIBRARY LINKABLE\nINDEX \"main\" 0\nINDEX \"g\" 1 7 8 9 <ff 00>\n") +
                       "MEMBER\n" + kObject + "ENDMEMBER\nMEMBER\n" + object2 + "ENDMEMBER\n";
    Bytes file = Generator().Render(text);
    std::vector<RecordView> r = ReadRecords(file);
    EXPECT_EQ(r[0].tag, LINKABLE);
    EXPECT_EQ(r[1].tag, LIB_INDEX_START);
    ASSERT_EQ(r[2].tag, INDEX_ENTRY);
    ASSERT_EQ(r[3].tag, INDEX_ENTRY);
    EXPECT_EQ(r[4].tag, LIB_INDEX_END);
    EXPECT_EQ(r[5].tag, LINKABLE); // the first member, whole from its header record

    std::vector<std::string> names;
    for (int i : {2, 3}) {
        BodyReader entry(r[i].body);
        // Entry offsets count from the start of the file, as RecordView offsets do, so the two can
        // be compared directly.
        std::uint32_t offset = entry.Word();
        std::int32_t isa = entry.Int(), mode = entry.Int(), language = entry.Int();
        std::string descriptor = entry.String();
        names.push_back(entry.String());
        EXPECT_TRUE(entry.AtEnd());
        auto at = std::find_if(r.begin(), r.end(), [&](const RecordView &v) { return v.offset == offset; });
        ASSERT_NE(at, r.end());
        ASSERT_EQ(at->tag, START_MODULE);
        std::vector<std::string> module = Fields(*at, "iiis");
        EXPECT_EQ(module[3], "1st");
        if (i == 2) {
            EXPECT_EQ(std::to_string(isa) + " " + std::to_string(mode) + " " + std::to_string(language),
                      module[0] + " " + module[1] + " " + module[2]);
            EXPECT_EQ(descriptor, "");
        } else {
            // Joins 7, 8 and 9 into one number to check the three values and their order at once.
            EXPECT_EQ(isa * 100 + mode * 10 + language, 789);
            // The explicit length 2 keeps the zero byte, where a plain literal would end.
            EXPECT_EQ(descriptor, std::string("\xff\x00", 2));
        }
    }
    EXPECT_EQ(names, (std::vector<std::string>{"main", "g"}));

    // The library as a member of another: its members follow, its index does not.
    fs::path dir = fs::temp_directory_path() / ("qp44-zobjgen-" + std::to_string(::getpid()));
    // The process id in the name keeps runs that overlap out of each other's files.
    fs::create_directories(dir);
    {
        // The inner scope closes the stream, so the library is on disk before the next Generator
        // reads it.
        std::ofstream out(dir / "x.lib", std::ios::binary);
        out.write(reinterpret_cast<const char *>(file.data()), static_cast<std::streamsize>(file.size()));
    }
    Bytes again = Generator(dir.string()).Render("LIBRARY LINKABLE\nINDEX \"g\" 1\nMEMBER FILE x.lib\n");
    std::vector<RecordView> r2 = ReadRecords(again);
    EXPECT_EQ(r2.size(), r.size() - 1); // one entry fewer
    BodyReader entry(r2[2].body);
    std::uint32_t offset = entry.Word();
    auto at = std::find_if(r2.begin(), r2.end(), [&](const RecordView &v) { return v.offset == offset; });
    ASSERT_NE(at, r2.end());
    // Object 1 is still the one that starts at 0x200000, since members keep their order when a
    // library is taken into another.
    EXPECT_EQ(Fields(*at, "iiis")[0], std::to_string(0x200000));
    fs::remove_all(dir);
}

TEST(Zobjgen, TableOffsetsSettleOnTheSectionsThatOpenTheTables) {
        std::string hex;
    for (int i = 0; i < 350; ++i) // pushes the later offsets past the one-byte form
        hex += "ab";
    // The same tables are checked under both kinds of header record.
    for (int debugfile : {0, 1}) {
        std::string text = std::string(debugfile ? "DEBUG_FILE\n" : "LINKED_UNIT\n") +
                           "START_MODULE 0x10110008 0x7E042 2 \"1st\"\n"
                           "HEADER_SECTION \"hdr\" 0x80000000\n"
                           "RAW_DEBUG \"debug\" <" + hex + ">\n"
                           "PATCH_DATA \"patch\" <" + hex + ">\n"
                           "SECTION_TABLE \"sections\"\nROW 0 \"text\" 0x80000000 64 6\nEND_TABLE\n"
                           "SYMBOL_TABLE \"symbols\"\nROW 0x100 \"main\" 0 1 \"\" 0 0\nEND_TABLE\n"
                           "MODULE_MAP \"map\"\nROW \"a.zob\" \"/s\" \"a.c\" \"\" \"cc\" \"/s\" 0 -1 0 0 0 63\nEND_TABLE\n"
                           "LINKER_SYMBOL_TABLE\nENTRY 2 2 \"main\" 0 1 (LIT 5)\nENTRY 3 2 \"s\" 0 2 7 \"o\"\nEND_TABLE\n"
                           "END_MODULE\n";
        std::vector<RecordView> r = ReadRecords(Generator().Render(text));
        EXPECT_EQ(r[0].tag, debugfile ? DEBUG_FILE : LINKED_UNIT);
        // The header section directly follows the first START_MODULE.
        ASSERT_EQ(r[1].tag, START_MODULE);
        ASSERT_EQ(r[2].tag, SECTION);
        EXPECT_EQ(Fields(r[2], "iisi")[0], std::to_string(ZOBJ_SECTION_HEADER));
        ASSERT_EQ(r[4].tag, LOAD_TEXT);
        BodyReader load(r[4].body);
        std::int32_t count = load.Int();
        // Remembers where the block's contents begin, so that its count can be checked against the
        // bytes actually read.
        std::size_t start = load.Position();
        // The order here is that of the offsets in the header section; each flag must match the
        // section its offset leads to.
        const std::int32_t flags[] = {ZOBJ_SECTION_DEBUG2, 0x400, ZOBJ_SECTION_MODULE_MAP, ZOBJ_SECTION_SYMBOL_TABLE,
                                      ZOBJ_SECTION_SECTION_TABLE};
        for (std::int32_t flag : flags) {
            std::int32_t offset = load.Int();
            // An offset still at 0 would mean that the table was not found.
            EXPECT_GT(offset, 50);
            auto at = std::find_if(r.begin(), r.end(),
                                   [&](const RecordView &v) { return v.offset == static_cast<std::size_t>(offset); });
            ASSERT_NE(at, r.end()) << flag;
            ASSERT_EQ(at->tag, SECTION);
            EXPECT_EQ(Fields(*at, "iisi")[0], std::to_string(flag));
            EXPECT_EQ((at + 1)->tag, SET_LOAD_POINT);
            EXPECT_EQ((at + 2)->tag, LOAD_TEXT);
        }
        // 0x80000000 does not fit a signed integer, so it reads back as the negative number with
        // the same bits.
        EXPECT_EQ(load.Int(), static_cast<std::int32_t>(0x80000000u));
        EXPECT_EQ(static_cast<std::size_t>(count), load.Position() - start);
        // The linker symbol table comment.
        const RecordView &lst = r[r.size() - 2];
        ASSERT_EQ(lst.tag, COMMENT);
        BodyReader comment(lst.body);
        EXPECT_EQ(comment.Int(), 0);
        EXPECT_EQ(comment.Int(), 0);
        std::string body = comment.String();
        EXPECT_EQ(body.substr(0, 19), "LINKER SYMBOL TABLE");
        // Behind the 19 letters the string holds encoded integers, which a second reader takes
        // apart.
        Bytes rest(body.begin() + 19, body.end());
        BodyReader table(rest);
        EXPECT_EQ(table.Int(), 1);
        // Steps over the number between the version and the entry count.
        table.Int();
        EXPECT_EQ(table.Int(), 2);
        EXPECT_EQ(table.Int(), 2);
        // The entry length adds up as 1 + 5 + 1 + 1 + 2, where main takes a length byte and four
        // letters.
        EXPECT_EQ(table.Int(), 10); // flags, "main", module, id, literal 5
    }
}

/*
 * Tests the Idd functions from loading a debug file to unloading it. The HelloTest cases load the
 * hello.dbg fixture afresh and query its units, sections, symbols and versions by index, id, name
 * and address. The later cases render damaged or unusual files into a temporary directory and
 * check the result, error code and text of the load. Ids keep growing from load to load within the
 * process, so the tests compare them with ids fetched earlier instead of with fixed numbers. Error
 * state and search directories are shared as well, which makes the order of calls matter.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "debugger/symbols/idd/idd.h"
#include "debugger/symbols/idd/tests/iddfixture.h"
#include "support/base/error.h"
#include "support/base/searchpath.h"

namespace {

// Walks the name order until the first index past the end is refused, which also leaves an error
// set. Two symbols with the same name both appear.
std::string Names(std::int32_t lku) {
    std::string names;
    SymbolEntry s{};
    for (std::int32_t i = 0; IddSymbolByNameOrder(lku, i, &s); ++i)
        names += std::string(s.name) + "|";
    return names;
}

// Each test gets its own load of the fixture, and with it new ids. The .text section is kept
// because its id is the base from which the tests reach the other sections.
class HelloTest : public testing::Test {
  protected:
    void SetUp() override {
        lku = IddLoad(FixturePath("hello.dbg").c_str());
        // A fatal failure here skips the test body, but TearDown still runs.
        ASSERT_GE(lku, 0) << ErrorMessage;
        // Sections are indexed in reverse file order, so index 3 of 4 is the first one in the
        // file.
        ASSERT_EQ(IddSectionByIndex(lku, 3, &code), 1);
        ASSERT_STREQ(code.name, ".text");
    }
    void TearDown() override { IddUnload(lku); }

    SymbolEntry Symbol(const char *name) {
        SymbolEntry s{};
        // EXPECT is used because ASSERT cannot appear in a function that returns a value. When the
        // name is missing, the caller gets a zeroed entry.
        EXPECT_GE(IddSymbolByName(lku, name, &s), 0) << name;
        return s;
    }

    std::int32_t lku = -1;
    SectionEntry code{};
};

TEST_F(HelloTest, LinkedUnitAndUnits) {
    IddLinkedUnitInfo info{};
    ASSERT_EQ(IddLinkedUnit(lku, &info), 1);
    EXPECT_EQ(info.lkuId, lku);
    EXPECT_EQ(info.wordSize, 4);
    EXPECT_EQ(std::string(info.fileName), FixturePath("hello.dbg"));

    ASSERT_EQ(IddScuCount(lku), 3);
    IddScuInfo units[3]{};
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(IddScuByIndex(lku, i, &units[i]), 1);
    EXPECT_STREQ(units[0].sourceFile, "hello.c");
    EXPECT_STREQ(units[0].objectFile, "hello.zob");
    EXPECT_STREQ(units[0].commandLine, "qp44cc -c hello.c");
    EXPECT_STREQ(units[0].commandDirectory, "/src");
    EXPECT_EQ(units[0].codeSize, 0x80);
    EXPECT_EQ(units[1].codeSize, 0x70);
    // Unit ids are handed out consecutively in index order.
    EXPECT_EQ(units[1].scuId, units[0].scuId + 1);
    // The linker's own unit keeps its object name only.
    EXPECT_EQ(units[2].sourceFile, nullptr);
    EXPECT_EQ(units[2].commandLine, nullptr);
    EXPECT_EQ(units[2].codeSize, 0);

    // The first index past the end. The queries fail with code 8 for a bad index, 7 for a bad id
    // and 6 for an unknown name.
    EXPECT_EQ(IddScuByIndex(lku, 3, &units[0]), 0);
    EXPECT_EQ(ErrorCode(), 8);
    EXPECT_STREQ(ErrorMessage, "Invalid SCU index (3)");
    IddScuInfo same{};
    // The same unit is found by its id as by its index.
    ASSERT_EQ(IddScu(units[1].scuId, &same), 1);
    EXPECT_STREQ(same.sourceFile, "util.c");
    const std::int32_t lines[] = {4};
    EXPECT_STREQ(IddFileOfPosition(units[1].scuId, ScopePath{"x", lines, 1, 0}), "util.c");
}

TEST_F(HelloTest, SectionsWithAKindInReverseFileOrder) {
    ASSERT_EQ(IddSectionCount(lku), 4);
    std::string names;
    SectionEntry s{};
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(IddSectionByIndex(lku, i, &s), 1);
        names += std::string(s.name) + ":" + std::to_string(s.kind) + " ";
    }
    EXPECT_EQ(names, ".rodata:7 .bss:5 .data:2 .text:1 ");
    EXPECT_EQ(IddSectionByIndex(lku, 4, &s), 0);
    EXPECT_EQ(ErrorCode(), 8);
    EXPECT_STREQ(ErrorMessage, "Invalid section  index (4)");

    ASSERT_EQ(IddSection(code.id, &s), 1);
    EXPECT_EQ(s.address, static_cast<std::int32_t>(0x80000000));
    EXPECT_EQ(s.size, 0x100);
    EXPECT_EQ(IddSection(code.id + 4, &s), 0); // the comment section has no kind
    EXPECT_STREQ(ErrorMessage, ("Invalid Section id (" + std::to_string(code.id + 4) + ")").c_str());

    // The .text section covers 0x80000000 to 0x800000ff, so 0x80000105 is already in the next
    // section, while 0x800001a0 is in none.
    EXPECT_EQ(IddSectionOfAddress(lku, static_cast<std::int32_t>(0x80000105)), code.id + 1);
    EXPECT_EQ(IddSectionOfAddress(lku, static_cast<std::int32_t>(0x800000ff)), code.id);
    EXPECT_EQ(IddSectionOfAddress(lku, static_cast<std::int32_t>(0x800001a0)), -1);
    // An unknown linked unit gives -1, just like an address outside the sections.
    EXPECT_EQ(IddSectionOfAddress(lku + 1000, static_cast<std::int32_t>(0x80000000)), -1);
}

TEST_F(HelloTest, SymbolsByNameWithTransformedNames) {
    // Names are demangled, some carry their source file as a suffix, and the order is by character
    // code, which puts the underscore before the lower-case letters.
    EXPECT_EQ(Names(lku),
              "_QV_ProgramIdentifier|alias|buffer|calc(int):util.c|counter|helper|helper|local:util.c|"
              "main|print_a|print_b|print_c|table|");
    SymbolEntry s{};
    std::int32_t first = IddSymbolByName(lku, "helper", &s);
    // For a duplicate name the lowest index is returned: the two helpers are 5 and 6, and the one
    // of the earlier unit comes first.
    EXPECT_EQ(first, 5);
    SymbolEntry second{};
    ASSERT_EQ(IddSymbolByNameOrder(lku, 6, &second), 1);
    EXPECT_LT(s.scuId, second.scuId);
    EXPECT_EQ(s.kind, kCodeSymbol);

    EXPECT_EQ(Symbol("buffer").flags, 2); // the '%' suffix
    EXPECT_EQ(Symbol("print_a").flags, 1);
    EXPECT_EQ(Symbol("print_c").flags, 4);
    EXPECT_EQ(Symbol("counter").kind, kDataSymbol);
    EXPECT_EQ(Symbol("table").scuId, -1); // a module number outside the map

    EXPECT_EQ(IddSymbolByName(lku, "__start", &s), -1);
    EXPECT_EQ(ErrorCode(), 6);
    EXPECT_STREQ(ErrorMessage, "Unknown symbol name \"__start\"");
    EXPECT_EQ(IddSymbolByName(lku, "nosection", &s), -1);
    // Thirteen symbols have the indexes 0 to 12.
    EXPECT_EQ(IddSymbolByNameOrder(lku, 13, &s), 0);
    EXPECT_STREQ(ErrorMessage, "Unknown symbol table index 13");
    std::int32_t count = 0;
    ASSERT_NE(IddSymbolTable(lku, &count), nullptr);
    EXPECT_EQ(count, IddSymbolCount(lku));
    EXPECT_EQ(IddSymbolTable(lku + 1000, &count), nullptr);
}

// A symbol ends one byte before the next one in its section, so main ends at 0x1f because helper
// starts at 0x20. The last one runs to the end of the section: calc reaches 0xff in a section of
// 0x100 bytes. The alias at 4 lies inside main without cutting it short, and its own end equals
// its start.
TEST_F(HelloTest, SymbolEndsAndAddressOrder) {
    struct Case {
        const char *name;
        std::int32_t start, end;
    };
    const Case cases[] = {
        {"main", 0, 0x1f},
        {"helper", 0x20, 0x3f},
        {"print_c", 0xa0, 0xaf},
        {"calc(int):util.c", 0xc0, 0xff},
        {"alias", 4, 4},
        {"counter", 4, 0x3f},
        {"_QV_ProgramIdentifier", 0, 3},
        {"buffer", 0, 0x3f},
        {"table", 0, 0x1f},
    };
    for (const Case &c : cases) {
        // For helper this is the first of the two, at 0x20; the other starts at 0x80.
        SymbolEntry s = Symbol(c.name);
        EXPECT_EQ(s.start, c.start) << c.name;
        EXPECT_EQ(s.end, c.end) << c.name;
    }
    SymbolEntry s{};
    ASSERT_EQ(IddSymbolByAddressOrder(lku, 0, &s), 1);
    EXPECT_STREQ(s.name, "main");
    // Although it starts at 4, the alias does not directly follow main.
    ASSERT_EQ(IddSymbolByAddressOrder(lku, 9, &s), 1);
    EXPECT_STREQ(s.name, "alias");
}

TEST_F(HelloTest, SymbolAtAndUnitOfAddress) {
    // The offset need not be a symbol's start: 0x85 falls into the second helper, which begins at
    // 0x80.
    const SymbolEntry *at = IddSymbolAt(lku, code.id, 0x85);
    ASSERT_NE(at, nullptr);
    EXPECT_STREQ(at->name, "helper");
    EXPECT_EQ(at->start, 0x80);
    at = IddSymbolAt(lku, code.id + 1, 4);
    ASSERT_NE(at, nullptr);
    EXPECT_STREQ(at->name, "counter");
    // One past the last byte of .text.
    EXPECT_EQ(IddSymbolAt(lku, code.id, 0x100), nullptr);
    // This section has no kind, so nothing is found in it.
    EXPECT_EQ(IddSymbolAt(lku, code.id + 4, 0), nullptr);

    IddScuInfo hello{}, util{};
    IddScuByIndex(lku, 0, &hello);
    IddScuByIndex(lku, 1, &util);
    // The first unit has 0x80 bytes of code and covers 0 to 0x7f. The second has 0x70 and covers
    // 0x80 to 0xef, so 0xf5 belongs to no unit although it is still within .text and within the
    // extent of calc.
    EXPECT_EQ(IddScuOfAddress(code.id, 0), hello.scuId);
    EXPECT_EQ(IddScuOfAddress(code.id, 0x7f), hello.scuId);
    EXPECT_EQ(IddScuOfAddress(code.id, 0x80), util.scuId);
    EXPECT_EQ(IddScuOfAddress(code.id, 0xf5), -1); // after the last range
    EXPECT_EQ(IddScuOfAddress(code.id + 1, 0), -1);
}

TEST_F(HelloTest, PrefixesCompareTheShortName) {
    EXPECT_EQ(IddSymbolPrefixCount(lku, "print_"), 3);
    SymbolEntry s{};
    // Matches are counted from 1, so 2 gives print_b, while 0 and 4 are both refused for three
    // matches.
    ASSERT_EQ(IddSymbolByPrefix(lku, "print_", 2, &s), 1);
    EXPECT_STREQ(s.name, "print_b");
    EXPECT_EQ(IddSymbolByPrefix(lku, "print_", 0, &s), 0);
    EXPECT_EQ(IddSymbolByPrefix(lku, "print_", 4, &s), 0);
    EXPECT_EQ(IddSymbolPrefixCount(lku, "calc"), 1);
    EXPECT_EQ(IddSymbolPrefixCount(lku, "calc(int)"), 0); // the short name ends before '('
    // An empty prefix matches every symbol.
    EXPECT_EQ(IddSymbolPrefixCount(lku, ""), 13);
    EXPECT_EQ(IddSymbolPrefixCount(lku, "zz"), 0);
}

TEST_F(HelloTest, VersionsFromTheUnitsRecords) {
    IddScuInfo unit{};
    IddVersion v{};
    // util.c names its debug file "hello.dbg", which is not in the working directory: the path
    // and the path joined with the name are tried, and the unit has no information.
    IddScuByIndex(lku, 1, &unit);
    {
        // The capture is limited to this block, so only the messages of the first query are
        // compared.
        PrintCapture printed;
        // This query has to come before the search path is set, since afterwards the file would be
        // found. It still returns 1, with level 2 standing for no information.
        ASSERT_EQ(IddScuVersion(unit.scuId, &v), 1);
        EXPECT_EQ(PrintCapture::text(), "couldn't open hello.dbg, trying /src\n"
                                        "couldn't open /src, trying /src/hello.dbg\n");
    }
    EXPECT_EQ(v.level, 2);
    EXPECT_EQ(v.language, 1);

    // Along the search path it opens, and a failed header read is tried again.
    ClearSearchDirectories();
    AddSearchDirectoryPath(SYMBOLS_FIXTURES);
    const std::int32_t expected[3][2] = {{0, 1}, {1, 1}, {2, 1}}; // full; minimal (a patch word); no records
    // Unit 1 now gives level 1 after giving 2 above, which shows that the failed attempt was not
    // remembered.
    for (int i = 0; i < 3; ++i) {
        IddScuByIndex(lku, i, &unit);
        ASSERT_EQ(IddScuVersion(unit.scuId, &v), 1);
        EXPECT_EQ(v.scuId, unit.scuId);
        EXPECT_EQ(v.level, expected[i][0]) << i;
        EXPECT_EQ(v.language, expected[i][1]) << i;
    }
    // The directories are global and would otherwise affect later tests.
    ClearSearchDirectories();
    EXPECT_EQ(IddScuVersion(-5, &v), 0);
    EXPECT_EQ(ErrorCode(), 7);
    EXPECT_STREQ(ErrorMessage, "Invalid SCU id (-5)");
}

TEST_F(HelloTest, EveryLoadTakesNewIds) {
    std::int32_t again = IddLoad(FixturePath("hello.dbg").c_str());
    ASSERT_GT(again, lku);
    IddScuInfo first{}, second{};
    IddScuByIndex(lku, 0, &first);
    IddScuByIndex(again, 0, &second);
    // The fixture has three units, so the second load begins three ids further on.
    EXPECT_EQ(second.scuId, first.scuId + 3);
    SectionEntry code2{};
    IddSectionByIndex(again, 3, &code2);
    EXPECT_EQ(code2.id, code.id + 6); // ids 0 to 5, two of them without a kind
    SymbolEntry s{};
    IddSymbolByName(again, "main", &s);
    // Symbols refer to the section and unit ids of their own load, not to those of the first.
    EXPECT_EQ(s.section, code2.id);
    EXPECT_EQ(s.scuId, second.scuId);
    EXPECT_EQ(IddUnload(again), 1);
    // An id is gone after its unload, so a second unload fails. The unit ids that belonged to it
    // become invalid too, and its symbol count reads 0.
    EXPECT_EQ(IddUnload(again), 0);
    EXPECT_EQ(ErrorCode(), 7);
    EXPECT_STREQ(ErrorMessage, ("Invalid lku id (" + std::to_string(again) + ")").c_str());
    EXPECT_EQ(IddScu(second.scuId, &second), 0);
    EXPECT_EQ(IddSymbolCount(again), 0);
    // The first load is untouched.
    EXPECT_EQ(Names(lku).substr(0, 22), "_QV_ProgramIdentifier|");
}

// ---- Damaged and malformed files ----

struct LoadError {
    // Also becomes the test's name, so it must be unique and made of letters and digits only.
    const char *label;
    // Code 1 is a read past the end, 3 a file of another type and 4 malformed content.
    int code;
    std::string text; // "@" stands for the file's name
    DebugFileParts parts;
    std::string description; // replaces the parts when given
};

// Each case either changes one part of an otherwise loadable file or replaces the whole
// description. The replacements stop or go wrong at successive points of the required order:
// DEBUG_FILE, START_MODULE, SECTION, SET_LOAD_POINT, LOAD_TEXT.
std::vector<LoadError> LoadErrors() {
    std::vector<LoadError> cases;
    // The change runs on the new case before it is moved into the list, so it can edit either
    // parts or description.
    auto add = [&](const char *label, int code, std::string text, auto change) {
        LoadError e{label, code, std::move(text), {}, {}};
        change(e);
        cases.push_back(std::move(e));
    };
    add("NotADebugFile", 3, "@: Not an debug file", [](LoadError &e) { e.description = "LINKED_UNIT\n"; });
    add("NoStartModule", 4, "expected START_MODULE_TAG",
        [](LoadError &e) { e.description = "DEBUG_FILE\nEND_MODULE\n"; });
    add("NoSection", 4, "expected SECTION_TAG",
        [](LoadError &e) { e.description = "DEBUG_FILE\nSTART_MODULE 1 2 2 \"1st\"\nSET_LOAD_POINT 0\n"; });
    add("NoSetLoadPoint", 4, "expected SET_LOAD_POINT_TAG", [](LoadError &e) {
        e.description = "DEBUG_FILE\nSTART_MODULE 1 2 2 \"1st\"\nSECTION 0 0 \"h\" 0\nLOAD_TEXT <00>\n";
    });
    add("NoLoadText", 4, "expected LOAD_TEXT_TAG", [](LoadError &e) {
        e.description =
            "DEBUG_FILE\nSTART_MODULE 1 2 2 \"1st\"\nSECTION 0 0 \"h\" 0\nSET_LOAD_POINT 0\nEND_MODULE\n";
    });
    add("ModuleSection", 4, "invalid sectionid 7 for module m.zob ",
        [](LoadError &e) { e.parts.modules = "ROW \"m.zob\" \"\" \"m.c\" \"\" \"\" \"\" 0 -1 0 7 0 0\n"; });
    add("SymbolSection", 4, "Cannot find section 3",
        [](LoadError &e) { e.parts.symbols = "ROW 0x200 \"d\" 0 1 \"\" 3 0\n"; });
    // Offset 2 plus length 3 makes 5, one more than the four patch bytes.
    add("PatchPastTheData", 4, "@: Invalid patch data for module m.zob", [](LoadError &e) {
        e.parts.patch = "<01 02 03 04>";
        e.parts.modules = "ROW \"m.zob\" \"\" \"m.c\" \"\" \"\" \"\" 0 2 3 0 0 0\n";
    });
    // Offset 1 plus 0x7fffffff does not fit in a signed 32-bit number, so a check that simply
    // added the two could wrap to a negative sum and let it pass.
    add("PatchLengthOverflows", 4, "@: Invalid patch data for module m.zob", [](LoadError &e) {
        e.parts.patch = "<01 02 03 04>";
        e.parts.modules = "ROW \"m.zob\" \"\" \"m.c\" \"\" \"\" \"\" 0 1 0x7fffffff 0 0 0\n";
    });
    // The length is 0 here, so the offset alone must cause the refusal.
    add("NegativePatchOffset", 4, "@: Invalid patch data for module m.zob",
        [](LoadError &e) { e.parts.modules = "ROW \"m.zob\" \"\" \"m.c\" \"\" \"\" \"\" 0 -2 0 0 0 0\n"; });
    // The byte fd introduces a four-byte number, low byte first, so the record claims 0x7fffffff
    // bytes while one follows.
    add("RecordPastTheEnd", 1, "@: Read past end of file",
        [](LoadError &e) { e.description = "DEBUG_FILE\nRAW <02 fd ff ff ff 7f 01>\n"; });
    // The file ends after the first byte of a record.
    add("TruncatedHeader", 1, "@: Read past end of file",
        [](LoadError &e) { e.description = "DEBUG_FILE\nSTART_MODULE 1 2 2 \"1st\"\nRAW <0b>\n"; });
    return cases;
}

class LoadErrorTest : public testing::TestWithParam<LoadError> {};

TEST_P(LoadErrorTest, FailsWithItsTextAndLeavesNothing) {
    TempDir dir;
    const LoadError &e = GetParam();
    std::string description = e.description.empty() ? e.parts.Description() : e.description;
    std::string path = RenderFixture(dir.path(), "bad.dbg", description);
    // A good load before the failing one records where the id counters stand; it is unloaded
    // again, but its ids stay used up.
    std::int32_t before = IddLoad(FixturePath("hello.dbg").c_str());
    ASSERT_GE(before, 0);
    IddScuInfo unit{};
    IddScuByIndex(before, 0, &unit);
    SectionEntry section{};
    IddSectionByIndex(before, 0, &section);
    IddUnload(before);

    EXPECT_EQ(IddLoad(path.c_str()), -1);
    EXPECT_EQ(ErrorCode(), e.code);
    std::string text = e.text;
    // Only the first "@" is replaced, which is enough for these texts.
    if (std::size_t at = text.find('@'); at != std::string::npos)
        text.replace(at, 1, path);
    EXPECT_EQ(std::string(ErrorMessage), text);

    // The counters and bases kept their values: the next load takes the ids the failed one would.
    std::int32_t after = IddLoad(FixturePath("hello.dbg").c_str());
    // Had the failed load used up an id, this would be before + 2. The unit and section ids below
    // likewise advance by one load of the fixture, 3 and 6, and no more.
    EXPECT_EQ(after, before + 1);
    IddScuInfo unitAfter{};
    IddScuByIndex(after, 0, &unitAfter);
    EXPECT_EQ(unitAfter.scuId, unit.scuId + 3);
    SectionEntry sectionAfter{};
    IddSectionByIndex(after, 0, &sectionAfter);
    EXPECT_EQ(sectionAfter.id, section.id + 6);
    IddUnload(after);
}

INSTANTIATE_TEST_SUITE_P(Idd, LoadErrorTest, testing::ValuesIn(LoadErrors()),
                         [](const testing::TestParamInfo<LoadError> &info) { return info.param.label; });

// A row count that the table's bytes cannot hold fails before anything is allocated for the rows.
TEST(IddLoadTest, RowCountPastTheTable) {
    TempDir dir;
    std::string path = RenderFixture(dir.path(), "rows.dbg",
                                     "DEBUG_FILE\nSTART_MODULE 1 2 2 \"1st\"\nHEADER_SECTION \"h\" 0\n"
                                     "SECTION_TABLE \"s\"\nEND_TABLE\n");
    std::string bytes;
    {
        // The block closes the input stream before the same file is written again.
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The empty table's LOAD_TEXT (byte count 1, row count 0) becomes a 5-byte table that claims
    // 100,000,000 rows.
    std::size_t at = bytes.rfind(std::string("\x06\x02\x01\x00", 4));
    ASSERT_NE(at, std::string::npos);
    // The explicit lengths are needed because the bytes contain zeros, which would end a plain C
    // string. The record length grows from 2 to 6: one byte for the count 5 and five for the row
    // number.
    bytes.replace(at, 4, std::string("\x06\x06\x05\xfd\x00\xe1\xf5\x05", 8));
    // The temporary stream is destroyed at the end of this statement, so the file is complete
    // before it is loaded.
    std::ofstream(path, std::ios::binary) << bytes;
    EXPECT_EQ(IddLoad(path.c_str()), -1);
    EXPECT_EQ(ErrorCode(), 4);
    EXPECT_EQ(std::string(ErrorMessage), path + ": Buffer overflow");
}

// A file that cannot be found has its own code, distinct from those for damaged content.
TEST(IddLoadTest, AMissingFileIsCode2) {
    EXPECT_EQ(IddLoad("no/such/file.dbg"), -1);
    EXPECT_EQ(ErrorCode(), 2);
    EXPECT_STREQ(ErrorMessage, "couldn't open \"no/such/file.dbg\": there is no such file");
}

TEST(IddLoadTest, EmptyTablesLoad) {
    TempDir dir;
    DebugFileParts parts;
    // All three tables are present but have no rows, which is a valid file.
    parts.sections = parts.symbols = parts.modules = "";
    std::int32_t lku = IddLoad(RenderFixture(dir.path(), "empty.dbg", parts.Description()).c_str());
    ASSERT_GE(lku, 0) << ErrorMessage;
    EXPECT_EQ(IddSymbolCount(lku), 0);
    EXPECT_EQ(IddSectionCount(lku), 0);
    SymbolEntry s{};
    // A marker text shows whether the lookup below sets an error of its own.
    ErrorSet(0, "untouched");
    EXPECT_EQ(IddSymbolByName(lku, "main", &s), -1);
    EXPECT_STREQ(ErrorMessage, "untouched"); // no symbols at all: no error
    EXPECT_EQ(IddSymbolAt(lku, 0, 0), nullptr);
    IddUnload(lku);
}

} // namespace

/*
 * Exercises the loading of compilation units through the public Idd calls. HelloUnitTest opens
 * hello.dbg in SetUp, keeps the ids of two units and one section, and checks blocks, lines, types,
 * failed queries and the memory policy against that fixture. The later tests write debug records
 * as text, place them in DebugFileParts, render a file into a temporary directory, and then call
 * IddLoad followed by IddLoadUnit. The error code and message are shared state, so they are
 * compared straight after the call that set them, before another Idd call can replace them.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "debugger/symbols/idd/idd.h"
#include "debugger/symbols/idd/iddunits.h"
#include "debugger/symbols/idd/tests/iddfixture.h"
#include "support/base/error.h"
#include "support/base/searchpath.h"

namespace {

// hello.dbg with its units loaded on demand.
class HelloUnitTest : public testing::Test {
  protected:
    // Units and sections are picked by their position in the fixture: unit 0 becomes hello, unit 1
    // becomes util, and section 3 becomes text. Reordering those rows in hello.dbg would point the
    // members at other entries without an error here.
    void SetUp() override {
        AddSearchDirectoryPath(SYMBOLS_FIXTURES);
        lku = IddLoad(FixturePath("hello.dbg").c_str());
        ASSERT_GE(lku, 0) << ErrorMessage;
        IddScuInfo unit{};
        IddScuByIndex(lku, 0, &unit);
        hello = unit.scuId;
        IddScuByIndex(lku, 1, &unit);
        util = unit.scuId;
        SectionEntry section{};
        IddSectionByIndex(lku, 3, &section);
        text = section.id;
    }
    // Undoes both effects of SetUp, the loaded file and the search directory, so that the next
    // test starts without them. GoogleTest also runs this after an ASSERT in SetUp has failed.
    void TearDown() override {
        IddUnload(lku);
        ClearSearchDirectories();
    }

    // Uses EXPECT because ASSERT needs a function returning void. After a failure the caller
    // therefore goes on with a default DebugBlock.
    DebugBlock Block(std::int32_t scu, std::int32_t id) {
        DebugBlock b;
        EXPECT_EQ(IddBlock(scu, id, &b), 1) << ErrorMessage;
        return b;
    }
    // The block of the address, as "<position> [statement]" or the kind.
    std::string At(std::int32_t scu, std::int32_t offset) {
        std::int32_t id = IddBlockOfAddress(scu, text, offset);
        if (id < 0)
            return "none";
        DebugBlock b = Block(scu, id);
        // A line range prints its position with the statement index. Other blocks print their
        // first offset in decimal, so a range starting at 0x80 reads "range 128".
        return b.kind == DebugBlock::kLineRange ? b.position.Format() : "range " + std::to_string(b.first);
    }
    // The names of the definitions in the children of a scope.
    std::string Definitions(std::int32_t scu, std::int32_t scope) {
        // Looks at direct children only, in the order the load appended them. Nested scopes are
        // passed over, and a space follows each name, which is why the expected strings end in
        // one.
        std::string names;
        // The loop runs over a member of the temporary that Block returns. Binding that member
        // keeps the whole temporary alive until the loop ends.
        for (std::int32_t child : Block(scu, scope).children) {
            DebugBlock b = Block(scu, child);
            if (b.kind == DebugBlock::kDefinition)
                names += std::string(b.name ? b.name : "?") + " ";
        }
        return names;
    }

    std::int32_t lku = -1, hello = -1, util = -1, text = -1;
};

TEST_F(HelloUnitTest, BlocksOfAFullUnit) {
    DebugBlock root = Block(hello, 0);
    EXPECT_EQ(root.kind, DebugBlock::kDefinition);
    EXPECT_EQ(root.definition, DebugBlock::kModule);
    EXPECT_STREQ(root.name, "hello.c");
    // The children follow the order of the records. The words "struct", "enum", "union" and
    // "class" are put in front by the loader, while an alias such as point_t gets no prefix.
    EXPECT_EQ(
        Definitions(hello, root.body),
        "struct point enum color point_t struct packed union u class k counter answer main helper print_a ");
    // main: its body holds "<GSB>" and the parameters, a nested scope, a shadowed local deeper.
    std::int32_t main = -1;
    // Nested scopes among the children can lack a name, so the pointer is tested before it is made
    // into a string.
    for (std::int32_t child : Block(hello, root.body).children)
        if (Block(hello, child).name && std::string(Block(hello, child).name) == "main")
            main = child;
    DebugBlock function = Block(hello, main);
    EXPECT_EQ(function.definition, DebugBlock::kFunctionDef);
    EXPECT_EQ(function.section, text);
    EXPECT_EQ(function.value, 0);
    ASSERT_EQ(function.parameters.size(), 3u);
    // "<GSB>" is last among the parameters but first in the body: Procedure appends it after the
    // collected names, while DoScope creates its block as soon as the workspace opens.
    EXPECT_STREQ(function.parameters[2], "<GSB>");
    EXPECT_EQ(Definitions(hello, function.body), "<GSB> argc argv ");
    // Index 2 is argv, after "<GSB>" at 0 and argc at 1.
    DebugBlock argv = Block(hello, Block(hello, function.body).children[2]);
    EXPECT_EQ(argv.access, DebugBlock::kFrameReference);
    EXPECT_EQ(argv.value, 2);
    // The AddressFix came before its procedure: helper is at 0x20.
    SymbolEntry helper{};
    IddSymbolByName(lku, "helper", &helper);
    std::int32_t helperBlock = IddFunctionBlockOfSymbol(helper);
    ASSERT_GE(helperBlock, 0);
    EXPECT_EQ(Block(hello, helperBlock).value, 0x20);
    EXPECT_STREQ(Block(hello, helperBlock).name, "helper");
    // The static variable "counter" is the block of its symbol too.
    SymbolEntry counter{};
    IddSymbolByName(lku, "counter", &counter);
    DebugBlock variable = Block(hello, IddFunctionBlockOfSymbol(counter));
    EXPECT_EQ(variable.access, DebugBlock::kStatic);
    EXPECT_EQ(variable.section, counter.section);
    EXPECT_EQ(variable.value, 4);
    // A constant holds the low word, then the high word; "$ps" and "$pc" make no blocks.
    std::int32_t found = 0;
    for (const DebugBlock *b = IddBlockFirst(hello); b; b = IddBlockNext(hello, b)) {
        if (b->name && std::string(b->name) == "answer") {
            EXPECT_EQ(b->constant, (std::vector<unsigned char>{42, 0, 0, 0, 0, 0, 0, 0}));
        }
        // Adds 1 for each block whose name begins with '$'; the name is tested for null before its
        // first character is read.
        found += b->name && b->name[0] == '$';
    }
    EXPECT_EQ(found, 0);
}

TEST_F(HelloUnitTest, LinesRangesAndStatementIndexes) {
    EXPECT_EQ(At(hello, 0), "<hello.c 11 0>");
    EXPECT_EQ(At(hello, 0xc), "<hello.c 12 0>");
    EXPECT_EQ(At(hello, 0x1c), "<hello.c 12 1>"); // the second range of line 12
    EXPECT_EQ(At(hello, 0x12), "<hello.c 13 0>");
    EXPECT_EQ(At(hello, 0x2a), "<hello.c 22, 7 0>"); // the included file
    EXPECT_EQ(At(hello, 0x7f), "<hello.c 31 0>");    // to the end of the symbol
    // The unit has no line ranges, so the answer is the start of the code range: 0x85 falls in the
    // one from 0x80, which is 128, and 0x95 below in the one from 0x90, which is 144.
    EXPECT_EQ(At(util, 0x85), "range 128");          // minimal: code-mark ranges
    EXPECT_EQ(At(util, 0x95), "range 144");
    EXPECT_EQ(At(hello, 0x100), "none");

    const std::int32_t line12[] = {12};
    std::int32_t second = IddBlockOfPosition(hello, ScopePath("x.c", line12, 1, 1));
    ASSERT_GE(second, 0);
    EXPECT_EQ(Block(hello, second).first, 0x18);
    EXPECT_EQ(IddBlockOfPosition(hello, ScopePath("hello.c", line12, 1, 2)), -1);
    const std::int32_t include[] = {22, 7};
    EXPECT_GE(IddBlockOfPosition(hello, ScopePath("hello.c", include, 2, 0)), 0);
    EXPECT_EQ(IddBlockOfPosition(util, ScopePath("util.c", line12, 1, 0)), -1); // minimal information

    const std::int32_t header[] = {3, 7};
    EXPECT_STREQ(IddFileOfPosition(hello, ScopePath("hello.c", include, 2, 0)), "inc.h");
    EXPECT_STREQ(IddFileOfPosition(hello, ScopePath("hello.c", header, 2, 0)), "hello.h");
    // A path with no lines stands for the source file itself.
    EXPECT_EQ(IddFileOfPosition(hello, ScopePath("hello.c", line12, 0, 0)), std::string("hello.c"));
    const std::int32_t nowhere[] = {4, 4};
    EXPECT_EQ(IddFileOfPosition(hello, ScopePath("hello.c", nowhere, 2, 0)), nullptr);
}

TEST_F(HelloUnitTest, TypesOfTheUnit) {
    DebugType t;
    ASSERT_EQ(IddType(hello, 4, &t), 1);
    EXPECT_EQ(t.kind, DebugType::kAlias);
    EXPECT_STREQ(t.name, "int");
    ASSERT_EQ(IddType(hello, 40, &t), 1);
    EXPECT_EQ(t.kind, DebugType::kStruct);
    EXPECT_EQ(t.sizeBits, 64);
    ASSERT_EQ(t.members.size(), 2u);
    EXPECT_STREQ(t.members[1].name, "y");
    EXPECT_EQ(t.members[1].value, 32);
    ASSERT_EQ(IddType(hello, 42, &t), 1);
    EXPECT_EQ(t.kind, DebugType::kArray);
    EXPECT_EQ(t.sizeBits, 32); // the element: an int of the word size
    EXPECT_EQ(t.count, 10);
    ASSERT_EQ(IddType(hello, 41, &t), 1);
    EXPECT_EQ(t.kind, DebugType::kEnum);
    EXPECT_EQ(t.members[1].value, 1);
    ASSERT_EQ(IddType(hello, 47, &t), 1);
    // Variant 0 is a struct, 1 a union and 2 a class; the three share kStruct.
    EXPECT_EQ(t.variant, 1);
    // The packed qualifier points at a packed copy with a synthetic id: offsets 0 and 8.
    ASSERT_EQ(IddType(hello, 46, &t), 1);
    EXPECT_EQ(t.kind, DebugType::kQualified);
    EXPECT_LT(t.target, 0);
    DebugType copy;
    ASSERT_EQ(IddType(hello, t.target, &copy), 1);
    // The first member takes 8 bits, so the second begins at bit 8 and the packed copy ends at bit
    // 40.
    EXPECT_EQ(copy.members[1].value, 8);
    EXPECT_EQ(copy.sizeBits, 40);
    EXPECT_EQ(IddType(hello, 99, &t), 0);
    EXPECT_EQ(ErrorCode(), 7);
    EXPECT_STREQ(ErrorMessage, "Invalid Type id (99)");
    // Id order, the synthetic ids first.
    std::int32_t previous = INT32_MIN, count = 0;
    for (const DebugType *type = IddTypeFirst(hello); type; type = IddTypeNext(hello, type), ++count) {
        // Starting from INT32_MIN lets the first, negative id pass the strict comparison; from
        // there on a repeated or descending id fails.
        EXPECT_GT(type->id, previous);
        previous = type->id;
    }
    EXPECT_GT(count, 20);
    EXPECT_EQ(IddTypeFirst(util), nullptr); // minimal information: no predefined types
}

TEST_F(HelloUnitTest, BlockQueryFailures) {
    DebugBlock b;
    EXPECT_EQ(IddBlock(hello, 999, &b), 0);
    EXPECT_EQ(ErrorCode(), 7);
    EXPECT_EQ(std::string(ErrorMessage), "Invalid Block id (999) for SCU " + std::to_string(hello));
    const DebugBlock *first = IddBlockFirst(hello);
    ASSERT_NE(first, nullptr);
    // Unloading drops the blocks, so the pointer in first no longer refers to a live block.
    // IddBlockNext has to notice the unloaded unit before it reads through that pointer, and the
    // test itself does not dereference it again.
    IddUnloadUnit(*FindSourceUnit(hello));
    EXPECT_EQ(IddBlockNext(hello, first), nullptr);
    EXPECT_EQ(ErrorCode(), 9);
    EXPECT_STREQ(ErrorMessage, "IddBlockNext() called when SCU not loaded");
    IddScuInfo generated{};
    IddScuByIndex(lku, 2, &generated);
    EXPECT_EQ(IddBlockFirst(generated.scuId), nullptr); // no records: no blocks
}

// Under a lowered limit the loaded unit of the highest SCU id goes first, and comes back with the
// same block ids.
TEST_F(HelloUnitTest, MemoryPolicyUnloadsAndReloads) {
    ASSERT_EQ(IddLoadUnit(util), 1);
    ASSERT_EQ(IddLoadUnit(hello), 1);
    EXPECT_EQ(IddFreeSomeMemory(), 1); // the highest SCU id first
    EXPECT_FALSE(FindSourceUnit(util)->loaded);
    EXPECT_TRUE(FindSourceUnit(hello)->loaded);
    ASSERT_EQ(IddLoadUnit(util), 1);
    std::int32_t line = IddBlockOfAddress(hello, text, 0x1c);
    DebugBlock before = Block(hello, line);
    // With a limit of one byte any loaded unit is over it, so loading the third unit first unloads
    // util and hello. The load still succeeds, since the limit decides what is dropped and does
    // not refuse the new unit.
    IddSetMemoryLimit(1);
    IddScuInfo other{};
    IddScuByIndex(lku, 2, &other);
    EXPECT_EQ(IddLoadUnit(other.scuId), 1);
    EXPECT_FALSE(FindSourceUnit(util)->loaded);
    EXPECT_FALSE(FindSourceUnit(hello)->loaded);
    // TearDown leaves the limit alone, so it is raised again here; otherwise the value 1 would
    // also govern the loads that follow.
    IddSetMemoryLimit(33554432);
    DebugBlock after = Block(hello, line);
    EXPECT_EQ(after.first, before.first);
    EXPECT_EQ(after.position.Format(), before.position.Format());
    // The walk over the same records numbers blocks the same way, so an id obtained before the
    // unload still names the same range afterwards.
    EXPECT_EQ(IddBlockOfAddress(hello, text, 0x1c), line);
}

// ---- Damaged units ----

struct UnitError {
    // Becomes the last part of the test's name, so it must be unique in the table and made of
    // letters, digits and underscores.
    const char *label;
    int code;
    std::string text; // "@" for the file name
    std::string records;
};

// Ends each record with a newline, so the result can be followed directly by END_RECORDS.
std::string Records(std::initializer_list<const char *> lines) {
    std::string text;
    for (const char *line : lines)
        text += std::string(line) + "\n";
    return text;
}

// Opens scopes numbered from record 1 and closes none; reaching the end of the table closes them
// silently. The module scope counts as one level, so 4095 reaches the limit of 4096 exactly, and
// one more fails at record 4096.
std::string NestedScopes(int depth) {
    std::string text = "Version 0 6\n";
    int n = 1;
    for (int i = 0; i < depth; ++i)
        text += "Beginscope " + std::to_string(n++) + "\n";
    return text;
}

// Writes three records per level, with StartFile right behind its LineMark, because only then does
// the loader enter the file. The source file's own line takes one place of 256, so 255 includes
// fit and the 256th fails.
std::string NestedIncludes(int depth) {
    std::string text = "Version 0 6\n";
    int n = 1;
    for (int i = 0; i < depth; ++i) {
        text += "LineMark " + std::to_string(n++) + " 2\n";
        text += "StartFile " + std::to_string(n++) + "\n";
        text += "Filename " + std::to_string(n++) + " \"f" + std::to_string(i) + ".h\"\n";
    }
    return text;
}

// Each entry breaks one rule and is otherwise kept small. MissingMember announces 2 members with 1
// record left, so the count is refused before a member is read. ArrayOfACycle fails while the
// array's element is being measured: with 26 predefined types plus 51 and 52 there are 28, the
// guard trips at depth 29, and odd depths of the walk stand on type 52, which is the id in the
// message.
std::vector<UnitError> UnitErrors() {
    return {
        {"NegativeRecordNumber", 4, "@: Illegal record number -5", Records({"Version 0 6", "LineMark -5 1"})},
        {"RecordNumberPastTheBytes", 4, "@: Illegal record number 1000000",
         Records({"Version 0 6", "LineMark 1000000 1"})},
        {"NotAVersion", 4, "@: First record must be a version", Records({"LineMark 0 1"})},
        {"NoEndOfScope", 4, "@: Cannot locate ENDSEG/ENDSCOPE debug record",
         Records({"Version 0 6", "LineMark 1 3", "Version 2 6"})},
        {"ExtraEndscope", 4, "@: Extra endscope/endseg record at record 1",
         Records({"Version 0 6", "Endscope 1"})},
        {"UnknownRecord", 4, "@: Unknown debug record 23", Records({"Version 0 6", "ObjLength 1 0 0"})},
        {"UnknownWorkspace", 4, "@: Unknown workspace segment type (2)",
         Records({"Version 0 6", "WorkSpace 1 2 0 0", "Endseg 2"})},
        {"UnknownAccess", 4, "@: Unknown variable access method (7)",
         Records({"Version 0 6", "Variable 1 4 7 0 0 \"v\""})},
        {"NotAProcedure", 4, "@: Expected a procedure record",
         Records({"Version 0 6", "Procedure 1 3 0 8 0 \"f\"", "WorkSpace 2 1 0 0", "Endseg 3"})},
        {"ProcedureWithoutWorkspace", 4, "@: Can't find workspace record for procedure",
         Records({"Version 0 6", "Procedure 1 1 0 8 0 \"f\"", "LineMark 2 4"})},
        {"NoFilenameTag", 4, "@: Can't find the filename tag!",
         Records({"Version 0 6", "LineMark 1 3", "StartFile 2", "LineMark 3 1"})},
        {"UnknownTypedef", 4, "@: Unknown typedef record (38)",
         Records({"Version 0 6", "Typedef 1 50 \"t\" 38 0 0"})},
        {"MissingMember", 4, "@: Unknown typedef record (33)",
         Records({"Version 0 6", "Typedef 1 50 \"s\" 33 4 2", "RecordMember 2 4 \"a\" 0 32"})},
        {"HugeMemberCount", 4, "@: Unknown typedef record (32)",
         Records({"Version 0 6", "Typedef 1 50 \"e\" 32 0 0x7fffffff"})},
        {"PackedNotARecord", 4, "@: packed type 60 not a record ",
         Records({"Version 0 6", "Typedef 1 60 \"\" 31 4 0", "Typedef 2 50 \"\" 36 60 8"})},
        {"PackedMissing", 4, "@: qualified type 61 nonexistant ",
         Records({"Version 0 6", "Typedef 1 50 \"\" 36 61 8"})},
        {"AliasCycle", 4, "@: Type 50 refers to itself",
         Records({"Version 0 6", "Typedef 1 50 \"a\" 35 51 0", "Typedef 2 51 \"b\" 35 50 0"})},
        {"QualifierSelf", 4, "@: Type 50 refers to itself",
         Records({"Version 0 6", "Typedef 1 50 \"\" 36 50 1"})},
        {"ArrayOfACycle", 4, "@: Type 52 refers to itself",
         Records({"Version 0 6", "Typedef 1 51 \"a\" 35 52 0", "Typedef 2 52 \"b\" 35 51 0",
                  "Typedef 3 53 \"\" 30 51 4"})},
        {"MissingLineInfo", 9, "@: Unable to locate line info (7)",
         Records({"Version 0 6", "Codemark 1 7 0"})},
        {"ScopesTooDeep", 4, "@: Scopes nested too deeply at record 4096", NestedScopes(4100)},
        {"IncludesTooDeep", 4, "@: Exceeded the maximum include depth of 256", NestedIncludes(256)},
    };
}

class UnitErrorTest : public testing::TestWithParam<UnitError> {};

TEST_P(UnitErrorTest, FailsTheLoadWithItsText) {
    TempDir dir;
    const UnitError &e = GetParam();
    DebugFileParts parts;
    parts.units =
        "START_MODULE 1 2 2 \"m\"\nMARK unit\nDEBUG_RECORDS\n" + e.records + "END_RECORDS\nEND_MODULE\n";
    std::string path = RenderFixture(dir.path(), "u.dbg", parts.Description());
    std::int32_t lku = IddLoad(path.c_str());
    // Opening the file succeeds in spite of the damaged records, because they are read only when
    // the unit is loaded.
    ASSERT_GE(lku, 0) << ErrorMessage;
    IddScuInfo unit{};
    IddScuByIndex(lku, 0, &unit);
    EXPECT_EQ(IddLoadUnit(unit.scuId), 0);
    EXPECT_EQ(ErrorCode(), e.code);
    std::string text = e.text;
    // The messages begin with the name of the file, which is known only after rendering, so the
    // path is put in place of "@".
    if (std::size_t at = text.find('@'); at != std::string::npos)
        text.replace(at, 1, path);
    EXPECT_EQ(std::string(ErrorMessage), text);
    // A failed load must leave the unit marked as not loaded, and a later query must not get at
    // partly built blocks.
    EXPECT_FALSE(FindSourceUnit(unit.scuId)->loaded);
    EXPECT_EQ(IddBlockFirst(unit.scuId), nullptr);
    IddUnload(lku);
}

INSTANTIATE_TEST_SUITE_P(Idd, UnitErrorTest, testing::ValuesIn(UnitErrors()),
                         [](const testing::TestParamInfo<UnitError> &info) { return info.param.label; });

// Sound units at the edges of the limits, and fixes without targets.
TEST(UnitLimits, AcceptedEdges) {
    const struct {
        const char *label;
        std::string records;
    } cases[] = {
        {"255 includes", NestedIncludes(255)},
        {"4,095 scopes", NestedScopes(4095)},
        {"a fix without its target", Records({"Version 0 6", "AddressFix 1 9 4", "AddressFix 2 0 4"})},
        {"own file at line 1", Records({"Version 0 6", "LineMark 1 1", "StartFile 2", "Filename 3 \"m.c\"",
                                        "EndFile 4", "LineMark 5 4", "Codemark 6 5 0"})},
    };
    for (const auto &c : cases) {
        // The directory name comes from the test's name and the process id, so each turn of the
        // loop uses the same one; the destructor empties it before the next case renders its file.
        TempDir dir;
        DebugFileParts parts;
        parts.units =
            "START_MODULE 1 2 2 \"m\"\nMARK unit\nDEBUG_RECORDS\n" + c.records + "END_RECORDS\nEND_MODULE\n";
        std::int32_t lku = IddLoad(RenderFixture(dir.path(), "u.dbg", parts.Description()).c_str());
        ASSERT_GE(lku, 0) << ErrorMessage;
        IddScuInfo unit{};
        IddScuByIndex(lku, 0, &unit);
        EXPECT_EQ(IddLoadUnit(unit.scuId), 1) << c.label << ": " << ErrorMessage;
        IddUnload(lku);
    }
}

} // namespace

namespace {

// An offset covered by a line of the source file and by a line of an included file: the included
// file's line compares higher and is reported.
TEST(BlockOfAddress, TheInnermostLineWins) {
    TempDir dir;
    DebugFileParts parts;
    parts.units = "START_MODULE 1 2 2 \"m\"\nMARK unit\nDEBUG_RECORDS\n" +
                  Records({"Version 0 6", "LineMark 1 5", "Codemark 2 1 0", "LineMark 3 6", "StartFile 4",
                           "Filename 5 \"inc.h\"", "LineMark 6 7", "Codemark 7 6 0", "EndFile 8",
                           "LineMark 9 8", "Codemark 10 9 0x20"}) +
                  "END_RECORDS\nEND_MODULE\n";
    std::int32_t lku = IddLoad(RenderFixture(dir.path(), "t.dbg", parts.Description()).c_str());
    ASSERT_GE(lku, 0) << ErrorMessage;
    IddScuInfo unit{};
    IddScuByIndex(lku, 0, &unit);
    SectionEntry code{};
    IddSectionByIndex(lku, 0, &code);
    DebugBlock block;
    ASSERT_EQ(IddBlock(unit.scuId, IddBlockOfAddress(unit.scuId, code.id, 0), &block), 1) << ErrorMessage;
    EXPECT_EQ(block.position.Format(), "<m.c 6, 7 0>");
    ASSERT_EQ(IddBlock(unit.scuId, IddBlockOfAddress(unit.scuId, code.id, 0x10), &block), 1);
    EXPECT_EQ(block.position.Format(), "<m.c 6, 7 0>");
    ASSERT_EQ(IddBlock(unit.scuId, IddBlockOfAddress(unit.scuId, code.id, 0x20), &block), 1);
    EXPECT_EQ(block.position.Format(), "<m.c 8 0>");
    IddUnload(lku);
}

} // namespace

/*
 * Checks that GuiLocation::Parse names the include levels of a location from the symbols of a
 * loaded program. Each test starts with a fresh core and hello.lku loaded, and reads the parsed
 * entries and any error boxes.
 */
#include <gtest/gtest.h>

#include "debugger/engine/spacetable.h"
#include "debugger/gui/guilocation.h"
#include "debugger/gui/tests/guifixture.h"
#include "debugger/symbols/program.h"
#include "debugger/symbols/symbols.h"
#include "support/base/searchpath.h"

namespace {

class ResolveTest : public GuiTest {
  protected:
    static void SetUpTestSuite() {
        GuiTest::SetUpTestSuite();
        InstallSymbols();
    }
    void SetUp() override {
        GuiTest::SetUp();
        ClearSearchDirectories();
        // Comes before the program command, which names hello.lku without a directory.
        AddSearchDirectoryPath(SYMBOLS_FIXTURES);
        frontEnd.Ok("include " QP44_RUN_CFG);
        frontEnd.Ok("core\nprocessor qp44c2\nmemory ram 0x80000000 0x10000 RAM\nprogram -new hello.lku");
    }
    void TearDown() override {
        Programs().DeleteAll();
        frontEnd.spaceTable->DeleteAll();
        GuiTest::TearDown();
    }
};

TEST_F(ResolveTest, IncludeLevelsAreNamedByTheEngine) {
    GuiLocation location;
    location.Parse("<hello.c 3, 7 0>", 1);
    EXPECT_EQ(location.entries[1].module, "hello.h");
    EXPECT_TRUE(TakeBoxes().empty());

    ExpectBoxes(1);
    location.Parse("<hello.c 99, 1, 4 0>", 1);
    EXPECT_EQ(location.entries[1].module, "");
    EXPECT_EQ(location.entries[2].module, "");
    EXPECT_EQ(TakeBoxes(), (std::vector<std::string>{"Error Message: No include file on line 99 in 'hello.c'"}));
    EXPECT_EQ(location.GetLabel(), "<hello.c 99, 1, 4 0>");
}

} // namespace

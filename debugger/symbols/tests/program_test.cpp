/*
 * Tests the program list and the lookups on a program: making, updating, deleting and selecting
 * programs, and finding symbols, sections and sources in them. Commands go through a test front
 * end and the resulting state is then read directly from the list. The hooks that would reach
 * events and frames are replaced by recorders, so a test can check which were called and in what
 * order. Each test starts with one core, an emptied record and the fixture directory as the search
 * path, and programs are numbered from 0 in the order they are made.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "debugger/engine/addressspace.h"
#include "debugger/engine/spacecommands.h"
#include "debugger/engine/spacehooks.h"
#include "debugger/engine/spacetable.h"
#include "debugger/engine/tests/testfrontend.h"
#include "debugger/symbols/program.h"
#include "debugger/symbols/programhooks.h"
#include "debugger/symbols/symbols.h"
#include "support/base/searchpath.h"

namespace {

// What the hooks of the higher libraries were called with.
std::vector<std::string> &HookCalls() {
    // One list for the whole process, since the hooks that fill it capture nothing. SetUp empties
    // it for every test.
    static std::vector<std::string> calls;
    return calls;
}

class ProgramTest : public testing::Test {
  protected:
    // InstallSymbols fills hooks itself, so the recorders go in after it. They stay in place for
    // all tests of the suite.
    static void SetUpTestSuite() {
        InstallSymbols();
        programHooks.removeProgramEvents = [](DebugProgram *p) {
            HookCalls().push_back("events " + p->lkuName);
        };
        programHooks.forgetProgramFrames = [](DebugProgram *p) {
            HookCalls().push_back("frames " + p->lkuName);
        };
        programHooks.updateProgramEvents = [](DebugProgram *p) {
            HookCalls().push_back("update " + p->lkuName);
            // These two event numbers come back as the warnings that the update test expects.
            return std::vector<int>{3, 5};
        };
    }
    void SetUp() override {
        ClearSearchDirectories();
        AddSearchDirectoryPath(SYMBOLS_FIXTURES);
        frontEnd.Ok("core\nCPUType[0] = \"qp44c2\"\nmemory ram 0x80000000 0x10000 RAM");
        // Cleared last, so that nothing the set-up commands trigger shows up in a test's record.
        HookCalls().clear();
    }
    void TearDown() override {
        Programs().DeleteAll();
        ClearSearchDirectories();
    }
    DebugProgram &Program(int id) { return *Programs().Get(id); }

    TestFrontEnd frontEnd;
};

TEST_F(ProgramTest, UpdateKeepsTheProgramidAndTakesANewLkuId) {
    EXPECT_EQ(frontEnd.Result("program -new hello.lku"), 0);
    // Reading the file again gives a new, larger lkuId while the programid stays. An lkuId kept
    // from before the update is therefore stale.
    std::int32_t before = Program(0).lkuId;
    EXPECT_EQ(frontEnd.Ok("program -update"),
              "warning: can't update event 3\nwarning: can't update event 5\n");
    // The tasks forget the frames in the old sections before they go.
    EXPECT_EQ(HookCalls(), (std::vector<std::string>{"frames hello.lku", "update hello.lku"}));
    EXPECT_GT(Program(0).lkuId, before);
    EXPECT_EQ(Program(0).sections.size(), 4u);
    EXPECT_EQ(Program(0).programid, 0);
}

// A process that ends with programs still loaded (a front end that never deleted its spaces) ends
// cleanly: the program list, made before the debug-information database, is not torn down after it.
TEST_F(ProgramTest, AProcessEndingWithAProgramLoadedEndsCleanly) {
    // In this style GoogleTest runs the test program afresh for the child, so the globals there
    // are built in a normal process start and not inherited from a fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child ends through std::exit, which runs the destructors of static objects while a
    // program is still loaded. The hooks are emptied first, so tearing down can't call recorders
    // that write to a list which may already be destroyed.
    EXPECT_EXIT(
        {
            programHooks.removeProgramEvents = [](DebugProgram *) {};
            programHooks.forgetProgramFrames = [](DebugProgram *) {};
            Programs();
            frontEnd.Ok("program -new hello.lku");
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(ProgramTest, DeletingAProgramUnloadsItAndCallsTheHooks) {
    frontEnd.Ok("program -new hello.lku");
    std::int32_t lku = Program(0).lkuId;
    frontEnd.Ok("program -current 0");
    int selected = -1;
    // Confirms that program 0 is selected before the delete; otherwise the check after it would
    // prove nothing.
    ASSERT_EQ(Spaces().context->GetCurrentProgram(&selected), 1);
    frontEnd.Ok("program 0 -delete");
    EXPECT_EQ(Spaces().context->GetCurrentProgram(&selected), 0); // the selection went with it
    // No symbols under the old lkuId shows that the debug information was unloaded too.
    EXPECT_EQ(IddSymbolCount(lku), 0);
    EXPECT_EQ(HookCalls(), (std::vector<std::string>{"events hello.lku", "frames hello.lku"}));
    EXPECT_EQ(frontEnd.Fails("program 0 -delete"), "program error-unknown program 0");
    // A failed -new adds nothing: the next program takes programid 0.
    frontEnd.Fails("program -new missing.lku");
    EXPECT_EQ(frontEnd.Result("program -new hello.dbg"), 0);
}

// Goes from an exact name to a short name that fits one symbol, then to a numbered candidate and a
// static with its file. A prefix that fits several symbols raises error 47 after listing the
// numbered choices, while a name that fits none returns 0.
TEST_F(ProgramTest, LookupSymbolByNamePrefixAndNumber) {
    frontEnd.Ok("program -new hello.lku");
    DebugProgram &p = Program(0);
    SymbolEntry s{};
    ASSERT_EQ(p.LookupSymbol("helper", &s), 1); // exact: the first of two
    EXPECT_EQ(s.start, 0x20);
    ASSERT_EQ(p.LookupSymbol("calc", &s), 1); // the only one with that short name
    EXPECT_STREQ(s.name, "calc(int):util.c");
    // The escaped text is print_\2, the second candidate in the list that an ambiguous "print_"
    // prints: print_b.
    ASSERT_EQ(p.LookupSymbol("print_\\2", &s), 1);
    EXPECT_STREQ(s.name, "print_b");
    ASSERT_EQ(p.LookupSymbol("local:util.c", &s), 1); // a static by its "name:file" text
    EXPECT_EQ(s.start, 0xb0);
    EXPECT_EQ(p.LookupSymbol("nothing", &s), 0);

    CommandOutput out;
    // The front end holds only a pointer to this local, so it is taken back right after the
    // guarded call.
    frontEnd.capture = &out;
    bool failed = GuardedRegion([&] { p.LookupSymbol("print_", &s); }) != 0;
    frontEnd.capture = nullptr;
    EXPECT_TRUE(failed);
    EXPECT_EQ(DebugErrorCode(), 47);
    EXPECT_EQ(out.lines, (std::vector<std::string>{"  print_\\1 => print_a", "  print_\\2 => print_b",
                                                   "  print_\\3 => print_c"}));
    // Only three candidates exist, so number 9 raises an error instead of returning 0. The message
    // shows the backslash as '/'.
    EXPECT_NE(GuardedRegion([&] { p.LookupSymbol("print_\\9", &s); }), 0);
    EXPECT_EQ(DebugErrorText(), "not a symbol print_/9 in symbol table");

    std::uint32_t address = 0, size = 0;
    int code = 0;
    p.FindSymbol("counter", &address, &code, &size);
    EXPECT_EQ(address, 0x80000104u);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(size, 0x3cu);
    EXPECT_EQ(p.FindScuBySource("util.c"), p.FindScuBySource("hello.c") + 1);
    EXPECT_NE(GuardedRegion([&] { p.FindScuBySource("x.c"); }), 0);
    EXPECT_EQ(DebugErrorText(), "not a module x.c");
}

TEST_F(ProgramTest, TargetServicesLookUpTheSelectedProgram) {
    frontEnd.Ok("program -new hello.lku");
    AddressSpace *space = Spaces().Find(0);
    TargetServices &services = space->services->targetServices;
    std::uint32_t address = 0;
    services.SelectProgram(0);
    EXPECT_EQ(services.LookupSymbol("main", &address), 1);
    EXPECT_EQ(address, 0x80000000u);
    EXPECT_EQ(services.LookupSymbol("nosuch", &address), 0);
    EXPECT_EQ(services.LookupSymbol("print_", &address), 0); // several candidates raise: skipped
    // There is no program 1, so even "main" is not found: the lookup doesn't fall back on another
    // program.
    services.SelectProgram(1);
    EXPECT_EQ(services.LookupSymbol("main", &address), 0);
}

// The three programs get the ids 0, 1 and 2 in this order. codeonly.dbg has a section nested in
// hello's .text, and hello.dbg repeats the ranges of hello.lku, which gives the tie at 0x80000010.
TEST_F(ProgramTest, TheInnermostSectionWinsAndTheSelectedProgramWinsTies) {
    frontEnd.Ok("program -new hello.lku");
    frontEnd.Ok("program -new codeonly.dbg");
    frontEnd.Ok("program -new hello.dbg");
    ProgramList &list = Programs();
    ProgramSection *s = list.FindSection(0, 0x80000050);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->program->programid, 1); // inside hello's .text
    s = list.FindSection(0, 0x80000010);
    EXPECT_EQ(s->program->programid, 0); // equal ranges: the first met
    frontEnd.Ok("program -current 2");
    EXPECT_EQ(list.FindSection(0, 0x80000010)->program->programid, 2);
    // Disabling takes program 2 out of the search although it was the selected one, so the tie
    // falls back to program 0.
    frontEnd.Ok("program -disable 2");
    EXPECT_EQ(list.FindSection(0, 0x80000010)->program->programid, 0);
    // The first address past the 0x1000 bytes of the region belongs to no section, and an address
    // of space 0 is not found through space 1.
    EXPECT_EQ(list.FindSection(0, 0x80001000), nullptr);
    EXPECT_EQ(list.FindSection(1, 0x80000010), nullptr);
}

TEST_F(ProgramTest, TrapHandlerProgramsAreMadeOnceAndRelocated) {
    AddressSpace *space = Spaces().Find(0);
    // The data address is 0 in this call, and def_data reads 0x40. The second call passes 0 for
    // the code and 0x80002000 for the data, and moves def_data in the same program instead of
    // making another.
    TrapHandlerProgramLoaded(space, "deflt.dbg", 0x80001000, 0, 0x80003000);
    ASSERT_EQ(Programs().Programs(false).size(), 1u);
    DebugProgram &p = Program(0);
    EXPECT_EQ(p.FindSectionByName("def_code")->start, 0x80001000u);
    EXPECT_EQ(p.FindSectionByName("def_code")->end, 0x80001040u);
    EXPECT_EQ(p.FindSectionByName("def_data")->start, 0x40u);
    TrapHandlerProgramLoaded(space, "deflt.dbg", 0, 0x80002000, 0);
    ASSERT_EQ(Programs().Programs(false).size(), 1u);
    EXPECT_EQ(p.FindSectionByName("def_data")->start, 0x80002000u);
    // A name the debugger cannot read makes no program and does not unwind into the service.
    TrapHandlerProgramLoaded(space, "c2th", 0x80001000, 0, 0);
    EXPECT_EQ(Programs().Programs(false).size(), 1u);
}

TEST_F(ProgramTest, DeletingTheSpaceDeletesItsPrograms) {
    frontEnd.Ok("program -new hello.lku");
    EXPECT_TRUE(ProgramExists(0));
    frontEnd.Ok("space -d");
    EXPECT_FALSE(ProgramExists(0));
    EXPECT_EQ(Programs().Programs(false).size(), 0u);
}

} // namespace

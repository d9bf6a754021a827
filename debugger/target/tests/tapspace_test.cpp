// Target spaces of JTAG targets: a TapSpace connected through a module object to the in-process
// interface-unit emulator, with the debugger's commands around it. The trap handler's target side is
// played by the scripted handler of the kernel tests.
#include "debugger/engine/awareness.h"
#include "debugger/engine/commands.h"
#include "debugger/engine/debugcontext.h"
#include "debugger/engine/spacetable.h"
#include "debugger/engine/tests/testfrontend.h"
#include "debugger/engine/textformat.h"
#include "debugger/exec/events.h"
#include "debugger/exec/exec.h"
#include "debugger/symbols/program.h"
#include "debugger/symbols/symbols.h"
#include "debugger/target/dcu/dcu2manager.h"
#include "debugger/target/dcu/dcu3manager.h"
#include "debugger/target/dcuspace.h"
#include "debugger/target/tests/tapkernel_fixture.h"
#include "debugger/target/tests/targetlayers.h"
#include "osaware/rtos.h"
#include "support/base/searchpath.h"
#include "support/cl/cl.h"
#include "support/cl/clwhen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr std::uint32_t kPatch = 0x80000120u;
constexpr int kOpJtag = 4, kOpSetCore = 26;

class TapSpaceTest : public testing::Test {
  protected:
    static void SetUpTestSuite() { InstallTargetLayers(); }
    void SetUp() override {
        ::unsetenv("HKDebug");
        ::unsetenv("DMDebug");
        ::unsetenv("TMDebug");
        unit = std::make_unique<UnitEmulator>(FramerKind::kLength, true);
        definition.name = "emu";
        definition.type = "tap";
        space = new TapSpace(&definition);
        auto tm = std::make_unique<TapMonitorService>(space->JtagKernel());
        tm->link = unit->TakeHostTransport().release();
        tm->linkOpened = 1;
        tm->privateIdSupported = 1;
        ASSERT_EQ(space->ConnectMonitor(std::move(tm), "unit", ""), 1);
        frontEnd.spaceTable->Add(space);
        frontEnd.spaceTable->context->SetSpace(space->spaceid);
        id = std::to_string(space->spaceid);
        frontEnd.Ok("memory ram 0x80000000 0x10000 RAM\nmemory debug 0x80010000 0x1000 DEBUG\n"
                    "proc CacheControl { calls = calls + \"cache \" + $1 + \";\" }\n"
                    "proc interrupts { calls = calls + \"interrupts \" + $1 + \";\" }\ncalls = \"\"");
    }
    void TearDown() override {
        frontEnd.spaceTable->DeleteAll();
        unit.reset();
        clremovewhens(-1);
        for (const char *name :
             {"CPUType", "DCUType", "DCUBase", "TrapHandlerType", "TrapHandler", "InformHandler"})
            clremovevariable(name);
        traceFlags &= ~kTraceKernel;
    }

    // The core and, with it, the second-generation manager; the scripted trap handler.
    void Ready() {
        frontEnd.Ok("CPUType[" + id + "] = \"qp44c2\"\nruntime c2rtl");
        space->GetCore();
        trap = new ScriptedTrapHandler;
        space->SetTrapHandler(trap);
        // The handler's copy of the registers the run-time system reads.
        trap->registers["status"] = 0x80000001u;
        trap->registers["wptr"] = 0x80001000u;
    }
    // The processor enters the trap handler at iptr; the kernel handles the entry message. Fails
    // the test, saying what happened instead, when the kernel did not take the entry within 20
    // seconds of real time (WaitForEvents counts seconds: a bound on passes alone is no bound).
    void EnterHandler(std::uint32_t iptr) {
        EnterUnseen(iptr);
        ASSERT_NO_FATAL_FAILURE(AwaitEntry());
    }
    // The processor enters the trap handler at iptr and says so; the kernel has not looked yet.
    void EnterUnseen(std::uint32_t iptr) {
        trap->Enter(iptr);
        unit->SendDcuMessage(TargetWrite(kBase + 0x800, 0));
    }
    // The kernel takes the entry that was said: as EnterHandler.
    void AwaitEntry() {
        TapKernel *kernel = space->JtagKernel();
        const std::size_t entered = trap->calls.size();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (kernel->IsConnected() && trap->calls.size() == entered &&
               std::chrono::steady_clock::now() < deadline) {
            if (kernel->IsReady())
                kernel->HandleEvent(kNoWaitHandle);
            else
                kernel->Monitor()->WaitForEvents(1);
        }
        std::vector<std::string> since(trap->calls.begin() + static_cast<std::ptrdiff_t>(entered),
                                       trap->calls.end());
        ASSERT_TRUE(kernel->IsConnected())
            << "the kernel disconnected while the entry was awaited: " << kernel->ErrorText();
        ASSERT_FALSE(since.empty()) << "the kernel did not handle the handler entry within 20 s";
        ASSERT_NE(std::find(since.begin(), since.end(), "Refresh"), since.end())
            << "the handler was called, but not for the entry: " << testing::PrintToString(since);
    }
    // Stopped at the patch at 0x80000120 with another patch at `next`, go on: the step over the
    // first is under way. `code` puts the program's bytes in place first.
    void GoOnFromFirstPatch(std::uint32_t next, const std::function<void(UnitEngine &)> &code = {}) {
        Ready();
        if (code)
            unit->WithEngine(code);
        frontEnd.Ok("break 0x80000120");
        frontEnd.Ok(FormatText("break 0x%08x", next));
        ASSERT_NO_FATAL_FAILURE(EnterHandler(kPatch + 1));
        EXPECT_NE(frontEnd.notified.find("stopped at 0x80000120 by breakpoint 0"), std::string::npos)
            << frontEnd.notified;
        frontEnd.Ok("go");
        ASSERT_TRUE(space->SteppingOver());
        frontEnd.notified.clear();
    }
    // As GoOnFromFirstPatch; the step over the first patch stops at `stepStop`, which is the second
    // breakpoint's stop, reported at it.
    void GoOnFromPatchToPatch(std::uint32_t next, std::uint32_t stepStop,
                              const std::function<void(UnitEngine &)> &code = {}) {
        ASSERT_NO_FATAL_FAILURE(GoOnFromFirstPatch(next, code));
        ASSERT_NO_FATAL_FAILURE(EnterHandler(stepStop));
        EXPECT_FALSE(space->SteppingOver());
        EXPECT_EQ(trap->registers["iptr"], next);
        EXPECT_EQ(space->StoppedAt(), next);
        EXPECT_EQ(frontEnd.notified, FormatText("task 0 \"unknown\" stopped at 0x%08x by breakpoint 1\n", next));
        EXPECT_NE(trap->calls.back(), "Resume") << "the target was resumed";
    }
    // The byte in the unit's memory once the requests sent so far are done (writes are not waited
    // for: a read that is waited for comes after them).
    unsigned char TargetByte(std::uint32_t address) {
        space->JtagKernel()->PeekWord(0x80000000u, 1);
        unsigned char byte = 0;
        unit->WithEngine([&](UnitEngine &e) { byte = e.ReadByte(address); });
        return byte;
    }
    std::string Calls() {
        std::string calls = clgetstringvariable("calls");
        clsetstringvariable("calls", "");
        return calls;
    }
    std::vector<UnitLogEntry> Requests(int opcode) { return RequestsOfUnit(*unit, opcode); }

    TestFrontEnd frontEnd;
    TargetDefinition definition;
    std::unique_ptr<UnitEmulator> unit;
    TapSpace *space = nullptr;
    ScriptedTrapHandler *trap = nullptr;
    std::string id;
};

TEST_F(TapSpaceTest, TheCoreChoosesTheDebugUnitManager) {
    struct Case {
        const char *settings;
        bool third;
        std::uint32_t generation, base;
    };
    const Case cases[] = {
        {"", false, 1, 0x3000},
        {"DCUType[%s] = \"DCU2\"", false, 1, 0x3000},
        {"DCUType[%s] = \"DCU3\"\nDCUBase[%s] = 0x100000", true, 2, 0x100000},
    };
    for (const Case &c : cases) {
        TearDown();
        SetUp();
        frontEnd.Ok(FormatText(c.settings, id.c_str(), id.c_str()));
        EXPECT_TRUE(Requests(kOpSetCore).empty());
        frontEnd.Ok("CPUType[" + id + "] = \"qp44c4\"");
        DCUManager *manager = space->GetDcuManager();
        ASSERT_NE(manager, nullptr) << c.settings;
        EXPECT_EQ(dynamic_cast<DCU3Manager *>(manager) != nullptr, c.third) << c.settings;
        EXPECT_EQ(dynamic_cast<DCU2Manager *>(manager) != nullptr, !c.third) << c.settings;
        // The same manager afterwards, and the unit told once: core kind 3, generation, base.
        EXPECT_EQ(space->GetDcuManager(), manager);
        auto requests = Requests(kOpSetCore);
        ASSERT_EQ(requests.size(), 1u) << c.settings;
        EXPECT_EQ(requests[0].WordAt(1), 3u);
        EXPECT_EQ(requests[0].WordAt(5), c.generation);
        EXPECT_EQ(requests[0].WordAt(9), c.base);
        EXPECT_EQ(space->JtagKernel()->DcuBase(), c.base);
    }
}

TEST_F(TapSpaceTest, ASpaceWithoutCoreHasNoManagerAndNoTrapHandler) {
    frontEnd.Ok("TrapHandlerType[" + id + "] = \"c2th\"");
    EXPECT_EQ(space->GetDcuManager(), nullptr);
    EXPECT_EQ(space->SelectTrapHandler(), nullptr);
    EXPECT_TRUE(Requests(kOpSetCore).empty());
}

TEST_F(TapSpaceTest, TheTrapHandlerIsMadeFromTheSpaceVariables) {
    frontEnd.Ok("CPUType[" + id + "] = \"qp44c2\"");
    // Without a type there is none, and the first breakpoint says why.
    EXPECT_EQ(space->SelectTrapHandler(), nullptr);
    const std::string error = frontEnd.Fails("break 0x80000120");
    EXPECT_NE(error.find("kernel error"), std::string::npos) << error;
    EXPECT_NE(frontEnd.error.find(
                  ": can't get traphandler, TrapHandler or TrapHandlerType variable may be undefined"),
              std::string::npos)
        << frontEnd.error;
    EXPECT_EQ(TargetByte(kPatch), 0);

    frontEnd.Ok("TrapHandlerType[" + id + "] = \"c2th\"\nTrapHandler[" + id +
                "] = \"h.bin\"\nInformHandler[" + id + "] = \"inform.bin\"");
    TrapHandler *handler = space->SelectTrapHandler();
    ASSERT_NE(handler, nullptr);
    EXPECT_EQ(handler->Type(), "c2th");
    EXPECT_EQ(handler->trapFileName, "h.bin");
    EXPECT_EQ(handler->informFileName, "inform.bin");
    EXPECT_EQ(space->SelectTrapHandler(), handler);
    frontEnd.Ok("traphandler -rcu other.bin");
    EXPECT_EQ(handler->trapFileName, "other.bin");
    // Handing the space its own object again keeps it.
    space->SetTrapHandler(handler);
    EXPECT_EQ(space->SelectTrapHandler(), handler);
    EXPECT_EQ(handler->trapFileName, "other.bin");
    // An unknown type gives none.
    space->SetTrapHandler(nullptr);
    frontEnd.Ok("TrapHandlerType[" + id + "] = \"nosuch\"");
    EXPECT_EQ(space->SelectTrapHandler(), nullptr);
}

TEST_F(TapSpaceTest, TheTrapHandlerIsInstalledIntoTheDebugSegmentOnFirstNeed) {
    // The handler program named by TrapHandler[n], found along the search path; its debug file is
    // the program the callback makes.
    ClearSearchDirectories();
    AddSearchDirectoryPath(SYMBOLS_FIXTURES);
    frontEnd.Ok("CPUType[" + id + "] = \"qp44c2\"\nTrapHandlerType[" + id + "] = \"c2th\"\nTrapHandler[" +
                id + "] = \"deflt.dbg\"");
    space->GetCore();
    EXPECT_EQ(space->CheckTrapHandlerInstalled(), 1);
    TrapHandler *handler = space->SelectTrapHandler();
    ASSERT_NE(handler, nullptr);
    EXPECT_EQ(handler->IsInstalled(), 1);
    // The data block's version word at the DEBUG segment's base, the debug unit's base in it.
    std::uint32_t version = 0, base = 0;
    space->JtagKernel()->PeekWord(0x80000000u, 1);
    unit->WithEngine([&](UnitEngine &e) {
        version = e.ReadWord(0x80010000u);
        base = e.ReadWord(0x80010028u);
    });
    EXPECT_EQ(version, 0x54480001u);
    EXPECT_EQ(base, 0x3000u);
    // The program-loaded callback made the handler's program in this space.
    int programs = 0;
    for (DebugProgram *program : Programs().Programs(false))
        programs += program->space == space && program->debugFileName == "deflt.dbg";
    EXPECT_EQ(programs, 1);
    ClearSearchDirectories();
}

TEST_F(TapSpaceTest, PatchesAreSharedAndHiddenFromByteReads) {
    Ready();
    unit->WithEngine([](UnitEngine &e) { e.WriteWord(kPatch, 0x44332211u); });
    const unsigned char patch = space->GetCore()->BreakpointByte();
    const int first = frontEnd.Result("break 0x80000121");
    const int second = frontEnd.Result("break 0x80000121");
    EXPECT_EQ(TargetByte(kPatch + 1), patch);
    EXPECT_EQ(space->Breakpoints().size(), 1u);
    EXPECT_EQ(space->Breakpoints()[0].references, 2u);
    EXPECT_EQ(Calls(), "cache -iinvalidate;");
    EXPECT_EQ(trap->calls.front(), "Install(0)");

    // Byte reads show the replaced byte at the patch's position; a word read shows the patch.
    unsigned char bytes[16];
    space->PeekBytes(kPatch - 7, sizeof bytes, bytes, 0);
    EXPECT_EQ(bytes[8], 0x22);
    EXPECT_EQ(bytes[7], 0x11);
    EXPECT_EQ(space->PeekWord(kPatch, 1), 0x44330011u | (static_cast<std::uint32_t>(patch) << 8));
    EXPECT_NE(frontEnd.Ok("peek 0x80000120").find(FormatText("0x4433%02x11", patch)), std::string::npos);

    frontEnd.Ok(FormatText("events %d -remove", first));
    EXPECT_EQ(TargetByte(kPatch + 1), patch);
    EXPECT_EQ(Calls(), "");
    frontEnd.Ok(FormatText("events %d -remove", second));
    EXPECT_EQ(TargetByte(kPatch + 1), 0x22);
    EXPECT_TRUE(space->Breakpoints().empty());
    EXPECT_EQ(Calls(), "cache -iinvalidate;");
}

TEST_F(TapSpaceTest, DisabledEventsHoldNoPatch) {
    Ready();
    unit->WithEngine([](UnitEngine &e) { e.WriteByte(kPatch, 0x5A); });
    const int a = frontEnd.Result("break 0x80000120");
    const int b = frontEnd.Result("break 0x80000120");
    frontEnd.Ok(FormatText("events %d -disable", a));
    EXPECT_NE(TargetByte(kPatch), 0x5A);
    frontEnd.Ok(FormatText("events %d -disable", b));
    EXPECT_EQ(TargetByte(kPatch), 0x5A);
    // Deleting a disabled event leaves the other's patch alone.
    frontEnd.Ok(FormatText("events %d -enable", b));
    EXPECT_NE(TargetByte(kPatch), 0x5A);
    frontEnd.Ok(FormatText("events %d -remove", a));
    EXPECT_NE(TargetByte(kPatch), 0x5A);
    frontEnd.Ok(FormatText("events %d -remove", b));
    EXPECT_EQ(TargetByte(kPatch), 0x5A);
}

// Every removal path, on a patch in RAM and on a debug-unit breakpoint in ROM, in every state: the
// kernel is asked only for what it holds, so that no removal fails, nothing is said, a patch's byte
// comes back once and a unit resource is given back once (a leak would run the unit out of them, a
// second give-back free another event's).
TEST_F(TapSpaceTest, EveryRemovalPathGivesBackWhatWasSetOnce) {
    Ready();
    frontEnd.Ok("memory rom 0x80020000 0x1000 ROM");
    unit->WithEngine([](UnitEngine &e) { e.WriteByte(kPatch, 0x5A); });
    struct Path {
        const char *name;
        const char *made; // options of the break command
        std::vector<const char *> steps;
    };
    const Path paths[] = {
        {"disabled, then deleted", "", {"events %d -d", "events %d -r"}},
        {"disabled twice, deleted", "", {"events %d -d", "events %d -d", "events %d -r"}},
        {"disabled, enabled, deleted", "", {"events %d -d", "events %d -e", "events %d -r"}},
        {"made disabled, deleted", " -disabled", {"events %d -r"}},
        {"made disabled, enabled twice, deleted",
         " -disabled",
         {"events %d -e", "events %d -e", "events %d -r"}},
        {"one-shot, disabled, deleted", " -o", {"events %d -d", "events %d -r"}},
        {"counted, deleted", " -c 3", {"events %d -r"}},
    };
    const std::pair<const char *, std::uint32_t> places[] = {{"RAM", kPatch}, {"ROM", 0x80020010u}};
    // Twice round, so that a resource or a patch left behind shows on the second.
    for (int round = 0; round < 2; ++round)
        for (const auto &[placeName, address] : places)
            for (const Path &path : paths) {
                SCOPED_TRACE(std::string(placeName) + ": " + path.name);
                // A patch shared with another event (two unit breakpoints on one place share its
                // registers, whose disabling the unit refuses: that refusal is the request's error).
                const bool patch = address == kPatch;
                const int other = patch ? frontEnd.Result(FormatText("break 0x%08x", address)) : -1;
                const int id = frontEnd.Result(FormatText("break 0x%08x", address) + path.made);
                for (const char *step : path.steps)
                    EXPECT_EQ(frontEnd.Ok(FormatText(step, id)), "");
                if (patch) {
                    EXPECT_NE(TargetByte(kPatch), 0x5A) << "the other event's patch went";
                    frontEnd.Ok(FormatText("events %d -r", other));
                }
                EXPECT_EQ(space->IsConnected(), 1);
                if (patch) {
                    EXPECT_EQ(TargetByte(kPatch), 0x5A);
                    EXPECT_TRUE(space->Breakpoints().empty());
                }
                EXPECT_EQ(frontEnd.Ok("events"), "");
            }
}

TEST_F(TapSpaceTest, AStopAfterAPatchIsReportedAtThePatchAndSteppedOver) {
    Ready();
    unit->WithEngine([](UnitEngine &e) { e.WriteByte(kPatch, 0x5A); });
    frontEnd.Ok("break 0x80000120");
    const unsigned char patch = TargetByte(kPatch);
    Calls();
    ASSERT_NO_FATAL_FAILURE(EnterHandler(kPatch + 1));
    EXPECT_EQ(trap->registers["iptr"], kPatch);
    EXPECT_EQ(space->StoppedAt(), kPatch);
    EXPECT_NE(frontEnd.notified.find("by breakpoint"), std::string::npos) << frontEnd.notified;

    // go: the replaced byte runs in one step with interrupts off...
    trap->calls.clear();
    frontEnd.Ok("go");
    EXPECT_EQ(TargetByte(kPatch), 0x5A);
    EXPECT_EQ(Calls(), "cache -iinvalidate;interrupts -disable;");
    EXPECT_TRUE(space->SteppingOver());
    EXPECT_FALSE(space->StoppedAt());
    EXPECT_EQ(trap->calls, (std::vector<std::string>{"WriteBack", "Resume"}));
    // ...a stop meanwhile sends nothing to the unit: the step ends by itself...
    TargetByte(kPatch);
    const std::size_t requests = unit->Log().size();
    frontEnd.Ok("stop");
    TargetByte(kPatch);
    // The stop command's question whether the target is stopped, and the read of TargetByte.
    EXPECT_EQ(unit->Log().size(), requests + 2);
    EXPECT_EQ(trap->calls.size(), 2u);
    // ...and the step's stop patches again and answers the stop there, on the instruction after
    // the patch: the target is not resumed.
    frontEnd.notified.clear();
    ASSERT_NO_FATAL_FAILURE(EnterHandler(kPatch + 2));
    EXPECT_EQ(TargetByte(kPatch), patch);
    EXPECT_EQ(Calls(), "cache -iinvalidate;interrupts -restore;");
    EXPECT_FALSE(space->SteppingOver());
    EXPECT_EQ(frontEnd.notified, "task 0 \"unknown\" stopped at 0x80000122 by stop command\n");
    EXPECT_NE(trap->calls.back(), "Resume");
    EXPECT_EQ(space->StoppedAt(), kPatch + 2);

    // Going on, the next hit stops at the patch again.
    frontEnd.Ok("go");
    EXPECT_EQ(trap->calls.back(), "Resume");
    frontEnd.notified.clear();
    ASSERT_NO_FATAL_FAILURE(EnterHandler(kPatch + 1));
    EXPECT_EQ(space->StoppedAt(), kPatch);
    EXPECT_NE(frontEnd.notified.find("by breakpoint"), std::string::npos) << frontEnd.notified;
}

// Going on from a patch whose next instruction is patched too: the step over the first stops at
// the second (or, on a unit that runs the second's breakpoint instruction in the step, one byte
// after it), and that stop is the second breakpoint's, reported at it.
TEST_F(TapSpaceTest, GoingOnFromAPatchStopsAtAPatchRightBehindIt) { GoOnFromPatchToPatch(kPatch + 1, kPatch + 1); }
TEST_F(TapSpaceTest, GoingOnFromAPatchStopsWhereTheStepRanIntoTheNextPatch) {
    GoOnFromPatchToPatch(kPatch + 1, kPatch + 2);
}

// The unit's comparator stops the processor before the instruction it is set on runs: a stop the
// unit matched to its breakpoint just after a patch is that breakpoint's, where it came, not the
// patch's (the processor came there by a jump, never through the patch).
TEST_F(TapSpaceTest, AStopOfTheUnitJustAfterAPatchIsTheUnitsBreakpoint) {
    Ready();
    frontEnd.Ok("break 0x80000120");
    frontEnd.Ok("break 0x80000121 -h");
    // The unit says its first comparator matched.
    unit->WithEngine([](UnitEngine &e) { e.WriteWord(dcu2::kStatus, 2); });
    ASSERT_NO_FATAL_FAILURE(EnterHandler(kPatch + 1));
    EXPECT_EQ(frontEnd.notified, "task 0 \"unknown\" stopped at 0x80000121 by breakpoint 1\n");
    EXPECT_EQ(trap->registers["iptr"], kPatch + 1);
    EXPECT_EQ(space->StoppedAt(), kPatch + 1);
}

// Going on from a patch over a jump that lands just after another patch: the step ran the jump
// alone, so the patch before where it landed was not run; the target runs on.
TEST_F(TapSpaceTest, GoingOnFromAPatchOverAJumpThatLandsJustAfterAPatchRunsOn) {
    // j 0x80000132 (pfix 1; j 0), and a one-byte instruction just before its target.
    ASSERT_NO_FATAL_FAILURE(GoOnFromFirstPatch(0x80000131u, [](UnitEngine &e) {
        e.WriteByte(kPatch, 0x21);
        e.WriteByte(kPatch + 1, 0x00);
        e.WriteByte(0x80000131u, 0x41);
    }));
    trap->calls.clear();
    ASSERT_NO_FATAL_FAILURE(EnterHandler(0x80000132u));
    EXPECT_EQ(frontEnd.notified, "");
    EXPECT_EQ(trap->registers["iptr"], 0x80000132u);
    EXPECT_EQ(trap->calls.back(), "Resume");
}

// Going on from a patch over code the core does not decode as the target runs it (a board whose
// instructions are four bytes, read by the core as one chain of prefixes running past the next
// patch): where the step went cannot be told, so a stop just after the next patch is that
// patch's breakpoint, reported at it, and the target is not resumed in the middle of it.
TEST_F(TapSpaceTest, GoingOnFromAPatchWhoseNextInstructionCannotBeToldStopsAtTheNextPatch) {
    GoOnFromPatchToPatch(kPatch + 4, kPatch + 5, [](UnitEngine &e) {
        for (std::uint32_t k = 0; k < 8; ++k)
            e.WriteByte(kPatch + k, static_cast<unsigned char>(0x2C + k % 4));
    });
}

// Stops one byte after a patch where the trap handler tells why the processor entered it: the stop
// is the patch's (reported at it, "iptr" set back, go steps over it) only when the processor ran
// the patch's breakpoint instruction. A `stop` that lands there (the processor came by a jump) is
// reported where it landed, and go runs on from there without running the patched instruction; so
// is the end of a step over a patch that the unit told. A handler that does not tell leaves it to
// the address: the patch's.
struct PatchNeighbourStop {
    const char *name;
    bool stop;           // a `stop` is under way as the processor enters the handler
    bool fromPatch;      // a go from a patch: the step over it is under way
    std::uint32_t cause; // what the handler tells
    std::uint32_t at;    // where the processor entered the handler
    const char *told;    // what the debugger tells ("" nothing: the target runs on)
    std::uint32_t stoppedAt;
};

void PrintTo(const PatchNeighbourStop &c, std::ostream *out) { *out << c.name; }

class PatchNeighbourStopTest : public TapSpaceTest, public testing::WithParamInterface<PatchNeighbourStop> {};

TEST_P(PatchNeighbourStopTest, OnlyARunBreakpointInstructionMovesTheStopBack) {
    const PatchNeighbourStop &c = GetParam();
    const auto code = [](UnitEngine &e) { e.WriteByte(kPatch + 1, 0x5A); };
    if (c.fromPatch) {
        // Breakpoint 0 on the patch stepped over, breakpoint 1 on the instruction after it.
        ASSERT_NO_FATAL_FAILURE(GoOnFromFirstPatch(kPatch + 1, code));
    } else {
        Ready();
        unit->WithEngine(code);
        frontEnd.Ok("break 0x80000120");
        frontEnd.Ok("break 0x80000121");
    }
    const unsigned char patch = TargetByte(kPatch + 1);
    if (c.stop)
        frontEnd.Ok("stop");
    trap->cause = c.cause;
    trap->calls.clear();
    ASSERT_NO_FATAL_FAILURE(EnterHandler(c.at));
    EXPECT_EQ(frontEnd.notified, c.told);
    EXPECT_EQ(trap->registers["iptr"], c.stoppedAt);
    if (!*c.told) {
        EXPECT_EQ(trap->calls.back(), "Resume") << "the target was not resumed";
        return;
    }
    EXPECT_EQ(space->StoppedAt(), c.stoppedAt);
    // Going on: a go from the patch steps over it; from anywhere else it resumes where the
    // processor stands, the patches in place.
    trap->calls.clear();
    frontEnd.Ok("go");
    EXPECT_EQ(space->SteppingOver(), c.stoppedAt == kPatch + 1);
    EXPECT_EQ(TargetByte(kPatch + 1), c.stoppedAt == kPatch + 1 ? 0x5A : patch);
    EXPECT_EQ(trap->registers["iptr"], c.stoppedAt);
}

constexpr std::uint32_t kAfter = kPatch + 2; // one byte after the patch of breakpoint 1

INSTANTIATE_TEST_SUITE_P(
    Causes, PatchNeighbourStopTest,
    testing::Values(
        PatchNeighbourStop{"a stop that lands after the patch", true, false, trapblock::kCauseRequest, kAfter,
                           "task 0 \"unknown\" stopped at 0x80000122 by stop command\n", kAfter},
        PatchNeighbourStop{"the patch's breakpoint as a stop comes", true, false, trapblock::kCauseBreakpoint,
                           kAfter, "task 0 \"unknown\" stopped at 0x80000121 by breakpoint 1\n", kPatch + 1},
        PatchNeighbourStop{"the patch's breakpoint", false, false, trapblock::kCauseBreakpoint, kAfter,
                           "task 0 \"unknown\" stopped at 0x80000121 by breakpoint 1\n", kPatch + 1},
        PatchNeighbourStop{"a stop of the unit's after the patch", false, false, trapblock::kCauseUnit,
                           kAfter, "task 0 \"unknown\" stopped at 0x80000122 by user breakpoint\n", kAfter},
        PatchNeighbourStop{"a stop, told by a handler that does not tell", true, false,
                           trapblock::kCauseUntold, kAfter,
                           "task 0 \"unknown\" stopped at 0x80000121 by breakpoint 1\n", kPatch + 1},
        PatchNeighbourStop{"a stop that ends the step over the patch before", true, true,
                           trapblock::kCauseUnit, kAfter,
                           "task 0 \"unknown\" stopped at 0x80000122 by stop command\n", kAfter},
        PatchNeighbourStop{"the step over the patch before, ended by the unit after the next", false, true,
                           trapblock::kCauseUnit, kAfter, "", kAfter},
        PatchNeighbourStop{"the step over the patch before ran into the next", false, true,
                           trapblock::kCauseBreakpoint, kAfter,
                           "task 0 \"unknown\" stopped at 0x80000121 by breakpoint 1\n", kPatch + 1}),
    [](const testing::TestParamInfo<PatchNeighbourStop> &info) {
        std::string name;
        for (const char *p = info.param.name; *p; ++p)
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

// A patch taken out while the target runs (its event disabled, deleted, or disabled and enabled
// again), after the processor ran the patch's breakpoint instruction but before the debugger took
// that stop: "iptr" is set back onto the patch, so that the program goes on with the instruction the
// patch stood on, never from the middle of it. The table no longer stops there: the target runs on
// from the patch (a breakpoint enabled again takes the stop as its own). Only a stop that ran a
// breakpoint instruction is moved back (a `stop` that lands there ran none).
struct WithdrawnPatch {
    const char *name;
    const char *made;                // options of the break command
    std::vector<const char *> steps; // typed while the target runs
    bool stop;                       // a `stop` is under way as the processor enters the handler
    std::uint32_t cause;             // what the handler tells
    const char *told;
    std::uint32_t stoppedAt;
    bool patched; // the patch is in memory afterwards: go steps over it
};

void PrintTo(const WithdrawnPatch &c, std::ostream *out) { *out << c.name; }

class WithdrawnPatchTest : public TapSpaceTest, public testing::WithParamInterface<WithdrawnPatch> {};

TEST_P(WithdrawnPatchTest, AStopAfterAPatchTakenOutAsTheTargetRanIsThePatchs) {
    const WithdrawnPatch &c = GetParam();
    Ready();
    unit->WithEngine([](UnitEngine &e) { e.WriteByte(kPatch, 0x5A); });
    const int id = frontEnd.Result(std::string("break 0x80000120") + c.made);
    const unsigned char patch = TargetByte(kPatch);
    if (c.stop)
        frontEnd.Ok("stop");
    trap->cause = c.cause;
    EnterUnseen(kPatch + 1);
    for (const char *step : c.steps)
        EXPECT_EQ(frontEnd.Ok(FormatText(step, id)), "") << step;
    EXPECT_EQ(frontEnd.notified, "");
    trap->calls.clear();
    ASSERT_NO_FATAL_FAILURE(AwaitEntry());
    EXPECT_EQ(frontEnd.notified, c.told);
    EXPECT_EQ(trap->registers["iptr"], c.stoppedAt);
    EXPECT_EQ(TargetByte(kPatch), c.patched ? patch : 0x5A);
    if (!*c.told) {
        EXPECT_EQ(trap->calls.back(), "Resume") << "the target was not resumed";
        return;
    }
    EXPECT_EQ(space->StoppedAt(), c.stoppedAt);
    EXPECT_NE(trap->calls.back(), "Resume") << "the target was resumed";
    // Going on: from the patch still set the step over it; otherwise the processor resumes where
    // "iptr" stands, and the instruction there runs whole.
    trap->calls.clear();
    frontEnd.Ok("go");
    EXPECT_EQ(space->SteppingOver(), c.patched && c.stoppedAt == kPatch);
    EXPECT_EQ(trap->registers["iptr"], c.stoppedAt);
    EXPECT_EQ(TargetByte(kPatch), c.patched && c.stoppedAt != kPatch ? patch : 0x5A);
}

constexpr const char *kToldAtPatch = ""; // nothing: the target runs on from the patch

INSTANTIATE_TEST_SUITE_P(
    Changes, WithdrawnPatchTest,
    testing::Values(
        WithdrawnPatch{"disabled", "", {"events %d -d"}, false, trapblock::kCauseBreakpoint, kToldAtPatch, kPatch,
                       false},
        WithdrawnPatch{"deleted", "", {"events %d -r"}, false, trapblock::kCauseBreakpoint, kToldAtPatch, kPatch,
                       false},
        WithdrawnPatch{"one-shot, deleted", " -o", {"events %d -r"}, false, trapblock::kCauseBreakpoint,
                       kToldAtPatch, kPatch, false},
        WithdrawnPatch{"counted, disabled", " -c 3", {"events %d -d"}, false, trapblock::kCauseBreakpoint,
                       kToldAtPatch, kPatch, false},
        WithdrawnPatch{"disabled, told by a handler that does not tell", "", {"events %d -d"}, false,
                       trapblock::kCauseUntold, kToldAtPatch, kPatch, false},
        WithdrawnPatch{"disabled as a stop comes", "", {"events %d -d"}, true, trapblock::kCauseBreakpoint,
                       "task 0 \"unknown\" stopped at 0x80000120 by stop command\n", kPatch, false},
        WithdrawnPatch{"disabled, a stop that lands after it", "", {"events %d -d"}, true,
                       trapblock::kCauseRequest, "task 0 \"unknown\" stopped at 0x80000121 by stop command\n",
                       kPatch + 1, false},
        WithdrawnPatch{"disabled and enabled again", "", {"events %d -d", "events %d -e"}, false,
                       trapblock::kCauseBreakpoint, "task 0 \"unknown\" stopped at 0x80000120 by breakpoint 0\n",
                       kPatch, true}),
    [](const testing::TestParamInfo<WithdrawnPatch> &info) {
        std::string name;
        for (const char *p = info.param.name; *p; ++p)
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

// Every command that writes target memory, over a patched byte, in every state of a run: the byte
// written becomes the one the patch gives back (byte reads show it), and memory holds the patch
// wherever the processor may meet it. Under a go's step over the patch, memory holds the byte
// written, so that the step runs it, and the patch goes back at the step's end; while the processor
// runs, no write takes the patch out of memory, not even for a moment. A sized write is made by
// the processor itself through the trap handler, so it needs the processor held: while the target
// runs it is refused and changes nothing.
enum class RunState { kStoppedAtPatch, kRunning, kSteppingOver };

struct PatchWrite {
    const char *name;
    RunState state;
    const char *command; // writes 0x6b at the patch (the program's byte there is 0x5a)
    bool refused;
};

void PrintTo(const PatchWrite &c, std::ostream *out) { *out << c.name; }

class PatchWriteTest : public TapSpaceTest, public testing::WithParamInterface<PatchWrite> {
  protected:
    // The bytes that write requests of the unit's log from entry `from` on put at the address.
    std::vector<unsigned char> WrittenAt(std::size_t from, std::uint32_t address) {
        std::vector<unsigned char> written;
        const std::vector<UnitLogEntry> log = unit->Log();
        for (std::size_t i = from; i < log.size(); ++i) {
            const UnitLogEntry &e = log[i];
            const std::uint32_t start = e.WordAt(1);
            if (e.opcode == 6 && address - start < e.WordAt(5) && 10 + (address - start) < e.bytes.size())
                written.push_back(e.bytes[10 + (address - start)]);
            else if (e.opcode == 17 && address - start < e.WordAt(6))
                written.push_back(e.bytes[5]);
            // Word operations: (word & ~mask) | value, each word of the address, mask, value and a flag.
            else if (e.opcode == 7 || e.opcode == 8)
                for (std::uint32_t k = 0, at = 5; k < e.WordAt(1); ++k, at += 13) {
                    const std::uint32_t offset = address - e.WordAt(at), shift = 8 * offset;
                    if (offset < 4 && ((e.WordAt(at + 4) >> shift) & 0xFF) != 0)
                        written.push_back(static_cast<unsigned char>(e.WordAt(at + 8) >> shift));
                }
        }
        return written;
    }
};

TEST_P(PatchWriteTest, AWriteOverAPatchChangesTheByteItGivesBackAndKeepsIt) {
    const PatchWrite &c = GetParam();
    const auto code = [](UnitEngine &e) { e.WriteByte(kPatch, 0x5A); };
    if (c.state == RunState::kSteppingOver) {
        ASSERT_NO_FATAL_FAILURE(GoOnFromFirstPatch(0x80000130u, code));
    } else {
        Ready();
        unit->WithEngine(code);
        frontEnd.Ok("break 0x80000120");
        if (c.state == RunState::kStoppedAtPatch) {
            ASSERT_NO_FATAL_FAILURE(EnterHandler(kPatch + 1));
            ASSERT_EQ(space->StoppedAt(), kPatch);
        }
    }
    trap->poke = [this](std::uint32_t address, int size, std::uint32_t value) {
        unit->WithEngine([&](UnitEngine &e) {
            for (int k = 0; k < size; ++k)
                e.WriteByte(address + static_cast<std::uint32_t>(k), static_cast<unsigned char>(value >> (8 * k)));
        });
    };
    const unsigned char patch = space->GetCore()->BreakpointByte();
    const bool stepping = c.state == RunState::kSteppingOver;
    const unsigned char meant = c.refused ? 0x5A : 0x6B;
    TargetByte(kPatch);
    const std::size_t before = unit->Log().size();
    if (c.refused) {
        frontEnd.Fails(c.command);
    } else {
        EXPECT_EQ(frontEnd.Ok(c.command), "");
    }
    EXPECT_EQ(TargetByte(kPatch), stepping ? meant : patch);
    // Where the processor may run, every byte put at the patch's address is the one it is to meet.
    if (c.state != RunState::kStoppedAtPatch) {
        for (unsigned char byte : WrittenAt(before, kPatch)) {
            EXPECT_EQ(byte, stepping ? meant : patch) << "a write put 0x" << std::hex << int(byte)
                                                       << " where the processor may run";
        }
    }
    unsigned char shown = 0;
    space->PeekBytes(kPatch, 1, &shown, 0);
    EXPECT_EQ(shown, meant);
    ASSERT_FALSE(space->Breakpoints().empty());
    EXPECT_EQ(space->Breakpoints()[0].replaced, meant);
    EXPECT_EQ(frontEnd.notified, c.state == RunState::kStoppedAtPatch
                                     ? "task 0 \"unknown\" stopped at 0x80000120 by breakpoint 0\n"
                                     : "");

    // Going on from the patch, the step runs the byte written; the patch is back at its end.
    if (c.state == RunState::kStoppedAtPatch) {
        frontEnd.Ok("go");
        EXPECT_TRUE(space->SteppingOver());
        EXPECT_EQ(TargetByte(kPatch), meant);
    }
    if (c.state != RunState::kRunning) {
        trap->cause = trapblock::kCauseUnit;
        trap->calls.clear();
        ASSERT_NO_FATAL_FAILURE(EnterHandler(kPatch + 1));
        EXPECT_FALSE(space->SteppingOver());
        EXPECT_EQ(trap->calls.back(), "Resume") << "the target was not resumed";
    }
    EXPECT_EQ(TargetByte(kPatch), patch);
    // Taken out, the patch leaves the byte written.
    frontEnd.Ok("events -all -remove");
    EXPECT_EQ(TargetByte(kPatch), meant);
}

INSTANTIATE_TEST_SUITE_P(
    Writes, PatchWriteTest,
    testing::Values(
        PatchWrite{"a byte, stopped at the patch", RunState::kStoppedAtPatch, "modify 0x80000120 0x6b -c", false},
        PatchWrite{"a byte, running", RunState::kRunning, "modify 0x80000120 0x6b -c", false},
        PatchWrite{"a byte, stepping over", RunState::kSteppingOver, "modify 0x80000120 0x6b -c", false},
        PatchWrite{"a word, stopped at the patch", RunState::kStoppedAtPatch, "modify 0x8000011f 0x22116b33",
                   false},
        PatchWrite{"a word, running", RunState::kRunning, "modify 0x8000011f 0x22116b33", false},
        PatchWrite{"a word, stepping over", RunState::kSteppingOver, "modify 0x8000011f 0x22116b33", false},
        PatchWrite{"a target word, stopped at the patch", RunState::kStoppedAtPatch,
                   "poke 0x80000120 0x4433226b", false},
        PatchWrite{"a target word, running", RunState::kRunning, "poke 0x80000120 0x4433226b", false},
        PatchWrite{"a target word, stepping over", RunState::kSteppingOver, "poke 0x80000120 0x4433226b", false},
        PatchWrite{"memset, stopped at the patch", RunState::kStoppedAtPatch, "memset 0x8000011e 0x6b 5", false},
        PatchWrite{"memset, running", RunState::kRunning, "memset 0x8000011e 0x6b 5", false},
        PatchWrite{"memset, stepping over", RunState::kSteppingOver, "memset 0x8000011e 0x6b 5", false},
        PatchWrite{"a sized write, stopped at the patch", RunState::kStoppedAtPatch,
                   "modify -r 0x8000011f 0x6b33 -s", false},
        PatchWrite{"a sized write, running", RunState::kRunning, "modify -r 0x8000011f 0x6b33 -s", true},
        PatchWrite{"a sized write, stepping over", RunState::kSteppingOver, "modify -r 0x8000011f 0x6b33 -s",
                   true}),
    [](const testing::TestParamInfo<PatchWrite> &info) {
        std::string name;
        for (const char *p = info.param.name; *p; ++p)
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

// The step over a patch that ran into the breakpoint instruction of the next, whose breakpoint was
// disabled while the step ran: "iptr" is set back onto that patch, and, the table no longer
// stopping there, the target runs on from it.
TEST_F(TapSpaceTest, TheStepOverAPatchRanIntoTheNextTakenOutMeanwhile) {
    ASSERT_NO_FATAL_FAILURE(GoOnFromFirstPatch(kPatch + 1, [](UnitEngine &e) { e.WriteByte(kPatch + 1, 0x5A); }));
    frontEnd.Ok("events 1 -d");
    EXPECT_EQ(TargetByte(kPatch + 1), 0x5A);
    trap->cause = trapblock::kCauseBreakpoint;
    trap->calls.clear();
    ASSERT_NO_FATAL_FAILURE(EnterHandler(kPatch + 2));
    EXPECT_EQ(frontEnd.notified, "");
    EXPECT_EQ(trap->registers["iptr"], kPatch + 1);
    EXPECT_EQ(trap->calls.back(), "Resume") << "the target was not resumed";
}

// The breakpoint a go steps over, disabled and enabled again while the step over it runs: its
// patch goes back into memory when the step has ended, never under the step (the processor would
// run the breakpoint instruction in place of the program's and go on from the middle of it).
TEST_F(TapSpaceTest, APatchSetAgainWhileTheStepOverItRunsWaitsForTheStepsEnd) {
    ASSERT_NO_FATAL_FAILURE(GoOnFromFirstPatch(0x80000130u, [](UnitEngine &e) { e.WriteByte(kPatch, 0x5A); }));
    frontEnd.Ok("events 0 -d");
    frontEnd.Ok("events 0 -e");
    EXPECT_EQ(TargetByte(kPatch), 0x5A);
    ASSERT_EQ(space->Breakpoints().size(), 2u);
    trap->cause = trapblock::kCauseUnit;
    trap->calls.clear();
    ASSERT_NO_FATAL_FAILURE(EnterHandler(kPatch + 1));
    EXPECT_EQ(frontEnd.notified, "");
    EXPECT_EQ(trap->calls.back(), "Resume") << "the target was not resumed";
    EXPECT_NE(TargetByte(kPatch), 0x5A);
    // The next hit is the breakpoint's.
    trap->cause = trapblock::kCauseBreakpoint;
    ASSERT_NO_FATAL_FAILURE(EnterHandler(kPatch + 1));
    EXPECT_EQ(frontEnd.notified, "task 0 \"unknown\" stopped at 0x80000120 by breakpoint 0\n");
}

// A `stop` that lands on a patched address: go steps over the patch (the breakpoint is not
// reported again without the target moving).
TEST_F(TapSpaceTest, AStopRequestOnAPatchStepsOverItOnGo) {
    Ready();
    unit->WithEngine([](UnitEngine &e) { e.WriteByte(kPatch, 0x5A); });
    frontEnd.Ok("break 0x80000120");
    frontEnd.Ok("stop");
    ASSERT_NO_FATAL_FAILURE(EnterHandler(kPatch));
    EXPECT_NE(frontEnd.notified.find("by stop command"), std::string::npos) << frontEnd.notified;
    EXPECT_EQ(space->StoppedAt(), kPatch);
    frontEnd.Ok("go");
    EXPECT_TRUE(space->SteppingOver());
    EXPECT_EQ(TargetByte(kPatch), 0x5A);
}

// A go steps over a patch only where the target stopped: once the iptr was set (onto the patch it
// stopped at, or onto another patch), the processor runs the breakpoint instruction, so the
// breakpoint is reported at once.
TEST_F(TapSpaceTest, AGoFromAPatchTheIptrWasSetToRunsItsBreakpoint) {
    Ready();
    frontEnd.Ok("break 0x80000120");
    frontEnd.Ok("break 0x80000124");
    for (std::uint32_t moved : {kPatch, kPatch + 4}) {
        ASSERT_NO_FATAL_FAILURE(EnterHandler(kPatch + 1));
        EXPECT_EQ(space->StoppedAt(), kPatch);
        // As `load`, `restart` and `modify -r` set it.
        space->registerInterface->SetRegister("iptr", moved);
        EXPECT_EQ(trap->registers["iptr"], moved);
        EXPECT_FALSE(space->StoppedAt());
        trap->calls.clear();
        frontEnd.Ok("go");
        EXPECT_FALSE(space->SteppingOver());
        EXPECT_EQ(trap->calls, (std::vector<std::string>{"WriteBack", "Resume"}));
    }
}

TEST_F(TapSpaceTest, AStopAwayFromAPatchIsReportedAsItCame) {
    Ready();
    frontEnd.Ok("break 0x80000120");
    ASSERT_NO_FATAL_FAILURE(EnterHandler(0x80000200u));
    EXPECT_EQ(trap->registers["iptr"], 0x80000200u);
    EXPECT_EQ(space->StoppedAt(), 0x80000200u);
    EXPECT_NE(frontEnd.notified.find("by user breakpoint"), std::string::npos) << frontEnd.notified;
    // go from there is a plain resume.
    trap->calls.clear();
    frontEnd.Ok("go");
    EXPECT_FALSE(space->SteppingOver());
    EXPECT_EQ(trap->calls, (std::vector<std::string>{"WriteBack", "Resume"}));
}

TEST_F(TapSpaceTest, ResetGivesThePatchesBackAndArmsTheListedBreakpointsAgain) {
    Ready();
    unit->WithEngine([](UnitEngine &e) { e.WriteWord(kPatch, 0x44332211u); });
    const unsigned char original = TargetByte(kPatch);
    frontEnd.Ok("break 0x80000120");
    ASSERT_NO_FATAL_FAILURE(EnterHandler(kPatch + 1));
    const unsigned char patch = TargetByte(kPatch);
    ASSERT_NE(patch, original);
    const std::size_t pokes = Requests(6).size();
    frontEnd.Ok("reset");
    // The byte went back before the reset and the breakpoint, listed enabled, patched it again:
    // the patch keeps the program's own byte, never the patch itself.
    ASSERT_EQ(space->Breakpoints().size(), 1u);
    EXPECT_EQ(space->Breakpoints()[0].replaced, original);
    EXPECT_FALSE(space->StoppedAt());
    EXPECT_EQ(TargetByte(kPatch), patch);
    EXPECT_EQ(Requests(6).size(), pokes + 2);
    frontEnd.Ok("events -all -remove");
    EXPECT_EQ(TargetByte(kPatch), original);
}

TEST_F(TapSpaceTest, TheCommandsReachTheKernel) {
    Ready();
    EXPECT_EQ(frontEnd.Ok("privateid"),
              "privateid = 0x00440001 optionid = 0x0000c0de extraid1 = 0x12345678\n");
    frontEnd.Ok("jtag -on -set 5 -off");
    auto jtag = Requests(kOpJtag);
    ASSERT_EQ(jtag.size(), 3u);
    const std::pair<std::uint32_t, std::uint32_t> operations[] = {{1, 0}, {3, 5}, {2, 0}};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(jtag[i].WordAt(1), operations[i].first);
        EXPECT_EQ(jtag[i].WordAt(5), operations[i].second);
    }
    frontEnd.Ok("informs -enable");
    EXPECT_EQ(space->JtagKernel()->InformsEnabled(), 1);
    EXPECT_EQ(trap->calls.back(), "DisableInforms(0)");
    frontEnd.Ok("informs -disable");
    EXPECT_EQ(space->JtagKernel()->InformsEnabled(), 0);
    EXPECT_EQ(trap->calls.back(), "DisableInforms(1)");
}

// A scripted handler whose calls outlive it, with its own deletion as the last.
class WitnessedTrapHandler : public ScriptedTrapHandler {
  public:
    explicit WitnessedTrapHandler(std::vector<std::string> *seen) : seen_(seen) {}
    ~WitnessedTrapHandler() override {
        *seen_ = calls;
        seen_->push_back("deleted");
    }

  private:
    std::vector<std::string> *seen_;
};

TEST_F(TapSpaceTest, DestructionDisconnectsBeforeTheHandlerAndManagerGo) {
    frontEnd.Ok("CPUType[" + id + "] = \"qp44c2\"");
    space->GetCore();
    std::vector<std::string> seen;
    trap = new WitnessedTrapHandler(&seen);
    space->SetTrapHandler(trap);
    space->CheckTrapHandlerInstalled();
    ASSERT_NO_FATAL_FAILURE(EnterHandler(0x80000200u));
    trap->calls.clear();
    frontEnd.spaceTable->DeleteAll();
    space = nullptr;
    trap = nullptr;
    // The kernel let the held processor go through the handler before the handler was deleted.
    EXPECT_EQ(seen, (std::vector<std::string>{"DisableInforms(1)", "WriteBack", "Resume", "Invalidate",
                                              "deleted"}));
}

} // namespace

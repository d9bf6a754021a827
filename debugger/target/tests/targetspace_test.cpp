// Target spaces, the target and connect commands, and the handling of kernel reports, driven through
// a scriptable kernel double that records what the space asks of it.
#include <functional>

#include "debugger/console/terminal.h"
#include "debugger/engine/awareness.h"
#include "debugger/engine/commands.h"
#include "debugger/engine/debugcontext.h"
#include "debugger/engine/spacetable.h"
#include "debugger/engine/tests/testfrontend.h"
#include "debugger/engine/textformat.h"
#include "debugger/exec/events.h"
#include "debugger/exec/exec.h"
#include "debugger/symbols/symbols.h"
#include "debugger/target/targetspace.h"
#include "debugger/target/tests/targetlayers.h"
#include "debugger/values/task.h"
#include "hostio/hostio.h"
#include "osaware/rtos.h"
#include "support/base/exceptions.h"
#include "support/base/trace.h"
#include "support/cl/cl.h"
#include "support/cl/clwhen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

// A kernel whose target is a map of bytes and registers; it logs every execution request and
// transfer, and the test delivers the reports it chooses through the handler.
class ScriptKernel : public Kernel {
  public:
    explicit ScriptKernel(SpaceEventHandler *handler) : Kernel(handler, 0x8000) {}

    int GetHandles(WaitHandle *, int) override { return 0; }
    int IsReady() override { return 0; }
    int HandleEvent(WaitHandle) override { return 0; }
    int Connect(const char *) override {
        if (!connectSucceeds)
            SetError(1, "no target here\n");
        connected = connectSucceeds;
        return connected;
    }
    int Reset(int) override { return 1; }
    std::uint32_t JtagCtrl(int, std::uint32_t) override { return 0; }
    int GetPrivateID(std::uint32_t *, std::uint32_t *, std::uint32_t *) override { return 0; }
    std::uint32_t GetDeviceId() override { return 0; }
    void Disconnect() override {
        log.push_back("Disconnect");
        if (ended)
            ended->push_back("Disconnect");
        connected = 0;
    }
    ~ScriptKernel() override {
        if (ended)
            ended->push_back("deleted");
    }
    int IsConnected() override { return connected; }
    int CheckTrapHandler() override { return 1; }

    void PeekBytes(std::uint32_t address, std::uint32_t length, unsigned char *buffer, int) override {
        log.push_back(
            FormatText("PeekBytes 0x%08x %u", static_cast<unsigned>(address), static_cast<unsigned>(length)));
        for (std::uint32_t i = 0; i < length; ++i)
            buffer[i] = Byte(address + i);
    }
    void PokeBytes(std::uint32_t address, std::uint32_t length, const unsigned char *buffer, int) override {
        for (std::uint32_t i = 0; i < length; ++i)
            bytes[address + i] = buffer[i];
    }
    std::uint32_t PeekWord(std::uint32_t address, int) override {
        log.push_back(FormatText("PeekWord 0x%08x", static_cast<unsigned>(address)));
        return Byte(address) | Byte(address + 1) << 8 | Byte(address + 2) << 16 |
               static_cast<std::uint32_t>(Byte(address + 3)) << 24;
    }
    // Sized reads: an address in `unreadable` fails, with a kernel error when read alone, quietly
    // (the batch ends before it) in a batch.
    std::uint32_t PeekPeripheral(std::uint32_t address, int size) override {
        log.push_back(FormatText("PeekPeripheral 0x%08x %d", static_cast<unsigned>(address), size));
        if (unreadable.count(address)) {
            ReportError(7, FormatText("cannot read 0x%08x", static_cast<unsigned>(address)).c_str());
            return 0;
        }
        return SizedValue(address, size);
    }
    std::size_t PeekSizedWords(std::span<const SizedRead> reads, const SizedValueSink &take) override {
        std::string line = "PeekSizedWords";
        for (const SizedRead &read : reads)
            line += FormatText(" 0x%08x", static_cast<unsigned>(read.address));
        log.push_back(line);
        for (std::size_t i = 0; i < reads.size(); ++i) {
            if (unreadable.count(reads[i].address))
                return i;
            take(i, SizedValue(reads[i].address, reads[i].size));
        }
        return reads.size();
    }
    std::uint32_t SizedValue(std::uint32_t address, int size) const {
        const std::uint32_t word = Byte(address) | Byte(address + 1) << 8 | Byte(address + 2) << 16 |
                                   static_cast<std::uint32_t>(Byte(address + 3)) << 24;
        return size == 1 ? static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(word)))
               : size == 2 ? word & 0xffff
                           : word;
    }
    void PokeWord(std::uint32_t address, std::uint32_t value, int) override {
        for (int i = 0; i < 4; ++i)
            bytes[address + static_cast<std::uint32_t>(i)] = static_cast<unsigned char>(value >> (8 * i));
    }

    int GetRegisterSet() override { return 0; }
    const char *GetRegisterName(int) override { return ""; }
    int SetRegister(const char *name, std::uint32_t value) override {
        registers[name] = value;
        return 1;
    }
    int GetRegister(const char *name, std::uint32_t *value) override {
        auto found = registers.find(name);
        *value = found == registers.end() ? 0 : found->second;
        return found != registers.end();
    }

    int Go() override {
        log.push_back("Go");
        stopped = 0;
        return 1;
    }
    int Stop() override {
        log.push_back("Stop");
        return 1;
    }
    int Step() override {
        log.push_back("Step");
        stopped = 0;
        return 1;
    }
    int IsStopped() override { return stopped; }
    int QueryStopped() override { return stopped; }

    int ProfileSendTree(const unsigned char *, std::uint32_t) override { return 0; }
    int ProfileGetTree(unsigned char **, std::uint32_t *) override { return 0; }
    int ProfileStop() override { return 0; }
    int ProfileStart() override { return 0; }
    int Set(DebugEvent *) override { return 1; }
    int Remove(DebugEvent *) override { return 1; }
    int Enable(DebugEvent *event) override {
        event->enabled = 1;
        return 1;
    }
    int Disable(DebugEvent *event) override {
        event->enabled = 0;
        return 1;
    }

    void SetJumpTrace(const std::uint32_t *) override {}
    void TraceOn() override {}
    void TraceOff() override {}
    int TraceGetTrace(unsigned char *, std::uint32_t) override { return 0; }
    void TraceReset() override {}
    int IsTraceBufferSetup() override { return 0; }
    int GetTraceState() override { return 0; }

    // The target stops at the address: the handler gets a code stop there.
    void StopAt(std::uint32_t iptr) {
        stopped = 1;
        registers["iptr"] = iptr;
        handlers->HandleBreakpoint(kStopCode, kNoHardwareId, iptr);
    }
    std::vector<std::string> Taken() {
        std::vector<std::string> taken;
        taken.swap(log);
        return taken;
    }
    unsigned Byte(std::uint32_t address) const {
        auto found = bytes.find(address);
        return found == bytes.end() ? (address & 0xff) : found->second;
    }

    std::vector<std::string> *ended = nullptr; // what happens at the end, seen after the kernel has gone
    int connectSucceeds = 1;
    int connected = 0;
    int stopped = 1;
    std::vector<std::string> log;
    std::map<std::uint32_t, unsigned char> bytes;
    std::set<std::uint32_t> unreadable;
    std::map<std::string, std::uint32_t> registers{
        {"status", 0x80000001u}, {"wptr", 0x80001000u}, {"iptr", 0x80000100u}};
};

// A kernel double made for a space's handler (a double of its own kind, where a case needs one).
using MakeKernel = std::function<std::unique_ptr<ScriptKernel>(SpaceEventHandler *)>;

class ScriptSpace : public TargetSpace {
  public:
    explicit ScriptSpace(const TargetDefinition *definition, const MakeKernel &make = nullptr)
        : TargetSpace(definition) {
        std::unique_ptr<ScriptKernel> made = make ? make(&handler) : std::make_unique<ScriptKernel>(&handler);
        kernel = made.get();
        AdoptKernel(std::move(made));
    }
    ScriptKernel *kernel;
};

class TargetSpaceTest : public testing::Test {
  protected:
    static void SetUpTestSuite() { InstallTargetLayers(); }
    void SetUp() override {
        TargetDefinitions().clear();
        unsetenv("QP44RUN_CACHE_SZ");
    }
    void TearDown() override {
        frontEnd.spaceTable->DeleteAll();
        TargetDefinitions().clear();
        clremovewhens(-1);
        traceFlags &= ~kTraceKernel; // HKDebug switched the kernel trace on
    }

    // A connected space over the kernel double, current, with RAM and the bare C2 run-time system.
    ScriptSpace *Connect(const char *cacheSize = nullptr, const MakeKernel &make = nullptr) {
        if (cacheSize)
            setenv("QP44RUN_CACHE_SZ", cacheSize, 1);
        definition.name = "script";
        definition.type = "script";
        auto *space = new ScriptSpace(&definition, make);
        EXPECT_EQ(space->Connect("text"), 1);
        frontEnd.spaceTable->Add(space);
        frontEnd.commandTable->state |= 1;
        frontEnd.spaceTable->context->SetSpace(space->spaceid);
        frontEnd.Ok(FormatText("CPUType[%d] = \"qp44c2\"", space->spaceid));
        frontEnd.Ok("memory ram 0x80000000 0x10000 RAM\nruntime c2rtl");
        space->kernel->Taken();
        return space;
    }
    // The set-up lines, `go`, and a `stop` typed while the target runs: the kernel is asked to stop.
    void RunAndStop(ScriptKernel &kernel, const std::string &setUp) {
        frontEnd.Ok(setUp + "\ngo");
        kernel.stopped = 0;
        kernel.Taken();
        frontEnd.Ok("stop");
        EXPECT_EQ(kernel.Taken(), std::vector<std::string>{"Stop"});
    }

    TestFrontEnd frontEnd;
    TargetDefinition definition;
};

TEST_F(TargetSpaceTest, TargetDefinesAndListsDefinitions) {
    EXPECT_EQ(frontEnd.Ok("target a qp44sim \"qp44sim -c2 a.hex\""), "");
    EXPECT_EQ(frontEnd.commandTable->state & 4, 4u);
    frontEnd.Ok("target b tap tm \"setup b\"\ntarget a qp44sim other");
    EXPECT_EQ(frontEnd.Ok("target"), "target a qp44sim qp44sim -c2 a.hex  \n"
                                     "target b tap tm setup b \n"
                                     "target a qp44sim other  \n");
    EXPECT_EQ(frontEnd.Ok("target a"), "target a qp44sim qp44sim -c2 a.hex  \ntarget a qp44sim other  \n");
    EXPECT_EQ(frontEnd.Ok("target A"), "");
    for (const char *words : {"target a b", "target a b c d e"})
        EXPECT_NE(frontEnd.Fails(words).find("incorrect number of arguments"), std::string::npos) << words;
}

TEST_F(TargetSpaceTest, ConnectRefusesUnknownNamesAndTypes) {
    frontEnd.Ok("target foo foo x\ntarget jtag tap x");
    struct Case {
        const char *command;
        const char *error;
    };
    const Case cases[] = {
        {"connect nosuch", "connect error : unknown target nosuch"},
        {"connect foo", "connect error : Unsupported type of connection to Target-system"},
        // A JTAG target whose module does not exist.
        {"connect jtag", "connect error : cannot create TapMonitor class"},
    };
    for (const Case &c : cases)
        EXPECT_NE(frontEnd.Fails(c.command).find(c.error), std::string::npos) << frontEnd.error;
}

TEST_F(TargetSpaceTest, AFailingConnectRetriesAndReportsTheKernelText) {
    frontEnd.Ok("target sim qp44sim \"no-such-simulator -c2 x.hex\"\ntarget sim qp44sim \"no-such-either\"");
    testing::internal::CaptureStdout();
    const auto start = std::chrono::steady_clock::now();
    const std::string error = frontEnd.Fails("connect sim -retries 2 -sleep 1 -v");
    const auto took = std::chrono::steady_clock::now() - start;
    const std::string out = testing::internal::GetCapturedStdout();
    // Both definitions are tried in each of the three passes; the error carries the last failure.
    EXPECT_NE(error.find("connect error : creating process no-such-either - "), std::string::npos) << error;
    std::size_t tries = 0, retries = 0;
    for (std::size_t at = 0; (at = out.find("Info> trying to connect to sim(", at)) != std::string::npos;
         ++at)
        ++tries;
    for (std::size_t at = 0; (at = out.find("Info> Retrying resource\n", at)) != std::string::npos; ++at)
        ++retries;
    EXPECT_EQ(tries, 6u) << out;
    EXPECT_EQ(retries, 2u) << out;
    EXPECT_NE(out.find("Info> failed to connect to sim(no-such-simulator -c2 x.hex) \n"), std::string::npos);
    EXPECT_GE(took, std::chrono::seconds(2));

    testing::internal::CaptureStdout();
    frontEnd.Fails("connect sim -retries 1");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(frontEnd.spaceTable->Count(), 0);
}

TEST_F(TargetSpaceTest, TheCacheServesReadsUntilTheTargetRuns) {
    setenv("HKDebug", "1", 1);
    ScriptSpace *space = Connect("0x100");
    unsetenv("HKDebug");
    ScriptKernel &kernel = *space->kernel;
    EXPECT_EQ(space->PeekWord(0x80000010u, 0), 0x13121110u);
    EXPECT_EQ(kernel.Taken(), std::vector<std::string>{"PeekBytes 0x80000010 256"});
    EXPECT_EQ(space->PeekWord(0x80000018u, 0), 0x1b1a1918u);
    EXPECT_TRUE(kernel.Taken().empty());
    // The target word is always read from the target.
    EXPECT_EQ(space->PeekTargetWord(0x80000018u, 0), 0x1b1a1918u);
    EXPECT_EQ(kernel.Taken(), std::vector<std::string>{"PeekWord 0x80000018"});
    frontEnd.Ok("go");
    kernel.stopped = 1;
    space->PeekWord(0x80000018u, 0);
    EXPECT_EQ(kernel.Taken(), (std::vector<std::string>{"Go", "PeekBytes 0x80000018 256"}));
    // A write empties the cache.
    space->PokeTargetWord(0x80000018u, 7, 0);
    EXPECT_EQ(space->PeekWord(0x80000018u, 0), 7u);
    EXPECT_EQ(kernel.Taken(), std::vector<std::string>{"PeekBytes 0x80000018 256"});
    EXPECT_NE(frontEnd.Fails("memory x 0x80000000 0x100 FOO").find("memory type FOO not supported"),
              std::string::npos);
}

// A register group is read in batches: every run of registers outside PERIPHERAL segments in one
// kernel request, each peripheral register alone (its own access), cpu registers and display
// procedures in their places.
TEST_F(TargetSpaceTest, ARegisterGroupIsReadInBatchesBetweenPeripheralAndCpuRegisters) {
    ScriptSpace *space = Connect();
    ScriptKernel &kernel = *space->kernel;
    frontEnd.Ok("memory io 0x20000000 0x100 PERIPHERAL");
    frontEnd.Ok("register a 0x80000010 -g g\n"
                "register b 0x80000016 -s -g g\n"
                "register c 0x80000080 -c -g g\n"
                "register io 0x20000004 -g g\n"
                "register d 0x80000020 -g g\n"
                "register w 0x80000024 -w -g g\n"
                "register e 0x80000028 -g g\n"
                "register wptr -cpu\n"
                "register f 0x8000002c -g g\n"
                "proc shown { $$ = 5 }\n"
                "register p 0x80000030 -p shown -g g\n"
                "register h 0x80000034 -g g");
    kernel.Taken();
    EXPECT_EQ(frontEnd.Ok("display -r all"), "a = 0x13121110\n"
                                           "b = 0x1716\n"
                                           "c = 0x80\n"
                                           "io = 0x07060504\n"
                                           "d = 0x23222120\n"
                                           "w = writeonlyaccess\n"
                                           "e = 0x2b2a2928\n"
                                           "wptr = 0x80001000\n"
                                           "f = 0x2f2e2d2c\n"
                                           "h = 0x37363534\n");
    EXPECT_EQ(kernel.Taken(), (std::vector<std::string>{
                                  "PeekSizedWords 0x80000010 0x80000016 0x80000080",
                                  "PeekPeripheral 0x20000004 4",
                                  "PeekSizedWords 0x80000020",
                                  "PeekSizedWords 0x80000028",
                                  "PeekSizedWords 0x8000002c",
                                  "PeekSizedWords 0x80000034",
                              }));
    // Quiet: $ holds the last value, as when each is read alone.
    EXPECT_EQ(frontEnd.Result("display -r all -q"), 0x37363534);
}

// An unreadable register in the middle of a group: the rows before it are shown, its read fails with
// the kernel's error, and nothing after it is read or shown, as when each register is read alone.
TEST_F(TargetSpaceTest, AGroupSpanningAnUnreadableRegisterStopsThereWithItsError) {
    ScriptSpace *space = Connect();
    ScriptKernel &kernel = *space->kernel;
    frontEnd.Ok("register a 0x80000010 -g g\nregister b 0x80000014 -g g\nregister c 0x80000018 -g g");
    kernel.unreadable.insert(0x80000014u);
    kernel.Taken();
    const CommandOutput out = frontEnd.Run("display -r g\n");
    EXPECT_TRUE(frontEnd.failed);
    EXPECT_NE(frontEnd.error.find("cannot read 0x80000014"), std::string::npos) << frontEnd.error;
    EXPECT_EQ(out.lines, std::vector<std::string>{"a = 0x13121110"});
    EXPECT_EQ(kernel.Taken(), (std::vector<std::string>{"PeekSizedWords 0x80000010 0x80000014 0x80000018",
                                                        "PeekPeripheral 0x80000014 4"}));
    // Still connected: the next read of the group works up to the same register.
    EXPECT_EQ(space->KernelObject(), &kernel);
    kernel.unreadable.clear();
    EXPECT_EQ(frontEnd.Ok("display -r g -x"), "a = 0x13121110\nb = 0x17161514\nc = 0x1b1a1918\n");
}

TEST_F(TargetSpaceTest, ADeadKernelLeavesTheSpaceNotConnected) {
    ScriptSpace *space = Connect();
    frontEnd.Ok("break 0x80000100");
    EXPECT_NE(frontEnd.Ok("space").find("connected to script\n"), std::string::npos) << frontEnd.Ok("space");
    space->kernel->connected = 0;
    EXPECT_NE(frontEnd.Ok("space").find("not connected\n"), std::string::npos);
    EXPECT_NE(frontEnd.Fails("peek 0x80000000").find("address space not connected"), std::string::npos);
    EXPECT_NE(frontEnd.Fails("go").find("address space not connected"), std::string::npos);
}

TEST_F(TargetSpaceTest, AKernelErrorDropsTheKernelWhenAsked) {
    ScriptSpace *space = Connect();
    ScriptKernel *kernel = space->kernel;
    EXPECT_NE(GuardedRegion([&] { kernel->ReportError(7, "not now"); }), 0);
    EXPECT_EQ(DebugErrorText(), "kernel error : not now");
    EXPECT_EQ(space->KernelObject(), kernel);
    EXPECT_NE(GuardedRegion([&] { kernel->ReportError(1, "comms to simulator failed"); }), 0);
    EXPECT_EQ(DebugErrorText(), "kernel error : comms to simulator failed");
    EXPECT_EQ(space->KernelObject(), nullptr);
    EXPECT_NE(frontEnd.Fails("peek 0x80000000").find("address space not connected"), std::string::npos);
}

// A space whose kernel went loses its events, whether the kernel says it is no longer connected (the
// program ended) or was dropped after an error (the link broke): once `space` says "not connected",
// `events` lists none of them.
TEST_F(TargetSpaceTest, ASpaceWhoseKernelWentLosesItsEvents) {
    struct Case {
        const char *name;
        std::function<void(ScriptKernel &)> end;
    } cases[] = {
        {"no longer connected", [](ScriptKernel &kernel) { kernel.connected = 0; }},
        {"dropped after an error",
         [](ScriptKernel &kernel) {
             EXPECT_NE(GuardedRegion([&] { kernel.ReportError(1, "comms to simulator failed"); }), 0);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptSpace *space = Connect();
        frontEnd.Ok("break 0x80000100\nbreak 0x80000104");
        ASSERT_NE(frontEnd.Ok("events"), "");
        c.end(*space->kernel);
        // Listed at once, without a command that asks for the space first.
        EXPECT_EQ(frontEnd.Ok("events"), "");
        EXPECT_NE(frontEnd.Ok("space").find("not connected\n"), std::string::npos) << frontEnd.Ok("space");
    }
}

// The link found lost while a `wait` waits on the target (the simulator ended between two of the
// wait's looks at it): the kernel goes from the wait with the space, and the wait ends with nothing
// left to wait for instead of waiting for ever on a kernel that has no link. A watchdog asks for an
// interrupt should the wait still hang, so that the case fails instead of hanging.
TEST_F(TargetSpaceTest, AWaitEndsWhenTheLinkIsFoundLostWhileItWaits) {
    class LosingKernel : public ScriptKernel {
      public:
        using ScriptKernel::ScriptKernel;
        // The wait's first look at the kernel finds the simulator ended, nothing it wrote waiting.
        int IsReady() override {
            if (connected && !stopped) {
                SetError(1, "comms to simulator failed");
                connected = 0;
                linkLost = true;
            }
            return 0;
        }
    };
    Connect(nullptr, [](SpaceEventHandler *handler) { return std::make_unique<LosingKernel>(handler); });
    frontEnd.Ok("go");

    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    std::thread watchdog([&] {
        std::unique_lock lock(mutex);
        if (!ended.wait_for(lock, std::chrono::seconds(60), [&] { return done; }))
            clrequestinterrupt();
    });
    const std::string failed = frontEnd.Fails("wait");
    {
        std::lock_guard lock(mutex);
        done = true;
    }
    ended.notify_one();
    watchdog.join();
    clclearinterrupt();
    EXPECT_NE(failed.find("nothing to wait for"), std::string::npos) << failed;
    EXPECT_NE(frontEnd.written.find("comms to simulator failed"), std::string::npos) << frontEnd.written;
    EXPECT_NE(frontEnd.Ok("space").find("not connected\n"), std::string::npos);
}

// A breakpoint deleted or disabled while the target runs may have been met before the change
// reached the target: its report, processed after the change, is no stop of the program's own. The
// target runs on and stops where the changed table says. Withdrawn before the run, nothing of it is
// left on the target, and a stop reported there is the program's own.
TEST_F(TargetSpaceTest, AReportOfABreakpointWithdrawnWhileTheTargetRanRunsOn) {
    struct Case {
        const char *change;
        bool whileRunning;
        const char *told; // by the report at the withdrawn breakpoint's address
    } cases[] = {
        {"events 0 -d", true, ""},
        {"events 0 -r", true, ""},
        {"events 0 -d", false, "task 0 \"unknown\" stopped at 0x80000100 by user breakpoint\n"},
        {"events 0 -r", false, "task 0 \"unknown\" stopped at 0x80000100 by user breakpoint\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.change) + (c.whileRunning ? " while running" : " before the run"));
        ScriptSpace *space = Connect();
        ScriptKernel &kernel = *space->kernel;
        frontEnd.Ok("break 0x80000100\nbreak 0x80000104");
        if (!c.whileRunning)
            frontEnd.Ok(c.change);
        frontEnd.Ok("go");
        if (c.whileRunning)
            frontEnd.Ok(c.change);
        kernel.Taken();
        frontEnd.notified.clear();
        kernel.StopAt(0x80000100u);
        EXPECT_EQ(frontEnd.notified, c.told);
        const std::vector<std::string> taken = kernel.Taken();
        EXPECT_EQ(std::count(taken.begin(), taken.end(), "Go"), *c.told ? 0 : 1);
        if (!*c.told) {
            kernel.StopAt(0x80000104u);
            EXPECT_EQ(frontEnd.notified, "task 0 \"unknown\" stopped at 0x80000104 by breakpoint 1\n");
        }
        frontEnd.Ok("events -a -r");
        frontEnd.spaceTable->DeleteAll();
    }
}

TEST_F(TargetSpaceTest, StopsAreReportedByTheirEvents) {
    ScriptSpace *space = Connect();
    ScriptKernel &kernel = *space->kernel;
    frontEnd.Ok("break 0x80000100");
    frontEnd.notified.clear();
    kernel.StopAt(0x80000100u);
    EXPECT_EQ(frontEnd.notified, "task 0 \"unknown\" stopped at 0x80000100 by breakpoint 0\n");
    frontEnd.Ok("go");
    kernel.StopAt(0x80000104u);
    EXPECT_EQ(frontEnd.notified.substr(frontEnd.notified.find('\n') + 1),
              "task 0 \"unknown\" stopped at 0x80000104 by user breakpoint\n");
    EXPECT_EQ(kernel.Taken(), std::vector<std::string>{"Go"});
    // Without a task the stop names the address only.
    kernel.registers["status"] = 0;
    frontEnd.notified.clear();
    kernel.StopAt(0x80000108u);
    // An answer that no `stop` waits for says nothing.
    space->handler.HandleStopped();
    EXPECT_EQ(frontEnd.notified, "address space stopped by user breakpoint 0x80000108\n");
    space->stopRequested = true;
    space->handler.HandleStopped();
    EXPECT_EQ(frontEnd.notified,
              "address space stopped by user breakpoint 0x80000108\naddress space stopped\n");
}

TEST_F(TargetSpaceTest, ABreakpointOfOneWorkspaceLetsOtherTasksPass) {
    ScriptSpace *space = Connect();
    ScriptKernel &kernel = *space->kernel;
    frontEnd.Ok("break 0x80000100");
    Events().Find(0)->wptrLow = Events().Find(0)->wptrHigh = 0x80001000;
    kernel.registers["wptr"] = 0x80002000u;
    kernel.StopAt(0x80000100u);
    EXPECT_EQ(frontEnd.notified, "");
    EXPECT_EQ(kernel.Taken(), std::vector<std::string>{"Go"});
    kernel.registers["wptr"] = 0x80001000u;
    kernel.StopAt(0x80000100u);
    EXPECT_EQ(frontEnd.notified, "task 0 \"unknown\" stopped at 0x80000100 by breakpoint 0\n");
    EXPECT_TRUE(kernel.Taken().empty());
}

TEST_F(TargetSpaceTest, AGoOrStepInsideAWhenActionRunsAfterTheHandling) {
    ScriptSpace *space = Connect();
    ScriptKernel &kernel = *space->kernel;
    frontEnd.Ok("break 0x80000100\nwhen (0) { go }");
    kernel.StopAt(0x80000100u);
    EXPECT_EQ(kernel.Taken(), std::vector<std::string>{"Go"});
    EXPECT_EQ(frontEnd.notified, "");
    // An instruction step asked for by the action: the target resumes once, after the handling.
    clremovewhens(-1);
    frontEnd.Ok("when (0) { step -i }");
    kernel.StopAt(0x80000100u);
    const auto taken = kernel.Taken();
    ASSERT_FALSE(taken.empty());
    EXPECT_EQ(std::count(taken.begin(), taken.end(), "Step") + std::count(taken.begin(), taken.end(), "Go"),
              1);
    EXPECT_TRUE(taken.back() == "Go" || taken.back() == "Step") << taken.back();
    // A step recorded during the handling wins over a resume.
    space->handler.handling = 1;
    space->Go();
    space->Step();
    EXPECT_TRUE(kernel.Taken().empty());
    space->handler.handling = 0;
    kernel.StopAt(0x80000200u);
    EXPECT_EQ(kernel.Taken(), std::vector<std::string>{"Step"});
    // A trigger's when action: carried out when the trigger has been handled.
    frontEnd.Ok("when (triggered) { go }");
    kernel.stopped = 1;
    space->handler.HandleTrigger(5);
    EXPECT_EQ(kernel.Taken(), std::vector<std::string>{"Go"});
    EXPECT_EQ(clgetintvariable("reason"), 5);
}

// A `stop` typed while the kernel reports hits that would resume the target: the target stays where
// the hit stopped it, and the stop is reported once, by the kernel's answer, whatever resumed it.
TEST_F(TargetSpaceTest, AStopRequestKeepsTheTargetWhereAHitStoppedIt) {
    struct Case {
        const char *setUp;
        const char *hit; // what the hit itself prints
    } cases[] = {
        {"break 0x80000100 -continue", "Notification: task 0 \"unknown\" hit event at 0x80000100 by breakpoint 0\n"},
        {"break 0x80000100\nwhen (0) { go }", ""},
        {"break 0x80000100 -c 5", ""},
    };
    ScriptSpace *space = Connect();
    ScriptKernel &kernel = *space->kernel;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.setUp);
        RunAndStop(kernel, c.setUp);
        frontEnd.notified.clear();
        kernel.StopAt(0x80000100u);
        EXPECT_EQ(frontEnd.notified, c.hit);
        for (const std::string &taken : kernel.Taken())
            EXPECT_TRUE(taken != "Go" && taken != "Step") << "the target was resumed";
        space->handler.HandleStopped();
        space->handler.HandleStopped();
        EXPECT_EQ(frontEnd.notified, std::string(c.hit) + "task 0 \"unknown\" stopped at 0x80000100 by stop command\n");
        frontEnd.Ok("events -a -r");
        clremovewhens(-1);
    }
}

// A `stop` typed as the target stops on its own (the kernel's report of that stop comes before its
// answer to the request): the stop told is the answer, and the kernel's answer for the same stop
// says nothing more. The wait still awaits that answer, so that the commands after it find the
// link quiet.
TEST_F(TargetSpaceTest, AStopRequestMetByAStopOfTheTargetsOwnIsToldOnce) {
    struct Case {
        const char *setUp;
        std::uint32_t status; // the status register: 0 leaves the kernel-awareness without a task
        const char *told; // what the target's own stop prints
        const char *reason;
        const char *error = nullptr; // the target stopped on an error of its own instead
    } cases[] = {
        {"break 0x80000100", 0x80000001, "task 0 \"unknown\" stopped at 0x80000100 by breakpoint 0\n", "breakpoint"},
        {"break 0x80000100 -o", 0x80000001, "task 0 \"unknown\" stopped at 0x80000100 by breakpoint 0\n",
         "breakpoint"},
        {"break 0x80000200", 0x80000001, "task 0 \"unknown\" stopped at 0x80000100 by user breakpoint\n",
         "user breakpoint"},
        {"break 0x80000100\nwhen (0) { ownStops = ownStops + 1 }", 0x80000001, "", "breakpoint"},
        {"break 0x80000200", 0, "address space stopped by user breakpoint 0x80000100\n", nullptr},
        {"break 0x80000200", 0x80000001, "task 0 \"unknown\" stopped at 0x80000100 by Illegal memory access\n",
         "error", "Illegal memory access"},
    };
    ScriptSpace *space = Connect();
    ScriptKernel &kernel = *space->kernel;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.setUp);
        RunAndStop(kernel, c.setUp);
        kernel.registers["status"] = c.status;
        frontEnd.notified.clear();
        if (c.error) {
            kernel.stopped = 1;
            space->handler.HandleError(c.error);
        } else {
            kernel.StopAt(0x80000100u);
        }
        EXPECT_EQ(frontEnd.notified, c.told);
        EXPECT_TRUE(kernel.Taken().empty()) << "the target was resumed";
        // The kernel's answer is still to come: a wait awaits it.
        EXPECT_TRUE(execHooks.stopAwaited(space));
        space->handler.HandleStopped();
        EXPECT_FALSE(execHooks.stopAwaited(space));
        EXPECT_FALSE(space->stopRequested);
        EXPECT_EQ(frontEnd.notified, c.told);
        if (c.reason) {
            DebugTask *task = Tasks().IdentifyCurrentTask(space);
            ASSERT_NE(task, nullptr);
            EXPECT_EQ(task->stopReason, c.reason);
            EXPECT_EQ(space->stoppingTask, task);
        }
        kernel.registers["status"] = 0x80000001u;
        // The target runs again and a new `stop` stops it: that stop is the request's own.
        frontEnd.Ok("go");
        kernel.stopped = 0;
        frontEnd.Ok("stop");
        kernel.stopped = 1;
        frontEnd.notified.clear();
        space->handler.HandleStopped();
        EXPECT_EQ(frontEnd.notified, "task 0 \"unknown\" stopped at 0x80000100 by stop command\n");
        frontEnd.Ok("events -a -r");
        clremovewhens(-1);
    }
}

TEST_F(TargetSpaceTest, TheOtherReportsPrintTheirTexts) {
    ScriptSpace *space = Connect();
    ScriptKernel &kernel = *space->kernel;
    frontEnd.written.clear();
    space->handler.HandleTrigger(0x2a);
    EXPECT_EQ(frontEnd.written, "received trigger (0x2a)\n");
    EXPECT_EQ(clgetintvariable("reason"), 42);
    // While the target runs an error is printed as it came.
    kernel.stopped = 0;
    frontEnd.written.clear();
    space->handler.HandleError("Error flag set");
    EXPECT_EQ(frontEnd.written, "Error flag set");
    kernel.stopped = 1;
    frontEnd.notified.clear();
    space->handler.HandleError("Illegal memory access");
    EXPECT_EQ(frontEnd.notified, "task 0 \"unknown\" stopped at 0x80000100 by Illegal memory access\n");
    // An error stop always names a reason on its one line: the error's text, or "error" for none.
    const std::pair<const char *, const char *> reasons[] = {
        {"", "error"}, {"\n", "error"}, {"Error flag set\n", "Error flag set"}, {"x\r\n", "x"}};
    for (const auto &[text, reason] : reasons) {
        frontEnd.notified.clear();
        space->handler.HandleError(text);
        EXPECT_EQ(frontEnd.notified, std::string("task 0 \"unknown\" stopped at 0x80000100 by ") + reason + "\n")
            << text;
    }
    // A stop request is always notified.
    frontEnd.notified.clear();
    frontEnd.Ok("when (stopped) { x = 1 }");
    space->stopRequested = true;
    space->handler.HandleStopped();
    EXPECT_FALSE(space->stopRequested);
    EXPECT_EQ(frontEnd.notified, "task 0 \"unknown\" stopped at 0x80000100 by stop command\n");
}

TEST_F(TargetSpaceTest, ATriggerEndsAWaitForAnyEventInsteadOfPrinting) {
    ScriptSpace *space = Connect();
    EventTable &events = Events();
    struct Case {
        std::int32_t waitedFor;
        const char *printed;
        int satisfied;
        std::int32_t endedBy;
    } cases[] = {
        {-1, "", 1, kEventTriggered},
        {kEventTriggered, "", 1, kEventTriggered},
        {kEventStopped, "received trigger (0x7)\n", 0, kEventStopped},
    };
    for (const Case &c : cases) {
        events.waiting = 1;
        events.waitedId = c.waitedFor;
        events.satisfied = 0;
        frontEnd.written.clear();
        space->handler.HandleTrigger(7);
        EXPECT_EQ(frontEnd.written, c.printed) << c.waitedFor;
        EXPECT_EQ(events.satisfied, c.satisfied) << c.waitedFor;
        EXPECT_EQ(events.waitedId, c.endedBy) << c.waitedFor;
    }
    events.waiting = 0;
    events.satisfied = 0;
}

TEST_F(TargetSpaceTest, ATraceOffReportRemovesTheTracingEvents) {
    ScriptSpace *space = Connect();
    frontEnd.Ok("break 0x80000100\nbreak 0x80000104\nbreak 0x80000108\nwhen (traceoff) { seen = 1 }");
    Events().Find(0)->action = kActionTraceStart;
    Events().Find(2)->action = kActionTraceStop;
    frontEnd.notified.clear();
    space->handler.HandleTraceDownload(kNoHardwareId, 1);
    EXPECT_EQ(frontEnd.notified, FormatText("space %d traceoff\n", space->spaceid));
    EXPECT_EQ(clgetintvariable("seen"), 1);
    EXPECT_EQ(Events().Find(0), nullptr);
    EXPECT_NE(Events().Find(1), nullptr);
    EXPECT_EQ(Events().Find(2), nullptr);
}

} // namespace

namespace {

TEST_F(TargetSpaceTest, DestructionDisconnectsOnlyAConnectedKernel) {
    definition.name = "script";
    for (int succeeds : {0, 1}) {
        std::vector<std::string> ended;
        auto space = std::make_unique<ScriptSpace>(&definition);
        space->kernel->ended = &ended;
        space->kernel->connectSucceeds = succeeds;
        EXPECT_EQ(space->Connect("text"), succeeds);
        if (!succeeds) {
            EXPECT_EQ(space->LastConnectError(), "no target here\n");
        }
        space.reset();
        const std::vector<std::string> expected = succeeds ? std::vector<std::string>{"Disconnect", "deleted"}
                                                           : std::vector<std::string>{"deleted"};
        EXPECT_EQ(ended, expected);
    }
}

TEST_F(TargetSpaceTest, DisconnectKeepsTheSpaceCurrent) {
    ScriptSpace *space = Connect();
    frontEnd.Ok("break 0x80000100");
    space->Disconnect();
    int current = -1;
    EXPECT_TRUE(frontEnd.spaceTable->context->GetSpace(&current));
    EXPECT_EQ(current, space->spaceid);
    EXPECT_EQ(space->GetKernel(), nullptr);
    EXPECT_NE(frontEnd.Ok("space").find("not connected\n"), std::string::npos);
}

TEST_F(TargetSpaceTest, TheSpaceProceduresRunWithTheSpaceCurrent) {
    ScriptSpace *space = Connect();
    frontEnd.Ok(
        "proc CacheControl { cache = $1 }\nproc interrupts { ints = ints + $1 + \" \" }\nints = \"\"");
    space->handler.InvalidateCaches();
    space->handler.DisableInterrupts();
    space->handler.RestoreInterrupts();
    EXPECT_STREQ(clgetstringvariable("cache"), "-iinvalidate");
    EXPECT_STREQ(clgetstringvariable("ints"), "-disable -restore ");
}

// A Ctrl-C that comes in the middle of a space procedure run by a command (the target stopped
// during a `wait` as the user asked for a stop) runs the procedure again, and the failure it met
// leaves the guarded regions as they were: one frame short, a later command's region ended the
// debugger ("Too many ExitModules()").
TEST_F(TargetSpaceTest, AnInterruptInTheMiddleOfASpaceProcedureKeepsTheGuardedRegions) {
    static ScriptSpace *space;
    static int asked;
    space = Connect();
    asked = 0;
    claddcommand(
        "ctrlcfirsttime",
        [] {
            if (asked++ == 0)
                clrequestinterrupt();
        },
        "ctrlcfirsttime\n  asks for an interrupt on its first call");
    claddcommand(
        "invalidatecaches", [] { space->handler.InvalidateCaches(); }, "invalidatecaches\n  as at a stop");
    // The interpreter looks for an interrupt as a procedure is called (tick).
    frontEnd.Ok("proc tick { }\nproc CacheControl { ctrlcfirsttime\n tick\n ran = ran + 1 }\nran = 0");
    const int depth = ExceptionDepth();
    frontEnd.Ok("invalidatecaches");
    EXPECT_EQ(ExceptionDepth(), depth);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(clgetintvariable("ran"), 1);
    // The interrupt was the user's: asked for again once the procedure has run.
    EXPECT_TRUE(clinterruptrequested());
    clclearinterrupt();
    EXPECT_NE(frontEnd.Ok("space").find("connected"), std::string::npos);
}

} // namespace

// ---- host I/O of a target space

namespace {

// A terminal over a file of typed lines whose output and error output are recorded.
class RecordingTerminal {
  public:
    explicit RecordingTerminal(const std::string &input) : file_(std::tmpfile()) {
        std::fwrite(input.data(), 1, input.size(), file_);
        std::rewind(file_);
        terminal_ = std::make_unique<Terminal>(
            file_, [this](std::string_view text) { out.append(text); },
            [this](std::string_view text) { err.append(text); });
    }
    ~RecordingTerminal() {
        terminal_.reset();
        std::fclose(file_);
    }
    Terminal *get() { return terminal_.get(); }
    // Delivers what the terminal completed (the next pass of a dispatcher).
    void Pass() {
        while (terminal_->IsReady())
            terminal_->HandleEvent(kNoWaitHandle);
    }

    std::string out;
    std::string err;

  private:
    std::FILE *file_;
    std::unique_ptr<Terminal> terminal_;
};

class HostIoTest : public TargetSpaceTest {
  protected:
    void SetUp() override {
        TargetSpaceTest::SetUp();
        space = Connect();
        kernel = space->kernel;
    }
    void TearDown() override {
        frontEnd.terminal = nullptr;
        terminal.reset();
        TargetSpaceTest::TearDown();
    }
    void UseTerminal(const std::string &input) {
        terminal = std::make_unique<RecordingTerminal>(input);
        frontEnd.terminal = terminal->get();
    }
    void PutWord(std::uint32_t address, std::uint32_t value) { kernel->PokeWord(address, value, 0); }
    std::uint32_t Word(std::uint32_t address) { return kernel->PeekWord(address, 0); }
    void PutText(std::uint32_t address, const std::string &text) {
        for (std::size_t i = 0; i < text.size(); ++i)
            kernel->bytes[address + static_cast<std::uint32_t>(i)] = static_cast<unsigned char>(text[i]);
    }
    // A request in the block at kBlock: its code and first two arguments, request word set.
    void Request(std::uint32_t code, std::uint32_t argument1, std::uint32_t argument2) {
        PutWord(kBlock + HostIoRequest::RequestWord, 1);
        PutWord(kBlock + HostIoRequest::Code, code);
        PutWord(kBlock + HostIoRequest::Argument1, argument1);
        PutWord(kBlock + HostIoRequest::Argument2, argument2);
        PutWord(kBlock + HostIoRequest::Status, 0);
    }
    // Serves the request: the handler's answer; exited tells whether the program ended.
    int Serve(int *exited = nullptr) {
        int ended = 0;
        const int served = space->handler.HandleInform(kBlock, &ended);
        if (exited)
            *exited = ended;
        return served;
    }
    std::uint32_t RequestWord() { return Word(kBlock + HostIoRequest::RequestWord); }
    std::uint32_t Result() { return Word(kBlock + HostIoRequest::Argument2); }
    std::uint32_t Status() { return Word(kBlock + HostIoRequest::Status); }

    static constexpr std::uint32_t kBlock = 0x80002000u;
    static constexpr std::uint32_t kText = 0x80002100u;
    static constexpr std::uint32_t kOutside = 0xF0000000u; // in no memory segment of the space
    ScriptSpace *space = nullptr;
    ScriptKernel *kernel = nullptr;
    std::unique_ptr<RecordingTerminal> terminal;
};

TEST_F(HostIoTest, ConsoleOutputGoesThroughTheTerminal) {
    UseTerminal("");
    PutText(kText, "hello\n%s%n");
    Request(HOSTIO_WRITE_TEXT, 10, kText);
    EXPECT_EQ(Serve(), 1);
    EXPECT_EQ(RequestWord(), 0u);
    EXPECT_EQ(Status(), HOSTIO_DONE);
    // Index 2 of a code 21 write is the error output.
    PutWord(kText + 0x40, 2);
    PutWord(kText + 0x44, 4);
    PutWord(kText + 0x48, kText + 6);
    Request(HOSTIO_WRITE, 12, kText + 0x40);
    EXPECT_EQ(Serve(), 1);
    EXPECT_EQ(Result(), 4u);
    EXPECT_EQ(terminal->out, "hello\n%s%n");
    EXPECT_EQ(terminal->err, "%s%n");
    EXPECT_EQ(frontEnd.written, "");
}

TEST_F(HostIoTest, AConsoleLineIsAnsweredWhenTheTerminalHasIt) {
    UseTerminal("first line\nsecond\n");
    Request(HOSTIO_READ_LINE, 100, kText);
    EXPECT_EQ(Serve(), 1);
    // The target goes on; its request waits for the terminal.
    EXPECT_EQ(RequestWord(), 1u);
    terminal->Pass();
    EXPECT_EQ(RequestWord(), 0u);
    EXPECT_EQ(Result(), 11u);
    EXPECT_EQ(Status(), HOSTIO_DONE);
    std::string line;
    for (std::uint32_t i = 0; i < 11; ++i)
        line += static_cast<char>(kernel->Byte(kText + i));
    EXPECT_EQ(line, std::string("first line\0", 11));
    // Never more than the target asked for: 4 bytes of room take 3 characters and the NUL.
    Request(HOSTIO_READ_LINE, 4, kText);
    Serve();
    terminal->Pass();
    EXPECT_EQ(Result(), 4u);
    EXPECT_EQ(kernel->Byte(kText + 3), 0u);
    EXPECT_EQ(kernel->Byte(kText + 4), static_cast<unsigned>('t')); // of the first line
    // At the end of the input the line is empty.
    Request(HOSTIO_READ_LINE, 100, kText);
    Serve();
    terminal->Pass();
    EXPECT_EQ(RequestWord(), 0u);
    EXPECT_EQ(Result(), 0u);
}

TEST_F(HostIoTest, KeysComeFromTheTerminal) {
    UseTerminal("k");
    Request(HOSTIO_READ_KEY, 0, 0);
    EXPECT_EQ(Serve(), 1);
    terminal->Pass();
    EXPECT_EQ(RequestWord(), 0u);
    EXPECT_EQ(Result(), static_cast<std::uint32_t>('k'));
    // No key is waiting on input that is not a terminal: -1, and the request is done.
    Request(HOSTIO_POLL_KEY, 0, 0);
    EXPECT_EQ(Serve(), 1);
    EXPECT_EQ(Result(), 0xFFFFFFFFu);
    EXPECT_EQ(Status(), HOSTIO_DONE);
}

TEST_F(HostIoTest, ALineTypedAfterTheSpaceEndedGoesNowhere) {
    UseTerminal("late line\n");
    Request(HOSTIO_READ_LINE, 100, kText);
    EXPECT_EQ(Serve(), 1);
    frontEnd.spaceTable->DeleteAll();
    terminal->Pass();
    EXPECT_EQ(terminal->out, "");
}

TEST_F(HostIoTest, AFailingTransferAnswers35AndAnUnreadableBlockIsReported) {
    UseTerminal("");
    Request(HOSTIO_WRITE_TEXT, 4, kOutside);
    EXPECT_EQ(Serve(), 1);
    EXPECT_EQ(Status(), HOSTIO_FAILED);
    EXPECT_EQ(RequestWord(), 0u);
    EXPECT_EQ(terminal->out, "");
    EXPECT_EQ(frontEnd.written, "");
    int exited = -1;
    EXPECT_EQ(space->handler.HandleInform(kOutside, &exited), 0);
    EXPECT_EQ(exited, 0);
    EXPECT_NE(frontEnd.written.find("address 0xf0000000 not in known range"), std::string::npos)
        << frontEnd.written;
}

TEST_F(HostIoTest, TheProgramsExitAndEnd) {
    frontEnd.Ok("break 0x80000100");
    Request(HOSTIO_EXIT, 0, 7);
    EXPECT_EQ(Serve(), 1);
    EXPECT_EQ(frontEnd.written, "exit(7)\n");
    EXPECT_EQ(clgetintvariable("exitval"), 7);
    // A when statement for the exit takes the place of the text.
    frontEnd.Ok("when (exit) { seen = exitval }");
    frontEnd.written.clear();
    Request(HOSTIO_EXIT, 0, static_cast<std::uint32_t>(-3));
    Serve();
    EXPECT_EQ(frontEnd.written, "");
    EXPECT_EQ(clgetintvariable("seen"), -3);
    EXPECT_NE(Events().Find(0), nullptr);
    // The end of the program: the space's events go, a waiting wait ends with disconnected.
    EventTable &events = Events();
    events.waiting = 1;
    events.waitedId = -1;
    events.satisfied = 0;
    Request(HOSTIO_PROGRAM_ENDED, 0, 0);
    int exited = 0;
    EXPECT_EQ(Serve(&exited), 1);
    EXPECT_EQ(exited, 1);
    EXPECT_EQ(events.Find(0), nullptr);
    EXPECT_EQ(events.satisfied, 1);
    EXPECT_EQ(events.waitedId, kEventDisconnected);
    events.waiting = 0;
    events.satisfied = 0;
}

TEST_F(HostIoTest, DebuggerCommandsOfTheProgramRunInItsSpace) {
    frontEnd.Ok("proc answer { $$ = 6 * 7 }");
    PutText(kText, "answer");
    Request(HOSTIO_DEBUGGER_COMMAND, 6, kText);
    EXPECT_EQ(Serve(), 1);
    EXPECT_EQ(Status(), HOSTIO_DONE);
    EXPECT_EQ(Result(), 42u);
    EXPECT_EQ(frontEnd.written, "Remote execution of command : answer\n");
    // A failing command prints its error report and answers 35.
    frontEnd.written.clear();
    PutText(kText, "nosuchcommand 1");
    Request(HOSTIO_DEBUGGER_COMMAND, 15, kText);
    EXPECT_EQ(Serve(), 1);
    EXPECT_EQ(Status(), HOSTIO_FAILED);
    EXPECT_EQ(frontEnd.written.rfind("Remote execution of command : nosuchcommand 1\nsyntax error-", 0), 0u)
        << frontEnd.written;
    // A command text that cannot be read is not run.
    frontEnd.written.clear();
    Request(HOSTIO_DEBUGGER_COMMAND, 6, kOutside);
    Serve();
    EXPECT_EQ(Status(), HOSTIO_FAILED);
    EXPECT_EQ(frontEnd.written, "");
}

TEST_F(HostIoTest, ReinitialisingTheSpaceClosesTheProgramsFiles) {
    char pattern[] = "/tmp/hostio-XXXXXX";
    const int fd = mkstemp(pattern);
    ASSERT_GE(fd, 0);
    close(fd);
    const std::string name = pattern;
    PutText(kText + 0x40, name);
    PutWord(kText, static_cast<std::uint32_t>(name.size()));
    PutWord(kText + 4, kText + 0x40);
    PutWord(kText + 8, HOSTFILE_READ);
    Request(HOSTIO_OPEN_FLAGS, 16, kText);
    Serve();
    EXPECT_EQ(Status(), HOSTIO_DONE);
    EXPECT_EQ(Result(), 3u);
    EXPECT_EQ(space->handler.InformService().Files().Find(3, HostFileTable::File) != nullptr, true);
    space->Reinitialise();
    EXPECT_EQ(space->handler.InformService().Files().Find(3, HostFileTable::File), nullptr);
    std::remove(name.c_str());
}

} // namespace

// The simulator kernel against the real simulator and against a scripted peer (fakesim), with a
// space-event handler that records what the kernel reports.
#include "debugger/exec/events.h"
#include "debugger/target/simulatorkernel.h"
#include "qasm.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

using namespace simlink;

namespace {

class Recorder : public SpaceEventHandler {
  public:
    void HandleTrigger(int reason) override { Add("trigger " + std::to_string(reason)); }
    void HandleError(const char *text) override { Add(std::string("error ") + text); }
    int HandleInform(std::uint32_t address, int *) override {
        Add("inform " + Hex(address));
        return 1;
    }
    void HandleStopped() override { Add("stopped"); }
    void HandleTraceDownload(std::int32_t, int kind) override { Add("trace " + std::to_string(kind)); }
    void HandleBreakpoint(int kind, std::int32_t id, std::uint32_t address) override {
        Add("breakpoint " + std::to_string(kind) + " " + std::to_string(id) + " " + Hex(address));
    }
    void HandleKernelError(int drop) override {
        Add("kernel error " + std::to_string(drop) + " " + std::to_string(kernel->ErrorCode()) + " " +
            kernel->ErrorText());
    }
    TrapHandler *GetTrapHandler() override { return nullptr; }
    DCUManager *GetDcuManager() override { return nullptr; }

    static std::string Hex(std::uint32_t v) {
        char text[16];
        std::snprintf(text, sizeof text, "0x%08x", static_cast<unsigned>(v));
        return text;
    }
    void Add(const std::string &line) { calls.push_back(line); }
    std::string Last() const { return calls.empty() ? "" : calls.back(); }

    Kernel *kernel = nullptr;
    std::vector<std::string> calls;
};

class TestEvent : public DebugEvent {
  public:
    TestEvent(std::uint32_t type, std::uint32_t low, std::uint32_t high = 0) {
        this->type = type;
        this->low = low;
        this->high = high;
    }
    int Hit(DebugTask *) override { return 1; }
    int MatchesStatement(const ScopePath &) override { return 0; }
    void Describe(int) override {}
    int FormatName(char *, int) override { return 0; }
};

const char *const kProgram = R"(
        .equ data, 0x80001000
        .org 0x7FFE0000
start:  ldc 7
        ldc data
        stnl 0
        call sub
        opr 5015
sub:    ret
spin:   j spin
        .boot start
)";

class KernelTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/simkernel-test.XXXXXX";
        dir = mkdtemp(pattern);
        unsetenv("HKDebug");
    }
    void TearDown() override {
        if (kernel && kernel->IsConnected())
            kernel->Disconnect(); // the simulator ends by itself
        kernel.reset();
        std::filesystem::remove_all(dir);
    }
    std::string Write(const std::string &name, const std::string &text) {
        std::ofstream(dir + "/" + name) << text;
        return dir + "/" + name;
    }
    std::string Log() {
        std::ifstream in(dir + "/log");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // The requests fakesim logged, as lines of bytes.
    std::vector<std::string> Requests() {
        std::vector<std::string> lines;
        std::istringstream in(Log());
        std::string line;
        while (std::getline(in, line))
            if (line.rfind("request:", 0) == 0)
                lines.push_back(line.substr(9));
        return lines;
    }
    void Make(int replySeconds = 100) {
        kernel = std::make_unique<SimulatorKernel>(&handler, replySeconds);
        handler.kernel = kernel.get();
    }
    // Connects to fakesim running the script.
    void Fake(const std::string &script, const std::string &words = "") {
        Make();
        const std::string text =
            std::string(QP44_FAKESIM) + " " + Write("script", script) + " " + dir + "/log" + words;
        ASSERT_EQ(kernel->Connect(text.c_str()), 1) << kernel->ErrorText();
    }
    // Connects to qp44sim on the program.
    void Real() {
        qasm::Result r = qasm::Assemble(kProgram);
        ASSERT_TRUE(r.ok) << r.error;
        symbols = r.image.symbols;
        const std::string hex = Write("prog.hex", qasm::HexText(r.image));
        Make();
        const std::string text = std::string(QP44_SIM) + " -c2 -q -wptr %100000 " + hex;
        ASSERT_EQ(kernel->Connect(text.c_str()), 1) << kernel->ErrorText();
    }
    // Lets a dispatcher holding the kernel handle one event (guarded).
    int Dispatch() {
        EventDispatcher dispatcher;
        dispatcher.AddEventObject(kernel.get());
        return dispatcher.Wait(60);
    }

    std::string dir;
    Recorder handler;
    std::unique_ptr<SimulatorKernel> kernel;
    std::map<std::string, std::uint32_t> symbols;
};

TEST_F(KernelTest, TheSimulatorGetsTheConnectWordsThenChildofAndTheDescriptor) {
    Fake("auto\n", " -c2 \"a b\"  prog.hex");
    kernel->Disconnect();
    ASSERT_EQ(kernel->Link()->WaitForChild(60000), 0);
    const std::string log = Log();
    const std::string argv = log.substr(0, log.find('\n'));
    const std::string expected = "argv: " + dir + "/script " + dir + "/log -c2 a b prog.hex -childof ";
    ASSERT_EQ(argv.substr(0, expected.size()), expected);
    EXPECT_GT(std::atoi(argv.substr(expected.size()).c_str()), 2);
}

TEST_F(KernelTest, AMissingProgramFailsConnect) {
    Make();
    EXPECT_EQ(kernel->Connect("no-such-qp44sim -c2 app.hex"), 0);
    EXPECT_STREQ(
        kernel->ErrorText(),
        "creating process no-such-qp44sim -c2 app.hex - posix_spawnp no-such-qp44sim: No such file or "
        "directory\n");
    EXPECT_EQ(kernel->IsConnected(), 0);
}

TEST_F(KernelTest, TheLinkIsConfirmedByTheSimulatorsFirstAnswerOnly) {
    // Answered: the register list it asked for is kept, not asked for again.
    Fake("expect\nsend 25 2 119 112 116 114 0 4 105 112 116 114 0 5\nauto\n");
    EXPECT_EQ(kernel->ConfirmLink(), 1) << kernel->ErrorText();
    EXPECT_EQ(kernel->GetRegisterSet(), 2);
    EXPECT_EQ(Requests().size(), 1u);
    EXPECT_EQ(kernel->IsConnected(), 1);
    kernel->Disconnect();
    ASSERT_EQ(kernel->Link()->WaitForChild(60000), 0);

    // Ended first: the connect fails with the reason, and no kernel error is reported.
    handler.calls.clear();
    Fake("die\n");
    EXPECT_EQ(kernel->ConfirmLink(), 0);
    EXPECT_STREQ(kernel->ErrorText(), "the simulator ended before the link was up");
    EXPECT_EQ(kernel->IsConnected(), 0);
    EXPECT_EQ(kernel->Link(), nullptr);
    EXPECT_EQ(handler.calls, std::vector<std::string>{});
}

TEST_F(KernelTest, BreakpointReferencesShareOneSimulatorBreakpoint) {
    Fake("auto\n");
    TestEvent a(kEventCode, 0x80000100u), b(kEventCode, 0x80000100u);
    kernel->Set(&a);
    kernel->Set(&b);
    kernel->Remove(&a);
    EXPECT_EQ(Requests(), (std::vector<std::string>{"04 00 01 00 80"}));
    kernel->Remove(&b);
    EXPECT_EQ(Requests().back(), "05 00 01 00 80");
    // A reset forgets the references: the address is sent again.
    kernel->Set(&a);
    kernel->Reset(1);
    kernel->Set(&a);
    kernel->PeekWord(0, 0); // a round trip, so that every request before it is logged
    const auto requests = Requests();
    ASSERT_EQ(requests.size(), 7u);
    EXPECT_EQ(requests[2], "04 00 01 00 80");
    EXPECT_EQ(requests[3], "0d");
    EXPECT_EQ(requests[4], "19"); // the answered request that ends what the restart ended
    EXPECT_EQ(requests[5], "04 00 01 00 80");
    // Exhausted references: that one request is refused (code 7 keeps the link).
    for (std::uint32_t i = 1; i < SimulatorKernel::kBreakpointSlots; ++i) {
        TestEvent e(kEventCode, 0x80010000u + 4 * i);
        kernel->Set(&e);
    }
    EXPECT_EQ(handler.calls.size(), 0u);
    TestEvent last(kEventCode, 0x80020000u);
    kernel->Set(&last);
    EXPECT_EQ(handler.Last(), "kernel error 0 7 ran out of break points");
    EXPECT_EQ(kernel->IsConnected(), 1);
}

// Every way of taking an event out, in every state, asks the simulator only for what it holds: a
// second removal, a removal after a disable, a disable twice, a removal of what was never set and
// the removal of a disabled event that was never armed send nothing and report nothing.
TEST_F(KernelTest, RemovalsAskOnlyForWhatTheSimulatorHolds) {
    struct Case {
        const char *name;
        std::uint32_t type;
        std::function<void(SimulatorKernel &, TestEvent &)> steps;
        std::vector<std::string> requests; // after the set of an enabled event
    };
    const std::string setCode = "04 00 01 00 80", clearCode = "05 00 01 00 80";
    const std::string setWatch = "06 00 01 00 80 03 01 00 80 01", clearWatch = "07 00 01 00 80 03 01 00 80 01";
    auto twice = [](SimulatorKernel &k, TestEvent &e) {
        k.Remove(&e);
        k.Remove(&e);
    };
    auto disableThenRemove = [](SimulatorKernel &k, TestEvent &e) {
        k.Disable(&e);
        k.Remove(&e);
    };
    auto disableTwiceEnableRemove = [](SimulatorKernel &k, TestEvent &e) {
        k.Disable(&e);
        k.Disable(&e);
        k.Enable(&e);
        k.Enable(&e);
        k.Remove(&e);
    };
    const Case cases[] = {
        {"code removed twice", kEventCode, twice, {setCode, clearCode}},
        {"code disabled then removed", kEventCode, disableThenRemove, {setCode, clearCode}},
        {"code disabled twice, enabled twice", kEventCode, disableTwiceEnableRemove,
         {setCode, clearCode, setCode, clearCode}},
        {"watch removed twice", kEventWrite, twice, {setWatch, clearWatch}},
        {"watch disabled then removed", kEventWrite, disableThenRemove, {setWatch, clearWatch}},
        {"watch disabled twice, enabled twice", kEventWrite, disableTwiceEnableRemove,
         {setWatch, clearWatch, setWatch, clearWatch}},
    };
    Fake("auto\n");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t before = Requests().size();
        TestEvent e(c.type, 0x80000100u, 0x80000103u);
        e.range = c.type != kEventCode;
        kernel->Set(&e);
        c.steps(*kernel, e);
        kernel->PeekWord(0, 0); // a round trip, so that every request before it is logged
        auto requests = Requests();
        requests.erase(requests.begin(), requests.begin() + static_cast<std::ptrdiff_t>(before));
        requests.pop_back(); // the read
        EXPECT_EQ(requests, c.requests);
    }
    // Never set: a disabled event (a disabled break holds nothing) and one never given to it.
    TestEvent disabled(kEventCode, 0x80000200u), unknown(kEventCode, 0x1234u);
    disabled.enabled = 0;
    const std::size_t before = Requests().size();
    kernel->Set(&disabled);
    kernel->Remove(&disabled);
    kernel->Remove(&unknown);
    kernel->Disable(&unknown);
    kernel->PeekWord(0, 0);
    EXPECT_EQ(Requests().size(), before + 1);
    EXPECT_EQ(handler.calls, std::vector<std::string>{});
    EXPECT_EQ(kernel->IsConnected(), 1);
}

// An event set again after its address changed (a reload, a -modify) takes out what was set, not
// what it names now; a restart of the simulator forgets what was set.
TEST_F(KernelTest, SettingAgainTakesOutWhatWasSet) {
    Fake("auto\n");
    TestEvent e(kEventCode, 0x80000100u);
    kernel->Set(&e);
    e.low = 0x80000200u;
    kernel->Set(&e);
    kernel->Reset(1);
    kernel->Remove(&e);
    kernel->PeekWord(0, 0);
    auto requests = Requests();
    requests.pop_back();
    EXPECT_EQ(requests, (std::vector<std::string>{"04 00 01 00 80", "05 00 01 00 80", "04 00 02 00 80", "0d", "19"}));
    EXPECT_EQ(handler.calls, std::vector<std::string>{});
}

// A simulator that ended after the link was given up (the program ended it) is reaped without
// waiting for the debugger's end.
TEST_F(KernelTest, AnEndedSimulatorIsReaped) {
    Fake("auto\n");
    const int child = kernel->Link()->ChildId();
    ASSERT_GT(child, 0);
    kernel->Disconnect();
    // The fake ends on the exit request; its end shows on the link (no fixed sleep: a bound on
    // real time only against a hang).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!kernel->Link()->PeerHasEnded() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(kernel->Link()->PeerHasEnded());
    kernel->ReapEndedPeer();
    EXPECT_EQ(kernel->Link()->ChildId(), -1);
    EXPECT_NE(::kill(child, 0), 0) << "the ended simulator is still a process (a zombie)";
}

TEST_F(KernelTest, RefusedOperationsReportCodeSeven) {
    Fake("auto\n");
    struct Case {
        std::function<void()> call;
        const char *text;
    };
    TestEvent value(kEventValue, 0x80000000u, 0x80000003u), trigger(kEventTrigger, 0);
    // The simulator stops only on the addresses of its breakpoints: a code range, and everything
    // outside a range (the form of a step of the processor), it cannot implement.
    TestEvent range(kEventCode, 0x7FFE0003u, 0x7FFE000Au), inverted(kEventCode, 0x7FFE0004u, 0x7FFE0007u),
        outside(kEventCode, 0x7FFE0003u, 0x7FFE0004u);
    range.range = 1;
    inverted.inverted = 1;
    outside.range = outside.inverted = 1;
    const Case cases[] = {
        {[&] { kernel->Set(&value); }, "cannot set data watch - not supported on simulator"},
        {[&] { kernel->Set(&trigger); }, "cannot set trigger in - not supported on simulator"},
        {[&] { kernel->Set(&range); }, "cannot set range breakpoint - not supported on simulator"},
        {[&] { kernel->Set(&inverted); }, "cannot set inverted range breakpoint - not supported on simulator"},
        {[&] { kernel->Set(&outside); }, "cannot step the processor (-hardware) - not supported on simulator"},
        {[&] { kernel->TraceOn(); }, "tracing - not supported on simulator"},
        {[&] { kernel->TraceOff(); }, "tracing - not supported on simulator"},
        {[&] { kernel->TraceReset(); }, "tracing - not supported on simulator"},
        {[&] { kernel->SetJumpTrace(nullptr); }, "tracing - not supported on simulator"},
        {[&] { kernel->TraceGetTrace(nullptr, 0); }, "tracing - not supported on simulator"},
        {[&] { kernel->IsTraceBufferSetup(); }, "tracing - not supported on simulator"},
        {[&] { kernel->GetTraceState(); }, "tracing - not supported on simulator"},
        {[&] { kernel->GetRegister("nosuch", nullptr); }, "Non existant register"},
    };
    for (const Case &c : cases) {
        handler.calls.clear();
        c.call();
        EXPECT_EQ(handler.Last(), std::string("kernel error 0 7 ") + c.text);
    }
    // Watches map their types to access kinds.
    TestEvent read(kEventRead, 0x80000000u, 0x80000003u), access(kEventAccess, 0x80000010u, 0x80000013u);
    kernel->Set(&read);
    kernel->Enable(&access);
    EXPECT_EQ(access.enabled, 1);
    kernel->Disable(&access);
    EXPECT_EQ(access.enabled, 0);
    const auto requests = Requests();
    ASSERT_EQ(requests.size(), 4u); // the register list, and three watch requests
    EXPECT_EQ(requests[1], "06 00 00 00 80 03 00 00 80 00");
    EXPECT_EQ(requests[2], "06 10 00 00 80 13 00 00 80 02");
    // A watch is taken out by its whole entry: of two watches on one range the simulator takes the
    // one of this kind.
    EXPECT_EQ(requests[3], "07 10 00 00 80 13 00 00 80 02");
}

TEST_F(KernelTest, TheLaterOfTwoEventsDuringAWaitIsHeldAndHandled) {
    Fake("expect\n"
         "send 16\n"
         "send 15 0 0 0 0 0 0x10 0 0x80\n"
         "send 0 1 2 3 4\n"
         "expect\n"
         "send 25 2 119 112 116 114 0 4 105 112 116 114 0 5\n" // wptr 4, iptr 5
         "expect\n"
         "send 2 0x01 0x01 0 0x80\n"
         "expect\n"
         "send 2 0x20 0 0xfe 0x7f\n"
         "auto\n");
    EXPECT_EQ(kernel->PeekWord(0x80000000u, 0), 0x04030201u);
    EXPECT_EQ(kernel->IsReady(), 1);
    EXPECT_EQ(kernel->BufferedEventLength(), 9u);
    EXPECT_EQ(kernel->HandleEvent(kNoWaitHandle), 1);
    EXPECT_EQ(handler.calls, (std::vector<std::string>{"breakpoint 2 -992 0x80001000"}));
    EXPECT_EQ(kernel->IsReady(), 0);
}

// A stop the simulator sent before it served a restart belongs to the run the restart ended: the
// reset target holds no report of it, however late it arrives.
TEST_F(KernelTest, AResetDropsTheStopOfTheRunItEnded) {
    Fake("expect\n"                // the register list, then iptr, read before the run
         "send 25 2 119 112 116 114 0 4 105 112 116 114 0 5\n"
         "expect\n"
         "send 2 0 0 0 0x80\n"
         "expect\n"                // GO
         "expect\n"                // RESTART, read by the debugger only after the run's stop
         "send 14\n"               // the run's stop at a breakpoint
         "auto\n");
    ASSERT_EQ(kernel->Go(), 1);
    kernel->Reset(1);
    EXPECT_EQ(kernel->PeekWord(0x80000000u, 0), 0u);
    EXPECT_EQ(kernel->BufferedEventLength(), 0u);
    EXPECT_EQ(kernel->IsReady(), 0);
    EXPECT_TRUE(handler.calls.empty());
}

TEST_F(KernelTest, FaultsOfThePeerBreakTheLink) {
    struct Case {
        const char *what;
        const char *script;
    };
    const Case cases[] = {
        {"wrong read length", "expect\nsend 0 1 2\nauto\n"},
        {"length word of 5000", "expect\nsendlength 5000 0 1 2 3 4\nsleep 60000\n"},
        {"death half-way through a message", "expect\nsendlength 5 0 1\ndie\n"},
        {"death while a reply is awaited", "expect\ndie\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        handler.calls.clear();
        Fake(c.script);
        testing::internal::CaptureStdout();
        kernel->PeekWord(0x80000000u, 0);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(handler.Last(), "kernel error 1 1 comms to simulator failed");
        EXPECT_EQ(kernel->Link(), nullptr);
        if (std::string(c.what) == "wrong read length") {
            EXPECT_EQ(out, "Error on read expected 5 received 3\n");
        }
        kernel.reset();
    }
}

// A batch of sized reads goes in one READ_MEMORY per run of adjoining or overlapping bytes, never
// reading a byte between two accesses, and in pieces of at most the largest block; each value is
// cut from the block as a read of its size alone gives it.
TEST_F(KernelTest, SizedReadsShareOneReadPerRunOfAdjoiningBytes) {
    struct Case {
        const char *what;
        std::vector<SizedRead> reads;
        std::vector<std::string> requests;
        std::vector<std::uint32_t> values; // none: all zeros of the plain peer
    };
    std::vector<SizedRead> many;
    for (std::uint32_t i = 0; i < 300; ++i)
        many.push_back({0x80000000u + 4 * i, 4});
    const Case cases[] = {
        {"overlapping and adjoining sizes, then a gap",
         {{0x80000000u, 4}, {0x80000000u, 1}, {0x80000002u, 2}, {0x80000004u, 4}, {0x80000008u, 2},
          {0x80000010u, 4}},
         {"00 00 00 00 80 0a 00", "00 10 00 00 80 04 00"},
         {0x03020180u, 0xffffff80u, 0x0302u, 0x07060504u, 0x0908u, 0xddccbbaau}},
        {"an access below the block joins it", {{0x80000004u, 4}, {0x80000000u, 4}}, {"00 00 00 00 80 08 00"}, {}},
        {"a run longer than one block", many, {"00 00 00 00 80 f8 03", "00 f8 03 00 80 b8 00"}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Fake(c.values.empty() ? "auto\n"
                              : "expect\nsend 0 0x80 1 2 3 4 5 6 7 8 9\nexpect\nsend 0 0xaa 0xbb 0xcc 0xdd\nauto\n");
        std::vector<std::uint32_t> got;
        const std::size_t count = kernel->PeekSizedWords(c.reads, [&](std::size_t index, std::uint32_t value) {
            EXPECT_EQ(index, got.size());
            got.push_back(value);
        });
        EXPECT_EQ(count, c.reads.size());
        EXPECT_EQ(got, c.values.empty() ? std::vector<std::uint32_t>(c.reads.size(), 0) : c.values);
        kernel->PeekWord(0, 0); // a round trip, so that every request before it is logged
        auto requests = Requests();
        requests.pop_back();
        EXPECT_EQ(requests, c.requests);
        EXPECT_EQ(handler.calls, std::vector<std::string>{});
        kernel->Disconnect();
        ASSERT_EQ(kernel->Link()->WaitForChild(60000), 0);
        kernel.reset();
    }
}

// The link fails in the second request of a batch: the values of the first are handed over, none is
// made up for the rest, and the failure is reported as for a single read.
TEST_F(KernelTest, ALinkErrorInTheMiddleOfABatchHandsOverOnlyWhatArrived) {
    Fake("expect\nsend 0 1 2 3 4\nexpect\ndie\n");
    const SizedRead reads[] = {{0x80000000u, 4}, {0x80000010u, 4}, {0x80000014u, 2}};
    std::vector<std::uint32_t> got;
    const std::size_t count =
        kernel->PeekSizedWords(reads, [&](std::size_t, std::uint32_t value) { got.push_back(value); });
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(got, std::vector<std::uint32_t>{0x04030201u});
    EXPECT_EQ(handler.Last(), "kernel error 1 1 comms to simulator failed");
    EXPECT_EQ(kernel->Link(), nullptr);
    // With no link the batch reads nothing.
    EXPECT_EQ(kernel->PeekSizedWords(reads, [&](std::size_t, std::uint32_t value) { got.push_back(value); }), 0u);
    EXPECT_EQ(got.size(), 1u);
}

TEST_F(KernelTest, ProfileGetTreeReadsNoMoreThanTheTree) {
    std::string script = "expect\nsend 56";
    for (int i = 1; i < 56; ++i)
        script += " 0";
    Fake(script + "\nauto\n");
    unsigned char *tree = nullptr;
    std::uint32_t size = 0;
    ASSERT_EQ(kernel->ProfileGetTree(&tree, &size), 1);
    EXPECT_EQ(size, 56u);
    std::free(tree);
    // The next request gets its own reply.
    EXPECT_EQ(kernel->PeekWord(0, 0), 0u);
    EXPECT_EQ(handler.calls.size(), 0u);
}

TEST_F(KernelTest, AnUnknownEventTagIsAKernelError) {
    Fake("send 50\nauto\n");
    EXPECT_EQ(Dispatch(), 1);
    EXPECT_EQ(handler.Last(), "kernel error 1 1 received unknown eventtag");
}

TEST_F(KernelTest, DrivesTheRealSimulator) {
    Real();
    EXPECT_EQ(kernel->GetRegisterSet(), 23);
    EXPECT_STREQ(kernel->GetRegisterName(22), "clock1");
    // A numeric register name is a memory word.
    kernel->PokeWord(0x80008000u, 0x12345678u, 0);
    std::uint32_t value = 0;
    EXPECT_EQ(kernel->GetRegister("0x80008000", &value), 0);
    EXPECT_EQ(value, 0x12345678u);
    EXPECT_EQ(kernel->SetRegister("0x80008000", 5), 0);
    EXPECT_EQ(kernel->PeekWord(0x80008000u, 0), 5u);
    // Blocks of the largest size go both ways.
    std::vector<unsigned char> out(kLargestBlock), in(kLargestBlock);
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<unsigned char>(i * 7);
    kernel->PokeBytes(0x80010000u, kLargestBlock, out.data(), 0);
    kernel->PeekBytes(0x80010000u, kLargestBlock, in.data(), 0);
    EXPECT_EQ(in, out);
    kernel->MemSet(0x80020000u, 3000, 0xAB, 0);
    std::vector<unsigned char> filled(3000);
    kernel->PeekBytes(0x80020000u, 1000, filled.data(), 0);
    kernel->PeekBytes(0x80020000u + 1000, 1000, filled.data() + 1000, 0);
    kernel->PeekBytes(0x80020000u + 2000, 1000, filled.data() + 2000, 0);
    EXPECT_EQ(filled, std::vector<unsigned char>(3000, 0xAB));

    // A breakpoint event that arrives while a read reply is awaited is held, then handled.
    TestEvent atSub(kEventCode, symbols.at("sub"));
    kernel->Set(&atSub);
    kernel->Go();
    EXPECT_EQ(kernel->IsStopped(), 0);
    while (kernel->BufferedEventLength() == 0 && kernel->Link()->IsReady() == 0)
        kernel->PeekWord(0x80001000u, 0);
    if (kernel->BufferedEventLength() == 0)
        kernel->PeekWord(0x80001000u, 0); // the event waits in the pipe: the next reply wait takes it
    EXPECT_EQ(kernel->IsReady(), 1);
    EXPECT_EQ(kernel->HandleEvent(kNoWaitHandle), 1);
    EXPECT_EQ(handler.Last(), "breakpoint 1 -992 " + Recorder::Hex(symbols.at("sub")));
    EXPECT_EQ(kernel->IsStopped(), 1);
    EXPECT_EQ(kernel->PeekWord(0x80001000u, 0), 7u);

    // Stop while stopped still posts STOP; the answer is the stop report.
    kernel->Stop();
    EXPECT_EQ(Dispatch(), 1);
    EXPECT_EQ(handler.Last(), "stopped");

    // Running: registers are read, not written.
    ASSERT_EQ(kernel->SetRegister("iptr", symbols.at("spin")), 1);
    kernel->Go();
    handler.calls.clear();
    EXPECT_EQ(kernel->SetRegister("areg", 1), 0);
    EXPECT_EQ(handler.Last(), "kernel error 0 7 Simulator not stopped");
    EXPECT_EQ(kernel->GetRegister("iptr", &value), 1);
    EXPECT_EQ(value, symbols.at("spin"));
    kernel->Stop();
    EXPECT_EQ(Dispatch(), 1);
    EXPECT_EQ(handler.Last(), "stopped");

    kernel->Disconnect();
    EXPECT_EQ(kernel->IsConnected(), 0);
    EXPECT_EQ(kernel->Link()->WaitForChild(60000), 0);
}

TEST_F(KernelTest, ASimulatorKilledIsReportedPromptly) {
    struct Case {
        const char *what;
        bool running;
    };
    for (const Case &c : {Case{"idle", false}, Case{"during a long go", true}}) {
        SCOPED_TRACE(c.what);
        handler.calls.clear();
        Real();
        if (c.running) {
            ASSERT_EQ(kernel->SetRegister("iptr", symbols.at("spin")), 1);
            kernel->Go();
        }
        // A missing simulator answers -1, and kill(-1) would reach every process of the user.
        const int simulator = kernel->SimulatorId();
        ASSERT_GT(simulator, 0);
        ASSERT_EQ(::kill(simulator, SIGKILL), 0);
        EXPECT_EQ(Dispatch(), 1); // through the process handle: no request is pending
        EXPECT_EQ(handler.Last(), "kernel error 1 1 comms to simulator failed");
        kernel.reset();
    }
    // While the kernel waits for a reply.
    handler.calls.clear();
    Fake("expect\nsleep 60000\n");
    // The process id is taken here: the kernel deletes its link on this thread once the
    // simulator is gone, so the killing thread must not ask the kernel for it.
    const int simulator = kernel->SimulatorId();
    ASSERT_GT(simulator, 0);
    std::thread killer([&] {
        for (int i = 0; i < 60000 && Requests().empty(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ::kill(simulator, SIGKILL);
    });
    kernel->PeekWord(0, 0);
    killer.join();
    EXPECT_EQ(handler.Last(), "kernel error 1 1 comms to simulator failed");
}

TEST_F(KernelTest, ReconnectsLeaveNoDescriptorOrChildBehind) {
    auto descriptors = [] {
        return std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                             std::filesystem::directory_iterator{});
    };
    const auto before = descriptors();
    // One leaked descriptor or unreaped child per connection already shows; twenty connections
    // also catch one that leaks only now and then.
    for (int i = 0; i < 20; ++i) {
        Fake("auto\n");
        kernel->Disconnect();
        kernel.reset();
    }
    EXPECT_EQ(descriptors(), before);
    errno = 0;
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

} // namespace

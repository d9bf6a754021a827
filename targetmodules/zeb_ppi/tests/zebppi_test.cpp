/*
 * Runs the parallel-port target module and its link against an emulated unit, ZebParUnit, which
 * logs the port requests, loader commands and monitor operations it receives. The fixture writes a
 * boot image, points QP44ROOT at the build and loads the module with CreateTargetModule; some
 * tests leave the module out and open I12841284Link or WIN32DeviceLink directly. The checks
 * compare those logs with the expected open and close sequences. The unit has to exist before a
 * link opens its port, and the log is copied at the moment whose requests matter, because open and
 * close share some request numbers.
 */
#include "debugger/target/tmload/tmload.h"
#include "platform/os/process.h"
#include "targetmodules/zeb_ppi/win32devicelink.h"
#include "targetmodules/zoplinks/tests/zoptest.h"
#include "tests/tools/unitemu/zebparunit.h"

#include <gtest/gtest.h>

#include <fcntl.h>

namespace {

std::vector<int> Numbers(const std::vector<ParRequestLogEntry> &log) {
    std::vector<int> n;
    for (const ParRequestLogEntry &e : log)
        n.push_back(e.request);
    return n;
}

// The requests other than transfers.
std::vector<int> NonTransfers(const std::vector<ParRequestLogEntry> &log) {
    std::vector<int> n;
    for (const ParRequestLogEntry &e : log)
        if (e.request != kParRead && e.request != kParWrite)
            n.push_back(e.request);
    return n;
}

// Gives the first match, as a pointer into the caller's log, so it holds no longer than that
// vector. It is null when the request was not made; checks that read input through it rely on the
// request being there.
const ParRequestLogEntry *Find(const std::vector<ParRequestLogEntry> &log, int request) {
    for (const ParRequestLogEntry &e : log)
        if (e.request == request)
            return &e;
    return nullptr;
}

std::vector<std::uint32_t> LoaderCommands(ZebParUnit &unit) {
    std::vector<std::uint32_t> c;
    for (const LoaderLogEntry &e : unit.LoaderLog())
        c.push_back(e.command);
    return c;
}

// This is the order with an extended control register and no environment switch set. Without that
// register, or with _QV_1284_COMPATIBLE, kParSetMode drops out.
const std::vector<int> kOpenSequence = {kParSetOperationalInfo, kParOpenPort, kParAcquirePort,
                                        kParDetectCapabilities, kParSetMode,  kParSetTimeoutInfo};
// Pending work is cancelled first, the mode and the port register are put back next, and the port
// is released before it is closed.
const std::vector<int> kCloseSequence = {kParCancelWrite, kParCancelRead,  kParCancelSetMode,
                                         kParSetMode,     kParInputPort,   kParOutputPort,
                                         kParInputPort,   kParReleasePort, kParClosePort};

// Copies the bytes out of each message, so that a test can compare them after the callback has
// returned.
class Sink : public DcuMessageSink {
  public:
    int OnDcuMessage(DcuMessage *m) override {
        messages.emplace_back(m->data, m->data + m->length);
        return 1;
    }
    std::vector<Bytes> messages;
};

class ZebPpiTest : public testing::Test {
  protected:
    void SetUp() override {
        ::setenv("QP44ROOT", QP44_BUILD_ROOT, 1);
        WriteBootImage(place_ / "tmzeb.rcu", {300, 20, 0, 17, 0, 0});
    }
    // Clears the switches even when a test ended early or left one on, as PortsThatDoNotOpen does
    // with _QV_1284_Debug; otherwise the next test in the process would open its port with them.
    void TearDown() override {
        tm_.reset();
        for (const char *name : {"_QV_1284_Debug", "_QV_1284_DMA", "_QV_1284_COMPATIBLE", "TMTimeout"})
            ::unsetenv(name);
    }
    // Returns null both when no module was made and when its connect failed. In the second case
    // tm_ keeps the module, so the test can still ask it for the error text. The three buffers
    // share one size argument and so must stay equally long.
    TapMonitor *Connect(const char *text) {
        char kind[256], name[256], parameters[256];
        tm_.reset(CreateTargetModule(text, &sink_, kind, name, parameters, sizeof kind));
        if (!tm_ || !tm_->Connect(name, parameters))
            return nullptr;
        return tm_.get();
    }
    ZopPlace place_{"zebppi"};
    Sink sink_;
    // Declared after sink_, which it reports to, so that it is destroyed first.
    std::unique_ptr<TapMonitor> tm_;
};

TEST_F(ZebPpiTest, ConnectsThroughTheLoaderAndPutsThePortBack) {
    for (const char *text : {"zun_ppi lpt1", "zeb_ppi lpt1"}) {
        ZebParUnit unit(place_.Path().string(), "lpt1");
        // Starts from a value other than the 0x08 expected after the disconnect, so that check
        // cannot pass on an untouched register.
        unit.SetControlRegister(0x04);
        TapMonitor *tm = Connect(text);
        ASSERT_NE(tm, nullptr) << (tm_ ? tm_->GetErrorText() : "no module");
        auto log = unit.Requests();
        std::vector<int> setup = NonTransfers(log);
        // Keeps the six opening requests, the length of kOpenSequence. Had fewer been logged,
        // resize would pad with zeros instead of reading past the end.
        setup.resize(6);
        EXPECT_EQ(setup, kOpenSequence) << text;
        EXPECT_EQ(Find(log, kParSetOperationalInfo)->input[0], 64);
        EXPECT_EQ(Find(log, kParOpenPort)->input, (Bytes{1, 0, 1, 0}));
        EXPECT_EQ(Find(log, kParSetMode)->input, (Bytes{2, 0}));
        // Two 32-bit values, low byte first: 100 and 100.
        EXPECT_EQ(Find(log, kParSetTimeoutInfo)->input, (Bytes{100, 0, 0, 0, 100, 0, 0, 0}));
        // A fresh unit runs no image, so no terminate (2) comes before the load (0). The parallel
        // boot ends with 9 where the socket boot ends with 8.
        EXPECT_EQ(LoaderCommands(unit), (std::vector<std::uint32_t>{5, 1, 0, 9}));

        // Memory through the monitor, in polled mode.
        std::vector<unsigned char> data(3000);
        for (std::size_t i = 0; i < data.size(); ++i)
            data[i] = static_cast<unsigned char>(i * 5 + 1);
        for (int at = 0; at < 3000; at += 1000)
            ASSERT_EQ(tm->PokeBytes(0x20000 + at, data.data() + at, 1000, 0), 1) << tm->GetErrorText();
        std::vector<unsigned char> back(data.size());
        for (int at = 0; at < 3000; at += 1000)
            ASSERT_EQ(tm->PeekBytes(0x20000 + at, back.data() + at, 1000, 0), 1) << tm->GetErrorText();
        EXPECT_EQ(back, data);
        EXPECT_EQ(unit.MonitorLog().front().WordAt(1), 1u); // polled

        // A debug-unit message the unit holds arrives with a poll.
        unit.HoldDcuMessage(Bytes{0x0D, 1, 2, 3});
        // Stops as soon as the message is in the sink; the bound turns a lost message into a
        // failed assertion instead of a hang.
        for (int i = 0; i < 30 && sink_.messages.empty(); ++i)
            tm->WaitForEvents(1);
        ASSERT_EQ(sink_.messages.size(), 1u);

        // Marks where the closing requests begin in a log that goes on growing. Transfers may also
        // fall into that part, which is why NonTransfers filters it.
        std::size_t before = unit.Requests().size();
        EXPECT_EQ(tm->Disconnect(), 1);
        // Destroyed before the log is read, so a second close from the destructor would show up as
        // extra requests.
        tm_.reset();
        log = unit.Requests();
        std::vector<ParRequestLogEntry> closing(log.begin() + static_cast<std::ptrdiff_t>(before), log.end());
        EXPECT_EQ(NonTransfers(closing), kCloseSequence);
        EXPECT_EQ(unit.ControlRegister(), 0x08);
        // The next connect text needs an empty sink, or its waiting loop would end before its own
        // message came.
        sink_.messages.clear();
        // The second connect finds the image running: no load.
        unit.Stop();
    }
}

// A quiet unit is polled ever less often (the interval doubles up to 2,048 ms); a message it holds
// comes with the next poll, and the interval starts again at 1.
TEST_F(ZebPpiTest, PollingBacksOffAndRecovers) {
    ZebParUnit unit(place_.Path().string(), "lpt1");
    TapMonitor *tm = Connect("zun_ppi lpt1");
    ASSERT_NE(tm, nullptr) << (tm_ ? tm_->GetErrorText() : "no module");
    // Counts the monitor entries with opcode 35, the polls; the comparison adds 1 or 0.
    auto polls = [&unit] {
        int n = 0;
        for (const UnitLogEntry &e : unit.MonitorLog())
            n += e.opcode == 35;
        return n;
    };
    // 1, 2, 4 ... 1,024 ms: eleven polls at once, then one after a wait of two seconds.
    for (int i = 0; i < 60 && polls() < 12; ++i)
        tm->WaitForEvents(1);
    int quiet = polls();
    // The first eleven intervals add up to 1 + 2 + ... + 1,024 = 2,047 ms and the twelfth is 2,048
    // ms. The count is read again after the loop, so one more poll is allowed.
    EXPECT_GE(quiet, 12);
    EXPECT_LE(quiet, 13);
    unit.HoldDcuMessage(Bytes{0x0D, 4, 5, 6});
    for (int i = 0; i < 30 && sink_.messages.empty(); ++i)
        tm->WaitForEvents(1);
    ASSERT_EQ(sink_.messages.size(), 1u);
    // Back at 1: the next polls follow at once.
    for (int i = 0; i < 30 && polls() < quiet + 11; ++i)
        tm->WaitForEvents(1);
    EXPECT_GE(polls(), quiet + 11);
    tm->Disconnect();
}

TEST_F(ZebPpiTest, PortSettingsFromTheEnvironmentAndTheDriver) {
    struct Case {
        const char *name;
        const char *variable;
        ParPortBehaviour port;
        int options;
        bool setMode;
        std::string trace;
    };
    ParPortBehaviour noEcr;
    noEcr.capabilities = 0;
    // The driver reports a mode other than the one asked for. Open still succeeds, and the refusal
    // shows up in the trace alone.
    ParPortBehaviour stuck;
    stuck.ecpModeInForce = 0;
    // The options byte is 64, and the DMA switch adds 4 to make 68.
    const Case cases[] = {
        {"dma", "_QV_1284_DMA", {}, 68, true, ""},
        {"compatible", "_QV_1284_COMPATIBLE", {}, 64, false, ""},
        {"no extended control register", nullptr, noEcr, 64, false, ""},
        {"mode not taken", "_QV_1284_Debug", stuck, 64, true,
         "ECR register found\nI12841284Link::Open - cannot set ECP mode\n"},
    };
    for (const Case &c : cases) {
        ZebParUnit unit(place_.Path().string(), "lpt1", c.port);
        if (c.variable)
            ::setenv(c.variable, "1", 1);
        testing::internal::CaptureStdout();
        I12841284Link link;
        EXPECT_EQ(link.Open("lpt1"), 1) << c.name;
        std::string trace = testing::internal::GetCapturedStdout();
        if (c.variable)
            ::unsetenv(c.variable);
        // Copied before Close, whose own kParSetMode could otherwise be taken for one made by
        // Open.
        auto log = unit.Requests();
        EXPECT_EQ(Find(log, kParSetOperationalInfo)->input[0], c.options) << c.name;
        EXPECT_EQ(Find(log, kParSetMode) != nullptr, c.setMode) << c.name;
        EXPECT_EQ(trace, c.trace) << c.name;
        link.Close();
    }
}

TEST_F(ZebPpiTest, PortsThatDoNotOpen) {
    ZebParUnit unit(place_.Path().string(), "lpt1");
    for (const char *resource : {"lpt0", "lptx", "com1"}) {
        I12841284Link link;
        EXPECT_EQ(link.Open(resource), 0) << resource;
    }
    // A port number of 0, a missing number and a foreign prefix are refused before any request
    // reaches the driver.
    EXPECT_TRUE(unit.Requests().empty());
    // Neither an emulated unit nor a parallel-port device: the Linux driver's open fails.
    ::setenv("_QV_1284_Debug", "1", 1);
    testing::internal::CaptureStdout();
    EXPECT_EQ(Connect("zun_ppi lpt9"), nullptr);
    std::string trace = testing::internal::GetCapturedStdout();
    EXPECT_STREQ(tm_->GetErrorText(), "cannot open link");
    EXPECT_EQ(trace, "open : FAILED (errno = 0x2 (2))\nI12841284Link::Open - OpenW9Driver failed\n");
}

TEST_F(ZebPpiTest, TransfersInPiecesUnderTheStallClock) {
    ZebParUnit unit(place_.Path().string(), "lpt1");
    // With a null boot image the link opens without booting, so the identity goes unused.
    WIN32DeviceLink device(nullptr, BootIdentity{256, 1, 964});
    ASSERT_EQ(device.Open("lpt1"), 1);
    std::size_t before = unit.Requests().size();
    std::vector<unsigned char> data(10000, 0x5A);
    ASSERT_EQ(device.Write(data.data(), 10000, 2, kReadPlain), 10000);
    ASSERT_EQ(device.Write(data.data(), 5, 2, kReadPlain), 5);
    std::vector<std::uint32_t> counts;
    auto log = unit.Requests();
    for (std::size_t i = before; i < log.size(); ++i)
        counts.push_back(log[i].count);
    // 10,000 bytes go out as 4,096 + 4,096 + 1,808. The 5-byte write is padded to one 32-byte
    // unit, though the caller is told 5.
    EXPECT_EQ(counts, (std::vector<std::uint32_t>{4096, 4096, 1808, 32}));

    // A port that stops moving data fails the transfer after the stall limit.
    ParPortBehaviour stopped;
    stopped.stopMoving = true;
    unit.SetPort(stopped);
    EXPECT_EQ(device.Write(data.data(), 100, 1, kReadPlain), 0);
    EXPECT_EQ(device.GetErrorCode(), kLinkIoFailed);
    EXPECT_EQ(device.Read(data.data(), 100, 1, kReadPlain), 0);
    // A failed transfer does not close the link: another Open is still refused, and the first
    // Close succeeds.
    EXPECT_EQ(device.Open("lpt1"), 0);
    EXPECT_EQ(device.GetErrorCode(), kLinkAlreadyOpen);
    EXPECT_EQ(device.Close(), 1);
    EXPECT_EQ(device.Close(), 0);
    EXPECT_EQ(device.GetErrorCode(), kLinkNotOpen);
}

TEST_F(ZebPpiTest, AProcessEndingConnectedPutsThePortBack) {
    ZebParUnit unit(place_.Path().string(), "lpt1");
    int pipe[2];
    ASSERT_TRUE(MakePipe(pipe));
    int in = ::open((place_ / "requests").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // The two request lines are 14 and 5 bytes long. The file is rewound afterwards because the
    // child reads from the same offset.
    ASSERT_EQ(::write(in, "peek 0x1000 4\nexit\n", 19), 19);
    ::lseek(in, 0, SEEK_SET);
    ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    ChildProcess child = ChildProcess::Start({QP44_TMCLIENT, "zun_ppi", "lpt1"},
                                             ChildStreams{in, pipe[1], -1}, place_.Path().c_str());
    ::unsetenv("ASAN_OPTIONS");
    ::close(in);
    ::close(pipe[1]);
    std::string output;
    char buffer[4096];
    // The read gives 0 once no process holds the pipe's write end, so the parent has to close its
    // own copy first.
    for (ssize_t n; (n = ::read(pipe[0], buffer, sizeof buffer)) > 0;)
        output.append(buffer, static_cast<std::size_t>(n));
    ::close(pipe[0]);
    EXPECT_EQ(child.Wait(), 0);
    // The input ends with exit and no disconnect, so the close requests checked below come from
    // the process ending.
    EXPECT_EQ(output, "connected zeb_ppi\nbytes 00 00 00 00\n");
    auto log = unit.Requests();
    ASSERT_GE(log.size(), kCloseSequence.size());
    std::vector<ParRequestLogEntry> tail(log.end() - static_cast<std::ptrdiff_t>(kCloseSequence.size()),
                                         log.end());
    // Compared unfiltered: a poll slipping in among the last nine requests would fail here, so
    // polling has to stop before the port closes.
    EXPECT_EQ(Numbers(tail), kCloseSequence);
}

} // namespace

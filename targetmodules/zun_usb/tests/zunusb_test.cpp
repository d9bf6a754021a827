#include "debugger/target/tmload/tmload.h"
#include "targetmodules/zoplinks/tests/zoptest.h"
#include "targetmodules/zun_usb/zunhostusblink.h"
#include "tests/tools/unitemu/zunusbunit.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

const std::string kFirst = "USB_VID_1F2B_PID_0044_5A00C0FFEE1234567";  // serial 5A00C0FFEE1234567
const std::string kSecond = "USB_VID_1F2B_PID_0044_5A00C0FFEE7654321"; // serial 5A00C0FFEE7654321

class Sink : public DcuMessageSink {
  public:
    int OnDcuMessage(DcuMessage *m) override {
        messages.emplace_back(m->data, m->data + m->length);
        return 1;
    }
    std::vector<Bytes> messages;
};

class ZunUsbTest : public testing::Test {
  protected:
    void SetUp() override {
        ::setenv("QP44ROOT", QP44_BUILD_ROOT, 1);
        ::setenv("HOME", place_.Path().c_str(), 1);
        ::unsetenv("XDG_CONFIG_HOME");
        WriteBootImage(place_ / "tmzeb.rcu", {200, 0, 0, 0, 0, 0});
        ForgetMaximumTransferSize();
    }
    void TearDown() override { tm_.reset(); }
    TapMonitor *Connect(const std::string &text) {
        char kind[256], name[256], parameters[256];
        tm_.reset(CreateTargetModule(text.c_str(), &sink_, kind, name, parameters, sizeof kind));
        if (!tm_ || !tm_->Connect(name, parameters))
            return nullptr;
        return tm_.get();
    }
    std::string Store() {
        std::ifstream in(place_ / ".config/qp44/zunusb.cfg");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    void WriteStore(const std::string &text) {
        fs::create_directories(place_.Path() / ".config/qp44");
        std::ofstream(place_ / ".config/qp44/zunusb.cfg") << text;
        ForgetMaximumTransferSize();
    }
    ZopPlace place_{"zunusb"};
    Sink sink_;
    std::unique_ptr<TapMonitor> tm_;
};

std::vector<std::size_t> Writes(const std::vector<PipeLogEntry> &log, int pipe) {
    std::vector<std::size_t> sizes;
    for (const PipeLogEntry &e : log)
        if (e.what == 'D' && e.pipe == pipe)
            sizes.push_back(e.size);
    return sizes;
}

TEST_F(ZunUsbTest, NamesUnitsAndFindsThemAgain) {
    ZunUsbUnit unit(place_.Path().string(), kFirst);
    ASSERT_TRUE(unit.Listening());
    TapMonitor *tm = Connect("zun_usb usb");
    ASSERT_NE(tm, nullptr) << (tm_ ? tm_->GetErrorText() : "no module");
    EXPECT_EQ(Store(), "ZUN Index=2\n"
                       "[" +
                           kFirst +
                           "]\n"
                           "Friendly Name=ZUN1 - 5A00C0FFEE1234567\n"
                           "Name=ZUN1\n"
                           "Serial Number=5A00C0FFEE1234567\n"
                           "[ZUN Info]\n");
    // The boot over the boot pipes, ending with command 9; the data over the data pipes.
    std::vector<std::uint32_t> commands;
    for (const LoaderLogEntry &e : unit.LoaderLog())
        commands.push_back(e.command);
    EXPECT_EQ(commands, (std::vector<std::uint32_t>{5, 1, 0, 9}));
    auto log = unit.PipeLog();
    std::vector<int> requested;
    for (const PipeLogEntry &e : log)
        if (e.what == 'Q') {
            requested.push_back(e.pipe);
            EXPECT_EQ(e.code, 0x0022000Cu);
            EXPECT_EQ(e.bytes, (Bytes{1, 40}));
        }
    EXPECT_EQ(requested, (std::vector<int>{2, 3, 0, 1}));
    EXPECT_EQ(unit.MonitorLog().front().WordAt(1), 0u); // event mode: no polling thread

    std::vector<unsigned char> data(5000);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<unsigned char>(i * 3);
    for (int at = 0; at < 5000; at += 1000)
        ASSERT_EQ(tm->PokeBytes(0x1000 + at, data.data() + at, 1000, 0), 1) << tm->GetErrorText();
    std::vector<unsigned char> back(data.size());
    for (int at = 0; at < 5000; at += 1000)
        ASSERT_EQ(tm->PeekBytes(0x1000 + at, back.data() + at, 1000, 0), 1) << tm->GetErrorText();
    EXPECT_EQ(back, data);
    unit.SendDcuMessage(Bytes{0x0D, 9, 8, 7});
    for (int i = 0; i < 20 && sink_.messages.empty(); ++i)
        tm->WaitForEvents(1);
    ASSERT_EQ(sink_.messages.size(), 1u);
    EXPECT_EQ(tm->Disconnect(), 1);
    tm_.reset();

    // Found again by its name and by its serial number in any case; the image runs: no load.
    for (const char *resource : {"ZUN1", "zun1", "5a00c0ffee1234567"}) {
        ASSERT_NE(Connect(std::string("zun_usb ") + resource), nullptr)
            << resource << ": " << tm_->GetErrorText();
        tm_->Disconnect();
        tm_.reset();
    }
    commands.clear();
    for (const LoaderLogEntry &e : unit.LoaderLog())
        commands.push_back(e.command);
    EXPECT_EQ(commands, (std::vector<std::uint32_t>{5, 1, 0, 9, 5, 1, 9, 5, 1, 9, 5, 1, 9}));

    // With a second unit "usb" no longer names one unit; the walk names the second ZUN2 (a walk
    // stops at the unit it finds, so finding ZUN1 does not).
    ZunUsbUnit second(place_.Path().string(), kSecond);
    ASSERT_NE(Connect("zun_usb ZUN1"), nullptr);
    tm_.reset();
    EXPECT_EQ(Store().find("ZUN2"), std::string::npos);
    EXPECT_EQ(Connect("zun_usb usb"), nullptr);
    EXPECT_STREQ(tm_->GetErrorText(), "Failed to open USB port \"usb\"");
    EXPECT_NE(Store().find("Name=ZUN2\n"), std::string::npos);
    EXPECT_NE(Store().find("Friendly Name=ZUN2 - 5A00C0FFEE7654321\n"), std::string::npos);
    EXPECT_NE(Store().find("ZUN Index=3\n"), std::string::npos);
    ASSERT_NE(Connect("zun_usb zun2"), nullptr) << tm_->GetErrorText();
}

TEST_F(ZunUsbTest, TransfersInPiecesOfTheStoredSize) {
    ZunUsbUnit unit(place_.Path().string(), kFirst);
    struct Case {
        const char *store;
        std::vector<std::size_t> pieces;
    };
    const Case cases[] = {
        {"", {8192, 8192, 3616}},
        {"MaximumTransferSize=4096\n", {4096, 4096, 4096, 4096, 3616}},
        {"MaximumTransferSize=0\n", {8192, 8192, 3616}},
        {"MaximumTransferSize=-5\n[damaged\nnonsense\n", {8192, 8192, 3616}},
    };
    std::vector<unsigned char> data(20000, 0x33);
    for (const Case &c : cases) {
        WriteStore(c.store);
        UsbConnection connection;
        ASSERT_TRUE(OpenConnection(connection, "usb", "PIPE0", "PIPE1")) << c.store;
        std::size_t before = Writes(unit.PipeLog(), 1).size();
        EXPECT_EQ(WritePipe(connection, data.data(), 20000, 5), 20000);
        // The unit has logged the write once it answers a request after it.
        unsigned char out[2];
        const unsigned char in[2] = {1, 40};
        connection.writePipe.Request(zunusb::kPipeRequest, in, 2, out, 2);
        auto writes = Writes(unit.PipeLog(), 1);
        EXPECT_EQ(
            std::vector<std::size_t>(writes.begin() + static_cast<std::ptrdiff_t>(before), writes.end()),
            c.pieces)
            << c.store;
        CloseConnection(connection);
    }
}

TEST_F(ZunUsbTest, AReadWithoutDataTimesOut) {
    ZunUsbUnit unit(place_.Path().string(), kFirst);
    ZunHostUSBLink link(nullptr, BootIdentity{258, 1, 964});
    ASSERT_EQ(link.Open("usb"), 1);
    unsigned char buffer[64];
    EXPECT_EQ(link.Read(buffer, sizeof buffer, 1, kReadPlain), 0);
    EXPECT_EQ(link.GetErrorCode(), kLinkIoFailed);
    EXPECT_EQ(link.Read(buffer, sizeof buffer, 1, kReadArm), 0);
    EXPECT_EQ(link.Open("usb"), 0);
    EXPECT_EQ(link.GetErrorCode(), kLinkAlreadyOpen);
    EXPECT_EQ(link.Close(), 1);
    EXPECT_EQ(link.Close(), 0);
    EXPECT_EQ(link.GetErrorCode(), kLinkNotOpen);
    // No unit of that name: the data connection does not open.
    EXPECT_EQ(link.Open("ZUN7"), 0);
    EXPECT_EQ(link.GetErrorCode(), kLinkOpenFailed);
}

} // namespace

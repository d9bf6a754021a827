#include "debugger/target/tmload/tmload.h"
#include "targetmodules/zoplinks/tests/zoptest.h"
#include "targetmodules/zun_usb/zunhostusblink.h"
#include "platform/zunusb/zunusb.h"
#include "tests/tools/childrun.h"
#include "tests/tools/filesizelimit.h"
#include "tests/tools/unitemu/zunusbunit.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <sstream>

#include <fcntl.h>
#include <sys/stat.h>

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

// What stands at the store's name decides what a save may do. The oracle is the file system's own
// answer to a plain write of the name by the same user (an ordinary user when the tests run as
// root): a store that cannot be written says why and is left as it was; one that can is replaced
// whole, and what stands beside it under other names is not touched.
TEST_F(ZunUsbTest, SavingTheStoreOverWhatStandsThere) {
    const fs::path folder = place_.Path() / ".config/qp44";
    const fs::path store = folder / "zunusb.cfg";
    const std::string old = "ZUN Index=7\n[" + kFirst + "]\nName=ZUN6\n";
    // The save in a child (as an ordinary user when asked): "saved", or "failed: <why>".
    auto save = [&](bool ordinaryUser, bool fullDisk) {
        return RunInChild(ordinaryUser, [&] {
            zunusb::Settings settings = zunusb::Settings::Load();
            settings.Set(kSecond, "Name", "ZUN7");
            std::string why;
            std::unique_ptr<FileSizeLimit> limit = fullDisk ? std::make_unique<FileSizeLimit>(0) : nullptr;
            return settings.Save(why) ? std::string("saved") : "failed: " + why;
        });
    };
    // A plain write of the name, and of a new file beside it (what a write that goes beside needs).
    auto plainWrite = [&](bool ordinaryUser) {
        return RunInChild(ordinaryUser, [&] {
                   int fd = ::open(store.c_str(), O_WRONLY | O_NONBLOCK | O_APPEND);
                   int made = ::open((folder / "new").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
                   ::unlink((folder / "new").c_str());
                   return std::string(fd < 0 || made < 0 ? "refused" : "written");
               }) == "written";
    };
    struct Case {
        const char *what;
        std::function<void()> make; // puts it in place of an old store
        bool ordinaryUser, fullDisk;
        const char *why; // the reason a failed save gives; null: it saves
    } cases[] = {
        {"a regular file", [] {}, false, false, nullptr},
        {"a full disk", [] {}, false, true, "File too large"},
        {"a link at zunusb.cfg.new to /dev/full", [&] { fs::create_symlink("/dev/full", folder / "zunusb.cfg.new"); },
         false, false, nullptr},
        {"a symbolic link to the store elsewhere",
         [&] {
             fs::create_directories(place_.Path() / "kept");
             fs::rename(store, place_.Path() / "kept/zunusb.cfg");
             fs::create_symlink(place_.Path() / "kept/zunusb.cfg", store);
         },
         false, false, nullptr},
        {"a named pipe",
         [&] {
             fs::remove(store);
             ::mkfifo(store.c_str(), 0600);
         },
         false, false, "named pipe"},
        {"a device",
         [&] {
             fs::remove(store);
             fs::create_symlink("/dev/null", store);
         },
         false, false, "device"},
        {"a directory",
         [&] {
             fs::remove(store);
             fs::create_directories(store / "inner");
         },
         false, false, "directory"},
        {"a read-only file in a folder anyone may write",
         [&] {
             ::chmod(folder.c_str(), 0777);
             ::chmod(store.c_str(), 0444);
         },
         true, false, "Permission denied"},
        {"a read-only folder", [&] { ::chmod(folder.c_str(), 0555); }, true, false, "Permission denied"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ::chmod(folder.c_str(), 0755);
        fs::remove_all(place_.Path() / ".config");
        fs::remove_all(place_.Path() / "kept");
        WriteStore(old);
        // An ordinary user reaches the store's folder, and may write the store itself.
        ::chmod(place_.Path().c_str(), 0755);
        ::chmod((place_.Path() / ".config").c_str(), 0755);
        ::chmod(store.c_str(), 0666);
        c.make();
        const std::string shown = save(c.ordinaryUser, c.fullDisk);
        ::chmod(folder.c_str(), 0755);
        if (!c.why) {
            EXPECT_EQ(shown, "saved");
            EXPECT_TRUE(fs::is_regular_file(store));
            EXPECT_NE(Store().find("Name=ZUN7"), std::string::npos) << Store();
            EXPECT_EQ(fs::is_symlink(store), std::string(c.what) == "a symbolic link to the store elsewhere");
            if (fs::is_symlink(folder / "zunusb.cfg.new")) {
                EXPECT_EQ(fs::read_symlink(folder / "zunusb.cfg.new"), "/dev/full");
            }
            continue;
        }
        EXPECT_TRUE(shown.starts_with("failed: ")) << shown;
        EXPECT_NE(shown.find(c.why), std::string::npos) << shown;
        if (fs::is_regular_file(fs::symlink_status(store))) {
            EXPECT_EQ(Store(), old);
            // The oracle: a plain write is refused too, or, on a full disk, could not grow the file.
            EXPECT_TRUE(c.fullDisk || !plainWrite(c.ordinaryUser));
        }
        EXPECT_EQ(fs::is_fifo(store), std::string(c.what) == "a named pipe");
        EXPECT_EQ(fs::is_directory(fs::symlink_status(store)), std::string(c.what) == "a directory");
        if (std::string(c.what) == "a device") {
            EXPECT_EQ(fs::read_symlink(store), "/dev/null");
        }
    }
}

// A store that cannot keep the names given: the connection goes on with them and the failure is
// said, with the store's name and the reason.
TEST_F(ZunUsbTest, AStoreThatCannotBeWrittenIsSaid) {
    ZunUsbUnit unit(place_.Path().string(), kFirst);
    const fs::path store = place_.Path() / ".config/qp44/zunusb.cfg";
    fs::create_directories(store.parent_path());
    ::mkfifo(store.c_str(), 0600);
    testing::internal::CaptureStderr();
    TapMonitor *tm = Connect("zun_usb usb");
    const std::string said = testing::internal::GetCapturedStderr();
    ASSERT_NE(tm, nullptr) << (tm_ ? tm_->GetErrorText() : "no module");
    EXPECT_NE(said.find("ZUNUSB Error: the unit names cannot be stored in " + store.string() + ": it is a named pipe"),
              std::string::npos)
        << said;
    EXPECT_TRUE(fs::is_fifo(store));
}

} // namespace

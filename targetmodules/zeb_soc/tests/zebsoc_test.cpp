/*
 * Tests the socket route to the unit at three levels: the boot sequence against an emulated
 * loader, the module loaded through CreateTargetModule, and the tmclient program run as a child
 * process. UnitTcpServer plays the unit, with scripted loader behaviour and faults, and logs what
 * it receives. Tests take addresses of their own from Address, since the ports are fixed and a
 * second server on an address waits for the first to go. The boot tests share the BootLoaderClient
 * object, so a boot has to leave it disconnected for the next one.
 */
#include "debugger/target/tmload/tmload.h"
#include "platform/os/process.h"
#include "targetmodules/monitor/tapmonitorservice.h"
#include "targetmodules/monitor/zebbootloader.h"
#include "targetmodules/zeb_soc/zebclientsocketlink.h"
#include "tests/tools/unitemu/bootimage.h"
#include "tests/tools/unitemu/unittcp.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Each test has its own loopback address, so that the tests run in parallel on the unit's fixed ports;
// the process number picks the third byte, so that two test runs at once keep apart too.
std::string Address(int n) { return "127.41." + std::to_string(::getpid() % 250 + 1) + "." + std::to_string(n); }

// The name depends on the process alone, so two of these alive in one process would share a
// directory, and the first to go would delete the other's files.
class TempDir {
  public:
    TempDir() : path_(fs::temp_directory_path() / ("zebsoc-" + std::to_string(::getpid()))) {
        fs::create_directories(path_);
    }
    ~TempDir() { fs::remove_all(path_); }
    std::string operator/(const char *name) const { return (path_ / name).string(); }
    const fs::path &Path() const { return path_; }

  private:
    fs::path path_;
};

std::vector<std::uint32_t> Commands(UnitTcpServer &unit) {
    std::vector<std::uint32_t> c;
    for (const LoaderLogEntry &e : unit.LoaderLog())
        c.push_back(e.command);
    return c;
}

// Boots over TCP with the shared loader client. The expected identity 257, 1, 964 appears in error
// texts as 0x101, 0x1 and 0x3c4.
int Boot(const std::string &address, const std::string &image, std::string *text) {
    return RunBootSequence(
        BootLoaderClient(),
        [&](ZebBootLoader &client) {
            return ConnectBootLoaderOverTcp(client, address.c_str(), kZebLoaderPort, 5);
        },
        address.c_str(), image.c_str(), BootIdentity{257, 1, 964}, BootFlavour::kSocket, text);
}

TEST(ZebBootTest, SequenceAgainstTheLoader) {
    TempDir dir;
    const std::string image = dir / "tmzeb.rcu";
    // Six section sizes; the third and fifth are empty, to show that empty sections are skipped.
    const SectionSizes sizes{300, 120, 0, 40, 0, 17};
    ASSERT_TRUE(WriteBootImage(image, sizes));
    const std::string address = Address(1);
    struct Case {
        const char *name;
        LoaderBehaviour loader;
        std::vector<std::uint32_t> commands;
        int code;
        std::string text;
    };
    // Makes a loader that already runs an image differing from the expected one in its minor
    // version at most: 964 matches, 963 does not.
    auto running = [](std::uint32_t minor) {
        LoaderBehaviour b;
        b.running = std::array<std::uint32_t, 3>{257, 1, minor};
        return b;
    };
    LoaderBehaviour pending;
    pending.pendingErrorCode = 7;
    pending.pendingErrorText = "scan chain open";
    LoaderBehaviour refuseTerminate = running(963);
    refuseTerminate.refuseTerminate = true;
    LoaderBehaviour refuseLoad;
    refuseLoad.refuseLoad = true;
    refuseLoad.refusalText = "no room";
    LoaderBehaviour notReady;
    notReady.refuseReady = true;
    LoaderBehaviour shortReply;
    // The value is a command number: 0 is the load, so the exchange breaks there and not at the
    // earlier 5 or 1.
    shortReply.shortReplyTo = 0;
    LoaderBehaviour closes;
    closes.closeBeforeReplyTo = 0;
    // The expected commands show where a boot stops. A pending error ends it at 5, and a matching
    // image ends it at 1. A different image is terminated with 2 before the load, 0, and the wait
    // for readiness, 8; with nothing running, 2 is left out. When the connection closes before the
    // reply to 0, that command is missing from the unit's log.
    const Case cases[] = {
        {"expected image runs", running(964), {5, 1}, 0, ""},
        {"other minor version", running(963), {5, 1, 2, 0, 8}, 0, ""},
        {"nothing runs", LoaderBehaviour{}, {5, 1, 0, 8}, 0, ""},
        {"pending error", pending, {5}, kLinkUnitError, address + " scan chain open"},
        {"terminate refused",
         refuseTerminate,
         {5, 1, 2},
         kLinkClosed,
         "cannot terminate ZEB (cid = 0x101 (expected 0x101) cmajver = 0x1 (expected 0x1) cminver = 0x3c3 "
         "(expected 0x3c4)"},
        {"load refused", refuseLoad, {5, 1, 0}, kLinkLoadFailed, "no room (" + image + ")"},
        {"not ready", notReady, {5, 1, 0, 8}, kLinkUnitError, "child is not ready"},
        {"reply cut short", shortReply, {5, 1, 0}, kLinkLoadFailed, "Comms failure (" + image + ")"},
        {"closed before replying", closes, {5, 1}, kLinkLoadFailed, "Connection closed (" + image + ")"},
    };
    for (const Case &c : cases) {
        // A fresh unit for each case; the previous one went out of scope at the end of its pass,
        // which frees the address.
        UnitTcpServer unit(address);
        ASSERT_TRUE(unit.Listening());
        unit.SetLoader(c.loader);
        std::string text;
        EXPECT_EQ(Boot(address, image, &text), c.code) << c.name;
        EXPECT_EQ(text, c.text) << c.name;
        EXPECT_EQ(Commands(unit), c.commands) << c.name;
        // Holds after failures as well as successes. A client left connected would make the next
        // case fail with "Already connected".
        EXPECT_FALSE(BootLoaderClient().Connected()) << c.name;
        if (std::string(c.name) == "other minor version") {
            auto log = unit.LoaderLog();
            std::vector<unsigned char> file = MakeBootImage(sizes);
            // With the commands 5, 1, 2, 0, 8, entry 3 is the load and entry 4 the wait. The
            // image's first 72 bytes travel as the header, apart from the sections.
            EXPECT_EQ(log[3].header, std::vector<unsigned char>(file.begin(), file.begin() + 72));
            ASSERT_EQ(log[3].sections.size(), 4u); // the empty rel and des sections travel not at all
            EXPECT_EQ(log[3].sections[0], BootImageSection(0, 300));
            EXPECT_EQ(log[3].sections[1], BootImageSection(1, 120));
            EXPECT_EQ(log[3].sections[2], BootImageSection(3, 40));
            EXPECT_EQ(log[3].sections[3], BootImageSection(5, 17));
            EXPECT_EQ(log[4].waitSeconds, 30u);
        }
    }
}

// The two files are cut at different depths: one inside the header, which fails before a load is
// sent, the other inside a section, which fails while the load is under way.
TEST(ZebBootTest, DamagedImages) {
    TempDir dir;
    const std::string address = Address(2);
    const std::string shortHeader = dir / "short.rcu";
    // Cut to 71 bytes, one short of the 72-byte header.
    ASSERT_TRUE(WriteBootImage(shortHeader, {10, 0, 0, 0, 0, 0}, 71));
    const std::string cut = dir / "cut.rcu";
    std::vector<unsigned char> image = MakeBootImage({10, 20, 5000, 0, 0, 0});
    // Leaves 202 bytes: the header, the two whole sections of 10 and 20 bytes, and 100 of the
    // 5,000 bytes the header promises for the third.
    image.resize(72 + 10 + 20 + 100);
    std::FILE *f = std::fopen(cut.c_str(), "wb");
    std::fwrite(image.data(), 1, image.size(), f);
    std::fclose(f);

    UnitTcpServer unit(address);
    std::string text;
    EXPECT_EQ(Boot(address, shortHeader, &text), kLinkLoadFailed);
    EXPECT_EQ(text, "Error reading file \"" + shortHeader + "\" (" + shortHeader + ")");
    EXPECT_EQ(Commands(unit), (std::vector<std::uint32_t>{5, 1}));

    EXPECT_EQ(Boot(address, cut, &text), kLinkLoadFailed);
    EXPECT_EQ(text, "Error writing file (rel) \"" + cut + "\" to ZEB (" + cut + ")");
}

TEST(ZebBootTest, OneConnectionAtATime) {
    ZebBootLoader client;
    // The read function delivers nothing, so success here shows that Connect needs no answer from
    // the other side.
    ASSERT_TRUE(client.Connect([](void *, int) { return 0; }, [](const void *, int n) { return n; }, [] {}));
    EXPECT_FALSE(client.Connect(nullptr, nullptr, nullptr));
    EXPECT_STREQ(client.Message(), "Already connected");
    client.Disconnect(false);
    // After Disconnect the same client may try again. No test serves this address, so the message
    // changes from "Already connected" to the TCP failure.
    EXPECT_FALSE(ConnectBootLoaderOverTcp(client, Address(250).c_str(), kZebLoaderPort, 5));
    EXPECT_STREQ(client.Message(), "Connect failed.");
}

// Two test runs side by side start the same case's emulated unit on the same address: the later one
// waits for the earlier to end and then serves, where it used to fail to listen.
TEST(ZebUnitTest, ASecondUnitOnAnAddressWaitsForTheFirst) {
    const std::string address = Address(12);
    auto first = std::make_unique<UnitTcpServer>(address);
    ASSERT_TRUE(first->Listening());
    std::atomic<bool> started{false}, listening{false};
    std::thread second([&] {
        UnitTcpServer unit(address);
        // Stored before started, and the constructor has returned by then; started therefore stays
        // false for as long as the second unit waits.
        listening = unit.Listening();
        started = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(started) << "the second unit did not wait for the first";
    // Must come before the join: the second thread is waiting for this unit to go, and joining
    // first would wait for ever.
    first.reset();
    second.join();
    EXPECT_TRUE(listening);
}

// What stands in a lock's place and is no plain file (a named pipe, whose opening would wait for a
// writer) is passed over: the unit listens at once.
TEST(ZebUnitTest, APipeInTheLocksPlaceDoesNotHoldTheUnit) {
    const std::string address = Address(13);
    fs::create_directories("/tmp/qp44-units");
    const std::string lock = "/tmp/qp44-units/" + address;
    // mkfifo fails if the name exists, and an earlier run may have left a lock file there.
    fs::remove(lock);
    ASSERT_EQ(::mkfifo(lock.c_str(), 0600), 0);
    std::atomic<bool> listening{false};
    std::thread unit([&] { listening = UnitTcpServer(address).Listening(); });
    unit.join();
    EXPECT_TRUE(listening);
    // Takes the pipe away, so that later runs find no leftover in the lock's place.
    fs::remove(lock);
}

// ---- The module through the debugger's loader ----

class Sink : public DcuMessageSink {
  public:
    int OnDcuMessage(DcuMessage *m) override {
        messages.emplace_back(m->data, m->data + m->length);
        return 1;
    }
    std::vector<Bytes> messages;
};

// Works in a temporary current directory, where the module looks for tmzeb.rcu. The image a test
// writes, or removes, is thus the one the module finds or misses.
class ZebSocModuleTest : public testing::Test {
  protected:
    void SetUp() override {
        ::setenv("QP44ROOT", QP44_BUILD_ROOT, 1);
        old_ = fs::current_path();
        fs::current_path(dir_.Path());
    }
    void TearDown() override {
        // The module goes first, while its directory and sink still exist. The old directory is
        // restored before dir_ is deleted.
        tm_.reset();
        fs::current_path(old_);
    }
    // Loads the module from the build and connects it to the emulator at the address.
    bool Connect(const std::string &address, bool withImage = true) {
        // Written again on each connect unless the caller declines, so a test for a missing image
        // has to pass false as well as remove the file.
        if (withImage)
            WriteBootImage(dir_ / "tmzeb.rcu", {64, 0, 0, 0, 0, 0});
        char kind[256], name[256], parameters[256];
        std::string text = "zeb " + address;
        // A failed connect leaves the module in tm_, and the tests read its error text from there.
        tm_.reset(CreateTargetModule(text.c_str(), &sink_, kind, name, parameters, sizeof kind));
        return tm_ && tm_->Connect(name, parameters);
    }

    TempDir dir_;
    fs::path old_;
    Sink sink_;
    std::unique_ptr<TapMonitor> tm_;
};

TEST_F(ZebSocModuleTest, ConnectsAndServesRequests) {
    UnitTcpServer unit(Address(3));
    ASSERT_TRUE(Connect(Address(3))) << (tm_ ? tm_->GetErrorText() : "no module");
    EXPECT_EQ(Commands(unit), (std::vector<std::uint32_t>{5, 1, 0, 8}));

    std::vector<unsigned char> data(64 * 1024);
    // The i / 256 term makes neighbouring 256-byte blocks differ; i * 7 alone repeats every 256
    // bytes and would hide data stored a whole block away from its place.
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<unsigned char>(i * 7 + i / 256);
    // Pieces of 1,000 bytes do not divide 65,536 evenly: the last one starts at 65,000 and holds
    // 536.
    for (int at = 0; at < 65536; at += 1000)
        ASSERT_EQ(tm_->PokeBytes(0x10000 + at, data.data() + at, std::min(1000, 65536 - at), 0), 1);
    std::vector<unsigned char> back(data.size());
    for (int at = 0; at < 65536; at += 1000)
        ASSERT_EQ(tm_->PeekBytes(0x10000 + at, back.data() + at, std::min(1000, 65536 - at), 0), 1)
            << tm_->GetErrorText();
    EXPECT_EQ(back, data);

    // Ten writes without a result pointer go to 0x3000 up to 0x3024. The read that follows must
    // see the last of them, 0x100 + 9 = 0x109, so it may not overtake them.
    for (std::uint32_t i = 0; i < 10; ++i)
        tm_->SingleWordIO(0x3000 + 4 * i, 0xFFFFFFFF, 0x100 + i, 0, nullptr);
    std::uint32_t word = 0;
    ASSERT_EQ(tm_->SingleWordIO(0x3024, 0, 0, 0, &word), 1);
    EXPECT_EQ(word, 0x109u);

    std::uint32_t id = 0, ids[3] = {};
    EXPECT_EQ(tm_->GetDeviceId(&id), 1);
    EXPECT_EQ(id, 0x1044A02Fu);
    EXPECT_EQ(tm_->GetPrivateID(&ids[0], &ids[1], &ids[2]), 1);
    EXPECT_EQ(ids[2], 0x12345678u);
    // The disconnect request gets no answer, so the test notes the log size and waits for one more
    // entry before looking at its opcode.
    std::size_t before = unit.Log().size();
    WaitHandle handle;
    EXPECT_EQ(tm_->GetEventHandles(&handle, 1), 1);
    EXPECT_EQ(tm_->Disconnect(), 1);
    ASSERT_TRUE(unit.WaitForLog(before + 1));
    EXPECT_EQ(unit.Log().back().opcode, 2);
    // The closed link's descriptor is not handed to a wait any more, and a readiness call after the
    // disconnect reports nothing.
    EXPECT_EQ(tm_->GetEventHandles(&handle, 1), 0);
    EXPECT_EQ(tm_->HandleEvent(kNoWaitHandle), 1);
    EXPECT_STREQ(tm_->GetErrorText(), "unknown error");
}

TEST_F(ZebSocModuleTest, IdentificationRecordComesFirst) {
    UnitTcpServer unit(Address(4));
    // Longer than the record's 40-byte field, to show that the name is cut to 39 characters and a
    // terminator.
    std::string user(50, 'u');
    ::setenv("USERNAME", user.c_str(), 1);
    std::time_t before = std::time(nullptr);
    ASSERT_TRUE(Connect(Address(4))) << tm_->GetErrorText();
    ::unsetenv("USERNAME");
    auto records = unit.Records();
    ASSERT_EQ(records.size(), 1u);
    const char *r = reinterpret_cast<const char *>(records[0].data());
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    // The record holds three 40-byte fields: host name, user name and time. strnlen keeps the
    // comparison inside a field even if its terminator were missing.
    EXPECT_EQ(std::string(r, strnlen(r, 40)), std::string(host).substr(0, 39));
    EXPECT_EQ(std::string(r + 40, strnlen(r + 40, 40)), user.substr(0, 39));
    std::string when(r + 80, strnlen(r + 80, 40));
    // The ctime form: 24 characters and a newline.
    ASSERT_EQ(when.size(), 25u);
    EXPECT_EQ(when.back(), '\n');
    std::tm parsed{};
    ASSERT_NE(strptime(when.c_str(), "%a %b %e %H:%M:%S %Y", &parsed), nullptr) << when;
    // Lets mktime work out whether summer time applies. The text does not say, and the 0 left in
    // the structure would put the result an hour off in summer.
    parsed.tm_isdst = -1;
    EXPECT_LE(std::abs(std::difftime(std::mktime(&parsed), before)), 5.0);
    EXPECT_EQ(unit.Log().front().opcode, 1); // then the connect request
}

TEST_F(ZebSocModuleTest, UnaskedMessagesArriveThroughTheSocket) {
    UnitTcpServer unit(Address(5));
    ASSERT_TRUE(Connect(Address(5))) << tm_->GetErrorText();
    unit.SendDcuMessage(Bytes{0x0D, 0xAA, 0xBB, 0xCC});
    // Bounded, so a message that does not arrive fails the assertion below instead of blocking the
    // test.
    for (int i = 0; i < 20 && sink_.messages.empty(); ++i)
        tm_->WaitForEvents(1);
    ASSERT_EQ(sink_.messages.size(), 1u);
    EXPECT_EQ(sink_.messages[0], (Bytes{0x0D, 0xAA, 0xBB, 0xCC}));
    // The body after a pause behind its length word: completed on the next readiness.
    unit.SendDcuMessage(Bytes{0x11, 0x22}, 300);
    for (int i = 0; i < 40 && sink_.messages.size() < 2; ++i)
        tm_->WaitForEvents(1);
    ASSERT_EQ(sink_.messages.size(), 2u);
    EXPECT_EQ(sink_.messages[1], (Bytes{0x11, 0x22}));
}

TEST_F(ZebSocModuleTest, Failures) {
    // No unit is started on this address, so the connection itself fails; the image was written
    // and is not the cause.
    ASSERT_FALSE(Connect(Address(6)));
    EXPECT_STREQ(tm_->GetErrorText(), "Connect failed.");

    UnitTcpServer unit(Address(7));
    fs::remove(dir_ / "tmzeb.rcu");
    ASSERT_FALSE(Connect(Address(7), false));
    EXPECT_STREQ(tm_->GetErrorText(), "cannot find tmzeb.rcu");
    // The missing image is noticed before the unit is contacted, as neither a loader command nor a
    // data connection was seen.
    EXPECT_TRUE(unit.LoaderLog().empty());
    EXPECT_EQ(unit.DataConnections(), 0);
}

TEST_F(ZebSocModuleTest, UnitKilledDuringARequest) {
    UnitTcpServer unit(Address(8));
    ASSERT_TRUE(Connect(Address(8))) << tm_->GetErrorText();
    // The dropped request stays unanswered, so the caller is still waiting when the unit is
    // stopped.
    unit.AddFault(UnitFault::Drop(4));
    std::thread killer([&] {
        // Entry 1 is the connect request and entry 2 the JtagCtrk call below, so the unit dies
        // with that call in progress.
        unit.WaitForLog(2);
        unit.Stop();
    });
    EXPECT_EQ(tm_->JtagCtrk(1, 2), 0u);
    killer.join();
    EXPECT_STREQ(tm_->GetErrorText(), "target is not responding");
}

TEST_F(ZebSocModuleTest, UnitKilledWhileIdle) {
    UnitTcpServer unit(Address(9));
    ASSERT_TRUE(Connect(Address(9))) << tm_->GetErrorText();
    unit.Stop();
    // The hang-up reaches the socket shortly after.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    unsigned char data[4] = {1, 2, 3, 4};
    // The loss is found by the next request, which fails with the same text as a loss in the
    // middle of one.
    EXPECT_EQ(tm_->PokeBytes(0x100, data, 4, 0), 0);
    EXPECT_STREQ(tm_->GetErrorText(), "target is not responding");
}

TEST(ZebSocketLinkTest, ReadWithoutWaitingFailsAtOnce) {
    UnitTcpServer unit(Address(10));
    ClientSocketLink link(kZebDataPort);
    ASSERT_EQ(link.Open(Address(10).c_str()), 1);
    unsigned char buffer[4];
    // A time-out of 0 means no waiting: with nothing received the read fails with kLinkNoData, an
    // error distinct from a link that is not open.
    EXPECT_EQ(link.Read(buffer, 4, 0, kReadPlain), 0);
    EXPECT_EQ(link.GetErrorCode(), kLinkNoData);
    EXPECT_EQ(link.Read(buffer, 4, 0, kReadArm), 0);
    // This link can signal arriving data itself; the parallel-port link answers 0 to Control and
    // has to be polled.
    EXPECT_EQ(link.Control(kControlSignalsArrivals, 0), 1);
    link.Close();
    // The handle is withdrawn on close, so a caller cannot go on waiting on a descriptor the
    // system may hand out again.
    EXPECT_FALSE(link.GetEventHandle().IsValid());
    EXPECT_EQ(link.Read(buffer, 4, 0, kReadPlain), 0);
    EXPECT_EQ(link.GetErrorCode(), kLinkNotOpen);
}

} // namespace

namespace {

// Runs tmclient with the connect text in dir, its requests on standard input; gives its output.
std::string RunClient(const std::vector<std::string> &connect, const std::string &requests,
                      const fs::path &dir) {
    // The requests go through a file, so the child reaches the end of its input without the parent
    // having to feed it.
    fs::path input = dir / "requests";
    std::FILE *f = std::fopen(input.c_str(), "w");
    std::fputs(requests.c_str(), f);
    // Closing flushes the text to the file, which has to happen before the child starts reading.
    std::fclose(f);
    int in = ::open(input.c_str(), O_RDONLY | O_CLOEXEC);
    int pipe[2];
    MakePipe(pipe);
    std::vector<std::string> arguments{QP44_TMCLIENT};
    arguments.insert(arguments.end(), connect.begin(), connect.end());
    ChildProcess child = ChildProcess::Start(arguments, ChildStreams{in, pipe[1], -1}, dir.c_str());
    ::close(in);
    ::close(pipe[1]);
    std::string output;
    char buffer[4096];
    // Ends when the child has closed its output; the parent's own write end is closed above, or
    // the read would block for ever. Draining before Wait also keeps a child with much output from
    // stalling on a full pipe.
    for (ssize_t n; (n = ::read(pipe[0], buffer, sizeof buffer)) > 0;)
        output.append(buffer, static_cast<std::size_t>(n));
    ::close(pipe[0]);
    child.Wait();
    return output;
}

TEST(TmClientTest, DrivesTheModuleFromAConnectText) {
    TempDir dir;
    WriteBootImage(dir / "tmzeb.rcu", {64, 0, 0, 0, 0, 0});
    ::setenv("QP44ROOT", QP44_BUILD_ROOT, 1);
    const std::string requests = "pokefill 0x20000 65536 3\n"
                                 "peekcheck 0x20000 65536 3\n"
                                 "write 0x3000 0x11\n"
                                 "write 0x3004 0x22\n"
                                 "read 0x3004\n"
                                 "deviceid\n"
                                 "privateid\n"
                                 "disconnect\n";
    // One line for the connect and one for each of the eight requests. Writes are reported as
    // queued, and the read of 0x3004 still has to give the 0x22 queued just before it.
    const std::string expected = "connected zeb_soc\n"
                                 "ok\n"
                                 "equal\n"
                                 "queued\n"
                                 "queued\n"
                                 "word 0x00000022\n"
                                 "device id 0x1044a02f\n"
                                 "private ids 0x00440001 0x0000c0de 0x12345678\n"
                                 "disconnected\n";
    // Both kinds must load the same module: the first output line is "connected zeb_soc" either
    // way.
    for (const char *kind : {"zeb", "zun_soc"}) {
        UnitTcpServer unit(Address(11));
        EXPECT_EQ(RunClient({kind, Address(11)}, requests, dir.Path()), expected) << kind;
        // The disconnect request is not answered: the unit may log it just after the client ended.
        bool disconnected = false;
        // At most 2,000 waits of 10 ms, about 20 seconds, and it stops once the last logged opcode
        // is 2. The log is copied afresh on each pass.
        for (int i = 0; i < 2000 && !disconnected; ++i) {
            auto log = unit.Log();
            disconnected = !log.empty() && log.back().opcode == 2;
            if (!disconnected)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_TRUE(disconnected) << kind;
    }
}

} // namespace

/*
 * Runs the parallel-port link, the host link library's client and the debugger's target modules
 * against an emulated unit, and checks both what the host gets back and what the unit logged. A
 * test starts with a ZopPlace, which sets the units directory and the working directory, and a
 * ZopUnit is then created in it under the name that the link opens. Locals die in reverse order,
 * so a link declared after its unit closes while the unit still exists, and the directory goes
 * last. Environment switches, the trace flag and the client's single connection belong to the
 * whole process, so a test that changes them has to put them back for the next one.
 */
#include "debugger/target/tmload/tmload.h"
#include "platform/pardrv/pardrvhooks.h"
#include "targetmodules/monitor/framers.h"
#include "targetmodules/zoplinks/ppilink.h"
#include "targetmodules/zoplinks/tests/zoptest.h"
#include "targetmodules/zoplinks/wirio.h"
#include "targetmodules/zoplinks/wiriolink.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <poll.h>

namespace {

std::vector<char> Kinds(const std::vector<ZopLogEntry> &log) {
    std::vector<char> kinds;
    for (const ZopLogEntry &e : log)
        kinds.push_back(e.what);
    return kinds;
}

// Collects the sizes of the D entries in order. An empty block stays in the list as 0, which is
// how the boot tests tell a stream ended by an empty block from one without it.
std::vector<std::size_t> Writes(const std::vector<ZopLogEntry> &log) {
    std::vector<std::size_t> sizes;
    for (const ZopLogEntry &e : log)
        if (e.what == 'D')
            sizes.push_back(e.size);
    return sizes;
}

// Code 7 spans two lines of text, and the unknown codes are picked from gaps (29, 34), from past
// the end (38, 99) and from below the lowest known negative code (-4).
TEST(DriverErrorTextTest, TableAndUnknownCodes) {
    EXPECT_STREQ(DriverErrorText(0), "Success");
    EXPECT_STREQ(DriverErrorText(2), "Driver or parallel port not available");
    EXPECT_STREQ(DriverErrorText(7),
                 "Could not locate or initialise parallel port device:\n  Please ensure ZOP is "
                 "connected up correctly.");
    EXPECT_STREQ(DriverErrorText(28), "WriteBlock cannot start writing");
    EXPECT_STREQ(DriverErrorText(37), "Driver call failed");
    EXPECT_STREQ(DriverErrorText(-3), "General failure");
    for (int code : {29, 34, 38, 99, -4})
        EXPECT_STREQ(DriverErrorText(code), "Unknown error code") << code;
}

// ---- PpiLink over the driver stand-in ----

TEST(PpiLinkTest, BootStreamsTheImageInBlocksAfterAReset) {
    // One unit serves all three image sizes, so its log keeps growing and each round must look
    // only at its own part.
    ZopPlace place("ppiboot");
    ZopUnit unit(place.Path().string(), "lpt1");
    ASSERT_TRUE(unit.Listening());
    struct Case {
        std::uint32_t size;
        std::vector<std::size_t> writes;
    };
    // A block shorter than 4,096 bytes ends the stream. 5,000 bytes go as 4,096 and 904, and 100
    // bytes as a single block, but 8,192 bytes fill two blocks exactly and need an empty third one
    // to mark the end.
    for (const Case &c : {Case{8192, {4096, 4096, 0}}, Case{5000, {4096, 904}}, Case{100, {100}}}) {
        ASSERT_TRUE(WriteZopImage(place / "image", ZopImage::kMonitor, c.size));
        // Taken before the link opens, since opening already logs the reset that this round
        // expects as its first entry.
        std::size_t before = unit.Log().size();
        PpiLink link((place / "image").c_str());
        ASSERT_EQ(link.Open("lpt1"), 1) << c.size;
        // Open can return before the unit has logged the last block, so the test waits for the
        // expected number of writes and does not read the log at once.
        ASSERT_TRUE(unit.WaitFor([&](auto &log) {
            std::vector<ZopLogEntry> since(log.begin() + static_cast<std::ptrdiff_t>(before), log.end());
            return Writes(since).size() == c.writes.size();
        }));
        std::vector<ZopLogEntry> all = unit.Log();
        std::vector<ZopLogEntry> log(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
        EXPECT_EQ(log.front().what, 'R') << c.size;
        EXPECT_EQ(Writes(log), c.writes) << c.size;
        // The unit starts the image as soon as its last byte is in. For 8,192 bytes the log is
        // therefore R, D, D, I, D, with the start at index 3 and the empty block after it; for the
        // other sizes the start is the last entry.
        EXPECT_EQ(Kinds(log)[c.writes.size() == 3 ? 3 : log.size() - 1], 'I');
        EXPECT_EQ(unit.Log()[before + (c.writes.size() == 3 ? 3 : log.size() - 1)].image,
                  static_cast<std::uint32_t>(ZopImage::kMonitor));
        EXPECT_EQ(link.GetAccessMode(), PpiLink::kInterrupt);
        // The second Close finds the driver already closed and reports that with 0, so closing
        // twice does no harm.
        EXPECT_EQ(link.Close(), 1);
        EXPECT_EQ(link.Close(), 0);
    }
}

TEST(PpiLinkTest, AResetNeverReportedStillBoots) {
    ZopPlace place("ppinoreset");
    ZopBehaviour quiet;
    // The unit receives the reset but does not report its completion, so the link has to run into
    // its wait limit.
    quiet.resetCompletes = false;
    ZopUnit unit(place.Path().string(), "lpt1", quiet);
    ASSERT_TRUE(WriteZopImage(place / "image", ZopImage::kMonitor, 300));
    // A wait of 200 ms stands in for the default of 15,000 ms, which would otherwise be spent in
    // full here.
    PpiLink link((place / "image").c_str(), 200);
    ASSERT_EQ(link.Open("lpt1"), 1);
    ASSERT_TRUE(unit.WaitFor([](auto &log) { return !log.empty() && log.back().what == 'I'; }));
    // The sequence is the same as after a reported reset: running out of time is not an error, and
    // the 300 bytes still go out as one block.
    EXPECT_EQ(Kinds(unit.Log()), (std::vector<char>{'R', 'D', 'I'}));
}

TEST(PpiLinkTest, FailuresToOpenAndBoot) {
    ZopPlace place("ppifail");
    testing::internal::CaptureStderr();
    // This open has to come before the unit below is created, because the failure it expects is
    // that of a port with no unit behind it.
    PpiLink none;
    EXPECT_EQ(none.Open("lpt1"), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "vlink error (2): Driver or parallel port not available\n");

    ZopUnit unit(place.Path().string(), "lpt1");
    // The driver opens this time, as the unit now exists, and only the image file is missing. Open
    // must pass on Boot's failure as 0.
    PpiLink missing((place / "absent.btl").c_str());
    testing::internal::CaptureStderr();
    EXPECT_EQ(missing.Open("lpt1"), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "PpiLink::Boot - Failed (Cannot open file: there is no such file)\n");
    missing.Close();

    // On a link that was not opened, Read and Write return 0 and each print a line, while Control
    // returns 0 silently; the capture checks all three at once.
    PpiLink closed;
    char buffer[8];
    testing::internal::CaptureStderr();
    EXPECT_EQ(closed.Read(buffer, 4, 1, kReadPlain), 0);
    EXPECT_EQ(closed.Write(buffer, 4, 1, kReadPlain), 0);
    EXPECT_EQ(closed.Control(kControlSignalsArrivals, 0), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "PpiLink::Read failed\nPpiLink::Write failed\n");
}

TEST(PpiLinkTest, VLDebugShowsTheDriverAndItsModes) {
    ZopPlace place("ppidebug");
    struct Case {
        std::uint8_t portMode;
        const char *lines;
    };
    // The high four bits of the port mode byte are the access mode and the low four the port mode.
    // 0x22 gives interrupt over byte, 0x10 polled over auto detect and 0x01 auto detect over
    // nibble. In 0x57 both halves lie outside the known values, so both print as unknown.
    const Case cases[] = {
        {0x22, "port mode   : byte\naccess mode : interrupt\n"},
        {0x33, "port mode   : EPP\naccess mode : synchronous\n"},
        {0x10, "port mode   : auto detect\naccess mode : polled\n"},
        {0x01, "port mode   : nibble\naccess mode : auto detect\n"},
        {0x57, "port mode   : unknown\naccess mode : unknown\n"},
    };
    ::setenv("VLDebug", "1", 1);
    for (const Case &c : cases) {
        ZopBehaviour behaviour;
        behaviour.portMode = c.portMode;
        ZopUnit unit(place.Path().string(), "lpt1", behaviour);
        // No boot image is given, so opening only queries the driver and the captured output holds
        // nothing but the version and the two modes.
        PpiLink link;
        testing::internal::CaptureStdout();
        ASSERT_EQ(link.Open("lpt1"), 1);
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  std::string("Using driver version qp44 pardrv stand-in 1.0 (emulated zop unit)\n") +
                      c.lines);
    }
    ::unsetenv("VLDebug");
}

class WordAccessTest : public testing::TestWithParam<int> {};

// Word access to the boot monitor through each link: the parallel port in interrupt and synchronous
// mode, and the host link library.
TEST_P(WordAccessTest, PokesAndPeeksTheBootMonitor) {
    ZopPlace place("zopwords");
    // Variant 0 is the parallel port in interrupt mode, 1 the same port in synchronous mode, and 2
    // the host link library with its unit named k910.
    int variant = GetParam();
    ZopUnit unit(place.Path().string(), variant == 2 ? "k910" : "lpt1",
                 variant == 1 ? Synchronous() : ZopBehaviour{});
    std::unique_ptr<DeviceLink> link;
    WordAccess *words;
    if (variant == 2) {
        auto wirio = std::make_unique<WirioLink>();
        // WordAccess and DeviceLink are separate bases, so the word view is taken from the
        // concrete object before ownership moves to the DeviceLink pointer. It stays valid as long
        // as link holds the object.
        words = wirio.get();
        link = std::move(wirio);
    } else {
        auto ppi = std::make_unique<PpiLink>();
        words = ppi.get();
        link = std::move(ppi);
    }
    ASSERT_EQ(link->Open(variant == 2 ? "k910" : "lpt1"), 1);
    // 300 words are 1,200 bytes. The unsigned product wraps past 32 bits from the 255th word on,
    // which is well defined and still leaves the values distinct, so a swapped or repeated word
    // would show.
    std::vector<std::uint32_t> values(300);
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = 0x01020304u * static_cast<std::uint32_t>(i + 1);
    ASSERT_EQ(words->PokeWords(0x80002000, static_cast<int>(values.size()), values.data()), 1);
    std::vector<std::uint32_t> back(values.size());
    ASSERT_EQ(words->PeekWords(0x80002000, static_cast<int>(back.size()), back.data()), 1);
    EXPECT_EQ(back, values);
    // Reading one word straight from the unit's memory proves that the poke really arrived there.
    // Address 0x80002004 is one word past the start, so it must hold values[1], which is
    // 0x02040608.
    std::uint32_t word = 0;
    unit.WithEngine([&](UnitEngine &e) { word = e.ReadWord(0x80002004); });
    EXPECT_EQ(word, values[1]);

    // A unit that has gone answers no peek.
    unit.Stop();
    // The link may report the loss on stderr; the text is captured only to keep it out of the test
    // output and is not compared.
    testing::internal::CaptureStderr();
    EXPECT_EQ(words->PeekWords(0x80002000, 1, back.data()), 0);
    testing::internal::GetCapturedStderr();
}

INSTANTIATE_TEST_SUITE_P(Links, WordAccessTest, testing::Values(0, 1, 2));

// Packets through the counted reads, in both access modes: a message of several packets, and a
// packet longer than the receive buffer dropped without harm.
TEST(PpiLinkTest, CountedPacketsInBothModes) {
    for (bool synchronous : {false, true}) {
        ZopPlace place("ppicounted");
        ZopUnit unit(place.Path().string(), "lpt1", synchronous ? Synchronous() : ZopBehaviour{});
        ASSERT_TRUE(WriteZopImage(place / "tapmntrs.btl", ZopImage::kMonitor, 64));
        auto device = std::make_unique<PpiLink>((place / "tapmntrs.btl").c_str());
        // The transport takes over the unique_ptr below, so this raw pointer is kept for the
        // port-specific Control calls. It must not be used once the transport has gone.
        PpiLink *ppi = device.get();
        ASSERT_EQ(ppi->Open("lpt1"), 1);
        // Counted reads are started after the boot and before the first packet, because the framer
        // expects replies to arrive as whole packets.
        ppi->Control(PpiLink::kStartCounted, 0);
        TransportLink transport(std::move(device), std::make_unique<PacketFramer>());
        transport.GetFramer()->Open();
        // PokeBytes of 3,000 bytes: a request of three packets, and its reply.
        std::vector<unsigned char> request{6};
        // Address and length go out low byte first: 3,000 is 0x0BB8 and becomes B8 0B 00 00. With
        // the code, the flag and the data, the request is 1 + 4 + 4 + 1 + 3,000 = 3,010 bytes.
        for (std::uint32_t w : {0x80003000u, 3000u})
            for (int b = 0; b < 4; ++b)
                request.push_back(static_cast<unsigned char>(w >> (8 * b)));
        request.push_back(0); // flag
        for (int i = 0; i < 3000; ++i)
            request.push_back(static_cast<unsigned char>(i * 13));
        ASSERT_EQ(transport.Write(request.data(), static_cast<int>(request.size()), 5, kReadPlain),
                  static_cast<int>(request.size()));
        unsigned char reply[4096];
        int n = transport.Read(reply, sizeof reply, 5, kReadPlain);
        ASSERT_GT(n, 0) << synchronous;
        // A reply carries the request's code with the top bit set, so 6 is answered by 0x86.
        EXPECT_EQ(reply[0], 6 | 0x80);
        std::uint8_t byte = 0;
        // The last byte of the block travels in the last packet, so finding it in place shows that
        // the packets were joined in full and in order. 2999 * 13 is 38,987, which leaves 75 in a
        // byte.
        unit.WithEngine([&](UnitEngine &e) { byte = e.ReadByte(0x80003000 + 2999); });
        EXPECT_EQ(byte, static_cast<unsigned char>(2999 * 13));

        if (!synchronous) {
            // A receive buffer of 16 bytes: the reply to a peek of 16 bytes (a packet of more than
            // 24) is dropped; the next one fits a buffer made large again.
            ppi->Control(PpiLink::kReceiveBuffer, 16);
            // Code 5, address 0x80003000 and length 16, both low byte first, then the flag: ten
            // bytes in all.
            unsigned char peek[] = {5, 0, 0x30, 0, 0x80, 16, 0, 0, 0, 0};
            ASSERT_GT(transport.Write(peek, sizeof peek, 5, kReadPlain), 0);
            // The reply does not fit in 16 bytes, so the read runs through its 2 seconds and
            // returns 0.
            EXPECT_EQ(transport.Read(reply, sizeof reply, 2, kReadPlain), 0);
            ppi->Control(PpiLink::kReceiveBuffer, 4096);
            // The same request is sent again, because the dropped reply is lost. Getting 0x85 now
            // shows that the oversized packet left neither stray bytes nor a stuck read behind.
            ASSERT_GT(transport.Write(peek, sizeof peek, 5, kReadPlain), 0);
            EXPECT_GT(transport.Read(reply, sizeof reply, 5, kReadPlain), 0);
            EXPECT_EQ(reply[0], 5 | 0x80);
        }
        transport.Close();
    }
}

// A plain read that gives up just as its bytes come: the driver completes it after the wait ended
// and before the cancel took effect. The bytes are then gone from the unit's stream and in the
// buffer, so the read has them. The cancel is held until the unit's answer has completed the read.
TEST(PpiLinkTest, AReadCompletedWhileItIsCancelledKeepsItsBytes) {
    ZopPlace place("ppicancel");
    ZopUnit unit(place.Path().string(), "lpt1");
    // The word is put into memory beforehand so that the peek sent from the hook has a known
    // answer.
    unit.WithEngine([](UnitEngine &e) { e.WriteWord(0x80002000, 0x11223344); });
    PpiLink link;
    ASSERT_EQ(link.Open("lpt1"), 1);
    // The hook is a plain function pointer and its lambda can capture nothing, so the event handle
    // and the results pass through this struct as the context argument.
    struct Held {
        int readEvent = -1;
        bool called = false, completed = false;
    } held;
    int status = -1, write = -1;
    // The read event is the descriptor that the hook polls. The handles are asked for once the
    // link has opened the driver; the other two are fetched only because the call returns all
    // three.
    ASSERT_EQ(VL_GetEventObjectHandles(&status, &held.readEvent, &write), 0);
    VLStandIn_SetCancelHook(
        [](void *context) {
            auto *held = static_cast<Held *>(context);
            // Only the first cancel plays out the race; a later one passes straight through and
            // sends no second peek.
            if (held->called)
                return;
            held->called = true;
            // The boot monitor answers a peek of the word with its four bytes.
            const unsigned char peek[5] = {1, 0x00, 0x20, 0x00, 0x80};
            // The peek goes directly to the driver, not through the link, which is in the middle
            // of its own Read at this moment.
            VL_Write(peek, sizeof peek);
            // The poll holds the cancel back until the answer has completed the pending read, for
            // at most 20 seconds. It only looks at the event and does not consume it.
            pollfd done{held->readEvent, POLLIN, 0};
            held->completed = ::poll(&done, 1, 20000) == 1;
        },
        &held);
    unsigned char word[4] = {};
    // With a timeout of 0 the read gives up at once, as nothing has been asked of the unit yet,
    // and so reaches the cancel.
    const int n = link.Read(word, 4, 0, kReadPlain);
    // The hook holds a pointer to a local that is destroyed before link is, so it is removed
    // before the assertions, which may leave the test early.
    VLStandIn_SetCancelHook(nullptr, nullptr);
    ASSERT_TRUE(held.called) << "the read did not give up";
    ASSERT_TRUE(held.completed) << "the unit's answer did not complete the read";
    // A read that treated the cancel as final would return 0 here and lose the four bytes. The
    // word 0x11223344 arrives low byte first, as 44 33 22 11.
    EXPECT_EQ(n, 4);
    EXPECT_EQ(std::vector<unsigned char>(word, word + 4), (std::vector<unsigned char>{0x44, 0x33, 0x22, 0x11}));
}

// ---- The host link library's client ----

TEST(WirioTest, ResultTexts) {
    // Code -6 is a gap inside the table and -99 lies beyond it; both fall back to the text that
    // quotes the number.
    EXPECT_EQ(WirioResultText(0), "Wirio: SUCCESS");
    EXPECT_EQ(WirioResultText(-5), "Invalid link id");
    EXPECT_EQ(WirioResultText(-15), "Wirio: can't access connection database");
    EXPECT_EQ(WirioResultText(-6), "Invalid Wirio Result Code ( -6 )");
    EXPECT_EQ(WirioResultText(-99), "Invalid Wirio Result Code ( -99 )");
}

TEST(WirioTest, OneConnectionPerProcessAndItsTrace) {
    ZopPlace place("wirio");
    ::setenv("QP44ROOT", QP44_BUILD_ROOT, 1);
    ZopUnit unit(place.Path().string(), "k910");
    void *first = nullptr, *second = nullptr;
    ::setenv("WIRDebug", "1", 1);
    // The capture has to begin before the first open, since the client reads WIRDebug there and
    // prints its first line at once.
    testing::internal::CaptureStdout();
    ASSERT_EQ(wirio_Open("tcp", "k910", &first), 0);
    // The refused open must leave the first connection usable, which the two calls after it
    // confirm.
    EXPECT_EQ(wirio_Open("tcp", "k910", &second), -1);
    EXPECT_EQ(wirio_SetMode(first, 3), -7);
    EXPECT_EQ(wirio_Close(first), 0);
    std::string trace = testing::internal::GetCapturedStdout();
    ::unsetenv("WIRDebug");
    // Clearing the variable does not switch off a trace that is already on, and the client keeps
    // the flag through a close, so it is reset here for the opens below and for later tests.
    wirio_SetTrace(false);
    char pointer[32];
    // The trace prints the descriptor with the same format, so the expected text can be built from
    // the pointer even after the connection is closed.
    std::snprintf(pointer, sizeof pointer, "%p", first);
    EXPECT_EQ(trace, "[ wirio_Open: dllName tcp Parameter k910\n"
                     "] wirio_Open (returning 0, Wirio: SUCCESS, link desc. " +
                         std::string(pointer) +
                         ")\n"
                         "[ wirio_Open: dllName tcp Parameter k910\n"
                         "] wirio_Open (Failed, wirio only supports one connection\n"
                         "[ wirio_SetMode (" +
                         pointer +
                         ", 3)\n"
                         "] wirio_SetMode (returning -7, Wirio: invalid wirio mode)\n"
                         "[ wirio_Close (link desc. " +
                         pointer +
                         ")\n"
                         "] wirio_Close (returning 0, Wirio: SUCCESS)\n");
    // Closed, the process may connect again; a unit that is not there is an invalid link name.
    ASSERT_EQ(wirio_Open("tcp", "k910", &first), 0);
    EXPECT_EQ(wirio_Close(first), 0);
    // The library loads but no unit k911 exists, so the code comes from the library's own open and
    // not from loading.
    EXPECT_EQ(wirio_Open("tcp", "k911", &first), -4);
}

TEST(WirioTest, LibrariesThatDoNotLoad) {
    ZopPlace place("wiriolib");
    ::setenv("QP44ROOT", QP44_TEST_ROOT, 1);
    ZopUnit unit(place.Path().string(), "k910");
    void *link = nullptr;
    struct Case {
        const char *name;
        int result;
        std::string error;
    };
    // The first library exports three entry points, so resolving stops at the fourth and gives -1
    // with no message. The second is searched for and not found. The third is turned down for its
    // dots and slashes before any search.
    const Case cases[] = {
        {"wirio_partial", -1, ""}, // loads, but lacks an entry point
        {"nosuchlibrary", -14, "Unable to load library nosuchlibrary.so (not found)\n"},
        {"../lib/tcpwire", -14, "Unable to load library ../lib/tcpwire (not a library name)\n"},
    };
    for (const Case &c : cases) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(wirio_Open(c.name, "k910", &link), c.result) << c.name;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.error) << c.name;
    }
    // All three failures happen before a library's open is called, so the unit must have seen no
    // connection.
    EXPECT_EQ(unit.Connections(), 0);
}

// ---- The modules through the debugger's loader ----

class Sink : public DcuMessageSink {
  public:
    // Copies the bytes out, so the test can compare them after the call has returned, whatever
    // becomes of the message.
    int OnDcuMessage(DcuMessage *m) override {
        messages.emplace_back(m->data, m->data + m->length);
        return 1;
    }
    std::vector<Bytes> messages;
};

// One way to reach a unit: the connect text, the unit's name, its behaviour and the block sizes
// that booting it should produce.
struct ModuleCase {
    const char *connect;
    const char *unit;
    ZopBehaviour behaviour;
    std::vector<std::size_t> writes;
};

// GoogleTest finds this overload by argument type and uses it to name the parameter in failures;
// without it the struct would be printed as raw bytes.
void PrintTo(const ModuleCase &c, std::ostream *os) { *os << c.connect; }

// Connects a module from a text such as "ppi lpt1". The sink is declared before the module, so it
// outlives it and can still take messages while the module is being destroyed.
class ZopModuleTest : public testing::TestWithParam<ModuleCase> {
  protected:
    void SetUp() override { ::setenv("QP44ROOT", QP44_BUILD_ROOT, 1); }
    TapMonitor *Connect(const char *text) {
        // The three arrays must stay equally long, because a single size is passed for all of
        // them.
        char kind[256], name[256], parameters[256];
        tm_.reset(CreateTargetModule(text, &sink_, kind, name, parameters, sizeof kind));
        // On a failed connect the module stays in tm_, so that the caller can still ask it for the
        // error text after getting nullptr.
        if (!tm_ || !tm_->Connect(name, parameters))
            return nullptr;
        return tm_.get();
    }
    Sink sink_;
    std::unique_ptr<TapMonitor> tm_;
};

TEST_P(ZopModuleTest, ConnectsAndServesRequests) {
    const ModuleCase &c = GetParam();
    ZopPlace place("zopmodule");
    ZopUnit unit(place.Path().string(), c.unit, c.behaviour);
    ASSERT_TRUE(WriteZopImage(place / "tapmntrs.btl", ZopImage::kMonitor, 8192));
    TapMonitor *tm = Connect(c.connect);
    ASSERT_NE(tm, nullptr) << (tm_ ? tm_->GetErrorText() : "no module");
    // The reset, then the 8,192-byte image in blocks of 4,096 bytes (an empty one ending it where
    // the link sends empty blocks).
    ASSERT_TRUE(unit.WaitFor([&](auto &log) { return Writes(log).size() == c.writes.size(); }));
    auto log = unit.Log();
    EXPECT_EQ(log.front().what, 'R');
    EXPECT_EQ(Writes(log), c.writes);

    std::vector<unsigned char> data(20000);
    // 7 * i alone repeats every 256 bytes; adding i / 256 shifts each stretch. Byte 1 is 7 and
    // byte 257 is 8, so data stored 256 bytes off would not pass.
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<unsigned char>(i * 7 + i / 256);
    // The 20,000 bytes go in 20 pieces and are read back only after the last one, so a piece
    // written over its neighbour would show.
    for (int at = 0; at < 20000; at += 1000)
        ASSERT_EQ(tm->PokeBytes(0x10000 + at, data.data() + at, 1000, 0), 1) << tm->GetErrorText();
    std::vector<unsigned char> back(data.size());
    for (int at = 0; at < 20000; at += 1000)
        ASSERT_EQ(tm->PeekBytes(0x10000 + at, back.data() + at, 1000, 0), 1) << tm->GetErrorText();
    EXPECT_EQ(back, data);

    // No private identity, and no request asking for it.
    std::size_t requests = unit.MonitorLog().size();
    std::uint32_t ids[3] = {};
    EXPECT_EQ(tm->GetPrivateID(&ids[0], &ids[1], &ids[2]), 0);
    EXPECT_EQ(unit.MonitorLog().size(), requests);

    // A debug-unit message the unit sends unasked reaches the sink.
    unit.SendDcuMessage(Bytes{0x0D, 0xAA, 0xBB, 0xCC});
    // The message comes at its own time, so the module is given up to 20 waits to pass it to the
    // sink; the loop ends with the first arrival.
    for (int i = 0; i < 20 && sink_.messages.empty(); ++i)
        tm->WaitForEvents(1);
    ASSERT_EQ(sink_.messages.size(), 1u);
    EXPECT_EQ(sink_.messages[0], (Bytes{0x0D, 0xAA, 0xBB, 0xCC}));
    EXPECT_EQ(tm->Disconnect(), 1);
}

// In interrupt mode the port gets an empty third block after an image of exactly two blocks; in
// synchronous mode, and over the host link library, it does not. The tests are named by index
// because the connect texts contain spaces, which test names may not.
INSTANTIATE_TEST_SUITE_P(Kinds, ZopModuleTest,
                         testing::Values(ModuleCase{"ppi lpt1", "lpt1", {}, {4096, 4096, 0}},
                                         ModuleCase{"zop_ppi lpt1", "lpt1", Synchronous(), {4096, 4096}},
                                         ModuleCase{"tcp k910", "k910", {}, {4096, 4096}}),
                         [](const auto &info) { return std::to_string(info.index); });

// Shares the fixture but runs without a parameter, so it must not call GetParam.
TEST_F(ZopModuleTest, ConnectFailures) {
    ZopPlace place("zopfail");
    // No monitor image: nothing is touched.
    EXPECT_EQ(Connect("ppi lpt1"), nullptr);
    // The image is looked for before the link is opened, which is why its absence is reported
    // although no unit exists either.
    EXPECT_STREQ(tm_->GetErrorText(), "cannot find tapmntrs.btl");
    EXPECT_EQ(Connect("tcp k910"), nullptr);
    EXPECT_STREQ(tm_->GetErrorText(), "cannot find tapmntrs.btl");

    // With the image in place the search succeeds and the next obstacle shows: there is still no
    // unit, so the link itself fails to open.
    ASSERT_TRUE(WriteZopImage(place / "tapmntrs.btl", ZopImage::kMonitor, 100));
    testing::internal::CaptureStderr();
    EXPECT_EQ(Connect("ppi lpt1"), nullptr);
    EXPECT_STREQ(tm_->GetErrorText(), "cannot open link");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "vlink error (2): Driver or parallel port not available\n");
    EXPECT_EQ(Connect("tcp k910"), nullptr);
    EXPECT_STREQ(tm_->GetErrorText(), "cannot open link");
}

} // namespace

/*
 * Runs TapMonitorService against an emulated unit and checks both what the caller gets and which
 * requests the unit logged. ProtocolTest::Start builds the emulator and the service, joins them
 * through the emulator's host transport and usually connects. Tests then call the service, plant
 * faults in the unit where needed, and compare results, error texts and the log. The parameter
 * picks the framer and whether messages arrive as events or by polling; two aliases of the fixture
 * hold the tests for one of these modes. Environment variables steer the timeout and the tracing,
 * so they must be set before the service is created.
 */
#include "targetmodules/monitor/tapmonitorservice.h"
#include "tests/tools/unitemu/unitemulator.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

class RecordingSink : public DcuMessageSink {
  public:
    int OnDcuMessage(DcuMessage *message) override {
        // The bytes are copied, so a test can compare them after the call has returned.
        messages.emplace_back(message->data, message->data + message->length);
        return 1;
    }
    std::vector<Bytes> messages;
};

// Sets or removes an environment variable for the life of the object.
class ScopedEnv {
  public:
    // The name is kept as a pointer and must outlive the object; the tests pass literals. The old
    // value is copied, because setenv can make the pointer from getenv invalid. A null value
    // removes the variable.
    ScopedEnv(const char *name, const char *value) : name_(name) {
        if (const char *old = std::getenv(name))
            old_ = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

  private:
    const char *name_;
    // Empty means the variable did not exist, so the destructor removes it instead of leaving it
    // set to an empty text.
    std::optional<std::string> old_;
};

// Counts this process's threads by the name Linux shows in /proc; such names hold at most 15
// characters, the length of this one. A thread that ends while the directory is being read has no
// readable comm file and is not counted.
int PollingThreads() {
    int count = 0;
    if (DIR *dir = ::opendir("/proc/self/task")) {
        while (dirent *entry = ::readdir(dir)) {
            std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
            std::string name;
            if (std::getline(comm, name) && name == "TMS Polling Thr")
                ++count;
        }
        ::closedir(dir);
    }
    return count;
}

struct Mode {
    FramerKind framer;
    bool event;
};

// GoogleTest needs a distinct name for each parameter, made of letters, digits and underscores, so
// the framer's name is joined with the mode.
std::string ModeName(const testing::TestParamInfo<Mode> &info) {
    return std::string(FramerName(info.param.framer)) + (info.param.event ? "Event" : "Polled");
}

// A module object over an emulated unit, with TMTimeout and TMDebug as each test sets them before
// Start.
class ProtocolTest : public testing::TestWithParam<Mode> {
  protected:
    // TMTimeout holds only until Start returns, which is enough because the service is constructed
    // here. A null timeout removes the variable. The ASSERT inside leaves Start but not the
    // calling test, which then goes on with an unconnected service.
    void Start(const char *timeout = nullptr, bool connect = true) {
        ScopedEnv t("TMTimeout", timeout);
        unit = std::make_unique<UnitEmulator>(GetParam().framer, GetParam().event);
        tm = std::make_unique<TapMonitorService>(&sink);
        tm->link = unit->TakeHostTransport().release();
        tm->linkOpened = 1;
        tm->privateIdSupported = 1;
        if (connect) {
            ASSERT_EQ(tm->Connect("unit", ""), 1) << tm->GetErrorText();
        }
    }
    void TearDown() override {
        // The service goes first, while the emulated unit at the other end of its link still
        // exists.
        tm.reset();
        unit.reset();
    }
    std::vector<int> Opcodes() {
        std::vector<int> ops;
        for (const UnitLogEntry &e : unit->Log())
            ops.push_back(e.opcode);
        return ops;
    }

    // Members are built in this order and destroyed in reverse. TMDebug is thus unset before a
    // service exists, and sink outlives the service that holds its address.
    ScopedEnv debug_{"TMDebug", nullptr};
    RecordingSink sink;
    std::unique_ptr<UnitEmulator> unit;
    std::unique_ptr<TapMonitorService> tm;
};

const Mode kAllModes[] = {{FramerKind::kCrc, true},     {FramerKind::kLength, true},
                          {FramerKind::kPacket, true},  {FramerKind::kCrc, false},
                          {FramerKind::kLength, false}, {FramerKind::kPacket, false}};

INSTANTIATE_TEST_SUITE_P(Modes, ProtocolTest, testing::ValuesIn(kAllModes), ModeName);

TEST_P(ProtocolTest, ConnectSendsModeTimeoutAndParameters) {
    Start();
    auto log = unit->Log();
    ASSERT_EQ(log.size(), 1u);
    // The opcode 1 is followed by the mode word (0 for events, 1 for polling), the timeout word
    // 0x3C = 60 seconds, the default, and the NUL of the empty parameter text. Both words are
    // little-endian.
    Bytes expected{1, static_cast<unsigned char>(GetParam().event ? 0 : 1), 0, 0, 0, 0x3C, 0, 0, 0, 0};
    EXPECT_EQ(log[0].bytes, expected);
    EXPECT_EQ(tm->Polled(), !GetParam().event);
    EXPECT_EQ(tm->connected, 1);
}

TEST_P(ProtocolTest, ConnectRefusedByTheUnit) {
    Start(nullptr, false);
    // The answer has to be set before the request goes out, which is why Start was told not to
    // connect.
    unit->WithEngine([](UnitEngine &e) { e.connectAnswer = false; });
    EXPECT_EQ(tm->Connect("unit", " a b"), 0);
    EXPECT_STREQ(tm->GetErrorText(), "target not available");
    auto log = unit->Log();
    ASSERT_EQ(log.size(), 1u);
    // The parameter text begins at offset 9, after the opcode and two words. The explicit count of
    // 5 keeps the NUL in the comparison.
    EXPECT_EQ(std::string(log[0].bytes.begin() + 9, log[0].bytes.end()), std::string(" a b\0", 5));
}

TEST_P(ProtocolTest, MemoryRequestsReachTheUnit) {
    Start();
    Bytes data(1000);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<unsigned char>(i * 13);
    ASSERT_EQ(tm->PokeBytes(0x1000, data.data(), 1000, 0), 1);
    Bytes back(1000);
    ASSERT_EQ(tm->PeekBytes(0x1000, back.data(), 1000, 0), 1) << tm->GetErrorText();
    EXPECT_EQ(back, data);

    ASSERT_EQ(tm->MemSet(0x2000, 0xAB, 8, 0), 1);
    std::uint32_t word = 0;
    // A zero mask with a result pointer makes this a plain read. 0x2004 lies in the second half of
    // the 8 bytes just set.
    ASSERT_EQ(tm->SingleWordIO(0x2004, 0, 0, 0, &word), 1);
    EXPECT_EQ(word, 0xABABABABu);

    const unsigned char pattern[] = {1, 2, 3};
    ASSERT_EQ(tm->MemFill(0x3000, 7, pattern, 3, 0), 1);
    Bytes filled(7);
    ASSERT_EQ(tm->PeekBytes(0x3000, filled.data(), 7, 0), 1);
    EXPECT_EQ(filled, (Bytes{1, 2, 3, 1, 2, 3, 1}));
    // Memory holds 1 2 3 1 2 3 1, so the pair 2 3 is first found one byte in. Comparing at a
    // distance of 3 meets equal bytes and gives 0; at a distance of 1 it meets 2 3 1 and gives 1.
    EXPECT_EQ(tm->MemSearch(0x3000, 7, pattern + 1, 2, 0), 0x3001u);
    EXPECT_EQ(tm->MemCompare(0x3000, 0x3003, 3, 0), 0);
    EXPECT_EQ(tm->MemCompare(0x3000, 0x3001, 3, 0), 1);

    // MemFill can return before the unit has logged the request, so the test notes the count and
    // waits for one more entry before it looks at the last.
    std::size_t before = unit->Log().size();
    ASSERT_EQ(tm->MemFill(0x3000, 2, nullptr, 5, 0), 1); // no pattern: length 0 travels
    ASSERT_TRUE(unit->WaitForLog(before + 1));
    auto fill = unit->Log().back();
    EXPECT_EQ(fill.opcode, 27);
    // Offset 9 passes the opcode byte and two words. The caller's pattern length of 5 is replaced
    // by 0, since there are no pattern bytes to send with it.
    EXPECT_EQ(fill.WordAt(9), 0u);
}

TEST_P(ProtocolTest, UnitRequestsAnswerTheirWords) {
    Start();
    std::uint32_t id = 0;
    EXPECT_EQ(tm->GetDeviceId(&id), 1);
    EXPECT_EQ(id, 0x1044A02Fu);
    std::uint32_t ids[3] = {};
    EXPECT_EQ(tm->GetPrivateID(&ids[0], &ids[1], &ids[2]), 1);
    EXPECT_EQ(ids[0], 0x00440001u);
    EXPECT_EQ(ids[1], 0x0000C0DEu);
    EXPECT_EQ(ids[2], 0x12345678u);
    // The answers expected here and below fit the exclusive or of both arguments: 0xF0 ^ 0x0F =
    // 0xFF, and later 6 ^ 3 = 5.
    EXPECT_EQ(tm->JtagCtrk(0xF0, 0x0F), 0xFFu);
    EXPECT_EQ(tm->SetCore(2, 1, 0x3000), 1);
    EXPECT_EQ(tm->MemCopy(1, 2, 3, 0), 1);
    EXPECT_EQ(tm->SetHostedMemoryRange(0x100, 0x200), 1);
    EXPECT_EQ(tm->Reset(), 1);
    EXPECT_EQ(tm->ProfileStart(), 1);
    EXPECT_EQ(tm->ProfileStop(), 1);
    EXPECT_EQ(tm->ReservedMemOp(1, 2, 3, 4), 0);
    EXPECT_EQ(tm->GetMaxBlockSize(), 1000);
}

TEST_P(ProtocolTest, QueuedWritesTravelTogetherBeforeAnyLaterRequest) {
    Start();
    for (std::uint32_t i = 0; i < 50; ++i)
        ASSERT_EQ(tm->SingleWordIO(0x100 + 4 * i, 0xFFFFFFFF, i + 1, 0, nullptr), 1);
    // Writes with a null result pointer are stored and not sent, so the unit has seen nothing but
    // the Connect.
    EXPECT_EQ(tm->WordStoreCount(), 50);
    EXPECT_EQ(Opcodes(), (std::vector<int>{1}));
    // The 51st sends the 50 stored ones as one request.
    ASSERT_EQ(tm->SingleWordIO(0x500, 0xFFFFFFFF, 0x51, 0, nullptr), 1);
    ASSERT_TRUE(unit->WaitForLog(2));
    auto log = unit->Log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1].opcode, 8);
    // The word after the opcode is the number of writes in the request. The 51st write is not
    // among them; it starts the store anew, hence the count of 1.
    EXPECT_EQ(log[1].WordAt(1), 50u);
    EXPECT_EQ(tm->WordStoreCount(), 1);
    // A later read finds every queued write applied: the store goes first.
    Bytes words(4);
    ASSERT_EQ(tm->PeekBytes(0x500, words.data(), 4, 0), 1);
    EXPECT_EQ(words, (Bytes{0x51, 0, 0, 0}));
    // The second 8 carries the single stored write and comes before the read, 5. In the other
    // order the read would return old memory.
    EXPECT_EQ(Opcodes(), (std::vector<int>{1, 8, 8, 5}));
    std::uint32_t first = 0;
    ASSERT_EQ(tm->SingleWordIO(0x100, 0, 0, 0, &first), 1);
    EXPECT_EQ(first, 1u);
}

TEST_P(ProtocolTest, WordOperationsApplyClearAndSetMasks) {
    Start();
    // The word is put straight into the unit's memory, so no request of the service is involved
    // and the log stays as it was.
    unit->WithEngine([](UnitEngine &e) { e.WriteWord(0x3000, 0x12345678); });
    WordIOOperation ops[3] = {
        {0x3000, 0x0000FF00, 0x0000AB00, 0, 0}, // read-modify-write
        {0x3000, 0, 0, 0, 1},                   // a pure read
        {0x3004, 0xFFFFFFFF, 0xCAFEF00D, 0, 0}, // a plain write
    };
    ASSERT_EQ(tm->WordIO(3, ops), 1) << tm->GetErrorText();
    // The unit clears the first mask and then sets the second: 0x12345678 without 0x0000FF00 is
    // 0x12340078, and with 0x0000AB00 it is 0x1234AB78. The second operation reads the same
    // address and sees this, so the order in the array counts.
    EXPECT_EQ(ops[0].result, 0x1234AB78u);
    EXPECT_EQ(ops[1].result, 0x1234AB78u);
    EXPECT_EQ(ops[2].result, 0xCAFEF00Du);
    auto request = unit->Log().back();
    // An opcode, a count word and 13 bytes per operation: three words and the flag byte. The
    // result field does not travel.
    EXPECT_EQ(request.bytes.size(), 1u + 4 + 3 * 13);
    EXPECT_EQ(request.bytes[1 + 4 + 13 + 12], 1); // the second operation's flag

    std::vector<WordIOOperation> many(65);
    std::size_t before = unit->Log().size();
    EXPECT_EQ(tm->WordIO(65, many.data()), 0);
    EXPECT_STREQ(tm->GetErrorText(), "Too many WordIO operations");
    // 65 operations are refused before anything is sent, one above the limit that the next call
    // just meets.
    EXPECT_EQ(unit->Log().size(), before);
    EXPECT_EQ(tm->WordIO(64, many.data()), 1);
}

TEST_P(ProtocolTest, NegativeReplyFetchesTheUnitText) {
    // The short timeout matters for the second half, where the dropped request 36 has to time out.
    Start("1");
    unit->AddFault(UnitFault::Negative(7, "scan chain broken"));
    WordIOOperation op{0x10, 0, 0, 0, 0};
    EXPECT_EQ(tm->WordIO(1, &op), 0);
    EXPECT_STREQ(tm->GetErrorText(), "WordIO : scan chain broken");
    // A negative reply brings no text along; the service asks for it with a second request, 36,
    // and puts the name of the failed call in front.
    EXPECT_EQ(unit->Log().back().opcode, 36);

    unit->AddFault(UnitFault::Negative(5, "no memory there"));
    unit->AddFault(UnitFault::Drop(36));
    Bytes out(4);
    EXPECT_EQ(tm->PeekBytes(0x10, out.data(), 4, 0), 0);
    // With no answer to the request for the text, the call still fails under its own name, with a
    // fixed word in place of the reason.
    EXPECT_STREQ(tm->GetErrorText(), "PeekBytes : failed");
}

TEST_P(ProtocolTest, LongUnitTextIsCutNotFormatted) {
    Start();
    std::string text(300, 'x');
    // The text stays 300 characters long. It is too long to store and is replaced as a whole by
    // the fixed message; the short one below must come through with its percent signs as they are.
    text.replace(0, 4, "%s%n");
    unit->AddFault(UnitFault::Negative(17, text));
    EXPECT_EQ(tm->MemSet(0, 0, 1, 0), 0);
    EXPECT_STREQ(tm->GetErrorText(), "SetError - String Too Long");
    unit->AddFault(UnitFault::Negative(17, "%s%n%x"));
    EXPECT_EQ(tm->MemSet(0, 0, 1, 0), 0);
    EXPECT_STREQ(tm->GetErrorText(), "MemSet : %s%n%x");
}

TEST_P(ProtocolTest, SkippedRepliesAndLateAnswers) {
    Start();
    // A reply whose opcode is not the one awaited is passed over, and the call goes on waiting for
    // the right one.
    unit->AddFault(UnitFault::WrongOpcode(33));
    std::uint32_t id = 0;
    EXPECT_EQ(tm->GetDeviceId(&id), 1);
    EXPECT_EQ(id, 0x1044A02Fu);
    unit->AddFault(UnitFault::Delay(4, 100));
    EXPECT_EQ(tm->JtagCtrk(1, 2), 3u);
    // The second copy of the reply stays in the link after SetCore returns and is met by the next
    // request, which expects opcode 4 and not 26.
    unit->AddFault(UnitFault::Duplicate(26));
    EXPECT_EQ(tm->SetCore(1, 1, 0), 1);
    EXPECT_EQ(tm->JtagCtrk(4, 1), 5u); // the spare reply is skipped
}

TEST_P(ProtocolTest, SilentUnitTimesOutAndTheNextRequestIsServed) {
    // A timeout of one second, since the dropped reply makes the call wait it out.
    Start("1");
    unit->AddFault(UnitFault::Drop(4));
    EXPECT_EQ(tm->JtagCtrk(1, 1), 0u);
    EXPECT_STREQ(tm->GetErrorText(), "target is not responding");
    EXPECT_EQ(tm->JtagCtrk(6, 3), 5u);
}

TEST_P(ProtocolTest, ProfileTreeTravelsThroughServerMemory) {
    Start();
    // 2,500 bytes go out in pieces of at most 1,000, the size GetMaxBlockSize gives: 1000, 1000
    // and 500. The fill repeats every 251 bytes, so the second piece starts with 1000 % 251 = 247
    // and not 0, and a piece put in the wrong place would show.
    Bytes tree(2500);
    for (std::size_t i = 0; i < tree.size(); ++i)
        tree[i] = static_cast<unsigned char>(i % 251);
    ASSERT_EQ(tm->ProfileSendTree(tree.data(), 2500), 1) << tm->GetErrorText();
    std::vector<std::uint32_t> pieces;
    for (const UnitLogEntry &e : unit->Log())
        if (e.opcode == 19)
            pieces.push_back(e.WordAt(5));
    EXPECT_EQ(pieces, (std::vector<std::uint32_t>{1000, 1000, 500}));

    void *back = nullptr;
    int length = 0;
    ASSERT_EQ(tm->ProfileGetTree(&back, &length), 1) << tm->GetErrorText();
    ASSERT_EQ(length, 2500);
    EXPECT_TRUE(std::equal(tree.begin(), tree.end(), static_cast<unsigned char *>(back)));
    EXPECT_EQ(tm->JtagCtrk(0, 0), 0u); // any later request lets the unit's log catch up
    auto ops = Opcodes();
    EXPECT_NE(std::find(ops.begin(), ops.end(), 21), ops.end());
}

TEST_P(ProtocolTest, ProfileRefusedByTheUnit) {
    Start();
    unit->AddFault(UnitFault::Negative(23, "no profile"));
    void *back = nullptr;
    int length = 0;
    EXPECT_EQ(tm->ProfileGetTree(&back, &length), 0);
    EXPECT_STREQ(tm->GetErrorText(), "ProfileGetTree : no profile");
}

TEST_P(ProtocolTest, ChecksBeforeSending) {
    Start(nullptr, false);
    Bytes buffer(8);
    std::uint32_t word;
    WordIOOperation op{};
    struct Case {
        const char *name;
        int result;
    } cases[] = {
        {"PeekBytes", tm->PeekBytes(0, buffer.data(), 4, 0)},
        {"PokeBytes", tm->PokeBytes(0, buffer.data(), 4, 0)},
        {"SingleWordIO", tm->SingleWordIO(0, 0, 0, 0, &word)},
        {"queued SingleWordIO", tm->SingleWordIO(0, 0, 0, 0, nullptr)},
        {"WordIO", tm->WordIO(1, &op)},
        {"MemSet", tm->MemSet(0, 0, 4, 0)},
        {"MemFill", tm->MemFill(0, 4, buffer.data(), 1, 0)},
        {"Disconnect", tm->Disconnect()},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.result, 0) << c.name;
    }
    EXPECT_STREQ(tm->GetErrorText(), "Tap monitor not connected");
    EXPECT_TRUE(unit->Log().empty());
}

TEST_P(ProtocolTest, DisconnectEndsTheConnection) {
    Start();
    // The thread names itself once it runs.
    int expected = GetParam().event ? 0 : 1;
    for (int i = 0; i < 2000 && PollingThreads() != expected; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(PollingThreads(), expected);
    EXPECT_EQ(tm->Disconnect(), 1);
    // There is no waiting here: the thread must have ended by the time Disconnect returns.
    EXPECT_EQ(PollingThreads(), 0);
    ASSERT_TRUE(unit->WaitForLog(2));
    EXPECT_EQ(unit->Log().back().opcode, 2);
    EXPECT_EQ(tm->connected, 0);
    EXPECT_EQ(tm->Disconnect(), 0);
    EXPECT_STREQ(tm->GetErrorText(), "Tap monitor not connected");
}

// ---- Event mode ----

using EventModeTest = ProtocolTest;
// The alias gives these tests a suite name of their own, which the instantiation over kAllModes
// does not cover. Without this one they would not run.
INSTANTIATE_TEST_SUITE_P(Framers, EventModeTest,
                         testing::Values(Mode{FramerKind::kCrc, true}, Mode{FramerKind::kLength, true},
                                         Mode{FramerKind::kPacket, true}),
                         ModeName);

TEST_P(EventModeTest, DcuMessageDuringARequestReachesTheSinkFirst) {
    Start();
    unit->AddFault(UnitFault::DcuFirst(33, Bytes{0x10, 0x00, 0x38, 0, 0, 0xEF, 0xBE, 0xAD, 0xDE}));
    std::uint32_t id = 0;
    ASSERT_EQ(tm->GetDeviceId(&id), 1);
    // No WaitForEvents comes before this. The message was handed to the sink while GetDeviceId was
    // still waiting for its own reply.
    ASSERT_EQ(sink.messages.size(), 1u);
    EXPECT_EQ(sink.messages[0], (Bytes{0x10, 0x00, 0x38, 0, 0, 0xEF, 0xBE, 0xAD, 0xDE}));
}

TEST_P(EventModeTest, UnaskedDcuMessageArrivesThroughTheLinkHandle) {
    Start();
    unit->SendDcuMessage(Bytes{0x07, 0x42});
    // The module's own dispatcher waits on the link (guarded: a lost message fails, never hangs).
    for (int i = 0; i < 20 && sink.messages.empty(); ++i)
        tm->WaitForEvents(1);
    ASSERT_EQ(sink.messages.size(), 1u);
    EXPECT_EQ(sink.messages[0], (Bytes{0x07, 0x42}));
}

TEST_P(EventModeTest, OversizedDcuMessageIsDropped) {
    Start();
    // 265 bytes is one above what is passed on. Sending it first also shows that dropping it
    // leaves the following message of 264 bytes intact.
    unit->SendDcuMessage(Bytes(265, 0x11));
    unit->SendDcuMessage(Bytes(264, 0x22));
    for (int i = 0; i < 20 && sink.messages.empty(); ++i)
        tm->WaitForEvents(1);
    ASSERT_EQ(sink.messages.size(), 1u);
    EXPECT_EQ(sink.messages[0], Bytes(264, 0x22));
}

TEST_P(EventModeTest, UnitGoneMakesTheRequestFail) {
    Start();
    // The service is not told that the unit has stopped; the next request has to find out by
    // itself.
    unit->Stop();
    EXPECT_EQ(tm->JtagCtrk(1, 1), 0u);
    EXPECT_STREQ(tm->GetErrorText(), "target is not responding");
}

// ---- Polled mode ----

using PolledModeTest = ProtocolTest;
INSTANTIATE_TEST_SUITE_P(Framers, PolledModeTest,
                         testing::Values(Mode{FramerKind::kCrc, false}, Mode{FramerKind::kLength, false},
                                         Mode{FramerKind::kPacket, false}),
                         ModeName);

TEST_P(PolledModeTest, PollIntervalBacksOffAndReturnsOnAMessage) {
    Start();
    // The polling thread wakes the main loop: one wait of the module's dispatcher handles one poll.
    ASSERT_GT(tm->WaitForEvents(20), 0);
    // One empty poll has doubled the interval from 1 to 2.
    EXPECT_EQ(tm->PollInterval(), 2);
    WaitHandle handle = tm->link->GetEventHandle();
    // Calling HandleEvent directly makes each pass one poll without waiting out the interval. It
    // doubles up to 2048 and then stays there, as the repeated last value checks.
    for (int expected : {4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048, 2048}) {
        tm->HandleEvent(handle);
        EXPECT_EQ(tm->PollInterval(), expected);
    }
    unit->SendDcuMessage(Bytes{0x0B, 1, 2});
    EXPECT_TRUE(sink.messages.empty()); // held by the unit until asked
    tm->HandleEvent(handle);
    // A poll that brings a message puts the interval back to 1, so further messages are fetched
    // quickly.
    EXPECT_EQ(tm->PollInterval(), 1);
    ASSERT_EQ(sink.messages.size(), 1u);
    EXPECT_EQ(sink.messages[0], (Bytes{0x0B, 1, 2}));
    EXPECT_EQ(unit->Log().back().opcode, 35);
    // Disconnect stops the thread even while it sleeps out a long interval.
    for (int i = 0; i < 12; ++i)
        tm->HandleEvent(handle);
    // Twelve empty polls have taken the interval from 1 back up to 2048; eleven doublings are
    // enough.
    EXPECT_EQ(tm->Disconnect(), 1);
    EXPECT_EQ(PollingThreads(), 0);
}

TEST_P(PolledModeTest, UnsentRequestsWaitForTheirReply) {
    Start();
    Bytes data{9, 8, 7, 6};
    ASSERT_EQ(tm->PokeBytes(0x40, data.data(), 4, 0), 1);
    // In polled mode the poke waited for its reply, so the unit has it already.
    EXPECT_EQ(unit->Log().back().opcode, 6);
}

// ---- Settings and texts ----

TEST(TapMonitorSettingsTest, TimeoutIsReadFromTheLastCharacter) {
    // In "9 0" the space holds the tens place, which gives 900, while the letters in "x12y" add
    // nothing and take no place. An unset variable means 60 but an empty one means 0, and a
    // negative value goes through as it is.
    struct Case {
        const char *text;
        int seconds;
    } cases[] = {{nullptr, 60}, {"90", 90}, {"9 0", 900}, {"1", 1}, {"-5", -5}, {"x12y", 12}, {"", 0}};
    for (const Case &c : cases) {
        EXPECT_EQ(ParseTimeoutSetting(c.text), c.seconds) << (c.text ? c.text : "(unset)");
        // Set before tm is constructed, so that the service must come to the same number from the
        // environment as the parser does from the text.
        ScopedEnv env("TMTimeout", c.text);
        TapMonitorService tm(nullptr);
        EXPECT_EQ(tm.TimeoutSeconds(), c.seconds);
    }
}

TEST(TapMonitorSettingsTest, ErrorTextLimits) {
    TapMonitorService tm(nullptr);
    EXPECT_STREQ(tm.GetErrorText(), "unknown error");
    // The temporary string is gone after this statement, so the text read back on the next line
    // must be the service's own copy. 127 characters fit; 130 are replaced by the fixed message.
    tm.SetError(std::string(127, 'a').c_str());
    EXPECT_EQ(std::string(tm.GetErrorText()), std::string(127, 'a'));
    tm.SetError(std::string(130, 'b').c_str());
    EXPECT_STREQ(tm.GetErrorText(), "SetError - String Too Long");
}

TEST(TapMonitorSettingsTest, PrivateIdWithoutSupportSendsNothing) {
    ScopedEnv debug("TMDebug", "1");
    UnitEmulator unit(FramerKind::kLength, true);
    TapMonitorService tm(nullptr);
    // Unlike Start, this leaves privateIdSupported alone, and that makes GetPrivateID refuse
    // below.
    tm.link = unit.TakeHostTransport().release();
    ASSERT_EQ(tm.Connect("unit", ""), 1);
    // Capturing starts after Connect, so trace lines of the connection cannot get into the
    // comparison.
    testing::internal::CaptureStdout();
    std::uint32_t a, b, c;
    EXPECT_EQ(tm.GetPrivateID(&a, &b, &c), 0);
    std::vector<WordIOOperation> ops(65);
    tm.WordIO(65, ops.data());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Info> TapMonitorService::GetPrivateID not supported\n"
                                                      "Info> TapMonitorService::WordIO : FAILED\n");
    // The one entry is the Connect; neither refused call reached the unit.
    EXPECT_EQ(unit.Log().size(), 1u);
}

TEST(TapMonitorSettingsTest, TraceLinesOnlyWithTMDebug) {
    ScopedEnv debug("TMDebug", nullptr);
    TapMonitorService tm(nullptr);
    testing::internal::CaptureStdout();
    // With TMDebug set, this call printed an Info line in the test above; with it unset, nothing
    // may appear.
    tm.GetPrivateID(nullptr, nullptr, nullptr);
    tm.Reset();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

} // namespace

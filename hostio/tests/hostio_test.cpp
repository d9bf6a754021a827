/*
 * Drives HostIoService through its public calls, with a byte array as the target's memory, and
 * checks the replies, the console output and the host's files and directories. A test fills the
 * request block and, for many codes, a parameter block, has ProcessInformRequest serve it, then
 * reads result and status back from the same array. The service reaches the array, the console and
 * the keys through the callbacks of FakeTarget, which log its writes so that their order can be
 * checked. Console reads stay open until DeliverInformInput answers them. A second fixture takes
 * the argument layouts from the README's table, so that table and service are held to one layout.
 */
#include "hostio/hostio.h"

#include "support/base/byteorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <cctype>
#include <set>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace HostIoRequest;

// Addresses below kBase lie outside target memory, which is why the tests use small numbers such
// as 4, 8 or 16 as bad addresses.
constexpr std::uint32_t kBase = 0x80000000;
constexpr std::uint32_t kMemorySize = 0x40000;
constexpr std::uint32_t kBlock = kBase;          // the request block
constexpr std::uint32_t kParams = kBase + 0x100; // the parameter block
constexpr std::uint32_t kText = kBase + 0x200;   // texts: names, modes, data
// kOut is only 0x1E00 bytes above kText, so a text placed at kText + 0x2000 lies at kOut + 0x200
// and is overwritten by long reads into kOut.
constexpr std::uint32_t kOut = kBase + 0x2000;   // destinations

// Target memory as a byte array, with callbacks that record what the service does.
class FakeTarget : public HostIoCallbacks {
  public:
    struct Write {
        std::uint32_t address, length;
    };

    std::vector<unsigned char> memory = std::vector<unsigned char>(kMemorySize);
    // Holds only the writes the service made through WriteMemory and that were accepted. Put and
    // PutBytes change memory directly and leave no trace here.
    std::vector<Write> writes;
    std::string out, err;
    std::vector<std::int32_t> exits;
    // The lengths as the service passed them on, which can be smaller than what the target asked
    // for.
    std::vector<std::uint32_t> lineRequests;
    int keyRequests = 0;
    // When false, RequestLine, RequestKey and PollKey return -1, as a host without a terminal
    // would.
    bool terminal = true;
    HostIoService *deliverNow = nullptr; // a terminal that answers a line request at once
    std::string line;
    // What PollKey hands out. The default of -1 means no key and reaches the target as 0xFFFFFFFF.
    int polledKey = -1;
    std::vector<std::uint32_t> remote; // length, address, argument 3, argument 4 of the last command

    // Compares the length with the room left instead of adding it to the address, so a huge length
    // cannot wrap around 32 bits and pass. With 8 bytes left, a length of 8 is inside and 9 is
    // not; a length of 0 right at the end is still inside.
    bool Inside(std::uint32_t address, std::uint32_t length) const {
        return address >= kBase && address - kBase <= kMemorySize &&
               length <= kMemorySize - (address - kBase);
    }
    // Does no range check, so Put, Get, PutBytes and GetBytes rely on the test to give addresses
    // within memory. Only ReadMemory and WriteMemory refuse bad ranges.
    unsigned char *At(std::uint32_t address) { return memory.data() + (address - kBase); }
    void Put(std::uint32_t address, std::uint32_t value) { PutU32LE(At(address), value); }
    std::uint32_t Get(std::uint32_t address) { return GetU32LE(At(address)); }
    void PutBytes(std::uint32_t address, const std::string &bytes) {
        std::memcpy(At(address), bytes.data(), bytes.size());
    }
    std::string GetBytes(std::uint32_t address, std::size_t length) {
        return std::string(reinterpret_cast<const char *>(At(address)), length);
    }

    void ProgramExit(std::int32_t status) override { exits.push_back(status); }
    std::uint32_t RemoteExecute(std::uint32_t length, std::uint32_t address, std::uint32_t argument3,
                                std::uint32_t argument4, std::uint32_t &result) override {
        remote = {length, address, argument3, argument4};
        // An arbitrary value that a test can recognise when it comes back as the request's result.
        result = 77;
        return HOSTIO_DONE;
    }
    int RequestLine(std::uint32_t length) override {
        // Refuses before recording, so lineRequests lists only the requests the terminal accepted.
        if (!terminal)
            return -1;
        lineRequests.push_back(length);
        // Calls back into the service while it is still inside ProcessInformRequest, so the
        // service must already count the request as waiting when it calls RequestLine.
        if (deliverNow)
            deliverNow->DeliverInformInput(line.data(), line.size());
        return 0;
    }
    int RequestKey() override {
        ++keyRequests;
        return terminal ? 0 : -1;
    }
    int PollKey(int &key) override {
        key = polledKey;
        return terminal ? 0 : -1;
    }
    void WriteOut(std::uint32_t length, const char *text) override { out.append(text, length); }
    void WriteError(std::uint32_t length, const char *text) override { err.append(text, length); }
    bool ReadMemory(std::uint32_t address, std::uint32_t length, void *buffer) override {
        if (!Inside(address, length))
            return false;
        std::memcpy(buffer, At(address), length);
        return true;
    }
    bool WriteMemory(std::uint32_t address, std::uint32_t length, const void *buffer) override {
        // A refused write changes nothing and is not logged; there are no partial writes.
        if (!Inside(address, length))
            return false;
        writes.push_back({address, length});
        std::memcpy(At(address), buffer, length);
        return true;
    }
};

class HostIoTest : public ::testing::Test {
  protected:
    void SetUp() override {
        service.InitInformService(&target);
        // The process id and the test's name keep tests that run at the same time, in one process
        // or several, out of each other's directories. What an earlier run left under the same
        // name is removed first.
        dir = fs::temp_directory_path() / ("hostio-" + std::to_string(getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        // Closes the service's files before their directory is deleted.
        service.CloseInformFiles();
        fs::remove_all(dir);
    }

    // Fills the request block and serves it; the outcome of ProcessInformRequest.
    int Request(std::uint32_t code, std::uint32_t argument1 = 0, std::uint32_t argument2 = 0,
                std::uint32_t argument3 = 0, std::uint32_t argument4 = 0) {
        // A nonzero request word marks the block as holding a request; Pending looks at the same
        // word afterwards.
        target.Put(kBlock + RequestWord, 1);
        target.Put(kBlock + Code, code);
        target.Put(kBlock + Argument1, argument1);
        target.Put(kBlock + Argument2, argument2);
        target.Put(kBlock + Argument3, argument3);
        target.Put(kBlock + Argument4, argument4);
        // Clears the status of the request before, so that a request which is not answered cannot
        // show an old outcome.
        target.Put(kBlock + Status, 0);
        // Comes last before the service runs, so writes holds only what this request caused.
        target.writes.clear();
        return service.ProcessInformRequest(kBlock, ended);
    }
    // A request with a parameter block of words.
    int WithParams(std::uint32_t code, std::vector<std::uint32_t> words) {
        // Lays the words out four bytes apart and passes their total size as argument 1 and their
        // address as argument 2: three words give a size of 12. The service checks that size, so a
        // missing or extra word is not the same request.
        for (std::size_t i = 0; i < words.size(); ++i)
            target.Put(kParams + 4 * static_cast<std::uint32_t>(i), words[i]);
        return Request(code, static_cast<std::uint32_t>(4 * words.size()), kParams);
    }
    // Puts a text in target memory; its address.
    std::uint32_t Text(const std::string &text, std::uint32_t at = kText) {
        // Stores no terminating NUL, and a shorter text leaves the tail of a longer one behind it,
        // so the length passed along is what ends the text. Two texts needed by one request must
        // go to different addresses.
        target.PutBytes(at, text);
        return at;
    }
    int OpenFile(const std::string &name, const std::string &mode) {
        // The mode goes 0x1000 bytes above the name, which leaves the name 4096 bytes before the
        // two would overlap.
        return WithParams(HOSTIO_OPEN_MODE,
                          {static_cast<std::uint32_t>(name.size()), Text(name),
                           static_cast<std::uint32_t>(mode.size()), Text(mode, kText + 0x1000)});
    }
    bool Pending() { return target.Get(kBlock + RequestWord) != 0; }
    std::uint32_t Result() { return target.Get(kBlock + Argument2); }
    std::uint32_t StatusWord() { return target.Get(kBlock + Status); }
    std::string Path(const std::string &name) { return (dir / name).string(); }

    // Declared before service, and so destroyed after it: the service holds a pointer to target
    // and must not outlive it.
    FakeTarget target;
    HostIoService service;
    bool ended = false;
    fs::path dir;
};

// Reads the file through the host rather than the service, byte for byte. A file that cannot be
// opened gives an empty string.
std::string Slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(HostIoTest, BlockWithoutRequestIsNeitherAnsweredNorReadFurther) {
    // Memory starts zeroed, so the request word is 0. Code 12 is one the service answers with a
    // console message, so an empty out shows that the code was not acted on.
    target.Put(kBlock + Code, 12);
    EXPECT_EQ(service.ProcessInformRequest(kBlock, ended), 0);
    EXPECT_TRUE(target.writes.empty());
    EXPECT_EQ(target.out, "");
}

TEST_F(HostIoTest, BlockOutsideMemoryIsTheCallersError) {
    // The block begins inside memory but runs past its end, so the service cannot read it whole.
    // It returns -1 rather than writing a failure status, and the caller has to deal with it.
    EXPECT_EQ(service.ProcessInformRequest(kBase + kMemorySize - 8, ended), -1);
    EXPECT_TRUE(target.writes.empty());
}

TEST_F(HostIoTest, ReplyKeepsTheTargetsBytesAndClearsTheRequestWordLast) {
    // Fills the start of the block and a word further on with recognisable values. The reply is
    // written as a whole block, so bytes the service does not use must go back as they were read.
    for (std::uint32_t i = 0; i < 20; ++i)
        target.memory[i] = static_cast<unsigned char>(0xA0 + i);
    target.Put(kBlock + 48, 0x12345678);
    ASSERT_EQ(Request(HOSTIO_TIME, 99, 99, 5, 6), 1);
    // The order is the rule here: the whole block goes first and the request word is cleared by a
    // write of its own. A program that waits for that word to become zero then finds the result
    // already in place.
    ASSERT_EQ(target.writes.size(), 2u);
    EXPECT_EQ(target.writes[0].address, kBlock);
    EXPECT_EQ(target.writes[0].length, Size);
    EXPECT_EQ(target.writes[1].address, kBlock + RequestWord);
    EXPECT_EQ(target.writes[1].length, 4u);
    EXPECT_FALSE(Pending());
    // Argument 1 comes back as 4 although 99 was sent, while arguments 3 and 4 keep the values the
    // target put there.
    EXPECT_EQ(target.Get(kBlock + Argument1), 4u);
    EXPECT_EQ(target.Get(kBlock + Argument3), 5u);
    EXPECT_EQ(target.Get(kBlock + Argument4), 6u);
    EXPECT_EQ(target.Get(kBlock + 48), 0x12345678u);
    EXPECT_EQ(target.memory[19], 0xA0 + 19);
    EXPECT_EQ(StatusWord(), HOSTIO_DONE);
    // The clock is read again after the reply, so the difference is zero or negative; five seconds
    // are allowed for a slow run.
    EXPECT_LE(static_cast<std::int64_t>(Result()) - std::time(nullptr), 0);
    EXPECT_GE(static_cast<std::int64_t>(Result()) - std::time(nullptr), -5);
}

// One table of console, exit and malformed requests: code, arguments, what the service answers and
// what reaches the console.
TEST_F(HostIoTest, ConsoleAndMalformedRequests) {
    struct Case {
        const char *what;
        std::uint32_t code, argument1, argument2;
        std::vector<std::uint32_t> params; // when not empty: a parameter block (argument 1/2 replaced)
        std::uint32_t result, status;
        const char *out, *err;
    };
    // Seven bytes with format signs and a control character, to show that text is passed on by
    // length and never used as a format. A length of 6 stops before the z.
    const std::uint32_t text = Text("%s%n \x01z");
    const std::vector<Case> cases = {
        {"write text", HOSTIO_WRITE_TEXT, 6, text, {}, 0, HOSTIO_DONE, "%s%n \x01", ""},
        {"write text of nothing", HOSTIO_WRITE_TEXT, 0, 0, {}, 0, HOSTIO_DONE, "", ""},
        {"write text outside memory", HOSTIO_WRITE_TEXT, 4, 16, {}, 0, HOSTIO_FAILED, "", ""},
        {"write to index 1", HOSTIO_WRITE, 0, 0, {1, 4, text}, 4, HOSTIO_DONE, "%s%n", ""},
        {"write to index 2", HOSTIO_WRITE, 0, 0, {2, 7, text}, 7, HOSTIO_DONE, "", "%s%n \x01z"},
        {"write to index 0", HOSTIO_WRITE, 0, 0, {0, 4, text}, 0, HOSTIO_FAILED, "", ""},
        {"write to a free index", HOSTIO_WRITE, 0, 0, {9, 4, text}, 0, HOSTIO_FAILED, "", ""},
        {"write data outside memory", HOSTIO_WRITE, 0, 0, {1, 4, 8}, 0, HOSTIO_FAILED, "", ""},
        {"write with a parameter size of 8", HOSTIO_WRITE, 8, kParams, {}, 0, HOSTIO_WRONG_SIZE, "", ""},
        {"parameter block outside memory", HOSTIO_WRITE, 12, 4, {}, 0, HOSTIO_FAILED, "", ""},
        {"read from index 1", HOSTIO_READ, 0, 0, {1, 4, kOut}, 0, HOSTIO_FAILED, "", ""},
        {"close index 0", HOSTIO_CLOSE, 4, 0, {}, 0, HOSTIO_DONE, "", ""},
        {"close index 2", HOSTIO_CLOSE, 4, 2, {}, 0, HOSTIO_DONE, "", ""},
        {"close a free index", HOSTIO_CLOSE, 4, 3, {}, 0, HOSTIO_FAILED, "", ""},
        {"close with size 8", HOSTIO_CLOSE, 8, 3, {}, 0, HOSTIO_WRONG_SIZE, "", ""},
        {"flush index 1", HOSTIO_FLUSH, 4, 1, {}, 0, HOSTIO_DONE, "", ""},
        {"close a file index as a directory", HOSTIO_CLOSE_DIRECTORY, 4, 1, {}, 0, HOSTIO_FAILED, "", ""},
        {"tell a free index", HOSTIO_TELL, 4, 5, {}, 0, HOSTIO_FAILED, "", ""},
        {"unknown code", 12, 0, 0, {}, 0, HOSTIO_FAILED, "Can't handle inform!!!\n", ""},
        {"unknown high code", 0xFFFFFFFF, 0, 0, {}, 0, HOSTIO_FAILED, "Can't handle inform!!!\n", ""},
        {"debugger command too long", HOSTIO_DEBUGGER_COMMAND, 65537, text, {}, 0, HOSTIO_FAILED, "", ""},
        {"poll key", HOSTIO_POLL_KEY, 0, 0, {}, 0xFFFFFFFF, HOSTIO_DONE, "", ""},
    };
    // All cases run against one service, so each one also has to leave the file table as the later
    // ones expect it.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        target.out.clear();
        target.err.clear();
        target.remote.clear();
        const int outcome =
            c.params.empty() ? Request(c.code, c.argument1, c.argument2) : WithParams(c.code, c.params);
        // A malformed request still counts as served: the outcome is 1 and the error travels in
        // the status word, unlike a block that cannot be read.
        EXPECT_EQ(outcome, 1);
        EXPECT_FALSE(Pending());
        EXPECT_EQ(Result(), c.result);
        EXPECT_EQ(StatusWord(), c.status);
        EXPECT_EQ(target.out, c.out);
        EXPECT_EQ(target.err, c.err);
        // Also covers the overlong debugger command, which has to be refused before RemoteExecute
        // is called.
        EXPECT_TRUE(target.remote.empty());
    }
    // The entries for indices 0 to 2 are still there although 0 and 2 were closed with success,
    // and no failed case added one.
    EXPECT_EQ(service.Files().Count(), 3u);
}

TEST_F(HostIoTest, ExitDebuggerCommandAndProgramEnd) {
    // The exit status is in argument 2 and is taken as signed: 0xFFFFFFF9 is -7.
    Request(HOSTIO_EXIT, 0, 0xFFFFFFF9);
    EXPECT_EQ(target.exits, std::vector<std::int32_t>{-7});
    EXPECT_EQ(StatusWord(), HOSTIO_DONE);

    Request(HOSTIO_DEBUGGER_COMMAND, 5, kText, 3, 4);
    EXPECT_EQ(target.remote, (std::vector<std::uint32_t>{5, kText, 3, 4}));
    // The result and the status both come from RemoteExecute, which sets 77 and returns
    // HOSTIO_DONE.
    EXPECT_EQ(Result(), 77u);
    EXPECT_EQ(StatusWord(), HOSTIO_DONE);

    EXPECT_EQ(Request(HOSTIO_PROGRAM_ENDED), 1);
    EXPECT_TRUE(ended);
    // The end of the program gets no reply: nothing is written and the request word stays set. The
    // caller learns of it through ended alone.
    EXPECT_TRUE(target.writes.empty());
    EXPECT_TRUE(Pending());
    Request(HOSTIO_TIME);
    // ended is set anew by each call, so an ordinary request after the end turns it back to false.
    EXPECT_FALSE(ended);
}

TEST_F(HostIoTest, ConsoleReadStaysPendingUntilTheLineIsDelivered) {
    // The outcome is 1 even though no answer has been given yet; AwaitingInput and the request
    // word tell an open read from a finished one.
    EXPECT_EQ(WithParams(HOSTIO_READ, {0, 100, kOut}), 1);
    EXPECT_EQ(target.lineRequests, std::vector<std::uint32_t>{100});
    EXPECT_TRUE(Pending());
    EXPECT_TRUE(target.writes.empty());
    EXPECT_TRUE(service.AwaitingInput());

    service.DeliverInformInput("typed\n", 6);
    EXPECT_FALSE(Pending());
    EXPECT_EQ(target.GetBytes(kOut, 6), "typed\n");
    EXPECT_EQ(Result(), 6u);
    EXPECT_EQ(StatusWord(), HOSTIO_DONE);
    // The delayed answer follows the same order as an immediate one: data and block first, the
    // request word at the very end.
    EXPECT_EQ(target.writes.back().address, kBlock + RequestWord);

    // A second delivery finds no waiting request.
    target.writes.clear();
    service.DeliverInformInput("again", 5);
    EXPECT_TRUE(target.writes.empty());
}

TEST_F(HostIoTest, ConsoleLineIsCutToTheRequestedLength) {
    Request(HOSTIO_READ_LINE, 4, kOut);
    // Dots show how far the service writes. Of the eight bytes delivered only the four asked for
    // arrive, the next four dots stay, and the result counts the bytes stored, not those typed.
    target.PutBytes(kOut, "........");
    service.DeliverInformInput("abcdefgh", 8);
    EXPECT_EQ(target.GetBytes(kOut, 8), "abcd....");
    EXPECT_EQ(Result(), 4u);

    Request(HOSTIO_READ_LINE, 0x7FFFFFFF, kOut);
    // The service lowers an oversized length to its own limit before asking the terminal.
    EXPECT_EQ(target.lineRequests.back(), HostIoConsoleLineLimit);
    // An empty delivery is a valid answer with length 0, not a failure.
    service.DeliverInformInput("", 0);
    EXPECT_EQ(Result(), 0u);
    EXPECT_EQ(StatusWord(), HOSTIO_DONE);
}

TEST_F(HostIoTest, ConsoleLineAnsweredInsideTheCallbackIsAnsweredOnce) {
    target.deliverNow = &service;
    target.line = "echo me";
    EXPECT_EQ(Request(HOSTIO_READ_LINE, 64, kOut), 1);
    EXPECT_FALSE(Pending());
    EXPECT_EQ(target.GetBytes(kOut, 7), "echo me");
    EXPECT_EQ(Result(), 7u);
    // When RequestLine returns, the request has been answered already. Counting the clears of the
    // request word catches a service that would answer it again or put it back to waiting.
    EXPECT_EQ(std::count_if(target.writes.begin(), target.writes.end(),
                            [](const FakeTarget::Write &w) { return w.address == kBlock + RequestWord; }),
              1);
}

TEST_F(HostIoTest, KeysAndMissingTerminal) {
    Request(HOSTIO_READ_KEY);
    EXPECT_TRUE(Pending());
    // A key is the first byte delivered, taken as a signed char: 0xE9 is 233, and 233 - 256 gives
    // -23. The x behind it is not used.
    service.DeliverInformInput("\xE9x", 2);
    EXPECT_EQ(static_cast<std::int32_t>(Result()), -23);
    EXPECT_EQ(StatusWord(), HOSTIO_DONE);

    target.polledKey = 'q';
    Request(HOSTIO_POLL_KEY);
    EXPECT_EQ(Result(), static_cast<std::uint32_t>('q'));

    target.terminal = false;
    // Without a terminal these requests fail at once instead of staying pending, since no delivery
    // would ever complete them.
    for (std::uint32_t code : {HOSTIO_READ_KEY, HOSTIO_POLL_KEY, HOSTIO_READ_LINE}) {
        Request(code, 10, kOut);
        EXPECT_FALSE(Pending()) << code;
        EXPECT_EQ(StatusWord(), HOSTIO_FAILED) << code;
    }
    WithParams(HOSTIO_READ, {0, 10, kOut});
    EXPECT_EQ(StatusWord(), HOSTIO_FAILED);
    // A refused request must not stay registered as waiting, or a later delivery would write into
    // a block that has been answered.
    EXPECT_FALSE(service.AwaitingInput());
}

TEST_F(HostIoTest, ModeTexts) {
    // A first letter other than r, w or a, or none at all, counts as reading. The letters after it
    // may come in either order, and a comma ends the text, so the plus in "rb,+" has no effect.
    const struct {
        const char *mode;
        std::uint32_t flags;
    } cases[] = {
        {"r", HOSTFILE_READ},
        {"", HOSTFILE_READ},
        {"x+", HOSTFILE_READ_WRITE},
        {"w", HOSTFILE_WRITE | HOSTFILE_CREATE | HOSTFILE_TRUNCATE},
        {"wb+", HOSTFILE_READ_WRITE | HOSTFILE_CREATE | HOSTFILE_TRUNCATE | HOSTFILE_BINARY},
        {"a+t", HOSTFILE_READ_WRITE | HOSTFILE_APPEND | HOSTFILE_CREATE | HOSTFILE_TEXT},
        {"rb,+", HOSTFILE_READ | HOSTFILE_BINARY},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ModeTextFlags(c.mode), c.flags) << c.mode;
    // The target's flag numbers are translated, not passed through, and bits without a host
    // counterpart drop out. O_CLOEXEC is added to every result here although no input asks for it.
    EXPECT_EQ(HostOpenFlags(0x1 | 0x100 | 0x200 | 0x8000 | 0x10), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC);
    EXPECT_EQ(HostOpenFlags(0x2 | 0x8 | 0x4000), O_RDWR | O_APPEND | O_CLOEXEC);
}

TEST_F(HostIoTest, FilesWriteReadSeekTellSizeAndClose) {
    const std::string name = Path("data.bin");
    std::string data(10000, '\0');
    // The low byte of i * 7 runs through all 256 values before it repeats, so zeros and line ends
    // are among the data and any change to them would show.
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i * 7);
    target.PutBytes(kText + 0x2000, data);

    ASSERT_EQ(OpenFile(name, "wb"), 1);
    ASSERT_EQ(StatusWord(), HOSTIO_DONE);
    const std::uint32_t index = Result();
    // Indices 0 to 2 belong to the console, so the first file gets 3.
    EXPECT_EQ(index, 3u);
    const HostFileTable::Entry *entry = service.Files().Find(index, HostFileTable::File);
    ASSERT_NE(entry, nullptr);
    // Keeps the target's files from being inherited by programs that the host process starts.
    EXPECT_EQ(fcntl(static_cast<int>(entry->handle), F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);

    WithParams(HOSTIO_WRITE, {index, static_cast<std::uint32_t>(data.size()), kText + 0x2000});
    EXPECT_EQ(Result(), data.size());
    EXPECT_EQ(StatusWord(), HOSTIO_DONE);
    Request(HOSTIO_TELL, 4, index);
    EXPECT_EQ(Result(), data.size());
    Request(HOSTIO_FLUSH, 4, index);
    EXPECT_EQ(StatusWord(), HOSTIO_DONE);
    WithParams(HOSTIO_READ, {index, 10, kOut});
    EXPECT_EQ(StatusWord(), HOSTIO_FAILED) << "a write-only file cannot be read";
    Request(HOSTIO_CLOSE, 4, index);
    EXPECT_EQ(StatusWord(), HOSTIO_DONE);
    EXPECT_EQ(Slurp(name), data);
    EXPECT_EQ(service.Files().Find(index, HostFileTable::File), nullptr);
    EXPECT_EQ(fs::status(name).permissions() & fs::perms::all,
              (fs::perms::owner_read | fs::perms::owner_write) & ~fs::perms(umask(umask(0))));

    ASSERT_EQ(OpenFile(name, "r"), 1);
    // Closing released index 3, so the second open gets it again.
    ASSERT_EQ(Result(), index);
    Request(HOSTIO_FILE_SIZE, 4, index);
    EXPECT_EQ(Result(), data.size());
    // The words are index, offset and origin. Origin 2 counts from the end, so -100 leads to 9900
    // and only 100 of the 1000 bytes asked for exist.
    WithParams(HOSTIO_SEEK, {index, static_cast<std::uint32_t>(-100), 2});
    EXPECT_EQ(StatusWord(), HOSTIO_DONE);
    WithParams(HOSTIO_READ, {index, 1000, kOut});
    EXPECT_EQ(Result(), 100u) << "the read ends with the file";
    EXPECT_EQ(target.GetBytes(kOut, 100), data.substr(data.size() - 100));
    WithParams(HOSTIO_SEEK, {index, 5000, 0});
    // Origin 1 counts from the current position: 5000 + 10 is 5010.
    WithParams(HOSTIO_SEEK, {index, 10, 1});
    Request(HOSTIO_TELL, 4, index);
    EXPECT_EQ(Result(), 5010u);
    // An unknown origin is refused and must not move the position. The next read proves it by
    // starting at 5010 and returning the remaining 4990 bytes.
    WithParams(HOSTIO_SEEK, {index, 0, 3});
    EXPECT_EQ(StatusWord(), HOSTIO_FAILED);
    WithParams(HOSTIO_READ, {index, 6000, kOut});
    EXPECT_EQ(Result(), data.size() - 5010);
    EXPECT_EQ(target.GetBytes(kOut, data.size() - 5010), data.substr(5010));
    // Only 4 of the 10 destination bytes are inside memory. With nothing left to read there is
    // nothing to store, so the request succeeds; after the seek back to the start the same
    // destination fails.
    WithParams(HOSTIO_READ, {index, 10, kBase + kMemorySize - 4});
    EXPECT_EQ(StatusWord(), HOSTIO_DONE) << "at the end of the file nothing is written";
    WithParams(HOSTIO_SEEK, {index, 0, 0});
    WithParams(HOSTIO_READ, {index, 10, kBase + kMemorySize - 4});
    EXPECT_EQ(Result(), 0u);
    EXPECT_EQ(StatusWord(), HOSTIO_FAILED) << "a destination outside memory";
}

TEST_F(HostIoTest, OpeningTakesTheFirstFreeIndexAndAppends) {
    std::vector<std::uint32_t> indices;
    for (const char *name : {"a", "b", "c"}) {
        WithParams(HOSTIO_OPEN_FLAGS, {static_cast<std::uint32_t>(Path(name).size()), Text(Path(name)),
                                       HOSTFILE_WRITE | HOSTFILE_CREATE | HOSTFILE_APPEND, 0});
        ASSERT_EQ(StatusWord(), HOSTIO_DONE) << name;
        indices.push_back(Result());
    }
    EXPECT_EQ(indices, (std::vector<std::uint32_t>{3, 4, 5}));
    Request(HOSTIO_CLOSE, 4, 3);
    OpenFile(Path("b"), "a");
    // Index 3 is the lowest free one, below 4 and 5 which are still in use.
    EXPECT_EQ(Result(), 3u);
    EXPECT_EQ(service.Files().Count(), 6u);
    target.PutBytes(kText + 0x2000, "xy");
    WithParams(HOSTIO_WRITE, {4, 1, kText + 0x2000});
    WithParams(HOSTIO_WRITE, {3, 2, kText + 0x2000});
    // File b is open twice, through 4 and 3, each with its own position. Appending puts "x" and
    // then "xy" at the current end, giving "xxy"; without it the second write would start at
    // offset 0 and leave "xy". Both files are still open, so the bytes must reach the host without
    // a flush or close.
    EXPECT_EQ(Slurp(Path("b")), "xxy");

    OpenFile(Path("missing"), "r");
    EXPECT_EQ(StatusWord(), HOSTIO_FAILED);
    EXPECT_EQ(Result(), 0u);
    WithParams(HOSTIO_OPEN_MODE, {4097, kText, 1, kText});
    EXPECT_EQ(StatusWord(), HOSTIO_FAILED) << "a name longer than 4096 bytes";
    // The name is said to be 4 bytes long, but only 2 are left before memory ends.
    WithParams(HOSTIO_OPEN_MODE, {4, kBase + kMemorySize - 2, 1, kText});
    EXPECT_EQ(StatusWord(), HOSTIO_FAILED) << "a name outside memory";

    service.CloseInformFiles();
    // Closing empties the whole table, the console entries included; initialising puts those three
    // back, while index 4 stays gone.
    EXPECT_EQ(service.Files().Count(), 0u);
    service.InitInformService(&target);
    EXPECT_EQ(service.Files().Count(), 3u);
    Request(HOSTIO_TELL, 4, 4);
    EXPECT_EQ(StatusWord(), HOSTIO_FAILED);
}

TEST_F(HostIoTest, Environment) {
    setenv("HOSTIO_TEST_VALUE", "123456789", 1);
    unsetenv("HOSTIO_TEST_UNSET");
    const std::string name = "HOSTIO_TEST_VALUE";
    const struct {
        const char *name;
        std::uint32_t size;
        std::uint32_t result, status;
        std::string written; // the bytes at the buffer afterwards, from "########"
    } cases[] = {
        {"HOSTIO_TEST_VALUE", 4, 10, HOSTIO_DONE, std::string("123\0######", 10)},
        {"HOSTIO_TEST_VALUE", 100, 10, HOSTIO_DONE, std::string("123456789\0", 10)},
        {"HOSTIO_TEST_VALUE", 10, 10, HOSTIO_DONE, std::string("123456789\0", 10)},
        {"HOSTIO_TEST_VALUE", 1, 10, HOSTIO_DONE, std::string("\0#########", 10)},
        {"HOSTIO_TEST_VALUE", 0, 10, HOSTIO_DONE, "##########"},
        {"HOSTIO_TEST_UNSET", 100, 0, HOSTIO_FAILED, "##########"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.size);
        // Eleven signs from one byte before the buffer: ten show how far the service wrote, the
        // first that it did not write in front of the buffer.
        target.PutBytes(kOut - 1, "###########");
        WithParams(HOSTIO_ENVIRONMENT,
                   {static_cast<std::uint32_t>(std::strlen(c.name)), Text(c.name), c.size, kOut});
        EXPECT_EQ(Result(), c.result);
        EXPECT_EQ(StatusWord(), c.status);
        EXPECT_EQ(target.GetBytes(kOut, 10), c.written);
        EXPECT_EQ(target.GetBytes(kOut - 1, 1), "#");
    }
    WithParams(HOSTIO_ENVIRONMENT, {5000, kText, 100, kOut});
    EXPECT_EQ(StatusWord(), HOSTIO_FAILED);
}

TEST_F(HostIoTest, DirectoryListing) {
    for (const char *name : {"one", "two", "a-much-longer-name"})
        std::ofstream(Path(name)) << "x";
    const std::string longName(250, 'n');
    std::ofstream(Path(longName)) << "x";
    const std::string listed = dir.string();
    WithParams(HOSTIO_OPEN_DIRECTORY, {static_cast<std::uint32_t>(listed.size()), Text(listed), 0, 0});
    ASSERT_EQ(StatusWord(), HOSTIO_DONE);
    const std::uint32_t index = Result();

    std::set<std::string> names;
    // The bound only stops a service that never reports the end. Six entries are expected, and the
    // request after the last one fails, which is how the end of the listing is told.
    for (int i = 0; i < 20; ++i) {
        // Refilled for each entry so that nothing of the one before can pass for new data. The
        // extra byte lies just behind the record and must survive.
        target.PutBytes(kOut, std::string(DirectoryEntrySize + 1, '#'));
        WithParams(HOSTIO_READ_DIRECTORY, {index, kOut, 0});
        if (StatusWord() != HOSTIO_DONE)
            break;
        EXPECT_EQ(target.GetBytes(kOut, 12), std::string(12, '\0'));
        // The name starts 12 bytes into the record and is read up to its NUL.
        const std::string name(reinterpret_cast<const char *>(target.At(kOut + 12)));
        names.insert(name);
        EXPECT_EQ(target.GetBytes(kOut + DirectoryEntrySize, 1), "#");
    }
    EXPECT_EQ(StatusWord(), HOSTIO_FAILED);
    // A set, because the host lists entries in no fixed order.
    EXPECT_EQ(names, (std::set<std::string>{".", "..", "one", "two", "a-much-longer-name", longName}));

    // The table knows which kind each index is. The refused close must leave the entry in place,
    // or the directory close after it could not succeed.
    Request(HOSTIO_CLOSE, 4, index);
    EXPECT_EQ(StatusWord(), HOSTIO_FAILED) << "a directory is not a file";
    Request(HOSTIO_CLOSE_DIRECTORY, 4, index);
    EXPECT_EQ(StatusWord(), HOSTIO_DONE);
    Request(HOSTIO_CLOSE_DIRECTORY, 4, index);
    EXPECT_EQ(StatusWord(), HOSTIO_FAILED);

    const std::string missing = Path("nowhere");
    WithParams(HOSTIO_OPEN_DIRECTORY, {static_cast<std::uint32_t>(missing.size()), Text(missing), 0, 0});
    EXPECT_EQ(StatusWord(), HOSTIO_FAILED);
}

TEST_F(HostIoTest, DirectoryEntryNameIsCutToFitTheRecord) {
    // Names of 255 bytes are the longest the host allows: the record holds 254 of them and the NUL.
    const std::string longName(255, 'L');
    std::ofstream(Path(longName)) << "x";
    const std::string listed = dir.string();
    WithParams(HOSTIO_OPEN_DIRECTORY, {static_cast<std::uint32_t>(listed.size()), Text(listed), 0, 0});
    const std::uint32_t index = Result();
    bool seen = false;
    // Five rounds are enough for ".", ".." and the one file, in whatever order they come.
    for (int i = 0; i < 5; ++i) {
        target.PutBytes(kOut, std::string(DirectoryEntrySize + 1, '#'));
        WithParams(HOSTIO_READ_DIRECTORY, {index, kOut, 0});
        if (target.memory[kOut - kBase + 12] == 'L') {
            seen = true;
            // The NUL has to fit inside the record too, so the 255th letter is the one given up;
            // the byte behind the record stays as it was.
            EXPECT_EQ(target.GetBytes(kOut + 12, 255), std::string(254, 'L') + '\0');
            EXPECT_EQ(target.GetBytes(kOut + DirectoryEntrySize, 1), "#");
        }
    }
    EXPECT_TRUE(seen);
}

TEST_F(HostIoTest, StatByNameAndByIndex) {
    const std::string name = Path("stat-me");
    // The temporary stream closes at the end of this statement, so the size and times are final
    // before stat reads them.
    std::ofstream(name) << "twelve bytes";
    struct stat info;
    ASSERT_EQ(stat(name.c_str(), &info), 0);
    auto check = [&](const char *what) {
        SCOPED_TRACE(what);
        EXPECT_EQ(StatusWord(), HOSTIO_DONE);
        EXPECT_EQ(target.Get(kOut), info.st_mode & 0xFFFFu);
        EXPECT_EQ(target.Get(kOut) & 0xF000u, 0x8000u);
        // The record keeps only the low 16 bits of the inode number and of the mode.
        EXPECT_EQ(target.Get(kOut + 4), info.st_ino & 0xFFFFu);
        EXPECT_EQ(target.Get(kOut + 16), 1u);
        // The user id is cut to 16 bits and then sign-extended: 40000 becomes -25536, stored as
        // 0xFFFF9C40.
        EXPECT_EQ(target.Get(kOut + 20), static_cast<std::uint32_t>(static_cast<std::int32_t>(
                                             static_cast<std::int16_t>(info.st_uid))));
        EXPECT_EQ(target.Get(kOut + 28), 12u);
        EXPECT_EQ(target.Get(kOut + 36), static_cast<std::uint32_t>(info.st_mtime));
        EXPECT_EQ(target.Get(kOut + 40), static_cast<std::uint32_t>(info.st_ctime));
    };
    WithParams(HOSTIO_STAT_NAME, {kOut, static_cast<std::uint32_t>(name.size()), Text(name)});
    check("by name");
    // Wipes the first record, otherwise the check by index could pass on what the check by name
    // left there.
    std::memset(target.At(kOut), 0, StatRecordSize);
    OpenFile(name, "r");
    WithParams(HOSTIO_STAT_INDEX, {kOut, Result()});
    check("by index");

    WithParams(HOSTIO_STAT_NAME, {kOut, static_cast<std::uint32_t>(dir.string().size()), Text(dir.string())});
    EXPECT_EQ(target.Get(kOut) & 0xF000u, 0x4000u);
    WithParams(HOSTIO_STAT_NAME, {kOut, 3, Text("/no")});
    EXPECT_EQ(StatusWord(), HOSTIO_FAILED);
    WithParams(HOSTIO_STAT_INDEX, {kOut, 9});
    EXPECT_EQ(StatusWord(), HOSTIO_FAILED);
    WithParams(HOSTIO_STAT_NAME,
               {kBase + kMemorySize - 8, static_cast<std::uint32_t>(name.size()), Text(name)});
    EXPECT_EQ(StatusWord(), HOSTIO_FAILED) << "a record outside memory";
}

TEST_F(HostIoTest, ReinitialisingClosesWhatTheTargetOpened) {
    OpenFile(Path("kept"), "w");
    // The descriptor is copied out first, because the table's entry is gone after initialising. Do
    // not open anything between here and the fcntl below: the host could give out the same number
    // again.
    const int fd = static_cast<int>(service.Files().Find(Result(), HostFileTable::File)->handle);
    service.InitInformService(&target);
    EXPECT_EQ(fcntl(fd, F_GETFD), -1);
    EXPECT_EQ(service.Files().Count(), 3u);
}

// ---------------------------------------------------------------------------------------------
// The README's table of codes, served row by row as written: each row says what argument 1 and
// argument 2 hold (a number, a named value, or a block of named words at argument 2's address), and
// the scenario below gives the named values and checks what the request did. A row whose layout
// differs from the service's reads the wrong words and fails its check.

struct TableRow {
    // The cells as text, without outer spaces. Names in them get their numbers only when a code is
    // served.
    std::string argument1, argument2;
};

// Removes spaces only, not tabs. A text of nothing but spaces becomes empty.
std::string Trim(std::string text) {
    const auto first = text.find_first_not_of(' ');
    const auto last = text.find_last_not_of(' ');
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

// Keeps empty parts, so cells and words hold their positions: "a,,b" gives three parts, and an
// empty text gives one empty part.
std::vector<std::string> SplitOn(const std::string &text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    for (char c : text) {
        if (c == separator) {
            parts.push_back(Trim(part));
            part.clear();
        } else {
            part += c;
        }
    }
    parts.push_back(Trim(part));
    return parts;
}

std::map<std::uint32_t, TableRow> ReadmeTable() {
    std::ifstream in(QP44_HOSTIO_README);
    std::map<std::uint32_t, TableRow> rows;
    for (std::string line; std::getline(in, line);) {
        // Table rows for codes start with a bar, a space and a digit, which leaves out the
        // heading, the rule below it and all other text.
        if (line.size() < 3 || line[0] != '|' || !std::isdigit(static_cast<unsigned char>(line[2])))
            continue;
        // Drops the first and last character, meant to be the outer bars. A space after the last
        // bar would take its place, leave the bar in and make six cells, which is reported as a
        // failure.
        const std::vector<std::string> cells = SplitOn(line.substr(1, line.size() - 2), '|');
        if (cells.size() != 5) {
            ADD_FAILURE() << "a row of five cells: " << line;
            continue;
        }
        // The first cell may list several codes separated by commas, and all of them share the
        // row. If a code appears twice, the later row replaces the earlier one.
        for (const std::string &code : SplitOn(cells[0], ','))
            rows[static_cast<std::uint32_t>(std::stoul(code))] = {cells[2], cells[3]};
    }
    return rows;
}

class ReadmeTableTest : public HostIoTest {
  protected:
    void SetUp() override {
        HostIoTest::SetUp();
        table = ReadmeTable();
    }

    std::uint32_t Resolve(const std::string &word) {
        if (word == "-")
            return 0;
        // Base 0 lets the table write numbers in decimal or with 0x, but also means that a leading
        // 0 is read as octal. An empty word is no digit and ends in the failure below.
        if (std::isdigit(static_cast<unsigned char>(word[0])))
            return static_cast<std::uint32_t>(std::stoul(word, nullptr, 0));
        const auto found = values.find(word);
        if (found == values.end()) {
            ADD_FAILURE() << "the table names \"" << word << "\", which the scenario does not give";
            return 0;
        }
        return found->second;
    }

    // Serves code with its arguments laid out as the table says; the status word of the reply.
    std::uint32_t Serve(std::uint32_t code) {
        const auto row = table.find(code);
        if (row == table.end()) {
            ADD_FAILURE() << "code " << code << " is not in the table";
            return 0;
        }
        SCOPED_TRACE("code " + std::to_string(code));
        std::uint32_t argument2 = 0;
        const std::string block = "block:";
        // Puts the named words at kParams in the order listed, four bytes each. "block: a, b" sets
        // argument 2 to kParams, with a at offset 0 and b at offset 4; argument 1, the block's
        // size, still comes from the table's own cell.
        if (row->second.argument2.rfind(block, 0) == 0) {
            const std::vector<std::string> words = SplitOn(row->second.argument2.substr(block.size()), ',');
            for (std::size_t i = 0; i < words.size(); ++i)
                target.Put(kParams + 4 * static_cast<std::uint32_t>(i), Resolve(words[i]));
            argument2 = kParams;
        } else {
            argument2 = Resolve(row->second.argument2);
        }
        EXPECT_EQ(Request(code, Resolve(row->second.argument1), argument2), 1);
        return StatusWord();
    }

    std::map<std::uint32_t, TableRow> table;
    // Stays in force from one Serve to the next, so a scenario sets only what changes, and must do
    // so before the code is served.
    std::map<std::string, std::uint32_t> values;
};

TEST_F(ReadmeTableTest, EveryCodeServedAsTheTableLaysItOut) {
    // Names every code without a row at the start; Serve alone would report only those the
    // scenario gets to.
    for (std::uint32_t code : {10, 11, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 40, 41, 42,
                               43, 44, 45})
        EXPECT_TRUE(table.count(code)) << "code " << code << " has a row";

    target.PutBytes(kText, "hello");
    values = {{"length", 5}, {"address", kText}, {"status", 7}};
    EXPECT_EQ(Serve(HOSTIO_WRITE_TEXT), HOSTIO_DONE);
    EXPECT_EQ(target.out, "hello");
    EXPECT_EQ(Serve(HOSTIO_EXIT), HOSTIO_DONE);
    EXPECT_EQ(target.exits, (std::vector<std::int32_t>{7}));
    EXPECT_EQ(Serve(HOSTIO_DEBUGGER_COMMAND), HOSTIO_DONE);
    ASSERT_EQ(target.remote.size(), 4u);
    EXPECT_EQ(target.remote[0], 5u);
    EXPECT_EQ(target.remote[1], kText);

    // A file written through one index, read back through another.
    const std::string name = Path("table.bin");
    const std::string data = "0123456789abcdef";
    const std::uint32_t nameAddress = Text(name, kText + 0x100);
    target.PutBytes(kText + 0x800, data);
    // Assigning a new map drops the names of the step before, so a row that asks for a name not
    // given here fails instead of using an old value.
    values = {{"name length", static_cast<std::uint32_t>(name.size())},
              {"name address", nameAddress},
              {"flags", HOSTFILE_WRITE | HOSTFILE_CREATE | HOSTFILE_TRUNCATE}};
    ASSERT_EQ(Serve(HOSTIO_OPEN_FLAGS), HOSTIO_DONE);
    values["index"] = Result();
    values["length"] = static_cast<std::uint32_t>(data.size());
    values["address"] = kText + 0x800;
    EXPECT_EQ(Serve(HOSTIO_WRITE), HOSTIO_DONE);
    EXPECT_EQ(Result(), data.size());
    EXPECT_EQ(Serve(HOSTIO_FLUSH), HOSTIO_DONE);
    EXPECT_EQ(Serve(HOSTIO_TELL), HOSTIO_DONE);
    EXPECT_EQ(Result(), data.size());
    EXPECT_EQ(Serve(HOSTIO_CLOSE), HOSTIO_DONE);
    EXPECT_EQ(Slurp(name), data);

    values["mode length"] = 1;
    values["mode address"] = Text("r", kText + 0x700);
    ASSERT_EQ(Serve(HOSTIO_OPEN_MODE), HOSTIO_DONE);
    values["index"] = Result();
    EXPECT_EQ(Serve(HOSTIO_FILE_SIZE), HOSTIO_DONE);
    EXPECT_EQ(Result(), data.size());
    // Six before the end of 16 bytes is position 10, so the read asking for 100 gets the 6 bytes
    // "abcdef".
    values["offset"] = static_cast<std::uint32_t>(-6);
    values["origin"] = 2;
    EXPECT_EQ(Serve(HOSTIO_SEEK), HOSTIO_DONE);
    values["length"] = 100;
    values["address"] = kOut;
    EXPECT_EQ(Serve(HOSTIO_READ), HOSTIO_DONE);
    EXPECT_EQ(Result(), 6u);
    EXPECT_EQ(target.GetBytes(kOut, 6), data.substr(data.size() - 6));
    values["record address"] = kOut + 0x100;
    EXPECT_EQ(Serve(HOSTIO_STAT_INDEX), HOSTIO_DONE);
    EXPECT_EQ(target.Get(kOut + 0x100 + 28), data.size());
    // Clears the size that the request by index stored, so that the request by name has to write
    // it itself. The name values are still those set before the file was opened.
    target.Put(kOut + 0x100 + 28, 0);
    EXPECT_EQ(Serve(HOSTIO_STAT_NAME), HOSTIO_DONE);
    EXPECT_EQ(target.Get(kOut + 0x100 + 28), data.size());
    EXPECT_EQ(Serve(HOSTIO_CLOSE), HOSTIO_DONE);

    setenv("HOSTIO_TABLE_VALUE", "abc", 1);
    values["name length"] = 18;
    // Overwrites the file's name in target memory, so the requests that need that name must come
    // before this. The 18 above is the length of this text.
    values["name address"] = Text("HOSTIO_TABLE_VALUE", kText + 0x100);
    values["buffer size"] = 16;
    values["buffer address"] = kOut + 0x200;
    EXPECT_EQ(Serve(HOSTIO_ENVIRONMENT), HOSTIO_DONE);
    // Three characters and the NUL.
    EXPECT_EQ(Result(), 4u);
    EXPECT_EQ(target.GetBytes(kOut + 0x200, 4), std::string("abc\0", 4));

    values["name length"] = static_cast<std::uint32_t>(dir.string().size());
    values["name address"] = Text(dir.string(), kText + 0x100);
    ASSERT_EQ(Serve(HOSTIO_OPEN_DIRECTORY), HOSTIO_DONE);
    values["index"] = Result();
    values["entry address"] = kOut + 0x400;
    target.PutBytes(kOut + 0x400 + 12, "#");
    EXPECT_EQ(Serve(HOSTIO_READ_DIRECTORY), HOSTIO_DONE);
    EXPECT_NE(target.GetBytes(kOut + 0x400 + 12, 1), "#") << "an entry's name was written";
    EXPECT_EQ(Serve(HOSTIO_CLOSE_DIRECTORY), HOSTIO_DONE);

    target.line = "typed";
    // Lets the line be answered inside the callback. Otherwise the request would still be open
    // when Serve reads the status word.
    target.deliverNow = &service;
    values["length"] = 100;
    values["address"] = kOut + 0x600;
    EXPECT_EQ(Serve(HOSTIO_READ_LINE), HOSTIO_DONE);
    EXPECT_EQ(target.GetBytes(kOut + 0x600, 5), "typed");

    EXPECT_EQ(Serve(HOSTIO_TIME), HOSTIO_DONE);
    target.polledKey = 'k';
    EXPECT_EQ(Serve(HOSTIO_POLL_KEY), HOSTIO_DONE);
    EXPECT_EQ(Result(), static_cast<std::uint32_t>('k'));
    // RequestKey never delivers anything, so this request stays unanswered and only the call to
    // the terminal is checked. The end of the program is then served while the key is still
    // awaited.
    Serve(HOSTIO_READ_KEY);
    EXPECT_EQ(target.keyRequests, 1);
    Serve(HOSTIO_PROGRAM_ENDED);
    EXPECT_TRUE(ended);
}

} // namespace

// Jump trace on the host: the trace store and its reader, the trace data file reader, and the trace
// configuration driven through the trace commands over a space whose trace interface the test
// scripts.
#include "debugger/engine/commands.h"
#include "debugger/engine/debugcontext.h"
#include "debugger/engine/spacetable.h"
#include "debugger/engine/tests/testfrontend.h"
#include "debugger/engine/textformat.h"
#include "debugger/exec/exec.h"
#include "debugger/exec/tests/fakes.h"
#include "debugger/symbols/program.h"
#include "debugger/symbols/symbols.h"
#include "debugger/target/targetspace.h"
#include "debugger/target/traceconfig.h"
#include "debugger/target/tracestore.h"
#include "support/base/searchpath.h"
#include "support/cl/cl.h"
#include "tests/tools/filesizelimit.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// ---- The store and its reader ----

std::vector<std::uint32_t> Walk(const TraceStore &store, std::int64_t from = 0) {
    // An empty result has two causes, an empty store or a start that Seek refuses, so callers that
    // take front() must pass a position inside the store.
    std::vector<std::uint32_t> words;
    TraceReader reader(&store);
    if (!reader.Seek(from))
        return words;
    // AtEnd is asked before each Word, because Word gives 0 where there is nothing to read and
    // that would look like a traced word.
    for (; !reader.AtEnd(); reader.Advance())
        words.push_back(reader.Word());
    return words;
}

// With the default start, the word at position i is i + 1. Position and value thus differ by one,
// and 0, the reader's answer for no word, does not occur in such data.
std::vector<std::uint32_t> Sequence(std::size_t count, std::uint32_t first = 1) {
    std::vector<std::uint32_t> words(count);
    std::iota(words.begin(), words.end(), first);
    return words;
}

TEST(TraceStoreTest, BlocksFillAndTheReaderWalksAcrossTheirBoundaries) {
    // The expected counts are written in terms of the block size. The 70,000-word cases need it to
    // be below 70,000 and at least 35,000 to come out as two blocks.
    constexpr std::size_t kBlock = TraceStore::kBlockWords;
    struct Case {
        const char *name;
        std::vector<std::size_t> appends; // bulk appends of consecutive words, 1 = one word
        std::size_t blocks;
        // Words in the last block. A block filled to the brim reports its full size, not 0, since
        // no empty block is opened behind it.
        std::size_t lastCount;
    };
    // The topped-up case adds 100 + (kBlock - 50) + 3 * kBlock = 4 * kBlock + 50 words, hence five
    // blocks with 50 words in the last. The final case adds 3 * kBlock + 3 words, hence four
    // blocks and 3.
    const Case cases[] = {
        {"70,000 words one by one", std::vector<std::size_t>(70000, 1), 2, 70000 - kBlock},
        {"70,000 words at once", {70000}, 2, 70000 - kBlock},
        {"exactly one block", {kBlock}, 1, kBlock},
        {"a block and one word", {kBlock, 1}, 2, 1},
        {"a partial block topped up past its end", {100, kBlock - 50, 3 * kBlock}, 5, 50},
        {"three blocks at once behind one word", {1, 3 * kBlock + 2}, 4, 3},
    };
    for (const Case &c : cases) {
        TraceStore store;
        std::size_t total = 0;
        for (std::size_t n : c.appends) {
            // A count of one goes through the single-word overload and larger counts through the
            // vector one. Both carry on the numbering at total + 1, so the finished store has to
            // equal Sequence(total) however it was filled.
            if (n == 1)
                store.Append(static_cast<std::uint32_t>(total + 1));
            else
                store.Append(Sequence(n, static_cast<std::uint32_t>(total + 1)));
            total += n;
        }
        EXPECT_EQ(store.Total(), total) << c.name;
        EXPECT_EQ(store.BlockCount(), c.blocks) << c.name;
        EXPECT_EQ(store.LastCount(), c.lastCount) << c.name;
        // The outer links of the block chain must be null at both ends, whether there is one block
        // or several.
        EXPECT_EQ(store.First()->previous, nullptr) << c.name;
        EXPECT_EQ(store.Last()->next, nullptr) << c.name;
        EXPECT_EQ(Walk(store), Sequence(total)) << c.name;
        // A seek onto the first word of the second block lands there.
        if (total > kBlock) {
            // Position kBlock holds the value kBlock + 1. The guard leaves out the case of exactly
            // one block, where that position lies past the end and front() would be called on an
            // empty vector.
            EXPECT_EQ(Walk(store, kBlock).front(), kBlock + 1) << c.name;
        }
    }
}

TEST(TraceStoreTest, SeekRefusesWordsOutsideTheStore) {
    // With no blocks at all the reader is at its end from the start, and even position 0 is
    // refused because no word is there.
    TraceStore empty;
    TraceReader nothing(&empty);
    EXPECT_TRUE(nothing.AtEnd());
    EXPECT_EQ(nothing.Word(), 0u);
    EXPECT_FALSE(nothing.Seek(0));

    TraceStore store;
    store.Append(Sequence(70000));
    TraceReader reader(&store);
    // Valid positions run from 0 to 69999. The last value, 2^40, has only zeros in its low 32
    // bits, so a position cut to 32 bits would wrongly pass as 0.
    for (std::int64_t n : {std::int64_t{-1}, std::int64_t{70000}, std::int64_t{70001}, std::int64_t{1} << 40})
        EXPECT_FALSE(reader.Seek(n)) << n;
    EXPECT_TRUE(reader.Seek(69999));
    EXPECT_EQ(reader.Word(), 70000u);
    // The end can be reached by advancing from the last word although Seek refuses position 70000.
    // Rewind then works from that end state too.
    reader.Advance();
    EXPECT_TRUE(reader.AtEnd());
    reader.Rewind();
    EXPECT_EQ(reader.Word(), 1u);
}

// ---- Data file lines ----

TEST(TraceFileTest, LinesGiveTheirLeadingNumber) {
    struct Case {
        const char *line;
        bool found;
        std::uint32_t word;
    };
    // The prefix must be a lower-case "0x" in the first column. What follows it is read leniently:
    // a sign is accepted, so "0x-1" becomes 1 negated modulo 2^32, which is 0xffffffff.
    const Case cases[] = {
        {"0x80001234\n", true, 0x80001234u},
        {"0x0000abcd <prog.c 12, 0> in main()\n", true, 0xabcd},
        {"0xFFFFFFFF", true, 0xffffffffu},
        {"0x1 trailing", true, 1},
        {"0x  12\n", true, 0x12}, // blanks after the prefix, as "0x%x" takes them
        {"0x0x20\n", true, 0x20}, // a second prefix, likewise
        {"0x-1\n", true, 0xffffffffu},
        {"0x\n", false, 0},
        {"12345678\n", false, 0},
        {" 0x12\n", false, 0},
        {"0X12\n", false, 0},
        {"# a comment\n", false, 0},
        {"", false, 0},
    };
    for (const Case &c : cases) {
        std::uint32_t word = 0;
        EXPECT_EQ(ParseTraceLine(c.line, &word), c.found) << c.line;
        // The word is compared only where a number is expected, so the table sets no rule for what
        // a refused line leaves in the output.
        if (c.found) {
            EXPECT_EQ(word, c.word) << c.line;
        }
    }
}

TEST(TraceFileTest, LongLinesNeverSpillIntoTheNextRecord) {
    // A line far longer than what is looked at, whose tail looks like a record of its own.
    const std::string text = "0x00000001" + std::string(300, ' ') + "\n0x00000002\n" + std::string(254, 'x') +
                             "0x9\n" + std::string(400, 'y') + "0x00000003\n0x00000004";
    // The stream reads straight from the string's memory, so text must outlive it. Casting away
    // const is acceptable because mode "r" does not write.
    std::FILE *file = fmemopen(const_cast<char *>(text.data()), text.size(), "r");
    ASSERT_NE(file, nullptr);
    TraceStore store;
    std::int64_t count = 0;
    EXPECT_EQ(ReadTraceData(file, store, &count), TraceFileStatus::kEnd);
    std::fclose(file);
    // The third line would yield 9 to a reader that took it in pieces of 254 characters, and the
    // fourth hides a 3 behind 400 letters. Neither starts with the prefix, so only 1, 2 and 4
    // count, the last without a newline behind it.
    EXPECT_EQ(count, 3);
    EXPECT_EQ(Walk(store), (std::vector<std::uint32_t>{1, 2, 4}));
}

// ---- The trace configuration over a scripted space ----

// A core-dump space whose trace interface logs every call and delivers the words the test queues.
class TraceSpace : public FakeSpace {
  public:
    // Reads six words from w and logs them, so tests can compare the whole call as one string. It
    // also marks the buffer as set up, which lasts until TraceReset.
    void SetJumpTrace(const std::uint32_t *w) override {
        log.push_back(FormatText("SetJumpTrace 0x%08x %u %u %u %u %u", w[0], w[1], w[2], w[3], w[4], w[5]));
        setUp = 1;
    }
    void TraceOn() override {
        log.push_back("TraceOn");
        on = 1;
    }
    void TraceOff() override {
        log.push_back("TraceOff");
        on = 0;
    }
    // The size is in bytes and is rounded down to whole words. Delivered words leave the queue, so
    // a later call goes on where this one stopped.
    int TraceGetTrace(unsigned char *buffer, std::uint32_t size) override {
        log.push_back(FormatText("TraceGetTrace %u", size));
        std::size_t words = std::min<std::size_t>(pending.size(), size / 4);
        // An empty vector may hand out a null data pointer, which memcpy must not be given even
        // for a length of zero.
        if (words > 0)
            std::memcpy(buffer, pending.data(), words * 4);
        pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(words));
        // A claim changes only the number returned, not what was copied, so a test can make the
        // target report more than it delivered.
        return claimedBytes >= 0 ? claimedBytes : static_cast<int>(words * 4);
    }
    // Clears the set-up mark but leaves the on state and the queued words alone.
    void TraceReset() override {
        log.push_back("TraceReset");
        setUp = 0;
    }
    int IsTraceBufferSetup() override { return setUp; }
    int GetTraceState() override { return on; }

    // Words still to be delivered, oldest first.
    std::vector<std::uint32_t> pending;
    int claimedBytes = -1; // what TraceGetTrace claims to deliver when not negative
    int setUp = 0;
    int on = 0;
};

class TraceConfigTest : public testing::Test {
  protected:
    // Runs once before the first test of the suite, so what is installed here is shared by the
    // tests and not repeated for each.
    static void SetUpTestSuite() {
        InstallSymbols();
        InstallExec();
        InstallTarget();
    }
    void SetUp() override {
        // The starting directory is noted before the move, because TearDown returns to it. Each
        // test gets a working directory of its own, as the dump and load commands use plain
        // relative file names.
        home = fs::current_path();
        std::string tmpl = (fs::temp_directory_path() / "tracecfg.XXXXXX").string();
        // mkdtemp replaces the X characters in place, so it needs a writable string, and the name
        // is final only after the call.
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
        fs::current_path(dir);
        const char *source = std::getenv("QP44_TEST_SRC");
        // A fatal failure here ends the set-up and the test body is not run, so the variable must
        // be set for these tests to run at all.
        ASSERT_NE(source, nullptr);
        frontEnd.Ok(std::string("include ") + source + "/stdcfg/qp44run.cfg");
        // The fixture keeps a plain pointer for scripting the space and does not delete it;
        // TearDown empties the table instead. Making it the context's space is what aims the trace
        // commands at it.
        space = new TraceSpace;
        frontEnd.spaceTable->Add(space);
        frontEnd.spaceTable->context->SetSpace(space->spaceid);
    }
    void TearDown() override {
        Programs().DeleteAll();
        frontEnd.spaceTable->DeleteAll();
        // The process has to leave the temporary directory before that directory is removed.
        fs::current_path(home);
        fs::remove_all(dir);
        // This variable lives outside the fixture, so without the removal a value set by one test
        // would carry over into the next.
        clremovevariable("CPUType");
    }

    TraceConfig &Config() { return TraceConfigOf(space); }
    // Adds an event of the action on the space to the table; its id.
    std::int32_t AddEvent(std::uint32_t action) {
        auto *event = new TestEvent(space);
        // The action decides how the trace commands treat the event: those for trace start and
        // trace stop are removed by trace -on and -off, while kActionStop is left in place.
        event->action = action;
        Events().Add(event);
        return event->eventid;
    }
    // Replaces whatever is still queued, then has the configuration fetch the words through
    // TraceGetTrace as it would from a real target.
    void Upload(std::vector<std::uint32_t> words) {
        space->pending = std::move(words);
        Config().Upload();
    }
    // A missing file reads as an empty string, just like an empty file, so a test that cares about
    // the difference has to check for existence as well.
    static std::string Read(const std::string &name) {
        std::ifstream in(name);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // the next command runs. Earlier contents are replaced.
    static void Write(const std::string &name, const std::string &text) { std::ofstream(name) << text; }

    TestFrontEnd frontEnd;
    TraceSpace *space = nullptr;
    fs::path home;
    fs::path dir;
};

TEST_F(TraceConfigTest, TracebufferProgramsTheTargetLast) {
    // The cases run on one configuration and build on each other. The empty option string at the
    // end therefore repeats the settings of the case before it.
    struct Case {
        const char *options;
        const char *jumpTrace;
    };
    // The logged words are location, size, record bits (2 for from, 4 for to), 0, mode (0
    // one-shot, 1 no wrapping, 2 wrapping) and stall. Given together, -wrap wins over -nowrap,
    // -stall over -nostall and -from over -norecord. A single -f replaces both record bits, so 6
    // becomes 2.
    const Case cases[] = {
        {"-size 1024 -location 0x80010000 -from -to -wrap -nowrap", "SetJumpTrace 0x80010000 1024 6 0 2 0"},
        // Settings not given stay as they were.
        {"-s 64 -l 0x2000 -f", "SetJumpTrace 0x00002000 64 2 0 2 0"},
        {"-t -stall -nowrap", "SetJumpTrace 0x00002000 64 4 0 1 1"},
        {"-st -nost -one", "SetJumpTrace 0x00002000 64 4 0 0 1"},
        {"-nor -now", "SetJumpTrace 0x00002000 64 0 0 1 1"},
        {"-from -norecord -w", "SetJumpTrace 0x00002000 64 2 0 2 1"},
        {"", "SetJumpTrace 0x00002000 64 2 0 2 1"},
    };
    for (const Case &c : cases) {
        space->log.clear();
        frontEnd.Ok(std::string("tracebuffer ") + c.options);
        // The whole log is compared, so the reset must come first and no further target call may
        // slip in.
        EXPECT_EQ(space->log, (std::vector<std::string>{"TraceReset", c.jumpTrace})) << c.options;
    }
    // Sizes of 2^31 words and more are refused, and the size stays.
    for (const char *size : {"4294967295", "2147483648", "-1"}) {
        EXPECT_NE(frontEnd.Fails(std::string("tracebuffer -size ") + size).find("trace buffer size out of range"),
                  std::string::npos)
            << size;
        EXPECT_EQ(Config().Size(), 64) << size;
    }
    // Printing does nothing else.
    space->log.clear();
    // With a print option the -size beside it is ignored: the size stays 64 and the target sees
    // neither a reset nor a new set-up.
    frontEnd.Ok("tracebuffer -p -size 5");
    frontEnd.Ok("tracebuffer -pv -size 5");
    EXPECT_EQ(Config().Size(), 64);
    EXPECT_TRUE(space->log.empty());
}

TEST_F(TraceConfigTest, PrintBufferShowsTheSettings) {
    // Stand for the two jump trace registers, which the test expects only in the verbose form.
    space->words[0x3088] = 0x80010040u;
    space->words[0x308c] = 0x12;
    frontEnd.Ok("tracebuffer -size 1024 -location 0x80010000 -from -to -wrap -nowrap");
    EXPECT_EQ(frontEnd.Ok("tracebuffer -print"), "Size of trace buffer   = 1024 words\n"
                                                 "Base address of buffer = 0x80010000\n"
                                                 "Storing Jump-From addresses\n"
                                                 "Storing Jump-To addresses\n"
                                                 "Not stalling to store trace addresses\n"
                                                 "Wrapping around when jump-trace becomes full\n"
                                                 "Buffer set up\n");
    frontEnd.Ok("tracebuffer -oneshot -stall -norecord");
    // The command before has just marked the buffer as set up through SetJumpTrace, so the mark is
    // cleared by hand to get the other wording.
    space->setUp = 0;
    EXPECT_EQ(frontEnd.Ok("tracebuffer -pv"), "Size of trace buffer   = 1024 words\n"
                                              "Base address of buffer = 0x80010000\n"
                                              "Stalling to store trace addresses\n"
                                              "Downloading when jump-trace becomes full\n"
                                              "Buffer not set up\n"
                                              "DC JUMPTRACE ADDR reg     = 0x80010040\n"
                                              "DC JUMPTRACE PROPS reg    = 0x00000012\n");
}

TEST_F(TraceConfigTest, ResetKeepsTheBufferSettings) {
    frontEnd.Ok("tracebuffer -size 256 -location 0x4000 -to -stall -wrap");
    // One-shot is given in a second command so that it acts on a configuration that already wraps.
    frontEnd.Ok("tracebuffer -oneshot");
    Upload(Sequence(10));
    space->log.clear();
    frontEnd.Ok("trace -reset");
    // Only the reset reaches the target. The settings survive on the host, but no SetJumpTrace
    // follows, so the target is left without a buffer until the next tracebuffer command.
    EXPECT_EQ(space->log, (std::vector<std::string>{"TraceReset"}));
    EXPECT_EQ(Config().Store().Total(), 0u);
    EXPECT_EQ(Config().WordsUploaded(), 0);
    EXPECT_FALSE(Config().OneShot());
    EXPECT_EQ(Config().Size(), 256);
    EXPECT_EQ(Config().Location(), 0x4000u);
    EXPECT_EQ(Config().Record(), TraceConfig::kRecordTo);
    EXPECT_TRUE(Config().Stall());
    EXPECT_FALSE(Config().Wrap()); // one-shot had switched wrapping off
}

TEST_F(TraceConfigTest, UploadsAppendAndAreCounted) {
    // 65536 words of 4 bytes are exactly the 262144 bytes asked of TraceGetTrace, so the first
    // upload fills the transfer buffer. The second brings the remaining 4464 words.
    Upload(Sequence(65536));
    Upload(Sequence(70000 - 65536, 65537));
    EXPECT_EQ(Config().WordsUploaded(), 70000);
    EXPECT_EQ(Config().BuffersUploaded(), 2);
    EXPECT_EQ(Config().Store().BlockCount(), 2u);
    EXPECT_EQ(Walk(Config().Store()), Sequence(70000));
    EXPECT_EQ(space->log.back(), "TraceGetTrace 262144");

    // A kernel that claims more than the buffer holds delivers no more than the buffer.
    space->claimedBytes = 1 << 30;
    // The claim is 2^30 bytes while the queue is empty. The count rises by 65536 words, the
    // capacity of the transfer buffer, and not by 2^28.
    Upload({});
    EXPECT_EQ(Config().WordsUploaded(), 70000 + 65536);
    // A negative value switches the claim off, so TraceGetTrace returns its real count, 0 here.
    // The word count stays, yet the upload still counts as a buffer, which makes four.
    space->claimedBytes = -8;
    Upload({});
    EXPECT_EQ(Config().WordsUploaded(), 70000 + 65536);
    EXPECT_EQ(Config().BuffersUploaded(), 4);

    frontEnd.Ok("trace -clear");
    EXPECT_EQ(Config().WordsUploaded(), 0);
    EXPECT_EQ(Config().BuffersUploaded(), 0);
    EXPECT_EQ(Config().Store().Total(), 0u);
}

TEST_F(TraceConfigTest, PrintShowsCountsAndHowTracingStartsAndStops) {
    // Words are uploaded before any tracebuffer command. Only the two counts are printed then; the
    // start and stop lines appear once a buffer has been set.
    Upload(Sequence(6));
    EXPECT_EQ(frontEnd.Ok("trace -print"), "Number of trace words uploaded to host = 6\n"
                                           "Number of trace buffers uploaded to host = 1\n");
    frontEnd.Ok("tracebuffer -size 64 -location 0x1000 -f");
    EXPECT_EQ(frontEnd.Ok("trace -p"), "Number of trace words uploaded to host = 6\n"
                                       "Number of trace buffers uploaded to host = 1\n"
                                       "Start Type = NONE\n"
                                       "Stop Type = NONE\n");
    space->on = 1;
    EXPECT_NE(frontEnd.Ok("trace -p").find("Start Type = IMMEDIATE\nStop Type = NONE\n"), std::string::npos);
    // Tracing is still on at this point, so the expected EVENT line shows that a start event takes
    // precedence over IMMEDIATE.
    std::int32_t start = AddEvent(kActionTraceStart);
    std::int32_t stop = AddEvent(kActionTraceStop);
    // An ordinary stop event is added last to show that it is not mistaken for the trace stop
    // event.
    AddEvent(kActionStop);
    EXPECT_NE(frontEnd.Ok("trace -p")
                  .find(FormatText("Start Type = EVENT %d\nStop Type = EVENT %d\n", start, stop)),
              std::string::npos);
    // One-shot takes precedence in the stop line over the trace stop event added above.
    frontEnd.Ok("tracebuffer -one");
    EXPECT_NE(frontEnd.Ok("trace -p").find("Stop Type = ONE SHOT\n"), std::string::npos);
}

TEST_F(TraceConfigTest, TracingOnAndOffRemovesTheTraceEvents) {
    frontEnd.Ok("tracebuffer -size 64 -location 0x1000 -f");
    std::int32_t start = AddEvent(kActionTraceStart);
    std::int32_t stop = AddEvent(kActionTraceStop);
    std::int32_t plain = AddEvent(kActionStop);
    space->log.clear();
    frontEnd.Ok("trace -on");
    // The target is switched first and the event removed afterwards. Turning tracing on uses up
    // only the start event; the stop event must stay so that it can still end the trace.
    EXPECT_EQ(space->log, (std::vector<std::string>{"TraceOn", FormatText("Remove %d", start)}));
    EXPECT_EQ(Events().Find(start), nullptr);
    ASSERT_NE(Events().Find(stop), nullptr);
    space->log.clear();
    frontEnd.Ok("trace -off");
    EXPECT_EQ(space->log, (std::vector<std::string>{"TraceOff", FormatText("Remove %d", stop)}));
    EXPECT_EQ(Events().Find(stop), nullptr);
    EXPECT_NE(Events().Find(plain), nullptr);

    // The options run in a fixed order whatever order they are given in: print, reset, clear, on, off.
    AddEvent(kActionTraceStop);
    space->log.clear();
    frontEnd.Ok("trace -off -on -clear -reset -print");
    // The new stop event has id 0 and is removed ahead of TraceReset, so -off finds no event left
    // to remove. Printing and clearing leave no entry in the log.
    EXPECT_EQ(space->log, (std::vector<std::string>{"Remove 0", "TraceReset", "TraceOn", "TraceOff"}));
    space->log.clear();
    EXPECT_EQ(frontEnd.Ok("trace"), "");
    EXPECT_TRUE(space->log.empty());
}

TEST_F(TraceConfigTest, PrintVerboseDumpsTheDebugUnitRegisters) {
    // Listed in the order in which the registers are printed. Each one is given a value that
    // contains its own address, such as 0xd0003004 for 0x3004, so two swapped registers would show
    // in the text.
    const std::uint32_t addresses[] = {0x3004, 0x3000, 0x3008, 0x3088, 0x308c, 0x3020, 0x3024, 0x302c, 0x3040,
                                       0x3044, 0x304c, 0x3060, 0x3064, 0x306c, 0x300c, 0x3080, 0x3084};
    for (std::uint32_t a : addresses)
        space->words[a] = 0xd0000000u | a;
    const std::string text = frontEnd.Ok("trace -pv");
    EXPECT_EQ(text, "Number of trace words uploaded to host = 0\n"
                    "Number of trace buffers uploaded to host = 0\n"
                    "DC CONTROL reg            = 0xd0003004\n"
                    "DC STATUS reg             = 0xd0003000\n"
                    "DC SIGNALLING reg         = 0xd0003008\n"
                    "DC JUMPTRACE ADDR reg     = 0xd0003088\n"
                    "DC JUMPTRACE PROPS reg    = 0xd000308c\n"
                    "DC BREAKPOINT 1 reg       = 0xd0003020\n"
                    "DC BREAKPOINT 2 reg       = 0xd0003024\n"
                    "DC BREAKPOINT 1 PROPS reg = 0xd000302c\n"
                    "DC BREAKPOINT 3 reg       = 0xd0003040\n"
                    "DC BREAKPOINT 4 reg       = 0xd0003044\n"
                    "DC BREAKPOINT 3 PROPS reg = 0xd000304c\n"
                    "DC WATCHPOINT LO reg      = 0xd0003060\n"
                    "DC WATCHPOINT UP reg      = 0xd0003064\n"
                    "DC WATCHPOINT PROPS reg   = 0xd000306c\n"
                    "DC TRIGGER IN PROPS reg   = 0xd000300c\n"
                    "DC IPTR reg               = 0xd0003080\n"
                    "DC FROM reg               = 0xd0003084\n");
}

// ---- Dump and load ----

TEST_F(TraceConfigTest, DumpOfAnEmptyStore) {
    EXPECT_EQ(frontEnd.Ok("tracedump"), "");
    // Both files are written even when there are no words. The include file then holds just the
    // untouched defaults, with no processor, memory or program line.
    frontEnd.Ok("tracedump t");
    EXPECT_EQ(Read("t.trc"), "");
    EXPECT_EQ(Read("t.in"), "tracebuffer -size 0 -location 0 -nowrap -nostall\n");
}

TEST_F(TraceConfigTest, DumpAdjustsJumpFromWordsOnTheConsoleOnly) {
    Upload({0x100, 0x200, 0x300, 0x400, 0x500});
    struct Case {
        const char *record;
        const char *command;
        const char *shown;
    };
    // Where jump-from addresses are recorded, the console shows them less one: 0x100 becomes 0xff.
    // With both kinds the words alternate, from first, so -start 1 treats 0x200 as a from word and
    // shows 0x1ff. A start at or past the end shows nothing and is no error.
    const Case cases[] = {
        {"-from -to", "tracedump", "0x000000ff\n0x00000200\n0x000002ff\n0x00000400\n0x000004ff\n"},
        // The alternation starts with the first word shown.
        {"-from -to", "tracedump -start 1 -c 2", "0x000001ff\n0x00000300\n"},
        {"-from", "tracedump -start 3", "0x000003ff\n0x000004ff\n"},
        {"-to", "tracedump -count 2", "0x00000100\n0x00000200\n"},
        {"-norecord", "tracedump -c 0", ""},
        {"-from -to", "tracedump -start 5", ""},
        {"-from -to", "tracedump -start 6", ""},
    };
    for (const Case &c : cases) {
        // Each case sets the record kind anew. The uploaded words stay in the store although the
        // command resets the target.
        frontEnd.Ok(std::string("tracebuffer ") + c.record);
        EXPECT_EQ(frontEnd.Ok(c.command), c.shown) << c.record << " " << c.command;
    }
    frontEnd.Ok("tracebuffer -from -to");
    frontEnd.Ok("tracedump t");
    // The file gets the words unadjusted, so a later load brings back exactly what was uploaded.
    EXPECT_EQ(Read("t.trc"), "0x00000100\n0x00000200\n0x00000300\n0x00000400\n0x00000500\n");
    frontEnd.Ok("tracedump u -start 5");
    EXPECT_EQ(Read("u.trc"), "");
    // Read cannot tell an empty file from a missing one, so the existence of the pair is checked
    // here on the include file.
    EXPECT_TRUE(fs::exists("u.in"));
}

// A dump that cannot be written whole fails and leaves the earlier pair of files byte for byte,
// with nothing beside them.
TEST_F(TraceConfigTest, AFailedDumpLeavesTheEarlierFiles) {
    frontEnd.Ok("tracebuffer -from -to");
    std::vector<std::uint32_t> words(200);
    std::iota(words.begin(), words.end(), 0x80000000u);
    Upload(words);
    Write("t.trc", "old data\n");
    Write("t.in", "old include\n");
    {
        // A line takes 11 bytes, so 200 words need 2200 and the dump fails partway. The limit is
        // confined to this block because the dump at the end has to succeed.
        FileSizeLimit limit(256);
        EXPECT_EQ(frontEnd.Fails("tracedump t"),
                  "tracedump error-trace error : couldn't write data to trace file: File too large");
    }
    EXPECT_EQ(Read("t.trc"), "old data\n");
    EXPECT_EQ(Read("t.in"), "old include\n");
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator("."))
        names.push_back(entry.path().filename().string());
    // Directory entries come in no particular order, so they are sorted before the comparison. Any
    // leftover temporary file would show up as an extra name.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"t.in", "t.trc"}));
    frontEnd.Ok("tracedump t");
    EXPECT_EQ(Read("t.trc").size(), 200u * 11);
}

TEST_F(TraceConfigTest, CommandErrors) {
    struct Case {
        const char *command;
        const char *error;
    };
    // The errors are listed without the command name and " error-", which the loop puts in front.
    const Case cases[] = {
        {"tracedump -start -1", "argument error : can't specify a negative start record"},
        {"tracedump -count -1", "argument error : can't specify a negative count"},
        {"tracedump -c -5", "argument error : can't specify a negative count"},
        {"traceload", "file error : no file specified."},
        {"traceload missing",
         "trace error : couldn't open trace data file missing.trc: there is no such file"},
        {"traceload onlydata",
         "trace error : couldn't open trace include file onlydata.in: there is no such file"},
        {"traceload adir", "trace error : couldn't open trace data file adir.trc: it is a directory"},
        {"tracedump adir", "trace error : couldn't open trace data file adir.trc: it is a directory"},
        {"tracedump noinclude",
         "trace error : couldn't open trace include file noinclude.in: it is a directory"},
    };
    Write("onlydata.trc", "0x1\n");
    fs::create_directory("adir.trc");
    fs::create_directory("noinclude.in");
    // Gives adir an include file, so the directory in place of its data file is the only thing for
    // traceload to object to.
    Write("adir.in", "");
    for (const Case &c : cases) {
        const std::string command = c.command;
        // For the bare "traceload" find returns npos, and substr then takes the whole string,
        // which is the command name wanted.
        EXPECT_EQ(frontEnd.Fails(command), command.substr(0, command.find(' ')) + " error-" + c.error);
    }
}

TEST_F(TraceConfigTest, DumpAndLoadRoundTrip) {
    frontEnd.Ok("processor qp44c2");
    // The DEVICE segment must be missing from the include file. Sizes are written in decimal
    // there, so 0x1000 becomes 4096 and 0x800 becomes 2048.
    space->DefineMemorySegment("ram", 0x80000000u, 0x1000, "RAM");
    space->DefineMemorySegment("io", 0x10000000u, 0x100, "DEVICE");
    space->DefineMemorySegment("rom", 0x7ff00000u, 0x800, "ROM");
    frontEnd.Ok("tracebuffer -size 1024 -location 0x80010000 -to -stall -wrap");
    Upload({0x80000010u, 0x80000020u, 0xfffffffcu});
    frontEnd.Ok("tracedump t");
    const std::string include = Read("t.in");
    // The location is written as a signed 32-bit decimal: 0x80010000 is 2147549184, and less 2^32
    // that gives -2147418112. Loading has to turn it back into the same address.
    EXPECT_EQ(include, "processor qp44c2\n"
                       "memory ram 0x80000000 4096 RAM\n"
                       "memory rom 0x7ff00000 2048 ROM\n"
                       "tracebuffer -size 1024 -location -2147418112 -t -wrap -stall\n");

    // Every buffer setting is changed, so the values expected after the load can only come from
    // the include file.
    frontEnd.Ok("tracebuffer -size 8 -location 0 -from -nowrap -nostall");
    space->log.clear();
    frontEnd.Ok("traceload t.trc");
    // The include file set the buffer again, and the words are back.
    EXPECT_EQ(space->log.back(), "SetJumpTrace 0x80010000 1024 4 0 2 1");
    // Loading replaces the store, so the count is 3 and not 6. Loaded words count as uploaded
    // words but not as buffers.
    EXPECT_EQ(Config().WordsUploaded(), 3);
    EXPECT_EQ(Config().BuffersUploaded(), 0);
    EXPECT_EQ(frontEnd.Ok("tracedump"), "0x80000010\n0x80000020\n0xfffffffc\n");

    // Text behind a number is ignored; a line without a number is skipped.
    Write("t.trc", "0x00000001 <a.c 3, 0> in f()\nnothing here\n\n0x2");
    // The name works with or without its .trc ending. The include file is still the one written by
    // the dump above.
    frontEnd.Ok("traceload t");
    EXPECT_EQ(Walk(Config().Store()), (std::vector<std::uint32_t>{1, 2}));
    EXPECT_EQ(Config().WordsUploaded(), 2);
}

TEST_F(TraceConfigTest, LoadIncludesNamesThatLookLikeCommands) {
    // The blank and the semicolon would split the name into two commands if it were pasted
    // unquoted into an include command.
    const std::string name = "a b;set hacked 1";
    Write(name + ".trc", "0x5\n");
    Write(name + ".in", "tracebuffer -size 3\n");
    frontEnd.Ok("traceload \"" + name + ".trc\"");
    EXPECT_EQ(Config().Size(), 3);
    EXPECT_EQ(Walk(Config().Store()), (std::vector<std::uint32_t>{5}));
    // The size of 3 shows that the include file was run, and the absent variable shows that the
    // tail of the name was not run as a command.
    EXPECT_EQ(clfindpath(clglobalscope(), "hacked"), nullptr);
}

} // namespace

namespace {

TEST_F(TraceConfigTest, SourceAnnotationsNameTheStatementAndFunction) {
    // scopes.dbg: main at 0x80000000, helper at 0x80000020, print_a at 0x80000040.
    ClearSearchDirectories();
    AddSearchDirectoryPath(VALUES_FIXTURES);
    frontEnd.Ok("processor qp44c2\nmemory ram 0x80000000 0x10000 RAM\nprogram -new scopes.dbg");
    Upload({0x80000044u, 0x80000021u, 0x10000000u});
    // With no record kind set no address is lowered by one, so the console and the file can be
    // compared directly further down.
    frontEnd.Ok("tracebuffer -norecord");
    const std::string shown = frontEnd.Ok("tracedump -source");
    std::vector<std::string> lines;
    // Each pass appends an empty string and reads into it. The read that fails at the end leaves
    // one string too many, which pop_back removes.
    for (std::stringstream in(shown); std::getline(in, lines.emplace_back());) {
    }
    lines.pop_back();
    ASSERT_EQ(lines.size(), 3u) << shown;
    // The annotation is checked at its start and end only; the statement between the angle
    // brackets is left open. 0x80000044 lies 4 bytes into print_a, and 0x80000021 one byte into
    // helper.
    EXPECT_EQ(lines[0].rfind("0x80000044 <", 0), 0u) << lines[0];
    EXPECT_TRUE(lines[0].ends_with("> in print_a()")) << lines[0];
    EXPECT_EQ(lines[1].rfind("0x80000021 <", 0), 0u) << lines[1];
    EXPECT_TRUE(lines[1].ends_with("> in helper()")) << lines[1];
    // An address in no section of the space's programs has no annotation.
    EXPECT_EQ(lines[2], "0x10000000");

    // The file keeps the same annotations; the include file names the program.
    frontEnd.Ok("tracedump t -s");
    EXPECT_EQ(Read("t.trc"), shown);
    // The newline in front requires the program line to follow other lines, so it cannot be the
    // first in the include file.
    EXPECT_NE(Read("t.in").find("\nprogram -new "), std::string::npos) << Read("t.in");

    // A disabled program annotates nothing.
    frontEnd.Ok("program 0 -disable");
    // This is the word that was annotated with print_a above, so the bare address comes from
    // disabling the program.
    EXPECT_EQ(frontEnd.Ok("tracedump -s -c 1"), "0x80000044\n");
    ClearSearchDirectories();
}

} // namespace

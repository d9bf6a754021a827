/*
 * Runs the zopdiag program as a child process and compares its exit status and printed text with
 * what the unit's state should produce. The dump tests write a diagnostics area into the memory of
 * a ZopUnit through WithEngine, run the program and in places read the memory back. The loop-back
 * tests supply an image file and pass limits through environment variables instead. Unit, memory
 * and files have to be set up before RunDiag, since it returns only when the child has finished.
 */
#include "platform/os/process.h"
#include "support/base/byteorder.h"
#include "targetmodules/zoplinks/tests/zoptest.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <string_view>

namespace {

struct DiagRun {
    // The exit status as the parent sees it, so a return of -1 from main arrives as 255.
    int status;
    std::string output;
};

// Runs zopdiag with the arguments in the place, its standard output a pipe.
DiagRun RunDiag(const ZopPlace &place, const std::vector<std::string> &arguments) {
    int pipe[2];
    MakePipe(pipe);
    std::vector<std::string> command{QP44_ZOPDIAG};
    command.insert(command.end(), arguments.begin(), arguments.end());
    ChildProcess child = ChildProcess::Start(command, ChildStreams{-1, pipe[1], -1}, place.Path().c_str());
    ::close(pipe[1]);
    std::string output;
    char buffer[65536];
    // The loop ends at end of file, which comes only because the parent has closed its own copy of
    // the write end. Reading everything before Wait keeps a child with more output than the pipe
    // holds from blocking forever.
    for (ssize_t n; (n = ::read(pipe[0], buffer, sizeof buffer)) > 0;)
        output.append(buffer, static_cast<std::size_t>(n));
    ::close(pipe[0]);
    int status = child.Wait();
    return {status, output};
}

const std::string kRule(79, '=');
// Built from kRule, so it has to stay below it: objects in one file are initialised in order of
// definition.
const std::string kBanner = kRule + "\nZOP Diagnostics\n" + kRule + "\n\n";
const std::string kDashes(79, '-');

// The leading newline also ends the text of the log before it, which the dump prints without one.
std::string Frame(const char *title) { return "\n" + kDashes + "\n" + title + "\n" + kDashes + "\n"; }

// Writes a log at the address: the header {L, O, W, 0, 0, 0} and the text; the next log's address.
std::uint32_t PutLog(UnitEngine &e, std::uint32_t address, std::int32_t length, std::int32_t offset,
                     std::int32_t wrap, const std::string &text) {
    // The text may be shorter than the length, or empty; the remaining bytes are then left as they
    // were.
    std::int32_t header[6] = {length, offset, wrap, 0, 0, 0};
    for (int i = 0; i < 6; ++i)
        e.WriteWord(address + 4 * static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(header[i]));
    for (std::size_t i = 0; i < text.size(); ++i)
        e.WriteByte(address + 24 + static_cast<std::uint32_t>(i), static_cast<std::uint8_t>(text[i]));
    // The same step the dump takes to the next log: 24 header bytes, the text and 4 more. A log of
    // length 16 is followed by one 44 bytes further on.
    return address + static_cast<std::uint32_t>(length) + 28;
}

// Writes the magic number the dump insists on and the stored count. The dump adds one before
// printing, so a count of 6 shows as 7.
void ValidArea(UnitEngine &e, std::uint32_t count) {
    e.WriteWord(kZopDiagnosticsArea, 0xFEEDFACE);
    e.WriteWord(kZopDiagnosticsArea + 4, count);
}

// The letters repeat every 26, so text printed from the wrong position shows: position 100 holds
// 'w', not 'a'.
std::string Alphabet(int n) {
    std::string s;
    for (int i = 0; i < n; ++i)
        s += static_cast<char>('a' + i % 26);
    return s;
}

// The parameter is the resource name. Names starting with "lpt" go through PpiLink, others through
// WirioLink.
class ZopDiagDumpTest : public testing::TestWithParam<const char *> {};

// The dump raises the download count each time and prints both logs: a trace log written up to
// its offset, and a wrapped error log from its offset on, then its start.
TEST_P(ZopDiagDumpTest, DumpsTheAreaAndRaisesTheCount) {
    ZopPlace place("zopdump");
    const std::string resource = GetParam();
    ZopUnit unit(place.Path().string(), resource, resource == "lpt2" ? Synchronous() : ZopBehaviour{});
    const std::string wrapped = Alphabet(200);
    unit.WithEngine([&](UnitEngine &e) {
        ValidArea(e, 0);
        // Offset 9 of 16 with no wrap prints just "trace%s%n". The percent signs would be mangled
        // if the text were ever used as a format.
        std::uint32_t next = PutLog(e, kZopDiagnosticsArea + 8, 16, 9, 0, "trace%s%n entry!");
        // Wrap -1 with offset 100 means the oldest text starts at 100, so bytes 100 to 199 come
        // out before 0 to 99.
        PutLog(e, next, 200, 100, -1, wrapped);
    });
    // The second run prints 2 only if the first one stored its raised count in the unit.
    for (int count : {1, 2}) {
        DiagRun run = RunDiag(place, {resource});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.output, kBanner + "Diagnostics Download Count : " + std::to_string(count) + "\n" +
                                  Frame("Trace Log:") + "(16, 9, 0)\ntrace%s%n" + Frame("Error Log:") +
                                  "(200, 100, -1)\n" + wrapped.substr(100) + wrapped.substr(0, 100) + "\n" +
                                  kRule + "\n");
    }
    std::uint32_t count = 0;
    unit.WithEngine([&](UnitEngine &e) { count = e.ReadWord(kZopDiagnosticsArea + 4); });
    EXPECT_EQ(count, 2u);
}

INSTANTIATE_TEST_SUITE_P(Links, ZopDiagDumpTest, testing::Values("lpt1", "lpt2", "k910"));

TEST(ZopDiagTest, DumpFailuresAndLogErrors) {
    ZopPlace place("zopdumpfail");
    {
        // Without arguments the program stops before the banner and before any link is opened.
        DiagRun run = RunDiag(place, {});
        EXPECT_EQ(run.status, 255);
        EXPECT_EQ(run.output, "format: zopdiag {resource name} [{options}]\n");
        // A unit that cannot be reached is a failure.
        run = RunDiag(place, {"lpt1"});
        // No ZopUnit exists yet, so opening fails for both kinds of link.
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.output, kBanner + "Cannot open PpiLink\nCreateDataLink failed\n");
        run = RunDiag(place, {"k910"});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.output, kBanner + "Cannot open WirioLink\nCreateDataLink failed\n");
    }
    ZopUnit unit(place.Path().string(), "lpt1");
    unit.WithEngine([](UnitEngine &e) { e.WriteWord(kZopDiagnosticsArea, 0x12345678); });
    // An unknown option is not an error: it selects the dump, just as no option does.
    DiagRun invalid = RunDiag(place, {"lpt1", "-other"});
    EXPECT_EQ(invalid.status, 1);
    EXPECT_EQ(invalid.output, kBanner + "Invalid magic number (0x12345678)\n");
    // Starts at 1 so that the 0 expected below must come from the unit. The dump stops at the bad
    // magic number before it touches the count.
    std::uint32_t count = 1;
    unit.WithEngine([&](UnitEngine &e) { count = e.ReadWord(kZopDiagnosticsArea + 4); });
    EXPECT_EQ(count, 0u);

    struct Case {
        std::int32_t length, offset, wrap;
        std::string text, printed;
    };
    // Length is checked against wrap first, then against offset: -2 is below wrap 0, and 8 is
    // below offset 9. Either error ends the dump of logs, so the error log is not printed.
    const Case cases[] = {
        {12, 0, -1, "0123456789ab", "(12, 0, -1)\n0123456789ab"}, // wrapped at 0: all of it
        {-2, 0, 0, "", "(-2, 0, 0)\nBuffer length error\n"},
        {8, 9, 0, "", "(8, 9, 0)\nBuffer offset error\n"},
    };
    for (const Case &c : cases) {
        unit.WithEngine([&](UnitEngine &e) {
            // Written anew for each case, because the previous run has raised the stored count to
            // 7.
            ValidArea(e, 6);
            PutLog(e, kZopDiagnosticsArea + 8, c.length, c.offset, c.wrap, c.text);
            // The error log is written for the rejected cases too, so its absence from their
            // output is the dump's doing. For length -2 the unsigned sum wraps around to a step of
            // 26 bytes.
            PutLog(e, kZopDiagnosticsArea + 8 + static_cast<std::uint32_t>(c.length) + 28, 4, 4, 0, "err!");
        });
        std::string expected = kBanner + "Diagnostics Download Count : 7\n" + Frame("Trace Log:") + c.printed;
        if (c.printed.find("error") == std::string::npos)
            expected += Frame("Error Log:") + "(4, 4, 0)\nerr!";
        expected += "\n" + kRule + "\n";
        EXPECT_EQ(RunDiag(place, {"lpt1"}).output, expected) << c.printed;
    }
}

TEST(ZopDiagTest, LongLogsPrintTheirFirst4096Bytes) {
    ZopPlace place("zoplonglog");
    ZopUnit unit(place.Path().string(), "lpt1");
    const std::string text = Alphabet(5000);
    unit.WithEngine([&](UnitEngine &e) {
        ValidArea(e, 0);
        // The dump cuts the end to 4096 and clamps offset 4500 to it, so the part after the offset
        // is empty and the text prints from its start. The next log is still found by the full
        // length, 5028 bytes on.
        std::uint32_t next = PutLog(e, kZopDiagnosticsArea + 8, 5000, 4500, -1, text);
        PutLog(e, next, 4, 4, 0, "next");
    });
    EXPECT_EQ(RunDiag(place, {"lpt1"}).output,
              kBanner + "Diagnostics Download Count : 1\n" + Frame("Trace Log:") + "(5000, 4500, -1)\n" +
                  text.substr(0, 4096) + Frame("Error Log:") + "(4, 4, 0)\nnext\n" + kRule + "\n");
}

// ---- The tests against the loop-back image ----

struct TestCase {
    const char *name;
    const char *resource;
    ZopBehaviour behaviour;
    const char *option;
    // Only the tail of the output is compared, as the series prints a line for each test. Whether
    // it ends in "TEST PASSED" also decides the expected exit status.
    const char *ending;
    int iterations = 0; // at most this many iterations per test of the series (0: the whole series)
    int readWait = 0;   // milliseconds a read waits for the unit's answer (0: the program's ten seconds)
};

// GoogleTest picks this up to show a failing parameter by name instead of as raw bytes.
void PrintTo(const TestCase &c, std::ostream *os) { *os << c.name; }

class ZopDiagLoopTest : public testing::TestWithParam<TestCase> {};

TEST_P(ZopDiagLoopTest, RunsTheTests) {
    const TestCase &c = GetParam();
    ZopPlace place("zoploop");
    ZopUnit unit(place.Path().string(), c.resource, c.behaviour);
    // Without this file the program gives up before it opens the link.
    ASSERT_TRUE(WriteZopImage(place / "loopback.btl", ZopImage::kLoopback, 6000));
    // The limits reach the child through the environment. They are removed right after the run, or
    // later cases would inherit them.
    if (c.iterations)
        ::setenv("QP44_ZOPDIAG_ITERATIONS", std::to_string(c.iterations).c_str(), 1);
    if (c.readWait)
        ::setenv("QP44_ZOPDIAG_READ_WAIT", std::to_string(c.readWait).c_str(), 1);
    DiagRun run = RunDiag(place, {c.resource, c.option});
    ::unsetenv("QP44_ZOPDIAG_ITERATIONS");
    ::unsetenv("QP44_ZOPDIAG_READ_WAIT");
    // A failed test is a failure of the program; the spinner is never drawn into the pipe.
    const bool passed = std::string_view(c.ending).ends_with("TEST PASSED\n");
    EXPECT_EQ(run.status, passed ? 0 : 1);
    EXPECT_EQ(run.output.find('\b'), std::string::npos);
    // Has to stop the test here: with shorter output the subtraction below would wrap around and
    // substr would throw.
    ASSERT_GE(run.output.size(), std::strlen(c.ending));
    EXPECT_EQ(run.output.substr(run.output.size() - std::strlen(c.ending)), c.ending);
    if (std::strcmp(c.option, "-testhost") == 0) {
        // The series opens with size 1024 and 10 iterations, capped by the limit: a limit of 2
        // gives 2, no limit gives 10.
        const int first = c.iterations ? std::min(c.iterations, 10) : 10;
        // Searching backwards from position 0 can match only at the start, so a result of 0 means
        // the output begins with this line.
        EXPECT_EQ(run.output.rfind("Testing size = 1024, iterations = " + std::to_string(first) +
                                       ", doWrites = 1, doReads = 1, doCheck = 1\n",
                                   0),
                  0u);
        // Every size of the series was sent.
        if (passed) {
            // Samples both ends and the middle of the range. The comma after the number keeps size
            // 1 from matching 1023 or 1024.
            for (int size : {1, 512, 1023})
                EXPECT_NE(run.output.find("Testing size = " + std::to_string(size) + ", "), std::string::npos)
                    << size;
        }
    }
    auto log = unit.Log();
    // Calling front on an empty log would be undefined, so this check ends the test.
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front().what, 'R');
}

// Works on a copy and returns it, so a changed behaviour can be written inline in the case list.
// The lambdas must capture nothing to convert to the function pointer.
ZopBehaviour With(ZopBehaviour b, void (*change)(ZopBehaviour &)) {
    change(b);
    return b;
}

// The series with two iterations per test (the whole one takes about two minutes under the
// sanitizers): every size still goes both ways, framed as in the whole series.
const std::string kShortSeries =
    "Testing size = 1023, iterations = 2, doWrites = 1, doReads = 1, doCheck = 0\nTEST PASSED\n";

// The failure reason for corrupted data ends in a newline of its own, which puts the closing quote
// on the next line. The final lambda turns the case names into test names, so they must be unique
// and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Units, ZopDiagLoopTest,
    testing::Values(
        TestCase{"SeriesOnThePort", "lpt1", {}, "-testhost", kShortSeries.c_str(), 2},
        TestCase{"SeriesThroughTheLibrary", "k910", {}, "-testhost", kShortSeries.c_str(), 2},
        TestCase{"CorruptingUnitOnThePort", "lpt1", With({}, [](ZopBehaviour &b) { b.corrupting = true; }),
                 "-testhost", "doCheck = 1\nTEST FAILED - reason : \"data check failed\n\"\n"},
        TestCase{"CorruptingUnitSynchronous", "lpt1",
                 With(Synchronous(), [](ZopBehaviour &b) { b.corrupting = true; }), "-testhost",
                 "doCheck = 1\nTEST FAILED - reason : \"data check failed\n\"\n"},
        TestCase{"CorruptingUnitThroughTheLibrary", "k910",
                 With({}, [](ZopBehaviour &b) { b.corrupting = true; }), "-testhost",
                 "doCheck = 1\nTEST FAILED - reason : \"data check failed\n\"\n"},
        TestCase{"SilentUnit", "lpt1", With(Synchronous(), [](ZopBehaviour &b) { b.answerLimit = 3; }),
                 "-testhost", "doCheck = 1\nTEST FAILED - reason : \"read timed out\"\n", 0, 1500},
        TestCase{"JtagPasses",
                 "lpt1",
                 {},
                 "-testtap",
                 "Running JTAG tests.  Please wait...\nJtagTests complete\nTEST PASSED\n"},
        TestCase{"JtagFailsSynchronous", "lpt1",
                 With(Synchronous(), [](ZopBehaviour &b) { b.jtagResult = false; }), "-testtap",
                 "Running JTAG tests.  Please wait...\nJtagTests complete\nTEST FAILED\n"},
        TestCase{"JtagThroughTheLibrary", "k910", {}, "-testtap", "JtagTests complete\nTEST PASSED\n"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ZopDiagTest, TestsNeedTheLoopbackImage) {
    ZopPlace place("zopnoloop");
    ZopUnit unit(place.Path().string(), "lpt1");
    ::setenv("QP44ROOT", (place / "root").c_str(), 1);
    // Both options look for the image before they connect, so they fail with the same single line.
    for (const char *option : {"-testhost", "-testtap"}) {
        DiagRun run = RunDiag(place, {"lpt1", option});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.output, "cannot find loopback.btl\n");
    }
    // An empty log shows that the unit was never contacted.
    EXPECT_TRUE(unit.Log().empty());
    // Found along the search list of the installation root.
    fs::create_directories(place / "root/stdcfg");
    // QP44ROOT already names this root, so creating the file is all that changes before the next
    // run.
    ASSERT_TRUE(WriteZopImage(place / "root/stdcfg/loopback.btl", ZopImage::kLoopback, 100));
    EXPECT_EQ(RunDiag(place, {"lpt1", "-testtap"}).output,
              "Running JTAG tests.  Please wait...\nJtagTests complete\nTEST PASSED\n");
    // Without a unit.
    unit.Stop();
    // The image is still found, so the run now gets as far as opening the link and fails there.
    DiagRun unreachable = RunDiag(place, {"lpt1", "-testtap"});
    EXPECT_EQ(unreachable.status, 1);
    EXPECT_EQ(unreachable.output, "Cannot open PpiLink\ncannot create data link\n");
}

} // namespace

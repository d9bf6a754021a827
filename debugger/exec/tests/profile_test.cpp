/*
 * Checks the profiler from merged counts to printed report, and then the profile command that
 * drives it. The report and merge tests fill a tree by hand, merge it into a profiling state and
 * compare the sums or the text with figures worked out from the counts. The command tests run
 * against a fake space that keeps the tree it was sent, lets the test write counts into it and
 * hands it back packed. There the order matters: a program must be loaded and profiling switched
 * on before there is a tree to count in, and a report ends the profiling state.
 */
#include "debugger/exec/profile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "debugger/engine/spacetable.h"
#include "debugger/engine/tests/testfrontend.h"
#include "debugger/exec/exec.h"
#include "debugger/exec/tests/fakes.h"
#include "debugger/symbols/symbols.h"
#include "tests/tools/filesizelimit.h"

namespace {

// A hand-built profiling state over one unit of plain functions. Procedure ids are function numbers
// (unit 0); counts, tick time and arcs are set per test.
struct HandUnit {
    // Function f covers the 16 bytes from 16 * f to 16 * f + 15, in the unit as well as in the
    // tree, so function 2 lies at 32 to 47. Both loops must keep the same layout and order, since
    // f also indexes procedures.
    explicit HandUnit(std::vector<std::string> names, std::uint32_t sampleMode = 0) {
        std::vector<ProfileUnit::Plain> plain;
        std::int32_t start = 0;
        for (const std::string &name : names) {
            plain.push_back({name, 0, start, start + 15});
            start += 16;
        }
        state.AddUnit(nullptr, ProfileUnit::FromFunctions("unit.dbg", plain));
        for (std::uint32_t f = 0; f < names.size(); ++f)
            procedures.push_back(tree.AddProcedure(16 * f, 16 * f + 15, f));
        tree.sampleMode = sampleMode;
    }
    void Count(std::uint32_t f, std::uint32_t count) { procedures[f]->count = count; }
    void Call(std::uint32_t from, std::uint32_t to, std::uint32_t count) {
        tree.AddArc(procedures[from], procedures[to])->count = count;
    }
    // Each call merges the tree again, and merged function times add up, so a test should ask for
    // one report per HandUnit.
    std::string Report(bool flat, bool call, bool idle) {
        state.Merge(tree);
        std::string out;
        // The printer hands its text over in pieces, which are joined here in the order they come.
        PrintProfileReport(state, flat, call, idle, [&](const std::string &text) { out += text; });
        return out;
    }

    ProfileState state;
    ProfileTree tree;
    std::vector<ProfileProcedure *> procedures;
};

const std::string kLine = std::string(80, '-') + "\n";

} // namespace

// The unit changes at exactly 1000: 999 stays in ns and 1000 becomes 1.000 us. Seconds carry a
// trailing space so that they are as wide as the two-letter units, and zero is shown in seconds.
TEST(ProfileReport, TimeTexts) {
    struct Case {
        double ns;
        const char *text;
    } cases[] = {
        {0, "0.000 s "}, {999, "999 ns"}, {1000, "1.000 us"}, {2.5e6, "2.500 ms"}, {2.5e9, "2.500 s "}};
    for (const Case &c : cases)
        EXPECT_EQ(ProfileTimeText(c.ns), c.text) << c.ns;
}

// A calls B twice, B calls C three times; C runs 300 ticks, B 200, A 100; D never runs. With a
// tick of 10 ns: C 3 us, B 2 us + 3 us of C, A 1 us + 5 us. Total 6 us.
TEST(ProfileReport, ChainInTimeMode) {
    HandUnit hand({"A", "B", "C", "D"});
    hand.tree.tickTime = 10;
    hand.Count(0, 100);
    hand.Count(1, 200);
    hand.Count(2, 300);
    hand.Call(0, 1, 2);
    hand.Call(1, 2, 3);
    // 60 ticks of 10 ns are 600 ns. In time mode this is shown as 10.0% of the 6 us but is not
    // part of that total.
    hand.tree.idleCount = 60;
    std::string report = hand.Report(true, true, true);
    // The percentages are shares of the 6 us: B with its callee has 5 / 6 = 83.3, C has 3 / 6 =
    // 50.0. "2/2" is the calls along this arc out of the calls to the callee. A has no incoming
    // arc, so its count is "?", and D, with neither ticks nor arcs, does not appear. The flat
    // profile is ordered by self time alone.
    std::string expected =
        kLine +
        "-- Total          : 6.000 us  (100.0%)\n"
        "-- unit.dbg       : 6.000 us  (100.0%) \n"
        "-- Idle           : 600 ns    ( 10.0%)\n"
        "-- Unknown        : 0.000 s   (  0.0%)\n" +
        kLine + "\n" + kLine + "-- Results for linked unit \"unit.dbg\" (time 6.000 us)\n" + kLine +
        "Index %time       Total        Self        Desc   Calls\n"
        "[1]*  100.0    6.000 us    1.000 us    5.000 us   ?   A [1]\n"
        "               5.000 us    2.000 us    3.000 us  2/2     B [2]\n" +
        kLine +
        "               5.000 us    2.000 us    3.000 us  2/2     A [1]\n"
        "[2]    83.3    5.000 us    2.000 us    3.000 us   2   B [2]\n"
        "               3.000 us    3.000 us    0.000 s   3/3     C [3]\n" +
        kLine +
        "               3.000 us    3.000 us    0.000 s   3/3     B [2]\n"
        "[3]    50.0    3.000 us    3.000 us    0.000 s    3   C [3]\n" +
        kLine + "\n" + kLine + "-- Flat profile for linked unit \"unit.dbg\" (time 6.000 us)\n" + kLine +
        "%time         Time          Calls\n"
        " 50.0     3.000 us              3     C  [3]\n"
        " 33.3     2.000 us              2     B  [2]\n"
        " 16.7     1.000 us              ?     A  [1]\n";
    EXPECT_EQ(report, expected);
}

TEST(ProfileReport, CyclesAndSelfRecursion) {
    // M calls P once; P and Q call each other; R calls itself.
    HandUnit hand({"M", "P", "Q", "R"});
    hand.tree.tickTime = 1000;
    for (std::uint32_t f = 0; f < 4; ++f)
        hand.Count(f, 1);
    hand.Call(0, 1, 1);
    // Arcs in both directions between P and Q are what makes them a cycle; their counts differ so
    // that the two cannot be confused.
    hand.Call(1, 2, 4);
    hand.Call(2, 1, 3);
    hand.Call(0, 3, 1);
    hand.Call(3, 3, 5);
    std::string report = hand.Report(false, true, false);
    EXPECT_NE(report.find("<cycle 1 as a whole>"), std::string::npos) << report;
    EXPECT_NE(report.find("P <cycle 1>"), std::string::npos) << report;
    EXPECT_NE(report.find("Q <cycle 1>"), std::string::npos) << report;
    EXPECT_NE(report.find("1+5"), std::string::npos) << report; // R's calls and recursive calls
    EXPECT_NE(report.find("[1]* "), std::string::npos) << report;
}

TEST(ProfileReport, SampleModeFlatProfileAndIdleSummary) {
    HandUnit hand({"F", "G"}, 1);
    hand.tree.samplePeriod = 1000;
    hand.Count(0, 30);
    hand.Count(1, 10);
    hand.tree.idleCapacity = 2;
    // Each pair is a busy stretch followed by an idle one, in microseconds. From the start time
    // 1000 the summary runs busy to 1100, idle to 1150, then busy for 200.
    hand.tree.IdleTrace() = {{100, 50}, {200, 25}};
    hand.tree.idleEntries = 2;
    hand.tree.idleStartTime = 1000;
    std::string report = hand.Report(true, true, true);
    // The idle time counts in the total: 75 us of idle in samples of 1 ms.
    EXPECT_NE(report.find("-- Total                  :        40 samples   40.075 ms  (100.0%)\n"
                          "-- unit.dbg               :        40 samples   40.000 ms  ( 99.8%) \n"
                          "-- Idle                   :         0 samples   75.000 us  (  0.2%)\n"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("-- Average Sample Period  : 1000 us  (1000.00 Hz)\n"), std::string::npos)
        << report;
    EXPECT_NE(report.find(" 74.9                30      30.000 ms     F  [1]\n"), std::string::npos)
        << report;
    EXPECT_NE(report.find("      1000                100         busy\n"
                          "      1100                 50         idle\n"
                          "      1150                200         busy\n"),
              std::string::npos)
        << report;
    EXPECT_EQ(report.find("Results for"), std::string::npos); // no call graph in sample mode
}

TEST(ProfileMerge, TimeModeAccumulatesAndSkipsUnknownUnits) {
    HandUnit hand({"A", "B"});
    hand.tree.tickTime = 5;
    hand.Count(0, 2);
    hand.tree.AddProcedure(0x900, 0x90f, 7)->count = 100; // function 7 of unit 3: no such unit
    hand.tree.idleCount = 4;
    hand.tree.unknownCount = 6;
    hand.state.Merge(hand.tree);
    hand.state.Merge(hand.tree);
    ProfileUnit &unit = *hand.state.units.front().unit;
    // One merge gives A 2 * 5 = 10, and two give 20. Idle and unknown are expected at 4 * 5 = 20
    // and 6 * 5 = 30 even after the second merge, so they are set anew rather than added up. The
    // 100 ticks of id 7 reach none of these sums.
    EXPECT_EQ(unit.functions[0].self, 20);
    EXPECT_EQ(hand.state.totalTime, 20);
    EXPECT_EQ(hand.state.idleTime, 20);
    EXPECT_EQ(hand.state.unknownTime, 30);
}

TEST(ProfileMerge, SampleModeScaleRule) {
    HandUnit hand({"A"}, 1);
    hand.tree.samplePeriod = 10;
    hand.Count(0, 30);
    hand.tree.unknownCount = 10;
    hand.tree.idleCapacity = 1;
    hand.tree.IdleTrace() = {{800, 100}};
    hand.tree.idleEntries = 1;
    hand.state.Merge(hand.tree);
    // scale = 800 / ((10 + 30) * 10) = 2: total 60, unknown 20, idle 100 / 10 = 10; then + idle + unknown.
    EXPECT_EQ(hand.state.totalTime, 90);
    EXPECT_EQ(hand.state.unknownTime, 20);
    EXPECT_EQ(hand.state.idleTime, 10);
    EXPECT_EQ(hand.state.units.front().unit->functions[0].self, 60);

    HandUnit zero({"A"}, 1);
    zero.tree.samplePeriod = 0;
    zero.Count(0, 3);
    zero.state.Merge(zero.tree); // a period of 0 divides nothing
    EXPECT_EQ(zero.state.idleTime, 0);
}

// ---- The command, with a fake counting side ----

namespace {

// Stands in for the counting target: sent is the tree as the target would hold it, and calls
// records the starts and stops that really reached the space.
class CountingSpace : public FakeSpace {
  public:
    int ProfileSendTree(const unsigned char *data, std::uint32_t size) override {
        sent = ProfileTree::Unpack(data, size);
        return 1;
    }
    int ProfileStart() override {
        calls.push_back("start");
        return 1;
    }
    int ProfileStop() override {
        calls.push_back("stop");
        return 1;
    }
    int ProfileGetTree(unsigned char **data, std::uint32_t *size) override {
        // Needs an earlier ProfileSendTree, since sent is empty until then. Packing happens at the
        // time of the call, so counts the test wrote into sent are included.
        std::vector<std::uint8_t> packed = sent->Pack();
        *data = static_cast<unsigned char *>(std::malloc(packed.size()));
        // The malloc'ed buffer is not kept here; it passes to the caller.
        std::memcpy(*data, packed.data(), packed.size());
        *size = static_cast<std::uint32_t>(packed.size());
        return 1;
    }
    std::unique_ptr<ProfileTree> sent;
    std::vector<std::string> calls;
};

class ProfileCommandTest : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        InstallSymbols();
        InstallExec();
    }
    void SetUp() override {
        // Handed to the space table, which TearDown empties; the fixture keeps a plain pointer
        // just to look inside.
        space = new CountingSpace;
        frontEnd.spaceTable->Add(space);
        frontEnd.spaceTable->context->SetSpace(space->spaceid);
    }
    void TearDown() override { frontEnd.spaceTable->DeleteAll(); }

    TestFrontEnd frontEnd;
    CountingSpace *space = nullptr;
};

} // namespace

// A report that cannot be written whole to its file leaves the earlier file as it was.
TEST_F(ProfileCommandTest, AReportThatCannotBeWrittenLeavesTheEarlierFile) {
    std::filesystem::path here = std::filesystem::current_path();
    // The program name is relative, so the working directory is the fixture directory for this one
    // command and is put back at once.
    std::filesystem::current_path(SYMBOLS_FIXTURES);
    frontEnd.Ok("program -n hello.dbg");
    std::filesystem::current_path(here);
    // The process id keeps test runs going on at the same time out of each other's directory.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("profout." + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string out = (dir / "out.txt").string();
    // The temporary stream closes at the end of this statement, so the earlier report is on disk
    // before the command runs.
    std::ofstream(out) << "earlier report\n";
    // Switching on and off creates the profiling state; without it the report command would fail
    // before it came to the file.
    frontEnd.Ok("profile -on");
    frontEnd.Ok("profile -off");
    std::string shown;
    {
        // The limit holds for this block alone, so the checks below run without it.
        FileSizeLimit limit(64);
        shown = frontEnd.Ok("profile -flat -o " + out);
    }
    EXPECT_NE(shown.find("unable to write output file " + out + ": "), std::string::npos) << shown;
    std::ifstream in(out);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "earlier report\n");
    // One entry means that out.txt is alone: the failed attempt left no partial file beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 1);
    std::filesystem::remove_all(dir);
}

TEST_F(ProfileCommandTest, OnOffStatusAndReport) {
    std::filesystem::path here = std::filesystem::current_path();
    std::filesystem::current_path(SYMBOLS_FIXTURES);
    frontEnd.Ok("program -n hello.dbg");
    std::filesystem::current_path(here);
    EXPECT_EQ(frontEnd.Ok("profile -status"), "Profiling is off\n");
    frontEnd.Ok("profile -prof s -p 50 -isize 7 -iwrap -on");
    // The checks below go through sent, so the test must end here if no tree arrived.
    ASSERT_TRUE(space->sent);
    EXPECT_GT(space->sent->ProcedureCount(), 0u);
    EXPECT_EQ(space->sent->sampling, 1u);
    EXPECT_EQ(space->sent->idleAnalysis, 0u);
    EXPECT_EQ(space->sent->samplePeriod, 50u);
    EXPECT_EQ(space->sent->idleCapacity, 7u);
    EXPECT_EQ(space->sent->idleMode, 2u);
    for (const auto &p : space->sent->Procedures()) {
        EXPECT_GE(p->low, 0x80000000u);
        EXPECT_LE(p->high, 0x800000ffu);
    }
    EXPECT_EQ(frontEnd.Ok("profile -status"), "Profiling is on\n");
    EXPECT_NE(frontEnd.Fails("profile -on").find("profiling is already on!!!"), std::string::npos);
    // The counting side counts: the first procedure 40 ticks of 25 ns.
    space->sent->tickTime = 25;
    // 40 * 25 ns = 1000 ns, the "1.000 us" looked for in the report. It must be written before the
    // command fetches the tree.
    space->sent->Procedures()[0]->count = 40;
    frontEnd.Ok("profile -off");
    EXPECT_NE(frontEnd.Fails("profile -off").find("profiling is already off!!!"), std::string::npos);
    // The refused second -on and -off did not reach the space, or there would be more than one
    // start and one stop.
    EXPECT_EQ(space->calls, (std::vector<std::string>{"start", "stop"}));
    // A file that cannot be opened does not lose the report: the command succeeds, gives the
    // message and shows the report in its own output.
    std::string report = frontEnd.Ok("profile -flat -o /nonexistent/dir/out.txt");
    EXPECT_NE(report.find("unable to open output file /nonexistent/dir/out.txt: No such file or directory\n"),
              std::string::npos);
    EXPECT_NE(report.find("-- Flat profile for linked unit"), std::string::npos) << report;
    EXPECT_NE(report.find("1.000 us"), std::string::npos) << report;
    EXPECT_EQ(report.find("Results for"), std::string::npos);
    // The report deleted the profiling state.
    EXPECT_NE(frontEnd.Fails("profile").find("profiling has not been started"), std::string::npos);
    EXPECT_NE(frontEnd.Fails("profile -p 0 -on").find("sampling period must be at least 1 microsecond"),
              std::string::npos);
}

// The cycle statistics: cycle expressions, the report's name, the cost of small C2 programs worked
// out by hand from the model's rules, the escapes that switch the statistics, and their errors.
#include "corefixture.h"

#include "simulator/cores/escapes.h"

#include "isa/instructions.h"
#include "tests/tools/filesizelimit.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

namespace {

class Statistics : public CoreFixture {
  protected:
    // A C2 core whose statistics are on, with a definition file of one range of 2 cycles
    // (pipelined 1, 32 bits) from 0x80000000 to the top, and the rows the test gives.
    void StatsBoot(const std::string &rows = "",
                   const std::string &ranges = "addressCycles #7fffffff other 2 1 32\n", int type = 3) {
        def = std::make_unique<TempDir>();
        const std::string file = def->Write("def.cdf", ranges + rows);
        setenv("RSIM_STATDEF", file.c_str(), 1);
        Boot(type);
        sim.stats.StatsOn(sim, true);
    }
    // Runs n steps as the run loop does, with the statistics after each instruction.
    void StatRun(int n) {
        for (int i = 0; i < n && sim.runState == kRunGo; ++i) {
            const std::uint32_t old = sim.GetState(kTagIptr);
            if (sim.ActiveCore.ScheduleStep(sim, old))
                break;
            if (!sim.ActiveCore.ProcessActive(sim))
                continue;
            int function = 0;
            std::uint32_t operand = 0;
            sim.FetchInstruction(&function, &operand);
            sim.ActiveCore.ExecuteInstruction(sim, function, operand);
            sim.stats.InstructionStatistics(sim, operand, old, sim.GetState(kTagIptr));
        }
    }
    std::unique_ptr<TempDir> def;
};

TEST_F(Statistics, ExpressionsGoLeftToRightWithoutPrecedence) {
    Boot(3);
    core().p[0].prevA = 5;
    struct Case {
        const char *text;
        std::uint32_t operand;
        std::int64_t value;
    };
    const Case cases[] = {
        {"1 + 2 * 3", 0, 9},   {"A * 2", 0, 10},      {"n + 1", 7, 8}, {"L", 0x0F, 1},   {"L", 0x10, 2},
        {"L", 0xFFFFFFFFu, 2}, {"L", 0xFFFFFFEFu, 3}, {"8 / 0", 0, 0}, {"1 < 40", 0, 0}, {"1 < 4", 0, 16},
        {"64 > 2", 0, 16},     {"6 & 3", 0, 2},       {"6 | 1", 0, 7}, {"3 - 5", 0, -2}, {"", 0, 0},
    };
    for (const Case &k : cases)
        EXPECT_EQ(CycleStatistics::Evaluate(sim, k.text, k.operand, 0), k.value) << k.text;
    EXPECT_EQ(CycleStatistics::Normalise("2+n/4"), "2 + n / 4");
    EXPECT_EQ(CycleStatistics::Normalise("  A*2  "), "A * 2");
    EXPECT_EQ(CycleStatistics::Normalise("<A"), "<A");
}

TEST_F(Statistics, ReportNameKeepsTheDirectory) {
    EXPECT_EQ(CycleStatistics::ReportName("app.hex"), "APP.STA");
    EXPECT_EQ(CycleStatistics::ReportName("../app.hex"), "../APP.STA");
    EXPECT_EQ(CycleStatistics::ReportName("/home/u/app.v2.hex"), "/home/u/APP.STA");
    EXPECT_EQ(CycleStatistics::ReportName("dir/.hex"), "dir/DEFAULT.STA");
    EXPECT_EQ(CycleStatistics::ReportName(""), "DEFAULT.STA");
}

TEST_F(Statistics, LdlLdcIsOneSequenceOfNoInstructionCycles) {
    StatsBoot();
    Load("ldl 0\nldc 1\nadd\n");
    sim.PokeWord(kWorkspace, 4);
    StatRun(2);
    // ldl reads one word: 2 cycles; the sequence costs 0. Fetch: the buffer is empty, so 2 bytes
    // take one word (2 cycles + overhead 2 = 4); then max(4, 0) / 1 = 4 words are prefetched.
    EXPECT_EQ(sim.stats.memoryCycles, 2.0);
    EXPECT_EQ(sim.stats.fetchCycles, 4.0);
    EXPECT_EQ(sim.stats.TotalCycles(), 6.0);
    EXPECT_EQ(sim.stats.counted, 2.0);
}

TEST_F(Statistics, DefinitionLineChangesAnInstructionsCycles) {
    StatsBoot("add Cycles = 7 Flush = 0\n");
    Load("add\n");
    SetABC(1, 2, 3);
    StatRun(1);
    // 7 instruction cycles; fetch as above: one word at 2 + 2 overhead.
    EXPECT_EQ(sim.stats.TotalCycles(), 7.0 + 4.0);
}

TEST_F(Statistics, WordThroughASixteenBitBusTakesTwoTransfers) {
    StatsBoot("", "addressCycles #7fffffff other 3 1 16\n");
    Load("ldnl 0\n");
    SetABC(0x80040000u, 0, 0);
    StatRun(1);
    EXPECT_EQ(sim.stats.memoryCycles, 2 * 3.0);
}

TEST_F(Statistics, TakenConditionalJumpFlushesThePrefetchBuffer) {
    StatsBoot();
    Load("cj next\nnext: ldc 1\n");
    SetABC(0, 0, 0);
    StatRun(2);
    EXPECT_EQ(sim.stats.conditionalJumps, 1);
    // Both fetches find the buffer empty: 2 + 2 cycles each.
    EXPECT_EQ(sim.stats.fetchCycles, 8.0);
}

// The prefetch buffer fills while an instruction runs, a word per `pipelined` cycles: where the
// instruction's cycles are a number the outcome comes from the range's kept outcomes (and the
// filled words from its table), where they come from an expression it is worked out each time.
// The two agree for every count, within the tables and past them, in a plain range and in a
// page-mode range whose page the code's fetches stay in or leave: bsub costs the number k, diff
// (operate code 4) the expression n-4+k; after a taken jump (an empty buffer) a run of each must
// take the same fetch cycles.
class PrefetchFill : public Statistics, public ::testing::WithParamInterface<int> {};

TEST_P(PrefetchFill, NumberAndExpressionOfTheSameCyclesFetchAlike) {
    const std::string k = std::to_string(GetParam());
    for (const char *range : {"addressCycles #7fffffff other 2 3 16\n", "addressCycles #7fffffff pmdram 5 2 32 4 1\n",
                              "addressCycles #7fffffff pmdram 3 1 8 128 2\n"}) {
        SCOPED_TRACE(range);
        sim.stats = CycleStatistics(); // definitions are read once per run
        StatsBoot("bsub Cycles = " + k + " Flush = 0\ndiff Cycles = n-4+" + k + " Flush = 0\n", range);
        constexpr int kRun = 12;
        std::string numbers, expressions;
        for (int i = 0; i < kRun; ++i) {
            numbers += "bsub\n";
            expressions += "diff\n";
        }
        // (Each half reads its first code word: the page is the code's.)
        Load("ldc a\nldnl 0\nldc 0\ncj a\na:\n" + numbers + "ldc b\nldnl 0\nldc 0\ncj b\nb:\n" + expressions);
        double fetch[2], total[2];
        for (int half = 0; half < 2; ++half) {
            StatRun(4);
            const double f = sim.stats.fetchCycles, t = sim.stats.TotalCycles();
            StatRun(kRun);
            fetch[half] = sim.stats.fetchCycles - f;
            total[half] = sim.stats.TotalCycles() - t;
        }
        EXPECT_GT(fetch[0], 0.0);
        EXPECT_EQ(fetch[0], fetch[1]);
        EXPECT_EQ(total[0], total[1]);
    }
}

INSTANTIATE_TEST_SUITE_P(Cycles, PrefetchFill, ::testing::Values(0, 1, 2, 3, 5, 6, 7, 10, 62, 63, 64, 65));

TEST_F(Statistics, ExpressionCostUsesTheOperandAndItsLength) {
    // An expression may be written with blanks, up to the flush or the line's end.
    const struct {
        const char *row;
        double instructionCycles;
    } cases[] = {
        {"ldc Cycles = n+L Flush = 0\n", 0x123 + 3},
        {"ldc Cycles = n + L Flush = 0\n", 0x123 + 3},
        {"ldc Cycles =  n + L  \n", 0x123 + 3},
        {"ldc Cycles = n - 4 + 3\tFlush = 0\n", 0x123 - 1},
        {"ldc Cycles = - 2 + n\n", 0x123 - 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.row);
        sim.stats = CycleStatistics(); // definitions are read once per run
        StatsBoot(c.row);
        Load("ldc 0x123\n");
        StatRun(1);
        // The instruction's cycles; the 3 bytes take one word: 2 + 2 overhead.
        EXPECT_EQ(sim.stats.TotalCycles(), c.instructionCycles + 4.0);
    }
}

TEST_F(Statistics, MissingDefinitionFileIsFatal) {
    setenv("RSIM_STATDEF", "missing.cdf", 1);
    Boot(3);
    EXPECT_EQ(ExitStatus([&] { sim.stats.StatsOn(sim, true); }), 1);
    EXPECT_NE(err.Text().find("Could not open cycle stats definition file missing.cdf: there is no such file."), std::string::npos);
}

TEST_F(Statistics, FileWithoutRangesIsFatal) {
    TempDir dir;
    setenv("RSIM_STATDEF", dir.Write("bad.cdf", "# nothing\nadd Cycles = 2\n").c_str(), 1);
    Boot(3);
    EXPECT_EQ(ExitStatus([&] { sim.stats.StatsOn(sim, true); }), 1);
    EXPECT_NE(err.Text().find("Could not find any cycle stat data in\nthe cycle stat file: "),
              std::string::npos);
}

// Without a definition file the default one is written into the temporary folder and read back.
// A folder that cannot take it leaves the built-in definitions, with a warning that says where and
// why, instead of a fatal error about a definition file without data.
TEST_F(Statistics, TemporaryFolderThatCannotTakeTheDefaultDefinitions) {
    TempDir dir;
    const std::string notAFolder = dir.Write("plain", "");
    const char *saved = std::getenv("TMPDIR");
    const std::string previous = saved ? saved : "";
    const struct {
        std::string folder;
        bool limited; // writes fail past the file-size limit of 0 bytes
        std::string warning;
    } cases[] = {
        {notAFolder + "/tmp", false,
         "Unable to create temporary name for default cfg stat file in " + notAFolder + "/tmp: Not a directory\n"},
        {dir.path, true, "Unable to write default cfg stat file in " + dir.path + ": File too large\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.folder);
        setenv("TMPDIR", c.folder.c_str(), 1);
        sim.stats = CycleStatistics(); // definitions are read once per run
        Boot(3);
        std::optional<FileSizeLimit> limit;
        if (c.limited)
            limit.emplace(0);
        const int status = ExitStatus([&] { sim.stats.StatsOn(sim, true); });
        limit.reset();
        EXPECT_EQ(status, -1);
        EXPECT_EQ(err.Text(), "qp44sim: WARNING " + c.warning);
        EXPECT_TRUE(sim.statisticsOn);
        std::vector<std::string> left;
        for (const auto &entry : std::filesystem::directory_iterator(dir.path))
            left.push_back(entry.path().filename().string());
        EXPECT_EQ(left, std::vector<std::string>{"plain"});
    }
    if (saved)
        setenv("TMPDIR", previous.c_str(), 1);
    else
        unsetenv("TMPDIR");
}

// Cycle counts that no count can have are refused, naming the file and the line; a served
// simulator goes on without statistics.
TEST_F(Statistics, ImpossibleCycleCountsAreRefused) {
    const struct {
        const char *rows;
        const char *message;
    } cases[] = {
        {"add Cycles = -2000000000\n", "line 3: Cycles -2000000000 is not a cycle count"},
        {"add Cycles = 99999999999999999999\n", "line 3: Cycles 99999999999999999999 is not a cycle count"},
        {"add Cycles = 2147483648 Flush = 1\n", "line 3: Cycles 2147483648 is not a cycle count"},
        {"j Cycles = 3 Flush = -1\n", "line 3: Flush -1 is not a cycle count"},
        {"addressCycles #80003fff other 99999999999999999999 1 32\n", "line 3: cycles 99999999999999999999 is not"},
        {"addressCycles #80003fff other 2 -4 32\n", "line 3: pipelined cycles -4 is not"},
        {"addressCycles #80003fff other 2 1 32 9x\n", "line 3: parameter 9x is not"},
        {"add Cycles = 2 cycles Flush = 0\n", "line 3: Cycles 2 cycles is not a cycle expression"},
        {"add Cycles = n + + 1\n", "line 3: Cycles n + + 1 is not a cycle expression"},
        {"add Cycles = n 4\n", "line 3: Cycles n 4 is not a cycle expression"},
        {"add Cycles = 2 3\n", "line 3: Cycles 2 3 is not a cycle count"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.rows);
        TempDir dir;
        const std::string file = dir.Write("def.cdf", std::string("# ranges\naddressCycles #7fffffff other 2 1 32\n") + c.rows);
        setenv("RSIM_STATDEF", file.c_str(), 1);
        err.Clear();
        sim.stats = CycleStatistics(); // definitions are read once per run
        Boot(3);
        EXPECT_EQ(ExitStatus([&] { sim.stats.StatsOn(sim, true); }), 1);
        EXPECT_NE(err.Text().find("cycle stat file " + file + " " + c.message), std::string::npos) << err.Text();
    }
    // Expressions and plain counts in range are taken.
    sim.stats = CycleStatistics();
    StatsBoot("add Cycles = 2+n/4 Flush = (A=0)\nj Cycles = 2147483647 Flush = 1\n");
    EXPECT_TRUE(sim.statisticsOn) << err.Text();
}

TEST_F(Statistics, AFatalDefinitionFileLeavesNoDescriptorOpen) {
    // A served simulator survives the fatal error: the file must not stay open each time.
    auto openDescriptors = [] {
        int count = 0;
        for ([[maybe_unused]] const auto &entry : std::filesystem::directory_iterator("/proc/self/fd"))
            ++count;
        return count;
    };
    TempDir dir;
    setenv("RSIM_STATDEF", dir.Write("bad.cdf", "# nothing\nadd Cycles = 2\n").c_str(), 1);
    Boot(3);
    int before = openDescriptors();
    for (int i = 0; i < 20; ++i)
        ExitStatus([&] { sim.stats.StatsOn(sim, true); });
    EXPECT_EQ(openDescriptors(), before);
}

TEST_F(Statistics, RangesThatMissAnAccessAreFatal) {
    StatsBoot("", "addressCycles #80003fff other 2 1 32\n");
    Load("ldnl 0\n");
    SetABC(0x80040000u, 0, 0);
    // The fatal end writes the report into the current folder: the test's own, not the one it runs from.
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(def->path);
    EXPECT_EQ(ExitStatus([&] { StatRun(1); }), 1);
    std::filesystem::current_path(previous);
    EXPECT_NE(err.Text().find("Serious error in cycle definition memory ranges."), std::string::npos);
}

TEST_F(Statistics, StattagTogglesAndCyclesAnswersTheTotal) {
    StatsBoot();
    EXPECT_TRUE(sim.stats.StatsActive());
    EscapeInstruction(sim, kEscStattag);
    EXPECT_FALSE(sim.stats.StatsActive());
    EXPECT_FALSE(sim.statisticsOn);
    EscapeInstruction(sim, kEscStattag);
    EXPECT_TRUE(sim.stats.StatsActive());
    sim.stats.AddToTotalCycles(100);
    sim.SetState(kTagAreg, 1);
    EscapeInstruction(sim, kEscCycles);
    EXPECT_EQ(A(), 100u);
    sim.SetState(kTagAreg, 0);
    EscapeInstruction(sim, kEscCycles);
    EXPECT_EQ(A(), 100u);
    EXPECT_FALSE(sim.stats.StatsActive());
}

TEST_F(Statistics, DefaultDefinitionFromTheMemoryMap) {
    TempDir dir;
    const std::string file = dir.path + "/def.txt";
    setenv("RSIM_STATDEF_CFG", file.c_str(), 1);
    Boot(3);
    sim.stats.StatsOn(sim, true);
    EXPECT_NE(err.Text().find("-- qp44sim created cfg stat definition file " + file), std::string::npos);
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("#memory RAM_default_internal 0x80000000 0x4000 RAM\n"
                              "addressCycles\t#80003fff\tother\t2\t1\t32\t0\t0\n"),
              std::string::npos);
    EXPECT_NE(text.str().find("#memory RAM_default_external 0x80004000 0x1fc000 RAM\n"
                              "addressCycles\t#801fffff\tpmdram\t4\t2\t32\t128\t2\n"),
              std::string::npos);
}

TEST_F(Statistics, PageModeDramHitsAndMisses) {
    StatsBoot("", "addressCycles #80003fff other 2 1 32\naddressCycles #7fffffff pmdram 4 2 32 128 3\n");
    Load("ldnl 0\n");
    SetABC(0x80040000u, 0, 0);
    StatRun(1);
    EXPECT_EQ(sim.stats.memoryCycles, 4.0); // a miss opens the page
    sim.SetState(kTagIptr, kCode);
    SetABC(0x80040004u, 0, 0);
    StatRun(1);
    EXPECT_EQ(sim.stats.memoryCycles, 4.0 + 3.0); // a hit in the same 512-byte page
    EXPECT_EQ(sim.stats.pageHits, 1.0);
    sim.SetState(kTagIptr, kCode);
    SetABC(0x80040200u, 0, 0);
    StatRun(1);
    EXPECT_EQ(sim.stats.memoryCycles, 4.0 + 3.0 + 4.0); // the next page misses
}

TEST_F(Statistics, WorkspaceCacheHitAfterAStoreToTheSameWord) {
    StatsBoot();
    Load("stl 0\nldnl 0\n");
    SetABC(7, kWorkspace, 0); // stl leaves A = W, so ldnl reads the word stored
    StatRun(2);
    EXPECT_EQ(sim.stats.cacheHits, 1.0);
    // The store misses (2 cycles) and marks the word; the read hits: 0 for a cache-aware
    // instruction, plus 1 after an stl to the same word.
    EXPECT_EQ(sim.stats.memoryCycles, 2.0 + 1.0);
}

TEST_F(Statistics, IstatLinesAtTraceLevel8) {
    StatsBoot();
    Load("ldl 0\nldc 1\nadd\n");
    sim.PokeWord(kWorkspace, 4);
    sim.traceLevel = 8;
    StatRun(3);
    const std::string text = trace.Text();
    EXPECT_NE(text.find("istat ldl tot= 3.000 av= 3.000\nistat ldc tot= 3.000 av= 3.000\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("istat add ifetches=1 mem= 0.000 tot="), std::string::npos) << text;
}

TEST_F(Statistics, CycleTimedClocksTickOncePerMicrosecond) {
    // Starts the high clock, spins until LDTIMER has passed 5 ticks ahead and answers the
    // cycles the wait took (CYCLES before and after).
    const std::string program = "ldc 1\nopr 5017\nldc 1\nopr 5016\nstl 0\nopr 5013\nadc 5\nstl 1\n"
                                "spin: opr 5013\nldl 1\ngt\ncj spin\nldc 1\nopr 5016\nldl 0\ndiff\nstl 2\n"
                                "stop: j stop\n";
    double waited[2] = {0, 0};
    for (int k = 0; k < 2; ++k) {
        StatsBoot();
        sim.clockRate = k == 0 ? 40 : 80;
        c2c4::SetClockPeriod(sim, sim.clockRate);
        Load(program);
        for (int i = 0; i < 5000 &&
                        sim.GetState(kTagIptr) != kCode + static_cast<std::uint32_t>(symbols["stop"]) - kCode;
             ++i)
            StatRun(1);
        waited[k] = static_cast<std::int32_t>(sim.PeekWord(kWorkspace + 8));
    }
    // Six ticks (the clock must pass the time): 240 cycles at 40 MHz, within one loop round.
    EXPECT_GE(waited[0], 5 * 40.0);
    EXPECT_LE(waited[0], 7 * 40.0);
    EXPECT_GE(waited[1], 5 * 80.0);
    EXPECT_LE(waited[1], 7 * 80.0);
}

TEST_F(Statistics, SimmemBindingsAndTheirErrors) {
    Boot(3);
    sim.MemoryStatement("EXT", 0x80400000u, 0x10000, "RAM");
    Simulator::SimmemOptions wide;
    wide.busWidth = 16;
    wide.pageWords = 64;
    sim.SimmemStatement({"EXT"}, wide);
    Simulator::SimmemOptions readOnly;
    readOnly.readOnly = true;
    sim.SimmemStatement({"#80410000", "#100", "5"}, readOnly);
    ASSERT_EQ(sim.bindings.size(), 2u);
    const MemoryBinding *b = sim.FindBinding(0x80400010u, kProgramRead);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->busWidth, 16);
    EXPECT_EQ(b->flags & MemoryBinding::kCycleModel, MemoryBinding::kCycleModel);
    EXPECT_EQ(sim.FindBinding(0x80410000u, kProgramRead)->cycles, 5);
    EXPECT_EQ(sim.FindBinding(0x80410000u, kProgramWrite), nullptr); // read-only
    EXPECT_EQ(sim.FindBinding(0x80500000u, kProgramRead), nullptr);

    struct Case {
        std::vector<std::string> arguments;
        bool ro, wo;
        const char *memory, *text;
    };
    const Case errors[] = {
        {{"NOSUCH"}, false, false, "", "no memory statement provided with a segment name NOSUCH\n"},
        {{"EXT"}, true, true, "", "invalid to specify both -ro and -wo\n"},
        {{"EXT"},
         false,
         false,
         "mem_fn",
         "either no simdll statements, or no simmem tag option and multiple simdll statements\n"},
    };
    for (const Case &k : errors) {
        err.Clear();
        if (!sim.segments.WalkSegments([](const SimSegment &x) { return x.name == "EXT"; }))
            sim.MemoryStatement("EXT", 0x80400000u, 0x10000, "RAM"); // a fatal end freed the segments
        Simulator::SimmemOptions o;
        o.readOnly = k.ro;
        o.writeOnly = k.wo;
        o.memoryFunction = k.memory;
        EXPECT_EQ(ExitStatus([&] { sim.SimmemStatement(k.arguments, o); }), 1);
        EXPECT_NE(err.Text().find(k.text), std::string::npos) << err.Text();
    }
}

TEST_F(Statistics, SimmemCycleModelGoesIntoTheDefaultDefinition) {
    TempDir dir;
    const std::string file = dir.path + "/def.txt";
    setenv("RSIM_STATDEF_CFG", file.c_str(), 1);
    sim.ReadSettings();
    sim.SetProcessorType(3);
    sim.MemoryStatement("EXT", 0x80400000u, 0x10000, "RAM");
    Simulator::SimmemOptions o;
    o.busWidth = 16;
    o.cycles = 6;
    o.pipe = 3;
    sim.SimmemStatement({"EXT"}, o);
    sim.BuildDefaultMemoryMap();
    sim.ClearControllerRegisters();
    sim.startIptr = kCode;
    sim.startWptr = kWorkspace;
    sim.ActiveCore.ResetCore(sim);
    sim.quiet = true;
    sim.stats.StatsOn(sim, true);
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find(
                  "#memory EXT 0x80400000 0x10000 RAM\naddressCycles\t#8040ffff\tother\t6\t3\t16\t0\t0\n"),
              std::string::npos)
        << text.str();
}

// The C1 names of the shared instruction table, for a core table that names its instructions.
const char *C1Direct(int i) { return isa::DirectName(isa::CoreFamily::C1, i); }
const char *C1Operate(int i) {
    const isa::OperateRow *row = isa::FindOperate(isa::OperateRows(isa::CoreFamily::C1), i);
    return row ? row->name : "???";
}

TEST_F(Statistics, C1RulesOnSyntheticAccessRecords) {
    def = std::make_unique<TempDir>();
    setenv("RSIM_STATDEF", def->Write("def.cdf", "addressCycles #7fffffff other 2 1 32\n").c_str(), 1);
    Boot(4);
    sim.ActiveCore.DirectName = C1Direct;
    sim.ActiveCore.OperateName = C1Operate;
    sim.stats.StatsOn(sim, true);
    sim.PokeByte(kCode + 1, 0x20); // the next instruction: pfix 0 (uses no workspace)
    // smacloop (C1 operate code 0x16) is charged for the first half of its accesses: 1 + 2.
    for (std::uint32_t i = 0; i < 4; ++i)
        sim.stats.RecordMemoryAccess(0x80040000u + 4 * i, 4, kProgramRead);
    sim.stats.InstructionStatistics(sim, 0xF0, 1, 0x16, kCode, kCode + 1);
    EXPECT_EQ(sim.stats.memoryCycles, 3.0);
    // The workspace-pointer cycle: the pointer moved and the next instruction is ldl.
    sim.PokeByte(kCode + 1, 0x70);
    const double before = sim.stats.TotalCycles() - sim.stats.fetchCycles;
    sim.SetState(kTagWorkspace, kWorkspace - 64);
    sim.stats.InstructionStatistics(sim, 0xF0, 1, 0x3F, kCode, kCode + 1); // nop: 1 cycle
    EXPECT_EQ(sim.stats.TotalCycles() - sim.stats.fetchCycles - before, 1.0 + 1.0);
    // The pointer is remembered only where no such cycle is added: after an instruction followed
    // by one that does not use it, an ldl that follows costs nothing more.
    sim.PokeByte(kCode + 1, 0x20);
    sim.stats.InstructionStatistics(sim, 0xF0, 1, 0x3F, kCode, kCode + 1);
    sim.PokeByte(kCode + 1, 0x70);
    const double again = sim.stats.TotalCycles() - sim.stats.fetchCycles;
    sim.stats.InstructionStatistics(sim, 0xF0, 1, 0x3F, kCode, kCode + 1);
    EXPECT_EQ(sim.stats.TotalCycles() - sim.stats.fetchCycles - again, 1.0);
}

// C1 programs on the C1 core, costed by hand from the type-4 rules.
class C1Statistics : public Statistics {
  protected:
    void LoadC1(const std::string &source) {
        qasm::Options options;
        options.family = isa::CoreFamily::C1;
        qasm::Result r = qasm::Assemble(".org " + std::to_string(kCode) + "\n" + source, options);
        ASSERT_TRUE(r.ok) << r.error;
        for (const auto &[address, byte] : r.image.bytes)
            sim.PokeByte(address, byte);
    }
    // The cycles of the program's last step, after the steps before it, on a reset C1 core.
    double LastStep(const std::string &source, int steps) {
        StatsBoot("", "addressCycles #7fffffff other 2 1 32\n", 4);
        LoadC1(source);
        StatRun(steps - 1);
        const double before = sim.stats.TotalCycles();
        StatRun(1);
        return sim.stats.TotalCycles() - before;
    }
};

// The extra cycle when the workspace pointer has moved before an instruction that uses it.
TEST_F(C1Statistics, AMovedWorkspacePointerCostsTheNextLdlOneCycle) {
    // After the first nop the pointer is remembered; ajw 0 (1 cycle) leaves it, ajw 1 moves it,
    // and the ldl that follows makes that one cycle more, charged to the ajw.
    EXPECT_EQ(LastStep("nop\nnop\najw 0\nldl 0\n", 3), 1.0);
    EXPECT_EQ(LastStep("nop\nnop\najw 1\nldl 0\n", 3), 1.0 + 1.0);
    // Before an instruction that does not use it, the moved pointer costs nothing.
    EXPECT_EQ(LastStep("nop\nnop\najw 1\nnop\n", 3), 1.0);
}

// smacloop is charged for the first half of its accesses: three steps read six halfwords, of which
// three are charged, two pipelined (1 cycle each) and the last at the range's 2 cycles.
TEST_F(C1Statistics, SmacloopIsChargedForHalfItsAccesses) {
    StatsBoot("", "addressCycles #7fffffff other 2 1 32\n", 4);
    LoadC1("smacinit\nsmacloop\n");
    SetABC(3, 0x80040000u, 0x80050000u); // count 3; then A = data, B = coefficients, C = 0
    StatRun(2);
    EXPECT_EQ(sim.stats.memoryCycles, 1.0 + 1.0 + 2.0);
    EXPECT_EQ(sim.stats.counted, 2.0);
}

} // namespace

// The instruction trace: the schedule a trace mode gives, the texts of the status, enables and
// queue-pointer lines, the instruction field, and whole runs that switch the trace at instruction
// counts and at traced events, with the fast path on and forced off.
#include "simfixture.h"

#include "qasm.h"
#include "simulator/cores/escapes.h"

#include <regex>

namespace {

using Pairs = std::vector<std::pair<std::uint32_t, int>>;

Pairs Schedule(const Simulator &sim) {
    Pairs pairs;
    for (const auto &p : sim.traceSchedule)
        pairs.emplace_back(p.count, p.level);
    return pairs;
}

class Trace : public SimTest {};

TEST_F(Trace, ModeTextsGiveTheScheduleAndTheStartingLevel) {
    const struct {
        const char *text;
        Pairs pairs;
        int level;
        bool used;
        double next; // the count of the first pair that can match
    } cases[] = {
        {"1", {{1, 1}}, 0, true, 1},
        {"0", {{1, 0}}, 0, false, 1},
        {"3x", {{1, 3}}, 0, true, 1},
        {"1.100,0.200,", {{100, 1}, {200, 0}}, 0, true, 100},
        {"4.1000,0.2000", {{1000, 4}, {2000, 0}}, 0, true, 1000},
        {"2.0,", {{0, 2}}, 2, true, 0},
        // a count-0 item gives the starting level and holds back no pair behind it
        {"2.0,0.50,", {{0, 2}, {50, 0}}, 2, true, 50},
        {"1.5;2.9x0.12", {{5, 1}, {9, 2}, {12, 0}}, 0, true, 5},
        {"none", {}, 0, true, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        sim.traceLevel = 7;
        sim.ParseTraceMode(c.text);
        EXPECT_EQ(Schedule(sim), c.pairs);
        EXPECT_EQ(sim.traceLevel, c.level);
        EXPECT_EQ(sim.traceUsed, c.used);
        EXPECT_EQ(sim.traceNextCount, c.next);
    }
    // A long list keeps every item.
    std::string text;
    for (int i = 0; i < 150; ++i)
        text += std::to_string(i % 2 == 0 ? 1 : 0) + "." + std::to_string(10 + i) + ",";
    sim.ParseTraceMode(text);
    EXPECT_EQ(sim.traceSchedule.size(), 150u);
    EXPECT_EQ(sim.traceSchedule.back().count, 159u);
}

TEST_F(Trace, StatusEnablesAndQueueTexts) {
    DefaultMap();
    sim.SetState(kTagStatus, 0xA5A5A5A5u);
    sim.SetState(64, 1); // analyse
    sim.SetState(61, 0); // error flag
    sim.SetState(65, 1); // halt on error
    sim.SetState(69, 1); // interrupts disabled
    EXPECT_EQ(sim.StatusText(), "1 01001 ----- 0 01 01 1 - 10010110 100101 X 1 0 1 01");
    sim.SetState(9, 0x00A52A5Au); // global enables 0xA5, trap enables 0x2A5A
    EXPECT_EQ(sim.EnablesText(), "10101001 011010 U 1010 0101");
    const std::uint32_t undefined = sim.UndefinedValue;
    for (auto [tag, value] : {std::pair{6, 0x80001000u},
                              {7, undefined},
                              {12, 0x80000000u},
                              {54, 1u},
                              {10, 0x80002000u},
                              {11, 0x80002004u},
                              {13, undefined},
                              {55, 0u}})
        sim.SetState(tag, value);
    EXPECT_EQ(sim.QueuePointerText(),
              "qptr F 80001000 B -------- T 80000000 E 1 F 80002000 B 80002004 T -------- E 0 ");
}

TEST_F(Trace, InstructionFields) {
    DefaultMap();
    qasm::Result r = qasm::Assemble(".org 0x80001000\n"
                                    "direct: ldc 5\noperate: add\nescape: opr 5001\nunknown: opr 4999\n"
                                    "devid: opr 380\ntimer: sttimer\n");
    ASSERT_TRUE(r.ok) << r.error;
    for (auto [address, byte] : r.image.bytes)
        sim.PokeByte(address, byte);
    const auto &at = r.image.symbols;
    const char *mnemonic = nullptr;
    EXPECT_EQ(sim.FormatInstructionField(at.at("direct"), &mnemonic), "N 00000005 O ldc");
    EXPECT_EQ(sim.FormatInstructionField(at.at("operate"), &mnemonic), "N -------- O add");
    EXPECT_EQ(sim.FormatInstructionField(at.at("escape"), &mnemonic), "N 00001389 O TRACEON1");
    EXPECT_EQ(sim.FormatInstructionField(at.at("unknown"), &mnemonic), "N 00001387 O opr");
    EXPECT_EQ(sim.FormatInstructionField(at.at("devid"), &mnemonic), "N -------- O ???"); // on C2
    sim.SetProcessorType(2);                                                              // C4B
    EXPECT_EQ(sim.FormatInstructionField(at.at("devid"), &mnemonic), "N -------- O lddevid");

    // The status of sttimer and its kind is hidden on C4B and C2, not on C4A.
    sim.SetState(kTagStatus, 0x80000000u);
    for (auto [type, hidden] : {std::pair{2, true}, {3, true}, {1, false}}) {
        SCOPED_TRACE(type);
        sim.SetProcessorType(type);
        sim.SetState(kTagIptr, at.at("timer"));
        sim.ParseTraceMode("2");
        trace.Clear();
        EXPECT_TRUE(sim.TraceInstruction());
        EXPECT_EQ(trace.Text().find("stat S - ----- ----- - -- -- - - -------- ------ - - - - --\n") !=
                      std::string::npos,
                  hidden)
            << trace.Text();
    }
}

struct TracedRun {
    int status = -1;
    std::string trace;
    double instructions = 0;
};

// A whole run of the program (`qp44sim -c2 -q -wptr %100000 <options> prog.hex`) in a directory of
// its own; its trace.
TracedRun RunTraced(const std::string &source, std::vector<std::string> options, bool forceSlow,
                    const std::string &events = "") {
    TempDir dir;
    qasm::Result r = qasm::Assemble(source);
    EXPECT_TRUE(r.ok) << r.error;
    const std::string hex = dir.Write("prog.hex", qasm::HexText(r.image));
    dir.Write("qp44sim.cfg", "## standard\n");
    if (!events.empty()) {
        options.push_back("-ev");
        options.push_back(dir.Write("events.txt", events));
    }
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.path);
    setenv("RSIM_LNOSTD", "1", 1);
    CapturedStream err, trace;
    TracedRun run;
    {
        Simulator sim;
        CaptureSimulator(sim, err, trace);
        sim.coreState.fast.forceSlow = forceSlow;
        std::vector<std::string> words = {"qp44sim", "-c2", "-q", "-wptr", "%100000"};
        words.insert(words.end(), options.begin(), options.end());
        words.push_back(hex);
        try {
            TranslateCommandLine(sim, words);
            sim.InitialiseAndRun();
        } catch (const SimulatorExit &e) {
            run.status = e.status;
        }
        run.instructions = sim.instructionCount;
    }
    unsetenv("RSIM_LNOSTD");
    std::filesystem::current_path(previous);
    run.trace = std::regex_replace(trace.Text(), std::regex("\n-- Generated on [^\n]*\n"),
                                   "\n-- Generated on DATE\n");
    EXPECT_EQ(err.Text(), "");
    return run;
}

// The counts of the instruction lines of a trace.
std::vector<long> TracedCounts(const std::string &trace) {
    std::vector<long> counts;
    static const std::regex icnt("^icnt ([0-9]+)$");
    std::istringstream lines(trace);
    for (std::string line; std::getline(lines, line);)
        if (std::smatch m; std::regex_match(line, m, icnt))
            counts.push_back(std::stol(m[1]));
    return counts;
}

std::string Loop(int rounds) {
    return ".org 0x7FFF0000\nstart: ajw -4\nldc " + std::to_string(rounds) +
           "\nstl 0\nloop: ldl 0\nadc -1\ndup\nstl 0\ncj done\nj loop\ndone: opr 5015\n.boot start\n";
}

std::vector<long> Range(long first, long end, long step = 1) {
    std::vector<long> counts;
    for (long c = first; c < end; c += step)
        counts.push_back(c);
    return counts;
}

// Each run gives the same trace with the fast path on and forced off.
TracedRun RunBothWays(const std::string &source, const std::vector<std::string> &options,
                      const std::string &events = "") {
    TracedRun fast = RunTraced(source, options, false, events);
    TracedRun slow = RunTraced(source, options, true, events);
    EXPECT_EQ(fast.trace, slow.trace);
    EXPECT_EQ(fast.instructions, slow.instructions);
    EXPECT_EQ(fast.status, slow.status);
    return fast;
}

TEST_F(Trace, ScheduledRuns) {
    const std::string loop = Loop(100);
    std::string items;
    for (int i = 0; i < 150; ++i)
        items += std::to_string(i % 2 == 0 ? 1 : 0) + "." + std::to_string(10 + i) + ",";
    const struct {
        const char *what;
        std::string mode;
        std::vector<long> counts;
    } cases[] = {
        {"off", "", {}}, // RSIM_TRACEMODE=0 (the option gives "0.1", a level-0 item)
        {"from the first instruction", "1", Range(1, 606)},
        {"instructions 100 to 199", "1.100,0.200,", Range(100, 200)},
        {"150 items, every other instruction", items, Range(10, 160, 2)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.mode.empty())
            setenv("RSIM_TRACEMODE", "0", 1);
        TracedRun run = RunBothWays(loop, c.mode.empty() ? std::vector<std::string>{}
                                                         : std::vector<std::string>{"-trace", c.mode});
        unsetenv("RSIM_TRACEMODE");
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(TracedCounts(run.trace), c.counts);
        // The header comes first when the trace is used at all.
        EXPECT_EQ(run.trace.rfind("-- qp44sim QP44 CPU simulator 7.2 Trace\n-- Generated on ", 0) == 0,
                  !c.counts.empty());
    }
    // Level 2 from the first instruction: its line is followed by the status and enables lines.
    TracedRun run = RunBothWays(loop, {"-trace", "2.0,"});
    EXPECT_EQ(TracedCounts(run.trace), Range(1, 606));
    EXPECT_NE(run.trace.find(
                  "\n\nicnt 1\ninst I 7ffffffe W 80100000 A -------- B -------- C -------- N ffffffa4 O j\n"
                  "stat S "),
              std::string::npos)
        << run.trace.substr(0, 400);
}

// A "Null" event with a negative trace column writes the line of the current instruction and
// counts one instruction more; untraced it changes nothing.
TEST_F(Trace, TracedNullEvents) {
    const std::string loop = Loop(20);
    const std::string events = "interrupt 30 -1 Null 0\ninterrupt 35 0 Null 0\n";
    TracedRun untraced = RunBothWays(loop, {}, events);
    TracedRun plain = RunBothWays(loop, {});
    EXPECT_EQ(untraced.instructions, plain.instructions);
    EXPECT_EQ(untraced.trace, "");
    TracedRun traced = RunBothWays(loop, {"-trace", "1.25,0.40,"}, events);
    EXPECT_EQ(traced.instructions, plain.instructions + 1);
    std::vector<long> counts = Range(25, 40);
    counts.insert(counts.begin() + 6, 31); // 30 and 31 are the same instruction
    std::sort(counts.begin(), counts.end());
    counts.erase(std::unique(counts.begin(), counts.end()), counts.end());
    EXPECT_EQ(TracedCounts(traced.trace), counts);
    const std::size_t at30 = traced.trace.find("icnt 30\ninst I ");
    const std::size_t at31 = traced.trace.find("icnt 31\ninst I ");
    ASSERT_NE(at30, std::string::npos);
    ASSERT_NE(at31, std::string::npos);
    EXPECT_EQ(traced.trace.substr(at30 + 15, 8), traced.trace.substr(at31 + 15, 8));
}

// The iptrs of the instruction lines of a trace, in order.
std::vector<std::string> TracedIptrs(const std::string &trace) {
    std::vector<std::string> iptrs;
    for (std::size_t at = 0; (at = trace.find("\ninst I ", at)) != std::string::npos; at += 8)
        iptrs.push_back(trace.substr(at + 8, 8));
    return iptrs;
}

// An interrupt raised by a traced event of the event file: when its level runs, the line of the
// instruction it interrupts, counted as one more; the handler's instructions follow one count later.
TEST_F(Trace, TracedInterruptEvents) {
    std::string source, error;
    ASSERT_TRUE(qasm::ReadSource(TestSourceRoot() + "/tests/programs/interrupt.s", source, error))
        << error;
    TracedRun plain = RunBothWays(source, {}, "interrupt 37 0 RPC 0\n");
    TracedRun untraced = RunBothWays(source, {}, "interrupt 37 -1 RPC 0\n");
    EXPECT_EQ(untraced.instructions, plain.instructions);
    const std::vector<std::string> window = {"-trace", "1.30,0.50,"};
    TracedRun traced = RunBothWays(source, window, "interrupt 37 -1 RPC 0\n");
    EXPECT_EQ(traced.instructions, plain.instructions + 1);
    EXPECT_EQ(TracedCounts(traced.trace), Range(30, 50));
    std::vector<std::string> expected =
        TracedIptrs(RunBothWays(source, window, "interrupt 37 0 RPC 0\n").trace);
    ASSERT_EQ(expected.size(), 20u);
    const std::vector<std::string> iptrs = TracedIptrs(traced.trace);
    ASSERT_EQ(iptrs.size(), 20u);
    expected.insert(expected.begin() + 7, iptrs[7]); // count 37: the interrupted instruction
    expected.pop_back();
    EXPECT_EQ(iptrs, expected);
    EXPECT_NE(iptrs[7], iptrs[8]); // then the handler
}

// Clock lines from level 7 on, after each clock tick while a process runs: the high and low
// clocks, the timeslice count and the low-tick countdown.
TEST_F(Trace, ClockLines) {
    const std::string source =
        ".org 0x7FFF0000\nstart: ajw -4\nldc 3\nclockenb\nldc 30\nstl 0\n"
        "loop: ldl 0\nadc -1\ndup\nstl 0\ncj done\nj loop\ndone: opr 5015\n.boot start\n";
    static const std::regex clks("^clks [0-9a-f]{8} [0-9a-f]{8} -?[0-9]+ -?[0-9]+$");
    for (const char *level : {"6", "7", "9"}) {
        SCOPED_TRACE(level);
        TracedRun run = RunBothWays(source, {"-trace", level});
        std::vector<std::string> lines;
        std::istringstream text(run.trace);
        for (std::string line; std::getline(text, line);)
            if (line.rfind("clks", 0) == 0)
                lines.push_back(line);
        if (std::string(level) == "6") {
            EXPECT_TRUE(lines.empty());
            continue;
        }
        // clockenb, then a high tick every ten steps of the loop's 180 or so.
        ASSERT_GT(lines.size(), 10u);
        for (const std::string &line : lines)
            EXPECT_TRUE(std::regex_match(line, clks)) << line;
        EXPECT_EQ(lines[0].substr(0, 14), "clks 00000000 ") << lines[0];
    }
}

} // namespace

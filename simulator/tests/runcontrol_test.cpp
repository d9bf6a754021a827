/*
 * Checks how a simulator starts, runs, stops and ends the process. The tests set flags and
 * environment variables, drive the simulator directly, then compare its state and the captured
 * error text. An exit is seen as an exception thrown by the exit function, from which ExitStatus
 * gets the status, so the test process survives a fatal path.
 */
#include "simfixture.h"

namespace {
int steps = 0;
int breakAfter = 0;
// A scheduler that raises the break flag after a number of steps.
int CountingSchedule(Simulator &, std::uint32_t) {
    // The equality raises the flag during call number breakAfter itself and not again on later
    // calls; with breakAfter at 0 it does not fire, since steps is incremented first.
    if (++steps == breakAfter)
        g_breakRequested = 1;
    return 0;
}

class RunControl : public SimTest {
  protected:
    void SetUp() override {
        SimTest::SetUp();
        DefaultMap();
        // Building the default map prints a warning about the TRAPHANDLER segment, which would
        // spoil the exact comparisons of error text below.
        err.Clear();
        steps = 0;
        breakAfter = 0;
    }
    void Start() {
        sim.quiet = true;
        sim.StartupSequence();
        err.Clear();
    }
};
} // namespace

TEST_F(RunControl, IdleRunStopsAtTheLimit) {
    Start();
    // Start leaves the simulator quiet, and the warning checked below has to be printed.
    sim.quiet = false;
    sim.RunLoop();
    EXPECT_EQ(sim.runState, kRunStopped);
    EXPECT_EQ(err.Text(), "qp44sim: WARNING stopped after 5001 idle cycles\n");
    EXPECT_EQ(sim.GetState(kTagPriority), 1u);
}

TEST_F(RunControl, NoIdleLimitUnderADebuggerOrBySetting) {
    // The debugger case must come first: the second pass sets RSIM_IDLE_NOLIMIT, and from then on
    // the variable alone would lift the limit.
    for (bool served : {true, false}) {
        SCOPED_TRACE(served);
        Simulator s;
        s.errorStream = err.stream;
        s.exitFunction = [](int status) { throw SimulatorExit{status}; };
        s.ReadSettings();
        s.SetProcessorType(3);
        s.BuildDefaultMemoryMap();
        s.quiet = true;
        s.StartupSequence();
        s.startedByDebugger = served;
        if (!served)
            setenv("RSIM_IDLE_NOLIMIT", "", 1);
        s.ActiveCore.ScheduleStep = CountingSchedule;
        steps = 0;
        // Far above the 5001 idle cycles at which the run in the test above stops, so reaching
        // step 20000 shows that the limit is off.
        breakAfter = 20000;
        EXPECT_EQ(ExitStatus([&] { s.RunLoop(); }), 1); // ended by the break flag, not the limit
        EXPECT_EQ(steps, 20000);
        // The run loop consumes the flag; left at 1, it would reach into the next pass.
        EXPECT_EQ(g_breakRequested, 0);
    }
}

TEST_F(RunControl, StartStateAndSegmentList) {
    sim.quiet = false;
    sim.StartupSequence();
    EXPECT_EQ(sim.GetState(kTagIptr), 0x7FFFFFFEu);
    EXPECT_EQ(sim.GetState(kTagWorkspace), 0x80000140u);
    EXPECT_EQ(sim.runState, kRunGo);
    EXPECT_EQ(sim.instructionCount, 1.0);
    std::string text = err.Text();
    // Finding the text at position 0 with rfind is a starts-with test. The range end is inclusive:
    // 0x80000000 + 0x200000 - 1 = 0x801fffff.
    EXPECT_EQ(text.rfind("-- qp44sim list of memory segments:\n"
                         "-- RAM segment RAM_default, length: 0x200000, range: 0x80000000 - 0x801fffff\n",
                         0),
              0u)
        << text;
    EXPECT_NE(text.find("-- qp44sim DCU type is DCU2 at address 0x3000\n"), std::string::npos);
    err.Clear();
    sim.StartupSequence(); // listed once per process
    EXPECT_EQ(err.Text(), "");
}

TEST_F(RunControl, ServedFatalErrorsReturn) {
    sim.startedByDebugger = true;
    sim.instructionCount = 42;
    sim.SimFatal("something %d\n", 3);
    EXPECT_EQ(err.Text(), "\nqp44sim: FATAL ERROR something 3\n\nInstructions executed = 42\n\n");
    EXPECT_EQ(sim.simulationErrorText, "qp44sim reported fatal error\n");
    EXPECT_EQ(sim.runState, kRunSimulationError);

    // Each report replaces the stored text rather than adding to it. Code 5 has its own wording,
    // while 99 falls back to the bare number.
    sim.ReportSimulationError(5, 0x1234);
    EXPECT_EQ(sim.simulationErrorText,
              "\nSimulation error at icnt = 42:\nAttempt to set illegal memory byte pointer to 0x00001234\n");
    sim.ReportSimulationError(99, 0);
    EXPECT_EQ(sim.simulationErrorText, "\nSimulation error at icnt = 42:\nTerminate code = 99\n");

    // A served allocation of nothing still gets a block.
    err.Clear();
    void *p = sim.SimAlloc(0);
    EXPECT_NE(p, nullptr);
    std::free(p);
    EXPECT_NE(err.Text().find("failed to malloc size 0"), std::string::npos);
}

TEST_F(RunControl, HaltAndQuietFatal) {
    sim.quiet = true;
    EXPECT_EQ(ExitStatus([&] { sim.HaltByRsimStop(false); }), 1);
    EXPECT_EQ(err.Text(), "\nqp44sim: FATAL ERROR rsim halted by RSIM_STOP psuedo-op\n\n");
}

TEST_F(RunControl, CleanUpRunsOnceAndASecondEntryExitsAtOnce) {
    TempDir dir;
    setenv("RSIM_TRACELOG", (dir.path + "/t.log").c_str(), 1);
    setenv("RSIM_PERF", "", 1);
    setenv("RSIM_BATCH", (dir.path + "/batch").c_str(), 1);
    sim.ReadSettings();
    sim.ApplyBatchSetting();
    sim.SetProcessorType(3);
    EXPECT_EQ(ExitStatus([&] { sim.CleanUpAndExitStatus(3); }), 3);
    std::string text = err.Text();
    EXPECT_EQ(text.rfind("See " + dir.path + "/t.log for trace info.\n\nInstructions executed : 1\nTime = ", 0), 0u)
        << text;
    EXPECT_TRUE(sim.segments.Empty());
    EXPECT_EQ(sim.traceStream, stdout); // the trace file was closed
    err.Clear();
    EXPECT_EQ(ExitStatus([&] { sim.CleanUpAndExitStatus(5); }), 5);
    EXPECT_EQ(err.Text(), ""); // no second notice, no second summary
    EXPECT_TRUE(std::filesystem::exists(dir.path + "/batch"));
    EXPECT_EQ(std::filesystem::file_size(dir.path + "/batch"), 0u);
}

TEST_F(RunControl, PerformanceSummaryOnlyWhenAskedAndNotQuiet) {
    sim.perf = true;
    sim.quiet = true;
    sim.PrintPerformance();
    EXPECT_EQ(err.Text(), "");
    sim.quiet = false;
    sim.instructionCount = 1234;
    sim.PrintPerformance();
    sim.PrintPerformance();
    std::string text = err.Text();
    EXPECT_EQ(text.rfind("\nInstructions executed : 1234\nTime = ", 0), 0u);
    // The first "Instructions" is at index 1, after the newline, so a search from 5 can only find
    // a second summary.
    EXPECT_EQ(text.find("Instructions", 5), std::string::npos); // printed once
}

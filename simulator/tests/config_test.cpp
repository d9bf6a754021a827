/*
 * Runs configuration files through a simulator and checks what the statements leave behind in its
 * fields, its segment lists and the command language's variables. Each test writes sim.cfg into
 * the fixture's directory, names it in RSIM_CFG and calls Run, which gives -1 when start-up went
 * through without an exit and otherwise the exit status. Settings must therefore be made before
 * Run. Messages are read back from the captured error stream or, for echoed texts, from standard
 * output.
 */
#include "simfixture.h"

#include "support/base/trace.h"
#include "support/cl/cl.h"

#include <filesystem>

namespace {
class Config : public ConfigDirTest {
  protected:
    void TearDown() override {
        // The trace bits are global, so bits set by one test would otherwise make the scripts of
        // the next one echo too.
        traceFlags = 0;
        ConfigDirTest::TearDown();
    }
};
} // namespace

TEST_F(Config, CommandsDescribeTheMapProcessorAndStartState) {
    dir.Write("sim.cfg", "memory ram 0x80000000 0x100000 RAM\n"
                         "memory code 0x80000100 0x200 CODE\n"
                         "processor c4\n"
                         "base = addressof code\n"
                         "size = sizeof code\n"
                         "startstate 0x80000300 0x80000400\n"
                         "DCUType[0] = \"DCU3\"\n"
                         "DCUBase[0] = 0x5000\n"
                         "TrapHandler[0] = \"trap.bin\"\n"
                         "InformHandler[0] = \"inform.bin\"\n");
    setenv("RSIM_CFG", "sim.cfg", 1);
    ASSERT_EQ(Run(), -1) << err.Text();
    EXPECT_EQ(sim.ProcessorType, 2);
    // The address has its top bit set, so it is compared as an unsigned 32-bit value.
    EXPECT_EQ(static_cast<std::uint32_t>(clgetintvariable("base")), 0x80000100u);
    EXPECT_EQ(clgetintvariable("size"), 0x200);
    EXPECT_EQ(sim.startIptr, 0x80000300u);
    EXPECT_EQ(sim.startWptr, 0x80000400u);
    EXPECT_EQ(sim.dcuType, 2);
    EXPECT_EQ(sim.dcuBase, 0x5000u);
    EXPECT_EQ(sim.trapHandlerFile, "trap.bin");
    EXPECT_EQ(sim.informHandlerFile, "inform.bin");
    // The CODE range 0x80000100 to 0x800002FF lies inside the RAM range, so it is listed as a
    // sub-segment and the main list keeps one entry.
    EXPECT_EQ(sim.segments.List().size(), 1u);
    EXPECT_EQ(sim.segments.SubSegments().size(), 1u);
    EXPECT_STREQ(clcommandhelp("simmem"), "simulator memory model");
}

// The language's variables outlive a simulator: the next one in the process must not take the
// debug unit and handler files of a configuration it never ran.
TEST_F(Config, ANewSimulatorStartsWithoutAnEarlierOnesDebugUnit) {
    dir.Write("sim.cfg", "DCUType[0] = \"DCU3\"\n"
                         "DCUBase[0] = 0x5000\n"
                         "TrapHandler[0] = \"trap.bin\"\n"
                         "InformHandler[0] = \"inform.bin\"\n");
    setenv("RSIM_CFG", "sim.cfg", 1);
    ASSERT_EQ(Run(), -1) << err.Text();
    ASSERT_EQ(sim.trapHandlerFile, "trap.bin");
    // With the variable gone the second simulator does not read sim.cfg, so a DCU3 setting found
    // in it could only come from the first run.
    unsetenv("RSIM_CFG");
    CapturedStream nextErr, nextTrace;
    Simulator next;
    CaptureSimulator(next, nextErr, nextTrace);
    ASSERT_EQ(ExitStatus([&] {
                  next.ReadSettings();
                  next.RunConfigurationScripts();
              }),
              -1)
        << nextErr.Text();
    EXPECT_EQ(next.dcuType, 1);
    EXPECT_EQ(next.dcuBase, 0x3000u);
    EXPECT_EQ(next.trapHandlerFile, "");
    EXPECT_EQ(next.informHandlerFile, "");
    // The language variable itself is gone, not merely ignored by the new simulator.
    EXPECT_EQ(clgetstringvariable("TrapHandler[0]"), nullptr);
}

TEST_F(Config, TextsAreEchoedUnderTheTraceBits) {
    dir.Write("sim.cfg", "proc setup {\n}\n");
    setenv("RSIM_CFG", "sim.cfg", 1);
    setenv("RSIM_PROC", "setup", 1);
    traceFlags = kTraceCommandFiles | kTraceCommandCalls;
    testing::internal::CaptureStdout();
    int status = Run();
    // The capture ends before the first assertion, because a failing ASSERT returns at once and
    // would leave standard output captured.
    std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(status, -1) << err.Text();
    EXPECT_NE(out.find("Info> qp44sim cfg file include: include qp44sim.cfg\n\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Info> qp44sim cfg file include: include sim.cfg\n\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Info> qp44sim cfg procedure call: setup\n\n"), std::string::npos) << out;
}

TEST_F(Config, ServedErrorsLetTheStatementGoOn) {
    // Two separate mistakes: the attribute is in lower case, and 0x80000101 is 1 past a multiple
    // of 4. Segment a ends at 0x800000FF, so the two do not overlap.
    dir.Write("sim.cfg", "memory a 0x80000000 0x100 ram\n"
                         "memory b 0x80000101 0x100 RAM\n");
    setenv("RSIM_CFG", "sim.cfg", 1);
    // Served by a debugger, a statement's error sets the run state instead of ending the process:
    // both segments are still made, and a falls back to RAM.
    sim.startedByDebugger = true;
    ASSERT_EQ(Run(), -1);
    std::string text = err.Text();
    EXPECT_NE(text.find("Parsing indirect filename sim.cfg, line number 1, memory statement : a segment attribute "
                        "ram is invalid\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("line number 2, memory statement : b segment start address 0x80000101 not word aligned"),
              std::string::npos);
    ASSERT_EQ(sim.segments.List().size(), 2u);
    EXPECT_EQ(sim.segments.List()[0]->attribute, kAttrRam);
    EXPECT_EQ(sim.runState, kRunSimulationError);
}

TEST_F(Config, WrongArgumentsAndUnknownNames) {
    // The attribute is left out. Without a debugger this error exits with status 1.
    dir.Write("sim.cfg", "memory a 0x80000000 0x100\n");
    setenv("RSIM_CFG", "sim.cfg", 1);
    EXPECT_EQ(Run(), 1);
    EXPECT_NE(err.Text().find("Parsing indirect filename sim.cfg, line number 1, memory statement : "),
              std::string::npos)
        << err.Text();
    err.Clear();
    // The first simulator was stopped in the middle of its start-up, so the second mistake gets a
    // simulator of its own.
    Simulator other;
    other.errorStream = err.stream;
    other.exitFunction = [](int s) { throw SimulatorExit{s}; };
    dir.Write("sim.cfg", "processor c3\n");
    EXPECT_EQ(ExitStatus([&] {
                  other.ReadSettings();
                  other.RunConfigurationScripts();
              }),
              1);
    EXPECT_NE(err.Text().find("processor statement : invalid processor value of c3\n"), std::string::npos)
        << err.Text();
}

// Peripheral-model libraries in process: the fixture module periph.so (tests/tools/periph) loaded
// by `simdll` statements, its functions driven through the per-step service and the events.
#include "simulator/tests/simfixture.h"

#include <dlfcn.h>
#include <filesystem>

namespace {

const std::string kModule = std::string(QP44_PERIPH_DIR) + "/periph.so";

// Each test hands its statements to Configure, whose Run fills the library list, then calls Start
// so that the libraries' own initialisation follows the memory map. Counted needs both steps,
// since it passes a library's user word to the module.
class PeripheralTest : public ConfigDirTest {
  protected:
    void SetUp() override {
        ConfigDirTest::SetUp();
        // The last argument, 1, replaces a value inherited from the environment, which could
        // otherwise name another configuration.
        setenv("RSIM_CFG", "sim.cfg", 1);
    }
    // Runs configuration statements naming the fixture module as PERIPH.
    void Configure(std::string text) {
        // The search starts from the front after each replacement, so several statements can name
        // the module. The path put in must not contain the word in capitals itself, or the loop
        // would not end.
        for (std::size_t at; (at = text.find("PERIPH")) != std::string::npos;)
            text.replace(at, 6, kModule);
        dir.Write("sim.cfg", text);
        // -1 means that nothing ended the process; a served error gives it too. A failed ASSERT
        // here leaves only this helper, and the calling test goes on.
        ASSERT_EQ(Run(), -1) << err.Text();
    }
    // The default C2 map, then the libraries' initialisation.
    void Start() {
        DefaultMap(true);
        sim.peripherals.InitialisePeripherals();
    }
    // at() throws for an index beyond the list, so a library that was not configured fails the
    // test instead of being read.
    PeripheralLibrary &Library(std::size_t i) { return *sim.peripherals.Libraries().at(i); }
    // What the fixture counted for a library (p_polls, p_events).
    std::uint32_t Counted(const char *what, std::size_t i) {
        // Two statements can share one module, so the handle finds the function and the user word
        // passed to it picks whose count is meant.
        auto f = reinterpret_cast<std::uint32_t (*)(std::uintptr_t)>(dlsym(Library(i).module->handle, what));
        // A missing symbol gives ~0u, which none of the expected counts equals.
        return f ? f(Library(i).user) : ~0u;
    }
    void TearDown() override {
        // Closing runs under ExitStatus so that an exit requested on the way does not stop the
        // test program. It comes before the base class is torn down, and it may be a second close,
        // as the poll test closes its libraries itself.
        ExitStatus([&] { sim.peripherals.ClosePeripherals(); });
        ConfigDirTest::TearDown();
    }
};

TEST_F(PeripheralTest, OneFileNamedTwiceIsLoadedOnceAndEachStatementKeepsItsUserWord) {
    Configure("simdll -file PERIPH -init p_init -close p_close -parm one\n"
              "simdll -file PERIPH -init p_init -close p_close -parm two\n");
    Start();
    ASSERT_EQ(sim.peripherals.Libraries().size(), 2u);
    // The two entries share one module, yet initialisation ran for each, as the differing user
    // words show. loadedHere marks the entry whose statement loaded the file.
    EXPECT_EQ(Library(0).module, Library(1).module);
    EXPECT_TRUE(Library(0).loadedHere);
    EXPECT_FALSE(Library(1).loadedHere);
    EXPECT_NE(Library(0).user, 0u);
    EXPECT_NE(Library(0).user, Library(1).user);
    EXPECT_TRUE(sim.peripheralLibraryLoaded);
}

// An interrupt level the controller does not have is refused at configuration, naming the line,
// and no library is taken with it. (Served, the statement's error does not end the process.)
TEST_F(PeripheralTest, InterruptLevelsOutOfRangeAreRefused) {
    sim.startedByDebugger = true;
    // 8 is the first level too high and -1 lies just below the range. Both spellings of the option
    // are covered.
    for (const char *option : {"-i 99", "-i -1", "-ilevel 8"}) {
        SCOPED_TRACE(option);
        err.Clear();
        // The leading ## line makes simdll the second line, so the message checked below also
        // proves that comment lines are counted.
        dir.Write("sim.cfg", "## levels 0 to 7\nsimdll -file " + kModule + " -init p_init -close p_close " + option +
                                 " -parm p\n");
        EXPECT_EQ(Run(), -1);
        EXPECT_EQ(sim.runState, kRunSimulationError);
        EXPECT_TRUE(sim.peripherals.Libraries().empty());
        // The level is cut from the option after its first space: "-ilevel 8" gives "8" and "-i
        // -1" gives "-1".
        EXPECT_NE(err.Text().find("line number 2, simdll statement : interrupt level " +
                                  std::string(option).substr(std::string(option).find(' ') + 1) +
                                  " is not one of the levels 0 to 7\n"),
                  std::string::npos)
            << err.Text();
    }
    // Without the debugger flag an error would end the process, so the -1 that Configure asserts
    // now does mean that level 7, the highest, was accepted.
    sim.startedByDebugger = false;
    Configure("simdll -file PERIPH -init p_init -close p_close -i 7 -parm p\n");
    EXPECT_EQ(Library(0).interruptLevel, 7u);
}

TEST_F(PeripheralTest, PollIntervalsCallTheSignalFunctionEveryNthStep) {
    const struct {
        const char *options;
        std::uint32_t pollsAfter25;
    } cases[] = {{"-poll 10", 2}, {"-poll_all", 25}, {"-poll 1", 25}, {"-siglevel 7", 0}};
    // 25 steps hold two full intervals of 10, hence 2; a call on the very first step would have
    // made it 3. A -siglevel without a poll option gives no polls at all.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.options);
        Configure(std::string("simdll -file PERIPH -init p_init -close p_close -sig k_sig -parm p ") +
                  c.options + "\n");
        Start();
        // k_sig asks for an unknown bit on its first poll only: silence that warning.
        sim.memoryConfig.noMemoryWarning = true;
        for (int step = 0; step < 25; ++step)
            sim.peripherals.PeripheralStep();
        EXPECT_EQ(Counted("p_polls", 0), c.pollsAfter25);
        // The count is read before this call because it needs the open module and the user word.
        // Closing here lets the next case find its own library at index 0.
        sim.peripherals.ClosePeripherals();
    }
}

TEST_F(PeripheralTest, WithAControllerOnlyTheControllerReceivesEvents) {
    Configure("simdll -file PERIPH -init p_init -close p_close -sig r_sig -siglevel 7 -parm plain\n"
              "simdll -file PERIPH -init p_init -close p_close -cont r_sig -siglevel 1 -parm ctl\n");
    Start();
    sim.peripherals.NotifyPeripherals(14, 5);
    sim.peripherals.NotifyPeripherals(13, ~0u); // level 7: above the controller's
    // Library 0 has signal level 7 and still counts nothing, because the library given with -cont
    // takes the events in its place.
    EXPECT_EQ(Counted("p_events", 0), 0u);
    EXPECT_EQ(Counted("p_events", 1), 1u);
    // Wants must agree with what was delivered: event 13 has no receiver, although library 0 names
    // level 7.
    EXPECT_FALSE(sim.peripherals.Wants(13));
    EXPECT_TRUE(sim.peripherals.Wants(14));
    EXPECT_FALSE(sim.peripherals.Wants(1)); // nobody is polled
}

TEST_F(PeripheralTest, ResultRaiseLevelRaisesTheLevelInTheValue) {
    Configure("simdll -file PERIPH -init p_init -close p_close -sig t_sig -poll 1 -parm \"timer 5\"\n");
    Start();
    sim.peripherals.PeripheralStep();
    // Pending levels are kept as bits, so level 3 shows as 8. One step is enough because -poll 1
    // calls t_sig on each step.
    EXPECT_EQ(sim.controller.pendingValue, 1u << 3);
    EXPECT_TRUE(sim.controller.levelCheck);
}

TEST_F(PeripheralTest, AnErrorReportEndsTheRunUnlessMemoryChecksAreOff) {
    Configure("simdll -file PERIPH -init p_init -close p_close -sig e_sig -poll 1 -parm err\n");
    Start();
    sim.memoryConfig.noMemoryCheck = true;
    // With checks off the report is only a warning and the step returns, giving -1. The same step
    // with checks on ends with status 1.
    EXPECT_EQ(ExitStatus([&] { sim.peripherals.PeripheralStep(); }), -1);
    EXPECT_NE(
        err.Text().find("WARNING reported from dll signal function e_sig invoked with signal value 0x1\n"),
        std::string::npos);
    sim.memoryConfig.noMemoryCheck = false;
    EXPECT_EQ(ExitStatus([&] { sim.peripherals.PeripheralStep(); }), 1);
    EXPECT_NE(err.Text().find("Error returned from a dll function"), std::string::npos);
}

TEST_F(PeripheralTest, ServedAnErrorReportBecomesASimulationError) {
    Configure("simdll -file PERIPH -init p_init -close p_close -sig e_sig -poll 1 -parm err\n");
    Start();
    // Set only after Start, so that a mistake in the configuration would still end the run and be
    // noticed. The step is then called without ExitStatus, since it has to return.
    sim.startedByDebugger = true;
    sim.runState = kRunGo;
    sim.peripherals.PeripheralStep();
    EXPECT_EQ(sim.runState, kRunSimulationError);
    EXPECT_NE(sim.simulationErrorText.find("Error returned from a dll function"), std::string::npos);
}

TEST_F(PeripheralTest, AFatalErrorInsideALibraryCallEndsTheProcessWithoutUnwinding) {
    // The device's memory function writes through the memory callback to an address outside
    // every segment: the fatal error meets the library's frames on the stack.
    Configure("memory ram 0x80000000 0x100000 RAM\n"
              "memory dev 0x20003000 0x100 DEVICE\n"
              "simdll -file PERIPH -init p_init -close p_close -parm \"dev 0x10\"\n"
              "simmem dev -mem d_mem\n");
    Start();
    // EXPECT_EXIT runs the block in a child process, so a real exit is tested and the parent keeps
    // its library for TearDown.
    EXPECT_EXIT(
        {
            sim.errorStream = stderr;
            sim.ReadWord(0x20003000);
        },
        ::testing::ExitedWithCode(1), "outside valid range(.|\n)*dev: close after");
}

TEST_F(PeripheralTest, TheDefaultMapKeepsADeviceSegmentServedByAMemoryFunction) {
    Configure("memory ram 0x80000000 0x100000 RAM\n"
              "memory dev 0x20003000 0x100 DEVICE\n"
              "memory other 0x20004000 0x100 DEVICE\n"
              "simdll -file PERIPH -init p_init -close p_close -parm dev\n"
              "simmem dev -mem d_mem\n");
    Start();
    // simmem binds d_mem to dev alone, so dev stays a device while the default map turns the
    // unbound segment into RAM.
    EXPECT_EQ(sim.segments.FindSegment(0x20003000)->attribute, kAttrDevice);
    EXPECT_EQ(sim.segments.FindSegment(0x20004000)->attribute, kAttrRam);
    EXPECT_EQ(sim.ReadWord(0x20003000), 1u);
    EXPECT_EQ(sim.ReadWord(0x20003000), 2u);
    // The answers rise by one with each access, so PeekWord reaches d_mem as well and is not free
    // of side effects here.
    EXPECT_EQ(sim.PeekWord(0x20003000), 3u);
}

TEST_F(PeripheralTest, TheProductIdentityComesFromTheLibraryWithItsBitSetOnce) {
    Configure("simdll -file PERIPH -init p_init -close p_close -sig a_sig -siglevel 2 -parm ans\n");
    Start();
    // The library answers 0x12145678; with bit 0x200000 set that becomes 0x12345678.
    EXPECT_EQ(sim.GetDeviceId(), 0x12345678u);
    EXPECT_EQ(sim.GetDeviceId(), 0x12345678u);
    const std::string text = err.Text();
    const std::string warning =
        "bit 0x200000 set in dll prodid of 0x12145678 to identify running on qp44sim\n";
    // This check has to accompany the next one: if the warning were missing, find and rfind would
    // both give npos and compare equal.
    EXPECT_NE(text.find(warning), std::string::npos);
    EXPECT_EQ(text.find(warning), text.rfind(warning));
    EXPECT_EQ(sim.peripherals.QueryPeripherals(7, 1, 2), 0x99u);
}

} // namespace

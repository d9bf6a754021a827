/*
 * Checks how command-line words and RSIM_ environment variables become simulator settings, and how
 * those settings become start values. Most tests feed words through Args, which gives -1 when the
 * translation returns and the exit status when it ends the run. They then look at the setting
 * rows, the collected application arguments and the captured messages. Rows and arguments outlive
 * a call, so tests clear them between command lines where a leftover could decide the result. The
 * later tests read settings back through GetSetting and ReadSettings, where a filled row comes
 * before the environment.
 */
#include "simfixture.h"

#include "simulator/settings.h"

namespace {
class Settings : public SimTest {
  protected:
    void SetUp() override {
        SimTest::SetUp();
        // The file has to exist, because a plain word that names no file is not taken as the boot
        // file while another word does.
        boot = dir.Write("app.hex", "7FFFF000 01\n");
    }
    std::string Slot(int row) { return sim.settings.Slot(row); }
    TempDir dir;
    std::string boot;
};
} // namespace

TEST_F(Settings, OptionWordsBecomeSlots) {
    struct Case {
        std::vector<std::string> words;
        int row;
        std::string slot;
    };
    // A row holds the whole NAME=value text. A bare trace level gets .1 added, so 4 gives 4.1, and
    // a missing or refused value gives 2.1, while a full list is kept as written. The -ua list
    // ends at the next word with a dash and puts a blank after each word, hence "a b "; its value
    // is cut at 63 characters, so 70 x's leave 63 and no blank. Where the same words appear twice,
    // the second case looks at another row.
    const Case cases[] = {
        {{"-IPTR", "#80000100"}, 41, "RSIM_IPTR=#80000100"}, // names are case-insensitive
        {{"-iptr", "-q"}, 41, "RSIM_IPTR="},                 // an optional value never starts with '-'
        {{"-iptr", "-q"}, 57, "RSIM_QUIET=1"},
        {{"-m", "0x100", "-memsize", "0x200"}, 45, "RSIM_MEMSIZE=0x200"}, // the last one stands
        {{"-memsize", "0x200", "-m", "0x300"}, 45, "RSIM_MEMSIZE=0x300"},
        {{"-nw"}, kRowNoMemCheck, "RSIM_NOMEMCHECK=1"},
        {{"-nw"}, kRowNoMemWarn, "RSIM_NOMEMWARN=1"},
        {{"-n"}, kRowNoMemCheck, "RSIM_NOMEMCHECK=1"},
        {{"-trace"}, 67, "RSIM_TRACEMODE=2.1"},
        {{"-t", "4"}, 67, "RSIM_TRACEMODE=4.1"},
        {{"-trace", "4.1000,0.2000"}, 67, "RSIM_TRACEMODE=4.1000,0.2000"},
        {{"-trace", "x5"}, 67, "RSIM_TRACEMODE=2.1"}, // a value must begin with a digit
        {{"-tl"}, 69, "RSIM_TRACELOG=stderr"},
        {{"-u", "cmd"}, 71, "RSIM_USERIF=CMD"},
        {{"-c4"}, kRowProcessorType, "RSIM_PTYPE=C4B"},
        {{"-core4a"}, kRowProcessorType, "RSIM_PTYPE=C4A"},
        {{"-c1", "-c2"}, kRowProcessorType, "RSIM_PTYPE=C2"},
        {{"-zd"}, 84, "RSIM_DEBUG=DEBUG_AT_START"},
        {{"-zd", "12"}, 84, "RSIM_DEBUG=12"},
        {{"-f", "-odd.cfg"}, 35, "RSIM_CFG=-odd.cfg"}, // a required value is taken whatever it is
        {{"-ua", "a", "b", "-qv", "-perf"}, 73, "RSIM_USERIFARGS=a b "},
        {{"-ua", "a", "b", "-qv", "-perf"}, 53, "RSIM_PERF=1"},
        {{"-ua", std::string(70, 'x')}, 73, "RSIM_USERIFARGS=" + std::string(63, 'x')},
        {{"-childof", "123"}, 21, "childof=123"},
        {{"-prodid", "#5"}, 27, "RSIM_DEVID=#5"},
    };
    for (const Case &c : cases) {
        std::string line;
        for (const std::string &w : c.words)
            line += w + " ";
        SCOPED_TRACE(line);
        // One simulator serves all the cases, so a row left by an earlier case could otherwise
        // satisfy a later one.
        sim.settings.Clear();
        // Naming the boot file with -b keeps the words after it readable as options; a plain boot
        // word would turn them into application arguments.
        std::vector<std::string> words = {"-b", boot};
        words.insert(words.end(), c.words.begin(), c.words.end());
        EXPECT_EQ(Args(words), -1) << err.Text();
        EXPECT_EQ(Slot(c.row), c.slot);
        // A word that no option takes, such as the refused trace value x5, must not displace the
        // file given with -b.
        EXPECT_EQ(Slot(kRowBootFile), "RSIM_BOOTFILE=" + boot);
    }
}

TEST_F(Settings, BootFileAndApplicationArguments) {
    // Absolute paths are plain words.
    ASSERT_EQ(boot[0], '/');
    EXPECT_EQ(Args({"-q", boot, "1", "-c2", "3"}), -1);
    EXPECT_EQ(Slot(kRowBootFile), "RSIM_BOOTFILE=" + boot);
    EXPECT_EQ(sim.applicationArguments, (std::vector<std::string>{"1", "-c2", "3"}));
    EXPECT_EQ(Slot(kRowProcessorType), ""); // after the boot file options are arguments

    sim.applicationArguments.clear();
    sim.settings.Clear();
    // The search passes over "arg", which names no file, and keeps it as an argument even though
    // it stands before the boot file.
    EXPECT_EQ(Args({"-q", "arg", boot}), -1);
    EXPECT_EQ(Slot(kRowBootFile), "RSIM_BOOTFILE=" + boot);
    EXPECT_EQ(sim.applicationArguments, (std::vector<std::string>{"arg"}));

    sim.applicationArguments.clear();
    sim.settings.Clear();
    // After -appargs an existing file is kept as an argument and still fills the boot file row.
    EXPECT_EQ(Args({"-q", "-appargs", "x", boot}), -1);
    EXPECT_EQ(Slot(kRowBootFile), "RSIM_BOOTFILE=" + boot);
    EXPECT_EQ(sim.applicationArguments, (std::vector<std::string>{"x", boot}));
}

TEST_F(Settings, MissingBootFiles) {
    // When no plain word names a file, the message blames the last one.
    EXPECT_EQ(Args({"-q", "nothing-here", "nor-here"}), 1);
    EXPECT_EQ(err.Text(), "\nqp44sim: FATAL ERROR Cannot access boot file nor-here: there is no such file\n\nInstructions executed = 1\n\n");
    err.Clear();
    EXPECT_EQ(Args({"-q", "-b", dir.path + "/none.hex"}), 1);
    EXPECT_NE(err.Text().find("Cannot access boot file " + dir.path + "/none.hex"), std::string::npos);
    // Started by a debugger, whose link comes last: the message names the boot file, not the link.
    err.Clear();
    EXPECT_EQ(Args({"-q", "nosuch.hex", "-childof", "6"}), 1);
    EXPECT_NE(err.Text().find("Cannot access boot file nosuch.hex: there is no such file\n"), std::string::npos) << err.Text();
}

TEST_F(Settings, NoBootFileShowsTheUsagePage) {
    EXPECT_EQ(Args({"-q"}), 1);
    std::string text = err.Text();
    // A result of 0 from rfind with start 0 means the text begins with this; the warning and the
    // usage page appear in spite of -q.
    EXPECT_EQ(text.rfind("qp44sim: WARNING No boot file specified\n\nqp44sim version 7.2: QP44 CPU simulator.\n", 0),
              0u)
        << text;
    EXPECT_NE(text.find(" -nw,  -nomemwarn              As above, but with no warning messages.\n"), std::string::npos);
    // A child of the debugger needs no boot file; neither does a setting from the environment.
    sim.settings.Clear();
    EXPECT_EQ(Args({"-q", "-childof", "123"}), -1);
    // Without this the childof row of the run before could excuse the absent boot file, and the
    // environment variable would prove nothing.
    sim.settings.Clear();
    setenv("RSIM_BOOTFILE", boot.c_str(), 1);
    EXPECT_EQ(Args({"-q"}), -1);
}

TEST_F(Settings, UnknownWordsAndTheProcessorTypeRows) {
    // An unknown word costs one warning and is skipped, so the boot file after it is still found.
    // The processor type has a row, but -pt and -ptype are not options that fill it.
    EXPECT_EQ(Args({"-q", "-bogus", "-pt", "-ptype", boot}), -1);
    EXPECT_EQ(err.Text(), "qp44sim: WARNING Unknown arg: -bogus ignored\n"
                          "qp44sim: WARNING Unknown arg: -pt ignored\n"
                          "qp44sim: WARNING Unknown arg: -ptype ignored\n");
}

TEST_F(Settings, BannerUnlessQuietAndVersionExit) {
    // No boot file is given, so the exit with status 0 has to come before that check.
    EXPECT_EQ(Args({"-v"}), 0);
    EXPECT_EQ(err.Text(), "qp44sim: QP44 CPU simulator, version 7.2 (built on Sep 20 2001)\n"
                          "QP44-C1 instruction model version : V35.0 (98/04/27 14:57:58)\n\n");
    err.Clear();
    EXPECT_EQ(Args({"-help"}), 0); // before the banner
    EXPECT_EQ(err.Text().rfind("qp44sim version 7.2", 0), 0u);
}

TEST_F(Settings, TooManyApplicationArguments) {
    std::vector<std::string> words = {"-q", boot};
    // 127 arguments are the most that fit; the "b" added below is the 128th and ends the run.
    for (int i = 0; i < 127; ++i)
        words.push_back("a");
    EXPECT_EQ(Args(words), -1);
    EXPECT_EQ(sim.applicationArguments.size(), 127u);
    words.push_back("b");
    sim.applicationArguments.clear();
    // The byte count belongs to the argument list, so the two are reset together.
    sim.applicationPoolBytes = 0;
    EXPECT_EQ(Args(words), 1);
    EXPECT_NE(err.Text().find("FATAL ERROR Too many args\n"), std::string::npos);

    struct Case {
        std::vector<std::string> args;
        int status;
    };
    // The limit is 8,192 bytes, with one end byte counted per argument: 8191 + 1 fits and 8192 + 1
    // does not, and 4096 + 4097 is again one too many.
    const Case sizes[] = {
        {{std::string(8191, 'x')}, -1},
        {{std::string(8192, 'x')}, 1},
        {{std::string(4095, 'x'), std::string(4095, 'y')}, -1}, // 8,192 bytes with their ends
        {{std::string(4095, 'x'), std::string(4096, 'y')}, 1},
    };
    for (const Case &c : sizes) {
        sim.applicationArguments.clear();
        sim.applicationPoolBytes = 0;
        std::vector<std::string> w = {"-q", boot};
        w.insert(w.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(Args(w), c.status);
    }
}

TEST_F(Settings, GetSettingFallsBackToTheEnvironment) {
    setenv("RSIM_MEMSIZE", "#1000", 1);
    EXPECT_EQ(sim.GetSetting("RSIM_MEMSIZE"), "#1000");
    // Names must match in full and in case; a shortened name finds nothing.
    EXPECT_EQ(sim.GetSetting("RSIM_MEMSIZ"), std::nullopt);
    EXPECT_EQ(sim.GetSetting("rsim_memsize"), std::nullopt);
    // The variable still says #1000, so the answer #2000 shows that the row wins.
    Args({"-q", "-m", "#2000", boot});
    EXPECT_EQ(sim.GetSetting("RSIM_MEMSIZE"), "#2000");
    Args({"-q", "-b", boot, "-iptr"});
    EXPECT_EQ(sim.GetSetting("RSIM_IPTR"), ""); // present but empty
    setenv("RSIM_EMPTY", "", 1);
    EXPECT_EQ(sim.GetSetting("RSIM_EMPTY"), "");
    sim.SetVersionSetting();
    setenv("RSIM_VERSION", "1.0", 1);
    EXPECT_EQ(sim.GetSetting("RSIM_VERSION"), "7.2");
}

TEST_F(Settings, ParseSettingNumber) {
    struct Case {
        const char *text;
        std::uint32_t value;
    };
    // The % form counts from 0x80000000, so %100 is 0x80000000 + 0x100. Negative numbers wrap to
    // 32 bits, and text without a number gives 0.
    const Case cases[] = {{"%100", 0x80000100u}, {"#100", 256}, {"0x100", 256}, {"100", 100},
                          {"-4", 0xFFFFFFFCu},   {"#FFFFFFFF", 0xFFFFFFFFu}, {"0X1f", 31}, {"junk", 0}};
    for (const Case &c : cases)
        EXPECT_EQ(ParseSettingNumber(c.text), c.value) << c.text;
}

TEST_F(Settings, ReadSettingsDefaultsAndChecks) {
    sim.SetVersionSetting();
    sim.ReadSettings();
    EXPECT_EQ(sim.ProcessorType, 4); // C1 when nothing is said
    EXPECT_EQ(sim.memoryConfig.memorySize, 0x200000u);
    EXPECT_EQ(sim.memoryConfig.romSize, 0x100000u);
    // The ROM ends just below 0x80000000, so its base is 0x80000000 - 0x100000.
    EXPECT_EQ(sim.memoryConfig.romBase, 0x7FF00000u);
    EXPECT_EQ(sim.startIptr, 0xCCCCCCCCu);
    EXPECT_EQ(sim.controller.setPendingReg, 0x20000084u);
    EXPECT_FALSE(sim.quiet);

    // A second simulator has no rows, so only the environment speaks. The fixture prepares only
    // sim, so the error stream and the throwing exit are set here by hand.
    Simulator other;
    other.errorStream = err.stream;
    other.exitFunction = [](int s) { throw SimulatorExit{s}; };
    setenv("RSIM_UNDEF", "#12345678", 1);
    // Sizes are rounded down: 0x1003 and #1002 both become 0x1000, which puts the ROM base at
    // 0x80000000 - 0x1000.
    setenv("RSIM_MEMSIZE", "0x1003", 1);
    setenv("RSIM_ROMSIZE", "#1002", 1);
    setenv("RSIM_PTYPE", "C4", 1); // selects nothing
    setenv("RSIM_QUIET", "", 1);
    setenv("RSIM_USERIF", "gui", 1);
    other.ReadSettings();
    EXPECT_FALSE(other.coreSelected);
    EXPECT_EQ(other.UndefinedValue, 0x12345678u);
    EXPECT_EQ(other.startWptr, 0x12345678u);
    EXPECT_EQ(other.memoryConfig.memorySize, 0x1000u);
    EXPECT_EQ(other.memoryConfig.romBase, 0x7FFFF000u);
    // RSIM_QUIET is set but empty; its presence alone is enough.
    EXPECT_TRUE(other.quiet);
    EXPECT_EQ(other.userInterface, "DEBUGUI");
    EXPECT_NE(err.Text().find("Unknown user interface: \"GUI\", assuming \"debugui\""), std::string::npos);

    // Leaves the version as the only setting. No version at all passed above, but a different one
    // is fatal.
    ClearSimulatorEnvironment();
    setenv("RSIM_VERSION", "7.1", 1);
    Simulator third;
    third.errorStream = err.stream;
    third.exitFunction = [](int s) { throw SimulatorExit{s}; };
    EXPECT_EQ(ExitStatus([&] { third.ReadSettings(); }), 1);
    EXPECT_NE(err.Text().find("qp44sim driver version: 7.1 does not match executable version 7.2"),
              std::string::npos);
}

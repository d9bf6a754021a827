/*
 * Checks what a simulated memory access does besides moving data: range, alignment and read-only
 * checks, trace lines, watches, and the registers and debug-unit word that react to writes. It
 * also feeds event files to the interrupt controller and follows them to the pending bits. Read
 * and Write calls act as the program, while Peek and Poke are the privileged route used to set up
 * and inspect memory. ExitStatus turns an end of the simulator into its status, with -1 for a run
 * that goes on. Checks, trace level and debugger mode must be set before the access they are meant
 * to affect.
 */
#include "simfixture.h"
#include "support/base/userfile.h"

namespace {
class Memory : public SimTest {
  protected:
    void SetUp() override {
        SimTest::SetUp();
        DefaultMap(true); // no ROM in the default map
        // The small ROM covers 0x7FFF0000 to 0x7FFF00FF. Everything from there up to 0x7FFFFFFF
        // stays unmapped, which the cases for accesses outside memory depend on.
        sim.segments.InsertSegment(sim, sim.segments.CreateSegment("rom", kAttrRom, 0x7FFF0000u, 0x100));
        sim.segments.AllocateOwnStore(sim.segments.FindSegment(0x7FFF0000u), sim.UndefinedValue);
        err.Clear();
    }
};

// One access under given check, trace and debugger settings, with everything it may leave behind.
// Both texts are compared whole, so an empty string demands that nothing was written.
struct AccessCase {
    const char *what;
    bool noCheck, noWarn, served;
    int traceLevel;
    std::function<std::uint32_t(Simulator &)> access;
    std::uint32_t value; // the value read (or the word found afterwards)
    int status;          // exit status, -1 when the run goes on
    const char *message; // text on the standard error stream
    const char *traceLine;
};
} // namespace

TEST_F(Memory, AccessesChecksMessagesAndTrace) {
    // Trace lines give the word-aligned address and the data with its most significant byte first:
    // a byte 0x5A at 0x80000001 shows as "----5a--" at 80000000. Untouched bytes, and bytes of a
    // word holding the undefined value, show as dashes.
    const AccessCase cases[] = {
        {"byte read traced", false, false, false, 4,
         [](Simulator &s) {
             // The poke leaves no line even at trace level 4, so the expected trace holds the read
             // alone.
             s.PokeByte(0x80000001u, 0x5A);
             return s.ReadByte(0x80000001u);
         },
         0x5A, -1, "", "memr A 80000000 D ----5a--\n"},
        {"half-word write traced", false, false, false, 2,
         [](Simulator &s) {
             s.WriteHalf(0x80000102u, 0x1234);
             return s.PeekWord(0x80000100u);
         },
         0x1234CCCCu, -1, "", "memw A 80000100 D 1234----\n"},
        {"undefined word read", false, false, false, 4, [](Simulator &s) { return s.ReadWord(0x80000200u); },
         0xCCCCCCCCu, -1, "", "memr A 80000200 D --------\n"},
        {"reads below level 4 are not traced", false, false, false, 3,
         [](Simulator &s) { return s.ReadWord(0x80000200u); }, 0xCCCCCCCCu, -1, "", ""},
        {"device write traced after", false, false, false, 2,
         [](Simulator &s) {
             s.WriteDeviceWord(0x80000300u, 7);
             return s.PeekWord(0x80000300u);
         },
         7, -1, "", "device memw A 80000300 D 00000007\n"},
        {"outside memory", false, false, false, 0, [](Simulator &s) { return s.ReadByte(0x7FFFFFFEu); }, 0, 1,
         "\nqp44sim: FATAL ERROR \nSimulation error at icnt = 1:\nIllegal memory access, address 0x7ffffffe "
         "outside valid range\n\nInstructions executed = 1\n\n",
         ""},
        {"outside memory, no check", true, false, false, 0, [](Simulator &s) { return s.ReadByte(0x7FFFFFFEu); },
         0, -1, "qp44sim: WARNING Illegal memory access, address 0x7ffffffe outside valid range\n", ""},
        {"outside memory, no warning", true, true, false, 0, [](Simulator &s) { return s.ReadByte(0x7FFFFFFEu); },
         0, -1, "", ""},
        {"instruction fetch outside", true, false, false, 0,
         [](Simulator &s) { return s.FetchByte(0x7FFFFFFEu, kInstructionFetch); }, 0, -1,
         "qp44sim: WARNING Illegal instruction fetch memory access, address 0x7ffffffe outside valid range\n", ""},
        {"past the end of a group", true, false, false, 0,
         [](Simulator &s) {
             // The ROM ends at 0x7FFF00FF, so b[0] to b[3] come from it and b[4] to b[7] lie past
             // it. The 0xEE fill tells a tail that was zeroed from one that was never written.
             unsigned char b[8];
             std::memset(b, 0xEE, sizeof b);
             s.BlockTransfer(0x7FFF00FCu, b, 8, kProgramRead);
             return static_cast<std::uint32_t>(b[4] | b[7]); // the bytes past the end read as zero
         },
         0, -1, "qp44sim: WARNING Illegal memory access, end address 0x7fff0103 outside valid range\n", ""},
        {"program write to ROM", false, false, false, 0, [](Simulator &s) {
             // The write ends the run, so the return after it is not reached.
             s.WriteWord(0x7FFF0000u, 1);
             return 0u;
         },
         0, 1,
         "\nqp44sim: FATAL ERROR \nSimulation error at icnt = 1:\nAttempt to write to readonly address "
         "0x7fff0000\n\nInstructions executed = 1\n\n",
         ""},
        {"program write to ROM, no check", true, false, false, 0,
         [](Simulator &s) {
             s.WriteWord(0x7FFF0000u, 1);
             return s.PeekWord(0x7FFF0000u);
         },
         1, -1, "qp44sim: WARNING Illegal memory access, attempt to write to readonly address 0x7fff0000\n", ""},
        {"privileged write to ROM", false, false, false, 0,
         [](Simulator &s) {
             s.PokeWord(0x7FFF0000u, 2);
             return s.PeekWord(0x7FFF0000u);
         },
         2, -1, "", ""},
        {"misaligned word", true, false, false, 0,
         [](Simulator &s) {
             // With the check off, a misaligned read uses the address rounded down: 0x80000402
             // returns the word at 0x80000400.
             s.PokeWord(0x80000400u, 0x11223344u);
             return s.ReadWord(0x80000402u);
         },
         0x11223344u, -1, "qp44sim: WARNING Illegal memory access, address 0x80000402 not word aligned\n", ""},
        {"misaligned half-word", false, false, false, 0, [](Simulator &s) { return s.ReadHalf(0x80000401u); }, 0,
         1,
         "\nqp44sim: FATAL ERROR \nSimulation error at icnt = 1:\nAttempt to access address 0x80000401 which is "
         "not half-word aligned\n\nInstructions executed = 1\n\n",
         ""},
        {"served program read outside: error only", false, false, true, 0,
         [](Simulator &s) { return s.ReadWord(0x7FFFFFF0u); }, 0, -1, "", ""},
        {"served privileged read outside: error and warning", false, false, true, 0,
         [](Simulator &s) { return s.PeekWord(0x7FFFFFF0u); }, 0, -1,
         "qp44sim: WARNING Illegal memory access, address 0x7ffffff0 outside valid range\n", ""},
    };
    for (const AccessCase &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own simulator, so memory contents, run state and the instruction
        // count quoted in the messages do not depend on earlier cases.
        Simulator s;
        CapturedStream e, t;
        s.errorStream = e.stream;
        s.traceStream = t.stream;
        s.exitFunction = [](int status) { throw SimulatorExit{status}; };
        s.ReadSettings();
        // Has to precede BuildDefaultMemoryMap: the map must come without its own ROM, or
        // 0x7FFFFFFE would not be an address outside memory.
        s.memoryConfig.bootFileGiven = true;
        s.SetProcessorType(3);
        s.BuildDefaultMemoryMap();
        s.segments.InsertSegment(s, s.segments.CreateSegment("rom", kAttrRom, 0x7FFF0000u, 0x100));
        s.segments.AllocateOwnStore(s.segments.FindSegment(0x7FFF0000u), s.UndefinedValue);
        e.Clear();
        s.memoryConfig.noMemoryCheck = c.noCheck;
        s.memoryConfig.noMemoryWarning = c.noWarn;
        s.startedByDebugger = c.served;
        s.traceLevel = c.traceLevel;
        std::uint32_t value = 0;
        int status = ExitStatus([&] { value = c.access(s); });
        std::string traceText = t.Text();
        EXPECT_EQ(status, c.status);
        // After an exit the access never returned, so value still holds its initial 0 and says
        // nothing.
        if (status == -1) {
            EXPECT_EQ(value, c.value);
        }
        EXPECT_EQ(e.Text(), c.message);
        EXPECT_EQ(traceText, c.traceLine);
        // Under a debugger an error does not end the process; it shows in the run state, even
        // where no message is expected.
        if (c.served && status == -1) {
            EXPECT_EQ(s.runState, kRunSimulationError);
        }
    }
}

TEST_F(Memory, ExternalMemoryCheckAppliesAboveInternalMemory) {
    sim.emiCheck = true;
    // With the general check off, the external access only warns. Line by line the same access
    // range turns fatal once the check is back on below.
    sim.memoryConfig.noMemoryCheck = true;
    sim.ReadWord(0x80004000u); // the top itself is not above it
    EXPECT_EQ(err.Text(), "");
    sim.ReadWord(0x80004004u);
    EXPECT_EQ(err.Text().rfind("qp44sim: WARNING Illegal external memory access to 0x80004004.\n", 0), 0u);
    err.Clear();
    sim.ReadWord(0x7FFF0000u); // ROM is never external
    EXPECT_EQ(err.Text(), "");
    sim.memoryConfig.noMemoryCheck = false;
    EXPECT_EQ(ExitStatus([&] { sim.WriteWord(0x80004004u, 1); }), 1);
    EXPECT_NE(err.Text().find("Attempt to access external memory address 0x80004004\nbefore configuring the EMI "
                              "registers.\n"),
              std::string::npos);
}

TEST_F(Memory, InterruptControllerRegisters) {
    // The word at 0x20000080 holds the pending bits. The one after it sets bits there and itself
    // reads as 0. The mask at 0x200000C0 works the same way, with 0x200000C4 to set bits and
    // 0x200000C8 to clear them.
    sim.WriteWord(0x20000084u, 0x4); // set pending
    EXPECT_EQ(sim.PeekWord(0x20000080u), 0x4u);
    EXPECT_EQ(sim.PeekWord(0x20000084u), 0u);
    EXPECT_TRUE(sim.controller.levelCheck);
    EXPECT_EQ(sim.NextInterruptLevel(), -1); // masked
    sim.WriteWord(0x200000C0u, 0x10004);     // enable bit 16 and level 2
    // A level is offered only if it is pending, its own mask bit is set and bit 16 is set;
    // clearing bit 16 alone hides level 2 again.
    EXPECT_EQ(sim.NextInterruptLevel(), 2);
    sim.WriteWord(0x200000C8u, 0x10000); // clear the enable bit
    EXPECT_EQ(sim.PeekWord(0x200000C0u), 0x4u);
    EXPECT_EQ(sim.NextInterruptLevel(), -1);
    sim.WriteWord(0x200000C4u, 0x10000);
    sim.RunInterruptLevel(2);
    EXPECT_EQ(sim.CurrentInterruptLevel(), 2);
    EXPECT_EQ(sim.PeekWord(0x20000080u), 0u);
    EXPECT_EQ(sim.NextInterruptLevel(), -1);
    sim.raiseInterrupt(5);
    EXPECT_EQ(sim.NextInterruptLevel(), -1); // level 5 is not enabled in the mask
    // 0x20 is the mask bit of level 5. That level is then offered although level 2 is still the
    // current one.
    sim.WriteWord(0x200000C4u, 0x20);
    EXPECT_EQ(sim.NextInterruptLevel(), 5);
    sim.ReturnFromInterruptLevel(0);
    EXPECT_EQ(sim.CurrentInterruptLevel(), -1);
    EXPECT_EQ(ExitStatus([&] { sim.raiseInterrupt(8); }), 1);
    EXPECT_NE(err.Text().find("0 <= interrupt level <= 7"), std::string::npos);
}

TEST_F(Memory, EventFiles) {
    TempDir dir;
    auto read = [&](const std::string &text) {
        std::string file = dir.Write("events", text);
        std::FILE *f = std::fopen(file.c_str(), "r");
        // The exit is caught here, so the file is closed below even when the reader ends the
        // simulator.
        int status = ExitStatus([&] { sim.ReadEventFile(f, "events"); });
        std::fclose(f);
        return status;
    };
    // Handler words are four bytes apart from 0x20000000, so level 3 has 0x2000000C. It lets the
    // RPC line that gives an address, not a level, be matched to level 3.
    sim.PokeWord(0x2000000Cu, 0x80001000u); // the handler word of level 3
    // The two RPC lines and the Null line become interrupt events, and DoneIn becomes a device
    // event. If the reader took the text after the 79 x characters as a new line, there would be a
    // fourth interrupt event.
    ASSERT_EQ(read("interrupt 37 0 RPC 0\n"
                   "# a comment line\n"
                   "interrupt 37 -1 RPC #80001000\n"
                   "interrupt 40 0 Null 0\n"
                   "interrupt 41 0 DoneIn #80000010\n"
                   "tick 100\nlotick 200\n" +
                   std::string(79, 'x') + "interrupt 99 0 RPC 1\n"), // the rest of a long line is no line
              -1);
    const InterruptController &ic = sim.controller;
    ASSERT_EQ(ic.events.size(), 3u);
    EXPECT_EQ(ic.events[2].kind, 1);
    ASSERT_EQ(ic.deviceEvents.size(), 1u);
    EXPECT_EQ(ic.deviceEvents[0].channel, 0x80000010u);
    EXPECT_EQ(ic.deviceEvents[0].event, static_cast<std::uint32_t>(kDoneIn));
    EXPECT_EQ(ic.ticks, std::vector<double>{100});
    EXPECT_EQ(ic.lowTicks, std::vector<double>{200});

    // One instruction before the events are due nothing may be raised; at 37 both of them are,
    // giving bits 0 and 3.
    sim.instructionCount = 36;
    sim.ProcessEvents();
    EXPECT_EQ(sim.PeekWord(0x20000080u), 0u);
    sim.instructionCount = 37;
    sim.ProcessEvents();
    EXPECT_EQ(sim.PeekWord(0x20000080u), 0x9u); // levels 0 and 3
    EXPECT_EQ(ic.events[1].target, 3);

    Simulator other;
    other.errorStream = err.stream;
    other.exitFunction = [](int s) { throw SimulatorExit{s}; };
    std::swap(sim.controller.events, other.controller.events);
    sim.controller.events.clear();
    // The list starts again empty, so the index of the next event must go back too; otherwise it
    // could point past the single event read below.
    sim.controller.nextEvent = 0;
    ASSERT_EQ(read("interrupt 5 0 RPC #80002000\n"), -1);
    sim.instructionCount = 5;
    // Reading accepted the unknown handler address; it is looked up, and refused, only when the
    // event falls due.
    EXPECT_EQ(ExitStatus([&] { sim.ProcessEvents(); }), 1);
    EXPECT_NE(err.Text().find("ERROR in event file - 80002000 is not an interrupt handler!"), std::string::npos);

    err.Clear();
    EXPECT_EQ(read("nothing here\n"), 1);
    EXPECT_NE(err.Text().find("Could not find any event file data in\nthe event file: events."), std::string::npos);

    // A file past the readers' bound (here a small one) says so, not that it holds no event data.
    err.Clear();
    std::string big = dir.Write("zeros", std::string(8192, '\0'));
    std::string why;
    // Opened with a bound of 4096 bytes for a file of 8192, so reading stops at the bound before
    // the end of the file.
    std::FILE *bounded = OpenUserFile(big, why, 4096);
    ASSERT_NE(bounded, nullptr) << why;
    EXPECT_EQ(ExitStatus([&] { sim.ReadEventFile(bounded, "zeros"); }), 1);
    std::fclose(bounded);
    EXPECT_NE(err.Text().find("Couldn't read event file zeros: it is larger than"), std::string::npos) << err.Text();
    EXPECT_EQ(err.Text().find("Could not find any event file data"), std::string::npos) << err.Text();
}

// Lines out of order are raised in count order, none dropped.
TEST_F(Memory, EventsOutOfOrderAreRaisedInCountOrder) {
    TempDir dir;
    std::string file = dir.Write("events", "interrupt 200 0 RPC 2\ninterrupt 100 0 RPC 1\ninterrupt 37 0 RPC 0\n");
    std::FILE *f = std::fopen(file.c_str(), "r");
    ASSERT_EQ(ExitStatus([&] { sim.ReadEventFile(f, "events"); }), -1) << err.Text();
    std::fclose(f);
    // No interrupt is run here, so pending bits add up from one count to the next: 0x1 at 37, 0x3
    // at 100 and 0x7 at 200. The check after the loop looks at the last reading.
    std::uint32_t raised = 0;
    for (double count : {37.0, 100.0, 200.0}) {
        sim.instructionCount = count;
        sim.ProcessEvents();
        raised = sim.PeekWord(0x20000080u);
    }
    EXPECT_EQ(raised, 0x7u); // levels 0, 1 and 2
}

// A count that is not a whole number of instructions is an error naming the file and the line.
TEST_F(Memory, EventCountsThatAreNotCountsAreRefused) {
    TempDir dir;
    // The list covers a fraction, a negative number, values that are not finite, trailing letters
    // and a whole number far too large to be a count.
    for (const char *count : {"37.5", "-5", "nan", "inf", "12abc", "1e300"}) {
        for (const char *kind : {"interrupt", "tick"}) {
            SCOPED_TRACE(std::string(kind) + " " + count);
            err.Clear();
            std::string text = "# events\ninterrupt 10 0 RPC 0\n" + std::string(kind) + " " + count +
                               (std::string(kind) == "tick" ? "" : " 0 RPC 1") + "\n";
            std::string file = dir.Write("events", text);
            std::FILE *f = std::fopen(file.c_str(), "r");
            EXPECT_EQ(ExitStatus([&] { sim.ReadEventFile(f, "ev.txt"); }), 1);
            std::fclose(f);
            EXPECT_NE(err.Text().find("event file ev.txt line 3: '" + std::string(count) +
                                      "' is not a valid instruction count\n"),
                      std::string::npos)
                << err.Text();
        }
    }
}

// A watch takes every access of its kind that touches one of its bytes: a word access hits a watch
// on part of the word, a byte access one on its byte only.
TEST_F(Memory, WatchesTakeEveryAccessThatOverlapsThem) {
    // An access hits when its first byte is not above high, its last byte is not below low, and
    // its kind fits. A word at 0x80000100 covers up to 0x80000103, so it hits a watch on
    // 0x80000101 but not one that starts at 0x80000104.
    struct Case {
        const char *what;
        std::uint32_t low, high;
        int kind; // 0 reads, 1 writes, 2 both
        bool write;
        int size; // 1 or 4 bytes at 0x80000100 + offset
        std::uint32_t offset;
        bool hits;
    } cases[] = {
        {"word write, watch on the word", 0x80000100u, 0x80000103u, 1, true, 4, 0, true},
        {"word write, watch on its upper half", 0x80000102u, 0x80000103u, 1, true, 4, 0, true},
        {"word write, watch on its second byte", 0x80000101u, 0x80000101u, 1, true, 4, 0, true},
        {"word read, read watch on its last byte", 0x80000103u, 0x80000103u, 0, false, 4, 0, true},
        {"word read, write watch on its last byte", 0x80000103u, 0x80000103u, 1, false, 4, 0, false},
        {"word access, access watch on two words", 0x800000fcu, 0x80000107u, 2, true, 4, 0, true},
        {"word write, watch on the next word", 0x80000104u, 0x80000107u, 1, true, 4, 0, false},
        {"word write, watch on the word before", 0x800000fcu, 0x800000ffu, 1, true, 4, 0, false},
        {"byte write, watch on another byte", 0x80000101u, 0x80000101u, 1, true, 1, 2, false},
        {"byte write, watch on its byte", 0x80000101u, 0x80000103u, 1, true, 1, 2, true},
    };
    sim.startedByDebugger = true;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        sim.watches.assign({{c.low, c.high, c.kind}});
        // A hit leaves its run state and address behind, so both are reset; otherwise the next
        // case could pass on the result of the last one.
        sim.runState = kRunGo;
        sim.watchAddress = kNoWatchAddress;
        const std::uint32_t at = 0x80000100u + c.offset;
        // The cast to void gives both arms of each conditional the same type, since the writes and
        // the reads return different ones.
        if (c.size == 4)
            c.write ? sim.WriteWord(at, 7) : static_cast<void>(sim.ReadWord(at));
        else
            c.write ? sim.WriteByte(at, 7) : static_cast<void>(sim.ReadByte(at));
        EXPECT_EQ(sim.runState == kRunWatch, c.hits);
        if (c.hits) {
            // The report gives the access, not the watch: a word write at 0x80000100 that hits a
            // watch on 0x80000102 reports 0x80000100 and length 4.
            EXPECT_EQ(sim.watchAddress, at);
            EXPECT_EQ(sim.watchLength, static_cast<std::uint32_t>(c.size));
            EXPECT_EQ(sim.watchWrite, c.write);
        }
    }
    sim.watches.clear();
}

TEST_F(Memory, ServedDebugUnitWindowAndWatches) {
    sim.startedByDebugger = true;
    sim.runState = kRunGo;
    sim.WriteWord(0x3000u + 2048, 5); // another word of the window: plain memory
    EXPECT_EQ(sim.runState, kRunGo);
    EXPECT_EQ(sim.PeekWord(0x3000u + 2048), 5u);
    // Offset 2052 is 0x804, hence the address 0x3804 below. The run stops, and the address and
    // value are kept for the debugger to read.
    sim.WriteWord(0x3000u + 2052, 0x80001234u);
    EXPECT_EQ(sim.runState, kRunDebugUnitWrite);
    EXPECT_EQ(sim.debugUnitWrite.address, 0x3804u);
    EXPECT_EQ(sim.debugUnitWrite.value, 0x80001234u);

    sim.runState = kRunGo;
    sim.watches.push_back({0x80000100u, 0x80000103u, 1}); // writes only
    sim.ReadWord(0x80000100u);
    EXPECT_EQ(sim.runState, kRunGo);
    sim.WriteByte(0x80000102u, 1);
    EXPECT_EQ(sim.runState, kRunWatch);
    EXPECT_EQ(sim.watchAddress, 0x80000102u);
    EXPECT_EQ(sim.PeekByte(0x80000102u), 1u); // the access still happens

    Simulator alone; // stand-alone the window is plain memory too
    alone.errorStream = err.stream;
    alone.ReadSettings();
    alone.BuildDefaultMemoryMap();
    alone.runState = kRunGo;
    // The write that stopped the served run leaves this one going: startedByDebugger is not set
    // here and no host I/O callbacks are installed.
    alone.WriteWord(0x3000u + 2052, 1);
    EXPECT_EQ(alone.runState, kRunGo);
}

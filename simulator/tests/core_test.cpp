/*
 * Checks the core layer of the simulator: instruction fetch, register and name tables, state tags,
 * changes of processor type and the installing of trap handlers. The processor type picks the
 * core, and the tests switch it on one simulator to compare the cores: 1 is C4A, 2 a C4, 3 C2 and
 * 4 C1. Tests of the start-up order build a simulator of their own, whose exit function throws, so
 * that a fatal error unwinds to the test instead of ending the process.
 */
#include "simfixture.h"

#include "platform/trapsvc/trapsvc.h"

namespace {
class Core : public SimTest {
  protected:
    void SetUp() override {
        SimTest::SetUp();
        DefaultMap(true);
        // This ROM segment ends at 0x7FFFFFFF, directly below the RAM at 0x80000000, so that an
        // instruction can begin in one segment and end in the other.
        sim.segments.InsertSegment(sim, sim.segments.CreateSegment("top", kAttrRom, 0x7FFFF000u, 0x1000));
        sim.segments.AllocateOwnStore(sim.segments.FindSegment(0x7FFFF000u), sim.UndefinedValue);
        // Messages from building the map are dropped, since tests compare the whole error text.
        err.Clear();
    }
    struct Decoded {
        int function;
        std::uint32_t operand;
        std::uint32_t iptr;
    };
    // Puts the bytes at the address, points iptr there and fetches once; the iptr returned is the
    // one after the fetch, so it shows how many bytes were consumed.
    Decoded Fetch(std::uint32_t at, const std::vector<unsigned char> &bytes) {
        for (std::size_t i = 0; i < bytes.size(); ++i)
            sim.PokeByte(at + static_cast<std::uint32_t>(i), bytes[i]);
        sim.SetState(kTagIptr, at);
        Decoded d{};
        sim.FetchInstruction(&d.function, &d.operand);
        d.iptr = sim.GetState(kTagIptr);
        return d;
    }
};
} // namespace

TEST_F(Core, FetchInstructionDecodesPrefixes) {
    struct Case {
        const char *what;
        int type;
        std::uint32_t at;
        std::vector<unsigned char> bytes;
        int function;
        std::uint32_t operand;
        std::uint32_t iptr;
    };
    // 32 prefixes and then ldc 5, 33 bytes in all: one more than the C2 accepts as a single
    // instruction.
    std::vector<unsigned char> pfix32(32, 0x21);
    pfix32.push_back(0x45);
    // A pfix adds its digit and shifts left by 4: 1 becomes 0x10, and ldc 2 makes 0x12. An nfix
    // complements first: 8 gives 0xFFFFFFF7, shifted 0xFFFFFF70, and with C 0xFFFFFF7C, which is
    // -132. In the long chain older digits fall off the top, leaving 0x11111115 on the C4 types.
    // The C2 stops after the 32nd prefix, with iptr at 0x80000220, and never reaches the ldc.
    const Case cases[] = {
        {"ldc 5", 3, 0x80000100u, {0x45}, 0x40, 5, 0x80000101u},
        {"pfix 1; ldc 2", 3, 0x80000100u, {0x21, 0x42}, 0x40, 0x12, 0x80000102u},
        {"nfix 0; opr F is -1", 3, 0x80000100u, {0x60, 0xFF}, 0xF0, 0xFFFFFFFFu, 0x80000102u},
        {"nfix 8; opr C is -132", 2, 0x80000100u, {0x68, 0xFC}, 0xF0, static_cast<std::uint32_t>(-132),
         0x80000102u},
        {"a straddle of the top", 3, 0x7FFFFFFFu, {0x21, 0x42}, 0x40, 0x12, 0x80000001u},
        {"32 pfix bytes on C2", 3, 0x80000200u, pfix32, 0xF0, 0xCCCCCCCCu, 0x80000220u},
        {"32 pfix bytes on C4", 2, 0x80000200u, pfix32, 0x40, 0x11111115u, 0x80000221u},
        {"32 pfix bytes on C4A", 1, 0x80000200u, pfix32, 0x40, 0x11111115u, 0x80000221u},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        sim.SetProcessorType(c.type);
        // A prefixed instruction counts as one, however many bytes it has.
        double count = sim.instructionCount;
        Decoded d = Fetch(c.at, c.bytes);
        EXPECT_EQ(d.function, c.function);
        EXPECT_EQ(d.operand, c.operand);
        EXPECT_EQ(d.iptr, c.iptr);
        EXPECT_EQ(sim.instructionCount, count + 1);
    }
    EXPECT_EQ(err.Text(), "");
}

TEST_F(Core, RegisterTablesAndNames) {
    struct Case {
        int type;
        int rows;
        int direct, operate, negative;
    };
    for (const Case &c : {Case{1, 23, 16, 384, 133}, Case{3, 23, 16, 384, 133}, Case{4, 8, 16, 64, 0}}) {
        sim.SetProcessorType(c.type);
        int count = 0;
        const RegisterRow *rows = nullptr;
        sim.ActiveCore.GetRegisterTable(&count, &rows);
        EXPECT_EQ(count, c.rows);
        EXPECT_EQ(sim.ActiveCore.DirectNameCount(), c.direct);
        EXPECT_EQ(sim.ActiveCore.OperateNameCount(), c.operate);
        EXPECT_EQ(sim.ActiveCore.NegativeNameCount(), c.negative);
        EXPECT_STREQ(sim.ActiveCore.DirectName(0), "j");
        EXPECT_STREQ(sim.ActiveCore.DirectName(9), c.type == 4 ? "fcall" : "call");
        // The index equal to the count is the first one outside the table and must give null, as
        // must -1 below.
        EXPECT_EQ(sim.ActiveCore.DirectName(c.direct), nullptr);
        EXPECT_EQ(sim.ActiveCore.OperateName(-1), nullptr);
        EXPECT_STREQ(sim.ActiveCore.OperateName(c.operate - 1), c.type == 4 ? "nop" : "???");
        // On the C1 the count is 0, so this asks for the first name of an empty table.
        EXPECT_EQ(sim.ActiveCore.NegativeName(c.negative), nullptr);
        bool hasPriority = false;
        for (int i = 0; i < count; ++i)
            hasPriority |= rows[i].tag == kTagPriority;
        EXPECT_EQ(hasPriority, c.type != 4);
    }
    sim.SetProcessorType(4);
    int count = 0;
    const RegisterRow *rows = nullptr;
    sim.ActiveCore.GetRegisterTable(&count, &rows);
    std::string names;
    for (int i = 0; i < count; ++i)
        names += std::to_string(rows[i].tag) + rows[i].name + " ";
    // Pins the order and the tags as well as the names; the tags have gaps, so a row's index
    // cannot stand in for its tag.
    EXPECT_EQ(names, "1areg 2breg 3creg 4wptr 5iptr 8status 21tdesc 22ioreg ");
}

TEST_F(Core, StateTagsAreCheckedPerCore) {
    struct Case {
        int type;
        bool set;
        int tag;
        const char *fatal; // none when legal
    };
    // Reading and writing have separate legal sets: on the C2, tag 36 may be read but not written.
    // The sets differ between cores too: tag 21 is legal on the C1 and fatal on the C2, whose
    // messages carry the C4 function names.
    const Case cases[] = {
        {3, false, 36, nullptr},
        {3, false, 21, "Illegal call to GetStateC4 with tag value=21\n"},
        {3, true, 36, "Illegal call to SetStateC4 with tag value=36\n"},
        {3, true, 69, nullptr},
        {3, false, 70, "Illegal call to GetStateC4 with tag value=70\n"},
        {4, false, 58, nullptr},
        {4, true, 21, nullptr},
        {4, false, 23, "Illegal call to GetStateC1 with tag value=23\n"},
        {4, true, 9, "Illegal call to SetStateC1 with tag value=9\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + (c.set ? " set " : " get ") + std::to_string(c.tag));
        sim.SetProcessorType(c.type);
        err.Clear();
        int status = ExitStatus([&] {
            if (c.set)
                sim.SetState(c.tag, 7);
            else
                sim.GetState(c.tag);
        });
        // An illegal tag ends the simulation with status 1; -1 means that no exit happened.
        EXPECT_EQ(status, c.fatal ? 1 : -1);
        if (c.fatal) {
            EXPECT_NE(err.Text().find(c.fatal), std::string::npos) << err.Text();
        }
    }
    // Values are kept per core; the priority reads 0 or 1.
    sim.SetProcessorType(2);
    sim.SetState(kTagPriority, 5);
    EXPECT_EQ(sim.GetState(kTagPriority), 1u);
}

TEST_F(Core, ProcessorTypeChangesAreTraced) {
    sim.traceLevel = 0;
    sim.SetProcessorType(1); // C4A to C2: the same table
    sim.SetProcessorType(3);
    EXPECT_EQ(trace.Text(), "");
    sim.traceLevel = 1;
    sim.SetProcessorType(3); // no change
    sim.SetProcessorType(4);
    sim.SetProcessorType(1);
    // Two lines for three calls, because setting the type already in force says nothing. No
    // instruction has run, and the count stands at 1.
    EXPECT_EQ(trace.Text(), "qp44sim ptype changed to C1 at icnt 1\nqp44sim ptype changed to C4 at icnt 1\n");
}

TEST_F(Core, TrapHandlersOfTheDefaultMap) {
    Simulator s;
    s.errorStream = err.stream;
    s.exitFunction = [](int status) { throw SimulatorExit{status}; };
    s.ReadSettings();
    s.SetProcessorType(3);
    // The map must exist before the handlers are installed, since the handler's code is written
    // into its DEBUG segment.
    s.BuildDefaultMemoryMap();
    s.ClearControllerRegisters();
    s.InstallTrapHandlers();
    EXPECT_EQ(s.PeekWord(0x3004u), 0x200000u);
    EXPECT_EQ(s.PeekByte(0x80201000u), 0x60u); // the handler in TRAPHANDLER
    // The fourth word of the table at 0x80000040 holds the address of the handler's first byte,
    // checked above.
    EXPECT_EQ(s.PeekWord(0x80000040u + 12), 0x80201000u);
    EXPECT_EQ(s.GetState(kTagTrapEnablesHigh), 1u);
    EXPECT_EQ(s.GetState(kTagTrapEnablesLow), 1u);
}

TEST_F(Core, TrapHandlerFailuresAreWarnings) {
    Simulator s; // a configured map without any DEBUG segment
    s.errorStream = err.stream;
    s.exitFunction = [](int status) { throw SimulatorExit{status}; };
    s.ReadSettings();
    s.SetProcessorType(3);
    // A memory statement made before the default map is built leaves a map without the DEBUG
    // segment.
    s.MemoryStatement("ram", 0x80000000u, 0x10000, "RAM");
    s.BuildDefaultMemoryMap();
    s.ClearControllerRegisters();
    s.InstallTrapHandlers();
    EXPECT_EQ(err.Text(), "qp44sim: WARNING unable to load DCU breakpoint trap handler-no DEBUG memory segment to "
                          "hold the trap handler\n");
    // After the failure neither the debug unit's word nor the trap enables have been touched, and
    // no exit was thrown.
    EXPECT_EQ(s.PeekWord(0x3004u), 0u);
    EXPECT_EQ(s.GetState(kTagTrapEnablesHigh), 0u);
}

TEST_F(Core, ThirdGenerationDebugUnitFiles) {
    // Static, so that the observer can write it without capturing anything.
    static std::string seen;
    SetTrapHandlerInstallObserver([](const TrapHandler &h) {
        std::uint32_t base = 0;
        h.GetRegister("dcubaseaddr", &base);
        seen = h.Type() + " " + h.trapFileName + " " + h.informFileName + " " + std::to_string(base);
    });
    sim.dcuType = 2;
    sim.dcuBase = 0x4000;
    sim.SetProcessorType(4);
    sim.InstallTrapHandlers();
    EXPECT_EQ(seen, "c1th dcu3c1trap.bin informdcu3c1.bin 16384");
    sim.SetProcessorType(2);
    // A configured name replaces the trap file alone; the inform file still follows the processor
    // type.
    sim.trapHandlerFile = "mine.bin";
    sim.InstallTrapHandlers();
    EXPECT_EQ(seen, "c2th mine.bin informdcu3c2.bin 16384");
    // The observer belongs to no simulator, so it is removed before other tests install handlers.
    SetTrapHandlerInstallObserver(nullptr);
    // The observer has seen the chosen files even though loading the handler failed with a
    // warning.
    EXPECT_NE(err.Text().find("unable to load DCU breakpoint trap handler-"), std::string::npos);
}

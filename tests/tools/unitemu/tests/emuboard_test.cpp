// The emulated board: its debug unit and scripted processor driven through the unit engine's
// requests, and the target side of the trap handler against the host side of the trap handler
// service.
#include "tests/tools/unitemu/dcu2unit.h"
#include "tests/tools/unitemu/dcu3unit.h"
#include "tests/tools/unitemu/emuboard.h"

#include "debugger/target/dcu/dcu3manager.h"
#include "debugger/target/dcu/tests/testmonitor.h"

#include "memory/memoryinterface.h"
#include "memory/memorysegment.h"
#include "platform/trapsvc/trapsvc.h"
#include "support/base/byteorder.h"
#include "qasm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// kUnit is the base of the debug unit's registers. Messages the unit pokes to the host carry
// addresses from the same base: 0x3800 in the expectations is kUnit + 0x800. kDebug must agree
// with the debug segment of the board texts, since the trap handler is installed there.
constexpr std::uint32_t kUnit = 0x3000;
constexpr std::uint32_t kDebug = 0x80020000;

// The requests a monitor sends, built as bytes and handled by the engine->
class Host : public MemoryInterface {
  public:
    explicit Host(UnitEngine &engine) : engine_(engine) {}

    // Gives the last output when the engine answers with several, and an empty message when it
    // answers with none. Callers that read a field check the length first.
    Bytes Request(Bytes message) {
        auto out = engine_.Handle(message.data(), message.size());
        return out.empty() ? Bytes() : out.back().bytes;
    }
    static void Word(Bytes *m, std::uint32_t v) {
        unsigned char w[4];
        PutU32LE(w, v);
        m->insert(m->end(), w, w + 4);
    }
    // One word operation: word := (word AND NOT clear) OR set; the word answered.
    std::uint32_t WordOp(std::uint32_t address, std::uint32_t clear, std::uint32_t set, int flag = 1) {
        // The request is the code 7, a count of 1, then address, clear mask and set mask as
        // little-endian words, and the flag byte. The answered word starts at byte 2 of the reply;
        // a reply shorter than 6 bytes reads as 0.
        Bytes m{7};
        Word(&m, 1);
        Word(&m, address);
        Word(&m, clear);
        Word(&m, set);
        m.push_back(static_cast<unsigned char>(flag));
        Bytes reply = Request(m);
        return reply.size() >= 6 ? GetU32LE(&reply[2]) : 0;
    }
    // Clearing all 32 bits before setting makes the word operation a plain write. With both masks
    // 0, as in Unit() below, nothing changes and the operation is a read.
    void SetUnit(std::uint32_t offset, std::uint32_t value) { WordOp(kUnit + offset, 0xFFFFFFFFu, value); }
    std::uint32_t Unit(std::uint32_t offset) { return WordOp(kUnit + offset, 0, 0); }

    // MemoryInterface, for the trap handler object.
    void PeekBytes(std::uint32_t a, std::uint32_t n, unsigned char *b, int device) override {
        Bytes m{5};
        Word(&m, a);
        Word(&m, n);
        m.push_back(static_cast<unsigned char>(device));
        Bytes reply = Request(m);
        // The reply is two leading bytes and then n data bytes. On a mismatch the assertion
        // records the failure and returns from this function, so the copy below never reads past
        // the reply; the caller's buffer is then left as it was.
        ASSERT_EQ(reply.size(), 2 + n);
        std::copy(reply.begin() + 2, reply.end(), b);
    }
    void PokeBytes(std::uint32_t a, std::uint32_t n, const unsigned char *b, int device) override {
        Bytes m{6};
        Word(&m, a);
        Word(&m, n);
        m.push_back(static_cast<unsigned char>(device));
        m.insert(m.end(), b, b + n);
        Request(m);
    }
    std::uint32_t PeekWord(std::uint32_t a, int device) override { return WordOp(a, 0, 0, device); }
    void PokeWord(std::uint32_t a, std::uint32_t v, int device) override {
        WordOp(a, 0xFFFFFFFFu, v, device);
    }
    void MemSet(std::uint32_t, std::uint32_t, unsigned char, int) override {}

  private:
    UnitEngine &engine_;
};

// Five steps, 4 bytes apart, the last jumping back to the first, so one pass is five steps. The
// tests below count on this: 0x80000104 writes 0x80001010, 0x80000108 reads it, and 0x8000010C
// sets breg to 7.
const char kBoard[] = R"(# a C2 board
core c2
segment code 0x80000100 0x100 CODE
segment ram 0x80001000 0x1000 RAM
segment rom 0x7FF00000 0x100 ROM
segment debug 0x80020000 0x400 DEBUG
segment periph 0x20000000 0x100 PERIPHERAL
segment vectors 0x80000000 0x100 RAM
deviceid 0x2044A02F
privateid 1 2 3
turn 4
step 0x80000100 wptr=0x80001800
step 0x80000104 areg=5 write=0x80001010:0x55
step 0x80000108 read=0x80001010
step 0x8000010C breg=7
step 0x80000110 jump=0x80000100
)";

class EmulatedBoardTest : public testing::Test {
  protected:
    void SetUp() override { Make(kBoard); }
    // Builds a fresh engine, host and board from a text, and may be called repeatedly in one test.
    // The assertion returns only from Make, so after a bad text the objects of the previous call
    // are still in place.
    void Make(const std::string &text) {
        BoardDescription description;
        std::string error;
        ASSERT_TRUE(ParseBoard(text, &description, &error)) << error;
        // The handler refers to the host and the board to the engine, so both go before the engine
        // they depend on is replaced.
        handler.reset();
        board.reset();
        engine = std::make_unique<UnitEngine>();
        host = std::make_unique<Host>(*engine);
        board = std::make_unique<EmulatedBoard>(std::move(description), *engine);
        engine->target = board.get();
        engine->connected = true;
    }
    // The trap handler installed as the JTAG kernel installs it, the unit signalling to the host->
    void Install(const char *type = "c2th") {
        // Only the two areas the handler is given here are listed: the vectors and the debug
        // segment. Their bases and sizes must match the board's own segments, because the
        // installation writes through the host into the board's memory.
        segments = std::make_unique<MemorySegmentList>();
        for (auto [name, base, size, attribute] :
             {std::tuple{"vectors", 0x80000000u, 0x100u, "RAM"}, {"debug", kDebug, 0x400u, "DEBUG"}}) {
            auto *s = new MemorySegment(name, base, size);
            s->SetAttribute(attribute);
            segments->Append(s);
        }
        handler.reset(NewTrapHandler(host.get(), type, segments.get(), nullptr, nullptr));
        handler->UseDataBlock();
        ASSERT_EQ(handler->Install(1), 1) << handler->GetErrorText();
        // Reading the control word first keeps the bits already set while target pokes are
        // enabled. The handler's entry reaches the host as such a poke.
        host->SetUnit(Dcu2Unit::kControl, host->Unit(Dcu2Unit::kControl) | Dcu2Unit::kTargetPokeEnable);
    }
    // Starts the processor from the unit's stall as the kernel does, and leaves the handler.
    void Start(const char *type = "c2th") {
        // Brings the board to the running state the tests begin from. Clearing the stall and
        // setting the trap request in one word operation takes the processor straight into the
        // handler, before a script step can run. The entry message is used up here, so a later
        // Messages() holds what the test itself caused.
        Install(type);
        host->WordOp(kUnit + Dcu2Unit::kControl, Dcu2Unit::kStall, Dcu2Unit::kTakeTrap);
        ASSERT_EQ(Messages(), std::vector<std::string>{"0 0x00003800 0x1"});
        handler->Refresh();
        ASSERT_EQ(handler->IsHolding(), 1);
        handler->Resume();
    }
    // The unit's messages so far, one text each: "0 address data" or "3 flags" or the kind.
    std::vector<std::string> Messages() {
        std::vector<std::string> out;
        // Taking the messages empties the engine's list, so a second call reports only newer ones.
        for (const Bytes &m : engine->TakeUnsolicited()) {
            char text[64];
            // The low two bits of byte 5 are the kind. Kind 0 carries an address at byte 6 and
            // data at byte 10. Kind 3 is printed with its whole byte, so flags stay visible: 0x07
            // is kind 3 with bit 2 set.
            if ((m[5] & 3) == 0)
                std::snprintf(text, sizeof text, "0 0x%08x 0x%x", GetU32LE(&m[6]), GetU32LE(&m[10]));
            else if ((m[5] & 3) == 3)
                std::snprintf(text, sizeof text, "3 0x%02x", m[5]);
            else
                std::snprintf(text, sizeof text, "%d", m[5] & 3);
            out.push_back(text);
        }
        return out;
    }
    // Reads the iptr the handler saved on entry, not the board's own. The handler object works on
    // a copy, so Refresh must come first; without it the value of an earlier stop would be
    // returned. 0 means the register was not delivered.
    std::uint32_t SavedIptr() {
        handler->Refresh();
        std::uint32_t iptr = 0;
        handler->GetRegister("iptr", &iptr);
        return iptr;
    }
    // Compares whole lines, so the expected text must match the log line exactly, including the
    // eight hex digits of an address.
    bool Logged(const std::string &line) {
        const auto &log = board->Log();
        return std::find(log.begin(), log.end(), line) != log.end();
    }

    // Members are destroyed in reverse order: the handler before the segments and host it was
    // given, the board before its engine. Keep this order when adding a member that refers to
    // another.
    std::unique_ptr<UnitEngine> engine;
    std::unique_ptr<Host> host;
    std::unique_ptr<EmulatedBoard> board;
    std::unique_ptr<MemorySegmentList> segments;
    std::unique_ptr<TrapHandler> handler;
};

TEST_F(EmulatedBoardTest, PowersUpStalledAtTheFirstStepWithItsIdentity) {
    EXPECT_EQ(board->ProcessorState(), EmulatedBoard::State::kStalled);
    EXPECT_EQ(board->Iptr(), 0x80000100u);
    EXPECT_EQ(engine->deviceId, 0x2044A02Fu);
    EXPECT_EQ(engine->privateIds[2], 3u);
    // Code is filled with bytes that are no breakpoint instruction.
    EXPECT_NE(engine->ReadByte(0x80000120), 0);
    EXPECT_NE(engine->ReadByte(0x7FF00010), 0);
    // A stalled processor ignores the steps offered to it, so iptr stays at the first one.
    board->Run(10);
    EXPECT_EQ(board->Iptr(), 0x80000100u);
}

TEST_F(EmulatedBoardTest, StartsThroughTheHandlerAndRunsTheScriptInTurns) {
    Start();
    EXPECT_EQ(board->ProcessorState(), EmulatedBoard::State::kRunning);
    EXPECT_TRUE(Logged("resume iptr=0x80000100"));
    // Three steps run 0x80000100, 0x80000104 and 0x80000108, which leaves iptr at 0x8000010C with
    // areg loaded and the word written.
    board->Run(3);
    EXPECT_EQ(board->Iptr(), 0x8000010Cu);
    EXPECT_EQ(board->RegisterValue("areg"), 5u);
    EXPECT_EQ(engine->ReadWord(0x80001010), 0x55u);
    board->Run(2); // the jump back
    EXPECT_EQ(board->Iptr(), 0x80000100u);
}

TEST_F(EmulatedBoardTest, TakeTrapStopsWhereTheProcessorIsAndResumeRestoresRegisters) {
    Start();
    board->Run(2);
    host->WordOp(kUnit + Dcu2Unit::kControl, Dcu2Unit::kStall, Dcu2Unit::kTakeTrap);
    EXPECT_EQ(Messages(), std::vector<std::string>{"0 0x00003800 0x1"});
    EXPECT_EQ(board->ProcessorState(), EmulatedBoard::State::kHeld);
    EXPECT_EQ(SavedIptr(), 0x80000108u);
    // SetRegister changes the handler object's copy. WriteBack must carry it to the target before
    // Resume, or the processor would go on with the values it stopped with.
    handler->SetRegister("iptr", 0x8000010C);
    handler->SetRegister("breg", 9);
    handler->WriteBack();
    handler->Resume();
    EXPECT_EQ(board->Iptr(), 0x8000010Cu);
    EXPECT_EQ(board->RegisterValue("breg"), 9u);
    // The step at 0x8000010C loads breg with 7 over the restored 9, which proves that execution
    // went on at the changed iptr and not at 0x80000108.
    board->Run(1);
    EXPECT_EQ(board->RegisterValue("breg"), 7u);
}

TEST_F(EmulatedBoardTest, BreakpointByteStopsAfterItself) {
    Start();
    unsigned char patch = 0x00; // the C2 breakpoint instruction
    // The zero byte replaces the first byte of a scripted step. Two steps run, then the breakpoint
    // at 0x80000108 is taken. It is one byte long and the saved iptr lies behind it, hence
    // 0x80000109.
    host->PokeBytes(0x80000108, 1, &patch, 1);
    board->Run(8);
    EXPECT_EQ(board->ProcessorState(), EmulatedBoard::State::kHeld);
    EXPECT_EQ(SavedIptr(), 0x80000109u);
    EXPECT_TRUE(Logged("stop breakpoint iptr=0x80000109"));
}

// The handler tells why the processor entered it: the host's take-trap request, a breakpoint
// instruction it ran, a comparator of the unit.
TEST_F(EmulatedBoardTest, TheHandlerTellsWhyTheProcessorEnteredIt) {
    Start();
    board->Run(2);
    host->WordOp(kUnit + Dcu2Unit::kControl, Dcu2Unit::kStall, Dcu2Unit::kTakeTrap);
    ASSERT_EQ(SavedIptr(), 0x80000108u);
    EXPECT_EQ(handler->GetEntryCause(), trapblock::kCauseRequest);
    handler->Resume();
    unsigned char patch = 0x00; // the C2 breakpoint instruction
    // Execution resumes at 0x80000108, runs that step and meets the patched byte at 0x8000010C, so
    // the second stop is saved as 0x8000010D.
    host->PokeBytes(0x8000010C, 1, &patch, 1);
    board->Run(8);
    ASSERT_EQ(SavedIptr(), 0x8000010Du);
    EXPECT_EQ(handler->GetEntryCause(), trapblock::kCauseBreakpoint);
    host->SetUnit(Dcu2Unit::kBreakpoint1, 0x80000104);
    host->SetUnit(Dcu2Unit::kPair1Props, 0x0D0000);
    // The stop behind the breakpoint byte is not the address of a step, so iptr is set back to the
    // start. From there one step runs and the comparator stops before 0x80000104.
    handler->SetRegister("iptr", 0x80000100);
    handler->WriteBack();
    handler->Resume();
    board->Run(8);
    ASSERT_EQ(SavedIptr(), 0x80000104u);
    EXPECT_EQ(handler->GetEntryCause(), trapblock::kCauseUnit);
}

TEST_F(EmulatedBoardTest, WithoutAHandlerATrapStallsTheProcessor) {
    // No handler has been installed in this test, so the trap has nowhere to go. The board stalls
    // again, and the host hears nothing because the entry message comes from the handler.
    host->WordOp(kUnit + Dcu2Unit::kControl, Dcu2Unit::kStall, Dcu2Unit::kTakeTrap);
    EXPECT_TRUE(Logged("no trap handler: stalled"));
    EXPECT_EQ(board->ProcessorState(), EmulatedBoard::State::kStalled);
    EXPECT_TRUE(Messages().empty());
}

// Comparator set-ups as the second-generation manager writes them, and where they stop.
TEST_F(EmulatedBoardTest, ComparatorsStopBeforeTheInstruction) {
    struct Case {
        const char *what;
        std::uint32_t props1, bp1, props2, bp3, bp4;
        std::uint32_t stopAt;
        int pass; // the loop pass that stops (1 = first)
    };
    // Comparators not under test are parked at 0x80000000, which no step uses. The range stops at
    // its first address, 0x80000108; the inverted one lets 0x80000100 to 0x8000010C pass and stops
    // at 0x80000110. In the counter case bp4 holds the count, not an address. The disabled case
    // differs from the first one in bit 16 of props1.
    const Case cases[] = {
        {"single address in pair 1", 0x0D0000, 0x8000010C, 0, 0x80000000, 0x80000000, 0x8000010C, 1},
        {"single address in pair 2", 0, 0x80000000, 0x0D0000, 0x80000000, 0x80000108, 0x80000108, 1},
        {"range", 0, 0x80000000, 0x490000, 0x80000108, 0x8000010C, 0x80000108, 1},
        {"inverted range", 0, 0x80000000, 0xC90000, 0x80000100, 0x8000010C, 0x80000110, 1},
        {"counter of 3", 0, 0x80000000, 0x1090000, 0x80000104, 3, 0x80000104, 3},
        {"disabled", 0x0C0000, 0x8000010C, 0, 0x80000000, 0x80000000, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Make(kBoard);
        Start();
        // Addresses are written before the properties word that enables them, so a comparator is
        // not active with an address left from before. Pair 2 below follows the same order.
        host->SetUnit(Dcu2Unit::kBreakpoint1, c.bp1);
        host->SetUnit(Dcu2Unit::kBreakpoint2, 0x80000000);
        host->SetUnit(Dcu2Unit::kPair1Props, c.props1);
        host->SetUnit(Dcu2Unit::kBreakpoint3, c.bp3);
        host->SetUnit(Dcu2Unit::kBreakpoint4, c.bp4);
        host->SetUnit(Dcu2Unit::kPair2Props, c.props2);
        // Steps are run singly so the test can count them. The limit of 40 is eight passes of the
        // script, far more than the three that the counter case needs, and ends the loop when
        // nothing stops.
        int steps = 0;
        while (board->ProcessorState() == EmulatedBoard::State::kRunning && steps < 40) {
            board->Run(1);
            ++steps;
        }
        if (c.stopAt == 0) {
            EXPECT_EQ(board->ProcessorState(), EmulatedBoard::State::kRunning);
            continue;
        }
        ASSERT_EQ(board->ProcessorState(), EmulatedBoard::State::kHeld);
        EXPECT_EQ(SavedIptr(), c.stopAt);
        // A full pass is five steps, and the final 1 is the step in which the match is found. For
        // the counter case this is 5 * 2 + 1 + 1 = 12; for the single address 0x8000010C it is 0 +
        // 3 + 1 = 4.
        EXPECT_EQ(steps, 5 * (c.pass - 1) + static_cast<int>((c.stopAt - 0x80000100) / 4) + 1);
        // STATUS has a bit for each source of a match: 2 for pair 1 and 4 for pair 2. A case sets
        // up just one pair, so props1 tells which bit to expect.
        EXPECT_EQ(host->Unit(Dcu2Unit::kStatus), c.props1 ? 2u : 4u);
        // Acknowledged in the properties word, the match leaves STATUS.
        std::uint32_t props = c.props1 ? Dcu2Unit::kPair1Props : Dcu2Unit::kPair2Props;
        // Clears bit 17 and leaves the rest of the properties word, so the comparator stays set up
        // while its match is acknowledged.
        host->WordOp(kUnit + props, 1u << 17, 0);
        EXPECT_EQ(host->Unit(Dcu2Unit::kStatus), 0u);
    }
}

TEST_F(EmulatedBoardTest, ResumeFromAComparatorStopRunsOnAndSingleStepStopsAfterOne) {
    Start();
    host->SetUnit(Dcu2Unit::kBreakpoint1, 0x80000104);
    host->SetUnit(Dcu2Unit::kPair1Props, 0x0D0000);
    board->Run(8);
    ASSERT_EQ(SavedIptr(), 0x80000104u);
    // A single step as the manager arranges it: pair 2 matches any address.
    host->SetUnit(Dcu2Unit::kBreakpoint3, 0x80000000);
    // The limits compare as signed addresses: 0x80000000 is the lowest and 0x7FFFFFFF the highest,
    // so the range covers the whole address space.
    host->SetUnit(Dcu2Unit::kBreakpoint4, 0x7FFFFFFF);
    host->SetUnit(Dcu2Unit::kPair2Props, 0x490000);
    // Both comparators match 0x80000104, where the processor stands. The instruction resumed at
    // has to run once before matches count again, or the handler would be entered with no
    // progress. Pair 2 then stops before 0x80000108.
    handler->Resume();
    board->Run(8);
    EXPECT_EQ(SavedIptr(), 0x80000108u);
}

TEST_F(EmulatedBoardTest, WatchpointKindsAndDataValue) {
    struct Case {
        const char *what;
        std::uint32_t props, low, high;
        bool stops;
        std::uint32_t match;
    };
    // The script writes 0x55 to 0x80001010 and reads it one step later. The first case sees the
    // write, the second lets it pass and sees the read. In the data value cases high holds the
    // value to compare, 0x55 or 0x56, and low the address.
    const Case cases[] = {
        {"write in range", 0x890000, 0x80001000, 0x80001100, true, 0x80001010},
        {"read only does not see the write, sees the read", 0x490000, 0x80001010, 0x80001010, true,
         0x80001010},
        {"outside the range", 0xC90000, 0x80001020, 0x80001100, false, 0},
        {"data value matches", 0xA90000, 0x80001010, 0x55, true, 0x80001010},
        {"data value differs", 0xA90000, 0x80001010, 0x56, false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Make(kBoard);
        Start();
        host->SetUnit(Dcu2Unit::kWatchLow, c.low);
        host->SetUnit(Dcu2Unit::kWatchHigh, c.high);
        host->SetUnit(Dcu2Unit::kWatchProps, c.props);
        // Four steps cover both the write and the read, so a case that should not stop has met
        // both accesses. They also stay short of the second pass, which would repeat them.
        board->Run(4);
        if (!c.stops) {
            EXPECT_EQ(board->ProcessorState(), EmulatedBoard::State::kRunning);
            continue;
        }
        ASSERT_EQ(board->ProcessorState(), EmulatedBoard::State::kHeld);
        EXPECT_EQ(host->Unit(Dcu2Unit::kWatchMatch), c.match);
        EXPECT_EQ(host->Unit(Dcu2Unit::kStatus), 8u);
        // The watch stops after the accessing instruction.
        bool read = (c.props & 0xE00000) == 0x400000;
        EXPECT_EQ(SavedIptr(), read ? 0x8000010Cu : 0x80000108u);
    }
}

TEST_F(EmulatedBoardTest, TriggerInputEnablesAnotherEventAndSignals) {
    // The trigger input does not stop: it signals the host and enables pair 1 (enabled-by bit 0).
    Make("core c2\nsegment debug 0x80020000 0x400 DEBUG\nsegment v 0x80000000 0x100 RAM\n"
         "step 0x80000100 trigger\nstep 0x80000104\nstep 0x80000108 jump=0x80000104\n");
    Start();
    host->SetUnit(Dcu2Unit::kTriggerProps, 0x010000);
    // Signalling has to be set up before the script runs, as the pulse comes in the first step.
    // The message then shows kind 3 with bit 2, 0x07.
    host->SetUnit(Dcu2Unit::kSignalling, (1u << 21) | 1u);
    host->SetUnit(Dcu2Unit::kBreakpoint1, 0x80000108);
    // Bit 16, the enable bit, is left clear and bit 0 names the event that sets it. The check
    // after the first step finds bit 16 set although the host has not written it.
    host->SetUnit(Dcu2Unit::kPair1Props, 0x0C0001);
    board->Run(1);
    EXPECT_EQ(Messages(), std::vector<std::string>{"3 0x07"});
    EXPECT_EQ(host->Unit(Dcu2Unit::kPair1Props) & 0x10000u, 0x10000u);
    board->Run(3);
    EXPECT_EQ(SavedIptr(), 0x80000108u);
    // Both events are recorded: 1 for the trigger input and 2 for pair 1.
    EXPECT_EQ(host->Unit(Dcu2Unit::kStatus), 3u);
}

TEST_F(EmulatedBoardTest, TriggerInWithStopStopsAfterThePulse) {
    Make("core c2\nsegment debug 0x80020000 0x400 DEBUG\nsegment v 0x80000000 0x100 RAM\n"
         "step 0x80000100\nstep 0x80000104 trigger\nstep 0x80000108\n");
    Start();
    host->SetUnit(Dcu2Unit::kTriggerProps, 0x090000);
    // The pulse comes in the second step, which completes before the stop. The third step is
    // offered but does not run, so iptr remains at 0x80000108.
    board->Run(3);
    EXPECT_EQ(SavedIptr(), 0x80000108u);
    EXPECT_EQ(host->Unit(Dcu2Unit::kStatus), 1u);
}

TEST_F(EmulatedBoardTest, JumpTraceWritesFromAndToWrapsOrFills) {
    struct Case {
        const char *what;
        std::uint32_t props; // size code 1: two words
        std::uint32_t pointerAfter;
        bool full;
    };
    // The buffer holds two words and one jump stores two, so a single jump fills it exactly. When
    // wrapping, the pointer returns to 0x80001200 and no full bit is raised. When stopping, it
    // stays behind the last word at 0x80001208.
    const Case cases[] = {
        {"wrap", 0x01C50000, 0x80001200, false},          // from + to, wrap
        {"stop when full", 0x01D10000, 0x80001208, true}, // from + to, stop when full
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Make(kBoard);
        Start();
        host->SetUnit(Dcu2Unit::kJumpTraceAddress, 0x80001200);
        host->SetUnit(Dcu2Unit::kSignalling, (1u << 21) | (1u << 4));
        host->SetUnit(Dcu2Unit::kJumpTraceProps, c.props);
        // Five steps are one pass and contain a single jump, from 0x80000110 to 0x80000100; these
        // are the two words expected in the buffer.
        board->Run(5);
        EXPECT_EQ(engine->ReadWord(0x80001200), 0x80000110u);
        EXPECT_EQ(engine->ReadWord(0x80001204), 0x80000100u);
        EXPECT_EQ(host->Unit(Dcu2Unit::kJumpTraceAddress), c.pointerAfter);
        EXPECT_EQ((host->Unit(Dcu2Unit::kStatus) & 0x10u) != 0, c.full);
        // Only the filled buffer sends a message: 0x0f is kind 3 with bits 2 and 3 set.
        EXPECT_EQ(Messages(), c.full ? std::vector<std::string>{"3 0x0f"} : std::vector<std::string>{});
    }
}

TEST_F(EmulatedBoardTest, HostIoRequestWaitsForTheReply) {
    Make(std::string("core c2\nsegment debug 0x80020000 0x400 DEBUG\nsegment v 0x80000000 0x100 RAM\n"
                     "segment ram 0x80001000 0x1000 RAM\n"
                     "step 0x80000100 hostio=0x80001100\nstep 0x80000104\n"));
    Start();
    // The word at byte 20 of the block is the handshake: non-zero while the request is open, and
    // cleared by the host once it has been served. It is set before the script runs, or the
    // request would look answered at once.
    engine->WriteWord(0x80001100 + 20, 1); // the request word the program set
    // The first step sends the request and holds the script there. The other three steps find the
    // answer still missing and do not move on to 0x80000104.
    board->Run(4);
    EXPECT_EQ(Messages(), std::vector<std::string>{"0 0x00003804 0x80001100"});
    EXPECT_EQ(board->ProcessorState(), EmulatedBoard::State::kWaitingForHost);
    host->PokeWord(0x80001100 + 20, 0, 1);
    board->Run(2);
    EXPECT_TRUE(Logged("host i/o 0x80001100 done"));
    EXPECT_EQ(board->ProcessorState(), EmulatedBoard::State::kIdle); // past the last step
}

TEST_F(EmulatedBoardTest, UnitMessagesFromTheScript) {
    Make("core c2\nsegment debug 0x80020000 0x400 DEBUG\nsegment v 0x80000000 0x100 RAM\n"
         "step 0x80000100 poke=0x3810:7 unitstatus=0x40 message=01 message=02\nstep 0x80000104 reenter\n");
    Start();
    board->Run(2);
    // The order is the poke, the two raw messages and then the status, although the script names
    // the status before the messages. 0x43 is kind 3 together with the scripted 0x40. The re-entry
    // gives two entry messages whose data counts up from 1.
    EXPECT_EQ(Messages(), (std::vector<std::string>{"0 0x00003810 0x7", "1", "2", "3 0x43",
                                                    "0 0x00003800 0x1", "0 0x00003800 0x2"}));
    EXPECT_EQ(handler->GetEntryCount(), 0); // until refreshed
    handler->Refresh();
    EXPECT_EQ(handler->GetEntryCount(), 2);
}

TEST_F(EmulatedBoardTest, PeripheralsThroughTheHoldingHandler) {
    Start();
    engine->WriteWord(0x20000010, 0x12345678);
    host->WordOp(kUnit + Dcu2Unit::kControl, Dcu2Unit::kStall, Dcu2Unit::kTakeTrap);
    handler->Refresh();
    // Two bytes are read from the low end of the little-endian word: 0x12345678 gives 0x5678. The
    // handler does the access on the target, so the processor has to be held in it first.
    EXPECT_EQ(handler->PeekPeripheral(0x20000010, 2), 0x5678u);
    // Size 1 stores the low byte alone, so 0x1FF arrives as 0xFF and the ninth bit does not spill
    // into the next byte.
    handler->PokePeripheral(0x20000014, 1, 0x1FF);
    EXPECT_EQ(engine->ReadWord(0x20000014), 0xFFu);
    EXPECT_TRUE(Logged("peripheral read 0x20000010 size 2 = 0x5678"));
}

TEST_F(EmulatedBoardTest, ResetJtagCoreAndDisconnectAreLogged) {
    Start();
    board->Run(2);
    // The reset request puts the processor back to the state after power-up, stalled at the first
    // step, though two steps had run.
    host->Request(Bytes{32});
    EXPECT_EQ(board->ProcessorState(), EmulatedBoard::State::kStalled);
    EXPECT_EQ(board->Iptr(), 0x80000100u);
    Bytes core{26};
    Host::Word(&core, 2);
    Host::Word(&core, 1);
    Host::Word(&core, 0x3000);
    host->Request(core);
    EXPECT_TRUE(Logged("core kind 2 generation 1 base 0x3000"));
    struct Op {
        std::uint32_t a, b, answer;
    };
    // The order matters because the port keeps state between requests: the value 5 given with
    // operation 3 is what operations 5 and 2 answer afterwards. The reply is one leading byte
    // followed by the answered word.
    for (Op op : {Op{1, 0, 0}, Op{3, 5, 5}, Op{5, 0, 5}, Op{2, 0, 5}}) {
        Bytes m{4};
        Host::Word(&m, op.a);
        Host::Word(&m, op.b);
        Bytes reply = host->Request(m);
        ASSERT_EQ(reply.size(), 5u);
        EXPECT_EQ(GetU32LE(&reply[1]), op.answer) << op.a;
    }
    EXPECT_FALSE(board->jtagManual);
    host->Request(Bytes{2});
    EXPECT_EQ(board->Log().back(), "disconnect");
}

// ---- The executing form: the program in the board's memory, run by the simulator's core.

// A C2 program from the boot address: a counter in workspace word 1, a call that writes its frame
// below the workspace, a byte store and a host I/O request, then the simulator's exit operation.
const char kProgram[] = R"(
        .org 0x80000100
start:  ldc 0
        stl 1
loop:   ldl 1           ; reads 0x80000144
count:  adc 1
        stl 1           ; writes 0x80000144
        call sub        ; writes 0x80000130 .. 0x8000013C
        ldl 1
        eqc 3
        cj loop
        ldc 0x41
        ldc 0x80001003
        sb              ; writes the byte 0x80001003
        ldc 0x80001100
inform: opr 10000
        opr 5015
sub:    ret
        .boot start
)";

// The program text must end with a newline, since the closing "end" has to stand on a line of its
// own. The board has no step lines, because a text that mixes steps with a program in memory is
// refused.
std::string ExecutingBoard(const std::string &program) {
    return "core c2\nprocessor memory\nsegment debug 0x80020000 0x400 DEBUG\n"
           "segment vectors 0x80000000 0x100 RAM\nsegment ram 0x80001000 0x1000 RAM\nturn 4\nprogram\n" +
           program + "end\n";
}

class ExecutingBoardTest : public EmulatedBoardTest {
  protected:
    // The same source is assembled a second time on the test's side, to get the addresses of its
    // labels. The tests then name places by label and survive a change in instruction lengths.
    void SetUp() override {
        Make(ExecutingBoard(kProgram));
        qasm::Result r = qasm::Assemble(kProgram);
        ASSERT_TRUE(r.ok) << r.error;
        labels = r.image.symbols;
    }
    // Runs until the processor leaves the running state or n steps have gone.
    int RunWhileRunning(int n) {
        // Works through single steps, so it stops right after the step that changed the state. A
        // test that reaches the limit instead sees the state still running.
        int steps = 0;
        while (board->ProcessorState() == EmulatedBoard::State::kRunning && steps < n) {
            board->Run(1);
            ++steps;
        }
        return steps;
    }
    std::map<std::string, std::uint32_t> labels;
};

TEST_F(ExecutingBoardTest, PowersUpAtTheBootAddressAndRunsTheProgramInMemory) {
    EXPECT_EQ(board->ProcessorState(), EmulatedBoard::State::kStalled);
    EXPECT_EQ(board->Iptr(), 0x7FFFFFFEu);
    EXPECT_EQ(board->RegisterValue("wptr"), 0x80000140u); // the core's reset workspace
    Start();
    EXPECT_TRUE(Logged("resume iptr=0x7ffffffe"));
    RunWhileRunning(200);
    // The loop counts in workspace word 1. With wptr at 0x80000140 that is 0x80000144, and the
    // loop ends when the counter equals 3.
    EXPECT_EQ(engine->ReadWord(0x80000144), 3u);
    EXPECT_EQ(engine->ReadByte(0x80001003), 0x41u);
    EXPECT_EQ(Messages(), std::vector<std::string>{"0 0x00003804 0x80001100"});
    EXPECT_TRUE(Logged("host i/o 0x80001100"));
    // opr 10000 needs four bytes, three prefixes and the operation itself, because 10000 is
    // 0x2710. The exit is therefore logged at inform + 4, where opr 5015 begins.
    EXPECT_TRUE(Logged("exit iptr=0x" + [&] {
        char text[16];
        std::snprintf(text, sizeof text, "%08x", labels["inform"] + 4);
        return std::string(text);
    }()));
    EXPECT_EQ(board->ProcessorState(), EmulatedBoard::State::kIdle);
}

TEST_F(ExecutingBoardTest, WhatTheHostWritesIsWhatRuns) {
    Start();
    // Loaded over the program: `adc 1` becomes `adc 2` (one byte, 0x82).
    unsigned char adc2 = 0x82;
    host->PokeBytes(labels["count"], 1, &adc2, 0);
    RunWhileRunning(200);
    // 2, 4, 6: the loop ends only at 3 and never meets it; the counter goes on.
    EXPECT_GT(engine->ReadWord(0x80000144), 6u);
    EXPECT_EQ(engine->ReadWord(0x80000144) % 2, 0u);
}

TEST_F(ExecutingBoardTest, ABreakpointInstructionInMemoryStopsAfterItselfAndResumesWhereTheHostSays) {
    Start();
    unsigned char patch = 0x00, replaced = 0;
    // The original byte is read before it is overwritten, since it is needed again to step over
    // the breakpoint.
    host->PeekBytes(labels["count"], 1, &replaced, 1);
    host->PokeBytes(labels["count"], 1, &patch, 1);
    RunWhileRunning(50);
    ASSERT_EQ(board->ProcessorState(), EmulatedBoard::State::kHeld);
    EXPECT_EQ(SavedIptr(), labels["count"] + 1);
    // Stepping over the patch as the debugger does: the byte back, iptr on it, one step.
    host->PokeBytes(labels["count"], 1, &replaced, 1);
    // The saved iptr points behind the breakpoint byte. Without setting it back, the restored adc
    // 1 would be skipped. WriteBack has to precede Resume for the change to count.
    handler->SetRegister("iptr", labels["count"]);
    handler->WriteBack();
    host->SetUnit(Dcu2Unit::kBreakpoint3, 0x80000000);
    host->SetUnit(Dcu2Unit::kBreakpoint4, 0x7FFFFFFF);
    host->SetUnit(Dcu2Unit::kPair2Props, 0x490000);
    handler->Resume();
    // The first step runs adc 1 and the second meets the comparator at the next address. The stop
    // address equals that of the breakpoint stop, so areg is checked below as proof that the
    // addition took place.
    board->Run(2);
    EXPECT_EQ(SavedIptr(), labels["count"] + 1); // after `adc 1`, one byte
    handler->Refresh();
    std::uint32_t areg = 0;
    handler->GetRegister("areg", &areg);
    EXPECT_EQ(areg, 1u); // ldl 1 (0) + 1
}

TEST_F(ExecutingBoardTest, ASingleStepOntoABreakpointInstructionStopsBeforeIt) {
    Start();
    // ldl 1 is one byte long, so it starts at count - 1. Stopping there puts the breakpoint byte
    // directly behind the instruction to be stepped.
    host->SetUnit(Dcu2Unit::kBreakpoint1, labels["count"] - 1); // `ldl 1`, before `adc 1`
    host->SetUnit(Dcu2Unit::kPair1Props, 0x0D0000);
    RunWhileRunning(50);
    ASSERT_EQ(SavedIptr(), labels["count"] - 1);
    unsigned char patch = 0x00;
    host->PokeBytes(labels["count"], 1, &patch, 1);
    // Pair 1 is switched off so that the stop below can come only from pair 2 or from the patched
    // byte. The two differ in the saved iptr: count for the comparator, count + 1 for the
    // breakpoint.
    host->SetUnit(Dcu2Unit::kPair1Props, 0);
    host->SetUnit(Dcu2Unit::kBreakpoint3, 0x80000000);
    host->SetUnit(Dcu2Unit::kBreakpoint4, 0x7FFFFFFF);
    host->SetUnit(Dcu2Unit::kPair2Props, 0x490000);
    handler->Resume();
    RunWhileRunning(5);
    // The step's comparator matches the patched address before the breakpoint instruction runs.
    EXPECT_EQ(SavedIptr(), labels["count"]);
    EXPECT_FALSE(Logged("stop breakpoint iptr=0x" + [&] {
        char text[16];
        std::snprintf(text, sizeof text, "%08x", labels["count"] + 1);
        return std::string(text);
    }()));
}

TEST_F(ExecutingBoardTest, ComparatorsMeetTheProgramsInstructionsAndAccesses) {
    struct Case {
        const char *what;
        std::uint32_t bp1Offset; // from `count`; 0: unused
        std::uint32_t watchLow, watchHigh, watchProps;
        std::uint32_t stopAfter; // saved iptr relative to `count`
        std::uint32_t match;     // WATCHMATCH
    };
    // Relative to `count` (adc 1 at +0, stl 1 at +1, call at +2, its return at +3).
    const Case cases[] = {
        {"instruction comparator stops before it", 1, 0, 0, 0, 1, 0},
        {"write watch on the call's frame stops after the call", 0, 0x80000138, 0x80000138, 0x890000, 0, 0x80000138},
        {"read watch on the counter stops after the load", 0, 0x80000144, 0x80000147, 0x490000, 0, 0x80000144},
        {"write watch on a neighbouring byte does not see the byte store", 0, 0x80001002, 0x80001002, 0x890000, 0, 0},
        {"write watch on the byte sees it", 0, 0x80001003, 0x80001003, 0x890000, 0, 0x80001003},
    };
    // Each case starts from a new board through SetUp, because the program changes the counter and
    // the stored byte, and comparators keep their settings.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        Start();
        std::uint32_t count = labels["count"];
        if (c.bp1Offset) {
            host->SetUnit(Dcu2Unit::kBreakpoint1, count + c.bp1Offset);
            host->SetUnit(Dcu2Unit::kPair1Props, 0x0D0000);
        } else {
            host->SetUnit(Dcu2Unit::kWatchLow, c.watchLow);
            host->SetUnit(Dcu2Unit::kWatchHigh, c.watchHigh);
            host->SetUnit(Dcu2Unit::kWatchProps, c.watchProps);
        }
        // The limit has to carry the program through its three loop passes to the byte store
        // behind them, which the last two cases watch.
        RunWhileRunning(300);
        // A watch that should stay silent is recognised by its text starting with "w" and a match
        // of 0. The comparator case also has match 0, so a new or renamed case must keep to these
        // first letters or it will be checked the wrong way.
        if (c.what[0] == 'w' && c.match == 0) {
            EXPECT_NE(board->ProcessorState(), EmulatedBoard::State::kHeld);
            continue;
        }
        ASSERT_EQ(board->ProcessorState(), EmulatedBoard::State::kHeld);
        if (c.bp1Offset)
            EXPECT_EQ(SavedIptr(), count + c.stopAfter);
        else
            EXPECT_EQ(host->Unit(Dcu2Unit::kWatchMatch), c.match);
    }
}

TEST_F(EmulatedBoardTest, AC1BoardRunsItsProgramWithTheC1CoreAndStopsAtItsBreakpointByte) {
    const char program[] = R"(
        .org 0x80000100
start:  ldc 5
count:  adc 1
        adc 1
spin:   j spin
        .boot start
)";
    qasm::Options options;
    // The family must be chosen for the assembly here, so that the label addresses agree with the
    // code the board builds from its changed core line.
    options.family = isa::CoreFamily::C1;
    qasm::Result r = qasm::Assemble(program, options);
    ASSERT_TRUE(r.ok) << r.error;
    std::string text = ExecutingBoard(program);
    // The board text is made for a C2 core. The two names have the same length, so the 7
    // characters are exchanged in place.
    text.replace(text.find("core c2"), 7, "core c1");
    Make(text);
    EXPECT_EQ(board->RegisterValue("wptr"), 0xCCCCCCCCu); // the C1 core has no workspace after reset
    Start("c1th");
    unsigned char patch = 0xFF; // the C1 breakpoint instruction
    // The second adc 1 is the one patched, at count + 1. The processor stops behind it at count +
    // 2 with areg 5 + 1 = 6: the first addition ran and the second did not.
    host->PokeBytes(r.image.symbols["count"] + 1, 1, &patch, 1);
    for (int i = 0; i < 20 && board->ProcessorState() == EmulatedBoard::State::kRunning; ++i)
        board->Run(1);
    ASSERT_EQ(board->ProcessorState(), EmulatedBoard::State::kHeld);
    EXPECT_EQ(SavedIptr(), r.image.symbols["count"] + 2);
    EXPECT_EQ(board->RegisterValue("areg"), 6u);
}

TEST(ExecutingBoardText, OneFormAndAProgramThatAssembles) {
    const std::pair<const char *, const char *> cases[] = {
        {"processor memory\nstep 0x100\n", "a board runs either"},
        {"program\nldc 1\nend\n", "a program is for the board"},
        {"processor memory\nprogram\nldc 1\n", "board line 2: program without end"},
        {"processor memory\nprogram\nfrob 1\nend\n", "board program: line 1"},
    };
    for (const auto &[text, start] : cases) {
        BoardDescription board;
        std::string error;
        EXPECT_FALSE(ParseBoard(text, &board, &error)) << text;
        EXPECT_EQ(error.rfind(start, 0), 0u) << error;
    }
}

TEST(BoardText, FaultsNameTheLine) {
    const std::pair<const char *, const char *> cases[] = {
        {"core c3\n", "board line 1"},
        {"core c2\nsegment a 0x0 0 RAM\n", "board line 2"},
        {"step 0x100 read=\n", "board line 1"},
        {"step 0x100 write=5\n", "board line 1"},
        {"step 0x100 message=ABC\n", "board line 1"},
        {"step 0x100 iptr=4\n", "board line 1"},
        {"\n\nturn 0\n", "board line 3"},
        {"frobnicate\n", "board line 1"},
    };
    for (const auto &[text, where] : cases) {
        BoardDescription board;
        std::string error;
        EXPECT_FALSE(ParseBoard(text, &board, &error)) << text;
        EXPECT_EQ(error.rfind(where, 0), 0u) << error;
    }
    BoardDescription board;
    std::string error;
    // The shared board text must parse as well, and into the values the other tests rely on: five
    // steps, a write as a pair of address and word, and the turn size.
    ASSERT_TRUE(ParseBoard(kBoard, &board, &error)) << error;
    ASSERT_EQ(board.steps.size(), 5u);
    EXPECT_EQ(board.steps[1].writes[0], (std::pair<std::uint32_t, std::uint32_t>{0x80001010, 0x55}));
    EXPECT_EQ(board.steps[4].jump, 0x80000100u);
    EXPECT_EQ(board.stepsPerTurn, 4);
}

} // namespace

// ---- the third-generation unit

namespace {

// Must equal the address on the dcu3 line of the board text below, which places this unit's
// registers there.
constexpr std::uint32_t kUnit3 = 0x100000;

// The same five-step loop as the C2 board above, without the load of areg, so addresses and step
// counts carry over.
const char kBoard3[] = R"(core c2
segment vectors 0x80000000 0x100 RAM
segment code 0x80000100 0x100 CODE
segment ram 0x80001000 0x1000 RAM
segment debug 0x80020000 0x400 DEBUG
dcu3 0x100000
step 0x80000100 wptr=0x80001800
step 0x80000104 write=0x80001010:0x55
step 0x80000108 read=0x80001010
step 0x8000010C breg=7
step 0x80000110 jump=0x80000100
)";

// Reuses the board, host and handler of the base fixture, and replaces the helpers that depend on
// where the unit's registers are. Tests here start through Start3, since Start works on the other
// unit's control word.
class ThirdGenerationTest : public EmulatedBoardTest {
  protected:
    void SetUp() override { Make(kBoard3); }
    void Set(std::uint32_t offset, std::uint32_t value) { host->WordOp(kUnit3 + offset, 0xFFFFFFFFu, value); }
    std::uint32_t Get(std::uint32_t offset) { return host->WordOp(kUnit3 + offset, 0, 0); }
    // Started from the unit's stall through the handler, as the kernel does on this unit.
    void Start3() {
        Install3();
        // Clears bit 0, the stall, and sets bit 1, the trap request, in one operation, so no step
        // runs before the handler is entered. The entry is announced at 0x100800, which is kUnit3
        // + 0x800.
        host->WordOp(kUnit3 + Dcu3Unit::kControl, 1, 2);
        ASSERT_EQ(Messages(), std::vector<std::string>{"0 0x00100800 0x1"});
        handler->Refresh();
        handler->Resume();
    }
    void Install3() {
        Install();
        // Install() enabled the second generation's poke bit at 0x3004: the third has its own.
        Set(Dcu3Unit::kControl, Get(Dcu3Unit::kControl) | 0x40);
    }
    // The limit of 40 steps is eight passes of the script and keeps a missed stop from looping
    // without end. The assertion that follows the call then shows the failure.
    void RunUntilHeld(int most = 40) {
        for (int i = 0; i < most && board->ProcessorState() == EmulatedBoard::State::kRunning; ++i)
            board->Run(1);
    }
};

} // namespace

TEST_F(ThirdGenerationTest, DescribesItselfAndPowersUpStalled) {
    EXPECT_EQ(Get(Dcu3Unit::kCapability), Dcu3Unit::kCapabilityValue);
    EXPECT_EQ(Get(Dcu3Unit::kSequence), Dcu3Unit::kSequenceValue);
    // The shift binds tighter than the mask, so this takes the five bits from bit 6 upwards.
    EXPECT_EQ(Get(Dcu3Unit::kCapability) >> 6 & 31, 4u); // comparator units
    EXPECT_EQ(board->ProcessorState(), EmulatedBoard::State::kStalled);
}

TEST_F(ThirdGenerationTest, SharedComparatorStopsAtEitherValueAndSingleStepAfterOne) {
    Start3();
    // Both values are written before the control word switches the comparator on. The order of the
    // values is not the order of the stops: the script reaches 0x80000104 first, although it is in
    // the second register.
    Set(Dcu3Unit::kCompareControl + 4, 0x8000010C);
    Set(Dcu3Unit::kCompareControl + 8, 0x80000104);
    Set(Dcu3Unit::kCompareControl, 9);
    RunUntilHeld();
    EXPECT_EQ(SavedIptr(), 0x80000104u);
    EXPECT_EQ(Get(Dcu3Unit::kCompareStatus), 1u);
    handler->Resume();
    RunUntilHeld();
    EXPECT_EQ(SavedIptr(), 0x8000010Cu);
    // A single step: the control bit, no comparator.
    Set(Dcu3Unit::kCompareControl, 0);
    Set(Dcu3Unit::kControl, Get(Dcu3Unit::kControl) | 4);
    handler->Resume();
    // One step runs the instruction at 0x8000010C and stops before 0x80000110. The comparator is
    // off, so the log line can come only from the step bit.
    board->Run(1);
    EXPECT_TRUE(Logged("stop step iptr=0x80000110"));
}

TEST_F(ThirdGenerationTest, WatchCapturesTheAddressAndSequencingEnablesAnotherUnit) {
    Start3();
    // Unit 0: a write watch over [0x80001000, 0x80001100), no stop; it enables unit 1 (sequence
    // block 5, comparator 0's event bit 4), a breakpoint at 0x8000010C set up disabled.
    Set(Dcu3Unit::kCapture, 9);
    Set(Dcu3Unit::kCompareControl + 4, 0x80001000);
    Set(Dcu3Unit::kCompareControl + 8, 0x80001100);
    Set(Dcu3Unit::kCompareControl, 0x10C1);
    // The registers of the next comparator unit follow 16 bytes on, with the same layout: control
    // at 0, values at 4 and 8.
    Set(Dcu3Unit::kCompareControl + 16 + 4, 0x8000010C);
    Set(Dcu3Unit::kCompareControl + 16 + 8, 0x80000000);
    Set(Dcu3Unit::kCompareControl + 16, 8);
    Set(Dcu3Unit::kSequenceBlock + 8 * 5, 1u << 4);
    RunUntilHeld();
    EXPECT_EQ(SavedIptr(), 0x8000010Cu);
    // The capture register keeps the address of the write that matched, though that watch did not
    // stop the processor.
    EXPECT_EQ(Get(Dcu3Unit::kCapture + 4), 0x80001010u);
    // One bit for each comparator unit: unit 0 matched the write and unit 1 the breakpoint it was
    // enabled for.
    EXPECT_EQ(Get(Dcu3Unit::kCompareStatus), 3u);
}

// The manager of this generation sets the trace up and downloads it through its decoder.
TEST(ThirdGenerationTrace, JumpTraceIsStoredAsTheManagerDecodesIt) {
    struct Case {
        const char *what;
        std::uint32_t words; // buffer size
        int whenFull;        // 2 wraps
        int jumps;
        bool wraps;
    };
    // Each jump stores two words. Six jumps need 12 of the 64 words and cannot wrap, while ten
    // jumps into a buffer of 2 words overwrite it again and again.
    for (Case c : {Case{"forward", 64, 0, 6, false}, Case{"wrapped", 2, 2, 10, true}}) {
        SCOPED_TRACE(c.what);
        TestMonitor monitor;
        BoardDescription description;
        std::string error;
        ASSERT_TRUE(ParseBoard(kBoard3, &description, &error)) << error;
        // Board and manager share one engine: the board is attached to the monitor's unit, and the
        // manager reaches the same registers through the monitor. What the script stores is
        // therefore what the manager downloads.
        EmulatedBoard board(std::move(description), monitor.unit);
        DCU3Manager manager(kUnit3, &monitor);
        manager.SetJumpTrace(0x80001200, c.words, 6, 0, c.whenFull, 1);
        manager.EnableJumpTrace();
        // Clearing the control word ends the stall directly, with no trap and no handler. It comes
        // after the trace is enabled, so the first jump is recorded too.
        monitor.unit.WriteWord(kUnit3 + Dcu3Unit::kControl, 0); // released: the script runs
        board.Run(5 * c.jumps);                                 // a jump a pass
        EXPECT_EQ((monitor.unit.ReadWord(kUnit3 + Dcu3Unit::kJumpTrace) & (1u << 18)) != 0, c.wraps);
        std::vector<std::uint32_t> out(2 * JumpTraceDecoder::kDataWords);
        // The size is passed and answered in bytes and divided by 4 to count words.
        int n = manager.TraceGetTrace(out.data(), static_cast<int>(4 * out.size()), 0) / 4;
        ASSERT_GE(n, 2);
        // Words come in pairs, the address jumped from and the address jumped to. The script has a
        // single jump, so the pairs are alike wherever the buffer was cut by wrapping.
        for (int i = 0; i < n; i += 2) {
            EXPECT_EQ(out[static_cast<std::size_t>(i)], 0x80000110u) << i;
            EXPECT_EQ(out[static_cast<std::size_t>(i + 1)], 0x80000100u) << i;
        }
        // Without a wrap no jump is lost, so 6 jumps must give exactly 12 words. After a wrap just
        // the newest survive, and the check above asks for at least one pair.
        if (!c.wraps) {
            EXPECT_EQ(n, 2 * c.jumps);
        }
    }
}

// Channels, external events, traps and interrupts of the C2/C4 core on the in-process fixture.
#include "corefixture.h"

#include <cstdint>

namespace {

// The value `A()` must show once an `out` has completed and used up all three of its operands.
constexpr std::uint32_t kU = 0xCCCCCCCCu;
constexpr std::uint32_t kChannel = 0x80001000u;  // a soft channel
constexpr std::uint32_t kLink = 0x80000004u;     // an external channel (link 1 out)
// Slots such as `kStateSlot` and `kIptrSlot` lie below a workspace, so the tests subtract them
// from this address. The addresses here are at least 64 KB apart, which keeps those slots clear of
// the message and the buffer.
constexpr std::uint32_t kPartner = 0x80080000u;  // the workspace of a second process
constexpr std::uint32_t kMessage = 0x80040000u;
constexpr std::uint32_t kBuffer = 0x80050000u;

class Channels : public CoreFixture {};

// Enabling adds to the mask and leaves the previous mask in A. The first step finds 0 and stores
// 8, the second returns that 8 and stores 8 | 4 = 12.
TEST_F(Channels, TrapEnablesReturnTheirOldValue) {
    Boot(2);
    Load("trapenb\ntrapenb\n");
    SetABC(8, 0, 9);
    Run(1);
    EXPECT_EQ(A(), 0u);
    SetABC(4, 0, 9);
    Run(1);
    EXPECT_EQ(A(), 8u);
    EXPECT_EQ(core().p[0].trapEnables, 12u);
}

TEST_F(Channels, GlobalEnablesSignExtendOnC4AOnly) {
    for (int type : {1, 2, 3}) {
        // Booting inside the loop gives each type fresh enables. Without it the second pass would
        // find the 0xFFFE left by the first.
        Boot(type);
        Load("gintdis\n");
        // Bit 0 is the enable to clear, so 0xFFFF becomes 0xFFFE. A receives the old value,
        // widened to 32 bits with its sign on type 1, while the stored enables stay 16 bits wide.
        SetABC(0x0001, 2, 3);
        Run(1);
        EXPECT_EQ(A(), type == 1 ? 0xFFFFFFFFu : 0xFFFFu);
        EXPECT_EQ(core().globalEnables, 0xFFFEu);
    }
}

TEST_F(Channels, OverflowWithTheTrapDisabledOnlySetsTheErrorFlag) {
    setenv("RSIM_TRAPINFO", "1", 1);
    Boot(2);
    Load("ladd\n");
    // The largest positive word plus 1 overflows the signed range. Trap information is requested
    // through the environment before `Boot`, yet no text may appear, since the disabled trap is
    // not taken.
    SetABC(0x7FFFFFFF, 1, 0);
    Run(1);
    EXPECT_EQ(sim.GetState(61), 1u);
    EXPECT_EQ(err.Text(), "");
}

TEST_F(Channels, OutputToAProcessWaitingInAnAlternativeWaitsForItsInput) {
    Boot(2);
    Load("out\n");
    sim.PokeWord(kChannel, kPartner); // the partner enabled the channel and waits (high priority)
    // The channel word only says who is there; this slot says how it waits. `Waiting` marks an
    // alternative, which has given no buffer address, so `out` cannot copy yet and has to park
    // itself.
    sim.PokeWord(kPartner - c2c4::kStateSlot, c2c4::Waiting);
    sim.PokeWord(kMessage, 0x12345678u);
    // The operands are the byte count in A, the channel in B and the message address in C.
    SetABC(4, kChannel, kMessage);
    Run(1);
    EXPECT_EQ(sim.PeekWord(kPartner - c2c4::kStateSlot), c2c4::Ready);
    EXPECT_EQ(sim.PeekWord(kChannel), kWorkspace); // the outputting process waits on the channel
    EXPECT_EQ(core().p[0].Fptr, kPartner);          // and the partner is ready
    EXPECT_FALSE(sim.ActiveCore.ProcessActive(sim));
    // The partner's input takes the message and reschedules the outputting process.
    sim.PokeWord(kPartner - c2c4::kIptrSlot, kCode + 0x40);
    // Pushed in this order, the buffer ends in C, the channel in B and the count in A, the layout
    // `in` expects.
    Load("ldc " + std::to_string(kBuffer) + "\nldc " + std::to_string(kChannel) + "\nldc 4\nin\n", kCode + 0x40);
    Run(4); // the scheduling step starts the partner, which inputs
    EXPECT_EQ(sim.PeekWord(kBuffer), 0x12345678u);
    EXPECT_EQ(sim.PeekWord(kChannel), c2c4::NotProcess);
    // The roles have now swapped: the process that was parked on the channel is at the head of the
    // ready queue.
    EXPECT_EQ(core().p[0].Fptr, kWorkspace);
}

TEST_F(Channels, OutputOfNoBytesToAWaitingInputCompletesTheRendezvous) {
    Boot(2);
    Load("out\n");
    sim.PokeWord(kChannel, kPartner);
    // A buffer address in the state slot, instead of `Waiting`, tells `out` that the partner is
    // already committed to the input and can be served at once.
    sim.PokeWord(kPartner - c2c4::kStateSlot, kBuffer); // waiting in `in` with its buffer
    sim.PokeWord(kBuffer, 0x55u);
    // With a count of 0 nothing is copied, so the buffer must keep 0x55, but the channel is still
    // emptied and the partner queued. The outputting process goes on running, since its partner
    // was already there.
    SetABC(0, kChannel, kMessage);
    Run(1);
    EXPECT_EQ(sim.PeekWord(kChannel), c2c4::NotProcess);
    EXPECT_EQ(core().p[0].Fptr, kPartner);
    EXPECT_EQ(sim.PeekWord(kBuffer), 0x55u);
    EXPECT_TRUE(sim.ActiveCore.ProcessActive(sim));
    EXPECT_EQ(A(), kU);
}

TEST_F(Channels, ExternalOutputWithoutALibraryIsReportedAndSkipped) {
    Boot(2);
    Load("out\n");
    SetABC(4, kLink, kMessage);
    Run(1);
    EXPECT_EQ(err.Text(), "qp44sim: WARNING ignoring \"out\" to external ChannelOut1 at icnt 2\n");
    // A skipped transfer leaves its operands on the stack, unlike a completed one, and the process
    // stays active instead of waiting for a device that will never answer.
    EXPECT_EQ(A(), 4u);
    EXPECT_EQ(B(), kLink);
    EXPECT_TRUE(sim.ActiveCore.ProcessActive(sim));
    Boot(2);
    sim.quiet = true;
    Load("in\n");
    SetABC(4, 0x80000100u, kMessage);
    Run(1);
    EXPECT_EQ(err.Text(), "");
}

TEST_F(Channels, ResetOfAnExternalChannel) {
    Boot(2);
    Load("resetch\nresetch\n");
    SetABC(kLink, 1, 2); // no device events were read
    Run(1);
    EXPECT_EQ(A(), c2c4::NotProcess);
    // The count of 1000 lies far beyond the steps run here, so the event is still outstanding when
    // `resetch` looks for one on this channel. That changes the answer from `NotProcess` to the
    // channel address and leaves `Enabling` in the channel word.
    sim.controller.deviceEvents.push_back({kLink, 0, 1000, kDoneOut});
    sim.controller.deviceEventsRead = true;
    SetABC(kLink, 1, 2);
    Run(1);
    EXPECT_EQ(A(), kLink);
    EXPECT_EQ(sim.PeekWord(kLink), c2c4::Enabling);
    // An internal channel answers its old word and becomes empty.
    Boot(2);
    Load("resetch\n");
    sim.PokeWord(kChannel, kPartner);
    SetABC(kChannel, 1, 2);
    Run(1);
    EXPECT_EQ(A(), kPartner);
    EXPECT_EQ(sim.PeekWord(kChannel), c2c4::NotProcess);
}

TEST_F(Channels, DoneOutEventReschedulesTheWaitingProcess) {
    Boot(2);
    Load("ldc 1\nldc 2\nldc 3\n");
    sim.PokeWord(kLink, kPartner);
    // The third field is the instruction count at which the event falls due. With 2, the first
    // step must leave the ready queue empty and the second must apply it.
    sim.controller.deviceEvents.push_back({kLink, 0, 2, kDoneOut});
    Run(1);
    EXPECT_EQ(core().p[0].Fptr, c2c4::NotProcess);
    Run(1); // the scheduling step at count 2 applies the event
    EXPECT_EQ(sim.PeekWord(kLink), c2c4::NotProcess);
    EXPECT_EQ(core().p[0].Fptr, kPartner);
    // An applied event stays in the list with its count set to zero, so indexes into the list
    // remain valid.
    EXPECT_EQ(sim.controller.deviceEvents[0].count, 0.0);
}

TEST_F(Channels, TooManyDoneReportsAreFatal) {
    Boot(2);
    // No step runs between the calls, so the reports pile up. The first 1024 are accepted; the
    // next one exits with status 1 before it is stored, which is why the size stays at 1024.
    for (int i = 0; i < 1024; ++i)
        c2c4::DoneIo(sim, kLink);
    EXPECT_EQ(ExitStatus([&] { c2c4::DoneIo(sim, kLink); }), 1);
    EXPECT_NE(err.Text().find("Maximum number of doneIO calls exceeded\n"), std::string::npos);
    EXPECT_EQ(sim.coreState.doneIo.size(), 1024u);
}

TEST_F(Channels, EndpContinuesAsTheSuccessorAfterTheLastCount) {
    Boot(2);
    Load("endp\nendp\n");
    const std::uint32_t block = 0x80060000u;
    // The first word of the block is the address where the successor starts and the second is the
    // number of processes still to end. Here it goes from 2 to 1, which stops the caller, and the
    // next `endp` uses up the last count and continues.
    sim.PokeWord(block, kCode + 0x80);
    sim.PokeWord(block + 4, 2);
    SetABC(block, 0, 0);
    Run(1);
    EXPECT_EQ(sim.PeekWord(block + 4), 1u);
    EXPECT_FALSE(sim.ActiveCore.ProcessActive(sim));
    // The first `endp` left no active process, so a second one is set up by hand on the same
    // workspace. It starts at `kCode + 1` because the first `endp` occupies one byte.
    sim.SetState(kTagWorkspace, kWorkspace);
    sim.SetState(kTagIptr, kCode + 1);
    sim.SetState(kTagStatus, 0x80100000u);
    SetABC(block, 0, 0);
    Run(1);
    EXPECT_EQ(sim.GetState(kTagIptr), kCode + 0x80);
    EXPECT_EQ(sim.GetState(kTagWorkspace), block);
}

TEST_F(Channels, CauseerrorWithASchedulerCauseReachesTheSchedulerGroup) {
    Boot(2);
    Load("causeerror\n");
    const std::uint32_t handler = 0x80070000u;
    sim.PokeWord(c2c4::TrapVectorAddress(sim, 0, 3, 0, 0), 0xFFFF0000u);
    sim.PokeWord(c2c4::TrapVectorAddress(sim, 0, 3, 0, 1), 0x80000000u);
    // Word 2 of the vector is the address where the process from B gets stored, and word 3 is
    // where execution continues. Both are checked below.
    sim.PokeWord(c2c4::TrapVectorAddress(sim, 0, 3, 0, 2), handler);
    sim.PokeWord(c2c4::TrapVectorAddress(sim, 0, 3, 0, 3), kCode + 0x100);
    SetABC(c2c4::kTrapSignal, kPartner, 0);
    Run(1);
    EXPECT_EQ(sim.GetState(kTagIptr), kCode + 0x100);
    EXPECT_EQ(sim.GetState(kTagStatus) & 0xC0000u, 0xC0000u); // group 3
    EXPECT_EQ(sim.PeekWord(handler), kPartner);                // the process, for the handler
}

TEST_F(Channels, InterruptEntrySavesAndIretRestores) {
    for (int type : {1, 2, 3}) {
        SCOPED_TRACE(type);
        Boot(type);
        Load("ldc 1\nldc 2\nldc 3\nldc 4\n");
        Load("ldc 9\niret\n", kCode + 0x100);
        const std::uint32_t h = 0x80030000u;
        // The handler's start address and status sit just below `h`, and the controller table
        // entry for level 0 points at `h`.
        sim.PokeWord(h - 4, kCode + 0x100);
        sim.PokeWord(h - 8, 0x80100000u);
        sim.PokeWord(sim.memoryConfig.controllerBase, h);
        sim.WriteWord(sim.controller.maskReg, 0x10001u);
        Run(2); // two constants
        // The request is raised only after two constants are on the stack, so there are register
        // values to preserve. The handler's own `ldc 9` disturbs them, and the final 3, 2, 1 shows
        // that `iret` brought them back.
        sim.WriteWord(sim.controller.setPendingReg, 1u);
        Run(1); // the interrupt, then the handler's first instruction
        EXPECT_EQ(sim.GetState(kTagIptr), kCode + 0x101);
        EXPECT_EQ(sim.controller.nesting, 1);
        EXPECT_EQ(sim.controller.executingValue, 1u);
        Run(1); // iret
        EXPECT_EQ(sim.controller.nesting, 0);
        EXPECT_EQ(sim.GetState(kTagIptr), kCode + 2);
        Run(1); // the third constant
        EXPECT_EQ(A(), 3u);
        EXPECT_EQ(B(), 2u);
        EXPECT_EQ(C(), 1u);
        EXPECT_EQ(sim.controller.executingValue, 0u);
    }
}

} // namespace

namespace {

// A separate suite for priority and missing-handler cases; it adds nothing to the fixture.
class Interrupts : public CoreFixture {};

TEST_F(Interrupts, LowPriorityHandlerWhileHighRunsIsHeldExceptOnC4A) {
    for (int type : {1, 2, 3}) {
        SCOPED_TRACE(type);
        Boot(type);
        Load("ldc 1\nldc 2\nldc 3\n");
        Load("ldc 9\niret\n", kCode + 0x100);
        const std::uint32_t h = 0x80030000u;
        sim.PokeWord(h - 4, kCode + 0x100);
        sim.PokeWord(h - 8, 0x80100000u);
        // Table entries are one word each, so level 2 is at offset 8 and its request bit is 1 << 2
        // = 4. Bit 0 of the entry carries the priority and is not part of the handler address.
        sim.PokeWord(sim.memoryConfig.controllerBase + 8, h | 1u); // level 2, low priority
        sim.WriteWord(sim.controller.maskReg, 0x10004u);
        sim.WriteWord(sim.controller.setPendingReg, 4u);
        Run(1);
        if (type == 1) {
            EXPECT_EQ(sim.GetState(kTagIptr), kCode + 0x101);
            EXPECT_EQ(sim.controller.executingValue, 4u);
            Run(2); // the handler returns, and the interrupted process runs its first instruction
            EXPECT_EQ(sim.GetState(kTagIptr), kCode + 1);
            EXPECT_EQ(A(), 1u);
        } else {
            // The program's own first instruction ran instead of the handler, and the request
            // stays pending rather than being dropped.
            EXPECT_EQ(sim.GetState(kTagIptr), kCode + 1);
            EXPECT_EQ(sim.controller.pendingValue, 4u);
            EXPECT_TRUE(sim.controller.levelCheck); // still offered at every step
        }
    }
}

TEST_F(Interrupts, LevelWithoutHandlerIsRunAndReturned) {
    Boot(2);
    Load("ldc 1\nldc 2\n");
    sim.PokeWord(sim.memoryConfig.controllerBase + 4, 0); // level 1 has no handler
    sim.WriteWord(sim.controller.maskReg, 0x10002u);
    sim.WriteWord(sim.controller.setPendingReg, 2u);
    // Set before the step so that the message about the missing handler reaches the trace.
    sim.traceLevel = 8;
    int status = ExitStatus([&] { Run(1); });
    EXPECT_EQ(status, -1) << err.Text();
    // Both values must be clear, or the level would be offered again or block others. The same
    // single step also runs the program's first instruction, so the empty level costs it no
    // progress.
    EXPECT_EQ(sim.controller.pendingValue, 0u);
    EXPECT_EQ(sim.controller.executingValue, 0u);
    EXPECT_NE(trace.Text().find("no interrupt handler for level 1\n"), std::string::npos);
    EXPECT_EQ(sim.GetState(kTagIptr), kCode + 1);
}

} // namespace

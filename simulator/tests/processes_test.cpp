// Timers, alternatives, semaphores, queue and shadow instructions of the C2/C4 core on the
// in-process fixture.
#include "corefixture.h"

#include <cstdint>

namespace {

// What a register reads after an instruction that leaves it undefined, so a test can tell that
// from a value left over.
constexpr std::uint32_t kU = 0xCCCCCCCCu;
constexpr std::uint32_t kOther = 0x80080000u; // a second process's workspace
// Serves as a semaphore, a save area or a shadow block, and in the queue tests as the workspace of
// a further process.
constexpr std::uint32_t kBlock = 0x80060000u;

using c2c4::kHigh;
using c2c4::kLow;
using c2c4::NotProcess;

// The tests boot a variant by number, lay out process words in memory and registers, step the core
// and compare both. Boot leaves a process running at high priority, so effects on the low priority
// are seen from outside it.
class Processes : public CoreFixture {
  protected:
    // The words describing a process, such as its state, alarm time and links, lie below its
    // workspace address, hence the subtraction.
    std::uint32_t Slot(std::uint32_t slot) { return sim.PeekWord(kWorkspace - slot); }
    bool Active() { return sim.ActiveCore.ProcessActive(sim); }
    // Runs the instruction at kCode with the registers given.
    void One(const std::string &source, std::uint32_t a, std::uint32_t b, std::uint32_t c) {
        Load(source);
        // Going back to kCode lets One be called repeatedly. Nothing else is reset, so clocks,
        // queues and memory carry over from one call to the next unless the test boots again.
        sim.SetState(kTagIptr, kCode);
        SetABC(a, b, c);
        Run(1);
    }
};

TEST_F(Processes, TinWithAPastTimeGoesOnAndWithTheCurrentTimeWaitsOneTick) {
    Boot(2);
    core().p[kHigh].Clock = 100;
    One("tin", 99, 1, 2);
    EXPECT_TRUE(Active());
    EXPECT_EQ(A(), kU);
    Boot(2);
    core().p[kHigh].Clock = 100;
    // A time equal to the clock does not count as past: 100 at clock 100 waits for 101, which is
    // what TNext holds, whereas 99 above went straight on.
    One("tin", 100, 1, 2);
    EXPECT_FALSE(Active());
    EXPECT_EQ(core().p[kHigh].Tptr, kWorkspace);
    EXPECT_EQ(core().p[kHigh].TNext, 101u);
    EXPECT_EQ(Slot(c2c4::kStateSlot), c2c4::Waiting);
}

TEST_F(Processes, AlarmTimesCompareAcrossTheWrapOfTheClock) {
    Boot(2);
    // The ldc gives the process something to execute once it is woken.
    Load("tin\nldc 7\n");
    // 0x10 lies 0x20 ticks ahead of this clock once it wraps, although it is the smaller number. A
    // plain unsigned comparison would take it for past and not wait.
    core().p[kHigh].Clock = 0xFFFFFFF0u;
    // The clock has to be running, or the alarm would not come.
    core().p[kHigh].ClockEnabled = 1;
    SetABC(0x10, 0, 0);
    Run(1);
    EXPECT_FALSE(Active());
    int steps = 0;
    // The limit turns an alarm that is never reached into a failure instead of an endless loop.
    while (!Active() && steps < 1000) {
        Run(1);
        ++steps;
    }
    EXPECT_EQ(core().p[kHigh].Clock, 0x11u); // woken once the clock is after 0x10
    EXPECT_EQ(steps, 0x22); // 0x21 idle ticks, then the step that starts the woken process
}

TEST_F(Processes, ClockInstructions) {
    Boot(2);
    One("sttimer", 0x1008, 5, 6);
    EXPECT_EQ(core().p[kHigh].Clock, 0x1008u);
    EXPECT_EQ(core().p[kLow].Clock, 0x1008u);
    EXPECT_EQ(core().p[kHigh].ClockEnabled, 1u);
    EXPECT_EQ(core().p[kLow].ClockEnabled, 1u);
    EXPECT_EQ(core().TimesliceCount, 1u); // bit 3 of the low clock turned on
    EXPECT_EQ(A(), 5u);
    EXPECT_EQ(B(), 6u);
    One("clockdis", 1, 5, 6);
    // The answer is the old mask of enabled clocks, 3 for both. Bit 0 is the high priority clock,
    // the one now stopped.
    EXPECT_EQ(A(), 3u);
    EXPECT_EQ(core().p[kHigh].ClockEnabled, 0u);
    One("clockenb", 1, 5, 6);
    // Only the low priority clock was still running, so the old mask is 2.
    EXPECT_EQ(A(), 2u);
    // A picks the low priority clock and B is its new value. Both are popped, which brings 9 from
    // C into A.
    One("stclock", 1, 0x20, 9);
    EXPECT_EQ(core().p[kLow].Clock, 0x20u);
    EXPECT_EQ(A(), 9u);
    EXPECT_EQ(core().LowTickCountdown, 64);
    One("ldclock", 1, 5, 6);
    EXPECT_EQ(A(), 0x20u);
    One("ldtimer", 1, 5, 6);
    // Run at high priority, ldtimer reads the high clock, which stclock left alone. It pushes the
    // value, so the old A moves to B.
    EXPECT_EQ(A(), 0x1008u);
    EXPECT_EQ(B(), 1u);
}

TEST_F(Processes, EnbtKeepsTheEarlierTime) {
    Boot(2);
    Load("talt\nenbt\nenbt\nenbt\n");
    Run(1);
    SetABC(1, 500, 3);
    Run(1);
    EXPECT_EQ(Slot(c2c4::kTimerLinkSlot), c2c4::TimeSet);
    EXPECT_EQ(Slot(c2c4::kTimeSlot), 500u);
    // The time is taken out of B and C moves up, which is why all three registers are set again
    // before each enbt.
    EXPECT_EQ(B(), 3u);
    SetABC(1, 400, 3);
    Run(1);
    EXPECT_EQ(Slot(c2c4::kTimeSlot), 400u);
    SetABC(1, 450, 3); // a later time does not replace it
    Run(1);
    EXPECT_EQ(Slot(c2c4::kTimeSlot), 400u);
}

TEST_F(Processes, TaltwtWithEveryTimerGuardPastIsReadyAtOnce) {
    Boot(2);
    Load("talt\nenbt\ntaltwt\n");
    core().p[kHigh].Clock = 1000;
    Run(1);
    SetABC(1, 900, 0);
    Run(2);
    EXPECT_TRUE(Active());
    EXPECT_EQ(Slot(c2c4::kStateSlot), c2c4::Ready);
    // The slot receives the clock, 1000, and not the guard's time of 900.
    EXPECT_EQ(Slot(c2c4::kTimeSlot), 1000u);
    EXPECT_EQ(sim.PeekWord(kWorkspace), 0xFFFFFFFFu); // NoneSelected
    EXPECT_EQ(A(), kU);
}

TEST_F(Processes, SignalSchedulesTheOneWaitingProcess) {
    Boot(2);
    // A semaphore is three words: the count, then the front and back of its waiting list. Front
    // and back alike mean that one process waits.
    sim.PokeWord(kBlock, 0);
    sim.PokeWord(kBlock + 4, kOther);
    sim.PokeWord(kBlock + 8, kOther);
    One("signal", kBlock, 1, 2);
    EXPECT_EQ(sim.PeekWord(kBlock + 4), NotProcess);
    // The signal goes straight to the waiting process, so the count stays 0. With nobody waiting,
    // the next signal raises it to 1.
    EXPECT_EQ(sim.PeekWord(kBlock), 0u);
    EXPECT_EQ(core().p[kHigh].Fptr, kOther);
    EXPECT_EQ(A(), kU);
    One("signal", kBlock, 1, 2);
    EXPECT_EQ(sim.PeekWord(kBlock), 1u);
    One("wait", kBlock, 1, 2);
    EXPECT_EQ(sim.PeekWord(kBlock), 0u);
    EXPECT_TRUE(Active());
    // The count was used up by the wait before, so this one stops the process and makes it both
    // front and back of the list.
    One("wait", kBlock, 1, 2);
    EXPECT_FALSE(Active());
    EXPECT_EQ(sim.PeekWord(kBlock + 4), kWorkspace);
    EXPECT_EQ(sim.PeekWord(kBlock + 8), kWorkspace);
}

TEST_F(Processes, QueueInstructions) {
    Boot(2);
    One("insertqueue", 2, kOther, kOther);
    // Priority 2 does not exist: state 61 records the error, both queues stay empty and the
    // registers are not popped.
    EXPECT_EQ(sim.GetState(61), 1u);
    EXPECT_EQ(core().p[kHigh].Fptr, NotProcess);
    EXPECT_EQ(core().p[kLow].Fptr, NotProcess);
    EXPECT_EQ(A(), 2u);
    Boot(2);
    One("insertqueue", 1, kOther, kOther);
    EXPECT_EQ(core().p[kLow].Fptr, kOther);
    EXPECT_EQ(core().p[kLow].Bptr, kOther);
    One("insertqueue", 1, kBlock, kBlock); // before a non-empty queue
    EXPECT_EQ(core().p[kLow].Fptr, kBlock);
    // The inserted list is joined through the link word of its last process, which now names the
    // old front.
    EXPECT_EQ(sim.PeekWord(kBlock - c2c4::kLinkSlot), kOther);
    One("swapqueue", 1, NotProcess, 0);
    EXPECT_EQ(A(), kBlock);
    EXPECT_EQ(B(), kOther);
    EXPECT_EQ(core().p[kLow].Fptr, NotProcess);
    // The low two bits of both pointers are dropped when stored. As the queue was empty, A answers
    // NotProcess and there is no back pointer to give, so B is undefined.
    One("swapqueue", 1, kOther + 1, kOther + 3);
    EXPECT_EQ(A(), NotProcess);
    EXPECT_EQ(B(), kU);
    EXPECT_EQ(core().p[kLow].Fptr, kOther);
    EXPECT_EQ(core().p[kLow].Bptr, kOther);
    One("stlf", kBlock, 5, 6); // at high priority: no change, but the pop
    EXPECT_EQ(core().p[kLow].Fptr, kOther);
    EXPECT_EQ(A(), 5u);
    One("sthf", kBlock + 1, 5, 6);
    EXPECT_EQ(core().p[kHigh].Fptr, kBlock);
    One("stlb", kBlock + 2, 5, 6);
    // Unlike stlf, stlb does take effect at high priority, and it drops the low bits as well.
    EXPECT_EQ(core().p[kLow].Bptr, kBlock);
}

TEST_F(Processes, SaveQueueClearsTheLowBitsOnC4AOnly) {
    for (int type : {1, 3}) {
        Boot(type);
        // The fields are written directly because swapqueue, for one, would strip the low bits
        // before savel could see them.
        core().p[kLow].Fptr = kOther + 1;
        core().p[kLow].Bptr = kOther + 3;
        One("savel", kBlock, 5, 6);
        EXPECT_EQ(sim.PeekWord(kBlock), type == 1 ? kOther : kOther + 1);
        EXPECT_EQ(sim.PeekWord(kBlock + 4), type == 1 ? kOther : kOther + 3);
        EXPECT_EQ(A(), 5u);
    }
}

TEST_F(Processes, SwaptimerWakesWhatIsDueAndSurvivesALoopingList) {
    Boot(2);
    core().p[kHigh].Clock = 100;
    // Two waiting processes, due at 90 and 200.
    sim.PokeWord(kOther - c2c4::kStateSlot, c2c4::Waiting);
    sim.PokeWord(kOther - c2c4::kTimeSlot, 90);
    sim.PokeWord(kOther - c2c4::kTimerLinkSlot, kBlock);
    sim.PokeWord(kBlock - c2c4::kStateSlot, c2c4::Waiting);
    sim.PokeWord(kBlock - c2c4::kTimeSlot, 200);
    sim.PokeWord(kBlock - c2c4::kTimerLinkSlot, NotProcess);
    // The trace line checked below, with 200 as c8, is looked for at this level.
    sim.traceLevel = 6;
    One("swaptimer", 0, kOther, 7);
    EXPECT_EQ(A(), NotProcess);
    // At clock 100 the process due at 90 moves to the run queue, and the one due at 200 becomes
    // the front and the next alarm.
    EXPECT_EQ(core().p[kHigh].Tptr, kBlock);
    EXPECT_EQ(core().p[kHigh].TNext, 200u);
    EXPECT_EQ(core().p[kHigh].TimerArmed, 1u);
    EXPECT_EQ(core().p[kHigh].Fptr, kOther);
    EXPECT_EQ(sim.PeekWord(kOther - c2c4::kStateSlot), c2c4::Ready);
    EXPECT_EQ(sim.PeekWord(kOther - c2c4::kTimerLinkSlot), c2c4::TimeSet);
    EXPECT_NE(trace.Text().find("tmrs 000000c8 "), std::string::npos);
    // A queue whose last link leads back to its front: every process is due.
    Boot(2);
    core().p[kLow].Clock = 1000;
    for (std::uint32_t w : {kOther, kBlock}) {
        sim.PokeWord(w - c2c4::kStateSlot, c2c4::Waiting);
        sim.PokeWord(w - c2c4::kTimeSlot, 10);
    }
    sim.PokeWord(kOther - c2c4::kTimerLinkSlot, kBlock);
    sim.PokeWord(kBlock - c2c4::kTimerLinkSlot, kOther);
    One("swaptimer", 1, kOther, 7);
    // Each process is queued once, in list order, and the walk stops on coming round. Looking only
    // for NotProcess as the end would never finish.
    EXPECT_EQ(core().p[kLow].Fptr, kOther);
    EXPECT_EQ(core().p[kLow].Bptr, kBlock);
    EXPECT_EQ(B(), kU);
    // An empty queue swapped in leaves nothing armed.
    One("swaptimer", 1, NotProcess, 7);
    EXPECT_EQ(core().p[kLow].Tptr, NotProcess);
    EXPECT_EQ(core().p[kLow].TimerArmed, 0u);
}

TEST_F(Processes, InterruptEnablesOfLowPriorityByVariant) {
    for (int type : {1, 3}) {
        SCOPED_TRACE(type);
        Boot(type);
        One("intdis", 1, 2, 3); // at high priority: nothing
        EXPECT_EQ(core().globalInterruptEnable, 1u);
        // The core is put at low priority by hand, with its own workspace and status, and the same
        // intdis is run again, now with effect.
        core().priority = kLow;
        core().p[kLow].status = 0x801FFFFFu;
        core().p[kLow].W = kWorkspace;
        sim.SetState(kTagIptr, kCode);
        Run(1);
        EXPECT_EQ(core().globalInterruptEnable, 0u);
        EXPECT_EQ(core().interruptsDisabled, 1u);
        // Starting with all the low status bits set shows which ones go: type 1 clears them, type
        // 3 leaves the word alone.
        EXPECT_EQ(core().p[kLow].status, type == 1 ? 0x80000000u : 0x801FFFFFu);
        Load("intenb", kCode + 0x10);
        sim.SetState(kTagIptr, kCode + 0x10);
        Run(1);
        EXPECT_EQ(core().globalInterruptEnable, 1u);
        EXPECT_EQ(core().interruptsDisabled, 0u);
        // Type 1 gets the bit back from intenb, while type 3 never lost it, so both end with it
        // set.
        EXPECT_EQ(core().p[kLow].status & 0x100000u, type == 1 ? 0x100000u : 0x100000u);
    }
}

TEST_F(Processes, SettimesliceAnswersTheOldBit) {
    Boot(2);
    Load("settimeslice\nsettimeslice\n");
    SetABC(0, 5, 6);
    Run(1);
    EXPECT_EQ(A(), 1u);
    EXPECT_EQ(sim.GetState(kTagStatus) & 0x100000u, 0u);
    // The bit is on after Boot, so the first call answers 1 and clears it. This one answers 0 and
    // sets it again.
    SetABC(7, 5, 6);
    Run(1);
    EXPECT_EQ(A(), 0u);
    EXPECT_EQ(sim.GetState(kTagStatus) & 0x100000u, 0x100000u);
}

TEST_F(Processes, RestartLoadsSevenWords) {
    Boot(2);
    // The first word holds two fields: the lower half, 8, is the trap enables and the upper half,
    // 0xF0, the global enables. The status, workspace, instruction pointer and A, B, C follow.
    const std::uint32_t words[7] = {0x00F00008u, 0x80100000u, kOther, kCode + 0x40, 11, 22, 33};
    for (std::uint32_t i = 0; i < 7; ++i)
        sim.PokeWord(kBlock + 4 * i, words[i]);
    One("restart", kBlock, 0, 0);
    EXPECT_EQ(core().p[kHigh].trapEnables, 8u);
    EXPECT_EQ(core().globalEnables, 0xF0u);
    EXPECT_EQ(sim.GetState(kTagWorkspace), kOther);
    EXPECT_EQ(sim.GetState(kTagIptr), kCode + 0x40);
    EXPECT_EQ(A(), 11u);
    EXPECT_EQ(B(), 22u);
    EXPECT_EQ(C(), 33u);
}

TEST_F(Processes, ShadowRegistersByVariant) {
    for (int type : {1, 2, 3}) {
        SCOPED_TRACE(type);
        Boot(type);
        c2c4::PriorityState &low = core().p[kLow];
        low.status = 0x80100000u;
        low.W = kOther;
        low.I = kCode + 0x80;
        low.A = 1;
        low.B = 2;
        low.C = 3;
        low.trapEnables = 0x12;
        // B names the low priority and C the block. The words are stored in the order restart
        // reads them, so the trap enables 0x12 appear in the lower half of the first.
        One("stshadow", 0xF, 1, kBlock);
        EXPECT_EQ(sim.PeekWord(kBlock), 0xFFFF0012u);
        EXPECT_EQ(sim.PeekWord(kBlock + 4), 0x80100000u);
        EXPECT_EQ(sim.PeekWord(kBlock + 8), kOther);
        EXPECT_EQ(sim.PeekWord(kBlock + 12), type == 3 ? kCode + 0x80 : kCode); // C2: low's I
        EXPECT_EQ(sim.PeekWord(kBlock + 16), 1u);
        EXPECT_EQ(sim.PeekWord(kBlock + 40), kU);
        EXPECT_EQ(A(), kU);
        // Changed from the stored 1 so that the load can be told from a register that was simply
        // left alone.
        sim.PokeWord(kBlock + 16, 42);
        One("ldshadow", 4, 1, kBlock);
        EXPECT_EQ(low.A, 42u);
        EXPECT_EQ(low.W, kOther);
        // Naming the current priority loads nothing.
        sim.PokeWord(kBlock + 16, 43);
        // Had this load taken place, the workspace would have become kOther, the value stored in
        // the block.
        One("ldshadow", 7, 0, kBlock);
        EXPECT_EQ(sim.GetState(kTagWorkspace), kWorkspace);
        EXPECT_EQ(A(), kU);
    }
}

} // namespace

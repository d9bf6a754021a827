// Timers: one-shot and periodic, on the headless clock that only the test moves.
#include "platform/window/tests/fixture.h"

#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>

namespace wsys::testing {
namespace {

// Checks when timers fire, against a clock that stands still until a test moves it. AdvanceClock
// moves time and serves the timers on the way, while SetTimerClock only jumps, which lets a test
// look at a due but unserved timer before it pumps. Expiries show up in the log or through the
// react hook. Several tests also watch the descriptors that wake the loop, and the last one adds a
// descriptor of its own.
class Timers : public Headless {};

// One step of a case: set a timer, kill it, move the clock, or destroy the window.
struct Step {
    enum Kind { kSet, kKill, kAdvance, kDestroy } kind;
    // Fields that a kind of step does not use stay at these defaults; Advance, for one, passes id
    // 0.
    int id = 0, milliseconds = 0;
    bool repeat = false;
};
Step Set(int id, int ms, bool repeat = false) { return {Step::kSet, id, ms, repeat}; }
Step Kill(int id) { return {Step::kKill, id}; }
Step Advance(int ms) { return {Step::kAdvance, 0, ms}; }
Step Destroy() { return {Step::kDestroy}; }

// Each case runs its steps on a new window and records an expiry as id and elapsed time. A timer
// set again starts over: set at 0 and again at 300 for 500, it fires at 800 only. Timers due
// together fire in the order they were set, not by id, so 5 comes before 4.
TEST_F(Timers, FireAtTheirDueTimesInOrderAndNeverAfterTheyEnd) {
    struct Case {
        const char *name;
        std::vector<Step> steps;
        std::vector<std::string> fired; // "id@milliseconds since the start"
    };
    const Case cases[] = {
        {"one-shot", {Set(1, 500), Advance(499), Advance(1), Advance(1000)}, {"1@500"}},
        {"periodic", {Set(2, 100, true), Advance(350), Kill(2), Advance(1000)}, {"2@100", "2@200", "2@300"}},
        {"restarted", {Set(3, 500), Advance(300), Set(3, 500), Advance(499), Advance(1)}, {"3@800"}},
        {"same time", {Set(5, 200), Set(4, 200), Advance(200)}, {"5@200", "4@200"}},
        {"interleaved", {Set(6, 150, true), Set(7, 200), Advance(450)}, {"6@150", "7@200", "6@300", "6@450"}},
        {"destroyed", {Set(8, 100), Destroy(), Advance(1000)}, {}},
        {"refused", {Set(9, 0), Set(10, -5, true), Advance(1000)}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Handle top = MakeTop();
        // The clock is not reset between cases, so times are measured from here.
        std::uint64_t start = backend->TimerClock();
        std::vector<std::string> fired;
        react = [&](Handle, MessageType type, Word w, Word) -> Word {
            if (type == kMsgTimer)
                fired.push_back(std::to_string(w) + "@" + std::to_string(backend->TimerClock() - start));
            return 0;
        };
        for (const Step &s : c.steps) {
            switch (s.kind) {
            case Step::kSet:
                // A zero or negative period must be refused, and the timer then never fires.
                EXPECT_EQ(SetTimer(top, s.id, s.milliseconds, s.repeat), s.milliseconds > 0);
                break;
            case Step::kKill:
                KillTimer(top, s.id);
                EXPECT_FALSE(HasTimer(top, s.id));
                break;
            case Step::kAdvance:
                // One call can cover several expiries: advancing 350 over a period of 100 records
                // 100, 200 and 300, each at its own due time and not at 350.
                driver->AdvanceClock(s.milliseconds);
                break;
            case Step::kDestroy:
                DestroyWindow(top);
                break;
            }
        }
        EXPECT_EQ(fired, c.fired);
        // The hook holds references to fired and start, which end with this pass of the loop, so
        // it is removed before the window is destroyed.
        react = nullptr;
        DestroyWindow(top);
    }
}

TEST_F(Timers, ALateLoopGetsOneExpiryAndAOneShotEndsWhenDue) {
    Handle top = MakeTop();
    ASSERT_TRUE(SetTimer(top, 1, 10, true));
    ASSERT_TRUE(SetTimer(top, 2, 50, false));
    // The clock jumps far past many periods with nobody serving the loop.
    backend->SetTimerClock(backend->TimerClock() + 1000);
    driver->Pump();
    // After 1000 missed milliseconds the 10-millisecond timer reports once, not a hundred times.
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"timer 1", "timer 2"}));
    EXPECT_TRUE(HasTimer(top, 1));
    EXPECT_FALSE(HasTimer(top, 2));
    // The periodic one is next due one period on, not at every missed time.
    driver->AdvanceClock(9);
    EXPECT_TRUE(TakeLog().empty());
    driver->AdvanceClock(1);
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"timer 1"}));
}

TEST_F(Timers, KillingDropsAnExpiryThatAlreadyWaits) {
    Handle top = MakeTop();
    SetTimer(top, 4, 100, true);
    backend->SetTimerClock(backend->TimerClock() + 100);
    // The expiry must already be waiting here, otherwise the kill would only stop a future one and
    // the test would show nothing about dropping it.
    ASSERT_TRUE(IsMessagePending());
    KillTimer(top, 4);
    driver->Pump();
    EXPECT_TRUE(TakeLog().empty());
}

bool Readable(int fd) {
    WaitHandle h{fd, WaitKind::kDescriptor};
    // A wait of 0 polls without blocking, and result 0 is the index of the only handle, meaning it
    // is ready.
    return WaitAny(std::span(&h, 1), 0) == 0;
}

TEST_F(Timers, ThePumpDescriptorWakesWhenATimerFallsDueAndNotBefore) {
    Handle top = MakeTop();
    // Empties the queue first, so that messages left from creating the window cannot make the
    // pump's descriptor readable.
    driver->Pump();
    SetTimer(top, 1, 500, false);
    EXPECT_FALSE(Readable(PumpDescriptor()));
    backend->SetTimerClock(backend->TimerClock() + 499);
    EXPECT_FALSE(Readable(PumpDescriptor()));
    backend->SetTimerClock(backend->TimerClock() + 1);
    EXPECT_TRUE(Readable(PumpDescriptor()));
    driver->Pump();
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"timer 1"}));
    // Served, with no timer left, the loop sleeps.
    EXPECT_FALSE(Readable(PumpDescriptor()));
}

TEST_F(Timers, TheDescriptorWakesForTheEarliestTimerLeftOnly) {
    Handle top = MakeTop();
    driver->Pump();
    std::uint64_t start = backend->TimerClock();
    // Times are absolute from start and do not add up: readableAt(299) after readableAt(150) moves
    // the clock by 149.
    auto readableAt = [&](std::uint64_t ms) {
        backend->SetTimerClock(start + ms);
        return Readable(PumpDescriptor());
    };
    SetTimer(top, 1, 100, false);
    SetTimer(top, 2, 300, false); // a later timer keeps the earlier wake
    EXPECT_FALSE(readableAt(99));
    EXPECT_TRUE(readableAt(100));
    driver->Pump();
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"timer 1"}));
    EXPECT_FALSE(Readable(PumpDescriptor()));
    SetTimer(top, 3, 50, true); // due at 150, before timer 2
    EXPECT_TRUE(readableAt(150));
    KillTimer(top, 3); // the wake it was armed for goes with it
    // Timer 3 was already due at 150 and unserved. Killing it has to quiet the descriptor and move
    // the wake to timer 2 at 300.
    EXPECT_FALSE(Readable(PumpDescriptor()));
    EXPECT_FALSE(readableAt(299));
    EXPECT_TRUE(readableAt(300));
    driver->Pump();
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"timer 2"}));
    EXPECT_FALSE(readableAt(1000));
}

TEST_F(Timers, APeriodicTimerWhoseExpiryWaitsPastItsPeriodFiresOnceMoreWhenTaken) {
    Handle top = MakeTop();
    SetTimer(top, 1, 10, true);
    std::uint64_t start = backend->TimerClock();
    backend->SetTimerClock(start + 10);
    ASSERT_TRUE(IsMessagePending());
    // The loop is slow: the next period comes while the expiry still waits.
    backend->SetTimerClock(start + 25);
    driver->Pump();
    // The first expiry was waiting from 10 and the period due at 20 has passed as well, so the
    // pump delivers two.
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"timer 1", "timer 1"}));
    EXPECT_FALSE(Readable(PumpDescriptor()));
    // Periods keep their original beat: the next is due at 30, not at 25 + 10 = 35.
    backend->SetTimerClock(start + 30);
    EXPECT_TRUE(Readable(PumpDescriptor()));
}

TEST_F(Timers, AWaitingExpiryDoesNotKeepTheDescriptorReadable) {
    Handle top = MakeTop();
    SetTimer(top, 1, 10, true);
    backend->SetTimerClock(backend->TimerClock() + 10);
    ASSERT_TRUE(IsMessagePending());
    WindowMessage m;
    // The expiry is queued but not yet taken: the timer's descriptor is quiet, only the queue wakes.
    while (TakeMessage(&m) && m.type != kMsgTimer)
        TranslateAndDispatch(m);
    EXPECT_EQ(m.type, kMsgTimer);
    EXPECT_FALSE(Readable(backend->TimerDescriptor()));
}

TEST_F(Timers, ALoopSourceIsServedInsideAModalBoxAfterWaitingMessages) {
    Handle top = MakeTop();
    int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    ASSERT_GE(fd, 0);
    std::vector<std::string> served;
    bool inBox = false;
    ASSERT_TRUE(AddLoopSource(fd, [&] {
        std::uint64_t value = 0;
        // Reading resets the eventfd's counter to 0. Without it the descriptor would stay readable
        // and the handler would be called again.
        EXPECT_EQ(::read(fd, &value, sizeof value), static_cast<ssize_t>(sizeof value));
        served.push_back(inBox ? "inside the box" : "outside");
    }));
    EXPECT_FALSE(AddLoopSource(fd, [] {})) << "one handler per descriptor";
    driver->AnswerNextWith([&] {
        std::thread writer([fd] {
            std::uint64_t one = 1;
            EXPECT_EQ(::write(fd, &one, sizeof one), static_cast<ssize_t>(sizeof one));
        });
        // Joining before the post makes the descriptor readable before the message exists, so the
        // order checked below comes from the loop's priority and not from arrival.
        writer.join();
        // No timer 77 is set; the posted message merely borrows the timer type so that the hook
        // below records it.
        PostMessage(top, kMsgTimer, 77, 0);
    });
    react = [&](Handle, MessageType type, Word w, Word) -> Word {
        if (type == kMsgTimer)
            served.push_back("message " + std::to_string(w));
        return 0;
    };
    inBox = true;
    MessageBox(top, "Waiting", "Box", BoxButtons::kOk, BoxIcon::kNone, false);
    inBox = false;
    // The message that waited came first.
    EXPECT_EQ(served, (std::vector<std::string>{"message 77", "inside the box"}));
    RemoveLoopSource(fd);
    std::uint64_t one = 1;
    // Makes the descriptor readable once more after the removal, so that a handler still attached
    // would add a third entry.
    ASSERT_EQ(::write(fd, &one, sizeof one), static_cast<ssize_t>(sizeof one));
    driver->Pump();
    EXPECT_EQ(served.size(), 2u) << "a removed source is no longer served";
    ::close(fd);
}

} // namespace
} // namespace wsys::testing

/*
 * Exercises the plain dispatcher and its timers through their public calls, mostly on one thread,
 * with scripted objects in place of real ones. A test registers fakes that borrow handles from
 * local events, runs single passes with Wait and then checks the return value, the calls each fake
 * recorded and what is still registered. A time-out of 0 makes a pass a pure poll, so results do
 * not depend on timing; tests that need a blocked wait or a running timer use a second thread.
 * Dispatchers hold bare pointers, so objects and timers are declared before the dispatcher and
 * outlive it.
 */
#include "support/events/dispatcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {
// An event object that offers the handles it is given, reports itself ready a set number of times
// and records every call into a shared log.
class FakeObject : public EventObject {
  public:
    // The log is borrowed and may be null; fakes that share one log show the order in which they
    // were served.
    FakeObject(std::string name, std::vector<std::string> *log = nullptr)
        : name_(std::move(name)), log_(log) {}

    // Notes the room before filling it, so a test can see the offer even when it is 0. A list
    // longer than the room is cut: 15 handles offered into room for 10 give 10.
    int GetHandles(WaitHandle *handles, int max) override {
        roomOffered.push_back(max);
        int given = 0;
        for (; given < max && given < static_cast<int>(offered.size()); ++given)
            handles[given] = offered[given];
        return given;
    }
    // Asking uses up one ready answer: a count of 3 answers 3, 2, 1 and from then on 0.
    int IsReady() override { return readyCalls > 0 ? readyCalls-- : 0; }
    // Records the call before running the callback, so a callback that unregisters this object
    // still leaves its own call counted. Scripted results are used from the front, one per call;
    // after the last one the answer is 1.
    int HandleEvent(WaitHandle which) override {
        received.push_back(which);
        if (log_)
            log_->push_back(name_);
        if (onEvent)
            onEvent(which);
        if (results.empty())
            return 1;
        int result = results.front();
        results.erase(results.begin());
        return result;
    }

    std::vector<WaitHandle> offered;
    int readyCalls = 0;
    std::vector<int> results; // what successive HandleEvent calls return (1 when empty)
    std::function<void(WaitHandle)> onEvent;
    std::vector<int> roomOffered;
    std::vector<WaitHandle> received;

  private:
    std::string name_;
    std::vector<std::string> *log_;
};

class CountingTimer : public PeriodicTimer {
  public:
    using PeriodicTimer::PeriodicTimer;
    // Runs on the thread that calls Wait, not on the timer's own, so a plain int is enough for the
    // count.
    int HandleEvent(WaitHandle) override {
        ++handled;
        return 1;
    }
    int handled = 0;
};

} // namespace

TEST(EventDispatcher, SlotsAreLimitedToTwentyObjectsAndTwentyTimers) {
    std::vector<std::unique_ptr<CountingTimer>> timers;
    std::vector<std::unique_ptr<FakeObject>> objects;
    for (int i = 0; i < 21; ++i) {
        // INT_MAX milliseconds is almost 25 days, so no timer fires during the test and each
        // thread ends only by being woken.
        timers.push_back(std::make_unique<CountingTimer>(INT_MAX));
        objects.push_back(std::make_unique<FakeObject>("o"));
    }
    {
        EventDispatcher dispatcher;
        for (int i = 0; i < 20; ++i)
            EXPECT_EQ(dispatcher.AddTimer(timers[i].get()), 1);
        EXPECT_EQ(dispatcher.AddTimer(timers[20].get()), 0);

        // Timers take no object slot: twenty objects still fit beside them.
        for (int i = 0; i < 20; ++i)
            EXPECT_EQ(dispatcher.AddEventObject(objects[i].get()), 1);
        EXPECT_EQ(dispatcher.AddEventObject(objects[20].get()), 0);
        EXPECT_EQ(dispatcher.TimerCount(), 20);
        EXPECT_EQ(dispatcher.RemoveTimer(timers[0].get()), 1);
        EXPECT_EQ(dispatcher.TimerCount(), 19);
        EXPECT_EQ(dispatcher.RemoveTimer(timers[0].get()), 0);
        EXPECT_EQ(dispatcher.AddEventObject(objects[20].get()), 0); // a timer slot frees no object slot
        // Takes the slot that timer 0 gave up, which brings the count back to 20. Timer 0 no
        // longer has a thread, so the wait below starts at index 1.
        EXPECT_EQ(dispatcher.AddTimer(timers[20].get()), 1);
        // Wait until every running timer sleeps out its weeks-long period.
        for (int i = 1; i < 20; ++i)
            while (!timers[i]->sleeping)
                std::this_thread::yield();
        EXPECT_EQ(dispatcher.RemoveEventObject(objects[1].get()), 1);
    }
    // The dispatcher's end has woken and ended every timer thread it started.
    for (auto &timer : timers)
        EXPECT_EQ(timer->sleeping.load(), 0);

    // The same objects can be registered again, since the first dispatcher neither deleted nor
    // marked them. With no timers present the limit is still 20.
    EventDispatcher dispatcher;
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(dispatcher.AddEventObject(objects[i].get()), 1);
    EXPECT_EQ(dispatcher.AddEventObject(objects[20].get()), 0);
}

// Four objects with 15 handles each offer 60 for 40 places. Scanning down, object 3 sees room for
// 40, object 2 for 25 and object 1 for 10, which it fills, so object 0 is offered 0.
TEST(EventDispatcher, HandlesBeyondFortyGetNoRoomInEitherScanDirection) {
    Event idle(EventReset::kManual);
    Event signalled(EventReset::kManual, true);
    std::vector<std::unique_ptr<FakeObject>> objects;
    EventDispatcher dispatcher;
    for (int i = 0; i < 4; ++i) {
        objects.push_back(std::make_unique<FakeObject>("o"));
        objects.back()->offered.assign(15, idle.Handle());
        ASSERT_EQ(dispatcher.AddEventObject(objects.back().get()), 1);
    }
    // The first pass scans from the last slot down, the second from the first slot up; the object
    // served last gets no room, so its signalled handle is never waited on.
    struct Pass {
        int lastObject;
        std::vector<int> rooms; // offered to objects 0..3
    };
    const Pass passes[] = {{0, {0, 10, 25, 40}}, {3, {40, 25, 10, 0}}};
    for (const Pass &pass : passes) {
        for (auto &object : objects)
            object->roomOffered.clear();
        objects[pass.lastObject]->offered.assign(15, signalled.Handle());
        // The result is 0 although one object's handles are signalled, because that object was
        // given no room. Waiting on even one of them would return 1.
        EXPECT_EQ(dispatcher.Wait(0), 0);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(objects[i]->roomOffered, std::vector<int>{pass.rooms[i]}) << "object " << i;
        // In the next pass this object is served first and does get room, so it must be idle again
        // or that pass would return 1.
        objects[pass.lastObject]->offered.assign(15, idle.Handle());
    }
}

// The first object is called three times but counts twice because of its 0 result, and the second
// counts twice, giving 4. The idle event is never set, so a pass that went on to wait without
// time-out would hang here.
TEST(EventDispatcher, ReadyObjectsAreServedRepeatedlyWithoutWaiting) {
    FakeObject first("first");
    FakeObject second("second");
    first.readyCalls = 3;
    first.results = {1, 0, 1}; // only non-zero results are counted
    second.readyCalls = 2;
    Event idle(EventReset::kManual);
    second.offered = {idle.Handle()};
    EventDispatcher dispatcher;
    dispatcher.AddEventObject(&first);
    dispatcher.AddEventObject(&second);
    EXPECT_EQ(dispatcher.Wait(-1), 4);
    EXPECT_EQ(first.received, std::vector<WaitHandle>(3, kNoWaitHandle));
    EXPECT_EQ(second.received.size(), 2u);
    EXPECT_TRUE(second.roomOffered.empty()); // nothing was collected: no wait took place

    // An object that stays ready until it removes itself is served until then.
    int calls = 0;
    // The scripted results were used up above, so each call now returns 1. Removal happens inside
    // the object's own fifth call, which is still counted, and the scan must cope with the slot
    // emptying under it.
    first.readyCalls = INT_MAX;
    first.onEvent = [&](WaitHandle) {
        if (++calls == 5)
            dispatcher.RemoveEventObject(&first);
    };
    EXPECT_EQ(dispatcher.PollReady(), 5);
}

TEST(EventDispatcher, ObjectsAndTimersThatAskForRemovalAreDroppedAtTheNextPass) {
    FakeObject keep("keep");
    FakeObject drop("drop");
    CountingTimer timer(INT_MAX);
    EventDispatcher dispatcher;
    dispatcher.AddEventObject(&keep);
    dispatcher.AddEventObject(&drop);
    dispatcher.AddTimer(&timer);
    drop.removeRequested = 1;
    timer.removeRequested = 1;
    EXPECT_EQ(dispatcher.Wait(0), 0);
    EXPECT_EQ(dispatcher.RemoveEventObject(&drop), 0);
    EXPECT_EQ(dispatcher.RemoveTimer(&timer), 0);
    // A timer is also an event object, so this checks that dropping it left no entry behind on the
    // object side either.
    EXPECT_EQ(dispatcher.RemoveEventObject(&timer), 0);
    EXPECT_EQ(timer.sleeping.load(), 0); // its thread has ended
    EXPECT_EQ(dispatcher.RemoveEventObject(&keep), 1);
}

// An endless wait on no handles could never be woken, so the pass answers 0 instead of blocking.
// The windowed variant differs: it still has its pump's descriptor to wait on.
TEST(EventDispatcher, WithNothingToWaitOnReturnsAtOnce) {
    EventDispatcher dispatcher;
    EXPECT_EQ(dispatcher.Wait(-1), 0);
    FakeObject silent("silent"); // offers no handle and is not ready
    dispatcher.AddEventObject(&silent);
    EXPECT_EQ(dispatcher.Wait(-1), 0);
    EXPECT_EQ(dispatcher.Run(), 0);
}

TEST(EventDispatcher, WaitWithAnIdleTimerTimesOutAfterTheGivenSeconds) {
    // The 10 second period is far longer than the 1 second wait, so only the time-out can end the
    // pass. Just the lower bound is checked, as a busy machine may return late.
    CountingTimer timer(10000);
    EventDispatcher dispatcher;
    ASSERT_EQ(dispatcher.AddTimer(&timer), 1);
    auto start = Clock::now();
    EXPECT_EQ(dispatcher.Wait(1), 0);
    EXPECT_GE(Clock::now() - start, 1s);
    EXPECT_EQ(timer.handled, 0);
}

TEST(EventDispatcher, EventSetFromAnotherThreadWakesAnEndlessWait) {
    Event event(EventReset::kAuto);
    FakeObject object("object");
    object.offered = {event.Handle()};
    EventDispatcher dispatcher;
    dispatcher.AddEventObject(&object);
    std::thread setter([&] {
        // The pause makes it likely that the wait has begun, but the result does not depend on it:
        // an event set early stays signalled until a wait takes it.
        std::this_thread::sleep_for(20ms);
        event.Set();
    });
    EXPECT_EQ(dispatcher.Wait(-1), 1);
    setter.join();
    EXPECT_EQ(object.received, std::vector<WaitHandle>{event.Handle()});
}

// The fake never resets its event, so the second pass shows what the wait itself did: an
// auto-reset event was consumed and gives 0, a manual one is still set and gives 1 until Reset.
TEST(EventDispatcher, AutoResetEventsAreConsumedByTheirPassManualOnesStaySignalled) {
    struct Case {
        EventReset reset;
        int secondPass;
    };
    for (Case c : {Case{EventReset::kAuto, 0}, Case{EventReset::kManual, 1}}) {
        SCOPED_TRACE(c.reset == EventReset::kAuto ? "auto" : "manual");
        Event event(c.reset, true);
        FakeObject object("object");
        object.offered = {event.Handle()};
        EventDispatcher dispatcher;
        dispatcher.AddEventObject(&object);
        EXPECT_EQ(dispatcher.Wait(0), 1);
        EXPECT_EQ(dispatcher.Wait(0), c.secondPass);
        event.Reset();
        EXPECT_EQ(dispatcher.Wait(0), 0);
    }
}

// Both events stay signalled, so each pass finds two candidates and serves one. The scan direction
// flips per pass, starting from the last slot; with a fixed direction the same object would win
// every time and starve the other.
TEST(EventDispatcher, ObjectsSignalledTogetherAreServedInAlternatingOrder) {
    std::vector<std::string> log;
    Event a(EventReset::kManual, true);
    Event b(EventReset::kManual, true);
    FakeObject first("first", &log);
    FakeObject second("second", &log);
    first.offered = {a.Handle()};
    second.offered = {b.Handle()};
    EventDispatcher dispatcher;
    dispatcher.AddEventObject(&first);
    dispatcher.AddEventObject(&second);
    for (int pass = 0; pass < 4; ++pass)
        EXPECT_EQ(dispatcher.Wait(0), 1);
    EXPECT_EQ(log, (std::vector<std::string>{"second", "first", "second", "first"}));
}

TEST(EventDispatcher, FailedWaitIsReportedWithTheErrorNumber) {
    // A descriptor number far above any in use (capturing the output opens descriptors of its own).
    const int closed = 100000;
    // Confirms the number is not open, so that the wait fails with EBADF, which is the 9 in the
    // expected output.
    ASSERT_LT(::fcntl(closed, F_GETFD), 0);
    FakeObject broken("broken");
    broken.offered = {WaitHandle{closed, WaitKind::kDescriptor}};
    // A pump that never has input, for the windowed variant.
    struct NoPump : MessagePump {
        Event never{EventReset::kManual};
        WaitHandle Handle() override { return never.Handle(); }
        bool IsMessagePending() override { return false; }
        WindowMessage *TakeMessage() override { return nullptr; }
        void TranslateAndDispatch(WindowMessage *) override {}
    } pump;
    EventDispatcher plain;
    GuiEventDispatcher windowed(pump);
    struct Case {
        EventDispatcher *dispatcher;
        const char *output;
    };
    // The two texts differ only in the case of their first letter, which shows which variant's
    // wait failed.
    for (Case c : {Case{&plain, "WaitForMultipleObjects returned error 00000009\n"},
                   Case{&windowed, "waitForMultipleObjects returned error 00000009\n"}}) {
        c.dispatcher->AddEventObject(&broken);
        testing::internal::CaptureStdout();
        EXPECT_EQ(c.dispatcher->Wait(0), -1);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.output);
        EXPECT_TRUE(broken.received.empty());
    }
}

// ---- Timers

TEST(PeriodicTimer, FiresRepeatedlyThroughTheDispatcher) {
    CountingTimer timer(100);
    EventDispatcher dispatcher;
    ASSERT_EQ(dispatcher.AddTimer(&timer), 1);
    auto end = Clock::now() + 1s;
    while (Clock::now() < end)
        dispatcher.Wait(1);
    // About ten firings fit into the second; asking for three leaves room for a slow machine.
    EXPECT_GE(timer.handled, 3);
    // The timer's thread only sets this flag and the handler here does not clear it, so it stays 1
    // however often the timer fires.
    EXPECT_EQ(timer.fired.load(), 1);
    EXPECT_EQ(dispatcher.RemoveTimer(&timer), 1);
}

TEST(PeriodicTimer, RemovingJoinsTheThreadWhetherItSleepsOrIsAwake) {
    EventDispatcher dispatcher;
    // Asleep for weeks: removal must wake it rather than wait the period out.
    CountingTimer sleeper(INT_MAX);
    ASSERT_EQ(dispatcher.AddTimer(&sleeper), 1);
    while (!sleeper.sleeping)
        std::this_thread::yield();
    EXPECT_EQ(dispatcher.RemoveTimer(&sleeper), 1);
    EXPECT_EQ(sleeper.sleeping.load(), 0);

    // A 1 ms timer is caught in every state, awake ones included, over many removals.
    CountingTimer busy(1);
    // The same timer is registered again each round, and a timer that still has a thread cannot
    // start another, so every removal must leave none behind. Odd rounds run a pass in between,
    // which may or may not find a firing.
    for (int round = 0; round < 200; ++round) {
        ASSERT_EQ(dispatcher.AddTimer(&busy), 1);
        if (round % 2)
            dispatcher.Wait(0);
        EXPECT_EQ(dispatcher.RemoveTimer(&busy), 1);
        EXPECT_EQ(busy.sleeping.load(), 0);
    }
}

TEST(PeriodicTimer, ThreadEndsWhenThePeriodBecomesZeroOrAStopIsRequested) {
    for (bool byPeriod : {true, false}) {
        SCOPED_TRACE(byPeriod ? "period 0" : "stop requested");
        CountingTimer timer(5);
        // Runs the body on a thread the test owns, so the join below proves that Tick itself
        // returned.
        std::thread thread(&PeriodicTimer::Tick, &timer);
        // Returning from this wait means one period has passed; fired must be set before the event
        // for the next check to hold.
        EXPECT_EQ(timer.timerEvent.Wait(kWaitInfinite), 0);
        EXPECT_EQ(timer.fired.load(), 1);
        // A period of 0 is noticed only at the next wake, at most about 5 ms away here, while
        // RequestStop wakes the sleeper at once.
        if (byPeriod)
            timer.period = 0;
        else
            timer.RequestStop();
        thread.join();
        EXPECT_EQ(timer.sleeping.load(), 0);
    }
}

TEST(PeriodicTimer, DestroyingATimerWithARunningThreadJoinsIt) {
    auto timer = std::make_unique<CountingTimer>(INT_MAX);
    ASSERT_TRUE(timer->StartThread());
    EXPECT_FALSE(timer->StartThread()); // one thread at a time
    while (!timer->sleeping)
        std::this_thread::yield();
    timer.reset(); // a thread left running would end the program here
}

// The event exists from construction, so the handle can be asked for before any thread is started.
// Being auto-reset, it is cleared by the wait that reports it, so one firing is handled once.
TEST(PeriodicTimer, OffersItsEventOnlyWhenThereIsRoom) {
    CountingTimer timer(10);
    WaitHandle handle;
    EXPECT_EQ(timer.GetHandles(&handle, 0), 0);
    EXPECT_EQ(timer.GetHandles(nullptr, 1), 0);
    EXPECT_EQ(timer.GetHandles(&handle, 1), 1);
    EXPECT_EQ(handle, timer.timerEvent.Handle());
    EXPECT_EQ(handle.kind, WaitKind::kAutoResetEvent);
    EXPECT_EQ(timer.IsReady(), 0);
}

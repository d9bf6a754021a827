// The event loop: events posted from other threads, events for later and timers on the test clock,
// and deferred deletion.
#include "fixture.h"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

namespace kitui {
namespace {

using Events = KitTest;

TEST_F(Events, PostsFromFourThreadsAndTheMainThreadAreAllHandledEachInItsOrder) {
    constexpr int kThreads = 4, kEach = 2000;
    std::vector<std::vector<int>> seen(kThreads + 1);
    EventLoop &loop = app->Loop();
    int handled = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i)
                loop.Post([&, t, i] {
                    seen[static_cast<std::size_t>(t)].push_back(i);
                    ++handled;
                });
        });
    for (int i = 0; i < kEach; ++i) {
        loop.Post([&, i] {
            seen[kThreads].push_back(i);
            ++handled;
        });
        if (i % 100 == 0)
            loop.ProcessPending();
    }
    for (auto &t : threads)
        t.join();
    while (loop.ProcessPending()) {
    }
    EXPECT_EQ(handled, (kThreads + 1) * kEach);
    for (auto &s : seen) {
        ASSERT_EQ(s.size(), static_cast<std::size_t>(kEach));
        for (int i = 0; i < kEach; ++i)
            ASSERT_EQ(s[static_cast<std::size_t>(i)], i);
    }
}

TEST_F(Events, APassHandlesTheEventsWaitingWhenItBeganAfterTheWindowMessages) {
    std::vector<std::string> order;
    Window window;
    window.observer = [&](Window &, WindowEvent e) {
        if (e == WindowEvent::kResized)
            order.push_back("resize");
    };
    app->Loop().Post([&] {
        order.push_back("first");
        app->Loop().Post([&] { order.push_back("posted by first"); });
        wsys::PostMessage(window.Handle(), wsys::kMsgSize, 0, 0);
    });
    app->Loop().Post([&] { order.push_back("second"); });
    wsys::PostMessage(window.Handle(), wsys::kMsgSize, 0, 0);
    while (app->Loop().ProcessPending()) {
    }
    // The event that the first posted waits for the message it posted with it.
    EXPECT_EQ(order, (std::vector<std::string>{"resize", "first", "second", "resize", "posted by first"}));
}

TEST_F(Events, AnEventPostedForLaterRunsNoEarlierThanItsTime) {
    bool ran = false;
    app->Loop().PostLater(std::make_unique<FunctionEvent>([&] { ran = true; }), 0.9);
    driver->AdvanceClock(899);
    EXPECT_FALSE(ran);
    driver->AdvanceClock(1);
    EXPECT_TRUE(ran);
}

TEST_F(Events, ATimerFiresAtItsPeriodAndNotAfterItWasStopped) {
    std::vector<std::uint64_t> times;
    Timer timer([&](Timer &) { times.push_back(app->Loop().Now()); });
    timer.SetPeriod(0, 200000000);
    std::uint64_t start = app->Loop().Now();
    timer.Start();
    driver->AdvanceClock(650);
    EXPECT_EQ(times, (std::vector<std::uint64_t>{start + 200, start + 400, start + 600}));
    timer.Stop();
    driver->AdvanceClock(1000);
    EXPECT_EQ(times.size(), 3u);
    // A timer that stops itself from its handler fires once.
    int once = 0;
    Timer selfStopping([&](Timer &t) {
        ++once;
        t.Stop();
    });
    selfStopping.SetPeriod(1, 0);
    selfStopping.Start();
    driver->AdvanceClock(5000);
    EXPECT_EQ(once, 1);
}

struct Counted {
    explicit Counted(int &deleted) : deleted(deleted) {}
    ~Counted() { ++deleted; }
    int &deleted;
};

TEST_F(Events, AnObjectDeletedLaterIsDeletedOnceAfterTheHandlerThatAskedForIt) {
    int deleted = 0;
    bool deletedDuringHandler = true;
    app->Loop().Post([&] {
        app->Loop().DeleteLater(new Counted(deleted));
        // A nested pass (a modal loop) does not delete it either.
        app->Loop().Post([] {});
        app->Loop().ProcessPending();
        deletedDuringHandler = deleted != 0;
    });
    app->Loop().ProcessPending();
    EXPECT_FALSE(deletedDuringHandler);
    EXPECT_EQ(deleted, 1);
    while (app->Loop().ProcessPending()) {
    }
    EXPECT_EQ(deleted, 1);
}

TEST_F(Events, StopEndsRunAndAnswersItsCode) {
    app->Loop().Post([&] { app->Stop(7); });
    EXPECT_EQ(app->Run(), 7);
}


// A handler that stops the loop while later events wait leaves them for the next run; the wake-up
// they hold must not keep the pump serving an empty pass for ever.
TEST_F(Events, StopWithEventsStillWaitingEndsRunWhileItWaits) {
    EventLoop &loop = app->Loop();
    bool lateHandled = false;
    std::thread poster([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50)); // Run is waiting by now
        loop.Post([&] {
            loop.Post([&] { app->Stop(5); });
            loop.Post([&] { lateHandled = true; });
        });
    });
    EXPECT_EQ(app->Run(), 5);
    poster.join();
    EXPECT_FALSE(lateHandled);
    while (loop.ProcessPending()) {
    }
    EXPECT_TRUE(lateHandled);
}

// A backend whose timers' clock moves on just after the loop looked for input and found none: what
// falls due then is found by the pass that follows, the dispatcher's own, which then waits.
class LateClockBackend : public wsys::HeadlessBackend {
  public:
    bool NextEvent(wsys::InputEvent &event) override {
        if (HeadlessBackend::NextEvent(event))
            return true;
        if (std::exchange(moveAfterLook, 0) != 0)
            SetTimerClock(TimerClock() + 1);
        return false;
    }
    int moveAfterLook = 0;
};

class LoopEnds : public KitTest {
  protected:
    std::unique_ptr<wsys::HeadlessBackend> MakeBackend() override {
        auto b = std::make_unique<LateClockBackend>();
        late = b.get();
        return b;
    }
    // Runs the loop by `run` until the end that the event for later asks for; answers whether the loop
    // ended by itself, without a wake-up from outside (a watchdog posts one if it has not ended within
    // 30 s: a loop asleep after its end has come).
    bool EndsByItself(const std::function<void()> &run) {
        std::mutex mutex;
        std::condition_variable cv;
        bool ended = false, woken = false;
        std::thread watchdog([&] {
            std::unique_lock lock(mutex);
            if (!cv.wait_for(lock, std::chrono::seconds(30), [&] { return ended; })) {
                woken = true;
                app->Loop().Post([] {});
            }
        });
        while (app->Loop().ProcessPending()) {
        }
        late->moveAfterLook = 1;
        run();
        EXPECT_EQ(late->moveAfterLook, 0) << "the clock never moved: the loop did not look for input";
        {
            std::lock_guard lock(mutex);
            ended = true;
        }
        cv.notify_all();
        watchdog.join();
        return !woken;
    }
    LateClockBackend *late = nullptr;
};

// pwbmake's "Exit" stops the loop from an event posted for later; a modal window's end comes from a
// message too. Either asked for by what the dispatcher's pass handles ends the loop at once: no
// input comes after it.
TEST_F(LoopEnds, AnEndAskedForByTheDispatchersPassEndsTheLoopWithoutFurtherInput) {
    struct Case {
        const char *what;
        bool modal;
    };
    for (Case c : {Case{"a stop", false}, Case{"the end a modal loop waits for", true}}) {
        SCOPED_TRACE(c.what);
        EventLoop &loop = app->Loop();
        bool done = false;
        int code = -1;
        loop.PostLater(std::make_unique<FunctionEvent>([&] {
                           if (c.modal)
                               done = true;
                           else
                               app->Stop(4);
                       }),
                       0);
        EXPECT_TRUE(EndsByItself([&] {
            if (c.modal)
                loop.RunUntil(done, nullptr);
            else
                code = app->Run();
        }));
        if (c.modal)
            EXPECT_TRUE(done);
        else
            EXPECT_EQ(code, 4);
        while (loop.ProcessPending()) {
        }
    }
}

} // namespace
} // namespace kitui

// The dispatcher and threads as their users drive them: the windowed front end's message pump, the
// console key reader's two-event hand-over, and a target module with its own dispatcher, a socket and
// a reader thread.
#include "support/events/dispatcher.h"
#include "support/events/thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace std::chrono_literals;

// In these tests a window message is just a number.
struct WindowMessage {
    int id;
};

namespace {
// Messages posted (from any thread) into a queue, with a pipe byte per message as the descriptor.
class FakePump : public MessagePump {
  public:
    FakePump() { EXPECT_EQ(::pipe2(fds_, O_CLOEXEC | O_NONBLOCK), 0); }
    ~FakePump() override {
        ::close(fds_[0]);
        ::close(fds_[1]);
    }
    // Posts the messages as one batch.
    void Post(std::initializer_list<int> ids) {
        std::lock_guard lock(mutex_);
        for (int id : ids) {
            queue_.push_back(WindowMessage{id});
            EXPECT_EQ(::write(fds_[1], "m", 1), 1);
        }
    }
    WaitHandle Handle() override { return WaitHandle{fds_[0], WaitKind::kDescriptor}; }
    bool IsMessagePending() override {
        std::lock_guard lock(mutex_);
        ++pendingChecks;
        return !queue_.empty();
    }
    WindowMessage *TakeMessage() override {
        std::lock_guard lock(mutex_);
        if (queue_.empty())
            return nullptr;
        current_ = queue_.front();
        queue_.pop_front();
        char byte;
        EXPECT_EQ(::read(fds_[0], &byte, 1), 1);
        return &current_;
    }
    void TranslateAndDispatch(WindowMessage *message) override { dispatched.push_back(message->id); }

    std::vector<int> dispatched;
    // How often the dispatcher asked for pending input.
    std::atomic<int> pendingChecks{0};

  private:
    int fds_[2] = {-1, -1};
    std::mutex mutex_;
    std::deque<WindowMessage> queue_;
    WindowMessage current_{};
};

// Takes the odd-numbered messages.
class FakeHooks : public MessageHooks {
  public:
    int FilterMessage(WindowMessage *message) override {
        filtered.push_back(message->id);
        return message->id % 2;
    }
    int PerformIdle(int count) override {
        idle.push_back(count);
        return 1;
    }
    std::vector<int> filtered;
    std::vector<int> idle;
};

class EventOwner : public EventObject {
  public:
    explicit EventOwner(EventReset reset) : event(reset) {}
    int GetHandles(WaitHandle *handles, int max) override {
        if (max < 1)
            return 0;
        handles[0] = event.Handle();
        return 1;
    }
    int IsReady() override { return 0; }
    int HandleEvent(WaitHandle) override { return ++handled; }
    Event event;
    int handled = 0;
};
} // namespace

TEST(GuiEventDispatcher, PendingMessagesGoToTheFilterAndOnlyTheRestAreDispatched) {
    struct Case {
        bool hooks;
        std::vector<int> dispatched;
    };
    for (const Case &c : {Case{true, {2, 4}}, Case{false, {1, 2, 3, 4}}}) {
        SCOPED_TRACE(c.hooks ? "with hooks" : "without hooks");
        FakePump pump;
        FakeHooks hooks;
        GuiEventDispatcher dispatcher(pump, c.hooks ? &hooks : nullptr);
        pump.Post({1, 2, 3, 4});
        // Nothing registered and no time to wait: pumps and returns.
        EXPECT_EQ(dispatcher.Wait(0), 0);
        EXPECT_EQ(pump.dispatched, c.dispatched);
        EXPECT_EQ(hooks.filtered, (c.hooks ? std::vector<int>{1, 2, 3, 4} : std::vector<int>{}));
        EXPECT_TRUE(hooks.idle.empty());
        EXPECT_FALSE(pump.IsMessagePending());
    }
}

// Input posted before the dispatcher's first pump would be taken by that pump and leave the wait with
// nothing to wake it (a loaded machine can hold the main thread back that long): a poster thread waits
// for the first question, then a little more, so that its input arrives while the dispatcher waits.
static void WaitForTheFirstPump(FakePump &pump) {
    while (pump.pendingChecks.load() == 0)
        std::this_thread::sleep_for(1ms);
    std::this_thread::sleep_for(20ms);
}

TEST(GuiEventDispatcher, WindowInputDuringTheWaitIsPumpedAndFollowedByIdle) {
    struct Case {
        const char *name;
        bool message; // else the object's event
        int result;
    };
    for (const Case &c : {Case{"window input", true, 0}, Case{"object event", false, 1}}) {
        SCOPED_TRACE(c.name);
        FakePump pump;
        FakeHooks hooks;
        EventOwner object(EventReset::kAuto);
        GuiEventDispatcher dispatcher(pump);
        dispatcher.SetMessageHooks(&hooks);
        dispatcher.AddEventObject(&object);
        std::thread poster([&] {
            WaitForTheFirstPump(pump);
            if (c.message)
                pump.Post({5, 6});
            else
                object.event.Set();
        });
        EXPECT_EQ(dispatcher.Wait(-1), c.result);
        poster.join();
        EXPECT_EQ(object.handled, c.message ? 0 : 1);
        if (c.message) {
            EXPECT_EQ(hooks.filtered, (std::vector<int>{5, 6}));
            EXPECT_EQ(pump.dispatched, std::vector<int>{6});
            EXPECT_EQ(hooks.idle, std::vector<int>{-1});
        } else {
            EXPECT_TRUE(hooks.idle.empty());
        }
    }
}

TEST(GuiEventDispatcher, WithNothingRegisteredItWaitsForWindowInput) {
    FakePump pump;
    FakeHooks hooks;
    GuiEventDispatcher dispatcher(pump, &hooks);
    std::thread poster([&] {
        WaitForTheFirstPump(pump);
        pump.Post({2});
    });
    // Returns only once the input has come (ctest's time-out guards a hang).
    EXPECT_EQ(dispatcher.Wait(-1), 0);
    poster.join();
    EXPECT_EQ(pump.dispatched, std::vector<int>{2});
    EXPECT_EQ(hooks.idle, std::vector<int>{-1});
    // A time-out with nothing registered answers 0.
    EXPECT_EQ(dispatcher.Wait(0), 0);
}

TEST(GuiEventDispatcher, RunWaitsTheWindowedWay) {
    FakePump pump;
    FakeHooks hooks;
    EventOwner object(EventReset::kManual);
    GuiEventDispatcher dispatcher(pump, &hooks);
    EventDispatcher &base = dispatcher;
    base.AddEventObject(&object);
    pump.Post({8});
    object.event.Set();
    EXPECT_EQ(base.Run(), 1);
    EXPECT_EQ(pump.dispatched, std::vector<int>{8});
}

// ---- Threads

namespace {
class BlockingRunnable : public Runnable {
  public:
    explicit BlockingRunnable(bool *destroyed = nullptr) : destroyed_(destroyed) {}
    ~BlockingRunnable() override {
        if (destroyed_)
            *destroyed_ = true;
    }
    void Run() override {
        ++runs;
        started.Set();
        stop.Wait(kWaitInfinite);
        stop.Reset();
    }
    void Stop() override {
        ++stops;
        stop.Set();
    }
    Event started{EventReset::kAuto};
    Event stop{EventReset::kManual};
    std::atomic<int> runs{0};
    std::atomic<int> stops{0};

  private:
    bool *destroyed_;
};

class KeyedObject : public Object {
  public:
    explicit KeyedObject(int key, int *deletions = nullptr) : key_(key), deletions_(deletions) {}
    ~KeyedObject() override {
        if (deletions_)
            ++*deletions_;
    }
    int Key() const override { return key_; }

  private:
    int key_;
    int *deletions_;
};
} // namespace

TEST(Thread, RunsTheRunnableUntilStopAsksItToEnd) {
    BlockingRunnable runnable;
    Thread thread(&runnable, false);
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_EQ(thread.Stop(), 1); // nothing started: nothing to stop
    EXPECT_EQ(runnable.stops.load(), 0);

    for (int round = 1; round <= 2; ++round) {
        EXPECT_EQ(thread.Start(), 1);
        EXPECT_EQ(thread.Start(), 0); // already running
        EXPECT_EQ(runnable.started.Wait(kWaitInfinite), 0);
        EXPECT_TRUE(thread.IsRunning());
        EXPECT_EQ(thread.Stop(), 1);
        EXPECT_FALSE(thread.IsRunning());
        EXPECT_EQ(runnable.runs.load(), round);
        EXPECT_EQ(runnable.stops.load(), round);
    }
    EXPECT_EQ(Thread(nullptr, false).Start(), 0);
}

TEST(Thread, DestroyingARunningThreadStopsItAndDeletesAnOwnedRunnable) {
    for (bool owns : {true, false}) {
        bool destroyed = false;
        auto *runnable = new BlockingRunnable(&destroyed);
        {
            Thread thread(runnable, owns);
            ASSERT_EQ(thread.Start(), 1);
            runnable->started.Wait(kWaitInfinite);
        }
        EXPECT_EQ(destroyed, owns);
        if (!owns) {
            EXPECT_EQ(runnable->stops.load(), 1);
            delete runnable;
        }
    }
}

TEST(Object, ComparesByKeyGreatestFirst) {
    struct Case {
        int mine, theirs, expected;
    };
    for (Case c : {Case{5, 3, -1}, Case{3, 5, 1}, Case{4, 4, 0}})
        EXPECT_EQ(KeyedObject(c.mine).Compare(KeyedObject(c.theirs)), c.expected);
    Object plain;
    EXPECT_EQ(plain.Key(), 0);
    EXPECT_STREQ(plain.ClassName(), "Object");
    EXPECT_EQ(plain.Compare(KeyedObject(0)), 0);
}

TEST(ObjectList, ClearingDeletesEveryObject) {
    int deletions = 0;
    {
        ObjectList list;
        for (int key = 0; key < 3; ++key)
            list.Add(std::make_unique<KeyedObject>(key, &deletions));
        EXPECT_EQ(list.Count(), 3u);
        EXPECT_EQ(list.At(2)->Key(), 2);
        list.Clear();
        EXPECT_EQ(deletions, 3);
        EXPECT_EQ(list.Count(), 0u);
        list.Add(std::make_unique<KeyedObject>(9, &deletions));
    }
    EXPECT_EQ(deletions, 4);
}

// ---- A console key reader: a thread blocked on its input and a stop event together, handing each
// buffer of keys to the dispatcher's thread with a manual-reset "keys available" and an auto-reset
// "keys read" event.

namespace {
class KeyReader : public EventObject, public Runnable {
  public:
    explicit KeyReader(int input) : input_(input) {}

    // The reader thread.
    void Run() override {
        const WaitHandle inputOrStop[] = {WaitHandle{input_, WaitKind::kDescriptor}, stop_.Handle()};
        const WaitHandle readOrStop[] = {mKeyRead.Handle(), stop_.Handle()};
        while (WaitAny(inputOrStop, kWaitInfinite) == 0) {
            ssize_t got = ::read(input_, readBuffer_, sizeof readBuffer_);
            if (got <= 0)
                break;
            readCount_ = static_cast<int>(got);
            mKeyAvailable.Set();
            if (WaitAny(readOrStop, kWaitInfinite) != 0)
                break;
        }
    }
    void Stop() override { stop_.Set(); }

    // The dispatcher's thread.
    int GetHandles(WaitHandle *handles, int max) override {
        if (max < 1)
            return 0;
        handles[0] = mKeyAvailable.Handle();
        return 1;
    }
    int IsReady() override { return 0; }
    int HandleEvent(WaitHandle) override {
        mKeyAvailable.Reset();
        keys.append(readBuffer_, static_cast<std::size_t>(readCount_));
        mKeyRead.Set();
        return 1;
    }

    Event mKeyAvailable{EventReset::kManual};
    Event mKeyRead{EventReset::kAuto};
    std::string keys;

  private:
    int input_;
    Event stop_{EventReset::kManual};
    char readBuffer_[512] = {};
    int readCount_ = 0;
};
} // namespace

TEST(KeyReaderThread, HandsKeysOverThroughTwoEventsAndStopsWhileBlocked) {
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    KeyReader reader(fds[0]);
    Thread thread(&reader, false);
    EventDispatcher dispatcher;
    dispatcher.AddEventObject(&reader);
    ASSERT_EQ(thread.Start(), 1);

    const std::string typed[] = {"go\n", "step", " 3\n"};
    std::string expected;
    for (const std::string &text : typed) {
        ASSERT_EQ(::write(fds[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
        expected += text;
        while (reader.keys.size() < expected.size())
            ASSERT_EQ(dispatcher.Wait(-1), 1);
    }
    EXPECT_EQ(reader.keys, expected);
    // The reader is blocked on its input: the stop event ends it without closing the input.
    EXPECT_EQ(thread.Stop(), 1);
    EXPECT_FALSE(thread.IsRunning());
    ::close(fds[0]);
    ::close(fds[1]);
}

// ---- A target module: its own dispatcher in which it registers itself, its link a socket (a plain
// pollable descriptor), and a reader thread feeding the link from the far side.

namespace {
class LinkFeeder : public Runnable {
  public:
    explicit LinkFeeder(int peer) : peer_(peer) {}
    void Run() override {
        for (const char *message : {"halted", "trace", "io"}) {
            if (stop_.IsSignalled())
                break;
            EXPECT_EQ(::write(peer_, message, std::char_traits<char>::length(message) + 1),
                      static_cast<ssize_t>(std::char_traits<char>::length(message) + 1));
        }
        ::shutdown(peer_, SHUT_WR); // end of file for the module
        stop_.Wait(kWaitInfinite);
    }
    void Stop() override { stop_.Set(); }

  private:
    int peer_;
    Event stop_{EventReset::kManual};
};

class Module : public EventObject {
  public:
    explicit Module(int link) : link_(link) { dispatcher.AddEventObject(this); }
    int GetHandles(WaitHandle *handles, int max) override {
        if (max < 1)
            return 0;
        handles[0] = WaitHandle{link_, WaitKind::kDescriptor};
        return 1;
    }
    int IsReady() override { return 0; }
    int HandleEvent(WaitHandle which) override {
        EXPECT_EQ(which.fd, link_);
        char buffer[64];
        ssize_t got = ::read(link_, buffer, sizeof buffer);
        if (got <= 0) {
            removeRequested = 1; // the link ended: drop out of the dispatcher at its next pass
            return 1;
        }
        received.append(buffer, static_cast<std::size_t>(got));
        return 1;
    }
    EventDispatcher dispatcher;
    std::string received;

  private:
    int link_;
};
} // namespace

TEST(TargetModuleLink, ModuleDispatcherReadsItsSocketUntilTheLinkEnds) {
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    Module module(fds[0]);
    LinkFeeder feeder(fds[1]);
    Thread reader(&feeder, false);
    ASSERT_EQ(reader.Start(), 1);
    while (!module.removeRequested)
        ASSERT_EQ(module.dispatcher.Wait(-1), 1);
    EXPECT_EQ(module.received, std::string("halted\0trace\0io\0", 16));
    // The next pass drops the module; with nothing left to wait on it returns at once.
    EXPECT_EQ(module.dispatcher.Wait(-1), 0);
    EXPECT_EQ(module.dispatcher.RemoveEventObject(&module), 0);
    EXPECT_EQ(reader.Stop(), 1);
    ::close(fds[0]);
    ::close(fds[1]);
}

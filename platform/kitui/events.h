// The kit's event loop: one loop on the main thread over the window layer's message pump, a queue of
// client events that any thread may post to, events handled later, timers and deferred deletion.
//
// A pass of the loop dispatches the window messages waiting, then the client events that were
// waiting when the pass began, each in post order, each deleted after its handler ran. Posting never
// waits for the main thread: the queue is guarded by a short lock and an eventfd wakes the loop. The
// eventfd is a loop source of the window layer, so posted events run in this loop and in every modal
// loop of the layer alike (a box, dialog, chooser or popup menu open). Timers and events posted for
// later are one-shot timers of the layer, whose clock headless is the test's (AdvanceClock), so that
// tests never sleep.
#pragma once

#include "platform/os/event.h"
#include "platform/window/window.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

class GuiEventDispatcher;

namespace kitui {

// A client event: its handler runs on the main thread; the loop deletes the event afterwards.
class Event {
  public:
    virtual ~Event() = default;
    virtual void Handle() = 0;
};

// An event whose handler is a function.
class FunctionEvent : public Event {
  public:
    explicit FunctionEvent(std::function<void()> handler) : handler_(std::move(handler)) {}
    void Handle() override { handler_(); }

  private:
    std::function<void()> handler_;
};

class KitPump;
class LoopEnd;

class EventLoop {
  public:
    // Needs the window layer started. There is one loop per process; Main() answers it while it lives.
    EventLoop();
    ~EventLoop();
    EventLoop(const EventLoop &) = delete;
    EventLoop &operator=(const EventLoop &) = delete;
    static EventLoop *Main();

    // Thread-safe: queues the event and wakes the loop; never waits for the main thread.
    void Post(std::unique_ptr<Event> event);
    void Post(std::function<void()> handler) { Post(std::make_unique<FunctionEvent>(std::move(handler))); }
    // Main thread: the event is posted once the loop's clock has moved on by the given seconds.
    void PostLater(std::unique_ptr<Event> event, double seconds);

    // Runs until Stop (also headless, where it waits for input and posted events); answers the code
    // given to Stop.
    int Run();
    void Stop(int code = 0);
    bool IsRunning() const { return running_; }
    // One pass without waiting: window messages, then the posted events waiting. False when there was
    // nothing to do.
    bool ProcessPending();
    // One pass; when nothing waits, waits for something to do first (a message, a posted event, a
    // timer on screen).
    void RunOnce();
    // Runs passes until done is set. Headless the loop never blocks: with nothing left to do it calls
    // cancel once, and ends if done is still not set after what that caused.
    void RunUntil(const bool &done, const std::function<void()> &cancel);

    // Deletes the object once the current event or message is finished (at once when none runs).
    template <class T> void DeleteLater(T *object) {
        DeleteLater(std::function<void()>([object] { delete object; }));
    }
    void DeleteLater(std::function<void()> deleter);

    // The timers' clock in milliseconds (monotonic on screen, the test's clock headless).
    std::uint64_t Now() const;
    // Headless: moves the clock by the milliseconds, stopping at each due timer in order and handling
    // what falls due there (and the messages and events that causes) before going on.
    void AdvanceClock(std::uint64_t milliseconds);

    // Timers (used by Timer): arms a one-shot expiry of the layer; answers its id.
    std::uint64_t Arm(std::uint64_t milliseconds, std::function<void()> expiry);
    void Disarm(std::uint64_t id);

    // Posted events waiting (for tests and the modal loops).
    bool HasPostedEvents();

    // Called each time the outermost handling of a window message, posted event or timer has ended
    // (never inside one), so that work queued by it runs right after it, in order.
    std::function<void()> afterDispatch;

  private:
    friend class KitPump;
    friend class LoopEnd;
    // Whether the running loop has come to its end: stopped, or the innermost RunUntil's done set.
    bool Ending() const { return stop_ || (until_ && *until_); }
    void ServePosted();
    void Expired(std::uint64_t id);
    static wsys::Word TimerProcedure(wsys::Handle window, wsys::MessageType type, wsys::Word w, wsys::Word l);
    void EnterDispatch() { ++dispatchDepth_; }
    void LeaveDispatch();

    std::unique_ptr<KitPump> pump_;
    std::unique_ptr<LoopEnd> end_; // registered with the dispatcher, which goes first
    std::unique_ptr<GuiEventDispatcher> dispatcher_;
    const bool *until_ = nullptr; // the done flag of the innermost RunUntil
    std::mutex mutex_;
    std::deque<std::unique_ptr<Event>> queue_;
    ::Event wake_{EventReset::kAuto};
    wsys::Handle timerWindow_ = 0; // a hidden window of the layer that receives the expiries
    std::map<std::uint64_t, std::function<void()>> expiries_;
    std::uint64_t nextTimer_ = 1;
    bool headless_ = false;
    bool running_ = false, stop_ = false;
    int stopCode_ = 0;
    int dispatchDepth_ = 0;
    bool inAfterDispatch_ = false;
    std::vector<std::function<void()>> graveyard_;
};

// A timer: a period in seconds and nanoseconds, started and stopped, with an expiry handler on the
// main thread. It is one one-shot expiry of the loop's clock, armed again after each expiry while the
// timer is started.
class Timer {
  public:
    Timer() = default;
    explicit Timer(std::function<void(Timer &)> expired) : expired_(std::move(expired)) {}
    virtual ~Timer();
    Timer(const Timer &) = delete;
    Timer &operator=(const Timer &) = delete;

    void SetPeriod(long seconds, long nanoseconds);
    long PeriodMilliseconds() const { return milliseconds_; }
    void Start();
    void Stop();
    bool IsStarted() const { return armed_ != 0; }

  protected:
    // Called at each expiry; calls the function given to the constructor.
    virtual void Expired();

  private:
    void Arm();

    std::function<void(Timer &)> expired_;
    long milliseconds_ = 1000;
    std::uint64_t armed_ = 0;
};

} // namespace kitui

#include "platform/kitui/events.h"

#include "platform/window/headless.h"
#include "support/events/dispatcher.h"

#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

namespace kitui {

namespace {
EventLoop *mainLoop = nullptr;

// Runs the deleters of the graveyard when the outermost dispatch ends, even when a handler throws.
struct DispatchScope {
    explicit DispatchScope(EventLoop &loop, void (EventLoop::*leave)()) : loop(loop), leave(leave) {}
    ~DispatchScope() { (loop.*leave)(); }
    EventLoop &loop;
    void (EventLoop::*leave)();
};
} // namespace

// The layer's four pump operations; every message dispatched counts as a dispatch for DeleteLater.
class KitPump : public MessagePump {
  public:
    explicit KitPump(EventLoop &loop) : loop_(loop) {}
    WaitHandle Handle() override { return WaitHandle{wsys::PumpDescriptor(), WaitKind::kDescriptor}; }
    bool IsMessagePending() override { return wsys::IsMessagePending(); }
    WindowMessage *TakeMessage() override { return wsys::TakeMessage(&current_) ? &current_ : nullptr; }
    void TranslateAndDispatch(WindowMessage *message) override {
        if (!message)
            return;
        loop_.EnterDispatch();
        DispatchScope scope(loop_, &EventLoop::LeaveDispatch);
        wsys::TranslateAndDispatch(*message);
    }

  private:
    EventLoop &loop_;
    WindowMessage current_;
};

// The posted-event queue as an object of the dispatcher: its eventfd wakes the loop.
class PostedQueueSource : public EventObject {
  public:
    explicit PostedQueueSource(EventLoop &loop) : loop_(loop) {}
    int GetHandles(WaitHandle *handles, int max) override {
        if (max < 1)
            return 0;
        handles[0] = loop_.wake_.Handle();
        return 1;
    }
    int IsReady() override { return 0; }
    int HandleEvent(WaitHandle) override {
        loop_.ServePosted();
        return 1;
    }

  private:
    EventLoop &loop_;
};

// The timerfd armed for the earliest due expiry (on screen only).
class TimerSource : public EventObject {
  public:
    explicit TimerSource(EventLoop &loop) : loop_(loop) {}
    int GetHandles(WaitHandle *handles, int max) override {
        if (max < 1 || loop_.timerFd_ < 0)
            return 0;
        handles[0] = WaitHandle{loop_.timerFd_, WaitKind::kDescriptor};
        return 1;
    }
    int IsReady() override { return 0; }
    int HandleEvent(WaitHandle) override {
        std::uint64_t expirations = 0;
        ssize_t got = read(loop_.timerFd_, &expirations, sizeof expirations);
        (void)got;
        loop_.FireDue();
        return 1;
    }

  private:
    EventLoop &loop_;
};

EventLoop::EventLoop() {
    headless_ = wsys::CurrentBackend().IsHeadless();
    pump_ = std::make_unique<KitPump>(*this);
    dispatcher_ = std::make_unique<GuiEventDispatcher>(*pump_);
    posted_ = std::make_unique<PostedQueueSource>(*this);
    dispatcher_->AddEventObject(posted_.get());
    if (!headless_) {
        timerFd_ = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
        timerSource_ = std::make_unique<TimerSource>(*this);
        dispatcher_->AddEventObject(timerSource_.get());
    }
    mainLoop = this;
}

EventLoop::~EventLoop() {
    dispatcher_->RemoveEventObject(posted_.get());
    if (timerSource_)
        dispatcher_->RemoveEventObject(timerSource_.get());
    if (timerFd_ >= 0)
        close(timerFd_);
    for (auto &deleter : graveyard_)
        deleter();
    graveyard_.clear();
    if (mainLoop == this)
        mainLoop = nullptr;
}

EventLoop *EventLoop::Main() { return mainLoop; }

void EventLoop::Post(std::unique_ptr<Event> event) {
    bool wasEmpty;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        wasEmpty = queue_.empty();
        queue_.push_back(std::move(event));
    }
    // Only the first event of a batch wakes the loop; a pass that leaves events behind wakes it again
    // (ServePosted), so no wake-up is lost.
    if (wasEmpty)
        wake_.Set();
}

bool EventLoop::HasPostedEvents() {
    std::lock_guard<std::mutex> lock(mutex_);
    return !queue_.empty();
}

void EventLoop::ServePosted() {
    std::size_t count;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        count = queue_.size();
    }
    // Events left behind (posted meanwhile, or after a handler that threw) wake the loop again.
    struct Rewake {
        EventLoop &loop;
        ~Rewake() {
            if (loop.HasPostedEvents())
                loop.wake_.Set();
        }
    } rewake{*this};
    // Only the events that were waiting when the pass began; those their handlers post wait for the
    // next pass, after the window messages.
    for (std::size_t i = 0; i < count && !stop_; ++i) {
        std::unique_ptr<Event> event;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (queue_.empty())
                break;
            event = std::move(queue_.front());
            queue_.pop_front();
        }
        EnterDispatch();
        DispatchScope scope(*this, &EventLoop::LeaveDispatch);
        event->Handle();
    }
}

void EventLoop::PostLater(std::unique_ptr<Event> event, double seconds) {
    auto milliseconds = seconds <= 0 ? 0 : static_cast<std::uint64_t>(seconds * 1000.0 + 0.5);
    auto shared = std::make_shared<std::unique_ptr<Event>>(std::move(event));
    Arm(milliseconds, [this, shared] { Post(std::move(*shared)); });
}

void EventLoop::DeleteLater(std::function<void()> deleter) {
    if (dispatchDepth_ == 0) {
        deleter();
        return;
    }
    graveyard_.push_back(std::move(deleter));
}

void EventLoop::LeaveDispatch() {
    if (--dispatchDepth_ > 0)
        return;
    while (!graveyard_.empty()) {
        auto dead = std::move(graveyard_);
        graveyard_.clear();
        for (auto &deleter : dead)
            deleter();
    }
}

std::uint64_t EventLoop::Now() const {
    if (headless_)
        return static_cast<wsys::HeadlessBackend &>(wsys::CurrentBackend()).Now();
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<std::uint64_t>(t.tv_sec) * 1000 + static_cast<std::uint64_t>(t.tv_nsec) / 1000000;
}

std::uint64_t EventLoop::Arm(std::uint64_t milliseconds, std::function<void()> expiry) {
    std::uint64_t id = nextTimer_++;
    due_.emplace(Now() + milliseconds, id);
    expiries_.emplace(id, std::move(expiry));
    Rearm();
    return id;
}

void EventLoop::Disarm(std::uint64_t id) {
    if (expiries_.erase(id) == 0)
        return;
    for (auto it = due_.begin(); it != due_.end(); ++it)
        if (it->second == id) {
            due_.erase(it);
            break;
        }
    Rearm();
}

void EventLoop::Rearm() {
    if (timerFd_ < 0)
        return;
    itimerspec spec{};
    if (!due_.empty()) {
        std::uint64_t due = due_.begin()->first;
        spec.it_value.tv_sec = static_cast<time_t>(due / 1000);
        spec.it_value.tv_nsec = static_cast<long>(due % 1000) * 1000000;
        if (spec.it_value.tv_sec == 0 && spec.it_value.tv_nsec == 0)
            spec.it_value.tv_nsec = 1;
    }
    timerfd_settime(timerFd_, TFD_TIMER_ABSTIME, &spec, nullptr);
}

void EventLoop::FireDue() {
    std::uint64_t now = Now();
    while (!due_.empty() && due_.begin()->first <= now) {
        std::uint64_t id = due_.begin()->second;
        due_.erase(due_.begin());
        auto it = expiries_.find(id);
        if (it == expiries_.end())
            continue;
        auto expiry = std::move(it->second);
        expiries_.erase(it);
        EnterDispatch();
        DispatchScope scope(*this, &EventLoop::LeaveDispatch);
        expiry();
    }
    Rearm();
}

bool EventLoop::ProcessPending() {
    bool did = false;
    while (!stop_ && wsys::IsMessagePending()) {
        WindowMessage *m = pump_->TakeMessage();
        if (!m)
            break;
        pump_->TranslateAndDispatch(m);
        did = true;
    }
    if (!stop_ && HasPostedEvents()) {
        ServePosted();
        did = true;
    }
    if (!stop_ && !due_.empty() && due_.begin()->first <= Now()) {
        FireDue();
        did = true;
    }
    return did;
}

void EventLoop::RunOnce() {
    if (!ProcessPending())
        dispatcher_->Wait(-1);
}

void EventLoop::RunUntil(const bool &done, const std::function<void()> &cancel) {
    bool cancelled = false;
    while (!done && !stop_) {
        if (ProcessPending())
            continue;
        if (headless_ && cancel) {
            if (cancelled)
                break;
            cancelled = true;
            cancel();
            continue;
        }
        dispatcher_->Wait(-1);
    }
}

int EventLoop::Run() {
    stop_ = false;
    running_ = true;
    bool never = false;
    RunUntil(never, nullptr);
    running_ = false;
    stop_ = false;
    return stopCode_;
}

void EventLoop::Stop(int code) {
    stopCode_ = code;
    stop_ = true;
    wake_.Set();
}

void EventLoop::AdvanceClock(std::uint64_t milliseconds) {
    auto *backend = dynamic_cast<wsys::HeadlessBackend *>(&wsys::CurrentBackend());
    if (!backend)
        return;
    std::uint64_t target = Now() + milliseconds;
    while (!due_.empty() && due_.begin()->first <= target) {
        std::uint64_t due = due_.begin()->first;
        if (due > Now())
            backend->Advance(due - Now());
        FireDue();
        while (ProcessPending()) {
        }
    }
    if (target > Now())
        backend->Advance(target - Now());
    while (ProcessPending()) {
    }
}

// ---- Timer

Timer::~Timer() { Stop(); }

void Timer::SetPeriod(long seconds, long nanoseconds) {
    long ms = seconds * 1000 + nanoseconds / 1000000;
    milliseconds_ = ms < 1 ? 1 : ms;
    if (IsStarted()) {
        Stop();
        Start();
    }
}

void Timer::Start() {
    if (!IsStarted())
        Arm();
}

void Timer::Stop() {
    if (armed_ && EventLoop::Main())
        EventLoop::Main()->Disarm(armed_);
    armed_ = 0;
}

void Timer::Arm() {
    armed_ = EventLoop::Main()->Arm(static_cast<std::uint64_t>(milliseconds_), [this] {
        armed_ = 0;
        Arm(); // again one period on, unless the handler stops the timer
        Expired();
    });
}

void Timer::Expired() {
    if (expired_)
        expired_(*this);
}

} // namespace kitui

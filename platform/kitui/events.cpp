#include "platform/kitui/events.h"

#include "platform/window/driver.h"
#include "support/events/dispatcher.h"

#include <algorithm>
#include <utility>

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

// The loop's end as an object of its dispatcher. A pass of the dispatcher dispatches the window
// messages waiting and then sleeps until a descriptor wakes it. When what it dispatched ends the loop
// (a stop, or the end a RunUntil waits for: pwbmake's Exit, a dialog's button), nothing may come to
// wake it: the stop's own wake-up went to the loop source that the pass served. Armed before each
// wait of RunUntil, the object is then ready work once, and the pass returns without sleeping.
class LoopEnd : public EventObject {
  public:
    explicit LoopEnd(EventLoop &loop) : loop_(loop) {}
    int GetHandles(WaitHandle *, int) override { return 0; }
    int IsReady() override { return armed && loop_.Ending(); }
    int HandleEvent(WaitHandle) override {
        armed = false;
        return 1;
    }
    bool armed = false;

  private:
    EventLoop &loop_;
};

EventLoop::EventLoop() {
    headless_ = wsys::CurrentBackend().IsHeadless();
    pump_ = std::make_unique<KitPump>(*this);
    dispatcher_ = std::make_unique<GuiEventDispatcher>(*pump_);
    end_ = std::make_unique<LoopEnd>(*this);
    dispatcher_->AddEventObject(end_.get());
    // The queue's eventfd is served by the layer's pump and by its modal loops.
    wsys::AddLoopSource(wake_.Handle().fd, [this] {
        wake_.Wait(0); // consumes the wake-up
        ServePosted();
    });
    wsys::WindowSpec spec;
    spec.kind = wsys::Kind::kTopLevel;
    spec.text = "kit timers";
    spec.rect = wsys::RectXYWH(0, 0, 1, 1);
    timerWindow_ = wsys::CreateWindow(spec);
    wsys::SetUserData(timerWindow_, reinterpret_cast<wsys::Word>(this));
    wsys::SetProcedure(timerWindow_, TimerProcedure);
    mainLoop = this;
}

EventLoop::~EventLoop() {
    if (wsys::WindowSystemRunning()) {
        wsys::RemoveLoopSource(wake_.Handle().fd);
        if (wsys::IsWindow(timerWindow_))
            wsys::DestroyWindow(timerWindow_);
    }
    for (auto &deleter : graveyard_)
        deleter();
    graveyard_.clear();
    if (mainLoop == this)
        mainLoop = nullptr;
}

wsys::Word EventLoop::TimerProcedure(wsys::Handle window, wsys::MessageType type, wsys::Word w, wsys::Word l) {
    if (type == wsys::kMsgTimer)
        if (auto *loop = reinterpret_cast<EventLoop *>(wsys::GetUserData(window))) {
            loop->Expired(static_cast<std::uint64_t>(w));
            return 0;
        }
    return wsys::DefaultProcedure(window, type, w, l);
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
    // Events left behind (posted meanwhile, or after a handler that threw) wake the loop again. Once
    // the loop is stopping they wait for the next run (Run wakes it for them): a wake-up now would have
    // the pump serve an empty pass for ever instead of returning to see the stop.
    struct Rewake {
        EventLoop &loop;
        ~Rewake() {
            if (!loop.stop_ && loop.HasPostedEvents())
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
    auto bury = [this] {
        while (!graveyard_.empty()) {
            auto dead = std::move(graveyard_);
            graveyard_.clear();
            for (auto &deleter : dead)
                deleter();
        }
    };
    bury();
    if (afterDispatch && !inAfterDispatch_) {
        // Counts as a dispatch of its own: what it deletes later goes when it has ended.
        inAfterDispatch_ = true;
        ++dispatchDepth_;
        struct Done {
            EventLoop &loop;
            ~Done() {
                --loop.dispatchDepth_;
                loop.inAfterDispatch_ = false;
            }
        } done{*this};
        afterDispatch();
    }
    if (dispatchDepth_ == 0)
        bury();
}

std::uint64_t EventLoop::Now() const { return wsys::CurrentBackend().TimerNow(); }

std::uint64_t EventLoop::Arm(std::uint64_t milliseconds, std::function<void()> expiry) {
    // The layer's timer ids are ints; the kit's count on and wrap within them.
    std::uint64_t id = nextTimer_++;
    if (nextTimer_ > 0x7FFFFFFF)
        nextTimer_ = 1;
    int ms = static_cast<int>(std::min<std::uint64_t>(std::max<std::uint64_t>(milliseconds, 1), 0x7FFFFFFF));
    expiries_[id] = std::move(expiry);
    wsys::SetTimer(timerWindow_, static_cast<int>(id), ms, false);
    return id;
}

void EventLoop::Disarm(std::uint64_t id) {
    if (expiries_.erase(id) != 0)
        wsys::KillTimer(timerWindow_, static_cast<int>(id));
}

void EventLoop::Expired(std::uint64_t id) {
    auto it = expiries_.find(id);
    if (it == expiries_.end())
        return;
    auto expiry = std::move(it->second);
    expiries_.erase(it);
    EnterDispatch();
    DispatchScope scope(*this, &EventLoop::LeaveDispatch);
    expiry();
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
    return did;
}

void EventLoop::RunOnce() {
    if (!ProcessPending())
        dispatcher_->Wait(-1);
}

void EventLoop::RunUntil(const bool &done, const std::function<void()> &cancel) {
    // A loop run until a window ends (a modal dialog): the pointer goes to that window, so a window
    // that held it gives it up.
    if (cancel)
        wsys::ReleaseCapture();
    struct Innermost {
        const bool *&until;
        const bool *outer;
        ~Innermost() { until = outer; }
    } innermost{until_, std::exchange(until_, &done)};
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
        end_->armed = true;
        dispatcher_->Wait(-1);
        end_->armed = false;
    }
}

int EventLoop::Run() {
    stop_ = false;
    running_ = true;
    bool never = false;
    RunUntil(never, nullptr);
    running_ = false;
    stop_ = false;
    if (HasPostedEvents())
        wake_.Set(); // the events a stop left behind, for whichever loop runs next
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
    wsys::Driver(*backend).AdvanceClock(static_cast<int>(std::min<std::uint64_t>(milliseconds, 0x7FFFFFFF)));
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

#include "support/events/dispatcher.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <span>
#include <system_error>

// ---- PeriodicTimer

PeriodicTimer::PeriodicTimer(int periodMilliseconds)
    : period(periodMilliseconds), timerEvent(EventReset::kAuto), timerEventCopy(timerEvent.Duplicate()) {}

PeriodicTimer::~PeriodicTimer() { StopThread(); }

int PeriodicTimer::GetHandles(WaitHandle *handles, int max) {
    if (handles == nullptr || max < 1)
        return 0;
    handles[0] = timerEvent.Handle();
    return 1;
}

void PeriodicTimer::Tick() {
    for (;;) {
        int milliseconds = period.load();
        if (milliseconds <= 0)
            break;
        sleeping = 1;
        {
            std::unique_lock lock(mutex_);
            wake_.wait_for(lock, std::chrono::milliseconds(milliseconds),
                           [this] { return stopRequested != 0; });
        }
        if (stopRequested)
            break;
        fired = 1;
        timerEventCopy.Set();
        sleeping = 0;
    }
    // An ended thread is not asleep: whoever waits for it to wake need not wait any longer.
    sleeping = 0;
}

bool PeriodicTimer::StartThread() {
    // Without its event the timer could never be waited on.
    if (thread_.joinable() || !timerEvent.IsValid() || !timerEventCopy.IsValid())
        return false;
    stopRequested = 0;
    try {
        thread_ = std::thread(&PeriodicTimer::Tick, this);
    } catch (const std::system_error &) {
        return false;
    }
    return true;
}

void PeriodicTimer::RequestStop() {
    {
        // Under the lock, so that a thread about to sleep sees the request before it sleeps.
        std::lock_guard lock(mutex_);
        stopRequested = 1;
    }
    wake_.notify_all();
}

void PeriodicTimer::StopThread() {
    if (!thread_.joinable())
        return;
    RequestStop();
    thread_.join();
}

// ---- EventDispatcher

namespace {
// Removes each slot's occupant that asked for removal, scanning again after every removal (a removal
// may change other slots: removing a timer also empties its object slot).
template <class Item, std::size_t N, class Remove>
void DropRemoveRequested(Item *(&slots)[N], Remove remove) {
    for (bool again = true; again;) {
        again = false;
        for (Item *item : slots) {
            if (item && item->removeRequested) {
                remove(item);
                again = true;
                break;
            }
        }
    }
}
} // namespace

EventDispatcher::~EventDispatcher() {
    for (PeriodicTimer *timer : timers_)
        if (timer)
            timer->StopThread();
}

int EventDispatcher::ObjectCount() const {
    int count = 0;
    for (EventObject *object : objects_)
        count += object ? 1 : 0;
    for (PeriodicTimer *timer : timers_)
        count += timer ? 1 : 0;
    return count;
}

int EventDispatcher::TimerCount() const {
    int count = 0;
    for (PeriodicTimer *timer : timers_)
        count += timer ? 1 : 0;
    return count;
}

int EventDispatcher::AddEventObject(EventObject *object) {
    for (EventObject *&slot : objects_) {
        if (!slot) {
            slot = object;
            return 1;
        }
    }
    return 0;
}

int EventDispatcher::RemoveEventObject(EventObject *object) {
    for (EventObject *&slot : objects_) {
        if (slot == object) {
            slot = nullptr;
            return 1;
        }
    }
    return 0;
}

// A timer counts against the timer slots only; the dispatcher waits on it and serves it beside the
// objects, so twenty timers fit beside twenty objects.
int EventDispatcher::AddTimer(PeriodicTimer *timer) {
    for (PeriodicTimer *&slot : timers_) {
        if (slot)
            continue;
        if (!timer->StartThread())
            return 0;
        slot = timer;
        return 1;
    }
    return 0;
}

int EventDispatcher::RemoveTimer(PeriodicTimer *timer) {
    for (PeriodicTimer *&slot : timers_) {
        if (slot != timer)
            continue;
        timer->StopThread();
        slot = nullptr;
        return 1;
    }
    return 0;
}

int EventDispatcher::Run() { return Wait(-1); }

int EventDispatcher::PollReady() {
    int handled = 0;
    for (EventObject *&slot : objects_) {
        while (slot && slot->IsReady())
            if (slot->HandleEvent(kNoWaitHandle))
                ++handled;
    }
    for (PeriodicTimer *&slot : timers_) {
        while (slot && slot->IsReady())
            if (slot->HandleEvent(kNoWaitHandle))
                ++handled;
    }
    DropRemoveRequested(timers_, [this](PeriodicTimer *timer) { RemoveTimer(timer); });
    DropRemoveRequested(objects_, [this](EventObject *object) { RemoveEventObject(object); });
    return handled;
}

void EventDispatcher::CollectHandles(HandleSet &set) {
    scanDirection_ = scanDirection_ == -1 ? 1 : -1;
    set.count = 0;
    // The objects' slots, then the timers'.
    constexpr int kSlots = kMaxObjects + kMaxTimers;
    for (int step = 0; step < kSlots; ++step) {
        int slot = scanDirection_ == 1 ? step : kSlots - 1 - step;
        EventObject *object = slot < kMaxObjects ? objects_[slot] : timers_[slot - kMaxObjects];
        if (!object)
            continue;
        int room = kMaxHandles - set.count;
        int given = object->GetHandles(set.handles + set.count, room);
        // An object that claims more than its room gets only the room.
        if (given < 0)
            given = 0;
        if (given > room)
            given = room;
        for (int i = 0; i < given; ++i)
            set.owners[set.count + i] = object;
        set.count += given;
    }
}

int EventDispatcher::TimeoutMilliseconds(int seconds) {
    if (seconds < 0)
        return kWaitInfinite;
    std::int64_t milliseconds = static_cast<std::int64_t>(seconds) * 1000;
    return milliseconds > INT_MAX ? INT_MAX : static_cast<int>(milliseconds);
}

int EventDispatcher::FinishWait(const HandleSet &set, int result, const char *waitName) {
    if (result >= 0) {
        set.owners[result]->HandleEvent(set.handles[result]);
        return 1;
    }
    if (result == kWaitTimedOut)
        return 0;
    std::printf("%s returned error %08x\n", waitName, static_cast<unsigned>(errno));
    std::fflush(stdout);
    return -1;
}

int EventDispatcher::Wait(int seconds) {
    if (int handled = PollReady())
        return handled;
    HandleSet set;
    CollectHandles(set);
    if (set.count == 0)
        return 0;
    int result = WaitAny(std::span(set.handles, set.count), TimeoutMilliseconds(seconds));
    return FinishWait(set, result, "WaitForMultipleObjects");
}

// ---- GuiEventDispatcher

void GuiEventDispatcher::PumpMessages() {
    while (pump_.IsMessagePending()) {
        WindowMessage *message = pump_.TakeMessage();
        if (!message)
            break;
        if (!hooks_ || !hooks_->FilterMessage(message))
            pump_.TranslateAndDispatch(message);
    }
}

int GuiEventDispatcher::Wait(int seconds) {
    PumpMessages();
    if (int handled = PollReady())
        return handled;
    // With no object registered the pass still waits on the pump's descriptor: the windowed main
    // loop calls Wait(-1) for ever, and returning at once would spin a core while nothing happens.
    HandleSet set;
    CollectHandles(set);
    set.handles[set.count] = pump_.Handle();
    int result = WaitAny(std::span(set.handles, set.count + 1), TimeoutMilliseconds(seconds));
    if (result == set.count) {
        PumpMessages();
        if (hooks_)
            hooks_->PerformIdle(-1);
        return 0;
    }
    return FinishWait(set, result, "waitForMultipleObjects");
}

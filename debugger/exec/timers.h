// Timers of the `timer` command, whose expiries run `when` statements, and the `wait` command that
// blocks until an event, a pseudo event or a timer happens.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "support/events/dispatcher.h"

class TimerEntry;

// The dispatch timer of a running timer: its thread sets the event once per period; the firing
// itself happens on the main thread in the second of two HandleEvent calls.
class DebugTimer : public PeriodicTimer {
  public:
    DebugTimer(int periodMilliseconds, TimerEntry *entry)
        : PeriodicTimer(periodMilliseconds), entry_(entry) {}
    int IsReady() override { return ready_; }
    // First call: becomes ready. Second: fires the timer.
    int HandleEvent(WaitHandle which) override;

  private:
    int ready_ = 0;
    TimerEntry *entry_;
};

class TimerEntry {
  public:
    int deleting = 0;
    std::unique_ptr<DebugTimer> timer; // the dispatch timer while running
    int oneShot = 0;
    int period = 0; // milliseconds; 0 once a one-shot timer has fired
    std::int32_t id = 0;
    int running = 0;

    // Starts the timer on the front end's dispatcher: false when it has no free timer slot.
    bool Enable();
    // Stops the timer (and releases a `wait` for it).
    void Disable();
    // The expiry, on the main thread.
    void Fire();
    // "disabled ", "oneshot ", "timer event %d period %d milliseconds\n".
    void List() const;
};

// The timers, newest first.
class TimerList {
  public:
    ~TimerList();
    std::vector<std::unique_ptr<TimerEntry>> &Entries() { return entries_; }
    TimerEntry *Find(std::int32_t id) const;
    // The lowest id from 3000 upward that no timer holds.
    std::int32_t FreeId() const;
    // Deletes fired one-shot timers.
    void RemoveFired();
    void Remove(TimerEntry *entry);

  private:
    std::vector<std::unique_ptr<TimerEntry>> entries_;
};

TimerList &Timers();

void TimerCommand();
void WaitCommand();
// Takes an event object out of every `wait` in progress (a `when` body may wait inside a wait): a
// timer taken out of service, a kernel its space lets go, a watch that ends. A wait left holding it
// would wait on what can no longer end it, or on an object already freed.
void LeaveWaits(EventObject *object);
extern const char kTimerHelp[];
extern const char kWaitHelp[];

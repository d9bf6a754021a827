// The event dispatcher: the one loop on which every command, kernel message, timer expiry and
// keyboard line is handled.
//
// Objects registered with a dispatcher offer wait handles (file descriptors) and may also report work
// that needs no waiting. Each Wait first serves every ready object, then waits on the handles of all
// objects at once and lets the owner of the signalled handle handle it. A periodic timer is an object
// whose own thread sets its event once per period. The windowed variant also pumps window messages,
// offering each to a filter hook first, and polls the window toolkit's descriptor beside the
// objects' handles.
//
// All dispatching and every HandleEvent run on the thread that calls Wait. Timer threads only set
// their event and their own flags.
#pragma once

#include "platform/os/event.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

class EventObject {
  public:
    virtual ~EventObject() = default;
    // Writes up to max wait handles into the array and returns how many.
    virtual int GetHandles(WaitHandle *handles, int max) = 0;
    // Non-zero when the object has work that needs no waiting.
    virtual int IsReady() = 0;
    // Handles one event: which is the signalled handle, or kNoWaitHandle when the object is called
    // because it was ready. Non-zero results are counted by PollReady.
    virtual int HandleEvent(WaitHandle which) = 0;

    // Set by an owner that wants the dispatcher to drop the object at its next pass.
    int removeRequested = 0;
};

// A timer whose own thread sleeps one period at a time and then signals its event. What a firing
// does is left to the derived class's HandleEvent, on the dispatcher's thread. The dispatcher starts
// the thread in AddTimer and stops it in RemoveTimer; destroying a timer stops and joins its thread.
class PeriodicTimer : public EventObject {
  public:
    explicit PeriodicTimer(int periodMilliseconds);
    ~PeriodicTimer() override;
    PeriodicTimer(const PeriodicTimer &) = delete;
    PeriodicTimer &operator=(const PeriodicTimer &) = delete;

    // The timer's event, when max is at least 1 and the array is given.
    int GetHandles(WaitHandle *handles, int max) override;
    int IsReady() override { return 0; }

    // The thread body: while the period is not 0, sleep one period and, unless a stop was requested
    // meanwhile, set fired and the event.
    void Tick();
    // Starts the thread (false when it already has one, its event could not be made, or no thread
    // can be made).
    bool StartThread();
    // Asks the thread to end and wakes it from its sleep; does not wait for it.
    void RequestStop();
    // Asks the thread to end, wakes it and waits until it has ended.
    void StopThread();

    std::atomic<int> fired{0};
    // In milliseconds; setting it to 0 ends the thread at its next wake.
    std::atomic<int> period;
    Event timerEvent;
    // A second descriptor of the same event: the thread signals through it.
    Event timerEventCopy;
    std::atomic<int> stopRequested{0};
    // 1 while the thread sleeps out a period.
    std::atomic<int> sleeping{0};

  private:
    std::mutex mutex_;
    std::condition_variable wake_;
    std::thread thread_;
};

class EventDispatcher {
  public:
    static constexpr int kMaxObjects = 20;
    static constexpr int kMaxTimers = 20;
    static constexpr int kMaxHandles = 40;

    EventDispatcher() = default;
    // Does not delete the registered objects or timers, but stops and joins every timer thread.
    virtual ~EventDispatcher();
    EventDispatcher(const EventDispatcher &) = delete;
    EventDispatcher &operator=(const EventDispatcher &) = delete;

    // Registers the timer as an object and starts its thread: 1, or 0 when no slot is free.
    virtual int AddTimer(PeriodicTimer *timer);
    // Takes the first free object slot: 1, or 0 when all are taken.
    virtual int AddEventObject(EventObject *object);
    // Stops and joins the timer's thread and unregisters it: 1, or 0 when it is not registered.
    virtual int RemoveTimer(PeriodicTimer *timer);
    // 1, or 0 when the object is not registered.
    virtual int RemoveEventObject(EventObject *object);
    // One Wait without time-out.
    virtual int Run();
    // One dispatch pass, waiting at most the given seconds (-1: no time-out). Returns the number of
    // ready objects handled when that is not 0, else 1 after handling a signalled handle, 0 after a
    // time-out or when there is nothing to wait on, and -1 when the wait failed.
    virtual int Wait(int seconds);

    // Serves every ready object (repeatedly while it stays ready) and drops the objects and timers
    // that asked to be removed; returns the number of handled calls that returned non-zero.
    int PollReady();

    // How many objects and timers are registered.
    int ObjectCount() const;
    // How many timers are registered.
    int TimerCount() const;

  protected:
    struct HandleSet {
        WaitHandle handles[kMaxHandles + 1]; // one spare for the windowed variant
        EventObject *owners[kMaxHandles];
        int count = 0;
    };
    // Flips the scan direction and gathers the handles of the registered objects in that order.
    void CollectHandles(HandleSet &set);
    // Completes a pass after WaitAny returned result over the set: handles the signalled object (1),
    // reports a time-out (0) or a failed wait (-1, printed with the given wait name).
    static int FinishWait(const HandleSet &set, int result, const char *waitName);
    static int TimeoutMilliseconds(int seconds);

    EventObject *objects_[kMaxObjects] = {};
    PeriodicTimer *timers_[kMaxTimers] = {};
    int scanDirection_ = 0;
};

// A window message; its layout belongs to the window toolkit.
struct WindowMessage;

// The window toolkit's side of the windowed dispatcher.
class MessagePump {
  public:
    virtual ~MessagePump() = default;
    // The descriptor that becomes readable when window input arrives.
    virtual WaitHandle Handle() = 0;
    virtual bool IsMessagePending() = 0;
    // Removes and returns the next message (null when none); it stays valid until the next call.
    virtual WindowMessage *TakeMessage() = 0;
    // Translates the message and hands it to its window.
    virtual void TranslateAndDispatch(WindowMessage *message) = 0;
};

// What the map display library does with window messages before the toolkit sees them.
class MessageHooks {
  public:
    virtual ~MessageHooks() = default;
    // Non-zero when the hook has taken the message: it is then neither translated nor dispatched.
    virtual int FilterMessage(WindowMessage *message) = 0;
    // Idle processing after a batch of window input; the result is not used.
    virtual int PerformIdle(int count) = 0;
};

class GuiEventDispatcher : public EventDispatcher {
  public:
    // The pump must outlive the dispatcher. Without hooks no message is taken and idle does nothing.
    explicit GuiEventDispatcher(MessagePump &pump, MessageHooks *hooks = nullptr)
        : pump_(pump), hooks_(hooks) {}
    void SetMessageHooks(MessageHooks *hooks) { hooks_ = hooks; }

    // As EventDispatcher::Wait, with every pending message pumped first and the pump's descriptor
    // polled after the objects' handles; when only window input woke it, pumps again, runs the idle
    // hook with -1 and returns 0. With no object registered it still waits on the pump's
    // descriptor for the given time (a time-out answers 0).
    int Wait(int seconds) override;

  private:
    void PumpMessages();

    MessagePump &pump_;
    MessageHooks *hooks_;
};

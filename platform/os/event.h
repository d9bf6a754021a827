// Wait handles, events and waits on several handles.
//
// A wait handle is a file descriptor and the kind of object behind it. Events are eventfds with
// manual- or auto-reset behaviour built on top: an event is signalled while its counter is non-zero;
// a wait satisfied by an auto-reset event reads (and so clears) the counter, while a manual-reset
// event stays signalled until Reset. Every descriptor is created close-on-exec; an event can be made
// inheritable so that a child process shares the very same event object, and the child adopts it from
// the descriptor number it was given.
//
// Within one process a signal also orders memory: the kernel orders the eventfd accesses, so what a
// thread wrote before Set is visible to the thread whose wait saw that signal, and a buffer handed
// over between two threads by a pair of events needs no lock (the thread sanitizer knows this too).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

enum class WaitKind : std::uint8_t {
    kAutoResetEvent,
    kManualResetEvent,
    kDescriptor, // a plain pollable descriptor: pipe, socket, terminal, process descriptor
};

struct WaitHandle {
    int fd = -1;
    WaitKind kind = WaitKind::kDescriptor;

    bool IsValid() const { return fd >= 0; }
    friend bool operator==(const WaitHandle &, const WaitHandle &) = default;
};

// The handle that designates nothing (a dispatcher calls an object with it when the object was
// handled because it was ready, not because a handle was signalled).
inline constexpr WaitHandle kNoWaitHandle{};

// Time-outs in milliseconds; kWaitInfinite waits for ever.
inline constexpr int kWaitInfinite = -1;

// Results of WaitAny besides the index of the handle: the time ran out, or the wait failed (errno
// tells why; EBADF when a descriptor is closed or invalid).
inline constexpr int kWaitTimedOut = -1;
inline constexpr int kWaitFailed = -2;

// Waits until one of the handles is ready or the time-out (milliseconds, or kWaitInfinite) has
// passed on the monotonic clock, and returns the index of the first ready handle in the given order.
// A readable descriptor, a hang-up and an error condition all count as ready. When the chosen handle
// is an auto-reset event, the wait consumes its signal; an auto-reset event that another waiter
// consumed first does not count. Early wake-ups and interrupted waits go on waiting for the time left.
int WaitAny(std::span<const WaitHandle> handles, int milliseconds);

enum class EventReset : std::uint8_t { kAuto, kManual };

// Whether the number names an open eventfd of this process.
bool IsEventDescriptor(int descriptor);
// Adds 1 to an eventfd's counter: false (with errno) when the write fails.
bool AddOneToEvent(int descriptor);

class Event {
  public:
    // Creates an event, not signalled unless asked; IsValid() tells whether the system gave one.
    explicit Event(EventReset reset, bool signalled = false);
    // An event that is not valid (a moved-from or failed one).
    Event() = default;
    ~Event();
    Event(Event &&other) noexcept;
    Event &operator=(Event &&other) noexcept;
    Event(const Event &) = delete;
    Event &operator=(const Event &) = delete;

    // Takes over an event descriptor inherited from the parent process. The result is not valid when
    // the number does not name an open eventfd of this process. The adopted descriptor is made
    // close-on-exec again, so it is not passed on further.
    static Event Adopt(int descriptor, EventReset reset);

    bool IsValid() const { return fd_ >= 0; }
    EventReset ResetKind() const { return reset_; }

    // Each returns false (with errno) when the system call fails.
    bool Set();
    bool Reset();
    // True when signalled; neither waits nor consumes the signal.
    bool IsSignalled() const;
    // Waits for the event (milliseconds or kWaitInfinite): 0 when signalled (consumed for an auto-reset
    // event), kWaitTimedOut or kWaitFailed.
    int Wait(int milliseconds);

    WaitHandle Handle() const;
    // The descriptor number, which a child process is given to adopt the event.
    std::uint32_t Descriptor() const { return static_cast<std::uint32_t>(fd_); }

    // Lets the descriptor survive exec (true) or closes it on exec again (false).
    bool SetInheritable(bool inheritable);
    // A second descriptor of the same event object (close-on-exec).
    Event Duplicate() const;

  private:
    Event(int fd, EventReset reset) : fd_(fd), reset_(reset) {}
    void Close();

    int fd_ = -1;
    EventReset reset_ = EventReset::kAuto;
};

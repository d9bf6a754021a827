/*
 * Builds events on eventfd counters and waits on them together with ordinary descriptors. WaitAny
 * validates the handles and lays them out for ppoll; the loop behind it picks the first ready one
 * and, for an auto-reset event, claims the signal by reading the counter. Since several waiters
 * can wake for one signal, losing that read is a normal outcome and the wait goes on. An Event
 * owns its descriptor, and -1 marks one that holds nothing.
 */
#include "platform/os/event.h"

#include <array>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {
using Clock = std::chrono::steady_clock; // CLOCK_MONOTONIC

// Reads the counter of an event descriptor, which clears it. False when it was already clear (another
// waiter took the signal) or the read failed; errno tells which.
bool TakeSignal(int fd) {
    std::uint64_t value = 0;
    for (;;) {
        ssize_t got = ::read(fd, &value, sizeof value);
        if (got == static_cast<ssize_t>(sizeof value))
            return true;
        if (got < 0 && errno == EINTR)
            continue;
        // A read of an unexpected size sets no errno, so one is supplied; a stale EAGAIN would
        // make callers think the event was merely clear.
        if (got >= 0)
            errno = EIO;
        return false;
    }
}

// Hang-ups and errors are reported by poll without being asked for, so they must be accepted here
// as well.
constexpr short kReadyEvents = POLLIN | POLLHUP | POLLERR;

timespec ToTimespec(Clock::duration left) {
    // The deadline may have passed already, and ppoll rejects a negative time. For 1500 ms the
    // result is 1 second and 500000000 nanoseconds.
    if (left < Clock::duration::zero())
        left = Clock::duration::zero();
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
    auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(left - seconds);
    return timespec{static_cast<time_t>(seconds.count()), static_cast<long>(nanoseconds.count())};
}

int WaitOnPollSet(std::span<const WaitHandle> handles, pollfd *fds, int milliseconds) {
    const bool infinite = milliseconds < 0;
    // Fixed once, so a retry waits for the remainder: a 100 ms wait interrupted after 30 ms goes
    // on for about 70.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(infinite ? 0 : milliseconds);
    for (;;) {
        timespec left{};
        if (!infinite)
            left = ToTimespec(deadline - Clock::now());
        int ready = ::ppoll(fds, handles.size(), infinite ? nullptr : &left, nullptr);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            return kWaitFailed;
        }
        if (ready > 0) {
            // Bad descriptors are looked for across the whole set first, so the wait fails before
            // any signal has been consumed.
            for (std::size_t i = 0; i < handles.size(); ++i) {
                if (fds[i].revents & POLLNVAL) {
                    errno = EBADF;
                    return kWaitFailed;
                }
            }
            for (std::size_t i = 0; i < handles.size(); ++i) {
                if (!(fds[i].revents & kReadyEvents))
                    continue;
                if (handles[i].kind != WaitKind::kAutoResetEvent)
                    return static_cast<int>(i);
                // The descriptor has to be non-blocking, or this read would hang when another
                // waiter has emptied the counter in the meantime.
                if (TakeSignal(handles[i].fd))
                    return static_cast<int>(i);
                if (errno != EAGAIN)
                    return kWaitFailed;
                // Another waiter took this signal first: look at the next handle.
            }
        }
        // Tested after the poll, so a time-out of 0 still looks at the handles once.
        if (!infinite && Clock::now() >= deadline)
            return kWaitTimedOut;
    }
}
} // namespace

int WaitAny(std::span<const WaitHandle> handles, int milliseconds) {
    // With no handles and no time-out, the wait could never end.
    if (handles.empty()) {
        errno = EINVAL;
        return kWaitFailed;
    }
    for (const WaitHandle &handle : handles) {
        // ppoll silently skips negative descriptors, so an invalid handle has to be refused here.
        if (!handle.IsValid()) {
            errno = EBADF;
            return kWaitFailed;
        }
    }
    // The common case (a dispatcher's at most 41 handles) needs no allocation.
    std::array<pollfd, 64> small;
    std::vector<pollfd> large;
    pollfd *fds = small.data();
    // Both buffers live until the wait returns, so `fds` may point into either.
    if (handles.size() > small.size()) {
        large.resize(handles.size());
        fds = large.data();
    }
    for (std::size_t i = 0; i < handles.size(); ++i)
        fds[i] = pollfd{handles[i].fd, POLLIN, 0};
    return WaitOnPollSet(handles, fds, milliseconds);
}

Event::Event(EventReset reset, bool signalled)
    : fd_(::eventfd(signalled ? 1 : 0, EFD_CLOEXEC | EFD_NONBLOCK)), reset_(reset) {}

Event::~Event() { Close(); }

// The source is left with -1, so one object closes the descriptor.
Event::Event(Event &&other) noexcept : fd_(std::exchange(other.fd_, -1)), reset_(other.reset_) {}

Event &Event::operator=(Event &&other) noexcept {
    // Without this test, assigning an event to itself would close its own descriptor.
    if (this != &other) {
        Close();
        fd_ = std::exchange(other.fd_, -1);
        reset_ = other.reset_;
    }
    return *this;
}

void Event::Close() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

bool IsEventDescriptor(int descriptor) {
    if (descriptor < 0 || ::fcntl(descriptor, F_GETFD) < 0)
        return false;
    // readlink adds no terminator; the zeroed buffer and the byte held back provide it for strcmp.
    char target[64] = {};
    std::string link = "/proc/self/fd/" + std::to_string(descriptor);
    ssize_t length = ::readlink(link.c_str(), target, sizeof target - 1);
    return length >= 0 && std::strcmp(target, "anon_inode:[eventfd]") == 0;
}

Event Event::Adopt(int descriptor, EventReset reset) {
    // Only an eventfd may be adopted: anything else would be read from and written to as a counter.
    if (!IsEventDescriptor(descriptor))
        return Event();
    // On failure the descriptor is not closed and remains the caller's. O_NONBLOCK belongs to the
    // open file description, so it also takes effect for other processes sharing the event.
    int flags = ::fcntl(descriptor, F_GETFL);
    if (flags < 0 || ::fcntl(descriptor, F_SETFL, flags | O_NONBLOCK) < 0 ||
        ::fcntl(descriptor, F_SETFD, FD_CLOEXEC) < 0)
        return Event();
    return Event(descriptor, reset);
}

bool AddOneToEvent(int descriptor) {
    const std::uint64_t one = 1;
    for (;;) {
        ssize_t put = ::write(descriptor, &one, sizeof one);
        if (put == static_cast<ssize_t>(sizeof one))
            return true;
        if (put < 0 && errno == EINTR)
            continue;
        return false;
    }
}

// A counter at its maximum is signalled already.
bool Event::Set() { return AddOneToEvent(fd_) || errno == EAGAIN; }

// EAGAIN means the counter was already zero, which is the state asked for.
bool Event::Reset() { return TakeSignal(fd_) || errno == EAGAIN; }

// The answer can be out of date at once if another thread sets or consumes the event.
bool Event::IsSignalled() const {
    if (fd_ < 0)
        return false;
    pollfd fds{fd_, POLLIN, 0};
    int ready;
    do
        ready = ::poll(&fds, 1, 0);
    while (ready < 0 && errno == EINTR);
    return ready > 0 && (fds.revents & POLLIN);
}

int Event::Wait(int milliseconds) {
    WaitHandle handle = Handle();
    int result = WaitAny(std::span(&handle, 1), milliseconds);
    return result >= 0 ? 0 : result;
}

WaitHandle Event::Handle() const {
    return WaitHandle{fd_,
                      reset_ == EventReset::kAuto ? WaitKind::kAutoResetEvent : WaitKind::kManualResetEvent};
}

bool Event::SetInheritable(bool inheritable) {
    return fd_ >= 0 && ::fcntl(fd_, F_SETFD, inheritable ? 0 : FD_CLOEXEC) == 0;
}

// Both descriptors share one counter, so a Set through either is seen by both, while each Event
// closes its own. If the copy fails, the -1 yields an event that is not valid.
Event Event::Duplicate() const {
    if (fd_ < 0)
        return Event();
    return Event(::fcntl(fd_, F_DUPFD_CLOEXEC, 0), reset_);
}

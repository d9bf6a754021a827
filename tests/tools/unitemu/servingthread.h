// The thread an emulated unit serves its connections on, and the event that wakes it: to send what
// the unit queued from another thread, or to stop.
#pragma once

#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <utility>

class ServingThread {
  public:
    ServingThread() = default;
    ServingThread(const ServingThread &) = delete;
    ServingThread &operator=(const ServingThread &) = delete;
    ~ServingThread() {
        Stop();
        if (wake_ >= 0)
            ::close(wake_);
    }

    // Makes the wake event and starts the thread; false (and no thread) when the event cannot be made.
    template <class Serve> bool Start(Serve serve) {
        wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (wake_ < 0)
            return false;
        thread_ = std::thread(std::move(serve));
        return true;
    }
    // The descriptor the serving loop polls with its connections.
    int WakeDescriptor() const { return wake_; }
    void Wake() {
        if (wake_ >= 0)
            ::eventfd_write(wake_, 1);
    }
    // Takes a wake-up off the event; true when it asks the thread to stop.
    bool TakeWake() {
        eventfd_t value;
        ::eventfd_read(wake_, &value);
        return stop_;
    }
    bool Stopping() const { return stop_; }
    // Asks the thread to stop and waits for it; false when it was stopped before.
    bool Stop() {
        if (stop_.exchange(true))
            return false;
        Wake();
        if (thread_.joinable())
            thread_.join();
        return true;
    }

  private:
    std::atomic<bool> stop_{false};
    int wake_ = -1;
    std::thread thread_;
};

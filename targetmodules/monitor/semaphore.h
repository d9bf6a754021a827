// A semaphore of maximum count 1, created free or taken.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

class Semaphore {
  public:
    explicit Semaphore(bool free) : count_(free ? 1 : 0) {}

    // Waits at most the given seconds (-1 or any negative: for ever); true when acquired.
    bool Wait(int seconds) {
        std::unique_lock lock(mutex_);
        if (seconds < 0)
            released_.wait(lock, [this] { return count_ > 0; });
        else if (!released_.wait_for(lock, std::chrono::seconds(seconds), [this] { return count_ > 0; }))
            return false;
        count_ = 0;
        return true;
    }

    // Frees it (a second release of a free semaphore changes nothing).
    void Release() {
        {
            std::lock_guard lock(mutex_);
            count_ = 1;
        }
        released_.notify_one();
    }

  private:
    std::mutex mutex_;
    std::condition_variable released_;
    int count_;
};

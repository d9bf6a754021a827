/*
 * Runs a runnable on one std::thread, tracked by an atomic flag, and orders objects by descending
 * key.
 */
#include "support/events/thread.h"

#include <system_error>

int Object::Compare(const Object &other) const {
    int mine = Key();
    int theirs = other.Key();
    // Keys 5 and 3 give -1.
    return mine > theirs ? -1 : mine < theirs ? 1 : 0;
}

Thread::Thread(Runnable *runnable, bool ownsRunnable) : runnable_(runnable), ownsRunnable_(ownsRunnable) {}

Thread::~Thread() {
    // Must come before the delete, since the thread still uses the runnable.
    Stop();
    if (ownsRunnable_)
        delete runnable_;
}

int Thread::Start() {
    if (!runnable_ || thread_.joinable())
        return 0;
    try {
        // Running is set before the thread exists, so that IsRunning answers true from Start on.
        running_ = 1;
        thread_ = std::thread([this] {
            runnable_->Run();
            running_ = 0;
        });
    } catch (const std::system_error &) {
        running_ = 0;
        return 0;
    }
    return 1;
}

int Thread::Stop() {
    // Still joinable after Run returns by itself, so Start fails until this join.
    if (thread_.joinable()) {
        runnable_->Stop();
        thread_.join();
    }
    return 1;
}

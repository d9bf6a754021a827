// Threads that run a runnable object, and the small object root they share with the kernels' lists.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <thread>
#include <vector>

class Object {
  public:
    virtual ~Object() = default;
    virtual const char *ClassName() const { return "Object"; }
    // Orders two objects by key: -1 when this key is greater, 1 when it is smaller, 0 when equal.
    virtual int Compare(const Object &other) const;
    virtual int Key() const { return 0; }
};

// The body of a thread.
class Runnable {
  public:
    virtual ~Runnable() = default;
    // Runs on the thread until it is asked to stop.
    virtual void Run() = 0;
    // Asks Run to return; called from another thread.
    virtual void Stop() = 0;
};

class Thread : public Object {
  public:
    Thread(Runnable *runnable, bool ownsRunnable);
    // Stops and joins a thread that still runs, then deletes the runnable when it owns it.
    ~Thread() override;
    Thread(const Thread &) = delete;
    Thread &operator=(const Thread &) = delete;

    // Creates the thread, which runs the runnable's Run: 1, or 0 when it was already started and not
    // stopped, or no thread could be made.
    int Start();
    // Asks the runnable to stop and waits for the thread to end; 1.
    int Stop();
    // True while Run executes.
    bool IsRunning() const { return running_ != 0; }

  private:
    Runnable *runnable_;
    bool ownsRunnable_;
    std::thread thread_;
    std::atomic<int> running_{0};
};

// A list that owns its objects: clearing it (or destroying it) deletes every one.
class ObjectList {
  public:
    void Add(std::unique_ptr<Object> object) { objects_.push_back(std::move(object)); }
    void Clear() { objects_.clear(); }
    std::size_t Count() const { return objects_.size(); }
    Object *At(std::size_t index) const { return objects_[index].get(); }

  private:
    std::vector<std::unique_ptr<Object>> objects_;
};

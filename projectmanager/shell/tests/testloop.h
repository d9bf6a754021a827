// The main thread's event queue for the tests, and a recording application.
#pragma once

#include "projectmanager/shell/application.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace pwb {

class testLoop : public eventPoster {
  public:
    void Post(std::unique_ptr<shellEvent> event) override { PostAtInterrupt(std::move(event)); }
    void PostAtInterrupt(std::unique_ptr<shellEvent> event) override {
        std::lock_guard guard(lock_);
        queue_.push_back(std::move(event));
        wake_.notify_one();
    }
    // Handles events as they come until `done` holds; false when it did not within the limit.
    bool RunUntil(const std::function<bool()> &done,
                  std::chrono::milliseconds limit = std::chrono::milliseconds(20000)) {
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            std::unique_ptr<shellEvent> event;
            {
                std::unique_lock guard(lock_);
                // What `done` asks may change without an event (a flag set by another thread): it is
                // asked again every 10 ms, not only when an event comes or at the limit.
                const auto slice = std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(10));
                if (!wake_.wait_until(guard, slice, [&] { return !queue_.empty(); })) {
                    if (std::chrono::steady_clock::now() >= deadline)
                        return done();
                    continue;
                }
                event = std::move(queue_.front());
                queue_.pop_front();
            }
            event->Handle();
        }
        return true;
    }
    void KeepChild(ChildProcess child) override {
        std::lock_guard guard(lock_);
        children_.push_back(std::move(child));
    }
    // Waits for every child handed over.
    void WaitChildren() {
        std::lock_guard guard(lock_);
        for (ChildProcess &child : children_)
            child.Wait();
        children_.clear();
    }
    ~testLoop() override { WaitChildren(); }
    // Handles the events waiting now (and those they post).
    void RunPending() {
        for (;;) {
            std::unique_ptr<shellEvent> event;
            {
                std::lock_guard guard(lock_);
                if (queue_.empty())
                    return;
                event = std::move(queue_.front());
                queue_.pop_front();
            }
            event->Handle();
        }
    }

  private:
    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<std::unique_ptr<shellEvent>> queue_;
    std::vector<ChildProcess> children_;
};

class RecordingApplication : public shellApplication {
  public:
    void ClearLastFiles() override {
        lastFiles.clear();
        ++lastFilesCleared;
    }
    void AddLastFile(const std::string &path) override { lastFiles.push_back(path); }
    std::string EditorCommand(int kind) override { return kind == 1 ? "edit-general %f" : "edit-error +%l %f"; }
    int ShowErrorWindowPreference() override { return showErrorWindow; }
    bool AutomaticRaising() override { return automaticRaising; }
    bool HasMainProject() override { return mainProject; }
    kitui::Window *MainWindow() override { return mainWindow; }
    void IssueCommand(const std::string &selector, commandAttributes attributes) override {
        issued.push_back({selector, std::move(attributes)});
    }
    // The selectors of the commands issued so far.
    std::vector<std::string> IssuedSelectors() const {
        std::vector<std::string> selectors;
        for (const auto &[selector, attributes] : issued)
            selectors.push_back(selector);
        return selectors;
    }

    std::vector<std::string> lastFiles;
    int lastFilesCleared = 0;
    int showErrorWindow = 0;
    bool automaticRaising = false;
    bool mainProject = false;
    kitui::Window *mainWindow = nullptr;
    std::vector<std::pair<std::string, commandAttributes>> issued;
};

} // namespace pwb

/*
 * Wraps shell events for the kit's loop and keeps handed-over children until they are waited for.
 * A watched child is keyed by its descriptor, by which the loop's callback finds it again.
 */
#include "projectmanager/shell/kitposter.h"

namespace pwb {

namespace {

class shellKitEvent : public kitui::Event {
  public:
    explicit shellKitEvent(std::unique_ptr<shellEvent> event) : event_(std::move(event)) {}
    void Handle() override { event_->Handle(); }

  private:
    std::unique_ptr<shellEvent> event_;
};

} // namespace

kitEventPoster::~kitEventPoster() {
    for (auto &[descriptor, child] : children_) {
        // Only keys from zero up have a loop source. Its callback holds this poster's address, so
        // the source must go before the poster does.
        if (descriptor >= 0)
            wsys::RemoveLoopSource(descriptor);
        child.Wait();
    }
}

void kitEventPoster::Post(std::unique_ptr<shellEvent> event) {
    loop_.Post(std::make_unique<shellKitEvent>(std::move(event)));
}

void kitEventPoster::PostAtInterrupt(std::unique_ptr<shellEvent> event) {
    loop_.Post(std::make_unique<shellKitEvent>(std::move(event)));
}

void kitEventPoster::KeepChild(ChildProcess child) {
    int descriptor = child.Handle().fd;
    if (descriptor < 0 || !wsys::AddLoopSource(descriptor, [this, descriptor] {
            auto it = children_.find(descriptor);
            wsys::RemoveLoopSource(descriptor);
            if (it != children_.end()) {
                it->second.Wait();
                children_.erase(it);
            }
        })) {
        // Nothing to watch it by: it is waited for when the poster ends.
        children_.emplace(--unwatched_, std::move(child));
        return;
    }
    children_.emplace(descriptor, std::move(child));
}

} // namespace pwb

// The main thread's event queue on the kit's loop: shell events become kit events (posting is safe
// from any thread), and each child handed over is waited for by the loop once its process descriptor
// becomes readable, so none is left a zombie.
#pragma once

#include "platform/kitui/events.h"
#include "projectmanager/shell/application.h"

#include <map>

namespace pwb {

class kitEventPoster : public eventPoster {
  public:
    explicit kitEventPoster(kitui::EventLoop &loop) : loop_(loop) {}
    // Stops watching the children still kept and waits for them.
    ~kitEventPoster() override;
    kitEventPoster(const kitEventPoster &) = delete;
    kitEventPoster &operator=(const kitEventPoster &) = delete;

    void Post(std::unique_ptr<shellEvent> event) override;
    void PostAtInterrupt(std::unique_ptr<shellEvent> event) override;
    void KeepChild(ChildProcess child) override;
    std::size_t KeptChildren() const { return children_.size(); }

  private:
    kitui::EventLoop &loop_;
    std::map<int, ChildProcess> children_; // by process descriptor (below -1: not watched)
    int unwatched_ = -1;
};

} // namespace pwb

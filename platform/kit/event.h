// Client events: posted now, handled later on the same thread, in the order posted.
#pragma once

#include "platform/kit/name.h"

#include <deque>
#include <functional>

namespace kit {

struct ClientEvent {
    int code = 0;
    Name first, second, third;
    friend bool operator==(const ClientEvent &, const ClientEvent &) = default;
};

class EventQueue {
  public:
    void Post(const ClientEvent &event) { pending_.push_back(event); }
    bool IsEmpty() const { return pending_.empty(); }
    // Takes the oldest event out of the queue; false when there is none.
    bool Take(ClientEvent &event);
    // Hands every event to the handler, also those that the handler posts meanwhile.
    void ProcessAll(const std::function<void(const ClientEvent &)> &handler);

  private:
    std::deque<ClientEvent> pending_;
};

} // namespace kit

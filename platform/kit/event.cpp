/*
 * Hands queued events out oldest first, each copied and removed before its handler runs, so
 * handlers may post.
 */
#include "platform/kit/event.h"

namespace kit {

bool EventQueue::Take(ClientEvent &event) {
    if (pending_.empty())
        return false;
    event = pending_.front();
    pending_.pop_front();
    return true;
}

void EventQueue::ProcessAll(const std::function<void(const ClientEvent &)> &handler) {
    ClientEvent e;
    while (Take(e))
        handler(e);
}

} // namespace kit

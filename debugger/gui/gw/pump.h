// The Gw message pump: what the windowed front end hands to its GuiEventDispatcher, over the window
// layer's pump operations.
#pragma once

#include "platform/window/window.h"
#include "support/events/dispatcher.h"

class GwMessagePump : public MessagePump {
  public:
    // The layer's descriptor (an epoll set over the display connection and the layer's queue), after
    // a flush: the dispatcher asks just before it sleeps, so drawing reaches the screen.
    WaitHandle Handle() override;
    bool IsMessagePending() override;
    WindowMessage *TakeMessage() override;
    void TranslateAndDispatch(WindowMessage *message) override;

  private:
    WindowMessage current_;
};

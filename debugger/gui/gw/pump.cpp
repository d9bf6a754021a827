#include "debugger/gui/gw/pump.h"

WaitHandle GwMessagePump::Handle() { return WaitHandle{wsys::PumpDescriptor(), WaitKind::kDescriptor}; }

bool GwMessagePump::IsMessagePending() { return wsys::IsMessagePending(); }

WindowMessage *GwMessagePump::TakeMessage() { return wsys::TakeMessage(&current_) ? &current_ : nullptr; }

void GwMessagePump::TranslateAndDispatch(WindowMessage *message) {
    if (message)
        wsys::TranslateAndDispatch(*message);
}

#include "debugger/gui/gw/pump.h"

#include "debugger/gui/gw/gw.h"

#include <exception>

WaitHandle GwMessagePump::Handle() { return WaitHandle{wsys::PumpDescriptor(), WaitKind::kDescriptor}; }

bool GwMessagePump::IsMessagePending() { return wsys::IsMessagePending(); }

WindowMessage *GwMessagePump::TakeMessage() { return wsys::TakeMessage(&current_) ? &current_ : nullptr; }

// Every message of the windowed debugger is dispatched here: a handler (a menu entry, a button, a
// dialog's) that ends with an exception is reported in the error box, and the debugger goes on.
void GwMessagePump::TranslateAndDispatch(WindowMessage *message) {
    if (!message)
        return;
    try {
        wsys::TranslateAndDispatch(*message);
    } catch (const std::exception &e) {
        gwErrorReporter.Error("%s", e.what());
    }
}

// Input held back while a program is busy with one task.
#pragma once

#include <functional>

#include "platform/window/backend.h"

namespace wsys {

// While a gate is set, input it does not pass is left unread, in order, and is read (given its
// target then) once the gate is cleared (an empty function). A program busy with one task reads what
// must act at once without taking the keys typed for what comes after.
void SetInputGate(std::function<bool(const InputEvent &)> passes);

} // namespace wsys

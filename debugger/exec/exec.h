// The execution layer of the debugger: debug events and the event table, timers and `wait`.
#pragma once

#include <cstdint>

class AddressSpace;
class EventObject;
class ExpressionScope;
class ScopePath;

// What this layer needs from the target connection above it.
struct ExecHooks {
    // The kernel of a connected space as the event object a `wait` waits on; none without one.
    EventObject *(*kernelEventObject)(AddressSpace *space);
    // Evaluates a breakpoint's expression as an object in the scope: its address, its size in bytes
    // and the position of its definition (empty for a computed value). The default reads a name
    // (a variable, a function or a linker symbol); the typed-value evaluation replaces it.
    void (*evaluateAddress)(ExpressionScope &scope, const char *text, std::uint32_t *address,
                            std::uint32_t *size, ScopePath *position);
};
extern ExecHooks execHooks;

// Fills the hooks of the layers below that reach events and tasks, and supplies the command rows of
// this layer (`events`, `timer`, `wait`). Called once at start-up, before the command table is made.
void InstallExec();

void EventsCommand();
extern const char kEventsHelp[];

// The execution layer of the debugger: debug events and the event table, timers and `wait`.
#pragma once

#include <memory>

class AddressSpace;
class EventObject;
class ScopePath;

// What this layer needs from the target connection above it.
struct ExecHooks {
    // The kernel of a connected space as the event object a `wait` waits on; none without one.
    EventObject *(*kernelEventObject)(AddressSpace *space);
    // The source position a statement text names, as the `statement` command reads it.
    std::shared_ptr<ScopePath> (*parseStatement)(const char *text);
};
extern ExecHooks execHooks;

// Fills the hooks of the layers below that reach events and tasks, and supplies the command rows of
// this layer (`events`, `timer`, `wait`). Called once at start-up, before the command table is made.
void InstallExec();

void EventsCommand();
extern const char kEventsHelp[];

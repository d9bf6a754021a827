// The execution layer of the debugger: debug events and the event table, timers and `wait`.
#pragma once

class AddressSpace;
class EventObject;

// What this layer needs from the target connection above it.
struct ExecHooks {
    // The kernel of a connected space as the event object a `wait` waits on; none without one.
    EventObject *(*kernelEventObject)(AddressSpace *space);
    // Whether a `stop` of the space still waits for the target's answer.
    bool (*stopAwaited)(AddressSpace *space);
    // What else of the space a `wait` waits on (a host I/O request waiting for a named pipe); none.
    EventObject *(*hostEventObject)(AddressSpace *space);
};
extern ExecHooks execHooks;

// Fills the hooks of the layers below that reach events and tasks, and supplies the command rows of
// this layer (`events`, `break`, `watch`, `wait`, `timer`, `go`, `step`, `stepout`, `stop`). Called once at
// start-up, before the command table is made.
void InstallExec();

void EventsCommand();
extern const char kEventsHelp[];

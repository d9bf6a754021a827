#include "debugger/exec/exec.h"

#include <algorithm>
#include <string>
#include <vector>

#include "debugger/engine/addressspace.h"
#include "debugger/engine/commands.h"
#include "debugger/engine/output.h"
#include "debugger/engine/spacehooks.h"
#include "debugger/engine/textformat.h"
#include "debugger/exec/breakpoints.h"
#include "debugger/exec/events.h"
#include "debugger/exec/profile.h"
#include "debugger/exec/stepping.h"
#include "debugger/exec/timers.h"
#include "debugger/symbols/programhooks.h"
#include "debugger/values/task.h"

ExecHooks execHooks = {
    .kernelEventObject = [](AddressSpace *) -> EventObject * { return nullptr; },
    .stopAwaited = [](AddressSpace *) { return false; },
    .hostEventObject = [](AddressSpace *) -> EventObject * { return nullptr; },
};

namespace {

// The events of the table, oldest id first: a session read back makes them in that order, so that
// each gets its id again in a table that starts empty.
std::vector<DebugEvent *> EventsByAge() {
    std::vector<DebugEvent *> found;
    EventTable &events = Events();
    for (DebugEvent *event = events.First(); event; event = events.Next())
        if (!event->removed)
            found.push_back(event);
    events.End();
    std::sort(found.begin(), found.end(),
              [](DebugEvent *a, DebugEvent *b) { return a->eventid < b->eventid; });
    return found;
}

std::string SessionName(std::int32_t eventid) { return "event_" + std::to_string(eventid); }

// Every event's line, then the links between them, each naming the variable its event was read
// back into. With more than one space, each line names its space by the variable of the space's
// line (the space made last is the current one while the session is read back).
void WriteEventLines(std::FILE *file, bool nameSpaces) {
    const std::vector<DebugEvent *> events = EventsByAge();
    for (DebugEvent *event : events) {
        auto *breakpoint = dynamic_cast<BreakpointEvent *>(event);
        if (!breakpoint) {
            event->WriteSession(SessionName(event->eventid).c_str(), file);
            continue;
        }
        const std::string where =
            nameSpaces && event->space ? FormatText("-space (space_%d) ", event->space->spaceid) : "";
        std::fputs(breakpoint->SessionLine(SessionName(event->eventid).c_str(), where).c_str(), file);
    }
    auto written = [](std::int32_t id) {
        DebugEvent *linked = Events().Find(id);
        return linked && !linked->removed && linked->IsUserBreakpoint();
    };
    for (DebugEvent *event : events)
        if (auto *breakpoint = dynamic_cast<BreakpointEvent *>(event))
            std::fputs(breakpoint->SessionLinks(SessionName(event->eventid).c_str(), written).c_str(), file);
}

} // namespace

void InstallExec() {
    InstallValues();
    spaceHooks.deleteSpaceEvents = [](AddressSpace *space) { Events().RemoveSpaceEvents(space); };
    taskHooks.removeTaskEvents = [](DebugTask *task) { Events().RemoveTaskEvents(task); };
    programHooks.removeProgramEvents = [](DebugProgram *program) { Events().RemoveProgramEvents(program); };
    programHooks.updateProgramEvents = [](DebugProgram *program) {
        std::vector<int> failed;
        EventTable &events = Events();
        for (DebugEvent *event = events.First(); event; event = events.Next()) {
            if (event->program != program || event->removed || event->Update())
                continue;
            failed.push_back(event->eventid);
            if (event->space && event->space->events)
                event->space->events->Disable(event);
        }
        events.End();
        return failed;
    };
    programHooks.updateSpaceEvents = [](AddressSpace *space) {
        // After a restart, a reset or a start state the user's breakpoints follow their program
        // locations; every other event of the space goes. A breakpoint bound to a frame cannot
        // follow: its frame is gone with the run.
        std::vector<int> failed;
        EventTable &events = Events();
        for (DebugEvent *event = events.First(); event; event = events.Next()) {
            if (event->space != space || event->removed)
                continue;
            if (!event->IsUserBreakpoint()) {
                event->removed = 1;
                continue;
            }
            const auto *breakpoint = dynamic_cast<const BreakpointEvent *>(event);
            if (breakpoint && breakpoint->frameSpecific) {
                // Said once: when it was disabled for its frame, there is nothing more to say.
                if (!event->enabled)
                    continue;
            } else if (event->Update()) {
                continue;
            }
            failed.push_back(event->eventid);
            if (event->space->events)
                event->space->events->Disable(event);
        }
        events.End();
        return failed;
    };
    programHooks.purgeEvents = [] {
        if (!Events().Walking())
            Events().Purge();
    };
    spaceHooks.writeSessionEvents = WriteEventLines;
    SetCommandHandler("break", BreakCommand, kBreakHelp);
    SetCommandHandler("watch", BreakCommand, kWatchHelp);
    SetCommandHandler("go", GoCommand, kGoHelp);
    SetCommandHandler("step", StepCommand, kStepHelp);
    SetCommandHandler("stepout", StepOutCommand, kStepOutHelp);
    SetCommandHandler("stop", StopCommand, kStopHelp);
    SetCommandHandler("events", EventsCommand, kEventsHelp);
    SetCommandHandler("wait", WaitCommand, kWaitHelp);
    SetCommandHandler("timer", TimerCommand, kTimerHelp);
    InstallProfiler();
}

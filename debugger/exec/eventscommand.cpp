// The `events` command: lists, removes, enables and disables debug events.
#include <optional>

#include "debugger/engine/addressspace.h"
#include "debugger/engine/debugger.h"
#include "debugger/engine/output.h"
#include "debugger/engine/spacetable.h"
#include "debugger/exec/events.h"
#include "debugger/exec/exec.h"
#include "debugger/symbols/program.h"
#include "debugger/symbols/statement.h"
#include "debugger/values/task.h"
#include "support/cl/cl.h"

// Parses the options, looks up the object that narrows the selection, then goes once through the
// event table and applies one action to each selected event: mark for removal, disable, enable or
// describe. Marked events stay linked during the loop; a single Purge deletes them afterwards, or
// the end of the protected walk does if one is in progress. The number of selected events becomes
// the command's result.
const char kEventsHelp[] =
    "events [eid] -s[tatement] s -address addr -space s -p[rogram] p -t[ask] t -a[ll] -r[emove] -e[nable] "
    "-d[isable]\n"
    "  event management command\n"
    "  default is to list information on specified events\n"
    "  -s[tatement] just events set on defined statement\n"
    "  -address just events set on defined address\n"
    "  -space just events on defined address space\n"
    "  -t[ask] just events on defined task\n"
    "  -p[rogram] just events on defined program\n"
    "  -a[ll] events\n"
    "  -r[emove] specified events\n"
    "  -d[isable] specified events\n"
    "  -e[nable] specified events\n";

void EventsCommand() {
    std::int32_t eventid = 0, hasAddress = 0, address = 0, hasStatement = 0, hasSpace = 0, spaceId = 0,
                 hasTask = 0, taskId = 0, hasProgram = 0, programId = 0, all = 0, remove = 0, enable = 0,
                 disable = 0;
    const char *statement = nullptr;
    const CLArgSpec idSpec[] = {{kCLArgInt, &eventid}};
    const CLArgForm forms[] = {{0, nullptr}, {1, idSpec}};
    const CLArgSpec flag = {kCLArgFlag, nullptr};
    const CLOption options[] = {
        {"address", &hasAddress, {kCLArgInt, &address}},
        {"s", &hasStatement, {kCLArgString, &statement}},
        {"statement", &hasStatement, {kCLArgString, &statement}},
        {"space", &hasSpace, {kCLArgInt, &spaceId}},
        {"t", &hasTask, {kCLArgInt, &taskId}},
        {"task", &hasTask, {kCLArgInt, &taskId}},
        {"p", &hasProgram, {kCLArgInt, &programId}},
        {"program", &hasProgram, {kCLArgInt, &programId}},
        {"a", &all, flag},
        {"all", &all, flag},
        {"r", &remove, flag},
        {"remove", &remove, flag},
        {"e", &enable, flag},
        {"enable", &enable, flag},
        {"d", &disable, flag},
        {"disable", &disable, flag},
    };
    const CLArgDescriptor descriptor = {2, forms, static_cast<int>(std::size(options)), options};
    // The result is the index of the form that matched: 0 is the empty form, 1 the form with an
    // event id, so `events 5` sets named and leaves 5 in eventid.
    bool named = clparseargs(&descriptor, 0, nullptr) == 1;

    // The one selection that applies, looked up first so that unknown ids fail before anything.
    std::optional<ScopePath> location;
    DebugTask *task = nullptr;
    AddressSpace *space = nullptr;
    DebugProgram *program = nullptr;
    if (hasStatement)
        location = ParseStatement(statement);
    else if (hasTask)
        task = Tasks().Get(taskId);
    else if (hasSpace)
        space = theDebugger->spaceTable->Find(spaceId);
    else if (hasProgram)
        program = Programs().Get(programId);

    theDebugger->spaceTable->CheckConnections();
    EventTable &events = Events();
    bool marked = false;
    std::int32_t count = 0; // the events selected: the command's result
    for (DebugEvent *event = events.First(); event; event = events.Next()) {
        // An id outranks the other selectors, and -space can narrow it further. With no selector a
        // plain `events` takes every event, but `events -r` takes none: all is 0 and remove is 1,
        // so -all has to be given explicitly.
        bool selected;
        if (named)
            selected = event->eventid == eventid && (!hasSpace || event->space == space);
        else if (hasAddress)
            selected = event->MatchesAddress(static_cast<std::uint32_t>(address)) != 0;
        else if (hasStatement)
            selected = location && event->MatchesStatement(*location) != 0;
        else if (hasTask)
            selected = event->task == task;
        else if (hasSpace)
            selected = event->space == space;
        else if (hasProgram)
            selected = event->program == program;
        else
            selected = all || !(remove || enable || disable);
        if (!selected)
            continue;
        // Events already marked as removed are counted too, although the listing below leaves them
        // out.
        ++count;
        if (remove) {
            // Only marked here: Remove could unlink the event at once and move the cursor on to
            // its successor, which Next would then skip.
            event->removed = 1;
            marked = true;
        } else if (disable) {
            if (event->space && event->space->events) {
                // Withdraw records an event's place only while it is enabled or holds a debug-unit
                // id, so it comes before Disable can change that state.
                events.Withdraw(event);
                event->space->events->Disable(event);
            }
        } else if (enable) {
            EnableEvent(event);
        } else if (!event->removed) {
            event->Describe(named ? 1 : 0);
            DebugOutput("\n");
        }
    }
    events.End();
    // A `when` action may run this command while ProcessOne is still using the event that was hit,
    // so during a walk the deletion is left to EndWalk.
    if (marked && !events.Walking())
        events.Purge();
    clsetresultint(count);
}

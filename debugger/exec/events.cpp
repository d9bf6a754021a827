#include "debugger/exec/events.h"

#include <algorithm>
#include <vector>

#include "debugger/engine/addressspace.h"
#include "debugger/engine/debugcontext.h"
#include "debugger/engine/debugger.h"
#include "debugger/engine/output.h"
#include "debugger/engine/spacetable.h"
#include "debugger/engine/textformat.h"
#include "debugger/symbols/program.h"
#include "debugger/values/frames.h"
#include "debugger/values/task.h"
#include "support/base/scopeexit.h"
#include "support/cl/cl.h"
#include "support/cl/clwhen.h"

namespace {

std::int32_t Signed(std::uint32_t word) { return static_cast<std::int32_t>(word); }

} // namespace

EventTable &Events() {
    static EventTable table;
    return table;
}

void DefinePseudoEventVariables() {
    for (const PseudoEvent &event : kPseudoEvents)
        clsetintvariable(event.name, event.id);
}

EventTable::~EventTable() {
    // At exit every remaining event goes; their destructors may still call into the table.
    for (DebugEvent *event = head_; event; event = event->next)
        event->removed = 1;
    Purge();
}

// ---- Adding, finding and removing ----

void EventTable::ResolveLinks(DebugEvent *event) {
    if (event->enableId != -1) {
        DebugEvent *target = Find(event->enableId);
        if (!target) {
            FormatError(25, "invalid enable id");
            RaiseError();
        }
        if (target->hwId != kNoHardwareId) {
            event->hardware = 1;
            event->enableHwId = target->hwId;
        }
    }
    if (event->disableId != -1) {
        DebugEvent *target = Find(event->disableId);
        if (!target) {
            FormatError(25, "invalid disable id");
            RaiseError();
        }
        if (target->hwId != kNoHardwareId) {
            event->hardware = 1;
            event->disableHwId = target->hwId;
        }
    }
}

void EventTable::Add(DebugEvent *event) {
    ResolveLinks(event);
    if (event->space && event->space->events)
        event->space->events->Set(event);
    std::int32_t id;
    if (!freeIds_.empty()) {
        id = *freeIds_.begin();
        freeIds_.erase(freeIds_.begin());
    } else {
        id = nextId_++;
    }
    event->eventid = id;
    event->next = head_;
    head_ = event;
    byId_[id] = event;
}

void EventTable::Modify(DebugEvent *event) {
    if (!Find(event->eventid)) {
        FormatError(25, "invalid event id");
        RaiseError();
    }
    ResolveLinks(event);
    if (event->enabled && event->space && event->space->events)
        event->space->events->Set(event);
}

DebugEvent *EventTable::Find(std::int32_t eventid) const {
    auto found = byId_.find(eventid);
    return found == byId_.end() ? nullptr : found->second;
}

void EventTable::ClearLinksTo(std::int32_t eventid) {
    for (DebugEvent *event = head_; event; event = event->next) {
        if (event->enableId == eventid)
            event->enableId = -1;
        if (event->disableId == eventid)
            event->disableId = -1;
    }
}

void EventTable::Unlink(DebugEvent *event) {
    DebugEvent **link = &head_;
    while (*link && *link != event)
        link = &(*link)->next;
    if (*link)
        *link = event->next;
    if (cursor_ == event)
        cursor_ = event->next;
    if (walkCursor_ == event)
        walkCursor_ = event->next;
    auto found = byId_.find(event->eventid);
    if (found != byId_.end() && found->second == event) {
        byId_.erase(found);
        freeIds_.insert(event->eventid);
    }
    event->next = nullptr;
}

void EventTable::Mark(DebugEvent *event) {
    event->removed = 1;
    purgePending_ = 1;
}

void EventTable::Destroy(DebugEvent *event) { delete event; }

int EventTable::Remove(std::int32_t eventid) {
    DebugEvent *event = Find(eventid);
    if (!event)
        return 0;
    ClearLinksTo(eventid);
    if (walking_ || purging_) {
        // A walk or a purge is in progress: the event goes when it ends.
        Mark(event);
        return 1;
    }
    Withdraw(event);
    Unlink(event);
    Destroy(event);
    return 1;
}

template <typename Owns> void EventTable::RemoveWhere(Owns owns) {
    for (DebugEvent *event = head_; event; event = event->next)
        if (owns(event))
            Mark(event);
    if (!walking_)
        Purge();
}

void EventTable::RemoveSpaceEvents(AddressSpace *space) {
    RemoveWhere([space](DebugEvent *e) { return e->space == space; });
    ForgetWithdrawn(space);
}

void EventTable::RemoveProgramEvents(DebugProgram *program) {
    RemoveWhere([program](DebugEvent *e) { return e->program == program; });
}

void EventTable::RemoveTaskEvents(DebugTask *task) {
    RemoveWhere([task](DebugEvent *e) { return e->task == task; });
}

void EventTable::Purge() {
    // Destructors may remove further events: those are only marked while the purge runs, and the
    // next round takes them. Every event is unlinked, and every link naming it cleared, before its
    // destructor runs, so each is destroyed exactly once.
    if (purging_)
        return;
    purging_ = 1;
    ScopeExit done([this] { purging_ = 0; });
    for (;;) {
        std::vector<DebugEvent *> doomed;
        for (DebugEvent *event = head_; event; event = event->next)
            if (event->removed)
                doomed.push_back(event);
        if (doomed.empty())
            break;
        for (DebugEvent *event : doomed) {
            Withdraw(event);
            ClearLinksTo(event->eventid);
            Unlink(event);
        }
        for (DebugEvent *event : doomed)
            Destroy(event);
    }
}

// ---- Iteration ----

DebugEvent *EventTable::First() {
    cursor_ = head_;
    return cursor_;
}

DebugEvent *EventTable::Next() {
    if (cursor_)
        cursor_ = cursor_->next;
    return cursor_;
}

DebugEvent *EventTable::BeginWalk() {
    purgePending_ = 0;
    walking_ = 1;
    walkCursor_ = head_;
    while (walkCursor_ && walkCursor_->removed)
        walkCursor_ = walkCursor_->next;
    return walkCursor_;
}

DebugEvent *EventTable::NextWalk() {
    if (walkCursor_)
        walkCursor_ = walkCursor_->next;
    while (walkCursor_ && walkCursor_->removed)
        walkCursor_ = walkCursor_->next;
    return walkCursor_;
}

void EventTable::EndWalk() {
    Purge();
    purgePending_ = 0;
    walking_ = 0;
    walkCursor_ = nullptr;
}

void EventTable::SignalWait(std::int32_t id, bool targetReport) {
    // Every report stands for a stop of its own, except those of the events one stop hit.
    if (targetReport && !(inStop_ && stopAnswered_)) {
        lastReport = id;
        stopAnswered_ = inStop_;
    }
    if (waiting && (waitedId == -1 || waitedId == id)) {
        satisfied = 1;
        waitedId = id;
    }
}

// ---- Hit processing ----

namespace {

// Whether the event may claim a stop: an enabled one, or one whose debug-unit resource the unit may
// have enabled itself (through another event's enable link). A disabled event of the debugger's own
// never claims a stop, also where another event stopped the target.
bool Armed(const DebugEvent *event) { return event->enabled || event->hwId != kNoHardwareId; }

// Whether a code breakpoint or a watch of that place claims the reported stop (a code stop's
// address in its range, an access of its kind overlapping its bytes).
bool PlaceMatches(std::uint32_t type, std::int32_t low, std::int32_t high, int range, int inverted, const StopReport &report) {
    const std::int32_t at = Signed(report.address);
    if (report.kind == 1) {
        if (type != kEventCode)
            return false;
        if (range && !inverted)
            return low <= at && at <= high;
        if (range && inverted)
            return at < low || at > high;
        return low == at;
    }
    if (report.kind != 2 || type < kEventRead || type > kEventAccess)
        return false;
    // A told access takes the watches of its kind whose range overlaps its bytes; an access of
    // unknown kind and length, those whose range holds its address.
    if (report.access == 0 && type == kEventWrite)
        return false;
    if (report.access == 1 && type == kEventRead)
        return false;
    const std::int64_t last = static_cast<std::int64_t>(at) + (report.length ? report.length : 1) - 1;
    return low <= last && at <= high;
}

} // namespace

bool EventTable::Matches(DebugEvent *event, const StopReport &report) {
    const std::uint32_t address = report.address;
    const std::int32_t unitId = report.unitId;
    std::int32_t at = Signed(address);
    std::int32_t low = Signed(event->low);
    switch (report.kind) {
    case 1:
        return Armed(event) &&
               PlaceMatches(event->type, low, Signed(event->high), event->range, event->inverted, report);
    case 2:
        if (!Armed(event))
            return false;
        if (event->type >= kEventRead && event->type <= kEventAccess)
            return PlaceMatches(event->type, low, Signed(event->high), event->range, event->inverted, report);
        if (event->type == kEventValue) {
            if (low != at || !event->space || !event->space->memory)
                return false;
            return Signed(event->space->memory->PeekWord(address, 0)) == event->dataValue;
        }
        return false;
    case 3:
        return event->type == kEventTrigger && unitId != kNoHardwareId && unitId == event->hwId;
    default:
        return false;
    }
}

void EventTable::Withdraw(const DebugEvent *event) {
    if (event->space && Armed(event))
        withdrawn_.push_back({event->space, event->type, Signed(event->low), Signed(event->high), event->range,
                              event->inverted});
}

bool EventTable::Withdrawn(const AddressSpace *space, std::span<const StopReport> reports) const {
    return !reports.empty() && std::all_of(reports.begin(), reports.end(), [&](const StopReport &report) {
        return std::any_of(withdrawn_.begin(), withdrawn_.end(), [&](const WithdrawnPlace &place) {
            return place.space == space &&
                   PlaceMatches(place.type, place.low, place.high, place.range, place.inverted, report);
        });
    });
}

void EventTable::ForgetWithdrawn(const AddressSpace *space) {
    std::erase_if(withdrawn_, [space](const WithdrawnPlace &place) { return place.space == space; });
}

bool DebugEvent::Qualifies(const DebugTask *task) const {
    const std::int32_t wptr = task ? task->Wptr() : Signed(0x80000000u);
    return wptrLow <= wptr && wptr <= wptrHigh;
}

HitResult EventTable::ProcessHit(AddressSpace *space, DebugTask *task, int kind, std::int32_t unitId,
                                 std::uint32_t address) {
    StopReport report;
    report.kind = kind;
    report.unitId = unitId;
    report.address = address;
    return ProcessHits(space, task, std::span<const StopReport>(&report, 1));
}

HitResult EventTable::ProcessHits(AddressSpace *space, DebugTask *task, std::span<const StopReport> reports) {
    HitResult result;
    inStop_ = true;
    stopAnswered_ = false;
    ScopeExit endStop([this] { inStop_ = false; });
    for (const StopReport &report : reports) {
        ScopeExit endWalk([this] { EndWalk(); });
        for (DebugEvent *event = BeginWalk(); event; event = NextWalk())
            if (event->space == space && event->TakesHits() && Matches(event, report))
                ProcessOne(event, task, &result);
    }
    // One event that stops the target keeps it stopped: the others' wish to run on yields to it.
    if (result.stopped) {
        result.resume = false;
        // A step still under way in the space ends here too: it would otherwise stop the target
        // long after, wherever execution next reaches the place it was armed for. Under a walk of
        // its own, so that a step that goes (a stepout) is only marked while the list is walked.
        ScopeExit endWalk([this] { EndWalk(); });
        for (DebugEvent *event = BeginWalk(); event; event = NextWalk())
            if (event->space == space && !event->removed)
                event->Interrupted();
    }
    return result;
}

void EventTable::ProcessOne(DebugEvent *event, DebugTask *task, HitResult *result) {
    result->matched = true;
    if (!event->Qualifies(task)) {
        result->resume = true;
        return;
    }
    // Every event's hits are counted here, those of the debug unit's resources too: the unit's
    // comparators start their count again after any stop, so that `-c N` would mean "N hits in a
    // row" there and "N hits" on every other target.
    if (event->count != 0 && --event->count != 0) {
        result->resume = true;
        return;
    }
    if (event->action != kActionStop)
        return;
    if (event->oneShot)
        Mark(event);
    // A link the debug unit does not follow itself (its target holds no unit resource, as a
    // disabled event on the JTAG unit does not) is followed here, whatever kind of event it names.
    if (event->enableId != -1 && event->enableHwId == kNoHardwareId) {
        DebugEvent *linked = Find(event->enableId);
        if (linked && !linked->enabled)
            EnableEvent(linked);
    }
    if (event->disableId != -1 && event->disableHwId == kNoHardwareId) {
        DebugEvent *linked = Find(event->disableId);
        if (linked && linked->enabled && linked->space && linked->space->events)
            linked->space->events->Disable(linked);
    }
    if (!event->Hit(task)) {
        result->resume = true;
        return;
    }
    if (!event->continueAfter)
        result->stopped = true;
    if (task) {
        if (event->suspend)
            task->Suspend(event->reason);
        else
            task->SetStopped(event->reason);
    }
    std::int32_t id = event->eventid;
    SignalWait(id);
    if (ExecuteWhen(id, task))
        return;
    // The event may have been removed by now (only marked: it lives until the walk ends).
    std::string text;
    if (event->continueAfter) {
        text =
            "Notification: " + (task ? task->DescribeEventHit() : std::string("address space hit event"));
        result->resume = true;
    } else {
        text = task ? task->DescribeStop() : std::string("address space stopped");
    }
    char name[256] = "";
    int length = event->FormatName(name, sizeof name);
    text +=
        " by " + std::string(name, static_cast<std::size_t>(std::max(0, std::min(length, 255)))) + "\n";
    if (theDebugger)
        theDebugger->Notify(text);
}

void EnableEvent(DebugEvent *event) {
    // An event that takes no hits any more (a step that ended) is only marked: armed, it would
    // stop the target where nothing claims the stop.
    if (!event->TakesHits()) {
        event->enabled = 1;
        return;
    }
    if (event->space && event->space->events)
        event->space->events->Enable(event);
}

int ExecuteWhen(std::int32_t eventid, DebugTask *task) {
    DebugContext &context = *theDebugger->spaceTable->context;
    context.Push();
    ScopeExit pop([&] { context.Pop(); });
    if (task && task->space) {
        // The action runs where the task stopped: in the program of its innermost stop frame.
        if (const Frame *last = task->LastStopFrame(); last && last->section && last->section->program)
            context.SetProgram(last->section->program->programid);
        context.SetSpace(task->space->spaceid);
        context.SetTask(task->taskid);
    }
    int saved = theDebugger->inCommand;
    theDebugger->inCommand = 1;
    ScopeExit restore([&] { theDebugger->inCommand = saved; });
    int found = 0;
    if (!clsignalevent(eventid, &found))
        DebugOutput(FormatText("executing when %d-", eventid) + clerrorreport());
    return found;
}

#include "debugger/exec/timers.h"

#include <algorithm>
#include <cstdint>

#include "debugger/engine/addressspace.h"
#include "debugger/engine/debugger.h"
#include "debugger/engine/output.h"
#include "debugger/engine/spacetable.h"
#include "debugger/engine/textformat.h"
#include "debugger/exec/events.h"
#include "debugger/exec/exec.h"
#include "support/cl/cl.h"
#include "support/cl/clwhen.h"

const char kTimerHelp[] = "timer [id] -c[reate] period -o[ne] -r[emove] -e[nable] -d[isable] -all\n"
                          "  timer management command\n"
                          "  default is to list information on specified timers\n"
                          "  -c[reate] period (milliseconds)\n"
                          "  -all timers\n"
                          "  -o[ne] one-shot\n"
                          "  -r[emove] specified events\n"
                          "  -d[isable] specified events\n"
                          "  -e[nable] specified events\n";
const char kWaitHelp[] = "wait for an event\n"
                         "  returns eventid as result\n";

namespace {

// The waits in progress (a `when` body may wait again), so that a timer taken out of service leaves
// their wait sets too.
std::vector<EventDispatcher *> activeWaits;
// How many timer firings are on the stack: a dispatch timer or an entry is freed only when none is,
// since a `when` body of a firing may disable or remove its own timer.
int firingDepth = 0;
// Dispatch timers taken out of service, freed when no firing is on the stack.
std::vector<std::unique_ptr<DebugTimer>> retired;

// Takes the entry's dispatch timer out of every dispatcher and keeps it until it can be freed.
void Retire(TimerEntry &entry) {
    if (!entry.timer)
        return;
    entry.timer->removeRequested = 1;
    if (theDebugger && theDebugger->dispatcher)
        theDebugger->dispatcher->RemoveTimer(entry.timer.get());
    entry.timer->StopThread();
    LeaveWaits(entry.timer.get());
    retired.push_back(std::move(entry.timer));
}

void FreeRetired() {
    if (firingDepth == 0)
        retired.clear();
}

[[noreturn]] void CannotSetTimer() {
    FormatError(20, "can't set timer, max timers=20");
    RaiseError();
}

} // namespace

void LeaveWaits(EventObject *object) {
    for (EventDispatcher *wait : activeWaits)
        wait->RemoveEventObject(object);
}

// ---- DebugTimer and TimerEntry ----

int DebugTimer::HandleEvent(WaitHandle) {
    if (!ready_) {
        ready_ = 1;
        return 1;
    }
    ready_ = 0;
    entry_->Fire(); // may retire this timer: nothing of it is touched afterwards
    return 1;
}

bool TimerEntry::Enable() {
    if (running)
        return true;
    auto made = std::make_unique<DebugTimer>(period, this);
    if (!theDebugger || !theDebugger->dispatcher || !theDebugger->dispatcher->AddTimer(made.get()))
        return false;
    timer = std::move(made);
    for (EventDispatcher *wait : activeWaits)
        wait->AddEventObject(timer.get());
    running = 1;
    return true;
}

void TimerEntry::Disable() {
    if (!running)
        return;
    Events().SignalWait(id, false);
    Retire(*this);
    running = 0;
}

void TimerEntry::Fire() {
    if (deleting)
        return;
    ++firingDepth;
    struct Leave {
        ~Leave() { --firingDepth; }
    } leave;
    Events().SignalWait(id, false);
    int saved = theDebugger->inCommand;
    theDebugger->inCommand = 1;
    int found = 0;
    int ok = clsignalevent(id, &found);
    theDebugger->inCommand = saved;
    if (!ok)
        DebugOutput(FormatText("executing when %d-", id) + clerrorreport());
    if (!found)
        DebugPrintf("timer %d expired\n", id);
    if (oneShot && !deleting) {
        Retire(*this);
        running = 0;
        period = 0;
    }
}

void TimerEntry::List() const {
    DebugPrintf("%s%stimer event %d period %d milliseconds\n", running ? "" : "disabled ",
                oneShot ? "oneshot " : "", id, period);
}

// ---- TimerList ----

TimerList &Timers() {
    static TimerList timers;
    return timers;
}

TimerList::~TimerList() {
    for (auto &entry : entries_)
        if (entry->timer) {
            entry->timer->StopThread();
            if (theDebugger && theDebugger->dispatcher)
                theDebugger->dispatcher->RemoveTimer(entry->timer.get());
        }
}

TimerEntry *TimerList::Find(std::int32_t id) const {
    for (const auto &entry : entries_)
        if (entry->id == id && !entry->deleting)
            return entry.get();
    return nullptr;
}

std::int32_t TimerList::FreeId() const {
    for (std::int32_t id = 3000;; ++id) {
        bool taken =
            std::any_of(entries_.begin(), entries_.end(), [&](const auto &e) { return e->id == id; });
        if (!taken)
            return id;
    }
}

void TimerList::Remove(TimerEntry *entry) {
    entry->Disable();
    clremovewhens(entry->id);
    if (firingDepth > 0) {
        // A firing is on the stack: the entry goes at the next command outside it.
        entry->deleting = 1;
        return;
    }
    std::erase_if(entries_, [&](const auto &e) { return e.get() == entry; });
}

void TimerList::RemoveFired() {
    if (firingDepth > 0)
        return;
    std::erase_if(entries_, [](const auto &e) {
        if (e->period != 0 && !e->deleting)
            return false;
        // A fired one-shot goes with the `when` statements bound to it (a removed entry's went
        // already), so a later timer of the same id does not run them.
        if (!e->deleting)
            clremovewhens(e->id);
        Retire(*e);
        return true;
    });
    FreeRetired();
}

// ---- The commands ----

void TimerCommand() {
    std::int32_t id = 0, create = 0, period = 0, one = 0, remove = 0, enable = 0, disable = 0, all = 0;
    const CLArgSpec idSpec[] = {{kCLArgInt, &id}};
    const CLArgForm forms[] = {{0, nullptr}, {1, idSpec}};
    const CLArgSpec flag = {kCLArgFlag, nullptr};
    const CLOption options[] = {
        {"c", &create, {kCLArgInt, &period}},
        {"create", &create, {kCLArgInt, &period}},
        {"o", &one, flag},
        {"one", &one, flag},
        {"r", &remove, flag},
        {"remove", &remove, flag},
        {"e", &enable, flag},
        {"enable", &enable, flag},
        {"d", &disable, flag},
        {"disable", &disable, flag},
        {"all", &all, flag},
    };
    const CLArgDescriptor descriptor = {2, forms, static_cast<int>(std::size(options)), options};
    bool named = clparseargs(&descriptor, 0, nullptr) == 1;
    TimerList &timers = Timers();
    timers.RemoveFired();

    if (named) {
        TimerEntry *entry = timers.Find(id);
        if (remove) {
            if (!entry) {
                FormatError(20, "can't remove timer");
                RaiseError();
            }
            timers.Remove(entry);
        } else if (disable) {
            if (entry)
                entry->Disable();
        } else if (enable) {
            if (entry && !entry->Enable())
                CannotSetTimer();
        } else if (entry) {
            entry->List();
        }
        return;
    }
    if (create) {
        // A period of 2^31 milliseconds or more reads back negative: it is beyond the range, not short.
        if (period < 0) {
            FormatError(32, "can't set timer period to more than %d milliseconds", INT32_MAX);
            RaiseError();
        }
        if (period < 10) {
            FormatError(32, "can't set timer period to less than 10 milliseconds");
            RaiseError();
        }
        auto entry = std::make_unique<TimerEntry>();
        entry->oneShot = one != 0;
        entry->period = period;
        entry->id = timers.FreeId();
        if (!entry->Enable())
            CannotSetTimer();
        TimerEntry *made = entry.get();
        timers.Entries().insert(timers.Entries().begin(), std::move(entry));
        made->List();
        clsetresultint(made->id);
        return;
    }
    if (all && remove) {
        std::vector<TimerEntry *> doomed;
        for (auto &entry : timers.Entries())
            doomed.push_back(entry.get());
        for (TimerEntry *entry : doomed)
            timers.Remove(entry);
        return;
    }
    if (all && (enable || disable)) {
        for (auto &entry : timers.Entries()) {
            if (entry->deleting)
                continue;
            if (!enable)
                entry->Disable();
            else if (!entry->Enable())
                CannotSetTimer();
        }
        return;
    }
    for (auto &entry : timers.Entries())
        if (!entry->deleting)
            entry->List();
}

namespace {

// What ends a `wait` at once because nothing can report any more: when every connected space is
// stopped, the target's last report (or "stopped" when a space stopped without one). None while a
// space runs or when no space is connected.
std::optional<std::int32_t> AnswerOfStoppedTarget() {
    SpaceTable *spaces = theDebugger ? theDebugger->spaceTable.get() : nullptr;
    if (!spaces)
        return std::nullopt;
    bool connected = false;
    for (AddressSpace *space : spaces->spaces) {
        if (!space || !space->IsConnected())
            continue;
        if (space->execution && !space->execution->IsStopped())
            return std::nullopt;
        connected = true;
    }
    if (!connected)
        return std::nullopt;
    return Events().lastReport.value_or(kEventStopped);
}

// Whether a connected space has a `stop` under way, not yet answered.
bool StopAwaited() {
    if (SpaceTable *spaces = theDebugger ? theDebugger->spaceTable.get() : nullptr)
        for (AddressSpace *space : spaces->spaces)
            if (space && space->IsConnected() && execHooks.stopAwaited(space))
                return true;
    return false;
}

// Stops every connected space that runs, as `stop -all` does: false when none ran.
bool StopRunningSpaces() {
    bool stopped = false;
    if (SpaceTable *spaces = theDebugger ? theDebugger->spaceTable.get() : nullptr)
        for (AddressSpace *space : spaces->spaces)
            if (space && space->IsConnected() && space->execution && !space->execution->IsStopped()) {
                space->execution->Stop();
                stopped = true;
            }
    return stopped;
}

bool TimerRunning(std::int32_t id) {
    const TimerEntry *entry = Timers().Find(id);
    return entry && entry->running && !entry->deleting;
}

bool AnyTimerRunning() {
    for (const auto &entry : Timers().Entries())
        if (entry->running && !entry->deleting)
            return true;
    return false;
}

} // namespace

void WaitCommand() {
    std::int32_t id = -1;
    const CLArgSpec idSpec[] = {{kCLArgInt, &id}};
    const CLArgForm forms[] = {{0, nullptr}, {1, idSpec}};
    const CLArgDescriptor descriptor = {2, forms, 0, nullptr};
    if (clparseargs(&descriptor, 0, nullptr) != 1)
        id = -1;

    std::unique_ptr<EventDispatcher> dispatcher =
        theDebugger ? theDebugger->MakeWaitDispatcher() : std::make_unique<EventDispatcher>();
    if (SpaceTable *spaces = theDebugger->spaceTable.get())
        for (AddressSpace *space : spaces->spaces)
            if (space && space->IsConnected())
                if (EventObject *kernel = execHooks.kernelEventObject(space)) {
                    dispatcher->AddEventObject(kernel);
                    if (EventObject *host = execHooks.hostEventObject(space))
                        dispatcher->AddEventObject(host);
                }
    for (auto &entry : Timers().Entries())
        if (entry->running && entry->timer)
            dispatcher->AddEventObject(entry->timer.get());
    // With nothing that could end it, a wait would spin for ever without reading the console.
    auto nothing = [] {
        FormatError(20, "nothing to wait for");
        RaiseError();
    };
    if (dispatcher->ObjectCount() == 0)
        nothing();

    // A wait inside a `when` body of another wait leaves the outer one as it found it.
    EventTable &events = Events();
    struct Restore {
        EventDispatcher *dispatcher;
        int waiting, satisfied;
        std::int32_t waitedId;
        ~Restore() {
            EventTable &table = Events();
            table.waiting = waiting;
            table.satisfied = satisfied;
            table.waitedId = waitedId;
            std::erase(activeWaits, dispatcher);
        }
    } restore{dispatcher.get(), events.waiting, events.satisfied, events.waitedId};
    events.waitedId = id;
    events.satisfied = 0;
    events.waiting = 1;
    activeWaits.push_back(dispatcher.get());
    // An interrupt stops the running target and the wait ends with the stop's report; a second one,
    // or one while nothing runs, ends the wait with "interrupted". The request is then passed on, so
    // that a loop around the wait ends too.
    InterruptWatch watch;
    const bool watching = dispatcher->AddEventObject(&watch) != 0;
    struct Unwatch {
        EventDispatcher *dispatcher;
        InterruptWatch *watch;
        bool watching;
        ~Unwatch() {
            if (watching)
                dispatcher->RemoveEventObject(watch);
        }
    } unwatch{dispatcher.get(), &watch, watching};
    const int own = watching ? 1 : 0;
    bool stopping = false;
    int handled = 0;
    // A request is the interrupt flag, or a count of the watch not attended yet: an action run while
    // the wait serves the target (a `when`, a breakpoint's commands) may have taken the flag. Once a
    // stop is under way, only the flag counts: the watch's count of the request already attended may
    // come in after it, and would otherwise pass for a second request.
    auto attend = [&] {
        const bool counted = watch.requests != handled;
        handled = watch.requests;
        if (!clinterruptrequested() && (!counted || stopping))
            return;
        if (stopping)
            clraiseinterrupted();
        // The reports at hand first: a target held by a report not read yet (a breakpoint that will
        // resume it) is not stopped for good.
        while (!events.satisfied && dispatcher->Wait(0) > 0) {
        }
        // The stop asked for now is the answer: no report of an earlier stop stands for it.
        const std::optional<std::int32_t> before = events.lastReport;
        events.lastReport.reset();
        if (!StopRunningSpaces()) {
            events.lastReport = before;
            // Nothing runs: a report taken just now ends the wait as it is; else the wait itself
            // is what the interrupt ends.
            if (!events.satisfied)
                clraiseinterrupted();
            clclearinterrupt();
            return;
        }
        stopping = true;
        // The `when` actions of the stop run as they would after a `stop`.
        clclearinterrupt();
        while (!events.satisfied && dispatcher->Wait(0) > 0) {
        }
        handled = watch.requests;
    };
    // Reports already at hand are taken first: a space may show as stopped before its report is read.
    while (!events.satisfied && dispatcher->Wait(0) > 0) {
    }
    while (!events.satisfied) {
        attend();
        if (events.satisfied)
            break;
        // Once the stop asked for is answered (its report taken), the stopped target's answer.
        if (stopping) {
            if (!StopAwaited())
                if (std::optional<std::int32_t> answer = AnswerOfStoppedTarget()) {
                    events.waitedId = *answer;
                    break;
                }
        } else if (std::optional<std::int32_t> answer = AnswerOfStoppedTarget()) {
            // A target that has stopped reports nothing more: the wait answers with its last
            // report, or fails at once when only something else could end it. A running timer is
            // an event the wait waits for: a wait for any event then ends when it fires.
            if (id == -1 ? !AnyTimerRunning() : id == *answer) {
                events.waitedId = *answer;
                break;
            }
            if (id != -1 && !TimerRunning(id))
                nothing();
        }
        if (dispatcher->ObjectCount() == own)
            nothing();
        if (dispatcher->Wait(-1) < 0)
            nothing();
    }
    // A `stop` under way is answered before the wait ends, so that the commands after it find the
    // target stopped (the wait may have ended by a hit that came with the stop).
    while (StopAwaited() && dispatcher->Wait(-1) >= 0) {
    }
    if (stopping)
        clrequestinterrupt();
    clsetresultint(events.waitedId);
}

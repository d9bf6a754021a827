// What a target space does with its kernel's reports, and its host I/O: the program on the target
// reaches the host through the space's host I/O service, whose console is the debugger's terminal.
#include "debugger/engine/debugger.h"
#include "debugger/engine/output.h"
#include "debugger/engine/spacetable.h"
#include "debugger/engine/startup.h"
#include "debugger/engine/textformat.h"
#include "debugger/engine/traceconfig.h"
#include "debugger/exec/events.h"
#include "debugger/exec/timers.h"
#include "debugger/symbols/program.h"
#include "debugger/target/targetspace.h"
#include "debugger/values/frames.h"
#include "debugger/values/task.h"
#include "support/base/exceptions.h"
#include "support/base/scopeexit.h"
#include "support/cl/cl.h"
#include "support/cl/clwhen.h"

#include <algorithm>
#include <poll.h>
#include <sys/timerfd.h>
#include <unistd.h>
#include <cstdlib>
#include <utility>
#include <vector>

namespace {

// Whether a pending `wait` would be released by the id.
bool WaitReleasedBy(std::int32_t id) {
    const EventTable &events = Events();
    return events.waiting && (events.waitedId == -1 || events.waitedId == id);
}

void Notify(const std::string &text) {
    if (theDebugger)
        theDebugger->Notify(text);
}

// Runs the text with the front end's script flag on; its result word when asked for.
void ExecuteScript(const std::string &text, std::int32_t *result = nullptr) {
    const int saved = theDebugger->inCommand;
    theDebugger->inCommand = 1;
    ScopeExit restore([saved] { theDebugger->inCommand = saved; });
    theDebugger->Execute(text, result);
}

bool BatchMode() { return theDebugger && theDebugger->runMode != 0; }

} // namespace

void TargetEventHandler::RunPending(DebugTask *task, bool ownStop) {
    if (!space)
        return;
    if (space->stopRequested) {
        // A `stop` came while the report was handled: the target stays where it stopped. Where the
        // report was a stop of the target's own that leaves it stopped, that stop (told already)
        // is the answer. Where the target was to run on (a `-continue` breakpoint, a count not
        // reached, a `go` of a `when` action), the stop stops that run and is answered as such (by
        // the kernel, or here when the kernel has nothing to answer with).
        const bool runsOn = stepPending || resumePending;
        stepPending = 0;
        resumePending = 0;
        if (ownStop && !runsOn)
            space->OwnStopAnswersRequest();
        else if (!space->stopAnswerComing)
            space->AnswerStopRequest();
        return;
    }
    if (stepPending) {
        stepPending = 0;
        resumePending = 0;
        space->Step();
    } else if (resumePending) {
        resumePending = 0;
        if (task)
            task->SetExecuting(0);
        space->Go();
    }
}

void TargetEventHandler::HandleBreakpoint(int eventKind, std::int32_t eventId, std::uint32_t address) {
    if (space)
        space->HandleBreakpoint(eventKind, eventId, address);
}

void TargetEventHandler::HandleReports(std::span<const StopReport> reports) {
    if (space)
        space->HandleReports(reports);
}

void TargetEventHandler::ReportBreakpoint(int eventKind, std::int32_t eventId, std::uint32_t address) {
    StopReport report;
    report.kind = eventKind;
    report.unitId = eventId;
    report.address = address;
    ReportBreakpoints(std::span<const StopReport>(&report, 1));
}

void TargetEventHandler::ReportBreakpoints(std::span<const StopReport> reports) {
    if (reports.empty())
        return;
    const std::uint32_t address = reports.front().address;
    TargetSpace *owner = space;
    DebugTask *task = Tasks().IdentifyCurrentTask(owner);
    if (!task) {
        ExecuteWhen(kEventUserBreak, nullptr);
        Events().SignalWait(kEventUserBreak);
        owner->stoppingTask = nullptr;
        Notify(
            FormatText("address space stopped by user breakpoint 0x%08x\n", static_cast<unsigned>(address)));
        owner->OwnStopAnswersRequest();
        return;
    }
    task->Backtrace();
    owner->stoppingTask = task;
    handling = 1;
    try {
        const HitResult result = Events().ProcessHits(owner, task, reports);
        if (result.resume)
            resumePending = 1;
        if (!result.matched && Events().Withdrawn(owner, reports)) {
            // The target met an event that was deleted or disabled while it ran, before the
            // change reached it: the table no longer stops there, and the target runs on.
            resumePending = 1;
        } else if (!result.matched) {
            task->SetStopped("user breakpoint");
            const bool released = WaitReleasedBy(kEventUserBreak);
            const int ran = ExecuteWhen(kEventUserBreak, task);
            Events().SignalWait(kEventUserBreak);
            if (!ran) {
                Notify(task->DescribeStop() + " by user breakpoint\n");
                // Nobody can look at the stop: show where it happened and end.
                if (!released && BatchMode() && !theDebugger->EnterInteractiveMode())
                    EndUnattendedRun();
            }
        }
    } catch (...) {
        handling = 0;
        resumePending = 0;
        stepPending = 0;
        task->SetStopped("error");
        throw;
    }
    handling = 0;
    RunPending(task, true);
}

void TargetEventHandler::HandleError(const char *text) {
    TargetSpace *owner = space;
    Kernel *kernel = owner ? owner->KernelObject() : nullptr;
    DebugTask *task = kernel && kernel->IsStopped() ? Tasks().IdentifyCurrentTask(owner) : nullptr;
    if (!task) {
        DebugOutput(text);
        return;
    }
    task->Backtrace();
    task->SetStopped("error");
    // The error stopped the target: told (or handled) here, it answers a `stop` under way.
    owner->OwnStopAnswersRequest();
    if (ExecuteWhen(kEventError, task))
        return;
    // Signalled also without a wait, so that a later `wait` answers with this stop.
    const bool released = WaitReleasedBy(kEventError);
    Events().SignalWait(kEventError);
    if (released)
        return;
    if (BatchMode()) {
        DebugOutput(text);
        ExecuteScript(FormatText("quit %d\n", 1));
    } else {
        // The reason is the error's text on one line; an error that brought no text is named as
        // the task's stop reason names it.
        std::string reason = text ? text : "";
        while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == ' '))
            reason.pop_back();
        Notify(task->DescribeStop() + " by " + (reason.empty() ? std::string("error") : reason) + "\n");
    }
}

void TargetEventHandler::HandleStopped() {
    TargetSpace *owner = space;
    // An answer that no request waits for (the target ran again or was reset since) says nothing.
    if (!owner || !owner->stopRequested)
        return;
    owner->stopRequested = false;
    owner->stopAnswerComing = false;
    // The target stopped on its own first and that stop was told: this answer is for the same stop.
    if (std::exchange(owner->stopToldAlready, false))
        return;
    owner->StoppedByRequest();
    // As every stop does, this one ends the steps under way in the space: armed still, they would
    // stop the target long after, wherever execution next reaches the place they were armed for.
    {
        EventTable &events = Events();
        ScopeExit endWalk([&events] { events.EndWalk(); });
        for (DebugEvent *event = events.BeginWalk(); event; event = events.NextWalk())
            if (event->space == owner && !event->removed)
                event->Interrupted();
    }
    DebugTask *task = Tasks().IdentifyCurrentTask(owner);
    if (task) {
        task->Backtrace();
        task->SetStopped("stop command");
        owner->stoppingTask = task;
        ExecuteWhen(kEventStopped, task);
        Events().SignalWait(kEventStopped);
        Notify(task->DescribeStop() + " by stop command\n");
        return;
    }
    ExecuteWhen(kEventStopped, nullptr);
    Events().SignalWait(kEventStopped);
    owner->stoppingTask = nullptr;
    Notify("address space stopped\n");
}

void TargetEventHandler::HandleTrigger(int reason) {
    clsetintvariable("reason", reason);
    handling = 1;
    const int saved = theDebugger->inCommand;
    theDebugger->inCommand = 1;
    int found = 0;
    {
        ScopeExit restore([&] {
            theDebugger->inCommand = saved;
            handling = 0;
        });
        if (!clsignalevent(kEventTriggered, &found))
            DebugOutput("executing trigger when-" + clerrorreport());
        if (!found) {
            if (WaitReleasedBy(kEventTriggered))
                Events().SignalWait(kEventTriggered);
            else
                DebugOutput(FormatText("received trigger (0x%x)\n", static_cast<unsigned>(reason)));
        }
    }
    // A go or step that the `when` statements asked for is carried out now, never left for a later stop.
    RunPending(space ? space->stoppingTask : nullptr, false);
}

void TargetEventHandler::HandleTraceDownload(std::int32_t, int kind) {
    TargetSpace *owner = space;
    if (!owner || !owner->traceConfig)
        return;
    const int saved = theDebugger->inCommand;
    theDebugger->inCommand = 1;
    ScopeExit restore([saved] { theDebugger->inCommand = saved; });
    owner->traceConfig->Upload();
    auto runOrRelease = [](std::int32_t id) {
        if (!ExecuteWhen(id, nullptr))
            Events().SignalWait(id);
    };
    switch (kind) {
    case 0:
        runOrRelease(kEventTraceOn);
        break;
    case 2:
        runOrRelease(kEventTraceFull);
        Notify(FormatText("space %ld tracedownload\n", static_cast<long>(owner->spaceid)));
        break;
    case 1: {
        runOrRelease(kEventTraceOff);
        Notify(FormatText("space %ld traceoff\n", static_cast<long>(owner->spaceid)));
        EventTable &events = Events();
        std::vector<std::int32_t> tracing;
        for (DebugEvent *event = events.First(); event; event = events.Next())
            if (event->space == owner && !event->removed &&
                (event->action == kActionTraceStart || event->action == kActionTraceStop))
                tracing.push_back(event->eventid);
        events.End();
        // Removal during a walk only marks the event; the walk purges it when it ends.
        for (std::int32_t id : tracing)
            events.Remove(id);
        break;
    }
    default:
        break;
    }
}

void TargetEventHandler::HandleKernelError(int dropKernel) {
    if (space)
        space->ReportKernelError(dropKernel);
}

TrapHandler *TargetEventHandler::GetTrapHandler() { return space ? space->SelectTrapHandler() : nullptr; }

DCUManager *TargetEventHandler::GetDcuManager() { return space ? space->GetDcuManager() : nullptr; }

void TargetEventHandler::CallSpaceProcedure(const char *name, const char *argument) {
    DebugContext &context = *theDebugger->spaceTable->context;
    context.Push();
    ScopeExit pop([&] { context.Pop(); });
    context.SetSpace(space->spaceid);
    // The procedures run for the target's sake (a patch taken out must go back): an interrupt the
    // user asks for meanwhile (Ctrl-C during a `wait`) is not theirs. It is held while they run and
    // asked for again afterwards, so that the command it was meant for (the `wait`) takes it; one
    // that came in the middle of a run of the procedure runs it again. A request that a watch of
    // the front end or of the `wait` has counted already is not asked for again: it would count
    // twice.
    bool held = false;
    ScopeExit askAgain([&held] {
        if (held)
            clrequestinterrupt();
    });
    for (int attempt = 0;; ++attempt) {
        if (clinterruptrequested()) {
            pollfd uncounted{clinterruptdescriptor(), POLLIN, 0};
            held = held || (uncounted.fd >= 0 && ::poll(&uncounted, 1, 0) > 0);
            clclearinterrupt();
        }
        // A guarded region of its own: the failure that is run past pops this attempt's frame,
        // never the caller's.
        const int code = GuardedRegion([&] { clcallprocedure(name, 1, &argument, nullptr); });
        if (!code)
            return;
        if (!clinterruptrequested() || attempt == 3)
            ThrowException(code);
    }
}

void TargetEventHandler::InvalidateCaches() { CallSpaceProcedure("CacheControl", "-iinvalidate"); }

void TargetEventHandler::DisableInterrupts() { CallSpaceProcedure("interrupts", "-disable"); }

void TargetEventHandler::RestoreInterrupts() { CallSpaceProcedure("interrupts", "-restore"); }

// ---- host I/O

// Watches an open of a named pipe that waits for the pipe's other end: the pipe's read end, or a
// timer that has the open tried again every 50 milliseconds (a write end's reader shows on no
// descriptor). The debugger goes on meanwhile (Ctrl-C, `stop`, `quit` answer), and so does the
// target, which waits for its request's answer.
class TargetEventHandler::OpenWatch : public EventObject {
  public:
    explicit OpenWatch(HostIoService &service) : service_(service) {
        timer_ = ::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
        itimerspec period{};
        period.it_interval.tv_nsec = 50'000'000;
        period.it_value.tv_nsec = 50'000'000;
        if (timer_ >= 0)
            ::timerfd_settime(timer_, 0, &period, nullptr);
    }
    ~OpenWatch() override {
        if (timer_ >= 0)
            ::close(timer_);
    }
    int GetHandles(WaitHandle *handles, int max) override {
        if (!service_.OpenPending() || max < 1 || !handles)
            return 0;
        const int fd = service_.PendingOpenDescriptor();
        handles[0] = WaitHandle{fd >= 0 ? fd : timer_, WaitKind::kDescriptor};
        return handles[0].fd >= 0 ? 1 : 0;
    }
    int IsReady() override { return 0; }
    int HandleEvent(WaitHandle) override {
        std::uint64_t expired = 0;
        if (timer_ >= 0 && ::read(timer_, &expired, sizeof expired) < 0)
            expired = 0;
        service_.RetryPendingOpen();
        return 1;
    }

  private:
    HostIoService &service_;
    int timer_ = -1;
};

void TargetEventHandler::WatchPendingOpen() {
    if (!informService_.OpenPending() || openWatch_ || !theDebugger || !theDebugger->dispatcher)
        return;
    openWatch_ = std::make_unique<OpenWatch>(informService_);
    if (!theDebugger->dispatcher->AddEventObject(openWatch_.get()))
        openWatch_.reset();
}

EventObject *TargetEventHandler::PendingOpenWatch() {
    return informService_.OpenPending() ? openWatch_.get() : nullptr;
}

TargetEventHandler::TargetEventHandler(TargetSpace *owner)
    : space(owner), alive_(std::make_shared<TargetEventHandler *>(this)) {
    informService_.InitInformService(this);
    DefinePseudoEventVariables();
}

TargetEventHandler::~TargetEventHandler() {
    *alive_ = nullptr;
    if (openWatch_) {
        if (theDebugger && theDebugger->dispatcher)
            theDebugger->dispatcher->RemoveEventObject(openWatch_.get());
        LeaveWaits(openWatch_.get());
    }
    informService_.CloseInformFiles();
}

void TargetEventHandler::ResetInformService() {
    informService_.CloseInformFiles();
    informService_.InitInformService(this);
}

int TargetEventHandler::HandleInform(std::uint32_t requestAddress, int *exited) {
    *exited = 0;
    if (!space)
        return 0;
    // The target ran since the space last read its memory: nothing cached may stand for it.
    if (MemoryCache *cache = space->Cache())
        cache->DropAll();
    bool ended = false;
    const int served = informService_.ProcessInformRequest(requestAddress, ended);
    WatchPendingOpen();
    if (served < 0) {
        // The request block itself cannot be read: the space's memory error is the report, and
        // the target goes on.
        ReportLastError();
        return 0;
    }
    if (served && ended) {
        *exited = 1;
        // The run has ended with its program, whatever was under way: its events and its tasks go
        // with it.
        Events().RemoveSpaceEvents(space);
        Tasks().DeleteSpace(space);
        Events().SignalWait(kEventDisconnected);
        NoteTargetEnded();
    }
    return served;
}

void TargetEventHandler::HandleProgramExit(std::int32_t exitValue) {
    clsetintvariable("exitval", exitValue);
    // The `when` statements run in the context as it stands (the space the program ran in stays
    // current), as the start-up line of a profiled run expects: when (exit) {profile -flat; quit (exitval);}.
    int ran = 0;
    {
        const int saved = theDebugger->inCommand;
        theDebugger->inCommand = 1;
        ScopeExit restore([saved] { theDebugger->inCommand = saved; });
        if (!clsignalevent(kEventExit, &ran))
            DebugOutput(FormatText("executing when %d-", kEventExit) + clerrorreport());
    }
    Events().SignalWait(kEventExit);
    if (BatchMode())
        ExecuteScript(FormatText("quit %ld\n", static_cast<long>(exitValue)));
    else if (!ran)
        DebugOutput(FormatText("exit(%ld)\n", static_cast<long>(exitValue)));
}

std::uint32_t TargetEventHandler::RemoteExecute(std::uint32_t length, std::uint32_t address,
                                                std::uint32_t iptr, std::uint32_t wptr,
                                                std::uint32_t &result) {
    std::string text(length, '\0');
    if (!space || (length != 0 && !ReadInformMemory(address, length, text.data())))
        return HOSTIO_FAILED;
    text += '\n';
    if (!BatchMode())
        DebugOutput("Remote execution of command : " + text);
    DebugContext &context = *theDebugger->spaceTable->context;
    context.Push();
    ScopeExit pop([&] { context.Pop(); });
    std::int32_t value = 0;
    const int failed = GuardedRegion([&] {
        context.SetSpace(space->spaceid);
        if (DebugTask *task = Tasks().IdentifyTask(space, iptr, wptr)) {
            context.SetTask(task->taskid);
            task->Backtrace();
            if (const Frame *last = task->LastStopFrame(); last && last->section && last->section->program)
                context.SetProgram(last->section->program->programid);
        }
        ExecuteScript(text, &value);
    });
    if (failed) {
        // The command language's error report (or the debugger's own error, had the context failed).
        ReportLastError();
        return HOSTIO_FAILED;
    }
    result = static_cast<std::uint32_t>(value);
    return HOSTIO_DONE;
}

bool TargetEventHandler::ReadInformMemory(std::uint32_t address, std::uint32_t count, void *destination) {
    if (!space)
        return false;
    return GuardedRegion(
               [&] { space->PeekBytes(address, count, static_cast<unsigned char *>(destination), 0); }) == 0;
}

bool TargetEventHandler::WriteInformMemory(std::uint32_t address, std::uint32_t count, const void *source) {
    if (!space)
        return false;
    return GuardedRegion(
               [&] { space->PokeBytes(address, count, static_cast<const unsigned char *>(source), 0); }) == 0;
}

// ---- console adapters

void TargetEventHandler::DeliverInput(const std::string &text, int length, bool line) {
    if (space)
        if (MemoryCache *cache = space->Cache())
            cache->DropAll();
    // The terminal's length counts the line's NUL, which the target receives with the line; a
    // redirected line comes whole and keeps what fits beside its NUL.
    std::string piece = text;
    std::size_t count = std::min(static_cast<std::size_t>(std::max(length, 0)), text.size() + 1);
    if (line && count > lineSize_) {
        piece.resize(lineSize_ - 1);
        count = lineSize_;
    }
    informService_.DeliverInformInput(piece.c_str(), count);
}

int TargetEventHandler::RequestLine(std::uint32_t length) {
    if (!theDebugger)
        return -1;
    if (length == 0) {
        // Room for nothing: the empty answer now (the terminal would never complete it).
        DeliverInput(std::string(), 0, false);
        return 0;
    }
    lineSize_ = length;
    std::weak_ptr<TargetEventHandler *> handler = alive_;
    return theDebugger->TerminalRequestLine(static_cast<int>(length),
                                            [handler](const std::string &text, int n) {
                                                if (auto alive = handler.lock(); alive && *alive)
                                                    (*alive)->DeliverInput(text, n, true);
                                            });
}

int TargetEventHandler::RequestKey() {
    if (!theDebugger)
        return -1;
    std::weak_ptr<TargetEventHandler *> handler = alive_;
    return theDebugger->TerminalRequestKey([handler](const std::string &text, int n) {
        if (auto alive = handler.lock(); alive && *alive)
            (*alive)->DeliverInput(text, n, false);
    });
}

int TargetEventHandler::PollKey(int &key) {
    key = -1;
    return theDebugger ? theDebugger->TerminalPollKey(key) : -1;
}

void TargetEventHandler::WriteOut(std::uint32_t length, const char *text) {
    if (theDebugger)
        theDebugger->TerminalWrite(std::string_view(text, length), 0);
}

void TargetEventHandler::WriteError(std::uint32_t length, const char *text) {
    if (theDebugger)
        theDebugger->TerminalWrite(std::string_view(text, length), 1);
}

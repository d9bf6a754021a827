// What a target space does with its kernel's reports.
#include "debugger/engine/debugger.h"
#include "debugger/engine/output.h"
#include "debugger/engine/spacetable.h"
#include "debugger/engine/textformat.h"
#include "debugger/engine/traceconfig.h"
#include "debugger/exec/events.h"
#include "debugger/target/targetspace.h"
#include "debugger/values/task.h"
#include "support/base/exceptions.h"
#include "support/cl/cl.h"
#include "support/cl/clwhen.h"

#include <cstdlib>
#include <vector>

namespace {

// Runs the function when the scope ends, however it ends.
template <typename F> class OnExit {
  public:
    explicit OnExit(F f) : f_(std::move(f)) {}
    ~OnExit() { f_(); }
    OnExit(const OnExit &) = delete;
    OnExit &operator=(const OnExit &) = delete;

  private:
    F f_;
};

// Whether a pending `wait` would be released by the id.
bool WaitReleasedBy(std::int32_t id) {
    const EventTable &events = Events();
    return events.waiting && (events.waitedId == -1 || events.waitedId == id);
}

void Notify(const std::string &text) {
    if (theDebugger)
        theDebugger->Notify(text);
}

// Runs the text with the front end's script flag on.
void ExecuteScript(const std::string &text) {
    const int saved = theDebugger->inCommand;
    theDebugger->inCommand = 1;
    OnExit restore([saved] { theDebugger->inCommand = saved; });
    theDebugger->Execute(text);
}

bool BatchMode() { return theDebugger && theDebugger->runMode != 0; }

} // namespace

TargetEventHandler::TargetEventHandler(TargetSpace *owner) : space(owner) { DefinePseudoEventVariables(); }

void TargetEventHandler::RunPending(DebugTask *task) {
    if (!space)
        return;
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

void TargetEventHandler::ReportBreakpoint(int eventKind, std::int32_t eventId, std::uint32_t address) {
    TargetSpace *owner = space;
    DebugTask *task = Tasks().IdentifyCurrentTask(owner);
    if (!task) {
        ExecuteWhen(kEventUserBreak, nullptr);
        Events().SignalWait(kEventUserBreak);
        owner->stoppingTask = nullptr;
        Notify(
            FormatText("address space stopped by user breakpoint 0x%08x\n", static_cast<unsigned>(address)));
        return;
    }
    task->Backtrace();
    owner->stoppingTask = task;
    handling = 1;
    try {
        const HitResult result = Events().ProcessHit(owner, task, eventKind, eventId, address);
        if (result.resume)
            resumePending = 1;
        if (!result.matched) {
            task->SetStopped("user breakpoint");
            const bool released = WaitReleasedBy(kEventUserBreak);
            const int ran = ExecuteWhen(kEventUserBreak, task);
            Events().SignalWait(kEventUserBreak);
            if (!ran) {
                Notify(task->DescribeStop() + " by user breakpoint\n");
                if (!released && BatchMode() && !theDebugger->EnterInteractiveMode()) {
                    // Nobody can look at the stop: show where it happened and end.
                    GuardedRegion([] { ExecuteScript("where\n"); });
                    ShutdownSpaces();
                    delete theDebugger;
                    std::fflush(stdout);
                    std::exit(1);
                }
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
    RunPending(task);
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
    if (ExecuteWhen(kEventError, task))
        return;
    if (WaitReleasedBy(kEventError)) {
        Events().SignalWait(kEventError);
    } else if (BatchMode()) {
        DebugOutput(text);
        ExecuteScript(FormatText("quit %d\n", 1));
    } else {
        Notify(task->DescribeStop() + FormatText(" by %s\n", text));
    }
}

int TargetEventHandler::HandleInform(std::uint32_t, int *) { return 0; }

void TargetEventHandler::HandleStopped() {
    TargetSpace *owner = space;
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
        OnExit restore([&] {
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
    RunPending(space ? space->stoppingTask : nullptr);
}

void TargetEventHandler::HandleTraceDownload(std::int32_t, int kind) {
    TargetSpace *owner = space;
    if (!owner || !owner->traceConfig)
        return;
    const int saved = theDebugger->inCommand;
    theDebugger->inCommand = 1;
    OnExit restore([saved] { theDebugger->inCommand = saved; });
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
    OnExit pop([&] { context.Pop(); });
    context.SetSpace(space->spaceid);
    clcallprocedure(name, 1, &argument, nullptr);
}

void TargetEventHandler::InvalidateCaches() { CallSpaceProcedure("CacheControl", "-iinvalidate"); }

void TargetEventHandler::DisableInterrupts() { CallSpaceProcedure("interrupts", "-disable"); }

void TargetEventHandler::RestoreInterrupts() { CallSpaceProcedure("interrupts", "-restore"); }

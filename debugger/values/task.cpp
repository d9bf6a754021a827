/*
 * Keeps the debugger's tasks and the commands that show them. A kernel task read from a space's
 * awareness passes through FindOrCreate, which matches it to a listed task or appends a new one,
 * then rebuilds a short list of stop frames. Those frames supply locations and the program
 * selected on a stop, while the full call chain is built only on demand and cached until the next
 * Backtrace marks it stale. InstallValues connects all this to the engine through hooks and
 * command handlers, so it must run before they are used.
 */
#include "debugger/values/task.h"

#include <algorithm>

#include "debugger/engine/addressspace.h"
#include "debugger/engine/awareness.h"
#include "debugger/engine/commands.h"
#include "debugger/engine/debugcontext.h"
#include "debugger/engine/debugger.h"
#include "debugger/engine/output.h"
#include "debugger/engine/spacecommands.h"
#include "debugger/engine/spacehooks.h"
#include "debugger/engine/spacetable.h"
#include "debugger/engine/textformat.h"
#include "debugger/symbols/program.h"
#include "debugger/symbols/programhooks.h"
#include "support/cl/cl.h"

// The default does nothing, so a task can be destroyed before an upper layer has put its own
// function here.
TaskHooks taskHooks = {
    .removeTaskEvents = [](DebugTask *) {},
};

namespace {

// The task list is a static object and its tasks may be destroyed when there is no debugger any
// more, so callers must accept a null table.
SpaceTable *SpacesOrNone() { return theDebugger ? theDebugger->spaceTable.get() : nullptr; }

} // namespace

// ---- DebugTask ----

DebugTask::DebugTask(AddressSpace *owner, RtosTask *kernel) : kernelTask(kernel), space(owner) {
    // Without a kernel task both stack bounds stay 0. The kernel interface gives them as signed
    // words; the casts keep the bits, so addresses from 0x80000000 up compare as unsigned.
    if (kernelTask) {
        std::int32_t low = 0, high = 0;
        kernelTask->GetStackRange(&low, &high);
        stackLow = static_cast<std::uint32_t>(low);
        stackHigh = static_cast<std::uint32_t>(high);
    }
}

DebugTask::~DebugTask() {
    // The events go first, while the whole task is still intact: the kernel task and the frames
    // are members and are destroyed only after this body has ended.
    taskHooks.removeTaskEvents(this);
    if (SpaceTable *spaces = SpacesOrNone())
        spaces->ForgetTask(this);
}

void DebugTask::SetExecuting(int reuseFrames) {
    stopped = false;
    // The flag takes effect at the next FullBacktrace, where it allows the old call chain to be
    // kept if the task has only moved within its innermost function.
    reuse = reuseFrames != 0;
    if (kernelTask)
        kernelTask->SetState("executing");
}

// The stop frames are used as they stand, not rebuilt, so Backtrace has to run beforehand for the
// context to get the program of the new location.
void DebugTask::SetStopped(const char *reason) {
    stopReason = reason ? reason : "";
    stopped = true;
    SpaceTable *spaces = SpacesOrNone();
    if (spaces && spaces->context && space) {
        spaces->context->SetSpace(space->spaceid);
        spaces->context->SetTask(taskid);
        // When the innermost stop frame lies in no known program, the context keeps the program it
        // had.
        if (const Frame *last = LastStopFrame(); last && last->section && last->section->program)
            spaces->context->SetProgram(last->section->program->programid);
    }
}

void DebugTask::Suspend(const char *reason) {
    // Without a kernel task, or with one that cannot suspend, the task ends up stopped and becomes
    // the context's task. A real suspension leaves both the stopped flag and the context alone.
    if (!kernelTask || !kernelTask->CanSuspend()) {
        DebugOutput("Task suspension not supported by runtime system - stopping task\n");
        SetStopped(reason);
        return;
    }
    kernelTask->Suspend();
    stopReason = reason ? reason : "";
    suspended = true;
}

std::string DebugTask::NameText() const {
    std::string text;
    if (kernelTask)
        kernelTask->Describe(text);
    return text;
}

std::string DebugTask::LocationText() const {
    // A frame without a source position still has an iptr, printed with eight hex digits: 0x1234
    // gives 0x00001234. With neither a frame nor a kernel task the text is 0x00000000.
    if (const Frame *last = LastStopFrame())
        return last->HasLines() ? last->position.Format()
                                : FormatText("0x%08lx", static_cast<unsigned long>(last->iptr));
    return FormatText("0x%08lx", static_cast<unsigned long>(kernelTask ? kernelTask->Iptr() : 0));
}

void DebugTask::Backtrace() {
    // The old frames go even when no new ones can be made, so a task without kernel task or space
    // has no stop frames rather than outdated ones.
    stopFrames.reset();
    if (kernelTask && space)
        stopFrames = std::make_unique<FrameList>(space, kernelTask->Iptr(), kernelTask->Wptr(), "main", 2);
    // The full call chain is only marked here, not dropped: FullBacktrace may still relocate it,
    // and otherwise replaces it.
    backtraceStale = true;
}

void DebugTask::FullBacktrace() {
    if (!backtraceStale && backtrace)
        return;
    // 0x80000000 stands in for both registers when there is no kernel task.
    std::uint32_t iptr = kernelTask ? kernelTask->Iptr() : 0x80000000u;
    std::uint32_t wptr = kernelTask ? kernelTask->Wptr() : 0x80000000u;
    // Reuse needs all three: permission from SetExecuting, an old chain, and a successful
    // Relocate, which updates the innermost frame in place. If one fails, the chain is walked
    // anew, up to 1000 frames.
    if (!(reuse && backtrace && backtrace->Relocate(iptr, wptr))) {
        backtrace.reset();
        if (space)
            backtrace = std::make_unique<FrameList>(space, iptr, wptr, "main", 1000);
    }
    backtraceStale = false;
}

// The frame returned belongs to the cached chain, so the pointer holds only until that chain is
// replaced.
Frame *DebugTask::FindCallerFrame(std::uint32_t wptr) {
    FullBacktrace();
    if (!backtrace)
        return nullptr;
    // A frame's workspace runs from its wptr up to its caller's (the caller is the frame before it,
    // outermost first): an address above the outermost caller's, a global, is in no frame.
    std::vector<Frame> &frames = backtrace->Frames();
    // With wptr values 0x1000, 0xF80 and 0xF40 for frames 0, 1 and 2, the address 0xFA0 lies in
    // frame 1 and 0x1000 in none. Frame 0 has no caller to bound it, so the search starts at 1. A
    // frame with the same wptr as its caller spans nothing and is passed over.
    for (std::size_t i = 1; i < frames.size(); ++i)
        if (frames[i].wptr <= wptr && wptr < frames[i - 1].wptr)
            return &frames[i];
    return nullptr;
}

void DebugTask::ForgetProgram(const DebugProgram *program) {
    auto forget = [program](Frame *frame) {
        if (frame && frame->section && frame->section->program == program) {
            // The section pointer must not outlive its program, and the unit and block numbers
            // mean nothing without it. The function name, iptr and wptr stay, so the frame still
            // counts as a level of the chain.
            frame->section = nullptr;
            frame->scuId = -1;
            frame->block = -1;
        }
    };
    forget(LastStopFrame());
    if (backtrace)
        for (Frame &frame : backtrace->Frames())
            forget(&frame);
}

std::int32_t DebugTask::Wptr() const {
    return kernelTask ? static_cast<std::int32_t>(kernelTask->Wptr())
                      : static_cast<std::int32_t>(0x80000000u);
}

std::string DebugTask::Describe(bool detail) const {
    std::string text = FormatText("task %ld", static_cast<long>(taskid)) + NameText();
    // Stopped is tested before suspended, so a task with both flags set is shown as stopped. A
    // task with neither shows the kernel's own state text, and the location is introduced as where
    // it last stopped.
    if (stopped) {
        text += " stopped by " + stopReason;
    } else if (suspended) {
        text += " suspended by " + stopReason;
    } else {
        text += " ";
        if (kernelTask)
            kernelTask->PrintState(text);
        text += " last stopped";
    }
    text += " at " + LocationText() + FormatText(" in space %d ", space ? space->spaceid : -1);
    if (detail) {
        if (const Frame *last = LastStopFrame(); last && last->section && last->section->program)
            text += FormatText("\nprogram %d %s", last->section->program->programid,
                               last->section->program->lkuName.c_str());
        text += FormatText("\nstack 0x%08lx - 0x%08lx\n", static_cast<unsigned long>(stackLow),
                           static_cast<unsigned long>(stackHigh));
        if (kernelTask)
            kernelTask->PrintRegisters(text);
    }
    return text;
}

std::string DebugTask::DescribeStop() const {
    return FormatText("task %ld", static_cast<long>(taskid)) + NameText() + " stopped at " + LocationText();
}

std::string DebugTask::DescribeEventHit() const {
    return FormatText("task %ld", static_cast<long>(taskid)) + NameText() + " hit event at " + LocationText();
}

// ---- TaskList ----

TaskList &Tasks() {
    // Built on the first call, so other static objects can use the list whatever their order of
    // initialisation.
    static TaskList tasks;
    return tasks;
}

DebugTask *TaskList::Append(std::unique_ptr<DebugTask> task) {
    // Ids are not filled in again after a single deletion: with tasks 0, 1 and 2, deleting 1 makes
    // the next one 3. The counter returns to 0 only in DeleteAll, or in DeleteSpace when it leaves
    // the list empty.
    task->taskid = nextTaskId_++;
    tasks_.push_back(std::move(task));
    // The list holds owning pointers, so this address stays valid when the vector grows and ends
    // only with the task itself.
    return tasks_.back().get();
}

DebugTask *TaskList::FindOrCreate(AddressSpace *space, std::unique_ptr<RtosTask> kernelTask) {
    for (const auto &task : tasks_) {
        // Kernel objects are made anew at each reading, so identity is left to SameTask rather
        // than to a comparison of pointers. The space must match as well.
        if (task->space != space || !task->kernelTask || !task->kernelTask->SameTask(kernelTask.get()))
            continue;
        // A stopped or suspended task keeps the object it was stopped with.
        if (!task->stopped && !task->suspended)
            task->kernelTask = std::move(kernelTask);
        // The frames are rebuilt from whichever kernel object the task now holds, which for a
        // stopped or suspended task is the old one.
        task->Backtrace();
        return task.get();
    }
    // Ownership passes as a raw pointer into the constructor, which stores it in the task's own
    // unique_ptr.
    DebugTask *task = Append(std::make_unique<DebugTask>(space, kernelTask.release()));
    task->Backtrace();
    return task;
}

DebugTask *TaskList::IdentifyTask(AddressSpace *space, std::uint32_t iptr, std::uint32_t wptr) {
    // A space without kernel awareness cannot name its tasks, so the answer is none rather than an
    // error.
    if (!space || !space->awareness)
        return nullptr;
    std::unique_ptr<RtosTask> kernelTask = space->awareness->IdentifyTask(iptr, wptr);
    return kernelTask ? FindOrCreate(space, std::move(kernelTask)) : nullptr;
}

void TaskList::ForgetProgram(const DebugProgram *program) {
    for (const auto &task : tasks_)
        task->ForgetProgram(program);
}

DebugTask *TaskList::IdentifyCurrentTask(AddressSpace *space) {
    if (!space || !space->awareness)
        return nullptr;
    std::unique_ptr<RtosTask> kernelTask = space->awareness->IdentifyTask();
    return kernelTask ? FindOrCreate(space, std::move(kernelTask)) : nullptr;
}

DebugTask *TaskList::Find(int taskid) const {
    for (const auto &task : tasks_)
        if (task->taskid == taskid)
            return task.get();
    return nullptr;
}

DebugTask *TaskList::Get(int taskid) const {
    DebugTask *task = Find(taskid);
    if (!task)
        DebugError(1, "%d", taskid);
    return task;
}

DebugTask *TaskList::Current() const {
    int id = -1;
    SpaceTable *spaces = SpacesOrNone();
    // Two different failures are possible: no task in the context gives the fixed text, while an
    // id whose task has been deleted since fails in Get with that id.
    if (!spaces || !spaces->context || !spaces->context->GetTask(&id))
        DebugError(1, "task not defined");
    return Get(id);
}

void TaskList::Delete(int taskid) {
    auto found =
        std::find_if(tasks_.begin(), tasks_.end(), [&](const auto &t) { return t->taskid == taskid; });
    // The lines below dereference the iterator, so they rely on DebugError not returning.
    if (found == tasks_.end())
        DebugError(1, "%d", taskid);
    // The task is taken out of the list before it is destroyed at the end of the function, so code
    // run by its destructor no longer finds it in the list.
    std::unique_ptr<DebugTask> task = std::move(*found);
    tasks_.erase(found);
}

void TaskList::DeleteAll() {
    // As in Delete, the list is emptied before the destructors run, so the hooks they call see no
    // dying tasks.
    std::vector<std::unique_ptr<DebugTask>> doomed = std::move(tasks_);
    tasks_.clear();
    doomed.clear();
    nextTaskId_ = 0;
}

void TaskList::DeleteSpace(AddressSpace *space) {
    std::vector<std::unique_ptr<DebugTask>> doomed;
    for (auto it = tasks_.begin(); it != tasks_.end();) {
        if ((*it)->space == space) {
            // The tasks are collected first and destroyed after the loop, because a destructor
            // calls a hook and must not run in the middle of the iteration. Erasing gives the next
            // position, so the iterator advances only for tasks that are kept.
            doomed.push_back(std::move(*it));
            it = tasks_.erase(it);
        } else {
            ++it;
        }
    }
    doomed.clear();
    if (tasks_.empty())
        nextTaskId_ = 0;
}

// ---- Commands ----

const char kTaskHelp[] = "task [taskid] -a[ll] -d[elete] -u[pdate]\n"
                         "  list, update or delete tasks\n";
const char kRuntimeHelp[] = "runtime [name] -a[ll] -v[erbose]\n"
                            "  list the run-time systems, show or select the run-time system of the space\n";

void TaskCommand() {
    std::int32_t id = 0, all = 0, del = 0, update = 0;
    const CLArgSpec idSpec[] = {{kCLArgInt, &id}};
    const CLArgForm forms[] = {{0, nullptr}, {1, idSpec}};
    const CLArgSpec flag = {kCLArgFlag, nullptr};
    const CLOption options[] = {{"a", &all, flag},      {"all", &all, flag},  {"d", &del, flag},
                                {"delete", &del, flag}, {"u", &update, flag}, {"update", &update, flag}};
    const CLArgDescriptor descriptor = {2, forms, static_cast<int>(std::size(options)), options};
    bool named = clparseargs(&descriptor, 0, nullptr) == 1;
    TaskList &tasks = Tasks();
    // Deletion takes precedence and ends the command. With neither an id nor -a it deletes
    // nothing, so a bare -d has no effect.
    if (del) {
        if (all)
            tasks.DeleteAll();
        else if (named)
            tasks.Delete(id);
        return;
    }
    if (update) {
        AddressSpace *current = CurrentSpace();
        SpaceTable &spaces = *theDebugger->spaceTable;
        for (AddressSpace *space : spaces.spaces) {
            // Only stopped targets are read. Empty slots of the table, and spaces without kernel
            // awareness or execution control, are passed over.
            if (!space || !space->awareness || !space->execution || !space->execution->IsStopped())
                continue;
            if (space != current && !all)
                continue;
            RtosInterface *rtos = space->awareness;
            // The kernel's task list is walked as a cursor: FindTasks starts it, CurrentTask hands
            // out an owned object until it gives none, NextTask moves on, and EndTaskIteration
            // closes the walk. Tasks already known keep their ids.
            rtos->FindTasks();
            while (std::unique_ptr<RtosTask> kernelTask = rtos->CurrentTask()) {
                tasks.FindOrCreate(space, std::move(kernelTask));
                rtos->NextTask();
            }
            rtos->EndTaskIteration();
        }
    }
    // This also runs after an update, so the description or list printed shows the refreshed
    // state.
    if (named) {
        DebugOutput(tasks.Get(id)->Describe(true));
        return;
    }
    std::string text;
    for (const auto &task : tasks.Tasks())
        text += task->Describe(false) + "\n";
    DebugOutput(text);
}

const char kWhereHelp[] = "where [taskid] -a[rgs] -r[egs] -n[umframes] n -f[unctionname] f\n"
                          "  print the call chain of a task\n";

void WhereCommand() {
    std::int32_t id = 0, args = 0, regs = 0, hasCount = 0, count = 0, hasFunction = 0;
    const char *function = nullptr;
    const CLArgSpec idSpec[] = {{kCLArgInt, &id}};
    const CLArgForm forms[] = {{0, nullptr}, {1, idSpec}};
    const CLArgSpec flag = {kCLArgFlag, nullptr};
    const CLArgSpec number = {kCLArgInt, &count};
    const CLArgSpec name = {kCLArgString, &function};
    const CLOption options[] = {{"a", &args, flag},        {"args", &args, flag},
                                {"r", &regs, flag},        {"regs", &regs, flag},
                                {"n", &hasCount, number},  {"numframes", &hasCount, number},
                                {"f", &hasFunction, name}, {"functionname", &hasFunction, name}};
    const CLArgDescriptor descriptor = {2, forms, static_cast<int>(std::size(options)), options};
    bool named = clparseargs(&descriptor, 0, nullptr) == 1;
    DebugTask *task = named ? Tasks().Get(id) : Tasks().Current();
    // The frames are those of a target that is there: a space whose link ended refuses, as every
    // command that would reach the target does ("address space not connected").
    if (task->space && task->space->execution)
        task->space->execution->IsStopped();
    // Besides renewing the stop frames this marks the full chain stale, so FullBacktrace below
    // works from the registers the task has now.
    task->Backtrace();
    // Without a stop frame there is no chain to print, so one line gives the registers and, where
    // the iptr falls into a known section, the name of its program.
    if (!task->LastStopFrame()) {
        std::uint32_t iptr = task->kernelTask ? task->kernelTask->Iptr() : 0x80000000u;
        std::uint32_t wptr = static_cast<std::uint32_t>(task->Wptr());
        std::string line = FormatText("wptr 0x%lx, iptr 0x%lx", static_cast<unsigned long>(wptr),
                                      static_cast<unsigned long>(iptr));
        ProgramSection *section = task->space ? Programs().FindSection(task->space->spaceid, iptr) : nullptr;
        line += section && section->program ? " " + section->program->lkuName + "\n"
                                            : std::string(" no program\n");
        DebugOutput(line);
        return;
    }
    task->FullBacktrace();
    if (!task->backtrace)
        return;
    FrameList &frames = *task->backtrace;
    int total = frames.Count();
    // A count outside 1 to the total means all frames. With 5 frames, -n 2 prints frames 4 and 3,
    // while -n 0 and -n 9 both print all 5.
    int left = hasCount && count >= 1 && count <= total ? count : total;
    // The list is stored outermost first, so counting down prints the innermost frame first.
    for (int frameid = total - 1; frameid >= 0 && left > 0; --frameid, --left) {
        const Frame &frame = frames.Frames()[static_cast<std::size_t>(frameid)];
        frames.PrintFrame(frame, args != 0, regs != 0);
        // The test follows the printing, so the named function is the last line shown. A name that
        // does not occur lets the listing run to its normal end.
        if (hasFunction && function && frame.functionName == function)
            break;
    }
}

void RuntimeCommand() {
    std::int32_t all = 0, verbose = 0;
    const char *name = nullptr;
    const CLArgSpec nameSpec[] = {{kCLArgString, &name}};
    const CLArgForm forms[] = {{0, nullptr}, {1, nameSpec}};
    const CLArgSpec flag = {kCLArgFlag, nullptr};
    const CLOption options[] = {
        {"a", &all, flag}, {"all", &all, flag}, {"v", &verbose, flag}, {"verbose", &verbose, flag}};
    const CLArgDescriptor descriptor = {2, forms, static_cast<int>(std::size(options)), options};
    bool named = clparseargs(&descriptor, 0, nullptr) == 1;
    const AwarenessPlugin &plugin = CurrentAwarenessPlugin();
    // Listing needs no space, so it is done before the current space is asked for.
    if (all) {
        if (plugin.list)
            plugin.list([](const char *line) { DebugOutput(line); });
        return;
    }
    AddressSpace *space = CurrentSpace();
    if (!named) {
        if (space->hasAwarenessName)
            DebugOutput(space->awarenessName + "\n");
        return;
    }
    // The old name is copied before the release so that the old run-time system can be set up
    // again if the new one cannot be made.
    bool hadName = space->hasAwarenessName;
    std::string previous = space->awarenessName;
    space->ReleaseKernelAwareness();
    // The program whose symbols the plug-in reads: the current selection, else the context's.
    DebugContext &context = *theDebugger->spaceTable->context;
    int program = -1;
    if (!context.GetCurrentProgram(&program) && !context.GetProgram(&program))
        program = -1;
    space->services->targetServices.SelectProgram(program);
    // Used for both the requested name and the fallback. Nothing in the space changes when the
    // plug-in has no create function or makes no object.
    auto create = [&](const char *variant) -> bool {
        RtosInterface *made = plugin.create
                                  ? plugin.create(&space->services->targetServices,
                                                  space->services->commandServices, variant, verbose)
                                  : nullptr;
        if (!made)
            return false;
        space->SetKernelAwareness(variant, made);
        // The listed tasks hold kernel objects made by the previous run-time system, so they go
        // once a new one is in place.
        Tasks().DeleteSpace(space);
        return true;
    };
    if (create(name))
        return;
    // The error below is raised even when the old system was restored, because the requested one
    // was not selected.
    if (hadName)
        create(previous.c_str());
    DebugError(49, "initialising debugger RTOS awareness failed");
}

void InstallValues() {
    spaceHooks.deleteSpaceTasks = [](AddressSpace *space) { Tasks().DeleteSpace(space); };
    spaceHooks.taskIdOf = [](const DebugTask *task) { return task ? task->taskid : -1; };
    spaceHooks.taskExists = [](int id) { return Tasks().Find(id) != nullptr; };
    spaceHooks.frameExists = [](int taskId, int frameId) {
        DebugTask *task = Tasks().Find(taskId);
        if (!task)
            return false;
        // The check may have to walk the target's stack, since frame ids refer to the full chain
        // and not to the two stop frames.
        task->FullBacktrace();
        return task->backtrace && task->backtrace->Find(frameId) != nullptr;
    };
    spaceHooks.updateStoppedTaskRegister = [](AddressSpace *space, const char *name, std::uint32_t value) {
        DebugTask *task = space ? space->stoppingTask : nullptr;
        RegisterPair *pair = task && task->kernelTask ? task->kernelTask->FindRegister(name) : nullptr;
        if (!pair)
            return;
        // This changes the register copy in the kernel task object. The frames are derived from
        // that object's iptr and wptr, so they are rebuilt in case one of those was the register
        // altered.
        pair->value = value;
        task->Backtrace();
    };
    spaceHooks.refreshStoppedTask = [](AddressSpace *space) {
        DebugTask *task = space ? space->stoppingTask : nullptr;
        if (!task)
            return;
        // A stopped task keeps the kernel object it was stopped with; the target's state was set
        // anew under it, so it takes the one the kernel awareness reads now.
        std::unique_ptr<RtosTask> now = space->awareness ? space->awareness->IdentifyTask() : nullptr;
        // The new object replaces the old only if it describes the same task; if another task is
        // current now, the old registers stay.
        if (now && task->kernelTask && task->kernelTask->SameTask(now.get()))
            task->kernelTask = std::move(now);
        // Relocating is ruled out because an unchanged wptr does not prove that the stack contents
        // are unchanged. With the chain dropped, the next FullBacktrace has to walk again.
        task->reuse = false;
        task->backtrace.reset();
        task->Backtrace();
    };
    programHooks.forgetProgramFrames = [](DebugProgram *program) { Tasks().ForgetProgram(program); };
    spaceHooks.describeSpaceTask = [](AddressSpace *space, std::unique_ptr<RtosTask> kernelTask) {
        // Describing a kernel task also enters it in the list if it is new, so the text carries an
        // id that later commands accept.
        return kernelTask ? Tasks().FindOrCreate(space, std::move(kernelTask))->Describe(false)
                          : std::string();
    };
    SetCommandHandler("task", TaskCommand, kTaskHelp);
    SetCommandHandler("runtime", RuntimeCommand, kRuntimeHelp);
    SetCommandHandler("where", WhereCommand, kWhereHelp);
    SetCommandHandler("alter", AlterCommand, kAlterHelp);
    InstallTypedValues();
}

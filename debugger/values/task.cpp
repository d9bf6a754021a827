#include "debugger/values/task.h"

#include <algorithm>

#include "debugger/engine/addressspace.h"
#include "debugger/engine/debugcontext.h"
#include "debugger/engine/debugger.h"
#include "debugger/engine/output.h"
#include "debugger/engine/rtosinterface.h"
#include "debugger/engine/spacehooks.h"
#include "debugger/engine/spacetable.h"
#include "debugger/engine/textformat.h"

TaskHooks taskHooks = {
    .removeTaskEvents = [](DebugTask *) {},
};

namespace {

SpaceTable *SpacesOrNone() { return theDebugger ? theDebugger->spaceTable.get() : nullptr; }

} // namespace

// ---- DebugTask ----

DebugTask::DebugTask(AddressSpace *owner, RtosTask *kernel) : kernelTask(kernel), space(owner) {
    if (kernelTask)
        kernelTask->GetStack(&stackLow, &stackHigh);
}

DebugTask::~DebugTask() {
    taskHooks.removeTaskEvents(this);
    if (SpaceTable *spaces = SpacesOrNone())
        spaces->ForgetTask(this);
}

void DebugTask::SetExecuting(int reuseFrames) {
    stopped = false;
    reuse = reuseFrames != 0;
    if (kernelTask)
        kernelTask->SetState("executing");
}

void DebugTask::SetStopped(const char *reason) {
    stopReason = reason ? reason : "";
    stopped = true;
    SpaceTable *spaces = SpacesOrNone();
    if (spaces && spaces->context && space) {
        spaces->context->SetSpace(space->spaceid);
        spaces->context->SetTask(taskid);
    }
}

void DebugTask::Suspend(const char *reason) {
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
    char buffer[512] = "";
    if (kernelTask)
        kernelTask->DescribeName(buffer, sizeof buffer);
    return buffer;
}

std::string DebugTask::LocationText() const {
    return FormatText("0x%08lx", static_cast<unsigned long>(kernelTask ? kernelTask->Iptr() : 0));
}

std::int32_t DebugTask::Wptr() const {
    return kernelTask ? static_cast<std::int32_t>(kernelTask->Wptr()) : static_cast<std::int32_t>(0x80000000u);
}

std::string DebugTask::DescribeStop() const {
    return FormatText("task %ld", static_cast<long>(taskid)) + NameText() + " stopped at " + LocationText();
}

std::string DebugTask::DescribeEventHit() const {
    return FormatText("task %ld", static_cast<long>(taskid)) + NameText() + " hit event at " + LocationText();
}

// ---- TaskList ----

TaskList &Tasks() {
    static TaskList tasks;
    return tasks;
}

DebugTask *TaskList::Append(std::unique_ptr<DebugTask> task) {
    task->taskid = nextTaskId_++;
    tasks_.push_back(std::move(task));
    return tasks_.back().get();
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
    if (!spaces || !spaces->context || !spaces->context->GetTask(&id))
        DebugError(1, "task not defined");
    return Get(id);
}

void TaskList::Delete(int taskid) {
    auto found = std::find_if(tasks_.begin(), tasks_.end(), [&](const auto &t) { return t->taskid == taskid; });
    if (found == tasks_.end())
        DebugError(1, "%d", taskid);
    std::unique_ptr<DebugTask> task = std::move(*found);
    tasks_.erase(found);
}

void TaskList::DeleteAll() {
    std::vector<std::unique_ptr<DebugTask>> doomed = std::move(tasks_);
    tasks_.clear();
    doomed.clear();
    nextTaskId_ = 0;
}

void TaskList::DeleteSpace(AddressSpace *space) {
    std::vector<std::unique_ptr<DebugTask>> doomed;
    for (auto it = tasks_.begin(); it != tasks_.end();) {
        if ((*it)->space == space) {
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

void InstallValues() {
    spaceHooks.deleteSpaceTasks = [](AddressSpace *space) { Tasks().DeleteSpace(space); };
    spaceHooks.taskIdOf = [](const DebugTask *task) { return task ? task->taskid : -1; };
    spaceHooks.taskExists = [](int id) { return Tasks().Find(id) != nullptr; };
}

// Tasks: the threads of execution of the program in an address space as the kernel-awareness plug-in
// sees them, numbered by the one task list, with why each stopped and the texts that stop
// notifications show.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "debugger/values/frames.h"

class AddressSpace;
class DebugProgram;
class RtosTask;

class DebugTask {
  public:
    // Takes the kernel task object over; the stack words come from it.
    DebugTask(AddressSpace *space, RtosTask *kernelTask);
    // Deletes the kernel task object, removes the task's events and clears the stopped-task field
    // of every space that names it.
    ~DebugTask();
    DebugTask(const DebugTask &) = delete;
    DebugTask &operator=(const DebugTask &) = delete;

    // Clears the stopped flag, keeps the reuse flag and tells the kernel task it executes.
    void SetExecuting(int reuse);
    // Stores the reason, sets the stopped flag and makes the task's space and the task the context's.
    void SetStopped(const char *reason);
    // Suspends the task through its kernel; a kernel that cannot suspend it stops it instead.
    void Suspend(const char *reason);

    // "task %ld" + the name, how it stands, where, and the space; with detail the program, the stack
    // and the kernel's register lines.
    std::string Describe(bool detail) const;
    // "task %ld" + the kernel's name text + " stopped at " + the location.
    std::string DescribeStop() const;
    // "task %ld" + the kernel's name text + " hit event at " + the location.
    std::string DescribeEventHit() const;
    // Where the task is: the position of the last stop frame, "0x%08lx" of its iptr when it has
    // none, without stop frames "0x%08lx" of the kernel task's iptr.
    std::string LocationText() const;
    // Builds the stop frames (at most 2) from the kernel task's iptr and wptr.
    void Backtrace();
    // Builds the backtrace (at most 1000 frames) when the stop frames changed, keeping the old one
    // when the task may reuse it and it follows the task's move within its function.
    void FullBacktrace();
    // After FullBacktrace: the frame above the outermost whose workspace holds the address (from its
    // wptr up to its caller's), or none (an address of no frame, such as a global's).
    Frame *FindCallerFrame(std::uint32_t wptr);
    // Clears the section, unit and block of the frames that lie in the program's sections.
    void ForgetProgram(const DebugProgram *program);
    // The last stop frame, or none.
    Frame *LastStopFrame() const { return stopFrames ? stopFrames->LastFrame() : nullptr; }
    // The kernel task's workspace pointer, 0x80000000 when it has none.
    std::int32_t Wptr() const;

    int taskid = -1;
    std::uint32_t stackHigh = 0;
    std::uint32_t stackLow = 0;
    std::unique_ptr<RtosTask> kernelTask;
    std::unique_ptr<FrameList> stopFrames;
    std::unique_ptr<FrameList> backtrace;
    AddressSpace *space = nullptr;
    bool reuse = false;
    bool stopped = false;
    bool suspended = false;
    bool backtraceStale = false;
    std::string stopReason;

  private:
    std::string NameText() const;
};

// The one task list: tasks in the order they were made, each with the next taskid.
class TaskList {
  public:
    // Appends the task with the next taskid and answers it.
    DebugTask *Append(std::unique_ptr<DebugTask> task);
    // The task of the space whose kernel task is the same task, made when there is none. A task
    // found neither stopped nor suspended takes the new kernel task object; otherwise the new one
    // is deleted.
    DebugTask *FindOrCreate(AddressSpace *space, std::unique_ptr<RtosTask> kernelTask);
    // The space's current task as its kernel awareness reports it, or none.
    DebugTask *IdentifyCurrentTask(AddressSpace *space);
    // The space's task of a process with these registers as its kernel awareness reports it, or none.
    DebugTask *IdentifyTask(AddressSpace *space, std::uint32_t iptr, std::uint32_t wptr);
    // Every task forgets its frames in the program's sections.
    void ForgetProgram(const DebugProgram *program);
    // The task of that id, or none.
    DebugTask *Find(int taskid) const;
    // Error 1 ("unknown task") with the id when absent.
    DebugTask *Get(int taskid) const;
    // The context task; error 1 "task not defined" without one.
    DebugTask *Current() const;
    // Error 1 with the id when absent; unlinks and destroys the task.
    void Delete(int taskid);
    // Destroys every task; the numbering starts again at 0.
    void DeleteAll();
    // Destroys the tasks of a space, keeping the others in order; an empty list restarts at 0.
    void DeleteSpace(AddressSpace *space);

    const std::vector<std::unique_ptr<DebugTask>> &Tasks() const { return tasks_; }

  private:
    std::vector<std::unique_ptr<DebugTask>> tasks_;
    int nextTaskId_ = 0;
};

TaskList &Tasks();

// What tasks need from the layers above them: the removal of a task's events.
struct TaskHooks {
    void (*removeTaskEvents)(DebugTask *task);
};
extern TaskHooks taskHooks;

// Fills the engine's hooks that reach tasks and supplies the rows of `task` and `runtime`. Called
// once at start-up, before the command table is made.
void InstallValues();

// Sets the hook of the expression step of `sizeof` and `addressof` and supplies the rows of
// `print` and `entry`; called by InstallValues.
void InstallTypedValues();

void TaskCommand();
void WhereCommand();
void AlterCommand();
void RuntimeCommand();
extern const char kTaskHelp[];
extern const char kRuntimeHelp[];
extern const char kWhereHelp[];
extern const char kAlterHelp[];

// Address spaces, programs and tasks as the windows see them: values read from the lines the
// engine's `space`, `program`, `task` and `context` commands print, and the list and context
// operations built on those commands. Nothing is cached beyond the fields; every refresh asks the
// engine again.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "debugger/gui/guilocation.h"
#include "debugger/gui/gw/gw.h"

// The values are GwObjects so that the owning GwObjectLists of the list readers can hold them. Each
// keeps its own id in the object's id field.
class GuiSpace : public GwObject {
  public:
    enum State { kNone = 0, kStopped = 1, kExecuting = 2, kCoreDump = 3, kNotConnected = 4 };

    GuiSpace() { Clear(); }
    GuiSpace &operator=(const GuiSpace &other);

    void Clear();
    // 1 when the line is a space line ("space <id> <name> ..."), else 0; cleared first either way.
    int Parse(std::string_view line);
    // Re-reads "space <id>"; raises kGuiNoEngineData (cleared) when it cannot.
    void Refresh();
    // " %2d %-12s %s" with id, name and status, then " connected to " and the target.
    std::string FormatLine() const;
    std::string GetLabel(int withId) const;
    // The detail lines of the space ("space" run with the space selected, newlines kept) and a
    // "Runtime: " line; none when the space cannot be selected.
    std::vector<std::string> Describe();
    // "disconnect" on the engine's current space (callers push the window's context first).
    int Disconnect(int windowId);
    // "space <id> -delete": the request's answer, 1 when it raised.
    int Delete(int windowId);

    std::string name;       // at most 255 characters
    std::string statusText; // at most 255 characters
    std::string targetText; // at most 255 characters
    int state = kNone;
    int taskId = -1;
};

class GuiProgram : public GwObject {
  public:
    GuiProgram() { Clear(); }
    GuiProgram &operator=(const GuiProgram &other);

    void Clear();
    // "[program] <id> <name> [in space <n>]": 1 when it is a program line.
    int Parse(std::string_view line);
    // Re-reads "program <id>" (with id -1: cleared, 1); raises kGuiNoEngineData when it raised.
    int Refresh();
    std::string GetLabel() const;

    std::string name; // at most 511 characters
    int spaceId = -1;
};

class GuiTask : public GwObject {
  public:
    GuiTask() { Clear(); }
    GuiTask &operator=(const GuiTask &other);

    void Clear();
    // A task line ("task <id> "<name>" <state> <detail> at <location> [in space <n>]"), or a bare
    // task number, after which the task reads itself.
    int Parse(std::string_view line, int resolve);
    // Re-reads "task <id>" with its iptr, wptr and program lines (with id -1: cleared, 1); 0 when
    // the engine does not know the task; raises kGuiNoEngineData when it raised.
    int Refresh(int resolve);
    std::string GetLabel() const;
    // " %2d %-9s %s %s %s": id, name, state ("STOPPED" for stopped), detail, location label.
    std::string FormatLine() const;
    // The lines of "task <id>"; empty for no task or a failure.
    std::vector<std::string> ReadDetails(int windowId);
    // The number at the start of the task's backtrace, or -1.
    int ReadWhere();

    int spaceId = -1;
    int programId = -1;
    std::string name;       // at most 511 characters
    std::string stateText;  // at most 255 characters
    std::string detailText; // at most 255 characters
    GuiLocation location;   // addressText: the iptr; wptrText: the wptr
};

// ---- The backtrace reader of the windows

// Answers 0 with the backtrace lines of the task, or a failure code (9, 10, 13 or the request's
// own). The windows library fills the hook at start-up; until then the query answers 9 and no lines.
using QueryBacktraceHook = int (*)(int taskId, std::vector<std::string> &lines, int byTask, int shortForm);
void SetQueryBacktraceHook(QueryBacktraceHook hook);
int QueryBacktrace(int taskId, std::vector<std::string> &lines, int byTask, int shortForm);

// ---- Lists and the engine's current data context

// Lists of values read from the engine; none when the command failed. Unparsable lines are skipped.
std::unique_ptr<GwObjectList> ReadSpaceList();
std::unique_ptr<GwObjectList> ReadProgramList(int spaceId);
std::unique_ptr<GwObjectList> ReadTaskList(int spaceId, int update, int resolve);
// The tasks of a task list's lines (those of the space, or all with -1), held by value in one block
// that the list keeps.
std::unique_ptr<GwObjectList> TaskListFromLines(const std::vector<std::string> &lines, int spaceId, int resolve);
// "task -all -update": 1 when it ran.
int UpdateTaskList();
// The "spaceid" and "programid" of `context`, or -1.
int ReadContextSpaceId();
int ReadContextProgramId();
// The space, program and task of the engine's context, each -1 where undefined; all -1 when
// `context` failed.
struct ContextIds {
    int space = -1, program = -1, task = -1;
    bool operator==(const ContextIds &) const = default;
};
ContextIds ReadContextIds();
// Make the space, program or task current. -1 for the space answers 1 at once; an unknown space or
// program fails silently (the caller handles it), every other failure is shown.
int SelectContextSpace(int id);
int SetContextProgram(int id);
int SetContextTask(int id);
// "go" and "stop" on behalf of the window.
int StartExecution(int windowId);
int StopExecution(int windowId);

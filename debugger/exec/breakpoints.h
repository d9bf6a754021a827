// User breakpoints and watchpoints (`break`, `watch`): code breakpoints on an address, a statement or
// a function, data breakpoints on a variable or a range, data-value breakpoints and trigger-in
// events; and the frame-completion event that deletes a frame-bound breakpoint when its frame
// returns.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "debugger/exec/events.h"
#include "debugger/symbols/idd/idd.h"

class DebugProgram;
class ExpressionScope;
class FrameCompletionEvent;
struct Frame;

// Where a breakpoint's C expression is evaluated.
struct BreakpointScope {
    DebugProgram *program = nullptr;
    int taskDefined = 0;
    int taskId = -1;
    int frameDefined = 0;
    int frameId = -1;
    int scopeDefined = 0;
    ScopePath path;
    int resolved = 0;
    std::uint32_t low = 0xffffffffu;
    std::uint32_t high = 0xffffffffu;
    std::uint32_t word1 = 0;
    std::uint32_t word2 = 0x80000000u;

    // Takes the statement as the scope and computes its address range from the program.
    void SetPath(const ScopePath &statement);
    // Forgets what was derived from the program (after a reload) and computes it again.
    void Reset();
    // The expression scope of these settings.
    ExpressionScope Make() const;
};

class BreakpointEvent : public DebugEvent {
  public:
    enum ExprKind : int { kStatement = 0, kAddress = 1, kExpression = 2, kTriggerIn = 3 };

    BreakpointEvent() = default;
    ~BreakpointEvent() override;
    int IsUserBreakpoint() override { return 1; }
    int Hit(DebugTask *) override { return 1; }
    int MatchesAddress(std::uint32_t address) override { return low == address; }
    int MatchesStatement(const ScopePath &position) override;
    void Describe(int verbose) override;
    int FormatName(char *buffer, int size) override;
    int Update() override;
    void WriteSession(const char *name, std::FILE *file) override;
    // The session line, with the options naming where the event belongs (its space) before the
    // newline.
    std::string SessionLine(const char *name, const std::string &where) const;
    // After every event was written: the line that gives the event its -enable and
    // -disable links to the events written as linked[id] ("" when it has none to write).
    std::string SessionLinks(const char *name, const std::function<bool(std::int32_t)> &written) const;
    // Bound to a frame: the task's innermost frame is that frame. A function's workspace pointer
    // moves when the function adjusts its workspace (a breakpoint bound at its entry is hit after
    // that), so the frame is told by its base, the wptr before those adjustments, as the callstack
    // tells it.
    bool Qualifies(const DebugTask *task) const override;

    // The condition of the session line after the expression, and the options after that.
    std::string SessionCondition() const;
    std::string SessionOptions() const;

    // Computes the address (and for a variable the range and type) from the expression, and the
    // location and function of a code breakpoint.
    void Resolve();

    int exprKind = kAddress;
    std::string exprText;
    std::unique_ptr<BreakpointScope> scope;
    ScopePath location;
    std::string function;
    int frameSpecific = 0;
    std::int32_t frame = -1;
    std::uint32_t frameBase = 0; // the bound frame's base
    std::int32_t length = 0;     // the -length given, 0 without
    FrameCompletionEvent *completion = nullptr;
};

class FrameCompletionEvent : public DebugEvent {
  public:
    FrameCompletionEvent();
    ~FrameCompletionEvent() override;
    int Hit(DebugTask *) override;
    int MatchesStatement(const ScopePath &) override { return 0; }
    void Describe(int verbose) override;
    int FormatName(char *buffer, int size) override;

    BreakpointEvent *owner = nullptr;
};

// Makes and enters the frame-completion event of a breakpoint bound to a frame of the task: a code
// event where the frame's caller resumes, limited to the caller's wptr. A completion the breakpoint
// had before is removed.
void MakeFrameCompletionEvent(BreakpointEvent *owner, DebugTask *task, const Frame &frame);

void BreakCommand();
extern const char kBreakHelp[];
extern const char kWatchHelp[];

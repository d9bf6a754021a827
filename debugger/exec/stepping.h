// Execution control: `go`, `stop`, `step` and `stepout`. A step is no primitive of the target: the
// command computes where execution must stop, sets a step event there and lets the space run; the
// stop arrives later as a breakpoint report that the hit processing matches to the event.
#pragma once

#include <cstdint>
#include <vector>

#include "debugger/exec/events.h"

class AddressSpace;
class DebugTask;
struct Frame;

// Whether an event at the address must be implemented by the debug unit: 1 unless no segment holds
// the address or its attribute is RAM, DEBUG, RESERVED or DATA.
int HardwareForAddress(AddressSpace *space, std::uint32_t address);

// The event of a `stepout`: a one-shot code event where the chosen frame resumes.
class StepOutEvent : public DebugEvent {
  public:
    StepOutEvent();
    ~StepOutEvent() override;
    int Hit(DebugTask *) override { return 1; }
    int MatchesStatement(const ScopePath &) override { return 0; }
    void Describe(int verbose) override;
    int FormatName(char *buffer, int size) override;
    // The target stopped by another event before the frame returned: the step-out ends there (it
    // would otherwise stop a later run where that frame returns).
    void Interrupted() override;
};

// The event of a `step`: the code being stepped (rangeLow..rangeHigh) and where execution leaves it.
class StepRangeEvent : public DebugEvent {
  public:
    enum Mode : int {
        kOver = 0,
        kInto = 1,
        kInstructionInto = 2,
        kInstructionOver = 3,
        kThruMinimal = 4,
        kMinimal = 5
    };

    StepRangeEvent();
    ~StepRangeEvent() override;
    int Hit(DebugTask *task) override;
    int MatchesStatement(const ScopePath &) override { return 0; }
    void Describe(int verbose) override;
    int FormatName(char *buffer, int size) override;
    // A completed step takes no part in later hit processing.
    int TakesHits() override { return complete ? 0 : 1; }
    // The target stopped by another event while the step went on: the step ends there, disarmed,
    // and leaves the table.
    void Interrupted() override;

    // Reads the stepped code (a single instruction at iptr when the range is one address, or when
    // iptr lies outside the range or the range is not readable), sets low where execution leaves it
    // from iptr on, and hardware by the segment of that address.
    void Arm(DebugTask *task, std::uint32_t iptr);

    int mode = kInto;
    std::uint32_t rangeLow = 0;
    std::uint32_t rangeHigh = 0;
    std::vector<unsigned char> code;
    // The step ended (or was dropped): the event is disarmed and goes when the hit processing ends.
    bool complete = false;
    // A step over belongs to the activation it started in: the frame base of that activation (the
    // task's innermost frame), when the task had one. A hit in a frame whose base lies below it (a
    // deeper activation of the same code, in a recursion) is passed over.
    bool boundToFrame = false;
    std::uint32_t frameBase = 0;
    // Bytes a frame base found for the bound function may lie below the true one (see Deeper).
    std::int64_t slack = 0;

  private:
    // Whether the instruction at the address (inside the range read) goes on by what is known when
    // it is decoded ahead of time: not a conditional jump, not an operation.
    bool Predictable(std::uint32_t address) const;
    // Whether a hit in the frame belongs to an activation deeper than the one the step is bound to.
    bool Deeper(const Frame *frame) const;
    // Arms again for the task's present iptr, in the form the command chose.
    void StepOn(DebugTask *task, std::uint32_t iptr);
};

// Disarms an event on its space while it goes away; a failure is printed as a warning, since
// nothing raised from a destructor would reach the user.
void Disarm(DebugEvent *event);

void GoCommand();
void StopCommand();
void StepCommand();
void StepOutCommand();
extern const char kGoHelp[];
extern const char kStopHelp[];
extern const char kStepHelp[];
extern const char kStepOutHelp[];

// The C1 core (processor type 4): one register set, user tasks and exception handlers, a single
// scheduling queue in memory, a status word that holds the modes, the multiply-accumulate settings
// and the timeslice countdown, and the instruction pre-conditions it can report.
//
// The generic simulator reaches it only through `kC1CoreOperations` and state tags; the functions
// below are the core's own, shared by its source files, the fast path and the tests.
#pragma once

#include <cstdint>

class Simulator;

namespace c1 {

inline constexpr std::uint32_t NotProcess = 0x80000000u;
// The scheduling queue {front, back}, the word through which a ready task is handed to the level
// -4 handler, and the exception vector table (one word per level from -7 to 255).
inline constexpr std::uint32_t kSchedulingQueue = 0x80000000u;
inline constexpr std::uint32_t kReadyTaskWord = 0x80000008u;
inline constexpr std::uint32_t kExceptionVectors = 0x80000040u;
inline constexpr int kLowestLevel = -7;
inline constexpr int kHighestLevel = 255;

// Exception levels below 0.
enum ExceptionLevel : int {
    kLevelBreakpoint = -1,
    kLevelIllegal = -2,
    kLevelIdle = -3,
    kLevelTaskReady = -4,
    kLevelRun = -5,
    kLevelStop = -6,
    kLevelTimeslice = -7,
};

// Words of an exception block (a descriptor with bit 0 set, the block at it without bit 0).
enum ExceptionBlock : std::uint32_t {
    kSavedA = 0,
    kSavedB = 4,
    kSavedC = 8,
    kSavedW = 12,
    kSavedI = 16,
    kSavedTdesc = 20,
    kSavedStatus = 24,
    kHandlerEntry = 28,
};
// Words of a user task descriptor.
inline constexpr std::uint32_t kTaskLink = 0, kTaskW = 4, kTaskI = 8;

// The fields of the status word; `Pack` gives the word, `Unpack` takes one apart.
struct C1Status {
    std::uint32_t macCount = 0;              // bits 0-7: smacloop steps (0 means 256)
    std::uint32_t cyclicSize = 0;            // bits 8-10: the data pointer wraps within 4 x 2^n bytes
    std::uint32_t coefficientScale = 0;      // bits 11-12: coefficients shifted by 0, 4, 8 or 9
    bool precision32 = false;                // bit 13
    bool accept14 = false, accept15 = false; // interrupts are taken while both are set
    bool positiveOverflow = false;           // bit 16
    bool negativeOverflow = false;           // bit 17
    bool carry = false;                      // bit 18
    bool userMode = false;                   // bit 19
    bool interruptMode = false;              // bit 20
    bool exceptionMode = false;              // bit 21
    bool idle = false;                       // bit 22
    bool spare = false;                      // bit 23 (set once the debug trap handler is installed)
    bool rescheduleRequest = false;          // bit 24
    bool timesliceEnabled = false;           // bit 25
    std::uint32_t TimesliceCountdown = 0;    // bits 26-31

    std::uint32_t Pack() const;
    void Unpack(std::uint32_t word);
    bool AnyMode() const { return userMode || interruptMode || exceptionMode; }
    void ClearMacFlags() { positiveOverflow = negativeOverflow = carry = false; }
    // The saturation check of a result: the first direction wins.
    void Saturation(std::int64_t r) {
        if (r > 0x7FFFFFFF && !negativeOverflow)
            positiveOverflow = true;
        else if (r < -0x80000000LL && !positiveOverflow)
            negativeOverflow = true;
    }
};

// How failed pre-conditions are reported, decided by RSIM_ASSERT at the first failure.
enum class Reporting { kUndecided, kSilent, kWarning, kFatal };

struct State {
    std::uint32_t A = 0, B = 0, C = 0, W = 0, I = 0;
    std::uint32_t tdesc = 0, ioreg = 0;
    std::uint32_t startIptr = 0, startWptr = 0;
    std::uint32_t prevA = 0, prevB = 0, prevC = 0;
    std::uint32_t Oreg = 0;
    C1Status status;
    Reporting reporting = Reporting::kUndecided;
};

// The model version the simulator's banner shows.
const char *C1ModelVersion();

// ---- state, scheduling step and pre-conditions (c1core.cpp)
std::uint32_t GetStateC1(Simulator &sim, int tag);
void SetStateC1(Simulator &sim, int tag, std::uint32_t value);
bool ProcessActive(Simulator &sim);
void ResetCore(Simulator &sim);
int ScheduleStep(Simulator &sim, std::uint32_t iptr);
// Reports a failed pre-condition as RSIM_ASSERT asks; the caller then goes on.
void C1PreconditionFailed(Simulator &sim, const char *text);
// Whether failed pre-conditions are reported at all (decides the reporting on the first call).
bool PreconditionsReported(Simulator &sim);
// One timeslice tick from a peripheral library: the countdown decreases when it is not 0.
void TimesliceTick(Simulator &sim);

// ---- tasks, queues, exceptions and interrupts (c1tasks.cpp)
std::uint32_t VectorAddress(int level);
bool HasExceptionHandler(Simulator &sim, int level);
void RaiseException(Simulator &sim, int level);
void EnterException(Simulator &sim, std::uint32_t descriptor, bool interrupt);
void ReturnFromException(Simulator &sim);
void InterruptAtLevel(Simulator &sim, int level);
void StartNextTask(Simulator &sim);
void TaskEnqueue(Simulator &sim, std::uint32_t queue, std::uint32_t task);
std::uint32_t TaskDequeue(Simulator &sim, std::uint32_t queue);
bool RaiseTrap(Simulator &sim, std::uint32_t level);
bool RaiseBreakpointTrap(Simulator &sim);

// ---- instructions (c1execute.cpp)
void ExecuteInstruction(Simulator &sim, int function, std::uint32_t operand);
// The data pointer of `smacloop` after one step: A + 2, wrapping within the cyclic buffer.
std::uint32_t CyclicIncrement(const C1Status &status, std::uint32_t p);

// ---- fast path (c1fastpath.cpp)
// Whether the run loop may hand whole steps to RunFast.
bool FastRunAllowed(const Simulator &sim);
// Runs complete run-loop steps in which the scheduling step would do nothing; see the C2/C4
// counterpart for `pending`.
std::int64_t RunFast(Simulator &sim, int *pending);

} // namespace c1

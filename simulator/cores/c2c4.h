// The C2/C4 core (processor types C4A, C4B and C2): its state record, the process model with the two
// priorities, their scheduling and timer queues, the clocks, the trap core and the instruction set.
//
// The generic simulator reaches it only through `kC2C4CoreOperations` and state tags; the functions
// below are the core's own, shared by its source files, the escape instructions and the tests.
#pragma once

#include <array>
#include <cstdint>

class Simulator;

namespace c2c4 {

inline constexpr std::uint32_t NotProcess = 0x80000000u;
inline constexpr std::uint32_t Enabling = 0x80000001u;
inline constexpr std::uint32_t Waiting = 0x80000002u;
inline constexpr std::uint32_t Ready = 0x80000003u;
inline constexpr std::uint32_t TimeSet = 0x80000001u;
inline constexpr std::uint32_t TimeNotSet = 0x80000002u;

// Workspace slots below W.
inline constexpr std::uint32_t kIptrSlot = 4;
inline constexpr std::uint32_t kLinkSlot = 8;
inline constexpr std::uint32_t kStateSlot = 12;
inline constexpr std::uint32_t kTimerLinkSlot = 16;
inline constexpr std::uint32_t kTimeSlot = 20;

inline constexpr int kHigh = 0;
inline constexpr int kLow = 1;

// Trap causes.
enum TrapCause : std::uint32_t {
    kTrapBreakpoint = 1,
    kTrapIntegerError = 2,
    kTrapOverflow = 4,
    kTrapIllegal = 8,
    kTrapLoad = 16,
    kTrapStore = 32,
    kTrapInternalChannel = 64,
    kTrapExternalChannel = 128,
    kTrapTimer = 256,
    kTrapTimeslice = 512,
    kTrapRun = 1024,
    kTrapSignal = 2048,
    kTrapProcessInterrupt = 4096,
    kTrapQueueEmpty = 8192,
};

// The registers and items of one priority.
struct PriorityState {
    std::uint32_t A = 0, B = 0, C = 0;
    std::uint32_t prevA = 0, prevB = 0, prevC = 0;
    std::uint32_t W = 0, I = 0;
    std::uint32_t status = 0;
    std::uint32_t Fptr = 0, Bptr = 0;
    std::uint32_t Clock = 0, TNext = 0, Tptr = 0;
    std::uint32_t TimerArmed = 0, ClockEnabled = 0;
    std::uint32_t ErrorFlag = 0, HaltOnError = 0;
    std::uint16_t trapEnables = 0;
};

struct State {
    std::array<PriorityState, 2> p{};
    int priority = 0;
    std::uint32_t startIptr = 0, startWptr = 0;
    std::uint32_t Oreg = 0;
    std::uint32_t globalInterruptEnable = 1;
    std::uint16_t globalEnables = 0xFFFF;
    std::uint32_t analyse = 0;
    std::int32_t LowTickCountdown = 64;
    std::uint32_t TimesliceCount = 0;
    std::uint32_t interruptsDisabled = 0;
    bool trapForcing = false;
    std::int64_t clockStep = 0; // instruction-count mode: calls since the last high tick
    // Cycle-time mode (while cycle statistics are on): the tick period in cycles; the cycles since
    // the last high and low tick are the statistics' counters A and B.
    bool cycleTiming = false;
    double clockPeriod = 40;
    // Word addresses of the trap vector table: [priority][group][handler 0 / save 1][word 0-3].
    std::array<std::uint32_t, 64> TrapVectorTable{};

    PriorityState &cur() { return p[priority]; }
    // Whether a timeslice point (a jump, a loop end) timeslices now: a low-priority process whose
    // slice is used up, with interrupts and timeslicing enabled.
    [[gnu::always_inline]] bool TimesliceDue() const {
        return priority == kLow && TimesliceCount >= 2 && globalInterruptEnable == 1 && (p[kLow].status & 0x100000u) &&
               (globalEnables & 0x20u);
    }
};

// ---- state record (c2c4state.cpp)
std::uint32_t GetStateC4(Simulator &sim, int tag);
void SetStateC4(Simulator &sim, int tag, std::uint32_t value);
bool ProcessActiveC4(Simulator &sim);
void ResetCore(Simulator &sim);
void RebootCore(Simulator &sim);
std::uint32_t TrapVectorAddress(Simulator &sim, int priority, int group, int save, int word);

// ---- processes, queues, clocks (scheduler.cpp)
void EnqueueProcess(Simulator &sim, std::uint32_t w, int priority);
void DequeueProcess(Simulator &sim);
void StartProcess(Simulator &sim);
void StopProcess(Simulator &sim, int priority);
bool ScheduleProcess(Simulator &sim, std::uint32_t w, int priority);
void SelectNextProcess(Simulator &sim);
void TakeProcessInterrupt(Simulator &sim);
void TimerQueueInsert(Simulator &sim, std::uint32_t time);
void TimerQueueDelete(Simulator &sim);
void ServiceTimerQueue(Simulator &sim, int priority);
int TimerAlarm(Simulator &sim, int priority);
void HighClockTick(Simulator &sim);
void LowClockTick(Simulator &sim);
void AdvanceClocks(Simulator &sim, int step);
// The tick period of cycle-time mode, in cycles (the clock rate in MHz: one tick a microsecond).
void SetClockPeriod(Simulator &sim, double cycles);
double ClockPeriod(const Simulator &sim);
// A timeslice point (`j` with a non-zero operand, `lend`): A, B and C become undefined and the
// process is timesliced when everything allows it.
void TimeslicePoint(Simulator &sim);
void Timeslice(Simulator &sim);
int ScheduleStep(Simulator &sim, std::uint32_t iptr);
// `clockenb` and the CLOCKENB escape: A selects the clocks to start; A := the old flags.
void ClockEnable(Simulator &sim);
// Whether time a is after time b (cyclic comparison).
inline bool After(std::uint32_t a, std::uint32_t b) { return static_cast<std::int32_t>(a - b) > 0; }

// ---- traps (traps.cpp)
int TrapGroup(std::uint32_t cause);
bool RaiseTrap(Simulator &sim, std::uint32_t cause);
bool RaiseBreakpointTrap(Simulator &sim);
int SchedulerTrap(Simulator &sim, std::uint32_t w, int q, std::uint32_t cause);
void ReturnFromTrap(Simulator &sim);
void SetErrorFlag(Simulator &sim);
// Tells loaded peripheral libraries of a core event (nothing while none is loaded).
void NotifyPeripherals(Simulator &sim, int event, std::uint32_t value);

// ---- channels, external events and interrupts (channels.cpp, externalevents.cpp, interruptentry.cpp)
// An external transfer (direction 0 out, 1 in) offered to the libraries; when none accepts it the
// warning is printed (unless quiet) and the instruction completes with its registers unchanged.
void ExternalChannelIo(Simulator &sim, int direction, std::uint32_t channel, std::uint32_t pointer,
                       std::int32_t count);
// A library reports an external transfer on the channel complete (at most 1,024 pending).
void DoneIo(Simulator &sim, std::uint32_t channel);
// Schedules the processes of every reported channel and empties the list.
void ServiceDoneIo(Simulator &sim);
// Applies the device events of the event file that fall on the current instruction count.
void ProcessExternalEvents(Simulator &sim);
// The interrupt controller update of the scheduling step: true when an interrupt was taken.
bool InterruptEntry(Simulator &sim);
void TakeInterrupt(Simulator &sim, std::uint32_t handler);
void ReturnFromInterrupt(Simulator &sim);

// ---- fast path (fastpath.cpp)
// Whether the run loop may hand whole steps to RunFast (no observer of the run is active).
bool FastRunAllowed(const Simulator &sim);
// Runs complete run-loop steps of an active process (the scheduling step, fetch, execute) and
// returns the number run. It stops at a step boundary, or after the scheduling step of a step that
// is not an active one: `pending` then says that the run loop goes on from there (kScheduled) or
// that a debugger breakpoint stopped the run, in the scheduling step or after the last step run
// (kBreakpointHit).
enum FastRunPending { kNothingPending = 0, kScheduled = 1, kBreakpointHit = 2 };
std::int64_t RunFast(Simulator &sim, int *pending);

// ---- instructions (execute.cpp)
void ExecuteInstruction(Simulator &sim, int function, std::uint32_t operand);
// The simulator's names of the C2/C4 instructions ("???" for an unassigned code).
const char *DirectName(int index);
const char *OperateName(int index);
const char *NegativeName(int magnitude);

} // namespace c2c4

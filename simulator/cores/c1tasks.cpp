// Tasks, queues, exceptions and interrupts of the C1 core. Every queue, descriptor and exception
// block lives in target memory and is read and written through the memory model; exception levels
// from target registers only ever form a vector address in 32-bit target arithmetic, and only for
// the levels the vector table has.
#include "simulator/cores/c1.h"
#include "simulator/cores/fastmemory.h"
#include "simulator/simulator.h"

namespace c1 {
namespace {

std::uint32_t Read(Simulator &sim, std::uint32_t address) { return c2c4::ProgramReadWord(sim, address); }
void Write(Simulator &sim, std::uint32_t address, std::uint32_t value) {
    c2c4::ProgramWriteWord(sim, address, value);
}

bool LevelInRange(int level) { return level >= kLowestLevel && level <= kHighestLevel; }

// The queue pre-condition; true when the queue may be used.
bool QueueAligned(Simulator &sim, std::uint32_t queue) {
    if (queue & 3u) {
        C1PreconditionFailed(sim, "Queue structure must be word-aligned");
        return false;
    }
    return true;
}

} // namespace

// A negative level works through 32-bit wraparound: level -1 gives 4 * 0xFFFFFFFF = 0xFFFFFFFC, so
// the sum is kExceptionVectors - 4.
std::uint32_t VectorAddress(int level) { return kExceptionVectors + 4u * static_cast<std::uint32_t>(level); }

// The range test comes first, so an out-of-range level yields false without any read of target
// memory.
bool HasExceptionHandler(Simulator &sim, int level) {
    return LevelInRange(level) && Read(sim, VectorAddress(level)) != NotProcess;
}

void RaiseException(Simulator &sim, int level) {
    if (!LevelInRange(level)) {
        C1PreconditionFailed(sim, "Exception level must be in range");
        return;
    }
    const std::uint32_t descriptor = Read(sim, VectorAddress(level));
    if (descriptor == NotProcess) {
        C1PreconditionFailed(sim, "Task descriptor must be valid");
        return;
    }
    // Bit 0 of a vector tags its type: set for an exception block, clear for a plain task, which
    // InterruptAtLevel schedules instead of entering.
    if (!(descriptor & 1u)) {
        C1PreconditionFailed(sim, "Task must be of type 'exception'");
        return;
    }
    c2c4::NotifyPeripherals(sim, 19, static_cast<std::uint32_t>(level));
    EnterException(sim, descriptor, false);
}

// Saves the running context in the descriptor's block and starts the handler with W pointing at
// that block. ReturnFromException finds the block again through W, so a handler must have W back
// at this value when it returns.
void EnterException(Simulator &sim, std::uint32_t descriptor, bool interrupt) {
    State &s = sim.coreState.c1;
    C1Status &st = s.status;
    const std::uint32_t block = descriptor & ~1u;
    // The status has to be packed before any flag below changes. ReturnFromException unpacks it
    // first and tests its mode flags to learn whether the registers were saved too.
    Write(sim, block + kSavedStatus, st.Pack());
    if (st.AnyMode()) {
        Write(sim, block + kSavedTdesc, s.tdesc);
        Write(sim, block + kSavedI, s.I);
        Write(sim, block + kSavedW, s.W);
        Write(sim, block + kSavedC, s.C);
        Write(sim, block + kSavedB, s.B);
        Write(sim, block + kSavedA, s.A);
    }
    // Only the first interrupt replaces tdesc. An exception or a nested interrupt leaves it as it
    // was.
    if (interrupt && !st.interruptMode)
        s.tdesc = descriptor;
    s.I = Read(sim, block + kHandlerEntry);
    s.W = block;
    st.exceptionMode = !interrupt;
    if (interrupt)
        st.interruptMode = true;
    st.userMode = st.idle = st.rescheduleRequest = st.timesliceEnabled = false;
    st.ClearMacFlags();
    if (!interrupt)
        st.accept14 = false;
}

void ReturnFromException(Simulator &sim) {
    State &s = sim.coreState.c1;
    C1Status &st = s.status;
    const std::uint32_t U = sim.UndefinedValue;
    if (s.W == U)
        C1PreconditionFailed(sim, "Wptr must be defined");
    if (s.W & 3u)
        C1PreconditionFailed(sim, "Wptr must be word-aligned");
    // Both the mode and the block address are copied now, because Unpack overwrites the first and
    // the restored W the second.
    const bool fromException = st.exceptionMode;
    const std::uint32_t block = s.W;
    st.Unpack(Read(sim, block + kSavedStatus));
    if (st.AnyMode()) {
        s.tdesc = Read(sim, block + kSavedTdesc);
        s.I = Read(sim, block + kSavedI);
        s.W = Read(sim, block + kSavedW) & ~3u;
        s.C = Read(sim, block + kSavedC);
        s.B = Read(sim, block + kSavedB);
        s.A = Read(sim, block + kSavedA);
    } else {
        // With no mode active on entry, no registers were saved, so A, B and C become undefined.
        s.A = s.B = s.C = U;
    }
    if (!fromException)
        sim.ReturnFromInterruptLevel(0);
    else
        c2c4::NotifyPeripherals(sim, 20, static_cast<std::uint32_t>(-1));
}

void InterruptAtLevel(Simulator &sim, int level) {
    State &s = sim.coreState.c1;
    if (level < 0 || level > kHighestLevel) {
        C1PreconditionFailed(sim, "Exception level must be in range");
        sim.ReturnFromInterruptLevel(3);
        return;
    }
    const std::uint32_t vector = Read(sim, VectorAddress(level));
    // Set before EnterException so that the request goes into the saved status: the live flag is
    // cleared on entry and comes back with Unpack on return.
    if (!s.status.AnyMode())
        s.status.rescheduleRequest = true;
    if (vector == NotProcess) {
        sim.ReturnFromInterruptLevel(3);
    } else if (vector & 1u) {
        EnterException(sim, vector, true);
    } else {
        sim.ReturnFromInterruptLevel(2);
        if (HasExceptionHandler(sim, kLevelTaskReady)) {
            // The task is stored before the exception is raised, so the handler finds it in this
            // word.
            Write(sim, kReadyTaskWord, vector);
            RaiseException(sim, kLevelTaskReady);
        } else {
            TaskEnqueue(sim, kSchedulingQueue, vector);
        }
    }
}

void StartNextTask(Simulator &sim) {
    State &s = sim.coreState.c1;
    C1Status &st = s.status;
    s.A = s.B = s.C = sim.UndefinedValue;
    st.rescheduleRequest = st.idle = false;
    // An empty queue is tested here because TaskDequeue reports a failed precondition for one.
    if (Read(sim, kSchedulingQueue) == NotProcess) {
        st.userMode = st.exceptionMode = st.interruptMode = false;
        // Idle is set before the idle exception is raised, so the saved status holds it and the
        // return from the handler makes the core idle again.
        st.idle = true;
        st.accept14 = st.accept15 = true;
        if (HasExceptionHandler(sim, kLevelIdle))
            RaiseException(sim, kLevelIdle);
        return;
    }
    const std::uint32_t task = TaskDequeue(sim, kSchedulingQueue);
    s.tdesc = task;
    s.W = Read(sim, task + kTaskW) & ~3u;
    s.I = Read(sim, task + kTaskI);
    st.userMode = true;
    st.TimesliceCountdown = 63;
    st.ClearMacFlags();
}

// Appends at the back: the word at queue is the front, the next word the back. Adding 0x1000 to an
// empty queue sets both to 0x1000; adding 0x2000 then writes 0x2000 to the link of 0x1000 and to
// the back word.
void TaskEnqueue(Simulator &sim, std::uint32_t queue, std::uint32_t task) {
    if (!QueueAligned(sim, queue))
        return;
    if (Read(sim, queue) == NotProcess)
        Write(sim, queue, task);
    else
        Write(sim, Read(sim, queue + 4) + kTaskLink, task);
    Write(sim, queue + 4, task);
}

std::uint32_t TaskDequeue(Simulator &sim, std::uint32_t queue) {
    if (!QueueAligned(sim, queue))
        return NotProcess;
    const std::uint32_t front = Read(sim, queue);
    if (front == NotProcess) {
        C1PreconditionFailed(sim, "Queue must be non-empty");
        return NotProcess;
    }
    // When front equals back, the last task is leaving, and its link, which TaskEnqueue never set,
    // is not read. Only the front word marks the queue empty; the back word keeps its old value
    // until the next TaskEnqueue.
    Write(sim, queue, front == Read(sim, queue + 4) ? NotProcess : Read(sim, front + kTaskLink));
    return front;
}

// Without a handler it returns false and changes nothing, leaving the caller to deal with the
// cause.
bool RaiseTrap(Simulator &sim, std::uint32_t level) {
    const int l = static_cast<int>(level);
    if (!HasExceptionHandler(sim, l))
        return false;
    RaiseException(sim, l);
    return true;
}

// Unlike RaiseTrap, it calls RaiseException even without a handler, so an empty vector is reported
// as a failed precondition.
bool RaiseBreakpointTrap(Simulator &sim) {
    const bool handled = HasExceptionHandler(sim, kLevelBreakpoint);
    RaiseException(sim, kLevelBreakpoint);
    return handled;
}

} // namespace c1

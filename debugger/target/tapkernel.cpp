/*
 * Controls a target processor over a monitor module's link, through the debug unit's manager and a
 * trap handler on the target. Messages of the unit enter by OnDcuMessage while the monitor is
 * being served and are queued; the main loop polls IsReady, and HandleEvent then drains the queue
 * into ProcessTrigger, which serves trace events, trap handler entries and host I/O requests and
 * reports to the space. Execution turns on the bits of state_: a go clears the stopped and held
 * bits, and the next trap handler entry sets them again. The monitor must be connected before
 * target memory can be reached, while the manager and the trap handler are fetched from the space
 * when first needed.
 */
#include "debugger/target/tapkernel.h"

#include "debugger/target/dcu/dcumanager.h"
#include "debugger/target/tmload/tmload.h"
#include "platform/trapsvc/trapsvc.h"
#include "support/base/trace.h"
#include "support/cl/cl.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

// The do/while wrapper makes the macro one statement, so it can stand as the body of an unbraced
// if. The arguments are evaluated only while tracing is on, so they must have no side effects.
#define KTRACE(...)                                                                                          \
    do {                                                                                                     \
        if (Tracing())                                                                                       \
            InfoPrintf(__VA_ARGS__);                                                                         \
    } while (0)

namespace {
constexpr const char *kTrapHandlerMissing =
    ": can't get traphandler, TrapHandler or TrapHandlerType variable may be undefined";
constexpr const char *kNotRunning = "trap handler not running";

// Host buffer addresses are traced with "0x%x": their low 32 bits.
unsigned LowBits(const void *pointer) {
    // The cast goes through uintptr_t because a pointer may be wider than unsigned, and a direct
    // reinterpret_cast to a narrower integer does not compile.
    return static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(pointer));
}
} // namespace

// ---- TriggerQueue

int TriggerQueue::Put(std::uint32_t reason, std::uint32_t address, std::uint32_t value) {
    // A full queue refuses the new entry and keeps the older ones. OnDcuMessage turns the 0 into
    // messageDropped_.
    if (count_ == kSize)
        return 0;
    entries_[static_cast<std::size_t>(write_)] = Entry{reason, address, value};
    // After slot kSize - 1 comes slot 0. The indices are equal both when the queue is full and
    // when it is empty, so count_ is what tells the two apart.
    write_ = (write_ + 1) % kSize;
    ++count_;
    return 1;
}

// Takes the oldest entry. An empty queue answers 0 and leaves the outputs untouched, which is what
// ends the drain loop in HandleEvent.
int TriggerQueue::Get(std::uint32_t *reason, std::uint32_t *address, std::uint32_t *value) {
    if (count_ == 0)
        return 0;
    const Entry &e = entries_[static_cast<std::size_t>(read_)];
    *reason = e.reason;
    *address = e.address;
    *value = e.value;
    read_ = (read_ + 1) % kSize;
    --count_;
    return 1;
}

// ---- TapKernel: connection

TapKernel::TapKernel(SpaceEventHandler *handlers) : Kernel(handlers, 0x7fffffff) {}

TapKernel::~TapKernel() = default;

int TapKernel::GetHandles(WaitHandle *handles, int max) {
    return monitor_ ? monitor_->GetEventHandles(handles, max) : 0;
}

int TapKernel::Connect(const char *connectText) {
    KTRACE("TapKernel::Connect(%s)\n", connectText ? connectText : "");
    // One size, sizeof kind, is passed for three buffers, so they must stay equally long.
    char kind[256], name[256], parameters[256];
    std::unique_ptr<TapMonitor> monitor(
        CreateTargetModule(connectText ? connectText : "", this, kind, name, parameters, sizeof kind));
    if (!monitor) {
        KTRACE("TapKernel::Connect - cannot create TapMonitor class\n");
        SetError(5, "cannot create TapMonitor class");
        return 0;
    }
    return ConnectMonitor(std::move(monitor), name, parameters);
}

// Takes ownership of the monitor. One that fails to connect stays in monitor_, with connected_
// left as it was.
int TapKernel::ConnectMonitor(std::unique_ptr<TapMonitor> monitor, const char *name, const char *parameters) {
    monitor_ = std::move(monitor);
    // A manager known from an earlier connection would otherwise keep a pointer to the monitor
    // that the assignment above has just deleted.
    if (dcu_)
        dcu_->SetMonitor(monitor_.get());
    if (!monitor_->Connect(name, parameters)) {
        KTRACE("TapKernel::Connect - could not connect to monitor\n");
        SetError(1, monitor_->GetErrorText());
        return 0;
    }
    // At least 1, because InChunks advances by this size: a module answering 0 would make it loop
    // without end, and a negative answer would turn into a huge unsigned size.
    largestBlock = static_cast<std::uint32_t>(std::max(1, monitor_->GetMaxBlockSize()));
    connected_ = 1;
    disconnectRequested_ = 0;
    resetDone_ = 0;
    return 1;
}

void TapKernel::SetCore(DCUManager *manager, int coreKind, int generation, std::uint32_t base) {
    KTRACE("TapKernel::SetCore(%d,%d,%08x)\n", coreKind, generation, base);
    dcu_ = manager;
    // Kept even when there is no manager or monitor yet, since messages are recognised by
    // comparing their address with this base plus an offset.
    dcuBase_ = base;
    if (!dcu_ || !monitor_)
        return;
    dcu_->SetMonitor(monitor_.get());
    // A reset made while no manager was known is made up for here, before the core type is set.
    if (resetPending_) {
        dcu_->Reset();
        resetPending_ = 0;
    }
    if (!monitor_->SetCore(static_cast<std::uint32_t>(coreKind), static_cast<std::uint32_t>(generation),
                           base))
        ReportError(1, "failed to set monitor core type");
}

// Fetches the manager from the space on first use and resets it, which also settles a pending
// reset. The result is null without handlers or when the space has no manager, so callers test it.
DCUManager *TapKernel::EnsureDcuManager() {
    if (dcu_ || !handlers)
        return dcu_;
    dcu_ = handlers->GetDcuManager();
    if (dcu_) {
        dcu_->SetMonitor(monitor_.get());
        dcu_->Reset();
        resetPending_ = 0;
    }
    return dcu_;
}

int TapKernel::Reset(int level) {
    KTRACE("TapKernel::Reset(%d)\n", level);
    // Stays set until StartProcessor succeeds or a new connection is made; InstallTrapHandler
    // passes it on so that the installation knows a reset came before it.
    resetDone_ = 1;
    stopAtOnce_.reset();
    // The target is reset first. If that fails, the handler, the manager, the queue and state_
    // keep what they held.
    if (monitor_ && !monitor_->Reset()) {
        ReportError(1, monitor_->GetErrorText());
        return 0;
    }
    // What the host holds of the trap handler dates from before the reset and no longer describes
    // the target.
    if (trapHandler_)
        trapHandler_->Invalidate();
    if (dcu_)
        dcu_->Reset();
    else
        resetPending_ = 1;
    // The reset unit holds no event: the resources the events held are free, and their numbers
    // may go to others when the events are armed again.
    NewArmRound();
    // Queued triggers tell of the time before the reset and would be taken for new stops. Clearing
    // state_ also forgets a stop request that was still unanswered.
    triggerQueue_.Reset();
    state_ = 0;
    return 1;
}

std::uint32_t TapKernel::JtagCtrl(int a, std::uint32_t b) {
    return monitor_ ? monitor_->JtagCtrk(static_cast<std::uint32_t>(a), b) : 0;
}

int TapKernel::GetPrivateID(std::uint32_t *privateId, std::uint32_t *optionId, std::uint32_t *extraId) {
    if (!monitor_)
        return 0;
    const int result = monitor_->GetPrivateID(privateId, optionId, extraId);
    // The three values are read here whatever the result, so the caller must pass valid pointers
    // and should set the values beforehand.
    KTRACE("Private ID = 0x%08x optionID = 0x%08x extraID1 = 0x%08x\n", *privateId, *optionId, *extraId);
    return result;
}

std::uint32_t TapKernel::GetDeviceId() {
    std::uint32_t id = 0;
    if (monitor_)
        monitor_->GetDeviceId(&id);
    // A data line stuck low reads as 0 and one stuck high as all ones, so neither is a real
    // device. Without a monitor the id stays 0 and is reported the same way. A non-zero
    // HKNoDeviceCheck suppresses the report; the id is returned in either case.
    if (clgetintvariable("HKNoDeviceCheck") == 0 && (id == 0 || id == 0xFFFFFFFFu)) {
        KTRACE("Invalid device ID = 0x%x\n", id);
        ReportError(1, "no target device detected - check target and JTAG\nconnection");
        return id;
    }
    KTRACE("DEVID = 0x%x\n", id);
    return id;
}

void TapKernel::AwaitStepEnd() {
    if (!stepPending_ || !monitor_ || !trapHandler_ || !trapHandler_->IsInstalled())
        return;
    // One instruction: a unit that has not ended it within seconds is not waited for any longer.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kStepEndSeconds);
    for (;;) {
        // Refreshed on each round, because IsHolding is to judge by the target's present state and
        // not by what was read before the step.
        trapHandler_->Refresh();
        if (trapHandler_->IsHolding())
            break;
        // On giving up, stepPending_ stays set and state_ is untouched, so Disconnect goes on with
        // a handler that is not holding and does not resume it.
        if (std::chrono::steady_clock::now() >= deadline)
            return;
        monitor_->WaitForEvents(1);
    }
    // Ended as a step's entry ends it; the entry's message is nobody's to handle now.
    state_ |= kStopped | kHeld;
    stepPending_ = 0;
    if (dcu_)
        dcu_->OnStepped();
    triggerQueue_.Reset();
}

void TapKernel::Disconnect() {
    KTRACE("TapKernel::Disconnect()\n");
    stopAtOnce_.reset();
    if (monitor_) {
        // A single step under way (a go from a patch steps over it first) ends in the trap handler
        // by itself: it is awaited, so that the processor is resumed from there below instead of
        // staying held once the debugger has let go of it.
        AwaitStepEnd();
        // The unit is told first and the processor stalled, so that the trap handler is changed
        // below while nothing runs. The stall is released after that, and the link is closed last
        // because the steps before it still need it.
        if (dcu_) {
            dcu_->Disconnect();
            dcu_->SetTargetPokeEnable(0);
            dcu_->Stall();
        }
        if (trapHandler_ && trapHandler_->IsInstalled()) {
            trapHandler_->DisableInforms(1);
            // Registers changed by the user are written back before the resume, otherwise the
            // program would go on with the old values. A handler that is not holding has nothing
            // to resume.
            if (trapHandler_->IsHolding()) {
                trapHandler_->WriteBack();
                trapHandler_->Resume();
                trapHandler_->Invalidate();
            }
        }
        if (dcu_)
            dcu_->ReleaseStall();
        monitor_->Disconnect();
    }
    connected_ = 0;
}

// Answers 1 whatever happens; a missing handler or a failed installation is told through
// ReportError.
int TapKernel::CheckTrapHandler() {
    CheckTrapHandlerInstalled(1);
    return 1;
}

void TapKernel::SetTrapHandler(TrapHandler *handler) {
    trapHandler_ = handler;
    // Over JTAG the handler keeps the registers in its data block, which the host reads.
    if (trapHandler_)
        trapHandler_->UseDataBlock();
}

// The result tells whether a handler object exists, so that callers may use trapHandler_ after a
// 1. A failed installation is reported by InstallTrapHandler and does not change the result. With
// install 0 nothing is written to the target.
int TapKernel::CheckTrapHandlerInstalled(int install) {
    KTRACE("TapKernel::CheckTrapHandlerInstalled(installTH=%d)\n", install);
    if (!trapHandler_ && handlers)
        SetTrapHandler(handlers->GetTrapHandler());
    if (!trapHandler_) {
        ReportError(7, kTrapHandlerMissing);
        return 0;
    }
    if (install && !trapHandler_->IsInstalled())
        InstallTrapHandler();
    return 1;
}

// Needs trapHandler_ to be set, which CheckTrapHandlerInstalled sees to before calling.
int TapKernel::InstallTrapHandler() {
    KTRACE("TapKernel::InstallTrapHandler()\n");
    if (DCUManager *dcu = EnsureDcuManager()) {
        // A trace buffer that is already set up is left as it is.
        if (!dcu->IsTraceBufferSetup())
            dcu->EnableJumpTrace();
        // The handler announces its entry by a poke that arrives as a message of the unit, so
        // signalling and target pokes are switched on before it is installed. Disconnect switches
        // the pokes off again.
        dcu->SetSignallingViaTAP();
        dcu->SetTargetPokeEnable(1);
    }
    // Set before Install, so SetCore must have supplied the base by then: ProcessTrigger expects
    // the handler's pokes at offsets from this same address.
    if (!trapHandler_->SetRegister("dcubaseaddr", dcuBase_)) {
        ReportError(7, "dcubaseaddr - Non existant register");
        return 0;
    }
    if (!trapHandler_->Install(resetDone_)) {
        ReportError(7, trapHandler_->GetErrorText());
        return 0;
    }
    // The handler's own setting is taken over, so that ProcessTrigger serves host I/O requests
    // just when the handler sends them.
    informsEnabled_ = trapHandler_->InformsEnabled();
    return 1;
}

void TapKernel::Informs(int on) {
    KTRACE("TapKernel::Informs(%d)\n", on);
    if (!CheckTrapHandlerInstalled(1))
        return;
    // The sense is inverted: Informs(1) calls DisableInforms(0).
    trapHandler_->DisableInforms(on ? 0 : 1);
    informsEnabled_ = on;
}

// ---- Memory

bool TapKernel::NeedsStall(std::uint32_t address, int device) {
    // A stall is needed for device 0 while the processor may be running. One held in the trap
    // handler does not disturb the access, and the unit's own registers are reached without a
    // stall. dcu_ is read directly, so a plain memory access does not fetch and reset a manager.
    return device == 0 && !(state_ & kHeld) && dcu_ && !dcu_->IsDcuAddress(address);
}

// Releases just the stall it took itself: when StallForAccess answers 0 there is nothing to give
// back. The release also follows a failed access, so an error does not leave the processor
// standing.
template <class Access> int TapKernel::WithStall(std::uint32_t address, int device, Access access) {
    const int stalled = NeedsStall(address, device) ? dcu_->StallForAccess() : 0;
    const int ok = access();
    if (stalled)
        dcu_->ReleaseStall();
    return ok;
}

// With a length of 10 and a largestBlock of 4 the chunks are 4 bytes at offset 0, 4 at 4 and 2 at
// 8. A length of 0 makes no call and succeeds. The first failure ends the loop, with the earlier
// chunks already transferred.
template <class Chunk> int TapKernel::InChunks(std::uint32_t length, Chunk chunk) {
    for (std::uint32_t offset = 0; offset < length;) {
        const std::uint32_t n = std::min(length - offset, largestBlock);
        if (!chunk(offset, static_cast<int>(n)))
            return 0;
        offset += n;
    }
    return 1;
}

void TapKernel::PeekBytes(std::uint32_t address, std::uint32_t length, unsigned char *buffer, int device) {
    KTRACE("TapKernel::PeekBytes(0x%08x, 0x%x, 0x%x, %d)\n", address, length, LowBits(buffer), device);
    // One stall spans the whole transfer, so where a stall is taken the program cannot change the
    // memory between two chunks. After a failure the buffer may be partly filled.
    const int ok = monitor_ && WithStall(address, device, [&] {
                       return InChunks(length, [&](std::uint32_t offset, int n) {
                           return monitor_->PeekBytes(address + offset, buffer + offset, n, device);
                       });
                   });
    if (!ok)
        ReportError(2, "DCU peek bytes failed");
}

void TapKernel::PokeBytes(std::uint32_t address, std::uint32_t length, const unsigned char *buffer,
                          int device) {
    KTRACE("TapKernel::PokeBytes(0x%08x, 0x%x, 0x%x, %d)\n", address, length, LowBits(buffer), device);
    // A failure can leave the target's memory partly written, as the chunks before it are not
    // undone.
    const int ok = monitor_ && WithStall(address, device, [&] {
                       return InChunks(length, [&](std::uint32_t offset, int n) {
                           return monitor_->PokeBytes(address + offset, buffer + offset, n, device);
                       });
                   });
    if (!ok)
        ReportError(3, "DCU poke bytes failed");
}

std::uint32_t TapKernel::PeekWord(std::uint32_t address, int device) {
    KTRACE("TapKernel::PeekWord(0x%08x, %d)", address, device);
    // Starts at 0, so that without a monitor the caller gets 0 along with the error report.
    std::uint32_t word = 0;
    const int ok = monitor_ && WithStall(address, device, [&] {
                       return monitor_->SingleWordIO(address, 0, 0, device, &word);
                   });
    // Ends the trace line begun above without a newline, once the value is known.
    if (Tracing())
        std::printf(" == 0x%08x\n", word);
    if (!ok)
        ReportError(2, monitor_ ? monitor_->GetErrorText() : "not connected");
    return word;
}

void TapKernel::PokeWord(std::uint32_t address, std::uint32_t value, int device) {
    KTRACE("TapKernel::PokeWord(0x%08x, 0x%08x, %d)\n", address, value, device);
    const int ok = monitor_ && WithStall(address, device, [&] {
                       // The same monitor call as in PeekWord, turned into a write: all ones and
                       // the value take the place of the two zeros, and no result is asked for.
                       return monitor_->SingleWordIO(address, 0xFFFFFFFFu, value, device, nullptr);
                   });
    if (!ok)
        ReportError(3, monitor_ ? monitor_->GetErrorText() : "not connected");
}

void TapKernel::MemSet(std::uint32_t address, std::uint32_t count, unsigned char byte, int device) {
    KTRACE("TapKernel::MemSet(0x%08x, %d, 0x%x)\n", address, static_cast<int>(count), byte);
    // A single monitor call, not split by InChunks. The monitor takes the byte before the count,
    // the reverse of this method's order.
    const int ok = monitor_ &&
                   WithStall(address, device, [&] { return monitor_->MemSet(address, byte, count, device); });
    if (!ok)
        ReportError(1, monitor_ ? monitor_->GetErrorText() : "not connected");
}

std::uint32_t TapKernel::PeekPeripheral(std::uint32_t address, int size) {
    // The access is carried out by the trap handler, so it works only while the processor is held
    // there. The 0 returned otherwise is also a possible value; the error report tells them apart.
    if (!trapHandler_ || !trapHandler_->IsInstalled() || !trapHandler_->IsHolding()) {
        ReportError(7, kNotRunning);
        return 0;
    }
    const std::uint32_t value = trapHandler_->PeekPeripheral(address, size);
    KTRACE("PeekPeripheral(%08x:%d) == 0x%x\n", address, size, value);
    return value;
}

void TapKernel::PokePeripheral(std::uint32_t address, int size, std::uint32_t value) {
    KTRACE("PokePeripheral(%08x:%d, 0x%x)\n", address, size, value);
    if (!trapHandler_ || !trapHandler_->IsInstalled() || !trapHandler_->IsHolding()) {
        ReportError(7, kNotRunning);
        return;
    }
    trapHandler_->PokePeripheral(address, size, value);
}

std::uint32_t TapKernel::PeekSizedWord(std::uint32_t address, int size) {
    std::uint32_t value = 0;
    // The debug unit is asked first, which needs no held processor. An address it does not answer
    // for goes to the trap handler, where the processor must be held.
    DCUManager *dcu = EnsureDcuManager();
    if (!dcu || !dcu->PeekDcuWord(address, size, &value))
        value = PeekPeripheral(address, size);
    KTRACE("PeekSizedWord(%08x:%d) == 0x%x\n", address, size, value);
    return value;
}

void TapKernel::PokeSized(std::uint32_t address, int size, std::uint32_t value) {
    KTRACE("PokeSized(%08x:%d, 0x%x)\n", address, size, value);
    DCUManager *dcu = EnsureDcuManager();
    // The same order as in PeekSizedWord: a word the unit accepts is not written a second time
    // through the trap handler.
    if (!dcu || !dcu->PokeDcuWord(address, size, value))
        PokePeripheral(address, size, value);
}

// ---- Registers

int TapKernel::GetRegisterSet() { return trapHandler_ ? trapHandler_->GetRegisterSet() : 0; }

const char *TapKernel::GetRegisterName(int index) {
    return trapHandler_ ? trapHandler_->GetRegisterName(index) : nullptr;
}

int TapKernel::SetRegister(const char *name, std::uint32_t value) {
    KTRACE("SetRegister(%s, 0x%x)\n", name, value);
    // The value goes to the trap handler's copy of the registers and takes effect at the WriteBack
    // before the next resume. The handler is not installed for this, and the answer is 1 even for
    // an unknown name, which is reported instead.
    if (CheckTrapHandlerInstalled(0) && !trapHandler_->SetRegister(name, value))
        ReportError(7, "Non existant register");
    return 1;
}

int TapKernel::GetRegister(const char *name, std::uint32_t *value) {
    *value = 0;
    // An unknown name or a missing handler is reported and still answered with 1; the value was
    // set to 0 beforehand.
    if (CheckTrapHandlerInstalled(0) && !trapHandler_->GetRegister(name, value))
        ReportError(7, "Non existant register");
    KTRACE("GetRegister(%s) == 0x%x\n", name, *value);
    return 1;
}

// ---- Execution

int TapKernel::Go() {
    KTRACE("TapKernel::Go()\n");
    // A stop still waiting to be reported belongs to the position the target is now leaving.
    stopAtOnce_.reset();
    if (!CheckTrapHandlerInstalled(0))
        return 0;
    // There are two ways to start. A processor held in the trap handler is released from it; one
    // stopped by the debug unit without the handler must first be brought into it, which
    // StartProcessor does. A processor that is neither gets the error "not stopped".
    if (trapHandler_->IsInstalled() && trapHandler_->IsHolding())
        return Release();
    DCUManager *dcu = EnsureDcuManager();
    if (dcu && dcu->IsStoppedState())
        return StartProcessor();
    SetError(7, "not stopped");
    return 0;
}

int TapKernel::StartProcessor() {
    KTRACE("TapKernel::StartProcessor()\n");
    if (!CheckTrapHandlerInstalled(1))
        return 0;
    DCUManager *dcu = EnsureDcuManager();
    if (!dcu)
        return 0;
    // The processor leaves its stall straight into the trap handler. The entry is the confirmation
    // awaited below, and the Resume at the end then lets the program itself run.
    dcu->ReleaseStallAndTakeTrap();
    state_ &= ~(kStopped | kHeld);
    // The start is confirmed through OnDcuMessage; a target that never confirms is given up after
    // a bounded wait instead of holding the debugger for ever.
    awaitingStart_ = 1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kStartWaitSeconds);
    // awaitingStart_ is cleared by OnDcuMessage, which is reached from within WaitForEvents, so
    // the loop must keep calling it and not just sleep.
    while (awaitingStart_ && monitor_ && std::chrono::steady_clock::now() < deadline)
        monitor_->WaitForEvents(10);
    if (awaitingStart_) {
        awaitingStart_ = 0;
        ReportError(1, "target is not responding");
        return 0;
    }
    // The reset has been used up by this start; a later installation is no longer told of one.
    resetDone_ = 0;
    // The order counts: registers set while the processor stood must be in place, and the start
    // noted, before the handler lets it go.
    trapHandler_->WriteBack();
    trapHandler_->SetStarted(1);
    trapHandler_->Resume();
    state_ &= ~kStopped;
    return 1;
}

int TapKernel::Release() {
    KTRACE("TapKernel::Release\n");
    if (!CheckTrapHandlerInstalled(1))
        return 0;
    trapHandler_->WriteBack();
    // The unit is prepared after the registers are written back and before the resume, as the
    // program runs from the resume on.
    if (DCUManager *dcu = EnsureDcuManager())
        dcu->PrepareForRelease();
    trapHandler_->Resume();
    // With kStopped left set, ServiceTrapHandlerIfRequired would take the next entry for one
    // already reported and Stop would refuse its request.
    state_ &= ~(kStopped | kHeld);
    return 1;
}

int TapKernel::Step() {
    KTRACE("TapKernel::Step()\n");
    stopAtOnce_.reset();
    // Noted before the go: the coming entry then counts as the step's end, and a Stop made
    // meanwhile sends no trap of its own.
    stepPending_ = 1;
    if (DCUManager *dcu = EnsureDcuManager())
        dcu->SetupSingleStep();
    return Go();
}

// A 1 promises an answer: ServiceTrapHandlerIfRequired calls HandleStopped when the processor
// enters the handler. A 0 means that no request is pending from this call, so the caller must not
// wait.
int TapKernel::Stop() {
    KTRACE("pre:TapKernel::Stop()\n");
    if (!CheckTrapHandlerInstalled(1))
        return 0;
    if (trapHandler_->GetEntryCount() > 0 || (state_ & kStopped)) {
        // Held already: nothing is to come that could answer the request.
        KTRACE("post:TapKernel::Stop(All Ready Stopped)\n");
        return 0;
    }
    state_ |= kStopRequested;
    // A single step ends in the trap handler by itself; its entry answers the request.
    if (!stepPending_) {
        if (DCUManager *dcu = EnsureDcuManager())
            dcu->ReleaseStallAndTakeTrap();
        PeekWord(0x80000000u, 0);
    }
    KTRACE("post:TapKernel::Stop(Requested Stop)\n");
    return 1;
}

int TapKernel::IsStopped() {
    if (state_ & kHeld)
        return 1;
    // Without the held bit the unit decides, and its answer is stored in state_. That matters
    // elsewhere: with kStopped set, Stop refuses a request and a handler entry is not reported as
    // a new stop.
    DCUManager *dcu = EnsureDcuManager();
    if (dcu && dcu->IsStoppedState())
        state_ |= kStopped;
    else
        state_ &= ~kStopped;
    return (state_ & kStopped) ? 1 : 0;
}

// The same question as IsStopped, but state_ stays unchanged, so asking has no effect on how a
// later stop is handled.
int TapKernel::QueryStopped() {
    if (state_ & kHeld)
        return 1;
    DCUManager *dcu = EnsureDcuManager();
    return dcu ? dcu->IsStoppedState() : 0;
}

// ---- Profile

int TapKernel::ProfileSendTree(const unsigned char *data, std::uint32_t size) {
    KTRACE("ProfileSendTree(0x%x, %d)\n", LowBits(data), static_cast<int>(size));
    return monitor_ ? monitor_->ProfileSendTree(data, static_cast<int>(size)) : 0;
}

int TapKernel::ProfileGetTree(unsigned char **data, std::uint32_t *size) {
    if (!monitor_)
        return 0;
    void *buffer = nullptr;
    int length = 0;
    // The result comes from the module alone, so it can be non-zero while *data is null, for an
    // empty tree or when no memory was left. Callers must test the pointer too. Without a monitor
    // both outputs stay untouched.
    const int result = monitor_->ProfileGetTree(&buffer, &length);
    *data = nullptr;
    *size = 0;
    // The module keeps its buffer (valid until its next call); the caller frees what a kernel
    // hands out with free(), so it gets a copy of its own.
    if (result && buffer && length > 0) {
        if (auto *copy = static_cast<unsigned char *>(std::malloc(static_cast<std::size_t>(length)))) {
            std::memcpy(copy, buffer, static_cast<std::size_t>(length));
            *data = copy;
            *size = static_cast<std::uint32_t>(length);
        }
    }
    KTRACE("TapKernel::ProfileGetTree(0x%x,0x%x)\n", LowBits(*data), *size);
    return result;
}

int TapKernel::ProfileStop() {
    KTRACE("ProfileStop\n");
    return monitor_ ? monitor_->ProfileStop() : 0;
}

int TapKernel::ProfileStart() {
    KTRACE("ProfileStart()\n");
    if (DCUManager *dcu = EnsureDcuManager())
        dcu->EnableJumpTrace();
    return monitor_ ? monitor_->ProfileStart() : 0;
}

// ---- Events on the unit (the event fields are taken in tapkernelevents.cpp)

int TapKernel::SetupCompare(const std::int32_t a[15]) {
    DCUManager *dcu = EnsureDcuManager();
    if (!dcu)
        return DCU_ERR_RESOURCE;
    // The words follow the order of the manager's parameters. Words 1 to 4 are passed as unsigned,
    // so -1 arrives as 0xFFFFFFFF; the others keep their sign.
    return dcu->SetupCompare(a[0], static_cast<std::uint32_t>(a[1]), static_cast<std::uint32_t>(a[2]),
                             static_cast<std::uint32_t>(a[3]), static_cast<std::uint32_t>(a[4]), a[5], a[6],
                             a[7], a[8], a[9], a[10], a[11], a[12], a[13], a[14]);
}

// Without a manager this answers 0, as do DisableCompare and RemoveCompare, where SetupCompare
// answers DCU_ERR_RESOURCE.
int TapKernel::EnableCompare(int id) {
    DCUManager *dcu = EnsureDcuManager();
    return dcu ? dcu->EnableCompare(id) : 0;
}

int TapKernel::DisableCompare(int id) {
    DCUManager *dcu = EnsureDcuManager();
    return dcu ? dcu->DisableCompare(id) : 0;
}

int TapKernel::RemoveCompare(int id) {
    DCUManager *dcu = EnsureDcuManager();
    return dcu ? dcu->RemoveCompare(id) : 0;
}

// ---- Trace

void TapKernel::SetJumpTrace(const std::uint32_t *w) {
    // The caller must supply six words.
    KTRACE("TapKernel::SetJumpTrace(%08x, %d)\n", w[0], static_cast<int>(w[1]));
    DCUManager *dcu = EnsureDcuManager();
    if (!dcu)
        return;
    dcu->SetJumpTrace(w[0], w[1], static_cast<int>(w[2]), static_cast<int>(w[3]), static_cast<int>(w[4]),
                      static_cast<int>(w[5]));
    // A fifth word of 0 makes the trace one-shot: the first full buffer then ends it in
    // ServiceTraceEventIfRequired instead of letting it go on.
    oneShot_ = w[4] == 0 ? 1 : 0;
}

void TapKernel::TraceOn() {
    KTRACE("TapKernel::TraceOn\n");
    DCUManager *dcu = EnsureDcuManager();
    if (!dcu)
        return;
    if (dcu->TraceOnImmediate() == DCU_ERR_NO_TRACE_BUFFER) {
        ReportError(7, "trace buffer not set up");
        return;
    }
    // Remembers that the trace began while the processor was held in the trap handler;
    // TraceGetTrace passes this on to the manager with each download.
    if (state_ & kHeld)
        traceOnInHandler_ = 1;
}

void TapKernel::TraceOff() {
    KTRACE("TapKernel::TraceOff\n");
    DCUManager *dcu = EnsureDcuManager();
    if (!dcu)
        return;
    // A full buffer already taken by a download is cleared first (its words held by a stalled
    // processor go in), so this last download does not take the same words again.
    if (destallPending_)
        TraceDestall();
    if (dcu->TraceOffImmediate() == DCU_ERR_NO_TRACE_BUFFER) {
        ReportError(7, "trace buffer not set up");
        return;
    }
    // Reported before TraceReset, because the space can still fetch the recorded words at this
    // point. Kind 1 stands for trace off.
    if (handlers)
        handlers->HandleTraceDownload(DCU_NO_EVENT, 1);
    TraceReset();
    dcu->EnableJumpTrace();
}

int TapKernel::TraceGetTrace(unsigned char *buffer, std::uint32_t size) {
    DCUManager *dcu = EnsureDcuManager();
    if (!dcu)
        return 0;
    // The manager fills whole words; the caller's buffer is word-aligned trace storage.
    return dcu->TraceGetTrace(reinterpret_cast<std::uint32_t *>(buffer), static_cast<int>(size),
                              traceOnInHandler_);
}

// Also forgets the one-shot setting and that the trace began in the handler, so a new trace does
// not inherit them.
void TapKernel::TraceReset() {
    KTRACE("TapKernel::TraceReset()\n");
    if (DCUManager *dcu = EnsureDcuManager())
        dcu->TraceReset();
    traceOnInHandler_ = 0;
    oneShot_ = 0;
}

int TapKernel::IsTraceBufferSetup() {
    DCUManager *dcu = EnsureDcuManager();
    return dcu ? dcu->IsTraceBufferSetup() : 0;
}

int TapKernel::GetTraceState() {
    DCUManager *dcu = EnsureDcuManager();
    return dcu ? dcu->IsTracingEnabled() : 0;
}

// Clears the unit's buffer-full condition. It is put off from ServiceTraceEventIfRequired to the
// next HandleEvent or TraceOff, so that the buffer is downloaded before it can be written again;
// without a pending destall it does nothing.
void TapKernel::TraceDestall() {
    KTRACE("TapKernel::TraceDestall()\n");
    if (!destallPending_)
        return;
    if (dcu_)
        dcu_->ClearJTFull();
    destallPending_ = 0;
}

// ---- Messages of the debug unit

int TapKernel::OnDcuMessage(DcuMessage *message) {
    // Only records what came, since it runs inside the monitor's own call; the reports to the
    // space follow from HandleEvent.
    const int kind = message->GetKind();
    KTRACE("TapKernel::OnDcuMessage(0x%x)\n", kind);
    int put = 1;
    switch (kind) {
    case 0: {
        std::uint32_t data = 0;
        const unsigned char *p = message->GetPayload();
        // The payload is least significant byte first, whatever the host's byte order: 78 56 34 12
        // gives 0x12345678.
        data = static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
               (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
        const std::uint32_t address = message->GetAddress();
        // While StartProcessor waits, a poke is not queued: the one at the trap entry address ends
        // the wait, and another address is passed over. Queued, the start's own entry would later
        // be reported as a stop.
        if (awaitingStart_) {
            if (address == dcuBase_ + kTrapEntryOffset)
                awaitingStart_ = 0;
        } else {
            // Reason 0 marks a poke, as ProcessTrigger tests the two low bits of the reason for 0.
            put = triggerQueue_.Put(0, address, data);
        }
        break;
    }
    case 1:
        std::fputs("Received hosted peek\n", stderr);
        break;
    case 2:
        std::fputs("Receivied peeked DCU message\n", stderr);
        break;
    default:
        if (awaitingStart_) {
            // For messages of these other kinds bit 4 of the first data word confirms the start;
            // without it the wait goes on and the message is not queued.
            if (message->data[0] & 0x10)
                awaitingStart_ = 0;
        } else {
            // Such a message has no address or value; its first data word is the reason that
            // ProcessTrigger takes apart.
            put = triggerQueue_.Put(message->data[0], 0, 0);
        }
        break;
    }
    // Reporting here would end the connection, and so delete the module, inside the module's own
    // call: the drop is only recorded and reported by HandleEvent.
    if (!put)
        messageDropped_ = 1;
    return 1;
}

int TapKernel::IsReady() {
    if (monitor_)
        monitor_->PrepareWait();
    // The disconnect asked for by an exited program is made here, where no module call is under
    // way. The flag is cleared afterwards, so it happens once.
    if (disconnectRequested_) {
        Disconnect();
        disconnectRequested_ = 0;
        return 1;
    }
    // These are things held in the kernel itself, for which no wait handle need be signalled;
    // without this answer the main loop could sleep on them.
    return (stopAtOnce_ || !triggerQueue_.IsEmpty() || destallPending_ || messageDropped_) ? 1 : 0;
}

int TapKernel::HandleEvent(WaitHandle which) {
    KTRACE("TapKernel::HandleEvent(..)%s",
           triggerQueue_.IsEmpty() ? " theTriggerQueue.IsEmpty\n" : " theTriggerQueue.IsNOTEmpty\n");
    // Emptied before the report, so that the stop is told once even if the space calls back into
    // the kernel from its handler.
    if (const std::optional<std::uint32_t> at = std::exchange(stopAtOnce_, std::nullopt)) {
        KTRACE("TapKernel::handlers->HandleBreakpoint(evt=%d, id=%d, addr=0x%08x)\n", kStopCode, DCU_NO_EVENT,
               static_cast<unsigned>(*at));
        // No trap handler entry stands behind this stop, so the cause is set here for a space that
        // judges by it.
        entryCause_ = trapblock::kCauseUnit;
        if (handlers)
            handlers->HandleBreakpoint(kStopCode, DCU_NO_EVENT, *at);
        return 1;
    }
    // A pending destall comes first. Otherwise the monitor is read only when the queue is empty,
    // so triggers that already wait are handled before new ones are taken in.
    if (destallPending_)
        TraceDestall();
    else if (triggerQueue_.IsEmpty() && monitor_ && !monitor_->HandleEvent(which)) {
        // The unit has gone (its link closed): the connection ends.
        ReportError(1, monitor_->GetErrorText());
        return 1;
    }
    if (messageDropped_) {
        messageDropped_ = 0;
        // With a message lost the remaining entries no longer give the full sequence, so they are
        // dropped together.
        triggerQueue_.Reset();
        // May end the connection (and delete this kernel): nothing is touched afterwards.
        ReportError(1, "trigger buffer full");
        return 1;
    }
    std::uint32_t reason = 0, address = 0, value = 0;
    // Entries queued while one is being processed are served in the same loop.
    while (triggerQueue_.Get(&reason, &address, &value))
        ProcessTrigger(reason, address, value);
    return 1;
}

void TapKernel::ProcessTrigger(std::uint32_t reason, std::uint32_t address, std::uint32_t value) {
    KTRACE("TapKernel::ProcessTrigger - reason (0x%08x) address (0x%08x) value (0x%08x)\n", reason, address,
           value);
    // The program has ended in a host I/O request: what its processor does until the connection
    // ends is no stop of it.
    if (disconnectRequested_)
        return;
    // Looked for with each trigger, before its reason is examined. A trace event found here also
    // keeps the trigger from being reported below as an unidentified poke or an error.
    const int traced = ServiceTraceEventIfRequired();
    int handled = 0;
    if ((reason & 3) == 0 && address == dcuBase_ + kTrapEntryOffset)
        handled = ServiceTrapHandlerIfRequired();
    // With informs switched off the poke still counts as handled; otherwise it would be reported
    // as unidentified.
    if ((reason & 3) == 0 && address == dcuBase_ + kInformOffset)
        handled = informsEnabled_ ? ServiceInformIfRequired(value) : 1;
    if (handled || traced || !handlers)
        return;
    // A reason of 0x43 has both low bits and bit 6 set and is reported as the error flag; 0x03
    // goes to HandleTrigger; 0x40 has its low bits 0 and is treated as a poke.
    if ((reason & 3) == 3 && (reason & 0x40)) {
        handlers->HandleError("Error flag set");
    } else if ((reason & 3) == 0) {
        char text[128];
        std::snprintf(text, sizeof text, "Unidentified target poke: address 0x%08x, data 0x%08x\n", address,
                      value);
        handlers->HandleError(text);
    } else {
        handlers->HandleTrigger(static_cast<int>(reason));
    }
}

int TapKernel::ServiceTrapHandlerIfRequired() {
    KTRACE("TapKernel::ServiceTrapHandlerIfRequired()\n");
    if (!CheckTrapHandlerInstalled(0))
        return 0;
    // Must come first: the registers and the entry count read below are then those of this entry.
    trapHandler_->Refresh();
    std::uint32_t iptr = 0;
    GetRegister("iptr", &iptr);
    const int entries = trapHandler_->GetEntryCount();
    if (entries > 1) {
        char text[128];
        std::snprintf(text, sizeof text, "BREAKPOINT TRAP HANDLER HAS RE-ENTERED: iptr=0x%x\n", iptr);
        ReportError(1, text);
        return 1; // reported: not a poke of its own
    }
    // With kStopped already set, this stop is known and is not told again, yet the poke still
    // counts as handled through the result below.
    if (entries == 1 && !(state_ & kStopped)) {
        state_ |= kStopped | kHeld;
        entryCause_ = trapHandler_->GetEntryCause();
        const bool requested = (state_ & kStopRequested) != 0;
        // Cleared before the space is called, so that a new request made from its handler is not
        // wiped out. The local copy decides about the answer.
        state_ &= ~kStopRequested;
        DCUManager *dcu = EnsureDcuManager();
        if (stepPending_) {
            if (dcu)
                dcu->OnStepped();
            stepPending_ = 0;
        }
        // Whatever stopped the processor is told to the space, which judges by the entry's cause
        // (or, where the handler does not tell it, by where it stopped) whether it ran into a
        // breakpoint or ended a step over a patch; a stop on request is then answered. The
        // request's own stop matches no event of the unit.
        int id = DCU_NO_EVENT;
        // Starts as the instruction pointer; the event match may put the address of the matched
        // event in its place.
        std::uint32_t where = iptr;
        // A matched event sets the kind even when a stop was requested. With no match, a requested
        // stop is reported as kStopRequest and another one as kStopCode, both at the instruction
        // pointer.
        int kind = dcu ? dcu->FindEventMatch(&id, &where) : 0;
        if (kind != 0)
            dcu->ClearEventMatch();
        else
            kind = requested ? kStopRequest : kStopCode;
        KTRACE("TapKernel::handlers->HandleBreakpoint(evt=%d, id=%d, addr=0x%08x)\n", kind, id, where);
        if (handlers)
            handlers->HandleBreakpoint(kind, id, where);
        // Sent after the breakpoint report, so that the space knows where the target stands when
        // its request is answered.
        if (requested) {
            KTRACE("TapKernel::handlers->HandleStopped()\n");
            if (handlers)
                handlers->HandleStopped();
        }
    }
    // No entry in the handler gives 0, and ProcessTrigger then reports the poke as unidentified.
    return entries == 1 ? 1 : 0;
}

int TapKernel::ServiceInformIfRequired(std::uint32_t value) {
    KTRACE("TapKernel::ServiceInformIfRequired()\n");
    if (!handlers)
        return 0;
    int exited = 0;
    // The poked value is the address of the request in the target. A request the space does not
    // serve gives 0 and ends up as an unidentified poke.
    const int served = handlers->HandleInform(value, &exited);
    // The connection ends at the next readiness poll, outside the module's event handling.
    if (served && exited) {
        // From here on ProcessTrigger ignores the triggers still queued, until IsReady has made
        // the disconnect.
        disconnectRequested_ = 1;
        removeRequested = 1;
    }
    return served;
}

int TapKernel::ServiceTraceEventIfRequired() {
    KTRACE("TapKernel::ServiceTraceEventIfRequired()\n");
    // Reads dcu_ directly: without a manager no trace can have been set up, so none is fetched for
    // this.
    if (!dcu_)
        return 0;
    int id = DCU_NO_EVENT, kind = 0, full = 0;
    std::uint32_t address = 0;
    const int result = dcu_->FindTraceEventMatch(&id, &address, &kind, &full);
    if (full) {
        if (result != 0 && result != kMatchTraceBufferFull && !triggerQueue_.IsEmpty()) {
            std::uint32_t r, a, v;
            triggerQueue_.Get(&r, &a, &v);
        }
        // For a one-shot trace a full buffer is its end, so the report is turned into a trace off
        // that belongs to no event.
        if (oneShot_) {
            kind = 1;
            id = DCU_NO_EVENT;
            oneShot_ = 0;
        }
        // Only noted here: the processor may stand stalled on the full buffer, and it has to stay
        // so until the download below has taken the words.
        destallPending_ = 1;
    }
    if (result == 0)
        return 0;
    // The space fetches the buffer from this call, so the report must come before the reset below
    // empties it.
    if (handlers)
        handlers->HandleTraceDownload(id, kind);
    if (kind == 1) {
        dcu_->TraceReset();
        oneShot_ = 0;
        traceOnInHandler_ = 0;
    }
    dcu_->ClearTraceEventMatch();
    // After a trace off the jump trace is enabled again, as InstallTrapHandler does when no buffer
    // is set up. It follows the clearing of the match, so the old event is gone by then.
    if (kind == 1)
        dcu_->EnableJumpTrace();
    return 1;
}

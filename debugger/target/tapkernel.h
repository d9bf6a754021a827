// The JTAG kernel: the kernel behind a space whose target is a qp44 chip reached through a JTAG
// interface unit. Every transfer goes through the target module's monitor object (owned); the
// on-chip debug unit is driven through the space's debug-unit manager and registers are reached
// through the space's trap handler (neither owned). The kernel is also the module's message sink:
// messages of the debug unit arrive inside module calls, are only queued there, and are acted on
// in HandleEvent when the main loop finds the kernel ready.
#pragma once

#include "debugger/target/kernel.h"
#include "targetmodules/interface/tapmonitor.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

class DCUManager;
class TrapHandler;

// The debug unit's messages waiting to be handled: at most ten {reason, address, value} entries.
class TriggerQueue {
  public:
    static constexpr int kSize = 10;
    struct Entry {
        std::uint32_t reason = 0, address = 0, value = 0;
    };

    // 0 when ten entries are held.
    int Put(std::uint32_t reason, std::uint32_t address, std::uint32_t value);
    // 0 when none is held.
    int Get(std::uint32_t *reason, std::uint32_t *address, std::uint32_t *value);
    void Reset() { read_ = write_ = count_ = 0; }
    bool IsEmpty() const { return count_ == 0; }
    int Count() const { return count_; }

  private:
    std::array<Entry, kSize> entries_{};
    int read_ = 0, write_ = 0, count_ = 0;
};

class TapKernel : public Kernel, public DcuMessageSink {
  public:
    // Offsets above the debug unit's base of the words through which the trap handler signals.
    static constexpr std::uint32_t kTrapEntryOffset = 0x800;
    static constexpr std::uint32_t kInformOffset = 0x804;
    // The state bits.
    static constexpr std::uint32_t kStopped = 1, kStopRequested = 2, kHeld = 8;
    // How long StartProcessor waits for the trap handler's start confirmation, in seconds.
    static constexpr int kStartWaitSeconds = 60;
    static constexpr int kStepEndSeconds = 3;

    explicit TapKernel(SpaceEventHandler *handlers);
    ~TapKernel() override;

    // KernelInterface.
    int GetHandles(WaitHandle *handles, int max) override;
    int IsReady() override;
    int HandleEvent(WaitHandle which) override;
    int Connect(const char *connectText) override;
    int Reset(int level) override;
    std::uint32_t JtagCtrl(int a, std::uint32_t b) override;
    int GetPrivateID(std::uint32_t *privateId, std::uint32_t *optionId, std::uint32_t *extraId) override;
    std::uint32_t GetDeviceId() override;
    void Disconnect() override;
    int IsConnected() override { return connected_; }
    int CheckTrapHandler() override;

    // Connect's steps after the module object exists: takes the monitor, connects it to the device
    // with the parameters. 1, or 0 with error 1 and the monitor's text.
    int ConnectMonitor(std::unique_ptr<TapMonitor> monitor, const char *name, const char *parameters);
    // A code stop at the address, reported by the next HandleEvent without the processor running:
    // the unit does not compare the first instruction after a resume, so a breakpoint of the unit
    // where the target resumes from a start (not from a stop there) is reported this way, as the
    // processor would have stopped on it. Forgotten by Go, Step and Reset.
    void ReportStopAtOnce(std::uint32_t address) { stopAtOnce_ = address; }

    // Why the processor stopped for the report being handled, as the trap handler told it on entry
    // (trapblock::kCause...; kCauseUntold from a handler that does not tell). A stop reported at
    // once is the unit's breakpoint.
    std::uint32_t EntryCause() const { return entryCause_; }

    // From the space's debug-unit choice: the manager, core kind (0 none, 1 c1, 2 c2, 3 c4), the
    // unit generation (1 second, 2 third) and the base of the unit's register window.
    void SetCore(DCUManager *manager, int coreKind, int generation, std::uint32_t base);
    // Switches the service of host I/O requests.
    void Informs(int on);
    // The space's trap handler object (not owned) in place of the one known so far; none makes the
    // kernel ask the space again when it needs one.
    void SetTrapHandler(TrapHandler *handler);

    // MemoryInterface.
    void PeekBytes(std::uint32_t address, std::uint32_t length, unsigned char *buffer, int device) override;
    void PokeBytes(std::uint32_t address, std::uint32_t length, const unsigned char *buffer,
                   int device) override;
    std::uint32_t PeekWord(std::uint32_t address, int device) override;
    void PokeWord(std::uint32_t address, std::uint32_t value, int device) override;
    void MemSet(std::uint32_t address, std::uint32_t count, unsigned char byte, int device) override;
    std::uint32_t PeekPeripheral(std::uint32_t address, int size) override;
    void PokePeripheral(std::uint32_t address, int size, std::uint32_t value) override;
    std::uint32_t PeekSizedWord(std::uint32_t address, int size) override;
    void PokeSized(std::uint32_t address, int size, std::uint32_t value) override;

    // RegisterInterface.
    int GetRegisterSet() override;
    const char *GetRegisterName(int index) override;
    int SetRegister(const char *name, std::uint32_t value) override;
    int GetRegister(const char *name, std::uint32_t *value) override;

    // ExecutionInterface.
    int Go() override;
    int Stop() override;
    int Step() override;
    int IsStopped() override;
    int QueryStopped() override;

    // ProfileInterface.
    int ProfileSendTree(const unsigned char *data, std::uint32_t size) override;
    int ProfileGetTree(unsigned char **data, std::uint32_t *size) override;
    int ProfileStop() override;
    int ProfileStart() override;

    // EventInterface.
    int Set(DebugEvent *event) override;
    int Remove(DebugEvent *event) override;
    int Enable(DebugEvent *event) override;
    int Disable(DebugEvent *event) override;
    // Whether another event's link enables or disables the unit's resource hwId.
    static bool LinkedInUnit(std::int32_t hwId);

    // TraceInterface: words are base, size, record bits, kind, when full, stall.
    void SetJumpTrace(const std::uint32_t *words) override;
    void TraceOn() override;
    void TraceOff() override;
    int TraceGetTrace(unsigned char *buffer, std::uint32_t size) override;
    void TraceReset() override;
    int IsTraceBufferSetup() override;
    int GetTraceState() override;

    // DcuMessageSink: records the message only (it arrives inside a module call); 1.
    int OnDcuMessage(DcuMessage *message) override;

    // Starts the processor from a stop of the debug unit (after a reset): take-trap, the start
    // confirmation of the trap handler, then out of the handler into the program.
    int StartProcessor();
    // Leaves the trap handler into the program.
    int Release();
    // Looks for the trap handler object (asking the space on first need) and installs it when
    // install is set and it is not installed; 1 when the object is known.
    int CheckTrapHandlerInstalled(int install);
    void TraceDestall();

    TapMonitor *Monitor() const { return monitor_.get(); }
    std::uint32_t State() const { return state_; }
    std::uint32_t DcuBase() const { return dcuBase_; }
    int InformsEnabled() const { return informsEnabled_; }
    const TriggerQueue &Queue() const { return triggerQueue_; }

  private:
    // The manager from the space when the kernel has none yet (given the monitor and reset); null
    // when the space has none either.
    DCUManager *EnsureDcuManager();
    int InstallTrapHandler();
    // Waits (bounded) for a single step under way to enter the trap handler, and ends it there.
    void AwaitStepEnd();
    // Whether a device-0 access at the address must stall the running processor first.
    bool NeedsStall(std::uint32_t address, int device);
    // The access (1 or 0), with the processor stalled around it when NeedsStall says so.
    template <class Access> int WithStall(std::uint32_t address, int device, Access access);
    // chunk(offset, n) for the length in pieces of at most the largest block; 0 at the first failure.
    template <class Chunk> int InChunks(std::uint32_t length, Chunk chunk);
    void ProcessTrigger(std::uint32_t reason, std::uint32_t address, std::uint32_t value);
    int ServiceTrapHandlerIfRequired();
    int ServiceInformIfRequired(std::uint32_t value);
    int ServiceTraceEventIfRequired();
    // The event operations on the unit, with the arguments taken from the event by the caller.
    int SetupCompare(const std::int32_t arguments[15]);
    int EnableCompare(int id);
    int DisableCompare(int id);
    int RemoveCompare(int id);

    std::unique_ptr<TapMonitor> monitor_;
    DCUManager *dcu_ = nullptr;
    TrapHandler *trapHandler_ = nullptr;
    std::uint32_t dcuBase_ = 0;
    std::uint32_t state_ = 0;
    TriggerQueue triggerQueue_;
    int resetPending_ = 0;
    int oneShot_ = 0;
    int stepPending_ = 0;
    int destallPending_ = 0;
    int awaitingStart_ = 0;
    int connected_ = 0;
    int disconnectRequested_ = 0;
    int traceOnInHandler_ = 0;
    int informsEnabled_ = 0;
    int resetDone_ = 0;
    // A message was dropped because the queue was full; reported once the module's call returned.
    int messageDropped_ = 0;
    std::optional<std::uint32_t> stopAtOnce_;
    std::uint32_t entryCause_ = 0;
};

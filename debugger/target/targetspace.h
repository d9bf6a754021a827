// Target address spaces: an address space connected to a live target through a kernel. The `target`
// command keeps definitions of targets; `connect` turns one into a connected space, whose kernel
// reports what happens on the target to the space's event handler.
#pragma once

#include "debugger/engine/addressspace.h"
#include "debugger/engine/memorycache.h"
#include "debugger/target/kernel.h"
#include "debugger/target/spaceeventhandler.h"
#include "hostio/hostio.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class DebugTask;
class TargetSpace;

// One `target` command's definition; kept until the debugger ends.
struct TargetDefinition {
    std::string name;
    std::string type;
    std::string connectText;
    bool hasProcedure = false;
    std::string procedure;
};

// The definitions in the order they were made. Defining a name again adds another definition.
std::vector<std::unique_ptr<TargetDefinition>> &TargetDefinitions();

// What a target space does with its kernel's reports: stops are matched against the event table,
// `when` actions run, notifications printed, a waiting `wait` released and the target resumed when
// asked to. The handler also owns the space's host I/O service: the program's console goes to the
// debugger's terminal, its memory transfers to the space.
class TargetEventHandler : public SpaceEventHandler, private HostIoCallbacks {
  public:
    // Sets up the host I/O service and defines the pseudo-event variables.
    explicit TargetEventHandler(TargetSpace *space);
    // Closes the files the target program opened.
    ~TargetEventHandler() override;
    TargetEventHandler(const TargetEventHandler &) = delete;
    TargetEventHandler &operator=(const TargetEventHandler &) = delete;

    void HandleTrigger(int reason) override;
    void HandleError(const char *text) override;
    // Serves the host I/O request at the address: 1 when it was served. When the program has ended
    // (*exited set) the space's events are removed and a `wait` is released with `disconnected`.
    int HandleInform(std::uint32_t requestAddress, int *exited) override;
    void HandleStopped() override;
    void HandleTraceDownload(std::int32_t eventId, int kind) override;
    // Hands the stop to the space (TargetSpace::HandleBreakpoint), which may adjust or absorb it.
    void HandleBreakpoint(int eventKind, std::int32_t eventId, std::uint32_t address) override;
    void HandleReports(std::span<const StopReport> reports) override;
    // The stop as the debugger sees it: matched against the event table, reported, resumed.
    void ReportBreakpoint(int eventKind, std::int32_t eventId, std::uint32_t address);
    // Several reports of one stop, matched in turn, reported, resumed once.
    void ReportBreakpoints(std::span<const StopReport> reports);
    void HandleKernelError(int dropKernel) override;
    TrapHandler *GetTrapHandler() override;
    DCUManager *GetDcuManager() override;

    // The procedures run around memory patches of a space with a debug unit.
    void InvalidateCaches();
    void DisableInterrupts();
    void RestoreInterrupts();

    // Closes every file the target opened and sets the host I/O service up afresh.
    void ResetInformService();
    // The target program ended with the exit value: `exitval`, `when (exit)`, `wait`; in batch mode
    // the debugger quits with the value, else "exit(value)" unless a `when` action ran.
    void HandleProgramExit(std::int32_t exitValue);
    // Runs a debugger command that the target program sent: 34 when it ran, 35 when it failed.
    std::uint32_t RemoteExecute(std::uint32_t length, std::uint32_t address, std::uint32_t iptr,
                                std::uint32_t wptr, std::uint32_t &result) override;
    // Transfers of the host I/O service with the space's memory: false when the space's memory
    // operation failed (its error is recorded, not raised).
    bool ReadInformMemory(std::uint32_t address, std::uint32_t count, void *destination);
    bool WriteInformMemory(std::uint32_t address, std::uint32_t count, const void *source);
    const HostIoService &InformService() const { return informService_; }
    // What watches a host I/O open that waits for a named pipe's other end, while one does: an event
    // object of the front end's dispatcher (and of a `wait`'s); none otherwise.
    EventObject *PendingOpenWatch();

    TargetSpace *space;
    int handling = 0;
    int resumePending = 0;
    int stepPending = 0;

  private:
    // Carries out a step or a resume recorded while the handling flag was set.
    // ownStop: the report handled was a stop of the target's own.
    void RunPending(DebugTask *task, bool ownStop);
    void CallSpaceProcedure(const char *name, const char *argument);

    // The host I/O callbacks: the program's exit, the console adapters over the terminal of the
    // front end, and the memory transfers.
    void ProgramExit(std::int32_t status) override { HandleProgramExit(status); }
    int RequestLine(std::uint32_t length) override;
    int RequestKey() override;
    int PollKey(int &key) override;
    void WriteOut(std::uint32_t length, const char *text) override;
    void WriteError(std::uint32_t length, const char *text) override;
    bool ReadMemory(std::uint32_t address, std::uint32_t length, void *buffer) override {
        return ReadInformMemory(address, length, buffer);
    }
    bool WriteMemory(std::uint32_t address, std::uint32_t length, const void *buffer) override {
        return WriteInformMemory(address, length, buffer);
    }
    bool AnswersOpenLater() override { return true; }
    // Watches the pending open once the service has one.
    void WatchPendingOpen();
    // Hands typed console input to the waiting request (the target may have changed memory
    // meanwhile). A line is cut to the size asked for, its NUL included.
    void DeliverInput(const std::string &text, int length, bool line);

    HostIoService informService_;
    class OpenWatch;
    std::unique_ptr<OpenWatch> openWatch_;
    std::uint32_t lineSize_ = 1; // of the console line asked for last
    // Lets a terminal completion that arrives after the handler ended find nothing to deliver to.
    std::shared_ptr<TargetEventHandler *> alive_;
};

class TargetSpace : public AddressSpace,
                    public MemoryInterface,
                    public RegisterInterface,
                    public ExecutionInterface,
                    public ProfileInterface,
                    public EventInterface,
                    public TraceInterface {
  public:
    explicit TargetSpace(const TargetDefinition *definition);
    ~TargetSpace() override;

    // Primary interface.
    int GetHandles(WaitHandle *handles, int max) override;
    int IsReady() override;
    int HandleEvent(WaitHandle which) override;
    int Connect(const char *connectText) override;
    int Reset(int level) override;
    std::uint32_t JtagControl(int operation, std::uint32_t value) override;
    int GetPrivateId(std::uint32_t *privateId, std::uint32_t *optionId, std::uint32_t *extraId) override;
    std::uint32_t GetDeviceId() override { return deviceId_; }
    void Disconnect() override;
    // 1 while the kernel is connected; a kernel found dead is dropped with the space's events.
    int IsConnected() override;
    int CheckTrapHandlerInstalled() override;
    void RunConnectProcedure() override;
    void Reinitialise() override;
    CpuCore *GetCore() override;
    void PokeTargetWord(std::uint32_t address, std::uint32_t value, int device) override;
    void DefineMemorySegment(const char *name, std::uint32_t lowestAddress, std::uint32_t size,
                             const char *attributeName) override;
    void DefineRegister(const char *name, std::uint32_t address, int size, int access, RegisterGroup *group,
                        const char *procedure) override;
    void List(int detail) override;
    void ReportKernelError(int dropKernel) override;
    void WriteSession(const char *variableName, std::FILE *file) override;
    KernelInterface *GetKernel() override { return kernel_.get(); }
    bool MappedRanges(std::vector<std::pair<std::uint32_t, std::uint32_t>> *ranges) override;
    // Error 40 "address space not connected" without a connected kernel.
    void CheckConnected();

    // Memory interface: through the cache, except the target word and peripherals.
    void PeekBytes(std::uint32_t address, std::uint32_t length, unsigned char *buffer, int device) override;
    void PokeBytes(std::uint32_t address, std::uint32_t length, const unsigned char *buffer,
                   int device) override;
    std::uint32_t PeekWord(std::uint32_t address, int device) override;
    std::uint32_t PeekTargetWord(std::uint32_t address, int device) override;
    void PokeWord(std::uint32_t address, std::uint32_t value, int device) override;
    void MemSet(std::uint32_t address, std::uint32_t length, unsigned char byte, int device) override;
    std::uint32_t PeekPeripheral(std::uint32_t address, int size) override;
    // Accesses in a PERIPHERAL segment go one by one to the kernel's PeekPeripheral; each run of
    // the others goes to the kernel's PeekSizedWords at once.
    std::size_t PeekPeripherals(std::span<const SizedRead> reads, const SizedValueSink &take) override;
    void PokePeripheral(std::uint32_t address, int size, std::uint32_t value) override;

    // Register interface.
    int GetRegisterSet() override;
    const char *GetRegisterName(int index) override;
    int SetRegister(const char *name, std::uint32_t value) override;
    int GetRegister(const char *name, std::uint32_t *value) override;

    // Execution interface: while a report is being handled, go and step are only recorded.
    int Go() override;
    int Stop() override;
    int Step() override;
    int IsStopped() override;
    int QueryStopped() override;

    // Profile and event interfaces.
    int ProfileSendTree(const unsigned char *data, std::uint32_t size) override;
    int ProfileGetTree(unsigned char **data, std::uint32_t *size) override;
    int ProfileStop() override;
    int ProfileStart() override;
    int Set(DebugEvent *event) override;
    int Remove(DebugEvent *event) override;
    int Enable(DebugEvent *event) override;
    int Disable(DebugEvent *event) override;

    // Trace interface: nothing without a kernel.
    void SetJumpTrace(const std::uint32_t *words) override;
    void TraceOn() override;
    void TraceOff() override;
    int TraceGetTrace(unsigned char *buffer, std::uint32_t size) override;
    void TraceReset() override;
    int IsTraceBufferSetup() override;
    int GetTraceState() override;

    // A stop reported by the kernel, before the event table sees it: reported unchanged here; a
    // space that patches target memory recognises its own stops.
    virtual void HandleBreakpoint(int eventKind, std::int32_t eventId, std::uint32_t address);
    // Several reports of one stop, reported as one stop.
    virtual void HandleReports(std::span<const StopReport> reports);
    // The target stopped on a `stop` request, wherever it was.
    virtual void StoppedByRequest() {}

    // A `stop` request waits for its answer: the target is not resumed meanwhile (a resume that a
    // hit asks for is dropped), and the answer (HandleStopped) reports the stop once. Whether the
    // kernel answers it (else the space does, the target being stopped already).
    bool stopRequested = false;
    bool stopAnswerComing = false;
    // The target stopped on its own while the request waited, and stays stopped: that stop, told as
    // it came, is the request's answer, and the kernel's answer for the same stop says nothing.
    bool stopToldAlready = false;
    // Answers the `stop` request of a target that stands stopped, when the kernel does not.
    void AnswerStopRequest();
    // The target's own stop, handled and left stopped, answers a `stop` request under way.
    void OwnStopAnswersRequest();

    const TargetDefinition *Definition() const { return definition_; }
    Kernel *KernelObject() const { return kernel_.get(); }
    MemoryCache *Cache() const { return cache_.get(); }
    // The kernel's error text of the last failed Connect.
    const std::string &LastConnectError() const { return lastConnectError_; }

    TargetEventHandler handler;

  protected:
    // The derived space hands over the kernel it made (reporting to the handler).
    void AdoptKernel(std::unique_ptr<Kernel> kernel);
    // Connect's steps after the kernel's own Connect gave the result: the dispatcher, the device
    // id or the failure text, the memory cache. Answers the result.
    int FinishConnect(int result);
    // Ends the kernel as the destruction of the space does (disconnected when still connected) and
    // deletes it; a derived space calls it before it deletes what the kernel uses.
    void ShutDownKernel();

  private:
    // Takes the kernel out of the front end's dispatcher and forgets it. It is deleted at the next
    // safe point: a kernel may be dropped from inside one of its own operations.
    void DropKernel();
    // Reaps the process of a kernel given up that has ended since (no zombie is left until exit).
    void ReapRetiredKernel();
    // Disconnects and drops the kernel; the debug context is cleared.
    void DisconnectKernel();
    Kernel &Connected();

    std::unique_ptr<Kernel> kernel_;
    std::unique_ptr<Kernel> retiredKernel_;
    std::unique_ptr<MemoryCache> cache_;
    MemorySegmentList segmentList_;
    const TargetDefinition *definition_;
    std::uint32_t deviceId_ = 0;
    std::string lastConnectError_;
    bool dispatched_ = false;
    // The kernel was dropped as no longer connected (an error broke the link): the space's events
    // are removed at the next IsConnected, where no command holds one.
    bool kernelLost_ = false;
};

// A target space over a simulator kernel.
class SimulatorSpace : public TargetSpace {
  public:
    explicit SimulatorSpace(const TargetDefinition *definition);
    // Connected once the simulator it started answers: one that ends first fails the connect.
    int Connect(const char *connectText) override;
};

// Makes the space of a definition by its type and connects it: the space, entered in the space
// table and current, or none when the connection failed (its text in *failure). Error 33 for an
// unknown type.
AddressSpace *ConnectDefinition(const TargetDefinition *definition, bool verbose, std::string *failure);

void TargetCommand();
void ConnectCommand();
extern const char kTargetHelp[];
extern const char kConnectHelp[];

// Supplies the rows of `target` and `connect`, the trace-configuration factory and the hooks of
// the layers below that reach a space's kernel. Called once at start-up.
void InstallTarget();

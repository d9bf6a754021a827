// The instruction-set simulator `qp44sim`: one Simulator object holds every record the program keeps
// for the whole process (settings, run state, memory configuration, interrupt controller, segment
// table, the active core and its state). `main` makes one; each unit test makes its own.
//
// Every option becomes a setting RSIM_<NAME>=value in a settings slot; every consumer asks
// GetSetting, which falls back to the environment variable of the same name.
#pragma once

#include "hostio/hostio.h"
#include "simulator/cores/coreops.h"
#include "simulator/hostiobridge.h"
#include "simulator/peripherals.h"
#include "simulator/segments.h"
#include "simulator/settings.h"
#include "simulator/statistics.h"
#include "support/base/inputfiles.h"
#include "support/base/replacefile.h"

#include <csignal>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class DebugServer;
class TrapHandler;

// Run states shared by the run loop, the cores, the memory model and the debugger server.
enum RunState : std::int32_t {
    kRunBreakpoint = 0,
    kRunWatch = 1,
    kRunGo = 2,
    kRunStep = 3,
    kRunSimulationError = 4,
    kRunInform = 5,
    kRunStopped = 6, // stop requested, or the idle limit reached
    kRunErrorFlag = 7,
    kRunDebugUnitWrite = 8,
};

// Access kinds of simulated memory: 0 to 3 write, 4 to 8 read.
enum AccessKind : int {
    kPrivilegedWrite = 0,
    kDeviceWrite = 1,
    kProgramWrite = 3,
    kPrivilegedRead = 4,
    kDeviceRead = 5,
    kInstructionFetch = 7,
    kProgramRead = 8,
};

struct MemoryConfig {
    std::uint32_t memoryStart = 0;
    std::uint32_t memorySize = 0x200000;
    std::uint32_t romBase = 0;
    std::uint32_t romSize = 0x100000;
    std::uint32_t internalMemoryTop = 0;
    std::uint32_t highestAddressAccessed = 0x80000000u;
    double instructionFetchCount = 0;
    std::uint32_t lowestSoftChannel = 0x80000140u;
    bool bootFileGiven = false;
    bool noMemoryCheck = false;
    bool noMemoryWarning = false;
    std::uint32_t commandBusBase = 0x20000000u;
    std::uint32_t commandBusTop = 0x3FFFFFFFu;
    std::uint32_t emiBase = 0x20002000u;
    std::uint32_t emiTop = 0x20002FFFu;
    std::uint32_t controllerBase = 0x20000000u;
    std::uint32_t controllerSize = 4096;
    std::uint32_t trapBase = 0x80000040u;
    std::uint32_t romTop = 0x7FFFFFFFu;
    std::int32_t romBounceJump = 40;
    std::int32_t romTopJump = 92;
};

struct InterruptEvent {
    std::int32_t target; // a level, or a handler address until it is resolved
    std::int32_t trace;  // the integer column: negative means traced
    double count;
    int kind; // 0 "RPC", 1 "Null"
};

struct DeviceEvent {
    std::uint32_t channel;
    std::int32_t trace;
    double count;
    std::uint32_t event; // one of the six device event words
};

// Device event words of the event file, in the order of their keywords.
enum DeviceEventWord : std::uint32_t {
    kDoneOut = 0,
    kDoneIn = 1,
    kStatusReady = 2,
    kReadyRequest = 3,
    kAckReset = 4,
    kStatusNotReady = 5,
};

struct InterruptController {
    std::int32_t nesting = 0;
    bool interruptedLow = false;
    bool levelCheck = false;
    std::size_t nextEvent = 0;
    // The instruction counts of the event file's `tick` and `lotick` lines, each list sorted, with
    // a cursor at the first entry not below the count last looked at.
    std::vector<double> ticks;
    std::vector<double> lowTicks;
    std::size_t tickCursor = 0;
    std::size_t lowTickCursor = 0;
    bool ticksRead = false;
    bool deviceEventsRead = false;
    std::vector<DeviceEvent> deviceEvents;
    std::vector<InterruptEvent> events;
    std::uint32_t maskValue = 0;
    std::uint32_t pendingValue = 0;
    std::uint32_t executingValue = 0;
    std::uint32_t pendingReg = 0x20000080u, clearPendingReg = 0x20000088u, setPendingReg = 0x20000084u;
    std::uint32_t maskReg = 0x200000C0u, clearMaskReg = 0x200000C8u, setMaskReg = 0x200000C4u;
    std::uint32_t executingReg = 0x20000100u, clearExecutingReg = 0x20000108u, setExecutingReg = 0x20000104u;
    std::int32_t maskBit = 17;
    bool absent = false; // RSIM_NOIC
    std::int32_t levels = 8;
    std::int32_t raisedLevel = -1; // with the controller absent
};

// A `simmem` binding of a memory range: its access restriction and, without a library memory
// function, the cycle model the statistics take for it.
struct MemoryBinding {
    enum Flags : int { kReadOnly = 1, kWriteOnly = 2, kCycleModel = 4, kMemoryFunction = 8, kBusy = 16 };
    std::uint32_t base = 0, size = 0;
    std::string segment; // when the statement named one
    int flags = 0;
    std::int32_t cycles = -1;
    std::int32_t busWidth = 32, pipe = -1, read = -1, write = -1, pageWords = 0;
    // With flag 8: the library and its memory function that serve the range.
    PeripheralLibrary *library = nullptr;
    QP44MemoryFunction memoryFunction = nullptr;
    std::string memoryName;
};

// A watch range of the debugger: kind 0 reads, 1 writes, 2 both.
struct WatchRange {
    std::uint32_t low, high;
    int kind;
};

// The watched address when no watch has been hit.
inline constexpr std::uint32_t kNoWatchAddress = 0x80000000u;
// Served, the run loop polls the debugger link at every 501st step.
inline constexpr std::int64_t kPollInterval = 501;

// What ends a test's simulator instead of the process.
struct SimulatorExit {
    int status;
};

// The flag the break handler raises (a signal handler may touch nothing else).
extern volatile std::sig_atomic_t g_breakRequested;

class Simulator {
  public:
    Simulator();
    ~Simulator();
    Simulator(const Simulator &) = delete;
    Simulator &operator=(const Simulator &) = delete;

    // ---- start-up, command line and settings
    [[noreturn]] void SimulatorStart(int argc, char **argv);
    void InitSettings();
    void ArgsToSettings(int argc, char **argv);
    void SetVersionSetting();
    std::optional<std::string> GetSetting(const char *name) const;
    void ReadSettings();
    void PrintBanner();
    void SetBanner(const char *program, const char *title, const char *version, const char *notice,
                   const char *usage, std::vector<std::string> helpLines);
    void PrintUsage();
    void AddApplicationArgument(const std::string &text);
    void LoadBootFile();

    // ---- run control, messages and exit
    [[noreturn]] void InitialiseAndRun();
    void StartupSequence();
    void ListMemorySegments();
    void SetStartState();
    void RunOrServe();
    void RunLoop();
    void SetRunState(std::int32_t state) { runState = state; }
    void CountInstruction() { instructionCount += 1.0; }
    void ReportSimulationError(int code, std::uint32_t address);
    void HaltByRsimStop(bool fromSetting);
    void SimInfo(const char *format, ...) __attribute__((format(printf, 2, 3)));
    void SimWarning(const char *format, ...) __attribute__((format(printf, 2, 3)));
    void SimFatal(const char *format, ...) __attribute__((format(printf, 2, 3)));
    // A read of a user file failed with the error (support/base/userfile.h): a break ends the run
    // as it would anywhere, anything else is fatal with the format's two texts, the name and why.
    void UserFileFailed(const char *format, const std::string &name, int error);
    void *SimAlloc(std::size_t size);
    void *SimRealloc(void *pointer, std::size_t size);
    // Writes a file the user keeps through the writer: into a new file beside the named one, which
    // takes the name only once complete (an output replaces a read-only one, as build outputs do).
    // kNotOpened (errno telling why, and `why` the reason in words when given) leaves the message
    // to the caller, each file having its own; a write that fails is the fatal error "qp44sim
    // cannot write <what> '<name>': <reason>", and the earlier file stays as it was.
    ReplaceOutcome WriteOutputFile(const std::string &name, const char *what,
                                   const std::function<void(std::FILE *)> &writer, std::string *why = nullptr);
    // The files this run reads (the boot file, the -cfg script, the event and cycle definition
    // files), noted before anything is written: an output that is one of them is refused, here for
    // every output the settings name before the run writes any, and again by each writer.
    InputFiles inputsRead;
    void RefuseOutputsOverInputs();
    // Whether the named output may be written: false after the fatal error "qp44sim cannot write
    // <what> '<name>': <reason>" when it is one of the files this run reads.
    bool OutputIsNoInput(const std::string &name, const char *what);
    [[noreturn]] void ExitSimulator(int status) { CleanUpAndExitStatus(status); }
    [[noreturn]] void CleanUpAndExitStatus(int status);
    void PrintPerformance();
    void ApplyBatchSetting();
    void InstallBreakHandlers();
    void SpinForDebugger();

    // ---- memory model
    void BlockTransfer(std::uint32_t address, unsigned char *buffer, std::uint32_t length, int kind);
    std::uint32_t ReadWord(std::uint32_t address);
    std::uint32_t ReadHalf(std::uint32_t address);
    std::uint32_t ReadByte(std::uint32_t address);
    void WriteWord(std::uint32_t address, std::uint32_t value);
    void WriteHalf(std::uint32_t address, std::uint32_t value);
    void WriteByte(std::uint32_t address, std::uint32_t value);
    std::uint32_t PeekWord(std::uint32_t address);
    std::uint32_t PeekByte(std::uint32_t address);
    void PokeWord(std::uint32_t address, std::uint32_t value);
    void PokeByte(std::uint32_t address, std::uint32_t value);
    std::uint32_t ReadDeviceWord(std::uint32_t address);
    std::uint32_t ReadDeviceHalf(std::uint32_t address);
    std::uint32_t ReadDeviceByte(std::uint32_t address);
    void WriteDeviceWord(std::uint32_t address, std::uint32_t value);
    void WriteDeviceHalf(std::uint32_t address, std::uint32_t value);
    void WriteDeviceByte(std::uint32_t address, std::uint32_t value);
    std::uint32_t FetchByte(std::uint32_t address, int kind);
    void BuildDefaultMemoryMap();
    SimSegment *MakeRomSegmentReady(bool withBacking);
    void ClearControllerRegisters();
    void FreeMemory();
    std::uint32_t GetDeviceId();
    // The Seamless memory map and command procedure (RSIM_CVE_MAP, RSIM_CVE_CFG).
    void WriteSeamlessFiles();

    // ---- interrupt controller and event file
    InterruptController &GetInterruptController() { return controller; }
    int CurrentInterruptLevel();
    int NextInterruptLevel();
    void RunInterruptLevel(int level);
    void ReturnFromInterruptLevel(int handlerFlag);
    void raiseInterrupt(int level);
    void ProcessEvents();
    void ReadEventFile(std::FILE *stream, const char *name);
    void SetInterruptLevels(int count) { controller.levels = count; }
    // Whether a debugger breakpoint stops the run at the iptr (never stand-alone), or a watch
    // has been hit.
    bool CheckBreakpointHit(std::uint32_t iptr, std::uint32_t old);
    // Whether a data access of length bytes hits a debugger watch (of its kind, on a range that
    // overlaps the accessed bytes); the run state and the watched access then say so. The first
    // access that hits in a run is the one reported.
    bool WatchHit(std::uint32_t address, std::uint32_t length, bool isWrite);
    // Served: attaches to the debugger's link named by the setting `childof`.
    void AttachToParent();
    // Served: counts steps the fast path ran towards the next poll; true when a poll then served
    // a stop or restart request.
    bool CountFastSteps(std::int64_t steps);

    // ---- configuration scripts, commands, debug unit and trap handlers
    void RunConfigurationScripts();
    void ExecuteConfigText(const std::string &text, int mode);
    void ConfigError(const char *format, ...) __attribute__((format(printf, 2, 3)));
    void ReadDebugUnitSettings();
    // Removes the command-language variables ReadDebugUnitSettings reads. The language's variables
    // live as long as the process, so a simulator made after another starts without the earlier
    // one's debug unit and handler files.
    static void ForgetDebugUnitSettings();
    void InstallTrapHandlers();
    // ---- instruction trace
    // Reads RSIM_TRACEMODE (or "0") into the schedule and the starting level.
    void ReadTraceMode();
    // A level ("3": from the first instruction on) or level.count items each ended by one character.
    void ParseTraceMode(const std::string &text);
    // The trace file's two header lines, once, when the trace is used.
    void TraceHeader();
    // The lines of the instruction at iptr, before it runs; whether an instruction line was written.
    bool TraceInstruction();
    // The clock line after a clock tick or a clock instruction (level 7 and above).
    void TraceClocks();
    // Flushes the trace stream; a trace file that could not take what was written is reported.
    void FlushTrace();
    std::string FormatInstructionField(std::uint32_t iptr, const char **mnemonic);
    std::string StatusText();
    std::string EnablesText();
    std::string QueuePointerText();
    // ---- host I/O bridge
    // Sets up the simulator's host I/O service with its callbacks and lets INFORM reach it.
    void InstallHostIoCallbacks();
    // Serves the host I/O request block at the address (stand-alone INFORM, debug-unit write).
    void InformRequest(std::uint32_t address);
    // The bodies of the configuration commands (the command handlers parse and call these).
    void MemoryStatement(const std::string &name, std::uint32_t base, std::uint32_t size,
                         const std::string &attribute);
    void ProcessorStatement(const std::string &name);
    std::optional<std::uint32_t> SegmentAddress(const std::string &name, bool size);
    // The `simmem` statement: a range (base and size, or a segment's) with its options.
    struct SimmemOptions {
        std::int32_t cycles = -1, busWidth = 32, pipe = -1, read = -1, write = -1, pageWords = 0;
        bool readOnly = false, writeOnly = false;
        std::string memoryFunction, tag;
    };
    void SimmemStatement(const std::vector<std::string> &arguments, const SimmemOptions &options);
    // The `simdll` statement.
    struct SimdllOptions {
        std::string file, init, tag, close, parameters, signal, controller;
        std::uint32_t interruptLevel = 511, pollInterval = 0;
        std::int32_t signalLevel = 0;
        bool alu = false;
        std::vector<std::uint32_t> channels;
    };
    void SimdllStatement(const SimdllOptions &options);
    // The newest binding covering the address that is not busy and admits the access kind.
    const MemoryBinding *FindBinding(std::uint32_t address, int kind) const;
    MemoryBinding *FindBinding(std::uint32_t address, int kind);
    // The binding made for the segment by name.
    const MemoryBinding *BindingOfSegment(const SimSegment &segment) const;
    std::vector<MemoryBinding> bindings; // newest first

    // ---- cores
    void SetProcessorType(int type);
    void FetchInstruction(int *function, std::uint32_t *operand);
    bool FetchFromWindow(std::uint32_t iptr, int *function, std::uint32_t *operand);
    std::uint32_t lastFetchLength = 0; // the bytes of the last instruction FetchInstruction took
    std::uint32_t GetState(int tag) { return ActiveCore.GetState(*this, tag); }
    void SetState(int tag, std::uint32_t value) { ActiveCore.SetState(*this, tag, value); }

    // ---- the records
    SettingsBlock settings;
    MemoryConfig memoryConfig;
    InterruptController controller;
    SegmentTable segments;
    CoreOperations ActiveCore{};
    int ProcessorType = 2;
    bool coreSelected = false;
    std::uint32_t UndefinedValue = 0xCCCCCCCCu;
    CoreStateRecord coreState; // the register state of the cores

    std::int32_t runState = kRunStopped;
    double instructionCount = 1.0;
    bool startedByDebugger = false;
    bool quiet = false;
    bool quietForBanner = false;
    bool driverDebug = false;
    std::int32_t debugAtCount = -1;
    bool perf = false;
    bool perfPrinted = false;
    std::int64_t progressStep = 0;
    std::int64_t progressCounter = 0;
    double startClock = 0;
    bool idleRuleDecided = false;
    bool noIdleLimit = false;
    std::uint32_t lastReportedWorkspace = 0;
    bool firstRunLoop = true;
    bool cleanupEntered = false;
    bool segmentsListed = false;
    bool traceNoticePrinted = false;
    std::FILE *batchFile = nullptr;
    std::string simulationErrorText;
    std::uint32_t startIptr = 0, startWptr = 0;
    std::uint32_t deviceId = 0x05200011u;
    bool emiCheck = false;
    bool accurateClocks = false;
    std::int32_t clockRate = 40;
    std::int32_t timeFactor = 1;
    std::string traceMode = "0";
    std::string userInterface;
    std::uint32_t stopCount = 0;
    bool debugUserIf = false;
    std::string bootFileName;
    std::vector<std::string> applicationArguments;
    std::size_t applicationPoolBytes = 0;
    std::string helpText = "No help";
    std::vector<std::string> helpLines;

    // Trace stream and level (the instruction trace sets the level).
    std::FILE *traceStream = stdout;
    // The trace file of RSIM_TRACELOG, written in place as the run goes, so that a run that ends
    // abruptly leaves the trace up to its end. A write that fails is reported once and ends a
    // stand-alone run.
    std::FILE *traceFile = nullptr;
    bool traceFileFailed = false;
    std::string traceFileName;
    int traceLevel = 0;
    // The trace is used (a non-zero level was set, or a trace mode read) and has been written to.
    bool traceUsed = false;
    bool traceWritten = false;
    bool traceHeaderWritten = false;
    // Level changes at instruction counts, taken in order from traceNext; traceNextCount is the
    // count of that pair (0: none is left, never an instruction's count).
    struct TracePair {
        std::uint32_t count;
        int level;
    };
    std::vector<TracePair> traceSchedule;
    std::size_t traceNext = 0;
    double traceNextCount = 0;
    // What was written last, so that those lines appear only on a change.
    std::string lastStatusText, lastEnablesText, lastQueueText;
    std::uint32_t lastTdesc = 0x80000000u, lastIoreg = 0x80000000u;

    // Debug unit and configuration.
    int dcuType = 1;
    std::uint32_t dcuBase = 0x3000;
    std::string trapHandlerFile;
    std::string informHandlerFile;
    std::string topConfigFile;
    struct {
        std::uint32_t address = 0, value = 0;
    } debugUnitWrite;

    // The debugger's breakpoints and watch ranges, and the address of the last access that hit a
    // watch; the server that serves the debugger.
    std::vector<std::uint32_t> breakpoints;
    std::vector<WatchRange> watches;
    std::uint32_t watchAddress = kNoWatchAddress;
    std::uint32_t watchLength = 0; // the watched access's bytes
    bool watchWrite = false;       // and whether it wrote
    std::unique_ptr<DebugServer> server;

    // The host I/O service of stand-alone runs and its callbacks.
    std::unique_ptr<SimulatorHostIo> hostIoCallbacks;
    HostIoService hostIo;

    // The cycle statistics; `statisticsOn` is true while they are active.
    CycleStatistics stats;
    bool statisticsOn = false;
    // The peripheral-model libraries; the flag is set once one is loaded.
    PeripheralLibraries peripherals{*this};
    bool peripheralLibraryLoaded = false;
    bool memoryFunctionsBound = false; // a binding is served by a library memory function
    // Flags of what later parts of the simulator bring; they stay false here.
    bool profilingOn = false;

    // Where messages go (standard error; tests may redirect it).
    std::FILE *errorStream = stderr;
    // Ends the process; a test replaces it by one that throws SimulatorExit.
    std::function<void(int)> exitFunction;

  private:
    void VMessage(const char *prefix, const char *format, va_list args);
    void OutOfRange(std::uint32_t address, int kind, bool end);
    void ReadOnlyReport(std::uint32_t address);
    std::uint32_t AlignmentCheck(std::uint32_t address, int size);
    void ExternalMemoryCheck(std::uint32_t address);
    void TraceMemory(const char *label, std::uint32_t address, int size, std::uint32_t value);
    void ControllerRegisterWrite(std::uint32_t address, std::uint32_t value);
    void DebugUnitWrite(std::uint32_t address, std::uint32_t value);
    void StoreRaw(std::uint32_t address, std::uint32_t value);
    std::uint32_t LoadRaw(std::uint32_t address);
    std::uint32_t ReadSized(std::uint32_t address, int size, int kind, const char *label, int level);
    void WriteSized(std::uint32_t address, int size, std::uint32_t value, int kind, const char *label,
                    int level);
    bool ServedByMemoryFunction(const SimSegment &segment) const;
    void ConfigErrorAt(const char *file, int line, const char *statement, const std::string &message);
    void HexLoader(std::FILE *f);
    void BinaryLoader(std::FILE *f);
    void WriteJumpInstruction(std::uint32_t address, std::int32_t displacement);
    void WritePrefixedJump(std::uint32_t address, std::uint32_t target, std::uint32_t room);
    void CheckBreak();
    void ServicePeripheralsAfterStep(std::uint32_t old, std::uint32_t iptr);
    void TraceFileNotice();
    // Closes the trace file at the end of the run: true when all of the trace got into it
    // (or there is none); false with errno telling why.
    bool FinishTraceFile();
    // The fatal error of a trace file that could not be written, once.
    void TraceFileFailure(int error);
    void SeekTraceSchedule();

  public:
    bool PollDuringRun();

  private:

    std::int64_t idleCounter_ = 0;
    std::int64_t pollCounter_ = 0;
};

// Parses "#hex", "%hex" (with bit 31 set), "0xhex" or a signed decimal number.
std::uint32_t ParseSettingNumber(const char *text);
// The same number without the cut to 32 bits, for the range checks of sizes.
std::uint64_t ParseWideSettingNumber(const char *text);
// The largest memory size: the addresses from 0x80000000 to the top.
inline constexpr std::uint64_t kMaxMemorySize = 0x80000000u;

// Run control: the initialisation order, the start-up sequence, the run loop, the message forms and
// the one exit path.
#include "simulator/simulator.h"
#include "simulator/server.h"
#include "support/base/userfile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <signal.h>
#include <unistd.h>

namespace {
constexpr const char *kProgram = "qp44sim";
// Counts consecutive idle steps, since every executed step sets the counter back to 0. The counter
// is raised before it is compared, so the run stops on the 5001st idle step in a row.
constexpr std::int64_t kIdleLimit = 5001;

// A break also gives up a user file being read, so that it is seen within a buffer's reading.
void BreakHandler(int) {
    // Only the flag is set here. CheckBreak does the real work later from ordinary code, because
    // closing libraries and writing files cannot be done inside a signal handler.
    g_breakRequested = 1;
    InterruptUserFileReads();
}

void Install(int signal, void (*handler)(int)) {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no SA_RESTART: a blocking read returns so that the flag is seen
    sigaction(signal, &action, nullptr);
}
} // namespace

// Runs a whole simulation in a fixed order: settings and scripts, memory map, peripheral
// libraries, core start-up, run, reports, exit. The steps build on each other: the start-up resets
// through ActiveCore, so a core must have been selected, and the run loop needs the state and
// counters that StartupSequence sets. A SimFatal on the way ends a stand-alone run, but returns
// when a debugger started the simulator.
void Simulator::InitialiseAndRun() {
    if (GetSetting("RSIM_TOPATTACH"))
        SpinForDebugger();
    if (GetSetting("RSIM_DEBUG").value_or("") == "DEBUG_AT_START")
        driverDebug = true;
    // Must come before ApplyBatchSetting, which already opens an output. An output that names an
    // input file is thus refused before anything is written to it.
    RefuseOutputsOverInputs();
    ApplyBatchSetting();
    InstallBreakHandlers();
    AttachToParent();
    ReadSettings();
    RunConfigurationScripts();
    if (!coreSelected)
        SimFatal("invalid processor value of %s\n", GetSetting("RSIM_PTYPE").value_or("").c_str());
    if (GetSetting("RSIM_ATTACH"))
        SpinForDebugger();
    BuildDefaultMemoryMap();
    peripherals.InitialisePeripherals();
    ClearControllerRegisters();
    InstallHostIoCallbacks();
    WriteSeamlessFiles();
    StartupSequence();
    stats.ApplyStatSetting(*this);
    // Debug output covers the start-up only. Until here it also makes StartupSequence list the
    // memory segments in a quiet run.
    driverDebug = false;
    RunOrServe();
    TraceFileNotice();
    PrintPerformance();
    ExitSimulator(0);
}

// Loads the boot file, puts the start registers in place and resets the core, then starts the
// counters. The clock is read last, so loading and resetting do not count in the time that
// PrintPerformance reports.
void Simulator::StartupSequence() {
    LoadBootFile();
    if (!quiet || driverDebug)
        ListMemorySegments();
    SetStartState();
    ActiveCore.ResetCore(*this);
    InstallTrapHandlers();
    ReadTraceMode();
    stats.ResetAccessRecords();
    instructionCount = 1.0;
    TraceHeader();
    startClock = static_cast<double>(std::clock());
}

void Simulator::ListMemorySegments() {
    // The list is printed at most once, however often it is asked for.
    if (segmentsListed)
        return;
    segmentsListed = true;
    SimInfo("-- qp44sim list of memory segments:\n");
    // The range is inclusive: base 0x80000000 with length 0x1000 prints 0x80000000 - 0x80000fff.
    for (const auto &s : segments.List())
        SimInfo("-- %s segment %s, length: 0x%x, range: 0x%8.8x - 0x%8.8x\n", SegmentAttributeName(s->attribute),
                s->name.c_str(), static_cast<unsigned>(s->size), static_cast<unsigned>(s->base),
                static_cast<unsigned>(s->base + s->size - 1));
    SimInfo("-- qp44sim DCU type is %s at address 0x%x\n", dcuType == 2 ? "DCU3" : "DCU2",
            static_cast<unsigned>(dcuBase));
}

// Fills in the registers that were not given. An unset iptr becomes 0x7FFFFFFE, and an unset
// workspace becomes the start of memory, except on processor type 4, where UndefinedValue itself
// is written to the register.
void Simulator::SetStartState() {
    if (startIptr == UndefinedValue)
        startIptr = 0x7FFFFFFEu;
    if (ProcessorType != 4 && startWptr == UndefinedValue)
        startWptr = memoryConfig.memoryStart;
    SetState(kTagIptr, startIptr);
    SetState(kTagWorkspace, startWptr);
}

// The boot address is checked only when no server takes the run and a library is loaded. RunLoop
// follows in either case, also after Serve returns.
void Simulator::RunOrServe() {
    if (startedByDebugger && server)
        server->Serve();
    else if (peripheralLibraryLoaded)
        peripherals.CheckBootAddress(GetState(kTagIptr));
    RunLoop();
}

void Simulator::CheckBreak() {
    if (g_breakRequested) {
        // Cleared before the clean-up, so that a later CheckBreak reached from it does not start
        // the exit a second time.
        g_breakRequested = 0;
        CleanUpAndExitStatus(1);
    }
}

void Simulator::UserFileFailed(const char *format, const std::string &name, int error) {
    // A read given up for a break ends the run as a break does.
    CheckBreak();
    SimFatal(format, name.c_str(), UserFileReadFailure(error).c_str());
}

// Each pass first tries the core's fast run, then does one step on the full path: schedule, report
// workspace changes, idle or execute, test breakpoints, poll. The idle counter and the last
// reported workspace are members, so they carry over when the loop is entered again.
void Simulator::RunLoop() {
    std::uint32_t iptr = GetState(kTagIptr);
    if (firstRunLoop) {
        firstRunLoop = false;
        // Makes the first full pass see a changed workspace, so that libraries get event 18 for
        // the starting value, unless the workspace is itself UndefinedValue.
        lastReportedWorkspace = UndefinedValue;
    }
    for (;;) {
        // Says where the fast run left off. With kNothingPending this pass schedules for itself;
        // with another value the scheduling step is already done and must not be repeated.
        int pending = c2c4::kNothingPending;
        // The inner loop of the active core, when nothing observes the run.
        const bool c1Core = ProcessorType == 4;
        // The trace sees every step: at any level but 0 the run takes the full path.
        if (traceLevel == 0 && (c1Core ? c1::FastRunAllowed(*this) : c2c4::FastRunAllowed(*this))) {
            // The inner loop: whole steps of an active process; it may end after the
            // scheduling step of the next one, which then goes on here. Served, it runs no
            // further than the step after which the link is polled.
            if (startedByDebugger)
                coreState.fast.stepBudget = kPollInterval - pollCounter_;
            if (const std::int64_t steps = c1Core ? c1::RunFast(*this, &pending) : c2c4::RunFast(*this, &pending);
                steps > 0) {
                // Steps were executed, so an idle stretch is over, and iptr must be read again
                // because the code below takes the old address from it.
                idleCounter_ = 0;
                iptr = GetState(kTagIptr);
                if (startedByDebugger && CountFastSteps(steps))
                    break;
                // A stop is taken here only between steps. If the next step is already scheduled,
                // it is finished below and the test at the end of the loop stops the run.
                if (pending == c2c4::kNothingPending && runState != kRunGo)
                    break;
                // A served run that only spent its budget goes on on the fast path.
                if (startedByDebugger && pending == c2c4::kNothingPending && steps == coreState.fast.stepBudget)
                    continue;
            }
            if (pending == c2c4::kBreakpointHit)
                break;
        }
        // Holds the address of the instruction about to run. The statistics, the start iptr and
        // the test for a changed iptr after the step all compare against it.
        std::uint32_t old = iptr;
        if (pending == c2c4::kNothingPending) {
            CheckBreak();
            if (ActiveCore.ScheduleStep(*this, iptr))
                break;
        }
        if (peripheralLibraryLoaded || statisticsOn) {
            std::uint32_t w = GetState(kTagWorkspace);
            if (w != lastReportedWorkspace) {
                if (peripheralLibraryLoaded)
                    peripherals.NotifyPeripherals(18, 2);
                lastReportedWorkspace = w;
                // A process switch can move iptr along with the workspace. If iptr was 0x100 and
                // the new process stands at 0x200, old becomes 0x200 and event 17 reports it;
                // otherwise the step would be measured from the previous process's address. Event
                // 18 goes out first.
                if (GetState(kTagIptr) != iptr) {
                    old = GetState(kTagIptr);
                    if (peripheralLibraryLoaded)
                        peripherals.NotifyPeripherals(17, old);
                }
            }
        }
        if (!ActiveCore.ProcessActive(*this)) {
            if (stats.StatsActive())
                stats.AddIdleCycles(c2c4::ClockPeriod(*this));
            if (idleCounter_ == 0) {
                // The idle rule is settled once, at the first idle step. A run under a debugger or
                // with a library has no limit, since either may still give the core work.
                if (!idleRuleDecided) {
                    idleRuleDecided = true;
                    noIdleLimit = startedByDebugger || peripheralLibraryLoaded ||
                                  GetSetting("RSIM_IDLE_NOLIMIT").has_value();
                }
                if (profilingOn && server)
                    server->ProfileIdle();
                if (ProcessorType != 4)
                    SetState(kTagPriority, 1);
            }
            ++idleCounter_;
            // Only runState is set here; the test at the end of the loop then leaves it.
            if (!noIdleLimit && idleCounter_ == kIdleLimit) {
                if (!quiet)
                    SimWarning("stopped after %d idle cycles\n", static_cast<int>(idleCounter_));
                runState = kRunStopped;
            } else if (peripheralLibraryLoaded) {
                peripherals.PeripheralIdle();
            }
        } else {
            idleCounter_ = 0;
            if (traceUsed)
                TraceInstruction();
            if (progressStep != 0 && ++progressCounter >= progressStep) {
                progressCounter = 0;
                // Character 13 is a carriage return, so each report overwrites the previous one on
                // the same line.
                std::fprintf(errorStream, "%cProcessing instruction %8.0f  ", 13, instructionCount);
                std::fflush(errorStream);
            }
            // Recorded before the fetch and the execution, which move iptr on.
            if (peripheralLibraryLoaded || statisticsOn)
                SetState(kTagStartIptr, old);
            int function = 0;
            std::uint32_t operand = 0;
            FetchInstruction(&function, &operand);
            // Copied at once, because a library call and the execution come before the statistics
            // use it.
            const std::uint32_t length = lastFetchLength;
            if (peripheralLibraryLoaded)
                peripherals.NotifyPeripherals(13, static_cast<std::uint32_t>(-1));
            ActiveCore.ExecuteInstruction(*this, function, operand);
            iptr = GetState(kTagIptr);
            if (statisticsOn)
                stats.InstructionStatistics(*this, function, length, operand, old, iptr);
            if (peripheralLibraryLoaded)
                ServicePeripheralsAfterStep(old, iptr);
            if (profilingOn && server)
                server->ProfileStep(iptr);
        }
        // Reached after idle steps as well as executed ones.
        if (CheckBreakpointHit(iptr, old))
            break;
        // The poll stands first in the condition so that it runs whatever runState is; the other
        // order would skip it on a stopping step.
        if (PollDuringRun() || runState != kRunGo)
            break;
    }
}

// After an executed step: iptr and workspace changes, then the libraries' per-step service.
void Simulator::ServicePeripheralsAfterStep(std::uint32_t old, std::uint32_t iptr) {
    // An instruction that ends at its own address, such as a jump to itself, sends no event 17.
    if (iptr != old)
        peripherals.NotifyPeripherals(17, iptr);
    if (const std::uint32_t w = GetState(kTagWorkspace); w != lastReportedWorkspace) {
        // Stored before the call, so the next pass does not report the same change again as event
        // 18 with value 2. A change made by the library during the call is still noticed there.
        lastReportedWorkspace = w;
        peripherals.NotifyPeripherals(18, 0);
    }
    // Comes last, so that a library polled in this step has already been told of the new iptr and
    // workspace.
    peripherals.PeripheralStep();
}

// A null prefix prints the bare text without the program name. No line end is added, so each
// format must bring its own.
void Simulator::VMessage(const char *prefix, const char *format, va_list args) {
    if (prefix)
        std::fprintf(errorStream, "%s: %s ", kProgram, prefix);
    std::vfprintf(errorStream, format, args);
    std::fflush(errorStream);
}

void Simulator::SimInfo(const char *format, ...) {
    va_list args;
    va_start(args, format);
    VMessage(nullptr, format, args);
    va_end(args);
}

void Simulator::SimWarning(const char *format, ...) {
    va_list args;
    va_start(args, format);
    VMessage("WARNING", format, args);
    va_end(args);
}

// Stand-alone, this ends the program with status 1. Started by a debugger, it only records the
// error in runState and returns, so every caller must be able to go on or leave after the call.
void Simulator::SimFatal(const char *format, ...) {
    va_list args;
    va_start(args, format);
    std::fprintf(errorStream, "\n%s: FATAL ERROR ", kProgram);
    std::vfprintf(errorStream, format, args);
    std::fputs("\n", errorStream);
    va_end(args);
    if (!quiet)
        std::fprintf(errorStream, "Instructions executed = %lld\n\n", static_cast<long long>(instructionCount));
    std::fflush(errorStream);
    if (!startedByDebugger)
        ExitSimulator(1);
    simulationErrorText = "qp44sim reported fatal error\n";
    runState = kRunSimulationError;
}

// Turns an error code into text headed by the instruction count. Stand-alone the text goes through
// SimFatal and ends the run; served, it is only kept in simulationErrorText, and the changed
// runState stops the run loop.
void Simulator::ReportSimulationError(int code, std::uint32_t address) {
    char line[256];
    unsigned a = static_cast<unsigned>(address);
    switch (code) {
    case 1:
        std::snprintf(line, sizeof line, "Attempt to read illegal memory byte at 0x%08x\n", a);
        break;
    case 2:
        std::snprintf(line, sizeof line, "Attempt to read illegal memory word at 0x%08x\n", a);
        break;
    case 3:
        std::snprintf(line, sizeof line, "Attempt to write illegal memory word at 0x%08x\n", a);
        break;
    case 4:
        std::snprintf(line, sizeof line, "Attempt to write illegal memory byte at 0x%08x\n", a);
        break;
    case 5:
        std::snprintf(line, sizeof line, "Attempt to set illegal memory byte pointer to 0x%08x\n", a);
        break;
    case 6:
        std::snprintf(line, sizeof line, "Attempt to set illegal memory word pointer to 0x%08x\n", a);
        break;
    case 7:
    case 8:
        std::snprintf(line, sizeof line, "Attempt to access address 0x%08x which is not %s aligned\n", a,
                      code == 7 ? "word" : "half-word");
        break;
    case 9:
    case 10:
    case 12:
        // One format serves three codes: 9 gives "Illegal memory access, address", 10 gives
        // "Illegal memory access, end address", and 12 gives "Illegal instruction fetch memory
        // access, address".
        std::snprintf(line, sizeof line, "Illegal %smemory access, %saddress 0x%08x outside valid range\n",
                      code == 12 ? "instruction fetch " : "", code == 10 ? "end " : "", a);
        break;
    case 11:
        std::snprintf(line, sizeof line,
                      "Attempt to access external memory address 0x%08x\nbefore configuring the EMI registers.\n", a);
        break;
    case 13:
        std::snprintf(line, sizeof line, "Attempt to write to readonly address 0x%08x\n", a);
        break;
    case 14:
        std::snprintf(line, sizeof line, "Error returned from a dll function\n");
        break;
    default:
        std::snprintf(line, sizeof line, "Terminate code = %d\n", code);
        break;
    }
    char head[128];
    std::snprintf(head, sizeof head, "\nSimulation error at icnt = %.0f:\n", instructionCount);
    simulationErrorText = std::string(head) + line;
    if (!startedByDebugger) {
        // The copy keeps the printed text apart from the member, which SimFatal may assign.
        std::string text = simulationErrorText;
        SimFatal("%s", text.c_str());
        return;
    }
    runState = kRunSimulationError;
}

// Goes through SimFatal, so a stand-alone halt ends with status 1 and a served one shows up as a
// simulation error.
void Simulator::HaltByRsimStop(bool fromSetting) {
    SimFatal("rsim halted by RSIM_STOP %s\n", fromSetting ? "environment setting" : "psuedo-op");
}

// Never returns null. A size of 0 is reported as fatal too, but a served run survives it and gets
// a one-byte block, which the caller can free like any other.
void *Simulator::SimAlloc(std::size_t size) {
    void *p = size ? std::malloc(size) : nullptr;
    if (!p) {
        SimFatal("failed to malloc size %d\n", static_cast<int>(size));
        if (size != 0)
            CleanUpAndExitStatus(1); // served: a caller without its memory cannot go on
        p = std::malloc(1);
        if (!p)
            CleanUpAndExitStatus(1);
    }
    return p;
}

void *Simulator::SimRealloc(void *pointer, std::size_t size) {
    // A size of 0 is raised to 1, because realloc with 0 may free the block and return null, which
    // would look like a failure.
    void *p = std::realloc(pointer, size ? size : 1);
    if (!p) {
        SimFatal("failed to realloc size %d\n", static_cast<int>(size));
        CleanUpAndExitStatus(1);
    }
    return p;
}

// Writes through a replacing file that takes the name's place only on Commit. With kNotOpened
// nothing has been reported and the caller must do so from why; with kNotWritten SimFatal has
// already been called.
ReplaceOutcome Simulator::WriteOutputFile(const std::string &name, const char *what,
                                          const std::function<void(std::FILE *)> &writer, std::string *why) {
    if (!OutputIsNoInput(name, what))
        return ReplaceOutcome::kNotWritten;
    int error = 0;
    {
        ReplacingFile file(name, ReplaceRule::kBuildOutput);
        if (!file.IsOpen()) {
            // Saved at once, because copying the reason may change errno.
            error = errno;
            if (why)
                *why = file.why();
            errno = error;
            return ReplaceOutcome::kNotOpened;
        }
        writer(file.file());
        if (file.Commit())
            return ReplaceOutcome::kReplaced;
        // Kept outside the block, since the destructor of the file runs before the message and may
        // change errno.
        error = errno;
    } // the new file is given up before a fatal error ends the program without unwinding
    SimFatal("qp44sim cannot write %s '%s': %s\n", what, name.c_str(), std::strerror(error));
    return ReplaceOutcome::kNotWritten;
}

// An empty refusal means the name may be written. The false result is seen only in a served run,
// as SimFatal ends a stand-alone one.
bool Simulator::OutputIsNoInput(const std::string &name, const char *what) {
    const std::string why = inputsRead.Refusal(name);
    if (why.empty())
        return true;
    SimFatal("qp44sim cannot write %s '%s': %s\n", what, name.c_str(), why.c_str());
    return false;
}

// Registers all these input names first and only then tests the outputs, so the order of the
// settings does not matter. With RSIM_CFG and RSIM_TRACELOG both naming run.cfg, the trace file is
// refused.
void Simulator::RefuseOutputsOverInputs() {
    for (auto [setting, what] : {std::pair{"RSIM_BOOTFILE", "boot file"}, std::pair{"RSIM_CFG", "script file"},
                                 std::pair{"RSIM_EVENT", "event file"},
                                 std::pair{"RSIM_STATDEF", "cycle definition file"}})
        if (auto name = GetSetting(setting))
            inputsRead.Add(*name, what);
    auto tracelog = GetSetting("RSIM_TRACELOG");
    auto batch = GetSetting("RSIM_BATCH");
    auto boot = GetSetting("RSIM_BOOTFILE");
    // An entry without a name is skipped. That covers settings that write no file here: a trace
    // log of "stderr", a batch value of "1", and the cfg definition file when RSIM_STATDEF is set.
    const struct {
        std::optional<std::string> name;
        const char *what;
    } outputs[] = {
        {tracelog && *tracelog != "stderr" ? tracelog : std::nullopt, "trace file"},
        {batch && *batch != "1" ? batch : std::nullopt, "batch file"},
        {GetSetting("RSIM_CVE_MAP"), "Seamless memory map"},
        {GetSetting("RSIM_CVE_CFG"), "Seamless dll command procedure"},
        {GetSetting("RSIM_DUMPSTATDEF"), "cycle definition file"},
        {GetSetting("RSIM_STATDEF") ? std::nullopt : GetSetting("RSIM_STATDEF_CFG"), "cfg stat definition file"},
        {GetSetting("RSIM_STAT") ? std::optional(CycleStatistics::ReportName(boot.value_or(""))) : std::nullopt,
         "stat file"},
    };
    for (const auto &output : outputs)
        if (output.name && !OutputIsNoInput(*output.name, output.what))
            return;
}

// Closes the trace file and tells whether all of it was written; having none counts as success. On
// failure errno holds the reason for TraceFileFailure.
bool Simulator::FinishTraceFile() {
    if (!traceFile)
        return true;
    // Trace output after this point must not go to the closed file.
    traceStream = stdout;
    // Must be read before fclose, after which the stream can no longer be asked.
    const bool written = !std::ferror(traceFile);
    const bool closed = std::fclose(traceFile) == 0;
    traceFile = nullptr;
    // An earlier write failed but the close succeeded, so errno says nothing useful about it and
    // gets a general I/O error.
    if (!written && closed)
        errno = EIO;
    return written && closed;
}

void Simulator::TraceFileFailure(int error) {
    if (traceFileFailed)
        return;
    // Set before SimFatal, whose exit path can lead back here; the failure is then reported once.
    traceFileFailed = true;
    SimFatal("qp44sim cannot write trace file '%s': %s\n", traceFileName.c_str(), std::strerror(error));
}

void Simulator::TraceFileNotice() {
    FlushTrace(); // a trace file that could not take the trace is reported instead
    if (traceNoticePrinted || traceFileName.empty() || traceFileFailed || quiet)
        return;
    // Both the normal end of the run and the clean-up ask for the notice, so the flag keeps it to
    // one.
    traceNoticePrinted = true;
    SimInfo("See %s for trace info.\n", traceFileName.c_str());
}

void Simulator::PrintPerformance() {
    if (!perf || perfPrinted || quiet)
        return;
    // This is processor time, not elapsed time, so waiting does not lower the figure.
    double seconds = (static_cast<double>(std::clock()) - startClock) / CLOCKS_PER_SEC;
    std::fprintf(errorStream, "\nInstructions executed : %.0f\n", instructionCount);
    // For example, 2,000,000 instructions in 0.5 s give 4,000,000 per second, printed as 4000
    // KIPS. A time too short to measure prints 0 instead of dividing by zero.
    std::fprintf(errorStream, "Time = %.3f S, performance = %.3f KIPS\n", seconds,
                 seconds > 0 ? instructionCount / seconds * 0.001 : 0.0);
    std::fflush(errorStream);
    perfPrinted = true;
}

// The one way out. The clean-up is done once, and a second entry, as from a fatal error during it,
// goes straight to the exit. Libraries are closed before the memory is freed, because their close
// functions can still use the memory callback they were given. The trace file is closed after the
// reports.
void Simulator::CleanUpAndExitStatus(int status) {
    if (batchFile) {
        std::fclose(batchFile);
        batchFile = nullptr;
    }
    if (!cleanupEntered) {
        cleanupEntered = true;
        peripherals.ClosePeripherals();
        stats.PrintStats(*this);
        stats.FreeStatTables();
        TraceFileNotice();
        PrintPerformance();
        FreeMemory();
        std::fflush(traceStream);
        if (!FinishTraceFile()) {
            status = 1;
            TraceFileFailure(errno); // stand-alone, its exit comes back here and ends at once
        }
        std::fflush(errorStream);
    }
    if (!peripherals.InLibraryCall())
        exitFunction(status); // never unwinds through a library's frames
    std::exit(status);        // an exit function must not return
}

void Simulator::ApplyBatchSetting() {
    auto v = GetSetting("RSIM_BATCH");
    // Neither an empty value nor "1" names a file to open.
    if (!v || v->empty() || *v == "1")
        return;
    if (!OutputIsNoInput(*v, "batch file"))
        return;
    std::string why;
    batchFile = OpenLogForWriting(*v, why);
    if (!batchFile)
        SimFatal("Failed to open %s: %s\n", v->c_str(), why.c_str());
}

// An interrupt and a termination request take the same path: the flag, CheckBreak, then the
// clean-up with status 1.
void Simulator::InstallBreakHandlers() {
    Install(SIGINT, BreakHandler);
    Install(SIGTERM, BreakHandler);
}

void Simulator::SpinForDebugger() {
    // Stops the process so that a native debugger can attach; SIGCONT resumes it.
    raise(SIGSTOP);
}

void Simulator::WriteSeamlessFiles() {
    static const struct {
        const char *setting, *purpose, *created;
        CycleStatistics::SegmentFileKind kind;
    } kFiles[] = {
        {"RSIM_CVE_MAP", "Seamless memory map", "memory map", CycleStatistics::SegmentFileKind::kSeamlessMap},
        {"RSIM_CVE_CFG", "Seamless dll command procedure", "dll command",
         CycleStatistics::SegmentFileKind::kSeamlessCommands},
    };
    for (const auto &file : kFiles) {
        const auto name = GetSetting(file.setting);
        if (!name)
            continue;
        std::string why;
        // A result of kNotWritten needs no branch below, because WriteOutputFile has already
        // reported it.
        const ReplaceOutcome outcome = WriteOutputFile(
            *name, file.purpose, [&](std::FILE *f) { CycleStatistics::WriteSegmentFile(*this, f, file.kind); },
            &why);
        // An output asked for that cannot be made fails the run.
        if (outcome == ReplaceOutcome::kNotOpened)
            SimFatal("Unable to open file %s for %s: %s\n", name->c_str(), file.purpose, why.c_str());
        else if (outcome == ReplaceOutcome::kReplaced && !quiet)
            SimInfo("-- qp44sim created Seamless %s file %s\n", file.created, name->c_str());
    }
}

#include "debugger/target/targetspace.h"

#include "debugger/engine/commands.h"
#include "debugger/engine/debugger.h"
#include "debugger/engine/output.h"
#include "debugger/engine/spacetable.h"
#include "debugger/engine/startup.h"
#include "debugger/engine/textformat.h"
#include "debugger/exec/events.h"
#include "debugger/exec/exec.h"
#include "debugger/exec/timers.h"
#include "debugger/target/dcuspace.h"
#include "debugger/target/simulatorkernel.h"
#include "debugger/target/traceconfig.h"
#include "support/base/exceptions.h"
#include "support/base/stringops.h"
#include "support/base/trace.h"
#include "support/cl/cl.h"

#include <chrono>
#include <thread>
#include <utility>

std::vector<std::unique_ptr<TargetDefinition>> &TargetDefinitions() {
    static std::vector<std::unique_ptr<TargetDefinition>> definitions;
    return definitions;
}

namespace {

DebugContext *Context() {
    return theDebugger && theDebugger->spaceTable ? theDebugger->spaceTable->context.get() : nullptr;
}

} // namespace

// ---- TargetSpace

TargetSpace::TargetSpace(const TargetDefinition *definition) : handler(this), definition_(definition) {
    memory = this;
    registerInterface = this;
    execution = this;
    profile = this;
    events = this;
    trace = this;
}

TargetSpace::~TargetSpace() {
    ShutDownKernel();
    handler.space = nullptr;
    cache_.reset();
    segments = nullptr;
    if (DebugContext *context = Context())
        context->Clear();
}

void TargetSpace::ShutDownKernel() {
    // Called on the way out: raises nothing, a failure is dropped.
    GuardedRegion([this] {
        if (kernel_ && !kernel_->IsConnected()) {
            // A kernel that never connected (or died): no conversation with it.
            Events().RemoveSpaceEvents(this);
            DropKernel();
        }
        if (kernel_)
            DisconnectKernel();
    });
    // A disconnect that failed half way still lets the kernel go by the one road: out of the
    // dispatcher and of every wait before it is freed.
    DropKernel();
    retiredKernel_.reset();
}

void TargetSpace::AdoptKernel(std::unique_ptr<Kernel> kernel) { kernel_ = std::move(kernel); }

void TargetSpace::DropKernel() {
    if (!kernel_)
        return;
    if (dispatched_ && theDebugger && theDebugger->dispatcher)
        theDebugger->dispatcher->RemoveEventObject(kernel_.get());
    dispatched_ = false;
    // A wait in progress may hold the kernel too (the link found lost while it waits).
    LeaveWaits(kernel_.get());
    retiredKernel_ = std::move(kernel_);
}

void TargetSpace::ReapRetiredKernel() {
    if (retiredKernel_)
        retiredKernel_->ReapEndedPeer();
}

void TargetSpace::DisconnectKernel() {
    // Out of the dispatcher first; the kernel stays the space's while it disconnects, since what it
    // does on the way (the trap handler's last words) reaches the target through the space.
    if (dispatched_ && theDebugger && theDebugger->dispatcher)
        theDebugger->dispatcher->RemoveEventObject(kernel_.get());
    dispatched_ = false;
    kernel_->Disconnect();
    DropKernel();
    retiredKernel_.reset();
    if (DebugContext *context = Context())
        context->Clear();
}

void TargetSpace::CheckConnected() {
    ReapRetiredKernel();
    if (kernel_ && kernel_->IsConnected())
        return;
    // A link found lost just now is said, and the kernel let go, before the command's refusal.
    if (kernel_ && kernel_->linkLost)
        IsConnected();
    DebugError(40, "address space not connected");
}

Kernel &TargetSpace::Connected() {
    CheckConnected();
    return *kernel_;
}

int TargetSpace::GetHandles(WaitHandle *handles, int max) {
    return kernel_ ? kernel_->GetHandles(handles, max) : 0;
}

int TargetSpace::IsReady() { return kernel_ ? kernel_->IsReady() : 0; }

int TargetSpace::HandleEvent(WaitHandle which) { return kernel_ ? kernel_->HandleEvent(which) : 0; }

int TargetSpace::Connect(const char *connectText) { return FinishConnect(kernel_->Connect(connectText)); }

int TargetSpace::FinishConnect(int result) {
    if (result) {
        if (theDebugger && theDebugger->dispatcher)
            dispatched_ = theDebugger->dispatcher->AddEventObject(kernel_.get()) != 0;
        deviceId_ = kernel_->GetDeviceId();
    } else {
        lastConnectError_ = kernel_->ErrorText();
    }
    cache_ = std::make_unique<MemoryCache>(&segmentList_, kernel_.get(), kernel_->largestBlock, kernel_.get(),
                                           this);
    segments = &segmentList_;
    return result;
}

int TargetSpace::Reset(int level) {
    Kernel &kernel = Connected();
    // The reset target stands stopped where the reset put it: a `stop` under way has nothing left
    // to answer.
    stopRequested = false;
    stopAnswerComing = false;
    stopToldAlready = false;
    return kernel.Reset(level);
}

std::uint32_t TargetSpace::JtagControl(int operation, std::uint32_t value) {
    return Connected().JtagCtrl(operation, value);
}

int TargetSpace::GetPrivateId(std::uint32_t *privateId, std::uint32_t *optionId, std::uint32_t *extraId) {
    return Connected().GetPrivateID(privateId, optionId, extraId);
}

void TargetSpace::Disconnect() {
    CheckConnected();
    int current = -1;
    DebugContext *context = Context();
    const bool hadCurrent = context && context->GetSpace(&current);
    DisconnectKernel();
    if (hadCurrent)
        context->SetSpace(current);
}

int TargetSpace::IsConnected() {
    // A kernel that is no longer connected, or one dropped after an error: the space loses its
    // events with it.
    if (kernel_ && !kernel_->IsConnected()) {
        const bool linkLost = std::exchange(kernel_->linkLost, false);
        const std::string reason = kernel_->ErrorText();
        DropKernel();
        kernelLost_ = true;
        if (linkLost) {
            // Noticed here, not by the main loop: said as the main loop says a kernel error that
            // no command caused, never into the answer of the request that noticed it.
            DebugAnnounce(FormatText("asynchronous event error-%s : %s\n", DebugErrorMessage(25), reason.c_str()));
            NoteTargetEnded();
        }
    }
    if (kernelLost_) {
        kernelLost_ = false;
        Events().RemoveSpaceEvents(this);
    }
    ReapRetiredKernel();
    return kernel_ ? 1 : 0;
}

int TargetSpace::CheckTrapHandlerInstalled() { return kernel_ ? kernel_->CheckTrapHandler() : 0; }

void TargetSpace::RunConnectProcedure() {
    if (!definition_ || !definition_->hasProcedure)
        return;
    const std::string &procedure = definition_->procedure;
    if (GuardedRegion([&] { theDebugger->Execute(procedure + "\n"); }) != 0)
        DebugOutput("executing connect procedure " + procedure + "\n" + clerrorreport());
}

void TargetSpace::Reinitialise() {
    RunConnectProcedure();
    GetCore()->ResetRegisters(*this);
    handler.ResetInformService();
}

CpuCore *TargetSpace::GetCore() {
    if (core)
        return core.get();
    CpuCore *made = AddressSpace::GetCore();
    // The registers start from the core's reset state, once; a failure there is not the caller's.
    GuardedRegion([&] { made->ResetRegisters(*this); });
    return made;
}

void TargetSpace::PokeTargetWord(std::uint32_t address, std::uint32_t value, int device) {
    Connected().PokeWord(address, value, device);
    if (cache_)
        cache_->DropAll();
}

void TargetSpace::DefineMemorySegment(const char *segmentName, std::uint32_t lowestAddress,
                                      std::uint32_t size, const char *attributeName) {
    auto segment = std::make_unique<MemorySegment>(segmentName, lowestAddress, size);
    if (!segment->SetAttribute(attributeName))
        DebugError(37, "memory type %s not supported", attributeName ? attributeName : "");
    segmentList_.Append(segment.release());
}

void TargetSpace::DefineRegister(const char *regName, std::uint32_t address, int size, int access,
                                 RegisterGroup *group, const char *procedure) {
    registers->Add(std::make_unique<RegisterDef>(regName, address, size, access, group, procedure));
}

void TargetSpace::List(int detail) {
    IsConnected();
    AddressSpace::List(detail);
    if (kernel_)
        DebugOutput("connected to " + (definition_ ? definition_->name : std::string()) + "\n");
    else
        DebugOutput("not connected\n");
}

void TargetSpace::HandleBreakpoint(int eventKind, std::int32_t eventId, std::uint32_t address) {
    // A stop on request that nothing else claims is reported by the answer that follows.
    if (eventKind == kStopRequest)
        return;
    handler.ReportBreakpoint(eventKind, eventId, address);
}

void TargetSpace::HandleReports(std::span<const StopReport> reports) { handler.ReportBreakpoints(reports); }

void TargetSpace::ReportKernelError(int dropKernel) {
    CheckConnected();
    FormatError(25, "%s", kernel_->ErrorText());
    if (dropKernel) {
        DropKernel();
        kernelLost_ = true;
    }
    RaiseError();
}

namespace {

// The `target` statement that makes the definition again, each word quoted as the language reads it.
void WriteTargetDefinition(const TargetDefinition &definition, std::FILE *file) {
    std::string line = "target " + QuoteCommandWord(definition.name) + " " + QuoteCommandWord(definition.type) +
                       " " + QuoteCommandWord(definition.connectText);
    if (definition.hasProcedure)
        line += " " + QuoteCommandWord(definition.procedure);
    std::fprintf(file, "%s\n", line.c_str());
}

} // namespace

void TargetSpace::WriteSession(const char *variableName, std::FILE *file) {
    if (!definition_)
        return;
    // The target's definition first, so that a new run that has not defined it connects all the same.
    WriteTargetDefinition(*definition_, file);
    std::fprintf(file, "%s = connect %s\n", variableName, QuoteCommandWord(definition_->name).c_str());
}

// ---- memory

void TargetSpace::PeekBytes(std::uint32_t address, std::uint32_t length, unsigned char *buffer, int device) {
    CheckConnected();
    cache_->PeekBytes(address, length, buffer, device);
}

void TargetSpace::PokeBytes(std::uint32_t address, std::uint32_t length, const unsigned char *buffer,
                            int device) {
    CheckConnected();
    cache_->PokeBytes(address, length, buffer, device);
}

std::uint32_t TargetSpace::PeekWord(std::uint32_t address, int device) {
    CheckConnected();
    return cache_->PeekWord(address, device);
}

bool TargetSpace::MappedRanges(std::vector<std::pair<std::uint32_t, std::uint32_t>> *ranges) {
    return Connected().MappedRanges(ranges);
}

std::uint32_t TargetSpace::PeekTargetWord(std::uint32_t address, int device) {
    return Connected().PeekWord(address, device);
}

void TargetSpace::PokeWord(std::uint32_t address, std::uint32_t value, int device) {
    CheckConnected();
    cache_->PokeWord(address, value, device);
}

void TargetSpace::MemSet(std::uint32_t address, std::uint32_t length, unsigned char byte, int device) {
    CheckConnected();
    cache_->MemSet(address, length, byte, device);
}

namespace {
bool InPeripheral(const MemorySegmentList &segments, std::uint32_t address) {
    const MemorySegment *segment = segments.FindByAddress(address);
    return segment && segment->attribute == MemorySegment::kPeripheral;
}
} // namespace

std::uint32_t TargetSpace::PeekPeripheral(std::uint32_t address, int size) {
    Kernel &kernel = Connected();
    return InPeripheral(segmentList_, address) ? kernel.PeekPeripheral(address, size)
                                               : kernel.PeekSizedWord(address, size);
}

std::size_t TargetSpace::PeekPeripherals(std::span<const SizedRead> reads, const SizedValueSink &take) {
    std::size_t done = 0;
    while (done < reads.size()) {
        Kernel &kernel = Connected();
        if (InPeripheral(segmentList_, reads[done].address)) {
            take(done, kernel.PeekPeripheral(reads[done].address, reads[done].size));
            ++done;
            continue;
        }
        std::size_t end = done + 1;
        while (end < reads.size() && !InPeripheral(segmentList_, reads[end].address))
            ++end;
        const std::size_t start = done;
        const std::size_t got = kernel.PeekSizedWords(
            reads.subspan(start, end - start), [&](std::size_t index, std::uint32_t value) { take(start + index, value); });
        done += got;
        if (done < end)
            break;
    }
    return done;
}

void TargetSpace::PokePeripheral(std::uint32_t address, int size, std::uint32_t value) {
    Kernel &kernel = Connected();
    if (InPeripheral(segmentList_, address))
        kernel.PokePeripheral(address, size, value);
    else
        kernel.PokeSized(address, size, value);
    cache_->DropAll();
}

// ---- registers

int TargetSpace::GetRegisterSet() { return Connected().GetRegisterSet(); }

const char *TargetSpace::GetRegisterName(int index) { return Connected().GetRegisterName(index); }

int TargetSpace::SetRegister(const char *regName, std::uint32_t value) {
    Connected().SetRegister(regName, value);
    return 1;
}

int TargetSpace::GetRegister(const char *regName, std::uint32_t *value) {
    Connected().GetRegister(regName, value);
    return 1;
}

// ---- execution

int TargetSpace::Go() {
    Kernel &kernel = Connected();
    cache_->DropAll();
    if (handler.handling) {
        handler.resumePending = 1;
        return 1;
    }
    // Run again: an answer to an earlier `stop` that is still to come is no longer this stop's.
    stopRequested = false;
    stopToldAlready = false;
    // The events withdrawn until now have reached the target: its reports from here on are of
    // the table as it is.
    Events().ForgetWithdrawn(this);
    kernel.Go();
    return 1;
}

int TargetSpace::Step() {
    Kernel &kernel = Connected();
    cache_->DropAll();
    if (handler.handling) {
        handler.stepPending = 1;
        return 1;
    }
    stopRequested = false;
    stopToldAlready = false;
    Events().ForgetWithdrawn(this);
    kernel.Step();
    return 1;
}

int TargetSpace::Stop() {
    Kernel &kernel = Connected();
    stopRequested = true;
    stopToldAlready = false;
    // A kernel that finds the target stopped already has nothing to answer with: the space answers,
    // once the report under way (if any) has been handled.
    stopAnswerComing = kernel.Stop() != 0;
    if (!stopAnswerComing && !handler.handling)
        AnswerStopRequest();
    return 1;
}

void TargetSpace::AnswerStopRequest() {
    if (stopRequested)
        handler.HandleStopped();
}

void TargetSpace::OwnStopAnswersRequest() {
    if (!stopRequested)
        return;
    // Where the kernel's answer is still to come, the request stays open until it has come (a
    // `wait` awaits it, so that the link is quiet for the next command); it then says nothing.
    if (stopAnswerComing)
        stopToldAlready = true;
    else
        stopRequested = false;
}

int TargetSpace::IsStopped() { return Connected().IsStopped(); }

int TargetSpace::QueryStopped() { return kernel_ ? kernel_->QueryStopped() : 0; }

// ---- profile and events

int TargetSpace::ProfileSendTree(const unsigned char *data, std::uint32_t size) {
    return Connected().ProfileSendTree(data, size);
}

int TargetSpace::ProfileGetTree(unsigned char **data, std::uint32_t *size) {
    return Connected().ProfileGetTree(data, size);
}

int TargetSpace::ProfileStop() { return Connected().ProfileStop(); }

int TargetSpace::ProfileStart() { return Connected().ProfileStart(); }

int TargetSpace::Set(DebugEvent *event) { return Connected().Set(event); }

int TargetSpace::Remove(DebugEvent *event) {
    // A kernel that is gone holds nothing any more: there is nothing to take out of it.
    if (!kernel_ || !kernel_->IsConnected())
        return 1;
    return kernel_->Remove(event);
}

int TargetSpace::Enable(DebugEvent *event) { return Connected().Enable(event); }

int TargetSpace::Disable(DebugEvent *event) { return Connected().Disable(event); }

// ---- trace

void TargetSpace::SetJumpTrace(const std::uint32_t *words) {
    if (kernel_)
        kernel_->SetJumpTrace(words);
}

void TargetSpace::TraceOn() {
    if (kernel_)
        kernel_->TraceOn();
}

void TargetSpace::TraceOff() {
    if (kernel_)
        kernel_->TraceOff();
}

int TargetSpace::TraceGetTrace(unsigned char *buffer, std::uint32_t size) {
    return kernel_ ? kernel_->TraceGetTrace(buffer, size) : 0;
}

void TargetSpace::TraceReset() {
    if (kernel_)
        kernel_->TraceReset();
}

int TargetSpace::IsTraceBufferSetup() { return kernel_ ? kernel_->IsTraceBufferSetup() : 0; }

int TargetSpace::GetTraceState() { return kernel_ ? kernel_->GetTraceState() : 0; }

// ---- SimulatorSpace

SimulatorSpace::SimulatorSpace(const TargetDefinition *definition) : TargetSpace(definition) {
    AdoptKernel(std::make_unique<SimulatorKernel>(&handler));
}

int SimulatorSpace::Connect(const char *connectText) {
    auto *simulator = static_cast<SimulatorKernel *>(KernelObject());
    return FinishConnect(simulator->Connect(connectText) && simulator->ConfirmLink());
}

// ---- connecting

AddressSpace *ConnectDefinition(const TargetDefinition *definition, bool verbose, std::string *failure) {
    std::unique_ptr<TargetSpace> space;
    if (definition->type == "qp44sim") {
        space = std::make_unique<SimulatorSpace>(definition);
    } else if (definition->type == "tap") {
        space = std::make_unique<TapSpace>(definition);
    } else {
        FormatError(33, "Unsupported type of connection to Target-system");
        RaiseError();
    }
    const char *name = definition->name.c_str();
    const char *text = definition->connectText.c_str();
    if (verbose)
        InfoPrintf("trying to connect to %s(%s)\n", name, text);
    if (!space->Connect(text)) {
        if (verbose)
            InfoPrintf("failed to connect to %s(%s) \n", name, text);
        *failure = space->LastConnectError();
        return nullptr;
    }
    SpaceTable &spaces = *theDebugger->spaceTable;
    TargetSpace *connected = space.release();
    spaces.Add(connected);
    theDebugger->commandTable->state |= 1;
    spaces.context->SetSpace(connected->spaceid);
    if (verbose) {
        InfoPrintf("connected to %s(%s) \n", name, text);
        if (connected->GetDeviceId() != 0)
            InfoPrintf("deviceid %08x\n", static_cast<unsigned>(connected->GetDeviceId()));
    }
    connected->RunConnectProcedure();
    // The core named by the connect procedure is made now, so that its register reset happens
    // before the target first runs and never in the middle of a stop.
    GuardedRegion([connected] { connected->GetCore(); });
    clsetresultint(connected->spaceid);
    return connected;
}

const char kTargetHelp[] = "target name type connect [procedure]\n"
                           "  define a target: its name, its type (qp44sim or tap), the connect text and the\n"
                           "  procedure run after a connection\n"
                           "target [name]\n"
                           "  list the target definitions (of that name)\n";

const char kConnectHelp[] = "connect name -v[erbose] -sleep seconds -retries count\n"
                            "  connect to a defined target; the result is the new space's id\n"
                            "  -sleep  seconds to wait before each retry\n"
                            "  -retries  further passes after a failed one (negative: no limit)\n";

void TargetCommand() {
    const char *name = nullptr, *type = nullptr, *text = nullptr, *procedure = nullptr;
    const CLArgSpec one[] = {{kCLArgString, &name}};
    const CLArgSpec three[] = {{kCLArgString, &name}, {kCLArgString, &type}, {kCLArgString, &text}};
    const CLArgSpec four[] = {
        {kCLArgString, &name}, {kCLArgString, &type}, {kCLArgString, &text}, {kCLArgString, &procedure}};
    const CLArgForm forms[] = {{0, nullptr}, {1, one}, {3, three}, {4, four}};
    const CLArgDescriptor descriptor = {4, forms, 0, nullptr};
    clparseargs(&descriptor, 0, nullptr);
    theDebugger->commandTable->EnterCommand("target");

    auto &definitions = TargetDefinitions();
    if (type) {
        // The same definition made again (a session restored into the run that defined it) adds
        // nothing: connect would only try the same target twice.
        for (const auto &held : definitions)
            if (held->name == name && held->type == type && held->connectText == text &&
                held->hasProcedure == (procedure != nullptr) && held->procedure == (procedure ? procedure : ""))
                return;
        auto definition = std::make_unique<TargetDefinition>();
        definition->name = name;
        definition->type = type;
        definition->connectText = text;
        definition->hasProcedure = procedure != nullptr;
        definition->procedure = procedure ? procedure : "";
        definitions.push_back(std::move(definition));
        theDebugger->commandTable->state |= 4;
        return;
    }
    for (const auto &definition : definitions)
        if (!name || definition->name == name)
            DebugOutput("target " + definition->name + " " + definition->type + " " +
                        definition->connectText + " " + definition->procedure + " " + "\n");
}

void ConnectCommand() {
    const char *name = nullptr;
    std::int32_t verbose = 0, sleepGiven = 0, seconds = 0, retriesGiven = 0, retries = 0;
    const CLArgSpec nameSpec[] = {{kCLArgString, &name}};
    const CLArgForm forms[] = {{1, nameSpec}};
    const CLArgSpec flag = {kCLArgFlag, nullptr};
    const CLOption options[] = {
        {"v", &verbose, flag},
        {"verbose", &verbose, flag},
        {"sleep", &sleepGiven, {kCLArgInt, &seconds}},
        {"retries", &retriesGiven, {kCLArgInt, &retries}},
    };
    const CLArgDescriptor descriptor = {1, forms, static_cast<int>(std::size(options)), options};
    clparseargs(&descriptor, 0, nullptr);
    theDebugger->commandTable->EnterCommand("connect");

    for (;;) {
        bool known = false;
        std::string failure;
        for (const auto &definition : TargetDefinitions()) {
            if (definition->name != name)
                continue;
            known = true;
            if (ConnectDefinition(definition.get(), verbose != 0, &failure)) {
                theDebugger->commandTable->state |= 1;
                return;
            }
        }
        if (!known) {
            FormatError(33, "unknown target %s", name);
            RaiseError();
        }
        if (retries == 0) {
            FormatError(33, "%s", failure.c_str());
            RaiseError();
        }
        if (retries > 0)
            --retries;
        if (verbose) {
            std::fputs("Info> Retrying resource\n", stdout);
            std::fflush(stdout);
        }
        if (sleepGiven && seconds > 0)
            std::this_thread::sleep_for(std::chrono::seconds(seconds));
    }
}

void InstallTarget() {
    SetCommandHandler("target", TargetCommand, kTargetHelp);
    SetCommandHandler("connect", ConnectCommand, kConnectHelp);
    InstallTrace();
    execHooks.kernelEventObject = [](AddressSpace *space) -> EventObject * { return space->GetKernel(); };
    execHooks.hostEventObject = [](AddressSpace *space) -> EventObject * {
        auto *target = dynamic_cast<TargetSpace *>(space);
        return target ? target->handler.PendingOpenWatch() : nullptr;
    };
    execHooks.stopAwaited = [](AddressSpace *space) {
        auto *target = dynamic_cast<TargetSpace *>(space);
        return target && target->stopRequested && target->stopAnswerComing;
    };
}

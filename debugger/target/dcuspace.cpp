#include "debugger/target/dcuspace.h"

#include "debugger/exec/events.h"
#include "debugger/symbols/program.h"
#include "debugger/target/dcu/dcu2manager.h"
#include "debugger/target/dcu/dcu3manager.h"
#include "platform/trapsvc/trapsvc.h"
#include "support/base/byteorder.h"
#include "support/base/exceptions.h"
#include "support/cl/cl.h"

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <utility>

// ---- DcuSpace

DcuSpace::DcuSpace(const TargetDefinition *definition)
    : TargetSpace(definition), trapHandler_(nullptr, DeleteTrapHandler) {
    AdoptKernel(std::make_unique<TapKernel>(&handler));
}

DcuSpace::~DcuSpace() {
    // The kernel holds the trap handler and the manager without owning them.
    ShutDownKernel();
    trapHandler_.reset();
    manager_.reset();
}

bool DcuSpace::SpaceVariable(const char *array, std::string *text) const {
    return SpaceVariableText(array, spaceid, text);
}

CpuCore *DcuSpace::GetCore() {
    CpuCore *made = TargetSpace::GetCore();
    if (!manager_)
        ChooseManager(*made);
    return made;
}

void DcuSpace::ChooseManager(const CpuCore &made) {
    TapKernel *kernel = JtagKernel();
    if (!kernel || !kernel->IsConnected())
        return;
    std::string type;
    if (SpaceVariable("DCUType", &type) && type == "DCU3") {
        const std::string path = "DCUBase[" + std::to_string(spaceid) + "]";
        const auto base = static_cast<std::uint32_t>(clgetintvariable(path.c_str()));
        manager_ = std::make_unique<DCU3Manager>(base, kernel->Monitor());
        kernel->SetCore(manager_.get(), made.GetKind(), 2, base);
    } else {
        manager_ = std::make_unique<DCU2Manager>();
        kernel->SetCore(manager_.get(), made.GetKind(), 1, kSecondGenerationBase);
    }
}

void DcuSpace::SetTrapHandler(TrapHandler *object) {
    if (object == trapHandler_.get())
        return;
    if (TapKernel *kernel = JtagKernel())
        kernel->SetTrapHandler(object);
    trapHandler_.reset(object);
}

void DcuSpace::SetInforms(int enabled) {
    CheckConnected();
    JtagKernel()->Informs(enabled);
}

TrapHandler *DcuSpace::SelectTrapHandler() {
    if (!core || trapHandler_)
        return trapHandler_.get();
    std::string type;
    if (!SpaceVariable("TrapHandlerType", &type))
        return nullptr;
    TrapHandler *made = NewTrapHandler(static_cast<MemoryInterface *>(this), type.c_str(), GetSegmentList(),
                                       TrapHandlerProgramLoaded, static_cast<AddressSpace *>(this));
    if (!made)
        return nullptr;
    trapHandler_.reset(made);
    std::string file;
    if (SpaceVariable("TrapHandler", &file))
        made->trapFileName = file;
    if (SpaceVariable("InformHandler", &file))
        made->informFileName = file;
    return made;
}

DCUManager *DcuSpace::GetDcuManager() {
    // Asked for from inside the kernel: a space without a core answers none instead of raising.
    GuardedRegion([this] { GetCore(); });
    return manager_.get();
}

int DcuSpace::ConnectMonitor(std::unique_ptr<TapMonitor> monitor, const char *name, const char *parameters) {
    return FinishConnect(JtagKernel()->ConnectMonitor(std::move(monitor), name, parameters));
}

// ---- TapSpace

TapSpace::TapSpace(const TargetDefinition *definition) : DcuSpace(definition) {}

bool TapSpace::IsSoftware(const DebugEvent *event) { return event->type == kEventCode && !event->hardware; }

std::vector<TapSpace::SoftwareBreakpoint>::iterator TapSpace::Find(std::uint32_t address) {
    return std::find_if(breakpoints_.begin(), breakpoints_.end(),
                        [address](const SoftwareBreakpoint &b) { return b.address == address; });
}

void TapSpace::WriteByte(std::uint32_t address, unsigned char byte) {
    DcuSpace::PokeBytes(address, 1, &byte, 1);
}

bool TapSpace::Patched(std::uint32_t address, std::uint32_t length) const {
    return std::any_of(breakpoints_.begin(), breakpoints_.end(),
                       [&](const SoftwareBreakpoint &b) { return b.address - address < length; });
}

bool TapSpace::InMemory(const SoftwareBreakpoint &b) const { return !steppingOver_ || b.address != steppedOver_; }

void TapSpace::TakeWritten(std::uint32_t address, std::uint32_t length, const unsigned char *written) {
    for (SoftwareBreakpoint &b : breakpoints_)
        if (b.address - address < length)
            b.replaced = written[b.address - address];
}

// A write over patched bytes (a load, a fill, a poke): memory keeps the patches, and what was
// written becomes the bytes they give back, as the simulator keeps its breakpoints over a write.
// The one patch out of memory, that of the instruction a go is stepping over, gets the byte written
// (the step runs it; the step's end puts the patch back). One write carries it all, so that a
// processor that runs meanwhile meets every patch.
void TapSpace::PokeBytes(std::uint32_t address, std::uint32_t length, const unsigned char *buffer,
                         int device) {
    if (!Patched(address, length)) {
        DcuSpace::PokeBytes(address, length, buffer, device);
        return;
    }
    std::vector<unsigned char> written(buffer, buffer + length);
    const unsigned char patch = GetCore()->BreakpointByte();
    for (const SoftwareBreakpoint &b : breakpoints_)
        if (b.address - address < length && InMemory(b))
            written[b.address - address] = patch;
    DcuSpace::PokeBytes(address, length, written.data(), device);
    TakeWritten(address, length, buffer);
}

bool TapSpace::PokePatchedWord(std::uint32_t address, std::uint32_t value, int device) {
    if (!Patched(address, 4))
        return false;
    unsigned char bytes[4];
    PutU32LE(bytes, value);
    PokeBytes(address, 4, bytes, device);
    return true;
}

void TapSpace::PokeWord(std::uint32_t address, std::uint32_t value, int device) {
    if (!PokePatchedWord(address, value, device))
        DcuSpace::PokeWord(address, value, device);
}

void TapSpace::PokeTargetWord(std::uint32_t address, std::uint32_t value, int device) {
    if (!PokePatchedWord(address, value, device))
        DcuSpace::PokeTargetWord(address, value, device);
}

// The bytes between the patches in memory are set, the patches left as they are; the byte is the
// one each patch in the range gives back.
void TapSpace::MemSet(std::uint32_t address, std::uint32_t length, unsigned char byte, int device) {
    if (!Patched(address, length)) {
        DcuSpace::MemSet(address, length, byte, device);
        return;
    }
    std::vector<std::uint32_t> kept;
    for (const SoftwareBreakpoint &b : breakpoints_)
        if (b.address - address < length && InMemory(b))
            kept.push_back(b.address - address);
    std::sort(kept.begin(), kept.end());
    kept.push_back(length);
    std::uint32_t from = 0;
    for (std::uint32_t to : kept) {
        if (to > from)
            DcuSpace::MemSet(address + from, to - from, byte, device);
        from = to + 1;
    }
    for (SoftwareBreakpoint &b : breakpoints_)
        if (b.address - address < length)
            b.replaced = byte;
}

// A sized write is the processor's own (through the trap handler, or a register of the unit): the
// patches it wrote over go back into memory after it, before the held processor runs again.
void TapSpace::PokePeripheral(std::uint32_t address, int size, std::uint32_t value) {
    DcuSpace::PokePeripheral(address, size, value);
    const auto length = static_cast<std::uint32_t>(size);
    if (!Patched(address, length))
        return;
    unsigned char bytes[4];
    PutU32LE(bytes, value);
    TakeWritten(address, std::min<std::uint32_t>(length, 4), bytes);
    for (const SoftwareBreakpoint &b : breakpoints_)
        if (b.address - address < length && InMemory(b))
            WriteBreakpointByte(b.address);
    handler.InvalidateCaches();
}

void TapSpace::WriteBreakpointByte(std::uint32_t address) { WriteByte(address, GetCore()->BreakpointByte()); }

void TapSpace::WriteSession(const char *variableName, std::FILE *file) {
    DcuSpace::WriteSession(variableName, file);
    // A new connection finds the processor as the last one left it, running on after its
    // disconnect: read back, the session resets it, so that the target starts from the start state
    // with the events set again, as a new simulator does.
    if (Definition())
        std::fprintf(file, "reset\n");
}

int TapSpace::Reset(int level) {
    stoppedAt_.reset();
    steppingOver_ = false;
    stoppingAtOnce_ = false;
    withdrawn_.clear();
    // A reset leaves memory as it is: the patches give their bytes back first, so that the
    // breakpoints armed again after the reset patch the program's own bytes. A target that cannot be
    // written is reset all the same.
    for (const SoftwareBreakpoint &b : breakpoints_)
        GuardedRegion([&] { WriteByte(b.address, b.replaced); });
    breakpoints_.clear();
    const int result = DcuSpace::Reset(level);
    // The unit's reset leaves the processor at its boot address with its registers cleared, where
    // the run-time finds no task: the core's register values after a reset are written as connect
    // writes them, so that the target stands in the start state the simulator's reset gives.
    if (result && core)
        GuardedRegion([&] { core->ResetRegisters(*this); });
    return result;
}

void TapSpace::PeekBytes(std::uint32_t address, std::uint32_t length, unsigned char *buffer, int device) {
    DcuSpace::PeekBytes(address, length, buffer, device);
    for (const SoftwareBreakpoint &b : breakpoints_)
        if (b.address - address < length)
            buffer[b.address - address] = b.replaced;
}

int TapSpace::SetRegister(const char *name, std::uint32_t value) {
    // Moved by the user, a load or a restart: the target no longer stands where it stopped.
    if (std::string_view(name) == "iptr")
        stoppedAt_.reset();
    return DcuSpace::SetRegister(name, value);
}

int TapSpace::Set(DebugEvent *event) {
    CheckConnected();
    if (!IsSoftware(event)) {
        // A breakpoint that was a patch before a change holds it no longer.
        if (JtagKernel()->Holds(*event) && event->hwId == kNoHardwareId)
            Remove(event);
        return DcuSpace::Set(event);
    }
    // Set again (a changed or reloaded event): the patch it held is given back first.
    if (JtagKernel()->Holds(*event))
        Remove(event);
    // Only an enabled event holds a reference on its address (Disable gives it back).
    if (!event->enabled)
        return 1;
    const std::uint32_t address = event->low;
    if (auto found = Find(address); found != breakpoints_.end()) {
        ++found->references;
        JtagKernel()->NoteHeld(*event);
        return 1;
    }
    unsigned char replaced = 0;
    PeekBytes(address, 1, &replaced, 1);
    GetCore();
    CheckTrapHandlerInstalled();
    // Where a go steps over the instruction the byte is written by the step's end: under the step
    // the processor would run the breakpoint instruction in place of the program's.
    const SoftwareBreakpoint made{1, address, replaced};
    if (InMemory(made))
        WriteBreakpointByte(address);
    // Entered as soon as memory holds the patch, so that the replaced byte is never lost.
    breakpoints_.push_back(made);
    JtagKernel()->NoteHeld(*event);
    handler.InvalidateCaches();
    return 1;
}

int TapSpace::Remove(DebugEvent *event) {
    TapKernel *kernel = JtagKernel();
    if (!kernel || !kernel->Holds(*event))
        return 1;
    if (event->hwId != kNoHardwareId)
        return DcuSpace::Remove(event);
    // A patch: the address it was set on, whatever the event names now.
    Kernel::NoteReleased(*event);
    auto found = Find(event->armedLow);
    if (found == breakpoints_.end() || --found->references > 0)
        return 1;
    const SoftwareBreakpoint gone = *found;
    breakpoints_.erase(found);
    WriteByte(gone.address, gone.replaced);
    // Taken out while the target runs, the patch may have stopped the processor already, its stop
    // not yet handled: that stop is still the patch's.
    if (!(kernel->State() & TapKernel::kHeld))
        withdrawn_.push_back(gone.address);
    handler.InvalidateCaches();
    return 1;
}

int TapSpace::Enable(DebugEvent *event) {
    CheckConnected();
    if (!IsSoftware(event))
        return DcuSpace::Enable(event);
    if (!event->enabled || !JtagKernel()->Holds(*event)) {
        event->enabled = 1;
        Set(event);
    }
    return 1;
}

int TapSpace::Disable(DebugEvent *event) {
    if (!IsSoftware(event))
        return DcuSpace::Disable(event);
    Remove(event);
    event->enabled = 0;
    return 1;
}

void TapSpace::HandleBreakpoint(int eventKind, std::int32_t eventId, std::uint32_t address) {
    std::uint32_t iptr = 0;
    GetRegister("iptr", &iptr);
    // A stop on request that the unit matched to none of its events: the processor may still have
    // stopped on a patch (it ran into one as the request came) or at the end of the step over one,
    // so it is judged as a code stop is; what no breakpoint claims is left to the answer to the
    // request.
    const bool requested = eventKind == kStopRequest;
    // Whether the processor ran a breakpoint instruction and stands just after it: the trap
    // handler tells why it was entered (a `stop` that lands just after a patch ran none). A handler
    // that does not tell leaves it to where the processor stands.
    std::optional<bool> ranBreakpoint;
    if (const std::uint32_t cause = JtagKernel()->EntryCause(); cause != trapblock::kCauseUntold)
        ranBreakpoint = cause == trapblock::kCauseBreakpoint;
    // Whether the processor may have run a breakpoint instruction at the address before this stop:
    // a patch is there, or was taken out while the target ran. Those taken out count for this stop
    // only: the processor has stopped since, and runs none of their breakpoint instructions again.
    const std::vector<std::uint32_t> withdrawn = std::exchange(withdrawn_, {});
    auto patchedInRun = [&](std::uint32_t at) {
        return Find(at) != breakpoints_.end() || std::find(withdrawn.begin(), withdrawn.end(), at) != withdrawn.end();
    };
    if (std::exchange(stoppingAtOnce_, false) && eventKind == kStopCode && address == iptr) {
        // The breakpoint of the unit where the target was to start: nothing ran.
        stoppedAt_ = iptr;
        DcuSpace::HandleBreakpoint(kStopCode, eventId, iptr);
        return;
    }
    if (steppingOver_) {
        // The replaced instruction has run: the patch goes back. The step's own stop is not
        // reported and the target runs on, unless execution now stands at a patch (or ran into
        // one), something else stopped it, or a `stop` is waiting for its answer.
        steppingOver_ = false;
        if (Find(steppedOver_) != breakpoints_.end()) {
            WriteBreakpointByte(steppedOver_);
            handler.InvalidateCaches();
        }
        handler.RestoreInterrupts();
        // The step ran the replaced instruction and, on a unit that lets the next instruction run
        // in the step, the patch's breakpoint where it went on to: the processor then stands just
        // after that patch, as the handler tells. Where it does not: a jump or a call known to
        // land just after a patch ran none. Where the instruction goes cannot always be told
        // (registers not readable after a reset or a session, code the core does not decode as the
        // target runs it): a patch just before the stop, other than the one stepped over, then
        // counts as run.
        const bool atPatch = Find(iptr) != breakpoints_.end();
        const bool landedAfterPatch = stepNext_ && *stepNext_ == iptr;
        const bool ranIntoPatch = ranBreakpoint.value_or(!atPatch && !landedAfterPatch) &&
                                  iptr - 1 != steppedOver_ && patchedInRun(iptr - 1);
        const bool code = eventKind == kStopCode || requested;
        if (code && !atPatch && !ranIntoPatch && !HardwareBreakpointAt(iptr)) {
            stoppedAt_ = iptr;
            if (!stopRequested)
                Go();
            return;
        }
        if (code) {
            if (ranIntoPatch) {
                DcuSpace::SetRegister("iptr", iptr - 1);
                iptr -= 1;
            }
            stoppedAt_ = iptr;
            DcuSpace::HandleBreakpoint(kStopCode, eventId, iptr);
            return;
        }
    } else if (eventKind == kStopCode || requested) {
        // The processor stops after the one-byte breakpoint instruction. A comparator of the unit
        // (the stop the unit matched to one of its events) stops it before the instruction at iptr
        // runs: it came there some other way than through a patch just before, as did a `stop`
        // the handler tells.
        const bool comparator = eventKind == kStopCode && eventId != kNoHardwareId;
        if (!comparator && ranBreakpoint.value_or(true) && patchedInRun(iptr - 1)) {
            DcuSpace::SetRegister("iptr", iptr - 1);
            stoppedAt_ = iptr - 1;
            DcuSpace::HandleBreakpoint(kStopCode, eventId, iptr - 1);
            return;
        }
        stoppedAt_ = iptr;
        DcuSpace::HandleBreakpoint(eventKind, eventId, requested ? iptr : address);
        return;
    }
    // A watch or a trigger: where execution goes on, a breakpoint (a patch, or the unit's) is
    // reported with it, as one stop.
    stoppedAt_ = iptr;
    StopReport reports[2];
    reports[0].kind = eventKind;
    reports[0].unitId = eventId;
    reports[0].address = address;
    // The unit tells the address of the access, a word's: its watches on part of the word fit it.
    if (eventKind == kStopData)
        reports[0].length = 4;
    std::size_t count = 1;
    if (eventKind == kStopData && (Find(iptr) != breakpoints_.end() || HardwareBreakpointAt(iptr))) {
        reports[1].kind = kStopCode;
        reports[1].unitId = kNoHardwareId;
        reports[1].address = iptr;
        count = 2;
    }
    DcuSpace::HandleReports(std::span<const StopReport>(reports, count));
}

std::optional<std::uint32_t> TapSpace::NextAfter(std::uint32_t iptr) {
    std::optional<std::uint32_t> next;
    GuardedRegion([&] {
        // The instruction as the program has it (the patches read as the bytes they replaced),
        // decided by the registers it starts with.
        unsigned char code[8];
        PeekBytes(iptr, sizeof code, code, 1);
        std::vector<RegisterValue> registers;
        for (const char *name : {"areg", "breg", "wptr"}) {
            std::uint32_t value = 0;
            int read = 0;
            if (GuardedRegion([&] { read = GetRegister(name, &value); }) == 0 && read)
                registers.push_back({name, value});
        }
        next = GetCore()->NextInstruction(*this, iptr, code, sizeof code, 1, 0, registers);
    });
    return next;
}

bool TapSpace::HardwareBreakpointAt(std::uint32_t address) {
    for (const DebugEvent *event = Events().Head(); event; event = event->next)
        if (event->space == this && !event->removed && event->type == kEventCode && event->hardware &&
            event->enabled && !event->range && !event->inverted && event->low == address)
            return true;
    return false;
}

bool TapSpace::UnitBreakpointStopsAt(std::optional<std::uint32_t> address) {
    StopReport report;
    report.kind = kStopCode;
    report.address = address.value_or(0);
    for (DebugEvent *event = Events().Head(); event; event = event->next)
        if (event->space == this && !event->removed && event->type == kEventCode &&
            event->hwId != kNoHardwareId && event->enabled && (!address || Events().Matches(event, report)))
            return true;
    return false;
}

void TapSpace::StoppedByRequest() {
    std::uint32_t iptr = 0;
    if (GetRegister("iptr", &iptr))
        stoppedAt_ = iptr;
    else
        stoppedAt_.reset();
}

int TapSpace::Go() {
    // Only where the target stopped is a patch stepped over (reported by that stop, or set there
    // since). Elsewhere, after the iptr was set or the target reset, the processor runs the
    // breakpoint instruction and the breakpoint is reported at once, as on the simulator.
    std::uint32_t iptr = 0;
    const bool fromStop = stoppedAt_ && GetRegister("iptr", &iptr) && iptr == *stoppedAt_;
    auto found = fromStop ? Find(iptr) : breakpoints_.end();
    // From here the processor runs again: a patch taken out before now stopped nothing.
    withdrawn_.clear();
    // The iptr is read for the unit's breakpoints only when the unit holds one.
    const bool unitStop = !fromStop && UnitBreakpointStopsAt(std::nullopt) && GetRegister("iptr", &iptr) &&
                          Find(iptr) == breakpoints_.end() && UnitBreakpointStopsAt(iptr);
    stoppedAt_.reset();
    if (found != breakpoints_.end()) {
        stepNext_ = NextAfter(iptr);
        WriteByte(iptr, found->replaced);
        handler.InvalidateCaches();
        handler.DisableInterrupts();
        DcuSpace::Step();
        steppingOver_ = true;
        steppedOver_ = iptr;
    } else if (unitStop) {
        // The unit does not compare the first instruction after a resume, so its breakpoint where
        // the target starts would be passed over: it is reported at once, the processor held.
        CheckConnected();
        stoppingAtOnce_ = true;
        JtagKernel()->ReportStopAtOnce(iptr);
    } else {
        DcuSpace::Go();
    }
    return 1;
}



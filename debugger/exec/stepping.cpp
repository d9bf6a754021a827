#include "debugger/exec/stepping.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

#include "debugger/engine/addressspace.h"
#include "debugger/engine/debugger.h"
#include "debugger/engine/output.h"
#include "debugger/engine/spacetable.h"
#include "debugger/engine/textformat.h"
#include "debugger/symbols/program.h"
#include "debugger/values/frames.h"
#include "debugger/values/task.h"
#include "isa/instructions.h"
#include "memory/memorysegment.h"
#include "support/base/byteorder.h"
#include "support/base/exceptions.h"
#include "support/cl/cl.h"
#include "support/cl/clwhen.h"

const char kStopHelp[] = "stop -a[ll]\n"
                         "  suspend execution of address space\n"
                         "  -a[ll] suspend execution of all address spaces\n";
const char kGoHelp[] = "go -a[ll]\n"
                       "  continue execution target\n"
                       "  -a[ll] continue execution of all targets\n";
const char kStepHelp[] = "step [taskid] -o[ver] -i[nstruction] -t[hruminimal] -m[inimal]\n"
                         "  single step the current task one source statement entering function calls\n"
                         "  -o[ver] single step over function calls\n"
                         "  -l[ine] single step over a source line (or a for loop)\n"
                         "  -i[nstruction] single step a machine instruction\n"
                         "  -t[hruminimal] single step through functions compiled with minimal debugging\n"
                         "  -m[inimal] single step into functions compiled with minimal debugging\n"
                         "  -h[ardware] the cpu is stepped (rather than the current task)\n";
const char kStepOutHelp[] = "stepout [taskid] -f[rame] frameid\n"
                            "  complete execution of the current function\n"
                            "  -f[rame] frameid complete execution upto specified function\n";

namespace {

// The bytes a single instruction is decoded from.
constexpr std::uint32_t kSingleInstructionBytes = 8;
// How often one arming follows execution back through a loop of the stepped code.
constexpr std::uint32_t kMaxLoopPasses = 4;

std::int32_t Signed(std::uint32_t word) { return static_cast<std::int32_t>(word); }

std::uint32_t IptrOf(const DebugTask *task) {
    return task->kernelTask ? task->kernelTask->Iptr() : 0x80000000u;
}

// "disabled " and "oneshot " as they apply.
std::string StateWords(const DebugEvent &event) {
    return std::string(event.enabled ? "" : "disabled ") + (event.oneShot ? "oneshot " : "");
}

int CopyName(char *buffer, int size, const char *name) {
    return std::snprintf(buffer, static_cast<std::size_t>(size), "%s", name);
}

void SetOn(DebugEvent *event) {
    if (event->space && event->space->events)
        event->space->events->Set(event);
}

void RemoveFrom(DebugEvent *event) {
    if (event->space && event->space->events)
        event->space->events->Remove(event);
}

ExecutionInterface &ExecutionOf(AddressSpace *space) {
    if (!space->execution)
        DebugError(38);
    return *space->execution;
}

// A space that can no longer run (its link gone) is said before a task is looked for: its tasks ran
// with it. Asking its execution whether it is stopped raises that for a target space.
static void RequireRunnableSpace() {
    int id = -1;
    SpaceTable &spaces = *theDebugger->spaceTable;
    if (!spaces.context || !spaces.context->GetSpace(&id))
        return;
    AddressSpace *space = spaces.Find(id);
    if (space->execution)
        space->execution->IsStopped();
}

// A step and a step out start from a task that is stopped (or suspended): one that runs has no
// position to step from, only the frames of its last stop.
void RequireStoppedTask(const DebugTask *task) {
    if (!task->stopped && !task->suspended)
        DebugError(5, "can only step stopped tasks");
}

// Marks the space's stopped task executing (frames not reused) and starts the space.
void StartSpace(AddressSpace *space) {
    if (space->stoppingTask)
        space->stoppingTask->SetExecuting(0);
    ExecutionOf(space).Go();
}

// The largest workspace adjustment of one scope in the function's body, in words. Where code
// enters or leaves a nested scope (its first or last instruction adjusting the workspace), the
// frame base found for that instruction is off by that scope's adjustment.
std::int32_t LargestAdjustment(std::int32_t scuId, std::int32_t functionBlock) {
    std::int32_t largest = 0;
    std::vector<std::int32_t> pending;
    if (functionBlock >= 0)
        pending.push_back(FetchBlock(scuId, functionBlock).body);
    while (!pending.empty()) {
        const std::int32_t id = pending.back();
        pending.pop_back();
        if (id < 0)
            continue;
        DebugBlock block = FetchBlock(scuId, id);
        if (block.kind != DebugBlock::kScope)
            continue;
        largest = std::max(largest, std::abs(block.adjustment));
        pending.insert(pending.end(), block.children.begin(), block.children.end());
    }
    return largest;
}

} // namespace

int HardwareForAddress(AddressSpace *space, std::uint32_t address) {
    MemorySegmentList *segments = space ? space->GetSegmentList() : nullptr;
    MemorySegment *segment = segments ? segments->FindByAddress(address) : nullptr;
    if (!segment)
        return 0;
    switch (segment->attribute) {
    case MemorySegment::kRam:
    case MemorySegment::kDebug:
    case MemorySegment::kReserved:
    case MemorySegment::kData:
        return 0;
    default:
        return 1;
    }
}

void Disarm(DebugEvent *event) {
    if (event->eventid == -1 || !event->space || !event->space->events)
        return;
    // Runs in destructors: the failure is said here, since nothing raised from a destructor would
    // reach the user.
    if (GuardedRegion([&] { event->space->events->Remove(event); }) != 0)
        DebugOutput(
            FormatText("warning: can't remove event %d - %s\n", event->eventid, DebugErrorText().c_str()));
}

// ---- StepOutEvent ----

StepOutEvent::StepOutEvent() {
    reason = "stepout completion";
    oneShot = 1;
}

StepOutEvent::~StepOutEvent() {
    clremovewhens(eventid);
    Disarm(this);
}

void StepOutEvent::Describe(int) {
    DebugOutput(StateWords(*this) + FormatText("stepout %d ", eventid) + FormatHex32(low));
}

int StepOutEvent::FormatName(char *buffer, int size) { return CopyName(buffer, size, "step completion"); }

void StepOutEvent::Interrupted() { Events().Remove(eventid); }

// ---- StepRangeEvent ----

StepRangeEvent::StepRangeEvent() { reason = "step completion"; }

StepRangeEvent::~StepRangeEvent() {
    clremovewhens(eventid);
    // A step deleted before it completed is still armed: the kernel must not keep it. (A
    // completed one holds nothing: the space's event interface asks the kernel for nothing then.)
    Disarm(this);
}

void StepRangeEvent::Describe(int) {
    DebugOutput(StateWords(*this) + FormatText("steprange %d ", eventid) + FormatHex32(rangeLow) + "-" +
                FormatHex32(rangeHigh));
}

int StepRangeEvent::FormatName(char *buffer, int size) { return CopyName(buffer, size, "step completion"); }

void StepRangeEvent::Arm(DebugTask *task, std::uint32_t iptr) {
    int single = rangeLow == rangeHigh;
    std::uint32_t base = rangeLow; // the address of code[0]
    std::uint32_t length = kSingleInstructionBytes;
    MemorySegmentList *segments = space->GetSegmentList();
    if (!single) {
        // The range comes from the debug file: read it only when it holds iptr and lies in memory.
        bool inside = Signed(rangeLow) <= Signed(iptr) && Signed(iptr) <= Signed(rangeHigh);
        if (inside && (!segments || segments->IsRangeMapped(rangeLow, rangeHigh))) {
            length = rangeHigh - rangeLow + 1;
        } else {
            single = 1;
            base = iptr;
        }
    }
    if (!space->memory)
        DebugError(38);
    // One instruction is read up to the end of the memory it lies in: the boot address stands two
    // bytes before the top of the address space, where no eight bytes follow.
    std::uint32_t high = 0;
    if (single && segments && segments->HighestContiguous(base, &high) && high - base < length)
        length = high - base + 1;
    code.assign(length, 0);
    space->memory->PeekBytes(base, length, code.data(), 1);
    int stepOver = mode == kOver || mode == kInstructionOver;
    std::vector<RegisterValue> registers;
    if (task && task->kernelTask)
        for (const RegisterPair &pair : task->kernelTask->registers)
            registers.push_back({pair.name, pair.value});
    CpuCore &core = *space->GetCore();
    auto decodeFrom = [&](std::uint32_t from) {
        return core.NextInstruction(*space->memory, from, code.data() + (from - base), base + length - from,
                                    single, stepOver, registers);
    };
    low = decodeFrom(iptr);
    // A jump back into the stepped code (a loop inside the statement) runs through it again: decode
    // on from there instead of stopping at the loop head, unless what stands there decides by the
    // registers of that later moment (a conditional jump or an operation), which are not known now.
    for (std::uint32_t from = iptr, pass = 0; !single && pass < kMaxLoopPasses; ++pass) {
        if (!(Signed(rangeLow) <= Signed(low) && Signed(low) < Signed(from)) || !Predictable(low))
            break;
        from = low;
        low = decodeFrom(from);
    }
    hardware = HardwareForAddress(space, low);
}

bool StepRangeEvent::Predictable(std::uint32_t address) const {
    for (std::uint32_t at = address - rangeLow; at < code.size(); ++at) {
        int function = code[at] >> 4;
        if (function != isa::kPfix && function != isa::kNfix)
            return function != isa::kCj && function != isa::kOpr;
    }
    return false;
}

void StepRangeEvent::StepOn(DebugTask *stepped, std::uint32_t iptr) {
    if (inverted) {
        // A hardware step: the debug unit stops when the iptr leaves the range.
        low = rangeLow;
        high = rangeHigh;
    } else {
        Arm(stepped, iptr);
    }
}

bool StepRangeEvent::Deeper(const Frame *frame) const {
    // The workspace grows downwards: a called activation's frame base lies below its caller's
    // workspace. The frame base found at an instruction that enters or leaves a nested scope may
    // lie below the true one by that scope's adjustment; no called activation lies that close.
    return boundToFrame && frame &&
           static_cast<std::int64_t>(Signed(frame->frameBase)) < static_cast<std::int64_t>(Signed(frameBase)) - slack;
}

int StepRangeEvent::Hit(DebugTask *stopped) {
    if (!stopped)
        DebugError(1, ": invalid task specifier\n");
    enum { kDone, kStepOn, kStepOut, kDropped, kPassOver } next = kDone;
    std::uint32_t iptr = IptrOf(stopped);
    Frame *frame = stopped->LastStopFrame();
    if (Deeper(frame)) {
        // A deeper activation reached the place first (the stepped call recursed): the step waits
        // where it is armed for its own frame to get there.
        next = kPassOver;
    } else if (mode == kInstructionInto || mode == kInstructionOver) {
        next = kDone;
    } else if (!frame) {
        rangeLow = rangeHigh = iptr;
        next = kStepOn;
    } else if (frame->minimal) {
        switch (mode) {
        case kMinimal:
            next = kDone;
            break;
        case kInto:
            next = frame->frameid > 0 ? kStepOut : kDone;
            break;
        case kThruMinimal:
            rangeLow = rangeHigh = iptr;
            next = kStepOn;
            break;
        default:
            next = kDropped;
            break;
        }
    } else if (Signed(rangeLow) <= Signed(iptr) && Signed(iptr) <= Signed(rangeHigh)) {
        next = kStepOn;
    } else if (frame->HasLines()) {
        next = kDone;
    } else {
        rangeLow = rangeHigh = iptr;
        next = kStepOn;
    }

    // Execution may have left the frame the step began in for its caller: the step now belongs there.
    if (boundToFrame && frame && next != kPassOver && Signed(frame->frameBase) > Signed(frameBase)) {
        frameBase = frame->frameBase;
        slack = LargestAdjustment(frame->scuId, frame->functionBlock) * space->WordSize();
    }
    RemoveFrom(this);
    switch (next) {
    case kPassOver:
        SetOn(this);
        return 0;
    case kDone:
        // The step has done its work: it leaves the table once its stop is told, as a step-out
        // does, instead of staying listed after every step.
        complete = true;
        Events().Remove(eventid);
        return 1;
    case kStepOn:
        StepOn(stopped, iptr);
        SetOn(this);
        return 0;
    case kStepOut: {
        Frame *caller = stopped->stopFrames ? stopped->stopFrames->Find(0) : nullptr;
        low = caller ? caller->iptr : iptr;
        range = inverted = 0;
        hardware = HardwareForAddress(space, low);
        SetOn(this);
        return 0;
    }
    case kDropped:
        complete = true;
        Events().Remove(eventid);
        return 0;
    }
    return 0;
}

void StepRangeEvent::Interrupted() {
    RemoveFrom(this);
    complete = true;
    Events().Remove(eventid);
}

// ---- Commands ----

void StopCommand() {
    std::int32_t spaceId = 0, all = 0;
    const CLArgSpec idSpec[] = {{kCLArgInt, &spaceId}};
    const CLArgForm forms[] = {{0, nullptr}, {1, idSpec}};
    const CLArgSpec flag = {kCLArgFlag, nullptr};
    const CLOption options[] = {{"a", &all, flag}, {"all", &all, flag}};
    const CLArgDescriptor descriptor = {2, forms, static_cast<int>(std::size(options)), options};
    bool named = clparseargs(&descriptor, 0, nullptr) == 1;
    SpaceTable &spaces = *theDebugger->spaceTable;
    if (all) {
        for (std::size_t i = 0; i < spaces.spaces.size(); ++i)
            if (AddressSpace *space = spaces.spaces[i]; space && !ExecutionOf(space).IsStopped())
                ExecutionOf(space).Stop();
        return;
    }
    AddressSpace *space = named ? spaces.Find(spaceId) : spaces.Current();
    if (ExecutionOf(space).IsStopped())
        DebugError(15);
    ExecutionOf(space).Stop();
}

void GoCommand() {
    std::int32_t all = 0;
    const CLArgForm forms[] = {{0, nullptr}};
    const CLArgSpec flag = {kCLArgFlag, nullptr};
    const CLOption options[] = {{"a", &all, flag}, {"all", &all, flag}};
    const CLArgDescriptor descriptor = {1, forms, static_cast<int>(std::size(options)), options};
    clparseargs(&descriptor, 0, nullptr);
    SpaceTable &spaces = *theDebugger->spaceTable;
    if (all) {
        for (std::size_t i = 0; i < spaces.spaces.size(); ++i)
            if (AddressSpace *space = spaces.spaces[i]; space && ExecutionOf(space).IsStopped())
                StartSpace(space);
        return;
    }
    AddressSpace *space = spaces.Current();
    ExecutionOf(space);
    RequireStopped(space);
    StartSpace(space);
}

void StepCommand() {
    std::int32_t taskId = 0, over = 0, hardware = 0, instruction = 0, line = 0, minimal = 0, thruMinimal = 0;
    const CLArgSpec idSpec[] = {{kCLArgInt, &taskId}};
    const CLArgForm forms[] = {{0, nullptr}, {1, idSpec}};
    const CLArgSpec flag = {kCLArgFlag, nullptr};
    const CLOption options[] = {
        {"o", &over, flag},        {"over", &over, flag},
        {"h", &hardware, flag},    {"hardware", &hardware, flag},
        {"i", &instruction, flag}, {"instruction", &instruction, flag},
        {"l", &line, flag},        {"line", &line, flag},
        {"m", &minimal, flag},     {"minimal", &minimal, flag},
        {"t", &thruMinimal, flag}, {"thruminimal", &thruMinimal, flag},
    };
    const CLArgDescriptor descriptor = {2, forms, static_cast<int>(std::size(options)), options};
    clparseargs(&descriptor, 0, nullptr);

    // The positional task id is accepted and not used: the context's task is stepped.
    RequireRunnableSpace();
    DebugTask *task = Tasks().Current();
    RequireStoppedTask(task);

    auto event = std::make_unique<StepRangeEvent>();
    int flags = 0;
    if (over) {
        event->mode = StepRangeEvent::kOver;
        flags = 1;
    }
    if (thruMinimal) {
        event->mode = StepRangeEvent::kThruMinimal;
        ++flags;
    }
    if (minimal) {
        event->mode = StepRangeEvent::kMinimal;
        ++flags;
    }
    if (line) {
        event->mode = StepRangeEvent::kOver;
        ++flags;
    }
    std::uint32_t iptr = IptrOf(task);
    if (task->LastStopFrame() && !instruction) {
        Frame *frame = task->LastStopFrame();
        if (!frame->section || !frame->section->program) {
            task->Backtrace();
            frame = task->LastStopFrame();
            if (!frame || !frame->section)
                DebugError(2, "can only step stopped tasks");
        }
        DebugBlock block = FetchBlock(frame->scuId, frame->block);
        if (block.kind == DebugBlock::kLineRange) {
            std::int32_t first = block.first, last = block.last;
            if (line) {
                // Every statement of the same source line widens the range.
                for (const DebugBlock *other = IddBlockFirst(frame->scuId); other;
                     other = IddBlockNext(frame->scuId, other))
                    if (other->kind == DebugBlock::kLineRange && other->section == block.section &&
                        SamePosition(other->position, block.position)) {
                        first = std::min(first, other->first);
                        last = std::max(last, other->last);
                    }
            }
            event->rangeLow = frame->section->start + static_cast<std::uint32_t>(first);
            event->rangeHigh = frame->section->start + static_cast<std::uint32_t>(last);
        } else {
            event->rangeLow = event->rangeHigh = iptr;
        }
    } else {
        if (!over)
            ++flags;
        event->mode = over ? StepRangeEvent::kInstructionOver : StepRangeEvent::kInstructionInto;
        event->rangeLow = event->rangeHigh = iptr;
    }
    if (flags > 1) {
        event.reset();
        DebugError(34);
    }
    event->space = task->space;
    if (hardware) {
        event->low = event->rangeLow;
        event->high = event->rangeHigh;
        event->range = event->inverted = event->hardware = 1;
    } else {
        event->wptrLow = static_cast<std::int32_t>(task->stackLow);
        event->wptrHigh = static_cast<std::int32_t>(task->stackHigh);
        event->task = task;
        event->suspend = task->suspended;
        // A step over binds to the frame it starts in, as a step-out binds to its caller's.
        if (Frame *frame = task->LastStopFrame();
            frame && (event->mode == StepRangeEvent::kOver || event->mode == StepRangeEvent::kInstructionOver)) {
            event->boundToFrame = true;
            event->frameBase = frame->frameBase;
            event->slack = LargestAdjustment(frame->scuId, frame->functionBlock) * task->space->WordSize();
        }
        event->Arm(task, iptr);
    }
    Events().Add(event.get());
    // The event may be gone once the space runs (a stop handled at once completes it).
    std::int32_t id = event.release()->eventid;
    task->SetExecuting(1);
    ExecutionOf(task->space).Go();
    clsetresultint(id);
}

void StepOutCommand() {
    std::int32_t taskId = 0, hasFrame = 0, frameId = 0;
    const CLArgSpec idSpec[] = {{kCLArgInt, &taskId}};
    const CLArgForm forms[] = {{0, nullptr}, {1, idSpec}};
    const CLOption options[] = {{"f", &hasFrame, {kCLArgInt, &frameId}},
                                {"frame", &hasFrame, {kCLArgInt, &frameId}}};
    const CLArgDescriptor descriptor = {2, forms, static_cast<int>(std::size(options)), options};
    bool named = clparseargs(&descriptor, 0, nullptr) == 1;

    RequireRunnableSpace();
    DebugTask *task = named ? Tasks().Get(taskId) : Tasks().Current();
    RequireStoppedTask(task);
    if (!task->LastStopFrame())
        DebugError(35, "Can't step out without backtrace");
    auto event = std::make_unique<StepOutEvent>();
    Frame *frame = nullptr;
    if (!hasFrame) {
        if (task->stopFrames->Count() == 2)
            frame = task->stopFrames->Find(0);
    } else {
        task->FullBacktrace();
        frame = task->backtrace ? task->backtrace->Find(frameId) : nullptr;
    }
    if (!frame)
        DebugError(2, "%d", hasFrame ? frameId : 0);
    event->space = task->space;
    event->task = task;
    event->low = frame->iptr;
    event->hardware = HardwareForAddress(task->space, frame->iptr);
    event->wptrLow = event->wptrHigh = static_cast<std::int32_t>(frame->wptr);
    event->suspend = task->suspended;
    Events().Add(event.get());
    std::int32_t id = event.release()->eventid;
    task->SetExecuting(1);
    ExecutionOf(task->space).Go();
    clsetresultint(id);
}

/*
 * Rebuilds a call stack from an instruction pointer and a workspace pointer, and prints its
 * frames. The walk starts at the innermost frame: it locates the code block, climbs the block's
 * parents to the enclosing function while summing workspace adjustments, and hands the resulting
 * frame base to the CPU core, which yields the next outer pair of pointers. The finished list is
 * stored outermost first, so a frame's id is its index and the last entry is the innermost. That
 * last entry can be moved to a new position in the same function without another walk.
 */
#include "debugger/values/frames.h"

#include <algorithm>
#include <cstring>

#include "debugger/engine/addressspace.h"
#include "debugger/engine/output.h"
#include "debugger/engine/textformat.h"
#include "debugger/symbols/program.h"
#include "debugger/values/typedvalue.h"
#include "debugger/values/types.h"
#include "support/base/exceptions.h"

// Turns a failed lookup into a database error, so callers use the block without a check of their
// own.
DebugBlock FetchBlock(std::int32_t scuId, std::int32_t blockId) {
    DebugBlock block;
    if (!IddBlock(scuId, blockId, &block))
        RaiseDatabaseError();
    return block;
}

namespace {

bool IsFunctionOrModule(const DebugBlock &block) {
    return block.kind == DebugBlock::kDefinition &&
           (block.definition == DebugBlock::kFunctionDef || block.definition == DebugBlock::kModule);
}

// The enclosing function (or module) definition of a block and the workspace adjustments of the
// scopes on the way, in words; -1 as the id when the chain has no such definition.
std::int32_t WalkToFunction(std::int32_t scuId, std::int32_t blockId, DebugBlock *definition,
                            std::int32_t *adjustment) {
    *adjustment = 0;
    // The starting block's own adjustment counts too. When the chain ends without a function, the
    // caller's definition stays untouched but the adjustment holds the sum so far.
    for (std::int32_t id = blockId; id >= 0;) {
        DebugBlock block = FetchBlock(scuId, id);
        if (block.kind == DebugBlock::kScope)
            *adjustment += block.adjustment;
        if (IsFunctionOrModule(block)) {
            *definition = std::move(block);
            return id;
        }
        id = block.parent;
    }
    return -1;
}

// "(" and the parameters of the frame's function as "name = value", ", " between them, then ")".
std::string ParameterListText(const Frame &frame) {
    // The function block gives the parameter names and their order; the variables with types and
    // locations are children of its body block. The two are matched by name, and a parameter
    // without a match is left out of the text.
    DebugBlock function = FetchBlock(frame.scuId, frame.functionBlock);
    DebugBlock body = FetchBlock(frame.scuId, function.body);
    std::string text = "(";
    bool first = true;
    for (const char *parameter : function.parameters) {
        if (!parameter || std::strcmp(parameter, "<GSB>") == 0)
            continue;
        for (std::int32_t child : body.children) {
            DebugBlock variable = FetchBlock(frame.scuId, child);
            if (variable.kind != DebugBlock::kDefinition || variable.definition != DebugBlock::kVariable ||
                !variable.name || std::strcmp(variable.name, parameter) != 0)
                continue;
            auto wordSize = static_cast<std::uint32_t>(frame.space->WordSize());
            // The variable's value is a word offset from the frame base. Unsigned wraparound makes
            // negative offsets work: -2 with 4-byte words adds 0xFFFFFFF8, which is 8 bytes below
            // the base.
            std::uint32_t address = frame.frameBase + static_cast<std::uint32_t>(variable.value) * wordSize;
            MemoryInterface &memory = *frame.space->memory;
            // For a reference the frame slot holds the object's address, so one more read is
            // needed before the value can be formatted.
            if (variable.access == DebugBlock::kFrameReference)
                address = memory.PeekWord(address, 0);
            else if (variable.access != DebugBlock::kFrameValue)
                DebugError(17, "dodgy access for parameter");
            DebugType type = FetchResolvedType(frame.scuId, variable.type);
            text += first ? "" : ", ";
            first = false;
            text += FormatText("%s = ", parameter);
            if (type.kind == DebugType::kArray)
                text += "[...]";
            else if (type.kind == DebugType::kStruct)
                text += "{...}";
            else
                text += FormatObject(frame.space, &memory, frame.scuId, type, address, true, 2, kDecimalFormat);
            break;
        }
    }
    return text + ")";
}

} // namespace

std::int32_t EnclosingFunction(std::int32_t scuId, std::int32_t blockId) {
    DebugBlock definition;
    std::int32_t adjustment = 0;
    return WalkToFunction(scuId, blockId, &definition, &adjustment);
}

// A line range carries its own position. A code range has none, so the unit's object file stands
// in, with zeros for the rest.
ScopePath RangePosition(std::int32_t scuId, const DebugBlock &block) {
    if (block.kind == DebugBlock::kLineRange)
        return block.position;
    if (block.kind != DebugBlock::kCodeRange)
        DebugError(17, "located to non-bump/codemark");
    IddScuInfo unit{};
    if (!IddScu(scuId, &unit))
        RaiseDatabaseError();
    const std::int32_t none = 0;
    return ScopePath(unit.objectFile, &none, 0, 0);
}

FrameList::FrameList(AddressSpace *space, std::uint32_t iptr, std::uint32_t wptr, const char *stopFunction,
                     int maxFrames) {
    std::vector<Frame> found; // innermost first
    // A return inside the lambda ends just the walk; the frames found up to then are still copied
    // into the list below.
    GuardedRegion([&] {
        for (;;) {
            ProgramSection *section = Programs().FindSection(space->spaceid, iptr);
            if (!section)
                return;
            Frame frame;
            // A return address points behind its call.
            if (!section->LocateCode(found.empty() ? iptr : iptr - 1, &frame.scuId, &frame.block))
                return;
            frame.space = space;
            // The frame keeps the unadjusted pointer; just the lookup subtracts one. An outer
            // frame at 0x2004 is looked up at 0x2003, so a call that ends its block is not
            // credited to the next one.
            frame.iptr = iptr;
            frame.wptr = wptr;
            frame.section = section;
            DebugBlock block = FetchBlock(frame.scuId, frame.block);
            IddScuInfo unit{};
            IddVersion version{};
            if (!IddScu(frame.scuId, &unit) || !IddScuVersion(frame.scuId, &version))
                RaiseDatabaseError();
            if (version.level == 2)
                DebugError(17, "located to code with no debug records");
            frame.minimal = version.level == 1 ? 1 : 0;
            frame.position = RangePosition(frame.scuId, block);

            DebugBlock definition;
            std::int32_t adjustment = 0;
            frame.functionBlock = WalkToFunction(frame.scuId, frame.block, &definition, &adjustment);
            if (frame.functionBlock < 0)
                return;
            // Nested scopes with adjustments 3 and 2 give 5 words; with 4-byte words the frame
            // base is wptr + 20.
            frame.frameBase = wptr + static_cast<std::uint32_t>(adjustment * space->WordSize());
            frame.functionName = definition.name ? definition.name : "";
            // Stored before the stop tests, so the module, the stop function or the frame that
            // reaches the limit is part of the list. A limit of zero or less means no limit.
            found.push_back(frame);

            if (definition.definition == DebugBlock::kModule ||
                (stopFunction && frame.functionName == stopFunction) ||
                (maxFrames > 0 && static_cast<int>(found.size()) >= maxFrames))
                return;

            // The function's kind selects how the outer state is recovered. It is read relative to
            // the frame base, not wptr, and overwrites both pointers for the next round.
            CpuCore *core = space->GetCore();
            MemoryInterface &memory = *space->memory;
            if (definition.functionKind == 1)
                core->InterruptedState(memory, frame.frameBase, &iptr, &wptr);
            else if (definition.functionKind == 2)
                core->SavedState(memory, frame.frameBase, &iptr, &wptr);
            else
                core->CallerState(memory, frame.frameBase, &iptr, &wptr);
        }
    });
    // With three frames found, the innermost moves from index 0 to id 2 and the outermost gets id
    // 0.
    frames_.assign(found.rbegin(), found.rend());
    for (std::size_t i = 0; i < frames_.size(); ++i)
        frames_[i].frameid = static_cast<int>(i);
}

// The pointer refers into the list's own storage and must not outlive it.
Frame *FrameList::Find(int frameid) {
    if (frameid < 0 || frameid >= Count())
        return nullptr;
    return &frames_[static_cast<std::size_t>(frameid)];
}

Frame *FrameList::LastFrame() { return frames_.empty() ? nullptr : &frames_.back(); }

// Updates the innermost frame in place if the workspace pointer, unit and function are unchanged.
// Otherwise returns 0 and leaves the frame as it was.
int FrameList::Relocate(std::uint32_t iptr, std::uint32_t wptr) {
    Frame *last = LastFrame();
    if (!last || !last->space || last->wptr != wptr)
        return 0;
    ProgramSection *section = Programs().FindSection(last->space->spaceid, iptr);
    std::int32_t scuId = -1, blockId = -1;
    if (!section || !section->LocateCode(iptr, &scuId, &blockId) || scuId != last->scuId)
        return 0;
    // Block ids are compared only after the units are known to match, since a block is identified
    // by unit and id together.
    if (EnclosingFunction(scuId, blockId) != last->functionBlock)
        return 0;
    // Computed before the first assignment, so an error raised here cannot leave the frame half
    // updated.
    ScopePath position = RangePosition(scuId, FetchBlock(scuId, blockId));
    last->iptr = iptr;
    last->section = section;
    last->block = blockId;
    last->position = std::move(position);
    return 1;
}

// Parameter values are read from memory at print time, so they show its present contents, not
// those at the time of the walk.
void FrameList::PrintFrame(const Frame &frame, bool args, bool regs) const {
    std::string line = FormatText(" %3d ", frame.frameid) + frame.functionName;
    if (args)
        line += ParameterListText(frame);
    if (frame.HasLines()) {
        line += " at " + frame.position.Format();
        if (frame.section && frame.section->program)
            line += " " + frame.section->program->lkuName;
    }
    if (regs)
        line += FormatText(" wptr 0x%lx, iptr 0x%lx", static_cast<unsigned long>(frame.wptr),
                           static_cast<unsigned long>(frame.iptr));
    line += "\n";
    DebugOutput(line);
}

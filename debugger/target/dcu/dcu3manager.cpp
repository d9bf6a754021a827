/*
 * Drives a processor's debug unit through its registers: breakpoints, watches, trigger inputs,
 * stall and step control, and the jump-trace buffer. The constructor reads how many blocks of each
 * kind exist and hands out event ids, sequence indexes and event bits; later calls map an id back
 * to its block. Setup methods find a free unit, record it in an entry and write the registers.
 * Entries and sequence shadows mirror what was written, so both sides have to change together.
 * Tracing runs from SetJumpTrace through EnableJumpTrace to TraceGetTrace, which copies the buffer
 * into the decoder.
 */
#include "debugger/target/dcu/dcu3manager.h"

#include "support/base/exceptions.h"
#include "support/base/trace.h"

#include <algorithm>

using namespace dcu3;

namespace {

// Event control word bits.
constexpr std::uint32_t kEvEnabled = 1u << 0;
constexpr std::uint32_t kEvMatched = 1u << 1;
constexpr std::uint32_t kEvStop = 1u << 3;
constexpr std::uint32_t kEvSignal = 1u << 4;
// The value is 0x14: a trace stop carries the signal bit besides its own bit 2, so it signals even
// when no trigger output is asked for.
constexpr std::uint32_t kEvTraceStop = (1u << 2) | kEvSignal;
constexpr std::uint32_t kEvCounter = 0x20;
constexpr std::uint32_t kEvRange = 0x40;
// The counter and range bits together (0x20 | 0x40) select the inverted range, so a test for
// kEvCounter or kEvRange alone would also match an inverted event.
constexpr std::uint32_t kEvInverted = 0x60;
constexpr std::uint32_t kEvDataCompare = 0x80;
// When one of these bits is set, the second value register holds a count, a range end or a data
// value. When none is, it can hold a second breakpoint address. DisableCompare and RemoveCompare
// depend on this distinction.
constexpr std::uint32_t kEvKindBits = 0xE0; // counter, range, data compare
constexpr std::uint32_t kEvWrite = 0x1000;
constexpr std::uint32_t kEvRead = 0x2000;

// Control register bits.
constexpr std::uint32_t kCtlStall = 1u << 0;
constexpr std::uint32_t kCtlTakeTrap = 1u << 1;
constexpr std::uint32_t kCtlStep = 1u << 2;
constexpr std::uint32_t kCtlPokeEnable = 1u << 6;
constexpr std::uint32_t kCtlPeekEnable = 1u << 7;
constexpr int kCtlUnitHoldShift = 14; // bits 14-15: the unit itself holds the processor

// Signalling register bits.
constexpr std::uint32_t kSigTraceEvent = 1u << 17;
constexpr std::uint32_t kSigViaTap = 3u << 18;
constexpr int kSigTriggerOutShift = 20;
constexpr std::uint32_t kSigTriggerOut = 3u << kSigTriggerOutShift;

// The trace event status bit of a full buffer.
constexpr std::uint32_t kTraceFull = 1u << 17;

// Init gives entry c to pre-assigned capture block c, so NumPreAssignedBlocks must not exceed the
// four entries here.
constexpr std::uint32_t kCaptureConfigurations[4] = {9, 1, 5, 13};
// SetupCompare accepts a count of 65535 and refuses 65536.
constexpr int kMaxCount = 65535;

// These two select a word of a sequence block: the enable word comes first, the disable word four
// bytes after it.
constexpr int kEnable = 0;
constexpr int kDisable = 1;

bool IsTraceAction(int action) { return action == kActionTraceStart || action == kActionTraceStop; }

} // namespace

// The order of the BuildBlock calls is part of the register layout. Each call continues the
// numbering where the last one stopped, so swapping two of them would change event ids and send
// sequence writes to other registers and bits.
DCU3Manager::DCU3Manager(std::uint32_t baseAddress, TapMonitor *monitor)
    : base_(baseAddress), triggerIn_(this, baseAddress), jtr_(this), compare_(this), capture_(this),
      wrange_(this), decoder_(std::make_unique<JumpTraceDecoder>()) {
    Trace("DCU3Manager::DCU3Manager(0x%08x)\n", baseAddress);
    SetMonitor(monitor);
    capability_ = PeekWord(Reg(kCapability));
    sequence_ = PeekWord(Reg(kSequence));

    BuildBlock(&triggerIn_, kFieldTriggerIn, num_trig_in_events());
    BuildBlock(&jtr_, kFieldJtr, jtr_support_events());
    ++nextSequenceBit_; // one bit stays unassigned after the jump-trace engine's
    BuildBlock(&compare_, kFieldCompare, num_compare_events());
    BuildBlock(&capture_, kFieldCapture, 0);
    BuildBlock(&wrange_, kFieldWrange, 0);

    // Every trigger input stores its own id, which SetupTriggerIn and FindEventMatch hand back to
    // the caller.
    for (int i = 0; i < triggerIn_.numBlocks; ++i) {
        TriggerInUsage usage;
        usage.usageblock_id = triggerIn_.id_min + i;
        triggerIn_.varBlockUsage.push_back(usage);
    }
    compare_.entries.assign(static_cast<std::size_t>(compare_.numBlocks), CompareEntry{});
    capture_.entries.assign(static_cast<std::size_t>(capture_.numBlocks), CaptureEntry{});
    wrange_.entries.assign(static_cast<std::size_t>(wrange_.numBlocks), WrangeEntry{});
    // The size is known once the last BuildBlock call has given out its sequence indexes. Index k
    // in this table stands for the register pair k in the unit.
    shadows_.assign(static_cast<std::size_t>(nextSequenceIndex_), DCU3SequenceShadow{});

    DescribeBlock(triggerIn_, "trigger_in");
    DescribeBlock(jtr_, "jtr");
    DescribeBlock(compare_, "compare");
    DescribeBlock(capture_, "capture");
    DescribeBlock(wrange_, "wrange");
    // Init indexes the compare and capture entries and the shadows, so it has to come after they
    // get their sizes.
    Init();
}

void DCU3Manager::BuildBlock(DCU3Block *block, const Field &field, int events) {
    block->numBlocks = static_cast<int>(field.Of(capability_));
    // A compare unit has two ids because it can hold two independent breakpoints, one in each
    // value register.
    block->ids_per_block = block->kind == kBlockCompare ? 2 : 1;
    if (block->numBlocks > 0) {
        block->id_min = nextId_;
        block->id_max = block->id_min + block->ids_per_block * block->numBlocks - 1;
        nextId_ = block->id_max + 1;
    }
    if (block->kind != kBlockWrange) {
        block->numSequenced = static_cast<int>(field.Of(sequence_));
        if (block->numSequenced != 0) {
            block->seq_offset = nextSequenceIndex_;
            nextSequenceIndex_ += block->numSequenced;
        }
    }
    // This test relies on the order of the kind constants. Capture and wrange blocks fall outside
    // it and get no event bits, so they cannot switch other events.
    if (block->kind <= kBlockCompare) {
        block->numSequenced_events = events;
        if (events != 0) {
            block->seq_bit_start = nextSequenceBit_;
            nextSequenceBit_ += events;
        }
    }
}

void DCU3Manager::DescribeBlock(const DCU3Block &b, const char *name) const {
    if (!Tracing())
        return;
    InfoPrintf("DCU3Manager::DCU3Block %s:\n\tnumBlocks=%d\n\tids_per_block=%d\n\tid_min=%d\n\tid_max=%d\n\t"
               "numSequenced=%d\n\tseq_offset=%d\n\tnumSequenced_events=%d\n\tseq_bit_start=%d\n",
               name, b.numBlocks, b.ids_per_block, b.id_min, b.id_max, b.numSequenced, b.seq_offset,
               b.numSequenced_events, b.seq_bit_start);
}

// Returns null for an id that no block holds; the sequencing lookups turn that into 0 or -1.
const DCU3Block *DCU3Manager::BlockOf(int id) const {
    for (const DCU3Block *b :
         {static_cast<const DCU3Block *>(&triggerIn_), static_cast<const DCU3Block *>(&jtr_),
          static_cast<const DCU3Block *>(&compare_), static_cast<const DCU3Block *>(&capture_),
          static_cast<const DCU3Block *>(&wrange_)})
        if (b->Holds(id))
            return b;
    return nullptr;
}

DCU3Block *DCU3Manager::BlockOf(int id) {
    return const_cast<DCU3Block *>(static_cast<const DCU3Manager *>(this)->BlockOf(id));
}

// ---- Sequencing ----

std::uint32_t DCU3Manager::sequence_event_bit(int id) const {
    const DCU3Block *b = BlockOf(id);
    if (!b || b->seq_bit_start < 0)
        return 0;
    // Offset counts units, so both ids of a compare unit share one event bit. With seq_bit_start 5
    // and offset 2 the result is 1 << 7, which is 0x80.
    int offset = b->Offset(id);
    int bit = b->seq_bit_start + offset;
    // A sequence register that claims more event bits than a word holds gives the rest none.
    if (offset >= b->numSequenced_events || bit >= 32)
        return 0;
    return 1u << bit;
}

// Gives the index of the register pair that controls this event, or -1 if it has none. A block may
// have fewer sequenced members than members, and those past numSequenced also get -1.
int DCU3Manager::sequence_block_offset(int id) const {
    const DCU3Block *b = BlockOf(id);
    if (!b || b->seq_offset < 0)
        return -1;
    int offset = b->Offset(id);
    return offset < b->numSequenced ? b->seq_offset + offset : -1;
}

// Capture blocks receive their sequence indexes last, so cutting numSequenced off the end leaves
// the other events. With 12 shadows and 4 sequenced captures the result is 8. This keeps the
// capture relations out of IsSequencingEvent and RemoveEnableDisableValid.
int DCU3Manager::RelationIndexEnd() const {
    return std::max(0, static_cast<int>(shadows_.size()) - capture_.numSequenced);
}

// Changes one word of a register pair and its shadow. The shadow decides whether the unit is
// written at all: an index out of range, empty masks or an unchanged word cause no register
// access.
void DCU3Manager::write_sequence_block(int enable_disable_type, int seq_offset, std::uint32_t set_val,
                                       std::uint32_t clr_val) {
    if (seq_offset < 0 || seq_offset >= static_cast<int>(shadows_.size()) || (set_val == 0 && clr_val == 0))
        return;
    DCU3SequenceShadow &shadow = shadows_[static_cast<std::size_t>(seq_offset)];
    std::uint32_t &word = enable_disable_type == kEnable ? shadow.enable : shadow.disable;
    // Clearing comes before setting, so a bit present in both masks ends up set.
    std::uint32_t updated = (word & ~clr_val) | set_val;
    if (updated == word)
        return;
    word = updated;
    // Each pair takes 8 bytes: index 3 with kDisable lands 3 * 8 + 4 = 28 bytes past
    // kSequenceBlock.
    std::uint32_t address = Reg(kSequenceBlock) + 8 * static_cast<std::uint32_t>(seq_offset) +
                            (enable_disable_type == kEnable ? 0 : 4);
    WordIO(address, clr_val, set_val);
}

// Makes thisEvent switch controlEvent on or off by putting the bit of thisEvent into the enable or
// disable word that belongs to controlEvent.
void DCU3Manager::EnableDisableSet(int thisEvent, int controlEvent, int type) {
    if (controlEvent == DCU_NO_EVENT)
        return;
    std::uint32_t bit = sequence_event_bit(thisEvent);
    int k = sequence_block_offset(controlEvent);
    // This return reports nothing to the caller. SetupCompare therefore checks sequence_event_bit
    // itself before it accepts an event that needs relations.
    if (bit == 0 || k <= 0)
        return;
    Trace("DCU3Manager::EnableDisableSet(%d, %d, %d)\n", thisEvent, controlEvent, type);
    write_sequence_block(type, k, bit, 0);
    // An event may enable or disable a given target, not both, so the bit leaves the opposite
    // word. The later of two conflicting calls wins.
    write_sequence_block(type == kEnable ? kDisable : kEnable, k, 0, bit);
}

// Removes an event from both sides of the relations: first its bit from the words of other events,
// then everything in its own pair. Without this, the next event placed in the same unit would
// inherit the old relations.
void DCU3Manager::RemoveEnableDisableValid(int id) {
    Trace("DCU3Manager::RemoveEnableDisableValid(%d)\n", id);
    if (std::uint32_t bit = sequence_event_bit(id)) {
        for (int k = 0; k < RelationIndexEnd(); ++k) {
            write_sequence_block(kEnable, k, 0, bit);
            write_sequence_block(kDisable, k, 0, bit);
        }
    }
    int k = sequence_block_offset(id);
    if (k >= 0) {
        write_sequence_block(kEnable, k, 0, ~0u);
        write_sequence_block(kDisable, k, 0, ~0u);
    }
}

// Tells whether this event switches any event. IsSequenced asks the reverse, whether something
// switches this one. SetupShared needs both answers to be no before it puts a second breakpoint
// into a unit.
bool DCU3Manager::IsSequencingEvent(int id) const {
    std::uint32_t bit = sequence_event_bit(id) & ~(1u << 31);
    if (bit == 0)
        return false;
    for (int k = 0; k < RelationIndexEnd(); ++k) {
        const DCU3SequenceShadow &s = shadows_[static_cast<std::size_t>(k)];
        if ((s.enable | s.disable) & bit)
            return true;
    }
    return false;
}

bool DCU3Manager::IsSequenced(int id) const {
    int k = sequence_block_offset(id);
    if (k < 0 || k >= static_cast<int>(shadows_.size()))
        return false;
    const DCU3SequenceShadow &s = shadows_[static_cast<std::size_t>(k)];
    return (s.enable | s.disable) != 0;
}

// ---- Init, captures and processor control ----

void DCU3Manager::Init() {
    Trace("DCU3Manager::Init()\n");
    storeTo_ = storeFrom_ = false;
    matchedTraceEvent_ = DCU_NO_EVENT;
    jtr_.control = PeekWord(Reg(kJumpTrace));
    // No relation of events removed long ago may stay in the unit: every sequence block is cleared
    // before the capture relations are written again.
    for (std::size_t k = 1; k < shadows_.size(); ++k) {
        PokeWord(Reg(kSequenceBlock) + 8 * static_cast<std::uint32_t>(k), 0);
        PokeWord(Reg(kSequenceBlock) + 8 * static_cast<std::uint32_t>(k) + 4, 0);
        shadows_[k] = DCU3SequenceShadow{};
    }
    // kFreeValue in valueA or valueB marks that half of the unit as available; SetupShared,
    // DisableCompare and RemoveCompare test for it.
    for (int i = 0; i < compare_.numBlocks; ++i) {
        compare_.entries[static_cast<std::size_t>(i)] = CompareEntry{};
        PokeWord(CompareReg(i, 0), kFreeProperties);
        PokeWord(CompareReg(i, 1), kFreeValue);
        PokeWord(CompareReg(i, 2), kFreeValue);
    }
    int preAssigned = capture_.NumPreAssignedBlocks();
    Trace("CaptureBlock::NumPreAssignedBlocks = %d\n", preAssigned);
    for (int c = 0; c < preAssigned; ++c) {
        CaptureEntry &e = capture_.entries[static_cast<std::size_t>(c)];
        e.configuration = kCaptureConfigurations[c];
        e.inUse = 1;
    }
    // The disabling relations are written before the configurations, so the capture blocks start
    // with them in place.
    CaptureSetSeqDisable();
    EnableCaptureBlocks();
    std::fill(shadows_.begin(), shadows_.end(), DCU3SequenceShadow{});
}

// The block layout and numbering from the constructor stay as they are, but the compare entries
// are dropped, so compare ids handed out earlier no longer refer to an event.
void DCU3Manager::Reset() {
    Trace("DCU3Manager::Reset()\n");
    Init();
}

// Lets the jump-trace engine and each compare unit that has an event bit disable the pre-assigned
// capture blocks. One relation per unit is enough, since its two ids share the bit.
void DCU3Manager::CaptureSetSeqDisable() {
    for (int c = 0; c < capture_.NumPreAssignedBlocks(); ++c) {
        int captureId = capture_.id_min + c;
        if (jtr_.numBlocks > 0)
            EnableDisableSet(jtr_.id_min, captureId, kDisable);
        for (int u = 0; u < compare_.numBlocks; ++u) {
            int id = compare_.id_min + 2 * u;
            if (sequence_event_bit(id) != 0)
                EnableDisableSet(id, captureId, kDisable);
        }
    }
}

// Events can disable the capture blocks through the relations from CaptureSetSeqDisable, so
// ReleaseStall, ReleaseStallAndTakeTrap and PrepareForRelease write the configurations again
// through this method.
void DCU3Manager::EnableCaptureBlocks() {
    for (int c = 0; c < capture_.NumPreAssignedBlocks(); ++c)
        PokeWord(CaptureReg(c, 0), capture_.entries[static_cast<std::size_t>(c)].configuration);
}

// Changes control register bits inside a guarded region and turns its result around: 0 from
// GuardedRegion becomes 1, meaning success, and anything else becomes 0.
int DCU3Manager::Guarded(std::uint32_t clear, std::uint32_t set) {
    return GuardedRegion([&] { WordIO(Reg(kControl), clear, set); }) == 0 ? 1 : 0;
}

int DCU3Manager::ReleaseStall() {
    Trace("DCU3Manager::ReleaseStall()\n");
    return GuardedRegion([&] {
               // The capture blocks have to be configured while the processor is still stalled.
               // Once the stall bit is clear, it could reach an event before they are ready.
               EnableCaptureBlocks();
               WordIO(Reg(kControl), kCtlStall, 0);
           }) == 0
               ? 1
               : 0;
}

int DCU3Manager::Stall() {
    Trace("DCU3Manager::Stall()\n");
    return Guarded(0, kCtlStall);
}

int DCU3Manager::TakeTrap() {
    Trace("DCU3Manager::TakeTrap()\n");
    return Guarded(0, kCtlTakeTrap);
}

int DCU3Manager::ReleaseStallAndTakeTrap() {
    Trace("DCU3Manager::ReleaseStallAndTakeTrap()\n");
    return GuardedRegion([&] {
               EnableCaptureBlocks();
               // One call drops the stall and requests the trap, so this code makes no separate
               // release that would let the processor run on before the trap is asked for.
               WordIO(Reg(kControl), kCtlStall, kCtlTakeTrap);
           }) == 0
               ? 1
               : 0;
}

void DCU3Manager::PrepareForRelease() {
    Trace("DCU3Manager::PrepareForRelease()\n");
    EnableCaptureBlocks();
}

int DCU3Manager::IsStoppedState() { return (PeekWord(Reg(kControl)) & kCtlStall) ? 1 : 0; }

// The step bit stays set in the unit until OnStepped clears it, so the two calls belong together
// as a pair.
void DCU3Manager::SetupSingleStep() {
    Trace("DCU3Manager::SetupSingleStep()\n");
    stepping_ = true;
    WordIO(Reg(kControl), 0, kCtlStep);
}

void DCU3Manager::OnStepped() {
    Trace("DCU3Manager::OnStepped()\n");
    stepping_ = false;
    WordIO(Reg(kControl), kCtlStep, 0);
}

void DCU3Manager::SetTargetPokeEnable(int on) {
    WordIO(Reg(kControl), on ? 0 : kCtlPokeEnable, on ? kCtlPokeEnable : 0);
}

void DCU3Manager::SetTargetPeekEnable(int on) {
    WordIO(Reg(kControl), on ? 0 : kCtlPeekEnable, on ? kCtlPeekEnable : 0);
}

void DCU3Manager::SetSignallingViaTAP() {
    Trace("DCU3Manager::SetSignallingViaTAP()\n");
    WordIO(Reg(kSignalling), 0, kSigViaTap);
}

void DCU3Manager::Disconnect() { Trace("DCU3Manager::Disconnect()\n"); }
void DCU3Manager::WriteLock(int) {}
void DCU3Manager::CancelWriteLock(int) {}
// Returns 0 without storing through the output pointer, so a caller must not use that word
// afterwards.
int DCU3Manager::PeekDcuWord(std::uint32_t, int, std::uint32_t *) { return 0; }
int DCU3Manager::PokeDcuWord(std::uint32_t, int, std::uint32_t) { return 0; }
int DCU3Manager::StallForAccess() { return 0; }
// There is nothing left to clear here, because FindEventMatch already clears the matched bit of
// the event it reports.
int DCU3Manager::ClearEventMatch() { return 1; }

// The sum is formed in 64 bits because a window at the top of the address space would wrap in 32
// bits. IsDcuRange does the same for its own end address.
int DCU3Manager::IsDcuAddress(std::uint32_t address) {
    return address >= base_ && std::uint64_t{address} < std::uint64_t{base_} + kWindow ? 1 : 0;
}

int DCU3Manager::IsDcuRange(std::uint32_t address, std::uint32_t length) {
    return address >= base_ && std::uint64_t{address} + length < std::uint64_t{base_} + kWindow ? 1 : 0;
}

// ---- Jump trace ----

void DCU3Manager::JumptraceSoftReset() { PokeWord(Reg(kJumpTrace), kJtSoftReset); }

// The size is in words, and traceEnd_ is the address of the last word, not the one after it. Start
// 0x1002 with size 16 gives a start of 0x1000 and an end of 0x103C. The size must be at least 1,
// or the end would lie before the start.
void DCU3Manager::SetJumpTraceBuffer(std::uint32_t start, std::uint32_t size) {
    traceStart_ = start & ~3u;
    traceSize_ = size;
    traceEnd_ = traceStart_ + 4 * size - 4;
    PokeWord(Reg(kBufferStart), traceStart_);
    PokeWord(Reg(kWritePointer), traceStart_);
    PokeWord(Reg(kBufferEnd), traceEnd_);
}

// Bit 2 of the mode stores jump targets and bit 1 stores jump sources, so mode 6 records both.
// Both register bits are cleared first, which lets a new mode replace an old one.
void DCU3Manager::SetJumpTraceMode(int mode) {
    storeTo_ = (mode & 4) != 0;
    storeFrom_ = (mode & 2) != 0;
    WordIO(Reg(kJumpTrace), jumptrace::kStoreFrom | jumptrace::kStoreTo,
           (storeTo_ ? jumptrace::kStoreTo : 0) | (storeFrom_ ? jumptrace::kStoreFrom : 0));
}

// A nonzero value is recorded for ClearJTFull but writes no register.
void DCU3Manager::SetJumpTraceStall(int stall) {
    traceStall_ = stall;
    if (stall == 0)
        WordIO(Reg(kJumpTrace), 0, kJtNoStall);
}

// Programs the trace without starting it; that takes EnableJumpTrace or a trace start event. The
// arguments are kept so that ClearJTFull can repeat the whole setup.
int DCU3Manager::SetJumpTrace(std::uint32_t base, std::uint32_t size, int mode, int kind, int whenFull,
                              int stall) {
    Trace("DCU3Manager::SetJumpTrace(0x%08x, %d, %d, %d, %d, %d)\n", base, static_cast<int>(size), mode, kind,
          whenFull, stall);
    // The reset overwrites the whole jump-trace register, so it must come before the steps below,
    // which add their bits one by one.
    JumptraceSoftReset();
    SetJumpTraceBuffer(base, size);
    SetJumpTraceMode(mode);
    traceMode_ = mode;
    SetJumpTraceStall(stall);
    traceKind_ = kind;
    // Kinds 0 to 3 select bits 9 to 12, so kind 2 sets 0x800. Other kinds set no bit.
    if (kind >= 0 && kind <= 3)
        WordIO(Reg(kJumpTrace), 0, 1u << (9 + kind));
    whenFull_ = whenFull;
    // Values 0 and 1 program the unit alike; other values leave these bits unset.
    if (whenFull == 0 || whenFull == 1)
        WordIO(Reg(kJumpTrace), 0, (1u << 2) | kJtSignalFull);
    traceConfigured_ = true;
    return 1;
}

void DCU3Manager::EnableJumpTrace() {
    Trace("DCU3Manager::EnableJumpTrace()\n");
    WordIO(Reg(kJumpTrace), 0, kJtEnabled);
}

void DCU3Manager::DisableJumpTrace() {
    Trace("DCU3Manager::DisableJumpTrace()\n");
    WordIO(Reg(kJumpTrace), kJtEnabled, 0);
}

int DCU3Manager::IsTracingEnabled() {
    return traceConfigured_ && (PeekWord(Reg(kJumpTrace)) & kJtEnabled) ? 1 : 0;
}

int DCU3Manager::IsTraceBufferSetup() { return traceConfigured_ ? 1 : 0; }

int DCU3Manager::IsTraceBufferFull() { return (PeekWord(Reg(kJumpTrace)) & kJtFull) ? 1 : 0; }

int DCU3Manager::TraceOnImmediate() {
    Trace("DCU3Manager::TraceOnImmediate()\n");
    if (!traceConfigured_)
        return DCU_ERR_NO_TRACE_BUFFER;
    // DCU_NO_EVENT is the success result here, since switching the trace on directly takes up no
    // event.
    EnableJumpTrace();
    return DCU_NO_EVENT;
}

int DCU3Manager::TraceOffImmediate() {
    Trace("DCU3Manager::TraceOffImmediate()\n");
    if (!traceConfigured_)
        return DCU_ERR_NO_TRACE_BUFFER;
    DisableJumpTrace();
    // Dropping the setup means that TraceOnImmediate fails until SetJumpTrace has run again.
    traceConfigured_ = false;
    return DCU_NO_EVENT;
}

void DCU3Manager::TraceReset() {
    Trace("DCU3Manager::TraceReset()\n");
    PokeWord(Reg(kJumpTrace), 0);
    traceConfigured_ = false;
}

// Restarts a full trace and lets the processor go on. The stall bit is clear on return, even if it
// was set on entry, and words not yet fetched with TraceGetTrace are lost because the write
// pointer returns to the start.
void DCU3Manager::ClearJTFull() {
    Trace("DCU3Manager::ClearJTFull()\n");
    if (!traceConfigured_) {
        WordIO(Reg(kControl), kCtlStall, 0);
        return;
    }
    // The processor is held while the trace registers are rewritten, so that it does not run with
    // a half-programmed trace.
    WordIO(Reg(kControl), 0, kCtlStall);
    SetJumpTrace(traceStart_, traceSize_, traceMode_, traceKind_, whenFull_, traceStall_);
    EnableJumpTrace();
    WordIO(Reg(kControl), kCtlStall, 0);
}

// Keeps a write pointer read from the unit inside the buffer, so a stray value cannot cause reads
// elsewhere. With start 0x1000 and 16 words, 0x1047 is first cut to 0x1044 and then limited to
// 0x1040.
std::uint32_t DCU3Manager::ClampPointer(std::uint32_t pointer) const {
    pointer &= ~3u;
    std::uint32_t limit = traceStart_ + 4 * traceSize_; // one past the last word
    return std::clamp(pointer, traceStart_, limit);
}

// Copies target words behind those already in the decoder and tells whether there is room for
// more. An empty or reversed span copies nothing, and words beyond the decoder's capacity are
// dropped.
bool DCU3Manager::AppendBufferWords(std::uint32_t from, std::uint32_t to, std::uint32_t *count) {
    std::uint32_t room = static_cast<std::uint32_t>(JumpTraceDecoder::kDataWords) - *count;
    std::uint32_t words = std::min(to > from ? (to - from) / 4 : 0, room);
    if (words > 0) {
        auto *bytes = reinterpret_cast<std::uint8_t *>(decoder_->data.data() + *count);
        // After a failed read the count stays put, so the bytes that may have arrived are not
        // treated as trace data.
        if (!PeekBytes(from, 4 * words, bytes, 0))
            return *count < JumpTraceDecoder::kDataWords;
        // Target memory is little-endian.
        for (std::uint32_t i = 0; i < words; ++i) {
            // The conversion happens in place. It works because all four bytes of a word are read
            // before that word is stored, and it gives the same result on hosts of either byte
            // order.
            const std::uint8_t *b = bytes + 4 * i;
            decoder_->data[*count + i] =
                static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
                static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
        }
        *count += words;
    }
    return *count < JumpTraceDecoder::kDataWords;
}

// Collects the words in the order they were recorded. There are three cases: a buffer that stopped
// when full and may have more data waiting, one that has not wrapped, and one that has wrapped.
void DCU3Manager::ReadTraceBuffer(std::uint32_t status) {
    std::uint32_t count = 0;
    const std::uint32_t limit = traceStart_ + 4 * traceSize_;
    const std::uint32_t jt = Reg(kJumpTrace);
    if ((status & kJtStopModes) && (status & kJtFull)) {
        // The full buffer has to be copied before the unit may continue, because the words still
        // waiting are then read from traceStart_ again.
        bool room = AppendBufferWords(traceStart_, limit, &count);
        // The stall is set unless the unit already holds the processor, so that no new jumps
        // arrive during the drain. This method does not lift it again.
        if (((PeekWord(Reg(kControl)) >> kCtlUnitHoldShift) & 3) == 0)
            WordIO(Reg(kControl), 0, kCtlStall);
        // The full signal is off during the drain, since the buffer can fill again there, and is
        // switched back on after the loop.
        WordIO(jt, kJtSignalFull, 0);
        int reads = 0;
        // Each round lets the unit write more of its waiting data, then copies what arrived. The
        // loop ends when nothing waits, the decoder is full or the read limit is reached, so a
        // status bit that stays set cannot hang the debugger.
        while (room && (status & kJtDataToWrite) && reads < kStatusReadLimit) {
            WordIO(jt, kJtFull, kJtContinue);
            do {
                status = PeekWord(jt);
                ++reads;
            } while ((status & kJtDataToWrite) && !(status & kJtFull) && reads < kStatusReadLimit);
            // If the buffer filled again, all of it is new; otherwise the words before the write
            // pointer are.
            std::uint32_t end = (status & kJtFull) ? limit : ClampPointer(PeekWord(Reg(kWritePointer)));
            room = AppendBufferWords(traceStart_, end, &count);
            status = PeekWord(jt);
            ++reads;
        }
        WordIO(jt, 0, kJtSignalFull);
    } else if (!(status & kJtWrapped)) {
        AppendBufferWords(traceStart_, ClampPointer(PeekWord(Reg(kWritePointer))), &count);
    } else {
        // In a wrapped buffer the oldest word sits at the write pointer. With 16 words from 0x1000
        // and the pointer at 0x1010, the 12 words up to 0x103C come first, followed by the 4 from
        // 0x1000.
        std::uint32_t pointer = ClampPointer(PeekWord(Reg(kWritePointer)));
        if (AppendBufferWords(pointer, limit, &count))
            AppendBufferWords(traceStart_, pointer, &count);
        // The earliest jumps have been overwritten, so decoding works back from the last jump
        // address, which TraceGetTrace reads.
        decoder_->SetBackward();
    }
    decoder_->wordsLeft = count;
    // The partial word's byte count is the one of the last status read.
    decoder_->status = (decoder_->status & ~(3u << jumptrace::kPartialCountShift)) |
                       (status & (3u << jumptrace::kPartialCountShift));
}

// Returns the number of bytes stored in out. The decoder must be initialised before
// ReadTraceBuffer fills it, and its address and partial word are set after that.
int DCU3Manager::TraceGetTrace(std::uint32_t *out, int maxbytes, int) {
    Trace("DCU3Manager::TraceGetTrace(%d)\n", maxbytes);
    const std::uint32_t jt = Reg(kJumpTrace);
    std::uint32_t status = PeekWord(jt);
    // Waits for the unit to finish writing to memory. A unit stopped on a full buffer is left out,
    // because ReadTraceBuffer has to tell it to continue. The count starts at 1 for the read
    // above.
    for (int reads = 1; (status & kJtDataToWrite) && !((status & kJtStopModes) && (status & kJtFull)) &&
                        reads < kStatusReadLimit;
         ++reads) {
        Trace("jtr Busy loop on DCU3_MASK_JUMPTRACE_DATA_TO_WRITE!\n");
        status = PeekWord(jt);
    }
    decoder_->Init(traceSize_);
    decoder_->status = status;
    ReadTraceBuffer(status);
    decoder_->address = decoder_->backward ? PeekWord(Reg(kLastJump)) : 0;
    decoder_->third = 0;
    // Read after the drain, so that it goes with the partial byte count of the last status.
    decoder_->currentWord = PeekWord(Reg(kPartialWord));
    // Rounds down to whole words: 10 bytes give room for 2 words, and a negative size gives none.
    int capacity = maxbytes > 0 ? maxbytes / 4 : 0;
    int words =
        decoder_->backward ? decoder_->DecodeBackward(out, capacity) : decoder_->DecodeForward(out, capacity);
    return words * 4;
}

// ---- Events ----

bool DCU3Manager::IsTriggerOutCompatible(int triggerOut) const {
    return triggerOut == kTriggerOutNone || triggerOutType_ == kTriggerOutNone ||
           triggerOutType_ == triggerOut;
}

// The output type is one setting for the whole unit, so the first event that uses it fixes it for
// the others. IsTriggerOutCompatible turns away a different type until ForgetTriggerOut has
// released it.
void DCU3Manager::WriteTriggerOut(int triggerOut) {
    if (triggerOut == triggerOutType_)
        return;
    triggerOutType_ = triggerOut;
    std::uint32_t bits = triggerOut == kTriggerOutPulse   ? 1u << kSigTriggerOutShift
                         : triggerOut == kTriggerOutLevel ? 2u << kSigTriggerOutShift
                                                          : 0;
    WordIO(Reg(kSignalling), kSigTriggerOut, bits);
}

bool DCU3Manager::TriggerOutInUse() const {
    for (const CompareEntry &e : compare_.entries)
        if (e.BlockInUse && e.triggerOut)
            return true;
    for (const TriggerInUsage &u : triggerIn_.varBlockUsage)
        if (u.BlockInUse && u.triggerOut)
            return true;
    return false;
}

// The type is released when the last event that drives the output is gone. Callers must clear
// their own entry first, or TriggerOutInUse would still find it.
void DCU3Manager::ForgetTriggerOut() {
    if (TriggerOutInUse())
        return;
    WordIO(Reg(kSignalling), kSigTriggerOut, 0);
    triggerOutType_ = kTriggerOutNone;
}

// Writes the relations of an event straight away but returns the action bits, which the caller has
// to put into the control word. Without a jump-trace engine, the engine relations fall away
// because EnableDisableSet ignores DCU_NO_EVENT.
std::uint32_t DCU3Manager::SetupCompareActionSeq(int id, int action, int enableId, int disableId,
                                                 int triggerOut) {
    std::uint32_t bits = 0;
    int engine = jtr_.numBlocks > 0 ? jtr_.id_min : DCU_NO_EVENT;
    if (action == kActionStop) {
        bits = kEvStop;
    } else if (action == kActionTraceStart) {
        // A trace start works through relations alone and adds no control bits. The event goes
        // into the engine's enable word and into its own disable word.
        EnableDisableSet(id, engine, kEnable);
        EnableDisableSet(id, id, kDisable);
    } else if (action == kActionTraceStop) {
        EnableDisableSet(id, engine, kDisable);
        bits = kEvTraceStop;
    }
    if (triggerOut != kTriggerOutNone) {
        bits |= kEvSignal;
        WriteTriggerOut(triggerOut);
    }
    // If both ids name the same event, the second call takes the bit out of the enable word and
    // the disable relation remains.
    EnableDisableSet(id, enableId, kEnable);
    EnableDisableSet(id, disableId, kDisable);
    return bits;
}

// Packs plain breakpoints two to a unit. On an empty set of units the first address gets id_min,
// the second id_min + 1 in the same unit, and the third id_min + 2 in the next. Addresses are not
// compared, so the same address set twice takes two halves.
int DCU3Manager::SetupShared(std::uint32_t address) {
    for (int i = 0; i < compare_.numBlocks; ++i) {
        CompareEntry &e = compare_.entries[static_cast<std::size_t>(i)];
        int id = compare_.id_min + 2 * i;
        // A unit in use qualifies only when it holds plain enabled breakpoints (stop, nothing else).
        bool qualifies = !e.BlockInUse || (e.compare == kCompareCode && e.action == kActionStop &&
                                           (e.properties & ~kFreeProperties) == (kEvEnabled | kEvStop) &&
                                           !e.triggerOut && !IsSequencingEvent(id) && !IsSequenced(id));
        if (!qualifies)
            continue;
        int result;
        if (e.valueA == kFreeValue) {
            e.valueA = address;
            PokeWord(CompareReg(i, 1), address);
            result = id;
        } else if (e.valueB == kFreeValue) {
            e.valueB = address;
            PokeWord(CompareReg(i, 2), address);
            result = id + 1;
        } else {
            continue;
        }
        // The control word and entry are set up once, by the first breakpoint in the unit. The
        // second one finds the unit enabled and needs nothing but its address.
        if (!e.BlockInUse) {
            e.properties = kEvEnabled | kEvStop;
            PokeWord(CompareReg(i, 0), e.properties);
            PokeWord(CompareReg(i, 2), kFreeValue);
            e.BlockInUse = 1;
            e.compare = kCompareCode;
            e.action = kActionStop;
        }
        return result;
    }
    return DCU_ERR_RESOURCE;
}

// Returns the new event id or an error code. The checks come before any register write, so a
// refused request leaves the unit unchanged.
int DCU3Manager::SetupCompare(int compareType, std::uint32_t address, std::uint32_t upper,
                              std::uint32_t value, std::uint32_t valueMask, int count, int invert, int ranged,
                              int enabled, int action, int enableId, int disableId, int triggerOut, int,
                              int) {
    Trace("DCU3Manager::SetupCompare(%d, 0x%08x, 0x%08x, 0x%08x, 0x%x, %d, %d, %d, %d, %d, %d, %d, %d)\n",
          compareType, address, upper, value, valueMask, count, invert, ranged, enabled, action, enableId,
          disableId, triggerOut);
    if (enableId != DCU_NO_EVENT && !EnableDisableValid(enableId))
        return DCU_ERR_ENABLE_EVENT;
    if (disableId != DCU_NO_EVENT && !EnableDisableValid(disableId))
        return DCU_ERR_DISABLE_EVENT;
    if (count > kMaxCount)
        return DCU_ERR_COUNT_LIMIT;
    if (!IsTriggerOutCompatible(triggerOut))
        return DCU_ERR_TRIGGER_OUT;
    // The count and the range end both go into the second value register, so one event cannot have
    // both.
    if ((invert || ranged) && count > 1)
        return DCU_ERR_RANGE_AND_COUNT;
    if (jtr_.numBlocks > 0 && IsTraceAction(action)) {
        if (!EnableDisableValid(jtr_.id_min))
            return DCU_ERR_RESOURCE;
        if (!traceConfigured_)
            return DCU_ERR_NO_TRACE_BUFFER;
    }
    // A trigger input takes its action, trigger output and relations from the request; address,
    // count and range do not reach it.
    if (compareType == kCompareTriggerIn)
        return SetupTriggerIn(action, triggerOut, enableId, disableId);
    if (compareType < kCompareCode || compareType > kCompareDataValueWatch)
        return DCU_ERR_RESOURCE;

    // An enabled stop with no extras can share a unit. Anything else needs a whole one, because
    // the control word and the event bit apply to both halves.
    if (compareType == kCompareCode && action == kActionStop && count <= 1 && !ranged && !invert && enabled &&
        enableId == DCU_NO_EVENT && disableId == DCU_NO_EVENT && triggerOut == kTriggerOutNone)
        return SetupShared(address);

    auto free = std::find_if(compare_.entries.begin(), compare_.entries.end(),
                             [](const CompareEntry &e) { return !e.BlockInUse; });
    if (free == compare_.entries.end())
        return DCU_ERR_RESOURCE;
    int unit = static_cast<int>(free - compare_.entries.begin());
    int id = compare_.id_min + 2 * unit;
    // Relations need an event bit, and EnableDisableSet would skip them silently without one, so
    // the request fails here instead.
    if ((enableId != DCU_NO_EVENT || disableId != DCU_NO_EVENT || IsTraceAction(action)) &&
        sequence_event_bit(id) == 0)
        return DCU_ERR_RESOURCE;

    // The low four mask bits move to bits 8 to 11, so a mask of 0xF gives 0xF00.
    std::uint32_t control = (enabled ? kEvEnabled : 0) | (valueMask & 0xF) << 8;
    bool hasB = true;
    std::uint32_t valueB = kFreeValue;
    // Picks the one meaning that the second value register has for this event. A range end is
    // stored as the address after it: upper 0x10F is written as 0x110.
    if (count > 1)
        valueB = static_cast<std::uint32_t>(count);
    else if (compareType == kCompareDataValueWatch)
        valueB = value;
    else if (ranged || invert)
        valueB = upper + 1;
    else
        hasB = false;
    if (compareType == kCompareCode) {
        control |= count > 1 ? kEvCounter : invert ? kEvInverted : ranged ? kEvRange : 0;
    } else if (compareType == kCompareDataValueWatch) {
        control |= kEvDataCompare | kEvWrite;
    } else {
        // A data watch keeps kEvDataCompare in each of these forms, which also tells
        // RemoveCompare's neighbours in this class that the second value is no breakpoint address.
        if (count > 1) {
            control |= kEvDataCompare | kEvCounter;
        } else if (invert) {
            control |= kEvDataCompare | kEvInverted;
        } else {
            control |= kEvDataCompare | kEvRange;
            valueB = upper + 1; // a watch always covers [address, upper]
            hasB = true;
        }
        control |= compareType == kCompareReadWatch    ? kEvRead
                   : compareType == kCompareWriteWatch ? kEvWrite
                                                       : kEvRead | kEvWrite;
    }

    CompareEntry &e = *free;
    e.valueA = address;
    PokeWord(CompareReg(unit, 1), address);
    if (hasB) {
        e.valueB = valueB;
        PokeWord(CompareReg(unit, 2), valueB);
    }
    // The addresses and relations are in place before the control word is written below. That word
    // can hold the enable bit, and the event must not become active with values left from before.
    control |= SetupCompareActionSeq(id, action, enableId, disableId, triggerOut);
    e.BlockInUse = 1;
    e.compare = compareType;
    e.action = action;
    e.properties = control;
    e.triggerOut = triggerOut != kTriggerOutNone;
    PokeWord(CompareReg(unit, 0), control);
    return id;
}

// Takes the first free trigger input, and the event is enabled at once whatever the caller's
// enabled argument was.
int DCU3Manager::SetupTriggerIn(int action, int triggerOut, int enableId, int disableId) {
    auto &usage = triggerIn_.varBlockUsage;
    auto free =
        std::find_if(usage.begin(), usage.end(), [](const TriggerInUsage &u) { return !u.BlockInUse; });
    if (free == usage.end())
        return DCU_ERR_RESOURCE;
    int i = static_cast<int>(free - usage.begin());
    free->properties =
        SetupCompareActionSeq(free->usageblock_id, action, enableId, disableId, triggerOut) | kEvEnabled;
    free->BlockInUse = 1;
    free->action = action;
    free->triggerOut = triggerOut != kTriggerOutNone;
    PokeWord(triggerIn_.RegisterAddress(i), free->properties);
    return free->usageblock_id;
}

// Returns 1 when the event is enabled and 0 for an unused or unknown id. Either id of a compare
// unit works on the whole unit, as there is one enable bit.
int DCU3Manager::EnableCompare(int id) {
    Trace("DCU3Manager::EnableCompare(%d)\n", id);
    if (triggerIn_.Holds(id)) {
        int i = triggerIn_.Offset(id);
        TriggerInUsage &u = triggerIn_.varBlockUsage[static_cast<std::size_t>(i)];
        if (!u.BlockInUse)
            return 0;
        u.properties |= kEvEnabled;
        PokeWord(triggerIn_.RegisterAddress(i), u.properties);
        return 1;
    }
    if (compare_.Holds(id)) {
        int unit = compare_.Offset(id);
        CompareEntry &e = compare_.entries[static_cast<std::size_t>(unit)];
        if (!e.BlockInUse)
            return 0;
        WordIO(CompareReg(unit, 0), 0, kEvEnabled);
        e.properties |= kEvEnabled;
        return 1;
    }
    return 0;
}

// Switches an event off but keeps its unit, values and relations, so EnableCompare can bring it
// back.
int DCU3Manager::DisableCompare(int id) {
    Trace("DCU3Manager::DisableCompare(%d)\n", id);
    if (triggerIn_.Holds(id)) {
        int i = triggerIn_.Offset(id);
        TriggerInUsage &u = triggerIn_.varBlockUsage[static_cast<std::size_t>(i)];
        u.properties &= ~kEvEnabled;
        PokeWord(triggerIn_.RegisterAddress(i), u.properties);
        return 1;
    }
    if (compare_.Holds(id)) {
        int unit = compare_.Offset(id);
        CompareEntry &e = compare_.entries[static_cast<std::size_t>(unit)];
        if (!e.BlockInUse)
            return 0;
        // With no kind bit set, two filled values are two breakpoints. Clearing the common enable
        // bit would silence the other one too, so the call is refused. A count or range also fills
        // both values, but its kind bit lets it pass.
        if (e.valueA != kFreeValue && e.valueB != kFreeValue && (e.properties & kEvKindBits) == 0)
            return 0; // two breakpoints share the unit
        WordIO(CompareReg(unit, 0), kEvEnabled, 0);
        e.properties &= ~kEvEnabled;
        return 1;
    }
    return 0;
}

// Returns the id on success. For a shared unit it frees the half that the id names, and the unit
// itself is released when both halves are free.
int DCU3Manager::RemoveCompare(int id) {
    Trace("DCU3Manager::RemoveCompare(%d)\n", id);
    if (triggerIn_.Holds(id)) {
        int i = triggerIn_.Offset(id);
        TriggerInUsage &u = triggerIn_.varBlockUsage[static_cast<std::size_t>(i)];
        bool hadTriggerOut = u.BlockInUse && u.triggerOut;
        u.BlockInUse = 0;
        u.properties = 0;
        u.triggerOut = false;
        PokeWord(triggerIn_.RegisterAddress(i), 0);
        RemoveEnableDisableValid(id);
        if (hadTriggerOut)
            ForgetTriggerOut();
        return id;
    }
    if (!compare_.Holds(id))
        return DCU_ERR_RESOURCE;
    int unit = compare_.Offset(id);
    CompareEntry &e = compare_.entries[static_cast<std::size_t>(unit)];
    // An even distance from id_min names valueA and an odd one valueB.
    bool first = (id - compare_.id_min) % 2 == 0;
    bool both;
    // Decides whether one event owns both values. A code event does when it has a kind bit, for a
    // count or a range; a watch does in any case.
    if (e.compare == kCompareCode)
        both = (e.properties & kEvKindBits) != 0;
    else if (e.compare >= kCompareReadWatch && e.compare <= kCompareDataValueWatch)
        both = true;
    else
        return DCU_ERR_RESOURCE;
    if (both || first) {
        e.valueA = kFreeValue;
        PokeWord(CompareReg(unit, 1), kFreeValue);
    }
    if (both || !first) {
        e.valueB = kFreeValue;
        PokeWord(CompareReg(unit, 2), kFreeValue);
    }
    if (e.valueA == kFreeValue && e.valueB == kFreeValue) {
        // The flag is saved because the reset below wipes it, and the reset has to come before
        // ForgetTriggerOut looks for remaining users.
        bool hadTriggerOut = e.BlockInUse && e.triggerOut;
        PokeWord(CompareReg(unit, 0), 0);
        e = CompareEntry{};
        e.properties = 0;
        RemoveEnableDisableValid(compare_.id_min + 2 * unit);
        if (hadTriggerOut)
            ForgetTriggerOut();
    }
    return id;
}

// Reports one match per call, compare units before trigger inputs and lower numbers first. A
// shared unit is reported under its first id, whichever address was hit. With no match, neither
// output is written.
int DCU3Manager::FindEventMatch(int *id, std::uint32_t *matchAddress) {
    Trace("DCU3Manager::FindEventMatch()\n");
    std::uint32_t status = PeekWord(Reg(kCompareStatus));
    // Bit n of the status stands for unit n, so the search stops at 32, where the shift would no
    // longer be valid.
    for (int unit = 0; unit < compare_.numBlocks && unit < 32; ++unit) {
        CompareEntry &e = compare_.entries[static_cast<std::size_t>(unit)];
        if (!e.BlockInUse || !(status & (1u << unit)))
            continue;
        *id = compare_.id_min + 2 * unit;
        WordIO(CompareReg(unit, 0), kEvMatched, 0);
        // A code breakpoint returns without setting matchAddress. For a watch, which may cover
        // many addresses, the value comes from capture block 0, or from the start of the watch if
        // there is no such block.
        if (e.compare == kCompareCode)
            return kMatchCodeBreakpoint;
        *matchAddress = capture_.NumPreAssignedBlocks() > 0 ? PeekWord(CaptureReg(0, 1)) : e.valueA;
        return kMatchWatchpoint;
    }
    status = PeekWord(Reg(kTriggerInStatus));
    for (int i = 0; i < triggerIn_.numBlocks && i < 32; ++i) {
        const TriggerInUsage &u = triggerIn_.varBlockUsage[static_cast<std::size_t>(i)];
        if (!u.BlockInUse || !(status & (1u << i)))
            continue;
        *id = u.usageblock_id;
        WordIO(triggerIn_.RegisterAddress(i), kEvMatched, 0);
        return kMatchTriggerIn;
    }
    return kMatchNone;
}

// Finds out why the trace stopped and remembers the event for ClearTraceEventMatch, without
// clearing anything in the unit. The output stopKind is written only when a trace has been set up.
int DCU3Manager::FindTraceEventMatch(int *id, std::uint32_t *address, int *stopKind, int *full) {
    Trace("DCU3Manager::FindTraceEventMatch()\n");
    matchedTraceEvent_ = DCU_NO_EVENT;
    *full = 0;
    int kind = kMatchNone;
    if (traceConfigured_) {
        *full = (PeekWord(Reg(kTraceEventStatus)) & kTraceFull) ? 1 : 0;
        // A full buffer takes precedence over trace stop events and is reported under the id of
        // the jump-trace engine.
        if (*full) {
            matchedTraceEvent_ = jtr_.numBlocks > 0 ? jtr_.id_min : DCU_NO_EVENT;
            *stopKind = 2;
            kind = kMatchTraceBufferFull;
        } else {
            *stopKind = 1;
            std::uint32_t status = PeekWord(Reg(kCompareStatus));
            for (int unit = 0; unit < compare_.numBlocks && unit < 32 && kind == kMatchNone; ++unit) {
                const CompareEntry &e = compare_.entries[static_cast<std::size_t>(unit)];
                if (e.BlockInUse && e.action == kActionTraceStop && (status & (1u << unit))) {
                    matchedTraceEvent_ = compare_.id_min + 2 * unit;
                    kind = kMatchCodeBreakpoint;
                }
            }
            if (kind == kMatchNone) {
                status = PeekWord(Reg(kTriggerInStatus));
                for (int i = 0; i < triggerIn_.numBlocks && i < 32 && kind == kMatchNone; ++i) {
                    const TriggerInUsage &u = triggerIn_.varBlockUsage[static_cast<std::size_t>(i)];
                    if (u.BlockInUse && u.action == kActionTraceStop && (status & (1u << i))) {
                        matchedTraceEvent_ = u.usageblock_id;
                        kind = kMatchTriggerIn;
                    }
                }
            }
        }
    }
    *id = matchedTraceEvent_;
    *address = kFreeValue;
    return kind;
}

// Depends on an earlier FindTraceEventMatch: if that call found no event, nothing is written and
// the result is 0. A second call in a row also returns 0, because the remembered event is dropped.
int DCU3Manager::ClearTraceEventMatch() {
    Trace("DCU3Manager::ClearTraceEventMatch()\n");
    if (matchedTraceEvent_ == DCU_NO_EVENT)
        return 0;
    WordIO(Reg(kSignalling), kSigTraceEvent, 0);
    matchedTraceEvent_ = DCU_NO_EVENT;
    return 1;
}

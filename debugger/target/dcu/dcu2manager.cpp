/*
 * Drives the debug unit of a core through its memory-mapped control words: stalling and trapping
 * the core, hardware breakpoints and watchpoints, single stepping, and tracing jumps into a
 * buffer. SetupCompare claims a resource in the host-side tables, programs its words and returns
 * an id; the enable, disable and remove calls take that id and keep tables and target in step. The
 * four breakpoint registers work as two pairs with one properties word each, which decides what
 * may share a pair. Tracing needs SetJumpTrace to have set every part of the buffer first. A match
 * is found by one of the Find calls, which remembers its source for the matching Clear call.
 */
#include "debugger/target/dcu/dcu2manager.h"

#include "support/base/exceptions.h"

#include <algorithm>

using namespace dcu2;

namespace {

// Indexes into setUp_, one for each part of the trace buffer's configuration. IsTraceBufferSetup
// is true only when all five are set.
enum SetUpFlag { kSetUpMode, kSetUpWhenFull, kSetUpSize, kSetUpBase, kSetUpStall };

// Buffer sizes in words, ascending. The index is the code written to bits 24 to 26 of the jump
// trace properties, so the order can't change.
constexpr std::uint32_t kSizes[8] = {1, 2, 16, 64, 256, 1024, 4096, 16384};

// Source bits of the properties words and SIGNALLING.
constexpr int kSourceTriggerIn = 0;
// Pairs 1 and 2 use their own number as the source bit, which fills the gap between 0 and 3. Bit n
// of a properties word links source n as an enabler and bit 8 + n as a disabler; the signalling
// and status words number their sources the same way.
constexpr int kSourceWatchpoint = 3;

} // namespace

DCU2Manager::DCU2Manager() { Init(); }

// id must be 0 to 3; it is used as an index without a check.
std::uint32_t DCU2Manager::RegisterAddress(int id) {
    static constexpr std::uint32_t kRegisters[4] = {kBreakpoint1, kBreakpoint2, kBreakpoint3, kBreakpoint4};
    return kRegisters[id];
}

// kNone and kFull have no properties word of their own and give 0, which ClearEventMatch takes to
// mean that there is nothing to clear.
std::uint32_t DCU2Manager::SourceProps(Source source) {
    switch (source) {
    case Source::kPair1:
        return kBreakpoint1Props;
    case Source::kPair2:
        return kBreakpoint3Props;
    case Source::kWatchpoint:
        return kWatchpointProps;
    case Source::kTriggerIn:
        return kTriggerInProps;
    default:
        return 0;
    }
}

// Resets the tables on the host only and writes nothing to the target, which is why the
// constructor can call it. Reset clears the unit's words first and then calls this.
void DCU2Manager::Init() {
    Trace("DCU2Manager::Init()\n");
    for (RegisterState &r : registers_)
        r = RegisterState{};
    pair2Held_ = false;
    watch_ = Use::kNone;
    watchKind_ = -1;
    watchEnabled_ = true;
    triggerIn_ = Use::kNone;
    std::fill(std::begin(triggerOut_), std::end(triggerOut_), 0);
    eventSource_ = traceSource_ = Source::kNone;
    stepping_ = false;
    std::fill(std::begin(setUp_), std::end(setUp_), false);
    storeFrom_ = storeTo_ = false;
    downloads_ = 0;
}

void DCU2Manager::Reset() {
    Trace("DCU2Manager::Reset()\n");
    PokeWord(kSignalling, 0);
    const std::uint32_t props[3] = {kBreakpoint1Props, kBreakpoint3Props, kWatchpointProps};
    const std::uint32_t first[3] = {kBreakpoint1, kBreakpoint3, kWatchpointLo};
    for (int i = 0; i < 3; ++i) {
        // The properties go to 0 before the addresses change, so the unit isn't comparing while
        // its registers are being rewritten. The second address register lies 4 bytes after the
        // first.
        PokeWord(props[i], 0);
        PokeWord(first[i], kNoAddress);
        PokeWord(first[i] + 4, kNoAddress);
    }
    PokeWord(kJumpTraceProps, 0);
    Init();
}

// Switches all sources off by zeroing their properties. The address registers and the tables on
// the host keep their values.
void DCU2Manager::Disconnect() {
    Trace("DCU2Manager::Disconnect()\n");
    for (std::uint32_t props :
         {kTriggerInProps, kBreakpoint1Props, kBreakpoint3Props, kWatchpointProps, kJumpTraceProps})
        PokeWord(props, 0);
}

// Turns an exception from the target access into a return of 0, so the stall and trap calls report
// failure instead of unwinding into their caller.
int DCU2Manager::Guarded(std::uint32_t clear, std::uint32_t set) {
    return GuardedRegion([&] { WordIO(kControl, clear, set); }) == 0 ? 1 : 0;
}

int DCU2Manager::ReleaseStall() {
    Trace("DCU2Manager::ReleaseStall()\n");
    return Guarded(1u << 31, 0);
}

int DCU2Manager::Stall() {
    Trace("DCU2Manager::Stall()\n");
    return Guarded(0, 1u << 31);
}

int DCU2Manager::TakeTrap() {
    Trace("DCU2Manager::TakeTrap()\n");
    return Guarded(0, 1u << 29);
}

int DCU2Manager::ReleaseStallAndTakeTrap() {
    Trace("DCU2Manager::ReleaseStallAndTakeTrap()\n");
    // Both bits change in a single WordIO. Two separate writes would let the core run between the
    // release and the trap request.
    return Guarded(1u << 31, 1u << 29);
}

int DCU2Manager::IsStoppedState() { return (PeekWord(kControl) >> 31) & 1; }

void DCU2Manager::WriteLock(int on) {
    Trace("DCU2Manager::WriteLock(%d)\n", on);
    on ? SetBit(kControl, 23) : ClearBit(kControl, 23);
}

void DCU2Manager::CancelWriteLock(int on) {
    Trace("DCU2Manager::CancelWriteLock(%d)\n", on);
    on ? SetBit(kControl, 22) : ClearBit(kControl, 22);
}

void DCU2Manager::SetTargetPokeEnable(int on) {
    Trace("DCU2Manager::SetTargetPokeEnable(%d)\n", on);
    on ? SetBit(kControl, 21) : ClearBit(kControl, 21);
}

void DCU2Manager::SetTargetPeekEnable(int on) {
    Trace("DCU2Manager::SetTargetPeekEnable(%d)\n", on);
    on ? SetBit(kControl, 20) : ClearBit(kControl, 20);
}

void DCU2Manager::SetSignallingViaTAP() {
    Trace("DCU2Manager::SetSignallingViaTAP()\n");
    SetBit(kSignalling, 21);
}

void DCU2Manager::PrepareForRelease() {
    Trace("DCU2Manager::PrepareForRelease()\n");
    ClearBit(kSignalling, 19);
}

// Accepts only one aligned word at a time and needs a monitor. Otherwise it returns 0 without
// touching the target; out may be null.
int DCU2Manager::PeekDcuWord(std::uint32_t address, int size, std::uint32_t *out) {
    if (address % 4 != 0 || size != 4 || !monitor_)
        return 0;
    Trace("DCU2Manager::PeekDcuWord(0x%08x)\n", address);
    std::uint32_t word = 0;
    monitor_->SingleWordIO(address, 0, 0, 1, &word);
    if (out)
        *out = word;
    return 1;
}

int DCU2Manager::PokeDcuWord(std::uint32_t address, int size, std::uint32_t value) {
    if (address % 4 != 0 || size != 4 || !monitor_)
        return 0;
    Trace("DCU2Manager::PokeDcuWord(0x%08x, 0x%08x)\n", address, value);
    // The mask clears all 32 bits before value is set, so this is a plain write with nothing kept
    // from the old word.
    monitor_->SingleWordIO(address, 0xFFFFFFFF, value, 1, nullptr);
    return 1;
}

int DCU2Manager::IsDcuAddress(std::uint32_t address) { return address >= kBase && address < kEnd; }

int DCU2Manager::IsDcuRange(std::uint32_t address, std::uint32_t length) {
    // The sum is formed in 64 bits so that it can't wrap: 0xFFFFFFF0 plus 0x20 stays 0x100000010
    // and fails the test, where 32 bits would give 0x10.
    return address >= kBase && static_cast<std::uint64_t>(address) + length < kEnd;
}

// Stalls the core only while a configured trace is running and the core isn't stalled already. It
// returns 1 only if this call set the stall, which tells the caller whether the stall is its own
// to release.
int DCU2Manager::StallForAccess() {
    if (!IsTraceBufferSetup())
        return 0;
    if ((PeekWord(kControl) >> 31) & 1)
        return 0;
    if (!((PeekWord(kJumpTraceProps) >> 16) & 1))
        return 0;
    Trace("DCU2Manager::StallForAccess()\n");
    SetBit(kControl, 31);
    return 1;
}

// ---- Single step ----

void DCU2Manager::SetupSingleStep() {
    Trace("DCU2Manager::SetupSingleStep()\n");
    stepping_ = true;
    savedProps3_ = PeekWord(kBreakpoint3Props);
    savedBreak3_ = PeekWord(kBreakpoint3);
    savedBreak4_ = PeekWord(kBreakpoint4);
    savedSignalling2_ = (PeekWord(kSignalling) >> 2) & 1;
    const std::uint32_t props[3] = {kJumpTraceProps, kBreakpoint1Props, kWatchpointProps};
    for (int i = 0; i < 3; ++i) {
        std::uint32_t word = PeekWord(props[i]);
        // Bits 2 and 10 are the enable and disable links from pair 2 (2 and 8 + 2). They are
        // removed below so that the step's match doesn't switch tracing, pair 1 or the watchpoint.
        savedBits_[i][0] = (word >> 2) & 1;
        savedBits_[i][1] = (word >> 10) & 1;
    }
    WordIO(kControl, 0, (1u << 17) | (1u << 18));
    for (std::uint32_t p : props) {
        ClearBit(p, 10);
        ClearBit(p, 2);
    }
    ClearBit(kSignalling, 2);
    // Read as signed numbers, these bounds are the lowest and the highest address, so the range
    // covers the whole address space.
    PokeWord(kBreakpoint3, 0x80000000);
    PokeWord(kBreakpoint4, 0x7FFFFFFF);
    // 0x490000 is bits 22, 19 and 16: range, stop and enable, as SetupCode uses them. It is
    // written last, when both bounds are in place.
    PokeWord(kBreakpoint3Props, 0x490000);
}

// Undoes SetupSingleStep. Forgetting the event source matters too: ClearEventMatch would otherwise
// act on a match found before the step.
void DCU2Manager::OnStepped() {
    Trace("DCU2Manager::OnStepped()\n");
    eventSource_ = Source::kNone;
    stepping_ = false;
    PokeWord(kBreakpoint3Props, savedProps3_);
    PokeWord(kBreakpoint3, savedBreak3_);
    PokeWord(kBreakpoint4, savedBreak4_);
    savedSignalling2_ ? SetBit(kSignalling, 2) : ClearBit(kSignalling, 2);
    // Must list the same words in the same order as SetupSingleStep, because savedBits_ is indexed
    // by position. Bits that were 0 need no action, as the set-up left them cleared.
    const std::uint32_t props[3] = {kJumpTraceProps, kBreakpoint1Props, kWatchpointProps};
    for (int i = 0; i < 3; ++i) {
        if (savedBits_[i][0])
            SetBit(props[i], 2);
        if (savedBits_[i][1])
            SetBit(props[i], 10);
    }
}

// ---- Jump trace ----

void DCU2Manager::MarkSetUp(int flag) {
    setUp_[flag] = true;
    if (IsTraceBufferSetup() && monitor_) {
        const unsigned char pattern[4] = {0xEF, 0xBE, 0xAD, 0xDE};
        monitor_->MemFill(traceBase_, traceSize_ * 4, pattern, 4, 0);
    }
}

// Applies its five parts in order, marking each one done. It returns 1 even if the base was
// refused or whenFull is unknown; the effect shows later, when IsTraceBufferSetup stays 0 and
// tracing can't be started.
int DCU2Manager::SetJumpTrace(std::uint32_t base, std::uint32_t size, int mode, int, int whenFull,
                              int stall) {
    Trace("DCU2Manager::SetJumpTrace(0x%08x, %d, %d, %d, %d)\n", base, static_cast<int>(size), mode, whenFull,
          stall);
    // 1. Base: aligned to the buffer's byte size once a size is known.
    if (setUp_[kSetUpSize] && base % (traceSize_ * 4) != 0) {
        // The test uses the size left by an earlier call, since the new one is set in step 2. With
        // 64 words, or 256 bytes, 0x80000100 is accepted and 0x80000080 is refused.
        setUp_[kSetUpBase] = false;
    } else {
        traceBase_ = base;
        PokeWord(kJumpTraceAddr, base);
        MarkSetUp(kSetUpBase);
    }
    // 2. Size, rounded down to a size the unit has.
    int code = 0;
    // The table ascends, so the last hit is the largest size that fits: 300 words give code 4,
    // which is 256. A size of 0 keeps code 0, one word.
    for (int i = 0; i < 8; ++i)
        if (size >= kSizes[i])
            code = i;
    traceSize_ = kSizes[code];
    WordIO(kJumpTraceProps, 7u << 24, static_cast<std::uint32_t>(code) << 24);
    MarkSetUp(kSetUpSize);
    // 3. Mode: 2 stores jump-from addresses, 4 jump-to addresses.
    storeFrom_ = (mode & 2) != 0;
    storeTo_ = (mode & 4) != 0;
    // Bit 16 is the tracing enable. It is dropped before each of the following parts changes, so
    // the unit isn't tracing with a half-changed configuration.
    ClearBit(kJumpTraceProps, 16);
    storeFrom_ ? SetBit(kJumpTraceProps, 23) : ClearBit(kJumpTraceProps, 23);
    storeTo_ ? SetBit(kJumpTraceProps, 22) : ClearBit(kJumpTraceProps, 22);
    MarkSetUp(kSetUpMode);
    // 4. Stall.
    stall_ = stall != 0;
    ClearBit(kJumpTraceProps, 16);
    stall_ ? SetBit(kJumpTraceProps, 21) : ClearBit(kJumpTraceProps, 21);
    MarkSetUp(kSetUpStall);
    // 5. When full: 0 one-shot, 1 download, 2 wrap.
    if (whenFull == 0 || whenFull == 1) {
        ClearBit(kJumpTraceProps, 16);
        SetBit(kSignalling, 4);
        SetBit(kJumpTraceProps, 20);
        // Only one-shot clears bit 18. For download it keeps whatever value it had.
        if (whenFull == 0)
            ClearBit(kJumpTraceProps, 18);
        wrap_ = false;
        MarkSetUp(kSetUpWhenFull);
    } else if (whenFull == 2) {
        ClearBit(kJumpTraceProps, 16);
        ClearBit(kSignalling, 4);
        ClearBit(kJumpTraceProps, 20);
        SetBit(kJumpTraceProps, 18);
        wrap_ = true;
        MarkSetUp(kSetUpWhenFull);
    }
    return 1;
}

void DCU2Manager::EnableJumpTrace() {
    Trace("DCU2Manager::EnableJumpTrace()\n");
    SetBit(kJumpTraceProps, 16);
}

void DCU2Manager::DisableJumpTrace() {
    Trace("DCU2Manager::DisableJumpTrace()\n");
    ClearBit(kJumpTraceProps, 16);
}

int DCU2Manager::IsTraceBufferSetup() {
    return std::all_of(std::begin(setUp_), std::end(setUp_), [](bool b) { return b; }) ? 1 : 0;
}

int DCU2Manager::IsTracingEnabled() {
    return IsTraceBufferSetup() && ((PeekWord(kJumpTraceProps) >> 16) & 1);
}

int DCU2Manager::IsTraceBufferFull() { return (PeekWord(kJumpTraceProps) >> 17) & 1; }

void DCU2Manager::ClearJTFull() {
    Trace("DCU2Manager::ClearJTFull()\n");
    ClearBit(kJumpTraceProps, 17);
}

int DCU2Manager::TraceOnImmediate() {
    Trace("DCU2Manager::TraceOnImmediate()\n");
    if (!IsTraceBufferSetup())
        return DCU_ERR_NO_TRACE_BUFFER;
    // Bits 0 to 3 link trace-start events to the trace. Starting by hand drops them together with
    // bit 4.
    WordIO(kJumpTraceProps, 0x1F, 0);
    EnableJumpTrace();
    return DCU_NO_EVENT;
}

int DCU2Manager::TraceOffImmediate() {
    Trace("DCU2Manager::TraceOffImmediate()\n");
    if (!IsTraceBufferSetup())
        return DCU_ERR_NO_TRACE_BUFFER;
    DisableJumpTrace();
    // Every new trace must go through SetJumpTrace again after this. The base and size are kept,
    // because TraceGetTrace still needs them.
    std::fill(std::begin(setUp_), std::end(setUp_), false);
    return DCU_NO_EVENT;
}

void DCU2Manager::TraceReset() {
    Trace("DCU2Manager::TraceReset()\n");
    std::fill(std::begin(setUp_), std::end(setUp_), false);
    wrap_ = storeFrom_ = storeTo_ = false;
    // With the count at 0, the next TraceGetTrace counts as the first download again and may skip
    // the first word.
    downloads_ = 0;
    PokeWord(kJumpTraceProps, 0);
    WordIO(kSignalling, 0x1E, 0);
    SetBit(kJumpTraceProps, 16);
}

// Appends the words to out in address order. A failed read ends the loop and leaves the words of
// the earlier blocks in place, so callers must go by the vector's size and not by count.
void DCU2Manager::ReadWords(std::uint32_t address, std::uint32_t count, std::vector<std::uint32_t> *out) {
    // Through a 64 KB work buffer.
    constexpr std::uint32_t kWorkWords = 64 * 1024 / 4;
    std::vector<std::uint8_t> work(kWorkWords * 4);
    for (std::uint32_t done = 0; done < count;) {
        std::uint32_t n = std::min(kWorkWords, count - done);
        if (!PeekBytes(address + 4 * done, n * 4, work.data(), 1))
            return;
        for (std::uint32_t i = 0; i < n; ++i) {
            const std::uint8_t *p = work.data() + 4 * i;
            // Built byte by byte from little-endian data, so the result doesn't depend on the
            // host: 78 56 34 12 gives 0x12345678.
            out->push_back(static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
                           (static_cast<std::uint32_t>(p[2]) << 16) |
                           (static_cast<std::uint32_t>(p[3]) << 24));
        }
        done += n;
    }
}

// Copies the recorded words to out, oldest first, and returns the number of bytes. A full buffer
// is read whole; otherwise the write pointer splits it into newer words below and, in wrap mode,
// older words above. Whatever exceeds maxbytes is cut from the newest end.
int DCU2Manager::TraceGetTrace(std::uint32_t *out, int maxbytes, int startedInTrapHandler) {
    Trace("DCU2Manager::TraceGetTrace(%d, %d)\n", maxbytes, startedInTrapHandler);
    // Only a buffer never set up has nothing to give: the JTAG kernel downloads right after
    // TraceOffImmediate has cleared the set-up flags, and the buffer still holds the trace then.
    if (traceSize_ == 0 || maxbytes < 4)
        return 0;
    // The skip applies only to the first download of a trace that stores both addresses of each
    // jump and began in the trap handler.
    bool skipFirst = storeFrom_ && storeTo_ && startedInTrapHandler && downloads_ == 0;
    std::vector<std::uint32_t> words;
    if (IsTraceBufferFull()) {
        // Leaves out the last word along with the first, so the number of words stays even: 64
        // words give 62.
        if (skipFirst)
            ReadWords(traceBase_ + 4, traceSize_ >= 2 ? traceSize_ - 2 : 0, &words);
        else
            ReadWords(traceBase_, traceSize_, &words);
    } else {
        std::uint32_t ptr = PeekWord(kJumpTraceAddr);
        // The write pointer comes from the target: outside the buffer or unaligned reads as the base.
        if (ptr < traceBase_ || ptr > traceBase_ + 4 * traceSize_ || (ptr - traceBase_) % 4 != 0)
            ptr = traceBase_;
        // The number of words written since the pointer was last at the base. With 64 words and a
        // pointer at base + 40 it is 10, which leaves 54 possibly older words behind it.
        std::uint32_t newer = (ptr - traceBase_) / 4;
        bool olderStored = false;
        if (wrap_ && newer < traceSize_) {
            std::vector<std::uint32_t> older;
            ReadWords(ptr, traceSize_ - newer, &older);
            // If only fill words lie after the pointer, the buffer hasn't wrapped yet and there is
            // no older part to report.
            if (std::any_of(older.begin(), older.end(), [](std::uint32_t w) { return w != kFillWord; })) {
                words = std::move(older);
                olderStored = true;
            }
        }
        // After a wrap the first recorded word has been overwritten, so there is nothing left to
        // skip. The test for newer > 0 keeps newer - 1 from wrapping to a huge count.
        if (skipFirst && !olderStored) {
            if (newer > 0)
                ReadWords(traceBase_ + 4, newer - 1, &words);
        } else {
            ReadWords(traceBase_, newer, &words);
        }
    }
    std::size_t n = std::min(words.size(), static_cast<std::size_t>(maxbytes / 4));
    std::copy_n(words.begin(), n, out);
    // An empty result doesn't count as a download, so the first one that carries data still gets
    // the skip.
    if (n > 0)
        ++downloads_;
    return static_cast<int>(n * 4);
}

// ---- Events ----

bool DCU2Manager::Controllable(int id) const {
    if (id < 0)
        return true;
    if (id == kIdTriggerIn)
        return triggerIn_ != Use::kNone;
    if (id == kIdWatchpoint)
        return watch_ != Use::kNone;
    if (id > 3)
        return false;
    const RegisterState &r = registers_[id];
    if (r.kind == Reg::kTraceStart || r.kind == Reg::kTraceStop)
        return true;
    return r.kind == Reg::kSingle && registers_[Partner(id)].kind == Reg::kFree;
}

// The trigger-out type is one field for the whole unit, so every event that uses it must ask for
// the same type. Events with type 0 don't take part.
bool DCU2Manager::TriggerOutClash(int triggerOut) const {
    if (triggerOut == 0)
        return false;
    for (int t : triggerOut_)
        if (t != 0 && t != triggerOut)
            return true;
    return false;
}

// Runs before any register is written, so a refused set-up leaves the target alone. Every failure
// must be non-zero, because the callers test the result as a condition.
int DCU2Manager::CommonChecks(int action, int enableId, int disableId, int triggerOut, bool checkTriggerOut) {
    if ((action == kActionTraceStart || action == kActionTraceStop) && !IsTraceBufferSetup())
        return DCU_ERR_NO_TRACE_BUFFER;
    if (!Controllable(enableId))
        return DCU_ERR_ENABLE_EVENT;
    if (!Controllable(disableId))
        return DCU_ERR_DISABLE_EVENT;
    if (checkTriggerOut && TriggerOutClash(triggerOut))
        return DCU_ERR_TRIGGER_OUT;
    return 0;
}

// Records the new event as a source in the words of the events it controls. If pair 2 is to
// disable the watchpoint, bit 10 (8 + 2) is set in the watchpoint's properties. The ids must have
// passed Controllable.
void DCU2Manager::Relations(int sourceBit, int enableId, int disableId) {
    auto propsOf = [](int id) -> std::uint32_t {
        if (id == kIdTriggerIn)
            return kTriggerInProps;
        if (id == kIdWatchpoint)
            return kWatchpointProps;
        return PairProps(Pair(id));
    };
    if (enableId >= 0)
        SetBit(propsOf(enableId), sourceBit);
    if (disableId >= 0)
        SetBit(propsOf(disableId), 8 + sourceBit);
}

// Rebuilds the low four bits and the trigger-out type from the tables instead of adjusting single
// bits, so it works after a set-up and a removal alike. The tables must be up to date before the
// call.
void DCU2Manager::RecomputeSignalling() {
    std::uint32_t set = 0;
    // Looking at register 0 alone is enough for the pair, since a trace event marks both of its
    // registers; the same holds for register 2.
    if (triggerOut_[0] || triggerOut_[1] || registers_[0].kind == Reg::kTraceStop)
        set |= 1u << 1;
    if (triggerOut_[2] || triggerOut_[3] || registers_[2].kind == Reg::kTraceStop)
        set |= 1u << 2;
    if (triggerOut_[kIdTriggerIn] || triggerIn_ == Use::kTraceStop)
        set |= 1u << 0;
    if (triggerOut_[kIdWatchpoint] || watch_ == Use::kTraceStop)
        set |= 1u << 3;
    int type = 0;
    for (int t : triggerOut_)
        if (t)
            type = t;
    if (type == kTriggerOutPulse)
        set |= 1u << 22;
    else if (type == kTriggerOutLevel)
        set |= 3u << 22;
    WordIO(kSignalling, 0xF | (3u << 22), set);
}

// Links a breakpoint pair to the trace. Both actions also set the pair's own disable bit, so the
// event switches itself off when it fires. A trace stop on pair 2, for example, sets signalling
// bit 2, its own bits 20 and 10, and bit 10 of the jump trace. Other actions change nothing.
void DCU2Manager::TraceAction(int pair, int action) {
    std::uint32_t props = PairProps(pair);
    if (action == kActionTraceStart) {
        SetBit(kJumpTraceProps, pair);
        SetBit(props, 8 + pair);
    } else if (action == kActionTraceStop) {
        SetBit(kSignalling, pair);
        SetBit(props, 20);
        SetBit(props, 8 + pair);
        SetBit(kJumpTraceProps, 8 + pair);
    }
}

// Hands the request to the set-up routine of its kind and, if that gives an id, adds what all
// kinds share: the links to other events and the trigger-out type. A negative result is an error
// code and is passed on before either is touched.
int DCU2Manager::SetupCompare(int compareType, std::uint32_t address, std::uint32_t upper,
                              std::uint32_t value, std::uint32_t, int count, int invert, int ranged,
                              int enabled, int action, int enableId, int disableId, int triggerOut,
                              int repeatOn, int repeatOff) {
    Trace("DCU2Manager::SetupCompare(%d, 0x%08x, 0x%08x, 0x%08x, %d, %d, %d, %d, %d, %d, %d, %d)\n",
          compareType, address, upper, value, count, invert, ranged, enabled, action, enableId, disableId,
          triggerOut);
    int id;
    switch (compareType) {
    case kCompareCode:
        id = SetupCode(address, upper, count, invert, ranged, enabled, action, enableId, disableId,
                       triggerOut, repeatOn, repeatOff);
        break;
    case kCompareReadWatch:
    case kCompareWriteWatch:
    case kCompareAccessWatch:
        id = SetupWatch(compareType, address, upper, enabled, action, enableId, disableId, triggerOut);
        break;
    case kCompareDataValueWatch:
        // For a data value watch the second register holds the value to compare, not an upper
        // bound.
        id = SetupWatch(compareType, address, value, enabled, action, enableId, disableId, triggerOut);
        break;
    case kCompareTriggerIn:
        id = SetupTriggerIn(action, enableId, disableId, triggerOut);
        break;
    default:
        return DCU_ERR_RESOURCE;
    }
    if (id < 0)
        return id;
    int sourceBit = id == kIdTriggerIn    ? kSourceTriggerIn
                    : id == kIdWatchpoint ? kSourceWatchpoint
                                          : Pair(id);
    Relations(sourceBit, enableId, disableId);
    // Must come before RecomputeSignalling, which reads this table.
    triggerOut_[id] = triggerOut;
    RecomputeSignalling();
    return id;
}

// Decides whether a new breakpoint may take the free register beside an existing one. The
// properties word belongs to both, so neither may need anything of its own in it: no trace action,
// trigger-out or link in either direction.
bool DCU2Manager::Shareable(int partner, int enabled, int action, int enableId, int disableId,
                            int triggerOut) {
    if (registers_[partner].kind != Reg::kSingle)
        return false;
    // A disabled breakpoint never shares: its set-up would switch its partner off.
    if (!enabled || enableId != DCU_NO_EVENT || disableId != DCU_NO_EVENT || action == kActionTraceStart ||
        action == kActionTraceStop || triggerOut != 0 || triggerOut_[partner] != 0)
        return false;
    int pair = Pair(partner);
    // The low 16 bits are links from other events. Writing the word for the newcomer would lose
    // them.
    if (PeekWord(PairProps(pair)) & 0xFFFF)
        return false;
    for (std::uint32_t props : {kTriggerInProps, kWatchpointProps, kBreakpoint1Props, kBreakpoint3Props}) {
        // Looks the other way: if the pair is a source for some unit, a match of the newcomer
        // would switch that unit as well.
        std::uint32_t word = PeekWord(props);
        if ((word >> pair) & 1 || (word >> (8 + pair)) & 1)
            return false;
    }
    return true;
}

// Chooses registers for a code breakpoint and returns the index of the first one used. A range, an
// inverted range or a count needs both registers of pair 2; a plain breakpoint takes the first
// free register that is alone in its pair or may share it.
int DCU2Manager::SetupCode(std::uint32_t address, std::uint32_t upper, int count, int invert, int ranged,
                           int enabled, int action, int enableId, int disableId, int triggerOut, int repeatOn,
                           int repeatOff) {
    if (int failed = CommonChecks(action, enableId, disableId, triggerOut))
        return failed;
    // The second register of the pair holds either the upper bound or the count, so the two can't
    // be combined.
    if (count > 1 && (invert || ranged))
        return DCU_ERR_RANGE_AND_COUNT;
    if (count > 255)
        return DCU_ERR_COUNT_LIMIT;
    if (repeatOn)
        SetBit(kSignalling, 20);
    else if (repeatOff)
        ClearBit(kSignalling, 20);
    if (count <= 0)
        return DCU_ERR_RESOURCE;
    auto traceKind = [action]() -> Reg {
        return action == kActionTraceStart  ? Reg::kTraceStart
               : action == kActionTraceStop ? Reg::kTraceStop
                                            : Reg::kFree;
    };
    if (count > 1 || invert || ranged) {
        if (registers_[2].kind != Reg::kFree || registers_[3].kind != Reg::kFree)
            return DCU_ERR_RESOURCE;
        Reg trace = traceKind();
        bool isEnabled = enabled != 0;
        if (trace != Reg::kFree) {
            registers_[2] = registers_[3] = RegisterState{trace, isEnabled};
        } else if (count > 1) {
            // A counter keeps the enabled state it was set up with; register 4 is held for it.
            registers_[2] = RegisterState{Reg::kSingle, isEnabled};
            registers_[3] = RegisterState{Reg::kHeld, true};
        } else {
            registers_[2] = RegisterState{Reg::kRange, isEnabled};
            registers_[3] = RegisterState{Reg::kHeld, true};
        }
        pair2Held_ = true;
        PokeWord(kBreakpoint3Props, 0);
        PokeWord(kBreakpoint3, address);
        // For a count of 5, register 3 holds the address, register 4 holds 5 and bit 24 selects
        // counting. A range puts its upper bound in register 4 with bit 22, and bit 23 inverts it.
        if (count > 1) {
            PokeWord(kBreakpoint4, static_cast<std::uint32_t>(count));
            SetBit(kBreakpoint3Props, 24);
        } else {
            PokeWord(kBreakpoint4, upper);
            SetBit(kBreakpoint3Props, 22);
            if (invert)
                SetBit(kBreakpoint3Props, 23);
        }
        if (action == kActionStop)
            SetBit(kBreakpoint3Props, 19);
        TraceAction(2, action);
        // Enabled last, once address, bound and action are all in place.
        if (enabled)
            SetBit(kBreakpoint3Props, 16);
        return 2;
    }
    int id = -1;
    // With a plain breakpoint in register 0, the next one goes to register 1. If register 0 has
    // links or a trigger-out, register 1 is passed over and register 2 is taken.
    for (int r = 0; r < 4 && id < 0; ++r) {
        if (registers_[r].kind != Reg::kFree)
            continue;
        int partner = Partner(r);
        if (registers_[partner].kind == Reg::kFree ||
            Shareable(partner, enabled, action, enableId, disableId, triggerOut))
            id = r;
    }
    if (id < 0)
        return DCU_ERR_RESOURCE;
    int pair = Pair(id);
    Reg trace = traceKind();
    if (trace != Reg::kFree) {
        // A trace event claims the whole pair, as its action bits sit in the common properties
        // word.
        registers_[id] = registers_[Partner(id)] = RegisterState{trace, enabled != 0};
    } else {
        registers_[id] = RegisterState{Reg::kSingle, enabled != 0};
    }
    // This also wipes the settings of a partner that shares the pair. Its enable bit returns below
    // because only an enabled breakpoint is allowed to share.
    PokeWord(PairProps(pair), 0);
    PokeWord(RegisterAddress(id), address);
    if (action == kActionStop)
        WordIO(PairProps(pair), 0, (1u << 18) | (1u << 19));
    TraceAction(pair, action);
    if (enabled)
        SetBit(PairProps(pair), 16);
    return id;
}

// There is a single watchpoint, so a second request fails until the first is removed. Any action
// other than trace start or stop is set up as a stop.
int DCU2Manager::SetupWatch(int compareType, std::uint32_t address, std::uint32_t upper, int enabled,
                            int action, int enableId, int disableId, int triggerOut) {
    if (watch_ != Use::kNone)
        return DCU_ERR_RESOURCE;
    if (int failed = CommonChecks(action, enableId, disableId, triggerOut))
        return failed;
    watchEnabled_ = enabled != 0;
    watch_ = action == kActionTraceStart  ? Use::kTraceStart
             : action == kActionTraceStop ? Use::kTraceStop
                                          : Use::kStop;
    watchKind_ = compareType;
    static constexpr std::uint32_t kKinds[5] = {0, 0x400000, 0x800000, 0xC00000, 0xA00000};
    // Cleared before the bounds are written, so the old comparison can't match on half-changed
    // addresses. compareType indexes kKinds and must lie within its five entries.
    PokeWord(kWatchpointProps, 0);
    PokeWord(kWatchpointLo, address);
    PokeWord(kWatchpointUp, upper);
    PokeWord(kWatchpointProps, kKinds[compareType]);
    if (watch_ == Use::kTraceStart) {
        SetBit(kJumpTraceProps, kSourceWatchpoint);
        // Bit 11 is the watchpoint's own disable link (8 + 3): it switches itself off after
        // firing, as TraceAction arranges for the pairs.
        SetBit(kWatchpointProps, 11);
    } else if (watch_ == Use::kTraceStop) {
        SetBit(kSignalling, 3);
        WordIO(kWatchpointProps, 0, (1u << 20) | (1u << 11));
        SetBit(kJumpTraceProps, 11);
    } else {
        SetBit(kWatchpointProps, 19);
    }
    if (enabled)
        SetBit(kWatchpointProps, 16);
    return kIdWatchpoint;
}

int DCU2Manager::SetupTriggerIn(int action, int enableId, int disableId, int triggerOut) {
    // The trigger-out check is held back so that an occupied trigger input reports
    // DCU_ERR_RESOURCE before any clash of types. The event is always enabled at once, since bit
    // 16 is set in each branch.
    if (int failed = CommonChecks(action, enableId, disableId, triggerOut, false))
        return failed;
    if (triggerIn_ != Use::kNone)
        return DCU_ERR_RESOURCE;
    if (TriggerOutClash(triggerOut))
        return DCU_ERR_TRIGGER_OUT;
    PokeWord(kTriggerInProps, 0);
    if (action == kActionTraceStart) {
        triggerIn_ = Use::kTraceStart;
        SetBit(kJumpTraceProps, kSourceTriggerIn);
        WordIO(kTriggerInProps, 0, (1u << 8) | (1u << 16));
    } else if (action == kActionTraceStop) {
        triggerIn_ = Use::kTraceStop;
        WordIO(kTriggerInProps, 0, (1u << 20) | (1u << 8) | (1u << 16));
        SetBit(kJumpTraceProps, 8);
    } else {
        triggerIn_ = Use::kStop;
        WordIO(kTriggerInProps, 0, (1u << 16) | (1u << 19));
    }
    return kIdTriggerIn;
}

// Returns 1 when the event was switched on, and 0 for an unknown id, a free or held register or a
// breakpoint that is already enabled.
int DCU2Manager::EnableCompare(int id) {
    Trace("DCU2Manager::EnableBreakpoint(id=%d)\n", id);
    if (id == kIdTriggerIn) {
        if (triggerIn_ == Use::kNone)
            return 0;
        SetBit(kTriggerInProps, 16);
        return 1;
    }
    if (id == kIdWatchpoint) {
        SetBit(kWatchpointProps, 16);
        watchEnabled_ = true;
        return 1;
    }
    if (id < 0 || id > 3)
        return 0;
    RegisterState &r = registers_[id];
    if (r.kind == Reg::kFree || r.kind == Reg::kHeld || r.enabled)
        return 0;
    r.enabled = true;
    // Both registers of a trace event carry the same state, so their flags must change together.
    if (r.kind == Reg::kTraceStart || r.kind == Reg::kTraceStop)
        registers_[Partner(id)].enabled = true;
    SetBit(PairProps(Pair(id)), 16);
    return 1;
}

int DCU2Manager::DisableCompare(int id) {
    Trace("DCU2Manager::DisableBreakpoint(id=%d)\n", id);
    if (id == kIdTriggerIn) {
        if (triggerIn_ == Use::kNone)
            return 0;
        ClearBit(kTriggerInProps, 16);
        return 1;
    }
    if (id == kIdWatchpoint) {
        ClearBit(kWatchpointProps, 16);
        watchEnabled_ = false;
        return 1;
    }
    if (id < 0 || id > 3)
        return 0;
    const RegisterState &partner = registers_[Partner(id)];
    RegisterState &r = registers_[id];
    // Bit 16 enables the pair as a whole; clearing it for one breakpoint would silence the other
    // too, so the request is refused.
    if (r.kind == Reg::kSingle && partner.kind == Reg::kSingle && r.enabled && partner.enabled)
        return 0; // a shared pair
    if (r.kind == Reg::kFree || r.kind == Reg::kHeld || !r.enabled)
        return 0;
    r.enabled = false;
    if (r.kind == Reg::kTraceStart || r.kind == Reg::kTraceStop)
        registers_[Partner(id)].enabled = false;
    ClearBit(PairProps(Pair(id)), 16);
    return 1;
}

// Removes an event as a source everywhere: source 2, for example, loses bits 2 and 10 in all five
// properties words. Its table entry must be reset before the call, or RecomputeSignalling would
// set its bit again.
void DCU2Manager::CommonRemoval(int id, int sourceBit) {
    std::uint32_t bits = (1u << sourceBit) | (1u << (8 + sourceBit));
    for (std::uint32_t props :
         {kTriggerInProps, kBreakpoint1Props, kBreakpoint3Props, kWatchpointProps, kJumpTraceProps})
        WordIO(props, bits, 0);
    triggerOut_[id] = 0;
    RecomputeSignalling();
}

// Takes an event out of the unit and the tables. Removing a trace stop also halts the trace, since
// nothing would be left to stop it, and releases signalling bit 4 if that event was the last trace
// stop found.
int DCU2Manager::RemoveCompare(int id) {
    Trace("DCU2Manager::RemoveCompare(id=%d)\n", id);
    if (id == kIdTriggerIn) {
        if (triggerIn_ == Use::kNone)
            return DCU_NO_EVENT;
        if (triggerIn_ == Use::kTraceStop) {
            WordIO(kJumpTraceProps, (1u << 16) | (1u << 8), 0);
            if (traceSource_ == Source::kTriggerIn)
                ClearBit(kSignalling, 4);
        }
        triggerIn_ = Use::kNone;
        PokeWord(kTriggerInProps, 0);
        CommonRemoval(id, kSourceTriggerIn);
        return kIdTriggerIn;
    }
    if (id == kIdWatchpoint) {
        if (watch_ == Use::kNone)
            return DCU_NO_EVENT;
        if (watch_ == Use::kTraceStop) {
            WordIO(kJumpTraceProps, (1u << 16) | (1u << 11), 0);
            if (traceSource_ == Source::kWatchpoint)
                ClearBit(kSignalling, 4);
        }
        PokeWord(kWatchpointProps, 0);
        watch_ = Use::kNone;
        watchKind_ = -1;
        watchEnabled_ = true;
        CommonRemoval(id, kSourceWatchpoint);
        return kIdWatchpoint;
    }
    if (id < 0 || id > 3 || registers_[id].kind == Reg::kFree)
        return -1;
    int pair = Pair(id);
    RegisterState &r = registers_[id];
    RegisterState &partner = registers_[Partner(id)];
    if (r.kind == Reg::kTraceStop && r.enabled) {
        ClearBit(kJumpTraceProps, 16);
        if (traceSource_ == (pair == 1 ? Source::kPair1 : Source::kPair2))
            ClearBit(kSignalling, 4);
    }
    PokeWord(RegisterAddress(id), kNoAddress);
    bool pairHeld = pair == 2 && pair2Held_;
    // A plain partner in an unheld pair is still in use, so the properties word and its address
    // stay as they are. In all other cases the pair is cleared as a whole, including the register
    // held for a range or counter.
    if (partner.kind != Reg::kSingle || pairHeld || partner.kind == Reg::kTraceStart ||
        partner.kind == Reg::kTraceStop) {
        PokeWord(PairProps(pair), 0);
        if (partner.kind != Reg::kFree)
            PokeWord(RegisterAddress(Partner(id)), kNoAddress);
        partner = RegisterState{};
    }
    r = RegisterState{};
    if (pair == 2)
        pair2Held_ = false;
    CommonRemoval(id, pair);
    return -1;
}

// Looks for a stopping event in the order watchpoint, pair 1, pair 2, trigger input, and remembers
// the source for ClearEventMatch. matchAddress works both ways: for a watchpoint it receives the
// address, while for a breakpoint it brings in the stop address that picks the register. If
// neither register holds that address, the match is reported but id is left untouched.
int DCU2Manager::FindEventMatch(int *id, std::uint32_t *matchAddress) {
    std::uint32_t status = PeekWord(kStatus);
    auto single = [this](int r) { return registers_[r].kind == Reg::kSingle; };
    if (watch_ == Use::kStop && (status & 8)) {
        *matchAddress = PeekWord(watchKind_ == kCompareDataValueWatch ? kWatchpointLo : kWatchpointMatch);
        *id = kIdWatchpoint;
        eventSource_ = Source::kWatchpoint;
        return kMatchWatchpoint;
    }
    if ((single(0) || single(1)) && (status & 2)) {
        eventSource_ = Source::kPair1;
        if (PeekWord(kBreakpoint1) == *matchAddress)
            *id = 0;
        else if (PeekWord(kBreakpoint2) == *matchAddress)
            *id = 1;
        return kMatchCodeBreakpoint;
    }
    // During a step, pair 2 holds the range of SetupSingleStep, so its match is not a breakpoint
    // of the user.
    if ((single(2) || single(3) || registers_[2].kind == Reg::kRange) && (status & 4) && !stepping_) {
        eventSource_ = Source::kPair2;
        // A range can match at any address inside it, and register 4 holds a bound or a count. The
        // id is therefore always 2, with no address compared.
        if (pair2Held_)
            *id = 2;
        else if (PeekWord(kBreakpoint3) == *matchAddress)
            *id = 2;
        else if (PeekWord(kBreakpoint4) == *matchAddress)
            *id = 3;
        return kMatchCodeBreakpoint;
    }
    if (triggerIn_ == Use::kStop && (status & 1)) {
        eventSource_ = Source::kTriggerIn;
        *id = kIdTriggerIn;
        return kMatchTriggerIn;
    }
    return kMatchNone;
}

// Clears the match flag, bit 17, of the source found last and then forgets it, so a second call
// returns 0.
int DCU2Manager::ClearEventMatch() {
    std::uint32_t props = SourceProps(eventSource_);
    if (!props)
        return 0;
    ClearBit(props, 17);
    eventSource_ = Source::kNone;
    return 1;
}

// The counterpart of FindEventMatch for events that stop the trace. Only a watchpoint reports an
// address; the others give kNoAddress. stopKind is 1 for an event and 2 for a full buffer, and is
// not written while the buffer isn't set up.
int DCU2Manager::FindTraceEventMatch(int *id, std::uint32_t *address, int *stopKind, int *full) {
    std::uint32_t status = PeekWord(kStatus);
    *full = (status >> 4) & 1;
    if (!IsTraceBufferSetup()) {
        *id = DCU_NO_EVENT;
        *address = kNoAddress;
        return kMatchNone;
    }
    *address = kNoAddress;
    *stopKind = 1;
    if (watch_ == Use::kTraceStop && (status & 8)) {
        *address = PeekWord(watchKind_ == kCompareDataValueWatch ? kWatchpointLo : kWatchpointMatch);
        *id = kIdWatchpoint;
        traceSource_ = Source::kWatchpoint;
        return kMatchWatchpoint;
    }
    if (registers_[0].kind == Reg::kTraceStop && (status & 2)) {
        *id = 0;
        traceSource_ = Source::kPair1;
        return kMatchCodeBreakpoint;
    }
    if (registers_[2].kind == Reg::kTraceStop && (status & 4) && !stepping_) {
        *id = 2;
        traceSource_ = Source::kPair2;
        return kMatchCodeBreakpoint;
    }
    if (triggerIn_ == Use::kTraceStop && (status & 1)) {
        *id = kIdTriggerIn;
        traceSource_ = Source::kTriggerIn;
        return kMatchTriggerIn;
    }
    // Tested last, so an event that stopped the trace is reported in preference to a buffer that
    // is also full; the full flag still tells the caller about that.
    if (status & 16) {
        *id = kIdJumpTrace;
        *stopKind = 2;
        traceSource_ = Source::kFull;
        return kMatchTraceBufferFull;
    }
    return kMatchNone;
}

int DCU2Manager::ClearTraceEventMatch() {
    if (traceSource_ == Source::kNone)
        return 0;
    // A full buffer has no event properties to clear, and SourceProps would give 0 for it. The
    // buffer's own full flag is cleared separately by ClearJTFull.
    if (traceSource_ == Source::kFull) {
        ClearBit(kSignalling, 19);
        return 1;
    }
    ClearBit(SourceProps(traceSource_), 17);
    ClearBit(kSignalling, 19);
    traceSource_ = Source::kNone;
    return 1;
}

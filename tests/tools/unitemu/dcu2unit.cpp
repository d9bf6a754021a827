#include "tests/tools/unitemu/dcu2unit.h"

#include <utility>

namespace {
constexpr std::uint32_t kEnabled = 1u << 16;
constexpr std::uint32_t kMatched = 1u << 17;
constexpr std::uint32_t kStopOnMatch = 1u << 19;
constexpr std::uint32_t kStopTracing = 1u << 20;
constexpr std::uint32_t kDataCompare = 1u << 21;
constexpr std::uint32_t kRangeOrRead = 1u << 22;
constexpr std::uint32_t kInvertedOrWrite = 1u << 23;
constexpr std::uint32_t kCounter = 1u << 24;
// JUMPTRACE PROPS.
constexpr std::uint32_t kWrap = 1u << 18;
constexpr std::uint32_t kStallToStore = 1u << 21;
constexpr std::uint32_t kStoreTo = 1u << 22;
constexpr std::uint32_t kStoreFrom = 1u << 23;
// SIGNALLING.
constexpr std::uint32_t kSignalTraceFull = 1u << 4;
constexpr std::uint32_t kTraceEventPending = 1u << 19;
// A comparator register that holds no address.
constexpr std::uint32_t kNoAddress = 0x80000000u;
constexpr std::uint32_t kTraceSizes[8] = {1, 2, 16, 64, 256, 1024, 4096, 16384};

bool SameAddress(std::uint32_t reg, std::uint32_t address) { return reg != kNoAddress && reg == address; }

// Addresses compare signed: the lowest is 0x80000000.
bool Within(std::uint32_t low, std::uint32_t address, std::uint32_t high) {
    auto s = [](std::uint32_t v) { return static_cast<std::int32_t>(v); };
    return s(low) <= s(address) && s(address) <= s(high);
}
// Whether the bytes accessed from the address touch low..high.
bool Touches(std::uint32_t low, std::uint32_t address, std::uint32_t length, std::uint32_t high) {
    auto s = [](std::uint32_t v) { return static_cast<std::int64_t>(static_cast<std::int32_t>(v)); };
    return s(low) <= s(address) + (length ? length : 1) - 1 && s(address) <= s(high);
}
} // namespace

std::uint32_t Dcu2Unit::PropsOf(Source source) {
    switch (source) {
    case kTriggerIn:
        return kTriggerProps;
    case kPair1:
        return kPair1Props;
    case kPair2:
        return kPair2Props;
    case kWatch:
        return kWatchProps;
    }
    return kTriggerProps;
}

void Dcu2Unit::Fire(Source source, Outcome *outcome) {
    std::uint32_t props = Register(PropsOf(source)) | kMatched;
    SetRegister(PropsOf(source), props);
    std::uint32_t signalling = Register(kSignalling);
    if (props & kStopOnMatch)
        outcome->stop = true;
    if (signalling & (1u << source))
        outcome->signal = true;
    if (props & kStopTracing) {
        SetRegister(kJumpTraceProps, Register(kJumpTraceProps) & ~kEnabled);
        SetRegister(kSignalling, signalling | kTraceEventPending);
    }
    // Enabled-by and disabled-by: every properties word naming this source follows it.
    for (std::uint32_t offset : {kTriggerProps, kPair1Props, kPair2Props, kWatchProps, kJumpTraceProps}) {
        std::uint32_t v = Register(offset);
        if (v & (1u << source))
            v |= kEnabled;
        if (v & (1u << (8 + source)))
            v &= ~kEnabled;
        SetRegister(offset, v);
    }
    UpdateStatus();
}

Dcu2Unit::Outcome Dcu2Unit::Instruction(std::uint32_t iptr) {
    Outcome outcome;
    bool pair1 = false, pair2 = false;
    std::uint32_t props1 = Register(kPair1Props);
    if (props1 & kEnabled)
        pair1 = SameAddress(Register(kBreakpoint1), iptr) || SameAddress(Register(kBreakpoint2), iptr);
    std::uint32_t props2 = Register(kPair2Props);
    if (props2 & kEnabled) {
        std::uint32_t r3 = Register(kBreakpoint3), r4 = Register(kBreakpoint4);
        if (props2 & kCounter) {
            if (SameAddress(r3, iptr) && ++passes_ >= r4) {
                pair2 = true;
                passes_ = 0;
            }
        } else if (props2 & kRangeOrRead) {
            pair2 = Within(r3, iptr, r4) != ((props2 & kInvertedOrWrite) != 0);
        } else {
            pair2 = SameAddress(r3, iptr) || SameAddress(r4, iptr);
        }
    }
    // Both are decided before either fires, so a relation takes effect from the next instruction.
    if (pair1)
        Fire(kPair1, &outcome);
    if (pair2)
        Fire(kPair2, &outcome);
    return TakeOwed(outcome);
}

Dcu2Unit::Outcome Dcu2Unit::Access(std::uint32_t address, bool write, std::uint32_t value, std::uint32_t length) {
    Outcome outcome;
    std::uint32_t props = Register(kWatchProps);
    if (!(props & kEnabled) || !(props & (write ? kInvertedOrWrite : kRangeOrRead)))
        return TakeOwed(outcome);
    std::uint32_t low = Register(kWatchLow), high = Register(kWatchHigh);
    bool match = props & kDataCompare ? address == low && value == high : Touches(low, address, length, high);
    if (match) {
        SetRegister(kWatchMatch, address);
        Fire(kWatch, &outcome);
    }
    return TakeOwed(outcome);
}

Dcu2Unit::Outcome Dcu2Unit::TriggerPulse() {
    Outcome outcome;
    if (Register(kTriggerProps) & kEnabled)
        Fire(kTriggerIn, &outcome);
    return TakeOwed(outcome);
}

Dcu2Unit::Outcome Dcu2Unit::Jump(std::uint32_t from, std::uint32_t to) {
    Outcome outcome;
    std::uint32_t props = Register(kJumpTraceProps);
    if (!(props & kEnabled))
        return TakeOwed(outcome);
    if (props & kStoreFrom)
        StoreTraceWord(from, &outcome);
    if (props & kStoreTo)
        StoreTraceWord(to, &outcome);
    return TakeOwed(outcome);
}

void Dcu2Unit::StoreTraceWord(std::uint32_t word, Outcome *outcome) {
    std::uint32_t props = Register(kJumpTraceProps);
    if (full_ || (props & kMatched) || !waiting_.empty()) {
        // No room: with the stall bit the processor holds the word until the host has emptied the
        // buffer; without it the word is lost.
        if (props & kStallToStore)
            waiting_.push_back(word);
        return;
    }
    std::uint32_t bytes = 4 * kTraceSizes[(props >> 24) & 7];
    std::uint32_t pointer = Register(kJumpTraceAddress);
    if (pointer - traceBase_ >= bytes)
        pointer = traceBase_;
    WriteMemory(pointer, word);
    pointer += 4;
    if (pointer - traceBase_ >= bytes) {
        pointer = traceBase_;
        if (!(props & kWrap)) {
            // Full: the matched bit of the trace engine, the host is told. Tracing stays enabled
            // and takes words again once the host clears the full bit.
            full_ = true;
            SetRegister(kJumpTraceProps, props | kMatched);
            outcome->traceFull = true;
            std::uint32_t signalling = Register(kSignalling);
            if (signalling & kSignalTraceFull) {
                outcome->signal = true;
                SetRegister(kSignalling, signalling | kTraceEventPending);
            }
            UpdateStatus();
            // The write pointer stays at the end of the buffer.
            pointer = traceBase_ + bytes;
        }
    }
    SetRegister(kJumpTraceAddress, pointer);
}

void Dcu2Unit::StoreWaitingWords(Outcome *outcome) {
    std::deque<std::uint32_t> words;
    words.swap(waiting_);
    while (!words.empty() && !full_) {
        StoreTraceWord(words.front(), outcome);
        words.pop_front();
    }
    // Those still without room wait on, ahead of any the processor brings later.
    words.insert(words.end(), waiting_.begin(), waiting_.end());
    waiting_.swap(words);
}

Dcu2Unit::Outcome Dcu2Unit::TakeOwed(Outcome outcome) {
    outcome.Merge(owed_);
    owed_ = Outcome{};
    return outcome;
}

void Dcu2Unit::HostWrote(std::uint32_t offset) {
    if (offset == kJumpTraceAddress)
        traceBase_ = Register(kJumpTraceAddress);
    if (offset == kJumpTraceProps) {
        std::uint32_t props = Register(kJumpTraceProps);
        // Tracing switched off: the held words have nowhere to go and the processor goes on.
        if (!(props & kEnabled))
            waiting_.clear();
        if ((full_ || !waiting_.empty()) && !(props & kMatched)) {
            // The host has taken the buffer and cleared its full bit: the next word goes to the
            // base, first those the processor held. A signal still owed for that buffer is void.
            full_ = false;
            owed_ = Outcome{};
            SetRegister(kJumpTraceAddress, traceBase_);
            StoreWaitingWords(&owed_);
        }
    }
    if (offset == kPair2Props || offset == kBreakpoint3 || offset == kBreakpoint4)
        passes_ = 0;
    UpdateStatus();
}

bool Dcu2Unit::TakeTrapRequest() {
    std::uint32_t control = Register(kControl);
    if (!(control & kTakeTrap))
        return false;
    SetRegister(kControl, control & ~kTakeTrap);
    return true;
}

void Dcu2Unit::Reset() {
    for (std::uint32_t offset = 0; offset <= kJumpTraceProps; offset += 4)
        SetRegister(offset, 0);
    SetRegister(kControl, kStall);
    traceBase_ = 0;
    passes_ = 0;
    full_ = false;
    waiting_.clear();
    owed_ = Outcome{};
}

void Dcu2Unit::UpdateStatus() {
    std::uint32_t status = 0;
    if (Register(kTriggerProps) & kMatched)
        status |= 1;
    if (Register(kPair1Props) & kMatched)
        status |= 2;
    if (Register(kPair2Props) & kMatched)
        status |= 4;
    if (Register(kWatchProps) & kMatched)
        status |= 8;
    if (Register(kJumpTraceProps) & kMatched)
        status |= 0x10;
    SetRegister(kStatus, status);
}

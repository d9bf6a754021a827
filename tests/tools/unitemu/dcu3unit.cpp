/*
 * Plays the debug unit by checking each processor action against control words kept in board
 * memory. Instruction, Access and TriggerPulse look for sources that match and hand them to Fire,
 * which records the match, adds to the caller's Outcome and follows the sequence blocks to switch
 * other units on or off. Jump feeds an encoder whose finished words StoreTraceWords copies into
 * the trace buffer. Pass counts, capture arming and the encoder live outside the registers, so
 * HostWrote has to run after a host write to keep them in step.
 */
#include "tests/tools/unitemu/dcu3unit.h"

#include "tests/tools/jumptrace/jumptraceencoder.h"

#include <utility>

namespace {
// Event control word.
constexpr std::uint32_t kEnabled = 1u << 0;
constexpr std::uint32_t kMatched = 1u << 1;
constexpr std::uint32_t kStop = 1u << 3;
constexpr std::uint32_t kSignal = 1u << 4;
// Two bits together: an event stops the trace only when both this bit and the signal bit are set,
// so Fire compares the masked value with the whole mask.
constexpr std::uint32_t kTraceStop = (1u << 2) | kSignal;
constexpr std::uint32_t kModeBits = 0x60; // counter 0x20, range 0x40, inverted range 0x60
constexpr std::uint32_t kDataAccess = 1u << 7;
constexpr std::uint32_t kWrites = 1u << 12;
constexpr std::uint32_t kReads = 1u << 13;
// Jump-trace control and status.
constexpr std::uint32_t kTracing = 1u << 0;
constexpr std::uint32_t kFull = 1u << 1;
constexpr std::uint32_t kStopModes = 3u << 2;
constexpr std::uint32_t kSignalFull = 1u << 4;
constexpr std::uint32_t kRecordFields = jumptrace::kStoreFrom | jumptrace::kStoreTo | jumptrace::kThirdField |
                                        jumptrace::kExtraField | jumptrace::kExtraFlag;
constexpr std::uint32_t kSoftReset = 1u << 17;
constexpr std::uint32_t kWrapped = 1u << 18;
// Signalling: a trace event is pending.
constexpr std::uint32_t kTraceEventPending = 1u << 17;
// Sequencing bits: trigger inputs from 0, the trace engine after them, comparator units after one
// unassigned bit. Sequence blocks: trigger inputs from 1, the trace engine, comparators, captures.
constexpr int kTraceEngineBit = Dcu3Unit::kTriggerInputs;
constexpr int kFirstCompareBit = kTraceEngineBit + 2;
constexpr int kTraceEngineBlock = 1 + Dcu3Unit::kTriggerInputs;
constexpr int kFirstCompareBlock = kTraceEngineBlock + 1;
// With two trigger inputs and four comparators, blocks 1 and 2 are the triggers, 3 the trace
// engine, 4 to 7 the comparators and 8 to 11 the captures.
constexpr int kFirstCaptureBlock = kFirstCompareBlock + Dcu3Unit::kCompareUnits;
constexpr int kBlocks = kFirstCaptureBlock + Dcu3Unit::kCaptureUnits;
constexpr std::uint32_t kNoAddress = 0x80000000u;

// A comparator value of 0x80000000 means no address, so it matches nothing, not even an access or
// instruction at that very address.
bool Same(std::uint32_t value, std::uint32_t address) { return value != kNoAddress && value == address; }
// [low, end): addresses compare signed.
bool Within(std::uint32_t low, std::uint32_t address, std::uint32_t end) {
    auto s = [](std::uint32_t v) { return static_cast<std::int32_t>(v); };
    return s(low) <= s(address) && s(address) < s(end);
}
// Whether the bytes accessed from the address touch low .. end - 1.
bool Touches(std::uint32_t low, std::uint32_t address, std::uint32_t length, std::uint32_t end) {
    // Widened to 64 bits so that adding the length cannot overflow near the top of the signed
    // range. A length of 0 counts as one byte. Four bytes at 0xFE reach 0x101 and so touch a range
    // that starts at 0x100.
    auto s = [](std::uint32_t v) { return static_cast<std::int64_t>(static_cast<std::int32_t>(v)); };
    return s(low) <= s(address) + (length ? length : 1) - 1 && s(address) < s(end);
}
} // namespace

Dcu3Unit::Dcu3Unit(std::uint32_t base, Read read, Write write)
    : EmulatedDebugUnit(base, std::move(read), std::move(write)) {
    // Writes registers through the callbacks already, so the memory behind them must be usable
    // before the unit is constructed.
    Reset();
}

// Defined here, where JumpTraceEncoder is a complete type; the header only declares it, and
// unique_ptr needs the full type to delete it.
Dcu3Unit::~Dcu3Unit() = default;

void Dcu3Unit::Reset() {
    // Clears up to the end of the last sequence block; the self-description and the stall bit are
    // written after this, or the loop would wipe them.
    for (std::uint32_t offset = 0; offset < kSequenceBlock + 8 * kBlocks; offset += 4)
        SetRegister(offset, 0);
    SetRegister(kCapability, kCapabilityValue);
    SetRegister(kSequence, kSequenceValue);
    SetRegister(kControl, 1);
    passes_.fill(0);
    armed_.fill(false);
    encoder_.reset();
    wordsStored_ = 0;
}

// Control words are read back and rewritten in place, so a relation that enables or disables the
// source itself works on the word that already has its matched bit.
void Dcu3Unit::Fire(Source source, Outcome *outcome) {
    std::uint32_t control = Register(ControlOffset(source)) | kMatched;
    SetRegister(ControlOffset(source), control);
    std::uint32_t status = source.trigger ? kTriggerStatus : kCompareStatus;
    SetRegister(status, Register(status) | 1u << source.index);
    if (control & kStop)
        outcome->stop = true;
    if ((control & kTraceStop) == kTraceStop) {
        SetRegister(kJumpTrace, Register(kJumpTrace) & ~kTracing);
        SetRegister(kSignalling, Register(kSignalling) | kTraceEventPending);
    }
    if (control & kSignal)
        outcome->signal = true;
    int bit = source.trigger ? source.index : kFirstCompareBit + source.index;
    // Block 0 belongs to no unit. A block that lists this source under both enable and disable
    // ends up disabled, because the disable word is looked at second.
    for (int k = 1; k < kBlocks; ++k) {
        if (Register(kSequenceBlock + 8 * k) & (1u << bit))
            Sequence(k, true);
        if (Register(kSequenceBlock + 8 * k + 4) & (1u << bit))
            Sequence(k, false);
    }
}

// Turns the block number back into its unit: block 5 is comparator 1, whose control word is at
// 0x200 + 16. Capture units have no enable bit here; their armed flag is switched instead.
void Dcu3Unit::Sequence(int block, bool enable) {
    auto set = [&](std::uint32_t offset, std::uint32_t bit) {
        std::uint32_t v = Register(offset);
        SetRegister(offset, enable ? v | bit : v & ~bit);
    };
    if (block < kTraceEngineBlock)
        set(kTriggerControl + 4 * static_cast<std::uint32_t>(block - 1), kEnabled);
    else if (block == kTraceEngineBlock)
        set(kJumpTrace, kTracing);
    else if (block < kFirstCaptureBlock)
        set(kCompareControl + 16 * static_cast<std::uint32_t>(block - kFirstCompareBlock), kEnabled);
    else
        armed_[static_cast<std::size_t>(block - kFirstCaptureBlock)] = enable;
}

Dcu3Unit::Outcome Dcu3Unit::Instruction(std::uint32_t iptr) {
    Outcome outcome;
    bool matched[kCompareUnits] = {};
    for (int i = 0; i < kCompareUnits; ++i) {
        std::uint32_t offset = kCompareControl + 16 * static_cast<std::uint32_t>(i);
        std::uint32_t control = Register(offset);
        // A unit with any of the data access bits set is left to Access.
        if (!(control & kEnabled) || (control & (kDataAccess | kReads | kWrites)))
            continue;
        std::uint32_t a = Register(offset + 4), b = Register(offset + 8);
        switch (control & kModeBits) {
        case 0x20:
            // Only a pass at address A raises the count. With B = 3 the third pass matches and the
            // count starts again; with B = 0 or 1 each pass matches.
            if (Same(a, iptr) && ++passes_[static_cast<std::size_t>(i)] >= b) {
                matched[i] = true;
                passes_[static_cast<std::size_t>(i)] = 0;
            }
            break;
        case 0x40:
            matched[i] = Within(a, iptr, b);
            break;
        case 0x60:
            matched[i] = !Within(a, iptr, b);
            break;
        default:
            matched[i] = Same(a, iptr) || Same(b, iptr);
            break;
        }
    }
    // All are decided before any fires, so a relation takes effect from the next instruction.
    for (int i = 0; i < kCompareUnits; ++i)
        if (matched[i])
            Fire({false, i}, &outcome);
    return outcome;
}

Dcu3Unit::Outcome Dcu3Unit::Access(std::uint32_t address, bool write, std::uint32_t value, std::uint32_t length) {
    Outcome outcome;
    // A match fires at once, so what it enables or disables among the higher-numbered units
    // already holds for this same access.
    for (int i = 0; i < kCompareUnits; ++i) {
        std::uint32_t offset = kCompareControl + 16 * static_cast<std::uint32_t>(i);
        std::uint32_t control = Register(offset);
        if (!(control & kEnabled) || !(control & kDataAccess) || !(control & (write ? kWrites : kReads)))
            continue;
        std::uint32_t a = Register(offset + 4), b = Register(offset + 8);
        bool match = false;
        switch (control & kModeBits) {
        case 0x20:
            match = address == a && ++passes_[static_cast<std::size_t>(i)] >= b;
            break;
        case 0x40:
            match = Touches(a, address, length, b);
            break;
        case 0x60:
            match = !Within(a, address, b);
            break;
        default:
            match = address == a && value == b;
            break;
        }
        if (!match)
            continue;
        // Capture unit 0 holds the address of the access until a sequencing event freezes it.
        if (armed_[0])
            SetRegister(kCapture + 4, address);
        // Fired after the capture is written: if this event disarms capture unit 0, the register
        // keeps the address of the access that caused it.
        Fire({false, i}, &outcome);
    }
    return outcome;
}

Dcu3Unit::Outcome Dcu3Unit::TriggerPulse() {
    Outcome outcome;
    if (Register(kTriggerControl) & kEnabled)
        Fire({true, 0}, &outcome);
    return outcome;
}

Dcu3Unit::Outcome Dcu3Unit::Jump(std::uint32_t from, std::uint32_t to) {
    Outcome outcome;
    std::uint32_t control = Register(kJumpTrace);
    // A buffer marked full takes no more jumps in a stop mode, even if the tracing bit is set
    // again, until the full bit is cleared.
    if (!(control & kTracing) || ((control & kFull) && (control & kStopModes)))
        return outcome;
    // The encoder is bound to one choice of record fields. When the host changes them, a new
    // encoder starts an empty word list, so the stored count restarts as well.
    if (!encoder_ || encoderMode_ != (control & kRecordFields)) {
        encoderMode_ = control & kRecordFields;
        encoder_ = std::make_unique<JumpTraceEncoder>(encoderMode_);
        wordsStored_ = 0;
    }
    JumpTraceRecord record;
    record.from = from;
    record.to = to;
    encoder_->Add(record);
    StoreTraceWords(&outcome);
    return outcome;
}

void Dcu3Unit::StoreTraceWords(Outcome *outcome) {
    std::vector<std::uint32_t> words = encoder_->Words();
    std::uint32_t control = Register(kJumpTrace);
    std::uint32_t start = Register(kBufferStart), end = Register(kBufferEnd);
    std::uint32_t pointer = Register(kWritePointer);
    // The encoder's list keeps growing over the trace; wordsStored_ marks how much of it is
    // already in the buffer, and only the rest is copied.
    for (; wordsStored_ < words.size(); ++wordsStored_) {
        // The end address is the last usable word, and the unsigned difference also catches a
        // pointer below the start. With start 0x1000 and end 0x100C, four words fit; at pointer
        // 0x1010 the test is 0x10 > 0x0C.
        if (pointer - start > end - start) {
            if (control & kStopModes) {
                // Full: tracing stops; the host is told when it asked to be.
                control = (control | kFull) & ~kTracing;
                SetRegister(kTraceEventStatus, Register(kTraceEventStatus) | 1u << 17);
                outcome->traceFull = true;
                if (control & kSignalFull) {
                    outcome->signal = true;
                    SetRegister(kSignalling, Register(kSignalling) | kTraceEventPending);
                }
                // Words that found no room are dropped; left uncounted, they would be written into
                // the buffer at a later jump.
                wordsStored_ = words.size();
                break;
            }
            pointer = start;
            control |= kWrapped;
        }
        WriteMemory(pointer, words[wordsStored_]);
        pointer += 4;
    }
    // Bytes that do not yet make a whole word are shown in registers with their count, so the host
    // can read the trace up to the latest jump.
    SetRegister(kWritePointer, pointer);
    SetRegister(kPartialWord, encoder_->PartialWord());
    SetRegister(kLastJump, encoder_->LastAddress());
    control = (control & ~(3u << jumptrace::kPartialCountShift)) |
              static_cast<std::uint32_t>(encoder_->PartialCount()) << jumptrace::kPartialCountShift;
    SetRegister(kJumpTrace, control);
}

void Dcu3Unit::HostWrote(std::uint32_t offset) {
    // The reset clears the whole control word, tracing and full bits included. Buffer bounds and
    // write pointer stay as they are.
    if (offset == kJumpTrace && (Register(kJumpTrace) & kSoftReset)) {
        SetRegister(kJumpTrace, 0);
        encoder_.reset();
        wordsStored_ = 0;
    } else if (offset >= kCapture && offset < kCapture + 8 * kCaptureUnits && (offset - kCapture) % 8 == 0) {
        armed_[(offset - kCapture) / 8] = Register(offset) != 0;
    } else if (offset >= kCompareControl && offset < kCompareControl + 16 * kCompareUnits) {
        // A write to any word of a comparator unit restarts its pass count, so a changed address
        // or limit starts from zero.
        passes_[(offset - kCompareControl) / 16] = 0;
    }
}

bool Dcu3Unit::TakeTrapRequest() {
    std::uint32_t control = Register(kControl);
    if (!(control & 2))
        return false;
    // Cleared as it is taken, so one request causes one trap.
    SetRegister(kControl, control & ~2u);
    return true;
}

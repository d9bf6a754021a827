// The third-generation on-chip debug unit of an emulated board, as behaviour. It describes itself
// (capability and sequence registers: two trigger inputs, a jump-trace engine, four comparator units
// and four capture units, all sequenced), its comparator units hold one or two code addresses, a
// range, an inverted range, a counter or a data watch, relations between events go through its
// sequence blocks, and the jump trace is stored compressed, as the jump-trace decoder reads it.
#pragma once

#include "tests/tools/unitemu/debugunit.h"

#include <array>
#include <memory>

class JumpTraceEncoder;

class Dcu3Unit : public EmulatedDebugUnit {
  public:
    // Register offsets from the unit's base.
    static constexpr std::uint32_t kCapability = 0x000;
    static constexpr std::uint32_t kControl = 0x004;
    static constexpr std::uint32_t kSignalling = 0x008;
    static constexpr std::uint32_t kTraceEventStatus = 0x00C;
    static constexpr std::uint32_t kTriggerStatus = 0x010;
    static constexpr std::uint32_t kCompareStatus = 0x014;
    static constexpr std::uint32_t kSequence = 0x040;
    static constexpr std::uint32_t kTriggerControl = 0x080; // + 4 i
    static constexpr std::uint32_t kJumpTrace = 0x100;
    static constexpr std::uint32_t kLastJump = 0x10C;
    static constexpr std::uint32_t kPartialWord = 0x114;
    static constexpr std::uint32_t kBufferStart = 0x118;
    static constexpr std::uint32_t kBufferEnd = 0x11C;
    static constexpr std::uint32_t kWritePointer = 0x120;
    static constexpr std::uint32_t kCompareControl = 0x200; // + 16 i; value A + 4, value B + 8
    static constexpr std::uint32_t kCapture = 0x400;        // + 8 i; captured value + 4
    static constexpr std::uint32_t kSequenceBlock = 0x500;  // + 8 k enable, + 4 disable

    static constexpr int kTriggerInputs = 2;
    static constexpr int kCompareUnits = 4;
    static constexpr int kCaptureUnits = 4;
    static constexpr std::uint32_t kCapabilityValue =
        kTriggerInputs | 1u << 5 | kCompareUnits << 6 | kCaptureUnits << 11 | 3u << 29;
    static constexpr std::uint32_t kSequenceValue = kTriggerInputs | 1u << 5 | kCompareUnits << 6 |
                                                    kCaptureUnits << 11 | kTriggerInputs << 16 | 1u << 21 |
                                                    kCompareUnits << 22;

    Dcu3Unit(std::uint32_t base, Read read, Write write);
    ~Dcu3Unit() override;

    Outcome Instruction(std::uint32_t iptr) override;
    Outcome Access(std::uint32_t address, bool write, std::uint32_t value, std::uint32_t length = 4) override;
    // A pulse on trigger input 0.
    Outcome TriggerPulse() override;
    Outcome Jump(std::uint32_t from, std::uint32_t to) override;
    // A soft reset of the trace engine, a new buffer, a capture unit re-armed.
    void HostWrote(std::uint32_t offset) override;
    bool TakeTrapRequest() override;
    bool Stalled() const override { return (Register(kControl) & 1) != 0; }
    void Stall() override { SetRegister(kControl, Register(kControl) | 1); }
    bool TargetPokeEnabled() const override { return (Register(kControl) & 0x40) != 0; }
    bool SingleStepping() const override { return (Register(kControl) & 4) != 0; }
    // The self-description written again, everything else 0, the processor stalled.
    void Reset() override;

  private:
    // An event source: a trigger input or a comparator unit.
    struct Source {
        bool trigger;
        int index;
    };
    std::uint32_t ControlOffset(Source s) const {
        return s.trigger ? kTriggerControl + 4 * s.index : kCompareControl + 16 * s.index;
    }
    // The source matched: its matched and status bits, the stop, the signal, the relations.
    void Fire(Source source, Outcome *outcome);
    // Enables or disables the unit that owns sequence block k.
    void Sequence(int block, bool enable);
    void StoreTraceWords(Outcome *outcome);

    std::array<std::uint32_t, kCompareUnits> passes_{};
    std::array<bool, kCaptureUnits> armed_{};
    std::unique_ptr<JumpTraceEncoder> encoder_;
    std::uint32_t encoderMode_ = 0;
    std::size_t wordsStored_ = 0;
};

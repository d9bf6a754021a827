// The second-generation on-chip debug unit of an emulated board, as behaviour: comparator pairs
// with single addresses, ranges, inverted ranges and counters, the watchpoint with its kinds and
// data-value compare, the trigger input, enabled-by and disabled-by relations, matched bits in
// STATUS, signalling to the host and the jump trace of plain addresses into its buffer.
#pragma once

#include "tests/tools/unitemu/debugunit.h"

#include <deque>

class Dcu2Unit : public EmulatedDebugUnit {
  public:
    // Register offsets from the unit's base.
    static constexpr std::uint32_t kStatus = 0x00;
    static constexpr std::uint32_t kControl = 0x04;
    static constexpr std::uint32_t kSignalling = 0x08;
    static constexpr std::uint32_t kTriggerProps = 0x0C;
    static constexpr std::uint32_t kBreakpoint1 = 0x20;
    static constexpr std::uint32_t kBreakpoint2 = 0x24;
    static constexpr std::uint32_t kPair1Props = 0x2C;
    static constexpr std::uint32_t kBreakpoint3 = 0x40;
    static constexpr std::uint32_t kBreakpoint4 = 0x44;
    static constexpr std::uint32_t kPair2Props = 0x4C;
    static constexpr std::uint32_t kWatchLow = 0x60;
    static constexpr std::uint32_t kWatchHigh = 0x64;
    static constexpr std::uint32_t kWatchMatch = 0x68;
    static constexpr std::uint32_t kWatchProps = 0x6C;
    static constexpr std::uint32_t kJumpTraceAddress = 0x88;
    static constexpr std::uint32_t kJumpTraceProps = 0x8C;

    // CONTROL bits.
    static constexpr std::uint32_t kStall = 1u << 31;
    static constexpr std::uint32_t kTakeTrap = 1u << 29;
    static constexpr std::uint32_t kTargetPokeEnable = 1u << 21;

    Dcu2Unit(std::uint32_t base, Read read, Write write)
        : EmulatedDebugUnit(base, std::move(read), std::move(write)) {}

    Outcome Instruction(std::uint32_t iptr) override;
    Outcome Access(std::uint32_t address, bool write, std::uint32_t value, std::uint32_t length = 4) override;
    Outcome TriggerPulse() override;
    Outcome Jump(std::uint32_t from, std::uint32_t to) override;
    // A new trace buffer base; STATUS brought up to date (it shows the matched bits, which the host
    // clears in the properties words).
    void HostWrote(std::uint32_t offset) override;
    bool TakeTrapRequest() override;
    // Held by the host's stall bit, or by trace words waiting for room in the buffer (unless a
    // signal of a buffer that filled again is still to go to the host: the processor then takes
    // one more step, whose events carry it).
    bool Stalled() const override {
        return (Register(kControl) & kStall) != 0 || (!waiting_.empty() && !owed_.signal && !owed_.traceFull);
    }
    void Stall() override { SetRegister(kControl, Register(kControl) | kStall); }
    bool TargetPokeEnabled() const override { return (Register(kControl) & kTargetPokeEnable) != 0; }
    // Every register 0, the processor stalled.
    void Reset() override;

  private:
    enum Source { kTriggerIn = 0, kPair1 = 1, kPair2 = 2, kWatch = 3 };
    static std::uint32_t PropsOf(Source source);
    // A source matched: its matched bit, the relations, what it asks of the processor.
    void Fire(Source source, Outcome *outcome);
    void StoreTraceWord(std::uint32_t word, Outcome *outcome);
    // Words that waited go into the emptied buffer, oldest first, while there is room.
    void StoreWaitingWords(Outcome *outcome);
    // What the unit owes the host from a buffer filled outside a processor action, merged into the
    // next one.
    Outcome TakeOwed(Outcome outcome);
    void UpdateStatus();

    std::uint32_t traceBase_ = 0;
    std::uint32_t passes_ = 0;          // the counter breakpoint's passes so far
    bool full_ = false;                 // the buffer filled and the host has not cleared its full bit yet
    std::deque<std::uint32_t> waiting_; // trace words the stalled processor holds
    Outcome owed_;
};

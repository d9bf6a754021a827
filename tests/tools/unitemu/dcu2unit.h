// The second-generation on-chip debug unit of an emulated board, as behaviour: its registers are
// words of the board's memory in the unit's window, and what the processor does (instructions,
// data accesses, jumps, trigger pulses) is checked against them the way the unit does: comparator
// pairs with single addresses, ranges, inverted ranges and counters, the watchpoint with its kinds
// and data-value compare, the trigger input, enabled-by and disabled-by relations, matched bits in
// STATUS, signalling to the host and the jump trace into its buffer.
#pragma once

#include <cstdint>
#include <functional>

class Dcu2Unit {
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
    static constexpr std::uint32_t kWindow = 0x1000;

    // CONTROL bits.
    static constexpr std::uint32_t kStall = 1u << 31;
    static constexpr std::uint32_t kTakeTrap = 1u << 29;
    static constexpr std::uint32_t kTargetPokeEnable = 1u << 21;

    // Word access to the board's memory.
    using Read = std::function<std::uint32_t(std::uint32_t)>;
    using Write = std::function<void(std::uint32_t, std::uint32_t)>;

    Dcu2Unit(std::uint32_t base, Read read, Write write);

    // What the events one processor action set off ask for.
    struct Outcome {
        bool stop = false;   // a matched event with its stop bit: the debug trap
        bool signal = false; // a matched event that signals the host
        bool traceFull = false;
    };

    std::uint32_t Base() const { return base_; }
    bool InWindow(std::uint32_t address) const { return address - base_ < kWindow; }
    std::uint32_t Register(std::uint32_t offset) const { return read_(base_ + offset); }
    void SetRegister(std::uint32_t offset, std::uint32_t value) { write_(base_ + offset, value); }

    // The processor is about to carry out the instruction at iptr.
    Outcome Instruction(std::uint32_t iptr);
    // A data access of the instruction carried out.
    Outcome Access(std::uint32_t address, bool write, std::uint32_t value);
    // A pulse on the trigger input.
    Outcome TriggerPulse();
    // A taken jump: its addresses go into the trace buffer while tracing runs.
    Outcome Jump(std::uint32_t from, std::uint32_t to);

    // After the host wrote the register at offset: a new trace buffer base, STATUS brought up to
    // date (it shows the matched bits, which the host clears in the properties words).
    void HostWrote(std::uint32_t offset);
    // Takes the take-trap request out of CONTROL: true when it was set.
    bool TakeTrapRequest();
    bool Stalled() const { return (Register(kControl) & kStall) != 0; }
    void Stall() { SetRegister(kControl, Register(kControl) | kStall); }
    bool TargetPokeEnabled() const { return (Register(kControl) & kTargetPokeEnable) != 0; }
    // A chip reset: every register 0, the processor stalled.
    void Reset();

  private:
    enum Source { kTriggerIn = 0, kPair1 = 1, kPair2 = 2, kWatch = 3 };
    static std::uint32_t PropsOf(Source source);
    // A source matched: its matched bit, the relations, what it asks of the processor.
    void Fire(Source source, Outcome *outcome);
    void StoreTraceWord(std::uint32_t word, Outcome *outcome);
    void UpdateStatus();

    std::uint32_t base_;
    Read read_;
    Write write_;
    std::uint32_t traceBase_ = 0;
    std::uint32_t passes_ = 0; // the counter breakpoint's passes so far
};

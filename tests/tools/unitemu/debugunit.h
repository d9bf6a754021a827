// The on-chip debug unit of an emulated board, as the processor and the host see it: its registers
// are words of the board's memory in the unit's window, and the unit checks what the processor does
// (instructions, data accesses, jumps, trigger pulses) against them. One class per generation.
#pragma once

#include <cstdint>
#include <functional>

class EmulatedDebugUnit {
  public:
    static constexpr std::uint32_t kWindow = 0x1000;

    // Word access to the board's memory.
    using Read = std::function<std::uint32_t(std::uint32_t)>;
    using Write = std::function<void(std::uint32_t, std::uint32_t)>;

    // What the events one processor action set off ask for.
    struct Outcome {
        bool stop = false;      // a matched event with its stop bit: the debug trap
        bool signal = false;    // a matched event that signals the host
        bool traceFull = false; // the trace buffer filled
        void Merge(const Outcome &o) {
            stop |= o.stop;
            signal |= o.signal;
            traceFull |= o.traceFull;
        }
    };

    EmulatedDebugUnit(std::uint32_t base, Read read, Write write)
        : base_(base), read_(std::move(read)), write_(std::move(write)) {}
    virtual ~EmulatedDebugUnit() = default;
    EmulatedDebugUnit(const EmulatedDebugUnit &) = delete;
    EmulatedDebugUnit &operator=(const EmulatedDebugUnit &) = delete;

    std::uint32_t Base() const { return base_; }
    bool InWindow(std::uint32_t address) const { return address - base_ < kWindow; }
    std::uint32_t Register(std::uint32_t offset) const { return read_(base_ + offset); }
    void SetRegister(std::uint32_t offset, std::uint32_t value) { write_(base_ + offset, value); }

    // The processor is about to carry out the instruction at iptr.
    virtual Outcome Instruction(std::uint32_t iptr) = 0;
    // A data access of the instruction carried out: its first byte, the value, and how many bytes
    // it touched (a word unless told).
    virtual Outcome Access(std::uint32_t address, bool write, std::uint32_t value, std::uint32_t length = 4) = 0;
    // A pulse on the trigger input.
    virtual Outcome TriggerPulse() = 0;
    // A taken jump: its addresses go into the trace buffer while tracing runs.
    virtual Outcome Jump(std::uint32_t from, std::uint32_t to) = 0;
    // After the host wrote the register at offset.
    virtual void HostWrote(std::uint32_t offset) = 0;
    // Takes the take-trap request out of the control register: true when it was set.
    virtual bool TakeTrapRequest() = 0;
    virtual bool Stalled() const = 0;
    virtual void Stall() = 0;
    // Target writes into the unit's window reach the host.
    virtual bool TargetPokeEnabled() const = 0;
    // The processor stops after each instruction.
    virtual bool SingleStepping() const { return false; }
    // A chip reset: the processor stalled, nothing set up.
    virtual void Reset() = 0;

  protected:
    void WriteMemory(std::uint32_t address, std::uint32_t value) { write_(address, value); }
    std::uint32_t ReadMemory(std::uint32_t address) const { return read_(address); }

  private:
    std::uint32_t base_;
    Read read_;
    Write write_;
};

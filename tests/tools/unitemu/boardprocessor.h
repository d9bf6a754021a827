// The processor of an emulated board that runs the program in the board's memory: the simulator's
// own core (C2 or C1) carries out one instruction at a time, reading and writing the board's memory
// through the board, so that what the host loads, fills or patches is what the processor executes.
// The board sees every step before it runs (a breakpoint instruction, an escape of the simulator)
// and every data access it made, for its debug unit.
#pragma once

#include "simulator/qp44periph.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class Simulator;
struct PeripheralLibrary;

class BoardProcessor {
  public:
    // The board's memory as the processor reaches it: bytes read, and bytes written by the program.
    using ReadBytes = std::function<void(std::uint32_t address, unsigned char *bytes, std::uint32_t length)>;
    using WriteBytes = std::function<void(std::uint32_t address, const unsigned char *bytes, std::uint32_t length)>;

    // A data access of an instruction: the first byte, how many bytes, the value (little-endian).
    struct Access {
        std::uint32_t address = 0;
        std::uint32_t length = 0;
        bool write = false;
        std::uint32_t value = 0;
    };

    // The instruction at iptr, decoded without running it.
    struct Instruction {
        std::uint32_t address = 0;
        std::uint32_t length = 0;
        int function = 0; // the function byte 0x00 .. 0xF0
        std::uint32_t operand = 0;
        unsigned char firstByte = 0;
        // An operate code that is one of the simulator's escapes (not a processor instruction).
        bool escape = false;
    };

    // The simulator's escape codes the board gives a meaning on a chip.
    static constexpr std::uint32_t kInform = 10000;     // a host I/O request for the block in areg
    static constexpr std::uint32_t kExitServer = 5015; // the program's end on the simulator

    BoardProcessor(bool c1, ReadBytes read, WriteBytes write);
    ~BoardProcessor();
    BoardProcessor(const BoardProcessor &) = delete;
    BoardProcessor &operator=(const BoardProcessor &) = delete;

    // The chip's reset as the simulator resets its core: iptr at the boot address 0x7FFFFFFE, wptr
    // at the bottom of the workspace 0x80000140 on the C2 core (the C1 core has none), the other
    // registers as the core resets them.
    void Reset();
    Instruction Next() const;
    // Runs the instruction at iptr; the data accesses it made, in order.
    std::vector<Access> Execute();
    // Moves iptr past the instruction without running it.
    void Skip(const Instruction &instruction);
    // Whether a process runs (the C2 core idles without one; the board then waits).
    bool Active();

    std::uint32_t Iptr() const;
    // Registers by the names of the trap handler's saved block (areg, wptr, iptr, status, ...);
    // 0 for a name the core does not have.
    std::uint32_t Register(const std::string &name) const;
    void SetRegister(const std::string &name, std::uint32_t value);
    // The host changed memory: no instruction decoded from the old bytes is kept.
    void Written(std::uint32_t address, std::uint32_t length);

  private:
    static std::uint32_t MemoryFunction(std::uintptr_t user, QP44StatusBlock *status, std::uint32_t address,
                                        void *buffer, std::uint32_t length, std::uint32_t kind);
    int Tag(const std::string &name) const;

    bool c1_;
    ReadBytes read_;
    WriteBytes write_;
    std::unique_ptr<Simulator> sim_;
    std::unique_ptr<PeripheralLibrary> library_; // the owner of the memory function binding
    std::vector<Access> *accesses_ = nullptr;           // while an instruction runs
    std::FILE *quietStream_ = nullptr;
};

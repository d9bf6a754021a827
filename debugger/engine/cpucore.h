// The processor core of an address space: its kind, word size and address-space constants, and
// what differs between the C1 and the C2/C4 instruction sets: disassembly, where execution goes
// next, the process state in the save areas the core writes, the breakpoint byte and the register
// values after a reset. The C4 core (kind 3) behaves as the C2 core in every respect.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "isa/instructions.h"

class MemoryInterface;
class RegisterInterface;

// One (register name, value) pair of a register array.
struct RegisterValue {
    const char *name;
    std::uint32_t value;
};

class CpuCore {
  public:
    enum Kind : int { kUnknown = 0, kC1 = 1, kC2 = 2, kC4 = 3 };

    // The core of that kind (1, 2 or 3), or null for any other kind.
    static std::unique_ptr<CpuCore> Create(int kind);

    virtual ~CpuCore();
    CpuCore(const CpuCore &) = delete;
    CpuCore &operator=(const CpuCore &) = delete;

    int GetKind() const { return kind_; }
    // "UNKNOWN", "qp44c1", "qp44c2", "qp44c4".
    const char *GetName() const { return KindName(kind_); }
    static const char *KindName(int kind);

    // Appends a user name for an operation code; it is found before the built-in table.
    void AddMnemonic(std::uint32_t code, const char *name);
    // The first user name of that code, else the built-in name, else "illegal opcode".
    std::string LookupOperation(std::uint32_t code) const;

    // One instruction from count bytes at address: its text, and *next the address after it.
    // decimal: operands in decimal (jump targets are always hexadecimal, ajw always decimal).
    virtual std::string Disassemble(std::uint32_t address, std::uint32_t *next, const unsigned char *bytes,
                                    std::uint32_t count, int decimal) const;
    // The process state one call level up from the workspace of a normal function.
    virtual void CallerState(MemoryInterface &memory, std::uint32_t wptr, std::uint32_t *iptrOut,
                             std::uint32_t *wptrOut) const = 0;
    // The state of the process a trap handler interrupted, found by the handler's workspace (key).
    virtual void InterruptedState(MemoryInterface &memory, std::uint32_t key, std::uint32_t *iptrOut,
                                  std::uint32_t *wptrOut) const = 0;
    // The state of the process an interrupt handler interrupted, from the save block.
    virtual void SavedState(MemoryInterface &memory, std::uint32_t block, std::uint32_t *iptrOut,
                            std::uint32_t *wptrOut) const = 0;
    // The byte a software breakpoint writes over an instruction.
    virtual unsigned char BreakpointByte() const = 0;
    // Where execution continues after the instruction at address (single) or after the code of
    // count bytes at address; calls are passed over with stepOverCalls. The register array must
    // hold "areg" (and on C2 "wptr" and "breg" when ret and lend occur): a missing one is error 17.
    virtual std::uint32_t NextInstruction(MemoryInterface &memory, std::uint32_t address,
                                          const unsigned char *bytes, std::uint32_t count, int single,
                                          int stepOverCalls, std::span<const RegisterValue> registers) const;
    // Gives the registers their values after a reset.
    virtual void ResetRegisters(RegisterInterface &registers) const = 0;

    const int wordSize = 4;
    const std::uint32_t memstart;
    const std::uint32_t mint = 0x80000000u;
    const std::uint32_t maxint = 0x7FFFFFFFu;

  protected:
    // overrides: the core's own names for codes of the table.
    CpuCore(int kind, std::uint32_t memstart, isa::CoreFamily family,
            std::span<const std::pair<std::int32_t, const char *>> overrides);

    // What an operate instruction does to the flow of control when NextInstruction meets it.
    struct Flow {
        enum Kind { kNext, kTo, kStopAt } kind = kNext;
        std::uint32_t address = 0;
    };
    // code: the operation; next: the address after it; first: the first instruction decoded;
    // oprByte: the address of the opr byte.
    virtual Flow OperateFlow(MemoryInterface &memory, std::uint32_t code, std::uint32_t next, bool first,
                             std::uint32_t oprByte, std::span<const RegisterValue> registers) const = 0;
    // Whether range decoding stops after decoded bytes of a range of count bytes.
    virtual bool DecodeLimitReached(std::uint32_t decoded, std::uint32_t count) const = 0;
    // The value of a register of the array; error 17 when it is missing.
    static std::uint32_t RegisterOf(std::span<const RegisterValue> registers, const char *name);

    isa::CoreFamily family_;

  private:
    int kind_;
    std::vector<isa::OperateRow> table_; // the built-in names, sorted by signed code
    std::vector<std::pair<std::uint32_t, std::string>> userMnemonics_;
};

// The core object for a machine name of the CPUType variables ("qp44c1", "qp44c2", "qp44c4"), or
// none for any other name.
std::unique_ptr<CpuCore> CreateCpuCore(const char *machineName);

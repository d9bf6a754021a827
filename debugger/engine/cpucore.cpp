/*
 * Decodes byte code in which the high four bits of a byte pick a direct function and the low four
 * bits add to an operand built up by prefix bytes. Disassemble turns one such instruction into
 * text, and NextInstruction follows a range of them to the address where execution leaves it or
 * can no longer be predicted. Both loops live in the base class; the two concrete cores supply
 * operate flow, decode limit, save-area layouts, breakpoint byte and reset values through virtual
 * calls. Create picks the concrete class from the kind, and CreateCpuCore reaches it from a
 * machine name.
 */
#include "debugger/engine/cpucore.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "debugger/engine/output.h"
#include "debugger/engine/registerinterface.h"
#include "memory/memoryinterface.h"

namespace {

// Besides serving as a reset value, it goes into both the iptr and the wptr output when a save
// area holds no state to report.
constexpr std::uint32_t kMint = 0x80000000u;

// The text of a direct function, up to its operand.
struct DirectText {
    const char *text;
    enum Operand { kNone, kValue, kDecimal, kTarget } operand;
};

// Indexed by the high four bits of an instruction byte, so the order of the rows is the encoding:
// byte 0x45 picks row 4 and reads as ldc with operand 5.
constexpr DirectText kDirectTexts[16] = {
    {"j     ", DirectText::kTarget}, {"ldlp  ", DirectText::kValue},  {"pfix  ", DirectText::kNone},
    {"ldnl  ", DirectText::kValue},  {"ldc   ", DirectText::kValue},  {"ldnlp ", DirectText::kValue},
    {"nfix  ", DirectText::kNone},   {"ldl   ", DirectText::kValue},  {"adc   ", DirectText::kValue},
    {"call  ", DirectText::kTarget}, {"cj    ", DirectText::kTarget}, {"ajw   ", DirectText::kDecimal},
    {"eqc   ", DirectText::kValue},  {"stl   ", DirectText::kValue},  {"stnl  ", DirectText::kValue},
    {"opr", DirectText::kNone},
};

std::string Printf(const char *format, std::uint32_t value, bool asSigned) {
    char buffer[64];
    // The step through int32_t gives the sign: where long has 64 bits, a direct cast would print
    // 0xFFFFFFFF as 4294967295 and not as -1. Formats need the l modifier to match either cast.
    if (asSigned) {
        std::snprintf(buffer, sizeof buffer, format, static_cast<long>(static_cast<std::int32_t>(value)));
    } else {
        std::snprintf(buffer, sizeof buffer, format, static_cast<unsigned long>(value));
    }
    return buffer;
}

std::string OperandText(std::uint32_t operand, int decimal) {
    return decimal ? Printf("%ld", operand, true) : Printf("0x%lx", operand, false);
}

// The operation numbers NextInstruction follows.
constexpr std::uint32_t kC1Jab = 0x0D;
constexpr std::uint32_t kC2Gcall = 0x06;
constexpr std::uint32_t kC2Ret = 0x20;
constexpr std::uint32_t kC2Lend = 0x21;

// The C2 core stops decoding a range after this many bytes.
constexpr std::uint32_t kC2DecodeLimit = 1024;

class C1Core final : public CpuCore {
  public:
    C1Core() : CpuCore(kC1, 0x80000000u, isa::CoreFamily::C1, {}) {}

    void CallerState(MemoryInterface &memory, std::uint32_t wptr, std::uint32_t *iptrOut,
                     std::uint32_t *wptrOut) const override {
        *iptrOut = memory.PeekWord(wptr, 0);
        *wptrOut = wptr;
    }
    void InterruptedState(MemoryInterface &memory, std::uint32_t key, std::uint32_t *iptrOut,
                          std::uint32_t *wptrOut) const override {
        // On this core the key is itself the address of the save block, so no search is needed.
        SavedState(memory, key, iptrOut, wptrOut);
    }
    void SavedState(MemoryInterface &memory, std::uint32_t block, std::uint32_t *iptrOut,
                    std::uint32_t *wptrOut) const override {
        std::uint32_t status = memory.PeekWord(block + 0x18, 0);
        // At least one of bits 19 to 21 of the status word must be set for the saved iptr and wptr
        // to be used.
        if ((status & 0x380000u) == 0) {
            *iptrOut = kMint;
            *wptrOut = kMint;
            return;
        }
        *iptrOut = memory.PeekWord(block + 0x10, 0);
        *wptrOut = memory.PeekWord(block + 0xC, 0);
    }
    // This is a complete one-byte opr instruction with operand 15, so it fits over even the
    // shortest instruction.
    unsigned char BreakpointByte() const override { return 0xFF; }
    // Every byte decoded lies in the range, so a path longer than the range has come back to a
    // byte already decoded: a loop that never leaves the range. Stop there instead of hanging.
    bool DecodeLimitReached(std::uint32_t decoded, std::uint32_t count) const override {
        // In a range of 2 bytes that jumps back to its own start, the first pass ends with decoded
        // at 2 and goes on; the second brings it to 4 and stops.
        return decoded > count;
    }
    void ResetRegisters(RegisterInterface &registers) const override {
        registers.SetRegister("status", 0x880000);
    }

  protected:
    Flow OperateFlow(MemoryInterface &, std::uint32_t code, std::uint32_t, bool first, std::uint32_t oprByte,
                     std::span<const RegisterValue> registers) const override {
        if (code != kC1Jab) {
            return {};
        }
        // The register values hold for the first instruction only. Earlier instructions of the
        // range may have changed areg, so decoding stops on the opr byte instead of following a
        // stale target.
        if (!first) {
            return {Flow::kStopAt, oprByte};
        }
        return {Flow::kTo, RegisterOf(registers, "areg")};
    }
};

// The C2 core's own name for a code of the shared table.
constexpr std::pair<std::int32_t, const char *> kC2Overrides[] = {{0x24, "devmove"}};

class C2Core final : public CpuCore {
  public:
    explicit C2Core(int kind) : CpuCore(kind, 0x80000140u, isa::CoreFamily::C2, kC2Overrides) {}

    std::string Disassemble(std::uint32_t address, std::uint32_t *next, const unsigned char *bytes,
                            std::uint32_t count, int decimal) const override {
        std::string text = CpuCore::Disassemble(address, next, bytes, count, decimal);
        // An operation is returned as its bare name, so the whole text can be compared. A
        // different user name for the code is found first and then passes through unchanged.
        if (text == "lddevid") {
            text = "lddevid not supported on C2 core";
        }
        return text;
    }
    // The caller's workspace starts four words above this one: wptr 0x80000200 gives 0x80000210.
    void CallerState(MemoryInterface &memory, std::uint32_t wptr, std::uint32_t *iptrOut,
                     std::uint32_t *wptrOut) const override {
        *iptrOut = memory.PeekWord(wptr, 0);
        *wptrOut = wptr + 4u * static_cast<std::uint32_t>(wordSize);
    }
    void InterruptedState(MemoryInterface &memory, std::uint32_t key, std::uint32_t *iptrOut,
                          std::uint32_t *wptrOut) const override {
        // Searches eight areas of 0x20 bytes, the last ending at 0x80000140, which is this core's
        // memstart. The word at offset 8 must equal the key; if no area matches, both outputs keep
        // what the caller put in them.
        for (std::uint32_t area = 0x80000040u; area <= 0x80000120u; area += 0x20) {
            if (memory.PeekWord(area + 8, 0) != key) {
                continue;
            }
            if (memory.PeekWord(area + 0x14, 0) & 0x80000000u) {
                *iptrOut = memory.PeekWord(area + 0x1C, 0);
                *wptrOut = memory.PeekWord(area + 0x18, 0);
            } else {
                *iptrOut = kMint;
                *wptrOut = kMint;
            }
            return;
        }
    }
    void SavedState(MemoryInterface &memory, std::uint32_t block, std::uint32_t *iptrOut,
                    std::uint32_t *wptrOut) const override {
        // The status is the first word of the block here and its top bit alone decides, whereas C1
        // tests three bits of the word at offset 0x18.
        if ((memory.PeekWord(block, 0) & 0x80000000u) == 0) {
            *iptrOut = kMint;
            *wptrOut = kMint;
            return;
        }
        *iptrOut = memory.PeekWord(block + 8, 0);
        *wptrOut = memory.PeekWord(block + 4, 0);
    }
    // Decodes as j with operand 0, again a whole instruction in one byte.
    unsigned char BreakpointByte() const override { return 0x00; }
    bool DecodeLimitReached(std::uint32_t decoded, std::uint32_t) const override {
        return decoded > kC2DecodeLimit;
    }
    // wptr gets the same address that the constructor passes as memstart, so a change to one
    // concerns the other.
    void ResetRegisters(RegisterInterface &registers) const override {
        static constexpr std::pair<const char *, std::uint32_t> kReset[] = {
            {"iptr", 0x7FFFFFFEu},   {"wptr", 0x80000140u},      {"enables", 0xFFFF8001u},
            {"status", 0x80000001u}, {"shenables", 0xFFFF8001u}, {"timer0", kMint},
            {"timer1", kMint},       {"fptr0", kMint},           {"bptr0", kMint},
            {"fptr1", kMint},        {"bptr1", kMint},
        };
        for (const auto &[name, value] : kReset) {
            registers.SetRegister(name, value);
        }
    }

  protected:
    Flow OperateFlow(MemoryInterface &memory, std::uint32_t code, std::uint32_t next, bool first,
                     std::uint32_t oprByte, std::span<const RegisterValue> registers) const override {
        switch (code) {
        case kC2Gcall:
            if (!first) {
                return {Flow::kStopAt, oprByte};
            }
            return {Flow::kTo, RegisterOf(registers, "areg")};
        case kC2Ret:
            // Code 0x20 needs more than four bits, so the instruction is the pair 0x22 0xF0. The
            // stop belongs on the prefix, one byte before the opr; starting at 0xF0 alone would
            // decode as operation 0.
            if (!first) {
                return {Flow::kStopAt, oprByte - 1};
            }
            return {Flow::kTo, memory.PeekWord(RegisterOf(registers, "wptr"), 0)};
        case kC2Lend: {
            if (!first) {
                return {Flow::kStopAt, oprByte - 1};
            }
            // The core jumps back while the count it is about to decrement is greater than 1.
            auto loopCount = static_cast<std::int32_t>(memory.PeekWord(RegisterOf(registers, "breg") + 4, 0));
            // The signed comparison lets a count of 0 or below fall through just as 1 does, while
            // 2 still jumps back.
            if (loopCount > 1) {
                // areg holds the distance back in bytes, measured from the end of the lend
                // instruction.
                return {Flow::kTo, next - RegisterOf(registers, "areg")};
            }
            return {Flow::kTo, next};
        }
        default:
            return {};
        }
    }
};

} // namespace

CpuCore::CpuCore(int kind, std::uint32_t memstartValue, isa::CoreFamily family,
                 std::span<const std::pair<std::int32_t, const char *>> overrides)
    : memstart(memstartValue), family_(family), kind_(kind),
      table_(isa::OperateView(family, isa::kDisassemblerList)) {
    for (const auto &[code, name] : overrides) {
        // Only names change, so the table keeps its order by code. An override whose code has no
        // row has no effect.
        for (isa::OperateRow &row : table_) {
            if (row.code == code) {
                row.name = name;
            }
        }
    }
}

CpuCore::~CpuCore() = default;

std::unique_ptr<CpuCore> CpuCore::Create(int kind) {
    switch (kind) {
    case kC1:
        return std::make_unique<C1Core>();
    case kC2:
    case kC4:
        // Both kinds share this class, so the kind is handed on to keep their names apart in
        // GetName.
        return std::make_unique<C2Core>(kind);
    default:
        return nullptr;
    }
}

std::unique_ptr<CpuCore> CreateCpuCore(const char *machineName) {
    if (!machineName) {
        return nullptr;
    }
    auto family = isa::FamilyFromMachineName(machineName);
    if (!family) {
        return nullptr;
    }
    return CpuCore::Create(isa::DebuggerCoreKind(*family));
}

const char *CpuCore::KindName(int kind) {
    static constexpr const char *kNames[] = {"UNKNOWN", "qp44c1", "qp44c2", "qp44c4"};
    if (kind < 0 || kind > 3) {
        return kNames[0];
    }
    return kNames[kind];
}

void CpuCore::AddMnemonic(std::uint32_t code, const char *name) { userMnemonics_.emplace_back(code, name); }

std::string CpuCore::LookupOperation(std::uint32_t code) const {
    // Names are searched in the order they were added, so a second name for the same code never
    // shows.
    for (const auto &[userCode, name] : userMnemonics_) {
        if (userCode == code) {
            return name;
        }
    }
    // The table is keyed by signed code: an operand built with nfix, such as 0xFFFFFFF0, is looked
    // up as -16.
    if (const isa::OperateRow *row = isa::FindOperate(table_, static_cast<std::int32_t>(code))) {
        return row->name;
    }
    return "illegal opcode";
}

std::string CpuCore::Disassemble(std::uint32_t address, std::uint32_t *next, const unsigned char *bytes,
                                 std::uint32_t count, int decimal) const {
    std::uint32_t operand = 0;
    std::uint32_t a = address;
    for (std::uint32_t i = 0; i < count; ++i) {
        unsigned char byte = bytes[i];
        a += 1;
        operand |= byte & 15u;
        int function = byte >> 4;
        if (function == isa::kPfix) {
            // A leading pfix 0 adds nothing to the operand, so it is shown as an instruction of
            // its own, one byte long.
            if (operand == 0) {
                *next = a;
                return decimal ? "pfix  0" : "pfix  0x0";
            }
            operand <<= 4;
            continue;
        }
        if (function == isa::kNfix) {
            // Complementing before the shift makes negative operands: 0x61 0x0C gives ~1 << 4 =
            // 0xFFFFFFE0, then 0xFFFFFFEC, which is -20. As a jump at 0x1000 it ends at 0x1002 and
            // goes to 0xFEE.
            operand = ~operand << 4;
            continue;
        }
        *next = a;
        if (function == isa::kOpr) {
            return LookupOperation(operand);
        }
        const DirectText &d = kDirectTexts[function];
        switch (d.operand) {
        case DirectText::kTarget:
            // Targets count from the address after the instruction, and the unsigned sum wraps, so
            // negative operands reach backwards.
            if (function == isa::kCall && family_ == isa::CoreFamily::C1) {
                return Printf("fcall  0x%08lx", operand + a, false);
            }
            return d.text + Printf("0x%08lx", operand + a, false);
        case DirectText::kDecimal:
            return d.text + Printf("%ld", operand, true);
        default:
            return d.text + OperandText(operand, decimal);
        }
    }
    // The bytes ended inside a prefix sequence.
    *next = a;
    // The operand has already been shifted for the next digit, so a lone 0x21 prints as 0x10. With
    // a count of 0, *next equals address and the caller makes no progress.
    return std::string("pfix  ") + OperandText(operand, decimal);
}

std::uint32_t CpuCore::RegisterOf(std::span<const RegisterValue> registers, const char *name) {
    for (const RegisterValue &r : registers) {
        if (std::strcmp(r.name, name) == 0) {
            return r.value;
        }
    }
    // There is no value to return here, so the function relies on DebugError not returning.
    DebugError(17, "register %s missing", name);
}

std::uint32_t CpuCore::NextInstruction(MemoryInterface &memory, std::uint32_t address,
                                       const unsigned char *bytes, std::uint32_t count, int single,
                                       int stepOverCalls, std::span<const RegisterValue> registers) const {
    std::uint32_t operand = 0;
    std::uint32_t start = address; // the first byte of the instruction being decoded
    std::uint32_t a = address;
    std::uint32_t decoded = 0;
    bool first = true;
    // The unsigned difference covers both ends of the range, because an address below the start
    // wraps to a large number.
    while (a - address < count) {
        unsigned char byte = bytes[a - address];
        a += 1;
        decoded += 1;
        operand |= byte & 15u;
        int function = byte >> 4;
        if (function == isa::kPfix) {
            operand <<= 4;
            continue;
        }
        if (function == isa::kNfix) {
            operand = ~operand << 4;
            continue;
        }
        std::uint32_t next = a;
        switch (function) {
        case isa::kJ:
            next = a + operand;
            break;
        case isa::kCall:
            next = stepOverCalls ? a : a + operand;
            break;
        case isa::kCj:
            // Whether the jump is taken depends on areg, which is known only for the first
            // instruction. start, not a, is returned so that the stop comes before any prefixes of
            // the cj.
            if (!first) {
                return start;
            }
            next = RegisterOf(registers, "areg") == 0 ? a + operand : a;
            break;
        case isa::kOpr: {
            Flow flow = OperateFlow(memory, operand, a, first, a - 1, registers);
            if (flow.kind == Flow::kStopAt) {
                return flow.address;
            }
            if (flow.kind == Flow::kTo) {
                next = flow.address;
            }
            break;
        }
        default:
            break;
        }
        // A target outside the range, before or after it, is the answer. A target inside it, even
        // a backward one, is followed until the core's limit ends the walk.
        if (single || next - address >= count || DecodeLimitReached(decoded, count)) {
            return next;
        }
        first = false;
        operand = 0;
        start = next;
        a = next;
    }
    // Reached with a count of 0 or when the range ends in the middle of a prefix sequence; the
    // result is then the end of the range.
    return a;
}

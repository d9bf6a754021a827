// The lister's instruction decoder: reads prefix sequences from an abstract i/o handle and names
// them through the instruction tables of isa/. Its state lives in the handle's decoder-state field,
// so one decoder goes with one input.
#pragma once

#include "toolchain/aio/aio.h"

#include <cstdint>

// Decoder variants: the instruction set the mnemonics come from.
inline constexpr int kVariantC2C4 = 0;   // the C2/C4 set
inline constexpr int kVariantC1 = 1;     // the C1 set
inline constexpr int kVariantC1Plus = 2; // the further C1-based set

// The first bytes of a sequence are kept with it, so a dump need not read them again.
inline constexpr int kKeptBytes = 16;

// One prefix sequence: the function of its last byte, the operand built by the prefixes (32 bits,
// wrapping as the processor's operand register does) and the number of bytes.
struct RawInstruction {
    int function = 0;
    std::uint32_t operand = 0;
    long count = 0;
    unsigned char bytes[kKeptBytes]; // the first min(count, kKeptBytes) bytes
};

// What decodeinstruction hands out.
struct DecodedInstruction {
    const char *mnemonic = nullptr; // the table's own text, or none
    std::int32_t operand = 0;
    bool direct = false; // the operand belongs to the instruction and is shown
    long length = 0;     // bytes of this instruction
    long readahead = 0;  // bytes read beyond it and kept for the next one; -1 once the end was met
    // The instruction's bytes when it has at most this many (recorded == length), else none.
    unsigned char bytes[2 * kKeptBytes];
    int recorded = 0;
};

// Creates the handle's decoder state on first use (through the handle's hooks) and resets it: no
// read-ahead, not at the end, the given variant. AIO_SUCCESS or AIO_FAILURE.
int decoderopen(AioHandle *handle, int variant);

// Reads one prefix sequence: AIO_SUCCESS, AIO_END when the input ended before its first byte,
// AIO_FAILURE. A sequence cut by the end of input is delivered, and the end remembered.
int readinstruction(AioHandle *handle, RawInstruction *instruction);

// Decodes the next instruction (the one read ahead, if any): AIO_SUCCESS, AIO_END at the end of
// input (reported as Error "Unexpected end of input" when endiserror is set), AIO_FAILURE. In the
// C2/C4 and the further C1-based sets, `ldc k` followed by `opr 0xAB` with k a floating-point
// entry code is one instruction.
int decodeinstruction(AioHandle *handle, DecodedInstruction *instruction, int endiserror);

// The name of a direct function or operate code in a variant (none when the table lacks it).
const char *directmnemonic(int variant, int function);
const char *operatemnemonic(int variant, std::int32_t code);

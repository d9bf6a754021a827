// Long arithmetic, fractions, floating-point support and bit operations of the C2/C4 core. 64-bit
// values are (high:low) register pairs; every step is computed in 64-bit or 128-bit host
// arithmetic, and no host shift ever reaches the width of its operand.
#include "simulator/cores/operations.h"

#include <bit>

namespace c2c4 {
namespace {

std::uint64_t Pair(std::uint32_t high, std::uint32_t low) { return std::uint64_t{high} << 32 | low; }
std::uint32_t High(std::uint64_t v) { return static_cast<std::uint32_t>(v >> 32); }
std::uint32_t Low(std::uint64_t v) { return static_cast<std::uint32_t>(v); }

// (B:A) := the 64-bit value; C := U.
void SetLong(Simulator &sim, PriorityState &c, std::uint64_t value) {
    c.A = Low(value);
    c.B = High(value);
    c.C = sim.UndefinedValue;
}

// The comparison needs the exact result in 64 bits, so callers widen their operands before adding,
// subtracting or multiplying. For 0x7FFFFFFF + 1 the value 2^31 is still visible here and gives
// 0x7FFFFFFF.
std::uint32_t Saturate(std::int64_t value) {
    if (value > INT32_MAX)
        return 0x7FFFFFFFu;
    if (value < INT32_MIN)
        return 0x80000000u;
    return static_cast<std::uint32_t>(value);
}

// The polynomial division step of the CRC instructions: `bits` bits of the data, from bit 31 down.
void CrcSteps(Simulator &sim, PriorityState &c, int bits) {
    std::uint32_t data = c.A, crc = c.B;
    const std::uint32_t generator = c.C;
    for (int i = 0; i < bits; ++i) {
        // The top bit is read before the shift drops it, since it decides whether the generator is
        // subtracted (by exclusive or) from the shifted remainder.
        const std::uint32_t top = crc >> 31;
        crc = crc << 1 | data >> 31;
        data <<= 1;
        if (top)
            crc ^= generator;
    }
    // Reduce leaves the remainder in A and the generator in B, so pushing the next data word puts
    // all three operands back in place for another step.
    Reduce(sim, c, crc);
}

} // namespace

Carry AddWithCarry(std::uint32_t x, std::uint32_t y, std::uint32_t carryIn) {
    const std::uint64_t sum = std::uint64_t{x} + y + (carryIn & 1u);
    return {Low(sum), High(sum)};
}

// y plus the borrow is formed in 64 bits because it can reach 2^32. With x = 0, y = 0xFFFFFFFF and
// a borrow of 1, the value is 0 and the borrow out is 1; a 32-bit sum would wrap to 0 and lose
// that borrow.
Carry SubtractWithBorrow(std::uint32_t x, std::uint32_t y, std::uint32_t borrowIn) {
    const std::uint64_t taken = std::uint64_t{y} + (borrowIn & 1u);
    return {static_cast<std::uint32_t>(x - taken), taken > x ? 1u : 0u};
}

std::uint64_t MultiplyLong(std::uint32_t x, std::uint32_t y, std::uint32_t addend) {
    return std::uint64_t{x} * y + addend; // at most (2^32 - 1)^2 + 2^32 - 1 < 2^64
}

void DivideLong(std::uint32_t high, std::uint32_t low, std::uint32_t divisor, std::uint32_t *quotient,
                std::uint32_t *remainder) {
    const std::uint64_t dividend = Pair(high, low);
    *quotient = Low(dividend / divisor); // high < divisor: the quotient fits in 32 bits
    *remainder = Low(dividend % divisor);
}

// Shifts the pair left until bit 63 is set and returns the distance. The pair 0:1 becomes
// 0x80000000:0 with count 63. Zero has no bit to find, so it reports 64 and skips the shift.
int NormaliseLong(std::uint32_t *high, std::uint32_t *low) {
    std::uint64_t v = Pair(*high, *low);
    const int count = v == 0 ? 64 : std::countl_zero(v);
    v = count == 64 ? 0 : v << count;
    *high = High(v);
    *low = Low(v);
    return count;
}

std::uint32_t FractionalMultiply(std::uint32_t x, std::uint32_t y) {
    // The doubled product of two fractions other than -1 × -1 fits in a signed 64-bit word.
    const std::uint64_t doubled = static_cast<std::uint64_t>(std::int64_t{Signed(x)} * Signed(y)) << 1;
    std::uint32_t high = High(doubled);
    const std::uint32_t below = Low(doubled);
    // Rounds to nearest, with ties to even. 0x40000000 × 3 doubles to 0x1:0x80000000, a tie with
    // an odd high word, so the result is 2; 0x40000000 × 1 is a tie above 0 and stays 0.
    if (below > 0x80000000u || (below == 0x80000000u && (high & 1u)))
        ++high;
    return high;
}

// The carry in bit 0 of C takes part in the overflow test through the sum: 0x7FFFFFFF + 0 with
// carry 1 gives 0x80000000 and overflows. The result is in the registers before the trap is
// raised.
void Ladd(Simulator &sim, State &, PriorityState &c) {
    const std::uint32_t a = c.A, b = c.B;
    const std::uint32_t sum = AddWithCarry(b, a, c.C).value;
    c.A = sum;
    c.B = c.C = sim.UndefinedValue;
    if (AddOverflows(a, b, sum))
        Overflow(sim);
}

void Lsub(Simulator &sim, State &, PriorityState &c) {
    const std::uint32_t a = c.A, b = c.B;
    const std::uint32_t difference = SubtractWithBorrow(b, a, c.C).value;
    c.A = difference;
    c.B = c.C = sim.UndefinedValue;
    if (SubOverflows(b, a, difference))
        Overflow(sim);
}

// Unlike Ladd this is unsigned and never traps. The carry goes to B, and two pushes move it to C,
// where the next Lsum or a final Ladd expects it.
void Lsum(Simulator &sim, State &, PriorityState &c) {
    const Carry r = AddWithCarry(c.B, c.A, c.C);
    c.A = r.value;
    c.B = r.carry;
    c.C = sim.UndefinedValue;
}

void Ldiff(Simulator &sim, State &, PriorityState &c) {
    const Carry r = SubtractWithBorrow(c.B, c.A, c.C);
    c.A = r.value;
    c.B = r.carry;
    c.C = sim.UndefinedValue;
}

void Lmul(Simulator &sim, State &, PriorityState &c) { SetLong(sim, c, MultiplyLong(c.A, c.B, c.C)); }

// C is an unsigned addend, zero-extended and added in unsigned arithmetic, so the wrap through
// zero is well defined: -1 × 1 + 1 gives 0:0.
void Slmul(Simulator &sim, State &, PriorityState &c) {
    const std::int64_t product = std::int64_t{Signed(c.A)} * Signed(c.B);
    SetLong(sim, c, static_cast<std::uint64_t>(product) + c.C);
}

void Sulmul(Simulator &sim, State &, PriorityState &c) {
    const std::int64_t product = std::int64_t{Signed(c.A)} * std::int64_t{c.B}; // |A × B| < 2^63
    SetLong(sim, c, static_cast<std::uint64_t>(product) + c.C);
}

void Ldiv(Simulator &sim, State &, PriorityState &c) {
    // The quotient fits in 32 bits only while the high word C is below the divisor A, which
    // DivideLong relies on. C = 1, B = 0, A = 2 passes and gives 0x80000000; C = 2 would need 33
    // bits.
    if (c.A == 0 || c.C >= c.A) {
        Undefine(sim, c);
        Overflow(sim);
        return;
    }
    std::uint32_t quotient = 0, remainder = 0;
    DivideLong(c.C, c.B, c.A, &quotient, &remainder);
    c.A = quotient;
    c.B = remainder;
    c.C = sim.UndefinedValue;
}

void Lshr(Simulator &sim, State &, PriorityState &c) {
    // A shift of 64 or more is undefined in C++, so these counts leave all three registers
    // undefined and raise no trap.
    if (c.A > 63) {
        Undefine(sim, c);
        return;
    }
    SetLong(sim, c, Pair(c.C, c.B) >> c.A);
}

void Lshl(Simulator &sim, State &, PriorityState &c) {
    if (c.A > 63) {
        Undefine(sim, c);
        return;
    }
    SetLong(sim, c, Pair(c.C, c.B) << c.A);
}

// B is the high word and A the low word. The count left in C is what Postnormsn later subtracts
// from the exponent.
void Norm(Simulator &, State &, PriorityState &c) {
    if (c.A == 0 && c.B == 0) {
        c.C = 64;
        return;
    }
    std::uint32_t high = c.B, low = c.A;
    c.C = static_cast<std::uint32_t>(NormaliseLong(&high, &low));
    c.B = high;
    c.A = low;
}

void Satadd(Simulator &sim, State &, PriorityState &c) {
    Reduce(sim, c, Saturate(std::int64_t{Signed(c.A)} + Signed(c.B)));
}

void Satsub(Simulator &sim, State &, PriorityState &c) {
    Reduce(sim, c, Saturate(std::int64_t{Signed(c.B)} - Signed(c.A)));
}

void Satmul(Simulator &sim, State &, PriorityState &c) {
    Reduce(sim, c, Saturate(std::int64_t{Signed(c.A)} * Signed(c.B)));
}

void Fmul(Simulator &sim, State &, PriorityState &c) {
    // -1 × -1 would be +1, which a signed fraction cannot hold. A keeps 0x80000000, the stack
    // still drops one operand, and the trap follows.
    if (c.A == 0x80000000u && c.B == 0x80000000u) {
        c.B = c.C;
        c.C = sim.UndefinedValue;
        Overflow(sim);
        return;
    }
    Reduce(sim, c, FractionalMultiply(c.A, c.B));
}

// Splits a single in A into a left-aligned fraction in A and an exponent in B. The kind goes in
// the low two bits of C: 0 zero, 1 finite, 2 infinity, 3 NaN. Old B times four sits above it, so
// an earlier kind survives. 0x3F800000 gives A = 0x80000000 and B = 127.
void Unpacksn(Simulator &sim, State &, PriorityState &c) {
    const std::uint32_t value = c.A;
    const std::uint32_t exponent = value >> 23 & 0xFFu;
    const std::uint32_t fraction = value & 0x7FFFFFu;
    std::uint32_t kind = 1;
    std::uint32_t unpacked = fraction << 8;
    std::uint32_t b = exponent;
    // A denormal has the scale of exponent 1 but no implicit leading bit, so B becomes 1 and bit
    // 31 of the fraction stays clear.
    if (exponent == 0) {
        kind = fraction == 0 ? 0 : 1;
        if (fraction != 0)
            b = 1;
    } else if (exponent == 255) {
        kind = fraction == 0 ? 2 : 3;
    } else {
        unpacked |= 0x80000000u;
    }
    c.C = 4 * c.B + kind;
    c.B = b;
    c.A = exponent == 255 ? sim.UndefinedValue : unpacked;
}

void Postnormsn(Simulator &sim, State &, PriorityState &c) {
    // Workspace word 0 supplies the provisional exponent, and C is the normalising shift to take
    // off it.
    const std::int32_t exponent =
        static_cast<std::int32_t>(static_cast<std::uint32_t>(ProgramReadWord(sim, c.W)) - c.C);
    // Below -23 even the leading bit would fall under the rounding bit of a denormal, so the value
    // is zero.
    if (exponent < -23) {
        c.A = c.B = c.C = 0;
    } else if (exponent < 1) {
        const std::uint32_t shift = static_cast<std::uint32_t>(1 - exponent); // 1 to 24
        // The old A is kept in the result so that bits shifted out still make it nonzero; Roundsn
        // only tests A for that. A must be computed before B is shifted.
        c.A = c.A | c.B << (32 - shift) | c.A >> shift;
        c.B >>= shift;
        c.C = 0;
    } else if (exponent >= 255) {
        c.C = 255;
    } else {
        c.C = static_cast<std::uint32_t>(exponent);
    }
}

// Packs exponent C and fraction B:A without setting a sign. Shifting B left first drops the
// implicit leading bit.
void Roundsn(Simulator &sim, State &, PriorityState &c) {
    if (Signed(c.C) < 255) {
        const std::uint32_t f = c.B;
        std::uint32_t b = c.C << 23 | (f << 1) >> 9;
        // Bit 7 of B is the half, and the bits below it and A break the tie. With C = 127 and A =
        // 0, B = 0x80000180 rounds from 0x3F800001 to the even 0x3F800002. A carry out of the
        // fraction runs into the exponent, so the largest values become infinity.
        if ((f & 0x80u) && ((b & 1u) || (f & 0x7Fu) || c.A))
            ++b;
        c.A = b;
    } else {
        c.A = 0x7F800000u;
    }
    c.B = c.C = sim.UndefinedValue;
}

void Ldinf(Simulator &, State &, PriorityState &c) { Push(c, 0x7F800000u); }

// An exponent field of all ones means infinity or NaN; both trap, and A is left as it was.
void Cflerr(Simulator &sim, State &, PriorityState &c) {
    if ((c.A & 0x7F800000u) == 0x7F800000u)
        IntegerError(sim);
}

void Crcword(Simulator &sim, State &, PriorityState &c) { CrcSteps(sim, c, 32); }
// Only bits 31 to 24 of A are consumed, so the byte must be left-aligned.
void Crcbyte(Simulator &sim, State &, PriorityState &c) { CrcSteps(sim, c, 8); }

// The count is added to B, so a total can be carried across several words.
void Bitcnt(Simulator &sim, State &, PriorityState &c) {
    Reduce(sim, c, c.B + static_cast<std::uint32_t>(std::popcount(c.A)));
}

void Bitrevword(Simulator &, State &, PriorityState &c) {
    std::uint32_t v = c.A, r = 0;
    for (int i = 0; i < 32; ++i, v >>= 1)
        r = r << 1 | (v & 1u);
    c.A = r;
}

// Reverses the low n bits of B and drops the rest: n = 3 with binary 110 gives 011. Zero or
// negative n gives 0, and n above 32 is undefined.
void Bitrevnbits(Simulator &sim, State &, PriorityState &c) {
    const std::int32_t n = Signed(c.A);
    std::uint32_t result = 0;
    if (n > 32) {
        result = sim.UndefinedValue;
    } else if (n > 0) {
        std::uint32_t v = c.B;
        for (std::int32_t i = 0; i < n; ++i, v >>= 1)
            result = result << 1 | (v & 1u);
    }
    Reduce(sim, c, result);
}

} // namespace c2c4

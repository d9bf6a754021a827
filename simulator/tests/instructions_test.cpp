// The long arithmetic, fraction, floating-point, bit, partword, device and block-move instructions
// of the C2/C4 core, against host 64-bit and 128-bit arithmetic and IEEE-754 bit patterns.
#include "corefixture.h"

#include <bit>
#include <cmath>
#include <cstdint>

namespace {

// Marks an expected register as left undefined by the instruction; a register that merely kept its
// old operand does not match it.
constexpr std::uint32_t kU = 0xCCCCCCCCu;
constexpr std::uint32_t kData = 0x80040000u;

// Narrows modulo 2^32, so the tables can write negative operands directly: W(-2) is 0xFFFFFFFE.
std::uint32_t W(std::int64_t v) { return static_cast<std::uint32_t>(v); }
std::uint32_t Lo(std::uint64_t v) { return static_cast<std::uint32_t>(v); }
std::uint32_t Hi(std::uint64_t v) { return static_cast<std::uint32_t>(v >> 32); }
std::uint32_t Bits(float f) { return std::bit_cast<std::uint32_t>(f); }

// One instruction with registers A, B and C before and after it, and whether it must set the error
// flag. All three results are listed, so a case also pins which operands move up: satadd with 9 in
// C leaves 9 in B.
struct OpCase {
    const char *source;
    std::uint32_t a, b, c;
    std::uint32_t outA, outB, outC;
    bool error;
};

class Instructions : public CoreFixture {
  protected:
    // Boots afresh for each case so that no register or error flag carries over. prepare runs
    // after the boot and the load but before the registers are set, so its memory contents are in
    // place when the instruction starts.
    void Check(const OpCase &k, int type, void (*prepare)(Simulator &) = nullptr) {
        SCOPED_TRACE(std::string(k.source) + " on type " + std::to_string(type));
        Boot(type);
        sim.quiet = true;
        Load(k.source);
        if (prepare)
            prepare(sim);
        SetABC(k.a, k.b, k.c);
        Run(1);
        EXPECT_EQ(sim.GetState(61), k.error ? 1u : 0u);
        EXPECT_EQ(A(), k.outA);
        EXPECT_EQ(B(), k.outB);
        EXPECT_EQ(C(), k.outC);
    }
    // The "memw" lines a run wrote (trace level 2), by access width.
    std::string Writes() {
        std::string lines, text = trace.Text();
        // A trace line holds "memw A ", eight address digits, " D " and eight data digits, so the
        // data starts 7 + 8 + 3 = 18 characters after the match. Bytes outside the access show as
        // "--", which marks a write narrower than a word. Lines that begin with "device memw A"
        // match as well.
        for (std::size_t at = 0; (at = text.find("memw A ", at)) != std::string::npos; ++at) {
            std::string columns = text.substr(at + 18, 8);
            lines += columns.find("--") == std::string::npos ? 'w' : 'b';
        }
        return lines;
    }
};

TEST_F(Instructions, LongArithmeticFractionsAndBits) {
    // ldiv takes the divisor in A and the dividend in B (low) and C (high). The quotient fits in
    // 32 bits only if the high word is below the divisor: 3 with 10 works, while 5 with 5 must set
    // the error flag.
    const std::uint64_t q = ((std::uint64_t{3} << 32) | 0x12345678u) / 10;
    const std::uint64_t r = ((std::uint64_t{3} << 32) | 0x12345678u) % 10;
    // The largest product plus the largest carry still fits in 64 bits: it is 0xFFFFFFFF00000000,
    // so lmul leaves 0 in A and 0xFFFFFFFF in B.
    const std::uint64_t big = std::uint64_t{0xFFFFFFFFu} * 0xFFFFFFFFu + 0xFFFFFFFFu;
    // A signed by unsigned product: -1 * 0xFFFFFFFF is 0xFFFFFFFF00000001, so A takes 1 and B
    // 0xFFFFFFFF.
    const std::uint64_t signedUnsigned = static_cast<std::uint64_t>(std::int64_t{-1} * 0xFFFFFFFFll);
    // Results with two words put the low one or the sum in A and the high one or the carry in B:
    // ldiff of 0 - 1 gives 0xFFFFFFFF and borrow 1. unpacksn shifts the old B left by two and adds
    // a class, so B = 2 gives C = 8 for zero, 9 for finite, 10 for infinity and 11 for NaN.
    const OpCase cases[] = {
        {"ladd", 1, 2, 1, 4, kU, kU, false},
        {"ladd", 0x7FFFFFFF, 1, 0, 0x80000000u, kU, kU, true},
        {"lsub", 1, 5, 1, 3, kU, kU, false},
        {"lsub", 1, 0x80000000u, 0, 0x7FFFFFFF, kU, kU, true},
        {"lsum", 0xFFFFFFFF, 1, 1, 1, 1, kU, false},
        {"lsum", 0x7FFFFFFF, 1, 0, 0x80000000u, 0, kU, false},
        {"ldiff", 1, 0, 0, 0xFFFFFFFF, 1, kU, false},
        {"ldiff", 1, 3, 1, 1, 0, kU, false},
        {"lmul", 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, Lo(big), Hi(big), kU, false},
        {"slmul", W(-2), 3, 5, 0xFFFFFFFF, 0xFFFFFFFF, kU, false},
        {"sulmul", W(-1), 0xFFFFFFFF, 0, Lo(signedUnsigned), Hi(signedUnsigned), kU, false},
        {"ldiv", 10, 0x12345678, 3, Lo(q), Lo(r), kU, false},
        {"ldiv", 5, 0, 5, kU, kU, kU, true},
        {"ldiv", 0, 0, 0, kU, kU, kU, true},
        {"lshl", 0, 0x12345678, 0x9ABCDEF0, 0x12345678, 0x9ABCDEF0, kU, false},
        {"lshl", 32, 0x12345678, 0x9ABCDEF0, 0, 0x12345678, kU, false},
        {"lshl", 4, 0x12345678, 0x9ABCDEF0, 0x23456780, 0xABCDEF01, kU, false},
        {"lshl", 64, 0x12345678, 0x9ABCDEF0, kU, kU, kU, false},
        {"lshr", 4, 0x12345678, 0x9ABCDEF0, 0x01234567, 0x09ABCDEF, kU, false},
        {"lshr", 63, 0, 0x80000000u, 1, 0, kU, false},
        {"lshr", W(-1), 0, 0x80000000u, kU, kU, kU, false},
        {"norm", 1, 0, 9, 0, 0x80000000u, 63, false},
        {"norm", 0, 0, 9, 0, 0, 64, false},
        {"norm", 0, 0x00010000, 9, 0, 0x80000000u, 15, false},
        {"satadd", 0x7FFFFFFF, 1, 9, 0x7FFFFFFF, 9, kU, false},
        {"satadd", 0x80000000u, W(-1), 9, 0x80000000u, 9, kU, false},
        {"satsub", 0x80000000u, 0, 9, 0x7FFFFFFF, 9, kU, false},
        {"satsub", 1, 5, 9, 4, 9, kU, false},
        {"satmul", 0x10000, 0x10000, 9, 0x7FFFFFFF, 9, kU, false},
        {"satmul", W(-0x10000), 0x10000, 9, 0x80000000u, 9, kU, false},
        {"satmul", W(-3), 7, 9, W(-21), 9, kU, false},
        {"fmul", 0x40000000, 0x40000000, 9, 0x20000000, 9, kU, false},
        {"fmul", 0x80000000u, 0x80000000u, 9, 0x80000000u, 9, kU, true},
        {"fmul", 1, 0x40000000, 9, 0, 9, kU, false}, // a tie rounds to the even 0
        {"fmul", 3, 0x40000000, 9, 2, 9, kU, false}, // a tie rounds to the even 2
        {"fmul", 0x80000000u, 0x40000000, 9, 0xC0000000u, 9, kU, false},
        {"unpacksn", Bits(1.0f), 2, 9, 0x80000000u, 127, 9, false},
        {"unpacksn", 0, 2, 9, 0, 0, 8, false},
        {"unpacksn", Bits(std::numeric_limits<float>::denorm_min()), 2, 9, 0x100, 1, 9, false},
        {"unpacksn", Bits(INFINITY), 2, 9, kU, 255, 10, false},
        {"unpacksn", Bits(NAN), 2, 9, kU, 255, 11, false},
        {"roundsn", 0, 0x80000000u, 127, Bits(1.0f), kU, kU, false},
        {"roundsn", 0, 0x80000081u, 127, Bits(std::nextafter(1.0f, 2.0f)), kU, kU, false},
        {"roundsn", 0, 0x80000080u, 127, Bits(1.0f), kU, kU, false},     // a tie to the even 1.0
        {"roundsn", 1, 0x80000080u, 127, Bits(std::nextafter(1.0f, 2.0f)), kU, kU, false}, // sticky A
        {"roundsn", 0, 0x80000000u, 255, Bits(INFINITY), kU, kU, false},
        {"ldinf", 1, 2, 3, Bits(INFINITY), 1, 2, false},
        {"cflerr", Bits(INFINITY), 2, 3, Bits(INFINITY), 2, 3, true},
        {"cflerr", Bits(1.0f), 2, 3, Bits(1.0f), 2, 3, false},
        {"crcword", 0, 0, 0x04C11DB7, 0, 0x04C11DB7, kU, false},
        {"crcbyte", 0x01000000, 0, 0x04C11DB7, 1, 0x04C11DB7, kU, false},
        {"bitcnt", 0xF0F0, 3, 9, 11, 9, kU, false},
        {"bitrevword", 1, 2, 3, 0x80000000u, 2, 3, false},
        {"bitrevword", 0x12345678, 2, 3, 0x1E6A2C48, 2, 3, false},
        {"bitrevnbits", 0, 0xFF, 9, 0, 9, kU, false},
        {"bitrevnbits", W(-5), 0xFF, 9, 0, 9, kU, false},
        {"bitrevnbits", 4, 1, 9, 8, 9, kU, false},
        {"bitrevnbits", 32, 1, 9, 0x80000000u, 9, kU, false},
        {"bitrevnbits", 33, 1, 9, kU, 9, kU, false},
        {"xbword", 0x80, 2, 3, 0xFFFFFF80u, 2, 3, false},
        {"xbword", 0x17F, 2, 3, 0x7F, 2, 3, false},
        {"xsword", 0x18000, 2, 3, 0xFFFF8000u, 2, 3, false},
    };
    for (int type : {1, 2, 3})
        for (const OpCase &k : cases)
            Check(k, type);
}

TEST_F(Instructions, CrcWordDividesBitByBit) {
    // One word through the polynomial division, against the same division written over 64 bits.
    const std::uint32_t data = 0xDEADBEEF, crc = 0x12345678, poly = 0x04C11DB7;
    // The CRC starts in the high word with the data behind it, so each left shift brings the next
    // data bit, most significant first, into the remainder.
    std::uint64_t rem = std::uint64_t{crc} << 32 | data;
    for (int i = 0; i < 32; ++i) {
        // The bit about to be shifted out decides whether the polynomial is subtracted, so it is
        // taken before the shift. The XOR touches only the high word, which holds the remainder
        // after 32 steps.
        const bool top = rem >> 63;
        rem <<= 1;
        if (top)
            rem ^= std::uint64_t{poly} << 32;
    }
    Check({"crcword", data, crc, poly, Hi(rem), poly, kU, false}, 2);
}

// The new exponent is workspace word 0 minus the shift count in C: 130 - 3 = 127 leaves A and B
// alone, and 300 - 3 = 297 is held at 255. For 0 - 1 = -1 the fraction moves right by 1 - (-1) =
// 2: B becomes 0x20000000 and A becomes 4, with its old 0x10 ORed in so that lost bits still count
// in rounding.
TEST_F(Instructions, PostnormsnTakesTheExponentFromWorkspaceWordZero) {
    struct Case {
        std::uint32_t word0, a, b, c, outA, outB, outC;
    };
    const Case cases[] = {
        {130, 1, 2, 3, 1, 2, 127},
        {3, 1, 2, 30, 0, 0, 0},                                // below -23: zero
        {0, 0x10, 0x80000000u, 1, 0x10 | 0x4, 0x20000000u, 0}, // s = 2: B's bits 0-1 go to A's top
        {300, 1, 2, 3, 1, 2, 255},
    };
    for (const Case &k : cases) {
        Boot(2);
        Load("postnormsn");
        sim.PokeWord(kWorkspace, k.word0);
        SetABC(k.a, k.b, k.c);
        Run(1);
        EXPECT_EQ(A(), k.outA);
        EXPECT_EQ(B(), k.outB);
        EXPECT_EQ(C(), k.outC);
    }
}

TEST_F(Instructions, PartwordAndDeviceAccesses) {
    constexpr std::uint32_t device = 0x20000800u; // inside the command bus, a RAM segment here
    // Words are little-endian: in 0x80FF8000 byte 1 is 0x80, the lower half-word 0x8000 and the
    // upper one 0x80FF. Each has its top bit set, so sign and zero extension give different
    // results.
    const auto prepare = [](Simulator &s) {
        s.PokeWord(kData, 0x80FF8000u);
        s.PokeWord(device, 0x00008000u);
    };
    // devls extends by address: 0x8000 becomes 0xFFFF8000 when read from the device word but stays
    // 0x8000 when read from kData.
    const OpCase cases[] = {
        {"lb", kData + 1, 2, 3, 0x80, 2, 3, false},
        {"lbx", kData + 1, 2, 3, 0xFFFFFF80u, 2, 3, false},
        {"ls", kData, 2, 3, 0x8000, 2, 3, false},
        {"lsx", kData, 2, 3, 0xFFFF8000u, 2, 3, false},
        {"ls", kData + 2, 2, 3, 0x80FF, 2, 3, false},
        {"devls", device, 2, 3, 0xFFFF8000u, 2, 3, false},
        {"devls", kData, 2, 3, 0x8000, 2, 3, false},
        {"devlb", device + 1, 2, 3, 0x80, 2, 3, false},
        {"devlw", kData, 2, 3, 0x80FF8000u, 2, 3, false},
        {"devlw", device, 2, 3, 0x8000, 2, 3, false},
    };
    for (const OpCase &k : cases)
        Check(k, 2, prepare);
    struct Store {
        const char *source;
        std::uint32_t address, value, expect;
    };
    const Store stores[] = {
        {"sb", kData + 2, 0x1AB, 0x11AB1111u},     {"ss", kData + 2, 0x1ABCD, 0xABCD1111u},
        {"devsb", device + 3, 0x77, 0x77111111u}, {"devss", device, 0xBEEF, 0x1111BEEFu},
        {"devsw", device, 0x12345678, 0x12345678u}, {"devsw", kData, 5, 5},
    };
    for (const Store &k : stores) {
        SCOPED_TRACE(k.source);
        Boot(2);
        Load(k.source);
        // The fill exposes a store that touches too many bytes: sb of 0x1AB at kData + 2 must
        // change byte 2 alone, to 0xAB, giving 0x11AB1111.
        sim.PokeWord(k.address & ~3u, 0x11111111u);
        SetABC(k.address, k.value, 9);
        Run(1);
        EXPECT_EQ(sim.PeekWord(k.address & ~3u), k.expect);
        EXPECT_EQ(A(), 9u);
        EXPECT_EQ(B(), kU);
        EXPECT_EQ(C(), kU);
    }
}

TEST_F(Instructions, BlockMovesCopyBytesThenWords) {
    struct Case {
        const char *what;
        std::uint32_t from, to;
        std::int32_t count;
        std::string writes; // b: a byte write, w: a word write
    };
    // Words are used only while source and destination are both aligned. From 1 to 21, three byte
    // writes bring them to 4 and 24, and the last four bytes go as one word. From 0 to 18 the two
    // differ by 2 modulo 4, so they never align together and every write is a byte.
    const Case cases[] = {
        {"nothing", 0, 8, 0, ""},
        {"a negative count", 0, 8, -4, ""},
        {"7 bytes from 1 to 5 (+16)", 1, 21, 7, "bbbw"},
        {"between 0 and 2 (+16)", 0, 18, 4, "bbbb"},
        {"aligned words and a tail", 0, 32, 10, "wwbb"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        for (const char *op : {"move", "devmove"}) {
            Boot(2);
            // Byte i holds i + 1, so a copied byte tells its source offset. The check below needs
            // destinations that do not overlap the source bytes.
            for (std::uint32_t i = 0; i < 32; ++i)
                sim.PokeByte(kData + i, static_cast<std::uint8_t>(i + 1));
            Load(op);
            SetABC(static_cast<std::uint32_t>(k.count), kData + k.to, kData + k.from);
            trace.Clear();
            sim.traceLevel = 2;
            Run(1);
            sim.traceLevel = 0;
            EXPECT_EQ(Writes(), k.writes);
            for (std::int32_t i = 0; i < k.count; ++i)
                EXPECT_EQ(sim.PeekByte(kData + k.to + static_cast<std::uint32_t>(i)), k.from + static_cast<std::uint32_t>(i) + 1);
            EXPECT_EQ(A(), kU);
            EXPECT_EQ(B(), kU);
            EXPECT_EQ(C(), kU);
        }
    }
}

TEST_F(Instructions, TwoDimensionalMoves) {
    Boot(2);
    // Two rows of 8 bytes, source and destination at multiples of 16: a head of 4 bytes, then a word.
    Load("move2dinit\nmove2dall\nmove2dall\n");
    // move2dinit takes the row count from A, the destination stride from B and the source stride
    // from C.
    SetABC(2, 32, 16);
    Run(1);
    EXPECT_EQ(sim.coreState.move2d.rows, 2);
    for (std::uint32_t i = 0; i < 32; ++i)
        sim.PokeByte(kData + i, static_cast<std::uint8_t>(i + 1));
    SetABC(8, kData + 0x100, kData);
    trace.Clear();
    sim.traceLevel = 2;
    Run(1);
    sim.traceLevel = 0;
    EXPECT_EQ(Writes(), "bbbbwbbbbw");
    EXPECT_EQ(sim.PeekWord(kData + 0x104), 0x08070605u);
    EXPECT_EQ(sim.PeekWord(kData + 0x120), 0x14131211u); // the second row: source +16, destination +32
    EXPECT_EQ(A(), kU);
    // The parameters survive instructions and a reset: the second move uses the same rows.
    sim.ActiveCore.ResetCore(sim);
    // Restarts at the first move2dall, past the two bytes of move2dinit. Running move2dinit again
    // would load new parameters from the registers and hide whether the old ones survived.
    sim.SetState(kTagIptr, kCode + 2);
    SetABC(4, kData + 0x200, kData);
    Run(1);
    EXPECT_EQ(sim.PeekWord(kData + 0x200), 0x04030201u);
    EXPECT_EQ(sim.PeekWord(kData + 0x220), 0x14131211u);

    struct Case {
        const char *op;
        // The destination word afterwards. Only source byte 2 is zero, so move2dnonzero leaves
        // 0xAA there and copies the other three, while move2dzero writes that byte alone.
        std::uint32_t expect;
    };
    // The source word's bytes are 0x33, 0x22, 0x00, 0x11; the destination holds 0xAA bytes.
    for (const Case &k : {Case{"move2dnonzero", 0x11AA2233u}, Case{"move2dzero", 0xAA00AAAAu},
                          Case{"move2dall", 0x11002233u}}) {
        SCOPED_TRACE(k.op);
        Boot(2);
        sim.coreState.move2d = {1, 0, 0};
        Load(k.op);
        sim.PokeWord(kData, 0x11002233u);
        sim.PokeWord(kData + 0x40, 0xAAAAAAAAu);
        SetABC(4, kData + 0x40, kData);
        Run(1);
        EXPECT_EQ(sim.PeekWord(kData + 0x40), k.expect);
    }
}

} // namespace

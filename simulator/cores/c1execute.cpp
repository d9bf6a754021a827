// ExecuteInstruction of the C1 core: the thirteen executable direct functions and the 64 operate
// instructions, each with its pre-conditions. A failed pre-condition is reported (as RSIM_ASSERT
// asks) and the instruction goes on with the values it has; nothing reads memory through a value
// whose pre-condition guards more than its alignment.
//
// Host arithmetic never overflows: sums wrap through uint32_t, products and the filter accumulator
// are 64-bit signed values that cannot overflow, and shift counts are taken modulo 32.
#include "simulator/cores/c1.h"
#include "simulator/cores/escapes.h"
#include "simulator/cores/fastmemory.h"
#include "simulator/simulator.h"

#include <utility>

namespace c1 {
namespace {

// ExecuteInstruction turns a function code and operand into one instruction code, records the
// registers as they stand, and passes a Step to Operate, whose switch changes the live state. Step
// holds the pre-condition checks, the moves of the three-register stack and the word accesses. The
// filter, division and multiply-accumulate instructions and the giving up of a task have functions
// of their own. Control flow is a change of s.I, while a task switch is only requested here,
// through the status, and carried out by the scheduling step.
constexpr int kOpr = 0xF0;
// Operate codes, and the direct functions as codes 64 + function code / 16.
enum Code : int {
    // These values are the operate codes themselves, counting up from 0 to 63 for kNop, so
    // inserting or moving a name would renumber all that follow.
    kRev = 0,
    kDup,
    kRot,
    kArot,
    kAdd,
    kSub,
    kMul,
    kWsub,
    kNot,
    kAnd,
    kOr,
    kShl,
    kShr,
    kJab,
    kTimeslice,
    kBreakpoint,
    kAddc,
    kSubc,
    kMac,
    kUmac,
    kSmul,
    kSmacinit,
    kSmacloop,
    kBiquad,
    kDivstep,
    kUnsign,
    kSaturate,
    kGt,
    kGtu,
    kOrder,
    kOrderu,
    kAshr,
    kXor,
    kXbword,
    kXsword,
    kBitld,
    kBitst,
    kBitmask,
    kStatusset,
    kStatusclr,
    kStatustst,
    kRmw,
    kLbinc,
    kSbinc,
    kLsinc,
    kLsxinc,
    kSsinc,
    kLwinc,
    kSwinc,
    kEcall,
    kEret,
    kRun,
    kStop,
    kSignal,
    kWait,
    kEnqueue,
    kDequeue,
    kLdtdesc,
    kLdpi,
    kGajw,
    kLdprodid,
    kIo,
    kSwap32,
    kNop,
    // Function code 0x40, for example, gives 68, which is kLdc. Codes 66, 70 and 79 have no name
    // here and end in the default case of Operate.
    kJ = 64,
    kLdlp = 65,
    kLdnl = 67,
    kLdc = 68,
    kLdnlp = 69,
    kLdl = 71,
    kAdc = 72,
    kFcall = 73,
    kCj = 74,
    kAjw = 75,
    kEqc = 76,
    kStl = 77,
    kStnl = 78,
};

inline std::int32_t Signed(std::uint32_t v) { return static_cast<std::int32_t>(v); }
// Sign-extending first lets sums and products of two words be formed exactly: even the largest
// product, 2^62, fits in 64 bits.
inline std::int64_t Wide(std::uint32_t v) { return static_cast<std::int32_t>(v); }
// Keeps the low 32 bits, so Low(-0x8000) is 0xFFFF8000.
inline std::uint32_t Low(std::int64_t v) { return static_cast<std::uint32_t>(static_cast<std::uint64_t>(v)); }

// The registers an instruction computes with.
enum Operands : unsigned { kA = 1, kB = 2, kC = 4 };

// One instruction's view of the core: the registers, the status and the pre-condition checks.
struct Step {
    // These are references, so a change made through a Step is at once a change of the core's
    // state.
    Simulator &sim;
    State &s;
    C1Status &st;
    std::uint32_t U;

    void Fail(const char *text) const { C1PreconditionFailed(sim, text); }
    // Undefined is recognised by value: a register whose computed result happens to equal U is
    // reported too. Each requested register is checked separately, so one instruction can give
    // several reports.
    void Defined(unsigned which) const {
        if ((which & kA) && s.A == U)
            Fail("Areg must be defined");
        if ((which & kB) && s.B == U)
            Fail("Breg must be defined");
        if ((which & kC) && s.C == U)
            Fail("Creg must be defined");
    }
    void WorkspaceUsable() const {
        if (s.W == U)
            Fail("Wptr must be defined");
        if (s.W & 3u)
            Fail("Wptr must be word-aligned");
    }
    void WordAlignedA() const {
        if (s.A & 3u)
            Fail("Areg must be word-aligned");
    }
    void HalfAlignedA() const {
        if (s.A & 1u)
            Fail("Areg must be halfword-aligned");
    }
    // A shift or bit number in A: reported when outside 0 to 31, used modulo 32.
    unsigned BitNumber() const {
        // With A = 33 the failure is reported and 1 is used. The mask also keeps the host shift
        // defined, which a count of 32 or more would not be.
        if (s.A > 31u)
            Fail("Areg must be in range 0 to 31");
        return s.A & 31u;
    }
    void ZeroOrOneB() const {
        if (s.B > 1u)
            Fail("Breg must be 0 or 1");
    }

    // The stack shapes: push; A := x with B := old C, C := old A (rotate); A := x with
    // B := old C, C := old B (exchange); A := old B, B := old C, C := old A (rot);
    // A := old C, B := old A, C := old B (arot).
    void Push(std::uint32_t x) {
        // The moves run from the bottom up, as each register must be copied before it is
        // overwritten. The old C is lost.
        s.C = s.B;
        s.B = s.A;
        s.A = x;
    }
    // Used by two-operand instructions: the old B is lost and the old A survives in C. The
    // argument is computed before the registers move, so sub with A = 2, B = 7, C = 9 leaves A =
    // 5, B = 9, C = 2.
    void Rotate(std::uint32_t x) {
        const std::uint32_t a = s.A;
        s.A = x;
        s.B = s.C;
        s.C = a;
    }
    // Here the old A is lost and the old B survives, which suits shifts: shl with A = 4, B = 3, C
    // = 9 leaves A = 48, B = 9, C = 3.
    void Exchange(std::uint32_t x) {
        const std::uint32_t b = s.B;
        s.A = x;
        s.B = s.C;
        s.C = b;
    }
    // Takes A, B, C = 1, 2, 3 to 2, 3, 1; Arot undoes it.
    void Rot() {
        const std::uint32_t a = s.A;
        s.A = s.B;
        s.B = s.C;
        s.C = a;
    }
    // Takes 1, 2, 3 to 3, 1, 2. The old A lands in B, which is why the storing instructions with
    // increment add to s.B after this call.
    void Arot() {
        const std::uint32_t a = s.A;
        s.A = s.C;
        s.C = s.B;
        s.B = a;
    }
    void Undefine() { s.A = s.B = s.C = U; }

    std::uint32_t ReadWord(std::uint32_t a) { return c2c4::ProgramReadWord(sim, a); }
    void WriteWord(std::uint32_t a, std::uint32_t v) { c2c4::ProgramWriteWord(sim, a, v); }
    std::int64_t ReadSigned16(std::uint32_t a) { return static_cast<std::int16_t>(sim.ReadHalf(a)); }
};

// A signed 16-bit coefficient shifted by the coefficient scale.
std::int64_t Scaled(const C1Status &st, std::int64_t coefficient) {
    // The last entry is 9, not 12, so the shift cannot be computed from the field. Multiplying by
    // the power of two handles negative coefficients as well: -3 at scale 2 becomes -768.
    static constexpr int kScale[4] = {0, 4, 8, 9};
    return coefficient * (std::int64_t{1} << kScale[st.coefficientScale & 3u]);
}

constexpr std::int64_t kAccumulatorMax = (std::int64_t{1} << 37) - 1;
constexpr std::int64_t kAccumulatorMin = -(std::int64_t{1} << 37);

// The 38-bit range check of the filter accumulator; true when it fits.
bool AccumulatorFits(C1Status &st, std::int64_t acc) {
    // The value itself is not clamped, so callers choose the saturated result. A flag already set
    // for the other direction blocks this one, which keeps the direction of the first overflow.
    if (acc > kAccumulatorMax) {
        if (!st.negativeOverflow)
            st.positiveOverflow = true;
        return false;
    }
    if (acc < kAccumulatorMin) {
        if (!st.positiveOverflow)
            st.negativeOverflow = true;
        return false;
    }
    return true;
}

// C supplies the starting sum, A the data pointer and B the coefficient pointer. At the end A
// holds the result, B the next data address and C the next coefficient address.
void Smacloop(Step &x) {
    State &s = x.s;
    C1Status &st = x.st;
    x.Defined(kA | kB | kC);
    if (s.B & 3u)
        x.Fail("Breg must be word-aligned");
    const bool wide = st.precision32;
    const int shift = wide ? 7 : 23;
    // The added half unit makes the final right shift round to nearest. In 16-bit mode with C = 0
    // and scale 0, one product of 4096 x 3072 = 12582912 is 1.5 units of 2^23; with 2^22 added,
    // the shift gives 2.
    std::int64_t acc = Wide(s.C) * (std::int64_t{1} << shift) + (std::int64_t{1} << (shift - 1));
    std::uint32_t data = s.A, coefficients = s.B;
    const unsigned count = st.macCount == 0 ? 256 : st.macCount;
    for (unsigned k = 0; k < count; ++k) {
        // A product is at most 2^39 in size, so 256 of them plus a start of about 2^54 stay well
        // inside 64 bits.
        acc += x.ReadSigned16(data) * Scaled(st, x.ReadSigned16(coefficients));
        // Only the data pointer wraps in the cyclic buffer; the coefficients are read straight on.
        data = CyclicIncrement(st, data);
        coefficients += 2;
        // The return value is not needed, because the flags remember an overflow. A sum that
        // leaves the 38-bit range midway therefore saturates the result even if later products
        // bring it back.
        AccumulatorFits(st, acc);
    }
    std::uint32_t result;
    // The flags are not cleared on entry, so one set by an earlier instruction decides the result
    // too.
    if (st.positiveOverflow)
        result = wide ? 0x7FFFFFFFu : 0x7FFFu;
    else if (st.negativeOverflow)
        result = wide ? 0x80000000u : Low(-0x8000);
    else
        result = Low(acc >> shift);
    s.C = coefficients;
    s.B = data;
    s.A = result;
}

// Five coefficients at A weigh three halfwords at B and two at C, and the result goes to memory at
// C + 4. A is kept and B and C advance by 2, so on a repeat the halfword just written is read as
// the one at C + 2.
void Biquad(Step &x) {
    State &s = x.s;
    C1Status &st = x.st;
    x.Defined(kA | kB | kC);
    x.WordAlignedA();
    if (s.B & 1u)
        x.Fail("Breg must be halfword-aligned");
    if (s.C & 1u)
        x.Fail("Creg must be halfword-aligned");
    if ((s.B & 3u) != (s.C & 3u))
        x.Fail("Breg and Creg must have the same alignment");
    const std::uint32_t a = s.A, b = s.B, c = s.C;
    auto coefficient = [&](std::uint32_t k) { return Scaled(st, x.ReadSigned16(a + 2 * k)); };
    std::int64_t acc = std::int64_t{1} << 22;
    acc += coefficient(0) * x.ReadSigned16(b) + coefficient(1) * x.ReadSigned16(b + 2) +
           coefficient(2) * x.ReadSigned16(b + 4) + coefficient(3) * x.ReadSigned16(c) +
           coefficient(4) * x.ReadSigned16(c + 2);
    std::uint32_t result;
    // The sum itself is tested, not the flags, so earlier overflows do not affect this result.
    // AccumulatorFits is called just to set the flag.
    if (acc > kAccumulatorMax || acc < kAccumulatorMin) {
        AccumulatorFits(st, acc);
        result = acc > 0 ? 32767u : Low(-32768);
    } else {
        result = Low(acc >> 23);
    }
    x.sim.WriteHalf(c + 4, result & 0xFFFFu);
    s.B = b + 2;
    s.C = c + 2;
}

// Four steps of shift-and-subtract division: C is the remainder, and quotient bits enter B from
// the bottom. With A = 3, B = 0, C = 1 the result is B = 5, C = 1, as 16 = 5 x 3 + 1. A is kept,
// so eight of these in a row produce 32 quotient bits.
void Divstep(Step &x) {
    State &s = x.s;
    x.Defined(kA | kB | kC);
    std::uint64_t value = std::uint64_t{s.B} << 32 | s.C;
    for (int k = 0; k < 4; ++k) {
        value <<= 1;
        const std::uint32_t low = static_cast<std::uint32_t>(value);
        // The subtraction is confined to the low half, so no borrow can reach the quotient bits
        // above it.
        if (low >= s.A)
            value = (value & 0xFFFFFFFF00000000u) | (low - s.A) | std::uint64_t{1} << 32;
    }
    s.C = static_cast<std::uint32_t>(value);
    s.B = static_cast<std::uint32_t>(value >> 32);
}

// mac and umac: the 64-bit product plus C as an unsigned word; A the low word, B the high word.
void MultiplyAccumulate(Step &x, bool isSigned) {
    State &s = x.s;
    x.Defined(kA | kB | kC);
    // The signed product is carried as its 64-bit pattern, so adding the unsigned C wraps
    // correctly: mac with A = 2, B = -1, C = 3 gives -2 + 3, hence A = 1, B = 0, C = 2. The
    // largest umac sum also fits in 64 bits.
    const std::uint64_t product =
        isSigned ? static_cast<std::uint64_t>(Wide(s.B) * Wide(s.A)) : std::uint64_t{s.B} * s.A;
    const std::uint64_t sum = product + s.C;
    const std::uint32_t a = s.A;
    s.A = static_cast<std::uint32_t>(sum);
    s.B = static_cast<std::uint32_t>(sum >> 32);
    s.C = a;
}

// timeslice, stop: saving the task and handing it to a handler or to the scheduler.
void Deschedule(Step &x, int level, bool requeue) {
    // W is saved on both paths, but the resume address is written here only when no handler
    // exists. With requeue the task goes back on the scheduling queue; without it, another piece
    // of code must enqueue it before it can run again.
    State &s = x.s;
    x.WriteWord(s.tdesc + kTaskW, s.W);
    if (HasExceptionHandler(x.sim, level)) {
        RaiseException(x.sim, level);
        return;
    }
    x.WriteWord(s.tdesc + kTaskI, s.I);
    if (requeue)
        TaskEnqueue(x.sim, kSchedulingQueue, s.tdesc);
    // The switch happens later, when ScheduleStep sees the request. With accept14 set as well, a
    // pending interrupt is taken first.
    x.st.rescheduleRequest = true;
    x.st.accept15 = true;
}

// For direct functions n is the displacement, constant or word offset; operate codes do not use
// it. Each handled case must end in return, because leaving the switch leads to the
// unknown-instruction handling below it.
void Operate(Step &x, int code, std::uint32_t n) {
    Simulator &sim = x.sim;
    State &s = x.s;
    C1Status &st = x.st;
    const std::uint32_t U = x.U;
    switch (code) {
    // ---- direct functions
    case kJ:
        // Addition wraps, so a displacement of 0xFFFFFFFC jumps 4 bytes back.
        s.I += n;
        return;
    case kLdlp:
        x.WorkspaceUsable();
        x.Push(s.W + 4 * n);
        return;
    case kLdnl:
        x.Defined(kA);
        x.WordAlignedA();
        s.A = x.ReadWord(s.A + 4 * n);
        return;
    case kLdc:
        x.Push(n);
        return;
    case kLdnlp:
        x.Defined(kA);
        s.A += 4 * n;
        return;
    case kLdl:
        x.WorkspaceUsable();
        x.Push(x.ReadWord(s.W + 4 * n));
        return;
    case kAdc:
        x.Defined(kA);
        // Only the flag records the overflow and A wraps: 0x7FFFFFFF plus 1 gives 0x80000000 with
        // positiveOverflow set, which saturate can later turn into 0x7FFFFFFF. The check must
        // precede the change of A.
        st.Saturation(Wide(s.A) + Wide(n));
        s.A += n;
        return;
    case kFcall:
        x.WorkspaceUsable();
        // The return address goes to the word at W, while W and the register stack stay as they
        // are.
        x.WriteWord(s.W, s.I);
        s.I += n;
        return;
    case kCj:
        x.Defined(kA);
        // When the jump is taken the zero stays in A; otherwise the tested value rotates down to
        // C.
        if (s.A == 0)
            s.I += n;
        else
            x.Rot();
        return;
    case kAjw:
        x.WorkspaceUsable();
        // The notification is made before W changes, as in gajw.
        c2c4::NotifyPeripherals(sim, 18, 1);
        s.W += 4 * n;
        return;
    case kEqc:
        x.Defined(kA);
        s.A = s.A == n;
        return;
    case kStl:
        x.WorkspaceUsable();
        // A is not checked, so storing an undefined register draws no report.
        x.WriteWord(s.W + 4 * n, s.A);
        x.Rot();
        return;
    case kStnl:
        x.Defined(kA | kB);
        x.WordAlignedA();
        x.WriteWord(s.A + 4 * n, s.B);
        x.Arot();
        return;

    // ---- operate instructions
    case kRev:
        std::swap(s.A, s.B);
        return;
    case kDup:
        s.C = s.B;
        s.B = s.A;
        return;
    case kRot:
        x.Rot();
        return;
    case kArot:
        x.Arot();
        return;
    case kAdd:
        x.Defined(kA | kB);
        st.Saturation(Wide(s.B) + Wide(s.A));
        x.Rotate(s.B + s.A);
        return;
    case kSub:
        x.Defined(kA | kB);
        st.Saturation(Wide(s.B) - Wide(s.A));
        x.Rotate(s.B - s.A);
        return;
    case kMul: {
        x.Defined(kA | kB);
        // The full product is needed for the overflow test: 0x10000 x 0x10000 leaves 0 in A, yet
        // sets positiveOverflow.
        const std::int64_t product = Wide(s.B) * Wide(s.A);
        st.Saturation(product);
        x.Rotate(Low(product));
        return;
    }
    case kWsub:
        x.Defined(kA | kB);
        // A is the base address and B a word index: A = 0x1000 and B = 3 give 0x100C.
        x.Rotate(s.A + 4 * s.B);
        return;
    case kNot:
        x.Defined(kA);
        s.A = ~s.A;
        return;
    case kAnd:
        x.Defined(kA | kB);
        x.Rotate(s.B & s.A);
        return;
    case kOr:
        x.Defined(kA | kB);
        x.Rotate(s.B | s.A);
        return;
    case kXor:
        x.Defined(kA | kB);
        x.Rotate(s.B ^ s.A);
        return;
    case kShl:
        x.Defined(kA | kB);
        x.Exchange(s.B << x.BitNumber());
        return;
    case kShr:
        x.Defined(kA | kB);
        x.Exchange(s.B >> x.BitNumber());
        return;
    case kAshr:
        x.Defined(kA | kB);
        x.Exchange(static_cast<std::uint32_t>(Signed(s.B) >> x.BitNumber()));
        return;
    // The old instruction pointer ends in C, so the destination can jump back through it. The old
    // B and C each move up one place.
    case kJab: {
        x.Defined(kA);
        const std::uint32_t i = s.I;
        s.I = s.A;
        s.A = s.B;
        s.B = s.C;
        s.C = i;
        return;
    }
    case kTimeslice:
        if (st.timesliceEnabled && !st.userMode)
            x.Fail("An enabled timeslice should not be done outside user mode");
        // The path through the scheduler saves just W and I. When the task keeps running, the
        // registers are made undefined as well, so a program cannot rely on them after this
        // instruction.
        if (st.timesliceEnabled && st.TimesliceCountdown == 0) {
            Deschedule(x, kLevelTimeslice, true);
        } else {
            st.ClearMacFlags();
            x.Undefine();
        }
        return;
    case kBreakpoint:
        if (HasExceptionHandler(sim, kLevelBreakpoint))
            RaiseException(sim, kLevelBreakpoint);
        return;
    case kAddc: {
        x.Defined(kA | kB);
        // Carry is both input and output, for sums of several words: 0xFFFFFFFF + 0 with carry set
        // gives 0 and leaves carry set.
        const std::uint64_t sum = std::uint64_t{s.B} + s.A + st.carry;
        st.carry = (sum >> 32) != 0;
        x.Rotate(static_cast<std::uint32_t>(sum));
        return;
    }
    case kSubc: {
        x.Defined(kA | kB);
        // The 64-bit width matters when A is 0xFFFFFFFF and carry is set: the subtrahend is then
        // 2^32 rather than 0, and the borrow comes out as set.
        const std::uint64_t subtrahend = std::uint64_t{s.A} + st.carry;
        st.carry = subtrahend > s.B;
        x.Rotate(static_cast<std::uint32_t>(std::uint64_t{s.B} - subtrahend));
        return;
    }
    case kMac:
        MultiplyAccumulate(x, true);
        return;
    case kUmac:
        MultiplyAccumulate(x, false);
        return;
    case kSmul:
        x.Defined(kA | kB);
        if (Signed(s.A) < -32768 || Signed(s.A) > 32767)
            x.Fail("Areg must be valid signed 16-bit value");
        if (Signed(s.B) < -32768 || Signed(s.B) > 32767)
            x.Fail("Breg must be valid signed 16-bit value");
        // Operands within 16 bits give at most 2^30, so no saturation check is made.
        x.Rotate(Low(Wide(s.B) * Wide(s.A)));
        return;
    case kSmacinit:
        x.Defined(kA);
        // The low 14 bits hold macCount, cyclicSize, coefficientScale and precision32; the rest of
        // the status is kept. A = 0x0210 sets 16 steps and a cyclic size of 2, a buffer of 16
        // bytes.
        st.Unpack((st.Pack() & ~0x3FFFu) | (s.A & 0x3FFFu));
        // This leaves the registers ready for smacloop: the data pointer moves from B to A, the
        // coefficient pointer from C to B, and the starting sum in C is 0.
        s.A = s.B;
        s.B = s.C;
        s.C = 0;
        return;
    case kSmacloop:
        Smacloop(x);
        return;
    case kBiquad:
        Biquad(x);
        return;
    case kDivstep:
        Divstep(x);
        return;
    case kUnsign: {
        x.Defined(kA | kB);
        x.ZeroOrOneB();
        const std::uint32_t a = s.A;
        // B carries a sign gathered so far and A becomes that sign combined with the operand's: A
        // = -5, B = 1 gives A = 0 and B = 5. For 0x80000000 the negation changes nothing, which is
        // the right magnitude when read as unsigned.
        s.A = static_cast<std::uint32_t>(Signed(a) < 0) ^ s.B;
        s.B = Signed(a) < 0 ? 0u - a : a;
        return;
    }
    case kSaturate:
        if (st.positiveOverflow)
            s.A = 0x7FFFFFFFu;
        else if (st.negativeOverflow)
            s.A = 0x80000000u;
        // Clearing both flags lets the next overflow be recorded in either direction.
        st.positiveOverflow = st.negativeOverflow = false;
        return;
    case kGt:
        x.Defined(kA | kB);
        x.Rotate(Signed(s.B) > Signed(s.A));
        return;
    case kGtu:
        x.Defined(kA | kB);
        x.Rotate(s.B > s.A);
        return;
    case kOrder:
        x.Defined(kA | kB);
        // The smaller value ends in A: A = 5, B = 3 becomes A = 3, B = 5.
        if (Signed(s.B) < Signed(s.A))
            std::swap(s.A, s.B);
        return;
    case kOrderu:
        x.Defined(kA | kB);
        if (s.B < s.A)
            std::swap(s.A, s.B);
        return;
    case kXbword:
        x.Defined(kA);
        s.A = static_cast<std::uint32_t>(static_cast<std::int8_t>(s.A));
        return;
    case kXsword:
        x.Defined(kA);
        s.A = static_cast<std::uint32_t>(static_cast<std::int16_t>(s.A));
        return;
    case kBitld:
        x.Defined(kA | kB);
        x.Exchange((s.B >> x.BitNumber()) & 1u);
        return;
    case kBitst: {
        x.Defined(kA | kB | kC);
        const unsigned bit = x.BitNumber();
        x.ZeroOrOneB();
        // A is the bit number, B the new bit and C the word: 3, 1 and 0 give 8. The old word moves
        // to B.
        x.Exchange((s.C & ~(1u << bit)) | (s.B & 1u) << bit);
        return;
    }
    case kBitmask:
        x.Defined(kA);
        s.A = 1u << x.BitNumber();
        return;
    case kStatusset: {
        x.Defined(kA);
        const std::uint32_t old = st.Pack();
        // Any status bit can be changed this way, the modes included; A = 0xC000 turns on both
        // accept bits. The previous word is returned in A, so it can be kept for restoring.
        st.Unpack(old | s.A);
        s.A = old;
        return;
    }
    case kStatusclr: {
        x.Defined(kA);
        const std::uint32_t old = st.Pack();
        st.Unpack(old & ~s.A);
        s.A = old;
        return;
    }
    case kStatustst:
        x.Defined(kA);
        s.A &= st.Pack();
        return;
    case kRmw: {
        x.Defined(kA | kB | kC);
        x.WordAlignedA();
        c2c4::NotifyPeripherals(sim, 16, 1);
        const std::uint32_t old = x.ReadWord(s.A);
        // C selects the bits to clear and B is then ORed in without being limited to them: an old
        // word of 0xFF with C = 0x0F and B = 0x05 becomes 0xF5. The two notifications enclose the
        // read and the write.
        x.WriteWord(s.A, (old & ~s.C) | s.B);
        c2c4::NotifyPeripherals(sim, 16, 0);
        const std::uint32_t a = s.A, b = s.B;
        s.A = old;
        s.B = a;
        s.C = b;
        return;
    }
    case kLbinc:
        x.Defined(kA);
        // The advanced address must be taken before the load replaces A. B is untouched.
        s.C = s.A + 1;
        s.A = sim.ReadByte(s.A);
        return;
    case kSbinc:
        x.Defined(kA | kB);
        sim.WriteByte(s.A, s.B & 0xFFu);
        x.Arot();
        s.B += 1;
        return;
    case kLsinc:
    case kLsxinc:
        x.Defined(kA);
        x.HalfAlignedA();
        s.C = s.A + 2;
        s.A = sim.ReadHalf(s.A);
        if (code == kLsxinc)
            s.A = static_cast<std::uint32_t>(static_cast<std::int16_t>(s.A));
        return;
    case kSsinc:
        x.Defined(kA | kB);
        x.HalfAlignedA();
        sim.WriteHalf(s.A, s.B & 0xFFFFu);
        x.Arot();
        s.B += 2;
        return;
    case kLwinc:
        x.Defined(kA);
        x.WordAlignedA();
        s.C = s.A + 4;
        s.A = x.ReadWord(s.A);
        return;
    case kSwinc:
        x.Defined(kA | kB);
        x.WordAlignedA();
        x.WriteWord(s.A, s.B);
        x.Arot();
        s.B += 4;
        return;
    case kEcall: {
        x.Defined(kA);
        const int level = Signed(s.A);
        if (level < kLowestLevel || level > kHighestLevel)
            x.Fail("Areg must be in range");
        // The level is removed from the stack before the handler is looked up, so the exception
        // starts with the caller's B and C moved up to A and B.
        x.Rot();
        if (HasExceptionHandler(sim, level))
            RaiseException(sim, level);
        return;
    }
    case kEret:
        ReturnFromException(sim);
        return;
    case kRun: {
        x.Defined(kA);
        if (s.A & 1u)
            x.Fail("Task muts be of type 'user'");
        if (HasExceptionHandler(sim, kLevelRun))
            RaiseException(sim, kLevelRun);
        else
            TaskEnqueue(sim, kSchedulingQueue, s.A & ~3u);
        x.Undefine();
        return;
    }
    case kStop:
        if (!st.userMode)
            x.Fail("Must be in user mode");
        Deschedule(x, kLevelStop, false);
        return;
    case kSignal: {
        x.Defined(kA);
        x.WordAlignedA();
        const std::uint32_t semaphore = s.A;
        // The word at offset 4 is the front of the waiting queue. If a task waits, it is handed
        // over in B with A = 1 and the count stays unchanged; this instruction does not start it.
        // Otherwise the count rises by one and A is 0.
        if (x.ReadWord(semaphore + 4) != NotProcess) {
            s.B = TaskDequeue(sim, semaphore + 4);
            s.A = 1;
            s.C = U;
        } else {
            x.WriteWord(semaphore, x.ReadWord(semaphore) + 1);
            s.A = 0;
            s.B = s.C = U;
        }
        return;
    }
    case kWait: {
        x.Defined(kA);
        x.WordAlignedA();
        const std::uint32_t semaphore = s.A, count = x.ReadWord(semaphore);
        // A nonzero count is used up: 2 becomes 1 and A is 0. With a count of 0 the task is put on
        // the waiting queue but keeps running, and A = 1 tells the program so.
        if (count != 0) {
            x.WriteWord(semaphore, count - 1);
            s.A = 0;
        } else {
            TaskEnqueue(sim, semaphore + 4, s.tdesc);
            s.A = 1;
        }
        s.B = s.C = U;
        return;
    }
    case kEnqueue:
        x.Defined(kA | kB);
        x.WordAlignedA();
        TaskEnqueue(sim, s.A, s.B);
        x.Undefine();
        return;
    case kDequeue:
        x.Defined(kA);
        x.WordAlignedA();
        // The front word is tested first because an empty queue has no task to return: A is then 0
        // and B undefined.
        if (x.ReadWord(s.A) != NotProcess) {
            s.B = TaskDequeue(sim, s.A);
            s.A = 1;
            s.C = U;
        } else {
            s.A = 0;
            s.B = s.C = U;
        }
        return;
    case kLdtdesc:
        x.Push(s.tdesc);
        return;
    case kLdpi:
        x.Defined(kA);
        s.A += s.I;
        return;
    case kGajw: {
        x.Defined(kA);
        x.WordAlignedA();
        c2c4::NotifyPeripherals(sim, 18, 1);
        const std::uint32_t w = s.W;
        s.W = s.A;
        s.A = w;
        return;
    }
    case kLdprodid:
        x.Push(sim.GetDeviceId());
        return;
    case kIo: {
        x.Defined(kA | kB);
        // B picks which of the low 16 bits of ioreg are replaced, and A supplies their values:
        // ioreg 0x00120034 with B = 0xFF and A = 0x56 becomes 0x00120056. The old value is
        // returned in A, and the upper half is kept in the local calculation.
        const std::uint32_t oldIo = s.ioreg, a = s.A, b = s.B;
        s.A = oldIo;
        s.B = s.C;
        s.C = a;
        if (sim.peripheralLibraryLoaded)
            s.ioreg = sim.peripherals.QueryPeripherals(oldIo, ~b | 0xFFFF0000u, a & 0xFFFFu);
        else
            s.ioreg = (oldIo & ~b) | (oldIo & 0xFFFF0000u) | (a & 0xFFFFu);
        return;
    }
    case kSwap32:
        x.Defined(kA);
        // Reverses the byte order: 0x11223344 becomes 0x44332211.
        s.A = (s.A >> 24) | ((s.A >> 8) & 0xFF00u) | ((s.A << 8) & 0xFF0000u) | (s.A << 24);
        return;
    case kNop:
        return;
    // UnknownInstruction gets the operand first; the illegal-instruction exception follows only if
    // it returns false and a handler is installed.
    default:
        break;
    }
    // Code 79 (an operate code of 64 or more): an escape, or an unknown instruction.
    if (!UnknownInstruction(sim, static_cast<std::int32_t>(n)) && HasExceptionHandler(sim, kLevelIllegal))
        RaiseException(sim, kLevelIllegal);
}

} // namespace

// Size 0 means no wrapping rather than a 4-byte buffer. Otherwise only the low bits advance, so
// the buffer lies on a multiple of its own size: with size 1 the mask is 7 and 0x1006 goes to
// 0x1000.
std::uint32_t CyclicIncrement(const C1Status &status, std::uint32_t p) {
    if (status.cyclicSize == 0)
        return p + 2;
    const std::uint32_t mask = (4u << status.cyclicSize) - 1;
    return (p & ~mask) | ((p + 2) & mask);
}

void ExecuteInstruction(Simulator &sim, int function, std::uint32_t operand) {
    State &s = sim.coreState.c1;
    Step x{sim, s, s.status, sim.UndefinedValue};
    int code;
    // Operate codes below 64 leave Oreg undefined, while the other instructions keep their operand
    // there. Function 0x70 becomes code 71, and an operate code of 64 or more becomes 79.
    if (function == kOpr && operand < 64) {
        code = static_cast<int>(operand);
        s.Oreg = x.U;
    } else {
        code = 64 + function / 16;
        s.Oreg = operand;
    }
    // The copies must be taken before Operate changes the registers; they are what state tags 36
    // to 38 and 32 read back.
    s.prevA = s.A;
    s.prevB = s.B;
    s.prevC = s.C;
    s.startWptr = s.W;
    if (s.I == x.U)
        x.Fail("Iptr must be defined");
    Operate(x, code, operand);
}

} // namespace c1

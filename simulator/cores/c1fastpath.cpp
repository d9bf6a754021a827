// The fast path of the C1 core: runs of steps in which the scheduling step would do nothing, from
// decoded blocks of the cache both cores share, with the registers in locals and direct memory
// through the windows the C2/C4 core's fast path makes. An instruction that needs more than the
// registers and direct memory (a task or exception instruction, an escape, a status change the
// scheduling step must see, an access the memory model must serve) runs through
// ExecuteInstruction on the written-back state and ends the run.
// Pre-condition checks have no effect while reporting is silent, so this path runs only then and
// makes none.
#include "simulator/cores/c1.h"
#include "simulator/cores/countedrun.h"
#include "simulator/cores/burstwindows.h"
#include "simulator/simulator.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <utility>

namespace c1 {
namespace {

constexpr unsigned kPfix = 0x20;
constexpr double kExactCount = 4503599627370496.0; // 2^52: counts stay exact in a double
constexpr std::int64_t kLongestRun = std::int64_t{1} << 40;
// The most steps a run makes before it looks at a break request.
constexpr std::int64_t kBreakCheckSteps = 1 << 16;
constexpr std::int64_t kAccumulatorMax = (std::int64_t{1} << 37) - 1;
constexpr std::int64_t kAccumulatorMin = -(std::int64_t{1} << 37);
constexpr std::uint64_t kAccumulatorSpan = static_cast<std::uint64_t>(kAccumulatorMax - kAccumulatorMin);

inline std::int32_t Signed(std::uint32_t v) { return static_cast<std::int32_t>(v); }
inline std::int64_t Wide(std::uint32_t v) { return static_cast<std::int32_t>(v); }

// The steps whose scheduling steps come before the next interrupt event of the event file (at
// most kLongestRun); 0 when the next scheduling step has one to serve.
std::int64_t StepsBeforeEvents(const Simulator &sim) {
    const InterruptController &ic = sim.controller;
    const double now = sim.instructionCount;
    double next = now + static_cast<double>(kLongestRun);
    if (ic.nextEvent < ic.events.size() && ic.events[ic.nextEvent].count >= now)
        next = std::min(next, ic.events[ic.nextEvent].count);
    return static_cast<std::int64_t>(next - now);
}

// Whether the scheduling step of the next step only counts: a task runs, no reschedule is
// requested and no interrupt can be taken.
bool ScheduleQuiet(const Simulator &sim) {
    const C1Status &st = sim.coreState.c1.status;
    return st.AnyMode() && !st.idle && !st.rescheduleRequest &&
           !(st.accept14 && st.accept15 && sim.controller.levelCheck) && sim.instructionCount < kExactCount;
}

bool Covers(const FastWindow &w, std::uint32_t low, std::uint32_t length) {
    return c2c4::InWindow(w, low, length);
}

// Where `length` bytes from the address lie in the run's data or code window; null when in neither.
const unsigned char *Inside(const c2c4::BurstWindows &win, std::uint32_t address, std::uint32_t length) {
    if (std::uint64_t{address - win.dataBase} + length <= 4 * std::uint64_t{win.readWords})
        return win.data + (address - win.dataBase);
    if (std::uint64_t{address - win.codeBase} + length <= win.codeSize)
        return win.code + (address - win.codeBase);
    return nullptr;
}

// smacloop with its data and coefficients inside windows (A, B and C the registers): false, with
// nothing changed, when the memory model must make its reads. `moved`: the fast path's windows
// were looked for afresh (the run's must then be loaded again).
bool Smacloop(Simulator &sim, const c2c4::BurstWindows &win, std::uint32_t &A, std::uint32_t &B, std::uint32_t &C,
              bool &moved) {
    C1Status &st = sim.coreState.c1.status;
    FastPathState &f = sim.coreState.fast;
    const unsigned count = st.macCount == 0 ? 256 : st.macCount;
    const std::uint32_t mask = st.cyclicSize == 0 ? 0 : (4u << st.cyclicSize) - 1;
    if (B & 3u || A & 1u)
        return false;
    // The bytes the data pointer reaches: the aligned block, or the plain run.
    const std::uint32_t low = mask ? A & ~mask : A, length = mask ? mask + 1 : 2 * count;
    const unsigned char *block = Inside(win, low, length), *coefficients = Inside(win, B, 2 * count);
    if (!block || !coefficients) {
        moved = true;
        const FastWindow *dw = c2c4::DataWindow(sim, low, length);
        if (!dw)
            return false;
        block = dw->data + (low - dw->base);
        const FastWindow *cw = Covers(f.data, B, 2 * count)   ? &f.data
                               : Covers(f.code, B, 2 * count) ? &f.code
                                                              : c2c4::DataWindow(sim, B, 2 * count);
        if (!cw)
            return false;
        coefficients = cw->data + (B - cw->base);
    }
    static constexpr int kScale[4] = {0, 4, 8, 9};
    const int scale = kScale[st.coefficientScale & 3u];
    const bool wide = st.precision32;
    const int shift = wide ? 7 : 23;
    std::int64_t acc = Wide(C) * (std::int64_t{1} << shift) + (std::int64_t{1} << (shift - 1));
    bool positive = st.positiveOverflow, negative = st.negativeOverflow;
    // The data in runs that do not wrap: the whole count, or up to the end of the cyclic block.
    std::uint32_t at = A - low; // the data pointer's offset in the block (even)
    for (unsigned k = 0; k < count;) {
        const unsigned run = mask ? std::min<unsigned>(count - k, (mask + 1 - at) / 2) : count - k;
        const unsigned char *x = block + at, *c = coefficients + 2 * k;
        for (unsigned i = 0; i < run; ++i) {
            const std::int64_t product = std::int64_t{static_cast<std::int16_t>(GetU16LE(x + 2 * i))} *
                                         static_cast<std::int16_t>(GetU16LE(c + 2 * i));
            acc += product * (std::int64_t{1} << scale);
            // One test for both bounds of the 38-bit range.
            if (static_cast<std::uint64_t>(acc - kAccumulatorMin) > kAccumulatorSpan) [[unlikely]] {
                if (acc > kAccumulatorMax)
                    positive = positive || !negative;
                else
                    negative = negative || !positive;
            }
        }
        k += run;
        at = mask ? (at + 2 * run) & mask : at + 2 * run;
    }
    const std::uint32_t p = low + at;
    st.positiveOverflow = positive;
    st.negativeOverflow = negative;
    std::uint32_t result;
    if (positive)
        result = wide ? 0x7FFFFFFFu : 0x7FFFu;
    else if (negative)
        result = wide ? 0x80000000u : static_cast<std::uint32_t>(-0x8000);
    else
        result = static_cast<std::uint32_t>(static_cast<std::uint64_t>(acc >> shift));
    C = B + 2 * count;
    B = p;
    A = result;
    return true;
}

// Runs at most `limit` steps (at least 1) from decoded blocks and returns the number run.
//
// The running sequence of steps is a decoded block (of the C1 set of the one block cache), or the
// one step that the step path decoded. Each step's handler runs it on A, B, C and W in locals and
// dispatches to the next step's handler; iptr, the count and the start registers are brought up
// to date only where the sequence is left. An instruction that needs more than the registers and
// direct memory runs through ExecuteInstruction on the written-back state, and the run ends after
// it. A direct write reports to the block cache (a new epoch when it may reach a compared block; a
// write into the running block ends it after the writing step).
// (Built without SLP vectorisation: it would pack the register copies into vector registers.)
[[gnu::optimize("no-tree-slp-vectorize")]] std::int64_t RunBurst(Simulator &sim, std::int64_t limit) {
    State &s = sim.coreState.c1;
    C1Status &st = s.status;
    FastPathState &f = sim.coreState.fast;
    if (f.generation != sim.segments.Generation()) {
        f.code = f.data = FastWindow{};
        f.generation = sim.segments.Generation();
    }
    const std::uint32_t U = sim.UndefinedValue;
    const bool notifyWorkspace = sim.peripheralLibraryLoaded && sim.peripherals.Wants(18);
    // A library called from a step run by ExecuteInstruction sees the count of the step before.
    const bool libraries = sim.peripheralLibraryLoaded;
    std::uint32_t A = s.A, B = s.B, C = s.C, W = s.W;
    std::int64_t steps = 0; // steps run; each but a fetched one is not yet in the simulator's count
    c2c4::BurstWindows win;
    win.Load(sim);
    f.blocks.UseMap(sim.segments.Generation());

    // Puts the registers and the count back (`fetched`: the last step's instruction has been
    // counted by the fetch).
    auto writeBack = [&](bool fetched, std::uint32_t iptr) __attribute__((always_inline)) {
        s.A = A;
        s.B = B;
        s.C = C;
        s.W = W;
        s.I = iptr;
        sim.instructionCount += static_cast<double>(fetched ? steps - 1 : steps);
    };
    // The fetch of the memory model, byte by byte, then the instruction.
    auto slowStep = [&](std::uint32_t iptr) __attribute__((always_inline)) {
        writeBack(true, iptr);
        int function = 0;
        std::uint32_t operand = 0;
        sim.FetchInstruction(&function, &operand);
        if (libraries)
            sim.peripherals.status.instruction_count = sim.instructionCount - 1;
        ExecuteInstruction(sim, function, operand);
        c2c4::AccountFullStep(sim, function, sim.lastFetchLength, operand, iptr);
    };
    // The byte at the address in the code window, which moves there if needed; null when the
    // address has no window (the code window then stays).
    auto codeAt = [&](std::uint32_t address) __attribute__((noinline)) -> const unsigned char * {
        if (address - win.codeBase >= win.codeSize) {
            const FastWindow w = c2c4::MakeWindow(sim, address);
            if (!c2c4::InWindow(w, address, 1))
                return nullptr;
            f.code = w;
            win.Load(sim);
        }
        return win.code + (address - win.codeBase);
    };
    const unsigned char *ip = s.I - win.codeBase < win.codeSize ? win.code + (s.I - win.codeBase) : codeAt(s.I);
    if (!ip) {
        ++steps;
        slowStep(s.I);
        return steps;
    }

    // Direct reads and writes; false (or null) when the memory model must make the access.
    auto read = [&](std::uint32_t address, std::uint32_t *value) __attribute__((always_inline)) -> bool {
        if (win.ReadWord(address, value)) [[likely]]
            return true;
        return c2c4::SlowReadWord(sim, win, address, value);
    };
    auto writable = [&](std::uint32_t address, unsigned char *&to) __attribute__((always_inline)) -> bool {
        if (win.DirectWords(address, 0, to)) [[likely]]
            return true;
        to = c2c4::SlowWritable(sim, win, address, 0);
        return to != nullptr;
    };
    auto part = [&](std::uint32_t address, std::uint32_t length, bool writing)
                    __attribute__((always_inline)) -> unsigned char * {
        if (unsigned char *at = win.Part(address, length, writing)) [[likely]]
            return at;
        return c2c4::SlowPart(sim, win, address, length, writing);
    };

    // The running sequence: `first` is its first step, `d` the current one; its code starts at
    // `seqIp`, at iptr `at`, and `base` steps had run before it. A step's iptr is at + d->start,
    // the next instruction's at + d->end.
    const DecodedStep *first = nullptr, *d = nullptr;
    const unsigned char *seqIp = ip;
    std::uint32_t at = 0;
    std::int64_t base = 0;
    std::array<DecodedStep, 2> single{};
    auto stepsAfter = [&]() __attribute__((always_inline)) { return base + (d - first) + 1; };
    // The start iptr, Oreg, previous A, B and C and start W of the current step, stored only where
    // the run may end before the next instruction stores its own.
    auto storeStart = [&]() __attribute__((always_inline)) {
        s.startIptr = at + d->start;
        s.Oreg = d->alone >= kC1Operate ? U : d->operand;
        s.prevA = A;
        s.prevB = B;
        s.prevC = C;
        s.startWptr = W;
    };
    // While a decoded block runs, the addresses at which a write of up to 4 bytes would change its
    // code (the block then ends after the writing step; its next use decodes the new code).
    std::uint32_t guardLow = 0, guardSpan = 0;
    // After a direct write at the address (before the instruction changes any register): true
    // when it wrote into the running block's code. One that may reach the code of a block
    // compared in this epoch starts a new one (the running block, unless written, runs on).
    auto written = [&](std::uint32_t address) __attribute__((always_inline)) -> bool {
        if (f.blocks.Watches(address)) [[unlikely]] {
            const bool intoBlock = address - guardLow < guardSpan;
            f.blocks.NewEpoch(guardLow, intoBlock ? 0 : guardSpan);
            return intoBlock;
        }
        return false;
    };
    auto store = [&](std::uint32_t address, std::uint32_t value, bool &intoBlock) __attribute__((always_inline))
        -> bool {
        unsigned char *to;
        if (!writable(address, to))
            return false;
        PutU32LE(to, value);
        intoBlock = written(address);
        return true;
    };
    // Whether iptr may move to the target within the run; the start is stored when it may not
    // (the run then ends after the instruction).
    auto staysInside = [&](std::uint32_t to) __attribute__((always_inline)) -> bool {
        if (to - win.codeBase < win.fitLimit)
            return true;
        storeStart();
        return false;
    };
    // The saturation check of a 32-bit sum or difference whose host operation overflowed.
    auto saturate = [&](std::int64_t r) __attribute__((noinline)) { st.Saturation(r); };

    // The one table of the C1 handlers, indexed by C1HandlerIndex and the groups after it.
    static const void *const kHandlers[] = {
        &&j, &&ldlp, &&full /* pfix */, &&ldnl, &&ldc, &&ldnlp, &&full /* nfix */, &&ldl, &&adc, &&fcall, &&cj,
        &&ajw, &&eqc, &&stl, &&stnl, &&full /* operate codes of 64 and more */,
        // operate codes 0 to 63
        &&rev, &&dup, &&rot, &&arot, &&add, &&sub, &&mul, &&wsub, &&opNot, &&opAnd, &&opOr, &&shl, &&shr, &&jab,
        &&full /* timeslice */, &&full /* breakpoint */, &&addc, &&subc, &&mac, &&umac, &&smul, &&smacinit,
        &&smacloop, &&full /* biquad */, &&full /* divstep */, &&unsign, &&saturateOp, &&gt, &&gtu, &&order,
        &&orderu, &&ashr, &&opXor, &&xbword, &&xsword, &&bitld, &&bitst, &&bitmask, &&full /* statusset */,
        &&full /* statusclr */, &&statustst, &&full /* rmw */, &&lbinc, &&sbinc, &&lsinc, &&lsxinc, &&ssinc,
        &&lwinc, &&swinc, &&full /* ecall */, &&full /* eret */, &&full /* run */, &&full /* stop */,
        &&full /* signal */, &&full /* wait */, &&full /* enqueue */, &&full /* dequeue */, &&ldtdesc, &&ldpi,
        &&full /* gajw */, &&full /* ldprodid */, &&full /* io */, &&swap32, &&nop,
        // groups, and the end of a sequence
        &&loadTwoLocals, &&addToLocal, &&indexByLocals, &&eqcThenCj, &&gtThenCj, &&subThenCj, &&endOfSteps};
    static_assert(std::size(kHandlers) == kC1EndOfSteps + 1);
#define QP44_DISPATCH() goto dispatchStep
#define QP44_NEXT()                                                                                         \
    do {                                                                                                    \
        ++d;                                                                                                \
        QP44_DISPATCH();                                                                                    \
    } while (false)

    const std::int64_t end = limit;
    std::int64_t stretchEnd = std::min(end, steps + kBreakCheckSteps); // the next look at a break request
    // A decoded block may start while steps < blockLimit: all its steps then come before the
    // stretch's last.
    std::int64_t blockLimit = stretchEnd - 1 - DecodedBlock::kMaxSteps;
    std::uint32_t next = s.I;    // the iptr of ip
    bool last = false;           // the step path's step is the stretch's last (the run may end after it)
    std::uint32_t value = 0;     // a value read, or an operand kept across a label
    std::uint32_t target = 0;    // where a jump goes
    bool inside = false;         // whether it stays within the run
    std::uint32_t n = 0;         // a test's result
    auto loadLocal = [&]() __attribute__((always_inline)) -> bool {
        if (!read(W + 4 * d->operand, &value))
            return false;
        C = B;
        B = A;
        A = value;
        return true;
    };
    const DecodedBlock *block = nullptr; // the block about to run

    // Where the run starts and after a jump, a block runs when its own steps all come before the
    // stretch's last; after steps in sequence only blocks of any length are looked up.
dispatch:
    if (steps < stretchEnd - 2 && ip + DecodedBlock::kMaxBytes < win.fitEnd) [[likely]] {
        block = f.blocks.Find(next, ip, BlockSet::kC1);
        if (block && (steps < blockLimit || steps + block->count < stretchEnd - 1)) [[likely]]
            goto enterBlock;
    }
    goto stepPath;
inSequence:
    if (steps < blockLimit && ip + DecodedBlock::kMaxBytes < win.fitEnd) [[likely]] {
        block = f.blocks.Find(next, ip, BlockSet::kC1);
        if (block) [[likely]]
            goto enterBlock;
    }
    goto stepPath;
enterBlock:
    first = d = block->steps.data();
    base = steps;
    seqIp = ip;
    at = next;
    guardLow = next - 3;
    guardSpan = block->bytes + 3;
    QP44_DISPATCH();
stepPath: __attribute__((cold));
    last = false;
    if (steps >= stretchEnd - 1) [[unlikely]] {
        if (steps >= stretchEnd) {
            if (steps >= end || g_breakRequested) {
                writeBack(false, next);
                return steps;
            }
            stretchEnd = std::min(end, steps + kBreakCheckSteps);
            blockLimit = stretchEnd - 1 - DecodedBlock::kMaxSteps;
            goto inSequence;
        }
        last = true;
    }
    // One step by the step path: fetch, then the step as a sequence of its own.
    ++steps;
    if (ip >= win.codeEnd) [[unlikely]] {
        next = win.codeBase + win.codeSize;
        ip = codeAt(next);
        if (!ip) {
            slowStep(next);
            return steps;
        }
    }
    {
        // A chain that leaves the window, or is longer than a step records, takes the full fetch.
        const std::uint32_t left = std::min<std::uint32_t>(static_cast<std::uint32_t>(win.codeEnd - ip), 255);
        unsigned byte = *ip;
        std::uint32_t operand = byte & 0x0Fu, length = 1;
        while ((byte & 0xB0u) == kPfix) { // pfix or nfix
            operand = ((byte & 0x40u) ? ~operand : operand) << 4;
            if (length == left) {
                slowStep(next);
                return steps;
            }
            byte = ip[length++];
            operand |= byte & 0x0Fu;
        }
        const auto handler = static_cast<std::uint8_t>(C1HandlerIndex(byte & 0xF0u, operand));
        single[0] = {operand, handler, 0, static_cast<std::uint8_t>(length), handler};
        single[1] = {0, kC1EndOfSteps, static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length),
                     kC1EndOfSteps};
    }
    first = d = single.data();
    base = steps - 1;
    seqIp = ip;
    at = next;
    guardSpan = 0;
    if (last || ip + d->end >= win.fitEnd)
        storeStart();
    QP44_DISPATCH();

dispatchStep:
    goto *kHandlers[d->handler];
    // ---- the direct functions
j:
    target = at + d->end + d->operand;
    inside = staysInside(target);
    goto jump;
ldlp:
    C = B;
    B = A;
    A = W + 4 * d->operand;
    QP44_NEXT();
ldnl:
    if (!read(A + 4 * d->operand, &value))
        goto full;
    A = value;
    QP44_NEXT();
ldc:
    C = B;
    B = A;
    A = d->operand;
    QP44_NEXT();
ldnlp:
    A += 4 * d->operand;
    QP44_NEXT();
ldl:
    if (!loadLocal())
        goto full;
    QP44_NEXT();
adc: {
    std::int32_t r;
    if (__builtin_add_overflow(Signed(A), Signed(d->operand), &r)) [[unlikely]]
        saturate(Wide(A) + Wide(d->operand));
    A += d->operand;
    QP44_NEXT();
}
fcall: {
    unsigned char *to;
    if (!writable(W, to))
        goto full;
    const std::uint32_t iptr = at + d->end;
    target = iptr + d->operand;
    inside = staysInside(target);
    PutU32LE(to, iptr);
    if (written(W)) [[unlikely]] {
        // The call ends the block, which must not run again as it is.
        steps = stepsAfter();
        goto jumpElsewhere;
    }
    goto jump;
}
cj:
    if (A == 0) {
        target = at + d->end + d->operand;
        inside = staysInside(target);
        goto jump; // a decoded block goes on only in sequence
    }
    value = A; // A := old B, B := old C, C := old A
    A = B;
    B = C;
    C = value;
    QP44_NEXT();
ajw:
    if (notifyWorkspace)
        goto full;
    W += 4 * d->operand;
    QP44_NEXT();
eqc:
    A = A == d->operand;
    QP44_NEXT();
stl: {
    bool intoBlock;
    if (!store(W + 4 * d->operand, A, intoBlock))
        goto full;
    value = A;
    A = B;
    B = C;
    C = value;
    if (intoBlock) [[unlikely]]
        goto leaveBlock;
    QP44_NEXT();
}
stnl: { // A := old C, B := old A, C := old B
    bool intoBlock;
    if (!store(A + 4 * d->operand, B, intoBlock))
        goto full;
    value = A;
    A = C;
    C = B;
    B = value;
    if (intoBlock) [[unlikely]]
        goto leaveBlock;
    QP44_NEXT();
}
    // ---- the operate instructions that need nothing but the registers and direct memory
rev:
    std::swap(A, B);
    QP44_NEXT();
dup:
    C = B;
    B = A;
    QP44_NEXT();
rot:
    value = A;
    A = B;
    B = C;
    C = value;
    QP44_NEXT();
arot:
    value = A;
    A = C;
    C = B;
    B = value;
    QP44_NEXT();
add: {
    std::int32_t r;
    if (__builtin_add_overflow(Signed(B), Signed(A), &r)) [[unlikely]]
        saturate(Wide(B) + Wide(A));
    value = A;
    A = B + value;
    B = C;
    C = value;
    QP44_NEXT();
}
sub: {
    std::int32_t r;
    if (__builtin_sub_overflow(Signed(B), Signed(A), &r)) [[unlikely]]
        saturate(Wide(B) - Wide(A));
    value = A;
    A = B - value;
    B = C;
    C = value;
    QP44_NEXT();
}
mul: {
    const std::int64_t product = Wide(B) * Wide(A);
    if (product != Wide(static_cast<std::uint32_t>(static_cast<std::uint64_t>(product)))) [[unlikely]]
        saturate(product);
    value = A;
    A = static_cast<std::uint32_t>(static_cast<std::uint64_t>(product));
    B = C;
    C = value;
    QP44_NEXT();
}
wsub:
    value = A;
    A = value + 4 * B;
    B = C;
    C = value;
    QP44_NEXT();
opNot:
    A = ~A;
    QP44_NEXT();
opAnd:
    value = A;
    A = B & value;
    B = C;
    C = value;
    QP44_NEXT();
opOr:
    value = A;
    A = B | value;
    B = C;
    C = value;
    QP44_NEXT();
opXor:
    value = A;
    A = B ^ value;
    B = C;
    C = value;
    QP44_NEXT();
gt:
    value = A;
    A = Signed(B) > Signed(value);
    B = C;
    C = value;
    QP44_NEXT();
gtu:
    value = A;
    A = B > value;
    B = C;
    C = value;
    QP44_NEXT();
    // shifts and bit loads: A := f(old B, old A modulo 32), B := old C, C := old B
shl:
    value = B;
    A = value << (A & 31u);
    B = C;
    C = value;
    QP44_NEXT();
shr:
    value = B;
    A = value >> (A & 31u);
    B = C;
    C = value;
    QP44_NEXT();
ashr:
    value = B;
    A = static_cast<std::uint32_t>(Signed(value) >> (A & 31u));
    B = C;
    C = value;
    QP44_NEXT();
bitld:
    value = B;
    A = (value >> (A & 31u)) & 1u;
    B = C;
    C = value;
    QP44_NEXT();
jab: {
    const std::uint32_t iptr = at + d->end;
    target = A;
    inside = staysInside(target);
    A = B;
    B = C;
    C = iptr;
    goto jump;
}
addc: {
    const std::uint64_t sum = std::uint64_t{B} + A + st.carry;
    st.carry = (sum >> 32) != 0;
    value = A;
    A = static_cast<std::uint32_t>(sum);
    B = C;
    C = value;
    QP44_NEXT();
}
subc: {
    const std::uint64_t subtrahend = std::uint64_t{A} + st.carry;
    st.carry = subtrahend > B;
    value = A;
    A = static_cast<std::uint32_t>(std::uint64_t{B} - subtrahend);
    B = C;
    C = value;
    QP44_NEXT();
}
mac:
umac: {
    const std::uint64_t product = d->alone == kC1Operate + 18 ? static_cast<std::uint64_t>(Wide(B) * Wide(A))
                                                                : std::uint64_t{B} * A;
    const std::uint64_t sum = product + C;
    C = A;
    A = static_cast<std::uint32_t>(sum);
    B = static_cast<std::uint32_t>(sum >> 32);
    QP44_NEXT();
}
smul:
    value = A;
    A = static_cast<std::uint32_t>(static_cast<std::uint64_t>(Wide(B) * Wide(value)));
    B = C;
    C = value;
    QP44_NEXT();
smacinit:
    st.macCount = A & 0xFFu;
    st.cyclicSize = (A >> 8) & 7u;
    st.coefficientScale = (A >> 11) & 3u;
    st.precision32 = (A >> 13) & 1u;
    A = B;
    B = C;
    C = 0;
    QP44_NEXT();
smacloop: {
    bool moved = false;
    const bool ran = Smacloop(sim, win, A, B, C, moved);
    if (moved) [[unlikely]]
        win.Load(sim);
    if (!ran)
        goto full;
    QP44_NEXT();
}
unsign:
    value = A;
    A = static_cast<std::uint32_t>(Signed(value) < 0) ^ B;
    B = Signed(value) < 0 ? 0u - value : value;
    QP44_NEXT();
saturateOp:
    if (st.positiveOverflow)
        A = 0x7FFFFFFFu;
    else if (st.negativeOverflow)
        A = 0x80000000u;
    st.positiveOverflow = st.negativeOverflow = false;
    QP44_NEXT();
order:
    if (Signed(B) < Signed(A))
        std::swap(A, B);
    QP44_NEXT();
orderu:
    if (B < A)
        std::swap(A, B);
    QP44_NEXT();
xbword:
    A = static_cast<std::uint32_t>(static_cast<std::int8_t>(A));
    QP44_NEXT();
xsword:
    A = static_cast<std::uint32_t>(static_cast<std::int16_t>(A));
    QP44_NEXT();
bitst:
    value = B;
    A = (C & ~(1u << (A & 31u))) | (value & 1u) << (A & 31u);
    B = C;
    C = value;
    QP44_NEXT();
bitmask:
    A = 1u << (A & 31u);
    QP44_NEXT();
statustst:
    A &= st.Pack();
    QP44_NEXT();
    // loads and stores through a pointer that moves on: C := A + size, A := the value read; or
    // the value of B stored at A, A := old C, B := old A + size, C := old B
lbinc: {
    const unsigned char *from = part(A, 1, false);
    if (!from)
        goto full;
    C = A + 1;
    A = *from;
    QP44_NEXT();
}
lsinc:
lsxinc: {
    const unsigned char *from = part(A, 2, false);
    if (!from)
        goto full;
    C = A + 2;
    A = GetU16LE(from);
    if (d->alone == kC1Operate + 45)
        A = static_cast<std::uint32_t>(static_cast<std::int16_t>(A));
    QP44_NEXT();
}
lwinc:
    if (!read(A, &value))
        goto full;
    C = A + 4;
    A = value;
    QP44_NEXT();
sbinc:
ssinc:
swinc: {
    const std::uint32_t size = d->alone == kC1Operate + 43 ? 1 : d->alone == kC1Operate + 46 ? 2 : 4;
    unsigned char *to = nullptr;
    if (size == 4 ? !writable(A, to) : !(to = part(A, size, true)))
        goto full;
    if (size == 1)
        *to = static_cast<unsigned char>(B);
    else if (size == 2)
        PutU16LE(to, static_cast<std::uint16_t>(B));
    else
        PutU32LE(to, B);
    const bool intoBlock = written(A);
    value = A;
    A = C;
    C = B;
    B = value + size;
    if (intoBlock) [[unlikely]]
        goto leaveBlock;
    QP44_NEXT();
}
ldtdesc:
    C = B;
    B = A;
    A = s.tdesc;
    QP44_NEXT();
ldpi:
    A += at + d->end;
    QP44_NEXT();
swap32:
    A = (A >> 24) | ((A >> 8) & 0xFF00u) | ((A << 8) & 0xFF0000u) | (A << 24);
    QP44_NEXT();
nop:
    QP44_NEXT();
    // ---- the groups: a group left midway has done the instructions before `d`, which is then
    // the step of the instruction that leaves it.
loadTwoLocals: // ldl a; ldl b
    if (!loadLocal())
        goto full;
    ++d;
    if (!loadLocal())
        goto full;
    QP44_NEXT();
indexByLocals: // ldl i; ldl a; wsub: A becomes a + 4 * i, B the old A, C a
    if (!loadLocal())
        goto full;
    ++d;
    if (!loadLocal())
        goto full;
    value = A;
    A = value + 4 * B;
    B = C;
    C = value;
    d += 1;
    QP44_NEXT();
addToLocal: { // ldl x; adc k; stl x: the local grows by k, A and B stay, C becomes the sum
    const std::uint32_t address = W + 4 * d->operand;
    if (!read(address, &value))
        goto full;
    const std::uint32_t k = d[1].operand, sum = value + k;
    std::int32_t r;
    if (__builtin_add_overflow(Signed(value), Signed(k), &r)) [[unlikely]]
        saturate(Wide(value) + Wide(k));
    bool intoBlock;
    if (!store(address, sum, intoBlock)) {
        C = B;
        B = A;
        A = sum;
        d += 2;
        goto full;
    }
    C = sum;
    d += 2;
    if (intoBlock) [[unlikely]]
        goto leaveBlock;
    QP44_NEXT();
}
    // A test and the conditional jump on its result: taken when the result is 0, which stays in
    // A; otherwise the registers rotate.
eqcThenCj: // eqc k; cj
    n = A == d->operand;
    ++d;
    if (n == 0) {
        A = 0;
        target = at + d->end + d->operand;
        inside = staysInside(target);
        goto jump;
    }
    A = B;
    B = C;
    C = 1;
    QP44_NEXT();
gtThenCj: // gt; cj
    n = Signed(B) > Signed(A);
    goto reducedThenCj;
subThenCj: { // sub; cj
    std::int32_t r;
    if (__builtin_sub_overflow(Signed(B), Signed(A), &r)) [[unlikely]]
        saturate(Wide(B) - Wide(A));
    n = B - A;
}
reducedThenCj:
    // The test's result n replaced A; B became the old C and C the old A.
    ++d;
    value = A;
    A = n;
    B = C;
    C = value;
    if (n == 0) {
        target = at + d->end + d->operand;
        inside = staysInside(target);
        goto jump;
    }
    A = B;
    B = value;
    C = n;
    QP44_NEXT();

    // ---- leaving the sequence
endOfSteps:
    // All its steps ran (`d` is the step after the last).
    steps = base + (d - first);
    ip = seqIp + d->start;
    next = at + d->start;
    goto inSequence;
jump:
    // The step moves iptr to `target`; `inside`: within the run.
    steps = stepsAfter();
    if (inside && steps < blockLimit && first != single.data()) [[likely]] {
        if (target == at) {
            // A loop over the running block, which runs again as it is: the code it was decoded
            // from is unchanged (a write into it would have ended it) and all its steps still
            // come before the stretch's last.
            base = steps;
            d = first;
            QP44_DISPATCH();
        }
        // The block at the target, found through the running block's link while that holds.
        const unsigned char *const to = win.code + (target - win.codeBase);
        if (to + DecodedBlock::kMaxBytes < win.fitEnd) [[likely]] {
            const DecodedBlock *following = block->link;
            if (following->address != target || following->checked != f.blocks.Epoch()) [[unlikely]] {
                following = f.blocks.Find(target, to, BlockSet::kC1);
                if (!following)
                    goto jumpElsewhere;
                block->link = following;
            }
            block = following;
            ip = to;
            next = target;
            goto enterBlock;
        }
    }
jumpElsewhere:
    if (!inside) {
        writeBack(false, target);
        return steps;
    }
    ip = win.code + (target - win.codeBase);
    next = target;
    goto dispatch;
leaveBlock: __attribute__((cold));
    // The step wrote into the running block's code: the block ends after it.
    steps = stepsAfter();
    ip = seqIp + d->end;
    next = at + d->end;
    goto inSequence;
#undef QP44_NEXT
#undef QP44_DISPATCH
full: __attribute__((cold));
    // Everything else runs on the written-back state, and the run ends after it.
    steps = stepsAfter();
    writeBack(false, at + d->end);
    s.startIptr = at + d->start;
    if (libraries)
        sim.peripherals.status.instruction_count = sim.instructionCount - 1;
    ExecuteInstruction(sim, HandlerFunction(d->alone), d->operand);
    c2c4::AccountFullStep(sim, HandlerFunction(d->alone), d->end - d->start, d->operand, at + d->start);
    return steps;
}

// The C1 core's part of a counted run (countedrun.h): the scheduling step has nothing to do while
// the core is quiet (it has no clocks to tick).
struct CountedSteps {
    Simulator &sim;
    State &s;
    bool Quiet() { return ScheduleQuiet(sim); }
    bool Ticks() { return ScheduleQuiet(sim); }
    // (The statistics make no plans for the C1 core.)
    c2c4::PlannedRun RunPlanned(const DecodedBlock *&, const BlockPlan *&, int &, std::int64_t, BlockSet) {
        return {0, true};
    }
    bool modelled = false;
    bool Plain(int, std::uint32_t) { return false; } // (every step through the full execution)
    std::uint32_t &Iptr() { return s.I; }
    std::uint32_t Workspace() { return s.W; }
    std::uint32_t PrevA() { return s.prevA; }
    void Started(std::uint32_t iptr) { s.startIptr = iptr; }
    void Execute(int function, std::uint32_t operand) { ExecuteInstruction(sim, function, operand); }
};

} // namespace

bool FastRunAllowed(const Simulator &sim) {
    return !sim.coreState.fast.forceSlow &&
           !(sim.peripheralLibraryLoaded && sim.peripherals.EveryStepWanted()) &&
           !(sim.peripheralLibraryLoaded && (sim.peripherals.Wants(11) || sim.peripherals.Wants(12))) &&
           !sim.profilingOn && sim.progressStep == 0 &&
           sim.ActiveCore.ExecuteInstruction == &ExecuteInstruction &&
           sim.coreState.c1.reporting != Reporting::kWarning &&
           sim.coreState.c1.reporting != Reporting::kFatal;
}

std::int64_t RunFast(Simulator &sim, int *pending) {
    FastPathState &f = sim.coreState.fast;
    *pending = c2c4::kNothingPending;
    if (sim.statisticsOn) {
        // With cycle statistics: one counted run while the scheduling steps have nothing to do;
        // the run loop takes the step after it.
        if (!c2c4::OnlyStatisticsObserve(sim) || PreconditionsReported(sim) || sim.peripheralLibraryLoaded ||
            !sim.breakpoints.empty())
            return 0;
        const std::int64_t limit = std::min({StepsBeforeEvents(sim), f.stepBudget, c2c4::StepsBeforeTrace(sim)});
        if (limit <= 0)
            return 0;
        f.counted = true;
        f.blocks.Prepare();
        CountedSteps core{sim, sim.coreState.c1};
        const std::int64_t steps = c2c4::RunCounted(sim, limit, BlockSet::kC1, core);
        f.counted = false;
        return steps;
    }
    if (c2c4::MemoryObserved(sim) || sim.traceLevel >= 6 || PreconditionsReported(sim))
        return 0;
    f.direct = true;
    f.blocks.Prepare();
    std::int64_t steps = 0;
    const std::int64_t budget = f.stepBudget;
    const bool breakpoints = !sim.breakpoints.empty();
    const bool libraries = sim.peripheralLibraryLoaded;
    while (f.direct && sim.runState == kRunGo && !g_breakRequested && steps < budget) {
        // A trace schedule pair ahead: the run loop takes the step of the instruction it names.
        const std::int64_t traceSteps = c2c4::StepsBeforeTrace(sim);
        if (traceSteps <= 0)
            break;
        State &s = sim.coreState.c1;
        const std::uint32_t old = s.I;
        if (!breakpoints && ScheduleQuiet(sim)) {
            std::int64_t limit = std::min({StepsBeforeEvents(sim), budget - steps, traceSteps});
            if (libraries)
                limit = std::min(limit, sim.peripherals.StepsBeforeService());
            if (limit > 0) {
                const std::int64_t run = RunBurst(sim, limit);
                steps += run;
                if (libraries)
                    sim.peripherals.ServiceAfterSteps(run);
                continue;
            }
        }
        // The full scheduling step; an idle step goes back to the run loop.
        if (ScheduleStep(sim, s.I)) {
            *pending = c2c4::kBreakpointHit;
            break;
        }
        if (!ProcessActive(sim) || sim.runState != kRunGo || !f.direct) {
            *pending = c2c4::kScheduled;
            break;
        }
        int function = 0;
        std::uint32_t operand = 0;
        sim.FetchInstruction(&function, &operand);
        ExecuteInstruction(sim, function, operand);
        c2c4::AccountFullStep(sim, function, sim.lastFetchLength, operand, old);
        if (libraries)
            sim.peripherals.PeripheralStep();
        if (breakpoints && sim.CheckBreakpointHit(s.I, old)) {
            *pending = c2c4::kBreakpointHit;
            break;
        }
        ++steps;
    }
    f.direct = false;
    return steps;
}

} // namespace c1

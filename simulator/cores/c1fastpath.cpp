// The fast path of the C1 core: runs of steps in which the scheduling step would do nothing, with
// the registers in locals and direct memory through the windows the C2/C4 core's fast path makes.
// An instruction that needs more than the registers and direct memory (a task or exception
// instruction, an escape, a status change the scheduling step must see, an access the memory
// model must serve) runs through ExecuteInstruction on the written-back state and ends the run.
// Pre-condition checks have no effect while reporting is silent, so this path runs only then and
// makes none.
#include "simulator/cores/c1.h"
#include "simulator/cores/fastmemory.h"
#include "simulator/simulator.h"

#include <algorithm>
#include <utility>

namespace c1 {
namespace {

constexpr unsigned kPfix = 0x20, kOpr = 0xF0;
constexpr double kExactCount = 4503599627370496.0; // 2^52: counts stay exact in a double
constexpr std::int64_t kLongestRun = std::int64_t{1} << 40;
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

// The windows through which `smacloop` may read its data and coefficients directly.
struct FilterWindows {
    const unsigned char *data = nullptr, *coefficients = nullptr;
};
bool Covers(const FastWindow &w, std::uint32_t low, std::uint32_t length) {
    return c2c4::InWindow(w, low, length);
}

// Runs at most `limit` steps (at least 1) and returns the number run.
std::int64_t RunBurst(Simulator &sim, std::int64_t limit) {
    State &s = sim.coreState.c1;
    C1Status &st = s.status;
    FastPathState &f = sim.coreState.fast;
    if (f.generation != sim.segments.Generation()) {
        f.code = f.data = FastWindow{};
        f.generation = sim.segments.Generation();
    }
    const std::uint32_t U = sim.UndefinedValue;
    const bool notifyWorkspace = sim.peripheralLibraryLoaded && sim.peripherals.Wants(18);
    std::uint32_t A = s.A, B = s.B, C = s.C, W = s.W, I = s.I;
    std::uint32_t prevA = s.prevA, prevB = s.prevB, prevC = s.prevC, startW = s.startWptr,
                  start = s.startIptr;
    std::uint32_t oreg = s.Oreg;
    std::int64_t steps = 0;

    // Puts the registers and the count back (`fetched`: the last step's fetch counted itself).
    auto writeBack = [&](bool fetched) __attribute__((always_inline)) {
        s.A = A;
        s.B = B;
        s.C = C;
        s.W = W;
        s.I = I;
        s.prevA = prevA;
        s.prevB = prevB;
        s.prevC = prevC;
        s.startWptr = startW;
        s.startIptr = start;
        s.Oreg = oreg;
        sim.instructionCount += static_cast<double>(fetched ? steps - 1 : steps);
    };
    // The step through the memory model: fetch and execute.
    auto slowStep = [&]() __attribute__((always_inline)) {
        writeBack(true);
        int function = 0;
        std::uint32_t operand = 0;
        sim.FetchInstruction(&function, &operand);
        if (sim.peripheralLibraryLoaded)
            sim.peripherals.status.instruction_count = sim.instructionCount - 1;
        ExecuteInstruction(sim, function, operand);
    };
    // Direct word reads and writes; false when the memory model must make the access.
    auto read = [&](std::uint32_t address, std::uint32_t * value) __attribute__((always_inline)) {
        if (address & 3u)
            return false;
        const FastWindow *w = c2c4::DataWindow(sim, address, 4);
        if (!w)
            return false;
        *value = GetU32LE(w->data + (address - w->base));
        return true;
    };
    auto writable = [&](std::uint32_t address) __attribute__((always_inline))->unsigned char * {
        if (address & 3u)
            return nullptr;
        const FastWindow *w = c2c4::DataWindow(sim, address, 4);
        return w && w->writable ? w->data + (address - w->base) : nullptr;
    };
    auto write = [&](unsigned char *at, std::uint32_t address, std::uint32_t value)
        __attribute__((always_inline)) {
        PutU32LE(at, value);
        // (The decoded blocks belong to the C2/C4 core: a change of core starts a new epoch.)
        sim.coreState.decoder.Invalidate(address, 4);
    };
    // smacloop with its data and coefficients inside windows: true when it ran.
    auto smacloop = [&]() __attribute__((always_inline)) {
        const unsigned count = st.macCount == 0 ? 256 : st.macCount;
        const std::uint32_t mask = st.cyclicSize == 0 ? 0 : (4u << st.cyclicSize) - 1;
        if (B & 3u || A & 1u)
            return false;
        // The bytes the data pointer reaches: the aligned block, or the plain run.
        const std::uint32_t low = mask ? A & ~mask : A, length = mask ? mask + 1 : 2 * count;
        const FastWindow *dw = c2c4::DataWindow(sim, low, length);
        if (!dw)
            return false;
        const FastWindow data = *dw;
        const FastWindow *cw = Covers(f.data, B, 2 * count)   ? &f.data
                               : Covers(f.code, B, 2 * count) ? &f.code
                                                              : c2c4::DataWindow(sim, B, 2 * count);
        if (!cw)
            return false;
        const unsigned char *coefficients = cw->data + (B - cw->base);
        static constexpr int kScale[4] = {0, 4, 8, 9};
        const int scale = kScale[st.coefficientScale & 3u];
        const bool wide = st.precision32;
        const int shift = wide ? 7 : 23;
        std::int64_t acc = Wide(C) * (std::int64_t{1} << shift) + (std::int64_t{1} << (shift - 1));
        // The data as offsets from the block's (or the run's) start: one mask per step wraps them.
        const unsigned char *block = data.data + (low - data.base);
        const std::uint32_t wrap = mask ? mask : 0xFFFFFFFFu;
        const std::uint32_t start = A - low;
        bool positive = st.positiveOverflow, negative = st.negativeOverflow;
        for (unsigned k = 0; k < count; ++k) {
            const auto x = static_cast<std::int16_t>(GetU16LE(block + ((start + 2 * k) & wrap)));
            const auto c = static_cast<std::int16_t>(GetU16LE(coefficients + 2 * k));
            acc += std::int64_t{x} * (std::int64_t{c} * (std::int64_t{1} << scale));
            // One test for both bounds of the 38-bit range.
            if (static_cast<std::uint64_t>(acc - kAccumulatorMin) > kAccumulatorSpan) [[unlikely]] {
                if (acc > kAccumulatorMax)
                    positive = positive || !negative;
                else
                    negative = negative || !positive;
            }
        }
        const std::uint32_t p = low + ((start + 2 * count) & wrap);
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
    };

    while (steps < limit) {
        // The code window, moved to iptr when it has left it.
        if (I - f.code.base >= f.code.size) {
            const FastWindow w = c2c4::MakeWindow(sim, I);
            if (!c2c4::InWindow(w, I, 1)) {
                ++steps;
                slowStep();
                return steps;
            }
            f.code = w;
        }
        const unsigned char *p = f.code.data + (I - f.code.base);
        const std::uint32_t left = f.code.size - (I - f.code.base);
        unsigned byte = p[0];
        std::uint32_t operand = byte & 0x0Fu, length = 1;
        while ((byte & 0xB0u) == kPfix) { // pfix or nfix
            operand = ((byte & 0x40u) ? ~operand : operand) << 4;
            if (length == left) { // the chain leaves the window
                ++steps;
                slowStep();
                return steps;
            }
            byte = p[length++];
            operand |= byte & 0x0Fu;
        }
        ++steps;
        const unsigned function = byte & 0xF0u;
        const std::uint32_t here = I;
        const std::uint32_t next = I + length;
        const int code = function == kOpr ? (operand < 64 ? static_cast<int>(operand) : 79)
                                          : 64 + static_cast<int>(function >> 4);
        const std::uint32_t n = operand;
        std::uint32_t value = 0;
        unsigned char *at = nullptr;
        // Everything but the registers and direct memory: ExecuteInstruction on the written-back
        // state, then the run ends.
        auto full = [&]() __attribute__((always_inline)) {
            prevA = A;
            prevB = B;
            prevC = C;
            startW = W;
            start = here;
            I = next;
            writeBack(false);
            if (sim.peripheralLibraryLoaded)
                sim.peripherals.status.instruction_count = sim.instructionCount - 1;
            ExecuteInstruction(sim, static_cast<int>(function), operand);
            return steps;
        };
        prevA = A;
        prevB = B;
        prevC = C;
        startW = W;
        start = here;
        oreg = code < 64 ? U : n;
        I = next;
        switch (code) {
        case 64: // j
            I += n;
            continue;
        case 65: // ldlp
            C = B;
            B = A;
            A = W + 4 * n;
            continue;
        case 67: // ldnl
            if (!read(A + 4 * n, &value))
                break;
            A = value;
            continue;
        case 68: // ldc
            C = B;
            B = A;
            A = n;
            continue;
        case 69: // ldnlp
            A += 4 * n;
            continue;
        case 71: // ldl
            if (!read(W + 4 * n, &value))
                break;
            C = B;
            B = A;
            A = value;
            continue;
        case 72: // adc
            st.Saturation(Wide(A) + Wide(n));
            A += n;
            continue;
        case 73: // fcall
            if (!(at = writable(W)))
                break;
            write(at, W, next);
            I += n;
            continue;
        case 74: // cj
            if (A == 0) {
                I += n;
            } else {
                std::swap(A, B); // A := old B, B := old C, C := old A
                std::swap(B, C);
            }
            continue;
        case 75: // ajw
            if (notifyWorkspace)
                break;
            W += 4 * n;
            continue;
        case 76: // eqc
            A = A == n;
            continue;
        case 77: { // stl
            const std::uint32_t address = W + 4 * n;
            if (!(at = writable(address)))
                break;
            write(at, address, A);
            std::swap(A, B);
            std::swap(B, C);
            continue;
        }
        case 78: { // stnl
            const std::uint32_t address = A + 4 * n;
            if (!(at = writable(address)))
                break;
            write(at, address, B);
            const std::uint32_t a = A;
            A = C;
            C = B;
            B = a;
            continue;
        }
        case 0: // rev
            std::swap(A, B);
            continue;
        case 1: // dup
            C = B;
            B = A;
            continue;
        case 2: { // rot
            const std::uint32_t a = A;
            A = B;
            B = C;
            C = a;
            continue;
        }
        case 3: { // arot
            const std::uint32_t a = A;
            A = C;
            C = B;
            B = a;
            continue;
        }
        case 4: { // add
            const std::uint32_t a = A;
            st.Saturation(Wide(B) + Wide(a));
            A = B + a;
            B = C;
            C = a;
            continue;
        }
        case 5: { // sub
            const std::uint32_t a = A;
            st.Saturation(Wide(B) - Wide(a));
            A = B - a;
            B = C;
            C = a;
            continue;
        }
        case 6: { // mul
            const std::uint32_t a = A;
            const std::int64_t product = Wide(B) * Wide(a);
            st.Saturation(product);
            A = static_cast<std::uint32_t>(static_cast<std::uint64_t>(product));
            B = C;
            C = a;
            continue;
        }
        case 7: { // wsub
            const std::uint32_t a = A;
            A = a + 4 * B;
            B = C;
            C = a;
            continue;
        }
        case 8: // not
            A = ~A;
            continue;
        case 9:    // and
        case 10:   // or
        case 32:   // xor
        case 27:   // gt
        case 28: { // gtu
            const std::uint32_t a = A;
            A = code == 9    ? (B & a)
                : code == 10 ? (B | a)
                : code == 32 ? (B ^ a)
                : code == 27 ? static_cast<std::uint32_t>(Signed(B) > Signed(a))
                             : static_cast<std::uint32_t>(B > a);
            B = C;
            C = a;
            continue;
        }
        case 11:   // shl
        case 12:   // shr
        case 31:   // ashr
        case 35: { // bitld
            const std::uint32_t b = B, k = A & 31u;
            A = code == 11   ? b << k
                : code == 12 ? b >> k
                : code == 31 ? static_cast<std::uint32_t>(Signed(b) >> k)
                             : (b >> k) & 1u;
            B = C;
            C = b;
            continue;
        }
        case 13: { // jab
            const std::uint32_t i = I;
            I = A;
            A = B;
            B = C;
            C = i;
            continue;
        }
        case 16: { // addc
            const std::uint64_t sum = std::uint64_t{B} + A + st.carry;
            st.carry = (sum >> 32) != 0;
            const std::uint32_t a = A;
            A = static_cast<std::uint32_t>(sum);
            B = C;
            C = a;
            continue;
        }
        case 17: { // subc
            const std::uint64_t subtrahend = std::uint64_t{A} + st.carry;
            st.carry = subtrahend > B;
            const std::uint32_t a = A;
            A = static_cast<std::uint32_t>(std::uint64_t{B} - subtrahend);
            B = C;
            C = a;
            continue;
        }
        case 18:   // mac
        case 19: { // umac
            const std::uint64_t product =
                code == 18 ? static_cast<std::uint64_t>(Wide(B) * Wide(A)) : std::uint64_t{B} * A;
            const std::uint64_t sum = product + C;
            C = A;
            A = static_cast<std::uint32_t>(sum);
            B = static_cast<std::uint32_t>(sum >> 32);
            continue;
        }
        case 20: { // smul
            const std::uint32_t a = A;
            A = static_cast<std::uint32_t>(static_cast<std::uint64_t>(Wide(B) * Wide(a)));
            B = C;
            C = a;
            continue;
        }
        case 21: // smacinit
            st.macCount = A & 0xFFu;
            st.cyclicSize = (A >> 8) & 7u;
            st.coefficientScale = (A >> 11) & 3u;
            st.precision32 = (A >> 13) & 1u;
            A = B;
            B = C;
            C = 0;
            continue;
        case 22: // smacloop
            if (!smacloop())
                break;
            continue;
        case 25: { // unsign
            const std::uint32_t a = A;
            A = static_cast<std::uint32_t>(Signed(a) < 0) ^ B;
            B = Signed(a) < 0 ? 0u - a : a;
            continue;
        }
        case 26: // saturate
            if (st.positiveOverflow)
                A = 0x7FFFFFFFu;
            else if (st.negativeOverflow)
                A = 0x80000000u;
            st.positiveOverflow = st.negativeOverflow = false;
            continue;
        case 29: // order
            if (Signed(B) < Signed(A))
                std::swap(A, B);
            continue;
        case 30: // orderu
            if (B < A)
                std::swap(A, B);
            continue;
        case 33: // xbword
            A = static_cast<std::uint32_t>(static_cast<std::int8_t>(A));
            continue;
        case 34: // xsword
            A = static_cast<std::uint32_t>(static_cast<std::int16_t>(A));
            continue;
        case 36: { // bitst
            const std::uint32_t b = B, k = A & 31u;
            A = (C & ~(1u << k)) | (b & 1u) << k;
            B = C;
            C = b;
            continue;
        }
        case 37: // bitmask
            A = 1u << (A & 31u);
            continue;
        case 40: // statustst
            A &= st.Pack();
            continue;
        case 47: // lwinc
            if (!read(A, &value))
                break;
            C = A + 4;
            A = value;
            continue;
        case 48: { // swinc
            if (!(at = writable(A)))
                break;
            write(at, A, B);
            const std::uint32_t a = A;
            A = C;
            C = B;
            B = a + 4;
            continue;
        }
        case 57: // ldtdesc
            C = B;
            B = A;
            A = s.tdesc;
            continue;
        case 58: // ldpi
            A += I;
            continue;
        case 62: // swap32
            A = (A >> 24) | ((A >> 8) & 0xFF00u) | ((A << 8) & 0xFF0000u) | (A << 24);
            continue;
        case 63: // nop
            continue;
        default:
            break;
        }
        // Registers unchanged so far: the instruction goes the full way.
        A = prevA;
        B = prevB;
        C = prevC;
        return full();
    }
    writeBack(false);
    return steps;
}

} // namespace

bool FastRunAllowed(const Simulator &sim) {
    return !sim.coreState.fast.forceSlow &&
           !(sim.peripheralLibraryLoaded && sim.peripherals.EveryStepWanted()) &&
           !(sim.peripheralLibraryLoaded && (sim.peripherals.Wants(11) || sim.peripherals.Wants(12))) &&
           !sim.statisticsOn && !sim.profilingOn && sim.progressStep == 0 &&
           sim.ActiveCore.ExecuteInstruction == &ExecuteInstruction &&
           sim.coreState.c1.reporting != Reporting::kWarning &&
           sim.coreState.c1.reporting != Reporting::kFatal;
}

std::int64_t RunFast(Simulator &sim, int *pending) {
    FastPathState &f = sim.coreState.fast;
    *pending = c2c4::kNothingPending;
    if (c2c4::MemoryObserved(sim) || sim.traceLevel >= 6 || PreconditionsReported(sim))
        return 0;
    f.direct = true;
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

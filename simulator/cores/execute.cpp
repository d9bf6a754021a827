// ExecuteInstruction of the C2/C4 core: the sixteen direct functions and the integer operate
// instructions. Operate codes -132 to 380 go through one dense table; every code without an entry
// is offered to the escape instructions and then raises the illegal-instruction trap.
//
// Host arithmetic never overflows: sums wrap through uint32_t, the overflow rules are the sign
// rules, divisions test their divisor first and shifts never reach a host shift by 32 or more.
#include "simulator/cores/c2c4.h"
#include "simulator/cores/escapes.h"
#include "simulator/cores/fastmemory.h"
#include "simulator/simulator.h"

#include "isa/processor.h"

#include <array>

namespace c2c4 {
namespace {

constexpr int kLowestOperate = -132;
constexpr int kHighestOperate = 380;
const int kC2 = isa::SimulatorProcessorType(isa::CoreModel::C2);

using Operation = void (*)(Simulator &sim, State &s, PriorityState &c);

std::int32_t Signed(std::uint32_t v) { return static_cast<std::int32_t>(v); }

void Push(PriorityState &c, std::uint32_t x) {
    c.C = c.B;
    c.B = c.A;
    c.A = x;
}

// A := value; B := C; C := U (the shape of every two-operand operation).
void Reduce(Simulator &sim, PriorityState &c, std::uint32_t value) {
    c.A = value;
    c.B = c.C;
    c.C = sim.UndefinedValue;
}

void Error(Simulator &sim) { RaiseTrap(sim, kTrapIntegerError); }
void Overflow(Simulator &sim) { RaiseTrap(sim, kTrapOverflow); }

// Overflow of a + b: both operands of one sign and a result of the other.
bool AddOverflows(std::uint32_t a, std::uint32_t b, std::uint32_t sum) { return ((a ^ sum) & (b ^ sum)) >> 31; }
// Overflow of b - a: operands of different signs and a result whose sign differs from b.
bool SubOverflows(std::uint32_t b, std::uint32_t a, std::uint32_t difference) {
    return ((b ^ a) & (b ^ difference)) >> 31;
}

// ---- integer operate instructions
void Rev(Simulator &, State &, PriorityState &c) { std::swap(c.A, c.B); }
void Bsub(Simulator &sim, State &, PriorityState &c) { Reduce(sim, c, c.A + c.B); }
void Diff(Simulator &sim, State &, PriorityState &c) { Reduce(sim, c, c.B - c.A); }
void Add(Simulator &sim, State &, PriorityState &c) {
    std::uint32_t a = c.A, b = c.B, sum = a + b;
    Reduce(sim, c, sum);
    if (AddOverflows(a, b, sum))
        Overflow(sim);
}
void Gcall(Simulator &, State &, PriorityState &c) { std::swap(c.A, c.I); }
void Prod(Simulator &sim, State &, PriorityState &c) { Reduce(sim, c, c.A * c.B); }
void Gt(Simulator &sim, State &, PriorityState &c) { Reduce(sim, c, Signed(c.B) > Signed(c.A)); }
void Wsub(Simulator &sim, State &, PriorityState &c) { Reduce(sim, c, c.A + 4 * c.B); }
void Sub(Simulator &sim, State &, PriorityState &c) {
    std::uint32_t a = c.A, b = c.B, difference = b - a;
    Reduce(sim, c, difference);
    if (SubOverflows(b, a, difference))
        Overflow(sim);
}
void Seterr(Simulator &sim, State &, PriorityState &) { SetErrorFlag(sim); }
void Csub0(Simulator &sim, State &, PriorityState &c) {
    std::uint32_t a = c.A, b = c.B;
    Reduce(sim, c, b);
    if (b >= a)
        Error(sim);
}
void Ldpi(Simulator &, State &, PriorityState &c) { c.A += c.I; }
void Xdble(Simulator &, State &, PriorityState &c) {
    c.C = c.B;
    c.B = Signed(c.A) < 0 ? 0xFFFFFFFFu : 0u;
}
void Ldpri(Simulator &, State &s, PriorityState &c) { Push(c, static_cast<std::uint32_t>(s.priority)); }
void Rem(Simulator &sim, State &, PriorityState &c) {
    std::uint32_t a = c.A, b = c.B;
    if (a == 0) {
        Reduce(sim, c, sim.UndefinedValue);
        Overflow(sim);
        return;
    }
    if (b == 0x80000000u && a == 0xFFFFFFFFu)
        Reduce(sim, c, 0);
    else
        Reduce(sim, c, static_cast<std::uint32_t>(Signed(b) % Signed(a)));
}
void Ret(Simulator &sim, State &, PriorityState &c) {
    c.I = ProgramReadWord(sim, c.W);
    c.W += 16;
}
void Lend(Simulator &sim, State &, PriorityState &c) {
    std::uint32_t block = c.B, length = c.A;
    std::uint32_t count = ProgramReadWord(sim, block + 4);
    ProgramWriteWord(sim, block + 4, count - 1);
    if (Signed(count) > 1) {
        ProgramWriteWord(sim, block, ProgramReadWord(sim, block) + 1);
        c.I -= length;
    }
    TimeslicePoint(sim);
}
void Testerr(Simulator &, State &, PriorityState &c) {
    Push(c, c.ErrorFlag ? 0u : 1u);
    c.ErrorFlag = 0;
}
void Testpranal(Simulator &, State &s, PriorityState &c) { Push(c, s.analyse); }
void Div(Simulator &sim, State &, PriorityState &c) {
    std::uint32_t a = c.A, b = c.B;
    if (a == 0 || (b == 0x80000000u && a == 0xFFFFFFFFu)) {
        Reduce(sim, c, sim.UndefinedValue);
        Overflow(sim);
        return;
    }
    Reduce(sim, c, static_cast<std::uint32_t>(Signed(b) / Signed(a)));
}
void Not(Simulator &, State &, PriorityState &c) { c.A = ~c.A; }
void Xor(Simulator &sim, State &, PriorityState &c) { Reduce(sim, c, c.A ^ c.B); }
void Bcnt(Simulator &, State &, PriorityState &c) { c.A *= 4; }
void Xword(Simulator &sim, State &, PriorityState &c) {
    std::uint32_t a = c.A, b = c.B, result = sim.UndefinedValue;
    bool powerOfTwo = (a & (a - 1)) == 0;
    if (powerOfTwo || a < 2) {
        std::int64_t sa = Signed(a), sb = Signed(b);
        if (a == 0x80000000u || sb < sa)
            result = b;
        else if (sb < 2 * sa)
            result = static_cast<std::uint32_t>(sb - 2 * sa);
    }
    Reduce(sim, c, result);
}
void Gajw(Simulator &sim, State &, PriorityState &c) {
    NotifyPeripherals(sim, 18, 1);
    std::uint32_t old = c.W;
    c.W = c.A & ~3u;
    c.A = old;
}
void Wcnt(Simulator &, State &, PriorityState &c) {
    c.C = c.B;
    c.B = c.A & 3u;
    c.A = static_cast<std::uint32_t>(Signed(c.A) >> 2);
}
void Shr(Simulator &sim, State &, PriorityState &c) {
    Reduce(sim, c, c.A < 32 ? c.B >> c.A : sim.UndefinedValue);
}
void Shl(Simulator &sim, State &, PriorityState &c) {
    Reduce(sim, c, c.A < 32 ? c.B << c.A : sim.UndefinedValue);
}
void Mint(Simulator &, State &, PriorityState &c) { Push(c, 0x80000000u); }
void And(Simulator &sim, State &, PriorityState &c) { Reduce(sim, c, c.A & c.B); }
void Or(Simulator &sim, State &, PriorityState &c) { Reduce(sim, c, c.A | c.B); }
void Csngl(Simulator &sim, State &, PriorityState &c) {
    std::uint32_t a = c.A, b = c.B;
    c.B = c.C;
    c.C = sim.UndefinedValue;
    if (b != (Signed(a) < 0 ? 0xFFFFFFFFu : 0u))
        Error(sim);
}
void Ccnt1(Simulator &sim, State &, PriorityState &c) {
    std::uint32_t a = c.A, b = c.B;
    Reduce(sim, c, b);
    if (b == 0 || b > a)
        Error(sim);
}
void Sum(Simulator &sim, State &, PriorityState &c) { Reduce(sim, c, c.A + c.B); }
void Mul(Simulator &sim, State &, PriorityState &c) {
    std::int64_t product = static_cast<std::int64_t>(Signed(c.A)) * Signed(c.B);
    std::uint32_t low = static_cast<std::uint32_t>(product);
    Reduce(sim, c, low);
    if (product != static_cast<std::int64_t>(Signed(low)))
        Overflow(sim);
}
void Stoperr(Simulator &sim, State &s, PriorityState &c) {
    if (c.ErrorFlag) {
        ProgramWriteWord(sim, c.W - kIptrSlot, c.I);
        StopProcess(sim, s.priority);
    }
}
void Cword(Simulator &sim, State &, PriorityState &c) {
    std::int64_t a = Signed(c.A), b = Signed(c.B);
    Reduce(sim, c, c.B);
    if (!(-a <= b && b < a))
        Error(sim);
}
void Clrhalterr(Simulator &, State &, PriorityState &c) { c.HaltOnError = 0; }
void Sethalterr(Simulator &, State &, PriorityState &c) { c.HaltOnError = 1; }
void Testhalterr(Simulator &, State &, PriorityState &c) { Push(c, c.HaltOnError); }
void Dup(Simulator &, State &, PriorityState &c) {
    c.C = c.B;
    c.B = c.A;
}
void Gtu(Simulator &sim, State &, PriorityState &c) { Reduce(sim, c, c.B > c.A); }
void Pop(Simulator &sim, State &, PriorityState &c) {
    std::uint32_t a = c.A;
    c.A = c.B;
    c.B = c.C;
    c.C = sim.ProcessorType == kC2 ? a : sim.UndefinedValue;
}
void Ldmemstartval(Simulator &sim, State &, PriorityState &c) { Push(c, sim.memoryConfig.memoryStart); }
void Wsubdb(Simulator &sim, State &, PriorityState &c) { Reduce(sim, c, c.A + 8 * c.B); }
void Fptesterr(Simulator &, State &, PriorityState &c) { Push(c, 1); }
void CheckRange(Simulator &sim, std::int64_t value, std::int64_t low, std::int64_t high) {
    if (value < low || value > high)
        Error(sim);
}
void Cb(Simulator &sim, State &, PriorityState &c) { CheckRange(sim, Signed(c.A), -128, 127); }
void Cbu(Simulator &sim, State &, PriorityState &c) { CheckRange(sim, c.A, 0, 255); }
void Cs(Simulator &sim, State &, PriorityState &c) { CheckRange(sim, Signed(c.A), -32768, 32767); }
void Csu(Simulator &sim, State &, PriorityState &c) { CheckRange(sim, c.A, 0, 65535); }
void Ssub(Simulator &sim, State &, PriorityState &c) { Reduce(sim, c, c.A + 2 * c.B); }
void Cir(Simulator &sim, State &, PriorityState &c) {
    bool inside = Signed(c.A) <= Signed(c.C) && Signed(c.C) <= Signed(c.B);
    c.A = c.C;
    c.B = c.C = sim.UndefinedValue;
    if (!inside)
        Error(sim);
}
void Ciru(Simulator &sim, State &, PriorityState &c) {
    bool inside = c.A <= c.C && c.C <= c.B;
    c.A = c.C;
    c.B = c.C = sim.UndefinedValue;
    if (!inside)
        Error(sim);
}
void Nop(Simulator &, State &, PriorityState &) {}
void Ldprodid(Simulator &sim, State &, PriorityState &c) { Push(c, sim.GetDeviceId()); }
void Lddevid(Simulator &sim, State &, PriorityState &c) {
    if (sim.ProcessorType == kC2)
        RaiseTrap(sim, kTrapIllegal);
    else
        Push(c, sim.GetDeviceId());
}
void Tret(Simulator &sim, State &, PriorityState &) { ReturnFromTrap(sim); }

struct OperateEntry {
    int code;
    Operation operation;
};

constexpr OperateEntry kOperations[] = {
    {0, Rev},           {2, Bsub},          {4, Diff},        {5, Add},          {6, Gcall},
    {8, Prod},          {9, Gt},            {10, Wsub},       {12, Sub},         {16, Seterr},
    {19, Csub0},        {27, Ldpi},         {29, Xdble},      {30, Ldpri},       {31, Rem},
    {32, Ret},          {33, Lend},         {41, Testerr},    {42, Testpranal},  {44, Div},
    {50, Not},          {51, Xor},          {52, Bcnt},       {58, Xword},       {60, Gajw},
    {63, Wcnt},         {64, Shr},          {65, Shl},        {66, Mint},        {70, And},
    {75, Or},           {76, Csngl},        {77, Ccnt1},      {82, Sum},         {83, Mul},
    {85, Stoperr},      {86, Cword},        {87, Clrhalterr}, {88, Sethalterr},  {89, Testhalterr},
    {90, Dup},          {95, Gtu},          {121, Pop},       {126, Ldmemstartval}, {129, Wsubdb},
    {156, Fptesterr},   {186, Cb},          {187, Cbu},       {193, Ssub},       {199, Cir},
    {204, Ciru},        {250, Cs},          {251, Csu},       {-64, Nop},        {-132, Ldprodid},
    {380, Lddevid},     {-5, Tret},
};

using DispatchTable = std::array<Operation, kHighestOperate - kLowestOperate + 1>;

constexpr DispatchTable MakeDispatchTable() {
    DispatchTable table{};
    for (const OperateEntry &e : kOperations)
        table[static_cast<std::size_t>(e.code - kLowestOperate)] = e.operation;
    return table;
}

constexpr DispatchTable kDispatch = MakeDispatchTable();

void Operate(Simulator &sim, State &s, PriorityState &c, std::uint32_t operand) {
    std::int32_t code = Signed(operand);
    if (code >= kLowestOperate && code <= kHighestOperate) {
        if (Operation op = kDispatch[static_cast<std::size_t>(code - kLowestOperate)]) {
            op(sim, s, c);
            return;
        }
    }
    if (!UnknownInstruction(sim, code))
        RaiseTrap(sim, kTrapIllegal);
}

// The body of ExecuteInstruction, inlined into the core's table entry and into the fast inner
// loop (which then pays no call per instruction).
[[gnu::always_inline]] inline void Execute(Simulator &sim, int function, std::uint32_t operand) {
    State &s = sim.coreState.c2c4;
    PriorityState &c = s.cur();
    const std::uint32_t U = sim.UndefinedValue;
    s.Oreg = operand;
    c.prevA = c.A;
    c.prevB = c.B;
    c.prevC = c.C;
    s.startWptr = c.W;
    const std::uint32_t n = operand;
    switch (function) {
    case 0x00: // j
        c.I += n;
        if (n == 0) {
            if (!RaiseTrap(sim, kTrapBreakpoint))
                c.A = c.B = c.C = U;
        } else {
            TimeslicePoint(sim);
        }
        break;
    case 0x10: Push(c, c.W + 4 * n); break; // ldlp
    case 0x30: c.A = ProgramReadWord(sim, c.A + 4 * n); break; // ldnl
    case 0x40: Push(c, n); break; // ldc
    case 0x50: c.A += 4 * n; break; // ldnlp
    case 0x70: Push(c, ProgramReadWord(sim, c.W + 4 * n)); break; // ldl
    case 0x80: { // adc
        std::uint32_t a = c.A, sum = a + n;
        c.A = sum;
        if (AddOverflows(a, n, sum))
            Overflow(sim);
        break;
    }
    case 0x90: { // call
        std::uint32_t w = c.W - 16;
        c.W = w;
        ProgramWriteWord(sim, w + 12, c.C);
        ProgramWriteWord(sim, w + 8, c.B);
        ProgramWriteWord(sim, w + 4, c.A);
        ProgramWriteWord(sim, w, c.I);
        c.A = c.I;
        c.I += n;
        c.B = c.C = U;
        break;
    }
    case 0xA0: // cj
        if (c.A == 0) {
            c.I += n;
        } else {
            c.A = c.B;
            c.B = c.C;
            c.C = U;
        }
        break;
    case 0xB0: // ajw
        NotifyPeripherals(sim, 18, 1);
        c.W += 4 * n;
        break;
    case 0xC0: c.A = c.A == n; break; // eqc
    case 0xD0: // stl
        ProgramWriteWord(sim, c.W + 4 * n, c.A);
        c.A = c.B;
        c.B = c.C;
        c.C = U;
        break;
    case 0xE0: // stnl
        ProgramWriteWord(sim, c.A + 4 * n, c.B);
        c.A = c.C;
        c.B = c.C = U;
        break;
    case 0xF0: Operate(sim, s, c, operand); break;
    default: break; // pfix and nfix never reach here: the fetch consumes them
    }
}

} // namespace

void ExecuteInstruction(Simulator &sim, int function, std::uint32_t operand) { Execute(sim, function, operand); }

} // namespace c2c4

namespace c2c4 {
namespace {

// ---- the fast inner run loop

constexpr int kPfix = 0x20, kNfix = 0x60, kOpr = 0xF0;

// Decodes the instruction at I from the code window; false when it would leave the window (the
// full byte-by-byte fetch then runs instead).
bool FastFetch(Simulator &sim, PriorityState &c, int *function, std::uint32_t *operand) {
    FastPathState &f = sim.coreState.fast;
    std::uint32_t iptr = c.I;
    if (!InWindow(f.code, iptr, 1)) {
        f.code = MakeWindow(sim, iptr);
        if (!InWindow(f.code, iptr, 1))
            return false;
    }
    const unsigned char *p = f.code.data + (iptr - f.code.base);
    const std::uint32_t left = f.code.size - (iptr - f.code.base);
    std::uint32_t value = 0;
    int prefixes = 0;
    for (std::uint32_t k = 0; k < left; ++k) {
        const unsigned byte = p[k];
        const int code = static_cast<int>(byte & 0xF0);
        value |= byte & 0x0F;
        if (code == kPfix) {
            value <<= 4;
            if (sim.ProcessorType == kC2 && ++prefixes > 31) {
                *function = kOpr;
                *operand = sim.UndefinedValue;
                c.I = iptr + k + 1;
                sim.CountInstruction();
                return true;
            }
        } else if (code == kNfix) {
            value = ~value << 4;
        } else {
            *function = code;
            *operand = value;
            c.I = iptr + k + 1;
            sim.CountInstruction();
            return true;
        }
    }
    return false;
}

bool HighMayPreemptLow(const State &s) {
    return s.priority == kLow && s.p[kHigh].Fptr != NotProcess && s.globalInterruptEnable == 1 &&
           (s.globalEnables & 1u);
}

} // namespace

bool FastRunAllowed(const Simulator &sim) {
    return !sim.coreState.fast.forceSlow && !sim.startedByDebugger && !sim.peripheralLibraryLoaded &&
           !sim.statisticsOn && !sim.profilingOn && sim.progressStep == 0 && sim.controller.ticks.empty() &&
           sim.controller.lowTicks.empty() && sim.ActiveCore.ExecuteInstruction == &ExecuteInstruction;
}

std::int64_t RunFast(Simulator &sim, int *pending) {
    State &s = sim.coreState.c2c4;
    FastPathState &f = sim.coreState.fast;
    *pending = kNothingPending;
    if (MemoryObserved(sim) || sim.traceLevel >= 6)
        return 0;
    f.direct = true;
    std::int64_t steps = 0;
    while (f.direct && sim.runState == kRunGo && !g_breakRequested) {
        PriorityState &c = s.cur();
        if ((c.status & 0x80000000u) && s.clockStep + 1 < 10 && !HighMayPreemptLow(s)) {
            ++s.clockStep; // the scheduling step would only have counted
        } else {
            // The full scheduling step; an idle step goes back to the run loop.
            if (sim.ActiveCore.ScheduleStep(sim, c.I)) {
                *pending = kBreakpointHit;
                break;
            }
            if (!(s.cur().status & 0x80000000u) || sim.runState != kRunGo || !f.direct) {
                *pending = kScheduled;
                break;
            }
        }
        PriorityState &now = s.cur();
        int function = 0;
        std::uint32_t operand = 0;
        if (!FastFetch(sim, now, &function, &operand))
            sim.FetchInstruction(&function, &operand);
        Execute(sim, function, operand);
        ++steps;
    }
    f.direct = false;
    return steps;
}

} // namespace c2c4

// ExecuteInstruction of the C2/C4 core: the sixteen direct functions and the integer operate
// instructions. Operate codes -132 to 380 go through one dense table; every code without an entry
// is offered to the escape instructions and then raises the illegal-instruction trap.
//
// Host arithmetic never overflows: sums wrap through uint32_t, the overflow rules are the sign
// rules, divisions test their divisor first and shifts never reach a host shift by 32 or more.
#include "simulator/cores/burstwindows.h"
#include "simulator/cores/countedrun.h"
#include "simulator/cores/escapes.h"
#include "simulator/cores/operations.h"

#include "isa/processor.h"

#include <algorithm>
#include <array>
#include <bit>
#include <optional>
#include <type_traits>

namespace c2c4 {
namespace {

constexpr int kLowestOperate = -132;
constexpr int kHighestOperate = 380;
const int kC2 = isa::SimulatorProcessorType(isa::CoreModel::C2);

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
        IntegerError(sim);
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
        IntegerError(sim);
}
void Ccnt1(Simulator &sim, State &, PriorityState &c) {
    std::uint32_t a = c.A, b = c.B;
    Reduce(sim, c, b);
    if (b == 0 || b > a)
        IntegerError(sim);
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
        IntegerError(sim);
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
        IntegerError(sim);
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
        IntegerError(sim);
}
void Ciru(Simulator &sim, State &, PriorityState &c) {
    bool inside = c.A <= c.C && c.C <= c.B;
    c.A = c.C;
    c.B = c.C = sim.UndefinedValue;
    if (!inside)
        IntegerError(sim);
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
    // long arithmetic, fractions, floating-point support and bits
    {22, Ladd},         {56, Lsub},         {55, Lsum},       {79, Ldiff},       {49, Lmul},
    {100, Slmul},       {101, Sulmul},      {26, Ldiv},       {53, Lshr},        {54, Lshl},
    {25, Norm},         {104, Satadd},      {105, Satsub},    {106, Satmul},     {114, Fmul},
    {99, Unpacksn},     {108, Postnormsn},  {109, Roundsn},   {113, Ldinf},      {115, Cflerr},
    {116, Crcword},     {117, Crcbyte},     {118, Bitcnt},    {119, Bitrevword}, {120, Bitrevnbits},
    // partword, device and block moves
    {1, Lb},            {59, Sb},           {202, Ls},        {200, Ss},         {185, Lbx},
    {249, Lsx},         {184, Xbword},      {248, Xsword},    {240, Devlb},      {241, Devsb},
    {242, Devls},       {243, Devss},       {244, Devlw},     {245, Devsw},      {74, Move},
    {-44, Move},        {91, Move2dinit},   {92, Move2dall},  {93, Move2dnonzero}, {94, Move2dzero},
    // traps and interrupts
    {-9, Trapenb},      {-10, Trapdis},     {205, Gintdis},   {206, Gintenb},    {110, Ldtraph},
    {111, Sttraph},     {198, Ldtrapped},   {203, Sttrapped}, {-33, Causeerror}, {-17, Iret},
    // processes and channels
    {13, Startp},       {3, Endp},          {57, Runp},       {21, Stopp},       {7, In},
    {11, Out},          {14, Outbyte},      {15, Outword},    {18, Resetch},
    {-13, TimesliceInstruction}, {176, Settimeslice}, {196, Intdis}, {197, Intenb}, {-34, Restart},
    {-131, Reboot},     {-11, Wait},        {-12, Signal},
    // clocks and timers
    {34, Ldtimer},      {43, Tin},          {84, Sttimer},    {-67, Ldclock},    {-68, Stclock},
    {-65, Clockenb},    {-66, Clockdis},
    // alternatives
    {67, Alt},          {78, Talt},         {73, Enbs},       {72, Enbc},        {71, Enbt},
    {68, Altwt},        {81, Taltwt},       {48, Diss},       {47, Disc},        {46, Dist},
    {69, Altend},
    // queues and shadow registers
    {-14, Insertqueue}, {-16, Swapqueue},   {-15, Swaptimer}, {24, Sthf},        {80, Sthb},
    {28, Stlf},         {23, Stlb},         {61, Savel},      {62, Saveh},       {-4, Ldshadow},
    {-3, Stshadow},
};

using DispatchTable = std::array<Operation, kHighestOperate - kLowestOperate + 1>;

constexpr DispatchTable MakeDispatchTable() {
    DispatchTable table{};
    for (const OperateEntry &e : kOperations)
        table[static_cast<std::size_t>(e.code - kLowestOperate)] = e.operation;
    return table;
}

constexpr DispatchTable kDispatch = MakeDispatchTable();

// (Compiled into its one caller, the execution of an instruction, whatever else this file holds.)
[[gnu::always_inline]] inline void Operate(Simulator &sim, State &s, PriorityState &c, std::uint32_t operand) {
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

// The four words a call stores below the new workspace (C, B, A, then iptr), out of line: the
// full execution's copies of them inlined into the run loops of this file made the loops' own
// registers spill, and which of them the compiler inlines moves with any change to the file.
[[gnu::noinline]] void StoreCallFrame(Simulator &sim, std::uint32_t w, const PriorityState &c) {
    ProgramWriteWord(sim, w + 12, c.C);
    ProgramWriteWord(sim, w + 8, c.B);
    ProgramWriteWord(sim, w + 4, c.A);
    ProgramWriteWord(sim, w, c.I);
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
        StoreCallFrame(sim, w, c);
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
// Below this count the simulator's count (a double) takes the instructions of a run at once with
// the same result as one at a time.
constexpr double kExactCount = 4503599627370496.0; // 2^52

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
    sim.coreState.c2c4.startIptr = iptr;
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

// Steps of the clocks' step counter between two high ticks, in instruction-count mode.
constexpr std::int64_t kTickStep = 10;
// The most instructions a run counts before it adds them to the simulator's count.
constexpr std::int64_t kLongestRun = std::int64_t{1} << 40;
// The most steps a run makes before it looks at a break request.
constexpr std::int64_t kBreakCheckSteps = 1 << 16;

// The number of steps whose scheduling steps come before the instruction count of the next
// interrupt event and of the next device event still to be applied (at most kLongestRun); 0
// when the next scheduling step has one to serve.
std::int64_t StepsBeforeEvents(Simulator &sim) {
    const InterruptController &ic = sim.controller;
    const double now = sim.instructionCount;
    double next = now + static_cast<double>(kLongestRun);
    if (ic.nextEvent < ic.events.size() && ic.events[ic.nextEvent].count >= now)
        next = std::min(next, ic.events[ic.nextEvent].count);
    for (const DeviceEvent &e : ic.deviceEvents)
        if (e.count >= now)
            next = std::min(next, e.count);
    return static_cast<std::int64_t>(next - now);
}

// A run of steps of the current process, entered where the scheduling step of the next step would
// only count (the process is active, no high tick is due and high priority may not preempt). The
// registers of the current priority, the instruction count and the step counter live in locals;
// they go back to the state record before anything outside this function can see them. An
// instruction that needs anything but plain arithmetic and direct memory (a trap, an escape, a
// timeslice, a window miss that the memory model must serve, ...) is run by Execute on the
// written-back state, and the run ends after it, so the caller looks at everything again. High
// ticks that would only advance the clocks are folded into the run (the clocks are advanced by
// their number when the state is written back); the run ends before the first that would do more.
// It runs at most `limit` steps (at least 1): the scheduling step after them has an event to serve.
// Returns the number of steps run.
// (Built without SLP vectorisation: it would pack the register copies into vector registers.)
// (`Limited`: an event falls within the run; without one the loop tests nothing but the ticks.)
// (`Breakpoints`: the debugger has breakpoints set. A step whose next iptr may hold one ends the
// run, which then tests the new iptr against the list as the full path does after every step;
// `*hit` says whether it stopped there.)
template <bool Limited, bool Breakpoints>
[[gnu::optimize("no-tree-slp-vectorize")]] std::int64_t RunBurst(Simulator &sim, std::int64_t limit,
                                                                  bool *hit) {
    State &s = sim.coreState.c2c4;
    FastPathState &f = sim.coreState.fast;
    PriorityState &c = s.cur();
    PriorityState &high = s.p[kHigh];
    PriorityState &low = s.p[kLow];
    if (f.generation != sim.segments.Generation()) {
        f.code = f.data = FastWindow{};
        f.generation = sim.segments.Generation();
    }
    const bool isC2 = sim.ProcessorType == kC2;
    const BlockSet set = isC2 ? BlockSet::kC2 : BlockSet::kC4;
    const std::uint32_t timeFactor = static_cast<std::uint32_t>(sim.timeFactor);
    // Whether a timeslice point would timeslice (nothing run here changes the inputs).
    const bool timesliceDue = s.TimesliceDue();
    const bool notify = sim.peripheralLibraryLoaded && sim.peripherals.Wants(18);
    // A library called from a step run by Execute sees the count of the step before, as after the
    // per-step service that the full path makes after every step.
    const bool libraries = sim.peripheralLibraryLoaded;

    std::uint32_t A = c.A, B = c.B, C = c.C, W = c.W;
    // The clocks' step counter after k steps is (start + k) mod kTickStep; the step after
    // `firstTick` steps is the first high tick's, every kTickStep-th after it another's.
    const std::int64_t clockStart = s.clockStep;
    const std::int64_t firstTick = kTickStep - 1 - clockStart;
    std::int64_t steps = 0; // steps run; each but a fetched one is not yet in the simulator's count
    // The ticks that only advance the clocks: the high clock's until its timer queue's first
    // time is due (tick k is folded while TNext is after Clock + k * timeFactor), the low
    // clock's while its countdown stays above 1. Nothing run here changes their inputs.
    const bool highTicks = high.ClockEnabled != 0;
    const bool lowTicks = low.ClockEnabled == 1;
    const std::uint32_t highClock = high.Clock;
    const std::int32_t lowCountdown = s.LowTickCountdown;
    std::int64_t foldedTicks = kLongestRun / kTickStep;
    if (highTicks && high.Tptr != NotProcess && timeFactor != 0) {
        const std::int32_t ahead = static_cast<std::int32_t>(high.TNext - highClock);
        foldedTicks = ahead > 0 ? (ahead - 1) / timeFactor : 0;
    } else if (highTicks && high.Tptr != NotProcess && !After(high.TNext, highClock)) {
        foldedTicks = 0;
    }
    if (lowTicks)
        foldedTicks = std::min<std::int64_t>(foldedTicks, std::max(lowCountdown - 1, 0));
    // The run ends before the step of the first tick that is not folded, and after `limit` steps.
    const std::int64_t end = std::min(firstTick + kTickStep * foldedTicks, Limited ? limit : kLongestRun);

    // The code window (iptr is a pointer into it), and the data window as limits in words: a
    // 4-byte read at offset o from the base is direct when o is a multiple of 4 and o / 4 <
    // readWords, a write when o / 4 < writeWords (0 when the window may not be written directly,
    // or when the decoder holds entries that a write must drop). Both tests are one comparison of
    // the offset rotated right by 2 bits, in which an offset that is not a multiple of 4 is
    // larger than any limit (so a window whose base is not a multiple of 4 has limits 0). An
    // instruction that starts at offset o of the code window lies wholly inside it when o <
    // fitLimit: the window's size, or 0 when its last byte is a prefix (a prefix chain could then
    // run past the end). A write that reaches the code window's last word could change that, so
    // such writes are never direct: they are left to the full path, after which the run ends.
    struct Windows {
        std::uint32_t codeBase, codeSize, fitLimit;
        const unsigned char *code, *codeEnd, *fitEnd;
        std::uint32_t dataBase, readWords, writeWords;
        unsigned char *data;
    } win{};
    auto loadWindows = [&]() __attribute__((always_inline)) {
        win.codeBase = f.code.base;
        win.codeSize = f.code.size;
        win.code = f.code.data;
        win.codeEnd = f.code.data + f.code.size;
        win.fitLimit = f.code.size != 0 && (f.code.data[f.code.size - 1] & 0xB0u) != kPfix ? f.code.size : 0;
        win.fitEnd = f.code.data + win.fitLimit;
        win.dataBase = f.data.base;
        win.readWords = !(f.data.base & 3u) ? f.data.size / 4 : 0;
        win.writeWords = f.data.writable && sim.coreState.decoder.empty ? win.readWords : 0;
        win.data = f.data.data;
        // (The two windows are the same or apart: a window is a whole segment between bindings.)
        if (const std::uint32_t tail = f.code.base + (f.code.size >= 4 ? f.code.size - 4 : 0) - f.data.base;
            f.code.size != 0 && tail < f.data.size)
            win.writeWords = std::min(win.writeWords, tail / 4);
    };
    loadWindows();
    f.blocks.UseMap(sim.segments.Generation());
    // With breakpoints: those in the code window (or at its end) as bits over the window's
    // offsets, folded onto 4,096 bits (made again whenever the code window moves). An iptr whose
    // bit is set may hold a breakpoint: the step that moves there ends the run like one that
    // leaves the window.
    struct NoStops {};
    std::conditional_t<Breakpoints, std::array<std::uint64_t, 64>, NoStops> stops;
    auto markStops = [&]() __attribute__((noinline)) {
        if constexpr (Breakpoints) {
            stops.fill(0);
            for (const std::uint32_t address : sim.breakpoints)
                if (const std::uint32_t offset = address - win.codeBase; offset <= win.codeSize)
                    stops[offset / 64 % stops.size()] |= std::uint64_t{1} << (offset % 64);
        }
    };
    auto stopAt = [&](std::uint32_t offset) __attribute__((always_inline)) -> bool {
        if constexpr (Breakpoints)
            return (stops[offset / 64 % stops.size()] >> (offset % 64)) & 1u;
        return false;
    };
    // Whether any of `count` (at most 32) offsets from `first` on may hold a breakpoint.
    auto stopWithin = [&](std::uint32_t first, std::uint32_t count) __attribute__((always_inline)) -> bool {
        if constexpr (Breakpoints) {
            const std::uint32_t word = first / 64 % stops.size(), bit = first % 64;
            std::uint64_t bits = stops[word] >> bit;
            if (bit + count > 64)
                bits |= stops[(word + 1) % stops.size()] << (64 - bit);
            return (bits & ((std::uint64_t{1} << count) - 1)) != 0;
        }
        return false;
    };
    // The byte at the address in the code window, which moves there if needed; null when the
    // address has no window (the code window then stays).
    auto codeAt = [&](std::uint32_t address) __attribute__((noinline)) -> const unsigned char * {
        if (address - win.codeBase >= win.codeSize) {
            const FastWindow w = MakeWindow(sim, address);
            if (!InWindow(w, address, 1))
                return nullptr;
            f.code = w;
            loadWindows();
        }
        return win.code + (address - win.codeBase);
    };
    // Where the last step started, for the breakpoint test at the end of the run (kept only with
    // breakpoints set); `stopNext`: the step's next iptr in sequence may hold a breakpoint.
    std::uint32_t lastStart = 0;
    bool stopNext = false;

    // Puts the registers, the step counter and the count back (`fetched`: the last step's
    // instruction has been counted by the fetch).
    auto writeBack = [&](bool fetched, std::uint32_t iptr) __attribute__((always_inline)) {
        c.A = A;
        c.B = B;
        c.C = C;
        c.W = W;
        c.I = iptr;
        if (steps <= firstTick) {
            // No tick was folded (most runs are this short): the clocks stay.
            s.clockStep = clockStart + steps;
        } else {
            s.clockStep = (clockStart + steps) % kTickStep;
            const std::int64_t ticks = (steps - firstTick - 1) / kTickStep + 1;
            if (highTicks)
                high.Clock = highClock + static_cast<std::uint32_t>(ticks) * timeFactor;
            if (lowTicks)
                s.LowTickCountdown = lowCountdown - static_cast<std::int32_t>(ticks);
        }
        sim.instructionCount += static_cast<double>(fetched ? steps - 1 : steps);
    };
    // The fetch of the memory model, byte by byte, then the instruction.
    auto slowStep = [&](std::uint32_t iptr) __attribute__((always_inline)) {
        if constexpr (Breakpoints)
            lastStart = iptr;
        writeBack(true, iptr);
        int function = 0;
        std::uint32_t operand = 0;
        sim.FetchInstruction(&function, &operand);
        if (libraries)
            sim.peripherals.status.instruction_count = sim.instructionCount - 1;
        Execute(sim, function, operand);
        AccountFullStep(sim, function, sim.lastFetchLength, operand, iptr);
    };

    // The end of the run: with breakpoints, the full path's test of the new iptr. (Every return
    // says `Breakpoints ? ended() : steps`, so that the loop without breakpoints compiles to the
    // same registers as a loop that never had the test: the lambda alone costs it a spill.)
    auto ended = [&]() __attribute__((always_inline)) -> std::int64_t {
        if constexpr (Breakpoints)
            *hit = sim.CheckBreakpointHit(s.cur().I, lastStart);
        return steps;
    };

    const unsigned char *ip =
        c.I - win.codeBase < win.codeSize ? win.code + (c.I - win.codeBase) : codeAt(c.I);
    if constexpr (Breakpoints)
        markStops();
    if (!ip) {
        ++steps;
        slowStep(c.I);
        return Breakpoints ? ended() : steps;
    }
    auto iptrNow = [&]() __attribute__((always_inline)) {
        return win.codeBase + static_cast<std::uint32_t>(ip - win.code);
    };

    // A 4-byte read that missed the data window: the window search of the memory model (which has
    // no effect outside the fast path's state); not `ok` when the memory model must do the read.
    struct ReadResult {
        bool ok;
        std::uint32_t value;
    };
    auto slowRead = [&](std::uint32_t address) __attribute__((noinline)) -> ReadResult {
        if (address & 3u)
            return {false, 0};
        const FastWindow *w = DataWindow(sim, address, 4);
        loadWindows();
        if (!w)
            return {false, 0};
        return {true, GetU32LE(w->data + (address - w->base))};
    };
    auto read = [&](std::uint32_t address, std::uint32_t *value) __attribute__((always_inline)) -> bool {
        const std::uint32_t word = std::rotr(address - win.dataBase, 2);
        if (word < win.readWords) [[likely]] {
            *value = GetU32LE(win.data + 4 * std::size_t{word});
            return true;
        }
        const ReadResult r = slowRead(address);
        *value = r.value;
        return r.ok;
    };
    // Whether a 4-byte write at the address, and `extra` words after it, may go directly, and
    // where its first byte is in the data window (`to`).
    auto directWords = [](const Windows &w, std::uint32_t address, std::uint32_t extra, unsigned char *&to)
        __attribute__((always_inline)) -> bool {
        const std::uint32_t word = std::rotr(address - w.dataBase, 2);
        if (word >= w.writeWords || word + extra >= w.writeWords)
            return false;
        to = w.data + 4 * std::size_t{word};
        return true;
    };
    auto slowWritable = [&](std::uint32_t address, std::uint32_t extra) __attribute__((noinline))
                            -> unsigned char * {
        if (address & 3u)
            return nullptr;
        const FastWindow *w = DataWindow(sim, address, 4);
        loadWindows();
        unsigned char *to = nullptr;
        return w && directWords(win, address, extra, to) ? to : nullptr;
    };
    auto writable = [&](std::uint32_t address, std::uint32_t extra, unsigned char *&to)
                        __attribute__((always_inline)) -> bool {
        if (directWords(win, address, extra, to)) [[likely]]
            return true;
        to = slowWritable(address, extra);
        return to != nullptr;
    };
    // Decodes a prefixed instruction from the code window (the byte at p is a prefix); its length
    // is 0 when it leaves the window or is longer than a decoded step records (255 bytes).
    struct Decoded {
        int function;
        std::uint32_t operand, length;
    };
    auto decodePrefixed = [&](const unsigned char *p) __attribute__((noinline)) -> Decoded {
        const std::uint32_t left = std::min<std::uint32_t>(static_cast<std::uint32_t>(win.codeEnd - p), 255);
        std::uint32_t value = 0;
        int prefixes = 0;
        for (std::uint32_t k = 0; k < left; ++k) {
            const unsigned byte = p[k];
            const unsigned kind = byte & 0xF0u;
            value |= byte & 0x0Fu;
            if (kind == kPfix) {
                value <<= 4;
                if (isC2 && ++prefixes > 31)
                    return {kOpr, sim.UndefinedValue, k + 1};
            } else if (kind == kNfix) {
                value = ~value << 4;
            } else {
                return {static_cast<int>(kind), value, k + 1};
            }
        }
        return {0, 0, 0};
    };

    // The end of the run after a step whose next iptr in sequence may hold a breakpoint (the
    // step's start has been stored).
    auto stopBefore = [&]() __attribute__((always_inline)) -> std::int64_t {
        writeBack(false, iptrNow());
        return Breakpoints ? ended() : steps;
    };
    // The running sequence of steps: a decoded block, or the one step that the step path decoded
    // (`single`). `first` is its first step, `d` the current one; its code starts at `seqIp`, at
    // iptr `at`, and `base` steps had run before it. A step's iptr is at + d->start, the next
    // instruction's at + d->end; the steps counter is brought up to date only where the sequence
    // is left (`stepsAfter`), not at every step.
    const DecodedStep *first = nullptr, *d = nullptr;
    const unsigned char *seqIp = ip;
    std::uint32_t at = 0;
    std::int64_t base = 0;
    std::array<DecodedStep, 2> single{};
    auto stepsAfter = [&]() __attribute__((always_inline)) {
        return base + (d - first) + 1;
    };

    // The Oreg, previous A, B and C and start W of the current step. They are stored only where
    // the run may end before the next instruction stores its own: after the step before a high
    // tick (`last`), before a jump out of the part of the code window where instructions surely
    // fit, and where the next fetch may need the memory model.
    auto storeStart = [&]() __attribute__((always_inline)) {
        s.startIptr = at + d->start;
        if constexpr (Breakpoints)
            lastStart = s.startIptr;
        s.Oreg = d->operand;
        c.prevA = A;
        c.prevB = B;
        c.prevC = C;
        s.startWptr = W;
    };
    // While a decoded block runs, the addresses at which a 4-byte write would change its code
    // (the block then ends after the writing step; its next use decodes the new code).
    std::uint32_t guardLow = 0, guardSpan = 0;
    // After a direct write of 4 bytes at the address (before the instruction changes any
    // register): true when it wrote into the running block's code. A write that may reach the
    // code of a block compared in this epoch starts a new one (the running block, unless
    // written, runs on).
    auto written = [&](std::uint32_t address) __attribute__((always_inline)) -> bool {
        if (f.blocks.Watches(address)) [[unlikely]] {
            const bool intoBlock = address - guardLow < guardSpan;
            f.blocks.NewEpoch(guardLow, intoBlock ? 0 : guardSpan);
            return intoBlock;
        }
        return false;
    };
    // A direct 4-byte store of the value at the address: false when the memory model must make it;
    // `intoBlock`: it wrote into the running block's code.
    auto store = [&](std::uint32_t address, std::uint32_t value, bool &intoBlock) __attribute__((always_inline))
        -> bool {
        unsigned char *to;
        if (!writable(address, 0, to))
            return false;
        PutU32LE(to, value);
        intoBlock = written(address);
        return true;
    };
    // Whether iptr may move to the target within the run; the start is stored when it may not
    // (the run then ends after the instruction).
    auto staysInside = [&](std::uint32_t to) __attribute__((always_inline)) -> bool {
        if (to - win.codeBase < win.fitLimit && !stopAt(to - win.codeBase))
            return true;
        storeStart();
        return false;
    };

    // The fast path's one table of handlers, indexed by HandlerIndex; each handler runs its step
    // and goes on to the next step of the sequence (the sequence's end is a step of its own,
    // kEndOfSteps), or leaves the sequence through one of the labels after the handlers.
    static constexpr std::array<std::uint8_t, 23> kTableOperates = {
        0, 2, 4, 5, 8, 9, 10, 12, 27, 32, 50, 51, 52, 64, 65, 66, 70, 75, 82, 90, 95, 121, 129};
    static_assert(kTableOperates == kFastOperateCodes, "the table's operate handlers follow kFastOperateCodes");
    static const void *const kHandlers[] = {
        &&j, &&ldlp, &&full /* pfix */, &&ldnl, &&ldc, &&ldnlp, &&full /* nfix */, &&ldl,
        &&adc, &&call, &&cj, &&ajw, &&eqc, &&stl, &&stnl, &&full /* other operate codes */,
        &&rev, &&bsub, &&diff, &&add, &&prod, &&gt, &&wsub, &&sub, &&ldpi, &&ret, &&opNot, &&opXor,
        &&bcnt, &&shr, &&shl, &&mint, &&opAnd, &&opOr, &&sum, &&dup, &&gtu, &&pop, &&wsubdb,
        &&loadTwoLocals, &&addToLocal, &&indexByLocals, &&eqcThenCj, &&gtThenCj, &&diffThenCj, &&endOfSteps};
    static_assert(std::size(kHandlers) == kEndOfSteps + 1);
#define QP44_DISPATCH() goto dispatchStep
#define QP44_NEXT()                                                                                         \
    do {                                                                                                    \
        ++d;                                                                                                \
        QP44_DISPATCH();                                                                                    \
    } while (false)

    const std::uint32_t U = sim.UndefinedValue;
    std::int64_t stretchEnd = std::min(end, steps + kBreakCheckSteps); // the next look at a break request
    // A decoded block may start while steps < blockLimit: all its steps then come before the
    // stretch's last.
    std::int64_t blockLimit = stretchEnd - 1 - DecodedBlock::kMaxSteps;
    std::uint32_t next = iptrNow(); // the iptr of ip
    bool last = false;           // the step path's step is the stretch's last (the run may end after it)
    std::uint32_t value = 0;     // a value read
    std::uint32_t target = 0;    // where a jump goes
    bool inside = false;         // whether it stays within the run
    std::uint32_t n = 0;         // the current step's operand
    // ldl: false when the memory model must make the read.
    auto loadLocal = [&]() __attribute__((always_inline)) -> bool {
        if (!read(W + 4 * d->operand, &value))
            return false;
        C = B;
        B = A;
        A = value;
        return true;
    };
    const DecodedBlock *block = nullptr; // the block about to run

    // ip is the next instruction's code (at iptr `next`), `steps` the steps run. Steps whose
    // scheduling step only counts (or folds a tick) run in stretches, between which a break
    // request is looked at; the last step of a stretch may be the run's last.
    //
    // A decoded block runs when all its steps come before the stretch's last and its code (at
    // most kMaxBytes) ends before the end of the window's sure fit, so that no step needs its
    // start stored; with breakpoints, only a block after whose steps none may be. Where the run
    // starts and after a jump, the block's own length decides (short runs use blocks too); after
    // steps in sequence, only blocks of any length are looked up (the last steps of a stretch go
    // one by one, rather than each start a block of its own).
dispatch:
    if (steps < stretchEnd - 2 && ip + DecodedBlock::kMaxBytes < win.fitEnd) [[likely]] {
        block = f.blocks.Find(next, ip, set);
        if (block && (steps < blockLimit || steps + block->count < stretchEnd - 1)) [[likely]]
            goto enterBlock;
    }
    goto stepPath;
inSequence:
    if (steps < blockLimit && ip + DecodedBlock::kMaxBytes < win.fitEnd) [[likely]] {
        block = f.blocks.Find(next, ip, set);
        if (block) [[likely]]
            goto enterBlock;
    }
    goto stepPath;
enterBlock:
    if (!stopWithin(static_cast<std::uint32_t>(ip - win.code) + 1, block->bytes)) [[likely]] {
        first = d = block->steps.data();
        base = steps;
        seqIp = ip;
        at = next;
        guardLow = next - 3;
        guardSpan = block->bytes + 3;
        QP44_DISPATCH();
    }
stepPath: __attribute__((cold));
    last = false;
    if (steps >= stretchEnd - 1) [[unlikely]] {
        if (steps >= stretchEnd) {
            if (steps >= end || g_breakRequested) {
                writeBack(false, next);
                return Breakpoints ? ended() : steps;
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
            return Breakpoints ? ended() : steps;
        }
        if constexpr (Breakpoints)
            markStops(); // the window has moved
    }
    {
        unsigned byte = *ip;
        std::uint32_t operand = byte & 0x0Fu, length = 1;
        if ((byte & 0xB0u) == kPfix) { // pfix or nfix
            // Up to 31 prefixes here (too few for the C2 limit); longer chains, and a chain that
            // leaves the window, take the exact decoder.
            const std::uint32_t left = std::min<std::uint32_t>(static_cast<std::uint32_t>(win.codeEnd - ip), 32);
            std::uint32_t k = 0;
            do {
                operand = ((byte & 0x40u) ? ~operand : operand) << 4;
                if (++k == left) {
                    const Decoded p = decodePrefixed(ip);
                    if (p.length == 0) {
                        slowStep(next);
                        return Breakpoints ? ended() : steps;
                    }
                    byte = static_cast<unsigned>(p.function);
                    operand = p.operand;
                    k = p.length - 1;
                    break;
                }
                byte = ip[k];
                operand |= byte & 0x0Fu;
            } while ((byte & 0xB0u) == kPfix);
            length = k + 1;
        }
        const auto handler = static_cast<std::uint8_t>(HandlerIndex(byte & 0xF0u, operand));
        single[0] = {operand, handler, 0, static_cast<std::uint8_t>(length), handler};
        single[1] = {0, kEndOfSteps, static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length),
                     kEndOfSteps};
    }
    first = d = single.data();
    base = steps - 1;
    seqIp = ip;
    at = next;
    guardSpan = 0;
    if constexpr (Breakpoints)
        stopNext = stopAt(static_cast<std::uint32_t>(ip + d->end - win.code));
    if (last || ip + d->end >= win.fitEnd || (Breakpoints && stopNext))
        storeStart();
    QP44_DISPATCH();

dispatchStep:
    goto *kHandlers[d->handler];
    // ---- the handlers (n: the operand)
j:
    n = d->operand;
    if (n == 0 || timesliceDue)
        goto full;
    target = at + d->end + n;
    inside = staysInside(target);
    A = B = C = U;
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
adc:
    n = d->operand;
    if (AddOverflows(A, n, A + n))
        goto full;
    A += n;
    QP44_NEXT();
call: {
    const std::uint32_t w = W - 16;
    unsigned char *to;
    if (!writable(w, 3, to))
        goto full;
    const std::uint32_t iptr = at + d->end;
    target = iptr + d->operand;
    inside = staysInside(target);
    PutU32LE(to + 12, C);
    PutU32LE(to + 8, B);
    PutU32LE(to + 4, A);
    PutU32LE(to, iptr);
    bool intoBlock = false;
    for (std::uint32_t k = 0; k < 16; k += 4)
        intoBlock |= written(w + k);
    W = w;
    A = iptr;
    B = C = U;
    if (intoBlock) [[unlikely]] {
        // The call ends the block, which must not run again as it is (a call of itself).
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
    A = B;
    B = C;
    C = U;
    QP44_NEXT();
ajw:
    if (notify)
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
    A = B;
    B = C;
    C = U;
    if (intoBlock) [[unlikely]]
        goto leaveBlock;
    QP44_NEXT();
}
stnl: {
    bool intoBlock;
    if (!store(A + 4 * d->operand, B, intoBlock))
        goto full;
    A = C;
    B = C = U;
    if (intoBlock) [[unlikely]]
        goto leaveBlock;
    QP44_NEXT();
}
// The operate codes that need nothing but the registers and direct memory.
rev:
    std::swap(A, B);
    QP44_NEXT();
bsub:
    A += B;
    B = C;
    C = U;
    QP44_NEXT();
diff:
    A = B - A;
    B = C;
    C = U;
    QP44_NEXT();
add:
    if (AddOverflows(A, B, A + B))
        goto full;
    A += B;
    B = C;
    C = U;
    QP44_NEXT();
prod:
    A *= B;
    B = C;
    C = U;
    QP44_NEXT();
gt:
    A = Signed(B) > Signed(A);
    B = C;
    C = U;
    QP44_NEXT();
wsub:
    A += 4 * B;
    B = C;
    C = U;
    QP44_NEXT();
sub:
    if (SubOverflows(B, A, B - A))
        goto full;
    A = B - A;
    B = C;
    C = U;
    QP44_NEXT();
ldpi:
    A += at + d->end;
    QP44_NEXT();
ret:
    if (!read(W, &value))
        goto full;
    target = value;
    inside = staysInside(target);
    W += 16;
    goto jump;
opNot:
    A = ~A;
    QP44_NEXT();
opXor:
    A ^= B;
    B = C;
    C = U;
    QP44_NEXT();
bcnt:
    A *= 4;
    QP44_NEXT();
shr:
    A = A < 32 ? B >> A : U;
    B = C;
    C = U;
    QP44_NEXT();
shl:
    A = A < 32 ? B << A : U;
    B = C;
    C = U;
    QP44_NEXT();
mint:
    C = B;
    B = A;
    A = 0x80000000u;
    QP44_NEXT();
opAnd:
    A &= B;
    B = C;
    C = U;
    QP44_NEXT();
opOr:
    A |= B;
    B = C;
    C = U;
    QP44_NEXT();
sum:
    A += B;
    B = C;
    C = U;
    QP44_NEXT();
dup:
    C = B;
    B = A;
    QP44_NEXT();
gtu:
    A = B > A;
    B = C;
    C = U;
    QP44_NEXT();
pop:
    n = A;
    A = B;
    B = C;
    C = isC2 ? n : U;
    QP44_NEXT();
wsubdb:
    A += 8 * B;
    B = C;
    C = U;
    QP44_NEXT();
// The groups: a group left midway has done the instructions before `d`, which is then the step
// of the instruction that leaves it.
loadTwoLocals: // ldl a; ldl b
    if (!loadLocal())
        goto full;
    ++d;
    if (!loadLocal())
        goto full;
    QP44_NEXT();
indexByLocals: // ldl i; ldl a; wsub: A becomes a + 4 * i, B the old A, C undefined
    if (!loadLocal())
        goto full;
    ++d;
    if (!loadLocal())
        goto full;
    A += 4 * B;
    B = C;
    C = U;
    d += 1;
    QP44_NEXT();
// A test and the conditional jump on its result (neither leaves the run but by the jump).
eqcThenCj: // eqc k; cj: taken when A is not k (A becomes 0), else A, B and C pop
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
    C = U;
    QP44_NEXT();
gtThenCj: // gt; cj
    n = Signed(B) > Signed(A);
    goto reducedThenCj;
diffThenCj: // diff; cj
    n = B - A;
reducedThenCj:
    // The test's result n replaced A and B (B and C popped); cj pops it again when it is not 0.
    ++d;
    if (n == 0) {
        A = 0;
        B = C;
        C = U;
        target = at + d->end + d->operand;
        inside = staysInside(target);
        goto jump;
    }
    A = C;
    B = C = U;
    QP44_NEXT();
addToLocal: { // ldl x; adc k; stl x: the local grows by k, A and B stay, C becomes undefined
    const std::uint32_t address = W + 4 * d->operand;
    if (!read(address, &value))
        goto full;
    const std::uint32_t sum = value + d[1].operand;
    if (AddOverflows(value, d[1].operand, sum)) {
        C = B;
        B = A;
        A = value;
        ++d;
        goto full;
    }
    bool intoBlock;
    if (!store(address, sum, intoBlock)) {
        C = B;
        B = A;
        A = sum;
        d += 2;
        goto full;
    }
    C = U;
    d += 2;
    if (intoBlock) [[unlikely]]
        goto leaveBlock;
    QP44_NEXT();
}

    // ---- leaving the sequence
endOfSteps:
    // All its steps ran (`d` is the step after the last).
    steps = base + (d - first);
    ip = seqIp + d->start;
    next = at + d->start;
    if (Breakpoints && stopNext)
        return stopBefore();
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
                following = f.blocks.Find(target, to, set);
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
        return Breakpoints ? ended() : steps;
    }
    ip = win.code + (target - win.codeBase);
    next = target;
    if (Breakpoints && stopNext)
        return stopBefore();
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
    if constexpr (Breakpoints)
        lastStart = s.startIptr;
    if (libraries)
        sim.peripherals.status.instruction_count = sim.instructionCount - 1;
    const int function = HandlerFunction(d->alone);
    Execute(sim, function, d->operand);
    AccountFullStep(sim, function, d->end - d->start, d->operand, at + d->start);
    return Breakpoints ? ended() : steps;
}

// The plain instructions that touch only the registers of `r` (A, B, C, W and I: a priority's
// registers, or a run's copies of them), by their handler index, as the full execution runs them:
// false, with nothing changed, for any other instruction and where one would trap (an overflow).
// (What else decides whether j and ajw are plain is the caller's.)
template <class Registers>
[[gnu::always_inline]] inline bool RegisterStep(Registers &r, int handler, std::uint32_t n, std::uint32_t U, bool c2) {
    const std::uint32_t a = r.A, b = r.B;
    const auto push = [&](std::uint32_t x) {
        r.C = r.B;
        r.B = r.A;
        r.A = x;
    };
    const auto reduce = [&](std::uint32_t value) {
        r.A = value;
        r.B = r.C;
        r.C = U;
    };
    switch (handler) {
    case 0x0: // j
        r.I += n;
        r.A = r.B = r.C = U;
        return true;
    case 0x1: push(r.W + 4 * n); return true; // ldlp
    case 0x4: push(n); return true; // ldc
    case 0x5: r.A = a + 4 * n; return true; // ldnlp
    case 0x8: // adc
        if (AddOverflows(a, n, a + n))
            return false;
        r.A = a + n;
        return true;
    case 0xA: // cj
        if (a == 0) {
            r.I += n;
        } else {
            r.A = r.B;
            r.B = r.C;
            r.C = U;
        }
        return true;
    case 0xB: r.W += 4 * n; return true; // ajw
    case 0xC: r.A = a == n; return true; // eqc
    case OperateHandler(0): r.A = b; r.B = a; return true; // rev
    case OperateHandler(2): reduce(a + b); return true; // bsub
    case OperateHandler(4): reduce(b - a); return true; // diff
    case OperateHandler(5): // add
        if (AddOverflows(a, b, a + b))
            return false;
        reduce(a + b);
        return true;
    case OperateHandler(9): reduce(Signed(b) > Signed(a)); return true; // gt
    case OperateHandler(10): reduce(a + 4 * b); return true; // wsub
    case OperateHandler(12): // sub
        if (SubOverflows(b, a, b - a))
            return false;
        reduce(b - a);
        return true;
    case OperateHandler(27): r.A = a + r.I; return true; // ldpi
    case OperateHandler(50): r.A = ~a; return true; // not
    case OperateHandler(51): reduce(a ^ b); return true; // xor
    case OperateHandler(52): r.A = a * 4; return true; // bcnt
    case OperateHandler(64): reduce(a < 32 ? b >> a : U); return true; // shr
    case OperateHandler(65): reduce(a < 32 ? b << a : U); return true; // shl
    case OperateHandler(66): push(0x80000000u); return true; // mint
    case OperateHandler(70): reduce(a & b); return true; // and
    case OperateHandler(75): reduce(a | b); return true; // or
    case OperateHandler(82): reduce(a + b); return true; // sum
    case OperateHandler(90): r.C = b; r.B = a; return true; // dup
    case OperateHandler(95): reduce(b > a); return true; // gtu
    case OperateHandler(121): { // pop
        const std::uint32_t c = r.C;
        r.A = b;
        r.B = c;
        r.C = c2 ? a : U;
        return true;
    }
    case OperateHandler(129): reduce(a + 8 * b); return true; // wsubdb
    default: return false;
    }
}

// The C2/C4 core's part of a counted run (countedrun.h): steps of the current process at the
// priority it started at. The scheduling step before each step would only count and tick the
// clocks by cycles: a high tick that serves no timer advances the high clock here; the run ends
// before one that serves a timer and before a low tick.
struct CountedSteps {
    Simulator &sim;
    State &s;
    const int priority;
    const double period;
    const std::uint32_t timeFactor;
    const double lowPeriod = 64 * period;
    // The registers of the running priority, at which every step starts (Quiet ends the run
    // otherwise), and those of the current one after the step (`now`: the same unless a step run
    // by the full execution, or an access through the memory model, has switched).
    PriorityState &c = s.p[priority];
    PriorityState *now = &c;
    // Whether the scheduling step before the next step only counts and ticks the clocks.
    bool Quiet() {
        if (s.priority != priority || !(s.p[priority].status & 0x80000000u) || HighMayPreemptLow(s) ||
            sim.controller.levelCheck || sim.instructionCount >= kExactCount)
            return false;
        return Ticks();
    }
    // The same after a plain step (below), which changes nothing that the scheduling step looks at
    // but the cycle counters and the count (which the run's limit keeps below kExactCount).
    bool Ticks() {
        PriorityState &high = s.p[kHigh];
        CycleStatistics &stats = sim.stats;
        const bool highTick = stats.GetCycleCounterA() >= period;
        if (highTick && high.ClockEnabled && high.Tptr != NotProcess && !After(high.TNext, high.Clock + timeFactor))
            return false;
        if (stats.GetCycleCounterB() >= lowPeriod) {
            if (s.p[kLow].ClockEnabled == 1)
                return false;
            stats.SetCycleCounterB(stats.GetCycleCounterB() - lowPeriod);
        }
        if (highTick) {
            if (high.ClockEnabled)
                high.Clock += timeFactor;
            stats.SetCycleCounterA(stats.GetCycleCounterA() - period);
        }
        return true;
    }
    // A plain instruction (stack, workspace and memory words, integer arithmetic without overflow,
    // jumps that do not timeslice, call and return) run here as the full execution runs it, with
    // its accesses recorded as there: false, with nothing changed, for any other instruction and
    // where one would trap. `modelled`: an access of the step went through the memory model (which
    // may have changed anything); the run loop clears it.
    // The instructions that touch only registers are run here, compiled into the run loop; those
    // with memory accesses go on to functions of their own, out of line (compiled in as well, they
    // made the loop's registers spill).
    bool modelled = false;
    [[gnu::always_inline]] bool Plain(int function, std::uint32_t n) {
        const int handler = HandlerIndex(static_cast<unsigned>(function), n);
        switch (handler) {
        case 0x0: // j
            if (n == 0 || s.TimesliceDue())
                return false; // the breakpoint trap, or a timeslice
            break;
        case 0xB: // ajw (the libraries it would notify are not loaded in a counted run)
            if (sim.peripheralLibraryLoaded)
                return false;
            break;
        case 0x3: return LoadNonLocal(n);
        case 0x7: return LoadLocal(n);
        case 0x9: return Call(n);
        case 0xD: return StoreLocal(n);
        case 0xE: return StoreNonLocal(n);
        case OperateHandler(32): return Return(n);
        default: break;
        }
        const std::uint32_t a = c.A, b = c.B, cc = c.C, w = c.W;
        if (!RegisterStep(c, handler, n, sim.UndefinedValue, sim.ProcessorType == kC2))
            return false;
        s.Oreg = n;
        c.prevA = a;
        c.prevB = b;
        c.prevC = cc;
        s.startWptr = w;
        return true;
    }
    // The registers of a run of planned steps. (I is the register steps' only: the steps that read
    // or move iptr are the run loop's own.)
    struct Registers {
        std::uint32_t A, B, C, W, I;
    };
    // What the run loop of planned steps (RunPlanned) shares with the chains of step handlers that
    // it starts: the handler of each step (by PlannedStep::dispatch, its op and kind at once) does
    // that step's work and, where the step ends an instruction or a sequence, that end's (a step
    // that goes on in its sequence makes no end and no test), then calls the next step's handler as
    // its last act, with A, B and C as arguments (W does not change in a chain: `r.W`), so that a
    // chain keeps them and its few locals in the machine's registers; the memory model lies here,
    // at fixed places from the one pointer. A chain ends before a step that it does not run
    // (`kBeforeStep`: the run loop runs that one; so also after kMostBlocks blocks), after an end
    // whose block's last step has run and the hinted block does not follow (`kAfterEnd`: the run
    // loop makes its tests after an end), or where the run ends (`kRunEnds`: the plan no longer
    // holds after a page move, a tick the run loop must look at, the steps left run out); the
    // registers are in `r` then.
    struct Chain {
        PlannedCosts costs;
        const BurstWindows &win;
        const BlockCache &blocks;
        DecoderCache &decoder;
        CycleStatistics &stats;
        const State &s;
        CountedSteps &steps;
        const DecodedBlock *block;
        const BlockPlan *plan;
        const PlannedStep *stop; // the run loop's
        // The block and plan that followed a plan's block, by the plan and by whether its last step
        // was a conditional jump that jumped (a few kept, as a hint): a block whose conditional jump
        // goes either way in turn finds both of its successors. `blocks` and `plans`: the block
        // cache's and the plans' counts of changes (BlockCache::Changes,
        // CycleStatistics::PlansChanged) when the link was found to hold, with the plan the one for
        // the buffer's fill after that last step; while both stay, it holds (but for the plan's
        // page, which may move).
        struct Link {
            const BlockPlan *from = nullptr;
            std::uint32_t to = 0;
            const DecodedBlock *block = nullptr;
            const BlockPlan *plan = nullptr;
            std::uint64_t blocks = 0, plans = 0;
        };
        std::array<Link, 128> links{};
        [[gnu::always_inline]] Link &LinkOf(const BlockPlan *from, bool taken) {
            const std::uintptr_t place = reinterpret_cast<std::uintptr_t>(from) / sizeof(BlockPlan);
            return links[(2 * place + taken) % links.size()];
        }
        // The run loop's count of the steps left from step `from` of the current plan on, its sums
        // (PlannedSums) of the blocks run and of the current one's before step `added`, its cycles
        // before the current plan (`base`), where the next tick is due (`ticks`) and what the
        // counters hold (`inCounters`), and where the last step of the block before the current
        // one started and went.
        std::int64_t n = 0, left = 0;
        int from = 0, added = 0;
        PlannedSums sums{};
        double base = 0, ticks = 0, inCounters = 0;
        const DecodedBlock *lastBlock = nullptr;
        std::uint32_t lastNext = 0;
        const PlannedStep *lastStep = nullptr;
        bool lastTaken = false;
        double memory = 0; // the memory cycles of the current block's steps run
        Registers r{}, start{};
        std::uint32_t lost = 0, lost2 = 0, U = 0;
        bool c2 = false;
        // Where a block's last step went (j, call, ret, a conditional jump that jumped: `taken`).
        std::uint32_t jump = 0;
        bool jumped = false, taken = false;
        enum End : std::uint8_t { kBeforeStep, kAfterEnd, kRunEnds } end = kBeforeStep;
        // The blocks a chain may still go on into: where the compiler makes the handlers' calls
        // ordinary calls (a build without optimisation), each step of a chain is a frame on the
        // stack until the chain ends, so that a chain ends after this many (the run loop starts
        // the next one).
        static constexpr int kMostBlocks = 64;
        int blocksLeft = kMostBlocks;
    };
    using ChainStep = const PlannedStep *(*)(Chain &, const PlannedStep *, std::uint32_t, std::uint32_t,
                                             std::uint32_t);
    // The register-only instructions a plan's step may hold (each with its own case of RegisterStep).
    static constexpr bool RegisterOnlyOp(int op) {
        if (op == 0x1 || op == 0x4 || op == 0x5 || op == 0x8 || op == 0xC)
            return true;
        for (int code : {0, 2, 4, 5, 9, 10, 12, 50, 51, 52, 64, 65, 66, 70, 75, 82, 90, 95, 121, 129})
            if (op == OperateHandler(static_cast<std::uint32_t>(code)))
                return true;
        return false;
    }
    // Whether a step of this dispatch value (PlannedStep::dispatch) has a handler of its own: those
    // of the run loop's cases but call, ret and ajw (which the run loop runs; W does not change in
    // a chain).
    static constexpr bool Chained(int dispatch) {
        const int kind = dispatch / PlannedStep::kDispatchStride;
        const int planned = dispatch % PlannedStep::kDispatchStride;
        const bool followers = planned >= PlannedStep::kCheckFollowers;
        const int op = followers ? planned - PlannedStep::kCheckFollowers : planned;
        const bool accesses = op == 0x7 || op == 0x3 || op == 0xD || op == 0xE; // ldl, ldnl, stl, stnl
        const bool member = op == 0x7 || op == 0x1 || op == 0x4;                  // ldl, ldlp, ldc
        const bool quiet = op == 0x0 || op == 0xA || op == OperateHandler(27) || RegisterOnlyOp(op); // j, cj, ldpi
        if (followers)
            return kind == PlannedStep::kGoesOn && (accesses || member);
        switch (kind) {
        case PlannedStep::kGoesOn: return accesses || member;
        case PlannedStep::kEndsSequence: return member;
        case PlannedStep::kAlone: return accesses || quiet;
        case PlannedStep::kCounted: return accesses;
        case PlannedStep::kQuiet: return quiet;
        default: return false;
        }
    }
    [[gnu::always_inline]] static const PlannedStep *Leave(Chain &k, const PlannedStep *p, std::uint32_t A,
                                                           std::uint32_t B, std::uint32_t C, Chain::End end) {
        k.r.A = A;
        k.r.B = B;
        k.r.C = C;
        k.end = end;
        return p;
    }
    // The handler of the steps with this PlannedStep::dispatch.
    template <int kDispatch>
    static const PlannedStep *ChainedStep(Chain &k, const PlannedStep *p, std::uint32_t A, std::uint32_t B,
                                          std::uint32_t C) {
        constexpr int kKind = kDispatch / PlannedStep::kDispatchStride;
        constexpr int kPlanned = kDispatch % PlannedStep::kDispatchStride;
        constexpr bool kFollowers = kPlanned >= PlannedStep::kCheckFollowers;
        constexpr int kOp = kFollowers ? kPlanned - PlannedStep::kCheckFollowers : kPlanned;
        constexpr bool kAccesses = kOp == 0x7 || kOp == 0x3 || kOp == 0xD || kOp == 0xE;
        if constexpr (!Chained(kDispatch)) {
            return Leave(k, p, A, B, C, Chain::kBeforeStep);
        } else {
            const PlannedStep &step = *p;
            const std::uint32_t m = step.operand, W = k.r.W;
            // Each step tests first whether it runs here (the run loop runs it otherwise, with
            // nothing changed), then keeps what StartOf needs of its start values.
            if constexpr (kFollowers) {
                // (A sequence that reads workspace words after its opener begins only where the
                // data window holds them, so that it runs to its end.)
                if (!FollowersInWindow(k.win, W, step))
                    return Leave(k, p, A, B, C, Chain::kBeforeStep);
            }
            if constexpr (kOp == 0x7) { // ldl: a workspace-cache hit
                std::uint32_t v;
                if (!k.costs.LocalHit(W, m, step.hitCycles, step.stlCheck, &v))
                    return Leave(k, p, A, B, C, Chain::kBeforeStep);
                k.lost = C;
                C = B;
                B = A;
                A = v;
            } else if constexpr (kOp == 0xD) { // stl: a word of the workspace cache
                // (The run loop makes a store that drops decoded instructions.)
                const std::uint32_t address = W + 4 * m;
                unsigned char *to = k.costs.LocalTarget(W, m);
                if (!to || k.blocks.Watches(address) || k.decoder.DropsAt(address))
                    return Leave(k, p, A, B, C, Chain::kBeforeStep);
                k.costs.LocalWrite(address, m);
                PutU32LE(to, A);
                // (Only an stl accounted for alone: one that opens a sequence is not the
                // instruction just before the next one.)
                if constexpr (kKind != PlannedStep::kGoesOn)
                    k.costs.Stored(address);
                k.lost = A;
                A = B;
                B = C;
                C = k.U;
            } else if constexpr (kOp == 0x3) { // ldnl
                const std::uint32_t address = A + 4 * m;
                std::uint32_t v;
                if (!k.win.ReadWord(address, &v))
                    return Leave(k, p, A, B, C, Chain::kBeforeStep);
                k.lost = A;
                k.costs.Access(address, false, W, step.hitCycles, step.stlCheck);
                A = v;
            } else if constexpr (kOp == 0xE) { // stnl
                const std::uint32_t address = A + 4 * m;
                unsigned char *to = nullptr;
                if (!k.win.DirectWords(address, 0, to) || k.blocks.Watches(address) || k.decoder.DropsAt(address))
                    return Leave(k, p, A, B, C, Chain::kBeforeStep);
                k.costs.Access(address, true, W, step.hitCycles, false);
                PutU32LE(to, B);
                k.start = {A, B, C, W, 0};
                A = C;
                B = C = k.U;
            } else if constexpr (kOp == 0x0) { // j (a block's last step), unless it traps or timeslices
                if (m == 0 || k.s.TimesliceDue())
                    return Leave(k, p, A, B, C, Chain::kBeforeStep);
                k.start = {A, B, C, W, 0};
                k.jump = step.next + m;
                k.jumped = true;
                A = B = C = k.U;
            } else if constexpr (kOp == 0xA) { // cj (one that jumps ends the block)
                if (A != 0) {
                    k.lost = A;
                    A = B;
                    B = C;
                    C = k.U;
                } else {
                    k.jump = step.next + m;
                    k.jumped = k.taken = true;
                    k.stop = p + 1;
                    ++k.stats.conditionalJumps;
                }
            } else if constexpr (kOp == OperateHandler(27)) { // ldpi (iptr is the next instruction's)
                A += step.next;
            } else {
                Registers r{A, B, C, W, 0};
                if (!RegisterOnly<kOp>(r, k.start, k.lost, k.lost2, m, k.U, k.c2))
                    return Leave(k, p, A, B, C, Chain::kBeforeStep);
                A = r.A;
                B = r.B;
                C = r.C;
            }
            ++p;
            if constexpr (kKind == PlannedStep::kGoesOn) {
                return HandlerOf(p)(k, p, A, B, C); // (the sequence goes on: `stop` is not inside it)
            } else {
                // The instruction, or the sequence, is accounted for: its total to its record, or
                // shared among its members' records in their order. (A kCounted step's cycles and
                // count are added by the plan's passes; a kQuiet step's too, and it has no memory
                // cycles: its end is numbered only where a block or the run ends after it.)
                if constexpr (kKind == PlannedStep::kEndsSequence) {
                    const double mem = k.costs.End();
                    ShareSequence(k.plan->steps.data() + step.first, p, (step.cycles + mem) / step.members);
                    k.memory += mem;
                } else if constexpr (kKind == PlannedStep::kAlone && !kAccesses) {
                    // (An instruction without accesses has no memory cycles: the model's sums are 0
                    // at its end, which numbers it alone.)
                    k.costs.EndQuiet();
                    step.record->total += step.cycles;
                } else if constexpr (kKind == PlannedStep::kAlone) {
                    const double mem = k.costs.End();
                    step.record->total += step.cycles + mem;
                    k.memory += mem;
                } else if constexpr (kKind == PlannedStep::kCounted) {
                    const double mem = k.costs.End();
                    step.record->total += mem;
                    k.memory += mem;
                }
                // (The run loop's tests after an end, by functions of their own.)
                if (p->cyclesBefore + k.memory >= k.costs.limit) [[unlikely]]
                    return AtLimit(k, p, A, B, C);
                if (p == k.stop) [[unlikely]]
                    return AtStop(k, p, A, B, C);
                return HandlerOf(p)(k, p, A, B, C);
            }
        }
    }
    // The scheduling step before the step at `p` has a tick to make (the cycles reached the limit):
    // with the sums added, the clocks' ticks that it would make here, unless the run loop looks at
    // the step first (the last step of the run, a break) or a tick is due again after it (then each
    // step needs its look at the clocks, which the run loop makes, the first before the next step:
    // a run that ended after the tick here would have it made twice). False where the run ends.
    [[gnu::always_inline]] bool Tick(Chain &k, const PlannedStep *p) {
        if (k.n - k.left + (p->index - k.from) == k.n || g_breakRequested)
            return false;
        CycleStatistics &stats = sim.stats;
        const double upTo = k.base + p->cyclesBefore + k.memory;
        stats.AddToCounters(upTo - k.inCounters);
        k.inCounters = upTo;
        const double a = stats.GetCycleCounterA(), b = stats.GetCycleCounterB();
        if ((a >= period ? a - period : a) >= period || (b >= lowPeriod ? b - lowPeriod : b) >= lowPeriod)
            return false;
        if (!Ticks())
            return false;
        k.ticks = TicksAt(k);
        k.costs.limit = k.ticks - k.base;
        return true;
    }
    // The run's cycles at which the scheduling step has a tick to make.
    [[gnu::always_inline]] double TicksAt(const Chain &k) const {
        return std::min(period - sim.stats.GetCycleCounterA(), lowPeriod - sim.stats.GetCycleCounterB()) +
               k.inCounters;
    }
    // Where the run loop must look before a step of the current plan (Chain::stop: the end of the
    // steps that the plan covers, or of the steps left to run; never inside a sequence).
    [[gnu::always_inline]] static void StopAt(Chain &k) {
        const std::int64_t at = std::min<std::int64_t>(k.plan->planned, k.from + k.left);
        k.stop = k.plan->steps.data() + at;
        if (at < k.plan->planned)
            k.stop = k.plan->steps.data() + k.stop->first;
    }
    // After a block's last step (`p` the plan's step after it), the first step of the block that
    // follows, with the run's state moved on to it, where the block and plan that followed this
    // plan's block at this address the last time in this run are still the ones (as the run loop
    // finds them); null, with nothing changed, where the run loop must look.
    [[gnu::always_inline]] static const PlannedStep *FollowBlock(Chain &k, const PlannedStep *p) {
        const int at = p->index;
        if (!(at == k.block->count || k.taken) || at - k.from == k.left || g_breakRequested)
            return nullptr;
        const std::uint32_t to = k.jumped ? k.jump : p[-1].next;
        const Chain::Link &link = k.LinkOf(k.plan, k.taken);
        if (link.from != k.plan || link.to != to || link.blocks != k.blocks.Changes() ||
            link.plans != k.stats.PlansChanged() || !link.plan->Holds())
            return nullptr;
        const DecodedBlock *next = link.block;
        const BlockPlan *nextPlan = link.plan;
        k.sums.Add(k.plan->steps[static_cast<std::size_t>(k.added)], *p);
        ++k.plan->passesTo[static_cast<std::size_t>(at)];
        k.lastBlock = k.block;
        k.lastNext = to;
        k.lastStep = &p[-1];
        k.lastTaken = k.taken;
        if (p[-1].kind == PlannedStep::kQuiet)
            k.costs.EndQuiet();
        k.base += p->cyclesBefore;
        k.jumped = k.taken = false;
        k.left -= at - k.from;
        k.block = next;
        k.plan = nextPlan;
        k.costs.Code(nextPlan->range);
        k.from = 0;
        StopAt(k);
        k.added = 0;
        k.costs.limit = k.ticks - k.base; // (a plan's first step has no sums before it)
        return nextPlan->steps.data();
    }
    // An end's cycles reached the limit: the page move's and the tick's tests as the run loop makes
    // them, then on as after any end.
    [[gnu::noinline]] static const PlannedStep *AtLimit(Chain &k, const PlannedStep *p, std::uint32_t A,
                                                        std::uint32_t B, std::uint32_t C) {
        if (k.costs.pageMoved) { // (the plan holds while the code's page stays)
            k.costs.pageMoved = false;
            k.costs.limit = k.ticks - k.base;
            if (!k.plan->Holds())
                return Leave(k, p, A, B, C, Chain::kRunEnds);
        }
        if (p->cyclesBefore + k.memory >= k.costs.limit && !k.steps.Tick(k, p))
            return Leave(k, p, A, B, C, Chain::kRunEnds);
        if (p == k.stop)
            return AtStop(k, p, A, B, C);
        return HandlerOf(p)(k, p, A, B, C);
    }
    // The block's last step has run: on in the block that followed it the last time where the hint
    // holds (the run loop looks otherwise).
    [[gnu::noinline]] static const PlannedStep *AtStop(Chain &k, const PlannedStep *p, std::uint32_t A,
                                                       std::uint32_t B, std::uint32_t C) {
        const PlannedStep *next = FollowBlock(k, p);
        if (!next)
            return Leave(k, p, A, B, C, Chain::kAfterEnd);
        if (next == k.stop)
            return Leave(k, next, A, B, C, Chain::kRunEnds);
        if (--k.blocksLeft == 0)
            return Leave(k, next, A, B, C, Chain::kBeforeStep);
        return HandlerOf(next)(k, next, A, B, C);
    }
    // A step's handler (set by SetHandlers).
    [[gnu::always_inline]] static ChainStep HandlerOf(const PlannedStep *p) {
        return reinterpret_cast<ChainStep>(p->handler);
    }
    // The handlers of a plan's steps, by their dispatch values, where they are not set yet: where a
    // run takes the plan first (a plan made again clears them).
    static void SetHandlers(const BlockPlan &plan) {
        if (plan.handlersSet)
            return;
        for (int i = 0; i < plan.planned; ++i) {
            const PlannedStep &step = plan.steps[static_cast<std::size_t>(i)];
            step.handler = reinterpret_cast<void (*)()>(kChain[step.dispatch]);
        }
        plan.handlersSet = true;
    }
    template <std::size_t... kValues>
    static constexpr std::array<ChainStep, sizeof...(kValues)> ChainSteps(std::index_sequence<kValues...>) {
        return {&ChainedStep<static_cast<int>(kValues)>...};
    }
    template <std::size_t... kValues>
    static constexpr std::array<bool, sizeof...(kValues)> ChainedSteps(std::index_sequence<kValues...>) {
        return {Chained(static_cast<int>(kValues))...};
    }
    // The handlers, and whether each has one of its own, by dispatch value (a plan's are below
    // 5 kDispatchStride).
    static constexpr std::size_t kDispatchValues = 5 * PlannedStep::kDispatchStride;
    static const std::array<ChainStep, kDispatchValues> kChain;
    static const std::array<bool, kDispatchValues> kChained;
    // Steps of decoded blocks that their plans cover, from step `i` of `block` on, at most `n`
    // (countedrun.h), with the registers in locals: each a plain instruction whose word accesses lie
    // in the data window (a write not where the code of a compared block is) and that stays on its
    // block (a conditional jump that does not jump). After a block's last step the run goes on in
    // the block at the new iptr where the code window holds it and it has a plan. The run ends before
    // any other step (`blocked`), before a step after a break, a tick that the clocks' ticks here do
    // not make, and where the code's page moved; the registers, the last step's start values and the
    // count are put back then, and `block`, `plan` and `i` say where it ended.
    [[gnu::noinline]] PlannedRun RunPlanned(const DecodedBlock *&block, const BlockPlan *&plan, int &i, std::int64_t n,
                                            BlockSet set) {
        FastPathState &f = sim.coreState.fast;
        CycleStatistics &stats = sim.stats;
        // (A run begins where an instruction or a sequence begins, with none pending.)
        if (now != &c || f.generation != sim.segments.Generation() || !plan->Holds() || stats.SequencePending() ||
            plan->steps[static_cast<std::size_t>(i)].first != i) [[unlikely]]
            return {0, true};
        // Whether the scheduling step before the next step has a tick to make: before each step of a
        // sequence it must be made there, so a sequence begins here only where none is due.
        const auto due = [&] {
            return stats.GetCycleCounterA() >= period || stats.GetCycleCounterB() >= lowPeriod;
        };
        if (plan->steps[static_cast<std::size_t>(i)].kind == PlannedStep::kGoesOn && due())
            return {0, true};
        // The sums are added to the statistics where the run ends, and a tick adds the cycles to
        // the counters alone: taken only where the totals and the counters hold whole numbers and
        // the clocks' periods are whole (sums of whole numbers are then exact in any grouping);
        // otherwise the run loop accounts for each step.
        if (!stats.SumsWhole() || period != std::trunc(period) || lowPeriod != std::trunc(lowPeriod) ||
            lowPeriod >= 0x1p52) [[unlikely]]
            return {0, true};
        SetHandlers(*plan);
        // (A break is looked at here, at the end of each block and where a tick is due: a plain
        // step cannot request one.)
        if (g_breakRequested)
            return {0, false};
        BurstWindows win;
        win.Load(sim, true);
        BlockCache &blocks = f.blocks;
        // The state that the chains of step handlers share with this loop (Chain).
        Chain k{PlannedCosts(sim, stats), win, blocks, sim.coreState.decoder, stats, s, *this, block, plan, nullptr};
        PlannedCosts &costs = k.costs;
        costs.Window(win.dataBase, win.readWords, win.writeWords, win.data);
        costs.Code(plan->range);
        Registers &r = k.r;
        r = {c.A, c.B, c.C, c.W, 0};
        // The registers at the start of the last step run (put back where the run ends): kept by the
        // steps that lose more than one register's value; the others keep the one they lose
        // (`lost`), or none, and their start values are worked out from those after them where
        // the run ends (StartOf).
        Registers &start = k.start;
        start = {c.prevA, c.prevB, c.prevC, s.startWptr, 0};
        std::uint32_t &lost = k.lost, &lost2 = k.lost2;
        const std::uint32_t U = k.U = sim.UndefinedValue;
        const bool c2 = k.c2 = sim.ProcessorType == kC2;
        // (At most PlannedCosts::kMostSteps steps: the run loop starts another run after them.)
        n = k.n = std::min(n, PlannedCosts::kMostSteps);
        // The step to run next, and where the run must look before it (`stop`: the end of the steps
        // that the plan covers, or of the steps left to run; never inside a sequence).
        const PlannedStep *p = plan->steps.data() + i, *&stop = k.stop;
        stop = p;
        // (The passes through each plan's steps are counted from its first step: this one's from `i`.)
        stats.BeginPasses();
        stats.CountPasses(*plan);
        --plan->passesTo[static_cast<std::size_t>(i)];
        std::int64_t &left = k.left; // the steps left to run from `from` on
        left = n;
        int &from = k.from; // (the step of the current plan that `left` counts from)
        from = i;
        const auto stopAt = [&] {
            k.plan = plan;
            StopAt(k);
        };
        stopAt();
        // The steps run (and accounted for) so far.
        const auto accounted = [&] { return n - left + (p->index - from); };
        int &added = k.added; // the current plan's steps before it are in `sums` (or not in the run)
        added = i;
        double &memory = k.memory;
        // The sums of the blocks run (and of the current one's steps before `added`) are kept here
        // and added where the run ends, or where a block's plan must be looked up.
        PlannedSums &sums = k.sums;
        // The run's cycles so far (plan and memory cycles, from its start) are `base` + the current
        // plan's sum before `p` + `memory`; the counters hold them up to `inCounters`.
        double &base = k.base, &inCounters = k.inCounters;
        base = -p->cyclesBefore;
        // The run's cycles at which the scheduling step has a tick to make.
        const auto tickAt = [&] { return TicksAt(k); };
        double &ticks = k.ticks;
        ticks = tickAt();
        costs.limit = ticks - base;
        // Where a block's last step went (j, call, ret, a conditional jump that jumped).
        std::uint32_t &jump = k.jump;
        bool &jumped = k.jumped, &taken = k.taken; // (taken: a conditional jump jumped)
        // Where the last step started, where it went and its operand, when it was in a block before
        // this one.
        const DecodedBlock *&lastBlock = k.lastBlock;
        std::uint32_t &lastNext = k.lastNext;
        const PlannedStep *&lastStep = k.lastStep;
        bool &lastTaken = k.lastTaken;
        PlannedRun run;
        // A word write through the data window, costed; false where the window does not take it (or
        // the code of a compared block is there).
        const auto write = [&](std::uint32_t address, std::uint32_t value, unsigned hitCycles) {
            unsigned char *to = nullptr;
            if (!win.DirectWords(address, 0, to) || blocks.Watches(address))
                return false;
            costs.Access(address, true, r.W, hitCycles, false);
            PutU32LE(to, value);
            sim.coreState.decoder.InvalidateWord(address);
            return true;
        };
        // The steps that make accesses or move iptr, each going to `blocked` (with nothing
        // changed) where it does not run here; `kind`: its step's, a constant in each case of the
        // dispatch below.
        std::uint32_t v = 0;
#define QP44_PLANNED_LDL                                                                                          \
    do {                                                                                                          \
        /* (Mostly a workspace-cache hit: taken without the window's and the model's tests.) */                   \
        const std::uint32_t m = step.operand;                                                                     \
        if (!costs.LocalHit(r.W, m, step.hitCycles, step.stlCheck, &v)) {                                         \
            const std::uint32_t address = r.W + 4 * m;                                                            \
            if (!win.ReadWord(address, &v))                                                                       \
                goto blocked;                                                                                     \
            costs.Access(address, false, r.W, step.hitCycles, step.stlCheck);                                     \
        }                                                                                                         \
        lost = r.C;                                                                                               \
        r.C = r.B;                                                                                                \
        r.B = r.A;                                                                                                \
        r.A = v;                                                                                                  \
    } while (false)
#define QP44_PLANNED_LDNL                                                                                         \
    do {                                                                                                          \
        const std::uint32_t address = r.A + 4 * step.operand;                                                     \
        if (!win.ReadWord(address, &v))                                                                           \
            goto blocked;                                                                                         \
        lost = r.A;                                                                                               \
        costs.Access(address, false, r.W, step.hitCycles, step.stlCheck);                                         \
        r.A = v;                                                                                                  \
    } while (false)
#define QP44_PLANNED_STL                                                                                          \
    do {                                                                                                          \
        const std::uint32_t m = step.operand;                                                                     \
        const std::uint32_t address = r.W + 4 * m;                                                                \
        /* (Mostly a word of the workspace cache: taken without the window's and the model's */                   \
        /* tests.) */                                                                                             \
        if (unsigned char *to = costs.LocalTarget(r.W, m); to && !blocks.Watches(address)) {                      \
            costs.LocalWrite(address, m);                                                                         \
            PutU32LE(to, r.A);                                                                                    \
            sim.coreState.decoder.InvalidateWord(address);                                                        \
        } else if (!write(address, r.A, step.hitCycles)) {                                                        \
            goto blocked;                                                                                         \
        }                                                                                                         \
        /* (Only an stl accounted for alone: one that opens a sequence, the only other place */                   \
        /* a plan has for it, is not the instruction just before the next one.) */                                \
        if (kind != PlannedStep::kGoesOn)                                                                         \
            costs.Stored(address);                                                                                \
        lost = r.A;                                                                                               \
        r.A = r.B;                                                                                                \
        r.B = r.C;                                                                                                \
        r.C = U;                                                                                                  \
    } while (false)
#define QP44_PLANNED_STNL                                         \
    do {                                                          \
        if (!write(r.A + 4 * step.operand, r.B, step.hitCycles))  \
            goto blocked;                                         \
        start = r;                                                \
        r.A = r.C;                                                \
        r.B = r.C = U;                                            \
    } while (false)
#define QP44_PLANNED_J                                                                                            \
    do {                                                                                                          \
        /* (A block's last step), unless it traps or timeslices. */                                               \
        if (step.operand == 0 || s.TimesliceDue())                                                                \
            goto blocked;                                                                                         \
        start = r;                                                                                                \
        jump = step.next + step.operand;                                                                          \
        jumped = true;                                                                                            \
        r.A = r.B = r.C = U;                                                                                      \
    } while (false)
#define QP44_PLANNED_CALL                                                                                         \
    do {                                                                                                          \
        /* (A block's last step.) */                                                                              \
        const std::uint32_t w = r.W - 16;                                                                         \
        unsigned char *to = nullptr;                                                                              \
        if (!win.DirectWords(w, 3, to) || blocks.Watches(w) || blocks.Watches(w + 4) || blocks.Watches(w + 8) ||  \
            blocks.Watches(w + 12))                                                                               \
            goto blocked;                                                                                         \
        start = r;                                                                                                \
        const std::uint32_t next = step.next;                                                                     \
        const std::uint32_t words[4] = {r.C, r.B, r.A, next};                                                     \
        for (int k = 0; k < 4; ++k) {                                                                             \
            const std::uint32_t address = w + 12 - 4 * static_cast<std::uint32_t>(k);                             \
            costs.Access(address, true, w, step.hitCycles, false);                                                \
            PutU32LE(to + (12 - 4 * k), words[k]);                                                                \
            sim.coreState.decoder.InvalidateWord(address);                                                        \
        }                                                                                                         \
        r.W = w;                                                                                                  \
        r.A = next;                                                                                               \
        r.B = r.C = U;                                                                                            \
        jump = next + step.operand;                                                                               \
        jumped = true;                                                                                            \
    } while (false)
#define QP44_PLANNED_RET                                                                                          \
    do {                                                                                                          \
        /* (A block's last step.) */                                                                              \
        if (!win.ReadWord(r.W, &v))                                                                               \
            goto blocked;                                                                                         \
        costs.Access(r.W, false, r.W + 16, step.hitCycles, step.stlCheck);                                        \
        jump = v;                                                                                                 \
        jumped = true;                                                                                            \
        r.W += 16;                                                                                                \
    } while (false)
#define QP44_PLANNED_CJ                                                                                           \
    do {                                                                                                          \
        /* (One that jumps, where accounted for alone, leaves the block.) */                                      \
        if (r.A != 0) {                                                                                           \
            lost = r.A;                                                                                           \
            r.A = r.B;                                                                                            \
            r.B = r.C;                                                                                            \
            r.C = U;                                                                                              \
        } else {                                                                                                  \
            if (kind < PlannedStep::kAlone)                                                                       \
                goto blocked;                                                                                     \
            jump = step.next + step.operand;                                                                      \
            jumped = taken = true;                                                                                \
            stop = p + 1; /* (the block ends here) */                                                             \
            ++stats.conditionalJumps;                                                                             \
        }                                                                                                         \
    } while (false)
        // (The loop leaves where a block's end is looked at: `stop` is never inside a sequence.)
        if (p < stop) for (;;) {
            // The steps that have handlers of their own run in a chain of them, up to a step that
            // they leave to this loop or to the tests after an end.
            if (kChained[p->dispatch]) {
                k.block = block;
                k.plan = plan;
                k.blocksLeft = Chain::kMostBlocks;
                p = HandlerOf(p)(k, p, r.A, r.B, r.C);
                block = k.block;
                plan = k.plan;
                if (k.end == Chain::kRunEnds)
                    break;
                if (k.end == Chain::kAfterEnd)
                    goto ended;
            }
            {
            const PlannedStep &step = *p;
            // Each step tests first whether it runs here (a window miss, an overflow, a trap or a
            // timeslice ends the run before it, with nothing changed), then keeps its start values.
            // The dispatch is on the handler and the kind at once: each handler's case is there once
            // per kind, and goes on to the end of its kind (a plan's dispatch values are below
            // 5 kDispatchStride, as MakePlan makes them; told to the compiler for the dispatch).
            constexpr int kStride = PlannedStep::kDispatchStride;
            if (step.dispatch >= 5 * kStride)
                __builtin_unreachable();
            switch (step.dispatch) {
// A handler's case for a kind of step: `RUNS` (which goes to `blocked` where the step does not run
// here) with `kind` the constant kind, then `END`, the kind's end. A handler has cases only for the
// kinds MakePlan gives it: kCounted only an instruction with accesses, kQuiet only one without;
// only ldl, ldc and ldlp go on or end a sequence, and ldnl, stl and stnl open one; any other goes
// to `default` (blocked).
#define QP44_PLANNED_CASE(HANDLER, KIND, RUNS, END)                             \
    case (HANDLER) + kStride * PlannedStep::KIND: {                             \
        [[maybe_unused]] constexpr PlannedStep::Kind kind = PlannedStep::KIND;  \
        RUNS;                                                                   \
        ++p;                                                                    \
        END;                                                                    \
    }
// (kGoesOn: the sequence goes on, and `stop` is not inside it.)
#define QP44_PLANNED_OPENS(HANDLER, RUNS) QP44_PLANNED_CASE(HANDLER, kGoesOn, RUNS, continue)
#define QP44_PLANNED_ACCESS_STEP(HANDLER, RUNS)               \
    QP44_PLANNED_CASE(HANDLER, kAlone, RUNS, goto alone)      \
    QP44_PLANNED_CASE(HANDLER, kCounted, RUNS, goto counted)
#define QP44_PLANNED_QUIET_STEP(HANDLER, RUNS)            \
    QP44_PLANNED_CASE(HANDLER, kAlone, RUNS, goto alone)  \
    QP44_PLANNED_CASE(HANDLER, kQuiet, RUNS, goto ended)
#define QP44_PLANNED_REGISTER_STEP(HANDLER)                                                                                 \
    QP44_PLANNED_QUIET_STEP(HANDLER, if (!RegisterOnly<HANDLER>(r, start, lost, lost2, step.operand, U, c2)) goto blocked)
#define QP44_PLANNED_MEMBER(HANDLER, RUNS)                              \
    QP44_PLANNED_OPENS(HANDLER, RUNS)                                   \
    QP44_PLANNED_CASE(HANDLER, kEndsSequence, RUNS, goto endsSequence)
            // A sequence that reads workspace words after its first step (whose kind is kGoesOn): it
            // begins only where the data window holds them, so that it runs here to its end.
            case PlannedStep::kCheckFollowers + 0x7:
                if (!FollowersInWindow(win, r.W, step))
                    goto blocked;
                QP44_PLANNED_LDL;
                ++p;
                continue;
            case PlannedStep::kCheckFollowers + 0x3:
                if (!FollowersInWindow(win, r.W, step))
                    goto blocked;
                QP44_PLANNED_LDNL;
                ++p;
                continue;
            case PlannedStep::kCheckFollowers + 0xD:
                if (!FollowersInWindow(win, r.W, step))
                    goto blocked;
                {
                    constexpr PlannedStep::Kind kind = PlannedStep::kGoesOn;
                    QP44_PLANNED_STL;
                }
                ++p;
                continue;
            case PlannedStep::kCheckFollowers + 0xE:
                if (!FollowersInWindow(win, r.W, step))
                    goto blocked;
                QP44_PLANNED_STNL;
                ++p;
                continue;
            case PlannedStep::kCheckFollowers + 0x4:
                if (!FollowersInWindow(win, r.W, step) ||
                    !RegisterOnly<0x4>(r, start, lost, lost2, step.operand, U, c2))
                    goto blocked;
                ++p;
                continue;
            case PlannedStep::kCheckFollowers + 0x1:
                if (!FollowersInWindow(win, r.W, step) ||
                    !RegisterOnly<0x1>(r, start, lost, lost2, step.operand, U, c2))
                    goto blocked;
                ++p;
                continue;
            QP44_PLANNED_MEMBER(0x7, QP44_PLANNED_LDL)       // ldl
            QP44_PLANNED_ACCESS_STEP(0x7, QP44_PLANNED_LDL)
            QP44_PLANNED_OPENS(0x3, QP44_PLANNED_LDNL)        // ldnl
            QP44_PLANNED_ACCESS_STEP(0x3, QP44_PLANNED_LDNL)
            QP44_PLANNED_OPENS(0xD, QP44_PLANNED_STL)         // stl
            QP44_PLANNED_ACCESS_STEP(0xD, QP44_PLANNED_STL)
            QP44_PLANNED_OPENS(0xE, QP44_PLANNED_STNL)        // stnl
            QP44_PLANNED_ACCESS_STEP(0xE, QP44_PLANNED_STNL)
            QP44_PLANNED_QUIET_STEP(0x0, QP44_PLANNED_J)      // j
            // (The braces of its words' list do not keep a macro's arguments apart: its two cases written out.)
            QP44_PLANNED_CASE(0x9, kAlone, QP44_PLANNED_CALL, goto alone) // call
            QP44_PLANNED_CASE(0x9, kCounted, QP44_PLANNED_CALL, goto counted)
            QP44_PLANNED_ACCESS_STEP(OperateHandler(32), QP44_PLANNED_RET) // ret
            QP44_PLANNED_QUIET_STEP(0xA, QP44_PLANNED_CJ)    // cj
            QP44_PLANNED_QUIET_STEP(0xB, if (sim.peripheralLibraryLoaded) goto blocked; r.W += 4 * step.operand) // ajw
            QP44_PLANNED_QUIET_STEP(OperateHandler(27), r.A += step.next) // ldpi (iptr is the next instruction's)
            // The instructions that touch only the registers, each with its own case of RegisterStep.
            QP44_PLANNED_MEMBER(0x1, if (!RegisterOnly<0x1>(r, start, lost, lost2, step.operand, U, c2)) goto blocked)
            QP44_PLANNED_REGISTER_STEP(0x1) // ldlp
            QP44_PLANNED_MEMBER(0x4, if (!RegisterOnly<0x4>(r, start, lost, lost2, step.operand, U, c2)) goto blocked)
            QP44_PLANNED_REGISTER_STEP(0x4) // ldc
            QP44_PLANNED_REGISTER_STEP(0x5)
            QP44_PLANNED_REGISTER_STEP(0x8)
            QP44_PLANNED_REGISTER_STEP(0xC)
            QP44_PLANNED_REGISTER_STEP(OperateHandler(0))
            QP44_PLANNED_REGISTER_STEP(OperateHandler(2))
            QP44_PLANNED_REGISTER_STEP(OperateHandler(4))
            QP44_PLANNED_REGISTER_STEP(OperateHandler(5))
            QP44_PLANNED_REGISTER_STEP(OperateHandler(9))
            QP44_PLANNED_REGISTER_STEP(OperateHandler(10))
            QP44_PLANNED_REGISTER_STEP(OperateHandler(12))
            QP44_PLANNED_REGISTER_STEP(OperateHandler(50))
            QP44_PLANNED_REGISTER_STEP(OperateHandler(51))
            QP44_PLANNED_REGISTER_STEP(OperateHandler(52))
            QP44_PLANNED_REGISTER_STEP(OperateHandler(64))
            QP44_PLANNED_REGISTER_STEP(OperateHandler(65))
            QP44_PLANNED_REGISTER_STEP(OperateHandler(66))
            QP44_PLANNED_REGISTER_STEP(OperateHandler(70))
            QP44_PLANNED_REGISTER_STEP(OperateHandler(75))
            QP44_PLANNED_REGISTER_STEP(OperateHandler(82))
            QP44_PLANNED_REGISTER_STEP(OperateHandler(90))
            QP44_PLANNED_REGISTER_STEP(OperateHandler(95))
            QP44_PLANNED_REGISTER_STEP(OperateHandler(121))
            QP44_PLANNED_REGISTER_STEP(OperateHandler(129))
#undef QP44_PLANNED_REGISTER_STEP
#undef QP44_PLANNED_QUIET_STEP
#undef QP44_PLANNED_ACCESS_STEP
#undef QP44_PLANNED_MEMBER
#undef QP44_PLANNED_OPENS
#undef QP44_PLANNED_CASE
#undef QP44_PLANNED_CJ
#undef QP44_PLANNED_RET
#undef QP44_PLANNED_CALL
#undef QP44_PLANNED_J
#undef QP44_PLANNED_STNL
#undef QP44_PLANNED_STL
#undef QP44_PLANNED_LDNL
#undef QP44_PLANNED_LDL
            default: goto blocked; // (the full execution runs any other instruction)
            }
            // The instruction, or the sequence, is accounted for: its total to its record, or shared
            // among its members' records in their order. (A kCounted step's cycles and count are
            // added by the plan's passes; a kQuiet step's too, and it has no memory cycles: its end
            // is numbered only where a block or the run ends after it, the only places where a later
            // step looks at the numbers.)
        endsSequence: {
            const double mem = costs.End();
            ShareSequence(plan->steps.data() + step.first, p, (step.cycles + mem) / step.members);
            memory += mem;
            goto ended;
        }
        alone: {
            const double mem = costs.End();
            step.record->total += step.cycles + mem;
            memory += mem;
            goto ended;
        }
        counted: {
            const double mem = costs.End();
            step.record->total += mem;
            memory += mem;
        }
            }
        ended:
            // (One test for both: an access that moved a page made the limit -infinity.)
            if (p->cyclesBefore + memory >= costs.limit) [[unlikely]] {
                if (costs.pageMoved) { // (the plan holds while the code's page stays)
                    costs.pageMoved = false;
                    costs.limit = ticks - base;
                    if (!plan->Holds())
                        break;
                }
                // (The scheduling step before the next step has a tick to make: Tick.)
                if (p->cyclesBefore + memory >= costs.limit && !Tick(k, p))
                    break;
            }
            if (p == stop) [[unlikely]] {
                // The block's last step has run (a taken conditional jump ends the block at `stop`
                // too, and the end of a block that the plan covers whole is `stop`): on in the block
                // at the new iptr, with its plan for the state the accounting is in then.
                const int at = p->index;
                if (!(at == block->count || taken) || at - from == left || g_breakRequested)
                    break;
                const std::uint32_t to = jumped ? jump : p[-1].next;
                // (The block and plan that followed this plan's block at this address the last time,
                // while the block is compared in this epoch and the plan is the one for the state
                // the accounting is in after this block, save the lookups; a link is made only to an
                // address whose block the code window holds, which it does for the whole run.)
                Chain::Link &link = k.LinkOf(plan, taken);
                const DecodedBlock *next = link.block;
                if (link.from != plan || link.to != to || next->address != to || next->checked != blocks.Epoch()) {
                    const std::uint32_t offset = to - f.code.base;
                    if (offset >= f.code.size || f.code.size - offset <= DecodedBlock::kMaxBytes)
                        break;
                    next = blocks.Find(to, f.code.data + offset, set);
                }
                if (!next)
                    break;
                sums.Add(plan->steps[static_cast<std::size_t>(added)], *p);
                ++plan->passesTo[static_cast<std::size_t>(at)];
                added = at;
                const BlockPlan *nextPlan = link.plan;
                if (next != link.block || nextPlan->decoding != next->decoding ||
                    nextPlan->fill != (taken ? p[-1].fillTaken : p[-1].fillAfter) ||
                    nextPlan->records != stats.RecordsBuilt() || nextPlan->planned == 0 || !nextPlan->Holds()) {
                    // (The plan is looked up for the state the statistics are in after this block:
                    // the sums so far are added first.)
                    const double upTo = base + p->cyclesBefore + memory;
                    stats.EndPlanned(p[-1], taken, sums, memory, upTo - inCounters);
                    sums = {};
                    memory = 0;
                    base = -p->cyclesBefore;
                    inCounters = 0;
                    ticks = tickAt();
                    const std::size_t place = blocks.PlaceOf(*next);
                    // (The plan kept for the place may be made again for this block: its passes first.)
                    stats.AddPassesAt(place);
                    nextPlan = stats.PlanOf(sim, *next, place, stats.StepRecordsOf(sim, *next, place));
                    if (!nextPlan || !nextPlan->Holds()) {
                        --plan->passesTo[static_cast<std::size_t>(at)]; // (counted where the run ends)
                        break;
                    }
                    stats.CountPasses(*nextPlan);
                    SetHandlers(*nextPlan);
                }
                // (The link as it holds now: the chains follow it while nothing it relies on changes;
                // never where the plan is not the one for the fill after this block's last step.)
                if (nextPlan->fill == (taken ? p[-1].fillTaken : p[-1].fillAfter))
                    link = {plan, to, next, nextPlan, blocks.Changes(), stats.PlansChanged()};
                else
                    link = {plan, to, next, nextPlan, 0, 0};
                lastBlock = block;
                lastNext = to;
                lastStep = &p[-1];
                lastTaken = taken;
                if (p[-1].kind == PlannedStep::kQuiet)
                    costs.EndQuiet();
                base += p->cyclesBefore;
                jumped = taken = false;
                left -= at - from;
                block = next;
                plan = nextPlan;
                costs.Code(plan->range);
                p = plan->steps.data();
                from = 0;
                stopAt();
                added = 0;
                costs.limit = ticks - base; // (a plan's first step has no sums before it)
                if (p == stop)
                    break;
            }
        }
        if (false) {
        blocked: // (before the step at `p`: nothing of it changed)
            run.blocked = true;
        }
        if (const PlannedStep *last = p->index > 0 ? &p[-1] : lastStep; last && last->kind == PlannedStep::kQuiet)
            costs.EndQuiet();
        costs.Store();
        ++plan->passesTo[static_cast<std::size_t>(p->index)];
        stats.AddPasses();
        c.A = r.A;
        c.B = r.B;
        c.C = r.C;
        c.W = r.W;
        i = p->index;
        run.left = taken || i == block->count;
        run.accounted = accounted();
        if (run.accounted > 0) {
            const bool here = i > 0; // (the last step is this block's)
            c.I = !here ? lastNext : jumped ? jump : p[-1].next;
            const DecodedBlock &in = here ? *block : *lastBlock;
            const PlannedStep &last = here ? p[-1] : *lastStep;
            s.Oreg = last.operand;
            s.startIptr = in.address + in.steps[last.index].start;
            const Registers at = StartOf(last, here ? taken : lastTaken, r, start, lost, lost2);
            c.prevA = at.A;
            c.prevB = at.B;
            c.prevC = at.C;
            s.startWptr = at.W;
            sim.instructionCount += static_cast<double>(run.accounted);
            sim.lastReportedWorkspace = s.startWptr;
            sums.Add(plan->steps[static_cast<std::size_t>(added)], *p);
            stats.EndPlanned(here ? p[-1] : *lastStep, here ? taken : lastTaken, sums, memory,
                             base + p->cyclesBefore + memory - inCounters);
        }
        return run;
    }
    // The registers at the start of a run's last step (`taken`: a conditional jump that jumped), from
    // those after it, the start values that it kept (`start`) or the one value it lost.
    template <class Registers>
    static Registers StartOf(const PlannedStep &last, bool taken, const Registers &r, const Registers &start,
                             std::uint32_t lost, std::uint32_t lost2) {
        Registers at = r;
        const int op = last.op >= PlannedStep::kCheckFollowers ? last.op - PlannedStep::kCheckFollowers : last.op;
        switch (op) {
        case 0x7:                                    // ldl pushed the word
        case 0x1:                                    // ldlp, ldc and mint pushed theirs
        case 0x4:
        case OperateHandler(66): return {r.B, r.C, lost, r.W, 0};
        case OperateHandler(90): return {r.A, r.C, lost, r.W, 0}; // dup
        case 0xC:                                    // eqc and bcnt replaced A
        case OperateHandler(52): return {lost, r.B, r.C, r.W, 0};
        case OperateHandler(121): return {lost, r.A, r.B, r.W, 0}; // pop
        case OperateHandler(50): at.A = ~r.A; return at;               // not
        case 0x5: at.A -= 4 * last.operand; return at;                 // ldnlp
        case 0x8: at.A -= last.operand; return at;                     // adc
        case OperateHandler(0): return {r.B, r.A, r.C, r.W, 0};        // rev
        case 0x3: return {lost, r.B, r.C, r.W, 0};  // ldnl replaced A
        case 0xD: return {lost, r.A, r.B, r.W, 0};  // stl popped the word it stored
        case 0xA:                                    // cj popped A where it did not jump
            return taken ? r : Registers{lost, r.A, r.B, r.W, 0};
        case OperateHandler(32): at.W -= 16; return at;                // ret
        case 0xB: at.W -= 4 * last.operand; return at;                 // ajw
        case OperateHandler(27): at.A -= last.next; return at;         // ldpi
        default: // (j, call and stnl keep theirs)
            return Reduces(op) ? Registers{lost, lost2, r.B, r.W, 0} : start;
        }
    }
    // A step of an instruction that touches only the registers (its handler a constant, so that only
    // its case of RegisterStep is compiled in), with its start values kept; false, with nothing
    // changed, where it does not run here.
    template <int kHandler, class Registers>
    [[gnu::always_inline]] static bool RegisterOnly(Registers &r, Registers &start, std::uint32_t &lost,
                                                    std::uint32_t &lost2, std::uint32_t n, std::uint32_t U, bool c2) {
        // (RegisterStep changes nothing where it returns false: the step runs on the registers
        // themselves, with what StartOf needs of them kept first.)
        if constexpr (kHandler == 0x1 || kHandler == 0x4 || kHandler == OperateHandler(66) ||
                      kHandler == OperateHandler(90)) {
            const std::uint32_t c = r.C; // a push
            if (!RegisterStep(r, kHandler, n, U, c2))
                return false;
            lost = c;
        } else if constexpr (kHandler == 0xC || kHandler == OperateHandler(52) || kHandler == OperateHandler(121)) {
            const std::uint32_t a = r.A;
            if (!RegisterStep(r, kHandler, n, U, c2))
                return false;
            lost = a;
        } else if constexpr (Reduces(kHandler)) {
            const std::uint32_t a = r.A, b = r.B;
            if (!RegisterStep(r, kHandler, n, U, c2))
                return false;
            lost = a;
            lost2 = b;
        } else if constexpr (kHandler != 0x5 && kHandler != 0x8 && kHandler != OperateHandler(0) &&
                             kHandler != OperateHandler(50)) {
            const Registers before = r;
            if (!RegisterStep(r, kHandler, n, U, c2))
                return false;
            start = before;
        } else if (!RegisterStep(r, kHandler, n, U, c2)) {
            return false;
        }
        return true;
    }
    // Whether the register-only instruction puts a value made of A and B into A and C into B.
    static constexpr bool Reduces(int handler) {
        for (int code : {2, 4, 5, 9, 10, 12, 51, 64, 65, 70, 75, 82, 95, 129})
            if (handler == OperateHandler(static_cast<std::uint32_t>(code)))
                return true;
        return false;
    }
    // Whether the data window holds the workspace words that the sequence opened by the step reads
    // after it (a plan names the one word twice where only one is read).
    [[gnu::always_inline]] static bool FollowersInWindow(const BurstWindows &win, std::uint32_t w,
                                                         const PlannedStep &step) {
        return std::rotr(w + step.followerOffsets[0] - win.dataBase, 2) < win.readWords &&
               std::rotr(w + step.followerOffsets[1] - win.dataBase, 2) < win.readWords;
    }
    // A sequence's share added to the records of its members (the plan's steps from `member` to
    // `end`), in their order. (Their counts are added by the plan's passes.) A sequence that ends
    // has at least two: its opener and the step that ends it.
    static void ShareSequence(const PlannedStep *member, const PlannedStep *end, double share) {
        member->record->total += share;
        for (++member; member + 1 < end; ++member)
            member->record->total += share;
        member->record->total += share;
    }
    // The plain instructions with memory accesses (ldnl, ldl, call, stl, stnl and ret), each a small
    // function of its own, so that each saves only the registers it uses.
    [[gnu::always_inline]] void BeginAccess(std::uint32_t n) {
        s.Oreg = n;
        c.prevA = c.A;
        c.prevB = c.B;
        c.prevC = c.C;
        s.startWptr = c.W;
    }
    // A word access: inside the data window (the common case) here, recorded as the memory model
    // records it; otherwise out of line (a new window, or the memory model).
    [[gnu::always_inline]] const FastWindow *InDataWindow(std::uint32_t address) {
        const FastPathState &f = sim.coreState.fast;
        if (!(address & 3u) && f.generation == sim.segments.Generation() && InWindow(f.data, address, 4))
            [[likely]]
            return &f.data;
        return nullptr;
    }
    [[gnu::always_inline]] std::uint32_t Read(std::uint32_t address) {
        if (const FastWindow *w = InDataWindow(address)) [[likely]] {
            sim.stats.RecordMemoryAccess(address, 4, kProgramRead);
            return GetU32LE(w->data + (address - w->base));
        }
        return ReadElsewhere(address);
    }
    [[gnu::always_inline]] void Write(std::uint32_t address, std::uint32_t value) {
        if (const FastWindow *w = InDataWindow(address); w && w->writable) [[likely]] {
            sim.stats.RecordMemoryAccess(address, 4, kProgramWrite);
            PutU32LE(w->data + (address - w->base), value);
            sim.coreState.Written(address, 4);
            return;
        }
        WriteElsewhere(address, value);
    }
    [[gnu::noinline]] std::uint32_t ReadElsewhere(std::uint32_t address) {
        return RecordedReadWord(sim, address, modelled);
    }
    [[gnu::noinline]] void WriteElsewhere(std::uint32_t address, std::uint32_t value) {
        RecordedWriteWord(sim, address, value, modelled);
    }
    [[gnu::always_inline]] bool EndAccess() {
        if (modelled)
            now = &s.cur();
        return true;
    }
    [[gnu::noinline]] bool LoadNonLocal(std::uint32_t n) {
        BeginAccess(n);
        c.A = Read(c.A + 4 * n);
        return EndAccess();
    }
    [[gnu::noinline]] bool LoadLocal(std::uint32_t n) {
        BeginAccess(n);
        Push(c, Read(c.W + 4 * n));
        return EndAccess();
    }
    [[gnu::noinline]] bool Call(std::uint32_t n) {
        BeginAccess(n);
        const std::uint32_t w = c.W - 16;
        c.W = w;
        Write(w + 12, c.C);
        Write(w + 8, c.B);
        Write(w + 4, c.A);
        Write(w, c.I);
        c.A = c.I;
        c.I += n;
        c.B = c.C = sim.UndefinedValue;
        return EndAccess();
    }
    [[gnu::noinline]] bool StoreLocal(std::uint32_t n) {
        BeginAccess(n);
        Write(c.W + 4 * n, c.A);
        c.A = c.B;
        c.B = c.C;
        c.C = sim.UndefinedValue;
        return EndAccess();
    }
    [[gnu::noinline]] bool StoreNonLocal(std::uint32_t n) {
        BeginAccess(n);
        Write(c.A + 4 * n, c.B);
        c.A = c.C;
        c.B = c.C = sim.UndefinedValue;
        return EndAccess();
    }
    [[gnu::noinline]] bool Return(std::uint32_t n) {
        BeginAccess(n);
        c.I = Read(c.W);
        c.W += 16;
        return EndAccess();
    }
    std::uint32_t &Iptr() { return now->I; }
    std::uint32_t Workspace() { return now->W; }
    std::uint32_t PrevA() { return now->prevA; }
    void Started(std::uint32_t iptr) { s.startIptr = iptr; }
    // (Out of line: one more copy of the whole instruction set here takes the inlining that the
    // other run loops of this file get.)
    void Execute(int function, std::uint32_t operand) {
        ExecuteInstruction(sim, function, operand);
        now = &s.cur();
    }
};
const std::array<CountedSteps::ChainStep, CountedSteps::kDispatchValues> CountedSteps::kChain =
    CountedSteps::ChainSteps(std::make_index_sequence<CountedSteps::kDispatchValues>());
const std::array<bool, CountedSteps::kDispatchValues> CountedSteps::kChained =
    CountedSteps::ChainedSteps(std::make_index_sequence<CountedSteps::kDispatchValues>());

} // namespace

bool FastRunAllowed(const Simulator &sim) {
    return !sim.coreState.fast.forceSlow && !(sim.peripheralLibraryLoaded && sim.peripherals.EveryStepWanted()) &&
           !sim.profilingOn && sim.progressStep == 0 && sim.controller.ticks.empty() &&
           sim.controller.lowTicks.empty() && sim.ActiveCore.ExecuteInstruction == &ExecuteInstruction;
}

std::int64_t RunFast(Simulator &sim, int *pending) {
    State &s = sim.coreState.c2c4;
    FastPathState &f = sim.coreState.fast;
    *pending = kNothingPending;
    if (sim.statisticsOn) {
        // With cycle statistics: one counted run, as long as the scheduling steps only count; the
        // run loop takes the step after it.
        if (!OnlyStatisticsObserve(sim) || sim.peripheralLibraryLoaded ||
            (sim.startedByDebugger && !sim.breakpoints.empty()) || !(s.cur().status & 0x80000000u))
            return 0;
        const std::int64_t limit =
            std::min({StepsBeforeEvents(sim), f.stepBudget, StepsBeforeTrace(sim),
                      sim.instructionCount < kExactCount ? static_cast<std::int64_t>(kExactCount - sim.instructionCount) : 0});
        if (limit <= 0)
            return 0;
        f.counted = true;
        f.blocks.Prepare();
        CountedSteps core{sim, s, s.priority, s.clockPeriod, static_cast<std::uint32_t>(sim.timeFactor)};
        const std::int64_t steps = RunCounted(sim, limit, sim.ProcessorType == kC2 ? BlockSet::kC2 : BlockSet::kC4, core);
        f.counted = false;
        return steps;
    }
    if (MemoryObserved(sim) || sim.traceLevel >= 6)
        return 0;
    f.direct = true;
    f.blocks.Prepare(); // once here rather than at each of the (often very short) runs
    std::int64_t steps = 0;
    const std::int64_t budget = f.stepBudget;
    // With debugger breakpoints set every step is tested against them (in a burst, where the new
    // iptr may hold one).
    const bool breakpoints = sim.startedByDebugger && !sim.breakpoints.empty();
    // With libraries loaded (none wants an event of every step), a burst ends with the step on
    // which a poll falls, and the per-step service follows each burst and each step run here.
    const bool libraries = sim.peripheralLibraryLoaded;
    while (f.direct && sim.runState == kRunGo && !g_breakRequested && steps < budget) {
        // A trace schedule pair ahead: the run loop takes the step of the instruction it names, so
        // that the trace sees it.
        const std::int64_t traceSteps = StepsBeforeTrace(sim);
        if (traceSteps <= 0)
            break;
        PriorityState &c = s.cur();
        const std::uint32_t old = c.I;
        if ((c.status & 0x80000000u) && s.clockStep + 1 < kTickStep && !HighMayPreemptLow(s) &&
            !sim.controller.levelCheck && sim.instructionCount < kExactCount) {
            std::int64_t limit = std::min({StepsBeforeEvents(sim), budget - steps, traceSteps});
            if (libraries)
                limit = std::min(limit, sim.peripherals.StepsBeforeService());
            // (A run of one step costs more than the step it saves: the step below takes it.)
            if (limit > 1) {
                // The scheduling steps would only have counted.
                bool hit = false;
                const std::int64_t run = breakpoints ? RunBurst<true, true>(sim, limit, &hit)
                                         : limit < kLongestRun
                                             ? RunBurst<true, false>(sim, limit, &hit)
                                             : RunBurst<false, false>(sim, kLongestRun, &hit);
                if (libraries)
                    sim.peripherals.ServiceAfterSteps(run);
                // A breakpoint ends the run after its step, which the run loop does not count.
                if (hit) {
                    steps += run - 1;
                    *pending = kBreakpointHit;
                    break;
                }
                steps += run;
                continue;
            }
        }
        {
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
        if (sim.statisticsOn) [[unlikely]] // (switched on by the step)
            AccountDecodedStep(sim, old); // (the run loop's iptr before the scheduling step)
        if (libraries)
            sim.peripherals.PeripheralStep();
        // A breakpoint at the new iptr ends the run; the run loop does not count this step.
        if (breakpoints && sim.CheckBreakpointHit(s.cur().I, old)) {
            *pending = kBreakpointHit;
            break;
        }
        ++steps;
    }
    f.direct = false;
    return steps;
}

} // namespace c2c4

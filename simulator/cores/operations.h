// The operate instructions of the C2/C4 core, one source file per group, and the register helpers
// they share. ExecuteInstruction dispatches operate codes through one table of these functions.
#pragma once

#include "simulator/cores/c2c4.h"
#include "simulator/cores/fastmemory.h"
#include "simulator/simulator.h"

#include <cstdint>

namespace c2c4 {

using Operation = void (*)(Simulator &sim, State &s, PriorityState &c);

inline std::int32_t Signed(std::uint32_t v) { return static_cast<std::int32_t>(v); }

inline void Push(PriorityState &c, std::uint32_t x) {
    c.C = c.B;
    c.B = c.A;
    c.A = x;
}

// A := value; B := C; C := U (the shape of every two-operand operation).
inline void Reduce(Simulator &sim, PriorityState &c, std::uint32_t value) {
    c.A = value;
    c.B = c.C;
    c.C = sim.UndefinedValue;
}

// A := C; B, C := U (the shape of every store).
inline void PopTwo(Simulator &sim, PriorityState &c) {
    c.A = c.C;
    c.B = c.C = sim.UndefinedValue;
}

inline void Undefine(Simulator &sim, PriorityState &c) { c.A = c.B = c.C = sim.UndefinedValue; }

inline void IntegerError(Simulator &sim) { RaiseTrap(sim, kTrapIntegerError); }
inline void Overflow(Simulator &sim) { RaiseTrap(sim, kTrapOverflow); }

// Overflow of a + b: both operands of one sign and a result of the other.
inline bool AddOverflows(std::uint32_t a, std::uint32_t b, std::uint32_t sum) { return ((a ^ sum) & (b ^ sum)) >> 31; }
// Overflow of b - a: operands of different signs and a result whose sign differs from b.
inline bool SubOverflows(std::uint32_t b, std::uint32_t a, std::uint32_t difference) {
    return ((b ^ a) & (b ^ difference)) >> 31;
}

// The current process's descriptor (W with the priority in bit 0).
inline std::uint32_t Descriptor(const State &s) {
    return s.p[s.priority].W | static_cast<std::uint32_t>(s.priority);
}

// Saves I in the iptr slot of the current process.
void SaveIptr(Simulator &sim);

// ---- long arithmetic, fractions, floating-point steps and bits (longarith.cpp)
struct Carry {
    std::uint32_t value, carry;
};
Carry AddWithCarry(std::uint32_t x, std::uint32_t y, std::uint32_t carryIn);
Carry SubtractWithBorrow(std::uint32_t x, std::uint32_t y, std::uint32_t borrowIn);
std::uint64_t MultiplyLong(std::uint32_t x, std::uint32_t y, std::uint32_t addend);
void DivideLong(std::uint32_t high, std::uint32_t low, std::uint32_t divisor, std::uint32_t *quotient,
                std::uint32_t *remainder);
int NormaliseLong(std::uint32_t *high, std::uint32_t *low);
std::uint32_t FractionalMultiply(std::uint32_t x, std::uint32_t y);

void Ladd(Simulator &, State &, PriorityState &);
void Lsub(Simulator &, State &, PriorityState &);
void Lsum(Simulator &, State &, PriorityState &);
void Ldiff(Simulator &, State &, PriorityState &);
void Lmul(Simulator &, State &, PriorityState &);
void Slmul(Simulator &, State &, PriorityState &);
void Sulmul(Simulator &, State &, PriorityState &);
void Ldiv(Simulator &, State &, PriorityState &);
void Lshr(Simulator &, State &, PriorityState &);
void Lshl(Simulator &, State &, PriorityState &);
void Norm(Simulator &, State &, PriorityState &);
void Satadd(Simulator &, State &, PriorityState &);
void Satsub(Simulator &, State &, PriorityState &);
void Satmul(Simulator &, State &, PriorityState &);
void Fmul(Simulator &, State &, PriorityState &);
void Unpacksn(Simulator &, State &, PriorityState &);
void Postnormsn(Simulator &, State &, PriorityState &);
void Roundsn(Simulator &, State &, PriorityState &);
void Ldinf(Simulator &, State &, PriorityState &);
void Cflerr(Simulator &, State &, PriorityState &);
void Crcword(Simulator &, State &, PriorityState &);
void Crcbyte(Simulator &, State &, PriorityState &);
void Bitcnt(Simulator &, State &, PriorityState &);
void Bitrevword(Simulator &, State &, PriorityState &);
void Bitrevnbits(Simulator &, State &, PriorityState &);

// ---- partword, device and block moves (partword.cpp)
bool IsDeviceAddress(const Simulator &sim, std::uint32_t address);
// Copies count bytes (nothing when count <= 0) with data accesses; A, B and C become undefined.
void BlockMove(Simulator &sim, std::uint32_t source, std::uint32_t destination, std::int32_t count);

void Lb(Simulator &, State &, PriorityState &);
void Sb(Simulator &, State &, PriorityState &);
void Ls(Simulator &, State &, PriorityState &);
void Ss(Simulator &, State &, PriorityState &);
void Lbx(Simulator &, State &, PriorityState &);
void Lsx(Simulator &, State &, PriorityState &);
void Xbword(Simulator &, State &, PriorityState &);
void Xsword(Simulator &, State &, PriorityState &);
void Devlb(Simulator &, State &, PriorityState &);
void Devsb(Simulator &, State &, PriorityState &);
void Devls(Simulator &, State &, PriorityState &);
void Devss(Simulator &, State &, PriorityState &);
void Devlw(Simulator &, State &, PriorityState &);
void Devsw(Simulator &, State &, PriorityState &);
void Move(Simulator &, State &, PriorityState &);
void Move2dinit(Simulator &, State &, PriorityState &);
void Move2dall(Simulator &, State &, PriorityState &);
void Move2dnonzero(Simulator &, State &, PriorityState &);
void Move2dzero(Simulator &, State &, PriorityState &);

// ---- trap instructions (trapinstructions.cpp)
void Trapenb(Simulator &, State &, PriorityState &);
void Trapdis(Simulator &, State &, PriorityState &);
void Gintdis(Simulator &, State &, PriorityState &);
void Gintenb(Simulator &, State &, PriorityState &);
void Ldtraph(Simulator &, State &, PriorityState &);
void Sttraph(Simulator &, State &, PriorityState &);
void Ldtrapped(Simulator &, State &, PriorityState &);
void Sttrapped(Simulator &, State &, PriorityState &);
void Causeerror(Simulator &, State &, PriorityState &);
void Iret(Simulator &, State &, PriorityState &);

// ---- processes (processes.cpp)
void Startp(Simulator &, State &, PriorityState &);
void Endp(Simulator &, State &, PriorityState &);
void Runp(Simulator &, State &, PriorityState &);
void Stopp(Simulator &, State &, PriorityState &);
void TimesliceInstruction(Simulator &, State &, PriorityState &);
void Settimeslice(Simulator &, State &, PriorityState &);
void Intdis(Simulator &, State &, PriorityState &);
void Intenb(Simulator &, State &, PriorityState &);
void Restart(Simulator &, State &, PriorityState &);
void Reboot(Simulator &, State &, PriorityState &);

// ---- semaphores (semaphores.cpp)
void Wait(Simulator &, State &, PriorityState &);
void Signal(Simulator &, State &, PriorityState &);

// ---- clocks and timers (clocks.cpp)
void Ldtimer(Simulator &, State &, PriorityState &);
void Tin(Simulator &, State &, PriorityState &);
void Sttimer(Simulator &, State &, PriorityState &);
void Ldclock(Simulator &, State &, PriorityState &);
void Stclock(Simulator &, State &, PriorityState &);
void Clockenb(Simulator &, State &, PriorityState &);
void Clockdis(Simulator &, State &, PriorityState &);

// ---- alternatives (alternatives.cpp)
void Alt(Simulator &, State &, PriorityState &);
void Talt(Simulator &, State &, PriorityState &);
void Enbs(Simulator &, State &, PriorityState &);
void Enbc(Simulator &, State &, PriorityState &);
void Enbt(Simulator &, State &, PriorityState &);
void Altwt(Simulator &, State &, PriorityState &);
void Taltwt(Simulator &, State &, PriorityState &);
void Diss(Simulator &, State &, PriorityState &);
void Disc(Simulator &, State &, PriorityState &);
void Dist(Simulator &, State &, PriorityState &);
void Altend(Simulator &, State &, PriorityState &);

// ---- queues (queues.cpp)
void Insertqueue(Simulator &, State &, PriorityState &);
void Swapqueue(Simulator &, State &, PriorityState &);
void Swaptimer(Simulator &, State &, PriorityState &);
void Sthf(Simulator &, State &, PriorityState &);
void Sthb(Simulator &, State &, PriorityState &);
void Stlf(Simulator &, State &, PriorityState &);
void Stlb(Simulator &, State &, PriorityState &);
void Savel(Simulator &, State &, PriorityState &);
void Saveh(Simulator &, State &, PriorityState &);

// ---- shadow registers (shadow.cpp)
void Ldshadow(Simulator &, State &, PriorityState &);
void Stshadow(Simulator &, State &, PriorityState &);

// ---- channels (channels.cpp)
void In(Simulator &, State &, PriorityState &);
void Out(Simulator &, State &, PriorityState &);
void Outbyte(Simulator &, State &, PriorityState &);
void Outword(Simulator &, State &, PriorityState &);
void Resetch(Simulator &, State &, PriorityState &);

} // namespace c2c4

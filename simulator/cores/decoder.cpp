/*
 * Turns the bytes at an address into function, operand, length and prefix count, and from those
 * into a printable name. A lookup first tries the small cache in the simulator's core state; a
 * miss reads bytes one by one, widens the held range and fills the next slot in rotation. Writes
 * elsewhere test that range and reach the entries only when it may be hit, so a slot must not be
 * filled without Hold.
 */
#include "simulator/cores/decoder.h"

#include "simulator/cores/escapes.h"
#include "simulator/simulator.h"

#include "isa/processor.h"

#include <algorithm>
#include <string_view>

namespace {

constexpr int kPfix = 0x20, kNfix = 0x60, kOpr = 0xF0;
const int kC2 = isa::SimulatorProcessorType(isa::CoreModel::C2);
// A prefix chain longer than this is no instruction any program would write; the look-ahead stops
// there rather than walk through memory.
constexpr int kMaxLookAhead = 64;

// One byte of target memory without any side effect: no report, trace, watch or accounting.
unsigned LookAheadByte(Simulator &sim, std::uint32_t address) {
    const SimSegment *s = sim.segments.FindSegment(address);
    // The 0 returned here is not a prefix byte, so an unmapped or device address ends a prefix
    // chain at once.
    if (!s || !s->backing || s->attribute == kAttrDevice)
        return 0;
    std::uint64_t offset = address - s->base;
    return offset < s->backingBytes ? s->backing[offset] : 0;
}

// Two ranges meet when either start lies inside the other: 4 bytes at 0xFFFFFFFE and a range at 1
// give b - a = 3 < 4, an overlap across the wrap.
bool Overlaps(std::uint32_t a, std::uint32_t aLength, std::uint32_t b, std::uint32_t bLength) {
    // Distances are taken modulo 2^32 so that ranges across 0x7FFFFFFF / 0x80000000 compare right.
    return b - a < aLength || a - b < bLength;
}

} // namespace

void DecoderCache::Hold(std::uint32_t address, std::uint32_t length) {
    const std::uint64_t end = std::uint64_t{address} + length;
    if (end > kAddresses) { // (the instruction wraps: every address may hold it)
        low = 0;
        // Twice the address space makes wordSpan larger than any 32-bit difference, so DropsAt is
        // true everywhere.
        high = 2 * kAddresses;
    } else if (empty) {
        // After Clear, low and high still have their old values, so the first entry replaces them
        // rather than merging.
        low = address;
        high = end;
    } else {
        low = std::min(low, address);
        high = std::max(high, end);
    }
    empty = false;
    // A word from 3 bytes below the lowest held address overlaps it.
    wordLow = low >= 3 ? low - 3 : 0;
    // Holding [0x100, 0x102) gives wordLow 0xFD and wordSpan 5, which matches word writes at 0xFD
    // to 0x101.
    wordSpan = high - wordLow;
}

void DecoderCache::InvalidateEntries(std::uint32_t address, std::uint32_t length) {
    for (DecodedInstruction &e : entries)
        if (e.valid && Overlaps(e.address, e.length, address, length))
            e.valid = false;
}

int DecodeInstruction(Simulator &sim, std::uint32_t address, std::uint32_t *length, std::uint32_t *operand,
                      int *prefixes) {
    DecoderCache &cache = sim.coreState.decoder;
    for (const DecodedInstruction &e : cache.entries) {
        if (e.valid && e.address == address) {
            *length = e.length;
            *operand = e.operand;
            *prefixes = e.prefixes;
            return e.function;
        }
    }
    DecodedInstruction d;
    d.address = address;
    std::uint32_t at = address;
    for (;;) {
        unsigned byte = LookAheadByte(sim, at++);
        // Bytes 0x21 0xF7 give 0x10, then 0x17; 0x60 0x4F give 0xFFFFFFF0, then 0xFFFFFFFF, which
        // is -1.
        d.operand |= byte & 0x0F;
        d.function = static_cast<int>(byte & 0xF0);
        if (d.function == kPfix) {
            d.operand <<= 4;
            ++d.prefixes;
            // The 32nd prefix, if a pfix, ends a C2 instruction as an operate with an undefined
            // operand; its length covers the prefixes read.
            if (sim.ProcessorType == kC2 && d.prefixes > 31) {
                d.function = kOpr;
                d.operand = sim.UndefinedValue;
                break;
            }
        } else if (d.function == kNfix) {
            d.operand = ~d.operand << 4;
            ++d.prefixes;
        } else {
            break;
        }
        if (d.prefixes >= kMaxLookAhead) {
            d.function = kOpr;
            d.operand = sim.UndefinedValue;
            break;
        }
    }
    d.length = at - address;
    d.valid = true;
    cache.Hold(address, d.length);
    cache.entries[static_cast<std::size_t>(cache.next)] = d;
    cache.next = (cache.next + 1) % static_cast<int>(cache.entries.size());
    *length = d.length;
    *operand = d.operand;
    *prefixes = d.prefixes;
    return d.function;
}

const char *InstructionNameAt(Simulator &sim, std::uint32_t address, int *function, std::uint32_t *operand) {
    std::uint32_t length = 0;
    int prefixes = 0;
    *function = DecodeInstruction(sim, address, &length, operand, &prefixes);
    const CoreOperations &core = sim.ActiveCore;
    if (*function != kOpr)
        return core.DirectName(*function >> 4);
    std::int32_t code = static_cast<std::int32_t>(*operand);
    const char *name = nullptr;
    // The negative test widens to 64 bits because negating 0x80000000 would overflow in 32; the
    // -code below runs only once the range is known.
    if (code >= 0 && code < core.OperateNameCount())
        name = core.OperateName(code);
    else if (code < 0 && -static_cast<std::int64_t>(code) < core.NegativeNameCount())
        name = core.NegativeName(-code);
    if (sim.ProcessorType == kC2 && code == 380)
        return "???"; // `lddevid` is no C2 instruction
    if (!name || std::string_view(name) == "???")
        return PseudoOpName(code);
    return name;
}

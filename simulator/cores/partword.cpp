// Partword, device and block-move instructions of the C2/C4 core. Every access goes through the
// memory model's program or device accessors (words through the fast path's program accessors),
// so traces, watches and statistics see each one.
#include "simulator/cores/operations.h"

namespace c2c4 {
namespace {

// Sign extension from the sign bit `bit` (a power of two).
std::uint32_t Extend(std::uint32_t value, std::uint32_t bit) { return value & bit ? value | ~(bit - 1) : value & (bit - 1); }

// Each byte is tested in place, which tells MoveWord whether a word can be handled whole or must
// be split.
bool AnyZeroByte(std::uint32_t v) {
    return !(v & 0xFFu) || !(v & 0xFF00u) || !(v & 0xFF0000u) || !(v & 0xFF000000u);
}

// What a two-dimensional move does with each byte and word of a row.
enum class Move2DKind { kAll, kNonZero, kZero };

void PutByte(Simulator &sim, Move2DKind kind, std::uint32_t byte, std::uint32_t to) {
    if (kind == Move2DKind::kAll || (kind == Move2DKind::kNonZero && byte != 0) ||
        (kind == Move2DKind::kZero && byte == 0))
        sim.WriteByte(to, byte);
}

void MoveByte(Simulator &sim, Move2DKind kind, std::uint32_t from, std::uint32_t to) {
    PutByte(sim, kind, sim.ReadByte(from), to);
}

// Reads the word once and writes it whole when the filter treats its four bytes alike. A full word
// under kZero and a zero word under kNonZero write nothing.
void MoveWord(Simulator &sim, Move2DKind kind, std::uint32_t from, std::uint32_t to) {
    const std::uint32_t word = ProgramReadWord(sim, from);
    if (kind == Move2DKind::kAll) {
        ProgramWriteWord(sim, to, word);
    } else if (word == 0) {
        if (kind == Move2DKind::kZero)
            ProgramWriteWord(sim, to, 0);
    } else if (AnyZeroByte(word)) {
        // Byte k of the word belongs at address to + k, least significant first. For 0x00120034,
        // kNonZero writes 0x34 at +0 and 0x12 at +2, while kZero writes zeros at +1 and +3.
        for (std::uint32_t k = 0; k < 4; ++k)
            PutByte(sim, kind, word >> (8 * k) & 0xFFu, to + k);
    } else if (kind == Move2DKind::kNonZero) {
        ProgramWriteWord(sim, to, word);
    }
}

// The two-dimensional moves: A is the row width, B the destination, C the source; the row count
// and strides come from `move2dinit`.
void MoveRows(Simulator &sim, PriorityState &c, Move2DKind kind) {
    const Move2DParameters &m = sim.coreState.move2d;
    const std::int64_t width = Signed(c.A);
    // The number of bytes before the source reaches an address equal to 4 modulo 16. A source
    // ending in 1 needs 3 bytes, and one ending in 8 needs 12. The word path requires the same
    // distance for the destination.
    const std::uint32_t head = (4 - c.C) & 15u;
    const bool fast = ((4 - c.B) & 15u) == head;
    for (std::int32_t row = 0; row < m.rows; ++row) {
        const std::uint32_t source = c.C, destination = c.B;
        std::int64_t done = 0;
        if (fast) {
            // A row narrower than the head must end inside it, and a negative width must move
            // nothing.
            const std::int64_t first = std::min<std::int64_t>(head, std::max<std::int64_t>(width, 0));
            for (; done < first; ++done)
                MoveByte(sim, kind, source + static_cast<std::uint32_t>(done), destination + static_cast<std::uint32_t>(done));
            // With width 20 and head 3 this gives 4 words, and the last loop moves the 1 byte
            // left. If the width is below the head, the count is zero or negative and no word
            // moves.
            const std::int64_t words = (width - head) / 4;
            for (std::int64_t w = 0; w < words; ++w, done += 4)
                MoveWord(sim, kind, source + static_cast<std::uint32_t>(done), destination + static_cast<std::uint32_t>(done));
        }
        for (; done < width; ++done)
            MoveByte(sim, kind, source + static_cast<std::uint32_t>(done), destination + static_cast<std::uint32_t>(done));
        // Strides run from row start to row start and are added modulo 2^32, so a negative stride
        // steps backwards.
        c.C += m.sourceStride;
        c.B += m.destinationStride;
    }
    Undefine(sim, c);
}

} // namespace

// Addresses compare as signed numbers, so 0x80000000 is the lowest, and both ends of the range are
// included.
bool IsDeviceAddress(const Simulator &sim, std::uint32_t address) {
    const std::int32_t a = Signed(address);
    return Signed(sim.memoryConfig.commandBusBase) <= a && a <= Signed(sim.memoryConfig.commandBusTop);
}

void BlockMove(Simulator &sim, std::uint32_t source, std::uint32_t destination, std::int32_t count) {
    std::int64_t left = count;
    if (left > 0) {
        // Leading bytes help only if both addresses are misaligned by the same amount, since then
        // they reach a word boundary together. From 0x1003 to 0x2003 with count 10, this moves 1
        // byte, then 2 words and 1 byte follow. Otherwise the whole block goes by bytes.
        if ((source & 3u) == (destination & 3u) && (source & 3u)) {
            for (; left > 0 && (source & 3u); --left)
                sim.WriteByte(destination++, sim.ReadByte(source++));
        }
        if (!(source & 3u) && !(destination & 3u) && left >= 4) {
            for (std::int64_t words = left / 4; words > 0; --words, source += 4, destination += 4)
                ProgramWriteWord(sim, destination, ProgramReadWord(sim, source));
            left %= 4;
        }
        // Copying always runs upwards, so a destination overlapping just above the source reads
        // back bytes already written.
        for (; left > 0; --left)
            sim.WriteByte(destination++, sim.ReadByte(source++));
    }
    // This also happens for an empty move. The registers are those of the current priority, as no
    // register set is passed in.
    Undefine(sim, sim.coreState.c2c4.cur());
}

void Lb(Simulator &sim, State &, PriorityState &c) { c.A = sim.ReadByte(c.A); }
// A is the address and B the value; PopTwo then brings C up to A. The other stores below use the
// same layout.
void Sb(Simulator &sim, State &, PriorityState &c) {
    sim.WriteByte(c.A, c.B & 0xFFu);
    PopTwo(sim, c);
}
void Ls(Simulator &sim, State &, PriorityState &c) { c.A = sim.ReadHalf(c.A); }
void Ss(Simulator &sim, State &, PriorityState &c) {
    sim.WriteHalf(c.A, c.B & 0xFFFFu);
    PopTwo(sim, c);
}
void Lbx(Simulator &sim, State &, PriorityState &c) { c.A = Extend(sim.ReadByte(c.A), 0x80u); }
void Lsx(Simulator &sim, State &, PriorityState &c) { c.A = Extend(sim.ReadHalf(c.A), 0x8000u); }
// Bits above the byte are replaced, not kept: 0x1234567F becomes 0x7F and 0x80 becomes 0xFFFFFF80.
void Xbword(Simulator &, State &, PriorityState &c) { c.A = Extend(c.A, 0x80u); }
void Xsword(Simulator &, State &, PriorityState &c) { c.A = Extend(c.A, 0x8000u); }

void Devlb(Simulator &sim, State &, PriorityState &c) {
    c.A = IsDeviceAddress(sim, c.A) ? sim.ReadDeviceByte(c.A) : sim.ReadByte(c.A);
}
void Devsb(Simulator &sim, State &, PriorityState &c) {
    // The address must be tested and used before PopTwo overwrites A.
    if (IsDeviceAddress(sim, c.A))
        sim.WriteDeviceByte(c.A, c.B & 0xFFu);
    else
        sim.WriteByte(c.A, c.B & 0xFFu);
    PopTwo(sim, c);
}
// A halfword from the device range is sign-extended from bit 15, so 0x8000 becomes 0xFFFF8000; one
// from memory stays as ReadHalf returns it.
void Devls(Simulator &sim, State &, PriorityState &c) {
    c.A = IsDeviceAddress(sim, c.A) ? Extend(sim.ReadDeviceHalf(c.A), 0x8000u) : sim.ReadHalf(c.A);
}
void Devss(Simulator &sim, State &, PriorityState &c) {
    if (IsDeviceAddress(sim, c.A))
        sim.WriteDeviceHalf(c.A, c.B & 0xFFFFu);
    else
        sim.WriteHalf(c.A, c.B & 0xFFFFu);
    PopTwo(sim, c);
}
void Devlw(Simulator &sim, State &, PriorityState &c) {
    c.A = IsDeviceAddress(sim, c.A) ? sim.ReadDeviceWord(c.A) : ProgramReadWord(sim, c.A);
}
void Devsw(Simulator &sim, State &, PriorityState &c) {
    if (IsDeviceAddress(sim, c.A))
        sim.WriteDeviceWord(c.A, c.B);
    else
        ProgramWriteWord(sim, c.A, c.B);
    PopTwo(sim, c);
}

// The count is signed, so 0x80000000 and above move nothing.
void Move(Simulator &sim, State &, PriorityState &c) { BlockMove(sim, c.C, c.B, Signed(c.A)); }

// The parameters live outside the register sets and MoveRows does not change them, so one setup
// serves several moves until the next one replaces it. A row count of zero or less makes those
// moves copy nothing.
void Move2dinit(Simulator &sim, State &, PriorityState &c) {
    Move2DParameters &m = sim.coreState.move2d;
    m.rows = Signed(c.A);
    m.destinationStride = c.B;
    m.sourceStride = c.C;
    Undefine(sim, c);
}
void Move2dall(Simulator &sim, State &, PriorityState &c) { MoveRows(sim, c, Move2DKind::kAll); }
void Move2dnonzero(Simulator &sim, State &, PriorityState &c) { MoveRows(sim, c, Move2DKind::kNonZero); }
void Move2dzero(Simulator &sim, State &, PriorityState &c) { MoveRows(sim, c, Move2DKind::kZero); }

} // namespace c2c4

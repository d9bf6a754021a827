// The look-ahead instruction decoder: decodes the instruction at any address without touching the
// processor (no fetch accounting, no reports, no trace), for the trace, the statistics and the
// tests. The last three decoded instructions are kept; an entry is dropped when one of its bytes
// is written, so rewritten code is never decoded from a stale entry.
#pragma once

#include <array>
#include <cstdint>

class Simulator;

struct DecodedInstruction {
    std::uint32_t address = 0;
    std::uint32_t length = 0;
    int function = 0;
    std::uint32_t operand = 0;
    int prefixes = 0;
    bool valid = false;
};

struct DecoderCache {
    std::array<DecodedInstruction, 3> entries{};
    int next = 0;
    bool empty = true; // no entry has been filled since the last Clear
    // The addresses of every entry filled since then lie in [low, high).
    std::uint32_t low = 0;
    std::uint64_t high = 0;
    // The same range for a word write, as one test: a word at `address` may overlap an entry only
    // where address - wordLow (modulo 2^32) is below wordSpan, or where it wraps past the last
    // address. wordSpan is 0 while nothing is held.
    std::uint32_t wordLow = 0;
    std::uint64_t wordSpan = 0;
    // Drops every entry whose bytes overlap [address, address + length).
    void Invalidate(std::uint32_t address, std::uint32_t length) {
        const std::uint64_t end = std::uint64_t{address} + length;
        if (!empty && ((end > low && address < high) || end > kAddresses))
            InvalidateEntries(address, length);
    }
    // Invalidate(address, 4) for the stores of the run loops. (Where nothing is held and the word
    // wraps, the entries are looked through for nothing: none of them is valid.)
    void InvalidateWord(std::uint32_t address) {
        if (DropsAt(address))
            InvalidateEntries(address, 4);
    }
    // Whether InvalidateWord at the address looks through the entries.
    bool DropsAt(std::uint32_t address) const {
        return std::uint32_t{address - wordLow} < wordSpan || address > kAddresses - 4;
    }
    void Clear() {
        entries = {};
        empty = true;
        wordLow = 0;
        wordSpan = 0;
    }
    // Widens the held range to [address, address + length) (an entry about to be filled there).
    void Hold(std::uint32_t address, std::uint32_t length);
    static constexpr std::uint64_t kAddresses = std::uint64_t{1} << 32;

  private:
    void InvalidateEntries(std::uint32_t address, std::uint32_t length);
};

// The function byte (0x00-0xF0) of the instruction at the address; its length in bytes, operand
// and number of prefix bytes through the pointers.
int DecodeInstruction(Simulator &sim, std::uint32_t address, std::uint32_t *length, std::uint32_t *operand,
                      int *prefixes);
// The active core's name of the instruction at the address ("opr" for an operate code that has no
// name), with its function byte and operand.
const char *InstructionNameAt(Simulator &sim, std::uint32_t address, int *function, std::uint32_t *operand);

// Decoded blocks of the fast paths of both cores: straight-line code decoded once into steps, each a whole
// instruction with its prefix chain folded into the full operand and the byte count of the chain,
// so that iptr, the instruction count and every register stay what the step-by-step fetch gives.
// A block ends after the first instruction that always moves iptr elsewhere than to the next one
// (a jump, call or return), or at the size limits; a conditional jump that is taken ends it too. Instructions
// that the fast path does not run itself end the run when they come, wherever they stand in a block.
//
// Each block keeps a copy of the code it was decoded from (and the bytes after it, up to a fixed
// length), compared with memory before the block first runs in an epoch. An epoch lasts until a
// write reaches the code of a block compared in it (every write into simulated memory reports to
// `Written`; the run loop's own stores test `Watches`), the memory map changes or the other core
// takes over; then every block is compared again, so code rewritten by any means (a store of the
// program, a block move, the debugger, a loader) is decoded afresh and never run from a stale block.
// One cache serves both cores: a block is decoded for one instruction set (`BlockSet`), and only
// one core runs in an epoch.
//
// Common groups of instructions (see kLoadTwoLocals and after, and the C1 core's after
// kC1Operate) are marked in their first step, so that the run loop runs each group as one step.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

// The index of an instruction in the fast path's one table of handlers: the function's nibble
// (0 to 14) for a direct function; for an operate code the fast path runs itself (codes up to
// 129, listed in kFastOperateCodes) kFastOperate and its place in the list; 15 for any other
// operate code, which the full path runs.
inline constexpr std::array<std::uint8_t, 23> kFastOperateCodes = {
    0, 2, 4, 5, 8, 9, 10, 12, 27, 32, 50, 51, 52, 64, 65, 66, 70, 75, 82, 90, 95, 121, 129};
inline constexpr int kFastOperate = 16;
inline constexpr std::array<std::uint8_t, 130> kOperateHandlers = [] {
    std::array<std::uint8_t, 130> handlers{};
    handlers.fill(15);
    for (std::size_t i = 0; i < kFastOperateCodes.size(); ++i)
        handlers[kFastOperateCodes[i]] = static_cast<std::uint8_t>(kFastOperate + i);
    return handlers;
}();
// The handler of the operate code (a constant for the table's cases).
constexpr int OperateHandler(std::uint32_t code) {
    return code < kOperateHandlers.size() ? kOperateHandlers[code] : 15;
}
inline int HandlerIndex(unsigned function, std::uint32_t operand) {
    return function != 0xF0u ? static_cast<int>(function >> 4) : OperateHandler(operand);
}
// The function byte of a handler index.
inline int HandlerFunction(int handler) { return handler < 16 ? handler << 4 : 0xF0; }

// The C1 core's handler indices: the function's nibble (0 to 14) for a direct function, kC1Operate
// plus the code for operate codes 0 to 63, 15 for any larger operate code (an escape or an unknown
// instruction, which the full path runs); then its groups and the end of a sequence.
inline constexpr int kC1Operate = 16;
inline int C1HandlerIndex(unsigned function, std::uint32_t operand) {
    return function != 0xF0u ? static_cast<int>(function >> 4) : operand < 64 ? kC1Operate + static_cast<int>(operand) : 15;
}
inline constexpr std::uint8_t kC1LoadTwoLocals = kC1Operate + 64; // ldl a; ldl b
inline constexpr std::uint8_t kC1AddToLocal = kC1LoadTwoLocals + 1; // ldl x; adc k; stl x
inline constexpr std::uint8_t kC1IndexByLocals = kC1AddToLocal + 1; // ldl i; ldl a; wsub
inline constexpr std::uint8_t kC1EqcThenCj = kC1IndexByLocals + 1; // eqc k; cj
inline constexpr std::uint8_t kC1GtThenCj = kC1EqcThenCj + 1; // gt; cj
inline constexpr std::uint8_t kC1SubThenCj = kC1GtThenCj + 1; // sub; cj
inline constexpr std::uint8_t kC1EndOfSteps = kC1SubThenCj + 1;

// The instruction set a block is decoded for: the C2/C4 core's (a C2 ends a chain of more than 31
// prefixes) or the C1 core's.
enum class BlockSet : std::uint8_t { kC4, kC2, kC1 };

// Groups of instructions that a block runs as one step: the handler of the group sits in its first
// step; every step keeps its instruction, so that a group can be left after any of them.
inline constexpr std::uint8_t kLoadTwoLocals = kFastOperate + kFastOperateCodes.size(); // ldl a; ldl b
inline constexpr std::uint8_t kAddToLocal = kLoadTwoLocals + 1;                        // ldl x; adc k; stl x
inline constexpr std::uint8_t kIndexByLocals = kAddToLocal + 1;                        // ldl i; ldl a; wsub
inline constexpr std::uint8_t kEqcThenCj = kIndexByLocals + 1;                         // eqc k; cj
inline constexpr std::uint8_t kGtThenCj = kEqcThenCj + 1;                              // gt; cj
inline constexpr std::uint8_t kDiffThenCj = kGtThenCj + 1;                             // diff; cj
// The handler index of the step that ends a sequence of decoded steps (it runs no instruction).
inline constexpr std::uint8_t kEndOfSteps = kDiffThenCj + 1;

struct DecodedStep {
    std::uint32_t operand = 0; // the full operand of the prefix chain
    std::uint8_t handler = 0;  // HandlerIndex of the instruction, or the handler of its group
    std::uint8_t start = 0;    // where its prefix chain starts, in bytes from the block's start
    std::uint8_t end = 0;      // where the next instruction starts
    std::uint8_t alone = 0;    // HandlerIndex of the instruction
};

struct DecodedBlock {
    static constexpr int kMaxSteps = 16;
    static constexpr std::uint32_t kMaxBytes = 32;
    // The address of an entry that holds no block: none can start there, kMaxBytes before the end
    // of the address space.
    static constexpr std::uint32_t kNoBlock = 0xFFFFFFFFu;
    std::uint32_t address = kNoBlock;
    std::uint32_t bytes = 0;                          // the block's code bytes
    int count = 0;                                    // steps
    BlockSet set = BlockSet::kC4;                     // the instruction set it was decoded for
    std::uint64_t checked = 0;                        // the epoch in which memory last held the image
    std::uint64_t decoding = 0;                       // which decoding of the cache gave its steps
    std::array<std::uint64_t, kMaxBytes / 8> image{}; // kMaxBytes of memory from the address
    // The steps, then a kEndOfSteps step that starts where the block's code ends.
    std::array<DecodedStep, kMaxSteps + 1> steps{};
    // The block that its last step's jump went to the last time (kUnlinked at first): a hint
    // that saves the lookup while it still starts there and is compared in the current epoch.
    mutable const DecodedBlock *link;
    DecodedBlock();
};
// The link of a block whose jump has gone nowhere yet: no block starts at its address.
inline const DecodedBlock kUnlinked;
inline DecodedBlock::DecodedBlock() : link(&kUnlinked) {}

class BlockCache {
  public:
    BlockCache();
    // Makes the cache's entries (once; a simulator that never runs the fast path has none).
    void Prepare() {
        if (blocks_.empty()) [[unlikely]]
            Allocate();
    }
    // The block of the instruction set that starts at the address, whose code begins at `code`,
    // with at least kMaxBytes readable from there; null when not even its first instruction fits.
    // (On a C2 a chain of more than 31 prefixes is the undefined operate instruction, which a
    // block never holds.) A block compared in this epoch is of the running core's set.
    const DecodedBlock *Find(std::uint32_t address, const unsigned char *code, BlockSet set) {
        DecodedBlock &b = blocks_[(address ^ (address >> 11)) & (kEntries - 1)];
        if (b.address == address && b.checked == epoch_) [[likely]]
            return &b;
        return Check(b, address, code, set);
    }
    // Starts an epoch: every block is compared with memory again before it runs. Only the range
    // [low, low + span) stays watched (the code of a block that is running on).
    void NewEpoch(std::uint32_t low = 0, std::uint32_t span = 0) {
        ++epoch_;
        watchLow_ = low;
        watchSpan_ = span;
    }
    std::uint64_t Epoch() const { return epoch_; }
    // A count that grows at each new epoch and each block decoded (the sum of the two counts):
    // while it stays, every block that Find gave since it last grew is still the one Find gives at
    // its address.
    std::uint64_t Changes() const { return epoch_ + decodings_; }
    // The block's place among the cache's entries (below kEntries), for tables kept beside them.
    static constexpr std::size_t kEntries = 2048;
    std::size_t PlaceOf(const DecodedBlock &b) const { return static_cast<std::size_t>(&b - blocks_.data()); }
    // Whether a 4-byte store at the address may change the code of a block compared in this epoch.
    bool Watches(std::uint32_t address) const { return address - watchLow_ < watchSpan_; }
    // A write of `length` bytes at the address: a new epoch when it may reach a compared block.
    // (Up to 4 bytes the watched range holds every address from which a write reaches one.)
    void Written(std::uint32_t address, std::uint32_t length) {
        if (length <= 4 ? Watches(address)
                        : std::uint64_t{address} + length > watchLow_ &&
                              address < std::uint64_t{watchLow_} + watchSpan_) [[unlikely]]
            NewEpoch();
    }
    // The memory map whose memory the blocks of this epoch were compared with (the segment table's
    // generation): a new map starts a new epoch.
    void UseMap(std::uint64_t generation) {
        if (generation != generation_) {
            generation_ = generation;
            NewEpoch();
        }
    }

  private:
    void Allocate();
    // Whether memory still holds the block's image (all of it, whatever the block's length, in
    // one comparison).
    static bool Holds(const DecodedBlock &b, const unsigned char *code) {
        std::array<std::uint64_t, DecodedBlock::kMaxBytes / 8> now;
        std::memcpy(now.data(), code, sizeof now);
        return ((now[0] ^ b.image[0]) | (now[1] ^ b.image[1]) | (now[2] ^ b.image[2]) |
                (now[3] ^ b.image[3])) == 0;
    }
    // Find's way when the block was not compared in this epoch: compared now, or decoded afresh.
    const DecodedBlock *Check(DecodedBlock &b, std::uint32_t address, const unsigned char *code, BlockSet set);
    static const DecodedBlock *Decode(DecodedBlock &b, std::uint32_t address, const unsigned char *code,
                                      BlockSet set);
    static void Group(DecodedBlock &b);
    static void GroupC1(DecodedBlock &b);
    std::vector<DecodedBlock> blocks_;
    std::uint64_t epoch_ = 1;
    std::uint64_t decodings_ = 0; // blocks decoded so far
    std::uint64_t generation_ = ~std::uint64_t{0};
    // The addresses at which a 4-byte store reaches the code of a block compared in this epoch
    // (one range around all of them).
    std::uint32_t watchLow_ = 0, watchSpan_ = 0;
};

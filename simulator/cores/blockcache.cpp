// Decoding the blocks of the fast paths.
#include "simulator/cores/blockcache.h"

#include <algorithm>

namespace {

constexpr unsigned kPfix = 0x20, kNfix = 0x60;
constexpr unsigned kJ = 0x00, kCall = 0x90, kOpr = 0xF0;
constexpr std::uint32_t kRet = 32, kC1Jab = 13, kC1Eret = 50;

// Whether the instruction always moves iptr elsewhere than to the next instruction (on the C1 core
// 0x90 is fcall). A conditional jump stays inside its block: the loop that runs blocks ends one
// when the jump is taken.
bool EndsBlock(BlockSet set, unsigned function, std::uint32_t operand) {
    if (function == kJ || function == kCall)
        return true;
    if (set == BlockSet::kC1)
        return function == kOpr && (operand == kC1Jab || operand == kC1Eret);
    return function == kOpr && operand == kRet;
}

} // namespace

BlockCache::BlockCache() = default;

void BlockCache::Allocate() { blocks_.resize(kEntries); }

const DecodedBlock *BlockCache::Check(DecodedBlock &b, std::uint32_t address, const unsigned char *code,
                                      BlockSet set) {
    const DecodedBlock *found = nullptr;
    if (b.address == address && b.set == set && Holds(b, code)) {
        found = &b;
    } else {
        found = Decode(b, address, code, set);
        b.decoding = ++decodings_;
    }
    if (!found)
        return nullptr;
    b.checked = epoch_;
    // Watch the block's code from the first address at which a 4-byte store reaches it.
    const std::uint64_t low = address - std::min<std::uint32_t>(address, 3), high = std::uint64_t{address} + b.bytes;
    if (watchSpan_ == 0) {
        watchLow_ = static_cast<std::uint32_t>(low);
        watchSpan_ = static_cast<std::uint32_t>(high - low);
    } else {
        const std::uint64_t watchHigh = std::uint64_t{watchLow_} + watchSpan_;
        const std::uint64_t newLow = std::min<std::uint64_t>(watchLow_, low);
        watchSpan_ = static_cast<std::uint32_t>(std::min<std::uint64_t>(std::max(watchHigh, high) - newLow, 0xFFFFFFFFu));
        watchLow_ = static_cast<std::uint32_t>(newLow);
    }
    return found;
}

// Marks the groups of the block's steps, from the first step on, each as early as it can start.
void BlockCache::Group(DecodedBlock &b) {
    constexpr int kLdl = 0x7, kAdc = 0x8, kCj = 0xA, kEqc = 0xC, kStl = 0xD, kWsub = OperateHandler(10);
    constexpr int kGt = OperateHandler(9), kDiff = OperateHandler(4);
    const auto is = [&](int i, int handler) { return i < b.count && b.steps[i].alone == handler; };
    for (int i = 0; i < b.count;) {
        if (is(i, kLdl) && is(i + 1, kAdc) && is(i + 2, kStl) && b.steps[i].operand == b.steps[i + 2].operand) {
            b.steps[i].handler = kAddToLocal;
            i += 3;
        } else if (is(i, kLdl) && is(i + 1, kLdl) && is(i + 2, kWsub)) {
            b.steps[i].handler = kIndexByLocals;
            i += 3;
        } else if (is(i + 1, kCj) && (is(i, kEqc) || is(i, kGt) || is(i, kDiff))) {
            b.steps[i].handler = is(i, kEqc) ? kEqcThenCj : is(i, kGt) ? kGtThenCj : kDiffThenCj;
            i += 2;
        } else if (is(i, kLdl) && is(i + 1, kLdl)) {
            b.steps[i].handler = kLoadTwoLocals;
            i += 2;
        } else {
            ++i;
        }
    }
}

// The C1 core's groups, marked as Group marks the C2/C4 core's.
void BlockCache::GroupC1(DecodedBlock &b) {
    constexpr int kLdl = 0x7, kAdc = 0x8, kCj = 0xA, kEqc = 0xC, kStl = 0xD;
    constexpr int kWsub = kC1Operate + 7, kGt = kC1Operate + 27, kSub = kC1Operate + 5;
    const auto is = [&](int i, int handler) { return i < b.count && b.steps[i].alone == handler; };
    for (int i = 0; i < b.count;) {
        if (is(i, kLdl) && is(i + 1, kAdc) && is(i + 2, kStl) && b.steps[i].operand == b.steps[i + 2].operand) {
            b.steps[i].handler = kC1AddToLocal;
            i += 3;
        } else if (is(i, kLdl) && is(i + 1, kLdl) && is(i + 2, kWsub)) {
            b.steps[i].handler = kC1IndexByLocals;
            i += 3;
        } else if (is(i + 1, kCj) && (is(i, kEqc) || is(i, kGt) || is(i, kSub))) {
            b.steps[i].handler = is(i, kEqc) ? kC1EqcThenCj : is(i, kGt) ? kC1GtThenCj : kC1SubThenCj;
            i += 2;
        } else if (is(i, kLdl) && is(i + 1, kLdl)) {
            b.steps[i].handler = kC1LoadTwoLocals;
            i += 2;
        } else {
            ++i;
        }
    }
}

const DecodedBlock *BlockCache::Decode(DecodedBlock &b, std::uint32_t address, const unsigned char *code,
                                       BlockSet set) {
    const bool isC2 = set == BlockSet::kC2, isC1 = set == BlockSet::kC1;
    const std::uint32_t limit = DecodedBlock::kMaxBytes;
    b.address = address;
    b.bytes = 0;
    b.count = 0;
    std::uint32_t at = 0; // where the next instruction starts
    while (b.count < DecodedBlock::kMaxSteps) {
        // One instruction: the prefix chain folds into the operand exactly as the fetch folds it.
        std::uint32_t k = at, value = 0;
        int prefixes = 0;
        unsigned function = 0;
        for (;;) {
            if (k >= limit)
                goto done; // the instruction does not fit in the block
            const unsigned byte = code[k++];
            function = byte & 0xF0u;
            value |= byte & 0x0Fu;
            if (function == kPfix) {
                value <<= 4;
                if (isC2 && ++prefixes > 31)
                    goto done; // the undefined operate instruction: the step path decodes it
            } else if (function == kNfix) {
                value = ~value << 4;
            } else {
                break;
            }
        }
        const auto handler =
            static_cast<std::uint8_t>(isC1 ? C1HandlerIndex(function, value) : HandlerIndex(function, value));
        b.steps[b.count++] = {value, handler, static_cast<std::uint8_t>(at), static_cast<std::uint8_t>(k), handler};
        at = k;
        if (EndsBlock(set, function, value))
            break;
    }
done:
    if (b.count == 0) {
        b.address = DecodedBlock::kNoBlock;
        return nullptr;
    }
    b.bytes = at;
    b.set = set;
    const std::uint8_t end = isC1 ? kC1EndOfSteps : kEndOfSteps;
    b.steps[b.count] = {0, end, static_cast<std::uint8_t>(at), static_cast<std::uint8_t>(at), end};
    if (isC1)
        GroupC1(b);
    else
        Group(b);
    std::memcpy(b.image.data(), code, sizeof b.image);
    return &b;
}

/*
 * Converts configuration values to and from an image of 32-bit registers and checks them against
 * their limits. A block owns its items, and each item uses a list of transfers to scatter its
 * value over register fields or gather it back. Encoding and decoding pass from block to item to
 * transfer, sharing the caller's image. Checks are separate calls, so encoding doesn't validate
 * anything itself.
 */
#include "qvemi/model.h"

#include <cstdio>

namespace qvemi {
namespace {

// The low bits of a field of width 1 to 32, without a shift by 32.
std::uint32_t Mask(std::uint32_t bits) { return bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1; }

} // namespace

// Moves BitNumber bits of the value, starting at StartBit, to ToBit. With StartBit 2, BitNumber 3
// and ToBit 8, value 0x1C gives 7 and sets 0x700.
void MemoryTransfer::Encode(RegisterImage &image, std::uint32_t value) const {
    if (Register >= image.size() || StartBit >= 32 || ToBit >= 32)
        return;
    // OR keeps the fields other transfers put in the same register, but it can't clear bits, so
    // encoding a new value over an old one merges the two.
    image[Register] |= ((value >> StartBit) & Mask(BitNumber)) << ToBit;
}

std::uint32_t MemoryTransfer::Decode(const RegisterImage &image) const {
    // A register holding NotSet carries no field data, so it contributes zero bits.
    if (Register >= image.size() || image[Register] == NotSet || StartBit >= 32 || ToBit >= 32)
        return 0;
    return ((image[Register] >> ToBit) & Mask(BitNumber)) << StartBit;
}

void MemoryTransfer::Dump() const {
    std::printf("MemoryTransfer start {\n\tRegister: %d\n\tBitNumber: %d\n\tStartBit: %d\n\tToBit: %d\n"
                "} MemoryTransfer end\n",
                static_cast<int>(Register), static_cast<int>(BitNumber), static_cast<int>(StartBit),
                static_cast<int>(ToBit));
}

// Leaves the line open after the address, so the caller can print the rest of the poke, and
// returns Tag to it.
int MemoryRegister::Write(std::FILE *stream, std::uint32_t base, const char *pokeName) const {
    std::fprintf(stream, "  %s 0x%08x   ", pokeName, static_cast<unsigned>(base + Address));
    return Tag;
}

void MemoryRegister::Dump() const {
    std::printf("MemoryRegister start {\nTag = %d\nAddress = 0x%x\n} MemoryRegister end\n", Tag,
                static_cast<unsigned>(Address));
}

// Takes max before min, the reverse of MemoryBlock::Add.
MemoryItem::MemoryItem(int tag, MemoryBlock *block, int type, std::string name, std::uint32_t max,
                       std::uint32_t min, std::uint32_t shift, std::uint32_t defaultValue,
                       std::vector<MemoryTransfer> transfers)
    : Name(std::move(name)), Tag(tag), Block(block), Type(type), Max(max), Min(min), Value(defaultValue),
      Shift(shift), DefaultValue(defaultValue), Transfers(std::move(transfers)) {}

// Both limits are inclusive.
CheckResult MemoryItem::CheckRange(std::uint32_t value) const {
    if (value < Min || value > Max)
        return MemoryCheckError{1, Tag};
    return std::nullopt;
}

// The block is consulted only once the range check has passed.
CheckResult MemoryItem::CheckValue(std::uint32_t value) const {
    if (CheckResult error = CheckRange(value))
        return error;
    return Block != nullptr ? Block->CheckValue(Tag, value) : std::nullopt;
}

void MemoryItem::Encode(RegisterImage &image) const {
    // The field holds the value less Shift: value 5 with Shift 1 is stored as 4. Decode adds Shift
    // back.
    std::uint32_t v = Value - Shift;
    for (const MemoryTransfer &t : Transfers)
        t.Encode(image, v);
}

// Replaces Value even when no register is set; it then becomes Shift, not DefaultValue.
void MemoryItem::Decode(const RegisterImage &image) {
    Value = 0;
    for (const MemoryTransfer &t : Transfers)
        Value |= t.Decode(image);
    Value += Shift;
}

void MemoryItem::Dump() const {
    std::printf("MemoryItem start {\n\tName: %s\n\tTag: %d\n\tBlock: %x\n\tType: %d\n\tMax: %d\n\tMin: %d\n"
                "\tValue: %d\n\tShift: %d\n\tDefaultValue: %d\n",
                Name.c_str(), Tag, static_cast<unsigned>(Block != nullptr ? Block->Id() : 0), Type,
                static_cast<int>(Max), static_cast<int>(Min), static_cast<int>(Value),
                static_cast<int>(Shift), static_cast<int>(DefaultValue));
    for (const MemoryTransfer &t : Transfers)
        t.Dump();
    std::printf("} MemoryItem end\n");
}

void MemoryBlock::Dump() const {
    for (const auto &item : items_)
        item->Dump();
}

MemoryItem *MemoryBlock::FindItem(int tag) {
    for (const auto &item : items_)
        if (item->Tag == tag)
            return item.get();
    return nullptr;
}

CheckResult MemoryBlock::CheckValue(int, std::uint32_t) const { return std::nullopt; }

// An unknown tag counts as no error.
CheckResult MemoryBlock::CheckItemValue(int tag, std::uint32_t value) {
    MemoryItem *item = FindItem(tag);
    return item != nullptr ? item->CheckValue(value) : std::nullopt;
}

CheckResult MemoryBlock::CheckItem(int tag) {
    MemoryItem *item = FindItem(tag);
    return item != nullptr ? item->Check() : std::nullopt;
}

// Stops at the first error, in the order the items were added.
CheckResult MemoryBlock::CheckAll() const {
    for (const auto &item : items_)
        if (CheckResult error = item->Check())
            return error;
    return std::nullopt;
}

void MemoryBlock::Encode(RegisterImage &image) const {
    for (const auto &item : items_)
        item->Encode(image);
}

void MemoryBlock::Decode(const RegisterImage &image) {
    for (const auto &item : items_)
        item->Decode(image);
}

void MemoryBlock::Add(const char *name, int tag, int type, std::uint32_t min, std::uint32_t max,
                      std::uint32_t defaultValue, std::uint32_t shift,
                      std::vector<MemoryTransfer> transfers) {
    // The item keeps a raw pointer to this block, so the block must stay at the same address while
    // its items use it.
    items_.push_back(std::make_unique<MemoryItem>(tag, this, type, name, max, min, shift, defaultValue,
                                                  std::move(transfers)));
}

// Returns 0 for an unknown tag, which callers can't tell from an item whose value is 0.
std::uint32_t MemoryBlock::ValueOf(int tag) const {
    for (const auto &item : items_)
        if (item->Tag == tag)
            return item->Value;
    return 0;
}

} // namespace qvemi

// The EMI register model: items (named parameters) packed into the chip's 32-bit configuration
// registers by bit-field transfers, the blocks and banks that own items, and the checks of item
// values. Every item, register and transfer is created in code by the bank and block set-ups, in
// the order that is also the order of encoding, decoding, checking and dumping.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qvemi {

// The tool's name in its messages.
inline constexpr const char *kTool = "qvemi";

// A register word that a configuration procedure did not set; any field taken from it reads as 0.
inline constexpr std::uint32_t NotSet = 3000000000u;

// The register words by tag: 20 for an EMI2 or EMI3 chip, 59 for an EMI4 chip. Zero-filled before
// a full encode, since encoding only ORs bits in.
using RegisterImage = std::vector<std::uint32_t>;

// One bit field between an item value and a register word.
struct MemoryTransfer {
    std::uint32_t Register;  // tag of the register word
    std::uint32_t BitNumber; // width, 1 to 32
    std::uint32_t StartBit;  // lowest bit inside the item value (after the shift is taken off)
    std::uint32_t ToBit;     // lowest bit inside the register word

    // ORs the field of value into the register word.
    void Encode(RegisterImage &image, std::uint32_t value) const;
    // The field of the register word, moved to its place in the value (0 from a NotSet word).
    std::uint32_t Decode(const RegisterImage &image) const;
    void Dump() const;
};

// One chip register: its tag (index of its word) and its address (an offset from the base address
// on EMI4).
struct MemoryRegister {
    int Tag;
    std::uint32_t Address;

    // "  <poke> 0x%08x   " with base + Address; returns Tag so the caller can finish the line.
    int Write(std::FILE *stream, std::uint32_t base, const char *pokeName) const;
    void Dump() const;
};

// The result of a failed check: Code 1 (out of range or a bank rule broken) and the item's tag or
// the tag the rule names.
struct MemoryCheckError {
    int Code;
    int Tag;
};
using CheckResult = std::optional<MemoryCheckError>;

class MemoryBlock;

class MemoryItem {
  public:
    MemoryItem(int tag, MemoryBlock *block, int type, std::string name, std::uint32_t max, std::uint32_t min,
               std::uint32_t shift, std::uint32_t defaultValue, std::vector<MemoryTransfer> transfers);

    void SetValue(std::uint32_t value) { Value = value; }
    CheckResult CheckRange(std::uint32_t value) const;
    // The range, then the owning block's own rules.
    CheckResult CheckValue(std::uint32_t value) const;
    CheckResult Check() const { return CheckValue(Value); }
    void Encode(RegisterImage &image) const;
    void Decode(const RegisterImage &image);
    void Dump() const;

    std::string Name;
    int Tag;
    MemoryBlock *Block;
    int Type;
    std::uint32_t Max, Min, Value, Shift, DefaultValue;
    std::vector<MemoryTransfer> Transfers;
};

// A list of items; the base of the register blocks and the banks.
class MemoryBlock {
  public:
    // id names the block in dumps: its bank number, or 4 (Padlogic) and 6 (Gencfg).
    explicit MemoryBlock(int id) : id_(id) {}
    virtual ~MemoryBlock() = default;
    MemoryBlock(const MemoryBlock &) = delete;
    MemoryBlock &operator=(const MemoryBlock &) = delete;

    void Dump() const;
    MemoryItem *FindItem(int tag);
    // The block's own rules for an in-range value of an item; none by default.
    virtual CheckResult CheckValue(int tag, std::uint32_t value) const;
    CheckResult CheckItemValue(int tag, std::uint32_t value);
    CheckResult CheckItem(int tag);
    CheckResult CheckAll() const;
    void Encode(RegisterImage &image) const;
    void Decode(const RegisterImage &image);
    int Id() const { return id_; }
    const std::vector<std::unique_ptr<MemoryItem>> &Items() const { return items_; }

  protected:
    // Appends an item, in the column order of the item tables: name, tag, type, min, max, default,
    // shift, transfers.
    void Add(const char *name, int tag, int type, std::uint32_t min, std::uint32_t max,
             std::uint32_t defaultValue, std::uint32_t shift, std::vector<MemoryTransfer> transfers);
    // The current value of the first item with the tag (0 when there is none).
    std::uint32_t ValueOf(int tag) const;

  private:
    int id_;
    std::vector<std::unique_ptr<MemoryItem>> items_;
};

// Bank type ids; 4 is what a chip reports for an empty slot.
enum BankType : int { kDram = 0, kSdram = 1, kPeripheral = 2, kMpx = 3, kNoBank = 4 };

class MemoryBank : public MemoryBlock {
  public:
    MemoryBank(int bank, int type) : MemoryBlock(bank), type_(type) {}
    // Build the items for bank 0 to 3 of an EMI2/EMI3 chip, or 0 to 5 of an EMI4 chip.
    virtual void SetupEmi23(int) {}
    virtual void SetupEmi4(int) {}
    int BankType() const { return type_; }

  private:
    int type_;
};

// Creates the bank of a type, empty until its set-up runs; none for an unknown type.
std::unique_ptr<MemoryBank> MakeBank(int type, int bank);

// The general register blocks: Padlogic (EMI2/EMI3, register 19) and Gencfg (EMI4).
class PadlogicBlock : public MemoryBlock {
  public:
    PadlogicBlock();
};
class GencfgBlock : public MemoryBlock {
  public:
    GencfgBlock();
};

} // namespace qvemi

// The chip models: EMI2/EMI3 (four banks, the Padlogic block, 16-bit registers at fixed addresses)
// and EMI4 (four or six banks, the Gencfg block, 32-bit registers at offsets from a base address),
// and the configuration that owns one chip of each kind and that the options act on.
#pragma once

#include "qvemi/model.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace qvemi {

class EmiChip {
  public:
    EmiChip() : EmiChip(false) {}
    virtual ~EmiChip() = default;
    EmiChip(const EmiChip &) = delete;
    EmiChip &operator=(const EmiChip &) = delete;

    bool IsEmi4() const { return emi4_; }
    int BankCount() const { return static_cast<int>(banks_.size()); }
    // The bank number that names the general block in SetItemValue: 4, or 6 on EMI4.
    int BlockNumber() const { return emi4_ ? 6 : 4; }

    MemoryItem *FindBankItem(int bank, int tag);
    MemoryItem *FindBlockItem(int tag);
    MemoryBank *GetBank(int bank);
    // Accepted types: DRAM, SDRAM, Peripheral (EMI2/EMI3); SDRAM, Peripheral, MPX (EMI4). A new
    // bank with default values replaces the old one: 0; 1 for any other type (nothing changes).
    int SetBankType(int bank, int type);
    int GetBankType(int bank);
    // 0 set; 1 the item's own check refused it; 2 the whole chip's check refused it. A refused
    // value is never kept.
    int SetItemValue(int tag, std::uint32_t value, int bank);
    // Stores the word in a freshly encoded image and decodes the chip from it; 1 (and everything
    // as it was) when the chip's check then fails.
    int PokeRegister(int tag, std::uint32_t value);
    CheckResult CheckAll();
    CheckResult CheckBank(int bank);
    CheckResult CheckBlock();
    CheckResult CheckBankItemValue(int bank, int tag, std::uint32_t value);
    CheckResult CheckBankItem(int bank, int tag);
    const MemoryRegister *GetRegister(int tag) const;
    void Encode(RegisterImage &image) const;
    void Decode(const RegisterImage &image);
    // A zero-filled image with the chip encoded into it.
    RegisterImage Image() const;
    void Dump() const;

    // The EMI2/EMI3 register lines of a procedure, ending with "}".
    void WriteRegisters(std::FILE *stream, int sdramBanks, const char *pokeName) const;

    bool PadlogicOn = false;

  protected:
    explicit EmiChip(bool emi4);

    bool emi4_;
    std::vector<std::unique_ptr<MemoryBank>> banks_;
    std::vector<std::unique_ptr<MemoryBlock>> blocks_;
    std::vector<std::unique_ptr<MemoryRegister>> registers_; // index = tag; empty where no register
};

class Emi4Chip : public EmiChip {
  public:
    Emi4Chip() : EmiChip(true) {}
    // Bit i set when all four configuration registers of bank i encode non-zero.
    int BankValidMask(int bankCount) const;
    // The EMI4 register lines of a procedure at the base address, ending with "}".
    void WriteRegisters(std::FILE *stream, std::uint32_t base, int bankCount, const char *pokeName) const;
};

// The tool settings that the configuration's operations and the options share.
struct Settings {
    int ChipType = 2;   // 2 EMI2, 3 EMI3, 4 EMI4
    int ChipNumber = 0; // the device or name number given with -chip; 0: none
    std::string ChipName = "default";
    int CurrentBank = 0;
    int RegNum = 0;
    std::uint32_t BaseAddress = 0;
    std::uint32_t LockMask = 0;
    int Emi4BankCount = 6;
    std::uint32_t LockRegisterOffset = 0x20;
};

class EmiConfiguration {
  public:
    Settings settings;
    int SdramBankCount = 0;
    int DramBankCount = 0;

    // The chip the options go to: the EMI4 chip when ChipType is 4.
    EmiChip &Chip() { return settings.ChipType == 4 ? static_cast<EmiChip &>(emi4_) : emi23_; }
    EmiChip &Emi23() { return emi23_; }
    Emi4Chip &Emi4() { return emi4_; }

    int SetBankItem(int tag, std::uint32_t value, int expectedType, const char *optionName);
    int SetBlockItem(int tag, std::uint32_t value);
    int CurrentBankType() { return Chip().GetBankType(settings.CurrentBank); }
    int PokeRegisterText(int tag, const std::string &hexText);
    int SetBankRegister(const std::string &hexText);
    bool IsBankLocked();
    void ResetBank(int n);
    void CountBankTypes();
    void Finish();

  private:
    EmiChip emi23_;
    Emi4Chip emi4_;
};

// The leading hexadecimal digits of a text, after an optional 0x (0 without digits).
std::uint32_t HexValue(const std::string &text);

} // namespace qvemi

/*
 * Models a memory controller as banks and one general block of items found by tag, and prints its
 * registers as poke lines. Values come in as single items or as whole register words; both ways
 * check the whole chip afterwards and put the old state back on an error. A register image is
 * encoded afresh from the items whenever one is needed, so the items alone hold the state.
 * EmiConfiguration picks the chip by ChipType and tests the bank locks before item and register
 * writes to an EMI4 bank. CountBankTypes has to run before Finish, which reads its counts.
 */
#include "qvemi/chip.h"
#include "qvemi/qvemi.h"
#include "support/base/numbers.h"

namespace qvemi {
namespace {

constexpr std::size_t kEmi23Words = 20;
// The highest EMI4 tag is 58, and a tag is used directly as index, so 59 words are needed although
// tags 0 to 20 have no register.
constexpr std::size_t kEmi4Words = 59;

} // namespace

// Stops at the first character that is no hex digit: "0x1Fg2" gives 0x1F and "0x" gives 0. Beyond
// eight digits the upper ones are shifted out, so "123456789" gives 0x23456789.
std::uint32_t HexValue(const std::string &text) {
    std::size_t at = text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X') ? 2 : 0;
    std::uint32_t value = 0;
    for (; at < text.size(); ++at) {
        char c = text[at];
        const int digit = HexDigitValue(c);
        if (digit < 0)
            break;
        value = value << 4 | static_cast<std::uint32_t>(digit);
    }
    return value;
}

// Each bank starts as Peripheral with the defaults of its setup. Exactly one block is added, which
// is why the block methods can use blocks_[0] without a test.
EmiChip::EmiChip(bool emi4) : emi4_(emi4) {
    int banks = emi4 ? 6 : 4;
    for (int b = 0; b < banks; ++b) {
        std::unique_ptr<MemoryBank> bank = MakeBank(kPeripheral, b);
        if (emi4)
            bank->SetupEmi4(b);
        else
            bank->SetupEmi23(b);
        banks_.push_back(std::move(bank));
    }
    if (emi4)
        blocks_.push_back(std::make_unique<GencfgBlock>());
    else
        blocks_.push_back(std::make_unique<PadlogicBlock>());
    registers_.resize(emi4 ? kEmi4Words : kEmi23Words);
    auto add = [this](int tag, std::uint32_t address) {
        registers_[static_cast<std::size_t>(tag)] =
            std::make_unique<MemoryRegister>(MemoryRegister{tag, address});
    };
    if (!emi4) {
        // Four registers per bank, banks 0x10 apart: tag 6 is register 2 of bank 1, at 0x2000 +
        // 0x10 + 8 = 0x2018.
        for (int tag = 0; tag < 16; ++tag)
            add(tag, 0x2000u + 0x10u * static_cast<std::uint32_t>(tag / 4) +
                         4u * static_cast<std::uint32_t>(tag % 4));
        add(16, 0x2060);
        add(17, 0x2058);
        add(18, 0x205c);
        add(19, 0x2070);
        return;
    }
    // Indexed by tag - 21. Tags 27 and 28 share offset 0x038 because they are the low and high
    // half of one word, which Emi4Chip::WriteRegisters prints as a single line.
    const std::uint32_t general[] = {0x000, 0x010, 0x018, 0x020, 0x028, 0x030, 0x038,
                                     0x038, 0x040, 0x048, 0x050, 0x058, 0x060, 0x068};
    for (int tag = 21; tag <= 34; ++tag)
        add(tag, general[tag - 21]);
    // Banks lie 0x40 apart, their registers 8 apart: tag 42 is register 3 of bank 1, at 0x100 +
    // 0x40 + 0x18 = 0x158.
    for (int tag = 35; tag <= 58; ++tag)
        add(tag, 0x100u + 0x40u * static_cast<std::uint32_t>((tag - 35) / 4) +
                     8u * static_cast<std::uint32_t>((tag - 35) % 4));
}

MemoryBank *EmiChip::GetBank(int bank) {
    if (bank < 0 || bank >= BankCount())
        return nullptr;
    return banks_[static_cast<std::size_t>(bank)].get();
}

MemoryItem *EmiChip::FindBankItem(int bank, int tag) {
    MemoryBank *b = GetBank(bank);
    return b != nullptr ? b->FindItem(tag) : nullptr;
}

MemoryItem *EmiChip::FindBlockItem(int tag) { return blocks_[0]->FindItem(tag); }

// The new bank is made and set up before it takes the old one's place. The old bank is destroyed
// at that point, so a pointer kept from GetBank must not be used after a change of type.
int EmiChip::SetBankType(int bank, int type) {
    bool accepted = emi4_ ? (type == kSdram || type == kPeripheral || type == kMpx)
                          : (type == kDram || type == kSdram || type == kPeripheral);
    if (!accepted || bank < 0 || bank >= BankCount())
        return 1;
    std::unique_ptr<MemoryBank> made = MakeBank(type, bank);
    if (emi4_)
        made->SetupEmi4(bank);
    else
        made->SetupEmi23(bank);
    banks_[static_cast<std::size_t>(bank)] = std::move(made);
    return 0;
}

int EmiChip::GetBankType(int bank) {
    MemoryBank *b = GetBank(bank);
    return b != nullptr ? b->BankType() : kNoBank;
}

// Tries the value in place: store it, check, and restore the old one on an error. An unknown tag
// or bank also gives 1, before anything is touched.
int EmiChip::SetItemValue(int tag, std::uint32_t value, int bank) {
    bool block = bank == BlockNumber();
    MemoryItem *item = block ? FindBlockItem(tag) : FindBankItem(bank, tag);
    if (item == nullptr)
        return 1;
    std::uint32_t old = item->Value;
    item->SetValue(value);
    // The pair of EMI3 latency items gets no exemption: a refused value never stays behind.
    if (block ? CheckBlock() : CheckBankItem(bank, tag)) {
        item->SetValue(old);
        return 1;
    }
    // An item can pass its own check and still clash with others, so the whole chip is checked
    // while the new value is in place.
    if (CheckAll()) {
        item->SetValue(old);
        return 2;
    }
    return 0;
}

RegisterImage EmiChip::Image() const {
    RegisterImage image(emi4_ ? kEmi4Words : kEmi23Words, 0);
    Encode(image);
    return image;
}

// The whole image is decoded, not just the changed word. To undo, the old word goes back into the
// same image and that is decoded again; a tag outside the image gives 1 with nothing decoded.
int EmiChip::PokeRegister(int tag, std::uint32_t value) {
    RegisterImage image = Image();
    if (tag < 0 || static_cast<std::size_t>(tag) >= image.size())
        return 1;
    std::uint32_t old = image[static_cast<std::size_t>(tag)];
    image[static_cast<std::size_t>(tag)] = value;
    Decode(image);
    if (CheckAll()) {
        image[static_cast<std::size_t>(tag)] = old;
        Decode(image);
        return 1;
    }
    return 0;
}

CheckResult EmiChip::CheckAll() {
    for (const auto &bank : banks_)
        if (bank)
            if (CheckResult error = bank->CheckAll())
                return error;
    for (const auto &block : blocks_)
        if (CheckResult error = block->CheckAll())
            return error;
    return std::nullopt;
}

CheckResult EmiChip::CheckBank(int bank) {
    MemoryBank *b = GetBank(bank);
    return b != nullptr ? b->CheckAll() : std::nullopt;
}

CheckResult EmiChip::CheckBlock() { return blocks_[0]->CheckAll(); }

CheckResult EmiChip::CheckBankItemValue(int bank, int tag, std::uint32_t value) {
    MemoryBank *b = GetBank(bank);
    return b != nullptr ? b->CheckItemValue(tag, value) : std::nullopt;
}

// A bank that does not exist counts as no error here. SetItemValue has refused it by then, because
// FindBankItem found no item.
CheckResult EmiChip::CheckBankItem(int bank, int tag) {
    MemoryBank *b = GetBank(bank);
    return b != nullptr ? b->CheckItem(tag) : std::nullopt;
}

const MemoryRegister *EmiChip::GetRegister(int tag) const {
    if (tag < 0 || static_cast<std::size_t>(tag) >= registers_.size())
        return nullptr;
    return registers_[static_cast<std::size_t>(tag)].get();
}

void EmiChip::Encode(RegisterImage &image) const {
    for (const auto &bank : banks_)
        if (bank)
            bank->Encode(image);
    for (const auto &block : blocks_)
        block->Encode(image);
}

void EmiChip::Decode(const RegisterImage &image) {
    for (const auto &bank : banks_)
        if (bank)
            bank->Decode(image);
    for (const auto &block : blocks_)
        block->Decode(image);
}

void EmiChip::Dump() const {
    for (const auto &bank : banks_)
        if (bank)
            bank->Dump();
    for (const auto &block : blocks_)
        block->Dump();
    for (const auto &reg : registers_)
        if (reg)
            reg->Dump();
}

void EmiChip::WriteRegisters(std::FILE *stream, int sdramBanks, const char *pokeName) const {
    RegisterImage image = Image();
    auto line = [&](int tag, const char *format) {
        // Write runs while the arguments are evaluated, so what it sends to the stream comes ahead
        // of the word; its result is the index of that word in the image.
        std::fprintf(stream, format,
                     static_cast<unsigned>(
                         image[static_cast<std::size_t>(GetRegister(tag)->Write(stream, 0, pokeName))]));
    };
    if (PadlogicOn)
        line(19, "0x%04x\n\n");
    // Bank 1's mode register is written whenever bank 1 is an SDRAM bank, even as the only one.
    bool bank1 = banks_[1] && banks_[1]->BankType() == kSdram;
    bool write17 = sdramBanks > 0;
    bool write18 = sdramBanks > 1 || bank1;
    for (int tag = 0; tag < 19; ++tag) {
        if (tag == 16 || (tag == 17 && !write17) || (tag == 18 && !write18))
            continue;
        line(tag, "0x%04x\n");
        if (tag == 3 || tag == 7 || tag == 11 || tag == 15 || (tag == 17 && !write18) || tag == 18)
            std::fputs("\n", stream);
    }
    line(16, "0x%04x\n\n");
    std::fputs("}\n", stream);
}

int Emi4Chip::BankValidMask(int bankCount) const {
    RegisterImage image = Image();
    int mask = 0;
    for (int i = 0; i < bankCount && i < 6; ++i) {
        bool valid = true;
        // Bank i uses tags 35 + 4i to 38 + 4i, and a single zero word clears its bit. The limit of
        // six banks keeps the index at 58 or below.
        for (int k = 0; k < 4; ++k)
            valid = valid && image[static_cast<std::size_t>(35 + 4 * i + k)] != 0;
        if (valid)
            mask |= 1 << i;
    }
    return mask;
}

void Emi4Chip::WriteRegisters(std::FILE *stream, std::uint32_t base, int bankCount,
                              const char *pokeName) const {
    RegisterImage image = Image();
    auto word = [&image](int tag) { return static_cast<unsigned>(image[static_cast<std::size_t>(tag)]); };
    auto line = [&](int tag) {
        GetRegister(tag)->Write(stream, base, pokeName);
        std::fprintf(stream, "0x%08x\n", word(tag));
    };
    // Bank 5, tags 55 to 58, is printed first and left out when there are four banks; the loop
    // below then stops at 51, the first tag of bank 4.
    if (bankCount != 4) {
        for (int tag = 55; tag <= 58; ++tag)
            line(tag);
        std::fputs("\n", stream);
    }
    for (int tag = 35; tag <= 54; ++tag) {
        if (bankCount == 4 && tag >= 51)
            break;
        line(tag);
        if ((tag - 35) % 4 == 3)
            std::fputs("\n", stream);
    }
    for (int tag : {24, 25, 27, 30, 31, 32, 33, 34}) {
        if (tag == 27) {
            GetRegister(27)->Write(stream, base, pokeName);
            std::fprintf(stream, "0x%04x%04x\n", word(28), word(27));
        } else {
            line(tag);
        }
    }
    GetRegister(29)->Write(stream, base, pokeName);
    std::fprintf(stream, "0x%08x\n}\n", word(29));
}

// A wrong bank type or a locked bank returns 0, the same as success, once its message is out; a
// nonzero result is left for values that the chip did not take.
int EmiConfiguration::SetBankItem(int tag, std::uint32_t value, int expectedType, const char *optionName) {
    EmiChip &chip = Chip();
    if (chip.GetBankType(settings.CurrentBank) != expectedType) {
        OptionError("%s: Error: incorrect bank type for option -%s\n", kTool, optionName);
        return 0;
    }
    if (settings.ChipType == 4 && IsBankLocked())
        return 0;
    return chip.SetItemValue(tag, value, settings.CurrentBank);
}

int EmiConfiguration::SetBlockItem(int tag, std::uint32_t value) {
    if (settings.ChipType == 4)
        return emi4_.SetItemValue(tag, value, 6);
    emi23_.PadlogicOn = true;
    return emi23_.SetItemValue(tag, value, 4);
}

int EmiConfiguration::PokeRegisterText(int tag, const std::string &hexText) {
    std::uint32_t value = HexValue(hexText);
    if (settings.ChipType != 4 && tag == 19)
        emi23_.PadlogicOn = true;
    return Chip().PokeRegister(tag, value);
}

int EmiConfiguration::SetBankRegister(const std::string &hexText) {
    std::uint32_t value = HexValue(hexText);
    int tag = 0;
    if (settings.ChipType != 4) {
        tag = 4 * settings.CurrentBank + settings.RegNum;
        // CurrentBank can still be 4 or 5 from an earlier EMI4 selection, and 4 * 4 + 0 = 16 would
        // be a control register instead of a bank register.
        if (tag < 0 || tag > 15)
            return 0;
    } else {
        if (IsBankLocked())
            return 0;
        tag = 35 + 4 * settings.CurrentBank + settings.RegNum;
    }
    return Chip().PokeRegister(tag, value);
}

bool EmiConfiguration::IsBankLocked() {
    // The range test keeps the shift below the 32 bits of the mask. A mask of 5 locks banks 0 and
    // 2.
    if (settings.CurrentBank < 0 || settings.CurrentBank > 31 ||
        !(settings.LockMask >> settings.CurrentBank & 1))
        return false;
    std::printf("%s: Warning: Bank %d locked check EMI4.LOCK register at 0x%x\n", kTool, settings.CurrentBank,
                static_cast<unsigned>(settings.LockRegisterOffset + settings.BaseAddress));
    return true;
}

void EmiConfiguration::ResetBank(int n) {
    bool emi4 = settings.ChipType == 4;
    if (n < 0 || n > 5 || (n > 3 && !(emi4 && settings.Emi4BankCount == 6))) {
        OptionError("%s: Error: unsupported bank number %d\n", kTool, n);
        return;
    }
    EmiChip &chip = Chip();
    int type = chip.GetBankType(n);
    // Setting the type that a bank already has rebuilds it with its default values.
    if (type != kNoBank)
        chip.SetBankType(n, type);
}

void EmiConfiguration::CountBankTypes() {
    EmiChip &chip = Chip();
    int banks = settings.ChipType == 4 ? settings.Emi4BankCount : 4;
    SdramBankCount = DramBankCount = 0;
    for (int b = 0; b < banks; ++b) {
        int type = chip.GetBankType(b);
        SdramBankCount += type == kSdram;
        DramBankCount += type == kDram;
    }
}

void EmiConfiguration::Finish() {
    std::uint32_t anyMemory = DramBankCount > 0 || SdramBankCount > 0 ? 1 : 0;
    if (SdramBankCount > 0 && settings.ChipNumber == 4410) {
        SetBlockItem(9, 1);
        SetBlockItem(10, 1);
    }
    if (settings.ChipType == 4) {
        emi4_.PokeRegister(26, anyMemory);
        emi4_.PokeRegister(29, anyMemory);
        // The mask has one bit per bank whose four words are all nonzero: with only banks 0 and 1
        // filled it is 3.
        emi4_.PokeRegister(22, static_cast<std::uint32_t>(emi4_.BankValidMask(settings.Emi4BankCount)));
        emi4_.PokeRegister(23, settings.LockMask);
    } else {
        emi23_.PokeRegister(16, anyMemory);
    }
}

} // namespace qvemi

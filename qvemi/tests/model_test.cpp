#include "qvemi/chip.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

using namespace qvemi;

namespace {

// A block whose items a test makes itself.
class TestBlock : public MemoryBlock {
  public:
    TestBlock() : MemoryBlock(0) {}
    using MemoryBlock::Add;
};

// What a call prints on standard output.
template <typename F> std::string Printed(F f) {
    testing::internal::CaptureStdout();
    f();
    return testing::internal::GetCapturedStdout();
}

RegisterImage Words(const EmiChip &chip) { return chip.Image(); }

// One attempt to set an item of bank 0 after some accepted values: the result, the rule's message
// (none when no rule speaks) and, when refused, the old value still in place.
struct RuleCase {
    std::vector<std::pair<int, std::uint32_t>> before;
    int tag;
    std::uint32_t value;
    int result;
    const char *message;
};

void RunRuleCases(const std::vector<RuleCase> &cases, int bankType) {
    for (const RuleCase &c : cases) {
        EmiChip chip;
        ASSERT_EQ(chip.SetBankType(0, bankType), 0);
        for (auto [tag, value] : c.before)
            ASSERT_EQ(chip.SetItemValue(tag, value, 0), 0) << tag;
        std::uint32_t old = chip.FindBankItem(0, c.tag)->Value;
        int result = -1;
        std::string printed = Printed([&] { result = chip.SetItemValue(c.tag, c.value, 0); });
        EXPECT_EQ(result, c.result) << c.tag << " = " << c.value;
        EXPECT_EQ(printed, c.message ? c.message : "") << c.tag;
        if (result != 0) {
            EXPECT_EQ(chip.FindBankItem(0, c.tag)->Value, old);
        }
    }
}

} // namespace

TEST(EmiModel, TransfersMoveFieldsBothWays) {
    TestBlock block;
    block.Add("Shifted", 1, 0, 0, 31, 10, 2, {{4, 5, 0, 12}});
    block.Add("Wide", 2, 0, 0, 0x7FFFFF, 0x5A5A5A, 0, {{0, 16, 0, 0}, {1, 7, 16, 8}});
    block.Add("Whole", 3, 0, 0, 0xFFFFFFFF, 0xFFFFFFFF, 0, {{2, 32, 0, 0}});
    RegisterImage image(5, 0);
    block.Encode(image);
    EXPECT_EQ(image[4], 8u << 12);
    EXPECT_EQ(image[0], 0x5A5Au);
    EXPECT_EQ(image[1], 0x5Au << 8);
    EXPECT_EQ(image[2], 0xFFFFFFFFu);
    // Encoding again without clearing ORs the same bits: no change for the same values.
    block.Encode(image);
    EXPECT_EQ(image[4], 8u << 12);
    for (const auto &item : block.Items())
        item->SetValue(0);
    block.Decode(image);
    EXPECT_EQ(block.FindItem(1)->Value, 10u);
    EXPECT_EQ(block.FindItem(2)->Value, 0x5A5A5Au);
    EXPECT_EQ(block.FindItem(3)->Value, 0xFFFFFFFFu);
    // A word a procedure did not set reads as 0 in every field.
    image[4] = NotSet;
    block.Decode(image);
    EXPECT_EQ(block.FindItem(1)->Value, 2u); // 0 plus the shift
}

TEST(EmiModel, RangesAndFirstItemOfATag) {
    TestBlock block;
    block.Add("First", 7, 0, 2, 17, 2, 0, {});
    block.Add("Second", 7, 0, 0, 1, 0, 0, {});
    EXPECT_EQ(block.FindItem(7)->Name, "First");
    const std::pair<std::uint32_t, bool> cases[] = {
        {1, false}, {2, true}, {17, true}, {18, false}, {0xFFFFFFFF, false}};
    for (auto [value, valid] : cases) {
        CheckResult error = block.FindItem(7)->CheckRange(value);
        EXPECT_EQ(!error, valid) << value;
        if (error) {
            EXPECT_EQ(error->Code, 1);
            EXPECT_EQ(error->Tag, 7);
        }
    }
    EXPECT_FALSE(block.CheckItem(99)); // no such item: passes
}

TEST(EmiModel, BankDefaults) {
    EmiChip emi2;
    RegisterImage w = Words(emi2);
    EXPECT_EQ(w[4], 0xb289u);
    EXPECT_EQ(w[5], 0x8000u);
    EXPECT_EQ(w[6], 0x8000u);
    EXPECT_EQ(w[7], 0u);
    EXPECT_EQ(w[19], 0u); // Padlogic defaults

    Emi4Chip emi4;
    w = Words(emi4);
    EXPECT_EQ(w[35], 0x52289u);
    EXPECT_EQ(w[36], 0x12000033u);
    EXPECT_EQ(w[37], 0x12000033u);
    EXPECT_EQ(w[38], 0x8u);
    // Gencfg defaults.
    EXPECT_EQ(w[25], 0u);
    EXPECT_EQ(w[30], 8u);
    EXPECT_EQ(w[31], 2u);
    EXPECT_EQ(w[32], 2u);
    EXPECT_EQ(w[33], 2u);
    EXPECT_EQ(w[22] | w[23] | w[24] | w[34], 0u);
}

TEST(EmiModel, SdramModeWordAndRasBits) {
    EmiChip emi2;
    ASSERT_EQ(emi2.SetBankType(1, kSdram), 0);
    EXPECT_EQ(Words(emi2)[18], 0x22u);
    EXPECT_EQ(Words(emi2)[17], 0u);
    ASSERT_EQ(emi2.SetBankType(0, kSdram), 0);
    ASSERT_EQ(emi2.SetItemValue(1134, 0x7FFFFF, 0), 0);
    RegisterImage w = Words(emi2);
    EXPECT_EQ(w[17], 0x22u);
    EXPECT_EQ(w[1], 0xFFFFu);
    EXPECT_EQ(w[2] >> 8 & 0x7F, 0x7Fu);

    Emi4Chip emi4;
    ASSERT_EQ(emi4.SetBankType(0, kSdram), 0);
    ASSERT_EQ(emi4.SetBankType(1, kSdram), 0);
    ASSERT_EQ(emi4.SetItemValue(1193, 0x7FFFFF, 0), 0);
    ASSERT_EQ(emi4.SetItemValue(1202, 3, 0), 0); // bank 0 mode 0x32
    w = Words(emi4);
    EXPECT_EQ(w[36], 0x7FFFFFu);
    EXPECT_EQ(w[27], 0x32u);
    EXPECT_EQ(w[28], 0x22u);
    // The two halves share the line at offset 0x038: word 28 first.
    std::string text;
    {
        char *buffer = nullptr;
        std::size_t size = 0;
        std::FILE *stream = open_memstream(&buffer, &size);
        emi4.WriteRegisters(stream, 0, 6, "poke");
        std::fclose(stream);
        text.assign(buffer, size);
        std::free(buffer);
    }
    EXPECT_NE(text.find("  poke 0x00000038   0x00220032\n"), std::string::npos) << text;
}

TEST(EmiModel, DramAndMpxAndBlocks) {
    EmiChip emi2;
    ASSERT_EQ(emi2.SetBankType(2, kDram), 0);
    RegisterImage w = Words(emi2);
    EXPECT_EQ(w[8], 0x8u);
    EXPECT_EQ(w[9] | w[10] | w[11] | w[16], 0u);
    ASSERT_EQ(emi2.PokeRegister(16, 1), 0); // the DRAM/SDRAM flag lands in "fake"
    EXPECT_EQ(Words(emi2)[16], 1u);

    Emi4Chip emi4;
    ASSERT_EQ(emi4.SetBankType(5, kMpx), 0);
    w = Words(emi4);
    EXPECT_EQ(w[55], 0x2000053u);
    EXPECT_EQ(w[56] | w[57] | w[58], 0u);
    ASSERT_EQ(emi4.PokeRegister(57, 0xFFFFFFFF), 0);
    EXPECT_EQ(Words(emi4)[57], 0xFFFFFFFFu);
    EXPECT_EQ(emi4.SetBankType(2, kDram), 1); // no DRAM on EMI4
    EXPECT_EQ(emi2.SetBankType(2, kMpx), 1);  // no MPX on EMI2/EMI3

    ASSERT_EQ(emi2.PokeRegister(19, 0x298), 0);
    EXPECT_EQ(emi2.FindBlockItem(3)->Value, 1u);
    EXPECT_EQ(emi2.FindBlockItem(4)->Value, 1u);
    EXPECT_EQ(emi2.FindBlockItem(8)->Value, 5u);
    ASSERT_EQ(emi2.SetItemValue(3, 0, emi2.BlockNumber()), 0);
    EXPECT_EQ(Words(emi2)[19], 0x290u);
    // Bits 7 to 9 equal to 6 decode into a sub-bank size out of range: the word is refused.
    EXPECT_EQ(emi2.PokeRegister(19, 6u << 7), 1);
    EXPECT_EQ(Words(emi2)[19], 0x290u);

    ASSERT_EQ(emi4.SetItemValue(14, 3, emi4.BlockNumber()), 0);
    ASSERT_EQ(emi4.SetItemValue(13, 3, emi4.BlockNumber()), 0);
    EXPECT_EQ(Words(emi4)[25], 0x78000u);
    EXPECT_EQ(emi4.PokeRegister(30, 6), 1); // EMI4refreshint below 7
}

TEST(EmiModel, PeripheralRules) {
    RunRuleCases(
        {
            {{}, 1107, 2, 1, "qvemi: Error: Peripheral ((2*)AccessTimeWrite < DataDriveDelay)\n"},
            {{{1104, 3}, {1107, 2}},
             1104,
             4,
             1,
             "qvemi: Error: Peripheral (DataDriveDelay > (2*)AccessTimeWrite)\n"},
            {{{1104, 3}}, 1107, 2, 0, nullptr},
            {{{1112, 2}, {1113, 2}},
             1108,
             4,
             1,
             "qvemi: Error: Peripheral (AccessTimeRead <= CSe2TimeRead + CSe1TimeRead)\n"},
            {{{1112, 2}, {1113, 1}}, 1108, 4, 0, nullptr},
            {{{1108, 4}, {1113, 1}},
             1112,
             3,
             1,
             "qvemi: Error: Peripheral (CSe1TimeRead >= CSe2TimeRead < AccessTimeRead)\n"},
            {{{1108, 5}, {1116, 2}},
             1118,
             3,
             1,
             "qvemi: Error: Peripheral (OEe2TimeRead >= AccessTimeRead - OEe1TimeRead)\n"},
            {{{1107, 4}, {1121, 1}},
             1123,
             3,
             1,
             "qvemi: Error: Peripheral (BEe1TimeWrite >= AccessTimeWrite - BEe2TimeWrite)\n"},
            {{{1114, 3}, {1115, 3}},
             1107,
             6,
             1,
             "qvemi: Error: Peripheral (AccessTimeWrite <= CSe2TimeWrite + CSe1TimeWrite)\n"},
            {{}, 1108, 1, 1, nullptr}, // out of range: no rule message
        },
        kPeripheral);
    // EMI4 Peripheral banks have no rules: any in-range value passes.
    Emi4Chip emi4;
    EXPECT_EQ(emi4.SetItemValue(1165, 31, 0), 0);
    EXPECT_EQ(emi4.SetItemValue(1177, 2, 0), 0);
}

TEST(EmiModel, DramRules) {
    RunRuleCases(
        {
            {{{1097, 3}, {1093, 2}}, 1090, 1, 1, "qvemi: Error: DRAM (CASe2Time > CAStime - CASe1Time)\n"},
            {{{1097, 3}, {1093, 2}}, 1090, 0, 0, nullptr},
            {{{1097, 3}, {1090, 1}}, 1093, 2, 1, "qvemi: Error: DRAM (CASe2Time > CAStime - CASe1Time)\n"},
            {{{1097, 3}, {1090, 1}}, 1093, 3, 1, "qvemi: Error: DRAM (CASe1Time > CASTime)\n"},
            {{{1097, 5}, {1093, 4}}, 1097, 3, 1, "qvemi: Error: DRAM (CASTime < CASe1Time)\n"},
            // CASTime equal to CASe1Time passes CASTime's rules; the chip's full check then refuses it.
            {{{1097, 5}, {1093, 4}}, 1097, 4, 2, "qvemi: Error: DRAM (CASe1Time > CASTime)\n"},
        },
        kDram);
}

TEST(EmiModel, RefusedValuesAreNeverKept) {
    EmiChip chip;
    chip.SetBankType(0, kSdram);
    // A CAS latency of 9 on EMI3 is out of range: refused like any other item.
    EXPECT_EQ(chip.SetItemValue(1142, 9, 0), 1);
    EXPECT_EQ(chip.FindBankItem(0, 1142)->Value, 2u);
    // In range but disagreeing with the latency mode: kept.
    EXPECT_EQ(chip.SetItemValue(1142, 4, 0), 0);
    // A poke whose decoded items break a check leaves every item as it was.
    RegisterImage before = chip.Image();
    EXPECT_EQ(chip.PokeRegister(0, 0x7), 1); // DeviceType 7 in an SDRAM bank
    EXPECT_EQ(chip.Image(), before);
}

TEST(EmiModel, BankValidMaskAndFinish) {
    EmiConfiguration config;
    config.settings.ChipType = 4;
    config.Emi4().PokeRegister(38, 0); // bank 0's R3 holds 8 by default; clear it
    EXPECT_EQ(config.Emi4().BankValidMask(6), 0x3E);
    config.Emi4().SetBankType(1, kSdram);
    config.CountBankTypes();
    EXPECT_EQ(config.SdramBankCount, 1);
    config.Finish();
    RegisterImage w = config.Emi4().Image();
    EXPECT_EQ(w[26], 1u);
    EXPECT_EQ(w[29], 1u);
}

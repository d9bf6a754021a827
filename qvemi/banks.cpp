// The bank types (Peripheral, SDRAM, DRAM, MPX) and the general blocks (Padlogic, Gencfg): their
// items, created in table order, and the timing rules of the Peripheral and DRAM banks.
#include "qvemi/model.h"

#include <cstdio>

namespace qvemi {
namespace {

// The four configuration registers of a bank: tags 4b..4b+3 on EMI2/EMI3, 35+4b.. on EMI4.
struct Registers {
    std::uint32_t r0, r1, r2, r3;
};
// Bank 0 gets tags 0 to 3 and bank 3 gets 12 to 15. A bank 4 would get 16 to 19, tags that other
// tables in this file already use, which is why SetupEmi23 lets only banks 0 to 3 through to here.
Registers Emi23Registers(int bank) {
    auto b = static_cast<std::uint32_t>(4 * bank);
    return {b, b + 1, b + 2, b + 3};
}
// Bank 0 gets tags 35 to 38 and bank 5 gets 55 to 58. Tag 34 just below belongs to GencfgBlock's
// EMI4clkenable, so the base of 35 leaves no overlap.
Registers Emi4Registers(int bank) {
    auto b = static_cast<std::uint32_t>(35 + 4 * bank);
    return {b, b + 1, b + 2, b + 3};
}

// A rule that failed: its message (printed at once) and the tag it names.
CheckResult Broken(const char *message, int tag) {
    // Printing is a side effect of the check itself, so testing the same bad value twice prints
    // the message twice.
    std::printf("%s: Error: %s\n", kTool, message);
    // A filled result means the rule failed; the checks return std::nullopt when the value is
    // accepted.
    return MemoryCheckError{1, tag};
}

// The constructor adds no items: the table appears when one of the two Setup methods runs, and
// which one runs decides the register tags, the field widths and the item tags. Both share the low
// bits of r0 through Common.
class PeripheralBank : public MemoryBank {
  public:
    explicit PeripheralBank(int bank) : MemoryBank(bank, kPeripheral) {}

    void SetupEmi23(int bank) override {
        // An unsupported bank number is dropped silently and adds no items, so the caller gets no
        // sign of it.
        if (bank < 0 || bank > 3)
            return;
        Registers r = Emi23Registers(bank);
        // Common runs first, so its five items precede the others in table order. It fills bits 0
        // to 10 of r0, and the fields added below start at bit 11.
        Common(r);
        Add("DataDriveDelay", 1104, 1, 0, 7, 5, 0, {{r.r0, 3, 0, 13}});
        Add("BusReleaseTime", 1105, 1, 0, 3, 2, 0, {{r.r0, 2, 0, 11}});
        // The last number before the braces is an offset between value and stored bits: the range
        // 2 to 17 fits 4 bits only once 2 is taken off. The default 10 is thus stored as 8, which
        // at bit 12 gives 0x8000. Change the range and the offset together, or the field no longer
        // fits.
        Add("AccessTimeRead", 1108, 1, 2, 17, 10, 2, {{r.r1, 4, 0, 12}});
        Add("CSe1TimeRead", 1112, 1, 0, 3, 0, 0, {{r.r1, 2, 0, 10}});
        Add("CSe2TimeRead", 1113, 1, 0, 3, 0, 0, {{r.r1, 2, 0, 8}});
        Add("OEe1TimeRead", 1116, 1, 0, 3, 0, 0, {{r.r1, 2, 0, 6}});
        Add("OEe2TimeRead", 1118, 1, 0, 3, 0, 0, {{r.r1, 2, 0, 4}});
        Add("BEe1TimeRead", 1122, 1, 0, 3, 0, 0, {{r.r1, 2, 0, 2}});
        Add("BEe2TimeRead", 1120, 1, 0, 3, 0, 0, {{r.r1, 2, 0, 0}});
        Add("AccessTimeWrite", 1107, 1, 2, 17, 10, 2, {{r.r2, 4, 0, 12}});
        Add("CSe1TimeWrite", 1114, 1, 0, 3, 0, 0, {{r.r2, 2, 0, 10}});
        Add("CSe2TimeWrite", 1115, 1, 0, 3, 0, 0, {{r.r2, 2, 0, 8}});
        Add("OEe1TimeWrite", 1117, 1, 0, 3, 0, 0, {{r.r2, 2, 0, 6}});
        Add("OEe2TimeWrite", 1119, 1, 0, 3, 0, 0, {{r.r2, 2, 0, 4}});
        Add("BEe1TimeWrite", 1123, 1, 0, 3, 0, 0, {{r.r2, 2, 0, 2}});
        Add("BEe2TimeWrite", 1121, 1, 0, 3, 0, 0, {{r.r2, 2, 0, 0}});
        Add("LatchPoint", 1103, 2, 0, 2, 0, 0, {{r.r3, 2, 0, 0}});
    }

    void SetupEmi4(int bank) override {
        // EMI4 has six banks where EMI2/EMI3 have four, so the limits of the two Setup methods
        // must stay different.
        if (bank < 0 || bank > 5)
            return;
        Registers r = Emi4Registers(bank);
        // The same five items and positions serve EMI4; only the register tags in r differ.
        Common(r);
        Add("WEuseOEconfig", 1162, 2, 0, 1, 0, 0, {{r.r0, 1, 0, 26}});
        Add("WaitPolarity", 1163, 2, 0, 1, 0, 0, {{r.r0, 1, 0, 25}});
        Add("LatchPointEMI4", 1164, 2, 0, 16, 0, 0, {{r.r0, 5, 0, 20}});
        Add("DataDriveDelayEMI4", 1165, 2, 0, 31, 10, 0, {{r.r0, 5, 0, 15}});
        Add("BusReleaseTimeEMI4", 1166, 2, 0, 15, 4, 0, {{r.r0, 4, 0, 11}});
        Add("CycleNotPhaseRead", 1168, 2, 0, 1, 0, 0, {{r.r1, 1, 0, 31}});
        // Here 7 bits hold 2 to 127 less the offset 2, so the stored number runs from 0 to 125.
        // These items carry their own tags instead of 1108 and 1107, so the cases in CheckValue do
        // not apply to them.
        Add("AccessTimeReadEMI4", 1169, 2, 2, 127, 20, 2, {{r.r1, 7, 0, 24}});
        Add("CSe1TimeReadEMI4", 1170, 2, 0, 15, 0, 0, {{r.r1, 4, 0, 20}});
        Add("CSe2TimeReadEMI4", 1171, 2, 0, 15, 0, 0, {{r.r1, 4, 0, 16}});
        Add("OEe1TimeReadEMI4", 1172, 2, 0, 15, 0, 0, {{r.r1, 4, 0, 12}});
        Add("OEe2TimeReadEMI4", 1173, 2, 0, 15, 0, 0, {{r.r1, 4, 0, 8}});
        Add("BEe1TimeReadEMI4", 1174, 2, 0, 15, 3, 0, {{r.r1, 4, 0, 4}});
        Add("BEe2TimeReadEMI4", 1175, 2, 0, 15, 3, 0, {{r.r1, 4, 0, 0}});
        Add("CycleNotPhaseWrite", 1176, 2, 0, 1, 0, 0, {{r.r2, 1, 0, 31}});
        Add("AccessTimeWriteEMI4", 1177, 2, 2, 127, 20, 2, {{r.r2, 7, 0, 24}});
        Add("CSe1TimeWriteEMI4", 1178, 2, 0, 15, 0, 0, {{r.r2, 4, 0, 20}});
        Add("CSe2TimeWriteEMI4", 1179, 2, 0, 15, 0, 0, {{r.r2, 4, 0, 16}});
        Add("OEe1TimeWriteEMI4", 1180, 2, 0, 15, 0, 0, {{r.r2, 4, 0, 12}});
        Add("OEe2TimeWriteEMI4", 1181, 2, 0, 15, 0, 0, {{r.r2, 4, 0, 8}});
        Add("BEe1TimeWriteEMI4", 1182, 2, 0, 15, 3, 0, {{r.r2, 4, 0, 4}});
        Add("BEe2TimeWriteEMI4", 1183, 2, 0, 15, 3, 0, {{r.r2, 4, 0, 0}});
        Add("Strobeonfalling", 1184, 2, 0, 1, 0, 0, {{r.r3, 1, 0, 26}});
        // The range can be tighter than the field: 3 bits could hold 7 but the limit is 6, and the
        // 5 bits of Datalatency could hold 31 but its limit is 17. Do not derive the limits from
        // the widths.
        Add("BurstSize", 1185, 2, 0, 6, 0, 0, {{r.r3, 3, 0, 7}});
        Add("Datalatency", 1186, 2, 0, 17, 2, 0, {{r.r3, 5, 0, 2}});
        Add("DataHoldDelay", 1187, 2, 0, 1, 0, 0, {{r.r3, 1, 0, 1}});
        Add("BurstMode", 1188, 2, 0, 1, 0, 0, {{r.r3, 1, 0, 0}});
    }

    // The timing rules of EMI2/EMI3 banks, on unsigned sums and differences.
    CheckResult CheckValue(int tag, std::uint32_t v) const override {
        // Reads the value another item of this bank holds now. The item under test is represented
        // by v instead, so each case compares the proposed value with its partners' current ones.
        auto at = [this](int t) { return ValueOf(t); };
        // Both are read before the switch, whatever the tag. A bank built by SetupEmi4 has neither
        // item, so ValueOf has to cope with a tag the bank lacks.
        const std::uint32_t atr = at(1108), atw = at(1107);
        switch (tag) {
        case 1104:
            // Equality is refused too: with AccessTimeWrite at 3 the bound is 6, so 5 passes and 6
            // fails.
            if (v >= 2 * atw)
                return Broken("Peripheral (DataDriveDelay > (2*)AccessTimeWrite)", 1104);
            break;
        case 1107:
            // The same rule seen from the other side, so v is doubled here. With DataDriveDelay at
            // its default 5, an access time of 2 fails (5 >= 4) and 3 gets past this test.
            if (at(1104) >= 2 * v)
                return Broken("Peripheral ((2*)AccessTimeWrite < DataDriveDelay)", 1107);
            // Each pair of CS, OE and BE times must add up to strictly less than the access time.
            // With CSe1TimeWrite 1 and CSe2TimeWrite 2, a value of 3 fails and 4 passes. The first
            // broken rule ends the check, so only one message appears even if several pairs are
            // too long.
            if (at(1114) + at(1115) >= v)
                return Broken("Peripheral (AccessTimeWrite <= CSe2TimeWrite + CSe1TimeWrite)", 1107);
            if (at(1117) + at(1119) >= v)
                return Broken("Peripheral (AccessTimeWrite <= OEe2TimeWrite + OEe1TimeWrite)", 1107);
            if (at(1123) + at(1121) >= v)
                return Broken("Peripheral (AccessTimeWrite <= BEe2TimeWrite + BEe1TimeWrite)", 1107);
            break;
        case 1108:
            // The read side applies the same three pair rules but has no test against
            // DataDriveDelay, which is bound to the write access time alone.
            if (at(1112) + at(1113) >= v)
                return Broken("Peripheral (AccessTimeRead <= CSe2TimeRead + CSe1TimeRead)", 1108);
            if (at(1116) + at(1118) >= v)
                return Broken("Peripheral (AccessTimeRead <= OEe2TimeRead + OEe1TimeRead)", 1108);
            if (at(1122) + at(1120) >= v)
                return Broken("Peripheral (AccessTimeRead <= BEe2TimeRead + BEe1TimeRead)", 1108);
            break;
        case 1112:
            // This is the pair rule of case 1108 solved for one member: what the partner leaves of
            // the access time must exceed v. With AccessTimeRead 5 and CSe2TimeRead 3 the
            // remainder is 2, so 1 passes and 2 fails. To lengthen both times, raise the access
            // time first; to shorten the access time, lower the pair first.
            if (atr - at(1113) <= v)
                return Broken("Peripheral (CSe1TimeRead >= CSe2TimeRead < AccessTimeRead)", 1112);
            break;
        case 1113:
            if (atr - at(1112) <= v)
                return Broken("Peripheral (CSe2TimeRead >= AccessTimeRead - CSe1TimeRead)", 1113);
            break;
        case 1114:
            if (atw - at(1115) <= v)
                return Broken("Peripheral (CSe1TimeWrite >= AccessTimeWrite - CSe2TimeWrite)", 1114);
            break;
        case 1115:
            if (atw - at(1114) <= v)
                return Broken("Peripheral (CSe2TimeWrite >= AccessTimeWrite - CSe1TimeWrite)", 1115);
            break;
        case 1116:
            // From here to 1123 the tags alternate between read and write: even tags belong to
            // reads and use atr, odd ones to writes and use atw. The partner is always two tags
            // away, 1116 with 1118 and 1117 with 1119, not the neighbouring tag.
            if (atr - at(1118) <= v)
                return Broken("Peripheral (OEe1TimeRead >= AccessTimeRead - OEe2TimeRead)", 1116);
            break;
        case 1117:
            if (atw - at(1119) <= v)
                return Broken("Peripheral (OEe1TimeWrite >= AccessTimeWrite - OEe2TimeWrite)", 1117);
            break;
        case 1118:
            if (atr - at(1116) <= v)
                return Broken("Peripheral (OEe2TimeRead >= AccessTimeRead - OEe1TimeRead)", 1118);
            break;
        case 1119:
            if (atw - at(1117) <= v)
                return Broken("Peripheral (OEe2TimeWrite >= AccessTimeWrite - OEe1TimeWrite)", 1119);
            break;
        case 1120:
            if (atr - at(1122) <= v)
                return Broken("Peripheral (BEe2TimeRead >= AccessTimeRead - BEe1TimeRead)", 1120);
            break;
        case 1121:
            if (atw - at(1123) <= v)
                return Broken("Peripheral (BEe2TimeWrite >= AccessTimeWrite - BEe1TimeWrite)", 1121);
            break;
        case 1122:
            if (atr - at(1120) <= v)
                return Broken("Peripheral (BEe1TimeRead >= AccessTimeRead - BEe2TimeRead)", 1122);
            break;
        case 1123:
            if (atw - at(1121) <= v)
                return Broken("Peripheral (BEe1TimeWrite >= AccessTimeWrite - BEe2TimeWrite)", 1123);
            break;
        // Items without a timing rule, such as PortSize or LatchPoint, and all items of an EMI4
        // bank end here and are accepted. Their minimum and maximum are not tested in this method.
        default:
            break;
        }
        return std::nullopt;
    }

  private:
    // Packs r0 from the bottom without gaps: DeviceType in bits 0 to 2, PortSize 3 to 4, BEactive
    // 5 to 6, OEactive 7 to 8, CSactive 9 to 10. Widening one would push into its neighbour and
    // then into the fields of both Setup methods.
    void Common(const Registers &r) {
        Add("CSactive", 1109, 2, 0, 3, 1, 0, {{r.r0, 2, 0, 9}});
        Add("OEactive", 1110, 2, 0, 3, 1, 0, {{r.r0, 2, 0, 7}});
        Add("BEactive", 1111, 2, 0, 3, 0, 0, {{r.r0, 2, 0, 5}});
        Add("PortSize", 1102, 2, 1, 3, 1, 0, {{r.r0, 2, 0, 3}});
        Add("DeviceType", 1167, 0, 1, 4, 1, 0, {{r.r0, 3, 0, 0}});
    }
};

// Besides its four registers, such a bank has items in a mode register that several banks share.
// It overrides no CheckValue, so this class adds no timing rules of its own.
class SdramBank : public MemoryBank {
  public:
    explicit SdramBank(int bank) : MemoryBank(bank, kSdram) {}

    void SetupEmi23(int bank) override {
        if (bank < 0 || bank > 3)
            return;
        Registers r = Emi23Registers(bank);
        // Bank 1 has mode register 18 to itself; banks 0, 2 and 3 all refer to 17, so their mode
        // items describe the same register.
        Common(r, bank == 1 ? 18 : 17);
        Add("DataDriveDelay", 1126, 2, 0, 1, 0, 0, {{r.r0, 1, 0, 13}});
        Add("BusReleaseTime", 1127, 2, 1, 2, 1, 1, {{r.r0, 1, 0, 12}});
        Add("SubBanks", 1139, 2, 0, 2, 0, 0, {{r.r0, 2, 0, 10}});
        Add("SubBankSize", 1138, 2, 0, 3, 0, 0, {{r.r0, 2, 0, 8}});
        // The 23-bit value is split: its low 16 bits go to r1 at bit 0, and the 7 bits from bit 16
        // up go to r2 at bit 8. For example 0x12345 puts 0x2345 in r1 and 0x100 in r2. Bits 0 to 7
        // of r2 stay free for the two items below.
        Add("RASBits", 1134, 1, 0, 8388607, 0, 0, {{r.r1, 16, 0, 0}, {r.r2, 7, 16, 8}});
        Add("PrechargeTime", 1133, 1, 1, 8, 2, 1, {{r.r2, 3, 0, 5}});
        Add("RefreshInterval", 1132, 1, 1, 16, 6, 1, {{r.r2, 4, 0, 1}});
        // One bit is enough for the two legal values: with the offset 3, a delay of 3 is stored as
        // 0 and 4 as 1.
        Add("ModeSetDelay", 1128, 2, 3, 4, 3, 3, {{r.r3, 1, 0, 14}});
        Add("RefreshTime", 1131, 1, 1, 16, 3, 1, {{r.r3, 4, 0, 10}});
        Add("ActivateToRead", 1140, 1, 1, 4, 1, 1, {{r.r3, 2, 0, 8}});
        Add("ActivateToWrite", 1141, 1, 1, 4, 1, 1, {{r.r3, 2, 0, 6}});
        Add("WriteRecoveryTime", 1144, 2, 1, 3, 1, 0, {{r.r3, 2, 0, 1}});
        Add("CASLatency", 1142, 1, 1, 4, 2, 1, {{r.r3, 2, 0, 4}});
        // Refers to register 16, outside the bank's own four and the same for each bank number.
        // DramBank adds an identical item.
        Add("fake", 1147, 1, 0, 1, 0, 0, {{16, 1, 0, 0}});
        // The choice between 17 and 18 repeats the one passed to Common above. The two must agree,
        // or the latency would land in a different mode register from the burst fields.
        Add("LatencyMode", 1143, 1, 1, 4, 2, 0, {{bank == 1 ? 18u : 17u, 3, 0, 4}});
    }

    void SetupEmi4(int bank) override {
        if (bank < 0 || bank > 5)
            return;
        Registers r = Emi4Registers(bank);
        // Same pattern as on EMI2/EMI3: bank 1 uses 28, while banks 0, 2, 3, 4 and 5 share 27.
        std::uint32_t mode = bank == 1 ? 28 : 27;
        Common(r, mode);
        Add("Strobeonfalling", 1189, 1, 0, 1, 0, 0, {{r.r0, 1, 0, 26}});
        Add("BusReleaseTimeEMI4", 1190, 1, 1, 4, 2, 1, {{r.r0, 2, 0, 13}});
        Add("SubBanksEMI4", 1191, 1, 0, 2, 0, 0, {{r.r0, 2, 0, 11}});
        Add("SubBankSizeEMI4", 1192, 1, 0, 4, 0, 0, {{r.r0, 3, 0, 8}});
        // Unlike on EMI2/EMI3, all 23 bits fit in r1, so no second part is needed and r2 carries
        // only the precharge time.
        Add("RASbitsEMI4", 1193, 1, 0, 8388607, 0, 0, {{r.r1, 23, 0, 0}});
        Add("PrechargeTimeEMI4", 1194, 1, 1, 16, 2, 1, {{r.r2, 4, 0, 4}});
        Add("ModeSetDelayEMI4", 1195, 1, 3, 6, 3, 3, {{r.r3, 2, 0, 18}});
        Add("RefreshTimeEMI4", 1196, 1, 1, 32, 1, 1, {{r.r3, 5, 0, 13}});
        Add("ActivateToReadEMI4", 1197, 1, 1, 8, 2, 1, {{r.r3, 3, 0, 10}});
        Add("ActivateToWriteEMI4", 1198, 1, 1, 8, 2, 1, {{r.r3, 3, 0, 7}});
        Add("CASlatencyEMI4", 1199, 1, 1, 8, 2, 1, {{r.r3, 3, 0, 4}});
        Add("latencyModeEMI4", 1202, 1, 1, 8, 2, 0, {{mode, 3, 0, 4}});
        Add("WriteRecoveryTimeEMI4", 1200, 1, 0, 7, 2, 0, {{r.r3, 3, 0, 0}});
        Add("fake0", 1155, 1, 0, 1, 0, 0, {{29, 1, 0, 0}});
        Add("fake1", 1156, 1, 0, 1, 0, 0, {{26, 1, 0, 0}});
    }

  private:
    // Adds bits 0 to 7 of r0, bit 3 of r3 and the mode items. Bit 3 of r3 is left open by both
    // layouts, between the write recovery time below it and the CAS latency above.
    void Common(const Registers &r, std::uint32_t mode) {
        Add("ShiftAmount", 1135, 1, 7, 14, 8, 7, {{r.r0, 3, 0, 5}});
        Add("PortSize", 1137, 2, 1, 3, 1, 0, {{r.r0, 2, 0, 3}});
        Add("DeviceType", 6, 0, 2, 2, 2, 0, {{r.r0, 3, 0, 0}});
        Add("DramBanks", 1136, 2, 0, 1, 1, 0, {{r.r3, 1, 0, 3}});
        // This item spans the whole mode register, so it overlaps BurstLength (bits 0 to 2),
        // BurstType (bit 3) and the latency mode that the callers add at bit 4. Burst length 2,
        // type 0 and latency 2 together make 0x22, which is also what this item would read. A
        // change through one is therefore visible through the other.
        Add("SdramModeReg", 1201, 1, 0, 65535, 0, 0, {{mode, 32, 0, 0}});
        Add("BurstType", 1145, 2, 0, 1, 0, 0, {{mode, 1, 0, 3}});
        Add("BurstLength", 1146, 1, 0, 7, 2, 0, {{mode, 3, 0, 0}});
    }
};

// Overrides only SetupEmi23, so the EMI4 behaviour is whatever MemoryBank supplies.
class DramBank : public MemoryBank {
  public:
    explicit DramBank(int bank) : MemoryBank(bank, kDram) {}

    void SetupEmi23(int bank) override {
        if (bank < 0 || bank > 3)
            return;
        Registers r = Emi23Registers(bank);
        Add("DataDriveDelay", 1050, 2, 0, 1, 0, 0, {{r.r0, 1, 0, 13}});
        Add("BusReleaseTime", 1084, 2, 1, 2, 1, 1, {{r.r0, 1, 0, 12}});
        Add("SubBanks", 1092, 2, 0, 2, 0, 0, {{r.r0, 2, 0, 10}});
        Add("SubBankSize", 1096, 2, 0, 3, 0, 0, {{r.r0, 2, 0, 8}});
        Add("ShiftAmount", 1098, 1, 7, 14, 7, 7, {{r.r0, 3, 0, 5}});
        Add("PortSize", 1089, 2, 1, 3, 1, 0, {{r.r0, 2, 0, 3}});
        // Minimum, maximum and default are all 0, so the type is fixed for this bank. SDRAM and
        // MPX banks pin theirs in the same way to 2 and 3.
        Add("DeviceType", 6, 0, 0, 0, 0, 0, {{r.r0, 3, 0, 0}});
        // Split across r1 and r2 exactly like the SDRAM item, with bits 16 to 22 of the value
        // placed at bit 8 of r2.
        Add("RASBits", 1088, 1, 0, 8388607, 0, 0, {{r.r1, 16, 0, 0}, {r.r2, 7, 16, 8}});
        Add("PrechargeTime", 1091, 1, 1, 8, 1, 1, {{r.r2, 3, 0, 5}});
        Add("RefreshInterval", 1086, 1, 1, 16, 1, 1, {{r.r2, 4, 0, 1}});
        Add("RefreshRASedge", 1085, 2, 0, 1, 0, 0, {{r.r2, 1, 0, 0}});
        Add("RASTime", 1095, 2, 1, 2, 1, 1, {{r.r3, 1, 0, 11}});
        Add("CASTime", 1097, 1, 2, 5, 2, 2, {{r.r3, 2, 0, 9}});
        Add("RASe1Time", 1100, 2, 1, 2, 1, 1, {{r.r3, 1, 0, 8}});
        Add("RASe2Time", 1099, 1, 0, 3, 0, 0, {{r.r3, 2, 0, 6}});
        Add("CASe1Time", 1093, 1, 1, 4, 1, 1, {{r.r3, 2, 0, 4}});
        Add("CASe2Time", 1090, 1, 0, 3, 0, 0, {{r.r3, 2, 0, 2}});
        Add("Multibyte", 1094, 2, 0, 1, 0, 0, {{r.r3, 1, 0, 1}});
        Add("LatchPoint", 1087, 2, 0, 1, 0, 0, {{r.r3, 1, 0, 0}});
        Add("fake", 1147, 1, 0, 1, 0, 0, {{16, 1, 0, 0}});
    }

    // The CAS timing rules, exactly as stated (not symmetric).
    CheckResult CheckValue(int tag, std::uint32_t v) const override {
        // Read for each tag, but case 1097 must not use it: there v is the proposed CASTime and
        // this is still the old one.
        const std::uint32_t cas = ValueOf(1097);
        switch (tag) {
        case 1050:
            if (cas <= v)
                return Broken("DRAM (DatatDriveDelay > CASTime)", 1050);
            break;
        case 1090:
            // CASe2Time must stay below CASTime and also below what CASe1Time leaves of it. With
            // the defaults CASTime 2 and CASe1Time 1 the remainder is 1, so 0 is accepted and 1 is
            // refused by the second test.
            if (cas <= v)
                return Broken("DRAM (CASe2Time > CASTime)", 1090);
            if (cas - ValueOf(1093) <= v)
                return Broken("DRAM (CASe2Time > CAStime - CASe1Time)", 1090);
            break;
        case 1093:
            // With CASTime 2 and CASe2Time 0, a value of 1 passes and 2 fails the first test. The
            // second failure shares its message and tag 1090 with the case above, so the tag in
            // the result can differ from the tag that was checked.
            if (cas <= v)
                return Broken("DRAM (CASe1Time > CASTime)", 1093);
            if (cas - ValueOf(1090) <= v)
                return Broken("DRAM (CASe2Time > CAStime - CASe1Time)", 1090);
            break;
        case 1097:
            // Equality is accepted here: CASTime may be set to 2 while CASe1Time is 2, although
            // case 1093 would refuse 2 against a CASTime of 2. CASe2Time is not consulted. The
            // outcome therefore depends on which item is set first.
            if (ValueOf(1050) > v)
                return Broken("DRAM (CASTime < DatatDriveDelay)", 1097);
            if (ValueOf(1093) > v)
                return Broken("DRAM (CASTime < CASe1Time)", 1097);
            break;
        default:
            break;
        }
        return std::nullopt;
    }
};

// Has a layout for EMI4 only, and no CheckValue of its own.
class MpxBank : public MemoryBank {
  public:
    explicit MpxBank(int bank) : MemoryBank(bank, kMpx) {}

    void SetupEmi4(int bank) override {
        if (bank < 0 || bank > 5)
            return;
        Registers r = Emi4Registers(bank);
        Add("Strobeonfalling", 1148, 2, 0, 1, 0, 0, {{r.r0, 1, 0, 26}});
        Add("WaitPolarity", 1149, 2, 0, 1, 1, 0, {{r.r0, 1, 0, 25}});
        Add("ExtendedMPX", 1150, 2, 0, 1, 0, 0, {{r.r0, 1, 0, 13}});
        Add("BusReleaseTime", 1151, 2, 0, 3, 0, 0, {{r.r0, 2, 0, 11}});
        Add("WaitStatesFrame", 1152, 1, 0, 3, 0, 0, {{r.r0, 2, 0, 9}});
        Add("WaitstatesRead", 1153, 2, 0, 7, 1, 0, {{r.r0, 3, 0, 6}});
        Add("WaitstatesWrite", 1154, 0, 0, 7, 2, 0, {{r.r0, 3, 0, 3}});
        Add("DeviceType", 6, 2, 3, 3, 3, 0, {{r.r0, 3, 0, 0}});
        // The three latch items each take a full 32-bit register, hence the unsigned literal for
        // the maximum. They share tag 1158, so the tag alone cannot tell them apart; the name or
        // the register can.
        Add("LatchPoint1", 1158, 2, 0, 4294967295u, 0, 0, {{r.r1, 32, 0, 0}});
        Add("LatchPoint2", 1158, 2, 0, 4294967295u, 0, 0, {{r.r2, 32, 0, 0}});
        Add("LatchPoint3", 1158, 2, 0, 4294967295u, 0, 0, {{r.r3, 32, 0, 0}});
    }
};

} // namespace

// The caller owns the returned bank, which has had no items added by its class yet: SetupEmi23 or
// SetupEmi4 must follow. The bank number is not checked here but only in those methods.
std::unique_ptr<MemoryBank> MakeBank(int type, int bank) {
    switch (type) {
    case kDram:
        return std::make_unique<DramBank>(bank);
    case kSdram:
        return std::make_unique<SdramBank>(bank);
    case kPeripheral:
        return std::make_unique<PeripheralBank>(bank);
    case kMpx:
        return std::make_unique<MpxBank>(bank);
    default:
        // An unknown type yields a null pointer, so the result has to be tested before use.
        return nullptr;
    }
}

// Unlike the banks, this block is complete once constructed. Its items fill bits 0 to 11 of
// register 19 without gaps.
PadlogicBlock::PadlogicBlock() : MemoryBlock(4) {
    Add("MemshiftBank0", 0, 0, 0, 1, 0, 0, {{19, 1, 0, 0}});
    Add("MemshiftBank1", 1, 0, 0, 1, 0, 0, {{19, 1, 0, 1}});
    Add("MemshiftBank2", 2, 0, 0, 1, 0, 0, {{19, 1, 0, 2}});
    Add("MemshiftBank3", 3, 0, 0, 1, 0, 0, {{19, 1, 0, 3}});
    Add("MPEG", 4, 0, 0, 1, 0, 0, {{19, 1, 0, 4}});
    Add("MemWait", 5, 2, 0, 1, 0, 0, {{19, 1, 0, 5}});
    Add("Bank3subdecode4410", 7, 0, 0, 1, 0, 0, {{19, 1, 0, 6}});
    Add("SDRAMclkenable4410", 9, 0, 0, 1, 0, 0, {{19, 1, 0, 10}});
    Add("SDRAMclktristate4410", 10, 0, 0, 1, 0, 0, {{19, 1, 0, 11}});
    // Added last although its bits 7 to 9 lie between Bank3subdecode4410 and SDRAMclkenable4410.
    // Table order is not bit order, so take free positions from the last number in the braces. The
    // limit 5 leaves the codes 6 and 7 of the 3-bit field out of range.
    Add("subbanksize4410", 8, 2, 0, 5, 0, 0, {{19, 3, 0, 7}});
}

// Also complete after construction. The items up to DAck1 fill bits 0 to 22 of register 25 without
// gaps, so widening one means moving those above it. Their tags jump from 5 to 7.
GencfgBlock::GencfgBlock() : MemoryBlock(6) {
    Add("CSAType", 0, 0, 0, 1, 0, 0, {{25, 1, 0, 0}});
    Add("CSBType", 1, 0, 0, 1, 0, 0, {{25, 1, 0, 1}});
    Add("CSCType", 2, 0, 0, 1, 0, 0, {{25, 1, 0, 2}});
    Add("CSDType", 3, 0, 0, 1, 0, 0, {{25, 1, 0, 3}});
    Add("EMIWait", 4, 0, 0, 3, 0, 0, {{25, 2, 0, 4}});
    Add("Bank0AddShift", 5, 0, 0, 1, 0, 0, {{25, 1, 0, 6}});
    Add("Bank1AddShift", 7, 0, 0, 1, 0, 0, {{25, 1, 0, 7}});
    Add("Bank2AddShift", 8, 0, 0, 1, 0, 0, {{25, 1, 0, 8}});
    Add("Bank3AddShift", 9, 0, 0, 1, 0, 0, {{25, 1, 0, 9}});
    Add("Bank4AddShift", 10, 0, 0, 1, 0, 0, {{25, 1, 0, 10}});
    Add("Bank5Subdecode", 11, 0, 0, 1, 0, 0, {{25, 1, 0, 11}});
    Add("Bank5Subbanksize", 12, 0, 0, 5, 0, 0, {{25, 3, 0, 12}});
    Add("EMIAckReq", 13, 0, 0, 3, 0, 0, {{25, 2, 0, 15}});
    Add("EMIReqGnt", 14, 0, 0, 3, 0, 0, {{25, 2, 0, 17}});
    Add("EMIIntBus", 15, 0, 0, 1, 0, 0, {{25, 1, 0, 19}});
    Add("BootInd", 16, 0, 0, 1, 0, 0, {{25, 1, 0, 20}});
    Add("DAck0", 17, 0, 0, 1, 0, 0, {{25, 1, 0, 21}});
    Add("DAck1", 18, 0, 0, 1, 0, 0, {{25, 1, 0, 22}});
    // From here each item has a register of its own, starting at bit 0, and all eight share tag
    // 1161. A search by that tag cannot single one out.
    Add("EMI4statuscfg", 1161, 1, 0, 63, 0, 0, {{22, 6, 0, 0}});
    Add("EMI4statuslock", 1161, 1, 0, 63, 0, 0, {{23, 6, 0, 0}});
    Add("EMI4lock", 1161, 1, 0, 63, 0, 0, {{24, 6, 0, 0}});
    // The only item of this block with a minimum above 0. Its offset is 0, so the value is stored
    // unchanged and 4095 fills the 12 bits exactly.
    Add("EMI4refreshint", 1161, 1, 7, 4095, 8, 0, {{30, 12, 0, 0}});
    Add("EMI4flashclksel", 1161, 1, 0, 3, 2, 0, {{31, 2, 0, 0}});
    Add("EMI4sdramclksel", 1161, 1, 0, 3, 2, 0, {{32, 2, 0, 0}});
    Add("EMI4mpxclksel", 1161, 1, 0, 3, 2, 0, {{33, 2, 0, 0}});
    Add("EMI4clkenable", 1161, 1, 0, 1, 0, 0, {{34, 1, 0, 0}});
}

} // namespace qvemi

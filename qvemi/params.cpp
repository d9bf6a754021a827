// The parameter options of qvemi: each reads its value, checks that it applies to the selected chip,
// converts it to the item's code and sets the item of the current bank or of the general block,
// reporting a refused value with its warning type.
#include "qvemi/options.h"

#include <cstdlib>
#include <map>
#include <string_view>

namespace qvemi {
namespace {

// Turns one parameter option into a stored configuration item. ParameterOption looks the name up
// in the Handlers table and calls the handler found there with the name and the value text. The
// handler tests the chip family or the bank type, converts the text to the code that the register
// field holds, and stores it through SetBank, Block, SetItem or PokeRegisterText. Settings and
// banks live in the one object behind tool(), so the chip and the current bank must be selected
// before a parameter is handled. A non-zero result from a setter becomes a printed warning, not a
// return value.
EmiConfiguration &C() { return tool().config; }
Settings &S() { return tool().config.settings; }
bool Emi4() { return S().ChipType == 4; }
bool Emi3() { return S().ChipType == 3; }
bool Emi2() { return S().ChipType == 2; }

// Step 1: the value as atoi reads it, or as leading hexadecimal digits.
std::uint32_t Dec(const std::string &text) { return static_cast<std::uint32_t>(std::atoi(text.c_str())); }
// For options whose value is a bit pattern: the text 33 gives 0x33 here, where Dec would give 33.
std::uint32_t Hex(const std::string &text) { return HexValue(text); }

// Result 0 means that the item took the value, and prints nothing. Handlers that refuse a value
// themselves pass 1, the code of a failed range check, so both refusals read alike. The message
// shows the text as typed, not the converted code.
void BankWarning(const char *option, int r, const std::string &value) {
    if (r != 0)
        std::printf("%s: Warning type %d: option -%s in bank %d, invalid range entry %s\n", kTool, r, option,
                    S().CurrentBank, value.c_str());
}

// Step 4: a bank item, with the bank type the row needs.
int SetBank(const char *option, int tag, std::uint32_t v, int type) {
    // Hands the result back unprinted, so that EdgeOption can store into several banks and warn
    // once. No bank number goes along, which is why that loop moves CurrentBank instead.
    return C().SetBankItem(tag, v, type, option);
}
void Bank(const char *option, const std::string &value, int tag, std::uint32_t v, int type) {
    BankWarning(option, SetBank(option, tag, v, type), value);
}
// Rows marked by bank type: the current bank's own type.
void OwnBank(const char *option, const std::string &value, int tag, std::uint32_t v) {
    // The required type is taken from the bank itself, so it cannot disagree with the bank.
    // Callers therefore have to look at CurrentBankType first and pass a tag that belongs to that
    // type.
    Bank(option, value, tag, v, C().CurrentBankType());
}

// Step 5: a block item.
void Block(const char *option, const std::string &value, int tag, std::uint32_t v) {
    // Block tags name different items by family: tag 8 is bank2addshift in Gencfg but
    // subbanksize-padlogic in Padlogic. Handlers have to test the family before they come here.
    int r = C().SetBlockItem(tag, v);
    if (r != 0)
        std::printf("%s: Warning type %d: option -%s in %s, invalid range entry %s\n", kTool, r, option,
                    Emi4() ? "Gencfg register" : "Padlogic", value.c_str());
}

// Conversions; values a conversion does not list pass unchanged.
std::uint32_t Convert(std::uint32_t v, std::initializer_list<std::pair<std::uint32_t, std::uint32_t>> pairs) {
    // The first matching pair wins and its result is not converted again, so pairs may overlap: in
    // SubBankCount 4 becomes 2 and stays 2, although 2 as an input becomes 1.
    for (auto [from, to] : pairs)
        if (v == from)
            return to;
    // An unlisted value goes on as it is, for the setter to accept or refuse.
    return v;
}
// Reversed by PortSize in readback.cpp: 16 becomes 2 here and is printed as 16 there. Change both
// together, or a saved parameter file no longer rebuilds the same register.
std::uint32_t PortSize(std::uint32_t v) { return Convert(v, {{32, 1}, {16, 2}, {8, 3}}); }
std::uint32_t SubBankCount(std::uint32_t v) { return Convert(v, {{1, 0}, {2, 1}, {4, 2}}); }
// Codes 0 to 4 stand for 4 shifted left by the code, so 32 becomes 3. The value 1000 is outside
// that pattern and is listed by itself as code 5.
std::uint32_t BlockSubBankSize(std::uint32_t v) {
    return Convert(v, {{4, 0}, {8, 1}, {16, 2}, {32, 3}, {64, 4}, {1000, 5}});
}

using Handler = void (*)(const char *option, const std::string &value);

// Peripheral timing pairs: the EMI2/EMI3 tag and the EMI4 tag.
template <int E23, int E4> void Peripheral(const char *option, const std::string &value) {
    // The two families number most of these items apart. Options such as oeactive, whose number is
    // shared, pass the same tag twice.
    Bank(option, value, Emi4() ? E4 : E23, Dec(value), kPeripheral);
}

// Peripheral items of EMI4 only.
template <int Tag> void Peripheral4(const char *option, const std::string &value) {
    if (!Emi4())
        return NotSupported(option);
    Bank(option, value, Tag, Dec(value), kPeripheral);
}

// SDRAM pairs: the EMI2/EMI3 tag and the EMI4 tag.
template <int E23, int E4> void Sdram(const char *option, const std::string &value) {
    Bank(option, value, Emi4() ? E4 : E23, Dec(value), kSdram);
}

template <int Tag> void Dram(const char *option, const std::string &value) {
    Bank(option, value, Tag, Dec(value), kDram);
}

// MPX items of EMI4 only.
template <int Tag> void Mpx(const char *option, const std::string &value) {
    if (!Emi4())
        return NotSupported(option);
    Bank(option, value, Tag, Dec(value), kMpx);
}

// Padlogic items of EMI2/EMI3.
template <int Tag> void Padlogic(const char *option, const std::string &value) {
    if (Emi4())
        return NotSupported(option);
    Block(option, value, Tag, Dec(value));
}

// Gencfg items: the warning unless the chip named is 4412; set on EMI4 only.
template <int Tag> void Gencfg(const char *option, const std::string &value) {
    // Warning and setting are separate decisions: a named chip other than 4412 draws the warning,
    // yet an EMI4 chip still gets the item set. ChipNumber 0 stands for no particular chip and
    // draws none.
    if (S().ChipNumber != 0 && S().ChipNumber != 4412)
        std::printf("%s: Warning: option -%s not supported by chip %s\n", kTool, option,
                    S().ChipName.c_str());
    if (!Emi4())
        return;
    std::uint32_t v = Dec(value);
    if (Tag == 12)
        v = BlockSubBankSize(v);
    // Tags 13 and 14 never store code 1: 0 stays 0, while 1 is stored as 2 and 2 as 3. General in
    // readback.cpp takes the 1 off again, so the two places have to agree.
    if ((Tag == 13 || Tag == 14) && v != 0)
        v += 1;
    Block(option, value, Tag, v);
}

void DeviceType(const char *option, const std::string &value) {
    if (!Emi4())
        return NotSupported(option);
    std::uint32_t v = Dec(value);
    // The refusal comes before anything is stored. The same low bits of the register tell the bank
    // kinds apart on reading back, where 2 marks SDRAM and 3 marks MPX, so other numbers would
    // turn the bank into something else.
    if (v != 1 && v != 4)
        return BankWarning(option, 1, value);
    Bank(option, value, 1167, v, kPeripheral);
}

void BurstSize(const char *option, const std::string &value) {
    if (!Emi4())
        return NotSupported(option);
    // A power of two becomes its exponent less one, so 16 is stored as 3. BurstSize in
    // readback.cpp reverses this with 2 << code.
    Bank(option, value, 1185,
         Convert(Dec(value), {{2, 0}, {4, 1}, {8, 2}, {16, 3}, {32, 4}, {64, 5}, {128, 6}}), kPeripheral);
}

void DataHoldDelay(const char *option, const std::string &value) {
    if (!Emi4())
        return NotSupported(option);
    Bank(option, value, 1187, Convert(Dec(value), {{1, 0}, {2, 1}}), kPeripheral);
}

void DataLatency(const char *option, const std::string &value) {
    if (!Emi4())
        return NotSupported(option);
    // 0 and 1 are refused here with warning type 1. A negative entry has become a very large
    // unsigned number, so it passes this test and is left to the setter.
    if (Dec(value) < 2)
        return BankWarning(option, 1, value);
    Bank(option, value, 1186, Dec(value), kPeripheral);
}

// -waitpolarity / -strobeonfalling: EMI4, by bank type; on SDRAM banks the edge of every SDRAM bank.
template <int PeripheralTag, int MpxTag> void EdgeOption(const char *option, const std::string &value) {
    if (!Emi4())
        return NotSupported(option);
    std::uint32_t v = Dec(value);
    // Peripheral and MPX banks keep the item under different tags, hence the two template
    // arguments. A DRAM or empty bank ignores the option without a message.
    switch (C().CurrentBankType()) {
    case kSdram: {
        int current = S().CurrentBank;
        int r = 0;
        for (int b = 0; b < S().Emi4BankCount; ++b) {
            if (C().Chip().GetBankType(b) != kSdram)
                continue;
            // The setter works on the current bank, so the loop points CurrentBank at one SDRAM
            // bank after the other and passes over banks of other kinds.
            S().CurrentBank = b;
            r = SetBank(option, 1189, v, kSdram);
        }
        // Put back before the warning is printed, so that the message names the bank the user
        // selected and later options still apply to it.
        S().CurrentBank = current;
        BankWarning(option, r, value);
        break;
    }
    case kPeripheral:
        Bank(option, value, PeripheralTag, v, kPeripheral);
        break;
    case kMpx:
        Bank(option, value, MpxTag, v, kMpx);
        break;
    default:
        break;
    }
}

void DataDriveDelay(const char *option, const std::string &value) {
    // The tag follows the bank type, so the type must be known before this option is handled. On
    // SDRAM the item exists for EMI3 alone; MPX and empty banks ignore the option without a
    // message.
    switch (C().CurrentBankType()) {
    case kDram:
        return OwnBank(option, value, 1050, Dec(value));
    case kSdram:
        if (!Emi3())
            return NotSupported(option);
        return OwnBank(option, value, 1126, Dec(value));
    case kPeripheral:
        return OwnBank(option, value, Emi4() ? 1165 : 1104, Dec(value));
    default:
        return;
    }
}

void LatchPoint(const char *option, const std::string &value) {
    switch (C().CurrentBankType()) {
    case kDram:
        return OwnBank(option, value, 1087, Dec(value));
    case kPeripheral:
        return OwnBank(option, value, Emi4() ? 1164 : 1103, Dec(value));
    default:
        return;
    }
}

void BusReleaseTime(const char *option, const std::string &value) {
    switch (C().CurrentBankType()) {
    case kDram:
        return OwnBank(option, value, 1084, Dec(value));
    case kSdram:
        return OwnBank(option, value, Emi4() ? 1190 : 1127, Dec(value));
    case kPeripheral:
        return OwnBank(option, value, Emi4() ? 1166 : 1105, Dec(value));
    case kMpx:
        // The MPX code is the value less one: 3 is stored as 2, and Mpx4 in readback.cpp adds the
        // 1 again.
        return OwnBank(option, value, 1151, Convert(Dec(value), {{1, 0}, {2, 1}, {3, 2}, {4, 3}}));
    default:
        return;
    }
}

void PrechargeTime(const char *option, const std::string &value) {
    switch (C().CurrentBankType()) {
    case kDram:
        return OwnBank(option, value, 1091, Dec(value));
    case kSdram:
        return OwnBank(option, value, Emi4() ? 1194 : 1133, Dec(value));
    default:
        return;
    }
}

// -refreshrasedge and -refreshtime: the DRAM RAS edge, or the SDRAM refresh time of any other bank.
void RefreshTime(const char *option, const std::string &value) {
    // Both option names lead here, so the bank and not the name decides what is set. On a DRAM
    // bank 2 is stored as code 1; for any other bank the SDRAM type is required.
    if (C().CurrentBankType() == kDram)
        return OwnBank(option, value, 1085, Convert(Dec(value), {{1, 0}, {2, 1}}));
    Bank(option, value, Emi4() ? 1196 : 1131, Dec(value), kSdram);
}

void RefreshInterval(const char *option, const std::string &value) {
    // DRAM banks of EMI2 and EMI3 have an item of their own. EMI4 instead sets one register of the
    // chip, whatever bank is current.
    if (!Emi4() && C().CurrentBankType() == kDram)
        return OwnBank(option, value, 1086, Dec(value));
    if (Emi3())
        return Bank(option, value, 1132, Dec(value), kSdram);
    if (Emi4()) {
        std::uint32_t v = Dec(value);
        // The limits keep the stored v - 1 between 7 and 4095, which fits the 12 bits that General
        // in readback.cpp reads: 4096 is stored as fff and printed as 4096 again.
        if (v < 8 || v > 4096)
            return InvalidEntry(value, option);
        char hex[16];
        // The register is set from text, so the number is written out in hexadecimal first; 16
        // characters hold any 32-bit value with its terminator.
        std::snprintf(hex, sizeof hex, "%x", static_cast<unsigned>(v - 1));
        C().PokeRegisterText(30, hex);
    }
}

void ShiftAmount(const char *option, const std::string &value) {
    switch (C().CurrentBankType()) {
    case kDram:
        return OwnBank(option, value, 1098, Dec(value));
    case kSdram:
        return OwnBank(option, value, 1135, Dec(value));
    default:
        return;
    }
}

void RasBits(const char *option, const std::string &value) {
    switch (C().CurrentBankType()) {
    case kDram:
        return OwnBank(option, value, 1088, Hex(value));
    case kSdram:
        return OwnBank(option, value, Emi4() ? 1193 : 1134, Hex(value));
    default:
        return;
    }
}

void PortSizeOption(const char *option, const std::string &value) {
    // Converted ahead of the switch because the three bank types that have the item share these
    // codes.
    std::uint32_t v = PortSize(Dec(value));
    switch (C().CurrentBankType()) {
    case kDram:
        return OwnBank(option, value, 1089, v);
    case kSdram:
        return OwnBank(option, value, 1137, v);
    case kPeripheral:
        return OwnBank(option, value, 1102, v);
    default:
        return;
    }
}

void Multibyte(const char *option, const std::string &value) {
    if (C().CurrentBankType() == kDram)
        OwnBank(option, value, 1094, Dec(value));
}

void SubBankSize(const char *option, const std::string &value) {
    std::uint32_t v = Dec(value);
    // The code depends on the bank type: 16 becomes 3 on a DRAM bank but 0 on an SDRAM bank, so
    // the conversion cannot move ahead of the switch.
    switch (C().CurrentBankType()) {
    case kDram:
        return OwnBank(option, value, 1096, Convert(v, {{256, 0}, {4, 2}, {16, 3}}));
    case kSdram:
        return OwnBank(option, value, Emi4() ? 1192 : 1138,
                       Convert(v, {{16, 0}, {32, 1}, {64, 2}, {128, 3}, {256, 4}}));
    default:
        return;
    }
}

void SubBanks(const char *option, const std::string &value) {
    std::uint32_t v = SubBankCount(Dec(value));
    switch (C().CurrentBankType()) {
    case kDram:
        return OwnBank(option, value, 1092, v);
    case kSdram:
        return OwnBank(option, value, Emi4() ? 1191 : 1139, v);
    default:
        return;
    }
}

// Whether the current bank may take items of the type: the incorrect-bank-type error or the
// locked-bank warning once, for rows that set several items.
bool Usable(const char *option, int type) {
    // The type is tested first, so a bank of the wrong type gives the error and the lock is not
    // looked at. The lock matters on EMI4 alone.
    if (C().CurrentBankType() != type) {
        OptionError("%s: Error: incorrect bank type for option -%s\n", kTool, option);
        return false;
    }
    return !(Emi4() && C().IsBankLocked());
}
// Goes straight to the chip without naming a required bank type, so the caller has to get true
// from Usable first.
int SetItem(int tag, std::uint32_t v) { return C().Chip().SetItemValue(tag, v, S().CurrentBank); }

// -latencymode and -caslatency set both latency items; only the second result is reported, under
// the other option's name.
void Latency(const char *option, const std::string &value, int first, int second, const char *reported) {
    if (Emi2())
        return NotSupported(option);
    if (!Usable(option, kSdram))
        return;
    std::uint32_t v = Dec(value);
    SetItem(first, v);
    BankWarning(reported, SetItem(second, v), value);
}

void LatencyMode(const char *option, const std::string &value) {
    // On EMI3 the order is 1143 then 1142 here and the reverse in CasLatency, so the reported
    // result belongs to the other option's item. On EMI4 both options set 1202 and then 1199.
    Latency(option, value, Emi4() ? 1202 : 1143, Emi4() ? 1199 : 1142, "caslatency");
}

void CasLatency(const char *option, const std::string &value) {
    Latency(option, value, Emi4() ? 1202 : 1142, Emi4() ? 1199 : 1143, "latencymode");
}

void WriteRecoveryTime(const char *option, const std::string &value) {
    // EMI4 refuses 0 here, ahead of the setter; on the other families 0 goes on to the item's own
    // check.
    if (Emi4() && Dec(value) == 0)
        return BankWarning(option, 1, value);
    Bank(option, value, Emi4() ? 1200 : 1144, Dec(value), kSdram);
}

template <int Tag> void SdramNotEmi2(const char *option, const std::string &value) {
    if (Emi2())
        return NotSupported(option);
    Bank(option, value, Tag, Dec(value), kSdram);
}

// -sdrammodereg: the word, then its fields. A latency field outside the latency items' range is
// refused before anything changes, so the word and the latency items never disagree.
void SdramModeReg(const char *option, const std::string &value) {
    if (!Usable(option, kSdram))
        return;
    std::uint32_t v = Hex(value);
    // Bits 4 to 6 are the latency, bit 3 the burst type and bits 0 to 2 the burst length: 0x33
    // gives latency 3, type 0 and length 3.
    std::uint32_t latency = v >> 4 & 7;
    // EMI2 sets no latency items below, so its word is not tested. EMI3 takes 1 to 4 and EMI4
    // takes 1 to 7, the most that three bits can hold.
    if (!Emi2() && (latency < 1 || (Emi3() && latency > 4)))
        return BankWarning(option, 1, value);
    int r = SetItem(1201, v);
    BankWarning(option, r, value);
    // The fields are set only once the word is accepted; otherwise they would describe a mode word
    // that was not stored.
    if (r != 0)
        return;
    if (!Emi2()) {
        SetItem(Emi4() ? 1202 : 1142, latency);
        SetItem(Emi4() ? 1199 : 1143, latency);
    }
    SetItem(1145, v >> 3 & 1);
    SetItem(1146, v & 7);
}

void Mpeg(const char *option, const std::string &value) {
    if (Emi4())
        return NotSupported(option);
    // On EMI3 the option can draw the warning but is still carried out. EMI4 has to return above,
    // because Block would set a Gencfg item there.
    if (Emi3())
        NotSupported(option);
    Block(option, value, 4, Dec(value));
}

void ClockEnable(const char *option, const std::string &value) {
    if (Emi4()) {
        // The text is judged as a hexadecimal number: 0 and 1 pass, while 10 counts as 0x10 and is
        // refused. The text itself, not the number, is then handed on.
        if (Hex(value) > 1)
            return InvalidEntry(value, option);
        C().PokeRegisterText(34, value);
        return;
    }
    if (S().ChipNumber != 0 && S().ChipNumber != 4410)
        NotSupported(option);
    Block(option, value, 9, Dec(value));
}

void ClockTristate(const char *option, const std::string &value) {
    if (Emi4())
        return NotSupported(option);
    if (S().ChipType != 3)
        NotSupported(option);
    Block(option, value, 10, Dec(value));
}

// The 4410 Padlogic items: the warning unless the chip named is 4410; not on EMI4.
template <int Tag> void Padlogic4410(const char *option, const std::string &value) {
    if (Emi4())
        return NotSupported(option);
    if (S().ChipNumber != 0 && S().ChipNumber != 4410)
        std::printf("%s: Warning: option -%s not supported by chip %s\n", kTool, option,
                    S().ChipName.c_str());
    std::uint32_t v = Dec(value);
    // Tag 8 holds a size and needs its code, so 64 is stored as 4; tag 7 goes in as typed.
    Block(option, value, Tag, Tag == 8 ? BlockSubBankSize(v) : v);
}

const std::map<std::string_view, Handler> &Handlers() {
    // Built on the first call and kept for the run. The keys view string literals, which end in a
    // null character; ParameterOption relies on that when it passes data() on as a C string.
    static const std::map<std::string_view, Handler> handlers = {
        {"accesstimeread", Peripheral<1108, 1169>},
        {"accesstimewrite", Peripheral<1107, 1177>},
        {"cse2timeread", Peripheral<1113, 1171>},
        {"cse1timeread", Peripheral<1112, 1170>},
        {"oee2timeread", Peripheral<1118, 1173>},
        {"oee1timeread", Peripheral<1116, 1172>},
        {"bee2timeread", Peripheral<1120, 1175>},
        {"bee1timeread", Peripheral<1122, 1174>},
        {"cse2timewrite", Peripheral<1115, 1179>},
        {"cse1timewrite", Peripheral<1114, 1178>},
        {"oee2timewrite", Peripheral<1119, 1181>},
        {"oee1timewrite", Peripheral<1117, 1180>},
        {"bee2timewrite", Peripheral<1121, 1183>},
        {"bee1timewrite", Peripheral<1123, 1182>},
        {"oeactive", Peripheral<1110, 1110>},
        {"csactive", Peripheral<1109, 1109>},
        {"devicetype", DeviceType},
        {"beactive", Peripheral<1111, 1111>},
        {"weuseoeconfig", Peripheral4<1162>},
        {"cyclenotphaseread", Peripheral4<1168>},
        {"burstsize", BurstSize},
        {"cyclenotphasewrite", Peripheral4<1176>},
        {"dataholddelay", DataHoldDelay},
        {"datalatency", DataLatency},
        {"burstmode", Peripheral4<1188>},
        {"waitpolarity", EdgeOption<1163, 1149>},
        {"strobeonfalling", EdgeOption<1184, 1148>},
        {"datadrivedelay", DataDriveDelay},
        {"latchpoint", LatchPoint},
        {"busreleasetime", BusReleaseTime},
        {"prechargetime", PrechargeTime},
        {"refreshrasedge", RefreshTime},
        {"refreshtime", RefreshTime},
        {"refreshinterval", RefreshInterval},
        {"shiftamount", ShiftAmount},
        {"rasbits", RasBits},
        {"portsize", PortSizeOption},
        {"multibyte", Multibyte},
        {"subbanksize", SubBankSize},
        {"subbanks", SubBanks},
        {"activatetowrite", Sdram<1141, 1198>},
        {"activatetoread", Sdram<1140, 1197>},
        {"case2time", Dram<1090>},
        {"case1time", Dram<1093>},
        {"rase2time", Dram<1099>},
        {"rase1time", Dram<1100>},
        {"castime", Dram<1097>},
        {"rastime", Dram<1095>},
        {"modesetdelay", Sdram<1128, 1195>},
        {"latencymode", LatencyMode},
        {"caslatency", CasLatency},
        {"writerecoverytime", WriteRecoveryTime},
        {"bursttype", SdramNotEmi2<1145>},
        {"burstlength", SdramNotEmi2<1146>},
        {"drambanks", Sdram<1136, 1136>},
        {"sdrammodereg", SdramModeReg},
        {"extendedmpx", Mpx<1150>},
        {"waitstatesframe", Mpx<1152>},
        {"waitstatesread", Mpx<1153>},
        {"waitstateswrite", Mpx<1154>},
        {"mpeg", Mpeg},
        {"mwait", Padlogic<5>},
        {"mshift0", Padlogic<0>},
        {"mshift1", Padlogic<1>},
        {"mshift2", Padlogic<2>},
        {"mshift3", Padlogic<3>},
        {"clockenable", ClockEnable},
        {"clocktristate", ClockTristate},
        {"subbanksize-padlogic", Padlogic4410<8>},
        {"bank3subdecode", Padlogic4410<7>},
        {"csb-type", Gencfg<1>},
        {"csa-type", Gencfg<0>},
        {"csd-type", Gencfg<3>},
        {"csc-type", Gencfg<2>},
        {"bank0addshift", Gencfg<5>},
        {"emi-wait", Gencfg<4>},
        {"bank2addshift", Gencfg<8>},
        {"bank1addshift", Gencfg<7>},
        {"bank4addshift", Gencfg<10>},
        {"bank3addshift", Gencfg<9>},
        {"bank5subbanksize", Gencfg<12>},
        {"bank5subdecode", Gencfg<11>},
        {"emi-reqGnt", Gencfg<14>},
        {"emi-ackreq", Gencfg<13>},
        {"bootindicator", Gencfg<16>},
        {"emi-intbusreq", Gencfg<15>},
        {"dack1", Gencfg<18>},
        {"dack0", Gencfg<17>},
    };
    return handlers;
}

} // namespace

bool IsParameterOption(std::string_view name) { return Handlers().count(name) != 0; }

int ParameterOption(OptionText name, OptionText value, OptionData) {
    // A null name becomes an empty view, which matches no row. A null value becomes an empty
    // string, which atoi reads as 0.
    auto it = Handlers().find(name ? std::string_view(*name) : std::string_view());
    if (it != Handlers().end())
        it->second(it->first.data(), value ? *value : std::string());
    // The result is 1 whether the name was unknown, the value refused or the item set, so a caller
    // learns nothing about success from it.
    return 1;
}

} // namespace qvemi

// The front end of qvemi: start-up, the option table and the handlers of the control options.
#include "qvemi/qvemi.h"

#include "support/base/envoptions.h"
#include "support/base/searchpath.h"
#include "support/cl/cl.h"
#include "support/cl/toolhooks.h"

#include <cstdlib>
#include <new>

namespace qvemi {
namespace {

constexpr int kStyle = kOptionCaseSensitive;
constexpr int kNormal = 7;
constexpr int kHidden = 4;

const ProgramDescription kDescription = {
    kTool,
    "QV",
    "QV memory configuration cmdline tool",
    "2.2",
    __DATE__ " " __TIME__,
    "1999-2002",
    "qvemi <filename> {-option}  Key: S=SDRAM D=DRAM P=Peripheral M=MPX",
    "QVEMIARG",
};
const char kTrailer[] = "A full option list is provided by the help option";

std::string Text(const OptionText &text) { return text ? *text : std::string(); }

// A copy of a text for the settings; a copy that cannot be made ends the run.
std::string Copy(const OptionText &text) {
    try {
        return Text(text);
    } catch (const std::bad_alloc &) {
        std::printf("%s: ERROR OUT OF MEMORY\n", kTool);
        std::fflush(stdout);
        std::exit(1);
    }
}

Settings &settings() { return tool().config.settings; }

// Decimal as atoi reads it.
int Decimal(const OptionText &value) { return std::atoi(Text(value).c_str()); }

void InvalidEntry(const OptionText &value, const char *option) {
    std::printf("%s: Warning: invalid %s entry for option %s\n", kTool, Text(value).c_str(), option);
}

void NotSupported(const char *option) {
    if (settings().ChipNumber != 0)
        std::printf("%s: Warning: option -%s not supported by chip %s\n", kTool, option,
                    settings().ChipName.c_str());
}

// -numofbanks and -base-address on a chip other than EMI4.
void ChipMessage(const char *option, const OptionText &value) {
    if (settings().ChipNumber != 0)
        std::printf("%s: %s: option -%s %s not supported by chip %s\n", kTool, "Error", option,
                    Text(value).c_str(), settings().ChipName.c_str());
    else
        std::printf("%s: Error: invalid %s entry as no chip selected\n", kTool, option);
}

bool Emi4() { return settings().ChipType == 4; }

// ---- callback rows ----

int UnknownOption(OptionText word, OptionText, OptionData) {
    std::printf("%s: Error: invalid use of command line option ('%s')\n", kTool, Text(word).c_str());
    return 2;
}

int NoArguments(OptionText, OptionText, OptionData) {
    printoptionhelp(kStyle, 1, optiontable().data());
    tool().Done = true;
    return 1;
}

int SyntaxError(OptionText text, OptionText, OptionData) {
    std::printf("%s: Error: in syntax, found in sting, s = %s\n", kTool, Text(text).c_str());
    return 2;
}

int VariableNotSet(OptionText name, OptionText, OptionData) {
    std::printf("%s: Error: environment variable %s has not been set\n", kTool, Text(name).c_str());
    return 1;
}

int UnreadableOptionFile(OptionText name, OptionText, OptionData) {
    std::printf("%s: Error: found in file = %s\n", kTool, Text(name).c_str());
    return 2;
}

int OutOfMemory(OptionText, OptionText, OptionData) {
    std::printf("%s: ERROR OUT OF MEMORY\n", kTool);
    std::fflush(stdout);
    std::exit(1);
}

// A file name: run through the command language at once.
int RunFile(OptionText name, OptionText, OptionData) {
    IncludeFile(Copy(name));
    return 1;
}

int EndOfOptions(OptionText, OptionText, OptionData) { return 1; }

// ---- control options ----

int ChipOption(OptionText, OptionText value, OptionData) {
    std::string text = Copy(value);
    int number = text == "emi2" || text == "EMI2"   ? 2
                 : text == "emi3" || text == "EMI3" ? 3
                 : text == "emi4" || text == "EMI4" ? 4
                                                    : std::atoi(text.c_str());
    Settings &s = settings();
    EmiChip &emi23 = tool().config.Emi23();
    s.ChipNumber = number;
    switch (number) {
    case 2:
    case 4408:
        s.ChipType = 2;
        break;
    case 4410:
        emi23.PadlogicOn = true;
        emi23.SetItemValue(9, 1, emi23.BlockNumber());
        [[fallthrough]];
    case 3:
    case 4406:
    case 4416:
        emi23.PadlogicOn = true;
        emi23.SetItemValue(10, 1, emi23.BlockNumber());
        s.ChipType = 3;
        break;
    case 4:
    case 4412:
        s.ChipType = 4;
        break;
    default:
        s.ChipNumber = 0;
        return 1;
    }
    s.ChipName = text;
    return 1;
}

int BankOption(OptionText, OptionText value, OptionData) {
    std::string text = Text(value);
    char c = text.empty() ? '\0' : text[0];
    Settings &s = settings();
    if (c >= '0' && c <= '3') {
        s.CurrentBank = c - '0';
    } else if (c == '4' || c == '5') {
        if (s.ChipType == 4 && s.Emi4BankCount != 4)
            s.CurrentBank = c - '0';
        else
            std::printf("%s: Error: invalid bank number %s, check chip option\n", kTool, text.c_str());
    } else {
        std::printf("%s: Error: unsupported bank number = %s\n", kTool, text.c_str());
    }
    return 1;
}

int TypeOption(OptionText, OptionText value, OptionData) {
    std::string text = Text(value);
    Tool &t = tool();
    Settings &s = settings();
    EmiChip &chip = t.config.Chip();
    auto notSupported = [&](const char *tail) {
        std::printf("%s: %s: option -%s %s not supported by chip %s%s\n", kTool, "Error", "type",
                    text.c_str(), s.ChipName.c_str(), tail);
    };
    auto bankWarning = [](const char *type) {
        std::printf("%s: Warning: %s should only be selected in banks 0/1\n", kTool, type);
    };
    if ((s.CurrentBank == 4 || s.CurrentBank == 5) && s.Emi4BankCount == 4) {
        std::printf("%s: Error: insufficient number of banks\n", kTool);
    } else if (text == "Peripheral" || text == "P" || text == "peripheral") {
        chip.SetBankType(s.CurrentBank, kPeripheral);
    } else if (text == "DRAM" || text == "D" || text == "dram") {
        if (s.ChipType == 4) {
            notSupported("");
        } else if (s.ChipNumber != 0 && s.CurrentBank >= 2) {
            notSupported(" in banks 2/3");
        } else {
            chip.SetBankType(s.CurrentBank, kDram);
            if (s.CurrentBank >= 2)
                bankWarning("DRAM");
        }
    } else if (text == "SDRAM" || text == "S" || text == "sdram") {
        if (s.ChipType == 2) {
            notSupported("");
            return 1;
        }
        chip.SetBankType(s.CurrentBank, kSdram);
        if (s.ChipType == 4)
            t.config.SetBankItem(1201, 34, kSdram, "default");
        if (s.CurrentBank >= 2 && s.ChipNumber != 4)
            bankWarning("SDRAM");
    } else if (text == "MPX" || text == "M" || text == "mpx") {
        if (s.ChipType == 4)
            chip.SetBankType(s.CurrentBank, kMpx);
        else
            notSupported("");
    } else {
        std::printf("%s: Error: unsupported type = %s\n", kTool, text.c_str());
    }
    return 1;
}

int RegnumOption(OptionText, OptionText value, OptionData) {
    int n = Decimal(value);
    if (n >= 0 && n <= 3)
        settings().RegNum = n;
    else
        std::printf("%s: Error: unsupported bank register number = %s\n", kTool, Text(value).c_str());
    return 1;
}

int RegvalueOption(OptionText, OptionText value, OptionData) {
    if (tool().config.SetBankRegister(Text(value)) != 0)
        InvalidEntry(value, "regvalue");
    return 1;
}

int NumofbanksOption(OptionText, OptionText value, OptionData) {
    int n = Decimal(value);
    if (n == 4)
        settings().Emi4BankCount = 4;
    else if (n == 6 && Emi4())
        settings().Emi4BankCount = 6;
    else if (n == 6)
        ChipMessage("numofbanks", value);
    else
        InvalidEntry(value, "numofbanks");
    return 1;
}

int BaseAddressOption(OptionText, OptionText value, OptionData) {
    if (Emi4())
        settings().BaseAddress = HexValue(Text(value));
    else
        ChipMessage("base-address", value);
    return 1;
}

int PadlogicOption(OptionText, OptionText value, OptionData) {
    if (Emi4())
        NotSupported("padlogic");
    else if (tool().config.PokeRegisterText(19, Text(value)) != 0)
        InvalidEntry(value, "padlogic");
    return 1;
}

int PadlogicOnOff(OptionText, OptionText, OptionData data) {
    bool on = data.word() != 0;
    if (Emi4())
        NotSupported(on ? "padlogic-on" : "padlogic-off");
    else
        tool().config.Emi23().PadlogicOn = on;
    return 1;
}

int GencfgOption(OptionText, OptionText value, OptionData) {
    if (Emi4())
        tool().config.PokeRegisterText(25, Text(value));
    else
        NotSupported("gencfg");
    return 1;
}

int LockOption(OptionText, OptionText value, OptionData) {
    if (!Emi4()) {
        NotSupported("lock");
        return 1;
    }
    std::uint32_t mask = HexValue(Text(value));
    if (mask > 63) {
        InvalidEntry(value, "lock");
        return 1;
    }
    settings().LockMask = mask;
    tool().config.PokeRegisterText(24, Text(value));
    return 1;
}

// -flashclksel, -sdramclksel, -mpxclksel: the register a clock select writes.
template <int Register> int ClockSelect(OptionText, OptionText value, OptionData) {
    const char *name = Register == 31 ? "flashclksel" : Register == 32 ? "sdramclksel" : "mpxclksel";
    if (!Emi4()) {
        NotSupported(name);
        return 1;
    }
    if (HexValue(Text(value)) > 2)
        InvalidEntry(value, name);
    else
        tool().config.PokeRegisterText(Register, Text(value));
    return 1;
}

int OutputOption(OptionText, OptionText value, OptionData) {
    tool().OutputPath = Copy(value);
    return 1;
}

int ProcNameOption(OptionText, OptionText value, OptionData) {
    tool().ProcName = Copy(value);
    return 1;
}

int PokeChangeOption(OptionText, OptionText value, OptionData) {
    tool().PokeName = Copy(value);
    return 1;
}

// -p: outside read mode the value is run as a command (the user's own procedure call).
int ProcedureOption(OptionText, OptionText value, OptionData) {
    if (tool().ReadMode)
        tool().ReadProcName = Copy(value);
    else
        RunProcedure(Copy(value));
    return 1;
}

constexpr OptionKind kValue = OptionNamedValue;
constexpr OptionKind kFlag = OptionFlag;

std::vector<OptionEntry> BuildTable() {
    // The binding order: a name that begins another name stands after it.
    return {
        {"bank", kValue, 0, BankOption, kNormal, "<0-3/5>|specify bank number"},
        {"base-address", kValue, 0, BaseAddressOption, kHidden,
         "<addr>|specify base address of EMI4.VCR (hex)"},
        {"chip", kValue, 0, ChipOption, kNormal, "<device>|specify chip device"},
        {"flashclksel", kValue, 0, ClockSelect<31>, kHidden, "<0-2>|EMI4: set flash clock ratio select"},
        {"gencfg", kValue, 0, GencfgOption, kHidden, "<value>|EMI4: enter Gencfg register value (hex)"},
        {"lock", kValue, 0, LockOption, kHidden, "<value>|EMI4: lock banks, bit n = bank n (hex)"},
        {"mpxclksel", kValue, 0, ClockSelect<33>, kHidden, "<0-2>|EMI4: set MPX clock ratio select"},
        {"numofbanks", kValue, 0, NumofbanksOption, kHidden, "<4/6>|set number of EMI4 banks"},
        {"o", kValue, 0, OutputOption, kNormal, "<file>|specify output file"},
        {"padlogic-on", kFlag, 1, PadlogicOnOff, kHidden, "|Padlogic: write the Padlogic register"},
        {"padlogic-off", kFlag, 0, PadlogicOnOff, kHidden, "|Padlogic: do not write the Padlogic register"},
        {"padlogic", kValue, 0, PadlogicOption, kHidden, "<value>|enter Padlogic register value (hex)"},
        {"poke-change", kValue, 0, PokeChangeOption, 6, "<name>|change output poke command to name"},
        {"proc-name", kValue, 0, ProcNameOption, kNormal, "<name>|specify procedure name"},
        {"p", kValue, 0, ProcedureOption, kNormal, "<name>|run procedure name"},
        {"regnum", kValue, 0, RegnumOption, kNormal, "<0-3>|select bank register number"},
        {"regvalue", kValue, 0, RegvalueOption, kNormal, "<value>|enter selected bank register value (hex)"},
        {"sdramclksel", kValue, 0, ClockSelect<32>, kHidden, "<0-2>|EMI4: set SDRAM clock ratio select"},
        {"type", kValue, 0, TypeOption, kNormal, "<type>|specify bank type (S/D/P/M)"},
        {nullptr, OptionUnknown, 0, UnknownOption, 0, nullptr},
        {nullptr, OptionNoArguments, 0, NoArguments, 0, nullptr},
        {nullptr, OptionSyntaxError, 0, SyntaxError, 0, nullptr},
        {nullptr, OptionEnvironmentNotSet, 0, VariableNotSet, 0, nullptr},
        {nullptr, OptionFileError, 0, UnreadableOptionFile, 0, nullptr},
        {nullptr, OptionPlainWord, 0, RunFile, 0, nullptr},
        {nullptr, OptionOutOfMemory, 0, OutOfMemory, 0, nullptr},
        {nullptr, OptionDescription, &kDescription, nullptr, kNormal, nullptr},
        {nullptr, OptionHelpNote, kTrailer, nullptr, kNormal, nullptr},
        {nullptr, OptionEnd, 0, EndOfOptions, 0, nullptr},
    };
}

} // namespace

Tool &tool() {
    static Tool instance;
    return instance;
}

const std::vector<OptionEntry> &optiontable() {
    static const std::vector<OptionEntry> table = BuildTable();
    return table;
}

int run(int argc, const char *const *argv) {
    InitSearchPath();
    clinit(ConsoleOutputHook, ConsoleMoreInput, nullptr);
    SetHelpVariables();
    int result = parseenvoptions(kStyle, argc > 0 ? argc - 1 : 0, argv + (argc > 0 ? 1 : 0), "QVEMIARG",
                                 optiontable().data());
    Tool &t = tool();
    // No words at all print the usage page (Done) and end well.
    if (result != 0 && !(result == 2 && t.Done))
        return 1;
    if (t.Done)
        return 0;
    if (!t.ReadMode)
        return WriteConfigurationFile(t.OutputPath) && !t.WriteFailed ? 0 : 1;
    return 0;
}

} // namespace qvemi

// The front end of qvemi: start-up, the option table and the handlers of the control options.
#include "qvemi/options.h"
#include "qvemi/readback.h"

#include "support/base/envoptions.h"
#include "support/base/searchpath.h"
#include "support/cl/cl.h"
#include "support/cl/toolhooks.h"

#include <cstdarg>
#include <cstdlib>
#include <map>
#include <new>
#include <string_view>

namespace qvemi {
namespace {

// Given to the parser and to the help printer alike, so both treat names such as emi-reqGnt as
// case-sensitive.
constexpr int kStyle = kOptionCaseSensitive;
// The groups are sums of 1, 2 and 4, the levels that printoptionhelp is called with: 1 for a run
// without words, 2 for help, 4 for z. So 7 holds all three levels, kHidden holds only the last,
// and kPages further down is 6, which holds 2 and 4.
constexpr int kNormal = 7;
constexpr int kHidden = 4;

// The version option prints several of these texts, and the closing rows put the whole structure
// into each table. The date and time are those at which this source was compiled. QVEMIARG is
// spelled out again in run, so a new name has to be entered in both places.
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

// An absent text becomes an empty one, so handlers can use the result without first testing for a
// value.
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

// The qualified call reaches the std::string version outside the unnamed namespace. Without the
// qualifier, lookup would stop at this overload and the function would call itself.
void InvalidEntry(const OptionText &value, const char *option) { qvemi::InvalidEntry(Text(value), option); }

// -numofbanks and -base-address on a chip other than EMI4.
void ChipMessage(const char *option, const OptionText &value) {
    // A ChipNumber of 0 means that no chip has been accepted, and the message then says so instead
    // of quoting the default chip name.
    if (settings().ChipNumber != 0)
        OptionError("%s: %s: option -%s %s not supported by chip %s\n", kTool, "Error", option, Text(value).c_str(),
                    settings().ChipName.c_str());
    else
        OptionError("%s: Error: invalid %s entry as no chip selected\n", kTool, option);
}

bool Emi4() { return settings().ChipType == 4; }

// ---- callback rows ----

int UnknownOption(OptionText word, OptionText, OptionData) {
    std::printf("%s: Error: invalid use of command line option ('%s')\n", kTool, Text(word).c_str());
    return 2;
}

int NoArguments(OptionText, OptionText, OptionData) {
    // The usage page counts as a complete run: Done makes run return 0 before an output file is
    // written.
    printoptionhelp(kStyle, 1, optiontable().data());
    tool().Done = true;
    return 1;
}

int SyntaxError(OptionText text, OptionText, OptionData) {
    std::printf("%s: Error: in syntax, found in sting, s = %s\n", kTool, Text(text).c_str());
    return 2;
}

int VariableNotSet(OptionText name, OptionText, OptionData) {
    // An unset variable is reported without setting Refused, and the result is 1 as for an
    // ordinary option, where the syntax and option file handlers return 2.
    std::printf("%s: Error: environment variable %s has not been set\n", kTool, Text(name).c_str());
    return 1;
}

int UnreadableOptionFile(OptionText name, OptionText why, OptionData) {
    std::printf("%s: Error: found in file = %s: %s\n", kTool, Text(name).c_str(), Text(why).c_str());
    return 2;
}

int OutOfMemory(OptionText, OptionText, OptionData) {
    std::printf("%s: ERROR OUT OF MEMORY\n", kTool);
    std::fflush(stdout);
    std::exit(1);
}

// A file name: run through the command language at once.
int RunFile(OptionText name, OptionText, OptionData) {
    // The name is entered in Inputs before the file runs, so commands in that file already find it
    // recorded there.
    tool().Inputs.Add(Copy(name), "script file");
    IncludeFile(Copy(name));
    return 1;
}

int EndOfOptions(OptionText, OptionText, OptionData) { return 1; }

// ---- control options ----

int ChipOption(OptionText, OptionText value, OptionData) {
    std::string text = Copy(value);
    // A name is taken in all lowercase or all uppercase; other text goes through atoi. So "4410"
    // gives 4410 and "3" gives 3, while "Emi4" gives 0 and ends in the default case.
    int number = text == "emi2" || text == "EMI2"   ? 2
                 : text == "emi3" || text == "EMI3" ? 3
                 : text == "emi4" || text == "EMI4" ? 4
                                                    : std::atoi(text.c_str());
    Settings &s = settings();
    EmiChip &emi23 = tool().config.Emi23();
    // Stored before the number has been recognised. The default case sets it back to 0, while
    // ChipType and ChipName keep what an earlier chip option gave them.
    s.ChipNumber = number;
    switch (number) {
    case 2:
    case 4408:
        s.ChipType = 2;
        break;
    // 4410 sets items 9 and 10 of the Padlogic block, the other EMI3 numbers set item 10 only. The
    // calls go straight to the EMI2/EMI3 chip, because ChipType may still name another kind at
    // this point.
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
        OptionError("%s: Error: unsupported chip = %s\n", kTool, text.c_str());
        return 1;
    }
    s.ChipName = text;
    return 1;
}

int BankOption(OptionText, OptionText value, OptionData) {
    std::string text = Text(value);
    // The first character alone picks the bank. Empty text becomes a zero character, which falls
    // through to the unsupported message.
    char c = text.empty() ? '\0' : text[0];
    Settings &s = settings();
    if (c >= '0' && c <= '3') {
        s.CurrentBank = c - '0';
    } else if (c == '4' || c == '5') {
        // Banks 4 and 5 need ChipType 4 and a bank count other than 4, so -chip and -numofbanks
        // have their effect only when they come before -bank. A refused number leaves the current
        // bank as it was.
        if (s.ChipType == 4 && s.Emi4BankCount != 4)
            s.CurrentBank = c - '0';
        else
            OptionError("%s: Error: invalid bank number %s, check chip option\n", kTool, text.c_str());
    } else {
        OptionError("%s: Error: unsupported bank number = %s\n", kTool, text.c_str());
    }
    return 1;
}

int TypeOption(OptionText, OptionText value, OptionData) {
    std::string text = Text(value);
    Tool &t = tool();
    Settings &s = settings();
    // The chip is taken from ChipType as it stands now, so -chip has to come before -type for the
    // new bank to land in the intended chip.
    EmiChip &chip = t.config.Chip();
    auto notSupported = [&](const char *tail) {
        OptionError("%s: %s: option -%s %s not supported by chip %s%s\n", kTool, "Error", "type", text.c_str(),
                    s.ChipName.c_str(), tail);
    };
    auto bankWarning = [](const char *type) {
        std::printf("%s: Warning: %s should only be selected in banks 0/1\n", kTool, type);
    };
    // BankOption does not select bank 4 or 5 while the count is 4, but the count can be lowered
    // afterwards, and CurrentBank then still points past the end. This test catches that order.
    if ((s.CurrentBank == 4 || s.CurrentBank == 5) && s.Emi4BankCount == 4) {
        OptionError("%s: Error: insufficient number of banks\n", kTool);
    } else if (text == "Peripheral" || text == "P" || text == "peripheral") {
        chip.SetBankType(s.CurrentBank, kPeripheral);
    } else if (text == "DRAM" || text == "D" || text == "dram") {
        // DRAM has three outcomes: EMI4 refuses it, a named chip refuses it from bank 2 up, and
        // without a named chip it is set there with a warning. Bank 2 after "-chip emi2" therefore
        // gets the message ending "in banks 2/3".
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
        // ChipType starts as 2, so SDRAM is also refused while no chip has been selected; the
        // message then gives the chip as "default".
        if (s.ChipType == 2) {
            notSupported("");
            return 1;
        }
        chip.SetBankType(s.CurrentBank, kSdram);
        // This has to follow SetBankType: SetBankItem takes the value only in a bank that is
        // already SDRAM, and a bank made later would start from its defaults again. For a locked
        // bank it prints the lock warning and leaves the item alone.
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
        OptionError("%s: Error: unsupported type = %s\n", kTool, text.c_str());
    }
    return 1;
}

int RegnumOption(OptionText, OptionText value, OptionData) {
    int n = Decimal(value);
    if (n >= 0 && n <= 3)
        settings().RegNum = n;
    else
        OptionError("%s: Error: unsupported bank register number = %s\n", kTool, Text(value).c_str());
    return 1;
}

int RegvalueOption(OptionText, OptionText value, OptionData) {
    // Writes to the bank and register chosen with -bank and -regnum, so those come first: bank 2
    // and register 1 on EMI2 mean tag 9. A locked EMI4 bank yields 0, so the lock warning is not
    // followed by an invalid entry message.
    if (tool().config.SetBankRegister(Text(value)) != 0)
        InvalidEntry(value, "regvalue");
    return 1;
}

int NumofbanksOption(OptionText, OptionText value, OptionData) {
    // Four is accepted with every chip type, six only with EMI4; six elsewhere gets the chip
    // message and other numbers get the invalid entry warning. The current bank is not moved when
    // the count drops.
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

// Pokes a whole word into tag 19. PokeRegisterText also sets PadlogicOn, so the register is
// written without a separate -padlogic-on; a later -padlogic-off drops the line from the output
// but keeps the word in the chip.
int PadlogicOption(OptionText, OptionText value, OptionData) {
    if (Emi4())
        NotSupported("padlogic");
    else if (tool().config.PokeRegisterText(19, Text(value)) != 0)
        InvalidEntry(value, "padlogic");
    return 1;
}

int PadlogicOnOff(OptionText, OptionText, OptionData data) {
    // Two table rows share this handler: the data is 1 for padlogic-on and 0 for padlogic-off.
    // Only the flag that WriteRegisters tests is changed, and the register contents stay.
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
    // One bit for each of six banks: "3f" is 63 and passes, "40" is 64 and is refused.
    if (mask > 63) {
        InvalidEntry(value, "lock");
        return 1;
    }
    // From here on IsBankLocked stops item and register writes to the banks in the mask, so -lock
    // belongs after the options that configure them. Finish later pokes the same mask into tag 23.
    settings().LockMask = mask;
    tool().config.PokeRegisterText(24, Text(value));
    return 1;
}

// -flashclksel, -sdramclksel, -mpxclksel: the register a clock select writes.
template <int Register> int ClockSelect(OptionText, OptionText value, OptionData) {
    // The template argument is the register tag, 31, 32 or 33, and it also decides which option
    // name the messages show.
    const char *name = Register == 31 ? "flashclksel" : Register == 32 ? "sdramclksel" : "mpxclksel";
    if (!Emi4()) {
        NotSupported(name);
        return 1;
    }
    // The selects are 0, 1 and 2. The test comes before the poke, so a larger value does not reach
    // the register; text without digits reads as 0.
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
    std::string name = Copy(value);
    // A refused name sets Refused directly and not through OptionError, so it makes the run fail
    // even when the option was typed in the interactive loop. The previous procedure name stays.
    if (CheckCommandName(name, "procedure"))
        tool().ProcName = name;
    else
        tool().Refused = true;
    return 1;
}

int PokeChangeOption(OptionText, OptionText value, OptionData) {
    std::string name = Copy(value);
    if (CheckCommandName(name, "poke command"))
        tool().PokeName = name;
    else
        tool().Refused = true;
    return 1;
}

// -p: outside read mode the value is run as a command (the user's own procedure call).
int ProcedureOption(OptionText, OptionText value, OptionData) {
    // What -p does depends on ReadMode at this moment: -read has to come earlier for the name to
    // be stored in ReadProcName instead of being run at once.
    if (!tool().ReadMode)
        RunProcedure(Copy(value));
    else if (std::string name = Copy(value); CheckCommandName(name, "procedure"))
        tool().ReadProcName = name;
    else
        tool().Refused = true;
    return 1;
}

constexpr OptionKind kValue = OptionNamedValue;
constexpr OptionKind kFlag = OptionFlag;
constexpr int kPages = 6;

// ---- help, version and the interactive options ----

const std::vector<OptionEntry> &HelpPage(std::string_view page);

int HelpOption(OptionText name, OptionText, OptionData) {
    Tool &t = tool();
    // Once a help or version page has ended the run, further help options on the same command line
    // print nothing.
    if (t.Done)
        return 1;
    std::string option = Text(name);
    // The option's own name selects the page, so a new help page needs a row in Rows and a list in
    // HelpPage under the same name.
    if (option == "help" || option == "z")
        printoptionhelp(kStyle, option == "z" ? 4 : 2, optiontable().data());
    else
        printoptionhelp(kStyle, 2, HelpPage(option).data());
    // Outside interactive mode Done ends the run before the final file is written. In interactive
    // mode it is false, so the configuration built up in the loop is still written at the end.
    t.Done = !t.Interactive;
    return 1;
}

int VersionOption(OptionText, OptionText, OptionData) {
    Tool &t = tool();
    if (t.Done)
        return 1;
    std::printf("%s\n", kDescription.title);
    std::printf("Version: %s %s\n", kDescription.version, kDescription.buildDate);
    std::printf("Copyright (c) %s %s\n", kDescription.years, kDescription.description);
    t.Done = !t.Interactive;
    return 1;
}

// Options of the interactive loop only; outside it their message.
bool InteractiveOnly(const char *option, const OptionText &value) {
    // Interactive is still true after the loop has ended, so these options also work when they
    // follow -i on the command line.
    if (tool().Interactive)
        return true;
    if (value)
        OptionError("%s: Error: -%s %s not valid as not in interactive mode\n", kTool, option, value->c_str());
    else
        OptionError("%s: Error: -%s not valid as not in interactive mode\n", kTool, option);
    return false;
}

int WriteNowOption(OptionText, OptionText value, OptionData) {
    // The mode is tested first, so outside interactive mode no write is tried. A failed write is
    // remembered in WriteFailed, which run tests along with the result of its own final write.
    if (InteractiveOnly("io", value) && !WriteConfigurationFile(Copy(value)))
        tool().WriteFailed = true;
    return 1;
}

int ShowConfigurationOption(OptionText, OptionText, OptionData) {
    if (!InteractiveOnly("icfg", std::nullopt))
        return 1;
    EmiConfiguration &c = tool().config;
    // Finish decides from the counts that CountBankTypes has just made, and WriteProcedure comes
    // last so that it finds the registers Finish has poked. Finish works on the chip itself and
    // not on a copy, so its values stay after the display.
    c.CountBankTypes();
    c.Finish();
    WriteProcedure(stdout);
    return 1;
}

int ResetOption(OptionText, OptionText, OptionData) {
    if (!InteractiveOnly("ireset", std::nullopt))
        return 1;
    EmiConfiguration &c = tool().config;
    // With an EMI4 count of 4, ResetBank would refuse banks 4 and 5 with an error, so the loop
    // stops at the count. Each bank keeps its type and gets default values; the general block and
    // the settings are not touched.
    int banks = settings().ChipType == 4 ? settings().Emi4BankCount : 4;
    for (int b = 0; b < banks; ++b)
        c.ResetBank(b);
    return 1;
}

int ReadOption(OptionText, OptionText value, OptionData) {
    Tool &t = tool();
    if (t.ReadMode) {
        OptionError("%s: Error: invalid use of the read option\n", kTool);
        return 1;
    }
    // The words read back are decoded by the chip's model: it is never guessed.
    if (settings().ChipNumber == 0) {
        OptionError("%s: Error: the chip must be named with -chip before -read\n", kTool);
        return 1;
    }
    // The file is not read yet: run or -iro does that through ReadFlow, so options that follow
    // -read are taken in first. With ReadMode set, -p stores a name and no longer runs a
    // procedure.
    t.ReadMode = true;
    t.ReadPath = Copy(value);
    t.Inputs.Add(*t.ReadPath, "read file");
    return 1;
}

int ReadNowOption(OptionText, OptionText value, OptionData) {
    Tool &t = tool();
    if (!InteractiveOnly("iro", value))
        return 1;
    bool ok = true;
    // Clearing the path keeps run, or another -iro, from reading the same file a second time.
    if (t.ReadPath) {
        ok = ReadFlow();
        t.ReadPath.reset();
    }
    // The write is the left operand, so the parameter file is attempted even when the reading has
    // failed; a failure of either one sets WriteFailed.
    if (!WriteParameterFile(Copy(value)) || !ok)
        t.WriteFailed = true;
    return 1;
}

int ParametersOption(OptionText, OptionText, OptionData) {
    Tool &t = tool();
    if (!InteractiveOnly("iparameters", std::nullopt))
        return 1;
    if (t.ReadMode) {
        OptionError("%s: Error: invalid use of the read/parameters option\n", kTool);
        return 1;
    }
    if (!ShowParameters())
        t.WriteFailed = true;
    return 1;
}

int DumpReadOption(OptionText, OptionText, OptionData) {
    DumpReadWords();
    return 1;
}

int DumpOption(OptionText, OptionText, OptionData) {
    tool().config.Emi23().Dump();
    return 1;
}

// The interactive loop: lines of options until "q", "quit" or the end of the input.
int InteractiveOption(OptionText, OptionText, OptionData) {
    Tool &t = tool();
    // Interactive stays set after the loop and admits the interactive options. InLoop is true only
    // while lines are being read, and tells OptionError that a mistake typed here must not make
    // the whole run fail.
    t.Interactive = true;
    t.InLoop = true;
    for (;;) {
        std::printf("> ");
        std::fflush(stdout);
        std::string line;
        // An int, because EOF has to stay distinct from every character value.
        int c = 0;
        while ((c = std::getchar()) != EOF && c != '\n')
            line += static_cast<char>(c);
        // A line that ends in carriage return and newline would otherwise not compare equal to "q"
        // or "quit".
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // A blank line does not end the loop, but the end of the input does. A last line without a
        // newline is still handled first, and the second EOF test then leaves the loop.
        if ((c == EOF && line.empty()) || line == "q" || line == "quit")
            break;
        parseoptionline(kStyle, line, optiontable().data());
        if (c == EOF)
            break;
    }
    t.InLoop = false;
    return 1;
}

// One row of the table: its name, kind and group, and the help text with the type letters (or
// "EMI4:", "Padlogic:", "Gencfg:") that the help pages leave out.
struct Row {
    const char *name;
    OptionKind kind;
    // Handed to the handler unchanged. It lets rows share a handler: padlogic-on and padlogic-off
    // differ only in the 1 or 0 given here.
    OptionData data;
    OptionHandler handler;
    int group;
    // The form is argument, bar, letters, colon, description; flags have no argument and no bar.
    // PageText depends on this form when it cuts the letters out.
    const char *help;
};

int P(OptionText name, OptionText value, OptionData data) { return ParameterOption(name, value, data); }

// Built on the first call and used for both the option table and the help pages. A name that is
// the beginning of another stands after it: bank after bank0addshift, subbanks after subbanksize,
// z after zdump. BuildTable passes the order on unchanged, so new rows should keep to this.
const std::vector<Row> &Rows() {
    static const std::vector<Row> rows = {
        {"accesstimeread", kValue, 1, P, kHidden, "<value>|P: set AccessTimeRead (cycles)"},
        {"accesstimewrite", kValue, 0, P, kHidden, "<value>|P: set AccessTimeWrite (cycles)"},
        {"activatetoread", kValue, 0, P, kHidden, "<value>|S: set ActivateToRead (cycles)"},
        {"activatetowrite", kValue, 1, P, kHidden, "<value>|S: set ActivateToWrite (cycles)"},
        {"bank0addshift", kValue, 1, P, kHidden, "<0/1>|Gencfg: bank 0 address shift (0=disable 1=enable)"},
        {"bank1addshift", kValue, 0, P, kHidden, "<0/1>|Gencfg: bank 1 address shift (0=disable 1=enable)"},
        {"bank2addshift", kValue, 1, P, kHidden, "<0/1>|Gencfg: bank 2 address shift (0=disable 1=enable)"},
        {"bank3addshift", kValue, 0, P, kHidden, "<0/1>|Gencfg: bank 3 address shift (0=disable 1=enable)"},
        {"bank4addshift", kValue, 1, P, kHidden, "<0/1>|Gencfg: bank 4 address shift (0=disable 1=enable)"},
        {"bank3subdecode", kValue, 0, P, kHidden, "<0/1>|Padlogic: bank 3 sub-decoding (0=disable 1=enable)"},
        {"bank5subbanksize", kValue, 1, P, kHidden,
         "<size>|Gencfg: bank 5 sub-bank size 4/8/16/32/64/1000 (Mbit)"},
        {"bank5subdecode", kValue, 0, P, kHidden, "<0/1>|Gencfg: bank 5 sub-decoding (0=disable 1=enable)"},
        {"bank", kValue, 0, BankOption, kNormal, "<0-3/5>|specify bank number"},
        {"base-address", kValue, 0, BaseAddressOption, kHidden,
         "<addr>|specify base address of EMI4.VCR (hex)"},
        {"beactive", kValue, 0, P, kHidden, "<0-3>|P: set BEactive (0=inactive 1=read 2=write 3=both)"},
        {"bee1timeread", kValue, 0, P, kHidden, "<value>|P: set BEe1TimeRead (phases)"},
        {"bee2timeread", kValue, 1, P, kHidden, "<value>|P: set BEe2TimeRead (phases)"},
        {"bee1timewrite", kValue, 0, P, kHidden, "<value>|P: set BEe1TimeWrite (phases)"},
        {"bee2timewrite", kValue, 1, P, kHidden, "<value>|P: set BEe2TimeWrite (phases)"},
        {"bootindicator", kValue, 1, P, kHidden, "<0/1>|Gencfg: boot indicator (0=boot mode 1=normal)"},
        {"burstlength", kValue, 0, P, kHidden, "<value>|S: set BurstLength"},
        {"burstmode", kValue, 0, P, kHidden, "<0/1>|P: set BurstMode, EMI4 (1=synchronous flash burst)"},
        {"burstsize", kValue, 1, P, kHidden, "<bytes>|P: set BurstSize, EMI4 (2/4/8/16/32/64/128 bytes)"},
        {"bursttype", kValue, 1, P, kHidden, "<0/1>|S: set BurstType"},
        {"busreleasetime", kValue, 1, P, kHidden, "<value>|S/D/P/M: set BusReleaseTime (cycles)"},
        {"case1time", kValue, 0, P, kHidden, "<value>|D: set CASe1Time (phases)"},
        {"case2time", kValue, 1, P, kHidden, "<value>|D: set CASe2Time (phases)"},
        {"caslatency", kValue, 1, P, kHidden, "<value>|S: set CASLatency (cycles)"},
        {"castime", kValue, 1, P, kHidden, "<value>|D: set CASTime (cycles)"},
        {"chip", kValue, 0, ChipOption, kNormal, "<device>|specify chip device"},
        {"clockenable", kValue, 1, P, kHidden,
         "<0/1>|Padlogic: SDRAM clock (0=disable 1=enable); EMI4: clock enable"},
        {"clocktristate", kValue, 0, P, kHidden, "<0/1>|Padlogic: SDRAM clock tristate (0=yes 1=no)"},
        {"csactive", kValue, 0, P, kHidden, "<0-3>|P: set CSactive (0=inactive 1=read 2=write 3=both)"},
        {"csa-type", kValue, 0, P, kHidden, "<0/1>|Gencfg: CSA type (0=other 1=bank 0 SDRAM)"},
        {"csb-type", kValue, 1, P, kHidden, "<0/1>|Gencfg: CSB type (0=other 1=bank 0 SDRAM)"},
        {"csc-type", kValue, 0, P, kHidden, "<0/1>|Gencfg: CSC type (0=other 1=bank 0 sub-decoded SDRAM)"},
        {"csd-type", kValue, 1, P, kHidden, "<0/1>|Gencfg: CSD type (0=other 1=bank 0 sub-decoded SDRAM)"},
        {"cse1timeread", kValue, 0, P, kHidden, "<value>|P: set CSe1TimeRead (phases)"},
        {"cse2timeread", kValue, 1, P, kHidden, "<value>|P: set CSe2TimeRead (phases)"},
        {"cse1timewrite", kValue, 0, P, kHidden, "<value>|P: set CSe1TimeWrite (phases)"},
        {"cse2timewrite", kValue, 1, P, kHidden, "<value>|P: set CSe2TimeWrite (phases)"},
        {"cyclenotphaseread", kValue, 0, P, kHidden,
         "<0/1>|P: set CycleNotPhaseRead, EMI4 (0=phases 1=cycles)"},
        {"cyclenotphasewrite", kValue, 0, P, kHidden,
         "<0/1>|P: set CycleNotPhaseWrite, EMI4 (0=phases 1=cycles)"},
        {"dack0", kValue, 0, P, kHidden, "<0/1>|Gencfg: DAck0 (0=normal 1=enable)"},
        {"dack1", kValue, 1, P, kHidden, "<0/1>|Gencfg: DAck1 (0=normal 1=enable)"},
        {"datadrivedelay", kValue, 1, P, kHidden, "<value>|S/D/P: set DataDriveDelay (phases)"},
        {"dataholddelay", kValue, 1, P, kHidden, "<1/2>|P: set DataHoldDelay, EMI4 (cycles)"},
        {"datalatency", kValue, 0, P, kHidden, "<value>|P: set Datalatency, EMI4 (flash clock cycles)"},
        {"devicetype", kValue, 1, P, kHidden, "<1/4>|P: set DeviceType, EMI4 (1=normal 4=burst flash)"},
        {"drambanks", kValue, 0, P, kHidden, "<0/1>|S: set DramBanks (0=2 banks 1=4 banks)"},
        {"emi-ackreq", kValue, 0, P, kHidden, "<0-2>|Gencfg: acknowledge/request retime stages"},
        {"emi-intbusreq", kValue, 0, P, kHidden,
         "<0/1>|Gencfg: internal bus request control (0=disable 1=enable)"},
        {"emi-reqGnt", kValue, 1, P, kHidden, "<0-2>|Gencfg: request/grant retime stages"},
        {"emi-wait", kValue, 0, P, kHidden, "<0-3>|Gencfg: wait-not-ready retime stages"},
        {"extendedmpx", kValue, 1, P, kHidden, "<0/1>|M: set ExtendedMPX (0=standard 1=superset opcodes)"},
        {"flashclksel", kValue, 0, ClockSelect<31>, kHidden, "<0-2>|EMI4: set flash clock ratio select"},
        {"gencfg", kValue, 0, GencfgOption, kHidden, "<value>|EMI4: enter Gencfg register value (hex)"},
        {"help-dram", kFlag, 0, HelpOption, kPages, "display the DRAM options"},
        {"help-emi4", kFlag, 0, HelpOption, kPages, "display the EMI4 options"},
        {"help-gencfg", kFlag, 0, HelpOption, kPages, "display the Gencfg options"},
        {"help-mpx", kFlag, 0, HelpOption, kPages, "display the MPX options"},
        {"help-padlogic", kFlag, 0, HelpOption, kPages, "display the Padlogic options"},
        {"help-peripheral", kFlag, 0, HelpOption, kPages, "display the Peripheral options"},
        {"help-sdram", kFlag, 0, HelpOption, kNormal, "display the SDRAM options"},
        {"help", kFlag, 0, HelpOption, kNormal, "display the options"},
        {"icfg", kFlag, 0, ShowConfigurationOption, kPages, "interactive: show the configuration procedure"},
        {"io", kValue, 0, WriteNowOption, kPages, "<file>|interactive: write the configuration file now"},
        {"iro", kValue, 0, ReadNowOption, kPages,
         "<file>|interactive: read back and write the parameter file"},
        {"iparameters", kFlag, 0, ParametersOption, kPages,
         "interactive: show the parameters of the configuration"},
        {"ireset", kFlag, 0, ResetOption, kPages, "interactive: reset every bank to its defaults"},
        {"i", kFlag, 0, InteractiveOption, kNormal, "enter interactive mode (exit=q/quit)"},
        {"latchpoint", kValue, 0, P, kHidden, "<value>|D/P: set LatchPoint"},
        {"latencymode", kValue, 0, P, kHidden, "<value>|S: set LatencyMode (cycles)"},
        {"lock", kValue, 0, LockOption, kHidden, "<value>|EMI4: lock banks, bit n = bank n (hex)"},
        {"mpeg", kValue, 1, P, kHidden, "<0/1>|Padlogic: MPEG strobes (0=disable 1=enable)"},
        {"mwait", kValue, 0, P, kHidden, "<0/1>|Padlogic: memory wait (0=asynchronous 1=synchronous)"},
        {"mshift0", kValue, 1, P, kHidden, "<0/1>|Padlogic: bank 0 memory shift (0=disable 1=enable)"},
        {"mshift1", kValue, 0, P, kHidden, "<0/1>|Padlogic: bank 1 memory shift (0=disable 1=enable)"},
        {"mshift2", kValue, 1, P, kHidden, "<0/1>|Padlogic: bank 2 memory shift (0=disable 1=enable)"},
        {"mshift3", kValue, 0, P, kHidden, "<0/1>|Padlogic: bank 3 memory shift (0=disable 1=enable)"},
        {"modesetdelay", kValue, 1, P, kHidden, "<value>|S: set ModeSetDelay (cycles)"},
        {"mpxclksel", kValue, 0, ClockSelect<33>, kHidden, "<0-2>|EMI4: set MPX clock ratio select"},
        {"multibyte", kValue, 0, P, kHidden, "<0/1>|D: set Multibyte (0=disable 1=enable)"},
        {"numofbanks", kValue, 0, NumofbanksOption, kHidden, "<4/6>|set number of EMI4 banks"},
        {"oeactive", kValue, 1, P, kHidden, "<0-3>|P: set OEactive (0=inactive 1=read 2=write 3=both)"},
        {"oee1timeread", kValue, 0, P, kHidden, "<value>|P: set OEe1TimeRead (phases)"},
        {"oee2timeread", kValue, 1, P, kHidden, "<value>|P: set OEe2TimeRead (phases)"},
        {"oee1timewrite", kValue, 0, P, kHidden, "<value>|P: set OEe1TimeWrite (phases)"},
        {"oee2timewrite", kValue, 1, P, kHidden, "<value>|P: set OEe2TimeWrite (phases)"},
        {"o", kValue, 0, OutputOption, kNormal, "<file>|specify output file"},
        {"padlogic-on", kFlag, 1, PadlogicOnOff, kHidden, "Padlogic: write the Padlogic register"},
        {"padlogic-off", kFlag, 0, PadlogicOnOff, kHidden, "Padlogic: do not write the Padlogic register"},
        {"padlogic", kValue, 0, PadlogicOption, kHidden, "<value>|enter Padlogic register value (hex)"},
        {"portsize", kValue, 1, P, kHidden, "<32/16/8>|S/D/P: set PortSize (bits)"},
        {"poke-change", kValue, 0, PokeChangeOption, kPages, "<name>|change output poke command to name"},
        {"prechargetime", kValue, 0, P, kHidden, "<value>|S/D: set PrechargeTime (cycles)"},
        {"proc-name", kValue, 0, ProcNameOption, kNormal, "<name>|specify procedure name"},
        {"p", kValue, 0, ProcedureOption, kNormal, "<name>|run procedure name"},
        {"rasbits", kValue, 0, P, kHidden, "<value>|S/D: set RASBits (hex)"},
        {"rase1time", kValue, 0, P, kHidden, "<value>|D: set RASe1Time (phases)"},
        {"rase2time", kValue, 1, P, kHidden, "<value>|D: set RASe2Time (phases)"},
        {"rastime", kValue, 0, P, kHidden, "<value>|D: set RASTime (cycles)"},
        {"regnum", kValue, 0, RegnumOption, kNormal, "<0-3>|select bank register number"},
        {"regvalue", kValue, 0, RegvalueOption, kNormal, "<value>|enter selected bank register value (hex)"},
        {"refreshinterval", kValue, 0, P, kHidden, "<value>|S/D: set RefreshInterval (cycles); EMI4: 8-4096"},
        {"refreshrasedge", kValue, 1, P, kHidden, "<1/2>|D: set RefreshRASedge (cycles)"},
        {"refreshtime", kValue, 1, P, kHidden, "<value>|S: set RefreshTime (cycles)"},
        {"read", kValue, 0, ReadOption, kNormal, "<file>|read EMI poke file for parameters"},
        {"sdramclksel", kValue, 0, ClockSelect<32>, kHidden, "<0-2>|EMI4: set SDRAM clock ratio select"},
        {"sdrammodereg", kValue, 1, P, kHidden, "<value>|S: set SdramModeReg (hex)"},
        {"shiftamount", kValue, 1, P, kHidden, "<value>|S/D: set ShiftAmount"},
        {"strobeonfalling", kValue, 0, P, kHidden,
         "<0/1>|S/P/M: set Strobeonfalling, EMI4 (0=rising 1=falling edge)"},
        {"subbanksize-padlogic", kValue, 1, P, kHidden,
         "<size>|Padlogic: sub-bank size 4/8/16/32/64/1000 (Mbit)"},
        {"subbanksize", kValue, 1, P, kHidden, "<value>|S/D: D=256(k)/1/4/16 S=16/32/64/128/256 (M)"},
        {"subbanks", kValue, 0, P, kHidden, "<1/2/4>|S/D: set SubBanks"},
        {"type", kValue, 0, TypeOption, kNormal, "<type>|specify bank type (S/D/P/M)"},
        {"v", kFlag, 0, VersionOption, kNormal, "display version"},
        {"waitpolarity", kValue, 1, P, kHidden,
         "<0/1>|S/P/M: set WaitPolarity, EMI4 (0=active high 1=active low)"},
        {"weuseoeconfig", kValue, 1, P, kHidden, "<0/1>|P: set WEuseOEconfig, EMI4 (0=low 1=high)"},
        {"writerecoverytime", kValue, 0, P, kHidden, "<value>|S: set WriteRecoveryTime (cycles)"},
        {"waitstatesframe", kValue, 0, P, kHidden, "<value>|M: set WaitStatesFrame"},
        {"waitstatesread", kValue, 1, P, kHidden, "<value>|M: set WaitstatesRead"},
        {"waitstateswrite", kValue, 0, P, kHidden, "<value>|M: set WaitstatesWrite"},
        {"zdump-r", kFlag, 0, DumpReadOption, kHidden, "dump the register words read back"},
        {"zdump", kFlag, 0, DumpOption, kHidden, "dump the EMI2/EMI3 chip"},
        {"z", kFlag, 0, HelpOption, kHidden, "display hidden options"},
    };
    return rows;
}

// The closing rows of every table: the callbacks, the description, the trailer and the end.
void AppendClosingRows(std::vector<OptionEntry> &table, bool callbacks) {
    // The help pages are only printed, not parsed with, so they go without the callbacks and the
    // trailer.
    if (callbacks) {
        table.push_back({nullptr, OptionUnknown, 0, UnknownOption, 0, nullptr});
        table.push_back({nullptr, OptionNoArguments, 0, NoArguments, 0, nullptr});
        table.push_back({nullptr, OptionSyntaxError, 0, SyntaxError, 0, nullptr});
        table.push_back({nullptr, OptionEnvironmentNotSet, 0, VariableNotSet, 0, nullptr});
        table.push_back({nullptr, OptionFileError, 0, UnreadableOptionFile, 0, nullptr});
        table.push_back({nullptr, OptionPlainWord, 0, RunFile, 0, nullptr});
        table.push_back({nullptr, OptionOutOfMemory, 0, OutOfMemory, 0, nullptr});
    }
    table.push_back({nullptr, OptionDescription, &kDescription, nullptr, kNormal, nullptr});
    if (callbacks)
        table.push_back({nullptr, OptionHelpNote, kTrailer, nullptr, kNormal, nullptr});
    // Tables are handed over as bare pointers without a length, so this row has to be the last
    // one.
    table.push_back({nullptr, OptionEnd, 0, EndOfOptions, 0, nullptr});
}

std::vector<OptionEntry> BuildTable() {
    std::vector<OptionEntry> table;
    for (const Row &row : Rows())
        table.push_back({row.name, row.kind, row.data, row.handler, row.group, row.help});
    AppendClosingRows(table, true);
    return table;
}

// A help text without its type letters: what follows the letters' colon.
const char *PageText(const char *help) {
    static std::vector<std::string> texts; // kept for the tables' lifetime
    std::string text = help;
    std::size_t bar = text.find('|');
    // For "<value>|P: set AccessTimeRead (cycles)" the bar is at 7, so start is 8 and the colon is
    // found at 9. Erasing the three characters from 8 on leaves "<value>|set AccessTimeRead
    // (cycles)".
    std::size_t start = bar == std::string::npos ? 0 : bar + 1;
    std::size_t colon = text.find(": ", start);
    // Eight is the length of "Padlogic", the longest label to be cut. A colon further along
    // belongs to the text and stays, as after "interactive", which has eleven letters.
    if (colon != std::string::npos && colon - start <= 8)
        text.erase(start, colon + 2 - start);
    texts.push_back(text);
    return texts.back().c_str();
}

// The seven help pages: the options of a bank type or block, in group 6, texts without letters.
const std::vector<OptionEntry> &HelpPage(std::string_view page) {
    // A name has to match a row exactly; one that matches none adds no line and gives no message.
    // The order within a list is the order of the rows on that page.
    static const std::map<std::string_view, std::vector<std::string_view>> lists = {
        {"help-sdram",
         {"activatetoread",  "activatetowrite", "burstlength",    "bursttype",     "busreleasetime",
          "caslatency",      "clockenable",     "datadrivedelay", "drambanks",     "latencymode",
          "modesetdelay",    "poke-change",     "portsize",       "prechargetime", "rasbits",
          "refreshinterval", "refreshtime",     "shiftamount",    "sdramclksel",   "sdrammodereg",
          "strobeonfalling", "subbanksize",     "subbanks",       "type",          "writerecoverytime"}},
        {"help-dram",
         {"case1time", "case2time", "castime", "datadrivedelay", "latchpoint", "multibyte", "poke-change",
          "portsize", "prechargetime", "rasbits", "rase1time", "rase2time", "rastime", "refreshinterval",
          "refreshrasedge", "shiftamount", "subbanksize", "subbanks", "type"}},
        {"help-mpx",
         {"busreleasetime", "clockenable", "extendedmpx", "mpxclksel", "poke-change", "type",
          "strobeonfalling", "waitpolarity", "waitstatesframe", "waitstatesread", "waitstateswrite"}},
        {"help-peripheral", {"accesstimeread", "accesstimewrite",   "beactive",
                             "bee1timeread",   "bee2timeread",      "bee1timewrite",
                             "bee2timewrite",  "burstmode",         "burstsize",
                             "busreleasetime", "clockenable",       "csactive",
                             "cse1timeread",   "cse2timeread",      "cse1timewrite",
                             "cse2timewrite",  "cyclenotphaseread", "cyclenotphasewrite",
                             "datadrivedelay", "dataholddelay",     "datalatency",
                             "devicetype",     "flashclksel",       "latchpoint",
                             "oeactive",       "oee1timeread",      "oee2timeread",
                             "oee1timewrite",  "oee2timewrite",     "poke-change",
                             "portsize",       "strobeonfalling",   "type",
                             "waitpolarity",   "weuseoeconfig"}},
        {"help-padlogic",
         {"bank3subdecode", "clockenable", "clocktristate", "mpeg", "mwait", "mshift0", "mshift1", "mshift2",
          "mshift3", "padlogic-on", "padlogic-off", "padlogic", "subbanksize-padlogic"}},
        {"help-emi4",
         {"base-address", "clockenable", "flashclksel", "gencfg", "help-gencfg", "help-mpx", "lock",
          "mpxclksel", "numofbanks", "refreshinterval", "sdramclksel"}},
        {"help-gencfg",
         {"bank0addshift", "bank1addshift", "bank2addshift", "bank3addshift", "bank4addshift",
          "bank5subbanksize", "bank5subdecode", "bootindicator", "csa-type", "csb-type", "csc-type",
          "csd-type", "dack0", "dack1", "emi-ackreq", "emi-intbusreq", "emi-reqGnt", "emi-wait", "gencfg"}},
    };
    static std::map<std::string_view, std::vector<OptionEntry>> pages;
    auto found = pages.find(page);
    if (found != pages.end())
        return found->second;
    std::vector<OptionEntry> table;
    auto list = lists.find(page);
    if (list != lists.end()) {
        for (std::string_view name : list->second) {
            for (const Row &row : Rows()) {
                if (name != row.name)
                    continue;
                // The row's own text serves S/D and EMI4 together, and cutting its first letters
                // would still leave "EMI4: 8-4096" at the end. The EMI4 page therefore gets its
                // own text, with the range in the place of the argument.
                const char *help = page == "help-emi4" && name == "refreshinterval"
                                       ? "<8-4096>|set Refresh Interval (cycles)"
                                       : PageText(row.help);
                // Rows are entered in group 6 whatever their own group is. Most are in the hidden
                // group 4, which does not contain the level 2 that HelpOption prints a page with.
                table.push_back({row.name, row.kind, row.data, row.handler, kPages, help});
            }
        }
    }
    AppendClosingRows(table, false);
    return pages.emplace(page, std::move(table)).first->second;
}

} // namespace

void InvalidEntry(const std::string &value, const char *option) {
    // Only a warning: Refused is not set, so the run carries on and still writes its output.
    std::printf("%s: Warning: invalid %s entry for option %s\n", kTool, value.c_str(), option);
}

void NotSupported(const char *option) {
    Settings &s = tool().config.settings;
    // Nothing is printed while no chip is named, and in neither case is the run marked as refused.
    if (s.ChipNumber != 0)
        std::printf("%s: Warning: option -%s not supported by chip %s\n", kTool, option, s.ChipName.c_str());
}

Tool &tool() {
    static Tool instance;
    return instance;
}

void OptionError(const char *format, ...) {
    va_list arguments;
    va_start(arguments, format);
    std::vprintf(format, arguments);
    va_end(arguments);
    // On the command line a mistake makes run return 1 without the final write; in the interactive
    // loop the user can put it right with the next line.
    if (!tool().InLoop)
        tool().Refused = true;
}

const std::vector<OptionEntry> &optiontable() {
    // Built once and not changed afterwards, so pointers taken with data() stay valid for the
    // whole run.
    static const std::vector<OptionEntry> table = BuildTable();
    return table;
}

int run(int argc, const char *const *argv) {
    // Handlers run while the words are being parsed, and a script file or -p uses the command
    // language at once, so the set-up and the command registration have to come before
    // parseenvoptions.
    InitSearchPath();
    clinit(ConsoleOutputHook, ConsoleMoreInput, nullptr);
    RegisterCommands();
    SetHelpVariables();
    // The program name is skipped. An argc of 0 passes a count of 0 and not -1.
    int result = parseenvoptions(kStyle, argc > 0 ? argc - 1 : 0, argv + (argc > 0 ? 1 : 0), "QVEMIARG",
                                 optiontable().data());
    Tool &t = tool();
    // No words at all print the usage page (Done) and end well.
    if (result != 0 && !(result == 2 && t.Done))
        return 1;
    // Done is tested before Refused, so a printed help or version page ends with 0 even if another
    // option was refused.
    if (t.Done)
        return 0;
    if (t.Refused)
        return 1;
    // The write comes before the WriteFailed test, so a failed -io earlier on does not prevent the
    // final file; it only changes the exit code to 1.
    if (!t.ReadMode)
        return WriteConfigurationFile(t.OutputPath) && !t.WriteFailed ? 0 : 1;
    bool ok = true;
    // The path is empty when -iro has already done the reading; the parameter file is written all
    // the same.
    if (t.ReadPath)
        ok = ReadFlow();
    // With ok as the left operand, a failed read would skip the parameter file.
    ok = WriteParameterFile(t.OutputPath) && ok;
    return ok && !t.WriteFailed ? 0 : 1;
}

} // namespace qvemi

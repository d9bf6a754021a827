// Reading configuration procedures back: the run of a procedure with the tool's own `poke` command
// into a procedure in normal form, its reading, and the parameter file of `emi` commands that
// rebuilds the configuration; and the `emi` command that such files use.
#include "qvemi/readback.h"
#include "qvemi/options.h"
#include "qvemi/readers.h"

#include "support/base/numbers.h"
#include "support/base/replacefile.h"
#include "support/cl/cl.h"

#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>

namespace qvemi {
namespace {

// Carries a configuration from poke commands back to option lines. ReadFlow runs the user's
// procedure while PokeStream points at a temporary file, so PokeCommand records plain numeric
// pokes there. ReadBack has a reader turn such a file into BankWords and GeneralWords, and
// ParameterWriter decodes these into emi lines, which EmiCommand can later feed through the
// ordinary option table. ReadFlow and WriteParameterFile share the data behind readdata(), so the
// read has to come first; ShowParameters uses data of its own. RegisterCommands must run before
// any text that uses the two commands.
constexpr int kStyle = kOptionCaseSensitive;

// The temporary procedure of a read, removed on every path out of the program (also by exit after
// a command-language error). A plain array: it must outlive every destructor run at exit.
char temporary[4096];

void RemoveTemporary() {
    // An empty first character means that there is nothing to remove. Clearing it after the
    // removal makes a second call do nothing, so a direct call and the one at exit can both
    // happen.
    if (temporary[0] != '\0') {
        std::remove(temporary);
        temporary[0] = '\0';
    }
}

// A unique file "t<pid>_XXXXXX" in the system's temporary directory; its path is remembered for
// removal. None when it cannot be made, with the message's "<name>: <reason>" in `why`.
std::FILE *MakeTemporary(std::string &why) {
    // atexit would run the function once for each registration, so the flag keeps it to one
    // however many temporary files a run makes.
    static bool registered = false;
    if (!registered) {
        std::atexit(RemoveTemporary);
        registered = true;
    }
    const char *directory = std::getenv("TMPDIR");
    std::string pattern =
        (directory != nullptr && *directory != '\0' ? std::string(directory) : std::string("/tmp")) + "/t" +
        std::to_string(static_cast<unsigned>(getpid())) + "_XXXXXX";
    // The path has to leave room for its terminator in the buffer; the copy below takes size() + 1
    // bytes on the strength of this test.
    if (pattern.size() >= sizeof temporary) {
        why = pattern + ": " + std::strerror(ENAMETOOLONG);
        return nullptr;
    }
    std::memcpy(temporary, pattern.c_str(), pattern.size() + 1);
    // mkstemp replaces the six X characters in the buffer itself, so from here on the buffer holds
    // the real name and the removal at exit finds the file.
    int fd = mkstemp(temporary);
    if (fd < 0) {
        why = pattern + ": " + std::strerror(errno);
        // No file was made, so the name is cleared; otherwise the exit handler would try to remove
        // the bare pattern.
        temporary[0] = '\0';
        return nullptr;
    }
    std::FILE *file = fdopen(fd, "w");
    if (file == nullptr) {
        // The reason is put together first, because RemoveTemporary wipes the name and close may
        // change errno. The descriptor is closed by hand since no stream has taken it over.
        why = std::string(temporary) + ": " + std::strerror(errno);
        close(fd);
        RemoveTemporary();
    }
    return file;
}

// field(word, from, width, base): 0 from a NotSet word, else base + the bits.
std::uint32_t Field(std::uint32_t word, int from, int width, std::uint32_t base = 0) {
    // A word that was never poked gives 0 without the base: an access time with base 2 then prints
    // as 0, whereas bits 3 in a poked word print as 5.
    if (word == NotSet)
        return 0;
    // Shifting 1u by 32 is undefined in C++, so a full-width field takes the word whole. Otherwise
    // four bits from bit 12 use the mask 0xf, and 0x3000 yields 3.
    std::uint32_t bits = width >= 32 ? word : (word >> from) & ((1u << width) - 1);
    return base + bits;
}

// This function and those down to BurstSize turn register codes into the values that the options
// take, reversing the conversions in params.cpp. A code without a value of its own is printed as
// the bare number, which those conversions hand on unchanged.
int PortSize(std::uint32_t code) {
    return code == 1 ? 32 : code == 2 ? 16 : code == 3 ? 8 : static_cast<int>(code);
}
int SubBankCount(std::uint32_t code) {
    return code == 0 ? 1 : code == 1 ? 2 : code == 2 ? 4 : static_cast<int>(code);
}
// Code 1 has no size and comes out as 1. The sizes do not rise with the code, so the list cannot
// be replaced by a shift as in SdramSubBankSize.
int DramSubBankSize(std::uint32_t code) {
    return code == 0 ? 256 : code == 2 ? 4 : code == 3 ? 16 : static_cast<int>(code);
}
// The shift runs from 16 at code 0 to 256 at code 4.
int SdramSubBankSize(std::uint32_t code) { return code <= 4 ? 16 << code : static_cast<int>(code); }
// Codes 0 to 4 give 4 to 64 by shifting; 5 stands apart as 1000.
int BlockSubBankSize(std::uint32_t code) {
    return code <= 4 ? 4 << code : code == 5 ? 1000 : static_cast<int>(code);
}
int OneOrTwo(std::uint32_t code) { return code <= 1 ? static_cast<int>(code) + 1 : static_cast<int>(code); }
int BurstSize(std::uint32_t code) { return code <= 6 ? 2 << code : static_cast<int>(code); }

// Writes one pass of emi lines from the words in ReadFileData. The stream is copied at
// construction, so Output has to be set before that. The writer also updates FourBanks and Kind in
// the data as it goes. Word k of bank b sits at index 4 * b + k.
class ParameterWriter {
  public:
    explicit ParameterWriter(ReadFileData &d) : d_(d), out_(d.Output) {}

    void Lines() {
        Settings &s = tool().config.settings;
        const auto &w = d_.BankWords;
        if (w[0] != NotSet) {
            // ChipNumber 0 means that just the family is known, so the name is built from it: type
            // 3 prints EMI3.
            if (s.ChipNumber != 0)
                Print("\nemi  -chip %s\n", s.ChipName.c_str());
            else
                Print("\nemi  -chip EMI%d\n", s.ChipType);
        }
        if (s.ChipType == 4) {
            // Index 16 is the first word of bank 4. When bank 0 was poked and bank 4 was not, the
            // chip is taken to use four banks. General prints this, so it has to be worked out
            // before that call.
            d_.FourBanks = w[0] != NotSet && w[16] == NotSet;
            General();
            d_.Kind = kNoBank;
            for (int b = 0; b < (d_.FourBanks ? 4 : 6); ++b) {
                std::uint32_t w0 = w[static_cast<std::size_t>(4 * b)];
                if (w0 == NotSet)
                    continue;
                // The order matters: 3 marks MPX, but 3 & 5 is non-zero as well and would be taken
                // for a peripheral. Low bits 1 or 4 give a peripheral and 2 gives SDRAM, while 0
                // marks an empty bank, which is skipped.
                int kind = (w0 & 3) == 3 ? kMpx : (w0 & 5) ? kPeripheral : (w0 & 2) ? kSdram : kNoBank;
                if (kind == kNoBank)
                    continue;
                d_.Kind = kind;
                Header(b, kind);
                kind == kMpx ? Mpx4(b) : kind == kPeripheral ? Peripheral4(b) : Sdram4(b);
            }
            return;
        }
        for (int b = 0; b < 4; ++b) {
            std::uint32_t w0 = w[static_cast<std::size_t>(4 * b)];
            if (w0 == NotSet)
                continue;
            // Here low bits of 0 mean DRAM and not an empty bank as on EMI4, so a bank whose first
            // word was poked with 0 still gets its lines.
            int kind = (w0 & 1) ? kPeripheral : (w0 & 2) ? kSdram : kDram;
            d_.Kind = kind;
            Header(b, kind);
            kind == kPeripheral ? Peripheral(b) : kind == kSdram ? Sdram(b) : Dram(b);
        }
        Padlogic();
    }

  private:
    void Print(const char *format, ...) __attribute__((format(printf, 2, 3))) {
        va_list args;
        va_start(args, format);
        std::vfprintf(out_, format, args);
        va_end(args);
    }
    // Neither this nor G checks the index. ReadBack sizes the vectors to 25 and 13 words, which
    // covers the highest uses, 4 * 5 + 3 = 23 and 12.
    std::uint32_t W(int b, int k) const { return d_.BankWords[static_cast<std::size_t>(4 * b + k)]; }
    std::uint32_t G(int k) const { return d_.GeneralWords[static_cast<std::size_t>(k)]; }
    static int I(std::uint32_t v) { return static_cast<int>(v); }

    // The header has to come before the bank's lines, since the handlers in params.cpp choose or
    // check their item by the type of the current bank.
    void Header(int bank, int kind) {
        const char *type = kind == kPeripheral ? "Peripheral"
                           : kind == kSdram    ? "SDRAM"
                           : kind == kDram     ? "DRAM"
                                               : "MPX";
        Print("\n\nemi  -bank %d -type %s\n", bank, type);
    }

    void General() {
        Settings &s = tool().config.settings;
        if (d_.Base != 0)
            Print("emi  -base-address 0x%x\n", static_cast<unsigned>(d_.Base));
        if (d_.FourBanks)
            Print("emi  -numofbanks 4\n");
        if (G(3) != NotSet)
            Print("emi  -lock %d\n", I(Field(G(3), 0, 6)));
        std::uint32_t g4 = G(4);
        // Chips other than 4412 get the register as one number. The 4412 gets it split into the
        // named options, whose handlers warn when another chip is named.
        if (g4 != NotSet && s.ChipNumber != 4412)
            Print("emi  -gencfg 0x%x\n", static_cast<unsigned>(g4));
        if (g4 != NotSet && s.ChipNumber == 4412) {
            // A group of options is left out when its fields are all 0; one non-zero field prints
            // the whole group, zeros included.
            auto any = [](std::initializer_list<std::uint32_t> v) {
                for (std::uint32_t x : v)
                    if (x)
                        return true;
                return false;
            };
            std::uint32_t a[] = {Field(g4, 0, 1), Field(g4, 1, 1), Field(g4, 2, 1), Field(g4, 3, 1)};
            if (any({a[0], a[1], a[2], a[3]}))
                Print("emi  -csa-type %d -csb-type %d -csc-type %d -csd-type %d\n", I(a[0]), I(a[1]), I(a[2]),
                      I(a[3]));
            std::uint32_t b[] = {Field(g4, 4, 2), Field(g4, 6, 1), Field(g4, 7, 1), Field(g4, 8, 1)};
            if (any({b[0], b[1], b[2], b[3]}))
                Print("emi  -emi-wait %d -bank0addshift %d -bank1addshift %d -bank2addshift %d\n", I(b[0]),
                      I(b[1]), I(b[2]), I(b[3]));
            std::uint32_t c[] = {Field(g4, 9, 1), Field(g4, 10, 1), Field(g4, 11, 1), Field(g4, 12, 3)};
            if (any({c[0], c[1], c[2], c[3]}))
                Print("emi  -bank3addshift %d -bank4addshift %d -bank5subdecode %d -bank5subbanksize %d\n",
                      I(c[0]), I(c[1]), I(c[2]), BlockSubBankSize(c[3]));
            // The first two fields lose the 1 that the Gencfg handler adds to tags 13 and 14: a
            // stored 2 prints as 1. A stored 0 was not raised and must not drop below 0.
            std::uint32_t e[] = {Field(g4, 15, 2), Field(g4, 17, 2), Field(g4, 19, 1), Field(g4, 20, 1)};
            if (any({e[0], e[1], e[2], e[3]}))
                Print("emi  -emi-ackreq %d -emi-reqGnt %d -emi-intbusreq %d -bootindicator %d\n",
                      I(e[0] ? e[0] - 1 : 0), I(e[1] ? e[1] - 1 : 0), I(e[2]), I(e[3]));
            std::uint32_t f[] = {Field(g4, 21, 1), Field(g4, 22, 1)};
            if (any({f[0], f[1]}))
                Print("emi  -dack0 %d -dack1 %d\n", I(f[0]), I(f[1]));
        }
        // The register holds the interval less one, so 0xfff prints as 4096.
        if (G(8) != NotSet)
            Print("emi  -refreshinterval %d\n", I(Field(G(8), 0, 12, 1)));
        const char *selects[] = {"flashclksel", "sdramclksel", "mpxclksel"};
        // Words 9, 10 and 11 belong to the three names in this order, so the array must not be
        // rearranged.
        for (int i = 0; i < 3; ++i)
            if (G(9 + i) != NotSet)
                Print("emi  -%s %d\n", selects[i], I(Field(G(9 + i), 0, 2)));
        if (G(12) != NotSet)
            Print("emi  -clockenable %d\n", I(Field(G(12), 0, 1)));
    }

    // Word 1 holds the read times and word 2 the write times in the same layout. The access times
    // are stored less two, hence base 2: bits 3 print as 5. The other times are printed as they
    // stand.
    void Peripheral(int b) {
        std::uint32_t w0 = W(b, 0), w1 = W(b, 1), w2 = W(b, 2), w3 = W(b, 3);
        Print("emi  -datadrivedelay %d -busreleasetime %d\n", I(Field(w0, 13, 3)), I(Field(w0, 11, 2)));
        Print("emi  -csactive %d -oeactive %d -beactive %d -portsize %d\n", I(Field(w0, 9, 2)),
              I(Field(w0, 7, 2)), I(Field(w0, 5, 2)), PortSize(Field(w0, 3, 2)));
        Print("emi  -accesstimeread %d -cse1timeread %d -cse2timeread %d -oee1timeread %d\n",
              I(Field(w1, 12, 4, 2)), I(Field(w1, 10, 2)), I(Field(w1, 8, 2)), I(Field(w1, 6, 2)));
        Print("emi  -oee2timeread %d -bee1timeread %d -bee2timeread %d -accesstimewrite %d\n",
              I(Field(w1, 4, 2)), I(Field(w1, 2, 2)), I(Field(w1, 0, 2)), I(Field(w2, 12, 4, 2)));
        Print("emi  -cse1timewrite %d -cse2timewrite %d -oee1timewrite %d -oee2timewrite %d\n",
              I(Field(w2, 10, 2)), I(Field(w2, 8, 2)), I(Field(w2, 6, 2)), I(Field(w2, 4, 2)));
        Print("emi  -bee1timewrite %d -bee2timewrite %d -latchpoint %d\n", I(Field(w2, 2, 2)),
              I(Field(w2, 0, 2)), I(Field(w3, 0, 2)));
    }

    // The value is 23 bits wide and split over two words: bits 0 to 15 come from word 1, bits 16
    // to 22 from bits 8 to 14 of word 2. With 0x1234 and 0x500 the result is 0x51234.
    static std::uint32_t RasBits(std::uint32_t w1, std::uint32_t w2) {
        return Field(w1, 0, 16) | Field(w2, 8, 7) << 16;
    }

    void Sdram(int b) {
        std::uint32_t w0 = W(b, 0), w1 = W(b, 1), w2 = W(b, 2), w3 = W(b, 3);
        // Bank 1 has a mode word of its own; the other banks use the one at index 0.
        std::uint32_t m = b == 1 ? G(1) : G(0);
        // The bases make a field of 0 print as the lowest value: shiftamount runs from 7 to 14,
        // modesetdelay is 3 or 4, and caslatency runs from 1 to 4, the range that SdramModeReg in
        // params.cpp accepts on EMI3.
        Print("emi  -datadrivedelay %d -busreleasetime %d -subbanks %d\n", I(Field(w0, 13, 1)),
              I(Field(w0, 12, 1, 1)), SubBankCount(Field(w0, 10, 2)));
        Print("emi  -subbanksize %d -shiftamount %d -portsize %d\n", SdramSubBankSize(Field(w0, 8, 2)),
              I(Field(w0, 5, 3, 7)), PortSize(Field(w0, 3, 2)));
        Print("emi  -rasbits 0x%x -prechargetime %d -refreshinterval %d -modesetdelay %d\n",
              static_cast<unsigned>(RasBits(w1, w2)), I(Field(w2, 5, 3, 1)), I(Field(w2, 1, 4, 1)),
              I(Field(w3, 14, 1, 3)));
        Print("emi  -refreshtime %d -activatetoread %d -activatetowrite %d -caslatency %d\n",
              I(Field(w3, 10, 4, 1)), I(Field(w3, 8, 2, 1)), I(Field(w3, 6, 2, 1)), I(Field(w3, 4, 2, 1)));
        Print("emi  -drambanks %d -writerecoverytime %d\n", I(Field(w3, 3, 1)), I(Field(w3, 1, 2)));
        // The mode word is printed whole and then as its fields. Both come from the same m, so the
        // later options on the line repeat what -sdrammodereg has set.
        if (m != NotSet)
            Print("emi  -sdrammodereg 0x%x -latencymode %d -bursttype %d -burstlength %d\n",
                  static_cast<unsigned>(m), I(Field(m, 4, 3)), I(Field(m, 3, 1)), I(Field(m, 0, 3)));
    }

    void Dram(int b) {
        std::uint32_t w0 = W(b, 0), w1 = W(b, 1), w2 = W(b, 2), w3 = W(b, 3);
        Print("emi  -datadrivedelay %d -busreleasetime %d\n", I(Field(w0, 13, 1)), I(Field(w0, 12, 1, 1)));
        Print("emi  -subbanks %d -subbanksize %d -shiftamount %d -portsize %d\n",
              SubBankCount(Field(w0, 10, 2)), DramSubBankSize(Field(w0, 8, 2)), I(Field(w0, 5, 3, 7)),
              PortSize(Field(w0, 3, 2)));
        // Word 2 packs four values. From 0x25, bit 0 gives refreshrasedge 2, bits 1 to 4 hold 2
        // and give refreshinterval 3, and bits 5 to 7 hold 1 and give prechargetime 2; the bits
        // above are the upper part of rasbits.
        Print("emi  -rasbits 0x%x -prechargetime %d -refreshinterval %d -refreshrasedge %d\n",
              static_cast<unsigned>(RasBits(w1, w2)), I(Field(w2, 5, 3, 1)), I(Field(w2, 1, 4, 1)),
              OneOrTwo(Field(w2, 0, 1)));
        Print("emi  -rastime %d -castime %d -rase1time %d -rase2time %d \n", I(Field(w3, 11, 1, 1)),
              I(Field(w3, 9, 2, 2)), I(Field(w3, 8, 1, 1)), I(Field(w3, 6, 2)));
        Print("emi  -case1time %d -case2time %d -multibyte %d -latchpoint %d\n", I(Field(w3, 4, 2, 1)),
              I(Field(w3, 2, 2)), I(Field(w3, 1, 1)), I(Field(w3, 0, 1)));
    }

    void Padlogic() {
        std::uint32_t p = G(2);
        if (p != NotSet) {
            Print("\n\n");
            // The options of this line can draw warnings on chips that do not have them, so it is
            // printed only when at least one of the fields is non-zero.
            if (Field(p, 6, 1) || Field(p, 10, 1) || Field(p, 11, 1) || Field(p, 7, 3))
                Print("emi  -bank3subdecode %d -clockenable %d -clocktristate %d -subbanksize-padlogic %d\n",
                      I(Field(p, 6, 1)), I(Field(p, 10, 1)), I(Field(p, 11, 1)),
                      BlockSubBankSize(Field(p, 7, 3)));
            Print("emi  -mpeg %d -mwait %d -mshift0 %d -mshift1 %d\n", I(Field(p, 4, 1)), I(Field(p, 5, 1)),
                  I(Field(p, 0, 1)), I(Field(p, 1, 1)));
            Print("emi  -mshift2 %d -mshift3 %d\n", I(Field(p, 2, 1)), I(Field(p, 3, 1)));
        }
        // On EMI2 and EMI3 word 3 is not the lock word that General prints for EMI4. It is
        // reported in a note and not as an emi option.
        if (G(3) != NotSet)
            Print("\n## note: %s 0x%x to register 0x2064 withdrawn\n", tool().PokeName.c_str(),
                  static_cast<unsigned>(G(3)));
    }

    // The fields are wider than in Peripheral: the times take four bits and the access times
    // seven, so with base 2 an access time runs from 2 to 129.
    void Peripheral4(int b) {
        std::uint32_t w0 = W(b, 0), w1 = W(b, 1), w2 = W(b, 2), w3 = W(b, 3);
        Print("emi  -weuseoeconfig %d -waitpolarity %d -latchpoint %d -datadrivedelay %d\n",
              I(Field(w0, 26, 1)), I(Field(w0, 25, 1)), I(Field(w0, 20, 5)), I(Field(w0, 15, 5)));
        Print("emi  -busreleasetime %d -csactive %d -oeactive %d -beactive %d\n", I(Field(w0, 11, 4)),
              I(Field(w0, 9, 2)), I(Field(w0, 7, 2)), I(Field(w0, 5, 2)));
        Print("emi  -portsize %d -devicetype %d\n", PortSize(Field(w0, 3, 2)), I(Field(w0, 0, 3)));
        Print("emi  -cyclenotphaseread %d -accesstimeread %d -cse1timeread %d\n", I(Field(w1, 31, 1)),
              I(Field(w1, 24, 7, 2)), I(Field(w1, 20, 4)));
        Print("emi  -cse2timeread %d -oee1timeread %d -oee2timeread %d -bee1timeread %d\n",
              I(Field(w1, 16, 4)), I(Field(w1, 12, 4)), I(Field(w1, 8, 4)), I(Field(w1, 4, 4)));
        Print("emi  -bee2timeread %d -cyclenotphasewrite %d -accesstimewrite %d\n", I(Field(w1, 0, 4)),
              I(Field(w2, 31, 1)), I(Field(w2, 24, 7, 2)));
        Print("emi  -cse1timewrite %d -cse2timewrite %d -oee1timewrite %d -oee2timewrite %d\n",
              I(Field(w2, 20, 4)), I(Field(w2, 16, 4)), I(Field(w2, 12, 4)), I(Field(w2, 8, 4)));
        Print("emi  -bee1timewrite %d -bee2timewrite %d -strobeonfalling %d -burstsize %d\n",
              I(Field(w2, 4, 4)), I(Field(w2, 0, 4)), I(Field(w3, 26, 1)), BurstSize(Field(w3, 7, 3)));
        Print("emi  -datalatency %d -dataholddelay %d -burstmode %d\n", I(Field(w3, 2, 5)),
              OneOrTwo(Field(w3, 1, 1)), I(Field(w3, 0, 1)));
    }

    void Sdram4(int b) {
        std::uint32_t w0 = W(b, 0), w1 = W(b, 1), w2 = W(b, 2), w3 = W(b, 3);
        Print("emi  -strobeonfalling %d -busreleasetime %d -subbanks %d -subbanksize %d\n",
              I(Field(w0, 26, 1)), I(Field(w0, 13, 2, 1)), SubBankCount(Field(w0, 11, 2)),
              SdramSubBankSize(Field(w0, 8, 3)));
        // On EMI4 rasbits lies in one piece in word 1, so the joining done by RasBits is not
        // needed.
        Print("emi  -shiftamount %d -portsize %d -rasbits 0x%x -prechargetime %d\n", I(Field(w0, 5, 3, 7)),
              PortSize(Field(w0, 3, 2)), static_cast<unsigned>(Field(w1, 0, 23)), I(Field(w2, 4, 4, 1)));
        Print("emi  -modesetdelay %d -refreshtime %d -activatetoread %d -activatetowrite %d\n",
              I(Field(w3, 18, 2, 3)), I(Field(w3, 13, 5, 1)), I(Field(w3, 10, 3, 1)), I(Field(w3, 7, 3, 1)));
        Print("emi  -caslatency %d -drambanks %d -writerecoverytime %d\n", I(Field(w3, 4, 3, 1)),
              I(Field(w3, 3, 1)), I(Field(w3, 0, 3)));
        std::uint32_t m = G(6);
        if (m == NotSet)
            return;
        // One word can carry two mode values. Above 0xffff, bank 1 takes the upper half and the
        // other banks the lower: 0x330022 gives 0x33 for bank 1 and 0x22 elsewhere. A smaller word
        // serves every SDRAM bank unchanged.
        if (m > 0xFFFF)
            m = b == 1 ? m >> 16 : m & 0xFFFF;
        Print("emi  -sdrammodereg 0x%x -latencymode %d -bursttype %d -burstlength %d\n",
              static_cast<unsigned>(m), I(Field(m, 4, 3)), I(Field(m, 3, 1)), I(Field(m, 0, 3)));
    }

    void Mpx4(int b) {
        std::uint32_t w0 = W(b, 0);
        // These fields come from word 0, which Lines has already found to be set, so adding 1
        // outside Field cannot turn an unset word into a release time of 1.
        Print("emi  -strobeonfalling %d -waitpolarity %d -extendedmpx %d -busreleasetime %d\n",
              I(Field(w0, 26, 1)), I(Field(w0, 25, 1)), I(Field(w0, 13, 1)), I(Field(w0, 11, 2)) + 1);
        Print("emi  -waitstatesframe %d -waitstatesread %d -waitstateswrite %d\n", I(Field(w0, 9, 2)),
              I(Field(w0, 6, 3)), I(Field(w0, 3, 3)));
        // Words 1 to 3 have no named options for MPX and are passed on as raw register values.
        // Unset words and words of 0 are left out.
        for (int k = 1; k <= 3; ++k)
            if (W(b, k) != NotSet && W(b, k) != 0)
                Print("emi  -regnum %d -regvalue 0x%x\n", k, static_cast<unsigned>(W(b, k)));
    }

    ReadFileData &d_;
    std::FILE *out_;
};

} // namespace

// Made on the first call and kept for the run: it carries what ReadFlow found to
// WriteParameterFile and DumpReadWords.
ReadFileData &readdata() {
    static ReadFileData data;
    return data;
}

bool ReadBack(ReadFileData &d, const std::string &file) {
    Settings &s = tool().config.settings;
    bool read = false;
    if (s.ChipType == 4) {
        d.Base = s.BaseAddress;
        // Filling with NotSet wipes an earlier read and lets the writer tell a register that was
        // never poked from one poked with 0.
        d.BankWords.assign(25, NotSet);
        d.GeneralWords.assign(13, NotSet);
        Emi4ProcedureReader reader;
        // The reader needs the base before it starts, because EMI4 register addresses are offsets
        // from it.
        reader.Base = d.Base;
        read = reader.ReadRegisters(d.BankWords, d.GeneralWords, file);
    } else {
        d.BankWords.assign(25, NotSet);
        d.GeneralWords.assign(13, NotSet);
        ProcedureReader reader;
        read = reader.ReadRegisters(d.BankWords, d.GeneralWords, file);
    }
    if (!read)
        std::printf("%s: Error: read option file failure\n", kTool);
    return read;
}

// ReadPath has to be set, since it is dereferenced without a test. A failed temporary file or read
// returns false, while a procedure name that is missing or unusable ends the program with status
// 1.
bool ReadFlow() {
    Tool &t = tool();
    ReadFileData &d = readdata();
    if (t.ReadProcName) {
        d.ProcedureName = *t.ReadProcName;
    } else {
        std::string name;
        bool found = t.config.settings.ChipType == 4
                         ? Emi4ProcedureReader().FindProcedureName(*t.ReadPath, &name)
                         : ProcedureReader().FindProcedureName(*t.ReadPath, &name);
        if (!found) {
            std::fflush(stdout);
            std::exit(1);
        }
        // A name found in the file is written into the temporary procedure and run as a command
        // below, so it has to pass as a command name first.
        if (!CheckCommandName(name, "procedure")) {
            std::fflush(stdout);
            std::exit(1);
        }
        d.ProcedureName = name;
        t.ReadProcName = name;
    }
    bool ok = true;
    std::string why;
    std::FILE *file = MakeTemporary(why);
    if (file == nullptr) {
        std::printf("%s: Error: cannot open temp read file %s\n", kTool, why.c_str());
        ok = false;
    } else {
        // The recorded pokes are wrapped in a procedure of the same name. Whatever loops or
        // arithmetic the user's procedure used, the reader then meets poke lines with plain
        // numbers.
        std::fprintf(file, "proc %s {\n", t.ReadProcName->c_str());
        // Set before the include, so that pokes run while the file loads are recorded along with
        // those of the procedure. Cleared again before the stream is closed, since a later poke
        // would write to a closed file.
        t.PokeStream = file;
        IncludeFile(*t.ReadPath);
        RunProcedure(*t.ReadProcName);
        t.PokeStream = nullptr;
        std::fprintf(file, "}\n");
        // The first failure is the one to report: a write that failed (a full disk), else the close.
        const bool failed = std::ferror(file) != 0 || std::fflush(file) != 0;
        // Saved here because fclose may overwrite errno.
        const int error = errno;
        const bool closed = std::fclose(file) == 0;
        if (failed || !closed) {
            std::printf("%s: Error: cannot close temp read file %s: %s\n", kTool, temporary,
                        std::strerror(failed ? error : errno));
            ok = false;
        }
        // ReadBack stands first so that the words are still read after a write or close failure;
        // with ok in front, the short circuit would skip it. The earlier failure still decides the
        // result.
        ok = ReadBack(d, temporary) && ok;
    }
    // WriteParameterFile takes a non-empty FileName as the sign that a read has been run.
    d.FileName = *t.ReadPath;
    RemoveTemporary();
    t.PokeStream = nullptr;
    return ok;
}

void WriteParameterLines(ReadFileData &d) { ParameterWriter(d).Lines(); }

bool WriteParameterFile(const std::optional<std::string> &path) {
    Tool &t = tool();
    ReadFileData &d = readdata();
    if (d.FileName.empty()) {
        std::printf("%s: Error: missing read file\n", kTool);
        return false;
    }
    // The default name comes from the procedure read: a name holding '/' would write elsewhere.
    std::string name = path ? *path : d.ProcedureName + ".dat";
    if (!OutputIsNoInput(name, "parameter file"))
        return false;
    std::optional<ReplacingFile> replacing;
    // A path given by the caller may contain '/'. A default name that does leaves replacing empty,
    // which leads to the error below with its own reason.
    if (path || d.ProcedureName.find('/') == std::string::npos)
        replacing.emplace(name, ReplaceRule::kBuildOutput);
    std::FILE *file = replacing ? replacing->file() : nullptr;
    if (file == nullptr) {
        std::printf("%s: Error: can't open parameter file %s: %s\n", kTool, name.c_str(),
                    replacing ? replacing->why().c_str() : "its name comes from the procedure and holds '/'");
        return false;
    }
    std::string hashes(78, '#');
    std::fprintf(file, "\n%s\n##\n## EMI configuration Parameters file \n##\n%s\n\n", hashes.c_str(),
                 hashes.c_str());
    std::fprintf(file, "## Following Parameters read from file %s", d.FileName.c_str());
    std::fprintf(file, "\n\nemi  -proc-name %s ", d.ProcedureName.c_str());
    // ParameterWriter copies this stream when it is constructed, so it has to be set before the
    // call. It is cleared afterwards because the stream does not outlive this function.
    d.Output = file;
    WriteParameterLines(d);
    d.Output = nullptr;
    t.ReadMode = false;
    // Success is reported only after Commit, since finishing the file can still fail once all
    // lines are written.
    if (!replacing->Commit()) {
        std::printf("%s: Error: closing parameter file %s: %s\n", kTool, name.c_str(), replacing->why().c_str());
        return false;
    }
    return true;
}

bool ShowParameters() {
    // Local data leaves the result of an earlier ReadFlow in readdata() untouched.
    ReadFileData d;
    std::string why;
    std::FILE *file = MakeTemporary(why);
    if (file == nullptr) {
        std::printf("%s: Error: cannot open temp read file %s\n", kTool, why.c_str());
        return false;
    }
    // Just the unique name is needed: WriteConfigurationFile is given the path and does its own
    // writing.
    std::fclose(file);
    std::string path = temporary;
    bool ok = WriteConfigurationFile(path) && ReadBack(d, path);
    d.Output = stdout;
    WriteParameterLines(d);
    RemoveTemporary();
    tool().ReadMode = false;
    return ok;
}

void DumpReadWords() {
    ReadFileData &d = readdata();
    bool emi4 = tool().config.settings.ChipType == 4;
    // The size test keeps the loop inside the vector when no read has filled it yet.
    for (std::size_t i = 0; i < (emi4 ? 25u : 17u) && i < d.BankWords.size(); ++i)
        if (d.BankWords[i] != NotSet)
            std::printf("i =  %d, which contains 0x%x\n", static_cast<int>(i),
                        static_cast<unsigned>(d.BankWords[i]));
    for (std::size_t j = 0; j < (emi4 ? 13u : 4u) && j < d.GeneralWords.size(); ++j)
        if (d.GeneralWords[j] != NotSet)
            std::printf("j =  %d, which contains 0x%x\n", static_cast<int>(j),
                        static_cast<unsigned>(d.GeneralWords[j]));
}

// ---- the command-language commands ----

namespace {

// The kinds of the emi command's options: 0 a decimal number, 1 a text, 2 a hexadecimal number,
// 3 no value.
int EmiKind(std::string_view name) {
    for (const char *text : {"chip", "io", "iro", "o", "poke-change", "proc-name", "p", "read", "type"})
        if (name == text)
            return 1;
    for (const char *hex :
         {"base-address", "gencfg", "lock", "padlogic", "rasbits", "regvalue", "sdrammodereg"})
        if (name == hex)
            return 2;
    for (const char *flag :
         {"help", "help-dram", "help-emi4", "help-gencfg", "help-mpx", "help-padlogic", "help-peripheral",
          "help-sdram", "icfg", "iparameters", "ireset", "i", "padlogic-on", "padlogic-off", "v"})
        if (name == flag)
            return 3;
    // A name not listed above counts as taking a decimal number, so a new option with a text, a
    // hexadecimal number or no value has to be added to its list.
    return 0;
}

bool NotInCommandFile(std::string_view name) {
    for (const char *text :
         {"help", "help-dram", "help-emi4", "help-gencfg", "help-mpx", "help-padlogic", "help-peripheral",
          "help-sdram", "i", "icfg", "io", "iro", "iparameters", "ireset", "p"})
        if (name == text)
            return true;
    return false;
}

// emi: the tool's options as arguments, and an optional file; parsed as a command line.
void EmiCommand() {
    int count = clargcount();
    std::vector<std::string> arguments;
    // Arguments count from 1. A null string becomes an empty one, because std::string cannot be
    // built from a null pointer.
    for (int i = 1; i <= count; ++i)
        arguments.emplace_back(clargstring(i) ? clargstring(i) : "");
    std::string text;
    std::vector<std::string> left;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string &word = arguments[i];
        const OptionEntry *row = nullptr;
        if (word.size() > 1 && word[0] == '-') {
            // The whole word after the dash has to equal the row's name, so the table's prefix
            // order plays no part here. The three rows excluded by name are treated like plain
            // words.
            for (const OptionEntry &r : optiontable())
                if (r.name != nullptr && word.compare(1, std::string::npos, r.name) == 0 &&
                    std::strcmp(r.name, "z") && std::strcmp(r.name, "zdump") &&
                    std::strcmp(r.name, "zdump-r"))
                    row = &r;
        }
        if (row == nullptr) {
            left.push_back(word);
            continue;
        }
        int kind = EmiKind(row->name);
        std::string value;
        if (kind != 3) {
            if (i + 1 >= arguments.size())
                clraiseerror(5);
            value = arguments[++i];
            if (kind != 1) {
                std::int32_t number = 0;
                if (!ParseNumber(value.c_str(), &number))
                    clraiseerror(9);
                // The number is rewritten in the base that its handler reads: 10 given for rasbits
                // becomes the text a, which the handler reads as 10 again. Left as 10, it would be
                // read as 16.
                char piece[32];
                if (kind == 2)
                    std::snprintf(piece, sizeof piece, "%x", static_cast<unsigned>(number));
                else
                    std::snprintf(piece, sizeof piece, "%d", static_cast<int>(number));
                value = piece;
            }
        }
        // Tested after the value has been taken; otherwise the value of a refused option would
        // stay in the list and count as a file argument.
        if (NotInCommandFile(row->name)) {
            std::printf("option not supported in command file\n");
            continue;
        }
        // The options are joined into one line again, so they run through the same table and
        // handlers as those of the command line.
        text += std::string(" -") + row->name + " ";
        if (kind != 3)
            text += value + " ";
    }
    // At most one plain word may remain. It is the file and goes last on the line.
    if (left.size() > 1)
        clraiseerror(15, "incorrect number of arguments");
    if (left.size() == 1)
        text += left[0];
    // A failure ends the whole program with status 1, not just this command. With no arguments
    // nothing is parsed.
    if (!text.empty() && parseoptionline(kStyle, text, optiontable().data()) != 0) {
        std::fflush(stdout);
        std::exit(1);
    }
}

// poke: address and value; -device and -d are taken and ignored. Recorded only during a read.
void PokeCommand() {
    std::int32_t address = 0, value = 0, device = 0, d = 0;
    const CLArgSpec spec[] = {{kCLArgInt, &address}, {kCLArgInt, &value}};
    const CLArgForm forms[] = {{2, spec}};
    const CLOption options[] = {{"device", &device, {kCLArgFlag, nullptr}}, {"d", &d, {kCLArgFlag, nullptr}}};
    const CLArgDescriptor descriptor = {1, forms, 2, options};
    clparseargs(&descriptor, 0, nullptr);
    // The recorded command is the fixed word poke and not PokeName, with both numbers in
    // hexadecimal.
    if (tool().PokeStream != nullptr)
        std::fprintf(tool().PokeStream, "poke 0x%x 0x%x\n", static_cast<unsigned>(address),
                     static_cast<unsigned>(value));
}

} // namespace

void RegisterCommands() {
    claddcommand("emi", EmiCommand, "qvemicc options\n");
    claddcommand("poke", PokeCommand, "handle poke command\n");
}

} // namespace qvemi

// Start-up: the command line becomes settings, the settings become the configuration.
#include "simulator/simulator.h"
#include "support/base/userfile.h"
#include "simulator/server.h"

#include <cerrno>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <sys/stat.h>

namespace {

constexpr const char *kProgram = "qp44sim";
constexpr const char *kTitle = "QP44 CPU simulator";
constexpr const char *kVersion = "7.2";
constexpr const char *kBuildDate = "Sep 20 2001";
// AddApplicationArgument enforces both application limits. The pool counts one extra byte per
// argument, so 8192 bytes hold a single argument of at most 8191 characters.
constexpr std::size_t kMaxApplicationArguments = 127;
constexpr std::size_t kApplicationPoolBytes = 8192;
constexpr std::size_t kMaxUserIfArgs = 63;

// One option of the usage page. The first help string is printed beside the option words, and each
// further one gets a line of its own, indented to the same column.
struct UsageRow {
    const char *shortWord; // "" when the option has one word only
    const char *words;
    std::vector<const char *> help;
};

// The table is built on the first call and kept for the life of the program. It feeds the printed
// page alone: options are recognised through FindOptionRow and acted on in ArgsToSettings, so a
// row added here is shown but not thereby accepted.
const std::vector<UsageRow> &UsageRows() {
    static const std::vector<UsageRow> rows = {
        {"-a", "-attach", {"Attach debugger when debugging peripheral code."}},
        {"-ac", "-accurateclocks", {"Force C2 clocks to tick accurately.", "Not required if using -stat."}},
        {"-as",
         "-assert [0]",
         {"Report C1 spec. assert failure, value 0 to ", "report as a warning, else report as an error. "}},
        {"-c1", "-core1", {"Models QP44-C1 CPU core."}},
        {"-c2", "-core2", {"Models QP44-C2 CPU core."}},
        {"-c4", "-core4", {"Models QP44-C4 CPU core."}},
        {"-clk", "-clockrate num", {"Specifies the clock freq. in MHz for C2.", "Default is 40."}},
        {"", "-cve_map file", {"Create Seamless memory map file."}},
        {"", "-cve_cfg file", {"Create dll command file for Seamless."}},
        {"-ds", "-dumpstatdef file", {"Create cycle time definition file."}},
        {"-emi", "-emicheck", {"Checks that emi has been configured before", "accesses to external RAM."}},
        {"-ev", "-event file", {"Specify external event file."}},
        {"-f", "-cfg file", {"Specify indirect file to describe memory layout."}},
        {"-h", "-help", {"Print this page."}},
        {"-i", "-icntstep [step]", {"Prints instruction no. every \"step\" instructs."}},
        {"-ip", "-iptr addr", {"Boot from ROM start iptr is \"addr\".", "Required by C1 if no command file."}},
        {"", "-l dir", {"Add \"dir\" to directory search path."}},
        {"", "-lnostd", {"No standard default search path."}},
        {"-m", "-memsize #hexnum", {"Change program memory size.", "Default is #200000 if no command file."}},
        {"-n", "-nomemcheck", {"Do not abort on illegal memory access."}},
        {"-nw", "-nomemwarn", {"As above, but with no warning messages."}},
        {"", "-noic", {"Disable default interrupt controller."}},
        {"-p", "-proc name", {"Invoke command file procedure \"name\"."}},
        {"", "-perf", {"Print elapsed execution time and total number", "of instructions."}},
        {"-q", "-quiet", {"Do not print version and memory segment list."}},
        {"-r", "-romsize #hexnum", {"Specifies size of ROM if no command file. "}},
        {"-s",
         "-stat",
         {"Generate cycle time statistics information for", "WHOLE bootable. Use __asm{opr 1000;} to turn",
          "stats on and off in the program."}},
        {"-sd",
         "-statdef file",
         {"Use cycle time definition file. Use -dumpstatdef", "to generate this file and then edit it to your",
          "requirements."}},
        {"-t", "-trace [trace_format]", {"Enable instruction trace."}},
        {"-tl", "-tracelog file", {"Dump trace to file."}},
        {"", "-undef #hexnum", {"Change UNDEFINED value, default is 0xCCCCCCCC."}},
        {"-v", "-version", {"Print qp44sim version and exit."}},
        {"-wp", "-wptr addr", {"Boot from ROM start wptr is \"addr\"."}},
    };
    return rows;
}

// Fills with blanks up to the width but does not cut: a text that is already as long comes back
// whole. The size test also keeps the unsigned subtraction from wrapping round.
std::string Pad(const std::string &text, std::size_t width) {
    return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

// The option help lines: the option words in two columns, the help text from column 32.
std::vector<std::string> BuildHelpLines() {
    std::vector<std::string> lines;
    lines.push_back(" (short) (full)\n");
    for (const UsageRow &row : UsageRows()) {
        // The short word with its comma takes 6 characters and the full word 24, the same 30 that
        // a row without a short word pads at once. With the leading blank that makes 31, the
        // indent used for continuation lines, so all help text lines up.
        std::string words = *row.shortWord ? Pad(std::string(row.shortWord) + ",", 6) + Pad(row.words, 24)
                                           : Pad(row.words, 30);
        for (std::size_t i = 0; i < row.help.size(); ++i)
            lines.push_back((i == 0 ? " " + words : std::string(31, ' ')) + row.help[i] + "\n");
    }
    lines.push_back("\n");
    lines.push_back("Example:   qp44sim -f sim.cfg -trace 4.1000,0.2000 app.hex\n");
    lines.push_back("           Run ROM file app.hex, read command file sim.cfg for memory map.\n");
    lines.push_back("           Trace level 4 from instruction 1000 to 2000\n");
    return lines;
}

bool IsExistingFile(const std::string &name) {
    struct stat st;
    // stat follows symbolic links, so a link to a file passes. The test does not ask whether the
    // file can be opened or whether it is a regular file; a device or a pipe passes too.
    return stat(name.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// Why a word is not taken as the boot file.
std::string NotABootFile(const std::string &name) {
    struct stat st;
    if (name.empty() || stat(name.c_str(), &st) != 0)
        return "there is no such file";
    // The callers ask only after IsExistingFile has said no, so the second text is left for a file
    // whose state changed between the two calls.
    return S_ISDIR(st.st_mode) ? "it is a directory" : "it cannot be read";
}

std::string Upper(std::string text) {
    // toupper is defined for unsigned char values and EOF only, so a character with the high bit
    // set must be converted before the call.
    for (char &c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// A plain decimal read; `fallback` when the text holds no number.
long Decimal(const std::string &text, long fallback) {
    char *end = nullptr;
    long v = std::strtol(text.c_str(), &end, 10);
    // Reading stops at the first character that is not a digit, so "40MHz" gives 40 and "0x10"
    // gives 0, while "MHz" has no number and gives the fallback.
    return end == text.c_str() ? fallback : v;
}
} // namespace

// This type is the one a signal handler may write portably while the main program reads it.
volatile std::sig_atomic_t g_breakRequested = 0;

// Reads the number forms a setting may use: "#200000" and "0x200000" are hexadecimal, "%140" is an
// offset into memory at 0x80000000, and other text is decimal. Null and text without digits give
// 0, and characters after the number are ignored. The 64-bit result lets ReadSettings notice a
// memory size that would no longer show once cut to 32 bits.
std::uint64_t ParseWideSettingNumber(const char *text) {
    if (!text)
        return 0;
    while (*text == ' ' || *text == '\t')
        ++text;
    if (text[0] == '#')
        return std::strtoull(text + 1, nullptr, 16);
    // The base is joined with OR, not added: "%140" becomes 0x80000140, and an offset that already
    // has the top bit set stays as it is.
    if (text[0] == '%')
        return std::strtoull(text + 1, nullptr, 16) | 0x80000000u;
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        return std::strtoull(text + 2, nullptr, 16);
    return static_cast<std::uint64_t>(std::strtoll(text, nullptr, 10));
}

// Keeps the low 32 bits, so "-1" becomes 0xFFFFFFFF and "#100000000" becomes 0. A caller that must
// refuse large values has to check the wide number first.
std::uint32_t ParseSettingNumber(const char *text) { return static_cast<std::uint32_t>(ParseWideSettingNumber(text)); }

Simulator::Simulator() {
    exitFunction = [](int status) { std::exit(status); };
    SetBanner(kProgram, kTitle, kVersion, "Part of the qp44 cross-development toolset.",
              "qp44sim {-options} {ROM file}", BuildHelpLines());
    ForgetDebugUnitSettings();
}

Simulator::~Simulator() {
    if (batchFile)
        std::fclose(batchFile);
}

// The order matters. InitSettings empties the settings table, so it must run before ArgsToSettings
// fills it, and the version row is added before the run begins. ReadSettings later turns the
// table, with the environment behind it, into the members that configure the simulator.
void Simulator::SimulatorStart(int argc, char **argv) {
    // Tested before the command line is read, so no option can ask for it, and a debugger attached
    // here can still follow the whole of the option handling.
    if (GetSetting("RSIM_ATTACH_RSIM"))
        SpinForDebugger();
    InitSettings();
    ArgsToSettings(argc, argv);
    SetVersionSetting();
    InitialiseAndRun();
}

// Brings the settings and the application arguments back to empty. The argument list and its byte
// count must be reset together, or AddApplicationArgument would refuse arguments too early.
void Simulator::InitSettings() {
    settings.Clear();
    applicationArguments.clear();
    applicationPoolBytes = 0;
    // A CELLPROC value already in the environment is kept. Putting the default in the environment
    // lets GetSetting find it and child processes inherit it.
    if (!std::getenv("CELLPROC"))
        setenv("CELLPROC", "simulator", 1);
    if (GetSetting("RSIM_DRIVER_DEBUG"))
        driverDebug = true;
}

// Looks in the settings table first and in the environment second, so a command line option wins
// over a variable of the same name. A variable set to the empty text still counts as found; that
// matters to the settings for which ReadSettings tests presence alone.
std::optional<std::string> Simulator::GetSetting(const char *name) const {
    if (auto v = settings.Find(name))
        return v;
    if (const char *e = std::getenv(name))
        return std::string(e);
    return std::nullopt;
}

// The table goes before the environment in GetSetting, so after this call the version check in
// ReadSettings sees this row and not an RSIM_VERSION variable.
void Simulator::SetVersionSetting() { settings.Write(kRowVersion, "RSIM_VERSION", kVersion); }

// Prepares the text that PrintUsage prints; PrintBanner does not use it and takes its words from
// the constants above. snprintf cuts a heading longer than 1023 characters, but the option lines
// are kept separately and have no such limit.
void Simulator::SetBanner(const char *program, const char *title, const char *version, const char *notice,
                          const char *usage, std::vector<std::string> lines) {
    char text[1024];
    std::snprintf(text, sizeof text, "%s version %s: %s.\n%s\n\nusage: %s\n\n", program, version, title, notice,
                  usage);
    helpText = text;
    helpLines = std::move(lines);
}

void Simulator::PrintBanner() {
    std::fprintf(errorStream, "%s: %s, version %s (built on %s)\n", kProgram, kTitle, kVersion, kBuildDate);
    std::fprintf(errorStream, "QP44-C1 instruction model version : %s\n", c1::C1ModelVersion());
    std::fputs("\n", errorStream);
    std::fflush(errorStream);
}

void Simulator::PrintUsage() {
    std::fputs(helpText.c_str(), errorStream);
    for (const std::string &line : helpLines)
        std::fputs(line.c_str(), errorStream);
    std::fflush(errorStream);
}

// Adds one argument for the simulated program, or refuses it when the 128th argument or the byte
// pool would go over the limit. Each text is charged its length plus one, as for a terminated C
// string. Testing the single length first keeps the sum that follows from overflowing.
void Simulator::AddApplicationArgument(const std::string &text) {
    if (applicationArguments.size() >= kMaxApplicationArguments || text.size() >= kApplicationPoolBytes ||
        applicationPoolBytes + text.size() + 1 > kApplicationPoolBytes) {
        SimFatal("Too many args\n");
        // SimFatal can come back to its caller when the simulator is being served, so the argument
        // must be dropped here explicitly.
        return;
    }
    applicationArguments.push_back(text);
    applicationPoolBytes += text.size() + 1;
}

// Turns the command line into settings in two passes. The first looks for the options that affect
// what is printed before anything else; the second handles each word with its value, picks the
// boot file and collects the application's arguments. It ends by checking that there is something
// to run. Later options overwrite the setting of earlier ones, as the words are taken from left to
// right.
void Simulator::ArgsToSettings(int argc, char **argv) {
    // Leaves out the program name. With argc 0 the range is empty, so nothing is read from argv.
    std::vector<std::string> words(argv + (argc > 0 ? 1 : 0), argv + argc);

    // Pre-scan: quiet for the banner, the usage page, the driver-debug flag.
    for (const std::string &w : words) {
        int row = FindOptionRow(w.c_str());
        // A word that is no option has a negative row and is still passed on, so OptionName must
        // return a usable string for such a row.
        const char *name = OptionName(row);
        if (!std::strcmp(name, "q") || !std::strcmp(name, "quiet"))
            quietForBanner = true;
        else if (!std::strcmp(name, "h") || !std::strcmp(name, "help")) {
            PrintUsage();
            ExitSimulator(0);
        } else if (!std::strcmp(name, "wd"))
            driverDebug = true;
    }
    // Waits for the end of the scan because -quiet may stand anywhere on the line. It comes before
    // the second pass, where -version does no more than exit: the banner is its output.
    if (!quietForBanner)
        PrintBanner();

    // Once this is set, the next plain word is no longer tried as a boot file but starts the
    // application's arguments.
    bool bootTaken = false;
    auto takeBootFromLastWord = [&]() -> bool {
        if (words.empty() || !IsExistingFile(words.back())) {
            const std::string last = words.empty() ? "" : words.back();
            SimFatal("Cannot access boot file %s: %s\n", last.c_str(), NotABootFile(last).c_str());
            return false;
        }
        settings.Write(kRowBootFile, "RSIM_BOOTFILE", words.back());
        bootTaken = true;
        return true;
    };

    std::size_t i = 0;
    auto hasNext = [&] { return i + 1 < words.size(); };
    // Takes the next word as the value unless it starts with a dash, and moves the loop past it.
    // For "-memsize -quiet" the memory size is written as empty text and -quiet is still handled
    // as an option. An empty next word is taken as the value.
    auto optional = [&]() -> std::string {
        if (hasNext() && words[i + 1][0] != '-')
            return words[++i];
        return "";
    };
    // Takes the next word whatever it starts with, so a file name with a leading dash works here.
    // At the end of the line the value is empty.
    auto required = [&]() -> std::string { return hasNext() ? words[++i] : ""; };

    for (; i < words.size(); ++i) {
        const std::string &w = words[i];
        int row = FindOptionRow(w.c_str());
        std::string name = OptionName(row);
        // The slot row is where the setting is stored, and its name, longName, selects most
        // branches below. The core options are selected by the word as typed instead, since they
        // share one setting and differ only in the value they write.
        int longRow = OptionSlotRow(row);
        std::string longName = OptionName(longRow);

        if (row < 0 || longName == "ptype") {
            // An unknown dash word is dropped with a warning even after the boot file. To hand
            // such a word to the application it must follow -appargs or a first plain argument.
            if (!w.empty() && w[0] == '-') {
                SimWarning("Unknown arg: %s ignored\n", w.c_str());
                continue;
            }
            if (bootTaken) {
                // From the first plain word after the boot file, the rest belongs to the
                // application, options included: "app.hex one -perf" passes on "one" and "-perf"
                // and does not set RSIM_PERF.
                for (std::size_t k = i; k < words.size(); ++k)
                    AddApplicationArgument(words[k]);
                break;
            }
            if (IsExistingFile(w)) {
                settings.Write(kRowBootFile, "RSIM_BOOTFILE", w);
                bootTaken = true;
                continue;
            }
            // The boot file may also come last. For "one two app.hex", the word "one" is no file
            // but "app.hex" is, so that becomes the boot file, "one" becomes an argument, and
            // "two" then follows through the branch above.
            if (i + 1 < words.size() && IsExistingFile(words.back())) {
                settings.Write(kRowBootFile, "RSIM_BOOTFILE", words.back());
                bootTaken = true;
                // Taken off the list so that the boot file does not reach the application as an
                // argument too. The reference w stays valid because the test above made sure that
                // it is not the last word.
                words.pop_back();
                AddApplicationArgument(w);
                continue;
            }
            // The message names the boot file looked for: the last word, unless that is the link
            // a debugger that started this simulator added (-childof N), when it is this word.
            const bool linkLast = words.size() >= 2 && i + 2 < words.size() &&
                                  std::strcmp(OptionName(OptionSlotRow(FindOptionRow(words[words.size() - 2].c_str()))),
                                              "childof") == 0;
            const std::string &named = linkLast ? w : words.back();
            SimFatal("Cannot access boot file %s: %s\n", named.c_str(), NotABootFile(named).c_str());
            continue;
        }

        if (longName == "attach")
            settings.Write(longRow, "RSIM_ATTACH", "1");
        else if (longName == "accurateclocks")
            settings.Write(longRow, "RSIM_ACCURATECLOCKS", "1");
        else if (longName == "assert")
            settings.Write(longRow, "RSIM_ASSERT", optional());
        else if (longName == "bootfile") {
            if (!hasNext())
                continue;
            std::string file = words[++i];
            if (!IsExistingFile(file)) {
                SimFatal("Cannot access boot file %s: %s\n", file.c_str(), NotABootFile(file).c_str());
                continue;
            }
            // Written without looking at bootTaken, so an explicit boot file replaces one found
            // earlier on the line.
            settings.Write(longRow, "RSIM_BOOTFILE", file);
            bootTaken = true;
        } else if (longName == "bootrom")
            settings.Write(longRow, "RSIM_BOOTROM", "1");
        else if (name == "c1" || name == "core1")
            settings.Write(kRowProcessorType, "RSIM_PTYPE", "C1");
        else if (name == "c2" || name == "core2")
            settings.Write(kRowProcessorType, "RSIM_PTYPE", "C2");
        else if (name == "c4a" || name == "core4a")
            settings.Write(kRowProcessorType, "RSIM_PTYPE", "C4A");
        else if (name == "c4" || name == "core4" || name == "c4b" || name == "core4b")
            settings.Write(kRowProcessorType, "RSIM_PTYPE", "C4B");
        else if (longName == "child")
            settings.Write(longRow, "RSIM_CHILD", "1");
        else if (longName == "childof")
            settings.Write(longRow, "childof", required());
        else if (longName == "clockrate")
            settings.Write(longRow, "RSIM_CLOCKRATE", optional());
        else if (longName == "cve_map")
            settings.Write(longRow, "RSIM_CVE_MAP", optional());
        else if (longName == "cve_cfg")
            settings.Write(longRow, "RSIM_CVE_CFG", optional());
        else if (longName == "prodid")
            settings.Write(longRow, "RSIM_DEVID", required());
        else if (longName == "dumpstatdef")
            settings.Write(longRow, "RSIM_DUMPSTATDEF", optional());
        else if (longName == "emicheck")
            settings.Write(longRow, "RSIM_EMICHECK", "1");
        else if (longName == "event")
            settings.Write(longRow, "RSIM_EVENT", required());
        else if (longName == "cfg")
            settings.Write(longRow, "RSIM_CFG", required());
        else if (longName == "help") {
            PrintUsage();
            ExitSimulator(0);
        } else if (longName == "icntstep")
            settings.Write(longRow, "RSIM_ICNTSTEP", optional());
        else if (longName == "iptr")
            settings.Write(longRow, "RSIM_IPTR", optional());
        else if (longName == "l")
            settings.Write(longRow, "RSIM_LDIR", optional());
        else if (longName == "lnostd")
            settings.Write(longRow, "RSIM_LNOSTD", "1");
        else if (longName == "memsize")
            settings.Write(longRow, "RSIM_MEMSIZE", optional());
        else if (longName == "nomemcheck")
            settings.Write(longRow, "RSIM_NOMEMCHECK", "1");
        else if (longName == "nomemwarn") {
            // Switching off the warnings implies switching off the check, so two rows are written.
            // ReadSettings applies the same rule when RSIM_NOMEMWARN comes from the environment.
            settings.Write(kRowNoMemCheck, "RSIM_NOMEMCHECK", "1");
            settings.Write(kRowNoMemWarn, "RSIM_NOMEMWARN", "1");
        } else if (longName == "noic")
            settings.Write(longRow, "RSIM_NOIC", "1");
        else if (longName == "proc")
            settings.Write(longRow, "RSIM_PROC", optional());
        else if (longName == "perf")
            settings.Write(longRow, "RSIM_PERF", "1");
        else if (longName == "quiet") {
            settings.Write(longRow, "RSIM_QUIET", "1");
            // The environment copy is inherited by child processes and outlives a later clearing
            // of the settings table.
            setenv("RSIM_QUIET", "1", 1);
        } else if (longName == "romsize")
            settings.Write(longRow, "RSIM_ROMSIZE", optional());
        else if (longName == "stat")
            settings.Write(longRow, "RSIM_STAT", "1");
        else if (longName == "statdef")
            settings.Write(longRow, "RSIM_STATDEF", optional());
        else if (longName == "appargs") {
            for (std::size_t k = i + 1; k < words.size(); ++k)
                AddApplicationArgument(words[k]);
            // With no boot file so far, the last word of the line is tried; if it is not a file,
            // the error names that word.
            if (!bootTaken)
                takeBootFromLastWord();
            break;
        } else if (longName == "trace") {
            std::string value = "2.1";
            // A trace value must start with a digit, so in "-trace app.hex" the file name is left
            // for the boot file and the mode is "2.1". A value of one character is completed: "4"
            // becomes "4.1".
            if (hasNext() && words[i + 1][0] != '-' && std::isdigit(static_cast<unsigned char>(words[i + 1][0]))) {
                value = words[++i];
                if (value.size() == 1)
                    value += ".1";
            }
            settings.Write(longRow, "RSIM_TRACEMODE", value);
        } else if (longName == "tracelog") {
            std::string value = optional();
            // Without a name the log goes to "stderr", a word that ReadSettings recognises and
            // does not open as a file.
            settings.Write(longRow, "RSIM_TRACELOG", value.empty() ? "stderr" : value);
        } else if (longName == "userif")
            settings.Write(longRow, "RSIM_USERIF", Upper(required()));
        else if (longName == "userifargs") {
            std::string collected;
            while (hasNext()) {
                const std::string &next = words[++i];
                if (next == "-appargs" || next == "-qv")
                    break;
                collected += next + " ";
            }
            // Each word was added with a blank after it, so "one two" is stored as "one two " and
            // the limit of 63 characters includes those blanks.
            if (collected.size() > kMaxUserIfArgs)
                collected.resize(kMaxUserIfArgs);
            settings.Write(longRow, "RSIM_USERIFARGS", collected);
        } else if (longName == "undef")
            settings.Write(longRow, "RSIM_UNDEF", optional());
        else if (longName == "version")
            ExitSimulator(0);
        else if (longName == "wa") {
        } else if (longName == "wd")
            driverDebug = true;
        else if (longName == "wptr")
            settings.Write(longRow, "RSIM_WPTR", optional());
        else if (longName == "zattachuif")
            settings.Write(longRow, "RSIM_ATTACH_USERIF_DEBUG", "");
        else if (longName == "zdebug") {
            // Takes the next word only if it starts with a digit. The text written otherwise holds
            // no number, so ReadSettings turns it into a debug count of -1.
            if (hasNext() && std::isdigit(static_cast<unsigned char>(words[i + 1][0])))
                settings.Write(longRow, "RSIM_DEBUG", words[++i]);
            else
                settings.Write(longRow, "RSIM_DEBUG", "DEBUG_AT_START");
        } else if (longName == "zdebugsimos")
            settings.Write(longRow, "RSIM_DEBUG_SIMOS", "");
        else if (longName == "zdebuguif")
            settings.Write(longRow, "RSIM_DEBUG_USERIF", "1");
        else if (longName == "ztrapinfo")
            settings.Write(longRow, "RSIM_TRAPINFO", "1");
    }

    // One of these is enough to go on, and GetSetting also looks in the environment, so a boot
    // file named by a variable counts. Without any of them the usage page is printed and the exit
    // status is 1.
    for (const char *name : {"childof", "RSIM_CHILD", "RSIM_BOOTFILE", "RSIM_DUMPSTATDEF", "RSIM_CVE_MAP",
                             "RSIM_CVE_CFG"})
        if (GetSetting(name))
            return;
    SimWarning("No boot file specified\n\n");
    PrintUsage();
    ExitSimulator(1);
}

// Copies the settings into the members that configure the simulator. Values go through GetSetting,
// so what can be given as an option can also come from the environment. The order matters in
// places: UndefinedValue serves as a default for later addresses, and the processor type must be
// set before statistics definitions are dumped.
void Simulator::ReadSettings() {
    if (auto v = GetSetting("RSIM_VERSION"); v && *v != kVersion)
        SimFatal("qp44sim driver version: %s does not match executable version %s\n", v->c_str(), kVersion);
    if (auto v = GetSetting("RSIM_DEBUG")) {
        debugAtCount = static_cast<std::int32_t>(Decimal(*v, -1));
        // A count of 0 asks for debugging from the very start, so it also turns on the driver's
        // debug output.
        if (debugAtCount == 0)
            driverDebug = true;
    }
    // The names are compared exactly, in capitals. A missing setting means C1; an unknown name
    // matches no branch and leaves the processor type unchanged.
    std::string ptype = GetSetting("RSIM_PTYPE").value_or("C1");
    if (ptype == "C1")
        SetProcessorType(4);
    else if (ptype == "C2")
        SetProcessorType(3);
    else if (ptype == "C4A")
        SetProcessorType(1);
    else if (ptype == "C4B")
        SetProcessorType(2);

    auto number = [&](const char *name, std::uint32_t fallback) {
        auto v = GetSetting(name);
        // The fallback stands for a missing setting only. One that is present but empty, as an
        // option without its value leaves it, gives 0. The decimal helper below follows the same
        // rule.
        return v ? ParseSettingNumber(v->c_str()) : fallback;
    };
    auto decimal = [&](const char *name, long fallback) {
        auto v = GetSetting(name);
        return v ? Decimal(*v, 0) : fallback;
    };
    // Presence alone switches these settings on, so RSIM_PERF=0 in the environment turns them on
    // as well.
    auto present = [&](const char *name) { return GetSetting(name).has_value(); };

    UndefinedValue = number("RSIM_UNDEF", 0xCCCCCCCCu);
    // The default memory starts at 0x80000000: a larger size than the addresses above it would only
    // fail later, after allocating gigabytes, as an illegal access.
    if (auto v = GetSetting("RSIM_MEMSIZE"); v && ParseWideSettingNumber(v->c_str()) > kMaxMemorySize)
        SimFatal("Memory size %s is larger than the address space above #80000000 (at most #80000000)\n",
                 v->c_str());
    // Clearing the two low bits rounds down to whole 4-byte words: 4098 bytes become 4096.
    memoryConfig.memorySize = number("RSIM_MEMSIZE", 0x200000) & ~3u;
    clockRate = static_cast<std::int32_t>(decimal("RSIM_CLOCKRATE", 40));
    if (auto v = GetSetting("RSIM_ICNTSTEP"))
        progressStep = Decimal(*v, 1000);
    stopCount = static_cast<std::uint32_t>(std::strtoul(GetSetting("RSIM_STOP").value_or("0").c_str(), nullptr, 10));
    debugUserIf = present("RSIM_DEBUG_USERIF");
    traceMode = GetSetting("RSIM_TRACEMODE").value_or("0");
    if (auto v = GetSetting("RSIM_USERIF")) {
        // Capitalised again because a value from the environment has not been through
        // ArgsToSettings.
        userInterface = Upper(*v);
        if (userInterface != "DEBUGUI" && userInterface != "CMD" && userInterface != "PROFILER") {
            SimWarning("Unknown user interface: \"%s\", assuming \"debugui\"\n", userInterface.c_str());
            userInterface = "DEBUGUI";
        }
    }
    // RSIM_NOQUIET wins, which gives a way to undo a quiet setting inherited through the
    // environment.
    quiet = present("RSIM_QUIET") && !present("RSIM_NOQUIET");
    memoryConfig.noMemoryCheck = present("RSIM_NOMEMCHECK");
    if (present("RSIM_NOMEMWARN"))
        memoryConfig.noMemoryCheck = memoryConfig.noMemoryWarning = true;
    if (auto v = GetSetting("RSIM_TRACELOG")) {
        // Opening the trace log empties it: never a file this run reads.
        if (*v == "stderr") {
            traceStream = stderr;
            traceFileName = *v;
        } else if (!OutputIsNoInput(*v, "trace file")) {
        } else if (std::string why; std::FILE *file = OpenLogForWriting(*v, why)) {
            // traceFile is set only for a file opened here; when the trace goes to stderr just the
            // stream is set, which keeps the two cases apart.
            traceStream = traceFile = file;
            traceFileName = *v;
        } else {
            SimFatal("Couldn't open file for writing %s: %s\n", v->c_str(), why.c_str());
        }
    }
    if (auto v = GetSetting("RSIM_EVENT")) {
        std::string why;
        // Closed on every way out, a fatal error in the middle of the file included.
        if (std::unique_ptr<std::FILE, int (*)(std::FILE *)> f(OpenUserFile(*v, why), std::fclose); f) {
            ReadEventFile(f.get(), v->c_str());
            // Both the error number and the stream's error flag are saved before the file is
            // closed: closing may change errno, and the flag is gone with the stream.
            const int error = errno;
            const bool failed = std::ferror(f.get());
            f.reset();
            if (failed)
                UserFileFailed("Couldn't read event file %s: %s\n", *v, error);
        } else {
            SimFatal("Couldn't read event file %s: %s\n", v->c_str(), why.c_str());
        }
    }
    perf = present("RSIM_PERF");
    // Without an option the start addresses take the undefined pattern, which is why RSIM_UNDEF is
    // read first: with "-undef #0" they default to 0.
    startIptr = number("RSIM_IPTR", UndefinedValue);
    startWptr = number("RSIM_WPTR", UndefinedValue);
    memoryConfig.memoryStart = number("RSIM_MEMSTART", UndefinedValue);
    timeFactor = static_cast<std::int32_t>(decimal("RSIM_TIMEFACTOR", 1));
    memoryConfig.lowestSoftChannel = number("RSIM_MIN_SOFT_CHAN_ADDRESS", 0x80000140u);
    deviceId = number("RSIM_DEVID", 0x05200011u);
    emiCheck = present("RSIM_EMICHECK");
    accurateClocks = present("RSIM_ACCURATECLOCKS");

    MemoryConfig &m = memoryConfig;
    InterruptController &ic = controller;
    m.commandBusBase = number("RSIM_COMMAND_BUS_BASE", 0x20000000u);
    m.commandBusTop = number("RSIM_COMMAND_BUS_TOP", 0x3FFFFFFFu);
    m.controllerBase = number("RSIM_INTERRUPT_CONTROLLER_BASE", 0x20000000u);
    m.controllerSize = number("RSIM_INTERRUPT_DEVICE_MEM_SIZE", 4096);
    // Each register address is a setting of its own and is not worked out from controllerBase, so
    // moving the base does not move the registers. By default they lie inside the 4096 bytes from
    // 0x20000000.
    ic.pendingReg = number("RSIM_INTERRUPT_PENDING_REG", 0x20000080u);
    ic.clearPendingReg = number("RSIM_INTERRUPT_CLEAR_PENDING_REG", 0x20000088u);
    ic.setPendingReg = number("RSIM_INTERRUPT_SET_PENDING_REG", 0x20000084u);
    ic.maskReg = number("RSIM_INTERRUPT_MASK_REG", 0x200000C0u);
    ic.clearMaskReg = number("RSIM_INTERRUPT_CLEAR_MASK_REG", 0x200000C8u);
    ic.setMaskReg = number("RSIM_INTERRUPT_SET_MASK_REG", 0x200000C4u);
    ic.executingReg = number("RSIM_INTERRUPT_EXECUTING_REG", 0x20000100u);
    ic.clearExecutingReg = number("RSIM_INTERRUPT_CLEAR_EXECUTING_REG", 0x20000108u);
    ic.setExecutingReg = number("RSIM_INTERRUPT_SET_EXECUTING_REG", 0x20000104u);
    ic.maskBit = static_cast<std::int32_t>(decimal("RSIM_INTERRUPT_MASKBIT", 17));
    ic.levels = static_cast<std::int32_t>(decimal("RSIM_NUM_INTERRUPT_LEVELS", 8));
    m.trapBase = number("RSIM_TRAP_BASE", 0x80000040u);
    m.romTop = number("RSIM_ROM_TOP", 0x7FFFFFFFu);
    m.romTopJump = static_cast<std::int32_t>(decimal("RSIM_ROM_TOP_JUMP", 92));
    m.romBounceJump = static_cast<std::int32_t>(decimal("RSIM_ROM_BOUNCE_JUMP", 40));
    m.emiBase = number("RSIM_EMI_CONTROLLER_BASE", 0x20002000u);
    m.emiTop = number("RSIM_EMI_CONTROLLER_TOP", 0x20002FFFu);
    // The size is read as plain decimal: 8192 puts the top at 0x80002000, the first address past
    // internal memory. A value such as "#2000" has no decimal number at its start and counts as 0.
    if (auto v = GetSetting("RSIM_INTMEM_SIZE"))
        m.internalMemoryTop = 0x80000000u + static_cast<std::uint32_t>(Decimal(*v, 0));

    // Comes after the processor type has been set because the dumped defaults depend on it, and
    // then ends the run without simulating.
    if (auto v = GetSetting("RSIM_DUMPSTATDEF")) {
        stats.DumpStatDefinitions(*this, *v);
        ExitSimulator(0);
    }
    if (auto v = GetSetting("RSIM_BOOTFILE"))
        bootFileName = *v;
    m.bootFileGiven = present("RSIM_BOOTFILE") || present("RSIM_DUMPSTATDEF");
    m.romSize = number("RSIM_ROMSIZE", 0x100000) & ~3u;
    // romTop is the address of the last byte, hence the plus one: 0x7FFFFFFF - 0x100000 + 1 gives
    // 0x7FF00000. A larger ROM therefore grows downwards from a fixed top.
    m.romBase = (m.romTop - m.romSize + 1) & ~3u;
}

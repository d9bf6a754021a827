// The configuration procedure: a command-language procedure of register pokes that the debugger
// includes and calls; and the runs of command-language texts.
#include "qvemi/qvemi.h"

#include "support/base/replacefile.h"
#include "support/base/stringops.h"
#include "support/cl/cl.h"
#include "support/cl/toolhooks.h"

#include <cstdlib>
#include <string>

namespace qvemi {
namespace {

// The middle text is printed as given, so it must bring its own leading '#' signs to stay a
// comment in the command language.
void Banner(std::FILE *stream, const char *middle) {
    std::string hashes(78, '#');
    std::fprintf(stream, "\n%s\n##\n%s\n##\n%s\n\n", hashes.c_str(), middle, hashes.c_str());
}

} // namespace

// Reads the bank counts, so CountBankTypes must have run since the last change of a bank type. The
// warnings go to standard output, not to the stream, and do not stop the write.
void WriteProcedure(std::FILE *stream) {
    Tool &t = tool();
    EmiConfiguration &c = t.config;
    const Settings &s = c.settings;
    Banner(stream, "## EMI configuration file ");
    std::fprintf(stream, "proc %s {\n\n", t.ProcName.c_str());
    if (s.ChipType == 4)
        c.Emi4().WriteRegisters(stream, s.BaseAddress, s.Emi4BankCount, t.PokeName.c_str());
    else
        c.Emi23().WriteRegisters(stream, c.SdramBankCount, t.PokeName.c_str());
    if (s.ChipType == 2 && c.SdramBankCount > 0)
        std::printf("%s: %s: option -%s %s not supported by chip %s\n", kTool, "Warning", "type", "SDRAM",
                    s.ChipName.c_str());
    // Two SDRAM banks pass silently; the third brings the warning.
    if (s.ChipType == 4 && c.SdramBankCount >= 3)
        std::printf("%s: Warning: No more than two banks should support %s\n", kTool, "SDRAM");
    if (c.SdramBankCount > 0 && c.DramBankCount > 0)
        std::printf("%s: %s: EMI should not support both DRAM and SDRAM\n", kTool, "Warning");
}

bool WriteConfigurationFile(const std::optional<std::string> &path) {
    Tool &t = tool();
    // With Done set there is nothing to write: the whole process ends here with status 0, and the
    // caller does not get control back.
    if (t.Done) {
        std::fflush(stdout);
        std::exit(0);
    }
    EmiConfiguration &c = t.config;
    // The SDRAM check below and WriteProcedure both use these counts, so they are brought up to
    // date first.
    c.CountBankTypes();
    if (!path) {
        // Without -o an interactive session writes with -io; any other run has failed.
        if (t.Interactive || t.ReadMode)
            return true;
        std::printf("%s: Error: no output file given\n", kTool);
        return false;
    }
    if (c.settings.ChipType == 2 && c.SdramBankCount > 0) {
        std::printf("%s: Error: type SDRAM not supported by chip %d\n", kTool, c.settings.ChipNumber);
        return false;
    }
    // Asked before the output is opened, so that a file this run has read is not replaced by its
    // own result.
    if (!OutputIsNoInput(*path, "file"))
        return false;
    // Written beside the old procedure, which it replaces only once complete.
    ReplacingFile file(*path, ReplaceRule::kBuildOutput);
    if (!file.IsOpen()) {
        std::printf("%s: Error: can't open file %s: %s\n", kTool, path->c_str(), file.why().c_str());
        return false;
    }
    // Finish changes the configuration, so it runs only after every check has passed and the
    // output is open, and before the registers are written.
    c.Finish();
    WriteProcedure(file.file());
    if (!file.Commit()) {
        std::printf("%s: Error: closing %s: %s\n", kTool, path->c_str(), file.why().c_str());
        return false;
    }
    return true;
}

// An empty reason from Refusal means the name may be written; any other text is printed as the
// cause.
bool OutputIsNoInput(const std::string &name, const char *what) {
    const std::string why = tool().Inputs.Refusal(name);
    if (!why.empty())
        std::printf("%s: Error: can't open %s %s: %s\n", kTool, what, name.c_str(), why.c_str());
    return why.empty();
}

bool CheckCommandName(const std::string &name, const char *what) {
    // The search for a zero byte must come first: c_str() shows clisidentifier only the part
    // before it, so "ab", a zero byte and "c" would pass as "ab".
    bool valid = name.find('\0') == std::string::npos && clisidentifier(name.c_str());
    if (!valid)
        std::printf("%s: Error: invalid %s name %s\n", kTool, what, QuoteCommandString(name).c_str());
    return valid;
}

// Returns only on success. A failed text prints the interpreter's last error, with file and line
// when it has a file, and ends the process with status 1.
void RunText(const std::string &text) {
    if (clexecute(text.c_str(), nullptr))
        return;
    const char *message = nullptr, *file = nullptr, *detail = nullptr;
    int line = 0;
    cllasterror(&message, &file, nullptr, &line, &detail);
    if (file != nullptr)
        std::printf("%s: Error: file %s at line %d, %s\n%s", kTool, file, line, message ? message : "",
                    detail ? detail : "");
    else
        std::printf("%s: Error: %s\n%s", kTool, message ? message : "", detail ? detail : "");
    std::fflush(stdout);
    std::exit(1);
}

// The path is pasted as one quoted word: blanks, ';' or '}' in it cannot end the word or add
// commands.
void IncludeFile(const std::string &name) { RunText("include " + QuoteCommandWord(name) + "\n"); }

// The name goes in unquoted, as a command of its own, so it has to be a plain name such as
// CheckCommandName accepts.
void RunProcedure(const std::string &name) { RunText(name + "\n"); }

} // namespace qvemi

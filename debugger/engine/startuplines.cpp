// The command lines that the start-up steps generate from the settings. They are built here as text
// only, so that they can be compared without running them.
#include <cstring>
#include <string>
#include <vector>

#include "debugger/engine/startup.h"
#include "debugger/engine/textformat.h"
#include "support/base/stringops.h"

namespace {

// The name needs at least five characters, so with the four-character suffixes used here something
// must stand before the suffix: ".dbg" alone gives false, "a.dbg" true. The length test also keeps
// the subtraction below from wrapping round, which holds for suffixes of up to five characters.
// The comparison is case-sensitive.
bool EndsWith(const std::string &name, std::string_view suffix) {
    return name.size() >= 5 && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

} // namespace

const char *ProgramFileCommand(const std::string &file) {
    if (EndsWith(file, ".dbg"))
        return "program -new";
    if (EndsWith(file, ".hex"))
        return "fill";
    return "load";
}

// Without a '=', find returns npos and substr takes the whole text; "a=b=c" gives "a".
std::string DefineName(const std::string &define) { return define.substr(0, define.find('=')); }

std::vector<std::string> StartupCheckLines(const StartupOptions &options) {
    std::vector<std::string> lines;
    if (options.verbose)
        lines.push_back("clinfo 1\n");
    if (!options.logFile.empty())
        lines.push_back("log " + QuoteCommandWord(options.logFile) + "\n");
    for (const std::string &dir : options.libraryDirs)
        lines.push_back("directory " + QuoteCommandWord(dir) + "\n");
    for (const std::string &define : options.defines) {
        std::size_t equals = define.find('=');
        // A bare name is set to 1. Otherwise the value starts after the first '=', so "a=b=c" sets
        // a to the quoted string "b=c".
        if (equals == std::string::npos)
            lines.push_back(define + "=1\n");
        else
            lines.push_back(DefineName(define) + "=" + QuoteCommandString(define.substr(equals + 1)) + "\n");
    }
    return lines;
}

std::vector<std::string> StartupScriptLines(const StartupOptions &options) {
    std::vector<std::string> lines;
    for (const std::string &file : options.includeFiles)
        lines.push_back("include " + QuoteCommandWord(file) + "\n");
    if (!options.targetName.empty()) {
        std::string sleep = FormatText("-sleep %d", options.sleepSeconds);
        // Zero, the default, leaves -retries out; other values, -1 included, are passed on.
        std::string retries = options.retries != 0 ? FormatText("-retries %d", options.retries) : " ";
        std::string verbose = options.verbose ? " -v" : "";
        lines.push_back("connect " + QuoteCommandWord(options.targetName) + " " + sleep + " " + retries + " " + verbose +
                        "\n");
    }
    // A core file ends the list here, so program files are left out even when one named after
    // -core has set fileMode again.
    if (!options.coreFile.empty()) {
        lines.push_back("core -load " + QuoteCommandWord(options.coreFile) + "\n");
        return lines;
    }
    if (!options.fileMode)
        return lines;
    for (const std::string &file : options.programFiles) {
        const char *command = ProgramFileCommand(file);
        const bool image = std::strcmp(command, "load") == 0;
        std::string line = std::string(command) + " " + QuoteCommandWord(file);
        if (options.programArgsGiven)
            line += " " + QuoteCommandString(options.programArgs);
        // Debug mode is tested first, so for a linked unit it wins over profiling: with both set,
        // the unit stops at main and no profile is taken. A .dbg or .hex file skips this case and,
        // without profiling, is read but not started.
        if (options.debugMode && image)
            line += "; break main; go\n";
        else if (options.profileMode)
            // The debugger ends with the program's exit status, as a batch run does.
            line += "; profile -on; when (exit) {profile -flat; quit (exitval);}; go\n";
        else if (image)
            line += "; go\n";
        else
            line += "\n";
        lines.push_back(std::move(line));
    }
    return lines;
}

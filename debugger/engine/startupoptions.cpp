// The debugger's command line: its option table and handlers.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "debugger/engine/startup.h"
#include "support/base/fatal.h"
#include "support/base/options.h"

namespace {

// The one settings object of the process: the option handlers below write it, and
// TheStartupOptions hands it to the later start-up steps. Options that were not given keep the
// defaults of the struct.
StartupOptions gOptions;

constexpr int kStyle = kOptionCaseSensitive;
constexpr int kShortPage = 1;
constexpr int kLongPage = 2;
constexpr int kExtendedPage = 7;

// Declared ahead of its definition because the help handlers print the table while the table
// itself names those handlers.
extern const OptionEntry kDebuggerOptions[];

const ProgramDescription kProgram = {
    "qp44run",
    "qp44 toolset debugger",
    "qp44 toolset debugger",
    "1.9.6-P7",
    "Dec 12 2026",
    "2026",
    "qp44run {options} {filename}",
    nullptr,
};

// Appends to one of the bounded lists; one more than the limit is a usage error.
void AppendBounded(std::vector<std::string> &list, std::string text, const char *what, int limit) {
    // The test comes before the append, so a list never grows past its limit: with a limit of 128,
    // the 128th entry is kept and the 129th is fatal.
    if (static_cast<int>(list.size()) >= limit)
        FatalError("too many %s (at most %d)\n", what, limit);
    list.push_back(std::move(text));
}

// An absent text becomes an empty string, so the handlers can use the result without a check of
// their own.
std::string Text(const OptionText &text) { return text ? *text : std::string(); }

// Each word that is not an option is kept as a program file, in the order given. Setting fileMode
// is what makes StartupScriptLines generate the lines for these files.
int PlainWord(OptionText word, OptionText, OptionData) {
    AppendBounded(gOptions.programFiles, Text(word), "program files", kMaxStartupListEntries);
    gOptions.fileMode = 1;
    return 1;
}

// There is no return statement because FatalError does not come back.
int Unsupported(OptionText word, OptionText, OptionData) { FatalError("unsupported option %s\n", Text(word).c_str()); }

int NoArguments(OptionText, OptionText, OptionData) {
    printoptionhelp(kStyle, kShortPage, kDebuggerOptions);
    std::exit(1);
}

int Accept(OptionText, OptionText, OptionData) { return 1; }

// The separate flag tells an empty argument string from no -args at all: with -args "" the program
// line still gets a quoted empty string. When the option is repeated, the last value wins.
int Args(OptionText, OptionText value, OptionData) {
    gOptions.programArgs = Text(value);
    gOptions.programArgsGiven = true;
    return 1;
}

int Batch(OptionText, OptionText, OptionData) {
    gOptions.batchMode = 1;
    return 1;
}

// Clears the effect of program files named earlier on the command line. One named later sets
// fileMode again, but StartupScriptLines returns after the core line, so the core file wins in
// either order.
int Core(OptionText, OptionText value, OptionData) {
    gOptions.fileMode = 0;
    gOptions.debugMode = 1;
    gOptions.coreFile = Text(value);
    return 1;
}

// The name is tested first because a null pointer must not reach the %s of the message. For the
// name "c1" the text reads "c1 an obsolete option, use -t c1 instead".
int Obsolete(OptionText name, OptionText, OptionData) {
    const char *option = name ? name->c_str() : "";
    FatalError("%s an obsolete option, use -t %s instead\n", option, option);
}

// The text is stored unsplit, with or without '='; StartupCheckLines separates name and value when
// it builds the command.
int Define(OptionText, OptionText value, OptionData) {
    AppendBounded(gOptions.defines, Text(value), "-define options", kMaxStartupListEntries);
    return 1;
}

int Debug(OptionText, OptionText, OptionData) {
    gOptions.debugMode = 1;
    return 1;
}

// The windowed front end implies debug mode, so a linked unit named on the command line gets a
// breakpoint at main instead of running freely.
int Gui(OptionText, OptionText, OptionData) {
    gOptions.guiMode = 1;
    gOptions.debugMode = 1;
    return 1;
}

int Help(OptionText, OptionText, OptionData) {
    printoptionhelp(kStyle, kLongPage, kDebuggerOptions);
    std::exit(1);
}

int ExtendedHelp(OptionText, OptionText, OptionData) {
    printoptionhelp(kStyle, kExtendedPage, kDebuggerOptions);
    std::exit(1);
}

int Include(OptionText, OptionText value, OptionData) {
    AppendBounded(gOptions.includeFiles, Text(value), "-include options", kMaxStartupListEntries);
    return 1;
}

int Library(OptionText, OptionText value, OptionData) {
    AppendBounded(gOptions.libraryDirs, Text(value), "-library options", kMaxStartupListEntries);
    return 1;
}

int Log(OptionText, OptionText value, OptionData) {
    gOptions.logFile = Text(value);
    return 1;
}

int NoStartup(OptionText, OptionText, OptionData) {
    gOptions.startupFiles = 0;
    return 1;
}

int Profile(OptionText, OptionText, OptionData) {
    gOptions.profileMode = 1;
    return 1;
}

// The comparison with 1 covers both ways to fail: sscanf returns 0 for text such as "abc" and EOF
// for an empty one. Negative numbers pass, which the help text needs for -1 (infinite).
int Retries(OptionText, OptionText value, OptionData) {
    if (std::sscanf(Text(value).c_str(), "%d", &gOptions.retries) != 1)
        FatalError("retries argument must be an integer\n");
    return 1;
}

// Read in the same way as the retries. The value goes into the connect line even when it is the
// default 0, as "-sleep 0".
int Sleep(OptionText, OptionText value, OptionData) {
    if (std::sscanf(Text(value).c_str(), "%d", &gOptions.sleepSeconds) != 1)
        FatalError("sleep argument must be an integer\n");
    return 1;
}

// The count rises with each -target while the name is overwritten: "-t a -t b" leaves the count at
// 2 and the name "b". The count is thus the one trace of a repeated option.
int Target(OptionText, OptionText value, OptionData) {
    ++gOptions.targetCount;
    gOptions.targetName = Text(value);
    return 1;
}

int Verbose(OptionText, OptionText, OptionData) {
    gOptions.verbose = 1;
    return 1;
}

// The flush must come before the wait: buffered output could otherwise hold back the process id
// while getchar blocks. Parsing goes on after a character arrives or the input ends.
int Attach(OptionText, OptionText, OptionData) {
    std::printf("attach %d\n", static_cast<int>(getpid()));
    std::fflush(stdout);
    std::getchar();
    return 1;
}

// Text that does not start with a number gives 0 from atoi, the same value as when the option is
// absent.
int ScrollSize(OptionText, OptionText value, OptionData) {
    gOptions.scrollSize = std::atoi(Text(value).c_str());
    return 1;
}

// Stores the word itself instead of setting a flag, so two -ztrace options add two entries to the
// front end's arguments.
int Trace(OptionText, OptionText, OptionData) {
    AppendBounded(gOptions.guiArguments, "-ztrace", "gui arguments", kMaxGuiArguments);
    return 1;
}

// Long and one-letter spellings of an option share a handler, so a change there affects both. Each
// longer name stands before the one-letter name it begins with, for example "c1" and "core" before
// "c" and "ztrace" before "z"; new entries should keep to this. The first entries have no name and
// catch plain words, special conditions and the program description, and OptionEnd closes the
// table.
const OptionEntry kDebuggerOptions[] = {
    {nullptr, OptionPlainWord, {}, PlainWord, 0, nullptr},
    {nullptr, OptionNoArguments, {}, NoArguments, 0, nullptr},
    {nullptr, OptionUnknown, {}, Unsupported, 0, nullptr},
    {nullptr, OptionSyntaxError, {}, nullptr, 0, nullptr},
    {nullptr, OptionEnvironmentNotSet, {}, nullptr, 0, nullptr},
    {nullptr, OptionFileError, {}, nullptr, 0, nullptr},
    {nullptr, OptionOutOfMemory, {}, nullptr, 0, nullptr},
    {nullptr, OptionDescription, &kProgram, nullptr, 0, nullptr},
    {"args", OptionValue, {}, Args, 2, "<argstring>|supply argument to program"},
    {"a", OptionValue, {}, Args, 7, "<argstring>|supply argument to program"},
    {"batch", OptionFlag, {}, Batch, 2, "run in batch mode"},
    {"b", OptionFlag, {}, Batch, 7, "run in batch mode"},
    {"core", OptionValue, {}, Core, 2, "<filename>|start debugger in core dump mode"},
    {"c1", OptionFlag, {}, Obsolete, 0, nullptr},
    {"c2", OptionFlag, {}, Obsolete, 0, nullptr},
    {"c4", OptionFlag, {}, Obsolete, 0, nullptr},
    {"c", OptionValue, {}, Core, 7, "<filename>|start debugger in core dump mode"},
    {"define", OptionValue, {}, Define, 7, "<var[=value]>|define command language"},
    {"debug", OptionFlag, {}, Debug, 2, "start command line debugger"},
    {"d", OptionFlag, {}, Debug, 7, "start command line debugger"},
    {"gui", OptionFlag, {}, Gui, 2, "start gui debugger"},
    {"g", OptionFlag, {}, Gui, 7, "start gui debugger"},
    {"help", OptionFlag, {}, Help, 2, "show long help page"},
    {"h", OptionFlag, {}, Help, 7, "show long help page"},
    {"include", OptionValue, {}, Include, 2, "<filename>|include commands from file"},
    {"i", OptionValue, {}, Include, 7, "<filename>|include commands from file"},
    {"library", OptionValue, {}, Library, 2, "<directory>|add directory to search path"},
    {"log", OptionValue, {}, Log, 7, "<filename>|log input and output to file"},
    {"l", OptionValue, {}, Library, 7, "<directory>|add directory to search path"},
    {"nostartup", OptionFlag, {}, NoStartup, 2, "don't include startup command files"},
    {"n", OptionFlag, {}, NoStartup, 7, "don't include startup command files"},
    {"profile", OptionFlag, {}, Profile, 2, "profile program run till exit"},
    {"p", OptionFlag, {}, Profile, 7, "profile program run till exit"},
    {"retries", OptionNamedValue, {}, Retries, 2, "<num>|number of retries on a resource (-1 = infinite)"},
    {"sleep", OptionNamedValue, {}, Sleep, 2, "<time>|time in seconds to wait between 'retries'"},
    {"target", OptionValue, {}, Target, 2, "<target>|specify target to connect to"},
    {"t", OptionValue, {}, Target, 7, "<target>|specify target to connect to"},
    {"verbose", OptionFlag, {}, Verbose, 2, "output unspecified information"},
    {"v", OptionFlag, {}, Verbose, 7, "output unspecified information"},
    {"za", OptionFlag, {}, Attach, 4, "output process id and wait"},
    {"zscrollsize", OptionValue, {}, ScrollSize, 4, "<lines>|specify size of scrolling region"},
    {"ztrace", OptionFlag, {}, Trace, 4, "output diagnostic information"},
    {"z", OptionFlag, {}, ExtendedHelp, 4, "show extended help page"},
    {nullptr, OptionEnd, {}, Accept, 0, nullptr},
};

} // namespace

// Hands out a reference and not a copy, so a change made by one caller is seen by all later
// readers.
StartupOptions &TheStartupOptions() { return gOptions; }

// The handlers run during parseoptions and fill the settings as a side effect; a result other than
// 0 ends the start.
void ParseStartupOptions(int count, char **words) {
    if (parseoptions(kStyle, count, words, kDebuggerOptions) != 0)
        FatalError("Parsing arguments\n");
}

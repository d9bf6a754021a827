// The driver's option table argd, its handlers and its usage, help and version pages.
#include "toolchain/driver/driverinternal.h"

#include "platform/os/process.h"
#include "support/base/searchpath.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

// record: sets the row's flag, if any, and keeps the option for translation.
int recordoption(OptionText name, OptionText value, OptionData data) {
    // A data word of 0 gives a null pointer and means that the row has no flag. The cast drops a
    // const that belongs to the data word's type; the flags themselves are ordinary members of
    // driversettings, so writing to them is allowed.
    if (int *flag = static_cast<int *>(const_cast<void *>(data.pointer())))
        *flag = 1;
    // A value that holds a blank, a tab or a quote reaches the tools as one word.
    recordedoptions.add(name ? *name : "", quoteargument(value ? *value : ""));
    return 1;
}

namespace {

// Turns an absent text into an empty one, so a handler that uses it treats a missing value and an
// empty value alike.
std::string Text(const OptionText &text) { return text ? *text : std::string(); }

// The data word of a row that sets or clears a settings flag, or sets a settings text.
int *FlagOf(OptionData data) { return static_cast<int *>(const_cast<void *>(data.pointer())); }
// The data word carries no type, so a row that uses SetText must point to a std::string member; a
// pointer to an int flag would compile and corrupt memory.
std::string *TextOf(OptionData data) {
    return static_cast<std::string *>(const_cast<void *>(data.pointer()));
}

constexpr auto Record = recordoption;

// Unlike recordoption, this writes through the pointer without a null test, so its row must name a
// flag. It also records nothing: -zdd sets printcommands and no tool hears of it, while -v sets
// the same flag through Record and goes on to translation.
int SetFlag(OptionText, OptionText, OptionData data) {
    *FlagOf(data) = 1;
    return 1;
}

// Serves the flags that start at 1, such as readstartup for -zns, and undoes SetFlag where two
// rows share a flag: of -edg and -noedg, the one parsed later decides edgforc.
int ClearFlag(OptionText, OptionText, OptionData data) {
    *FlagOf(data) = 0;
    return 1;
}

// Replaces the text as a whole, default included. The value is stored as it came, without quoting.
int SetText(OptionText, OptionText value, OptionData data) {
    *TextOf(data) = Text(value);
    return 1;
}

// Options that set several settings at once: the data word points to their assignments, ended by
// one without a field.
struct Assignment {
    // A null member pointer marks the end of a list. The closing {} in the lists below yields
    // exactly that, since value initialisation makes a member pointer null.
    int DriverSettings::*field;
    int value;
};
// These lists have static storage because the option table keeps their addresses for the whole
// run.
constexpr Assignment kNoLinking[] = {{&DriverSettings::linking, 0}, {&DriverSettings::singleoutput, 1}, {}};
constexpr Assignment kFrontEndOnly[] = {
    {&DriverSettings::keepicc, 1}, {&DriverSettings::compiling, 0}, {&DriverSettings::linking, 0}, {}};
constexpr Assignment kLibrarian[] = {{&DriverSettings::linking, 0}, {&DriverSettings::library, 1}, {}};
// Differs from kPrintOnly in turning off runscripts as well, so the -T scripts and the -p
// procedure are skipped; with -zd they still run.
constexpr Assignment kNoExecution[] = {
    {&DriverSettings::runscripts, 0}, {&DriverSettings::executecommands, 0}, {}};
constexpr Assignment kPrintOnly[] = {
    {&DriverSettings::printcommands, 1}, {&DriverSettings::executecommands, 0}, {}};

// Takes the assignments in order up to the one with a null field; a list without that end would be
// read past its last element. Fields not in the list keep what earlier options gave them.
int Assign(OptionText, OptionText, OptionData data) {
    for (auto *a = static_cast<const Assignment *>(data.pointer()); a->field; ++a)
        driversettings.*a->field = a->value;
    return 1;
}

// step option: the preprocess, assemble and comment-keeping options produce one output per input;
// the data word is set for -S, which still generates C.
int StepOption(OptionText name, OptionText value, OptionData data) {
    // Passes an empty data word instead of its own. The word here is a plain 0 or 1, and
    // recordoption would take the 1 of -S for the address of a flag and write to it.
    Record(std::move(name), std::move(value), OptionData{});
    driversettings.linking = 0;
    driversettings.singleoutput = 1;
    // For -P the word is 0 and generatec is cleared; for -S it is 1 and generatec is left alone.
    // Since -S does not set it back to 1, -P and -S together leave it at 0 in either order.
    if (!data.word())
        driversettings.generatec = 0;
    return 1;
}

// Has no return statement because driverfail does not return.
int CxxOption(OptionText, OptionText, OptionData) {
    driverfail("%s: Error: CXX no longer supported - see in-suffices\n", kDriverName);
}

// Does not record the option itself: selectcore does so the first time a core is chosen, and a
// second record here would put the core on the command lines twice.
int CoreOption(OptionText name, OptionText, OptionData) {
    selectcore(Text(name));
    return 1;
}

int DependOption(OptionText name, OptionText value, OptionData) {
    driversettings.linking = 0;
    driversettings.singleoutput = 1;
    // The copy must be taken before the next statement, which moves the value away.
    driversettings.dependfile = Text(value);
    Record(std::move(name), std::move(value), OptionData{});
    return 1;
}

// Goes straight to the two front-end lists and skips translation. The name brings its own trailing
// blank, and since its second character is '-', dashoption puts no further '-' in front.
int DiagSuppress(OptionText, OptionText value, OptionData) {
    cppfrontendoptions.add("--diag_suppress ", Text(value));
    cfrontendoptions.add("--diag_suppress ", Text(value));
    return 1;
}

// define: -D, -I and -U reach the compiler directly and are recorded for the front ends.
int Define(OptionText name, OptionText value, OptionData) {
    // The value is quoted once and the same text is used for both lists. Going through Record
    // would quote it again, because a quoted value contains a double quote and so counts as one
    // that needs quoting.
    std::string quoted = quoteargument(Text(value));
    // The compiler list gets the pair during the parse, before translateoptions adds anything to
    // it.
    compileroptions.add(Text(name), quoted);
    recordedoptions.add(Text(name), quoted);
    return 1;
}

// The recorded value ends in a colon: a value of 8 is kept as "8:".
int UnrollLoops(OptionText name, OptionText value, OptionData) {
    recordedoptions.add(Text(name), Text(value) + ":");
    return 1;
}

// The data word is the help level, 2 for -help and 4 for -z. The printed flag lets one page
// through, so with -help -V the help page appears and the version page does not; it also makes
// finishoptions end the driver with status 0 before a build starts.
int HelpOption(OptionText, OptionText, OptionData data) {
    if (!driversettings.printed)
        printhelp(static_cast<int>(data.word()));
    driversettings.printed = 1;
    driversettings.readstartup = 0;
    return 1;
}

// Prints at the moment it is parsed, with the tool names as they stand then: a -t0 before -V shows
// in the page, one after it does not.
int VersionOption(OptionText, OptionText, OptionData) {
    if (!driversettings.printed)
        printversion();
    driversettings.printed = 1;
    driversettings.readstartup = 0;
    return 1;
}

int InSuffices(OptionText, OptionText value, OptionData) {
    setinsuffices(Text(value));
    return 1;
}

// The driver's own suffix is set from a copy first, since Record takes the value over. Both are
// needed: the setting serves the driver and the recorded pair goes on to translation.
int ObjectSuffix(OptionText name, OptionText value, OptionData) {
    setobjectsuffix(Text(value));
    Record(std::move(name), std::move(value), OptionData{});
    return 1;
}

// tool directory: the four programs are taken from the directory.
int ToolDirectory(OptionText, OptionText value, OptionData) {
    std::string directory = Text(value);
    // Makes the directory end in '/', so that the names can be joined without a test: "/opt/tools"
    // gives "/opt/tools/qp44icc", and "/opt/tools/" gives the same.
    if (!directory.ends_with('/'))
        directory += '/';
    driversettings.tooldirectory = directory;
    // All four names are overwritten, so a -t0, -t1, -t3 or -t6 parsed before -B is lost, while
    // one parsed after it replaces its own program and leaves the other three in the directory.
    driversettings.compilername = directory + "qp44icc";
    driversettings.linkername = directory + "qp44link";
    driversettings.frontendname = directory + "qp44edg";
    driversettings.librarianname = directory + "qp44libr";
    return 1;
}

// library directory: searched by the driver, passed to the linker and the librarian, not recorded.
int LibraryDirectory(OptionText name, OptionText value, OptionData) {
    std::string directory = Text(value);
    // The search path gets the plain directory, as added quotes would become part of the path. The
    // command lines get the quoted form, which keeps a directory with a blank in it as one word.
    AddSearchDirectoryPath(directory.c_str());
    std::string quoted = quoteargument(directory);
    linkeroptions.add(Text(name), quoted);
    librarianoptions.add(Text(name), quoted);
    return 1;
}

int OutputFormat(OptionText name, OptionText value, OptionData) {
    // The comparison is exact, so "lku" alone gives 0 and any other text, the empty one too, gives
    // 1. A later -off overwrites the result of an earlier one. It has to come before the value is
    // moved into Record.
    driversettings.otherformat = Text(value) != "lku";
    Record(std::move(name), std::move(value), OptionData{});
    return 1;
}

// Only notes the option, as the list it belongs to depends on linking and library, which are
// settled when the parse is over; finishoptions adds the pair then. With two -o options the later
// one replaces the earlier.
int OutputFile(OptionText name, OptionText value, OptionData) {
    driversettings.outputoption = Text(name);
    driversettings.outputname = Text(value);
    return 1;
}

// A second -p ends the driver, even when it names the same procedure, instead of replacing the
// first as -o does.
int Procedure(OptionText name, OptionText value, OptionData) {
    if (driversettings.procedure)
        driverfail("Error:%s: multiple command procedures specified\n", kDriverName);
    driversettings.procedure = Text(value);
    recordedoptions.add(Text(name), quoteargument(Text(value)));
    return 1;
}

// setenv copies both texts, so the local string may go out of scope afterwards. The last argument
// 1 replaces a value that QP44ROOT already had. A failure gives a warning and the parse goes on
// with the old value.
int SearchEnvironment(OptionText, OptionText value, OptionData) {
    std::string root = Text(value);
    if (::setenv("QP44ROOT", root.c_str(), 1) != 0)
        std::printf("%s: Warning: cannot perform %s operation\n", kDriverName, ("QP44ROOT=" + root).c_str());
    return 1;
}

// Keeps the name twice: unquoted in scriptfiles, which the driver uses to open the script, and
// quoted where needed among the recorded options. The copy comes first because Record moves the
// value.
int ScriptFile(OptionText name, OptionText value, OptionData) {
    scriptfiles.add(Text(value));
    Record(std::move(name), std::move(value), OptionData{});
    return 1;
}

// The four template options share this handler and tell themselves apart by name, so "tused"
// becomes "-tused" and the one parsed last stays. Nothing is recorded; tmodeset shows that one was
// given.
int TemplateMode(OptionText name, OptionText, OptionData) {
    driversettings.tmode = "-" + Text(name);
    driversettings.tmodeset = 1;
    return 1;
}

// An empty directory is refused at once, since the option text built below ends in the directory
// and would be left without its argument. A later -tone replaces the text of an earlier one.
int OneInstantiation(OptionText, OptionText value, OptionData) {
    if (Text(value).empty())
        driverfail("%s: Error: -tone needs an instantiation directory as argument\n", kDriverName);
    driversettings.tonetext = "-one_instantiation_per_object --instantiation_dir " + Text(value);
    driversettings.tone = 1;
    return 1;
}

// pass-through: the value's comma-separated items, each without one leading '-', go to the tool
// list named by the data word (the front-end data word names both front-end lists).
constexpr int kPassCompiler = 0, kPassLinker = 1, kPassFrontEnds = 2, kPassLibrarian = 3;
int PassThroughOption(OptionText, OptionText value, OptionData data) {
    // The view points into the parameter, which lives until the return, and add() makes its own
    // copy of each item, so nothing kept in the lists refers to this text.
    std::string_view rest = value ? std::string_view(*value) : std::string_view();
    for (;;) {
        std::size_t comma = rest.find(',');
        // Without a further comma the position is npos and substr returns all that is left, so the
        // last item needs no case of its own.
        std::string_view item = rest.substr(0, comma);
        // Removes a single '-' because dashoption puts one back when the command is built: "-x" is
        // stored as "x" and written as "-x", and "--x" is stored as "-x" and written as "--x".
        if (item.starts_with('-'))
            item.remove_prefix(1);
        // Skips empty items, so "a,,b" adds a and b, and an empty value or a lone "-" adds
        // nothing.
        if (!item.empty()) {
            switch (data.word()) {
            case kPassCompiler:
                compileroptions.add(item);
                break;
            case kPassLinker:
                linkeroptions.add(item);
                break;
            case kPassFrontEnds:
                cfrontendoptions.add(item);
                cppfrontendoptions.add(item);
                break;
            case kPassLibrarian:
                librarianoptions.add(item);
                break;
            }
        }
        // Tested after the item has been handled, so that the last one is not lost. Otherwise the
        // item and its comma are cut off; a comma at the very end leaves an empty rest, which the
        // next round skips.
        if (comma == std::string_view::npos)
            break;
        rest.remove_prefix(comma + 1);
    }
    return 1;
}

// The option reaches the compiler under another name, cfsource, and is added directly because
// translation has no part in it.
int TagSource(OptionText, OptionText value, OptionData) {
    driversettings.tagsource = 1;
    compileroptions.add("cfsource", Text(value));
    return 1;
}

// The callback rows.
int UnknownOption(OptionText word, OptionText, OptionData) {
    std::printf("%s: Error: invalid use of command line option ('%s')\n", kDriverName, Text(word).c_str());
    return 2;
}

// Sets usageforemptycommandline so that parsedriveroptions lets the result 2 pass, and printed so
// that finishoptions then ends the driver with status 0. A run without any words thus shows the
// short usage and counts as a success.
int NoArguments(OptionText, OptionText, OptionData) {
    printhelp(kHelpShort);
    driversettings.printed = 1;
    driversettings.readstartup = 0;
    usageforemptycommandline = true;
    return 1;
}

int SyntaxError(OptionText text, OptionText, OptionData) {
    std::printf("%s: Error: in syntax, found in sting, s = %s\n", kDriverName, Text(text).c_str());
    return 2;
}

// Returns 1, as the handlers of ordinary options do, while the rows for an unknown option, a
// syntax error and an unreadable option file return 2.
int VariableNotSet(OptionText name, OptionText, OptionData) {
    std::printf("%s: Error: environment variable %s has not been set\n", kDriverName, Text(name).c_str());
    return 1;
}

int UnreadableOptionFile(OptionText name, OptionText why, OptionData) {
    std::printf("%s: Error: found in file = %s: %s\n", kDriverName, Text(name).c_str(), Text(why).c_str());
    return 2;
}

// Reports the same text as the bad_alloc handler in drivermain, so running out of memory looks
// alike whether the parser or the driver meets it.
int OutOfMemory(OptionText, OptionText, OptionData) { driverfail("%s: ERROR OUT OF MEMORY\n", kDriverName); }

// The name is sorted as soon as the parse meets it, not after the last word, so it is judged by
// the suffix lists as they stand at that point.
int InputFile(OptionText name, OptionText, OptionData) {
    classifyinput(Text(name));
    return 1;
}

int EndOfOptions(OptionText, OptionText, OptionData) { return 1; }

// Used twice: the description row of the table points to it, and printversion reads its fields
// directly. The initialisers go by position, so their order must follow the fields of
// ProgramDescription.
const ProgramDescription kDescription = {
    kDriverName,
    "QP44",
    "QP44 Toolchain Driver Utility",
    "3.50",
    "13:26:33 Oct 29 2001",
    "1996-2001",
    "qp44cc <filename> {-option}",
    "QP44CCARG",
};
const char kHelpNote[] = "A complete option list is provided by the help option";

constexpr OptionKind kFlag = OptionFlag;
constexpr OptionKind kValue = OptionNamedValue;
// Shortens the rows below, which store addresses of members. Those addresses stay good after a
// reset, because resetdriver assigns a fresh value to the same object instead of making a new one.
DriverSettings &s = driversettings;

// The built-in options in matching order: a name stands before every shorter name that is its prefix.
const OptionEntry kBuiltinOptions[] = {
    {"A", kFlag, 0, StepOption, 6, "assemble input file to produce an object file"},
    {"B", kValue, 0, ToolDirectory, 6, "<directory>|specify directory containing tools called by driver"},
    {"ansi", kFlag, 0, Record, 6, "enable strict ANSI-C"},
    {"CXX=", kValue, 0, CxxOption, 6, "see in-suffices"},
    {"C", kFlag, 0, StepOption, 6, "preserve comments in preprocessor output"},
    {"c1", kFlag, 0, CoreOption, 6, "processor type c1"},
    {"c2", kFlag, 0, CoreOption, 6, "processor type c2"},
    {"c4", kFlag, 0, CoreOption, 4, "processor type c4"},
    {"c", kFlag, kNoLinking, Assign, 7, "suppress linking"},
    {"dl", kFlag, &s.dl, Record, 6, "generate dynamically loadable rcu file with dl interface"},
    {"depend", kValue, 0, DependOption, 6, "<dependfile>|generate makefile dependencies in <dependfile>"},
    {"diag-suppress", kValue, 0, DiagSuppress, 6, "<m,n,p> suppress listed EDG warnings"},
    {"D", kValue, 0, Define, 6, "<name>|defines a name"},
    {"noedg", kFlag, &s.edgforc, ClearFlag, 4, "do not pass C/assembler files through EDG"},
    {"edg", kFlag, &s.edgforc, SetFlag, 4, "pass C/assembler files through EDG"},
    {"EDU", kFlag, 0, Record, 6, "process -D before -U when doing C only compilations"},
    {"e", kValue, 0, Record, 6, "<symbol>|specify entry-point"},
    {"F", kFlag, kFrontEndOnly, Assign, 7, "run only C++ preprocessor and C++ compiler"},
    {"falign", kValue, 0, Record, 6, "<number>|specify struct/union alignment"},
    {"fcheck-macros", kFlag, 0, Record, 6, "warn about unused #define (not C++)"},
    {"fcheck-referenced", kFlag, 0, Record, 6, "warn about unused file scope functions/variables (not C++)"},
    {"fcheck-side-effects", kFlag, 0, Record, 6, "give side-effects information (not C++)"},
    {"fdisable-device", kFlag, 0, Record, 6, "volatile implies device"},
    {"fdisable-type", kFlag, 0, Record, 6, "no ANSI-disallowed cast errors (not C++)"},
    {"fdisable-text", kFlag, 0, Record, 6, "no #else/#endif errors (not C++)"},
    {"fdisable-zero", kFlag, 0, Record, 6, "no zero-sized array errors (not C++)"},
    {"finl-asm", kFlag, 0, Record, 6, "inline functions which include __asm in their definitions"},
    {"finl-ffc", kFlag, 0, Record, 6, "inline function calls preceding their definitions"},
    {"finl-none", kFlag, 0, Record, 6, "do not inline-expand functions declared inline"},
    {"finl-functions", kFlag, 0, Record, 6, "automatic inline of simple function calls"},
    {"finl-timeslice", kFlag, 0, Record, 6, "generate timeslice instructions (c1 only)"},
    {"finlc", kValue, 0, Record, 6, "<count>|max number of call sites for inlining a function"},
    {"finll", kFlag, 0, Record, 6, "inline functions only in loops"},
    {"finls", kValue, 0, Record, 6, "<size>|specify the max function size for inlining"},
    {"fshift", kFlag, 0, Record, 6, "make right-shifts arithmetic"},
    {"fsigned-char", kFlag, 0, Record, 6, "make plain chars signed"},
    {"fsoftware", kFlag, 0, Record, 6, "software quality policing"},
    {"fspace", kFlag, 0, Record, 6, "favour space optimisations over time optimisations"},
    {"ftime", kFlag, 0, Record, 6, "favour time optimisations over space optimisations"},
    {"filledval", kValue, 0, Record, 6, "<value>|fill unused ROM areas with <value>"},
    {"filled", kFlag, 0, Record, 6, "fill unused ROM areas with default value"},
    {"fp", kFlag, &s.fpprint, SetFlag, 6, "allow floating point printfs"},
    {"funroll-loops=", kValue, 0, UnrollLoops, 6,
     "<value>| turn on loop unrolling and set the maximum unroll"},
    {"g", kFlag, 0, Record, 7, "comprehensive debugging data"},
    {"help", kFlag, kHelpLong, HelpOption, 6, "show long help page"},
    {"H", kFlag, 0, Record, 6, "include file searching diagnostics"},
    {"I", kValue, 0, Define, 7, "<directory>|specify include directory"},
    {"in-suffices", kValue, 0, InSuffices, 6, "<filetype=suffices> specify file type and input suffices"},
    {"implicit-include", kFlag, 0, Record, 6, "C++: Use implicit inclusion of templates"},
    {"i", kFlag, &s.keepicc, SetFlag, 6, "C++: leave intermediate .icc files in current directory"},
    {"L", kValue, 0, LibraryDirectory, 6, "<directory>|directory for library search"},
    {"lib", kFlag, kLibrarian, Assign, 6, "engage librarian tool and suppress linking"},
    {"makeinfo", kFlag, &s.makeinfo, SetFlag, 6, "display make reasoning"},
    {"make", kFlag, &s.make, SetFlag, 6, "use modification time check to avoid compilation"},
    {"MA", kFlag, 0, Record, 6, "sort symbols in map file by address"},
    {"MM", kFlag, 0, Record, 6, "sort symbols in map file by defining module/library name"},
    {"MN", kFlag, 0, Record, 6, "sort symbols in map file by name"},
    {"MS", kFlag, 0, Record, 6, "sort symbols in map file by defining source file name"},
    {"M", kValue, 0, Record, 6, "<mapfile>|generate a module information file in <mapfile>"},
    {"mstack-check", kFlag, 0, Record, 6, "enable stack checks"},
    {"mpoint-check", kFlag, 0, Record, 6, "enable pointer dereference checks"},
    {"NS", kFlag, 0, Record, 7, "do not include default startup file to linker"},
    {"N", kFlag, 0, Record, 6, "do not put debugging information into dbg file"},
    {"nostdlib", kFlag, &s.nostdlib, SetFlag, 6, "do not link with standard indirect files"},
    {"nostdinc", kFlag, &s.nostdinc, Record, 6, "do not compile with standard include paths"},
    {"nolibsearch", kFlag, 0, Record, 6, "do not search QP44ROOT when linking"},
    {"O0", kFlag, 0, Record, 7, "disable optimization"},
    {"O1", kFlag, 0, Record, 6, "enable local optimization"},
    {"O2", kFlag, 0, Record, 6, "enable local and global optimization"},
    {"off", kValue, 0, OutputFormat, 7, "<type>|format <type> of the output file to be produced"},
    {"o", kValue, 0, OutputFile, 7, "<filename>|specify output file"},
    {"p", kValue, 0, Procedure, 7, "<procedure>|specify command procedure to execute"},
    {"PPE", kFlag, 0, StepOption, 6, "preprocess source file preserving #line statements"},
    {"P", kFlag, 0, StepOption, 6, "preprocess source file to stdout"},
    {"quiet", kFlag, &s.quiet, SetFlag, 6, "turn off qp44cc final error messages"},
    {"rcustack", kValue, 0, Record, 6, "<val>|stack size value inserted into rcu header"},
    {"rcuheap", kValue, 0, Record, 6, "<val>|heap size value inserted into rcu header"},
    {"rculoc", kValue, 0, Record, 6, "<slot>-<val>|value inserted into user slot in rcu header"},
    {"rcu", kFlag, &s.rcu, Record, 6, "generate dynamically loadable rcu file"},
    {"romimage", kFlag, &s.romimage, Record, 6, "generate ROM image with supplied output file"},
    {"runtime", kValue, &s.runtime, SetText, 6, "specify runtime .cfg files to link against"},
    {"search-env", kValue, 0, SearchEnvironment, 6, "<path>|change search environment variable path"},
    {"suffix", kValue, 0, ObjectSuffix, 6, "<ext>|specify default suffix of object file"},
    {"S", kFlag, 1, StepOption, 7, "produce assembly language"},
    {"sk", kValue, 0, Record, 6, "<file>|instruct linker to produce stack depth analysis in <file>"},
    {"tnone", kFlag, 0, TemplateMode, 6, "no instantiation of templates"},
    {"tused", kFlag, 0, TemplateMode, 6, "instantiate used templates enitities"},
    {"tall", kFlag, 0, TemplateMode, 6, "instantiate all template entities"},
    {"tlocal", kFlag, 0, TemplateMode, 6, "instantiate templates for file local use only"},
    {"tone", kValue, 0, OneInstantiation, 6, "<dir>|leave uncompiled templates (one per object) in <dir>"},
    {"T", kValue, 0, ScriptFile, 7, "<scriptfile>|specify linker indirect file"},
    {"t0", kValue, &s.compilername, SetText, 6, "<option>|override default compiler"},
    {"t1", kValue, &s.linkername, SetText, 6, "<option>|override default linker"},
    {"t3", kValue, &s.frontendname, SetText, 6, "<option>|override default EDG compiler"},
    {"t6", kValue, &s.librarianname, SetText, 6, "<option>|override default librarian"},
    {"use-stderr", kFlag, &s.usestderr, SetFlag, 6, "separate stderr and stdout on tools"},
    {"U", kValue, 0, Define, 6, "<name>|disable a name definition"},
    {"V18-cmdline-order", kFlag, &s.cmdlineorder, ClearFlag, 6, "use pre 1.9 command line order"},
    {"V18", kFlag, &s.cmdlineorder, ClearFlag, 4, "use pre 1.9 command line order"},
    {"V", kFlag, 0, VersionOption, 6, "print version identification"},
    {"v", kFlag, &s.printcommands, Record, 7, "verbose mode"},
    {"W0", kValue, kPassCompiler, PassThroughOption, 6, "pass option to compiler"},
    {"W1", kValue, kPassLinker, PassThroughOption, 6, "pass option to linker"},
    {"W3", kValue, kPassFrontEnds, PassThroughOption, 6, "pass option to EDG pre-compiler"},
    {"W6", kValue, kPassLibrarian, PassThroughOption, 6, "pass option to librarian"},
    {"ww", kFlag, &s.nowarnings, Record, 6, "suppress all compiler warnings"},
    {"wa", kFlag, 0, Record, 6, "suppress compiler assignment warnings (not C++)"},
    {"wd", kFlag, 0, Record, 6, "suppress compiler deprecated function warnings (not C++)"},
    {"wf", kFlag, 0, Record, 6, "suppress compiler implicit function warnings (not C++)"},
    {"wn", kFlag, 0, Record, 6, "suppress compiler implicit narrowing warnings (not C++)"},
    {"ws", kFlag, 0, Record, 6, "suppress compiler side-effects warnings (not C++)"},
    {"wtg", kFlag, 0, Record, 6, "suppress compiler trigraph warnings (not C++)"},
    {"wv", kFlag, 0, Record, 6, "suppress compiler void function warning (not C++)"},
    {"w", kFlag, &s.nowarnings, Record, 7, "suppress all compiler warnings"},
    {"Xtag-source=", kValue, 0, TagSource, 4, "required for CodeTEST verification tool"},
    {"zns", kFlag, &s.readstartup, ClearFlag, 4, "do not include default startup file to qp44cc"},
    {"zcallasmfe", kValue, 0, Record, 4, "call asm front-end before assembly"},
    {"zdc", kFlag, kNoExecution, Assign, 4, "print commands which would be executed & read no .cfg's"},
    {"zdd", kFlag, &s.printcommands, SetFlag, 4, "print commands as they are executed"},
    {"zd", kFlag, kPrintOnly, Assign, 4, "print commands which would be executed"},
    {"z", kFlag, kHelpHidden, HelpOption, 4, "display hidden option info"},
};
// With the 10 rows of kCallbackRows this makes 131, which leaves 69 of the 200 slots of argd for
// options the configuration adds. resetargd copies without a bounds test, so a change to either
// table must keep the sum within kArgdSlots.
static_assert(std::size(kBuiltinOptions) == 121);

// The callback, description and end rows that follow the options. A kind-9 row reports memory
// running out while a handler's copy is made.
const OptionEntry kCallbackRows[] = {
    {nullptr, OptionUnknown, 0, UnknownOption, 0, nullptr},
    {nullptr, OptionNoArguments, 0, NoArguments, 0, nullptr},
    {nullptr, OptionSyntaxError, 0, SyntaxError, 0, nullptr},
    {nullptr, OptionEnvironmentNotSet, 0, VariableNotSet, 0, nullptr},
    {nullptr, OptionFileError, 0, UnreadableOptionFile, 0, nullptr},
    {nullptr, OptionOutOfMemory, 0, OutOfMemory, 0, nullptr},
    {nullptr, OptionPlainWord, 0, InputFile, 0, nullptr},
    {nullptr, OptionDescription, &kDescription, nullptr, 0, nullptr},
    {nullptr, OptionHelpNote, kHelpNote, nullptr, 7, nullptr},
    {nullptr, OptionEnd, 0, EndOfOptions, 0, nullptr},
};

} // namespace

// A writable copy of the constant tables. Options added at run time go into this array, so the
// built-in rows stay intact and a reset can restore them.
std::array<OptionEntry, kArgdSlots> argd;

void resetargd() {
    // A free slot is itself an end row, so the table stays terminated wherever its last used row
    // is. It has no handler, which sets it apart from the real end row with EndOfOptions.
    const OptionEntry kFree = {nullptr, OptionEnd, 0, nullptr, 0, nullptr};
    argd.fill(kFree);
    std::size_t slot = 0;
    // Copies the rows in their given order, which the matching relies on: were "c" to come before
    // "c1", the shorter name would match first. The callback rows follow, with the end row last.
    for (const OptionEntry &row : kBuiltinOptions)
        argd[slot++] = row;
    for (const OptionEntry &row : kCallbackRows)
        argd[slot++] = row;
}

std::string quoteargument(std::string_view value) {
    // These are the characters that would split or change a word on a command line. Applying the
    // function to its own quoted result quotes it once more, so a value must pass through it a
    // single time on its way to a list.
    if (value.find_first_of("\" \t\n\r") == std::string_view::npos)
        return std::string(value);
    return QuotedCommandWord(value);
}

void selectcore(std::string_view core) {
    struct Core {
        const char *name;
        int DriverSettings::*flag;
    };
    static constexpr Core kCores[] = {
        {"c1", &DriverSettings::c1}, {"c2", &DriverSettings::c2}, {"c4", &DriverSettings::c4}};
    for (const Core &c : kCores) {
        // Compares the text, as one side is a string_view. A name that is none of the three falls
        // out of the loop without an effect.
        if (core != c.name)
            continue;
        // Looks at the other two cores before anything is set. With -c1 -c2, the second call finds
        // the c1 flag at 1 and ends the driver.
        for (const Core &other : kCores)
            if (&other != &c && driversettings.*other.flag)
                driverfail("Serious-%s-mismatch processor types\n", kDriverName);
        // Naming the same core again, for instance in the configuration and on the command line,
        // passes the test above and is not recorded a second time.
        if (!(driversettings.*c.flag))
            recordedoptions.add(c.name);
        driversettings.*c.flag = 1;
        return;
    }
}

// Lists from argd and not from the constant table, so options that the configuration added are
// part of what is printed.
void printhelp(int level) { printoptionhelp(kDriverStyle, level, argd.data()); }

void printversion() {
    std::printf("%s\n", kDescription.title);
    std::printf("Version: %s %s\n", kDescription.version, kDescription.buildDate);
    // Ends in a blank without a line end, so the C++ processor printed next continues the same
    // line. The tool names come from the settings and so show the effect of -B and the -t options
    // parsed so far.
    std::printf("%s: %s COMPILER: %s LINKER: %s ", kDescription.description, kDriverName,
                driversettings.compilername.c_str(), driversettings.linkername.c_str());
    std::printf("C++ PROCESSOR: %s\n", driversettings.frontendname.c_str());
    std::printf("Copyright (c) %s\n", kDescription.years);
}

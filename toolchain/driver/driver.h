// qp44cc, the toolchain driver: its settings record, its option lists and tables, and the steps that
// read the options, the configuration and the input files.
//
// The driver is one single-threaded run over one settings record and a set of lists, so they are
// globals, as the option handlers of its table reach them. resetdriver() puts all of them back to
// their start values (the tests run the driver's steps many times in one process).
#pragma once

#include "support/base/options.h"

#include <array>
#include <cstdarg>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

// An ordered list of (name, value) pairs, each text an owned copy.
class OptionList {
  public:
    struct Pair {
        std::string name;
        std::string value;
    };
    // Appends the pair; in the pre-1.9 order (DriverSettings::cmdlineorder 0) puts it in front.
    void add(std::string_view name, std::string_view value = {});
    // Puts the pair in front, in both orders.
    void push(std::string_view name, std::string_view value = {});
    // Removes the first pair; the list must not be empty.
    void removehead() { pairs_.pop_front(); }
    void clear() { pairs_.clear(); }

    bool empty() const { return pairs_.empty(); }
    std::size_t size() const { return pairs_.size(); }
    const Pair &front() const { return pairs_.front(); }
    auto begin() const { return pairs_.begin(); }
    auto end() const { return pairs_.end(); }

  private:
    std::deque<Pair> pairs_;
};

struct DriverSettings {
    std::string compilername = "qp44icc";
    std::string linkername = "qp44link";
    std::string frontendname = "qp44edg";
    std::string librarianname = "qp44libr";
    // -B: the directory the tools are looked for in first (ending in '/'; empty without -B).
    std::string tooldirectory;
    int compiling = 1;
    int linking = 1;
    int generatec = 1;
    int singleoutput = 0;
    int library = 0;
    int edgforc = 0;
    int tmodeset = 0;
    std::optional<std::string> tmode;
    int tone = 0;
    std::optional<std::string> tonetext;
    int cmdlineorder = 1;
    int printcommands = 0;
    int executecommands = 1;
    int runscripts = 1;
    int readstartup = 1;
    int printed = 0;
    int keepicc = 0, nostdinc = 0, nostdlib = 0, fpprint = 0, quiet = 0, make = 0, makeinfo = 0,
        usestderr = 0, dl = 0, rcu = 0, romimage = 0, otherformat = 0, nowarnings = 0, c1 = 0, c2 = 0, c4 = 0,
        tagsource = 0;
    int filecommand = 0;
    std::optional<std::string> procedure;
    std::optional<std::string> outputoption;
    std::optional<std::string> outputname;
    // -depend: the file the compiler writes the dependencies to; the driver empties it by removing
    // it (a regular file only) just before the first compile that runs.
    std::optional<std::string> dependfile;
    std::string objsuffix = "zob";
    std::string runtime = "c";
    std::optional<std::string> firstbase;
    int ninputs = 0;
    int nsources = 0;
    int toolhandle = 0; // the process id of the tool that runs at the moment, 0 for none
};

extern DriverSettings driversettings;

// The driver's lists.
extern OptionList recordedoptions;    // options that go through translation
extern OptionList compileroptions;    // qp44icc
extern OptionList linkeroptions;      // qp44link
extern OptionList cppfrontendoptions; // qp44edg on C++ sources
extern OptionList cfrontendoptions;   // qp44edg on C and assembler sources
extern OptionList librarianoptions;   // qp44libr
extern OptionList scriptfiles;        // -T linker indirect files
extern OptionList frontendqueue;      // (source, mode)
extern OptionList compilerqueue;
extern OptionList linkinputs; // (file, empty)

// The five input file types, in the order of their index.
enum FileType { kCppFile, kCFile, kLinkFile, kLibFile, kAsmFile, kFileTypes };
inline constexpr std::array<const char *, kFileTypes> kFileTypeNames = {"cppfile", "cfile", "linkfile",
                                                                        "libfile", "asmfile"};
// Each type's suffixes, each with its '.', each followed by one blank.
extern std::array<std::string, kFileTypes> insuffices;

// A symbol named by the configuration commands import and export.
struct InterfaceSymbol {
    std::string symbol;
    std::optional<std::string> translate; // the name given with -translate
};
// Newest first.
extern std::deque<InterfaceSymbol> importlist;
extern std::deque<InterfaceSymbol> exportlist;

// The option table: the built-in options, the callback and description rows, the end row, and free
// slots for the options the configuration adds.
inline constexpr int kArgdSlots = 200;
extern std::array<OptionEntry, kArgdSlots> argd;

// The translation records "name$compiler$linker$c++ front end$c front end$librarian"; a free record
// is empty. The first kBuiltinOptionLinks are built in.
inline constexpr int kOptionLinks = 100;
inline constexpr int kBuiltinOptionLinks = 79;
extern std::array<std::string, kOptionLinks> qp44ccoption_links;

// The case style of every parse against argd.
inline constexpr int kDriverStyle = kOptionCaseSensitive;
// Help levels: the short usage, the long help page and the hidden-option listing.
inline constexpr int kHelpShort = 1, kHelpLong = 2, kHelpHidden = 4;

// Puts every setting, list and table back to its start value.
void resetdriver();

// Ends the driver with the status after flushing its output and removing the temporary directory.
[[noreturn]] void driverexit(int status);
// Prints the formatted message on the standard output and ends the driver with status 1.
[[noreturn]] void driverfail(const char *format, ...) __attribute__((format(printf, 1, 2)));

// A value with a double quote, a blank, a tab or a line end, double-quoted so that SplitCommandLine
// gives back exactly the value as one word; any other value (the empty one too) unchanged.
std::string quoteargument(std::string_view value);

// Selects the processor core "c1", "c2" or "c4" (the options -c1, -c2, -c4 and the command
// processor): records it the first time, and stops on a second, different core.
void selectcore(std::string_view core);

// Prints the usage page of the help level, or the version page.
void printhelp(int level);
void printversion();

// The configuration: starts the command language with the driver's commands and variables, runs
// the start-up files and reads the five suffix lists.
void runconfigfiles();
// Runs the text through the command language; a failure is reported and ends the driver.
void runcltext(const std::string &text);
// Runs "include <file>".
void includescript(std::string_view file);
// Runs the -T scripts and then the -p procedure (unless -zdc).
void runprocedures();
// Sorts one input file name into the lists by its suffix (the plain-word handler of argd).
void classifyinput(std::string_view name);
// The options -in-suffices and -suffix.
void setinsuffices(std::string_view value);
void setobjectsuffix(std::string_view value);
// Adds a driver option at run time (the command commandline).
void addcommandlineoption();

// Translation and tool command lines.
// Empties the recorded options into the five tool lists through qp44ccoption_links.
void translateoptions();
// The option name as written on a command line: '-' in front unless it is empty, begins with a
// blank or '@', or its second character is '-'.
std::string dashoption(std::string_view name);
// Removes trailing blanks (keeping a text of one character) and appends one.
void endwithblank(std::string &text);
// The command text: first (the program, quoted as one word), second, then each pair's dashoption
// name and value, each piece ended with one blank.
std::string buildcommand(const OptionList &list, std::string_view first, std::string_view second);
// The front end's command for one source of mode "--c++", "--c" or "--s", writing output.
std::string frontendcommand(const std::string &source, const std::string &mode, const std::string &output);
// The compiler's command for one input; frontendsource is the source the front end ran for, if any.
std::string compilercommand(const std::string &input, const std::optional<std::string> &frontendsource);

// The build.
// The dynamic-loading stub for the import and export lists: the C2/C4 form when c2or4, else the C1
// form. Empty when both lists are empty.
std::string dlstubtext(bool c2or4);
// Makes and removes the private temporary directory (its name ends with '/'; it is made only when
// commands are executed).
void maketempdir();
void removetempdir();
const std::string &tempdir();
// Runs the build once the options are finished: the inputs through the front end and the compiler,
// the stub, the link and the library step. Ends the driver on a failure.
void buildprogram();
// 1 when the object must be made from the source (or a file of its dependency list), else 0.
int isoutofdate(const std::string &source, const std::string &object, bool information);
// The dependency list of an object: the text after the first COMMENT record's follower's three
// integers; none when the object cannot be read as such.
std::optional<std::string> readdependencylist(const std::string &object);

// Parses QP44CCARG with the command line, then EDG_ARG and QP44EDGARG; a failure ends the driver.
void parsedriveroptions(int count, const char *const *words);
// What follows the translation: the -o option, and the usage when nothing was asked for.
void finishoptions();
// The whole run; returns the exit status.
int drivermain(int argc, char **argv);

// The driver's configuration: its command-language commands and variables, the start-up files, the
// -T scripts and the -p procedure, and the classification of input files by their suffixes.
#include "toolchain/driver/driverinternal.h"

#include "support/base/searchpath.h"
#include "support/base/startup.h"
#include "support/base/stringops.h"
#include "support/cl/cl.h"
#include "support/cl/toolhooks.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>

namespace {

// Texts of the rows that commandline adds to argd; a deque keeps their addresses.
std::deque<std::string> addedtexts;

// Commas become blanks, and one blank ends the list.
std::string SuffixList(std::string_view text) {
    // A blank after each suffix lets classifyinput search for a whole suffix: ".c,.cpp" becomes
    // ".c .cpp ", where ".c " cannot match the start of ".cpp ".
    std::string list(text);
    for (char &c : list)
        if (c == ',')
            c = ' ';
    return list + ' ';
}

void FileCommand() { driversettings.filecommand = 1; }

// The one text argument of the running command ("incorrect number of arguments" otherwise).
std::string TextArgument() {
    const char *text = nullptr;
    const CLArgSpec spec[] = {{kCLArgString, &text}};
    const CLArgForm forms[] = {{1, spec}};
    const CLArgDescriptor descriptor = {1, forms, 0, nullptr};
    // Checks the arguments against the single form of one string and stores the result through the
    // pointer in spec.
    clparseargs(&descriptor, 0, nullptr);
    return text;
}

void ProcessorCommand() {
    std::string word = TextArgument();
    // Only these three names are let through to selectcore.
    if (word != "c1" && word != "c2" && word != "c4")
        driverfail("Error:%s: Invalid processor type %s in commmand file\n", kDriverName, word.c_str());
    selectcore(word);
}

void OptionsCommand() {
    if (parseoptionline(kDriverStyle, TextArgument(), argd.data()) != 0)
        driverexit(1);
}

// import and export: a symbol, optionally -translate and the name it is known by.
void AddInterfaceSymbol(std::deque<InterfaceSymbol> &list) {
    const char *symbol = nullptr, *name = nullptr;
    std::int32_t translate = 0;
    const CLArgSpec spec[] = {{kCLArgString, &symbol}};
    const CLArgForm forms[] = {{1, spec}};
    const CLOption options[] = {{"translate", &translate, {kCLArgString, &name}}};
    const CLArgDescriptor descriptor = {1, forms, 1, options};
    clparseargs(&descriptor, 0, nullptr);
    // The translated name stays unset unless the option was given, which keeps "no translation"
    // apart from an empty name.
    InterfaceSymbol entry{symbol, std::nullopt};
    if (translate)
        entry.translate = name;
    // The newest symbol goes to the front, so the list runs in the reverse of the order of the
    // commands.
    list.push_front(std::move(entry));
}

void ImportCommand() { AddInterfaceSymbol(importlist); }
void ExportCommand() { AddInterfaceSymbol(exportlist); }

// Takes ownership of a text allocated with malloc, null meaning that there is no such script. It
// is copied and freed before it runs, so an error exit during the run cannot leave it behind.
void RunOwnedText(char *text) {
    if (!text)
        return;
    std::string copy = text;
    std::free(text);
    runcltext(copy);
}

} // namespace

// One list per file type, indexed by FileType, with a blank after each suffix. The suffixes carry
// their dot, because classifyinput looks for them with it.
std::array<std::string, kFileTypes> insuffices;

// Runs command text and turns an error of the interpreter into a driver failure. Message and
// detail may come back null and are replaced by empty texts before they reach a %s; the file and
// line are printed only when the error has a file.
void runcltext(const std::string &text) {
    if (clexecute(text.c_str(), nullptr))
        return;
    const char *message = nullptr, *file = nullptr, *detail = nullptr;
    int line = 0;
    cllasterror(&message, &file, nullptr, &line, &detail);
    if (!message)
        message = "";
    if (!detail)
        detail = "";
    if (file)
        driverfail("Error:%s: file %s at line %d, %s\n%s", kDriverName, file, line, message, detail);
    driverfail("Error:%s: %s\n%s", kDriverName, message, detail);
}

namespace {
InputFiles scriptsread;
} // namespace

const InputFiles &driverscriptsread() { return scriptsread; }

void includescript(std::string_view file) {
    // Noted before it runs, so a script that fails is in the list too. Quoting keeps a name with
    // blanks as one word of the include command.
    scriptsread.Add(std::string(file), "script file");
    runcltext("include " + QuoteCommandWord(file) + "\n");
}

// The order matters: the interpreter is initialised, then the commands are added, then the scripts
// that may use them run, and only then are the suffix variables read that those scripts can set.
void runconfigfiles() {
    scriptsread = InputFiles();
    clinit(ConsoleStandardOutputHook, ConsoleMoreInput, nullptr);
    const struct {
        const char *name;
        CLHandler handler;
        const char *help;
    } kCommands[] = {
        {"file", FileCommand, "acknowledge presence of file\n"},
        {"processor", ProcessorCommand, "define instructions core to use\n"},
        {"qp44ccoptions", OptionsCommand, "options to driver tool\n"},
        {"import", ImportCommand, "import symbol\n"},
        {"export", ExportCommand, "export symbol\n"},
        {"commandline", addcommandlineoption, "command line option\n"},
    };
    for (const auto &c : kCommands) {
        // A command already present under the name is removed first, so the driver's handler is
        // the one that answers to it.
        clremovecommand(c.name);
        claddcommand(c.name, c.handler, c.help);
    }
    SetHelpVariables();

    if (!driversettings.runscripts)
        return;
    if (driversettings.readstartup) {
        InitSearchPath();
        RunOwnedText(RootStartupScript());
        // The toolset's configuration, where the search path has it; without it the suffix lists
        // below are missing, which is reported there.
        std::string found;
        if (std::FILE *config = OpenOnSearchPath("qp44cc.cfg", "r", &found)) {
            // Opened only to find where it is; the include below reads it again by the name found.
            std::fclose(config);
            includescript(found);
        }
        // The user's script runs last, so its settings override those of the two before it.
        RunOwnedText(UserStartupScript());
    }
    for (int type = 0; type < kFileTypes; ++type) {
        std::string variable = std::string("in_suffices.") + kFileTypeNames[type];
        const char *text = clgetstringvariable(variable.c_str());
        if (!text)
            driverfail("%s :Error: unable to find input suffices for %s\n", kDriverName, variable.c_str());
        insuffices[type] = SuffixList(text);
    }
}

void runprocedures() {
    if (!driversettings.runscripts)
        return;
    // The scripts run in list order before the procedure, so the procedure can use what they
    // define.
    for (const OptionList::Pair &script : scriptfiles)
        includescript(script.name);
    if (driversettings.procedure)
        runcltext(*driversettings.procedure + "\n");
}

void setinsuffices(std::string_view value) {
    int type = 0;
    while (type < kFileTypes && value.find(kFileTypeNames[type]) == std::string_view::npos)
        ++type;
    if (type == kFileTypes) {
        std::string message =
            std::string(kDriverName) + " :Error: invalid file type in in-suffices, must be one of ";
        for (const char *name : kFileTypeNames)
            message += std::string(name) + " ";
        driverfail("%s\n", message.c_str());
    }
    std::size_t equals = value.find('=');
    if (equals == std::string_view::npos)
        driverfail("%s :Error: format for in-suffices is 'filetype=ext1,ext2,ext3' not %s\n", kDriverName,
                   std::string(value).c_str());
    // Replaces the list for the type, unlike setobjectsuffix, which adds to one.
    insuffices[type] = SuffixList(value.substr(equals + 1));
}

void setobjectsuffix(std::string_view value) {
    // The dot is supplied here, so the value is given without one: "o" adds " .o " to the link
    // suffixes and leaves the earlier ones in place.
    insuffices[kLinkFile] += " ." + SuffixList(value);
    driversettings.objsuffix = value;
}

// Queues a file for each tool whose suffix list holds its suffix, so one name may go to more than
// one queue. An input without a suffix is taken as C source: "../src/main" becomes
// "../src/main.c".
void classifyinput(std::string_view input) {
    std::string name(input);
    // The suffix is taken from the last component only, so "../src/main" has none.
    std::size_t componentStart = name.find_last_of("/\\");
    componentStart = componentStart == std::string::npos ? 0 : componentStart + 1;
    std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot < componentStart) {
        if (name.ends_with('/') || name.ends_with('\\'))
            driverfail("%s: Error: filename %s invalid\n", kDriverName, name.c_str());
        name += ".c";
        dot = name.size() - 2;
    }
    // The blank ends the suffix for the search, so ".c" is found only as a whole entry.
    std::string suffix = name.substr(dot) + " ";
    auto holds = [&](FileType type) { return insuffices[type].find(suffix) != std::string::npos; };

    bool known = false, isLibrary = false;
    if (holds(kLinkFile)) {
        linkinputs.add(name);
        known = true;
    }
    if (holds(kLibFile)) {
        linkinputs.add(name);
        known = isLibrary = true;
    }
    const struct {
        FileType type;
        const char *mode;
    } kSources[] = {{kAsmFile, "--s"}, {kCFile, "--c"}, {kCppFile, "--c++"}};
    for (const auto &source : kSources) {
        if (holds(source.type)) {
            frontendqueue.add(name, source.mode);
            ++driversettings.nsources;
            known = true;
        }
    }
    if (!known)
        driverfail("%s: Error : file %s is not a recognised filetype (see in-suffices option)\n", kDriverName,
                   name.c_str());
    // A library is linked but neither counts as an input nor gives its name to the output base.
    if (isLibrary)
        return;
    // Only the first input that is not a library sets the base: "dir/a.b.c" gives "dir/a.b.",
    // ready for a new suffix. A name such as ".c" has no earlier part to keep and becomes ".c.".
    if (driversettings.ninputs++ == 0) {
        // The name up to and including its last '.' after the first character of its last component.
        std::size_t cut = name.rfind('.');
        if (cut == std::string::npos || cut <= componentStart)
            driversettings.firstbase = name + ".";
        else
            driversettings.firstbase = name.substr(0, cut + 1);
    }
}

void addcommandlineoption() {
    static const char kUsage[] = "Arguments needed for 'commandline (option args helpstring helppage edg=opt "
                                 "compiler=opt linker=opt librarian=opt )'";
    // Four fixed arguments and at least one tool text are needed.
    std::int32_t count = clargcount();
    if (count < 5)
        clraise("%s", kUsage);
    // The tool texts in record order: compiler, linker, C++ front end, C front end, librarian.
    enum { kCompiler, kLinker, kCppFrontEnd, kCFrontEnd, kLibrarian, kTools };
    std::string texts[kTools];
    for (std::int32_t i = 5; i <= count; ++i) {
        std::string_view word = clargstring(i);
        // Stores the rest of the word for each tool listed and tells whether the prefix matched.
        // Since the prefixes include the '=', "edg=" does not take "edg_c=". A later word for the
        // same tool replaces an earlier one.
        auto take = [&](std::string_view prefix, std::initializer_list<int> tools) {
            if (!word.starts_with(prefix))
                return false;
            for (int tool : tools)
                texts[tool] = word.substr(prefix.size());
            return true;
        };
        if (!(take("edg=", {kCppFrontEnd, kCFrontEnd}) || take("edg_c=", {kCFrontEnd}) ||
              take("edg_cpp=", {kCppFrontEnd}) || take("compiler=", {kCompiler}) ||
              take("linker=", {kLinker}) || take("librarian=", {kLibrarian})))
            clraise("%s", kUsage);
    }
    std::string option = clargstring(1);
    std::int32_t kind = clargint(2);
    std::int32_t helpGroup = clargint(3);
    std::string help = clargstring(4);

    // A filled record holds five '$' signs, one before each tool text, so a record without any is
    // free.
    auto freeRecord =
        std::find_if(qp44ccoption_links.begin(), qp44ccoption_links.end(),
                     [](const std::string &record) { return record.find('$') == std::string::npos; });
    if (freeRecord == qp44ccoption_links.end())
        driverfail("No more space for command line arguments in qp44ccoption_links (%s)\n", option.c_str());
    std::string record = option;
    // Empty texts keep their '$', so the position tells the tool: option "--foo" with "edg=--x"
    // gives "--foo$$$--x$--x$".
    for (const std::string &text : texts)
        record += "$" + text;

    std::size_t end = 0;
    while (argd[end].kind != OptionEnd)
        ++end;
    // The end row moves up by one, so a slot must exist after it. Both tables are checked before
    // either is changed.
    if (end + 1 >= argd.size())
        driverfail("No more space for command line arguments in argd (%s)\n", option.c_str());
    *freeRecord = std::move(record);

    // Before the first row whose name is a prefix of the new name, so the new name is matched first;
    // else before the first row without a name.
    std::size_t at = 0;
    while (at < end && (argd[at].name ? compareoption(argd[at].name, option, kDriverStyle) == 2 : false))
        ++at;
    // The row keeps bare pointers, so the texts go into the deque, where adding more does not move
    // them.
    const char *name = addedtexts.emplace_back(option).c_str();
    const char *helpText = addedtexts.emplace_back(help).c_str();
    // Moves the rows from the insertion point through the end row up by one, starting with the
    // last so that none is overwritten before it is moved.
    std::move_backward(argd.begin() + at, argd.begin() + end + 1, argd.begin() + end + 2);
    argd[at] = OptionEntry{name, static_cast<OptionKind>(kind), 0, recordoption, helpGroup, helpText};
}

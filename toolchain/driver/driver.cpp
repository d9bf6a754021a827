// The driver's state, its exits, and the order in which it reads its options.
#include "toolchain/driver/driverinternal.h"

#include "support/base/envoptions.h"

#include <cstdio>
#include <cstdlib>
#include <new>

DriverSettings driversettings;
OptionList recordedoptions, compileroptions, linkeroptions, cppfrontendoptions, cfrontendoptions,
    librarianoptions, scriptfiles, frontendqueue, compilerqueue, linkinputs;
std::deque<InterfaceSymbol> importlist, exportlist;
bool usageforemptycommandline = false;

void OptionList::add(std::string_view name, std::string_view value) {
    // Adding a, b and c with cmdlineorder 0 leaves c, b, a. The flag is read at each call, so
    // pairs added before -V18 is parsed keep the order they already have.
    if (driversettings.cmdlineorder)
        pairs_.push_back({std::string(name), std::string(value)});
    else
        pairs_.push_front({std::string(name), std::string(value)});
}

void OptionList::push(std::string_view name, std::string_view value) {
    pairs_.push_front({std::string(name), std::string(value)});
}

// Needed before the first parse even in a fresh process: argd is defined without rows, and
// resetargd copies the built-in ones in.
void resetdriver() {
    driversettings = DriverSettings{};
    for (OptionList *list :
         {&recordedoptions, &compileroptions, &linkeroptions, &cppfrontendoptions, &cfrontendoptions,
          &librarianoptions, &scriptfiles, &frontendqueue, &compilerqueue, &linkinputs})
        list->clear();
    importlist.clear();
    exportlist.clear();
    insuffices.fill("");
    usageforemptycommandline = false;
    resetpipeline();
    resetargd();
    resetoptionlinks();
}

void driverexit(int status) {
    // std::exit does not unwind the stack, so the directory has to be removed here and cannot be
    // left to a destructor in some caller.
    removetempdir();
    std::fflush(stdout);
    std::exit(status);
}

void driverfail(const char *format, ...) {
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    driverexit(1);
}

void parsedriveroptions(int count, const char *const *words) {
    int result = parseenvoptions(kDriverStyle, count, words, "QP44CCARG", argd.data());
    // 2 also means that there were no words at all, which the usage has answered.
    if (result != 0 && !(result == 2 && usageforemptycommandline))
        driverexit(1);
    for (const char *variable : {"EDG_ARG", "QP44EDGARG"})
        if (std::getenv(variable) && envoptions(kDriverStyle, variable, argd.data()) != 0)
            driverexit(1);
}

void finishoptions() {
    DriverSettings &s = driversettings;
    // Placed after the whole parse, because a later option can still change linking or library.
    // With -c both are 0 and the pair goes to the compiler.
    if (s.outputoption) {
        OptionList &list = s.linking ? linkeroptions : s.library ? librarianoptions : compileroptions;
        list.add(*s.outputoption, quoteargument(s.outputname.value_or("")));
    }
    installinterrupthandler();
    bool inputs = s.ninputs > 0 || !linkinputs.empty();
    if (!s.printed && !inputs && frontendqueue.empty() && !(s.linking && s.filecommand)) {
        printhelp(kHelpShort);
        s.printed = 1;
    }
    if (s.printed)
        driverexit(0);
    refuseoutputoverinput();
}

int drivermain(int argc, char **argv) {
    try {
        resetdriver();
        // The configuration comes first so that options it adds to argd are known to the parse.
        // The scripts named by -T and -p are known only after the parse, and translation follows
        // them so that it also takes in what they record.
        runconfigfiles();
        parsedriveroptions(argc - 1, argv + 1);
        runprocedures();
        translateoptions();
        finishoptions();
        buildprogram();
    } catch (const std::bad_alloc &) {
        driverfail("%s: ERROR OUT OF MEMORY\n", kDriverName);
    }
    std::fflush(stdout);
    return 0;
}

// pwbmake, the project manager:
//
//   pwbmake [-toolset TAG] [-open PATH] [-import PATH] [-command "NAME ARGUMENT"] [PROJECT]
//
// It runs on the X11 display named by $DISPLAY; its preferences live in $XDG_CONFIG_HOME/qp44/pwbmake.vr
// and its toolset configuration in lib/pwbmini.vr under $QP44ROOT (else the folder above the program's).
// -h (or -help, --help) prints the usage and ends, without a display.
#include <cstdio>
#include <string_view>

#include "projectmanager/shell/startup.h"
#include "support/base/standardoutput.h"

namespace {

const char kUsage[] =
    "Usage: pwbmake [-toolset TAG] [-open PATH] [-import PATH] [-command \"NAME ARGUMENT\"] [PROJECT]\n"
    "\n"
    "The project manager: keeps a project as a generated makefile, builds it with the toolset's tools\n"
    "and shows their messages, in windows on the X display named by DISPLAY.\n"
    "\n"
    "Options:\n"
    "  -toolset TAG               make the toolset TAG of the configuration current first\n"
    "  -open PATH                 open the project makefile PATH (as a plain PROJECT argument does)\n"
    "  -import PATH               import a project from the trace of a make run (make -n -B -d > trace.log)\n"
    "  -command \"NAME ARGUMENT\"   issue the main window's command NAME with its argument\n"
    "  -h, -help                  print this page and end\n"
    "\n"
    "The tools a build runs (the driver qp44cc and the tools it starts) are found on PATH; the toolset\n"
    "configuration and plug-ins under QP44ROOT.\n";

// Whether -h, -help or --help stands in an option's place. The kit takes every other word that
// begins with '-' as an option followed by its value, and "--" as the end of the options, so the
// words are read the same way here: "-open -h" opens a project named -h.
bool AsksForUsage(int argc, char **argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view word = argv[i];
        if (word == "--")
            return false;
        if (word == "-h" || word == "-help" || word == "--help")
            return true;
        if (word.size() > 1 && word[0] == '-')
            ++i;
    }
    return false;
}

} // namespace

int main(int argc, char **argv) {
    CheckStandardOutputAtExit();
    if (AsksForUsage(argc, argv)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    return pwb::ProjectManagerMain(argc, argv);
}

// pwbmake, the project manager:
//
//   pwbmake [-toolset TAG] [-open PATH] [-import PATH] [-command "NAME ARGUMENT"] [PROJECT]
//
// It runs on the X11 display named by $DISPLAY; its preferences live in $XDG_CONFIG_HOME/qp44/pwbmake.vr
// and its toolset configuration in lib/pwbmini.vr under $QP44ROOT (else the folder above the program's).
#include "projectmanager/shell/startup.h"
#include "support/base/standardoutput.h"

int main(int argc, char **argv) {
    CheckStandardOutputAtExit();
    return pwb::ProjectManagerMain(argc, argv);
}

// qp44list: the multi-format file lister.
#include "toolchain/lister/lister.h"
#include "support/base/standardoutput.h"

int main(int argc, char **argv) {
    CheckStandardOutputAtExit();
    Lister lister;
    return lister.Run(argc, argv);
}

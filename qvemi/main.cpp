// qvemi: builds the configuration of a chip's external memory interface from options and writes it
// as a command-language procedure of register pokes.
#include "qvemi/qvemi.h"

#include <cstdio>
#include "support/base/standardoutput.h"

int main(int argc, char **argv) {
    CheckStandardOutputAtExit();
    int status = qvemi::run(argc, argv);
    std::fflush(stdout);
    return status;
}

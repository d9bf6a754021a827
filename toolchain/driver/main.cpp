// The program entry of qp44cc.
#include "toolchain/driver/driver.h"
#include "support/base/standardoutput.h"

int main(int argc, char **argv) {
    CheckStandardOutputAtExit();
    return drivermain(argc, argv);
}

// The program entry of qp44cc.
#include "toolchain/driver/driver.h"

int main(int argc, char **argv) { return drivermain(argc, argv); }

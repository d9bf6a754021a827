// qp44list: the multi-format file lister.
#include "toolchain/lister/lister.h"

int main(int argc, char **argv) {
    Lister lister;
    return lister.Run(argc, argv);
}

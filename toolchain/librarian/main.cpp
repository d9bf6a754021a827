// qp44libr, the librarian.
#include "toolchain/librarian/librarian.h"

int main(int argc, char **argv) {
    Librarian librarian;
    return librarian.Run(argc, argv);
}

// qp44libr, the librarian.
#include "toolchain/librarian/librarian.h"
#include "support/base/standardoutput.h"

// Returns Run's status as the exit status; the local librarian is destroyed first.
int main(int argc, char **argv) {
    CheckStandardOutputAtExit();
    Librarian librarian;
    return librarian.Run(argc, argv);
}

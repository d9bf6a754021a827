#include "support/base/standardoutput.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

void FinishStandardOutput() {
    errno = 0;
    bool flushed = std::fflush(stdout) == 0;
    int error = flushed ? 0 : errno;
    if (flushed && !std::ferror(stdout))
        return;
    if (error != 0)
        std::fprintf(stderr, "%s: error writing standard output: %s\n", program_invocation_short_name,
                     std::strerror(error));
    else
        std::fprintf(stderr, "%s: error writing standard output\n", program_invocation_short_name);
    // The status cannot be changed any more but by ending here: the other streams are flushed first,
    // so only what stood in the lost output is lost.
    std::fflush(nullptr);
    ::_exit(1);
}

} // namespace

void CheckStandardOutputAtExit() {
    // A write past the file size limit fails (EFBIG) and is reported as any failed write is,
    // instead of the signal ending the program with a half-written file left behind.
    std::signal(SIGXFSZ, SIG_IGN);
    std::atexit(FinishStandardOutput);
}

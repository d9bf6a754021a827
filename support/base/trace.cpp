/*
 * Prints trace lines on stdout without consulting traceFlags, so callers must test their bit
 * first.
 */
#include "support/base/trace.h"

#include <cstdarg>
#include <cstdio>

std::uint32_t traceFlags = 0;

void InfoPrintf(const char *format, ...) {
    std::fputs("Info> ", stdout);
    va_list args;
    va_start(args, format);
    std::vfprintf(stdout, format, args);
    va_end(args);
    std::fflush(stdout);
}

/*
 * Keeps the last error code and message for the whole process. ErrorSet and ErrorFatal both record
 * through SetMessage, and ErrorFatal then unwinds to the innermost guarded region, where the
 * catcher can still read them. ErrorPrintf only prints and leaves the record alone.
 */
#include "support/base/error.h"

#include "support/base/exceptions.h"

#include <cstdio>
#include <cstring>

char ErrorMessage[kErrorMessageSize];

namespace {
int lastCode = 0;
ErrorPrinter printer = nullptr;

void SetMessage(int code, const char *format, va_list args) {
    // Callers may pass ErrorMessage itself as an argument, so format apart and copy.
    char text[kErrorMessageSize];
    std::vsnprintf(text, sizeof text, format, args);
    std::memcpy(ErrorMessage, text, sizeof text);
    lastCode = code;
}
} // namespace

void ErrorSet(int code, const char *format, ...) {
    va_list args;
    va_start(args, format);
    SetMessage(code, format, args);
    va_end(args);
}

void ErrorFatal(int code, const char *format, ...) {
    va_list args;
    va_start(args, format);
    SetMessage(code, format, args);
    va_end(args);
    // The region always receives kErrorModuleException; the caller's own code is read with
    // ErrorCode.
    ThrowException(kErrorModuleException);
}

void ErrorPrintf(const char *format, ...) {
    va_list args;
    va_start(args, format);
    if (printer)
        printer(format, args);
    else
        std::vprintf(format, args);
    va_end(args);
}

void ErrorSetPrinter(ErrorPrinter p) { printer = p; }

int ErrorCode() { return lastCode; }

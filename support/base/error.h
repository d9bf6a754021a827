// The error module: the last error code and message, and a replaceable printer.
#pragma once

#include <cstdarg>
#include <cstddef>

inline constexpr std::size_t kErrorMessageSize = 512;

// The last error message (formatted with truncation into 512 bytes). Many callers hand it on as
// the detail of their own error.
extern char ErrorMessage[kErrorMessageSize];

// A printer receives a format and its argument list.
using ErrorPrinter = void (*)(const char *format, va_list args);

// Records the code and the formatted message.
void ErrorSet(int code, const char *format, ...) __attribute__((format(printf, 2, 3)));
// ErrorSet, then ThrowException(1).
[[noreturn]] void ErrorFatal(int code, const char *format, ...) __attribute__((format(printf, 2, 3)));
// Prints through the installed printer, else on the standard output.
void ErrorPrintf(const char *format, ...) __attribute__((format(printf, 1, 2)));
// Installs the printer (none at start).
void ErrorSetPrinter(ErrorPrinter printer);
// The last error code.
int ErrorCode();

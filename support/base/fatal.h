// Fatal errors and checked allocation: the bottom layer every program of the toolset stands on.
#pragma once

#include <cstdarg>
#include <cstddef>

// A fatal handler receives the format and its argument list; it is expected not to return.
using FatalHandler = void (*)(const char *format, va_list args);

// Installs the handler FatalError calls (none at start).
void SetFatalHandler(FatalHandler handler);

// Reports a fatal error through the installed handler, or on the standard error stream followed by
// "\n" when none is installed, and ends the process. Never returns: should a handler return, the
// process aborts.
[[noreturn]] void FatalError(const char *format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void FatalErrorV(const char *format, va_list args);

// malloc and realloc that never give an empty result: running out of memory is fatal.
void *SafeMalloc(std::size_t size);
void *SafeRealloc(void *pointer, std::size_t size);

// Makes a failed `new` (and so every standard container) end with the same fatal report as SafeMalloc.
void InstallFatalNewHandler();

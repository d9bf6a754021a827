#include "support/base/fatal.h"

#include <cstdio>
#include <cstdlib>
#include <new>

namespace {
FatalHandler fatalHandler = nullptr;

void OutOfMemoryForNew() { FatalError("%s", "ran out of memory"); }
} // namespace

void SetFatalHandler(FatalHandler handler) { fatalHandler = handler; }

void FatalErrorV(const char *format, va_list args) {
    if (fatalHandler) {
        fatalHandler(format, args);
    } else {
        std::vfprintf(stderr, format, args);
        std::fputs("\n", stderr);
        std::fflush(stderr);
    }
    // A handler that returns must not let its caller go on (it may be EnterModule with every frame
    // in use), so the process ends here either way.
    std::abort();
}

void FatalError(const char *format, ...) {
    va_list args;
    va_start(args, format);
    FatalErrorV(format, args);
}

void *SafeMalloc(std::size_t size) {
    void *p = std::malloc(size);
    if (!p && size == 0)
        p = std::malloc(1);
    if (!p)
        FatalError("%s", "ran out of memory");
    return p;
}

void *SafeRealloc(void *pointer, std::size_t size) {
    void *p = std::realloc(pointer, size ? size : 1);
    if (!p)
        FatalError("%s", "ran out of memory");
    return p;
}

void InstallFatalNewHandler() { std::set_new_handler(OutOfMemoryForNew); }

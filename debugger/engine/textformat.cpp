/*
 * Formats in two passes, measuring first and then writing into a string of exactly that length.
 */
#include "debugger/engine/textformat.h"

#include <cstdio>

std::string FormatTextV(const char *format, va_list args) {
    va_list copy;
    // Measuring uses up a va_list, so it gets the copy and args stays fresh for writing.
    va_copy(copy, args);
    int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (length <= 0)
        return {};
    std::string text(static_cast<std::size_t>(length), '\0');
    std::vsnprintf(text.data(), text.size() + 1, format, args);
    return text;
}

std::string FormatText(const char *format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = FormatTextV(format, args);
    va_end(args);
    return text;
}

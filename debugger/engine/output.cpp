/*
 * Builds the texts of the numbered errors and cuts captured command output into lines. DebugError
 * and FormatError record their text and code in the same two variables, so a later error replaces
 * an earlier one; the first raises at once, the second returns to its caller. CaptureText uses
 * none of that state and works only on the record it is given.
 */
#include "debugger/engine/output.h"

#include <cstdarg>
#include <cstdio>

#include "debugger/engine/textformat.h"

namespace {

// Byte for byte as users and the windows see them.
constexpr const char *kErrorMessages[kDebugErrorCount] = {
    "unknown program",
    "unknown task",
    "unknown frame",
    "unknown address space",
    "not a symbol",
    "task not stopped",
    "not a statement",
    "not a variable",
    "not a function",
    "not a module",
    "invalid type expression",
    "invalid statement",
    "task required for access to auto variable",
    "variable not in scope",
    "address space not stopped",
    "address space already stopped",
    "not a static",
    "internal error",
    "non existant event",
    "operation not implemented",
    "operation not available",
    "load failed",
    "database error",
    "variable not int type",
    "not supported on processor",
    "kernel error",
    "in minimal debugging",
    "unknown type",
    "variable optimised away",
    "can't identify task",
    "can't locate",
    "incorrect file format",
    "value is out of range",
    "connect error",
    "illegal flag combination",
    "task not backtraced",
    "argument error",
    "invalid memory attribute",
    "not connected - use connect command",
    "nothing loaded",
    "command not valid",
    "address not in memory range",
    "unknown register",
    "cannot allocate memory on host for trace storage",
    "file error",
    "invalid lku file",
    "trace error",
    "incomplete symbol",
    "profile error",
    "runtime system",
    "register usage error",
};

// Nothing clears these two, so they keep describing the last error after later commands succeed.
std::string gErrorText;
int gErrorCode = 0;

} // namespace

const char *DebugErrorMessage(int code) {
    // The fallback is the index of "internal error" in the table, so the order of the rows matters
    // here as well as to callers that pass numbers.
    if (code < 0 || code >= kDebugErrorCount)
        return kErrorMessages[17];
    return kErrorMessages[code];
}

const std::string &DebugErrorText() { return gErrorText; }
int DebugErrorCode() { return gErrorCode; }

// DebugError(36, "try help register") records "argument error try help register".
void DebugError(int code, const char *format, ...) {
    std::string text = DebugErrorMessage(code);
    text += ' ';
    if (format) {
        va_list args;
        va_start(args, format);
        text += FormatTextV(format, args);
        va_end(args);
    }
    // Replaced only after the detail is formatted, so an argument may point into the previous
    // error text.
    gErrorText = std::move(text);
    gErrorCode = code;
    RaiseError();
}

void FormatError(int code, const char *format, ...) {
    std::string text = DebugErrorMessage(code);
    if (format) {
        text += " : ";
        va_list args;
        va_start(args, format);
        text += FormatTextV(format, args);
        va_end(args);
    } else {
        text += ' ';
    }
    gErrorText = std::move(text);
    gErrorCode = code;
}

// Pieces may break anywhere: "ab" and then "c\nd" leave the lines "abc" and "d", with
// unfinishedLength 1.
void CaptureText(CommandOutput &output, std::string_view text) {
    if (output.unfinishedLength != 0 && !output.lines.empty()) {
        std::size_t newline = text.find('\n');
        // Without a newline the count is npos, and substr then takes the whole text.
        std::string_view piece = text.substr(0, newline);
        output.lines.back().append(piece);
        if (newline == std::string_view::npos) {
            output.unfinishedLength += piece.size();
            return;
        }
        output.unfinishedLength = 0;
        text.remove_prefix(newline + 1);
    }
    // A newline at the end leaves text empty and starts no further line, while a newline on its
    // own adds an empty line.
    while (!text.empty()) {
        std::size_t newline = text.find('\n');
        if (newline == std::string_view::npos) {
            output.lines.emplace_back(text);
            output.unfinishedLength = text.size();
            return;
        }
        output.lines.emplace_back(text.substr(0, newline));
        text.remove_prefix(newline + 1);
    }
}

// The debugger's output sink and its numbered errors. Every text a debugger command prints passes
// through DebugOutput; every error a command reports is one of the 51 numbered errors.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The output of a captured command (Debugger::ExecuteCapture): the command language's result word
// and the lines printed, without their newlines. unfinishedLength is the length of a last line that
// no newline ended yet, 0 when the last line is complete. An empty or cleared record has the result
// -1: no command has filled it.
struct CommandOutput {
    int result = -1;
    std::vector<std::string> lines;
    std::size_t unfinishedLength = 0;

    int LineCount() const { return static_cast<int>(lines.size()); }
    // The lines as printed: each ended by a newline.
    std::string Text() const {
        std::size_t size = 0;
        for (const std::string &line : lines)
            size += line.size() + 1;
        std::string text;
        text.reserve(size);
        for (const std::string &line : lines) {
            text += line;
            text += '\n';
        }
        return text;
    }
    // Drops every line and makes the record empty again.
    void Clear() {
        result = -1;
        lines.clear();
        unfinishedLength = 0;
    }
};

// Adds a piece of output to a capture: an unfinished last line is continued first, then every piece
// up to a newline becomes a line; a piece that no newline ends is kept as the unfinished last line.
void CaptureText(CommandOutput &output, std::string_view text);

// The single output sink of the engine: into the capture when one is set, else to the front end's
// Write and, when logging, to the log file.
void DebugOutput(std::string_view text);
// What no command asked for (the end of a target noticed while a command runs) is said where the
// user reads: to the front end and the log even while a command's output is captured, so that a
// window's request that happens to notice it does not swallow it with its answer.
void DebugAnnounce(std::string_view text);
void DebugPrintf(const char *format, ...) __attribute__((format(printf, 1, 2)));

// ---- Numbered errors ----

inline constexpr int kDebugErrorCount = 51;

// The message of error n (0 to 50); "internal error" for any other number.
const char *DebugErrorMessage(int code);

// Message + " " + the formatted detail (no format: message + " "), recorded with the code, then
// RaiseError. Never returns.
[[noreturn]] void DebugError(int code, const char *format = nullptr, ...) __attribute__((format(printf, 2, 3)));
// Fills the error text without raising: message + " : " + the detail, or message + " " without a
// format; records the code. The caller raises later with RaiseError.
void FormatError(int code, const char *format = nullptr, ...) __attribute__((format(printf, 2, 3)));
// Inside a command (the front end's inCommand set): a command-language error with the error text.
// Outside: the debugger's own exception 4097. Never returns.
[[noreturn]] void RaiseError();

// The recorded error text and code.
const std::string &DebugErrorText();
int DebugErrorCode();

// The text of the last error: the command language's report after a command-language error (4100),
// else "asynchronous event error-" + the error text + "\n".
std::string LastErrorText();
// Writes LastErrorText, unless the error handler has shown that command-language error already.
void ReportLastError();

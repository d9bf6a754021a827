// The process-wide trace-flag word and the trace printer. Each bit of the word switches one family
// of "Info> " trace lines on; the word is 0 at start and is used from the main thread.
#pragma once

#include <cstdint>

extern std::uint32_t traceFlags;

// The bits of traceFlags.
inline constexpr std::uint32_t kTraceCommandFiles = 2;      // command-language file and search-path lines
inline constexpr std::uint32_t kTraceCommandCalls = 4;      // command-language call lines
inline constexpr std::uint32_t kTraceCommandOperations = 8; // a line per command-language operation
inline constexpr std::uint32_t kTraceKernel = 16;           // kernel trace
inline constexpr std::uint32_t kTraceWindows = 32;          // the windowed front end's trace
inline constexpr std::uint32_t kTraceDebugUnit = 128;       // debug-unit-manager trace

// Prints "Info> " and the formatted message (which carries its own newline) on the standard
// output, then flushes it.
void InfoPrintf(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Decoding of the link names that the toolset's C++ front end gives to functions, data and
// compiler-generated objects, back into their source-level text.
//
// A self-contained module: no state between calls, no heap allocation, only fixed buffers on the
// caller's stack, so it is safe to call from any thread and can be linked on its own.
#pragma once

#include <cstddef>

// The size of the output area that demangle fills, terminating zero included.
inline constexpr std::size_t kDemangleSize = 1024;

// Writes the source-level text of mangledName into output (kDemangleSize bytes) and returns 0. A
// leading "__b_" or "__p_" is skipped first; a text longer than 1,023 characters is cut there.
// Returns -1 when the name is not decoded (1,024 characters or longer, or not a valid encoding);
// output then holds the name unchanged (at most its first 1,023 characters). An empty name gives
// an empty text. output may be the same area as mangledName.
int demangle(const char *mangledName, char *output);

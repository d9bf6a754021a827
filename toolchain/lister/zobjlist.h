// Pieces of the ZOBJ record listings that stand on their own.
#pragma once

#include "toolchain/aio/aio.h"

#include <cstddef>
#include <string>
#include <string_view>

// Reads one ZOBJ expression from the input and writes its listing text (without the leading
// blank). AIO_SUCCESS, or the failing status after a Serious report through the input handle
// ("Bad format: unknown expression type", or a nesting deeper than kExpressionDepth).
inline constexpr int kExpressionDepth = 256;
int zobjexpressiontext(AioHandle *in, std::string *text);

// A name cut to a column: a longer name keeps width - 1 characters and ends in '$'.
std::string cutname(std::string_view name, std::size_t width);

// A symbol name as the listings show it: at most 1,023 characters, cut at the first '%', split at
// each '@', each part demangled, the parts joined with ':'.
std::string demanglename(std::string_view name);

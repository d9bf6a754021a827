// The hex and code dumps of the lister, shared by the file dumps, the ZOBJ listings and the ROM hex
// lister.
#pragma once

#include "toolchain/aio/aio.h"

#include <cstdint>
#include <string>

// From the input's current position, count bytes (fewer at the end of input) in lines of 16:
// address, bytes in hex, the bytes as characters. AIO_SUCCESS (end of input included) or
// AIO_FAILURE.
int hexdump(AioHandle *in, AioHandle *out, std::uint64_t count, std::uint32_t address);

// From the input's current position, the instructions of count bytes in the variant; the last one
// is shown whole even when it runs past the range. With showtargets, "j", "call" and "cj" show
// their jump targets. AIO_SUCCESS or AIO_FAILURE.
int codedump(AioHandle *in, AioHandle *out, std::uint64_t count, std::uint32_t address, int showtargets,
             int variant);

// A ZS, ZE or ZO text as a C integer literal (decimal, 0x hexadecimal, leading-0 octal, with an
// optional sign): false when the text is not wholly such a number or does not fit.
bool parseposition(const std::string &text, long *value);

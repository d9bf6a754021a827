// ROM hex images and raw code files for the lister's tests and benchmarks.
//
// An image is hex text, one line per group of bytes: "%08X" address, then " %02X" per byte. It
// holds the program's code lines (16 bytes each) from the base address, with the bootstrap entry in
// them, and the boot area at the top of the address space: the bootstrap "ldc entry" followed by
// "gcall" (C4) or "jab" (C1) ending 60 bytes below the top, the 56-byte boot block (heap and stack
// words with the most significant byte first, static words with the least significant byte first,
// the linked unit's name at offset 40), two further bytes and the backward "j" at 0x7FFFFFFE.
// Switches break one shape check each.
#pragma once

#include "isa/processor.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace romhexgen {

using Bytes = std::vector<std::uint8_t>;

struct GenerationError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Options {
    isa::CoreFamily core = isa::CoreFamily::C4; // C1 or C4
    std::uint32_t base = 0x7FFF0000u;           // the first code line
    int bootlines = 4; // the boot area in 4 lines, or in 3 (the last code line is then one of the last four)
    bool fill = false; // code continues up to the bootstrap "ldc" (zero bytes)
    bool nocall = false;           // no call in the first three lines of bootstrap code
    std::string name = "prog.lku"; // at most 16 characters
    // Broken shapes.
    bool shortrun = false; // the last line starts one byte late: the last run is short
    bool nottop = false;   // everything 16 bytes lower: the run does not reach the top
    bool forward = false;  // the final jump goes forward
    bool noentry = false;  // the line holding the entry address is left out
};

// The ROM hex image.
std::string Image(const Options &options);

// The program's code bytes (from the base address), as a raw file for the code dumps.
Bytes ProgramCode(const Options &options);

// One instruction per mnemonic row of a decoder variant (0 the C2/C4 set, 1 the C1 set, 2 the
// further C1-based set): the sixteen direct functions, every operate code of the set, every
// floating-point entry pair `ldc k` + `opr 0xAB`, and a last `nfix` cut by the end of the file.
Bytes TableRows(int variant);

// Code-like bytes for the benchmarks: direct functions with operands of one to eight nibbles and
// operate instructions, from a fixed seed.
Bytes RandomCode(std::size_t size, std::uint32_t seed);

} // namespace romhexgen

// The hex text form of a boot file, read apart from the simulator so that it can be checked whole
// before anything is loaded.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// One line of a hex boot file: its address and its bytes (a range of HexBootImage::bytes).
struct HexBootLine {
    std::uint32_t address = 0;
    std::size_t first = 0; // index of the line's first byte in HexBootImage::bytes
    std::size_t count = 0;
    int line = 0; // in the file, from 1
};

struct HexBootImage {
    std::vector<HexBootLine> lines; // the lines that hold at least one byte, in file order
    std::vector<unsigned char> bytes;
};

// What a refused hex boot text was refused for: the line (from 1) and the reason.
struct HexBootError {
    int line = 0;
    std::string reason;
};

// Reads a hex boot text: lines of a hexadecimal address followed by hexadecimal byte values,
// separated by blanks (a '\r' counts as one). A line that holds only blanks or only an address
// loads nothing. Refuses (false, with the error) an address of more than 32 bits, a byte value
// above 0xff, a word that is not hexadecimal, and a line whose bytes would run from the positive
// address range past 0x7fffffff into on-chip memory at 0x80000000.
bool ParseHexBootText(std::string_view text, HexBootImage &image, HexBootError &error);

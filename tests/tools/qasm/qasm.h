// qasm: the test assembler for qp44 programs, used by the tests and the benchmarks to build the
// programs the simulator runs. Its mnemonics are the simulator's view of the shared instruction
// table (isa/): the C2/C4 set, or the C1 set by option.
//
// Syntax, one statement a line:
//   label:                 a label (it may stand alone or before a statement)
//   ; text                 a comment, to the end of the line
//   ldc expr               a direct function with an expression operand (ldlp, ldnl, ldc, ldnlp,
//                          ldl, adc, ajw, eqc, stl, stnl); the operand is encoded with the fewest
//                          pfix/nfix prefixes
//   j label / cj label / call label (fcall on C1)
//                          a target, encoded relative to the next instruction; so `j 0` jumps to
//                          address 0 (the breakpoint form, operand 0, is `j next` with `next:`
//                          right behind it)
//   pfix n / nfix n        one prefix byte with the nibble n (0-15), for hand-made prefix chains
//   add                    an operate instruction stands alone
//   opr expr               any operate code, escape codes included (opr 5012 is PRINT)
// Expressions: decimal or 0x hexadecimal numbers, labels and .equ names, joined by + and -, with
// an optional leading -.
// Directives:
//   .org expr              continue at that address
//   .equ name, expr        a name for a value
//   .word expr, ...        32-bit little-endian words
//   .byte expr, ...        bytes
//   .ascii "text"          the characters (escapes \n \t \\ \" \0)
//   .asciz "text"          the characters and a NUL
//   .align n               zero bytes up to a multiple of n
//   .space n               n zero bytes
//   .boot label            the boot jumps: the two-byte jump at 0x7FFFFFFE back to 0x7FFFFFA4,
//                          and there a jump to the label, so that a hex image starts at the
//                          default iptr
// Label-dependent sizes are iterated until they are stable; sizes only grow (a shorter encoding
// is padded with leading "pfix 0", which changes no operand), so the iteration ends.
//
// Outputs: hex text (lines of an address and up to 16 byte values), or the bootable binary image
// of the simulator's binary loader (a first byte 0, the number of header bytes to skip, then the
// code assembled for the address the loader gives it: the first .org is replaced by that address,
// a later .org is an error and .boot is ignored, since the loader writes the boot jumps).
#pragma once

#include "isa/processor.h"
#include "support/base/inputfiles.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace qasm {

struct Options {
    isa::CoreFamily family = isa::CoreFamily::C2; // the instruction set (-c1: C1, with `fcall`)
    bool binary = false;                    // assemble for the binary loader's address
    std::uint32_t romTop = 0x7FFFFFFFu;     // the loader's ROM top
    std::uint32_t topJump = 92;             // the loader's default jumps
    std::uint32_t bounceJump = 40;
};

// The assembled bytes by address.
struct Image {
    std::map<std::uint32_t, std::uint8_t> bytes;
    std::map<std::string, std::uint32_t> symbols;
    std::uint32_t loadAddress = 0; // binary: where the loader puts the first byte
};

struct Result {
    bool ok = false;
    std::string error; // "line N: text"
    Image image;
};

Result Assemble(const std::string &source, const Options &options = {});

// Hex text: "%08X" address lines with up to 16 " %02X" byte values, one line per run of
// consecutive bytes.
std::string HexText(const Image &image);

// The text of a source file, every line `.include "file"` replaced by that file's text (named
// relative to the including file, at most 8 deep), so that programs share routines; the included
// lines count on from the including line. False, with the message, when a file cannot be read.
// Every file read, the source and what it includes, is noted in `read` when one is given.
bool ReadSource(const std::string &path, std::string &text, std::string &error, InputFiles *read = nullptr);
// The bootable binary image: the header-length byte 0, then the bytes from the lowest address up.
std::string BinaryImage(const Image &image);

// Minimal prefix encoding of a direct function (0x00-0xF0) with an operand.
std::vector<std::uint8_t> Encode(int function, std::int32_t operand);

} // namespace qasm

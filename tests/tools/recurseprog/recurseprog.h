// The recursive fixture program: one C module, recurse.c, with full debug information, assembled
// with qasm and described for zobjgen as the linked unit recurse.lku with its debug file recurse.dbg,
// beside a hex image (recurse.hex) for a simulator started on it and the source text.
//
// recurse.c:
//    1  int fact(int n);
//    2
//    3  int fact(int n) {                 scope of the function: n (parameter, workspace word 1)
//    4      int r;                        body scope, workspace adjusted by one word: r
//    5      if (n > 1) {
//    6          int k;                    nested block, adjusted by one more word: k
//    7          k = n;                    (a parameter read inside the nested block)
//    8          r = n * fact(n - 1);
//    9          k = r;
//   10      } else
//   11          r = 1;
//   12      return r;
//   13  }
//   14
//   15  int main(void) {
//   16      int v;
//   17      v = fact(4);
//   18      return v; }
//
// Every variable's offset counts words from the workspace the function was entered with (the frame
// base): n at +1 (the call left it there), r at -1, k at -2, v at -1 of main. fact(4) returns 24,
// which main leaves in v before the simulator's exit operation.
//
// The code lies in RAM at 0x80004000, the workspace region runs down from 0x80008000.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace recurseprog {

constexpr std::uint32_t kCodeBase = 0x80004000u;
constexpr std::uint32_t kRegionTop = 0x80008000u;
constexpr std::uint32_t kRegionSize = 0x4000u;

// Source lines of recurse.c.
constexpr int kFactLine = 3, kIfLine = 5, kParameterReadLine = 7, kRecursionLine = 8, kAfterRecursionLine = 9,
              kElseLine = 10, kBaseCaseLine = 11, kReturnLine = 12, kFactEndLine = 13, kMainLine = 15,
              kCallLine = 17, kMainReturnLine = 18;

struct Program {
    std::map<std::string, std::uint32_t> labels; // qasm's labels: main, fact, and one per statement
    std::string hexText;                         // the code as qasm's hex text, with the boot jump to main
    std::string debugDescription;                // zobjgen's description of recurse.dbg
    std::string linkedUnitDescription;           // and of recurse.lku
    std::map<std::string, std::string> sources;  // file name -> text
};

// Assembles the program and writes its descriptions; throws std::runtime_error when that fails.
Program Build();

// Renders recurse.lku, recurse.dbg, recurse.hex and recurse.c into the directory. False, with the
// message, when one cannot be written.
bool WriteFiles(const Program &program, const std::string &directory, std::string &error);

} // namespace recurseprog

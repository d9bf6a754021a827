// The windows' fixture program: a small C2 program of three modules, assembled with qasm and
// described for zobjgen as the linked unit windows.lku with its debug file windows.dbg, beside the
// source texts its line records name, and a second program (second.dbg) with a module the first
// has not.
//
// main.c (full debug information; includes step.h inside its loop):
//    1  #include "util.h"
//    2
//    3  struct inner { int x; int y; };
//    4  struct outer { int id; struct inner in; };
//    5  int g;
//    6  struct outer rec = { 1, { 2, 3 } };
//    7  struct outer *prec = &rec;
//    8  int table[100];                  (table[k] = 3 * k)
//    9  char text[16] = "hello";
//   10  struct inner trio[3] = { { 1, 2 }, { 3, 4 }, { 5, 6 } };
//   11
//   12  int main(void) {
//   13      int i;
//   14      i = 3;
//   15      do { f(i);
//   16          g = i;
//   17  #include "step.h"                (step.h line 1: g = g + 1;)
//   18      } while (--i);
//   19      return 0; }
//
// util.c (minimal information: procedures and lines, no variables):
//    1  int h(int v);
//    2
//    3  int f(int n) {
//    4      int t;
//    5      t = h(n);
//    6      return t + 1;
//    7  }
//    8
//    9  int h(int v) {
//   10      return v * 2;
//   11  }
//
// wlen, the module of the library libw.lib, whose source is not at hand: its line records name the
// library (lines 1, 3 and 4 of `int wlen(const char *s)`, which counts the characters of s).
//
// The "name listed twice" kind (Kind::kNameListedTwice, written as twice.lku and twice.dbg with its own
// source texts, in a folder of its own): the same program with a function `local` in main.c (line 21,
// `int local(void) { return 0; }`) and a static function `local` in util.c (line 15, `static int
// local(void) { return 1; }`), so that the symbol listing names the second "local:<module>".
//
// The code lies in RAM at 0x80004000, the data at 0x80004800, the workspace region runs down from
// 0x80008000; main ends with the simulator's exit operation.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace windowsprog {

constexpr std::uint32_t kCodeBase = 0x80004000u;
constexpr std::uint32_t kDataBase = 0x80004800u;
constexpr std::uint32_t kRegionTop = 0x80008000u;
constexpr std::uint32_t kRegionSize = 0x4000u;
constexpr std::uint32_t kSecondBase = 0x80006000u;

// The data of main.c by name: offset from kDataBase.
constexpr std::uint32_t kG = 0x0, kRec = 0x4, kPrec = 0x10, kTable = 0x14, kText = 0x1a4, kTrio = 0x1b4,
                        kDataSize = 0x1cc;

// The descriptions the generator makes.
enum class Kind {
    kWindows,         // windows.lku, windows.dbg, windows.hex, second.dbg and the source texts
    kNameListedTwice, // twice.lku, twice.dbg and the source texts with the two functions `local`
};

struct Program {
    Kind kind = Kind::kWindows;
    std::map<std::string, std::uint32_t> labels;
    std::string hexText;                // the code and data as qasm's hex text, with boot jumps to main
    std::string debugDescription;       // zobjgen's description of windows.dbg
    std::string linkedUnitDescription;  // and of windows.lku
    std::string secondDescription;      // and of second.dbg
    std::map<std::string, std::string> sources; // file name -> text
};

// Assembles the program of the kind and writes its descriptions; throws std::runtime_error when that
// fails.
Program Build(Kind kind = Kind::kWindows);

// Renders the files of the program into the directory: windows.lku, windows.dbg, windows.hex,
// second.dbg and the source texts (twice.lku, twice.dbg and the source texts for the second kind). False, with the message, when one cannot be written.
bool WriteFiles(const Program &program, const std::string &directory, std::string &error);

} // namespace windowsprog

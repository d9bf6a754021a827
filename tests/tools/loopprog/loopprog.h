// The stepping fixture: loop.c, a small C2 program, assembled with qasm and described for zobjgen as
// the linked unit loop.lku with its debug file loop.dbg.
//
//   1  int g;
//   2
//   3  int main(void) {
//   4      int i, k;
//   5      for (k = 100; k; k--);
//   6      i = 3;
//   7      do { f();
//   8          g = i;
//   9      } while (--i);
//  10      return 0; }
//  11
//  12
//  13  void f(void) {
//  14      int t;
//  15      t = 7;
//  16      t = t + 1;
//  17  }
//
// The code lies in RAM at 0x80004000, g at 0x80004800, the workspace region runs down from
// 0x80008000. main ends with the simulator's exit operation, or with a host I/O exit (status 0 unless told).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace loopprog {

constexpr std::uint32_t kCodeBase = 0x80004000u;
constexpr std::uint32_t kDataBase = 0x80004800u;
constexpr std::uint32_t kRegionTop = 0x80008000u;
constexpr std::uint32_t kRegionSize = 0x4000u;

struct Program {
    std::vector<unsigned char> code; // from kCodeBase
    std::map<std::string, std::uint32_t> labels;
    std::string debugDescription;      // zobjgen's description of loop.dbg
    std::string linkedUnitDescription; // and of loop.lku
    std::vector<unsigned char> debugFile;
    std::vector<unsigned char> linkedUnit;
};

// How main ends: the simulator's exit operation, or an exit through the host I/O service followed
// by the report that the program has ended (as under a debugger).
enum class Ending { kSimulatorExit, kHostExit };

// Assembles the program and renders both files; throws std::runtime_error when that fails. The
// exit status (0 to 15) is the host I/O exit's.
Program Build(Ending ending = Ending::kSimulatorExit, int exitStatus = 0);

} // namespace loopprog

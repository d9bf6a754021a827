// The cost of one typed line: clexecute of "x = x + 1\n", against Tcl_EvalEx of a fresh
// "set x [expr {$x + 1}]" through libtcl.
#include "support/cl/cl.h"

#include <benchmark/benchmark.h>
#include <tcl.h>

#include <string>

namespace {

int NullOutput(const char *) { return 0; }

void BM_ClexecuteLine(benchmark::State &state) {
    clinit(NullOutput, nullptr, nullptr);
    clexecute("x = 0\n", nullptr);
    for (auto _ : state) {
        std::string line = "x = x + 1\n";
        std::int32_t result = 0;
        clexecute(line.c_str(), &result);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_ClexecuteLine);

void BM_TclEvalLine(benchmark::State &state) {
    Tcl_Interp *interp = Tcl_CreateInterp();
    Tcl_EvalEx(interp, "set x 0", -1, 0);
    for (auto _ : state) {
        // A fresh string each time, as a typed line would be: no cached byte code.
        std::string line = "set x [expr {$x + 1}]";
        int code = Tcl_EvalEx(interp, line.c_str(), static_cast<int>(line.size()), 0);
        benchmark::DoNotOptimize(code);
    }
    Tcl_DeleteInterp(interp);
}
BENCHMARK(BM_TclEvalLine);

} // namespace

BENCHMARK_MAIN();

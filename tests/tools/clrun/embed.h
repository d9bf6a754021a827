// The embedding of the command language shared by clrun (tests) and clbench (benchmarks): runs a
// script file, or standard input, as one typed text.
#pragma once

// Usage: PROGRAM [-i] [FILE]. -i starts in the ignore error mode. Returns the exit status: 0, or
// 1 when the text failed.
int RunScriptMain(int argc, char **argv);

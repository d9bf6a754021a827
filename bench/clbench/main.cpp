// clbench: runs a command-language script as clrun does, for the timing comparisons.
#include "tests/tools/clrun/embed.h"

int main(int argc, char **argv) { return RunScriptMain(argc, argv); }

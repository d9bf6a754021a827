// clrun: runs a command-language script (a file, or standard input) and prints its output and
// error reports on the standard output.
#include "tests/tools/clrun/embed.h"

int main(int argc, char **argv) { return RunScriptMain(argc, argv); }

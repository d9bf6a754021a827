#include "debugger/engine/startup.h"

int main(int argc, char **argv) { DebuggerMain(argc, argv); }

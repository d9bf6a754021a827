/*
 * Registers the RTOS awareness callbacks, the symbol, execution and target parts and the GUI
 * factory before handing the command line to DebuggerMain.
 */
#include "debugger/engine/awareness.h"
#include "debugger/engine/startup.h"
#include "debugger/exec/exec.h"
#include "debugger/gui/guidebugger.h"
#include "debugger/symbols/symbols.h"
#include "debugger/target/targetspace.h"
#include "osaware/rtos.h"

int main(int argc, char **argv) {
    SetAwarenessPlugin({CreateRTOSIF, DeleteRTOSIF, ListRTOS});
    InstallSymbols();
    InstallExec();
    InstallTarget();
    SetGuiFrontEndFactory(CreateGUIDebugger);
    DebuggerMain(argc, argv);
}

// qp44run: the debugger's entry. It sits above every layer of the debugger and fills the hooks the
// lower ones declare (symbols, execution, targets, the run-time awareness plug-in, the windowed front
// end and its windows) before the engine starts.
#include "debugger/engine/awareness.h"
#include "debugger/engine/startup.h"
#include "debugger/exec/exec.h"
#include "debugger/gui/guidebugger.h"
#include "debugger/windows/install.h"
#include "debugger/symbols/symbols.h"
#include "debugger/target/targetspace.h"
#include "osaware/rtos.h"
#include "support/base/allocate.h"
#include "support/base/standardoutput.h"

int main(int argc, char **argv) {
    KeepFreedHeapMemory();
    CheckStandardOutputAtExit();
    SetAwarenessPlugin({CreateRTOSIF, DeleteRTOSIF, ListRTOS});
    InstallSymbols();
    InstallExec();
    InstallTarget();
    SetGuiFrontEndFactory(CreateGUIDebugger);
    SetWindowsInstaller(InstallWindows);
    DebuggerMain(argc, argv);
}

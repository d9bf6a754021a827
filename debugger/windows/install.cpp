/*
 * Ties the concrete windows to the framework through hooks, a table of routines and registered
 * managers, so that the framework can call them without naming their classes. The one function
 * here sets the layout and backtrace hooks, fills the routines table, then runs the install
 * function of one window kind after another. These take no arguments; the memory one, for
 * instance, looks up the manager registry itself.
 */
#include "debugger/windows/install.h"

#include "debugger/gui/guivalues.h"
#include "debugger/gui/managers.h"
#include "debugger/windows/backtrace.h"
#include "debugger/windows/callstackwindow.h"
#include "debugger/windows/codewindow.h"
#include "debugger/windows/commandlayout.h"
#include "debugger/windows/eventwindow.h"
#include "debugger/windows/execwindow.h"
#include "debugger/windows/memorywindow.h"
#include "debugger/windows/profilewindow.h"
#include "debugger/windows/registerwindow.h"
#include "debugger/windows/routines.h"
#include "debugger/windows/symbolmapwindow.h"
#include "debugger/windows/symbolwindow.h"
#include "debugger/windows/taskwindow.h"
#include "debugger/windows/syminfo.h"
#include "debugger/windows/tracegenwindow.h"
#include "debugger/windows/tracewindow.h"
#include "debugger/windows/variablewindow.h"

void InstallWindows() {
    SetCommandLayoutHook(MakeCommandLayout);
    SetQueryBacktraceHook(BacktraceQuery);
    WindowRoutines &routines = Routines();
    routines.quitDebugger = QuitDebuggerRoutine;
    routines.addSearchDirectory = [](const char *directory) { AddSearchDirectory(directory); };
    routines.getContextSpace = GetContextSpace;
    routines.setContextSpace = [](int id) { SetContextSpace(id); };
    // A null name is turned into an empty string before the query, because a standard string must
    // not be built from a null pointer.
    routines.moduleInfoQuery = [](const char *name, int programId, int flag) {
        return ModuleInfo(name ? name : "", programId).Query(flag);
    };
    InstallCodeWindows();
    InstallMemoryWindows();
    InstallRegisterWindows();
    InstallEventWindows();
    InstallProfileWindows();
    InstallSymbolWindows();
    InstallTaskWindows();
    InstallExecWindows();
    InstallSymbolMapWindows();
    InstallTraceWindows();
    InstallTraceGenWindows();
    InstallVariableWindows();
    InstallCallstackWindows();
}

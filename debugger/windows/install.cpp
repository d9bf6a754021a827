#include "debugger/windows/install.h"

#include "debugger/gui/managers.h"
#include "debugger/windows/codewindow.h"
#include "debugger/windows/commandlayout.h"

void InstallWindows() {
    SetCommandLayoutHook(MakeCommandLayout);
    InstallCodeWindows();
}

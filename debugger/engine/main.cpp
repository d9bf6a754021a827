#include "debugger/engine/rtosinterface.h"
#include "debugger/engine/startup.h"
#include "osaware/rtos.h"

int main(int argc, char **argv) {
    SetAwarenessPlugin({CreateRTOSIF, DeleteRTOSIF});
    DebuggerMain(argc, argv);
}

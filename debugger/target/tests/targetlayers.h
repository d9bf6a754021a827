// What the target-space tests install once: the layers above the engine that a debugger with target
// spaces has (symbols, execution control, the target commands and hooks, kernel awareness).
#pragma once

#include "debugger/engine/awareness.h"
#include "debugger/exec/exec.h"
#include "debugger/symbols/symbols.h"
#include "debugger/target/targetspace.h"
#include "osaware/rtos.h"

inline void InstallTargetLayers() {
    InstallSymbols();
    InstallExec();
    InstallTarget();
    SetAwarenessPlugin({CreateRTOSIF, DeleteRTOSIF, ListRTOS});
}

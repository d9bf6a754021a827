#include "osaware/rtos.h"

RtosInterface *CreateRTOSIF(PluginServices *, const char *, int) {
    // No run-time system variant is supported yet.
    return nullptr;
}

void DeleteRTOSIF(RtosInterface *object) { delete object; }

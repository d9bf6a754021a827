// The kernel-awareness plug-in: identifies and lists the tasks of the real-time kernel running on
// the target. The debugger makes one object per address space with CreateRTOSIF and releases it
// with DeleteRTOSIF; the plug-in reads the target through the space's PluginServices.
#pragma once

#include "debugger/engine/rtosinterface.h"

// The object for a run-time system name, or none when the name is not supported.
RtosInterface *CreateRTOSIF(PluginServices *services, const char *name, int verbose);
// Destroys an object made by CreateRTOSIF; none does nothing.
void DeleteRTOSIF(RtosInterface *object);

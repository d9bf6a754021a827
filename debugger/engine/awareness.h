// The kernel-awareness plug-in as the engine reaches it: the entry points that the program installs
// at start-up. The interface itself (task objects, awareness objects, the target services they
// read through) is the plug-in's public header.
#pragma once

#include "osaware/rtos.h"

// The plug-in's entry points: the awareness object of a variant name (or none), and its release.
struct AwarenessPlugin {
    RtosInterface *(*create)(TargetServices *target, CommandServices *commands, const char *name,
                             int verbose) = nullptr;
    void (*release)(RtosInterface *object) = nullptr;
    void (*list)(AwarenessPrinter printer) = nullptr;
};

// Installs the plug-in the spaces use; a default one makes no objects and deletes what it is given.
void SetAwarenessPlugin(const AwarenessPlugin &plugin);
const AwarenessPlugin &CurrentAwarenessPlugin();

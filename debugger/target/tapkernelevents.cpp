// The JTAG kernel's event operations: what they take from a debugger event. Kept apart from the
// rest of the kernel because the events' header and the debug-unit managers' codes each name the
// stop action at global scope.
#include "debugger/exec/events.h"
#include "debugger/target/tapkernel.h"
#include "support/base/scopeexit.h"
#include "support/base/trace.h"

#include <cstdio>
#include <utility>

namespace {
struct Failure {
    int result;
    const char *text;
};
// SetupCompare results from -1000 to -986 are failures; the unlisted ones share the last text.
constexpr Failure kFailures[] = {
    {-998, "cannot add breakpoint: already on this address "},
    {-995, "cannot add breakpoint: cannot implement range and count"},
    {-994, "cannot add breakpoint: count exceeds register limit"},
    {-991, "cannot add trigger-out: incompatible trigger-out "},
    {-990, "cannot add breakpoint: enable event does not exist"},
    {-989, "cannot add breakpoint: disable event does not exist"},
    {-988, "cannot add breakpoint: trace buffer not set up"},
};
constexpr const char *kResourceText = "cannot add breakpoint: resource in use or not available";
} // namespace

int TapKernel::Set(DebugEvent *debugEvent) {
    if (Tracing())
        InfoPrintf("TapKernel::Set()\n");
    if (!CheckTrapHandlerInstalled(1))
        return 0;
    // Set again (a changed or reloaded event): the resource it held is given back first.
    if (Holds(*debugEvent))
        Remove(debugEvent);
    TargetEvent &event = *debugEvent;
    // A disabled event holds no resource of the unit (another event may have it); enabling it
    // sets it. Links to it are then the debugger's to follow.
    if (!event.enabled) {
        event.hwId = kNoHardwareId;
        return 1;
    }
    const std::int32_t arguments[15] = {static_cast<std::int32_t>(event.type),
                                        static_cast<std::int32_t>(event.low),
                                        static_cast<std::int32_t>(event.high),
                                        event.dataValue,
                                        15,
                                        // The unit's comparators start their count again after
                                        // any stop: the debugger counts the hits itself.
                                        1,
                                        event.inverted,
                                        event.range,
                                        event.enabled,
                                        static_cast<std::int32_t>(event.action),
                                        event.enableHwId,
                                        event.disableHwId,
                                        static_cast<std::int32_t>(event.triggerOut),
                                        event.repeatableOn,
                                        event.repeatableOff};
    const int result = SetupCompare(arguments);
    event.repeatableOn = 0;
    event.repeatableOff = 0;
    if (result < -1000 || result > -986) {
        event.hwId = result;
        NoteHeld(event);
        return 1;
    }
    event.hwId = kNoHardwareId;
    const char *text = kResourceText;
    for (const Failure &failure : kFailures)
        if (failure.result == result)
            text = failure.text;
    ReportError(7, text);
    return 0;
}

int TapKernel::Enable(DebugEvent *event) {
    if (!CheckTrapHandlerInstalled(1))
        return 0;
    if (!Holds(*event)) {
        // Never set (its setting was refused, or it was taken out): set it now, enabled. Refused
        // again, it stays disabled, as the unit holds nothing of it (the refusal may be raised).
        event->enabled = 1;
        ScopeExit refused([event, this] {
            if (!Holds(*event))
                event->enabled = 0;
        });
        return Set(event);
    }
    // Enabled already: the unit would refuse to enable its resource again.
    if (event->enabled)
        return 1;
    if (!EnableCompare(event->hwId)) {
        ReportError(7, "cannot enable event: no such event or resource shared");
        return 0;
    }
    event->enabled = 1;
    return 1;
}

int TapKernel::Disable(DebugEvent *event) {
    if (Tracing())
        InfoPrintf("TapKernel::Disable()\n");
    // Not set, or disabled already: nothing to ask the unit for (it refuses a second disable).
    if (!Holds(*event) || !event->enabled) {
        event->enabled = 0;
        return 1;
    }
    if (!CheckTrapHandlerInstalled(1))
        return 0;
    // A disabled event gives its resource back, so that another event can have it; enabling sets
    // it again. Only a resource that another event's link enables or disables in the unit stays.
    if (!LinkedInUnit(event->hwId)) {
        Remove(event);
        event->enabled = 0;
        return 1;
    }
    if (!DisableCompare(event->hwId)) {
        ReportError(7, "cannot disable event: no such event or resource shared");
        return 0;
    }
    event->enabled = 0;
    return 1;
}

bool TapKernel::LinkedInUnit(std::int32_t hwId) {
    if (hwId == kNoHardwareId)
        return false;
    for (const DebugEvent *event = Events().Head(); event; event = event->next)
        if (!event->removed && (event->enableHwId == hwId || event->disableHwId == hwId))
            return true;
    return false;
}

int TapKernel::Remove(DebugEvent *event) {
    if (Tracing())
        InfoPrintf("TapKernel::Remove()\n");
    // Only a resource this event holds is given back: its number may be another event's by now.
    if (!Holds(*event))
        return 1;
    NoteReleased(*event);
    const std::int32_t id = std::exchange(event->hwId, kNoHardwareId);
    RemoveCompare(id);
    return 1;
}

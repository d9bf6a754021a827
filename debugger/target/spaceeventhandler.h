// What a kernel reports to its target space: the space's handler of target events. The kernel only
// reports; the space decides what a stop, an error or a host I/O request means for the debugging.
#pragma once

#include "debugger/exec/events.h"

#include <cstdint>
#include <span>

class DCUManager;
class TrapHandler;

// Kinds of HandleBreakpoint reports. kStopRequest: the processor stopped on a `stop` request and no
// event of the debug unit matched; the space tells whether it stopped on a breakpoint of its own (a
// patch), and the kernel's HandleStopped answering the request follows.
enum : int { kStopRequest = 0, kStopCode = 1, kStopData = 2, kStopTrigger = 3 };

class SpaceEventHandler {
  public:
    virtual void HandleTrigger(int reason) = 0;
    virtual void HandleError(const char *text) = 0;
    // 1 when the host I/O request at the address was served; *exited is set when the target
    // program has ended.
    virtual int HandleInform(std::uint32_t requestAddress, int *exited) = 0;
    // The answer to a `stop` request: the target stands stopped. A kernel answers every request
    // it accepted once.
    virtual void HandleStopped() = 0;
    // kind 0 trace on, 1 trace off, 2 trace buffer downloaded.
    virtual void HandleTraceDownload(std::int32_t eventId, int kind) = 0;
    // eventId -992 when the kernel does not know the event.
    virtual void HandleBreakpoint(int eventKind, std::int32_t eventId, std::uint32_t address) = 0;
    // Several reports of one stop (a watched access, then a breakpoint where execution goes on),
    // handled as one stop. A handler that does not tell them apart takes them one by one.
    virtual void HandleReports(std::span<const StopReport> reports) {
        for (const StopReport &report : reports)
            HandleBreakpoint(report.kind, report.unitId, report.address);
    }
    virtual void HandleKernelError(int dropKernel) = 0;
    virtual TrapHandler *GetTrapHandler() = 0;
    virtual DCUManager *GetDcuManager() = 0;
    // Deletes the whole space.
    virtual ~SpaceEventHandler() = default;
};

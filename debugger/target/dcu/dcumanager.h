// The on-chip debug-unit managers: how the JTAG kernel drives the debug unit of a qp44 chip
// (comparators, watchpoint, trigger input and output, jump trace, processor stall and trap) through
// word operations of the target module's monitor object.
#pragma once

#include "debugger/target/dcu/dcucodes.h"
#include "targetmodules/interface/tapmonitor.h"

#include <cstdint>

class DCUManager {
  public:
    // Reads DMDebug: when set, the debug-unit-manager trace bit is set and every operation traces.
    DCUManager();
    virtual ~DCUManager() = default;

    virtual void Disconnect() = 0;
    virtual void Reset() = 0;
    virtual int ReleaseStall() = 0;
    virtual int Stall() = 0;
    virtual int TakeTrap() = 0;
    virtual int ReleaseStallAndTakeTrap() = 0;
    virtual int IsStoppedState() = 0;
    virtual int IsTraceBufferFull() = 0;
    virtual void OnStepped() = 0;
    virtual void SetupSingleStep() = 0;
    virtual void SetSignallingViaTAP() = 0;
    virtual void PrepareForRelease() = 0;
    virtual void WriteLock(int on) = 0;
    virtual void CancelWriteLock(int on) = 0;
    virtual int PeekDcuWord(std::uint32_t address, int size, std::uint32_t *out) = 0;
    virtual int PokeDcuWord(std::uint32_t address, int size, std::uint32_t value) = 0;
    virtual int StallForAccess() = 0;
    virtual void SetTargetPokeEnable(int on) = 0;
    virtual void SetTargetPeekEnable(int on) = 0;
    virtual int SetJumpTrace(std::uint32_t base, std::uint32_t size, int mode, int kind, int whenFull,
                             int stall) = 0;
    virtual void EnableJumpTrace() = 0;
    virtual void DisableJumpTrace() = 0;
    virtual int IsTracingEnabled() = 0;
    virtual int IsTraceBufferSetup() = 0;
    virtual void ClearJTFull() = 0;
    virtual int TraceOnImmediate() = 0;
    virtual int TraceOffImmediate() = 0;
    virtual void TraceReset() = 0;
    virtual int TraceGetTrace(std::uint32_t *out, int maxbytes, int startedInTrapHandler) = 0;
    virtual int SetupCompare(int compareType, std::uint32_t address, std::uint32_t upper, std::uint32_t value,
                             std::uint32_t valueMask, int count, int invert, int ranged, int enabled,
                             int action, int enableId, int disableId, int triggerOut, int repeatOn,
                             int repeatOff) = 0;
    virtual int EnableCompare(int id) = 0;
    virtual int DisableCompare(int id) = 0;
    virtual int RemoveCompare(int id) = 0;
    virtual int FindEventMatch(int *id, std::uint32_t *matchAddress) = 0;
    virtual int ClearEventMatch() = 0;
    virtual int FindTraceEventMatch(int *id, std::uint32_t *address, int *stopKind, int *full) = 0;
    virtual int ClearTraceEventMatch() = 0;
    virtual void Init() = 0;
    virtual void SetMonitor(TapMonitor *monitor);
    virtual int IsDcuRange(std::uint32_t address, std::uint32_t length) = 0;
    virtual int IsDcuAddress(std::uint32_t address) = 0;
    // A queued read-modify-write: word := (word AND NOT clear) OR set. Always 1.
    virtual int WordIO(std::uint32_t address, std::uint32_t clear, std::uint32_t set);
    // A queued write.
    virtual void PokeWord(std::uint32_t address, std::uint32_t value);
    // An immediate read; 0 when the monitor's request fails (its text stays in the monitor).
    virtual std::uint32_t PeekWord(std::uint32_t address);
    // Target memory in blocks of the monitor's largest transfer: 0 at the first failing block.
    virtual int PeekBytes(std::uint32_t address, std::uint32_t count, std::uint8_t *buffer, int flag);

    TapMonitor *Monitor() const { return monitor_; }
    bool Tracing() const { return debug_; }

  protected:
    // An "Info> " line when DMDebug is set.
    void Trace(const char *format, ...) const __attribute__((format(printf, 2, 3)));

    TapMonitor *monitor_ = nullptr;

  private:
    bool debug_ = false;
};

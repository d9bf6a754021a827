// Kernels: the objects behind a connected target space that talk to the target. `KernelInterface`
// is the primary interface (an event object, so that a dispatcher can wait on the kernel); `Kernel`
// is the common base of the simulator kernel and the JTAG kernel, implementing the seven debug
// interfaces of an address space, its error reporting, its trace switch and the block-wise fill.
#pragma once

#include "debugger/engine/addressspace.h"
#include "debugger/target/spaceeventhandler.h"
#include "memory/memoryinterface.h"
#include "support/events/dispatcher.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class TargetEvent;

class KernelInterface : public EventObject {
  public:
    // 1 on success, 0 on failure (the reason is in the kernel's error text).
    virtual int Connect(const char *connectText) = 0;
    virtual int Reset(int level) = 0;
    virtual std::uint32_t JtagCtrl(int a, std::uint32_t b) = 0;
    virtual int GetPrivateID(std::uint32_t *privateId, std::uint32_t *optionId, std::uint32_t *extraId) = 0;
    virtual std::uint32_t GetDeviceId() = 0;
    virtual void Disconnect() = 0;
    virtual int IsConnected() = 0;
    virtual int CheckTrapHandler() = 0;
};

class Kernel : public KernelInterface,
               public MemoryInterface,
               public RegisterInterface,
               public ExecutionInterface,
               public ProfileInterface,
               public EventInterface,
               public TraceInterface {
  public:
    static constexpr std::size_t kErrorTextSize = 1024;

    // With the environment variable HKDebug defined, switches the kernel trace on.
    Kernel(SpaceEventHandler *handlers, std::uint32_t largestBlock);

    // Keeps the text and the code; 1.
    int SetError(int code, const char *text);
    // SetError, then the handler's HandleKernelError (dropping the kernel unless the code is 7); 1.
    int ReportError(int code, const char *text);
    const char *ErrorText() const { return errorText.c_str(); }
    int ErrorCode() const { return errorCode; }

    // Whether the kernel holds what was set for the event in its present round of requests.
    bool Holds(const TargetEvent &event) const;
    // The event's request took (it is held from now on) or was taken out.
    void NoteHeld(TargetEvent &event) const;
    static void NoteReleased(TargetEvent &event);
    // The target forgot every request (a restart): what events were set with is held no longer.
    void NewArmRound() { ++armRound_; }
    // A simulator that has ended after the link was given up is reaped at once; nothing for a kernel
    // without a process of its own.
    virtual void ReapEndedPeer() {}

    // Writes count copies of the byte from the address on, in blocks of at most largestBlock.
    void MemSet(std::uint32_t address, std::uint32_t count, unsigned char byte, int device) override;
    // The ranges (base, size) the target has memory in, when the kernel can ask it: false here.
    virtual bool MappedRanges(std::vector<std::pair<std::uint32_t, std::uint32_t>> *ranges) {
        (void)ranges;
        return false;
    }

    std::uint32_t largestBlock;
    SpaceEventHandler *handlers;
    // Set by a kernel that found its link gone when asked whether it is connected, outside any
    // request (a simulator killed while the program ran): its space says so once, with the error text.
    bool linkLost = false;

  protected:
    // Whether the kernel trace is on.
    static bool Tracing();

    std::string errorText;
    int errorCode = 0;

  private:
    std::int32_t armRound_ = 1;
};

/*
 * Keeps what the kernels share: the last error, the round number that tells whether the target
 * still holds an event's request, and a fill built on the derived kernel's PokeBytes. An event is
 * held while the round stamped on it equals the kernel's, so raising the round releases all
 * stamped events at once.
 */
#include "debugger/target/kernel.h"

#include "debugger/exec/events.h"
#include "support/base/trace.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

Kernel::Kernel(SpaceEventHandler *handlers, std::uint32_t largestBlock)
    : largestBlock(largestBlock), handlers(handlers) {
    if (std::getenv("HKDebug"))
        traceFlags |= kTraceKernel;
}

bool Kernel::Tracing() { return (traceFlags & kTraceKernel) != 0; }

int Kernel::SetError(int code, const char *text) {
    errorText.assign(text ? text : "");
    // Cut to 1023 characters, which leaves room for a terminator within kErrorTextSize.
    if (errorText.size() >= kErrorTextSize)
        errorText.resize(kErrorTextSize - 1);
    errorCode = code;
    return 1;
}

bool Kernel::Holds(const TargetEvent &event) const {
    return event.armedRound != 0 && event.armedRound == armRound_;
}

void Kernel::NoteHeld(TargetEvent &event) const {
    event.armedRound = armRound_;
    event.armedLow = event.low;
    event.armedHigh = event.high;
    event.armedType = event.type;
}

void Kernel::NoteReleased(TargetEvent &event) { event.armedRound = 0; }

int Kernel::ReportError(int code, const char *text) {
    SetError(code, text);
    if (handlers)
        handlers->HandleKernelError(code != 7);
    return 1;
}

void Kernel::MemSet(std::uint32_t address, std::uint32_t count, unsigned char byte, int device) {
    // With largestBlock 1024 and a count of 2500 the pokes are 1024, 1024 and 452 bytes.
    std::uint32_t block = std::min(largestBlock, count);
    std::vector<unsigned char> buffer;
    try {
        buffer.assign(block, byte);
    } catch (const std::bad_alloc &) {
        ReportError(1, "Cannot allocate MemSet buffer");
        return;
    }
    while (count > 0) {
        PokeBytes(address, block, buffer.data(), device);
        address += block;
        count -= block;
        block = std::min(largestBlock, count);
    }
}

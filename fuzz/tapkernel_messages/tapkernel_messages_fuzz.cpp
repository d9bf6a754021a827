// The JTAG kernel's handling of the debug unit's messages: messages taken from the input reach
// OnDcuMessage as the module delivers them, between readiness polls and HandleEvent calls, on a
// kernel whose monitor applies every request to an emulated unit's memory, with the
// second-generation manager and a trap handler laid out with its data block. Each record of the
// input: a control byte (bits 0-5 the message length, bit 6 handle the queue afterwards, bit 7 the
// next four bytes become the unit's STATUS word and the handler's entry count), then the message.
// Messages of the two kinds that only print a line are taken as status messages.
#include "debugger/target/dcu/dcu2manager.h"
#include "debugger/target/dcu/tests/testmonitor.h"
#include "debugger/target/spaceeventhandler.h"
#include "debugger/target/tapkernel.h"
#include "memory/memorysegment.h"
#include "platform/trapsvc/trapsvc.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace {

constexpr std::uint32_t kBase = 0x3000;
constexpr std::uint32_t kDebug = 0x80020000;

// The test monitor, whose byte writes also reach the unit's memory.
class Monitor : public TestMonitor {
  public:
    int PokeBytes(std::uint32_t address, const void *buffer, int length, int) override {
        const auto *p = static_cast<const unsigned char *>(buffer);
        for (int i = 0; i < length; ++i)
            unit.WriteByte(address + static_cast<std::uint32_t>(i), p[i]);
        return 1;
    }
};

// A space that answers every report and serves no host I/O.
class Handlers : public SpaceEventHandler {
  public:
    void HandleTrigger(int) override {}
    void HandleError(const char *) override {}
    int HandleInform(std::uint32_t, int *exited) override {
        *exited = exit;
        return 1;
    }
    void HandleStopped() override {}
    void HandleTraceDownload(std::int32_t, int) override {}
    void HandleBreakpoint(int, std::int32_t, std::uint32_t) override {}
    void HandleKernelError(int) override {}
    TrapHandler *GetTrapHandler() override { return trapHandler; }
    DCUManager *GetDcuManager() override { return manager; }
    TrapHandler *trapHandler = nullptr;
    DCUManager *manager = nullptr;
    int exit = 0;
};

std::uint32_t Word(const std::uint8_t *p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    Handlers handlers;
    auto kernel = std::make_unique<TapKernel>(&handlers);
    auto owned = std::make_unique<Monitor>();
    Monitor *monitor = owned.get();
    if (!kernel->ConnectMonitor(std::move(owned), "unit", ""))
        return 0;
    DCU2Manager manager;
    handlers.manager = &manager;
    kernel->SetCore(&manager, 2, 1, kBase);
    MemorySegmentList segments;
    auto *vectors = new MemorySegment("vectors", 0x80000000, 0x100);
    segments.Append(vectors);
    auto *debug = new MemorySegment("handler", kDebug, 0x400);
    debug->SetAttribute("DEBUG");
    segments.Append(debug);
    std::unique_ptr<TrapHandler> trapHandler(
        NewTrapHandler(kernel.get(), "c2th", &segments, nullptr, nullptr));
    handlers.trapHandler = trapHandler.get();
    kernel->CheckTrapHandler();
    handlers.exit = size > 0 && (data[0] & 1);

    std::size_t at = 0;
    int records = 0;
    while (at < size && records++ < 200) {
        std::uint8_t control = data[at++];
        if ((control & 0x80) && at + 4 <= size) {
            std::uint32_t w = Word(data + at);
            at += 4;
            monitor->unit.WriteWord(kBase, w);
            monitor->unit.WriteWord(kDebug + trapblock::kEntryCount, w >> 24);
            monitor->unit.WriteWord(kDebug + trapblock::kHolding, w & 1);
        }
        DcuMessage message;
        std::size_t n = std::min<std::size_t>(control & 0x3F, size - at);
        std::memcpy(message.data, data + at, n);
        message.length = static_cast<std::uint32_t>(n);
        // Kinds 1 and 2 only print a line to standard error: they become status messages here.
        if (message.IsKind(1) || message.IsKind(2))
            message.data[0] |= 3;
        at += n;
        kernel->OnDcuMessage(&message);
        if (control & 0x40) {
            kernel->IsReady();
            kernel->HandleEvent(kNoWaitHandle);
        }
    }
    kernel->IsReady();
    kernel->HandleEvent(kNoWaitHandle);
    return 0;
}

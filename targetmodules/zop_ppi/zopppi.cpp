// tm_zop_ppi: the target module of the parallel interface unit on the PC parallel port.
#include "targetmodules/monitor/modulelibrary.h"
#include "targetmodules/zoplinks/ppilink.h"
#include "targetmodules/zoplinks/zopmodule.h"

#include <new>

QP44_MODULE_LIBRARY

namespace {

class ZopPpiModule : public ZopModule {
  public:
    using ZopModule::ZopModule;

  protected:
    std::unique_ptr<DeviceLink> MakeLink(const char *image) override {
        return std::unique_ptr<DeviceLink>(new (std::nothrow) PpiLink(image));
    }
    const char *LinkClass() const override { return "PpiLink"; }
    // Packets arrive through the driver's counted reads from now on.
    void StartReceiving(DeviceLink &device) override { device.Control(PpiLink::kStartCounted, 0); }
};

} // namespace

QP44_MODULE_EXPORT TapMonitor *CreateTM_zop_ppi(std::intptr_t, DcuMessageSink *sink, std::intptr_t,
                                                std::intptr_t, std::intptr_t) {
    return new (std::nothrow) ZopPpiModule(sink);
}

// tm_zop_k910: the target module of the parallel interface unit on an interface board, through the
// host link library.
#include "targetmodules/monitor/modulelibrary.h"
#include "targetmodules/zoplinks/wiriolink.h"
#include "targetmodules/zoplinks/zopmodule.h"

#include <new>

QP44_MODULE_LIBRARY

namespace {

class ZopK910Module : public ZopModule {
  public:
    using ZopModule::ZopModule;

  protected:
    std::unique_ptr<DeviceLink> MakeLink(const char *image) override {
        return std::unique_ptr<DeviceLink>(new (std::nothrow) WirioLink(image));
    }
    const char *LinkClass() const override { return "WirioLink"; }
};

} // namespace

QP44_MODULE_EXPORT TapMonitor *CreateTM_zop_k910(std::intptr_t, DcuMessageSink *sink, std::intptr_t,
                                                 std::intptr_t, std::intptr_t) {
    return new (std::nothrow) ZopK910Module(sink);
}

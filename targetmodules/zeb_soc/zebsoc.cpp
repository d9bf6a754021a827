// tm_zeb_soc: the target module of the Ethernet JTAG interface unit over TCP.
#include "targetmodules/monitor/modulelibrary.h"
#include "targetmodules/monitor/tapmonitorservice.h"
#include "targetmodules/zeb_soc/zebclientsocketlink.h"

#include <new>

QP44_MODULE_LIBRARY

namespace {

constexpr BootIdentity kExpectedImage{257, 1, 964};

class ZebSocModule : public TapMonitorService {
  public:
    explicit ZebSocModule(DcuMessageSink *sink) : TapMonitorService(sink) { privateIdSupported = 1; }

    // Builds the new chain in locals and touches link only at the end, so a failed attempt returns
    // 0 with the error text set and leaves an earlier link as it was.
    int Connect(const char *resource, const char *parameters) override {
        std::string image = FindOnSearchPath("tmzeb.rcu");
        if (image.empty()) {
            SetError("cannot find tmzeb.rcu");
            return 0;
        }
        // The unique_ptr owns the device until the transport takes it over, so each return before
        // that closes its socket through the destructor.
        std::unique_ptr<ZebClientSocketLink> device(
            new (std::nothrow) ZebClientSocketLink(image, kExpectedImage, TimeoutSeconds()));
        if (!device) {
            SetError("cannot create ZebClientSocketLink");
            return 0;
        }
        // The link opens (and boots the unit) before the transport exists.
        if (!device->Open(resource)) {
            // An error without a text of its own falls back to a fixed message, so a failed open
            // does not leave the caller with an empty one.
            const char *text = device->GetErrorText();
            SetError(text && *text ? text : "cannot open link");
            return 0;
        }
        auto *transport =
            new (std::nothrow) TransportLink(std::move(device), std::make_unique<LengthFramer>(0));
        if (!transport) {
            SetError("Cannot create TransportLink");
            return 0;
        }
        transport->GetFramer()->Open();
        // Waiting on the transport means waiting on the device's socket. The handle can be copied
        // only now, because Open set it when the connection was made.
        transport->SetEventHandle(transport->Device()->GetEventHandle());
        delete link;
        link = transport;
        linkOpened = 1;
        return TapMonitorService::Connect(resource, parameters);
    }
};

} // namespace

QP44_MODULE_EXPORT TapMonitor *CreateTM_zeb_soc(std::intptr_t, DcuMessageSink *sink, std::intptr_t,
                                                std::intptr_t, std::intptr_t) {
    return new (std::nothrow) ZebSocModule(sink);
}

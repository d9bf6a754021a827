// tm_zun_usb: the target module of the USB interface unit.
#include "targetmodules/monitor/modulelibrary.h"
#include "targetmodules/monitor/tapmonitorservice.h"
#include "targetmodules/zun_usb/zunhostusblink.h"

#include <new>

QP44_MODULE_LIBRARY

namespace {

constexpr BootIdentity kExpectedImage{258, 1, 964};

class ZunUsbModule : public TapMonitorService {
  public:
    explicit ZunUsbModule(DcuMessageSink *sink) : TapMonitorService(sink) { privateIdSupported = 1; }

    int Connect(const char *resource, const char *parameters) override {
        // The boot image is looked up before a link exists, so a missing file ends Connect with an
        // error text and nothing to undo.
        std::string image = FindOnSearchPath("tmzeb.rcu");
        if (image.empty()) {
            SetError("cannot find tmzeb.rcu");
            return 0;
        }
        int connected = ConnectOver(
            std::unique_ptr<DeviceLink>(new (std::nothrow) ZunHostUSBLink(image.c_str(), kExpectedImage)),
            "ZunHostUSBLink", std::make_unique<CrcFramer>(), resource, parameters);
        // The test is on linkOpened, not on connected: a connection that fails with the link left
        // open gets the hook too.
        if (linkOpened)
            AddDetachHook(LeaveToTheProcessEnd, this);
        return connected;
    }

    int Disconnect() override {
        RemoveDetachHook(LeaveToTheProcessEnd, this);
        return TapMonitorService::Disconnect();
    }

    // The hook was registered with this as its argument, so it has to be gone before the object
    // is. Disconnect may not have run, hence the second removal here.
    ~ZunUsbModule() override { RemoveDetachHook(LeaveToTheProcessEnd, this); }

  private:
    // The pipes close with the process.
    static void LeaveToTheProcessEnd(LibraryNotification, void *) {}
};

} // namespace

QP44_MODULE_EXPORT TapMonitor *CreateTM_zun_usb(std::intptr_t, DcuMessageSink *sink, std::intptr_t,
                                                std::intptr_t, std::intptr_t) {
    return new (std::nothrow) ZunUsbModule(sink);
}
